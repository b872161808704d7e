// Text objects created, edited and measured on the layout page through the
// in-place editor, driven with the messages a user's clicks and typing send.

#include "OrvantaWinApp/scenarios/TextEditScenarios.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutinput/TextEditCaret.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/scenarios/TextEditScenarioSupport.h"
#include "OrvantaWinApp/scenarios/TextProbes.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/DumpModes.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/Utf.h"
#include "native/QVNative.h"

using namespace text_scenario;

namespace {

// Reads the first annotation of the active page, so it reports the created text only while that
// object is the first in the list. A missing document, an empty page and an unset text all give
// "<nil>"; an empty text stays empty.
std::string firstObjectText() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || doc->activePage().annotsList().empty()) return "<nil>";
    return doc->activePage().annotsList().front().text.value_or("<nil>");
}

// The open editor's runs; reading moves the control's selection, which is
// put back.
std::vector<TextLayout::FlatRun> editRuns() {
    const HWND edit = gTextEditHwnd;
    if (!edit) return {};
    const std::pair<LONG, LONG> selection = textEditSelectionRangeWin(edit);
    // The reader gets the layout fit of this moment, so after a zoom the fit must be up to date
    // before the runs are read.
    std::vector<TextLayout::FlatRun> runs = readTextEditRunsWin(edit, gLayoutFit);
    setTextEditSelectionRangeWin(edit, selection);
    return runs;
}

// Gives -1 when there is no editor or it holds no runs. No real font size is negative, so the
// failure stands out in the log.
double firstRunSizePt() {
    const std::vector<TextLayout::FlatRun> runs = editRuns();
    return runs.empty() ? -1.0 : runs.front().sizePt;
}

// The text as a source literal shows it: quoted, with its control
// characters escaped.
std::string debugQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[16];
                    std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned>(c));
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Lists one coordinate of the caret's four corners, in the order the caret stores them: y when ys
// is true, otherwise x. Without a caret the list is empty.
std::vector<double> caretCoordinates(const std::optional<std::array<CGPoint, 4>>& caret, bool ys) {
    std::vector<double> out;
    if (!caret) return out;
    for (const CGPoint& p : *caret) out.push_back(ys ? p.y : p.x);
    return out;
}

// Two runs of equal size but different colour, with a vertical tab inside the first. The only
// break sits between AAA and BBB, so the expected layout has two lines, AAA and then BBBCCC; the
// change of run must not add a third.
Annotation separatorRichText() {
    TextLayout::FlatRun red;
    red.text = "AAA\vBBB";
    red.color = "#ff0000";
    red.sizePt = 24;
    TextLayout::FlatRun blue;
    blue.text = "CCC";
    blue.color = "#0000ff";
    blue.sizePt = 24;
    const std::vector<TextLayout::FlatRun> runs{red, blue};
    Annotation text = textObject(RichTextCodec::plainText(runs), 300, 500, 24);
    text.html = RichTextCodec::html(runs);
    return text;
}

}  // namespace

// ----- Creation and in-place editing -------------------------------------------------------------

void scenarioTextCreateWin(const ScenarioRun& run) {
    // Follows a new text from double click to commit, with a picture at each stage. The log lines
    // print the expected value beside the real one without comparing them, and the run exits with
    // 0 either way, so the output has to be read.
    ensureDefaultLayoutDocWin();
    buildLayoutChromeTile();
    dumpLayout(run, "01_empty_sheet");
    startNewTextAt100();
    dumpLayout(run, "02_after_doubleclick_create");
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // -1 marks a missing document, which keeps it apart from a page that holds no objects (0).
    const int64_t count = doc ? static_cast<int64_t>(doc->activePage().annotsList().size()) : -1;
    printScenarioLineWin("UITEST ASSERT text_create: annots.count=" + scenarioValue(count) +
                         " (expect 1) gTextEditingAnnotId=" + optionalTextWin(gTextEditingAnnotId));
    // Without an open editor the typing and its picture are skipped, yet the scenario goes on, so
    // the later lines still show what the document holds.
    if (gTextEditHwnd.get()) {
        typeText("Hello UITEST");
        dumpLayout(run, "03_after_typing");
    }
    endTextEditWin();
    dumpLayout(run, "04_after_commit");
    // The text is read from the document after the edit has ended, so this checks the commit and
    // not the content of the edit control.
    printScenarioLineWin("UITEST ASSERT text_create: committed text='" + firstObjectText() + "' (expect 'Hello UITEST')");
    exitScenarioWin(0);
}

