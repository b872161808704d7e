/*
 * Keeps the in-place editor's control and the measured size of its text in step with the layout.
 * After a change, syncTextEditLiveRunsWin reads the runs from the control and
 * growTextEditHwndForContent lays them out twice, once in design units for hit tests and once at
 * the zoomed size for the window. A changed zoom enters through positionTextEditOverlayWin, which
 * reloads the control, renews the screen origin and then takes the same path. The two point
 * functions go the other way, from a layout pixel back into the text, using the live box the last
 * measurement left in shared state.
 */
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/layoutinput/TextEditCaret.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "OrvantaWinApp/layoutinput/TextEditState.h"
#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/annot/ShapeText.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/NumberFormat.h"

namespace {

// Window coordinates from single-precision values; beyond 32 bits they stop at the edge.
int32_t toInt32(float v) {
    // NaN and infinities give 0, because converting them to an integer is undefined.
    if (!std::isfinite(v)) return 0;
    // 2147483520 is the largest float below 2^31. INT32_MAX itself would round up to 2^31 as a
    // float, and the cast would then overflow.
    return static_cast<int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t roundToInt32(double v) { return toInt32(static_cast<float>(std::round(v))); }

// Rounds up so that a partly covered pixel still belongs to the control: 24.2 gives 25.
int32_t ceilToInt32(float v) { return toInt32(std::ceil(v)); }

// An empty string counts as blank too, since the search then finds nothing.
bool isBlankText(const std::string& plain) {
    return plain.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string floatText(float v) { return base::formatShortestFloatWithFraction(v); }
std::string doubleText(double v) { return base::formatShortestWithFraction(v); }

// The annotation as it would be with the runs written in, for measuring.
Annotation previewAnnotation(const Annotation& annotation, const std::vector<TextLayout::FlatRun>& runs,
                             bool shapeMode) {
    Annotation preview = annotation;
    // Blank runs clear a shape's preview, while a text annotation's preview keeps the text it
    // already has and is measured with that.
    const bool blank = isBlankText(RichTextCodec::plainText(runs));
    if (shapeMode) {
        if (blank)
            ShapeText::clearText(preview);
        else
            ShapeText::applyRuns(preview, runs);
    } else if (!blank) {
        AnnotTextEdit::applyRuns(preview, runs);
    }
    return preview;
}

TextLayout::Model previewModelOf(const Annotation& preview, bool shapeMode) {
    return shapeMode ? ShapeText::layoutModel(preview) : TextLayout::makeTextLayoutModel(preview);
}

// Both the control and the id must be there; the functions that touch the control check this
// first.
bool editOpen() { return gTextEditHwnd.get() && gTextEditingAnnotId->has_value(); }

}  // namespace

TextEditOriginWin textEditScreenOriginWin(const Annotation& annotation, double topInset, bool shapeMode) {
    TextEditOriginWin o;
    if (shapeMode) {
        // Shape text has to be laid out first, as its origin depends on the size of the result;
        // topInset plays no part in this branch.
        const TextLayout::Result r = TextLayout::layout(ShapeText::layoutModel(annotation));
        const CGPoint p = ShapeText::textOriginDesign(annotation, r);
        o.leftDesign = p.x;
        o.glyphTopDesign = p.y;
    } else {
        o.leftDesign = annotation.x.value_or(0);
        o.glyphTopDesign = topInset + annotation.y.value_or(0);
    }
    const LayoutFieldHostWin host = layoutFieldHostWin();
    const float zoom = gLayoutFit;
    // Design units become host pixels: with an offset of 100, a host origin of 0, a left edge of
    // 50 and a zoom of 2, x is 200. Fractions are cut off in the conversion below.
    const float x = gLayoutOffX + static_cast<float>(host.originX) + static_cast<float>(o.leftDesign) * zoom;
    const float y = gLayoutOffY + static_cast<float>(host.originY) + static_cast<float>(o.glyphTopDesign) * zoom;
    POINT pt{toInt32(x), toInt32(y)};
    if (host.hwnd) ClientToScreen(host.hwnd, &pt);
    o.screenX = pt.x;
    o.screenY = pt.y;
    return o;
}

void placeTextEditControlWin(HWND control, int32_t left, int32_t top, int32_t width, int32_t height) {
    if (!control) return;
    RECT r{left, top, left + width, top + height};
    AdjustWindowRectEx(&r, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOOLWINDOW);
    // A provisional move without repainting; the second move below repaints once the size is
    // right.
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    RECT client{};
    GetClientRect(control, &client);
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    RECT frame{};
    GetWindowRect(control, &frame);
    // Shifts and resizes the frame by what the client area missed. If left should be 300 and the
    // client area starts at 302, the frame moves 2 to the left; if 200 pixels of width were wanted
    // and 196 came out, it grows by 4.
    MoveWindow(control, frame.left + (left - origin.x), frame.top + (top - origin.y),
               (frame.right - frame.left) + (width - client.right), (frame.bottom - frame.top) + (height - client.bottom),
               TRUE);
}

void syncTextEditLiveRunsWin() {
    // During a composition the control is neither read nor resized, so the live runs keep their
    // last state.
    if (!editOpen() || gTextEditInComposition) return;
    if (!editedAnnotationWin()) return;
    const HWND control = gTextEditHwnd;
    // Taken before the control is read and resized, so that the grow step can set it again at the
    // end.
    const std::pair<LONG, LONG> selection = textEditSelectionRangeWin(control);
    std::vector<TextLayout::FlatRun> runs = readTextEditRunsWin(control, gLayoutFit);
    gTextEditLiveRuns = runs;
    growTextEditHwndForContent(runs, selection, false);
}

// With keepSelection the control's selection is left alone and the selection argument goes unused;
// otherwise that argument is set again and the caret scrolled into view.
void growTextEditHwndForContent(const std::vector<TextLayout::FlatRun>& runs, std::pair<LONG, LONG> selection,
                                bool keepSelection) {
    if (!editOpen()) return;
    const std::optional<Annotation> edited = editedAnnotationWin();
    if (!edited) return;
    const HWND control = gTextEditHwnd;
    const bool shapeMode = gTextEditShapeMode;
    const float zoom = gLayoutFit;
    gTextEditLiveBox = std::nullopt;
    const std::string plain = RichTextCodec::plainText(runs);
    const Annotation preview = previewAnnotation(*edited, runs, shapeMode);
    const TextLayout::Result layout = TextLayout::layout(previewModelOf(preview, shapeMode));
    // Stored in design units, independent of the zoom; textEditLocalPointWin hands it on as the
    // text's box.
    gTextEditLiveBox = TextEditLiveBoxWin{layout.w, layout.bh, layout.topInset};

    // Design width of the control. A shape gives its inner width; auto-width text, also the case
    // when the flag is unset, takes its measured width with a floor of 6 plus 8 of room, so 50
    // gives 58 and 2 gives 14; other text keeps its stored width.
    double bw = 0;
    if (shapeMode)
        bw = ShapeText::editPlacement(*edited).innerW;
    else if (edited->autoWidth.value_or(true))
        bw = std::max(layout.w, 6.0) + 8;
    else
        bw = edited->w.value_or(0);
    const double designBh = std::max(layout.bh - layout.topInset, 4.0);

    // The height on screen comes from a second layout at the zoomed size, not from multiplying the
    // design height. At a zoom of 1.5 a size of 12 becomes 18 and a fixed width of 200 becomes
    // 300; auto-width text has no wrap width to scale.
    TextLayout::Model scaled = previewModelOf(preview, shapeMode);
    if (zoom != 1) {
        scaled.sizePt *= zoom;
        if (!scaled.autoWidth) scaled.w *= zoom;
    }
    const TextLayout::Result screen = TextLayout::layout(scaled);
    const float textHScaled = static_cast<float>(screen.bh - screen.topInset);

    const float sw = std::max(static_cast<float>(bw) * zoom, 24.0f);
    const std::optional<int32_t> requested = gTextEditRequestedClientHeight;
    // A requested height takes the place of the measured one, and the top pad is still added to
    // it.
    const float textH = requested ? static_cast<float>(*requested) : std::max(textHScaled, 4.0f);
    // The control's own inset above its first row. It is added to the height here and taken off
    // the top when placing, so the glyphs, not the window edge, land on glyphTop.
    const int topPad = textEditTopInsetWin(control);
    const float sh = textH + static_cast<float>(topPad);

    if (gTextDiagnostics) {
        const std::string line = "UITEST DEBUG growTextEditHwndForContent: text='" + plain + "' a.size=" +
                                 doubleText(edited->size.value_or(-1)) + " gLayoutFit=" + floatText(zoom) +
                                 " L.w=" + doubleText(layout.w) + " L.bh=" + doubleText(layout.bh) +
                                 " L.topInset=" + doubleText(layout.topInset) + " bw(design)=" + doubleText(bw) +
                                 " bh(design)=" + doubleText(designBh) + " textHScaled=" + floatText(textHScaled) +
                                 " textH=" + floatText(textH) + " topPad=" + std::to_string(topPad) +
                                 " sw(screen)=" + floatText(sw) + " sh(screen)=" + floatText(sh);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    dlog("growTextEditHwndForContent: text='" + plain + "' fit=" + floatText(zoom) + " designBh=" +
         doubleText(designBh) + " designBh*fit=" + doubleText(designBh * zoom) + " textHScaled=" +
         floatText(textHScaled) + " reqH=" + (requested ? "Optional(" + std::to_string(*requested) + ")" : "nil") +
         " textH=" + floatText(textH) + " topPad=" + std::to_string(topPad) + " shPx=" + floatText(sh) +
         " origin=(" + std::to_string(gTextEditOriginX.get()) + "," + std::to_string(gTextEditOriginY.get()) + ")");

    double g = 0, h = 0;
    if (shapeMode) {
        // Uses the preview, since a shape's text origin can move as the text grows.
        const CGPoint p = ShapeText::textOriginDesign(preview, layout);
        g = p.x;
        h = p.y;
    } else {
        g = preview.x.value_or(0);
        h = layout.topInset + preview.y.value_or(0);
    }
    // Only the distance from the base position is scaled: with an origin of 400, a base of 50, g
    // at 45 and a zoom of 2, left is 390.
    const int32_t left = gTextEditOriginX + roundToInt32((g - gTextEditBaseLeftDesign) * zoom);
    const int32_t glyphTop = gTextEditOriginY + roundToInt32((h - gTextEditBaseGlyphTopDesign) * zoom);
    const int32_t wantedH = ceilToInt32(sh);
    placeTextEditControlWin(control, left, glyphTop - topPad, ceilToInt32(sw), wantedH);

    RECT client{}, fmt{};
    GetClientRect(control, &client);
    SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fmt));
    POINT p0{0, 0};
    // A rich edit control takes the point in wParam and the character index in lParam. The values
    // read here serve the log line only, whose last figure is the room left below the text.
    SendMessageW(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p0), 0);
    dlog("TEXTDIAG: 希望clientH=" + std::to_string(wantedH) + " 実clientH=" + std::to_string(client.bottom) +
         " 実clientW=" + std::to_string(client.right) + " fmtRect=(" + std::to_string(fmt.left) + "," +
         std::to_string(fmt.top) + "," + std::to_string(fmt.right) + "," + std::to_string(fmt.bottom) +
         ") posFromChar0=(" + std::to_string(p0.x) + "," + std::to_string(p0.y) + ") textH=" + floatText(textH) +
         " 余裕=" + floatText(static_cast<float>(client.bottom - p0.y) - textH));

    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    if (!keepSelection) {
        setTextEditSelectionRangeWin(control, selection);
        SendMessageW(control, EM_SCROLLCARET, 0, 0);
    }
    // Runs whether or not the selection was set, once the control has its final place and size.
    textEditSelectionChangedWin();
}

