// ctest-labels: plot
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "VeziDova/plot/HistVectorize.h"
#include "VeziDova/plot/MetalDensityComputeHistogram.h"

namespace {

namespace MDC = MetalDensityCompute;
using HistVectorize::SeriesOutline;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Written as a float division because several tests compare colours exactly; a rounded decimal
// could differ in the last bit.
const float kBlueR = 47.0f / 255.0f;

// Columns by (file key, version, channel), with a log of every callback, in
// order: "prepare f v [channels]" and "column f v channel".
struct Samples {
    std::map<std::tuple<std::string, int64_t, int64_t>, EventColumn> columns;
    // Both callbacks write to this one list, which makes the order between preparing and reading
    // visible.
    std::vector<std::string> log;

    void add(const std::string& file, int64_t version, int64_t channel, std::vector<float> values) {
        columns[{file, version, channel}] = std::make_shared<const base::FloatColumn>(values.begin(), values.end());
    }
    // The callbacks capture this, so the Samples object must outlive every use of them; build()
    // passes them on while it is alive.
    HistVectorize::PrepareCallback prepare() {
        return [this](const std::string& f, int64_t v, const std::set<int64_t>& channels) {
            std::string line = "prepare " + f + " " + std::to_string(v) + " [";
            // The set runs in ascending order without duplicates, so the logged list is sorted
            // whatever order the gates came in.
            for (int64_t c : channels) line += " " + std::to_string(c);
            log.push_back(line + " ]");
        };
    }
    HistVectorize::ColumnCallback column() {
        return [this](const std::string& f, int64_t v, int64_t c) -> EventColumn {
            // Logged before the lookup, so a read that finds no column still leaves a trace.
            log.push_back("column " + f + " " + std::to_string(v) + " " + std::to_string(c));
            auto it = columns.find({f, v, c});
            return it == columns.end() ? nullptr : it->second;
        };
    }
    // The default rectangle puts the baseline at y 20 + 100 = 120 and gives each of the 200 bins a
    // width of one pixel. expectedOutlines repeats these numbers and must change with them.
    std::optional<std::vector<SeriesOutline>> build(const JSONObject& payload, float x = 10, float y = 20,
                                                    float w = 200, float h = 100) {
        return HistVectorize::buildSeries(payload, prepare(), column(), x, y, w, h);
    }
};

// A linear axis over 0 … 200: value v lands in bin ⌊v⌋.
JSONObject linearAxis() {
    JSONObject params;
    params.set("linMin", 0.0);
    params.set("linMax", 200.0);
    JSONObject t;
    t.set("kind", "linear");
    t.set("params", params);
    t.set("range", 200.0);
    return t;
}

// Must agree with linearAxis(): the code under test reads the axis from the payload, while the
// expected outlines use this function. The value 50 maps to 0.25 in both.
double toDisp(double v) { return v / 200.0; }

// Both bounds belong to the range: 100 to 249 keeps the events with values 100 and 249.
JSONObject rangeGate(int64_t channel, double lo, double hi) {
    JSONObject geom;
    geom.set("x0", lo);
    geom.set("x1", hi);
    JSONObject g;
    g.set("type", "range");
    g.set("xChan", channel);
    // −1 stands for no second channel and does not appear among the prepared channels.
    g.set("yChan", int64_t{-1});
    g.set("geom", geom);
    return g;
}

// A plot that builds without further keys. Height scale and normalisation are left out, so tests
// that don't set them get 0.85 and "group-peak". Overlay entries take over whichever of these
// fields they lack.
JSONObject basePayload(int64_t tot) {
    JSONObject p;
    p.set("fileId", "f1");
    p.set("ver", int64_t{3});
    p.set("tot", tot);
    p.set("xChan", int64_t{2});
    p.set("xTrans", linearAxis());
    // The same radius of 1 has to be passed to expectedOutlines.
    p.set("histSmoothRadius", int64_t{1});
    return p;
}

std::vector<float> ramp(size_t n) {
    std::vector<float> v(n);
    // 7 and 200 share no factor, so any 200 consecutive events fill each bin once. The added 0.5
    // keeps values off the bin borders: i = 30 gives 210 mod 200 = 10, hence 10.5 in bin 10.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>((i * 7) % 200) + 0.5f;
    return v;
}

// The outline the shared normalisation gives for these value lists.
std::vector<std::vector<CGPoint>> expectedOutlines(const std::vector<std::vector<float>>& values, double scale,
                                                   const char* mode, int64_t radius) {
    // All lists go through a single normalizeHistograms call, so a mode that looks across series
    // sees the same group as in the build. The result keeps the order of the input.
    std::vector<std::vector<CGPoint>> out;
    for (const auto& hs : MDC::normalizeHistograms(values, toDisp, scale, mode, radius)) {
        out.push_back(MDC::histogramOutline(hs, 10, 20, 200, 100));
    }
    return out;
}

// Pins the outline point by point once, then against the shared normalisation, on which the later
// tests rely.
TEST(HistVectorize, PlotWithoutSeriesGivesOneOutline) {
    Samples s;
    s.add("f1", 3, 2, ramp(500));
    JSONObject p = basePayload(500);
    // With a scale of 1 the tallest bar fills the rectangle and touches its top at y 20, which
    // makes the peak easy to check.
    p.set("histHeightScale", 1.0);
    const auto result = s.build(p);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1u);
    const SeriesOutline& o = (*result)[0];
    EXPECT_EQ(o.fill, (Float4{kBlueR, 111.0f / 255, 237.0f / 255, 0.3f}));
    EXPECT_EQ(o.stroke, (Float4{kBlueR, 111.0f / 255, 237.0f / 255, 1.0f}));
    // A plot's own outline has width 1.4 and fill alpha 0.3; overlay entries default to 1.6 and
    // 0.2, so these numbers tell the two paths apart.
    EXPECT_EQ(o.strokeWidthPx, 1.4f);
    // 200 bins plus a baseline point at each end. Bin i sits at index i + 1 with x 10 + i, so
    // index 2 is bin 1 at x 11 and the last bin lies at 209.
    ASSERT_EQ(o.points.size(), 202u);
    EXPECT_EQ(o.points.front(), CGPoint(10, 120));
    EXPECT_DOUBLE_EQ(o.points[2].x, 11);
    EXPECT_DOUBLE_EQ(o.points.back().x, 209);
    EXPECT_DOUBLE_EQ(o.points.back().y, 120);
    double top = 120;
    for (const CGPoint& pt : o.points) top = std::min(top, pt.y);
    EXPECT_DOUBLE_EQ(top, 20);  // the tallest bar has height 1
    EXPECT_EQ(o.points, expectedOutlines({ramp(500)}, 1.0, "group-peak", 1)[0]);
    EXPECT_EQ(s.log, (std::vector<std::string>{"prepare f1 3 [ 2 ]", "column f1 3 2"}));
}

