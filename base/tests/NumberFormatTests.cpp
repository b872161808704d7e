// ctest-labels: model
#include "base/NumberFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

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

// Short values take an exact integer path; every case here is printf's text
// for the exact binary value, rounded half to even.
TEST(NumberFormat, FormatFixedRoundsTheExactBinaryValue) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        // Exact ties at the rounding digit go to even.
        {0.375, 2, "0.38"},
        {-0.125, 2, "-0.12"},
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {8.5, 0, "8"},
        {1.0625, 3, "1.062"},
        {1.1875, 3, "1.188"},
        {0.25, 1, "0.2"},
        {1000000000000000.5, 0, "1000000000000000"},
        {2251799813685248.5, 0, "2251799813685248"},
        {2251799813685249.5, 0, "2251799813685250"},
        // Decimal "ties" are not ties once stored: the binary value decides.
        {2.675, 2, "2.67"},
        {1.015, 2, "1.01"},
        {9.995, 2, "9.99"},
        {0.35, 1, "0.3"},
        {0.15, 1, "0.1"},
        {0.0005, 3, "0.001"},
        {123456.785, 2, "123456.79"},
        {0.12500000000000003, 2, "0.13"},  // one step above the tie
        // Rounding carries into the whole part.
        {9.996, 2, "10.00"},
        {99.9999, 2, "100.00"},
        {0.9999999, 3, "1.000"},
        {-999.9951, 2, "-1000.00"},
        // Negative zero and negative values that round to zero keep the sign.
        {-0.0, 2, "-0.00"},
        {-0.0, 0, "-0"},
        {-0.001, 2, "-0.00"},
        {-0.005, 2, "-0.01"},
        {0.004999, 2, "0.00"},
        {2.5e-6, 5, "0.00000"},
        {1e-5, 5, "0.00001"},
        // Subnormals and the smallest magnitudes.
        {5e-324, 2, "0.00"},
        {-5e-324, 15, "-0.000000000000000"},
        {2.2250738585072014e-308, 3, "0.000"},
        // Around the edges of the short path: the largest whole value below
        // 2^53, 2^53 itself, and digits that just fit 64 bits.
        {9007199254740991.0, 0, "9007199254740991"},
        {9007199254740991.0, 2, "9007199254740991.00"},
        {9007199254740992.0, 2, "9007199254740992.00"},
        {-9007199254740994.0, 1, "-9007199254740994.0"},
        {9223.372036854775, 15, "9223.372036854774706"},
        {9223.372036854777, 15, "9223.372036854776525"},
        {1e15, 15, "1000000000000000.000000000000000"},
        {0.1, 16, "0.1000000000000000"},
        {1.0 / 3, 15, "0.333333333333333"},
        {1e300, 0,
         "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443"
         "8328838781769425232353604305756447921847867069828483872009265758037378302337947880900593689532349707999450811"
         "19038967640880074652742780142494579258788820056842838115669472196386865459400540160"},
        // Not numbers, as printf spells them.
        {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), 2, "-nan"},
        {std::numeric_limits<double>::infinity(), 3, "inf"},
        {-std::numeric_limits<double>::infinity(), 0, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::formatFixed(c.value, c.decimals), c.text) << c.text;
        std::string appended = "x=";
        base::appendFixed(appended, c.value, c.decimals);
        EXPECT_EQ(appended, std::string("x=") + c.text);
    }
}

// The short writer either writes exactly what formatFixed does, within its
// stated length, or writes nothing.
TEST(NumberFormat, ShortFixedWritesTheSameTextOrNothing) {
    struct Case {
        double value;
        int decimals;
        bool isShort;
    };
    const Case cases[] = {
        {1.25, 2, true},
        {-9007199254740991.0, 3, true},
        {9007199254740992.0, 0, false},
        {9223.372036854775, 15, true},
        {9223.372036854777, 15, false},
        {1.0, 16, false},
        {1.0, -1, false},
        {std::numeric_limits<double>::quiet_NaN(), 2, false},
        {std::numeric_limits<double>::infinity(), 2, false},
        {-0.0, 15, true},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::fill(std::begin(buf), std::end(buf), '#');
        char* end = base::writeShortFixed(buf, c.value, c.decimals);
        ASSERT_EQ(end != nullptr, c.isShort) << c.value << " " << c.decimals;
        if (!end) {
            EXPECT_EQ(buf[0], '#');
            continue;
        }
        EXPECT_LE(static_cast<size_t>(end - buf), base::kShortFixedChars);
        EXPECT_EQ(std::string(buf, end), base::formatFixed(c.value, c.decimals));
        EXPECT_EQ(*end, '#');
    }
}

