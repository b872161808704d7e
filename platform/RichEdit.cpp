// The rich edit class "RICHEDIT50W" as this layer models it: a text with one
// character format per UTF-16 unit, a selection, an insertion format, one
// paragraph alignment for the whole text and the lines the text breaks into
// at its formatting rectangle. It draws nothing: the program that owns one
// draws the text, caret and selection itself and asks the control for
// positions (EM_POSFROMCHAR, EM_CHARFROMPOS, the line messages).
//
// Line breaks are stored as "\r\n" (two positions), whatever form they came
// in; the caret never stops between the two. Notifications go to the parent
// (or, for a popup, the owner): EN_CHANGE by WM_COMMAND and EN_SELCHANGE by
// WM_NOTIFY as the event mask allows, EN_SETFOCUS and EN_KILLFOCUS always.
// Changes the person makes (typing, Backspace, Delete, Return, cut, paste,
// formats of the text) can be undone (Ctrl+Z, EM_UNDO) and redone (Ctrl+Y,
// EM_REDO), a run of typing as one step, up to 100 steps.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Bidi.h"
#include "native/QVNative.h"
#include "platform/Win32.h"
#include "platform/detail/Core.h"

namespace platform::detail {

struct CharFormat {
    DWORD effects = 0;
    LONG height = 240;  // twentieths of a point
    COLORREF color = 0;
    std::u16string face = u"Arial";
    BYTE underlineType = 0;
    bool operator==(const CharFormat&) const = default;
};

// What an undo or a redo puts back: the text with its formats and the selection.
struct RichEditSnapshot {
    std::u16string text;
    std::vector<CharFormat> formats;
    size_t anchor = 0;
    size_t caret = 0;
};

// What the last change recorded was, so that a run of typed characters (or
// of Backspace or Delete presses) undoes as one step.
enum class EditRun { none, typing, backspace, forwardDelete };

struct RichEditState {
    std::vector<CharFormat> formats;  // one per unit of the window's text
    CharFormat defaultFormat;
    CharFormat insertion;  // what typing at the caret inserts
    size_t anchor = 0;
    size_t caret = 0;
    DWORD eventMask = 0;
    WORD alignment = PFA_LEFT;
    LONG leftMargin = 0;
    LONG rightMargin = 0;
    bool focused = false;
    bool dragging = false;
    // Undo and redo, newest last. A change the program makes without asking
    // for undo (WM_SETTEXT, EM_REPLACESEL with FALSE) empties both: the
    // steps before it no longer describe the text.
    std::vector<RichEditSnapshot> undo;
    std::vector<RichEditSnapshot> redo;
    size_t undoLimit = 100;
    EditRun run = EditRun::none;
    size_t runEnd = 0;  // the caret where the last change left it
};

namespace {

constexpr DWORD kScriptBits = CFE_SUBSCRIPT | CFE_SUPERSCRIPT;
constexpr DWORD kKnownMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SUBSCRIPT | CFM_UNDERLINETYPE | CFM_FACE |
                             CFM_COLOR | CFM_SIZE;
// The part of a format record every sender fills in; the underline type lies beyond it.
constexpr UINT kShortFormatBytes = 92;

RichEditState& model(Window& w) {
    if (!w.richEdit) w.richEdit = std::make_shared<RichEditState>();
    RichEditState& m = *w.richEdit;
    if (m.formats.size() != w.text.size()) m.formats.resize(w.text.size(), m.defaultFormat);
    return m;
}

HWND notifyTarget(const Window& w) { return w.parent ? w.parent->hwnd : w.owner; }

void notifyCommand(HWND hwnd, WORD code) {
    Window* w = windowQuiet(hwnd);
    if (!w) return;
    if (const HWND target = notifyTarget(*w))
        SendMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->controlId), code),
                     reinterpret_cast<LPARAM>(hwnd));
}

void notifyChange(HWND hwnd) {
    Window* w = windowQuiet(hwnd);
    if (w && (model(*w).eventMask & ENM_CHANGE)) notifyCommand(hwnd, EN_CHANGE);
}

