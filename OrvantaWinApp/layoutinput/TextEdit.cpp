/*
 * Runs an in-place text edit from opening to commit: an invisible rich edit control is sized and
 * placed over the annotation, loaded with its text as styled runs, and read back at the end.
 * beginTextEditWin first commits an edit that is still open, then builds and loads the control,
 * and only after that sets the handle and id globals that mark an edit as open. While the user
 * types, the subclass procedure and the notification handler pass changes on to the caret, run and
 * input method code. endTextEditWin reads the runs, clears the globals, destroys the control and
 * then writes, reverts or deletes.
 */
#include "OrvantaWinApp/layoutinput/TextEdit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutinput/TextEditCaret.h"
#include "OrvantaWinApp/layoutinput/TextEditIme.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "OrvantaWinApp/layoutinput/TextEditState.h"
#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/annot/ShapeText.h"

namespace {

// The assert pins the exact bits, so a change to this list has to be made in both places.
// ES_AUTOHSCROLL is left out because createTextEditHwnd adds it per control.
constexpr DWORD kEditStyle = WS_POPUP | WS_BORDER | ES_MULTILINE | ES_NOHIDESEL | ES_WANTRETURN;
static_assert(kEditStyle == 0x80801104);
// A rich edit control sends none of these notifications until its event mask asks for them;
// handleTextEditNotifyWin depends on the last two.
constexpr DWORD kEventMask = ENM_CHANGE | ENM_REQUESTRESIZE | ENM_SELCHANGE;
static_assert(kEventMask == 0xC0001);

// Rounds a pixel size up so that a fraction does not cut into the text: 50.2 gives 51. NaN and
// infinity give 0, and the clamp keeps the value in the range of int32_t, outside which the cast
// would be undefined.
int32_t ceilToInt32(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::clamp(std::ceil(v), -2147483520.0, 2147483520.0));
}

// Empty text counts as blank too, because the search then also ends in npos.
bool isBlankText(const std::string& plain) { return plain.find_first_not_of(" \t\r\n") == std::string::npos; }

void invalidateLayout() {
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
}

// The slot of the annotation in a page copy, when it is there.
std::optional<size_t> slotIn(const Layout& page, const std::string& id) {
    // The index is good only for this copy of the page; after another commit it has to be looked
    // up again.
    const SharedList<Annotation>& list = page.annotsList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    return std::nullopt;
}

// The shape's text becomes the runs, or loses its text and markup when they
// are only white space.
void commitShapeTextRuns(LayoutDoc& doc, const std::string& id, const std::vector<TextLayout::FlatRun>& runs) {
    Layout page = doc.currentLayout();
    const std::optional<size_t> slot = slotIn(page, id);
    // An id that is not in the page leaves the document uncommitted.
    if (!slot) return;
    page.annots->set(*slot, AnnotTextEdit::editedAnnotation(page.annotsList()[*slot], runs, true));
    doc.commitCurrentLayout(std::move(page));
}

// Makes the object the whole selection in two commits, first the set and then the single selected
// id.
void commitSelectionOf(LayoutDoc& doc, const std::string& id) {
    Layout page = doc.currentLayout();
    page.selSet = std::vector<std::string>{id};
    doc.commitCurrentLayout(std::move(page));
    // The first commit moved the page away, so it has to be fetched again before sel can be set.
    page = doc.currentLayout();
    page.sel = id;
    doc.commitCurrentLayout(std::move(page));
}

// Puts the edit globals back to their idle values, which also stops the caret timer and drops its
// tile. gTextEditShapeMode and gTextEditingIsNew are left alone because endTextEditWin still needs
// them to decide how to write the result.
void clearEditState() {
    gTextEditHwnd = nullptr;
    gTextEditingAnnotId = std::nullopt;
    stopTextEditCaretBlinkWin();
    gTextEditLastAppliedFit = std::nullopt;
    gTextEditLiveDraw = false;
    gTextEditLiveRuns = std::vector<TextLayout::FlatRun>();
    gTextEditSelDragAnchor = std::nullopt;
    gTextEditLiveBox = std::nullopt;
    gLastTextStyleStateWin = std::nullopt;
    gTextEditCompStr = std::string();
    gTextEditInComposition = false;
    gTextEditCompBaseRuns = std::vector<TextLayout::FlatRun>();
    gTextEditCompBaseCaret = 0;
}

}  // namespace

