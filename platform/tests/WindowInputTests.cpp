// ctest-labels: shell
// Input and its state: focus and capture changes, double-clicks, key state,
// accelerators through a message loop, hover tracking, the input method, and
// which window takes the pointer where windows overlap.

#include <gtest/gtest.h>

#include "platform/WindowSystem.h"
#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::HeadlessDriver;

namespace {

// Sets up one top-level window with three children that do not overlap: a on the left, b to its
// right from x 150, and plain below a from y 150. The driver queues input and pumpUntilIdle()
// takes it through the message loop to the recording windows, whose log the tests read with
// seen(), only() and messagesTo(). reset() clears that log but not the queue, so a test may queue
// input, reset, and then pump to see just what the pump delivered.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        // Both classes record alike and differ in CS_DBLCLKS only, so the same pair of clicks can
        // be tried with and without that style.
        registerRecorder(u"Rec", CS_DBLCLKS);
        registerRecorder(u"Plain", 0);
        top = topWindow();
        a = childWindow(top, 0, 0, 100, 100, 1);
        b = childWindow(top, 150, 0, 100, 100, 2);
        plain = childWindow(top, 0, 150, 100, 100, 3, u"Plain");
        // Creating the windows leaves messages behind. Pumping them out and then clearing the log
        // lets each test start with nothing queued or recorded.
        driver.pumpUntilIdle();
        reset();
    }
    HeadlessDriver driver;
    HWND top = nullptr, a = nullptr, b = nullptr, plain = nullptr;
};

}  // namespace