void notifySelChange(HWND hwnd) {
    Window* w = windowQuiet(hwnd);
    if (!w) return;
    RichEditState& m = model(*w);
    if (!(m.eventMask & ENM_SELCHANGE)) return;
    const HWND target = notifyTarget(*w);
    if (!target) return;
    SELCHANGE sc;
    sc.nmhdr.hwndFrom = hwnd;
    sc.nmhdr.idFrom = static_cast<UINT_PTR>(w->controlId);
    sc.nmhdr.code = EN_SELCHANGE;
    sc.chrg.cpMin = static_cast<LONG>(std::min(m.anchor, m.caret));
    sc.chrg.cpMax = static_cast<LONG>(std::max(m.anchor, m.caret));
    sc.seltyp = sc.chrg.cpMin == sc.chrg.cpMax ? 0 : 1;
    SendMessageW(target, WM_NOTIFY, static_cast<WPARAM>(w->controlId), reinterpret_cast<LPARAM>(&sc));
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A caret may stand at i: not inside a surrogate pair nor between "\r" and "\n".
bool isStop(const std::u16string& s, size_t i) {
    if (i == 0 || i >= s.size()) return true;
    if (isLow(s[i]) && isHigh(s[i - 1])) return false;
    return !(s[i] == u'\n' && s[i - 1] == u'\r');
}

size_t snapBack(const std::u16string& s, size_t i) {
    i = std::min(i, s.size());
    while (!isStop(s, i)) --i;
    return i;
}

size_t previousStop(const std::u16string& s, size_t i) {
    if (i == 0) return 0;
    return snapBack(s, i - 1);
}

size_t nextStop(const std::u16string& s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (!isStop(s, i)) ++i;
    return i;
}

// Every break as "\r\n"; other control characters but the tab are dropped.
std::u16string normalized(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += u"\r\n";
        } else if (c == u'\n') {
            out += u"\r\n";
        } else if (c == u'\t' || (c >= 0x20 && c != 0x7F)) {
            out.push_back(c);
        }
    }
    return out;
}

int familyOf(const CharFormat& f, char32_t cp) {
    if (f.face == u"Courier New") return 2;
    return cp > 0x7F && cp >= 0x2E80 ? 1 : 0;
}

// Heights are twips; the control draws at the 96-dpi logical resolution the
// layout's zoom is measured in, 15 twips to the pixel.
double pixelSize(const CharFormat& f) { return std::max<LONG>(f.height, 1) / 15.0; }

double advanceOf(const CharFormat& f, char32_t cp) {
    if (cp == u'\t') return 4 * qvFontCharAdvance(0, 0, 0, u' ', pixelSize(f));
    const int32_t bold = (f.effects & CFE_BOLD) ? 1 : 0, italic = (f.effects & CFE_ITALIC) ? 1 : 0;
    if (f.face != u"Arial" && f.face != u"Courier New" && !f.face.empty()) {
        const double a = qvFaceCharAdvance(f.face.c_str(), static_cast<uint32_t>(cp), pixelSize(f));
        if (a > 0) return a;
    }
    return qvFontCharAdvance(familyOf(f, cp), bold, italic, static_cast<uint32_t>(cp), pixelSize(f));
}

double lineHeightOf(const CharFormat& f) {
    double ascent = 0, descent = 0;
    qvFontTextMetrics(0, (f.effects & CFE_BOLD) ? 1 : 0, (f.effects & CFE_ITALIC) ? 1 : 0, pixelSize(f), &ascent,
                      &descent);
    const double h = ascent + descent;
    return h > 0 ? h : std::ceil(pixelSize(f) * 1.2);
}

struct Line {
    size_t start = 0;
    size_t end = 0;   // before the break
    size_t next = 0;  // where the next line starts
    double top = 0;
    double height = 0;
    std::vector<double> xs;  // x of every unit boundary from start to end, alignment included
    // A line drawn in visual order (it holds right-to-left text, or its
    // paragraph reads right to left): where each unit stands on the screen,
    // left and right edges, and whether it reads right to left.
    bool bidi = false;
    bool rtlParagraph = false;
    std::vector<double> left;
    std::vector<double> right;
    std::vector<bool> rtl;
};

RECT formatRect(Window& w) {
    RichEditState& m = model(w);
    RECT rc;
    GetClientRect(w.hwnd, &rc);
    rc.left += m.leftMargin;
    rc.right = std::max(rc.left, rc.right - m.rightMargin);
    return rc;
}

// The direction of the paragraph that holds unit i: that of its first
// strong character.
bool paragraphReadsRightToLeft(const std::u16string& s, size_t i) {
    size_t from = i;
    while (from > 0 && s[from - 1] != u'\n') --from;
    size_t to = i;
    while (to < s.size() && s[to] != u'\r') ++to;
    return base::bidi::firstStrongDirection(std::u16string_view(s).substr(from, to - from)) ==
           base::bidi::Direction::rtl;
}

// Places the units of a line in visual order: runs left to right, the units
// of a right-to-left run from its last to its first.
void placeVisually(Line& line, const std::u16string& s, const std::vector<double>& advances, double startX) {
    const size_t n = line.end - line.start;
    line.left.assign(n, startX);
    line.right.assign(n, startX);
    line.rtl.assign(n, false);
    const std::u16string_view text = std::u16string_view(s).substr(line.start, n);
    const auto paragraph = line.rtlParagraph ? base::bidi::Direction::rtl : base::bidi::Direction::ltr;
    double x = startX;
    for (const base::bidi::VisualRun& run : base::bidi::visualRuns(text, paragraph)) {
        for (size_t k = 0; k < run.length; ++k) {
            const size_t u = run.rtl ? run.start + run.length - 1 - k : run.start + k;
            line.left[u] = x;
            x += advances[line.start + u];
            line.right[u] = x;
            line.rtl[u] = run.rtl;
        }
    }
}

