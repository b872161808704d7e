/*
 * Feeds JSON plot payloads and in-memory event columns to the cloud step and compares the vertex
 * records and pixels it hands to the backend with what the grid routines give for the same values.
 * The fixture's store holds the columns, payload() describes a plot, and build() runs the step on
 * a fresh frame() against a chosen backend, which the tests then read back. Other tests call the
 * payload readers and the position-based binning and dot writers directly. Worker counts are
 * process-wide state, so they are changed only through the scoped WorkerCount.
 */
#include "VeziDova/plot/PlotCloudBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/fcs/MetalEventStore.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/plot/MetalDensityCompute.h"
#include "VeziDova/plot/RecordingRenderBackend.h"
#include "base/Dispatch.h"
#include "testsupport/ScratchDir.h"

namespace {

namespace MDC = MetalDensityCompute;
using Recording = RecordingRenderBackend;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The colour expected wherever a histogram series gives no stroke of its own; the same blue at
// alpha 0.2 is expected for a missing fill.
const Float4 kBlue{47.0f / 255.0f, 111.0f / 255.0f, 237.0f / 255.0f, 1.0f};

JSONValue list(std::initializer_list<JSONValue> values) { return JSONValue(JSONValue::Array(values)); }

// The upper bound is given twice, as linMax and as range, so that both agree. With hi = 1000 the
// value 3 sits at fraction 0.003 of the axis.
JSONObject linearAxis(double hi) {
    JSONObject params;
    params.set("linMin", JSONValue(0.0));
    params.set("linMax", JSONValue(hi));
    JSONObject t;
    t.set("kind", JSONValue("linear"));
    t.set("params", JSONValue(params));
    t.set("range", JSONValue(hi));
    return t;
}

// A gate on one channel: yChan is -1 and the geometry has only x0 and x1. Several tests put the
// bounds between whole numbers, such as 2.5 and 4.5, so that the events passing do not depend on
// how a bound itself is treated.
JSONObject rangeGate(int64_t chan, double lo, double hi) {
    JSONObject geom;
    geom.set("x0", JSONValue(lo));
    geom.set("x1", JSONValue(hi));
    JSONObject g;
    g.set("type", JSONValue("range"));
    g.set("xChan", JSONValue(chan));
    g.set("yChan", JSONValue(int64_t{-1}));
    g.set("geom", JSONValue(geom));
    return g;
}

// The frame step's record as the builder receives it: a plot area 300 wide
// and a frame layer the cloud step must pass through.
PlotGPUData frame() {
    PlotGPUData d;
    d.kind = PlotGPUData::Kind::dot;
    d.plotArea = {60, 8, 300, 200};
    d.tileSize = {370, 260};
    d.frameGeomVertexCount = 7;
    d.gateGeomVertexCount = 3;
    return d;
}

// True when the record is still the one frame() made: no texture, points or polygons, the point
// size at 1, and the vertex counts 7 and 3 carried through. Changing those counts in frame() means
// changing them here too.
bool hasNoDataLayer(const PlotGPUData& d) {
    return !d.densityTexture && !d.pointBuffer && d.pointCount == 0 && d.pointSizeCSS == 1.0f && !d.polyGeomBuffer &&
           d.polyGeomVertexCount == 0 && d.frameGeomVertexCount == 7 && d.gateGeomVertexCount == 3;
}

// Holds both worker overrides, the dispatcher's and the gating code's, at n for the length of a
// scope. The destructor sets them to 0 and does not restore earlier values, so two of these must
// not be nested: the inner one would end the outer one's setting as well.
class WorkerCount {
public:
    explicit WorkerCount(size_t n) {
        base::setWorkerCountForTesting(n);
        MetalGating::setActiveProcessorCountForTesting(n);
    }
    ~WorkerCount() {
        base::setWorkerCountForTesting(0);
        MetalGating::setActiveProcessorCountForTesting(0);
    }
};

// Samples held in a store of the test's own, columns inserted directly.
class PlotCloudBuilderTest : public ::testing::Test {
protected:
    // Declared before the store because members are initialised in order and the store is built
    // from this pointer. Both share the one object, so a column inserted here is what the store
    // serves.
    std::shared_ptr<MetalEventStore> events = std::make_shared<MetalEventStore>();
    NativeFcsStore store{events};

    // Tests call this again for a channel that addRamp has filled and count on the new values
    // replacing the old ones. Columns of one key may differ in length.
    void setColumn(const std::string& key, int64_t ch, std::vector<float> values) {
        events->insert(key, 0, ch, std::make_shared<const base::FloatColumn>(values.begin(), values.end()));
    }

    // "S": channel 0 = i, channel 1 = 1000 - i, channel 2 = i % 10, for
    // i = 0 … count-1, all on linear axes over 0 … 1000.
    void addRamp(const std::string& key, int count) {
        std::vector<float> a, b, c;
        for (int i = 0; i < count; ++i) {
            a.push_back(static_cast<float>(i));
            b.push_back(static_cast<float>(1000 - i));
            c.push_back(static_cast<float>(i % 10));
        }
        setColumn(key, 0, a);
        setColumn(key, 1, b);
        setColumn(key, 2, c);
    }

    // A complete payload for file "S" with the x axis on channel 0. A histogram gets no y keys at
    // all; the other types get channel 1. Tests start from this and then remove or overwrite
    // single keys.
    static JSONObject payload(const std::string& type, int64_t total) {
        JSONObject p;
        p.set("graphType", JSONValue(type));
        p.set("fileId", JSONValue("S"));
        p.set("tot", JSONValue(total));
        p.set("xChan", JSONValue(int64_t{0}));
        p.set("xTrans", JSONValue(linearAxis(1000)));
        if (type != "hist") {
            p.set("yChan", JSONValue(int64_t{1}));
            p.set("yTrans", JSONValue(linearAxis(1000)));
        }
        return p;
    }

