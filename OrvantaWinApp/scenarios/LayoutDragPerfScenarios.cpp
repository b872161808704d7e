// How a drag on the layout page costs: a redraw with and without rebuilding
// the object geometry, and whether a drag of plot items alone stays on the
// light path while a mixed selection moves its objects along. Figures and
// observations only; the run fails on missing set-up alone.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/PaintPerfScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioTiming.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Keeps a missing coordinate apart from a real zero in the printed lines: an empty optional gives
// nil, while 0 still comes out wrapped in Optional.
std::string optionalDescription(const std::optional<double>& v) {
    return v ? "Optional(" + scenarioValue(*v) + ")" : std::string("nil");
}

// Mouse-down at the client point, 15 moves of (4, 3) each followed by a
// paint, then mouse-up at +(60, 45): the item's tile's sheet x after each
// paint and the render count after the moves.
struct PaintedDrag {
    // Holds one entry for each tile that carries the id at each paint, so a single tile gives 15
    // entries. It stays empty when no tile matches.
    std::vector<double> sheetX;
    int64_t countAfterMoves = 0;
};
// Everything goes through synchronous sends, so each move and its paint are handled before the
// tile list is read, and no queued message runs in between unless a handler pumps. Callers compare
// the returned count with one taken before the call and one taken after it.
PaintedDrag dragWithPaints(const std::string& id, int32_t cx, int32_t cy) {
    PaintedDrag drag;
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    for (int i = 1; i <= 15; ++i) {
        sendMouseDragMoveWin(gLayoutHwnd, cx + 4 * i, cy + 3 * i);
        SendMessageW(gLayoutHwnd, WM_PAINT, 0, 0);
        for (const LayoutTile& tile : *gLayoutTiles)
            if (tile.id == std::optional<std::string>(id)) drag.sheetX.push_back(tile.sheet.x);
    }
    // Read before the button goes up, so that a render requested by the release shows up only in
    // the caller's later count. The last move already stands at +60, +45, so the release adds no
    // distance of its own.
    drag.countAfterMoves = gLayoutRenderRequestCount;
    sendLButtonUpWin(gLayoutHwnd, cx + 60, cy + 45);
    return drag;
}

// The fixture sample set written into outDir/fcs, the layout document and a
// 220 × 230 plot item of the first sample at (x, 100), not placed yet.
std::pair<std::shared_ptr<LayoutDoc>, PlotItem> fixtureDocAndItem(const ScenarioRun& run, double x) {
    // Both steps come before the check below: the samples must exist for the item to name one, and
    // the default document must be in place before its pointer is taken. Without the check,
    // front() on an empty list would be undefined.
    const std::vector<std::string> samples = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || samples.empty()) failAndExitWin("UITEST FAIL: no doc");
    return {doc, syntheticPlotItemWin(doc->nextPlotItemId(), samples.front(), x, 100, 220, 230)};
}

}  // namespace

