// The line spacing panel as the layout window hosts it: what it works on
// (the edited lines or the selected text boxes), opening one panel at a
// time, hit testing, mode buttons, slider drags and typed values applied to
// the document as one undo step per opened panel, and its field controls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/panels/LineSpacingHost.h"
#include "OrvantaWinApp/layoutwindow/PanelFields.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/panels/tests/PanelHostTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/NumberFormat.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"

namespace {

// The in-place editor as far as the panel asks it: a selection and the
// line of a character, over lines starting at 0, 3, 6 and 9 ("ab\ncd\nef\ngh").
CHARRANGE gEditorSelection;
LRESULT editorProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == EM_EXGETSEL) {
        *reinterpret_cast<CHARRANGE*>(l) = gEditorSelection;
        return 0;
    }
    if (m == EM_LINEFROMCHAR) return std::min<LRESULT>(static_cast<LRESULT>(w) / 3, 3);
    return DefWindowProcW(h, m, w, l);
}

// The text has three paragraphs. Passing nullopt as the size gives a box without one, for which
// the panel has to fall back to a fixed point distance.
Annotation textBox(const std::string& id, double x, std::optional<double> size = 12) {
    Annotation a = layoutdoc_test::label(id, x, 40, 12);
    a.text = "ab\ncd\nef";
    a.size = size;
    return a;
}

class LineSpacingHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        // Set before the localization reset, so the tests can compare labels with Japanese
        // literals. TearDown clears the flag and resets again, so that the language does not leak
        // into other tests.
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
        gSystemDpi = 96;
        layout = panelhost_test::createHostWindow(
            u"LineSpacingLayout",
            {panelhost_test::panel(lineSpacingLButtonDownWin, lineSpacingMouseMoveWin, lineSpacingLButtonUpWin)}, 1000,
            700, panelhost_test::panelFieldCommands(panelFieldCommandWin));
        WNDCLASSW ec{};
        ec.lpfnWndProc = editorProc;
        ec.lpszClassName = u"LineSpacingEditor";
        RegisterClassW(&ec);
        // A child of the layout window that is never shown; it exists to answer the selection and
        // line messages.
        editor = CreateWindowExW(0, u"LineSpacingEditor", u"", WS_CHILD, 0, 0, 10, 10, layout, nullptr, nullptr,
                                 nullptr);
        // Two text boxes and a rectangle, with nothing selected, so each test picks its own
        // target.
        doc = shell_test::openPage({textBox("t1", 10), textBox("t2", 300), layoutdoc_test::rect("r1", 500, 40)}, {});
    }
    void TearDown() override {
        resetDocumentsForTesting();
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        gSystemDpi = 96;
    }

    static const LineSpacingPanelState& panel() { return gLineSpacingPanels->back(); }
    // Uses the same 96 dpi as SetUp and the scope label in force, so that the areas match those
    // the window tests against.
    static LineSpacingPanel built(const LineSpacingPanelState& p) {
        return buildLineSpacingPanel(p, lineSpacingScopeLabelWin(), nullptr, 96, {});
    }
    // Returns nullopt for an unknown id without failing the test, so the caller decides what a
    // missing area means.
    static std::optional<UIHit> hitOf(const LineSpacingPanelState& p, const std::string& id) {
        for (const UIHit& h : built(p).hits)
            if (h.id == id) return h;
        return std::nullopt;
    }
    // Gives a window point at the fraction fx of the area's width, halfway down. A missing area is
    // reported with EXPECT, because gtest's ASSERT macros need a function returning void.
    static POINT at(const std::string& id, float fx = 0.5f) {
        const std::optional<UIHit> h = hitOf(panel(), id);
        EXPECT_TRUE(h) << id;
        if (!h) return {};
        return POINT{static_cast<LONG>(panel().x + h->x + h->w * fx), static_cast<LONG>(panel().y + h->y + h->h / 2)};
    }
    void click(POINT p) {
        driver.click(layout, p.x, p.y);
        driver.pumpUntilIdle();
    }
    // Makes the stub the active in-place editor for the annotation. From then on the target comes
    // from the editor's lines and not from the selected boxes. The selection must be set here too,
    // since it lives outside the fixture.
    void editText(const std::string& annotId, LONG first, LONG pastLast) {
        gTextEditHwnd = editor;
        gTextEditingAnnotId = annotId;
        gEditorSelection = CHARRANGE{first, pastLast};
    }
    // Keys join the panel id and the mode, as in "0:mult". The result is null when that field has
    // no control.
    static HWND editOf(const std::string& key) {
        const auto it = gLineSpacingEditHwnd->find(key);
        return it == gLineSpacingEditHwnd->end() ? nullptr : it->second;
    }
    static std::vector<std::string> editKeys() {
        std::vector<std::string> keys;
        for (const auto& [key, h] : *gLineSpacingEditHwnd) keys.push_back(key);
        return keys;
    }
    static std::string textOf(HWND h) {
        char16_t buffer[256] = {};
        const int n = GetWindowTextW(h, buffer, 256);
        // A negative length would become a huge size_t, so it is raised to 0 before the cast.
        return base::utf16ToUtf8(std::u16string_view(buffer, static_cast<size_t>(std::max(n, 0))));
    }
    // The messages are sent, not posted, so the key has been handled when this returns and no
    // pumping is needed. Focus and text must be in place before the key, which is what commits the
    // value.
    static void typeAndPress(HWND edit, const std::u16string& text, int key = VK_RETURN) {
        SetFocus(edit);
        SetWindowTextW(edit, text.c_str());
        SendMessageW(edit, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    }
    Annotation annot(const std::string& id) const { return *doc->annotation(id); }

    platform::HeadlessDriver driver;
    HWND layout = nullptr;
    HWND editor = nullptr;
    std::shared_ptr<LayoutDoc> doc;
};

