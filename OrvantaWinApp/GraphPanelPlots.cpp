/*
 * Gathers what a graph panel's plot build reads. panelPlotInputsWin copies the workspace and the
 * sample's part of it, has panelPlotRequestWin describe the plot, and then builds the payload from
 * both.
 */
#include "OrvantaWinApp/GraphPanelPlots.h"

#include <utility>

#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace {

constexpr double kPanelGateLineWidth = 2;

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
    // The panel's height includes its header, so the plot gets only the rest.
    item.h = panel.h - kGraphPanelHeaderPx;
    item.colorGamma = 0.42;
    item.opaqueBg = true;
    std::map<std::string, GateStyleOverride> styles;
    // Gates that share a link id fall on the same key and end up as one entry.
    for (const auto& [id, gate] : fileWs.gates)
        styles[gate.linkId.value_or(id)] = GateStyleOverride{std::nullopt, kPanelGateLineWidth};
    item.gateStyle = std::move(styles);
    return item;
}

// Asks the store first, so nothing is copied for a sample it cannot describe.
std::optional<PanelPlotInputsWin> panelPlotInputsWin(const GraphPanelState& panel) {
    NativeFcsStore& store = *NativeFcsStore::shared();
    const std::optional<std::vector<FCSChannel>> channels = store.channels(panel.fileId);
    const std::optional<int64_t> total = store.totalEvents(panel.fileId);
    if (!channels || !total) return std::nullopt;

    PanelPlotInputsWin in;
    // Without a workspace, or for a sample it does not hold, the copies stay default-constructed;
    // the request is still built, with no gate styles.
    if (const std::optional<FlowWorkspace>& flowWs = gFlowWs) in.flowWs = *flowWs;
    if (const auto file = in.flowWs.files.find(panel.fileId); file != in.flowWs.files.end())
        in.fileWs = file->second;
    in.item = panelPlotRequestWin(panel, in.fileWs);
    in.total = *total;
    in.ver = payloadDataVersionWin(panel.fileId);
    in.group = activeGroupNumberWin(gActiveGroup);
    // Has to come last: it reads the item, version, total and group filled in above.
    in.payload = PlotPayloadBuilder::payload(in.item, in.flowWs, in.fileWs, *channels, panel.fileId, in.ver, in.total,
                                             in.group);
    return in;
}
