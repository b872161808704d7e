// The workspace toolbar: its painted buttons and hit areas in both button
// sets, hover and leave, the check box, and the frame's layout and command
// forwarding.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/workspace/WorkspaceToolbar.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"
#include "renderer/D3D11RenderBackend.h"

namespace {

// Opens a complete headless window set for each test, then sends the toolbar and its frame real
// window messages and checks the outcome. Painting is what fills the shared hit list, so a test
// sets the globals that shape the toolbar, paints, and takes click and hover positions from the
// returned hits. Posted input has to be pumped before the globals are read, while sent messages
// have taken effect on return. Sizes are pixels at 96 dpi unless a test changes the global dpi,
// which the teardown puts back.
class WorkspaceToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        qvGdiplusStartup();
        // Whatever the backend writes to the error stream while starting is caught and dropped,
        // which keeps it out of the test log.
        testing::internal::CaptureStderr();
        gBackend = D3D11RenderBackend::init();
        testing::internal::GetCapturedStderr();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // backend or windows.
        ASSERT_TRUE(gBackend);
        ASSERT_TRUE(shell_test::openWindowSet(driver, true, 1550, 1000));
        toolbar = gWsToolbarHwnd;
        ShowWindow(gWsFrameHwnd, SW_SHOW);
    }
    void TearDown() override {
        resetDocumentsForTesting();
        gBackend = nullptr;
        // The dpi is process-wide and two tests raise it to 144; resetting it here also covers a
        // test that stopped halfway.
        gSystemDpi = 96;
    }
    // Paints the toolbar now and returns its hit areas.
    std::vector<UIHit> paint() {
        // UpdateWindow sends WM_PAINT only when some area is invalid, and sends it directly, so
        // the hit list is fresh when the call returns.
        InvalidateRect(toolbar, nullptr, FALSE);
        UpdateWindow(toolbar);
        return *gWsToolbarHits;
    }
    // Gives null when no hit has the id, which is how a test sees that a button is absent from the
    // current set.
    const UIHit* hit(const std::vector<UIHit>& hits, const std::string& id) {
        for (const UIHit& h : hits)
            if (h.id == id) return &h;
        return nullptr;
    }
    platform::HeadlessDriver driver;
    HWND toolbar = nullptr;
};

// Every hit on a toolbar of that width, every button left of the check box.
void expectOnTheToolbarAndClearOfTheRightEnd(const std::vector<UIHit>& hits, LONG width) {
    const auto box = std::find_if(hits.begin(), hits.end(), [](const UIHit& h) { return h.id == "autoComp"; });
    // Ends this helper at once if the check box is missing, before box is dereferenced below. A
    // gtest ASSERT needs a function that returns void, as this one does.
    ASSERT_NE(box, hits.end());
    for (const UIHit& h : hits) {
        EXPECT_GE(h.x, 0) << h.id;
        EXPECT_LE(h.x + h.w, static_cast<float>(width)) << h.id;
        // The check box is a hit as well but lacks this prefix, so it is not compared with itself.
        if (h.id.starts_with("mbtn:")) {
            EXPECT_LT(h.x + h.w, box->x) << h.id;
        }
    }
}

std::vector<std::string> idsOf(const std::vector<UIHit>& hits) {
    std::vector<std::string> ids;
    for (const UIHit& h : hits) ids.push_back(h.id);
    return ids;
}

