// A graph panel's plot type and resolution dropdowns, and its grip: a click
// adds a layout plot with fixed defaults that the size and resolution
// buttons change, a drag drops one plot carrying the panel's settings.

#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/GraphPanelMenus.h"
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
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"

namespace {

// Searches the live panel list by id and returns a pointer into it, or null when no panel has that
// id. The pointer is only good until the list next changes, so the scenarios call this again after
// an action instead of keeping an old result.
const GraphPanelState* panelById(int64_t id) {
    for (const GraphPanelState& panel : gGraphPanels.get())
        if (panel.id == id) return &panel;
    return nullptr;
}

// Renders the panel's chrome again just to get its hit list, then turns the named hit into a point
// for mouse messages. Hits are relative to the panel, so the desk origin and the panel origin are
// added: desk 100, panel 40, hit x 10 and width 20 give 100 + 40 + 10 + 10 = 160. The passed copy
// must have the position and width of the live panel, or the click lands elsewhere. Returns
// nullopt if the chrome has no hit of that name.
std::optional<std::pair<int32_t, int32_t>> graphPanelHitCentreWin(const GraphPanelState& panel,
                                                                  const std::string& name) {
    const PanelChromeTileWin chrome = renderGraphPanelChromeWin(panel);
    const std::optional<UIHit> hit = findHitById(chrome.hits, name);
    if (!hit) return std::nullopt;
    return std::make_pair(truncateToInt32Win(gChrome->deskX + panel.x + hit->x + hit->w * 0.5f),
                          truncateToInt32Win(gChrome->deskY + panel.y + hit->y + hit->h * 0.5f));
}

// Press and release share one point with no move between them, which is what separates a click on
// the grip from a drag.
void click(std::pair<int32_t, int32_t> p) {
    sendLButtonDownWin(gWsHwnd, p.first, p.second);
    sendLButtonUpWin(gWsHwnd, p.first, p.second);
}

// Returns a copy of the current layout's items, so a list taken before an action doesn't change
// with it. Without a layout document the list is empty.
std::vector<PlotItem> items() {
    const std::shared_ptr<LayoutDoc>& doc = gLayoutDoc;
    return doc ? doc->currentLayout().itemsList().toVector() : std::vector<PlotItem>{};
}

// Gives -1 without a layout document, so that case can be told from an empty layout, which gives
// 0.
int64_t itemCount() { return gLayoutDoc.get() ? static_cast<int64_t>(items().size()) : -1; }

// An absent value prints as -1, so a log line can be written even when the item lacks the field.
std::string num(const std::optional<double>& v) { return scenarioValue(v.value_or(-1.0)); }
std::string chan(const std::optional<int64_t>& v) { return std::to_string(v.value_or(-1)); }

// Spells the pending menu as one line of text, or "nil" when none is waiting, which is the
// expected state after a menu choice has been handled.
std::string pendingText() {
    const std::optional<PendingGraphPanelMenuWin>& pending = gPendingGPMenu;
    if (!pending) return "nil";
    return "Optional((panelId: " + std::to_string(pending->panelId) + ", field: \"" + pending->field +
           "\", values: " + scenarioList(pending->values) + "))";
}

// Opens a panel on the whole sample, with no gate, and returns a copy of the last panel in the
// list. Later changes to the live panel don't reach that copy; it serves for its id and its
// starting values.
GraphPanelState openPanel(const std::string& sample) {
    openGraphPanelWin(sample, std::nullopt);
    if (gGraphPanels->empty()) failAndExitWin("UITEST FAIL: no panel");
    return gGraphPanels->back();
}

}  // namespace

