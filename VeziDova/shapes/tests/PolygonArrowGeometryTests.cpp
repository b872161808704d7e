// Block, double and elbow arrows: outlines with their clamps, read-back with
// its half-unit tolerance, handles and the values dragged handles give.

#include <gtest/gtest.h>

#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"
#include "VeziDova/shapes/tests/ShapeTestSupport.h"

namespace {

using namespace ShapeTest;
using PointList = std::vector<std::vector<double>>;
using ParametricShapeEdit::HandleSpec;

// Checks each arrow in a cycle: parameters are clamped and turned into outline points, the points
// are measured to recover the parameters, and pointer positions are turned back into parameters.
// The read-back measures a few points and requires the others to agree within half a unit, so the
// tests shift single coordinates just under and just over that limit. The helper that does so
// takes its list by value, which leaves the original outline intact for the next check. Values
// that are not finite fall back to fixed ones instead of reaching the points.
PointList moved(PointList points, size_t index, size_t axis, double by) {
    points[index][axis] += by;
    return points;
}

TEST(BlockArrowGeometry, OutlineReadBackAndHandles) {
    // The middle line is y = 50 and the shaft is 0.4 × 100 = 40 thick, so its edges are at 30 and
    // 70. The head starts at 200 − 0.3 × 200 = 140.
    const PointList points = BlockArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.3);
    expectPointsNear(points, {{0, 30}, {140, 30}, {140, 0}, {200, 50}, {140, 100}, {140, 70}, {0, 70}});
    const auto p = BlockArrowGeometry::params(points);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (BlockArrowGeometry::Params{0, 0, 200, 100, 0.4, 0.3}));
    // Index 0 is the shaft handle and index 1 the head handle; they coincide with outline points 0
    // and 2.
    const auto h = BlockArrowGeometry::handlePoints(0, 0, 200, 100, 0.4, 0.3);
    EXPECT_EQ(h[0], (CGPoint{0, 30}));
    EXPECT_EQ(h[1], (CGPoint{140, 0}));
}

TEST(BlockArrowGeometry, FractionsAndFrameClamp) {
    struct Case {
        double w, h, t, l;
        std::vector<CGPoint> want;
    };
    // Thickness 0 is raised to 0.02, giving edges at 49 and 51, and 1.7 is lowered to 1, so the
    // shaft meets the head's corners. NaN and infinity both count as 0.5 here. In the last row the
    // width 0.5 and the NaN height both become 1.
    const Case cases[] = {
        {100, 100, 0, 0.5, {{0, 49}, {50, 49}, {50, 0}, {100, 50}, {50, 100}, {50, 51}, {0, 51}}},
        {100, 100, 1.7, 0.5, {{0, 0}, {50, 0}, {50, 0}, {100, 50}, {50, 100}, {50, 100}, {0, 100}}},
        {100, 100, kNaN, kInf, {{0, 25}, {50, 25}, {50, 0}, {100, 50}, {50, 100}, {50, 75}, {0, 75}}},
        {0.5, kNaN, 0.5, 0.5, {{0, 0.25}, {0.5, 0.25}, {0.5, 0}, {1, 0.5}, {0.5, 1}, {0.5, 0.75}, {0, 0.75}}},
    };
    for (const Case& c : cases) {
        // The comparison happens inside a helper, so the trace is what tells which row failed.
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", " << c.t << ", " << c.l);
        expectPointsNear(BlockArrowGeometry::outline(0, 0, c.w, c.h, c.t, c.l), c.want);
    }
    // A NaN thickness places the shaft handle as 0.5 does.
    EXPECT_EQ(BlockArrowGeometry::handlePoints(0, 0, 200, 100, kNaN, 0.3)[0], (CGPoint{0, 25}));
}

