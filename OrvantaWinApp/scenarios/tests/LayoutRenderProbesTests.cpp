#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "OrvantaWinApp/scenarios/LayoutRenderProbes.h"
#include "OrvantaWinApp/startup/DocumentState.h"

namespace {

class LayoutRenderProbesTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }
};

// A w × h image of one colour.
std::vector<uint8_t> solid(int64_t w, int64_t h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> out;
    for (int64_t i = 0; i < w * h; ++i) out.insert(out.end(), {r, g, b, 255});
    return out;
}

void paint(std::vector<uint8_t>& rgba, int64_t w, int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b) {
    const size_t at = static_cast<size_t>((y * w + x) * 4);
    rgba[at] = r;
    rgba[at + 1] = g;
    rgba[at + 2] = b;
}

TEST_F(LayoutRenderProbesTest, PixelReadsStopAtTheImageAndTheBytes) {
    std::vector<uint8_t> rgba = solid(3, 2, 1, 2, 3);
    paint(rgba, 3, 2, 1, 9, 8, 7);
    ASSERT_TRUE(rgbAtWin(2, 1, rgba, 3, 2));
    EXPECT_EQ(rgbAtWin(2, 1, rgba, 3, 2)->r, 9);
    EXPECT_EQ(rgbAtWin(2, 1, rgba, 3, 2)->b, 7);
    EXPECT_EQ(rgbAtWin(0, 0, rgba, 3, 2)->g, 2);
    for (const auto& [x, y] : std::vector<std::pair<int64_t, int64_t>>{{3, 0}, {0, 2}, {-1, 0}, {0, -1}})
        EXPECT_FALSE(rgbAtWin(x, y, rgba, 3, 2)) << x << "," << y;
    // A size that claims more pixels than the bytes hold reads nothing past them.
    EXPECT_FALSE(rgbAtWin(0, 5, rgba, 3, 9));
}

TEST_F(LayoutRenderProbesTest, BluePixelSearchCoversTheSquareOnly) {
    std::vector<uint8_t> rgba = solid(20, 20, 255, 255, 255);
    paint(rgba, 20, 10, 13, 46, 140, 230);  // a handle's blue
    EXPECT_TRUE(hasBluePixelNearWin(10, 10, 3, 20, 20, rgba));
    EXPECT_FALSE(hasBluePixelNearWin(10, 10, 2, 20, 20, rgba));
    EXPECT_TRUE(hasBluePixelNearWin(10, 13, 0, 20, 20, rgba));
    // Squares reaching past the edge skip the outside pixels.
    EXPECT_FALSE(hasBluePixelNearWin(0, 0, 5, 20, 20, rgba));
    // Colours just outside the band are not a handle.
    for (const auto& [r, g, b] : std::vector<std::tuple<uint8_t, uint8_t, uint8_t>>{
             {60, 140, 230}, {46, 80, 230}, {46, 180, 230}, {46, 140, 200}}) {
        std::vector<uint8_t> other = solid(5, 5, 255, 255, 255);
        paint(other, 5, 2, 2, r, g, b);
        EXPECT_FALSE(hasBluePixelNearWin(2, 2, 1, 5, 5, other)) << int(r) << "," << int(g) << "," << int(b);
    }
}

TEST_F(LayoutRenderProbesTest, InkAroundADesignPointCountsTheSquareAroundItsPixel) {
    gLayoutFit = 2.0f;
    gLayoutOffX = 10.0f;
    gLayoutOffY = 20.0f;
    EXPECT_EQ(designPixelRoundedWin(5.3, 1.8), (std::pair<int64_t, int64_t>{21, 24}));
    EXPECT_EQ(inkPixelsAroundDesignPointWin(5, 2, solid(200, 200, 255, 255, 255), 200, 200), 0);
    EXPECT_EQ(inkPixelsAroundDesignPointWin(45, 40, solid(200, 200, 0, 0, 0), 200, 200), 121 * 121);
    std::vector<uint8_t> rgba = solid(200, 200, 255, 255, 255);
    paint(rgba, 200, 100, 100, 255, 255, 240);  // one channel at the limit counts
    paint(rgba, 200, 161, 100, 0, 0, 0);        // 61 pixels to the right: outside
    EXPECT_EQ(inkPixelsAroundDesignPointWin(45, 40, rgba, 200, 200), 1);
    // Near the corner only the pixels inside the image count.
    EXPECT_EQ(inkPixelsAroundDesignPointWin(-5, -10, solid(200, 200, 0, 0, 0), 200, 200), 61 * 61);
}

}  // namespace