std::vector<Line> layoutLines(Window& w) {
    RichEditState& m = model(w);
    const std::u16string& s = w.text;
    const RECT fr = formatRect(w);
    const double width = fr.right - fr.left;
    const bool wrap = !(w.style & ES_AUTOHSCROLL) && width > 0;
    // Arabic is measured in the joined forms it is drawn in; the filler a
    // lam-alef ligature leaves takes no room.
    const bool anyRtl = base::bidi::hasRightToLeft(std::u16string_view(s));
    const std::u16string forms = anyRtl ? base::bidi::shapeArabic(s) : std::u16string();
    std::vector<double> advances(anyRtl ? s.size() : 0, 0.0);
    std::vector<Line> lines;
    double top = 0;
    size_t i = 0;
    for (;;) {
        Line line;
        line.start = i;
        std::vector<double> xs{0};
        double x = 0, height = 0;
        size_t lastSpace = std::string::npos;  // unit after the last space of the line
        size_t j = i;
        while (j < s.size() && s[j] != u'\r') {
            char32_t cp = s[j];
            size_t n = 1;
            if (isHigh(s[j]) && j + 1 < s.size() && isLow(s[j + 1])) {
                cp = 0x10000 + ((static_cast<char32_t>(s[j]) - 0xD800) << 10) + (s[j + 1] - 0xDC00);
                n = 2;
            }
            const CharFormat& f = m.formats[j];
            if (anyRtl && n == 1) cp = forms[j];
            const double a = cp == base::bidi::kLigatureFiller ? 0.0 : advanceOf(f, cp);
            if (anyRtl) advances[j] = a;
            if (wrap && x + a > width && j > i && cp != u' ') {
                if (lastSpace != std::string::npos && lastSpace > i) {
                    xs.resize(lastSpace - i + 1);
                    j = lastSpace;
                }
                break;
            }
            height = std::max(height, lineHeightOf(f));
            x += a;
            for (size_t k = 0; k < n; ++k) xs.push_back(k + 1 == n ? x : xs.back());
            j += n;
            if (cp == u' ') lastSpace = j;
        }
        line.end = j;
        line.next = j;
        if (j < s.size() && s[j] == u'\r') line.next = std::min(s.size(), j + (j + 1 < s.size() && s[j + 1] == u'\n' ? 2 : 1));
        if (height == 0) {
            const CharFormat& f = j < s.size() ? m.formats[j] : (s.empty() ? m.insertion : m.formats.back());
            height = lineHeightOf(f);
        }
        const double used = xs.back();
        // A right-to-left paragraph starts at the right edge.
        line.rtlParagraph = anyRtl && paragraphReadsRightToLeft(s, line.start);
        line.bidi = line.rtlParagraph || (anyRtl && base::bidi::hasRightToLeft(
                                                        std::u16string_view(s).substr(line.start, line.end - line.start)));
        const double shift = m.alignment == PFA_CENTER                           ? std::max(0.0, (width - used) / 2)
                             : m.alignment == PFA_RIGHT || line.rtlParagraph ? std::max(0.0, width - used)
                                                                                 : 0.0;
        for (double& v : xs) v += shift + fr.left;
        line.xs = std::move(xs);
        if (line.bidi) placeVisually(line, s, advances, shift + fr.left);
        line.top = top + fr.top;
        line.height = height;
        top += height;
        const bool more = line.next < s.size() || (line.next == s.size() && line.next > line.end);
        const size_t nextStart = line.next;
        lines.push_back(std::move(line));
        if (!more || nextStart == i) break;
        i = nextStart;
    }
    return lines;
}

size_t lineOf(const std::vector<Line>& lines, size_t pos) {
    size_t k = 0;
    for (size_t n = 0; n < lines.size(); ++n)
        if (lines[n].start <= pos) k = n;
    return k;
}

// Where the caret stands at pos on a line drawn in visual order. Between two
// characters it sits at the edge of the one that reads in the paragraph's
// direction (after the character before it, else before the one after it),
// so that typing in the paragraph's direction goes on where the caret is.
double visualCaretX(const Line& line, size_t pos) {
    const auto trailing = [&](size_t u) { return line.rtl[u] ? line.left[u] : line.right[u]; };
    const auto leading = [&](size_t u) { return line.rtl[u] ? line.right[u] : line.left[u]; };
    const bool hasBefore = pos > line.start && pos <= line.end;
    const bool hasAfter = pos >= line.start && pos < line.end;
    if (hasBefore && hasAfter) {
        const size_t before = pos - 1 - line.start, after = pos - line.start;
        if (line.rtl[before] == line.rtlParagraph || line.rtl[after] != line.rtlParagraph) return trailing(before);
        return leading(after);
    }
    if (hasBefore) return trailing(pos - 1 - line.start);
    if (hasAfter) return leading(pos - line.start);
    return line.xs.front();
}

