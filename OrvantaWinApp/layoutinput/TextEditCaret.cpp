/*
 * Draws the caret and selection of the open text edit on the page, since the control that owns
 * them is invisible. layoutLiveEditTextWin lays out the annotation with the live runs and turns
 * the control's character positions into quads in design coordinates, rotated with the object.
 * buildTextCaretTileWin makes those quads into one tile, which is replaced on each call. Selection
 * changes and the blink timer both end in that rebuild and share gTextEditCaretOn, which says
 * whether the caret is in its visible phase.
 */
#include "OrvantaWinApp/layoutinput/TextEditCaret.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "OrvantaWinApp/layoutinput/TextEditState.h"
#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/annot/ShapeText.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/Utf.h"
#include "renderer/AnnotationPrimitives.h"

namespace {

constexpr const char* kSelectionColor = "#2f6fed";
constexpr double kSelectionOpacity = 0.3;

bool isBlankText(const std::string& plain) { return plain.find_first_not_of(" \t\r\n") == std::string::npos; }

// The result is in the control's client pixels, so callers divide by the zoom to get design units.
POINT posFromChar(HWND control, LONG i) {
    POINT p{0, 0};
    SendMessageW(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), i);
    return p;
}

LRESULT lineFromChar(HWND control, LONG i) { return SendMessageW(control, EM_EXLINEFROMCHAR, 0, i); }

std::u16string controlText(HWND control) {
    const int n = GetWindowTextLengthW(control);
    if (n <= 0) return {};
    // The extra element is for the terminating zero that GetWindowTextW writes.
    std::vector<char16_t> buffer(static_cast<size_t>(n) + 1, 0);
    const int got = GetWindowTextW(control, buffer.data(), n + 1);
    return std::u16string(buffer.data(), static_cast<size_t>(std::clamp(got, 0, n)));
}

// The selected part of one line where the line holds right-to-left text:
// the pieces it is drawn in, from the page's own layout of the line, whose
// text must be the control's line (else nothing, and the caller falls back
// to the control's positions).
std::optional<std::vector<std::pair<double, double>>> visualSelection(const TextLayout::Result& r, int64_t line,
                                                                      const std::u16string& lineUnits, size_t a,
                                                                      size_t b) {
    // Lines without right-to-left runs return nothing, because there the control's own positions
    // are enough.
    const bool rightToLeft = std::any_of(r.runsLocal.begin(), r.runsLocal.end(), [&](const TextLayout::Run& run) {
        return run.line == line && run.rtl;
    });
    if (!rightToLeft) return std::nullopt;
    if (TextLayout::storedLineText(r, line) != base::utf16ToUtf8(lineUnits)) return std::nullopt;
    // The control counts UTF-16 units and the page layout counts UTF-8 bytes. Three Hebrew letters
    // are 3 units but 6 bytes, so offset 3 becomes 6.
    const auto bytes = [&](size_t units) {
        return static_cast<int64_t>(base::utf16ToUtf8(std::u16string_view(lineUnits).substr(0, units)).size());
    };
    return TextLayout::logicalRangeExtents(r, line, bytes(a), bytes(b));
}

Float4 colorOf(const std::string& color, double opacity) {
    const TextLayout::RGBA c = TextLayout::parseColor(color, opacity);
    return Float4(c.r, c.g, c.b, c.a);
}

}  // namespace