// Tests the dropdowns without showing a popup: it stores the pending menu itself and calls the
// handler with the index a user would have picked. Despite its name, setGraphPanelTypeWin serves
// both menus, and the field of the pending menu decides whether type or resolution changes.
void scenarioGraphPanelDropdownWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT graph_panel_dropdown: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    const GraphPanelState panel = openPanel(names.at(0));
    // Keeps the value of each menu entry and drops its label. The order is kept too, since a
    // choice is later passed as an index into this list.
    const auto values = [](const std::string& field) {
        std::vector<std::string> out;
        for (const auto& [value, label] : graphPanelMenuItemsWin(field)) out.push_back(value);
        return out;
    };
    const std::vector<std::string> gt = values("gtype"), rs = values("res");
    const bool noneEmpty = graphPanelMenuItemsWin("bogus").empty();
    printScenarioLineWin(
        p + "(1)gtype=" + scenarioList(gt) + " (expect [pseudo,dot,contour,density,hist]) res=" + scenarioList(rs) +
        " (expect [64,128,256,512,1024]) unknown.isEmpty=" + scenarioValue(noneEmpty) + " (expect true)");
    // The comparison covers order as well as content, because the indexes 2 and 3 used below only
    // mean "contour" and "512" in exactly this order.
    if (gt != std::vector<std::string>{"pseudo", "dot", "contour", "density", "hist"} ||
        rs != std::vector<std::string>{"64", "128", "256", "512", "1024"} || !noneEmpty)
        failAndExitWin("UITEST FAIL: graph_panel_dropdown (1) option construction mismatch");

    // Index 2 of pseudo, dot, contour picks contour. The handler must also clear the pending menu,
    // or a later call would act on this one again.
    gPendingGPMenu = PendingGraphPanelMenuWin{panel.id, "gtype", gt};
    setGraphPanelTypeWin(2);
    const GraphPanelState* q = panelById(panel.id);
    printScenarioLineWin(p + "(2)gtype dispatch pending after=" + pendingText() +
                         " (expect nil) graphType=" + (q ? q->graphType : std::string("?")) + " (expect contour)");
    if (gPendingGPMenu->has_value() || !q || q->graphType != "contour")
        failAndExitWin("UITEST FAIL: graph_panel_dropdown (2) gtype dispatch broken");
    // Index 3 of 64, 128, 256, 512 picks 512. The menu holds it as text, while the panel stores it
    // as a number.
    gPendingGPMenu = PendingGraphPanelMenuWin{panel.id, "res", rs};
    setGraphPanelTypeWin(3);
    q = panelById(panel.id);
    printScenarioLineWin(p + "(2)res dispatch pending after=" + pendingText() +
                         " (expect nil) resolution=" + std::to_string(q ? q->resolution : -1) + " (expect 512)");
    if (gPendingGPMenu->has_value() || !q || q->resolution != 512)
        failAndExitWin("UITEST FAIL: graph_panel_dropdown (2) res dispatch broken");
    // Copied as a string, since q points into the live list and is looked up again after the calls
    // below.
    const std::string before = q->graphType;
    // With no menu pending the index has nothing to refer to. If it were applied to the type menu
    // all the same, 0 would switch the panel to pseudo.
    setGraphPanelTypeWin(0);
    gPendingGPMenu = PendingGraphPanelMenuWin{panel.id, "gtype", gt};
    // Here a menu is pending, but 99 lies beyond its five entries, so the type must stay as it
    // was.
    setGraphPanelTypeWin(99);
    q = panelById(panel.id);
    const bool unchanged = q && q->graphType == before;
    printScenarioLineWin(p + "(2)pending無し/範囲外index後 graphType unchanged=" + scenarioValue(unchanged) +
                         " (expect true)");
    if (!unchanged) failAndExitWin("UITEST FAIL: graph_panel_dropdown (2) no-op guard broken");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_graph_panel_dropdown", 1400, 900);
}

// Follows the click route of the grip: one click with the panel's starting settings, then the H
// and size buttons, then a second click to see that both reach the new item. Values are printed
// next to the expected ones; only a missing hit ends the run.
void scenarioPanelGripWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT panel_grip: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    openPanel(names.at(0));
    // The width is set on the live panel before the chrome is rebuilt and before the copy below is
    // taken, so the hit position worked out from the copy fits the panel that receives the click.
    gGraphPanels->back().w = 600;
    buildChrome(false);
    const GraphPanelState panel = gGraphPanels->back();
    const auto grip = graphPanelHitCentreWin(panel, "grip");
    // The pointer to the hit is used right after this check, so failAndExitWin must not return.
    if (!grip) failAndExitWin("UITEST FAIL: no grip hit");
    const int64_t before = itemCount();
    click(*grip);
    std::vector<PlotItem> now = items();
    // The newest item is taken to be the last one. An empty list gives a default item, so the line
    // below can still be printed.
    PlotItem item = now.empty() ? PlotItem() : now.back();
    printScenarioLineWin(
        p + "after grip click itemCount before=" + std::to_string(before) + " after=" + std::to_string(itemCount()) +
        " (expect +1) fileId=" + item.fileId.value_or("?") + " (expect " + names[0] + ") xChan=" + chan(item.xChan) +
        " yChan=" + chan(item.yChan) + " graphType=" + item.graphType.value_or("?") +
        " (expect pseudo) resolution=" + num(item.resolution) + " (expect 256=常に固定) x=" + num(item.x) +
        " y=" + num(item.y) + " (expect 12,12=1件目) w=" + num(item.w) + " h=" + num(item.h) +
        " (expect 230,240=大) layoutDpi=" + num(item.layoutDpi) + " (expect 96=Hオフ)");
    // The cache is keyed by item id and is read straight after the click, with no wait, so the
    // click itself is expected to have put the plot there.
    const auto& cache = *gItemPlotCache;
    const auto cached = cache.find(item.id.value_or(""));
    printScenarioLineWin(p + "after grip click new item plotCache present=" + scenarioValue(cached != cache.end()) +
                         " (expect true) pointCount=" +
                         std::to_string(cached != cache.end() ? cached->second.data.pointCount : -1) + " (expect >0)");

    // The copy made before the clicks still supplies the geometry, because H and size change
    // settings and not the panel's place or width. Results are read from the live panel through
    // panelById.
    const auto high = graphPanelHitCentreWin(panel, "high");
    if (!high) failAndExitWin("UITEST FAIL: no high hit");
    click(*high);
    const GraphPanelState* q = panelById(panel.id);
    printScenarioLineWin(p + "after H click highRes=" + scenarioValue(q && q->highRes) + " (expect true)");
    const auto size = graphPanelHitCentreWin(panel, "size");
    if (!size) failAndExitWin("UITEST FAIL: no size hit");
    click(*size);
    q = panelById(panel.id);
    printScenarioLineWin(p + "after size click sizePreset=" + std::to_string(q ? q->sizePreset : -1) +
                         " (expect 1=中)");
    const auto grip2 = graphPanelHitCentreWin(panel, "grip");
    if (!grip2) failAndExitWin("UITEST FAIL: no grip hit(2)");
    click(*grip2);
    now = items();
    item = now.empty() ? PlotItem() : now.back();
    // The second item goes to column 1 of row 0, and the column step uses the new item's own
    // width: 12 + 1 * (180 + 12) = 204. Its 300 DPI comes from H being on, its 180 × 190 from the
    // size preset 1.
    printScenarioLineWin(p + "after 2nd grip click itemCount=" + std::to_string(itemCount()) + " (expect 2) w=" +
                         num(item.w) + " h=" + num(item.h) + " (expect 180,190=中) layoutDpi=" + num(item.layoutDpi) +
                         " (expect 300=Hオン) x=" + num(item.x) + " y=" + num(item.y) +
                         " (expect 204,12=2件目 col=1,row=0: 12+1*(180+12))");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_panel_grip", 1400, 900);
}