// The caret position nearest to x on a line drawn in visual order: before a
// character when x falls on its leading half, after it on its trailing half.
size_t visualCharAt(const Line& line, const std::u16string& s, double x) {
    const size_t n = line.end - line.start;
    if (n == 0) return line.start;
    size_t best = 0;
    double bestDistance = 1e300;
    for (size_t u = 0; u < n; ++u) {
        const double d = x < line.left[u] ? line.left[u] - x : x > line.right[u] ? x - line.right[u] : 0.0;
        if (d < bestDistance) {
            bestDistance = d;
            best = u;
        }
    }
    const bool leftHalf = x < (line.left[best] + line.right[best]) / 2;
    const size_t pos = line.start + best + (leftHalf == line.rtl[best] ? 1 : 0);
    return snapBack(s, pos);
}

POINT positionOf(Window& w, size_t pos) {
    const std::vector<Line> lines = layoutLines(w);
    const Line& line = lines[lineOf(lines, pos)];
    const size_t at = std::min(std::max(pos, line.start), line.end) - line.start;
    const double x = line.bidi ? visualCaretX(line, line.start + at) : line.xs[at];
    return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(line.top))};
}

size_t charAt(Window& w, POINT pt) {
    const std::vector<Line> lines = layoutLines(w);
    size_t k = lines.size() - 1;
    for (size_t n = 0; n < lines.size(); ++n)
        if (pt.y < lines[n].top + lines[n].height) {
            k = n;
            break;
        }
    const Line& line = lines[k];
    if (line.bidi) return visualCharAt(line, w.text, pt.x);
    size_t best = line.start;
    double bestDist = 1e300;
    for (size_t u = 0; u < line.xs.size(); ++u) {
        const size_t pos = line.start + u;
        if (!isStop(w.text, pos)) continue;
        const double d = std::abs(line.xs[u] - pt.x);
        if (d < bestDist) {
            bestDist = d;
            best = pos;
        }
    }
    return best;
}

// The format typing takes after the caret moved to pos: that of the unit
// before it, or of the first unit at the start.
CharFormat formatAtCaret(const Window& w, const RichEditState& m, size_t pos) {
    if (m.formats.empty()) return m.defaultFormat;
    if (pos == 0) return m.formats.front();
    size_t i = std::min(pos, m.formats.size()) - 1;
    // The break itself takes no typing style of its own: the text before it does.
    while (i > 0 && (w.text[i] == u'\n' || w.text[i] == u'\r')) --i;
    return m.formats[i];
}

void forgetUndo(RichEditState& m) {
    m.undo.clear();
    m.redo.clear();
    m.run = EditRun::none;
}

RichEditSnapshot snapshotOf(const Window& w, const RichEditState& m) {
    return RichEditSnapshot{w.text, m.formats, m.anchor, m.caret};
}

// Before a change the person makes: the state it changes is kept for undo,
// unless the change goes on the run the last one started (with the caret
// still where that left it).
void recordUndo(Window& w, EditRun run = EditRun::none) {
    RichEditState& m = model(w);
    const bool continues =
        run != EditRun::none && m.run == run && m.anchor == m.caret && m.caret == m.runEnd && !m.undo.empty();
    m.redo.clear();
    m.run = run;
    if (continues || m.undoLimit == 0) return;
    m.undo.push_back(snapshotOf(w, m));
    if (m.undo.size() > m.undoLimit) m.undo.erase(m.undo.begin());
}