HWND createTextEditHwnd(bool autoHScroll) {
    const LayoutFieldHostWin host = layoutFieldHostWin();
    if (!host.hwnd) {
        dlog("createTextEditHwnd: layoutFieldHostWin().hwnd is nil");
        return nullptr;
    }
    // Msftedit.dll registers the RICHEDIT50W window class, so it must be loaded before the first
    // control is created. It is tried once per run; if loading fails, CreateWindowExW finds no
    // class and the function returns null.
    static bool libraryTried = false;
    if (!libraryTried) {
        libraryTried = true;
        LoadLibraryW(u"Msftedit.dll");
    }
    const DWORD style = kEditStyle | (autoHScroll ? ES_AUTOHSCROLL : 0);
    // The 10 by 10 size is only a start; beginTextEditWin places the control once the zoom and
    // insets are known.
    const HWND control = CreateWindowExW(WS_EX_TOOLWINDOW, u"RICHEDIT50W", u"", style, 0, 0, 10, 10, host.hwnd,
                                         nullptr, gHInstance, nullptr);
    if (!control) return nullptr;
    // The class procedure must be saved before it is replaced below, since textEditSubclassProcWin
    // forwards to it. One copy serves later controls of the same class.
    if (!gRichEditOrigProc.get())
        gRichEditOrigProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&textEditSubclassProcWin));
    SendMessageW(control, EM_SETEVENTMASK, 0, static_cast<LPARAM>(kEventMask));
    // Without margins the control's x positions start at the text's left edge, which
    // layoutLiveEditTextWin relies on when it divides them by the zoom.
    SendMessageW(control, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    return control;
}

void beginTextEditWin(const std::string& annotationId, double clickX, double clickY, bool caretAtEnd, bool isNew) {
    // Must come before the next line: ending the previous edit still reads its own
    // gTextEditingIsNew.
    endTextEditWin();
    gTextEditingIsNew = isNew;
    // Forgets the last height, so that the new control's first resize request is not taken for a
    // repeat.
    gTextEditRequestedClientHeight = std::nullopt;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !doc->annotationSlot(annotationId)) {
        dlog("beginTextEditWin: guard1 failed id=" + annotationId + " hasDoc=" + (doc ? "true" : "false") +
             " idx=nil");
        return;
    }
    const Annotation annotation = *doc->annotation(annotationId);
    const bool shapeMode = ShapeText::canHoldText(annotation.type);
    gTextEditShapeMode = shapeMode;
    if (annotation.type != "text" && !shapeMode) {
        dlog("beginTextEditWin: guard2 failed type=" + annotation.type.value_or("nil"));
        gTextEditShapeMode = false;
        return;
    }

    double boxW = 0, boxH = 0;
    if (shapeMode) {
        const ShapeText::Placement box = ShapeText::editPlacement(annotation);
        boxW = box.innerW;
        boxH = TextLayout::layout(ShapeText::layoutModel(annotation)).bh;
    } else {
        // A width of 2 or less is treated as not yet set. beginTextCreateWin stores exactly 2, so
        // a new text is edited in a box 120 wide; a missing or zero height becomes 30.
        boxW = annotation.w.value_or(0) > 2 ? *annotation.w : 120;
        boxH = annotation.h.value_or(0) > 0 ? *annotation.h : 30;
    }
    const std::vector<TextLayout::FlatRun> runs =
        shapeMode ? ShapeText::styledRuns(annotation) : AnnotTextEdit::styledRuns(annotation);
    const AnnotTextEdit::CaretStyle style = textEditCaretStyle(annotation, shapeMode);
    const double topInset =
        TextLayout::layout(AnnotTextEdit::previewModel(annotation, runs, shapeMode, 1.0)).topInset;

    // Auto-width text must not wrap, so it gets horizontal scrolling; a missing flag counts as
    // auto width.
    const HWND control = createTextEditHwnd(annotation.autoWidth.value_or(true));
    if (!control) {
        dlog("beginTextEditWin: createTextEditHwnd returned nil");
        gTextEditShapeMode = false;
        return;
    }
    gTextEditLiveDraw = true;
    // Alpha 0 makes the control invisible while it can still hold the focus and answer position
    // queries. The layered style has to be set first, or the alpha call fails.
    SetWindowLongPtrW(control, GWL_EXSTYLE, GetWindowLongPtrW(control, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(control, 0, 0, LWA_ALPHA);

    const TextEditOriginWin origin = textEditScreenOriginWin(annotation, topInset, shapeMode);
    gTextEditOriginX = origin.screenX;
    gTextEditOriginY = origin.screenY;
    gTextEditBaseLeftDesign = origin.leftDesign;
    gTextEditBaseGlyphTopDesign = origin.glyphTopDesign;

    const float zoom = gLayoutFit;
    const int topPad = textEditTopInsetWin(control);
    // The origin lies at the top of the glyphs, so the inset above them is taken off the height,
    // and the control's own top padding is added and the window moved up by it. With zoom 2, a box
    // 120 by 30, topInset 5 and topPad 1, the control is 240 by 51 pixels. The minimums are 24
    // wide and 4 high before padding.
    const int32_t width = ceilToInt32(std::max(static_cast<double>(zoom) * boxW, 24.0));
    const int32_t height = ceilToInt32(std::max((boxH - topInset) * zoom, 4.0) + topPad);
    placeTextEditControlWin(control, origin.screenX, origin.screenY - topPad, width, height);

    SetWindowTextW(control, u"");
    const std::string alignment =
        shapeMode ? ShapeText::align(annotation) : annotation.textAlign.value_or(std::string("left"));
    loadTextEditRunsWin(control, runs, annotation, style, zoom, true, alignment);

    // Set only after the runs are loaded: until then handleTextEditNotifyWin does not recognise
    // the control and ignores the selection and resize messages that loading causes.
    gTextEditHwnd = control;
    gTextEditingAnnotId = annotationId;
    gTextEditCaretOn = true;
    buildTextCaretTileWin();
    if (const HWND layout = gLayoutHwnd; layout) SetTimer(layout, kTextEditCaretTimerId, kTextEditCaretPeriodMs, nullptr);
    gTextEditLastAppliedFit = zoom;
    gTextEditLiveRuns = runs;
    ShowWindow(control, SW_SHOW);
    SetFocus(control);

    // Turns the click from design to layout window coordinates, so 100 at zoom 1.5 with offset 40
    // becomes 190. If the caret is wanted at the end, or no client point comes back, the caret
    // goes after the last character.
    std::optional<POINT> client;
    if (!caretAtEnd)
        client = textEditClientPointWin(gLayoutOffX + static_cast<float>(clickX) * zoom,
                                        gLayoutOffY + static_cast<float>(clickY) * zoom);
    if (client) {
        const LRESULT i = SendMessageW(control, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&*client));
        setTextEditSelectionRangeWin(control, {static_cast<LONG>(i), static_cast<LONG>(i)});
    } else {
        const LONG end = GetWindowTextLengthW(control);
        setTextEditSelectionRangeWin(control, {end, end});
    }
    syncTextEditLiveRunsWin();
    rebuildAnnotGeom();
    // The overlay depends on which text is being edited, so the frame of a text that is the only
    // selection disappears here.
    rebuildSelOverlay();
    buildLayoutChromeTile();
    invalidateLayout();
}

