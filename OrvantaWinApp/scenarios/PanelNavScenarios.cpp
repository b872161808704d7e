// Graph panels of the workspace window: the title bar's ▲ and ▶, the
// double-click that drills into a gate, the axes a panel opens with, and the
// size of the gate name dialog.

#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateNameDialog.h"

namespace {

// Adds a gate with the same limits on both axes and returns its id: 1000 and 9000 give a square
// from 1000 to 9000 in x and y. A range gate is bounded in x only, so its y limits are passed as
// 0.
std::string gate(const std::string& sample, int64_t x, int64_t y, bool range, double lo, double hi,
                 const std::optional<std::string>& parent, const std::string& name) {
    return addRectGateWin(sample, x, y, range, lo, hi, range ? 0 : lo, range ? 0 : hi, parent, name, true, true, true);
}

// Scale against 96 DPI, so 144 gives 1.5. A DPI that isn't set yet counts as 96 instead of giving
// a scale of 0.
float uiScale() { return (gSystemDpi > 0 ? gSystemDpi : 96) / 96.0f; }

void clickAt(float x, float y) {
    const int32_t px = truncateToInt32Win(x), py = truncateToInt32Win(y);
    sendLButtonDownWin(gWsHwnd, px, py);
    sendLButtonUpWin(gWsHwnd, px, py);
}

// ▲ (fromRight 92) or ▶ (fromRight 48) of the panel.
void clickTitleButton(const GraphPanelState& panel, float fromRight) {
    // The offsets are in 96-DPI units and get scaled; the panel's position and width are already
    // in pixels and don't. At scale 1.5, with the desk at 0, the panel at x 100 and 600 wide,
    // fromRight 92 gives 100 + 600 - 138 + 15 = 577.
    const float s = uiScale();
    clickAt(gChrome->deskX + panel.x + panel.w - fromRight * s + 10 * s, gChrome->deskY + panel.y + 3 * s + 10 * s);
}

// "nil" stands both for no panel at all and for a last panel that shows a whole sample instead of
// a gate.
std::string lastPopId() {
    const std::vector<GraphPanelState>& panels = gGraphPanels;
    return panels.empty() || !panels.back().popId ? std::string("nil") : *panels.back().popId;
}

// Writes the channel in the form used by the expected texts, such as "Optional(2)", so both can be
// compared directly in the log.
std::string optionalChannel(const std::optional<int64_t>& v) {
    return v ? "Optional(" + std::to_string(*v) + ")" : std::string("nil");
}

// Returns a copy of the last panel, which is the one just opened, since new panels go to the end
// of the list.
GraphPanelState lastPanel() {
    if (gGraphPanels->empty()) failAndExitWin("UITEST FAIL: no panel");
    return gGraphPanels->back();
}

}  // namespace

