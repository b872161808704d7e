#pragma once
// How one row of the gate tree is drawn in the workspace side panel: its
// selection band, check box and colour dot (samples) or colour swatch and
// unique switch (gates), the name shortened to fit, the axis label, and the
// Date, Count and % columns, with the clickable areas the window procedure
// dispatches on. Every row area carries the row's index in the row list, never
// a sample or gate id.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/GateTreeRow.h"

class WinAnnotGlyphAtlas;

// The tree's place in the panel and its columns, the same for every row.
struct GateTreeRowLayout {
    float s = 1;          // DPI scale
    float panelW = 0;     // the rows span the panel
    float treeY0 = 0;     // top of the visible tree area
    float treeClipH = 0;  // its height
    float nameX = 0;
    float dateX = 0;
    float countX = 0;
    float countW = 0;
    float pctX = 0;
    float pctW = 0;
};

// Appends row `index`, its top at rowY and 20 s high. Shapes and texts are cut
// to the tree area (names, axis labels and the unique switch also stop at the
// Date column); swatches, dots and check marks are drawn whole, and hit areas
// are never cut. Without an atlas no text is drawn; shapes and areas stay.
void appendGateTreeRow(const GateTreeRow& row, int64_t index, float rowY, const GateTreeRowLayout& layout,
                       const std::set<int64_t>& selectedRows, const std::set<std::string>& checkedSamples,
                       WinAnnotGlyphAtlas* atlas, std::vector<GeomVertexGPU>& geom,
                       std::vector<AnnotGlyphVertex>& glyph, std::vector<UIHit>& hits);
