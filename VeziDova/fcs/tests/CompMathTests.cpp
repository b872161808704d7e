/*
 * Checks the compensation arithmetic on samples small enough to work out by hand: matching matrix
 * names to channels, compensated values, medians, the fit of one matrix cell, and the axis and
 * slider curves. Columns are addressed by position in the channel list throughout, which differs
 * from the file's parameter number once a channel has been dropped.
 */
#include "VeziDova/fcs/CompMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testsupport/Builders.h"

namespace {

using testsupport::channel;

using Columns = std::vector<base::FloatColumn>;

// A file whose reader dropped FL1-H (parameter 2): the kept channels sit at
// list positions 0..2 but carry the file's parameter numbers 0, 2 and 3.
const std::vector<FCSChannel> kDropped{channel("FL1-A", 262144, 0), channel("FL2-A", 262144, 2),
                                       channel("FL3-A", 262144, 3)};

TEST(CompMathTests, PairsUseListPositionsNotParameterNumbers) {
    const auto pairs = CompMath::matchChannels(kDropped, {"FL3-A", "fl2-a", "APC-A"});
    // Each pair is matrix index, then list position. FL3-A is name 0 at position 2 (its parameter
    // number is 3), fl2-a matches without regard to case, and APC-A has no channel and yields no
    // pair.
    EXPECT_EQ(pairs, (std::vector<CompMath::ChannelPair>{{0, 2}, {1, 1}}));
}

TEST(CompMathTests, CompensatedValuesReadTheRightColumnsAfterADroppedChannel) {
    // Columns in list order; parameter numbers would point one past FL2-A.
    const Columns cols{{999, 999}, {110, 10}, {220, 20}};
    const std::vector<std::string> names{"FL2-A", "FL3-A"};
    // The determinant is 1 - 0.1 × 0.2 = 0.98. For event 0, FL2 = (110 - 0.2 × 220) / 0.98 = 66 /
    // 0.98 and FL3 = (220 - 0.1 × 110) / 0.98 = 209 / 0.98.
    const Compensation::Matrix m{{1, 0.1}, {0.2, 1}};
    const std::vector<int64_t> events{0, 1, 5};
    const auto fl3 = CompMath::compensatedValues(cols, kDropped, names, m, events, 2);
    ASSERT_EQ(fl3.size(), 3u);
    EXPECT_NEAR(fl3[0], 209.0 / 0.98, 1e-9);
    EXPECT_NEAR(fl3[1], 19.0 / 0.98, 1e-9);
    EXPECT_EQ(fl3[2], 0.0);  // past the end of the columns

    const auto sample = CompMath::compensatedSample(cols, kDropped, names, m, events);
    ASSERT_EQ(sample.size(), 2u);
    // The sample is keyed by list position, not by matrix index, so FL1-A, which the matrix does
    // not name, has no entry 0.
    ASSERT_TRUE(sample.count(1) && sample.count(2));
    EXPECT_NEAR(sample.at(1)[0], 66.0 / 0.98, 1e-9);
    EXPECT_NEAR(sample.at(2)[0], 209.0 / 0.98, 1e-9);
}

TEST(CompMathTests, UnusableMatrixGivesRawValuesAndNoSample) {
    const Columns cols{{1, 2}, {3, 4}, {5, 6}};
    // Descending on purpose: the results must follow the order of this list, not that of the
    // columns.
    const std::vector<int64_t> events{1, 0};
    struct Case {
        const char* what;
        std::vector<std::string> names;
        Compensation::Matrix m;
        int64_t target;
    };
    // In turn: two rows for three names, a single name that has a channel, and a sound matrix that
    // does not cover the target FL3-A.
    const Case cases[] = {
        {"not square", {"FL1-A", "FL2-A", "FL3-A"}, {{1, 0, 0}, {0, 1, 0}}, 1},
        {"one match", {"FL1-A", "PE-A"}, {{1, 0.1}, {0.1, 1}}, 0},
        {"target unmatched", {"FL1-A", "FL2-A"}, {{1, 0.1}, {0.1, 1}}, 2},
    };
    for (const auto& c : cases) {
        const auto v = CompMath::compensatedValues(cols, kDropped, c.names, c.m, events, c.target);
        const auto& col = cols[static_cast<size_t>(c.target)];
        EXPECT_EQ(v, (std::vector<double>{col[1], col[0]})) << c.what;
    }
    EXPECT_TRUE(CompMath::compensatedSample(cols, kDropped, {"FL1-A", "PE-A"}, {{1, 0.1}, {0.1, 1}}, events).empty());
    // A target that is no column reads as zeros.
    EXPECT_EQ(CompMath::compensatedValues(cols, kDropped, {}, {}, events, 9), (std::vector<double>{0, 0}));
}

TEST(CompMathTests, CompensatableChannelsSkipScatterAndTime) {
    const std::vector<FCSChannel> chans{channel("FSC-A", 262144, 0), channel("SSC-H", 262144, 1),
                                        channel("FL1-A", 262144, 2), channel("Time", 262144, 3)};
    const auto pairs = CompMath::compensatableChannels(chans, {"Time", "FL1-A", "SSC-H", "FSC-A"});
    // The 1 is the place of FL1-A in the name list, the 2 its place among the channels; the two
    // orders differ here.
    EXPECT_EQ(pairs, (std::vector<CompMath::ChannelPair>{{1, 2}}));
}

TEST(CompMathTests, Median) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> v;
        double want;
    };
    // An even count averages the two middle values, and an empty list gives 0. In the last case
    // the NaN still counts: placed after the numbers it leaves 2 in the middle, while dropping it
    // would give 1.5.
    const Case cases[] = {
        {{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5}, {{}, 0}, {{7}, 7}, {{-1, -3}, -2}, {{nan, 1, 2}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(CompMath::median(c.v), c.want);
}

TEST(CompMathTests, CellSensitivityFitsTheSpillOfASingleStain) {
    // Dye 1 only: FL2 = 0.25 × FL1. The cell (0, 1) that brings the median of
    // compensated FL2 to 0 is 0.25.
    Columns cols(2);
    std::vector<int64_t> events;
    for (int e = 0; e < 50; ++e) {
        // Whole numbers and their quarters are exact in float, so the data itself puts the answer
        // at exactly 0.25.
        const float t1 = 100.0f + 37.0f * static_cast<float>(e);
        cols[0].push_back(t1);
        cols[1].push_back(t1 * 0.25f);
        events.push_back(e);
    }
    const std::vector<FCSChannel> chans{channel("FL1-A", 262144, 0), channel("FL2-A", 262144, 1)};
    const std::vector<std::string> names{"FL1-A", "FL2-A"};
    Compensation::Matrix m{{1, 0}, {0, 1}};
    // Kept to show that no trial value of the fit stays behind in the caller's matrix.
    const auto before = m;
    const double fit = CompMath::cellSensitivity(cols, chans, names, m, 0, 1, 1, 0.0, events);
    EXPECT_NEAR(fit, 0.25, 1e-6);
    EXPECT_EQ(m, before);

    // Out of reach: both ends lie on one side, and the nearer end comes back exactly.
    const double far = CompMath::cellSensitivity(cols, chans, names, m, 0, 1, 1, -1e9, events);
    // Compensated FL2 is (0.25 - cell) × FL1, and the median of FL1 is 1006.5. A cell of 0.8 gives
    // about -554, the closest the range gets to -1e9; a cell of -0.8 gives about 1057, the closest
    // to 1e9.
    EXPECT_EQ(far, 0.8);
    const double farLow = CompMath::cellSensitivity(cols, chans, names, m, 0, 1, 1, 1e9, events);
    EXPECT_EQ(farLow, -0.8);
    EXPECT_EQ(m, before);
    // A cell outside the matrix.
    EXPECT_EQ(CompMath::cellSensitivity(cols, chans, names, m, 2, 0, 1, 0.0, events), 0.0);
    EXPECT_EQ(CompMath::cellSensitivity(cols, chans, names, m, 0, -1, 1, 0.0, events), 0.0);
    EXPECT_EQ(m, before);
}

TEST(CompMathTests, AxisAndSliderCurves) {
    EXPECT_EQ(CompMath::logAxisFraction(0.5, 262144), 0.0);
    // 512 is 2^9 and 262144 is 2^18, so the fraction is 9 / 18. Values below 1, such as the 0.5
    // above, sit at 0.
    EXPECT_NEAR(CompMath::logAxisFraction(512, 262144), 0.5, 1e-12);
    EXPECT_NEAR(CompMath::logAxisValue(1, 262144), 262144, 1e-6);
    EXPECT_TRUE(std::isfinite(CompMath::logAxisFraction(5, 1)));  // a top of 1 still divides
    // The root would be -2, but signedSqrt limits its result to -1; signedSquare below has no such
    // limit and returns -9.
    EXPECT_EQ(CompMath::signedSqrt(-4), -1.0);
    EXPECT_EQ(CompMath::signedSqrt(0.25), 0.5);
    EXPECT_EQ(CompMath::signedSquare(-3), -9.0);
    EXPECT_DOUBLE_EQ(CompMath::signedSquare(CompMath::signedSqrt(-0.36)), -0.36);
}

}  // namespace