// Builds a page of 800 rectangles and one plot item, times the two kinds of redraw, then drags
// twice: first the item alone, then the item together with one rectangle. The second drag starts
// from the page the first one left behind.
void scenarioLayoutDragPerfWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_drag_perf: ";
    const auto [doc, item] = fixtureDocAndItem(run, 900);
    SharedList<Annotation> annots;
    for (int64_t i = 0; i < 800; ++i) {
        Annotation a;
        a.id = doc->nextAnnotationId();
        a.type = std::string("rect");
        // Lays the boxes out in 40 columns and 20 rows at a pitch of 20, so i = 41 lands at (20,
        // 20) and i = 799 at (780, 380). With a width of 15 the grid ends at x = 795, clear of the
        // plot item at 900, so a press on the item cannot land on a box.
        a.x = 20.0 * static_cast<double>(i % 40);
        a.y = 20.0 * static_cast<double>(i / 40);
        a.w = 15.0;
        a.h = 15.0;
        a.fillColor = std::string("#3366cc");
        a.color = std::string("#000000");
        a.size = 1.0;
        annots.push_back(std::move(a));
    }
    Layout layout = doc->currentLayout();
    layout.items = SharedList<PlotItem>{item};
    doc->commitCurrentLayout(layout);
    // The layout is read again after the first commit, so the second commit builds on what the
    // document now holds instead of on the earlier local copy.
    layout = doc->currentLayout();
    layout.annots = annots;
    doc->commitCurrentLayout(layout);
    doc->setSel(*item.id);
    // One full redraw before the timing gives the light redraws existing object geometry to keep.
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "00_setup_800annots", 1400, 900);

    // The total is divided by 30 passes and then by a million to give milliseconds a pass:
    // 60,000,000 nanoseconds become 2.000 ms.
    const double full = static_cast<double>(timeIterationsWin(30, [](int) { redrawLayoutAfterEdit(true); })) / 30 / 1e6;
    const double light = static_cast<double>(timeIterationsWin(30, [](int) { redrawLayoutAfterEdit(false); })) / 30 / 1e6;
    printScenarioLineWin(p + "rebuildAnnots=true 平均" + fixedWin("%.3f", full) + "ms/回 rebuildAnnots=false 平均" +
                         fixedWin("%.3f", light) + "ms/回 (expect false側がtrue側より大幅に高速)");
    // The floor of 0.001 ms keeps the division finite when the light redraw is too short to
    // measure. With 6 ms against 1.5 ms the line reads 4.0x.
    printScenarioLineWin(p + "speedup=" + fixedWin("%.1f", full / std::max(0.001, light)) + "x (expect 3倍以上)");
    // Guards the meaning of the speed-up: a light redraw that dropped the object geometry would
    // also be fast, so the bands must still be filled after 30 of them.
    printScenarioLineWin(p + "rebuildAnnots=false後も!gAnnotBands.isEmpty=" + scenarioValue(!gAnnotBands->empty()) +
                         " (expect true=注釈は温存されたまま)");

    buildLayoutChromeTile();
    // The centre of the plot item: 900 + 220 / 2 = 1010 and 100 + 230 / 2 = 215.
    const auto [cx, cy] = designToLayoutClientWin(1010, 215);
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    // The flag is read between the press and the first move, while only the plot item is selected,
    // so it shows what the press alone decided.
    printScenarioLineWin(p + "プロットitemのみドラッグ開始時 gDragSelectionHasAnnots=" +
                         scenarioValue(gDragSelectionHasAnnots.get()) + " (expect false)");
    // The client point is copied into named captures because C++17 lambdas cannot capture
    // structured bindings directly. The steps are (3, 2), so the twentieth move reaches +60, +40,
    // the point where the button is then released.
    const int64_t moves = timeIterationsWin(
        20, [x = cx, y = cy](int k) { sendMouseDragMoveWin(gLayoutHwnd, x + 3 * (k + 1), y + 2 * (k + 1)); });
    sendLButtonUpWin(gLayoutHwnd, cx + 60, cy + 40);
    const Layout moved = doc->currentLayout();
    // An empty item list gives no value and prints as nil, which avoids calling front() on an
    // empty list.
    const std::optional<double> itemX = moved.itemsList().empty() ? std::nullopt : moved.itemsList().front().x;
    printScenarioLineWin(p + "実ドラッグ20 WM_MOUSEMOVE 合計" + fixedWin("%.3f", static_cast<double>(moves) / 1e6) +
                         "ms (参考値・修正前ならrebuildAnnots=true×20相当の負荷だったはず) !gAnnotBands.isEmpty=" +
                         scenarioValue(!gAnnotBands->empty()) + " (expect true) itemMoved.x=" +
                         optionalDescription(itemX) + " (expect 元の900より大きい)");

    const std::string annotId = annots.front().id.value_or("");
    doc->setSel(*item.id);
    // The add mode extends the selection set on the line before, so the item and the first
    // rectangle are selected together.
    doc->setSel(annotId, std::string("add"));
    // Taken before the press, as the reference for the position read after the drag. The first
    // rectangle was laid out at x = 0.
    const double annotX = doc->annotation(annotId) ? doc->annotation(annotId)->x.value_or(0) : 0;
    buildLayoutChromeTile();
    // Presses at the same client point as the first drag, although the item has moved since. At
    // one pixel per design unit the item would now span 960 to 1180 by 140 to 370, which still
    // contains (1010, 215).
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    printScenarioLineWin(p + "item+注釈混在選択ドラッグ開始時 gDragSelectionHasAnnots=" +
                         scenarioValue(gDragSelectionHasAnnots.get()) + " (expect true)");
    sendMouseDragMoveWin(gLayoutHwnd, cx + 30, cy + 20);
    sendLButtonUpWin(gLayoutHwnd, cx + 30, cy + 20);
    // Looked up again by id, because the local list still describes the rectangles as they were
    // created.
    const std::optional<Annotation> after = doc->annotation(annotId);
    printScenarioLineWin(p + "混在ドラッグ後、注釈側も移動している annot.x=" +
                         optionalDescription(after ? after->x : std::nullopt) + " (expect " +
                         scenarioValue(annotX) + "より大きい=注釈も追従)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_mixed_drag", 1400, 900);
}