TEST_F(WorkspaceToolbarTest, FullSetHasSevenButtonsThenTheCheckBox) {
    gLayoutVisible = false;
    const std::vector<UIHit> hits = paint();
    EXPECT_EQ(idsOf(hits), (std::vector<std::string>{"mbtn:addFCS", "mbtn:saveWS", "mbtn:openRidu",
                                                     "mbtn:recentFiles", "mbtn:layout", "mbtn:stats", "mbtn:comp",
                                                     "autoComp"}));
    // Compares each of the seven buttons with its right neighbour, six gaps in all. The check box
    // at index 7 is left out because it is placed from the right end.
    for (size_t i = 0; i + 1 < 7; ++i) {
        EXPECT_GE(hits[i].w, 56.f) << hits[i].id;  // never narrower than 56 px at 96 dpi
        EXPECT_EQ(hits[i].h, 42.f);
        // 6 px apart, and 12 px more where the divider stands before the fifth.
        EXPECT_NEAR(hits[i + 1].x - (hits[i].x + hits[i].w), i == 3 ? 18.f : 6.f, 1e-3) << hits[i].id;
    }
    EXPECT_GT(hits[6].w, 56.f);  // "Compensation" is wider than 40 px: its width plus 16
    // The pixels: background, and the bottom line in the divider colour.
    const std::optional<platform::Frame> shot = platform::presentedFrame(toolbar);
    ASSERT_TRUE(shot);
    const auto px = [&](int x, int y) {
        // Four bytes per pixel, row after row: in a frame 800 wide, pixel (5, 41) starts at (41 *
        // 800 + 5) * 4 = 131220. The fourth byte, alpha, is left out of the result.
        const size_t i = (static_cast<size_t>(y) * shot->width + x) * 4;
        return std::vector<uint8_t>(shot->rgba.begin() + i, shot->rgba.begin() + i + 3);
    };
    EXPECT_EQ(px(shot->width - 3, 2), (std::vector<uint8_t>{0xf7, 0xf9, 0xfb}));
    // Row 41 is the last of the toolbar's 42 rows.
    EXPECT_EQ(px(5, 41), (std::vector<uint8_t>{0xc5, 0xcc, 0xd6}));
}

TEST_F(WorkspaceToolbarTest, EmbeddedLayoutGivesFiveButtonsAndTheFifthHidesIt) {
    showLayoutWindow();
    ASSERT_TRUE(gLayoutVisible);
    const std::vector<UIHit> hits = paint();
    EXPECT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits.back().id, "mbtn:layout");
    EXPECT_FALSE(hit(hits, "autoComp"));
    // The fifth button toggles the layout, so clicking it while the layout is embedded hides it
    // and brings back the full set of seven buttons and the check box.
    driver.click(toolbar, static_cast<int>(hits.back().x + 5), 10);
    driver.pumpUntilIdle();
    EXPECT_FALSE(gLayoutVisible);
    EXPECT_EQ(paint().size(), 8u);
}

