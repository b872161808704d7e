// The rich edit model: typing and deletion, selection by keys and messages,
// character formats on a selection and at the caret, alignment, positions of
// lines and characters, the clipboard, undo and redo, the input method and
// notifications.

#include <gtest/gtest.h>

#include "native/QVNative.h"
#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::HeadlessDriver;

namespace {

constexpr DWORD kEditStyle = WS_POPUP | WS_BORDER | ES_MULTILINE | ES_NOHIDESEL | ES_WANTRETURN;

class RichEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        registerRecorder();
        owner = topWindow(u"owner", 50, 50, 500, 400);
        driver.pumpUntilIdle();
    }
    HWND control(DWORD extra = ES_AUTOHSCROLL, int width = 300) {
        const HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, u"RICHEDIT50W", u"", kEditStyle | extra, 60, 60, width, 80,
                                       owner, nullptr, nullptr, nullptr);
        SendMessageW(h, EM_SETEVENTMASK, 0, static_cast<LPARAM>(ENM_CHANGE | ENM_SELCHANGE));
        ShowWindow(h, SW_SHOW);
        SetFocus(h);
        driver.pumpUntilIdle();
        reset();
        return h;
    }
    static std::u16string textOf(HWND h) {
        char16_t buf[512] = {};
        GetWindowTextW(h, buf, 512);
        return buf;
    }
    static CHARRANGE sel(HWND h) {
        CHARRANGE cr{-5, -5};
        SendMessageW(h, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
        return cr;
    }
    static void select(HWND h, LONG a, LONG b) {
        CHARRANGE cr{a, b};
        SendMessageW(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    }
    static CHARFORMAT2W format(HWND h) {
        CHARFORMAT2W cf;
        SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        return cf;
    }
    static void setFormat(HWND h, DWORD mask, DWORD effects, WPARAM flags = SCF_SELECTION) {
        CHARFORMAT2W cf;
        cf.dwMask = mask;
        cf.dwEffects = effects;
        SendMessageW(h, EM_SETCHARFORMAT, flags, reinterpret_cast<LPARAM>(&cf));
    }
    static POINT pos(HWND h, LONG i) {
        POINT p{-1, -1};
        SendMessageW(h, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), i);
        return p;
    }
    void type(const std::u16string& s) {
        driver.text(s);
        driver.pumpUntilIdle();
    }
    void key(int vk, std::initializer_list<int> mods = {}) {
        driver.chord(mods, vk);
        driver.pumpUntilIdle();
    }
    std::vector<WORD> commands(HWND from) {
        std::vector<WORD> out;
        for (const auto& s : only(WM_COMMAND))
            if (s.hwnd == owner && s.lParam == reinterpret_cast<LPARAM>(from)) out.push_back(HIWORD(s.wParam));
        return out;
    }
    HeadlessDriver driver;
    HWND owner = nullptr;
};

}  // namespace

TEST_F(RichEditTest, TypingInsertsAtTheCaretAndBackspaceAndDeleteRemoveOneCharacterOrTheSelection) {
    const HWND e = control();
    type(u"helo");
    key(VK_LEFT);
    type(u"l");
    EXPECT_EQ(textOf(e), u"hello");
    EXPECT_EQ(sel(e).cpMin, 4);
    key(VK_HOME);
    key(VK_DELETE);
    EXPECT_EQ(textOf(e), u"ello");
    key(VK_END);
    type(u"\b");
    EXPECT_EQ(textOf(e), u"ell");
    key(VK_LEFT, {VK_SHIFT});
    key(VK_LEFT, {VK_SHIFT});
    EXPECT_EQ(sel(e).cpMin, 1);
    EXPECT_EQ(sel(e).cpMax, 3);
    type(u"X");
    EXPECT_EQ(textOf(e), u"eX");
    EXPECT_EQ(GetWindowTextLengthW(e), 2);
}

