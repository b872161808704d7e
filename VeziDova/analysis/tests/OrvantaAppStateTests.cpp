// ctest-labels: analysis
// The model's state, naming and sorting, and its undo history.
#include <gtest/gtest.h>

#include "VeziDova/analysis/tests/OrvantaAppTestSupport.h"

namespace {

using namespace orvtest;

// The tests drive whole models built by the shared fixture and check what they report back: ids,
// names, sort orders, callbacks and undo steps. Workspace numbers and instance serials are counted
// for the whole process, so a test that expects exact values resets the counter before it makes a
// model. Gates come from a helper that records no undo step, so a test that needs one pushes a
// snapshot before the edit. The snapshot tests compare addresses to see which data a step shares
// with the model. The matrix test also asks the FCS registry, which has to agree with the model
// after a step is undone.
class ModelState : public ModelTest {};

TEST_F(ModelState, EachModelOfAProcessNumbersItsSamplesFromItsOwnMillion) {
    // An id is the instance serial times 1,000,000 plus a running count, so the second model's
    // first sample is f2000001. Without the reset, models made by earlier tests would shift the
    // serial.
    OrvantaApp::resetInstanceSerialForTesting();
    std::shared_ptr<OrvantaApp> created;
    OrvantaApp::onInstanceCreated = [&](const std::shared_ptr<OrvantaApp>& m) { created = m; };
    auto first = makeModel();
    auto second = makeModel();
    // The hook is static and captures a local by reference. Left installed, it would write to a
    // dead variable when a later test makes a model.
    OrvantaApp::onInstanceCreated = nullptr;
    EXPECT_EQ(created, second);
    EXPECT_EQ(add(*first, "a.fcs"), "f1000001");
    EXPECT_EQ(add(*first, "b.fcs"), "f1000002");
    EXPECT_EQ(add(*second, "a.fcs"), "f2000001");
    // Samples and layout items count separately within the same million: f2000001 is already taken
    // by a sample, yet the layout still starts at 2000001.
    EXPECT_EQ(second->nextLayoutItemId(), 2000001);
    EXPECT_EQ(second->nextGid(), 1);

    ASSERT_EQ(second->groups().size(), 1u);
    // The built-in group covers samples by its flag, so its id list stays empty although a sample
    // was added.
    EXPECT_EQ(second->groups()[0], (OrvantaApp::Group{"All Samples", true, {}, std::nullopt}));
    EXPECT_EQ(second->activeGroup(), 0);
}

TEST_F(ModelState, SmallStateOperations) {
    auto model = makeModel();
    const FileWs none = model->fileWs("f0");
    EXPECT_TRUE(none.gates.empty() && none.gateOrder.empty() && !none.spilloverNames && !none.spilloverMat);

    const std::string id = add(*model, "a.fcs");
    // The channels come back in ascending order. The change marks the workspace unsaved but cannot
    // be undone.
    model->setCompHiddenChannels(id, {5, 1, 3});
    EXPECT_EQ(model->loadedFile(id)->compHiddenChans, (std::vector<int64_t>{1, 3, 5}));
    EXPECT_TRUE(model->wsDirty());
    EXPECT_FALSE(model->canUndo());

    writeFcs("a.fcs", fixture(), dir / "X");
    writeFcs("a.fcs", fixture(), dir / "Y");
    writeFcs("b.fcs", fixture(), dir / "X");
    // A fresh model keeps the a.fcs added above out of the count. Of X/a, X/b and Y/a, just the
    // name a.fcs occurs twice, so one entry with two paths is expected.
    auto twice = makeModel();
    twice->addFile(dir / "X" / "a.fcs");
    twice->addFile(dir / "X" / "b.fcs");
    twice->addFile(dir / "Y" / "a.fcs");
    const auto duplicates = twice->duplicateFileNames();
    ASSERT_EQ(duplicates.size(), 1u);
    EXPECT_EQ(duplicates[0].first, "a.fcs");
    EXPECT_EQ(duplicates[0].second, (std::vector<fs::path>{dir / "X" / "a.fcs", dir / "Y" / "a.fcs"}));

    // Red scale: any finite number, nothing else.
    for (double v : {-3.0, 1e300}) {
        model->setCompAxisRedScale(v);
        EXPECT_EQ(model->compAxisRedScale(), v);
    }
    // Refused values leave the previous one in place, which is the 1e300 set last by the loop
    // above. The order of the two loops therefore matters.
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        model->setCompAxisRedScale(v);
        EXPECT_EQ(model->compAxisRedScale(), 1e300);
    }
}