// ----- Target and scope -----------------------------------------------------------------------------

TEST_F(LineSpacingHostTest, NothingSelectedAndNothingEditedIsNoTarget) {
    EXPECT_EQ(currentLineSpacingTargetWin(), std::nullopt);
    // Without a target the call opens nothing, so no panel can exist that has nothing to edit.
    openLineSpacingPanelWin();
    EXPECT_TRUE(gLineSpacingPanels->empty());
    doc->setSelection({"r1"}, false);
    EXPECT_EQ(currentLineSpacingTargetWin(), std::nullopt) << "a rectangle has no lines";
}

TEST_F(LineSpacingHostTest, TheEditedLinesAreTheTargetAndNameTheScope) {
    struct Case {
        LONG first, pastLast;
        int64_t start, end;
        std::string scope;
    };
    const std::vector<Case> cases = {
        {4, 4, 1, 1, "（この行のみ）"},  // the caret in the second line
        {4, 10, 1, 3, AppLocalization::format("（選択した%@行）", 3)},
        {4, 6, 1, 1, "（この行のみ）"},  // ending right at the start of line 2
        {0, 0, 0, 0, "（この行のみ）"},
    };
    for (const Case& c : cases) {
        editText("t1", c.first, c.pastLast);
        const auto target = currentLineSpacingTargetWin();
        ASSERT_TRUE(target);
        EXPECT_EQ(*target, (LayoutDoc::LineSpacingTarget{true, "t1", c.start, c.end, {}})) << c.first << ".." << c.pastLast;
        // The document gets the target before the label is read, since the label function takes no
        // target of its own.
        doc->beginLineSpacing(*target);
        EXPECT_EQ(lineSpacingScopeLabelWin(), c.scope) << c.first << ".." << c.pastLast;
    }
    EXPECT_EQ(lineSpacingScopeLabelWin(), "（この行のみ）");
    // The table builds its expected text with the same format call, so this line pins the real
    // wording once.
    EXPECT_EQ(AppLocalization::format("（選択した%@行）", 3), "（選択した3行）");
}

TEST_F(LineSpacingHostTest, TheSelectedTextBoxesAreTheTargetOtherwise) {
    doc->setSelection({"t1", "r1", "t2"}, false);
    const auto target = currentLineSpacingTargetWin();
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->isLine);
    // The rectangle is dropped from the selection and the text boxes keep their order.
    EXPECT_EQ(target->boxIds, (std::vector<std::string>{"t1", "t2"}));
    doc->beginLineSpacing(*target);
    EXPECT_EQ(lineSpacingScopeLabelWin(), "（テキスト全体）");
}

