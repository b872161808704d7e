// The layout toolbar's edit fields: their controls and placement over the
// drawn field boxes, the texts they read and show for the selection, the
// programmatic-update counter that keeps EN_CHANGE from counting as typing,
// focus and select-all, and what a committed field does to the document.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "VeziDova/layout/NumberFormat.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"

namespace {

using layoutdoc_test::item;
using layoutdoc_test::label;
using layoutdoc_test::page;
using layoutdoc_test::rect;

// One WM_COMMAND as the host window received it. The counter is copied on arrival because it is
// back at 0 by the time a test can look.
struct Notice {
    int controlId = 0;
    int code = 0;
    int programmatic = 0;  // the counter as the notification found it
};
// Global because hostProc is a plain callback with no access to the fixture. SetUp empties it, and
// tests clear it again before the step they watch.
std::vector<Notice> gNotices;

// Off by default, so focus changes neither begin nor commit an edit and tests call those functions
// themselves. The Tab test turns it on, and TearDown turns it off before the state is reset.
bool gRouteFocusNotices = false;

// WM_COMMAND carries the control id in the low word of wParam and the notification code in the
// high word. The notice is stored before any routing, so it holds the counter as it stood on
// arrival, ahead of what begin or end of an edit may do.
LRESULT hostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND) gNotices.push_back({LOWORD(w), HIWORD(w), gProgrammaticFieldUpdates});
    // As the layout window routes its fields' focus changes.
    if (m == WM_COMMAND && gRouteFocusNotices && HIWORD(w) == EN_SETFOCUS) beginLayoutFieldEditWin(LOWORD(w));
    if (m == WM_COMMAND && gRouteFocusNotices && HIWORD(w) == EN_KILLFOCUS) endLayoutFieldEditWin(LOWORD(w));
    return DefWindowProcW(h, m, w, l);
}

// An image with a box of w × h design pixels and its own pixel counts. It carries no picture data,
// which is enough for tests that read the resolution.
Annotation image(std::string id, double w, double h, double pixelW, double pixelH) {
    Annotation a = rect(std::move(id), 10, 10, w, h);
    a.type = "image";
    a.imgPxW = pixelW;
    a.imgPxH = pixelH;
    return a;
}

class LayoutFieldsWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        gNotices.clear();
        gLayoutFieldPlacements.clear();
        gFieldSelectAllOnMouseUp = nullptr;
        gProgrammaticFieldUpdates = 0;
        savedSingleWindow = gSingleWindowMode;
        // With single-window mode off, the fields belong on gLayoutHwnd, the window created below.
        // The previous mode is kept and put back in TearDown because the flag is global.
        gSingleWindowMode = false;
        WNDCLASSW wc{};
        wc.lpfnWndProc = hostProc;
        wc.lpszClassName = u"FieldHost";
        RegisterClassW(&wc);
        host = CreateWindowExW(0, u"FieldHost", u"layout", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 800, nullptr, nullptr,
                               nullptr, nullptr);
        // The window is assigned after the reset at the top of SetUp. A reset leaves no host
        // window, and without one no fields are created.
        gLayoutHwnd = host;
        gLayoutVisible = true;
    }
    void TearDown() override {
        gRouteFocusNotices = false;
        resetDocumentsForTesting();
        gLayoutFieldPlacements.clear();
        gFieldSelectAllOnMouseUp = nullptr;
        gSingleWindowMode = savedSingleWindow;
    }

    // Throws if the control is missing, so createLayoutFieldControlsWin has to run first.
    static HWND field(int id) { return gFieldHwnds->at(id); }
    static std::string textOf(int id) {
        char16_t buffer[256] = {};
        const int n = GetWindowTextW(field(id), buffer, 256);
        return base::utf16ToUtf8(std::u16string_view(buffer, static_cast<size_t>(n)));
    }
    // Replaces the whole text without going through setLayoutFieldTextWin. It moves no focus and
    // commits nothing, so a test has to call commitLayoutFieldWin or end the edit afterwards.
    static void type(int id, const std::u16string& t) { SetWindowTextW(field(id), t.c_str()); }
    // The new document becomes the global one at once, because the field functions take it from
    // gLayoutDoc and not as an argument.
    static std::shared_ptr<LayoutDoc> makeDoc(std::vector<Annotation> annots, std::vector<PlotItem> items = {}) {
        auto doc = LayoutDoc::make({page(std::move(annots), std::move(items))}, 0);
        gLayoutDoc = doc;
        return doc;
    }
    // The toolbar shows a box for each hit id given, 60 × 20, side by side.
    static void toolbarShows(const std::vector<std::string>& ids) {
        gLayoutChrome->hits.clear();
        float x = 100;
        for (const std::string& id : ids) {
            // The fractions in y and width are deliberate input for the truncation to whole
            // pixels. Boxes start at x = 100, 170, 240 in the order of the ids, so that order
            // decides where a control lands.
            gLayoutChrome->hits.push_back(UIHit{id, x, 40.5f, 60.9f, 20, std::nullopt});
            x += 70;
        }
    }
    // GetWindowRect answers in screen coordinates. Subtracting the screen position of the parent's
    // client origin gives the rectangle in the same coordinates as the toolbar boxes.
    static RECT clientRect(HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        POINT origin{0, 0};
        ClientToScreen(GetParent(control), &origin);
        return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    }

    platform::HeadlessDriver driver;
    HWND host = nullptr;
    bool savedSingleWindow = true;
};

