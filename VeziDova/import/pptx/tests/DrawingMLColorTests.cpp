// ctest-labels: text
#include "VeziDova/import/pptx/DrawingMLColor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using PPTXVectorMath::HSL;
using PPTXVectorMath::RGB;

// The tolerance is absolute and far below one colour step of 1/255, so a channel that is off by a
// single byte value fails.
void expectNear(const RGB& got, const RGB& want) {
    EXPECT_NEAR(got.red, want.red, 1e-12);
    EXPECT_NEAR(got.green, want.green, 1e-12);
    EXPECT_NEAR(got.blue, want.blue, 1e-12);
}

TEST(DrawingMLColorTest, PresetColors) {
    // Lookup is case-sensitive, and a name that is not found yields "000000": aliceBlue has a
    // colour, AliceBlue falls back to black.
    const std::pair<std::string, std::string> cases[] = {
        {"aliceBlue", "F0F8FF"}, {"medBlue", "0000CD"},    {"dkBlue", "000000"}, {"AliceBlue", "000000"},
        {"grey", "808080"},      {"darkSlateGrey", "2F4F4F"}, {"firebrick", "B22222"}, {"seaShell", "FFF5EE"},
        {"rebeccaPurple", "000000"}, {"medVioletRed", "C71585"},
    };
    for (const auto& [name, hex] : cases) EXPECT_EQ(PPTXVectorMath::presetColorHex(name), hex) << name;
    EXPECT_TRUE(PPTXVectorMath::isPresetColorName("yellowGreen"));
    EXPECT_FALSE(PPTXVectorMath::isPresetColorName("yellowgreen"));
}

TEST(DrawingMLColorTest, Bytes) {
    // Channels are limited to 0..1 and then rounded: 0.5 * 255 = 127.5 becomes 128, hex 80, and
    // -0.2 becomes 00.
    EXPECT_EQ(PPTXVectorMath::hexFromRGB(1, 0.5, -0.2), "FF8000");
    EXPECT_EQ(PPTXVectorMath::hexFromRGB(2, 0, 0), "FF0000");
}

TEST(DrawingMLColorTest, RgbFromHex) {
    expectNear(*PPTXVectorMath::rgbFromHex("4472C4"), {68 / 255.0, 114 / 255.0, 196 / 255.0});
    EXPECT_FALSE(PPTXVectorMath::rgbFromHex("#4472C4"));
    // A sign is accepted but a leading # is not. Of longer numbers the low 24 bits count, so
    // FF00FF00 reads as 00FF00, and -1, with all bits set, reads as white. A number too large to
    // hold is refused.
    expectNear(*PPTXVectorMath::rgbFromHex("+0000FF"), {0, 0, 1});
    EXPECT_FALSE(PPTXVectorMath::rgbFromHex(""));
    EXPECT_FALSE(PPTXVectorMath::rgbFromHex("-"));
    EXPECT_FALSE(PPTXVectorMath::rgbFromHex("1FFFFFFFFFFFFFFFF"));
    expectNear(*PPTXVectorMath::rgbFromHex("FF00FF00"), {0, 1, 0});
    expectNear(*PPTXVectorMath::rgbFromHex("-1"), {1, 1, 1});
}

TEST(DrawingMLColorTest, HSL) {
    EXPECT_EQ(PPTXVectorMath::hslFromRGB(0, 0, 1), (HSL{2.0 / 3, 1, 0.5}));
    EXPECT_EQ(PPTXVectorMath::hslFromRGB(0.5, 0.5, 0.5), (HSL{0, 0, 0.5}));
    // Hue is a fraction of a full turn: 330 of 360 degrees is 11/12. Grey has no hue and reports
    // 0.
    EXPECT_NEAR(PPTXVectorMath::hslFromRGB(1, 0, 0.5).hue, 11.0 / 12, 1e-12);
}

TEST(DrawingMLColorTest, TextWidthEstimate) {
    EXPECT_NEAR(PPTXVectorMath::estimateTextWidth("Il"), 0.6, 1e-12);
    EXPECT_NEAR(PPTXVectorMath::estimateTextWidth("a b"), 1.32, 1e-12);
    EXPECT_NEAR(PPTXVectorMath::estimateTextWidth("\u6F22."), 1.3, 1e-12);
    EXPECT_EQ(PPTXVectorMath::estimateTextWidth(""), 0);
    // Widths add up by character, not by byte: U+20B9F takes four bytes in UTF-8 but is measured
    // as one wide character.
    EXPECT_NEAR(PPTXVectorMath::estimateTextWidth("\U00020B9F\uFF61"), 1.52, 1e-12);
}

}  // namespace