// Undo puts the newest step of the undo list back, keeping what it replaces
// for redo; redo the other way round.
bool stepBack(HWND hwnd, Window& w, bool isUndo) {
    RichEditState& m = model(w);
    std::vector<RichEditSnapshot>& from = isUndo ? m.undo : m.redo;
    std::vector<RichEditSnapshot>& to = isUndo ? m.redo : m.undo;
    if (from.empty() || (w.style & ES_READONLY)) return false;
    RichEditSnapshot back = std::move(from.back());
    from.pop_back();
    to.push_back(snapshotOf(w, m));
    m.run = EditRun::none;
    w.text = std::move(back.text);
    m.formats = std::move(back.formats);
    m.formats.resize(w.text.size(), m.defaultFormat);
    m.anchor = snapBack(w.text, back.anchor);
    m.caret = snapBack(w.text, back.caret);
    m.insertion = formatAtCaret(w, m, std::min(m.anchor, m.caret));
    notifySelChange(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
    notifyChange(hwnd);
    return true;
}

void setSelection(HWND hwnd, size_t anchor, size_t caret) {
    Window* w = windowQuiet(hwnd);
    if (!w) return;
    RichEditState& m = model(*w);
    anchor = snapBack(w->text, anchor);
    caret = snapBack(w->text, caret);
    if (anchor == m.anchor && caret == m.caret) return;
    m.anchor = anchor;
    m.caret = caret;
    m.insertion = formatAtCaret(*w, m, std::min(anchor, caret));
    notifySelChange(hwnd);
}

std::pair<size_t, size_t> selectionRange(Window& w) {
    RichEditState& m = model(w);
    m.anchor = std::min(m.anchor, w.text.size());
    m.caret = std::min(m.caret, w.text.size());
    return {std::min(m.anchor, m.caret), std::max(m.anchor, m.caret)};
}

// Replaces the selection with text in the insertion format.
void replaceSelection(HWND hwnd, const std::u16string& insert) {
    Window* w = windowQuiet(hwnd);
    if (!w) return;
    RichEditState& m = model(*w);
    const auto [a, b] = selectionRange(*w);
    const std::u16string text = normalized(insert);
    if (a == b && text.empty()) return;
    const CharFormat fmt = m.insertion;
    w->text.replace(a, b - a, text);
    m.formats.erase(m.formats.begin() + static_cast<std::ptrdiff_t>(a), m.formats.begin() + static_cast<std::ptrdiff_t>(b));
    m.formats.insert(m.formats.begin() + static_cast<std::ptrdiff_t>(a), text.size(), fmt);
    const size_t at = a + text.size();
    const bool moved = m.anchor != at || m.caret != at;
    m.anchor = m.caret = at;
    m.runEnd = at;
    m.insertion = fmt;
    if (moved) notifySelChange(hwnd);
    notifyChange(hwnd);
}

void copyToClipboard(HWND hwnd) {
    Window* w = windowQuiet(hwnd);
    if (!w) return;
    const auto [a, b] = selectionRange(*w);
    if (a == b) return;
    putClipboardText(hwnd, w->text.substr(a, b - a));
}

void pasteFromClipboard(HWND hwnd) {
    Window* w = windowQuiet(hwnd);
    if (!w) return;
    const std::u16string text = clipboardTextForControl(hwnd, (w->style & ES_MULTILINE) != 0);
    if (!text.empty()) replaceSelection(hwnd, text);
}

// The selection's format: values of its first unit, with the mask bits of
// attributes that differ over it cleared; the insertion format for a caret.
CHARFORMAT2W describe(const CharFormat& first, DWORD mask) {
    CHARFORMAT2W cf;
    cf.dwMask = mask;
    cf.dwEffects = first.effects;
    cf.yHeight = first.height;
    cf.crTextColor = first.color;
    const size_t n = std::min(first.face.size(), LF_FACESIZE - 1);
    std::copy_n(first.face.begin(), n, cf.szFaceName);
    cf.bUnderlineType = first.underlineType;
    return cf;
}

CHARFORMAT2W selectionFormat(Window& w) {
    RichEditState& m = model(w);
    const auto [a, b] = selectionRange(w);
    if (a == b) return describe(m.insertion, kKnownMask);
    DWORD mask = kKnownMask;
    const CharFormat& first = m.formats[a];
    for (size_t i = a + 1; i < b; ++i) {
        const CharFormat& f = m.formats[i];
        if ((f.effects ^ first.effects) & CFE_BOLD) mask &= ~CFM_BOLD;
        if ((f.effects ^ first.effects) & CFE_ITALIC) mask &= ~CFM_ITALIC;
        if ((f.effects ^ first.effects) & CFE_UNDERLINE) mask &= ~CFM_UNDERLINE;
        if ((f.effects ^ first.effects) & kScriptBits) mask &= ~CFM_SUBSCRIPT;
        if (f.underlineType != first.underlineType) mask &= ~CFM_UNDERLINETYPE;
        if (f.face != first.face) mask &= ~CFM_FACE;
        if (f.color != first.color) mask &= ~CFM_COLOR;
        if (f.height != first.height) mask &= ~CFM_SIZE;
    }
    return describe(first, mask);
}

void applyFormat(CharFormat& f, const CHARFORMAT2W& cf) {
    const auto effect = [&](DWORD maskBit, DWORD effectBit) {
        if (cf.dwMask & maskBit) f.effects = (f.effects & ~effectBit) | (cf.dwEffects & effectBit);
    };
    effect(CFM_BOLD, CFE_BOLD);
    effect(CFM_ITALIC, CFE_ITALIC);
    effect(CFM_UNDERLINE, CFE_UNDERLINE);
    if (cf.dwMask & kScriptBits) {
        // One script at a time: superscript wins when both are asked for.
        DWORD script = cf.dwEffects & kScriptBits;
        if (script == kScriptBits) script = CFE_SUPERSCRIPT;
        f.effects = (f.effects & ~kScriptBits) | script;
    }
    if (cf.dwMask & CFM_SIZE) f.height = std::max<LONG>(cf.yHeight, 1);
    if (cf.dwMask & CFM_COLOR) f.color = cf.crTextColor;
    if (cf.dwMask & CFM_FACE) {
        size_t n = 0;
        while (n < LF_FACESIZE && cf.szFaceName[n]) ++n;
        f.face.assign(cf.szFaceName, n);
    }
    if ((cf.dwMask & CFM_UNDERLINETYPE) && cf.cbSize >= sizeof(CHARFORMAT2W)) {
        f.underlineType = cf.bUnderlineType;
        if (!(cf.dwMask & CFM_UNDERLINE)) {
            if (f.underlineType) f.effects |= CFE_UNDERLINE;
            else f.effects &= ~CFE_UNDERLINE;
        }
    }
}

// Copies a sender's record within the size it declares.
std::optional<CHARFORMAT2W> readFormat(LPARAM lParam) {
    const auto* in = reinterpret_cast<const CHARFORMAT2W*>(lParam);
    if (!in || in->cbSize < kShortFormatBytes) return std::nullopt;
    CHARFORMAT2W cf;
    std::memcpy(&cf, in, std::min<size_t>(in->cbSize, sizeof(CHARFORMAT2W)));
    return cf;
}

void writeFormat(LPARAM lParam, const CHARFORMAT2W& cf) {
    auto* out = reinterpret_cast<CHARFORMAT2W*>(lParam);
    if (!out || out->cbSize < kShortFormatBytes) return;
    const UINT size = out->cbSize;
    std::memcpy(out, &cf, std::min<size_t>(size, sizeof(CHARFORMAT2W)));
    out->cbSize = size;
}

LRESULT setCharFormat(Window& w, WPARAM flags, LPARAM lParam) {
    const std::optional<CHARFORMAT2W> cf = readFormat(lParam);
    if (!cf) return FALSE;
    RichEditState& m = model(w);
    // A change of the text's own formats is a step of undo; the insertion
    // format and the default are not.
    const auto [from, to] = selectionRange(w);
    if (((flags & SCF_ALL) && !w.text.empty()) || ((flags & SCF_SELECTION) && from < to)) recordUndo(w);
    if (flags & SCF_ALL) {
        for (CharFormat& f : m.formats) applyFormat(f, *cf);
        applyFormat(m.insertion, *cf);
    } else if (flags & SCF_SELECTION) {
        const auto [a, b] = selectionRange(w);
        if (a == b) applyFormat(m.insertion, *cf);
        for (size_t i = a; i < b; ++i) applyFormat(m.formats[i], *cf);
    } else {
        applyFormat(m.defaultFormat, *cf);
        if (w.text.empty()) m.insertion = m.defaultFormat;
    }
    InvalidateRect(w.hwnd, nullptr, FALSE);
    return TRUE;
}

size_t wordStart(const std::u16string& s, size_t i) {
    while (i > 0 && s[i - 1] != u' ' && s[i - 1] != u'\t' && s[i - 1] != u'\n') --i;
    return i;
}

size_t wordEnd(const std::u16string& s, size_t i) {
    while (i < s.size() && s[i] != u' ' && s[i] != u'\t' && s[i] != u'\r') ++i;
    return i;
}

// The caret one line up or down at about the same x.
size_t verticalMove(Window& w, size_t caret, int direction) {
    const std::vector<Line> lines = layoutLines(w);
    const size_t k = lineOf(lines, caret);
    if (direction < 0 && k == 0) return 0;
    if (direction > 0 && k + 1 >= lines.size()) return w.text.size();
    const POINT p = positionOf(w, caret);
    const Line& target = lines[direction < 0 ? k - 1 : k + 1];
    return charAt(w, POINT{p.x, static_cast<LONG>(std::lround(target.top))});
}

LRESULT keyDown(HWND hwnd, Window& w, WPARAM key) {
    RichEditState& m = model(w);
    selectionRange(w);
    const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    const std::u16string& s = w.text;
    const auto [a, b] = selectionRange(w);
    size_t caret = m.caret;
    switch (static_cast<int>(key)) {
        case VK_LEFT: caret = (!shift && a != b) ? a : previousStop(s, caret); break;
        case VK_RIGHT: caret = (!shift && a != b) ? b : nextStop(s, caret); break;
        case VK_UP: caret = verticalMove(w, caret, -1); break;
        case VK_DOWN: caret = verticalMove(w, caret, 1); break;
        case VK_HOME: {
            const std::vector<Line> lines = layoutLines(w);
            caret = control ? 0 : lines[lineOf(lines, caret)].start;
            break;
        }
        case VK_END: {
            const std::vector<Line> lines = layoutLines(w);
            caret = control ? s.size() : lines[lineOf(lines, caret)].end;
            break;
        }
        case VK_DELETE:
            if ((w.style & ES_READONLY) || (a == b && a == s.size())) return 0;
            recordUndo(w, a == b ? EditRun::forwardDelete : EditRun::none);
            if (a == b) setSelection(hwnd, a, nextStop(s, a));
            replaceSelection(hwnd, {});
            return 0;
        case VK_RETURN:
            if ((w.style & ES_READONLY) || !(w.style & ES_MULTILINE)) return 0;
            recordUndo(w);
            replaceSelection(hwnd, u"\r\n");
            return 0;
        default: return 0;
    }
    m.run = EditRun::none;
    setSelection(hwnd, shift ? m.anchor : caret, caret);
    return 0;
}

LRESULT character(HWND hwnd, Window& w, WPARAM wParam) {
    const auto ch = static_cast<char16_t>(wParam);
    switch (ch) {
        case 1: setSelection(hwnd, 0, w.text.size()); return 0;
        case 3: copyToClipboard(hwnd); return 0;
        default: break;
    }
    if (w.style & ES_READONLY) return 0;
    const auto [a, b] = selectionRange(w);
    switch (ch) {
        case 22:
            recordUndo(w);
            pasteFromClipboard(hwnd);
            return 0;
        case 24:
            if (a == b) return 0;
            recordUndo(w);
            copyToClipboard(hwnd);
            replaceSelection(hwnd, {});
            return 0;
        case 25: stepBack(hwnd, w, false); return 0;  // Ctrl+Y
        case 26: stepBack(hwnd, w, true); return 0;   // Ctrl+Z
        case 8: {
            if (a == b && a == 0) return 0;
            recordUndo(w, a == b ? EditRun::backspace : EditRun::none);
            if (a == b) setSelection(hwnd, a, previousStop(w.text, a));
            replaceSelection(hwnd, {});
            return 0;
        }
        default: break;
    }
    // Line breaks come from the Return key, not from its character.
    if ((ch < 0x20 && ch != u'\t') || ch == 0x7F) return 0;
    recordUndo(w, a == b ? EditRun::typing : EditRun::none);
    replaceSelection(hwnd, std::u16string(1, ch));
    return 0;
}

}  // namespace

