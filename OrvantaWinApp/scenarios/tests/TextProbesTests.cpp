/*
 * Checks line breaking, glyph drawing and clipping against the real text routines. Lines are
 * compared with the line feed's result rather than with fixed heights. The drawing tests share a
 * fixture that creates a glyph baker before each test and destroys it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "OrvantaWinApp/scenarios/TextProbes.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "native/QVNative.h"

namespace {

TEST(TextProbesTest, OnlyLineFeedAndCarriageReturnBreakLines) {
    EXPECT_TRUE(isLineBreakCharWin(U'\n'));
    EXPECT_TRUE(isLineBreakCharWin(U'\r'));
    for (const char32_t c : {U'\v', U'\f', U'\u0085', U'\u2028', U'\u2029', U'a'}) EXPECT_FALSE(isLineBreakCharWin(c));
}

// The single-character test above accepts two characters, whereas the layout breaks at all of
// these separators; the two answer different questions.
TEST(TextProbesTest, EverySeparatorMakesTwoLinesOfTheLineFeedsHeight) {
    const TextLinesProbe lf = textLinesForSeparatorWin("\n");
    EXPECT_EQ(lf.lines, 2);
    EXPECT_GT(lf.bh, 0);
    for (const char* separator : {"\r", "\r\n", "\v", "\f", "\u0085", "\u2028", "\u2029"}) {
        const TextLinesProbe probe = textLinesForSeparatorWin(separator);
        EXPECT_EQ(probe.lines, 2) << separator;
        EXPECT_NEAR(probe.bh, lf.bh, 0.01) << separator;
    }
    EXPECT_EQ(textLinesForSeparatorWin("").lines, 1);
}

// The baker is a native handle, so it is paired with its destroy call in TearDown. The tests check
// it for null before drawing.
class TestWordTest : public ::testing::Test {
protected:
    void SetUp() override { baker = qvGlyphBakerCreate(); }
    void TearDown() override { qvGlyphBakerDestroy(baker); }
    QVGlyphBaker* baker = nullptr;
};

TEST_F(TestWordTest, LargerPixelsDrawLargerGlyphs) {
    ASSERT_NE(baker, nullptr) << "the glyph rasteriser";
    // Four bytes a pixel, all 0xFF: opaque white, against which dark ink can be counted.
    std::vector<uint8_t> canvas(200 * 90 * 4, 0xFF);
    const TestWordProbe small = drawTestWordWin(12, baker, 8, 90, 200, canvas);
    const TestWordProbe large = drawTestWordWin(16, baker, 40, 90, 200, canvas);
    EXPECT_GT(small.tallest, 0);
    EXPECT_GT(large.tallest, small.tallest);
    EXPECT_GT(large.totalAdvance, small.totalAdvance);
    // Ink lands at the rows asked for, in opaque grey.
    int64_t dark = 0;
    for (int64_t row = 8; row < 8 + small.tallest; ++row)
        for (int64_t col = 0; col < 200; ++col)
            if (canvas[static_cast<size_t>((row * 200 + col) * 4)] < 128) ++dark;
    EXPECT_GT(dark, 0);
    // Byte 3 of each pixel is its alpha.
    for (size_t i = 3; i < canvas.size(); i += 4) ASSERT_EQ(canvas[i], 255);
}

TEST_F(TestWordTest, GlyphsAreClippedToTheCanvas) {
    ASSERT_NE(baker, nullptr) << "the glyph rasteriser";
    // A canvas 10 pixels wide in a buffer with a guard band after it.
    constexpr size_t kCanvasBytes = 10 * 20 * 4;
    std::vector<uint8_t> buffer(kCanvasBytes + 64, 0x5A);
    // Starts 5 pixels left of the canvas with glyphs taller than its 20 rows, so clipping is
    // needed on several sides.
    const TestWordProbe probe = drawTestWordWin(40, baker, -5, 20, 10, buffer);
    EXPECT_GT(probe.tallest, 20);
    for (size_t i = kCanvasBytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x5A) << i;
    // A canvas smaller than its size says is left alone.
    std::vector<uint8_t> tooSmall(16, 0x11);
    drawTestWordWin(12, baker, 0, 20, 10, tooSmall);
    EXPECT_EQ(tooSmall, std::vector<uint8_t>(16, 0x11));
}

}  // namespace
