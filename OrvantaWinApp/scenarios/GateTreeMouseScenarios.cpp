// The workspace gate tree under the mouse and the Delete key: rows dragged
// onto the layout page, clicks that select, double-clicks that open graph
// panels, and what the Delete key acts on.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/GateDelete.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/GateScenarioSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"

namespace {

// Sample files go under the run's own output folder. The returned names serve as the sample keys,
// and scenarios read them with at(0) and at(1), so a list that is too short throws instead of
// testing a wrong sample.
std::vector<std::string> fixtureSamples(const ScenarioRun& run) {
    return writeFixtureSampleSetWin((run.outDir / "fcs").string());
}

// The gate sits at the root (no parent) and spans 1000 to 5000 on both axes. The returned string
// is the gate id that the row builders and the deletion calls need.
std::string treeGate(const std::string& sample, const std::string& name) {
    return addRectGateWin(sample, 0, 1, false, 1000, 5000, 1000, 5000, std::nullopt, name, true, true, true);
}

// Builds a row by hand, with a fixed count of 100 that is not taken from the sample's events.
// Depth keeps its default, so the row stands above the gate rows.
GateTreeRow sampleRow(const std::string& sample) {
    GateTreeRow row;
    row.kind = GateTreeRow::Sample{sample};
    row.name = sample;
    row.colors = {Float4(0, 0, 0, 1)};
    row.count = 100;
    return row;
}

// Depth 1 places the row one level below its sample row. The figures agree with sampleRow: 10
// events out of 100 give the 10.0 percent of parent. The gateId must come from treeGate for
// lookups by id to find a gate.
GateTreeRow gateRow(const std::string& sample, const std::string& gateId, const std::string& name, Float4 colour) {
    GateTreeRow row;
    row.kind = GateTreeRow::Gate{sample, gateId};
    row.depth = 1;
    row.name = name;
    row.colors = {colour};
    row.count = 10;
    row.pctParent = 10.0;
    return row;
}

// Left and top edges count as inside, right and bottom edges do not, so neighbours that share an
// edge never both claim a point. With x = 10 and w = 20, the columns 10 to 29 match.
bool hitContains(const UIHit& hit, int32_t x, int32_t y) {
    return x >= hit.x && x < hit.x + hit.w && y >= hit.y && y < hit.y + hit.h;
}

// Another area than `id` under the point, or none.
std::optional<std::string> otherHitAtPointWin(const std::string& id, int32_t x, int32_t y) {
    // Searches the whole hit list and returns the first foreign area in list order, whether it
    // lies above or below the row.
    for (const UIHit& hit : gChrome->hits)
        if (hit.id != id && hitContains(hit, x, y)) return hit.id;
    return std::nullopt;
}

// The point lies 50 pixels in from the row's left edge at half its height: a row at y = 100 with h
// = 20 gives y = 110. The chrome must have been built with this row in it.
std::pair<int32_t, int32_t> gateRowClickPointWin(size_t row) {
    const std::string id = "gaterow:" + std::to_string(row);
    const std::optional<UIHit> hit = findHitById(gChrome->hits, id);
    // The dereferences below rely on this call ending the run when the row is missing.
    if (!hit) failAndExitWin("UITEST FAIL: no gaterow:" + std::to_string(row) + " hit");
    return {truncateToInt32Win(hit->x + 50), truncateToInt32Win(hit->y + hit->h * 0.5f)};
}

// Press and release land on the same point with no move between them, so no drag can begin.
// Modifier keys must already be set by the caller.
void click(std::pair<int32_t, int32_t> p) {
    sendLButtonDownWin(gWsHwnd, p.first, p.second);
    sendLButtonUpWin(gWsHwnd, p.first, p.second);
}

// The set is ordered, so the text is ascending whatever the click order was: picking row 2 and
// then row 0 prints [0, 2]. No selection prints [].
std::string selectedRows() {
    const std::set<int64_t>& rows = gTreeSelectedRows;
    std::string out = "[";
    for (auto it = rows.begin(); it != rows.end(); ++it) out += (it == rows.begin() ? "" : ", ") + std::to_string(*it);
    return out + "]";
}

// A missing document and an empty page both give an empty vector. A caller that must tell them
// apart has to test gLayoutDoc itself.
std::vector<PlotItem> currentItems() {
    const std::shared_ptr<LayoutDoc>& doc = gLayoutDoc;
    return doc ? doc->currentLayout().itemsList().toVector() : std::vector<PlotItem>{};
}

// An absent value prints as -1, which cannot be mistaken for the expected resolution of 128.
std::string layoutNumber(const std::optional<double>& v) { return scenarioValue(v.value_or(-1.0)); }

}  // namespace

