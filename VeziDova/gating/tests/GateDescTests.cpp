#include "VeziDova/gating/GateDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "VeziDova/gating/GatesSnapshotSync.h"

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Column = std::vector<float>;

EventIndexList all(size_t n) { return MetalGating::allIndices(static_cast<int64_t>(n)); }

// Both paths of the classification, which must agree.
EventIndexList select(const GateDesc& d, const Column& x, const std::optional<Column>& y) {
    const EventIndexList indices = all(x.size());
    std::optional<std::span<const float>> ys;
    if (y) ys = std::span<const float>(*y);
    const EventIndexList parallel = d.selectEvents(indices, x, ys, true);
    const EventIndexList serial = d.selectEventsSerial(indices, x, ys);
    EXPECT_EQ(parallel, serial) << d.type;
    return serial;
}

JSONValue obj(std::initializer_list<std::pair<const char*, JSONValue>> members) {
    JSONObject o;
    for (const auto& [k, v] : members) o.set(k, v);
    return JSONValue(std::move(o));
}

JSONValue arr(std::initializer_list<JSONValue> items) { return JSONValue(JSONValue::Array(items)); }

GateDesc make(const JSONValue& dictionary) { return GatesSnapshotSync::makeGateDesc(*dictionary.ifObject()); }

JSONValue channelDef() { return obj({{"kind", "linear"}, {"minRange", 0.0}, {"maxRange", 256.0}}); }
JSONValue linearTrans() { return obj({{"kind", "linear"}, {"params", obj({{"linMin", 0.0}, {"linMax", 100.0}})}}); }

std::function<double(double)> identity() {
    return [](double v) { return v; };
}

// ---- descriptors from dictionaries -----------------------------------------

TEST(GateDesc, EmptyDictionaryTakesEveryDefault) {
    const GateDesc d = make(obj({}));
    EXPECT_EQ(d.type, "");
    EXPECT_EQ(d.xChan, 0);
    EXPECT_EQ(d.yChan, -1);
    EXPECT_EQ(d.x0, 0);
    EXPECT_EQ(d.x1, 0);
    EXPECT_EQ(d.y0, 0);
    EXPECT_EQ(d.y1, 0);
    EXPECT_EQ(d.rx, 1);
    EXPECT_EQ(d.ry, 1);
    EXPECT_TRUE(d.sideHi);
    EXPECT_EQ(d.id, "");
    EXPECT_FALSE(d.parentId);
    EXPECT_FALSE(d.xTrans);
    EXPECT_FALSE(d.badChannel);
    const Column x = {1, kNaNf, -5};
    EXPECT_EQ(select(d, x, std::nullopt), all(3));
}

TEST(GateDesc, ChannelNumbers) {
    struct Case {
        const char* what;
        JSONValue dictionary;
        int64_t xChan, yChan;
        bool bad;
    } cases[] = {
        {"truncated", obj({{"xChan", 3.7}, {"yChan", -0.5}}), 3, 0, false},
        {"y missing", obj({{"xChan", 2.0}}), 2, -1, false},
        {"y as text", obj({{"xChan", 2.0}, {"yChan", "4"}}), 2, -1, false},
        {"x as text", obj({{"xChan", "4"}}), 0, -1, false},
        {"x as flag", obj({{"xChan", true}}), 0, -1, false},
        {"x beyond 64 bits", obj({{"xChan", 1e300}}), -1, -1, true},
        {"x at 2^63", obj({{"xChan", 9223372036854775808.0}}), -1, -1, true},
        {"x NaN", obj({{"xChan", kNaN}}), -1, -1, true},
        {"y infinite", obj({{"xChan", 1.0}, {"yChan", -std::numeric_limits<double>::infinity()}}), 1, -1, true},
    };
    for (const auto& c : cases) {
        const GateDesc d = make(c.dictionary);
        EXPECT_EQ(d.xChan, c.xChan) << c.what;
        EXPECT_EQ(d.yChan, c.yChan) << c.what;
        EXPECT_EQ(d.badChannel, c.bad) << c.what;
    }
}

