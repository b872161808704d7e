// The workspace window's undo of sample, group and gate steps: snapshots that
// restore the exact state, the choice between the two kinds, the ledger's
// limits, redo emptied by a new step, runs of axis edits, and what a step
// rebuilds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"

namespace {

using shell_test::addGateTo;
using shell_test::flowFileOf;

// Drives the undo ledger through the global documents: a step is recorded by storing a snapshot
// before the change, and undo or redo swaps the stored state with the current one. File steps hold
// samples, groups and axis settings, while gate steps hold gates and their order per sample. Tests
// capture whole-document snapshots at chosen moments and later compare the globals with them field
// by field. Because a step stores the state before it, the push has to come before the edit.
GateObj rootGate(const std::string& id) {
    GateObj g;
    g.id = id;
    g.type = "rect";
    g.name = id;
    return g;
}

// The helpers fill and change the document globals directly, and removeSample and addGateWithUndo
// record their undo step first, as a real operation has to.
class WorkspaceUndoTest : public shell_test::WithWaitingWorkspace {
protected:
    // A registered sample with every per-sample field filled.
    static void addSample(const std::string& name, int64_t n) {
        // The number n makes the stored values differ between samples, so a mix-up shows. For n =
        // 2 the serial is "SN2", the count 2000, the spill 0.2 and the date 48 hours after the
        // epoch.
        gRegisteredSamples->insert(name);
        gSampleNames->push_back(name);
        (*gFilePaths)[name] = "/data/" + name;
        (*gFileDataVer)[name] = n;
        (*gFileFingerprint)[name] = FileFingerprint{"Cyto", "SN" + std::to_string(n), {"400", "500"}};
        (*gFileOrigSpill)[name] = Spillover{{"FL1", "FL2"}, {{1, 0.1 * n}, {0, 1}}};
        (*gFileFolders)[name] = "/data";
        (*gSampleCounts)[name] = 1000 * n;
        (*gSampleDates)[name] = std::chrono::system_clock::time_point(std::chrono::hours(24 * n));
        // Called for its effect: the sample gets an entry in the flow workspace even when no gate
        // is added, as with c.fcs.
        flowFileOf(name);
    }
    static void setGroups(std::vector<WsGroup> groups, int64_t active) {
        gGroupNames->clear();
        // The names are a second list parallel to the groups, matched by index. They are copied
        // before groups is moved from on the next line.
        for (const WsGroup& g : groups) gGroupNames->push_back(g.name);
        gGroups = std::move(groups);
        gActiveGroup = active;
    }
    // Three samples, two groups, gates and axis settings.
    static void fullDocument() {
        addSample("a.fcs", 1);
        addSample("b.fcs", 2);
        addSample("c.fcs", 3);
        addGateTo("a.fcs", rootGate("g1"));
        addGateTo("b.fcs", rootGate("g2"));
        (*gFlowWs)->files["a.fcs"].spilloverNames = std::vector<std::string>{"FL1"};
        (*gFlowWs)->axisTrans["FL1"] = "biex";
        (*gFlowWs)->biexParams["FL1"]["cof"] = 150;
        setGroups({WsGroup{"G1", {"a.fcs", "b.fcs"}, "#123456"}, WsGroup{"G2", {"c.fcs"}, std::nullopt}}, 1);
    }

