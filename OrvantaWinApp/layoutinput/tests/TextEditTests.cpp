// ctest-labels: rtl
// In-place text editing on the layout page: beginning an edit of a text or
// of a shape's text, typing into the control, ending with a commit, a
// deletion or a revert and the undo steps each leaves; the control's size
// and place over the text; the live runs, caret, selection rows and blink
// timer; the mouse inside the edited text; and input method composition.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/layoutwindow/MenuCommands.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutinput/TextEditCaret.h"
#include "OrvantaWinApp/layoutinput/TextEditIme.h"
#include "OrvantaWinApp/layoutinput/TextEditMouse.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "OrvantaWinApp/layoutinput/TextEditState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/text/RichTextCodec.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

const bool kDebugLogOn = (::setenv("ORVANTA_DEBUG_LOG", "", 1), true);

using layoutdoc_test::item;
using layoutdoc_test::label;
using layoutdoc_test::page;
using layoutdoc_test::rect;

// What the layout window procedure does with the control's messages.
LRESULT layoutHostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_COMMAND:
            if (l && reinterpret_cast<HWND>(l) == gTextEditHwnd.get()) {
                if (HIWORD(w) == EN_CHANGE) syncTextEditLiveRunsWin();
                if (HIWORD(w) == EN_KILLFOCUS && !GetFocus()) endTextEditWin();
            }
            return 0;
        case WM_NOTIFY:
            if (handleTextEditNotifyWin(reinterpret_cast<const NMHDR*>(l))) return 0;
            break;
        case WM_TIMER:
            if (textEditCaretTimerWin(w)) return 0;
            break;
        default: break;
    }
    return DefWindowProcW(h, m, w, l);
}

Annotation boxedText(std::string id, std::string text, double x, double y) {
    Annotation a = label(std::move(id), x, y);
    a.text = std::move(text);
    return a;
}

Annotation shapeWithText(std::string id, std::string text) {
    Annotation a = rect(std::move(id), 200, 200, 120, 60);
    a.text = std::move(text);
    a.color = "#00ff00";
    a.size = 3;
    a.textColor = "#0000ff";
    a.textSize = 14;
    return a;
}

TextLayout::FlatRun run(std::string text, bool bold = false) {
    TextLayout::FlatRun r;
    r.text = std::move(text);
    r.color = "#000000";
    r.bold = bold;
    return r;
}

class TextEditTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        WithSoftwareBackend::SetUp();
        ASSERT_TRUE(kDebugLogOn && debugLogEnabledWin());
        std::filesystem::remove(settingsFilePathWin("interaction_debug.log"));
        savedSingleWindow = gSingleWindowMode;
        gSingleWindowMode = false;
        WNDCLASSW wc{};
        wc.lpfnWndProc = layoutHostProc;
        wc.lpszClassName = u"TextEditLayoutHost";
        RegisterClassW(&wc);
        host = CreateWindowExW(0, u"TextEditLayoutHost", u"layout", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 900, nullptr,
                               nullptr, nullptr, nullptr);
        gLayoutHwnd = host;
        gLayoutFit = 1;
        gLayoutOffX = 0;
        gLayoutOffY = 0;
    }
    void TearDown() override {
        gSingleWindowMode = savedSingleWindow;
        WithSoftwareBackend::TearDown();
    }

    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<PlotItem> items = {}) {
        auto doc = LayoutDoc::make({page(std::move(annots), std::move(items))}, 0);
        gLayoutDoc = doc;
        return doc;
    }
    static std::string textOf(const std::string& id) {
        return gLayoutDoc.get()->annotation(id).value().text.value_or("");
    }
    static std::string liveText() { return RichTextCodec::plainText(gTextEditLiveRuns); }
    static CHARRANGE selection() {
        CHARRANGE cr{-1, -1};
        SendMessageW(gTextEditHwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
        return cr;
    }
    static RECT clientOnScreen(HWND h) {
        RECT rc{};
        GetClientRect(h, &rc);
        POINT o{0, 0};
        ClientToScreen(h, &o);
        return RECT{o.x, o.y, o.x + rc.right, o.y + rc.bottom};
    }
    void type(const std::u16string& s) {
        driver.text(s);
        driver.pumpUntilIdle();
    }
    void key(int vk, std::initializer_list<int> mods = {}) {
        driver.chord(mods, vk);
        driver.pumpUntilIdle();
    }
    static std::string debugLog() {
        return base::readFile(settingsFilePathWin("interaction_debug.log")).value_or(std::string());
    }
    // The layout client point of a character of the open edit.
    static POINT pagePointOf(LONG i) {
        POINT p{0, 0};
        SendMessageW(gTextEditHwnd, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), i);
        ClientToScreen(gTextEditHwnd, &p);
        ScreenToClient(gLayoutHwnd, &p);
        return p;
    }

    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"textedit"};
    HWND host = nullptr;
    bool savedSingleWindow = true;
};

}  // namespace

// ----- State of the edit -----

TEST_F(TextEditTest, TheTypingStyleFallsBackToBlackAnd12PointsAndShapeTextUsesItsTextFields) {
    Annotation text = label("t", 0, 0);
    text.color = "";
    text.size = std::nullopt;
    const AnnotTextEdit::CaretStyle plain = textEditCaretStyle(text, false);
    EXPECT_EQ(plain.color, "#000000");
    EXPECT_EQ(plain.sizePt, 12);
    const AnnotTextEdit::CaretStyle shape = textEditCaretStyle(shapeWithText("r", "x"), true);
    EXPECT_EQ(shape.color, "#0000ff");
    EXPECT_EQ(shape.sizePt, 14);
}