// ----- Controls and placement -----

TEST_F(LayoutFieldsWinTest, TwelveControlsAreCreatedOnceWithTheirIdsOnTheHost) {
    createLayoutFieldControlsWin();
    ASSERT_EQ(gFieldHwnds->size(), 12u);
    for (int id = 4001; id <= 4012; ++id) {
        const HWND control = field(id);
        EXPECT_EQ(GetDlgCtrlID(control), id);
        EXPECT_EQ(GetParent(control), host);
        EXPECT_EQ(GetWindowLongPtrW(control, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&layoutFieldHostProcWin));
    }
    // Subclassing replaces the edit control's own window procedure, so the previous one has to be
    // kept for passing messages on.
    EXPECT_NE(gEditOrigProc.get(), nullptr);
    const HWND first = field(4001);
    createLayoutFieldControlsWin();
    EXPECT_EQ(field(4001), first) << "a second call keeps the controls";
}

TEST_F(LayoutFieldsWinTest, FieldsOfAnotherWindowInTheMapDoNotStopTheLayoutFields) {
    (*gFieldHwnds)[4101] = host;  // a compensation window field made first
    // An entry that is already in the map must not count as proof that the layout fields exist.
    // The twelve are added beside it, which makes 13.
    createLayoutFieldControlsWin();
    EXPECT_EQ(gFieldHwnds->size(), 13u);
    EXPECT_NE(field(4001), nullptr);
    gFieldHwnds->erase(4101);
}

TEST_F(LayoutFieldsWinTest, TheHostIsTheWorkspaceCanvasInSingleWindowModeAndNothingWithoutAWindow) {
    const HWND canvas = CreateWindowExW(0, u"FieldHost", u"ws", WS_POPUP | WS_VISIBLE, 0, 0, 1500, 900, nullptr,
                                        nullptr, nullptr, nullptr);
    gWsHwnd = canvas;
    // The workspace window exists by now, yet the layout window stays the host until single-window
    // mode is on.
    EXPECT_EQ(layoutFieldHostWindowWin(), host);
    gSingleWindowMode = true;
    EXPECT_EQ(layoutFieldHostWindowWin(), canvas);
    createLayoutFieldControlsWin();
    EXPECT_EQ(GetParent(field(4004)), canvas);

    resetDocumentsForTesting();
    // After the reset there is neither a layout window nor a workspace window, so the call creates
    // nothing and leaves the map empty.
    createLayoutFieldControlsWin();
    EXPECT_TRUE(gFieldHwnds->empty());
}

TEST_F(LayoutFieldsWinTest, ControlsSitOnTheirBoxesAndHideWhileTheBoxIsAbsent) {
    createLayoutFieldControlsWin();
    toolbarShows({"lt:linewidth", "lt:w", "lt:zoom"});
    syncLayoutFieldControls();
    // Truncated to whole pixels.
    EXPECT_EQ(clientRect(field(4002)), (RECT{170, 40, 230, 60}));
    EXPECT_TRUE(IsWindowVisible(field(4002)));
    EXPECT_EQ(gLayoutFieldPlacements.at(field(4010)), (LayoutFieldPlacement{240, 40, 60, 20, true}));
    EXPECT_FALSE(IsWindowVisible(field(4006)));
    // A field without a box gets the default placement, the same value a field has after its box
    // disappears.
    EXPECT_EQ(gLayoutFieldPlacements.at(field(4006)), LayoutFieldPlacement{});

    toolbarShows({"lt:linewidth", "lt:zoom"});
    syncLayoutFieldControls();
    EXPECT_FALSE(IsWindowVisible(field(4002)));
    EXPECT_EQ(gLayoutFieldPlacements.at(field(4002)), LayoutFieldPlacement{});

    // W now comes third, so its control reappears at 100 + 2 × 70 = 240 and not at its former
    // place.
    toolbarShows({"lt:linewidth", "lt:zoom", "lt:w"});
    syncLayoutFieldControls();
    EXPECT_TRUE(IsWindowVisible(field(4002)));
    EXPECT_EQ(clientRect(field(4002)), (RECT{240, 40, 300, 60}));
}

