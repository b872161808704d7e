#pragma once
// Building graph panel plots. The UI thread assembles a self-contained
// request (plot item, payload, gates, workspace copies) and hands the
// expensive part, reading and gating the events into GPU layers, to the
// layout plot render queue; the result comes back through the document's
// pending panel results and kMsgPanelPlotResult and is applied only while it
// answers the panel's latest request. In headless mode the starter waits and
// the result is applied before it returns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/DocumentState.h"
#include "OrvantaWinApp/GraphPanelTiles.h"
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
