// The workspace window's frame: its child windows and their styles, the
// toolbar's buttons (their set, rectangles, labels and clicks) and the undo
// area of the canvas chrome.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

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
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/workspace/WorkspaceToolbar.h"

namespace {

// Last step of the scenarios in this file. The prefix and the scenario's name form the dump's
// name, so dumps of different scenarios stay apart in one folder.
void endWithDump(const ScenarioRun& run) { dumpWorkspaceChromeRGBAWin(run.outDir, "00_" + run.name, 1400, 900); }

// The toolbar painted into its own device context at its client size, which
// records its hit areas.
void paintWorkspaceToolbarOnceWin() {
    HWND toolbar = gWsToolbarHwnd;
    RECT rc{};
    GetClientRect(toolbar, &rc);
    // Painting directly instead of waiting for WM_PAINT means that gWsToolbarHits is up to date as
    // soon as this function returns, so callers can read it on their next line.
    HDC dc = GetDC(toolbar);
    if (!dc) failAndExitWin("UITEST FAIL: no toolbar HDC");
    paintWorkspaceToolbarWin(dc, rc.right - rc.left, rc.bottom - rc.top);
    // A context from GetDC must be given back with ReleaseDC for the same window.
    ReleaseDC(toolbar, dc);
}

// Clicks the middle of a recorded hit area: x=10 and w=80 give 50. The areas come from the latest
// paint, so callers repaint before a click whenever the toolbar may have changed. An unknown id
// ends the run.
void clickWsToolbarHitWin(const std::string& id) {
    const std::optional<UIHit> hit = findHitById(gWsToolbarHits.get(), id);
    if (!hit) failAndExitWin("UITEST FAIL: toolbar_click_dispatch no hit id=" + id);
    const int32_t x = truncateToInt32Win(hit->x + hit->w / 2), y = truncateToInt32Win(hit->y + hit->h / 2);
    sendLButtonDownWin(gWsToolbarHwnd, x, y);
    sendLButtonUpWin(gWsToolbarHwnd, x, y);
}

// Treats a hit that starts left of the window or has no width as absent: x=-4 gives nullopt, and
// so does w=0. Writing the test as !(w > 0) also rejects a NaN width. The vertical position and
// height are not checked.
std::optional<UIHit> validToolbarHit(const std::string& id) {
    std::optional<UIHit> hit = findHitById(gWsToolbarHits.get(), id);
    if (hit && (hit->x < 0 || !(hit->w > 0))) return std::nullopt;
    return hit;
}

// The height is 42 at 96 DPI and scales with the window's DPI: 144 gives 63, and 120 gives 52.5,
// which lround takes to 53. GetDpiForWindow returns 0 for an invalid window, and 96 is used then.
int64_t toolbarHeightFor(HWND hwnd) {
    const UINT dpi = GetDpiForWindow(hwnd);
    return std::lround((dpi ? dpi : 96) / 96.0 * 42);
}

}  // namespace

// Shows that the undo area appears only once there is something to undo, and that clicking it
// takes back the gate just made. Apart from a missing hit area, results are printed and not
// enforced.
void scenarioWsMenuUiWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT ws_menu_ui: ";
    writeFixtureSampleSetWin((run.outDir / "fcs").string());
    buildChrome(false);
    buildChrome(false);
    printScenarioLineWin(
        p + "事前状態 wsundoHitPresent=" + scenarioValue(findHitById(gChrome->hits, "wsundo").has_value()) +
        " (expect false=undo台帳が空の間は当たり判定なし)");
    const std::string gid =
        addRectGateWin("A", 0, 1, false, 1000, 5000, 1000, 5000, std::nullopt, "UndoTestGate", true, false, true);
    // The hit areas belong to the chrome as last built. Without a rebuild after the gate is added,
    // wsundo would still be missing from them.
    buildChrome(false);
    const auto centre = wsChromeHitCentreWin("wsundo");
    if (!centre) failAndExitWin("UITEST FAIL: no wsundo hit");
    // The gate is looked up by its id before and after the click. A pointer kept across the undo
    // could refer to a gate that no longer exists.
    const bool before = gateObjForSampleWin("A", gid) != nullptr;
    // The undo area is part of the canvas chrome, so the click goes to the canvas window and not
    // to the toolbar.
    sendLButtonDownWin(gWsHwnd, centre->first, centre->second);
    sendLButtonUpWin(gWsHwnd, centre->first, centre->second);
    const bool after = gateObjForSampleWin("A", gid) != nullptr;
    printScenarioLineWin(p + "undoクリック前gatePresent=" + scenarioValue(before) +
                         " (expect true) 後gatePresent=" + scenarioValue(after) + " (expect false=取り消された)");
    // Rebuilt so that the dump shows the state after the undo.
    buildChrome(false);
    endWithDump(run);
}

