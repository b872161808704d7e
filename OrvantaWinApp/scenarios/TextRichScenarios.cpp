// The in-place editor seen from outside: input method composition, the
// cursors over texts, click zones that edit or only select, focus changes
// that keep the edit, and rich formatting with the toolbar's style states.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutCursors.h"
#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutinput/TextEditIme.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "OrvantaWinApp/layoutinput/TextEditState.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/TextEditScenarioSupport.h"
#include "OrvantaWinApp/scenarios/TextEditScenarios.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/text/RichTextCodec.h"
#include "base/Utf.h"

using namespace text_scenario;

namespace {

// Scenarios call this before a click or hover so that an earlier selection does not decide the
// outcome.
void clearSelectionAndRedraw() {
    clearSelection();
    redrawLayoutAfterEdit(true);
}

// The text and its box are a snapshot taken after the first redraw. Later edits do not reach them,
// so read the page again by id when the current state matters.
struct EditableText {
    std::shared_ptr<LayoutDoc> doc;
    std::string id;
    Annotation text;
    TextLayout::Result box;
};

// The "Editable" text on the default page (with whatever `more` adds after
// it), nothing selected, laid out; the scenario's failure line when there
// is no page or the text cannot be found again.
EditableText placeEditableText(const std::string& scenario, const std::function<void(LayoutDoc&)>& more) {
    ensureDefaultLayoutDocWin();
    buildLayoutChromeTile();
    EditableText out;
    out.doc = layoutDocOrFail("UITEST FAIL " + scenario + ": no doc");
    out.id = out.doc->addAnnotation(textObject("Editable", 200, 200, 24), true);
    // The extra objects go in before the redraw, so they are part of the page the scenario then
    // probes.
    if (more) more(*out.doc);
    clearSelectionAndRedraw();
    // The annotation is read back from the page by id, so the box below is measured from what the
    // page holds rather than from the object passed in.
    const std::optional<Annotation> text = findAnnotationByIdWin(out.doc->activePage().annotsList(), out.id);
    if (!text) failAndExitWin("UITEST FAIL " + scenario + ": annot not found");
    out.text = *text;
    out.box = textBox(*text);
    return out;
}

// Takes page coordinates, not client pixels; callers pass positions of annotations directly, while
// clicks go through roundedClientPoint.
std::string hoverName(double x, double y) {
    return cursorNameWin(hoverCursorWin(static_cast<float>(x), static_cast<float>(y)));
}

// Maps a page point to client pixels as offset + coordinate × fit. With offset 40 and fit 0.5,
// page x 201 gives 140.5, which rounds to 141.
std::pair<int32_t, int32_t> roundedClientPoint(double x, double y) {
    const auto round32 = [](double v) { return static_cast<int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0)); };
    return {round32(gLayoutOffX.get() + x * gLayoutFit.get()), round32(gLayoutOffY.get() + y * gLayoutFit.get())};
}

// Press and release land on the same pixel, so the pair is a click and not a drag.
void clickLayoutAt(std::pair<int32_t, int32_t> point) {
    sendLButtonDownWin(gLayoutHwnd, point.first, point.second);
    sendLButtonUpWin(gLayoutHwnd, point.first, point.second);
}

// Callers may type and select at once after it returns, because a missing edit control ends the
// scenario here.
void startNewTextOrFail(const std::string& failLine) {
    ensureDefaultLayoutDocWin();
    buildLayoutChromeTile();
    startNewTextAt100();
    if (!gTextEditHwnd.get()) failAndExitWin(failLine);
}

// Works on the characters selected in the open editor, so it has to run before the edit is ended;
// with no editor it does nothing.
void applyRed() {
    if (const HWND edit = gTextEditHwnd) setTextEditCharFormatWin(edit, std::string("#ff0000"), std::nullopt, gLayoutFit);
}

