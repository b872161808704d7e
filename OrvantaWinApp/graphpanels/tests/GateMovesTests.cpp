// Moving and copying a gate under another population of its sample: the
// refused drops, the new parent and order, the move carried over to the
// linked copies in the other samples, and the linked copy of a subtree.

#include "OrvantaWinApp/graphpanels/GateMoves.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "testsupport/Builders.h"

namespace {

using shell_test::addGateTo;
using shell_test::flowFileOf;
using testsupport::box;

// A gate of that name and link (its id stands in for both when not given).
GateObj node(const std::string& id, std::optional<std::string> parent, std::optional<std::string> name = std::nullopt,
             std::optional<std::string> link = std::nullopt) {
    GateObj g = testsupport::gate(id, "rect", 0, 1, box(0, 10, 0, 10), std::move(parent), name ? name : id);
    // With only an id given, name and link are both that id. node("Gb", "Tb", "G") has its own id
    // but link "G", which is what ties it to G of a.fcs.
    g.linkId = link ? *link : *g.name;
    // Group and colour are set to recognisable values so that the copy test can check that they
    // are carried over.
    g.groupId = 2;
    g.color = "#123456";
    return g;
}

// at() throws for an unknown id instead of adding an empty gate. The reference points into the
// live workspace, so take a copy before changing the gate for other use.
const GateObj& gateOf(const std::string& sample, const std::string& id) { return flowFileOf(sample).gates.at(id); }

// a:  T ─ G ─ C     (G has a child C; U is a second root)
//     U
class GateMovesTest : public shell_test::WithWaitingWorkspace {
protected:
    void SetUp() override {
        WithWaitingWorkspace::SetUp();
        gSampleNames = std::vector<std::string>{"a.fcs", "b.fcs", "c.fcs", "d.fcs"};
        // The order in which gates are added becomes the sample's gate order, here T, G, C, U, and
        // the order checks below build on it.
        addGateTo("a.fcs", node("T", std::nullopt));
        addGateTo("a.fcs", node("G", "T"));
        addGateTo("a.fcs", node("C", "G"));
        addGateTo("a.fcs", node("U", std::nullopt));
        // Copies take their ids from this counter, so the first one is g100.
        gNextGateIdWin = 100;
        // Cleared after the gates are in place, so that a set flag later on comes from the call
        // under test.
        gWsDirty = false;
    }
    static int64_t undoSteps() { return gWsUndoLedger->gateUndoCount(); }
    static std::vector<std::string> orderOf(const std::string& sample) { return flowFileOf(sample).gateOrder; }
};

TEST_F(GateMovesTest, RefusedDropsChangeNothingAndRecordNoStep) {
    struct Case {
        const char* what;
        std::string sample;
        std::string gate;
        std::optional<std::string> parent;
        // False where the target is the parent the gate already has: a move there would change
        // nothing, but a copy would add a sibling and spoil the shared snapshot.
        bool copyRefused = true;  // a copy may go to the gate's own parent
    };
    const std::vector<Case> cases = {
        {"onto itself", "a.fcs", "G", "G"},
        {"onto its child", "a.fcs", "G", "C"},
        {"onto its current parent", "a.fcs", "G", "T", false},
        {"a top-level gate to the top", "a.fcs", "U", std::nullopt, false},
        {"onto a missing population", "a.fcs", "G", "gone"},
        {"a missing gate", "a.fcs", "gone", "U"},
        {"a missing sample", "zz.fcs", "G", "U"},
    };
    // This is a copy by value, not a reference. Since no case may change anything, one snapshot
    // serves them all.
    const auto before = (*gFlowWs)->files;
    for (const Case& c : cases) {
        EXPECT_FALSE(moveGateUnderRowWin(c.sample, c.gate, c.parent)) << c.what;
        if (c.copyRefused) copyGateUnderRowWin(c.sample, c.gate, c.parent);
        // Comparing all files also catches an empty entry left behind for zz.fcs by a careless
        // lookup.
        EXPECT_TRUE((*gFlowWs)->files == before) << c.what;
        EXPECT_EQ(undoSteps(), 0) << c.what;
    }
    EXPECT_FALSE(gWsDirty);
    // Without a workspace both calls have to return quietly and must not create one.
    gFlowWs = std::nullopt;
    EXPECT_FALSE(moveGateUnderRowWin("a.fcs", "G", "U"));
    copyGateUnderRowWin("a.fcs", "G", "U");
    EXPECT_FALSE(gFlowWs->has_value());
}

TEST_F(GateMovesTest, AMovedGateHangsBelowItsNewParentAndIsListedLast) {
    flowFileOf("a.fcs").gateOrder.push_back("G");  // a damaged order lists it twice
    EXPECT_TRUE(moveGateUnderRowWin("a.fcs", "G", "U"));
    EXPECT_EQ(gateOf("a.fcs", "G").parentId, "U");
    EXPECT_EQ(gateOf("a.fcs", "C").parentId, "G") << "its subtree comes along";
    // The order was T, G, C, U, G. Both entries of G are taken out and one is appended, while C
    // keeps its place, so a child can be listed before its parent.
    EXPECT_EQ(orderOf("a.fcs"), (std::vector<std::string>{"T", "C", "U", "G"}));
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_TRUE(gWsDirty);

    EXPECT_TRUE(moveGateUnderRowWin("a.fcs", "G", std::nullopt));
    EXPECT_FALSE(gateOf("a.fcs", "G").parentId);
    EXPECT_EQ(undoSteps(), 2);
    // The first undo puts G back below U, the second back below T.
    ASSERT_TRUE(undoWorkspaceWin());
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ(gateOf("a.fcs", "G").parentId, "T");
}

TEST_F(GateMovesTest, LinkedCopiesFollowWhereTheirSampleAllowsIt) {
    // b: like a. c: has no population named U. d: its linked copy is itself
    // the population named U. e: a unique copy first, then a linked one.
    for (const char* s : {"b.fcs", "c.fcs"}) {
        // For b.fcs this gives id "Tb" with name "T". Ids differ between samples, so the copies
        // can be found by link and the new parent by name, but neither by id.
        addGateTo(s, node(std::string("T") + s[0], std::nullopt, "T"));
        addGateTo(s, node(std::string("G") + s[0], std::string("T") + s[0], "G"));
    }
    addGateTo("b.fcs", node("Ub", std::nullopt, "U"));
    // The target U has to be looked up by name here, and the one gate of that name is the copy
    // about to be moved.
    addGateTo("d.fcs", node("Gd", std::nullopt, "U", "G"));
    GateObj apart = node("Ge1", std::nullopt, "G");
    apart.unique = true;
    // Added ahead of Ge2 with the same link, so a search that stops at the first linked gate would
    // miss the one that has to move.
    addGateTo("e.fcs", apart);
    addGateTo("e.fcs", node("Ue", std::nullopt, "U"));
    addGateTo("e.fcs", node("Ge2", std::nullopt, "G"));
    // The fixture lists a.fcs to d.fcs, so the fifth sample has to be added by hand.
    gSampleNames->push_back("e.fcs");

    EXPECT_TRUE(moveGateUnderRowWin("a.fcs", "G", "U"));
    EXPECT_EQ(gateOf("b.fcs", "Gb").parentId, "Ub");
    // The linked copy is listed last as well: Tb, Gb, Ub becomes Tb, Ub, Gb.
    EXPECT_EQ(orderOf("b.fcs").back(), "Gb");
    EXPECT_EQ(gateOf("c.fcs", "Gc").parentId, "Tc") << "no population of that name";
    EXPECT_FALSE(gateOf("d.fcs", "Gd").parentId) << "not below itself";
    EXPECT_FALSE(gateOf("e.fcs", "Ge1").parentId) << "unique copies stay";
    EXPECT_EQ(gateOf("e.fcs", "Ge2").parentId, "Ue");
    EXPECT_EQ(undoSteps(), 1) << "one step for every sample";

    // To the top in one sample: to the top everywhere.
    EXPECT_TRUE(moveGateUnderRowWin("a.fcs", "G", std::nullopt));
    // The top level needs no population of a matching name, so Gc follows this time although it
    // stayed put in the first move.
    for (const auto& [s, id] : {std::pair{"b.fcs", "Gb"}, {"c.fcs", "Gc"}, {"e.fcs", "Ge2"}})
        EXPECT_FALSE(gateOf(s, id).parentId) << s;

    ASSERT_TRUE(undoWorkspaceWin());
    ASSERT_TRUE(undoWorkspaceWin());
    // Gb was moved by both steps and Gc by the second alone, yet two undos bring each back to its
    // first parent.
    EXPECT_EQ(gateOf("b.fcs", "Gb").parentId, "Tb");
    EXPECT_EQ(gateOf("c.fcs", "Gc").parentId, "Tc");
    EXPECT_FALSE(gateOf("e.fcs", "Ge2").parentId);
}

TEST_F(GateMovesTest, ALinkedCopyIsNotMovedBelowItself) {
    // a: G moves below T/X. b: its linked copy is the gate named T there,
    // so b's T/X lies below it.
    addGateTo("a.fcs", node("X", "T"));
    // Named T but linked as G: a lookup by name takes it for the parent of X, a lookup by link for
    // the gate to move.
    addGateTo("b.fcs", node("Gb", std::nullopt, "T", "G"));
    addGateTo("b.fcs", node("Xb", "Gb", "X"));
    EXPECT_TRUE(moveGateUnderRowWin("a.fcs", "G", "X"));
    EXPECT_EQ(gateOf("a.fcs", "G").parentId, "X");
    // Hanging Gb below Xb, its own child, would close a loop that no longer reaches the top level.
    EXPECT_FALSE(gateOf("b.fcs", "Gb").parentId);
    // A copy that is not moved keeps its place in the order too.
    EXPECT_EQ(orderOf("b.fcs"), (std::vector<std::string>{"Gb", "Xb"}));
}

TEST_F(GateMovesTest, AUniqueOrUnlinkedGateMovesAlone) {
    addGateTo("b.fcs", node("Ub", std::nullopt, "U"));
    addGateTo("b.fcs", node("Gb", std::nullopt, "G"));
    // The flag is on the moved gate itself, so Gb stays although it shares the link "G".
    flowFileOf("a.fcs").gates.at("G").unique = true;
    EXPECT_TRUE(moveGateUnderRowWin("a.fcs", "G", "U"));
    EXPECT_FALSE(gateOf("b.fcs", "Gb").parentId);
    // A changed copy is handed over directly. It is not unique, so the missing link alone has to
    // stop the move from spreading.
    GateObj unlinked = gateOf("a.fcs", "G");
    unlinked.unique = false;
    unlinked.linkId = std::nullopt;
    EXPECT_TRUE(propagateGateMoveWin("a.fcs", "G", unlinked, "U").empty());
    EXPECT_FALSE(gateOf("b.fcs", "Gb").parentId);
}

TEST_F(GateMovesTest, ACopyOnTheCurrentParentIsALinkedSiblingOfTheWholeSubtree) {
    const int64_t generation = gGateTreeGen;
    // The returned "G" is not the id of the new gate, which is g100.
    EXPECT_EQ(copyGateUnderRowWin("a.fcs", "G", "T"), "G");
    // G takes g100 and its child C takes g101. Both are appended after U, parent before child.
    EXPECT_EQ(orderOf("a.fcs"), (std::vector<std::string>{"T", "G", "C", "U", "g100", "g101"}));
    const GateObj& copy = gateOf("a.fcs", "g100");
    EXPECT_EQ(copy.parentId, "T");
    EXPECT_EQ(copy.linkId, "G") << "linked with the gate it was copied from";
    EXPECT_EQ(copy.name, "G");
    EXPECT_EQ(copy.groupId, 2);
    EXPECT_EQ(copy.color, "#123456");
    // The child has to point at the copied parent. Keeping "G" would hang it below the original.
    EXPECT_EQ(gateOf("a.fcs", "g101").parentId, "g100");
    EXPECT_EQ(gateOf("a.fcs", "g101").linkId, "C");
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_GT(gGateTreeGen.get(), generation);

    // Elsewhere, and to the top; the original stays where it was.
    copyGateUnderRowWin("a.fcs", "C", "U");
    // C has no children, so each of these copies uses up one id: g102, then g103.
    EXPECT_EQ(gateOf("a.fcs", "g102").parentId, "U");
    copyGateUnderRowWin("a.fcs", "C", std::nullopt);
    EXPECT_FALSE(gateOf("a.fcs", "g103").parentId);
    EXPECT_EQ(gateOf("a.fcs", "C").parentId, "G");
    EXPECT_EQ(undoSteps(), 3);
}

// ----- Refresh --------------------------------------------------------------------------------

class GateMoveRefreshTest : public layout_tile_test::LayoutTileTest {};

TEST_F(GateMoveRefreshTest, TheLayoutPlotsOfEverySampleTheMoveReachedAreRebuilt) {
    gFlowWs = FlowWorkspace();
    gSampleNames = std::vector<std::string>{"a.fcs", "b.fcs", "c.fcs"};
    for (const std::string s : {"a.fcs", "b.fcs", "c.fcs"}) {
        (*gFilePaths)[s] = dir.write(s, layout_tile_test::sampleBytes(9)).string();
        NativeFcsStore::shared()->registerFile(s, gFilePaths->at(s), std::nullopt);
        // Every sample has a population named U, so a missing target cannot be what keeps c.fcs
        // out.
        addGateTo(s, node("U" + s.substr(0, 1), std::nullopt, "U"));
        // c's copy is of another gate.
        addGateTo(s, node("G" + s.substr(0, 1), std::nullopt, "G", s == "c.fcs" ? "H" : "G"));
    }
    std::vector<PlotItem> items;
    for (const std::string s : {"a.fcs", "b.fcs", "c.fcs"}) {
        PlotItem item = layout_tile_test::plotOf(s, s, 0, 0);
        item.fileId = s;
        items.push_back(item);
        (*gItemPlotCache)[s] = ItemPlot{{}, std::nullopt, "old"};
    }
    openPlots(items);

    ASSERT_TRUE(moveGateUnderRowWin("a.fcs", "Ga", "Ua"));
    // A rebuilt plot carries its sample's file name, while an untouched one still shows the "old"
    // put into the cache above.
    EXPECT_EQ(gItemPlotCache->at("a.fcs").fileName, "a.fcs");
    EXPECT_EQ(gItemPlotCache->at("b.fcs").fileName, "b.fcs") << "the linked sample's plots too";
    EXPECT_EQ(gItemPlotCache->at("c.fcs").fileName, "old");
}

}  // namespace
