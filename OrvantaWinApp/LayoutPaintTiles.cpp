/*
 * Turns page tiles into window tiles for one frame. placePageTileWin scales and offsets a single
 * rectangle, and appendLayoutTilesAndBandsWin runs plots and bands through it in paint order,
 * appending to the caller's lists.
 */
#include "OrvantaWinApp/LayoutPaintTiles.h"

#include "base/Checked.h"

PlacedTile placePageTileWin(const PlotGPUData& data, const SheetRect& sheet, const std::optional<WinTileLabels>& labels,
                            float offX, float zoom, float offY) {
    // The products are taken in single precision, as the window rectangle's
    // coordinates are, before truncation.
    const auto whole = [](float v) { return base::clampToInt64(static_cast<double>(v)); };
    // With offX 10, zoom 0.5 and x 25, the left edge 22.5 becomes 22. Position and size are
    // truncated separately.
    return PlacedTile{data, whole(offX + zoom * sheet.x), whole(offY + zoom * sheet.y), whole(zoom * sheet.w),
                      whole(zoom * sheet.h), labels};
}

void appendLayoutTilesAndBandsWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& scissors,
                                  const std::optional<TileScissor>& scissor, float offX, float zoom, float offY) {
    const std::vector<AnnotBand>& bands = gAnnotBands;
    const std::vector<LayoutTile>& plots = gLayoutTiles;
    // Tile and scissor are pushed together, so entries added here share an index if the two lists
    // came in equally long.
    const auto append = [&](const PlotGPUData& data, const SheetRect& sheet, const std::optional<WinTileLabels>& labels) {
        tiles.push_back(placePageTileWin(data, sheet, labels, offX, zoom, offY));
        scissors.push_back(scissor);
    };
    // b only moves forward, so the bands must be sorted by beforeItemIndex. With two plots and
    // bands at 0, 0 and 2, the order is band, band, plot 0, plot 1, band.
    size_t b = 0;
    for (size_t k = 0; k < plots.size(); ++k) {
        for (; b < bands.size() && bands[b].beforeItemIndex == static_cast<int64_t>(k); ++b)
            append(bands[b].data, bands[b].sheet, bands[b].labels);
        append(plots[k].data, plots[k].sheet, plots[k].labels);
    }
    for (; b < bands.size(); ++b) append(bands[b].data, bands[b].sheet, bands[b].labels);
}
