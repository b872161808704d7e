// The workspace window's undo history: sample and group changes and gates
// undone in the order they were made, at most ten file-operation steps, and
// a loaded workspace starting with an empty history.

#include <algorithm>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/SampleOps.h"
#include "OrvantaWinApp/workspace/WorkspaceApply.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"

namespace {

// Two overloads let container sizes and signed differences be printed alike; sizes are converted
// to the signed type first.
std::string count(size_t n) { return scenarioValue(static_cast<int64_t>(n)); }
std::string count(int64_t n) { return scenarioValue(n); }

bool hasSample(const std::string& sample) {
    const docfield::Strings& names = gSampleNames;
    return std::find(names.begin(), names.end(), sample) != names.end();
}

// Answers "nil" for an index past the end, so a group that has vanished shows in the output
// instead of being read out of range.
std::string groupName(size_t k) {
    const std::vector<WsGroup>& groups = gGroups;
    return k < groups.size() ? groups[k].name : std::string("nil");
}

// An index past the end gives an empty list, which looks the same as a group without members.
std::vector<std::string> groupMembers(size_t k) {
    const std::vector<WsGroup>& groups = gGroups;
    return k < groups.size() ? groups[k].fileNames : std::vector<std::string>{};
}

// False if the workspace, the sample or the gate is missing, so a caller cannot tell which of them
// it was.
bool gatePresent(const std::string& sample, const std::string& gateId) {
    const std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) return false;
    const auto file = flow->files.find(sample);
    return file != flow->files.end() && file->second.gates.count(gateId) > 0;
}

}  // namespace