    // A sample's removal as the file operations make it.
    static void removeSample(const std::string& name) {
        // Must come before the first erase; a later snapshot would make undo restore a
        // half-removed sample.
        pushFileOpSnapshotWin();
        (*gFlowWs)->files.erase(name);
        std::erase(*gSampleNames, name);
        // The per-sample maps are cleared one by one, but the groups are left alone: after
        // removing b.fcs, group G1 still lists it.
        gRegisteredSamples->erase(name);
        gFilePaths->erase(name);
        gFileDataVer->erase(name);
        gFileFingerprint->erase(name);
        gFileOrigSpill->erase(name);
        gFileFolders->erase(name);
        gSampleCounts->erase(name);
        gSampleDates->erase(name);
    }
    // A gate edit as the gate operations record it.
    static void addGateWithUndo(const std::string& sample, const std::string& id) {
        // Records the gates as they are without the new one, so undo takes exactly that gate away.
        gWsUndoLedger->pushGate(captureGateSnapshotWin());
        addGateTo(sample, rootGate(id));
    }
};

// Every field of the snapshot equals the document's.
void expectDocumentHolds(const FileOpSnapshotWin& s, const std::string& where) {
    // Stops here when only one side has a flow workspace, since the comparisons below dereference
    // both.
    ASSERT_EQ(gFlowWs->has_value(), s.flowWs.has_value()) << where;
    if (s.flowWs) {
        EXPECT_EQ((*gFlowWs)->files, s.flowWs->files) << where;
        EXPECT_EQ((*gFlowWs)->axisTrans, s.flowWs->axisTrans) << where;
        EXPECT_EQ((*gFlowWs)->biexParams, s.flowWs->biexParams) << where;
        EXPECT_EQ((*gFlowWs)->logParams, s.flowWs->logParams) << where;
        EXPECT_EQ((*gFlowWs)->linParams, s.flowWs->linParams) << where;
    }
    // The per-sample maps and group lists live outside the flow workspace, so they are compared
    // even when there is none.
    EXPECT_EQ(gRegisteredSamples.get(), s.registeredSamples) << where;
    EXPECT_EQ(gSampleNames.get(), s.sampleNames) << where;
    EXPECT_EQ(gFilePaths.get(), s.filePaths) << where;
    EXPECT_EQ(gFileDataVer.get(), s.fileDataVer) << where;
    EXPECT_EQ(gFileFingerprint.get(), s.fileFingerprint) << where;
    EXPECT_EQ(gFileOrigSpill.get(), s.fileOrigSpill) << where;
    EXPECT_EQ(gFileFolders.get(), s.fileFolders) << where;
    EXPECT_EQ(gSampleCounts.get(), s.sampleCounts) << where;
    EXPECT_EQ(gSampleDates.get(), s.sampleDates) << where;
    EXPECT_EQ(gGroups.get(), s.groups) << where;
    EXPECT_EQ(gGroupNames.get(), s.groupNames) << where;
    EXPECT_EQ(gActiveGroup.get(), s.activeGroup) << where;
}

TEST_F(WorkspaceUndoTest, ASnapshotIsACopyAndRestoringItBringsBackEveryField) {
    fullDocument();
    // Two equal snapshots are taken: kept is moved into the restore and used up, while before
    // stays whole for the comparison.
    const FileOpSnapshotWin before = captureFileOpSnapshotWin();
    FileOpSnapshotWin kept = captureFileOpSnapshotWin();

    // Change every field.
    (*gFlowWs)->files["a.fcs"].gates.clear();
    (*gFlowWs)->axisTrans["FL1"] = "log";
    gRegisteredSamples->erase("b.fcs");
    gSampleNames->push_back("d.fcs");
    (*gFilePaths)["a.fcs"] = "/moved/a.fcs";
    (*gFileDataVer)["a.fcs"] = 9;
    (*gFileFingerprint)["a.fcs"].serial = "other";
    (*gFileOrigSpill)["a.fcs"].mat[0][1] = 0.9;
    gFileFolders->clear();
    (*gSampleCounts)["c.fcs"] = 1;
    gSampleDates->erase("a.fcs");
    (*gGroups)[0].fileNames.pop_back();
    (*gGroups)[0].color = std::nullopt;
    gGroupNames->push_back("X");
    gActiveGroup = -1;
    // The snapshot shares nothing with the document.
    EXPECT_EQ(kept.flowWs->files.at("a.fcs").gates.size(), 1u);
    // The document's first group has lost a member by now, so 2 here means that the nested lists
    // were copied too.
    EXPECT_EQ(kept.groups[0].fileNames.size(), 2u);

    restoreFileOpSnapshotWin(std::move(kept));
    expectDocumentHolds(before, "restored");

    // No flow workspace is restored as none.
    const FileOpSnapshotWin none = [] {
        // A snapshot made by hand with no flow workspace and empty lists, the state of a shell
        // with nothing open.
        FileOpSnapshotWin s;
        s.activeGroup = -1;
        return s;
    }();
    restoreFileOpSnapshotWin(none);
    EXPECT_FALSE(gFlowWs->has_value());
    EXPECT_TRUE(gGroups->empty());
    // With no flow workspace the gate snapshot is an empty map, not an error.
    EXPECT_TRUE(captureGateSnapshotWin().empty());
}

TEST_F(WorkspaceUndoTest, TheGateSnapshotHoldsOnlyGatesAndOrderOfEverySample) {
    fullDocument();
    const GateModelOps::GateSnapshot snap = captureGateSnapshotWin();
    ASSERT_EQ(snap.size(), 3u);
    EXPECT_EQ(snap.at("a.fcs").gateOrder, (std::vector<std::string>{"g1"}));
    EXPECT_EQ(snap.at("a.fcs").gates, (*gFlowWs)->files["a.fcs"].gates);
    // fullDocument gives a.fcs spillover names, so their absence here shows that the gate snapshot
    // leaves them out.
    EXPECT_FALSE(snap.at("a.fcs").spilloverNames.has_value()) << "no compensation";
    // A sample without gates still has an entry, which is what lets undo take away its first gate.
    EXPECT_TRUE(snap.at("c.fcs").gates.empty());
}

TEST_F(WorkspaceUndoTest, UndoReversesTheNewestStepOfEitherKindAndRedoReplaysThem) {
    fullDocument();
    gWsDirty = false;
    // Three states are kept: start, after the removal, and after the added gate. Undo must pass
    // through them backwards and redo forwards.
    const FileOpSnapshotWin start = captureFileOpSnapshotWin();
    removeSample("b.fcs");
    EXPECT_TRUE(gWsDirty) << "recording marks the workspace";
    const FileOpSnapshotWin removed = captureFileOpSnapshotWin();
    addGateWithUndo("a.fcs", "g9");
    const FileOpSnapshotWin gated = captureFileOpSnapshotWin();

    // Recording the steps has set the flag, so it is cleared to show that undo sets it by itself.
    gWsDirty = false;
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_TRUE(gWsDirty);
    expectDocumentHolds(removed, "the gate is gone, the sample still removed");
    ASSERT_TRUE(undoWorkspaceWin());
    expectDocumentHolds(start, "the sample is back with its gates");
    EXPECT_FALSE(undoWorkspaceWin());
    expectDocumentHolds(start, "nothing left to undo changes nothing");

    ASSERT_TRUE(redoWorkspaceWin());
    expectDocumentHolds(removed, "redo removes the sample again");
    ASSERT_TRUE(redoWorkspaceWin());
    expectDocumentHolds(gated, "and puts the gate back");
    EXPECT_FALSE(redoWorkspaceWin());
    // The order lists the steps oldest first, and after a full redo it is the same as before the
    // undos.
    EXPECT_EQ(gWsUndoLedger->order(), (std::vector<WsUndoKind>{WsUndoKind::fileOp, WsUndoKind::gate}));
}

TEST_F(WorkspaceUndoTest, EachKindsStepUndoesOnlyItsOwnKind) {
    fullDocument();
    addGateWithUndo("a.fcs", "g9");
    removeSample("c.fcs");
    // The newest step is the removal, yet the gate step reaches past it.
    ASSERT_TRUE(undoGateStepWin());
    EXPECT_FALSE((*gFlowWs)->files.at("a.fcs").gates.contains("g9"));
    EXPECT_FALSE(gRegisteredSamples->contains("c.fcs")) << "the removal stays";
    EXPECT_FALSE(undoGateStepWin());
    // The redo side now holds a gate step alone, and asking for a file step must not take it.
    EXPECT_FALSE(redoFileOpStepWin());
    ASSERT_TRUE(redoGateStepWin());
    EXPECT_TRUE((*gFlowWs)->files.at("a.fcs").gates.contains("g9"));
    ASSERT_TRUE(undoFileOpStepWin());
    EXPECT_TRUE(gRegisteredSamples->contains("c.fcs"));
    EXPECT_FALSE(undoFileOpStepWin());
}

TEST_F(WorkspaceUndoTest, OnlyTheLastTenFileOperationsCanBeUndone) {
    fullDocument();
    // states[i] is the document after i operations, with states[0] the untouched one.
    std::vector<FileOpSnapshotWin> states{captureFileOpSnapshotWin()};
    for (int i = 1; i <= 11; ++i) {
        pushFileOpSnapshotWin();
        gGroups->push_back(WsGroup{"N" + std::to_string(i), {}, std::nullopt});
        gGroupNames->push_back(gGroups->back().name);
        states.push_back(captureFileOpSnapshotWin());
    }
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 10);
    // Eleven steps were pushed and the oldest fell out. Undoing step 11 gives states[10], and the
    // tenth undo, of step 2, gives states[1], where group N1 is still present.
    for (int i = 10; i >= 1; --i) {
        ASSERT_TRUE(undoWorkspaceWin()) << i;
        expectDocumentHolds(states[static_cast<size_t>(i)], "after undoing step " + std::to_string(i + 1));
    }
    EXPECT_FALSE(undoWorkspaceWin()) << "the first operation is beyond the limit";
    EXPECT_EQ(gGroups->back().name, "N1");
    // Step 1 was never undone, so redo covers steps 2 to 11, ten in all.
    for (int i = 2; i <= 11; ++i) ASSERT_TRUE(redoWorkspaceWin()) << i;
    expectDocumentHolds(states.back(), "redone to the end");
}