// Checks how the toolbar and canvas sit inside the frame: styles, parents, height and position.
// Only missing windows end the run; the rest is printed beside its expected value.
void scenarioWindowTreeWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT window_tree: ";
    HWND frame = gWsFrameHwnd, toolbar = gWsToolbarHwnd, canvas = gWsHwnd;
    if (!frame || !toolbar || !canvas)
        failAndExitWin("UITEST FAIL: window_tree gWsFrameHwnd/gWsToolbarHwnd/gWsHwnd not set");
    // With WS_CLIPCHILDREN a window's own drawing leaves out the area of its children, which keeps
    // the frame from painting over the toolbar and the canvas.
    const auto clips = [](HWND h) { return (GetWindowLongPtrW(h, GWL_STYLE) & WS_CLIPCHILDREN) != 0; };
    printScenarioLineWin(p + "frame WS_CLIPCHILDREN=" + scenarioValue(clips(frame)) +
                         " (expect true) canvas WS_CLIPCHILDREN=" + scenarioValue(clips(canvas)) + " (expect false)");
    printScenarioLineWin(p + "GetParent(toolbar)==frame=" + scenarioValue(GetParent(toolbar) == frame) +
                         " (expect true) GetParent(canvas)==frame=" + scenarioValue(GetParent(canvas) == frame) +
                         " (expect true)");
    const int64_t e = toolbarHeightFor(toolbar);
    RECT rc{};
    GetClientRect(toolbar, &rc);
    printScenarioLineWin(p + "toolbar clientRect height=" + std::to_string(rc.bottom - rc.top) + " (expect " +
                         std::to_string(e) + ")");
    // GetWindowRect answers in screen coordinates, so the corner is converted to the frame's
    // client area. The result then does not depend on where the frame stands on the desktop.
    const auto origin = [&](HWND h) {
        RECT w{};
        GetWindowRect(h, &w);
        POINT pt{w.left, w.top};
        ScreenToClient(frame, &pt);
        return pt;
    };
    const POINT t = origin(toolbar), c = origin(canvas);
    // The canvas must begin exactly where the toolbar ends: at 96 DPI the toolbar covers rows 0 to
    // 41 and the canvas origin is expected at (0,42).
    printScenarioLineWin(p + "frame座標系でtoolbar原点=(" + std::to_string(t.x) + "," + std::to_string(t.y) +
                         ") (expect (0,0)) canvas原点=(" + std::to_string(c.x) + "," + std::to_string(c.y) +
                         ") (expect (0," + std::to_string(e) + ")=隙間なく連続)");
    endWithDump(run);
}

// Paints the toolbar in several states and reads back the recorded hit areas: first the full set
// of buttons, then the layout under a long status text, then the width of the layout button for
// both of its labels. Globals changed on the way are restored.
void scenarioToolbarLayoutWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT toolbar_layout: ";
    writeFixtureSampleSetWin((run.outDir / "fcs").string());
    if (!gWsToolbarHwnd.get()) failAndExitWin("UITEST FAIL: gWsToolbarHwnd not set");
    paintWorkspaceToolbarOnceWin();
    const std::vector<std::string> expected = {"mbtn:addFCS", "mbtn:saveWS", "mbtn:openRidu", "mbtn:recentFiles",
                                               "mbtn:layout", "mbtn:stats",  "mbtn:comp",     "autoComp"};
    std::vector<std::string> ids;
    for (const UIHit& hit : gWsToolbarHits.get()) ids.push_back(hit.id);
    printScenarioLineWin(p + "ヒットID集合=" + scenarioList(ids) + " (expect " + scenarioList(expected) +
                         "と同一集合)");
    // Compared as sets, so paint order and repeated ids do not matter, but a missing or an extra
    // button fails.
    if (std::set<std::string>(ids.begin(), ids.end()) != std::set<std::string>(expected.begin(), expected.end()))
        failAndExitWin("UITEST FAIL: toolbar_layout id set mismatch");
    for (const std::string& id : expected) {
        const std::optional<UIHit> hit = validToolbarHit(id);
        if (!hit) failAndExitWin("UITEST FAIL: toolbar_layout invalid rect for " + id);
        printScenarioLineWin("UITEST DEBUG toolbar_layout: " + id + " rect=(" + scenarioFloatWin(hit->x) + "," +
                             scenarioFloatWin(hit->y) + "," + scenarioFloatWin(hit->w) + "," +
                             scenarioFloatWin(hit->h) + ")");
    }
    // A copy, not a reference, because the global is overwritten on the next line and needs its
    // old text back afterwards.
    const std::string savedStatus = gStatusText;
    gStatusText = std::string("非常に長いステータス文字列でテストxxxxxxxxxxxxxxxxxxxx");
    paintWorkspaceToolbarOnceWin();
    // The status text shares the toolbar with the right-aligned group. If the long text pushed
    // autoComp past the left edge its x would be negative, validToolbarHit would return nothing,
    // and this prints false.
    printScenarioLineWin(p +
                         "長statusでもautoCompヒット健在=" + scenarioValue(validToolbarHit("autoComp").has_value()) +
                         " (expect true、右詰めグループが画面外へ落ちていないこと)");
    gStatusText = savedStatus;

    const bool savedLayout = gLayoutVisible;
    // Repaints for each measurement, since the recorded width is that of the label last painted. A
    // missing button counts as 0, so if it is missing in both states the widths are equal and the
    // scenario fails.
    const auto layoutWidth = [] {
        paintWorkspaceToolbarOnceWin();
        const std::optional<UIHit> hit = findHitById(gWsToolbarHits.get(), "mbtn:layout");
        return hit ? hit->w : 0.0f;
    };
    gLayoutVisible = true;
    const float w1 = layoutWidth();
    gLayoutVisible = false;
    const float w2 = layoutWidth();
    printScenarioLineWin(p + "レイアウト表示中ボタン幅=" + scenarioFloatWin(w1) + " 非表示中=" + scenarioFloatWin(w2) +
                         " (expect 異なる値、ラベル差替の証跡)");
    if (w1 == w2) failAndExitWin("UITEST FAIL: toolbar_layout label width did not change");
    gLayoutVisible = savedLayout;
    // Painted once more after the flag is restored, so that the recorded hit areas match the
    // restored state and not the last measurement.
    paintWorkspaceToolbarOnceWin();
    endWithDump(run);
}