void positionTextEditOverlayWin() {
    if (!editOpen()) return;
    const std::optional<Annotation> edited = editedAnnotationWin();
    if (!edited) return;
    const HWND control = gTextEditHwnd;
    const float zoom = gLayoutFit;
    const std::optional<float> applied = gTextEditLastAppliedFit;
    // A first call has no applied fit and merely records one. NaN is tested separately because it
    // fails the comparison with 0; an applied fit of 0 or less does not by itself cause a reload.
    const bool stale = applied && ((*applied > 0 && *applied != zoom) || std::isnan(*applied) || std::isnan(zoom));
    if (!stale) {
        gTextEditLastAppliedFit = zoom;
        return;
    }
    const bool shapeMode = gTextEditShapeMode;
    const std::pair<LONG, LONG> selection = textEditSelectionRangeWin(control);
    // The control still holds sizes written for the former fit, so the runs are read with that
    // one, or with the current zoom if it is not positive.
    const std::vector<TextLayout::FlatRun> runs = readTextEditRunsWin(control, *applied > 0 ? *applied : zoom);
    const AnnotTextEdit::CaretStyle style = textEditCaretStyle(*edited, shapeMode);
    {
        // The guard covers clearing, reloading and reselecting, and ends before the sync call
        // below.
        QuietTextEditWin quiet(control);
        SetWindowTextW(control, u"");
        loadTextEditRunsWin(control, runs, *edited, style, zoom, false);
        setTextEditSelectionRangeWin(control, selection);
    }
    // Recorded so that the next frame finds an equal fit and returns early.
    gTextEditLastAppliedFit = zoom;
    gTextEditRequestedClientHeight = std::nullopt;
    const double g = TextLayout::layout(AnnotTextEdit::previewModel(*edited, runs, false, 1.0)).topInset;
    const TextEditOriginWin origin = textEditScreenOriginWin(*edited, g, shapeMode);
    // Must be stored before the sync call, which places the control relative to this origin.
    gTextEditOriginX = origin.screenX;
    gTextEditOriginY = origin.screenY;
    syncTextEditLiveRunsWin();
}