// ----- Opening and closing ----------------------------------------------------------------------------

TEST_F(LineSpacingHostTest, OpeningAgainLeavesOnePanelWithOneControl) {
    doc->setSelection({"t1"}, false);
    openLineSpacingPanelWin();
    ASSERT_EQ(gLineSpacingPanels->size(), 1u);
    EXPECT_EQ(panel().id, 0);
    EXPECT_EQ(panel().mode, "mult");
    EXPECT_EQ(panel().multValue, 1.0);
    // 1.2 × 12 is 14.4, which rounds to 14.
    EXPECT_EQ(panel().ptValue, 14) << "1.2 × 12 pt, rounded";
    EXPECT_EQ(editKeys(), (std::vector<std::string>{"0:mult"}));
    EXPECT_EQ(textOf(editOf("0:mult")), "1.0");

    // Kept so that the test can tell whether the first panel's window was destroyed and not merely
    // dropped from the map.
    const HWND first = editOf("0:mult");
    openLineSpacingPanelWin();
    ASSERT_EQ(gLineSpacingPanels->size(), 1u);
    // The replacement gets a new id, so its control's key differs from that of the old panel.
    EXPECT_EQ(panel().id, 1);
    EXPECT_EQ(editKeys(), (std::vector<std::string>{"1:mult"}));
    EXPECT_FALSE(IsWindow(first));
}

TEST_F(LineSpacingHostTest, OpeningShowsTheSpacingInForce) {
    doc->setSelection({"t2"}, false);
    doc->beginLineSpacing(*currentLineSpacingTargetWin());
    // Set on the document before the panel opens, so the 22 shown can only have been read from the
    // annotation. The multiple was never set and shows its default of 1.0.
    doc->applyLineSpacing("pt", 22);
    openLineSpacingPanelWin();
    EXPECT_EQ(panel().mode, "pt");
    EXPECT_EQ(panel().ptValue, 22);
    EXPECT_EQ(panel().multValue, 1.0);
    EXPECT_EQ(editKeys(), (std::vector<std::string>{"0:pt"}));
    EXPECT_EQ(textOf(editOf("0:pt")), "22");

    // Without a size the point distance starts at 19.
    Annotation sizeless = annot("t1");
    sizeless.size.reset();
    // The result has to go back into doc, because annot() reads through that pointer.
    doc = shell_test::openPage({sizeless}, {"t1"});
    openLineSpacingPanelWin();
    EXPECT_EQ(panel().ptValue, 19);
}

TEST_F(LineSpacingHostTest, TheCloseButtonRemovesThePanelAndItsControls) {
    doc->setSelection({"t1"}, false);
    openLineSpacingPanelWin();
    const HWND edit = editOf("0:mult");
    click(at("close"));
    EXPECT_TRUE(gLineSpacingPanels->empty());
    EXPECT_TRUE(gLineSpacingEditHwnd->empty());
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_TRUE(doc->lsTarget) << "the document's target stays";
    // Closing an unknown id must be harmless. The check after it shows that the click on the close
    // button did not also reach the page.
    closeLineSpacingPanelWin(7);  // no such panel
    EXPECT_EQ(panelhost_test::host().pagePresses, 0);
}

// ----- Presses, sliders and typed values ----------------------------------------------------------

TEST_F(LineSpacingHostTest, HitTestEdgesAndPressesBesideThePanel) {
    doc->setSelection({"t1"}, false);
    openLineSpacingPanelWin();
    const LineSpacingPanelState p = panel();
    const float H = built(p).height;
    const UIHit title = *hitOf(p, "title");
    // The top left corner of the title counts as inside, while a point 300 across or the full
    // height down is already outside.
    EXPECT_EQ(hitTestLineSpacingPanelsWin(p.x + title.x, p.y + title.y)->second.id, "title");
    EXPECT_EQ(hitTestLineSpacingPanelsWin(p.x + 300, p.y + title.y), std::nullopt);
    EXPECT_EQ(hitTestLineSpacingPanelsWin(p.x + 5, p.y + H), std::nullopt);
    // The panel is still in the list here, but without a document it takes no hits. The document
    // is put back for the press below.
    gLayoutDoc = nullptr;
    EXPECT_EQ(hitTestLineSpacingPanelsWin(p.x + title.x, p.y + title.y), std::nullopt);
    gLayoutDoc = doc;
    // Five pixels beyond the right edge, so the press must go through to the page.
    click(POINT{static_cast<LONG>(p.x + 300 + 5), static_cast<LONG>(p.y + 5)});
    EXPECT_EQ(panelhost_test::host().pagePresses, 1);
}