TEST_F(LayoutFieldsWinTest, EmbeddedFieldsAreOffsetByTheDeskAndHiddenWithTheLayout) {
    const HWND canvas = CreateWindowExW(0, u"FieldHost", u"ws", WS_POPUP | WS_VISIBLE, 0, 0, 1500, 900, nullptr,
                                        nullptr, nullptr, nullptr);
    gWsHwnd = canvas;
    gSingleWindowMode = true;
    gChrome->deskX = 340;
    gChrome->menuH = 42;
    createLayoutFieldControlsWin();
    toolbarShows({"lt:x"});
    syncLayoutFieldControls();
    // The toolbar box at 100, 40.5 moves by the desk's 340 and the menu's 42, giving 440 and 82 in
    // canvas coordinates.
    EXPECT_EQ(clientRect(field(4004)), (RECT{440, 82, 500, 102}));

    // A selected object 50 wide would put 1.32 into the W field if texts were refreshed, so an
    // empty W shows that they were not.
    makeDoc({rect("a1", 0, 0, 50, 50)})->setSelection({"a1"}, false);
    gLayoutVisible = false;
    syncLayoutFieldControls();
    EXPECT_FALSE(IsWindowVisible(field(4004)));
    EXPECT_EQ(textOf(4002), "") << "texts are left alone while the layout is hidden";
}

TEST_F(LayoutFieldsWinTest, TheFieldBeingTypedInIsNeitherMovedNorRefilled) {
    createLayoutFieldControlsWin();
    // At 37.795 design pixels to the centimetre, the first object is 2 cm wide and 1 cm high.
    auto doc = makeDoc({rect("a1", 0, 0, 75.590551181102370, 37.795275590551185), rect("a2", 0, 0, 10, 10)});
    doc->setSelection({"a1"}, false);
    toolbarShows({"lt:w", "lt:h"});
    syncLayoutFieldControls();
    EXPECT_EQ(textOf(4002), "2.00");

    beginLayoutFieldEditWin(4002);
    type(4002, u"5");
    // The second object is 10 pixels high, which would read as 0.26 in H. The old 1.00 therefore
    // proves that the refill was skipped.
    doc->setSelection({"a2"}, false);
    gLayoutChrome->hits[0].x = 500;
    syncLayoutFieldControls();
    EXPECT_EQ(textOf(4002), "5");
    EXPECT_EQ(clientRect(field(4002)).left, 100);
    EXPECT_EQ(textOf(4003), "1.00") << "no field is refilled while one is edited";
    EXPECT_EQ(clientRect(field(4003)).left, 170) << "the others still move";
}

// ----- Texts -----

TEST_F(LayoutFieldsWinTest, FieldTextIsTrimmedAndReadThroughSixtyFourUnits) {
    createLayoutFieldControlsWin();
    struct Case {
        std::u16string typed;
        std::optional<std::string> read;
    };
    // The 64 units include the terminating zero, so 100 nines come back as 63. The ideographic
    // space U+3000 is trimmed like a blank, and a text of blanks alone reads as no value, the same
    // answer as for a missing control.
    const Case cases[] = {{u"  12.5\t", "12.5"},
                          {u"\u3000 7 \n", "7"},
                          {u"   ", std::nullopt},
                          {u"", std::nullopt},
                          {std::u16string(100, u'9'), std::string(63, '9')}};
    for (const Case& c : cases) {
        type(4001, c.typed);
        EXPECT_EQ(layoutFieldTextWin(4001), c.read) << base::utf16ToUtf8(c.typed);
    }
    EXPECT_EQ(layoutFieldTextWin(4101), std::nullopt) << "no such control";
}

