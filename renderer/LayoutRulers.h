#pragma once
// The two rulers of the layout window, a horizontal one above the canvas and
// a vertical one at its left, with the square corner where they meet. Built
// from scratch for every frame in window pixels and drawn as one tile over
// the whole window, after the canvas content and without a scissor.
//
// The tick steps come from RulerMetrics, so the rulers count in the unit the
// View menu chose (centimetres or inches) at the page's print scale, and
// their labels keep a readable distance at any zoom.

#include <cstdint>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

class WinAnnotGlyphAtlas;

struct LayoutRulerGeometry {
    std::vector<GeomVertexGPU> geometry;   // backgrounds, borders and ticks, later over earlier
    std::vector<AnnotGlyphVertex> glyphs;  // tick labels
    bool operator==(const LayoutRulerGeometry&) const = default;
};

// zoom: window pixels per design pixel. offsetX, offsetY: the window
// position of the sheet corner, so a design x lies at x × zoom + offsetX.
// rulerThickness: the left edge of the canvas, also the height of the
// horizontal ruler, which occupies the band from contentTop − rulerThickness
// to contentTop. dpi: the window's; not positive counts as 96.
// unitsPerInch: 2.54 for centimetres, 1 for inches. printScale: the layout's
// print scale in percent.
//
// Both lists are empty when the thickness is not positive, the content top
// is not below it, the window has no area or the zoom is not positive; also
// when the thickness or the content top is not a finite number, since then
// no band can be placed. Without an atlas the rulers come without labels. A
// range that yields no ticks still draws backgrounds and borders.
LayoutRulerGeometry buildLayoutRulerGeometry(float zoom, float offsetX, float offsetY, float rulerThickness,
                                             float contentTop, int64_t windowWidth, int64_t windowHeight,
                                             int64_t dpi, WinAnnotGlyphAtlas* atlas, double unitsPerInch,
                                             double printScale);