TEST_F(RichEditTest, ReturnBreaksTheLineAsCarriageReturnLineFeedAndTheCaretNeverStopsInsideIt) {
    const HWND e = control();
    type(u"ab");
    key(VK_RETURN);
    type(u"cd");
    EXPECT_EQ(textOf(e), u"ab\r\ncd");
    EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 2);
    key(VK_HOME);
    EXPECT_EQ(sel(e).cpMin, 4);
    key(VK_LEFT);
    EXPECT_EQ(sel(e).cpMin, 2);
    key(VK_RIGHT);
    EXPECT_EQ(sel(e).cpMin, 4);
    type(u"\b");
    EXPECT_EQ(textOf(e), u"abcd");
    // A lone line feed from a sender is stored as a full break.
    select(e, 1, 1);
    SendMessageW(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"\n"));
    EXPECT_EQ(textOf(e), u"a\r\nbcd");
}

TEST_F(RichEditTest, SelectAllCopyCutAndPasteGoThroughTheClipboard) {
    const HWND e = control();
    type(u"one two");
    key('A', {VK_CONTROL});
    EXPECT_EQ(sel(e).cpMin, 0);
    EXPECT_EQ(sel(e).cpMax, 7);
    select(e, 4, 7);
    key('X', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"one ");
    key(VK_HOME);
    key('V', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"twoone ");
    select(e, 0, 3);
    key('C', {VK_CONTROL});
    key(VK_END);
    key('V', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"twoone two");
}

TEST_F(RichEditTest, CharacterFormatsApplyToTheSelectionAndAtTheCaretToWhatIsTypedNext) {
    const HWND e = control();
    type(u"abcd");
    select(e, 1, 3);
    setFormat(e, CFM_BOLD, CFE_BOLD);
    select(e, 0, 1);
    EXPECT_EQ(format(e).dwEffects & CFE_BOLD, 0u);
    select(e, 1, 2);
    EXPECT_NE(format(e).dwEffects & CFE_BOLD, 0u);
    // Mixed over the selection: the mask loses the bit.
    select(e, 0, 2);
    EXPECT_EQ(format(e).dwMask & CFM_BOLD, 0u);
    EXPECT_NE(format(e).dwMask & CFM_ITALIC, 0u);
    // A caret after a bold letter types bold; a format set at the caret types on in it.
    select(e, 2, 2);
    EXPECT_NE(format(e).dwEffects & CFE_BOLD, 0u);
    select(e, 4, 4);
    setFormat(e, CFM_ITALIC | CFM_SUPERSCRIPT, CFE_ITALIC | CFE_SUPERSCRIPT);
    type(u"e");
    select(e, 4, 5);
    const CHARFORMAT2W cf = format(e);
    EXPECT_EQ(cf.dwEffects & (CFE_ITALIC | CFE_SUPERSCRIPT | CFE_SUBSCRIPT), CFE_ITALIC | CFE_SUPERSCRIPT);
    // One script at a time.
    setFormat(e, CFM_SUBSCRIPT, CFE_SUBSCRIPT);
    EXPECT_EQ(format(e).dwEffects & (CFE_SUPERSCRIPT | CFE_SUBSCRIPT), CFE_SUBSCRIPT);
    // SCF_ALL reaches every character.
    setFormat(e, CFM_BOLD, 0, SCF_ALL);
    select(e, 0, 5);
    EXPECT_NE(format(e).dwMask & CFM_BOLD, 0u);
    EXPECT_EQ(format(e).dwEffects & CFE_BOLD, 0u);
}