// Joins the runs with commas, so two runs A and B read as A:bold=…,B:bold=…; an empty list gives
// an empty string.
std::string runsWithBold(const std::vector<TextLayout::FlatRun>& runs) {
    std::string out;
    for (const TextLayout::FlatRun& r : runs) {
        if (!out.empty()) out += ",";
        out += r.text + ":bold=" + scenarioValue(r.bold);
    }
    return out;
}

// Takes the last entry of the page's list, which is why callers ask right after committing a new
// text. An empty page or no document gives nullopt.
std::optional<Annotation> lastObject() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || doc->activePage().annotsList().empty()) return std::nullopt;
    return doc->activePage().annotsList().back();
}

// "Hello World" typed, "World" made bold and red, the edit committed.
void formatWorldBoldRed() {
    // In "Hello World" the W is at position 6 and the end is 11, so the range 6 to 11 covers
    // "World" without the space. Both formats act on the open editor's selection, so the commit
    // comes last.
    typeText("Hello World");
    selectChars(6, 11);
    layoutToolbarCommandWin("lt:style:bold");
    applyRed();
    endTextEditWin();
}

}  // namespace

// Checks how unconfirmed input method text is merged into the runs of an open edit. The merge
// function is called directly with made-up compositions, so no input method has to be active. The
// lines are printed for comparison with their expected values; only a missing editor stops the
// scenario as a failure.
void scenarioImeCompositionWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT ime_composition: ";
    startNewTextOrFail("UITEST FAIL ime_composition: no edit hwnd");
    typeText("AB");
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // The first annotation on the page supplies the caret style; an empty page falls back to a
    // default Annotation, so caretStyle always has something to read.
    const Annotation first = doc && !doc->activePage().annotsList().empty() ? doc->activePage().annotsList().front()
                                                                            : Annotation{};
    const AnnotTextEdit::CaretStyle style = AnnotTextEdit::caretStyle(first);
    // Reads gTextEditLiveRuns anew on each call but keeps the style taken above. The expected
    // results need the live runs to stay unchanged by a preview, since each one starts from "AB"
    // again.
    const auto preview = [&](const std::string& composition, int64_t at) {
        return insertCompositionRunsWin(*gTextEditLiveRuns, composition, at, style);
    };
    // Positions count characters of the live text: 2 is behind "AB", 1 is between A and B. An
    // empty composition has to give the text back as it was.
    printScenarioLineWin(p + "末尾合成='" + RichTextCodec::plainText(preview("あい", 2)) + "' (expect 'ABあい')");
    printScenarioLineWin(p + "中間合成='" + RichTextCodec::plainText(preview("あい", 1)) + "' (expect 'AあいB')");
    printScenarioLineWin(p + "空合成='" + RichTextCodec::plainText(preview("", 1)) + "' (expect 'AB')");

    selectChars(0, 1);
    layoutToolbarCommandWin("lt:style:bold");
    // The preview reads the live runs, not the control, so they are brought up to date after the
    // bold command and before the next preview.
    syncTextEditLiveRunsWin();
    // The style was read before the bold command, so this case shows whether the composition
    // follows the run in front of it, here the bold A.
    const std::vector<TextLayout::FlatRun> withBold = preview("あ", 1);
    printScenarioLineWin(p + "部分書式+合成='" + RichTextCodec::plainText(withBold) + "' runs=" + runsWithBold(withBold) +
                         " (expect 'AあB'・Aのboldが保たれ未確定もその書式を継ぐ)");

    // No composition is under way at this point; the line only reports what the call leaves in
    // gTextEditCompStr and names no expected value.
    if (const HWND edit = gTextEditHwnd) updateTextEditImeCompositionWin(edit);
    printScenarioLineWin(p + "updateTextEditImeCompositionWin 実行OK compStr='" + gTextEditCompStr.get() + "'");
    endTextEditWin();
    exitScenarioWin(0);
}