TEST_F(LayoutFieldsWinTest, ProgrammaticTextChangesRaiseTheCounterAroundTheirNotification) {
    createLayoutFieldControlsWin();
    setLayoutFieldTextWin(4009, "14.0");
    ASSERT_EQ(textOf(4009), "14.0");
    std::vector<Notice> changes;
    // An edit control reports more than EN_CHANGE when its text is set, so the other codes are
    // filtered out before counting.
    for (const Notice& n : gNotices)
        if (n.code == EN_CHANGE) changes.push_back(n);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].controlId, 4009);
    // The notification arrives while the text is being set, so it sees 1. The counter has to
    // return to 0 afterwards, or real typing would be taken for a programmatic change.
    EXPECT_EQ(changes[0].programmatic, 1);
    EXPECT_EQ(gProgrammaticFieldUpdates, 0);

    gNotices.clear();
    setLayoutFieldTextWin(4009, "14.0");
    EXPECT_TRUE(gNotices.empty()) << "an equal text is not set again";

    // The refill after a rebuild goes through the counter too.
    makeDoc({rect("a1", 0, 0, 50, 50)})->setSelection({"a1"}, false);
    syncLayoutFieldControls();
    ASSERT_FALSE(gNotices.empty());
    for (const Notice& n : gNotices) EXPECT_EQ(n.programmatic, 1) << n.controlId;

    // Typing by hand is not programmatic.
    gNotices.clear();
    focusLayoutFieldWin(field(4009));
    driver.text(u"3");
    driver.pumpUntilIdle();
    ASSERT_FALSE(gNotices.empty());
    // Taking the focus sends a notice of its own, so the last notice is checked and not the first.
    EXPECT_EQ(gNotices.back().code, EN_CHANGE);
    EXPECT_EQ(gNotices.back().programmatic, 0);
}

TEST_F(LayoutFieldsWinTest, FocusSelectsTheWholeTextAndTheFirstClickKeepsItSelected) {
    createLayoutFieldControlsWin();
    toolbarShows({"lt:fontsize"});
    syncLayoutFieldControls();
    setLayoutFieldTextWin(4009, "12.0");
    const HWND control = field(4009);
    focusLayoutFieldWin(control);
    EXPECT_EQ(GetFocus(), control);
    // EM_GETSEL packs the start into the low word and the end into the high word: 0 to 4 covers
    // "12.0".
    EXPECT_EQ(SendMessageW(control, EM_GETSEL, 0, 0), MAKELONG(0, 4));
    // The focus has to leave the field first, so that the click below is the one that brings it
    // in.
    SetFocus(host);

    // A click brings the focus and leaves everything selected.
    driver.click(control, 40, 10);
    driver.pumpUntilIdle();
    ASSERT_EQ(GetFocus(), control);
    EXPECT_EQ(SendMessageW(control, EM_GETSEL, 0, 0), MAKELONG(0, 4));
    // The mark is used up by the first mouse release. If it stayed set, the next click would
    // select everything again and never place the caret.
    EXPECT_EQ(gFieldSelectAllOnMouseUp, nullptr);
    // The second click, not a double click, places the caret.
    driver.advance(2000);
    driver.click(control, 40, 10);
    driver.pumpUntilIdle();
    const auto sel = static_cast<DWORD>(SendMessageW(control, EM_GETSEL, 0, 0));
    // Equal start and end mean a caret with nothing selected.
    EXPECT_EQ(LOWORD(sel), HIWORD(sel));

    // Enter hands the focus back to the layout window.
    driver.key(VK_RETURN);
    driver.pumpUntilIdle();
    EXPECT_EQ(GetFocus(), host);
    // A null window is accepted and ignored.
    focusLayoutFieldWin(nullptr);
}

TEST_F(LayoutFieldsWinTest, FormatOneDecimal) {
    EXPECT_EQ(formatOneDecimalWin(2), "2.0");
    // 12.25 is exact in binary and lies halfway, and it goes to the even digit, 12.2. The sign is
    // kept when -0.06 rounds to -0.1.
    EXPECT_EQ(formatOneDecimalWin(12.25), "12.2");
    EXPECT_EQ(formatOneDecimalWin(-0.06), "-0.1");
}

// ----- Values for the selection -----

TEST_F(LayoutFieldsWinTest, ValuesWithoutADocumentOrSelection) {
    createLayoutFieldControlsWin();
    gLayoutFit = 1.4f;
    auto values = layoutFieldValuesFromSelectionWin();
    EXPECT_EQ(values[4010], "140");
    EXPECT_EQ(values[4011], "100");
    EXPECT_EQ(values[4001], "2.0") << "the tool's line width";
    EXPECT_EQ(values[4009], "12.0") << "the tool's font size";
    for (int id : {4002, 4003, 4004, 4005, 4006, 4007, 4008, 4012}) EXPECT_EQ(values[id], "") << id;

    Layout scaled = page({rect("a1")});
    scaled.printScale = 62.5;
    gLayoutDoc = LayoutDoc::make({scaled}, 0);
    gLayoutFit = 0.333f;
    values = layoutFieldValuesFromSelectionWin();
    EXPECT_EQ(values[4010], "33");
    // The percentage is shown whole and a half goes up: 62.5 becomes 63, not the even 62.
    EXPECT_EQ(values[4011], "63");
    for (int id : {4002, 4003, 4004, 4005, 4006, 4007, 4008}) EXPECT_EQ(values[id], "") << id;
}