// Drags one gate row from a two-row tree onto the page, then checks that exactly one plot item
// appeared at the default size and that no graph panel opened or closed on the way.
void scenarioTreeDragToLayoutWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT tree_drag_to_layout: ";
    const std::vector<std::string> names = fixtureSamples(run);
    // The document and its visibility are set before the chrome is built, so that the drop has a
    // page to land on.
    ensureDefaultLayoutDocWin();
    gLayoutVisible = true;
    const std::string gid = treeGate(names.at(0), "TreeGate");
    // The rows are written directly, which fixes the indexes: 0 is the sample and 1 is the gate,
    // hence the id gaterow:1 below.
    gGateTreeRows = std::vector<GateTreeRow>{sampleRow(names[0]), gateRow(names[0], gid, "TreeGate", {1, 0, 0, 1})};
    buildChrome(false);
    const std::optional<UIHit> hit = findHitById(gChrome->hits, "gaterow:1");
    if (!hit) failAndExitWin("UITEST FAIL: no gaterow:1 hit");
    const int32_t px = truncateToInt32Win(hit->x + 12), py = truncateToInt32Win(hit->y + hit->h * 0.5f);
    // A second area under the point could take the press, and the scenario would then test
    // something other than a row drag. Stopping here tells a bad click point from a failed drag.
    if (const auto other = otherHitAtPointWin("gaterow:1", px, py))
        failAndExitWin("UITEST FAIL: tree_drag_to_layout click point (" + std::to_string(px) + "," +
                       std::to_string(py) + ") unexpectedly collides with " + *other +
                       " — pick a point that hits only gaterow:1");
    // Taken before the press, so that both the start of the drag and the drop are measured against
    // the same number.
    const size_t before = gGraphPanels->size();
    sendLButtonDownWin(gWsHwnd, px, py);
    // Ten pixels on each axis is well beyond the 3 pixels named in the message, so the press turns
    // into a drag while the pointer is still near the row.
    sendMouseDragMoveWin(gWsHwnd, px + 10, py + 10);
    printScenarioLineWin(p + "after 3px超移動 panelCount=" + std::to_string(gGraphPanels->size()) + " (expect " +
                         std::to_string(before) + "=変化なし・ドラッグ中は誤ってパネルを開かない)");
    // The pointer is moved to the drop point before the release, so the drag has reached the
    // target when the button goes up.
    sendMouseDragMoveWin(gWsHwnd, 300, 200);
    sendLButtonUpWin(gWsHwnd, 300, 200);

    const std::vector<PlotItem> items = currentItems();
    // Here -1 means there is no layout document, while 0 means the document exists but the drop
    // added nothing.
    const int64_t count = gLayoutDoc.get() ? static_cast<int64_t>(items.size()) : -1;
    // An empty page yields a default item, so the report line can still be printed with "?" and -1
    // before the count check stops the run.
    const PlotItem item = items.empty() ? PlotItem() : items.back();
    const double w = item.w.value_or(-1.0), h = item.h.value_or(-1.0);
    const size_t after = gGraphPanels->size();
    // All values are printed ahead of the checks, so a failing run still leaves them in the log.
    // Of these, item count, size and panel count can stop the run; file id, channels and
    // resolution are reported for comparison.
    printScenarioLineWin(
        p + "after drop itemCount=" + std::to_string(count) + " (expect 1) fileId=" + item.fileId.value_or("?") +
        " (expect " + names[0] + ") xChan=" + std::to_string(item.xChan.value_or(-1)) +
        " (expect 0=defaultAxes FSC-A) yChan=" + std::to_string(item.yChan.value_or(-1)) +
        " (expect 2=defaultAxes "
        "SSC-A不在時のmin(2,chans.count-1)フォールバック・4段フォールバックがroot既定まで正しく遡った証拠) "
        "resolution=" +
        layoutNumber(item.resolution) + " (expect 128=既定固定) w=" + scenarioValue(w) + " h=" + scenarioValue(h) +
        " (expect 230,230=既定固定=layoutItemSizeLarge。#58修正でボタン追加(NativeShell "
        "addSelectedToLayout)と統一済み) "
        "panelCountAfterDrop=" +
        std::to_string(after) + " (expect " + std::to_string(before) + "=ドロップ自体もパネルを開かない)");
    if (count != 1)
        failAndExitWin("UITEST FAIL: tree_drag_to_layout itemCount=" + std::to_string(count) + " expected 1");
    // Exact comparison works because 230 is exactly representable as a double. A missing width or
    // height has become -1 and fails here too.
    if (w != 230 || h != 230)
        failAndExitWin("UITEST FAIL: tree_drag_to_layout size w=" + scenarioValue(w) + " h=" + scenarioValue(h) +
                       " expected 230,230");
    if (after != before) failAndExitWin("UITEST FAIL: tree_drag_to_layout drop unexpectedly opened/closed a panel");
    // Rebuilt after the drop so that the image shows the resulting state.
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_tree_drag_to_layout", 1400, 900);
}