// Probes the cursor twice. With no edit open it hovers over a text, a rectangle and an empty spot
// in page coordinates; then it opens the text for editing and asks whether client points fall
// inside the editor. The rectangle is there to show that the I-beam belongs to texts and not to
// objects in general.
void scenarioTextCursorIbeamWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT text_cursor_ibeam: ";
    const EditableText placed = placeEditableText("text_cursor_ibeam", [](LayoutDoc& doc) {
        Annotation rect;
        rect.type = "rect";
        rect.x = 200;
        rect.y = 400;
        rect.w = 120;
        rect.h = 60;
        rect.color = "#000000";
        rect.size = 1;
        rect.fillColor = "#dddddd";
        doc.addAnnotation(rect, true);
    });
    // The middle of the laid-out box is used because the edge of a text has a different cursor
    // from its core.
    const double cx = placed.text.x.value_or(0) + placed.box.w / 2;
    const double cy = placed.text.y.value_or(0) + placed.box.bh / 2;
    printScenarioLineWin(p + "テキスト上=" + hoverName(cx, cy) + " (expect IBEAM)");
    // The rectangle covers x 200 to 320 and y 400 to 460, so (260, 430) is its centre.
    printScenarioLineWin(p + "矩形上=" + hoverName(260, 430) + " (expect SIZEALL・テキスト以外は従来どおり)");
    printScenarioLineWin(p + "空き領域=" + hoverName(600, 700) + " (expect ARROW)");

    beginTextEditWin(placed.id, 0, 0, true, false);
    // textEditClientPointWin is given client pixels, so the page point is mapped by offset and fit
    // here; hoverName took the same point unmapped.
    const float px = static_cast<float>(gLayoutOffX.get() + cx * gLayoutFit.get());
    const float py = static_cast<float>(gLayoutOffY.get() + cy * gLayoutFit.get());
    printScenarioLineWin(p + "編集中テキスト内のヒット=" + scenarioValue(textEditClientPointWin(px, py).has_value()) +
                         " (expect true→I字カーソル)");
    // A shift of 4000 pixels to the right puts the point far beyond the short text at the same
    // height, so only the horizontal position can make the result differ.
    printScenarioLineWin(p + "編集中テキスト外のヒット=" +
                         scenarioValue(textEditClientPointWin(px + 4000, py).has_value()) + " (expect false)");
    endTextEditWin();
    exitScenarioWin(0);
}

