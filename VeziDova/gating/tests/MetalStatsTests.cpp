// ctest-labels: gating
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "VeziDova/gating/MetalStats.h"
#include "VeziDova/fcs/tests/FCSTestSupport.h"

namespace {

using MetalStats::Kind;
using StatsTable::Request;

// Pins the numbers and texts that MetalStats produces, from one statistic over a list of floats,
// through the text lines for a set of events, to batches that gate events first. The value tests
// set the numeric rules with hand-computed results, and the batch tests reuse MetalStats::value as
// their reference. Batch tests share a fixture of ten events and four gates, whose Columns object
// serves columns by channel and counts the fetches, so a test can see how often a column was asked
// for.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(MetalStatsKind, RawValuesRoundTripInDeclarationOrder) {
    const std::vector<std::pair<Kind, const char*>> table = {
        {Kind::count, "count"}, {Kind::pctParent, "pctParent"}, {Kind::pctTotal, "pctTotal"},
        {Kind::median, "median"}, {Kind::mean, "mean"},         {Kind::geomean, "geomean"},
        {Kind::sd, "sd"},         {Kind::cv, "cv"},             {Kind::mode, "mode"},
    };
    // Must abort on a mismatch, since the loop indexes allKinds() by the table's length and a
    // shorter list would be read past its end.
    ASSERT_EQ(MetalStats::allKinds().size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(MetalStats::allKinds()[i], table[i].first);
        EXPECT_EQ(MetalStats::toString(table[i].first), table[i].second);
        EXPECT_EQ(MetalStats::fromString(table[i].second), table[i].first);
        // Indices 0 to 2 are the count and the two percentages, which work from event counts
        // alone; from median at index 3 on, a kind needs values. A kind inserted in the table has
        // to respect that split.
        EXPECT_EQ(MetalStats::needsValues(table[i].first), i >= 3) << table[i].second;
    }
    // Parsing is exact: a change of case, a leading space or an empty string yields no kind rather
    // than the nearest one.
    for (const char* bad : {"Count", "MEDIAN", "", " count", "pctparent", "geoMean"})
        EXPECT_FALSE(MetalStats::fromString(bad).has_value()) << bad;
}

struct ValueCase {
    const char* name;
    Kind kind;
    std::vector<float> values;
    // nullopt means the statistic is undefined for these values, which is distinct from a result
    // of 0.
    std::optional<double> expected;
};

TEST(MetalStatsValue, StatisticsOfValues) {
    // The sd divides by n - 1: for -1 and -3 the mean is -2, the squared deviations sum to 2, and
    // 2 / 1 gives the root of 2; a single value gives 0 instead of dividing by zero. The mode
    // splits the span from minimum to maximum into 256 bins and returns a bin's centre: for 0 1 1
    // 2 a bin is 2 / 256 = 0.0078125 wide, 1 falls in bin 128, and 128.5 widths are 1.00390625. A
    // single value has no span and is returned as it is.
    const std::vector<ValueCase> cases = {
        {"median of odd count", Kind::median, {3, 1, 2}, 2},
        {"median of even count", Kind::median, {1, 2, 3, 4}, 2.5},
        {"median of one", Kind::median, {7}, 7},
        {"mean of one", Kind::mean, {7}, 7},
        {"sd of one", Kind::sd, {7}, 0},
        {"cv of one", Kind::cv, {7}, 0},
        {"mode of one", Kind::mode, {7}, 7},
        {"geomean skips negatives", Kind::geomean, {1, 100, -5}, 10},
        {"geomean without positives", Kind::geomean, {-1, 0}, std::nullopt},
        {"mean of negatives", Kind::mean, {-1, -3}, -2},
        {"sd of negatives", Kind::sd, {-1, -3}, std::sqrt(2.0)},
        {"cv follows the sign of the mean", Kind::cv, {-1, -3}, -std::sqrt(2.0) * 100 / 2},
        {"cv of zero mean", Kind::cv, {-1, 1}, 0},
        {"mode of 0 1 1 2", Kind::mode, {0, 1, 1, 2}, 1.00390625},
        {"mode tie goes to the lower bin", Kind::mode, {0, 2}, 0.00390625},
        {"max value lands in the last bin", Kind::mode, {0, 256, 256}, 255.5},
    };
    for (const ValueCase& c : cases) {
        const std::optional<double> v = MetalStats::value(c.kind, 0, std::nullopt, 0, c.values);
        // Aborts the test when only one side has a value, so the dereference of c.expected below
        // is reached only when both do.
        ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.name;
        if (v) {
            EXPECT_NEAR(*v, *c.expected, 1e-9) << c.name;
        }
    }
    // No value, no statistic: nothing, never a 0 that would read as measured.
    for (Kind k : MetalStats::allKinds()) {
        if (!MetalStats::needsValues(k)) continue;
        // The counts are deliberately not zero, so the missing result can come only from the empty
        // value list.
        EXPECT_EQ(MetalStats::value(k, 5, 10, 10, {}), std::nullopt) << MetalStats::toString(k);
    }
}