TEST_F(ModelState, WorkspaceNamesDrawFromOneProcessWideCounter) {
    OrvantaApp::nextWorkspaceNumber = 1;
    auto first = makeModel();
    auto second = makeModel();
    auto adopted = makeModel();
    adopted->adoptWorkspaceName("  \n ");
    // The ideographic space U+3000 is trimmed like the ASCII space and the line break.
    adopted->adoptWorkspaceName(" \u3000Study 4\n");
    EXPECT_EQ(adopted->workspaceDisplayName(), "Study 4");  // no number used up
    // A number is drawn when the name is first asked for, not when the model is made, and is then
    // kept: asking the first model again still gives 1.
    EXPECT_EQ(first->workspaceDisplayName(), "Workspace 1");
    EXPECT_EQ(second->workspaceDisplayName(), "Workspace 2");
    EXPECT_EQ(first->workspaceDisplayName(), "Workspace 1");

    OrvantaApp::defaultWorkspaceName = "Analysis";
    EXPECT_EQ(makeModel()->workspaceDisplayName(), "Analysis 3");
    // The default name is static, so it is put back for the tests that follow.
    OrvantaApp::defaultWorkspaceName = "Workspace";

    // Without samples there is no folder to name the file after, so a fixed name is suggested.
    // Once a sample from run7 is loaded, its folder name takes over.
    EXPECT_EQ(first->suggestedSaveName(), "flow_layout");
    EXPECT_EQ(first->workspaceFileBaseName(), "flow_layout");
    writeFcs("s.fcs", fixture(), dir / "run7");
    first->addFile(dir / "run7" / "s.fcs");
    EXPECT_EQ(first->suggestedSaveName(), "run7");
}

TEST_F(ModelState, SamplesSortByNameOrDateStablyAndReverseWhole) {
    auto model = makeModel();
    FCSFixture dated = fixture();
    dated.date = "01-JAN-2020";
    dated.btim = "10:00:00";
    FCSFixture later = dated;
    later.btim = "11:00:00";
    const std::string b = add(*model, "b.fcs", later);
    const std::string a1 = add(*model, "a.fcs", dated);
    writeFcs("a.fcs", dated, dir / "other");
    const std::string a2 = model->addFile(dir / "other" / "a.fcs");
    // Both a.fcs samples share name and date, so they tie under either key, while b is later in
    // both. The last id belongs to no sample and sorts to the front.
    const std::vector<std::string> ids{b, a1, a2, "f-none"};

    EXPECT_EQ(model->sortedFileIds(ids), (std::vector<std::string>{"f-none", a1, a2, b}));
    int groupCalls = 0;
    model->onGroupsChanged = [&] { ++groupCalls; };
    model->setSortOrder("name");
    EXPECT_EQ(model->sortOrder, "name");
    EXPECT_FALSE(model->sortReverse);
    EXPECT_EQ(model->sortedFileIds(ids), (std::vector<std::string>{"f-none", a1, a2, b}));
    // Choosing the current key again flips the direction; choosing another key, as below, goes
    // back to forward.
    model->setSortOrder("name");
    EXPECT_TRUE(model->sortReverse);
    // The finished list is turned round as a whole, so the tied pair swaps too. A stable
    // descending sort would have left a1 before a2.
    EXPECT_EQ(model->sortedFileIds(ids), (std::vector<std::string>{b, a2, a1, "f-none"}));
    model->setSortOrder("date");
    EXPECT_FALSE(model->sortReverse);
    EXPECT_EQ(groupCalls, 3);
    model->sortOrder = "size";  // any other key sorts by date
    EXPECT_EQ(model->sortedFileIds({b, a1}), (std::vector<std::string>{a1, b}));
}