    // Starts from a new frame() each time, so nothing of an earlier build can show up in the
    // result.
    PlotGPUData build(const JSONObject& p, RenderBackend& backend) {
        return PlotCloudBuilder::buildCloudGPUData(p, frame(), &backend, store);
    }
};

// MARK: readers

TEST(PlotCloudReaders, AcceptWhatEachReaderTakes) {
    // One table holds four readers to the same inputs, and an empty column means that the reader
    // must refuse the value. The types stay apart: the integer 42 is no double, true is no
    // integer, and the text "12" is not parsed as a number.
    struct Case {
        const char* name;
        std::optional<JSONValue> value;
        std::optional<int64_t> asInt;
        std::optional<double> asDouble;
        std::optional<bool> asBool;
        std::optional<std::string> asString;
    };
    // The large integer is 2^53 + 1, which a double cannot hold, so it comes back intact only if
    // the reader does not go through one. 1e300 is a valid double but has no 64-bit integer, so
    // just anyToInt refuses it.
    const Case cases[] = {
        {"missing", std::nullopt, {}, {}, {}, {}},
        {"integer", JSONValue(int64_t{42}), 42, {}, {}, {}},
        {"large integer", JSONValue(int64_t{9007199254740993}), 9007199254740993, {}, {}, {}},
        {"float", JSONValue(2.75), 2, 2.75, {}, {}},
        {"negative float truncates toward zero", JSONValue(-2.75), -2, -2.75, {}, {}},
        {"NaN", JSONValue(kNaN), {}, {}, {}, {}},
        {"infinite", JSONValue(kInf), {}, {}, {}, {}},
        {"beyond 64 bits", JSONValue(1e300), {}, 1e300, {}, {}},
        {"boolean", JSONValue(true), {}, {}, true, {}},
        {"text", JSONValue("12"), {}, {}, {}, "12"},
        {"null", JSONValue(), {}, {}, {}, {}},
        {"list", list({JSONValue(1.0)}), {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // A missing key reaches the readers as a null pointer, which is a different case from a
        // JSON null that is present.
        const JSONValue* v = c.value ? &*c.value : nullptr;
        EXPECT_EQ(PlotCloudBuilder::anyToInt(v), c.asInt) << c.name;
        EXPECT_EQ(PlotCloudBuilder::anyToDouble(v), c.asDouble) << c.name;
        EXPECT_EQ(PlotCloudBuilder::anyToBool(v), c.asBool) << c.name;
        EXPECT_EQ(PlotCloudBuilder::anyToString(v), c.asString) << c.name;
    }
}

TEST(PlotCloudReaders, Colours) {
    // Text that cannot be read as a colour yields this red, while a value of the wrong shape, such
    // as a number or a list of two, yields nothing. A caller can therefore tell a bad colour name
    // from an absent colour.
    const Float4 fallback{0.9f, 0.07f, 0.07f, 1.0f};
    struct Case {
        const char* name;
        JSONValue value;
        std::optional<Float4> want;
    };
    // List entries are clamped one by one: {2, -1, NaN, 1e300} becomes {1, 0, 0, 1}. An entry that
    // is not a number counts as 0 without spoiling the rest, so {"x", 1, true} becomes {0, 1, 0}
    // with alpha 1.
    const Case cases[] = {
        {"rgb list is opaque", list({JSONValue(0.0), JSONValue(0.0), JSONValue(1.0)}), Float4{0, 0, 1, 1}},
        {"short hex text", JSONValue("#00f"), Float4{0, 0, 1, 1}},
        {"long hex text", JSONValue("0000ff"), Float4{0, 0, 1, 1}},
        {"rgba list", list({JSONValue(1.0), JSONValue(0.5), JSONValue(0.0), JSONValue(0.25)}),
         Float4{1, 0.5f, 0, 0.25f}},
        {"integers count", list({JSONValue(int64_t{1}), JSONValue(0.0), JSONValue(0.0)}), Float4{1, 0, 0, 1}},
        {"other entries count 0", list({JSONValue("x"), JSONValue(1.0), JSONValue(true)}), Float4{0, 1, 0, 1}},
        {"held to 0…1", list({JSONValue(2.0), JSONValue(-1.0), JSONValue(kNaN), JSONValue(1e300)}),
         Float4{1, 0, 0, 1}},
        {"two entries", list({JSONValue(1.0), JSONValue(1.0)}), std::nullopt},
        {"unreadable text", JSONValue("blue"), fallback},
        {"number", JSONValue(3.0), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PlotCloudBuilder::anyToColor(&c.value), c.want) << c.name;
    EXPECT_EQ(PlotCloudBuilder::anyToColor(nullptr), std::nullopt);
}

// An empty list is a valid chain of no gates, which is different from the null returned for an
// unusable one. The gates keep the order of the list.
TEST(PlotCloudReaders, GateChains) {
    EXPECT_EQ(PlotCloudBuilder::makeGateChain({})->size(), 0u);
    const auto chain = PlotCloudBuilder::makeGateChain({JSONValue(rangeGate(2, 0, 5)), JSONValue(rangeGate(0, 1, 2))});
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->size(), 2u);
    EXPECT_EQ((*chain)[0].xChan, 2);
    EXPECT_EQ((*chain)[1].xChan, 0);
    // Dropping an entry would widen the population.
    EXPECT_FALSE(PlotCloudBuilder::makeGateChain({JSONValue(rangeGate(2, 0, 5)), JSONValue(1.0)}));
    // The length is limited too: 257 copies of a gate that is valid by itself are refused as a
    // whole and not cut short.
    EXPECT_FALSE(PlotCloudBuilder::makeGateChain(JSONValue::Array(257, JSONValue(rangeGate(0, 0, 1)))));
}

TEST(PlotCloudReaders, GatherValues) {
    const std::vector<float> column{10, 11, 12, 13, 14};
    // Positions 7 and -1 lie outside the five values and are skipped, which leaves 10, 12 and 14.
    // The result can thus be shorter than the selection.
    const EventIndexList picked{0, 2, 4, 7, -1};
    struct Case {
        const char* name;
        const EventIndexList* selection;
        int64_t tot;
        std::vector<float> want;
    };
    const Case cases[] = {
        {"selection, past the end left out", &picked, 5, {10, 12, 14}},
        {"first tot values", nullptr, 3, {10, 11, 12}},
        {"whole column", nullptr, 5, {10, 11, 12, 13, 14}},
        {"tot beyond the column", nullptr, 99, {10, 11, 12, 13, 14}},
        {"tot 0", nullptr, 0, {}},
        {"tot negative", nullptr, -4, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlotCloudBuilder::gatherValues(column, c.selection, c.tot), c.want) << c.name;

    // Long selections are gathered in pieces; the order stays the selection's.
    std::vector<float> big(300000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<float>(i);
    // Has 133334 positions, of which the last 33334 lie past the column's 300000 values. The
    // pieces therefore yield different numbers of values, and the joined result must be the 100000
    // good ones without gaps.
    EventIndexList every3;
    for (int32_t i = 0; i < 400000; i += 3) every3.push_back(i);
    std::vector<float> want;
    for (int32_t i : every3)
        if (i < 300000) want.push_back(static_cast<float>(i));
    WorkerCount eight(8);
    EXPECT_EQ(PlotCloudBuilder::gatherValues(big, &every3, 400000), want);
}

// MARK: missing inputs

TEST_F(PlotCloudBuilderTest, MissingInputsLeaveTheFrameUnchanged) {
    addRamp("S", 50);
    struct Case {
        const char* name;
        const char* type;
        void (*edit)(JSONObject&);
    };
    const Case cases[] = {
        {"tot 0", "dot", [](JSONObject& p) { p.set("tot", JSONValue(int64_t{0})); }},
        {"tot missing", "density", [](JSONObject& p) { p.erase("tot"); }},
        {"chain column unreadable", "dot",
         [](JSONObject& p) { p.set("gateChain", list({JSONValue(rangeGate(9, 0, 1))})); }},
        {"chain entry not a gate", "hist",
         [](JSONObject& p) { p.set("gateChain", list({JSONValue(rangeGate(2, 0, 1)), JSONValue("g")})); }},
        {"dot without yChan", "dot", [](JSONObject& p) { p.erase("yChan"); }},
        {"dot without yTrans", "dot", [](JSONObject& p) { p.erase("yTrans"); }},
        {"yTrans not a dictionary", "contour", [](JSONObject& p) { p.set("yTrans", JSONValue("linear")); }},
        {"y column missing", "pseudo", [](JSONObject& p) { p.set("yChan", JSONValue(int64_t{7})); }},
        {"x column missing", "hist", [](JSONObject& p) { p.set("xChan", JSONValue(int64_t{7})); }},
        {"fileId not text", "hist", [](JSONObject& p) { p.set("fileId", JSONValue(1.0)); }},
        {"file not in the store", "hist", [](JSONObject& p) { p.set("fileId", JSONValue("nope")); }},
        {"xTrans missing", "hist", [](JSONObject& p) { p.erase("xTrans"); }},
        {"unknown graph type", "scatter", [](JSONObject&) {}},
        {"graph type missing", "dot", [](JSONObject& p) { p.erase("graphType"); }},
    };
    for (const Case& c : cases) {
        JSONObject p = payload(c.type, 50);
        c.edit(p);
        Recording backend;
        EXPECT_TRUE(hasNoDataLayer(build(p, backend))) << c.name;
        // The inputs must be checked before the backend is asked for anything; a buffer made and
        // then dropped would be counted here.
        EXPECT_EQ(backend.bufferCalls() + backend.textureCalls(), 0) << c.name;
    }
    // Without a backend nothing is built even from a complete payload.
    EXPECT_TRUE(hasNoDataLayer(PlotCloudBuilder::buildCloudGPUData(payload("dot", 50), frame(), nullptr, store)));
}

// MARK: layers

TEST_F(PlotCloudBuilderTest, PointSizeFollowsResolution) {
    addRamp("S", 40);
    struct Case {
        std::optional<int64_t> resolution;
        float size;
    } cases[] = {{std::nullopt, 2.34375f}, {128, 2.34375f}, {512, 1.0f}, {0, 300.0f}, {1, 300.0f}, {-5, 300.0f}};
    for (const Case& c : cases) {
        JSONObject p = payload("dot", 40);
        if (c.resolution) p.set("resolution", JSONValue(*c.resolution));
        Recording backend;
        const PlotGPUData d = build(p, backend);
        EXPECT_EQ(d.pointSizeCSS, c.size) << c.resolution.value_or(-99);
        EXPECT_EQ(d.pointCount, 40);
        EXPECT_TRUE(d.pointBuffer);
        EXPECT_EQ(d.frameGeomVertexCount, 7);
    }
}

TEST_F(PlotCloudBuilderTest, DotsOfTheGatedPopulation) {
    addRamp("S", 100);
    JSONObject p = payload("dot", 100);
    p.set("gateChain", list({JSONValue(rangeGate(2, 2.5, 4.5))}));  // i % 10 in {3, 4}: 20 events
    Recording backend;
    const PlotGPUData d = build(p, backend);
    const auto dots = Recording::records<PointVertexGPU>(d.pointBuffer);
    ASSERT_TRUE(dots);
    ASSERT_EQ(dots->size(), 20u);
    EXPECT_EQ(d.pointCount, 20);
    // Event 3 (x 3, y 997) comes first, plain dots are black.
    EXPECT_FLOAT_EQ((*dots)[0].position.x, 60 + 300 * 0.003f);
    EXPECT_FLOAT_EQ((*dots)[0].position.y, 8 + 200 * (1 - 0.997f));
    EXPECT_EQ((*dots)[0].color, (Float4{0, 0, 0, 1}));
}

TEST_F(PlotCloudBuilderTest, ColumnsShorterThanTheEventCount) {
    // tot says 100, the x column holds 80 values and the y column 60: only
    // the first 60 events have both.
    addRamp("S", 100);
    std::vector<float> x(80), y(60);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<float>(i);
    // Replaces the ramp's channels 0 and 1 only; channel 2 keeps its 100 values, so a gate on it
    // can pass events that have no x or y.
    setColumn("S", 0, x);
    setColumn("S", 1, y);
    // The gate on channel 2 passes remainders 0 to 4, which is 30 of the first 60 events. The gate
    // on the short column passes the y values 10 to 59, so 50 events. For the contour, -1 means
    // that the exact count is not checked, just the limit of 60.
    struct Case {
        const char* name;
        std::optional<JSONValue> chain;
        const char* type;
        int64_t points;
    } cases[] = {
        {"no chain", std::nullopt, "dot", 60},
        {"chain on a full column", list({JSONValue(rangeGate(2, -1, 4.5))}), "dot", 30},
        {"chain on the short column", list({JSONValue(rangeGate(1, 10, 1e9))}), "pseudo", 50},
        {"contour dots", std::nullopt, "contour", -1},
    };
    for (const Case& c : cases) {
        JSONObject p = payload(c.type, 100);
        if (c.chain) p.set("gateChain", *c.chain);
        Recording backend;
        const PlotGPUData d = build(p, backend);
        if (c.points >= 0) {
            EXPECT_EQ(d.pointCount, c.points) << c.name;
        }
        EXPECT_LE(d.pointCount, 60) << c.name;
    }
    // A histogram reads no y column, so it is limited by x alone: 80 events and not the 60 that
    // the dot plots are held to.
    JSONObject hist = payload("hist", 100);
    Recording backend;
    const PlotGPUData h = build(hist, backend);
    // The histogram of the first 80 x values, as the geometry routine draws it.
    std::vector<float> first80(x.begin(), x.end());
    const auto want = MDC::histogramVertices(std::span<const float>(first80),
                                             PlotTransform::make("linear", {{"linMin", 0}, {"linMax", 1000}}, 1000),
                                             60, 8, 300, 200, 0.85, 1);
    EXPECT_EQ(*Recording::records<GeomVertexGPU>(h.polyGeomBuffer), want);
}

TEST_F(PlotCloudBuilderTest, DensityAndContourLayers) {
    addRamp("S", 500);
    const PlotTransform t = PlotTransform::make("linear", {{"linMin", 0}, {"linMax", 1000}}, 1000);
    // A dense blob and, far from it, five lone events.
    std::vector<float> xs(500), ys(500);
    // Events 0 to 494 fill x and y from 400 to 419, little more than one cell of 1000 / 64 =
    // 15.625 in each direction. The last five share x = 900 with y = 150, 300, 450, 600 and 750,
    // so each stands alone.
    for (int i = 0; i < 500; ++i) {
        xs[static_cast<size_t>(i)] = static_cast<float>(i < 495 ? 400 + i % 20 : 900);
        ys[static_cast<size_t>(i)] = static_cast<float>(i < 495 ? 400 + i / 25 : 150 * (i - 494));
    }
    setColumn("S", 0, xs);
    setColumn("S", 1, ys);
    // The expected layers come from the same chain that the plot must follow: bin, smooth with the
    // sigma for this resolution, then take the scale from the smoothed counts. Passing the raw
    // counts on at any step would give other pixels and lines.
    const MDC::CountGrid grid = MDC::binCounts(xs, ys, t, t, 64, false);
    const auto smoothed = MDC::smoothCounts(grid.counts, 64, MDC::smoothingSigma(64));
    const double scale = MDC::densityScaleMax(smoothed, 500, false);

    JSONObject density = payload("density", 500);
    density.set("resolution", JSONValue(int64_t{64}));
    // Goes with the final false in the densityRGBA call below. LargePlotsMatchTheGridRoutines
    // leaves the key out and expects true there, so between them the two tests cover both
    // settings.
    density.set("colorMode", JSONValue("color"));
    Recording backend;
    const PlotGPUData d = build(density, backend);
    ASSERT_TRUE(d.densityTexture);
    EXPECT_EQ(d.densityTexture->pixelWidth, 64);
    EXPECT_EQ(Recording::contents(*d.densityTexture)->rgba, MDC::densityRGBA(smoothed, 64, scale, 0.42, false));
    EXPECT_FALSE(d.pointBuffer);

    // A resolution of 0 is raised to 1 and still gives a texture, one pixel wide, in place of an
    // empty or failed one.
    density.set("resolution", JSONValue(int64_t{0}));
    EXPECT_EQ(build(density, backend).densityTexture->pixelWidth, 1);

    JSONObject contour = payload("contour", 500);
    contour.set("resolution", JSONValue(int64_t{64}));
    const PlotGPUData c = build(contour, backend);
    const auto levels = MDC::contourLevels(6);
    EXPECT_EQ(*Recording::records<GeomVertexGPU>(c.polyGeomBuffer),
              MDC::contourVertices(smoothed, 64, scale, c.plotArea, levels, 1.0f, true));
    // Contour dots are the events whose smoothed cell is too sparse for the lowest contour, hence
    // the threshold scale * levels[0]. The blob lies above it and the five lone events below, so
    // exactly five dots remain.
    EXPECT_EQ(*Recording::records<PointVertexGPU>(c.pointBuffer),
              MDC::contourDotVertices(xs, ys, t, t, c.plotArea, 64, smoothed, scale * levels[0]));
    EXPECT_EQ(c.pointCount, 5);
    EXPECT_EQ(c.pointSizeCSS, 300.0f / 64);

    // Turns off just the dots: the contour lines are still built, and the point size returns to
    // the 1 of an untouched frame.
    contour.set("contourShowDots", JSONValue(false));
    const PlotGPUData noDots = build(contour, backend);
    EXPECT_FALSE(noDots.pointBuffer);
    EXPECT_EQ(noDots.pointCount, 0);
    EXPECT_EQ(noDots.pointSizeCSS, 1.0f);
    EXPECT_GT(noDots.polyGeomVertexCount, 0);
}

// MARK: series

TEST_F(PlotCloudBuilderTest, HistogramSeriesStyles) {
    addRamp("S", 200);
    JSONObject entry;
    entry.set("fill", JSONValue("#ff0000"));
    entry.set("fillAlpha", JSONValue(0.5));
    JSONObject second;
    second.set("gateChain", list({JSONValue(rangeGate(2, -1, 4.5))}));
    second.set("stroke", list({JSONValue(0.0), JSONValue(0.0), JSONValue(1.0)}));
    second.set("lineWidth", JSONValue(3.0));
    JSONObject p = payload("hist", 200);
    p.set("series", list({JSONValue(entry), JSONValue(second)}));
    p.set("histNorm", JSONValue("own-peak"));
    Recording backend;
    const PlotGPUData d = build(p, backend);

    std::vector<float> all(200), low;
    for (int i = 0; i < 200; ++i) {
        all[static_cast<size_t>(i)] = static_cast<float>(i);
        // Repeats the second entry's gate by hand: remainders 0 to 4 pass, so 100 of the 200
        // values stay, in event order.
        if (i % 10 <= 4) low.push_back(static_cast<float>(i));
    }
    // The first fill is the opaque red from "#ff0000" with its alpha taken from fillAlpha, and 1.6
    // is the width used when none is given. The second has no fill, so it gets the default blue at
    // 0.2 with its own blue stroke at width 3.
    const std::vector<MDC::HistSeries> series = {{all, {1, 0, 0, 0.5f}, kBlue, 1.6f},
                                                 {low, {kBlue.r, kBlue.g, kBlue.b, 0.2f}, {0, 0, 1, 1}, 3.0f}};
    const auto want = MDC::histogramOverlayVertices(std::span<const MDC::HistSeries>(series),
                                                    PlotTransform::make("linear", {{"linMin", 0}, {"linMax", 1000}}, 1000),
                                                    60, 8, 300, 200, 0.85, "own-peak", 1);
    const auto got = Recording::records<GeomVertexGPU>(d.polyGeomBuffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, want);
    // The first series' area is half-transparent red.
    EXPECT_EQ(got->front().packedColor, GeomVertexGPU::packColor(Float4{1, 0, 0, 0.5f}));
}

// A series that cannot be read is skipped on its own and does not stop the others. The three bad
// entries are an unregistered file, a gate on a missing column and a bare number; they stand
// before the good one, so giving up at the first failure would leave no dots.
TEST_F(PlotCloudBuilderTest, SeriesWithoutDataAreLeftOut) {
    addRamp("S", 30);
    JSONObject unknown;
    unknown.set("fileId", JSONValue("not-registered"));
    unknown.set("stroke", JSONValue("#f00"));
    JSONObject badChain;
    badChain.set("gateChain", list({JSONValue(rangeGate(9, 0, 1))}));
    JSONObject good;
    good.set("stroke", JSONValue("#00f"));
    // An entry's own total overrides the plot's 30, so 12 dots are expected. Its stroke also
    // replaces the density colours that a pseudo plot would otherwise give.
    good.set("tot", JSONValue(int64_t{12}));
    JSONObject p = payload("pseudo", 30);
    p.set("series", list({JSONValue(unknown), JSONValue(badChain), JSONValue(5.0), JSONValue(good)}));
    Recording backend;
    const PlotGPUData d = build(p, backend);
    const auto dots = Recording::records<PointVertexGPU>(d.pointBuffer);
    ASSERT_TRUE(dots);
    ASSERT_EQ(dots->size(), 12u);
    for (const PointVertexGPU& v : *dots) EXPECT_EQ(v.color, (Float4{0, 0, 1, 1}));

    // With every series left out there is nothing to draw, and the plot's
    // own population is not drawn in their place.
    p.set("series", list({JSONValue(unknown)}));
    const PlotGPUData none = build(p, backend);
    EXPECT_FALSE(none.pointBuffer);
    EXPECT_EQ(none.pointCount, 0);
}

// MARK: threads and files

TEST_F(PlotCloudBuilderTest, SameBytesOnOneThreadAndOnEight) {
    constexpr int kEvents = 300000;
    std::mt19937 rng(11);
    std::normal_distribution<float> a(400, 150), b(600, 120);
    std::vector<float> x(kEvents), y(kEvents), z(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        x[static_cast<size_t>(i)] = a(rng);
        y[static_cast<size_t>(i)] = b(rng);
        z[static_cast<size_t>(i)] = static_cast<float>(i % 7);
    }
    setColumn("S", 0, x);
    setColumn("S", 1, y);
    setColumn("S", 2, z);
    JSONObject rect;
    {
        JSONObject geom;
        geom.set("x0", JSONValue(100.0));
        geom.set("x1", JSONValue(800.0));
        geom.set("y0", JSONValue(200.0));
        geom.set("y1", JSONValue(1000.0));
        rect.set("type", JSONValue("rect"));
        rect.set("xChan", JSONValue(int64_t{0}));
        rect.set("yChan", JSONValue(int64_t{1}));
        rect.set("geom", JSONValue(geom));
    }
    auto run = [&] {
        std::vector<std::vector<uint8_t>> bytes;
        for (const char* type : {"density", "contour", "pseudo", "dot", "hist"}) {
            JSONObject p = payload(type, kEvents);
            p.set("resolution", JSONValue(int64_t{256}));
            // The chain has a gate on two channels followed by one on a third, which passes
            // remainders 1 to 5 of 7. Each plot thus goes through gating as well as drawing with
            // the worker count under test.
            p.set("gateChain", list({JSONValue(rect), JSONValue(rangeGate(2, 0.5, 5.5))}));
            // A new backend for each type keeps the recorded order fixed: the buffers of this plot
            // in the order they were made, then its textures. That lets the two runs be compared
            // entry by entry.
            Recording backend;
            const PlotGPUData d = build(p, backend);
            for (const auto& buffer : backend.buffers()) bytes.push_back(buffer->bytes);
            for (const auto& texture : backend.textures()) bytes.push_back(texture->rgba);
        }
        return bytes;
    };
    std::vector<std::vector<uint8_t>> serial, parallel;
    {
        WorkerCount one(1);
        serial = run();
    }
    {
        WorkerCount eight(8);
        parallel = run();
    }
    ASSERT_EQ(serial.size(), 6u);  // texture, lines + dots, dots, dots, histogram
    EXPECT_TRUE(serial == parallel);
}

// A backend that keeps the blocks handed to it as the render device does.
class KeepingBackend : public RenderBackend {
public:
    struct Kept : GPUResource {
        explicit Kept(std::shared_ptr<const RecordBlock> b) : block(std::move(b)) {}
        std::shared_ptr<const RecordBlock> block;
    };
    using RenderBackend::makeBuffer;
    std::optional<GPUBuffer> makeBuffer(const void*, int64_t length, int64_t stride) override {
        if (length < 1 || stride < 1) return std::nullopt;
        return GPUBuffer{std::make_shared<GPUResource>(), length};
    }
    std::optional<GPUTexture> makeTexture(std::span<const uint8_t>, int64_t width, int64_t height) override {
        return GPUTexture{std::make_shared<GPUResource>(), width, height};
    }
    std::optional<GPUBuffer> adoptBuffer(std::shared_ptr<const RecordBlock> block, int64_t length,
                                         int64_t) override {
        return GPUBuffer{std::make_shared<Kept>(std::move(block)), length};
    }
    // Gives null both for an absent buffer and for one that was copied through makeBuffer, so a
    // non-null result shows that the block was adopted. The pointer is borrowed and is valid only
    // while the buffer's handle is alive.
    static const RecordBlock* block(const std::optional<GPUBuffer>& buffer) {
        const auto* kept = buffer ? dynamic_cast<const Kept*>(buffer->handle.get()) : nullptr;
        return kept ? kept->block.get() : nullptr;
    }
};

// The records of a dot cloud are written once, into the block the backend
// keeps; once the plot's previous record is gone, rebuilding the plot writes
// into that record's pages again instead of fresh ones.
TEST_F(PlotCloudBuilderTest, ARebuiltDotCloudWritesIntoTheBlockOfTheBuildBefore) {
    constexpr int kEvents = 400000;  // 12.8 MB of dots: a pooled block
    std::vector<float> x(kEvents), y(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        x[static_cast<size_t>(i)] = static_cast<float>(i % 1000);
        y[static_cast<size_t>(i)] = static_cast<float>((i / 1000) % 1000);
    }
    setColumn("S", 0, x);
    setColumn("S", 1, y);
    // Starts from an empty pool, so a block left by an earlier test cannot be handed out here and
    // blur which pages are being reused.
    RecordBlock::releasePool();
    KeepingBackend backend;
    for (const char* type : {"dot", "pseudo"}) {
        const JSONObject p = payload(type, kEvents);
        // Held in an optional so that this record can be destroyed in the middle of the loop while
        // the later ones live on.
        std::optional<PlotGPUData> first = build(p, backend);
        const RecordBlock* block = KeepingBackend::block(first->pointBuffer);
        ASSERT_NE(block, nullptr) << type;
        EXPECT_EQ(first->pointCount, kEvents);
        EXPECT_EQ(block->size(), size_t{kEvents} * sizeof(PointVertexGPU));
        const std::byte* pages = block->data();
        // A copy, because the later rebuild writes into these same pages and there would be
        // nothing left to compare with.
        const std::vector<std::byte> bytes(pages, pages + block->size());

        // While the first record is drawn from, its block is not written.
        const PlotGPUData meanwhile = build(p, backend);
        EXPECT_NE(KeepingBackend::block(meanwhile.pointBuffer)->data(), pages) << type;
        EXPECT_EQ(std::memcmp(KeepingBackend::block(meanwhile.pointBuffer)->data(), bytes.data(), bytes.size()), 0);

        // Dropping the record gives up the last hold on its block. The block of `meanwhile` is
        // still in use, so the next build can get the first one's pages but not those.
        first.reset();
        const PlotGPUData again = build(p, backend);
        const RecordBlock* reused = KeepingBackend::block(again.pointBuffer);
        ASSERT_NE(reused, nullptr);
        EXPECT_EQ(reused->data(), pages) << type;
        EXPECT_EQ(std::memcmp(reused->data(), bytes.data(), bytes.size()), 0) << type;
    }
    RecordBlock::releasePool();
}

// Density plots bin straight from the columns through the population's
// positions, contour plots place their dots from the fractions they binned,
// and dot clouds are written into storage of their own: each must draw
// exactly what the grid routines draw from the gathered values, on the split
// paths too, and with pooled grids that an earlier plot of another size left
// behind.
TEST_F(PlotCloudBuilderTest, LargePlotsMatchTheGridRoutines) {
    constexpr int kEvents = 300000;
    std::mt19937 rng(5);
    std::normal_distribution<float> a(450, 200), b(550, 180);
    std::vector<float> x(kEvents), y(kEvents), z(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        x[static_cast<size_t>(i)] = a(rng);
        y[static_cast<size_t>(i)] = b(rng);
        // The gate used below keeps remainders 1 to 3 of 5. Events 7 and 8 have remainders 2 and 3
        // and pass with their NaN and infinite values; event 9 has remainder 4, so its -∞ is seen
        // only when the whole population is plotted.
        z[static_cast<size_t>(i)] = static_cast<float>(i % 5);
    }
    // Values the axis cannot place: NaN and ±∞ land in the edge cells.
    x[7] = std::numeric_limits<float>::quiet_NaN();
    y[8] = std::numeric_limits<float>::infinity();
    x[9] = -std::numeric_limits<float>::infinity();
    setColumn("S", 0, x);
    setColumn("S", 1, y);
    setColumn("S", 2, z);
    const PlotTransform t = PlotTransform::make("linear", {{"linMin", 0}, {"linMax", 1000}}, 1000);
    const JSONValue chain = list({JSONValue(rangeGate(2, 0.5, 3.5))});
    const auto source = [&](int64_t ch) { return store.events("S", 0, ch); };
    const std::vector<GateDesc> gates = *PlotCloudBuilder::makeGateChain(*chain.ifArray());
    // The positions the chain selects, found separately from the build, serve to gather the
    // expected values. They must come from the same gates as the payload's chain, or the two sides
    // would describe different populations.
    const EventIndexList picked = *MetalGating::selectChain(kEvents, gates, source);

    struct Case {
        const char* name;
        bool gated;
        int64_t resolution;
        bool byCount;
        size_t workers;
    };
    // The order matters: the plot at 200 follows those at 1024, so the grids it takes from the
    // pool may be larger than it needs and hold old counts. A grid not cleared or sized correctly
    // would show up there.
    const Case cases[] = {
        {"gated, finest grid", true, 1024, false, 8},
        {"whole population, grids of the plot before", false, 1024, true, 8},
        {"gated, coarser grid after a finer one", true, 200, true, 8},
        {"gated, one worker", true, 300, false, 1},
    };
    for (const Case& c : cases) {
        // In force for the expected values and for the build alike, until the case ends.
        const WorkerCount workers(c.workers);
        const std::vector<float> gx = PlotCloudBuilder::gatherValues(x, c.gated ? &picked : nullptr, kEvents);
        const std::vector<float> gy = PlotCloudBuilder::gatherValues(y, c.gated ? &picked : nullptr, kEvents);
        const MDC::CountGrid grid = MDC::binCounts(gx, gy, t, t, c.resolution, false);
        const auto smoothed = MDC::smoothCounts(grid.counts, grid.n, MDC::smoothingSigma(grid.n));
        const double scale = MDC::densityScaleMax(smoothed, static_cast<int64_t>(gx.size()), c.byCount);

        for (const char* type : {"density", "contour", "dot", "pseudo"}) {
            JSONObject p = payload(type, kEvents);
            p.set("resolution", JSONValue(c.resolution));
            // The flag is passed as the integer 1 and not as a JSON boolean, and it must still
            // switch the scale to the count-based one.
            if (c.byCount) p.set("normalizeByCount", JSONValue(int64_t{1}));
            if (c.gated) p.set("gateChain", chain);
            Recording backend;
            const PlotGPUData d = build(p, backend);
            if (std::string(type) == "density") {
                ASSERT_TRUE(d.densityTexture) << c.name;
                EXPECT_EQ(Recording::contents(*d.densityTexture)->rgba,
                          MDC::densityRGBA(smoothed, grid.n, scale, 0.42, true))
                    << c.name;
                continue;
            }
            if (std::string(type) != "contour") {
                EXPECT_EQ(*Recording::records<PointVertexGPU>(d.pointBuffer),
                          MDC::dotVertices(gx, gy, t, t, d.plotArea, c.resolution, 0.42, c.byCount,
                                           std::string(type) == "dot"))
                    << c.name << " " << type;
                continue;
            }
            const auto levels = MDC::contourLevels(6);
            EXPECT_EQ(*Recording::records<GeomVertexGPU>(d.polyGeomBuffer),
                      MDC::contourVertices(smoothed, grid.n, scale, d.plotArea, levels, 1.0f, true))
                << c.name;
            const auto dots = MDC::contourDotVertices(gx, gy, t, t, d.plotArea, grid.n, smoothed, scale * levels[0]);
            // Without this, two empty lists would compare equal and the check of the dots would
            // prove nothing.
            ASSERT_FALSE(dots.empty()) << c.name;
            EXPECT_EQ(*Recording::records<PointVertexGPU>(d.pointBuffer), dots) << c.name;
        }
    }
}

// The pairs a gathering build would draw: the values at the positions that
// lie inside both columns, or without positions the first `count` events
// (held to the columns).
std::pair<std::vector<float>, std::vector<float>> gatheredPairs(const std::vector<float>& x,
                                                                const std::vector<float>& y,
                                                                const EventIndexList* positions, size_t count) {
    std::vector<float> gx, gy;
    const size_t size = std::min(x.size(), y.size());
    if (positions) {
        for (int32_t i : *positions) {
            if (i < 0 || static_cast<size_t>(i) >= size) continue;
            gx.push_back(x[static_cast<size_t>(i)]);
            gy.push_back(y[static_cast<size_t>(i)]);
        }
    } else {
        const size_t m = std::min(count, size);
        gx.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(m));
        gy.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(m));
    }
    return {std::move(gx), std::move(gy)};
}

// The positions a density plot bins through may name events past a column's
// end; those pairs are left out and not counted, as gathering leaves them out.
TEST(PlotCloudDensity, BinningThroughPositions) {
    std::vector<float> x(150000), y(120000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i % 1000);
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<float>((i * 7) % 1000);
    const MDC::AxisMap f = MDC::AxisMap::forTransform("linear", {{"linMin", 0}, {"linMax", 1000}}, 1000);
    EventIndexList everyOther;
    // 70000 positions, of which the 10000 from 120000 on have an x value but no y value; 60000
    // pairs are left to bin.
    for (int32_t i = 0; i < 140000; i += 2) everyOther.push_back(i);
    const EventIndexList hostile{-5, 3, 119999, 120000, 149999, 1 << 30, 17};
    struct Case {
        const char* name;
        const EventIndexList* positions;
        size_t count;
        int64_t n;
    };
    const Case cases[] = {
        {"positions past the shorter column", &everyOther, 0, 512},
        {"out-of-range positions", &hostile, 0, 64},
        {"first events", nullptr, 100000, 1024},
        {"count beyond the columns", nullptr, 999999, 128},
        {"nothing", nullptr, 0, 16},
    };
    for (const size_t workers : {size_t{1}, size_t{8}}) {
        const WorkerCount w(workers);
        for (const Case& c : cases) {
            const auto [gx, gy] = gatheredPairs(x, y, c.positions, c.count);
            const MDC::CountGrid want = MDC::binCounts(gx, gy, f, f, c.n, true);
            const MDC::DensityBuffersLease buffers;
            MDC::CountGrid got;
            const std::span<const int32_t> positions =
                c.positions ? std::span<const int32_t>(*c.positions) : std::span<const int32_t>();
            // Whether positions apply is passed as a flag of its own, because the span is empty
            // without positions and would look the same for a selection that picked nothing. The
            // count matters only when the flag is false. The return value is the number of pairs
            // binned, not the number of positions.
            const size_t pairs = MDC::binSelectedInto(x, y, positions, c.positions != nullptr, c.count, f, f, c.n,
                                                      true, got, &*buffers);
            EXPECT_EQ(pairs, gx.size()) << c.name;
            EXPECT_EQ(got.counts, want.counts) << c.name;
            EXPECT_EQ(got.scaleMax, want.scaleMax) << c.name;

            // The fractions path bins the same grid.
            std::vector<double> tx(gx.size()), ty(gx.size());
            MDC::mapFractions(gx, gy, f, f, tx.data(), ty.data());
            MDC::CountGrid fromFractions;
            MDC::binFractionsInto(tx, ty, c.n, true, fromFractions);
            EXPECT_EQ(fromFractions.counts, want.counts) << c.name;
        }
    }
}

// Dot clouds are written through the population's positions into raw
// storage: the same records as dotVertices over the gathered values, byte
// for byte, when positions outside a column are left out in any piece of the
// split passes (later dots move up), on one worker and on eight.
TEST(PlotCloudDots, DotsThroughPositions) {
    std::vector<float> x(150000), y(120000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>((i * 13) % 1000);
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<float>((i * 7) % 1000);
    const MDC::AxisMap f = MDC::AxisMap::forTransform("linear", {{"linMin", 0}, {"linMax", 1000}}, 1000);
    const PlotGPUData::Area area{60, 8, 300, 200};
    EventIndexList everyOther;
    for (int32_t i = 0; i < 140000; i += 2) everyOther.push_back(i);
    // Left-out positions early in the first pieces, then 100000 good ones.
    EventIndexList holesFirst;
    // Every seventh of these 70000 entries is a hole, -3 when i is odd and 1 << 30 when it is
    // even, which makes 10000 holes on both sides of the valid range. The 100000 entries after
    // them are good, so 160000 dots remain and the last ones must move up by 10000 places.
    for (int32_t i = 0; i < 70000; ++i) holesFirst.push_back(i % 7 == 0 ? (i % 2 ? -3 : 1 << 30) : i);
    for (int32_t i = 0; i < 100000; ++i) holesFirst.push_back(i + 10000);
    const EventIndexList hostile{-5, 3, 119999, 120000, 149999, 1 << 30, 17};
    struct Case {
        const char* name;
        const EventIndexList* positions;
        size_t count;
    };
    const Case cases[] = {
        {"positions past the shorter column", &everyOther, 0},
        {"left-out positions in early pieces", &holesFirst, 0},
        {"out-of-range positions", &hostile, 0},
        {"first events", nullptr, 100000},
        {"count beyond the columns", nullptr, 999999},
        {"nothing", nullptr, 0},
    };
    for (const size_t workers : {size_t{1}, size_t{8}}) {
        const WorkerCount w(workers);
        for (const Case& c : cases) {
            const auto [gx, gy] = gatheredPairs(x, y, c.positions, c.count);
            const std::span<const int32_t> positions =
                c.positions ? std::span<const int32_t>(*c.positions) : std::span<const int32_t>();
            // The writer does not know beforehand how many positions will be left out, so the
            // storage has room for each of them. Without positions, the shorter column, y, sets
            // the limit.
            const size_t room = c.positions ? c.positions->size() : std::min(c.count, y.size());
            for (const bool plain : {true, false}) {
                for (const int64_t n : {int64_t{64}, int64_t{1024}}) {
                    const std::vector<PointVertexGPU> want =
                        MDC::dotVertices(gx, gy, f, f, area, n, 0.42, !plain, plain);
                    // One record more than could be needed, filled with values no dot can have: x
                    // = -1 is left of the area and a colour of 9 is outside 0 to 1. Any stray
                    // write is therefore visible.
                    std::vector<PointVertexGPU> got(room + 1, PointVertexGPU({-1, -1}, {9, 9, 9, 9}));
                    const size_t dots =
                        MDC::dotVerticesSelectedInto(x, y, positions, c.positions != nullptr, c.count, f, f, area, n,
                                                     0.42, !plain, plain, reinterpret_cast<std::byte*>(got.data()));
                    ASSERT_EQ(dots, want.size()) << c.name;
                    EXPECT_EQ(std::memcmp(got.data(), want.data(), dots * sizeof(PointVertexGPU)), 0)
                        << c.name << (plain ? " plain" : " coloured") << " n " << n << " workers " << workers;
                    // Nothing is written past the dots.
                    EXPECT_EQ(got[dots], PointVertexGPU({-1, -1}, {9, 9, 9, 9})) << c.name;
                }
            }
        }
    }
}

// Takes the whole way from a file on disk, through registration, to the dots, where the other
// tests insert their columns directly. The values are stored event by event, with the two channels
// next to each other.
TEST(PlotCloudBuilderFile, ReadsARegisteredFcsFile) {
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A", .range = "1024"}, {.name = "SSC-A", .range = "1024"}};
    for (int i = 0; i < 40; ++i) f.values.insert(f.values.end(), {double(i * 10), double(400 - i * 10)});
    // Declared before the store, so it is destroyed after it and the file's directory object
    // outlives the store that reads from it.
    const testsupport::ScratchDir dir("plotcloud");
    const std::filesystem::path path = dir.write("f.fcs", SyntheticFCSWriter::write(f));
    NativeFcsStore store{std::make_shared<MetalEventStore>()};
    store.registerFile("F", path, std::nullopt);
    JSONObject p;
    p.set("graphType", JSONValue("dot"));
    p.set("fileId", JSONValue("F"));
    p.set("tot", JSONValue(int64_t{40}));
    p.set("xChan", JSONValue(int64_t{0}));
    p.set("yChan", JSONValue(int64_t{1}));
    p.set("xTrans", JSONValue(linearAxis(1024)));
    p.set("yTrans", JSONValue(linearAxis(1024)));
    // Event i has 400 - 10 * i on channel 1, so i = 0 to 25 pass. The last of them is exactly 150,
    // which means that the lower bound itself belongs to the gate; leaving it out would give 25
    // dots.
    p.set("gateChain", list({JSONValue(rangeGate(1, 150, 1e9))}));
    Recording backend;
    const PlotGPUData d = PlotCloudBuilder::buildCloudGPUData(p, frame(), &backend, store);
    EXPECT_EQ(d.pointCount, 26);  // SSC 400 … 150
}

}  // namespace