// Works on a copy of the annotation, so the document is untouched while typing. The live runs are
// put in first, because the line tops and heights used below must match the text as it now stands.
LiveEditTextWin layoutLiveEditTextWin(const Annotation& annotation) {
    LiveEditTextWin out{annotation, std::nullopt, {}};
    const bool shapeMode = gTextEditShapeMode;
    const std::vector<TextLayout::FlatRun>& runs = gTextEditLiveRuns;
    if (!isBlankText(RichTextCodec::plainText(runs))) {
        if (shapeMode)
            ShapeText::applyRuns(out.live, runs);
        else
            AnnotTextEdit::applyRuns(out.live, runs);
    } else if (shapeMode) {
        // Blank text takes the same form as after a commit for a shape, which loses its text; a
        // text annotation keeps an empty string instead.
        out.live.text = std::nullopt;
        out.live.html = std::nullopt;
    } else {
        out.live.text = std::string();
        out.live.html = std::nullopt;
    }
    const HWND control = gTextEditHwnd;
    const float zoom = gLayoutFit;
    // Without a control or a positive zoom there are no positions to convert, so only the live
    // text is returned, with no caret or selection. The negated test also catches NaN.
    if (!control || !(zoom > 0)) return out;
    const Annotation& live = out.live;
    const TextLayout::Result r =
        TextLayout::layout(shapeMode ? ShapeText::layoutModel(live) : TextLayout::makeTextLayoutModel(live));

    const auto [cpMin, cpMax] = textEditSelectionRangeWin(control);
    const double caretX = posFromChar(control, cpMax).x;
    const std::vector<double>& tops = r.lineTops;
    const double textH = r.bh - r.topInset;
    // The line height is what remains below the top of the last line, and at least 1. With bh 50,
    // topInset 2 and line tops 0 and 24, the text is 48 high and h is 24.
    const double h = std::max(tops.empty() ? textH : textH - tops.back(), 1.0);
    // The control may report a line that the page layout does not have; such a line uses the top
    // of the last one, and a layout without lines uses 0.
    const auto topOfLine = [&](LRESULT line) {
        if (tops.empty()) return 0.0;
        if (line >= 0 && static_cast<size_t>(line) < tops.size()) return tops[static_cast<size_t>(line)];
        return tops.back();
    };

    const double angle = live.rotation.value_or(0) * std::numbers::pi / 180.0;
    double ox = live.x.value_or(0), oy = live.y.value_or(0);
    // Shape text starts at its placement inside the shape, not at the shape's corner; without a
    // placement x and y stay.
    if (shapeMode)
        if (const std::optional<ShapeText::Placement> p = ShapeText::placement(live)) {
            const CGPoint o = ShapeText::placementOrigin(*p, r.bh, r.topInset);
            ox = o.x;
            oy = o.y;
        }
    const double c = std::cos(angle), s = std::sin(angle);
    // Turns a point about the text origin and then moves it there. At 90 degrees the point (10, 0)
    // lands at (ox, oy + 10), so positive angles turn clockwise on the page.
    const auto map = [&](double u, double v) { return CGPoint(u * c - v * s + ox, u * s + v * c + oy); };
    // The corners go round the rectangle in order, as the fan fill in buildTextCaretTileWin needs.
    const auto quad = [&](double x0, double y0, double x1, double y1) {
        return std::array<CGPoint, 4>{map(x0, y0), map(x1, y0), map(x1, y1), map(x0, y1)};
    };

    if (cpMin != cpMax) {
        const LONG lo = std::min(cpMin, cpMax), hi = std::max(cpMin, cpMax);
        const LRESULT first = lineFromChar(control, lo), last = lineFromChar(control, hi);
        const std::u16string units = first >= 0 && last >= first ? controlText(control) : std::u16string();
        if (first >= 0 && last >= first)
            for (LRESULT i = first; i <= last; ++i) {
                const LRESULT start = SendMessageW(control, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
                if (start < 0) continue;
                // EM_LINELENGTH takes a character index and not a line number, hence start.
                const LRESULT length = SendMessageW(control, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
                // Cuts the selection to this line. For a line starting at 10 with length 5, a
                // selection from 12 to 30 gives 12 to 15. Empty lines, and a last line the
                // selection only reaches the start of, are skipped.
                const LONG a = std::max<LONG>(lo, static_cast<LONG>(start));
                const LONG b = std::min<LONG>(hi, static_cast<LONG>(start + length));
                if (a >= b) continue;
                const double y = topOfLine(i) + r.topInset;
                // Guards the substr call, which throws when the start lies past the end of the
                // text.
                if (static_cast<size_t>(start + length) <= units.size()) {
                    const std::u16string lineUnits =
                        units.substr(static_cast<size_t>(start), static_cast<size_t>(length));
                    if (const auto pieces = visualSelection(r, static_cast<int64_t>(i), lineUnits,
                                                            static_cast<size_t>(a - start),
                                                            static_cast<size_t>(b - start))) {
                        for (const auto& [x0, x1] : *pieces) out.selection.push_back(quad(x0, y, x1, y + h));
                        continue;
                    }
                }
                const POINT pa = posFromChar(control, a), pb = posFromChar(control, b);
                const double x0 = pa.x / static_cast<double>(zoom);
                // At a wrapped line's end the control may place the end position on the next line.
                // The y values then differ, and the band runs to the full layout width instead.
                const double x1 = pb.y == pa.y ? pb.x / static_cast<double>(zoom) : r.w;
                if (!(x1 > x0)) continue;
                out.selection.push_back(quad(x0, y, x1, y + h));
            }
    }
    const double x = caretX / zoom;
    const double y = topOfLine(lineFromChar(control, cpMax)) + r.topInset;
    // The caret is 1.5 screen pixels wide but at least 0.5 design units: at zoom 1 it is 1.5,
    // while at zoom 4 the quotient 0.375 is raised to 0.5.
    const double width = std::max(1.5 / zoom, 0.5);
    out.caret = quad(x, y, x + width, y + h);
    return out;
}

void buildTextCaretTileWin() {
    const std::optional<std::string>& id = gTextEditingAnnotId;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    std::optional<Annotation> annotation;
    // If any of these is absent, annotation stays empty and the old tile is removed, so no caret
    // outlives its edit.
    if (gTextEditLiveDraw && id && gBackend && doc) annotation = doc->annotation(*id);
    if (!annotation) {
        gTextCaretTile = std::nullopt;
        return;
    }
    const LiveEditTextWin edit = layoutLiveEditTextWin(*annotation);
    std::vector<GeomVertexGPU> geometry;
    const auto fill = [&](const std::array<CGPoint, 4>& q, Float4 color) {
        std::array<Float2, 4> ring;
        for (size_t k = 0; k < 4; ++k) ring[k] = Float2(static_cast<float>(q[k].x), static_cast<float>(q[k].y));
        appendFanFill(ring, color, geometry);
    };
    // The selection is filled first so that the caret lies over it, and it stays visible while the
    // caret is in its dark phase.
    for (const auto& q : edit.selection) fill(q, colorOf(kSelectionColor, kSelectionOpacity));
    if (gTextEditCaretOn && edit.caret) {
        const std::string color = edit.live.color.value_or("#000000");
        fill(*edit.caret, colorOf(color, 1));
    }
    // The normal case for half of each blink when nothing is selected.
    if (geometry.empty()) {
        gTextCaretTile = std::nullopt;
        return;
    }
    const CGRect bounds = layoutContentBoundsWin();
    const float bx = static_cast<float>(bounds.minX()), by = static_cast<float>(bounds.minY());
    // The shift uses the same corner that positions the tile below, so both must come from one
    // reading of the bounds.
    shiftGeomWin(bx, by, geometry);
    gTextCaretTile =
        sheetTileWin(geometry, SheetRect{bx, by, static_cast<float>(bounds.width()), static_cast<float>(bounds.height())});
}

void textEditSelectionChangedWin() {
    if (!gTextEditLiveDraw || !gTextEditingAnnotId->has_value()) return;
    const TextStyleStateWin style = textEditSelectionStyleWin();
    const std::optional<TextStyleStateWin>& last = gLastTextStyleStateWin;
    // The chrome tile is rebuilt only when the style at the selection differs from the last one,
    // not on each caret move.
    if (!last || *last != style) {
        gLastTextStyleStateWin = style;
        buildLayoutChromeTile();
    }
    rebuildAnnotGeom();
    rebuildSelOverlay();
    // Shows the caret at once after a move. Setting a timer with the same id restarts it, so the
    // caret stays visible for a full period.
    gTextEditCaretOn = true;
    buildTextCaretTileWin();
    if (const HWND layout = gLayoutHwnd; layout) {
        SetTimer(layout, kTextEditCaretTimerId, kTextEditCaretPeriodMs, nullptr);
        InvalidateRect(layout, nullptr, FALSE);
    }
}

// False leaves other timers to the caller. The caret timer counts as handled even when no edit is
// open; it is then stopped.
bool textEditCaretTimerWin(UINT_PTR timerId) {
    if (timerId != kTextEditCaretTimerId) return false;
    if (gTextEditLiveDraw && gTextEditingAnnotId->has_value()) {
        gTextEditCaretOn = !gTextEditCaretOn;
        buildTextCaretTileWin();
        if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
    } else {
        stopTextEditCaretBlinkWin();
    }
    return true;
}

void stopTextEditCaretBlinkWin() {
    if (const HWND layout = gLayoutHwnd; layout) KillTimer(layout, kTextEditCaretTimerId);
    // Left on so that the next blink starts with a visible caret.
    gTextEditCaretOn = true;
    gTextCaretTile = std::nullopt;
}