TEST_F(LineSpacingHostTest, DraggingTheMultipleSliderSpacesBothBoxesAlike) {
    doc->setSelection({"t1", "t2"}, false);
    openLineSpacingPanelWin();
    const POINT start = at("slider:mult", 0.1f);
    driver.press(layout, start.x, start.y);
    driver.pumpUntilIdle();
    ASSERT_TRUE(gLSSliderDrag->has_value());
    // The drag remembers the panel's id and the slider's mode, not a pointer to the panel.
    EXPECT_EQ(**gLSSliderDrag, (PanelSliderDragWin{0, "mult"}));
    const POINT to = at("slider:mult", 0.6f);
    driver.move(layout, to.x, to.y);
    driver.pumpUntilIdle();
    driver.release(layout, to.x, to.y);
    driver.pumpUntilIdle();
    EXPECT_FALSE(gLSSliderDrag->has_value());
    EXPECT_FALSE(gMouseCaptured.get());
    // The bounds are loose because the pointer sits on whole pixels. The checks that follow
    // compare exactly with the panel's own value, so both boxes must have received the same
    // number.
    const double v = panel().multValue;
    EXPECT_GT(v, 2.5);
    EXPECT_LT(v, 3.5);
    EXPECT_EQ(annot("t1").lineSpacingMode, "mult");
    EXPECT_EQ(annot("t1").lineSpacing, v);
    EXPECT_EQ(annot("t2").lineSpacingMode, "mult");
    EXPECT_EQ(annot("t2").lineSpacing, v);
    // The field shows one decimal, even where the value itself has more.
    EXPECT_EQ(textOf(editOf("0:mult")), base::formatFixed(v, 1));
}

TEST_F(LineSpacingHostTest, APointSliderOnOneLineLeavesTheOtherParagraphsAlone) {
    editText("t1", 4, 4);
    openLineSpacingPanelWin();
    click(at("radio:pt"));
    EXPECT_EQ(panel().mode, "pt");
    EXPECT_EQ(editKeys(), (std::vector<std::string>{"0:pt"})) << "only the active mode's field has a control";
    const std::optional<UIHit> slider = hitOf(panel(), "slider:pt");
    ASSERT_TRUE(slider);
    const float left = panel().x + slider->x;
    // The arguments are the pointer's x, the track's left edge and its width. Pointers beyond
    // either end give the slider's limits, 4 and 120.
    applyLineSpacingSliderValueWin(0, "pt", left - 50, left, slider->w);
    EXPECT_EQ(panel().ptValue, 4);
    applyLineSpacingSliderValueWin(0, "pt", left + slider->w + 50, left, slider->w);
    EXPECT_EQ(panel().ptValue, 120);
    applyLineSpacingSliderValueWin(0, "pt", left + slider->w * 0.3f, left, slider->w);
    // 4 + 116 × 0.3 is 38.8, which rounds to 39.
    EXPECT_EQ(panel().ptValue, std::round(4 + 116 * 0.3)) << "whole points";
    const double kept = panel().ptValue;
    // Comparisons with NaN are false, so limiting the range need not catch it. The earlier value
    // has to survive.
    applyLineSpacingSliderValueWin(0, "pt", std::nanf(""), left, slider->w);
    EXPECT_EQ(panel().ptValue, kept) << "a pointer that is no number changes nothing";
    // The list is indexed by paragraph and reaches only as far as the changed one: entry 0 is a
    // placeholder without a mode and entry 1 holds the point distance.
    const auto list = *annot("t1").paraLineSpacing;
    ASSERT_EQ(list.size(), 2u) << "entries up to the paragraph changed; the third keeps none";
    EXPECT_FALSE(list[0].mode);
    EXPECT_EQ(list[1].mode, "pt");
    EXPECT_EQ(list[1].value, panel().ptValue);
}

