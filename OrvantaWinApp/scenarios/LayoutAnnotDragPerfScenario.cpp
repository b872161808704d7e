// Where a drag on a crowded page spends its time, and what the active layer
// saves. 3000 small objects of three kinds fill the page; the run times the
// pieces of a full redraw, a one-object drag against an item-only drag, a
// rotation of 200 objects with and without the active layer, and the
// selection handles of those 200 before and after grouping them.

#include "OrvantaWinApp/scenarios/LayoutAnnotDragPerfScenario.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/layoutwindow/ActiveLayer.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioTiming.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/layout/LayoutContentBounds.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "renderer/AnnotationGeometry.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// With 60 objects to a row, 3000 fill 50 rows. At a pitch of 13 the grid is about 780 by 650
// units, and the 10-unit shapes keep gaps of 3 between them. Object 1500 is the first of row 25,
// hence y = 25 × 13 = 325, and as a multiple of 5 it is a text.
constexpr int kObjects = 3000;
constexpr int kPerRow = 60;
constexpr double kPitch = 13;
constexpr int kLoops = 20;
constexpr int kGroup = 200;
constexpr size_t kDraggedText = 1500;  // a text, at (0, 325)
constexpr double kTurnX = 400, kTurnY = 300;

// Object i of the page: by i mod 5 a text, a 10 × 10 polygon or one of three
// 10 × 10 rectangles, on a grid of 60 to a row.
Annotation pageObject(const std::string& id, int i) {
    // The remainder gives the column and the integer quotient the row. Object 61 is in column 1 of
    // row 1, at (13, 13).
    const double x = kPitch * (i % kPerRow), y = kPitch * (i / kPerRow);
    Annotation a;
    a.id = id;
    a.x = x;
    a.y = y;
    a.color = std::string("#000000");
    switch (i % 5) {
    case 0:
        a.type = std::string("text");
        a.text = "T" + std::to_string(i);
        a.size = 10.0;
        a.w = 40.0;
        break;
    case 1:
        a.type = std::string("polygon");
        // Polygon corners are page coordinates, not offsets from a.x and a.y, so the grid position
        // is added to each of them.
        a.points = std::vector<std::vector<double>>{{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}};
        a.size = 1.0;
        a.fillColor = std::string("#88aa44");
        break;
    default:
        a.type = std::string("rect");
        a.w = 10.0;
        a.h = 10.0;
        a.fillColor = std::string("#3366cc");
        a.size = 1.0;
        break;
    }
    return a;
}

// Average milliseconds of one call over the loop.
double averageMs(const std::function<void(int)>& body) {
    // Divides the total, in nanoseconds, by the number of calls and by a million. A total of
    // 40,000,000 over 20 calls gives 2 ms.
    return static_cast<double>(timeIterationsWin(kLoops, body)) / kLoops / 1e6;
}

// A press at the client point, 20 moves of (3, 2) each (timed together) and
// a release at +(60, 40); the drag flag as the press left it and the
// milliseconds of the moves.
std::pair<bool, double> timedDrag(std::pair<int32_t, int32_t> at) {
    const int32_t cx = at.first, cy = at.second;
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    // Read right after the press, before the first move, so that it shows which path the drag was
    // started on.
    const bool withObjects = gDragSelectionHasAnnots;
    // Offsets are counted from the press point, not from the previous move. The last step, k = 19,
    // reaches (60, 40), so the release happens where the pointer already is. Only the moves are
    // timed; press and release stay outside.
    const int64_t moves = timeIterationsWin(
        kLoops, [cx, cy](int k) { sendMouseDragMoveWin(gLayoutHwnd, cx + 3 * (k + 1), cy + 2 * (k + 1)); });
    sendLButtonUpWin(gLayoutHwnd, cx + 60, cy + 40);
    // This is the total for all the moves. Callers divide by kLoops for a single frame: 320 ms
    // means 16 ms each.
    return {withObjects, static_cast<double>(moves) / 1e6};
}

// Clearing first is needed because "add" extends whatever is selected. The clear and the adds are
// not timed by any caller.
void selectOnly(LayoutDoc& doc, const std::vector<std::string>& ids) {
    doc.clearSelection();
    for (const std::string& id : ids) doc.setSel(id, std::string("add"));
}

std::unordered_set<std::string> selectionSet(const LayoutDoc& doc) {
    const std::vector<std::string> ids = doc.selectedIds();
    return {ids.begin(), ids.end()};
}

// The rotation in progress turned to 1 … 20 degrees, each step redrawn.
double redrawnTurnsMs(LayoutDoc& doc) {
    // The loop index starts at 0, so k + 1 gives angles from 1 to 20. A rotation has to have been
    // started with beginGroupRotate beforehand; each call then measures the turn and a full redraw
    // together.
    return averageMs([&doc](int k) {
        doc.updateGroupRotate(k + 1);
        redrawLayoutAfterEdit(true);
    });
}

