// ctest-labels: booleans
// The two exact engines: the Bézier-keeping boolean of two shapes and the
// rectangle-ellipse boolean, with the operand tests the command uses.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VeziDova/geometry/PolygonMath.h"
#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/geometry/VectorBooleanRectEllipse.h"
#include "VeziDova/geometry/VectorBooleanShapes.h"
#include "VeziDova/geometry/tests/ShapeFixtures.h"

using namespace ShapeFixtures;
using Shapes = std::vector<Annotation>;

namespace {

// Counts through a shared pointer, so that copies of the generator carry on the same sequence. The
// increment comes first, which makes the first identifier "n1"; tests below rely on that and take
// a new counter for each call.
VectorBoolean::IdGenerator counter() {
    auto n = std::make_shared<int>(0);
    return [n] { return "n" + std::to_string(++*n); };
}

// Overwrites all three style fields: a nullopt clears the field, and leaving out the fill removes
// any fill the shape had.
Annotation styled(Annotation a, std::optional<std::string> stroke, std::optional<double> size,
                  std::optional<std::string> fill = std::nullopt) {
    a.color = std::move(stroke);
    a.size = size;
    a.fillColor = std::move(fill);
    return a;
}

// Whether the outline of a result holds a point (its path flattened).
bool holds(const Annotation& outline, CGPoint p) { return VectorBoolean::shapeContains(outline, p); }

// Joins the letters of the path commands, one character for each single-letter command, with "?"
// where the letter is absent, so gaps still show. The commands themselves must be present.
std::string commandLetters(const Annotation& a) {
    std::string s;
    for (const BezierCmd2& c : *a.commands) s += c.cmd.value_or("?");
    return s;
}

TEST(VectorBooleanEngines, OperandTests) {
    EXPECT_TRUE(VectorBoolean::isBooleanOperand(rect(0, 0, 1, 1)));
    EXPECT_TRUE(VectorBoolean::isBooleanOperand(ellipse(0, 0, 1, 1)));
    EXPECT_TRUE(VectorBoolean::isBooleanOperand(polygon({{0, 0}, {1, 0}, {0, 1}})));
    // A polygon needs at least three points and must be closed. A path needs only to be closed: a
    // single move command passes below.
    EXPECT_FALSE(VectorBoolean::isBooleanOperand(polygon({{0, 0}, {1, 0}})));
    EXPECT_FALSE(VectorBoolean::isBooleanOperand(polygon({{0, 0}, {1, 0}, {0, 1}}, false)));
    EXPECT_TRUE(VectorBoolean::isBooleanOperand(bezier({move(0, 0)})));
    EXPECT_FALSE(VectorBoolean::isBooleanOperand(bezier({move(0, 0)}, false)));
    EXPECT_FALSE(VectorBoolean::isBooleanOperand(box("line", 0, 0, 1, 1)));

    // A pair is two shapes with at least one path, the other being a path, rectangle or ellipse. A
    // polygon beside a path is refused, and so are three paths.
    EXPECT_TRUE(VectorBoolean::isBezierPair({rect(0, 0, 1, 1), bezier({})}));
    EXPECT_FALSE(VectorBoolean::isBezierPair({rect(0, 0, 1, 1), ellipse(0, 0, 1, 1)}));
    EXPECT_FALSE(VectorBoolean::isBezierPair({polygon({}), bezier({})}));
    EXPECT_FALSE(VectorBoolean::isBezierPair({bezier({}), bezier({}), bezier({})}));

    Annotation a = rect(0, 0, 1, 1), b = bezier({}, false), c = polygon({{0, 0}, {1, 0}, {0, 1}});
    a.id = "a";
    b.id = "b";
    c.id = "c";
    // The open path b is no operand, so selecting a and b leaves one usable shape. With c selected
    // too, a and c make two and b does not stand in the way. In the last check c is in the list
    // but not selected, so it does not count.
    EXPECT_FALSE(VectorBoolean::canCombine({a, b}, {"a", "b"}));
    EXPECT_TRUE(VectorBoolean::canCombine({a, b, c}, {"a", "b", "c"}));
    EXPECT_FALSE(VectorBoolean::canCombine({a, b, c}, {"a", "b"}));
}

TEST(VectorBooleanEngines, SimpleEngineLeavesOtherPairs) {
    const Shapes cases[] = {
        {rect(0, 0, 10, 10), rect(5, 5, 10, 10)},
        {rect(0, 0, 10, 10), ellipse(5, 5, 10, 10)},
        {ellipse(0, 0, 10, 10), ellipse(5, 5, 10, 10), ellipse(8, 8, 10, 10)},
        {polygon({{0, 0}, {10, 0}, {0, 10}}), bezier({move(0, 0), line(10, 10), line(0, 10)})},
    };
    for (const Shapes& shapes : cases) {
        // An absent value means the engine does not handle these shapes, which differs from an
        // empty list of outlines. The printed size tells the three-shape case from the pairs.
        EXPECT_FALSE(VectorBoolean::combineSimpleShapes("union", shapes, counter()).has_value()) << shapes.size();
    }
}

TEST(VectorBooleanEngines, OverlappingEllipses) {
    const Annotation A = styled(ellipse(0, 0, 100, 60), "none", 5, "#ff0000");
    const Annotation B = styled(ellipse(60, 10, 100, 60), "#00ff00", 0.5, "#0000ff");
    const auto u = VectorBoolean::combineSimpleShapes("union", {A, B}, counter());
    ASSERT_TRUE(u.has_value());
    ASSERT_EQ(u->size(), 1u);
    const Annotation& outline = (*u)[0];
    // One move followed by nothing but cubics: the union of two ellipses must not contain a
    // straight piece.
    EXPECT_EQ(commandLetters(outline), "M" + std::string(outline.commands->size() - 1, 'C'));
    for (const BezierNode& n : *outline.nodes) EXPECT_EQ(n.mode, "smooth");
    // The first operand with a visible stroke gives the style; no fill.
    EXPECT_EQ(outline.color, "#00ff00");
    // A has the stroke "none", so its size 5 is passed over along with its colour. B supplies the
    // style, and its size of 0.5 comes out as 1.
    EXPECT_EQ(outline.size, 1);
    EXPECT_EQ(outline.fillColor, "transparent");
    EXPECT_FALSE(outline.id.has_value());
    // Each point lies near the far end of one ellipse and outside the other, so together they show
    // that the outline covers both.
    EXPECT_TRUE(holds(outline, {5, 30}));
    EXPECT_TRUE(holds(outline, {155, 40}));

    const auto d = VectorBoolean::combineSimpleShapes("decompose", {A, B}, counter());
    ASSERT_TRUE(d.has_value());
    ASSERT_EQ(d->size(), 3u);
    // The parts come in a fixed order: A without B, the overlap, B without A. Each probe point
    // lies in exactly one part; (80, 35) is 30 from both centres along x and 5 along y.
    const CGPoint firstOnly(10, 30), both(80, 35), secondOnly(150, 40);
    EXPECT_TRUE(holds((*d)[0], firstOnly) && !holds((*d)[0], both) && !holds((*d)[0], secondOnly));
    EXPECT_TRUE(holds((*d)[1], both) && !holds((*d)[1], firstOnly) && !holds((*d)[1], secondOnly));
    EXPECT_TRUE(holds((*d)[2], secondOnly) && !holds((*d)[2], both) && !holds((*d)[2], firstOnly));
}

TEST(VectorBooleanEngines, EllipsesWithoutCrossings) {
    const Annotation big = ellipse(0, 0, 100, 100), small = ellipse(40, 40, 20, 20), away = ellipse(300, 0, 50, 50);
    // Apart: both, converted, first A then B, with fresh identifiers.
    for (const char* op : {"union", "decompose"}) {
        const auto r = VectorBoolean::combineSimpleShapes(op, {big, away}, counter());
        ASSERT_EQ(r->size(), 2u) << op;
        // Whole shapes that are only converted take identifiers from the generator, in contrast to
        // the outline put together from crossing ellipses, which has none.
        EXPECT_EQ((*r)[0].id, "n1") << op;
        EXPECT_EQ((*r)[1].id, "n2") << op;
        // The path of an ellipse starts at its rightmost point, here 300 + 50 = 350, so the first
        // x tells which ellipse an outline came from.
        EXPECT_NEAR(*(*r)[1].commands->front().x, 350, 1e-9) << op;
    }
    // One inside the other: the union is the outer one alone, either order.
    for (const Shapes& pair : {Shapes{big, small}, Shapes{small, big}}) {
        const auto u = VectorBoolean::combineSimpleShapes("union", pair, counter());
        ASSERT_EQ(u->size(), 1u);
        // 100 is the right end of the big ellipse; the small one would start at 60.
        EXPECT_NEAR(*u->front().commands->front().x, 100, 1e-9);
    }
    // The decomposition keeps both; the inner one is not cut out.
    const auto d = VectorBoolean::combineSimpleShapes("decompose", {big, small}, counter());
    ASSERT_EQ(d->size(), 2u);
    EXPECT_TRUE(holds((*d)[0], {50, 50}));
}

TEST(VectorBooleanEngines, BezierPairApart) {
    const Annotation a = bezier({move(0, 0), line(10, 0), line(10, 10), line(0, 10)});
    const Annotation b = bezier({move(20, 0), cubic(30, 0, 30, 10, 20, 10)});
    const auto r = VectorBoolean::combineSimpleShapes("union", {a, b}, counter());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->size(), 2u);
    // The commands come back exactly as given: lines are not turned into cubics when nothing
    // crosses.
    EXPECT_EQ((*r)[0].commands, a.commands);
}

