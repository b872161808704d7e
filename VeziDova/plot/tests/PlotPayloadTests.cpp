/*
 * Checks how PlotPayloadBuilder turns a PlotItem, together with a workspace, gates and channels,
 * into the JSON object that describes one plot. Tests fill a Sample, call its payload() and read
 * the result back through small typed accessors, which report a missing or mistyped key as a test
 * failure instead of crashing on it. Key lists are compared in order, so they pin both which keys
 * appear and where. The remaining cases cover defaults, clamping of odd numbers, the gate chain
 * and the frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/Checked.h"
#include "testsupport/Builders.h"

namespace {

using testsupport::channel;

// Also what number() returns after a failure: NaN equals nothing, so a comparison on that result
// fails too.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Rectangles on X and Y; the tests vary where they hang.
GateObj gate(const std::string& id, std::optional<std::string> parent, GateGeom geom = {}) {
    // The 0 and 1 are the x and y channel indices, which the gate chain test reads back as xChan
    // and yChan.
    return testsupport::gate(id, "rect", 0, 1, std::move(geom), std::move(parent));
}

// Two linear channels, both running from 0 to 1000, so expected positions can be worked out by
// hand. The transform and range maps are keyed by channel name, so "X" and "Y" must match the
// names in channels.
struct Sample {
    FlowWorkspace workspace;
    FileWs gateData;
    std::vector<FCSChannel> channels = {channel("X", 1000), channel("Y", 1000)};

    Sample() {
        workspace.axisTrans = {{"X", "linear"}, {"Y", "linear"}};
        workspace.linParams = {{"X", {{"min", 0}, {"max", 1000}}}, {"Y", {{"min", 0}, {"max", 1000}}}};
    }
    // The gate's id goes into the drawing list before the gate itself is moved. In the second
    // statement std::move is only a cast, so g.id is still intact when it is used as the map key.
    void add(GateObj g) {
        gateData.gateOrder.push_back(g.id);
        gateData.gates[g.id] = std::move(g);
    }
    // Fixes the file id, version 3 and a total of 5000 events, the values the tests look for under
    // fileId, ver and tot. It reads the members at call time, so gates must be added first.
    JSONObject payload(const PlotItem& item, std::optional<int64_t> filter = std::nullopt) const {
        return PlotPayloadBuilder::payload(item, workspace, gateData, channels, "file-1", 3, 5000, filter);
    }
};

// Keeps the object's own iteration order, so comparing the result with a list also checks the
// order of the keys.
std::vector<std::string> keys(const JSONObject& o) {
    std::vector<std::string> out;
    for (const auto& [k, v] : o) out.push_back(k);
    return out;
}

// Keys expected whatever the item holds. Those that depend on channels or gates follow them and
// are named by each test through withFixed().
const std::vector<std::string> kFixedKeys = {
    "plotId",       "kind",       "graphType", "tileW",           "tileH",
    "opaqueBg",     "plotArea",   "fileId",    "ver",             "tot",
    "xChan",        "yChan",      "resolution", "gamma",          "colorMode",
    "contourShowDots", "contourLevelCount", "normalizeByCount", "histHeightScale", "histNorm",
    "histSmoothRadius"};

std::vector<std::string> withFixed(std::initializer_list<std::string> more) {
    std::vector<std::string> out = kFixedKeys;
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

double number(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    if (!v || !v->ifNumber()) {
        ADD_FAILURE() << "no number under " << key;
        return kNaN;
    }
    return *v->ifNumber();
}

// An integer key holds a whole number; a float key any finite number.
int64_t integer(const JSONObject& o, const char* key) {
    // Casting back and comparing catches a fraction that the conversion might drop. If there is no
    // integer at all, the smallest int64 comes back, a value no test here expects.
    const std::optional<int64_t> v = base::checkedToInt64(number(o, key));
    EXPECT_TRUE(v && static_cast<double>(*v) == number(o, key)) << key << " is not a whole number";
    return v.value_or(std::numeric_limits<int64_t>::min());
}

std::string text(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    if (!v || !v->ifString()) {
        ADD_FAILURE() << "no text under " << key;
        return {};
    }
    return *v->ifString();
}

// The fallback false would satisfy an EXPECT_FALSE, so it is ADD_FAILURE that makes a missing key
// count as a failure.
bool flag(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    if (!v || !v->ifBool()) {
        ADD_FAILURE() << "no boolean under " << key;
        return false;
    }
    return *v->ifBool();
}

// Relies on plotArea being present as an object, which holds because it is one of the fixed keys.
CGRect area(const JSONObject& p) {
    const JSONObject& a = *p.find("plotArea")->ifObject();
    return {number(a, "x"), number(a, "y"), number(a, "w"), number(a, "h")};
}

TEST(PlotPayload, AnEmptyItemTakesEveryDefault) {
    const Sample s;
    // Calls the builder directly with no channels. Even the default xChan of 0 then refers to
    // nothing, so xTrans, yTrans, frame and gates are absent and gateChain is the only key after
    // the fixed ones.
    const JSONObject p = PlotPayloadBuilder::buildPayload(PlotItem{}, {}, {}, {}, {}, {}, {}, {}, "f", 7, 42);
    EXPECT_EQ(keys(p), withFixed({"gateChain"}));
    EXPECT_EQ(text(p, "plotId"), "");
    EXPECT_EQ(text(p, "kind"), "density");
    EXPECT_EQ(text(p, "graphType"), "pseudo");
    EXPECT_EQ(number(p, "tileW"), 0);
    EXPECT_EQ(number(p, "tileH"), 0);
    EXPECT_FALSE(flag(p, "opaqueBg"));
    // The numbers fit margins of 60 left, 8 top, 10 right and 52 bottom around a centred square
    // with a side of at least 10. For a 0 by 0 tile, x = 60 + (-70 - 10) / 2 = 20 and y = 8 + (-60
    // - 10) / 2 = -27.
    EXPECT_EQ(area(p), (CGRect{20, -27, 10, 10}));
    EXPECT_EQ(keys(*p.find("plotArea")->ifObject()), (std::vector<std::string>{"x", "y", "w", "h"}));
    EXPECT_EQ(text(p, "fileId"), "f");
    EXPECT_EQ(integer(p, "ver"), 7);
    EXPECT_EQ(integer(p, "tot"), 42);
    EXPECT_EQ(integer(p, "xChan"), 0);
    EXPECT_EQ(integer(p, "yChan"), -1);
    EXPECT_EQ(integer(p, "resolution"), 128);
    EXPECT_EQ(number(p, "gamma"), 0.42);
    EXPECT_EQ(text(p, "colorMode"), "mono");
    EXPECT_TRUE(flag(p, "contourShowDots"));
    EXPECT_EQ(integer(p, "contourLevelCount"), 6);
    EXPECT_EQ(integer(p, "normalizeByCount"), 0);
    EXPECT_EQ(number(p, "histHeightScale"), 0.85);
    EXPECT_EQ(text(p, "histNorm"), "group-peak");
    EXPECT_EQ(integer(p, "histSmoothRadius"), 1);
    EXPECT_TRUE(p.find("gateChain")->ifArray()->empty());
    EXPECT_TRUE(isValidJSONDocument(JSONValue(p)));
}

// Graph types match by exact case, so "Dot" falls back to density like an unset type. A histogram
// has no yTrans even though yChan names a valid channel.
TEST(PlotPayload, KindFollowsTheGraphType) {
    const Sample s;
    struct Case {
        std::optional<std::string> graphType;
        const char* kind;
        bool yTrans;
    } cases[] = {
        {std::nullopt, "density", true}, {"pseudo", "density", true}, {"contour", "density", true},
        {"density", "density", true},    {"dot", "dot", true},         {"hist", "hist", false},
        {"Dot", "density", true},
    };
    for (const Case& c : cases) {
        PlotItem item;
        item.graphType = c.graphType;
        item.yChan = 1;
        const JSONObject p = s.payload(item);
        EXPECT_EQ(text(p, "kind"), c.kind) << c.graphType.value_or("(none)");
        EXPECT_EQ(p.contains("yTrans"), c.yTrans) << c.graphType.value_or("(none)");
        EXPECT_TRUE(p.contains("xTrans"));
        EXPECT_TRUE(p.contains("frame"));
    }
}

TEST(PlotPayload, ChannelsOutsideTheListLeaveOutAxesFrameAndGates) {
    Sample s;
    s.add(gate("g", std::nullopt, GateGeom{}));
    // With two channels, 2 is the first index past the end. The int64 extremes would show up a
    // bounds check that wraps or narrows. yTrans stays because yChan is valid by itself, while the
    // gate that was added must not appear.
    for (int64_t x : {int64_t{2}, int64_t{-1}, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        PlotItem item;
        item.xChan = x;
        item.yChan = 1;
        const JSONObject p = s.payload(item);
        EXPECT_EQ(keys(p), withFixed({"yTrans", "gateChain"})) << x;
    }
    PlotItem item;
    // A bad y channel costs less than a bad x channel: xChan 0 is valid, so the frame is still
    // built, only with no y ticks.
    item.yChan = 9;
    const JSONObject p = s.payload(item);
    EXPECT_FALSE(p.contains("yTrans"));
    EXPECT_TRUE(p.find("frame")->ifObject()->find("yTicks")->ifArray()->empty());
}

// w and h win over plotW and plotH, and 0 is the last resort; a value that is not finite passes
// the choice on to the next one.
TEST(PlotPayload, TileSizeFromTheItem) {
    const Sample s;
    struct Case {
        std::optional<double> w, h, plotW, plotH;
        double tileW, tileH;
    } cases[] = {
        {std::nullopt, std::nullopt, 320, 240, 320, 240},
        {400, 300, 320, 240, 400, 300},
        {kNaN, kInf, 320, 240, 320, 240},  // not finite: as if unset
        {kNaN, -kInf, kNaN, std::nullopt, 0, 0},
        {1e300, -1e300, std::nullopt, std::nullopt, 1e7, -1e7},  // held to a sane tile
    };
    for (const Case& c : cases) {
        PlotItem item;
        item.w = c.w;
        item.h = c.h;
        item.plotW = c.plotW;
        item.plotH = c.plotH;
        const JSONObject p = s.payload(item);
        EXPECT_EQ(number(p, "tileW"), c.tileW);
        EXPECT_EQ(number(p, "tileH"), c.tileH);
        // The plot area must come from the clamped tile size, not from the raw numbers in the
        // item.
        EXPECT_EQ(area(p), PlotPayloadBuilder::plotRect(c.tileW, c.tileH, false));
    }
    PlotItem item;
    item.w = 400;
    item.h = 300;
    item.freeAspect = true;
    // With a free aspect the area fills the tile inside its margins instead of being square: 400 -
    // 70 = 330 and 300 - 60 = 240.
    EXPECT_EQ(area(s.payload(item)), (CGRect{60, 8, 330, 240}));
}

TEST(PlotPayload, ResolutionAndContourLevelsAreTruncatedAndHeldToTheSettingsRange) {
    const Sample s;
    struct Case {
        std::optional<double> value;
        int64_t resolution;
        int64_t levels;
    } cases[] = {
        {std::nullopt, 128, 6}, {128.9, 128, 12},     {256, 256, 12},      {1e6, 1024, 12},
        {1e300, 1024, 12},      {0, 64, 2},           {-5, 64, 2},         {63.9, 64, 12},
        {1024.5, 1024, 12},     {kNaN, 128, 6},       {kInf, 128, 6},      {-kInf, 128, 6},
        {2.7, 64, 2},           {6.9, 64, 6},         {12.9, 64, 12},
    };
    for (const Case& c : cases) {
        PlotItem item;
        item.resolution = c.value;
        item.contourLevelCount = c.value;
        const JSONObject p = s.payload(item);
        const std::string what = c.value ? std::to_string(*c.value) : "(none)";
        EXPECT_EQ(integer(p, "resolution"), c.resolution) << what;
        EXPECT_EQ(integer(p, "contourLevelCount"), c.levels) << what;
    }
}

// Only an explicit false turns smoothing off; unset counts as on. The amount is rounded, not
// truncated (2.5 gives 3, 0.49 gives 0), then held to 0…200. A missing or non-finite amount gives
// 1.
TEST(PlotPayload, HistSmoothRadius) {
    struct Case {
        std::optional<bool> smooth;
        std::optional<double> amount;
        int64_t radius;
    } cases[] = {
        {false, 5, 0},          {std::nullopt, 2.5, 3},  {std::nullopt, -4, 0},   {true, std::nullopt, 1},
        {true, 0.49, 0},        {true, -2.5, 0},         {true, kNaN, 1},         {true, kInf, 1},
        {true, 1e300, 200},     {true, 199.6, 200},      {true, 20, 20},
    };
    for (const Case& c : cases) {
        PlotItem item;
        item.histSmooth = c.smooth;
        item.histSmoothAmount = c.amount;
        EXPECT_EQ(PlotPayloadBuilder::histSmoothRadius(item), c.radius) << c.amount.value_or(-999);
    }
}

TEST(PlotPayload, ItemSettingsAreCopiedWithTheirTypes) {
    const Sample s;
    PlotItem item;
    item.id = "plot-9";
    item.opaqueBg = true;
    item.colorGamma = 0.7;
    item.colorMode = "color";
    item.contourShowDots = false;
    item.normalizeByCount = true;
    // NaN cannot be copied into the payload, so the default 0.85 is expected below.
    item.histHeightScale = kNaN;
    item.histNorm = "area";
    const JSONObject p = s.payload(item);
    EXPECT_EQ(text(p, "plotId"), "plot-9");
    EXPECT_TRUE(flag(p, "opaqueBg"));
    EXPECT_EQ(number(p, "gamma"), 0.7);
    EXPECT_EQ(text(p, "colorMode"), "color");
    EXPECT_FALSE(flag(p, "contourShowDots"));
    // The boolean setting is written as the number 1, not as true.
    EXPECT_EQ(integer(p, "normalizeByCount"), 1);
    EXPECT_EQ(number(p, "histHeightScale"), 0.85);
    EXPECT_EQ(text(p, "histNorm"), "area");
    EXPECT_EQ(text(p, "fileId"), "file-1");
    EXPECT_EQ(integer(p, "ver"), 3);
    EXPECT_EQ(integer(p, "tot"), 5000);
}

TEST(PlotPayload, GateChainRunsFromTheOutermostGate) {
    Sample s;
    // The child is added before its parent, so the expected order can only come from following
    // parent links. A names a parent that does not exist: the walk ends there and keeps what it
    // has found.
    s.add(gate("P", "A"));
    s.add(gate("A", "missing"));
    PlotItem item;
    item.popId = "P";
    const JSONObject p = s.payload(item);
    const JSONValue::Array& chain = *p.find("gateChain")->ifArray();
    ASSERT_EQ(chain.size(), 2u);
    const GateObj& a = s.gateData.gates.at("A");
    EXPECT_TRUE(chain[0].equals(JSONValue(PlotPayloadBuilder::gateInPlotSpace(a, s.channels, s.workspace.axisTrans,
                                                                              {}, {}, s.workspace.linParams))));
    EXPECT_EQ(integer(*chain[0].ifObject(), "xChan"), 0);
    EXPECT_EQ(integer(*chain[1].ifObject(), "yChan"), 1);
    // An unknown parent leaves the event total alone, in contrast to a parent loop.
    EXPECT_EQ(integer(p, "tot"), 5000);

    item.popId.reset();
    EXPECT_TRUE(s.payload(item).find("gateChain")->ifArray()->empty());
}

// An empty chain alone would read as an ungated plot, so a loop also sets the total to 0. The axes
// are still described.
TEST(PlotPayload, ALoopedPopulationShowsNoEvents) {
    Sample s;
    s.add(gate("A", "B"));
    s.add(gate("B", "A"));
    PlotItem item;
    item.popId = "A";
    const JSONObject p = s.payload(item);
    EXPECT_TRUE(p.find("gateChain")->ifArray()->empty());
    EXPECT_EQ(integer(p, "tot"), 0);
    EXPECT_TRUE(p.contains("frame"));
}

TEST(PlotPayload, FrameAndGates) {
    Sample s;
    GateGeom box;
    box.x0 = 250;
    box.x1 = 750;
    box.y0 = 250;
    box.y1 = 750;
    GateObj g = gate("g", std::nullopt, box);
    g.groupId = 3;
    s.add(g);
    PlotItem item;
    item.w = 270;
    item.h = 260;  // plot area (60, 8, 200, 200)
    item.yChan = 1;
    const JSONObject p = s.payload(item);
    EXPECT_EQ(keys(p), withFixed({"xTrans", "yTrans", "gateChain", "frame", "gates"}));
    EXPECT_EQ(area(p), (CGRect{60, 8, 200, 200}));
    const JSONObject& frame = *p.find("frame")->ifObject();
    std::vector<double> xs;
    for (const JSONValue& t : *frame.find("xTicks")->ifArray()) xs.push_back(number(*t.ifObject(), "pos"));
    // The 200-point width covers 0 to 1000, so ticks 200 units apart lie 40 points apart, starting
    // at the area's left edge: 60 + 200 / 1000 * 200 = 100.
    EXPECT_EQ(xs, (std::vector<double>{60, 100, 140, 180, 220, 260}));
    const JSONValue::Array& gates = *p.find("gates")->ifArray();
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(number(*gates[0].ifObject(), "lineWidth"), 2.0);

    // A filter for another group hides the only gate, and with it the key.
    EXPECT_FALSE(s.payload(item, 2).contains("gates"));
    EXPECT_TRUE(s.payload(item, 3).contains("gates"));

    // The same gate gets line width 1.0 through this entry and 2.0 through payload().
    const JSONObject layout = PlotPayloadBuilder::payloadWithDefaultLineWidths(item, s.workspace, s.gateData,
                                                                              s.channels, "file-1", 3, 5000);
    EXPECT_EQ(number(*layout.find("gates")->ifArray()->at(0).ifObject(), "lineWidth"), 1.0);
}

TEST(PlotPayload, HostileItemsGiveAWritablePayload) {
    Sample s;
    s.add(gate("g", std::nullopt));
    // The largest finite values matter as well as NaN and infinity: adding or scaling them can
    // overflow to infinity, which JSON has no number for. The tiny 1e-308 does the same as a
    // divisor.
    const double values[] = {kNaN, kInf, -kInf, std::numeric_limits<double>::max(), -1e308, 1e-308, 0};
    for (const double v : values) {
        PlotItem item;
        item.w = v;
        item.h = v;
        item.plotW = v;
        item.plotH = v;
        item.resolution = v;
        item.contourLevelCount = v;
        item.colorGamma = v;
        item.histHeightScale = v;
        item.histSmoothAmount = v;
        item.tickFont = v;
        item.frameLineWidth = v;
        // A valid y channel and minor ticks bring the axis and tick calculations into play, not
        // just the copied settings.
        item.yChan = 1;
        item.minorTicksVisible = true;
        const JSONObject p = s.payload(item);
        EXPECT_NO_THROW(writeJSON(JSONValue(p))) << v;
    }
}

}  // namespace