void scenarioZoomDuringEditWin(const ScenarioRun& run) {
    // Zooms while a text is being edited. The text and its size in points should survive; only the
    // fit may change.
    ensureDefaultLayoutDocWin();
    buildLayoutChromeTile();
    const std::pair<int32_t, int32_t> click = startNewTextAt100();
    if (!gTextEditHwnd.get()) failAndExitWin("UITEST FAIL zoom_during_edit: no edit hwnd after doubleclick");
    typeText("test");
    // Fit and size are taken after typing, because an empty editor may have no run to measure, and
    // before the zoom, so that they can serve as the baseline.
    const float fitBefore = gLayoutFit;
    const double sizePtBefore = firstRunSizePt();
    printScenarioLineWin("UITEST DEBUG zoom_during_edit: fitBefore=" + scenarioFloatWin(fitBefore) +
                         " sizePtBefore=" + scenarioValue(sizePtBefore));
    // The zoom is given the client point of the double click, the place where the new text was
    // started.
    setLayoutZoomAtPointWin(2.0f, static_cast<float>(click.first), static_cast<float>(click.second));
    buildLayoutPaintTiles();
    // Read after both the zoom call and the tile rebuild, so it holds the fit that the editor's
    // runs are read with below.
    const float fitAfter = gLayoutFit;
    // The handle is fetched again because the session must still be open after the zoom. Without
    // this check a closed editor would show up only as size -1 and an empty text.
    if (!gTextEditHwnd.get()) failAndExitWin("UITEST FAIL zoom_during_edit: edit session ended unexpectedly after zoom");
    const double sizePtAfter = firstRunSizePt();
    const std::string textAfter = RichTextCodec::plainText(editRuns());
    printScenarioLineWin("UITEST ASSERT zoom_during_edit: fitBefore=" + scenarioFloatWin(fitBefore) +
                         " fitAfter=" + scenarioFloatWin(fitAfter) + " sizePtBefore=" + scenarioValue(sizePtBefore) +
                         " sizePtAfter=" + scenarioValue(sizePtAfter) + " textAfter='" + textAfter +
                         "' (expect fitAfter != fitBefore AND sizePtAfter within 0.1 of sizePtBefore AND "
                         "textAfter=='test')");
    dumpLayout(run, "01_after_zoom_during_edit");
    endTextEditWin();
    printScenarioLineWin("UITEST ASSERT zoom_during_edit: committed text='" + firstObjectText() + "' (expect 'test')");
    exitScenarioWin(0);
}

