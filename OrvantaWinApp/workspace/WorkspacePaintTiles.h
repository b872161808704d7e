#pragma once
// The workspace canvas repainted from one ordered list of tiles, and the hit
// test of its graph panels. Both read the current document and keep nothing;
// everything but the drag ghost and the popups is prebuilt, so a paint never
// waits for a plot. UI thread only.

#include <optional>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/TileSubmission.h"

struct WorkspacePaintTiles {
    std::vector<PlacedTile> tiles;
    std::vector<std::optional<TileScissor>> clips;
};

// Bottom to top: the canvas chrome; then the embedded layout window's own
// frame (single-window mode), else the statistics table, else the graph
// panels with their plots and gate overlays; the axis gear popups; the ghost
// of a drag off the canvas; the hover tip. None without a chrome tile or a
// canvas size.
std::optional<WorkspacePaintTiles> buildGraphPanelTilesWin();

// The topmost panel under a canvas point and the first area of its chrome
// under it (an empty id on its plot). None off every panel.
struct GraphPanelHitWin {
    size_t panelIndex = 0;
    UIHit hit;
};
std::optional<GraphPanelHitWin> graphPanelHitAtWin(float x, float y);

// The dashed square, badge and count that follow the pointer while rows or a
// panel's plot are dragged off the canvas; none without a drag or a render
// backend. The count is left out without an annotation atlas.
std::optional<PlacedTile> crossWinDragGhostTileWin();
