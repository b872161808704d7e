// Fills, gradient colouring, polyline strokes, halos, path flattening and
// rotation centres of layout objects.
// ctest-labels: render

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/LayoutRender.h"
#include "renderer/AnnotationPrimitives.h"

namespace {

using Verts = std::vector<GeomVertexGPU>;

// With only the red channel and alpha set, a swap of colour channels would change the packed
// colour the fill tests compare.
const Float4 kRed(1, 0, 0, 1);

// Leaves the control points x1 to y2 unset; curve() builds on this and fills them in.
BezierCmd2 cmd(std::string op, double x, double y) {
    BezierCmd2 c;
    c.cmd = std::move(op);
    c.x = x;
    c.y = y;
    return c;
}

BezierCmd2 curve(std::string op, double x1, double y1, double x2, double y2, double x, double y) {
    BezierCmd2 c = cmd(std::move(op), x, y);
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    return c;
}

GradientStop stop(double pos, std::string color) {
    GradientStop s;
    s.pos = pos;
    s.color = std::move(color);
    s.opacity = 1;
    return s;
}

// Type and angle stay absent, so the tests using this gradient run on the defaults. Both stops are
// greys, so a colour's red byte alone tells the position: 0 at the start, 255 at the end, about
// 128 halfway.
Gradient blackToWhite() {
    Gradient g;
    g.stops = std::vector<GradientStop>{stop(0, "#000000"), stop(1, "#ffffff")};
    return g;
}

// A table whose entry i is (i, 255 − i, 7, 200), so an entry tells its index.
std::vector<uint8_t> indexTable() {
    // 256 entries of four bytes each, in the order red, green, blue, alpha.
    std::vector<uint8_t> t(1024);
    for (int i = 0; i < 256; ++i) {
        t[4 * i] = static_cast<uint8_t>(i);
        t[4 * i + 1] = static_cast<uint8_t>(255 - i);
        t[4 * i + 2] = 7;
        t[4 * i + 3] = 200;
    }
    return t;
}

// Red sits in the lowest eight bits of the packed colour.
int redByte(const GeomVertexGPU& v) { return static_cast<int>(v.packedColor & 0xFF); }

}  // namespace

// A fan has one triangle per edge, each laid out as centre, corner i, corner i + 1. Four edges
// give 12 vertices, and the centre is the mean of the corners, (0 + 10 + 10 + 0) / 4 = 5 on both
// axes.
TEST(AnnotationFill, FanOfASquareTurnsAboutItsAverage) {
    const std::vector<Float2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Verts out;
    appendFanFill(square, kRed, out);
    ASSERT_EQ(out.size(), 12u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out[3 * i].position, Float2(5, 5));
        EXPECT_EQ(out[3 * i + 1].position, square[i]);
        // The modulo closes the fan: the last triangle runs from corner 3 back to corner 0.
        EXPECT_EQ(out[3 * i + 2].position, square[(i + 1) % 4]);
        EXPECT_EQ(out[3 * i].packedColor, GeomVertexGPU::packColor(kRed));
    }
}

TEST(AnnotationFill, TooFewPointsFillNothing) {
    const std::vector<Float2> two{{0, 0}, {10, 0}};
    // All four fills share one output, so a single emptiness check at the end covers each of them.
    Verts out;
    appendFanFill(two, kRed, out);
    appendTriangulatedFill(two, kRed, out);
    appendGradientFanFill(two, blackToWhite(), 0, {0, 0}, out);
    appendGradientTriangulatedFill(two, blackToWhite(), 0, {0, 0}, out);
    EXPECT_TRUE(out.empty());
}

