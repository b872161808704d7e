// The gate menu of a gate tree row (rename, colour, delete) and the
// population-count menu of the graph panels.

#include "OrvantaWinApp/graphpanels/GateContextMenu.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateNameDialog.h"
#include "OrvantaWinApp/graphpanels/GraphPanelLabels.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/Builders.h"

namespace {

using shell_test::addGateTo;
using shell_test::flowFileOf;

LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

GateTreeRow gateRow(const std::string& file, const std::string& id) {
    GateTreeRow r;
    r.kind = GateTreeRow::Gate{file, id};
    r.name = id;
    return r;
}

class GateContextMenuTest : public shell_test::WithWaitingWorkspace {
protected:
    platform::HeadlessDriver driver;
    HWND canvas = nullptr;

    void SetUp() override {
        shell_test::WithWaitingWorkspace::SetUp();
        resetGateNameDialogForTestingWin();
        canvas = shell_test::openCanvasWindow(u"GateMenuCanvas", canvasProc);
        gSampleNames->push_back("a.fcs");
        gRegisteredSamples->insert("a.fcs");
        for (const char* id : {"g1", "g2", "g3"}) {
            GateObj g = testsupport::gate(id, "rect", 0, 1, testsupport::box(0, 1, 0, 1));
            g.name = std::string("N") + id;
            addGateTo("a.fcs", g);
        }
        *gGateTreeRows = {gateRow("a.fcs", "g1"), gateRow("a.fcs", "g2"), gateRow("a.fcs", "g3")};
    }
    void TearDown() override {
        closeColorPickerPanelWin(false);
        driver.backend().setIdleAction({});
        shell_test::WithWaitingWorkspace::TearDown();
    }
    // The menu answered with the command, which the canvas would route here.
    void choose(const std::string& gate, int command) {
        driver.answerMenu(command);
        showGateContextMenuWin(canvas, "a.fcs", gate, POINT{10, 10});
        applyGateContextMenuChoiceWin(canvas, command - kCmdGateRename);
    }
    void typeInPrompt(const std::u16string& text, int key) {
        auto ran = std::make_shared<bool>(false);
        driver.backend().setIdleAction([this, ran, text, key] {
            if (*ran) return false;
            *ran = true;
            if (!text.empty()) driver.text(text);
            driver.key(key);
            return true;
        });
    }
    static size_t gates() { return flowFileOf("a.fcs").gates.size(); }
};

TEST_F(GateContextMenuTest, TheMenuListsItsThreeCommandsAndRemembersTheGate) {
    driver.answerCancel(platform::ModalKind::menu);
    showGateContextMenuWin(canvas, "a.fcs", "g2", POINT{40, 50});
    ASSERT_EQ(driver.requests().size(), 1u);
    const std::vector<platform::MenuItemRecord> items = driver.requests()[0].request.items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].id, static_cast<UINT>(kCmdGateRename));
    EXPECT_EQ(items[2].id, static_cast<UINT>(kCmdGateColor));
    EXPECT_EQ(items[4].id, static_cast<UINT>(kCmdGateDelete));
    EXPECT_EQ(gGateCtxMenuPending.get(), (GateRefWin{"a.fcs", "g2"})) << "kept after a menu closed unchosen";
    applyGateContextMenuChoiceWin(canvas, 7);
    EXPECT_FALSE(gGateCtxMenuPending->has_value()) << "taken by the first command";
    applyGateContextMenuChoiceWin(canvas, 2);
    EXPECT_EQ(gates(), 3u);
}

TEST_F(GateContextMenuTest, DeletingARowOfASelectionAsksAboutTheWholeSelection) {
    gTreeSelectedRows = std::set<int64_t>{0, 1, 2};
    driver.answerButton(IDOK);
    choose("g2", kCmdGateDelete);
    EXPECT_EQ(driver.requests().back().request.text, u"選択した 3 個のゲートを削除しますか？");
    EXPECT_EQ(gates(), 0u);
}

TEST_F(GateContextMenuTest, DeletingAnUnselectedRowAsksAboutThatGateOnly) {
    gTreeSelectedRows = std::set<int64_t>{0, 2};
    driver.answerButton(IDOK);
    choose("g2", kCmdGateDelete);
    EXPECT_EQ(driver.requests().back().request.text, u"ゲート「Ng2」を全サンプルから削除？");
    EXPECT_EQ(gates(), 2u);
    EXPECT_FALSE(flowFileOf("a.fcs").gates.contains("g2"));
}

TEST_F(GateContextMenuTest, CancellingTheColourOfAnUncolouredGateLeavesTheDefaultWithOneStep) {
    flowFileOf("a.fcs").gates.at("g1").color.reset();
    choose("g1", kCmdGateColor);
    ASSERT_TRUE(colorPickerPanelWin());
    EXPECT_EQ(colorPickerPanelWin()->originalColor, "#e0004d");
    EXPECT_EQ(gColorPickerHost.get(), canvas);
    closeColorPickerPanelWin(false);
    EXPECT_EQ(flowFileOf("a.fcs").gates.at("g1").color, "#e0004d");
    EXPECT_EQ(gWsUndoLedger->gateUndoCount(), 1);
}

TEST_F(GateContextMenuTest, TheUndoButtonLightsAsTheColourPickerOpens) {
    buildChrome(false);
    ASSERT_FALSE(shell_test::workspaceUndoLit());
    choose("g1", kCmdGateColor);
    ASSERT_TRUE(colorPickerPanelWin());
    EXPECT_TRUE(shell_test::workspaceUndoLit());
}

TEST_F(GateContextMenuTest, RenamingToTheSameOrAnEmptyNameChangesNothing) {
    typeInPrompt(u"", VK_RETURN);
    choose("g1", kCmdGateRename);
    EXPECT_FALSE(gWsUndoLedger->canUndo());
    typeInPrompt(u"CD4+", VK_RETURN);
    choose("g1", kCmdGateRename);
    EXPECT_EQ(flowFileOf("a.fcs").gates.at("g1").name, "CD4+");
    EXPECT_EQ(gWsUndoLedger->gateUndoCount(), 1);
}

TEST_F(GateContextMenuTest, TheCountMenuIsTickedWhileCountsShow) {
    for (const bool visible : {false, true}) {
        gPopCountVisible = visible;
        driver.answerCancel(platform::ModalKind::menu);
        showPopCountMenuWin(canvas, POINT{1, 1});
        const std::vector<platform::MenuItemRecord> items = driver.requests().back().request.items;
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].id, static_cast<UINT>(kCmdTogglePopCount));
        EXPECT_EQ(items[0].checked, visible);
    }
    gPopCountVisible = false;
}

}  // namespace
