// Layout objects into the annotation band's vertex lists: z order, dispatch
// by type, halo under fill under stroke, colour and stroke rules per kind,
// dashes, rotation, arrow heads, text with and without an atlas, and damaged
// input.
// ctest-labels: render

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "renderer/AnnotationGeometry.h"
#include "renderer/AnnotationPrimitives.h"
#include "renderer/TextGlyphEmission.h"

namespace {

using Verts = std::vector<GeomVertexGPU>;

// Pixels per point, 96 / 72. Sizes in the tests are in points, so 1.5 becomes 2 px and 3 becomes 4
// px.
constexpr float kOnePt = 4.0f / 3;

Annotation rect(float x, float y, float w, float h) { return layoutdoc_test::rect("r", x, y, w, h); }

// Without a z argument the field stays absent, which is not the same as zero: the z order test
// relies on the difference.
Annotation filledRect(std::string fill, std::optional<double> z = std::nullopt) {
    Annotation a = rect(0, 0, 10, 10);
    a.fillColor = std::move(fill);
    a.z = z;
    return a;
}

// Leaves closed, colours and size unset, so a test turns on just the fill, stroke or halo it is
// about.
Annotation polygon(std::vector<std::vector<double>> points) {
    Annotation a;
    a.type = "polygon";
    a.points = std::move(points);
    return a;
}

// Builds a line or an arrow, depending on the type. The colour is set but the size is not, so the
// default width applies until a test sets one.
Annotation line(std::string type, double x, double y, double x2, double y2) {
    Annotation a;
    a.type = std::move(type);
    a.x = x;
    a.y = y;
    a.x2 = x2;
    a.y2 = y2;
    a.color = "#000000";
    return a;
}

// The null atlas keeps text out; what is left is the fills, strokes and halos in drawing order.
Verts shapesOf(const std::vector<Annotation>& list, float zoom = 1) {
    return buildAnnotationGeometry(list, nullptr, zoom).shapes;
}

bool allFinite(const AnnotationGeometry& g) {
    for (const auto& v : g.shapes)
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y)) return false;
    for (const auto& v : g.textBoxes)
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y)) return false;
    for (const auto& v : g.glyphs)
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y)) return false;
    return true;
}

// Rotates p about c with the same truncated constant the geometry is expected to use. Results are
// compared for exact equality, so the order of the float operations matters as well. By 90 degrees
// about (20, 10), the corner (0, 0) goes to about (30, -10).
Float2 turned(Float2 p, float degrees, Float2 c) {
    const float a = degrees * 3.1415925f / 180.0f;
    const float cs = std::cos(a), sn = std::sin(a);
    return {c.x + (p.x - c.x) * cs - (p.y - c.y) * sn, c.y + (p.x - c.x) * sn + (p.y - c.y) * cs};
}

// Gives the text tests an atlas on a recording device, so glyphs can be placed without a real
// graphics device. The device is a member of the fixture and is set up before SetUp hands it to
// the atlas.
class AnnotationText : public testing::Test {
protected:
    void SetUp() override { atlas = WinAnnotGlyphAtlas::init(device, 1024); }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

}  // namespace

TEST(AnnotationGeometry, EmptyListGivesThreeEmptyLists) {
    const AnnotationGeometry g = buildAnnotationGeometry({}, nullptr, 1);
    EXPECT_TRUE(g.glyphs.empty());
    EXPECT_TRUE(g.textBoxes.empty());
    EXPECT_TRUE(g.shapes.empty());
}

TEST(AnnotationGeometry, ZOrderWithAbsentZAtTwoAndStable) {
    // A (no z), B (1.5), C (2.5), D (no z): drawn B, A, D, C.
    const std::vector<Annotation> list{filledRect("#010000"), filledRect("#020000", 1.5), filledRect("#030000", 2.5),
                                       filledRect("#040000")};
    const Verts v = shapesOf(list);
    ASSERT_EQ(v.size(), 48u);
    // The fill colours differ in red alone, and red is the low byte of the packed colour, so that
    // byte names the rectangle. Each fill takes 12 vertices, which makes 12 * k the start of the
    // k-th one drawn.
    const int expected[] = {2, 1, 4, 3};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(v[12 * k].packedColor & 0xFF, static_cast<uint32_t>(expected[k])) << k;

    const auto order = sortAnnotationsByZ(list);
    ASSERT_EQ(order.size(), 4u);
    // The sorted list points into the caller's vector and holds no copies, so the vector must
    // outlive it and stay unchanged. An absent z ranks as 2: after 1.5 and before 2.5, with the
    // two absent ones in list order.
    EXPECT_EQ(order[0], &list[1]);
    EXPECT_EQ(order[1], &list[0]);
    EXPECT_EQ(order[2], &list[3]);
    EXPECT_EQ(order[3], &list[2]);
}