// Sends mouse messages to the toolbar and watches the globals that the buttons change. The toolbar
// is repainted between clicks because a changed label can move the areas beside it, and the next
// click aims at what was last recorded.
void scenarioToolbarClickDispatchWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT toolbar_click_dispatch: ";
    writeFixtureSampleSetWin((run.outDir / "fcs").string());
    if (!gWsToolbarHwnd.get()) failAndExitWin("UITEST FAIL: gWsToolbarHwnd not set");
    paintWorkspaceToolbarOnceWin();
    // Kept as a plain bool, so it holds the value from before the click.
    const bool autoBefore = gUseAutoComp;
    clickWsToolbarHitWin("autoComp");
    printScenarioLineWin(p + "autoCompクリック後 gUseAutoComp=" + scenarioValue(gUseAutoComp.get()) + " (expect " +
                         scenarioValue(!autoBefore) + ")");
    if (gUseAutoComp.get() == autoBefore) failAndExitWin("UITEST FAIL: toolbar_click_dispatch autoComp did not toggle");
    paintWorkspaceToolbarOnceWin();
    // The second click turns the setting back, so the remaining clicks and the dump run with the
    // original value.
    clickWsToolbarHitWin("autoComp");
    paintWorkspaceToolbarOnceWin();

    clickWsToolbarHitWin("mbtn:stats");
    printScenarioLineWin(p + "mbtn:statsクリック後 gStatsVisible=" + scenarioValue(gStatsVisible.get()) +
                         " (expect true)");
    // Statistics and compensation are expected to be open after their click, so true is required
    // outright. The layout button below switches between two states and is therefore compared with
    // its earlier value.
    if (!gStatsVisible.get()) failAndExitWin("UITEST FAIL: toolbar_click_dispatch mbtn:stats did not open");
    paintWorkspaceToolbarOnceWin();
    clickWsToolbarHitWin("mbtn:comp");
    printScenarioLineWin(p + "mbtn:compクリック後 gCompVisible=" + scenarioValue(gCompVisible.get()) +
                         " (expect true)");
    if (!gCompVisible.get()) failAndExitWin("UITEST FAIL: toolbar_click_dispatch mbtn:comp did not open");
    paintWorkspaceToolbarOnceWin();
    const bool layoutBefore = gLayoutVisible;
    clickWsToolbarHitWin("mbtn:layout");
    printScenarioLineWin(p + "mbtn:layoutクリック後 gLayoutVisible=" + scenarioValue(gLayoutVisible.get()) +
                         " (expect " + scenarioValue(!layoutBefore) + ")");
    if (gLayoutVisible.get() == layoutBefore)
        failAndExitWin("UITEST FAIL: toolbar_click_dispatch mbtn:layout did not toggle");
    paintWorkspaceToolbarOnceWin();
    endWithDump(run);
}
