#pragma once
// Looking at what the layout window shows, for scenario runs: its paint tiles
// rendered offscreen into RGBA bytes (4 a pixel, rows top to bottom, no
// header), pixel reads and area probes over such bytes, and probes that read
// the colours of the toolbar straight from the chrome's vertices. UI thread,
// current document.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct RgbWin {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

// The layout's paint tiles at width × height (the window's client size
// becomes that size first) over the clear colour
// (233, 237, 241); nothing without a render backend or when the render fails.
std::optional<std::vector<uint8_t>> renderLayoutPaintTilesRGBAWin(int64_t width, int64_t height);

// The pixel, or nothing outside the image (or beyond the bytes).
std::optional<RgbWin> rgbAtWin(int64_t x, int64_t y, const std::vector<uint8_t>& rgba, int64_t width, int64_t height);

// A medium blue pixel (R < 60, 81 ≤ G ≤ 179, B > 200) in the square of
// radius r around the centre; pixels outside the image are skipped.
bool hasBluePixelNearWin(int64_t cx, int64_t cy, int64_t r, int64_t width, int64_t height,
                         const std::vector<uint8_t>& rgba);

// The pixels of the 121 × 121 square around the design point's pixel
// (rounded) inside the image with R, G or B at most 240.
int64_t inkPixelsAroundDesignPointWin(double x, double y, const std::vector<uint8_t>& rgba, int64_t width,
                                      int64_t height);

// The pixel of a design point: rounded client coordinates at the current zoom.
std::pair<int64_t, int64_t> designPixelRoundedWin(double x, double y);

// The strength of the "lt:group" and "lt:ungroup" icons after rebuilding the
// layout chrome: among the vertices inside the button's area (edges
// included) whose red exceeds 0.9, the largest red minus blue; −1 for a
// button without such vertices or without an area.
std::pair<float, float> groupButtonsSaturationWin();

// After rebuilding the layout chrome: some vertex inside the button's area
// (edges included) has blue above 0.8 and red below 0.4. False without the
// area.
bool isLayoutToolbarButtonActiveWin(const std::string& id);