TEST(AnnotationGeometry, OnlyTheSevenKindsByExactTypeAreDrawn) {
    struct Case {
        std::optional<std::string> type;
        bool drawn;
    };
    const Case cases[] = {{"rect", true},     {"ellipse", true}, {"polygon", true}, {"bezier", true},
                          {"line", true},     {"arrow", true},   {"Rect", false},   {"RECT", false},
                          {"image", false},   {"pdf", false},    {"shape", false},  {std::nullopt, false},
                          {"", false}};
    // Every case gets the fields all the kinds need, a box, end point, points, commands, fill and
    // stroke. If nothing is drawn, the type alone is the reason.
    for (const Case& c : cases) {
        Annotation a = rect(0, 0, 20, 10);
        a.type = c.type;
        a.fillColor = "#ff0000";
        a.color = "#000000";
        a.size = 1;
        a.x2 = 20;
        a.y2 = 10;
        a.points = std::vector<std::vector<double>>{{0, 0}, {20, 0}, {20, 10}};
        a.commands = std::vector<BezierCmd2>{{"M", 0, 0, {}, {}, {}, {}}, {"L", 20, 0, {}, {}, {}, {}},
                                             {"L", 20, 10, {}, {}, {}, {}}};
        EXPECT_EQ(!shapesOf({a}).empty(), c.drawn) << c.type.value_or("(absent)");
    }
}

TEST(AnnotationGeometry, HaloUnderFillUnderStroke) {
    Annotation a = rect(10, 10, 40, 20);
    a.gloss = Gloss{};
    a.fillColor = "#00ff00";
    a.color = "#0000ff";
    a.size = 2;
    const Verts v = shapesOf({a});
    const std::vector<Float2> corners{{10, 10}, {50, 10}, {50, 30}, {10, 30}};
    // A default Gloss gives a white halo. Its line width comes from the size of the shape, 2
    // points, and it runs around the closed outline.
    const Verts halo = AnnotGeometryBuilder::strokeTriangles(corners, true, 2 * kOnePt, 4, 0, Float4(1, 1, 1, 1));
    ASSERT_FALSE(halo.empty());
    // After the halo come 12 vertices of fill and 24 of stroke, four bands of 6. The two colour
    // checks below look at the first vertex of each part.
    ASSERT_EQ(v.size(), halo.size() + 12 + 24);
    EXPECT_TRUE(std::equal(halo.begin(), halo.end(), v.begin()));
    EXPECT_EQ(v[halo.size()].packedColor, GeomVertexGPU::packColor(0, 1, 0, 1));
    EXPECT_EQ(v[halo.size() + 12].packedColor, GeomVertexGPU::packColor(0, 0, 1, 1));
}

TEST(AnnotationGeometry, UsableColourRules) {
    struct Case {
        std::optional<std::string> color;
        bool usable;
    };
    // The words that switch a colour off are matched with their exact case, so the capitalised one
    // counts as a colour and still yields geometry.
    const Case cases[] = {{"#336699", true}, {"transparent", false}, {"none", false},
                          {"", false},       {std::nullopt, false},  {"Transparent", true}};
    for (const Case& c : cases) {
        Annotation filled = rect(0, 0, 10, 10);
        filled.fillColor = c.color;
        EXPECT_EQ(shapesOf({filled}).size(), c.usable ? 12u : 0u) << "fill " << c.color.value_or("(absent)");
        Annotation stroked = rect(0, 0, 10, 10);
        stroked.color = c.color;
        // A stroke needs a positive size besides its colour; without this line the stroke half
        // would be empty in every case.
        stroked.size = 1;
        EXPECT_EQ(shapesOf({stroked}).size(), c.usable ? 24u : 0u) << "stroke " << c.color.value_or("(absent)");
    }
}

TEST(AnnotationGeometry, ClosedKindsAreStrokedOnlyWithAPositiveSize) {
    struct Case {
        std::optional<double> size;
        size_t rectVertices;
    };
    // Absent, zero and negative sizes draw no stroke, although the colour is usable. Lines differ:
    // without a size they get a default width.
    const Case cases[] = {{std::nullopt, 0}, {0, 0}, {-2, 0}, {0.5, 24}};
    for (const Case& c : cases) {
        Annotation a = rect(0, 0, 10, 10);
        a.color = "#000000";
        a.size = c.size;
        EXPECT_EQ(shapesOf({a}).size(), c.rectVertices) << c.size.value_or(-99);
        Annotation e = a;
        e.type = "ellipse";
        EXPECT_EQ(shapesOf({e}).empty(), c.rectVertices == 0) << c.size.value_or(-99);
    }
}

TEST(AnnotationGeometry, HaloLineWidthWithoutSizeIsOnePointForRectsAndTwoForPolygons) {
    Annotation r = rect(0, 0, 30, 20);
    r.gloss = Gloss{};
    r.color = "#000000";  // no size: no stroke
    const std::vector<Float2> corners{{0, 0}, {30, 0}, {30, 20}, {0, 20}};
    // The halo needs a width even where the shape has no stroke. A rectangle without a size falls
    // back to one point, a polygon to two, as the second half shows with the same four corners.
    EXPECT_EQ(shapesOf({r}), AnnotGeometryBuilder::strokeTriangles(corners, true, kOnePt, 4, 0, Float4(1, 1, 1, 1)));

    Annotation p = polygon({{0, 0}, {30, 0}, {30, 20}, {0, 20}});
    p.gloss = Gloss{};
    // Needed for the comparison: an open polygon would get a halo without its last edge.
    p.closed = true;
    EXPECT_EQ(shapesOf({p}),
              AnnotGeometryBuilder::strokeTriangles(corners, true, 2 * kOnePt, 4, 0, Float4(1, 1, 1, 1)));
}