void scenarioRotatedTextEditWin(const ScenarioRun& run) {
    // Edits an object rotated by 30 degrees and checks that the angle is kept in the live preview
    // as well as in the committed object.
    const std::shared_ptr<LayoutDoc> doc = layoutDocOrFail("UITEST FAIL rotated_text_edit: no doc");
    Annotation rotated = textObject("Rotated", 200, 200, 24);
    rotated.rotation = 30;
    // textObject sets no id, so the one returned here is the key for every later lookup of this
    // object.
    const std::string id = doc->addAnnotation(rotated, true);
    buildLayoutChromeTile();
    redrawLayoutAfterEdit(true);
    dumpLayout(run, "01_rotated_committed");

    beginTextEditWin(id, 0, 0, true, false);
    // The flag is logged twice: it should be true while the rotated text is being edited and false
    // once the edit has ended.
    printScenarioLineWin("UITEST ASSERT rotated_text_edit: gTextEditLiveDraw=" + scenarioValue(gTextEditLiveDraw.get()) +
                         " (expect true) editingId=" + optionalTextWin(gTextEditingAnnotId));
    const HWND edit = gTextEditHwnd;
    if (!edit) failAndExitWin("UITEST FAIL rotated_text_edit: no edit hwnd");
    // The extended style is read from the control itself, so the line reports the window's actual
    // state and not a flag kept by the program.
    const bool layered = (static_cast<DWORD>(GetWindowLongW(edit, GWL_EXSTYLE)) & WS_EX_LAYERED) != 0;
    printScenarioLineWin("UITEST ASSERT rotated_text_edit: WS_EX_LAYERED=" + scenarioValue(layered) + " (expect true)");

    typeText("X");
    // The annotation is fetched again after typing. The local object is only a fallback and still
    // carries the text and angle it was created with.
    const Annotation edited = doc->annotation(id).value_or(rotated);
    const LiveEditTextWin live = layoutLiveEditTextWin(edited);
    const std::string liveRotation = live.live.rotation ? scenarioValue(*live.live.rotation) : "<nil>";
    printScenarioLineWin("UITEST ASSERT rotated_text_edit: live.rotation=" + liveRotation + " (expect 30) live.text='" +
                         live.live.text.value_or("") + "' caretPts=" + scenarioValue(caretPointCount(live)) +
                         " (expect 4)");

    selectChars(0, 3);
    // A LiveEditTextWin describes the moment it was computed, so the changed selection needs a new
    // layout; the earlier one would still show the old highlight.
    const LiveEditTextWin selected = layoutLiveEditTextWin(doc->annotation(id).value_or(rotated));
    const int64_t firstRectVertices = selected.selection.empty() ? 0 : 4;
    printScenarioLineWin("UITEST ASSERT rotated_text_edit: 選択0..3 のハイライト矩形数=" +
                         scenarioValue(static_cast<int64_t>(selected.selection.size())) + " (expect >=1) 各矩形頂点数=" +
                         scenarioValue(firstRectVertices) + " (expect 4)");

    // "Rotated" has seven characters and one more was typed, so 0 to 8 spans eight. The geometry
    // is rebuilt before the picture is taken because the selection was set straight on the
    // control.
    selectChars(0, 8);
    rebuildAnnotGeom();
    dumpLayout(run, "02_rotated_editing_live");

    endTextEditWin();
    const std::optional<Annotation> committed = findAnnotationByIdWin(doc->activePage().annotsList(), id);
    // A lost object or an unset angle prints as -1, which cannot be mistaken for the expected 30.
    const double rotation = committed && committed->rotation ? *committed->rotation : -1.0;
    const std::string text = committed && committed->text ? *committed->text : "<nil>";
    printScenarioLineWin("UITEST ASSERT rotated_text_edit: committed rotation=" + scenarioValue(rotation) +
                         " (expect 30・編集で回転が失われないこと) text='" + text + "'");
    printScenarioLineWin("UITEST ASSERT rotated_text_edit: gTextEditLiveDraw after commit=" +
                         scenarioValue(gTextEditLiveDraw.get()) + " (expect false)");
    dumpLayout(run, "03_rotated_after_commit");
    exitScenarioWin(0);
}

