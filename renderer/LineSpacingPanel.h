#pragma once
// The line spacing panel of the layout window: a title bar with the scope
// label and a close cross, then two radio rows, "multiple of the normal line
// height" and "fixed distance in points", each followed by its slider, value
// field and unit. Only the selected mode's slider and field are live.
//
// Pure: a fresh record on every call; the only side effect is new glyphs in
// the atlas. Without an atlas there are no glyphs but the same geometry, hits
// and height. Panel-local device pixels, origin at the top-left corner, y
// down; the width is always 300 x dpi / 96 and is not returned.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;

struct LineSpacingPanelState {
    int64_t id = 0;
    LayoutDoc::LineSpacingTarget target;
    float x = 0;
    float y = 0;
    std::string mode = "mult";  // "mult" or "pt"; anything else selects neither row
    double multValue = 1;
    double ptValue = 12;

    bool operator==(const LineSpacingPanelState&) const = default;
};

struct LineSpacingPanel {
    std::vector<GeomVertexGPU> geometry;  // body first, panel outline last
    std::vector<AnnotGlyphVertex> glyphs;
    // "close", "title", "radio:mult", ["slider:mult", "field:mult"], "radio:pt", ["slider:pt", "field:pt"]
    std::vector<UIHit> hits;
    float height = 0;
};

// fieldTexts holds the live state of "field:mult" and "field:pt"; a field
// without an entry shows empty and idle. A dpi below 1 counts as 96.
LineSpacingPanel buildLineSpacingPanel(const LineSpacingPanelState& state, std::string_view scopeLabel,
                                       WinAnnotGlyphAtlas* atlas, int64_t dpi,
                                       const std::map<std::string, FieldLiveState>& fieldTexts);

// The panel's slider: grey track, the part up to the fraction (clamped to
// 0...1, NaN at the left end) in blue when active or pale grey when not, and
// a ten-triangle knob of radius 0.7 h, light blue or border grey.
void appendLineSpacingSliderGeom(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h,
                                 float fraction, bool active);
