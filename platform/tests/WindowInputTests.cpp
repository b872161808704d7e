// ctest-labels: shell
// Input and its state: focus and capture changes, double-clicks, key state,
// accelerators through a message loop, hover tracking and the input method.

#include <gtest/gtest.h>

#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::HeadlessDriver;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        registerRecorder(u"Rec", CS_DBLCLKS);
        registerRecorder(u"Plain", 0);
        top = topWindow();
        a = childWindow(top, 0, 0, 100, 100, 1);
        b = childWindow(top, 150, 0, 100, 100, 2);
        plain = childWindow(top, 0, 150, 100, 100, 3, u"Plain");
        driver.pumpUntilIdle();
        reset();
    }
    HeadlessDriver driver;
    HWND top = nullptr, a = nullptr, b = nullptr, plain = nullptr;
};

}  // namespace

TEST_F(InputTest, FocusChangeSendsKillFocusWithTheNewThenSetFocusWithTheOld) {
    SetFocus(a);
    reset();
    EXPECT_EQ(SetFocus(b), a);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].hwnd, a);
    EXPECT_EQ(seen()[0].msg, WM_KILLFOCUS);
    EXPECT_EQ(seen()[0].wParam, reinterpret_cast<WPARAM>(b));
    EXPECT_EQ(seen()[1].hwnd, b);
    EXPECT_EQ(seen()[1].msg, WM_SETFOCUS);
    EXPECT_EQ(seen()[1].wParam, reinterpret_cast<WPARAM>(a));
    EXPECT_EQ(GetFocus(), b);
    reset();
    SetFocus(b);
    EXPECT_TRUE(seen().empty());  // no change, no messages
}

