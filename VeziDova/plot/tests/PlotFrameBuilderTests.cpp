/*
 * Checks the step that turns a plot payload in JSON form into vertices for the frame, its tick
 * marks, its labels and the gates, and then into a GPU record. The small helpers build payload
 * parts, and the tests either call the geometry builder directly or go through buildFrameGPUData,
 * which uploads each layer to a backend. Every line segment and every glyph is six vertices, so
 * most expected counts are multiples of six and a segment is found at index 6 * s. Coordinates
 * grow downward, so a bottom edge has the larger y. The last test feeds in a payload from the real
 * payload builder, which ties the keys written there to the keys read here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/plot/PlotFrameBuilder.h"
#include "VeziDova/plot/PlotGateBuilder.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/plot/RecordingRenderBackend.h"
#include "testsupport/Builders.h"

namespace {

JSONObject rect(double x, double y, double w, double h) {
    JSONObject r;
    r.set("x", JSONValue(x));
    r.set("y", JSONValue(y));
    r.set("w", JSONValue(w));
    r.set("h", JSONValue(h));
    return r;
}

JSONValue tick(double pos, const char* label) {
    JSONObject t;
    t.set("pos", JSONValue(pos));
    t.set("label", JSONValue(label));
    return JSONValue(std::move(t));
}

// With no value the isFive key is left out altogether, which lets a test tell a missing flag from
// a false one; both give the short tick.
JSONValue minor(double pos, std::optional<bool> isFive) {
    JSONObject t;
    t.set("pos", JSONValue(pos));
    if (isFive) t.set("isFive", JSONValue(*isFive));
    return JSONValue(std::move(t));
}

// Border (20, 10, 100, 50): left 20, right 120, top 10, bottom 60.
JSONObject frame(JSONValue::Array xTicks = {}, JSONValue::Array yTicks = {}, JSONValue::Array xMinor = {},
                 JSONValue::Array yMinor = {}) {
    // The tick keys are always written, so a default call gives empty lists rather than absent
    // ones.
    JSONObject f;
    f.set("border", JSONValue(rect(20, 10, 100, 50)));
    f.set("xTicks", JSONValue(std::move(xTicks)));
    f.set("yTicks", JSONValue(std::move(yTicks)));
    f.set("xMinorTicks", JSONValue(std::move(xMinor)));
    f.set("yMinorTicks", JSONValue(std::move(yMinor)));
    return f;
}

// Glyphs 10 atlas pixels wide and 20 high; "1" sits at the atlas origin.
const PlotFrameBuilder::GlyphMetricsMap kGlyphs = {
    {"0", {0.5f, 0.0f, 0.6f, 0.1f, 10, 20}},
    {"1", {0.0f, 0.0f, 0.1f, 0.1f, 10, 20}},
    {"K", {0.2f, 0.0f, 0.3f, 0.1f, 10, 20}},
    {"⁴", {0.7f, 0.0f, 0.8f, 0.1f, 10, 20}},
};

// The extent of the glyph quads from first to first + count (exclusive).
struct Box {
    float left, top, right, bottom;
};
// The box starts inside out, so the first vertex sets all four sides; with a count of zero it
// stays that way. The range must lie within the vector, as the indexing is unchecked.
Box extent(const std::vector<GlyphVertexGPU>& g, size_t first, size_t count) {
    Box b{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
          -std::numeric_limits<float>::max()};
    for (size_t i = first; i < first + count; ++i) {
        b.left = std::min(b.left, g[i].position.x);
        b.right = std::max(b.right, g[i].position.x);
        b.top = std::min(b.top, g[i].position.y);
        b.bottom = std::max(b.bottom, g[i].position.y);
    }
    return b;
}

double quadLength(const std::vector<GeomVertexGPU>& v, size_t first) {
    // Vertices 0 and 2 lie on the same side at the segment's two ends.
    return std::hypot(v[first + 2].position.x - v[first].position.x, v[first + 2].position.y - v[first].position.y);
}
// Vertices 0 and 1 face each other across the line at its starting end, so their distance is the
// line width. As with the length, first must be the start of a segment, a multiple of six.
double quadWidth(const std::vector<GeomVertexGPU>& v, size_t first) {
    return std::hypot(v[first].position.x - v[first + 1].position.x, v[first].position.y - v[first + 1].position.y);
}

TEST(PlotFrameBuilder, BorderIsFourSegments) {
    const PlotFrameBuilder::FrameGeometry g = PlotFrameBuilder::buildFrameGeometry(frame(), &kGlyphs, 28);
    // Four border segments of six vertices each. The empty tick lists add no marks, and no labels
    // even though a glyph map is given.
    ASSERT_EQ(g.geometry.size(), 24u);
    EXPECT_TRUE(g.glyphs.empty());
    const uint32_t color = GeomVertexGPU::packColor(PlotFrameBuilder::frameColor);
    for (const GeomVertexGPU& v : g.geometry) EXPECT_EQ(v.packedColor, color);
    // Top line first, from the top-left corner to the right, one pixel wide.
    EXPECT_EQ(g.geometry[0].position, Float2(20, 10.5f));
    EXPECT_EQ(g.geometry[1].position, Float2(20, 9.5f));
    EXPECT_EQ(g.geometry[5].position, Float2(120, 9.5f));
    const double lengths[] = {100, 50, 100, 50};
    // The lengths alternate between the 100 wide and the 50 high sides, so a change in the order
    // of the border segments to two horizontals in a row would fail here.
    for (size_t s = 0; s < 4; ++s) EXPECT_NEAR(quadLength(g.geometry, 6 * s), lengths[s], 1e-4) << s;
}

TEST(PlotFrameBuilder, LineWidthsOfFrameAndTicks) {
    JSONObject f = frame({tick(50, "")}, {tick(30, "")}, {minor(60, true), minor(70, false)}, {minor(40, std::nullopt)});
    f.set("frameLineWidth", JSONValue(2.0));
    const PlotFrameBuilder::FrameGeometry g = PlotFrameBuilder::buildFrameGeometry(f, nullptr, 28);
    // Nine segments in a fixed order: four for the border, the x tick, the y tick, then the two x
    // minor ticks and the y minor tick. The checks below index by that order. Passing no glyph map
    // is allowed.
    ASSERT_EQ(g.geometry.size(), 6u * 9);
    // Frame and major ticks 2 pixels wide, centred on their lines; minor
    // ticks half as wide.
    const double widths[] = {2, 2, 2, 2, 2, 2, 1, 1, 1};
    for (size_t s = 0; s < 9; ++s) EXPECT_NEAR(quadWidth(g.geometry, 6 * s), widths[s], 1e-5) << s;
    EXPECT_EQ(g.geometry[0].position, Float2(20, 11));
    EXPECT_EQ(g.geometry[1].position, Float2(20, 9));
    // Tick lengths: major 3, minor five 2.25, minor 1.5; outward from the frame.
    const double lengths[] = {3, 3, 2.25, 1.5, 1.5};
    // The 24 skips the vertices of the border. The last minor tick has no isFive key and comes out
    // 1.5 long, like the one where it is false.
    for (size_t s = 0; s < 5; ++s) EXPECT_NEAR(quadLength(g.geometry, 24 + 6 * s), lengths[s], 1e-5) << s;
    EXPECT_FLOAT_EQ(g.geometry[24].position.y, 60);  // x tick starts on the bottom edge
    EXPECT_FLOAT_EQ(g.geometry[26].position.y, 63);
    EXPECT_FLOAT_EQ(g.geometry[30].position.x, 17);  // y tick starts tickLen left of the frame
    EXPECT_FLOAT_EQ(g.geometry[32].position.x, 20);
}

TEST(PlotFrameBuilder, XLabelsAreCentredAndSkipMissingGlyphs) {
    const PlotFrameBuilder::FrameGeometry g =
        PlotFrameBuilder::buildFrameGeometry(frame({tick(50, "1x0"), tick(90, "")}), &kGlyphs, 28);
    // Two drawn glyphs make 12 vertices. The tick at 90 has an empty label, so it adds a mark but
    // no glyphs.
    ASSERT_EQ(g.glyphs.size(), 12u);  // "x" has no glyph and takes no room
    // Atlas pixels are scaled by font size over atlas size, here 8 / 28 with the default font of
    // 8. Two glyphs are 2 * 10 * 8 / 28 = 5.71 wide, so the label runs from about 47.14 to 52.86
    // around the tick at 50.
    const double width = 2 * 10 * 8.0 / 28;
    const Box b = extent(g.glyphs, 0, 12);
    EXPECT_NEAR(b.left, 50 - width / 2, 1e-4);
    EXPECT_NEAR(b.right, 50 + width / 2, 1e-4);
    // Centred on bottom + tickGap + tickFont / 2 = 60 + 4 + 4.
    const double gh = 20 * 8.0 / 28;
    EXPECT_NEAR(b.top, 68 - gh / 2, 1e-4);
    EXPECT_NEAR(b.bottom, 68 + gh / 2, 1e-4);
    // The first quad carries the "1" cell's texture corners.
    const GlyphVertexGPU& tl = g.glyphs[0];
    // Within a quad, vertex 0 is the top left corner, 1 the bottom left and 5 the bottom right.
    // Vertex 6 starts the next glyph, and its u of 0.5 shows that "0" directly follows "1".
    EXPECT_EQ(tl.uv, Float2(0.0f, 0.0f));
    EXPECT_EQ(g.glyphs[1].uv, Float2(0.0f, 0.1f));
    EXPECT_EQ(g.glyphs[5].uv, Float2(0.1f, 0.1f));
    EXPECT_EQ(g.glyphs[6].uv, Float2(0.5f, 0.0f));
}

TEST(PlotFrameBuilder, YLabelsEndAtTheGap) {
    JSONObject f = frame({}, {tick(30, "10K⁴")});
    const PlotFrameBuilder::FrameGeometry g = PlotFrameBuilder::buildFrameGeometry(f, &kGlyphs, 28);
    // Four quads for four characters: the superscript takes several bytes in UTF-8 but must be
    // looked up as one glyph.
    ASSERT_EQ(g.glyphs.size(), 24u);
    const Box b = extent(g.glyphs, 0, 24);
    // 4 * 10 * 8 / 28 = 11.43 wide. The label ends at the default gap of 5 left of the frame, at
    // 20 - 5 = 15, and is centred on the tick's y of 30.
    EXPECT_NEAR(b.right - b.left, 11.428571, 1e-5);
    EXPECT_NEAR(b.right, 20 - 5, 1e-5);
    EXPECT_NEAR((b.top + b.bottom) / 2, 30, 1e-5);

    // Sizes from the dictionary.
    f.set("yTickGap", JSONValue(8.0));
    f.set("tickFont", JSONValue(14.0));
    const Box c = extent(PlotFrameBuilder::buildFrameGeometry(f, &kGlyphs, 28).glyphs, 0, 24);
    // With font 14 the scale is 14 / 28, so the width is 4 * 10 * 0.5 = 20, and the gap of 8 puts
    // the right end at 20 - 8 = 12.
    EXPECT_NEAR(c.right - c.left, 20, 1e-5);
    EXPECT_NEAR(c.right, 12, 1e-5);
}

TEST(PlotFrameBuilder, LabelsNeedGlyphsAndAUsableScale) {
    const JSONObject f = frame({tick(50, "10")}, {tick(30, "1")});
    const PlotFrameBuilder::GlyphMetricsMap empty;
    // A null map and an empty one must behave alike. The cast gives both list elements the same
    // pointer type, which the initializer list needs.
    for (const auto* metrics : {static_cast<const PlotFrameBuilder::GlyphMetricsMap*>(nullptr), &empty}) {
        const PlotFrameBuilder::FrameGeometry g = PlotFrameBuilder::buildFrameGeometry(f, metrics, 28);
        EXPECT_TRUE(g.glyphs.empty());
        EXPECT_EQ(g.geometry.size(), 36u);  // the ticks are still drawn
    }
    // The atlas size is a divisor for every glyph, so zero or NaN turns the labels off instead of
    // producing endless or undefined positions.
    EXPECT_TRUE(PlotFrameBuilder::buildFrameGeometry(f, &kGlyphs, 0).glyphs.empty());
    EXPECT_TRUE(PlotFrameBuilder::buildFrameGeometry(f, &kGlyphs, std::numeric_limits<double>::quiet_NaN())
                    .glyphs.empty());
}

TEST(PlotFrameBuilder, MalformedEntriesAreSkippedWhole) {
    JSONObject noPos;
    noPos.set("label", JSONValue("1"));
    JSONObject intLabel;
    intLabel.set("pos", JSONValue(40.0));
    // The position is fine but the label is a number, and that alone drops the whole tick, its
    // mark included.
    intLabel.set("label", JSONValue(1.0));
    JSONObject nanPos;
    nanPos.set("pos", JSONValue(std::numeric_limits<double>::quiet_NaN()));
    nanPos.set("label", JSONValue("1"));
    const JSONObject f = frame({JSONValue(noPos), JSONValue(intLabel), JSONValue(nanPos), tick(50, "1")});
    const PlotFrameBuilder::FrameGeometry g = PlotFrameBuilder::buildFrameGeometry(f, &kGlyphs, 28);
    EXPECT_EQ(g.geometry.size(), 30u);  // the border and the one good tick
    EXPECT_EQ(g.glyphs.size(), 6u);

    // A tick list holding something other than dictionaries counts as absent.
    const JSONObject mixed = frame({tick(50, "1"), JSONValue(3.0)});
    // One stray number discards the good tick as well, leaving the 24 border vertices. This is
    // stricter than a dictionary with bad fields, which is skipped on its own.
    EXPECT_EQ(PlotFrameBuilder::buildFrameGeometry(mixed, &kGlyphs, 28).geometry.size(), 24u);

    // Without a complete border there is no frame at all.
    JSONObject partial = frame({tick(50, "1")});
    JSONObject border = rect(20, 10, 100, 50);
    border.erase("h");
    partial.set("border", JSONValue(border));
    const PlotFrameBuilder::FrameGeometry none = PlotFrameBuilder::buildFrameGeometry(partial, &kGlyphs, 28);
    EXPECT_TRUE(none.geometry.empty());
    EXPECT_TRUE(none.glyphs.empty());
}

JSONObject payload(const char* kind) {
    JSONObject p;
    // A null kind leaves the key out, so the tests can cover a payload without one.
    if (kind) p.set("kind", JSONValue(kind));
    p.set("tileW", JSONValue(300.0));
    p.set("tileH", JSONValue(200.0));
    p.set("opaqueBg", JSONValue(true));
    p.set("plotArea", JSONValue(rect(20, 10, 100, 50)));
    return p;
}

TEST(PlotFrameBuilder, RecordFieldsFromThePayload) {
    struct Case {
        const char* kind;
        PlotGPUData::Kind want;
    } cases[] = {
        {"density", PlotGPUData::Kind::density}, {"dot", PlotGPUData::Kind::dot}, {"hist", PlotGPUData::Kind::hist},
        {"gate", PlotGPUData::Kind::gate},       {"Dot", PlotGPUData::Kind::none}, {nullptr, PlotGPUData::Kind::none},
    };
    RecordingRenderBackend backend;
    for (const Case& c : cases) {
        // This payload has neither a frame nor gates, so no layer is built and the backend is
        // never asked for a buffer, as the call count after the loop confirms.
        const PlotGPUData d = PlotCloudBuilder::buildFrameGPUData(payload(c.kind), &backend, &kGlyphs, 28, 0);
        // The match is case-sensitive: "Dot" ends up as none, just like a missing kind.
        EXPECT_EQ(d.kind, c.want) << (c.kind ? c.kind : "(none)");
        EXPECT_EQ(d.tileSize, (PlotGPUData::Size{300, 200}));
        EXPECT_EQ(d.plotArea, (PlotGPUData::Area{20, 10, 100, 50}));
        EXPECT_TRUE(d.opaqueBg);
        EXPECT_FALSE(d.frameGeomBuffer || d.frameGlyphBuffer || d.gateGeomBuffer || d.pointBuffer ||
                     d.polyGeomBuffer || d.densityTexture);
        EXPECT_EQ(d.frameGeomVertexCount + d.frameGlyphVertexCount + d.gateGeomVertexCount + d.pointCount +
                      d.polyGeomVertexCount,
                  0);
        EXPECT_EQ(d.pointSizeCSS, 1.0f);
    }
    EXPECT_EQ(backend.bufferCalls(), 0);

    // Defaults: tile 1 × 1, plot area key by key.
    JSONObject bare;
    JSONObject partialArea;
    partialArea.set("x", JSONValue(5.0));
    partialArea.set("w", JSONValue("wide"));
    bare.set("plotArea", JSONValue(partialArea));
    bare.set("opaqueBg", JSONValue(2.0));
    const PlotGPUData d = PlotCloudBuilder::buildFrameGPUData(bare, &backend, nullptr, 28, 0);
    EXPECT_EQ(d.tileSize, (PlotGPUData::Size{1, 1}));
    // Each key falls back separately: x is 5 as given, y is missing and becomes 0, w is a string
    // and becomes 1, and h is missing and becomes 1.
    EXPECT_EQ(d.plotArea, (PlotGPUData::Area{5, 0, 1, 1}));
    // A nonzero number counts as true for opaqueBg, while the string "yes" counts as false.
    EXPECT_TRUE(d.opaqueBg);
    bare.set("opaqueBg", JSONValue("yes"));
    EXPECT_FALSE(PlotCloudBuilder::buildFrameGPUData(bare, &backend, nullptr, 28, 0).opaqueBg);
}

TEST(PlotFrameBuilder, LayersAreUploadedOnlyWithABackend) {
    JSONObject p = payload("dot");
    p.set("frame", JSONValue(frame({tick(50, "10")})));
    JSONObject gate;
    // The points are a flat list of x, y pairs, here a line from (30, 20) to (90, 20). Two points
    // give one open segment, so the gate is six vertices.
    gate.set("pts", JSONValue(JSONValue::Array{JSONValue(30.0), JSONValue(20.0), JSONValue(90.0), JSONValue(20.0)}));
    p.set("gates", JSONValue(JSONValue::Array{JSONValue(gate)}));

    const PlotGPUData none = PlotCloudBuilder::buildFrameGPUData(p, nullptr, &kGlyphs, 28, 0.5f);
    EXPECT_FALSE(none.frameGeomBuffer || none.frameGlyphBuffer || none.gateGeomBuffer);
    // Without a backend the counts stay zero too, although the payload would produce vertices;
    // only the plain fields such as the kind are filled in.
    EXPECT_EQ(none.frameGeomVertexCount + none.gateGeomVertexCount, 0);
    EXPECT_EQ(none.kind, PlotGPUData::Kind::dot);

    RecordingRenderBackend backend;
    const PlotGPUData d = PlotCloudBuilder::buildFrameGPUData(p, &backend, &kGlyphs, 28, 0.5f);
    // 24 vertices for the border and 6 for the tick; the label "10" adds 2 * 6 = 12 glyph
    // vertices.
    EXPECT_EQ(d.frameGeomVertexCount, 30);
    EXPECT_EQ(d.frameGlyphVertexCount, 12);
    EXPECT_EQ(d.gateGeomVertexCount, 12);  // the halo, then the gate
    const auto geometry = RecordingRenderBackend::records<GeomVertexGPU>(d.frameGeomBuffer);
    const auto glyphs = RecordingRenderBackend::records<GlyphVertexGPU>(d.frameGlyphBuffer);
    const auto gates = RecordingRenderBackend::records<GeomVertexGPU>(d.gateGeomBuffer);
    // Must come before the dereferences below, since reading a buffer back can come up empty.
    ASSERT_TRUE(geometry && glyphs && gates);
    // The uploaded bytes are compared with a direct call to the builder, so the record step may
    // not reorder or alter the vertices.
    EXPECT_EQ(*geometry, PlotFrameBuilder::buildFrameGeometry(*p.find("frame")->ifObject(), &kGlyphs, 28).geometry);
    EXPECT_EQ(glyphs->size(), 12u);
    const std::vector<GeomVertexGPU> expected = PlotGateBuilder::buildGateVertices(
        *p.find("gates")->ifArray(), 1.0, 0.5, CGRect(20, 10, 100, 50));
    EXPECT_EQ(*gates, expected);
    EXPECT_EQ(gates->at(0).packedColor, GeomVertexGPU::packColor(PlotGateBuilder::kHaloColor));

    // Without labels the glyph layer stays absent; without halo the gate
    // layer holds the gate alone.
    const PlotGPUData plain = PlotCloudBuilder::buildFrameGPUData(p, &backend, nullptr, 28, 0);
    EXPECT_FALSE(plain.frameGlyphBuffer);
    EXPECT_EQ(plain.frameGlyphVertexCount, 0);
    EXPECT_EQ(plain.gateGeomVertexCount, 6);
}

TEST(PlotFrameBuilder, ARefusingBackendKeepsTheCounts) {
    JSONObject p = payload("hist");
    p.set("frame", JSONValue(frame()));
    RecordingRenderBackend backend;
    backend.setRefuseAll(true);
    const PlotGPUData d = PlotCloudBuilder::buildFrameGPUData(p, &backend, &kGlyphs, 28, 0);
    EXPECT_FALSE(d.frameGeomBuffer);
    // The count is kept when the buffer is refused, so a nonzero count does not prove that there
    // is something to draw; the buffer has to be checked as well.
    EXPECT_EQ(d.frameGeomVertexCount, 24);
}

TEST(PlotFrameBuilder, GatesOutsideThePlotAreaOrMistypedAddNoLayer) {
    JSONObject p = payload("density");
    JSONObject outside;
    // The line runs from (200, 150) to (250, 150), past the plot area's right edge at 120 and its
    // bottom at 60, so clipping leaves nothing, halo included.
    outside.set("pts", JSONValue(JSONValue::Array{JSONValue(200.0), JSONValue(150.0), JSONValue(250.0),
                                                  JSONValue(150.0)}));
    p.set("gates", JSONValue(JSONValue::Array{JSONValue(outside)}));
    RecordingRenderBackend backend;
    PlotGPUData d = PlotCloudBuilder::buildFrameGPUData(p, &backend, nullptr, 28, 0.5f);
    EXPECT_FALSE(d.gateGeomBuffer);
    EXPECT_EQ(d.gateGeomVertexCount, 0);
    p.set("gates", JSONValue(JSONValue::Array{JSONValue(outside), JSONValue("gate")}));
    d = PlotCloudBuilder::buildFrameGPUData(p, &backend, nullptr, 28, 0.5f);
    EXPECT_EQ(d.gateGeomVertexCount, 0);
    // An empty layer is never sent to the backend, so neither payload causes a call.
    EXPECT_EQ(backend.bufferCalls(), 0);
}

// The tile of a real payload: everything the payload builder writes is read
// back by the frame step.
TEST(PlotFrameBuilder, BuildsTheTileOfAPayload) {
    const std::vector<FCSChannel> channels{testsupport::channel("FSC-A", 1000), testsupport::channel("SSC-A", 1000)};
    // The gate's box, 250 to 750 on both axes, lies well inside the axis range of 0 to 1000, so
    // none of its sides is clipped.
    const std::map<std::string, GateObj> gates{
        {"g", testsupport::gate("g", "rect", 0, 1, testsupport::box(250, 750, 250, 750))}};
    const std::vector<std::string> order{"g"};
    PlotItem item;
    item.w = 270;
    item.h = 260;
    item.yChan = 1;
    item.graphType = "dot";
    const AxisParamMap lin = {{"FSC-A", {{"min", 0}, {"max", 1000}}}, {"SSC-A", {{"min", 0}, {"max", 1000}}}};
    const PlotPayloadBuilder::AxisTransMap axisTrans = {{"FSC-A", "linear"}, {"SSC-A", "linear"}};
    const JSONObject p =
        PlotPayloadBuilder::buildPayload(item, axisTrans, {}, {}, lin, gates, order, channels, "f", 1, 10);

    RecordingRenderBackend backend;
    const PlotGPUData d = PlotCloudBuilder::buildFrameGPUData(p, &backend, &kGlyphs, 28, 0);
    EXPECT_EQ(d.kind, PlotGPUData::Kind::dot);
    // The tile is 270 by 260, so a plot area of 200 by 200 at (60, 8) leaves 10 on the right and
    // 52 at the bottom.
    EXPECT_EQ(d.plotArea, (PlotGPUData::Area{60, 8, 200, 200}));
    EXPECT_EQ(d.tileSize, (PlotGPUData::Size{270, 260}));
    // Border, six ticks on each axis; no minor ticks.
    EXPECT_EQ(d.frameGeomVertexCount, 6 * (4 + 6 + 6));
    // Only "greater than zero" can be checked simply, because the glyph map has four characters
    // and other digits in the labels are skipped.
    EXPECT_GT(d.frameGlyphVertexCount, 0);
    // Four sides of the rectangle, with no halo because the halo argument is 0; a halo would add
    // vertices of its own.
    EXPECT_EQ(d.gateGeomVertexCount, 6 * 4);
}

}  // namespace
