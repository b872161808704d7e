/*
 * Handles the messages of the layout window: painting the page, the mouse gestures on it and on
 * the chrome around it, context menus, wheel, and closing by hiding. layoutProc makes the document
 * owning the window current, counts nesting, and hands over to layoutMessage, which passes the
 * mouse range on to mouseMessage. A press offers itself to one handler after another until one
 * takes it, and the state it leaves in the document globals decides where later moves and the
 * release go. Handlers change that state, rebuild the affected tiles and invalidate; drawing waits
 * for WM_PAINT. gMouseCaptured links the press, the release and an unexpected loss of capture.
 */
#include "OrvantaWinApp/layoutwindow/LayoutWindow.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "OrvantaWinApp/layoutwindow/ActiveLayer.h"
#include "OrvantaWinApp/layoutinput/AxisLabelEdit.h"
#include "OrvantaWinApp/layoutinput/BezierNodeMenu.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/DroppedFiles.h"
#include "OrvantaWinApp/export/ExportMenu.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/layoutwindow/LayoutCommands.h"
#include "OrvantaWinApp/layoutinput/LayoutCursors.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutinput/LayoutFrameHitTest.h"
#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/layoutwindow/LayoutPanelRouting.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutwindow/LayoutTileJobs.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutwindow/LayoutViewport.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/MainMenu.h"
#include "OrvantaWinApp/layoutinput/MarqueeTiles.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutinput/ObjectOps.h"
#include "OrvantaWinApp/import/Ocr.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutinput/TextEditCaret.h"
#include "OrvantaWinApp/layoutinput/TextEditMouse.h"
#include "OrvantaWinApp/layoutinput/ToolbarPopups.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "base/NumberFormat.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

// The desk's grey around the page.
constexpr Float4 kLayoutClearColor(233 / 255.0f, 237 / 255.0f, 241 / 255.0f, 1);
// A frame slower than this to build or to present is logged.
constexpr double kFrameBudgetMs = 16.0;
// A pressed tab becomes a drag once the pointer has left this square.
constexpr float kTabDragThreshold = 3;
// Shift+wheel may scroll one centimetre past the page's left edge.
constexpr float kWheelScrollStep = 40;
// The zoom is multiplied by this once per wheel notch.
constexpr double kWheelZoomStep = 1.05;

// A tab's chrome hit has this prefix followed by its layout index, such as "ltab:2"; "ltab:new"
// shares the prefix but is the button that adds a tab.
constexpr std::string_view kTabPrefix = "ltab:";

std::string flag(bool value) { return value ? "true" : "false"; }
std::string decimal(float value) { return base::formatShortestFloatWithFraction(value); }

void invalidate(HWND hwnd) {
    // InvalidateRect with a null handle would repaint the windows of the whole desktop, so a
    // window that does not exist is skipped here. FALSE leaves the background unerased, since the
    // next frame covers it.
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void invalidateLayout() { invalidate(gLayoutHwnd); }

// Mouse messages carry client coordinates while popup menus are placed in screen coordinates. The
// signed macros matter because positions can be negative on a monitor left of or above the primary
// one.
POINT screenPoint(HWND hwnd, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &p);
    return p;
}

// Reads the whole rest of the id as one number, or gives nothing: "ltab:12" yields 12, while
// "ltab:", "ltab:new" and "ltab:3x" are rejected, as is a number too large for int64_t.
std::optional<int64_t> decimalAfter(std::string_view id, std::string_view prefix) {
    if (!id.starts_with(prefix)) return std::nullopt;
    const std::string_view digits = id.substr(prefix.size());
    int64_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return n;
}

// Returns a copy, so the caller may keep the rectangle even when the chrome is rebuilt and its hit
// list replaced.
std::optional<UIHit> chromeHitNamed(std::string_view id) {
    for (const UIHit& hit : gLayoutChrome->hits)
        if (hit.id == id) return hit;
    return std::nullopt;
}

std::optional<UIHit> chromeHitAt(float x, float y) { return layoutChromeHitAtWin(gLayoutChrome->hits, x, y); }

// True while one of the page gestures is under way. Tab, slider and scrollbar drags are left out,
// because they move chrome or the view and need no active layer.
bool gestureRunning() {
    return gDragActive.get() || gResizeActive.get() || gRotateActive.get() || gGroupRotateActive.get() ||
           gGroupResizeActive.get() || gEndpointActive.get() || gTextWidthActive.get() || gFramePadActive.get() ||
           gPolyVertexActive.get() || gBezierNodeActive.get() || gBezierNodeControlActive.get() ||
           gBezierCmdVertexActive.get() || gBezierCmdControlActive.get();
}