TEST(BlockArrowGeometry, ReadBackToleratesHalfAUnit) {
    const PointList points = BlockArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.3);
    // Point 2 (index 1) is measured for the head length, and its y must agree
    // with the thickness measured from points 1 and 7.
    EXPECT_TRUE(BlockArrowGeometry::params(moved(points, 1, 0, 0.45)));
    EXPECT_TRUE(BlockArrowGeometry::params(moved(points, 1, 1, 0.5)));  // exactly 0.5 passes
    // The head now measures from x = 140.55 while the other base points still say 140, a gap of
    // 0.55.
    EXPECT_FALSE(BlockArrowGeometry::params(moved(points, 1, 0, 0.55)));
    // The shaft's left end puts the upper edge at y = 30, and this point is at 30.55.
    EXPECT_FALSE(BlockArrowGeometry::params(moved(points, 1, 1, 0.55)));
    // The tip's x and the head's top corner's y are the frame itself.
    const auto wider = BlockArrowGeometry::params(moved(points, 3, 0, 0.55));
    ASSERT_TRUE(wider);
    // The frame grows with the tip while the head's base stays at 140, so the head measures 60.55
    // of a width of 200.55.
    EXPECT_NEAR(wider->w, 200.55, 1e-12);
    EXPECT_NEAR(wider->headLengthFraction, 60.55 / 200.55, 1e-12);
    // The frame now runs from −0.55 to 100 with its middle line at 49.725. The tip at 50 and the
    // shaft edge at 30 are each 0.275 off, so the outline still reads back.
    const auto taller = BlockArrowGeometry::params(moved(points, 2, 1, -0.55));
    ASSERT_TRUE(taller);
    EXPECT_NEAR(taller->y, -0.55, 1e-12);
    EXPECT_NEAR(taller->h, 100.55, 1e-12);
}

TEST(BlockArrowGeometry, MalformedOutlinesDoNotReadBack) {
    const PointList points = BlockArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.3);
    // The outline has exactly seven points: one fewer is refused, and so is one more, even if it
    // repeats the last point.
    PointList six(points.begin(), points.end() - 1);
    PointList eight = points;
    eight.push_back({0, 70});
    PointList single = points;
    // A point without a y is refused, while coordinates after the second, as in the list below,
    // are ignored.
    single[4] = {140};
    PointList nan = moved(points, 5, 0, kNaN);
    PointList three = points;
    three[0].push_back(99);
    EXPECT_FALSE(BlockArrowGeometry::params(six));
    EXPECT_FALSE(BlockArrowGeometry::params(eight));
    EXPECT_FALSE(BlockArrowGeometry::params(single));
    EXPECT_FALSE(BlockArrowGeometry::params(nan));
    EXPECT_FALSE(BlockArrowGeometry::params(std::nullopt));
    EXPECT_TRUE(BlockArrowGeometry::params(three));

    // The overload for whole objects wants the right kind and the right type before good points
    // count.
    EXPECT_TRUE(BlockArrowGeometry::params(polygonShape("blockarrow", points)));
    EXPECT_FALSE(BlockArrowGeometry::params(polygonShape("doublearrow", points)));
    EXPECT_FALSE(BlockArrowGeometry::params(polygonShape("blockarrow", points, "bezier")));
}