TEST_F(InputTest, CaptureChangedNamesTheNewOwnerAndComesOnDestroyToo) {
    SetCapture(a);
    reset();
    EXPECT_EQ(SetCapture(b), a);
    ASSERT_EQ(only(WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(only(WM_CAPTURECHANGED)[0].hwnd, a);
    EXPECT_EQ(only(WM_CAPTURECHANGED)[0].lParam, reinterpret_cast<LPARAM>(b));
    reset();
    ReleaseCapture();
    ASSERT_EQ(only(WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(only(WM_CAPTURECHANGED)[0].hwnd, b);
    EXPECT_EQ(only(WM_CAPTURECHANGED)[0].lParam, 0);
    SetCapture(a);
    reset();
    DestroyWindow(a);
    EXPECT_EQ(messagesTo(a, {WM_CAPTURECHANGED, WM_DESTROY}), (std::vector<UINT>{WM_CAPTURECHANGED, WM_DESTROY}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, CapturedMouseInputGoesToTheCaptureInItsCoordinates) {
    SetCapture(a);
    reset();
    driver.move(b, 10, 20);  // over b, but a holds the capture
    driver.pumpUntilIdle();
    ASSERT_EQ(only(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(only(WM_MOUSEMOVE)[0].hwnd, a);
    EXPECT_EQ(GET_X_LPARAM(only(WM_MOUSEMOVE)[0].lParam), 160);
    EXPECT_EQ(GET_Y_LPARAM(only(WM_MOUSEMOVE)[0].lParam), 20);
}

TEST_F(InputTest, DoubleClicksComeOnlyFromInputWithinTimeDistanceAndClassStyle) {
    struct Case {
        const char* what;
        bool dblClass;
        uint64_t gap;
        int dx;
        UINT second;
    };
    const Case cases[] = {
        {"quick and close", true, 500, 2, WM_LBUTTONDBLCLK},
        {"too slow", true, 501, 0, WM_LBUTTONDOWN},
        {"too far", true, 100, 3, WM_LBUTTONDOWN},
        {"class without CS_DBLCLKS", false, 100, 0, WM_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HWND target = c.dblClass ? a : plain;
        driver.advance(10000);  // forget earlier clicks
        driver.click(target, 50, 50);
        driver.advance(c.gap);
        driver.click(target, 50 + c.dx, 50);
        reset();
        driver.pumpUntilIdle();
        const auto downs = messagesTo(target, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
        ASSERT_EQ(downs.size(), 2u);
        EXPECT_EQ(downs[0], WM_LBUTTONDOWN);
        EXPECT_EQ(downs[1], c.second);
    }
    // A third quick click starts over; posted presses are never turned into double-clicks.
    driver.advance(10000);
    driver.click(a, 5, 5);
    driver.click(a, 5, 5);
    driver.click(a, 5, 5);
    PostMessageW(a, WM_LBUTTONDOWN, 0, 0);
    PostMessageW(a, WM_LBUTTONDOWN, 0, 0);
    reset();
    driver.pumpUntilIdle();
    EXPECT_EQ(messagesTo(a, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST_F(InputTest, KeyStateFollowsProcessedInputAndSetKeyboardStateOnly) {
    SetFocus(a);
    driver.keyDown(VK_CONTROL);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);          // not taken from the queue yet
    EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);     // the keyboard itself is down
    driver.pumpUntilIdle();
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    BYTE state[256] = {};
    SetKeyboardState(state);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    state[VK_SHIFT] = 0x80;
    SetKeyboardState(state);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    // Messages sent or posted by the program do not move the state.
    SendMessageW(a, WM_KEYUP, VK_SHIFT, 0);
    PostMessageW(a, WM_KEYDOWN, VK_MENU, 0);
    driver.pumpUntilIdle();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_MENU), 0);
    // The mouse key flags of a press hold what is down at that moment.
    driver.keyUp(VK_CONTROL);
    driver.keyDown(VK_SHIFT);
    driver.press(a, 1, 1);
    reset();
    driver.pumpUntilIdle();
    ASSERT_EQ(only(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(only(WM_LBUTTONDOWN)[0].wParam, MK_LBUTTON | MK_SHIFT);
}

TEST_F(InputTest, TranslateMessageTypesCharactersOfTheProcessedState) {
    SetFocus(a);
    driver.chord({VK_SHIFT}, 'Q');
    driver.key('Q');
    driver.chord({VK_CONTROL}, 'V');
    driver.text(u"日本");
    reset();
    driver.pumpUntilIdle();
    std::u16string typed;
    for (const auto& s : only(WM_CHAR)) typed.push_back(static_cast<char16_t>(s.wParam));
    EXPECT_EQ(typed, std::u16string(u"Qq\x16日本"));
}

TEST_F(InputTest, AcceleratorsThroughTheLoopReachTheRootOwner) {
    // An owned popup with a child: the accelerator goes to the owner of all.
    const HWND popup = topWindow(u"popup", 500, 500, 200, 200, u"Rec", WS_POPUP | WS_VISIBLE, top);
    const HWND inner = childWindow(popup, 0, 0, 50, 50, 9);
    ACCEL table[] = {{FVIRTKEY | FCONTROL, 'Y', 7030}, {FVIRTKEY | FCONTROL | FSHIFT, 'N', 7001}};
    const HACCEL accel = CreateAcceleratorTableW(table, 2);
    SetFocus(inner);
    driver.pumpUntilIdle();
    reset();
    driver.chord({VK_CONTROL}, 'Y');
    driver.chord({VK_CONTROL}, 'N');  // Shift is not down: no entry matches
    driver.pumpUntilIdle(100000, [&](const MSG& m) {
        return m.hwnd && TranslateAcceleratorW(GetAncestor(m.hwnd, GA_ROOTOWNER), accel, &m);
    });
    const auto commands = only(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].hwnd, top);
    EXPECT_EQ(LOWORD(commands[0].wParam), 7030);
    EXPECT_EQ(HIWORD(commands[0].wParam), 1);
    // Ctrl twice and N reach the focus; the translated Y does not.
    EXPECT_EQ(messagesTo(inner, {WM_KEYDOWN}).size(), 3u);
    DestroyAcceleratorTable(accel);
}

TEST_F(InputTest, LeavingATrackedWindowPostsOneMouseLeave) {
    driver.move(a, 10, 10);
    driver.pumpUntilIdle();
    TRACKMOUSEEVENT t;
    t.dwFlags = TME_LEAVE;
    t.hwndTrack = a;
    ASSERT_TRUE(TrackMouseEvent(&t));
    reset();
    driver.move(a, 20, 20);
    driver.move(b, 10, 10);
    driver.move(b, 11, 10);
    driver.pumpUntilIdle();
    EXPECT_EQ(messagesTo(a, {WM_MOUSELEAVE}).size(), 1u);
    // Asking while the pointer is elsewhere answers at once.
    t.hwndTrack = a;
    TrackMouseEvent(&t);
    reset();
    driver.pumpUntilIdle();
    EXPECT_EQ(messagesTo(a, {WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(InputTest, InputMethodCompositionAndResultReachTheFocusWindow) {
    SetFocus(a);
    driver.imeCompose(u"にほ");
    driver.imeCompose(u"にほん");
    driver.pumpUntilIdle();
    HIMC imc = ImmGetContext(a);
    char16_t buf[16] = {};
    EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_COMPSTR, buf, sizeof buf), 6);
    EXPECT_EQ(std::u16string(buf, 3), u"にほん");
    ImmReleaseContext(a, imc);
    reset();
    driver.imeCommit(u"日本");
    driver.pumpUntilIdle();
    EXPECT_EQ(messagesTo(a, {WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_IME_CHAR, WM_CHAR}),
              (std::vector<UINT>{WM_IME_COMPOSITION, WM_IME_CHAR, WM_CHAR, WM_IME_CHAR, WM_CHAR, WM_IME_ENDCOMPOSITION}));
}

TEST_F(InputTest, APressActivatesTheTopLevelWindow) {
    const HWND other = topWindow(u"other", 700, 100, 200, 200);
    driver.pumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), other);
    reset();
    driver.click(a, 5, 5);
    driver.pumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), top);
    const auto acts = only(WM_ACTIVATE);
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[0].hwnd, other);
    EXPECT_EQ(LOWORD(acts[0].wParam), WA_INACTIVE);
    EXPECT_EQ(acts[1].hwnd, top);
    EXPECT_EQ(LOWORD(acts[1].wParam), WA_CLICKACTIVE);
}
