// The system's control classes as this layer models and draws them: EDIT
// (single-line editing with selection, limit, clipboard and input method
// text), BUTTON (push buttons, check boxes, radio buttons) and STATIC; the
// rich edit class is registered here too and modelled in RichEdit.cpp.
// Each notifies its parent with WM_COMMAND as the system's controls do.

#include <algorithm>
#include <cstring>

#include "native/QVNative.h"
#include "platform/Win32.h"
#include "platform/detail/Core.h"

namespace platform::detail {


namespace {

// Creates the control's state on first use. The lookup is not checked, so hwnd must name a live
// window. The reference points into that Window and must not be used once a message may have
// destroyed it.
ControlState& state(HWND hwnd) {
    Window* w = windowQuiet(hwnd);
    if (!w->control) w->control = std::make_unique<ControlState>();
    return *w->control;
}

// Packs the low 16 bits of the control's id with the code in wParam and passes the control's
// handle in lParam. SendMessageW returns only after the parent has handled it, and that handler
// may destroy this control, so callers look the window up again or touch nothing afterwards.
void notifyParent(HWND hwnd, WORD code) {
    Window* w = windowQuiet(hwnd);
    // replaceSelection() sends two notices in a row. If the first one's handler destroyed the
    // window, the second ends here.
    if (!w || !w->parent) return;
    SendMessageW(w->parent->hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->controlId), code),
                 reinterpret_cast<LPARAM>(hwnd));
}

// Ratio to 96 DPI: 144 gives 1.5, and a reported 0 counts as 96.
double scale() {
    const UINT dpi = GetDpiForSystem();
    return (dpi == 0 ? 96 : dpi) / 96.0;
}

double fontSize() { return 12.0 * scale(); }

bool nonAscii(const std::u16string& s) {
    return std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0x7F; });
}

// One unit above 0x7F switches the whole string to family 1, so a text is measured and drawn in a
// single family.
int familyFor(const std::u16string& s) { return nonAscii(s) ? 1 : 0; }

// Code points of a UTF-16 text with the unit index where each starts.
std::vector<std::pair<size_t, char32_t>> codePoints(const std::u16string& s) {
    std::vector<std::pair<size_t, char32_t>> out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        const size_t at = i;
        // Joins a valid surrogate pair: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. A
        // surrogate without its partner is passed on as its own code point.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        out.emplace_back(at, c);
    }
    return out;
}

// Unit offsets of the caret stops (code point starts and the end) with their x.
std::vector<std::pair<size_t, double>> caretStops(const std::u16string& shown, int family, double size) {
    // With advances of 7 and 8, "AB" gives (0, 0), (1, 7), (2, 15). The end stop is added even for
    // empty text, so the list is never empty; paintEdit() relies on that when it reads the last
    // stop.
    std::vector<std::pair<size_t, double>> stops;
    double x = 0;
    for (const auto& [at, cp] : codePoints(shown)) {
        stops.emplace_back(at, x);
        x += qvFontCharAdvance(family, 0, 0, cp, size);
    }
    stops.emplace_back(shown.size(), x);
    return stops;
}

// Steps back one unit, and a second one if that landed on the low half of a pair. With a letter
// followed by a pair (3 units), 3 goes to 1, and 1 goes to 0.
size_t previousStop(const std::u16string& s, size_t i) {
    if (i == 0) return 0;
    --i;
    if (i > 0 && s[i] >= 0xDC00 && s[i] <= 0xDFFF && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF) --i;
    return i;
}

// Mirror of previousStop(): in the same 3-unit text, 1 goes to 3. An index at or past the end
// gives the end.
size_t nextStop(const std::u16string& s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    if (i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF) ++i;
    return i;
}

// ----- EDIT ----------------------------------------------------------------------------------------

constexpr double kTextInset = 3;

// A password shows one bullet per UTF-16 unit, not per character, so an offset into the shown text
// is also an offset into w.text.
std::u16string shownText(const Window& w) {
    if (w.style & ES_PASSWORD) return std::u16string(w.text.size(), u'\u25CF');
    return w.text;
}