TEST(MetalStatsValue, WidensBeforeComputing) {
    // 16777216 + 1 is not a float; summing in float would lose the odd one.
    const std::vector<float> v = {16777216.0f, 1.0f, 1.0f};
    // Floats from 16777216 to twice that lie 2 apart, so adding 1 in float gives 16777216 again,
    // both times. In double the sum is 16777218 and the mean exactly 5592406, which is why the
    // comparison can be exact.
    EXPECT_EQ(MetalStats::mean(v), (16777216.0 + 2.0) / 3.0);
    const std::vector<float> pair = {16777216.0f, 16777218.0f};
    // The midpoint 16777217 has no float of its own, so averaging the middle pair in float would
    // return one of its neighbours.
    EXPECT_EQ(MetalStats::median(pair), 16777217.0);
}

TEST(MetalStatsValue, CountsAndPercentages) {
    // The arguments after the kind are the population's count, its parent's count, the event total
    // and the values; count passes the first one through.
    EXPECT_EQ(MetalStats::value(Kind::count, 42, std::nullopt, 0, {}), 42);
    EXPECT_EQ(MetalStats::value(Kind::pctParent, 25, 200, 1000, {}), 12.5);
    EXPECT_EQ(MetalStats::value(Kind::pctParent, 3, 0, 1000, {}), 300);   // divisor 1
    // Without a parent the share is 100 whatever the count and total are, unlike a parent of zero
    // events, which is divided as if it held one.
    EXPECT_EQ(MetalStats::value(Kind::pctParent, 3, std::nullopt, 1000, {}), 100);
    EXPECT_EQ(MetalStats::value(Kind::pctTotal, 25, std::nullopt, 1000, {}), 2.5);
    // An empty total is also replaced by 1, so 4 events give 400; percentages are not capped at
    // 100.
    EXPECT_EQ(MetalStats::value(Kind::pctTotal, 4, std::nullopt, 0, {}), 400);
}

TEST(MetalStatsValue, NonFiniteValuesAreLeftOut) {
    // Every value statistic sees exactly the finite values, so NaN never
    // reaches a sort or a bin index and no result becomes NaN or infinite.
    const std::vector<float> dirty = {kNaN, 3, kInf, 1, -kInf, 2, kNaN};
    const std::vector<float> clean = {3, 1, 2};
    for (Kind k : MetalStats::allKinds()) {
        if (!MetalStats::needsValues(k)) continue;
        const std::optional<double> v = MetalStats::value(k, 0, std::nullopt, 0, dirty);
        ASSERT_TRUE(v) << MetalStats::toString(k);
        EXPECT_TRUE(std::isfinite(*v)) << MetalStats::toString(k);
        EXPECT_EQ(v, MetalStats::value(k, 0, std::nullopt, 0, clean)) << MetalStats::toString(k);
    }
    const std::vector<float> none = {kNaN, kInf, kNaN};
    for (Kind k : MetalStats::allKinds()) {
        if (!MetalStats::needsValues(k)) continue;
        // A list with nothing finite in it behaves like an empty list, not like a list of zeros.
        EXPECT_EQ(MetalStats::value(k, 0, std::nullopt, 0, none), std::nullopt) << MetalStats::toString(k);
    }
}

