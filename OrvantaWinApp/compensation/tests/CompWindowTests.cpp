// The compensation window's procedure driven as a person would: history
// keys, menu and field commands, the number fields' keys, presses on hits,
// tracks and cells, capture loss, the wheel, size, close and the hand-over
// of the background load.

#include "OrvantaWinApp/compensation/CompWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvantaWinApp/compensation/CompMatrixEdits.h"
#include "OrvantaWinApp/compensation/CompPresetList.h"
#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/compensation/tests/CompEditorTestSupport.h"
#include "base/Utf.h"

namespace {

using comp_test::CompEditorFixture;

class CompWindowTest : public CompEditorFixture {
protected:
    void SetUp() override {
        CompEditorFixture::SetUp();
        loadReference(compProc, u"CompWindowTest");
        hwnd_ = gCompHwnd;
        gDocuments[0] = gCurrentDocument();
        gWindowOwner[hwnd_] = 0;
        gActiveDocumentId = 0;
        ShowWindow(hwnd_, SW_SHOW);
        SetFocus(hwnd_);
        driver_.pumpUntilIdle();
    }

    HWND field(int64_t id) const { return gFieldHwnds->at(id); }
    static std::pair<int, int> centreOf(const std::string& id) {
        for (const UIHit& h : gCompLayout->hits)
            if (h.id == id) return {static_cast<int>(h.x + h.w / 2), static_cast<int>(h.y + h.h / 2)};
        ADD_FAILURE() << "no hit " << id;
        return {-1, -1};
    }
    static std::pair<int, int> centreOf(const CompRect& r) {
        return {static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2)};
    }
    void send(UINT msg, WPARAM wParam, LPARAM lParam) { SendMessageW(hwnd_, msg, wParam, lParam); }
    void fieldCommand(int64_t id, WORD code) {
        send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(field(id)));
    }
    static bool committed() { return fileWs("ref.fcs").spilloverMat == gCompMat.get(); }
    void pump() { driver_.pumpUntilIdle(); }

    HWND hwnd_ = nullptr;
};

TEST_F(CompWindowTest, CtrlZUndoesAndCtrlYOrCtrlShiftZRedo) {
    pushCompUndoSnapshotWin();
    (*gCompMat)[0][1] = 0.5;
    driver_.chord({VK_CONTROL}, 'Z');
    pump();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.1);
    driver_.chord({VK_CONTROL}, 'Y');
    pump();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.5);
    driver_.chord({VK_CONTROL}, 'Z');
    driver_.chord({VK_CONTROL, VK_SHIFT}, 'Z');
    pump();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.5);
    driver_.key('Z');  // no Ctrl: the default procedure's
    driver_.chord({VK_CONTROL}, 'X');
    pump();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.5);
    EXPECT_EQ(undoSteps(), 1u);
}

// The program's shortcuts reach the window as the accelerator table makes
// them (WM_COMMAND, notification 1): Ctrl+Y redoes the matrix as the key
// does, the others are the menu bar's commands, never a choice of the
// population or file menu.
TEST_F(CompWindowTest, ShortcutsTheAcceleratorTableTranslatesAreTheMenuBarsCommands) {
    pushCompUndoSnapshotWin();
    (*gCompMat)[0][1] = 0.5;
    undoCompMatrixWin();
    ASSERT_DOUBLE_EQ(at(0, 1), 0.1);
    gCompGateOrderSnapshot = docfield::Strings{"g1"};
    gCompPopId = std::optional<std::string>("g1");
    send(WM_COMMAND, MAKEWPARAM(7030, 1), 0);
    EXPECT_DOUBLE_EQ(at(0, 1), 0.5) << "Ctrl+Y did not redo";
    const bool moveDistances = gShowMoveDist.get();
    send(WM_COMMAND, MAKEWPARAM(7044, 1), 0);
    EXPECT_EQ(gShowMoveDist.get(), !moveDistances) << "the menu bar's command did not run";
    EXPECT_EQ(gCompPopId.get(), std::optional<std::string>("g1")) << "the population menu took a shortcut";
}

