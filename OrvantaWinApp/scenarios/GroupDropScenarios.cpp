// Gate tree rows dragged onto group pills, and samples imported into a
// document whose groups and All Samples tab carry gates; the folder scan
// and relink pass when every sample is found.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/GateScope.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/SampleRelink.h"
#include "base/FileIO.h"

namespace fs = std::filesystem;

namespace {

// Builds small fixture samples, gates and groups in the shared workspace state, then drags tree
// rows with synthetic mouse input or calls the import and scan functions directly. Results are
// read back from the globals, chiefly gGroups and gFlowWs, and printed next to the expected
// values; several checks also end the run on a mismatch. A drag depends on an order: state changes
// first, then the gate tree is rebuilt, then the chrome, and only then are rows and pills looked
// up by hit id. Groups are addressed by index from 0, while the gates' groupId for the first group
// is expected to be 1.
std::string optionalNumber(const std::optional<int64_t>& v) {
    return v ? "Optional(" + std::to_string(*v) + ")" : std::string("nil");
}

std::string textOrNil(const std::optional<std::string>& v) { return v ? *v : std::string("nil"); }

// Returns a copy, and an empty list for an index past the end, so a group that is missing prints
// as empty instead of being read out of range.
std::vector<std::string> groupFiles(size_t index) {
    const std::vector<WsGroup>& groups = gGroups;
    return index < groups.size() ? groups[index].fileNames : std::vector<std::string>{};
}

// The number is the row's index in the current gate tree, so the id goes stale once the tree is
// rebuilt with other rows.
std::string rowHitId(size_t row) { return "gaterow:" + std::to_string(row); }

// Ends the run when the hit is absent, so callers can use the pair without a test of their own.
std::pair<int32_t, int32_t> requireCentre(const std::string& id) {
    const auto centre = wsChromeHitCentreWin(id);
    if (!centre) failAndExitWin("UITEST FAIL: missing hit " + id);
    return *centre;
}

// Press on the row, a move of 10 pixels right and down, then a move and the
// release on the target.
void dragBetween(std::pair<int32_t, int32_t> from, std::pair<int32_t, int32_t> to) {
    sendLButtonDownWin(gWsHwnd, from.first, from.second);
    sendMouseDragMoveWin(gWsHwnd, from.first + 10, from.second + 10);
    sendMouseDragMoveWin(gWsHwnd, to.first, to.second);
    sendLButtonUpWin(gWsHwnd, to.first, to.second);
    // Later steps find rows and pills through the chrome's hits, so it is rebuilt before returning
    // and the next lookup reflects the drop.
    buildChrome(false);
}

// Turns the predicate into a row index at the time of the drag. An earlier drop may have added
// rows, so an index kept from before could name a different one.
void dragGateRowToHitWin(const std::function<bool(const GateTreeRow&)>& accept, const std::string& target) {
    const std::optional<size_t> row = gateTreeRowIndexWin(accept);
    if (!row) failAndExitWin("UITEST FAIL: missing hit gaterow:?");
    dragBetween(requireCentre(rowHitId(*row)), requireCentre(target));
}

// Uses the same lo and hi on both axes, giving a square: 1000 and 5000 span 1000 to 5000 each way.
// Leaving parent out makes a gate at the root.
std::string rectGate(const std::string& sample, const std::string& name, double lo, double hi,
                     const std::optional<std::string>& parent = std::nullopt, bool apply = true) {
    return addRectGateWin(sample, 0, 2, false, lo, hi, lo, hi, parent, name, true, apply, true);
}

// Returns a copy, so a result taken before a drop stays as it was and can be compared with the
// later state. No workspace and an unknown sample both give an empty map.
std::map<std::string, GateObj> gatesOf(const std::string& sample) {
    const std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow || !flow->files.count(sample)) return {};
    return flow->files.at(sample).gates;
}

// "nil" stands for three cases: no id, no such gate in the sample, and a gate without a name.
std::string nameOfGate(const std::string& sample, const std::optional<std::string>& id) {
    if (!id) return "nil";
    const GateObj* gate = gateObjForSampleWin(sample, *id);
    return gate && gate->name ? *gate->name : std::string("nil");
}

// The returned path is what the import takes; afterwards the sample goes by its file name, such as
// GA.fcs. The callers create the folder beforehand.
std::string fixtureFile(const fs::path& folder, const std::string& name) {
    return writeFixtureFcsFileWin(name, folder.string(), fixtureEventsWin(), fixtureChannelsWin(),
                                  fixtureSpilloverWin());
}

}  // namespace