// Pairs the system capture with the flag that captureLost reads. Capturing without setting the
// flag would leave a gesture unfinished when the capture is taken away.
void captureMouse(HWND hwnd) {
    SetCapture(hwnd);
    gMouseCaptured = true;
}

// Looks on the active page only and returns a copy; later changes to the document do not show in
// it.
std::optional<Annotation> annotationOnPage(const LayoutDoc& doc, const std::string& id) {
    for (const Annotation& a : doc.activePage().annotsList())
        if (a.id == id) return a;
    return std::nullopt;
}

// ----- Paint, size and DPI ---------------------------------------------------------------------

void paintLayout(HWND hwnd) {
    // BeginPaint marks the window's update region as valid, so both ways out must reach EndPaint,
    // and leaving it out would make WM_PAINT arrive again and again.
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    if (!gSwapchain.get()) {
        EndPaint(hwnd, &ps);
        // Embedded in the workspace window, the canvas draws the page.
        if (gLayoutProcDepth == 1) invalidate(gWsHwnd);
        // The request is passed on to the workspace window from the outermost activation only; a
        // paint nested inside another message of this window does not repeat it.
        return;
    }
    using Clock = std::chrono::steady_clock;
    // Building and presenting are timed apart, so that the slow-frame line tells which of the two
    // exceeded the budget.
    const auto t0 = Clock::now();
    const LayoutPaintTiles frame = buildLayoutPaintTiles();
    const auto t1 = Clock::now();
    std::optional<bool> presented;
    if (const std::shared_ptr<D3D11Swapchain> swapchain = gSwapchain; swapchain)
        presented =
            swapchain->presentChangedTiles(frame.tiles, gUIGlyphAtlas.get(), kLayoutClearColor, frame.scissors);
    const auto t2 = Clock::now();
    // Logged while plot settings panels are open. The result reads "nil" when the swapchain was
    // gone by the time the frame had been built, and otherwise shows what presenting returned.
    if (!gPlotSettingsPanels->empty())
        dlog("layoutProc WM_PAINT panels=" + std::to_string(gPlotSettingsPanels->size()) +
             " tileCount=" + std::to_string(frame.tiles.size()) + " swapW=" + std::to_string(gSwapW.get()) +
             " swapH=" + std::to_string(gSwapH.get()) + " presentOk=" +
             (presented ? "Optional(" + flag(*presented) + ")" : std::string("nil")));
    const double buildMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double presentMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    if (buildMs > kFrameBudgetMs || presentMs > kFrameBudgetMs) {
        char times[96];
        std::snprintf(times, sizeof times, "buildLayoutPaintTiles=%.2fms presentLayout=%.2fms", buildMs, presentMs);
        dlog(std::string("layoutProc WM_PAINT slow: ") + times + " tileCount=" + std::to_string(frame.tiles.size()) +
             " gDragActive=" + flag(gDragActive));
    }
    EndPaint(hwnd, &ps);
}

void resizeLayout(HWND hwnd, LPARAM lParam) {
    const int w = LOWORD(lParam), h = HIWORD(lParam);
    // Keeping the last real size means the swapchain is not resized to nothing and gSwapW and
    // gSwapH stay at least 1, which layoutViewportStepWin requires before it settles a frame.
    if (w == 0 || h == 0) return;  // minimised
    if (const std::shared_ptr<D3D11Swapchain> swapchain = gSwapchain; swapchain) swapchain->resize(w, h);
    gSwapW = w;
    gSwapH = h;
    buildLayoutChromeTile();
    invalidate(hwnd);
}

// The low word of wParam is the new DPI and lParam points to the window rectangle the system
// suggests. SetWindowPos can send WM_SIZE before it returns, so resizeLayout may run nested in
// here; gSystemDpi is set first so that it already sees the new value. The rebuild at the end
// covers a move that leaves the size as it was.
void changeDpi(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (const int dpi = LOWORD(wParam); dpi != 0) gSystemDpi = dpi;
    if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam); suggested)
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    buildLayoutChromeTile();
    invalidate(hwnd);
}

std::optional<LRESULT> nonClientHit(HWND hwnd, LPARAM lParam) {
    // The hit test is given the thickness of each visible scrollbar, the track's height for the
    // lower one and its width for the right one. A hidden bar gives no value rather than zero.
    const LayoutScrollbarGeom& bars = gLayoutScrollbarGeom;
    const std::optional<float> bottom = bars.hTrack ? std::optional<float>(bars.hTrack->h) : std::nullopt;
    const std::optional<float> right = bars.vTrack ? std::optional<float>(bars.vTrack->w) : std::nullopt;
    return layoutNonClientHitTestWin(hwnd, lParam, bottom, right);
}

