// The workspace canvas procedure: its size and paint (with the statistics
// table while it is shown), the background results it takes over, the divider
// cursor, a lost capture ending the gesture, closing with unsaved work, and
// the in-place text editor of the embedded layout page reporting to it.

#include <gtest/gtest.h>

#include <set>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/workspace/WorkspaceCanvas.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutinput/TextEditState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/text/RichTextCodec.h"
#include "platform/HeadlessDriver.h"

namespace {

// Messages are sent straight to the canvas of a window set on the headless driver, and the tests
// check the g* fields, hit areas and tiles that its procedure changed. A background result arrives
// in two steps: it is put into a pending slot with its generation number, then a message without
// arguments makes the canvas take it out and use it if the number is still current. Both fixtures
// let the queue run empty after opening, so that left-over messages do not disturb a test, and
// destroy the frame before the base class cleans up.
class WorkspaceCanvasTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        ASSERT_TRUE(shell_test::openWindowSet(driver, gSingleWindowMode, 1200, 800));
        canvas = gWsHwnd;
        driver.pumpUntilIdle();
    }
    void TearDown() override {
        // The frame may already be gone if a test closed it, so the handle is checked first.
        if (IsWindow(gWsFrameHwnd.get())) DestroyWindow(gWsFrameHwnd);
        driver.pumpUntilIdle();
        WithSoftwareBackend::TearDown();
    }
    platform::HeadlessDriver driver;
    HWND canvas = nullptr;
};

TEST_F(WorkspaceCanvasTest, ASizeChangeRelaysTheCanvasAndAMinimisedOneDoesNothing) {
    // WM_SIZE carries the width in the low word and the height in the high word of lParam.
    SendMessageW(canvas, WM_SIZE, 0, MAKELPARAM(1000, 700));
    EXPECT_EQ(gWsW.get(), 1000);
    EXPECT_EQ(gWsH.get(), 700);
    EXPECT_FALSE(gChrome->hits.empty()) << "the chrome was rebuilt for the new size";
    // A width of zero is enough for the size to be ignored, although wParam does not say
    // minimised; the canvas keeps its last real size.
    SendMessageW(canvas, WM_SIZE, 0, MAKELPARAM(0, 700));
    EXPECT_EQ(gWsW.get(), 1000);
}

TEST_F(WorkspaceCanvasTest, APullDownOfTheFramesBarIsBroughtUpToDateAsItOpens) {
    const HMENU bar = GetMenu(gWsFrameHwnd);
    ASSERT_NE(bar, nullptr);
    // Positions count from zero, so this is the third pull-down of the bar.
    const HMENU view = GetSubMenu(bar, 2);
    ASSERT_NE(view, nullptr);
    constexpr UINT kMoveDistance = 7044;
    gLayoutVisible = false;
    EXPECT_FALSE(GetMenuState(view, kMoveDistance, MF_BYCOMMAND) & MF_GRAYED);  // the build greys nothing
    // The frame hands the message on to the canvas, whose bar it is not.
    SendMessageW(gWsFrameHwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), MAKELPARAM(2, FALSE));
    EXPECT_TRUE(GetMenuState(view, kMoveDistance, MF_BYCOMMAND) & MF_GRAYED);
    gLayoutVisible = true;
    SendMessageW(gWsFrameHwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), MAKELPARAM(2, FALSE));
    EXPECT_EQ(GetMenuState(view, kMoveDistance, MF_BYCOMMAND) & MF_GRAYED, 0u);  // one window: it follows the layout being shown
}

TEST_F(WorkspaceCanvasTest, APaintPresentsTheCanvasTiles) {
    ShowWindow(gWsFrameHwnd, SW_SHOW);  // hidden windows are not painted
    RECT client{};
    GetClientRect(canvas, &client);
    // The canvas is laid out for its real client size first, so that the tiles match the captured
    // frame.
    SendMessageW(canvas, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    InvalidateRect(canvas, nullptr, FALSE);
    // UpdateWindow paints at once and does not wait for the queue, so the capture below sees the
    // result.
    UpdateWindow(canvas);
    const std::optional<platform::Frame> shot = driver.capture(canvas);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, client.right);
    // The chrome's text, lines and fills, not a blank frame.
    std::set<uint32_t> colours;
    // Four bytes make one pixel, and red, green and blue are packed into one key without alpha.
    // The loop stops at 20 different colours, as more would not change the check.
    for (size_t i = 0; i + 3 < shot->rgba.size() && colours.size() < 20; i += 4)
        colours.insert(static_cast<uint32_t>(shot->rgba[i]) << 16 | shot->rgba[i + 1] << 8 | shot->rgba[i + 2]);
    EXPECT_GE(colours.size(), 20u);
}

