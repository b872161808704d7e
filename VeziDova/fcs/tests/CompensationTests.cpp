/*
 * Checks spillover compensation in two ways: small cases pin numbers worked out by hand, and a
 * large random case is held to reference(), a serial loop, through bitwiseEqual(). Input that
 * cannot be compensated must come back unchanged with an empty compSet. Because reference() takes
 * its inverse from Compensation::invert, a match with it says little about the inversion, which
 * the tests of invert near the end pin separately.
 */
#include "VeziDova/fcs/Compensation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <limits>
#include <random>

#include "VeziDova/fcs/CompensationDetail.h"
#include "base/Dispatch.h"

namespace {

using Columns = std::vector<base::FloatColumn>;

// The compensation written the plain way: one event at a time, the raw row
// times the inverse, summed from 0.0 in ascending order. The parallel,
// blocked implementation must match it bit for bit.
Compensation::Result reference(const Columns& cols, const std::vector<std::string>& names, const Spillover& sp,
                               const std::optional<std::set<int64_t>>& restriction = std::nullopt) {
    auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::map<std::string, size_t> pos;
    // A later name overwrites an earlier one that differs only in case, so the last such channel
    // gets the matrix entry.
    for (size_t k = 0; k < names.size(); ++k) pos[upper(names[k])] = k;
    // mi holds the matched rows of the matrix and chan the column each belongs to, in matrix
    // order. chan may hold a column twice when two matrix names meet one channel.
    std::vector<size_t> mi, chan;
    for (size_t i = 0; i < sp.names.size(); ++i) {
        auto it = pos.find(upper(sp.names[i]));
        if (it != pos.end()) {
            mi.push_back(i);
            chan.push_back(it->second);
        }
    }
    const size_t m = chan.size();
    Compensation::Matrix a(m, std::vector<double>(m));
    // Unmatched names are cut out before the matrix is inverted; cutting them out of a finished
    // inverse would in general give other numbers.
    for (size_t p = 0; p < m; ++p)
        for (size_t q = 0; q < m; ++q) a[p][q] = sp.mat[mi[p]][mi[q]];
    const auto v = Compensation::invert(a);
    Compensation::Result out{cols, {}};
    const size_t events = cols.empty() ? 0 : cols[0].size();
    for (size_t k = 0; k < m; ++k) {
        // The restriction only skips output columns; the inverse and the sum below still use all m
        // channels.
        if (restriction && !restriction->count(static_cast<int64_t>(chan[k]))) continue;
        base::FloatColumn col(events);
        for (size_t e = 0; e < events; ++e) {
            double sum = 0.0;
            // The inputs come from cols, not from out, so columns already written do not feed into
            // later ones. The sum is rounded to float just once, and another order of q could
            // change its last bit.
            for (size_t q = 0; q < m; ++q) sum += static_cast<double>(cols[chan[q]][e]) * v[q][k];
            col[e] = static_cast<float>(sum);
        }
        out.compensated[chan[k]] = std::move(col);
        out.compSet.insert(static_cast<int64_t>(chan[k]));
    }
    return out;
}

bool bitwiseEqual(const Columns& a, const Columns& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].size() != b[k].size()) return false;
        // Comparing bytes tells -0.0 from 0.0 and lets equal NaN patterns match, which == on
        // floats would not. The check for empty columns keeps a possibly null data() away from
        // memcmp.
        if (!a[k].empty() && std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(float)) != 0) return false;
    }
    return true;
}

// The determinant is 1 * 1 - 0.1 * 0.2 = 0.98, so the inverse is {{1, -0.1}, {-0.2, 1}} / 0.98.
const Spillover kTwo{{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.2, 1}}};

TEST(CompensationTests, TwoChannelExampleMatchesCaselessAndInvertsTheSpill) {
    const Columns cols{{110.0f, 5.0f}, {220.0f, 7.0f}, {42.0f, 43.0f}};
    const auto r = Compensation::apply(cols, {"fl1-a", "FL2-A", "Time"}, kTwo);
    EXPECT_EQ(r.compSet, (std::set<int64_t>{0, 1}));
    // Event 0 is (110, 220): 110 - 220 * 0.2 = 66 for the first column and 220 - 110 * 0.1 = 209
    // for the second, each over 0.98.
    EXPECT_EQ(r.compensated[0][0], static_cast<float>(66.0 / 0.98));   // 67.3469…
    EXPECT_EQ(r.compensated[1][0], static_cast<float>(209.0 / 0.98));  // 213.2653…
    EXPECT_NEAR(r.compensated[0][0], 67.3469387755, 1e-4);
    EXPECT_NEAR(r.compensated[1][0], 213.2653061224, 1e-4);
    // Multiplied by the matrix, the compensated row is the measured one again.
    const double c0 = r.compensated[0][0], c1 = r.compensated[1][0];
    EXPECT_NEAR(c0 * 1 + c1 * 0.2, 110.0, 1e-4);
    EXPECT_NEAR(c0 * 0.1 + c1 * 1, 220.0, 1e-4);
    EXPECT_EQ(r.compensated[2], cols[2]);  // an unmatched channel passes through
}