// ----- Background results ----------------------------------------------------------------------

void receiveLayoutTiles(HWND hwnd) {
    const docfield::LayoutTiles results =
        takePendingResultWin(hwnd, gLayoutTileResultLock, &DocumentState::gPendingLayoutTileResults);
    // Each result decides itself whether it still answers its item's latest request.
    for (const auto& [itemId, result] : results)
        applyPendingLayoutTileResultWin(itemId, result.built, result.fcsFolder, result.request, true);
}

// ----- Mouse move ------------------------------------------------------------------------------

void moveTabDrag(float x, float y) {
    // Up to the threshold the press still counts as a click: from a start at x = 100 a move to 103
    // changes nothing, and 104 begins the drag. The test is skipped once dragging, so coming back
    // to the start does not undo it.
    if (!gLayoutTabDragging.get()) {
        if (std::abs(x - gLayoutTabDragStartX) <= kTabDragThreshold &&
            std::abs(y - gLayoutTabDragStartY) <= kTabDragThreshold)
            return;
        gLayoutTabDragging = true;
        // Runs once per drag. The undo step is recorded before the first reordering, so one undo
        // takes back the whole drag however many places the tab passed. The grab offset is the
        // distance from the tab's left edge to the pressed point.
        gLayoutTabDragCurrentIndex = gLayoutTabDragPendingIndex.get();
        if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc; doc) doc->pushUndo();
        if (const std::optional<UIHit> tab =
                chromeHitNamed(std::string(kTabPrefix) + std::to_string(gLayoutTabDragCurrentIndex.get())))
            gLayoutTabDragGrabOffsetX = gLayoutTabDragStartX - tab->x;
    }
    gLayoutTabDragCurrentMouseX = x;
    const std::optional<int64_t> target = layoutTabIndexAtPointWin(x, y);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // The tabs are reordered live. Dragging tab 0 over tab 2 calls moveLayout(0, 2) and makes 2
    // the current index, so further moves over that place do nothing. Away from the tabs there is
    // no target and the order stays.
    if (doc && target && *target != gLayoutTabDragCurrentIndex.get()) {
        doc->moveLayout(gLayoutTabDragCurrentIndex, *target);
        gLayoutTabDragCurrentIndex = *target;
        // Moving a layout shifts the indices of its neighbours, so the titles and gCurLayout are
        // read afresh from the document.
        refreshLayoutTabTitles();
        gCurLayout = doc->activeLayout();
    }
    // Needed even when the order did not change, because the pointer position stored above has.
    buildLayoutChromeTile();
    invalidateLayout();
}

bool movePreviewPopupHover(float x, float y) {
    // A reference, so that the hover index is written into the document's state and not into a
    // copy.
    std::optional<PreviewPresetPopupState>& popup = gPreviewPresetPopup;
    if (!popup) return false;
    const std::optional<int64_t> hovered = previewPopupItemAtWin(x, y);
    if (hovered != popup->hoverIndex) {
        popup->hoverIndex = hovered;
        invalidateLayout();
    }
    // While the popup is open it takes all moves, including those beside its entries, so nothing
    // beneath it reacts.
    return true;
}

void mouseMove(HWND hwnd, float x, float y) {
    // The order gives running drags and open popups precedence over the page. A pending index of
    // -1 means that no tab is pressed; 0 is a real tab, hence the comparison with >= 0.
    if (gLayoutTabDragPendingIndex.get() >= 0) {
        moveTabDrag(x, y);
        return;
    }
    if (textEditMouseDragWin(x, y)) return;
    if (movePreviewPopupHover(x, y)) return;
    if (colorPickerMouseMoveWin(x, y)) return;
    if (gLayoutZoomSliderDragging.get()) {
        // The slider's rectangle is looked up at each move because the chrome may have been
        // rebuilt since the press. If the slider is no longer there, the move falls through to the
        // handlers below.
        if (const std::optional<UIHit> slider = chromeHitNamed("lt:zoomslider")) {
            setLayoutZoomFromSliderWin(x, slider->x, slider->w);
            return;
        }
    }
    if (gLayoutScrollHDragging.get() || gLayoutScrollVDragging.get()) {
        layoutScrollbarDragWin(x, y);
        return;
    }
    // A move no panel drag takes has brought the hover tip up to date there.
    if (layoutPanelDragMoveWin(hwnd, x, y)) return;
    layoutPlotMouseMove(x, y);
}

// ----- Left button down ------------------------------------------------------------------------

