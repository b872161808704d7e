// Shape records as triangles: which outline and which builder shapes a record
// becomes, dashes, arrow heads and glows.
// ctest-labels: annot

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotStore.h"
#include "VeziDova/annot/tests/AnnotStoreFixtures.h"
#include "VeziDova/annot/LineDashStyle.h"

namespace {

using namespace annotfixtures;
using AnnotGeometryBuilder::AnnotShape;

// The builder takes a list of shapes; this wraps a single one.
std::vector<GeomVertexGPU> built(AnnotShape s) { return AnnotGeometryBuilder::build(std::vector<AnnotShape>{std::move(s)}); }

// The expected input for a rectangle that is handed to the builder as it is. Rotation and dash are
// left out, so equal triangles show that neither had an effect.
AnnotShape primitiveRect(const AnnotStore::Shape& s) {
    AnnotShape p;
    p.kind = AnnotGeometryBuilder::kShapeRect;
    p.x = s.x;
    p.y = s.y;
    p.w = s.w;
    p.h = s.h;
    p.fill = s.fill;
    p.stroke = s.stroke;
    p.strokeW = s.strokeW;
    return p;
}

TEST(AnnotStoreShapesTest, UnrotatedRectangleStaysAPrimitive) {
    const AnnotStore store;
    // Negative zero equals zero in a comparison but has another bit pattern; both must count as
    // unrotated.
    for (float zero : {0.0f, -0.0f}) {
        AnnotStore::Shape s = shape(ShapeKind::rect, 10, 10, 100, 50);
        s.rotationDeg = zero;
        s.fill = kPaper;
        EXPECT_EQ(store.shapeGeometry(s), built(primitiveRect(s)));
        // With a stroke of alpha 0 there is nothing to dash, so the rectangle must not be turned
        // into a ring.
        s.stroke = kNone;
        s.lineDash = "dot";
        EXPECT_EQ(store.shapeGeometry(s), built(primitiveRect(s))) << "a dash on an invisible stroke changes nothing";
    }
}

TEST(AnnotStoreShapesTest, RotatedOrDashedRectangleBecomesARing) {
    const AnnotStore store;
    AnnotStore::Shape s = shape(ShapeKind::rect, 0, 0, 100, 50);
    s.rotationDeg = 30;
    // A ring of 4 points: 4 bands and 3 wedges at each corner.
    EXPECT_EQ(store.shapeGeometry(s).size(), 4u * 6 + 4 * 3 * 3);

    AnnotStore::Shape dashed = shape(ShapeKind::rect, 0, 0, 100, 50);
    dashed.fill = kPaper;
    dashed.lineDash = "shortDash";
    const std::vector<GeomVertexGPU> v = store.shapeGeometry(dashed);
    // The fill polygon without stroke (2 triangles), then one band per dash:
    // a perimeter of 300 at 6 on, 4.4 off, pieces cut at the corners.
    ASSERT_GE(v.size(), 6u + 6 * 28);
    // Past the 6 fill vertices there are whole bands of 6 vertices each.
    EXPECT_EQ((v.size() - 6) % 6, 0u);
    // The fill is emitted before the stroke so that the dashes are drawn over it; vertex 6 is the
    // first one of the stroke.
    EXPECT_EQ(v[0].packedColor, GeomVertexGPU::packColor(kPaper));
    EXPECT_EQ(v[6].packedColor, GeomVertexGPU::packColor(kInk));

    AnnotStore::Shape nan = shape(ShapeKind::rect, 0, 0, 100, 50);
    // NaN compares unequal to zero, so it does not pass as unrotated. The check asks just for
    // whole triangles, not for any position.
    nan.rotationDeg = std::nanf("");
    EXPECT_EQ(store.shapeGeometry(nan).size() % 3, 0u) << "a rotation that is not a number goes the ring way";
}

TEST(AnnotStoreShapesTest, EllipseSegmentsFollowTheAbsoluteSizeAndTheZoom) {
    AnnotStore store;
    // Negative sizes must count by their absolute value, otherwise the radius used for the segment
    // count would be negative.
    AnnotStore::Shape s = shape(ShapeKind::ellipse, 0, 0, -200, -200);
    EXPECT_EQ(store.shapeGeometry(s).size(), 6u * 41) << "radius 100 at zoom 1: 41 segments of stroke";
    s.w = s.h = 20;
    // The radius is now 10. A tenth of the radius still takes about a third of the segments, 13
    // against 41.
    EXPECT_EQ(store.shapeGeometry(s).size(), 6u * 13);
}

TEST(AnnotStoreShapesTest, LinesAndArrows) {
    const AnnotStore store;
    struct Case {
        const char* what;
        AnnotStore::Shape shape;
        size_t vertices;
    };
    AnnotStore::Shape plainArrow = shape(ShapeKind::arrow, 0, 0, 100, 0);
    // Without heads, one solid band of 6 vertices is left. Had the dash applied, there would be
    // many bands.
    plainArrow.arrowHeadEnd = false;
    plainArrow.lineDash = "dot";
    AnnotStore::Shape dashedArrow = shape(ShapeKind::arrow, 0, 0, 100, 0);
    dashedArrow.lineDash = "dot";
    AnnotStore::Shape twoHeads = shape(ShapeKind::arrow, 0, 0, 100, 0);
    twoHeads.arrowHeadStart = true;
    // Copied from the arrow with two heads, so both heads stay. A slim head takes 6 vertices
    // instead of 3.
    AnnotStore::Shape slim = twoHeads;
    slim.arrowStyle = "slim";
    // Such a short line gives no dash at all and must yield an empty result.
    AnnotStore::Shape shortDashed = shape(ShapeKind::line, 0, 0, 0.0001f, 0);
    shortDashed.lineDash = "longDash";
    AnnotStore::Shape dashedLine = shape(ShapeKind::line, 0, 0, 100, 0);
    // Each period is 20 units, so dashes start at 0, 20, 40, 60 and 80.
    dashedLine.lineDash = "longDash";  // 14 on, 6 off at width 2
    const Case cases[] = {
        {"arrow without heads is a plain line, dash ignored", plainArrow, 6},
        {"arrow: dash ignored, shaft and head", dashedArrow, 6 + 3},
        {"two heads, the shaft drawn once", twoHeads, 6 + 3 + 3},
        {"two slim heads", slim, 6 + 6 + 6},
        {"dashed line of length 0.0001", shortDashed, 0},
        {"dashed line: 5 dashes", dashedLine, 5 * 6},
    };
    for (const Case& c : cases) EXPECT_EQ(store.shapeGeometry(c.shape).size(), c.vertices) << c.what;
}

TEST(AnnotStoreShapesTest, ArrowHeadMatchesTheTessellationHelper) {
    const AnnotStore store;
    AnnotStore::Shape s = shape(ShapeKind::arrow, 0, 0, 100, 0);
    s.strokeW = 1;
    const std::vector<GeomVertexGPU> v = store.shapeGeometry(s);
    ASSERT_EQ(v.size(), 9u);
    const AnnotTessellate::ArrowGeom g = AnnotTessellate::arrowHeadGeometry({0, 0}, {100, 0}, false, "", 1, 1);
    // Vertices 0 to 5 are the shaft and 6 to 8 the head, in the order the helper returns its
    // points.
    EXPECT_EQ(v[6].position, g.head[0]);
    EXPECT_EQ(v[7].position, g.head[1]);
    EXPECT_EQ(v[8].position, g.head[2]);
    // At stroke width 1 the head is 9.2 units long, so the shaft ends at 100 - 9.2 = 90.8 and does
    // not show beyond the tip.
    EXPECT_FLOAT_EQ(v[2].position.x, 90.8f) << "the shaft stops at the head's base";
}

TEST(AnnotStoreShapesTest, ZeroLengthArrowKeepsAFiniteCollapsedHead) {
    const AnnotStore store;
    // Start and end coincide, so the arrow has no direction to normalise. A division by the zero
    // length would give NaN, and NaN would fail the comparison with (5, 5) below.
    AnnotStore::Shape s = shape(ShapeKind::arrow, 5, 5, 0, 0);
    const std::vector<GeomVertexGPU> v = store.shapeGeometry(s);
    ASSERT_EQ(v.size(), 3u) << "no shaft, the head only";
    for (const GeomVertexGPU& p : v) EXPECT_EQ(p.position, (Float2{5, 5}));
}

TEST(AnnotStoreShapesTest, PolygonsAndPaths) {
    const AnnotStore store;
    AnnotStore::Shape single = shape(ShapeKind::polygon, 0, 0, 10, 10);
    single.points = {{3, 3}};
    EXPECT_TRUE(store.shapeGeometry(single).empty());
    AnnotStore::Shape twoSubpaths = shape(ShapeKind::bezier, 0, 0, 10, 10);
    // With the stroke gone, the result holds fill triangles only. Joining both subpaths into one
    // outline of six points would take four triangles instead of two.
    twoSubpaths.stroke = kNone;
    twoSubpaths.fill = kPaper;
    twoSubpaths.closed = true;
    twoSubpaths.commands = {{'M', 0, 0}, {'L', 10, 0}, {'L', 10, 10}, {'M', 20, 0}, {'L', 30, 0}, {'L', 30, 10}};
    EXPECT_EQ(store.shapeGeometry(twoSubpaths).size(), 2u * 3) << "one fill triangle per subpath";
}

// Dashing a path of many long subpaths must not multiply the dash walk's
// limit by the number of subpaths: once the allowance is spent the rest is
// stroked solid.
TEST(AnnotStoreShapesTest, DashesOfManySubpathsShareOneAllowance) {
    const AnnotStore store;
    AnnotStore::Shape path = shape(ShapeKind::bezier, 0, 0, 0, 0);
    path.strokeW = 1;
    path.lineDash = "dot";  // 1.4 on, 2.2 off: a 600,000-unit line needs 330,000 steps
    // The fixture puts a curve into each Bézier shape, which would otherwise be dashed as well.
    path.commands.clear();
    constexpr int kSubpaths = 10;
    for (int i = 0; i < kSubpaths; ++i) {
        const float y = 10.0f * static_cast<float>(i);
        path.commands.push_back({'M', 0, y});
        path.commands.push_back({'L', 600000, y});
    }
    const size_t vertices = store.shapeGeometry(path).size();
    // About two walks' worth of dashes (the second walk starts before the
    // allowance is spent), then solid bands with round caps.
    const size_t walk = LineDashStyle::kMaxDashSteps / 2 + 1;
    // A dash takes 6 vertices. The second term allows 36 vertices for a solid subpath and counts
    // all ten, although the first ones are dashed. Without a shared allowance the total could
    // reach ten walks.
    EXPECT_LE(vertices, 6 * 2 * walk + kSubpaths * 36);
    // The lower bound shows that dashing did take place and that the path was not simply stroked
    // solid from the start.
    EXPECT_GE(vertices, 6 * walk);
}

TEST(AnnotStoreShapesTest, Glows) {
    const AnnotStore store;
    const AnnotStore::GlossInput none{{1, 0, 0, 1}, 0, 0};
    const AnnotStore::GlossInput glow{{1, 0, 0, 1}, 3, 1};
    const AnnotStore::Shape line = shape(ShapeKind::line, 0, 0, 10, 0);
    EXPECT_TRUE(store.glossGeometry(line, std::nullopt).empty());
    EXPECT_TRUE(store.glossGeometry(line, none).empty()) << "a glow of width 0 is present but draws nothing";
    // The segment takes 12 vertices and each of its two ends 72, giving 156.
    EXPECT_EQ(store.glossGeometry(line, glow).size(), 12u + 2 * 72) << "the open two-point segment";
    const AnnotStore::Shape rect = shape(ShapeKind::rect, 0, 0, 10, 10);
    // A closed ring has no ends: 6 vertices for each side and 36 for each corner, giving 168.
    EXPECT_EQ(store.glossGeometry(rect, glow).size(), 4u * 6 + 4 * 6 * 6) << "the closed ring of the box";
    AnnotStore::Shape dot = shape(ShapeKind::polygon, 0, 0, 0, 0);
    dot.points = {{1, 1}};
    EXPECT_TRUE(store.glossGeometry(dot, glow).empty());
}

}  // namespace