TEST_F(WorkspaceUndoTest, GateStepsAreLimitedToThirty) {
    addSample("a.fcs", 1);
    // 31 pushes against a limit of 30 drop the snapshot taken before g0. The oldest one left
    // already contains g0, so that gate remains after the last undo.
    for (int i = 0; i < 31; ++i) addGateWithUndo("a.fcs", "g" + std::to_string(i));
    int undone = 0;
    while (undoWorkspaceWin()) ++undone;
    EXPECT_EQ(undone, 30);
    EXPECT_EQ((*gFlowWs)->files.at("a.fcs").gateOrder, (std::vector<std::string>{"g0"}));
}

TEST_F(WorkspaceUndoTest, ANewStepEmptiesTheRedoSide) {
    fullDocument();
    removeSample("a.fcs");
    addGateWithUndo("b.fcs", "g5");
    ASSERT_TRUE(undoWorkspaceWin());
    ASSERT_TRUE(undoWorkspaceWin());
    ASSERT_TRUE(gWsUndoLedger->canRedo());
    // Both redo steps, the gate and the removal, must go. Replaying them onto a document that has
    // taken another course would overwrite the newer step.
    pushFileOpSnapshotWin();
    EXPECT_FALSE(redoWorkspaceWin());
    // A step counts even when nothing changed after its snapshot: it can be undone and redone like
    // the others.
    ASSERT_TRUE(undoWorkspaceWin());
    ASSERT_TRUE(redoWorkspaceWin());
    // A gate step empties the redo side of file operations as well.
    ASSERT_TRUE(undoWorkspaceWin());
    // At this point the redo side holds a file step, and a push of the other kind has to empty it
    // too.
    addGateWithUndo("b.fcs", "g6");
    EXPECT_FALSE(redoFileOpStepWin());
    EXPECT_FALSE(redoWorkspaceWin());
}