// Follows the render request count through one drag of a single plot item: before the press, after
// the moves, after the release and after extra paints. The line in which the number first rises
// tells which stage asked for a new render.
void scenarioLayoutDragAsyncReproWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_drag_async_repro: ";
    const auto [doc, item] = fixtureDocAndItem(run, 100);
    const std::string id = *item.id;
    Layout layout = doc->currentLayout();
    layout.items = SharedList<PlotItem>{item};
    doc->commitCurrentLayout(layout);
    // The viewport index is given the item before the visible stale plots are rendered, the same
    // order the workspace scenario below uses.
    gPlotViewportIndex->rebuild(std::vector<PlotItem>{item});
    renderVisibleStalePlotsWin(true);
    printScenarioLineWin(p + "初期払い出し後 gItemPlotCache[id]!=nil=" + scenarioValue(hasItemPlotCacheEntryWin(id)) +
                         " (expect true) gLayoutTiles.count=" + std::to_string(gLayoutTiles->size()) +
                         " (expect 1) asyncRenderCount=" + std::to_string(gLayoutRenderRequestCount) +
                         " (expect 1=初回のみ)");
    dumpLayoutRenderRGBAWin(run.outDir, "00_real_tile_visible", 1400, 900);

    doc->setSel(id);
    buildLayoutChromeTile();
    // Taken after the selection and the chrome tile are done, so requests made by the set-up are
    // not charged to the drag.
    const int64_t before = gLayoutRenderRequestCount;
    const auto [cx, cy] = designToLayoutClientWin(210, 215);
    const PaintedDrag drag = dragWithPaints(id, cx, cy);
    const std::vector<double>& sheetX = drag.sheetX;
    const int64_t afterMoves = drag.countAfterMoves;
    // Read straight after the release with no message pumping, so it covers only requests made
    // while the drag messages themselves were handled.
    const int64_t afterUp = gLayoutRenderRequestCount;
    printScenarioLineWin(p + "asyncRenderCount before=" + std::to_string(before) + " after15moves=" +
                         std::to_string(afterMoves) + " afterUp=" + std::to_string(afterUp) +
                         " (expect 全て同じ=ドラッグ中は非同期再構築が一切起きないはず)");
    printScenarioLineWin(p + "sheet.x推移=" + scenarioList(sheetX) + " (expect 単調増加・15点=各moveで即座に追従)");
    printScenarioLineWin(p + "ドラッグ後もgItemPlotCache同一データ健在=" + scenarioValue(hasItemPlotCacheEntryWin(id)) + " (expect true)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_drag_no_paint_wait", 1400, 900);
    // Repeats the paint without any input, so a rise over the count after the release can be put
    // down to painting and not to the mouse.
    for (int i = 0; i < 5; ++i) SendMessageW(gLayoutHwnd, WM_PAINT, 0, 0);
    printScenarioLineWin(p + "追加WM_PAINT×5後 asyncRenderCount=" + std::to_string(gLayoutRenderRequestCount) +
                         " (afterUpと比較して増えていれば「後から遅れて再構築される」経路の直接証拠)");
    dumpLayoutRenderRGBAWin(run.outDir, "02_after_extra_paints", 1400, 900);
}

