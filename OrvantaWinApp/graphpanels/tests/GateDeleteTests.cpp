// Deleting gates and samples after a question: the scope of a gate deletion
// (unique gates, link families in the active group), the questions' texts,
// what the Delete key acts on, one undo step per deletion, and the graph
// panels that close with their populations.

#include "OrvantaWinApp/graphpanels/GateDelete.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "platform/HeadlessDriver.h"
#include "renderer/tests/ChromeTestSupport.h"
#include "testsupport/Builders.h"

namespace {

using shell_test::addGateTo;
using shell_test::flowFileOf;

GateObj gate(const std::string& id, std::optional<std::string> link = std::nullopt,
             std::optional<std::string> parent = std::nullopt, bool unique = false) {
    GateObj g = testsupport::gate(id, "rect", 0, 1, testsupport::box(0, 1, 0, 1), parent);
    g.name = "N" + id;
    g.linkId = std::move(link);
    g.unique = unique;
    return g;
}

GateTreeRow gateRow(const std::string& file, const std::string& id) {
    GateTreeRow r;
    r.kind = GateTreeRow::Gate{file, id};
    r.name = id;
    return r;
}

class GateDeleteTest : public shell_test::WithWaitingWorkspace {
protected:
    platform::HeadlessDriver driver;

    static void samples(const std::vector<std::string>& names) {
        for (const std::string& n : names) {
            gRegisteredSamples->insert(n);
            gSampleNames->push_back(n);
            flowFileOf(n);
        }
    }
    static std::vector<std::string> order(const std::string& sample) { return flowFileOf(sample).gateOrder; }
    std::u16string lastQuestion() const {
        const auto requests = driver.requests();
        return requests.empty() ? u"" : requests.back().request.text;
    }
    static GraphPanelState panelOf(int64_t id, const std::string& file, std::optional<std::string> pop) {
        GraphPanelState p;
        p.id = id;
        p.fileId = file;
        p.popId = std::move(pop);
        return p;
    }
};

TEST_F(GateDeleteTest, AUniqueGateGoesWithItsChildrenFromItsSampleOnly) {
    samples({"a.fcs", "b.fcs"});
    for (const char* s : {"a.fcs", "b.fcs"}) {
        addGateTo(s, gate("keep"));
        addGateTo(s, gate("u", "L1", std::nullopt, std::string(s) == "a.fcs"));
        addGateTo(s, gate("c1", std::nullopt, "u"));
        addGateTo(s, gate("last"));
        addGateTo(s, gate("c2", std::nullopt, "u"));
    }
    *gGraphPanels = {panelOf(1, "a.fcs", "c1"), panelOf(2, "a.fcs", std::nullopt), panelOf(3, "b.fcs", "c1")};
    performDeleteGateInScopeWin("a.fcs", "u", true);
    EXPECT_EQ(order("a.fcs"), (std::vector<std::string>{"keep", "last"}));
    EXPECT_EQ(order("b.fcs").size(), 5u);
    ASSERT_EQ(gGraphPanels->size(), 2u) << "only the panel of a's deleted population closes";
    EXPECT_EQ((*gGraphPanels)[0].id, 2);
    EXPECT_EQ((*gGraphPanels)[1].id, 3);
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ(order("a.fcs").size(), 5u);
}

TEST_F(GateDeleteTest, ALinkedGateGoesFromEveryMemberOfTheActiveGroupButNotFromAUniqueCopy) {
    samples({"a.fcs", "b.fcs", "c.fcs", "d.fcs", "out.fcs"});
    addGroupWin("G", {"a.fcs", "b.fcs", "c.fcs", "d.fcs"}, false);
    gActiveGroup = 0;
    addGateTo("a.fcs", gate("x", "L"));
    addGateTo("b.fcs", gate("bu", "L", std::nullopt, true));
    addGateTo("b.fcs", gate("b2", "L"));
    addGateTo("c.fcs", gate("y", "L"));
    addGateTo("c.fcs", gate("yc", std::nullopt, "y"));
    addGateTo("d.fcs", gate("other", "M"));
    addGateTo("out.fcs", gate("z", "L"));
    performDeleteGateInScopeWin("a.fcs", "x", true);
    EXPECT_TRUE(order("a.fcs").empty());
    EXPECT_EQ(order("b.fcs"), std::vector<std::string>{"bu"}) << "the unique copy stays, the later one goes";
    EXPECT_TRUE(order("c.fcs").empty());
    EXPECT_EQ(order("d.fcs"), std::vector<std::string>{"other"});
    EXPECT_EQ(order("out.fcs"), std::vector<std::string>{"z"}) << "not a member of the group";
}

TEST_F(GateDeleteTest, AnUnlinkedGateOutsideTheActiveGroupIsAskedAboutButKept) {
    samples({"a.fcs", "b.fcs"});
    addGroupWin("Only B", {"b.fcs"}, false);
    gActiveGroup = 0;
    addGateTo("a.fcs", gate("g"));
    EXPECT_EQ(deleteGateConfirmMessageWin("a.fcs", "g"), "ゲート「Ng」をグループ「Only B」内の全サンプルから削除？");
    performDeleteGateInScopeWin("a.fcs", "g", true);
    EXPECT_EQ(order("a.fcs"), std::vector<std::string>{"g"});
}

TEST_F(GateDeleteTest, TheQuestionNamesTheScope) {
    samples({"a.fcs"});
    addGateTo("a.fcs", gate("u", std::nullopt, std::nullopt, true));
    GateObj unnamed = gate("plain");
    unnamed.name.reset();
    addGateTo("a.fcs", unnamed);
    EXPECT_EQ(deleteGateConfirmMessageWin("a.fcs", "u"), "ゲート「Nu」をこのサンプルから削除？");
    EXPECT_EQ(deleteGateConfirmMessageWin("a.fcs", "plain"), "ゲート「plain」を全サンプルから削除？");
    gActiveGroup = 5;
    EXPECT_EQ(deleteGateConfirmMessageWin("a.fcs", "plain"), "ゲート「plain」をグループ「」内の全サンプルから削除？");
    EXPECT_FALSE(deleteGateConfirmMessageWin("a.fcs", "missing"));
    EXPECT_FALSE(deleteGateConfirmMessageWin("none.fcs", "u"));
}

TEST_F(GateDeleteTest, ThreeSelectedGateRowsAreOneQuestionAndOneUndoStep) {
    samples({"a.fcs"});
    for (const char* id : {"g1", "g2", "g3", "g4"}) addGateTo("a.fcs", gate(id));
    *gGateTreeRows = {sampleRow("a.fcs"), gateRow("a.fcs", "g1"), gateRow("a.fcs", "g2"), gateRow("a.fcs", "g3")};
    gTreeSelectedRows = std::set<int64_t>{1, 2, 3};
    driver.answerButton(IDOK);
    EXPECT_TRUE(deleteSelectedTreeRowsViaKeyWin(gWsHwnd));
    EXPECT_EQ(driver.requests().size(), 1u);
    EXPECT_EQ(lastQuestion(), u"選択した 3 個のゲートを削除しますか？");
    EXPECT_EQ(order("a.fcs"), std::vector<std::string>{"g4"});
    EXPECT_TRUE(gTreeSelectedRows->empty());
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ(order("a.fcs").size(), 4u) << "one step brings all three back";
    EXPECT_FALSE(undoWorkspaceWin());
}

TEST_F(GateDeleteTest, SampleRowsWinOverGateRowsAndCancelKeepsEverything) {
    samples({"a.fcs", "b.fcs"});
    addGateTo("a.fcs", gate("g1"));
    *gGateTreeRows = {sampleRow("a.fcs"), gateRow("a.fcs", "g1"), sampleRow("b.fcs")};
    gTreeSelectedRows = std::set<int64_t>{0, 1, 2};
    driver.answerButton(IDCANCEL);
    EXPECT_TRUE(deleteSelectedTreeRowsViaKeyWin(gWsHwnd));
    EXPECT_EQ(lastQuestion(), u"選択したサンプルを削除しますか？\n2 個のサンプルを完全に削除します。（ゲートも削除されます）");
    EXPECT_EQ(gSampleNames->size(), 2u);
    EXPECT_EQ(gTreeSelectedRows->size(), 3u);

    driver.answerButton(IDOK);
    EXPECT_TRUE(deleteSelectedTreeRowsViaKeyWin(gWsHwnd));
    EXPECT_TRUE(gSampleNames->empty());
    EXPECT_TRUE(gTreeSelectedRows->empty());
}

TEST_F(GateDeleteTest, WithAnActiveGroupSamplesOnlyLeaveTheGroup) {
    samples({"a.fcs", "b.fcs"});
    addGroupWin("G", {"a.fcs", "b.fcs"}, false);
    gActiveGroup = 0;
    driver.answerButton(IDOK);
    confirmAndDeleteFilesWin({"a.fcs"}, gWsHwnd);
    EXPECT_EQ(lastQuestion(), u"1 サンプルをグループ「G」から除外しますか？");
    EXPECT_EQ((*gGroups)[0].fileNames, std::vector<std::string>{"b.fcs"});
    EXPECT_EQ(gSampleNames->size(), 2u);
}

TEST_F(GateDeleteTest, TheDeleteKeyPrefersTheFrontPanelsGate) {
    EXPECT_EQ(lastGraphPanelEntryWin(), DeleteKeyTargetWin{});
    gTreeSelectedRows = std::set<int64_t>{0};
    EXPECT_EQ(lastGraphPanelEntryWin(), DeleteKeyTargetWin{DeleteKeyTargetWin::TreeSelection{}});
    GraphPanelState back = panelOf(1, "a.fcs", std::nullopt);
    back.selectedGateId = "behind";
    GraphPanelState front = panelOf(2, "b.fcs", std::nullopt);
    *gGraphPanels = {back, front};
    EXPECT_EQ(lastGraphPanelEntryWin(), DeleteKeyTargetWin{DeleteKeyTargetWin::TreeSelection{}})
        << "only the front counts";
    front.selectedGateId = "g";
    *gGraphPanels = {back, front};
    EXPECT_EQ(lastGraphPanelEntryWin(), (DeleteKeyTargetWin{DeleteKeyTargetWin::GateInPlot{"b.fcs", "g"}}));
}

TEST_F(GateDeleteTest, SelectionBeyondTheRowsShowsNothing) {
    gTreeSelectedRows = std::set<int64_t>{4, 9};
    EXPECT_FALSE(deleteSelectedTreeRowsViaKeyWin(gWsHwnd));
    EXPECT_TRUE(driver.requests().empty());
}

}  // namespace
