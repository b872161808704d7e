// How a drag on the layout page costs: a redraw with and without rebuilding
// the object geometry, and whether a drag of plot items alone stays on the
// light path while a mixed selection moves its objects along. Figures and
// observations only; the run fails on missing set-up alone.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/PaintPerfScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioTiming.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/scenarios/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

std::string optionalDescription(const std::optional<double>& v) {
    return v ? "Optional(" + scenarioValue(*v) + ")" : std::string("nil");
}

}  // namespace

void scenarioLayoutDragPerfWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_drag_perf: ";
    const std::vector<std::string> samples = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || samples.empty()) failAndExitWin("UITEST FAIL: no doc");
    const PlotItem item = syntheticPlotItemWin(doc->nextPlotItemId(), samples.front(), 900, 100, 220, 230);
    SharedList<Annotation> annots;
    for (int64_t i = 0; i < 800; ++i) {
        Annotation a;
        a.id = doc->nextAnnotationId();
        a.type = std::string("rect");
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
    layout = doc->currentLayout();
    layout.annots = annots;
    doc->commitCurrentLayout(layout);
    doc->setSel(*item.id);
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "00_setup_800annots", 1400, 900);

    const double full = static_cast<double>(timeIterationsWin(30, [](int) { redrawLayoutAfterEdit(true); })) / 30 / 1e6;
    const double light = static_cast<double>(timeIterationsWin(30, [](int) { redrawLayoutAfterEdit(false); })) / 30 / 1e6;
    printScenarioLineWin(p + "rebuildAnnots=true 平均" + fixedWin("%.3f", full) + "ms/回 rebuildAnnots=false 平均" +
                         fixedWin("%.3f", light) + "ms/回 (expect false側がtrue側より大幅に高速)");
    printScenarioLineWin(p + "speedup=" + fixedWin("%.1f", full / std::max(0.001, light)) + "x (expect 3倍以上)");
    printScenarioLineWin(p + "rebuildAnnots=false後も!gAnnotBands.isEmpty=" + scenarioValue(!gAnnotBands->empty()) +
                         " (expect true=注釈は温存されたまま)");

    buildLayoutChromeTile();
    const auto [cx, cy] = designToLayoutClientWin(1010, 215);
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    printScenarioLineWin(p + "プロットitemのみドラッグ開始時 gDragSelectionHasAnnots=" +
                         scenarioValue(gDragSelectionHasAnnots.get()) + " (expect false)");
    const int64_t moves = timeIterationsWin(
        20, [x = cx, y = cy](int k) { sendMouseDragMoveWin(gLayoutHwnd, x + 3 * (k + 1), y + 2 * (k + 1)); });
    sendLButtonUpWin(gLayoutHwnd, cx + 60, cy + 40);
    const Layout moved = doc->currentLayout();
    const std::optional<double> itemX = moved.itemsList().empty() ? std::nullopt : moved.itemsList().front().x;
    printScenarioLineWin(p + "実ドラッグ20 WM_MOUSEMOVE 合計" + fixedWin("%.3f", static_cast<double>(moves) / 1e6) +
                         "ms (参考値・修正前ならrebuildAnnots=true×20相当の負荷だったはず) !gAnnotBands.isEmpty=" +
                         scenarioValue(!gAnnotBands->empty()) + " (expect true) itemMoved.x=" +
                         optionalDescription(itemX) + " (expect 元の900より大きい)");

    const std::string annotId = annots.front().id.value_or("");
    doc->setSel(*item.id);
    doc->setSel(annotId, std::string("add"));
    const double annotX = doc->annotation(annotId) ? doc->annotation(annotId)->x.value_or(0) : 0;
    buildLayoutChromeTile();
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    printScenarioLineWin(p + "item+注釈混在選択ドラッグ開始時 gDragSelectionHasAnnots=" +
                         scenarioValue(gDragSelectionHasAnnots.get()) + " (expect true)");
    sendMouseDragMoveWin(gLayoutHwnd, cx + 30, cy + 20);
    sendLButtonUpWin(gLayoutHwnd, cx + 30, cy + 20);
    const std::optional<Annotation> after = doc->annotation(annotId);
    printScenarioLineWin(p + "混在ドラッグ後、注釈側も移動している annot.x=" +
                         optionalDescription(after ? after->x : std::nullopt) + " (expect " +
                         scenarioValue(annotX) + "より大きい=注釈も追従)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_mixed_drag", 1400, 900);
}

void scenarioLayoutDragAsyncReproWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_drag_async_repro: ";
    const std::vector<std::string> samples = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || samples.empty()) failAndExitWin("UITEST FAIL: no doc");
    const PlotItem item = syntheticPlotItemWin(doc->nextPlotItemId(), samples.front(), 100, 100, 220, 230);
    const std::string id = *item.id;
    Layout layout = doc->currentLayout();
    layout.items = SharedList<PlotItem>{item};
    doc->commitCurrentLayout(layout);
    gPlotViewportIndex->rebuild(std::vector<PlotItem>{item});
    renderVisibleStalePlotsWin(true);
    const auto cached = [&id] { return gItemPlotCache->count(id) > 0; };
    printScenarioLineWin(p + "初期払い出し後 gItemPlotCache[id]!=nil=" + scenarioValue(cached()) +
                         " (expect true) gLayoutTiles.count=" + std::to_string(gLayoutTiles->size()) +
                         " (expect 1) asyncRenderCount=" + std::to_string(gLayoutRenderRequestCount) +
                         " (expect 1=初回のみ)");
    dumpLayoutRenderRGBAWin(run.outDir, "00_real_tile_visible", 1400, 900);

    doc->setSel(id);
    buildLayoutChromeTile();
    const int64_t before = gLayoutRenderRequestCount;
    const auto [cx, cy] = designToLayoutClientWin(210, 215);
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    std::vector<double> sheetX;
    for (int i = 1; i <= 15; ++i) {
        sendMouseDragMoveWin(gLayoutHwnd, cx + 4 * i, cy + 3 * i);
        SendMessageW(gLayoutHwnd, WM_PAINT, 0, 0);
        for (const LayoutTile& tile : *gLayoutTiles)
            if (tile.id == std::optional<std::string>(id)) sheetX.push_back(tile.sheet.x);
    }
    const int64_t afterMoves = gLayoutRenderRequestCount;
    sendLButtonUpWin(gLayoutHwnd, cx + 60, cy + 45);
    const int64_t afterUp = gLayoutRenderRequestCount;
    printScenarioLineWin(p + "asyncRenderCount before=" + std::to_string(before) + " after15moves=" +
                         std::to_string(afterMoves) + " afterUp=" + std::to_string(afterUp) +
                         " (expect 全て同じ=ドラッグ中は非同期再構築が一切起きないはず)");
    printScenarioLineWin(p + "sheet.x推移=" + scenarioList(sheetX) + " (expect 単調増加・15点=各moveで即座に追従)");
    printScenarioLineWin(p + "ドラッグ後もgItemPlotCache同一データ健在=" + scenarioValue(cached()) + " (expect true)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_drag_no_paint_wait", 1400, 900);
    for (int i = 0; i < 5; ++i) SendMessageW(gLayoutHwnd, WM_PAINT, 0, 0);
    printScenarioLineWin(p + "追加WM_PAINT×5後 asyncRenderCount=" + std::to_string(gLayoutRenderRequestCount) +
                         " (afterUpと比較して増えていれば「後から遅れて再構築される」経路の直接証拠)");
    dumpLayoutRenderRGBAWin(run.outDir, "02_after_extra_paints", 1400, 900);
}
