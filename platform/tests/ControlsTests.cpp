// ctest-labels: shell
// EDIT, BUTTON and STATIC: their model, notifications and drawing.

#include <gtest/gtest.h>

#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::HeadlessDriver;

namespace {

// Each test starts with a parent window and an empty message record. The helpers read that record
// back, so a test resets it again once its own controls exist and then counts just what its
// actions caused.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvGdiplusStartup();
        reset();
        registerRecorder();
        parent = topWindow(u"dlg", 50, 50, 500, 400);
        // Creating the parent leaves messages to handle. They are pumped here and dropped by the
        // second reset, or they would show up in the first counts of a test.
        driver.pumpUntilIdle();
        reset();
    }
    // For a child window the menu argument carries the control id. The parent gets it back in the
    // low word of WM_COMMAND's wParam.
    HWND edit(DWORD style = 0, int id = 4001) {
        return CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, 10, 200, 24, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    // Picks the recorded WM_COMMAND messages whose lParam is this control and returns their codes,
    // the high word of wParam, in order of arrival. A control that sent nothing gives an empty
    // list.
    std::vector<WORD> notifications(HWND from) {
        std::vector<WORD> out;
        for (const auto& s : only(WM_COMMAND))
            if (s.lParam == reinterpret_cast<LPARAM>(from)) out.push_back(HIWORD(s.wParam));
        return out;
    }
    std::u16string textOf(HWND h) {
        char16_t buf[256] = {};
        GetWindowTextW(h, buf, 256);
        return buf;
    }
    HeadlessDriver driver;
    HWND parent = nullptr;
};

}  // namespace

TEST_F(ControlsTest, SingleLineEditNotifiesChangeForSetTextTooMultiLineDoesNot) {
    const HWND single = edit();
    const HWND multi = edit(ES_MULTILINE, 4002);
    reset();
    SetWindowTextW(single, u"12.5");
    SetWindowTextW(multi, u"x");
    EXPECT_EQ(notifications(single), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    EXPECT_TRUE(notifications(multi).empty());
    // The multi-line edit sent nothing, so entry 1 is the single-line edit's EN_CHANGE, and its
    // low word is the id passed to edit().
    EXPECT_EQ(LOWORD(only(WM_COMMAND)[1].wParam), 4001);
    EXPECT_EQ(textOf(single), u"12.5");
}

TEST_F(ControlsTest, AClickInAnEditFocusesItAndKeepsNoCapture) {
    const HWND e = edit();
    SetWindowTextW(e, u"hello");
    reset();
    driver.click(e, 150, 12);
    driver.pumpUntilIdle();
    EXPECT_EQ(GetFocus(), e);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(notifications(e), (std::vector<WORD>{EN_SETFOCUS}));
    // The start values differ from the expected 5, so an EM_GETSEL that wrote nothing would be
    // noticed.
    DWORD a = 9, b = 9;
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 5u);  // right of the text: the caret at its end
    EXPECT_EQ(b, 5u);
}

TEST_F(ControlsTest, TypingEditsTheSelectionWithinTheLimitAndStyle) {
    const HWND e = edit(ES_NUMBER);
    SendMessageW(e, EM_LIMITTEXT, 4, 0);
    SetFocus(e);
    reset();
    driver.text(u"12a34");  // the letter is refused by ES_NUMBER
    driver.key(VK_BACK);
    driver.text(u"567");    // room for two
    driver.pumpUntilIdle();
    EXPECT_EQ(textOf(e), u"1235");
    const auto n = notifications(e);
    // The digits 1 to 4 make four changes, the backspace a fifth and the 5 a sixth, which fills
    // the field at four characters again. The 6 and the 7 are then refused, with one EN_MAXTEXT
    // each.
    EXPECT_EQ(std::count(n.begin(), n.end(), EN_CHANGE), 6);
    EXPECT_EQ(std::count(n.begin(), n.end(), EN_MAXTEXT), 2);
    // The range 1 to 3 excludes its end, so it covers "23" of "1235", and putting "9" there gives
    // "195".
    SendMessageW(e, EM_SETSEL, 1, 3);
    SendMessageW(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"9"));
    EXPECT_EQ(textOf(e), u"195");
    SendMessageW(e, EM_SETSEL, 0, -1);
    driver.key(VK_DELETE);
    driver.pumpUntilIdle();
    EXPECT_EQ(textOf(e), u"");
}