void pressChromeHit(HWND hwnd, const UIHit& hit, float x, float y, LPARAM lParam) {
    const std::string& id = hit.id;
    if (id == "toggleFileList") {
        toggleFileListWin();
        return;
    }
    // Must come before the prefix test: "ltab:new" starts with the tab prefix too, and as "new" is
    // not a number the press would be dropped there.
    if (id == "ltab:new") {
        addLayoutTabWin();
        return;
    }
    if (id.starts_with(kTabPrefix)) {
        if (const std::optional<int64_t> index = decimalAfter(id, kTabPrefix)) {
            // A press only arms the tab. Whether it becomes a switch or a reordering is settled by
            // moveTabDrag and leftButtonUp, and the capture makes sure the release arrives here
            // even outside the window.
            gLayoutTabDragPendingIndex = *index;
            gLayoutTabDragStartX = x;
            gLayoutTabDragStartY = y;
            captureMouse(hwnd);
        }
        return;
    }
    if (id == "ltb:export") {
        showExportMenuWin(hwnd, screenPoint(hwnd, lParam));
        return;
    }
    if (id == "lt:titlemore") {
        showTitleOverflowMenuWin();
        return;
    }
    // Tested by name because the closing "lt:" branch does not match ids that begin with "ltb:".
    if (id == "ltb:print" || id == "ltb:printcurrent") {
        layoutToolbarCommandWin(id);
        return;
    }
    if (id == "lt:repair") {
        showRepairMenuWin(hwnd, screenPoint(hwnd, lParam));
        return;
    }
    if (id == "lt:zoomslider") {
        gLayoutZoomSliderDragging = true;
        captureMouse(hwnd);
        // Applied on the press already, so a click on the slider changes the zoom without a drag.
        setLayoutZoomFromSliderWin(x, hit.x, hit.w);
        return;
    }
    // Ids that stand for an input field move the focus to its control. This comes before the
    // general "lt:" branch, so a field id is not run as a toolbar command, even when its control
    // is absent.
    for (const auto& [fieldId, controlId] : gLayoutFieldIds) {
        if (fieldId != id) continue;
        if (const std::optional<HWND> control = layoutFieldControlWin(controlId)) focusLayoutFieldWin(*control);
        return;
    }
    if (id.starts_with("lt:")) layoutToolbarCommandWin(id);
}

bool pressPreviewPopup(float x, float y) {
    // Works on a copy of the popup state, unlike the hover code, so hitId stays valid whatever
    // applying the choice does to the global. A press beside the entries just closes the popup and
    // is used up by that.
    const std::optional<PreviewPresetPopupState> popup = gPreviewPresetPopup;
    if (!popup) return false;
    if (const std::optional<int64_t> entry = previewPopupItemAtWin(x, y))
        applyToolbarMenuChoiceWin(popup->hitId, *entry);
    closePreviewPopupWin();
    return true;
}

void leftButtonDown(HWND hwnd, float x, float y, LPARAM lParam) {
    hideHoverTipWin(hwnd);
    const bool shift = shiftDownOverrideWin();
    // The edge of the text box is tested before its inside: a press on the edge ends the editing
    // and starts moving the object, where textEditMouseDownWin would treat the press as one in the
    // text.
    if (isTextEditEdgeHitWin(x, y)) {
        endTextEditAndSelectWin();
        SetFocus(hwnd);
        captureMouse(hwnd);
        beginMoveDragFromTextEditWin(x, y);
        return;
    }
    if (textEditMouseDownWin(hwnd, x, y, shift)) {
        gMouseCaptured = true;  // the editor captured the mouse for this window
        return;
    }
    if (pressPreviewPopup(x, y)) return;
    if (colorPickerLButtonDownWin(hwnd, x, y)) return;
    if (layoutScrollbarMouseDownWin(hwnd, x, y)) return;
    if (layoutPanelPressWin(hwnd, x, y)) return;
    // A press on the toolbar never reaches the page, even where nothing acts.
    if (const std::optional<UIHit> hit = chromeHitAt(x, y)) {
        pressChromeHit(hwnd, *hit, x, y, lParam);
        return;
    }
    // From here the press belongs to the page. The text editing is ended before focus and capture
    // go to the window and before the page looks for what was hit.
    endTextEditWin();
    SetFocus(hwnd);
    captureMouse(hwnd);
    layoutPlotMouseDown(x, y, shift);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Asked after layoutPlotMouseDown, since a gesture started by this press shows in the flags
    // only then. A press that starts none leaves the layer alone.
    if (gestureRunning() && doc) beginActiveLayerWin(activeLayerIdsWin(*doc));
}