TEST_F(WorkspaceCanvasTest, GateTreeRowsHandedBackAreTakenOnceAndOnlyForTheCurrentRebuild) {
    GateTreeRow row;
    row.kind = GateTreeRow::Sample{"late.fcs"};
    // The current rebuild is number 4, so the result tagged 4 is taken and the one tagged 3
    // further down is not.
    gGateTreeGen = 4;
    gPendingGateTreeResult = PendingGateTreeResult{{row}, 4};
    SendMessageW(canvas, kMsgGateTreeResult, 0, 0);
    ASSERT_EQ(gGateTreeRows->size(), 1u);
    EXPECT_FALSE(gPendingGateTreeResult->has_value()) << "taken out";
    // Emptying the rows makes it visible if the second message filled them again.
    gGateTreeRows = std::vector<GateTreeRow>{};
    SendMessageW(canvas, kMsgGateTreeResult, 0, 0);
    EXPECT_TRUE(gGateTreeRows->empty()) << "a second message finds nothing";
    gPendingGateTreeResult = PendingGateTreeResult{{row}, 3};
    SendMessageW(canvas, kMsgGateTreeResult, 0, 0);
    EXPECT_TRUE(gGateTreeRows->empty()) << "rows of an older rebuild are dropped";
}

TEST_F(WorkspaceCanvasTest, StatisticsHandedBackAreTakenOnceAndOnlyForTheLatestStart) {
    PendingStatsResult result;
    result.fileNames = {"a.fcs"};
    result.popNames = {"ungated"};
    result.pChans = {{std::nullopt}};
    result.cellMaps = {{0}};
    result.values = {{12.0}};
    result.gen = 6;
    gStatsComputeGen = 6;
    gPendingStatsResult = result;
    SendMessageW(canvas, kMsgStatsResult, 0, 0);
    // One file with one population gives two rows: the heading and the data row.
    ASSERT_EQ(gStatsCsvRows->size(), 2u);
    EXPECT_FALSE(gPendingStatsResult->has_value()) << "taken out";
    gStatsCsvRows = std::vector<std::vector<std::string>>{};
    SendMessageW(canvas, kMsgStatsResult, 0, 0);
    EXPECT_TRUE(gStatsCsvRows->empty()) << "a second message finds nothing";
    // Only the generation differs from the result accepted above, so it alone must cause the drop.
    result.gen = 5;
    gPendingStatsResult = result;
    SendMessageW(canvas, kMsgStatsResult, 0, 0);
    EXPECT_TRUE(gStatsCsvRows->empty()) << "a result of an older start is dropped";
}

TEST_F(WorkspaceCanvasTest, ASizeChangeRebuildsTheStatisticsTableWhileItIsShown) {
    SendMessageW(canvas, WM_SIZE, 0, MAKELPARAM(1000, 700));
    EXPECT_FALSE(gStatsChromeTile->has_value()) << "hidden: not built";
    gStatsVisible = true;
    SendMessageW(canvas, WM_SIZE, 0, MAKELPARAM(1100, 650));
    ASSERT_TRUE(gStatsChromeTile->has_value());
    // The table's tile has the size of the chrome's desk area, so the chrome has to be laid out
    // for the new size before the table is built.
    EXPECT_FLOAT_EQ((*gStatsChromeTile)->data.tileSize.w, gChrome->deskW);
    EXPECT_FLOAT_EQ((*gStatsChromeTile)->data.tileSize.h, gChrome->deskH);
    EXPECT_FALSE(gStatsHitsCache->empty());
}

TEST_F(WorkspaceCanvasTest, TheDividerShowsTheResizeCursor) {
    SendMessageW(canvas, WM_SIZE, 0, MAKELPARAM(1000, 700));
    std::optional<UIHit> divider;
    for (const UIHit& hit : gChrome->hits)
        if (hit.id == "divider") divider = hit;
    ASSERT_TRUE(divider);
    // The middle of the divider in client coordinates. SetCursorPos expects screen coordinates, so
    // the point is converted before it is used.
    POINT p{static_cast<LONG>(divider->x + divider->w / 2), static_cast<LONG>(divider->y + divider->h / 2)};
    ClientToScreen(canvas, &p);
    SetCursorPos(p.x, p.y);
    // The result 1 says that the message was handled, which keeps default handling from setting
    // another cursor.
    EXPECT_EQ(SendMessageW(canvas, WM_SETCURSOR, reinterpret_cast<WPARAM>(canvas), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              1);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_SIZEWE)));
    SetCursorPos(p.x + 300, p.y);
    // Away from the divider the canvas must answer just as the default procedure does.
    EXPECT_EQ(SendMessageW(canvas, WM_SETCURSOR, reinterpret_cast<WPARAM>(canvas), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              DefWindowProcW(canvas, WM_SETCURSOR, reinterpret_cast<WPARAM>(canvas),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
}

// A window procedure has no link to the test object, so what it counts is kept in globals, and a
// test must zero the counter before use.
int gReleases = 0;
LPARAM gReleaseAt = 0;
WNDPROC gCanvasProc = nullptr;
// Stands in front of the canvas's own procedure, notes the releases and passes every message on,
// so the canvas behaves as usual.
LRESULT countingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONUP) {
        ++gReleases;
        gReleaseAt = lParam;
        // A release handler that takes the capture away again must not nest.
        ReleaseCapture();
    }
    return CallWindowProcW(gCanvasProc, hwnd, msg, wParam, lParam);
}

