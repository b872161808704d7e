/*
 * Copies what a panel's plot needs out of the current document, builds GPU layers from the copy on
 * a queue, and stores the outcome in the plot cache. refreshGraphPanelPlotWin collects and numbers
 * the job, buildPanelPlot does the work, and applyPanelPlotResultWin decides whether the outcome
 * is still wanted. Between the last two lies either the pending map with a window message or, in
 * headless mode, a published call the starter waits for. The number kept per panel in
 * gPanelRenderRequestById ties the steps together, and gPanelPlotResultLock guards the pending
 * map.
 */
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"

#include <mutex>
#include <utility>

#include "OrvantaWinApp/graphpanels/GraphPanelLabels.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/GateEditGeometry.h"
#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

constexpr double kPanelGateLineWidth = 2;
// The immediate redraw in GraphPanelTiles.cpp passes the same width; if the two differed, gate
// outlines would change when a queued build replaces that redraw.
constexpr float kPanelGateHaloWidth = 0.5f;

// The part both modes share: frame, then the data layer over it, then the
// gate labels over both.
PendingPanelPlotResult buildPanelPlot(const PanelPlotJobWin& job) {
    const PlotGPUData frame = PlotCloudBuilder::buildFrameGPUData(
        job.payload, job.backend.get(), job.uiAtlas ? &job.uiAtlas->metrics() : nullptr, job.uiFontSize,
        kPanelGateHaloWidth);
    // Takes the finished frame as input, so the frame has to be built first.
    PlotGPUData data = PlotCloudBuilder::buildCloudGPUData(job.payload, frame, job.backend.get());
    std::optional<WinTileLabels> labels =
        buildPanelLabelOverlayWin(job.context, job.backend, job.fileWs.gates, job.fileId, job.flowWs, job.popId,
                                  job.total, job.ver, job.showPopCount);
    return PendingPanelPlotResult{std::move(data), job.request, std::move(labels)};
}

}  // namespace

PlotItem panelPlotRequestWin(const GraphPanelState& panel, const FileWs& fileWs) {
    PlotItem item;
    item.id = "panel" + std::to_string(panel.id);
    item.fileId = panel.fileId;
    item.popId = panel.popId;
    item.xChan = panel.xChan;
    item.yChan = panel.yChan;
    item.graphType = panel.graphType;
    item.resolution = static_cast<double>(panel.resolution);
    item.layoutDpi = 96;
    item.w = panel.w;
    // The header is not part of the tile: a panel 430 high gives a tile of 430 - 83 = 347.
    item.h = panel.h - kGraphPanelHeaderPx;
    item.colorGamma = 0.42;
    item.opaqueBg = true;
    std::map<std::string, GateStyleOverride> styles;
    // Linked gates share one entry: a gate g1 with link id L is entered under L, an unlinked g2
    // under g2.
    for (const auto& [id, gate] : fileWs.gates)
        styles[gate.linkId.value_or(id)] = GateStyleOverride{std::nullopt, kPanelGateLineWidth};
    item.gateStyle = std::move(styles);
    return item;
}

std::optional<PanelPlotInputsWin> panelPlotInputsWin(const GraphPanelState& panel) {
    NativeFcsStore& store = *NativeFcsStore::shared();
    const std::optional<std::vector<FCSChannel>> channels = store.channels(panel.fileId);
    const std::optional<int64_t> total = store.totalEvents(panel.fileId);
    if (!channels || !total) return std::nullopt;

    PanelPlotInputsWin in;
    if (const std::optional<FlowWorkspace>& flowWs = gFlowWs) in.flowWs = *flowWs;
    if (const auto file = in.flowWs.files.find(panel.fileId); file != in.flowWs.files.end())
        in.fileWs = file->second;
    in.item = panelPlotRequestWin(panel, in.fileWs);
    in.total = *total;
    in.ver = payloadDataVersionWin(panel.fileId);
    in.group = activeGroupNumberWin(gActiveGroup);
    in.payload = PlotPayloadBuilder::payload(in.item, in.flowWs, in.fileWs, *channels, panel.fileId, in.ver, in.total,
                                             in.group);
    return in;
}

PanelGateContextWin panelGateContextWin(const GraphPanelState& panel) {
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    if (!flowWs) return {};
    const auto file = flowWs->files.find(panel.fileId);
    if (file == flowWs->files.end()) return {};
    // Settled before any gate is collected, so gates are never returned without the geometry to
    // place them.
    std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(panel);
    if (!geometry) return {};

    const std::optional<int64_t> group = activeGroupNumberWin(gActiveGroup);
    const GateCtx ctx = group ? GateCtx::group(*group) : GateCtx::allSamples();
    const bool hist = panel.graphType == "hist";
    PanelGateContextWin out;
    for (const std::string& id : file->second.gateOrder) {
        const auto g = file->second.gates.find(id);
        if (g == file->second.gates.end()) continue;
        // A missing y channel is passed as -1; the active group also takes part in the choice.
        if (GateClip::appliesToPlot(g->second, panel.xChan, panel.yChan.value_or(-1), hist, panel.popId, ctx))
            out.gates.push_back(g->second);
    }
    out.geometry = std::move(geometry);
    return out;
}

void recordPanelAxesWin(const std::string& fileId, const std::string& popId, int64_t xChan,
                        std::optional<int64_t> yChan, const std::string& graphType) {
    std::optional<FlowWorkspace>& flowWs = gFlowWs;
    if (!flowWs) return;
    const auto file = flowWs->files.find(fileId);
    if (file == flowWs->files.end()) return;
    const auto popGate = file->second.gates.find(popId);
    if (popGate == file->second.gates.end()) return;

    const GateObj::LastAxes axes(xChan, yChan, graphType);
    popGate->second.lastAxes = axes;
    const std::optional<std::string> linkId = popGate->second.linkId;
    if (!linkId) return;
    for (const std::string& sample : *gSampleNames) {
        const auto other = flowWs->files.find(sample);
        if (other == flowWs->files.end()) continue;
        for (const std::string& id : other->second.gateOrder) {
            const auto g = other->second.gates.find(id);
            // linkId is set at this point, so unlinked gates, whose link id is empty, do not
            // match.
            if (g != other->second.gates.end() && g->second.linkId == linkId) g->second.lastAxes = axes;
        }
    }
}