// Makes one change at a time, undoes it and prints the state beside the expected one, then checks
// the order across files and gates and the limit on steps. The parts build on each other:
// KeepGroup and its index serve from the rename to the restored deletion. Mismatches show in the
// output only and do not end the run.
void scenarioUndoWorkspaceWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT undo_workspace: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    // Needs at least three fixture samples, as at() throws on a missing one. The first stays
    // throughout and goes into the groups, the second is added to a group and later deleted, and
    // the third is deleted and restored at the start.
    const std::string a = names.at(0), b = names.at(1), c = names.at(2);
    ensureDefaultLayoutDocWin();
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_initial", 1400, 900);
    // Expected counts are worked out from this starting size, so they hold for any number of
    // fixture samples.
    const size_t s = gSampleNames->size();

    removeFilesWin({c});
    printScenarioLineWin(p + "after removeFilesWin count=" + count(gSampleNames->size()) + " (expect " + count(s - 1) +
                         ") contains=" + scenarioValue(hasSample(c)) + " (expect false)");
    bool ok = undoWorkspaceWin();
    printScenarioLineWin(p + "after undo(file delete) ok=" + scenarioValue(ok) +
                         " (expect true) count=" + count(gSampleNames->size()) + " (expect " + count(s) +
                         ") contains=" + scenarioValue(hasSample(c)) + " (expect true)");

    const size_t g = gGroups->size();
    addGroupWin("UndoTestGroup", {a}, true);
    printScenarioLineWin(p + "after addGroup count=" + count(gGroups->size()) + " (expect " + count(g + 1) + ")");
    ok = undoWorkspaceWin();
    printScenarioLineWin(p + "after undo(addGroup) ok=" + scenarioValue(ok) +
                         " (expect true) count=" + count(gGroups->size()) + " (expect " + count(g) + ")");

    // This group is not undone, so its own step remains in the history beneath the ones that
    // follow.
    addGroupWin("KeepGroup", {a}, true);
    // Takes the new group to be the last one: with 3 groups the index is 2. The test for empty
    // keeps 0 - 1 from wrapping round to a huge unsigned value.
    const size_t k = gGroups->empty() ? 0 : gGroups->size() - 1;
    renameGroupWin(static_cast<int64_t>(k), "RenamedGroup");
    printScenarioLineWin(p + "after rename name=" + groupName(k) + " (expect RenamedGroup)");
    ok = undoWorkspaceWin();
    printScenarioLineWin(p + "after undo(rename) ok=" + scenarioValue(ok) + " (expect true) name=" + groupName(k) +
                         " (expect KeepGroup)");

    // The members are copied before the change and serve twice: with b appended as the expected
    // result of adding, and unchanged as the expected result of undoing.
    const std::vector<std::string> m = groupMembers(k);
    std::vector<std::string> mb = m;
    mb.push_back(b);
    addSamplesToGroupWin(static_cast<int64_t>(k), {b}, true);
    printScenarioLineWin(p + "after addFilesToGroup members=" + scenarioList(groupMembers(k)) + " (expect " +
                         scenarioList(mb) + ")");
    ok = undoWorkspaceWin();
    printScenarioLineWin(p + "after undo(addFilesToGroup) ok=" + scenarioValue(ok) + " (expect true) members=" +
                         scenarioList(groupMembers(k)) + " (expect " + scenarioList(m) + ")");
    // The group was created with a alone and the addition of b has been undone, so removing a must
    // leave it empty.
    removeSamplesFromGroupWin(static_cast<int64_t>(k), {a});
    printScenarioLineWin(p + "after removeFromGroup members=" + scenarioList(groupMembers(k)) + " (expect [])");
    ok = undoWorkspaceWin();
    printScenarioLineWin(p + "after undo(removeFromGroup) ok=" + scenarioValue(ok) + " (expect true) members=" +
                         scenarioList(groupMembers(k)) + " (expect " + scenarioList(m) + ")");

    // Besides the count, the name at the old index is printed after the undo, which shows whether
    // the group came back in its former place and not merely somewhere in the list.
    const size_t h = gGroups->size();
    removeGroupWin(static_cast<int64_t>(k));
    printScenarioLineWin(p + "after deleteGroup count=" + count(gGroups->size()) + " (expect " + count(h - 1) + ")");
    ok = undoWorkspaceWin();
    printScenarioLineWin(p + "after undo(deleteGroup) ok=" + scenarioValue(ok) +
                         " (expect true) count=" + count(gGroups->size()) + " (expect " + count(h) +
                         ") name=" + groupName(k) + " (expect KeepGroup)");

    // The gate is made on a and the file deleted next is b, so the deletion itself does not take
    // the gate away. Its presence then shows only whether the undo picked the right step.
    const std::string gateId =
        addRectGateWin(a, 0, 1, false, 1000, 5000, 1000, 5000, std::nullopt, "UndoOrderGate", false, false, true);
    printScenarioLineWin(p + "gate created present=" + scenarioValue(gatePresent(a, gateId)) + " (expect true)");
    removeFilesWin({b});
    printScenarioLineWin(p + "after 2nd file delete contains=" + scenarioValue(hasSample(b)) + " (expect false)");
    // The newest step has to go first: this call must bring the file back and leave the older gate
    // alone, and the next call must remove the gate.
    ok = undoWorkspaceWin();
    printScenarioLineWin(p + "dispatch order 1st undo(should be file) ok=" + scenarioValue(ok) +
                         " (expect true) fileRestored=" + scenarioValue(hasSample(b)) +
                         " (expect true) gateStillPresent=" + scenarioValue(gatePresent(a, gateId)) +
                         " (expect true=まだゲートUndoの番ではない)");
    ok = undoWorkspaceWin();
    printScenarioLineWin(p + "dispatch order 2nd undo(should be gate) ok=" + scenarioValue(ok) +
                         " (expect true) gateRemoved=" + scenarioValue(!gatePresent(a, gateId)) + " (expect true)");

    const size_t base = gGroups->size();
    // The bound is inclusive, so i runs from 0 to 10 and adds 11 groups, one more than the history
    // can hold.
    for (int i = 0; i <= 10; ++i) addGroupWin("CapTest" + std::to_string(i), {}, true);
    printScenarioLineWin(p + "cap setup groupsCount=" + count(gGroups->size()) + " (expect " + count(base + 11) + ")");
    int64_t successes = 0;
    // Eleven attempts against ten kept steps: CapTest10 down to CapTest1 are taken back, the last
    // attempt must return false, and CapTest0 stays. The older KeepGroup step is pushed out as
    // well, so it cannot supply an extra success.
    for (int i = 0; i < 11; ++i)
        if (undoWorkspaceWin()) ++successes;
    // Both sizes are made signed before subtracting. If fewer groups were left than at the start,
    // an unsigned difference would wrap and print as a huge number.
    printScenarioLineWin(p + "file undo cap successCount=" + count(successes) +
                         " (expect 10=上限10段) remainingExtra=" +
                         count(static_cast<int64_t>(gGroups->size()) - static_cast<int64_t>(base)) +
                         " (expect 1=11回追加のうち10回分だけ戻せる)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_final", 1400, 900);
    printScenarioLineWin("UITEST DONE undo_workspace");
}