// ----- Left button up and capture loss ---------------------------------------------------------

void leftButtonUp() {
    // A text selection drag is finished first and on its own path, so its release cannot also end
    // a tab, slider or page gesture.
    if (textEditSelDragAnchorWin()) {
        gMouseCaptured = false;
        ReleaseCapture();
        textEditMouseUpWin();
        return;
    }
    if (gMouseCaptured.get()) {
        // The flag is cleared before ReleaseCapture because that call sends WM_CAPTURECHANGED at
        // once; captureLost would otherwise take the window's own release for a loss and finish
        // the gesture twice.
        gMouseCaptured = false;
        ReleaseCapture();
    }
    // The index is saved and the drag state reset before the layout is switched, so messages
    // handled during the switch no longer find a pressed tab.
    if (const int64_t pressed = gLayoutTabDragPendingIndex; pressed >= 0) {
        const bool dragged = gLayoutTabDragging;
        gLayoutTabDragPendingIndex = -1;
        gLayoutTabDragging = false;
        gLayoutTabDragCurrentIndex = -1;
        // After a drag the layouts are in their new order already.
        if (dragged)
            buildLayoutChromeTile();
        else
            switchActiveLayoutWin(pressed, true);
        invalidateLayout();
        return;
    }
    if (gLayoutZoomSliderDragging.get()) {
        gLayoutZoomSliderDragging = false;
        return;
    }
    if (gLayoutScrollHDragging.get() || gLayoutScrollVDragging.get()) {
        gLayoutScrollHDragging = false;
        gLayoutScrollVDragging = false;
        return;
    }
    if (layoutPanelReleaseWin()) return;
    // Reached when no chrome, panel or text drag took the release. The page gesture finishes
    // first, and the active layer that showed it is ended after that.
    layoutPlotMouseUp();
    endActiveLayerWin(true);
}

// When the capture is taken away in the middle of a gesture, the button release may never arrive,
// so one is sent to run the normal ending in leftButtonUp. Losses caused by the window's own
// release are recognised by the cleared flag, and the second flag blocks a further loss while the
// sent release runs.
void captureLost(HWND hwnd) {
    if (!gMouseCaptured.get() || gCaptureLossReentry) return;
    gMouseCaptured = false;
    gCaptureLossReentry = true;
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    // Packs the point as the system does for mouse messages. The mask keeps a negative x out of
    // the upper half: (-5, 20) becomes 0x0014FFFB, from which the signed macros read -5 and 20
    // again.
    SendMessageW(hwnd, WM_LBUTTONUP, 0, static_cast<LPARAM>((static_cast<uint32_t>(p.y) << 16) | (p.x & 0xFFFF)));
    gCaptureLossReentry = false;
}

// ----- Double click ----------------------------------------------------------------------------

void doubleClickObject(const std::shared_ptr<LayoutDoc>& doc, float dx, float dy) {
    const LayoutHitWin hit = layoutHitTest(dx, dy, doc);
    // A double click on empty page creates text there, but only with the select tool; with other
    // tools it is merely logged.
    if (!hit.id) {
        if (gLayoutToolMode.get() == "select") {
            dlog("layoutProc WM_LBUTTONDBLCLK → no hit・text create at design=(" + decimal(dx) + "," + decimal(dy) + ")");
            beginTextCreateWin(dx, dy);
        } else {
            dlog("layoutProc WM_LBUTTONDBLCLK → no hit・toolMode=" + gLayoutToolMode.get() + "≠select・no-op");
        }
        return;
    }
    const std::string& id = *hit.id;
    if (hit.isItem) {
        dlog("layoutProc WM_LBUTTONDBLCLK → openPlotSettingsFromClickWin id=" + id);
        openPlotSettingsFromClickWin(id);
        return;
    }
    const std::optional<Annotation> annotation = annotationOnPage(*doc, id);
    const std::optional<std::string> type = annotation ? annotation->type : std::nullopt;
    dlog("layoutProc WM_LBUTTONDBLCLK → annot dblclick id=" + id + " type=" + type.value_or("nil"));
    // Stops when the hit is not an annotation of the active page or has no type, before the type
    // is dereferenced below.
    if (!type) return;
    // On a path already in node editing the double click adds a node at that point. The same path
    // outside node editing goes on to the text editing below, like the closed shapes.
    if (*type == "bezier" && doc->bezierEditId == id) {
        doc->insertBezierNodeAt(id, dx, dy);
        redrawLayoutAfterEdit(true);
        return;
    }
    if (*type == "text" || *type == "rect" || *type == "ellipse" || *type == "polygon" || *type == "bezier")
        beginTextEditWin(id, dx, dy, false, false);
}