// Uses two nested gates on the first sample and tries ▲ on a panel without a gate, ▲ and ▶ on the
// child's panel, and a double-click inside the child. The panel count tells a new panel from one
// rewritten in place.
void scenarioPanelNavWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT panel_nav: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string parent = gate(names.at(0), 0, 1, false, 1000, 9000, std::nullopt, "Parent");
    const std::string child = gate(names[0], 0, 1, false, 3000, 5000, parent, "Child");
    // The steps below go from child to parent and back, so they mean nothing unless this link was
    // stored.
    const GateObj* c = gateObjForSampleWin(names[0], child);
    if (!c || c->parentId != std::optional<std::string>(parent)) failAndExitWin("UITEST FAIL: child parentId mismatch");

    openGraphPanelWin(names[0], std::nullopt);
    buildChrome(false);
    const GraphPanelState a = lastPanel();
    size_t n = gGraphPanels->size();
    // This panel shows the whole sample and has no level above it, so ▲ must leave the count
    // alone.
    clickTitleButton(a, 92);
    printScenarioLineWin(p + "▲ on root panelCount before=" + std::to_string(n) +
                         " after=" + std::to_string(gGraphPanels->size()) + " (expect 変化なし=no-op)");

    openGraphPanelWin(names[0], child);
    buildChrome(false);
    const GraphPanelState b = lastPanel();
    n = gGraphPanels->size();
    // ▲ on the child opens the parent in a panel of its own and keeps the child's panel, so the
    // count rises by one and the last panel shows the parent.
    clickTitleButton(b, 92);
    printScenarioLineWin(p + "▲ on child panelCount before=" + std::to_string(n) +
                         " after=" + std::to_string(gGraphPanels->size()) +
                         " (expect +1=新規パネル) newPanelPopId=" + lastPopId() + " (expect " + parent + ")");

    buildChrome(false);
    n = gGraphPanels->size();
    // ▶ takes the same panel on to the next sample, so the count stays and the panel must be found
    // by its id, not as the last one: the last is now the parent's panel from the ▲ step.
    clickTitleButton(b, 48);
    const GraphPanelState* q = nullptr;
    for (const GraphPanelState& panel : gGraphPanels.get())
        if (!q && panel.id == b.id) q = &panel;
    // The gate id in the second sample isn't known here, so the expected text only asks that some
    // gate is set.
    printScenarioLineWin(
        p + "▶ panelCount before=" + std::to_string(n) + " after=" + std::to_string(gGraphPanels->size()) +
        " (expect 変化なし=同一パネル書換) fileId=" + (q ? q->fileId : std::string("??")) + " (expect " + names.at(1) +
        ") popId=" + (q && q->popId ? *q->popId : std::string("nil")) + " (expect 非nil=Childの対応ゲート)");

    openGraphPanelWin(names[0], parent);
    buildChrome(false);
    const GraphPanelState d = lastPanel();
    const std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(d);
    // Both axes are needed to place the double-click; a panel without a y axis can't be used for
    // it.
    if (!geometry || !geometry->yAxis) failAndExitWin("UITEST FAIL: gatePanelAxes failed");
    const CGRect& plot = geometry->plotArea;
    // 4000 lies in the child's 3000 to 5000 on both axes, and so in the parent as well. toDisp
    // turns it into a fraction of the plot area.
    const double fx = geometry->xAxis.toDisp(4000), fy = geometry->yAxis->toDisp(4000);
    const float x = gChrome->deskX + d.x + static_cast<float>(plot.origin.x + plot.size.width * fx);
    // Screen y grows downwards while the axis grows upwards, hence 1 - fy: a fraction of 0.75 lies
    // a quarter of the height below the top of the plot.
    const float y = gChrome->deskY + d.y + 83 + static_cast<float>(plot.origin.y + plot.size.height * (1 - fy));
    n = gGraphPanels->size();
    const LPARAM at = mouseLParamWin(truncateToInt32Win(x), truncateToInt32Win(y));
    // Windows reports a double-click as down, up, then WM_LBUTTONDBLCLK in place of the second
    // down. SendMessageW returns only after the window has handled the message, so the count can
    // be read right away.
    SendMessageW(gWsHwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(gWsHwnd, WM_LBUTTONUP, 0, at);
    SendMessageW(gWsHwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    printScenarioLineWin(p + "dblclick drilldown panelCount before=" + std::to_string(n) +
                         " after=" + std::to_string(gGraphPanels->size()) +
                         " (expect +1) newPanelPopId=" + lastPopId() + " (expect " + child + ")");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_panel_nav", 1400, 900);
}

// Checks which axes a panel opens with: those of the gate's child if it has one, its own if it has
// none, and the last viewed ones after a view change. The gates use different channels, so the
// numbers show which source was taken.
void scenarioPanelAxisResolveWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT panel_axis_resolve: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string s0 = names.at(0);
    const std::string pa = gate(s0, 0, 1, false, 1000, 9000, std::nullopt, "ParentAR");
    // The child uses channels 1 and 2, the parent 0 and 1. Both axes differ, so an opened panel
    // showing 1 and 2 can only have them from the child.
    const std::string ca = gate(s0, 1, 2, false, 1000, 9000, pa, "ChildAR");
    const GateObj* c = gateObjForSampleWin(s0, ca);
    if (!c || c->parentId != std::optional<std::string>(pa)) failAndExitWin("UITEST FAIL: childAR parentId mismatch");

    openGraphPanelWin(s0, pa);
    const GraphPanelState e = lastPanel();
    printScenarioLineWin(p + "parent-with-child xChan=" + std::to_string(e.xChan) +
                         " (expect 1=子の軸・親自身は0) yChan=" + optionalChannel(e.yChan) +
                         " (expect Optional(2)=子の軸・親自身は1)");
    const std::string sa = gate(s0, 0, 1, false, 500, 3000, std::nullopt, "SoloAR");
    openGraphPanelWin(s0, sa);
    const GraphPanelState f = lastPanel();
    printScenarioLineWin(p + "no-child first-open xChan=" + std::to_string(f.xChan) +
                         " (expect 0=自身の定義軸) yChan=" + optionalChannel(f.yChan) +
                         " (expect Optional(1)=自身の定義軸)");
    // f is only a copy, so the live panel is looked up to change its channels. The pointer must
    // not be used after the panel is closed below.
    GraphPanelState* solo = nullptr;
    for (GraphPanelState& panel : gGraphPanels.get())
        if (!solo && panel.id == f.id) solo = &panel;
    if (!solo) failAndExitWin("UITEST FAIL: solo panel missing");
    // Channels 2 and 0 differ from the gate's own 0 and 1 on both axes, so the reopened panel
    // can't pass by falling back to its own.
    solo->xChan = 2;
    solo->yChan = 0;
    // The new channels are expected in the gate's lastAxes only after this refresh, so it has to
    // come before the gate is read.
    refreshGraphPanelPlotWin(f.id);
    const GateObj* soloGate = gateObjForSampleWin(s0, sa);
    const bool hasAxes = soloGate && soloGate->lastAxes;
    printScenarioLineWin(p + "after view change lastAxes.x=" + std::to_string(hasAxes ? soloGate->lastAxes->x : -1) +
                         " (expect 2) lastAxes.y=" + optionalChannel(hasAxes ? soloGate->lastAxes->y : std::nullopt) +
                         " (expect Optional(0))");
    // Closing the panel first means the axes seen after reopening come from what the gate
    // remembers, not from a panel still open.
    closeGraphPanelWin(f.id);
    openGraphPanelWin(s0, sa);
    const GraphPanelState g = lastPanel();
    printScenarioLineWin(p + "no-child reopen-after-view xChan=" + std::to_string(g.xChan) +
                         " (expect 2=lastAxes・自身の定義軸0ではない) yChan=" + optionalChannel(g.yChan) +
                         " (expect Optional(0)=lastAxes)");
    // The parent has a y channel, but its only child is a range gate without one. Taking over the
    // child's axes must therefore give a histogram with no y channel, not the parent's channel 1.
    const std::string py = gate(s0, 0, 1, false, 1000, 9000, std::nullopt, "ParentYNil");
    gate(s0, 0, 0, true, 1000, 9000, py, "ChildRange");
    openGraphPanelWin(s0, py);
    const GraphPanelState h = lastPanel();
    printScenarioLineWin(p + "yNil子(range)を持つ親を開くと graphType=" + h.graphType +
                         " (expect hist) yChan=" + optionalChannel(h.yChan) + " (expect nil)");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_panel_axis_resolve", 1400, 900);
}