// Picks the caret stop nearest to a client x. With stops at 0, 7 and 15, a text position of 10 is
// 3 away from the second, so index 1 wins. On a tie the earlier stop stays, because the comparison
// is strict.
size_t indexAtX(HWND hwnd, int x) {
    Window* w = windowQuiet(hwnd);
    ControlState& s = state(hwnd);
    const std::u16string shown = shownText(*w);
    const auto stops = caretStops(shown, familyFor(shown), fontSize());
    // Undoes the inset and the scroll that paintEdit() applies when drawing; the two must stay in
    // step or clicks land on the wrong character.
    const double px = x - kTextInset + s.scrollX;
    size_t best = 0;
    double bestDist = 1e300;
    for (const auto& [at, sx] : stops) {
        const double d = std::abs(sx - px);
        if (d < bestDist) {
            bestDist = d;
            best = at;
        }
    }
    return best;
}

// The text may have become shorter since the offsets were stored. Callers run this before slicing
// or replacing, because substr() and replace() throw when the start is past the end.
void clampSelection(const Window& w, ControlState& s) {
    s.anchor = std::min(s.anchor, w.text.size());
    s.caret = std::min(s.caret, w.text.size());
}

// Replaces the selection; false when the limit leaves no room.
bool replaceSelection(HWND hwnd, std::u16string insert, bool userInput) {
    Window* w = windowQuiet(hwnd);
    ControlState& s = state(hwnd);
    clampSelection(*w, s);
    // The caret may lie before the anchor, as after selecting leftwards, so the range is put in
    // order first.
    const size_t a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
    const size_t kept = w->text.size() - (b - a);
    // The limit counts UTF-16 units of the resulting text, so the units about to be replaced do
    // not count against it.
    if (kept + insert.size() > s.limit) {
        if (userInput || kept >= s.limit) {
            notifyParent(hwnd, EN_MAXTEXT);
            return false;
        }
        // Inserts not made by typing are cut to the room left: with a limit of 5, "abcd" with one
        // unit selected and "xyz" to insert, 3 units are kept and "xy" goes in. Typed input is
        // refused whole above.
        insert.resize(s.limit - kept);
    }
    // Nothing to remove and nothing to add: the parent gets no change notices.
    if (a == b && insert.empty()) return false;
    w->text.replace(a, b - a, insert);
    s.anchor = s.caret = a + insert.size();
    InvalidateRect(hwnd, nullptr, FALSE);
    // Text and caret are final before the parent is told, so its handler can read or change the
    // control. w and s may be dangling after either notice and are not used again.
    notifyParent(hwnd, EN_UPDATE);
    notifyParent(hwnd, EN_CHANGE);
    return true;
}

// Accepts offsets past the end and clamps them to the text. The anchor is the fixed end and the
// caret the moving one; the anchor may be the larger. The parent is not notified.
void setSelection(HWND hwnd, size_t anchor, size_t caret) {
    Window* w = windowQuiet(hwnd);
    ControlState& s = state(hwnd);
    s.anchor = anchor;
    s.caret = caret;
    clampSelection(*w, s);
    InvalidateRect(hwnd, nullptr, FALSE);
}

std::u16string selectedText(HWND hwnd) {
    Window* w = windowQuiet(hwnd);
    ControlState& s = state(hwnd);
    clampSelection(*w, s);
    const size_t a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
    return w->text.substr(a, b - a);
}

// Password text is never put on the clipboard, and an empty selection leaves the clipboard's
// contents as they are.
void copyToClipboard(HWND hwnd) {
    Window* w = windowQuiet(hwnd);
    if (w->style & ES_PASSWORD) return;
    const std::u16string text = selectedText(hwnd);
    if (!text.empty()) putClipboardText(hwnd, text);
}

