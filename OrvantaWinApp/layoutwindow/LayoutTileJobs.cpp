#include "OrvantaWinApp/layoutwindow/LayoutTileJobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "OrvantaWinApp/graphpanels/GraphPanelLabels.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

constexpr const char* kSeriesColor = "#2f6fed";
constexpr double kSeriesLineWidth = 1.6;
constexpr double kSeriesFillAlpha = 0.2;

std::optional<SingleLayoutTileResult> buildJobTile(const LayoutTileJobWin& job) {
    LayoutPlotItemTileInputs inputs;
    inputs.fcsFolder = job.fcsFolder;
    inputs.backend = job.backend.get();
    inputs.glyphMetrics = job.uiAtlas ? &job.uiAtlas->metrics() : nullptr;
    inputs.uiFontSize = job.uiFontSize;
    inputs.filePath = job.filePath;
    inputs.knownTotal = job.knownTotal;
    inputs.knownDate = job.knownDate;
    inputs.dataVersion = job.dataVersion;
    if (job.item.series) inputs.seriesPayload = seriesPayloadWin(job.item, job.flowWs, job.seriesDataVersions);
    inputs.gateColorMode =
        job.gateColorMode == GateColorModeWin::colored ? GateColorModeCore::colored : GateColorModeCore::black;
    // Whatever goes wrong is delivered as a render that produced nothing: the
    // window must hear back from every request, and a waiting starter must
    // see its group left.
    try {
        return buildLayoutPlotItemTile(job.item, job.flowWs, inputs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "layout tile %s: %s\n", job.itemId.c_str(), e.what());
        return std::nullopt;
    }
}

void invalidateLayoutWindow() {
    if (gLayoutHwnd.get()) InvalidateRect(gLayoutHwnd, nullptr, FALSE);
}

}  // namespace

WinTileLabels uploadPlotLabelsWin(const std::vector<PlotLabels::Label>& labels,
                                  const std::shared_ptr<WinAnnotGlyphAtlas>& atlas, RenderBackend& backend) {
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<GeomVertexGPU> boxes;
    for (const PlotLabelGlyphInput& label : plotLabelGlyphInputs(PlotLabels::withHaloRings(labels))) {
        if (label.model.text.empty()) continue;
        emitAnnotTextGlyphs(TextLayout::layout(label.model), static_cast<float>(label.x), static_cast<float>(label.y),
                            static_cast<float>(label.rotate), std::nullopt, false, false, *atlas, glyphs, boxes);
    }
    WinTileLabels out;
    // Statistics stand above the plot frame, often above the item's own
    // box: the page shows them whole.
    out.pastTile = true;
    if (!glyphs.empty()) out.glyphBuf = backend.makeBuffer(glyphs);
    out.glyphCount = out.glyphBuf ? static_cast<int64_t>(glyphs.size()) : 0;
    if (!boxes.empty()) out.boxBuf = backend.makeBuffer(boxes);
    out.boxCount = out.boxBuf ? static_cast<int64_t>(boxes.size()) : 0;
    out.atlas = atlas;
    return out;
}

// ----- Worker bodies ----------------------------------------------------------------------------

void layoutTileJobWin(const LayoutTileJobWin& job) {
    PendingLayoutTileResult result{job.fcsFolder, job.request, buildJobTile(job)};
    if (!job.target.document) return;
    handOffResultWin(
        job.target, gLayoutTileResultLock, &DocumentState::gPendingLayoutTileResults,
        [&](docfield::LayoutTiles& pending) {
            // Builds of one item can finish out of order; the answer to an
            // older request must not push out a newer one, which the window
            // waits for and would otherwise never get.
            const auto held = pending.find(job.itemId);
            if (held == pending.end() || held->second.request <= result.request)
                pending.insert_or_assign(job.itemId, std::move(result));
        },
        kMsgLayoutTileResult);
}

void layoutTileJobWaitingWin(const LayoutTileJobWin& job, std::shared_ptr<base::DispatchGroup> group) {
    auto built = std::make_shared<const std::optional<SingleLayoutTileResult>>(buildJobTile(job));
    publishHeadlessWin(
        [built, id = job.itemId, folder = job.fcsFolder, request = job.request] {
            applyPendingLayoutTileResultWin(id, *built, folder, request, false);
        },
        std::move(group));
}

