/*
 * Pins colour conversions between text, bytes, fractions, HSB and HSL, and then the fixed swatch
 * list and its grid layout. Most tests run a table of inputs against exact results, with malformed
 * text, NaN and values beyond the normal range among them. The text tests build on one another:
 * normalizeColor settles the spelling, and hexValue, parseHexRGB and componentsText differ mainly
 * in what they return when the text is no hex colour.
 */
#include "VeziDova/model/ColorMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using ColorMath::HSB;
using ColorMath::RGB;
using ColorMath::RGBFraction;
using ColorMath::RGBUnit;

TEST(ColorMathTest, NormalizeColor) {
    // Only the form with three characters after # is doubled, and those characters need not be hex
    // digits, as "#xyz" shows. Spaces and tabs are trimmed but a newline is not, so "#ff0000\n"
    // keeps eight characters and hexValue later reads it as black. Blank text and "none" both
    // become "transparent".
    const std::pair<std::string, std::string> cases[] = {
        {"  #ABC\t", "#aabbcc"},
        {"NONE", "transparent"},
        {"Transparent", "transparent"},
        {"   ", "transparent"},
        {"", "transparent"},
        {"#ab", "#ab"},
        {"#abcd", "#abcd"},
        {"#ABCDEF", "#abcdef"},
        {"#xyz", "#xxyyzz"},
        {"#ff0000\n", "#ff0000\n"},
        {"Red", "red"},
        // Unicode space separators are trimmed; characters count as the user sees them.
        {"\u3000#ABC\u00a0", "#aabbcc"},
        {"#ÄÖÜ", "#ääööüü"},
        {"#e\u0301fg", "#e\u0301e\u0301ffgg"},
        // Ill-formed bytes become U+FFFD, one character each.
        {"#\xff" "ab", "#\uFFFD\uFFFDaabb"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(ColorMath::normalizeColor(input), expected) << testing::PrintToString(input);
    }
}

TEST(ColorMathTest, HexPairValue) {
    // The two strings are read together as one signed hex number: "-" and "f" give -15, "+" and
    // "f" give 15. Where the joined text is no number, as with "--", "g0" or a lone "-", the
    // result is 0.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"f", "f", 255}, {"0", "A", 10}, {"-", "f", -15}, {"+", "f", 15}, {"-", "-", 0},
        {"g", "0", 0},   {"-", "", 0},   {"é", "1", 0},   {"", "", 0},
    };
    for (const auto& [a, b, expected] : cases) EXPECT_EQ(ColorMath::hexPairValue(a, b), expected) << a << b;
}

TEST(ColorMathTest, HexValue) {
    // Text that does not come to # and six characters gives black. "#xyz" does reach that length
    // once doubled, but each of its pairs reads as 0. In "#-f0000" the first pair is "-f", so red
    // is -15: channels are not clamped here, and callers may see a negative value.
    const std::pair<std::string, RGB> cases[] = {
        {"#ff8000", {255, 128, 0}},
        {"#FF8000", {255, 128, 0}},
        {"#fff", {255, 255, 255}},
        {"transparent", {0, 0, 0}},
        {"red", {0, 0, 0}},
        {"#12345", {0, 0, 0}},
        {"#xyz", {0, 0, 0}},
        {"#ff0000\n", {0, 0, 0}},
        {"#-f0000", {-15, 0, 0}},
        {"#ééé", {0, 0, 0}},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(ColorMath::hexValue(input), expected) << testing::PrintToString(input);
    }
}

TEST(ColorMathTest, ParseHexRGB) {
    const RGBFraction defaults{0.25f, 0.5f, 0.75f};
    EXPECT_EQ(ColorMath::parseHexRGB("none", defaults), defaults);
    // A colour name returns the caller's defaults here, while hexValue turns the same "red" into
    // black.
    EXPECT_EQ(ColorMath::parseHexRGB("red", defaults), defaults);
    EXPECT_EQ(ColorMath::parseHexRGB("#fff", defaults), (RGBFraction{1, 1, 1}));
    EXPECT_EQ(ColorMath::parseHexRGB("#ff8000", defaults), (RGBFraction{1, 128.0f / 255.0f, 0}));
}

