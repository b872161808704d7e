// Gate trees of the fixture samples: the count of a display-space ellipse,
// copies of a subtree to a sample and to a group, moves under another
// parent, and a sample row dragged onto another copying nothing.

#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/graphpanels/GateMoves.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateScope.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/GroupOps.h"

namespace {

// Besides the returned names, the scenarios below address samples by the literal names "A", "B"
// and "C", so the fixture set has to contain them.
std::vector<std::string> fixtureSamples(const ScenarioRun& run) {
    return writeFixtureSampleSetWin((run.outDir / "fcs").string());
}

// A rectangle on sample A over the same bounds on both axes.
std::string rectOnA(const std::string& name, int64_t yChan, double lo, double hi,
                    const std::optional<std::string>& parent, bool scope, bool apply) {
    // The bounds are passed twice, once for each axis, and the x channel stays 0. With scope and
    // apply both true, the move scenario expects linked copies on other samples; with apply false,
    // the gate is expected to stay on A.
    return addRectGateWin("A", 0, yChan, false, lo, hi, lo, hi, parent, name, scope, apply, true);
}

// The image name comes from the run's name, so each scenario writes its own file.
void endWithDump(const ScenarioRun& run) {
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_" + run.name, 1400, 900);
}

// A null gate and a gate without a name both give "nil", so callers can pass a failed lookup
// straight in.
std::string nameOf(const GateObj* gate) { return gate && gate->name ? *gate->name : std::string("nil"); }

std::string textOrNil(const std::optional<std::string>& v) { return v ? *v : std::string("nil"); }

// Adds gate and file steps together, so a push of either kind changes the total.
int64_t ledgerEntries() { return gWsUndoLedger->gateUndoCount() + gWsUndoLedger->fileUndoCount(); }

}  // namespace

// Creates one ellipse on the first sample and reports its population next to the sample total. The
// result is printed for comparison and does not stop the run.
void scenarioEllipseGateCountWin(const ScenarioRun& run) {
    const std::vector<std::string> names = fixtureSamples(run);
    const std::string gid =
        createEllipseGateWin(names.at(0), 0, 1, 0.5, 0.5, 0.45, 0.45, 0, std::nullopt, "EllipseGate");
    const std::optional<int64_t> count = gatePopulationCountWin(names[0], gid);
    const auto counts = gSampleCounts->find(names[0]);
    // Uses 200 when no count is recorded for the sample. The total is context in the report and
    // takes no part in a check.
    const int64_t tot = counts == gSampleCounts->end() ? 200 : counts->second;
    printScenarioLineWin("UITEST ASSERT ellipse_gate_count: disp-ellipseゲートの母集団数 count=" +
                         (count ? "Optional(" + std::to_string(*count) + ")" : std::string("nil")) +
                         " tot=" + std::to_string(tot) + " (expect 0より大きい値・修正前は常に0)");
    endWithDump(run);
}

