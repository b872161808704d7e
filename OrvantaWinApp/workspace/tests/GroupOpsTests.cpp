// The group operations of the workspace window: creating, activating,
// renaming (also through the field over the pill), moving, recolouring and
// deleting groups with their undo steps and the scopes of the gates; adding
// samples with the group's linked gates; and the hit tests of the group bar.

#include <gtest/gtest.h>

#include <algorithm>

#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"

namespace {

using shell_test::addGateTo;
using shell_test::flowFileOf;

// Builds a rectangular gate whose name equals its id. Copies get a fresh id but keep the name, so
// tests recognise a copy by its name. The group id counts from one: id k stands for the group at
// index k - 1, and nullopt is the scope of all samples.
GateObj gate(const std::string& id, std::optional<std::string> link, std::optional<int64_t> groupId,
             std::optional<std::string> parent = std::nullopt) {
    GateObj g;
    g.id = id;
    g.type = "rect";
    g.name = id;
    g.linkId = std::move(link);
    g.groupId = groupId;
    g.parentId = std::move(parent);
    return g;
}

// The id alone tells what an area stands for: "group:-1" is the pill for all samples, "group:0"
// and up are groups by index, and "group:add" is the add button. The hit tests read the number
// back out of this text.
UIHit area(std::string id, float x, float y, float w, float h) {
    UIHit hit;
    hit.id = std::move(id);
    hit.x = x;
    hit.y = y;
    hit.w = w;
    hit.h = h;
    return hit;
}

// Gives the canvas no behaviour of its own, so whatever a test sees in the window or its focus
// comes from the group operations.
LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class GroupOpsTest : public shell_test::WithWaitingWorkspace {
protected:
    // addSamplesToGroupWin refuses names that are missing from the registered set, so samples that
    // are to join a group have to pass through here first.
    static void registerSamples(const std::vector<std::string>& names) {
        for (const std::string& n : names) {
            gRegisteredSamples->insert(n);
            gSampleNames->push_back(n);
            flowFileOf(n);
        }
    }
    // Reads the names from the groups themselves. Comparing the result with gGroupNames shows
    // whether that parallel list still matches after an operation or an undo.
    static std::vector<std::string> groupNames() {
        std::vector<std::string> names;
        for (const WsGroup& g : *gGroups) names.push_back(g.name);
        return names;
    }
    // Groups "A", "B", "C", … with no members, added without undo steps.
    static void groups(int n, int64_t active) {
        // addGroupWin makes each new group the active one, so the wanted active index can be
        // stored only after this loop. Afterwards the ledger and the dirty flag are cleared, so
        // that step counts and gWsDirty reflect only what the test itself does.
        for (int i = 0; i < n; ++i) addGroupWin(std::string(1, static_cast<char>('A' + i)), {}, false);
        gActiveGroup = active;
        gWsUndoLedger->clearAll();
        gWsDirty = false;
    }
    // The lookups with at() throw for an unknown sample or gate. A lost gate thus fails the test
    // instead of reading as nullopt, which would look like the scope of all samples.
    static std::optional<int64_t> groupIdOf(const std::string& sample, const std::string& id) {
        return (*gFlowWs)->files.at(sample).gates.at(id).groupId;
    }
    // Replaces the whole list and keeps its order, which matters where areas overlap.
    static void hits(std::vector<UIHit> list) { gChrome->hits = std::move(list); }

    // Stands in for the user at message boxes: it hands out the prepared answers and keeps each
    // request for inspection.
    platform::HeadlessDriver driver;
};

TEST_F(GroupOpsTest, ANewGroupTakesThePaletteColourOfItsPositionAndBecomesActive) {
    registerSamples({"a.fcs"});
    // A panel on a member sample, with a plot cached under the panel's id. The loss of that entry
    // is how the test sees that adding the group refreshed the panels.
    GraphPanelState panel;
    panel.id = 3;
    panel.fileId = "a.fcs";
    gGraphPanels->push_back(panel);
    (*gPanelPlotCache)[3] = PanelPlotCacheEntry{};

    addGroupWin("First", {"a.fcs", "unknown.fcs"}, true);
    // The comparison covers name, members and colour together. Creation keeps the unregistered
    // name, whereas addSamplesToGroupWin would drop it.
    EXPECT_EQ((*gGroups)[0], (WsGroup{"First", {"a.fcs", "unknown.fcs"}, "#2e8ce6"})) << "members as given";
    EXPECT_EQ(gActiveGroup.get(), 0);
    EXPECT_TRUE(gWsDirty);
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1);
    EXPECT_FALSE(gPanelPlotCache->contains(3)) << "the panels were refreshed";