TEST_F(ModelState, UndoAndRedoWalkBothKindsInRecordingOrder) {
    auto model = makeModel();
    CallbackLog log;
    log.install(*model);
    EXPECT_FALSE(model->undo());
    EXPECT_FALSE(model->redo());
    EXPECT_TRUE(log.calls.empty());

    const std::string s = add(*model, "a.fcs");
    // The snapshot must precede the gate, because it holds the state that undo returns to. The
    // history becomes gate step, file step, gate step.
    model->pushGateSnapshot();
    rect(*model, s, std::nullopt, "A");
    model->addGroup("G1", {s});  // a file-operation step
    model->pushGateSnapshot();
    rect(*model, s, std::nullopt, "B");
    EXPECT_EQ(tree(*model, s), (std::vector<std::string>{"A<-", "B<-"}));

    log.clear();
    ASSERT_TRUE(model->undo());
    // Both kinds of step announce themselves, but a file step also reports the groups and puts the
    // layout last, as the second undo shows.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"files", "layout", "refresh"}));
    EXPECT_EQ(tree(*model, s), (std::vector<std::string>{"A<-"}));
    EXPECT_EQ(model->groups().size(), 2u);
    log.clear();
    ASSERT_TRUE(model->undo());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"files", "groups", "refresh", "layout"}));
    EXPECT_EQ(model->groups().size(), 1u);
    ASSERT_TRUE(model->undo());
    EXPECT_TRUE(tree(*model, s).empty());
    EXPECT_FALSE(model->undo());

    ASSERT_TRUE(model->redo());
    EXPECT_EQ(tree(*model, s), (std::vector<std::string>{"A<-"}));
    ASSERT_TRUE(model->redo());
    EXPECT_EQ(model->groups().size(), 2u);
    // A new step empties the redo side.
    model->pushGateSnapshot();
    // The step that adds B was still waiting to be redone at this point.
    EXPECT_FALSE(model->canRedo());
}

TEST_F(ModelState, FileStepsKeepTheTenNewestAndRestoreOnlyWhatTheyHold) {
    auto model = makeModel();
    // Eleven additions meet a limit of ten. Ten undos take away G10 down to G1, leaving the
    // built-in group and G0.
    for (int i = 0; i < 11; ++i) model->addGroup("G" + std::to_string(i), {});
    EXPECT_EQ(model->undoLedger().fileUndoCount(), 10);
    int undone = 0;
    while (model->undo()) ++undone;
    EXPECT_EQ(undone, 10);
    EXPECT_EQ(model->groups().size(), 2u);  // the oldest step is gone: G0 stays
}

TEST_F(ModelState, AFileStepRestoresTheTransformsButNotTheRedScale) {
    auto model = makeModel();
    model->setAxisTransform("CD3", "biex");
    model->setBiexParams("CD3", 4, -10, 0, 1000);
    model->pushFileOpSnapshot();  // CD3 biex with parameters
    model->setAxisTransform("CD3", "log");
    model->setBiexParams("CD4", 4, -10, 0, 1000);
    model->setLogParams("CD3", 10, 1000, 262144);
    // Set after the snapshot and still 0.2 after three undos: the scale is not part of what a file
    // step restores.
    model->setCompAxisRedScale(0.2);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(model->undo());
    EXPECT_EQ(model->axisTransform("CD3"), "biex");
    EXPECT_TRUE(model->biexParams().contains("CD3"));
    EXPECT_FALSE(model->biexParams().contains("CD4"));
    EXPECT_FALSE(model->logParams().contains("CD3"));
    EXPECT_EQ(model->compAxisRedScale(), 0.2);
}

TEST_F(ModelState, UndoStepsShareTheGatesOfUnchangedSamplesWithTheModel) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    const std::string b = add(*model, "b.fcs");
    rect(*model, a, std::nullopt, "A");
    rect(*model, b, std::nullopt, "B");
    model->pushGateSnapshot();
    rect(*model, a, std::nullopt, "A2");

    const OrvantaApp::GateSnapshot& step = model->undoLedger().undoG().back();
    // Equal addresses mean that step and model hold the same map. Sample b was not edited after
    // the snapshot; adding A2 gave sample a a new map in the model, and the step keeps the old one
    // with its single gate.
    EXPECT_EQ(step.at(b).gates.get(), model->loadedFile(b)->gates.get());
    EXPECT_EQ(step.at(b).gateOrder.get(), model->loadedFile(b)->gateOrder.get());
    EXPECT_NE(step.at(a).gates.get(), model->loadedFile(a)->gates.get());
    EXPECT_EQ(step.at(a).gates->size(), 1u);  // the step kept what a had

    // File-operation steps share the channel lists and gates of every sample.
    model->pushFileOpSnapshot();
    const OrvantaApp::FileOpSnapshot& fileStep = model->undoLedger().undoF().back();
    EXPECT_EQ(fileStep.files.at(a).channels.get(), model->loadedFile(a)->channels.get());
    EXPECT_EQ(fileStep.files.at(a).gates.get(), model->loadedFile(a)->gates.get());
}

