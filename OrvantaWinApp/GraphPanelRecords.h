#pragma once
// What a document keeps per open graph panel besides its record: the last
// applied plot and the last built chrome with the inputs it was built from.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VeziDova/plot/PlotGPUData.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/GraphPanelModel.h"
#include "renderer/TextGlyphEmission.h"

class WinAnnotGlyphAtlas;

// A panel's whole plot dragged off by its grip: what the layout needs to
// make the same plot item.
struct GraphWinDragConfigWin {
    std::string fileId;
    std::optional<std::string> popId;
    int64_t xChan = 0;
    int64_t yChan = 0;
    std::string graphType;
    double resolution = 0;
    double layoutDpi = 96;
    bool operator==(const GraphWinDragConfigWin&) const = default;
};

// A sample row (no population) or a gate row of the sample list and gate tree.
struct TreeRowDragWin {
    std::string fileId;
    std::optional<std::string> popId;
    bool operator==(const TreeRowDragWin&) const = default;
};

// What a drag off the workspace canvas carries.
using CrossWinDragPayloadWin = std::variant<GraphWinDragConfigWin, TreeRowDragWin>;

// A press that becomes a drag once the pointer travels more than 3 pixels.
struct CrossWinDragPendingWin {
    CrossWinDragPayloadWin payload;
    float startX = 0;
    float startY = 0;
};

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
