/*
 * Carries document changes into the globals the layout window paints from. redrawLayoutAfterEdit
 * chooses the cheapest rebuild that covers the edit, then refreshes the selection overlay, draft
 * preview and guides and invalidates the window. rebuildLayoutTilesFromDoc does the tile work from
 * the cached item renders, without starting any render itself.
 */
#include "OrvantaWinApp/LayoutRebuild.h"

#include "OrvantaWinApp/ActiveLayer.h"
#include "OrvantaWinApp/AnnotBands.h"
#include "OrvantaWinApp/DocumentState.h"
#include "OrvantaWinApp/MarqueeTiles.h"
#include "OrvantaWinApp/SelectionOverlay.h"
#include "OrvantaWinApp/ShellState.h"
#include "OrvantaWinApp/SheetTiles.h"
#include "OrvantaWinApp/WorkspaceFiles.h"

void rebuildLayoutTilesFromDoc(bool rebuildAnnotations) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !gBackend) return;
    const Layout page = doc->currentLayout();
    const auto [sheetW, sheetH] = layoutSheetPixelSize(page.paper, page.printScale);
    gSheetW = sheetW;
    gSheetH = sheetH;

    std::vector<LayoutTile> tiles;
    std::vector<std::string> samples;
    for (const PlotItem& item : page.itemsList()) {
        // The plot cache is keyed by item id, so an item without one has no render to find.
        if (!item.id) continue;
        const auto cached = gItemPlotCache->find(*item.id);
        if (cached == gItemPlotCache->end()) continue;
        const ItemPlot& plot = cached->second;
        tiles.push_back(LayoutTile{plot.data,
                                   SheetRect{static_cast<float>(item.x.value_or(0)), static_cast<float>(item.y.value_or(0)),
                                             static_cast<float>(item.w.value_or(0)), static_cast<float>(item.h.value_or(0))},
                                   plot.labels, item.id});
        samples.push_back(plot.fileName);
    }
    // Both lists are filled side by side and replaced together, so gTileSamples[i] is the file
    // name for gLayoutTiles[i]. Replace or reorder one only with the other.
    gLayoutTiles = std::move(tiles);
    gTileSamples = std::move(samples);

    if (rebuildAnnotations) rebuildAnnotBandsFromPageWin(page, std::nullopt);
}

// splitActiveLayerWin does the moved objects' work itself, and the short-circuit calls it only
// when annotations are to be rebuilt and the active layer is on.
void redrawLayoutAfterEdit(bool rebuildAnnotations) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // The split is only tried on a full rebuild during an active-layer drag;
    // when it falls back, the whole page is rebuilt.
    const bool full = rebuildAnnotations && (!gActiveLayerOn || !splitActiveLayerWin());
    const bool hasItems = !doc->currentLayout().itemsList().empty();
    // full is false either because only plots changed or because the split succeeded. The bands
    // are then left alone, and a page without plot items needs no tile work.
    if (full && hasItems)
        rebuildLayoutTilesFromDoc(true);
    else if (full)
        rebuildAnnotGeom();
    else if (hasItems)
        rebuildLayoutTilesFromDoc(false);
    // These run in every case, since the selection, draft or guides can change even when no tile
    // was rebuilt.
    rebuildSelOverlay();
    buildDraftPreviewWin();
    buildGuidesTileWin();
    if (const HWND layout = gLayoutHwnd) InvalidateRect(layout, nullptr, FALSE);
}