// The integer path against the standard library's printf-exact digits over
// millions of values: random bits, everyday magnitudes, exact binary ties,
// values just beside decimal ties, and whole numbers of every size.
TEST(NumberFormat, FormatFixedMatchesToCharsOverManyValues) {
    std::mt19937_64 rng(20261228);
    std::uniform_real_distribution<double> everyday(-1e4, 1e4);
    std::uniform_real_distribution<double> exponent(-22, 22);
    std::uniform_int_distribution<int> decimalsOf(0, 17);
    std::uniform_int_distribution<int64_t> ties(-10000000, 10000000);
    std::uniform_int_distribution<int> binaryShift(0, 24);
    int shortOnes = 0;
    int shortTwos = 0;
    char expected[2048];
    char written[64];
    for (int i = 0; i < 3000000; ++i) {
        const int decimals = decimalsOf(rng);
        double v = 0;
        switch (i % 6) {
            case 0: v = std::bit_cast<double>(rng()); break;
            case 1: v = everyday(rng); break;
            case 2: v = std::ldexp(static_cast<double>(ties(rng)), -binaryShift(rng)); break;
            case 3: v = (static_cast<double>(ties(rng)) + 0.5) / std::pow(10.0, decimals); break;
            case 4: v = std::pow(10.0, exponent(rng)) * ((rng() & 1) ? -1 : 1); break;
            default: v = static_cast<double>(static_cast<int64_t>(rng() >> (rng() % 64))) * ((rng() & 1) ? -1 : 1);
        }
        const auto r = std::to_chars(expected, expected + sizeof expected, v, std::chars_format::fixed, decimals);
        ASSERT_EQ(r.ec, std::errc());
        const std::string_view want(expected, static_cast<size_t>(r.ptr - expected));
        if (char* end = base::writeShortFixed(written, v, decimals)) {
            ++shortOnes;
            ASSERT_EQ(std::string_view(written, static_cast<size_t>(end - written)), want)
                << std::hexfloat << v << " " << decimals;
        }
        ASSERT_EQ(base::formatFixed(v, decimals), want) << std::hexfloat << v << " " << decimals;

        // The inline two-decimal writer over the same values, with what the
        // out-of-line one says about which values are short.
        const auto r2 = std::to_chars(expected, expected + sizeof expected, v, std::chars_format::fixed, 2);
        ASSERT_EQ(r2.ec, std::errc());
        char* const end2 = base::writeShortFixed2(written, v);
        char other[64];
        ASSERT_EQ(end2 != nullptr, base::writeShortFixed(other, v, 2) != nullptr) << std::hexfloat << v;
        if (end2) {
            ++shortTwos;
            ASSERT_EQ(std::string_view(written, static_cast<size_t>(end2 - written)),
                      std::string_view(expected, static_cast<size_t>(r2.ptr - expected)))
                << std::hexfloat << v;
        }
    }
    // Most of the values must have gone the short way for the sweep to mean anything.
    EXPECT_GT(shortOnes, 1500000);
    EXPECT_GT(shortTwos, 1500000);
}

// The two-decimal writer takes the hundredths from a product of doubles and
// goes the exact way only near a half: the values on and beside each half
// of a hundredth (and exact binary ties such as 0.125) must come out as
// printf writes them, on either side of that choice.
TEST(NumberFormat, ShortFixed2BesideHalves) {
    char expected[64];
    char written[64];
    int checked = 0;
    const auto expectSame = [&](double v) {
        const auto r = std::to_chars(expected, expected + sizeof expected, v, std::chars_format::fixed, 2);
        ASSERT_EQ(r.ec, std::errc());
        char* const end = base::writeShortFixed2(written, v);
        ASSERT_NE(end, nullptr) << std::hexfloat << v;
        ASSERT_EQ(std::string_view(written, static_cast<size_t>(end - written)),
                  std::string_view(expected, static_cast<size_t>(r.ptr - expected)))
            << std::hexfloat << v;
        ++checked;
    };
    for (int64_t k = -300000; k < 300000; ++k) {
        const double half = (static_cast<double>(k) + 0.5) / 100;
        for (const double v : {half, std::nextafter(half, 1e9), std::nextafter(half, -1e9),
                               std::nextafter(std::nextafter(half, 1e9), 1e9), static_cast<double>(k) / 8})
            expectSame(v);
    }
    for (const double v : {16777215.995, -16777215.995, 8388607.125, 0.005, -0.005, 0.015, 1e-300, -0.0})
        expectSame(v);
    EXPECT_EQ(checked, 3000008);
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