TEST_F(ModelState, AGateStepWithoutASampleLeavesThatSamplesGates) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    rect(*model, a, std::nullopt, "A");
    // Taken before b exists, so the snapshot has no entry for it. Applying it removes A2 from a,
    // but must not read the absent entry as "no gates" and empty b.
    OrvantaApp::GateSnapshot snapshot = model->captureGateSnapshot();
    const std::string b = add(*model, "b.fcs");
    rect(*model, b, std::nullopt, "B");
    rect(*model, a, std::nullopt, "A2");
    model->applyGateSnapshot(snapshot);
    EXPECT_EQ(tree(*model, a), (std::vector<std::string>{"A<-"}));
    EXPECT_EQ(tree(*model, b), (std::vector<std::string>{"B<-"}));
}

TEST_F(ModelState, RestoringTheDebugStateBypassesTheHistory) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    const OrvantaApp::DebugWorkspaceState saved = model->captureDebugState();
    model->addGroup("G", {a});
    model->removeFiles({a});
    // Counted after both operations, so an equal count later shows that the restore neither adds a
    // step nor drops one.
    const int64_t steps = model->undoLedger().fileUndoCount();
    model->restoreDebugState(saved);
    EXPECT_FALSE(model->wsDirty());
    EXPECT_EQ(model->order(), (std::vector<std::string>{a}));
    EXPECT_EQ(model->groups().size(), 1u);
    EXPECT_EQ(model->undoLedger().fileUndoCount(), steps);
}

// Undoing a step brings an older matrix back: the registry must hand out
// events of that matrix, under a version no other matrix ever had.
TEST_F(ModelState, UndoingAMatrixChangeRegistersTheRestoredMatrixUnderAFreshVersion) {
    auto model = makeModel();
    FCSFixture f = fixture({"FSC-A", "FL1-A", "FL2-A"});
    f.spillover = SyntheticFCSWriter::Spill{{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.2, 1}}};
    const std::string id = add(*model, "a.fcs", f);
    const Spillover original = *model->loadedFile(id)->spill;
    // Recorded before the change, so that the undo has the file's own matrix to go back to.
    model->pushFileOpSnapshot();
    model->setSampleSpillover(id, {"FL1-A", "FL2-A"}, {{1, 0.5}, {0.5, 1}});
    const int64_t changed = model->loadedFile(id)->dataVer;
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(store->spillover(id)->mat[0][1], 0.5);

    ASSERT_TRUE(model->undo());
    EXPECT_EQ(model->loadedFile(id)->spill, original);
    EXPECT_EQ(store->spillover(id), original);
    // The matrix is the old one but its version is not: it has to pass 2, and the redo has to pass
    // that number in turn.
    EXPECT_GT(model->loadedFile(id)->dataVer, changed);
    const int64_t restored = model->loadedFile(id)->dataVer;

    ASSERT_TRUE(model->redo());
    EXPECT_EQ(store->spillover(id)->mat[0][1], 0.5);
    EXPECT_GT(model->loadedFile(id)->dataVer, restored);

    // The same through the debug state.
    const auto saved = model->captureDebugState();
    model->setSampleSpillover(id, {"FL1-A", "FL2-A"}, {{1, 0.7}, {0.7, 1}});
    const int64_t newest = model->loadedFile(id)->dataVer;
    // The saved state holds an older version number than the model now has, yet the restored 0.5
    // matrix must come out above the newest one.
    model->restoreDebugState(saved);
    EXPECT_EQ(store->spillover(id)->mat[0][1], 0.5);
    EXPECT_GT(model->loadedFile(id)->dataVer, newest);
}

}  // namespace