TEST_F(WorkspaceToolbarTest, HoverFollowsButtonsNotTheCheckBoxAndLeavingClearsIt) {
    gLayoutVisible = false;
    const std::vector<UIHit> hits = paint();
    const UIHit* save = hit(hits, "mbtn:saveWS");
    const UIHit* box = hit(hits, "autoComp");
    ASSERT_TRUE(save && box);
    driver.move(toolbar, static_cast<int>(save->x + 3), 20);
    driver.pumpUntilIdle();
    EXPECT_EQ(*gWsToolbarHoverId, std::optional<std::string>("mbtn:saveWS"));
    driver.move(toolbar, static_cast<int>(box->x + 4), 20);
    driver.pumpUntilIdle();
    // The check box is in the hit list, so a plain lookup would report it; hover has to be limited
    // to buttons.
    EXPECT_EQ(*gWsToolbarHoverId, std::nullopt);
    // Hover is set again first, since it is already empty here and the leave message would
    // otherwise prove nothing.
    driver.move(toolbar, static_cast<int>(save->x + 3), 20);
    driver.pumpUntilIdle();
    SendMessageW(toolbar, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(*gWsToolbarHoverId, std::nullopt);
}

TEST_F(WorkspaceToolbarTest, TheCheckBoxTogglesAutomaticCompensation) {
    gLayoutVisible = false;
    // Compared with the earlier value, so the test does not depend on what the default is.
    const bool before = gUseAutoComp;
    const UIHit* box = hit(paint(), "autoComp");
    ASSERT_TRUE(box);
    driver.click(toolbar, static_cast<int>(box->x + 4), 20);
    driver.pumpUntilIdle();
    EXPECT_EQ(gUseAutoComp, !before);
}

TEST_F(WorkspaceToolbarTest, OnALaptopScreenEveryButtonStaysClearOfTheRightEnd) {
    gLayoutVisible = false;
    gStatusText = "4 samples loaded";
    SetWindowPos(gWsFrameHwnd, nullptr, 0, 0, 1280, 800, SWP_NOZORDER);
    RECT client{};
    GetClientRect(toolbar, &client);
    // The toolbar must really be at the laptop width; on a wider one the check below would pass
    // too easily.
    ASSERT_LE(client.right, 1280);
    expectOnTheToolbarAndClearOfTheRightEnd(paint(), client.right);
}

// The frame is never smaller than 800 × 600 (scaled with the dpi), and
// there, in either language and with a long status text, every hit lies in
// the toolbar and the right end stays clear of the buttons: the status text
// gives way.
TEST_F(WorkspaceToolbarTest, AtItsSmallestTheFrameKeepsTheRightEndClearOfTheButtons) {
    // The language choice is a static that outlives the test, so it is saved here and put back at
    // the end.
    const std::optional<bool> savedLanguage = AppLocalizationConfig::forceJapanese;
    gLayoutVisible = false;
    SetWindowPos(gWsFrameHwnd, nullptr, 0, 0, 500, 400, SWP_NOZORDER);
    RECT frame{};
    GetWindowRect(gWsFrameHwnd, &frame);
    EXPECT_EQ(frame.right - frame.left, 800);
    EXPECT_EQ(frame.bottom - frame.top, 600);
    MINMAXINFO info{};
    // The minimum grows with the dpi: 800 * 144 / 96 = 1200 and 600 * 144 / 96 = 900. The dpi
    // returns to 96 before painting, so the loop below tests the unscaled size.
    gSystemDpi = 144;
    SendMessageW(gWsFrameHwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 1200);
    EXPECT_EQ(info.ptMinTrackSize.y, 900);
    gSystemDpi = 96;

    for (const bool japanese : {true, false}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        AppLocalizationConfig::forceJapanese = japanese;
        // The reset comes after the new setting, here and at the end, so that texts fetched from
        // now on follow it.
        AppLocalization::resetForTesting();
        gStatusText = "Imported 3 of 12 files; 9 were skipped (not FCS, damaged or too large)";
        RECT client{};
        GetClientRect(toolbar, &client);
        expectOnTheToolbarAndClearOfTheRightEnd(paint(), client.right);
    }
    AppLocalizationConfig::forceJapanese = savedLanguage;
    AppLocalization::resetForTesting();
}

TEST_F(WorkspaceToolbarTest, StatusTextMovesTheCheckBoxLeft) {
    gLayoutVisible = false;
    gStatusText = "";
    const float plain = hit(paint(), "autoComp")->x;
    gStatusText = "4 samples loaded";
    const float withStatus = hit(paint(), "autoComp")->x;
    // 21 is the 20 px gap plus a 1 px divider, and 40 is a lower bound for the text's own width.
    // With the box at 1000 before, it must now start left of 939.
    EXPECT_LT(withStatus, plain - 21 - 40);  // the text, its 20 px gap and the divider
}

TEST_F(WorkspaceToolbarTest, FrameSizesItsChildrenExceptForAnEmptySize) {
    const HWND frame = gWsFrameHwnd;
    // WM_SIZE carries the width in the low word and the height in the high word. The toolbar takes
    // the full width and 42 px, and the canvas gets the remaining 558.
    SendMessageW(frame, WM_SIZE, 0, MAKELPARAM(800, 600));
    RECT tb{}, cv{};
    GetClientRect(toolbar, &tb);
    GetClientRect(gWsHwnd, &cv);
    EXPECT_EQ(tb.right, 800);
    EXPECT_EQ(tb.bottom, 42);
    EXPECT_EQ(cv.bottom, 600 - 42);
    // A width of zero must be ignored: the toolbar keeps its 800 px instead of collapsing.
    SendMessageW(frame, WM_SIZE, 0, MAKELPARAM(0, 600));
    GetClientRect(toolbar, &tb);
    EXPECT_EQ(tb.right, 800);
}

TEST_F(WorkspaceToolbarTest, FrameTakesANewDpiAndRelaysOutTheToolbar) {
    const HWND frame = gWsFrameHwnd;
    RECT suggested{10, 10, 1210, 910};
    // The message carries the new dpi in both words of wParam and a suggested window rectangle in
    // lParam, so the rectangle must stay alive during the call.
    SendMessageW(frame, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(gSystemDpi, 144);
    // 42 px at 96 dpi becomes 42 * 144 / 96 = 63.
    EXPECT_EQ(wsToolbarHeightWin(), 63);
    RECT tb{};
    GetClientRect(toolbar, &tb);
    EXPECT_EQ(tb.bottom, 63);
}

}  // namespace