TEST(BlockArrowGeometry, FractionsFromPointer) {
    // The fraction is twice the distance from the middle line over the height: y = 30 gives 2 × 20
    // / 100 = 0.4. On the middle line it would be 0, which is raised to 0.02.
    EXPECT_DOUBLE_EQ(BlockArrowGeometry::thicknessFractionFromPointer(50, 0, 100), 0.02);  // middle line
    EXPECT_DOUBLE_EQ(BlockArrowGeometry::thicknessFractionFromPointer(0, 0, 100), 1);      // top edge
    EXPECT_DOUBLE_EQ(BlockArrowGeometry::thicknessFractionFromPointer(30, 0, 100), 0.4);
    // A height of 0 leaves nothing to divide by, so the result is the same 0.5 as for a NaN
    // pointer.
    EXPECT_DOUBLE_EQ(BlockArrowGeometry::thicknessFractionFromPointer(30, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(BlockArrowGeometry::thicknessFractionFromPointer(kNaN, 0, 100), 0.5);
    // Measured back from the tip: (200 − 140) / 200 = 0.3.
    EXPECT_DOUBLE_EQ(BlockArrowGeometry::headLengthFractionFromPointer(140, 0, 200), 0.3);
    EXPECT_DOUBLE_EQ(BlockArrowGeometry::headLengthFractionFromPointer(200, 0, 200), 0.02);  // at the tip
    // The fallback for the head length is 0.4 here, not the 0.5 that the outline uses for an
    // infinite fraction.
    EXPECT_DOUBLE_EQ(BlockArrowGeometry::headLengthFractionFromPointer(50, 0, 0), 0.4);
    EXPECT_DOUBLE_EQ(BlockArrowGeometry::headLengthFractionFromPointer(kInf, 0, 200), 0.4);
}

TEST(DoubleArrowGeometry, OutlineReadBackAndHandles) {
    // The fraction counts for each head: 0.3 × 200 = 60 is taken off both ends, leaving the shaft
    // from x = 60 to 140.
    const PointList points = DoubleArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.3);
    expectPointsNear(points,
                     {{60, 30}, {140, 30}, {140, 0}, {200, 50}, {140, 100}, {140, 70}, {60, 70}, {60, 100}, {0, 50}, {60, 0}});
    EXPECT_EQ(DoubleArrowGeometry::params(points), (DoubleArrowGeometry::Params{0, 0, 200, 100, 0.4, 0.3}));
    // The shaft handle sits at the right head's base and the head handle on the left head, so the
    // two stay apart.
    EXPECT_EQ(DoubleArrowGeometry::handles(0, 0, 200, 100, 0.4, 0.3),
              (std::vector<HandleSpec>{{140, 30, "shaft"}, {60, 0, "head"}}));
    EXPECT_TRUE(DoubleArrowGeometry::params(polygonShape("doublearrow", points)));
    EXPECT_FALSE(DoubleArrowGeometry::params(polygonShape("blockarrow", points)));
    // The right head's upper corner moves to 140.55 and no longer lines up with the base at 140.
    EXPECT_FALSE(DoubleArrowGeometry::params(moved(points, 2, 0, 0.55)));
}

TEST(DoubleArrowGeometry, HeadsMeetButNeverCross) {
    // 0.8 is lowered to 0.5, so both bases fall on x = 100 and the shaft has no length. The
    // outline still keeps its ten points.
    expectPointsNear(DoubleArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.8),
                     {{100, 30}, {100, 30}, {100, 0}, {200, 50}, {100, 100}, {100, 70}, {100, 70}, {100, 100}, {0, 50}, {100, 0}});
    EXPECT_DOUBLE_EQ(DoubleArrowGeometry::clampHeadLengthFraction(kNaN), 0.25);
    EXPECT_DOUBLE_EQ(DoubleArrowGeometry::clampHeadLengthFraction(0.01), 0.02);
    // Negative infinity takes the fallback 0.5, not the lower bound: the test for finite values
    // comes before the range.
    EXPECT_DOUBLE_EQ(DoubleArrowGeometry::clampThicknessFraction(-kInf), 0.5);
    // Here the pointer is measured from the left edge, where the handle is: 60 / 200 = 0.3, while
    // 190 / 200 is lowered to 0.5.
    EXPECT_DOUBLE_EQ(DoubleArrowGeometry::headLengthFractionFromPointer(60, 0, 200), 0.3);
    EXPECT_DOUBLE_EQ(DoubleArrowGeometry::headLengthFractionFromPointer(190, 0, 200), 0.5);
    EXPECT_DOUBLE_EQ(DoubleArrowGeometry::headLengthFractionFromPointer(60, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(DoubleArrowGeometry::headLengthFractionFromPointer(kNaN, 0, 200), 0.25);
}

TEST(ElbowArrowGeometry, OutlineReadBackAndHandles) {
    // The head width is the distance from the centre line to one corner, so 20 makes a head 40
    // tall, from y = 5 to 45. The centre line is at 25, the shaft spans 19 to 31, the stem x = 10
    // to 22, and the head starts at 110 − 30 = 80.
    const PointList points = ElbowArrowGeometry::outline(10, 5, 100, 80, 12, 20, 30);
    expectPointsNear(points, {{10, 85}, {10, 19}, {80, 19}, {80, 5}, {110, 25}, {80, 45}, {80, 31}, {22, 31}, {22, 85}});
    EXPECT_EQ(ElbowArrowGeometry::params(points), (ElbowArrowGeometry::Params{10, 5, 100, 80, 12, 20, 30}));
    EXPECT_EQ(ElbowArrowGeometry::handles(10, 5, 100, 80, 12, 20, 30),
              (std::vector<HandleSpec>{{22, 85, "thickness"}, {80, 5, "headLength"}, {80, 45, "headWidth"}}));
    EXPECT_TRUE(ElbowArrowGeometry::params(polygonShape("elbowarrow", points)));
    EXPECT_FALSE(ElbowArrowGeometry::params(polygonShape("elbowarrow", points, "bezier")));
    // The tip moved 0.6 down is no elbow arrow any more; a corner that is not
    // measured may move up to half a unit.
    EXPECT_FALSE(ElbowArrowGeometry::params(moved(points, 4, 1, 0.6)));
    // The corner's y is only checked, not measured, so the parameters come out identical and the
    // shift is not carried into them.
    EXPECT_EQ(ElbowArrowGeometry::params(moved(points, 1, 1, 0.45)), ElbowArrowGeometry::params(points));
    EXPECT_FALSE(ElbowArrowGeometry::params(moved(points, 1, 1, 0.55)));
}

TEST(ElbowArrowGeometry, Clamps) {
    struct Case {
        double w, h, thickness, headWidth, headLength;
        std::vector<CGPoint> want;
    };
    // In the low frame the centre line is 6 − 2 − 3 / 2 = 2.5, and the head shrinks with it to 5
    // tall. A head length of 500 ends at 100 − 12 = 88, so the head starts right at the stem. In
    // the last row nothing is clamped: the centre line is 30 and the shaft spans 16 to 44.
    const Case cases[] = {
        // Thicker than twice the head width: the shaft fills the head's height.
        {100, 80, 60, 20, 30, {{0, 80}, {0, 0}, {70, 0}, {70, 0}, {100, 20}, {70, 40}, {70, 40}, {40, 40}, {40, 80}}},
        // A low frame keeps 2 units of stem under the shaft: centre line at 2.5, not 3.
        {100, 6, 3, 3, 30, {{0, 6}, {0, 1}, {70, 1}, {70, 0}, {100, 2.5}, {70, 5}, {70, 4}, {3, 4}, {3, 6}}},
        // Head length clamped to the room right of the stem, or raised to 2.
        {100, 80, 12, 20, 500, {{0, 80}, {0, 14}, {12, 14}, {12, 0}, {100, 20}, {12, 40}, {12, 26}, {12, 26}, {12, 80}}},
        {100, 80, 12, 20, kNaN, {{0, 80}, {0, 14}, {98, 14}, {98, 0}, {100, 20}, {98, 40}, {98, 26}, {12, 26}, {12, 80}}},
        {100, 80, 12, 20, 0, {{0, 80}, {0, 14}, {98, 14}, {98, 0}, {100, 20}, {98, 40}, {98, 26}, {12, 26}, {12, 80}}},
        // A 3 × 3 frame is drawn 4 × 4; so is the 1 × 1 frame a drawing
        // gesture starts with, with the proportions of a new elbow arrow.
        {3, 3, 1, 1, 1, {{0, 4}, {0, 0}, {2, 0}, {2, 0}, {4, 1}, {2, 2}, {2, 2}, {2, 2}, {2, 4}}},
        {1, 1, 0.28, 0.3, 0.32, {{0, 4}, {0, 0}, {2, 0}, {2, 0}, {4, 1}, {2, 2}, {2, 2}, {2, 2}, {2, 4}}},
        {100, 100, 28, 30, 32, {{0, 100}, {0, 16}, {68, 16}, {68, 0}, {100, 30}, {68, 60}, {68, 44}, {28, 44}, {28, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", " << c.thickness << ", " << c.headWidth << ", "
                                        << c.headLength);
        expectPointsNear(ElbowArrowGeometry::outline(0, 0, c.w, c.h, c.thickness, c.headWidth, c.headLength), c.want);
    }
    // The limit is twice the head width, 2 × 20 = 40; a NaN thickness becomes the minimum of 2.
    EXPECT_DOUBLE_EQ(ElbowArrowGeometry::effectiveThickness(100, 80, 60, 20), 40);
    EXPECT_DOUBLE_EQ(ElbowArrowGeometry::effectiveThickness(100, 80, kNaN, 20), 2);
}

TEST(ElbowArrowGeometry, LengthsFromPointer) {
    // These undo the handle positions of the 100 × 80 frame at (10, 5): 22 − 10 = 12 for the
    // thickness, 10 + 100 − 80 = 30 for the head length, and (45 − 5) / 2 = 20 for the head width,
    // halved because the handle is on the far corner.
    EXPECT_DOUBLE_EQ(ElbowArrowGeometry::lengthFromPointer(22, 10), 12);
    EXPECT_DOUBLE_EQ(ElbowArrowGeometry::headLengthFromPointer(80, 10, 100), 30);
    EXPECT_DOUBLE_EQ(ElbowArrowGeometry::headWidthFromPointer(45, 5), 20);
}

}  // namespace
