#pragma once
// Building graph panel plots. The UI thread assembles a self-contained
// request (plot item, payload, gates, workspace copies) and hands the
// expensive part, reading and gating the events into GPU layers, to the
// layout plot render queue; the result comes back through the document's
// pending panel results and kMsgPanelPlotResult and is applied only while it
// answers the panel's latest request. In headless mode the starter waits and
// the result is applied before it returns.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"

// The plot item a panel's plot is built from: "panel<id>", the panel's
// sample, population, channels, type and resolution, the tile below the
// header at 96 dpi, gamma 0.42 on an opaque background, and every gate of the
// sample (by link id, else id) drawn 2 pixels wide.
PlotItem panelPlotRequestWin(const GraphPanelState& panel, const FileWs& fileWs);

// Everything a build of a panel's plot reads, copied from the document.
struct PanelPlotInputsWin {
    PlotItem item;
    JSONObject payload;
    FlowWorkspace flowWs;
    FileWs fileWs;
    int64_t total = 0;
    int64_t ver = 3;                   // 2 × v + 1
    std::optional<int64_t> group;      // 1-based active group
};

// None when the store knows no channel list or event total for the sample.
std::optional<PanelPlotInputsWin> panelPlotInputsWin(const GraphPanelState& panel);

// The gates drawn on a panel's plot, in the sample's gate order, and its plot
// geometry; both empty without a flow workspace holding the sample or
// without plot geometry. The label overlay reads it with the payload.
struct PanelGateContextWin {
    std::vector<GateObj> gates;
    std::optional<PanelPlotGeometryWin> geometry;
};
PanelGateContextWin panelGateContextWin(const GraphPanelState& panel);

// The panel's axes as the last axes of its population gate and of every gate
// linked to it in the loaded samples. Not an edit: the workspace stays clean.
void recordPanelAxesWin(const std::string& fileId, const std::string& popId, int64_t xChan,
                        std::optional<int64_t> yChan, const std::string& graphType);

// Starts a build of the panel's plot under the document's next request
// serial. A sample the store no longer knows empties the panel's plot and
// cancels its pending request. In headless mode it returns once the result
// is applied.
void refreshGraphPanelPlotWin(int64_t panelId);

// Everything a worker reads, taken on the UI thread when the build is queued.
struct PanelPlotJobWin {
    JSONObject payload;
    std::shared_ptr<D3D11RenderBackend> backend;
    // The static UI atlas whose metrics draw the tick labels; none without one.
    std::shared_ptr<WinGlyphAtlas> uiAtlas;
    double uiFontSize = 28;
    PanelGateContextWin context;
    FileWs fileWs;
    std::string fileId;
    FlowWorkspace flowWs;
    std::optional<std::string> popId;
    int64_t total = 0;
    int64_t ver = 3;
    int64_t request = 0;
    int64_t panelId = 0;
    // The population count switch as it stood when the build was queued.
    bool showPopCount = false;
    // Normal mode: where the result is left and who is told.
    HandOffTarget target;
};

// Worker, normal mode: builds the plot, leaves it in the target document's
// pending panel results unless a later request's result is there already,
// and posts kMsgPanelPlotResult with the panel id to the target window.
void postPanelPlotResultWin(const PanelPlotJobWin& job);

// Worker, headless mode: builds the plot and applies it on the UI thread,
// then leaves the group.
void buildPanelPlotWaitedWin(const PanelPlotJobWin& job, std::shared_ptr<base::DispatchGroup> group);

// UI thread. Keeps the plot only while request is the panel's latest one and
// the panel is still open; the request ends either way unless it was stale.
void applyPanelPlotResultWin(int64_t panelId, const PlotGPUData& data, int64_t request,
                             const std::optional<WinTileLabels>& labels);

// The workspace window's kMsgPanelPlotResult (wParam: the panel id), after
// the window procedure has made its document current: takes the panel's
// pending result out under the lock and applies it. Nothing when there is none.
void receivePanelPlotResultWin(HWND hwnd, WPARAM panelId);