// Repeats the drag measurement on a workspace file given on the command line. The order matters:
// load, choose a page that has items, wait for its tiles, and only then take the starting count,
// or the initial renders would be counted as drag work.
void scenarioLayoutDragRealRiduReproWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_drag_real_ridu_repro: ";
    const std::optional<std::string> path = run.further(0);
    const std::optional<std::string> folder = run.further(1);
    if (!path || !folder) failAndExitWin("UITEST FAIL: layout_drag_real_ridu_repro needs the workspace file and its folder");
    // Background results arrive through the message loop, as in a normal launch.
    gHeadlessMode = false;
    // Emptied before the load, so the wait below starts from no rows and not from rows left by an
    // earlier state.
    gGateTreeRows = std::vector<GateTreeRow>{};
    loadWorkspaceIntoShell(*path, *folder, -1);
    waitForGateTreeRowsWin(20);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL: gLayoutDoc nil after real .ridu load");
    // A copy of the layouts, so the pointer taken into it below stays valid while the active
    // layout is switched.
    const std::vector<Layout> layouts(doc->layouts().begin(), doc->layouts().end());
    const std::vector<std::string> names = layoutNamesWin(layouts);
    const std::optional<size_t> found = indexOfFirstLayoutWithItems(layouts);
    if (!found)
        failAndExitWin("UITEST FAIL: " + std::filesystem::path(*path).filename().string() +
                       "の全レイアウトが空(items無し)。レイアウト名一覧=" + scenarioList(names));
    const int64_t index = static_cast<int64_t>(*found);
    const Layout* withItems = &layouts[*found];
    const size_t itemCount = withItems->itemsList().size();
    switchActiveLayoutWin(index, true);
    printScenarioLineWin("UITEST DEBUG layout_drag_real_ridu_repro: レイアウト一覧=" + scenarioList(names) +
                         " → index " + std::to_string(index) + "('" + withItems->name.value_or("?") + "、" +
                         std::to_string(itemCount) + "items)使用");
    buildLayoutChromeTile();
    // A fit of 1 with no offset gives each run the same view, whatever zoom or scroll the load
    // left behind.
    gLayoutFit = 1.0f;
    gLayoutOffX = 0.0f;
    gLayoutOffY = 0.0f;
    const Layout page = doc->currentLayout();
    const std::vector<PlotItem> items(page.itemsList().begin(), page.itemsList().end());
    gPlotViewportIndex->rebuild(items);
    renderVisibleStalePlotsWin(true);
    // Finished renders are delivered through the message loop, so it has to be pumped here. A wait
    // that runs out does not end the run; it is reported in the printed line.
    const PumpWait tiles = pumpUntilLayoutTilesReadyWin(*doc, 20);
    printScenarioLineWin(p + "全item払い出し完了=" + scenarioValue(tiles.held) + " pumped=" +
                         std::to_string(tiles.pumped) + " gLayoutTiles.count=" + std::to_string(gLayoutTiles->size()) +
                         " (expect " + std::to_string(itemCount) + "と同数) asyncRenderCountAfterInitialLoad=" +
                         std::to_string(gLayoutRenderRequestCount) + " (expect " + std::to_string(itemCount) +
                         "前後=item数と同程度・暴走していない)");
    dumpLayoutRenderRGBAWin(run.outDir, "00_real_ridu_loaded", 1400, 900);
    if (items.empty()) failAndExitWin("UITEST FAIL: no first item");
    const PlotItem& first = items.front();
    const std::string id = first.id.value_or("");
    doc->setSel(id);
    buildLayoutChromeTile();
    const int64_t before = gLayoutRenderRequestCount;
    // Half the item's size, or 50 when the size is absent. An item at x = 300 with width 200 is
    // pressed at 400, and one without a width at 350.
    const double halfW = first.w ? *first.w / 2 : 50, halfH = first.h ? *first.h / 2 : 50;
    const auto [cx, cy] = designToLayoutClientWin(static_cast<float>(first.x.value_or(0) + halfW),
                                                  static_cast<float>(first.y.value_or(0) + halfH));
    const PaintedDrag drag = dragWithPaints(id, cx, cy);
    // Lets queued messages run before the last count is taken, so a request that arrives late
    // after the release is included as well.
    pumpMessagesForWin(0.3);
    const int64_t afterUp = gLayoutRenderRequestCount;
    printScenarioLineWin(p + "実ファイルのitem(" + id + "・fname=" + first._fname.value_or("nil") +
                         ")をドラッグ: asyncRenderCount before=" + std::to_string(before) + " after15moves=" +
                         std::to_string(drag.countAfterMoves) + " afterUp=" + std::to_string(afterUp) +
                         " (expect 全て同じ)");
    printScenarioLineWin(p + "sheet.x推移=" + scenarioList(drag.sheetX) + " (expect 単調増加15点)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_real_ridu_after_drag", 1400, 900);
    gHeadlessMode = true;
}
