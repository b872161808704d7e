#include "OrvantaWinApp/graphpanels/GraphPanelNavigation.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/GateHitTest.h"
#include "VeziDova/gating/GateModelOps.h"

namespace {

bool endsWithCaseless(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

std::string sampleTitle(const std::string& fileId) {
    for (const std::string_view suffix : std::array<std::string_view, 2>{".fcs", ".lmd"})
        if (endsWithCaseless(fileId, suffix)) return fileId.substr(0, fileId.size() - suffix.size());
    return fileId;
}

const FileWs* sampleGates(const std::string& fileId) {
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    if (!flowWs) return nullptr;
    const auto file = flowWs->files.find(fileId);
    return file == flowWs->files.end() ? nullptr : &file->second;
}

}  // namespace

GraphPanelTitlesWin populationLabelWin(const GraphPanelState& panel) {
    GraphPanelTitlesWin titles{sampleTitle(panel.fileId), "ungated"};
    if (!panel.popId) return titles;
    titles.population = *panel.popId;
    if (const FileWs* file = sampleGates(panel.fileId)) {
        const auto gate = file->gates.find(*panel.popId);
        if (gate != file->gates.end()) titles.population = std::string(GateModelOps::gateLabel(gate->second));
    }
    return titles;
}

void openParentPopulationPanelWin(const GraphPanelState& panel) {
    if (!panel.popId) return;
    const FileWs* file = sampleGates(panel.fileId);
    if (!file) return;
    const auto gate = file->gates.find(*panel.popId);
    if (gate == file->gates.end()) return;
    // Copied first: the panel may be an element of the list that opening
    // reorders.
    const std::string fileId = panel.fileId;
    const std::optional<std::string> parent = gate->second.parentId;
    openGraphPanelWin(fileId, parent);
}

std::vector<std::string> navigationSampleListWin() {
    std::vector<std::pair<std::vector<std::string>, bool>> groups;
    for (const WsGroup& group : *gGroups) groups.emplace_back(group.fileNames, false);
    return OrvantaApp::fileIdsOfGroup(gActiveGroup, groups, *gSampleNames);
}

void stepGraphPanelSampleWin(int64_t panelId, int64_t delta) {
    GraphPanelState* panel = findGraphPanelWin(panelId);
    if (!panel) return;
    const std::optional<std::string> next =
        OrvantaApp::neighbourFileId(navigationSampleListWin(), panel->fileId, delta);
    if (!next) return;
    const std::optional<std::string> popId = populationNamePathWin(panel->popId, panel->fileId, *next);
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(*next);
    if (!channels) return;

    const int64_t last = static_cast<int64_t>(channels->size()) - 1;
    panel->fileId = *next;
    panel->popId = popId;
    panel->xChan = std::min(panel->xChan, last);
    if (panel->yChan) panel->yChan = std::min(*panel->yChan, last);

    refreshGraphPanelPlotWin(panelId);
    rebuildWorkspaceChromeWin();
}

std::optional<std::string> gateAtGraphPanelPointWin(const GraphPanelState& panel, float x, float y) {
    const PanelGateContextWin context = panelGateContextWin(panel);
    if (!context.geometry) return std::nullopt;
    const PanelPlotGeometryWin& g = *context.geometry;
    const std::optional<int64_t> plotYChan = panel.graphType == "hist" ? std::nullopt : panel.yChan;
    return GateClip::pointInGate(context.gates, CGPoint{x, y}, g.plotArea, g.xAxis,
                                 g.yAxis ? &*g.yAxis : nullptr, plotYChan);
}
