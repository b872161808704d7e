// ctest-labels: platform
// The DPI a window on the display shows at, and where a window whose DPI
// changes is suggested to go. Pure functions: no display is opened.

#include <gtest/gtest.h>

#include "platform/gtk/DisplayDpi.h"

namespace DisplayDpi = platform::DisplayDpi;

namespace {

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const RECT& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "}";
}

}  // namespace

TEST(DisplayDpi, TheScaleFactorMultipliesTheDesktopFontResolution) {
    const struct {
        int scale;
        int xftDpi;
        UINT dpi;
    } cases[] = {
        {1, -1, 96},           // nothing set: the 96 of a plain screen
        {1, 0, 96},            //
        {2, -1, 192},          // a scaled monitor without a font setting
        {1, 96 * 1024, 96},    //
        {1, 144 * 1024, 144},  // a desktop set to 150 %
        {2, 96 * 1024, 192},   // GDK's scaling with the unscaled resolution it reports
        {2, 120 * 1024, 240},  //
        {3, 96 * 1024, 288},   //
        {1, 98304 + 511, 96},  // rounded to whole dots per inch
        {1, 98304 + 512, 97},  //
        {0, 96 * 1024, 96},    // a scale below 1 counts as 1
        {-4, -1, 96},          //
        {1, 10 * 1024, 48},    // absurd resolutions are held to the nearer end
        {1, 5000 * 1024, 480}, //
        {1, 2147483647, 480},  //
        {64, 96 * 1024, 768},  // and absurd scales to 8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + ", gtk-xft-dpi " + std::to_string(c.xftDpi));
        EXPECT_EQ(DisplayDpi::windowDpi(c.scale, c.xftDpi), c.dpi);
    }
}

TEST(DisplayDpi, TheSuggestedRectangleScalesTheSizeAboutTheTopLeftCorner) {
    const struct {
        RECT rect;
        UINT oldDpi, newDpi;
        RECT suggested;
    } cases[] = {
        {{100, 50, 900, 650}, 96, 144, {100, 50, 1300, 950}},       // 150 %
        {{100, 50, 1300, 950}, 144, 96, {100, 50, 900, 650}},       // and back
        {{-1920, -20, -1520, 280}, 96, 192, {-1920, -20, -1120, 580}},  // a monitor left of the primary one
        {{0, 0, 333, 101}, 96, 120, {0, 0, 416, 126}},              // 416.25 and 126.25 round down
        {{0, 0, 334, 102}, 96, 120, {0, 0, 418, 128}},              // 417.5 and 127.5 round up
        {{10, 10, 10, 10}, 96, 192, {10, 10, 10, 10}},              // an empty window stays empty
        {{10, 20, 30, 40}, 96, 96, {10, 20, 30, 40}},               // no change
        {{10, 20, 30, 40}, 0, 144, {10, 20, 30, 40}},               // a DPI of 0 changes nothing
        {{10, 20, 30, 40}, 144, 0, {10, 20, 30, 40}},               //
        {{10, 20, 30, 40}, 96, 0x10000, {10, 20, 30, 40}},          // nor one WM_DPICHANGED cannot carry
        {{2000000000, 0, 2100000000, 10}, 96, 960, {2000000000, 0, 2147483647, 100}},  // held to what a LONG holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.rect) + " " + std::to_string(c.oldDpi) + " -> " + std::to_string(c.newDpi));
        const RECT r = DisplayDpi::suggestedRect(c.rect, c.oldDpi, c.newDpi);
        EXPECT_TRUE(sameRect(r, c.suggested)) << show(r);
    }
}
