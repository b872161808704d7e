// The gate tree's Delete key target and the panels that close with a
// deleted population; the sample list's sort order and its column headers;
// renaming, recolouring and deleting a gate of the All Samples scope, and
// the gate menu's colour entry.

#include <chrono>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/GateContextMenu.h"
#include "OrvantaWinApp/graphpanels/GateDelete.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/graphpanels/LinkedGateEdits.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateTree.h"

namespace {

// Uses the same range on both axes, channels 0 and 2. With apply on, the gate also goes to the
// other samples as linked copies, which the rename, colour and delete checks need; with it off,
// only the given sample is meant to get it.
std::string rectGate(const std::string& sample, const std::string& name, double lo, double hi, bool apply) {
    return addRectGateWin(sample, 0, 2, false, lo, hi, lo, hi, std::nullopt, name, true, apply, true);
}

// The last return is a fallback: whatever is neither a gate in a plot nor the tree selection reads
// "none".
std::string targetText(const DeleteKeyTargetWin& t) {
    if (const auto* g = std::get_if<DeleteKeyTargetWin::GateInPlot>(&t.target))
        return "gateInPlot(fileId: \"" + g->fileId + "\", gateId: \"" + g->gateId + "\")";
    if (std::holds_alternative<DeleteKeyTargetWin::TreeSelection>(t.target)) return "treeSelection";
    return "none";
}

// The call takes no arguments: the order follows gSortOrder and gSortReverse as they are at that
// moment, so a scenario can set them and call this again without rebuilding the chrome.
std::vector<std::string> sortedIds() {
    std::vector<std::string> ids;
    for (const GateTreeSampleEntry& entry : sortedSampleEntriesWin()) ids.push_back(entry.first);
    return ids;
}

// The centre is looked up anew for each click, since a click on a header can change the sort and
// with it the chrome. The failure text names the sort headers, so it fits only those ids.
void clickHit(const std::string& id) {
    const auto centre = wsChromeHitCentreWin(id);
    if (!centre) failAndExitWin("UITEST FAIL: no sort:name/sort:date hit");
    sendLButtonDownWin(gWsHwnd, centre->first, centre->second);
    sendLButtonUpWin(gWsHwnd, centre->first, centre->second);
}

std::string fieldOr(const GateObj* gate, bool name) {
    if (!gate) return "??";
    const std::optional<std::string>& v = name ? gate->name : gate->color;
    return v ? *v : std::string("??");
}

}  // namespace

