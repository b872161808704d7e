#pragma once
// The legend panel of the layout window: the series of one plot item (one
// sample's population each, in drawing order, the first at the back), each
// with its name, line colour swatch and, for histograms, fill colour swatch,
// line width and fill opacity sliders, arrows that move it to the front or
// back and a remove cross.
//
// Pure: a fresh record on every call; the only side effect is new glyphs in
// the atlas. Without an atlas there are no glyphs but the same geometry and
// hits. Panel-local device pixels, origin at the top-left corner, y down.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"

class WinAnnotGlyphAtlas;

struct LegendPanelState {
    int64_t id = 0;
    std::string itemId;
    float x = 0;
    float y = 0;

    bool operator==(const LegendPanelState&) const = default;
};

struct LegendPanel {
    std::vector<GeomVertexGPU> geometry;  // body first, panel outline last
    std::vector<AnnotGlyphVertex> glyphs;
    // "close", "title", the column heads, then per series "up:i", "down:i",
    // "legendname:i", "line:i" and for histograms "fill:i", "width:i",
    // "alpha:i", and "delete:i" when there are at least two series.
    std::vector<UIHit> hits;
    float width = 0;
    float height = 0;
};

// Histograms get the fill and slider columns; dot and pseudocolour plots the
// narrower points layout. A dpi below 1 counts as 96.
LegendPanel buildLegendPanel(const LegendPanelState& state, const PlotItem& item,
                             const std::vector<SeriesEntry>& series, const FlowWorkspace* flow,
                             WinAnnotGlyphAtlas* atlas, int64_t dpi);

// "sample / population": the short name of the series' file (its file id, else
// its file name, else "?"), and the name of its gate, else the gate id, else
// "ungated".
std::string legendEntryLabel(const SeriesEntry& entry, const FlowWorkspace* flow);

// The width of the text at size 9 x s points; 0 for an empty text.
float legendTextWidth(std::string_view text, float s);
