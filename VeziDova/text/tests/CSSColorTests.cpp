/*
 * Tests the reading of CSS colour text into RGBA channels and the conversion from hue, saturation
 * and lightness. A table of texts, opacities and expected channels runs through parseColor, and
 * smaller tests call the hex reader, the number scanner and the HSL conversion directly. The table
 * compares with a tolerance, the HSL edge cases bit for bit. The tests share no state and can run
 * in any order.
 */
#include "VeziDova/text/CSSColor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using TextLayout::RGBA;

// The tolerance of 1e-6 lets rows give channels as double fractions such as 128.0 / 255, which
// need not match the stored value exactly.
void expectColor(const RGBA& got, double r, double g, double b, double a, const std::string& what) {
    EXPECT_NEAR(got.r, r, 1e-6) << what;
    EXPECT_NEAR(got.g, g, 1e-6) << what;
    EXPECT_NEAR(got.b, b, 1e-6) << what;
    EXPECT_NEAR(got.a, a, 1e-6) << what;
}

struct ColorCase {
    std::string text;
    double opacity;
    double r, g, b, a;
};

TEST(CSSColorTest, ParseColorTable) {
    // A single hex digit stands for itself doubled: 8 becomes 0x88 = 8 * 17 = 136, so #f80 must
    // equal #ff8800.
    const double o = 8.0 * 17 / 255;
    // Opacity multiplies the colour's own alpha: rgba(255, 0, 0, .5) at 0.5 gives 0.25. An opacity
    // of -1 ends as alpha 0, 7 as alpha 1, and NaN leaves the 128 / 255 of #ff000080 alone.
    // Unknown text becomes black at the given opacity, while none and transparent give alpha 0. In
    // #12345g only the last pair is unreadable, so blue alone becomes 0.
    const ColorCase cases[] = {
        {"#f80", 1, 1, o, 0, 1},
        {"#ff8800", 1, 1, o, 0, 1},
        {"#FF8800", 1, 1, o, 0, 1},
        {"#ff880080", 1, 1, o, 0, 128.0 / 255},
        {"  #ff8800  ", 1, 1, o, 0, 1},
        {"#12345g", 0.5, 0x12 / 255.0, 0x34 / 255.0, 0, 0.5},
        {"#1234", 0.5, 0, 0, 0, 0.5},
        {"#GGG", 1, 0, 0, 0, 1},
        {"rgb(300, 0, 0)", 1, 300 / 255.0, 0, 0, 1},
        {"rgba(255, 0, 0, .5)", 0.5, 1, 0, 0, 0.25},
        {"rgb(1, 2)", 0.7, 0, 0, 0, 0.7},
        {"hsl(120, 100%, 50%)", 1, 0, 1, 0, 1},
        {"hsl(-240deg, 100%, 50%)", 1, 0, 1, 0, 1},
        {"hsl(0, 0%, 30%)", 1, 0.3, 0.3, 0.3, 1},
        {"hsla(0, 100%, 50%, 0.5)", 1, 1, 0, 0, 0.5},
        {"ReD", 0.5, 1, 0, 0, 0.5},
        {"crimson", 1, 0xdc / 255.0, 0x14 / 255.0, 0x3c / 255.0, 1},
        {"rebeccapurple", 0.3, 0, 0, 0, 0.3},
        {"none", 1, 0, 0, 0, 0},
        {"TRANSPARENT", 1, 0, 0, 0, 0},
        {"", 1, 0, 0, 0, 0},
        {"#ff0000", -1, 1, 0, 0, 0},
        {"#ff0000", 7, 1, 0, 0, 1},
        {"#ff000080", std::nan(""), 1, 0, 0, 128.0 / 255},
        {"nonsense", 1, 0, 0, 0, 1},
    };
    for (const auto& c : cases) expectColor(TextLayout::parseColor(c.text, c.opacity), c.r, c.g, c.b, c.a, c.text);
}

TEST(CSSColorTest, HexColorForms) {
    EXPECT_FALSE(TextLayout::parseHexColor("", 1));
    EXPECT_FALSE(TextLayout::parseHexColor("12345", 1));
    EXPECT_FALSE(TextLayout::parseHexColor("+12", 1));
    EXPECT_FALSE(TextLayout::parseHexColor("123456789", 1));
    EXPECT_EQ(TextLayout::parseHexColor("fff", 0.5f), (RGBA{1, 1, 1, 0.5f}));
}