    // Fills positions 1 to 8. The palette has eight colours, so position 8 takes entry 8 mod 8 =
    // 0, the colour of the first group. The empty name at position 1 is replaced by a default.
    for (int i = 1; i < 9; ++i) addGroupWin(i == 1 ? "" : "G" + std::to_string(i), {}, false);
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1) << "no steps without recordUndo";
    EXPECT_EQ((*gGroups)[1].name, "Group");
    EXPECT_EQ((*gGroups)[1].color, "#1aa16e");
    EXPECT_EQ((*gGroups)[7].color, "#6670e6");
    EXPECT_EQ((*gGroups)[8].color, "#2e8ce6") << "the ninth starts the palette again";
    EXPECT_EQ(gActiveGroup.get(), 8);
    EXPECT_EQ(gGroupNames.get(), groupNames());

    // The only step holds the state from before "First". Undoing it therefore also takes away the
    // eight groups that were added without a step, and the active index returns to -1, all
    // samples.
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_TRUE(gGroups->empty());
    EXPECT_EQ(gActiveGroup.get(), -1);
}

TEST_F(GroupOpsTest, ActivatingStoresAnyIndexAndIsNoEdit) {
    groups(2, -1);
    // With two groups only 0, 1 and -1 mean something, yet 5 is stored unchanged. Code that uses
    // the active index to reach into gGroups has to check the range itself.
    for (const int64_t index : {1, -1, 5}) {
        setActiveGroupWin(index);
        EXPECT_EQ(gActiveGroup.get(), index);
    }
    EXPECT_FALSE(gWsDirty);
    EXPECT_FALSE(gWsUndoLedger->canUndo());
    EXPECT_TRUE(gChromeTile->has_value()) << "the chrome was rebuilt";
}

TEST_F(GroupOpsTest, RenamingRecordsAStepAndKeepsTheNamesInStep) {
    groups(2, 0);
    // Index 2 lies just past the end and -1 is no group. Both calls must return before a step is
    // recorded, or undo would offer a step that changes nothing.
    renameGroupWin(2, "X");
    renameGroupWin(-1, "X");
    EXPECT_FALSE(gWsUndoLedger->canUndo());
    renameGroupWin(1, "Treated");
    EXPECT_EQ(gGroupNames.get(), (std::vector<std::string>{"A", "Treated"}));
    EXPECT_TRUE(gWsDirty);
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ(gGroupNames.get(), (std::vector<std::string>{"A", "B"}));
    // Undo has to bring back both the groups and the separate name list; restoring just one of
    // them would show here.
    EXPECT_EQ(groupNames(), gGroupNames.get());

    // Names need not be unique.
    renameGroupWin(1, "A");
    addGroupWin("A", {}, true);
    EXPECT_EQ(gGroupNames.get(), (std::vector<std::string>{"A", "A", "A"}));
    EXPECT_EQ(gActiveGroup.get(), 2);
}

TEST_F(GroupOpsTest, RemovingAGroupKeepsTheActiveGroupAndRenumbersGateScopes) {
    // The name is checked beside the index because the right number could still point at the wrong
    // group. It stays empty where no group is expected to be active.
    struct Case {
        int64_t active, removed, expected;
        std::string activeName;
    };
    const std::vector<Case> cases = {
        {2, 0, 1, "C"},    // a group before the active one: the same group stays active
        {1, 1, 1, "C"},    // the active group: the next one
        {2, 2, -1, ""},    // the active group was the last: all samples
        {0, 2, 0, "A"},    // a later group
        {-1, 0, -1, ""},   // all samples stay
    };
    for (const Case& c : cases) {
        // Without fresh documents, groups(3, …) would append to the two groups left by the
        // previous case and the indices would no longer fit the table.
        resetDocumentsForTesting();
        registerSamples({"a.fcs"});
        groups(3, c.active);
        removeGroupWin(c.removed);
        EXPECT_EQ(gActiveGroup.get(), c.expected) << c.active << " " << c.removed;
        // An expected -1 cast to size_t would become a huge index, so the name is looked up only
        // for a real group.
        if (c.expected >= 0) {
            EXPECT_EQ((*gGroups)[static_cast<size_t>(c.expected)].name, c.activeName);
        }
        EXPECT_EQ(gGroupNames.get(), groupNames());
        EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1);
    }

    resetDocumentsForTesting();
    registerSamples({"a.fcs", "b.fcs"});
    groups(3, 0);
    // One gate for each scope 1 to 3. Removing index 1 removes id 2: a1 keeps 1, a2 falls back to
    // all samples, and a3 drops from 3 to 2. The renumbering covers the gates of b.fcs too,
    // although no group lists that sample as a member.
    for (int64_t k = 1; k <= 3; ++k) addGateTo("a.fcs", gate("a" + std::to_string(k), std::nullopt, k));
    addGateTo("a.fcs", gate("free", std::nullopt, std::nullopt));
    addGateTo("b.fcs", gate("b3", std::nullopt, 3));
    removeGroupWin(1);
    EXPECT_EQ(groupIdOf("a.fcs", "a1"), 1);
    EXPECT_EQ(groupIdOf("a.fcs", "a2"), std::nullopt) << "the removed group's gates belong to all samples";
    EXPECT_EQ(groupIdOf("a.fcs", "a3"), 2);
    EXPECT_EQ(groupIdOf("a.fcs", "free"), std::nullopt);
    EXPECT_EQ(groupIdOf("b.fcs", "b3"), 2);
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(gRegisteredSamples->contains("a.fcs"));

    // Two groups are left, so index 2 is now one past the end.
    removeGroupWin(2);
    removeGroupWin(-1);
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1) << "out of range: nothing";
    // A single undo restores the group list and the gate scopes in both samples. If the scopes
    // were left out of the step, b3 would keep 2 and point at group B.
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(groupIdOf("a.fcs", "a2"), 2);
    EXPECT_EQ(groupIdOf("b.fcs", "b3"), 3);
}