TEST_F(LayoutFieldsWinTest, ValuesForOneObjectAndForSeveral) {
    createLayoutFieldControlsWin();
    // In centimetres the rectangle lies at 1, 2 and measures 3 by 0.5, which are the texts
    // expected below. It has no font size of its own, so that field falls back to the tool's 12.0.
    Annotation r = rect("a1", 37.795275590551185, 75.59055118110237, 113.38582677165356, 18.8976377952756);
    r.size = 3;
    Annotation t = label("t1", 400, 500, 18);
    t.rotation = 30;
    auto doc = makeDoc({r, t}, {item("p1", 300, 0, 100, 80)});

    doc->setSelection({"a1"}, false);
    auto values = layoutFieldValuesFromSelectionWin();
    EXPECT_EQ(values[4002], "3.00");
    EXPECT_EQ(values[4003], "0.50");
    EXPECT_EQ(values[4004], "1.00");
    EXPECT_EQ(values[4005], "2.00");
    EXPECT_EQ(values[4007], "100.00");
    EXPECT_EQ(values[4008], "100.00");
    EXPECT_EQ(values[4001], "3.0");
    EXPECT_EQ(values[4006], "0") << "no rotation counts as 0";
    EXPECT_EQ(values[4009], "12.0");

    // The rectangle and the plot item: the box around both, the rectangle's values.
    doc->setSelection({"p1", "a1"}, false);
    values = layoutFieldValuesFromSelectionWin();
    EXPECT_EQ(values[4002], NumberFormat::significantDigits((400 - 37.795275590551185) / kPxPerCm, 3));
    EXPECT_EQ(values[4004], "1.00");
    EXPECT_EQ(values[4005], "0");
    EXPECT_EQ(values[4001], "3.0");

    doc->setSelection({"t1"}, false);
    values = layoutFieldValuesFromSelectionWin();
    EXPECT_EQ(values[4009], "18.0");
    EXPECT_EQ(values[4006], "30");
}

TEST_F(LayoutFieldsWinTest, TheLineWidthFieldKeepsItsValueWhenTheSelectionGoes) {
    createLayoutFieldControlsWin();
    Annotation r = rect("a1", 0, 0, 40, 40);
    r.size = 2;
    auto doc = makeDoc({r});
    // The tool's width of 5 differs from the object's 2, so the test can tell a kept text from one
    // refilled with the tool's value. W, by contrast, is emptied when the selection goes.
    gLayoutToolLw = 5;
    doc->setSelection({"a1"}, false);
    syncLayoutFieldControls();
    EXPECT_EQ(textOf(4001), "2.0");
    doc->clearSelection();
    syncLayoutFieldControls();
    EXPECT_EQ(textOf(4001), "2.0");
    EXPECT_EQ(textOf(4002), "");
}

TEST_F(LayoutFieldsWinTest, LabelFontSizeAndImageResolution) {
    createLayoutFieldControlsWin();
    PlotItem p = item("p1");
    p.axisFont = 14;
    p.statFont = 7;
    auto doc = makeDoc({image("i1", 96, 48, 300, 100)}, {p});
    gSelectedPlotLabelItemId = std::string("p1");
    // The role of the selected label picks the font that is shown: the axis font for "xlab", the
    // statistics font for a role that starts with "stat:". An item id that matches nothing falls
    // back to the tool's 12.0.
    gSelectedPlotLabelRole = "xlab";
    EXPECT_EQ(layoutFieldValuesFromSelectionWin()[4009], "14.0");
    gSelectedPlotLabelRole = "stat:g1";
    EXPECT_EQ(layoutFieldValuesFromSelectionWin()[4009], "7.0");
    gSelectedPlotLabelItemId = std::string("gone");
    EXPECT_EQ(layoutFieldValuesFromSelectionWin()[4009], "12.0");

    // 300 pixels over one inch and 100 over half an inch: 300 and 200 dpi.
    doc->setSelection({"i1"}, false);
    // The field shows the mean of both axes: (300 + 200) / 2 = 250.
    EXPECT_EQ(layoutFieldValuesFromSelectionWin()[4012], "250");
}

// ----- Editing and committing -----

