#pragma once
// The adjust panel: a title bar with a close cross, the information line, the
// rows of the panel's kind (slider rows, the halo colour swatch, the
// white-mode toggles, the polygon hint), a separator, Cancel and OK.
//
// Pure: a fresh record on every call; the only side effect is new glyphs in
// the atlas. Without an atlas there are no glyphs but the same geometry, hits
// and height. Panel-local device pixels, origin at the top-left corner, y
// down; the caller moves the result to the state's x and y. The width is
// adjustPanelWidth(kind) x dpi / 96 and is not returned.

#include <cstdint>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/AdjustPanelModel.h"
#include "renderer/ChromeHelpers.h"

class WinAnnotGlyphAtlas;

struct AdjustPanel {
    std::vector<GeomVertexGPU> geometry;  // body first, panel outline last
    std::vector<AnnotGlyphVertex> glyphs;
    // "close", "title", the kind's hits in row order, "cancel", "ok"
    std::vector<UIHit> hits;
    float height = 0;
};

// A dpi of 0 or less counts as 96. The field texts come from the context
// only: the builder never formats a value.
AdjustPanel buildAdjustPanel(const AdjustPanelState& state, const AdjustPanelContext& context,
                             WinAnnotGlyphAtlas* atlas, int64_t dpi);