TEST(VectorBooleanEngines, BezierCrossingARect) {
    // A path triangle over a square: the union keeps the straight pieces.
    const Annotation square = rect(0, 0, 100, 100);
    // The triangle covers 5,000. Inside the square, between y = 50 and y = 100, its width shrinks
    // from 50 to 25, which makes 37.5 × 50 = 1,875.
    const Annotation tri = bezier({move(50, 50), line(150, 50), line(100, 150)});
    const auto u = VectorBoolean::combineSimpleShapes("union", {square, tri}, counter());
    ASSERT_TRUE(u.has_value());
    ASSERT_EQ(u->size(), 1u);
    std::vector<CGPoint> pts;
    // All pieces are straight, so the polygon through the nodes has the very area of the outline.
    // The absolute value below leaves the direction of travel open.
    for (const BezierNode& n : *(*u)[0].nodes) pts.emplace_back(*n.x, *n.y);
    // Square 10,000 plus the triangle's part outside it: 5,000 − 1,875.
    EXPECT_NEAR(std::abs(PolygonMath::signedArea(pts)), 13125, 1e-6);
}

TEST(VectorBooleanEngines, RectAndEllipseCrossingTheRightSide) {
    const Annotation r = rect(0, 0, 100, 100), e = ellipse(50, 25, 100, 50);
    const VectorBoolean::RectEllipseData data = VectorBoolean::rectEllipseData(r, e);
    ASSERT_EQ(data.hits.size(), 2u);
    // Side 1 is the right side, x = 100. The ellipse is centred on it at (100, 50), so the
    // crossings are its top and bottom points, 25 above and below, listed with the smaller y
    // first.
    EXPECT_EQ(data.hits[0].side, 1);
    EXPECT_NEAR(data.hits[0].point.y, 25, 1e-9);
    EXPECT_NEAR(data.hits[1].point.y, 75, 1e-9);
    EXPECT_NEAR(data.hits[0].point.x, 100, 1e-9);

    const auto u = VectorBoolean::combineRectWithEllipse("union", {r, e}, counter());
    ASSERT_TRUE(u.has_value());
    ASSERT_EQ(u->size(), 1u);
    int smooth = 0;
    for (const BezierNode& n : *(*u)[0].nodes) {
        // The half ellipse outside the rectangle consists of two cubics, whose shared node (150,
        // 50) is the only smooth one. The crossings join a line to a cubic and stay corners.
        if (n.mode != "smooth") continue;
        ++smooth;
        EXPECT_NEAR(*n.x, 150, 1e-9);
        EXPECT_NEAR(*n.y, 50, 1e-9);
    }
    EXPECT_EQ(smooth, 1);
    // The crossings leave two parts of the right side. With the three whole sides they make five
    // lines around the two cubics.
    EXPECT_EQ(commandLetters((*u)[0]), "MLLCCLLL");

    const auto d = VectorBoolean::combineRectWithEllipse("decompose", {r, e}, counter());
    ASSERT_EQ(d->size(), 3u);
    // The rectangle without the ellipse's left half, that half, the right half.
    EXPECT_TRUE(holds((*d)[0], {20, 50}) && !holds((*d)[0], {80, 50}));
    EXPECT_TRUE(holds((*d)[1], {80, 50}) && !holds((*d)[1], {120, 50}));
    EXPECT_TRUE(holds((*d)[2], {120, 50}) && !holds((*d)[2], {80, 50}));
    // Pieces put together from crossings are closed and carry neither an identifier nor a
    // rotation.
    EXPECT_TRUE((*d)[0].closed == true && !(*d)[0].id && !(*d)[0].rotation);
}