TEST_F(ControlsTest, EditCutCopyPasteGoThroughTheClipboard) {
    const HWND e = edit();
    SetWindowTextW(e, u"abc def");
    SetFocus(e);
    // Characters 4 to 7 are "def". Cutting them leaves "abc " with its space, Home moves the caret
    // to the front, and the paste gives "defabc ".
    SendMessageW(e, EM_SETSEL, 4, 7);
    driver.chord({VK_CONTROL}, 'X');
    driver.key(VK_HOME);
    driver.chord({VK_CONTROL}, 'V');
    driver.pumpUntilIdle();
    EXPECT_EQ(textOf(e), u"defabc ");
    // Pasted text stops at a line break in a single-line field.
    platform::ClipboardSnapshot other;
    const std::u16string two = u"x\r\ny";
    // The clipboard holds bytes, so the count includes the terminator: four characters and the
    // zero are 5 * 2 = 10 bytes.
    other.formats.push_back({CF_UNICODETEXT, std::string(reinterpret_cast<const char*>(two.c_str()), (two.size() + 1) * 2)});
    driver.backend().setExternalClipboard(other);
    // With everything selected the paste replaces the old text. Otherwise "defabc " would remain
    // around the x.
    SendMessageW(e, EM_SETSEL, 0, -1);
    SendMessageW(e, WM_PASTE, 0, 0);
    EXPECT_EQ(textOf(e), u"x");
}

TEST_F(ControlsTest, ButtonsClickOnReleaseInsideAndNotifyTheirParent) {
    const HWND ok = CreateWindowExW(0, u"BUTTON", u"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 50, 80, 26,
                                    parent, reinterpret_cast<HMENU>(9200), nullptr, nullptr);
    const HWND box = CreateWindowExW(0, u"BUTTON", u"auto", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 90, 80, 20,
                                     parent, reinterpret_cast<HMENU>(9201), nullptr, nullptr);
    reset();
    // The button is 80 wide, so a release at x = 200 is outside it. The single BN_CLICKED expected
    // below therefore comes from the full click that follows.
    driver.press(ok, 5, 5);
    driver.move(ok, 200, 5);  // dragged off: no click
    driver.release(ok, 200, 5);
    driver.click(ok, 5, 5);
    driver.click(box, 3, 3);
    driver.pumpUntilIdle();
    EXPECT_EQ(notifications(ok), (std::vector<WORD>{BN_CLICKED}));
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
    EXPECT_EQ(GetCapture(), nullptr);
    // BM_CLICK needs no mouse input. It toggles the box back to unchecked and notifies like the
    // mouse click did, which makes the second notification.
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
    EXPECT_EQ(notifications(box).size(), 2u);
}

