#pragma once
// The floating colour picker: a title bar with a close cross, the palette
// swatches and recent colours (palette tab), the tab strip, the hue /
// saturation / brightness or red / green / blue sliders with a preview
// (colour tabs) or the gradient editor (gradient tab), Cancel and OK, and
// the eyedropper button.
//
// Pure: a fresh record on every call; the only side effect is new glyphs in
// the atlas. Without an atlas there are no glyphs but the same geometry, hits
// and height. Panel-local device pixels, origin at the top-left corner, y
// down; the caller moves the result to the state's x and y. The width is
// always 300 x dpi / 96 and is not returned.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/ColorPickerPanelState.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;

struct ColorPickerPanel {
    std::vector<GeomVertexGPU> geometry;  // body first, panel outline last
    std::vector<AnnotGlyphVertex> glyphs;
    // "close", "title", swatches, tabs, sliders and fields or the gradient
    // editor, "cancel", "ok", "picker"
    std::vector<UIHit> hits;
    float height = 0;
};

// The panel's scale: dpi / 96, with 96 taken for a dpi below 1.
float colorPickerScale(int64_t dpi);

// fieldTexts holds the live state of each value field under its hit id
// ("field:" + slider key); a field without an entry shows empty and idle.
ColorPickerPanel buildColorPickerPanel(const ColorPickerPanelState& state, WinAnnotGlyphAtlas* atlas, int64_t dpi,
                                       const std::map<std::string, FieldLiveState>& fieldTexts);
