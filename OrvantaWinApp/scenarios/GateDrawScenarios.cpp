// Drawing a gate on a floating graph panel with the mouse: a freehand arc
// and a rectangle dragged out to its full extent. Neither releases the
// button, so no gate is committed; the lines report the gesture's state.

#include <cmath>
#include <numbers>
#include <string>

#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"

namespace {

struct GesturePoint {
    int32_t x = 0;
    int32_t y = 0;
};

// A panel opened on the first fixture sample with the gate tool chosen;
// the start point of the gesture (100 right of the panel, 80 below its
// header). Ends the run without a panel.
GraphPanelState preparePanel(const ScenarioRun& run, const std::string& tool, const std::string& toolDump) {
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    openGraphPanelWin(names.at(0), std::nullopt);
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_panel_open", 1400, 900);
    if (gGraphPanels->empty()) failAndExitWin("UITEST FAIL: no panel");
    GraphPanelState& panel = gGraphPanels->front();
    panel.gateTool = tool;
    const int64_t id = panel.id;
    refreshGraphPanelPlotWin(id);
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, toolDump, 1400, 900);
    return gGraphPanels->empty() ? GraphPanelState{} : gGraphPanels->front();
}

GesturePoint startPoint(const GraphPanelState& panel) {
    const float dx = gChrome->deskX + panel.x;
    const float dy = gChrome->deskY + panel.y;
    return {truncateToInt32Win(dx + 100.0f), truncateToInt32Win(dy + 83.0f + 80.0f)};
}

}  // namespace

void scenarioFreehandGateWin(const ScenarioRun& run) {
    const GraphPanelState panel = preparePanel(run, "freehand", "02_freehand_tool_selected");
    const GesturePoint p0 = startPoint(panel);
    sendLButtonDownWin(gWsHwnd, p0.x, p0.y);
    printScenarioLineWin("UITEST ASSERT freehand_gate: after mousedown gGateGestPanelId=" +
                         std::to_string(gGateGestPanelId->value_or(-1)) + " (expect " + std::to_string(panel.id) +
                         ") gGateGestFreehandDragging=" + scenarioValue(gGateGestFreehandDragging.get()) +
                         " (expect true) ptsCount=" + std::to_string(gGateGestPts->size()) + " (expect 1)");
    constexpr int moves = 8;
    for (int k = 1; k <= moves; ++k) {
        const double t = k * 0.125 * std::numbers::pi;
        const int32_t x = p0.x + truncateToInt32Win(std::cos(t) * 60 + 80);
        const int32_t y = p0.y + truncateToInt32Win(std::sin(t) * 60) + 40;
        sendMouseDragMoveWin(gWsHwnd, x, y);
    }
    dumpWorkspaceChromeRGBAWin(run.outDir, "03_after_drag_arc", 1400, 900);
    printScenarioLineWin("UITEST ASSERT freehand_gate: after " + std::to_string(moves) +
                         " mousemoves ptsCount=" + std::to_string(gGateGestPts->size()) + " (expect " +
                         std::to_string(moves + 1) + "=mousedown分1+mousemove" + std::to_string(moves) +
                         "回) stillDragging=" + scenarioValue(gGateGestFreehandDragging.get()) + " (expect true)");
}

void scenarioGateRectWin(const ScenarioRun& run) {
    const GraphPanelState panel = preparePanel(run, "rect", "02_rect_tool_selected");
    const GesturePoint p0 = startPoint(panel);
    const float dx = gChrome->deskX + panel.x;
    const float dy = gChrome->deskY + panel.y;
    const GesturePoint p1{truncateToInt32Win(dx + 250.0f), truncateToInt32Win(dy + 83.0f + 220.0f)};
    sendLButtonDownWin(gWsHwnd, p0.x, p0.y);
    sendMouseDragMoveWin(gWsHwnd, (p0.x + p1.x) / 2, (p0.y + p1.y) / 2);
    dumpWorkspaceChromeRGBAWin(run.outDir, "03_dragging_preview", 1400, 900);
    sendMouseDragMoveWin(gWsHwnd, p1.x, p1.y);
    dumpWorkspaceChromeRGBAWin(run.outDir, "04_full_drag_extent", 1400, 900);
    // The button stays down: what is checked is the preview at its full
    // extent, not the gate a release would commit.
    const std::string tool = gGraphPanels->empty() ? std::string("??") : gGraphPanels->front().gateTool;
    printScenarioLineWin("UITEST ASSERT gate_rect: gateTool=" + tool +
                         " (drag preview reached full extent; mouseUp intentionally not simulated — see comment "
                         "above)");
}