TEST(AnnotationGeometry, GradientFillIgnoresFillColourAndOpacity) {
    Annotation a = rect(0, 0, 10, 10);
    a.fillColor = "#0000ff";
    a.opacity = 0.5;
    a.fillOpacity = 0.5;
    Gradient g;
    GradientStop s;
    s.pos = 0;
    s.color = "#ff0000";
    s.opacity = 1;
    // A single stop gives one colour over the whole shape, so each vertex can be checked against
    // the same value.
    g.stops = std::vector<GradientStop>{s};
    a.fillGradient = g;
    const Verts gradient = shapesOf({a});
    ASSERT_EQ(gradient.size(), 12u);
    // Full alpha, although both opacity fields are 0.5: with a gradient just the stop's own
    // opacity counts.
    for (const auto& v : gradient) EXPECT_EQ(v.packedColor, GeomVertexGPU::packColor(1, 0, 0, 1));

    a.fillGradient.reset();
    // Cleared too, so the flat fill below carries the factor 0.5 once and not 0.25.
    a.fillOpacity.reset();
    const Verts flat = shapesOf({a});
    ASSERT_EQ(flat.size(), 12u);
    EXPECT_EQ(flat[0].packedColor, GeomVertexGPU::packColor(0, 0, 1, 0.5f));
}

TEST(AnnotationGeometry, SolidRectStrokeIsAFrameOfFourBands) {
    Annotation a = rect(10, 20, 40, 30);
    a.color = "#000000";
    a.size = 3;  // 4 px, half width 2
    const Verts v = shapesOf({a});
    ASSERT_EQ(v.size(), 24u);
    // The top band spans the outer width; the left band only the inside.
    const std::vector<Float2> top{{8, 18}, {52, 18}, {52, 22}, {8, 18}, {52, 22}, {8, 22}};
    // The left band starts where the top band ends, at 22, so the two do not overlap and a
    // translucent stroke would not be darker where they meet.
    const std::vector<Float2> left{{8, 22}, {12, 22}, {12, 48}, {8, 22}, {12, 48}, {8, 48}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].position, top[i]) << i;
        EXPECT_EQ(v[12 + i].position, left[i]) << i;
    }
}

