// ctest-labels: plot
#include "VeziDova/model/FjBiexTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

::testing::AssertionResult finiteAndStrictlyAscending(const FjBiexTable::Table& t) {
    if (!t.x || !t.y) return ::testing::AssertionFailure() << "table has no lists";
    if (t.x->size() != t.y->size()) return ::testing::AssertionFailure() << "list lengths differ";
    if (t.x->size() < 3) return ::testing::AssertionFailure() << "only " << t.x->size() << " entries";
    if (!std::isfinite(t.cr) || !(t.cr > 0)) return ::testing::AssertionFailure() << "cr " << t.cr;
    for (size_t j = 0; j < t.x->size(); ++j) {
        if (!std::isfinite((*t.x)[j]) || !std::isfinite((*t.y)[j])) {
            return ::testing::AssertionFailure() << "entry " << j << " not finite";
        }
        if (j > 0 && !((*t.x)[j] > (*t.x)[j - 1])) {
            return ::testing::AssertionFailure() << "x not ascending at " << j;
        }
    }
    return ::testing::AssertionSuccess();
}

// Exact comparison, so a single NaN makes even identical tables differ. Both tables must have
// their lists, because they are dereferenced unchecked.
bool sameContents(const FjBiexTable::Table& a, const FjBiexTable::Table& b) {
    return *a.x == *b.x && *a.y == *b.y && a.cr == b.cr;
}

// About 4.4185, the value defaultPositiveDecades gives for a top of 262144.
const double kDefaultPos = std::log10(262144.0) - 1;

TEST(FjBiexTable, DefaultPlotScaleMatchesTheReferenceNumbers) {
    // The numbers hang together: w is log10(1000) = 3 and the width coefficient is 1390 / 4096 =
    // 0.33936. That makes the positive decades 3 / (2 * 0.33936) = 4.4201, and p is ln 10 times
    // that, 10.1778. q is the root that solveExponent finds for p and the width coefficient.
    const auto c = FjBiexTable::construction({4096, 262144, kDefaultPos, 0, -1000});
    EXPECT_DOUBLE_EQ(c.w, 3);
    EXPECT_EQ(c.zeroChannel, 1390);
    EXPECT_NEAR(c.widthCoefficient, 0.33936, 5e-5);
    EXPECT_NEAR(c.p, 10.1778, 5e-4);
    EXPECT_NEAR(c.q, 1.4219, 5e-4);
    EXPECT_EQ(c.wholeChannels, 4096);

    const auto t = FjBiexTable::build(4096, 262144, kDefaultPos, 0, -1000);
    ASSERT_EQ(t.size(), 4097u);
    ASSERT_TRUE(finiteAndStrictlyAscending(t));
    EXPECT_EQ((*t.x)[1390], 0.0);
    EXPECT_NEAR((*t.x)[0], -15810, 1);
    // The last entry lies above the given top of 262144, so top must not be taken for the end of
    // the table.
    EXPECT_NEAR((*t.x)[4096], 271011, 1);
    EXPECT_EQ((*t.y)[0], 0);
    EXPECT_EQ((*t.y)[4096], 4096);
    EXPECT_EQ(t.cr, 4096);
    // Dividing by cr turns a channel position into a fraction of the axis; value 0 sits at channel
    // 1390.
    EXPECT_DOUBLE_EQ(t.forward(0) / t.cr, 1390.0 / 4096.0);
}

TEST(FjBiexTable, NegativeHalfMirrorsThePositiveHalf) {
    for (double neg : {0.0, 1.0, 2.5}) {
        const auto t = FjBiexTable::build(4096, 262144, 4.5, neg, -100);
        const int64_t z = FjBiexTable::construction({4096, 262144, 4.5, neg, -100}).zeroChannel;
        // With a zero channel of 0 the loop would compare one entry with itself and prove nothing.
        ASSERT_GT(z, 0);
        EXPECT_EQ((*t.x)[z], 0.0);
        for (int64_t k = 0; k <= z; ++k) {
            // Equality is exact, not approximate: both sides of zero must hold the same
            // magnitudes.
            ASSERT_EQ((*t.x)[z - k], -(*t.x)[z + k]) << "neg " << neg << " k " << k;
        }
    }
}

