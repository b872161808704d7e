// ctest-labels: model
#include "base/NumberFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

struct FormatCase {
    double value;
    const char* text;
};

TEST(NumberFormat, FormatShortestTable) {
    const FormatCase cases[] = {
        {3, "3"},
        {-0.0, "-0"},
        {0.0, "0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        // Exponent 20 is still plain, so all 21 integer digits are written out.
        {123456789012345680000.0, "123456789012345680000"},
        {1.2345678901234568e21, "1.2345678901234568e+21"},
        {1e-7, "1e-07"},
        {1.5e-7, "1.5e-07"},
        {1e-6, "0.000001"},
        {0.000123, "0.000123"},
        {9007199254740992.0, "9007199254740992"},
        {9007199254740994.0, "9007199254740994"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::formatShortest(c.value), c.text) << c.text;

    std::string appended = "x=";
    base::appendShortest(appended, 0.25);
    EXPECT_EQ(appended, "x=0.25");
}

TEST(NumberFormat, FormatShortestWithFractionTable) {
    const FormatCase cases[] = {
        {2, "2.0"},         {1500, "1500.0"},   {0.5, "0.5"},     {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},           {0.0001, "0.0001"}, {0.00001, "1e-05"},
        {-0.0, "-0.0"},     {0.0, "0.0"},       {-3, "-3.0"},     {1.25e-5, "1.25e-05"},
        {123.456, "123.456"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::formatShortestWithFraction(c.value), c.text) << c.text;
}

TEST(NumberFormat, SingleFloatsPrintTheirOwnShortestDigits) {
    struct Case {
        float value;
        const char* text;
    };
    // As doubles these would print 0.10000000149011612 and 1.2999999523162842.
    const Case cases[] = {{0.1f, "0.1"}, {1.3f, "1.3"}, {12.0f, "12.0"}, {4.5f, "4.5"},
                          {-0.0f, "-0.0"}, {1e16f, "1e+16"}, {16777216.0f, "16777216.0"}};
    for (const Case& c : cases) EXPECT_EQ(base::formatShortestFloatWithFraction(c.value), c.text) << c.text;
}

TEST(NumberFormat, FormatFixedTable) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {1.005, 2, "1.00"},  // 1.005 is stored as 1.00499999…
        {2.5, 0, "2"},       // exact ties go to even, as printf does
        {3.5, 0, "4"},
        {0.125, 2, "0.12"},
        {-0.0, 1, "-0.0"},
        {123.456, 1, "123.5"},
        {-1.5, 3, "-1.500"},
        {1e21, 0, "1000000000000000000000"},
        {7, -3, "7"},  // negative precision means none
        {0.1, 20, "0.10000000000000000555"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::formatFixed(c.value, c.decimals), c.text) << c.text;

    // The largest magnitude with the largest precision needs the long path.
    std::string big = base::formatFixed(-std::numeric_limits<double>::max(), 1000);
    EXPECT_EQ(big.substr(0, 5), "-1797");
    EXPECT_EQ(big.size(), 1 + 309 + 1 + 340u);
}

TEST(NumberFormat, ParseDoubleTable) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1e3", 1000.0},
        {"+5", 5.0},
        {"-0x1p3", -8.0},
        {"0x1.8p3", 12.0},
        {"0X1P3", 8.0},
        {"inf", inf},
        {"Infinity", inf},
        {"-INF", -inf},
        {".5", 0.5},
        {"-12.25e-1", -1.225},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"0x1p2000", inf},
        {"9007199254740993", 9007199254740992.0},  // 2^53 + 1 rounds to even
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"0xp3", std::nullopt},
        {"0xinf", std::nullopt},
        {"0x-1", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"1,5", std::nullopt},
        {"infinit", std::nullopt},
        {"nan(1)", std::nullopt},
        {"1_000", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = base::parseDouble(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_EQ(*got, *c.value) << c.text;
        }
    }

    auto nan = base::parseDouble("NAN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    auto negZero = base::parseDouble("-0");
    ASSERT_TRUE(negZero.has_value());
    EXPECT_TRUE(std::signbit(*negZero));
    auto tiny = base::parseDouble("-1e-400");
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(*tiny, 0.0);
    EXPECT_TRUE(std::signbit(*tiny));
}

// Every finite double, whatever its bits, must come back exactly from the text.
TEST(NumberFormat, ShortestFormsRoundTripOverRandomBitPatterns) {
    std::mt19937_64 rng(20261217);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        double v = std::bit_cast<double>(rng());
        if (!std::isfinite(v)) continue;
        ++checked;
        for (const std::string& text : {base::formatShortest(v), base::formatShortestWithFraction(v)}) {
            auto back = base::parseDouble(text);
            ASSERT_TRUE(back.has_value()) << text;
            ASSERT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(v)) << text;
        }
    }
    EXPECT_GT(checked, 190000);
}

// Whole numbers and short decimals are what files mostly hold; random bits
// almost never produce them.
TEST(NumberFormat, ShortestFormsRoundTripOverTypicalValues) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int64_t> whole(-(int64_t(1) << 54), int64_t(1) << 54);
    std::uniform_int_distribution<int> decimals(0, 9);
    for (int i = 0; i < 50000; ++i) {
        double v = static_cast<double>(whole(rng)) / std::pow(10.0, decimals(rng));
        auto back = base::parseDouble(base::formatShortest(v));
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(*back, v) << base::formatShortest(v);
    }
}

}  // namespace
