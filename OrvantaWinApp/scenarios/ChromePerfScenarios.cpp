// How fast the workspace window's own chrome is rebuilt and scrolled, and
// whether the gate tree's scroll bar reaches every row. The chrome timings
// are figures for whoever reads the run; the 60 fps frame budget only
// chooses the wording of a line, and those scenarios end with 0 whatever
// they take. The click selection on a very full page is the one with
// budgets of its own.

#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioTiming.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"

namespace {

// 1000 ms shared by 60 frames. The printed lines spell 16.67 out themselves, so a change here has
// to be made in those texts too.
constexpr double kFrameBudgetMs = 16.67;

// Gate rows of one sample, one level deep.
std::vector<GateTreeRow> gateRowsOfSample(const std::string& sample, int64_t n) {
    // Row i gets the id "g" + i and the name "Gate" + i, so n = 3 gives g0, g1 and g2, all under
    // the same sample and with a count of 100. An n of 0 gives an empty list.
    std::vector<GateTreeRow> rows;
    for (int64_t i = 0; i < n; ++i) {
        GateTreeRow row;
        row.kind = GateTreeRow::Gate{sample, "g" + std::to_string(i)};
        row.depth = 1;
        row.name = "Gate" + std::to_string(i);
        row.count = 100;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// Times a full buildChrome with 0 and with 500 gate rows, then updateGroupBarScrollOnly on the
// same 500 rows, and prints the chrome's figures after the fast path next to those after a full
// build. The expectation is only printed; a mismatch does not end the run.
void scenarioGroupbarScrollPerfWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT groupbar_scroll_perf: ";
    gGroups = syntheticGroupsWin(0, 6);
    gGroupNames = groupNamesWin(gGroups);
    gGateTreeRows = std::vector<GateTreeRow>{};
    buildChrome(false);
    // Shared by both full-build timings, so the two averages differ in the number of gate rows and
    // not in the work asked for per round.
    const auto scrollAndRebuild = [](int k) {
        gGroupBarScrollX = static_cast<float>(k);
        buildChrome(false);
    };
    // The timer's total is in nanoseconds: 6,000,000 over 30 rounds is 200,000 per round, and
    // dividing by 1e6 prints 0.200 ms.
    const double empty = timeIterationsWin(30, scrollAndRebuild) / 30 / 1e6;
    printScenarioLineWin(p + "行0件・グループ6件 buildChrome平均" + fixedWin("%.3f", empty) + "ms/回");
    gGateTreeRows = makeGateTreeRowsWin(0, 500);
    // This build stays outside the timing, so the first pass over the 500 new rows does not weigh
    // on the average.
    buildChrome(false);
    const double full = timeIterationsWin(30, scrollAndRebuild) / 30 / 1e6;
    // The floor of 0.001 ms keeps the ratio finite when the empty build measures as zero. With 5.0
    // ms against 0.5 ms the line reads 10.0.
    printScenarioLineWin(p + "行500件・グループ6件 buildChrome平均" + fixedWin("%.3f", full) + "ms/回 (行0件比" +
                         fixedWin("%.1f", full / std::max(0.001, empty)) + "倍)");
    printScenarioLineWin(p + "60fps=16.67ms/frame基準で" +
                         (full > kFrameBudgetMs ? "1フレーム予算超過=体感カクツキの根拠" : "1フレーム予算内"));
    buildChrome(false);
    const double fast = timeIterationsWin(30, [](int k) {
                            gGroupBarScrollX = static_cast<float>(k);
                            updateGroupBarScrollOnly();
                        }) /
                        30 / 1e6;
    printScenarioLineWin(p + "行500件・グループ6件 updateGroupBarScrollOnly平均" + fixedWin("%.3f", fast) +
                         "ms/回 (フルbuildChrome比" + fixedWin("%.1f", full / std::max(0.001, fast)) + "倍高速)");
    printScenarioLineWin(p + "60fps=16.67ms/frame基準で" +
                         (fast > kFrameBudgetMs ? "1フレーム予算超過" : "1フレーム予算内=スムーズさの改善根拠"));
    // Reads gChrome at the moment of the call, not when the lambda is made, so the same lambda
    // serves for both snapshots.
    const auto counts = [] {
        return "hits=" + std::to_string(gChrome->hits.size()) + " geom=" + std::to_string(gChrome->geom.size()) +
               " glyph=" + std::to_string(gChrome->glyph.size()) + " scrollX=" + truncatedTextWin(gGroupBarScrollX);
    };
    // Has to be taken before the next buildChrome, which replaces what the fast path left behind.
    const std::string afterFast = counts();
    buildChrome(false);
    const std::string afterFull = counts();
    printScenarioLineWin(p + "高速パス後 " + afterFast + " / フル再構築後 " + afterFull +
                         " (expect 両者完全一致=差し替え結果がフルビルドと同じ内容)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_groupbar_scroll_perf_fastpath", 1400, 900);
}

// Drives the tree's scroll bar with synthetic input in three ways: wheel to the end, thumb dragged
// back to the top, click low on the track. Each step starts from the offset the previous one left,
// so the order matters. Results are printed beside what is expected.
void scenarioTreeScrollWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT tree_scroll: ";
    writeFixtureSampleSetWin((run.outDir / "fcs").string());
    gGateTreeRows = makeGateTreeRowsWin(0, 50);
    // There is no buildChrome call in this function. The geometry below is read after this dump,
    // so keep the dump between setting the rows and reading gChrome.
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_tree_overflow", 1400, 900);
    const WorkspaceChrome& c = gChrome;
    // The furthest the tree can scroll: content 1200 high in a clip of 700 gives 500, and zero or
    // less means all rows fit. It is a plain copy, so the later lines still compare with the
    // figure taken before any scrolling.
    const float maxScroll = c.treeContentH - c.treeClipH;
    printScenarioLineWin(p + "行50件 treeContentH=" + truncatedTextWin(c.treeContentH) +
                         " treeClipH=" + truncatedTextWin(c.treeClipH) + " maxScroll=" + truncatedTextWin(maxScroll) +
                         " (expect maxScroll>0=溢れて縦スクロールバーが要る状態)");
    printScenarioLineWin(p + "scrollbar thumbH=" + truncatedTextWin(c.treeScrollThumbH) +
                         " trackH=" + truncatedTextWin(c.treeScrollTrackH) +
                         " (expect 両方>0=つまみ/トラックが描画されている)");
    // Rows are numbered from 0, so gaterow:49 is the last of the 50 and the one that needs
    // scrolling to be reached.
    printScenarioLineWin(p + "スクロール前 gaterow:0可視=" + scenarioValue(hasHitWithId(gChrome->hits, "gaterow:0")) +
                         " (expect true) gaterow:49可視=" + scenarioValue(hasHitWithId(gChrome->hits, "gaterow:49")) +
                         " (expect false=溢れて不可視)");
    const float before = gTreeScrollY;
    // The pointer is placed in the middle of the tree's clip area, so that the wheel goes to the
    // tree and not to another part of the chrome.
    const int32_t wheelX = truncateToInt32Win(c.treeClipW / 2);
    const int32_t wheelY = truncateToInt32Win(c.treeY0 + c.treeClipH / 2);
    // One notch is 120 and a negative value scrolls down, so this asks for 2400 units in all. The
    // offset is expected to stop at maxScroll instead of running past it.
    for (int i = 0; i < 20; ++i) sendMouseWheelWin(gWsHwnd, wheelX, wheelY, -120, false);
    printScenarioLineWin(p + "ホイール20回後 scrollYBefore=" + truncatedTextWin(before) +
                         " after=" + truncatedTextWin(gTreeScrollY) + " maxScroll=" + truncatedTextWin(maxScroll) +
                         " (afterはmaxScrollでクランプされ一致するはず=末尾到達)");
    printScenarioLineWin(p + "ホイールで末尾までスクロール後 gaterow:49可視=" + scenarioValue(hasHitWithId(gChrome->hits, "gaterow:49")) +
                         " (expect true=スクロールで到達可能になった)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_after_wheel_scroll", 1400, 900);

    // The thumb's position is read again because the wheel has moved it; the press below has to
    // land on the thumb where it is now.
    const WorkspaceChrome& d = gChrome;
    const int32_t barX = truncateToInt32Win(d.treeScrollBarX + d.treeScrollBarW / 2);
    const int32_t trackTop = truncateToInt32Win(d.treeScrollTrackY + 2);
    sendLButtonDownWin(gWsHwnd, barX, truncateToInt32Win(d.treeScrollThumbY + d.treeScrollThumbH / 2));
    // The flag and the offset are both captured while the button is still down. The flag after
    // release is read from the global when the line is printed.
    const bool draggingAfterDown = gTreeScrollDragging;
    sendMouseDragMoveWin(gWsHwnd, barX, trackTop);
    const float afterDrag = gTreeScrollY;
    sendLButtonUpWin(gWsHwnd, barX, trackTop);
    printScenarioLineWin(p + "つまみドラッグ draggingAfterDown=" + scenarioValue(draggingAfterDown) +
                         " (expect true) scrollYAfterDrag=" + truncatedTextWin(afterDrag) +
                         " (expect 0に近い値=トラック上端付近) draggingAfterUp=" +
                         scenarioValue(gTreeScrollDragging.get()) + " (expect false)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "02_after_thumb_drag", 1400, 900);

    const WorkspaceChrome& e = gChrome;
    // Two units inside the lower end of the track: a track at 100 with height 700 gives 798. The
    // drag has just taken the thumb towards the top, which leaves this point on bare track.
    const int32_t trackBottom = truncateToInt32Win(e.treeScrollTrackY + e.treeScrollTrackH - 2);
    sendLButtonDownWin(gWsHwnd, barX, trackBottom);
    sendLButtonUpWin(gWsHwnd, barX, trackBottom);
    printScenarioLineWin(p + "track click(下端) after scrollY=" + truncatedTextWin(gTreeScrollY) +
                         " maxScroll=" + truncatedTextWin(maxScroll) + " (expect maxScrollに近い値)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "03_after_track_click", 1400, 900);
}

// Here the timer's total is kept in seconds and divided by n only when printed. No build comes
// before the loop, so the first round's work on the new data is part of the total.
void scenarioChromeRebuildPerfWin(const ScenarioRun&) {
    const std::vector<std::string> samples = perfSampleNamesWin(1, 114);
    gSampleNames = samples;
    gGateTreeRows = gateRowsOfSample(samples.front(), 112);
    gGroupNames = std::vector<std::string>{"All Samples", "GroupA", "GroupB"};
    gStatusText = std::string("114 サンプル");
    constexpr int n = 30;
    const double total = timeIterationsWin(n, [](int) { buildChrome(false); }) / 1e9;
    printScenarioLineWin("UITEST PERF chrome_rebuild_perf: buildChrome()×" + std::to_string(n) +
                         "回(114サンプル・112ゲート名相当) 合計=" + fixedWin("%.4f", total) + "s 平均=" +
                         fixedWin("%.4f", total / n) +
                         "s/回 (参考: ユーザー実測の修正前ログでは同規模のcollectWorkspaceChromeReqs単体で約0.22s/回)");
}

// Measures a width change in three steps: buildChrome alone, buildChrome with the embedded layout
// window following, and real drag messages on the divider. The groups are emptied so that the 114
// gate rows make up the load.
void scenarioDividerDragPerfWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT divider_drag_perf: ";
    gGroups = std::vector<WsGroup>{};
    gGroupNames = std::vector<std::string>{};
    gGateTreeRows = makeGateTreeRowsWin(0, 114);
    gWsW = 1400;
    gWsH = 900;
    gPanelW = 340.0f;
    buildChrome(false);
    ensureDefaultLayoutDocWin();
    createLayoutFieldControlsWin();
    gLayoutVisible = true;
    // Reparenting applies only in single-window mode and once both windows exist. It comes before
    // the timings so that the second one moves the layout window as a child of the workspace.
    if (gSingleWindowMode && gWsHwnd.get() && gLayoutHwnd.get()) SetParent(gLayoutHwnd, gWsHwnd);

    // A different width goes in before the build in each round, as in a drag, rather than
    // rebuilding for the same width.
    const double plain = timeIterationsWin(30, [](int k) {
                             gPanelW = 340.0f + static_cast<float>(k);
                             buildChrome(false);
                         }) /
                         30 / 1e6;
    printScenarioLineWin(p + "行114件 buildChrome()平均" + fixedWin("%.3f", plain) + "ms/回");
    // The same widths and the same build as above plus the sync, so the difference between the two
    // averages estimates what the sync costs.
    const double synced = timeIterationsWin(30, [](int k) {
                              gPanelW = 340.0f + static_cast<float>(k);
                              buildChrome(false);
                              syncEmbeddedLayoutChildRect();
                          }) /
                          30 / 1e6;
    // Timing noise can put the second average below the first; 0.400 against 0.410 is then shown
    // as 0.000 and not as a negative cost.
    printScenarioLineWin(p + "行114件 buildChrome()+syncEmbeddedLayoutChildRect()平均" + fixedWin("%.3f", synced) +
                         "ms/回 (syncEmbeddedLayoutChildRect()差分推定" + fixedWin("%.3f", std::max(0.0, synced - plain)) +
                         "ms)");
    printScenarioLineWin(p + "60fps=16.67ms/frame基準で" +
                         (synced > kFrameBudgetMs ? "1フレーム予算超過=体感の重さの根拠" : "1フレーム予算内"));

    // Looked up after the loops because they changed the panel width, and the divider must be
    // pressed where the last build put it. Without a hit there is nothing to drag, so this ends
    // the run.
    const std::optional<UIHit> divider = findHitById(gChrome->hits, "divider");
    if (!divider) failAndExitWin("UITEST FAIL: divider_drag_perf no divider hit");
    const int32_t y = truncateToInt32Win(divider->y + divider->h / 2);
    sendLButtonDownWin(gWsHwnd, truncateToInt32Win(divider->x + 2), y);
    printScenarioLineWin(p + "mousedown後 gDividerDragging=" + scenarioValue(gDividerDragging.get()) + " (expect true)");
    // Unlike the loops above, nothing sets gPanelW here; the width has to follow from the mouse
    // input, so the figure covers the whole input path.
    const int64_t moves = timeIterationsWin(30, [y](int k) { sendMouseDragMoveWin(gWsHwnd, 342 + k, y); });
    sendLButtonUpWin(gWsHwnd, 372, y);
    const std::optional<float> panelW = gPanelW;
    printScenarioLineWin(p + "実WM_MOUSEMOVE経路平均" + fixedWin("%.3f", moves / 30 / 1e6) + "ms/回 gPanelW=" +
                         (panelW ? "Optional(" + scenarioFloatWin(*panelW) + ")" : std::string("nil")));
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_divider_drag_perf", 1400, 900);
}

// Puts one plot item in a layout with 100,000 annotations and times selecting it by click. The
// first click is the cold figure and the best of three more is the warm one; a missing selection
// or a figure at or over its limit ends the run as failed.
void scenarioClickSelectPerfWin(const ScenarioRun& run) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    constexpr int64_t count = 100000;
    const SharedList<Annotation> annots = rectGridWin(count, 300, 3.0, 2.0, "a");
    // Layouts are edited as copies; a change reaches the document only through
    // commitCurrentLayout.
    Layout layout = doc->currentLayout();
    layout.annots = annots;
    doc->commitCurrentLayout(layout);
    PlotItem item;
    item.id = doc->nextPlotItemId();
    item.fileId = std::string("dummyCP");
    item._fname = std::string("dummyCP");
    item.xChan = 0;
    item.yChan = 1;
    item.graphType = std::string("pseudo");
    item.x = 5000;
    item.y = 5000;
    item.w = 220;
    item.h = 230;
    item.layoutDpi = 96;
    // Fetched again after the first commit, so the item is added to the layout that already holds
    // the annotations.
    layout = doc->currentLayout();
    SharedList<PlotItem> items = layout.itemsList();
    items.push_back(item);
    layout.items = items;
    doc->commitCurrentLayout(layout);
    dumpLayoutRenderRGBAWin(run.outDir, "00_setup", 1400, 900);

    // The item spans 5000 to 5220 across and 5000 to 5230 down, so the design point 5050, 5050
    // lies 50 inside its left and top edges.
    const auto point = designToLayoutClientFloatWin(5050, 5050);
    const auto cx = point.first, cy = point.second;
    // Calls the mouse handlers directly, without window messages, and returns the seconds for
    // press and release together.
    const auto click = [cx, cy] {
        const int64_t start = scenarioNowNsWin();
        layoutPlotMouseDown(cx, cy, false);
        layoutPlotMouseUp();
        return static_cast<double>(scenarioNowNsWin() - start) / 1e9;
    };
    // This has to stay the first click after the commits. An earlier one would take over the
    // first-time index build that the cold limit is meant to include.
    const double cold = click();
    printScenarioLineWin("UITEST PERF click_select_perf: 注釈" + std::to_string(count) +
                         "件のレイアウトでプロットitemクリック(mouseDown+mouseUp) = " + fixedWin("%.4f", cold) + "s");
    double warm = 0;
    for (int i = 0; i < 3; ++i) {
        // Without clearing, the later clicks would hit an item that is already selected and would
        // not time a new selection.
        doc->clearSelection();
        const double t = click();
        // The first round is taken as it is, since the minimum with the starting 0 would stay 0.
        // Times of 0.004, 0.003 and 0.005 give 0.003.
        warm = i == 0 ? t : std::min(warm, t);
    }
    printScenarioLineWin("UITEST PERF click_select_perf(warm): 索引構築済みでの2回目以降のクリック = " +
                         fixedWin("%.4f", warm) + "s (cold=" + fixedWin("%.4f", cold) + "s・比 " +
                         fixedWin("%.1f", cold / std::max(warm, 1e-9)) + "倍)");
    // The list must hold exactly this one id; an annotation selected along with the item fails the
    // check as well.
    const bool selected = doc->selectedIds() == std::vector<std::string>{*item.id};
    // Printed before the checks, so the figures are in the output even when one of them ends the
    // run.
    printScenarioLineWin("UITEST ASSERT click_select_perf: 選択確定=" + scenarioValue(selected) +
                         " (expect true) cold<0.15s=" + scenarioValue(cold < 0.15) +
                         " warm<0.02s=" + scenarioValue(warm < 0.02) + " (ともに expect true)");
    // Checked ahead of the times, because a quick click that selected nothing proves nothing about
    // speed.
    if (!selected) failAndExitWin("UITEST FAIL: click_select_perf selection not established");
    if (warm >= 0.02)
        failAndExitWin("UITEST FAIL: click_select_perf warm click too slow: " + scenarioValue(warm) +
                       "s (expect <0.02s・空間索引が効いていない)");
    if (cold >= 0.15)
        failAndExitWin("UITEST FAIL: click_select_perf cold click too slow: " + scenarioValue(cold) +
                       "s (expect <0.15s・索引の初回構築込み)");
}
