#pragma once
// What the workspace paint and the mouse code need of a graph panel: its
// chrome tile (cached per panel with the inputs it was built from), the plot
// geometry of its plot tile, the data of its axis pills, window points in
// plot-tile pixels, and the frame layer of its cached plot redrawn at once
// while gates change. UI thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/plot/PlotAxis.h"
#include "geometry2d/CoreGraphics.h"

// The plot tile of a panel lies this far below the panel's top edge.
inline constexpr float kGraphPanelHeaderPx = 83;

// A panel's chrome over the whole panel: flat triangles as the frame layer,
// the glyphs as the label layer.
struct PanelChromeTileWin {
    PlotGPUData data;
    WinTileLabels labels;
    std::vector<UIHit> hits;
};

// The axes and plot area of a panel's plot tile (plot-tile pixels, y down).
struct PanelPlotGeometryWin {
    PlotAxis xAxis;
    std::optional<PlotAxis> yAxis;  // none for a histogram or a one-channel panel
    CGRect plotArea;
};

// The cached chrome while the panel, its axis pills, titles, the DPI and the
// annotation atlas are unchanged; else built, uploaded and cached afresh.
// An empty tile without a render backend.
PanelChromeTileWin renderGraphPanelChromeWin(const GraphPanelState& panel);

// None when the store has no channel list for the sample or the x channel is
// outside it.
std::optional<PanelPlotGeometryWin> graphPanelPlotRectWin(const GraphPanelState& panel);

// None without a channel list or plot geometry.
std::optional<AxisPillInfo> graphPanelAxisRangesWin(const GraphPanelState& panel);

// A workspace window point in the panel's plot-tile pixels.
Float2 panelPlotPointWin(const GraphPanelState& panel, float x, float y);

// Rebuilds the frame, tick labels and gate outlines of the panel's cached
// plot on the spot, keeping its dots, density, histogram and labels; a panel
// without a plot yet gets one of frame and gates only.
void buildGraphPanelTileWin(int64_t panelId);