// Follows one gate from tree selection to deletion: the selected row must be the Delete key's
// target, must be classed as a gate, and deleting it must also close the panel open on its
// population. Each stage stops the run on a mismatch, since the next one builds on it.
void scenarioGateDeleteKeyTargetWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_delete_key_target: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs_delkey").string());
    const std::string a = names.at(0);
    const std::string gid = rectGate(a, "DelGate", 1000, 5000, false);
    rebuildGateTree();
    buildChrome(false);
    // With no panels there can be no gate selected in a plot, which leaves the tree selection as
    // the one candidate for the Delete key.
    gGraphPanels = std::vector<GraphPanelState>{};
    const std::optional<size_t> row = indexOfGateRowWin(a, gid);
    if (!row) failAndExitWin("UITEST FAIL: gate_delete_key_target row not found");
    // Replaces the whole selection, so the split below must give exactly one gate and no samples.
    gTreeSelectedRows = std::set<int64_t>{static_cast<int64_t>(*row)};

    // This call returns the Delete key's target, the value under test, and not a panel.
    const DeleteKeyTargetWin target = lastGraphPanelEntryWin();
    printScenarioLineWin(p + "(1)ツリー選択が対象と判定 target=" + targetText(target) + " (expect treeSelection)");
    if (!std::holds_alternative<DeleteKeyTargetWin::TreeSelection>(target.target))
        failAndExitWin("UITEST FAIL: gate_delete_key_target wrong target");
    const TreeSelectionSplitWin split = splitTreeSelectionWin(gTreeSelectedRows);
    std::string gates = "[";
    // The std::string wrapper is needed because the conditional yields a character pointer, and
    // two of those cannot be added.
    for (size_t i = 0; i < split.gates.size(); ++i)
        gates += (i ? ", " : "") + std::string("(\"") + split.gates[i].first + "\", \"" + split.gates[i].second + "\")";
    gates += "]";
    printScenarioLineWin(p + "(2)ゲートとして分類 fileIds=" + scenarioList(split.samples) + " gates=" + gates +
                         " (expect fileIds=[] gates=1件)");
    // Compares the sample and gate ids as a pair, so the right gate id under another sample would
    // fail as well.
    if (!split.samples.empty() || split.gates.size() != 1 || split.gates[0] != std::make_pair(a, gid))
        failAndExitWin("UITEST FAIL: gate_delete_key_target classification mismatch");

    // The panel is opened on the gate's own population before the deletion, so there is something
    // that has to close with it.
    openGraphPanelWin(a, gid);
    const bool opened = !gGraphPanels->empty();
    // The id is kept, not a reference to the panel, because the deletion is expected to remove the
    // panel from the list. -1 is just a placeholder, as the run stops below when nothing was
    // opened.
    const int64_t openedId = opened ? gGraphPanels->back().id : -1;
    printScenarioLineWin(p + "(3)削除前にパネルを開けた panelId=" +
                         (opened ? "Optional(" + std::to_string(openedId) + ")" : std::string("nil")) +
                         " (expect non-nil)");
    if (!opened) failAndExitWin("UITEST FAIL: gate_delete_key_target panel not opened");
    performDeleteGateInScopeWin(a, gid, true);
    const bool stillExists = gateObjForSampleWin(a, gid) != nullptr;
    printScenarioLineWin(p + "(4)削除実行後にゲートが消える stillExists=" + scenarioValue(stillExists) +
                         " (expect false)");
    if (stillExists) failAndExitWin("UITEST FAIL: gate_delete_key_target gate not deleted");
    bool stillOpen = false;
    // Searches for that id instead of testing for an empty list, so only the panel of the deleted
    // population counts.
    for (const GraphPanelState& panel : gGraphPanels.get()) stillOpen = stillOpen || panel.id == openedId;
    printScenarioLineWin(p + "(5)削除された母集団のパネルが自動で閉じる panelStillOpen=" + scenarioValue(stillOpen) +
                         " (expect false)");
    if (stillOpen)
        failAndExitWin("UITEST FAIL: gate_delete_key_target panel not closed after gate deletion (PARITY-6)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_gate_delete_key_target", 1400, 900);
}