// Drops file A, a gate of A, file B and file C in that order. The gate has to reach the group
// before B does, because B's drop is expected to bring a copy of the group's gate with it.
void scenarioGroupDragdropWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT group_dragdrop: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string a = names.at(0), b = names.at(1), c = names.at(2);
    addGroupWin("G1", {}, true);
    // -1 is the index of the All Samples pill. With it active the gate made next belongs to no
    // group, which the check for a nil original groupId relies on.
    gActiveGroup = -1;
    const std::string gid = rectGate(a, "TplGate", 1000, 5000);
    // The tree is rebuilt after the gate exists so that it has a row, and the chrome after the
    // tree so that the row has a hit to press.
    rebuildGateTree();
    buildChrome(false);

    dragGateRowToHitWin(sampleRowPredicateWin(a), "group:0");
    printScenarioLineWin(p + "after file A drop gGroups[0].fileNames=" + scenarioList(groupFiles(0)) + " (expect [" +
                         a + "])");
    dragGateRowToHitWin(gateRowPredicateWin(a, gid), "group:0");
    {
        // Both gates are looked up after the drop, so the pointers refer to the map as it is now
        // and not as it was before a copy was added.
        const GateObj* orig = gateObjForSampleWin(a, gid);
        const GateObj* copy = sampleGateWithGroupWin(a, 1, gid);
        printScenarioLineWin(p + "after gate drop origGroupId=" + optionalNumber(orig ? orig->groupId : std::nullopt) +
                             " (expect nil=元ゲートは不変) newCopyExists=" + scenarioValue(copy != nullptr) +
                             " (expect true) newCopyGroupId=" + optionalNumber(copy ? copy->groupId : std::nullopt) +
                             " (expect 1) newCopyLinkIdDiffersFromOrig=" +
                             scenarioValue(copy && orig && copy->linkId != orig->linkId) + " (expect true=独立コピー)");
    }
    dragGateRowToHitWin(sampleRowPredicateWin(b), "group:0");
    // Group 1 in the lookup is the first group, index 0 in gGroups. No gate id is given, as any
    // gate of that scope on B will do.
    printScenarioLineWin(p + "after file B drop gGroups[0].fileNames=" + scenarioList(groupFiles(0)) + " (expect [" +
                         a + ", " + b + "]) BにG1スコープの複製=" +
                         scenarioValue(sampleGateWithGroupWin(b, 1, std::nullopt) != nullptr) + " (expect true)");
    // A copy by value, taken before the drop; a reference would follow the change and make the
    // comparison meaningless.
    const std::vector<WsGroup> before = gGroups;
    dragGateRowToHitWin(sampleRowPredicateWin(c), "group:-1");
    // Sizes are compared first. The flag is also part of the loop condition, so the loop does not
    // start when they differ and stops at the first group whose files changed.
    bool unchanged = before.size() == gGroups->size();
    for (size_t i = 0; unchanged && i < before.size(); ++i) unchanged = before[i].fileNames == groupFiles(i);
    printScenarioLineWin(p + "file→All Samples drop groupsUnchanged=" + scenarioValue(unchanged) +
                         " (expect true=All Samplesピルはファイルドロップ非対応)");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_group_dragdrop", 1400, 900);
}