TEST(HistVectorize, EmptyChainUsesTheFirstTotValues) {
    Samples s;
    std::vector<float> column = ramp(300);
    s.add("f1", 3, 2, column);
    // The count of 120 is below the column's 300 values, so the rest of the column must not reach
    // the histogram.
    const auto result = s.build(basePayload(120));
    ASSERT_TRUE(result);
    column.resize(120);
    EXPECT_EQ((*result)[0].points, expectedOutlines({column}, 0.85, "group-peak", 1)[0]);
}

TEST(HistVectorize, PlotChainGatesTheEventsAndPreparesItsChannels) {
    Samples s;
    s.add("f1", 3, 2, ramp(400));
    std::vector<float> gateColumn(400);
    // Each value equals its event index, so a range on this channel selects events by position.
    for (size_t i = 0; i < gateColumn.size(); ++i) gateColumn[i] = static_cast<float>(i);
    s.add("f1", 3, 5, gateColumn);
    JSONObject p = basePayload(400);
    JSONObject twoChannel = rangeGate(7, 0, 1e9);
    twoChannel.set("type", "not-a-kind");  // passes everything, but its channels are prepared
    // No column is added for channel 9, and the build still succeeds: an unknown gate type needs
    // its channels announced, not present.
    twoChannel.set("yChan", int64_t{9});
    s.add("f1", 3, 7, gateColumn);
    p.set("gateChain", JSONValue::Array{JSONValue(rangeGate(5, 100, 249)), JSONValue(twoChannel)});
    const auto result = s.build(p);
    ASSERT_TRUE(result);
    const std::vector<float> all = ramp(400);
    // Events 100 to 249 pass, 150 in all; the end iterator is 250 because the upper bound is
    // included.
    const std::vector<float> gated(all.begin() + 100, all.begin() + 250);
    EXPECT_EQ((*result)[0].points, expectedOutlines({gated}, 0.85, "group-peak", 1)[0]);
    ASSERT_FALSE(s.log.empty());
    // The x channel and the channels of all gates go into one prepare call, ahead of any column
    // read. The order of the later reads is left open.
    EXPECT_EQ(s.log.front(), "prepare f1 3 [ 2 5 7 9 ]");
}

