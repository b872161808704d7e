#pragma once
// The compensation grid's cell plots and what the window paints. Each
// off-diagonal cell shows the population's compensated events (column
// channel across, row channel up) with its H and V coefficients in percent;
// plots and labels are cached per cell and rebuilt only when their inputs
// change. At paint time the cached cells, the chrome tiles (CompEditorState.h),
// the preset list panel and the hover tip become one list of placed tiles.
//
// UI thread, current document.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "renderer/TileSubmission.h"

// The cache key of a cell: row and column spillover index joined by "_".
std::string compCellKey(int64_t rowMi, int64_t colMi);

// The cell's plot into gCompCellCache and its labels into gCompCellLabelCache
// (the key removed when there are none), sized as the cell of gCompLayout
// with that row and column. Nothing without a render backend or such a cell.
void buildCompCellPlotWin(int64_t rowMi, int64_t rowCi, int64_t colMi, int64_t colCi);

// Every non-blank cell of gCompLayout, in layout order, once the reference
// events are loaded.
void rebuildCompCellPlotsWin();

// The same for the cells without a cached plot of their current size only
// (after scrolling).
void refreshResizedCompCellPlotsWin();

// "H x.xx%" over "V x.xx%", right-aligned inside a cell of that width; none
// without a backend or glyph atlas, or when the text gives no glyphs.
std::optional<WinTileLabels> appendCompCellPercentLabelsWin(int64_t rowMi, int64_t colMi, float cellWidth);

// Appends the preset list panel's tile, unclipped, while the panel is open.
void appendCompPresetListTileWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& clips);

// The window's paint list, bottom to top: cell plots with their labels and
// the cell frames (clipped to the cell area), the chrome (unclipped), the
// row and column heads (clipped to their bands), the preset list panel and
// the hover tip. One clip per tile; a clip without area is all zero.
struct CompPaintTiles {
    std::vector<PlacedTile> tiles;
    std::vector<std::optional<TileScissor>> clips;
};
// Nothing while there is no chrome tile or the client area is empty.
std::optional<CompPaintTiles> buildCompPaintTilesWin();
