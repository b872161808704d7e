// Rectangles, rounded rectangles and ellipses as paths, command bounds, nodes
// of closed point lists, and the conversions of whole objects.
// ctest-labels: shapes

#include "VeziDova/shapes/ShapeConversion.h"

#include <gtest/gtest.h>

#include "VeziDova/shapes/BezierNodeConversion.h"
#include "VeziDova/shapes/tests/ShapeTestSupport.h"

namespace {

using namespace ShapeTest;
using Handle = std::optional<std::vector<double>>;

// Turns rectangles, ellipses and polygons into closed Bézier paths and checks the two descriptions
// a path carries: the commands that draw it and the nodes that are edited. Both must describe the
// same outline, so the tests compare points, handles and counts on either side. The conversions of
// whole objects build on this and return nothing when the object does not qualify. They differ in
// what they keep: rectangles and ellipses carry their other fields over, while a polygon passes on
// only its points and takes its style from the caller.
TEST(ShapeConversion, RoundRectangleCommandsAndNodes) {
    const BezierOutline o = ShapeConversion::roundRectNodes(0, 0, 100, 50, 10);
    // One move and then a line and an arc for each of the four corners. The last arc ends on the
    // start point, so there are eight nodes, two for each corner.
    ASSERT_EQ(o.commands.size(), 9u);
    EXPECT_EQ(o.commands[0], M(10, 0));
    // The end point comes first and the two control points after it. With radius 10 the handles
    // reach 5.5228 along the edges: 90 + 5.5228 = 95.5228 and 10 − 5.5228 = 4.4772.
    expectCommandsNear({o.commands[2]}, {C(100, 10, 95.52284749830794, 0, 100, 4.477152501692064)}, 1e-12);
    expectCommandsNear({o.commands[8]}, {C(10, 0, 0, 4.477152501692064, 4.477152501692064, 0)}, 1e-12);
    ASSERT_EQ(o.nodes.size(), 8u);
    for (const BezierNode& n : o.nodes) EXPECT_EQ(n.mode, "smooth");
    // Node 1 leaves its top edge along a straight line and arrives from the
    // closing arc.
    EXPECT_EQ(o.nodes[0].outCtrl, Handle(std::vector<double>{10, 0}));
    EXPECT_NEAR((*o.nodes[0].inCtrl)[0], 4.477152501692064, 1e-12);
    // A handle lying on its own node stands for a straight side, so only the side towards the arc
    // has a length.
    EXPECT_EQ(o.nodes[1].inCtrl, Handle(std::vector<double>{90, 0}));
    EXPECT_NEAR((*o.nodes[1].outCtrl)[0], 95.52284749830794, 1e-12);
}

TEST(ShapeConversion, RoundRectangleRadiusClampsToHalfTheShorterSide) {
    // 40 is lowered to 50 / 2 = 25, so the right edge shrinks to a line from (100, 25) to itself.
    // That line is kept, so the command count stays at nine.
    const BezierOutline o = ShapeConversion::roundRectNodes(0, 0, 100, 50, 40);
    ASSERT_EQ(o.commands.size(), 9u);
    EXPECT_EQ(o.commands[0], M(25, 0));
    EXPECT_EQ(o.commands[1], L(75, 0));
    EXPECT_EQ(o.commands[2].x, 100);
    EXPECT_EQ(o.commands[2].y, 25);
    EXPECT_EQ(o.commands[3], L(100, 25));
}

TEST(ShapeConversion, DegenerateRadiiGiveThePlainRectangle) {
    struct Case {
        double w, h, r;
    };
    // A radius that is tiny, zero, negative or NaN gives sharp corners, and so does a negative
    // side, whose half would be a negative limit.
    for (const Case c : {Case{100, 50, 0.01}, Case{100, 50, 0}, Case{100, 50, -5}, Case{100, 50, kNaN},
                         Case{-100, 50, 10}, Case{100, -50, 10}}) {
        const BezierOutline o = ShapeConversion::roundRectNodes(1, 2, c.w, c.h, c.r);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " r " << c.r);
        // Negative sizes keep their sign: a width of −100 runs from x = 1 to −99.
        expectCommandsNear(o.commands, {M(1, 2), L(1 + c.w, 2), L(1 + c.w, 2 + c.h), L(1, 2 + c.h)});
        ASSERT_EQ(o.nodes.size(), 4u);
        for (const BezierNode& n : o.nodes) {
            EXPECT_EQ(n.mode, "corner");
            EXPECT_FALSE(n.inCtrl);
            EXPECT_FALSE(n.outCtrl);
        }
    }
}

