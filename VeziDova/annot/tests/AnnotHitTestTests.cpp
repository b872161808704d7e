// Hit shapes from render records and the per-shape hit tests.
// ctest-labels: annot

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/annot/tests/AnnotStoreFixtures.h"

namespace {

using namespace annotfixtures;
using HitShape = AnnotHitModel::HitShape;
using Kind = HitShape::Kind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Turns a record into its hit shape. A missing shape is reported with the record's id and replaced
// by an empty one, so the test carries on without reading an empty optional. Text records also
// need the laid-out width and height in the last argument.
HitShape fromRecord(const AnnotStore::Record& r, std::optional<std::pair<double, double>> text = std::nullopt) {
    const auto s = AnnotHitModel::shapeFromRecord(r.id, r, text);
    EXPECT_TRUE(s) << r.id;
    return s.value_or(HitShape{});
}

// Takes the box from the shape itself, so that box and outline agree in each hit test.
bool hits(const HitShape& s, double px, double py, double zoom = 1) {
    return AnnotHitModel::hitTest(s, AnnotHitModel::shapeBounds(s), px, py, zoom);
}

TEST(AnnotHitTestTest, LineToleranceFollowsStrokeAndZoom) {
    AnnotStore::Shape line = shape(ShapeKind::line, 0, 0, 100, 0);
    // The expected bases fit a rule of stroke plus 8 with a floor of 14: a stroke of 2 gives 10,
    // raised to 14, and the stroke of 10 further down gives 18.
    line.strokeW = 2;
    const HitShape s = fromRecord(shapeRecord("l", line));
    EXPECT_EQ(s.kind, Kind::line);
    EXPECT_EQ(s.hitBase, 14);
    struct Case {
        double y, zoom;
        bool hit;
    };
    // Half the base is the reach: 14 / 2 = 7 units at zoom 1 and 3.5 at zoom 2, with one point
    // tried on each side. Zooms of 0, -3 and NaN keep the limit of 7, so they count as zoom 1.
    for (const Case c : {Case{6.9, 1, true}, Case{7.1, 1, false}, Case{3.4, 2, true}, Case{3.6, 2, false},
                         Case{6.9, 0, true}, Case{7.1, -3, false}, Case{6.9, kNaN, true}, Case{7.1, kNaN, false}})
        EXPECT_EQ(hits(s, 50, c.y, c.zoom), c.hit) << c.y << " @" << c.zoom;
    line.strokeW = 10;
    EXPECT_EQ(fromRecord(shapeRecord("w", line)).hitBase, 18);
}

TEST(AnnotHitTestTest, FilledAndUnfilledRectangles) {
    AnnotStore::Shape r = shape(ShapeKind::rect, 0, 0, 100, 50);
    const HitShape outline = fromRecord(shapeRecord("r", r));
    EXPECT_FALSE(outline.filled);
    EXPECT_TRUE(hits(outline, 1, 25)) << "near the left edge";
    // The nearest edge is 25 units away, far more than the reach of 7, and the outline has no fill
    // to catch the point.
    EXPECT_FALSE(hits(outline, 50, 25)) << "inside, far from the edges";
    r.fill = kPaper;
    EXPECT_TRUE(hits(fromRecord(shapeRecord("f", r)), 50, 25));
    const HitShape image = fromRecord(imageRecord("i", 0, 0, 100, 50));
    EXPECT_TRUE(image.filled);
    EXPECT_TRUE(hits(image, 50, 25));
    AnnotStore::Record raster;
    raster.id = "ras";
    // A raster body has no stroke, fill or rotation of its own. It still counts as filled, gets
    // the floor of 14 as its base and keeps the default rotation centre.
    raster.body = AnnotStore::RasterBody{0, 0, 100, 50};
    const HitShape rs = fromRecord(raster);
    EXPECT_TRUE(hits(rs, 50, 25));
    EXPECT_EQ(rs.hitBase, 14);
    EXPECT_EQ(rs.rotationCenter, CGPoint());
}

TEST(AnnotHitTestTest, RotatedRectangleIsHitWhereItIsDrawn) {
    AnnotStore::Shape r = shape(ShapeKind::rect, 0, 0, 100, 20);
    r.fill = kPaper;
    // A quarter turn about (50, 10) makes the 100 by 20 box cover x from 40 to 60 and y from -40
    // to 60. The point (50, -30) is therefore inside, while (5, 10) is 35 units off to the left.
    r.rotationDeg = 90;
    const HitShape s = fromRecord(shapeRecord("r", r));
    EXPECT_EQ(s.rotationCenter, CGPoint(50, 10));
    EXPECT_TRUE(hits(s, 50, -30)) << "inside the turned box";
    EXPECT_FALSE(hits(s, 5, 10)) << "inside the unturned box only";
    // This is exactly the turned corner. The tolerance around the outline makes the result
    // independent of rounding in the rotation.
    EXPECT_TRUE(hits(s, 60, 60)) << "near the turned corner";
}

TEST(AnnotHitTestTest, TextQuadHasNoTolerance) {
    AnnotStore::Record t = textRecord("t", "x", 10, 10);
    // The record holds the text and its anchor but no measured size, so a quad cannot be built
    // without the extra argument.
    EXPECT_FALSE(AnnotHitModel::shapeFromRecord("t", t, std::nullopt)) << "no text size, no shape";
    std::get<AnnotStore::TextBody>(t.body).rotationDeg = 90;
    const HitShape q = fromRecord(t, std::make_pair(40.0, 10.0));
    ASSERT_EQ(q.points.size(), 4u);
    // The top right corner lies 40 to the right of the anchor (10, 10). A quarter turn moves that
    // offset to 40 downwards, giving (10, 50), and the quad then covers x from 0 to 10.
    EXPECT_NEAR(q.points[1].x, 10, 1e-9);
    EXPECT_NEAR(q.points[1].y, 50, 1e-9);
    EXPECT_TRUE(hits(q, 5, 30)) << "inside the box turned about its anchor";
    EXPECT_FALSE(hits(q, 11, 30)) << "just outside, within what a stroke would tolerate";
}

TEST(AnnotHitTestTest, PolygonsAndPaths) {
    AnnotStore::Shape one = shape(ShapeKind::polygon, 0, 0, 10, 10);
    one.points = {{5, 5}};
    one.fill = kPaper;
    EXPECT_FALSE(hits(fromRecord(shapeRecord("p", one)), 5, 5)) << "a single point is never hit";

    AnnotStore::Shape tri = shape(ShapeKind::polygon, 0, 0, 100, 100);
    tri.points = {{0, 0}, {100, 0}, {50, 100}};
    const HitShape open = fromRecord(shapeRecord("t", tri));
    // The centre is the middle of the 100 by 100 box, not the mean of the three corners, which
    // would be at y = 33.3.
    EXPECT_EQ(open.rotationCenter, CGPoint(50, 50));
    EXPECT_TRUE(hits(open, 50, 2));
    // The base is 40 units away and the slanted sides about 27, so an unfilled triangle is missed
    // here.
    EXPECT_FALSE(hits(open, 50, 40));

    AnnotStore::Shape path = shape(ShapeKind::bezier, 0, 0, 0, 0);
    path.commands = {{'M', 0, 0}, {'L', 100, 0}, {'L', 100, 100}};
    path.fill = kPaper;
    // The missing third edge would run from (100, 100) back to (0, 0). The fill test still treats
    // the outline as closed: (70, 30) is 30 units from both drawn edges and is hit only as an
    // inside point.
    path.closed = false;
    const HitShape b = fromRecord(shapeRecord("b", path));
    EXPECT_TRUE(hits(b, 70, 30)) << "filled: inside the outline";
    path.fill = kNone;
    // The point is about 1.4 units from the undrawn diagonal and at least 48 from the two drawn
    // edges.
    EXPECT_FALSE(hits(fromRecord(shapeRecord("b2", path)), 50, 48)) << "open: the closing edge does not count";

    AnnotStore::GradientBody g;
    g.kind = ShapeKind::line;
    AnnotStore::Record gr;
    gr.id = "g";
    gr.body = g;
    EXPECT_FALSE(AnnotHitModel::shapeFromRecord("g", gr, std::nullopt)) << "gradient lines have no hit shape";
    g.kind = ShapeKind::ellipse;
    g.w = g.h = 10;
    // The record holds a copy of the body, so the changed gradient has to be assigned again.
    gr.body = g;
    EXPECT_TRUE(fromRecord(gr).filled);
}

TEST(AnnotHitTestTest, FlatteningCommands) {
    using Cmd = AnnotTessellate::BezierCmd;
    // A curve command gives its end point first, here (3, 0), followed by the two control points.
    // The start point and 16 steps along the curve make the 17 points.
    const std::vector<Cmd> cubic{{'M', 0, 0}, {'C', 3, 0, 1, 1, 2, 1, true}};
    const auto pts = AnnotHitModel::flattenCommands(cubic);
    ASSERT_EQ(pts.size(), 17u);
    EXPECT_EQ(pts.back(), CGPoint(3, 0));
    // With no current point to start from, a curve adds just its end point.
    EXPECT_EQ(AnnotHitModel::flattenCommands(std::vector<Cmd>{{'C', 3, 4, 1, 1, 2, 2, true}}),
              (std::vector<CGPoint>{{3, 4}}));
    // A close command adds no point, even when it carries coordinates.
    EXPECT_EQ(AnnotHitModel::flattenCommands(std::vector<Cmd>{{'Z', 3, 4}, {'L', 1, 1}}), (std::vector<CGPoint>{{1, 1}}));
}

TEST(AnnotHitTestTest, EvenOddAndDistances) {
    const std::vector<CGPoint> flatEdge{{0, 5}, {10, 5}, {10, 10}, {0, 10}};
    EXPECT_FALSE(AnnotHitModel::pointInPolygon(5, 5, std::vector<CGPoint>{{0, 5}, {10, 5}}))
        << "a horizontal edge never crosses";
    EXPECT_TRUE(AnnotHitModel::pointInPolygon(5, 7, flatEdge));
    EXPECT_FALSE(AnnotHitModel::pointInPolygon(5, 7, {}));
    // The offset (3, 4) gives a distance of 5. A segment without length must not lead to a
    // division by zero.
    EXPECT_EQ(AnnotHitModel::segmentDistance(3, 4, 0, 0, 0, 0), 5) << "degenerate segment: to its start";
    EXPECT_EQ(AnnotHitModel::segmentDistance(5, 3, 0, 0, 10, 0), 3);
    // One point makes no segment, closed or not. The largest double is beyond any tolerance, which
    // is why a one-point polygon is not hit.
    EXPECT_EQ(AnnotHitModel::polylineDistance(0, 0, std::vector<CGPoint>{{1, 1}}, true),
              std::numeric_limits<double>::max());
    // The nearest edge is the one at y = 10, 2 units away; the edge at y = 5 is 3 away.
    EXPECT_EQ(AnnotHitModel::polylineDistance(5, 8, flatEdge, false), 2);
    EXPECT_TRUE(AnnotHitModel::pointNearRectOutline(10, 5, 10, 10, 0, 0, 0.5)) << "corners in any order";
    EXPECT_FALSE(AnnotHitModel::pointNearRectOutline(5, 5, 0, 0, 10, 10, 1));
}

TEST(AnnotHitTestTest, ZeroWidthEllipseIsAVerticalSegment) {
    // With no width the outline folds onto x = 10 and its 96 points remain. The stroke of 2 gives
    // a reach of 7, so the limit is at x = 17.
    AnnotStore::Shape e = shape(ShapeKind::ellipse, 10, 0, 0, 40);
    const HitShape s = fromRecord(shapeRecord("e", e));
    const auto outline = AnnotHitModel::outlinePoints(s);
    ASSERT_EQ(outline.size(), 96u);
    for (const CGPoint& p : outline) EXPECT_EQ(p.x, 10);
    EXPECT_TRUE(hits(s, 16.9, 20));
    EXPECT_FALSE(hits(s, 17.1, 20));
}

}  // namespace