std::optional<JSONObject> seriesPayloadEntryWin(const SeriesEntry& entry, const FlowWorkspace& flowWs,
                                                const std::map<std::string, int64_t>& dataVersions) {
    if (!entry.fileId) return std::nullopt;
    const std::string& fileId = *entry.fileId;
    NativeFcsStore& store = *NativeFcsStore::shared();
    const std::optional<std::vector<FCSChannel>> channels = store.channels(fileId);
    const std::optional<int64_t> total = store.totalEvents(fileId);
    if (!channels || !total) return std::nullopt;
    const auto file = flowWs.files.find(fileId);
    const FileWs fileWs = file != flowWs.files.end() ? file->second : FileWs{};
    const auto version = dataVersions.find(fileId);
    const int64_t v = version != dataVersions.end() ? version->second : 1;

    std::optional<JSONValue::Array> chain =
        PlotPayloadBuilder::gateChain(entry.popId, fileWs.gates, *channels, flowWs.axisTrans, flowWs.biexParams,
                                      flowWs.logParams, flowWs.linParams);
    JSONObject payload;
    payload.set("fileId", JSONValue(fileId));
    payload.set("ver", JSONValue(int64_t{2 * v + 1}));
    payload.set("tot", JSONValue(chain ? *total : int64_t{0}));
    payload.set("gateChain", JSONValue(chain ? std::move(*chain) : JSONValue::Array{}));
    payload.set("fill", JSONValue(entry.fillColor.value_or(kSeriesColor)));
    payload.set("stroke", JSONValue(entry.lineColor.value_or(kSeriesColor)));
    payload.set("lineWidth", JSONValue(entry.lineWidth.value_or(kSeriesLineWidth)));
    payload.set("fillAlpha", JSONValue(entry.fillAlpha.value_or(kSeriesFillAlpha)));
    return payload;
}

// ----- The UI thread's side ----------------------------------------------------------------------

void applyPendingLayoutTileResultWin(const std::string& id, const std::optional<SingleLayoutTileResult>& built,
                                     const std::string& fcsFolder, int64_t request, bool redraw) {
    const auto current = gPlotRenderRequestById->find(id);
    if (current == gPlotRenderRequestById->end() || current->second != request) return;

    if (!built) {
        gItemPlotCache->erase(id);
        if (redraw) invalidateLayoutWindow();
    } else if (gBackend) {
        std::optional<WinTileLabels> labels;
        if (std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend))
            labels = uploadPlotLabelsWin(built->plotLabels, atlas, *gBackend);
        const std::string& fname = built->fname;
        (*gItemPlotCache)[id] = ItemPlot{built->data, std::move(labels), fname};
        (*gSampleCounts)[fname] = built->tot;
        if (built->date)
            (*gSampleDates)[fname] = *built->date;
        else
            gSampleDates->erase(fname);
        NativeFcsStore::shared()->cacheMeta(fname, built->channels, built->tot);
        gRegisteredSamples->insert(fname);
        // A path the document knows already is never replaced by a guess.
        gFilePaths->try_emplace(fname, layoutSampleFilePath(fcsFolder, fname).string());
        if (redraw) {
            rebuildLayoutTilesFromDoc(true);
            invalidateLayoutWindow();
        }
    }
    gPlotRenderRequestById->erase(id);
}

CGRect visibleLayoutRectWin() {
    const double zoom = gLayoutFit;
    const double canvasH = static_cast<double>(gSwapH) - gLayoutChrome->contentTop;
    const double swapW = static_cast<double>(gSwapW);
    const double swapH = static_cast<double>(gSwapH);
    CGRect r;
    if (canvasH > 1 && swapW > 1 && zoom > 0) {
        const double ax = (0 - gLayoutOffX) / zoom;
        const double ay = (0 - gLayoutOffY) / zoom;
        const double bx = (swapW - gLayoutOffX) / zoom;
        const double by = (swapH - gLayoutOffY) / zoom;
        r = CGRect(std::min(ax, bx), std::min(ay, by), std::abs(bx - ax), std::abs(by - ay));
    } else {
        r = CGRect(0, 0, std::min<double>(gSheetW, 1200), std::min<double>(gSheetH, 900));
    }
    const double margin = gPlotPrefetchMarginPx / std::max(zoom, 0.05);
    return CGRect(r.origin.x - margin, r.origin.y - margin, r.size.width + 2 * margin, r.size.height + 2 * margin);
}