TEST_F(InputTest, FocusChangeSendsKillFocusWithTheNewThenSetFocusWithTheOld) {
    SetFocus(a);
    // Giving a the focus records messages of its own; they are dropped so that the count of two
    // below covers just the change from a to b.
    reset();
    // No pump follows, because both messages are sent from inside SetFocus and are in the log when
    // it returns the old focus window.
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
    // lParam names the window that gains the capture. A plain release, further down, has no new
    // owner and gives 0.
    EXPECT_EQ(only(WM_CAPTURECHANGED)[0].lParam, reinterpret_cast<LPARAM>(b));
    reset();
    ReleaseCapture();
    ASSERT_EQ(only(WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(only(WM_CAPTURECHANGED)[0].hwnd, b);
    EXPECT_EQ(only(WM_CAPTURECHANGED)[0].lParam, 0);
    SetCapture(a);
    reset();
    // a holds the capture here, so it must hear of the loss while it is still a window:
    // WM_CAPTURECHANGED has to come before WM_DESTROY.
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
    // b begins 150 to the right of a in the same parent, so x 10 in b is 150 + 10 = 160 in a. That
    // lies outside a's width of 100 and is not clipped. Both begin at y 0, so 20 stays 20.
    EXPECT_EQ(GET_X_LPARAM(only(WM_MOUSEMOVE)[0].lParam), 160);
    EXPECT_EQ(GET_Y_LPARAM(only(WM_MOUSEMOVE)[0].lParam), 20);
}

TEST_F(InputTest, DoubleClicksComeOnlyFromInputWithinTimeDistanceAndClassStyle) {
    // gap is the time in milliseconds between the two clicks, dx the sideways shift of the second,
    // and second the message its press must arrive as.
    struct Case {
        const char* what;
        bool dblClass;
        uint64_t gap;
        int dx;
        UINT second;
    };
    // Each failing row breaks one condition alone. The edges are exact: 500 ms still pairs and 501
    // does not, a shift of 2 pairs and 3 does not.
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
        // Both clicks are queued before the single pump, so the gap counts from the clock at the
        // moment each was injected and not from when the loop takes them.
        driver.advance(c.gap);
        driver.click(target, 50 + c.dx, 50);
        reset();
        driver.pumpUntilIdle();
        const auto downs = messagesTo(target, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
        // A double-click message replaces the second press and does not come in addition to it, so
        // there are two entries in either case.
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
    // The posted presses were queued last but are taken first, ahead of input: the first two
    // entries are theirs. The last three are the clicks: a press, a double-click, and a press
    // again because the third click does not pair with the second.
    EXPECT_EQ(messagesTo(a, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

// A display that stamps its presses makes double-clicks by those stamps: a
// busy program that takes the second press late still sees the person's
// double-click, and a quick program does not make one of two slow presses.
TEST_F(InputTest, StampedPressesMakeADoubleClickByTheDisplaysTimesNotWhenTheyAreTaken) {
    struct Case {
        const char* what;
        uint32_t first, second;  // the display's stamps
        uint64_t taken;          // between the program taking the two
        UINT expected;
    };
    // Differences are taken in 32 bits. 1400 - 1000 = 400 is within the 500 ms limit and 1600 -
    // 1000 = 600 is not. Across the wrap, 0x80 - 0xFFFFFF00 gives 0x180 = 384, a quick pair. 1000
    // - 5000 wraps to more than four thousand million, so a stamp that runs backwards counts as
    // far apart.
    const Case cases[] = {
        {"quick presses taken late", 1000, 1400, 3000, WM_LBUTTONDBLCLK},
        {"slow presses taken at once", 1000, 1600, 0, WM_LBUTTONDOWN},
        {"quick presses across the stamps' wrap", 0xFFFFFF00u, 0x00000080u, 0, WM_LBUTTONDBLCLK},
        {"a stamp far behind the last", 5000, 1000, 0, WM_LBUTTONDOWN},
    };
    // The injected events name top as their window and carry a screen point; the press still ends
    // at a, the child under that point.
    const POINT p = driver.toScreen(a, 50, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.advance(10000);
        platform::injectMouseButton(platform::MouseButton::left, true, p, top, c.first);
        platform::injectMouseButton(platform::MouseButton::left, false, p, top, c.first + 50);
        // Moves the program's own clock without touching the stamps, so in the first two rows the
        // two clocks disagree and the stamps must win.
        driver.advance(c.taken);
        platform::injectMouseButton(platform::MouseButton::left, true, p, top, c.second);
        platform::injectMouseButton(platform::MouseButton::left, false, p, top, c.second + 50);
        reset();
        driver.pumpUntilIdle();
        const auto downs = messagesTo(a, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
        ASSERT_EQ(downs.size(), 2u);
        EXPECT_EQ(downs[0], WM_LBUTTONDOWN);
        EXPECT_EQ(downs[1], c.expected);
    }
    // A stamped press and an unstamped one are of two clocks: never a pair.
    driver.advance(10000);
    platform::injectMouseButton(platform::MouseButton::left, true, p, top, 20);
    platform::injectMouseButton(platform::MouseButton::left, false, p, top, 30);
    // This click has the same place and follows at once, so nothing but its missing stamp keeps it
    // from pairing with the press stamped 20.
    driver.click(a, 50, 50);
    reset();
    driver.pumpUntilIdle();
    EXPECT_EQ(messagesTo(a, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

TEST_F(InputTest, KeyStateFollowsProcessedInputAndSetKeyboardStateOnly) {
    SetFocus(a);
    // Two states are kept: GetAsyncKeyState changes as soon as the key is injected, GetKeyState
    // when the loop takes the key message. A negative result means down, since the top bit of the
    // SHORT is set.
    driver.keyDown(VK_CONTROL);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);          // not taken from the queue yet
    EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);     // the keyboard itself is down
    driver.pumpUntilIdle();
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    BYTE state[256] = {};
    // The call replaces all 256 keys at once, so a zeroed table lifts Ctrl for GetKeyState
    // although no keyUp has been injected.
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
    // The exact comparison also shows that MK_CONTROL is absent.
    EXPECT_EQ(only(WM_LBUTTONDOWN)[0].wParam, MK_LBUTTON | MK_SHIFT);
}

TEST_F(InputTest, TranslateMessageTypesCharactersOfTheProcessedState) {
    SetFocus(a);
    driver.chord({VK_SHIFT}, 'Q');
    driver.key('Q');
    // Ctrl with a letter types its control character: 'V' is 0x56, and its low five bits give
    // 0x16, the third character expected below.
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
    // The callback sees each message before dispatch. Returning true marks it as handled, as in a
    // loop that dispatches only what TranslateAcceleratorW declines, so the Y press never reaches
    // inner.
    driver.pumpUntilIdle(100000, [&](const MSG& m) {
        return m.hwnd && TranslateAcceleratorW(GetAncestor(m.hwnd, GA_ROOTOWNER), accel, &m);
    });
    const auto commands = only(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].hwnd, top);
    EXPECT_EQ(LOWORD(commands[0].wParam), 7030);
    // A high word of 1 marks a command from an accelerator; one from a menu has 0.
    EXPECT_EQ(HIWORD(commands[0].wParam), 1);
    // Ctrl twice and N reach the focus; the translated Y does not.
    EXPECT_EQ(messagesTo(inner, {WM_KEYDOWN}).size(), 3u);
    DestroyAcceleratorTable(accel);
}

TEST_F(InputTest, LeavingATrackedWindowPostsOneMouseLeave) {
    // The pointer has to be over a before tracking is asked for, or the request would be answered
    // at once, as the last part of this test shows.
    driver.move(a, 10, 10);
    driver.pumpUntilIdle();
    TRACKMOUSEEVENT t;
    t.dwFlags = TME_LEAVE;
    t.hwndTrack = a;
    ASSERT_TRUE(TrackMouseEvent(&t));
    reset();
    driver.move(a, 20, 20);
    // The first move onto b ends the tracking and posts the leave. The second finds no tracking
    // left, so it must not add another.
    driver.move(b, 10, 10);
    driver.move(b, 11, 10);
    driver.pumpUntilIdle();
    EXPECT_EQ(messagesTo(a, {WM_MOUSELEAVE}).size(), 1u);
    // Asking while the pointer is elsewhere answers at once.
    t.hwndTrack = a;
    TrackMouseEvent(&t);
    // The reset sits between request and pump on purpose: a leave sent from inside TrackMouseEvent
    // would be wiped here, so finding it afterwards shows that it was posted.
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
    // The result counts bytes without a terminator: three characters of two bytes make 6. The
    // second composition replaced the first and was not added to it.
    EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_COMPSTR, buf, sizeof buf), 6);
    EXPECT_EQ(std::u16string(buf, 3), u"にほん");
    ImmReleaseContext(a, imc);
    reset();
    driver.imeCommit(u"日本");
    driver.pumpUntilIdle();
    // Each of the two committed characters arrives as WM_IME_CHAR with its WM_CHAR right behind,
    // before the next character starts, and the end message comes after both.
    EXPECT_EQ(messagesTo(a, {WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_IME_CHAR, WM_CHAR}),
              (std::vector<UINT>{WM_IME_COMPOSITION, WM_IME_CHAR, WM_CHAR, WM_IME_CHAR, WM_CHAR, WM_IME_ENDCOMPOSITION}));
}

TEST_F(InputTest, ACompositionTellsItsCursorAttributesAndClauses) {
    SetFocus(a);
    driver.pumpUntilIdle();
    reset();
    // "日本|語を": 日本 the selected clause, 語を converted.
    driver.imeCompose(u"日本語を", 2, {{0, 2, ATTR_TARGET_CONVERTED}, {2, 4, ATTR_CONVERTED}});
    driver.pumpUntilIdle();
    const auto compositions = only(WM_IME_COMPOSITION);
    ASSERT_EQ(compositions.size(), 1u);
    EXPECT_EQ(static_cast<DWORD>(compositions[0].lParam), GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS);
    HIMC imc = ImmGetContext(a);
    // For GCS_CURSORPOS the return value is the position itself. For the attributes and clauses
    // below it is a byte count, and a null buffer asks for the size needed.
    EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_CURSORPOS, nullptr, 0), 2);
    ASSERT_EQ(ImmGetCompositionStringW(imc, GCS_COMPATTR, nullptr, 0), 4);
    BYTE attributes[8] = {};
    EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_COMPATTR, attributes, sizeof attributes), 4);
    EXPECT_EQ(std::vector<BYTE>(attributes, attributes + 4),
              (std::vector<BYTE>{ATTR_TARGET_CONVERTED, ATTR_TARGET_CONVERTED, ATTR_CONVERTED, ATTR_CONVERTED}));
    // Clauses are read as their boundaries, one more than there are clauses: 0, 2 and 4 for two
    // clauses, three DWORDs or 12 bytes. Attributes take one byte per character, hence the 4
    // above.
    ASSERT_EQ(ImmGetCompositionStringW(imc, GCS_COMPCLAUSE, nullptr, 0), 12);
    DWORD offsets[4] = {};
    EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_COMPCLAUSE, offsets, sizeof offsets), 12);
    EXPECT_EQ(std::vector<DWORD>(offsets, offsets + 3), (std::vector<DWORD>{0, 2, 4}));
    // A short buffer takes whole elements only.
    DWORD one[2] = {};
    // Seven bytes hold one whole DWORD, so 4 are written and the other three are left over.
    EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_COMPCLAUSE, one, 7), 4);
    ImmReleaseContext(a, imc);
}

