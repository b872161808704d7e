// ctest-labels: plot
#include "VeziDova/model/PlotTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VeziDova/model/FjBiexTableCache.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PlotTransform, LinearWithoutParametersStartsTwoPercentBelowZero) {
    const auto t = PlotTransform::make("linear", {}, 1000);
    // With no parameters the range runs from -0.02 * 1000 = -20 to 1000, a span of 1020, so zero
    // lands at 20 / 1020, about 0.0196.
    EXPECT_DOUBLE_EQ(t.toDisp(0), 0.02 / 1.02);
    EXPECT_DOUBLE_EQ(t.toDisp(1000), 1);
    EXPECT_DOUBLE_EQ(t.toDisp(-20), 0);
    EXPECT_GT(t.toDisp(2000), 1);  // not clamped
}

TEST(PlotTransform, LinearParameters) {
    struct Case {
        const char* what;
        PlotTransform::Params params;
        // Stands in for linMax when that is missing, not finite or not positive. If it is itself
        // unusable, 262144 takes its place.
        double channelMax;
        double lo;
        double hi;
    } cases[] = {
        {"both given", {{"linMin", -100}, {"linMax", 900}}, 1000, -100, 900},
        {"linMax not positive", {{"linMax", 0}}, 1000, -20, 1000},
        {"linMin below", {{"linMin", 10}}, 1000, 10, 1000},
        {"channel max 0", {}, 0, -0.02 * 262144, 262144},
        {"channel max negative", {}, -5, -0.02 * 262144, 262144},
        {"channel max NaN", {}, kNaN, -0.02 * 262144, 262144},
        {"channel max infinite", {}, kInf, -0.02 * 262144, 262144},
        {"linMax infinite", {{"linMax", kInf}}, 1000, -20, 1000},
        {"linMin NaN", {{"linMin", kNaN}}, 1000, -20, 1000},
        {"empty range", {{"linMin", 1000}, {"linMax", 1000}}, 5, -20, 1000},
        {"other scale's keys", {{"logMin", 10}, {"fjMax", 5}}, 1000, -20, 1000},
    };
    // The ends of the range must map to 0 and 1. In the empty range case linMin equals linMax, so
    // linMin is discarded and the low end comes from linMax: -0.02 * 1000 = -20. The channel
    // maximum of 5 plays no part there, because linMax is usable.
    for (const auto& c : cases) {
        const auto t = PlotTransform::make("linear", c.params, c.channelMax);
        EXPECT_DOUBLE_EQ(t.toDisp(c.lo), 0) << c.what;
        EXPECT_DOUBLE_EQ(t.toDisp(c.hi), 1) << c.what;
    }
}

TEST(PlotTransform, LogMapsEverythingAtOrBelowTheLowEndToZero) {
    const auto t = PlotTransform::make("log", {{"logMin", 10}, {"logMax", 100000}}, 0);
    // These compare exactly, since values at or below the low end are set to 0 and not computed
    // from a logarithm that would be undefined or infinite.
    for (double v : {10.0, 5.0, 0.0, -3.0, -kInf}) EXPECT_EQ(t.toDisp(v), 0) << v;
    // The range 10 to 100000 spans four decades and 1000 is two of them up, hence 0.5.
    EXPECT_DOUBLE_EQ(t.toDisp(1000), 0.5);
    EXPECT_DOUBLE_EQ(t.toDisp(100000), 1);
    // NaN must come through as NaN and not be caught by the rule for low values, which would make
    // it look like a real position on the axis.
    EXPECT_TRUE(std::isnan(t.toDisp(kNaN)));
}

