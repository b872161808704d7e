// ctest-labels: analysis
// Sample groups, their colours and members, and the gates that follow them.
#include <gtest/gtest.h>

#include "VeziDova/analysis/tests/OrvantaAppTestSupport.h"

namespace {

using namespace orvtest;

// Exercises the ordered list of groups, where index 0 stands for all samples and keeps its place.
// Gates name their group by index, so removing or moving a group has to rewrite those numbers and
// settle the active index too. sampleWithGroupGates sets up gates with known indices and groupIds
// reads them back after the change. The later tests cover membership: a group may list samples
// that are not loaded, and a sample that joins takes over linked gates. addGroup makes the new
// group active, and several tests rely on that.
class ModelGroups : public ModelTest {
protected:
    // Gates carrying the group indices given, one per index, on one sample.
    std::string sampleWithGroupGates(OrvantaApp& model, const std::vector<std::optional<int64_t>>& groups) {
        // The count of samples so far keeps file names apart when the helper is called more than
        // once.
        const std::string s = add(model, "s" + std::to_string(model.order().size()) + ".fcs");
        for (size_t n = 0; n < groups.size(); ++n) rect(model, s, std::nullopt, "G" + std::to_string(n));
        OrvantaApp::GateMap gates = model.loadedFile(s)->gateMap();
        size_t n = 0;
        // Walking the ids in order pairs the nth gate with the nth index. The sample must hold
        // just the gates made above, so the model may not contain linked all-samples gates that a
        // new sample would take over.
        for (const std::string& id : model.loadedFile(s)->gateIds()) gates.at(id).groupId = groups[n++];
        OrvantaApp::GateSnapshot edit = model.captureGateSnapshot();
        // The gate map is edited as a copy and put back through a snapshot, which replaces the
        // sample's map as a whole.
        edit[s].gates = CowPtr<OrvantaApp::GateMap>::make(gates);
        model.applyGateSnapshot(edit);
        return s;
    }
    // Lists group ids in gate order, the order in which sampleWithGroupGates assigned them, so the
    // two lists compare entry by entry.
    static std::vector<std::optional<int64_t>> groupIds(const OrvantaApp& model, const std::string& s) {
        std::vector<std::optional<int64_t>> out;
        for (const std::string& id : model.loadedFile(s)->gateIds()) out.push_back(model.loadedFile(s)->gateMap().at(id).groupId);
        return out;
    }
};

TEST_F(ModelGroups, ColoursComeFromThePaletteByPositionUnlessAGroupHasItsOwn) {
    auto model = makeModel();
    EXPECT_EQ(model->groupColor(0), "#2e8ce6");
    EXPECT_EQ(model->groupColor(-1), "#808080");
    // Only group 0 exists at this point, so 5 is past the end and gets the same grey as a negative
    // index.
    EXPECT_EQ(model->groupColor(5), "#808080");
    for (int i = 1; i <= 9; ++i) model->addGroup("G" + std::to_string(i), {});
    std::vector<std::string> colours;
    for (int i = 1; i <= 9; ++i) colours.push_back(*model->groups()[i].color);
    std::vector<std::string> expected = OrvantaApp::groupPalette();
    // Nine groups against the palette plus one entry: the first eight take the palette in order,
    // and the ninth gets the blue that group 0 shows.
    expected.push_back("#2e8ce6");
    EXPECT_EQ(colours, expected);

    // A stored colour stays when an earlier group goes; a palette colour moves.
    model->setGroupColor(3, "#123456");
    model->setGroupColor(4, std::nullopt);
    // Groups 3 and 4 move down to 2 and 3. The stored "#123456" moves with its group, while the
    // group without a colour now reads palette entry 2 where position 4 gave it entry 3.
    model->removeGroup(1);
    EXPECT_EQ(model->groupColor(2), "#123456");
    EXPECT_EQ(model->groupColor(3), OrvantaApp::groupPalette()[2]);
    model->setGroupColor(0, "#000000");  // the all-samples group has no colour of its own
    EXPECT_FALSE(model->groups()[0].color);
}

TEST_F(ModelGroups, TheAllSamplesGroupCannotBeRenamedMovedOrRemoved) {
    auto model = makeModel();
    model->addGroup("G1", {});
    model->addGroup("G2", {});
    const auto before = model->groups();
    // Adding the two groups already left steps, so the refused calls are measured against this
    // count and not against zero.
    const int64_t steps = model->undoLedger().fileUndoCount();
    model->renameGroup(0, "x");
    model->removeGroup(0);
    // The refused moves cover group 0 as source and as target, a move onto the same place, and a
    // target of 3 when the last index is 2.
    model->moveGroup(0, 2);
    model->moveGroup(2, 0);
    model->moveGroup(1, 1);
    model->moveGroup(1, 3);
    EXPECT_EQ(model->groups(), before);
    EXPECT_EQ(model->undoLedger().fileUndoCount(), steps);
    model->renameGroup(2, "");  // empty and duplicate names are taken as they are
    EXPECT_EQ(model->groups()[2].name, "");
}

TEST_F(ModelGroups, RemovingAGroupRenumbersTheGatesOfLaterGroups) {
    auto model = makeModel();
    for (int i = 1; i <= 3; ++i) model->addGroup("G" + std::to_string(i), {});
    const std::string s = sampleWithGroupGates(*model, {1, 2, 3, std::nullopt});
    // Holding this second reference keeps the old gate map alive and unshared with later edits.
    // After the undo the sample must point at this very map, not at an equal copy.
    const auto sharedBefore = model->loadedFile(s)->gates;
    model->setActiveGroup(3);
    model->removeGroup(2);
    // With group 2 removed, gate ids 1, 2, 3 become 1, none, 2: lower ones stay, the removed one
    // is cleared and higher ones drop by one.
    EXPECT_EQ(groupIds(*model, s), (std::vector<std::optional<int64_t>>{1, std::nullopt, 2, std::nullopt}));
    EXPECT_EQ(model->activeGroup(), 0);  // index 3 is gone
    EXPECT_EQ(model->groups().size(), 3u);

    // An active index that still exists keeps its number. For 2 this means that the group which
    // used to be third is now the active one.
    for (int64_t active : {1, 2}) {
        auto again = makeModel();
        for (int i = 1; i <= 3; ++i) again->addGroup("G" + std::to_string(i), {});
        again->setActiveGroup(active);
        again->removeGroup(2);
        EXPECT_EQ(again->activeGroup(), active);
    }
    // The step holds the gates as they were.
    ASSERT_TRUE(model->undo());
    EXPECT_EQ(groupIds(*model, s), (std::vector<std::optional<int64_t>>{1, 2, 3, std::nullopt}));
    EXPECT_EQ(model->loadedFile(s)->gates.get(), sharedBefore.get());
}

TEST_F(ModelGroups, MovingAGroupTakesItsGatesAndTheActiveIndexAlong) {
    auto model = makeModel();
    for (int i = 1; i <= 3; ++i) model->addGroup("G" + std::to_string(i), {});
    const std::string s = sampleWithGroupGates(*model, {1, 2, 3});
    model->setActiveGroup(2);
    // The order G1, G2, G3 becomes G2, G3, G1. Gate ids follow their groups, so 1 turns into 3, 2
    // into 1 and 3 into 2, and the active G2 is now found at index 1.
    model->moveGroup(1, 3);
    EXPECT_EQ(model->groups()[3].name, "G1");
    EXPECT_EQ(groupIds(*model, s), (std::vector<std::optional<int64_t>>{3, 1, 2}));
    EXPECT_EQ(model->activeGroup(), 1);
    EXPECT_EQ(model->groups()[1].name, "G2");
}

TEST_F(ModelGroups, MembersAndNeighbours) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    const std::string b = add(*model, "b.fcs");
    // The result keeps the group's own order, b before a, and drops the id that is not loaded.
    // Group 0 and an index past the end both give the full sample order.
    EXPECT_EQ(OrvantaApp::fileIdsOfGroup(1, {{{}, true}, {{b, "f-gone", a}, false}}, {a, b}),
              (std::vector<std::string>{b, a}));
    EXPECT_EQ(OrvantaApp::fileIdsOfGroup(0, {{{}, true}}, {a, b}), (std::vector<std::string>{a, b}));
    EXPECT_EQ(OrvantaApp::fileIdsOfGroup(7, {{{}, true}}, {a, b}), (std::vector<std::string>{a, b}));