// Selects two sample rows, drags one of them and expects an item for each. The tree comes from
// rebuildGateTree here, so the row indexes have to be looked up.
void scenarioTreeDragMultiselectToLayoutWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT tree_drag_multiselect_to_layout: ";
    const std::vector<std::string> names = fixtureSamples(run);
    ensureDefaultLayoutDocWin();
    gLayoutVisible = true;
    rebuildGateTree();
    buildChrome(false);
    const std::optional<size_t> ia = indexOfSampleRowWin(names.at(0)), ib = indexOfSampleRowWin(names.at(1));
    if (!ia || !ib) failAndExitWin("UITEST FAIL: tree_drag_multiselect_to_layout rows A/B not found");
    // The selection is set directly, without clicks, and the press below lands on one of the
    // selected rows. Pressing there must carry both rows along, not just the one under the
    // pointer.
    gTreeSelectedRows = std::set<int64_t>{static_cast<int64_t>(*ia), static_cast<int64_t>(*ib)};
    const std::string rowId = "gaterow:" + std::to_string(*ia);
    const std::optional<UIHit> hit = findHitById(gChrome->hits, rowId);
    if (!hit) failAndExitWin("UITEST FAIL: no gaterow hit");
    const int32_t y = truncateToInt32Win(hit->y + hit->h * 0.5f);
    std::optional<int32_t> x;
    // Tries points from 4 pixels inside the left edge to 4 pixels inside the right edge, in steps
    // of 2, and stops at the first free one. A width of 100 tries offsets 4, 6, up to 96; a row
    // narrower than 8 pixels offers none.
    for (int32_t dx = 4; dx <= truncateToInt32Win(hit->w) - 4 && !x; dx += 2) {
        const int32_t candidate = truncateToInt32Win(hit->x) + dx;
        if (!otherHitAtPointWin(rowId, candidate, y)) x = candidate;
    }
    if (!x) {
        // Lists the areas crossing the row at this height, so the failure message shows what
        // covers it.
        const std::vector<std::string> colliding = hitIdsWin(hitsAtRowPointWin(gChrome->hits, *hit, y));
        failAndExitWin("UITEST FAIL: tree_drag_multiselect_to_layout 行内に他ヒットと重ならないクリック点が無い(hits=" +
                       scenarioList(colliding) + ")");
    }
    printScenarioLineWin(p + "(0)クリック点を自動選定 x=" + std::to_string(*x) + " (行x=" + scenarioFloatWin(hit->x) +
                         " w=" + scenarioFloatWin(hit->w) + "・他ヒットと非衝突)");
    sendLButtonDownWin(gWsHwnd, *x, y);
    // Read between the press and the first move, because the selection has to be captured at mouse
    // down. A count of 2 shows that both rows were captured.
    const size_t snapshot = gCrossWinDragSelectedRowsSnapshot->size();
    printScenarioLineWin(p + "(1)mousedown直後 snapshot.count=" + std::to_string(snapshot) + " (expect 2)");
    if (snapshot != 2) failAndExitWin("UITEST FAIL: tree_drag_multiselect_to_layout (1) snapshot not captured");
    sendMouseDragMoveWin(gWsHwnd, *x + 10, y + 10);
    sendMouseDragMoveWin(gWsHwnd, 300, 200);
    sendLButtonUpWin(gWsHwnd, 300, 200);

    const std::vector<PlotItem> items = currentItems();
    std::vector<std::string> fileIds;
    for (const PlotItem& item : items) fileIds.push_back(item.fileId.value_or("?"));
    // Sorting both lists makes the comparison independent of the order in which items were added.
    // The same file dropped twice still fails, since [A, A] differs from [A, B].
    std::sort(fileIds.begin(), fileIds.end());
    std::vector<std::string> wanted = {names[0], names[1]};
    std::sort(wanted.begin(), wanted.end());
    printScenarioLineWin(p + "(2)複数選択ドロップ後 itemCount=" + std::to_string(items.size()) +
                         " (expect 2) fileIds=" + scenarioList(fileIds) + " (expect [" + names[0] + ", " + names[1] +
                         "].sorted())");
    if (items.size() != 2 || fileIds != wanted)
        failAndExitWin("UITEST FAIL: tree_drag_multiselect_to_layout (2) item count/fileId mismatch");
    // Indexing 0 and 1 is valid because the check above has already required exactly two items.
    const double x0 = items[0].x.value_or(-1.0), y0 = items[0].y.value_or(-1.0);
    const double x1 = items[1].x.value_or(-1.0), y1 = items[1].y.value_or(-1.0);
    printScenarioLineWin(p + "(3)グリッド配置 item0=(" + scenarioValue(x0) + "," + scenarioValue(y0) + ") item1=(" +
                         scenarioValue(x1) + "," + scenarioValue(y1) + ") (expect y0==y1・x1>x0=横に並ぶ)");
    // The items must share a row, the first one to the left. If both x values were absent they
    // would both be -1, and the strict comparison would fail.
    if (!(y0 == y1 && x0 < x1)) failAndExitWin("UITEST FAIL: tree_drag_multiselect_to_layout (3) grid layout mismatch");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_tree_drag_multiselect_to_layout", 1400, 900);
    dumpLayoutRenderRGBAWin(run.outDir, "01_tree_drag_multiselect_to_layout", 1400, 900);
}