TEST_F(TextEditTest, TheFieldHostIsTheLayoutWindowUnlessTheWorkspaceWindowHoldsTheLayout) {
    gSingleWindowMode = true;
    gWsHwnd = nullptr;
    LayoutFieldHostWin h = layoutFieldHostWin();
    EXPECT_EQ(h.hwnd, host);
    EXPECT_EQ(h.originX, 0);
    EXPECT_EQ(h.originY, 0);
    const HWND ws = CreateWindowExW(0, u"TextEditLayoutHost", u"ws", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    gWsHwnd = ws;
    gChrome->deskX = 340;
    gChrome->menuH = 42;
    h = layoutFieldHostWin();
    EXPECT_EQ(h.hwnd, ws);
    EXPECT_EQ(h.originX, 340);
    EXPECT_EQ(h.originY, 42);
    gSingleWindowMode = false;
    EXPECT_EQ(layoutFieldHostWin().hwnd, host);
}

// ----- Beginning and ending an edit -----

TEST_F(TextEditTest, TypingIntoAnExistingTextCommitsOneUndoStepWithTheRuns) {
    auto doc = open({boxedText("t", "Label", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    ASSERT_NE(gTextEditHwnd.get(), nullptr);
    EXPECT_EQ(GetFocus(), gTextEditHwnd.get());
    EXPECT_TRUE(textEditLiveDrawWin());
    EXPECT_EQ(liveText(), "Label");
    EXPECT_EQ(selection().cpMin, 5);
    BYTE alpha = 255;
    EXPECT_EQ(GetLayeredWindowAttributes(gTextEditHwnd, nullptr, &alpha, nullptr), TRUE);
    EXPECT_EQ(alpha, 0);
    EXPECT_FALSE(doc->canUndo());
    type(u"XY");
    EXPECT_EQ(liveText(), "LabelXY");
    key(VK_HOME);
    key(VK_DELETE);
    EXPECT_EQ(liveText(), "abelXY");
    EXPECT_EQ(textOf("t"), "Label");
    endTextEditWin();
    EXPECT_EQ(gTextEditHwnd.get(), nullptr);
    EXPECT_FALSE(gTextEditLiveDraw.get());
    EXPECT_TRUE(gTextEditLiveRuns->empty());
    EXPECT_EQ(textOf("t"), "abelXY");
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(textOf("t"), "Label");
    EXPECT_FALSE(doc->canUndo());
    // Ending again does nothing.
    endTextEditWin();
    EXPECT_EQ(textOf("t"), "Label");
}

// Inside the edit, Ctrl+Z undoes the last text edit and no further than the
// text as it was loaded; Ctrl+Y (the menu bar's redo, which the accelerator
// table sends) redoes in the text and never takes a layout step under it.
TEST_F(TextEditTest, CtrlZUndoesTheLastTextEditAndCtrlYRedoesItNeverALayoutStep) {
    auto doc = open({boxedText("t", "Label", 100, 100), boxedText("u", "Other", 300, 300)});
    // A layout step to redo: "Other" renamed and the rename undone.
    doc->pushUndo();
    Layout moved = doc->currentLayout();
    std::vector<Annotation> annots(moved.annotsList().begin(), moved.annotsList().end());
    annots[1].text = "Older";
    moved.setAnnotsList(std::move(annots));
    doc->commitCurrentLayout(moved);
    ASSERT_TRUE(doc->undo());
    ASSERT_TRUE(doc->canRedo());

    beginTextEditWin("t", 0, 0, true, false);
    ASSERT_NE(gTextEditHwnd.get(), nullptr);
    type(u"XY");
    key(VK_HOME);
    key(VK_DELETE);
    ASSERT_EQ(liveText(), "abelXY");
    key('Z', {VK_CONTROL});
    EXPECT_EQ(liveText(), "LabelXY");
    key('Z', {VK_CONTROL});
    EXPECT_EQ(liveText(), "Label");
    key('Z', {VK_CONTROL});
    EXPECT_EQ(liveText(), "Label") << "undo went back past the loaded text";

    redoLayoutCommandWin(gLayoutHwnd);
    EXPECT_EQ(liveText(), "LabelXY");
    EXPECT_TRUE(doc->canRedo()) << "Ctrl+Y redid a layout step under the edit";
    EXPECT_EQ(textOf("u"), "Other");
    undoLayoutCommandWin(gLayoutHwnd);
    EXPECT_EQ(liveText(), "Label");
    endTextEditWin();
    EXPECT_EQ(textOf("t"), "Label");
    EXPECT_EQ(textOf("u"), "Other");
}

TEST_F(TextEditTest, EscapeCommitsAndEnterAndEscapeCharactersNeverReachTheText) {
    auto doc = open({boxedText("t", "ab", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    const HWND control = gTextEditHwnd;
    SendMessageW(control, WM_CHAR, 13, 0);
    SendMessageW(control, WM_CHAR, 27, 0);
    SendMessageW(control, WM_CHAR, 10, 0);
    type(u"c");
    key(VK_ESCAPE);
    EXPECT_EQ(gTextEditHwnd.get(), nullptr);
    EXPECT_FALSE(IsWindow(control));
    EXPECT_EQ(textOf("t"), "abc");
}

TEST_F(TextEditTest, ReturnStartsANewLineThatReadsBackAsALineFeed) {
    open({boxedText("t", "ab", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    key(VK_RETURN);
    type(u"cd");
    EXPECT_EQ(liveText(), "ab\ncd");
    endTextEditWin();
    EXPECT_EQ(textOf("t"), "ab\ncd");
}

TEST_F(TextEditTest, ANewTextLeftEmptyDisappearsWithoutAnUndoStep) {
    auto doc = open({boxedText("t", "keep", 100, 100)});
    gToolFontSize = 20;
    gLayoutToolStroke = "#123456";
    beginTextCreateWin(300, 300);
    ASSERT_NE(gTextEditHwnd.get(), nullptr);
    const std::string id = gTextEditingAnnotId->value();
    EXPECT_TRUE(doc->canUndo());
    const Annotation made = doc->annotation(id).value();
    EXPECT_EQ(made.size, 20);
    EXPECT_EQ(made.color, "#123456");
    // The 2-wide new text gets a 120-wide control.
    RECT rc{};
    GetClientRect(gTextEditHwnd, &rc);
    EXPECT_GE(rc.right, 24);
    type(u"  ");
    key(VK_RETURN);
    endTextEditWin();
    EXPECT_FALSE(doc->annotation(id).has_value());
    EXPECT_FALSE(doc->canUndo());
    EXPECT_FALSE(doc->canRedo());
    EXPECT_EQ(textOf("t"), "keep");
}

TEST_F(TextEditTest, ANewTextWithTypingIsOneUndoStepForCreationAndText) {
    auto doc = open({});
    gToolFontSize = 18;
    gLayoutToolStroke = "#aa0000";
    gTextStyleDefaultBold = true;
    beginTextCreateWin(50, 60);
    const std::string id = gTextEditingAnnotId->value();
    type(u"Hi");
    ASSERT_EQ(gTextEditLiveRuns->size(), 1u);
    EXPECT_EQ(gTextEditLiveRuns->front().sizePt, 18);
    EXPECT_EQ(gTextEditLiveRuns->front().color, "#aa0000");
    EXPECT_TRUE(gTextEditLiveRuns->front().bold);
    endTextEditWin();
    EXPECT_EQ(textOf(id), "Hi");
    EXPECT_EQ(doc->annotation(id)->size, 18);
    ASSERT_TRUE(doc->undo());
    EXPECT_FALSE(doc->annotation(id).has_value());
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(TextEditTest, AnExistingTextEmptiedIsDeletedWithOneUndoStepAndNothingStaysSelected) {
    auto doc = open({boxedText("t", "ab", 100, 100), rect("r", 0, 0)});
    doc->setSelection({"r"}, false);
    beginTextEditWin("t", 0, 0, true, false);
    type(u"\b\b");
    EXPECT_EQ(liveText(), "");
    endTextEditWin();
    EXPECT_FALSE(doc->annotation("t").has_value());
    EXPECT_TRUE(doc->activePage().selSetList().empty());
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(textOf("t"), "ab");
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(TextEditTest, AShapesTextIsEditedInShapeModeAndEmptyingItKeepsTheShape) {
    auto doc = open({shapeWithText("r", "Go")});
    beginTextEditWin("r", 0, 0, true, false);
    ASSERT_NE(gTextEditHwnd.get(), nullptr);
    EXPECT_TRUE(textEditShapeModeWin());
    EXPECT_EQ(liveText(), "Go");
    type(u"!");
    EXPECT_EQ(liveText(), "Go!");
    endTextEditWin();
    EXPECT_FALSE(textEditShapeModeWin());
    EXPECT_EQ(textOf("r"), "Go!");
    beginTextEditWin("r", 0, 0, true, false);
    key('A', {VK_CONTROL});
    key(VK_DELETE);
    endTextEditWin();
    const Annotation shape = doc->annotation("r").value();
    EXPECT_FALSE(shape.text.has_value() && !shape.text->empty());
    EXPECT_FALSE(shape.html.has_value());
    EXPECT_EQ(shape.type, "rect");
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(textOf("r"), "Go!");
}

TEST_F(TextEditTest, GuardsLogAndOpenNothingForMissingObjectsPlotItemsAndImages) {
    open({shell_test::redImage("i", 0, 0)}, {item("L1")});
    beginTextEditWin("L1", 0, 0, true, false);
    beginTextEditWin("missing", 0, 0, true, false);
    beginTextEditWin("i", 0, 0, true, false);
    EXPECT_EQ(gTextEditHwnd.get(), nullptr);
    EXPECT_FALSE(gTextEditLiveDraw.get());
    const std::string log = debugLog();
    EXPECT_NE(log.find("beginTextEditWin: guard1 failed id=L1 hasDoc=true idx=nil"), std::string::npos) << log;
    EXPECT_NE(log.find("beginTextEditWin: guard1 failed id=missing hasDoc=true idx=nil"), std::string::npos);
    EXPECT_NE(log.find("beginTextEditWin: guard2 failed type=image"), std::string::npos);
    gLayoutDoc = nullptr;
    beginTextCreateWin(0, 0);
    EXPECT_NE(debugLog().find("beginTextCreateWin: gLayoutDoc is nil"), std::string::npos);
}

TEST_F(TextEditTest, WithoutAHostWindowNoControlIsMadeAndTheNewTextStays) {
    auto doc = open({});
    gLayoutHwnd = nullptr;
    beginTextCreateWin(10, 10);
    EXPECT_EQ(gTextEditHwnd.get(), nullptr);
    EXPECT_EQ(doc->activePage().annotsList().size(), 1u);
    EXPECT_TRUE(doc->canUndo());
    const std::string log = debugLog();
    EXPECT_NE(log.find("createTextEditHwnd: layoutFieldHostWin().hwnd is nil"), std::string::npos);
    EXPECT_NE(log.find("beginTextEditWin: createTextEditHwnd returned nil"), std::string::npos);
}

TEST_F(TextEditTest, BeginningAnotherEditCommitsTheFirst) {
    auto doc = open({boxedText("a", "one", 100, 100), boxedText("b", "two", 100, 300)});
    beginTextEditWin("a", 0, 0, true, false);
    type(u"!");
    beginTextEditWin("b", 0, 0, true, false);
    EXPECT_EQ(textOf("a"), "one!");
    EXPECT_EQ(gTextEditingAnnotId.get(), std::optional<std::string>("b"));
    endTextEditWin();
}

TEST_F(TextEditTest, EndAndSelectMakesTheEditedObjectTheOnlySelection) {
    auto doc = open({boxedText("t", "ab", 100, 100), rect("r", 0, 0)});
    doc->setSelection({"r"}, false);
    beginTextEditWin("t", 0, 0, true, false);
    endTextEditAndSelectWin();
    EXPECT_EQ(gTextEditHwnd.get(), nullptr);
    EXPECT_EQ(doc->activePage().selSetList(), (std::vector<std::string>{"t"}));
    EXPECT_EQ(doc->activePage().sel, std::optional<std::string>("t"));
}

TEST_F(TextEditTest, AnObjectThatWentAwayDuringTheEditTakesNothingAndRevertsNothing) {
    auto doc = open({boxedText("t", "ab", 100, 100), rect("r", 0, 0)});
    beginTextCreateWin(300, 300);
    type(u"  ");
    // The new text is taken away and another object added before the edit ends.
    Layout pageNow = doc->currentLayout();
    std::vector<Annotation> kept;
    for (const Annotation& a : pageNow.annotsList())
        if (a.id != gTextEditingAnnotId.get()) kept.push_back(a);
    kept.push_back(rect("z", 5, 5));
    pageNow.annots = SharedList<Annotation>(std::move(kept));
    doc->commitCurrentLayout(std::move(pageNow));
    endTextEditWin();
    EXPECT_EQ(gTextEditHwnd.get(), nullptr);
    EXPECT_TRUE(doc->annotation("z").has_value());
    EXPECT_EQ(doc->activePage().annotsList().size(), 3u);
    EXPECT_TRUE(doc->canUndo());
}

// ----- Notifications -----

TEST_F(TextEditTest, OnlyTheControlsOwnNotificationsAreHandledAndARepeatedResizeRequestIsIgnored) {
    open({boxedText("t", "ab", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    REQRESIZE rr;
    rr.nmhdr.hwndFrom = gTextEditHwnd;
    rr.nmhdr.code = EN_REQUESTRESIZE;
    rr.rc = RECT{0, 0, 50, 37};
    EXPECT_TRUE(handleTextEditNotifyWin(&rr.nmhdr));
    EXPECT_EQ(gTextEditRequestedClientHeight.get(), std::optional<int32_t>(37));
    RECT rc{};
    GetClientRect(gTextEditHwnd, &rc);
    EXPECT_EQ(rc.bottom, 37);
    EXPECT_TRUE(handleTextEditNotifyWin(&rr.nmhdr));
    NMHDR other;
    other.hwndFrom = host;
    other.code = EN_SELCHANGE;
    EXPECT_FALSE(handleTextEditNotifyWin(&other));
    NMHDR unknown;
    unknown.hwndFrom = gTextEditHwnd;
    unknown.code = 0x0700;
    EXPECT_FALSE(handleTextEditNotifyWin(&unknown));
    EXPECT_FALSE(handleTextEditNotifyWin(nullptr));
}

// ----- Size and place of the control -----

TEST_F(TextEditTest, AnAutoWidthControlIsAsWideAsTheTextPlusEightAndItsFirstRowLiesOnTheText) {
    open({boxedText("t", "ab", 100, 100)});
    gLayoutFit = 2;
    gLayoutOffX = 30;
    gLayoutOffY = 40;
    beginTextEditWin("t", 0, 0, true, false);
    ASSERT_TRUE(gTextEditLiveBox->has_value());
    const TextEditLiveBoxWin box = gTextEditLiveBox->value();
    const RECT client = clientOnScreen(gTextEditHwnd);
    EXPECT_EQ(client.right - client.left, static_cast<LONG>(std::ceil(std::max((std::max(box.w, 6.0) + 8) * 2, 24.0))));
    POINT hostOrigin{0, 0};
    ClientToScreen(host, &hostOrigin);
    EXPECT_EQ(client.left, hostOrigin.x + 30 + 200);
    EXPECT_EQ(client.top, hostOrigin.y + static_cast<LONG>(40 + (100 + box.topInset) * 2));
    type(u"cdefgh");
    const TextEditLiveBoxWin wider = gTextEditLiveBox->value();
    EXPECT_GT(wider.w, box.w);
    const RECT grown = clientOnScreen(gTextEditHwnd);
    EXPECT_EQ(grown.right - grown.left, static_cast<LONG>(std::ceil((wider.w + 8) * 2)));
    const std::string log = debugLog();
    EXPECT_NE(log.find("growTextEditHwndForContent: text='abcdefgh' fit=2.0 designBh="), std::string::npos) << log;
    EXPECT_NE(log.find("TEXTDIAG: 希望clientH="), std::string::npos);
    endTextEditWin();
}

TEST_F(TextEditTest, MeasurementLinesGoToStandardOutputOnlyWithTextDiagnostics) {
    open({boxedText("t", "ab", 100, 100)});
    testing::internal::CaptureStdout();
    beginTextEditWin("t", 0, 0, true, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    gTextDiagnostics = true;
    testing::internal::CaptureStdout();
    type(u"c");
    const std::string out = testing::internal::GetCapturedStdout();
    gTextDiagnostics = false;
    EXPECT_EQ(out.rfind("UITEST DEBUG growTextEditHwndForContent: text='abc' a.size=12.0 gLayoutFit=1.0 L.w=", 0), 0u)
        << out;
    EXPECT_NE(out.find(" topPad=0 sw(screen)="), std::string::npos) << out;
    endTextEditWin();
}

TEST_F(TextEditTest, DeletingEveryCharacterKeepsTheControlAtTheStoredTextsSize) {
    open({boxedText("t", "abcdef", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    RECT before{};
    GetClientRect(gTextEditHwnd, &before);
    key('A', {VK_CONTROL});
    key(VK_DELETE);
    RECT after{};
    GetClientRect(gTextEditHwnd, &after);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    endTextEditWin();
}

TEST_F(TextEditTest, ZoomingWhileEditingRewritesTheSizesKeepsTheSelectionAndMovesTheControl) {
    open({boxedText("t", "abcd", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    setTextEditSelectionRangeWin(gTextEditHwnd, {1, 3});
    auto heightOfFirst = [] {
        const auto range = textEditSelectionRangeWin(gTextEditHwnd);
        setTextEditSelectionRangeWin(gTextEditHwnd, {0, 1});
        CHARFORMAT2W cf;
        SendMessageW(gTextEditHwnd, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        setTextEditSelectionRangeWin(gTextEditHwnd, range);
        return cf.yHeight;
    };
    EXPECT_EQ(heightOfFirst(), 240);
    const RECT before = clientOnScreen(gTextEditHwnd);
    positionTextEditOverlayWin();
    EXPECT_EQ(heightOfFirst(), 240);
    gLayoutFit = 2;
    positionTextEditOverlayWin();
    EXPECT_EQ(heightOfFirst(), 480);
    EXPECT_EQ(selection().cpMin, 1);
    EXPECT_EQ(selection().cpMax, 3);
    EXPECT_EQ(gTextEditLastAppliedFit.get(), std::optional<float>(2.0f));
    const RECT after = clientOnScreen(gTextEditHwnd);
    EXPECT_GT(after.left, before.left);
    EXPECT_GT(after.right - after.left, before.right - before.left);
    EXPECT_EQ(liveText(), "abcd");
    EXPECT_NEAR(gTextEditLiveRuns->front().sizePt, 12, 1e-9);
    endTextEditWin();
}

TEST_F(TextEditTest, AClickInTheMiddleOfTheTextPutsTheCaretThereNotAtTheEnd) {
    open({boxedText("t", "abcdefghij", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    const POINT mid = pagePointOf(5);
    const TextEditLiveBoxWin box = gTextEditLiveBox->value();
    endTextEditWin();
    beginTextEditWin("t", mid.x + 0.5, 100 + box.topInset + 3, false, false);
    EXPECT_EQ(selection().cpMin, 5);
    EXPECT_EQ(selection().cpMax, 5);
    endTextEditWin();
}

// ----- Live drawing, caret and selection -----

TEST_F(TextEditTest, TheCaretTileFollowsTheCaretAndBlinksOnTheTimer) {
    open({boxedText("t", "ab", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    ASSERT_TRUE(gTextCaretTile->has_value());
    EXPECT_TRUE(gTextEditCaretOn.get());
    driver.advance(kTextEditCaretPeriodMs);
    driver.pumpUntilIdle();
    EXPECT_FALSE(gTextEditCaretOn.get());
    EXPECT_FALSE(gTextCaretTile->has_value());  // no selection, caret off: nothing to draw
    driver.advance(kTextEditCaretPeriodMs);
    driver.pumpUntilIdle();
    EXPECT_TRUE(gTextEditCaretOn.get());
    EXPECT_TRUE(gTextCaretTile->has_value());
    // A change shows the caret at once.
    textEditCaretTimerWin(kTextEditCaretTimerId);
    EXPECT_FALSE(gTextEditCaretOn.get());
    type(u"c");
    EXPECT_TRUE(gTextEditCaretOn.get());
    EXPECT_FALSE(textEditCaretTimerWin(601));
    endTextEditWin();
    EXPECT_FALSE(gTextCaretTile->has_value());
    // A tick with no edit open stops the timer.
    SetTimer(host, kTextEditCaretTimerId, kTextEditCaretPeriodMs, nullptr);
    EXPECT_TRUE(textEditCaretTimerWin(kTextEditCaretTimerId));
    EXPECT_EQ(KillTimer(host, kTextEditCaretTimerId), FALSE);
}

TEST_F(TextEditTest, TheCaretIsOneAndAHalfScreenPixelsWideButAtLeastHalfADesignPixel) {
    open({boxedText("t", "ab", 100, 100)});
    for (const float zoom : {1.0f, 4.0f}) {
        gLayoutFit = zoom;
        beginTextEditWin("t", 0, 0, true, false);
        const LiveEditTextWin edit = layoutLiveEditTextWin(gLayoutDoc.get()->annotation("t").value());
        ASSERT_TRUE(edit.caret.has_value());
        EXPECT_NEAR((*edit.caret)[1].x - (*edit.caret)[0].x, zoom == 1 ? 1.5 : 0.5, 1e-9) << zoom;
        EXPECT_NEAR((*edit.caret)[0].x, pagePointOf(2).x / zoom, 1.0 / zoom) << zoom;
        endTextEditWin();
    }
}

TEST_F(TextEditTest, ACaretAfterALineBreakStandsOnTheNewLineAndASelectionOverTwoLinesGivesTwoRows) {
    open({boxedText("t", "abc\nde", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    const Annotation a = gLayoutDoc.get()->annotation("t").value();
    setTextEditSelectionRangeWin(gTextEditHwnd, {5, 5});  // after "abc\r\n"
    LiveEditTextWin edit = layoutLiveEditTextWin(a);
    ASSERT_TRUE(edit.caret.has_value());
    const TextLayout::Result r = TextLayout::layout(AnnotTextEdit::previewModel(a, gTextEditLiveRuns, false, 1.0));
    ASSERT_EQ(r.lineTops.size(), 2u);
    EXPECT_NEAR((*edit.caret)[0].y, 100 + r.lineTops[1] + r.topInset, 1e-6);
    EXPECT_NEAR((*edit.caret)[3].y - (*edit.caret)[0].y, (r.bh - r.topInset) - r.lineTops[1], 1e-6);
    setTextEditSelectionRangeWin(gTextEditHwnd, {1, 6});
    edit = layoutLiveEditTextWin(a);
    ASSERT_EQ(edit.selection.size(), 2u);
    EXPECT_NEAR(edit.selection[0][0].x, pagePointOf(1).x, 1e-6);
    EXPECT_NEAR(edit.selection[0][1].x, pagePointOf(3).x, 1e-6);
    EXPECT_NEAR(edit.selection[1][0].x, 100, 1e-6);
    EXPECT_NEAR(edit.selection[1][1].x, pagePointOf(6).x, 1e-6);
    EXPECT_NEAR(edit.selection[1][0].y, (*edit.caret)[0].y, 1e-6);
    endTextEditWin();
}

// A selection across a change of direction shows as the pieces of the line
// it covers: "ab " then a Hebrew word drawn from its end; the selection of
// "b " and the word's first letter is two pieces, that letter standing at
// the word's right end.
TEST_F(TextEditTest, ASelectionAcrossAChangeOfDirectionIsDrawnAsTheVisualPiecesItCovers) {
    open({boxedText("t", "ab \u05D0\u05D1 cd", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    const Annotation a = gLayoutDoc.get()->annotation("t").value();
    setTextEditSelectionRangeWin(gTextEditHwnd, {1, 4});
    const LiveEditTextWin edit = layoutLiveEditTextWin(a);
    ASSERT_EQ(edit.selection.size(), 2u);
    const TextLayout::Result r = TextLayout::layout(AnnotTextEdit::previewModel(a, gTextEditLiveRuns, false, 1.0));
    ASSERT_GE(r.runsLocal.size(), 3u);
    const TextLayout::Run& hebrew = r.runsLocal[1];
    ASSERT_TRUE(hebrew.rtl);
    // "b " ends where the Hebrew word begins on the screen.
    EXPECT_NEAR(edit.selection[0][1].x, 100 + hebrew.lx, 1e-6);
    // Alef: from between the letters to the word's right end.
    EXPECT_GT(edit.selection[1][0].x, edit.selection[0][1].x + 1);
    EXPECT_NEAR(edit.selection[1][1].x, r.runsLocal[2].lx + 100, 1e-6);
    EXPECT_NEAR(edit.selection[0][0].y, edit.selection[1][0].y, 1e-9);
    // The caret stays in the stored order: after alef, between the letters.
    setTextEditSelectionRangeWin(gTextEditHwnd, {4, 4});
    const LiveEditTextWin caret = layoutLiveEditTextWin(a);
    ASSERT_TRUE(caret.caret.has_value());
    EXPECT_GT((*caret.caret)[0].x, 100 + hebrew.lx + 1);
    EXPECT_LT((*caret.caret)[0].x, 100 + r.runsLocal[2].lx - 1);
    endTextEditWin();
}

TEST_F(TextEditTest, ARotatedTextGetsARotatedCaretTurnedAboutItsOrigin) {
    Annotation t = boxedText("t", "ab", 100, 100);
    t.rotation = 90;
    open({t});
    beginTextEditWin("t", 0, 0, true, false);
    setTextEditSelectionRangeWin(gTextEditHwnd, {0, 0});
    const LiveEditTextWin edit = layoutLiveEditTextWin(gLayoutDoc.get()->annotation("t").value());
    ASSERT_TRUE(edit.caret.has_value());
    // Turned by 90°: the caret's width runs down the page, its height to the left.
    EXPECT_NEAR((*edit.caret)[1].x, (*edit.caret)[0].x, 1e-6);
    EXPECT_GT((*edit.caret)[1].y, (*edit.caret)[0].y);
    EXPECT_LT((*edit.caret)[3].x, (*edit.caret)[0].x);
    EXPECT_LE((*edit.caret)[0].x, 100 + 1e-6);
    endTextEditWin();
}

TEST_F(TextEditTest, TheLiveRunsFollowEveryChangeAndTheToolbarStyleFollowsTheSelection) {
    open({boxedText("t", "abc", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    setTextEditSelectionRangeWin(gTextEditHwnd, {0, 2});
    toggleTextEditEffectWin(gTextEditHwnd, CFM_BOLD, CFE_BOLD);
    syncTextEditLiveRunsWin();
    ASSERT_EQ(gTextEditLiveRuns->size(), 2u);
    EXPECT_EQ((*gTextEditLiveRuns)[0].text, "ab");
    EXPECT_TRUE((*gTextEditLiveRuns)[0].bold);
    EXPECT_EQ(selection().cpMin, 0);
    EXPECT_EQ(selection().cpMax, 2);
    ASSERT_TRUE(gLastTextStyleStateWin->has_value());
    EXPECT_TRUE(gLastTextStyleStateWin->value().bold);
    setTextEditUnderlineWin(gTextEditHwnd, "double");
    syncTextEditLiveRunsWin();
    EXPECT_EQ((*gTextEditLiveRuns)[0].underline, std::optional<std::string>("double"));
    key(VK_END);
    EXPECT_FALSE(gLastTextStyleStateWin->value().bold);
    type(u"d");
    EXPECT_EQ(liveText(), "abcd");
    // The page draws the live text: the document still holds the old one.
    EXPECT_EQ(textOf("t"), "abc");
    endTextEditWin();
    const Annotation stored = gLayoutDoc.get()->annotation("t").value();
    EXPECT_EQ(stored.text, "abcd");
    EXPECT_TRUE(stored.html.has_value());
}

TEST_F(TextEditTest, ThePageDrawsTheEditedObjectFromTheLiveRunsAndLeavesItOutWithoutThem) {
    open({boxedText("t", "ab", 100, 100)});
    const auto glyphs = [] {
        int64_t n = 0;
        for (const AnnotBand& band : gAnnotBands.get())
            if (band.labels) n += band.labels->glyphCount;
        return n;
    };
    rebuildAnnotGeom();
    const int64_t stored = glyphs();
    ASSERT_GT(stored, 0);
    beginTextEditWin("t", 0, 0, true, false);
    EXPECT_EQ(glyphs(), stored);
    type(u"cdef");
    EXPECT_GT(glyphs(), stored);
    gTextEditLiveDraw = false;
    rebuildAnnotGeom();
    EXPECT_EQ(glyphs(), 0);
    gTextEditLiveDraw = true;
    endTextEditWin();
}

// ----- The mouse inside the edited text -----

TEST_F(TextEditTest, PressingAndDraggingPastTheEndSelectsFromThePressToTheEnd) {
    open({boxedText("t", "hello world", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    const TextEditLiveBoxWin box = gTextEditLiveBox->value();
    const float y = static_cast<float>(100 + box.topInset + 3);
    const POINT seventh = pagePointOf(6);
    const POINT eighth = pagePointOf(7);
    const float px = (seventh.x + eighth.x) / 2.0f - 1;
    EXPECT_TRUE(textEditMouseDownWin(host, px, y, false));
    EXPECT_EQ(textEditSelDragAnchorWin(), std::optional<int32_t>(6));
    EXPECT_EQ(GetCapture(), host);
    EXPECT_TRUE(textEditMouseDragWin(static_cast<float>(100 + box.w + 1), y));
    EXPECT_EQ(selection().cpMin, 6);
    EXPECT_EQ(selection().cpMax, 11);
    const LiveEditTextWin edit = layoutLiveEditTextWin(gLayoutDoc.get()->annotation("t").value());
    EXPECT_EQ(edit.selection.size(), 1u);
    // Far outside the text the selection stays, and the drag is still handled.
    EXPECT_TRUE(textEditMouseDragWin(900, 900));
    EXPECT_EQ(selection().cpMax, 11);
    ReleaseCapture();
    EXPECT_TRUE(textEditMouseUpWin());
    EXPECT_FALSE(textEditSelDragAnchorWin().has_value());
    EXPECT_FALSE(textEditMouseUpWin());
    EXPECT_FALSE(textEditMouseDragWin(px, y));
    // Shift without an anchor places the caret.
    EXPECT_TRUE(textEditMouseDownWin(host, px, y, true));
    EXPECT_EQ(selection().cpMin, 6);
    EXPECT_EQ(selection().cpMax, 6);
    ReleaseCapture();
    endTextEditWin();
}

TEST_F(TextEditTest, APressJustLeftOfTheBoxReachesTheStartAndOneFurtherAwayDoesNot) {
    open({boxedText("t", "abc", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    const TextEditLiveBoxWin box = gTextEditLiveBox->value();
    const float y = static_cast<float>(100 + box.topInset + 3);
    EXPECT_TRUE(textEditMouseDownWin(host, 99, y, false));
    EXPECT_EQ(selection().cpMin, 0);
    ReleaseCapture();
    textEditMouseUpWin();
    EXPECT_FALSE(textEditMouseDownWin(host, 97, y, false));
    endTextEditWin();
}

TEST_F(TextEditTest, TheEdgeBandIsEightScreenPixelsAndSmallBoxesHaveNone) {
    open({boxedText("t", "a long enough line", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    const TextEditLiveBoxWin box = gTextEditLiveBox->value();
    const float midY = static_cast<float>(100 + (box.topInset + box.bh) / 2);
    EXPECT_TRUE(isTextEditEdgeHitWin(103, midY));
    EXPECT_FALSE(isTextEditEdgeHitWin(110, midY));
    EXPECT_TRUE(isTextEditEdgeHitWin(static_cast<float>(100 + box.w - 3), midY));
    EXPECT_FALSE(isTextEditEdgeHitWin(90, midY));
    endTextEditWin();
    EXPECT_FALSE(isTextEditEdgeHitWin(103, midY));
}

TEST_F(TextEditTest, DoubleClickSelectsAWordJoinedByUnderscoresOrASingleSpace) {
    open({boxedText("t", "ab_cd ef", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    const TextEditLiveBoxWin box = gTextEditLiveBox->value();
    const float y = static_cast<float>(100 + box.topInset + 3);
    const auto between = [](LONG i) { return (pagePointOf(i).x + pagePointOf(i + 1).x) / 2.0f; };
    gTextEditSelDragAnchor = 3;
    EXPECT_TRUE(textEditDoubleClickWin(between(0), y));
    EXPECT_EQ(selection().cpMin, 0);
    EXPECT_EQ(selection().cpMax, 5);
    EXPECT_FALSE(textEditSelDragAnchorWin().has_value());
    // One pixel into the space, well inside its left half.
    EXPECT_TRUE(textEditDoubleClickWin(static_cast<float>(pagePointOf(5).x) + 1.0f, y));
    EXPECT_EQ(selection().cpMin, 5);
    EXPECT_EQ(selection().cpMax, 6);
    endTextEditWin();
}

TEST_F(TextEditTest, PressingTheEdgeCommitsSelectsAloneAndStartsAMove) {
    auto doc = open({boxedText("t", "abc", 100, 100)}, {item("L1")});
    beginTextEditWin("t", 0, 0, true, false);
    type(u"d");
    endTextEditAndSelectWin();
    beginMoveDragFromTextEditWin(101, 105);
    EXPECT_EQ(textOf("t"), "abcd");
    EXPECT_TRUE(gDragActive.get());
    EXPECT_FALSE(gDragHitWasItem.get());
    EXPECT_EQ(gDragStartWX.get(), 101);
    EXPECT_EQ(gDragStartWY.get(), 105);
    EXPECT_TRUE(gDragSelectionHasAnnots.get());
    doc->setSelection({"L1"}, false);
    beginMoveDragFromTextEditWin(0, 0);
    EXPECT_FALSE(gDragSelectionHasAnnots.get());
}

// ----- Input method -----

TEST_F(TextEditTest, CompositionRunsInsertTheStringAtTheCaretInTheSurroundingStyle) {
    const AnnotTextEdit::CaretStyle style{"#ff0000", false, true, 20, std::string("sup")};
    TextLayout::FlatRun underlined = run("ab");
    underlined.underline = "single";
    struct Case {
        std::vector<TextLayout::FlatRun> runs;
        int64_t caret;
        std::vector<std::string> texts;
        std::vector<bool> bold;
    };
    const std::vector<Case> cases = {
        {{underlined}, 2, {"ab", "かな"}, {false, false}},
        {{underlined}, 1, {"a", "かな", "b"}, {false, false, false}},
        {{run("a", true), run("b")}, 1, {"a", "かな", "b"}, {true, true, false}},
        {{run("a", true), run("b")}, 0, {"かな", "a", "b"}, {true, true, false}},
        {{}, 0, {"かな"}, {false}},
        {{run("ab")}, 9, {"ab", "かな"}, {false, false}},
    };
    for (const Case& c : cases) {
        const std::vector<TextLayout::FlatRun> out = insertCompositionRunsWin(c.runs, "かな", c.caret, style);
        ASSERT_EQ(out.size(), c.texts.size()) << c.caret;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].text, c.texts[i]) << c.caret << " " << i;
            EXPECT_EQ(out[i].bold, c.bold[i]) << c.caret << " " << i;
            if (c.runs.size() == 1 && c.runs[0].underline) {
                EXPECT_FALSE(out[i].underline.has_value());
            }
        }
    }
    const std::vector<TextLayout::FlatRun> alone = insertCompositionRunsWin({}, "か", 0, style);
    EXPECT_EQ(alone[0].color, "#ff0000");
    EXPECT_TRUE(alone[0].italic);
    EXPECT_EQ(alone[0].sizePt, 20);
    EXPECT_EQ(alone[0].script, std::optional<std::string>("sup"));
    EXPECT_EQ(insertCompositionRunsWin({run("ab")}, "", 1, style), std::vector<TextLayout::FlatRun>{run("ab")});
}

TEST_F(TextEditTest, ACompositionShowsOnThePageAndItsCommitIsReadBackFromTheControl) {
    open({boxedText("t", "ab", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    setTextEditSelectionRangeWin(gTextEditHwnd, {1, 1});
    setTextEditSelectionRangeWin(gTextEditHwnd, {0, 2});
    setTextEditUnderlineWin(gTextEditHwnd, "single");
    setTextEditSelectionRangeWin(gTextEditHwnd, {1, 1});
    syncTextEditLiveRunsWin();
    driver.imeCompose(u"か");
    driver.pumpUntilIdle();
    EXPECT_TRUE(gTextEditInComposition.get());
    EXPECT_EQ(gTextEditCompBaseCaret.get(), 1);
    EXPECT_EQ(gTextEditCompStr.get(), "か");
    EXPECT_EQ(liveText(), "aかb");
    EXPECT_FALSE(gTextEditLiveRuns->front().underline.has_value());
    HIMC imc = ImmGetContext(gTextEditHwnd);
    COMPOSITIONFORM form;
    ASSERT_EQ(ImmGetCompositionWindow(imc, &form), TRUE);
    // The point is the caret's, and the area its line, so that the
    // candidate window goes below the whole line.
    EXPECT_EQ(form.dwStyle, CFS_POINT | CFS_RECT);
    POINT p{};
    SendMessageW(gTextEditHwnd, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), 1);
    EXPECT_EQ(form.ptCurrentPos, p);
    EXPECT_EQ(form.rcArea.top, p.y);
    EXPECT_GE(form.rcArea.bottom - form.rcArea.top, 10);  // a line of 12 pt text at 1:1
    ImmReleaseContext(gTextEditHwnd, imc);
    // Changes the control reports meanwhile do not re-read it.
    syncTextEditLiveRunsWin();
    EXPECT_EQ(liveText(), "aかb");
    driver.imeCommit(u"かな");
    driver.pumpUntilIdle();
    EXPECT_FALSE(gTextEditInComposition.get());
    EXPECT_TRUE(gTextEditCompBaseRuns->empty());
    EXPECT_EQ(liveText(), "aかなb");
    EXPECT_TRUE(gTextEditLiveRuns->front().underline.has_value());
    endTextEditWin();
    EXPECT_EQ(textOf("t"), "aかなb");
}

TEST_F(TextEditTest, ACancelledCompositionLeavesTheTextAsItWas) {
    open({boxedText("t", "ab", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    driver.imeCompose(u"か");
    driver.pumpUntilIdle();
    EXPECT_EQ(liveText(), "abか");
    driver.imeCompose(u"");
    driver.pumpUntilIdle();
    EXPECT_FALSE(gTextEditInComposition.get());
    EXPECT_EQ(liveText(), "ab");
    endTextEditWin();
    EXPECT_EQ(textOf("t"), "ab");
}

TEST_F(TextEditTest, EndingTheEditClearsEveryCompositionField) {
    open({boxedText("t", "ab", 100, 100)});
    beginTextEditWin("t", 0, 0, true, false);
    driver.imeCompose(u"か");
    driver.pumpUntilIdle();
    endTextEditWin();
    EXPECT_FALSE(gTextEditInComposition.get());
    EXPECT_TRUE(gTextEditCompStr->empty());
    EXPECT_TRUE(gTextEditCompBaseRuns->empty());
    EXPECT_EQ(gTextEditCompBaseCaret.get(), 0);
}
