/*
 * Runs the numeric fields of the layout toolbar as EDIT child windows: it creates and subclasses
 * them, lays them over the chrome's hit boxes, fills them from the selection and turns typed text
 * into changes of the document or the view. The sync function is the hub: every path through a
 * commit ends in it, and it places the controls before it writes their texts. gFieldEditingId
 * holds off both for the field being typed in, so it has to be cleared before the commit for the
 * sync to reach that field again. Placements are remembered per control handle and also give the
 * Tab order.
 */
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "VeziDova/layout/ImageAdjust.h"
#include "VeziDova/layout/NumberFormat.h"
#include "VeziDova/plot/PlotLabels.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"

namespace {

// A typed number as a whole: "12.5" and "-3" read, "12.5 cm", "" and
// anything not finite do not.
std::optional<double> parseFieldNumber(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view s = *text;
    // from_chars takes a leading minus but no plus, so one plus is dropped here: "+5" reads as 5,
    // while "++5" is turned away by the next line.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, so the decimal separator is a point. "12,5" stops at the
    // comma, and the test that the end was reached then refuses it.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A typed number near the largest double turns infinite once it becomes
// design pixels; the page must never hold such a frame.
bool allFinite(std::optional<double> a, std::optional<double> b) {
    // An absent value passes, because it stands for a side or coordinate the caller leaves open.
    return (!a || std::isfinite(*a)) && (!b || std::isfinite(*b));
}

std::string wholeNumber(double value) { return std::to_string(static_cast<long long>(std::llround(value))); }

// The inverse of the multiplication by kPxPerCm in commitLayoutFieldWin; both must use the same
// constant, or a size would change when its shown text is committed.
std::string centimetres(double designPixels) {
    return NumberFormat::significantDigits(designPixels / kPxPerCm, 3);
}

std::string handleText(HWND h) {
    if (!h) return "none";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", static_cast<void*>(h));
    return buffer;
}

std::string placementText(const std::optional<LayoutFieldPlacement>& p) {
    if (!p) return "none";
    return "(" + std::to_string(p->x) + "," + std::to_string(p->y) + "," + std::to_string(p->w) + "," +
           std::to_string(p->h) + (p->shown ? ",shown)" : ",hidden)");
}

// Looks up with find rather than the index operator, so that asking about a control does not
// create an entry for it.
std::optional<LayoutFieldPlacement> cachedPlacement(HWND control) {
    const auto it = gLayoutFieldPlacements.find(control);
    if (it == gLayoutFieldPlacements.end()) return std::nullopt;
    return it->second;
}

// A control without an entry does not count as hidden. New controls are created visible, so the
// first sync must really hide those that have no box.
bool cachedHidden(HWND control) {
    const auto p = cachedPlacement(control);
    return p && !p->shown;
}

// The default placement has shown = false, so it differs from any placement the sync wants, and
// the control is placed and shown again when its box returns.
void hideField(HWND control) {
    ShowWindow(control, SW_HIDE);
    gLayoutFieldPlacements[control] = LayoutFieldPlacement{};
}

// The pointer leads into the chrome's own list, so use it before the hits are rebuilt. With
// duplicate ids the first one wins.
const UIHit* chromeHit(const std::string& id) {
    for (const UIHit& hit : gLayoutChrome->hits)
        if (hit.id == id) return &hit;
    return nullptr;
}

// Hands a message to the procedure the EDIT class had before subclassing. It goes through
// CallWindowProcW because the value GetWindowLongPtrW returns may be a handle instead of a plain
// function address.
LRESULT classProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC original = gEditOrigProc;
    if (original) return CallWindowProcW(original, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// ----- Controls -------------------------------------------------------------------------------------

std::optional<HWND> layoutFieldControlWin(int64_t controlId) {
    // A null handle in the map counts as no control, so callers can use a returned handle without
    // testing it.
    const auto& fields = *gFieldHwnds;
    const auto it = fields.find(controlId);
    if (it == fields.end() || !it->second) return std::nullopt;
    return it->second;
}

void createLayoutFieldControlsWin() {
    // The compensation window's fields share the map; only our own ids count.
    for (const auto& [hitId, controlId] : gLayoutFieldIds)
        if (gFieldHwnds->count(controlId)) return;
    const HWND parent = layoutFieldHostWindowWin();
    if (!parent) return;
    for (const auto& [hitId, controlId] : gLayoutFieldIds) {
        // The size of 10 by 10 is provisional; the sync moves each control over its box. For a
        // child window the menu argument carries the control id, which WM_COMMAND later reports.
        const HWND control = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                                             0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(controlId)),
                                             gHInstance, nullptr);
        if (!control) {
            gFieldHwnds->erase(controlId);
            continue;
        }
        // Must be read before the new procedure is set: read afterwards it would be
        // layoutFieldHostProcWin itself, and classProcedure would call back into it without end.
        // One saved value serves all the fields, as they share the EDIT class.
        if (!gEditOrigProc.get())
            gEditOrigProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&layoutFieldHostProcWin));
        (*gFieldHwnds)[controlId] = control;
    }
}