TEST(CompensationTests, UnusableInputLeavesTheColumnsAlone) {
    const Columns cols{{110.0f}, {220.0f}, {330.0f}};
    const std::vector<std::string> names{"FL1-A", "FL2-A", "FL3-A"};
    struct Case {
        const char* what;
        std::optional<Spillover> spill;
        std::optional<std::set<int64_t>> restriction;
        Columns cols;
    };
    // The restriction case asks for column 2, which kTwo does not name, and for 7, which does not
    // exist.
    const Case cases[] = {
        {"no spillover", std::nullopt, std::nullopt, cols},
        {"one name matches", Spillover{{"FL1-A", "PE-A"}, {{1, 0.1}, {0.2, 1}}}, std::nullopt, cols},
        {"three names, two rows", Spillover{{"FL1-A", "FL2-A", "FL3-A"}, {{1, 0, 0}, {0, 1, 0}}}, std::nullopt, cols},
        {"short row", Spillover{{"FL1-A", "FL2-A", "FL3-A"}, {{1, 0, 0}, {0, 1}, {0, 0, 1}}}, std::nullopt, cols},
        {"restriction misses", kTwo, std::set<int64_t>{2, 7}, cols},
        {"ragged columns", kTwo, std::nullopt, Columns{{1.0f, 2.0f}, {3.0f}, {4.0f, 5.0f}}},
    };
    for (const auto& c : cases) {
        const auto r = Compensation::apply(c.cols, names, c.spill, c.restriction);
        EXPECT_EQ(r.compensated, c.cols) << c.what;
        EXPECT_TRUE(r.compSet.empty()) << c.what;
    }
}

// Column 1 must be the same with and without the restriction, so the whole 3x3 inverse has to be
// used. Inverting only B's own 1x1 part would return the raw 300 and 50, which the last check
// rules out.
TEST(CompensationTests, RestrictionWritesOnlyItsColumnsWithTheFullInverse) {
    const Spillover three{{"A", "B", "C"}, {{1, 0.1, 0.05}, {0.2, 1, 0.1}, {0.02, 0.3, 1}}};
    const Columns cols{{100, 200}, {300, 50}, {20, 900}};
    const std::vector<std::string> names{"A", "B", "C"};
    const auto all = Compensation::apply(cols, names, three);
    const auto some = Compensation::apply(cols, names, three, std::set<int64_t>{1});
    EXPECT_EQ(some.compSet, std::set<int64_t>{1});
    EXPECT_EQ(some.compensated[0], cols[0]);
    EXPECT_EQ(some.compensated[2], cols[2]);
    EXPECT_EQ(some.compensated[1], all.compensated[1]);
    EXPECT_NE(some.compensated[1], cols[1]);
}

TEST(CompensationTests, DuplicateNamesLaterOneWins) {
    // Two channels that differ only in case: the later one is compensated.
    {
        const Columns cols{{110}, {110}, {220}};
        const auto r = Compensation::apply(cols, {"FL1-A", "fl1-a", "FL2-A"}, kTwo);
        EXPECT_EQ(r.compSet, (std::set<int64_t>{1, 2}));
        EXPECT_EQ(r.compensated[0], cols[0]);
        EXPECT_EQ(r.compensated[1][0], static_cast<float>(66.0 / 0.98));
    }
    // Two matrix names on one column: the later pair's values are kept.
    {
        // The first two names both resolve to column 0, so it enters each sum twice and is
        // produced twice. With v as the inverse, event 0 keeps 110 * v[0][1] + 110 * v[1][1] + 220
        // * v[2][1].
        const Spillover sp{{"FL1-A", "fl1-a", "FL2-A"}, {{1, 0.3, 0.1}, {0.05, 1, 0.2}, {0.2, 0.1, 1}}};
        const Columns cols{{110, 3}, {220, 4}};
        const std::vector<std::string> names{"FL1-A", "FL2-A"};
        const auto r = Compensation::apply(cols, names, sp);
        const auto ref = reference(cols, names, sp);
        EXPECT_EQ(r.compSet, (std::set<int64_t>{0, 1}));
        EXPECT_TRUE(bitwiseEqual(r.compensated, ref.compensated));
    }
}

// compSet tells which columns the matrix covers, so it is filled even when there is nothing to
// calculate.
TEST(CompensationTests, NoEventsStillNamesTheSelectedColumns) {
    const auto r = Compensation::apply(Columns{{}, {}}, {"FL1-A", "FL2-A"}, kTwo);
    EXPECT_EQ(r.compSet, (std::set<int64_t>{0, 1}));
    EXPECT_EQ(r.compensated, (Columns{{}, {}}));
}

