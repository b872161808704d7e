/*
 * Checks the probes that scenarios use to judge rendered layout pixels and the state of the layout
 * toolbar. The first tests feed small RGBA images built by solid and paint, so each expected
 * colour and count can be worked out by hand. The second fixture adds a software backend, a
 * hidden-driver window and a two-annotation document, then probes the button strengths, the lit
 * tool and a full render.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "OrvantaWinApp/scenarios/LayoutRenderProbes.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "platform/HeadlessDriver.h"

namespace {

class LayoutRenderProbesTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }
};

// A w × h image of one colour.
std::vector<uint8_t> solid(int64_t w, int64_t h, uint8_t r, uint8_t g, uint8_t b) {
    // Pixels are stored row by row as four bytes each, with alpha fixed at 255. The probes are
    // given the same width and height separately.
    std::vector<uint8_t> out;
    for (int64_t i = 0; i < w * h; ++i) out.insert(out.end(), {r, g, b, 255});
    return out;
}

// Overwrites the colour and leaves alpha alone. The caller must keep the pixel inside the image,
// since nothing is checked here. For width 3, pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20,
// the last pixel of a 3 by 2 image.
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
    // Each pair is one step outside a different side: right, bottom, left and top.
    for (const auto& [x, y] : std::vector<std::pair<int64_t, int64_t>>{{3, 0}, {0, 2}, {-1, 0}, {0, -1}})
        EXPECT_FALSE(rgbAtWin(x, y, rgba, 3, 2)) << x << "," << y;
    // A size that claims more pixels than the bytes hold reads nothing past them.
    EXPECT_FALSE(rgbAtWin(0, 5, rgba, 3, 9));
}

// The blue pixel is three rows below (10, 10), so radius 3 reaches it and radius 2 does not.
// Radius 0 still tests the centre pixel itself.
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
        // Each case moves a single channel away from the accepted 46, 140, 230, so every channel
        // limit is tested alone.
        std::vector<uint8_t> other = solid(5, 5, 255, 255, 255);
        paint(other, 5, 2, 2, r, g, b);
        EXPECT_FALSE(hasBluePixelNearWin(2, 2, 1, 5, 5, other)) << int(r) << "," << int(g) << "," << int(b);
    }
}

TEST_F(LayoutRenderProbesTest, InkAroundADesignPointCountsTheSquareAroundItsPixel) {
    gLayoutFit = 2.0f;
    gLayoutOffX = 10.0f;
    gLayoutOffY = 20.0f;
    // A design coordinate is scaled by the fit, shifted by the offset and rounded: 5.3 * 2 + 10 =
    // 20.6 gives 21, and 1.8 * 2 + 20 = 23.6 gives 24.
    EXPECT_EQ(designPixelRoundedWin(5.3, 1.8), (std::pair<int64_t, int64_t>{21, 24}));
    EXPECT_EQ(inkPixelsAroundDesignPointWin(5, 2, solid(200, 200, 255, 255, 255), 200, 200), 0);
    // The design point (45, 40) lands on pixel (100, 100). The square reaches 60 pixels to each
    // side, so it is 121 wide and lies wholly inside the image.
    EXPECT_EQ(inkPixelsAroundDesignPointWin(45, 40, solid(200, 200, 0, 0, 0), 200, 200), 121 * 121);
    std::vector<uint8_t> rgba = solid(200, 200, 255, 255, 255);
    paint(rgba, 200, 100, 100, 255, 255, 240);  // one channel at the limit counts
    paint(rgba, 200, 161, 100, 0, 0, 0);        // 61 pixels to the right: outside
    // This point lands on pixel (0, 0), which leaves columns and rows 0 to 60 of the square.
    EXPECT_EQ(inkPixelsAroundDesignPointWin(45, 40, rgba, 200, 200), 1);
    // Near the corner only the pixels inside the image count.
    EXPECT_EQ(inkPixelsAroundDesignPointWin(-5, -10, solid(200, 200, 0, 0, 0), 200, 200), 61 * 61);
}

// The probes that read the layout window: its chrome's colours and its
// render.
class LayoutChromeProbesTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;

    // The window, surface size, names and document are installed after the reset, so whatever it
    // clears cannot undo them. The surface size matches the window, as the render test expects.
    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        resetDocumentsForTesting();
        gLayoutHwnd = shell_test::createPlainWindow(u"ProbesLayout", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1400, 900);
        gSwapW = 1400;
        gSwapH = 900;
        *gLayoutNames = {"Layout 1"};
        doc = LayoutDoc::make({layoutdoc_test::page({layoutdoc_test::rect("a1", 50, 50, 40, 30),
                                                     layoutdoc_test::rect("a2", 150, 50, 40, 30)})},
                              0);
        gLayoutDoc = doc;
    }
    void TearDown() override {
        resetDocumentsForTesting();
        shell_test::WithSoftwareBackend::TearDown();
    }
    // The same object as gLayoutDoc, so a selection made through this pointer is what the toolbar
    // probes see.
    std::shared_ptr<LayoutDoc> doc;
};

// With nothing selected both buttons are equally dim. Two ungrouped annotations can be grouped but
// not ungrouped, so only the first button may gain strength.
TEST_F(LayoutChromeProbesTest, GroupButtonStrengthFollowsWhatCanBeGrouped) {
    doc->setSelection({}, false);
    const auto [groupDim, ungroupDim] = groupButtonsSaturationWin();
    // A result of -1 or below would otherwise pass as a dim button under the 0.9 limit.
    EXPECT_GT(groupDim, -1.0f);
    EXPECT_LT(groupDim, 0.9f);
    EXPECT_FLOAT_EQ(groupDim, ungroupDim);
    doc->setSelection({"a1", "a2"}, false);
    const auto [group, ungroup] = groupButtonsSaturationWin();
    EXPECT_GT(group, groupDim + 0.2f);
    EXPECT_FLOAT_EQ(ungroup, ungroupDim);
}

TEST_F(LayoutChromeProbesTest, OnlyTheArmedToolsButtonIsLit) {
    gLayoutToolMode = std::string("rect");
    EXPECT_TRUE(isLayoutToolbarButtonActiveWin("lt:mode:rect"));
    EXPECT_FALSE(isLayoutToolbarButtonActiveWin("lt:mode:ellipse"));
    EXPECT_FALSE(isLayoutToolbarButtonActiveWin("no such button"));
}

// The render must return four bytes for each pixel of the surface and leave the global surface
// size as it was.
TEST_F(LayoutChromeProbesTest, RenderIsTheWholeSurfaceOverTheClearColour) {
    const std::optional<std::vector<uint8_t>> pixels = renderLayoutPaintTilesRGBAWin(1400, 900);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), 1400u * 900u * 4u);
    EXPECT_EQ(gSwapW, 1400);
    EXPECT_EQ(gSwapH, 900);
    // Some pixel shows the desk's clear colour, some the white page.
    bool desk = false, paper = false;
    for (int64_t y = 0; y < 900; y += 7)
        for (int64_t x = 0; x < 1400; x += 7) {
            // The optional can be read without a test: the loops stay below 1400 and 900, and the
            // byte count was asserted above. Steps of 7 are enough to meet both large areas.
            const std::optional<RgbWin> p = rgbAtWin(x, y, *pixels, 1400, 900);
            desk = desk || (p->r == 233 && p->g == 237 && p->b == 241);
            paper = paper || (p->r == 255 && p->g == 255 && p->b == 255);
        }
    EXPECT_TRUE(desk);
    EXPECT_TRUE(paper);
}

}  // namespace