TEST(ColorMathTest, HexStringWriters) {
    // 0.5 * 255 is 127.5, which rounds up to 128, or 80 in hex.
    EXPECT_EQ(ColorMath::hexString(1, 0.5f, 0), "#ff8000");
    EXPECT_EQ(ColorMath::hexString(1.2f, -0.1f, 0), "#ff0000");
    // NaN is written as 00, while the infinities clamp to the nearest end: ff for plus, 00 for
    // minus.
    EXPECT_EQ(ColorMath::hexString(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity()),
              "#00ff00");
    EXPECT_EQ(ColorMath::hexStringUpper(300, -5, 16), "#FF0010");
    EXPECT_EQ(ColorMath::hexStringUpper(171, 205, 239), "#ABCDEF");
}

TEST(ColorMathTest, RgbToHSB) {
    // Results are whole degrees and whole percents. For {12, 200, 90} the spread is 188, so hue is
    // 60 * (2 + 78 / 188) = 144.9, giving 145; saturation is 188 / 200 = 94 % and brightness 200 /
    // 255 = 78 %. For {255, 0, 128} the raw hue is about -30 and must wrap round to 330.
    const std::pair<RGB, HSB> cases[] = {
        {{255, 0, 0}, {0, 100, 100}},   {{128, 128, 128}, {0, 0, 50}},  {{0, 0, 255}, {240, 100, 100}},
        {{255, 0, 128}, {330, 100, 100}}, {{12, 200, 90}, {145, 94, 78}}, {{0, 0, 0}, {0, 0, 0}},
        {{255, 255, 0}, {60, 100, 100}},
    };
    for (const auto& [rgb, hsb] : cases) {
        EXPECT_EQ(ColorMath::rgbToHSB(rgb.red, rgb.green, rgb.blue), hsb) << rgb.red << "," << rgb.green << "," << rgb.blue;
    }
}

TEST(ColorMathTest, HsbToHex) {
    const std::pair<double, const char*> hues[] = {{0, "#FF0000"},   {60, "#FFFF00"},  {120, "#00FF00"},
                                                   {180, "#00FFFF"}, {240, "#0000FF"}, {300, "#FF00FF"},
                                                   {360, "#FF0000"}};
    for (const auto& [hue, expected] : hues) EXPECT_EQ(ColorMath::hsbToHex(hue, 100, 100), expected) << hue;
    // 80 % brightness makes the largest channel 204 (CC), 50 % saturation makes the smallest 102
    // (66), and hue 210 lies halfway between cyan and blue, which puts green at 153 (99).
    EXPECT_EQ(ColorMath::hsbToHex(210, 50, 80), "#6699CC");
    // Outside the callers' limits the result is still a colour.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For NaN only the length is pinned, # and six digits; which colour comes out is left open.
    EXPECT_EQ(ColorMath::hsbToHex(nan, nan, nan).size(), 7u);
    EXPECT_EQ(ColorMath::hsbToHex(0, 100, 200), "#FF0000");
}

TEST(ColorMathTest, ComponentsText) {
    EXPECT_EQ(ColorMath::componentsText("#ff8000"), "255r 128g 0b");
    // "none" gives no text at all, whereas "red", which cannot be read as hex, is shown as black.
    EXPECT_EQ(ColorMath::componentsText("none"), "");
    EXPECT_EQ(ColorMath::componentsText("#000"), "0r 0g 0b");
    EXPECT_EQ(ColorMath::componentsText("red"), "0r 0g 0b");
}

TEST(ColorMathTest, SliderTrackColors) {
    using V = std::vector<std::string>;
    // The hue track has fixed stops 60 degrees apart and ignores the other components. The
    // saturation and brightness tracks hold the other two components and run the chosen one from 0
    // to 100, so brightness ends at the colour for 210, 50, 100.
    const std::vector<double> hsb = {210, 50, 80};
    EXPECT_EQ(ColorMath::sliderTrackColors(true, 0, hsb),
              (V{"#FF0000", "#FFFF00", "#00FF00", "#00FFFF", "#0000FF", "#FF00FF", "#FF0000"}));
    EXPECT_EQ(ColorMath::sliderTrackColors(true, 1, hsb),
              (V{ColorMath::hsbToHex(210, 0, 80), ColorMath::hsbToHex(210, 100, 80)}));
    EXPECT_EQ(ColorMath::sliderTrackColors(true, 2, hsb), (V{"#000000", "#80BFFF"}));

    // Components are cut to whole numbers, not rounded: 10.9 becomes 10, written 0A, where
    // rounding would give 0B.
    const std::vector<double> rgb = {10.9, 20.2, 30};
    EXPECT_EQ(ColorMath::sliderTrackColors(false, 1, rgb), (V{"#0A001E", "#0AFF1E"}));
    EXPECT_EQ(ColorMath::sliderTrackColors(false, 0, rgb), (V{"#00141E", "#FF141E"}));
    // Outside the callers' limits: missing components are 0, a bad index changes nothing.
    EXPECT_EQ(ColorMath::sliderTrackColors(false, 2, std::vector<double>{1e300}), (V{"#FF0000", "#FF00FF"}));
    EXPECT_EQ(ColorMath::sliderTrackColors(false, 5, rgb), (V{"#0A141E", "#0A141E"}));
}