TEST_F(InputTest, CompositionClausesAreMendedToTileTheText) {
    struct Case {
        const char* what;
        std::u16string text;
        int cursor;
        std::vector<platform::ImeClause> clauses;
        LONG expectCursor;
        std::vector<DWORD> expectOffsets;
        std::vector<BYTE> expectAttributes;
    };
    // In the second row {1, 3} leaves 0 to 1 and 3 to 5 uncovered, and both become input clauses
    // with attribute 0, giving boundaries 0, 1, 3, 5. In the third the first clause keeps 0 to 2,
    // so the one asked for as 1 to 7 shrinks to 2 to 3, and cursor 9 drops to the length, 3.
    const std::vector<Case> cases = {
        {"plain text is one input clause, cursor at the end", u"かな", -1, {}, 2, {0, 2}, {0, 0}},
        {"a gap before and after becomes input", u"abcde", 1, {{1, 3, ATTR_TARGET_CONVERTED}}, 1, {0, 1, 3, 5},
         {0, 1, 1, 0, 0}},
        {"overlap and overrun are clipped, the cursor clamped", u"abc", 9,
         {{0, 2, ATTR_CONVERTED}, {1, 7, ATTR_TARGET_NOTCONVERTED}}, 3, {0, 2, 3}, {2, 2, 3}},
    };
    SetFocus(a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A cursor of -1 only selects the call without cursor and clauses; it is never handed to
        // the driver.
        if (c.cursor < 0) driver.imeCompose(c.text);
        else driver.imeCompose(c.text, c.cursor, c.clauses);
        driver.pumpUntilIdle();
        HIMC imc = ImmGetContext(a);
        EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_CURSORPOS, nullptr, 0), c.expectCursor);
        DWORD offsets[8] = {};
        const LONG offsetBytes = ImmGetCompositionStringW(imc, GCS_COMPCLAUSE, offsets, sizeof offsets);
        EXPECT_EQ(std::vector<DWORD>(offsets, offsets + offsetBytes / 4), c.expectOffsets);
        BYTE attributes[8] = {};
        const LONG attributeBytes = ImmGetCompositionStringW(imc, GCS_COMPATTR, attributes, sizeof attributes);
        EXPECT_EQ(std::vector<BYTE>(attributes, attributes + attributeBytes), c.expectAttributes);
        ImmReleaseContext(a, imc);
    }
    // Ending the composition leaves nothing to read.
    driver.imeCompose(u"");
    driver.pumpUntilIdle();
    HIMC imc = ImmGetContext(a);
    EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_COMPCLAUSE, nullptr, 0), 0);
    EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_COMPATTR, nullptr, 0), 0);
    ImmReleaseContext(a, imc);
}