// Works on the calculated sizes alone and opens no dialog. At 96 DPI the scale is 1, so the
// numbers are unscaled pixels.
void scenarioGateNameDialogSizeWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT gate_name_dialog_size: ";
    const GateNameDialogSizeWin size = gateNameDialogSizeWin(96);
    printScenarioLineWin(
        p + "clientW=" + std::to_string(size.clientWidth) + " clientH=" + std::to_string(size.clientHeight) +
        " outerW=" + std::to_string(size.windowWidth) + " outerH=" + std::to_string(size.windowHeight) +
        " (expect outerH>clientH=非クライアント領域が上乗せされている)");
    // The 94 is written out here and not read from the dialog, so it must be changed along with
    // the button's position. A client height of 90 would cut off the button's last 4 pixels.
    printScenarioLineWin(p + "okButtonBottom=94 <= clientH(" + std::to_string(size.clientHeight) + ")? " +
                         scenarioValue(size.clientHeight >= 94) + " (expect true=旧実装はfalseでボタンが見切れていた)");
    printScenarioLineWin(p + "outerW>=clientW=" + scenarioValue(size.windowWidth >= size.clientWidth) +
                         " outerH>=clientH=" + scenarioValue(size.windowHeight >= size.clientHeight) +
                         " (expect both true)");
}
