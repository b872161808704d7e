#pragma once
// What a document keeps per open plot settings panel besides its state: the
// last built picture with the inputs it was built from, and the dropdown
// menu waiting for its choice.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/plot/PlotGPUData.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/PlotSettingsPanelModel.h"
#include "renderer/TextGlyphEmission.h"

class WinAnnotGlyphAtlas;

// A panel's picture. The first four fields are the inputs: the entry is
// reused only while every one of them equals the current one.
struct PlotSettingsChromeCacheEntry {
    PlotSettingsPanelState panel;  // position included
    // Absent while the panel's first item cannot be read (title bar only).
    std::optional<PlotSettingsFieldContext> ctx;
    int64_t dpi = 0;
    // Identity only, never dereferenced; null when there was no atlas.
    const WinAnnotGlyphAtlas* atlasId = nullptr;
    PlotGPUData data;
    std::optional<WinTileLabels> labels;
    std::vector<UIHit> hits;  // panel-local
    float w = 0;
    float height = 0;
};

// The open dropdown of a panel: the field after "dd:" and the value of each
// entry by its position.
struct PendingPlotSettingsMenuWin {
    int64_t panelId = 0;
    std::string field;
    std::vector<std::string> values;
    bool operator==(const PendingPlotSettingsMenuWin&) const = default;
};