// w is log10 of the negated width basis, so -10 gives 1 and -1000 gives 3. Results that are too
// small or too large become 0.5: -1 would give 0, -10000 would give 4, and a width of 0 would give
// minus infinity.
TEST(FjBiexTable, WidthBasisOutsideTheUsualRangeGivesHalfADecade) {
    struct Case {
        double width;
        double w;
    } cases[] = {{-10, 1}, {-1, 0.5}, {-10000, 0.5}, {-1000, 3}, {0, 0.5}, {-0.0, 0.5}, {-3.1622776601683795, 0.5}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(FjBiexTable::construction({4096, 262144, 4.5, 0, c.width}).w, c.w) << c.width;
    }
}

TEST(FjBiexTable, NonWholeChannelCountSpreadsPositionsOverTheCount) {
    const auto t = FjBiexTable::build(100.5, 1000, 2, 0, -10);
    ASSERT_EQ(t.size(), 101u);
    // 101 entries make 100 steps, yet the last position is 100.5, so the table still reaches cr.
    EXPECT_DOUBLE_EQ((*t.y)[100], 100.5);
    EXPECT_DOUBLE_EQ(t.cr, 100.5);
    EXPECT_TRUE(finiteAndStrictlyAscending(t));
}

TEST(FjBiexTable, SolveExponentFindsTheRootInsideTheBracket) {
    // The pairs the table builder asks for: P = ln 10 * posD, W = w / (2 posD).
    for (double posD : {0.25, 1.0, 4.42014, 13.0, 40.0}) {
        for (double width : {0.5, 1.0, 2.0, 3.0}) {
            const double p = 2.302585092994046 * posD;
            const double w = width / (2 * posD);
            const double d = FjBiexTable::solveExponent(p, w);
            ASSERT_GT(d, 0);
            ASSERT_LT(d, p);
            // For w > 0 the left side grows steadily with d, from minus infinity near 0 to 2 * w *
            // p at d = p, so there is exactly one root and it lies between 0 and p.
            EXPECT_NEAR(2 * std::log(d) + w * d + (w * p - 2 * std::log(p)), 0, 1e-9) << p << " " << w;
        }
    }
    // With w = 0 the equation shrinks to ln d = ln p, so the answer is p itself.
    EXPECT_EQ(FjBiexTable::solveExponent(7.5, 0), 7.5);
    // A p that is not positive and finite, or a NaN w, leaves nothing to search, and the result is
    // NaN.
    EXPECT_TRUE(std::isnan(FjBiexTable::solveExponent(0, 1)));
    EXPECT_TRUE(std::isnan(FjBiexTable::solveExponent(-2, 1)));
    EXPECT_TRUE(std::isnan(FjBiexTable::solveExponent(kInf, 1)));
    EXPECT_TRUE(std::isnan(FjBiexTable::solveExponent(5, kNaN)));
}