TEST_F(GroupOpsTest, MovingAGroupKeepsTheSameGroupActiveAndItsGatesFollow) {
    // The target is the index the group has once the move is done: taking A out of A, B, C and
    // putting it in at 2 gives B, C, A. The active index follows its group. It becomes the target
    // if that group moved, drops by one if the move passed it from left to right, and rises by one
    // the other way.
    struct Case {
        int64_t from, to, active, expected;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {0, 2, 0, 2, {"B", "C", "A"}},  // the active group moves
        {0, 2, 1, 0, {"B", "C", "A"}},  // across the active one: down by one
        {2, 0, 0, 1, {"C", "A", "B"}},  // across it the other way: up by one
        {2, 0, 2, 0, {"C", "A", "B"}},
        {0, 1, 2, 2, {"B", "A", "C"}},  // elsewhere: unchanged
        {1, 2, -1, -1, {"A", "C", "B"}},
    };
    for (const Case& c : cases) {
        resetDocumentsForTesting();
        registerSamples({"a.fcs"});
        groups(3, c.active);
        // Each group's gate is named after it.
        const std::vector<std::string> names = groupNames();
        // Gate ids count from one while the names vector counts from zero, hence k - 1.
        for (int64_t k = 1; k <= 3; ++k) addGateTo("a.fcs", gate(names[static_cast<size_t>(k - 1)], std::nullopt, k));
        moveGroupWin(c.from, c.to);
        EXPECT_EQ(groupNames(), c.order) << c.from << "→" << c.to;
        EXPECT_EQ(gGroupNames.get(), c.order);
        EXPECT_EQ(gActiveGroup.get(), c.expected) << c.from << "→" << c.to;
        // The gate named after the group at position i must now have scope i + 1. After moving 0
        // to 2, gate A goes from 1 to 3, B from 2 to 1 and C from 3 to 2.
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(groupIdOf("a.fcs", c.order[i]), static_cast<int64_t>(i) + 1) << "gate scoped to " << c.order[i];
        EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1);
    }
    // Moving a group onto itself, or from or to an index outside 0 to 2, does nothing. The count
    // of 1 is the step left by the last case of the table.
    for (const auto& [from, to] : std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {-1, 0}, {0, 3}, {3, 0}}) {
        moveGroupWin(from, to);
        EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1) << from << "→" << to;
    }
}