TEST_F(RichEditTest, CharactersAreMeasuredAtTheirPointSizeInPixelsOfNinetySixDpi) {
    const HWND e = control();
    type(u"MMMM");
    select(e, 0, 4);
    CHARFORMAT2W cf;
    cf.dwMask = CFM_SIZE;
    cf.yHeight = 360;  // 18 pt: 24 pixels
    SendMessageW(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    const double advance = qvFontCharAdvance(0, 0, 0, u'M', 24);
    ASSERT_GT(advance, 0);
    EXPECT_NEAR(pos(e, 4).x - pos(e, 0).x, 4 * advance, 1.0);
}

TEST_F(RichEditTest, SizeColourFaceAndUnderlineTypeAreKeptPerCharacterAndShortRecordsAreRefused) {
    const HWND e = control();
    type(u"ab");
    select(e, 1, 2);
    CHARFORMAT2W cf;
    cf.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_UNDERLINE | CFM_UNDERLINETYPE;
    cf.dwEffects = CFE_UNDERLINE;
    cf.yHeight = 480;
    cf.crTextColor = RGB(255, 0, 0);
    std::u16string face = u"Courier New";
    std::copy(face.begin(), face.end(), cf.szFaceName);
    cf.bUnderlineType = CFU_UNDERLINEDOUBLE;
    EXPECT_EQ(SendMessageW(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)), TRUE);
    const CHARFORMAT2W back = format(e);
    EXPECT_EQ(back.yHeight, 480);
    EXPECT_EQ(back.crTextColor, RGB(255, 0, 0));
    EXPECT_EQ(std::u16string(back.szFaceName), u"Courier New");
    EXPECT_EQ(back.bUnderlineType, CFU_UNDERLINEDOUBLE);
    EXPECT_NE(back.dwEffects & CFE_UNDERLINE, 0u);
    select(e, 0, 1);
    EXPECT_EQ(format(e).bUnderlineType, 0);
    EXPECT_EQ(std::u16string(format(e).szFaceName), u"Arial");
    CHARFORMAT2W shortRecord;
    shortRecord.cbSize = 20;
    shortRecord.dwMask = CFM_BOLD;
    shortRecord.dwEffects = CFE_BOLD;
    EXPECT_EQ(SendMessageW(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&shortRecord)), FALSE);
    EXPECT_EQ(format(e).dwEffects & CFE_BOLD, 0u);
}

TEST_F(RichEditTest, AlignmentMovesEveryLineWithinTheFormattingRectangle) {
    const HWND e = control(ES_AUTOHSCROLL, 300);
    SendMessageW(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    type(u"ab");
    key(VK_RETURN);
    type(u"abcd");
    const LONG leftFirst = pos(e, 0).x, leftSecond = pos(e, 4).x;
    EXPECT_EQ(leftFirst, 0);
    EXPECT_EQ(leftSecond, 0);
    PARAFORMAT pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = PFA_CENTER;
    EXPECT_EQ(SendMessageW(e, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)), TRUE);
    const LONG wideFirst = pos(e, 2).x - pos(e, 0).x;
    const LONG wideSecond = pos(e, 8).x - pos(e, 4).x;
    RECT rc{};
    SendMessageW(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
    EXPECT_NEAR(pos(e, 0).x, (rc.right - wideFirst) / 2.0, 1);
    EXPECT_NEAR(pos(e, 4).x, (rc.right - wideSecond) / 2.0, 1);
    pf.wAlignment = PFA_RIGHT;
    SendMessageW(e, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    EXPECT_NEAR(pos(e, 8).x, rc.right, 1);
    PARAFORMAT got;
    SendMessageW(e, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.wAlignment, PFA_RIGHT);
}

TEST_F(RichEditTest, LinesPositionsAndHitsAgreeAndNarrowControlsWrapAtSpaces) {
    const HWND e = control();
    SetWindowTextW(e, u"ab\ncd");
    EXPECT_EQ(textOf(e), u"ab\r\ncd");
    EXPECT_EQ(SendMessageW(e, EM_EXLINEFROMCHAR, 0, 1), 0);
    EXPECT_EQ(SendMessageW(e, EM_EXLINEFROMCHAR, 0, 4), 1);
    EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, 4, 0), 1);  // the plain message takes the index in wParam
    EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, 1, 0), 0);
    EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, 1, 0), 4);
    EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, 5, 0), -1);
    EXPECT_EQ(SendMessageW(e, EM_LINELENGTH, 4, 0), 2);
    const POINT c = pos(e, 5), d = pos(e, 4);
    EXPECT_GT(c.y, 0);
    EXPECT_GT(c.x, d.x);
    POINT at{c.x + 1, c.y + 2};
    EXPECT_EQ(SendMessageW(e, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at)), 5);
    POINT far{1000, 1};
    EXPECT_EQ(SendMessageW(e, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&far)), 2);
    // Up and down keep the column.
    select(e, 5, 5);
    key(VK_UP);
    EXPECT_EQ(sel(e).cpMin, 1);
    key(VK_DOWN);
    EXPECT_EQ(sel(e).cpMin, 5);

    const HWND narrow = control(0, 40);
    SetWindowTextW(narrow, u"word word word");
    EXPECT_GT(SendMessageW(narrow, EM_GETLINECOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(narrow, EM_LINEINDEX, 1, 0), 5);
}