std::optional<TextEditLocalPointWin> textEditLocalPointWin(float px, float py) {
    if (!gTextEditLiveDraw || !gTextEditingAnnotId->has_value()) return std::nullopt;
    const std::optional<Annotation> edited = editedAnnotationWin();
    const float zoom = gLayoutFit;
    // Written as a negation so that a NaN zoom is refused along with 0, which would otherwise
    // divide below.
    if (!edited || !(zoom > 0)) return std::nullopt;
    TextEditLiveBoxWin box;
    if (const std::optional<TextEditLiveBoxWin>& live = gTextEditLiveBox; live) {
        box = *live;
    } else {
        const TextLayout::Result r =
            TextLayout::layout(AnnotTextEdit::previewModel(*edited, gTextEditLiveRuns, false, 1.0));
        box = {r.w, r.bh, r.topInset};
    }
    const double dx = (px - gLayoutOffX) / zoom - edited->x.value_or(0);
    const double dy = (py - gLayoutOffY) / zoom - edited->y.value_or(0);
    const double t = edited->rotation.value_or(0) * std::numbers::pi / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    // Turns the offset from the anchor back by the annotation's rotation: at 90 degrees an offset
    // of (0, 10) becomes (10, 0), ten units along the line.
    return TextEditLocalPointWin{dx * c + dy * s, dy * c - dx * s, box.w, box.bh, box.topInset, zoom};
}

std::optional<POINT> textEditClientPointWin(float px, float py) {
    if (!editOpen()) return std::nullopt;
    const std::optional<TextEditLocalPointWin> l = textEditLocalPointWin(px, py);
    if (!l) return std::nullopt;
    // The negated form also turns away NaN coordinates.
    if (!(l->lx >= -2 && l->lx <= l->w + 2 && l->ly >= l->topInset - 2 && l->ly <= l->bh + 2)) return std::nullopt;
    const int topPad = textEditTopInsetWin(gTextEditHwnd);
    // Measured from the first glyph row: ly 25 with a top inset of 5, a zoom of 2 and a pad of 3
    // gives y 43.
    return POINT{roundToInt32(l->lx * l->zoom), roundToInt32((l->ly - l->topInset) * l->zoom + topPad)};
}