// A rotation of the selection about the page point, counting fallbacks of
// the active layer from its start.
double rotateAndRedrawMs(LayoutDoc& doc) {
    // The counter is reset after the rotation starts and before the first turn, so the count
    // printed afterwards belongs to these 20 frames alone. If each of them fell back it would read
    // 20/20.
    doc.beginGroupRotate(selectionSet(doc), kTurnX, kTurnY);
    resetActiveLayerFallbackCountForTesting();
    return redrawnTurnsMs(doc);
}

std::string sheetDescription(const std::optional<SheetRect>& s) {
    if (!s) return "-";
    return "Optional(SheetRect(x: " + scenarioFloatWin(s->x) + ", y: " + scenarioFloatWin(s->y) +
           ", w: " + scenarioFloatWin(s->w) + ", h: " + scenarioFloatWin(s->h) + "))";
}

// The lower bound on the divisor keeps a time too short to measure from dividing by zero. 33.4 ms
// against 16.7 ms prints as 2.0.
std::string ratio(double before, double now) { return fixedWin("%.1f", before / std::max(0.001, now)); }

}  // namespace

void scenarioLayoutAnnotDragPerfWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_annot_drag_perf";
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // The glyph atlas and the redraws below depend on the backend, so without it there would be
    // nothing meaningful to time.
    if (!doc || !gBackend) failAndExitWin("UITEST FAIL: no doc/backend");

    std::vector<std::string> ids;
    SharedList<Annotation> objects;
    for (int i = 0; i < kObjects; ++i) {
        // The ids are kept in the same order as the objects, so an index such as kDraggedText
        // picks the same object from either list.
        ids.push_back(doc->nextAnnotationId());
        objects.push_back(pageObject(ids.back(), i));
    }
    Layout layout = doc->currentLayout();
    // The objects are put on the page in one commit instead of 3000, and the redraw that follows
    // is left out of the timings.
    layout.annots = objects;
    doc->commitCurrentLayout(layout);
    redrawLayoutAfterEdit(true);
    printScenarioLineWin("UITEST layout_annot_drag_perf: N=" + std::to_string(kObjects) +
                         " 注釈を配置(text/polygon/rect混在) gAnnotBands=" + std::to_string(gAnnotBands->size()));

    // A: the pieces of a full rebuild, one by one. The sink keeps the
    // results alive, so that no call can be left out.
    {
        const Layout page = doc->currentLayout();
        const SharedList<PlotItem>& items = page.itemsList();
        const SharedList<Annotation>& annots = page.annotsList();
        // The geometry builder takes a plain vector. The copy is made once, outside the timed
        // calls, so that it does not count as geometry time.
        const std::vector<Annotation> list(annots.begin(), annots.end());
        // Held as a shared pointer for the whole block, since the timed calls receive only the raw
        // pointer.
        const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
        volatile size_t sink = 0;
        const double bounds = averageMs([&](int) { sink = sink + LayoutContentBounds::compute(items, annots).has_value(); });
        const double order = averageMs([&](int) { sink = sink + LayoutZOrder::drawOrder(items, annots).size(); });
        const double geometry =
            averageMs([&](int) { sink = sink + buildAnnotationGeometry(list, atlas.get(), gLayoutFit).shapes.size(); });
        printScenarioLineWin(p + " 内訳: LayoutContentBounds.coarse=" + fixedWin("%.2f", bounds) +
                             "ms/回 mergedLayoutZOrder=" + fixedWin("%.2f", order) +
                             "ms/回 buildAnnotationGeometry=" + fixedWin("%.2f", geometry) + "ms/回");
    }

    // B
    const double fullRedraw = averageMs([](int) { redrawLayoutAfterEdit(true); });
    const double lightRedraw = averageMs([](int) { redrawLayoutAfterEdit(false); });
    printScenarioLineWin(p + ": redrawLayoutAfterEdit(true)=" + fixedWin("%.2f", fullRedraw) + "ms/回 (false)=" +
                         fixedWin("%.2f", lightRedraw) + "ms/回 比=" + ratio(fullRedraw, lightRedraw) + "x");

    // C: one object dragged by the pointer.
    buildLayoutChromeTile();
    // The copy supplies the press point: 5 units into the text from its corner, at design point
    // (5, 330).
    const Annotation dragged = objects[kDraggedText];
    doc->setSel(ids[kDraggedText]);
    {
        const auto [withObjects, ms] =
            timedDrag(designToLayoutClientWin(static_cast<float>(dragged.x.value_or(0) + 5),
                                              static_cast<float>(dragged.y.value_or(0) + 5)));
        printScenarioLineWin(p + ": 注釈1個ドラッグ開始時 gDragSelectionHasAnnots=" + scenarioValue(withObjects) +
                             " (expect true=重い経路へ入る)");
        printScenarioLineWin(p + ": 注釈1個の実ドラッグ " + std::to_string(kLoops) + "フレーム合計=" +
                             fixedWin("%.1f", ms) + "ms 1フレーム=" + fixedWin("%.2f", ms / kLoops) +
                             "ms (60fps=16.7ms/フレームが基準)");
    }

    // D: the same drag of a plot item without a sample, for comparison.
    {
        PlotItem item;
        item.id = doc->nextPlotItemId();
        // The grid ends near x = 777, so an item starting at 1200 overlaps none of the objects.
        // The press at (1300, 200) is its centre, and the drag can only pick up the item.
        item.x = 1200.0;
        item.y = 100.0;
        item.w = 200.0;
        item.h = 200.0;
        layout = doc->currentLayout();
        layout.items = SharedList<PlotItem>{item};
        doc->commitCurrentLayout(layout);
        // Called without "add" to make the item the selection. The printed flag shows whether an
        // annotation was still part of the drag, which would make this a poor comparison.
        doc->setSel(*item.id);
        buildLayoutChromeTile();
        const auto [withObjects, ms] = timedDrag(designToLayoutClientWin(1300, 200));
        printScenarioLineWin(p + ": 対照(item選択・軽量経路) " + std::to_string(kLoops) + "フレーム合計=" +
                             fixedWin("%.1f", ms) + "ms 1フレーム=" + fixedWin("%.2f", ms / kLoops) +
                             "ms gDragSelectionHasAnnots=" + scenarioValue(withObjects));
    }

    // E: a rotation of the first 200 objects, without the active layer.
    layout = doc->currentLayout();
    // The item is taken out again, so that the remaining parts time the same page of 3000 objects
    // as part B.
    layout.items = SharedList<PlotItem>{};
    doc->commitCurrentLayout(layout);
    // The first 200 ids cover three full rows and 20 objects of the fourth: 40 texts, 40 polygons
    // and 120 rectangles.
    const std::vector<std::string> group(ids.begin(), ids.begin() + kGroup);
    selectOnly(*doc, group);
    doc->beginGroupRotate(selectionSet(*doc), kTurnX, kTurnY);
    // Only the change to the document is timed here, then the same 20 angles are run again with a
    // redraw. The difference is the redraw's share: 9 ms with it and 2 ms without leave 7 ms.
    const double turnOnly = averageMs([&doc](int k) { doc->updateGroupRotate(k + 1); });
    const double turnAndRedraw = redrawnTurnsMs(*doc);
    printScenarioLineWin(p + "(E): グループ回転200件 演算のみ=" + fixedWin("%.2f", turnOnly) +
                         "ms/フレーム 演算+redrawLayoutAfterEdit()=" + fixedWin("%.2f", turnAndRedraw) +
                         "ms/フレーム 描画再構築分=" + fixedWin("%.2f", turnAndRedraw - turnOnly) +
                         "ms (どちらが支配的かを確定)");

    // F: the active layer around the one text.
    endActiveLayerWin(false);
    selectOnly(*doc, {ids[kDraggedText]});
    beginActiveLayerWin(activeLayerIdsWin(*doc));
    printScenarioLineWin(p + "(F): 注釈1個選択でアクティブレイヤ有効化 gActiveLayerOn=" +
                         scenarioValue(gActiveLayerOn.get()) + " ラン数=" + std::to_string(gActiveLayerRuns->size()) +
                         " (expect on=true・ラン数3程度=[静止][選択][静止])");
    // The same call as the baseline in part B, now with the layer on, so the ratio shows what
    // keeping the unselected objects frozen saves for one moving text.
    const double oneActive = averageMs([](int) { redrawLayoutAfterEdit(true); });
    printScenarioLineWin(p + "(F): 注釈1個 アクティブレイヤ有効時=" + fixedWin("%.2f", oneActive) + "ms/フレーム (修正前=" +
                         fixedWin("%.2f", fullRedraw) + "ms) 改善=" + ratio(fullRedraw, oneActive) + "倍");
    // Takes the sheet of the first static band, skipping runs that have none. It has to be read
    // before the layer is ended below.
    std::optional<SheetRect> frozenSheet;
    for (const ActiveLayerRun& r : gActiveLayerRuns.get())
        if (!r.staticBands.empty() && !frozenSheet) frozenSheet = r.staticBands.front().sheet;
    // A copy, not a reference, because the bands are built anew once the layer ends and the two
    // orders are to be compared side by side.
    const std::vector<AnnotBand> activeBands = gAnnotBands;
    endActiveLayerWin(true);
    const std::optional<SheetRect> wholeSheet =
        gAnnotBands->empty() ? std::nullopt : std::optional<SheetRect>(gAnnotBands->front().sheet);
    // Without a frozen sheet the result is false, even if the normal sheet is absent too, so two
    // missing values do not pass for a match.
    printScenarioLineWin(p + "(F): 共有シート一致=" + scenarioValue(frozenSheet && frozenSheet == wholeSheet) +
                         " 焼き固め時=" + sheetDescription(frozenSheet) + " 通常時=" + sheetDescription(wholeSheet) +
                         " (expect 一致=true・不一致だと押下中に全体がずれる)");
    printScenarioLineWin(p + "(F): z順 アクティブレイヤ時バンド数=" + std::to_string(activeBands.size()) + " 順序=" +
                         scenarioList(annotBandIndicesWin(activeBands)) + " / 全再構築時バンド数=" +
                         std::to_string(gAnnotBands->size()) + " 順序=" + scenarioList(annotBandIndicesWin(gAnnotBands)) +
                         " (beforeItemIndexが同一系列であること=交互配置の契約が保たれている)");

    // G: the rotation of the 200 over the active layer.
    selectOnly(*doc, group);
    beginActiveLayerWin(activeLayerIdsWin(*doc));
    printScenarioLineWin(p + "(G): グループ200件でアクティブレイヤ有効化 gActiveLayerOn=" +
                         scenarioValue(gActiveLayerOn.get()) + " ラン数=" + std::to_string(gActiveLayerRuns->size()));
    // Same objects, centre and angles as in part E, so the two times can be compared directly. A
    // fallback count above 0 would mean that some of the frames did not get the benefit of the
    // layer.
    const double turnActive = rotateAndRedrawMs(*doc);
    printScenarioLineWin(p + "(G): グループ回転200件 アクティブレイヤ有効時=" + fixedWin("%.2f", turnActive) +
                         "ms/フレーム (修正前=" + fixedWin("%.2f", turnAndRedraw) + "ms) 改善=" +
                         ratio(turnAndRedraw, turnActive) + "倍 フォールバック=" +
                         std::to_string(activeLayerFallbackCountWin()) + "/" + std::to_string(kLoops) +
                         "回 (expect 0=凍結シート外への逸脱なし)");

    // H: what a frame still costs.
    const double handles = averageMs([](int) { rebuildSelOverlay(); });
    const double split = averageMs([](int) { splitActiveLayerWin(); });
    printScenarioLineWin(p + "(H): 残コスト内訳 選択ハンドル描画(rebuildSelOverlay・200件選択)=" +
                         fixedWin("%.2f", handles) + "ms/フレーム アクティブレイヤ再構築(動く200件のみ)=" +
                         fixedWin("%.2f", split) + "ms/フレーム");

    // I: the same 200 as one group.
    endActiveLayerWin(true);
    selectOnly(*doc, group);
    doc->groupSelection();
    redrawLayoutAfterEdit(true);
    // The same call as in part H on the same 200 objects, with the grouping as the difference. The
    // ratio therefore shows what it saves to draw handles for one group instead of for 200 single
    // objects.
    const double groupHandles = averageMs([](int) { rebuildSelOverlay(); });
    printScenarioLineWin(p + "(I): 選択ハンドル描画 グループ化後=" + fixedWin("%.2f", groupHandles) +
                         "ms/フレーム (非グループ200件選択時=" + fixedWin("%.2f", handles) + "ms) 改善=" +
                         ratio(handles, groupHandles) + "倍");
    // A new layer is begun from the grouped selection, so that this rotation is measured under the
    // same conditions as the ungrouped one in part G.
    beginActiveLayerWin(activeLayerIdsWin(*doc));
    const double groupTurn = rotateAndRedrawMs(*doc);
    printScenarioLineWin(p + "(I): グループ回転200件(グループ化済み)=" + fixedWin("%.2f", groupTurn) +
                         "ms/フレーム (非グループ200件選択時=" + fixedWin("%.2f", turnActive) + "ms) フォールバック=" +
                         std::to_string(activeLayerFallbackCountWin()) + "/" + std::to_string(kLoops) +
                         "回 (60fps=16.7ms/フレームが基準)");

    endActiveLayerWin(true);
    endActiveLayerWin(true);
    dumpLayoutRenderRGBAWin(run.outDir, "02_after_active_layer", 1400, 900);
    printScenarioLineWin("UITEST DONE layout_annot_drag_perf");
}
