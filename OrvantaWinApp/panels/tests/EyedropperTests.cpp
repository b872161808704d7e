// The screen eyedropper: the overlay over every monitor, the label following
// the cursor with the colour under it, a click taking the colour into the
// recent colours, Escape abandoning, and a second start while one runs.

#include "OrvantaWinApp/panels/Eyedropper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

// A top-level window filled with the colour kept in its user data.
LRESULT solidProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        // The colour is read from the window's user data at each paint, so one window class serves
        // both test windows. The brush belongs to this paint and is deleted once the fill is done.
        const HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
        FillRect(hdc, &r, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Each test runs against two solid windows of known colour on a virtual screen that starts at
// negative coordinates. The pick's callbacks append to heard, so a test can check what was
// reported, in which order and how often.
class EyedropperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        resetDocumentsForTesting();
        resetColorPickerRecentsForTesting();
        platform::ScreenMetrics m = driver.backend().screen();
        // The origin lies left of and above the primary monitor, which makes screen and overlay
        // coordinates differ. The size comes to 1920 + 1000 = 2920 by 1080 + 300 = 1380.
        m.virtualScreen = RECT{-1000, -300, 1920, 1080};
        driver.backend().setScreen(m);
        WNDCLASSW wc{};
        wc.lpfnWndProc = solidProc;
        wc.lpszClassName = u"EyedropSolid";
        RegisterClassW(&wc);
        // Orange covers x -900 to -500 and y -250 to 50, teal covers x 200 to 600 and y 200 to
        // 500. The points sampled by the tests, (-800, -200) and (300, 300), fall well inside
        // them.
        orange = solid(-900, -250, 400, 300, RGB(255, 136, 0));
        teal = solid(200, 200, 400, 300, RGB(0, 128, 128));
        driver.pumpUntilIdle();
    }
    void TearDown() override {
        // The callbacks from start() capture this, so a pick still running has to end here, while
        // heard exists.
        if (gEyedropperOverlayHwnd.get()) endEyedropperWin(false);
        resetDocumentsForTesting();
        resetColorPickerRecentsForTesting();
    }
    HWND solid(int x, int y, int w, int h, COLORREF c) {
        const HWND hwnd = CreateWindowExW(0, u"EyedropSolid", nullptr, WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr,
                                          nullptr, nullptr, nullptr);
        // The window is created visible before its colour is stored. SetUp pumps messages only
        // after both windows are made, so the paint finds the colour in place.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(c));
        return hwnd;
    }
    void start() {
        beginEyedropperWin([this](const std::string& c) { heard.push_back("pick " + c); },
                           [this] { heard.push_back("cancel"); });
        driver.pumpUntilIdle();
    }
    // The pointer to a screen point, as the overlay sees it.
    void pointTo(int sx, int sy) {
        // The driver takes positions relative to the overlay, whose corner is not at the screen's
        // origin. Screen point (-800, -200) becomes (-800 + 1000, -200 + 300) = (200, 100).
        RECT r{};
        GetWindowRect(gEyedropperOverlayHwnd, &r);
        driver.move(gEyedropperOverlayHwnd, sx - r.left, sy - r.top);
        driver.pumpUntilIdle();
    }

    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"eyedropper"};
    HWND orange = nullptr;
    HWND teal = nullptr;
    std::vector<std::string> heard;
};

}  // namespace

TEST_F(EyedropperTest, TheOverlayCoversEveryMonitorAndTheLabelFollowsTheCursor) {
    start();
    const HWND overlay = gEyedropperOverlayHwnd, label = gEyedropperLabelHwnd;
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(label, nullptr);
    RECT r{};
    GetWindowRect(overlay, &r);
    EXPECT_EQ(r.left, -1000);
    EXPECT_EQ(r.top, -300);
    EXPECT_EQ(r.right - r.left, 2920);
    EXPECT_EQ(r.bottom - r.top, 1380);

    pointTo(-800, -200);  // on a monitor left of and above the primary one
    EXPECT_EQ(gEyedropperLastColor.get(), "#ff8800");
    GetWindowRect(label, &r);
    // The label's corner sits 18 pixels right of and below the cursor: -800 + 18 = -782 and -200 +
    // 18 = -182.
    EXPECT_EQ(r.left, -782);
    EXPECT_EQ(r.top, -182);
    EXPECT_EQ(r.right - r.left, 170);
    const auto shot = driver.capture(label);
    ASSERT_TRUE(shot);
    const auto at = [&](int x, int y) {
        // The capture holds four bytes per pixel, row after row from the top. Only red, green and
        // blue are compared, the fourth byte is left out.
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(shot->width) + static_cast<size_t>(x)) * 4;
        return std::vector<uint8_t>{shot->rgba[i], shot->rgba[i + 1], shot->rgba[i + 2]};
    };
    EXPECT_EQ(at(20, 20), (std::vector<uint8_t>{255, 136, 0}));  // the swatch
    EXPECT_EQ(at(100, 35), (std::vector<uint8_t>{28, 28, 32}));  // the label's background

    pointTo(1900, 1070);  // near the corner the label leaves the screen
    GetWindowRect(label, &r);
    // The offset stays 1900 + 18 = 1918 although a label 170 wide then runs past the right edge at
    // 1920. It is neither pulled back nor flipped to the cursor's other side.
    EXPECT_EQ(r.left, 1918);
}

TEST_F(EyedropperTest, AClickTakesTheLastSampleIntoTheRecentColours) {
    start();
    pointTo(300, 300);
    // Moving only samples; nothing is reported until the press.
    EXPECT_TRUE(heard.empty());
    RECT r{};
    GetWindowRect(gEyedropperOverlayHwnd, &r);
    // The press alone finishes the pick, no release is sent.
    driver.press(gEyedropperOverlayHwnd, 300 - r.left, 300 - r.top);
    driver.pumpUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string>{"pick #008080"}));
    ASSERT_FALSE(recentColorsWin().empty());
    EXPECT_EQ(recentColorsWin().front(), "#008080");
    EXPECT_EQ(gEyedropperOverlayHwnd.get(), nullptr);
    EXPECT_EQ(gEyedropperLabelHwnd.get(), nullptr);
}

TEST_F(EyedropperTest, EscapeAbandonsAndOtherKeysDoNot) {
    start();
    pointTo(300, 300);
    driver.key('A');
    driver.pumpUntilIdle();
    // The callbacks stay silent after the A, and the single "cancel" below then shows that the
    // pick was still running when Escape came.
    EXPECT_TRUE(heard.empty());
    driver.key(VK_ESCAPE);
    driver.pumpUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(recentColorsWin().empty());
    EXPECT_EQ(gEyedropperOverlayHwnd.get(), nullptr);
}

TEST_F(EyedropperTest, ASecondStartWhileOneRunsIsIgnored) {
    start();
    const HWND overlay = gEyedropperOverlayHwnd;
    std::vector<std::string> second;
    // The second pair of callbacks writes to its own list, so a call that replaced the first pair
    // would show up in second rather than in heard.
    beginEyedropperWin([&](const std::string& c) { second.push_back(c); }, [&] { second.push_back("cancel"); });
    EXPECT_EQ(gEyedropperOverlayHwnd.get(), overlay);
    endEyedropperWin(true);
    EXPECT_TRUE(second.empty());
    // The size is asserted first because heard[0] is read next. The pointer was never placed in
    // this test, so only the start of the text is compared, not a particular colour.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].rfind("pick #", 0), 0u);  // the colour under the cursor when the pick began
}