// Covers two selections: two files, which must both join the group, and a file with a gate, where
// only the file may have an effect. The second uses a new group, so its file list starts empty.
void scenarioGroupDragdropMultiselectWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT group_dragdrop_multiselect: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string a = names.at(0), b = names.at(1), c = names.at(2);
    addGroupWin("G1", {}, true);
    gActiveGroup = -1;
    const std::string gid = rectGate(a, "MSGate", 1000, 5000);
    rebuildGateTree();
    buildChrome(false);

    const std::optional<size_t> rowA = indexOfSampleRowWin(a), rowB = indexOfSampleRowWin(b);
    if (!rowA || !rowB) failAndExitWin("UITEST FAIL: group_dragdrop_multiselect rows A/B not found");
    // The selection holds row indexes, so it is set only after the rebuild above; another rebuild
    // with different rows would make it point elsewhere.
    gTreeSelectedRows = std::set<int64_t>{static_cast<int64_t>(*rowA), static_cast<int64_t>(*rowB)};
    const auto fromA = wsChromeHitCentreWin(rowHitId(*rowA));
    const auto group0 = wsChromeHitCentreWin("group:0");
    if (!fromA || !group0) failAndExitWin("UITEST FAIL: group_dragdrop_multiselect missing hits (1)");
    // The gesture is written out instead of calling dragBetween, because the snapshot of selected
    // rows has to be read between the press and the first move.
    sendLButtonDownWin(gWsHwnd, fromA->first, fromA->second);
    const size_t snapshot = gCrossWinDragSelectedRowsSnapshot->size();
    printScenarioLineWin(p + "(1)mousedown直後 snapshot.count=" + std::to_string(snapshot) +
                         " (expect 2=複数選択がスナップショットされた)");
    // Ends here when the snapshot is not 2, since a drop of a single row would make the later file
    // list mismatch harder to trace.
    if (snapshot != 2) failAndExitWin("UITEST FAIL: group_dragdrop_multiselect (1) snapshot not captured");
    sendMouseDragMoveWin(gWsHwnd, fromA->first + 10, fromA->second + 10);
    sendMouseDragMoveWin(gWsHwnd, group0->first, group0->second);
    sendLButtonUpWin(gWsHwnd, group0->first, group0->second);
    buildChrome(false);
    std::vector<std::string> dropped = groupFiles(0), wanted = {a, b};
    // Both lists are sorted, so the check accepts the files in either order and tests only which
    // ones were added.
    std::sort(dropped.begin(), dropped.end());
    std::sort(wanted.begin(), wanted.end());
    printScenarioLineWin(p + "(2)複数選択ドロップ後 gGroups[0].fileNames=" + scenarioList(dropped) + " (expect [" + a +
                         ", " + b + "].sorted())");
    if (dropped != wanted) failAndExitWin("UITEST FAIL: group_dragdrop_multiselect (2) multi-file drop mismatch");

    // Gets index 1, hence the group:1 pill below. All Samples is made active again so that the
    // rows for C and for A's gate are both expected in the tree.
    addGroupWin("G2", {}, true);
    gActiveGroup = -1;
    rebuildGateTree();
    buildChrome(false);
    const std::map<std::string, GateObj> gatesBefore = gatesOf(a);
    // Looked up anew because the tree was rebuilt; the indexes used in the first part are not
    // carried over.
    const std::optional<size_t> rowC = indexOfSampleRowWin(c), rowGate = indexOfGateRowWin(a, gid);
    if (!rowC || !rowGate) failAndExitWin("UITEST FAIL: group_dragdrop_multiselect rows C/gate not found");
    gTreeSelectedRows = std::set<int64_t>{static_cast<int64_t>(*rowC), static_cast<int64_t>(*rowGate)};
    const auto fromC = wsChromeHitCentreWin(rowHitId(*rowC));
    const auto group1 = wsChromeHitCentreWin("group:1");
    if (!fromC || !group1) failAndExitWin("UITEST FAIL: group_dragdrop_multiselect missing hits (2)");
    // The press is on the file row, with the gate taking part only through the selection.
    dragBetween(*fromC, *group1);
    const std::vector<std::string> g2 = groupFiles(1);
    // Compares the whole map of A, so an added copy shows as well as a change to a gate already
    // there.
    const bool gatesUnchanged = gatesOf(a) == gatesBefore;
    printScenarioLineWin(p + "(3)ファイル+ゲート混在ドロップ後 G2.fileNames=" + scenarioList(g2) + " (expect [" + c +
                         "]) gatesUnchanged=" + scenarioValue(gatesUnchanged) +
                         " (expect true=ゲートは無視され複製されない)");
    if (g2 != std::vector<std::string>{c} || !gatesUnchanged)
        failAndExitWin("UITEST FAIL: group_dragdrop_multiselect (3) mixed selection mismatch");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_group_dragdrop_multiselect", 1400, 900);
}

