// ctest-labels: rtl
// The rich edit model with right-to-left text: Hebrew and Arabic typed into
// the control stand right to left from the start edge of their paragraph,
// Arabic is measured in its joined forms, the caret keeps to logical order
// while positions and hits follow what is drawn.

#include <gtest/gtest.h>

#include "native/QVNative.h"
#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::HeadlessDriver;

namespace {

constexpr DWORD kEditStyle = WS_POPUP | WS_BORDER | ES_MULTILINE | ES_NOHIDESEL | ES_WANTRETURN | ES_AUTOHSCROLL;

class RichEditBidiTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        registerRecorder();
        owner = topWindow(u"owner", 50, 50, 500, 400);
        edit = CreateWindowExW(WS_EX_TOOLWINDOW, u"RICHEDIT50W", u"", kEditStyle, 60, 60, 300, 80, owner, nullptr,
                               nullptr, nullptr);
        SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
        ShowWindow(edit, SW_SHOW);
        SetFocus(edit);
        driver.pumpUntilIdle();
    }
    LONG x(LONG i) const {
        POINT p{-1, -1};
        SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), i);
        return p.x;
    }
    LRESULT hit(LONG px) const {
        POINT p{px, 2};
        return SendMessageW(edit, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&p));
    }
    LONG caret() const {
        CHARRANGE cr{-1, -1};
        SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
        return cr.cpMax;
    }
    LONG right() const {
        RECT rc{};
        SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
        return rc.right;
    }
    void type(const std::u16string& s) {
        driver.text(s);
        driver.pumpUntilIdle();
    }
    HeadlessDriver driver;
    HWND owner = nullptr;
    HWND edit = nullptr;
};

TEST_F(RichEditBidiTest, HebrewTypedRunsFromTheRightEdgeLeftwards) {
    type(u"\u05D0\u05D1\u05D2");  // alef bet gimel
    EXPECT_NEAR(x(0), right(), 1);
    // Each letter typed stands left of the one before; the caret after the
    // last is the line's left end.
    EXPECT_LT(x(1), x(0));
    EXPECT_LT(x(2), x(1));
    EXPECT_LT(x(3), x(2));
    EXPECT_EQ(caret(), 3);
    // A click on the left half of the first letter puts the caret after it.
    EXPECT_EQ(hit((x(0) + 3 * x(1)) / 4), 1);
    EXPECT_EQ(hit(x(3) - 20), 3);
    EXPECT_EQ(hit(x(0) + 20), 0);
}

TEST_F(RichEditBidiTest, AHebrewWordInLatinTextIsReversedAndTheCaretMovesInLogicalOrder) {
    // "ab " alef bet " cd": the Hebrew word is drawn bet first.
    type(u"ab \u05D0\u05D1 cd");
    EXPECT_EQ(x(0), 0);
    // After the space, between the letters, after the word: left to right.
    EXPECT_LT(x(3), x(4));
    EXPECT_LT(x(4), x(5));
    EXPECT_LT(x(5), x(6));
    // The arrow keys walk the stored text.
    SendMessageW(edit, EM_SETSEL, 3, 3);
    driver.chord({}, VK_RIGHT);
    driver.pumpUntilIdle();
    EXPECT_EQ(caret(), 4);
    // Just right of the space lies bet's left half: logically after bet.
    EXPECT_EQ(hit(x(3) + 1), 5);
}

TEST_F(RichEditBidiTest, ArabicIsMeasuredInItsJoinedForms) {
    type(u"\u0633\u0644\u0627\u0645");  // seen lam alef meem
    // Drawn as seen initial, the lam-alef ligature and meem alone.
    const double px = 240 / 15.0;  // the control's default 12 pt
    double joined = 0;
    for (const char32_t form : {U'\uFEB3', U'\uFEFC', U'\uFEE1'}) joined += qvFontCharAdvance(1, 0, 0, form, px);
    ASSERT_GT(joined, 0);
    EXPECT_NEAR(x(0) - x(4), joined, 1.5);
    EXPECT_NEAR(x(0), right(), 1);
}

}  // namespace