TEST_F(LineSpacingHostTest, TypedValuesAreClampedRoundedForPointsAndIgnoredWithoutANumber) {
    doc->setSelection({"t1"}, false);
    openLineSpacingPanelWin();
    struct Case {
        std::string field;
        std::u16string typed;
        double value;
    };
    // The cases run in order on one panel, so input without a number expects the value left by the
    // case before: "abc" keeps 1.5 and "pt" keeps 1. Typed multiples are held to 0.1 to 5 and
    // points to 1 to 400, a wider range than the point slider's 4 to 120. 12.5 points round up to
    // 13.
    const std::vector<Case> cases = {
        {"mult", u"0", 0.1},   {"mult", u"1.5x", 1.5}, {"mult", u"abc", 1.5}, {"mult", u"9", 5},
        {"pt", u"500", 400},   {"pt", u"12.5", 13},   {"pt", u"0", 1},      {"pt", u"pt", 1},
    };
    for (const Case& c : cases) {
        // Only the active mode has a control, so the mode must be switched before the handle is
        // looked up.
        if (panel().mode != c.field) setLineSpacingModeWin(0, c.field);
        const HWND edit = editOf("0:" + c.field);
        ASSERT_TRUE(edit) << c.field;
        // Escape is used for points and Return for multiples; both commit the typed value.
        typeAndPress(edit, c.typed, c.field == "pt" ? VK_ESCAPE : VK_RETURN);
        EXPECT_EQ(c.field == "mult" ? panel().multValue : panel().ptValue, c.value) << base::utf16ToUtf8(c.typed);
    }
    EXPECT_EQ(annot("t1").lineSpacingMode, "pt");
    EXPECT_EQ(annot("t1").lineSpacingPt, 1);
    // The multiple typed last is kept beside the point distance, so changing the mode does not
    // lose it.
    EXPECT_EQ(annot("t1").lineSpacing, 5);
    // A handle that belongs to no field is ignored.
    applyLineSpacingFieldEditWin(reinterpret_cast<HWND>(0x777));
    EXPECT_EQ(panel().ptValue, 1);
}

TEST_F(LineSpacingHostTest, EverythingOneOpenedPanelDidIsOneUndoStep) {
    doc->setSelection({"t1"}, false);
    const Annotation before = annot("t1");
    openLineSpacingPanelWin();
    // Counted after opening, so the single step measured below comes from the edits and not from
    // the opening.
    const size_t steps = doc->undoStack().size();
    const POINT a = at("slider:mult", 0.2f), b = at("slider:mult", 0.8f);
    driver.press(layout, a.x, a.y);
    driver.move(layout, b.x, b.y);
    driver.release(layout, b.x, b.y);
    driver.pumpUntilIdle();
    // Drag, typed value and mode change are three kinds of edit, and all of them must fall into
    // the same undo step.
    typeAndPress(editOf("0:mult"), u"2.2");
    click(at("radio:pt"));
    EXPECT_EQ(annot("t1").lineSpacingMode, "pt");
    EXPECT_EQ(doc->undoStack().size(), steps + 1);
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(annot("t1").lineSpacingMode, before.lineSpacingMode);
    EXPECT_EQ(annot("t1").lineSpacing, before.lineSpacing);
    EXPECT_EQ(annot("t1").lineSpacingPt, before.lineSpacingPt);

    // The next open starts a new step.
    doc->setSelection({"t1"}, false);
    openLineSpacingPanelWin();
    ASSERT_EQ(panel().id, 1);
    // The undo took the depth back to steps, so this first edit of the new panel brings it to
    // steps + 1. Recording it also discards what could have been redone.
    setLineSpacingModeWin(1, "mult");
    EXPECT_EQ(doc->undoStack().size(), steps + 1);
    EXPECT_FALSE(doc->canRedo());
}