TEST(VectorBooleanEngines, RectAndEllipseWithoutCrossings) {
    // The ellipse spans 50 to 150 by 25 to 75, well inside the rectangle, so the union is the
    // outer shape alone. Further down the roles are reversed: the corners of the small square are
    // about 28 from the centre of a circle of radius 100.
    const auto inRect = VectorBoolean::combineRectWithEllipse("union", {rect(0, 0, 200, 100), ellipse(50, 25, 100, 50)}, counter());
    ASSERT_EQ(inRect->size(), 1u);
    EXPECT_EQ((*inRect)[0].nodes->size(), 4u);  // the rectangle
    const auto both = VectorBoolean::combineRectWithEllipse("decompose", {rect(0, 0, 200, 100), ellipse(50, 25, 100, 50)}, counter());
    ASSERT_EQ(both->size(), 2u);
    EXPECT_EQ((*both)[0].nodes->size(), 4u);  // rectangle first
    // Shapes kept whole get fresh identifiers here, as in the simple engine.
    EXPECT_EQ((*both)[0].id, "n1");

    const auto inEllipse = VectorBoolean::combineRectWithEllipse("union", {ellipse(0, 0, 200, 200), rect(80, 80, 40, 40)}, counter());
    ASSERT_EQ(inEllipse->size(), 1u);
    EXPECT_EQ((*inEllipse)[0].commands->size(), 5u);  // the ellipse

    // The gap from x = 10 to x = 500 leaves nothing to join, so the union returns both shapes as
    // separate outlines.
    const auto apart = VectorBoolean::combineRectWithEllipse("union", {ellipse(500, 0, 20, 20), rect(0, 0, 10, 10)}, counter());
    ASSERT_EQ(apart->size(), 2u);
    EXPECT_EQ((*apart)[0].nodes->size(), 4u);
}

