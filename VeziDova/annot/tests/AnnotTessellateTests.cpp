// Outline rings, flattening, rotation, ellipse segment counts and arrow heads.
// ctest-labels: annot

#include "VeziDova/annot/AnnotTessellate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace AnnotTessellate;

// Checks how annotation shapes become points: outlines sampled and turned by ring and cleaned by
// rings, Bézier commands flattened in two ways, and arrow heads with the shaft shortened to meet
// them. The helpers build inputs that a test then adjusts, and larger sets of cases sit in tables;
// no state passes from one test to the next. Values that must come through untouched are compared
// exactly, while results of trigonometry get a tolerance.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The tolerance absorbs float trigonometry, where the cosine of a quarter turn is tiny but not
// zero. A NaN coordinate still fails, since its difference is within no tolerance.
void expectPoint(Float2 got, float x, float y, const std::string& what, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, x, tol) << what;
    EXPECT_NEAR(got.y, y, tol) << what;
}

RingInput rectInput(float x, float y, float w, float h, float rotation = 0) {
    RingInput in;
    in.kind = ShapeKind::rect;
    in.x = x;
    in.y = y;
    in.w = w;
    in.h = h;
    in.rotation = rotation;
    return in;
}

BezierCmd cmd(char op, float x, float y) { return {op, x, y, 0, 0, 0, 0, false}; }
// Takes the points in drawing order, both controls and then the end, while BezierCmd stores the
// end point first. The last value sets hasC, which makes the controls count in ringCenter.
BezierCmd cubic(float x1, float y1, float x2, float y2, float x, float y) { return {'C', x, y, x1, y1, x2, y2, true}; }

TEST(AnnotTessellateTest, PiIsTheSinglePrecisionValueRoundedDown) {
    // One bit pattern below the float nearest to π (0x40490FDB), which lies above the true value.
    EXPECT_EQ(std::bit_cast<uint32_t>(kPi), 0x40490FDAu);
    EXPECT_LT(static_cast<double>(kPi), 3.141592653589793);
}

// Needs a path that skips the arithmetic: subtracting and adding the centre would turn -0 into +0,
// and NaN × sin 0 would spread the NaN into x. Bits are compared because NaN never equals itself
// and -0.0f == 0.0f.
TEST(AnnotTessellateTest, RotationByZeroKeepsThePointsBitForBit) {
    const std::vector<Float2> pts{{1.1f, kNaN}, {-0.0f, 3.3f}};
    for (float zero : {0.0f, -0.0f}) {
        const std::vector<Float2> out = rotatePoints(pts, zero, 5, 5);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(std::bit_cast<uint32_t>(out[0].y), std::bit_cast<uint32_t>(kNaN));
        EXPECT_EQ(std::bit_cast<uint32_t>(out[1].x), std::bit_cast<uint32_t>(-0.0f));
    }
    EXPECT_TRUE(rotatePoints({}, 30, 0, 0).empty());
}

TEST(AnnotTessellateTest, RotationTurnsClockwiseOnScreenAboutTheCentre) {
    // y grows downwards: +90° takes the point right of the centre to below it.
    const std::vector<Float2> out = rotatePoints({{20, 10}, {10, 0}}, 90, 10, 10);
    expectPoint(out[0], 10, 20, "right → below");
    expectPoint(out[1], 20, 10, "above → right");
    // The turn is the one helper everything shares: angle × π first, then ÷ 180.
    const Turn t = turnFor(90);
    const float a = 90.0f * kPi / 180.0f;
    // Exact equality holds just for the same order of operations; rounding kPi / 180 first can
    // give a different float angle.
    EXPECT_EQ(t.cos, std::cos(a));
    EXPECT_EQ(t.sin, std::sin(a));
}

