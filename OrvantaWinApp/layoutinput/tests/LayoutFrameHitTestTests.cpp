// The resize bands of self-drawn frames: their width at the window's DPI,
// the narrower bands beside scrollbars, the order of edges and corners, and
// the windows and points left to the default handling.

#include <gtest/gtest.h>

#include "OrvantaWinApp/layoutinput/LayoutFrameHitTest.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "platform/HeadlessDriver.h"

namespace {

// Each test builds a real window through the headless driver and asks layoutNonClientHitTestWin
// which resize code a point has. The helper at() takes client coordinates and turns them into the
// packed screen position that the function expects. An empty result means the point is left to the
// default handling. The bands depend on the global gSystemDpi, which SetUp saves and sets to 96
// and TearDown restores, so a test may change it freely.
class LayoutFrameHitTestTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedDpi = gSystemDpi;
        gSystemDpi = 96;
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"FrameHitHost";
        RegisterClassW(&wc);
    }
    void TearDown() override { gSystemDpi = savedDpi; }
    HWND frame(DWORD style = WS_POPUP | WS_THICKFRAME | WS_VISIBLE, int w = 400, int h = 300) {
        return CreateWindowExW(0, u"FrameHitHost", u"", style, 100, 100, w, h, nullptr, nullptr, nullptr, nullptr);
    }
    // The code at a client point of the window.
    static std::optional<LRESULT> at(HWND h, int x, int y, std::optional<float> bottom = {},
                                     std::optional<float> right = {}) {
        POINT p{x, y};
        ClientToScreen(h, &p);
        // The casts keep the low 16 bits of each coordinate, so a negative value stays within its
        // own half of the packed parameter.
        return layoutNonClientHitTestWin(h, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)), bottom, right);
    }
    platform::HeadlessDriver driver;
    int savedDpi = 96;
};

}  // namespace

TEST_F(LayoutFrameHitTestTest, BandsAreElevenPixelsAt96DpiAndSeventeenAt144) {
    const HWND h = frame();
    RECT rc{};
    GetClientRect(h, &rc);
    // The limit is inclusive: a distance of 11 from either side is still inside the band and 12 is
    // outside.
    EXPECT_EQ(at(h, 11, 150), std::optional<LRESULT>(HTLEFT));
    EXPECT_EQ(at(h, 12, 150), std::nullopt);
    EXPECT_EQ(at(h, rc.right - 11, 150), std::optional<LRESULT>(HTRIGHT));
    EXPECT_EQ(at(h, rc.right - 12, 150), std::nullopt);
    // The DPI is read again on each call, so the same window answers with the wider band at once.
    // 11 × 144 / 96 is 16.5, and 17 still counts as inside.
    gSystemDpi = 144;
    EXPECT_EQ(at(h, 17, 150), std::optional<LRESULT>(HTLEFT));
    EXPECT_EQ(at(h, 18, 150), std::nullopt);
    // A DPI of zero gives the same band as 96.
    gSystemDpi = 0;
    EXPECT_EQ(at(h, 11, 150), std::optional<LRESULT>(HTLEFT));
}

TEST_F(LayoutFrameHitTestTest, EdgesAndCornersAnswerInOrder) {
    const HWND h = frame();
    RECT rc{};
    GetClientRect(h, &rc);
    struct Case {
        int x, y;
        std::optional<LRESULT> code;
    };
    // The right and bottom of a client rectangle are exclusive, so the last pixel lies one before
    // them.
    const int r = rc.right - 1, b = rc.bottom - 1;
    for (const Case& c : {Case{0, 0, HTTOPLEFT}, Case{r, 0, HTTOPRIGHT}, Case{200, 0, HTTOP},
                          Case{0, b, HTBOTTOMLEFT}, Case{r, b, HTBOTTOMRIGHT}, Case{200, b, HTBOTTOM},
                          Case{0, 150, HTLEFT}, Case{r, 150, HTRIGHT}, Case{200, 150, std::nullopt}})
        EXPECT_EQ(at(h, c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST_F(LayoutFrameHitTestTest, AScrollbarNarrowsItsBandAndAHiddenBarDoesNot) {
    const HWND h = frame();
    RECT rc{};
    GetClientRect(h, &rc);
    // The last two arguments are the bar thicknesses, bottom first and then right. A bar of 15
    // cuts the band on its side from 11 to 6.
    EXPECT_EQ(at(h, rc.right - 6, 150, std::nullopt, 15.0f), std::optional<LRESULT>(HTRIGHT));
    EXPECT_EQ(at(h, rc.right - 7, 150, std::nullopt, 15.0f), std::nullopt);
    EXPECT_EQ(at(h, 200, rc.bottom - 6, 15.0f), std::optional<LRESULT>(HTBOTTOM));
    EXPECT_EQ(at(h, 200, rc.bottom - 7, 15.0f), std::nullopt);
    // A thickness of zero differs from no thickness: it leaves no band at all, not even on the
    // last pixel, while the empty value below keeps the full 11.
    EXPECT_EQ(at(h, rc.right - 1, 150, std::nullopt, 0.0f), std::nullopt);
    EXPECT_EQ(at(h, rc.right - 11, 150), std::optional<LRESULT>(HTRIGHT));
}

TEST_F(LayoutFrameHitTestTest, ATinyWindowAnswersTopBeforeBottomAndLeftBeforeRight) {
    // The wanted client size is grown by the frame first, so the client area itself ends up 20
    // wide.
    RECT outer{0, 0, 20, 20};
    AdjustWindowRectEx(&outer, WS_POPUP | WS_THICKFRAME, FALSE, 0);
    const HWND h = frame(WS_POPUP | WS_THICKFRAME | WS_VISIBLE, outer.right - outer.left, outer.bottom - outer.top);
    RECT rc{};
    GetClientRect(h, &rc);
    ASSERT_EQ(rc.right, 20);
    // With bands of 11 on a side of 20 the middle lies in all four: 10 is at most 11 from the left
    // and top, and at least 20 − 11 = 9. At y = 15 the top band is left behind and the bottom one
    // answers.
    EXPECT_EQ(at(h, 10, 10), std::optional<LRESULT>(HTTOPLEFT));
    EXPECT_EQ(at(h, 10, 15), std::optional<LRESULT>(HTBOTTOMLEFT));
}

TEST_F(LayoutFrameHitTestTest, MaximisedUnsizableMissingWindowsAndNonClientPointsAreLeftAlone) {
    const HWND fixed = frame(WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(at(fixed, 0, 0), std::nullopt);
    const HWND big = frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The window must answer here first, otherwise the empty result after maximising would prove
    // nothing.
    EXPECT_EQ(at(big, 0, 150), std::optional<LRESULT>(HTLEFT));
    // Above the client area lies the caption the system already knows.
    EXPECT_EQ(at(big, 200, -5), std::nullopt);
    ShowWindow(big, SW_SHOWMAXIMIZED);
    EXPECT_EQ(at(big, 0, 150), std::nullopt);
    EXPECT_EQ(layoutNonClientHitTestWin(nullptr, 0, std::nullopt, std::nullopt), std::nullopt);
}