// Once a usable series list exists, its entries are drawn instead of the plot's own data. An entry
// that fails is left out and the others stay.
TEST(HistVectorize, OverlayEntriesReplaceThePlotAndDropWhatFails) {
    Samples s;
    s.add("f1", 3, 2, ramp(500));
    s.add("f2", 0, 2, ramp(50));
    JSONObject ok;
    ok.set("fileId", "f2");
    ok.set("ver", int64_t{0});
    ok.set("tot", int64_t{50});
    ok.set("stroke", "#ff0000");
    ok.set("lineWidth", 3.0);
    JSONObject missing;
    // Only the file is named; the log shows version 3 and channel 2 taken over from the plot.
    missing.set("fileId", "nowhere");
    JSONObject p = basePayload(500);
    p.set("histNorm", "own-peak");
    p.set("series", JSONValue::Array{JSONValue(missing), JSONValue(ok)});
    const auto result = s.build(p);
    ASSERT_TRUE(result);
    // One outline for two entries: the result is shorter than the series list, so its indexes need
    // not match those of the entries.
    ASSERT_EQ(result->size(), 1u);
    const SeriesOutline& o = (*result)[0];
    // Setting the stroke does not tint the fill, which keeps the default blue.
    EXPECT_EQ(o.fill, (Float4{kBlueR, 111.0f / 255, 237.0f / 255, 0.2f}));
    EXPECT_EQ(o.stroke, (Float4{1, 0, 0, 1}));
    EXPECT_EQ(o.strokeWidthPx, 3.0f);
    EXPECT_EQ(o.points, expectedOutlines({ramp(50)}, 0.85, "own-peak", 1)[0]);
    // Each series is prepared before its column is read; the plot's own data
    // comes first.
    EXPECT_EQ(s.log, (std::vector<std::string>{"prepare f1 3 [ 2 ]", "column f1 3 2", "prepare nowhere 3 [ 2 ]",
                                               "column nowhere 3 2", "prepare f2 0 [ 2 ]", "column f2 0 2"}));
}

TEST(HistVectorize, EveryEntryFailingGivesNothing) {
    Samples s;
    s.add("f1", 3, 2, ramp(500));
    JSONObject bad;
    bad.set("fileId", "nowhere");
    JSONObject badGate;
    // This entry names no file and so inherits the plot's readable one; its gate alone makes it
    // fail.
    badGate.set("gateChain", JSONValue::Array{JSONValue(rangeGate(40, 0, 1))});  // no column 40
    JSONObject p = basePayload(500);
    p.set("series", JSONValue::Array{JSONValue(bad), JSONValue(badGate)});
    // The result is absent, not an empty list, and there is no falling back to the plot's own data
    // although that could be read.
    EXPECT_FALSE(s.build(p));
}