TEST_F(GroupOpsTest, DeletingAsksFirstAndKeepsTheSamples) {
    const HWND canvas = shell_test::openCanvasWindow(u"GroupOpsCanvas", canvasProc);
    registerSamples({"a.fcs"});
    groups(2, 1);
    (*gGroups)[0].fileNames = {"a.fcs"};

    // The answer is prepared before the call, because deleteGroupWin asks and acts on the reply
    // before it returns.
    driver.answerButton(IDCANCEL);
    deleteGroupWin(0, canvas);
    EXPECT_EQ(gGroups->size(), 2u);
    EXPECT_FALSE(gWsUndoLedger->canUndo());
    const auto requests = driver.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& asked = requests[0].request;
    // The expected text is built from the same localization lookups as the question, so the check
    // does not depend on the language in use.
    const std::string expected = AppLocalization::format("グループ「%@」を削除？", "A") + "\n" +
                                 AppLocalization::lookup("（サンプル自体は残ります）");
    EXPECT_EQ(asked.text, base::utf8ToUtf16(expected));
    EXPECT_EQ(asked.caption, base::utf8ToUtf16(AppLocalization::lookup("確認")));
    EXPECT_EQ(asked.type, static_cast<UINT>(MB_ICONWARNING | MB_OKCANCEL));
    EXPECT_EQ(asked.owner, canvas);

    driver.answerButton(IDOK);
    deleteGroupWin(0, canvas);
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"B"}));
    // B was active at index 1. Deleting A before it moves B to index 0, and B stays active.
    EXPECT_EQ(gActiveGroup.get(), 0);
    EXPECT_TRUE(gRegisteredSamples->contains("a.fcs"));
    EXPECT_EQ(gSampleNames.get(), (std::vector<std::string>{"a.fcs"}));

    // The range is checked before the question is asked, so the driver still holds just the two
    // earlier requests.
    deleteGroupWin(4, canvas);
    EXPECT_EQ(driver.requests().size(), 2u) << "no question for a group that does not exist";
}

TEST_F(GroupOpsTest, AddingSamplesTakesRegisteredNewMembersOnceInOrder) {
    registerSamples({"a.fcs", "b.fcs", "c.fcs", "d.fcs"});
    groups(1, 0);
    (*gGroups)[0].fileNames = {"a.fcs"};

    // Members already, unregistered, or nothing: no change and no step.
    const std::vector<std::vector<std::string>> refused = {{"a.fcs"}, {"zz.fcs"}, {}, {"a.fcs", "zz.fcs", "a.fcs"}};
    for (const std::vector<std::string>& names : refused) {
        // A step is asked for in each of these calls. That none appears shows that the names are
        // filtered before anything is recorded.
        addSamplesToGroupWin(0, names, true);
        EXPECT_EQ((*gGroups)[0].fileNames, (std::vector<std::string>{"a.fcs"}));
        EXPECT_FALSE(gWsUndoLedger->canUndo());
        EXPECT_FALSE(gWsDirty);
    }
    // There is one group, so 1 is past the end, and -1 stands for all samples, which has no member
    // list to add to.
    addSamplesToGroupWin(1, {"b.fcs"}, true);
    addSamplesToGroupWin(-1, {"b.fcs"}, true);
    EXPECT_FALSE(gWsUndoLedger->canUndo());

    // Traced in order: c is added, a is a member already, zz is not registered, b is added, and
    // the second c is by now a member. The result a, c, b follows the order of the call, not that
    // of registration.
    addSamplesToGroupWin(0, {"c.fcs", "a.fcs", "zz.fcs", "b.fcs", "c.fcs"}, true);
    EXPECT_EQ((*gGroups)[0].fileNames, (std::vector<std::string>{"a.fcs", "c.fcs", "b.fcs"}));
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1);
    EXPECT_TRUE(gWsDirty);
    addSamplesToGroupWin(0, {"d.fcs"}, false);
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1);

    // The undone step holds the members from before c and b joined, so d, which was added later
    // without a step, disappears as well.
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ((*gGroups)[0].fileNames, (std::vector<std::string>{"a.fcs"}));
}