TEST(PlotTransform, LogParameters) {
    struct Case {
        const char* what;
        PlotTransform::Params params;
        double channelMax;
        double lo;
        double top;
    } cases[] = {
        {"defaults", {}, 1e5, 1, 1e5},
        {"top raised", {{"logMin", 100}, {"logMax", 1}}, 1e5, 100, 101},
        {"logMin below 1", {{"logMin", 0.01}}, 1e5, 1, 1e5},
        {"logMin NaN", {{"logMin", kNaN}}, 1e5, 1, 1e5},
        {"logMin infinite", {{"logMin", kInf}}, 1e5, 1, 1e5},
        {"logMax NaN", {{"logMin", 10}, {"logMax", kNaN}}, 1e5, 10, 10.1},
        {"logMax infinite", {{"logMin", 10}, {"logMax", kInf}}, 1e5, 10, 10.1},
        {"channel max tiny", {}, 0.5, 1, 1.01},
    };
    // The low end is at least 1, and a logMin that is not finite also gives 1. The top is kept at
    // least 1% above the low end, so logMin 100 with logMax 1 gives 101. A logMax that is not
    // finite also ends there, at 10 * 1.01 = 10.1, and does not fall back to the channel maximum.
    for (const auto& c : cases) {
        const auto s = PlotTransform::logScale(c.params, c.channelMax);
        EXPECT_DOUBLE_EQ(s.lo, c.lo) << c.what;
        EXPECT_DOUBLE_EQ(s.top, c.top) << c.what;
        const auto t = PlotTransform::make("log", c.params, c.channelMax);
        // Ties the two functions together: the top reported by logScale is the value that make
        // places at 1.
        EXPECT_DOUBLE_EQ(t.toDisp(c.top), 1) << c.what;
    }
}

TEST(PlotTransform, BiexWithoutParametersUsesTheDefaultScale) {
    const auto t = PlotTransform::make("biex", {}, 262144);
    // Zero sits at channel 1390 of 4096, about a third of the way along, which leaves room for
    // negative values.
    EXPECT_DOUBLE_EQ(t.toDisp(0), 1390.0 / 4096.0);
    EXPECT_NEAR(t.toDisp(-15810), 0, 1e-4);
    // The value that reaches 1 is about 271011, somewhat above the top parameter of 262144 checked
    // below.
    EXPECT_NEAR(t.toDisp(271011), 1, 1e-4);
    EXPECT_LT(t.toDisp(-1e6), 0);  // extrapolated beyond the ends
    EXPECT_GT(t.toDisp(1e6), 1);

    const auto p = PlotTransform::biexParameters({}, 262144);
    EXPECT_EQ(p.channels, 4096);
    EXPECT_EQ(p.top, 262144);
    // Without fjPos, the positive decades follow from the top: log10(262144) - 1, about 4.42.
    EXPECT_DOUBLE_EQ(p.pos, std::log10(262144.0) - 1);
    EXPECT_EQ(p.neg, 0);
    EXPECT_EQ(p.width, -1000);
}

TEST(PlotTransform, NamesOtherThanLinearAndLogSelectBiex) {
    const double biexZero = PlotTransform::make("biex", {}, 262144).toDisp(0);
    // Matching is by exact case, so Linear and LOG are not the linear and log scales. An unknown
    // name is not an error.
    for (const char* name : {"Linear", "LOG", "biex", "", "arcsinh"}) {
        EXPECT_EQ(PlotTransform::kindForName(name), PlotTransform::Kind::biex) << name;
        EXPECT_DOUBLE_EQ(PlotTransform::make(name, {}, 262144).toDisp(0), biexZero) << name;
    }
    EXPECT_EQ(PlotTransform::kindForName("linear"), PlotTransform::Kind::linear);
    EXPECT_EQ(PlotTransform::kindForName("log"), PlotTransform::Kind::log);
}

TEST(PlotTransform, BiexChannelMaximumNotAboveZeroBehavesAs262144) {
    const auto reference = PlotTransform::make("biex", {}, 262144);
    // Infinity is replaced too, although it is above zero, because no finite scale can be built
    // from it.
    for (double max : {0.0, -1.0, kNaN, kInf}) {
        const auto t = PlotTransform::make("biex", {}, max);
        for (double v : {-5000.0, 0.0, 1000.0, 200000.0}) EXPECT_DOUBLE_EQ(t.toDisp(v), reference.toDisp(v)) << max;
    }
}