// Equal to the last bit, with NaN matching NaN of either sign: the PPTX, SVG
// and text colour readers all convert through rgbFromHSL, so the tables pin
// its results exactly, out-of-range and NaN inputs included.
bool identical(double a, double b) {
    // NaN never equals itself, so it needs its own test. The sign bits are compared because ==
    // alone would accept -0.0 for 0.0.
    return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ColorMathTest, RgbFromHSL) {
    struct Case {
        // Hue counts in turns, not degrees: 1/3 is green and 2/3 is blue.
        double hue, saturation, lightness;
        RGBUnit expected;
    };
    // For {-1.5, 1, 0.5} the helper values are p = 0 and q = 1. Green starts at t = -1.5, gets one
    // turn added and stays at -0.5, so the rising ramp 6 * t yields -3; red and blue, a third of a
    // turn either side, give about -1 and -5. A fuller wrap or a clamp would change these results.
    // A NaN hue fails each range test and falls through to p, which is 0 here, while a NaN
    // saturation or lightness spreads to all three channels.
    const Case cases[] = {
        {0, 1, 0.5, {1, 0, 0}},
        {1.0 / 3, 1, 0.5, {0, 1, 0}},
        {2.0 / 3, 1, 0.5, {0, 0, 1}},
        {0.55, 1, 0.5, {0, 0x1.6666666666662p-1, 1}},
        {0.7, 0, 0.3, {0.3, 0.3, 0.3}},
        {0.3, -0.0, 0.6, {0.6, 0.6, 0.6}},
        {0.25, 0.5, 0.75, {0.75, 0.875, 0.625}},
        {0.9, 0.4, 0.2, {0x1.1eb851eb851ebp-2, 0x1.eb851eb851ebcp-4, 0x1.ba5e353f7ced9p-3}},
        // Hues beyond 0…1: one turn added or taken away per channel, no more.
        {-0.25, 1, 0.5, {0x1.ffffffffffffep-2, 0, 1}},
        {1.25, 1, 0.5, {0x1.0000000000002p-1, 1, 0}},
        {-1.5, 1, 0.5, {-0x1.0000000000002p+0, -3, -5}},
        {2.5, 0.8, 0.4, {0x1.47ae147ae1478p-4, 0x1.47ae147ae1478p-4, 0x1.47ae147ae1478p-4}},
        // Saturation and lightness outside 0…1 are taken as they are.
        {0.1, 1.5, 0.5, {1.25, 0x1.4cccccccccccdp-1, -0.25}},
        {0.1, -0.5, 0.5, {0.25, 0x1.cccccccccccccp-2, 0.75}},
        {0.1, 2, 0.7, {0x1.4cccccccccccep+0, 0x1.a3d70a3d70a3ep-1, 0x1.999999999998p-4}},
        {0.1, 0.5, 1.2, {0x1.199999999999ap+0, 0x1.2e147ae147ae1p+0, 0x1.4ccccccccccccp+0}},
        {0.1, 0.5, -0.2, {-0x1.3333333333334p-2, -0x1.c28f5c28f5c2ap-3, -0x1.9999999999998p-4}},
        {kNaN, 1, 0.5, {0, 0, 0}},
        {kInf, 1, 0.5, {0, 0, 0}},
        {kNaN, 0, 0.5, {0.5, 0.5, 0.5}},
        {0.3, kNaN, 0.5, {kNaN, kNaN, kNaN}},
        {0.3, 0.5, kNaN, {kNaN, kNaN, kNaN}},
    };
    for (const Case& c : cases) {
        const RGBUnit got = ColorMath::rgbFromHSL(c.hue, c.saturation, c.lightness);
        EXPECT_TRUE(identical(got.red, c.expected.red) && identical(got.green, c.expected.green) &&
                    identical(got.blue, c.expected.blue))
            << c.hue << " " << c.saturation << " " << c.lightness << ": " << got.red << " " << got.green << " "
            << got.blue;
    }
}