TEST_F(GroupOpsTest, ASampleJoiningAGroupGetsEachLinkedRootGateOfTheGroupOnce) {
    registerSamples({"a.fcs", "b.fcs", "other.fcs", "new.fcs", "has.fcs"});
    // The group under test is at index 1, so its gates carry group id 2, while gates with id 1
    // belong to the group of other.fcs.
    groups(2, 1);
    (*gGroups)[1].fileNames = {"a.fcs", "b.fcs"};
    (*gGroups)[0].fileNames = {"other.fcs"};
    addGateTo("a.fcs", gate("l1", "L1", 2));
    addGateTo("a.fcs", gate("l1c", "L1c", 2, "l1"));
    // It is a linked root gate in the right scope like l1, but it is marked unique and so must not
    // be handed to a joining sample. LU is missing from the expected links for that reason.
    GateObj unique = gate("u", "LU", 2);
    unique.unique = true;
    addGateTo("a.fcs", unique);
    addGateTo("a.fcs", gate("all", "LA", std::nullopt));  // the all-samples scope
    // A gate without a link belongs to no family, so there is nothing to share with the new
    // member.
    addGateTo("a.fcs", gate("nolink", std::nullopt, 2));
    // Not a root gate, so it is not picked by itself; it arrives because the subtree of l1 is
    // copied whole.
    addGateTo("a.fcs", gate("childOnly", "LC", 2, "l1"));
    addGateTo("b.fcs", gate("b1", "L1", 2));  // the same family again
    addGateTo("b.fcs", gate("b4", "L4", 2));
    addGateTo("other.fcs", gate("o1", "LO", 1));  // another group's gate
    // This sample already has the L4 family, though in the scope of all samples. The check for an
    // existing family goes by the link and ignores the scope, so b4 is not copied here.
    addGateTo("has.fcs", gate("mine", "L4", std::nullopt, std::nullopt));

    // A fixed counter makes the new ids predictable: new.fcs is handled first, so its first copy
    // is g100.
    gNextGateIdWin = 100;
    addSamplesToGroupWin(1, {"new.fcs", "has.fcs"}, true);
    const FileWs& got = (*gFlowWs)->files.at("new.fcs");
    std::vector<std::optional<std::string>> links;
    for (const std::string& id : got.gateOrder) links.push_back(got.gates.at(id).linkId);
    EXPECT_EQ(links, (std::vector<std::optional<std::string>>{"L1", "L1c", "LC", "L4"}))
        << "L1 with its subtree from a, once; L4 from b";
    EXPECT_EQ(got.gateOrder.front(), "g100");
    for (const auto& [id, g] : got.gates) EXPECT_EQ(g.groupId, 2) << id;
    // The child's parent has to be the new id of the copied l1. Keeping the old id would point at
    // a gate that new.fcs does not have.
    EXPECT_EQ(got.gates.at(got.gateOrder[1]).parentId, got.gateOrder[0]);

    const FileWs& had = (*gFlowWs)->files.at("has.fcs");
    std::vector<std::string> names;
    for (const std::string& id : had.gateOrder) names.push_back(*had.gates.at(id).name);
    EXPECT_EQ(names, (std::vector<std::string>{"mine", "l1", "l1c", "childOnly"}))
        << "the family it already has is not copied";

    // The all-samples scope: the root gates without a group id of every other sample.
    gSampleNames->push_back("late.fcs");
    // Group id 0 asks for the scope of all samples. LA comes from a.fcs and L4 from the gate
    // "mine" in has.fcs. The copies in new.fcs are left out because they carry group id 2.
    addLinkedGatesToSampleWin("late.fcs", 0, true);
    const FileWs& late = (*gFlowWs)->files.at("late.fcs");
    links.clear();
    for (const std::string& id : late.gateOrder) {
        links.push_back(late.gates.at(id).linkId);
        EXPECT_EQ(late.gates.at(id).groupId, std::nullopt);
    }
    EXPECT_EQ(links, (std::vector<std::optional<std::string>>{"LA", "L4"}));

    // A group id that names no group has no members.
    addLinkedGatesToSampleWin("late.fcs", 9, false);
    EXPECT_EQ((*gFlowWs)->files.at("late.fcs").gateOrder.size(), 2u);
}

TEST_F(GroupOpsTest, AGateIsCopiedBelowThePopulationOfTheSameNamePath) {
    registerSamples({"a.fcs", "b.fcs", "c.fcs"});
    addGateTo("a.fcs", gate("lymph", "LL", std::nullopt));
    addGateTo("a.fcs", gate("cd3", "L3", 1, "lymph"));
    // The helper makes name and id equal, so the next line renames the gate. With id "bl" and name
    // "lymph" the test can tell that the parent is found by name and not by id.
    addGateTo("b.fcs", gate("bl", std::nullopt, std::nullopt));
    (*gFlowWs)->files["b.fcs"].gates["bl"].name = "lymph";
    gNextGateIdWin = 7;

    // keep() leaves the copied gate in its own scope, here group id 1. The set(std::nullopt)
    // further down moves the copy to all samples instead.
    copyGateToSampleByPathWin("a.fcs", "cd3", "b.fcs", GateModelOps::GroupOverride::keep(), false);
    const FileWs& b = (*gFlowWs)->files.at("b.fcs");
    ASSERT_TRUE(b.gates.contains("g7"));
    EXPECT_EQ(b.gates.at("g7").parentId, "bl");
    EXPECT_EQ(b.gates.at("g7").groupId, 1);
    EXPECT_EQ(b.gates.at("g7").linkId, "L3");

    copyGateToSampleByPathWin("a.fcs", "cd3", "c.fcs", GateModelOps::GroupOverride::set(std::nullopt), false);
    const FileWs& c = (*gFlowWs)->files.at("c.fcs");
    ASSERT_EQ(c.gateOrder, (std::vector<std::string>{"g8"}));
    EXPECT_EQ(c.gates.at("g8").parentId, std::nullopt) << "no such population: the root";
    EXPECT_EQ(c.gates.at("g8").groupId, std::nullopt);

    // Three refused copies: onto the source sample itself, of a gate that does not exist, and from
    // an unknown sample. Neither a gate nor an id may come of them.
    copyGateToSampleByPathWin("a.fcs", "cd3", "a.fcs", GateModelOps::GroupOverride::keep(), false);
    copyGateToSampleByPathWin("a.fcs", "missing", "b.fcs", GateModelOps::GroupOverride::keep(), false);
    copyGateToSampleByPathWin("zz.fcs", "cd3", "b.fcs", GateModelOps::GroupOverride::keep(), false);
    EXPECT_EQ((*gFlowWs)->files.at("a.fcs").gateOrder.size(), 2u);
    EXPECT_EQ((*gFlowWs)->files.at("b.fcs").gateOrder.size(), 2u);
    // Starting at 7, the two successful copies took g7 and g8. A counter of 9 shows that the
    // refused ones used up no id.
    EXPECT_EQ(gNextGateIdWin.get(), 9);
}