void beginTextCreateWin(double x, double y) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) {
        dlog("beginTextCreateWin: gLayoutDoc is nil");
        return;
    }
    // Taken before the text is added, so that endTextEditWin can drop an untouched new text by
    // reverting to this step.
    doc->pushUndo();
    Annotation a;
    a.type = "text";
    a.text = std::string();
    a.autoWidth = true;
    a.w = 2;
    a.x = x;
    a.y = y;
    a.rotation = 0;
    a.textAlign = "left";
    a.color = gLayoutToolStroke.get();
    a.size = gToolFontSize.get();
    a.fillColor = gLayoutToolFill.get();
    a.bold = gTextStyleDefaultBold.get();
    a.italic = gTextStyleDefaultItalic.get();
    a.script = gTextStyleDefaultScript.get();
    const std::string id = doc->addAnnotation(std::move(a), true);
    // The click point is unused because the caret goes to the end. The last argument marks the
    // text as new, which keeps endTextEditWin from taking a second undo step.
    beginTextEditWin(id, 0, 0, true, true);
}

void endTextEditWin() {
    const HWND control = gTextEditHwnd;
    const std::optional<std::string> editing = gTextEditingAnnotId;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!control || !editing || !doc) return;
    const std::string id = *editing;
    // The runs must be read while the control still exists, at the zoom that turns its font sizes
    // back into design sizes.
    const std::vector<TextLayout::FlatRun> runs = readTextEditRunsWin(control, gLayoutFit);
    // Comes before the window is hidden and destroyed: that takes the focus away and can call this
    // function again through EN_KILLFOCUS, which then finds no open edit and returns.
    clearEditState();
    ShowWindow(control, SW_HIDE);
    DestroyWindow(control);
    const bool shapeMode = gTextEditShapeMode;
    gTextEditShapeMode = false;
    // An object that went away while it was edited takes nothing: no text
    // is written and no undo step is taken or reverted.
    const bool exists = doc->annotationSlot(id).has_value();

    // A shape stays when its text is emptied; only its text goes, so there is no delete or revert
    // on this path.
    if (shapeMode) {
        if (exists) {
            doc->pushUndo();
            commitShapeTextRuns(*doc, id, runs);
        }
        rebuildAnnotGeom();
        rebuildSelOverlay();
        buildLayoutChromeTile();
        invalidateLayout();
        return;
    }
    if (exists) {
        if (!isBlankText(RichTextCodec::plainText(runs))) {
            // An existing text needs its own undo step before the change; a new one already has
            // the step from its creation.
            if (!gTextEditingIsNew) doc->pushUndo();
            Layout page = doc->currentLayout();
            if (const std::optional<size_t> slot = slotIn(page, id)) {
                Annotation changed = page.annotsList()[*slot];
                AnnotTextEdit::applyRuns(changed, runs);
                page.annots->set(*slot, std::move(changed));
                doc->commitCurrentLayout(std::move(page));
            }
        } else if (gTextEditingIsNew) {
            // A new text left blank goes away together with its creation, as if it had never been
            // added.
            doc->revertToLastUndo();
        } else {
            // deleteSelection works on the selection, so the emptied text has to be the only
            // selected object first.
            commitSelectionOf(*doc, id);
            doc->deleteSelection();
        }
    }
    gTextEditingIsNew = false;
    redrawLayoutAfterEdit(true);
}

