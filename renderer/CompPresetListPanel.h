#pragma once
// The floating list of the compensation presets saved on this computer: a
// title bar with a close box, buttons to check all, clear and delete the
// checked presets, a header row and up to twelve rows with a check box,
// instrument, serial number, date saved and parameters, then a count line
// and an optional status message. The window keeps the state and handles
// the clicks; the builder turns the state into vertex lists and hits.
//
// Panel-local pixels, origin at the panel's top-left corner, y down; every
// length times s = dpi / 96 (96 for a dpi of 0 or less).

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/fcs/CompPreset.h"
#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"

class WinAnnotGlyphAtlas;

struct CompPresetListPanelState {
    float x = 0;  // top-left corner in the compensation window's client pixels
    float y = 0;
    std::vector<CompMath::CompPresetSummary> rows;  // in the preset store's order
    std::set<std::string> checked;                  // keys of the checked presets
    int64_t firstRow = 0;  // as scrolled; the builder keeps it within the rows
    std::string status;    // shown under the list; empty for none

    static constexpr int64_t visibleRows = 12;
    static constexpr float panelWidth = 760;  // before scaling

    static CompPresetListPanelState init(float x, float y, std::vector<CompMath::CompPresetSummary> rows) {
        CompPresetListPanelState st;
        st.x = x;
        st.y = y;
        st.rows = std::move(rows);
        return st;
    }

    // The last first row that still fills the list.
    int64_t maxFirstRow() const { return std::max<int64_t>(0, static_cast<int64_t>(rows.size()) - visibleRows); }

    bool operator==(const CompPresetListPanelState&) const = default;
};

struct CompPresetListPanel {
    std::vector<GeomVertexGPU> geom;      // body first, outline last
    std::vector<AnnotGlyphVertex> glyph;
    // "close", "title", then "selectAll", "clear", "deleteSelected" while
    // enabled, then "row:<index in rows>" for each visible row; no tooltips.
    std::vector<UIHit> hits;
    float height = 0;
};

// Without an atlas there are no glyphs; texts are still measured, so the
// geometry, hits and height are the same.
CompPresetListPanel buildCompPresetListPanel(const CompPresetListPanelState& state, WinAnnotGlyphAtlas* atlas,
                                             int64_t dpi);
