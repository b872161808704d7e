#pragma once
// Page tiles placed on the layout window for one frame. A page tile's sheet
// rectangle (design pixels) lands at (offX + zoom × x, offY + zoom × y) with
// zoom × its size, every coordinate truncated toward zero; the geometry inside
// is not transformed, the renderer stretches the tile over its rectangle.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "renderer/TileSubmission.h"

PlacedTile placePageTileWin(const PlotGPUData& data, const SheetRect& sheet, const std::optional<WinTileLabels>& labels,
                            float offX, float zoom, float offY);

// The plot tiles (gLayoutTiles) and object bands (gAnnotBands) merged in
// drawing order: each band right before the plot tile its beforeItemIndex
// names, the bands past the last plot tile after all of them, each appended
// with the scissor given.
void appendLayoutTilesAndBandsWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& scissors,
                                  const std::optional<TileScissor>& scissor, float offX, float zoom, float offY);
// The same order, each tile placed by `place`.
using PageTilePlacementWin =
    std::function<PlacedTile(const PlotGPUData&, const SheetRect&, const std::optional<WinTileLabels>&)>;
void appendLayoutTilesAndBandsWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& scissors,
                                  const std::optional<TileScissor>& scissor, const PageTilePlacementWin& place);
// The same with the object bands given instead of gAnnotBands.
void appendLayoutTilesAndBandsWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& scissors,
                                  const std::optional<TileScissor>& scissor, const PageTilePlacementWin& place,
                                  const std::vector<AnnotBand>& bands);

// Everything the layout window shows in one frame, bottom to top: the page,
// images, plot tiles and object bands, the editing overlays (clipped to the
// content area), the scrollbars, rulers, chrome, the toolbar's live values,
// the floating panels and the hover tip. Settles the frame's viewport first
// and starts the renders of visible outdated plot items. Current document,
// UI thread, at paint time; both lists have the same length.
struct LayoutPaintTiles {
    std::vector<PlacedTile> tiles;
    std::vector<std::optional<TileScissor>> scissors;
};
LayoutPaintTiles buildLayoutPaintTiles();

// The rulers of the active page over a surface of width × height pixels at a
// zoom and page offset; none without a render backend, for a surface without
// size or when there is nothing to draw.
std::optional<PlacedTile> buildLayoutRulerTileWin(float zoom, float offX, float offY, float contentLeft,
                                                  float contentTop, float width, float height);