namespace {

// The field Tab (Shift+Tab: backwards) moves to from `from`: the next field
// the toolbar shows, in reading order, wrapping round; the first (last) when
// `from` is none of them, null when none is shown.
HWND nextLayoutFieldWin(HWND from, bool backwards) {
    struct Shown {
        LayoutFieldPlacement at;
        HWND control;
    };
    std::vector<Shown> shown;
    for (const auto& [hitId, controlId] : gLayoutFieldIds) {
        const std::optional<HWND> control = layoutFieldControlWin(controlId);
        // IsWindowVisible is also false when a parent window is hidden, which the cached placement
        // cannot tell.
        if (!control || !IsWindowVisible(*control)) continue;
        if (const auto p = cachedPlacement(*control); p && p->shown) shown.push_back({*p, *control});
    }
    // The order a reader meets the boxes in: row by row, left to right.
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        // Only an equal y makes a row. Boxes at (50,10), (5,40) and (10,10) are visited as
        // (10,10), (50,10), (5,40).
        return a.at.y != b.at.y ? a.at.y < b.at.y : a.at.x < b.at.x;
    });
    if (shown.empty()) return nullptr;
    const auto at = std::find_if(shown.begin(), shown.end(), [&](const Shown& s) { return s.control == from; });
    const size_t n = shown.size();
    if (at == shown.end()) return backwards ? shown.back().control : shown.front().control;
    const size_t i = static_cast<size_t>(at - shown.begin());
    // Adding n first keeps the unsigned index from going below zero. With four fields, backwards
    // from index 0 gives (0 + 4 - 1) % 4 = 3, and forwards from 3 gives 0.
    return shown[backwards ? (i + n - 1) % n : (i + 1) % n].control;
}

}  // namespace

// Return and Tab are consumed here; every other message reaches the EDIT class, and the additions
// for focus and mouse run after the class has done its part.
LRESULT layoutFieldHostProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFOCUS: {
            const LRESULT result = classProcedure(hwnd, message, wParam, lParam);
            // Selecting the text now is enough when the keyboard brings the focus. After a click
            // the class still handles the button and puts the caret there, which drops the
            // selection, so the handle is noted for a second select-all at the release.
            gFieldSelectAllOnMouseUp = hwnd;
            SendMessageW(hwnd, EM_SETSEL, 0, -1);
            return result;
        }
        case WM_KILLFOCUS:
            // Drops a select-all that is still owed, but only this field's own, so a note made for
            // another control survives.
            if (gFieldSelectAllOnMouseUp == hwnd) gFieldSelectAllOnMouseUp = nullptr;
            return classProcedure(hwnd, message, wParam, lParam);
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                // Leaving the field is what commits it.
                if (const HWND layout = gLayoutHwnd; layout) SetFocus(layout);
                return 0;
            }
            if (wParam == VK_TAB) {
                // Leaving for the next field commits this one on the way.
                if (const HWND next = nextLayoutFieldWin(hwnd, GetKeyState(VK_SHIFT) < 0); next && next != hwnd)
                    focusLayoutFieldWin(next);
                // The key is consumed even with nowhere to go. When this is the only field shown,
                // the next one is the field itself, so the focus stays and nothing is committed.
                return 0;
            }
            return classProcedure(hwnd, message, wParam, lParam);
        case WM_KEYUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK: {
            const LRESULT result = classProcedure(hwnd, message, wParam, lParam);
            // Moving the mouse without the left button changes neither caret nor selection, so no
            // repaint is needed.
            if (message == WM_MOUSEMOVE && !(wParam & MK_LBUTTON)) return result;
            if (message == WM_LBUTTONUP && gFieldSelectAllOnMouseUp == hwnd) {
                // The click that brought the focus leaves the whole text selected.
                gFieldSelectAllOnMouseUp = nullptr;
                // The note is cleared first, so only the first release selects everything; later
                // clicks in the focused field place the caret as usual.
                SendMessageW(hwnd, EM_SETSEL, 0, -1);
            }
            // The drawn field shows caret and selection changes.
            if (const HWND host = layoutFieldHostWindowWin(); host) InvalidateRect(host, nullptr, FALSE);
            return result;
        }
        default:
            return classProcedure(hwnd, message, wParam, lParam);
    }
}

