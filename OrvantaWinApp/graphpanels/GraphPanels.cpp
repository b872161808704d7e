/*
 * Keeps the list of open graph panels in gGraphPanels: finds, opens, raises and closes them, and
 * picks the channels a new one starts with. Raising moves a panel to the end of the list, so
 * positions change while ids stay the same. Changes to the list are followed by a chrome rebuild
 * and a repaint.
 */
#include "OrvantaWinApp/graphpanels/GraphPanels.h"

#include <algorithm>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "VeziDova/fcs/NativeFcsStore.h"

namespace {

constexpr float kPanelSide = 430;
constexpr int64_t kCascadeSteps = 6;

// An empty popId equals another empty one, so the whole sample counts as a population of its own.
bool showsPair(const GraphPanelState& panel, const std::string& fileId, const std::optional<std::string>& popId) {
    return panel.fileId == fileId && panel.popId == popId;
}

// A population is shown in the channels of its first child gate, so that its
// children can be drawn; the remembered plot type is not taken over.
AxisResolution initialAxes(const std::string& fileId, const std::optional<std::string>& popId,
                           const std::vector<FCSChannel>& channels) {
    const int64_t n = static_cast<int64_t>(channels.size());
    const FileWs* file = nullptr;
    if (const std::optional<FlowWorkspace>& flowWs = gFlowWs) {
        const auto it = flowWs->files.find(fileId);
        if (it != flowWs->files.end()) file = &it->second;
    }
    if (popId && file) {
        std::vector<GateObj> gates;
        for (const std::string& id : file->gateOrder) {
            const auto g = file->gates.find(id);
            if (g != file->gates.end()) gates.push_back(g->second);
        }
        if (const std::optional<AxesForViewingPop> axes = AxisResolver::axesForViewingPop(gates, popId)) {
            AxisResolution out;
            // Channel indexes are held inside this sample's list: index 7 with 5 channels becomes
            // 4.
            out.x = std::min(axes->x, n - 1);
            if (axes->y) out.y = std::min(*axes->y, n - 1);
            out.type = axes->yNil ? "hist" : "pseudo";
            return out;
        }
        // No child gate to follow: the first two channels are used, or just the first when the
        // sample has one.
        return AxisResolution{0, n >= 2 ? std::optional<int64_t>(1) : std::nullopt, "pseudo"};
    }
    const auto [x, y] = AxisResolver::defaultScatterAxes(channels);
    return AxisResolution{x, y, "pseudo"};
}

}  // namespace

// The pointer leads into the vector, so adding, raising or closing a panel can invalidate it; copy
// the panel before such calls.
GraphPanelState* findGraphPanelWin(int64_t panelId) {
    for (GraphPanelState& panel : *gGraphPanels)
        if (panel.id == panelId) return &panel;
    return nullptr;
}

double panelChannelRangeWin(int64_t panelId, const std::string& channelName) {
    constexpr double kDefaultRange = 262144;
    const GraphPanelState* panel = findGraphPanelWin(panelId);
    if (!panel) return kDefaultRange;
    const auto channels = NativeFcsStore::shared()->channels(panel->fileId);
    if (!channels) return kDefaultRange;
    for (const FCSChannel& c : *channels)
        if (c.name == channelName) return c.range;
    return kDefaultRange;
}

void invalidateWorkspaceWin() {
    if (gWsHwnd.get()) InvalidateRect(gWsHwnd, nullptr, FALSE);
}

void rebuildWorkspaceChromeWin() {
    buildChrome(false);
    invalidateWorkspaceWin();
}

void openGraphPanelWin(const std::string& fileId, const std::optional<std::string>& popId) {
    gStatsVisible = false;

    std::vector<GraphPanelState>& panels = gGraphPanels;
    const auto open = std::find_if(panels.begin(), panels.end(),
                                   [&](const GraphPanelState& p) { return showsPair(p, fileId, popId); });
    if (open != panels.end()) {
        // Copied out before the erase, after which open no longer refers to this panel.
        GraphPanelState raised = *open;
        panels.erase(open);
        panels.push_back(std::move(raised));
        rebuildWorkspaceChromeWin();
        return;
    }

    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(fileId);
    if (!channels) return;
    const AxisResolution axes = initialAxes(fileId, popId, *channels);

    // Each new panel is offset from the last, starting over after six: with 8 open, k is 2 and the
    // panel lands at (60 + 76, 50 + 68) = (136, 118).
    const int64_t k = static_cast<int64_t>(panels.size()) % kCascadeSteps;
    GraphPanelState panel;
    panel.id = gNextPanelId;
    panel.fileId = fileId;
    panel.popId = popId;
    panel.xChan = axes.x;
    panel.yChan = axes.y;
    panel.graphType = axes.type;
    panel.resolution = 128;
    panel.gateTool = "none";
    panel.x = static_cast<float>(60 + 38 * k);
    panel.y = static_cast<float>(50 + 34 * k);
    panel.w = kPanelSide;
    panel.h = kPanelSide;
    panel.highRes = false;
    panel.sizePreset = 0;
    gNextPanelId = gNextPanelId.get() + 1;
    panels.push_back(panel);

    // The panel must be in the list by now, since refreshGraphPanelPlotWin finds it by id and does
    // nothing otherwise.
    refreshGraphPanelPlotWin(panel.id);
    rebuildWorkspaceChromeWin();
}

void closeGraphPanelWin(int64_t panelId) {
    // The request entry is left alone; a build still running ends it in applyPanelPlotResultWin
    // and finds no panel to draw for.
    std::erase_if(*gGraphPanels, [panelId](const GraphPanelState& p) { return p.id == panelId; });
    gPanelPlotCache->erase(panelId);
    gPanelChromeCache->erase(panelId);
    rebuildWorkspaceChromeWin();
}

std::optional<AxisResolution> openPanelAxesWin(const std::string& fileId, const std::optional<std::string>& popId) {
    for (const GraphPanelState& panel : *gGraphPanels)
        if (showsPair(panel, fileId, popId)) return AxisResolution{panel.xChan, panel.yChan, panel.graphType};
    return std::nullopt;
}

void resetGateToolWin(int64_t panelId) {
    // A panel closed in the meantime is no error; the chrome is rebuilt regardless.
    if (GraphPanelState* panel = findGraphPanelWin(panelId)) panel->gateTool = "none";
    rebuildWorkspaceChromeWin();
}