// Plants an undo step and an axis session key as if from an earlier document, loads a minimal
// workspace and requires both to be gone. Otherwise an undo in the new document could bring back
// the state of the old one.
void scenarioLoadworkspaceClearsStaleUndoLedgerWin(const ScenarioRun&) {
    const std::string name = "loadworkspace_clears_stale_undo_ledger";
    ensureDefaultLayoutDocWin();
    gSampleNames = docfield::Strings{};
    gRegisteredSamples = docfield::StringSet{};
    gWsUndoLedger->pushFileOp(captureFileOpSnapshotWin());
    gAxisParamSessionKeyWin = std::string("stale-session-from-prev-doc");
    // The depth is taken after the push, so it matches the ledger's current file step count and
    // the planted session looks consistent with it.
    gAxisParamSessionDepthWin = gWsUndoLedger->fileUndoCount();
    printScenarioLineWin("UITEST ASSERT " + name + ": 読込前 canUndo=" + scenarioValue(gWsUndoLedger->canUndo()) +
                         " (expect true) axisSessionKey非nil=" + scenarioValue(gAxisParamSessionKeyWin->has_value()) +
                         " (expect true)");
    // Guards the check further down: with nothing to undo before the load, an empty history after
    // it would say nothing.
    if (!gWsUndoLedger->canUndo()) failAndExitWin("UITEST FAIL: " + name + " setup失敗(canUndoがfalse)");

    // The workspace is built in memory with one empty layout and passed in directly, so no file is
    // written for this scenario and the path is just an argument.
    Workspace workspace;
    workspace.layouts = std::vector<Layout>{Layout()};
    // The old document is dropped before the load, so the load starts without one.
    gLayoutDoc = nullptr;
    gRiduLoadedPath = std::string();
    const bool loaded =
        buildLayoutFromWorkspace("C:\\uitest_loadworkspace_clears_stale_undo_ledger.orv", "", -1, workspace);
    printScenarioLineWin("UITEST ASSERT " + name + ": 読込成功=" + scenarioValue(loaded) + " (expect true)");
    if (!loaded) failAndExitWin("UITEST FAIL: " + name + " 読込自体が失敗");
    printScenarioLineWin("UITEST ASSERT " + name + ": 読込後 canUndo=" + scenarioValue(gWsUndoLedger->canUndo()) +
                         " (expect false) axisSessionKey=" + scenarioValue(gAxisParamSessionKeyWin.get()) +
                         " (expect nil)");
    if (gWsUndoLedger->canUndo())
        failAndExitWin("UITEST FAIL: " + name + " 読込後もcanUndo=true — 前の文書のUndoが残っている");
    // The key is a global of its own, so an empty ledger does not show that it was reset; it needs
    // this separate check.
    if (gAxisParamSessionKeyWin->has_value())
        failAndExitWin("UITEST FAIL: " + name + " axisParamSessionKeyWinが読込後も残っている");
    printScenarioLineWin("UITEST PASS: " + name);
}