void pasteFromClipboard(HWND hwnd) {
    Window* w = windowQuiet(hwnd);
    if (!w) return;
    const std::u16string text = clipboardTextForControl(hwnd, (w->style & ES_MULTILINE) != 0);
    // In a number field one non-digit rejects the whole paste; the digits are not picked out.
    if ((w->style & ES_NUMBER) &&
        !std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return;
    // Empty clipboard text must stop here, since replacing with an empty string would delete the
    // selection. Passing false lets a long paste be cut to the limit.
    if (!text.empty()) replaceSelection(hwnd, text, false);
}

void paintEdit(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    Window* w = windowQuiet(hwnd);
    ControlState& s = state(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    const bool enabled = !(w->style & WS_DISABLED);
    // Read-only and disabled fields share the grey background; only a disabled one also gets grey
    // text.
    const HBRUSH bg = CreateSolidBrush(enabled && !(w->style & ES_READONLY) ? RGB(255, 255, 255) : RGB(240, 240, 240));
    FillRect(hdc, &rc, bg);
    DeleteObject(bg);
    const std::u16string shown = shownText(*w);
    const int family = familyFor(shown);
    const double size = fontSize();
    double ascent = 0, descent = 0;
    qvFontTextMetrics(family, 0, 0, size, &ascent, &descent);
    const auto stops = caretStops(shown, family, size);
    clampSelection(*w, s);
    // Takes the first stop at or after the index, so an index inside a surrogate pair maps to the
    // position just after that character.
    auto xOf = [&](size_t idx) {
        for (const auto& [at, x] : stops)
            if (at >= idx) return x;
        return stops.back().second;
    };
    const double width = rc.right - kTextInset * 2;
    const double cx = xOf(s.caret);
    // Scrolls just far enough to keep the caret visible. With a width of 94 and a caret at 120,
    // scrollX becomes 26; if the caret then moves to 10, scrollX becomes 10. The value persists
    // between paints and is also used by indexAtX().
    if (cx - s.scrollX > width) s.scrollX = cx - width;
    if (cx - s.scrollX < 0) s.scrollX = cx;
    // Centres the line's ascent and descent in the height: for height 20, ascent 11 and descent 3
    // the baseline is 14, and the line runs from 3 to 17.
    const double baseline = (rc.bottom + ascent - descent) / 2.0;
    const double top = baseline - ascent;
    const size_t a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
    if (s.focused && a != b) {
        const HBRUSH sel = CreateSolidBrush(RGB(0, 120, 215));
        // The left edge is cut down to a whole pixel, and adding 0.999 rounds the right and bottom
        // edges up, so partly covered pixels are highlighted too.
        RECT r{static_cast<LONG>(kTextInset + xOf(a) - s.scrollX), static_cast<LONG>(top),
               static_cast<LONG>(kTextInset + xOf(b) - s.scrollX + 0.999), static_cast<LONG>(baseline + descent + 0.999)};
        FillRect(hdc, &r, sel);
        DeleteObject(sel);
    }
    if (QVCanvasTarget* t = canvasTargetOfDC(hdc)) {
        if (QVGraphics* g = qvGdipGraphicsFromHDC(t)) {
            const uint32_t ink = enabled ? 0xFF000000u : 0xFF6D6D6Du;
            qvGdipDrawStringRotated(g, shown.data(), static_cast<int32_t>(shown.size()), family, 0, 0, size,
                                    kTextInset - s.scrollX, baseline, ascent, 0, ink);
            // The selected part is drawn again in white over the highlight and the full text. It
            // uses the family chosen for the whole string: a purely ASCII part of a mixed text
            // would otherwise get another font and no longer line up.
            if (s.focused && a != b) {
                const std::u16string part = shown.substr(a, b - a);
                qvGdipDrawStringRotated(g, part.data(), static_cast<int32_t>(part.size()), family, 0, 0, size,
                                        kTextInset + xOf(a) - s.scrollX, baseline, ascent, 0, 0xFFFFFFFFu);
            }
            qvGdipGraphicsFree(g);
        }
    }
    // The caret is a one-pixel bar painted with the text and gives way to the highlight when there
    // is a selection. Changing focus or selection therefore has to invalidate the window.
    if (s.focused && a == b) {
        const HBRUSH caret = CreateSolidBrush(RGB(0, 0, 0));
        const auto x = static_cast<LONG>(kTextInset + cx - s.scrollX);
        RECT r{x, static_cast<LONG>(top), x + 1, static_cast<LONG>(baseline + descent + 0.999)};
        FillRect(hdc, &r, caret);
        DeleteObject(caret);
    }
    // Painted last because the border lies inside the client area, where scrolled text can run
    // beneath it.
    if (w->style & WS_BORDER) {
        const HBRUSH border = CreateSolidBrush(RGB(122, 122, 122));
        const RECT sides[4] = {{0, 0, rc.right, 1}, {0, rc.bottom - 1, rc.right, rc.bottom}, {0, 0, 1, rc.bottom},
                               {rc.right - 1, 0, rc.right, rc.bottom}};
        for (const RECT& r : sides) FillRect(hdc, &r, border);
        DeleteObject(border);
    }
    EndPaint(hwnd, &ps);
}

bool isWordChar(char16_t c) { return c != u' ' && c != u'\t'; }

}  // namespace

// w is looked up once per message. After a call that can run other handlers, such as a focus
// change or a parent notice, the window is looked up again before its state is used.
LRESULT editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = windowQuiet(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_CREATE: state(hwnd); return 0;
        case WM_SETTEXT: {
            w->text = fromWide(reinterpret_cast<LPCWSTR>(lParam));
            ControlState& s = state(hwnd);
            // The old selection and scroll belong to the old text. The length limit is not applied
            // to text set this way.
            s.anchor = s.caret = 0;
            s.scrollX = 0;
            InvalidateRect(hwnd, nullptr, FALSE);
            // As with the system's control, a multi-line field does not report text set by
            // WM_SETTEXT.
            if (!(w->style & ES_MULTILINE)) {
                notifyParent(hwnd, EN_UPDATE);
                notifyParent(hwnd, EN_CHANGE);
            }
            return TRUE;
        }
        case WM_CHAR: {
            if (w->style & ES_READONLY) return 0;
            const auto ch = static_cast<char16_t>(wParam);
            // Ctrl with a letter arrives as that letter's place in the alphabet: 1 is Ctrl+A, 3
            // Ctrl+C, 22 Ctrl+V, 24 Ctrl+X. Backspace is 8.
            switch (ch) {
                case 1: setSelection(hwnd, 0, w->text.size()); return 0;
                case 3: copyToClipboard(hwnd); return 0;
                case 22: pasteFromClipboard(hwnd); return 0;
                case 24:
                    copyToClipboard(hwnd);
                    // A password field is left unchanged, because nothing was copied and cutting
                    // would lose the text.
                    if (windowQuiet(hwnd) && !(w->style & ES_PASSWORD)) replaceSelection(hwnd, {}, true);
                    return 0;
                case 8: {
                    ControlState& s = state(hwnd);
                    clampSelection(*w, s);
                    // With no selection, Backspace first selects the previous character, so a
                    // surrogate pair goes as a whole. At the start both ends stay 0 and
                    // replaceSelection() does nothing.
                    if (s.anchor == s.caret) s.anchor = previousStop(w->text, s.caret);
                    replaceSelection(hwnd, {}, true);
                    return 0;
                }
                default: break;
            }
            // Other control characters, such as Enter, Tab and Escape, never enter the text.
            if (ch < 0x20 || ch == 0x7F) return 0;
            if ((w->style & ES_NUMBER) && (ch < u'0' || ch > u'9')) return 0;
            replaceSelection(hwnd, std::u16string(1, ch), true);
            return 0;
        }
        case WM_KEYDOWN: {
            ControlState& s = state(hwnd);
            clampSelection(*w, s);
            // GetKeyState() sets the high bit while the key is down, which makes the SHORT
            // negative.
            const bool shift = GetKeyState(VK_SHIFT) < 0;
            size_t caret = s.caret;
            switch (static_cast<int>(wParam)) {
                // Without Shift, an arrow key collapses a selection to its edge instead of
                // stepping: with 1 to 3 selected, Left goes to 1 and Right to 3.
                case VK_LEFT: caret = (!shift && s.anchor != s.caret) ? std::min(s.anchor, s.caret) : previousStop(w->text, caret); break;
                case VK_RIGHT: caret = (!shift && s.anchor != s.caret) ? std::max(s.anchor, s.caret) : nextStop(w->text, caret); break;
                case VK_HOME: caret = 0; break;
                case VK_END: caret = w->text.size(); break;
                case VK_DELETE:
                    if (w->style & ES_READONLY) return 0;
                    // Works like Backspace but extends forwards; at the end of the text the range
                    // stays empty and nothing happens.
                    if (s.anchor == s.caret) s.caret = nextStop(w->text, s.caret);
                    replaceSelection(hwnd, {}, true);
                    return 0;
                default: return 0;
            }
            // Shift keeps the anchor, so the selection grows or shrinks; otherwise both ends move
            // together.
            setSelection(hwnd, shift ? s.anchor : caret, caret);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            // The focus change notifies the parent, which may have destroyed this window.
            if (!windowQuiet(hwnd)) return 0;
            ControlState& s = state(hwnd);
            const size_t at = indexAtX(hwnd, GET_X_LPARAM(lParam));
            setSelection(hwnd, (wParam & MK_SHIFT) ? s.anchor : at, at);
            // Capture keeps mouse moves coming when the pointer leaves the field. WM_MOUSEMOVE
            // extends the selection only while this flag is set and capture is still held.
            s.dragging = true;
            SetCapture(hwnd);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            const size_t at = indexAtX(hwnd, GET_X_LPARAM(lParam));
            // Grows from the clicked stop in both directions up to a space or tab: in "one two",
            // index 5 selects 4 to 7. Punctuation counts as part of the word.
            size_t a = at, b = at;
            while (a > 0 && isWordChar(w->text[a - 1])) --a;
            while (b < w->text.size() && isWordChar(w->text[b])) ++b;
            setSelection(hwnd, a, b);
            return 0;
        }
        case WM_MOUSEMOVE: {
            ControlState& s = state(hwnd);
            if (s.dragging && GetCapture() == hwnd) setSelection(hwnd, s.anchor, indexAtX(hwnd, GET_X_LPARAM(lParam)));
            return 0;
        }
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd) ReleaseCapture();
            // Releasing capture can run other handlers, so the window is checked again before
            // state() dereferences it.
            if (windowQuiet(hwnd)) state(hwnd).dragging = false;
            return 0;
        case WM_CAPTURECHANGED: state(hwnd).dragging = false; return 0;
        case WM_SETFOCUS:
            state(hwnd).focused = true;
            InvalidateRect(hwnd, nullptr, FALSE);
            notifyParent(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            state(hwnd).focused = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            notifyParent(hwnd, EN_KILLFOCUS);
            return 0;
        case EM_GETSEL: {
            ControlState& s = state(hwnd);
            clampSelection(*w, s);
            // The offsets are returned in order, whichever end the caret is on.
            const DWORD a = static_cast<DWORD>(std::min(s.anchor, s.caret));
            const DWORD b = static_cast<DWORD>(std::max(s.anchor, s.caret));
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
            // The packed result has 16 bits per offset, so 70000 is returned as 65535; the full
            // values go only through the optional pointers.
            return MAKELONG(static_cast<WORD>(std::min<DWORD>(a, 0xFFFF)), static_cast<WORD>(std::min<DWORD>(b, 0xFFFF)));
        }
        case EM_SETSEL: {
            // Narrowing to 32 bits first makes -1 negative even when it arrives as 0xFFFFFFFF in a
            // 64-bit parameter.
            const auto start = static_cast<intptr_t>(static_cast<int32_t>(wParam));
            const auto end = static_cast<intptr_t>(static_cast<int32_t>(lParam));
            ControlState& s = state(hwnd);
            // A negative start drops the selection and leaves the caret in place.
            if (start < 0) {
                setSelection(hwnd, s.caret, s.caret);
                return 0;
            }
            const size_t n = w->text.size();
            // A negative end means the end of the text, so (0, -1) selects everything. The end
            // becomes the caret, and it may lie before the start.
            const size_t e = end < 0 ? n : std::min<size_t>(static_cast<size_t>(end), n);
            setSelection(hwnd, std::min<size_t>(static_cast<size_t>(start), n), e);
            return 0;
        }
        case EM_REPLACESEL:
            // Not treated as typing, so text that is too long is cut to the limit. The read-only
            // style is not consulted here: it holds back the user, not the program.
            replaceSelection(hwnd, fromWide(reinterpret_cast<LPCWSTR>(lParam)), false);
            return 0;
        // Zero stands for the largest limit. Text already longer than a new limit is not
        // shortened.
        case EM_LIMITTEXT: state(hwnd).limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam); return 0;
        case EM_GETLIMITTEXT: return static_cast<LRESULT>(state(hwnd).limit);
        case EM_SETREADONLY:
            if (wParam)
                w->style |= ES_READONLY;
            else
                w->style &= ~ES_READONLY;
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        case EM_CANUNDO: return FALSE;
        // Keeps a dialog from using arrow keys and characters for navigation. Tab is not claimed,
        // so it can still move the focus.
        case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_COPY: copyToClipboard(hwnd); return 0;
        case WM_CUT:
            if (w->style & (ES_READONLY | ES_PASSWORD)) return 0;
            copyToClipboard(hwnd);
            if (windowQuiet(hwnd)) replaceSelection(hwnd, {}, false);
            return 0;
        case WM_PASTE:
            if (!(w->style & ES_READONLY)) pasteFromClipboard(hwnd);
            return 0;
        case WM_CLEAR:
            if (!(w->style & ES_READONLY)) replaceSelection(hwnd, {}, false);
            return 0;
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
        // Reports the background as erased; paintEdit() fills the whole client area itself, which
        // avoids flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paintEdit(hwnd); return 0;
        // Ignored because text is measured and drawn at fontSize() with a family chosen from its
        // characters.
        case WM_SETFONT: return 0;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// ----- BUTTON ----------------------------------------------------------------------------------------

namespace {

DWORD buttonType(const Window& w) { return w.style & BS_TYPEMASK; }

// Shared end of a mouse click, the space key and BM_CLICK. Only the two automatic types change
// their own check mark; other types just notify, and the mark is left to the parent through
// BM_SETCHECK.
void clickButton(HWND hwnd) {
    Window* w = windowQuiet(hwnd);
    ControlState& s = state(hwnd);
    const DWORD type = buttonType(*w);
    if (type == BS_AUTOCHECKBOX) {
        s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        InvalidateRect(hwnd, nullptr, FALSE);
    } else if (type == BS_AUTORADIOBUTTON) {
        if (w->parent)
            for (Window* sib : w->parent->children)
                if (sib != w && sib->cls == w->cls && buttonType(*sib) == BS_AUTORADIOBUTTON && sib->control &&
                    sib->control->check) {
                    sib->control->check = BST_UNCHECKED;
                    InvalidateRect(sib->hwnd, nullptr, FALSE);
                }
        // The mark is set before BN_CLICKED goes out, so a parent that queries the button in its
        // handler gets the new value.
        s.check = BST_CHECKED;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    notifyParent(hwnd, BN_CLICKED);  // may destroy the button: nothing follows
}

bool insideClient(HWND hwnd, LPARAM lParam) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // Coordinates are signed, because a captured pointer can be left of or above the button. The
    // far edges are outside: at width 100, x = 99 is inside and 100 is not.
    return x >= 0 && y >= 0 && x < rc.right && y < rc.bottom;
}

void drawCentredText(HDC hdc, const std::u16string& text, double left, double right, double height, uint32_t argb) {
    if (text.empty()) return;
    const int family = familyFor(text);
    const double size = fontSize();
    double ascent = 0, descent = 0;
    qvFontTextMetrics(family, 0, 0, size, &ascent, &descent);
    double width = 0;
    for (const auto& [at, cp] : codePoints(text)) width += qvFontCharAdvance(family, 0, 0, cp, size);
    QVCanvasTarget* t = canvasTargetOfDC(hdc);
    if (!t) return;
    QVGraphics* g = qvGdipGraphicsFromHDC(t);
    if (!g) return;
    // Between 17 and 117, text 40 wide starts at 47. Text wider than the span gives a start before
    // left, overhanging both sides equally.
    const double x = left + (right - left - width) / 2.0;
    qvGdipDrawStringRotated(g, text.data(), static_cast<int32_t>(text.size()), family, 0, 0, size, x,
                            (height + ascent - descent) / 2.0, ascent, 0, argb);
    qvGdipGraphicsFree(g);
}

void frameRect(HDC hdc, const RECT& rc, COLORREF color, int width) {
    const HBRUSH b = CreateSolidBrush(color);
    // The four strips lie inside rc, so a frame does not enlarge the control. They overlap at the
    // corners, which is harmless in one solid colour.
    const RECT sides[4] = {{rc.left, rc.top, rc.right, rc.top + width},
                           {rc.left, rc.bottom - width, rc.right, rc.bottom},
                           {rc.left, rc.top, rc.left + width, rc.bottom},
                           {rc.right - width, rc.top, rc.right, rc.bottom}};
    for (const RECT& r : sides) FillRect(hdc, &r, b);
    DeleteObject(b);
}

void paintButton(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    Window* w = windowQuiet(hwnd);
    ControlState& s = state(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    const DWORD type = buttonType(*w);
    const bool enabled = !(w->style & WS_DISABLED);
    const uint32_t ink = enabled ? 0xFF000000u : 0xFF838383u;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        const HBRUSH face = CreateSolidBrush(s.pressed ? RGB(204, 228, 247) : RGB(225, 225, 225));
        FillRect(hdc, &rc, face);
        DeleteObject(face);
        // Focus gives a plain push button the same thick blue frame as the default button.
        const bool accent = type == BS_DEFPUSHBUTTON || s.focused;
        frameRect(hdc, rc, accent ? RGB(0, 120, 215) : RGB(173, 173, 173), accent ? 2 : 1);
        drawCentredText(hdc, w->text, 0, rc.right, rc.bottom, ink);
    } else {
        const HBRUSH face = CreateSolidBrush(RGB(240, 240, 240));
        FillRect(hdc, &rc, face);
        DeleteObject(face);
        // Check boxes and radio buttons share this square: 13 pixels at 96 DPI, and 19 at 144 DPI,
        // where 19.5 is cut down.
        const auto box = static_cast<LONG>(13 * scale());
        const LONG top = (rc.bottom - box) / 2;
        const RECT b{0, top, box, top + box};
        const HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(hdc, &b, white);
        DeleteObject(white);
        frameRect(hdc, b, RGB(51, 51, 51), 1);
        if (s.check == BST_CHECKED) {
            const HBRUSH mark = CreateSolidBrush(RGB(0, 0, 0));
            // A quarter of the box, at least 3 pixels, is left free on each side: a box of 13 gets
            // a 7-pixel mark, one of 19 an 11-pixel mark.
            const LONG in = std::max<LONG>(3, box / 4);
            const RECT m{b.left + in, b.top + in, b.right - in, b.bottom - in};
            FillRect(hdc, &m, mark);
            DeleteObject(mark);
        }
        drawCentredText(hdc, w->text, box + 4, rc.right, rc.bottom, ink);
    }
    EndPaint(hwnd, &ps);
}

void paintStatic(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    Window* w = windowQuiet(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    const HBRUSH face = CreateSolidBrush(RGB(240, 240, 240));
    FillRect(hdc, &rc, face);
    DeleteObject(face);
    // The low two bits hold the alignment; whatever is neither centre nor right is drawn from the
    // left edge.
    const DWORD align = w->style & 0x3;
    const std::u16string& text = w->text;
    if (!text.empty()) {
        const int family = familyFor(text);
        const double size = fontSize();
        double ascent = 0, descent = 0, width = 0;
        qvFontTextMetrics(family, 0, 0, size, &ascent, &descent);
        for (const auto& [at, cp] : codePoints(text)) width += qvFontCharAdvance(family, 0, 0, cp, size);
        const double x = align == SS_CENTER ? (rc.right - width) / 2.0 : align == SS_RIGHT ? rc.right - width : 0.0;
        if (QVCanvasTarget* t = canvasTargetOfDC(hdc))
            if (QVGraphics* g = qvGdipGraphicsFromHDC(t)) {
                // Using the ascent as the baseline puts the line at the top of the control, not at
                // mid-height as in a button.
                qvGdipDrawStringRotated(g, text.data(), static_cast<int32_t>(text.size()), family, 0, 0, size, x,
                                        ascent, ascent, 0, 0xFF000000u);
                qvGdipGraphicsFree(g);
            }
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

// A mouse click spans several messages: the press sets pressed and takes capture, moves make
// pressed follow the pointer, and the release clicks only if the pointer is inside. Leaving the
// button before letting go therefore cancels the click.
LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = windowQuiet(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_CREATE: state(hwnd); return 0;
        case WM_LBUTTONDOWN:
        // The class has CS_DBLCLKS, so the second press of a quick pair arrives as a double click;
        // handled otherwise, every other fast click would be lost.
        case WM_LBUTTONDBLCLK:
            if (GetFocus() != hwnd) SetFocus(hwnd);
            if (!windowQuiet(hwnd)) return 0;
            state(hwnd).pressed = true;
            InvalidateRect(hwnd, nullptr, FALSE);
            SetCapture(hwnd);
            return 0;
        case WM_MOUSEMOVE:
            if (GetCapture() == hwnd) {
                const bool inside = insideClient(hwnd, lParam);
                ControlState& s = state(hwnd);
                // Repaints only when the pointer crosses the edge, not on each move.
                if (s.pressed != inside) {
                    s.pressed = inside;
                    InvalidateRect(hwnd, nullptr, FALSE);
                }
            }
            return 0;
        case WM_LBUTTONUP: {
            // A release without capture belongs to a press that began elsewhere or was cancelled.
            if (GetCapture() != hwnd) return 0;
            const bool inside = insideClient(hwnd, lParam);
            // Capture goes before the click is reported, so a parent that opens a dialog or
            // destroys the button does not find the mouse still captured.
            ReleaseCapture();
            if (inside && windowQuiet(hwnd)) clickButton(hwnd);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Covers both a normal release and capture taken by another window, so the button does
            // not stay drawn as pressed.
            state(hwnd).pressed = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) {
                state(hwnd).pressed = true;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_KEYUP:
            // Requires the press to have been seen here: if Space went down in another window and
            // focus then moved, letting go does not click.
            if (wParam == VK_SPACE && state(hwnd).pressed) {
                // Cleared before the click, because clickButton() may destroy the window.
                state(hwnd).pressed = false;
                InvalidateRect(hwnd, nullptr, FALSE);
                clickButton(hwnd);
            }
            return 0;
        case BM_CLICK:
            if (!(w->style & WS_DISABLED)) clickButton(hwnd);
            return 0;
        case BM_GETCHECK: return static_cast<LRESULT>(state(hwnd).check);
        case BM_SETCHECK:
            // Any value other than BST_CHECKED clears the mark, so a third state is not kept. The
            // parent is not notified and sibling radio buttons are not touched.
            state(hwnd).check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case BM_GETSTATE: {
            const ControlState& s = state(hwnd);
            // Check mark, pressed and focus occupy separate bits: checked and focused gives 1 | 8
            // = 9.
            return static_cast<LRESULT>(s.check) | (s.pressed ? BST_PUSHED : 0) | (s.focused ? BST_FOCUS : 0);
        }
        case BM_SETSTATE:
            state(hwnd).pressed = wParam != 0;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            state(hwnd).focused = msg == WM_SETFOCUS;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETDLGCODE: {
            const DWORD type = buttonType(*w);
            // Lets a dialog tell its default button from an ordinary push button; check boxes and
            // radio buttons report neither.
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            return DLGC_BUTTON;
        }
        case WM_SETTEXT:
            // Storing the text is left to the default handler; the repaint has to come after it to
            // show the new caption.
            DefWindowProcW(hwnd, msg, wParam, lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paintButton(hwnd); return 0;
        case WM_SETFONT: return 0;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = windowQuiet(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_LBUTTONDOWN:
            // A label reports clicks only if its style asks for it.
            if (w->style & SS_NOTIFY) notifyParent(hwnd, STN_CLICKED);
            return 0;
        case WM_SETTEXT:
            DefWindowProcW(hwnd, msg, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paintStatic(hwnd); return 0;
        case WM_SETFONT: return 0;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Enters the built-in classes in the shared class table, after which windows can be created from
// them by name.
void registerSystemClasses() {
    struct Def {
        const char16_t* name;
        WNDPROC proc;
        UINT style;
        uintptr_t cursor;
    };
    const Def defs[] = {{u"EDIT", &editProc, CS_DBLCLKS, IDC_IBEAM},
                        {u"BUTTON", &buttonProc, CS_DBLCLKS, IDC_ARROW},
                        {u"STATIC", &staticProc, 0, IDC_ARROW},
                        {u"RICHEDIT50W", &richEditProc, CS_DBLCLKS, IDC_IBEAM}};
    for (const Def& d : defs) {
        auto info = std::make_shared<ClassInfo>();
        info->name = d.name;
        // The table is keyed by the folded name, so lookups must fold theirs the same way.
        info->key = foldClassName(d.name);
        info->style = d.style;
        info->proc = d.proc;
        info->cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(d.cursor));
        info->system = true;
        // std::move() is only a cast here: the key is read from info before the assignment empties
        // the pointer. An entry already under that key is replaced.
        core().classes[info->key] = std::move(info);
    }
}

}  // namespace platform::detail
