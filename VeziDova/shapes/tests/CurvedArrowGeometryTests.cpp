// Bent and U-turn arrows: their paths, clamps and resolution, handles, and
// reading the lengths back from a stored path.

#include <gtest/gtest.h>

#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"
#include "VeziDova/shapes/tests/ShapeTestSupport.h"

namespace {

using namespace ShapeTest;
using ParametricShapeEdit::HandleSpec;

// A node without a mode shows up as "?", so a missing mode fails the comparison instead of
// dereferencing an empty optional.
std::vector<std::string> modesOf(const std::vector<BezierNode>& nodes) {
    std::vector<std::string> out;
    for (const BezierNode& n : nodes) out.push_back(n.mode.value_or("?"));
    return out;
}

// The head width of 25 is measured from the axis to one side: the head spans y = 0 to 50 with its
// tip at 25, and the shaft of 20 lies around that axis from 15 to 35. The outer bend has radius 30
// and the inner one 30 - 20 = 10, both around the centre (30, 45).
TEST(BentArrowGeometry, OutlineHandlesAndReadBack) {
    const BezierOutline o = BentArrowGeometry::outline(0, 0, 100, 80, 20, 30, 25, 30);
    expectCommandsNear(o.commands, {M(0, 80), L(0, 45), C(30, 15, 0, 28.431457505076192, 13.431457505076192, 15),
                                    L(70, 15), L(70, 0), L(100, 25), L(70, 50), L(70, 35), L(30, 35),
                                    C(20, 45, 24.477152501692064, 35, 20, 39.47715250169206), L(20, 80)},
                       1e-12);
    EXPECT_EQ(modesOf(o.nodes), BentArrowGeometry::nodeModes());
    EXPECT_EQ(o.nodes.size(), 11u);
    // Each handle lies on the outline point that shows its value: the inner foot of the stem, the
    // end of the outer bend, and the two ends of the head's base. The head width handle is
    // therefore at twice the value, 50.
    EXPECT_EQ(BentArrowGeometry::handles(0, 0, 100, 80, 20, 30, 25, 30),
              (std::vector<HandleSpec>{{20, 80, "thickness"}, {30, 15, "radius"}, {70, 0, "headLength"},
                                       {70, 50, "headWidth"}}));
    EXPECT_EQ(BentArrowGeometry::params(o.commands), (BentArrowGeometry::Params{0, 0, 100, 80, 20, 30, 25, 30}));
}

TEST(BentArrowGeometry, DefaultsOfAHundredSquareFrame) {
    // A new bent arrow's proportions in 100 × 100: thickness and head width
    // 0.25 h, radius 0.4 min(w, h), head length 0.3 w.
    const BezierOutline o = BentArrowGeometry::outline(0, 0, 100, 100, 25, 40, 25, 30);
    // The axis is at y = 25 and the shaft reaches 12.5 to either side. The outer bend ends at 12.5
    // + 40 = 52.5, and the inner bend has radius 40 - 25 = 15.
    expectCommandsNear(o.commands,
                       {M(0, 100), L(0, 52.5), C(40, 12.5, 0, 30.408610006768257, 17.908610006768257, 12.5),
                        L(70, 12.5), L(70, 0), L(100, 25), L(70, 50), L(70, 37.5), L(40, 37.5),
                        C(25, 52.5, 31.715728752538098, 37.5, 25, 44.2157287525381), L(25, 100)},
                       1e-12);
}

TEST(BentArrowGeometry, Clamps) {
    // The frame starts at the origin, so the resolved values can be read from the handles:
    // thickness and radius are the x of the first two, head length is the drawn width minus the
    // third's x, and head width is half the fourth's y.
    struct Case {
        double w, h, thickness, radius, headWidth, headLength;
        std::vector<HandleSpec> want;
    };
    // In the first row the shaft's lower edge is at 25 + 10 = 35, which leaves 80 - 35 = 45 for
    // the bend. A thickness of 60 is cut to twice the head width, 50, and the bend then grows to
    // 50 although only 30 units remain below the shaft: the minimum wins over that limit. In the
    // 40-wide frame the bend takes 20, so the head keeps 40 - 20 = 20.
    const Case cases[] = {
        // The bend follows the radius up to the stem's height below the shaft…
        {100, 80, 20, 1000, 25, 30, {{20, 80, "thickness"}, {45, 15, "radius"}, {70, 0, "headLength"}, {70, 50, "headWidth"}}},
        // …and is never narrower than the shaft.
        {100, 80, 20, 5, 25, 30, {{20, 80, "thickness"}, {20, 15, "radius"}, {70, 0, "headLength"}, {70, 50, "headWidth"}}},
        {100, 80, 20, kNaN, 25, 30, {{20, 80, "thickness"}, {20, 15, "radius"}, {70, 0, "headLength"}, {70, 50, "headWidth"}}},
        // The shaft is never wider than the head.
        {100, 80, 60, 30, 25, 30, {{50, 80, "thickness"}, {50, 0, "radius"}, {70, 0, "headLength"}, {70, 50, "headWidth"}}},
        {100, 80, kNaN, 30, 25, 30, {{2, 80, "thickness"}, {30, 24, "radius"}, {70, 0, "headLength"}, {70, 50, "headWidth"}}},
        // A head that would overlap the bend is shortened.
        {40, 80, 20, 30, 25, 30, {{20, 80, "thickness"}, {20, 15, "radius"}, {20, 0, "headLength"}, {20, 50, "headWidth"}}},
        // A 2 × 2 frame is drawn 4 × 4.
        {2, 2, 1, 1, 1, 1, {{2, 4, "thickness"}, {2, 0, "radius"}, {2, 0, "headLength"}, {2, 2, "headWidth"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ": " << c.thickness << ", " << c.radius << ", "
                                        << c.headWidth << ", " << c.headLength);
        EXPECT_EQ(BentArrowGeometry::handles(0, 0, c.w, c.h, c.thickness, c.radius, c.headWidth, c.headLength), c.want);
    }
    // A radius equal to the thickness leaves an inner bend of no size.
    const BezierOutline tight = BentArrowGeometry::outline(0, 0, 100, 80, 20, 5, 25, 30);
    // The inner bend stays in the path as a curve whose points all coincide, so the command count
    // and the positions of the later commands do not change.
    EXPECT_EQ(tight.commands[9], C(20, 35, 20, 35, 20, 35));
    // The shortened head reads back as drawn.
    EXPECT_EQ(BentArrowGeometry::params(BentArrowGeometry::outline(0, 0, 40, 80, 20, 30, 25, 30).commands),
              (BentArrowGeometry::Params{0, 0, 40, 80, 20, 20, 25, 20}));
    // The thickness as drawn, after the cap of twice the head width, 2 × 25.
    EXPECT_DOUBLE_EQ(BentArrowGeometry::effectiveThickness(100, 80, 60, 30, 25, 30), 50);
}

// Each copy differs from a valid outline in one respect. The control point added to the line at
// index 3 lies on that line, yet a line with control values is refused all the same.
TEST(BentArrowGeometry, EditedPathsDoNotReadBack) {
    const std::vector<BezierCmd2> commands = BentArrowGeometry::outline(0, 0, 100, 80, 20, 30, 25, 30).commands;
    auto letter = commands;
    letter[1].cmd = "M";
    auto control = commands;
    control[3].x1 = 50;
    control[3].y1 = 15;
    auto twelve = commands;
    twelve.push_back(L(20, 80));
    auto far = commands;
    *far[1].y += 0.55;
    auto near = commands;
    *near[1].y += 0.45;
    EXPECT_FALSE(BentArrowGeometry::params(letter));
    EXPECT_FALSE(BentArrowGeometry::params(control));
    EXPECT_FALSE(BentArrowGeometry::params(twelve));
    EXPECT_FALSE(BentArrowGeometry::params(far));
    // The nudged y is within tolerance and changes no value, so the radius is not read from this
    // point. The parameters come out equal to those of the unedited path.
    EXPECT_EQ(BentArrowGeometry::params(near), BentArrowGeometry::params(commands));
    EXPECT_FALSE(BentArrowGeometry::params(std::nullopt));

    Annotation a = bezierShape("bentarrow", commands);
    EXPECT_TRUE(BentArrowGeometry::params(a));
    a.shapeKind = "uturnarrow";
    EXPECT_FALSE(BentArrowGeometry::params(a));
}

// These invert the handle positions: head length is measured back from the right edge, 100 - 70 =
// 30, and head width is half the distance from the top, 50 / 2 = 25.
TEST(BentArrowGeometry, LengthsFromPointer) {
    EXPECT_DOUBLE_EQ(BentArrowGeometry::lengthFromPointer(30, 10), 20);
    EXPECT_DOUBLE_EQ(BentArrowGeometry::headLengthFromPointer(70, 0, 100), 30);
    EXPECT_DOUBLE_EQ(BentArrowGeometry::headWidthFromPointer(50, 0), 25);
}

// The body is 80 wide, so the right leg lies between x = 60 and 80 with its centre at 70. The head
// reaches 30 to each side, from 40 to 100. Its tip is at the head position, y = 60, and its base a
// head length higher, at 35. The inner bends have radius 25 - 20 = 5.
TEST(UTurnArrowGeometry, FifteenCommandOutline) {
    const BezierOutline o = UTurnArrowGeometry::outline(0, 0, 100, 120, 20, 25, 30, 25, 60);
    expectCommandsNear(o.commands,
                       {M(0, 120), L(0, 25), C(25, 0, 0, 11.19288125423016, 11.19288125423016, 0), L(55, 0),
                        C(80, 25, 68.80711874576984, 0, 80, 11.19288125423016), L(80, 35), L(100, 35), L(70, 60),
                        L(40, 35), L(60, 35), L(60, 25), C(55, 20, 60, 22.23857625084603, 57.76142374915397, 20),
                        L(25, 20), C(20, 25, 22.23857625084603, 20, 20, 22.23857625084603), L(20, 120)},
                       1e-12);
    EXPECT_EQ(modesOf(o.nodes), (std::vector<std::string>{"corner", "smooth", "smooth", "smooth", "smooth", "corner",
                                                          "corner", "corner", "corner", "corner", "smooth", "smooth",
                                                          "smooth", "smooth", "corner"}));
    // The two ends of the head's base carry different values: the right one sets the head width,
    // the left one the head length. The tip carries the head position.
    EXPECT_EQ(UTurnArrowGeometry::handles(0, 0, 100, 120, 20, 25, 30, 25, 60),
              (std::vector<HandleSpec>{{20, 120, "thickness"}, {25, 0, "radius"}, {100, 35, "headWidth"},
                                       {40, 35, "headLength"}, {70, 60, "headPosition"}}));
    EXPECT_EQ(UTurnArrowGeometry::params(o.commands),
              (UTurnArrowGeometry::Params{0, 0, 100, 120, 20, 25, 30, 25, 60}));
}

// A radius of 200 is cut to half the body width, 80 / 2 = 40, so the two bends meet at x = 10 + 40
// = 50. The outer and inner straights at the top then have no length and are left out, which makes
// 15 - 2 = 13 commands. The head position is cut to the height, 120, which puts the tip at 5 + 120
// = 125.
TEST(UTurnArrowGeometry, ThirteenCommandOutlineWhenTheBendsMeet) {
    const BezierOutline o = UTurnArrowGeometry::outline(10, 5, 100, 120, 20, 200, 30, 25, 200);
    EXPECT_EQ(o.commands.size(), 13u);
    EXPECT_EQ(o.nodes.size(), 13u);
    EXPECT_EQ(UTurnArrowGeometry::params(o.commands),
              (UTurnArrowGeometry::Params{10, 5, 100, 120, 20, 40, 30, 25, 120}));
    EXPECT_EQ(UTurnArrowGeometry::handles(10, 5, 100, 120, 20, 200, 30, 25, 200),
              (std::vector<HandleSpec>{{30, 125, "thickness"}, {50, 5, "radius"}, {110, 100, "headWidth"},
                                       {50, 100, "headLength"}, {80, 125, "headPosition"}}));
}

// The expected values follow the order thickness, radius, head width, head length, head position.
// In the first row the base may not rise above 20, so the tip moves from 10 to 20 + 25 = 45. NaN
// ends at the lower limits and infinity at the upper ones: two legs of 50 fill the width, the head
// width drops to half a leg, 25, and the head gets the remaining 120 - 50 = 70 of the height.
TEST(UTurnArrowGeometry, Resolution) {
    struct Case {
        double w, h, thickness, radius, headWidth, headLength, headPosition;
        UTurnArrowGeometry::Resolved want;
    };
    const Case cases[] = {
        // The head's base stays a thickness below the top; the bend then
        // fits the 20 units of leg left above the head.
        {100, 120, 20, 25, 30, 25, 10, {20, 20, 30, 25, 45}},
        // The head spans the whole width.
        {100, 120, 20, 25, 80, 25, 60, {20, 25, 50, 25, 60}},
        // A 5 × 5 frame is drawn 8 × 8.
        {5, 5, 1, 1, 1, 1, 1, {2, 2, 1, 2, 4}},
        {100, 120, kNaN, kNaN, kNaN, kNaN, kNaN, {2, 2, 1, 2, 4}},
        {100, 120, kInf, kInf, kInf, kInf, kInf, {50, 50, 25, 70, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ": " << c.thickness << ", " << c.radius << ", "
                                        << c.headWidth << ", " << c.headLength << ", " << c.headPosition);
        EXPECT_EQ(UTurnArrowGeometry::resolvedParams(c.w, c.h, c.thickness, c.radius, c.headWidth, c.headLength,
                                                     c.headPosition),
                  c.want);
    }
    // The head sticks out past the right leg, so the body is the frame less the head width plus
    // half the thickness: 100 - 30 + 10 = 80. It is at least two thicknesses wide, 2 × 20 = 40, or
    // the legs would overlap.
    EXPECT_DOUBLE_EQ(UTurnArrowGeometry::bodyWidth(100, 20, 30), 80);
    EXPECT_DOUBLE_EQ(UTurnArrowGeometry::bodyWidth(10, 20, 30), 40);
}

TEST(UTurnArrowGeometry, ReadBackTolerances) {
    const std::vector<BezierCmd2> commands = UTurnArrowGeometry::outline(0, 0, 100, 120, 20, 25, 30, 25, 60).commands;
    // Command 7 is the tip. Its x has to agree with the centre of the right leg, so a shift of 0.6
    // is refused. Its y is itself a source of values: moved down by 0.4 with the base still at 35,
    // it reads back as a longer head at a lower position.
    auto sideways = commands;
    *sideways[7].x += 0.6;
    EXPECT_FALSE(UTurnArrowGeometry::params(sideways));
    auto down = commands;
    *down[7].y += 0.4;
    const auto p = UTurnArrowGeometry::params(down);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->headLength, 25.4, 1e-12);
    EXPECT_NEAR(p->headPosition, 60.4, 1e-12);

    // Top straights of 0.005 are what 13 commands draw: a 15-command path
    // with them is not the outline's.
    const BezierOutline tight = UTurnArrowGeometry::outline(0, 0, 100, 120, 20, 39.9975, 30, 25, 100);
    ASSERT_EQ(tight.commands.size(), 13u);
    auto fifteen = tight.commands;
    // The two inserts put back the ends of the outer and inner top straights. Their order matters,
    // because index 12 already counts the command inserted at index 3.
    fifteen.insert(fifteen.begin() + 3, L(80 - 39.9975, 0));
    fifteen.insert(fifteen.begin() + 12, L(20 + 19.9975, 20));
    EXPECT_FALSE(UTurnArrowGeometry::params(fifteen));
    EXPECT_TRUE(UTurnArrowGeometry::params(tight.commands));

    Annotation a = bezierShape("uturnarrow", commands);
    EXPECT_TRUE(UTurnArrowGeometry::params(a));
    a.type = "polygon";
    EXPECT_FALSE(UTurnArrowGeometry::params(a));
}

// Head width is the distance from the centre of the right leg, 80 - 20 / 2 = 70, to the pointer at
// 100. Head length is the distance from the pointer down to the tip, 60 - 35 = 25.
TEST(UTurnArrowGeometry, LengthsFromPointer) {
    EXPECT_DOUBLE_EQ(UTurnArrowGeometry::lengthFromPointer(25, 0), 25);
    EXPECT_DOUBLE_EQ(UTurnArrowGeometry::headWidthFromPointer(100, 0, 80, 20), 30);
    EXPECT_DOUBLE_EQ(UTurnArrowGeometry::headLengthFromPointer(35, 0, 60), 25);
}

}  // namespace