void scenarioTextEditVisualWin(const ScenarioRun& run) {
    // Types two lines with Enter between them and logs the caret's line, the run sizes and the
    // caret's corners, so that the preview can be compared with the edit control.
    ensureDefaultLayoutDocWin();
    buildLayoutChromeTile();
    startNewTextAt100();
    // Both parts are needed: the handle receives the keys, and the id is dereferenced further down
    // without another check.
    if (!gTextEditHwnd.get() || !gTextEditingAnnotId->has_value())
        failAndExitWin("UITEST FAIL text_edit_visual: no edit hwnd/id after doubleclick");
    const HWND edit = gTextEditHwnd;
    typeText("test");
    // Enter is sent as a key press and release, unlike the letters, which arrive as WM_CHAR, so
    // the editor's own key handling has to deal with the line break.
    sendKeyDownWin(edit, VK_RETURN, false);
    sendKeyUpWin(edit, VK_RETURN);
    typeText("test");

    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::optional<Annotation> edited =
        doc ? findAnnotationByIdWin(doc->activePage().annotsList(), **gTextEditingAnnotId) : std::nullopt;
    if (edited) {
        const std::u16string plain = editControlText(edit);
        const LONG cpMax = selectedRange(edit).second;
        // The control answers with a zero-based line index. The breaks counted below are a second
        // way to get the caret's line from the text alone: no break ahead of the caret gives 0.
        const LRESULT line = SendMessageW(edit, EM_EXLINEFROMCHAR, 0, static_cast<LPARAM>(cpMax));
        int64_t breaks = 0;
        // A negative end position is raised to 0 before the cast. As a size_t it would turn into a
        // huge number and the loop would count the breaks of the whole text.
        for (size_t i = 0; i < plain.size() && i < static_cast<size_t>(std::max<LONG>(cpMax, 0)); ++i)
            if (isLineBreakCharWin(plain[i])) ++breaks;
        printScenarioLineWin("UITEST ASSERT caret_line: plain=" + debugQuoted(base::utf16ToUtf8(plain)) +
                             " cpMax=" + scenarioValue(static_cast<int64_t>(cpMax)) +
                             " EM_EXLINEFROMCHAR=" + scenarioValue(static_cast<int64_t>(line)) +
                             " 文字列から数えた行=" + scenarioValue(breaks));

        const LiveEditTextWin live = layoutLiveEditTextWin(*edited);
        std::vector<double> sizes;
        // One size per run. Different values would mean that the text typed after Enter did not
        // keep the size of the first line.
        for (const TextLayout::FlatRun& r : *gTextEditLiveRuns) sizes.push_back(r.sizePt);
        printScenarioLineWin("UITEST ASSERT caret_line: runs=" + scenarioList(sizes) +
                             " (全行 同じptであること=改行後に小さくならない)");
        // Laid out from the same live object that the caret comes from, so the line tops and the
        // caret corners logged next describe the same text.
        const TextLayout::Result box = TextLayout::layout(TextLayout::makeTextLayoutModel(live.live));
        printScenarioLineWin("UITEST ASSERT caret_line: lineTops=" + scenarioList(box.lineTops) +
                             " bh=" + scenarioValue(box.bh) + " topInset=" + scenarioValue(box.topInset) +
                             " ascent=" + scenarioValue(box.ascent));
        printScenarioLineWin("UITEST ASSERT caret_line: caret quad y=" + scenarioList(caretCoordinates(live.caret, true)) +
                             " x=" + scenarioList(caretCoordinates(live.caret, false)));
    }
    const HWND layout = gLayoutHwnd;
    printScenarioLineWin("UITEST DEBUG text_edit_visual: layoutIsWindow=" + scenarioValue(IsWindow(layout) != FALSE) +
                         " layoutIsVisible=" + scenarioValue(IsWindowVisible(layout) != FALSE) +
                         " editIsWindow=" + scenarioValue(IsWindow(edit) != FALSE) +
                         " editIsVisible=" + scenarioValue(IsWindowVisible(edit) != FALSE));
    // Has to run before endTextEditWin, since the picture is meant to show the window with the
    // editor open.
    capturePrintedWindowRGBAWin(layout, run.outDir, "01_editing_test");

    endTextEditWin();
    printScenarioLineWin("UITEST ASSERT text_edit_visual: committed text='" + firstObjectText() + "' (expect 'test')");
    // Selects the first object, if it has an id, and redraws, so that the last picture shows the
    // text with its selection handles and without an editor.
    if (doc && !doc->activePage().annotsList().empty()) {
        if (const std::optional<std::string> id = doc->activePage().annotsList().front().id) selectOnly(*id);
    }
    redrawLayoutAfterEdit(true);
    dumpLayout(run, "02_selected_handles");
    exitScenarioWin(0);
}