TEST(MetalStatsValue, ExtremeFiniteValuesStayFinite) {
    const float big = std::numeric_limits<float>::max();
    // The span from -big to big is about 6.8e38, beyond the float range, and the squares near
    // 1.2e77 are further still; both fit in a double. The sum is 0, so cv meets its zero-mean case
    // here too.
    const std::vector<float> v = {-big, big, big, -big, 0};
    for (Kind k : MetalStats::allKinds()) {
        if (!MetalStats::needsValues(k)) continue;
        // value() throws on an empty optional, so a statistic that is absent fails the test just
        // as an infinite one does.
        EXPECT_TRUE(std::isfinite(MetalStats::value(k, 0, std::nullopt, 0, v).value())) << MetalStats::toString(k);
    }
}

// ---- statLines ---------------------------------------------------------------

MetalStats::Config lines(bool pct, bool mfi, bool median, bool geo, bool mode, bool numOnly, std::string name = "") {
    // The flags are positional, so the rows of true and false in the calls below must be read in
    // this order. The last flag drops the labels and leaves the numbers.
    return MetalStats::Config{pct, mfi, median, geo, mode, numOnly, std::move(name)};
}

TEST(MetalStatsLines, PercentageLine) {
    // Every index is 0: the percentage line depends on how many indices there are, so repeated
    // events still count, 5 of 1000 giving 0.50%.
    const std::vector<int32_t> five(5, 0), quarter(250, 0);
    EXPECT_EQ(MetalStats::statLines(five, 1000, std::nullopt, lines(true, false, false, false, false, false)),
              std::vector<std::string>{"0.50%"});
    EXPECT_EQ(MetalStats::statLines(quarter, 1000, std::nullopt, lines(true, false, false, false, false, true)),
              std::vector<std::string>{"25.0%"});
    // No events out of none is 0 divided by 1, hence 0.00% rather than a dash.
    EXPECT_EQ(MetalStats::statLines({}, 0, std::nullopt, lines(true, false, false, false, false, false)),
              std::vector<std::string>{"0.00%"});
    EXPECT_TRUE(MetalStats::statLines(five, 1000, std::nullopt, MetalStats::Config{}).empty());
}

TEST(MetalStatsLines, ValueLinesInOrderWithLabels) {
    const std::vector<float> column = {1000, 1234.4f, 5000, 1234.6f, 99};
    const std::vector<int32_t> idx = {1, 3};  // 1234.4 and 1234.6: median 1234.5 rounds up
    // Two of four events make 50.0%. With two values the mean and the median coincide, so the MFI
    // and Median lines cannot differ here; the mode is a tie and takes the lower value, 1234.4.
    const auto all = MetalStats::statLines(idx, 4, column, lines(true, true, true, true, true, false, "FL1-A"));
    // Worked out from the widened floats, because 1234.4f is not exactly 1234.4. The geometric
    // mean lies about 0.000004 below the arithmetic mean of 1234.5, so it rounds to 1234 while the
    // median rounds to 1235.
    const double geo = std::exp((std::log(double{1234.4f}) + std::log(double{1234.6f})) / 2);
    const std::string geoText = std::to_string(static_cast<int64_t>(std::floor(geo + 0.5)));
    EXPECT_EQ(all, (std::vector<std::string>{"50.0%", "MFI FL1-A  1235", "Median FL1-A  1235",
                                             "GeoMean FL1-A  " + geoText, "Mode FL1-A  1234"}));
    const auto bare = MetalStats::statLines(idx, 4, column, lines(false, true, false, false, true, true, "FL1-A"));
    EXPECT_EQ(bare, (std::vector<std::string>{"1235", "1234"}));
}

TEST(MetalStatsLines, EmptyPopulationAndMissingColumnShowNoValue) {
    EXPECT_EQ(MetalStats::statLines({}, 0, std::nullopt, lines(true, true, false, false, false, true)),
              (std::vector<std::string>{"0.00%", "-"}));
    const std::vector<int32_t> idx = {0, 1};
    // A missing column keeps its labelled lines and shows a dash in each, even though the
    // population has events.
    EXPECT_EQ(MetalStats::statLines(idx, 2, std::nullopt, lines(false, false, true, true, true, false, "X")),
              (std::vector<std::string>{"Median X  -", "GeoMean X  -", "Mode X  -"}));
    // Values but none positive: a median, no geometric mean.
    const std::vector<float> column = {-4, 0};
    EXPECT_EQ(MetalStats::statLines(idx, 2, column, lines(false, false, true, true, false, true)),
              (std::vector<std::string>{"-2.00", "-"}));
}