TEST_F(WorkspaceUndoTest, UndoOfARemovalFromAGroupRestoresMembershipAndTheActiveGroup) {
    fullDocument();
    // fullDocument sets the active group to 1, so it is changed before the snapshot; a restored 0
    // must then come from the step.
    gActiveGroup = 0;
    pushFileOpSnapshotWin();
    std::erase(gGroups.get()[0].fileNames, "a.fcs");
    gActiveGroup = 1;
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ((*gGroups)[0].fileNames, (std::vector<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_EQ(gActiveGroup.get(), 0);
    EXPECT_EQ(gGroupNames.get(), (std::vector<std::string>{"G1", "G2"}));
}

TEST_F(WorkspaceUndoTest, AGateStepSkipsSamplesRemovedSinceAndLeavesSamplesItDoesNotName) {
    addSample("a.fcs", 1);
    addSample("b.fcs", 2);
    // The stored snapshot names a.fcs and b.fcs, both without gates. What follows changes the set
    // of samples behind the ledger's back.
    addGateWithUndo("a.fcs", "g1");
    addGateTo("b.fcs", rootGate("gb"));
    // b removed and a new sample added without an undo step of their own.
    (*gFlowWs)->files.erase("b.fcs");
    addSample("new.fcs", 3);
    addGateTo("new.fcs", rootGate("gn"));

    // Gates are put back sample by sample: a.fcs loses g1, b.fcs is skipped because it no longer
    // exists, and new.fcs is untouched because the snapshot does not name it.
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_TRUE((*gFlowWs)->files.at("a.fcs").gates.empty());
    EXPECT_FALSE((*gFlowWs)->files.contains("b.fcs")) << "not brought back by a gate step";
    EXPECT_EQ((*gFlowWs)->files.at("new.fcs").gateOrder, (std::vector<std::string>{"gn"}));

    // The redo side took the gates as they were, new.fcs included.
    (*gFlowWs)->files["new.fcs"].gates.clear();
    (*gFlowWs)->files["new.fcs"].gateOrder.clear();
    // The redo snapshot was taken at the moment of the undo, when new.fcs still had gn. Redo
    // therefore brings gn back as well as g1.
    ASSERT_TRUE(redoWorkspaceWin());
    EXPECT_EQ((*gFlowWs)->files.at("a.fcs").gateOrder, (std::vector<std::string>{"g1"}));
    EXPECT_EQ((*gFlowWs)->files.at("new.fcs").gateOrder, (std::vector<std::string>{"gn"}));

    // Without a flow workspace a gate step still succeeds and changes nothing.
    gWsUndoLedger->pushGate(captureGateSnapshotWin());
    gFlowWs = std::nullopt;
    // Success means that a step was taken from the ledger, not that the document changed.
    EXPECT_TRUE(undoWorkspaceWin());
    EXPECT_FALSE(gFlowWs->has_value());
}

TEST_F(WorkspaceUndoTest, ARunOfEditsToOneAxisIsOneStepUntilAnotherFileOperation) {
    fullDocument();
    // The key is the scale kind, a colon and the channel. The five characters of "biex:" are cut
    // off to get the channel, so this helper works for biex keys alone.
    const auto edit = [](const std::string& key, double cof) {
        beginAxisParamSnapshotWin(key);
        (*gFlowWs)->biexParams[key.substr(5)]["cof"] = cof;
    };
    edit("biex:FL1", 200);
    edit("biex:FL1", 250);
    edit("biex:FL1", 300);
    // The first call stores the state with cof 150. The next two find the same key and no step in
    // between, so they store nothing.
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1);
    EXPECT_EQ(gAxisParamSessionKeyWin.get(), std::optional<std::string>("biex:FL1"));
    // The depth is the undo count when the run began, kept beside the key.
    EXPECT_EQ(gAxisParamSessionDepthWin.get(), 1);
    edit("biex:FL2", 10);
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 2) << "another axis opens its own run";
    // FL1 had a run before, but the one in progress now belongs to FL2, so this edit opens a third
    // step.
    edit("biex:FL1", 350);
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 3);
    pushFileOpSnapshotWin();
    edit("biex:FL1", 400);
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 5) << "a file operation between ends the run";

    // The five snapshots hold, from oldest to newest, FL1 cof values of 150, 300, 300, 350 and
    // 350. The undos therefore show 350, 350, 300, 300 and 150.
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ((*gFlowWs)->biexParams["FL1"]["cof"], 350);
    ASSERT_TRUE(undoWorkspaceWin());
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ((*gFlowWs)->biexParams["FL1"]["cof"], 300);
    ASSERT_TRUE(undoWorkspaceWin());
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ((*gFlowWs)->biexParams["FL1"]["cof"], 150) << "the whole first run at once";
}