TEST(CompensationTests, BitIdenticalToThePlainLoopOnAnyThreadCount) {
    // Enough events for many parallel tasks and a ragged last block; one
    // unmatched matrix name, one channel without a matrix entry.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> val(-500.0f, 260000.0f);
    std::uniform_real_distribution<double> spill(0.0, 0.4);
    const size_t events = 100003;
    const std::vector<std::string> names{"FSC-A", "FL1-A", "FL2-A", "FL3-A", "FL4-A", "FL5-A", "FL6-A"};
    Columns cols(names.size(), base::FloatColumn(events, 0.0f));
    for (auto& c : cols)
        for (auto& v : c) v = val(rng);
    Spillover sp;
    sp.names = {"FL1-A", "FL2-A", "APC-A", "FL3-A", "FL4-A", "FL5-A", "FL6-A"};
    sp.mat.assign(sp.names.size(), std::vector<double>(sp.names.size()));
    for (size_t i = 0; i < sp.names.size(); ++i)
        for (size_t j = 0; j < sp.names.size(); ++j) sp.mat[i][j] = i == j ? 1.0 : spill(rng);

    const auto ref = reference(cols, names, sp);
    // Index 99 names no channel and must be ignored, while columns 2 and 5 are still written.
    const auto refRestricted = reference(cols, names, sp, std::set<int64_t>{2, 5, 99});
    // Both kernels (AVX2 where the processor has it, and the baseline).
    for (bool avx2 : {true, false}) {
        CompensationDetail::allowAvx2ForTesting(avx2);
        for (size_t workers : {1, 3, 8}) {
            base::setWorkerCountForTesting(workers);
            const auto r = Compensation::apply(cols, names, sp);
            EXPECT_EQ(r.compSet, ref.compSet) << workers;
            EXPECT_TRUE(bitwiseEqual(r.compensated, ref.compensated)) << workers << " workers, avx2 " << avx2;
            const auto restricted = Compensation::apply(cols, names, sp, std::set<int64_t>{2, 5, 99});
            EXPECT_TRUE(bitwiseEqual(restricted.compensated, refRestricted.compensated)) << workers;
        }
    }
    // Both settings would outlast the test, so they are put back here. The checks in the loop are
    // EXPECTs, which carry on after a failure, so these lines are still reached.
    CompensationDetail::allowAvx2ForTesting(true);
    base::setWorkerCountForTesting(0);
}

TEST(CompensationTests, InvertChoosesTheLargestPivot) {
    // Without the row swap the tiny first pivot would be skipped and the
    // answer would be garbage.
    const auto v = Compensation::invert({{1e-13, 1}, {1, 1}});
    const double det = 1e-13 - 1;
    EXPECT_NEAR(v[0][0], 1 / det, 1e-12);
    EXPECT_NEAR(v[0][1], -1 / det, 1e-12);
    EXPECT_NEAR(v[1][0], -1 / det, 1e-12);
    EXPECT_NEAR(v[1][1], 1e-13 / det, 1e-12);

    // In column 0 the entry -3 has the larger magnitude but the smaller signed value. The
    // determinant is 1 * 4 + 2 * 3 = 10, which gives {{4, -2}, {3, 1}} / 10.
    const auto w = Compensation::invert({{1, 2}, {-3, 4}});
    EXPECT_NEAR(w[0][0], 0.4, 1e-15);
    EXPECT_NEAR(w[0][1], -0.2, 1e-15);
    EXPECT_NEAR(w[1][0], 0.3, 1e-15);
    EXPECT_NEAR(w[1][1], 0.1, 1e-15);
}

TEST(CompensationTests, InvertSkipsANullColumnWithoutFailing) {
    // Starting from the identity, row 1 divided by its pivot 2 becomes (0, 0.5), and subtracting
    // that from row 0 leaves (1, -0.5).
    const auto v = Compensation::invert({{0, 1}, {0, 2}});
    ASSERT_EQ(v.size(), 2u);
    ASSERT_EQ(v[0].size(), 2u);
    // Column 0 is left alone; column 1 pivots on row 1 and clears row 0.
    EXPECT_EQ(v, (Compensation::Matrix{{1, -0.5}, {0, 0.5}}));
    EXPECT_TRUE(Compensation::invert({}).empty());
    // Short or long rows: missing values read as 0, surplus ones are ignored.
    EXPECT_EQ(Compensation::invert({{2, 0, 99}, {0}}), (Compensation::Matrix{{0.5, 0}, {0, 1}}));
}

// Ordered comparisons with NaN are false, so a pivot search cannot rank such an entry. The test
// asks for results of the right shape and leaves their values open.
TEST(CompensationTests, NaNInTheMatrixNeitherCrashesNorHangs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto v = Compensation::invert({{nan, 1}, {1, 1}});
    ASSERT_EQ(v.size(), 2u);
    const Spillover sp{{"FL1-A", "FL2-A"}, {{1, nan}, {0.2, 1}}};
    const auto r = Compensation::apply(Columns{{1, 2}, {3, 4}}, {"FL1-A", "FL2-A"}, sp);
    EXPECT_EQ(r.compensated.size(), 2u);
    EXPECT_EQ(r.compensated[0].size(), 2u);
}

}  // namespace