TEST_F(WorkspaceCanvasTest, ALostCaptureEndsTheGestureAsAReleaseWhereThePointerIs) {
    gCanvasProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(canvas, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&countingProc)));
    gReleases = 0;
    POINT p{120, 45};
    ClientToScreen(canvas, &p);
    SetCursorPos(p.x, p.y);
    SetCapture(canvas);
    gMouseCaptured = true;
    // The loss of the capture is reported to the window during this call, so the results can be
    // checked without pumping messages.
    ReleaseCapture();
    EXPECT_EQ(gReleases, 1);
    // The release carries client coordinates: the pointer was set in screen coordinates and must
    // come back as 120, 45.
    EXPECT_EQ(gReleaseAt, MAKELPARAM(120, 45));
    EXPECT_FALSE(gMouseCaptured.get());

    // The capture is taken again without gMouseCaptured, so losing it must not make up a release.
    SetCapture(canvas);
    ReleaseCapture();  // no gesture held the capture
    EXPECT_EQ(gReleases, 1);
    SetWindowLongPtrW(canvas, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gCanvasProc));
}

TEST_F(WorkspaceCanvasTest, ClosingWithUnsavedWorkAsksAndCancelKeepsTheWindow) {
    gWsDirty = true;
    // The answer must be queued before the close, because the question is asked while SendMessageW
    // is still running.
    driver.answerButton(IDCANCEL);
    SendMessageW(canvas, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(canvas));
    EXPECT_EQ(driver.requests().size(), 1u);
}

// One window: the layout page is drawn on the workspace canvas, which owns
// the text editor, so the editor's notifications reach the canvas procedure.
class EmbeddedTextEditTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        // The mode is remembered before the one-window set is opened and put back in TearDown, so
        // that later tests do not inherit it.
        savedSingleWindow = gSingleWindowMode;
        ASSERT_TRUE(shell_test::openWindowSet(driver, true, 1200, 800));
        ShowWindow(gWsFrameHwnd, SW_SHOW);
        gLayoutVisible = true;
        driver.pumpUntilIdle();
    }
    void TearDown() override {
        // Ends an edit that a failed assertion may have left open, while the windows still exist.
        endTextEditWin();
        if (IsWindow(gWsFrameHwnd.get())) DestroyWindow(gWsFrameHwnd);
        driver.pumpUntilIdle();
        gSingleWindowMode = savedSingleWindow;
        WithSoftwareBackend::TearDown();
    }
    // Reads the runs being edited, which are separate from the text stored in the annotation until
    // the edit ends.
    static std::string liveText() { return RichTextCodec::plainText(gTextEditLiveRuns); }
    platform::HeadlessDriver driver;
    bool savedSingleWindow = true;
};

TEST_F(EmbeddedTextEditTest, TypingIntoTheEditorOnTheCanvasUpdatesTheTextOnThePage) {
    Annotation text;
    text.id = "t";
    text.type = "text";
    text.x = 100;
    text.y = 100;
    text.text = "Label";
    text.size = 12;
    const std::shared_ptr<LayoutDoc> doc = shell_test::openPage({text}, {});
    beginTextEditWin("t", 0, 0, true, false);
    const HWND editor = gTextEditHwnd;
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(layoutFieldHostWin().hwnd, gWsHwnd.get()) << "the canvas hosts the editor in one window";
    ASSERT_EQ(GetFocus(), editor);
    ASSERT_EQ(liveText(), "Label");

    // EN_CHANGE (WM_COMMAND) brings the typed characters to the page's runs.
    driver.text(u"XY");
    // The typed characters and the editor's change notice have to be processed before the runs can
    // be compared.
    driver.pumpUntilIdle();
    EXPECT_EQ(liveText(), "LabelXY");
    EXPECT_EQ(doc->annotation("t").value().text.value_or(""), "Label") << "written only when the edit ends";

    // EN_REQUESTRESIZE (WM_NOTIFY) reaches the edit's own handler.
    REQRESIZE rr{};
    // The notice is built by hand as the editor would send it, with its handle and code. The
    // rectangle runs from 0 to 41, so the height expected below is 41.
    rr.nmhdr.hwndFrom = editor;
    rr.nmhdr.code = EN_REQUESTRESIZE;
    rr.rc = RECT{0, 0, 50, 41};
    EXPECT_EQ(SendMessageW(gWsHwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&rr)), 0);
    EXPECT_EQ(gTextEditRequestedClientHeight.get(), std::optional<int32_t>(41));

    // Ending the edit writes the live text to the annotation and clears the editor's handle.
    endTextEditWin();
    EXPECT_EQ(gTextEditHwnd.get(), nullptr);
    EXPECT_EQ(doc->annotation("t").value().text.value_or(""), "LabelXY");
}

}  // namespace