// Covers the sort order first, set through the globals and then by real clicks on the headers, and
// after that the gate operations that must reach the linked gates on samples B and C.
void scenarioGatetreeSortAndMenuWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gatetree_sort_and_menu: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string a = names.at(0), b = names.at(1), c = names.at(2);
    const auto at = [](int seconds) { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); };
    // The dates run against the name order on purpose: A 300, B 100, C 200. Ascending gives B, C,
    // A and descending A, C, B, both different from A, B, C by name, so each printed list shows
    // which key and direction were used.
    gSampleDates->insert_or_assign(a, at(300));
    gSampleDates->insert_or_assign(b, at(100));
    gSampleDates->insert_or_assign(c, at(200));

    gSortOrder = std::string("name");
    gSortReverse = false;
    printScenarioLineWin(p + "name昇順=" + scenarioList(sortedIds()) + " (expect [A, B, C])");
    gSortOrder = std::string("date");
    printScenarioLineWin(p + "date昇順=" + scenarioList(sortedIds()) + " (expect [B, C, A]=最古→最新)");
    gSortReverse = true;
    printScenarioLineWin(p + "date降順=" + scenarioList(sortedIds()) + " (expect [A, C, B])");
    // The chrome is built with the date column active and ascending. The hit width is measured in
    // that state, and it is also the starting point for the clicks below.
    gSortReverse = false;
    buildChrome(false);
    const std::optional<UIHit> nameHit = findHitById(gChrome->hits, "sort:name");
    const std::optional<UIHit> dateHit = findHitById(gChrome->hits, "sort:date");
    if (!nameHit || !dateHit) failAndExitWin("UITEST FAIL: no sort:name/sort:date hit");
    printScenarioLineWin(p + "(4)dateHit width=" + scenarioFloatWin(dateHit->w) +
                         " (expect > 32, arrow-aware column width)");
    // Written as a negated "greater than", so a width of exactly 32 fails too.
    if (!(dateHit->w > 32))
        failAndExitWin("UITEST FAIL: gatetree_sort_and_menu (4) dateHit width still fixed at old 32px value");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_date_sort_arrow_visible", 1400, 900);
    // The three clicks go from date ascending to name ascending, then name descending, then date
    // ascending. The last one shows the reset, because the direction was reversed just before it;
    // at the first click it was already false.
    clickHit("sort:name");
    printScenarioLineWin(p + "sort:name実クリック後 gSortOrder=" + gSortOrder.get() + " (expect name) gSortReverse=" +
                         scenarioValue(gSortReverse.get()) + " (expect false=別列切替は常に昇順から)");
    clickHit("sort:name");
    printScenarioLineWin(p + "同列(sort:name)再クリック後 gSortReverse=" + scenarioValue(gSortReverse.get()) +
                         " (expect true=方向反転)");
    clickHit("sort:date");
    printScenarioLineWin(p + "別列(sort:date)クリック後 gSortOrder=" + gSortOrder.get() +
                         " (expect date) gSortReverse=" + scenarioValue(gSortReverse.get()) +
                         " (expect false=切替時にリセット)");

    const std::string gid = rectGate(a, "MenuGate", 1000, 5000, true);
    // The link id is read while the gate still exists. After the deletion it could no longer be
    // taken from A, yet it is needed to look for the linked gates left on B and C.
    const std::optional<std::string> link = gateObjForSampleWin(a, gid) ? gateObjForSampleWin(a, gid)->linkId : std::nullopt;
    commitGateRenameWin(a, gid, "Renamed");
    printScenarioLineWin(p + "after setGateNameWin ownName=" + fieldOr(gateObjForSampleWin(a, gid), true) +
                         " (expect Renamed) 兄弟Bへ伝播=" + fieldOr(findGateWithSameLink(b, link), true) +
                         " (expect Renamed)");
    // The colour is read back on C where the name was read on B, so between them the two edits
    // touch both linked samples.
    commitGateColorWin(a, gid, "#123456");
    printScenarioLineWin(p + "after setGateColorWin ownColor=" + fieldOr(gateObjForSampleWin(a, gid), false) +
                         " (expect #123456) 兄弟Cへ伝播=" + fieldOr(findGateWithSameLink(c, link), false) +
                         " (expect #123456)");
    // Asked for before the deletion, because the wording depends on the scope of a gate that must
    // still exist. No message prints as an empty text.
    printScenarioLineWin(p + "deleteGateConfirmMessageWin(All Samplesスコープ)=\"" +
                         deleteGateConfirmMessageWin(a, gid).value_or("") + "\" (expect 全サンプルから削除を含む文言)");
    performDeleteGateInScopeWin(a, gid, true);
    // Here null is the wanted result: the gate must be gone from A by its id and from B by its
    // link.
    printScenarioLineWin(
        p + "after performDeleteGateInScopeWin ownRemoved=" + scenarioValue(gateObjForSampleWin(a, gid) == nullptr) +
        " (expect true) siblingBRemoved=" + scenarioValue(findGateWithSameLink(b, link) == nullptr) +
        " (expect true=スコープ内全ファイルから削除)");

    // A second gate is needed because the first has just been deleted. Its range and name differ
    // from those of the first.
    const std::string gid2 = rectGate(a, "CtxMenuGate2", 2000, 6000, true);
    // The menu handler receives only the window and the chosen offset, so the gate it acts on has
    // to be put here first. The handler is expected to clear it, so that a later choice cannot act
    // on an old gate.
    gGateCtxMenuPending = GateRefWin{a, gid2};
    applyGateContextMenuChoiceWin(gWsHwnd, 1);
    const std::optional<GateRefWin>& pending = gGateCtxMenuPending;
    const bool open = gColorPickerPanel->has_value();
    const bool hosted = gColorPickerHost.get() == gWsHwnd.get();
    printScenarioLineWin(
        p + "applyGateContextMenuChoiceWin(1)経由 gGateCtxMenuPending after=" +
        (pending ? "Optional((\"" + pending->fileId + "\", \"" + pending->gateId + "\"))" : std::string("nil")) +
        " (expect nil=消費後リセット) colorPickerOpen=" + scenarioValue(open) +
        " host==owner=" + scenarioValue(hosted));
    // All three must hold: the pending gate used up, a picker open, and that picker hosted by the
    // window passed in.
    if (pending || !open || !hosted)
        failAndExitWin("UITEST FAIL: gatetree_sort_and_menu (4) dispatcher offset-1 path broken");
    // The picker is closed before the image is taken, so no panel is left open at the end of the
    // scenario.
    closeColorPickerPanelWin(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_gatetree_sort_and_menu", 1400, 900);
}