TEST_F(WorkspaceUndoTest, ARunEndsAtAnotherStepEvenWhenTheStepCountComesBackToItsDepth) {
    fullDocument();
    // Ten steps fill the ledger, so from here a push drops the oldest and the count stays at 10.
    // Key and count alone could not tell whether a step came in between.
    for (int i = 0; i < 10; ++i) pushFileOpSnapshotWin();
    // The ledger is full: the count no longer grows with a step.
    beginAxisParamSnapshotWin("lin:FSC");
    (*gFlowWs)->linParams["FSC"]["max"] = 1;
    pushFileOpSnapshotWin();
    gGroups->push_back(WsGroup{"after", {}, std::nullopt});
    gGroupNames->push_back("after");
    beginAxisParamSnapshotWin("lin:FSC");
    (*gFlowWs)->linParams["FSC"]["max"] = 2;
    ASSERT_TRUE(undoWorkspaceWin());
    // Had the second edit been joined to the first run, this undo would have gone back to the
    // group step's snapshot. The value would be 1 there too, so the group name on the next line is
    // what tells the cases apart.
    EXPECT_EQ((*gFlowWs)->linParams["FSC"]["max"], 1);
    EXPECT_EQ(gGroups->back().name, "after") << "the group step is a step of its own";

    // An undo and a new step bring the count back to the run's depth.
    gWsUndoLedger->clearAll();
    // The key still names the run from the first half; it is cleared so that the next call starts
    // a new one.
    gAxisParamSessionKeyWin = std::nullopt;
    beginAxisParamSnapshotWin("lin:FSC");
    ASSERT_TRUE(undoWorkspaceWin());
    pushFileOpSnapshotWin();
    beginAxisParamSnapshotWin("lin:FSC");
    // The run began at depth 1, undo brought the count to 0 and the push back to 1. The last call
    // must still store its own snapshot, which makes 2.
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 2);
}

