#pragma once
// Page tiles placed on the layout window for one frame. A page tile's sheet
// rectangle (design pixels) lands at (offX + zoom × x, offY + zoom × y) with
// zoom × its size, every coordinate truncated toward zero; the geometry inside
// is not transformed, the renderer stretches the tile over its rectangle.

#include <optional>
#include <vector>

#include "OrvantaWinApp/DocumentState.h"
#include "renderer/TileSubmission.h"

PlacedTile placePageTileWin(const PlotGPUData& data, const SheetRect& sheet, const std::optional<WinTileLabels>& labels,
                            float offX, float zoom, float offY);

// The plot tiles (gLayoutTiles) and object bands (gAnnotBands) merged in
// drawing order: each band right before the plot tile its beforeItemIndex
// names, the bands past the last plot tile after all of them, each appended
// with the scissor given.
void appendLayoutTilesAndBandsWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& scissors,
                                  const std::optional<TileScissor>& scissor, float offX, float zoom, float offY);