TEST(AnnotationFill, TriangulatedFillAppendsTheEarClippedTriangles) {
    // An L with its inward corner at (10, 10), so the outline is not convex.
    const std::vector<Float2> l{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    Verts out;
    appendTriangulatedFill(l, kRed, out);
    // The expected triangles come from the same triangulation the fill relies on. This pins down
    // the order and the mapping from indices to points, not the quality of the triangulation
    // itself.
    const auto triangles = AnnotGeometryBuilder::triangulateFill(l);
    ASSERT_EQ(out.size(), 3 * triangles.size());
    for (size_t t = 0; t < triangles.size(); ++t)
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(out[3 * t + k].position, l[static_cast<size_t>(triangles[t][k])]);
}

TEST(AnnotationGradient, LinearWithoutAngleRunsTopToBottomOfTheUnrotatedBox) {
    const Gradient g;  // type and angle absent
    // The box starts at (10, 10) and is 50 high, so only y counts: 10 gives 0, 60 gives 1 and 35
    // gives 0.5. The x values differ on purpose of the check and have no effect, even x = 0, which
    // lies left of the box.
    EXPECT_NEAR(gradientParameter(g, {30, 10}, 10, 10, 100, 50), 0.0f, 1e-5f);
    EXPECT_NEAR(gradientParameter(g, {80, 60}, 10, 10, 100, 50), 1.0f, 1e-5f);
    EXPECT_NEAR(gradientParameter(g, {0, 35}, 10, 10, 100, 50), 0.5f, 1e-5f);

    // Turned by 30 degrees, the corners that were on top still take the
    // first colour and those below the last.
    const std::vector<Float2> box{{0, 0}, {40, 0}, {40, 20}, {0, 20}};
    const Float2 c(20, 10);
    const std::vector<Float2> turned = AnnotTessellate::rotatePoints(box, 30, c.x, c.y);
    Verts out;
    // The fill receives the angle and the centre along with the turned points, since the gradient
    // is measured in the box as it was before turning.
    appendGradientFanFill(turned, blackToWhite(), 30, c, out);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[1].position, turned[0]);
    // In the fan layout corner i is at index 3i + 1, so 1, 4, 7 and 10 are the four corners in
    // order, and index 0 is the centre.
    EXPECT_EQ(redByte(out[1]), 0);     // top left
    EXPECT_EQ(redByte(out[4]), 0);     // top right
    EXPECT_EQ(redByte(out[7]), 255);   // bottom right
    EXPECT_EQ(redByte(out[10]), 255);  // bottom left
    EXPECT_NEAR(redByte(out[0]), 128, 1);  // the centre halfway down
}

TEST(AnnotationGradient, RadialDefaultsOnAWideBox) {
    Gradient g;
    g.type = "radial";
    // The first colour sits at the middle of the box, here (50, 25). The last call moves the box
    // to (10, 15), which moves the middle to (60, 40).
    EXPECT_FLOAT_EQ(gradientParameter(g, {50, 25}, 0, 0, 100, 50), 0.0f);
    EXPECT_FLOAT_EQ(gradientParameter(g, {87.5f, 25}, 0, 0, 100, 50), 1.0f);  // radius 37.5
    EXPECT_FLOAT_EQ(gradientParameter(g, {60, 40}, 10, 15, 100, 50), 0.0f);
}

TEST(AnnotationGradient, AngleTurnsTheAxis) {
    Gradient g;
    // Angle 0 runs from left to right, unlike an absent angle, which runs from top to bottom.
    g.angle = 0;
    EXPECT_NEAR(gradientParameter(g, {0, 5}, 0, 0, 10, 10), 0.0f, 1e-6f);
    EXPECT_NEAR(gradientParameter(g, {10, 5}, 0, 0, 10, 10), 1.0f, 1e-6f);
    // A box without extent along the axis does not divide by zero.
    EXPECT_TRUE(std::isfinite(gradientParameter(g, {3, 5}, 3, 0, 0, 10)));
}

TEST(AnnotationGradient, TableLookupRoundsAndClamps) {
    const std::vector<uint8_t> table = indexTable();
    struct Case {
        float t;
        int entry;
    };
    // The position is scaled by 255 and rounded, so 0.5 becomes 127.5 and picks entry 128.
    // Positions outside 0 to 1 take the nearest end, and NaN lands on the last entry.
    const Case cases[] = {{-0.3f, 0}, {0, 0}, {0.5f, 128}, {1, 255}, {1.7f, 255},
                          {std::numeric_limits<float>::quiet_NaN(), 255}, {-std::numeric_limits<float>::infinity(), 0}};
    for (const Case& c : cases) {
        const Float4 color = gradientLUTColor(table, c.t);
        EXPECT_FLOAT_EQ(color.r, c.entry / 255.0f) << c.t;
        EXPECT_FLOAT_EQ(color.g, (255 - c.entry) / 255.0f) << c.t;
        EXPECT_FLOAT_EQ(color.b, 7 / 255.0f) << c.t;
        EXPECT_FLOAT_EQ(color.a, 200 / 255.0f) << c.t;
    }
    // 1020 bytes are 255 entries, one short of a full table. The lookup then returns a default
    // colour, although the entry for 0.5 would exist.
    const std::vector<uint8_t> shortTable(1020, 255);
    EXPECT_EQ(gradientLUTColor(shortTable, 0.5f), Float4());
}