TEST_F(WorkspaceUndoTest, StepsRefreshPanelsAndTheGateTreeAndAFileStepRebuildsTheChrome) {
    fullDocument();
    gActiveGroup = -1;
    GraphPanelState panel;
    panel.id = 7;
    panel.fileId = "a.fcs";
    gGraphPanels->push_back(panel);
    // Plants an empty plot for panel 7, so that a later look at the cache tells whether undo
    // refreshed the panels.
    const auto stalePanelPlot = [] { (*gPanelPlotCache)[7] = PanelPlotCacheEntry{}; };

    stalePanelPlot();
    addGateWithUndo("a.fcs", "gx");
    ASSERT_TRUE(undoWorkspaceWin());
    // The store does not know the sample, so the restarted build drops the plot.
    EXPECT_FALSE(gPanelPlotCache->contains(7));
    std::vector<std::string> rows;
    for (const GateTreeRow& r : *gGateTreeRows) rows.push_back(r.name);
    // The rows are read from the shared tree without rebuilding it here, so the undo itself must
    // have done that. The older gate g1 keeps its single row.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "gx"), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "g1"), 1);

    pushFileOpSnapshotWin();
    // The groups are emptied after the snapshot, so the pills expected below can come only from
    // the restored state.
    setGroups({}, -1);
    // The first undo dropped the planted plot, so it is planted again for the file step.
    stalePanelPlot();
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_FALSE(gPanelPlotCache->contains(7));
    const auto hasHit = [](const std::string& id) {
        return std::any_of(gChrome->hits.begin(), gChrome->hits.end(), [&](const UIHit& h) { return h.id == id; });
    };
    // The hit ids carry the group's index, so 0 and 1 stand for G1 and G2. The chrome was not
    // rebuilt by the test, which leaves the undo to have done it.
    EXPECT_TRUE(hasHit("group:0") && hasHit("group:1")) << "the restored groups' pills";
    EXPECT_TRUE(gChromeTile->has_value());
}

}  // namespace