TEST_F(GroupOpsTest, ColoursAndMembershipLookups) {
    groups(3, -1);
    (*gGroups)[0].fileNames = {"a.fcs"};
    (*gGroups)[2].fileNames = {"b.fcs", "a.fcs"};
    // These are indices into gGroups counted from zero, in ascending order, not the ids counted
    // from one that gates carry. Sample names are compared with case.
    EXPECT_EQ(groupsContainingSampleWin("a.fcs"), (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(groupsContainingSampleWin("A.fcs"), (std::vector<int64_t>{}));

    setGroupColorWin(1, "#abcdef");
    EXPECT_EQ((*gGroups)[1].color, "#abcdef");
    EXPECT_TRUE(gWsDirty);
    setGroupColorWin(1, std::nullopt);
    EXPECT_EQ((*gGroups)[1].color, std::nullopt);
    // Index 3 is past the end of three groups and is ignored.
    setGroupColorWin(3, "#000000");
    EXPECT_FALSE(gWsUndoLedger->canUndo()) << "the picker's opener records the step";
}

TEST_F(GroupOpsTest, TheBarsHitTestsReadThePillAreasAtTheirEdges) {
    // "group:x" lies first in the list and covers the left part of "group:1". The first area under
    // the pointer decides, so at x = 320 the unreadable number ends the search and group 1 is not
    // reached.
    hits({area("group:x", 300, 0, 50, 20), area("group:-1", 0, 0, 50, 20), area("group:0", 50, 0, 60, 20),
          area("group:add", 110, 0, 20, 20), area("group:1", 300, 0, 60, 20), area("gaterow:0", 0, 30, 400, 20)});
    // The two functions differ only at the pill for all samples: groupBarHitWin gives no hit
    // there, while groupPillIndexAtWin returns -1.
    struct Case {
        float x, y;
        std::optional<int64_t> bar, pill;
    };
    // An area includes its left and top edges but not its right and bottom ones. Neighbouring
    // pills that share the edge x = 50 thus never both claim a point: 49.9 belongs to all samples
    // and 50 to group 0.
    const std::vector<Case> cases = {
        {0, 0, std::nullopt, -1},              // the all-samples pill's corner
        {49.9f, 19.9f, std::nullopt, -1},
        {50, 0, 0, 0},                         // the next pill's left edge
        {109.9f, 5, 0, 0},
        {110, 5, std::nullopt, std::nullopt},  // the add button
        {50, 20, std::nullopt, std::nullopt},  // below the bar
        {320, 5, std::nullopt, std::nullopt},  // an area that holds no number comes first
        {100, 35, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(groupBarHitWin(c.x, c.y), c.bar) << c.x << "," << c.y;
        EXPECT_EQ(groupPillIndexAtWin(c.x, c.y), c.pill) << c.x << "," << c.y;
    }
}

TEST_F(GroupOpsTest, ADraggedPillsSlotCountsThePillCentresLeftOfThePointer) {
    EXPECT_EQ(groupPillInsertIndexWin(10), 0) << "no pills";
    // Listed out of order; centres at 40, 140 and 240.
    hits({area("group:2", 200, 0, 80, 20), area("group:-1", -100, 0, 80, 20), area("group:0", 0, 0, 80, 20),
          area("group:add", 300, 0, 20, 20), area("group:1", 100, 0, 80, 20)});
    struct Case {
        // Without a dragged pill the centres of all three groups count. The pill being dragged is
        // left out, which makes the slot an index in the list without it, as moveGroupWin expects
        // for its target.
        std::optional<int64_t> dragged;
        float x;
        int64_t slot;
    };
    // A centre counts as soon as the pointer reaches it: 39.9 gives 0 and 40 gives 1. While group
    // 1 is dragged, x = 239 passes only the centre at 40, since 140 is its own, and gives 1; x =
    // 240 also reaches group 2 and gives 2. The pill for all samples and the add button are not
    // counted.
    const std::vector<Case> cases = {
        {std::nullopt, -500, 0}, {std::nullopt, 39.9f, 0}, {std::nullopt, 40, 1}, {std::nullopt, 139, 1},
        {std::nullopt, 240, 3},  {std::nullopt, 900, 3},   {1, 30, 0},           {1, 100, 1},
        {1, 239, 1},             {1, 240, 2},              {0, 40, 0},           {2, 500, 2},
    };
    for (const Case& c : cases) {
        gGroupPillDragCurrentPos = c.dragged;
        EXPECT_EQ(groupPillInsertIndexWin(c.x), c.slot) << c.dragged.value_or(-1) << " at " << c.x;
    }
}

TEST_F(GroupOpsTest, TheAllSamplesPillTakesOnlySampleRows) {
    hits({area("group:-1", 0, 0, 50, 20), area("group:0", 50, 0, 50, 20)});
    // A row without a gate id stands for the sample itself; with one it stands for a gate in that
    // sample.
    const CrossWinTreeRowWin sampleRow{"a.fcs", std::nullopt};
    const CrossWinTreeRowWin gateRow{"a.fcs", "g1"};
    struct Case {
        std::optional<CrossWinDragPayloadWin> payload;
        std::vector<CrossWinTreeRowWin> snapshot;
        float x;
        std::optional<int64_t> target;
    };
    // At x = 10 the pointer is on the pill for all samples, at 60 on group 0 and at 200 on
    // neither. One gate row in the selection is enough to refuse the first pill, while group 0
    // takes both kinds of row. An empty selection leaves the decision to the grabbed row, and a
    // dragged graph has no target.
    const std::vector<Case> cases = {
        {std::nullopt, {}, 10, std::nullopt},
        {GraphWinDragConfigWin{}, {}, 10, std::nullopt},
        {sampleRow, {}, 10, -1},
        {sampleRow, {}, 60, 0},
        {sampleRow, {}, 200, std::nullopt},
        {gateRow, {}, 10, std::nullopt},
        {gateRow, {}, 60, 0},
        {gateRow, {sampleRow, sampleRow}, 10, -1},  // the selection decides, not the grabbed row
        {sampleRow, {sampleRow, gateRow}, 10, std::nullopt},
        {sampleRow, {sampleRow, gateRow}, 60, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // crossWinDropGroupAtWin takes no arguments and reads the drag from these globals, so each
        // case sets all of them; a leftover selection would otherwise override the next payload.
        gCrossWinDragActive = cases[i].payload;
        gCrossWinDragSelectedRowsSnapshot = cases[i].snapshot;
        gCrossWinDragCurX = cases[i].x;
        gCrossWinDragCurY = 5;
        EXPECT_EQ(crossWinDropGroupAtWin(), cases[i].target) << "case " << i;
    }
}

class GroupRenameTest : public GroupOpsTest {
protected:
    void SetUp() override {
        GroupOpsTest::SetUp();
        canvas = shell_test::openCanvasWindow(u"GroupRenameCanvas", canvasProc);
        // IsWindowVisible is true for a child only if its parents are visible too, so the canvas
        // has to be shown before the field can be checked.
        ShowWindow(canvas, SW_SHOW);
        groups(2, 0);
        // Group 0 gets fractional coordinates on purpose, to show how the field is fitted to whole
        // pixels.
        hits({area("group:-1", 0, 0, 50, 20), area("group:0", 50.7f, 2.9f, 60.9f, 20.5f),
              area("group:1", 120, 0, 60, 20), area("group:add", 190, 0, 20, 20)});
    }
    static std::u16string fieldText(HWND field) {
        char16_t buffer[256] = {};
        GetWindowTextW(field, buffer, 256);
        return buffer;
    }
    // SendMessageW returns only after the field's window procedure has handled the key, so the
    // outcome can be checked on the next line without a message loop.
    static void key(HWND field, int vk) { SendMessageW(field, WM_KEYDOWN, static_cast<WPARAM>(vk), 0); }

    HWND canvas = nullptr;
};

TEST_F(GroupRenameTest, TheFieldLiesOverThePillWithTheWholeNameSelectedAndEnterRenames) {
    beginGroupRenameWin(0);
    // The handle is copied because closing the field resets the global to null, and the test still
    // needs the old value to ask whether the window is gone.
    const HWND field = gGroupRenameHwnd;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(gGroupRenameIndex.get(), 0);
    EXPECT_EQ(GetParent(field), canvas);
    EXPECT_TRUE(IsWindowVisible(field));
    EXPECT_EQ(GetFocus(), field);
    EXPECT_EQ(fieldText(field), u"A");
    // The pill's area, truncated to whole pixels.
    RECT r{};
    // The rectangle comes in screen coordinates and is mapped back to the canvas. Each value is
    // cut off separately: 50.7 to 50, 2.9 to 2, 60.9 to 60 and 20.5 to 20. A width taken from
    // truncated edges would be 111 - 50 = 61 instead.
    GetWindowRect(field, &r);
    POINT corner{r.left, r.top};
    ScreenToClient(canvas, &corner);
    EXPECT_EQ(corner.x, 50);
    EXPECT_EQ(corner.y, 2);
    EXPECT_EQ(r.right - r.left, 60);
    EXPECT_EQ(r.bottom - r.top, 20);
    // Starting both at 9 ensures that a message that fills in nothing cannot pass for the
    // selection from 0 to 1.
    DWORD start = 9, end = 9;
    SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1u);
    EXPECT_EQ(gProgrammaticEditDepth, 0);

    // Spaces and tabs are trimmed at both ends, while the space inside the name stays.
    SetWindowTextW(field, u" \tNew name\t ");
    key(field, VK_RETURN);
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"New name", "B"}));
    EXPECT_EQ(gGroupNames.get(), groupNames());
    EXPECT_EQ(gGroupRenameHwnd.get(), nullptr);
    EXPECT_EQ(gGroupRenameIndex.get(), -1);
    EXPECT_FALSE(IsWindow(field));
    EXPECT_EQ(GetFocus(), canvas);
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1);
}