// Clicks the same text in its core and then close to its left edge. The first click has to open
// the editor with the caret at the clicked character, the second may only select. Hover cursors
// and isTextEditCoreWin are then asked about the same two points, so that clicks, cursors and the
// zone test can be seen to agree.
void scenarioTextClickEditAndMarginWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT text_click_edit_and_margin: ";
    const EditableText placed = placeEditableText("text_click_edit_and_margin", nullptr);
    const std::shared_ptr<LayoutDoc>& doc = placed.doc;
    const std::string& id = placed.id;
    const Annotation* const text = &placed.text;
    const TextLayout::Result& box = placed.box;
    printScenarioLineWin("UITEST DEBUG text_click_edit_and_margin: box w=" + scenarioValue(box.w) +
                         " bh=" + scenarioValue(box.bh) + " fit=" + scenarioFloatWin(gLayoutFit));

    const double x = text->x.value_or(0);
    const double y = text->y.value_or(0);
    // Eight client pixels expressed in page units: at fit 0.5 the margin is 16. The lower bound of
    // 0.001 keeps a zero fit from dividing by zero.
    const double margin = 8 / std::max(static_cast<double>(gLayoutFit.get()), 0.001);
    // A point at 60 % of the width falls inside the word, so a caret placed by the click can be
    // told from one put at the start or the end.
    const double coreX = x + 0.6 * box.w;
    const double midY = y + 0.5 * box.bh;
    // Three tenths of the margin is 2.4 client pixels inside the left edge, so the point stays in
    // the border zone at ordinary zoom levels.
    const double borderX = x + 0.3 * margin;

    clickLayoutAt(roundedClientPoint(coreX, midY));
    printScenarioLineWin(p + "中心部単クリック後 editingId=" + optionalTextWin(gTextEditingAnnotId) + " (expect " + id +
                         ")");
    const HWND edit = gTextEditHwnd;
    // Both the control and the id are checked, so an editor opened on some other text does not
    // count.
    if (!edit || gTextEditingAnnotId.get() != std::optional<std::string>(id))
        failAndExitWin("UITEST FAIL text_click_edit_and_margin: 中心部クリックで編集が開始されなかった");
    const std::pair<LONG, LONG> caret = selectedRange(edit);
    // The length is counted in UTF-16 units because the edit control's character positions are;
    // "Editable" gives 8.
    const int64_t textLen = static_cast<int64_t>(
        base::utf8ToUtf16(RichTextCodec::plainText(AnnotTextEdit::styledRuns(*text))).size());
    printScenarioLineWin(p + "クリック位置キャレット cpMin=" + scenarioValue(int64_t{caret.first}) +
                         " cpMax=" + scenarioValue(int64_t{caret.second}) + " textLen=" + scenarioValue(textLen) +
                         " (expect 0 < cpMin < textLen・末尾8ではなく途中)");

    // The edit is closed and the selection cleared first. Otherwise the border click would act on
    // a text that is already open or selected, and its result would say nothing about a plain
    // first click.
    endTextEditWin();
    clearSelectionAndRedraw();
    clickLayoutAt(roundedClientPoint(borderX, midY));
    printScenarioLineWin(p + "境界単クリック後 editingId=" + optionalTextWin(gTextEditingAnnotId) +
                         " selSet=" + scenarioList(doc->activePage().selSetList()) + " (expect editingId=nil・selSetに" +
                         id + "を含む=通常選択のみ)");
    if (gTextEditHwnd.get()) failAndExitWin("UITEST FAIL text_click_edit_and_margin: 境界クリックで誤って編集が開始された");

    printScenarioLineWin(p + "中心hover=" + hoverName(coreX, midY) + " (expect IBEAM)");
    printScenarioLineWin(p + "境界hover=" + hoverName(borderX, midY) + " (expect SIZEALL)");
    printScenarioLineWin(p + "isTextEditCoreWin中心=" + scenarioValue(isTextEditCoreWin(id, coreX, midY)) +
                         " 境界=" + scenarioValue(isTextEditCoreWin(id, borderX, midY)) + " (expect true/false)");
    exitScenarioWin(0);
}