TEST_F(RichEditTest, ChangesAndSelectionChangesNotifyTheOwnerAsTheEventMaskAllows) {
    const HWND e = control();
    type(u"a");
    EXPECT_EQ(commands(e), (std::vector<WORD>{EN_CHANGE}));
    const auto notes = only(WM_NOTIFY);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().hwnd, owner);
    reset();
    bool sawSelChange = false;
    hook() = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg != WM_NOTIFY) return std::nullopt;
        const auto* h = reinterpret_cast<const NMHDR*>(lParam);
        if (h->hwndFrom == e && h->code == EN_SELCHANGE) {
            const auto* sc = reinterpret_cast<const SELCHANGE*>(lParam);
            EXPECT_EQ(sc->chrg.cpMin, 0);
            EXPECT_EQ(sc->chrg.cpMax, 1);
            sawSelChange = true;
        }
        return 0;
    };
    select(e, 0, 1);
    EXPECT_TRUE(sawSelChange);
    // Formats change nothing the owner is told of.
    reset();
    setFormat(e, CFM_BOLD, CFE_BOLD);
    EXPECT_TRUE(commands(e).empty());
    SendMessageW(e, EM_SETEVENTMASK, 0, 0);
    type(u"b");
    EXPECT_TRUE(commands(e).empty());
    EXPECT_TRUE(only(WM_NOTIFY).empty());
    // Focus changes are told without a mask.
    SetFocus(owner);
    driver.pumpUntilIdle();
    EXPECT_EQ(commands(e), (std::vector<WORD>{EN_KILLFOCUS}));
}