TEST(CSSColorTest, ColorNumbers) {
    EXPECT_EQ(TextLayout::colorNumbers("rgba(255,0,0,.5)"), (std::vector<double>{255, 0, 0, 0.5}));
    EXPECT_EQ(TextLayout::colorNumbers("hsl(120deg 50% 25%)"), (std::vector<double>{120, 50, 25}));
    // A malformed piece is dropped whole, not split into the numbers inside it: 1-2 does not yield
    // 1 and -2.
    EXPECT_EQ(TextLayout::colorNumbers("rgb(1-2, 3..4, -5, 6)"), (std::vector<double>{-5, 6}));
    // Digits of other scripts separate nothing and read as no number.
    EXPECT_EQ(TextLayout::colorNumbers("rgb(\u0661\u0662, 3, 4)"), (std::vector<double>{3, 4}));
    EXPECT_TRUE(TextLayout::colorNumbers("").empty());
}

TEST(CSSColorTest, HugeNumbersGiveInfiniteChannelsNotUndefinedBehaviour) {
    // 1e300 fits a double, but 1e300 / 255 is far above the largest float, about 3.4e38, so the
    // channel becomes infinite.
    const RGBA c = TextLayout::parseColor("rgb(1" + std::string(300, '0') + ", 0, 0)", 1);
    EXPECT_TRUE(std::isinf(c.r));
}

TEST(CSSColorTest, HslToRGB) {
    const auto green = TextLayout::hslToRGB(480, 1, 0.5);
    EXPECT_FLOAT_EQ(green[1], 1);
    const auto grey = TextLayout::hslToRGB(77, 0, 0.25);
    EXPECT_EQ(grey, (std::array<float, 3>{0.25f, 0.25f, 0.25f}));
}

// The wrap of the hue and the unclamped saturation and lightness, to the last
// bit (NaN matching NaN of either sign).
TEST(CSSColorTest, HslToRGBWrapsTheHueAndTakesTheRestAsGiven) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        double hue, saturation, lightness;
        std::array<float, 3> expected;
    };
    // 1e20 leaves 280 after division by 360, hence red 2/3 and blue 1. A saturation of 1.5 at
    // lightness 0.5 spans 0.5 - 0.75 to 0.5 + 0.75, so channels may leave 0 to 1. A hue that is
    // not finite leaves all three at the low end of that span.
    const Case cases[] = {
        {480, 1, 0.5, {0, 1, 0}},
        {77, 0, 0.25, {0.25f, 0.25f, 0.25f}},
        {45, -0.0, 0.3, {0.3f, 0.3f, 0.3f}},
        {200.5, 0.333, 0.667, {0x1.1cba94p-1f, 0x1.677b98p-1f, 0x1.8e4778p-1f}},
        {-240, 1, 0.5, {0, 1, 0}},
        {-30, 1, 0.5, {1, 0, 0.5f}},
        {-0.0, 1, 0.5, {1, 0, 0}},
        {-1e-300, 1, 0.5, {1, 0, 0}},
        {360, 1, 0.5, {1, 0, 0}},
        {720, 1, 0.5, {1, 0, 0}},
        {-360, 0.5, 0.5, {0.75f, 0.25f, 0.25f}},
        {359.9999, 1, 0.5, {1, 0, 0x1.bf6476p-20f}},
        {1e20, 1, 0.5, {0x1.555556p-1f, 0, 1}},
        {30, 1.5, 0.5, {1.25f, 0.5f, -0.25f}},
        {30, -0.5, 0.5, {0.25f, 0.5f, 0.75f}},
        {30, 0.5, 1.5, {1.25f, 1.5f, 1.75f}},
        {30, 0.5, -0.5, {-0.75f, -0.5f, -0.25f}},
        {120, kInf, 0.5, {kNaNf, kNaNf, kNaNf}},
        {120, 0.5, kInf, {kNaNf, kNaNf, kNaNf}},
        {kNaN, 1, 0.5, {0, 0, 0}},
        {kInf, 1, 0.5, {0, 0, 0}},
        {kNaN, 0, 0.5, {0.5f, 0.5f, 0.5f}},
        {-kInf, 0.5, 0.5, {0.25f, 0.25f, 0.25f}},
        {120, kNaN, 0.5, {kNaNf, kNaNf, kNaNf}},
        {120, 0.5, kNaN, {kNaNf, kNaNf, kNaNf}},
    };
    // Plain == would accept -0 for +0 and reject NaN against NaN, so the sign bit and NaN are
    // compared separately.
    const auto identical = [](float a, float b) {
        return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
    };
    for (const Case& c : cases) {
        const auto got = TextLayout::hslToRGB(c.hue, c.saturation, c.lightness);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(identical(got[i], c.expected[i]))
                << c.hue << " " << c.saturation << " " << c.lightness << " channel " << i << ": " << got[i];
        }
    }
}

TEST(CSSColorTest, NamedColorTableHas37Entries) { EXPECT_EQ(TextLayout::namedColors().size(), 37u); }

}  // namespace