TEST_F(LayoutFieldsWinTest, BeginAndEndOfAnEdit) {
    createLayoutFieldControlsWin();
    auto doc = makeDoc({rect("a1", 0, 0, 40, 40)});
    doc->setSelection({"a1"}, false);
    // A planted depth shows which field touches it. Beginning an edit of W leaves the 3, and
    // beginning one of the resolution field 4012 clears it, so that edit starts without a
    // remembered undo depth.
    doc->imageDpiUndoDepth = 3;
    beginLayoutFieldEditWin(4002);
    EXPECT_EQ(gFieldEditingId.get(), 4002);
    EXPECT_EQ(doc->imageDpiUndoDepth, 3);
    beginLayoutFieldEditWin(4012);
    EXPECT_EQ(gFieldEditingId.get(), 4012);
    EXPECT_EQ(doc->imageDpiUndoDepth, std::nullopt);

    // Ending another field leaves the edit mark but commits that field.
    type(4002, u"2");
    endLayoutFieldEditWin(4002);
    // The mark belongs to the field being edited, so the late end of another field must not clear
    // it. Otherwise the next sync could overwrite what is being typed.
    EXPECT_EQ(gFieldEditingId.get(), 4012);
    EXPECT_NEAR(doc->selectionBounds()->w, 2 * kPxPerCm, 1e-4);
    endLayoutFieldEditWin(4012);
    EXPECT_EQ(gFieldEditingId.get(), std::nullopt);
}

TEST_F(LayoutFieldsWinTest, TypingChangesNothingUntilTheFieldIsCommitted) {
    createLayoutFieldControlsWin();
    auto doc = makeDoc({rect("a1", 0, 0, 40, 40)});
    doc->setSelection({"a1"}, false);
    beginLayoutFieldEditWin(4002);
    type(4002, u"3.5");
    EXPECT_DOUBLE_EQ(doc->selectionBounds()->w, 40);
    endLayoutFieldEditWin(4002);
    EXPECT_NEAR(doc->selectionBounds()->w, 3.5 * 37.795275590551185, 1e-4);
    EXPECT_DOUBLE_EQ(doc->selectionBounds()->h, 40);
    // The commit also refreshes the text from the document, which turns the typed 3.5 into 3.50.
    EXPECT_EQ(textOf(4002), "3.50");
}

TEST_F(LayoutFieldsWinTest, TabCommitsTheFieldAndMovesToTheNextOneTheToolbarShows) {
    gRouteFocusNotices = true;
    createLayoutFieldControlsWin();
    // Reading order, not the table's: the zoom box sits left of W here.
    toolbarShows({"lt:zoom", "lt:w", "lt:h"});
    auto doc = makeDoc({rect("a1", 0, 0, 40, 20)});
    doc->setSelection({"a1"}, false);
    gAspectLock = false;
    syncLayoutFieldControls();

    focusLayoutFieldWin(field(4002));
    // Focus has selected the old text, so the typed digit replaces it. Tab then moves the focus,
    // and the routed EN_KILLFOCUS commits the 8.
    driver.text(u"8");
    driver.key(VK_TAB);
    driver.pumpUntilIdle();
    EXPECT_EQ(GetFocus(), field(4003));
    driver.text(u"2");
    driver.key(VK_RETURN);
    driver.pumpUntilIdle();
    EXPECT_NEAR(doc->selectionBounds()->w, 8 * kPxPerCm, 1e-4);
    EXPECT_NEAR(doc->selectionBounds()->h, 2 * kPxPerCm, 1e-4);
    EXPECT_EQ(textOf(4002), "8.00");
    EXPECT_EQ(textOf(4003), "2.00");

    // Shift+Tab goes back, and both ends wrap round.
    const struct {
        int from;
        bool shift;
        int to;
    } moves[] = {{4003, true, 4002}, {4002, true, 4010}, {4010, true, 4003}, {4003, false, 4010}};
    // The boxes stand in the order zoom, W, H. Going back from zoom therefore lands on H, and
    // going forward from H lands on zoom. Fields without a box are skipped.
    for (const auto& m : moves) {
        focusLayoutFieldWin(field(m.from));
        if (m.shift) driver.chord({VK_SHIFT}, VK_TAB);
        else driver.key(VK_TAB);
        driver.pumpUntilIdle();
        EXPECT_EQ(GetFocus(), field(m.to)) << m.from << (m.shift ? " shift" : "");
    }
}

TEST_F(LayoutFieldsWinTest, AngleFieldClearedMeansUpright) {
    createLayoutFieldControlsWin();
    Annotation r = rect("a1", 0, 0, 40, 40);
    r.rotation = 20;
    auto doc = makeDoc({r});
    doc->setSelection({"a1"}, false);
    type(4006, u"45");
    commitLayoutFieldWin(4006);
    EXPECT_DOUBLE_EQ(doc->annotation("a1")->rotation.value_or(-1), 45);
    for (const std::u16string& typed : {std::u16string(u""), std::u16string(u" "), std::u16string(u"abc")}) {
        // The angle goes back to 45 before each text, so the 0 afterwards must come from that
        // text. The -1 fallback tells a stored 0 from a missing rotation.
        type(4006, u"45");
        commitLayoutFieldWin(4006);
        type(4006, typed);
        commitLayoutFieldWin(4006);
        EXPECT_DOUBLE_EQ(doc->annotation("a1")->rotation.value_or(-1), 0) << base::utf16ToUtf8(typed);
    }
    EXPECT_EQ(textOf(4006), "0");
}

