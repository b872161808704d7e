// ctest-labels: booleans
// The booleans' shape model: containment with its tolerances, turned paths,
// elliptic arcs as cubics and conversion of shapes into closed paths.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "VeziDova/geometry/VectorBooleanShapes.h"
#include "VeziDova/geometry/tests/ShapeFixtures.h"

using namespace ShapeFixtures;

namespace {

// Colour, size and fill, in that order. Shapes below get fills of their own, so a fill carried
// over from the source would show.
const ShapeConversion::Style kStyle{"#ff0000", 3, "transparent"};

// The count lives behind a shared pointer, so copies of the generator go on from the same number
// instead of each starting at "id1".
VectorBoolean::IdGenerator counter() {
    auto n = std::make_shared<int>(0);
    return [n] { return "id" + std::to_string(++*n); };
}

// The tolerances are tried from both sides. For the ellipse with radius 10, a point 4e-6 past the
// rim has a relative distance of 1.0000004, or 1.0000008 squared, and still counts; 2e-5 past it
// gives 1.000002, or 1.000004 squared, and does not. Shapes without a usable inside, such as a
// flat ellipse or a two-point path, contain nothing.
TEST(VectorBooleanShapes, Containment) {
    const struct {
        std::string name;
        Annotation shape;
        CGPoint p;
        bool inside;
    } cases[] = {
        // (0, 0, 100, 20) turned 90° about (50, 10) spans x 40…60, y −40…60.
        {"turned rect, outside its box", rect(0, 0, 100, 20, 90.0), {50, 50}, true},
        {"turned rect, inside its box", rect(0, 0, 100, 20, 90.0), {5, 10}, false},
        {"on the edge", rect(0, 0, 10, 10), {10, 5}, true},
        {"within 1e-6 outside", rect(0, 0, 10, 10), {10 + 0.9e-6, 5}, true},
        {"1e-5 outside", rect(0, 0, 10, 10), {10 + 1e-5, 5}, false},
        {"negative width", rect(10, 0, -10, 10), {5, 5}, false},
        {"ellipse rim", ellipse(0, 0, 20, 10), {20, 5}, true},
        {"ellipse within 1.000001", ellipse(0, 0, 20, 10), {20 + 4e-6, 5}, true},
        {"ellipse beyond", ellipse(0, 0, 20, 10), {20 + 2e-5, 5}, false},
        {"flat ellipse", ellipse(0, 0, 20, 0), {10, 0}, false},
        {"two-point path", bezier({move(0, 0), line(10, 10)}), {5, 5}, false},
        // Two loops winding the same way hold their overlap (nonzero)…
        {"same-way loops", bezier({move(0, 0), line(10, 0), line(10, 10), line(0, 10), line(0, 0), move(5, 5),
                                   line(15, 5), line(15, 15), line(5, 15), line(5, 5)}),
         {7, 7}, true},
        // …loops winding opposite ways leave it out.
        {"opposite loops", bezier({move(0, 0), line(10, 0), line(10, 10), line(0, 10), line(0, 0), move(5, 5),
                                   line(5, 15), line(15, 15), line(15, 5), line(5, 5)}),
         {7, 7}, false},
        {"polygon kind", polygon({{0, 0}, {10, 0}, {0, 10}}), {1, 1}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(VectorBoolean::shapeContains(c.shape, c.p), c.inside) << c.name;
}

TEST(VectorBooleanShapes, RotatedCommands) {
    const std::vector<BezierCmd2> cmds = {move(0, 0), cubic(0, 10, 10, 10, 10, 0)};
    Annotation b = bezier(cmds);
    // Without a rotation, or with 0, the commands must come back exactly, with no rounding from a
    // turn by zero degrees.
    EXPECT_EQ(VectorBoolean::rotatedCommands(b), cmds);
    b.rotation = 0;
    EXPECT_EQ(VectorBoolean::rotatedCommands(b), cmds);
    // Without any complete point there is no centre to turn about.
    Annotation partial = bezier({{"M", std::nullopt, 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
    partial.rotation = 30;
    EXPECT_EQ(VectorBoolean::rotatedCommands(partial), *partial.commands);
    // A half turn about the centre (5, 5) mirrors every point.
    b.rotation = 180;
    const auto turned = VectorBoolean::rotatedCommands(b);
    // Control points count towards the centre. From the end points (0, 0) and (10, 0) alone it
    // would be (5, 0), and the start would stay at y = 0 instead of moving to 10.
    EXPECT_NEAR(*turned[0].x, 10, 1e-12);
    EXPECT_NEAR(*turned[0].y, 10, 1e-12);
    EXPECT_NEAR(*turned[1].x1, 10, 1e-12);
    EXPECT_NEAR(*turned[1].y1, 0, 1e-12);
}

TEST(VectorBooleanShapes, EllipseArcs) {
    const VectorBoolean::EllipseShapeData e = VectorBoolean::ellipseShapeData(ellipse(0, 0, 100, 50));
    // One cubic per quarter turn: a half turn takes two.
    EXPECT_EQ(VectorBoolean::ellipseArcCommands(e, 0, std::numbers::pi).size(), 2u);
    EXPECT_EQ(VectorBoolean::ellipseArcCommands(e, 0, std::numbers::pi / 2).size(), 1u);
    // An end angle before the start still gives one cubic, not the four that a nearly full turn
    // forward would need.
    EXPECT_EQ(VectorBoolean::ellipseArcCommands(e, 0.3, 0.2).size(), 1u);

    const Annotation b = VectorBoolean::ellipseToBezier(ellipse(0, 0, 100, 50), "#000000", 2);
    // One "M" and four quarter cubics. The last cubic ends where the path began, so it adds no
    // fifth node.
    ASSERT_EQ(b.commands->size(), 5u);
    EXPECT_EQ((*b.commands)[0].cmd, "M");
    EXPECT_EQ((*b.commands)[0].x, 100);
    EXPECT_EQ((*b.commands)[0].y, 25);
    const CGPoint nodes[4] = {{100, 25}, {50, 50}, {0, 25}, {50, 0}};
    ASSERT_EQ(b.nodes->size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(*(*b.nodes)[i].x, nodes[i].x, 1e-12);
        EXPECT_NEAR(*(*b.nodes)[i].y, nodes[i].y, 1e-12);
        EXPECT_EQ((*b.nodes)[i].mode, "smooth");
    }
    // The closing point comes from the sine and cosine of a full turn, so it meets the start
    // within rounding, not exactly.
    EXPECT_NEAR(*b.commands->back().x, 100, 1e-12);
    EXPECT_NEAR(*b.commands->back().y, 25, 1e-12);
    EXPECT_FALSE(b.id.has_value());
    EXPECT_FALSE(b.rotation.has_value());
    EXPECT_EQ(b.closed, true);
}

TEST(VectorBooleanShapes, ToBezierAnnotation) {
    const auto ids = counter();
    // Kinds without an area, points with a missing coordinate and an annotation without a type
    // give no result.
    EXPECT_FALSE(VectorBoolean::toBezierAnnotation(box("line", 0, 0, 5, 5), kStyle, ids));
    EXPECT_FALSE(VectorBoolean::toBezierAnnotation(box("text", 0, 0, 5, 5), kStyle, ids));
    EXPECT_FALSE(VectorBoolean::toBezierAnnotation(polygon({{1}, {2}}), kStyle, ids));
    Annotation untyped;
    EXPECT_FALSE(VectorBoolean::toBezierAnnotation(untyped, kStyle, ids));

    // A turned rect keeps its box corners and its rotation.
    Annotation r = rect(10, 20, 30, 40, 45.0);
    r.fillColor = "#00ff00";
    const auto converted = VectorBoolean::toBezierAnnotation(r, kStyle, ids);
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(converted->type, "bezier");
    // The rotation stays a property and the nodes stay unturned: node 2 is (10 + 30, 20 + 40).
    // Turning the corners as well would apply the 45° twice.
    EXPECT_EQ(converted->rotation, 45);
    EXPECT_EQ(converted->fillColor, "transparent");
    EXPECT_EQ(converted->color, "#ff0000");
    EXPECT_EQ(converted->size, 3);
    // The four refused conversions above took no identifier, so the first success gets the first
    // one.
    EXPECT_EQ(converted->id, "id1");
    ASSERT_EQ(converted->nodes->size(), 4u);
    EXPECT_EQ((*converted->nodes)[2].x, 40);
    EXPECT_EQ((*converted->nodes)[2].y, 60);

    // A path keeps everything but style, closure and identifier.
    Annotation path = bezier({move(0, 0), line(5, 5)}, false);
    path.rotation = 12;
    path.fillColor = "#123456";
    const auto again = VectorBoolean::toBezierAnnotation(path, kStyle, ids);
    // The source path was open. A converted shape is closed whatever it was before, as the
    // booleans work on areas.
    EXPECT_EQ(again->closed, true);
    EXPECT_EQ(again->rotation, 12);
    EXPECT_EQ(again->commands, path.commands);
    EXPECT_EQ(again->id, "id2");
}

}  // namespace