// Selects a word, takes the focus away from the editor, and then formats without selecting again.
// The bold and red can reach only "World" if both the edit and its selection outlived the focus
// change, so the committed runs are the real proof.
void scenarioTextFocusKeepsSelectionWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT text_focus_keeps_selection: ";
    startNewTextOrFail("UITEST FAIL text_focus_keeps_selection: no edit hwnd");
    // The id is copied while the edit is open, because the committed text is looked up by it after
    // endTextEditWin.
    const std::optional<std::string> id = gTextEditingAnnotId;
    if (!id) failAndExitWin("UITEST FAIL text_focus_keeps_selection: no edit hwnd");
    const HWND edit = gTextEditHwnd;
    typeText("Hello World");
    selectChars(6, 11);
    SetFocus(gLayoutHwnd);
    // The notification is sent explicitly, so the host's handler runs whether or not the focus
    // change itself produced one. SendMessageW returns after the handler is done, and the checks
    // below therefore see its effect.
    SendMessageW(layoutFieldHostWin().hwnd, WM_COMMAND, MAKEWPARAM(0, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));

    printScenarioLineWin(p + "EN_KILLFOCUS後の編集継続 editingId=" + optionalTextWin(gTextEditingAnnotId) +
                         " (expect 非nil。従来はここでnilになっていた)");
    if (!gTextEditHwnd.get()) failAndExitWin("UITEST FAIL text_focus_keeps_selection: 編集がEN_KILLFOCUSで終了した");
    const std::pair<LONG, LONG> selection = selectedRange(gTextEditHwnd);
    printScenarioLineWin(p + "選択維持 cpMin=" + scenarioValue(int64_t{selection.first}) +
                         " cpMax=" + scenarioValue(int64_t{selection.second}) + " (expect 6..11)");

    // There is deliberately no selectChars before this; the command must find the range 6 to 11
    // that was set before the focus moved.
    layoutToolbarCommandWin("lt:style:bold");
    applyRed();
    endTextEditWin();

    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::optional<Annotation> text = doc ? findAnnotationByIdWin(doc->activePage().annotsList(), *id) : std::nullopt;
    if (!text) exitScenarioWin(0);
    const std::vector<TextLayout::FlatRun> runs = AnnotTextEdit::styledRuns(*text);
    for (const TextLayout::FlatRun& r : runs)
        printScenarioLineWin(p + "run='" + r.text + "' bold=" + scenarioValue(r.bold) + " color=" + r.color);
    const std::optional<TextLayout::FlatRun> hello = runContaining(runs, "Hello");
    const std::optional<TextLayout::FlatRun> world = runContaining(runs, "World");
    // A missing run prints the unexpected value on both sides: no "Hello" run reads as bold, no
    // "World" run as not bold. If the formats had spread over the whole text, both lookups would
    // find the same run and helloBold would be true.
    printScenarioLineWin(p + "helloBold=" + scenarioValue(!hello || hello->bold) +
                         "(expect false・全体適用になっていないこと) worldBold=" + scenarioValue(world && world->bold) +
                         "(expect true) worldColor=" + (world ? world->color : std::string("?")) + "(expect #ff0000)");
    exitScenarioWin(0);
}

// Follows mixed formatting from the editor into the stored annotation. After the commit it prints
// the html and the runs decoded from the text, then draws the page, so the stored form and the
// picture can be compared.
void scenarioTextRichFormatWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT text_rich_format: ";
    startNewTextOrFail("UITEST FAIL text_rich_format: no edit hwnd after doubleclick");
    formatWorldBoldRed();

    const std::optional<Annotation> text = lastObject();
    if (!text) {
        printScenarioLineWin("UITEST FAIL text_rich_format: no annotation after commit");
        exitScenarioWin(0);
    }
    printScenarioLineWin(p + "html=" + text->html.value_or("<nil>"));
    const std::vector<TextLayout::FlatRun> runs = AnnotTextEdit::styledRuns(*text);
    for (const TextLayout::FlatRun& r : runs)
        printScenarioLineWin(p + "run text='" + r.text + "' bold=" + scenarioValue(r.bold) + " color=" + r.color);
    const std::optional<TextLayout::FlatRun> hello = runContaining(runs, "Hello");
    const std::optional<TextLayout::FlatRun> world = runContaining(runs, "World");
    // The html field is expected to be set because one plain style cannot describe a text whose
    // second word alone is bold and red.
    printScenarioLineWin(p + "helloRun.bold=" + scenarioValue(!hello || hello->bold) + "(expect false) worldRun.bold=" +
                         scenarioValue(world && world->bold) + "(expect true) worldRun.color=" +
                         (world ? world->color : std::string("?")) + "(expect #ff0000) htmlIsMixed=" +
                         scenarioValue(text->html.has_value()) + "(expect true)");
    if (text->id) selectOnly(*text->id);
    redrawLayoutAfterEdit(true);
    dumpLayout(run, "01_mixed_format_rendered");
    exitScenarioWin(0);
}

