// Field and readout number texts and the reading of typed numbers.
// ctest-labels: layoutops

#include "VeziDova/layout/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace NumberFormat;

constexpr double kInf = std::numeric_limits<double>::infinity();

// This rule and compactString differ on infinity: here it reads "0", there "inf".
TEST(NumberFormatTest, SignificantDigits) {
    struct Case {
        double v;
        int64_t digits;
        const char* want;
    };
    // The wanted texts fit digits minus the count of integer digits as the number of decimals, not
    // below zero: 123.456 at 4 gets 4 - 3 = 1. A value below 1 counts as having one integer digit,
    // so 0.01234 at 2 gets one decimal and reads "0.0". The count is taken before rounding, which
    // is why 9.99 at 2 gives "10.0".
    const Case cases[] = {
        {123.456, 4, "123.5"}, {0.5, 3, "0.50"},   {-2.5, 2, "-2.5"}, {0, 3, "0"},
        {98765, 3, "98765"},   {kInf, 3, "0"},     {-kInf, 3, "0"},   {std::nan(""), 3, "0"},
        {0.01234, 2, "0.0"},   {9.99, 2, "10.0"},  {1, 1, "1"},       {5e-324, 2, "0.0"},
        {2.5, -4, "2"},
    };
    for (const Case& c : cases) EXPECT_EQ(significantDigits(c.v, c.digits), c.want) << c.v << " " << c.digits;
    EXPECT_EQ(significantDigits(1e308, 3).size(), 309u);
    // A huge digit count cannot make an unbounded text.
    EXPECT_LT(significantDigits(0.5, std::numeric_limits<int64_t>::max()).size(), 1200u);
}

TEST(NumberFormatTest, CompactString) {
    struct Case {
        double v;
        const char* want;
    };
    // Whole numbers are written out while they fit a 64-bit integer: 9.1e18 does, 1e19 does not
    // and takes the exponent form. Negative zero loses its sign.
    const Case cases[] = {{3.0, "3"},      {2.5, "2.5"},     {1e19, "1e+19"}, {-0.0, "0"},      {-42, "-42"},
                          {9.1e18, "9100000000000000000"}, {kInf, "inf"},   {0.1, "0.1"},     {1e-5, "1e-05"}};
    for (const Case& c : cases) EXPECT_EQ(compactString(c.v), c.want) << c.v;
}

TEST(NumberFormatTest, DecimalPlacesForStep) {
    struct Case {
        double step, scale;
        int64_t want;
    };
    // The step is multiplied by the scale before its decimals are counted: 0.05 × 10 = 0.5 needs
    // one, 0.1 × 10 = 1 needs none. Steps of 0 or 0.00001 fall back to one.
    const Case cases[] = {{0.1, 1, 1}, {0.25, 1, 2}, {5, 1, 0}, {0.00001, 1, 1}, {0.05, 10, 1}, {0.1, 10, 0},
                          {0, 1, 1},   {-0.25, 1, 2}};
    for (const Case& c : cases) EXPECT_EQ(decimalPlacesForStep(c.step, c.scale), c.want) << c.step;
}

TEST(NumberFormatTest, ParseNumber) {
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    // Letters, commas and spaces are dropped before reading, so "1e5" is 15 and not 100000. A sign
    // after a digit or a second dot makes the text no number.
    const Case cases[] = {{"12.5 mm", 12.5}, {"abc", std::nullopt}, {"1-2", std::nullopt}, {"", std::nullopt},
                          {"-3", -3},        {"+4.", 4},            {".5pt", 0.5},         {"1e5", 15},
                          {"1,5", 15},       {"--1", std::nullopt}, {"1.2.3", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parseNumber(c.text), c.want) << c.text;
}

// Mend: a text of hundreds of digits is no number rather than infinity.
TEST(NumberFormatTest, OverlongDigitsAreAbsent) {
    EXPECT_EQ(parseNumber(std::string(400, '9')), std::nullopt);
    EXPECT_EQ(parseNumber("-" + std::string(400, '9')), std::nullopt);
    // Only overflow is refused; a value too small for a double reads as 0.
    EXPECT_EQ(parseNumber("0." + std::string(400, '0') + "1"), 0.0);
}

}  // namespace
