// Committing an edited gate: the fork of a shared gate into the group whose
// tab is shown, the handle drag of a rectangle on a graph panel with its
// undo step, live outline and spread to the linked copies, and the keyboard
// focus through such a drag.

#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/GateDelete.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/graphpanels/LinkedGateEdits.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/GateEditScenarios.h"
#include "OrvantaWinApp/scenarios/GateScenarioSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"

namespace {

// The gate, which the steps below cannot do without.
GateObj& requireGate(const std::string& sample, const std::string& gateId) {
    // The reference points at the sample's live gate, so the scenarios change the gate itself by
    // assigning to its geom. A missing gate ends the run before the pointer is used.
    GateObj* gate = gateObjForSampleWin(sample, gateId);
    if (!gate) failAndExitWin("UITEST FAIL: gate " + gateId + " missing in " + sample);
    return *gate;
}

// Returns a copy, so a geometry taken before a drag keeps its old numbers while the gate goes on
// changing.
GateGeom geomOf(const std::string& sample, const std::string& gateId) { return requireGate(sample, gateId).geom; }

// The panel again by its id; the run cannot go on without it.
const GraphPanelState& requirePanel(int64_t id) {
    // Looked up by id at the time of use, so a step that closed the panel is noticed here instead
    // of being hidden by an older copy.
    const GraphPanelState* panel = findGraphPanelWin(id);
    if (!panel) failAndExitWin("UITEST FAIL: panel " + std::to_string(id) + " closed");
    return *panel;
}

// The panel and its geometry are copies from the moment of opening. point is in client coordinates
// of the workspace window and can be used directly for mouse messages.
struct HandleTarget {
    GraphPanelState panel;
    PanelPlotGeometryWin geometry;
    std::pair<int32_t, int32_t> point;
};

// The new panel on the sample and the client point of the gate's se handle;
// the failure lines end the run when either is missing.
HandleTarget seHandleTarget(const std::string& sample, const std::string& gateId, const std::string& noAxes,
                            const std::string& noHandle) {
    // The gate has to exist before this call, because its handle is computed for the plot of the
    // panel opened here.
    const GraphPanelState panel = openNewGraphPanelWin(sample, std::nullopt);
    const std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(panel);
    if (!geometry) failAndExitWin(noAxes);
    const GateObj* gate = gateObjForSampleWin(sample, gateId);
    // A missing gate and missing axes share one failure line; a missing handle has its own.
    if (!gate) failAndExitWin(noAxes);
    const std::optional<GateHandleWin> se = findGateHandleByName(gateHandlesWin(*gate, *geometry), "se");
    if (!se) failAndExitWin(noHandle);
    // The handle's position is relative to the panel, while mouse input goes to the workspace
    // window, hence the conversion.
    return {panel, *geometry, panelClientPointWin(panel, se->point.x, se->point.y)};
}

}  // namespace

void scenarioCommitGateEditForkWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT commit_gate_edit_fork: ";
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs");
    const std::string a = names.at(0), b = names.at(1);
    addGroupWin("G1", {a, b}, true);
    gActiveGroup = -1;
    // Made with no group tab active, so the gate belongs to no group and is shared by the samples;
    // its groupId is expected to be empty.
    const std::string gidAll = addScopedRectGateWin(a, 0, 1, 1000, 5000, 1000, 5000, std::nullopt, "AllGate");
    // A child under the shared gate, there to show that a fork takes the gates below it along.
    addScopedRectGateWin(a, 0, 2, 2000, 4000, 2000, 4000, gidAll, "AllChild");

    // A drag on the G1 tab of a gate every sample shares.
    const GateGeom preDragGeom = geomOf(a, gidAll);
    // No mouse is used: the dragged geometry is written into the gate as a drag would leave it,
    // and the commit is given the geometry from before. Here the x range goes from 1000..5000 to
    // 1500..5500.
    GateGeom dragged = preDragGeom;
    dragged.x0 = 1500;
    dragged.x1 = 5500;
    requireGate(a, gidAll).geom = dragged;
    // gActiveGroup is the index of the tab, 0 for the first group, while the last argument of the
    // commit is the group's id, 1. The two must not be mixed up.
    gActiveGroup = 0;
    // The commit returns the id of the gate that should be selected afterwards: a new one after a
    // fork, otherwise the id passed in.
    const std::string newSel = commitGateDragWin(a, gidAll, preDragGeom, 1);
    const GateObj& orig = requireGate(a, gidAll);
    // The fork is found through the returned id and may be null, so each use below tests it and
    // the line is printed even when no fork was made.
    const GateObj* fork = gateObjForSampleWin(a, newSel);
    const std::optional<int64_t> forkGroupId = fork ? fork->groupId : std::nullopt;
    // Together these values describe a fork: the shared gate has its old geometry and still no
    // group, while the new gate has the dragged geometry, group 1, a numbered name and its own
    // child.
    printScenarioLineWin(
        p + "フォーク後 newSelDiffersFromRoot=" + scenarioValue(newSel != gidAll) +
        " (expect true) origGeomRestored=" + scenarioValue(orig.geom == preDragGeom) +
        " (expect true=元ゲートはpreDragGeomへ復元・以後不変) origGroupIdStillNil=" + scenarioValue(!orig.groupId) +
        " (expect true) forkedGroupId=" + optionalNumberTextWin(forkGroupId) +
        " (expect 1) forkedGeomIsDragged=" + scenarioValue(fork && fork->geom == dragged) +
        " (expect true=フォークしたコピーがドラッグ後の形状を引き継ぐ) forkedName=" +
        (fork && fork->name ? *fork->name : std::string("nil")) +
        " (expect AllGate-1) childForked=" + scenarioValue(findChildGateOf(a, newSel) != nullptr) +
        " (expect true=子ゲートも複製)");
    // The copy in sample B has an id of its own, so it is found through the link id it shares with
    // the fork.
    const GateObj* bCopy = findGateWithSameLink(b, fork ? fork->linkId : std::nullopt);
    const std::optional<int64_t> bGroupId = bCopy ? bCopy->groupId : std::nullopt;
    printScenarioLineWin(p + "グループ他メンバーへの伝播 bHasForkedCopy=" + scenarioValue(bCopy != nullptr) +
                         " (expect true) bGroupId=" + optionalNumberTextWin(bGroupId) +
                         " (expect 1)");

    // The same gate dragged on the All Samples tab.
    GateGeom dragged2 = preDragGeom;
    // Starts again from preDragGeom, since the first commit put the shared gate back to it; only
    // x0 differs, 1200 instead of 1000.
    dragged2.x0 = 1200;
    requireGate(a, gidAll).geom = dragged2;
    // With no group tab and no group id the commit has nothing to fork into, so the shared gate
    // keeps its id and takes the new geometry.
    gActiveGroup = -1;
    const std::string sel2 = commitGateDragWin(a, gidAll, preDragGeom, std::nullopt);
    printScenarioLineWin(p + "All Samplesタブでは従来通り newSelIsSameId=" + scenarioValue(sel2 == gidAll) +
                         " (expect true=フォークしない) geomIsDragged2=" +
                         scenarioValue(geomOf(a, gidAll) == dragged2) + " (expect true=通常通り確定される)");

    // The group's own gate dragged on its tab.
    gActiveGroup = 0;
    GateObj& own = requireGate(a, newSel);
    // The copy has to be taken before x0 is changed, because own refers to the live gate and would
    // otherwise supply the dragged value as the old one.
    const GateGeom ownPre = own.geom;
    own.geom.x0 = 1800;
    // The gate already belongs to group 1, the group it is committed for, so its id is expected to
    // stay the same.
    const std::string sel3 = commitGateDragWin(a, newSel, ownPre, 1);
    printScenarioLineWin(p + "グループ自身のゲート編集ではフォークしない newSelIsSameId=" +
                         scenarioValue(sel3 == newSel) + " (expect true)");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_commit_gate_edit_fork", 1400, 900);
    exitScenarioWin(0);
}

void scenarioGateEditWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_edit: ";
    const std::string p79 = "UITEST ASSERT gate_edit(#79): ";
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs");
    const std::string a = names.at(0);
    const std::string gid = addScopedRectGateWin(a, 0, 2, 1000, 5000, 1000, 5000, std::nullopt, "EditGate");
    // The copies of the gate in the other samples share this link id, which is how the scenario
    // finds them.
    const std::optional<std::string> link = requireGate(a, gid).linkId;
    // Searches again at each call, so the result reflects the sample's gates at that moment, also
    // after an undo.
    const auto sibling = [&](size_t i) { return findGateWithSameLink(names.at(i), link); };

    const HandleTarget target = seHandleTarget(a, gid, "UITEST FAIL: no axes/gate", "UITEST FAIL: no se handle");
    const int64_t panelId = target.panel.id;
    const auto [px, py] = target.point;
    // The point counts and undo steps during the drag are compared with these two starting values,
    // so they are read before the first mouse message.
    const std::optional<int64_t> openCount = panelPointCountWin(panelId);
    const int64_t u0 = workspaceUndoStepsWin();
    const GateGeom before = geomOf(a, gid);
    const GateObj* sib1 = sibling(1);
    // The geometry is copied out because sib1 points at a live gate that the commit will change.
    const std::optional<GateGeom> sib1Before = sib1 ? std::optional<GateGeom>(sib1->geom) : std::nullopt;

    // Pressing on the handle selects the gate, but the undo count must stay at u0: a press that is
    // never followed by a move is no edit.
    sendLButtonDownWin(gWsHwnd, px, py);
    printScenarioLineWin(p + "after handle mouseDown selectedGateId=" + selectedGateTextWin(panelId) + " (expect " +
                         gid + ") undoCount=" + std::to_string(workspaceUndoStepsWin()) + " (expect " +
                         std::to_string(u0) + "=変化なし・まだドラッグしていない)");

    // The se corner goes right and down. Right raises x1, and down lowers y0 because client y
    // grows downwards while the plot's values grow upwards; x0 and y1 belong to the opposite
    // corner and stay. This first move also pushes the drag's one undo step.
    sendMouseDragMoveWin(gWsHwnd, px + 20, py + 20);
    const GateGeom tick1 = geomOf(a, gid);
    printScenarioLineWin(p + "after 20pt drag undoCount=" + std::to_string(workspaceUndoStepsWin()) + " (expect " +
                         std::to_string(u0 + 1) + "=初回ティックのみpush) x1changed=" +
                         scenarioValue(tick1.x1 != before.x1) + " (expect true) y0changed=" +
                         scenarioValue(tick1.y0 != before.y0) + " (expect true) x0unchanged=" +
                         scenarioValue(tick1.x0 == before.x0 && tick1.y1 == before.y1) +
                         " (expect true=seハンドルはx0/y1を動かさない)");
    // The outline is expected to follow the drag while the events are not counted again. Without a
    // cache entry the vertex count is printed as -1.
    const PanelPlotCacheEntry* entry = panelPlotEntryWin(panelId);
    printScenarioLineWin(p79 + "tick1後 pointCount=" + optionalNumberTextWin(panelPointCountWin(panelId)) +
                         " (expect openpanel時=" + optionalNumberTextWin(openCount) +
                         "と同一=cloud不変) gateGeomVertexCount=" +
                         std::to_string(entry ? entry->data.gateGeomVertexCount : -1) +
                         " (expect >0=ゲート外形は更新されている)");

    // One pixel further is enough to change the geometry again, while the undo count must stay at
    // u0 + 1; otherwise one drag would take many undos to take back.
    sendMouseDragMoveWin(gWsHwnd, px + 21, py + 21);
    const GateGeom tick2 = geomOf(a, gid);
    printScenarioLineWin(p + "after 2nd move tick undoCount=" + std::to_string(workspaceUndoStepsWin()) +
                         " (expect " + std::to_string(u0 + 1) + "=2回目以降はpushしない)");
    printScenarioLineWin(p79 + "tick2後 pointCount=" + optionalNumberTextWin(panelPointCountWin(panelId)) +
                         " (expect openpanel時=" + optionalNumberTextWin(openCount) +
                         "と同一=依然cloud不変) geomFurtherMoved=" +
                         scenarioValue(tick2.x1 != tick1.x1 || tick2.y0 != tick1.y0) +
                         " (expect true=ゲート自体はtick1から更に動いている=frame側は毎tick追従している証跡)");

    // Released at the point of the last move, so the committed geometry is the one the second move
    // produced.
    sendLButtonUpWin(gWsHwnd, px + 21, py + 21);
    const GateGeom committed = geomOf(a, gid);
    // Each copy is compared with the committed geometry as a whole; a sample without a copy counts
    // as no match.
    const auto matches = [&](size_t i) {
        const GateObj* s = sibling(i);
        return s && s->geom == committed;
    };
    printScenarioLineWin(p + "after mouseUp commit sib1GeomMatches=" + scenarioValue(matches(1)) +
                         " (expect true=verbatimコピー伝播) sib2GeomMatches=" + scenarioValue(matches(2)) +
                         " (expect true)");
    printScenarioLineWin(p79 + "mouseUp後 pointCount=" + optionalNumberTextWin(panelPointCountWin(panelId)) +
                         " (expect nil出ない・openpanel時と同一=ルート母集団のため件数は変わらないが、"
                         "refreshPanelPlotが実際に完走しキャッシュを更新したことの証跡)");

    // One undo has to cover both the drag and its spread to the copies, since the step was pushed
    // at the first move, before either was complete.
    undoWorkspaceWin();
    // The copy is looked up again because the pointer from before the drag may not outlive the
    // undo.
    sib1 = sibling(1);
    printScenarioLineWin(p + "after undo geomRestored=" + scenarioValue(geomOf(a, gid) == before) +
                         " (expect true) sib1Restored=" +
                         scenarioValue(sib1 && sib1Before && sib1->geom == *sib1Before) +
                         " (expect true=伝播前の兄弟状態まで復元)");

    // A click inside the gate that does not move.
    const GraphPanelState& panel = requirePanel(panelId);
    // Measured again for the panel as it is now; if that gives nothing, the geometry from the
    // opening is used.
    const std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(panel);
    const PanelPlotGeometryWin& g = geometry ? *geometry : target.geometry;
    const CGRect& plot = g.plotArea;
    // The point (2000, 2000) lies inside the gate's 1000..5000 range on both axes and away from
    // its corners, so the click meets the gate and not a handle.
    const double tx = g.xAxis.toDisp(2000), ty = g.yAxis ? g.yAxis->toDisp(2000) : 0.0;
    // toDisp gives fractions of the plot area. The y fraction is turned round because it counts
    // from the bottom: 0.25 lies at 0.75 of the height from the top.
    const auto [cx, cy] = panelClientPointWin(panel, static_cast<float>(plot.origin.x + plot.size.width * tx),
                                              static_cast<float>(plot.origin.y + plot.size.height * (1 - ty)));
    const std::string selBefore = selectedGateTextWin(panelId);
    const int64_t undoBefore = workspaceUndoStepsWin();
    const GateGeom geomBefore = geomOf(a, gid);
    // Press and release at the same point with no move between them, so the selection, the undo
    // count and the geometry must all equal the values read just above.
    sendLButtonDownWin(gWsHwnd, cx, cy);
    sendLButtonUpWin(gWsHwnd, cx, cy);
    printScenarioLineWin(p + "plain click(no move) selectedGateId=" + selectedGateTextWin(panelId) + " (expect " +
                         selBefore + ") undoCount=" + std::to_string(workspaceUndoStepsWin()) + " (expect " +
                         std::to_string(undoBefore) + "=変化なし) geomUnchanged=" +
                         scenarioValue(geomOf(a, gid) == geomBefore) + " (expect true)");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_gate_edit", 1400, 900);
    exitScenarioWin(0);
}

void scenarioGateEditFocusKeptWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_edit_focus_kept: ";
    // The layout chrome is built further down, so a layout document is made sure of first.
    ensureDefaultLayoutDocWin();
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs_focuskept");
    const std::string a = names.at(0);
    const std::string gid = addScopedRectGateWin(a, 0, 2, 1000, 5000, 1000, 5000, std::nullopt, "FocusGate");
    const HandleTarget target = seHandleTarget(a, gid, "UITEST FAIL: gate_edit_focus_kept no axes/gate",
                                               "UITEST FAIL: gate_edit_focus_kept no se handle");
    const auto [px, py] = target.point;
    const HWND canvas = gWsHwnd;

    // The layout chrome is built before the focus is set, so the building cannot disturb the
    // starting state.
    resetLayoutFieldSyncCacheWin();
    buildLayoutChromeTile();
    SetFocus(canvas);
    const HWND focusBefore = GetFocus();
    printScenarioLineWin(p + "(1)初期フォーカス focusBefore=" + windowHandleTextWin(focusBefore) +
                         " uiWsHwnd=" + windowHandleTextWin(canvas) + " (expect 一致)");
    // If the canvas does not have the focus now, the comparison after the drag would say nothing,
    // so the run ends here.
    if (!focusBefore || focusBefore != canvas)
        failAndExitWin("UITEST FAIL: gate_edit_focus_kept could not focus canvas");

    sendLButtonDownWin(canvas, px, py);
    sendMouseDragMoveWin(canvas, px + 20, py + 20);
    // The cache is cleared between the last move and the release, so a sync of the layout fields
    // set off by the commit starts from nothing. That is the moment at which the focus could leave
    // the canvas.
    resetLayoutFieldSyncCacheWin();
    sendLButtonUpWin(canvas, px + 20, py + 20);
    const GraphPanelState& panel = requirePanel(target.panel.id);
    // GetFocus gives null when no window of this thread has the focus, and the check below treats
    // that as a failure too.
    const HWND focusAfter = GetFocus();
    printScenarioLineWin(p + "(2)ドラッグ確定後もcanvasにフォーカス focusAfter=" + windowHandleTextWin(focusAfter) +
                         " uiWsHwnd=" + windowHandleTextWin(canvas) + " (expect 一致=フォーカスが奪われていない)");
    if (!focusAfter || focusAfter != canvas)
        failAndExitWin("UITEST FAIL: gate_edit_focus_kept focus was stolen after gate edit commit (expect " +
                       windowHandleTextWin(canvas) + " got " + windowHandleTextWin(focusAfter) + ")");

    // The focus alone is not enough: the delete key must also still aim at the edited gate. get_if
    // gives null when the target is of another kind, so that case is caught before the ids are
    // read.
    const DeleteKeyTargetWin target2 = lastGraphPanelEntryWin();
    const auto* inPlot = std::get_if<DeleteKeyTargetWin::GateInPlot>(&target2.target);
    printScenarioLineWin(p + "(3)delete対象判定 target=" + deleteKeyTargetTextWin(target2) +
                         " selectedGateId=" + selectedGateTextWin(panel.id) + " (expect .gateInPlot(" + a + "," +
                         gid + "))");
    // Both the sample and the gate id have to match, since the linked copies exist in other
    // samples as well.
    if (!inPlot || inPlot->fileId != a || inPlot->gateId != gid)
        failAndExitWin("UITEST FAIL: gate_edit_focus_kept wrong delete target");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_gate_edit_focus_kept", 1400, 900);
    exitScenarioWin(0);
}
