/*
 * Drives the layout window's in-place text editor with window messages and reads back what it
 * holds. A double click is meant to open the editor; typing and selecting then go to whatever
 * handle gTextEditHwnd holds at that moment and do nothing when it is null. Page selection is
 * changed by copying the document's current layout, altering the copy and committing it. The
 * remaining helpers build sample objects, look up annotations and runs, and format values for the
 * log.
 */
#include "OrvantaWinApp/scenarios/TextEditScenarioSupport.h"

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/text/RichTextCodec.h"

namespace text_scenario {

namespace {

constexpr int64_t kLayoutDumpW = 1400;
constexpr int64_t kLayoutDumpH = 900;

void commitSelection(std::optional<std::string> sel, std::vector<std::string> selSet) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    Layout page = doc->currentLayout();
    page.sel = std::move(sel);
    page.setSelSetList(std::move(selSet));
    // The page above is a copy, so the new selection reaches the document only through this
    // commit.
    doc->commitCurrentLayout(std::move(page));
}

}  // namespace

void dumpLayout(const ScenarioRun& run, const std::string& name) {
    dumpLayoutRenderRGBAWin(run.outDir, name, kLayoutDumpW, kLayoutDumpH);
}

std::pair<int32_t, int32_t> startNewTextAt100() {
    const std::pair<int32_t, int32_t> point = designToLayoutClientWin(100, 100);
    sendDoubleClickWin(gLayoutHwnd, point.first, point.second);
    return point;
}

void typeText(std::string_view text) {
    if (const HWND edit = gTextEditHwnd) sendTextCharsWin(edit, text);
}

// Positions count UTF-16 units and last is exclusive: (0, 3) selects three characters, and equal
// values just place the caret.
void selectChars(LONG first, LONG last) {
    const HWND edit = gTextEditHwnd;
    if (!edit) return;
    CHARRANGE range{first, last};
    SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

std::pair<LONG, LONG> selectedRange(HWND edit) {
    CHARRANGE range{0, 0};
    SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return {range.cpMin, range.cpMax};
}

std::u16string editControlText(HWND edit) {
    const int length = GetWindowTextLengthW(edit);
    if (length <= 0) return {};
    // One extra unit leaves room for the terminator GetWindowTextW writes. The reported length may
    // exceed the real one, so the string is then cut to the count actually copied, which leaves
    // the terminator out.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const int copied = GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return text;
}

Annotation textObject(const std::string& text, double x, double y, double size) {
    Annotation a;
    a.type = "text";
    a.text = text;
    a.x = x;
    a.y = y;
    a.w = 2;
    a.autoWidth = true;
    a.size = size;
    a.color = "#000000";
    a.textAlign = "left";
    a.rotation = 0;
    return a;
}

std::shared_ptr<LayoutDoc> layoutDocOrFail(std::string_view failLine) {
    ensureDefaultLayoutDocWin();
    std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Callers use the returned pointer without a check of their own, so a missing document has to
    // stop the run here.
    if (!doc) failAndExitWin(failLine);
    return doc;
}

// Returns a copy, so edits made to the document afterwards do not show in it; look the object up
// again after each commit.
std::optional<Annotation> findAnnotationByIdWin(const SharedList<Annotation>& annots, const std::string& id) {
    for (const Annotation& a : annots)
        if (a.id == id) return a;
    return std::nullopt;
}

std::optional<TextLayout::FlatRun> runContaining(const std::vector<TextLayout::FlatRun>& runs, std::string_view word) {
    // The word must lie within one run. If formatting splits "World" into "Wo" and "rld", neither
    // run matches.
    for (const TextLayout::FlatRun& r : runs)
        if (r.text.find(word) != std::string::npos) return r;
    return std::nullopt;
}

int64_t caretPointCount(const LiveEditTextWin& live) {
    return live.caret ? static_cast<int64_t>(live.caret->size()) : 0;
}

std::string pointText(std::pair<int32_t, int32_t> point) {
    return "(" + std::to_string(point.first) + ", " + std::to_string(point.second) + ")";
}

void selectOnly(const std::string& id) { commitSelection(id, {id}); }

void clearSelection() { commitSelection(std::nullopt, {}); }

TextLayout::Result textBox(const Annotation& annotation) {
    const std::vector<TextLayout::FlatRun> runs = AnnotTextEdit::styledRuns(annotation);
    const AnnotTextEdit::CaretStyle style = AnnotTextEdit::caretStyle(annotation);
    TextLayout::Model model;
    const std::string plain = RichTextCodec::plainText(runs);
    // An object without text is laid out as one blank, so the box is still measured from a line in
    // the caret's style.
    model.text = plain.empty() ? " " : plain;
    if (!runs.empty()) model.html = RichTextCodec::html(runs);
    model.sizePt = style.sizePt;
    model.color = style.color;
    model.bold = style.bold;
    model.italic = style.italic;
    model.script = style.script;
    model.align = "left";
    model.opacity = 1;
    return TextLayout::layout(model);
}

std::string cursorNameWin(uintptr_t cursor) {
    switch (cursor) {
        case IDC_ARROW: return "ARROW";
        case IDC_IBEAM: return "IBEAM";
        case IDC_CROSS: return "CROSS";
        case IDC_SIZEALL: return "SIZEALL";
        case IDC_SIZENWSE: return "SIZENWSE";
        case IDC_SIZENESW: return "SIZENESW";
        case IDC_SIZEWE: return "SIZEWE";
        case IDC_SIZENS: return "SIZENS";
        case 0: return "NIL";
        default: return "OTHER";
    }
}

}  // namespace text_scenario