// The count grows with the half-axis and stays within 8 to 96. A negative radius counts by its
// size (-100 gives 41, as 100 does), NaN or a zoom of zero or less gives the floor, and a huge or
// infinite size gives the ceiling instead of overflowing the integer.
TEST(AnnotTessellateTest, EllipseSegmentCounts) {
    struct Case {
        float rx, ry, zoom;
        int64_t want;
    };
    const Case cases[] = {
        {10, 3, 1, 13},      {50, 0, 1, 29},    {100, 10, 1, 41}, {1000, 1, 1, 96}, {10, 10, 0, 8},
        {30, 30, 0, 8},      {-100, 10, 1, 41}, {0.2f, 0, 1, 8},  {kNaN, 1, 1, 8},  {kInf, 1, 1, 96},
        {1e30f, 1e30f, 1e30f, 96}, {10, 10, kNaN, 8},  {10, 10, -5, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ellipseSegmentCount(c.rx, c.ry, c.zoom), c.want) << c.rx << " " << c.ry << " @" << c.zoom;
}

TEST(AnnotTessellateTest, LinesAndArrowsHaveNoRing) {
    for (ShapeKind k : {ShapeKind::line, ShapeKind::arrow}) {
        RingInput in = rectInput(0, 0, 10, 10, 45);
        in.kind = k;
        EXPECT_TRUE(ring(in).empty());
        EXPECT_TRUE(rings(in).empty());
        // The box would have its centre at (5, 5); a shape without a ring reports the origin
        // instead.
        const Float2 c = ringCenter(in);
        EXPECT_EQ(c, (Float2{0, 0}));
    }
}

// Box 20 × 6 has its centre at (10, 3) and half-axes 10 and 3. The raw ring has a fixed 96 points,
// while the cleaned one has the 13 that the count table lists for these half-axes at zoom 1.
TEST(AnnotTessellateTest, EllipseRingSizes) {
    RingInput in = rectInput(0, 0, 20, 6);
    in.kind = ShapeKind::ellipse;
    const std::vector<Float2> raw = ring(in);
    ASSERT_EQ(raw.size(), 96u);
    expectPoint(raw[0], 20, 3, "first point at (cx + rx, cy)");
    // Same turning sense as the rectangle: the second point lies below.
    EXPECT_GT(raw[1].y, 3);
    const auto clean = rings(in);
    ASSERT_EQ(clean.size(), 1u);
    EXPECT_EQ(clean[0].size(), 13u);
    in.zoom = 100;
    EXPECT_EQ(ring(in).size(), 96u) << "the raw ring ignores the zoom";
}

// The centre keeps the sign of the width, 10 + (-20) / 2 = 0, while the half-width of -10 is
// clamped to 0. The ellipse becomes a vertical line, not a mirrored outline.
TEST(AnnotTessellateTest, NegativeEllipseHalvesCollapseButKeepTheCentre) {
    RingInput in = rectInput(10, 10, -20, 6);
    in.kind = ShapeKind::ellipse;
    const auto r = rings(in);
    ASSERT_EQ(r.size(), 1u);
    // rx 0: every point sits on the vertical through the unclamped centre x = 0.
    for (const Float2& p : r[0]) EXPECT_FLOAT_EQ(p.x, 0);
}

// ring reports the points as given and rings drops repeats, including a last point equal to the
// first. With zero width the corners pair up at (5, 5) and (5, 15), so 4 become 2.
TEST(AnnotTessellateTest, RingCleanUpTable) {
    struct Case {
        const char* what;
        RingInput in;
        size_t rawCount, cleanCount;
    };
    RingInput closedRepeat;
    closedRepeat.kind = ShapeKind::polygon;
    closedRepeat.points = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    closedRepeat.closed = true;
    RingInput doubled = closedRepeat;
    doubled.points = {{0, 0}, {10, 0}, {10, 0}, {10, 10}};
    const Case cases[] = {
        {"closed polygon repeating its first vertex", closedRepeat, 4, 3},
        {"two identical consecutive points", doubled, 4, 3},
        {"rectangle of zero size", rectInput(5, 5, 0, 0), 4, 1},
        {"rectangle of zero width", rectInput(5, 5, 0, 10), 4, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ring(c.in).size(), c.rawCount) << c.what;
        const auto r = rings(c.in);
        ASSERT_EQ(r.size(), 1u) << c.what;
        EXPECT_EQ(r[0].size(), c.cleanCount) << c.what;
    }
    // Same points as the first table row: closing makes the last vertex redundant, but in an open
    // polygon it is the real end of the line.
    RingInput open = closedRepeat;
    open.closed = false;
    EXPECT_EQ(rings(open)[0].size(), 4u) << "an open polygon keeps its repeated end";
}

// A closed ring also loses trailing points equal to its first, so with all points equal the
// removal has to stop at one.
TEST(AnnotTessellateTest, DedupeKeepsAtLeastOnePointOfAClosedRing) {
    const std::vector<Float2> same{{1, 1}, {1, 1.00000005f}, {1, 1}};
    EXPECT_EQ(dedupeRing(same, true).size(), 1u);
    EXPECT_TRUE(dedupeRing({}, true).empty());
}

TEST(AnnotTessellateTest, FlattenersOnDegenerateCubics) {
    // Coincident control points, and a control polygon of 0.0005 in either
    // measure: only the end point.
    const std::vector<std::vector<BezierCmd>> paths = {
        {cmd('M', 1, 1), cubic(1, 1, 1, 1, 1, 1)},
        {cmd('M', 0, 0), cubic(0.0005f, 0, 0.0005f, 0, 0.0005f, 0)},
        {cmd('M', 0, 0), cubic(0.00025f, 0.00025f, 0.00025f, 0.00025f, 0.00025f, 0.00025f)},
    };
    // In the third path the coordinate differences add up to 0.0005 though the straight distance
    // is about 0.00035. Two points means the move and the end point, with no samples between.
    for (const auto& p : paths) {
        EXPECT_EQ(polylineFromCommands(p).size(), 2u);
        const auto subs = subpathsFromCommands(p);
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_EQ(subs[0].size(), 2u);
    }
}

// subpathsFromCommands adapts its steps: the straight rows get one per 3 units (30 / 3 = 10, 6 / 3
// = 2), and the bent row gets 8 although its legs, 2 + 2 + 2, also add up to 6.
// polylineFromCommands takes 24 steps in all four rows, hence 25 points.
TEST(AnnotTessellateTest, AdaptiveStepCounts) {
    struct Case {
        const char* what;
        std::vector<BezierCmd> path;
        size_t points;  // the move plus the cubic's steps
    };
    const Case cases[] = {
        {"straight, control polygon 30", {cmd('M', 0, 0), cubic(10, 0, 20, 0, 30, 0)}, 1 + 10},
        {"bent, control polygon 6", {cmd('M', 0, 0), cubic(0, 2, 2, 2, 2, 0)}, 1 + 8},
        {"straight, control polygon 6", {cmd('M', 0, 0), cubic(2, 0, 4, 0, 6, 0)}, 1 + 2},
        {"long: capped at 24", {cmd('M', 0, 0), cubic(1000, 0, 2000, 500, 3000, 0)}, 1 + 24},
    };
    for (const Case& c : cases) {
        const auto subs = subpathsFromCommands(c.path);
        ASSERT_EQ(subs.size(), 1u) << c.what;
        EXPECT_EQ(subs[0].size(), c.points) << c.what;
        EXPECT_EQ(subs[0].back(), (Float2{c.path.back().x, c.path.back().y})) << c.what << ": ends on the end point";
        EXPECT_EQ(polylineFromCommands(c.path).size(), 25u) << c.what;
    }
}

// Sampling would carry the bad control into the points, and even at t = 1 its weight of 0 times
// infinity is NaN. The end point therefore has to come straight from the command.
TEST(AnnotTessellateTest, NonFiniteControlPolygonsKeepOnlyTheEndPoint) {
    for (float bad : {kNaN, kInf, -kInf}) {
        const std::vector<BezierCmd> p{cmd('M', 0, 0), cubic(bad, 0, 5, 5, 10, 0)};
        const auto subs = subpathsFromCommands(p);
        ASSERT_EQ(subs.size(), 1u);
        ASSERT_EQ(subs[0].size(), 2u) << bad;
        EXPECT_EQ(subs[0][1], (Float2{10, 0}));
        const auto poly = polylineFromCommands(p);
        ASSERT_EQ(poly.size(), 2u) << bad;
        EXPECT_EQ(poly[1], (Float2{10, 0}));
    }
}

// The polyline runs on from b to c across the second move, while the subpaths break there. 'Z'
// adds no point and its coordinates are ignored; a path that opens with a line starts from the
// origin.
TEST(AnnotTessellateTest, MovesJoinOrSplitSubpaths) {
    const Float2 a{0, 0}, b{10, 0}, c{20, 5}, d{30, 5};
    const std::vector<BezierCmd> p{cmd('M', a.x, a.y), cmd('L', b.x, b.y), cmd('M', c.x, c.y), cmd('L', d.x, d.y),
                                   cmd('Z', 99, 99)};
    EXPECT_EQ(polylineFromCommands(p), (std::vector<Float2>{a, b, c, d}));
    EXPECT_EQ(subpathsFromCommands(p), (std::vector<std::vector<Float2>>{{a, b}, {c, d}}));
    EXPECT_EQ(subpathsFromCommands(std::vector<BezierCmd>{cmd('L', 5, 5)}),
              (std::vector<std::vector<Float2>>{{{0, 0}, {5, 5}}}));
    EXPECT_TRUE(subpathsFromCommands({}).empty());
}

// The control points span 0 to 20 by 0 to 40, which puts the centre at (10, 20). The curve itself
// rises just to y = 30, so its own box would give (10, 15) and a different place after turning.
TEST(AnnotTessellateTest, BezierTurnsAboutItsControlBoxNotTheCurve) {
    RingInput in;
    in.kind = ShapeKind::bezier;
    in.commands = {cmd('M', 0, 0), cubic(0, 40, 20, 40, 20, 0)};
    in.commands[1].hasC = true;
    EXPECT_EQ(ringCenter(in), (Float2{10, 20}));
    in.commands[1].hasC = false;
    EXPECT_EQ(ringCenter(in), (Float2{10, 0})) << "without hasC only end points count";
    in.commands[1].hasC = true;
    in.rotation = 180;
    const auto r = rings(in);
    ASSERT_EQ(r.size(), 1u);
    // Turned half round about (10, 20): the start (0, 0) lands on (20, 40).
    expectPoint(r[0].front(), 20, 40, "start point after the half turn", 1e-3f);
    RingInput empty;
    empty.kind = ShapeKind::bezier;
    empty.x = 7;
    empty.y = 8;
    // Without commands there is no control box, and the centre falls back to the input's x and y.
    EXPECT_EQ(ringCenter(empty), (Float2{7, 8}));
}

// The centre is (10, 5). The corner (0, 0) lies at (-10, -5) from it, which a quarter turn makes
// (5, -10), so it lands on (15, -5). The corner order is unchanged by the turn.
TEST(AnnotTessellateTest, RotatedRectangleRingTurnsAboutItsCentre) {
    const std::vector<Float2> r = ring(rectInput(0, 0, 20, 10, 90));
    ASSERT_EQ(r.size(), 4u);
    expectPoint(r[0], 15, -5, "top-left corner");
    expectPoint(r[2], 5, 15, "bottom-right corner");
}

// HeadEnds holds start, then end. Matching is exact and case-sensitive, so an absent, empty or
// unknown setting falls back to a head at the end.
TEST(AnnotTessellateTest, ArrowHeadEndsTable) {
    struct Case {
        std::optional<std::string_view> setting;
        HeadEnds want;
    };
    const Case cases[] = {{std::nullopt, {false, true}}, {"start", {true, false}}, {"both", {true, true}},
                          {"Both", {false, true}},       {"end", {false, true}},   {"", {false, true}}};
    for (const Case& c : cases) EXPECT_EQ(arrowHeadEnds(c.setting), c.want) << c.setting.value_or("(absent)");
}

// The shaft stops where the head begins: at the middle of the classic base, 9.2 behind the tip, or
// in the slim head's notch, 9.072 behind it, with the barbs reaching back to 11.016. An unknown
// style draws as classic, and a width of 0.5 gives the same head as 1.
TEST(AnnotTessellateTest, ClassicAndSlimHeads) {
    struct Case {
        const char* style;
        float lineWidth;
        std::vector<Float2> head;
        Float2 shaftEnd;
    };
    const Case cases[] = {
        {"classic", 1, {{100, 0}, {90.8f, 3.24f}, {90.8f, -3.24f}}, {90.8f, 0}},
        {"", 1, {{100, 0}, {90.8f, 3.24f}, {90.8f, -3.24f}}, {90.8f, 0}},
        {"slim", 1, {{100, 0}, {88.984f, 3.06f}, {90.928f, 0}, {88.984f, -3.06f}}, {90.928f, 0}},
        {"Slim", 1, {{100, 0}, {90.8f, 3.24f}, {90.8f, -3.24f}}, {90.8f, 0}},
        {"classic", 0.5f, {{100, 0}, {90.8f, 3.24f}, {90.8f, -3.24f}}, {90.8f, 0}},
    };
    for (const Case& c : cases) {
        const ArrowGeom g = arrowHeadGeometry({0, 0}, {100, 0}, false, c.style, 1, c.lineWidth);
        ASSERT_EQ(g.head.size(), c.head.size()) << c.style;
        for (size_t i = 0; i < g.head.size(); ++i) {
            EXPECT_FLOAT_EQ(g.head[i].x, c.head[i].x) << c.style << " point " << i;
            EXPECT_FLOAT_EQ(g.head[i].y, c.head[i].y) << c.style << " point " << i;
        }
        EXPECT_EQ(g.shaftStart, (Float2{0, 0}));
        EXPECT_FLOAT_EQ(g.shaftEnd.x, c.shaftEnd.x) << c.style;
        EXPECT_FLOAT_EQ(g.shaftEnd.y, c.shaftEnd.y) << c.style;
    }
}

// Mirrors the end head: the tip sits on the start, the base at 100 - 90.8 = 9.2, and the far end
// of the shaft stays put.
TEST(AnnotTessellateTest, HeadAtTheStartPointsBackwards) {
    const ArrowGeom g = arrowHeadGeometry({0, 0}, {100, 0}, true, "classic", 1, 1);
    EXPECT_EQ(g.head[0], (Float2{0, 0}));
    EXPECT_FLOAT_EQ(g.head[1].x, 9.2f);
    EXPECT_FLOAT_EQ(g.shaftStart.x, 9.2f);
    EXPECT_EQ(g.shaftEnd, (Float2{100, 0}));
}

// There is no direction to normalise here, and dividing by the zero length would give NaN, which
// these exact comparisons would catch.
TEST(AnnotTessellateTest, ZeroLengthArrowCollapsesOntoTheTip) {
    const ArrowGeom g = arrowHeadGeometry({5, 5}, {5, 5}, false, "slim", 2, 3);
    for (const Float2& p : g.head) EXPECT_EQ(p, (Float2{5, 5}));
    EXPECT_EQ(g.shaftEnd, (Float2{5, 5}));
}

// On an arrow 5 long, a start moved 9.2 along would lie beyond the tip, and a direction taken from
// it would point backwards. Hence both heads use the given ends.
TEST(AnnotTessellateTest, TwoHeadedArrowTakesBothDirectionsFromTheGivenEnds) {
    const Arrow a = arrowGeometry({0, 0}, {100, 0}, true, true, "classic", 1, 1);
    ASSERT_EQ(a.heads.size(), 2u);
    EXPECT_EQ(a.heads[0][0], (Float2{0, 0})) << "start head first";
    EXPECT_EQ(a.heads[1][0], (Float2{100, 0}));
    EXPECT_FLOAT_EQ(a.shaftStart.x, 9.2f);
    EXPECT_FLOAT_EQ(a.shaftEnd.x, 90.8f);
    // The end head equals the one-headed arrow's: its direction is measured
    // from the given start, not from the shortened shaft start.
    EXPECT_EQ(a.heads[1], arrowHeadGeometry({0, 0}, {100, 0}, false, "classic", 1, 1).head);
    const Arrow none = buildArrow({0, 0}, {10, 0}, false, false, "slim", 1, 1);
    EXPECT_TRUE(none.heads.empty());
    // With no heads nothing shortens the shaft.
    EXPECT_EQ(none.shaftEnd, (Float2{10, 0}));
}

}  // namespace