// Each step starts from the selection the previous one left behind, so the order of the clicks
// matters. Results are printed beside their expected values; a missing row hit is what ends the
// run early.
void scenarioTreeClickSelectDblclickOpenWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT tree_click_select_dblclick_open: ";
    const std::vector<std::string> names = fixtureSamples(run);
    const std::string gid = treeGate(names.at(0), "TreeGate2");
    gGateTreeRows = std::vector<GateTreeRow>{sampleRow(names[0]), gateRow(names[0], gid, "TreeGate2", {1, 0, 0, 1}),
                                             sampleRow(names.at(1))};
    buildChrome(false);
    // These points are computed once and reused for all later clicks, which holds as long as the
    // three rows keep their places when the chrome is rebuilt.
    const auto p0 = gateRowClickPointWin(0), p1 = gateRowClickPointWin(1), p2 = gateRowClickPointWin(2);
    size_t before = gGraphPanels->size();
    click(p0);
    printScenarioLineWin(p + "sample単クリック selectedRows=" + selectedRows() +
                         " (expect [0]) panelCount変化なし=" + scenarioValue(gGraphPanels->size() == before) +
                         " (expect true) gSelectedSample=" + gSelectedSample.get() + " (expect " + names[0] + ")");
    // Rebuilding between inputs lets the next click meet areas that match the new selection.
    buildChrome(false);
    click(p1);
    printScenarioLineWin(p + "gate単クリック selectedRows=" + selectedRows() + " (expect [1]) panelCount変化なし=" +
                         scenarioValue(gGraphPanels->size() == before) + " (expect true)");
    buildChrome(false);
    // The key state is set before the click and cleared right after it, or later clicks would
    // count as modified too. The range runs from row 1, the last plain click, to row 2, so row 0
    // stays out.
    setKeyDownStateWin(VK_SHIFT, true);
    click(p2);
    setKeyDownStateWin(VK_SHIFT, false);
    printScenarioLineWin(p + "Shift+クリック selectedRows=" + selectedRows() + " (expect [1, 2])");
    buildChrome(false);
    // Ctrl toggles a single row: the first such click on row 0 turns [1, 2] into [0, 1, 2], and
    // the second one turns it back.
    setKeyDownStateWin(VK_CONTROL, true);
    click(p0);
    setKeyDownStateWin(VK_CONTROL, false);
    printScenarioLineWin(p + "Ctrl+クリック(追加) selectedRows=" + selectedRows() + " (expect [0, 1, 2])");
    buildChrome(false);
    setKeyDownStateWin(VK_CONTROL, true);
    click(p0);
    setKeyDownStateWin(VK_CONTROL, false);
    printScenarioLineWin(p + "Ctrl+クリック(解除) selectedRows=" + selectedRows() + " (expect [1, 2])");

    // Returns "nil" both when there are no panels and when the last panel has no popId, so the
    // panel count printed beside it is needed to show that a panel really opened.
    const auto lastPopId = [] {
        const std::vector<GraphPanelState>& panels = gGraphPanels;
        return panels.empty() || !panels.back().popId ? std::string("nil") : *panels.back().popId;
    };
    buildChrome(false);
    before = gGraphPanels->size();
    sendDoubleClickWin(gWsHwnd, p0.first, p0.second);
    printScenarioLineWin(p + "sampleダブルクリック panelCount before=" + std::to_string(before) +
                         " after=" + std::to_string(gGraphPanels->size()) +
                         " (expect +1) newPanelPopId=" + lastPopId() + " (expect nil)");
    buildChrome(false);
    // The baseline is taken again because the sample's double-click is expected to have added a
    // panel: n becomes n + 1 there and n + 2 here.
    before = gGraphPanels->size();
    sendDoubleClickWin(gWsHwnd, p1.first, p1.second);
    printScenarioLineWin(p + "gateダブルクリック panelCount before=" + std::to_string(before) +
                         " after=" + std::to_string(gGraphPanels->size()) +
                         " (expect +1) newPanelPopId=" + lastPopId() + " (expect " + gid + ")");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_tree_click_select_dblclick_open", 1400, 900);
}