TEST(FjBiexTable, InterpolateInsideAtAndBeyondTheEnds) {
    // The steps in xs are uneven, so a mix-up of neighbouring slopes shows. Below the list the
    // first slope is 10 / 2 = 5, so -4 gives 0 - 2 * 5 = -10; above it the last slope is 20 / 4 =
    // 5, so 7 gives 40 + 2 * 5 = 50.
    const std::vector<double> xs = {-2, 0, 1, 5};
    const std::vector<double> ys = {0, 10, 20, 40};
    struct Case {
        double v;
        double expected;
    } cases[] = {
        {-2, 0},     // exactly the first entry: the extrapolation branch, ys[0]
        {-4, -10},   // below: slope of the first two entries
        {-1, 5},     {0, 10}, {0.5, 15}, {1, 20}, {3, 30},
        {5, 40},     // exactly the last entry
        {7, 50},     // above: slope of the last two entries
        {-kInf, -kInf}, {kInf, kInf},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(FjBiexTable::interpolate(xs, ys, c.v), c.expected) << c.v;
    // Checked apart from the table because NaN compares unequal to everything, itself included.
    EXPECT_TRUE(std::isnan(FjBiexTable::interpolate(xs, ys, kNaN)));
}

TEST(FjBiexTable, InterpolateRefusesTooShortLists) {
    const std::vector<double> one = {1};
    const std::vector<double> two = {1, 2};
    EXPECT_TRUE(std::isnan(FjBiexTable::interpolate(one, one, 1)));
    // The shorter list decides: two x values are of no use with one y value.
    EXPECT_TRUE(std::isnan(FjBiexTable::interpolate(two, one, 1.5)));
    EXPECT_TRUE(std::isnan(FjBiexTable::interpolate({}, {}, 0)));
    EXPECT_DOUBLE_EQ(FjBiexTable::interpolate(two, two, 1.5), 1.5);
}

TEST(FjBiexTable, ForwardAndInverseRoundTrip) {
    const auto t = FjBiexTable::build(4096, 262144, kDefaultPos, 0.5, -1000);
    for (double v : {-20000.0, -1000.0, -1.0, 0.0, 3.0, 1234.5, 100000.0, 262144.0, 400000.0}) {
        // The tolerance grows with the value, from 1e-9 up to magnitude 1 to 4e-4 at 400000.
        EXPECT_NEAR(t.inverse(t.forward(v)), v, 1e-9 * std::max(1.0, std::fabs(v))) << v;
    }
    EXPECT_EQ(t.forward((*t.x)[0]), 0);
    EXPECT_DOUBLE_EQ(t.forward(t.x->back()), t.cr);
    // A default Table has no lists, and both directions must answer NaN instead of reading them.
    FjBiexTable::Table empty;
    EXPECT_TRUE(std::isnan(empty.forward(1)));
    EXPECT_TRUE(std::isnan(empty.inverse(1)));
}

// Parameters from files used to reach the builder unchecked: a positive width
// basis took the logarithm of a negative number and non-positive decades
// indexed outside the table, and the whole table became NaN.
TEST(FjBiexTable, UnusableParametersFallBackToTheDefaults) {
    // Each case spoils one parameter and leaves the others at their defaults, so replacing just
    // that one must reproduce the default table exactly. The literals in the table therefore have
    // to stay equal to defaultParameters().
    const FjBiexTable::Parameters def = FjBiexTable::defaultParameters();
    const auto reference = FjBiexTable::build(def.channels, def.top, def.pos, def.neg, def.width);
    struct Case {
        const char* what;
        FjBiexTable::Parameters given;
    } cases[] = {
        {"positive width", {4096, 262144, def.pos, 0, 5}},
        {"NaN width", {4096, 262144, def.pos, 0, kNaN}},
        {"-inf width", {4096, 262144, def.pos, 0, -kInf}},
        {"zero pos", {4096, 262144, 0, 0, -1000}},
        {"negative pos", {4096, 262144, -3, 0, -1000}},
        {"NaN pos", {4096, 262144, kNaN, 0, -1000}},
        {"huge pos", {4096, 262144, 400, 0, -1000}},
        {"NaN neg", {4096, 262144, def.pos, kNaN, -1000}},
        {"huge neg", {4096, 262144, def.pos, 1e6, -1000}},
        {"zero top", {4096, 0, def.pos, 0, -1000}},
        {"negative top", {4096, -5, def.pos, 0, -1000}},
        {"infinite top", {4096, kInf, def.pos, 0, -1000}},
        {"subnormal top", {4096, 1e-320, def.pos, 0, -1000}},
    };
    for (const auto& c : cases) {
        const auto t = FjBiexTable::build(c.given.channels, c.given.top, c.given.pos, c.given.neg, c.given.width);
        EXPECT_TRUE(finiteAndStrictlyAscending(t)) << c.what;
        EXPECT_TRUE(sameContents(t, reference)) << c.what;
    }
}

TEST(FjBiexTable, ChannelCountIsBoundedAndAtLeastTwo) {
    struct Case {
        double channels;
        // Counts below 2 and non-finite ones are replaced by 4096, which gives 4097 entries. Large
        // finite counts are capped at 262144 instead, so 1e12 gives 262145 entries, while infinity
        // counts as unusable and gets the default.
        size_t entries;
    } cases[] = {
        {kNaN, 4097}, {-1, 4097}, {0, 4097}, {1, 4097}, {1.99, 4097}, {kInf, 4097},
        {2, 3}, {3, 4}, {1e12, 262145}, {1e300, 262145}, {262144, 262145},
    };
    for (const auto& c : cases) {
        const auto t = FjBiexTable::build(c.channels, 262144, 4.5, 0, -100);
        EXPECT_EQ(t.size(), c.entries) << c.channels;
        EXPECT_TRUE(finiteAndStrictlyAscending(t)) << c.channels;
    }
}

TEST(FjBiexTable, UsableParametersPreferWantedThenFallbackThenDefaults) {
    const FjBiexTable::Parameters fallback{256, 1048576, 4.5, 0, -100};
    // Each of the five wanted values is unusable, so each comes from the fallback.
    auto p = FjBiexTable::usableParameters({1, -1, 0, kNaN, 3}, fallback);
    EXPECT_EQ(p.channels, 256);
    EXPECT_EQ(p.top, 1048576);
    EXPECT_EQ(p.pos, 4.5);
    EXPECT_EQ(p.neg, 0);
    EXPECT_EQ(p.width, -100);

    // The choice is made per parameter: the fallback supplies only the top, and the defaults fill
    // in the rest.
    p = FjBiexTable::usableParameters({kNaN, kNaN, kNaN, kNaN, kNaN}, {kNaN, 1000, kNaN, kNaN, kNaN});
    EXPECT_EQ(p.channels, 4096);
    EXPECT_EQ(p.top, 1000);
    EXPECT_EQ(p.pos, 2);  // log10(1000) - 1, from the top actually chosen
    EXPECT_EQ(p.neg, 0);
    EXPECT_EQ(p.width, -1000);

    // 3e6 channels are capped, not replaced by the fallback's 256. A width of 0 is accepted too;
    // only positive or non-finite ones are refused.
    p = FjBiexTable::usableParameters({3e6, 5, 0.25, -2, 0}, fallback);
    EXPECT_EQ(p.channels, FjBiexTable::kMaxChannels);
    EXPECT_EQ(p.top, 5);
    EXPECT_EQ(p.pos, 0.25);
    EXPECT_EQ(p.neg, -2);  // the builder counts negative decades below 0 as 0
    EXPECT_EQ(p.width, 0);
}

// The value is log10(top) - 1, held between 1 and 7: 1e12 would give 11 and becomes 7, 10 would
// give 0 and becomes 1. A NaN ends at the upper limit, not the lower.
TEST(FjBiexTable, DefaultPositiveDecadesIsLimitedToOneToSeven) {
    EXPECT_DOUBLE_EQ(FjBiexTable::defaultPositiveDecades(262144), kDefaultPos);
    EXPECT_EQ(FjBiexTable::defaultPositiveDecades(1e12), 7);
    EXPECT_EQ(FjBiexTable::defaultPositiveDecades(10), 1);
    EXPECT_EQ(FjBiexTable::defaultPositiveDecades(0), 1);  // log10(0) = -inf
    EXPECT_EQ(FjBiexTable::defaultPositiveDecades(-5), 7);  // NaN
    EXPECT_EQ(FjBiexTable::defaultPositiveDecades(kNaN), 7);
}

// Whatever a file holds, no table may contain a NaN or an infinity, and every
// table must be strictly ascending so that interpolation never divides by 0.
TEST(FjBiexTable, NoParameterSetGivesABrokenTable) {
    // The lists mix unusable values with extreme but accepted ones and are combined in full, 9 *
    // 10 * 10 * 6 * 8 = 43200 tables. A larger channel count here would multiply the running time.
    const double channels[] = {kNaN, -1, 0, 1, 1.5, 2, 3, 7.5, 256};
    const double tops[] = {kNaN, -1, 0, 1e-300, 1e-3, 1, 1024, 262144, 1e300, kInf};
    const double poses[] = {kNaN, -3, 0, 1e-9, 0.5, 1.5, 4.5, 20, 21, kInf};
    const double negs[] = {kNaN, -1, 0, 1, 20, kInf};
    const double widths[] = {kNaN, 5, 0, -1, -10, -1000, -1e6, -kInf};
    int failures = 0;
    for (double n : channels)
        for (double top : tops)
            for (double pos : poses)
                for (double neg : negs)
                    for (double width : widths) {
                        const auto t = FjBiexTable::build(n, top, pos, neg, width);
                        const auto ok = finiteAndStrictlyAscending(t);
                        // Only the first five failures are printed, but the counter covers them
                        // all for the final check.
                        if (!ok && ++failures <= 5) {
                            ADD_FAILURE() << ok.message() << " for " << n << " " << top << " " << pos << " "
                                          << neg << " " << width;
                        }
                    }
    EXPECT_EQ(failures, 0);
}

TEST(FjBiexTable, CacheKeyWritesShortestDecimalsWithAFraction) {
    // The order is channels, top, pos, neg, width, and whole numbers keep a ".0".
    EXPECT_EQ(FjBiexTable::cacheKey({4096, 262144, 4.5, 0, -1000}), "4096.0|262144.0|4.5|0.0|-1000.0");
    // The second pos is the next double after 4.5. Keys with fewer digits would merge the two, and
    // a cache using them would return the table of the wrong parameters.
    EXPECT_NE(FjBiexTable::cacheKey({4096, 262144, 4.5, 0, -1000}),
              FjBiexTable::cacheKey({4096, 262144, 4.5000000000000009, 0, -1000}));
}

}  // namespace