void refreshGraphPanelPlotWin(int64_t panelId) {
    const GraphPanelState* found = findGraphPanelWin(panelId);
    if (!found || !gBackend) return;
    const GraphPanelState panel = *found;
    // Has to come before the inputs are gathered: they copy the workspace, and the job's copy
    // should hold the axes recorded here.
    if (panel.popId) recordPanelAxesWin(panel.fileId, *panel.popId, panel.xChan, panel.yChan, panel.graphType);

    std::optional<PanelPlotInputsWin> in = panelPlotInputsWin(panel);
    if (!in) {
        // A build still running for the panel finds no request and is dropped.
        gPanelPlotCache->erase(panelId);
        gPanelRenderRequestById->erase(panelId);
        return;
    }

    PanelPlotJobWin job;
    job.payload = std::move(in->payload);
    job.backend = gBackend;
    job.uiAtlas = gUIGlyphAtlas;
    if (gUIGlyphAtlas) job.uiFontSize = gUIGlyphAtlas->fontSize();
    job.context = panelGateContextWin(panel);
    job.fileWs = std::move(in->fileWs);
    job.fileId = panel.fileId;
    job.flowWs = std::move(in->flowWs);
    job.popId = panel.popId;
    job.total = in->total;
    job.ver = in->ver;
    job.panelId = panelId;
    job.showPopCount = gPopCountVisible;

    // Each build gets a higher number and the panel remembers its latest. If builds 7 and 8 are
    // queued for one panel, the map holds 8, and result 7 is dropped on arrival whichever finishes
    // first.
    gPanelRenderRequestSerial = gPanelRenderRequestSerial.get() + 1;
    job.request = gPanelRenderRequestSerial.get();
    (*gPanelRenderRequestById)[panelId] = job.request;

    if (!gLayoutPlotRenderQueue) gLayoutPlotRenderQueue = makeLayoutPlotRenderQueue();
    if (gHeadlessMode) {
        // The group is handed on to the publishing step, so the wait covers applying the result as
        // well as building it.
        runHeadlessAndWaitWin(*gLayoutPlotRenderQueue, [job = std::move(job)](std::shared_ptr<base::DispatchGroup> g) {
            buildPanelPlotWaitedWin(job, std::move(g));
        });
        return;
    }
    // Captured before queuing, so the result goes to the document that was current when the build
    // started, even if another is current when it ends.
    job.target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    gLayoutPlotRenderQueue->add([job = std::move(job)] { postPanelPlotResultWin(job); });
}

void postPanelPlotResultWin(const PanelPlotJobWin& job) {
    PendingPanelPlotResult result = buildPanelPlot(job);
    if (!job.target.document) return;
    handOffResultWin(
        job.target, gPanelPlotResultLock, &DocumentState::gPendingPanelPlotResults,
        [&](docfield::PanelPlots& pending) {
            // Builds may end out of order. With result 8 already waiting, a late 7 is discarded;
            // with 7 waiting, 8 takes its place.
            const auto held = pending.find(job.panelId);
            if (held != pending.end() && held->second.request > result.request) return;
            pending.insert_or_assign(job.panelId, std::move(result));
        },
        kMsgPanelPlotResult, static_cast<WPARAM>(job.panelId));
}

void buildPanelPlotWaitedWin(const PanelPlotJobWin& job, std::shared_ptr<base::DispatchGroup> group) {
    auto result = std::make_shared<const PendingPanelPlotResult>(buildPanelPlot(job));
    publishHeadlessWin(
        [result, panelId = job.panelId] {
            applyPanelPlotResultWin(panelId, result->data, result->request, result->labels);
        },
        std::move(group));
}

void applyPanelPlotResultWin(int64_t panelId, const PlotGPUData& data, int64_t request,
                             const std::optional<WinTileLabels>& labels) {
    const auto latest = gPanelRenderRequestById->find(panelId);
    // No entry means the request was cancelled or already answered; another number means a newer
    // build was started. Neither case may touch the cache.
    if (latest == gPanelRenderRequestById->end() || latest->second != request) return;
    // Ended before the panel check, because closeGraphPanelWin leaves the entry in place and a
    // result for a closed panel still has to clear it.
    gPanelRenderRequestById->erase(latest);
    if (!findGraphPanelWin(panelId)) return;
    (*gPanelPlotCache)[panelId] = PanelPlotCacheEntry{data, labels};
    invalidateWorkspaceWin();
}

void receivePanelPlotResultWin(HWND hwnd, WPARAM panelId) {
    const int64_t id = static_cast<int64_t>(panelId);
    const std::shared_ptr<DocumentState> document = documentOwningWindowWin(hwnd);
    std::optional<PendingPanelPlotResult> result;
    {
        // The lock covers just taking the result out; applying it afterwards does not hold up
        // workers.
        std::lock_guard guard(gPanelPlotResultLock);
        auto& pending = document->gPendingPanelPlotResults;
        // If two results came in before the first message was handled, the map holds just one, so
        // the second message finds nothing.
        if (const auto it = pending.find(id); it != pending.end()) {
            result = std::move(it->second);
            pending.erase(it);
        }
    }
    if (result) applyPanelPlotResultWin(id, result->data, result->request, result->labels);
}