// Covers three stages: how a row selection splits into files and gates, which target the Delete
// key picks, and how two deletions share one undo step.
void scenarioTreeDeleteKeySemanticsWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT tree_delete_key_semantics: ";
    const std::vector<std::string> names = fixtureSamples(run);
    const std::string a = names.at(0), b = names.at(1);
    const std::string gidA = treeGate(a, "GA"), gidB = treeGate(b, "GB");
    // The index sets below refer to this order: 0 is sample a, 1 its gate, 2 sample b, 3 its gate.
    gGateTreeRows = std::vector<GateTreeRow>{sampleRow(a), gateRow(a, gidA, "GA", {1, 0, 0, 1}), sampleRow(b),
                                             gateRow(b, gidB, "GB", {0, 1, 0, 1})};
    // Takes the split by value, so sorting does not reorder the caller's copy.
    const auto sortedSamples = [](TreeSelectionSplitWin split) {
        std::sort(split.samples.begin(), split.samples.end());
        return split.samples;
    };
    // Row 0 is a file and row 3 a gate of the other sample. The split reports both kinds; ignoring
    // gates in a mixed selection is left to its caller.
    TreeSelectionSplitWin c = splitTreeSelectionWin({0, 3});
    printScenarioLineWin(p + "混在選択(ファイル+ゲート)の生分類 fileIds=" + scenarioList(sortedSamples(c)) +
                         " (expect [" + a + "]) gates=" + std::to_string(c.gates.size()) +
                         " (expect 1=分類自体はゲートも見つける・除外は呼び出し側の責務)");
    c = splitTreeSelectionWin({1, 3});
    printScenarioLineWin(p + "ゲートのみ複数選択 gateCount=" + std::to_string(c.gates.size()) +
                         " (expect 2) fileIdsEmpty=" + scenarioValue(c.samples.empty()) + " (expect true)");
    c = splitTreeSelectionWin({0, 2});
    std::vector<std::string> both = {a, b};
    std::sort(both.begin(), both.end());
    printScenarioLineWin(p + "ファイルのみ複数選択 fileIds=" + scenarioList(sortedSamples(c)) + " (expect " +
                         scenarioList(both) + ")");

    // Both possible targets are set up first and then removed one at a time, plot gate before tree
    // selection. The expected target moves from gateInPlot to treeSelection to none.
    gTreeSelectedRows = std::set<int64_t>{0};
    openGraphPanelWin(a, std::nullopt);
    if (gGraphPanels->empty()) failAndExitWin("UITEST FAIL: no panel");
    gGraphPanels->back().selectedGateId = gidA;
    printScenarioLineWin(p + "プロット選択+ツリー選択 両方存在 target=" +
                         deleteKeyTargetTextWin(lastGraphPanelEntryWin()) + " (expect gateInPlot(" + a + "," + gidA +
                         ")=プロット優先)");
    gGraphPanels->back().selectedGateId = std::nullopt;
    printScenarioLineWin(p + "プロット選択解除後 target=" + deleteKeyTargetTextWin(lastGraphPanelEntryWin()) +
                         " (expect treeSelection)");
    // The panel is still open at this point, so the expected "none" also shows that a panel
    // without a selected gate is no target.
    gTreeSelectedRows = std::set<int64_t>{};
    printScenarioLineWin(p + "両方空 target=" + deleteKeyTargetTextWin(lastGraphPanelEntryWin()) +
                         " (expect none)");

    // Comparing with a starting count keeps the check independent of undo steps recorded earlier.
    const int64_t before = workspaceUndoStepsWin();
    // One snapshot precedes both deletions and must be the sole push. If each deletion pushed its
    // own as well, the count would rise by 3 instead of 1.
    pushGateUndoSnapshotWin();
    performDeleteGateInScopeWin(a, gidA, false);
    performDeleteGateInScopeWin(b, gidB, false);
    printScenarioLineWin(
        p + "2ゲート一括削除後 undoCount=" + std::to_string(workspaceUndoStepsWin()) + " (expect " +
        std::to_string(before + 1) + "=1回のみpush) gidA残存=" + scenarioValue(gateObjForSampleWin(a, gidA) != nullptr) +
        " (expect false) gidB残存=" + scenarioValue(gateObjForSampleWin(b, gidB) != nullptr) + " (expect false)");
    // The snapshot predates both deletions, so a single undo has to bring back both gates.
    undoWorkspaceWin();
    printScenarioLineWin(p + "Ctrl+Z1回で両方復元 gidA=" + scenarioValue(gateObjForSampleWin(a, gidA) != nullptr) +
                         " (expect true) gidB=" + scenarioValue(gateObjForSampleWin(b, gidB) != nullptr) + " (expect true)");
}
