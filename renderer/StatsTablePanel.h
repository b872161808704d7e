#pragma once
// The statistics table that covers the workspace desk: a header bar with the
// title, one selector button per statistic kind and the CSV export button,
// then a grid with a fixed row-label column on the left and data cells that
// may span several columns. Row 0 is the column-header row.
//
// Pure: a fresh record on every call; the only side effect is new glyphs in
// the atlas. Without an atlas there are no glyphs but the same geometry and
// hits. Panel-local device pixels, origin at the top-left corner, y down.
// Rows and cells outside the grid area produce no geometry; the caller keeps
// the scroll offsets and clamps them with the returned content size.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"

class WinAnnotGlyphAtlas;

struct StatsCell {
    std::string text;
    int64_t span = 1;        // grid columns covered; below 1 counts as 1
    bool bold = false;
    std::string align;       // "left", "right"; anything else centres
    bool operator==(const StatsCell&) const = default;
};

struct StatsRow {
    std::string label;
    bool labelBold = false;
    std::vector<StatsCell> cells;
    bool operator==(const StatsRow&) const = default;
};

struct StatsLayout {
    std::vector<GeomVertexGPU> geom;
    std::vector<AnnotGlyphVertex> glyph;
    // "stats:type:" + key per statistic kind in list order, then "stats:csv"
    std::vector<UIHit> hits;
    float gridContentW = 0;  // label column and every grid column; 0 without rows
    float gridContentH = 0;  // every row; 0 without rows
};

// The statistic kinds as (key, label) pairs, in selector order.
using StatsTypeList = std::vector<std::pair<std::string, std::string>>;

// The panel of width × height pixels at dpi (below 1 counts as 96). statType
// is the key of the selected kind; hint is shown in the grid area while there
// are no rows; scrollX and scrollY are the grid's scroll offsets in pixels.
StatsLayout buildStatsTablePanel(float width, float height, int64_t dpi, WinAnnotGlyphAtlas* atlas,
                                 const std::string& statType, const StatsTypeList& types, const std::string& hint,
                                 const std::vector<StatsRow>& rows, float scrollX, float scrollY);