void scenarioFontSizeCheckWin(const ScenarioRun& run) {
    // Draws the test word at 12 and at 16 pixels to show the conversion from points: at 96 pixels
    // per inch and fit 1.0, 12 pt is 12 * 96 / 72 = 16 pixels. It needs neither a document nor an
    // editor.
    QVGlyphBaker* baker = qvGlyphBakerCreate();
    if (!baker) failAndExitWin("UITEST FAIL font_size_check: baker create failed");
    constexpr int32_t kWidth = 200;
    constexpr int32_t kHeight = 90;
    // Four bytes per pixel, 200 * 90 * 4 = 72000 in all. 0xFF in each of them starts the picture
    // as opaque white.
    std::vector<uint8_t> canvas(static_cast<size_t>(kWidth) * kHeight * 4, 0xFF);
    // Both words share one baker and one canvas, so they can be compared in a single dump. The
    // baker has to live until the second word is drawn.
    const TestWordProbe old = drawTestWordWin(12, baker, 8, kHeight, kWidth, canvas);
    const TestWordProbe fixed = drawTestWordWin(16, baker, 40, kHeight, kWidth, canvas);
    qvGlyphBakerDestroy(baker);
    writeRgbaDumpFile(run.fileText("font_size_check.rgba"), canvas, kWidth, kHeight);
    printScenarioLineWin("UITEST ASSERT font_size_check: sizePt=" + scenarioValue(12.0) + " fit=" + scenarioValue(1.0) +
                         " oldPx(バグ)=12 newPx(修正後)=16");
    printScenarioLineWin("UITEST ASSERT font_size_check: OLD glyphMaxH=" + scenarioValue(int64_t{old.tallest}) +
                         "px totalAdvanceW=" + scenarioFloatWin(old.totalAdvance) + "px");
    printScenarioLineWin("UITEST ASSERT font_size_check: NEW glyphMaxH=" + scenarioValue(int64_t{fixed.tallest}) +
                         "px totalAdvanceW=" + scenarioFloatWin(fixed.totalAdvance) + "px");
    printScenarioLineWin(
        "UITEST ASSERT font_size_check: 参考(growTextEditHwndForContentログ)'test'の箱 L.w=26 L.bh=17.875 design px @ "
        "fit=1.0");
    exitScenarioWin(0);
}

// ----- Rich runs, line separators and mouse selection ---------------------------------------------

void scenarioTextPasteCaretSizeMixedColorWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT text_paste_caret_size_mixed_color: ";
    const std::shared_ptr<LayoutDoc> doc = layoutDocOrFail("UITEST FAIL text_paste_caret_size_mixed_color: no doc");
    // Declared at 48 pt on purpose. The text is set to 24 pt below, so a caret or box still based
    // on the declared size comes out about twice as tall.
    const std::string id = doc->addAnnotation(textObject("", 900, 900, 48), true);
    beginTextEditWin(id, 0, 0, true, false);
    const HWND edit = gTextEditHwnd;
    if (!edit) failAndExitWin("UITEST FAIL text_paste_caret_size_mixed_color: no edit hwnd");

    const std::string typed = "Ligand: Immunoglobulin M (IgM)";
    typeText(typed);
    // Size and colour are set in separate calls with different ranges: 24 pt on the whole text,
    // then red on the first eight characters, "Ligand: ". Runs should therefore differ in colour
    // but not in size.
    selectChars(0, GetWindowTextLengthW(edit));
    setTextEditCharFormatWin(edit, std::nullopt, 24.0, gLayoutFit);
    selectChars(0, 8);
    setTextEditCharFormatWin(edit, std::string("#ff0000"), std::nullopt, gLayoutFit);
    selectChars(0, 0);
    // The formats were set directly on the control, so the live runs are synchronised before they
    // are read below.
    syncTextEditLiveRunsWin();

    std::vector<double> sizes;
    std::vector<std::string> colors;
    for (const TextLayout::FlatRun& r : *gTextEditLiveRuns) {
        sizes.push_back(r.sizePt);
        colors.push_back(r.color);
    }
    printScenarioLineWin(p + "runs sizePt=" + scenarioList(sizes) + " color=" + scenarioList(colors) +
                         " (expect sizePtが全て24・colorが混在)");

    const std::optional<Annotation> annot = findAnnotationByIdWin(doc->activePage().annotsList(), id);
    if (!annot) failAndExitWin("UITEST FAIL text_paste_caret_size_mixed_color: annot missing");
    const LiveEditTextWin live = layoutLiveEditTextWin(*annot);
    // The yardstick is the same text in a single colour at 24 pt. Its height should nearly match
    // the preview's, because colour alone does not change the height of a line.
    TextLayout::Model reference;
    reference.text = RichTextCodec::plainText(*gTextEditLiveRuns);
    reference.sizePt = 24;
    reference.color = "#000000";
    reference.align = "left";
    const double referenceBh = TextLayout::layout(reference).bh;
    const double previewBh =
        TextLayout::layout(AnnotTextEdit::previewModel(*annot, *gTextEditLiveRuns, false, 1.0)).bh;
    printScenarioLineWin(p + "live.bh=" + scenarioValue(previewBh) + " reference24pt.bh=" + scenarioValue(referenceBh) +
                         " (expect ほぼ一致・不一致なら宣言48pt相当=参照の2倍付近になっているキャレット2倍バグ)");
    printScenarioLineWin(p + "caretPts=" + scenarioValue(caretPointCount(live)) + " (expect 4)");

    endTextEditWin();
    const std::optional<Annotation> committed = findAnnotationByIdWin(doc->activePage().annotsList(), id);
    // Read after the commit: the object's own size should have moved from 48 to 24 even though its
    // runs differ in colour. -1 stands for a missing object or size.
    const double size = committed && committed->size ? *committed->size : -1.0;
    printScenarioLineWin(p + "committed a.size=" + scenarioValue(size) +
                         " (expect 24、色混在でも実サイズへ同期されること・古い宣言48のまま据え置かれてはいけない)");
    exitScenarioWin(0);
}

void scenarioTextUnicodeLineSeparatorsWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT text_unicode_line_separators: ";
    // Called only for its effect: the scenario stops here if no document can be had, and the
    // returned pointer is not used.
    layoutDocOrFail("UITEST FAIL text_unicode_line_separators: no doc");
    const TextLinesProbe lf = textLinesForSeparatorWin("\n");
    printScenarioLineWin(p + "LF基準 lines=" + scenarioValue(lf.lines) + " bh=" + scenarioValue(lf.bh) +
                         " (expect lines=2)");
    // The line feed sets the reference. It must itself give two lines, otherwise matching it would
    // prove nothing about the others.
    bool ok = lf.lines == 2;
    const std::vector<std::pair<const char*, const char*>> separators{
        {"CR", "\r"},
        {"CRLF", "\r\n"},
        {"VT_U000B", "\v"},
        {"FF_U000C", "\f"},
        {"NEL_U0085", "\u0085"},
        {"LS_U2028", "\u2028"},
        {"PS_U2029", "\u2029"},
    };
    for (const auto& [label, separator] : separators) {
        const TextLinesProbe probe = textLinesForSeparatorWin(separator);
        // A separator passes when it gives two lines and the height of the line feed case, with
        // 0.01 allowed for rounding. CRLF must count as one break; taken as two it would give a
        // third line.
        const bool same = probe.lines == 2 && std::abs(probe.bh - lf.bh) < 0.01;
        // The result is only accumulated, so one failing separator does not keep the rest from
        // being tested and logged.
        ok = ok && same;
        printScenarioLineWin(p + label + " lines=" + scenarioValue(probe.lines) + " bh=" + scenarioValue(probe.bh) +
                             " (expect lines=2 bh=" + scenarioValue(lf.bh) + ") -> " + (same ? "OK" : "FAIL"));
    }
    // The same check for a text that carries markup. Here the separator has to survive the
    // conversion of the runs to HTML and back to lines.
    const int64_t richLines =
        static_cast<int64_t>(TextLayout::layout(TextLayout::makeTextLayoutModel(separatorRichText())).lineTops.size());
    ok = ok && richLines == 2;
    printScenarioLineWin(p + "rich(html)経路 VT lines=" + scenarioValue(richLines) + " (expect 2) -> " +
                         (richLines == 2 ? "OK" : "FAIL"));
    printScenarioLineWin(p + "総合 -> " + (ok ? "OK" : "FAIL"));
    // Unlike the other scenarios here, this one hands its combined result to the exit call, so a
    // failure does not depend on someone reading the log.
    exitWithVerdictWin(ok);
}

void scenarioTextMouseSelectWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT text_mouse_select: ";
    // Selects a word with the mouse inside an open editor, styles it, and checks that the style
    // reaches that word alone in the committed object.
    ensureDefaultLayoutDocWin();
    buildLayoutChromeTile();
    startNewTextAt100();
    const HWND edit = gTextEditHwnd;
    if (!edit) failAndExitWin("UITEST FAIL text_mouse_select: no edit hwnd");
    typeText("Hello World");
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::optional<std::string> id = gTextEditingAnnotId;
    // The object must be found here, because the next line dereferences the lookup without a test.
    if (!doc || !id || !doc->annotationSlot(*id)) failAndExitWin("UITEST FAIL text_mouse_select: no annot");
    const Annotation annot = *doc->annotation(*id);
    const LiveEditTextWin live = layoutLiveEditTextWin(annot);
    const TextLayout::Result box = TextLayout::layout(TextLayout::makeTextLayoutModel(live.live));

    const double zoom = gLayoutFit;
    const double editorTop = textEditTopInsetWin(edit);
    // In "Hello World" the W is at position 6 and the text ends at 11, so a drag between these two
    // points should select exactly "World". Both points are worked out before the mouse is used,
    // from the current fit and layout.
    const auto char6 = editCharClientPointWin(6, edit, zoom, box, editorTop, annot);
    const auto char11 = editCharClientPointWin(11, edit, zoom, box, editorTop, annot);
    printScenarioLineWin("UITEST DEBUG text_mouse_select: char6=" + pointText(char6) + " char11=" + pointText(char11) +
                         " fit=" + scenarioFloatWin(gLayoutFit));

    const HWND layout = gLayoutHwnd;
    // Pressing inside the text must place the caret and keep the session open. If it ended the
    // edit, the drag that follows would have no editor to select in.
    sendLButtonDownWin(layout, char6.first, char6.second);
    printScenarioLineWin(p + "押下後も編集継続 editingId=" + optionalTextWin(gTextEditingAnnotId) +
                         " (expect 非nil。以前はここで確定して編集が終了していた)");
    sendMouseDragMoveWin(layout, char11.first, char11.second);
    sendLButtonUpWin(layout, char11.first, char11.second);
    // The handle is read again, as the mouse messages could have closed the editor. In that case
    // the range prints as -1..-1 and the highlight count as 0.
    const HWND editNow = gTextEditHwnd;
    const std::pair<LONG, LONG> selection = editNow ? selectedRange(editNow) : std::pair<LONG, LONG>{-1, -1};
    printScenarioLineWin(p + "ドラッグ選択 cpMin=" + scenarioValue(int64_t{selection.first}) +
                         " cpMax=" + scenarioValue(int64_t{selection.second}) + " (expect 6..11 = \"World\")");

    const std::optional<Annotation> current = doc->annotation(*id);
    const int64_t highlights =
        current && editNow ? static_cast<int64_t>(layoutLiveEditTextWin(*current).selection.size()) : 0;
    printScenarioLineWin(p + "選択ハイライト矩形数=" + scenarioValue(highlights) + " (expect >=1)");
    dumpLayout(run, "01_mouse_selected");

    // Bold goes through the toolbar command and red straight to the control. Both rely on the
    // selection left by the drag, so nothing may move it in between.
    layoutToolbarCommandWin("lt:style:bold");
    if (editNow) setTextEditCharFormatWin(editNow, std::string("#ff0000"), std::nullopt, gLayoutFit);
    syncTextEditLiveRunsWin();
    dumpLayout(run, "02_partial_style_applied");

    endTextEditWin();
    const std::optional<Annotation> committed = findAnnotationByIdWin(doc->activePage().annotsList(), *id);
    // The runs come from the committed object, not from the editor, so they show what was really
    // stored. A missing object leaves the list empty.
    const std::vector<TextLayout::FlatRun> runs =
        committed ? AnnotTextEdit::styledRuns(*committed) : std::vector<TextLayout::FlatRun>{};
    for (const TextLayout::FlatRun& r : runs)
        printScenarioLineWin(p + "run='" + r.text + "' bold=" + scenarioValue(r.bold) + " color=" + r.color);
    const std::optional<TextLayout::FlatRun> hello = runContaining(runs, "Hello");
    const std::optional<TextLayout::FlatRun> world = runContaining(runs, "World");
    printScenarioLineWin(p + "helloBold=" + scenarioValue(hello && hello->bold) + "(expect false) worldBold=" +
                         scenarioValue(world && world->bold) + "(expect true) worldColor=" +
                         (world ? world->color : std::string("??")) + "(expect #ff0000)");
    dumpLayout(run, "01_after_commit");
    exitScenarioWin(0);
}