    // Stepping wraps at both ends, and a step of -3 over three samples comes back to the start. A
    // list of one, or a current id that is not in the list, has no neighbour.
    const std::vector<std::string> three{"x", "y", "z"};
    struct Case {
        std::vector<std::string> ids;
        std::string current;
        int64_t step;
        std::optional<std::string> expected;
    } cases[] = {{three, "z", 1, "x"}, {three, "x", -1, "z"}, {three, "y", 1, "z"}, {{"x"}, "x", 1, std::nullopt},
                 {three, "w", 1, std::nullopt}, {three, "x", -3, "x"}};
    for (const Case& c : cases) EXPECT_EQ(OrvantaApp::neighbourFileId(c.ids, c.current, c.step), c.expected) << c.current;

    model->addGroup("G", {b, "f-gone"});
    std::vector<std::string> active;
    for (const auto* f : model->filesOfActiveGroup()) active.push_back(f->id);
    EXPECT_EQ(active, (std::vector<std::string>{b}));
    EXPECT_EQ(model->currentGateCtx(), GateCtx::group(1));
    model->setActiveGroup(0);
    EXPECT_EQ(model->currentGateCtx(), GateCtx::allSamples());
    // Index 9 names no group, and the active index must end up at 0 rather than at 9.
    model->setActiveGroup(9);
    EXPECT_EQ(model->activeGroup(), 0);
}