// Drops a nested gate on a group that contains B but not A. On A the copy must hang under the
// existing Parent; on B, which has no gates, a Parent has to be created along with it.
void scenarioGateDragChildToGroupWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_drag_child_to_group: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs_gatechild").string());
    const std::string a = names.at(0), b = names.at(1);
    addGroupWin("GC1", {}, true);
    gActiveGroup = -1;
    // B joins before there are gates to inherit, and both gates below are made with apply off.
    // Otherwise B could already own a Parent, and the drop would not have to build one.
    addSamplesToGroupWin(0, {b}, true);
    const std::string pid = rectGate(a, "Parent", 1000, 5000, std::nullopt, false);
    const std::string cid = rectGate(a, "Child", 1500, 4500, pid, false);
    const size_t bBefore = gatesOf(b).size();
    printScenarioLineWin(p + "(0)前提確認 Bにまだ何のゲートも無い bGateCountBefore=" + std::to_string(bBefore) +
                         " (expect 0=自動伝播が発生していないこと)");
    // With gates already on B, finding Child there later would not show that the drop had put it
    // there, so the run stops.
    if (bBefore != 0)
        failAndExitWin("UITEST FAIL: gate_drag_child_to_group precondition violated, B already has gates");

    rebuildGateTree();
    buildChrome(false);
    const std::optional<size_t> row = indexOfGateRowWin(a, cid);
    if (!row) failAndExitWin("UITEST FAIL: gate_drag_child_to_group child row not found");
    gTreeSelectedRows = std::set<int64_t>{static_cast<int64_t>(*row)};
    // Takes the whole hit and not its centre, because the press goes 5 pixels in from the left
    // edge, halfway down. A row at x 40, y 100 with height 20 is pressed at 45, 110.
    const std::optional<UIHit> rowHit = findHitById(gChrome->hits, rowHitId(*row));
    const auto target = wsChromeHitCentreWin("group:0");
    if (!rowHit || !target) failAndExitWin("UITEST FAIL: gate_drag_child_to_group missing hits");
    // A value copy made before the drag. Comparing all of it afterwards catches a change to a
    // field of the original, not just its removal. The row found above shows that the gate exists.
    const GateObj childBefore = *gateObjForSampleWin(a, cid);
    dragBetween({truncateToInt32Win(rowHit->x + 5), truncateToInt32Win(rowHit->y + rowHit->h * 0.5f)}, *target);

    const GateObj* child = gateObjForSampleWin(a, cid);
    const bool intact = child && *child == childBefore;
    printScenarioLineWin(p + "(1)元のChildは無傷 stillHasOrigChild=" + scenarioValue(intact) +
                         " (expect true=既存ゲートは一切変更しない設計)");
    if (!intact) failAndExitWin("UITEST FAIL: gate_drag_child_to_group orig child mutated");

    // Kept in a local because the result of findOtherGateNamed points into this map. The id found
    // there is then used to fetch the gate from the live workspace.
    const std::map<std::string, GateObj> gatesOfA = gatesOf(a);
    const GateObj* other = findOtherGateNamed(gatesOfA, "Child", cid);
    const GateObj* aCopy = other ? gateObjForSampleWin(a, other->id) : nullptr;
    const std::optional<std::string> aParent = aCopy ? aCopy->parentId : std::nullopt;
    printScenarioLineWin(p + "(2)A自身の家系は再利用 found=" + scenarioValue(aCopy != nullptr) +
                         " parentId=" + textOrNil(aParent) + " 既存Parentを再利用=" + scenarioValue(aParent == pid) +
                         " 親名=" + nameOfGate(a, aParent) +
                         " (expect true/g?/true/Parent=可視な既存階層は再利用される)");
    // An empty optional is unequal to pid, so a copy placed at the root fails just like one placed
    // under a newly made Parent.
    if (!aCopy || aParent != pid)
        failAndExitWin("UITEST FAIL: gate_drag_child_to_group A側で既存Parentが再利用されていない(parentId=" +
                       textOrNil(aParent) + " 元Parent=" + pid + " 親名=" + nameOfGate(a, aParent) + ")");

    const GateObj* bCopy = findGateNamed(b, "Child");
    const std::optional<std::string> bParent = bCopy ? bCopy->parentId : std::nullopt;
    const std::string bParentName = nameOfGate(b, bParent);
    // aCopy cannot be null here, since the check above has ended the run in that case. Equal link
    // ids show that the copies on A and B belong together.
    const bool linkMatches = bCopy && bCopy->linkId == aCopy->linkId;
    printScenarioLineWin(p + "(3)Bへ祖先ごと伝播 found=" + scenarioValue(bCopy != nullptr) +
                         " parentId有り=" + scenarioValue(bParent.has_value()) + " 親名=" + bParentName +
                         " A側Parentとは別id=" + scenarioValue(bParent && *bParent != pid) +
                         " linkMatches=" + scenarioValue(linkMatches) +
                         " (expect true/true/Parent/true/true=Parent系列を持たないファイルには祖先ごと新設される)");
    // The parent on B must have the right name but a different id: the same id as pid would mean
    // that B's gate refers to A's Parent instead of one of its own.
    if (!bCopy || !bParent || bParentName != "Parent" || *bParent == pid || !linkMatches)
        failAndExitWin(
            "UITEST FAIL: gate_drag_child_to_group Bへ祖先ごと伝播されていない(parentId=" + textOrNil(bParent) +
            " 親名=" + bParentName + " link=" + textOrNil(bCopy ? bCopy->linkId : std::nullopt) + " vs " +
            textOrNil(aCopy->linkId) + ")");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_gate_drag_child_to_group", 1400, 900);
}