LRESULT richEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = windowQuiet(hwnd);
    if (!w) return 0;
    RichEditState& m = model(*w);
    switch (msg) {
        case WM_CREATE:
            m.formats.assign(w->text.size(), m.defaultFormat);
            return 0;
        case WM_SETTEXT: {
            forgetUndo(m);
            w->text = normalized(lParam ? fromWide(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string());
            m.formats.assign(w->text.size(), m.defaultFormat);
            m.insertion = m.defaultFormat;
            const bool moved = m.anchor != 0 || m.caret != 0;
            m.anchor = m.caret = 0;
            if (moved) notifySelChange(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        }
        case WM_CHAR: return character(hwnd, *w, wParam);
        case WM_KEYDOWN: return keyDown(hwnd, *w, wParam);
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            if (!windowQuiet(hwnd)) return 0;
            m.run = EditRun::none;
            const size_t at = charAt(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            setSelection(hwnd, (wParam & MK_SHIFT) ? m.anchor : at, at);
            m.dragging = true;
            SetCapture(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (m.dragging && GetCapture() == hwnd)
                setSelection(hwnd, m.anchor, charAt(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd) ReleaseCapture();
            if (windowQuiet(hwnd)) m.dragging = false;
            return 0;
        case WM_CAPTURECHANGED: m.dragging = false; return 0;
        case WM_LBUTTONDBLCLK: {
            const size_t at = charAt(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            setSelection(hwnd, wordStart(w->text, at), wordEnd(w->text, at));
            return 0;
        }
        case WM_SETFOCUS:
            m.focused = true;
            notifyCommand(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            m.focused = false;
            notifyCommand(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_COPY: copyToClipboard(hwnd); return 0;
        case WM_CUT: {
            const auto [a, b] = selectionRange(*w);
            if ((w->style & ES_READONLY) || a == b) return 0;
            recordUndo(*w);
            copyToClipboard(hwnd);
            replaceSelection(hwnd, {});
            return 0;
        }
        case WM_PASTE:
            if (w->style & ES_READONLY) return 0;
            recordUndo(*w);
            pasteFromClipboard(hwnd);
            return 0;
        case WM_CLEAR:
            if (w->style & ES_READONLY) return 0;
            recordUndo(*w);
            replaceSelection(hwnd, {});
            return 0;
        case EM_REPLACESEL:
            // wParam: whether the replacement can be undone.
            if (wParam) recordUndo(*w);
            replaceSelection(hwnd, lParam ? fromWide(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string());
            if (!wParam)
                if (Window* still = windowQuiet(hwnd)) forgetUndo(model(*still));
            return 0;
        case WM_UNDO:
        case EM_UNDO: return stepBack(hwnd, *w, true) ? TRUE : FALSE;
        case EM_REDO: return stepBack(hwnd, *w, false) ? TRUE : FALSE;
        case EM_CANUNDO: return m.undo.empty() ? FALSE : TRUE;
        case EM_CANREDO: return m.redo.empty() ? FALSE : TRUE;
        case EM_EMPTYUNDOBUFFER: forgetUndo(m); return 0;
        case EM_SETUNDOLIMIT:
            m.undoLimit = static_cast<size_t>(std::min<WPARAM>(wParam, 100000));
            while (m.undo.size() > m.undoLimit) m.undo.erase(m.undo.begin());
            if (m.undoLimit == 0) m.redo.clear();
            return static_cast<LRESULT>(m.undoLimit);
        case EM_EXGETSEL:
        case EM_GETSEL: {
            const auto [a, b] = selectionRange(*w);
            if (msg == EM_EXGETSEL) {
                if (auto* cr = reinterpret_cast<CHARRANGE*>(lParam)) {
                    cr->cpMin = static_cast<LONG>(a);
                    cr->cpMax = static_cast<LONG>(b);
                }
                return 0;
            }
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(a);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(b);
            return MAKELONG(static_cast<WORD>(std::min<size_t>(a, 0xFFFF)), static_cast<WORD>(std::min<size_t>(b, 0xFFFF)));
        }
        case EM_EXSETSEL:
        case EM_SETSEL: {
            LONG from = 0, to = 0;
            if (msg == EM_EXSETSEL) {
                const auto* cr = reinterpret_cast<const CHARRANGE*>(lParam);
                if (!cr) return 0;
                from = cr->cpMin;
                to = cr->cpMax;
            } else {
                from = static_cast<LONG>(static_cast<int32_t>(wParam));
                to = static_cast<LONG>(static_cast<int32_t>(lParam));
            }
            const size_t n = w->text.size();
            if (from < 0) {
                setSelection(hwnd, m.caret, m.caret);
            } else if (from == 0 && to == -1) {
                setSelection(hwnd, 0, n);
            } else {
                const size_t f = std::min<size_t>(static_cast<size_t>(from), n);
                const size_t t = to < 0 ? n : std::min<size_t>(static_cast<size_t>(to), n);
                setSelection(hwnd, f, t);
            }
            return static_cast<LRESULT>(std::max(m.anchor, m.caret));
        }
        case EM_SETCHARFORMAT: return setCharFormat(*w, wParam, lParam);
        case EM_GETCHARFORMAT: {
            CHARFORMAT2W cf = (wParam & SCF_SELECTION) ? selectionFormat(*w) : describe(m.defaultFormat, kKnownMask);
            writeFormat(lParam, cf);
            return static_cast<LRESULT>(cf.dwMask);
        }
        case EM_SETPARAFORMAT: {
            const auto* pf = reinterpret_cast<const PARAFORMAT*>(lParam);
            if (!pf || pf->cbSize < sizeof(PARAFORMAT)) return FALSE;
            if (pf->dwMask & PFM_ALIGNMENT)
                m.alignment = (pf->wAlignment == PFA_CENTER || pf->wAlignment == PFA_RIGHT) ? pf->wAlignment : PFA_LEFT;
            return TRUE;
        }
        case EM_GETPARAFORMAT: {
            auto* pf = reinterpret_cast<PARAFORMAT*>(lParam);
            if (!pf || pf->cbSize < sizeof(PARAFORMAT)) return 0;
            pf->dwMask = PFM_ALIGNMENT;
            pf->wAlignment = m.alignment;
            return PFM_ALIGNMENT;
        }
        case EM_SETEVENTMASK: {
            const DWORD old = m.eventMask;
            m.eventMask = static_cast<DWORD>(lParam);
            return static_cast<LRESULT>(old);
        }
        case EM_GETEVENTMASK: return static_cast<LRESULT>(m.eventMask);
        case EM_SETMARGINS:
            if (wParam & EC_LEFTMARGIN) m.leftMargin = LOWORD(static_cast<uintptr_t>(lParam));
            if (wParam & EC_RIGHTMARGIN) m.rightMargin = HIWORD(static_cast<uintptr_t>(lParam));
            return 0;
        case EM_GETRECT:
            if (auto* rc = reinterpret_cast<RECT*>(lParam)) *rc = formatRect(*w);
            return 0;
        case EM_POSFROMCHAR: {
            auto* pt = reinterpret_cast<POINTL*>(wParam);
            if (!pt || lParam < 0 || static_cast<size_t>(lParam) > w->text.size()) return 0;
            *pt = positionOf(*w, static_cast<size_t>(lParam));
            return 0;
        }
        case EM_CHARFROMPOS: {
            const auto* pt = reinterpret_cast<const POINTL*>(lParam);
            return pt ? static_cast<LRESULT>(charAt(*w, *pt)) : 0;
        }
        case EM_LINEFROMCHAR:
        case EM_EXLINEFROMCHAR: {
            // The plain message takes the index in wParam, the extended one in lParam.
            const auto index = msg == EM_LINEFROMCHAR ? static_cast<intptr_t>(static_cast<int32_t>(wParam))
                                                      : static_cast<intptr_t>(lParam);
            const size_t pos = index < 0 ? m.caret : static_cast<size_t>(index);
            return static_cast<LRESULT>(lineOf(layoutLines(*w), std::min(pos, w->text.size())));
        }
        case EM_LINEINDEX: {
            const std::vector<Line> lines = layoutLines(*w);
            const auto line = static_cast<intptr_t>(static_cast<int32_t>(wParam));
            const size_t k = line < 0 ? lineOf(lines, m.caret) : static_cast<size_t>(line);
            return k < lines.size() ? static_cast<LRESULT>(lines[k].start) : -1;
        }
        case EM_LINELENGTH: {
            const std::vector<Line> lines = layoutLines(*w);
            const auto pos = static_cast<intptr_t>(static_cast<int32_t>(wParam));
            const size_t at = pos < 0 ? m.caret : std::min(static_cast<size_t>(pos), w->text.size());
            const Line& line = lines[lineOf(lines, at)];
            return static_cast<LRESULT>(line.end - line.start);
        }
        case EM_GETLINECOUNT: return static_cast<LRESULT>(layoutLines(*w).size());
        case EM_SCROLLCARET: return 0;
        case EM_SETREADONLY:
            if (wParam)
                w->style |= ES_READONLY;
            else
                w->style &= ~ES_READONLY;
            return TRUE;
        case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            // The owner draws the text; the control itself shows nothing.
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETFONT: return 0;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::detail