TEST(GateDesc, AGateOnAnUnreachableChannelHoldsNoEvent) {
    const GateDesc d = make(obj({{"type", "rect"}, {"xChan", 0.0}, {"yChan", 1e300},
                                 {"geom", obj({{"x0", -10.0}, {"x1", 10.0}, {"y0", -10.0}, {"y1", 10.0}})}}));
    ASSERT_TRUE(d.badChannel);
    const Column x = {0, 1, 2};
    EXPECT_TRUE(select(d, x, std::nullopt).empty());
    EXPECT_TRUE(select(d, x, x).empty());
    // A kind that does not classify reads no channel and still lets all pass.
    const GateDesc other = make(obj({{"type", "blob"}, {"xChan", 1e300}}));
    EXPECT_EQ(select(other, x, std::nullopt), all(3));
}

TEST(GateDesc, BisectorSide) {
    EXPECT_FALSE(make(obj({{"geom", obj({{"side", "lo"}})}})).sideHi);
    EXPECT_FALSE(make(obj({{"geom", obj({{"side", "HI"}})}})).sideHi);
    EXPECT_TRUE(make(obj({{"geom", obj({{"side", 1.0}})}})).sideHi);  // not text: the default
    EXPECT_TRUE(make(obj({{"geom", obj({})}})).sideHi);
}

TEST(GateDesc, PolygonVertices) {
    const GateDesc d = make(obj({{"type", "poly"}, {"geom", obj({{"poly", arr({arr({5.0}), arr({}), arr({1.0, 2.0, 3.0}),
                                                                            arr({"7", 8.0})})}})}}));
    EXPECT_EQ(d.poly, (std::vector<CGPoint>{{5, 0}, {0, 0}, {1, 2}, {0, 8}}));
    // One entry that is not a list spoils the whole list.
    const JSONValue mixed = arr({arr({1.0, 2.0}), JSONValue(3.0)});
    EXPECT_TRUE(make(obj({{"geom", obj({{"poly", mixed}})}})).poly.empty());
    EXPECT_TRUE(make(obj({{"geom", obj({{"poly", "1,2"}})}})).poly.empty());
}

TEST(GateDesc, PolygonForms) {
    const JSONValue poly = arr({arr({10.0, 10.0}), arr({50.0, 10.0}), arr({50.0, 50.0})});
    struct Case {
        const char* what;
        bool gateChX, gateChY, transforms;
        bool polyChan, polyDisp;
    } cases[] = {
        {"channel space wins over transforms", true, true, true, true, false},
        {"one definition, transforms", true, false, true, false, true},
        {"one definition, no transforms", true, false, false, false, false},
        {"transforms only", false, false, true, false, true},
    };
    for (const auto& c : cases) {
        JSONObject geom;
        geom.set("poly", poly);
        geom.set("gateRes", JSONValue(256.0));
        if (c.gateChX) geom.set("gateChX", channelDef());
        if (c.gateChY) geom.set("gateChY", channelDef());
        JSONObject dict;
        dict.set("type", JSONValue("poly"));
        dict.set("geom", JSONValue(std::move(geom)));
        if (c.transforms) {
            dict.set("xTrans", linearTrans());
            dict.set("yTrans", linearTrans());
        }
        const GateDesc d = GatesSnapshotSync::makeGateDesc(dict);
        EXPECT_EQ(!d.polyChan.empty(), c.polyChan) << c.what;
        EXPECT_EQ(!d.polyDisp.empty(), c.polyDisp) << c.what;
        EXPECT_EQ(static_cast<bool>(d.fjChanX), c.polyChan) << c.what;
        EXPECT_EQ(d.poly.size(), 3u) << c.what;
    }
    // Channel vertices are whole numbers: 10 of 0 … 256 over 256 channels, and
    // 50.5 rounds away from zero.
    JSONObject geom;
    geom.set("poly", arr({arr({10.0, 50.5}), arr({-2.5, 3.0})}));
    geom.set("gateRes", JSONValue(256.0));
    geom.set("gateChX", channelDef());
    geom.set("gateChY", channelDef());
    JSONObject dict;
    dict.set("type", JSONValue("freehand"));
    dict.set("geom", JSONValue(std::move(geom)));
    EXPECT_EQ(GatesSnapshotSync::makeGateDesc(dict).polyChan, (std::vector<CGPoint>{{10, 51}, {-3, 3}}));
}