// Ctrl+Z undoes the person's edits one step at a time, a run of typing (or
// of Backspace) as one step, and puts the selection back; Ctrl+Y and EM_REDO
// redo; a new edit after an undo drops what could be redone. Each step the
// control takes tells the owner (EN_CHANGE).
TEST_F(RichEditTest, UndoAndRedoStepThroughTheEditsARunOfTypingAsOne) {
    const HWND e = control();
    type(u"one");
    key(VK_LEFT);
    type(u"X");  // the caret moved: a step of its own
    ASSERT_EQ(textOf(e), u"onXe");
    EXPECT_EQ(SendMessageW(e, EM_CANUNDO, 0, 0), TRUE);
    reset();
    key('Z', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"one");
    EXPECT_EQ(sel(e).cpMin, 2);
    EXPECT_EQ(commands(e), (std::vector<WORD>{EN_CHANGE}));
    key('Z', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"");
    EXPECT_EQ(SendMessageW(e, EM_CANUNDO, 0, 0), FALSE);
    key('Z', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"");

    key('Y', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"one");
    EXPECT_EQ(SendMessageW(e, EM_REDO, 0, 0), TRUE);
    EXPECT_EQ(textOf(e), u"onXe");
    EXPECT_EQ(sel(e).cpMin, 3);
    EXPECT_EQ(SendMessageW(e, EM_CANREDO, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(e, EM_REDO, 0, 0), FALSE);

    // Two Backspaces undo together; cut and paste are a step each; a format
    // given to a selection is one too.
    type(u"\b\b");
    EXPECT_EQ(textOf(e), u"oe");
    key('Z', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"onXe");
    select(e, 0, 2);
    key('X', {VK_CONTROL});
    key(VK_END);
    key('V', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"Xeon");
    key('Z', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"Xe");
    key('Z', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"onXe");
    EXPECT_EQ(sel(e).cpMin, 0);
    EXPECT_EQ(sel(e).cpMax, 2);
    setFormat(e, CFM_BOLD, CFE_BOLD);
    select(e, 0, 1);
    EXPECT_TRUE(format(e).dwEffects & CFE_BOLD);
    EXPECT_EQ(SendMessageW(e, EM_UNDO, 0, 0), TRUE);
    select(e, 0, 1);
    EXPECT_FALSE(format(e).dwEffects & CFE_BOLD);
    EXPECT_EQ(textOf(e), u"onXe");

    // An edit after an undo: nothing to redo.
    key(VK_END);
    type(u"!");
    EXPECT_EQ(SendMessageW(e, EM_CANREDO, 0, 0), FALSE);
    key('Y', {VK_CONTROL});
    EXPECT_EQ(textOf(e), u"onXe!");
}

// What the program puts in without asking for undo is not undone, and the
// steps before it are gone; the limit keeps the newest steps.
TEST_F(RichEditTest, TextTheProgramSetsIsNotUndoneAndTheLimitKeepsTheNewestSteps) {
    const HWND e = control();
    type(u"typed");
    SetWindowTextW(e, u"loaded");
    EXPECT_EQ(SendMessageW(e, EM_CANUNDO, 0, 0), FALSE);
    select(e, 6, 6);
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u" one"));
    SendMessageW(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u" two"));
    EXPECT_EQ(SendMessageW(e, EM_CANUNDO, 0, 0), FALSE);
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u" three"));
    EXPECT_EQ(SendMessageW(e, EM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(textOf(e), u"loaded one two");
    EXPECT_EQ(SendMessageW(e, EM_UNDO, 0, 0), FALSE);
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"!"));
    SendMessageW(e, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_EQ(SendMessageW(e, EM_CANUNDO, 0, 0), FALSE);

    EXPECT_EQ(SendMessageW(e, EM_SETUNDOLIMIT, 2, 0), 2);
    for (const char16_t* part : {u"a", u"b", u"c"}) {
        key(VK_END);
        SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(part));
    }
    EXPECT_EQ(SendMessageW(e, EM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(SendMessageW(e, EM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(SendMessageW(e, EM_UNDO, 0, 0), FALSE);
    EXPECT_EQ(textOf(e), u"loaded one two!a");
    // Read-only, nothing is undone.
    SendMessageW(e, EM_REDO, 0, 0);
    SendMessageW(e, EM_SETREADONLY, TRUE, 0);
    EXPECT_EQ(SendMessageW(e, EM_UNDO, 0, 0), FALSE);
    EXPECT_EQ(textOf(e), u"loaded one two!ab");
}

TEST_F(RichEditTest, TheInputMethodCommitsItsTextAndACancelledCompositionLeavesNothing) {
    const HWND e = control();
    type(u"a");
    driver.imeCompose(u"か");
    driver.pumpUntilIdle();
    EXPECT_EQ(textOf(e), u"a");
    HIMC imc = ImmGetContext(e);
    EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_COMPSTR, nullptr, 0), 2);
    COMPOSITIONFORM form;
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = POINT{7, 3};
    EXPECT_EQ(ImmSetCompositionWindow(imc, &form), TRUE);
    COMPOSITIONFORM back;
    EXPECT_EQ(ImmGetCompositionWindow(imc, &back), TRUE);
    EXPECT_EQ(back.ptCurrentPos, (POINT{7, 3}));
    ImmReleaseContext(e, imc);
    driver.imeCommit(u"かな");
    driver.pumpUntilIdle();
    EXPECT_EQ(textOf(e), u"aかな");
    driver.imeCompose(u"x");
    driver.imeCompose(u"");
    driver.pumpUntilIdle();
    EXPECT_EQ(textOf(e), u"aかな");
}

TEST_F(RichEditTest, ATransparentLayeredControlLetsTheMouseThroughAndTheLibraryLoads) {
    EXPECT_NE(LoadLibraryW(u"Msftedit.dll"), nullptr);
    EXPECT_EQ(LoadLibraryW(u"other.dll"), nullptr);
    const HWND e = control();
    POINT inside = driver.toScreen(e, 5, 5);
    EXPECT_EQ(WindowFromPoint(inside), e);
    EXPECT_EQ(SetLayeredWindowAttributes(e, 0, 0, LWA_ALPHA), FALSE);
    SetWindowLongPtrW(e, GWL_EXSTYLE, GetWindowLongPtrW(e, GWL_EXSTYLE) | WS_EX_LAYERED);
    EXPECT_EQ(SetLayeredWindowAttributes(e, 0, 0, LWA_ALPHA), TRUE);
    EXPECT_EQ(WindowFromPoint(inside), owner);
    BYTE alpha = 9;
    EXPECT_EQ(GetLayeredWindowAttributes(e, nullptr, &alpha, nullptr), TRUE);
    EXPECT_EQ(alpha, 0);
}