// Steps through bold, italic, superscript and subscript on a selected word and reads the toolbar
// state after each step. The commands act on the current selection and build on each other, so
// their order matters: each removal refers to a style that an earlier step put on.
void scenarioTextStyleButtonHighlightWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT text_style_button_highlight: ";
    startNewTextOrFail("UITEST FAIL text_style_button_highlight: no edit hwnd");
    typeText("Hello World");
    // Computed again on each call, so the result belongs to the selection at that moment; keep a
    // copy when two flags must come from the same reading.
    const auto state = [] { return layoutToolbarStateFromSelectionWin(); };
    // Called after each style command that is followed by a reading, so the reading does not
    // depend on what selection the command leaves behind.
    const auto reselect = [] { selectChars(6, 11); };

    reselect();
    printScenarioLineWin(p + "選択(非Bold) curBold=" + scenarioValue(state().curBold) + " (expect false)");
    layoutToolbarCommandWin("lt:style:bold");
    reselect();
    printScenarioLineWin(p + "選択(Bold部分) curBold=" + scenarioValue(state().curBold) + " (expect true)");
    // "Hello" is positions 0 to 5 and was never made bold, so the flag has to drop when the
    // selection moves there.
    selectChars(0, 5);
    printScenarioLineWin(p + "選択(非Bold部分) curBold=" + scenarioValue(state().curBold) + " (expect false)");
    reselect();
    layoutToolbarCommandWin("lt:style:italic");
    reselect();
    printScenarioLineWin(p + "選択(斜体) curItalic=" + scenarioValue(state().curItalic) + " (expect true)");
    layoutToolbarCommandWin("lt:style:sup");
    reselect();
    const LayoutSelUIState sup = state();
    printScenarioLineWin(p + "選択(上付き) curSup=" + scenarioValue(sup.curSup) + " (expect true) curSub=" +
                         scenarioValue(sup.curSub) + " (expect false)");
    // Superscript is sent a second time to take it off before subscript goes on; the next reading
    // expects only the latter.
    layoutToolbarCommandWin("lt:style:sup");
    layoutToolbarCommandWin("lt:style:sub");
    reselect();
    const LayoutSelUIState sub = state();
    printScenarioLineWin(p + "選択(下付き) curSub=" + scenarioValue(sub.curSub) + " (expect true) curSup=" +
                         scenarioValue(sub.curSup) + " (expect false)");

    // "World" is still selected from the last reselect, so these two commands take subscript and
    // italic off it again.
    layoutToolbarCommandWin("lt:style:sub");
    layoutToolbarCommandWin("lt:style:italic");
    // The whole text is now a mix of plain "Hello" and bold "World"; the expectation below is that
    // bold on a mixed range makes all of it bold instead of clearing it.
    selectChars(0, 11);
    layoutToolbarCommandWin("lt:style:bold");
    endTextEditWin();

    const std::optional<Annotation> text = lastObject();
    if (!text) {
        printScenarioLineWin("UITEST FAIL text_style_button_highlight: no annotation after commit");
        exitScenarioWin(0);
    }
    // With the editor closed, the toolbar state has to come from the selected object, so the text
    // is selected before state() is read below.
    if (text->id) selectOnly(*text->id);
    const std::vector<TextLayout::FlatRun> runs = AnnotTextEdit::styledRuns(*text);
    // Starting from false for an empty list keeps a text without runs from being reported as all
    // bold.
    bool allBold = !runs.empty();
    for (const TextLayout::FlatRun& r : runs) allBold = allBold && r.bold;
    printScenarioLineWin(p + "確定後 runs=" + scenarioValue(static_cast<int64_t>(runs.size())) +
                         " allBold=" + scenarioValue(allBold) + " 選択時curBold=" + scenarioValue(state().curBold) +
                         " (expect true)");
    // The toolbar is built again after the object was selected, so the picture shows the bold
    // button in the state just read.
    buildLayoutChromeTile();
    dumpLayout(run, "01_bold_button_highlighted");
    exitScenarioWin(0);
}