TEST(AnnotationGeometry, DashedRectStrokeHasSegmentQuadsOnly) {
    Annotation a = rect(0, 0, 100, 50);
    a.color = "#000000";
    a.size = 1.5;
    a.lineDash = "shortDash";
    const std::vector<Float2> corners{{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    Verts expected;
    // The width is 1.5 points, 2 px. A dashed rectangle goes through the polyline stroke instead
    // of the four-band frame, which always has 24 vertices; the size check below proves that the
    // dashes really split the outline.
    appendPolylineStroke(corners, true, 2, Float4(0, 0, 0, 1), expected, "shortDash");
    EXPECT_EQ(shapesOf({a}), expected);
    EXPECT_GT(expected.size(), 24u);
}

TEST(AnnotationGeometry, RotationUsesTheSinglePrecisionConstant) {
    Annotation a = rect(0, 0, 40, 20);
    a.fillColor = "#000000";
    a.rotation = 90;
    const Verts v = shapesOf({a});
    ASSERT_EQ(v.size(), 12u);
    const Float2 c(20, 10);
    // The second vertex of a fill triangle is a corner of the outline, so indices 1 and 4 hold the
    // first two corners, (0, 0) and (40, 0).
    EXPECT_EQ(v[1].position, turned({0, 0}, 90, c));
    EXPECT_EQ(v[4].position, turned({40, 0}, 90, c));
    // π rounded to nearest would put the corner elsewhere in the last bits.
    const float nearest = 90 * 3.1415927f / 180.0f;
    // Guards the exact constant: with the nearest float the result differs just in its last bits,
    // which a comparison with a tolerance would let through.
    EXPECT_NE(v[1].position.x, c.x + (0 - c.x) * std::cos(nearest) - (0 - c.y) * std::sin(nearest));
}

TEST(AnnotationGeometry, DegenerateEllipseKeepsEightPointsAtItsCentre) {
    Annotation e = rect(5, 7, 0, 0);
    e.type = "ellipse";
    e.fillColor = "#ff0000";
    e.color = "#000000";
    e.size = 3;
    const Verts v = shapesOf({e});
    // Eight segments remain at zero size. Each takes one fill triangle and one band quad, so the
    // counts are 24 and 48.
    ASSERT_EQ(v.size(), 8u * 3 + 8u * 6);
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(v[i].position, Float2(5, 7));
    // Band: outer radii 2, inner radii 0 (raised from −2).
    EXPECT_EQ(v[24].position, Float2(7, 7));
    EXPECT_EQ(v[26].position, Float2(5, 7));
    EXPECT_EQ(v[29].position, Float2(5, 7));
}

TEST(AnnotationGeometry, EllipseSegmentsFollowTheZoom) {
    Annotation e = rect(0, 0, 200, 100);
    e.type = "ellipse";
    e.fillColor = "#ff0000";
    const size_t small = shapesOf({e}, 0.05f).size();
    const size_t large = shapesOf({e}, 4).size();
    // Three vertices per segment. The radii are half the box, 100 and 50, and the zoom passes
    // through unchanged to the segment count.
    EXPECT_EQ(small, 3u * static_cast<size_t>(AnnotTessellate::ellipseSegmentCount(100, 50, 0.05f)));
    EXPECT_EQ(large, 3u * static_cast<size_t>(AnnotTessellate::ellipseSegmentCount(100, 50, 4)));
    EXPECT_LT(small, large);
}

TEST(AnnotationGeometry, PolygonWithoutClosedIsFilledButStrokedAndHaloedOpen) {
    Annotation p = polygon({{0, 0}, {40, 0}, {40, 30}});
    p.fillColor = "#ff0000";
    p.color = "#0000ff";
    p.size = 1.5;
    p.gloss = Gloss{};
    const std::vector<Float2> pts{{0, 0}, {40, 0}, {40, 30}};
    // The order of the appends is the order of drawing. Halo, stroke and joins are all passed as
    // open, while the fill closes the ring by itself.
    Verts expected = AnnotGeometryBuilder::strokeTriangles(pts, false, 2, 4, 0, Float4(1, 1, 1, 1));
    appendTriangulatedFill(pts, Float4(1, 0, 0, 1), expected);
    appendPolylineStroke(pts, false, 2, Float4(0, 0, 1, 1), expected, std::nullopt);
    // The joins come after all the segments and take the radius 1, half the stroke width of 2 px.
    AnnotGeometryBuilder::joinGeometry(pts, false, 1, Float4(0, 0, 1, 1), expected);
    EXPECT_EQ(shapesOf({p}), expected);

    // Dashed outlines keep their joins.
    p.lineDash = "dot";
    // Halo and fill are removed so that what remains is the dashed stroke followed by its joins.
    p.gloss.reset();
    p.fillColor.reset();
    expected.clear();
    appendPolylineStroke(pts, false, 2, Float4(0, 0, 1, 1), expected, "dot");
    AnnotGeometryBuilder::joinGeometry(pts, false, 1, Float4(0, 0, 1, 1), expected);
    EXPECT_EQ(shapesOf({p}), expected);
}

TEST(AnnotationGeometry, ShortPolygonEntriesLeaveThePointsAndTheCentre) {
    // An entry with a single number is no point. Were its 500 still counted in the centre of
    // rotation, the turned points would land elsewhere; the rotation is set to expose that.
    Annotation withShort = polygon({{500}, {0, 0}, {40, 0}, {40, 30}});
    withShort.fillColor = "#ff0000";
    withShort.rotation = 30;
    Annotation without = withShort;
    without.points = std::vector<std::vector<double>>{{0, 0}, {40, 0}, {40, 30}};
    const Verts v = shapesOf({withShort});
    EXPECT_FALSE(v.empty());
    EXPECT_EQ(v, shapesOf({without}));
}

TEST(AnnotationGeometry, BezierPathIsDrawnLikeAPolygonOfItsFlattening) {
    Annotation b;
    b.type = "bezier";
    b.fillColor = "#ff0000";
    b.closed = true;
    b.rotation = 45;
    b.commands = std::vector<BezierCmd2>{{"M", 0, 0, {}, {}, {}, {}}, {"C", 60, 0, 0, 60, 60, 60}};
    const std::vector<Float2> flat = bezierPathToPolyline(*b.commands);
    const Float2 c = *bezierCommandsBoundsCenter(*b.commands);
    // The path is flattened first and its points are turned afterwards, about the centre taken
    // from the commands. Turning the control points before flattening could change the floats, and
    // the comparison is exact.
    const std::vector<Float2> pts = AnnotTessellate::rotatePoints(flat, 45, c.x, c.y);
    Verts expected;
    appendTriangulatedFill(pts, Float4(1, 0, 0, 1), expected);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(shapesOf({b}), expected);
}

TEST(AnnotationGeometry, LinesDrawWhateverTheirColour) {
    struct Case {
        const char* name;
        Annotation a;
        size_t vertices;
        uint32_t alpha;
    };
    Annotation none = line("line", 0, 0, 50, 0);
    none.color = "none";
    Annotation absent = line("line", 0, 0, 50, 0);
    absent.color.reset();
    Annotation zero = line("line", 3, 3, 3, 3);
    Annotation tinyDashed = line("line", 3, 3, 3.00005, 3);
    tinyDashed.lineDash = "dot";
    // A colour that would drop the stroke of a closed shape leaves a line in the list with alpha
    // 0: six vertices that paint nothing. The last two cases have no usable length and give no
    // vertices, with or without dashes.
    const Case cases[] = {{"none", none, 6, 0},
                          {"absent", absent, 6, 0},
                          {"black", line("line", 0, 0, 50, 0), 6, 255},
                          {"zero length", zero, 0, 0},
                          {"tiny dashed", tinyDashed, 0, 0}};
    for (const Case& c : cases) {
        const Verts v = shapesOf({c.a});
        ASSERT_EQ(v.size(), c.vertices) << c.name;
        if (!v.empty()) {
            // Alpha is the top byte of the packed colour.
            EXPECT_EQ(v[0].packedColor >> 24, c.alpha) << c.name;
        }
    }
}

TEST(AnnotationGeometry, OpacityFactorsOfStrokeAndFill) {
    Annotation l = line("line", 0, 0, 50, 0);
    l.opacity = 0.5;
    l.strokeOpacity = 0.5;
    l.fillOpacity = 0.1;  // not a stroke factor
    const Verts v = shapesOf({l});
    ASSERT_EQ(v.size(), 6u);
    // The factors multiply: 0.5 * 0.5 = 0.25. Had the fill opacity taken part, it would be 0.025.
    EXPECT_EQ(v[0].packedColor, GeomVertexGPU::packColor(0, 0, 0, 0.25f));

    Annotation r = rect(0, 0, 10, 10);
    r.fillColor = "#ffffff";
    r.fillOpacity = 0.5;
    r.strokeOpacity = 0.1;  // not a fill factor
    const Verts f = shapesOf({r});
    ASSERT_EQ(f.size(), 12u);
    EXPECT_EQ(f[0].packedColor, GeomVertexGPU::packColor(1, 1, 1, 0.5f));
}

TEST(AnnotationGeometry, LineDefaultWidthDashesAndRotation) {
    const Verts plain = shapesOf({line("line", 0, 0, 50, 0)});
    ASSERT_EQ(plain.size(), 6u);
    // With no size the line is one point wide, and its edge lies half of that, about 0.667 px,
    // from the axis.
    EXPECT_FLOAT_EQ(plain[0].position.y, kOnePt / 2);

    Annotation dashed = line("line", 0, 0, 50, 0);
    dashed.size = 1.5;
    dashed.lineDash = "longDash";  // 14 on, 6 off at 2 px: 0–14, 20–34, 40–50
    // Three dashes of 6 vertices. The last one is cut off at the end of the line, 10 long instead
    // of 14.
    EXPECT_EQ(shapesOf({dashed}).size(), 18u);

    Annotation turnedLine = line("line", 0, 0, 40, 0);
    turnedLine.rotation = 90;
    const Verts v = shapesOf({turnedLine});
    ASSERT_EQ(v.size(), 6u);
    // A line turns about its midpoint, (20, 0), so its ends go to about (20, -20) and (20, 20).
    const Float2 a = turned({0, 0}, 90, {20, 0});
    const Float2 b = turned({40, 0}, 90, {20, 0});
    Verts expected;
    appendFlushSegmentQuad(a, b, kOnePt, GeomVertexGPU::packColor(0, 0, 0, 1), expected);
    EXPECT_EQ(v, expected);
}

TEST(AnnotationGeometry, ArrowSizeFactors) {
    struct Case {
        std::optional<std::string> size;
        float factor;
    };
    // An absent size means medium, but an unknown or differently capitalised one gets the plain
    // factor 1.0, not the medium one.
    const Case cases[] = {{std::nullopt, 1.22f}, {"small", 0.9f}, {"medium", 1.22f},
                          {"large", 1.55f},      {"huge", 1.0f},  {"Large", 1.0f}};
    for (const Case& c : cases) {
        Annotation a = line("arrow", 0, 0, 100, 0);
        a.arrowSize = c.size;
        const AnnotTessellate::Arrow arrow = AnnotTessellate::buildArrow({0, 0}, {100, 0}, false, true, "classic",
                                                                         c.factor, kOnePt);
        Verts expected;
        // The shaft is drawn between the ends that buildArrow returns, not between the end points
        // of the annotation, and it comes before the head.
        appendFlushSegmentQuad(arrow.shaftStart, arrow.shaftEnd, kOnePt, GeomVertexGPU::packColor(0, 0, 0, 1),
                               expected);
        appendFanFill(arrow.heads.at(0), Float4(0, 0, 0, 1), expected);
        EXPECT_EQ(shapesOf({a}), expected) << c.size.value_or("(absent)");
    }
    // The unknown names have no entry of their own in the table; their 1.0 is a fallback.
    EXPECT_EQ(arrowSizeFactors().size(), 3u);
}

TEST(AnnotationGeometry, ArrowsIgnoreDashesAndTakeTheirHeadsAndStyle) {
    Annotation a = line("arrow", 0, 0, 100, 0);
    a.lineDash = "dot";
    // One shaft quad of 6 and a three-point head of 9. With dots, a shaft this long would be split
    // into more quads, so the count shows that the dash is ignored.
    EXPECT_EQ(shapesOf({a}).size(), 6u + 9u);
    a.arrowHead = "both";
    EXPECT_EQ(shapesOf({a}).size(), 6u + 18u);
    a.arrowStyle = "slim";
    EXPECT_EQ(shapesOf({a}).size(), 6u + 24u);  // four-point heads
    a.arrowHead = "start";
    const Verts v = shapesOf({a});
    ASSERT_EQ(v.size(), 6u + 12u);
    // Vertices 0 to 5 are the shaft. The head's first triangle starts at 6, and its second vertex
    // is the first point of the head.
    EXPECT_EQ(v[7].position, Float2(0, 0));  // the start head's tip
}

TEST_F(AnnotationText, TextNeedsAnAtlasAndShapesStayTheSame) {
    Annotation text;
    text.type = "text";
    text.text = "Ab";
    text.x = 10;
    text.y = 10;
    Annotation box = rect(0, 40, 80, 40);
    box.fillColor = "#ffff00";
    box.text = "Hi";
    const std::vector<Annotation> list{text, box};

    const AnnotationGeometry without = buildAnnotationGeometry(list, nullptr, 1);
    EXPECT_TRUE(without.glyphs.empty());
    EXPECT_TRUE(without.textBoxes.empty());
    // The box still gets its fill of 12 vertices; the missing atlas costs just the text.
    EXPECT_EQ(without.shapes.size(), 12u);

    const AnnotationGeometry with = buildAnnotationGeometry(list, atlas.get(), 1);
    EXPECT_EQ(with.shapes, without.shapes);
    EXPECT_EQ(with.glyphs.size(), 6u * 4);  // A, b, H, i

    // Collecting the keys takes the same list but no atlas. It must find both the text object and
    // the text inside the box, or those glyphs would be missing when drawn.
    WinAnnotGlyphAtlas::GlyphKeySet keys;
    requestAnnotationGlyphs(list, keys);
    std::set<char32_t> cps;
    for (const auto& k : keys) cps.insert(k.cp);
    EXPECT_EQ(cps, (std::set<char32_t>{U'A', U'b', U'H', U'i'}));
}

TEST_F(AnnotationText, TextIsPlacedTurnedAndMirroredAboutItsOrigin) {
    Annotation text;
    text.type = "text";
    text.text = "Flip";
    text.x = 30;
    text.y = 40;
    text.rotation = 20;
    text.flipH = true;
    text.fillColor = "#ffff00";
    const AnnotationGeometry g = buildAnnotationGeometry({text}, atlas.get(), 1);
    std::vector<AnnotGlyphVertex> glyphs;
    Verts boxes;
    // Emits the same text by hand at the same origin, angle and flip. Exact equality shows that
    // the builder passes these values on without adding a transform of its own.
    emitAnnotTextGlyphs(TextLayout::layout(TextLayout::makeTextLayoutModel(text)), 30, 40, 20, std::nullopt, true,
                        false, *atlas, glyphs, boxes);
    EXPECT_EQ(glyphs.size(), 6u * 4);
    EXPECT_FALSE(boxes.empty());
    EXPECT_EQ(g.glyphs, glyphs);
    // The fill colour of a text object makes a box behind the text. It goes to textBoxes, so
    // shapes stays empty.
    EXPECT_EQ(g.textBoxes, boxes);
    EXPECT_TRUE(g.shapes.empty());
}

TEST_F(AnnotationText, ShapeTextComesAfterTheShapeAndTurnsWithIt) {
    Annotation box = rect(0, 0, 80, 40);
    box.text = "Hi";
    box.rotation = 30;
    AnnotationGeometry g = buildAnnotationGeometry({box}, atlas.get(), 1);
    std::vector<AnnotGlyphVertex> glyphs;
    Verts boxes;
    // The rotated box is handed over whole, since the emitter reads position, size and angle from
    // the annotation itself.
    emitShapeTextGlyphs(box, *atlas, glyphs, boxes);
    EXPECT_FALSE(glyphs.empty());
    EXPECT_EQ(g.glyphs, glyphs);

    Annotation plain = rect(0, 0, 80, 40);
    // Cleared first, so that the emptiness below speaks for this box and not for the one before.
    glyphs.clear();
    emitShapeTextGlyphs(plain, *atlas, glyphs, boxes);
    EXPECT_TRUE(glyphs.empty());
    WinAnnotGlyphAtlas::GlyphKeySet keys;
    requestAnnotationGlyphs({plain, line("line", 0, 0, 1, 1)}, keys);
    EXPECT_TRUE(keys.empty());
}

TEST_F(AnnotationText, DamagedNumbersPutNothingAtInfinity) {
    const double huge = 1e300;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Annotation> list;
    // One value of each sort: finite as a double but too large for a float, the same with a minus
    // sign, infinite, and NaN. Each goes into a different field of every kind that is drawn.
    for (double bad : {huge, -huge, inf, nan}) {
        Annotation r = rect(0, 0, 10, 10);
        r.x = bad;
        r.fillColor = "#ff0000";
        r.color = "#000000";
        r.size = 1;
        r.gloss = Gloss{};
        r.text = "x";
        list.push_back(r);
        Annotation turnedRect = rect(0, 0, 10, 10);
        turnedRect.rotation = bad;
        turnedRect.fillColor = "#ff0000";
        // A gradient without stops, together with a damaged rotation, adds a second kind of damage
        // to the same shape.
        turnedRect.fillGradient = Gradient{};
        list.push_back(turnedRect);
        // Copies the rectangle with its damaged x, so that position and width are both bad.
        Annotation e = r;
        e.type = "ellipse";
        e.w = bad;
        list.push_back(e);
        // Just one coordinate is damaged. It can still reach the others through the halo, the fill
        // and the centre of rotation.
        Annotation p = polygon({{0, 0}, {bad, 5}, {10, 10}, {0, 10}});
        p.fillColor = "#ff0000";
        p.color = "#000000";
        p.size = 2;
        p.closed = true;
        p.gloss = Gloss{};
        p.rotation = 10;
        list.push_back(p);
        Annotation l = line("line", 0, 0, bad, 10);
        l.lineDash = "dot";
        l.gloss = Gloss{};
        list.push_back(l);
        Annotation a = line("arrow", bad, 0, 10, 10);
        a.arrowHead = "both";
        list.push_back(a);
        Annotation t;
        t.type = "text";
        t.text = "x";
        t.y = bad;
        list.push_back(t);
        Annotation b;
        b.type = "bezier";
        b.fillColor = "#ff0000";
        b.commands = std::vector<BezierCmd2>{{"M", 0, 0, {}, {}, {}, {}}, {"C", bad, 1, 2, 3, 4, 5}};
        list.push_back(b);
    }
    // The zoom is infinite as well, so everything derived from it, such as the number of ellipse
    // segments, must cope with that.
    const AnnotationGeometry g = buildAnnotationGeometry(list, atlas.get(), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(allFinite(g));
    EXPECT_FALSE(g.shapes.empty());  // the parts that are finite are still drawn
}

TEST(AnnotationGeometry, LargePolygonIsBuiltAndStaysFinite) {
    std::vector<std::vector<double>> points;
    const int n = 60000;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The points go round once while the radius switches between 100 and 60. The result is a
        // star with 30000 tips, in which every second corner is concave.
        const double a = i * 2 * 3.141592653589793 / n;
        const double r = (i % 2) ? 100 : 60;
        points.push_back({r * std::cos(a), r * std::sin(a)});
    }
    Annotation p = polygon(std::move(points));
    p.fillColor = "#ff0000";
    p.color = "#000000";
    p.size = 1;
    p.closed = true;
    const Verts v = shapesOf({p});
    // The bound is 6 vertices for each of the n edges, 360000 in all, which the stroke quads can
    // reach alone. It therefore does not prove that the fill was built.
    EXPECT_GE(v.size(), static_cast<size_t>(6 * n));
    for (const auto& vert : v) ASSERT_TRUE(std::isfinite(vert.position.x) && std::isfinite(vert.position.y));
}

// A stroke thinner than half a pixel of the raster is drawn half a pixel
// wide: a line a PDF sets at a tenth of a point (0.133 px) left the
// multisampled strip between the samples and vanished at 140 %, and drawn a
// whole pixel wide it was several times as dark as PDF readers draw it. At a
// zoom where it is wider it keeps its own width, and its dashes keep the
// lengths of its own width whatever width it is drawn at.
TEST(AnnotationGeometry, StrokesThinnerThanHalfAPixelAreDrawnHalfAPixelWide) {
    // The height covered by the vertices. With no vertices it is minus infinity, so an empty
    // result fails the comparison instead of passing as thin.
    const auto extentY = [](const Verts& v) {
        float lo = INFINITY, hi = -INFINITY;
        for (const GeomVertexGPU& p : v) {
            lo = std::min(lo, p.position.y);
            hi = std::max(hi, p.position.y);
        }
        return hi - lo;
    };
    const float tenth = 0.1f * kOnePt;
    Annotation hair = line("line", 0, 10, 100, 10);
    hair.size = 0.1;
    Annotation open = polygon({{0, 10}, {100, 10}});
    open.color = "#000000";
    open.size = 0.1;
    // A rectangle of no height, so that its vertical extent is the stroke width and nothing else.
    Annotation box = rect(0, 10, 100, 0);
    box.color = "#000000";
    box.size = 0.1;
    // Half a raster pixel is 0.5 / zoom, and the stroke itself is 0.133. The switch lies at zoom
    // 3.75: at 3 half a pixel is 0.167 and wins, at 10 it is 0.05 and the stroke keeps its width.
    // An infinite zoom makes half a pixel zero.
    const struct {
        float zoom;
        float want;
    } cases[] = {
        {1.4f, 0.5f / 1.4f}, {1, 0.5f}, {3, 0.5f / 3}, {10, tenth}, {std::numeric_limits<float>::infinity(), tenth}};
    for (const auto& c : cases) {
        EXPECT_NEAR(extentY(shapesOf({hair}, c.zoom)), c.want, 1e-4) << "line at " << c.zoom;
        EXPECT_NEAR(extentY(shapesOf({open}, c.zoom)), c.want, 1e-4) << "polygon at " << c.zoom;
        EXPECT_NEAR(extentY(shapesOf({box}, c.zoom)), c.want, 1e-4) << "rect at " << c.zoom;
    }
    // A stroke of 2.67 px is far above the minimum of 0.357 at this zoom and must not change.
    Annotation thick = hair;
    thick.size = 2;
    EXPECT_NEAR(extentY(shapesOf({thick}, 1.4f)), 2 * kOnePt, 1e-4);

    // Drawn half a pixel wide, a short dash keeps the 3:2.2 pattern of 0.133 px.
    Annotation dashed = hair;
    dashed.lineDash = "shortDash";
    const Verts pieces = shapesOf({dashed}, 1.4f);
    ASSERT_FALSE(pieces.empty());
    // One period is 5.2 * 0.133 = 0.693, and 100 / 0.693 = 144.2 gives 145 pieces of 6 vertices.
    // Scaled to the drawn width of 0.357, the period would be 1.857 and just 54 pieces would come
    // out.
    EXPECT_EQ(pieces.size() / 6, size_t(std::ceil(100 / (5.2 * tenth))));
    EXPECT_NEAR(extentY(pieces), 0.5f / 1.4f, 1e-4);
}

// A flat fill lying in a strip narrower than half a pixel of the raster is
// stretched across the strip to half a pixel, about the strip's middle, with
// its alpha thinned by the same factor: the ink of its area stays, and it
// can no longer fall between the samples. A fill wider than that, a fill
// without area, and a gradient are drawn as they are; a speck narrow both
// ways is stretched both ways.
TEST(AnnotationGeometry, FillsThinnerThanHalfAPixelAreStretchedToItWithTheirInk) {
    struct Extent {
        float across, along, alpha;
        Float2 middle;
    };
    // The fill's extent across and along the unit direction u, and its alpha.
    const auto extentOf = [](const Verts& v, Float2 u) {
        // Measures along u and along u turned by a quarter, so slanted strips can be checked as
        // easily as upright ones. Alpha is read from the first vertex, which is enough for a flat
        // fill.
        float aLo = INFINITY, aHi = -INFINITY, sLo = INFINITY, sHi = -INFINITY;
        float xs = 0, ys = 0;
        for (const GeomVertexGPU& p : v) {
            const float s = p.position.x * u.x + p.position.y * u.y;
            const float t = p.position.y * u.x - p.position.x * u.y;
            sLo = std::min(sLo, s), sHi = std::max(sHi, s), aLo = std::min(aLo, t), aHi = std::max(aHi, t);
            xs += p.position.x, ys += p.position.y;
        }
        // At least 1, so an empty list does not divide by zero.
        const float n = static_cast<float>(std::max<size_t>(v.size(), 1));
        return Extent{aHi - aLo, sHi - sLo, v.empty() ? 0 : v.front().color().a, {xs / n, ys / n}};
    };
    // A slanted direction: a stretch that worked along x and y instead of across the strip would
    // fail here.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // A bar of width w and length l from (50, 60) along (c, s).
    const auto bar = [&](float w, float l) {
        const Float2 o{50, 60}, u{c, s}, n{-s, c};
        // The corners go round the bar in order: along u, across by w, and back. Another order
        // would make the outline cross itself.
        const Float2 q[4] = {o,
                             {o.x + u.x * l, o.y + u.y * l},
                             {o.x + u.x * l + n.x * w, o.y + u.y * l + n.y * w},
                             {o.x + n.x * w, o.y + n.y * w}};
        std::vector<std::vector<double>> ring;
        for (const Float2& p : q) ring.push_back({p.x, p.y});
        Annotation a = polygon(ring);
        a.fillColor = "#102030";
        return a;
    };
    const struct Case {
        const char* what;
        Annotation shape;
        float zoom;
        float across, along, alpha;
    } cases[] = {
        {"0.2 px across at 1.5: half a pixel at 0.4", bar(0.2f / 1.5f, 3), 1.5f, 0.5f / 1.5f, 3, 0.4f},
        {"the same bar at zoom 10 is wider than half a pixel", bar(0.2f / 1.5f, 3), 10, 0.2f / 1.5f, 3, 1},
        {"a speck 0.1 by 0.25 at zoom 1", bar(0.1f, 0.25f), 1, 0.5f, 0.5f, 0.1f},
    };
    for (const Case& k : cases) {
        const Verts v = shapesOf({k.shape}, k.zoom);
        ASSERT_FALSE(v.empty()) << k.what;
        const Extent e = extentOf(v, {c, s});
        EXPECT_NEAR(e.across, k.across, 1e-3) << k.what;
        EXPECT_NEAR(e.along, k.along, 1e-3) << k.what;
        // The tolerance is half a step of an 8-bit channel, since alpha is stored packed.
        EXPECT_NEAR(e.alpha, k.alpha, 0.5f / 255) << k.what;
        // At zoom 1000 half a pixel is 0.0005, so the shape is drawn at its own size and gives the
        // true middle to compare with.
        const Extent own = extentOf(shapesOf({k.shape}, 1000), {c, s});
        EXPECT_NEAR(e.middle.x, own.middle.x, 1e-3) << k.what << ": stretched about its middle";
        EXPECT_NEAR(e.middle.y, own.middle.y, 1e-3) << k.what << ": stretched about its middle";
    }

    // With no width there is no factor to stretch by. The result must then be the same at both
    // zooms.
    EXPECT_EQ(shapesOf({bar(0, 3)}, 1.5f), shapesOf({bar(0, 3)}, 1000)) << "a bar of no width stays without area";

    // A rectangle and an ellipse narrower than half a pixel, and a gradient.
    Annotation thinRect = rect(10, 10, 0.1f, 5);
    thinRect.fillColor = "#000000";
    // With u pointing down, across is the horizontal extent. It grows from 0.1 to 0.5, so alpha
    // becomes 0.2, while the height of 5 stays.
    const Extent r = extentOf(shapesOf({thinRect}, 1), {0, 1});
    EXPECT_NEAR(r.across, 0.5f, 1e-4);
    EXPECT_NEAR(r.along, 5, 1e-4);
    EXPECT_NEAR(r.alpha, 0.2f, 0.5f / 255);
    Annotation flat = rect(10, 10, 5, 0.1f);
    flat.type = "ellipse";
    flat.fillColor = "#000000";
    // This shape is thin in height, so u points along x and across measures y.
    EXPECT_NEAR(extentOf(shapesOf({flat}, 1), {1, 0}).across, 0.5f, 1e-3);
    Annotation graded = thinRect;
    GradientStop black, white;
    // Two different stops, so this is a real gradient; the fill colour copied from the thin
    // rectangle no longer counts.
    black.pos = 0, black.color = "#000000", black.opacity = 1;
    white.pos = 1, white.color = "#ffffff", white.opacity = 1;
    graded.fillGradient = Gradient{};
    graded.fillGradient->stops = std::vector<GradientStop>{black, white};
    const Verts g = shapesOf({graded}, 1);
    ASSERT_FALSE(g.empty());
    EXPECT_NEAR(extentOf(g, {0, 1}).across, 0.1f, 1e-4) << "a gradient keeps its width";
}