void endTextEditAndSelectWin() {
    const std::optional<std::string> editing = gTextEditingAnnotId;
    if (!editing) return;
    // Copied because endTextEditWin clears the global. The object may be gone afterwards, as a
    // text left blank is, and then no selection is made.
    const std::string id = *editing;
    endTextEditWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !doc->annotationSlot(id)) return;
    commitSelectionOf(*doc, id);
    Layout page = doc->currentLayout();
    page.groupFocusId = std::nullopt;
    doc->commitCurrentLayout(std::move(page));
    rebuildSelOverlay();
    buildLayoutChromeTile();
    invalidateLayout();
}

bool handleTextEditNotifyWin(const NMHDR* header) {
    const HWND control = gTextEditHwnd;
    if (!header || !control || header->hwndFrom != control) return false;
    switch (header->code) {
        case EN_SELCHANGE: textEditSelectionChangedWin(); return true;
        case EN_REQUESTRESIZE: {
            const RECT& rc = reinterpret_cast<const REQRESIZE*>(header)->rc;
            const int32_t requested = rc.bottom - rc.top;
            // A request for the height already recorded is answered without reading the runs
            // again. With rc from 10 to 58 the height is 48; the first request passes because no
            // height is stored yet.
            if (gTextEditRequestedClientHeight.get() == requested) return true;
            gTextEditRequestedClientHeight = requested;
            syncTextEditLiveRunsWin();
            return true;
        }
        default: return false;
    }
}

LRESULT textEditSubclassProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Line feed, carriage return and escape characters are swallowed here and do not reach the
    // control as WM_CHAR.
    if (message == WM_CHAR && (wParam == 10 || wParam == 13 || wParam == 27)) return 0;
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        // Escape commits the text instead of discarding it. The window is destroyed inside this
        // call, so hwnd must not be used afterwards.
        endTextEditWin();
        return 0;
    }
    const WNDPROC original = gRichEditOrigProc;
    if (!original) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_IME_STARTCOMPOSITION:
            // Runs before the control handles the message, so it meets the text as it was before
            // the composition. The end and update cases below call the control first and work on
            // the result.
            beginTextEditCompositionWin(hwnd);
            return CallWindowProcW(original, hwnd, message, wParam, lParam);
        case WM_IME_ENDCOMPOSITION: {
            const LRESULT result = CallWindowProcW(original, hwnd, message, wParam, lParam);
            endTextEditCompositionWin();
            return result;
        }
        case WM_IME_COMPOSITION: {
            const LRESULT result = CallWindowProcW(original, hwnd, message, wParam, lParam);
            updateTextEditImeCompositionWin(hwnd);
            recomposeTextEditLiveRunsWin();
            return result;
        }
        default: return CallWindowProcW(original, hwnd, message, wParam, lParam);
    }
}

// True from the moment beginTextEditWin has its control until clearEditState; without it no caret
// tile is built.
bool textEditLiveDrawWin() { return gTextEditLiveDraw; }

bool textEditShapeModeWin() { return gTextEditShapeMode; }

std::optional<int32_t> textEditSelDragAnchorWin() { return gTextEditSelDragAnchor; }

void setTextEditClickCandidateWin(std::optional<std::string> id) { gTextEditClickCandidateId = std::move(id); }

double currentCompRedScaleWin() { return gCompRedScale; }
