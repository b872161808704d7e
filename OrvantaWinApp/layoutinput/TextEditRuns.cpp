/*
 * Carries styled text between the document's runs and a rich edit control, and applies the
 * formatting commands to the control's selection. Loading inserts the runs in order and formats
 * them one by one; reading selects one character after another, asks for its format and joins
 * neighbours that agree into runs. Formats can be set and asked for through the selection, so both
 * directions move it and hold a QuietTextEditWin meanwhile. Sizes are multiplied by the view's
 * zoom on the way in and divided by it on the way out, so a load and the read that follows must
 * use the same zoom.
 */
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "base/Utf.h"

namespace {

// The attributes a full format sets. CFM_SUPERSCRIPT covers both script bits, so a record with
// neither effect turns superscript and subscript off. An attribute taken out of this mask would
// keep whatever the text had before.
constexpr DWORD kRunMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SUPERSCRIPT | CFM_UNDERLINETYPE | CFM_FACE |
                           CFM_COLOR | CFM_SIZE;
static_assert(kRunMask == 0xE0830007);
// The CFE_SUBSCRIPT and CFE_SUPERSCRIPT bits together.
constexpr DWORD kScriptMask = 0x30000;
// The read-back buffer, terminator included.
constexpr int kReadUnits = 65536;

// Sizes read back from the control are snapped to a thousandth of a point,
// finer than the control's own steps at any zoom the view allows.
constexpr double kSizeReadBackSteps = 1000;

// The control's unit is a twentieth of a point: 12 pt at zoom 1.5 gives 20 * 1.5 * 12 = 360. The
// result is at least 1, also for a size or zoom that is not finite, and the upper limit keeps the
// cast within a LONG.
LONG twentieths(double sizePt, float zoom) {
    const double v = std::round(20.0 * static_cast<double>(zoom) * sizePt);
    if (!std::isfinite(v)) return 1;
    return static_cast<LONG>(std::clamp(v, 1.0, 1e9));
}

// An embedded font wins when the resolver has a face name for it. If there is no font, or no name
// for it, the annotation's mono flag picks between the two system faces, and an unset flag counts
// as false.
std::u16string faceFor(const Annotation& annotation, const std::optional<std::string>& runFace) {
    if (const std::optional<std::string> font = TextLayout::drawingFace(runFace, annotation.embeddedFontId); font)
        if (const std::optional<std::string> face = AnnotFontResolver::shared()->embeddedFaceName(*font))
            return base::utf8ToUtf16(*face);
    return annotation.mono.value_or(false) ? u"Courier New" : u"Arial";
}

// The imported face the control draws a character in, read back from the
// face name faceFor gave it; nothing for the system faces.
std::optional<std::string> importedFaceOf(const CHARFORMAT2W& cf) {
    // A name that fills szFaceName has no terminator; the search then ends at the end of the
    // array.
    const std::u16string name(cf.szFaceName, std::find(cf.szFaceName, cf.szFaceName + LF_FACESIZE, u'\0'));
    if (name.size() <= 2 || name.compare(0, 2, u"QV") != 0) return std::nullopt;
    const std::string id = base::utf16ToUtf8(name.substr(2));
    // The prefix alone proves nothing, as another face's name could begin with it too, so the id
    // must also be one the resolver holds.
    if (!AnnotFontResolver::shared()->hasEmbeddedFont(id)) return std::nullopt;
    return id;
}

CHARFORMAT2W formatOf(const std::string& color, bool bold, bool italic, const std::optional<std::string>& underline,
                      double sizePt, const std::optional<std::string>& script, const Annotation& annotation,
                      float zoom, const std::optional<std::string>& runFace = std::nullopt) {
    CHARFORMAT2W cf;
    cf.dwMask = kRunMask;
    // The underline goes in twice, as a type and as the CFE_UNDERLINE effect;
    // underlineStyleFromRichEditWin reports none unless both are there.
    const uint8_t type = richEditUnderlineTypeWin(underline);
    if (bold) cf.dwEffects |= CFE_BOLD;
    if (italic) cf.dwEffects |= CFE_ITALIC;
    if (type != 0) cf.dwEffects |= CFE_UNDERLINE;
    if (script == "sup")
        cf.dwEffects |= CFE_SUPERSCRIPT;
    else if (script == "sub")
        cf.dwEffects |= CFE_SUBSCRIPT;
    cf.yHeight = twentieths(sizePt, zoom);
    cf.crTextColor = colorRefFromHexWin(color);
    const std::u16string face = faceFor(annotation, runFace);
    std::copy_n(face.begin(), std::min(face.size(), LF_FACESIZE), cf.szFaceName);
    cf.bUnderlineType = type;
    return cf;
}

void setFormat(HWND control, WPARAM flags, CHARFORMAT2W cf) {
    SendMessageW(control, EM_SETCHARFORMAT, flags, reinterpret_cast<LPARAM>(&cf));
}

// Over a selection the control leaves in dwMask the attributes that are uniform throughout, which
// the toggle and the queries below rely on. At a caret it reports the typing format.
CHARFORMAT2W selectionFormat(HWND control) {
    CHARFORMAT2W cf;
    SendMessageW(control, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    return cf;
}

void select(HWND control, LONG a, LONG b) {
    CHARRANGE cr{a, b};
    SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
}

// With only a caret the format is given to the whole text first.
void applyToSelectionOrAll(HWND control, const CHARFORMAT2W& cf) {
    const auto [a, b] = textEditSelectionRangeWin(control);
    if (a >= b) setFormat(control, SCF_ALL, cf);
    // At a caret this sets the format of what is typed next.
    setFormat(control, SCF_SELECTION, cf);
}

// Paragraphs with a direction of their own are set so in the control; the
// others take their first strong character's there as on the page.
void setParagraphDirections(HWND control, const std::vector<TextLayout::ParagraphDirection>& directions) {
    const int n = GetWindowTextLengthW(control);
    std::vector<char16_t> buffer(static_cast<size_t>(std::max(n, 0)) + 1, 0);
    if (n > 0) GetWindowTextW(control, buffer.data(), n + 1);
    LONG start = 0;
    // start is where paragraph k begins, and equality with n is allowed because an empty last
    // paragraph begins at the very end. For "ab\r\ncd", n is 6 and the starts are 0 and 4; the
    // step after that gives 7 and ends the loop, even if directions are left over.
    for (size_t k = 0; k < directions.size() && start <= n; ++k) {
        if (directions[k] != TextLayout::ParagraphDirection::automatic) {
            PARAFORMAT pf;
            pf.dwMask = PFM_RTLPARA;
            pf.wEffects = directions[k] == TextLayout::ParagraphDirection::rtl ? PFE_RTLPARA : 0;
            select(control, start, start);
            SendMessageW(control, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
        }
        while (start < n && buffer[static_cast<size_t>(start)] != u'\r') ++start;
        start += start + 1 < n && buffer[static_cast<size_t>(start) + 1] == u'\n' ? 2 : 1;
    }
}

TextLayout::ParagraphDirection selectionParagraphDirection(HWND control) {
    PARAFORMAT pf;
    SendMessageW(control, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    // A mask without the bit means the control gave no single answer, which is read as no
    // direction of its own.
    if (!(pf.dwMask & PFM_RTLPARA)) return TextLayout::ParagraphDirection::automatic;
    return (pf.wEffects & PFE_RTLPARA) ? TextLayout::ParagraphDirection::rtl : TextLayout::ParagraphDirection::ltr;
}

// Text still being gathered, with the style of its first character. It stays UTF-16 until it is
// flushed, so a surrogate pair read one unit at a time is converted whole as long as both halves
// have the same format.
struct PendingRun {
    std::u16string text;
    TextLayout::FlatRun style;
};

// Closes the gathered run and empties its text, leaving the style for the caller to replace. With
// no text nothing is added, which lets the reader call this before its first character.
void flushTextEditRunWin(PendingRun& pending, std::vector<TextLayout::FlatRun>& out) {
    if (pending.text.empty()) return;
    std::string text = base::utf16ToUtf8(pending.text);
    pending.text.clear();
    std::string fixed;
    fixed.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF and a lone CR both become one LF, the break the runs use. Going byte by byte is
        // fine in UTF-8, where bytes of longer characters are never below 0x80.
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            fixed.push_back('\n');
        } else {
            fixed.push_back(text[i]);
        }
    }
    if (fixed.empty()) return;
    TextLayout::FlatRun run = pending.style;
    run.text = std::move(fixed);
    out.push_back(std::move(run));
}

}  // namespace

// EM_SETEVENTMASK returns the mask it replaces, so one call both silences and saves. Guards can be
// nested: the inner one saves 0 and puts 0 back, and the outer one restores the real mask.
QuietTextEditWin::QuietTextEditWin(HWND control)
    : control_(control), mask_(SendMessageW(control, EM_SETEVENTMASK, 0, 0)) {}

QuietTextEditWin::~QuietTextEditWin() {
    // The control may have been destroyed while the guard was alive.
    if (IsWindow(control_)) SendMessageW(control_, EM_SETEVENTMASK, 0, mask_);
}

CHARFORMAT2W textEditRunFormatWin(const TextLayout::FlatRun& run, const Annotation& annotation, float zoom) {
    return formatOf(run.color, run.bold, run.italic, run.underline, run.sizePt, run.script, annotation, zoom, run.face);
}

CHARFORMAT2W textEditTypingFormatWin(const AnnotTextEdit::CaretStyle& style, const Annotation& annotation,
                                     float zoom) {
    // kRunMask includes the underline, so passing none switches it off: typing after underlined
    // text starts plain. No run face is passed either, which leaves the choice to the annotation.
    return formatOf(style.color, style.bold, style.italic, std::nullopt, style.sizePt, style.script, annotation, zoom);
}

void loadTextEditRunsWin(HWND control, const std::vector<TextLayout::FlatRun>& runs, const Annotation& annotation,
                         const AnnotTextEdit::CaretStyle& style, float zoom, bool beginning,
                         const std::string& alignment) {
    if (!control) return;
    QuietTextEditWin quiet(control);
    LONG p = 0;
    for (const TextLayout::FlatRun& run : runs) {
        std::u16string text;
        for (char16_t c : base::utf8ToUtf16(run.text)) {
            if (c == u'\n') text.push_back(u'\r');
            text.push_back(c);
        }
        select(control, p, p);
        SendMessageW(control, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
        const LONG q = p + static_cast<LONG>(text.size());
        // Replacing a selection leaves just a caret behind the new text, so the run has to be
        // selected again before it can be formatted.
        select(control, p, q);
        setFormat(control, SCF_SELECTION, textEditRunFormatWin(run, annotation, zoom));
        p = q;
    }
    // This moves the caret, so it has to come before the caret is put at the end.
    setParagraphDirections(control, RichTextCodec::paragraphDirections(runs));
    const LONG end = GetWindowTextLengthW(control);
    select(control, end, end);
    const CHARFORMAT2W typing = textEditTypingFormatWin(style, annotation, zoom);
    // Set after the last move of the caret, since a moved caret takes on the format of the text
    // next to it and would lose this one.
    setFormat(control, SCF_SELECTION, typing);
    if (beginning) {
        setTextEditAlignmentWin(control, alignment);
        setFormat(control, SCF_DEFAULT, typing);
    }
    // Undo goes back as far as the text loaded, no further: its steps would
    // hold sizes at this zoom.
    SendMessageW(control, EM_EMPTYUNDOBUFFER, 0, 0);
}

std::vector<TextLayout::FlatRun> readTextEditRunsWin(HWND control, float zoom) {
    std::vector<TextLayout::FlatRun> out;
    if (!control) return out;
    std::vector<char16_t> buffer(kReadUnits, 0);
    // At most kReadUnits - 1 units are read, and n leaves out the terminator. An empty control
    // gives no runs, and its selection is not touched.
    const int n = GetWindowTextW(control, buffer.data(), kReadUnits);
    if (n < 1) return out;
    QuietTextEditWin quiet(control);
    // Reading moves the selection, and a caret put back takes the format of
    // the text before it: the typing format a style command set at the caret
    // (bold for what is typed next) is put back with it.
    const auto [selectionStart, selectionEnd] = textEditSelectionRangeWin(control);
    const std::optional<CHARFORMAT2W> typing =
        selectionStart == selectionEnd ? std::optional(selectionFormat(control)) : std::nullopt;
    // Keeps the division of the sizes below away from zero.
    const double scale = std::max(static_cast<double>(zoom), 0.01);
    PendingRun pending;
    bool started = false;
    for (int i = 0; i < n; ++i) {
        // Of a CR LF pair the LF alone is taken. With both, a change of format between them would
        // put them in different runs, and flushing would turn them into two breaks.
        if (buffer[i] == 13 && i + 1 < n && buffer[i + 1] == 10) continue;
        select(control, i, i + 1);
        const CHARFORMAT2W cf = selectionFormat(control);
        TextLayout::FlatRun style;
        if (cf.dwEffects & CFE_SUPERSCRIPT)
            style.script = "sup";
        else if (cf.dwEffects & CFE_SUBSCRIPT)
            style.script = "sub";
        style.bold = (cf.dwEffects & CFE_BOLD) != 0;
        style.italic = (cf.dwEffects & CFE_ITALIC) != 0;
        // The control holds twentieths of a point at the view's zoom, a float:
        // 24 pt written at 1.4 would come back as 24.0000004 and be stored so.
        style.sizePt = std::round(cf.yHeight / 20.0 / scale * kSizeReadBackSteps) / kSizeReadBackSteps;
        style.underline = underlineStyleFromRichEditWin(cf.bUnderlineType, cf.dwEffects);
        // "#", six digits and the terminator.
        char color[8];
        std::snprintf(color, sizeof color, "#%02x%02x%02x", GetRValue(cf.crTextColor), GetGValue(cf.crTextColor),
                      GetBValue(cf.crTextColor));
        style.color = color;
        style.face = importedFaceOf(cf);
        style.direction = selectionParagraphDirection(control);
        const TextLayout::FlatRun& p = pending.style;
        // The comparison is with the first character of the gathered run, so small differences in
        // size cannot add up along it. With a run at 12 pt, 12.04 still joins and 12.1 starts a
        // new run. The text takes the size of that first character.
        const bool joins = started && p.color == style.color && p.bold == style.bold && p.italic == style.italic &&
                           p.underline == style.underline && p.script == style.script && p.face == style.face && p.direction == style.direction &&
                           std::abs(p.sizePt - style.sizePt) < 0.05;
        if (!joins) {
            // The gathered text has to go out before its style is overwritten.
            flushTextEditRunWin(pending, out);
            pending.style = style;
            started = true;
        }
        pending.text.push_back(buffer[i]);
    }
    // The last run has no character after it to close it.
    flushTextEditRunWin(pending, out);
    select(control, selectionStart, selectionEnd);
    if (typing) setFormat(control, SCF_SELECTION, *typing);
    return out;
}

uint8_t richEditUnderlineTypeWin(const std::optional<std::string>& style) {
    const std::optional<std::string> s = UnderlineStyle::normalize(style);
    if (!s) return CFU_UNDERLINENONE;
    if (*s == UnderlineStyle::double_) return CFU_UNDERLINEDOUBLE;
    if (*s == UnderlineStyle::dotted) return CFU_UNDERLINEDOTTED;
    if (*s == UnderlineStyle::dashed) return CFU_UNDERLINEDASH;
    if (*s == UnderlineStyle::thick) return CFU_UNDERLINETHICK;
    // A normalised style without a type of its own here is drawn as a single line.
    return CFU_UNDERLINE;
}

// The way back from richEditUnderlineTypeWin. The control knows more types than the document has
// styles: dash-dot and dash-dot-dot become dashed, and types not listed become single, so those do
// not survive a load and a read unchanged.
std::optional<std::string> underlineStyleFromRichEditWin(uint8_t type, uint32_t effects) {
    if (!(effects & CFE_UNDERLINE) || type == 0) return std::nullopt;
    switch (type) {
        case CFU_UNDERLINEDOUBLE: return std::string(UnderlineStyle::double_);
        case CFU_UNDERLINEDOTTED: return std::string(UnderlineStyle::dotted);
        case CFU_UNDERLINEDASH:
        case CFU_UNDERLINEDASHDOT:
        case CFU_UNDERLINEDASHDOTDOT: return std::string(UnderlineStyle::dashed);
        case CFU_UNDERLINETHICK: return std::string(UnderlineStyle::thick);
        default: return std::string(UnderlineStyle::single);
    }
}

// Bold over half of the selection leaves CFM_BOLD out of the reported mask, so the first call
// makes all of it bold and the second takes bold off. At a caret just the typing format changes,
// unlike the setters below, which go through applyToSelectionOrAll.
void toggleTextEditEffectWin(HWND control, DWORD mask, DWORD effect) {
    if (!control) return;
    const CHARFORMAT2W current = selectionFormat(control);
    CHARFORMAT2W cf;
    cf.dwMask = mask;
    cf.dwEffects = ((mask & current.dwMask) && (effect & current.dwEffects)) ? 0 : effect;
    setFormat(control, SCF_SELECTION, cf);
}

void setTextEditUnderlineWin(HWND control, const std::optional<std::string>& style) {
    if (!control) return;
    CHARFORMAT2W cf;
    // Both bits are in the mask, so removing the underline clears the effect along with the type.
    cf.dwMask = CFM_UNDERLINE | CFM_UNDERLINETYPE;
    cf.bUnderlineType = richEditUnderlineTypeWin(style);
    if (cf.bUnderlineType != 0) cf.dwEffects = CFE_UNDERLINE;
    applyToSelectionOrAll(control, cf);
}

// A mask bit goes in for each value given, and the control leaves attributes without a bit alone:
// setting a colour over text of several sizes keeps those sizes.
CHARFORMAT2W makeSizeColorCharFormatWin(const std::optional<std::string>& color, std::optional<double> sizePt,
                                        float zoom) {
    CHARFORMAT2W cf;
    if (color) {
        cf.dwMask |= CFM_COLOR;
        cf.crTextColor = colorRefFromHexWin(*color);
    }
    if (sizePt) {
        cf.dwMask |= CFM_SIZE;
        cf.yHeight = twentieths(*sizePt, zoom);
    }
    return cf;
}

void setTextEditCharFormatWin(HWND control, const std::optional<std::string>& color, std::optional<double> sizePt,
                              float zoom) {
    if (!control) return;
    applyToSelectionOrAll(control, makeSizeColorCharFormatWin(color, sizePt, zoom));
}

// Values other than "center" and "right" align left. The format goes to the paragraphs the
// selection touches, and character formats stay as they are.
void setTextEditAlignmentWin(HWND control, const std::string& alignment) {
    if (!control) return;
    PARAFORMAT pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = alignment == "center" ? PFA_CENTER : alignment == "right" ? PFA_RIGHT : PFA_LEFT;
    SendMessageW(control, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
}

TextStyleStateWin textEditSelectionStyleWin() {
    const HWND control = gTextEditHwnd;
    if (!control) return {};
    const CHARFORMAT2W cf = selectionFormat(control);
    TextStyleStateWin s;
    // The mask bit has to be tested along with the effect, because for a mixed selection the
    // effect bit by itself says nothing about the whole.
    s.bold = (cf.dwMask & CFM_BOLD) && (cf.dwEffects & CFE_BOLD);
    s.italic = (cf.dwMask & CFM_ITALIC) && (cf.dwEffects & CFE_ITALIC);
    s.sup = (cf.dwMask & kScriptMask) && (cf.dwEffects & CFE_SUPERSCRIPT);
    s.sub = (cf.dwMask & kScriptMask) && (cf.dwEffects & CFE_SUBSCRIPT);
    return s;
}

// No underline, a mix of underlined and plain text, and a missing control all come back as
// nullopt, so callers cannot tell them apart.
std::optional<std::string> textEditSelectionUnderlineWin(HWND control) {
    if (!control) return std::nullopt;
    const CHARFORMAT2W cf = selectionFormat(control);
    if (!(cf.dwMask & CFM_UNDERLINE)) return std::nullopt;
    return underlineStyleFromRichEditWin(cf.bUnderlineType, cf.dwEffects);
}

// Start and end are equal at a caret. Without a control the result is {0, 0}, which looks like a
// caret at the start, so callers that care must check the handle themselves.
std::pair<LONG, LONG> textEditSelectionRangeWin(HWND control) {
    CHARRANGE cr{0, 0};
    if (control) SendMessageW(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    return {cr.cpMin, cr.cpMax};
}

void setTextEditSelectionRangeWin(HWND control, std::pair<LONG, LONG> range) {
    if (control) select(control, range.first, range.second);
}

int textEditTopInsetWin(HWND control) {
    RECT rc{};
    // rc starts zeroed, so the inset is 0 without a control.
    if (control) SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
    return std::max<int>(rc.top, 0);
}