TEST_F(ModelGroups, AddingMembersRecordsAStepOnlyWhenSomethingIsNew) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    model->addGroup("G", {a});
    CallbackLog log;
    log.install(*model);
    // addGroup left a step of its own, so later counts are relative to this one.
    const int64_t steps = model->undoLedger().fileUndoCount();
    model->addFilesToActiveGroup({a});
    EXPECT_EQ(model->undoLedger().fileUndoCount(), steps);
    EXPECT_TRUE(log.calls.empty());
    model->addFilesToActiveGroup({"f-gone"});  // need not be loaded here
    EXPECT_EQ(model->groups()[1].fileIds, (std::vector<std::string>{a, "f-gone"}));
    model->addFilesToGroup(1, {"f-other"});    // but here it must
    EXPECT_EQ(model->groups()[1].fileIds.size(), 2u);
    model->removeFilesFromGroup(1, {"f-gone"});
    EXPECT_EQ(model->groups()[1].fileIds, (std::vector<std::string>{a}));
    // Two steps for four calls: adding "f-gone" and removing it. The repeated member and the
    // refused "f-other" leave none.
    EXPECT_EQ(model->undoLedger().fileUndoCount(), steps + 2);
}

TEST_F(ModelGroups, ANewMemberTakesEachLinkedTopLevelGateOfTheGroupOnce) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    const std::string b = add(*model, "b.fcs");
    const std::string c = add(*model, "c.fcs");
    const int64_t g = model->addGroup("G", {a, b});
    // A group gate made in group context reaches both members, linked.
    model->addRectGate(a, 0, 1, 0, 10, 0, 10, {.name = "CD4"});
    const std::string aGate = model->loadedFile(a)->gateIds()[0];
    rect(*model, a, aGate, "child");
    rect(*model, b, model->loadedFile(b)->gateIds()[0], "child");
    EXPECT_EQ(gateOf(*model, a, aGate).groupId, g);
    // This gate has the right group and a link but is marked unique below, which must keep it from
    // reaching c.
    const std::string unique = rect(*model, a, std::nullopt, "own");
    OrvantaApp::GateMap gates = model->loadedFile(a)->gateMap();
    gates.at(aGate).linkId = "L1";
    gates.at(unique).linkId = "L2";
    gates.at(unique).groupId = g;
    gates.at(unique).unique = true;
    OrvantaApp::GateSnapshot edit = model->captureGateSnapshot();
    // Both samples are edited in one snapshot, so "L1" stands on the "CD4" gates of a and b before
    // c joins.
    edit[a].gates = CowPtr<OrvantaApp::GateMap>::make(gates);
    OrvantaApp::GateMap bGates = model->loadedFile(b)->gateMap();
    bGates.at(model->loadedFile(b)->gateIds()[0]).linkId = "L1";
    edit[b].gates = CowPtr<OrvantaApp::GateMap>::make(bGates);
    model->applyGateSnapshot(edit);

    // Both a and b offer a gate with link "L1", yet c must receive a single "CD4", with the child
    // that hangs below it.
    model->addFilesToActiveGroup({c});
    EXPECT_EQ(tree(*model, c), (std::vector<std::string>{"CD4<-", "child<CD4"}));
    // A sample that holds the link already gets nothing more.
    model->applyGroupGates(c, g);
    EXPECT_EQ(tree(*model, c).size(), 2u);

    // A gate with group id g shows in the unrestricted context and in its own group, but not in
    // the all-samples context or in another group.
    EXPECT_TRUE(OrvantaApp::gateVisibleInCtx(gateOf(*model, a, aGate), GateCtx::all()));
    EXPECT_FALSE(OrvantaApp::gateVisibleInCtx(gateOf(*model, a, aGate), GateCtx::allSamples()));
    EXPECT_TRUE(OrvantaApp::gateVisibleInCtx(gateOf(*model, a, aGate), GateCtx::group(g)));
    EXPECT_FALSE(OrvantaApp::gateVisibleInCtx(gateOf(*model, a, aGate), GateCtx::group(g + 1)));
}

}  // namespace