// Lists give a colour from three or four numbers, with alpha 1 when the fourth is missing. Text is
// read as hex with or without "#", and a trailing alpha pair is ignored. Unreadable text yields
// the red fallback, whereas a value of the wrong kind yields the default blue. fillAlpha replaces
// whatever alpha the fill had.
TEST(HistVectorize, EntryStyles) {
    auto list = [](std::initializer_list<double> v) {
        JSONValue::Array a;
        for (double d : v) a.emplace_back(d);
        return JSONValue(a);
    };
    struct Case {
        const char* name;
        // Empty means the key is not set at all, which differs from a key with an unusable value.
        std::optional<JSONValue> fill;
        std::optional<JSONValue> fillAlpha;
        std::optional<JSONValue> stroke;
        std::optional<JSONValue> lineWidth;
        Float4 wantFill;
        Float4 wantStroke;
        float wantWidth;
    };
    // The defaults for an entry without colours: the same blue, at alpha 0.2 for the fill and 1
    // for the stroke.
    const Float4 blue02{kBlueR, 111.0f / 255, 237.0f / 255, 0.2f};
    const Float4 blue1{kBlueR, 111.0f / 255, 237.0f / 255, 1.0f};
    const Float4 fallback{0.9f, 0.07f, 0.07f, 1.0f};
    // Components are clamped to 0 … 1 with NaN as 0, so {2, −1, NaN, 7} with fillAlpha −3 becomes
    // {1, 0, 0, 0}. A width of 0 is kept, but text, infinity and 1e300, which no float can hold,
    // fall back to 1.6.
    const Case cases[] = {
        {"defaults", {}, {}, {}, {}, blue02, blue1, 1.6f},
        {"rgba + fillAlpha", list({1, 0, 0, 0.5}), JSONValue(0.1), {}, {}, {1, 0, 0, 0.1f}, blue1, 1.6f},
        {"rgba", list({1, 0, 0, 0.5}), {}, {}, {}, {1, 0, 0, 0.5f}, blue1, 1.6f},
        {"rgb", list({0, 0, 1}), {}, list({0, 1, 0}), {}, {0, 0, 1, 1}, {0, 1, 0, 1}, 1.6f},
        {"string", JSONValue("#00ff00"), {}, {}, {}, {0, 1, 0, 1}, blue1, 1.6f},
        {"string + fillAlpha", JSONValue("#00ff00"), JSONValue(0.25), {}, {}, {0, 1, 0, 0.25f}, blue1, 1.6f},
        {"short hex",
         JSONValue("0f0"),
         {},
         JSONValue("#ABCDEF99"),
         {},
         {0, 1, 0, 1},
         {0xab / 255.0f, 0xcd / 255.0f, 0xef / 255.0f, 1},
         1.6f},
        {"unreadable text", JSONValue("red"), {}, JSONValue("#12"), {}, fallback, fallback, 1.6f},
        {"two numbers", list({1, 0}), {}, JSONValue(true), {}, blue02, blue1, 1.6f},
        {"other entries count 0",
         JSONValue(JSONValue::Array{JSONValue("x"), JSONValue(1.0), JSONValue(0.5)}),
         {},
         {},
         {},
         {0, 1, 0.5f, 1},
         blue1,
         1.6f},
        {"out of range clamps", list({2, -1, kNaN, 7}), JSONValue(-3.0), {}, JSONValue(0.0), {1, 0, 0, 0}, blue1, 0.0f},
        {"width not a number", {}, {}, {}, JSONValue("3"), blue02, blue1, 1.6f},
        {"width infinite", {}, {}, {}, JSONValue(std::numeric_limits<double>::infinity()), blue02, blue1, 1.6f},
        {"width beyond float", {}, {}, {}, JSONValue(1e300), blue02, blue1, 1.6f},
    };
    for (const Case& c : cases) {
        Samples s;
        s.add("f1", 3, 2, ramp(10));
        // The entry carries style keys alone and inherits file, version, count and channel, so a
        // wrong result can come from the style only.
        JSONObject entry;
        if (c.fill) entry.set("fill", *c.fill);
        if (c.fillAlpha) entry.set("fillAlpha", *c.fillAlpha);
        if (c.stroke) entry.set("stroke", *c.stroke);
        if (c.lineWidth) entry.set("lineWidth", *c.lineWidth);
        JSONObject p = basePayload(10);
        p.set("series", JSONValue::Array{JSONValue(entry)});
        const auto result = s.build(p);
        ASSERT_TRUE(result && result->size() == 1) << c.name;
        const SeriesOutline& o = (*result)[0];
        for (int k = 0; k < 4; ++k) {
            // Walks the colour as four floats from r on, which relies on Float4 keeping its
            // components side by side in the order r, g, b, a.
            const float* got = &o.fill.r;
            const float* want = &c.wantFill.r;
            EXPECT_NEAR(got[k], want[k], 1e-6) << c.name << " fill " << k;
            EXPECT_NEAR((&o.stroke.r)[k], (&c.wantStroke.r)[k], 1e-6) << c.name << " stroke " << k;
        }
        EXPECT_EQ(o.strokeWidthPx, c.wantWidth) << c.name;
    }
}