TEST_F(LayoutFieldsWinTest, SizeAndScaleFieldsWithAndWithoutTheAspectLock) {
    createLayoutFieldControlsWin();
    struct Case {
        int field;
        std::u16string typed;
        bool aspect;
        double w, h;
    };
    const double cm = 37.795275590551185;
    // Percentages refer to the current 40 × 20 box: 150 % of the width is 60, 150 % of the height
    // 30. With the lock the 2:1 ratio holds, so a width of 2 cm gives 1 cm of height, and a height
    // of 2 cm gives 4 cm of width. The last three texts are refused and leave the box as it was: a
    // scale of 0.5, a negative width and a number followed by a unit.
    const Case cases[] = {{4007, u"150", false, 60, 20},   {4008, u"150", false, 40, 30},
                          {4007, u"50", true, 20, 10},     {4002, u"2", true, 2 * cm, cm},
                          {4003, u"2", true, 4 * cm, 2 * cm}, {4007, u"0.5", false, 40, 20},
                          {4002, u"-1", false, 40, 20},    {4002, u"4 cm", false, 40, 20}};
    for (const Case& c : cases) {
        // A fresh document for each case keeps the scale fields from building on the previous
        // result.
        auto doc = makeDoc({rect("a1", 0, 0, 40, 20)});
        doc->setSelection({"a1"}, false);
        gAspectLock = c.aspect;
        type(c.field, c.typed);
        commitLayoutFieldWin(c.field);
        const auto b = doc->selectionBounds();
        EXPECT_NEAR(b->w, c.w, 1e-4) << c.field << " " << base::utf16ToUtf8(c.typed);
        EXPECT_NEAR(b->h, c.h, 1e-4) << c.field << " " << base::utf16ToUtf8(c.typed);
    }
}

TEST_F(LayoutFieldsWinTest, PositionFieldsMoveTheSelectionToTheTypedCentimetres) {
    createLayoutFieldControlsWin();
    auto doc = makeDoc({rect("a1", 10, 20, 40, 20)});
    doc->setSelection({"a1"}, false);
    // A negative position is valid and moves the object left of the sheet, whereas a negative
    // width is refused.
    type(4004, u"-1");
    commitLayoutFieldWin(4004);
    type(4005, u"3");
    commitLayoutFieldWin(4005);
    EXPECT_NEAR(doc->selectionBounds()->x, -kPxPerCm, 1e-4);
    EXPECT_NEAR(doc->selectionBounds()->y, 3 * kPxPerCm, 1e-4);
}

TEST_F(LayoutFieldsWinTest, ANumberThatOverflowsInDesignPixelsChangesNothing) {
    createLayoutFieldControlsWin();
    auto doc = makeDoc({rect("a1", 10, 20, 40, 20)});
    doc->setSelection({"a1"}, false);
    for (bool aspect : {false, true}) {
        gAspectLock = aspect;
        for (int id : {4002, 4003, 4004, 4005, 4007, 4008}) {
            // The text parses as a finite double, but 1e308 × 37.8 exceeds the largest one, about
            // 1.8e308. The result has to be checked after the conversion, not just the typed
            // number. Nothing may be recorded for undo either.
            type(id, u"1e308");
            commitLayoutFieldWin(id);
            EXPECT_FALSE(doc->canUndo()) << id;
        }
    }
    const auto b = doc->selectionBounds();
    EXPECT_EQ(*b, (LayoutDoc::Rect{10, 20, 40, 20}));
    // The width is still 40, and 40 / 37.795 rounds to 1.06.
    EXPECT_EQ(textOf(4002), "1.06") << "the shown value comes back";
}

TEST_F(LayoutFieldsWinTest, PrintScaleIsClampedAndAnUnchangedOneRecordsNoUndoStep) {
    createLayoutFieldControlsWin();
    auto doc = makeDoc({rect("a1")});
    type(4011, u"100");
    commitLayoutFieldWin(4011);
    EXPECT_FALSE(doc->canUndo());
    EXPECT_EQ(doc->activePage().printScale, 100);
    // The scale is held between 10 and 500: 5 is raised to 10, 900 is lowered to 500, and 80
    // passes unchanged.
    for (const auto& [typed, stored] : {std::pair{u"5", 10.0}, std::pair{u"900", 500.0}, std::pair{u"80", 80.0}}) {
        type(4011, typed);
        commitLayoutFieldWin(4011);
        EXPECT_EQ(doc->activePage().printScale, stored);
    }
    EXPECT_TRUE(doc->canUndo());
    EXPECT_EQ(textOf(4011), "80");
}