TEST(GateDesc, ChannelSpaceEllipse) {
    auto dictionary = [](std::initializer_list<std::pair<const char*, JSONValue>> extra, bool withRes = true) {
        JSONObject geom;
        geom.set("chCx", JSONValue(100.0));
        geom.set("chCy", JSONValue(100.0));
        geom.set("chRx", JSONValue(20.0));
        geom.set("chRy", JSONValue(10.0));
        geom.set("chAngle", JSONValue(0.0));
        if (withRes) geom.set("gateRes", JSONValue(256.0));
        geom.set("gateChX", channelDef());
        geom.set("gateChY", channelDef());
        for (const auto& [k, v] : extra) {
            if (v.isNull()) {
                geom.erase(k);
            } else {
                geom.set(k, v);
            }
        }
        JSONObject d;
        d.set("type", JSONValue("ellipse"));
        d.set("geom", JSONValue(std::move(geom)));
        return d;
    };
    const GateDesc good = GatesSnapshotSync::makeGateDesc(dictionary({}));
    EXPECT_TRUE(good.ellRaster && good.fjChanX && good.fjChanY);
    struct Case {
        const char* what;
        JSONObject dictionary;
    } cases[] = {
        {"no angle", dictionary({{"chAngle", JSONValue()}})},
        {"zero semi-axis", dictionary({{"chRx", 0.0}})},
        {"negative semi-axis", dictionary({{"chRy", -3.0}})},
        {"semi-axis not finite", dictionary({{"chRy", kNaN}})},
        {"too large", dictionary({{"chRx", 999998.0}})},
        {"no resolution", dictionary({}, false)},
        {"one definition", dictionary({{"gateChY", JSONValue()}})},
        {"angle as text", dictionary({{"chAngle", "0"}})},
    };
    for (const auto& c : cases) {
        const GateDesc d = GatesSnapshotSync::makeGateDesc(c.dictionary);
        EXPECT_FALSE(d.ellRaster) << c.what;
        EXPECT_FALSE(d.fjChanX) << c.what;
        EXPECT_FALSE(d.fjChanY) << c.what;
    }
}

TEST(GateDesc, TransformRecords) {
    // No kind: linear; no range: 262144 (so linear -0.02·2^18 … 2^18).
    const GateDesc d = make(obj({{"xTrans", obj({})}, {"yTrans", obj({{"kind", "log"}, {"range", 1000.0}})}}));
    ASSERT_TRUE(d.xTrans && d.yTrans);
    EXPECT_DOUBLE_EQ(d.xTrans->toDisp(262144), 1);
    EXPECT_DOUBLE_EQ(d.xTrans->toDisp(0), 0.02 / 1.02);
    EXPECT_DOUBLE_EQ(d.yTrans->toDisp(1000), 1);
    EXPECT_FALSE(make(obj({{"xTrans", "linear"}})).xTrans);
}

// ---- membership --------------------------------------------------------------

