/*
 * Checks how gate outlines stored as JSON become coloured triangles for the GPU. Small helpers
 * build a gate and run it through the builder, and the tests then read the flat vertex list in
 * groups of six, one group for a drawn segment. They cover clipping, the order of halos and gates,
 * colour parsing, defaults for mistyped keys and numbers that are not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/plot/PlotGateBuilder.h"

namespace {

// The edges lie at 0 and 100, so a clipped coordinate can be read straight off the expected
// values.
const CGRect kArea{0, 0, 100, 100};

// Optional arguments that are not given leave their key out altogether, which is how the tests
// reach the builder's defaults.
JSONObject gateDict(std::vector<double> pts, std::optional<bool> closed = std::nullopt,
                    std::optional<double> lineWidth = std::nullopt, std::optional<std::string> color = std::nullopt) {
    JSONValue::Array list;
    for (double v : pts) list.emplace_back(v);
    JSONObject g;
    g.set("pts", JSONValue(std::move(list)));
    if (closed) g.set("closed", JSONValue(*closed));
    if (lineWidth) g.set("lineWidth", JSONValue(*lineWidth));
    if (color) g.set("color", JSONValue(*color));
    return g;
}

// The default line width is 1.0. The halo colour is passed as well, yet with these arguments the
// gate's own colour, or the default red, is what the tests expect to see.
std::vector<GeomVertexGPU> outline(const JSONObject& g, const CGRect& area = kArea) {
    std::vector<GeomVertexGPU> out;
    PlotGateBuilder::appendGateGeometry(g, 1.0, PlotGateBuilder::kHaloColor, true, 0, area, out);
    return out;
}

// The width of one quad: the distance between its first two vertices, which
// lie on either side of the segment's start.
double quadWidth(const std::vector<GeomVertexGPU>& v, size_t first) {
    // For the segment from (10, 10) to (50, 10) these are (10, 10.5) and (10, 9.5), a distance of
    // 1.
    return std::hypot(v[first].position.x - v[first + 1].position.x, v[first].position.y - v[first + 1].position.y);
}

TEST(PlotGateBuilder, OneSegmentIsOneQuad) {
    const std::vector<GeomVertexGPU> open = outline(gateDict({10, 10, 50, 10}));
    ASSERT_EQ(open.size(), 6u);
    // Width 1 puts the corners 0.5 to either side of y = 10. The two triangles share a diagonal,
    // so vertex 3 repeats vertex 2 and vertex 4 repeats vertex 1.
    const Float2 want[] = {{10, 10.5f}, {10, 9.5f}, {50, 10.5f}, {50, 10.5f}, {10, 9.5f}, {50, 9.5f}};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(open[i].position, want[i]) << i;
    const uint32_t red = GeomVertexGPU::packColor(PlotGateBuilder::parseHexColor("#ee1111"));
    for (const GeomVertexGPU& v : open) EXPECT_EQ(v.packedColor, red);

    // Closing runs back over the first segment.
    EXPECT_EQ(outline(gateDict({10, 10, 50, 10}, true)).size(), 12u);
    // An odd last number is ignored.
    EXPECT_EQ(outline(gateDict({10, 10, 50, 10, 70})).size(), 6u);
    // Seven numbers make the points (10, 10), (50, 10) and (70, 80) with 90 left over: two
    // segments, twelve vertices.
    EXPECT_EQ(outline(gateDict({10, 10, 50, 10, 70, 80, 90})).size(), 12u);
}

TEST(PlotGateBuilder, SegmentsAreClippedToThePlotArea) {
    struct Case {
        const char* what;
        std::vector<double> pts;
        size_t vertices;
        // The lines on or just beside the left edge fix the boundary: x = 0 is still drawn, x =
        // -0.5 is not. A segment without length has no direction to widen and gives no quad.
        float startX, endX;  // of the clipped centre line, for drawn segments
    } cases[] = {
        {"wholly outside", {-50, -50, -10, -10}, 0, 0, 0},
        {"beyond the right edge", {120, 10, 180, 90}, 0, 0, 0},
        {"crossing the left edge", {-50, 50, 50, 50}, 6, 0, 50},
        {"crossing both edges", {-50, 50, 150, 50}, 6, 0, 100},
        {"on the left edge", {0, 10, 0, 90}, 6, 0, 0},
        {"parallel just outside", {-0.5, 10, -0.5, 90}, 0, 0, 0},
        {"a point", {30, 30, 30, 30}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<GeomVertexGPU> v = outline(gateDict(c.pts));
        ASSERT_EQ(v.size(), c.vertices) << c.what;
        // A segment that is clipped away has no vertices to index below.
        if (v.empty()) continue;
        // Start and end of the centre line are the midpoints of the two ends.
        EXPECT_FLOAT_EQ((v[0].position.x + v[1].position.x) / 2, c.startX) << c.what;
        // Vertices 2 and 5 are the two corners at the segment's end; vertex 3 is only a repeat of
        // 2.
        EXPECT_FLOAT_EQ((v[2].position.x + v[5].position.x) / 2, c.endX) << c.what;
    }
}

TEST(PlotGateBuilder, HalosLieUnderEveryGate) {
    // The bare number 7 is not a gate object and adds nothing. Two gates, each with a halo quad
    // and a gate quad of six vertices, make 24.
    const JSONValue::Array gates{JSONValue(gateDict({10, 10, 50, 10}, false, 1.5, "#00ff00")),
                                 JSONValue(gateDict({10, 30, 50, 30}, false, 1.5, "#0000ff")), JSONValue(7.0)};
    const std::vector<GeomVertexGPU> v = PlotGateBuilder::buildGateVertices(gates, 1.0, 0.5, kArea);
    ASSERT_EQ(v.size(), 24u);
    const uint32_t white = GeomVertexGPU::packColor(PlotGateBuilder::kHaloColor);
    const uint32_t green = GeomVertexGPU::packColor(Float4(0, 1, 0, 1));
    const uint32_t blue = GeomVertexGPU::packColor(Float4(0, 0, 1, 1));
    // All halos come before the first gate, so a later gate's halo cannot paint over an earlier
    // gate's line.
    const uint32_t order[] = {white, white, green, blue};
    // A halo of 0.5 widens the line on both sides: 1.5 + 2 × 0.5 = 2.5.
    const double widths[] = {2.5, 2.5, 1.5, 1.5};
    const float ys[] = {10, 30, 10, 30};
    for (size_t q = 0; q < 4; ++q) {
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(v[6 * q + i].packedColor, order[q]) << q;
        EXPECT_NEAR(quadWidth(v, 6 * q), widths[q], 1e-6) << q;
        EXPECT_FLOAT_EQ((v[6 * q].position.y + v[6 * q + 1].position.y) / 2, ys[q]) << q;
    }
    // Without a halo only the gates are drawn; the default width applies
    // where a gate has none.
    const JSONValue::Array plain{JSONValue(gateDict({10, 10, 50, 10}))};
    const std::vector<GeomVertexGPU> g = PlotGateBuilder::buildGateVertices(plain, 3.0, 0, kArea);
    ASSERT_EQ(g.size(), 6u);
    EXPECT_NEAR(quadWidth(g, 0), 3.0, 1e-6);
}

TEST(PlotGateBuilder, ParseHexColor) {
    // Three digits are doubled, so a becomes aa, 170 / 255. Of eight digits the last two are
    // dropped and alpha stays 1. The rows with a sign or a space have six characters after any
    // leading #, so checking the length alone would let them through.
    const Float4 fallback = PlotGateBuilder::kFallbackColor;
    struct Case {
        const char* text;
        Float4 color;
    } cases[] = {
        {"#abc", {0.6666667f, 0.73333335f, 0.8f, 1.0f}},
        {"ABCDEF", {171 / 255.0f, 205 / 255.0f, 239 / 255.0f, 1.0f}},
        {"#ff0080", {1.0f, 0.0f, 128 / 255.0f, 1.0f}},
        {"#11223344", {17 / 255.0f, 34 / 255.0f, 51 / 255.0f, 1.0f}},
        {"#12", fallback},
        {"red", fallback},
        {"", fallback},
        {"#", fallback},
        {"##abc", fallback},
        {"#ggg", fallback},
        {"+12345", fallback},
        {"#12 456", fallback},
        {"#abcd", fallback},
    };
    for (const Case& c : cases) EXPECT_EQ(PlotGateBuilder::parseHexColor(c.text), c.color) << c.text;
}

TEST(PlotGateBuilder, MistypedKeysTakeTheirDefaults) {
    // A colour that is not text draws in the default colour.
    JSONObject numberColor = gateDict({10, 10, 50, 10});
    // This adds a number under the colour key, which counts as no colour; an unreadable text,
    // tested next, takes another default.
    numberColor.set("color", JSONValue(3.0));
    const std::vector<GeomVertexGPU> v = outline(numberColor);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].packedColor, GeomVertexGPU::packColor(PlotGateBuilder::parseHexColor("#ee1111")));

    // An unreadable colour text draws in the fallback colour.
    EXPECT_EQ(outline(gateDict({10, 10, 50, 10}, false, std::nullopt, "tomato"))[0].packedColor,
              GeomVertexGPU::packColor(PlotGateBuilder::kFallbackColor));

    // "closed" that is not a boolean counts as false.
    JSONObject closedNumber = gateDict({10, 10, 50, 10});
    closedNumber.set("closed", JSONValue(1.0));
    EXPECT_EQ(outline(closedNumber).size(), 6u);

    // A non-finite width falls back to the default.
    const std::vector<GeomVertexGPU> nanWidth =
        outline(gateDict({10, 10, 50, 10}, false, std::numeric_limits<double>::quiet_NaN()));
    ASSERT_EQ(nanWidth.size(), 6u);
    EXPECT_NEAR(quadWidth(nanWidth, 0), 1.0, 1e-6);

    // "pts" that is not an array of numbers, or too short, skips the gate.
    JSONObject mixed;
    // One text entry spoils the whole list, even though "2" would read as a number.
    mixed.set("pts", JSONValue(JSONValue::Array{JSONValue(1.0), JSONValue("2"), JSONValue(3.0), JSONValue(4.0)}));
    EXPECT_TRUE(outline(mixed).empty());
    // Three numbers hold one full point, and a segment needs two.
    EXPECT_TRUE(outline(gateDict({10, 10, 50})).empty());
    EXPECT_TRUE(outline(JSONObject{}).empty());
}

TEST(PlotGateBuilder, HostileNumbersNeverReachTheVertices) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Segments touching a bad point are dropped; the rest are drawn.
    const std::vector<GeomVertexGPU> v = outline(gateDict({10, 10, nan, 20, 30, 30, 50, 10, 1e300, 1e300}));
    EXPECT_EQ(v.size(), 6u);
    for (const GeomVertexGPU& p : v) {
        EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y));
    }
    // An area with a NaN or infinite bound draws nothing, since there is no usable edge to clip
    // against.
    EXPECT_TRUE(outline(gateDict({10, 10, 50, 10}), CGRect{0, 0, nan, 100}).empty());
    EXPECT_TRUE(outline(gateDict({10, 10, 50, 10}), CGRect{-inf, 0, inf, 100}).empty());
    EXPECT_TRUE(outline(gateDict({10, 10, 50, 10}, false, inf)).size() == 6u);  // not finite: default width
    const JSONValue::Array gates{JSONValue(gateDict({10, 10, 50, 10}))};
    // A halo width that is not finite drops the halo pass only: six vertices remain for the gate
    // instead of twelve.
    EXPECT_EQ(PlotGateBuilder::buildGateVertices(gates, 1.0, nan, kArea).size(), 6u);
    EXPECT_TRUE(PlotGateBuilder::buildGateVertices(gates, 1.0, inf, kArea).size() == 6u);
}

}  // namespace