TEST_F(CompWindowTest, MenuCommandsGoToThePopulationAndTheFileMenu) {
    gCompGateOrderSnapshot = docfield::Strings{"g1"};
    gCompFileOrderSnapshot = docfield::Strings{"ref.fcs", "other.fcs"};
    send(WM_COMMAND, MAKEWPARAM(6599, 0), 0);
    send(WM_COMMAND, MAKEWPARAM(6751, 0), 0);
    EXPECT_EQ(gCompPopId.get(), std::optional<std::string>("g1"));
    EXPECT_EQ(gCompFileId.get(), "ref.fcs");
    send(WM_COMMAND, MAKEWPARAM(6750, 0), 0);
    EXPECT_FALSE(gCompPopId->has_value());
    send(WM_COMMAND, MAKEWPARAM(6601, 0), 0);
    EXPECT_EQ(gCompFileId.get(), "other.fcs");
}

TEST_F(CompWindowTest, AFieldIsEditedFromFocusUntilItLosesItAndThenApplied) {
    fieldCommand(kCompHFieldId, EN_SETFOCUS);
    EXPECT_EQ(gCompFieldEditingId, kCompHFieldId);
    type(kCompHFieldId, "5");
    fieldCommand(kCompHFieldId, EN_KILLFOCUS);
    EXPECT_EQ(gCompFieldEditingId, 0);
    EXPECT_DOUBLE_EQ(at(0, 1), 0.05);
    EXPECT_TRUE(committed());
    EXPECT_TRUE(gCompNumberPushPending);
    driver_.advance(500);
    pump();
    EXPECT_FALSE(gCompNumberPushPending);
}

TEST_F(CompWindowTest, EnterInAFieldAppliesItThroughTheFocusLoss) {
    SetFocus(field(kCompVFieldId));
    pump();
    EXPECT_EQ(gCompFieldEditingId, kCompVFieldId);
    EXPECT_EQ(SendMessageW(field(kCompVFieldId), EM_GETSEL, 0, 0), MAKELONG(0, 4));  // "5.00" selected
    driver_.text(u"12");
    driver_.key(VK_RETURN);
    pump();
    EXPECT_EQ(GetFocus(), hwnd_);
    EXPECT_EQ(gCompFieldEditingId, 0);
    EXPECT_DOUBLE_EQ(at(1, 0), 0.12);
}

TEST_F(CompWindowTest, ArrowsStepTheCoefficientFieldsButNotTheDotSize) {
    SetFocus(field(kCompHFieldId));
    type(kCompHFieldId, "1.50");
    driver_.key(VK_UP);
    pump();
    EXPECT_EQ(fieldText(kCompHFieldId), "2.50");
    EXPECT_DOUBLE_EQ(at(0, 1), 0.025);
    driver_.chord({VK_SHIFT}, VK_DOWN);
    pump();
    EXPECT_EQ(fieldText(kCompHFieldId), "2.40");
    EXPECT_DOUBLE_EQ(at(0, 1), 0.024);

    SetFocus(field(kCompDotScaleFieldId));
    type(kCompDotScaleFieldId, "0.50");
    driver_.key(VK_UP);
    pump();
    EXPECT_EQ(fieldText(kCompDotScaleFieldId), "0.50");
    EXPECT_EQ(gCompRedScale, 0.5);
}

TEST_F(CompWindowTest, TheFieldsAreSubclassedOnce) {
    for (const int64_t id : {kCompHFieldId, kCompVFieldId, kCompDotScaleFieldId})
        EXPECT_EQ(GetWindowLongPtrW(field(id), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&compFieldEditProcWin)) << id;
    const HWND h = field(kCompHFieldId);
    createCompFieldControlsWin();
    EXPECT_EQ(field(kCompHFieldId), h);
    EXPECT_EQ(gFieldHwnds->size(), 3u);
}

TEST_F(CompWindowTest, APressOnAFieldBoxFocusesItsControl) {
    const auto [x, y] = centreOf(gCompLayout->redScaleFieldBox);
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    EXPECT_EQ(GetFocus(), field(kCompDotScaleFieldId));
    EXPECT_EQ(gCompFieldEditingId, kCompDotScaleFieldId);
}

