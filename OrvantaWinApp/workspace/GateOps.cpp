#include "OrvantaWinApp/workspace/GateOps.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTileJobs.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GateModelOps.h"
#include "VeziDova/plot/LayoutPlotItemTile.h"
#include "base/Dispatch.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

bool showsSample(const PlotItem& item, const std::string& sample) {
    if (item.fileId == sample) return true;
    if (!item.series) return false;
    for (const SeriesEntry& entry : *item.series)
        if (entry.fileId == sample) return true;
    return false;
}

// The item's plot built from its own sample, or nothing when the store does
// not know the sample's channels and event count or the build fails.
std::optional<SingleLayoutTileResult> rebuildItemPlot(const PlotItem& item, const FlowWorkspace& flowWs) {
    const std::string& sample = *item.fileId;
    NativeFcsStore& store = *NativeFcsStore::shared();
    const std::optional<std::vector<FCSChannel>> channels = store.channels(sample);
    if (!channels || channels->empty()) return std::nullopt;
    const std::optional<int64_t> total = store.totalEvents(sample);
    if (!total) return std::nullopt;

    // The tile build finds its sample by the file key; here that is the
    // item's own sample, also when only an overlay series matched.
    PlotItem target = item;
    target._fname = sample;
    LayoutPlotItemTileInputs inputs;
    inputs.fcsFolder = gFcsFolder;
    inputs.backend = gBackend.get();
    inputs.glyphMetrics = gUIGlyphAtlas ? &gUIGlyphAtlas->metrics() : nullptr;
    inputs.uiFontSize = gUIGlyphAtlas ? gUIGlyphAtlas->fontSize() : 28;
    if (const auto path = gFilePaths->find(sample); path != gFilePaths->end()) inputs.filePath = path->second;
    inputs.knownTotal = total;
    inputs.dataVersion = payloadDataVersionWin(sample);
    if (item.series) {
        std::map<std::string, int64_t> versions;
        for (const SeriesEntry& entry : *item.series) {
            if (!entry.fileId) continue;
            if (const auto v = gFileDataVer->find(*entry.fileId); v != gFileDataVer->end())
                versions[*entry.fileId] = v->second;
        }
        inputs.seriesPayload = seriesPayloadWin(item, flowWs, versions);
    }
    inputs.gateColorMode =
        gGateColorMode == GateColorModeWin::colored ? GateColorModeCore::colored : GateColorModeCore::black;
    try {
        return buildLayoutPlotItemTile(target, flowWs, inputs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "layout plot refresh %s: %s\n", item.id->c_str(), e.what());
        return std::nullopt;
    }
}

}  // namespace

void pushGateUndoSnapshotWin() {
    gWsDirty = true;
    gWsUndoLedger->pushGate(captureGateSnapshotWin());
}

void applyGateToScopeWin(const std::string& sourceSample, const std::optional<std::string>& gateId,
                         const std::string& targetSample, const std::optional<std::string>& parentId) {
    if (sourceSample == targetSample) return;
    if (!gFlowWs->has_value()) return;
    const auto source = (*gFlowWs)->files.find(sourceSample);
    if (source == (*gFlowWs)->files.end()) return;
    // The source is copied first: with the map written below, a reference
    // into it would not survive the target's insertion.
    const FileWs from = source->second;
    FileWs target;
    if (const auto t = (*gFlowWs)->files.find(targetSample); t != (*gFlowWs)->files.end()) target = t->second;

    // A sub-gate dropped on a sample row keeps its place in the tree: counted
    // at the root it would count events its parents exclude.
    std::optional<std::string> parent = parentId;
    std::vector<GateObj> missingAncestors;
    if (gateId && !parentId && from.gates.contains(*gateId)) {
        const std::vector<GateObj> chain = GateModelOps::ancestorChain(from.gates, from.gates.at(*gateId).parentId);
        for (const GateObj& ancestor : chain) {
            if (!missingAncestors.empty()) {
                missingAncestors.push_back(ancestor);
                continue;
            }
            const std::optional<std::string> found =
                GateModelOps::resolveNamePath(from.gates, ancestor.id, target.gates, target.gateOrder);
            if (found) {
                parent = found;
            } else {
                missingAncestors.push_back(ancestor);
            }
        }
    }
    // A gate on channels the target lacks is not copied, and nothing changes.
    if (gateId && from.gates.contains(*gateId) &&
        !gateFitsSampleWin(sourceSample, from, *gateId, targetSample, &missingAncestors)) {
        reportGatesLeftOutWin({targetSample});
        return;
    }
    pushGateUndoSnapshotWin();

    // The missing ancestors, each alone, on the target's channels.
    for (GateObj& ancestor : missingAncestors) {
        ancestor.id = nextGateIdWin();
        while (target.gates.contains(ancestor.id)) ancestor.id = nextGateIdWin();
        ancestor.parentId = parent;
        parent = ancestor.id;
        target.gateOrder.push_back(ancestor.id);
        target.gates.emplace(ancestor.id, std::move(ancestor));
    }

    bool allCopied = true;
    const auto copyOne = [&](const std::string& id) {
        allCopied = copySubtreeOnChannelsWin(sourceSample, from, id, targetSample, target, parent,
                                             GateModelOps::GroupOverride::keep(), false) &&
                    allCopied;
    };
    if (gateId) {
        copyOne(*gateId);
    } else {
        for (const std::string& id : from.gateOrder) {
            const auto g = from.gates.find(id);
            if (g != from.gates.end() && !g->second.parentId) copyOne(id);
        }
    }
    (*gFlowWs)->files[targetSample] = std::move(target);
    gWsDirty = true;
    refreshAfterGateChangeWin({targetSample});
    gStatusText = AppLocalization::format("ゲートを %@ に適用しました", FCSName::baseName(targetSample));
    if (!allCopied) reportGatesLeftOutWin({targetSample});
}

