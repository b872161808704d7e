// The workspace canvas's shortcuts and the routing of its edit fields'
// notifications.

#include "OrvantaWinApp/workspace/WorkspaceKeys.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/Builders.h"
#include "testsupport/ScratchDir.h"

namespace {

using shell_test::addGateTo;
using shell_test::flowFileOf;

// Leaves every message to Windows, so a key press or field notification reaches the workspace code
// only when a test calls its handler directly.
LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WorkspaceKeysTest : public shell_test::WithWaitingWorkspace {
protected:
    platform::HeadlessDriver driver;
    HWND canvas = nullptr;

    void SetUp() override {
        shell_test::WithWaitingWorkspace::SetUp();
        canvas = shell_test::openCanvasWindow(u"KeysTestCanvas", canvasProc);
    }
    // The key state and the edit depth outlive the test object, so both are put back. A depth left
    // at 1 would make a later test's typing look like the program's own.
    void TearDown() override {
        modifiers(false, false);
        gProgrammaticEditDepth = 0;
        shell_test::WithWaitingWorkspace::TearDown();
    }
    // Replaces the whole key table, so every other key counts as up. 0x80 is the bit Windows uses
    // for a key held down.
    static void modifiers(bool ctrl, bool shift) {
        BYTE keys[256] = {};
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
    }
    // The handler is passed only the key, so Ctrl and Shift have to be in the keyboard state
    // before the call.
    void press(bool ctrl, bool shift, WPARAM key) {
        modifiers(ctrl, shift);
        workspaceKeyDownWin(canvas, key);
    }
    // One gate step: the sample goes from no gates to one.
    static void oneGateStep() {
        flowFileOf("a.fcs");
        // The snapshot comes before the gate is added, so that undo has the state with no gates to
        // return to.
        pushGateUndoSnapshotWin();
        addGateTo("a.fcs", testsupport::gate("g1", "rect", 0, 1, testsupport::box(0, 1, 0, 1)));
    }
    static size_t gates() { return flowFileOf("a.fcs").gates.size(); }
};

TEST_F(WorkspaceKeysTest, CtrlZUndoesAndEveryRedoChordRedoes) {
    oneGateStep();
    press(false, false, 'Z');
    EXPECT_EQ(gates(), 1u) << "Z alone is no shortcut";
    press(true, false, 'Z');
    EXPECT_EQ(gates(), 0u);
    press(true, true, 'Z');
    EXPECT_EQ(gates(), 1u);
    // An undo comes before each redo chord, because a count of 1 proves a redo only if it was 0
    // just before.
    press(true, false, 'Z');
    press(true, true, 'Y');
    EXPECT_EQ(gates(), 1u);
    press(true, false, 'Z');
    press(true, false, 'Y');
    EXPECT_EQ(gates(), 1u);
    press(true, false, VK_ESCAPE);
    EXPECT_EQ(gates(), 1u);
}

TEST_F(WorkspaceKeysTest, DeleteAsksAboutThePanelsGateFirstAndCancelKeepsIt) {
    press(false, false, VK_DELETE);
    EXPECT_TRUE(driver.requests().empty()) << "nothing selected anywhere: no question";

    gRegisteredSamples->insert("a.fcs");
    addGateTo("a.fcs", testsupport::gate("g1", "rect", 0, 1, testsupport::box(0, 1, 0, 1)));
    GraphPanelState panel;
    panel.id = 1;
    panel.fileId = "a.fcs";
    panel.selectedGateId = "g1";
    *gGraphPanels = {panel};
    // A tree row is selected along with the panel's gate, so the text of the question shows which
    // of the two Delete takes first.
    gTreeSelectedRows = std::set<int64_t>{0};
    // The question is answered inside the key press, so the answer has to be queued beforehand.
    driver.answerButton(IDCANCEL);
    press(false, false, VK_DELETE);
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_EQ(driver.requests()[0].request.text, u"ゲート「g1」を全サンプルから削除？");
    EXPECT_EQ(gates(), 1u);
    EXPECT_EQ(gGraphPanels->back().selectedGateId, "g1");

    driver.answerButton(IDOK);
    press(false, false, VK_BACK);
    EXPECT_EQ(gates(), 0u);
    EXPECT_FALSE(gGraphPanels->back().selectedGateId);
    EXPECT_EQ(gTreeSelectedRows->size(), 1u) << "the tree selection was not the target";
}

TEST_F(WorkspaceKeysTest, CtrlShiftSAsksForANameEvenWhenTheWorkspaceHasAPath) {
    testsupport::ScratchDir dir{"keys"};
    gRiduPath = (dir.path() / "known.orv").string();
    press(true, true, 'S');
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_EQ(driver.requests()[0].request.kind, platform::ModalKind::saveFile);
}

TEST_F(WorkspaceKeysTest, TypingInALayoutFieldRebuildsTheLayoutChromeButNotWhileTheProgramFillsIt) {
    const auto change = [&](WPARAM id, WORD code) {
        // Emptied before each command, so a call site found afterwards can only come from that
        // command.
        gLayoutChromeCallSite.clear();
        return workspaceCommandWin(canvas, MAKEWPARAM(id, code), 0);
    };
    EXPECT_EQ(change(ID_FLD_W, EN_CHANGE), 0);
    EXPECT_FALSE(gLayoutChromeCallSite.empty());
    // With the depth above zero the change still counts as handled and returns 0, but no rebuild
    // follows.
    gProgrammaticEditDepth = 1;
    EXPECT_EQ(change(ID_FLD_W, EN_CHANGE), 0);
    EXPECT_TRUE(gLayoutChromeCallSite.empty());
    gProgrammaticEditDepth = 0;
    EXPECT_EQ(change(ID_FLD_ZOOM, EN_UPDATE), 0);
    EXPECT_TRUE(gLayoutChromeCallSite.empty()) << "other notifications do nothing";
}

TEST_F(WorkspaceKeysTest, CommandsOfNoFieldGoOnToTheDefaultProcedure) {
    // 4000 arrives with EN_CHANGE, the code that does matter for a layout field, so the id alone
    // has to turn it away.
    EXPECT_FALSE(workspaceCommandWin(canvas, MAKEWPARAM(4000, EN_CHANGE), 0));
    EXPECT_FALSE(workspaceCommandWin(canvas, MAKEWPARAM(7030, 0), 0));
}

}  // namespace