// Imports one file, gives it gates in the active group's scope, then imports a second. The second
// import has to keep the first file's gates and also pass the group's gate on to the new file.
void scenarioAddfcsGroupTemplateWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT addfcs_group_template: ";
    const fs::path folder = run.outDir / "fcs_addfcs";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string ga = fixtureFile(folder, "GA"), gb = fixtureFile(folder, "GB");
    addGroupWin("GTpl", {}, true);
    // Set before the first import, because the file is expected to join whichever group is active;
    // the gate made later takes its groupId from the same setting.
    gActiveGroup = 0;
    importFCSFilesWin(gWsFrameHwnd, {ga});
    printScenarioLineWin(p + "after add A gGroups[0].fileNames=" + scenarioList(groupFiles(0)) +
                         " (expect [GA.fcs]=アクティブグループへ自動追加)");
    const std::string gid = rectGate("GA.fcs", "Tpl", 1000, 5000);
    // Searches again on each call, so using it before and after the copy shows whether the
    // original's group changed. A missing gate also gives an empty value, printed as nil.
    const auto groupOf = [&](const std::string& id) {
        const GateObj* gate = gateObjForSampleWin("GA.fcs", id);
        return gate ? gate->groupId : std::nullopt;
    };
    printScenarioLineWin(p + "gid自体のgroupId(ゲート作成時点)=" + optionalNumber(groupOf(gid)) +
                         " (expect 1=newGateGroupIdWinによりgActiveGroup=0起因で既に付与済み)");
    copyGateToGroupScopeWin("GA.fcs", gid, gActiveGroup);
    // The original has groupId 1 too, so the group alone would not single out the copy; the
    // original's id is passed along with it.
    const GateObj* copy = sampleGateWithGroupWin("GA.fcs", 1, gid);
    printScenarioLineWin(p + "after copy origGroupId=" + optionalNumber(groupOf(gid)) +
                         " (expect 1=不変) 独立コピー追加=" + scenarioValue(copy != nullptr) +
                         " (expect true) 独立コピーgroupId=" + optionalNumber(copy ? copy->groupId : std::nullopt) +
                         " (expect 1)");
    importFCSFilesWin(gWsFrameHwnd, {gb});
    printScenarioLineWin(
        p + "after add B gGroups[0].fileNames=" + scenarioList(groupFiles(0)) +
        " (expect [GA.fcs, GB.fcs]) gFlowWsゲート保全=" + scenarioValue(gateObjForSampleWin("GA.fcs", gid) != nullptr) +
        " (expect true=以前はgFlowWs=nilで消えていたバグの回帰確認)");
    const GateObj* onB = sampleGateWithGroupWin("GB.fcs", 1, std::nullopt);
    printScenarioLineWin(p + "B宛G1スコープゲート適用=" + scenarioValue(onB != nullptr) +
                         " (expect true) groupId=" + optionalNumber(onB ? onB->groupId : std::nullopt) + " (expect 1)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_addfcs_group_template", 1400, 900);
}