TEST_F(LineSpacingHostTest, TheTitleDragsThePanelAndItsControlAlong) {
    doc->setSelection({"t1"}, false);
    openLineSpacingPanelWin();
    const POINT grab = at("title", 0.3f);
    const float x0 = panel().x, y0 = panel().y;
    driver.press(layout, grab.x, grab.y);
    // The panel moves by the same 40 and 25 pixels as the pointer, wherever in the title it was
    // grabbed.
    driver.move(layout, grab.x + 40, grab.y + 25);
    driver.pumpUntilIdle();
    EXPECT_EQ(panel().x, x0 + 40);
    EXPECT_EQ(panel().y, y0 + 25);
    // Looked up after the move. The control is a separate window over the drawn field, so it has
    // to be moved along, or typing would happen where the panel used to be.
    const UIHit field = *hitOf(panel(), "field:mult");
    RECT r{};
    GetWindowRect(editOf("0:mult"), &r);
    EXPECT_EQ(r.left, static_cast<LONG>(panel().x + field.x));
    EXPECT_EQ(r.top, static_cast<LONG>(panel().y + field.y));
    driver.release(layout, grab.x + 40, grab.y + 25);
    driver.pumpUntilIdle();
    EXPECT_FALSE(gLSDragId->has_value());
}

TEST_F(LineSpacingHostTest, TheDrawnFieldFollowsTheFocusedControl) {
    doc->setSelection({"t1"}, false);
    openLineSpacingPanelWin();
    using Texts = std::map<std::string, FieldLiveState>;
    // Without focus the drawn field carries only its text, with no caret or selection.
    EXPECT_EQ(makeLineSpacingFieldTextsWin(panel()),
              (Texts{{"field:mult", FieldLiveState{"1.0", false, std::nullopt, std::nullopt, std::nullopt}}}));
    // The control lies over the field and takes the pointer's presses
    // itself; a press the layout window gets there focuses it.
    const POINT f = at("field:mult");
    EXPECT_TRUE(lineSpacingLButtonDownWin(static_cast<float>(f.x), static_cast<float>(f.y)));
    EXPECT_EQ(GetFocus(), editOf("0:mult"));
    // With null pointers EM_GETSEL packs the start into the low word and the end into the high
    // word. 0 and 3 mean that focusing selected the whole "1.0".
    const auto sel = static_cast<DWORD>(SendMessageW(editOf("0:mult"), EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(sel), 0);
    EXPECT_EQ(HIWORD(sel), 3);
    SetWindowTextW(editOf("0:mult"), u"2.75");
    SendMessageW(editOf("0:mult"), EM_SETSEL, 1, 3);
    const LineSpacingChromeInputs inputs = lineSpacingChromeInputsWin(panel());
    // With focus the state also holds the caret at 3 and the selection from 1 to 3, so the drawn
    // field can show what the control has.
    EXPECT_EQ(inputs.fieldTexts, (Texts{{"field:mult", FieldLiveState{"2.75", true, 3, 1, 3}}}));
    EXPECT_EQ(inputs.scopeLabel, "（テキスト全体）");
    // The panel's value is still 1.0, as 2.75 was never committed. The sync must not write that
    // value into the control while it has the focus.
    syncLineSpacingFieldControlsWin();
    EXPECT_EQ(textOf(editOf("0:mult")), "2.75") << "typing is never overwritten";
}

TEST_F(LineSpacingHostTest, WithoutADocumentNothingHappens) {
    doc->setSelection({"t1"}, false);
    openLineSpacingPanelWin();
    gLayoutDoc = nullptr;
    setLineSpacingModeWin(0, "pt");
    // With the track from 0 to 100, a pointer at 500 would give the slider's upper limit, so a
    // multiple still at 1.0 shows that the call did nothing.
    applyLineSpacingSliderValueWin(0, "mult", 500, 0, 100);
    EXPECT_EQ(panel().mode, "mult");
    EXPECT_EQ(panel().multValue, 1.0);
    // Without a document the call neither opens another panel nor replaces the one already there.
    openLineSpacingPanelWin();
    EXPECT_EQ(gLineSpacingPanels->size(), 1u);
    closeLineSpacingPanelWin(0);
    EXPECT_TRUE(gLineSpacingPanels->empty()) << "closing works without one";
}

}  // namespace
