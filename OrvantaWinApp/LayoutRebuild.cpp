#include "OrvantaWinApp/LayoutRebuild.h"

#include "OrvantaWinApp/AnnotBands.h"
#include "OrvantaWinApp/DocumentState.h"
#include "OrvantaWinApp/ShellState.h"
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
    gLayoutTiles = std::move(tiles);
    gTileSamples = std::move(samples);

    if (rebuildAnnotations) rebuildAnnotBandsFromPageWin(page, std::nullopt);
}