void leftDoubleClick(float x, float y) {
    // Windows sends the double click in place of the second button-down, so leftButtonDown has not
    // run for this press and the tests for the text box are made here again.
    if (isTextEditEdgeHitWin(x, y)) {
        endTextEditAndSelectWin();
        return;
    }
    if (textEditDoubleClickWin(x, y)) return;
    dlog("layoutProc WM_LBUTTONDBLCLK entry client=(" + decimal(x) + "," + decimal(y) +
         ") toolMode=" + gLayoutToolMode.get());
    // Tabs are tested before the general chrome hits, which would end the handling without
    // starting the rename.
    if (const std::optional<int64_t> tab = layoutTabIndexAtPointWin(x, y)) {
        dlog("layoutProc WM_LBUTTONDBLCLK → tab rename i=" + std::to_string(*tab));
        beginTabRenameWin(*tab);
        return;
    }
    const std::optional<UIHit> chrome = chromeHitAt(x, y);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const float zoom = gLayoutFit;
    if (chrome || !doc || !(zoom > 0)) {
        dlog("layoutProc WM_LBUTTONDBLCLK → early-return (chrome hit or no doc/fit) chromeHit=" +
             (chrome ? chrome->id : std::string("nil")) + " hasDoc=" + flag(doc != nullptr) + " fit=" + decimal(zoom));
        return;
    }
    // Turns client into design coordinates, the reverse of the offsets set by
    // layoutViewportStepWin. With the content starting at 200, zoom 2 and scroll 50, the offset is
    // 200 - 2 * 50 = 100, and a click at x = 300 lands on (300 - 100) / 2 = 100.
    const float dx = (x - gLayoutOffX) / zoom, dy = (y - gLayoutOffY) / zoom;
    if (const std::optional<std::string> axis = guideHitWin(dx, dy)) {
        dlog("layoutProc WM_LBUTTONDBLCLK → guide toggle which=" + *axis);
        doc->toggleGuide(*axis);
        buildGuidesTileWin();
        invalidateLayout();
        return;
    }
    if (const std::optional<std::string> pathId = doc->bezierEditId) {
        if (const std::optional<int64_t> node = bezierNodeHitWin(*pathId, *doc, dx, dy)) {
            dlog("layoutProc WM_LBUTTONDBLCLK → bezier node toggle id=" + *pathId + " idx=" + std::to_string(*node));
            doc->setBezierNodeMode(*pathId, *node, false);
            // Clears the node drag state, so gestureRunning does not count a drag of the node
            // whose mode was just changed.
            gBezierNodeActive = false;
            gBezierNodeId = std::nullopt;
            gBezierNodeMoved = false;
            gBezierNodePushed = false;
            rebuildSelOverlay();
            redrawLayoutAfterEdit(true);
            return;
        }
    }
    // Axis labels are tried before the object test, which would open the settings of the plot
    // instead of editing the label.
    if (const std::optional<axisLabelHit> label = axisLabelHitWin(dx, dy, *doc)) {
        dlog("layoutProc WM_LBUTTONDBLCLK → axis label edit itemId=" + label->itemId + " role=" + label->label.role);
        beginAxisLabelEditWin(label->itemId, label->label.role);
        return;
    }
    doubleClickObject(doc, dx, dy);
}

// ----- Right button down -----------------------------------------------------------------------

// The node menus of the path in node editing; false when the press is not on it.
bool nodeEditMenu(const std::shared_ptr<LayoutDoc>& doc, float dx, float dy, POINT screen) {
    const std::optional<std::string> pathId = doc->bezierEditId;
    if (!pathId) return false;
    std::optional<int64_t> node = bezierNodeHitWin(*pathId, *doc, dx, dy);
    if (!node) {
        // A path without a node list is edited through the ends of its commands.
        const std::optional<Annotation> path = annotationOnPage(*doc, *pathId);
        if (path && !path->nodes) node = bezierCmdVertexHitWin(*pathId, *doc, dx, dy);
    }
    if (node) {
        showBezierNodeMenuWin(*pathId, *node, screen);
        return true;
    }
    // pathId holds a value here, so a test that hit nothing does not compare equal; only a hit on
    // this very path offers the menu for ending the editing.
    if (layoutHitTest(dx, dy, doc).id == pathId) {
        showBezierEditEndMenuWin(*pathId, screen);
        return true;
    }
    return false;
}