// Follows the drag route of the same grip. Unlike a click, a drop carries the panel's own
// resolution instead of 256, and its size is 230 × 230 whatever the size preset. A wrong item
// count or size ends the run.
void scenarioPanelGripDragWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT panel_grip_drag: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    gLayoutVisible = true;
    openPanel(names.at(0));
    buildChrome(false);
    const GraphPanelState panel = gGraphPanels->back();
    const auto g = graphPanelHitCentreWin(panel, "grip");
    if (!g) failAndExitWin("UITEST FAIL: no grip hit");
    sendLButtonDownWin(gWsHwnd, g->first, g->second);
    // Read after the press, so it is the base for both the move and the drop.
    const int64_t downCount = itemCount();
    // Ten pixels each way is past the 3 px that the printed text gives as the drag threshold. The
    // count must not change yet, since the item is only due on release.
    sendMouseDragMoveWin(gWsHwnd, g->first + 10, g->second + 10);
    const int64_t moveCount = itemCount();
    printScenarioLineWin(p + "after 3px超移動 itemCount downTime=" + std::to_string(downCount) + " after10pxMove=" +
                         std::to_string(moveCount) + " (expect 変化なし=クリック経路が誤発火していない)");
    sendMouseDragMoveWin(gWsHwnd, 300, 200);
    sendLButtonUpWin(gWsHwnd, 300, 200);
    const std::vector<PlotItem> now = items();
    const bool exists = !now.empty();
    const PlotItem item = exists ? now.back() : PlotItem();
    const int64_t count = itemCount();
    // The expected channels, type and resolution come from the panel copy taken before the drag,
    // so they follow the panel's defaults if those change.
    printScenarioLineWin(
        p + "after drop itemCount after=" + std::to_string(count) + " (expect " + std::to_string(downCount + 1) +
        ") fileId=" + item.fileId.value_or("?") + " (expect " + names[0] + ") xChan=" + chan(item.xChan) + " (expect " +
        std::to_string(panel.xChan) + ") yChan=" + chan(item.yChan) + " (expect " + chan(panel.yChan) +
        ") graphType=" + item.graphType.value_or("?") + " (expect " + panel.graphType +
        ") resolution=" + num(item.resolution) + " (expect " + std::to_string(panel.resolution) +
        "=生の値をそのまま運ぶ・クリック経路の256固定とは異なる) layoutDpi=" + num(item.layoutDpi) +
        " (expect 96=highResオフ) w=" + num(item.w) + " h=" + num(item.h) +
        " (expect "
        "230,230=dropPlotConfigの既定サイズ=layoutItemSizeLarge、sizePresetは無関係。#58修正でボタン追加(NativeShell "
        "addSelectedToLayout)と統一済み)");
    // Exactly one more item is allowed: from 0 the count must be 1. A count of 2 would mean that
    // the release also ran the click route.
    if (count != downCount + 1)
        failAndExitWin("UITEST FAIL: panel_grip_drag itemCount=" + std::to_string(count) + " expected " +
                       std::to_string(downCount + 1));
    // An exact comparison works here because 230 has an exact double value.
    if (!exists || item.w != 230.0 || item.h != 230.0)
        failAndExitWin("UITEST FAIL: panel_grip_drag size w=" + num(item.w) + " h=" + num(item.h) +
                       " expected 230,230");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_panel_grip_drag", 1400, 900);
}