TEST(AnnotationStroke, SegmentQuadVertexOrder) {
    Verts out;
    // Width 2 puts the edges one unit either side of the line. The two triangles share the
    // diagonal from (0, 1) to (10, -1).
    appendFlushSegmentQuad({0, 0}, {10, 0}, 2, 7, out);
    const std::vector<Float2> expected{{0, 1}, {10, 1}, {10, -1}, {0, 1}, {10, -1}, {0, -1}};
    ASSERT_EQ(out.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(out[i].position, expected[i]) << i;
    // A segment this short adds nothing, so the count stays at the six vertices of the first call.
    appendFlushSegmentQuad({0, 0}, {0.0001f, 0}, 2, 7, out);
    EXPECT_EQ(out.size(), 6u);
}

TEST(AnnotationStroke, PolylineVertexCounts) {
    struct Case {
        const char* name;
        std::vector<Float2> points;
        bool closed;
        float width;
        size_t vertices;
    };
    // Each segment with length gives one quad of six vertices. Closing adds the segment back to
    // the start, so three points give 12 open and 18 closed. The pair of equal points drops one
    // segment from either count.
    const Case cases[] = {
        {"open", {{0, 0}, {10, 0}, {10, 10}}, false, 2, 12},
        {"closed", {{0, 0}, {10, 0}, {10, 10}}, true, 2, 18},
        {"coincident", {{0, 0}, {0, 0}, {10, 10}}, false, 2, 6},
        {"coincident closed", {{0, 0}, {0, 0}, {10, 10}}, true, 2, 12},
        {"one point", {{0, 0}}, true, 2, 0},
        {"zero width", {{0, 0}, {10, 0}}, false, 0, 0},
        {"negative width", {{0, 0}, {10, 0}}, false, -1, 0},
    };
    for (const Case& c : cases) {
        Verts out;
        appendPolylineStroke(c.points, c.closed, c.width, kRed, out, std::nullopt);
        EXPECT_EQ(out.size(), c.vertices) << c.name;
    }
}

TEST(AnnotationStroke, DashedPolylineRunsThePatternAcrossCorners) {
    const std::vector<Float2> points{{0, 0}, {90, 0}, {90, 100}};
    Verts solid, dashed, unknown;
    appendPolylineStroke(points, false, 2, kRed, solid, std::nullopt);
    appendPolylineStroke(points, false, 2, kRed, dashed, "longDash");
    // An unknown dash name falls back to a solid line instead of drawing nothing.
    appendPolylineStroke(points, false, 2, kRed, unknown, "wavy");
    EXPECT_EQ(unknown, solid);
    ASSERT_EQ(dashed.size() % 6, 0u);
    // longDash at width 2 is 14 on, 6 off: 190 px give 10 dashes, the one
    // across the corner split in two.
    EXPECT_EQ(dashed.size(), 6u * 11);
    EXPECT_EQ(dashed[0].position, Float2(0, 1));
    EXPECT_EQ(dashed[1].position, Float2(14, 1));
}

TEST(AnnotationHalo, WidthFeatherAndColourOfTheGloss) {
    const std::vector<Float2> line{{0, 0}, {50, 0}};
    Annotation a;
    Verts out;
    appendGlossHalo(out, a, line, false, 1);
    EXPECT_TRUE(out.empty());  // no gloss

    a.gloss = Gloss{};
    appendGlossHalo(out, a, line, false, 1);
    const Verts defaults = AnnotGeometryBuilder::strokeTriangles(line, false, 4.0f / 3, 4, 0, Float4(1, 1, 1, 1));
    ASSERT_FALSE(defaults.empty());
    EXPECT_EQ(out, defaults);

    // An opacity of 250 counts as full, so the alpha expected below is just the annotation's own
    // 0.5.
    a.gloss->opacity = 250;
    a.gloss->sizePt = 3;
    a.gloss->color = "#ff0000";
    a.opacity = 0.5;
    out.clear();
    appendGlossHalo(out, a, line, true, 2);
    EXPECT_EQ(out, AnnotGeometryBuilder::strokeTriangles(line, true, 8.0f / 3, 4, 1, Float4(1, 0, 0, 0.5f)));

    out.clear();
    // A single point and a size of zero must each add nothing. The output is not cleared between
    // the two calls, so one check covers both.
    appendGlossHalo(out, a, std::vector<Float2>{{0, 0}}, false, 1);
    a.gloss->sizePt = 0;
    appendGlossHalo(out, a, line, false, 1);
    EXPECT_TRUE(out.empty());
}

TEST(AnnotationHalo, EmptyGlossColourDrawsNoHalo) {
    const std::vector<Float2> line{{0, 0}, {50, 0}};
    Annotation a;
    a.gloss = Gloss{};
    a.gloss->color = "";
    Verts out;
    appendGlossHalo(out, a, line, false, 1);
    EXPECT_TRUE(out.empty());
}

TEST(AnnotationPath, Flattening) {
    struct Case {
        const char* name;
        std::vector<BezierCmd2> commands;
        std::vector<Float2> points;
    };
    BezierCmd2 bare;  // no letter, no coordinates
    // A curve whose points all coincide adds just its end point. Letters other than M, L and C are
    // skipped, lower case included, while a command without a letter still adds a point, with
    // absent coordinates read as 0.
    const Case cases[] = {
        {"flat curve", {cmd("M", 0, 0), curve("C", 0, 0, 0, 0, 0, 0)}, {{0, 0}, {0, 0}}},
        {"other letter", {cmd("L", 5, 5), cmd("Q", 9, 9)}, {{5, 5}}},
        {"lower case", {cmd("M", 1, 1), curve("c", 3, 3, 5, 5, 7, 7), cmd("l", 2, 2)}, {{1, 1}}},
        {"absent letter", {bare, cmd("L", 2, 3)}, {{0, 0}, {2, 3}}},
    };
    for (const Case& c : cases) EXPECT_EQ(bezierPathToPolyline(c.commands), c.points) << c.name;
}

TEST(AnnotationPath, CurveGivesTwelvePointsFromTheCurrentPoint) {
    // Starting with a curve: the implicit (0, 0) start is not a point of its own.
    const std::vector<BezierCmd2> commands{curve("C", 0, 30, 30, 30, 30, 0)};
    const std::vector<Float2> points = bezierPathToPolyline(commands);
    ASSERT_EQ(points.size(), 12u);
    EXPECT_EQ(points.back(), Float2(30, 0));
    // Index 5 is step 6 of 12. At t = 1/2 the weights are 1, 3, 3, 1 over 8, so x = (90 + 30) / 8
    // = 15 and y = (90 + 90) / 8 = 22.5.
    EXPECT_NEAR(points[5].x, 15, 1e-4);  // t = 1/2
    EXPECT_NEAR(points[5].y, 22.5, 1e-4);
}

TEST(AnnotationCenters, PointEntriesWithTwoNumbersCount) {
    using Points = std::vector<std::vector<double>>;
    // The entry with one number is skipped and the third number 99 is ignored. That leaves a box
    // from (0, 0) to (10, 4), whose middle is (5, 2).
    EXPECT_EQ(pointsBoundsCenter(Points{{7}, {0, 0}, {10, 4, 99}}), Float2(5, 2));
    EXPECT_EQ(pointsBoundsCenter(Points{{7}, {}}), std::nullopt);
    EXPECT_EQ(pointsBoundsCenter(std::nullopt), std::nullopt);
}

TEST(AnnotationCenters, PathControlPointsCountInEitherCase) {
    const std::vector<BezierCmd2> commands{cmd("M", 0, 0), curve("c", 40, 20, 40, 20, 10, 0)};
    // The control point (40, 20) stretches the box to 40 by 20, so its middle is (20, 10). Lower
    // case counts here, although flattening skips it.
    EXPECT_EQ(bezierCommandsBoundsCenter(commands), Float2(20, 10));
    BezierCmd2 half;
    half.cmd = "L";
    half.x = 5;  // y missing: the point does not count
    EXPECT_EQ(bezierCommandsBoundsCenter({half}), std::nullopt);
}