// Copies gates from A in three ways: a root with its child to B, everything to C, and then the
// child alone to B a second time.
void scenarioGateCopyToSampleWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_copy_to_sample: ";
    fixtureSamples(run);
    // With apply false, both gates stay on A. B then has no entry at all, which the count reports
    // as -1, unlike 0 for an entry without gates.
    const std::string root = rectOnA("SrcGate", 1, 1000, 5000, std::nullopt, true, false);
    const std::string child = rectOnA("SrcChild", 2, 2000, 4000, root, true, false);
    printScenarioLineWin(p + "事前状態 dstGateCount=" + std::to_string(sampleGateCountWin("B")) +
                         " (expect -1=ファイルエントリ自体が未作成=propagate:falseで未伝播)");

    // The given root brings its child along. With no target parent, the copied root becomes a root
    // on B.
    applyGateToScopeWin("A", root, "B", std::nullopt);
    const GateObj* copiedRoot = nullptr;
    const GateObj* copiedChild = nullptr;
    // If the workspace or B's entry is missing, both pointers stay null and the report prints
    // "nil" and false instead of failing on a lookup.
    if (const std::optional<FlowWorkspace>& flow = gFlowWs; flow && flow->files.count("B")) {
        copiedRoot = findRootGate(flow->files.at("B").gates);
        if (copiedRoot) copiedChild = findFirstChildGate(flow->files.at("B").gates, copiedRoot);
    }
    // The id is copied out as a string because later copies change the workspace, after which the
    // pointers into it may no longer hold. The copy has a new id, while its linkId keeps the
    // source gate's id.
    const std::optional<std::string> rootCopyId = copiedRoot ? std::optional(copiedRoot->id) : std::nullopt;
    printScenarioLineWin(
        p + "srcPop指定コピー後 gateCount=" + std::to_string(sampleGateCountWin("B")) +
        " (expect 2) rootName=" + nameOf(copiedRoot) + " (expect SrcGate) childName=" + nameOf(copiedChild) +
        " (expect SrcChild) rootIdDiffersFromSrc=" + scenarioValue(copiedRoot && copiedRoot->id != root) +
        " (expect true=新規id採番) linkIdPreserved=" +
        scenarioValue(copiedRoot && copiedRoot->linkId == std::optional<std::string>(root)) +
        " (expect true=srcのgidがlinkIdとして維持)");

    // Without a source gate the whole tree of A is copied, so C should end up with both the root
    // and its child.
    applyGateToScopeWin("A", std::nullopt, "C", std::nullopt);
    const std::optional<FlowWorkspace>& flowAfterC = gFlowWs;
    const bool rootPresent =
        flowAfterC && flowAfterC->files.count("C") && hasRootGateNamed(flowAfterC->files.at("C").gates, "SrcGate");
    printScenarioLineWin(p + "srcPop=nil(全体)コピー後 gateCount=" + std::to_string(sampleGateCountWin("C")) +
                         " (expect 2=ルート+子とも複製) rootPresent=" + scenarioValue(rootPresent) + " (expect true)");

    const int64_t before = sampleGateCountWin("B");
    // Places the child alone under B's copied root, where a child of that name already exists.
    // Nothing is merged or replaced: the gate count goes from 2 to 3.
    applyGateToScopeWin("A", child, "B", rootCopyId);
    const int64_t after = sampleGateCountWin("B");
    // Counts by name and parent together, so two matches mean the first copy and this one side by
    // side. Testing rootCopyId first matters, because two empty optionals compare equal and gates
    // without a parent would otherwise match.
    int64_t underRoot = 0;
    if (const std::optional<FlowWorkspace>& flow = gFlowWs; flow && flow->files.count("B"))
        for (const auto& [id, gate] : flow->files.at("B").gates)
            if (gate.name == std::optional<std::string>("SrcChild") && rootCopyId && gate.parentId == rootCopyId)
                ++underRoot;
    printScenarioLineWin(p + "同一srcPop再コピー gateCount before=" + std::to_string(before) + " after=" +
                         std::to_string(after) + " (expect +1) childCopiesUnderRoot=" + std::to_string(underRoot) +
                         " (expect 2=重複削除なしのmac仕様通り2件並存)");
    printScenarioLineWin(p + "gWsDirty=" + scenarioValue(gWsDirty.get()));
    endWithDump(run);
}