TEST_F(InputTest, AKeyTheInputMethodHoldsArrivesAsProcessKeyAndTypesNothing) {
    SetFocus(a);
    driver.pumpUntilIdle();
    reset();
    platform::injectKey(VK_PROCESSKEY, true);
    // The release carries the real key, so VK_PROCESSKEY never gets a release of its own. Were its
    // press kept in the key state, it would stay down for good and the next held key would look
    // like a repeat.
    platform::injectKey(VK_SPACE, false);
    driver.pumpUntilIdle();
    const auto keys = only(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>(VK_PROCESSKEY));
    // Bit 30 of a key message's lParam tells whether the key was down before it.
    EXPECT_EQ(keys[0].lParam & (1 << 30), 0);  // never "already down"
    EXPECT_TRUE(only(WM_CHAR).empty());
    EXPECT_EQ(GetKeyState(VK_PROCESSKEY) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_PROCESSKEY) & 0x8000, 0);
    // A second held key is a first press again.
    reset();
    platform::injectKey(VK_PROCESSKEY, true);
    driver.pumpUntilIdle();
    ASSERT_EQ(only(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(only(WM_KEYDOWN)[0].lParam & (1 << 30), 0);
}

TEST_F(InputTest, TheCandidateWindowGoesBelowTheLineTheProgramGives) {
    struct Case {
        const char* what;
        DWORD style;
        RECT area;
        int lineHeight;
    };
    // The point is at y 40 in each row. With CFS_RECT the line runs from there to the bottom of
    // the area: 68 - 40 = 28 and 50 - 40 = 10. A bottom of 10 lies above the point and leaves no
    // height, so the system font's 16 is used, as it is without an area.
    const Case cases[] = {
        {"a point alone: a line of the system font", CFS_POINT, {0, 0, 0, 0}, 16},
        {"the caret's line", CFS_POINT | CFS_RECT, {30, 40, 31, 68}, 28},
        {"an area starting above the point counts from the point", CFS_POINT | CFS_RECT, {30, 20, 31, 50}, 10},
        {"an area above the point: the system line", CFS_POINT | CFS_RECT, {30, 0, 31, 10}, 16},
        {"an area without CFS_RECT is not read", CFS_POINT, {30, 40, 31, 68}, 16},
    };
    HIMC imc = ImmGetContext(a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COMPOSITIONFORM form;
        form.dwStyle = c.style;
        form.ptCurrentPos = POINT{30, 40};
        form.rcArea = c.area;
        ASSERT_TRUE(ImmSetCompositionWindow(imc, &form));
        const auto at = driver.backend().compositionPoint();
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(at->hwnd, a);
        EXPECT_EQ(at->pt.y, 40);
        EXPECT_EQ(at->lineHeight, c.lineHeight);
    }
    ImmReleaseContext(a, imc);
}

TEST_F(InputTest, APressActivatesTheTopLevelWindow) {
    const HWND other = topWindow(u"other", 700, 100, 200, 200);
    driver.pumpUntilIdle();
    // Creating a visible top-level window activates it, so the click below has an activation to
    // take away.
    EXPECT_EQ(GetActiveWindow(), other);
    reset();
    driver.click(a, 5, 5);
    driver.pumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), top);
    const auto acts = only(WM_ACTIVATE);
    // The window losing activation is told first. The other gets WA_CLICKACTIVE, which tells a
    // press of the mouse from activation by a call.
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[0].hwnd, other);
    EXPECT_EQ(LOWORD(acts[0].wParam), WA_INACTIVE);
    EXPECT_EQ(acts[1].hwnd, top);
    EXPECT_EQ(LOWORD(acts[1].wParam), WA_CLICKACTIVE);
}

