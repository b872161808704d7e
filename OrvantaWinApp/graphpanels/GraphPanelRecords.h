#pragma once
// What a document keeps per open graph panel besides its record: the last
// applied plot and the last built chrome with the inputs it was built from.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/plot/PlotGPUData.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/GraphPanelModel.h"
#include "renderer/TextGlyphEmission.h"

class WinAnnotGlyphAtlas;

// The plot a panel draws under its header.
struct PanelPlotCacheEntry {
    PlotGPUData data;
    std::optional<WinTileLabels> labels;
};

// A panel's chrome. The first six fields are the inputs: the entry is reused
// only while every one of them equals the current one.
struct PanelChromeCacheEntry {
    GraphPanelState panel;
    std::optional<AxisPillInfo> axisInfo;
    std::string titleFileId;
    std::string titlePop;
    int64_t dpi = 96;
    // Identity only, never dereferenced; null when there was no atlas. The
    // labels keep the atlas alive, so its address cannot be reused by another
    // atlas while the entry exists.
    const WinAnnotGlyphAtlas* atlasId = nullptr;
    PlotGPUData data;
    std::optional<WinTileLabels> labels;
    std::vector<UIHit> hits;
};

using PanelPlotCache = std::map<int64_t, PanelPlotCacheEntry>;
using PanelChromeCache = std::map<int64_t, PanelChromeCacheEntry>;