TEST(MetalStatsLines, IndicesOutsideTheColumnArePassedOver) {
    const std::vector<float> column = {10, 20, 30};
    // Only 0 and 2 lie inside the three-value column, so the median is that of 10 and 30. The
    // negative index matters as much as the large ones: cast to an unsigned type unchecked, it
    // would become a huge offset.
    const std::vector<int32_t> idx = {-1, 0, 2, 3, 1000000};
    EXPECT_EQ(MetalStats::statLines(idx, 5, column, lines(false, false, true, false, false, true)),
              std::vector<std::string>{"20.0"});
}

TEST(MetalStatsLines, SmallValuesKeepThreeSignificantDigits) {
    // Scatter scaled to 0–3 as some instruments write it: whole numbers
    // would show 0 for both populations.
    const std::vector<float> column = {0.494f, 0.0052f, -0.5f, 0.0f};
    struct Case {
        int32_t index;
        const char* text;
    };
    for (const Case c : {Case{0, "Median X  0.494"}, Case{1, "Median X  0.00520"}, Case{2, "Median X  -0.500"},
                         Case{3, "Median X  0"}}) {
        const std::vector<int32_t> idx = {c.index};
        EXPECT_EQ(MetalStats::statLines(idx, 1, column, lines(false, false, true, false, false, false, "X")),
                  std::vector<std::string>{c.text});
    }
}

// ---- computeBatch ----------------------------------------------------------

// Columns by channel, counting each fetch.
struct Columns {
    std::map<int64_t, EventColumn> byChannel;
    // Counts requests for channels without a column too, and keeps adding up over several runs
    // within one test.
    std::map<int64_t, int> fetches;

    void set(int64_t channel, std::vector<float> values) {
        // The column is shared and constant, so a caller still holding the old one keeps it valid
        // when a test sets the channel again.
        byChannel[channel] = std::make_shared<const base::FloatColumn>(values.begin(), values.end());
    }
    ColumnSource source() {
        // The lambda keeps a pointer to this object, so the Columns must outlive every source made
        // from it and must not be moved meanwhile.
        return [this](int64_t channel) -> EventColumn {
            ++fetches[channel];
            auto it = byChannel.find(channel);
            return it == byChannel.end() ? nullptr : it->second;
        };
    }
};

class MetalStatsBatch : public ::testing::Test {
protected:
    void SetUp() override {
        // Ten events; channel 0 is 0 … 9, channel 1 is 10 × that.
        std::vector<float> c0, c1;
        for (int i = 0; i < 10; ++i) {
            c0.push_back(static_cast<float>(i));
            c1.push_back(static_cast<float>(10 * i));
        }
        columns.set(0, c0);
        columns.set(1, c1);
        // Band limits include both ends: 2 and 7 on channel 0 keep events 2 to 7. A alone would
        // hold events 0 to 4 and B events 5 to 9; the parent P trims them to three each.
        gates.emplace("P", fcstest::bandGate("P", std::nullopt, 0, 2, 7));       // 2 … 7: six events
        gates.emplace("A", fcstest::bandGate("A", "P", 1, 0, 45));               // 2 … 4
        gates.emplace("B", fcstest::bandGate("B", "P", 1, 50, 1000));            // 5 … 7
        gates.emplace("Lost", fcstest::bandGate("Lost", std::nullopt, 9, 0, 1));  // channel 9 has no column
    }

    std::vector<std::optional<double>> run(const std::vector<Request>& requests, Kind kind, int64_t total = 10) {
        // Gates on one thread; the parallel path has its own test, which calls computeBatch
        // directly.
        return MetalStats::computeBatch(total, gates, requests, kind, columns.source(), false);
    }

    Columns columns;
    GateDescTable gates;
};

TEST_F(MetalStatsBatch, CountsOfPopulations) {
    const auto r = run({{std::nullopt, std::nullopt}, {"P", std::nullopt}, {"A", std::nullopt}, {"B", std::nullopt}},
                       Kind::count);
    EXPECT_EQ(r, (std::vector<std::optional<double>>{10, 6, 3, 3}));
}

TEST_F(MetalStatsBatch, UnevaluableGateGivesNoneButAllEventsStillCount) {
    // Lost asks for no channel either, yet gives no value rather than the 0 of a missing channel,
    // so a failed gate takes precedence. The other request in the batch is unaffected: the mean of
    // 0 to 9 is 4.5.
    const auto r = run({{"Lost", std::nullopt}, {std::nullopt, 0}}, Kind::mean);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FALSE(r[0].has_value());
    EXPECT_EQ(r[1], 4.5);
}