// The counterpart without groups: a gate made while All Samples is active has no groupId, and a
// file imported afterwards must still inherit it.
void scenarioAddfcsAllsamplesTemplateWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT addfcs_allsamples_template: ";
    const fs::path folder = run.outDir / "fcs_addfcs_all";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string ax = fixtureFile(folder, "AX"), ay = fixtureFile(folder, "AY");
    // Starts from an empty workspace, without groups, sample names or registrations, so that
    // AY.fcs has nothing but the gate on AX.fcs to inherit from.
    gFlowWs = FlowWorkspace();
    gGroups = std::vector<WsGroup>{};
    gActiveGroup = -1;
    gSampleNames = docfield::Strings{};
    gRegisteredSamples = docfield::StringSet{};
    importFCSFilesWin(gWsFrameHwnd, {ax});
    const std::string gidX = rectGate("AX.fcs", "AllTpl", 1000, 5000);
    const GateObj* x = gateObjForSampleWin("AX.fcs", gidX);
    // A missing gate prints unique as true, which is the opposite of the expected value, so it
    // cannot pass for a correct result.
    printScenarioLineWin(p + "gidX groupId=" + optionalNumber(x ? x->groupId : std::nullopt) +
                         " (expect nil=All Samplesスコープ) unique=" + scenarioValue(!x || x->unique) +
                         " (expect false)");
    importFCSFilesWin(gWsFrameHwnd, {ay});
    // The empty group here means All Samples scope, not any group, and the empty id puts no
    // particular gate in question.
    const GateObj* inherited = sampleGateWithGroupWin("AY.fcs", std::nullopt, std::nullopt);
    printScenarioLineWin(p + "after add Y AllSamplesテンプレ継承=" + scenarioValue(inherited != nullptr) +
                         " (expect true=新規ファイル読込時に自動継承) name=" +
                         textOrNil(inherited ? inherited->name : std::nullopt) + " (expect AllTpl)");
    // The name is checked as well, so that some other ungrouped gate on the new file does not
    // count as the inherited one.
    if (!inherited || inherited->name != std::optional<std::string>("AllTpl"))
        failAndExitWin("UITEST FAIL: addfcs_allsamples_template template not inherited");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_addfcs_allsamples_template", 1400, 900);
}

// Asks the scan for three names with only one on disk, then runs registration with that one name
// as the whole sample list. With no sample missing, the relink dialog has no cause to open.
void scenarioRiduRelinkScanWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT ridu_relink_scan: ";
    const fs::path folder = run.outDir / "fcs_relink";
    std::error_code ec;
    fs::create_directories(folder, ec);
    FixtureEvents events;
    for (int i = 0; i < 50; ++i) {
        // Spreads 50 events along a straight line: i = 25 gives d = 0.5 and the event 100000,
        // 50000, 25000. The largest value, 196000 at i = 49, stays below the 262144 given for the
        // channels.
        const double d = i / 50.0;
        events.push_back({d * 200000, d * 100000, d * 50000});
    }
    const FixtureChannels channels = {{"FSC-A", 262144}, {"CD3-A", 262144}, {"CD8-A", 262144}};
    // Written as plain S1 without an extension, the same text as the name looked for below.
    base::writeFileAtomically(folder / "S1", writeSyntheticFCSFileWin(channels, events, fixtureSpilloverWin()));
    const std::map<std::string, FoundFCSWin> found = scanFolderForFCSWin(folder.string(), {"S1", "S2", "S3"});
    std::vector<std::string> keys;
    // The map is ordered by key, so the printed list has the same order from run to run.
    for (const auto& [key, file] : found) keys.push_back(key);
    printScenarioLineWin(p + "scanFolderForFCSWin foundKeys=" + scenarioList(keys) +
                         " (expect [S1]・S2/S3はディスクに存在しないため未検出)");
    gSampleNames = docfield::Strings{"S1"};
    // Emptied so that an S1 found in the set afterwards must have been put there by the
    // registration call.
    gRegisteredSamples = docfield::StringSet{};
    gFlowWs = FlowWorkspace();
    // The folder and the sample names have to be in place before registration, which is called
    // without arguments and so depends on the globals.
    gFcsFolder = folder.string();
    // A copy from before the call; the text is compared afterwards, and a change would point to
    // the relink branch having been taken.
    const std::string status = gStatusText;
    ensureAllSamplesRegistered();
    const docfield::StringSet& registered = gRegisteredSamples;
    printScenarioLineWin(p + "after ensureAllSamplesRegistered(全件発見=ダイアログ不発火) gRegisteredSamples=" +
                         scenarioList(std::vector<std::string>(registered.begin(), registered.end())) +
                         " (expect [S1]) statusUnchanged=" + scenarioValue(gStatusText.get() == status) +
                         " (expect true=relinkダイアログの分岐に入っていない証拠)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_ridu_relink_scan", 1400, 900);
}