// Copies the deepest of three nested gates to a group and checks that its ancestors arrive with
// it, in the same nesting.
void scenarioGateCopyGroupScopeHierarchyWin(const ScenarioRun& run) {
    const std::string name = "gate_copy_group_scope_hierarchy";
    const std::vector<std::string> names = fixtureSamples(run);
    // The group holds the source sample and one other. The copy below targets gActiveGroup, so
    // this group has to be the active one by then.
    addGroupWin("GH", {names.at(0), names.at(1)}, true);
    // Scope and apply are both false, so the chain exists on A alone. The bounds nest as well:
    // 1000 to 9000, then 2000 to 8000, then 3000 to 7000.
    const std::string live = rectOnA("Live", 1, 1000, 9000, std::nullopt, false, false);
    const std::string singlets = rectOnA("Singlets", 1, 2000, 8000, live, false, false);
    const std::string cd8 = rectOnA("CD8+", 2, 3000, 7000, singlets, false, false);
    printScenarioLineWin("UITEST ASSERT " + name +
                         ": 事前状態 dstHasAnyGate=" + scenarioValue(sampleGateCountWin(names[1]) > 0) +
                         " (expect false=複製先はまだ祖先系列を一切持たない)");

    // Names just the innermost gate; Live and Singlets have to be brought along by the copy
    // itself.
    copyGateToGroupScopeWin("A", cd8, gActiveGroup);

    std::vector<std::string> dstNames;
    const GateObj* dstCd8 = nullptr;
    const std::optional<FlowWorkspace>& flow = gFlowWs;
    // Looked up after the copy, since the target has no gates before it. A missing entry leaves
    // null, which the code below tolerates.
    const FileWs* dst = flow && flow->files.count(names[1]) ? &flow->files.at(names[1]) : nullptr;
    if (dst)
        for (const auto& [id, gate] : dst->gates) {
            // An unnamed gate is listed by its id, so the diagnostic line accounts for every gate
            // on the target.
            dstNames.push_back(gate.name.value_or(gate.id));
            if (!dstCd8 && gate.name == std::optional<std::string>("CD8+")) dstCd8 = &gate;
        }
    printScenarioLineWin("UITEST DIAG " + name + ": dstGates.count=" + std::to_string(dst ? dst->gates.size() : 0) +
                         " names=" + scenarioList(dstNames) + " dstCd8Found=" + scenarioValue(dstCd8 != nullptr) +
                         " dstCd8ParentIdRaw=" + textOrNil(dstCd8 ? dstCd8->parentId : std::nullopt));
    // Gives null for a null gate, for a root and for a parent id that the target does not hold.
    // That lets the calls be chained without checks in between.
    const auto parentIn = [&](const GateObj* gate) -> const GateObj* {
        if (!gate || !gate->parentId || !dst) return nullptr;
        const auto it = dst->gates.find(*gate->parentId);
        return it == dst->gates.end() ? nullptr : &it->second;
    };
    const GateObj* parent = parentIn(dstCd8);
    const GateObj* grand = parentIn(parent);
    // Requires the grandparent to exist before testing for a missing parent, so a broken chain
    // does not pass as a root.
    const bool grandIsRoot = grand && !grand->parentId;
    printScenarioLineWin("UITEST ASSERT " + name + ": 複製先(names[1]) CD8+の親=" + nameOf(parent) +
                         " (expect Singlets=ルート直下へフラット化されていない) その親=" + nameOf(grand) +
                         " (expect Live) Liveは親なし=" + scenarioValue(grandIsRoot) + " (expect true)");
    // Ends the run, unlike the report lines. Missing gates are caught too: a copy flattened to the
    // root has a parent that reads "nil", which is not Singlets.
    if (nameOf(parent) != "Singlets" || nameOf(grand) != "Live" || !grandIsRoot)
        failAndExitWin("UITEST FAIL: " + name + " 複製先で祖先階層が保たれていない");

    // Looks on A for a gate of the same name with a different id, because the source sample
    // belongs to the group and gets its own new chain. The original must remain beside it.
    bool newCd8 = false;
    if (flow && flow->files.count("A"))
        for (const auto& [id, gate] : flow->files.at("A").gates)
            newCd8 = newCd8 || (id != cd8 && gate.name == std::optional<std::string>("CD8+"));
    printScenarioLineWin("UITEST ASSERT " + name +
                         ": コピー元(names[0])にも新しいCD8+系列が作られる newCd8Exists=" + scenarioValue(newCd8) +
                         " (expect true) 元のCD8+も残存=" + scenarioValue(gateObjForSampleWin("A", cd8) != nullptr) +
                         " (expect true=元ゲートは変更されない)");
    endWithDump(run);
}