TEST_F(MetalStatsBatch, SharedParentIsGatedOnce) {
    const auto r = run({{"A", std::nullopt}, {"B", std::nullopt}}, Kind::pctParent);
    EXPECT_EQ(r, (std::vector<std::optional<double>>{50, 50}));
    // A and B are both bands on channel 1, so channel 0 is needed for P alone and a second fetch
    // would mean P was gated again.
    EXPECT_EQ(columns.fetches[0], 1);  // the parent's channel: one gating pass
}

TEST_F(MetalStatsBatch, Percentages) {
    const auto parent = run({{"P", std::nullopt},
                             {"nosuchgate", std::nullopt},
                             {std::nullopt, std::nullopt},
                             {"Lost", std::nullopt}},
                            Kind::pctParent);
    ASSERT_EQ(parent.size(), 4u);
    EXPECT_EQ(parent[0], 60);   // a root's share of all events
    EXPECT_EQ(parent[1], 100);  // unknown id: every event, and no parent
    EXPECT_EQ(parent[2], 100);
    EXPECT_FALSE(parent[3].has_value());
    // The divisor is the total, not the parent: A holds 3 of 10 events, and the unknown id stands
    // for all 10.
    EXPECT_EQ(run({{"A", std::nullopt}, {"nosuchgate", std::nullopt}}, Kind::pctTotal),
              (std::vector<std::optional<double>>{30, 100}));
}

TEST_F(MetalStatsBatch, ValueKindsMatchTheSingleDefinition) {
    const std::vector<float> b = {50, 60, 70};  // channel 1 over B
    for (Kind k : MetalStats::allKinds()) {
        if (!MetalStats::needsValues(k)) continue;
        const auto r = run({{"B", 1}}, k);
        ASSERT_EQ(r.size(), 1u);
        // Equality is exact, so the batch must hand over the same values as the list b, events 5
        // to 7 of channel 1.
        EXPECT_EQ(r[0], MetalStats::value(k, 3, std::nullopt, 10, b)) << MetalStats::toString(k);
    }
}

TEST_F(MetalStatsBatch, MissingChannelOrColumnGivesZero) {
    // The first request names no channel, the second one that has no column. Both give 0 because
    // the gate itself could be evaluated.
    EXPECT_EQ(run({{"A", std::nullopt}, {"A", 7}}, Kind::median), (std::vector<std::optional<double>>{0, 0}));
}

TEST_F(MetalStatsBatch, ColumnShorterThanTheEventTotalIsNeverReadPastItsEnd) {
    // The header promised 10 events, the column has 4 (and channel 0 stays
    // whole for the gates); only events 0 … 3 have a value.
    columns.set(2, {1, 2, 3, 4});
    EXPECT_EQ(run({{std::nullopt, 2}}, Kind::mean), (std::vector<std::optional<double>>{2.5}));
    EXPECT_EQ(run({{"P", 2}}, Kind::median), (std::vector<std::optional<double>>{3.5}));  // events 2, 3
    // The count of all events is the total passed in, 100, although no column is that long.
    EXPECT_EQ(run({{std::nullopt, std::nullopt}}, Kind::count, 100), (std::vector<std::optional<double>>{100}));
}

TEST_F(MetalStatsBatch, ParallelGatingGivesTheSameResults) {
    std::vector<float> big(70000);
    // With both channels set to this repeating ramp, P keeps 6 values in each thousand, 420 events
    // in all, and A keeps the same ones.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<float>(i % 1000);
    columns.set(0, big);
    columns.set(1, big);
    const std::vector<Request> requests = {{"P", 0}, {"A", 1}, {std::nullopt, 0}};
    for (Kind k : MetalStats::allKinds()) {
        const auto serial = MetalStats::computeBatch(70000, gates, requests, k, columns.source(), false);
        const auto parallel = MetalStats::computeBatch(70000, gates, requests, k, columns.source(), true);
        // Doubles are compared exactly, so the split must also keep the events in order: adding
        // the same values in another order can change the last bits of a sum.
        EXPECT_EQ(serial, parallel) << MetalStats::toString(k);
    }
}

}  // namespace