// Two top-level windows over each other: the one activated last lies above
// (the windows it owns above it), so it takes the pointer where they
// overlap; a display that names the window it delivered an event to is
// followed, however the window system stacks them.
TEST_F(InputTest, OverlappingWindowsTakeThePointerAsStackedAndAsTheDisplaySays) {
    const HWND over = topWindow(u"over", 100, 100, 400, 300);
    const HWND overChild = childWindow(over, 0, 0, 100, 100, 9);
    driver.pumpUntilIdle();
    ASSERT_EQ(GetActiveWindow(), over);
    // This one screen point lies in a, in overChild and later in owned, so each answer below
    // depends on the stacking alone.
    const POINT p = driver.toScreen(a, 5, 5);
    EXPECT_EQ(WindowFromPoint(p), overChild) << "the newer window lies above";

    SetForegroundWindow(top);
    EXPECT_EQ(WindowFromPoint(p), a) << "the window activated last lies above";
    const HWND owned = topWindow(u"owned", 100, 100, 50, 50, u"Rec", WS_POPUP | WS_VISIBLE, over);
    driver.pumpUntilIdle();
    SetForegroundWindow(over);
    EXPECT_EQ(WindowFromPoint(p), owned) << "an owned window stays above its owner";
    DestroyWindow(owned);
    EXPECT_EQ(WindowFromPoint(p), overChild);

    // The display delivered the press to the window under it on its screen.
    reset();
    // By the stacking just checked, overChild would take this point. Naming top as the window the
    // display delivered to limits the search to top, so a gets the press and top becomes active.
    platform::injectMouseButton(platform::MouseButton::left, true, p, top);
    platform::injectMouseButton(platform::MouseButton::left, false, p, top);
    driver.pumpUntilIdle();
    ASSERT_EQ(only(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(only(WM_LBUTTONDOWN)[0].hwnd, a);
    EXPECT_EQ(GetActiveWindow(), top);
}

// A disabled top-level window (a modal prompt's owner) takes no click, and
// neither do its children.
TEST_F(InputTest, TheChildrenOfADisabledWindowTakeNoClick) {
    EnableWindow(top, FALSE);
    reset();
    driver.click(a, 5, 5);
    driver.pumpUntilIdle();
    EXPECT_TRUE(only(WM_LBUTTONDOWN).empty());
    // a itself was never disabled; its disabled parent is enough to take it out of the search, and
    // no window is found.
    EXPECT_EQ(WindowFromPoint(driver.toScreen(a, 5, 5)), nullptr);
    EnableWindow(top, TRUE);
    driver.click(a, 5, 5);
    driver.pumpUntilIdle();
    // The log needs no reset before this count, as it was just shown to hold no press. The same
    // click now arrives, so the disabled state was what stopped it.
    EXPECT_EQ(only(WM_LBUTTONDOWN).size(), 1u);
}