TEST(ShapeConversion, EllipseWithANegativeWidthSpansBackwards) {
    const BezierOutline o = ShapeConversion::ellipseNodes(100, 0, -40, 20);
    // The usual factor for drawing a quarter ellipse as one cubic curve; each handle is this share
    // of the radius long.
    const double k = 0.5522847498307936;
    // The width of −40 spans x = 100 down to 60, with the centre at 80. The path starts on the
    // side of the given x and comes back to it.
    expectCommandsNear(o.commands, {M(100, 10), C(80, 20, 100, 10 + 10 * k, 80 + 20 * k, 20),
                                    C(60, 10, 80 - 20 * k, 20, 60, 10 + 10 * k),
                                    C(80, 0, 60, 10 - 10 * k, 80 - 20 * k, 0),
                                    C(100, 10, 80 + 20 * k, 0, 100, 10 - 10 * k)});
    // Five commands but four nodes, since the last curve ends on the point the path started from.
    EXPECT_EQ(o.nodes, (std::vector<BezierNode>{node(100, 10, "smooth"), node(80, 20, "smooth"),
                                                node(60, 10, "smooth"), node(80, 0, "smooth")}));
}

TEST(ShapeConversion, CommandBoundsCountControlPoints) {
    EXPECT_FALSE(ShapeConversion::commandBounds({}));
    BezierCmd2 noY = M(1, 1);
    noY.y.reset();
    // A command lacking one coordinate adds no point, so here the result is the same as for an
    // empty list.
    EXPECT_FALSE(ShapeConversion::commandBounds({noY}));
    // A single point has no extent; both sides are raised to 1.
    EXPECT_EQ(ShapeConversion::commandBounds({M(5, 5)}), CGRect(5, 5, 1, 1));
    // The control point (−4, 20) sets the left and bottom edges, so the box can be larger than the
    // curve drawn.
    EXPECT_EQ(ShapeConversion::commandBounds({M(0, 0), C(10, 0, -4, 20, 5, 3)}), CGRect(-4, 0, 14, 20));
}

TEST(ShapeConversion, NodesFromPointsByTurningAngle) {
    // A square turns by 90 at each point; a point on a straight run does not
    // turn at all (both "corner"); a spike that doubles back by 150 degrees or
    // more is "smooth"; a repeated point is "corner".
    for (const BezierNode& n : ShapeConversion::nodesFromPoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}}))
        EXPECT_EQ(n.mode, "corner");
    const auto straight = ShapeConversion::nodesFromPoints({{0, 0}, {5, 0}, {10, 0}, {5, 5}});
    EXPECT_EQ(straight[1].mode, "corner");
    // At (10, 0) the path turns by about 174 degrees, past the limit of 150.
    const auto spike = ShapeConversion::nodesFromPoints({{0, 0}, {10, 0}, {0, 1}});
    EXPECT_EQ(spike[1].mode, "smooth");
    // The list is closed, so both copies have one neighbour at distance zero, and no turning angle
    // can be measured at either.
    const auto repeated = ShapeConversion::nodesFromPoints({{0, 0}, {0, 0}, {10, 0}, {10, 10}});
    EXPECT_EQ(repeated[0].mode, "corner");
    EXPECT_EQ(repeated[1].mode, "corner");
    EXPECT_TRUE(ShapeConversion::nodesFromPoints({}).empty());
}

