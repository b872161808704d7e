// The population count a panel's context menu switches on and off, and the
// group bar's pills dragged to reorder groups and clicked to select one.

#include <cmath>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/GraphPanelLabels.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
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
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/WorkspacePaintTiles.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// An absent value prints as nil and a present one as, for 2, Optional(2), so a log line tells
// index 0 apart from no group at all.
std::string optionalNumber(const std::optional<int64_t>& v) {
    return v ? "Optional(" + std::to_string(*v) + ")" : std::string("nil");
}

// The middle of the hit's box, where the gestures press and aim: x 100 and w 40 give 120.
std::pair<float, float> centreOf(const UIHit& hit) { return {hit.x + hit.w * 0.5f, hit.y + hit.h * 0.5f}; }

void press(float x, float y) { sendLButtonDownWin(gWsHwnd, truncateToInt32Win(x), truncateToInt32Win(y)); }
void move(float x, float y) { sendMouseDragMoveWin(gWsHwnd, truncateToInt32Win(x), truncateToInt32Win(y)); }
void release(float x, float y) { sendLButtonUpWin(gWsHwnd, truncateToInt32Win(x), truncateToInt32Win(y)); }

// The i-th of five steps from p to q.
std::pair<float, float> step(std::pair<float, float> p, std::pair<float, float> q, int i) {
    // i counts from 1, as p itself has been pressed already, and i = 5 lands on q, where the
    // release follows. From (0, 0) to (100, 50) step 2 is (40, 20).
    return {p.first + (q.first - p.first) * static_cast<float>(i) / 5, p.second + (q.second - p.second) * i / 5.0f};
}

// Empty for two reasons that callers can't tell apart: the sample has no such gate, or the gate
// belongs to no group. The value is one above the group's index, as the reorder check below relies
// on.
std::optional<int64_t> gateGroupId(const std::string& sample, const std::string& gateId) {
    const GateObj* gate = gateObjForSampleWin(sample, gateId);
    return gate ? gate->groupId : std::nullopt;
}

// Looks the group up by name because its index goes stale once a drag reorders gGroups. The first
// match wins, so the names a scenario looks for must be unique.
std::optional<int64_t> indexOfGroupNamed(const std::string& name) {
    const std::vector<WsGroup>& groups = gGroups;
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].name == name) return static_cast<int64_t>(i);
    return std::nullopt;
}

}  // namespace

void scenarioWorkspacePlotCtxMenuWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT workspace_plot_ctx_menu: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string f0 = names.at(0);
    ensureDefaultLayoutDocWin();
    // Gives the sample a default entry before the panel opens, because step (3) expects a panel
    // without gates. With no workspace there is nothing to replace.
    if (std::optional<FlowWorkspace>& flow = gFlowWs) flow->files[f0] = FileWs();
    openGraphPanelWin(f0, std::nullopt);
    if (gGraphPanels->empty()) failAndExitWin("UITEST FAIL: no panel");
    const GraphPanelState panel = gGraphPanels->back();

    // Panel positions count from the desk's corner, so the desk origin is added to get window
    // coordinates. With the desk at (200, 100) and a 300 by 400 panel at (50, 40), the point is
    // (400, 400): mid width, 65% of the way down.
    const float tx = gChrome->deskX + static_cast<float>(panel.x) + static_cast<float>(panel.w) * 0.5f;
    const float ty = gChrome->deskY + static_cast<float>(panel.y) + static_cast<float>(panel.h) * 0.65f;
    const std::optional<GraphPanelHitWin> hit = graphPanelHitAtWin(tx, ty);
    printScenarioLineWin(p + "(1)plot-area hit=" + optionalTextWin(hit ? std::optional(hit->hit.id) : std::nullopt) +
                         " (expect empty string)");
    // Two cases fail here: no hit, meaning the point missed the panels, and a hit with an id,
    // meaning a named control lies there instead of bare plot area.
    if (!hit || !hit->hit.id.empty())
        failAndExitWin("UITEST FAIL: workspace_plot_ctx_menu (1) plot-area hit-test broken");

    const bool before = gPopCountVisible;
    togglePopCountVisibleWin(kCmdTogglePopCount);
    const bool after = gPopCountVisible;
    // Read back through the settings rather than from gPopCountVisible, so a toggle that changes
    // the variable without saving it fails the check.
    const bool saved = readPopCountVisibleSetting();
    printScenarioLineWin(p + "(2)toggle before=" + scenarioValue(before) + " after=" + scenarioValue(after) +
                         " (expect flipped) saved=" + scenarioValue(saved) + " (expect ==after)");
    if (after == before || saved != after)
        failAndExitWin("UITEST FAIL: workspace_plot_ctx_menu (2) toggle/persist broken");
    // One toggle inverts whatever value the run started with. Starting shown it is now hidden and
    // is toggled again; starting hidden it is already shown, so the run goes on with the count
    // visible either way.
    if (!gPopCountVisible) togglePopCountVisibleWin(kCmdTogglePopCount);

    const PanelGateContextWin snapshot = panelGateContextWin(gGraphPanels->back());
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gBackend ? sharedAnnotGlyphAtlas(gBackend) : nullptr;
    if (!snapshot.geometry || !gBackend || !atlas)
        failAndExitWin("UITEST FAIL: workspace_plot_ctx_menu (3) no snapshot/backend");
    printScenarioLineWin(p + "(3)snapshot gates.count=" + std::to_string(snapshot.gates.size()) +
                         " (expect 0=ungated no gates)");
    const PanelPlotGeometryWin& geometry = *snapshot.geometry;
    const std::optional<PlotLabels::Label> label = makePopCountLabelWin("ungated", 200, geometry.plotArea);
    if (!label) failAndExitWin("UITEST FAIL: workspace_plot_ctx_menu (3) popCountLabelWin nil");
    // Both calls share the panel's gates, axes and atlas and differ in the further labels alone;
    // the memo is made anew per call, so nothing counted in the first can carry over into the
    // second.
    const auto layOut = [&](const std::vector<PlotLabels::Label>& further) {
        PopulationMemo memo;
        return layoutGateLabelsWin(gBackend, f0, 200, 200, GateDescTable(), memo, 3, snapshot.gates, geometry.xAxis,
                                   geometry.yAxis, geometry.plotArea, atlas, further);
    };
    const std::optional<WinTileLabels> withLabel = layOut({*label});
    // -1 stands for no layout at all, which lets the single test for <= 0 catch both a missing
    // result and one without glyphs.
    const int64_t glyphCount = withLabel ? withLabel->glyphCount : -1;
    printScenarioLineWin(p + "(3)glyphCount with popcount label=" + std::to_string(glyphCount) +
                         " (expect >0, gates.count==0でも非nil)");
    if (glyphCount <= 0) failAndExitWin("UITEST FAIL: workspace_plot_ctx_menu (3) label rendering produced no glyphs");
    // The counter-check: with no gates and no further label there is nothing to lay out, so the
    // result has to be empty rather than a label set of zero glyphs.
    const std::optional<WinTileLabels> withoutLabel = layOut({});
    printScenarioLineWin(p + "(3)extraLabels無しならゲート0件でnil=" + scenarioValue(!withoutLabel.has_value()) +
                         " (expect true)");
    if (withoutLabel) failAndExitWin("UITEST FAIL: workspace_plot_ctx_menu (3) empty-gate/no-extra should stay nil");
    printScenarioLineWin("UITEST PASS: workspace_plot_ctx_menu");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_workspace_plot_ctx_menu", 1400, 900);
}

void scenarioGroupbarPillReorderWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT groupbar_pill_reorder: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string f0 = names.at(0);
    addGroupWin("G1", {f0}, true);
    const int64_t g1 = static_cast<int64_t>(gGroups->size()) - 1;
    const std::string gid = addRectGateWin(f0, 0, 0, true, 0, 10, 0, 0, std::nullopt, std::nullopt, true, false, true);
    addGroupWin("G2", {f0}, true);
    addGroupWin("G3", {f0}, true);
    const int64_t g3 = static_cast<int64_t>(gGroups->size()) - 1;
    buildChrome(true);
    printScenarioLineWin("UITEST groupbar_pill_reorder: groups=" + scenarioList(gGroupNames.get()) +
                         " g1=" + std::to_string(g1) + " g3=" + std::to_string(g3) +
                         " gateGroupId=" + optionalNumber(gateGroupId(f0, gid)));

    // group:-1 is the All Samples pill; the other pills carry their index in gGroups, so ids have
    // to be looked up again after a reorder.
    const std::optional<UIHit> a = findHitById(gChrome->hits, "group:-1");
    const std::optional<UIHit> b = findHitById(gChrome->hits, "group:" + std::to_string(g3));
    if (!a || !b) failAndExitWin("UITEST FAIL: groupbar_pill_reorder pill hits not found");
    const docfield::Strings names0 = gGroupNames;
    {
        const auto from = centreOf(*a), to = centreOf(*b);
        press(from.first, from.second);
        for (int i = 1; i <= 5; ++i) {
            const auto at = step(from, to, i);
            move(at.first, at.second);
        }
        release(to.first, to.second);
    }
    printScenarioLineWin(p + "(4)allSamplesUndraggable before=" + scenarioList(names0) +
                         " after=" + scenarioList(gGroupNames.get()) + " (expect unchanged)");
    if (gGroupNames.get() != names0) failAndExitWin("UITEST FAIL: groupbar_pill_reorder (4) All Samples moved");

    const std::optional<UIHit> c = findHitById(gChrome->hits, "group:" + std::to_string(g1));
    if (!c) failAndExitWin("UITEST FAIL: groupbar_pill_reorder g1 hit not found");
    const float origX = c->x;
    const docfield::Strings names1 = gGroupNames;
    {
        // b was looked up before the first drag and is still good here, because the check above
        // has shown that the order did not change.
        const auto from = centreOf(*c), to = centreOf(*b);
        press(from.first, from.second);
        const auto first = step(from, to, 1);
        move(first.first, first.second);
        // Read between two moves with the button still down: the pill has to travel with the
        // pointer, more than half a pixel after the first fifth of the way, and not jump into
        // place on release.
        const std::optional<UIHit> now = findHitById(gChrome->hits, "group:" + std::to_string(g1));
        if (!now)
            failAndExitWin("UITEST FAIL: groupbar_pill_reorder follows-mouse中にgroup:" + std::to_string(g1) +
                           "が見つからない");
        const bool follows = std::fabs(now->x - origX) > 0.5f;
        printScenarioLineWin(p + "followsMouse origX=" + scenarioFloatWin(origX) + " nowX=" + scenarioFloatWin(now->x) +
                             " mouseX=" + scenarioFloatWin(first.first) + " followsMouse=" + scenarioValue(follows) +
                             " (expect true)");
        if (!follows) failAndExitWin("UITEST FAIL: groupbar_pill_reorder ドラッグ中にピルがカーソルへ追従していない");
        // Starts at 2, as the first step was sent above.
        for (int i = 2; i <= 5; ++i) {
            const auto at = step(from, to, i);
            move(at.first, at.second);
        }
        release(to.first, to.second);
    }
    const bool reordered = gGroupNames.get() != names1;
    const std::optional<int64_t> g1New = indexOfGroupNamed("G1");
    const std::optional<int64_t> groupId = gateGroupId(f0, gid);
    // A gate's groupId is one above the index of its group. If G1 goes from index 0 to 2, the gate
    // must end with groupId 3; keeping 1 would tie it to the group now at index 0.
    const bool gateFollowsMove = g1New && groupId && *groupId == *g1New + 1;
    printScenarioLineWin(p + "(1)before=" + scenarioList(names1) + " after=" + scenarioList(gGroupNames.get()) +
                         " reordered=" + scenarioValue(reordered) + " (expect true) (2)g1NewIndex=" +
                         optionalNumber(g1New) + " gateGroupId=" + optionalNumber(groupId) +
                         " gateFollowsMove=" + scenarioValue(gateFollowsMove) + " (expect true)");
    if (!reordered || !gateFollowsMove)
        failAndExitWin("UITEST FAIL: groupbar_pill_reorder (1)(2) reorder or gate groupId tracking failed");

    // Makes pill 0 an unselected one, so that a press which selects at once would show as 0
    // instead of -1. The rebuild then gives the pills hits that match the new state.
    gActiveGroup = -1;
    buildChrome(true);
    const docfield::Strings names2 = gGroupNames;
    const std::optional<UIHit> s = findHitById(gChrome->hits, "group:0");
    const std::optional<UIHit> t = findNewestGroupPillHit(gChrome->hits);
    if (!s || !t) failAndExitWin("UITEST FAIL: groupbar_pill_reorder (5) pill hits not found");
    {
        const auto from = centreOf(*s);
        // Two pixels inside the right edge and so past the pill's middle: x 300 and w 60 give 358,
        // while the centre is 330.
        const float targetX = t->x + t->w - 2;
        press(from.first, from.second);
        // Taken before the first move, since the selection may change neither on the press nor by
        // the end of the drag.
        const int64_t activeDuringPress = gActiveGroup;
        for (int i = 1; i <= 5; ++i) move(from.first + (targetX - from.first) * static_cast<float>(i) / 5, from.second);
        release(targetX, centreOf(*t).second);
        const bool ok = gGroupNames.get() != names2 && activeDuringPress == -1 && gActiveGroup.get() == -1;
        printScenarioLineWin(p + "(5)dragUnselectedPill before=" + scenarioList(names2) +
                             " after=" + scenarioList(gGroupNames.get()) + " activeDuringPress=" +
                             std::to_string(activeDuringPress) + " activeAfter=" + std::to_string(gActiveGroup.get()) +
                             " (expect both -1) ok=" + scenarioValue(ok) + " (expect true)");
        if (!ok)
            failAndExitWin(
                "UITEST FAIL: groupbar_pill_reorder (5) "
                "非選択グループのドラッグで並べ替わらない/押下で選択が変わってしまう");
    }
    // The drag has changed the order, so group:1 is looked up in freshly built hits.
    buildChrome(true);
    const std::optional<UIHit> k = findHitById(gChrome->hits, "group:1");
    if (!k) failAndExitWin("UITEST FAIL: groupbar_pill_reorder (6) pill hit not found");
    {
        const auto at = centreOf(*k);
        press(at.first, at.second);
        const int64_t duringPress = gActiveGroup;
        release(at.first, at.second);
        // Press and release at one point without a move count as a click. The drag above ended
        // with -1 selected, so the change to 1 has to come with the release.
        const bool ok = duringPress != 1 && gActiveGroup.get() == 1;
        printScenarioLineWin(p + "(6)clickSelectsOnMouseUp duringPress=" + std::to_string(duringPress) +
                             " (expect != 1) afterRelease=" + std::to_string(gActiveGroup.get()) +
                             " (expect 1) ok=" + scenarioValue(ok) + " (expect true)");
        if (!ok)
            failAndExitWin("UITEST FAIL: groupbar_pill_reorder (6) 押下時に選択されている、または離しても選択されない");
    }
    printScenarioLineWin("UITEST PASS: groupbar_pill_reorder");
    buildChrome(true);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_groupbar_pill_reorder", 1400, 900);
}