// The zoom field sets the zoom about the middle of the canvas below the
// toolbar: the design point there stays put. Without a document too.
TEST_F(LayoutFieldsWinTest, ZoomFieldZoomsAboutTheMiddleOfTheCanvas) {
    createLayoutFieldControlsWin();
    gSwapW = 1200;
    gSwapH = 800;
    gSheetW = 794;
    gSheetH = 1123;
    gLayoutChrome->contentTop = 100;
    gLayoutFit = 1.4f;
    gLayoutOffX = 30;
    gLayoutOffY = 120;
    // The canvas is 1200 wide, so its middle is at 600. Below the toolbar 800 - 100 = 700 pixels
    // remain, which puts the vertical middle at 100 + 350 = 450.
    const float ax = 600, ay = 100 + 700 * 0.5f;
    // Taken before the commit, because zoom and offsets change with it. The design point is (600 -
    // 30) / 1.4 = 407.14 across, and at zoom 0.5 an x offset of about 396.43 keeps it at 600.
    const float dx = (ax - gLayoutOffX) / gLayoutFit, dy = (ay - gLayoutOffY) / gLayoutFit;
    type(4010, u"50");
    commitLayoutFieldWin(4010);
    EXPECT_FLOAT_EQ(gLayoutFit.get(), 0.5f);
    EXPECT_NEAR((ax - gLayoutOffX) / gLayoutFit, dx, 1e-3);
    EXPECT_NEAR((ay - gLayoutOffY) / gLayoutFit, dy, 1e-3);
    EXPECT_EQ(textOf(4010), "50");
    // Empty or unreadable text leaves the zoom alone, unlike the angle field, where it means 0.
    for (const char16_t* typed : {u"", u"abc"}) {
        type(4010, typed);
        commitLayoutFieldWin(4010);
        EXPECT_FLOAT_EQ(gLayoutFit.get(), 0.5f) << base::utf16ToUtf8(typed);
    }
}

TEST_F(LayoutFieldsWinTest, LineWidthGoesToShapesPlotItemsAndTheTool) {
    createLayoutFieldControlsWin();
    auto doc = makeDoc({rect("a1")}, {item("p1")});
    doc->setSelection({"a1", "p1"}, false);
    type(4001, u"4.5");
    commitLayoutFieldWin(4001);
    EXPECT_EQ(doc->annotation("a1")->size, 4.5);
    EXPECT_EQ(doc->plotItem("p1")->frameLineWidth, 4.5);
    EXPECT_EQ(gLayoutToolLw.get(), 4.5);
    // A width of 0 is refused, and the field then shows the 4.5 still in force.
    type(4001, u"0");
    commitLayoutFieldWin(4001);
    EXPECT_EQ(gLayoutToolLw.get(), 4.5);
    EXPECT_EQ(textOf(4001), "4.5");
}

TEST_F(LayoutFieldsWinTest, FontSizeGoesToTheLabelOrTextOrPlotItems) {
    createLayoutFieldControlsWin();
    auto doc = makeDoc({label("t1", 0, 0, 12), rect("a1")}, {item("p1")});
    applyFontSizeWin(0);
    EXPECT_EQ(gToolFontSize.get(), 12.0) << "sizes at or below 0 are ignored";

    doc->setSelection({"p1"}, false);
    applyFontSizeWin(9);
    // The size goes to the tool as well as to the selected plot item, where it sets the tick font.
    EXPECT_EQ(gToolFontSize.get(), 9.0);
    EXPECT_EQ(doc->plotItem("p1")->tickFont, 9);

    gSelectedPlotLabelItemId = std::string("p1");
    // A selected label takes precedence over the selected item: its role "fname" directs the 13 to
    // that one font, and the tick font stays at 9.
    gSelectedPlotLabelRole = "fname";
    applyFontSizeWin(13);
    EXPECT_EQ(doc->plotItem("p1")->fnameFont, 13);
    EXPECT_EQ(doc->plotItem("p1")->tickFont, 9);
    // The label has to be deselected, or it would go on receiving the size in the steps below.
    gSelectedPlotLabelItemId = std::nullopt;

    doc->setSelection({"t1", "p1"}, false);
    type(4009, u"20");
    commitLayoutFieldWin(4009);
    EXPECT_EQ(doc->plotItem("p1")->tickFont, 9) << "text and shapes first";
    EXPECT_EQ(gToolFontSize.get(), 20.0);
    doc->setSelection({"t1"}, false);
    syncLayoutFieldControls();
    EXPECT_EQ(textOf(4009), "20.0");
}

}  // namespace
