// The About box: its sizes at 144 and at an unknown DPI, one box at a time,
// the ways of closing it (the keyboard's among them), what it paints, and
// the font rule.

#include <gtest/gtest.h>

#include "OrvantaWinApp/startup/AboutBox.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "native/QVCanvas.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"

namespace {

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetAboutDialogForTestingWin();
        qvGdiplusStartup();
        owner = shell_test::createPlainWindow(u"Owner", u"o", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 1000, 800);
    }
    void TearDown() override {
        if (aboutDialogWin()) DestroyWindow(aboutDialogWin());
        gSystemDpi = 96;
    }
    static RECT clientOf(HWND h) {
        RECT r{};
        GetClientRect(h, &r);
        return r;
    }
    platform::HeadlessDriver driver;
    HWND owner = nullptr;
};

TEST_F(AboutBoxTest, SizesAt144Dpi) {
    gSystemDpi = 144;
    showAboutDialogWin(owner);
    const HWND box = aboutDialogWin();
    ASSERT_TRUE(box);
    EXPECT_EQ(GetWindow(box, GW_OWNER), owner);
    const RECT c = clientOf(box);
    EXPECT_EQ(c.right, 480);
    EXPECT_EQ(c.bottom, 354);
    const HWND ok = GetDlgItem(box, kAboutOkButtonId);
    ASSERT_TRUE(ok);
    RECT b{};
    GetWindowRect(ok, &b);
    POINT p{b.left, b.top};
    ScreenToClient(box, &p);
    EXPECT_EQ(p.x, 180);
    EXPECT_EQ(p.y, 300);
    EXPECT_EQ(b.right - b.left, 120);
    EXPECT_EQ(b.bottom - b.top, 39);
    // Centred over the owner.
    RECT o{}, w{};
    GetWindowRect(owner, &o);
    GetWindowRect(box, &w);
    EXPECT_EQ(w.left, o.left + ((o.right - o.left) - (w.right - w.left)) / 2);
}

TEST_F(AboutBoxTest, UnknownDpiCountsAs96AndOneBoxAtATime) {
    gSystemDpi = 0;
    showAboutDialogWin(owner);
    const HWND box = aboutDialogWin();
    ASSERT_TRUE(box);
    EXPECT_EQ(clientOf(box).right, 320);
    EXPECT_EQ(clientOf(box).bottom, 236);
    showAboutDialogWin(owner);
    EXPECT_EQ(aboutDialogWin(), box);
}

TEST_F(AboutBoxTest, EveryWayOfClosingClearsTheHandle) {
    showAboutDialogWin(owner);
    SendMessageW(aboutDialogWin(), WM_COMMAND, MAKEWPARAM(kAboutOkButtonId, BN_CLICKED), 0);
    EXPECT_EQ(aboutDialogWin(), nullptr);

    showAboutDialogWin(owner);
    SendMessageW(aboutDialogWin(), WM_COMMAND, MAKEWPARAM(1, 0), 0);  // another id: nothing
    EXPECT_NE(aboutDialogWin(), nullptr);
    SendMessageW(aboutDialogWin(), WM_CLOSE, 0, 0);
    EXPECT_EQ(aboutDialogWin(), nullptr);

    showAboutDialogWin(owner);
    const HWND box = aboutDialogWin();
    driver.pumpUntilIdle();
    const RECT c = clientOf(box);
    driver.click(box, (c.right - 80) / 2 + 10, 210);  // the OK button
    driver.pumpUntilIdle();
    EXPECT_EQ(aboutDialogWin(), nullptr);
    EXPECT_FALSE(IsWindow(box));
}

// Shown, the box has the keyboard: Escape and Return close it, other keys
// (Space among them) leave it open.
TEST_F(AboutBoxTest, EscapeAndReturnCloseItFromTheKeyboard) {
    for (const int closing : {VK_ESCAPE, VK_RETURN}) {
        showAboutDialogWin(owner);
        const HWND box = aboutDialogWin();
        driver.pumpUntilIdle();
        ASSERT_EQ(GetForegroundWindow(), box);
        for (const int other : {VK_SPACE, int{'A'}, VK_TAB}) {
            driver.key(other);
            driver.pumpUntilIdle();
            EXPECT_EQ(aboutDialogWin(), box) << "key " << other << " closed it";
        }
        driver.key(closing);
        driver.pumpUntilIdle();
        EXPECT_EQ(aboutDialogWin(), nullptr) << "key " << closing;
        EXPECT_FALSE(IsWindow(box));
    }
}

TEST_F(AboutBoxTest, PaintsWhiteWithDarkText) {
    showAboutDialogWin(owner);
    const HWND box = aboutDialogWin();
    UpdateWindow(box);
    const auto frame = platform::presentedFrame(box);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 320);
    const auto px = [&](int x, int y) { return &frame->rgba[static_cast<size_t>(y * frame->width + x) * 4]; };
    EXPECT_EQ(px(5, 5)[0], 255);
    EXPECT_EQ(px(5, 5)[3], 255);
    size_t dark = 0;
    for (int y = 94; y < 140; ++y)
        for (int x = 0; x < 320; ++x)
            if (px(x, y)[0] < 128) ++dark;
    EXPECT_GT(dark, 50u);  // the product name and version lines
}

TEST(AboutText, NonAsciiRule) {
    EXPECT_FALSE(textHasNonASCIIWin("OK"));
    EXPECT_FALSE(textHasNonASCIIWin("Orvanta"));
    EXPECT_FALSE(textHasNonASCIIWin(""));
    EXPECT_TRUE(textHasNonASCIIWin("バージョン 1.0"));
    EXPECT_TRUE(textHasNonASCIIWin("Caf\xC3\xA9"));
}

}  // namespace