TEST(ColorMathTest, HueToRGB) {
    // The channel rises from p to q up to t = 1/6, stays at q below 1/2, falls back to p by 2/3
    // and stays there. With p = 0.2, q = 1 and t = 0.6 the falling part gives 0.2 + 0.8 * (2/3 -
    // 0.6) * 6 = 0.52. t = 0.5 already belongs to the falling part, which is why its result is a
    // hair below 1.
    const std::array<double, 4> cases[] = {
        // p, q, t, channel
        {0, 1, 0.1, 0x1.3333333333334p-1},
        {0, 1, 1.0 / 6, 1},
        {0, 1, 0.5, 0x1.ffffffffffffep-1},
        {0.2, 1, 0.6, 0x1.0a3d70a3d70a4p-1},
        {0.2, 1, 2.0 / 3, 0.2},
        {0.2, 1, 0.9, 0.2},
        {0, 1, 0, 0},
        {0.2, 1, 1, 0.2},
        {-0.5, 1.5, 0.05, 0x1.99999999999ap-4},
        // One correction at most: -0.9 becomes 0.1, -1.5 stays below 0.
        {0, 1, 1.25, 1},
        {0, 1, -0.9, 0x1.3333333333332p-1},
        {0, 1, -1, 0},
        {0, 1, 2, 0},
        {0.2, 1, -1.5, -0x1.199999999999ap+1},
        {0.2, 1, 2.5, 0.2},
        {0.2, 1, kNaN, 0.2},
        {0.2, kNaN, 0.3, kNaN},
        {kNaN, 1, 0.9, kNaN},
    };
    for (const auto& [p, q, t, expected] : cases) {
        EXPECT_TRUE(identical(ColorMath::hueToRGB(p, q, t), expected)) << p << " " << q << " " << t;
    }
}

TEST(ColorMathTest, UnitToByte) {
    // Halves round up: 0.5 * 255 = 127.5 gives 128, and 0.5 / 255 gives 1, which rounding to even
    // would make 0.
    const std::pair<double, int> cases[] = {
        {0, 0},         {1, 255},       {0.5, 128},         {-0.2, 0},  {2, 255},    {0.3, 77},
        {0.5 / 255, 1}, {1.5 / 255, 2}, {254.5 / 255, 255}, {kNaN, 0},  {kInf, 255}, {-kInf, 0},
    };
    for (const auto& [channel, expected] : cases) EXPECT_EQ(ColorMath::unitToByte(channel), expected) << channel;
}

TEST(ColorPickerPaletteTest, SwatchListAndGrid) {
    const auto& colors = ColorPickerPalette::colors();
    ASSERT_EQ(colors.size(), 45u);
    EXPECT_FALSE(colors[0].has_value());
    EXPECT_EQ(colors[1], "#FF3B30");
    EXPECT_EQ(colors[11], "#000000");
    EXPECT_EQ(colors[12], "#FFFFFF");
    EXPECT_EQ(colors[23], "#FFD5D2");
    EXPECT_EQ(colors[35], "#7A3800");
    EXPECT_EQ(colors[44], "#555555");
    // Entry 0 holds no colour, so the loop starts at 1. Reading each swatch and writing it back
    // must reproduce it, which proves that it is six uppercase hex digits after #.
    for (size_t i = 1; i < colors.size(); ++i) {
        ASSERT_TRUE(colors[i].has_value()) << i;
        EXPECT_EQ(ColorMath::hexStringUpper(ColorMath::hexValue(*colors[i]).red, ColorMath::hexValue(*colors[i]).green,
                                            ColorMath::hexValue(*colors[i]).blue),
                  *colors[i]);
    }

    // Rows hold 12 cells, so the width is 12 * 18 + 11 * 2 = 238 however many cells there are. 45
    // cells need 4 rows, 4 * 18 + 3 * 2 = 78 high. With no cells the height is 0, not minus one
    // gap.
    EXPECT_EQ(ColorPickerPalette::gridSize(45, 18, 2), CGSize(238, 78));
    EXPECT_EQ(ColorPickerPalette::gridSize(12, 18, 2), CGSize(238, 18));
    EXPECT_EQ(ColorPickerPalette::gridSize(13, 18, 2), CGSize(238, 38));
    EXPECT_EQ(ColorPickerPalette::gridSize(0, 18, 2), CGSize(238, 0));
    // Index 13 is row 1, column 1, and each step is 18 + 2 = 20.
    EXPECT_EQ(ColorPickerPalette::cellOrigin(13, 18, 2), CGPoint(20, 20));
    EXPECT_EQ(ColorPickerPalette::cellOrigin(11, 18, 2), CGPoint(220, 0));
}

}  // namespace