// Each case breaks one thing in a payload that otherwise builds, so the absent result can be
// traced to that edit.
TEST(HistVectorize, AbsentResults) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*edit)(JSONObject&);
        // Stays at 200 except in the last case, where the payload is left intact and the rectangle
        // alone is at fault.
        float width = 200;
    } cases[] = {
        {"no fileId", [](JSONObject& p) { p.erase("fileId"); }},
        {"fileId not text", [](JSONObject& p) { p.set("fileId", 4.0); }},
        {"no xTrans", [](JSONObject& p) { p.erase("xTrans"); }},
        {"xTrans not an object", [](JSONObject& p) { p.set("xTrans", "linear"); }},
        {"tot 0", [](JSONObject& p) { p.set("tot", 0.0); }},
        {"tot negative", [](JSONObject& p) { p.set("tot", -5.0); }},
        {"tot missing", [](JSONObject& p) { p.erase("tot"); }},
        {"no x column", [](JSONObject& p) { p.set("xChan", 99.0); }},
        {"chain column missing",
         [](JSONObject& p) { p.set("gateChain", JSONValue::Array{JSONValue(rangeGate(40, 0, 1))}); }},
        {"chain entry not a gate",
         [](JSONObject& p) {
             // The first gate is valid; a single bad entry is enough to reject the whole chain.
             p.set("gateChain", JSONValue::Array{JSONValue(rangeGate(2, 0, 1)), JSONValue(1.0)});
         }},
        {"chain too long",
         [](JSONObject& p) { p.set("gateChain", JSONValue::Array(257, JSONValue(rangeGate(2, 0, 1e9)))); }},
        {"rectangle not finite", [](JSONObject&) {}, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        Samples s;
        s.add("f1", 3, 2, ramp(100));
        JSONObject p = basePayload(100);
        c.edit(p);
        EXPECT_FALSE(s.build(p, 10, 20, c.width, 100)) << c.name;
    }
    // A chain of the longest length that plots build still gates.
    Samples s;
    s.add("f1", 3, 2, ramp(100));
    JSONObject p = basePayload(100);
    // 256 gates pass where 257 failed above. The range up to 1e9 admits all ramp values, so the
    // length is the one thing that decides.
    p.set("gateChain", JSONValue::Array(256, JSONValue(rangeGate(2, 0, 1e9))));
    EXPECT_TRUE(s.build(p));
}