void syncLayoutFieldControls() {
    if (gFieldHwnds->empty()) return;
    int dx = 0, dy = 0;
    if (gSingleWindowMode) {
        if (!gLayoutVisible.get()) {
            for (const auto& [controlId, control] : *gFieldHwnds)
                if (control && !cachedHidden(control)) hideField(control);
            return;
        }
        // These offsets belong to the choice in layoutFieldHostWindowWin: child positions count
        // from the host's client area, so the hit boxes are shifted when the workspace is the host
        // and left as they are when it is the layout window.
        if (gWsHwnd.get()) {
            dx = static_cast<int>(gChrome->deskX);
            dy = static_cast<int>(gChrome->menuH);
        }
    }
    const std::optional<int64_t> editing = gFieldEditingId;
    for (const auto& [hitId, controlId] : gLayoutFieldIds) {
        const auto control = layoutFieldControlWin(controlId);
        // The field being typed in is neither moved nor hidden, even if its box has gone; it
        // catches up at the first sync after the edit ends.
        if (!control || editing == controlId) continue;
        const UIHit* hit = chromeHit(hitId);
        if (!hit) {
            if (cachedHidden(*control)) continue;
            dlog("syncLayoutFieldControls: ShowWindow(SW_HIDE) ctrlId=" + std::to_string(controlId) +
                 " prevFocus=" + handleText(GetFocus()));
            hideField(*control);
            continue;
        }
        // Fractions are cut off before the comparison: an offset of 40 and a box at 12.7 give 52,
        // and a shift to 12.9 still gives 52 and moves nothing.
        const LayoutFieldPlacement wanted{static_cast<int32_t>(static_cast<float>(dx) + hit->x),
                                          static_cast<int32_t>(static_cast<float>(dy) + hit->y),
                                          static_cast<int32_t>(hit->w), static_cast<int32_t>(hit->h), true};
        const auto old = cachedPlacement(*control);
        // Skipping unchanged placements keeps repeated syncs from moving and repainting every
        // control.
        if (old == wanted) continue;
        dlog("syncLayoutFieldControls: SetWindowPos ctrlId=" + std::to_string(controlId) +
             " prevFocus=" + handleText(GetFocus()) + " old=" + placementText(old) + " new=" + placementText(wanted) +
             " callSite=" + gLayoutChromeCallSite);
        MoveWindow(*control, wanted.x, wanted.y, wanted.w, wanted.h, TRUE);
        // Needed besides MoveWindow because it also shows a control that was hidden, without
        // activating it. The null second argument means HWND_TOP, so the control also rises above
        // its siblings.
        SetWindowPos(*control, nullptr, wanted.x, wanted.y, wanted.w, wanted.h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        gLayoutFieldPlacements[*control] = wanted;
    }
    // While any field is being edited no text at all is rewritten, not just that field's.
    if (editing) return;
    const std::map<int64_t, std::string> values = layoutFieldValuesFromSelectionWin();
    for (const auto& [hitId, controlId] : gLayoutFieldIds) {
        const auto control = layoutFieldControlWin(controlId);
        if (!control) continue;
        const auto it = values.find(controlId);
        const std::string wanted = it == values.end() ? std::string() : it->second;
        // An absent text and an empty one compare equal here. Leaving an equal text alone spares
        // the caret and selection, which SetWindowTextW would reset.
        if (layoutFieldTextWin(controlId).value_or("") == wanted) continue;
        // EN_CHANGE arrives during the SetWindowTextW call, so the counter only has to be raised
        // around it. A counter rather than a flag lets such updates nest.
        ++gProgrammaticFieldUpdates;
        SetWindowTextW(*control, base::utf8ToUtf16(wanted).c_str());
        --gProgrammaticFieldUpdates;
    }
}

std::optional<std::string> layoutFieldTextWin(int64_t controlId) {
    const auto control = layoutFieldControlWin(controlId);
    if (!control) return std::nullopt;
    char16_t buffer[64] = {};
    // The count includes the terminating null, so at most 63 units of text arrive and a longer
    // text is cut. A failed call gives 0 and so ends as an absent text.
    const int n = GetWindowTextW(*control, buffer, 64);
    const std::string text =
        base::utf16ToUtf8(std::u16string_view(buffer, n > 0 ? static_cast<size_t>(std::min(n, 63)) : 0));
    const std::string_view trimmed = base::trimWhiteSpaceAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

void setLayoutFieldTextWin(int64_t controlId, const std::string& text) {
    const auto control = layoutFieldControlWin(controlId);
    if (!control) return;
    // The text read back is trimmed, so a control that differs only in surrounding white space is
    // left as it is.
    if (layoutFieldTextWin(controlId).value_or("") == text) return;
    ++gProgrammaticFieldUpdates;
    SetWindowTextW(*control, base::utf8ToUtf16(text).c_str());
    --gProgrammaticFieldUpdates;
}

void focusLayoutFieldWin(HWND control) {
    if (!control) return;
    // SetFocus delivers the focus messages before it returns, so the field left behind has lost
    // its focus by the time the selection is set.
    SetFocus(control);
    SendMessageW(control, EM_SETSEL, 0, -1);
}

HWND layoutFieldHostWindowWin() {
    if (gSingleWindowMode && gWsHwnd.get()) return gWsHwnd;
    return gLayoutHwnd;
}

std::string formatOneDecimalWin(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// ----- Values for the selection ----------------------------------------------------------------------

std::map<int64_t, std::string> layoutFieldValuesFromSelectionWin() {
    std::map<int64_t, std::string> values;
    // The zoom is kept as a factor and shown in whole percent: 0.756 shows as 76.
    values[ID_FLD_ZOOM] = wholeNumber(static_cast<double>(std::round(gLayoutFit.get() * 100.0f)));
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    values[ID_FLD_PRINTSCALE] = wholeNumber(doc ? doc->activePage().printScale.value_or(100) : 100);

    const std::optional<LayoutDoc::Rect> bounds = doc ? doc->selectionBounds() : std::nullopt;
    // Blanked first, so that these fields empty out when the selection goes away.
    for (int id : {ID_FLD_W, ID_FLD_H, ID_FLD_X, ID_FLD_Y, ID_FLD_SCALEW, ID_FLD_SCALEH}) values[id] = "";
    if (bounds) {
        values[ID_FLD_W] = centimetres(bounds->w);
        values[ID_FLD_H] = centimetres(bounds->h);
        values[ID_FLD_X] = centimetres(bounds->x);
        values[ID_FLD_Y] = centimetres(bounds->y);
        // A typed scale is relative to the present size, so any selection starts from 100 again,
        // even right after it was scaled.
        values[ID_FLD_SCALEW] = "100.00";
        values[ID_FLD_SCALEH] = "100.00";
    }

    const std::optional<Annotation> primary = doc ? doc->primarySelectedAnnot() : std::nullopt;
    const std::string type = primary ? primary->type.value_or("") : "";

    static const std::vector<std::string> stroked = {"line", "arrow", "rect", "ellipse", "polygon", "bezier"};
    if (primary && primary->size && std::find(stroked.begin(), stroked.end(), type) != stroked.end()) {
        values[ID_FLD_LINEWIDTH] = formatOneDecimalWin(*primary->size);
    } else if (auto shown = layoutFieldTextWin(ID_FLD_LINEWIDTH)) {
        // With nothing stroked selected the field keeps the width it showed.
        values[ID_FLD_LINEWIDTH] = *shown;
    } else {
        values[ID_FLD_LINEWIDTH] = formatOneDecimalWin(gLayoutToolLw);
    }

    // Blank without a primary object and for the "pdf" type; an object with no rotation stored
    // shows as 0.
    values[ID_FLD_ANGLE] = !primary || type == "pdf" ? "" : NumberFormat::compactString(primary->rotation.value_or(0));

    std::optional<PlotItem> labelItem;
    // A selected plot label comes before a selected text, the same order applyFontSizeWin follows.
    // If the document no longer has the item, labelItem stays empty and the later cases decide.
    if (doc && gSelectedPlotLabelItemId->has_value()) labelItem = doc->plotItem(**gSelectedPlotLabelItemId);
    if (labelItem)
        values[ID_FLD_FONTSIZE] = formatOneDecimalWin(PlotLabels::fontSizeForRole(*labelItem, *gSelectedPlotLabelRole));
    else if (primary && type == "text")
        values[ID_FLD_FONTSIZE] = formatOneDecimalWin(primary->size.value_or(gToolFontSize));
    else
        values[ID_FLD_FONTSIZE] = formatOneDecimalWin(gToolFontSize);

    // Stays blank unless the primary object has a resolution. The two axes are averaged and
    // rounded: 150 and 151 give 150.5, shown as 151.
    values[ID_FLD_IMGDPI] = "";
    if (primary)
        if (const auto dpi = ImageAdjust::effectiveDpi(*primary))
            values[ID_FLD_IMGDPI] = NumberFormat::compactString(std::round((dpi->x + dpi->y) / 2));
    return values;
}

// ----- Editing and committing ------------------------------------------------------------------------

void beginLayoutFieldEditWin(int64_t controlId) {
    gFieldEditingId = controlId;
    // A new visit to the resolution field is a new undo step.
    if (controlId == ID_FLD_IMGDPI)
        if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc; doc) doc->imageDpiUndoDepth.reset();
}

void endLayoutFieldEditWin(int64_t controlId) {
    // Cleared before the commit, so that the sync at its end may rewrite this field. The
    // comparison protects another field whose edit has already begun when this one ends.
    if (gFieldEditingId.get() == controlId) gFieldEditingId = std::nullopt;
    commitLayoutFieldWin(controlId);
}

void commitLayoutFieldWin(int64_t controlId) {
    const std::optional<double> value = parseFieldNumber(layoutFieldTextWin(controlId));
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const int id = static_cast<int>(controlId);
    // Handled ahead of the tests for a value, since an empty text is a valid entry for this field
    // alone.
    if (id == ID_FLD_ANGLE) {
        // A cleared angle field means upright.
        if (doc) doc->setSelectionRotation(value.value_or(0));
        syncLayoutFieldControls();
        return;
    }
    if (value && id == ID_FLD_ZOOM) {
        // The typed percentage zooms about the middle of the canvas below the
        // toolbar; the view needs no document.
        const float top = gLayoutChrome->contentTop;
        // Kept at 1 or more, so the zoom point stays below the toolbar even when the canvas is
        // shorter than it. A canvas 600 high with the toolbar ending at 100 gives a height of 500
        // and a centre at 350.
        const float height = std::max(static_cast<float>(gSwapH.get()) - top, 1.0f);
        setLayoutZoomAtPointWin(static_cast<float>(*value / 100.0), static_cast<float>(gSwapW.get()) * 0.5f,
                                top + height * 0.5f);
    }
    // Zoom has done its work above and needs only the refresh; the other fields stop here without
    // a number or a document, which leaves the document untouched.
    if (!value || id == ID_FLD_ZOOM || !doc) {
        syncLayoutFieldControls();
        return;
    }
    const double v = *value;
    // Measured before any change, so the ratio and the percentages below refer to the old size.
    const std::optional<LayoutDoc::Rect> bounds = doc->selectionBounds();
    switch (id) {
        case ID_FLD_PRINTSCALE: {
            const double s = std::clamp(v, 10.0, 500.0);
            Layout page = doc->currentLayout();
            // Leaving the field with its value unchanged adds no undo step. The step is pushed
            // before the commit, while the document still holds the old scale; page is a separate
            // copy.
            if (std::fabs(s - page.printScale.value_or(100)) > 1e-9) doc->pushUndo();
            page.printScale = s;
            doc->commitCurrentLayout(std::move(page));
            buildPaperTile();
            break;
        }
        case ID_FLD_LINEWIDTH:
            if (v > 0) {
                doc->setLineWidth(v);
                doc->applyNumberToSelectedPlotItems(v);
                // Remembered as the tool's width too, whether or not anything was selected.
                gLayoutToolLw = v;
            }
            break;
        case ID_FLD_W:
        case ID_FLD_H:
            if (v > 0) {
                const double side = v * kPxPerCm;
                std::optional<double> w, h;
                (id == ID_FLD_W ? w : h) = side;
                // With the lock on, the other side follows the old proportions: a selection of 200
                // by 100 has the ratio 2, so a new width of 300 gives a height of 150. The test
                // for h > 0 prevents a division by zero. Without the lock the other side stays
                // absent.
                if (gAspectLock.get() && bounds && bounds->h > 0) {
                    const double ratio = bounds->w / bounds->h;
                    if (id == ID_FLD_W)
                        h = side / ratio;
                    else
                        w = side * ratio;
                }
                if (allFinite(w, h)) doc->resizeSelectionFromFields(w, h);
            }
            break;
        case ID_FLD_X:
        case ID_FLD_Y: {
            // Only the typed coordinate is set. Zero and negative numbers are accepted, unlike for
            // the sizes, since a position may lie off the sheet.
            std::optional<double> x, y;
            (id == ID_FLD_X ? x : y) = v * kPxPerCm;
            if (allFinite(x, y)) doc->moveSelectionFromFields(x, y);
            break;
        }
        case ID_FLD_SCALEW:
        case ID_FLD_SCALEH:
            if (v >= 1 && bounds) {
                // Typing 50 for a selection of 80 by 40 gives 40 by 20. Without the aspect lock
                // the next line drops the side that was not typed, so only one of them changes.
                std::optional<double> w = v * bounds->w / 100, h = v * bounds->h / 100;
                if (!gAspectLock.get()) (id == ID_FLD_SCALEW ? h : w) = std::nullopt;
                if (allFinite(w, h)) doc->resizeSelectionFromFields(w, h);
            }
            break;
        case ID_FLD_FONTSIZE:
            applyFontSizeWin(v);
            break;
        default:
            break;
    }
    syncLayoutFieldControls();
}

void applyFontSizeWin(double size) {
    // Written as a negated comparison so that NaN, which fails every comparison, is refused along
    // with zero and negative sizes.
    if (!(size > 0) || !std::isfinite(size)) return;
    gToolFontSize = size;
    // While a text editor is open it gets the focus back and the selection is not touched; the new
    // size reaches it only through gToolFontSize.
    if (const HWND editor = gTextEditHwnd; editor) {
        SetFocus(editor);
        return;
    }
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // Exactly one target takes the size: the selected plot label first, then selected shapes and
    // texts, and the tick font of selected plot items only when neither is there.
    if (const std::optional<std::string> item = gSelectedPlotLabelItemId; item)
        doc->setPlotLabelFontSize(*item, gSelectedPlotLabelRole, size);
    else if (!doc->selectedShapeAndTextIds().empty())
        doc->setFontSize(size);
    else
        doc->applyTickFontToSelectedPlotItems(size);
}