TEST_F(GroupRenameTest, EscapeBlankOrTheSameNameLeaveNameAndHistoryAlone) {
    // Escape drops the typed text. The other two are entered with Return: the blank one is empty
    // after trimming, and " A " trims to the present name, so neither is a rename.
    for (const std::u16string& typed : {std::u16string(u"Escaped"), std::u16string(u" \t "), std::u16string(u" A ")}) {
        beginGroupRenameWin(0);
        const HWND field = gGroupRenameHwnd;
        ASSERT_NE(field, nullptr);
        SetWindowTextW(field, typed.c_str());
        key(field, typed == u"Escaped" ? VK_ESCAPE : VK_RETURN);
        EXPECT_EQ(groupNames(), (std::vector<std::string>{"A", "B"})) << base::utf16ToUtf8(typed);
        EXPECT_FALSE(IsWindow(field));
        EXPECT_EQ(gGroupRenameIndex.get(), -1);
    }
    EXPECT_FALSE(gWsUndoLedger->canUndo());
    EXPECT_FALSE(gWsDirty);

    // Without an open field a commit only resets the index.
    gGroupRenameIndex = 4;
    commitGroupRenameWin();
    EXPECT_EQ(gGroupRenameIndex.get(), -1);
}

TEST_F(GroupRenameTest, NoFieldWithoutThePillsAreaAndANewRenameDropsTheOpenField) {
    // The pill for all samples has an area but no group to rename, and 2 is past the end of the
    // two groups.
    for (const int64_t index : {-1, 2}) {
        beginGroupRenameWin(index);
        EXPECT_EQ(gGroupRenameHwnd.get(), nullptr) << index;
    }
    hits({area("group:-1", 0, 0, 50, 20), area("group:0", 50, 0, 60, 20)});
    beginGroupRenameWin(1);
    EXPECT_EQ(gGroupRenameHwnd.get(), nullptr) << "group 1 has no pill on the bar";

    beginGroupRenameWin(0);
    const HWND first = gGroupRenameHwnd;
    ASSERT_NE(first, nullptr);
    SetWindowTextW(first, u"Lost");
    // Only the pill of group 1 is left on the bar, so the new field can open there while the old
    // one still holds uncommitted text.
    hits({area("group:1", 120, 0, 60, 20)});
    beginGroupRenameWin(1);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"A", "B"})) << "the old field is not committed";
    ASSERT_NE(gGroupRenameHwnd.get(), nullptr);
    EXPECT_EQ(gGroupRenameIndex.get(), 1);
    EXPECT_EQ(fieldText(gGroupRenameHwnd), u"B");

    // With the canvas handle gone, Escape first closes the open field. Only then does a null
    // handle after the next call show that no new field was made.
    gWsHwnd = nullptr;
    key(gGroupRenameHwnd, VK_ESCAPE);
    beginGroupRenameWin(1);
    EXPECT_EQ(gGroupRenameHwnd.get(), nullptr) << "no canvas, no field";
}

}  // namespace