TEST_F(ControlsTest, DialogKeysWalkTheTabStopsAndPressTheButtons) {
    // The top edge comes from the last two digits of the id: 4005 gives 10 + 5 * 30 = 160.
    // IDCANCEL and 4002 both land at 70, which does not matter here because the test uses the
    // keyboard alone.
    const auto control = [&](const char16_t* cls, DWORD style, int id) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10 + id % 100 * 30, 80, 24, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    };
    const HWND e = edit(WS_TABSTOP);
    const HWND box = control(u"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 4002);
    const HWND off = control(u"BUTTON", WS_TABSTOP | WS_DISABLED, 4003);
    control(u"STATIC", 0, 4004);
    const HWND ok = control(u"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON, 4005);
    const HWND cancel = control(u"BUTTON", WS_TABSTOP, IDCANCEL);
    const HWND other = topWindow(u"other");
    ASSERT_TRUE(e && box && off && ok && cancel && other);
    // The dialog's loop: what the dialog takes is not dispatched again.
    const auto pump = [&] {
        driver.pumpUntilIdle(100000, [&](const MSG& m) {
            MSG copy = m;
            return IsDialogMessageW(parent, &copy) != FALSE;
        });
    };
    // BN_CLICKED is 0, so this keeps button presses and drops the edit's focus and change
    // notifications, whose codes are not zero.
    const auto commands = [&] {
        std::vector<int> ids;
        for (const Seen& s : only(WM_COMMAND))
            if (s.hwnd == parent && HIWORD(s.wParam) == BN_CLICKED) ids.push_back(LOWORD(s.wParam));
        return ids;
    };

    SetFocus(e);
    std::vector<HWND> focused;
    for (int i = 0; i < 4; ++i) {
        driver.key(VK_TAB);
        pump();
        focused.push_back(GetFocus());
    }
    // The disabled button and the static text are passed over; the walk wraps.
    EXPECT_EQ(focused, (std::vector<HWND>{box, ok, cancel, e}));
    // The walk ended on the edit, the first tab stop, so one step back wraps to the last.
    driver.chord({VK_SHIFT}, VK_TAB);
    pump();
    EXPECT_EQ(GetFocus(), cancel);

    struct Case {
        HWND focus;
        int key;
        std::vector<int> ids;
    };
    // Enter in the edit presses the default button, while Enter on a focused push button presses
    // that button instead. Escape gives IDCANCEL although the edit has the focus.
    for (const Case& c : {Case{e, VK_RETURN, {4005}}, Case{cancel, VK_RETURN, {IDCANCEL}},
                          Case{e, VK_ESCAPE, {IDCANCEL}}}) {
        SetFocus(c.focus);
        // The reset follows SetFocus so that messages caused by moving the focus are not part of
        // the case.
        reset();
        driver.key(c.key);
        pump();
        EXPECT_EQ(commands(), c.ids) << c.key;
    }
    EnableWindow(ok, FALSE);
    SetFocus(e);
    reset();
    driver.key(VK_RETURN);
    pump();
    EXPECT_TRUE(commands().empty()) << "a disabled default button is not pressed";

    // Other keys reach the control translated; the Tab typed no character.
    driver.text(u"ab");
    pump();
    EXPECT_EQ(textOf(e), u"ab");

    // A message of another window is left to the caller.
    reset();
    // The message goes to a window that is neither the dialog nor a child of it. It must be
    // refused and also not be delivered on the way, which the empty record confirms.
    MSG foreign{other, WM_USER, 0, 0, 0, {}};
    EXPECT_FALSE(IsDialogMessageW(parent, &foreign));
    EXPECT_TRUE(messagesTo(other, {WM_USER}).empty());
}

TEST_F(ControlsTest, StaticTextLetsClicksThroughUnlessItNotifies) {
    const HWND label = CreateWindowExW(0, u"STATIC", u"label", WS_CHILD | WS_VISIBLE, 10, 150, 100, 20, parent,
                                       reinterpret_cast<HMENU>(1), nullptr, nullptr);
    const HWND notifying = CreateWindowExW(0, u"STATIC", u"link", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 180, 100,
                                           20, parent, reinterpret_cast<HMENU>(2), nullptr, nullptr);
    reset();
    // The plain label is transparent to hit testing, so its click reaches the parent as the one
    // WM_LBUTTONDOWN. The second control keeps its click and reports STN_CLICKED.
    driver.click(label, 5, 5);
    driver.click(notifying, 5, 5);
    driver.pumpUntilIdle();
    EXPECT_EQ(messagesTo(parent, {WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(notifications(notifying), (std::vector<WORD>{STN_CLICKED}));
}

TEST_F(ControlsTest, ControlsDrawTheirTextWhenPainted) {
    const HWND ok = CreateWindowExW(0, u"BUTTON", u"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 50, 80, 26, parent,
                                    reinterpret_cast<HMENU>(1), nullptr, nullptr);
    driver.pumpUntilIdle();
    const auto frame = platform::presentedFrame(ok);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 80);
    // A pixel counts as dark when red, green and blue are all below 100. The border at 173 and the
    // face at 225 stay out, which leaves the text.
    size_t dark = 0;
    for (size_t i = 0; i < frame->rgba.size(); i += 4)
        if (frame->rgba[i] < 100 && frame->rgba[i + 1] < 100 && frame->rgba[i + 2] < 100) ++dark;
    EXPECT_GT(dark, 20u);  // the label's ink
    // A plain button's 1-pixel border, its face just inside it.
    EXPECT_EQ(std::vector<uint8_t>(frame->rgba.begin(), frame->rgba.begin() + 4), (std::vector<uint8_t>{173, 173, 173, 255}));
    // Pixel (1, 1) in a frame 80 pixels wide: (80 + 1) * 4 = byte 324.
    const size_t inside = (1 * 80 + 1) * 4;
    EXPECT_EQ(std::vector<uint8_t>(frame->rgba.begin() + inside, frame->rgba.begin() + inside + 4),
              (std::vector<uint8_t>{225, 225, 225, 255}));
}