TEST(VectorBooleanEngines, RectEllipseEdgeCases) {
    // Not a rect and an ellipse: left to the general union.
    for (const Shapes& s : {Shapes{rect(0, 0, 1, 1), rect(0, 0, 2, 2)}, Shapes{ellipse(0, 0, 1, 1), ellipse(0, 0, 2, 2)},
                            Shapes{rect(0, 0, 1, 1), polygon({{0, 0}, {1, 0}, {0, 1}})},
                            Shapes{rect(0, 0, 1, 1), ellipse(0, 0, 2, 2), ellipse(0, 0, 3, 3)}}) {
        // The engine takes exactly one rectangle and one ellipse; a third shape makes it decline
        // even when the first two fit.
        EXPECT_FALSE(VectorBoolean::combineRectWithEllipse("union", s, counter()).has_value());
    }
    // Touching from outside at one point still takes the piece path.
    const auto touch = VectorBoolean::rectEllipseData(rect(0, 0, 100, 100), ellipse(100, 25, 50, 50));
    // The circle's leftmost point (100, 50) lies on the right side. A tangent must count as one
    // hit, not two equal ones.
    EXPECT_EQ(touch.hits.size(), 1u);
    EXPECT_TRUE(VectorBoolean::combineRectWithEllipse("union", {rect(0, 0, 100, 100), ellipse(100, 25, 50, 50)}, counter()));
    // Through the corner (100, 100): found on two sides, kept once.
    const double r = 50 * std::sqrt(2.0);
    // The circle is centred at (150, 150) with a radius of 50√2, exactly the distance to the
    // corner, and the rest of the rectangle is farther away. The shared hit is recorded under the
    // right side.
    const auto corner = VectorBoolean::rectEllipseData(rect(0, 0, 100, 100), ellipse(150 - r, 150 - r, 2 * r, 2 * r));
    ASSERT_EQ(corner.hits.size(), 1u);
    EXPECT_EQ(corner.hits[0].side, 1);
    // A turned rectangle's outline comes out already turned.
    const auto turned = VectorBoolean::combineRectWithEllipse("union", {rect(0, 0, 100, 100, 45.0), ellipse(80, 25, 100, 50)}, counter());
    ASSERT_TRUE(turned.has_value());
    // The rotation must be absent because the points already include it; keeping it would turn the
    // outline a second time.
    EXPECT_FALSE((*turned)[0].rotation.has_value());
    // Turned by 45° about (50, 50), the square's top corner reaches y = 50 - 70.7 = -20.7. The
    // point (50, -15) is inside only then, as the unturned square starts at y = 0.
    EXPECT_TRUE(holds((*turned)[0], {50, -15}));
}

// The first angle stays, and each later one gains full turns until it is strictly greater than the
// one before. So 0.5 becomes 6.78 after 6.0, and the equal 0.5 needs another turn, to 13.07. For
// -1.0 two turns give only 11.57, so it takes at least three.
TEST(VectorBooleanEngines, UnwrapAngles) {
    const auto out = VectorBoolean::unwrapAngles({6.0, 0.5, 0.5, -1.0});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_DOUBLE_EQ(out[0], 6.0);
    EXPECT_DOUBLE_EQ(out[1], 0.5 + 2 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(out[2], 0.5 + 4 * std::numbers::pi);
    for (size_t i = 1; i < out.size(); ++i) EXPECT_GT(out[i], out[i - 1]);
}

}  // namespace