void refreshAfterGateChangeWin(const std::set<std::string>& changedSamples) {
    rebuildGateTree();
    refreshAllGraphPanelsWin();
    for (const std::string& sample : changedSamples) refreshLayoutItemsForFile(sample);
}

void refreshAfterAxisChangeWin() {
    rebuildGateTree();
    refreshAllGraphPanelsWin();
    // Rebuilt in the background when the layout is next painted, not here:
    // a slider dragged over the axis popup changes the scale at every step.
    gPlotContentGeneration = gPlotContentGeneration + 1;
    if (gLayoutHwnd.get()) InvalidateRect(gLayoutHwnd, nullptr, FALSE);
}

void refreshLayoutItemsForFile(const std::string& sample) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !gBackend) return;
    const FlowWorkspace flowWs = gFlowWs->value_or(FlowWorkspace{});
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);

    bool rebuilt = false;
    for (const Layout& layout : doc->layouts()) {
        for (const PlotItem& item : layout.itemsList()) {
            if (!item.id || gItemPlotCache->empty() || !gItemPlotCache->count(*item.id)) continue;
            if (!item.fileId || !showsSample(item, sample)) continue;
            std::optional<SingleLayoutTileResult> built = rebuildItemPlot(item, flowWs);
            if (!built) continue;
            std::optional<WinTileLabels> labels;
            if (atlas) labels = uploadPlotLabelsWin(built->plotLabels, atlas, *gBackend);
            (*gItemPlotCache)[*item.id] = ItemPlot{std::move(built->data), std::move(labels), *item.fileId};
            (*gPlotBuiltGeneration)[*item.id] = gPlotContentGeneration;
            rebuilt = true;
        }
    }
    if (!rebuilt) return;
    rebuildLayoutTilesFromDoc(true);
    if (gLayoutHwnd.get()) InvalidateRect(gLayoutHwnd, nullptr, FALSE);
}

void setSampleSpilloverWin(const std::string& sample, const std::optional<std::vector<std::string>>& names,
                           const std::optional<std::vector<std::vector<double>>>& matrix) {
    if (!gFlowWs->has_value()) gFlowWs = FlowWorkspace();
    FileWs& file = (*gFlowWs)->files[sample];
    file.spilloverNames = names;
    file.spilloverMat = matrix;
    const auto old = gFileDataVer->find(sample);
    const int64_t version = (old != gFileDataVer->end() ? old->second : 1) + 1;
    (*gFileDataVer)[sample] = version;

    const auto path = gFilePaths->find(sample);
    if (path == gFilePaths->end()) return;
    std::optional<Spillover> spill;
    if (names && matrix) spill = Spillover{*names, *matrix};
    NativeFcsStore::shared()->registerFile(sample, path->second, std::move(spill));
    const int64_t keyVersion = 2 * version + 1;
    base::DispatchQueue::global().async([sample, keyVersion] { prefetchSampleEventsWin(sample, keyVersion); });
}

void prefetchSampleEventsWin(const std::string& sample, int64_t keyVersion) {
    NativeFcsStore::shared()->populate(sample, keyVersion, std::nullopt);
}

EventColumn eventColumnWin(int64_t channel, const std::string& sample, int64_t keyVersion) {
    return NativeFcsStore::shared()->events(sample, keyVersion, channel);
}

void toggleSampleSortWin(const std::string& key) {
    if (gSortOrder.get() == key) {
        gSortReverse = !gSortReverse.get();
    } else {
        gSortOrder = key;
        gSortReverse = false;
    }
    rebuildGateTree();
}
