#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"

#include "OrvantaWinApp/layoutwindow/ActiveLayer.h"
#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/layoutwindow/LayoutTileJobs.h"
#include "OrvantaWinApp/layoutinput/MarqueeTiles.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"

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

void redrawLayoutAfterEdit(bool rebuildAnnotations) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // The split is only tried on a full rebuild during an active-layer drag;
    // when it falls back, the whole page is rebuilt.
    const bool full = rebuildAnnotations && (!gActiveLayerOn || !splitActiveLayerWin());
    const bool hasItems = !doc->currentLayout().itemsList().empty();
    if (full && hasItems)
        rebuildLayoutTilesFromDoc(true);
    else if (full)
        rebuildAnnotGeom();
    else if (hasItems)
        rebuildLayoutTilesFromDoc(false);
    rebuildSelOverlay();
    buildDraftPreviewWin();
    buildGuidesTileWin();
    if (const HWND layout = gLayoutHwnd) InvalidateRect(layout, nullptr, FALSE);
}

void renderVisibleStalePlotsWin(bool force) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !gBackend) return;
    const std::vector<std::string> ids = gPlotViewportIndex->query(visibleLayoutRectWin()).ids;
    std::shared_ptr<base::DispatchGroup> group = gHeadlessMode ? base::DispatchGroup::make() : nullptr;
    gHeadlessRenderGroup = group;

    for (const std::string& id : ids) {
        const std::optional<PlotItem> item = doc->plotItem(id);
        if (!item) continue;
        const auto built = gPlotBuiltGeneration->find(id);
        const bool stale = built == gPlotBuiltGeneration->end() || built->second != gPlotContentGeneration.get();
        const bool inFlight = !stale && gPlotRenderRequestById->contains(id);
        const bool cached = gItemPlotCache->contains(id);
        if (cached ? (stale || force) : (force || stale || !inFlight)) renderLayoutTileWinAsync(*item);
    }

    if (group) waitForGroupOnUIThreadWin(group);
    gHeadlessRenderGroup = nullptr;
    rebuildLayoutTilesFromDoc(false);
}

void renderLayoutTileWinAsync(const PlotItem& item) {
    if (!item.id) return;
    const std::string& id = *item.id;
    ++gLayoutRenderRequestCount;
    (*gPlotBuiltGeneration)[id] = gPlotContentGeneration.get();

    std::optional<std::string> path;
    if (item._fname) {
        const auto known = gFilePaths->find(*item._fname);
        if (known != gFilePaths->end()) path = known->second;
    }
    if (!item._fname || !gBackend || !gFlowWs->has_value() || (!path && gFcsFolder->empty())) {
        gPlotRenderRequestById->erase(id);
        gItemPlotCache->erase(id);
        if (gLayoutHwnd.get()) InvalidateRect(gLayoutHwnd, nullptr, FALSE);
        return;
    }
    const std::string& key = *item._fname;

    gPlotRenderRequestSerial = gPlotRenderRequestSerial.get() + 1;
    (*gPlotRenderRequestById)[id] = gPlotRenderRequestSerial.get();

    LayoutTileJobWin job;
    job.item = item;
    job.itemId = id;
    job.flowWs = **gFlowWs;
    job.fcsFolder = gFcsFolder;
    job.backend = gBackend;
    job.uiAtlas = gUIGlyphAtlas;
    if (gUIGlyphAtlas) job.uiFontSize = gUIGlyphAtlas->fontSize();
    job.filePath = path;
    if (const auto n = gSampleCounts->find(key); n != gSampleCounts->end()) job.knownTotal = n->second;
    if (const auto d = gSampleDates->find(key); d != gSampleDates->end()) job.knownDate = d->second;
    job.dataVersion = payloadDataVersionWin(key);
    job.request = gPlotRenderRequestSerial.get();
    for (const SeriesEntry& entry : item.series.value_or(std::vector<SeriesEntry>{})) {
        if (!entry.fileId) continue;
        if (const auto v = gFileDataVer->find(*entry.fileId); v != gFileDataVer->end())
            job.seriesDataVersions[*entry.fileId] = v->second;
    }
    job.gateColorMode = gGateColorMode;

    if (!gLayoutPlotRenderQueue) gLayoutPlotRenderQueue = makeLayoutPlotRenderQueue();
    if (gHeadlessMode) {
        std::shared_ptr<base::DispatchGroup> group = gHeadlessRenderGroup;
        if (group) group->enter();
        gLayoutPlotRenderQueue->add([job = std::move(job), group] { layoutTileJobWaitingWin(job, group); });
        return;
    }
    job.target = captureHandOffTargetWin(&DocumentState::gLayoutHwnd);
    gLayoutPlotRenderQueue->add([job = std::move(job)] { layoutTileJobWin(job); });
}

JSONValue::Array seriesPayloadWin(const PlotItem& item, const FlowWorkspace& flowWs,
                                  const std::map<std::string, int64_t>& dataVersions) {
    JSONValue::Array payloads;
    if (!item.series) return payloads;
    for (const SeriesEntry& entry : *item.series) {
        if (std::optional<JSONObject> payload = seriesPayloadEntryWin(entry, flowWs, dataVersions))
            payloads.emplace_back(std::move(*payload));
    }
    return payloads;
}