// Moves a gate under another parent, repeats the move, tries two forbidden moves and ends with a
// move to the root. Each step relies on the tree left by the one before.
void scenarioMoveGateInTreeWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT move_gate_in_tree: ";
    fixtureSamples(run);
    // Scope and apply are true for all three gates, so B holds linked copies on which the move can
    // be followed.
    const std::string root1 = rectOnA("Root1", 1, 1000, 5000, std::nullopt, true, true);
    const std::string root2 = rectOnA("Root2", 1, 6000, 9000, std::nullopt, true, true);
    const std::string child = rectOnA("Child", 2, 2000, 4000, root1, true, true);
    // Empty both for a root and for a gate that is not found.
    const auto parentOnA = [&](const std::string& id) {
        const GateObj* g = gateObjForSampleWin("A", id);
        return g ? g->parentId : std::nullopt;
    };
    // Copies on B have ids of their own, so they are found through the link they share with the
    // gate on A.
    const auto copyOnB = [](const std::string& sourceId) -> const GateObj* {
        return findGateWithSameLink("B", sourceId);
    };
    // Returns the parent's linkId, not its id, because the link can be compared with ids on A:
    // before the move it should equal root1.
    const auto parentLinkOnB = [&](const GateObj* copy) -> std::optional<std::string> {
        if (!copy || !copy->parentId) return std::nullopt;
        const GateObj* parent = gateObjForSampleWin("B", *copy->parentId);
        return parent ? parent->linkId : std::nullopt;
    };
    printScenarioLineWin(p + "事前状態 childParentOnA=" + textOrNil(parentOnA(child)) + " (expect " + root1 +
                         ") childOnB存在=" + scenarioValue(copyOnB(child) != nullptr) +
                         " (expect true) childOnBParent(linkId経由)=" + textOrNil(parentLinkOnB(copyOnB(child))));

    // Taken just before the move, so that any growth afterwards belongs to the move.
    const int64_t u0 = ledgerEntries();
    bool r = moveGateUnderRowWin("A", child, root2);
    printScenarioLineWin(p + "移動1 result=" + scenarioValue(r) +
                         " (expect true) newParent=" + textOrNil(parentOnA(child)) + " (expect " + root2 +
                         ") undoPushed=" + scenarioValue(ledgerEntries() > u0) + " (expect true)");
    // Both copies are looked up after the move to read the current state. The parent is compared
    // with the id of B's own Root2, since A's id would not match there.
    const GateObj* childB = copyOnB(child);
    const GateObj* root2B = copyOnB(root2);
    printScenarioLineWin(p + "同期確認 Bのchild親=root2Bと一致=" +
                         scenarioValue(childB && root2B && childB->parentId == std::optional<std::string>(root2B->id)) +
                         " (expect true=非uniqueゲートは他ファイルへも構造同期される)");
    // The baseline is renewed after the successful move. Repeating that move changes nothing, so
    // it must return false and leave no undo step.
    const int64_t u1 = ledgerEntries();
    r = moveGateUnderRowWin("A", child, root2);
    printScenarioLineWin(p + "移動2(無変化) result=" + scenarioValue(r) +
                         " (expect false) undoUnchanged=" + scenarioValue(ledgerEntries() == u1) + " (expect true)");
    r = moveGateUnderRowWin("A", child, child);
    printScenarioLineWin(p + "自分自身への移動 result=" + scenarioValue(r) + " (expect false)");
    // The child now sits under root2, so putting root2 under the child would close a loop. The
    // refusal must also leave root2 without a parent.
    r = moveGateUnderRowWin("A", root2, child);
    printScenarioLineWin(p + "循環防止(親を自分の子孫の子へ) result=" + scenarioValue(r) +
                         " (expect false) root2ParentUnchanged=" + scenarioValue(!parentOnA(root2)) + " (expect true)");
    // An empty target means the root level. It is a real change here, because the child still has
    // root2 as its parent.
    r = moveGateUnderRowWin("A", child, std::nullopt);
    printScenarioLineWin(p + "ルートへの移動 result=" + scenarioValue(r) +
                         " (expect true) childParentId=" + textOrNil(parentOnA(child)) + " (expect nil)");
    endWithDump(run);
}

// Drags the row of sample A onto the row of sample B and reports B's gate count afterwards.
void scenarioTreeFileDragNoGateLeakWin(const ScenarioRun& run) {
    const std::string name = "tree_file_drag_no_gate_leak";
    fixtureSamples(run);
    // The gate is kept to A, so any gate found on B at the end can only have come from the drag.
    rectOnA("LeakCheck", 1, 1000, 5000, std::nullopt, true, false);
    rebuildGateTree();
    // Must follow the tree rebuild, because the hit areas looked up below have to match the new
    // rows.
    buildChrome(false);
    std::optional<size_t> rowA, rowB;
    const std::vector<GateTreeRow>& rows = gGateTreeRows;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Gate rows are skipped, so a gate belonging to A or B is never taken for the file's own
        // row. The first match for each name is kept.
        if (!rows[i].isSample()) continue;
        if (rows[i].fileName() == "A" && !rowA) rowA = i;
        if (rows[i].fileName() == "B" && !rowB) rowB = i;
    }
    if (!rowA || !rowB) failAndExitWin("UITEST FAIL " + name + ": rows not found");
    const auto pA = wsChromeHitCentreWin("gaterow:" + std::to_string(*rowA));
    const auto pB = wsChromeHitCentreWin("gaterow:" + std::to_string(*rowB));
    if (!pA || !pB) failAndExitWin("UITEST FAIL " + name + ": hits not found");
    sendLButtonDownWin(gWsHwnd, pA->first, pA->second);
    // A short move starts the drag near the source row before the pointer goes to B's row, where
    // the button is released.
    sendMouseDragMoveWin(gWsHwnd, pA->first + 10, pA->second + 10);
    sendMouseDragMoveWin(gWsHwnd, pB->first, pB->second);
    sendLButtonUpWin(gWsHwnd, pB->first, pB->second);
    buildChrome(false);
    printScenarioLineWin("UITEST ASSERT " + name + ": ファイル行を別ファイル行へドラッグ後 dstGateCount=" +
                         std::to_string(std::max<int64_t>(0, sampleGateCountWin("B"))) +
                         " (expect 0=ファイルドラッグはゲートを一切コピーしない)");
    endWithDump(run);
}