void rightButtonDown(HWND hwnd, float x, float y, LPARAM lParam) {
    dlog("layoutProc WM_RBUTTONDOWN entry client=(" + decimal(x) + "," + decimal(y) +
         ") panels=" + std::to_string(gPlotSettingsPanels->size()));
    const POINT screen = screenPoint(hwnd, lParam);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const float zoom = gLayoutFit;
    // Without a positive zoom there are no page coordinates. The zeros only avoid a division by
    // zero, as the page tests below check the zoom themselves.
    const float dx = zoom > 0 ? (x - gLayoutOffX) / zoom : 0, dy = zoom > 0 ? (y - gLayoutOffY) / zoom : 0;
    if (doc && zoom > 0 && nodeEditMenu(doc, dx, dy, screen)) return;
    if (const std::optional<int64_t> tab = layoutTabIndexAtPointWin(x, y)) {
        dlog("layoutProc WM_RBUTTONDOWN → tab context menu i=" + std::to_string(*tab));
        showTabContextMenuWin(*tab, screen);
        return;
    }
    // A right press on the rest of the chrome opens no menu and leaves the selection as it is.
    if (chromeHitAt(x, y)) return;
    // Nothing under the pointer: the selection is dropped before the menu opens, so its commands
    // do not apply to an object selected earlier.
    if (!selectObjectAtClientPointWin(x, y)) {
        clearLayoutSelectionWin();
        showObjectContextMenu(screen, false);
        return;
    }
    const LayoutHitWin hit = doc && zoom > 0 ? layoutHitTest(dx, dy, doc) : LayoutHitWin{};
    // Set before the menu is shown and cleared when the hit is not an item, so the id from an
    // earlier right click does not linger.
    gCtxItemId = hit.isItem ? hit.id : std::nullopt;
    dlog("layoutProc WM_RBUTTONDOWN → showObjectContextMenu isItem=" + flag(hit.isItem) +
         " hitId=" + (hit.id ? "Optional(\"" + *hit.id + "\")" : std::string("nil")));
    showObjectContextMenu(screen, hit.isItem);
    dlog("layoutProc WM_RBUTTONDOWN showObjectContextMenu returned");
}

// ----- Wheel -----------------------------------------------------------------------------------

void wheel(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // One notch is 120 units. Devices with finer steps send less, and 60 counts as half a step for
    // scrolling and zooming alike.
    const double steps = GET_WHEEL_DELTA_WPARAM(wParam) / 120.0;
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Unlike the other mouse messages, WM_MOUSEWHEEL gives its position in screen coordinates.
    ScreenToClient(hwnd, &p);
    const float zoom = gLayoutFit;
    if (GetKeyState(VK_SHIFT) < 0) {
        // No upper limit here: the paint holds the scroll within the page.
        const float moved = gLayoutScrollX + static_cast<float>(steps * -kWheelScrollStep) / std::max(0.01f, zoom);
        // Dividing by the zoom makes a notch 40 pixels on the screen: at zoom 2 one notch up
        // changes the scroll by -20 design pixels. The floor of 0.01 keeps the division finite.
        gLayoutScrollX = std::max(-kLayoutViewMarginPx, moved);
        invalidate(hwnd);
        return;
    }
    // The power makes equal turns cancel out: two notches up from zoom 1 give 1.1025, and two down
    // lead back to 1. The pointer's position is passed along as the point to zoom about.
    setLayoutZoomAtPointWin(static_cast<float>(zoom * std::pow(kWheelZoomStep, steps)), static_cast<float>(p.x),
                            static_cast<float>(p.y));
}

// ----- The messages ----------------------------------------------------------------------------