TEST_F(CompWindowTest, HitsAreMissedOnTheirRightAndBottomEdges) {
    const UIHit* zero = nullptr;
    for (const UIHit& h : gCompLayout->hits)
        if (h.id == "comp:reset_zero") zero = &h;
    ASSERT_NE(zero, nullptr);
    const UIHit hit = *zero;
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(hit.x + hit.w), static_cast<WORD>(hit.y + 1)));
    send(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(hit.x + hit.w), static_cast<WORD>(hit.y + 1)));
    EXPECT_DOUBLE_EQ(at(0, 1), 0.1);
    driver_.click(hwnd_, static_cast<int>(hit.x), static_cast<int>(hit.y));
    pump();
    EXPECT_EQ(gCompMat.get(), (docfield::Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    EXPECT_TRUE(committed());
}

TEST_F(CompWindowTest, TheUndoAndFilterHitsReachTheirOperations) {
    pushCompUndoSnapshotWin();
    (*gCompMat)[0][1] = 0.5;
    const auto [ux, uy] = centreOf("comp:undo");
    driver_.click(hwnd_, ux, uy);
    pump();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.1);
    const auto [fx, fy] = centreOf("comp:filter:1");
    driver_.click(hwnd_, fx, fy);
    pump();
    EXPECT_EQ(gCompHiddenMi.get(), (std::set<int64_t>{1}));
}

TEST_F(CompWindowTest, ACellPressDragsAndTheReleaseCommits) {
    const CompCellRect cell = cellAt(0, 1);
    const int x = static_cast<int>(cell.x + 20), y = static_cast<int>(cell.y + 20);
    driver_.press(hwnd_, x, y);
    pump();
    EXPECT_TRUE(gMouseCaptured);
    EXPECT_EQ(gCompDragCell.get(), std::optional<CompCellRef>(kCd3ByCd4));
    driver_.move(hwnd_, x - 30, y);
    pump();
    EXPECT_EQ(gCompDragDir.get(), std::optional<char>('h'));
    EXPECT_NE(at(0, 1), 0.1);
    EXPECT_FALSE(committed());
    driver_.release(hwnd_, x - 30, y);
    pump();
    EXPECT_FALSE(gMouseCaptured);
    EXPECT_FALSE(gCompDragCell->has_value());
    EXPECT_TRUE(committed());
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(CompWindowTest, LosingTheCaptureEndsACellDragLikeARelease) {
    const CompCellRect cell = cellAt(1, 0);
    const int x = static_cast<int>(cell.x + 20), y = static_cast<int>(cell.y + 40);
    driver_.press(hwnd_, x, y);
    driver_.move(hwnd_, x, y - 25);
    pump();
    ASSERT_EQ(gCompDragDir.get(), std::optional<char>('v'));
    ReleaseCapture();
    pump();
    EXPECT_FALSE(gMouseCaptured);
    EXPECT_FALSE(gCompDragCell->has_value());
    EXPECT_TRUE(committed());
}

TEST_F(CompWindowTest, ACellHitOfNoLayoutCellStartsNoDrag) {
    gCompLayout->hits.insert(gCompLayout->hits.begin(), UIHit{"comp:cell:7:9", 0, 0, 50, 50, std::nullopt});
    gCompLayout->hits.insert(gCompLayout->hits.begin(), UIHit{"comp:cell:x:1", 50, 0, 50, 50, std::nullopt});
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 10));
    EXPECT_FALSE(gCompDragCell->has_value());
    EXPECT_FALSE(gMouseCaptured);
}

TEST_F(CompWindowTest, TheFooterTrackStartsASliderDragUnderThePress) {
    const CompRect track = gCompLayout->footerHTrack;
    const int x = static_cast<int>(track.x + track.w / 2);
    // Four pixels above the track still count.
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(track.y - 3)));
    EXPECT_EQ(gCompFooterSliderDrag.get(), std::optional<char>('h'));
    EXPECT_TRUE(gMouseCaptured);
    EXPECT_NEAR(at(0, 1), 0, 1e-4);
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(track.x), static_cast<WORD>(track.y)));
    EXPECT_DOUBLE_EQ(at(0, 1), -1);
    send(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(track.x), static_cast<WORD>(track.y)));
    EXPECT_FALSE(gCompFooterSliderDrag->has_value());
    EXPECT_TRUE(committed());
}