TEST(HistVectorize, HostilePayloadValues) {
    const std::vector<float> column = ramp(100);
    // Builds the same plot again with one edit applied last, so the edit overrides the base values
    // and can be compared with the unedited outline.
    auto outlineFor = [&](void (*edit)(JSONObject&)) {
        Samples s;
        s.add("f1", 3, 2, column);
        // Channel 0 holds the same data as channel 2, so an xChan that falls back to 0 gives the
        // plain outline instead of a missing column.
        s.add("f1", 3, 0, column);
        JSONObject p = basePayload(100);
        // The gate passes all events but still sends the build through the chain, where the events
        // kept are held as a list.
        p.set("gateChain", JSONValue::Array{JSONValue(rangeGate(2, 0, 1e9))});
        edit(p);
        return s.build(p);
    };
    const auto plain = outlineFor([](JSONObject&) {});
    ASSERT_TRUE(plain);

    // A count beyond the column, through a chain: only the events the column
    // holds, and no index list as long as the count.
    const auto huge = outlineFor([](JSONObject& p) { p.set("tot", 9e18); });
    ASSERT_TRUE(huge);
    EXPECT_EQ(*huge, *plain);
    EXPECT_FALSE(outlineFor([](JSONObject& p) { p.set("tot", 1e300); }));  // no integer: missing, so 0

    // A channel that is no integer reads as missing: channel 0.
    const auto nanChannel = outlineFor([](JSONObject& p) { p.set("xChan", kNaN); });
    ASSERT_TRUE(nanChannel);
    EXPECT_EQ(*nanChannel, *plain);

    // A radius far past the 200 bins smooths like 200; a non-finite scale is the default.
    const auto r200 = outlineFor([](JSONObject& p) { p.set("histSmoothRadius", 200.0); });
    const auto rHuge = outlineFor([](JSONObject& p) { p.set("histSmoothRadius", 1e18); });
    ASSERT_TRUE(r200 && rHuge);
    EXPECT_EQ(*rHuge, *r200);
    const auto nanScale = outlineFor([](JSONObject& p) { p.set("histHeightScale", kNaN); });
    EXPECT_EQ(*nanScale, *plain);
    // A finite negative scale is used, unlike NaN, and flattens the outline onto the baseline at y
    // 120.
    const auto negativeScale = outlineFor([](JSONObject& p) { p.set("histHeightScale", -4.0); });
    ASSERT_TRUE(negativeScale);
    for (const CGPoint& pt : (*negativeScale)[0].points) {
        EXPECT_DOUBLE_EQ(pt.y, 120);  // a negative scale draws nothing above the baseline
    }

    // An overlay entry with a negative count is an empty, flat series.
    Samples s;
    s.add("f1", 3, 2, column);
    JSONObject entry;
    // For an overlay entry a count below 0 gives a flat outline that keeps its place in the
    // result, while the same count on the plot itself gives no result at all.
    entry.set("tot", -10.0);
    JSONObject p = basePayload(100);
    p.set("series", JSONValue::Array{JSONValue(entry), JSONValue(JSONObject{})});
    const auto result = s.build(p);
    ASSERT_TRUE(result && result->size() == 2);
    for (const CGPoint& pt : (*result)[0].points) EXPECT_DOUBLE_EQ(pt.y, 120);
    // The expected group includes the empty list first, matching the entries; index 1 is the entry
    // that inherits everything from the plot.
    EXPECT_EQ((*result)[1].points, expectedOutlines({{}, column}, 0.85, "group-peak", 1)[1]);
}

TEST(HistVectorize, SeriesThatIsNotAListOfObjectsMeansThePlotsOwnData) {
    // Three unusable forms: an empty list, a value that is no list, and a list in which one entry
    // is no object. The last discards the valid entry next to it as well.
    for (JSONValue series : {JSONValue(JSONValue::Array{}), JSONValue("x"),
                             JSONValue(JSONValue::Array{JSONValue(JSONObject{}), JSONValue(1.0)})}) {
        Samples s;
        s.add("f1", 3, 2, ramp(100));
        JSONObject p = basePayload(100);
        p.set("series", series);
        const auto result = s.build(p);
        ASSERT_TRUE(result && result->size() == 1);
        // Width 1.4 belongs to the plot's own outline; an overlay entry would have come out at
        // 1.6.
        EXPECT_EQ((*result)[0].strokeWidthPx, 1.4f);
    }
}

// Without an index list the first count values are taken, limited to 0 … column size: 9 gives all
// four, −3 none. With a list, its order is kept, so {3, 0, 2} yields 13, 10, 12. An empty list
// means no events, unlike an absent one.
TEST(HistVectorize, GatedValuesTable) {
    const std::vector<float> column = {10, 11, 12, 13};
    struct Case {
        std::optional<EventIndexList> indices;
        int64_t count;
        std::vector<float> want;
    } cases[] = {
        {std::nullopt, 4, {10, 11, 12, 13}},
        {std::nullopt, 2, {10, 11}},
        {std::nullopt, 9, {10, 11, 12, 13}},
        {std::nullopt, 0, {}},
        {std::nullopt, -3, {}},
        {EventIndexList{3, 0, 2}, 4, {13, 10, 12}},
        {EventIndexList{1, 4, 1000000, -1, 2}, 4, {11, 12}},  // past either end: left out
        {EventIndexList{}, 4, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(HistVectorize::gatedValues(column, c.indices, c.count), c.want);
}

}  // namespace