TEST(PlotTransform, BiexParametersFromTheDictionary) {
    struct Case {
        const char* what;
        PlotTransform::Params params;
        FjBiexTable::Parameters expected;
    } cases[] = {
        {"all given", {{"fjMax", 1e5}, {"fjPos", 4}, {"fjNeg", 1}, {"fjWidth", -10}}, {4096, 1e5, 4, 1, -10}},
        {"pos from fjMax", {{"fjMax", 1e6}}, {4096, 1e6, 5, 0, -1000}},
        {"pos limited to 7", {{"fjMax", 1e12}}, {4096, 1e12, 7, 0, -1000}},
        {"pos raised to 1", {{"fjMax", 5}}, {4096, 5, 1, 0, -1000}},
        {"pos kept beyond 7", {{"fjPos", 9}}, {4096, 262144, 9, 0, -1000}},
        {"negative neg", {{"fjNeg", -2}}, {4096, 262144, std::log10(262144.0) - 1, 0, -1000}},
        {"other scale's keys", {{"linMax", 5}, {"logMin", 3}}, {4096, 262144, std::log10(262144.0) - 1, 0, -1000}},
    };
    // A pos derived from fjMax is log10(fjMax) - 1 held between 1 and 7: 1e6 gives 5, 1e12 gives
    // 11 and is cut to 7, and 5 gives about -0.3 and is raised to 1. An explicit fjPos is not held
    // to that range, so 9 stays 9. A negative fjNeg becomes 0.
    for (const auto& c : cases) {
        const auto p = PlotTransform::biexParameters(c.params, 262144);
        EXPECT_EQ(p.channels, c.expected.channels) << c.what;
        EXPECT_DOUBLE_EQ(p.top, c.expected.top) << c.what;
        EXPECT_DOUBLE_EQ(p.pos, c.expected.pos) << c.what;
        EXPECT_EQ(p.neg, c.expected.neg) << c.what;
        EXPECT_EQ(p.width, c.expected.width) << c.what;
    }
}

// Axis settings come from workspace files; values the table cannot be built
// from used to turn every fraction into NaN and bin every event into one cell.
TEST(PlotTransform, BiexUnusableParametersFallBackToTheDefaults) {
    const auto reference = PlotTransform::make("biex", {}, 262144);
    struct Case {
        const char* what;
        PlotTransform::Params params;
    } cases[] = {
        {"positive width", {{"fjWidth", 100}}},
        {"NaN width", {{"fjWidth", kNaN}}},
        {"infinite width", {{"fjWidth", -kInf}}},
        {"zero pos", {{"fjPos", 0}}},
        {"negative pos", {{"fjPos", -4}}},
        {"NaN pos", {{"fjPos", kNaN}}},
        {"huge pos", {{"fjPos", 1e6}}},
        {"NaN neg", {{"fjNeg", kNaN}}},
        {"infinite neg", {{"fjNeg", kInf}}},
        {"huge neg", {{"fjNeg", 1e9}}},
        {"NaN max", {{"fjMax", kNaN}}},
        {"zero max", {{"fjMax", 0}}},
        {"negative max", {{"fjMax", -262144}}},
        {"infinite max", {{"fjMax", kInf}}},
        {"everything", {{"fjMax", kNaN}, {"fjPos", -1}, {"fjNeg", kInf}, {"fjWidth", 3}}},
    };
    for (const auto& c : cases) {
        const auto t = PlotTransform::make("biex", c.params, 262144);
        // The values reach past both ends of the default scale, about -15810 and 271011, so the
        // extrapolated parts are compared as well as the table itself.
        for (double v : {-1e5, -100.0, 0.0, 50.0, 5000.0, 262144.0, 1e7}) {
            const double f = t.toDisp(v);
            // Stops the test at the first fraction that is not finite, since a broken table would
            // otherwise repeat the failure for the remaining values.
            ASSERT_TRUE(std::isfinite(f)) << c.what << " at " << v;
            EXPECT_DOUBLE_EQ(f, reference.toDisp(v)) << c.what << " at " << v;
        }
    }
}

TEST(PlotTransform, BiexTablesComeFromTheSharedCache) {
    const auto& cache = FjBiexTableCache::shared();
    // The cache is shared across the process, so tables left by earlier tests would spoil the size
    // check below.
    cache->clear();
    const auto t1 = PlotTransform::make("biex", {{"fjMax", 123456}}, 0);
    // The channel maximum differs, but fjMax is given and decides the top, so both transforms need
    // the same table and the cache holds one entry.
    const auto t2 = PlotTransform::make("biex", {{"fjMax", 123456}}, 1);
    EXPECT_EQ(cache->size(), 1u);
    const auto p = PlotTransform::biexParameters({{"fjMax", 123456}}, 0);
    // The lookup uses the full set of five parameters, so biexParameters must yield exactly the
    // values make used to build the table.
    EXPECT_TRUE(cache->contains(p.channels, p.top, p.pos, p.neg, p.width));
    EXPECT_DOUBLE_EQ(t1.toDisp(777), t2.toDisp(777));
    cache->clear();
}

}  // namespace