TEST(GateClassification, BoundsAndSides) {
    const Column x = {0, 10, 5, -0.001f, 10.001f, kNaNf, 5};
    const Column y = {0, 0, 0, 0, 0, 0, kNaNf};
    const JSONValue bounds = obj({{"x0", 0.0}, {"x1", 10.0}, {"y0", 0.0}, {"y1", 0.0}});
    struct Case {
        const char* what;
        JSONValue dictionary;
        bool withY;
        EventIndexList inside;
    } cases[] = {
        {"rect with y", obj({{"type", "rect"}, {"yChan", 1.0}, {"geom", bounds}}), true, {0, 1, 2}},
        {"quad without y", obj({{"type", "quad"}, {"yChan", 1.0}, {"geom", bounds}}), false, {0, 1, 2, 6}},
        {"range ignores y", obj({{"type", "range"}, {"geom", bounds}}), true, {0, 1, 2, 6}},
        {"reversed bounds", obj({{"type", "rect"}, {"geom", obj({{"x0", 10.0}, {"x1", 0.0}})}}), false, {}},
        {"bisector hi", obj({{"type", "bisector"}, {"geom", obj({{"c", 5.0}})}}), true, {1, 2, 4, 6}},
        {"bisector lo", obj({{"type", "bisector"}, {"geom", obj({{"c", 5.0}, {"side", "lo"}})}}), true, {0, 3}},
        {"unknown kind", obj({{"type", "Rect"}, {"geom", bounds}}), true, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        const GateDesc d = make(c.dictionary);
        EXPECT_EQ(select(d, x, c.withY ? std::optional(y) : std::nullopt), c.inside) << c.what;
    }
}

TEST(GateClassification, Ellipses) {
    GateDesc d;
    d.type = "ellipse";
    d.rx = 2;
    d.ry = 1;
    EXPECT_TRUE(d.ellipseContains(2, 0));  // exactly on the boundary
    EXPECT_TRUE(d.ellipseContains(0, -1));
    EXPECT_FALSE(d.ellipseContains(2, 0.01));
    EXPECT_FALSE(d.ellipseContains(kNaN, 0));
    d.angle = std::numbers::pi / 2;  // the long axis now runs along y
    EXPECT_TRUE(d.ellipseContains(0, 1.9));
    EXPECT_FALSE(d.ellipseContains(1.9, 0));

    // Without a y column the ellipse is tested at y = 0.
    const Column x = {1.9f, 2.1f, 0};
    d.angle = 0;
    d.cy = 0.5;
    EXPECT_EQ(select(d, x, std::nullopt), (EventIndexList{2}));

    // Display form: both transforms and space "disp".
    const GateDesc disp = make(obj({{"type", "ellipse"},
                                    {"geom", obj({{"cx", 0.5}, {"cy", 0.5}, {"rx", 0.1}, {"ry", 0.1}, {"space", "disp"}})},
                                    {"xTrans", linearTrans()},
                                    {"yTrans", linearTrans()}}));
    const Column dx = {50, 59, 61, 50};
    const Column dy = {50, 50, 50, kNaNf};
    EXPECT_EQ(select(disp, dx, dy), (EventIndexList{0, 1}));
    // Without the transforms it falls back to data space around (0.5, 0.5).
    GateDesc data = disp;
    data.yTrans.reset();
    const Column near = {0.5f, 0.55f, 50};
    EXPECT_EQ(select(data, near, Column{0.5f, 0.5f, 0.5f}), (EventIndexList{0, 1}));
}

TEST(GateClassification, Polygons) {
    const std::vector<CGPoint> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    GateDesc data;
    data.type = "poly";
    data.poly = square;
    const Column x = {2, 5, -1, 2, kNaNf};
    const Column y = {2, 2, 2, 5, 2};
    EXPECT_EQ(select(data, x, y), (EventIndexList{0}));
    // No y column: y = 0 lies on the bottom edge, which the even-odd rule
    // counts for points whose edge crossings say so.
    EXPECT_EQ(select(data, Column{2, 5}, std::nullopt), (EventIndexList{0}));

    GateDesc empty;
    empty.type = "freehand";
    EXPECT_TRUE(select(empty, x, y).empty());

    // Channel form: on an edge or a vertex is inside; channel points round.
    GateDesc chan;
    chan.type = "poly";
    chan.polyChan = square;
    chan.fjChanX = identity();
    chan.fjChanY = identity();
    const Column cx = {4, 4.4f, 4.6f, 0, 2, 1e30f, kNaNf};
    const Column cy = {2, 2, 2, 0, 4, 2, 2};
    EXPECT_EQ(select(chan, cx, cy), (EventIndexList{0, 1, 3, 4}));
    GateDesc emptyChan = chan;
    emptyChan.polyChan.clear();  // falls back to the (empty) data polygon
    EXPECT_TRUE(select(emptyChan, cx, cy).empty());

    // A two-vertex channel polygon holds exactly the whole points of its segment.
    GateDesc segment = chan;
    segment.polyChan = {{0, 0}, {4, 4}};
    const Column sx = {0, 1, 2, 4, 1, 5, 1.2f};
    const Column sy = {0, 1, 2, 4, 2, 5, 0.8f};
    EXPECT_EQ(select(segment, sx, sy), (EventIndexList{0, 1, 2, 3, 6}));

    // Display form.
    GateDesc disp;
    disp.type = "poly";
    disp.poly = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    disp.polyDisp = {{0, 0}, {0.4, 0}, {0.4, 0.4}, {0, 0.4}};
    disp.xTrans = PlotTransform::make("linear", {{"linMin", 0}, {"linMax", 100}}, 0);
    disp.yTrans = disp.xTrans;
    EXPECT_EQ(select(disp, Column{20, 50}, Column{20, 20}), (EventIndexList{0}));
}

TEST(GateClassification, ChannelSpaceRaster) {
    GateDesc d;
    d.type = "ellipse";
    d.ellRaster = std::make_shared<const FjEllipseRaster>(*FjEllipseRaster::make(10, 10, 5, 3, 0));
    d.fjChanX = identity();
    d.fjChanY = [](double v) { return v + 10; };  // y 0 → channel 10
    const double huge = 1e30;
    const Column x = {10, 10, 30, kNaNf, static_cast<float>(huge), 14.4f};
    const Column y = {0, 20, 0, 0, 0, 0};
    EXPECT_EQ(select(d, x, y), (EventIndexList{0, 5}));
    // Without a y column, y = 0 still goes through fjChanY and lands on row 10.
    EXPECT_EQ(select(d, x, std::nullopt), (EventIndexList{0, 1, 5}));
    // A mapping that leaves the 64-bit range puts the event outside.
    d.fjChanX = [](double v) { return v * 1e300; };
    EXPECT_TRUE(select(d, Column{10, 11}, std::nullopt).empty());
}

TEST(GateClassification, ColumnsShorterThanTheIndexListAreNeverReadPastTheirEnd) {
    // The event count came from a header; the columns from a later read that
    // found fewer events. Indices past a column's end are outside.
    const JSONValue bounds = obj({{"x0", -1e9}, {"x1", 1e9}, {"y0", -1e9}, {"y1", 1e9}});
    const EventIndexList indices = all(40000);
    const Column shortX(30000, 1.0f);
    const Column shorterY(25000, 1.0f);
    for (const char* type : {"rect", "quad", "range", "bisector", "ellipse", "poly"}) {
        JSONObject dict;
        dict.set("type", JSONValue(type));
        JSONObject geom = *bounds.ifObject();
        geom.set("c", JSONValue(-1e9));
        geom.set("rx", JSONValue(1e9));
        geom.set("ry", JSONValue(1e9));
        geom.set("poly", arr({arr({-1e9, -1e9}), arr({1e9, -1e9}), arr({1e9, 1e9}), arr({-1e9, 1e9})}));
        dict.set("geom", JSONValue(std::move(geom)));
        const GateDesc d = GatesSnapshotSync::makeGateDesc(dict);
        for (bool parallel : {false, true}) {
            const auto xOnly = d.selectEvents(indices, shortX, std::nullopt, parallel);
            EXPECT_EQ(xOnly, all(30000)) << type << " parallel " << parallel;
            const auto both = d.selectEvents(indices, shortX, std::span<const float>(shorterY), parallel);
            const bool readsY = std::string(type) != "range" && std::string(type) != "bisector";
            EXPECT_EQ(both, all(readsY ? 25000 : 30000)) << type << " parallel " << parallel;
        }
    }
    // Negative indices from a damaged list are outside too.
    GateDesc any;
    any.type = "range";
    any.x0 = -1;
    any.x1 = 1;
    const EventIndexList odd = {-5, 0, 1};
    EXPECT_EQ(any.selectEvents(odd, Column{0, 0}, std::nullopt, false), (EventIndexList{0, 1}));
}

TEST(GateClassification, DictionariesFromPlotSpaceClassifyInDisplaySpace) {
    // A polygon drawn on log axes, as its gate dictionary describes it: the
    // vertices go through the same transform as the events.
    const JSONValue logTrans = obj({{"kind", "log"}, {"params", obj({{"logMin", 1.0}, {"logMax", 10000.0}})}});
    const GateDesc d = make(obj({{"type", "poly"},
                                 {"xChan", 0.0},
                                 {"yChan", 1.0},
                                 {"geom", obj({{"poly", arr({arr({10.0, 10.0}), arr({1000.0, 10.0}),
                                                             arr({1000.0, 1000.0}), arr({10.0, 1000.0})})}})},
                                 {"xTrans", logTrans},
                                 {"yTrans", logTrans}}));
    ASSERT_EQ(d.polyDisp.size(), 4u);
    EXPECT_DOUBLE_EQ(d.polyDisp[2].x, 0.75);
    const Column x = {100, 5, 999, -3};
    const Column y = {100, 100, 999, 100};
    EXPECT_EQ(select(d, x, y), (EventIndexList{0, 2}));
}

}  // namespace