TEST(ShapeConversion, RectAndEllipseObjectsBecomePathsKeepingEverythingElse) {
    Annotation rect;
    rect.id = "a1";
    rect.type = "rect";
    rect.x = 10;
    rect.y = 20;
    rect.w = 0.5;  // counts as 1
    rect.h = 30;
    rect.rotation = 15;
    rect.shapeKind = "kept";
    rect.extra.set("custom", JSONValue("kept"));
    const auto path = ShapeConversion::bezierFromRectOrEllipse(rect);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->type, "bezier");
    EXPECT_EQ(path->closed, true);
    // The size is cleared because the commands now hold the extent.
    EXPECT_FALSE(path->w);
    EXPECT_FALSE(path->h);
    EXPECT_EQ(path->id, "a1");
    // The rotation stays a field of its own; the commands below are the unrotated corners.
    EXPECT_EQ(path->rotation, 15);
    EXPECT_EQ(path->shapeKind, "kept");
    EXPECT_NE(path->extra.find("custom"), nullptr);
    expectCommandsNear(*path->commands, {M(10, 20), L(11, 20), L(11, 50), L(10, 50)});

    Annotation capital = rect;
    // Type names are compared with their case.
    capital.type = "Rect";
    EXPECT_FALSE(ShapeConversion::bezierFromRectOrEllipse(capital));
    Annotation ellipse = rect;
    ellipse.type = "ellipse";
    EXPECT_EQ(ShapeConversion::bezierFromRectOrEllipse(ellipse)->commands->size(), 5u);
}

TEST(ShapeConversion, CanRoundCorners) {
    Annotation a;
    EXPECT_FALSE(ShapeConversion::canRoundCorners(a));
    a.type = "rect";
    EXPECT_TRUE(ShapeConversion::canRoundCorners(a));
    a.type = "bezier";
    EXPECT_FALSE(ShapeConversion::canRoundCorners(a));
    // A path qualifies only through this record; its presence is enough, even with default values.
    a._roundRect = RoundRectMeta{};
    EXPECT_TRUE(ShapeConversion::canRoundCorners(a));
    // The record alone does not help: an ellipse is refused even while carrying it.
    a.type = "ellipse";
    EXPECT_FALSE(ShapeConversion::canRoundCorners(a));
}

TEST(ShapeConversion, PickStyle) {
    EXPECT_EQ(ShapeConversion::pickStyle({}), (ShapeConversion::Style{"#000000", 2, "transparent"}));
    Annotation none;
    none.color = "none";
    none.size = 5;
    Annotation red;
    red.color = "#ff0000";
    red.size = 0.5;
    red.fillColor = "#00ff00";
    // The "none" object is passed over, and its size of 5 with it. Colour and size both come from
    // the red object, 0.5 being raised to 1, while its fill is not taken over.
    EXPECT_EQ(ShapeConversion::pickStyle({none, red}), (ShapeConversion::Style{"#ff0000", 1, "transparent"}));
    Annotation transparent;
    // Unlike "none", "transparent" counts as a colour, so this object is picked; having no size,
    // it gets the default 2.
    transparent.color = "transparent";
    EXPECT_EQ(ShapeConversion::pickStyle({transparent, none}),
              (ShapeConversion::Style{"transparent", 2, "transparent"}));
}

TEST(ShapeConversion, PolygonToBezierKeepsOnlyThePoints) {
    const ShapeConversion::Style style{"#123456", 3, "transparent"};
    Annotation poly;
    poly.id = "a9";
    poly.type = "polygon";
    poly.fillColor = "#ffffff";
    // The point with one coordinate is dropped and the third coordinate of the last is ignored,
    // which leaves three nodes.
    poly.points = std::vector<std::vector<double>>{{0, 0}, {5}, {10, 0}, {10, 10, 7}};
    const auto path = ShapeConversion::polygonToBezier(poly, style);
    ASSERT_TRUE(path);
    EXPECT_FALSE(path->id);
    EXPECT_EQ(path->fillColor, "transparent");
    EXPECT_EQ(path->color, "#123456");
    EXPECT_EQ(path->size, 3);
    ASSERT_EQ(path->nodes->size(), 3u);
    // The commands must be exactly what the nodes produce, or a later node edit would change the
    // shape.
    EXPECT_EQ(*path->commands, bezierCommandsFromNodes(*path->nodes, true));
    // One move and three segments: the side back to the start is written out.
    EXPECT_EQ(path->commands->size(), 4u);

    // With no complete point left there is no path, just as when the points are missing
    // altogether.
    poly.points = std::vector<std::vector<double>>{{1}, {2}};
    EXPECT_FALSE(ShapeConversion::polygonToBezier(poly, style));
    poly.points.reset();
    EXPECT_FALSE(ShapeConversion::polygonToBezier(poly, style));
}

}  // namespace
