#pragma once
// The gate style panel of the layout window: for one plot item, the colour
// and line width with which one of its gates is drawn, overriding the gate's
// own style in that plot only. A title bar with the gate's name and a close
// cross, the colour swatch, the width slider and field, and a note.
//
// Pure: a fresh record on every call; the only side effect is new glyphs in
// the atlas. Without an atlas there are no glyphs but the same geometry, hits
// and height. Panel-local device pixels, origin at the top-left corner, y
// down; the width is always 220 x dpi / 96 and is not returned.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;

struct GateStylePanelState {
    int64_t id = 0;
    std::string itemId;
    std::string gateId;
    std::string overrideKey;  // the gate's link id when it has one, else its id
    std::string gateName;     // the gate's name, or its id when it has none
    float x = 0;
    float y = 0;

    bool operator==(const GateStylePanelState&) const = default;
};

struct GateStylePanel {
    std::vector<GeomVertexGPU> geometry;  // body first, panel outline last
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<UIHit> hits;  // "close", "title", "color", "slider:width", "field:width"
    float height = 0;
};

// The width field shows fieldText only; the builder never formats the width.
// A colour the swatch cannot read shows red. A dpi below 1 counts as 96.
GateStylePanel buildGateStylePanel(const GateStylePanelState& state, std::string_view colorHex, double lineWidth,
                                   WinAnnotGlyphAtlas* atlas, int64_t dpi, const FieldLiveState& fieldText);

// The panel's slider is the tool panels' slider, shared with the legend panel.
void appendGateStyleSliderGeom(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h,
                               float fraction);