TEST_F(CompWindowTest, TheWheelScrollsTheGridWithinItsLimits) {
    send(WM_SIZE, 0, MAKELPARAM(200, 300));  // the grid overflows both ways
    ASSERT_EQ(gCompW, 200);
    const POINT p = driver_.toScreen(hwnd_, 100, 150);
    const LPARAM point = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), point);
    EXPECT_EQ(gCompScrollY, 40.0);
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-1200)), point);
    EXPECT_GT(gCompScrollY, 40.0);
    EXPECT_LT(gCompScrollY, 400.0);  // limited
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, 1200), point);
    EXPECT_EQ(gCompScrollY, 0.0);
    EXPECT_EQ(gCompScrollX, 0.0);
    driver_.keyDown(VK_SHIFT);  // across
    pump();
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), point);
    driver_.keyUp(VK_SHIFT);
    pump();
    EXPECT_EQ(gCompScrollX, 40.0);
    EXPECT_EQ(gCompScrollY, 0.0);
}

TEST_F(CompWindowTest, ASizeWithAZeroSideIsIgnoredAndCloseOnlyHides) {
    send(WM_SIZE, 0, MAKELPARAM(800, 500));
    EXPECT_EQ(gCompW, 800);
    EXPECT_EQ(gCompH, 500);
    send(WM_SIZE, 0, MAKELPARAM(0, 300));
    send(WM_SIZE, 0, MAKELPARAM(300, 0));
    EXPECT_EQ(gCompW, 800);
    EXPECT_EQ(gCompH, 500);

    ShowWindow(hwnd_, SW_SHOW);
    send(WM_CLOSE, 0, 0);
    EXPECT_FALSE(gCompVisible);
    EXPECT_TRUE(IsWindow(hwnd_));
    EXPECT_FALSE(IsWindowVisible(hwnd_));
}

TEST_F(CompWindowTest, ThePresetPanelTakesPressesAndDragsBeforeTheEditor) {
    setCompPresetDirOverride(scratch_.path() / "no presets");
    openCompPresetListWin();
    setCompPresetDirOverride(std::nullopt);
    ASSERT_TRUE(gCompPresetListPanel->has_value());
    const float x0 = (*gCompPresetListPanel)->x, y0 = (*gCompPresetListPanel)->y;
    const int x = static_cast<int>(x0 + 100), y = static_cast<int>(y0 + 10);
    ASSERT_EQ(compPresetListHitIdWin(static_cast<float>(x), static_cast<float>(y)),
              std::optional<std::string>("title"));
    driver_.press(hwnd_, x, y);
    driver_.move(hwnd_, x + 10, y + 5);
    driver_.release(hwnd_, x + 10, y + 5);
    pump();
    EXPECT_EQ((*gCompPresetListPanel)->x, x0 + 10);
    EXPECT_EQ((*gCompPresetListPanel)->y, y0 + 5);
    EXPECT_FALSE(gCPLDragActive);
    EXPECT_FALSE(gMouseCaptured);
    EXPECT_FALSE(gCompDragCell->has_value());
}

TEST_F(CompWindowTest, ADpiChangeTakesTheNewDpiAndTheSuggestedRectangle) {
    // Wider than the window's smallest size at 144 dpi (its top bar's).
    RECT suggested{10, 20, 1810, 720};
    send(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    const int dpi = gSystemDpi;
    gSystemDpi = 96;
    EXPECT_EQ(dpi, 144);
    RECT r{};
    GetWindowRect(hwnd_, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, 1800);
    EXPECT_EQ(r.bottom - r.top, 700);
}

TEST_F(CompWindowTest, TheBackgroundLoadIsTakenOverAndOneForAnotherSampleDropped) {
    gCurrentDocument()->gPendingCompLoad = PendingCompLoad{"other.fcs", true, {{1, 2, 3}}, 3};
    send(kMsgCompLoadResult, 0, 0);
    EXPECT_FALSE(gPendingCompLoad->has_value());
    EXPECT_EQ(gCompTot, 200);

    gCompDataLoaded = false;
    gCurrentDocument()->gPendingCompLoad = PendingCompLoad{"ref.fcs", true, {{1, 2, 3}, {4, 5, 6}}, 3};
    send(kMsgCompLoadResult, 0, 0);
    EXPECT_FALSE(gPendingCompLoad->has_value());
    EXPECT_EQ(gCompTot, 3);
    EXPECT_TRUE(gCompDataLoaded);
    send(kMsgCompLoadResult, 0, 0);  // nothing pending
    EXPECT_EQ(gCompTot, 3);
}

}  // namespace