// WM_MOUSEMOVE to WM_DROPFILES.
LRESULT mouseMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Read as signed values, since a captured mouse reports negative positions left of or above
    // the client area. They are meaningful for the move and button messages; the wheel, capture
    // and drop handlers do not receive them.
    const auto x = static_cast<float>(GET_X_LPARAM(lParam)), y = static_cast<float>(GET_Y_LPARAM(lParam));
    switch (msg) {
        case WM_MOUSEMOVE: mouseMove(hwnd, x, y); return 0;
        case WM_LBUTTONDOWN: leftButtonDown(hwnd, x, y, lParam); return 0;
        case WM_LBUTTONUP: leftButtonUp(); return 0;
        case WM_LBUTTONDBLCLK: leftDoubleClick(x, y); return 0;
        case WM_RBUTTONDOWN: rightButtonDown(hwnd, x, y, lParam); return 0;
        case WM_MOUSEWHEEL: wheel(hwnd, wParam, lParam); return 0;
        case WM_CAPTURECHANGED: captureLost(hwnd); return 0;
        case WM_DROPFILES: handleDroppedFilesWin(hwnd, reinterpret_cast<HDROP>(wParam)); return 0;
        // The range also holds messages not treated here, such as those of the middle button and
        // of window sizing, and they need the default handling.
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT layoutMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: paintLayout(hwnd); return 0;
        case WM_DPICHANGED: changeDpi(hwnd, wParam, lParam); return 0;
        case WM_NCHITTEST:
            if (const std::optional<LRESULT> edge = nonClientHit(hwnd, lParam)) return *edge;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case kMsgLayoutTileResult: receiveLayoutTiles(hwnd); return 0;
        case kMsgOcrResult: receiveOcrResultWin(hwnd); return 0;
        default: break;
    }
    if (msg >= WM_MOUSEMOVE && msg <= WM_DROPFILES) return mouseMessage(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_SIZE: resizeLayout(hwnd, lParam); return 0;
        case WM_CLOSE:
            // The window is only hidden: it lives as long as its window set.
            if (confirmCloseWin(hwnd, false)) {
                // The visibility flag changes before ShowWindow, which sends messages while it
                // runs, so their handlers already see the window as hidden.
                gLayoutVisible = false;
                ShowWindow(hwnd, SW_HIDE);
            }
            // Returned whether or not the closing was confirmed, because DefWindowProcW would
            // destroy the window on WM_CLOSE.
            return 0;
        // Reports the background as erased. The frame clears to the desk colour itself, and
        // erasing first would flicker.
        case WM_ERASEBKGND: return 1;
        case WM_SETCURSOR:
            // Outside the client area the default handling picks the cursor, such as the arrows on
            // a sizing border.
            if (LOWORD(lParam) != HTCLIENT) return DefWindowProcW(hwnd, msg, wParam, lParam);
            SetCursor(layoutCursorWin(hwnd));
            return 1;
        case WM_NOTIFY:
            if (handleTextEditNotifyWin(reinterpret_cast<const NMHDR*>(lParam))) return 0;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_NCPAINT:
            // Without a swapchain the window does not draw its own page, and its frame is left
            // unpainted as well.
            if (!gSwapchain.get()) return 0;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_KEYDOWN:
        case WM_KEYUP: layoutKeyMessageWin(hwnd, msg, wParam); return 0;
        case WM_COMMAND:
            if (const std::optional<LRESULT> handled = layoutCommandWin(hwnd, wParam, lParam)) return *handled;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_TIMER:
            // The caret is asked first and the hover tip only when the timer is not the caret's; a
            // timer neither of them knows goes to the default handling.
            if (textEditCaretTimerWin(wParam) || hoverTipTimerWin(hwnd, wParam)) return 0;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_HSCROLL:
        case WM_VSCROLL: layoutNativeScrollWin(hwnd, msg, wParam); return 0;
        case WM_INITMENUPOPUP: updateMenuItemStatesWin(hwnd, reinterpret_cast<HMENU>(wParam)); return 0;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Counts the activation for as long as it runs, whichever way it ends.
class ProcDepth {
public:
    ProcDepth(UINT msg, WPARAM wParam, LPARAM lParam) : msg_(msg) {
        // Depth 1 is the normal case and stays silent. From 2 on a message arrived while another
        // was still being handled, as happens when a handler calls SetWindowPos or SendMessageW.
        if (++gLayoutProcDepth >= 2)
            dlog("layoutProc REENTRANT ENTRY depth=" + std::to_string(gLayoutProcDepth) + " message=" +
                 std::to_string(msg) + " wParam=" + std::to_string(static_cast<uint64_t>(wParam)) +
                 " lParam=" + std::to_string(static_cast<int64_t>(lParam)));
    }
    // Logs before counting down, so the exit line shows the same depth as its entry line. Being a
    // destructor, it also runs on an early return.
    ~ProcDepth() {
        if (gLayoutProcDepth > 1)
            dlog("layoutProc REENTRANT EXIT depth=" + std::to_string(gLayoutProcDepth) + " message=" +
                 std::to_string(msg_));
        --gLayoutProcDepth;
    }
    // A copy would count down a second time for a single entry.
    ProcDepth(const ProcDepth&) = delete;
    ProcDepth& operator=(const ProcDepth&) = delete;

private:
    UINT msg_;
};

}  // namespace

LRESULT layoutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Comes first because the handlers work on the current document's state; without it a message
    // could change the document of another window.
    activateDocumentOwningWin(hwnd);
    // The object needs a name: a temporary would be destroyed at the end of this line, and the
    // depth would be back down before the message is handled.
    const ProcDepth depth(msg, wParam, lParam);
    return layoutMessage(hwnd, msg, wParam, lParam);
}
