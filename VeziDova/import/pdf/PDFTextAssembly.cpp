#include "VeziDova/import/pdf/PDFTextAssembly.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>
#include <span>
#include <utility>

#include "VeziDova/import/pdf/PDFTextReadingOrder.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextMeasure.h"
#include "VeziDova/text/TextScalars.h"
#include "base/Bidi.h"
#include "base/NumberFormat.h"
#include "base/Unicode.h"
#include "base/Utf.h"

namespace {

constexpr double kDegrees = std::numbers::pi / 180;
// Sizes of text in faces the PDF embeds nearer than this share of the larger
// are one size: the remainder of the arithmetic that found them.
constexpr double kSameEmbeddedSize = 0.005;
// How much narrower or wider than its face draws it a space is sized to
// start the word after it where the PDF sets it. A word processor sets the
// columns of a tabbed table with spaces its word spacing widens ten times
// over and more; the room for them is kept up to forty of the face's spaces.
constexpr double kLeastSpaceScale = 0.25, kMostSpaceScale = 40;

std::string stringOr(const ImportDict& record, std::string_view key, std::string_view fallback) {
    const std::string* s = importDictString(record, key);
    return s ? *s : std::string(fallback);
}

bool boolKey(const ImportDict& record, std::string_view key) { return importDictBoolIs(record, key, true); }

std::optional<std::string> optionalString(const ImportDict& record, std::string_view key) {
    const std::string* s = importDictString(record, key);
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<std::string> scriptOf(const ImportDict& record) { return optionalString(record, "script"); }
std::optional<std::string> faceOf(const ImportDict& record) { return optionalString(record, "embeddedFontId"); }
// The same face, read in place: asked for across every pair of parts.
const std::string* faceIdOf(const ImportDict& record) { return importDictString(record, "embeddedFontId"); }

// Markup drawn in `face` (none: the system faces) inside a box whose face is
// another.
std::string inFace(const std::optional<std::string>& face, const std::optional<std::string>& faceName,
                   const std::string& html) {
    return "<span" + RichTextCodec::faceAttributes(face.value_or(std::string()), faceName) + ">" + html + "</span>";
}

size_t characters(const std::string& text) { return TextScalars::characterCount(text); }

// Where a record's baseline starts, from its "baselineX"/"baselineY" and
// "x"/"y" values; a record without one has its top-left corner an ascent
// above it.
double baselineX(const JSONValue* baseline, const JSONValue* x) {
    if (const auto b = importDictNumber(baseline)) return *b;
    return importDictNumber(x).value_or(0);
}

double baselineY(const JSONValue* baseline, const JSONValue* y, double size) {
    if (const auto b = importDictNumber(baseline)) return *b;
    return importDictNumber(y).value_or(0) + 0.85 * size;
}

// The colour text, with a missing one reading as empty.
std::string_view colorOrEmpty(const ImportDict& record) {
    const std::string* s = importDictString(record, "color");
    return s ? std::string_view(*s) : std::string_view();
}

// Spaces and tabs only; line breaks stay.
std::string trimBlanks(std::string_view s) {
    const size_t start = s.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    const size_t end = s.find_last_not_of(" \t");
    return std::string(s.substr(start, end - start + 1));
}

// The difference of two angles brought into (−180, 180].
double angleDifference(double a, double b) {
    // Most runs share their rotation.
    if (a == b && std::isfinite(a)) return 0;
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// The last character of a text as reading it from its start finds it. A
// sequence read takes only continuation bytes after its first, so every
// other byte starts one: the reading from the last such byte on ends alike.
char32_t lastScalar(std::string_view s) {
    size_t from = s.size();
    while (from > 0 && (static_cast<unsigned char>(s[from - 1]) & 0xC0) == 0x80) --from;
    if (from > 0) --from;
    char32_t last = 0;
    TextScalars::forEachScalar(s.substr(from), [&](char32_t c) { last = c; });
    return last;
}

bool isLetterOrNumber(char32_t c) {
    const uint32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// Marks that do not advance (a vowel sign shown on its own over the letter
// before it, as pdfTeX sets Devanagari) take no room along the baseline: a
// run of nothing else is as wide as the PDF set it, not as wide as a letter.
bool onlyNonspacingMarks(std::string_view text) {
    bool any = false, others = false;
    TextScalars::forEachScalar(text, [&](char32_t c) {
        any = true;
        if (!(U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_MN_MASK | U_GC_ME_MASK))) others = true;
    });
    return any && !others;
}

// A consonant with its virama shown on its own: the leading part of a
// conjunct (the reph, which Indic faces draw as a hook over the letters
// around it without advancing), a piece of its word as a vowel sign is.
bool leadsConjunct(std::string_view text) {
    // Asked of every run: no more than four scalars are kept, and counted no further.
    std::array<char32_t, 4> scalars{};
    size_t count = 0;
    TextScalars::forEachScalar(text, [&](char32_t c) {
        if (count < scalars.size()) scalars[count] = c;
        if (count <= scalars.size()) ++count;
    });
    if (count < 2 || count > 4) return false;
    if (u_getCombiningClass(static_cast<UChar32>(scalars[count - 1])) != 9) return false;
    if (!(U_GET_GC_MASK(static_cast<UChar32>(scalars.front())) & U_GC_L_MASK)) return false;
    // A nukta may sit between the consonant and its virama.
    return std::all_of(scalars.begin() + 1, scalars.begin() + count - 1, [](char32_t c) {
        return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_MN_MASK)) != 0;
    });
}

// A virama and the consonant after it (and marks on that), shown on their
// own: the consonant stacked under the one before it, as Myanmar stacks a
// consonant under itself, drawn there with a glyph of no advance; a mark of
// the letter before, as a vowel sign is.
bool stacksUnderLetterBefore(std::string_view text) {
    size_t count = 0;
    bool stacked = true;
    TextScalars::forEachScalar(text, [&](char32_t c) {
        const uint32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
        if (count == 0) stacked = (mask & U_GC_MN_MASK) && u_getCombiningClass(static_cast<UChar32>(c)) == 9;
        else if (count == 1) stacked = stacked && (mask & U_GC_L_MASK);
        else stacked = stacked && (mask & U_GC_MN_MASK);
        ++count;
    });
    return stacked && count >= 2;
}

// A run the PDF shows without advancing: marks over the letter before, or
// the leading part of a conjunct drawn over its neighbours.
bool drawnWithoutAdvance(const PDFTextRun& r) {
    if (onlyNonspacingMarks(r.text) || stacksUnderLetterBefore(r.text)) return !(r.w > 0);
    const auto w = importDictNumber(r.an, "w");
    return (!w || !(*w > 2)) && leadsConjunct(r.text);
}

// The width of a run the PDF gave no width to, from its characters.
double estimatedRunWidth(std::string_view text, double size) {
    if (onlyNonspacingMarks(text) || stacksUnderLetterBefore(text)) return 0;
    return 0.58 * size * double(std::max<size_t>(characters(std::string(text)), 1));
}

// A run the PDF shows without moving on, in a face that draws it without
// advancing either: a sign a chart of characters sets over the dotted circle
// before it with a glyph of no width, though Unicode counts it a letter
// (U+AA70). Estimated as wide as a letter, it would take up the space after
// it, and every word after that would be drawn that much early. Its width
// is what the face draws it at; nothing where the face draws it wider than
// a twentieth of an em, or is not one the layout measures. So is a glyph the
// PDF gives no text, reached through a private-use character (a sign a
// re-writer left out of its ToUnicode map, set over its dotted circle): as
// wide as a letter, it took up the space shown after it, and the letter
// after that space joined it. So is such a sign read as the encoding names
// its code, a mark of punctuation, a symbol or a digit ("!" or "½" in a
// subset whose ToUnicode map leaves the sign out). A piece that starts with
// a mark (a consonant stacked under the one before it) goes on with the
// cluster before it and keeps its estimate; so does a spacing accent, which
// the layout moves onto the letter it is drawn back over.
std::optional<char32_t> accentMark(char32_t c);
std::optional<double> widthDrawnWithoutAdvance(std::string_view text, const std::string* face, double size, bool bold,
                                               bool italic, bool mono) {
    if (!face || !(size > 0) || !std::isfinite(size)) return std::nullopt;
    const char32_t first = TextScalars::firstScalar(text);
    const uint32_t kind = U_GET_GC_MASK(static_cast<UChar32>(first));
    if (!(kind & (U_GC_L_MASK | U_GC_CO_MASK)) &&
        (!(kind & (U_GC_P_MASK | U_GC_S_MASK | U_GC_N_MASK)) || accentMark(first)))
        return std::nullopt;
    const auto resolver = AnnotFontResolver::shared();
    if (!resolver->hasEmbeddedFont(*face)) return std::nullopt;
    std::vector<double> advances;
    resolver->embeddedAdvances(text, *face, mono ? 2 : 0, bold, italic, size * TextLayout::pxPerPt, advances);
    const double drawn = std::accumulate(advances.begin(), advances.end(), 0.0) * TextLayout::ptPerPx;
    if (advances.empty() || !(drawn >= 0) || drawn > 0.05 * size) return std::nullopt;
    return drawn;
}

// A glyph the page draws without text (a letter in a form its writer made
// itself) ends or starts a word as a letter does: a narrow word space
// between two such words (a fifth of an em, less the glyphs' overhang) is one.
bool wordLikeBefore(char32_t p) {
    return p != 0 && (isLetterOrNumber(p) || EmbeddedFontImport::isGlyphWithoutText(p) || p == ')' || p == '%' ||
                      p == '.' || p == ',');
}
bool wordLikeAfter(char32_t q) {
    return q != 0 && (isLetterOrNumber(q) || EmbeddedFontImport::isGlyphWithoutText(q) || q == '(');
}
bool mathSign(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_SM_MASK) != 0; }

// Punctuation that leans on the word before it, and the one that leans on the
// word after it: a gap there is typesetting, not a word break.
bool closesWord(char32_t c) {
    switch (c) {
        case '.': case ',': case ';': case ':': case '!': case '?': case ')': case ']': case '}':
        case U'\u2019': case U'\u201D':
        case U'\uFF0E': case U'\uFF0C': case U'\uFF1B': case U'\uFF1A': case U'\uFF01': case U'\uFF1F':
        case U'\uFF09': case U'\uFF3D': case U'\uFF5D': case U'\u3001': case U'\u3002':
            return true;
        default:
            return false;
    }
}

// A right quotation mark with a letter after it opens the word it stands
// before ('Bookworm' typed with the same mark on both sides); so does a
// period with a letter or digit after it (a file's extension, ".gz", set a
// word space after "for"), which no full stop has. So does any other ASCII
// mark that closes a word, set a word space on with a letter or digit after
// it (":help", "!important"): it closes nothing, and the space is the page's.
bool opensNextWord(std::string_view text) {
    const char32_t q = TextScalars::firstScalar(text);
    if (q != U'\u2019' && q != U'\u201D' && !(q < 0x80 && closesWord(q))) return false;
    size_t at = 0;
    TextScalars::decode(text, at);
    return at < text.size() && isLetterOrNumber(TextScalars::decode(text, at));
}

bool opensWord(char32_t c) {
    switch (c) {
        case '(': case '[': case '{': case U'\u2018': case U'\u201C':
        case U'\uFF08': case U'\uFF3B': case U'\uFF5B':
            return true;
        default:
            return false;
    }
}

// Chinese and Japanese set their words without spaces, so a gap between two
// of their characters is never one. Hangul is not among them: Korean spaces
// its words.
bool isCJK(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) ||  // radicals
           (c >= 0x3000 && c <= 0x30FF) ||  // symbols and punctuation, kana
           (c >= 0x3100 && c <= 0x312F) ||  // bopomofo
           (c >= 0x31A0 && c <= 0x31FF) ||  // bopomofo extended, CJK strokes, kana extensions
           (c >= 0x3200 && c <= 0x33FF) ||  // enclosed letters and compatibility
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) ||  // compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF && !(c >= 0xFFA0 && c <= 0xFFDC)) ||  // full and half width, less Hangul
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Scripts whose writers place the marks of a cluster themselves: Indic,
// Sinhala, Thai, Lao, Tibetan, Myanmar, Khmer and their extensions.
bool isMarkPlacedScript(char32_t c) {
    return (c >= 0x0900 && c <= 0x0FFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) ||
           (c >= 0xA8E0 && c <= 0xA8FF) || (c >= 0xA9E0 && c <= 0xA9FF) || (c >= 0xAA60 && c <= 0xAA7F);
}

// Scripts whose marks a writer that shapes them sets apart from where the
// layout would draw them, over letters and ligatures its face draws at other
// advances: Lepcha. (Devanagari and Myanmar marks keep to their words, which
// their faces draw near enough where the PDF sets them.)
bool isMarkSetApartScript(char32_t c) { return c >= 0x1C00 && c <= 0x1C4F; }

// Scripts whose writers place every glyph of a word themselves, each at a
// text matrix of its own: Miao, whose vowels a shaping writer raises, lowers
// or sets back over their consonants to show the tone.
bool isGlyphPlacedScript(char32_t c) { return c >= 0x16F00 && c <= 0x16F9F; }

// Whether every character of the text is of such a script.
bool allOfMarkSetApartScript(std::string_view text) {
    bool all = !text.empty();
    TextScalars::forEachScalar(text, [&](char32_t c) { all = all && isMarkSetApartScript(c); });
    return all;
}

// Whether the text holds such a script among its last `count` characters.
bool endsInMarkPlacedScript(std::string_view text, size_t count) {
    for (size_t end = text.size(); end > 0 && count > 0; --count) {
        size_t start = end - 1;
        while (start > 0 && (uint8_t(text[start]) & 0xC0) == 0x80) --start;
        size_t at = start;
        if (isMarkPlacedScript(base::decodeUtf8(text, at))) return true;
        end = start;
    }
    return false;
}

// A size in markup: in points, to the thousandth.
void appendSizePt(std::string& out, double sizePt) { base::appendFixed(out, sizePt, 3); }

// Markup drawn at its own size, in points.
// Appends sizeSpan(sizePt, inner) to out.
void appendSizeSpan(std::string& out, double sizePt, std::string_view inner) {
    constexpr std::string_view open = "<span style=\"font-size:", close = "pt\">", end = "</span>";
    out.reserve(out.size() + open.size() + 32 + close.size() + inner.size() + end.size());
    out += open;
    appendSizePt(out, sizePt);
    out += close;
    out += inner;
    out += end;
}

std::string sizeSpan(double sizePt, std::string_view inner) {
    std::string out;
    appendSizeSpan(out, sizePt, inner);
    return out;
}

PDFTextPart partOf(const ImportDict& record, std::string text) {
    return {std::move(text),           stringOr(record, "color", "#000000"), boolKey(record, "bold"),
            boolKey(record, "italic"), scriptOf(record),                    faceOf(record),
            optionalString(record, "fontName"), {}, importDictNumber(record, "size").value_or(12),
            boolKey(record, "mono")};
}

size_t spaces(std::string_view text) { return size_t(std::count(text.begin(), text.end(), ' ')); }

// The record's "gaps", one for each space of its text; nothing when they do
// not match it.
std::vector<double> gapsOf(const JSONValue* v, const std::string& text) {
    const JSONValue::Array* array = v ? v->ifArray() : nullptr;
    if (!array) return {};
    std::vector<double> out;
    out.reserve(array->size());
    for (const JSONValue& g : *array) out.push_back(importDictNumber(&g).value_or(-1));
    if (out.size() != spaces(text)) return {};
    return out;
}

// The record's "words", one more than its spaces; nothing when they do not
// match its text.
std::vector<double> wordsOf(const JSONValue* v, const std::string& text) {
    const JSONValue::Array* array = v ? v->ifArray() : nullptr;
    if (!array || array->size() != spaces(text) + 1) return {};
    std::vector<double> out;
    out.reserve(array->size());
    for (const JSONValue& w : *array) out.push_back(importDictNumber(&w).value_or(-1));
    return out;
}

// A space of the part at its gap, as a run of its own made as much larger
// or smaller as the gap is wider or narrower than the layout draws a space
// in the part's face: the words after it start where the PDF set them. The
// space is invisible; only its width changes. Nothing when the layout's own
// space is near enough, or when the face is not one the layout measures.
// Asked for each gap of one part: the width the layout draws the part's
// space at is the same for all of them, and is measured once, when a gap
// first asks for it.
class PartSpaceSizes {
public:
    explicit PartSpaceSizes(const PDFTextPart& part) : part_(part) {}

    std::optional<double> operator()(double gap) {
        // A gap of nothing is a space drawn as narrow as it can be: the
        // word after it set against the one before.
        if (!(gap >= 0) || !std::isfinite(gap)) return std::nullopt;
        if (!measured_) {
            drawn_ = drawnSpace().value_or(NAN);
            measured_ = true;
        }
        const double drawn = drawn_;
        if (!(drawn > 0) || std::abs(gap - drawn) <= std::max(0.02 * part_.size, 0.1)) return std::nullopt;
        return part_.size * std::clamp(gap / drawn, kLeastSpaceScale, kMostSpaceScale);
    }

    // How wide the layout draws a space of the part, in points; nothing
    // for a part whose spaces are not sized.
    static std::optional<double> drawnSpace(const PDFTextPart& part) {
        const std::optional<double> px = drawnSpacePx(part);
        if (!px) return std::nullopt;
        return *px * TextLayout::ptPerPx;
    }

    // The space as the face draws it at the part's size, in pixels: known
    // once a gap has been sized.
    double drawnPx() const { return drawnPx_; }

    // How wide the layout draws the character `c` of the part, in points.
    static std::optional<double> drawnGlyph(const PDFTextPart& part, char32_t c) {
        const std::optional<double> px = drawnGlyphPx(part, c);
        if (!px) return std::nullopt;
        return *px * TextLayout::ptPerPx;
    }

private:
    static std::optional<double> drawnGlyphPx(const PDFTextPart& part, char32_t c) {
        if (!(part.size > 0) || part.script) return std::nullopt;
        const auto resolver = AnnotFontResolver::shared();
        if (!part.face || !resolver->hasEmbeddedFont(*part.face)) return std::nullopt;
        const double px = part.size * TextLayout::pxPerPt;
        return resolver->embeddedAdvance(*part.face, part.mono ? 2 : 0, part.bold, part.italic, c, px);
    }
    // The same in pixels.
    static std::optional<double> drawnSpacePx(const PDFTextPart& part) { return drawnGlyphPx(part, U' '); }

    // The part's own space, its width in pixels kept.
    std::optional<double> drawnSpace() {
        const std::optional<double> px = drawnSpacePx(part_);
        if (!px) return std::nullopt;
        drawnPx_ = *px;
        return *px * TextLayout::ptPerPx;
    }

    const PDFTextPart& part_;
    bool measured_ = false;
    double drawn_ = NAN;  // NaN for a part whose spaces are not sized
    double drawnPx_ = NAN;
};

// How far every glyph of a part in a monospaced face advances as the layout
// draws it: its space, where the face draws the part's first glyph as wide;
// not a number otherwise (a proportional face put in for a font the PDF
// names without embedding it, whose widths alone are all the same).
double monospacedAdvance(const PDFTextPart& part) {
    if (!part.mono) return NAN;
    const std::optional<double> space = PartSpaceSizes::drawnSpace(part);
    if (!space || !(*space > 0)) return NAN;
    const size_t first = part.text.find_first_not_of(' ');
    const char32_t probe = first == std::string::npos ? U'0' : TextScalars::firstScalar(part.text.substr(first));
    const std::optional<double> glyph = PartSpaceSizes::drawnGlyph(part, probe);
    if (!glyph || std::abs(*glyph - *space) > std::max(0.02 * part.size, 0.1)) return NAN;
    return *space;
}

// A listing in a monospaced face sets its columns with runs of spaces, and a
// writer that moves on over the blanks (a line number padded to the column
// its code starts at, an indent) leaves one space standing for several
// advances. A single space sized up to them is capped (PartSpaceSizes) and
// loses the indent's text; the part keeps as many spaces as the gap holds
// advances instead, each one advance wide, the last taking up what is left
// over. `text`, when given, ends with the part's text and is changed with
// it. Returns whether the part changed.
constexpr size_t kMostSpreadSpaces = 1024;  // added to one part
bool spreadMonospacedSpaces(PDFTextPart& part, std::string* text = nullptr) {
    if (!part.mono || part.script || part.gaps.empty() || !part.spaceWidths.empty() || !part.spaceSizes.empty() ||
        part.gaps.size() != spaces(part.text) || (!part.words.empty() && part.words.size() != part.gaps.size() + 1))
        return false;
    const double tolerance = std::max(0.02 * part.size, 0.1);
    double space = NAN;
    const auto extra = [&](double gap) -> size_t {
        if (!std::isfinite(gap) || !(gap >= 2 * space - tolerance)) return 0;
        const double n = std::floor((gap + tolerance) / space);
        return n <= double(kMostSpreadSpaces) ? size_t(n) - 1 : 0;
    };
    // A space that took up kerning before it (the run before it drawn
    // narrower than the PDF sets it) holds as many columns as the PDF's own
    // gap does; the last of them keeps what it took up.
    const auto pdfGap = [&](size_t k) { return k == part.takenUpGap ? part.gaps[k] - part.takenUp : part.gaps[k]; };
    size_t added = 0;
    for (size_t k = 0; k < part.gaps.size(); ++k)
        if (std::isfinite(part.gaps[k]) && part.gaps[k] > 0) {
            if (std::isnan(space)) space = monospacedAdvance(part);
            if (!(space > 0)) return false;
            added += extra(pdfGap(k));
        }
    if (added == 0 || added > kMostSpreadSpaces || (text && !text->ends_with(part.text))) return false;
    // The PDF sets the glyphs of its words one such advance apart too.
    if (!part.words.empty()) {
        size_t from = 0, k = 0;
        for (size_t at = part.text.find(' ');; at = part.text.find(' ', from), ++k) {
            const size_t n = TextScalars::characterCount(
                std::string_view(part.text).substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (n > 0 && k < part.words.size() && part.words[k] > 0 &&
                std::abs(part.words[k] / double(n) - space) > tolerance)
                return false;
            if (at == std::string::npos) break;
            from = at + 1;
        }
    }
    std::string spread;
    std::vector<double> gaps, words;
    spread.reserve(part.text.size() + added);
    gaps.reserve(part.gaps.size() + added);
    if (!part.words.empty()) words.reserve(part.words.size() + added);
    size_t k = 0, takenUpGap = SIZE_MAX, runTextAt = part.runTextAt;  // as they move with the spaces
    if (!part.words.empty()) words.push_back(part.words.front());
    for (size_t i = 0; i < part.text.size(); ++i) {
        if (part.text[i] != ' ') {
            spread.push_back(part.text[i]);
            continue;
        }
        const double g = part.gaps[k];
        const size_t more = extra(pdfGap(k));
        if (i < part.runTextAt) runTextAt += more;
        for (size_t j = 0; j < more; ++j) {
            spread.push_back(' ');
            gaps.push_back(space);
            if (!part.words.empty()) words.push_back(0);
        }
        // The last space of the run keeps what the first one took up of kerning.
        if (k == part.takenUpGap) takenUpGap = gaps.size();
        spread.push_back(' ');
        gaps.push_back(g - double(more) * space);
        if (!part.words.empty()) words.push_back(part.words[k + 1]);
        ++k;
    }
    if (text) text->resize(text->size() - part.text.size());
    part.text = std::move(spread);
    if (text) *text += part.text;
    part.gaps = std::move(gaps);
    part.words = std::move(words);
    part.takenUpGap = takenUpGap;
    part.runTextAt = runTextAt;
    return true;
}

// How wide the layout draws a part of a line of `lineSize` in the part's
// embedded face: its words at the line's size, each space as pdfPartHtml
// sizes it; the leading spaces of the line's first part are trimmed away.
// Not a number where the part is not drawn in a face measured so.
double drawnPartWidth(const PDFTextPart& part, double lineSize, bool first) {
    if (!part.face || part.script || !(lineSize > 0) || !std::isfinite(lineSize)) return NAN;
    const auto resolver = AnnotFontResolver::shared();
    if (!resolver->hasEmbeddedFont(*part.face)) return NAN;
    const int family = part.mono ? 2 : 0;
    const double px = lineSize * TextLayout::pxPerPt;
    const bool sized = part.gaps.size() == spaces(part.text);
    PartSpaceSizes spaceSize(part);
    // The advances of all the part's characters at the line's size, asked
    // for at once; each word is summed on its own and then added, and each
    // space after it.
    thread_local std::vector<double> advances;
    advances.clear();
    resolver->embeddedAdvances(part.text, *part.face, family, part.bold, part.italic, px, advances);
    double width = 0, word = 0;
    size_t k = 0, n = 0;
    bool leading = first, inWord = false;
    for (size_t i = 0; i < part.text.size() && n < advances.size();) {
        const char32_t c = TextScalars::decode(part.text, i);
        const double advance = advances[n++];
        if (c != U' ') {
            word += advance;
            inWord = true;
            continue;
        }
        if (inWord) leading = false;
        width += word;
        word = 0;
        inWord = false;
        if (leading) {
            ++k;
            continue;
        }
        const std::optional<double> size = sized ? spaceSize(part.gaps[k]) : std::nullopt;
        // A sized space is measured at the part's size and scaled, as
        // PartSpaceSizes sized it.
        if (size && part.size > 0)
            width += spaceSize.drawnPx() * (*size / part.size);
        else
            width += advance;
        ++k;
    }
    width += word;
    return width * TextLayout::ptPerPx;
}

// How wide the layout draws the line assembled so far, as drawnPartWidth
// measures its parts; not a number when one is not measured so or the line
// will be turned into reading order. Only the last part of a line being
// assembled changes, so the parts before it are measured once.
double kerningDrawnAcross(const PDFTextPart& left, const PDFTextPart& right, const std::string* lineFace,
                          const std::string& lineColor, double lineSize);

// The kerning the layout draws between the parts, which their widths
// measured one by one leave out.
class DrawnLineWidth {
public:
    void restart() { parts_ = 0, width_ = 0, last_ = SIZE_MAX; }
    double operator()(const PDFTextRun& line) {
        if (line.parts.empty()) return NAN;
        for (; parts_ + 1 < line.parts.size(); ++parts_) width_ += measured(line, parts_) + across(line, parts_);
        lastStart_ = leadingGap(line.parts.front()) + width_ + across(line, parts_);
        return lastStart_ + measured(line, parts_);
    }
    // Where the line's last part starts as drawn, once the line was measured.
    double lastStart() const { return lastStart_; }

private:
    // The leading spaces of the line's first part are not drawn: the line
    // starts their gaps on, where its first word stands (emitPDFTextCell),
    // and is drawn from there.
    static double leadingGap(const PDFTextPart& first) {
        const size_t leading = std::min(first.text.find_first_not_of(' '), first.text.size());
        if (leading == 0 || leading == first.text.size() || first.gaps.size() < leading) return 0;
        double gap = 0;
        for (size_t k = 0; k < leading; ++k) {
            if (!(first.gaps[k] >= 0)) return 0;
            gap += first.gaps[k];
        }
        return gap;
    }

    // What the face draws between part k and the one before it.
    static double across(const PDFTextRun& line, size_t k) {
        if (k == 0) return 0;
        return kerningDrawnAcross(line.parts[k - 1], line.parts[k], faceIdOf(line.an), line.parts.front().color,
                                  line.size);
    }

    // The last part measured is measured again when the next run joins; it
    // is the same width unless the join changed its text or its gaps.
    double measured(const PDFTextRun& line, size_t k) {
        const PDFTextPart& part = line.parts[k];
        if (k == last_ && part.text == lastText_ && part.gaps == lastGaps_) return lastWidth_;
        // A part in a face the PDF embeds is drawn at its own size (sizePartsOfLine).
        const double size = part.size > 0 && std::isfinite(part.size) ? part.size : line.size;
        lastWidth_ = base::bidi::hasRightToLeft(part.text) ? NAN : drawnPartWidth(part, size, k == 0);
        last_ = k;
        lastText_ = part.text;
        lastGaps_ = part.gaps;
        return lastWidth_;
    }
    size_t parts_ = 0;
    double width_ = 0, lastStart_ = 0;
    size_t last_ = SIZE_MAX;
    std::string lastText_;
    std::vector<double> lastGaps_;
    double lastWidth_ = 0;
};

// The first runs to come first in reading order: by rotation, then across
// the baseline, then along it. The comparison tolerates small differences,
// so it is no strict weak order; a merge sort that only ever asks "does b
// come before a" keeps equal runs in their order whatever it answers.
bool runBefore(const PDFTextRun& a, const PDFTextRun& b) {
    const double d = angleDifference(a.rot, b.rot);
    if (std::abs(d) > 2) return a.rot < b.rot;
    if (std::abs(a.perp - b.perp) > 0.55 * std::max(a.size, b.size)) return a.perp < b.perp;
    return a.scalar < b.scalar;
}

// Returns, for each place of the sorted list, the index the run had before.
std::vector<size_t> stableMergeSort(std::vector<PDFTextRun>& runs) {
    std::vector<size_t> order(runs.size()), buffer(runs.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, order.size()), hi = std::min(lo + 2 * width, order.size());
            size_t i = lo, j = mid, out = lo;
            while (i < mid && j < hi) buffer[out++] = runBefore(runs[order[j]], runs[order[i]]) ? order[j++] : order[i++];
            while (i < mid) buffer[out++] = order[i++];
            while (j < hi) buffer[out++] = order[j++];
        }
        order.swap(buffer);
    }
    std::vector<PDFTextRun> sorted;
    sorted.reserve(runs.size());
    for (size_t k : order) sorted.push_back(std::move(runs[k]));
    runs = std::move(sorted);
    return order;
}

// Whether the text is nothing but private-use characters: the pieces a
// symbol face builds a radical's bar, a brace or a long arrow from (its
// extenders), and glyphs the PDF gives no character.
bool onlyPrivateUse(std::string_view text) {
    bool any = false, others = false;
    TextScalars::forEachScalar(text, [&](char32_t c) {
        any = true;
        if (!(c >= 0xE000 && c <= 0xF8FF)) others = true;
    });
    return any && !others;
}

// A run of private-use pieces shown right after a run of its face, size and
// baseline that ends where it starts carries that run on (the bar over a
// radicand, drawn in two strings): by position alone a letter set under the
// bar, on a baseline of its own, comes between the two, and the pieces after
// it, drawn after it, read as part of its word.
bool carriesRunOn(const PDFTextRun& b, const PDFTextRun& r) {
    if (!onlyPrivateUse(r.text) || faceOf(b.an) != faceOf(r.an)) return false;
    if (optionalString(b.an, "fontName") != optionalString(r.an, "fontName")) return false;
    const double m = std::max(b.size, r.size);
    return std::abs(b.size - r.size) <= 0.01 * m && std::abs(b.perp - r.perp) <= 0.02 * m &&
           std::abs(r.scalar - (b.scalar + b.w)) <= 0.05 * m;
}

// A run that starts where run b ends, on b's baseline and at its size: the
// rest of b's word, shown after a mark set over b's last letter.
bool resumesRunAfterMark(const PDFTextRun& b, const PDFTextRun& r) {
    const double m = std::max(b.size, r.size);
    return std::abs(angleDifference(b.rot, r.rot)) <= 2 && std::abs(b.size - r.size) <= 0.01 * m &&
           std::abs(b.perp - r.perp) <= 0.02 * m && std::abs(r.scalar - (b.scalar + b.w)) <= 0.05 * m &&
           !base::bidi::hasRightToLeft(r.text);
}

// A run of nothing but marks that do not advance (a vowel sign pdfTeX shows
// on its own after the letter it sits on, a hair past where the next letter
// starts), or a conjunct's leading part shown without an advance (a reph
// shown between the letters it is drawn over and the next), follows the
// run it was shown after when that run lies on its line:
// by position alone it would come after the next letter, or start a line of
// its own. So does a run that carries the run before it on (carriesRunOn).
// The letters shown right after such a mark, where the run it sits on ends
// (the rest of the word pdfTeX breaks at the mark), follow the mark in
// turn: the sort's tolerance across baselines is no order, and with the
// lines of other columns a point or two above and below, and the mark
// raised or lowered off its baseline, it could set them after a line of
// another column, or start a cell with them, and the word was cut in two.
// `shown` holds each sorted run's place in the content stream; the
// result, empty when no run moves, the sorted places in their new order, and
// `moved` marks the runs that follow another so; `carried`, those of them
// that carry their run on, which keep their width and stay objects of their
// own; `resumed`, those that go on with the word after a mark, which keep
// their width.
std::vector<size_t> marksAfterTheirRuns(const std::vector<PDFTextRun>& runs, const std::vector<size_t>& shown,
                                        std::vector<bool>& moved, std::vector<bool>& carried,
                                        std::vector<bool>& resumed) {
    const size_t n = runs.size();
    std::vector<size_t> at(n);
    for (size_t k = 0; k < n; ++k) at[shown[k]] = k;
    // follower[k]: the mark run that goes right after the run at k.
    std::vector<size_t> follower(n, n);
    moved.assign(n, false);
    carried.assign(n, false);
    resumed.assign(n, false);
    bool any = false;
    for (size_t k = 0; k < n; ++k) {
        const PDFTextRun& r = runs[k];
        if (shown[k] == 0) continue;
        const size_t before = at[shown[k] - 1];
        const PDFTextRun& b = runs[before];
        if (!drawnWithoutAdvance(r)) {
            // Only where the sort set something between the two.
            if (follower[before] != n || k == before + 1 || !carriesRunOn(b, r) ||
                std::abs(angleDifference(b.rot, r.rot)) > 2)
                continue;
            follower[before] = k;
            moved[k] = carried[k] = any = true;
            continue;
        }
        if (std::abs(angleDifference(b.rot, r.rot)) > 2 || std::abs(b.perp - r.perp) > 0.55 * std::max(b.size, r.size))
            continue;
        // Right-to-left writers show a mark before its letter; that order
        // is read where the runs' text is put in reading order.
        if (base::bidi::hasRightToLeft(r.text) || base::bidi::hasRightToLeft(b.text)) continue;
        follower[before] = k;
        moved[k] = any = true;
        // The word goes on up to the next mark, which follows in turn.
        for (size_t last = k, word = before; shown[last] + 1 < n && follower[last] == n;) {
            const size_t next = at[shown[last] + 1];
            if (moved[next] || drawnWithoutAdvance(runs[next]) || !resumesRunAfterMark(runs[word], runs[next])) break;
            follower[last] = next;
            moved[next] = resumed[next] = true;
            last = word = next;
        }
    }
    std::vector<size_t> order;
    if (!any) return order;
    order.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        if (moved[k]) continue;
        for (size_t j = k; j < n; j = follower[j]) order.push_back(j);
    }
    return order;
}

template <typename T>
void permute(std::vector<T>& values, const std::vector<size_t>& order) {
    std::vector<T> out;
    out.reserve(values.size());
    for (size_t k : order) out.push_back(std::move(values[k]));
    values = std::move(out);
}

// Answers pdfColumnRowCount(cell, cells) >= 2 for every group start, over
// the groups sorted by centre so that only those of one column are visited.
// The plain count takes the first qualifying cell in list order as its first
// row; a second row exists when a qualifying cell lies more than 0.7 × size
// from it.
class ColumnIndex {
public:
    explicit ColumnIndex(std::vector<PDFTextCellInfo> groups) : groups_(std::move(groups)) {
        byCentre_.resize(groups_.size());
        for (size_t k = 0; k < groups_.size(); ++k) byCentre_[k] = k;
        std::stable_sort(byCentre_.begin(), byCentre_.end(),
                         [&](size_t a, size_t b) { return groups_[a].cx < groups_[b].cx; });
    }

    bool breaksLine(const PDFTextCellInfo& c) const {
        const double reach = 0.5 * c.size, rowGap = 0.7 * c.size;
        const auto qualifies = [&](const PDFTextCellInfo& k) {
            return std::abs(k.cx - c.cx) <= reach && std::abs(k.y - c.y) > rowGap;
        };
        auto lo = std::lower_bound(byCentre_.begin(), byCentre_.end(), c.cx - reach,
                                   [&](size_t k, double v) { return groups_[k].cx < v; });
        auto hi = std::upper_bound(byCentre_.begin(), byCentre_.end(), c.cx + reach,
                                   [&](double v, size_t k) { return v < groups_[k].cx; });
        std::optional<size_t> first;
        for (auto it = lo; it != hi; ++it)
            if (qualifies(groups_[*it]) && (!first || *it < *first)) first = *it;
        if (!first) return false;
        const double y1 = groups_[*first].y;
        for (auto it = lo; it != hi; ++it)
            if (qualifies(groups_[*it]) && std::abs(groups_[*it].y - y1) > rowGap) return true;
        return false;
    }

private:
    std::vector<PDFTextCellInfo> groups_;
    std::vector<size_t> byCentre_;
};

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

std::string wrap(std::string_view tag, const std::string& inner) {
    return "<" + std::string(tag) + ">" + inner + "</" + std::string(tag) + ">";
}

std::string colorSpan(const std::string& color, const std::string& inner) {
    return "<span style=\"color:" + color + "\">" + inner + "</span>";
}

std::string styled(std::string html, bool bold, bool italic, const std::optional<std::string>& script) {
    if (bold) html = wrap("b", html);
    if (italic) html = wrap("i", html);
    if (script == "sup") html = wrap("sup", html);
    else if (script == "sub") html = wrap("sub", html);
    return html;
}

}  // namespace

std::vector<bool> pdfColumnBreaks(const std::vector<PDFTextCellInfo>& groups) {
    const ColumnIndex index(groups);
    std::vector<bool> out;
    for (const PDFTextCellInfo& g : groups) out.push_back(index.breaksLine(g));
    return out;
}

double pdfTextRunWidth(const ImportDict& record) {
    if (const auto w = importDictNumber(record, "w"); w && *w > 2) return *w;
    const std::string* text = importDictString(record, "text");
    const double size = importDictNumber(record, "size").value_or(12);
    return estimatedRunWidth(text ? std::string_view(*text) : std::string_view(), size);
}

std::optional<PDFTextRun> pdfTextRunFromAnnotation(ImportDict record) {
    enum {
        kText, kColor, kBold, kItalic, kScript, kSize, kBaselineX, kX, kBaselineY, kY, kRotation, kW,
        kFace, kFontName, kMono, kKern, kGaps, kWords, kNarrow
    };
    const auto v = importDictFind<19>(
        record, {"text", "color", "bold", "italic", "script", "size", "baselineX", "x", "baselineY", "y", "rotation",
                 "w", "embeddedFontId", "fontName", "mono", "kern", "gaps", "words", kNarrowRunWidthKey});
    const auto optionalText = [](const JSONValue* value) {
        const std::string* s = importDictString(value);
        return s ? std::optional<std::string>(*s) : std::nullopt;
    };
    const std::string* text = importDictString(v[kText]);
    if (!text || text->empty()) return std::nullopt;
    PDFTextRun t;
    t.text = *text;
    t.blankBefore = importDictBoolIs(record.find(kBlankBeforeKey), true);
    // As partOf and pdfTextRunWidth read them.
    const std::string* color = importDictString(v[kColor]);
    const std::string* script = importDictString(v[kScript]);
    t.parts.push_back({*text, color ? *color : std::string("#000000"), importDictBoolIs(v[kBold], true),
                       importDictBoolIs(v[kItalic], true),
                       script ? std::optional<std::string>(*script) : std::nullopt, optionalText(v[kFace]),
                       optionalText(v[kFontName])});
    t.size = importDictNumber(v[kSize]).value_or(12);
    t.parts.back().gaps = gapsOf(v[kGaps], *text);
    if (!t.parts.back().gaps.empty() || spaces(*text) == 0) t.parts.back().words = wordsOf(v[kWords], *text);
    t.parts.back().size = t.size;
    t.parts.back().mono = importDictBoolIs(v[kMono], true);
    t.parts.back().kern = importDictNumber(v[kKern]).value_or(0);
    spreadMonospacedSpaces(t.parts.back(), &t.text);
    t.bx = baselineX(v[kBaselineX], v[kX]);
    t.by = baselineY(v[kBaselineY], v[kY], t.size);
    t.rot = importDictNumber(v[kRotation]).value_or(0);
    const auto w = importDictNumber(v[kW]);
    const auto narrow = importDictNumber(v[kNarrow]);
    if (w && *w > 2) {
        t.w = *w;
    } else if (narrow && std::isfinite(*narrow) && *narrow >= 0) {
        t.w = *narrow;
    } else if (const std::optional<double> drawn =
                   w ? widthDrawnWithoutAdvance(*text, faceIdOf(record), t.size, t.parts.back().bold,
                                                t.parts.back().italic, t.parts.back().mono)
                     : std::nullopt) {
        t.w = *drawn;
    } else {
        t.w = estimatedRunWidth(*text, t.size);
    }
    t.ux = std::cos(t.rot * kDegrees);
    t.uy = std::sin(t.rot * kDegrees);
    t.scalar = t.bx * t.ux + t.by * t.uy;
    t.perp = t.by * t.ux - t.bx * t.uy;
    t.parts.back().perp = t.perp;
    t.parts.back().lettersApart = importDictBoolIs(record.find(kLettersApartKey), true);
    if (const std::optional<double> past = importDictNumber(record.find(kDrawnPastKey)); past && std::isfinite(*past))
        t.parts.back().drawnPast = std::max(*past, 0.0);
    t.an = std::move(record);
    t.an.erase(kBlankBeforeKey);
    t.an.erase(kLettersApartKey);
    t.an.erase(kDrawnPastKey);
    return t;
}

bool pdfRunsNeedSpace(const std::string& left, const std::string& right, double gap, double m) {
    if (!(gap > 0.2 * m) || left.empty() || right.empty()) return false;
    const char32_t p = lastScalar(left), q = TextScalars::firstScalar(right);
    if (TextScalars::isWhiteSpace(p) || TextScalars::isWhiteSpace(q)) return false;
    // An opening bracket leans on the word after it across kerning and
    // across gaps up to half an em, not across a typewriter face's whole
    // space (six tenths of an em). A sign that starts a run is no word for
    // it to lean on (a chart's "(" is a sign's glyph read as its code).
    const bool sign = (U_GET_GC_MASK(static_cast<UChar32>(q)) & U_GC_M_MASK) != 0;
    const bool leans = opensWord(p) && !sign && !(gap > 0.55 * m);
    // Closing punctuation leans on the word it closes: a letter or digit,
    // with its marks. After another sign there is no word to lean on, and a
    // gap as wide as the narrowest fonts' spaces is one (a colon typed after
    // "type:" in a line of commands).
    const uint32_t before = U_GET_GC_MASK(static_cast<UChar32>(p));
    const bool closesAWord = (before & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK | U_GC_CO_MASK)) != 0;
    const bool closing = closesWord(q) && !opensNextWord(right) && (closesAWord || !(gap >= 0.24 * m));
    return !closing && !leans && !(isCJK(p) && isCJK(q));
}

bool pdfMarkStandsApart(const std::string& mark, double gap, const std::string& next, double nextGap, double m) {
    if (mark.size() != 1 || !closesWord(char32_t(uint8_t(mark[0]))) || !(gap > 0.2 * m) || !(nextGap > 0.2 * m))
        return false;
    return !next.empty() && isLetterOrNumber(TextScalars::firstScalar(next));
}

bool pdfRunsSeparatedBySpace(const std::string& left, const std::string& right, double gap, double m, bool styleChange,
                             bool fromItalic, double monoAdvance, bool faceChange) {
    const char32_t p = lastScalar(left), q = TextScalars::firstScalar(right);
    if (TextScalars::isWhiteSpace(p) || TextScalars::isWhiteSpace(q)) return false;
    if (p != 0 && q != 0 && pdfMonospacedColumnApart(gap, monoAdvance)) return true;
    // Upright text after italic starts an italic correction's width on
    // (TeX's \/, up to a tenth of an em): no smaller gap than between two
    // runs of one style is a space there.
    const double wordGap = styleChange && !fromItalic ? 0.04 : 0.1;
    if (wordLikeBefore(p) && wordLikeAfter(q) && gap > wordGap * m) return true;
    // Faces of right-to-left scripts set narrow word spaces (a Naskh face's
    // is a sixth of an em), and a straight quotation mark beside a word of
    // such a script opens or closes the word on its other side: set that
    // space apart from the letter, it is a word space as between letters.
    const auto straightQuote = [](char32_t c) { return c == '\'' || c == '"'; };
    const auto rightToLeftLetter = [](char32_t c) { return base::bidi::isRightToLeftScalar(c) && isLetterOrNumber(c); };
    if (((straightQuote(p) && rightToLeftLetter(q)) || (rightToLeftLetter(p) && straightQuote(q))) && gap > 0.1 * m)
        return true;
    // A mathematical sign set off from what it meets by more than kerning
    // or an italic correction (a tenth of an em or so) stands apart from it:
    // TeX sets a binary sign two ninths of an em from its operands and a
    // large operator a sixth of an em from what follows, which rounding and
    // the glyphs' bearings leave a little narrower on the page.
    if (p != 0 && q != 0 && (mathSign(p) || mathSign(q)) && gap > 0.15 * m) return true;
    // Where the font changes, an italic correction is the only gap that is
    // no space, and it is far narrower than a word space: a bracket set a
    // word space from an italic word is set apart from it, and a listing's
    // closing brace from the line number before it, set in another face.
    if ((styleChange || faceChange) && gap > 0.2 * m && !(isCJK(p) && isCJK(q))) return true;
    if (pdfLeaderDots(left, right, gap, m)) return true;
    return pdfRunsNeedSpace(left, right, gap, m);
}

bool pdfMonospacedColumnApart(double gap, double advance) {
    return std::isfinite(advance) && advance > 0 && std::isfinite(gap) && gap >= 0.5 * advance;
}

bool pdfTextSetApart(double gap, double m) { return !(gap <= 1.2 * m); }

bool pdfSetsWordsUnspaced(char32_t c) { return isCJK(c); }

bool pdfLeaderDots(std::string_view left, std::string_view right, double gap, double m) {
    if (!(gap > 0.1 * m) || TextScalars::firstScalar(right) != U'.') return false;
    return lastScalar(left) == U'.' || right.starts_with(". .");
}

bool pdfLeaderDotPlacedByItself(std::string_view left, std::string_view right, double gap, double m) {
    return gap > 0.02 * m && !(gap > 0.1 * m) && right == "." && lastScalar(left) == U'.';
}

bool pdfPackedLeaderRow(double firstDotGap, std::string_view right, double gap, double m) {
    return firstDotGap > 0.125 * m && TextScalars::firstScalar(right) == U'.' && !(gap > 0.1 * m);
}

void pdfSetLeaderApart(std::string& text, std::string& lastPiece) {
    if (lastPiece != "." || text.size() < 2 || text.back() != '.') return;
    const char before = text[text.size() - 2];
    if (before == ' ' || before == '.') return;
    text.insert(text.size() - 1, " ");
    lastPiece = " .";
}

namespace {

// The combining mark an accent glyph stands for.
std::optional<char32_t> accentMark(char32_t c) {
    switch (c) {
        case U'\u00A8': return U'\u0308';
        case U'\u00B4': return U'\u0301';
        case '`': return U'\u0300';
        case '^': case U'\u02C6': return U'\u0302';
        case '~': case U'\u02DC': return U'\u0303';
        case U'\u00AF': case U'\u02C9': return U'\u0304';
        case U'\u02D8': return U'\u0306';
        case U'\u02D9': return U'\u0307';
        case U'\u02DA': return U'\u030A';
        case U'\u02DD': return U'\u030B';
        case U'\u02C7': return U'\u030C';
        case U'\u00B8': return U'\u0327';
        case U'\u02DB': return U'\u0328';
        default: break;
    }
    // A virama joins the consonants around it; it is never drawn over a
    // letter as an accent.
    if ((U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_MN_MASK) && u_getCombiningClass(static_cast<UChar32>(c)) != 9)
        return c;
    return std::nullopt;
}

// Where the last scalar of well-formed text starts, and how long the first is.
size_t lastScalarStart(std::string_view s) {
    size_t k = s.size();
    while (k > 0 && (static_cast<unsigned char>(s[k - 1]) & 0xC0) == 0x80) --k;
    return k > 0 ? k - 1 : 0;
}

size_t firstScalarBytes(std::string_view s) {
    size_t n = s.empty() ? 0 : 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return n;
}

std::string composed(std::string_view letter, char32_t mark) {
    std::string cluster(letter);
    base::appendUtf8(cluster, mark);
    return base::toNFC(cluster);
}

}  // namespace

bool pdfMoveDrawnAccent(std::string& left, std::string& right, double gap, double size) {
    if (!(size > 0) || !(gap <= -0.25 * size) || left.empty() || right.empty()) return false;
    const size_t first = firstScalarBytes(right);
    if (const auto mark = accentMark(TextScalars::firstScalar(right))) {
        const size_t k = lastScalarStart(left);
        left = left.substr(0, k) + composed(std::string_view(left).substr(k), *mark);
        right.erase(0, first);
        return true;
    }
    const size_t k = lastScalarStart(left);
    const auto mark = accentMark(lastScalar(left));
    if (!mark || k == 0) return false;
    right = composed(std::string_view(right).substr(0, first), *mark) + right.substr(first);
    left.erase(k);
    return true;
}

bool pdfRunsOverlapAcrossBaselines(const PDFTextRun& line, const PDFTextRun& run, double gap, double m) {
    if (!(gap < -0.1 * m) || !(std::abs(line.perp - run.perp) > 0.25 * m)) return false;
    // An accent raised over a capital is drawn back over it from a baseline
    // of its own; it joins its letter.
    return !accentMark(lastScalar(line.text)) && !accentMark(TextScalars::firstScalar(run.text));
}

bool pdfRunMeetsLineApart(const PDFTextRun& line, const PDFTextRun& run, bool shownNext, double gap, double m) {
    if (shownNext || line.parts.empty() || !(gap <= 0.1 * m)) return false;
    // Baselines within a fiftieth of the size are one, as a line settles on
    // its main baseline.
    const double perp = std::isfinite(line.parts.back().perp) ? line.parts.back().perp : line.perp;
    if (!(std::abs(perp - run.perp) > 0.02 * m)) return false;
    if (accentMark(lastScalar(line.text)) || accentMark(TextScalars::firstScalar(run.text))) return false;
    if (onlyNonspacingMarks(run.text) || leadsConjunct(run.text)) return false;
    return !base::bidi::hasRightToLeft(line.text) && !base::bidi::hasRightToLeft(run.text);
}

int pdfColumnRowCount(const PDFTextCellInfo& c, const std::vector<PDFTextCellInfo>& cells) {
    std::vector<double> rows;
    for (const PDFTextCellInfo& k : cells) {
        if (!(std::abs(k.cx - c.cx) <= 0.5 * c.size && std::abs(k.y - c.y) > 0.7 * c.size)) continue;
        if (std::none_of(rows.begin(), rows.end(), [&](double y) { return !(std::abs(k.y - y) > 0.7 * c.size); }))
            rows.push_back(k.y);
    }
    return int(rows.size());
}

namespace {

// A line that reads from right to left is a paragraph of that direction: the
// layout would otherwise take its direction from the letter its reading
// starts with, and a line starting with a Latin word would be drawn mirrored.
void scaleTextSize(ImportDict& r, double factor);
void appendPartHtml(std::string& out, const PDFTextPart& part, const std::string& lineColor,
                    const std::optional<std::string>& lineFace);
double naturalLineWidth(const ImportDict& r, const std::string& text, const std::optional<std::string>& html,
                        double size);

// The size a part is drawn at in a line of `lineSize` made `factor` as
// large for its system face: a part in an embedded face is drawn at the
// PDF's advances and keeps its size; 0: the line's.
double fittedPartSize(const PDFTextPart& p, double lineSize, double factor) {
    if (p.face) return factor < 1 || p.ownSize > 0 ? (p.ownSize > 0 ? p.ownSize : lineSize) : 0;
    return p.ownSize * factor;
}

// How wide the layout draws a part on its own, in layout units, in a line of
// `lineSize` made `factor` as large: its markup measured as a line of the
// record's face and no style of its own.
double drawnPartWidth(const PDFTextPart& p, const ImportDict& record, double lineSize, double factor) {
    PDFTextPart drawn = p;
    drawn.ownSize = fittedPartSize(p, lineSize, factor);
    drawn.spaceSizes.clear();
    ImportDict plain = record;
    plain.set("bold", JSONValue(false));
    plain.set("italic", JSONValue(false));
    plain.erase("script");
    const double px =
        naturalLineWidth(plain, p.text, pdfPartHtml(drawn, p.color, faceOf(record)), lineSize * factor);
    return std::isfinite(px) && px > 0 ? px * TextLayout::ptPerPx : 0;
}

// A font the PDF does not embed is drawn in a system face whose letters are
// not as wide as the PDF's, so its words would drift from where the PDF set
// them. The line is made as much smaller (by a fifth at most) as the face
// sets its words wider, and each space is sized so that the word after it
// starts where the PDF set it, measured as the layout measures the face: the
// words keep their size and the spaces take up the difference. Lines without
// the PDF's word widths are left as they are.
void placeWordsOfSystemFaces(PDFTextRun& l, ImportDict& record) {
    if (l.parts.empty()) return;
    const auto resolver = AnnotFontResolver::shared();
    // Parts in embedded faces and with a script (a symbol of a math font, a
    // footnote mark) are drawn as they are; the words after them are still
    // placed where the PDF set them.
    const auto asItIs = [](const PDFTextPart& p) { return p.face || p.script; };
    for (const PDFTextPart& p : l.parts) {
        if (p.face && !resolver->hasEmbeddedFont(*p.face)) return;
        if (!asItIs(p) &&
            (p.gaps.size() != spaces(p.text) || (!p.gaps.empty() && p.words.size() != p.gaps.size() + 1)))
            return;
    }
    if (std::all_of(l.parts.begin(), l.parts.end(), [&](const PDFTextPart& p) { return asItIs(p) || p.words.empty(); }))
        return;
    const auto pieces = [](const std::string& text) {
        std::vector<std::string_view> out;
        out.reserve(spaces(text) + 1);
        size_t from = 0;
        for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1)) {
            out.push_back(std::string_view(text).substr(from, at - from));
            from = at + 1;
        }
        out.push_back(std::string_view(text).substr(from));
        return out;
    };
    // Every part is drawn at the line's size or its own.
    const auto lineSize = importDictNumber(record, "size");
    if (!lineSize || !(*lineSize > 0) || !std::isfinite(*lineSize)) return;
    const auto drawnSize = [&](const PDFTextPart& p) { return p.ownSize > 0 ? p.ownSize : *lineSize; };
    const auto measured = [&](const PDFTextPart& p, std::string_view text) {
        const double px = drawnSize(p) * TextLayout::pxPerPt;
        return resolver->textWidth(std::string(text), p.mono ? 2 : 0, p.bold, p.italic, px) * TextLayout::ptPerPx;
    };
    // The face's words against the PDF's.
    double pdfWords = 0, faceWords = 0;
    for (const PDFTextPart& p : l.parts) {
        if (asItIs(p) || p.words.empty()) continue;
        const auto parts = pieces(p.text);
        for (size_t k = 0; k < parts.size(); ++k) {
            if (!(p.words[k] >= 0)) continue;
            pdfWords += p.words[k];
            faceWords += measured(p, parts[k]);
        }
    }
    if (!(faceWords > 0) || !(pdfWords > 0)) return;
    const double factor = std::clamp(pdfWords / faceWords, 0.8, 1.0);
    // Where the layout has come to and where the PDF set the text so far,
    // from the line's start; not a number where that is not known.
    double laid = 0;
    bool any = false;
    std::vector<std::vector<double>> sizes(l.parts.size());
    for (size_t i = 0; i < l.parts.size(); ++i) {
        const PDFTextPart& p = l.parts[i];
        if (asItIs(p)) {
            laid += drawnPartWidth(p, record, *lineSize, factor);
            continue;
        }
        const auto parts = pieces(p.text);
        const double size = drawnSize(p) * factor;
        const double space = measured(p, " ") * factor;
        sizes[i].assign(parts.size() - 1, 0);
        double set = p.words.empty() ? NAN : p.at;
        for (size_t k = 0; k < parts.size(); ++k) {
            laid += measured(p, parts[k]) * factor;
            if (k + 1 == parts.size()) break;
            const double next = p.words[k] >= 0 && p.gaps[k] >= 0 ? set + p.words[k] + p.gaps[k] : NAN;
            const double room = next - laid;
            if (std::isfinite(room) && space > 0 && std::abs(room - space) > std::max(0.02 * size, 0.1)) {
                const double sized = size * std::clamp(room / space, kLeastSpaceScale, kMostSpaceScale);
                sizes[i][k] = sized;
                laid += space * sized / size;
                any = true;
            } else {
                laid += space;
            }
            set = next;
        }
    }
    if (!any) return;
    for (size_t i = 0; i < l.parts.size(); ++i) {
        l.parts[i].spaceSizes = std::move(sizes[i]);
        l.parts[i].ownSize = fittedPartSize(l.parts[i], *lineSize, factor);
    }
    scaleTextSize(record, factor);
    record.set("spacesSized", JSONValue(true));
}

// A line is drawn on one baseline, its first run's as the runs joined. A
// list's marker (a bullet in another face) may be set a little above or
// below the words after it; drawn on the marker's baseline, the whole line
// came out that much off. The line takes the baseline most of its
// letters are set on (baselines within a fiftieth of the size counted as
// one); parts with a script are set off their line's baseline and are
// not counted, nor are marks and blanks (an accent or vowel sign shown on
// its own is set where it sits over or under its letter, not on a
// baseline).
void settleOnMainBaseline(PDFTextRun& l, ImportDict& record) {
    const auto letters = [](const std::string& text) {
        size_t n = 0;
        TextScalars::forEachScalar(text, [&](char32_t c) {
            n += !TextScalars::isWhiteSpace(c) && !(U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK);
        });
        return n;
    };
    const auto lineSize = importDictNumber(record, "size");
    if (l.parts.size() < 2 || !lineSize || !(*lineSize > 0) || !std::isfinite(*lineSize)) return;
    const double tolerance = 0.02 * *lineSize;
    std::vector<std::pair<double, size_t>> counts;
    for (const PDFTextPart& p : l.parts) {
        const size_t n = letters(p.text);
        if (p.script || !std::isfinite(p.perp) || n == 0) continue;
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return std::abs(c.first - p.perp) <= tolerance; });
        if (it == counts.end()) counts.emplace_back(p.perp, n);
        else it->second += n;
    }
    // A line that starts with a raised or lowered part (a note's number
    // before its text) is set off the baseline of the rest.
    if (counts.empty() || (counts.size() < 2 && !l.parts.front().script)) return;
    // The first of the baselines with the most letters.
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const double d = most->first - l.perp;
    if (!std::isfinite(d) || !(std::abs(d) > tolerance)) return;
    // Across the baseline: (-sin, cos) of the rotation, y growing downwards.
    const auto moved = [&](std::string_view key, double by) {
        if (const auto v = importDictNumber(record, key)) record.set(std::string(key), JSONValue(*v + by));
    };
    moved("x", -l.uy * d);
    moved("baselineX", -l.uy * d);
    moved("y", l.ux * d);
    moved("baselineY", l.ux * d);
    l.bx -= l.uy * d;
    l.by += l.ux * d;
    l.perp += d;
}

// A line whose runs are of different sizes (small capitals set smaller
// than the words around them) is drawn at the size most of its characters
// have, and every part of another size at its own: drawn at the first run's
// size, a line that starts with a smaller word came out that much smaller
// throughout. A part with a script is drawn at its own size, which the
// script makes smaller, when that is not the line's share. A face the PDF
// embeds draws its glyphs at the PDF's widths, so a part in one is a size of
// its own at any difference: two fonts of one
// size whose glyphs are bitmaps of their own are told apart in size by a
// few hundredths, and drawn at the other's, a line of one came out that much
// shorter.
void sizePartsOfLine(PDFTextRun& l, ImportDict& record) {
    const auto lineSize = importDictNumber(record, "size");
    if (l.parts.size() < 2 || !lineSize || !(*lineSize > 0) || !std::isfinite(*lineSize)) return;
    const auto near = [](double a, double b, bool embedded) {
        return std::abs(a - b) <= (embedded ? kSameEmbeddedSize : 0.03) * std::max(a, b);
    };
    const auto embedded = [](const PDFTextPart& p) { return p.face.has_value(); };
    // Characters per size, sizes within 3 % of each other counted as one.
    // Most lines are of one size: their characters are not counted.
    std::vector<std::pair<double, size_t>> counts;
    const auto sort = [&](bool count) {
        counts.clear();
        for (const PDFTextPart& p : l.parts) {
            if (p.script || !(p.size > 0) || !std::isfinite(p.size)) continue;
            const size_t n = count ? characters(p.text) : 0;
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [&](const auto& c) { return near(c.first, p.size, embedded(p)); });
            if (it == counts.end()) counts.emplace_back(p.size, n);
            else it->second += n;
        }
    };
    sort(false);
    if (counts.empty()) return;
    // A line that starts with a part with a script (a note's number) is of
    // the size of the rest.
    if (counts.size() > 1) sort(true);
    const double size = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                        })->first;
    for (PDFTextPart& p : l.parts)
        if (!p.script && p.size > 0 && std::isfinite(p.size) && !near(p.size, size, embedded(p))) p.ownSize = p.size;
    // A part with a script is drawn at the script's share of its size: one
    // the page sets at a size of its own (a word raised at the size of the
    // words after it) is given the size that draws it at the page's.
    for (PDFTextPart& p : l.parts)
        if (p.script && p.size > 0 && std::isfinite(p.size) &&
            !near(p.size, TextLayout::scriptScale * size, embedded(p)))
            p.ownSize = p.size / TextLayout::scriptScale;
    if (near(size, *lineSize, faceIdOf(record) != nullptr)) return;
    const auto baseX = importDictNumber(record, "baselineX"), baseY = importDictNumber(record, "baselineY");
    if (baseX && baseY) {
        const double theta = importDictNumber(record, "rotation").value_or(0) * std::numbers::pi / 180;
        record.set("x", JSONValue(*baseX + std::sin(theta) * 0.85 * size));
        record.set("y", JSONValue(*baseY - std::cos(theta) * 0.85 * size));
    }
    record.set("size", JSONValue(size));
}

// Text in a face the PDF embeds is drawn with the face's advances, which are
// the PDF's glyph widths, but without the kerning the PDF sets inside its
// words. A space takes up the kerning of the word before it only down to 0.6
// of its width, and a space is sized only when its gap is not near the
// face's own, so word by word the line runs on past where the PDF set it.
// Where the PDF sets the words tighter than the spaces can take up, the line
// is made as much smaller (by a seventh at most) as that kerning left over
// makes its words narrower; and each space is sized, to a hundredth of the
// size, so that the word after it starts where the PDF set it, counted from
// the line's start as the layout measures the faces, so that what one space
// leaves over the next one takes up. Lines with a script, in a face the
// layout does not measure or measures otherwise than the PDF's widths, or
// without the PDF's word widths are left to PartSpaceSizes.
// What a part's gaps took up of kerning drawn before it, which a part placed
// by the PDF's positions leaves out.
double pdfGapCorrection(const PDFTextPart& p) { return p.takenUpGap < p.gaps.size() ? p.takenUp : 0; }

// Whether a line holds a row of leader dots once `run` joins it after
// `separator`: placeWordsOfEmbeddedFaces leaves such a line as it is.
bool leaderDotRow(std::string_view line, std::string_view separator, std::string_view run) {
    constexpr std::string_view row = ". . . .";
    if (line.find(row) != std::string_view::npos || run.find(row) != std::string_view::npos) return true;
    // A row the join itself completes.
    std::string joined(line.substr(line.size() > row.size() ? line.size() - row.size() : 0));
    joined += separator;
    joined += run.substr(0, row.size());
    return joined.find(row) != std::string::npos;
}

// The kerning a face that kerns pairs draws between the end of one part and
// the start of the next, in points: only where the layout draws the two as
// one run, parts in the line's own face and colour and in no style or size
// of their own (any other part is a run of its own, and no kerning reaches
// across runs).
double kerningDrawnAcross(const PDFTextPart& left, const PDFTextPart& right, const std::string* lineFace,
                          const std::string& lineColor, double lineSize) {
    const auto plain = [&](const PDFTextPart& p) {
        return p.face && lineFace && *p.face == *lineFace && p.color == lineColor && !p.bold && !p.italic &&
               !p.script && !(p.ownSize > 0) && !p.text.empty();
    };
    if (!plain(left) || !plain(right) || !(lineSize > 0) || !std::isfinite(lineSize)) return 0;
    const auto resolver = AnnotFontResolver::shared();
    if (!resolver->embeddedFaceKerns(*left.face)) return 0;
    size_t last = left.text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(left.text[last]) & 0xC0) == 0x80) --last;
    const char32_t l = TextScalars::firstScalar(std::string_view(left.text).substr(last));
    const char32_t r = TextScalars::firstScalar(right.text);
    return resolver->embeddedKern(*left.face, l, r, lineSize * TextLayout::pxPerPt) * TextLayout::ptPerPx;
}

// How far the words of a line may be drawn wider or narrower than the PDF
// sets them for placeWordsOfEmbeddedFaces to place them by their spaces.
constexpr double kFaceWidthTolerance = 0.025;

void placeWordsOfEmbeddedFaces(PDFTextRun& l, ImportDict& record) {
    // Leader dots are fitted to their line's width as a row (fitLeaderDots).
    if (l.parts.empty() || l.text.find(". . . .") != std::string::npos) return;
    const auto resolver = AnnotFontResolver::shared();
    // The line's first run starts the line; its words may not be known.
    if (PDFTextPart& head = l.parts.front(); head.words.empty() && !head.gaps.empty())
        head.words.assign(head.gaps.size() + 1, -1.0);
    for (const PDFTextPart& p : l.parts)
        if (!p.face || !resolver->hasEmbeddedFont(*p.face) || p.script || p.gaps.size() != spaces(p.text) ||
            (!p.gaps.empty() && p.words.size() != p.gaps.size() + 1))
            return;
    const auto lineSize = importDictNumber(record, "size");
    if (!lineSize || !(*lineSize > 0) || !std::isfinite(*lineSize) || !(l.w > 2)) return;
    // The pieces of `text` between its spaces, onto the end of `out`.
    const auto appendPieces = [](const std::string& text, std::vector<std::string_view>& out) {
        size_t from = 0;
        for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1)) {
            out.push_back(std::string_view(text).substr(from, at - from));
            from = at + 1;
        }
        out.push_back(std::string_view(text).substr(from));
    };
    // Every part is drawn at the line's size or its own.
    const auto drawnSize = [&](const PDFTextPart& p) { return p.ownSize > 0 ? p.ownSize : *lineSize; };
    const auto measured = [&](const PDFTextPart& p, std::string_view text) {
        const double px = drawnSize(p) * TextLayout::pxPerPt;
        return resolver->embeddedTextWidth(text, *p.face, p.mono ? 2 : 0, p.bold, p.italic, px) * TextLayout::ptPerPx;
    };
    // The words as the layout draws them against the PDF's widths of their
    // glyphs, where the PDF gives them (a part of a single word has none),
    // and the room the PDF leaves them.
    // Each part's words and their drawn widths, measured once: the line's
    // words one after another, those of part i from firstWord[i] on.
    std::vector<std::string_view> lineWords;
    std::vector<double> lineWidths;
    std::vector<size_t> firstWord(l.parts.size() + 1, 0);
    size_t wordCount = 0;
    for (const PDFTextPart& p : l.parts) wordCount += spaces(p.text) + 1;
    lineWords.reserve(wordCount);
    lineWidths.reserve(wordCount);
    const auto wordsOfPart = [&](size_t i) {
        return std::span<const std::string_view>(lineWords).subspan(firstWord[i], firstWord[i + 1] - firstWord[i]);
    };
    double drawnWords = 0, pdfWords = 0, unknownWords = 0;
    for (size_t i = 0; i < l.parts.size(); ++i) {
        const PDFTextPart& p = l.parts[i];
        firstWord[i] = lineWords.size();
        appendPieces(p.text, lineWords);
        firstWord[i + 1] = lineWords.size();
        const auto parts = wordsOfPart(i);
        for (size_t k = 0; k < parts.size(); ++k) {
            const double drawn = measured(p, parts[k]);
            lineWidths.push_back(drawn);
            if (!p.words.empty() && p.words[k] >= 0) {
                drawnWords += drawn;
                pdfWords += p.words[k];
            } else {
                unknownWords += drawn;
            }
        }
    }
    // A line the PDF sets a fiftieth narrower or wider than its face (a
    // typesetter that stretches or shrinks its glyphs to fill the line, in
    // the text matrix) is still drawn in that face: its words are placed by
    // their spaces, whichever way it was set. The tolerance is taken of the
    // narrower of the two widths, so a line squeezed to 0.98 passes as one
    // stretched to 1.02 does.
    if (!(pdfWords > unknownWords) ||
        std::abs(drawnWords - pdfWords) > kFaceWidthTolerance * std::min(drawnWords, pdfWords))
        return;
    // What the PDF sets each part's words tighter than their widths and gaps
    // say, from where it sets the part to where the next one starts (the
    // line's end for the last, less the kerning inside its last word, which
    // is that word's own): the kerning its spaces could not take up. It is
    // known where the PDF gives every word's width and gap of the part, and
    // shared by the part's spaces.
    std::vector<double> perSpace(l.parts.size(), 0);
    double tighter = 0;
    for (size_t i = 0; i < l.parts.size(); ++i) {
        const PDFTextPart& p = l.parts[i];
        if (p.words.empty() || p.gaps.empty()) continue;
        const double end = i + 1 < l.parts.size() ? l.parts[i + 1].at : l.w - p.kern;
        if (i + 1 < l.parts.size() && l.parts[i + 1].words.empty()) continue;
        // A next part that goes on with this part's last word (a word the
        // PDF shows in two strings, kerned where they meet) is set where the
        // PDF sets it, and the space after it takes that kerning up: it is
        // that word's own, not the part's spaces'.
        if (i + 1 < l.parts.size() && !p.text.ends_with(' ') && !l.parts[i + 1].text.starts_with(' ')) continue;
        double span = -pdfGapCorrection(p);
        bool known = true;
        for (const std::vector<double>* values : {&p.words, &p.gaps})
            for (double v : *values) {
                known = known && v >= 0;
                span += v;
            }
        const double loss = end - p.at - span;
        if (!known || !(loss < 0)) continue;
        perSpace[i] = loss / double(p.gaps.size());
        tighter -= loss;
    }
    double factor = std::clamp((pdfWords - tighter) / pdfWords, 6.0 / 7.0, 1.0);
    if (factor > 0.995) factor = 1;
    // Where the layout has come to and where the PDF set the text so far,
    // from the line's start; not a number where that is not known.
    double laid = 0;
    bool any = factor < 1;
    std::vector<std::vector<double>> sizes(l.parts.size());
    for (size_t i = 0; i < l.parts.size(); ++i) {
        const PDFTextPart& p = l.parts[i];
        const auto parts = wordsOfPart(i);
        const double size = drawnSize(p) * factor;
        const double space = measured(p, " ") * factor;
        sizes[i].assign(parts.size() - 1, 0);
        double set = p.words.empty() ? NAN : p.at;
        if (i > 0)
            laid += kerningDrawnAcross(l.parts[i - 1], p, faceIdOf(record), l.parts.front().color, *lineSize) * factor;
        for (size_t k = 0; k < parts.size(); ++k) {
            laid += lineWidths[firstWord[i] + k] * factor;
            if (k + 1 == parts.size()) break;
            const double gap = p.gaps[k] - (k == p.takenUpGap ? p.takenUp : 0);
            // A word whose width the PDF does not give (letters set apart
            // by character spacing) is as wide as the face draws it: the
            // spacing and kerning inside it are its spaces'.
            const double word = p.words[k] >= 0 ? p.words[k] : lineWidths[firstWord[i] + k];
            double next = p.gaps[k] >= 0 ? set + word + gap + perSpace[i] : NAN;
            // A space that ends the part ends where the next part starts.
            if (k + 2 == parts.size() && parts.back().empty() && i + 1 < l.parts.size() &&
                !l.parts[i + 1].words.empty())
                next = l.parts[i + 1].at;
            // A space is made no narrower than 0.6 of the PDF's: narrower, the
            // words either side would read as one. What it cannot take up is
            // left to the spaces after it.
            const double own = p.gaps[k] >= 0 ? std::min(gap, space) : space;
            // A space the PDF leaves no room for (its gap narrowed to
            // nothing) is drawn as narrow as a space is drawn.
            const double room = std::max(std::isfinite(next) ? next - laid : p.gaps[k], 0.6 * own);
            if (std::isfinite(room) && space > 0 &&
                (!(room > 0) || std::abs(room - space) > std::max(0.01 * size, 0.05))) {
                const double sized = size * std::clamp(std::max(room, 0.0) / space, kLeastSpaceScale, kMostSpaceScale);
                sizes[i][k] = sized;
                laid += space * sized / size;
                any = true;
            } else {
                laid += space;
            }
            set = next;
        }
    }
    // Every word already lies where the PDF sets it, drawn from the line's
    // start: the line keeps that start as a line whose spaces are sized does,
    // and its spaces are drawn as the face draws them. Sized by their gaps
    // alone, a space would take up again the kerning the face draws itself
    // (a sign of no advance set back over its letter and the move on after
    // it) and move the words after it off their places.
    if (!any) {
        for (PDFTextPart& p : l.parts) p.gaps.clear();
        record.set("wordsPlaced", JSONValue(true));
        return;
    }
    for (size_t i = 0; i < l.parts.size(); ++i) {
        PDFTextPart& p = l.parts[i];
        // The spaces are placed here, not by their gaps alone.
        p.gaps.clear();
        if (std::any_of(sizes[i].begin(), sizes[i].end(), [](double v) { return v > 0; }))
            p.spaceSizes = std::move(sizes[i]);
        // A part of its own size is made as much smaller as the line.
        if (p.ownSize > 0) p.ownSize *= factor;
    }
    scaleTextSize(record, factor);
    record.set("spacesSized", JSONValue(true));
}

// A line's first run may start with a space the PDF sets before its first
// word (a run after a change of font, set on from the end of the one before
// it in another object); the line keeps the word, not the space, at its
// start: it starts that space's gap further on and is that much narrower,
// and its parts are set that much nearer its start.
void startAfterLeadingSpace(PDFTextRun& l, ImportDict& record, double shift) {
    if (!(shift > 0) || !std::isfinite(shift) || !(l.w - shift > 2)) return;
    const auto moved = [&](std::string_view key, double by) {
        if (const auto v = importDictNumber(record, key)) record.set(std::string(key), JSONValue(*v + by));
    };
    moved("x", l.ux * shift);
    moved("baselineX", l.ux * shift);
    moved("y", l.uy * shift);
    moved("baselineY", l.uy * shift);
    l.w -= shift;
    for (size_t i = 1; i < l.parts.size(); ++i) l.parts[i].at -= shift;
}

// A line that reads right to left is marked so. So is a line of both
// directions that reads left to right (more of its letters are) while its
// text in reading order starts with a right-to-left letter: the layout would
// take the direction of that letter and lay the line out the other way
// round from the page (the Arabic before a long Latin name drawn after it).
void setReadingDirection(ImportDict& record, bool rightToLeft, std::string_view text) {
    const bool leftToRightSet = !rightToLeft && base::bidi::hasRightToLeft(text) &&
                                base::bidi::firstStrongDirection(text) == base::bidi::Direction::rtl;
    if (!rightToLeft && !leftToRightSet) return;
    JSONValue::Array direction;
    direction.emplace_back(std::string(rightToLeft ? "rtl" : "ltr"));
    record.set("paraDirection", JSONValue(std::move(direction)));
}

// The direction a line's record is marked with ("rtl" or "ltr"), else "auto".
std::string readingDirectionOf(const ImportDict& record) {
    const JSONValue* value = record.find("paraDirection");
    const JSONValue::Array* list = value ? value->ifArray() : nullptr;
    const std::string* first = list && !list->empty() ? (*list)[0].ifString() : nullptr;
    return first ? *first : std::string("auto");
}

// The room the blanks at the right end of a line take, as the layout sets
// them in the style of the part they end. A line that reads from right to
// left is laid out against the right end of its box, and blanks drawn there
// start its reading: they are trimmed from its text, so the box gives up
// their room, else the whole line is drawn that much to the right.
double rightBlanksWidth(const PDFTextRun& l) {
    if (l.parts.empty()) return 0;
    const PDFTextPart& tail = l.parts.back();
    const size_t kept = tail.text.find_last_not_of(' ');
    const size_t blanks = kept == std::string::npos ? 0 : tail.text.size() - kept - 1;
    if (blanks == 0) return 0;
    const double size = tail.size > 0 ? tail.size : l.size;
    if (!(size > 0) || !std::isfinite(size)) return 0;
    const std::string spaces(blanks, ' ');
    const int family = tail.mono ? 2 : 0;
    const double px = size * TextLayout::pxPerPt;
    const auto resolver = AnnotFontResolver::shared();
    const double width = tail.face ? resolver->embeddedTextWidth(spaces, *tail.face, family, tail.bold, tail.italic, px)
                                   : resolver->textWidth(spaces, family, tail.bold, tail.italic, px);
    return std::isfinite(width) && width > 0 ? width / TextLayout::pxPerPt : 0;
}

// The widths a space drawn in a face whose own space is `space` wide may
// take at `size`, to start the word after it where the PDF sets it: from a
// quarter of that space to five times it. A space as wide as the size is
// none a face was made with but the default width a font gives the glyphs
// its widths leave out: a subset that empties the space glyph of a writer
// that moves over its spaces and draws none (LuaTeX). Its bounds are then
// those of a common word space, a quarter of the size, so that the gaps
// the page leaves are kept.
std::pair<double, double> spaceWidthBounds(double space, double size) {
    const double own = size > 0 && space >= 0.99 * size ? 0.25 * size : space;
    return {0.25 * own, 5 * own};
}

// A page of lines that read from right to left sets the same words over
// and over, and each is laid out to be measured (drawnWordWidth): while a
// page's text is assembled (DrawnWordWidths), each word is measured once in
// each face, style and size.
struct DrawnWordKey {
    std::string seen;
    std::optional<std::string> face;
    double size = 0;
    bool bold = false, italic = false, mono = false;
    friend auto operator<=>(const DrawnWordKey&, const DrawnWordKey&) = default;
};

thread_local std::map<DrawnWordKey, double>* drawnWordWidths = nullptr;

// The words measured while one page's text is assembled, forgotten after it
// (the faces the layout knows may change between pages).
class DrawnWordWidths {
public:
    DrawnWordWidths() : outer_(drawnWordWidths) { drawnWordWidths = &widths_; }
    ~DrawnWordWidths() { drawnWordWidths = outer_; }
    DrawnWordWidths(const DrawnWordWidths&) = delete;
    DrawnWordWidths& operator=(const DrawnWordWidths&) = delete;

private:
    std::map<DrawnWordKey, double> widths_;
    std::map<DrawnWordKey, double>* outer_;
};

double measureDrawnWord(std::string_view seen, const PDFTextPart& p, double size);

// How wide the layout draws a word of a line that reads from right to left,
// given as it is seen, in the part's face at `size`: it joins the word's
// letters in reading order and draws the forms that gives.
double drawnWordWidth(std::string_view seen, const PDFTextPart& p, double size) {
    if (!drawnWordWidths) return measureDrawnWord(seen, p, size);
    DrawnWordKey key{std::string(seen), p.face, size, p.bold, p.italic, p.mono};
    if (const auto it = drawnWordWidths->find(key); it != drawnWordWidths->end()) return it->second;
    const double width = measureDrawnWord(seen, p, size);
    drawnWordWidths->emplace(std::move(key), width);
    return width;
}

// The model a word of `p`'s face and style is laid out by at `size`, on
// one line as wide as it takes.
TextLayout::Model drawnWordModel(std::string text, const PDFTextPart& p, double size) {
    TextLayout::Model model;
    model.text = std::move(text);
    model.sizePt = size;
    model.bold = p.bold;
    model.italic = p.italic;
    model.mono = p.mono;
    model.embeddedFontId = p.face;
    model.autoWidth = true;
    model.noWrap = true;
    return model;
}

double measureDrawnWord(std::string_view seen, const PDFTextPart& p, double size) {
    const TextLayout::Model model = drawnWordModel(pdfTextInReadingOrder(seen), p, size);
    const TextLayout::Result laid = TextLayout::layoutCore(model);
    const auto extents = TextLayout::logicalRangeExtents(laid, 0, 0, int64_t(model.text.size()));
    if (extents.empty()) return NAN;
    return (extents.back().second - extents.front().first) * TextLayout::ptPerPx;
}

void appendEscapedHtml(std::string& out, std::string_view text);

// How wide the layout draws a word of Arabic whose pieces are in faces of
// their own (the PDF shows a letter of the word in a string of its own, set
// a little lower, and each string is drawn in a copy of the face), given as
// the pieces are seen from left to right: in the line the letters join
// across the pieces, each drawn in the form its neighbours give it, so the
// pieces are laid out together, each in its own face. Not a number for
// pieces of other sizes or styles, or that do not read as one word from
// right to left.
double drawnJoinedWordWidth(const std::vector<std::pair<std::string, const PDFTextPart*>>& styled) {
    if (styled.size() < 2) return NAN;
    const PDFTextPart& first = *styled.front().second;
    std::string seen, reading, html;
    for (const auto& [piece, part] : styled) {
        if (!part->face || part->size != first.size || part->bold != first.bold || part->italic != first.italic ||
            part->mono != first.mono || part->script || !base::bidi::hasArabic(piece))
            return NAN;
        seen += piece;
    }
    // The pieces in reading order, the last seen first.
    for (auto it = styled.rbegin(); it != styled.rend(); ++it) {
        const std::string own = pdfTextInReadingOrder(it->first);
        reading += own;
        html += "<span";
        html += RichTextCodec::faceAttributes(it->second->face, it->second->faceName);
        html += '>';
        appendEscapedHtml(html, own);
        html += "</span>";
    }
    if (reading != pdfTextInReadingOrder(seen)) return NAN;
    TextLayout::Model model = drawnWordModel(reading, first, first.size);
    model.html = html;
    const TextLayout::Result laid = TextLayout::layoutCore(model);
    const auto extents =
        TextLayout::logicalRangeExtents(laid, 0, 0, int64_t(TextLayout::storedLineText(laid, 0).size()));
    if (extents.empty()) return NAN;
    double from = INFINITY, to = -INFINITY;
    for (const auto& [a, b] : extents) {
        from = std::min(from, a);
        to = std::max(to, b);
    }
    return (to - from) * TextLayout::ptPerPx;
}

// Whether the PDF sets the spaces of a part's own run, from its space `first`
// on (those before are the separator put before the run), wider or narrower
// than the part's face draws them, all together by more than the layout
// draws a run otherwise than the PDF sets it but for rounding
// (rightToLeftLineEndShift), or each by a hundredth of an em or more on
// average, far beyond rounding (a long line a writer justifies by little):
// the spaces of a justified line.
bool runSpacesStretched(const PDFTextPart& p, size_t first) {
    if (!p.face || !(p.size > 0) || !std::isfinite(p.size) || first >= p.gaps.size()) return false;
    const double space = AnnotFontResolver::shared()->embeddedAdvance(*p.face, p.mono ? 2 : 0, p.bold, p.italic, U' ',
                                                                      p.size * TextLayout::pxPerPt) *
                         TextLayout::ptPerPx;
    if (!(space > 0) || !std::isfinite(space)) return false;
    double more = 0;
    for (size_t k = first; k < p.gaps.size(); ++k) {
        if (!(p.gaps[k] >= 0)) return false;
        more += p.gaps[k] - (k == p.takenUpGap ? p.takenUp : 0) - space;
    }
    const double set = p.runTo - p.runFrom;
    const double each = std::abs(more) / double(p.gaps.size() - first);
    return std::isfinite(set) && std::abs(more) > 0.02 * p.size &&
           (std::abs(more) > 0.005 * set || each >= 0.01 * p.size);
}

// A line that reads from right to left is drawn from the right end of its
// box, word after word at the layout's advances with the face's space
// between them. A PDF that sets such words itself (each word a string of its
// own, the spaces between them in another font or left to moves) sets them
// at other distances, and word by word the line drifts from its place. Where
// every part is in a face the PDF embeds and is a word or spaces, each space
// between two words is given the width that ends the word on its left where
// the PDF ends it (its middle where the PDF sets it, for a word the PDF kerns
// inside), counted from where the layout starts the word on its right; the
// rightmost word starts at the box's right end, `right` from the line's
// start, moved so that its middle stands where the PDF sets it: returns
// that move (0 where no space is given a width). Spaces are drawn from a
// quarter to five times the face's.
//
// A line holding right-to-left words that reads from left to right
// (`rightToLeft` false) is drawn from the left end of its box, and its
// right-to-left words are turned round in place, the spaces between them
// with them: each space is given the width that starts the word on its
// right where the PDF starts it (its middle, as above), counted from where
// the layout ends the word on its left; the leftmost word starts at the
// box's start. Returns 0 then.
double keepWordsOfMixedLineInPlace(PDFTextRun& l, double right, bool rightToLeft) {
    if (l.parts.empty() || !(right > 0) || !std::isfinite(right)) return 0;
    const auto resolver = AnnotFontResolver::shared();
    for (const PDFTextPart& p : l.parts)
        if (!p.face || !resolver->hasEmbeddedFont(*p.face) || p.script || !std::isfinite(p.runFrom) ||
            !std::isfinite(p.runTo) || !(p.size > 0) || !std::isfinite(p.size))
            return 0;
    struct Word {
        double from, to;
        std::string seen;
        const PDFTextPart* part;
        bool oneFace;
        // The word's pieces in one style each (a comma or a bracket in
        // another face beside letters), as they are seen.
        std::vector<std::pair<std::string, const PDFTextPart*>> styled;
    };
    std::vector<Word> words;
    // The spaces between word i and word i + 1 (part, space of that part).
    std::vector<std::vector<std::pair<size_t, size_t>>> between;
    std::vector<std::pair<size_t, size_t>> pending;
    bool open = false;
    // Whether a run holds words and spaces, whether a space stands between
    // two runs, and whether a run sets its spaces wider or narrower than the
    // face draws them (a justified line).
    bool wordsAndSpaces = false, spaceBetweenRuns = false, spacesStretched = false;
    for (size_t i = 0; i < l.parts.size(); ++i) {
        const PDFTextPart& p = l.parts[i];
        const size_t at = std::min(p.runTextAt, p.text.size());
        const std::string_view own = std::string_view(p.text).substr(at);
        size_t k = 0;
        for (size_t b = 0; b < at; ++b)
            if (p.text[b] == ' ') pending.emplace_back(i, k++), open = false, spaceBetweenRuns = true;
        if (!own.empty() && own.find_first_not_of(' ') == std::string_view::npos) spaceBetweenRuns = true;
        // A run of words and spaces (a bracket or a comma shown with the
        // space beside it) has its words where the widths the PDF sets its
        // pieces and its spaces at put them; without those, where its words
        // are is not known.
        const bool pieces = p.words.size() == spaces(p.text) + 1 && p.gaps.size() == spaces(p.text);
        wordsAndSpaces = wordsAndSpaces || (own.find(' ') != std::string_view::npos &&
                                            own.find_first_not_of(' ') != std::string_view::npos);
        if (pieces && !spacesStretched) spacesStretched = runSpacesStretched(p, k);
        double pen = p.runFrom;  // where the piece being looked at starts
        for (size_t start = 0; start <= own.size();) {
            const size_t space = std::min(own.find(' ', start), own.size());
            const std::string_view piece = own.substr(start, space - start);
            const bool last = space == own.size();
            if (!piece.empty()) {
                // A run that starts with blanks the PDF gives no widths (a
                // no-break space shown before its one word) ends that word
                // where the run ends: it starts as far before that as the
                // layout draws it.
                const bool placed = pieces && std::isfinite(pen);
                const bool afterBlanks = start > 0 && last && own.find_first_not_of(' ') == start;
                if (start > 0 && !placed && !afterBlanks) return 0;
                const double from = start == 0 ? p.runFrom
                                    : placed    ? pen
                                                : p.runTo - drawnWordWidth(piece, p, p.size);
                if (!std::isfinite(from)) return 0;
                const double to = last ? p.runTo : pieces && p.words[k] >= 0 ? from + p.words[k] : NAN;
                if (!std::isfinite(to)) return 0;
                if (open) {
                    Word& w = words.back();
                    w.from = std::min(w.from, from);
                    w.to = std::max(w.to, to);
                    w.seen += piece;
                    const PDFTextPart& last = *w.styled.back().second;
                    const bool sameStyle = last.face == p.face && last.bold == p.bold && last.italic == p.italic &&
                                           last.mono == p.mono && last.size == p.size;
                    if (sameStyle)
                        w.styled.back().first += piece;
                    else
                        w.styled.emplace_back(std::string(piece), &p);
                    w.oneFace =
                        w.oneFace && w.part->face == p.face && w.part->bold == p.bold && w.part->italic == p.italic;
                } else {
                    if (!words.empty()) between.push_back(std::move(pending));
                    pending.clear();
                    words.push_back({from, to, std::string(piece), &p, true, {{std::string(piece), &p}}});
                    open = true;
                }
            }
            if (last) break;
            // The PDF's gap: not what the space took up of the kerning of
            // the word before the run, which the layout draws itself. A run
            // whose spaces the PDF gives no widths has no gaps to read.
            const double gap = pieces ? p.gaps[k] - (k == p.takenUpGap ? p.takenUp : 0) : NAN;
            pen = pieces && p.words[k] >= 0 && p.gaps[k] >= 0 ? pen + p.words[k] + gap : NAN;
            pending.emplace_back(i, k++);
            open = false;
            start = space + 1;
        }
    }
    // A line whose words the PDF sets in one run (an office writer's line,
    // a stop after it) has them where the run's advances put them, which
    // the layout's follow but for rounding: it is placed by where most of
    // its letters stand (rightToLeftLineEndShift), not word by word. A run
    // whose spaces the PDF stretches to fill the line (justified text) has
    // its words where no advance of the layout's puts them: they are placed
    // word by word.
    if (words.size() < 2 || between.size() + 1 != words.size() ||
        (wordsAndSpaces && !spaceBetweenRuns && !spacesStretched))
        return 0;
    std::vector<std::vector<double>> widths(l.parts.size());
    // A word of pieces in other faces is as wide as the layout draws it: its
    // Arabic pieces laid out together, their letters joined across them;
    // other pieces each in its own face (runs of two faces do not kern).
    const auto drawnWidth = [&](const Word& w) {
        double drawn = 0;
        if (w.oneFace)
            drawn = drawnWordWidth(w.seen, *w.part, w.part->size);
        else if (const double joined = drawnJoinedWordWidth(w.styled); joined > 0 && std::isfinite(joined))
            drawn = joined;
        else
            for (const auto& [seen, part] : w.styled) drawn += drawnWordWidth(seen, *part, part->size);
        return drawn > 0 && std::isfinite(drawn) ? drawn : w.to - w.from;
    };
    // A word the PDF kerns inside, drawn wider or narrower by that, has its
    // middle where the PDF sets it: its two ends share the difference, up to
    // a quarter of the size (beyond, the face is not the one the PDF
    // measures). The rightmost word's moves the box's right end.
    const auto spreadOf = [&](const Word& w, double drawn) {
        const double spread = (drawn - (w.to - w.from)) / 2;
        return std::isfinite(spread) && std::abs(spread) < 0.25 * w.part->size ? spread : 0;
    };
    // The width a space of `p` is drawn at to take up its share of `room`.
    const auto spaceWidth = [&](const PDFTextPart& p, double room) {
        const double px = p.size * TextLayout::pxPerPt;
        const double space =
            resolver->embeddedAdvance(*p.face, p.mono ? 2 : 0, p.bold, p.italic, U' ', px) * TextLayout::ptPerPx;
        if (!(space > 0) || !std::isfinite(space)) return double(NAN);
        const auto [least, most] = spaceWidthBounds(space, p.size);
        return std::clamp(room, least, most);
    };
    const auto setWidths = [&](const std::vector<std::pair<size_t, size_t>>& spaces, double room) -> double {
        double taken = 0;
        for (const auto& [part, k] : spaces) {
            const double width = spaceWidth(l.parts[part], room);
            if (!std::isfinite(width)) return NAN;
            std::vector<double>& own = widths[part];
            if (own.empty())
                own.assign(size_t(std::count(l.parts[part].text.begin(), l.parts[part].text.end(), ' ')), NAN);
            if (k < own.size()) own[k] = width;
            taken += width;
        }
        return taken;
    };
    if (!rightToLeft) {
        double edge = 0;  // where the layout ends the word just placed (from its left end)
        double drawn = drawnWidth(words.front());
        for (size_t i = 0; i + 1 < words.size(); ++i) {
            const Word& after = words[i + 1];
            const double drawnAfter = drawnWidth(after);
            const double start = after.from - spreadOf(after, drawnAfter);
            const auto& spaces = between[i];
            edge += drawn;
            const double taken = setWidths(spaces, (start - edge) / double(spaces.size()));
            if (!std::isfinite(taken)) return 0;
            edge += taken;
            drawn = drawnAfter;
        }
        for (size_t i = 0; i < l.parts.size(); ++i)
            if (!widths[i].empty()) l.parts[i].spaceWidths = std::move(widths[i]);
        return 0;
    }
    double drawn = drawnWidth(words.back());
    const double endShift = spreadOf(words.back(), drawn);
    double edge = right + endShift;  // where the layout starts the word being placed (its right end)
    for (size_t i = words.size() - 1; i > 0; --i) {
        const Word& before = words[i - 1];
        const double drawnBefore = drawnWidth(before);
        const double end = before.to + spreadOf(before, drawnBefore);
        const auto& spaces = between[i - 1];
        const double room = (edge - drawn - end) / double(spaces.size());
        if (!std::isfinite(room)) return 0;
        const double taken = setWidths(spaces, room);
        if (!std::isfinite(taken)) return 0;
        edge -= drawn + taken;
        drawn = drawnBefore;
    }
    for (size_t i = 0; i < l.parts.size(); ++i)
        if (!widths[i].empty()) l.parts[i].spaceWidths = std::move(widths[i]);
    return endShift;
}

// The layout draws a line that reads from right to left from the right end
// of its box, so every advance it draws otherwise than the PDF, and every
// run the PDF sets a little nearer to or further from the one before it
// than the layout would (an office writer sets a full stop after
// right-to-left words as a run of its own, a tenth of a point back), moves
// all the letters to its left, though the PDF sets them from their left
// ends. How far to move the box's right end, now `right` from the line's
// start, so that the parts holding most of the line's letters stand where
// the PDF sets them: of the moves the parts ask for, the one that half the
// letters ask for no more than (each part counted by its letters). Nothing
// where keepWordsOfMixedLineInPlace placed the words, where a part's place
// is not known, where the layout draws a part wider or narrower than the PDF
// sets it (a face of other widths, spaces stretched to justify the line), or
// where the move is a quarter of the size or more: the line then keeps its
// right end, where its reading starts.
double rightToLeftLineEndShift(const PDFTextRun& l, double right) {
    if (l.parts.empty() || !(right > 0) || !std::isfinite(right) || !(l.size > 0) || !std::isfinite(l.size)) return 0;
    const auto resolver = AnnotFontResolver::shared();
    struct Ask {
        double shift;
        size_t letters;
    };
    std::vector<Ask> asks;
    double end = right;  // where the layout ends the part being looked at
    for (size_t i = l.parts.size(); i-- > 0;) {
        const PDFTextPart& p = l.parts[i];
        if (!p.spaceWidths.empty() || !std::isfinite(p.runFrom) || !std::isfinite(p.runTo) || p.script ||
            !(p.size > 0) || !std::isfinite(p.size))
            return 0;
        const size_t at = std::min(p.runTextAt, p.text.size());
        const std::string_view own = std::string_view(p.text).substr(at);
        const size_t first = own.find_first_not_of(' ');
        // Blanks that end the line are not drawn (`right` is without them).
        if (first == std::string_view::npos && i + 1 == l.parts.size()) return 0;
        const double px = p.size * TextLayout::pxPerPt;
        const int family = p.mono ? 2 : 0;
        const double space = (p.face ? resolver->embeddedAdvance(*p.face, family, p.bold, p.italic, U' ', px)
                                     : resolver->advance(family, p.bold, p.italic, U' ', px)) *
                             TextLayout::ptPerPx;
        if (!(space >= 0) || !std::isfinite(space)) return 0;
        // The part's own run: its blanks at the face's space, its letters as
        // the layout draws them, no wider or narrower than the PDF sets them
        // but for rounding.
        double ownWidth = double(own.size()) * space;
        size_t letters = 0, endBlanks = 0;
        if (first != std::string_view::npos) {
            const size_t last = own.find_last_not_of(' ');
            const std::string_view core = own.substr(first, last + 1 - first);
            // Text the layout neither joins nor kerns is as wide as its
            // characters' advances; other text is laid out to be measured.
            const bool asAdvances = !base::bidi::hasArabic(core) && !(p.face && resolver->embeddedFaceKerns(*p.face));
            const double drawn =
                !asAdvances ? drawnWordWidth(core, p, p.size)
                : p.face
                    ? resolver->embeddedTextWidth(core, *p.face, family, p.bold, p.italic, px) * TextLayout::ptPerPx
                    : resolver->textWidth(core, family, p.bold, p.italic, px) * TextLayout::ptPerPx;
            if (!(drawn > 0) || !std::isfinite(drawn)) return 0;
            ownWidth = drawn + double(own.size() - core.size()) * space;
            letters = TextScalars::leadByteCount(core) - spaces(core);
            if (i + 1 == l.parts.size()) endBlanks = own.size() - 1 - last;
        }
        const double set = p.runTo - p.runFrom;
        if (!(std::abs(ownWidth - set) <= std::max(0.02 * p.size, 0.005 * set))) return 0;
        ownWidth -= double(endBlanks) * space;
        // The part's start where the PDF sets it, as the PDF sets the glyphs
        // from there at its widths; a part whose glyphs the PDF moves apart
        // or together (kerning inside its words) has its middle there
        // instead, what the layout draws otherwise shared by its two ends.
        const double setTo = p.runTo - double(endBlanks) * space;
        const double start = p.runFrom - (end - ownWidth);
        if (letters > 0)
            asks.push_back({p.kern != 0 ? (p.runFrom + setTo - (2 * end - ownWidth)) / 2 : start, letters});
        // The separator put before the run is drawn as spaces too.
        end -= ownWidth + double(spaces(std::string_view(p.text).substr(0, at))) * space;
    }
    if (asks.empty()) return 0;
    std::sort(asks.begin(), asks.end(), [](const Ask& a, const Ask& b) { return a.shift < b.shift; });
    size_t total = 0;
    for (const Ask& a : asks) total += a.letters;
    size_t counted = 0;
    double shift = 0;
    for (const Ask& a : asks) {
        counted += a.letters;
        if (2 * counted >= total) {
            shift = a.shift;
            break;
        }
    }
    return std::isfinite(shift) && std::abs(shift) < 0.25 * l.size ? shift : 0;
}

// The spaces of a line that holds right-to-left text at the widths
// keepWordsOfMixedLineInPlace gave them, as sizes of their own where the
// face's space is not near enough. A space left at the face's width leaves
// what it is off to the spaces after it: a line of many words, each space
// a little narrower or wider than the PDF's, otherwise drifted from its
// place word by word (letters set a space apart, every one a few
// hundredths of a point off, ended more than a point off at the far end).
void sizeSpacesToTheirWidths(PDFTextRun& l, ImportDict& record) {
    const auto lineSize = importDictNumber(record, "size");
    if (!lineSize || !(*lineSize > 0) || !std::isfinite(*lineSize)) return;
    const auto resolver = AnnotFontResolver::shared();
    bool any = false;
    // How much wider than drawn the spaces so far were meant to be.
    double owed = 0;
    for (PDFTextPart& p : l.parts) {
        if (p.spaceWidths.empty()) continue;
        const std::vector<double> widths = std::move(p.spaceWidths);
        p.spaceWidths.clear();
        if (!p.face || widths.size() != spaces(p.text) || !p.spaceSizes.empty()) {
            owed = 0;
            continue;
        }
        const double size = p.ownSize > 0 ? p.ownSize : *lineSize;
        const double space =
            resolver->embeddedAdvance(*p.face, p.mono ? 2 : 0, p.bold, p.italic, U' ', size * TextLayout::pxPerPt) *
            TextLayout::ptPerPx;
        if (!(space > 0) || !std::isfinite(space)) {
            owed = 0;
            continue;
        }
        std::vector<double> sizes(widths.size(), 0);
        bool sized = false;
        for (size_t k = 0; k < widths.size(); ++k) {
            if (!(widths[k] > 0) || !std::isfinite(widths[k])) {
                owed = 0;
                continue;
            }
            const double wanted = widths[k] + owed;
            if (std::abs(wanted - space) <= std::max(0.01 * size, 0.05)) {
                owed = wanted - space;
                continue;
            }
            owed = 0;
            const auto [least, most] = spaceWidthBounds(space, size);
            sizes[k] = size * std::clamp(wanted, least, most) / space;
            sized = true;
        }
        if (!sized) continue;
        p.spaceSizes = std::move(sizes);
        any = true;
    }
    if (any) record.set("spacesSized", JSONValue(true));
}

}  // namespace

void emitPDFTextCell(std::optional<PDFTextRun>& line, ImportDictList& output) {
    if (!line) return;
    PDFTextRun& l = *line;
    const bool readsRightToLeft = pdfTextReadsRightToLeft(l.text);
    const double rightBlanks = readsRightToLeft ? rightBlanksWidth(l) : 0;
    double endShift = 0;
    if (readsRightToLeft) {
        endShift = keepWordsOfMixedLineInPlace(l, l.w - rightBlanks, true);
        endShift += rightToLeftLineEndShift(l, l.w - rightBlanks);
    } else if (base::bidi::hasRightToLeft(l.text)) {
        keepWordsOfMixedLineInPlace(l, l.w, false);
    }
    // Text turned into reading order is no longer where its gaps were.
    if (base::bidi::hasRightToLeft(l.text))
        for (PDFTextPart& p : l.parts) {
            p.gaps.clear();
            p.words.clear();
        }
    pdfLineInReadingOrder(l);
    std::vector<PDFTextPart>& parts = l.parts;
    double leadingGap = 0;
    if (!parts.empty()) {
        PDFTextPart& head = parts.front();
        std::string& first = head.text;
        const size_t leading = std::min(first.find_first_not_of(' '), first.size());
        first.erase(0, leading);
        if (leading > 0 && !first.empty() && head.gaps.size() >= leading &&
            std::all_of(head.gaps.begin(), head.gaps.begin() + leading, [](double g) { return g >= 0; }))
            leadingGap = std::accumulate(head.gaps.begin(), head.gaps.begin() + leading, 0.0);
        if (!head.gaps.empty()) head.gaps.erase(head.gaps.begin(), head.gaps.begin() + std::min(leading, head.gaps.size()));
        if (!head.words.empty())
            head.words.erase(head.words.begin(), head.words.begin() + std::min(leading, head.words.size()));
        if (!head.spaceWidths.empty())
            head.spaceWidths.erase(head.spaceWidths.begin(),
                                   head.spaceWidths.begin() + std::min(leading, head.spaceWidths.size()));
        PDFTextPart& tail = parts.back();
        std::string& last = tail.text;
        while (!last.empty() && last.back() == ' ') {
            last.pop_back();
            if (!tail.gaps.empty()) tail.gaps.pop_back();
            if (!tail.words.empty()) tail.words.pop_back();
            if (!tail.spaceWidths.empty()) tail.spaceWidths.pop_back();
        }
    }
    ImportDict record = std::move(l.an);
    if (!l.rightToLeft) startAfterLeadingSpace(l, record, leadingGap);
    record.erase("gaps");
    record.erase("kern");
    record.erase("words");
    record.erase(kNarrowRunWidthKey);
    record.set("text", JSONValue(trimBlanks(l.text)));
    setReadingDirection(record, l.rightToLeft, l.text);
    const double w = std::min(l.w - rightBlanks, l.w) + endShift;
    record.set("w", JSONValue(w > 2 ? w : 2.0));
    record.set("autoWidth", JSONValue(false));
    record.set("fitWidth", JSONValue(true));
    record.set("fitWidthExact", JSONValue(true));
    record.set("noWrap", JSONValue(true));
    // A line whose every part the page raises or lowers alike stands on the
    // baseline the page sets it on (its first run's, the rise in it), at its
    // own size: drawn as a script as well, it came out smaller and set off
    // that baseline once more.
    if (parts.front().script &&
        std::all_of(parts.begin(), parts.end(), [&](const PDFTextPart& p) { return p.script == parts.front().script; }))
        for (PDFTextPart& p : parts) p.script.reset();
    const PDFTextPart& head = parts.front();
    settleOnMainBaseline(l, record);
    sizePartsOfLine(l, record);
    sizeSpacesToTheirWidths(l, record);
    placeWordsOfSystemFaces(l, record);
    placeWordsOfEmbeddedFaces(l, record);
    const auto sizedSpace = [](const PDFTextPart& p) {
        if (!p.spaceSizes.empty()) return true;
        if (p.gaps.size() != spaces(p.text)) return false;
        PartSpaceSizes spaceSize(p);
        return std::any_of(p.gaps.begin(), p.gaps.end(), [&](double g) { return spaceSize(g).has_value(); });
    };
    // The record names the face of the line's first run, which is not the
    // first part where a right-to-left line reads its runs the other way:
    // every part drawn in another face names its own.
    const std::optional<std::string> lineFace = faceOf(record);
    const bool uniform = std::all_of(parts.begin(), parts.end(), [&](const PDFTextPart& p) {
        return p.script == head.script && p.bold == head.bold && p.italic == head.italic && p.color == head.color &&
               p.face == lineFace && !sizedSpace(p) && !(p.ownSize > 0);
    });
    // Spaces sized to the PDF's gaps place every word after them from the
    // line's own start, as spaces sized to their widths do: the paragraphs
    // judge such a line's start as they judge theirs (a listing's code after
    // line numbers set flush right, the space after each number sized to
    // reach the code's column).
    if (!uniform && std::any_of(parts.begin(), parts.end(), sizedSpace)) record.set("spacesSized", JSONValue(true));
    record.set("color", JSONValue(head.color));
    if (uniform) {
        if (head.bold) record.set("bold", JSONValue(true));
        else record.erase("bold");
        if (head.italic) record.set("italic", JSONValue(true));
        else record.erase("italic");
        if (head.script) record.set("script", JSONValue(*head.script));
        else record.erase("script");
    } else {
        std::string html;
        for (const PDFTextPart& p : parts) appendPartHtml(html, p, head.color, lineFace);
        record.set("html", JSONValue(std::move(html)));
        record.set("bold", JSONValue(false));
        record.set("italic", JSONValue(false));
        record.erase("script");
    }
    output.push_back(std::move(record));
    line.reset();
}

namespace {

// A token of a line of code (monospaced runs) that the PDF sets apart from
// the one before it by more than a quarter point, and the line drawn so far
// would leave more than a quarter point off where the PDF sets it, with no
// space between them to take that up, is an object of its own, where the PDF
// sets it. A writer that spaces the letters of each token of a listing to
// its columns, another amount in each, and a token of one glyph not at all,
// leaves every token after such a one further off, the spacing after the
// last glyph of each token drawn besides.
constexpr double kCodeTokenOff = 0.25;
bool codeTokenApart(const PDFTextRun& line, const PDFTextRun& run, double gap, double m, DrawnLineWidth& drawn) {
    if (line.parts.empty() || run.parts.empty() || !line.parts.front().mono || !run.parts.front().mono) return false;
    const PDFTextPart& previous = line.parts.back();
    const PDFTextPart& next = run.parts.front();
    if (!previous.face || !next.face) return false;
    const std::string* runColor = importDictString(run.an, "color");
    const bool styleChange = (runColor ? std::string_view(*runColor) : std::string_view()) != previous.color ||
                             next.bold != previous.bold || next.italic != previous.italic;
    if (pdfRunsSeparatedBySpace(previous.text, run.text, gap, m, styleChange, previous.italic && !next.italic,
                                monospacedAdvance(previous)))
        return false;
    if (previous.text.ends_with(' ') || run.text.starts_with(' ') || !(gap > kCodeTokenOff)) return false;
    const double off = run.scalar - line.scalar - drawn(line);
    return std::isfinite(off) && std::abs(off) > kCodeTokenOff && std::abs(off - gap) <= 0.3 * m;
}

// A part whose letters the PDF spaces apart by character spacing (a title's,
// kLettersApartKey) in a face it embeds is drawn by the layout at the face's
// advances, narrower than the PDF sets it: a run after it on the line was
// drawn that far back from where the PDF sets it (over the part's last
// letters), and so was every run after that. Where the layout draws the part
// a tenth of the size or more narrower for each space between its letters,
// the run starts an object of its own, where the PDF sets it. Readers take
// letters spaced so apart as words of their own, and the run after them too.
bool runAfterSpacedLetters(const PDFTextRun& line, const PDFTextRun& run) {
    if (line.parts.empty() || run.parts.empty()) return false;
    const PDFTextPart& previous = line.parts.back();
    if (!previous.lettersApart || !previous.face || previous.mono || previous.script ||
        !std::isfinite(previous.runFrom) || !std::isfinite(previous.runTo))
        return false;
    const std::string_view own =
        std::string_view(previous.text).substr(std::min(previous.runTextAt, previous.text.size()));
    if (own.empty() || own.find(' ') != std::string_view::npos || base::bidi::hasRightToLeft(own)) return false;
    const size_t letters = characters(std::string(own));
    const double size = previous.size > 0 && std::isfinite(previous.size) ? previous.size : line.size;
    if (letters < 2 || !(size > 0) || !std::isfinite(size)) return false;
    const auto resolver = AnnotFontResolver::shared();
    if (!resolver->hasEmbeddedFont(*previous.face)) return false;
    const double drawn = resolver->embeddedTextWidth(own, *previous.face, 0, previous.bold, previous.italic,
                                                     size * TextLayout::pxPerPt) *
                         TextLayout::ptPerPx;
    // The PDF sets the part from its first glyph to the end of its last
    // one's advance: the spacing between its letters.
    const double apart = ((previous.runTo - previous.runFrom) - drawn) / double(letters - 1);
    if (std::isfinite(apart) && apart >= kLettersSpacedApart * size) return true;
    // A copy of the face that draws the spacing draws it after the part's
    // last letter too, where the PDF may take it back before the next run
    // (a move back by the spacing, the word after a title set against it):
    // the run would be drawn that much further on than the PDF sets it.
    const double over = previous.runFrom + drawn - (run.scalar - line.scalar);
    return std::isfinite(over) && over >= kLettersSpacedApart * size;
}

// A run of its own stands in the gap between a line and the run that would
// join it: a subscript or superscript set in a size of its own, which starts
// an object of its own, and which the sort along the baseline may leave a
// few runs away where its baseline sits between those of the runs around it.
// Joined across that gap with no space to take it up, the run after the
// script was drawn where the line drawn so far ends, over the script ("I.n"
// where the page reads "In."); it is an object of its own, where the PDF
// sets it. The runs near `i` in the sorted order are looked at, joined or
// emitted ones too (their places stay in them once moved).
constexpr size_t kGapRunsLookedAt = 32;
bool runStandsInGap(const std::vector<PDFTextRun>& runs, size_t i, const PDFTextRun& line, double gap, double m) {
    if (!(gap > 0.15 * m) || !std::isfinite(gap)) return false;
    const PDFTextRun& run = runs[i];
    const double from = line.scalar + line.w, to = run.scalar, slack = 0.1 * m;
    const size_t lo = i > kGapRunsLookedAt ? i - kGapRunsLookedAt : 0;
    const size_t hi = std::min(runs.size(), i + kGapRunsLookedAt + 1);
    for (size_t k = lo; k < hi; ++k) {
        const PDFTextRun& other = runs[k];
        if (k == i || !(other.w > 0) || std::abs(angleDifference(other.rot, run.rot)) > 3 ||
            !(std::abs(other.perp - run.perp) <= 0.62 * m))
            continue;
        if (other.scalar >= from - slack && other.scalar + other.w <= to + slack && other.w >= 0.5 * gap) return true;
    }
    return false;
}

// Chinese and Japanese set their words without spaces, so nothing on a line
// of theirs takes up what a run in a face the PDF embeds is drawn wider or
// narrower than the PDF sets it: a writer that sets its brackets and commas
// closer than their faces do (half an em between a comma and a bracket)
// leaves every run after such a one further off, up to several points at
// the end of a line. A run that meets the line with no space between, where
// one side is such a script, the run itself has no space to take the
// difference up, and the line drawn so far ends more than a point off where
// the PDF sets it, is an object of its own, where the PDF sets it. So is
// such a run in any script after a piece the PDF moves its glyphs inside by
// a point or more and the layout draws half a point or more off from where
// the PDF sets the run: a writer that sets each piece of a line itself
// (Ghostscript starts one at every change of subset) moves the marks inside
// a piece by numbers of its array, which the layout does not draw, and
// nothing up to the next space takes the difference up. What a face draws
// each piece off by rounding alone adds up along a line a little a piece
// and leaves the line whole. A run of a script whose writer places each
// glyph (isGlyphPlacedScript) that meets the line, or is set back over it,
// and is drawn more than a point off from where the PDF sets it, is an
// object of its own as well: nothing in the word takes that up. So is a
// glyph of any script the page sets back into the one before it
// (setBackIntoGlyphBefore) that the layout draws more than a point further
// on than the PDF sets it, and a sign set apart from the sign before it
// (signSetApartFromSign) that the layout draws more than a point before.
constexpr double kUnspacedRunOff = 1.0;
// A run of Chinese or Japanese after text of its own script is apart already
// where the line ends off by more than this share of the size: a writer that
// justifies such a line spreads the room over it a hundredth of an em after
// every second or third glyph (and more after its commas), and sets each
// piece of the line where its own moves put it. The face copy the line is
// drawn in takes those moves in only on average, or pair by pair where a
// pair is moved alike all over the page, so the line drifts off by a few
// tenths of a point a piece, which the thin strokes of its glyphs show well
// before a point.
constexpr double kUnspacedRunDrift = 0.025;
constexpr double kPieceDrawnOff = 0.5, kPieceMoves = 1.0;
constexpr double kSetBackIntoGlyph = 0.15;
// The pieces of such a line are each where the PDF sets them and stay out
// of paragraphs: stacked with the lines above and below they would be set
// at another line's edge.
constexpr std::string_view kLinePieceKey = "linePiece";
// A run the page raises or lowers from its line (a superscript set by a
// move of the text matrix, or by a text rise too small to read as a script,
// in the line's size or near it) was drawn on the line's baseline: the
// page's raise was lost. Where it stands more than a tenth of the size off
// the baseline of the line's first part without a script, it is an object
// of its own, where the PDF sets it, and so is the text that comes back to
// the line after it (pieces of their line, kept out of paragraphs). Pieces
// of a word shown in turn a little off each other's baseline still join.
// A run with a script is drawn as one, set off its line by the layout; a
// line that holds only such runs so far settles on the baseline of the
// words that join it. Accents, marks and the letters of scripts that the
// page sets off their baseline by themselves join as before, and so does a
// run set back over the line (an overprint or a letter set off inside a
// word, told apart by their own rules).
constexpr double kOffBaseline = 0.1;
bool runOffLineBaseline(const PDFTextRun& line, const PDFTextRun& run, double gap, double m) {
    if (line.parts.empty() || run.parts.empty() || run.parts.front().script || !(gap > -0.1 * m) ||
        !std::isfinite(run.perp))
        return false;
    const auto unscripted = std::find_if(line.parts.begin(), line.parts.end(),
                                         [](const PDFTextPart& p) { return !p.script && std::isfinite(p.perp); });
    if (unscripted == line.parts.end()) return false;
    const double off = run.perp - unscripted->perp;
    if (!std::isfinite(off) || !(std::abs(off) > kOffBaseline * m)) return false;
    // A mark the line ends with is set off the run only where it stands off
    // the run's baseline itself (an accent raised over the letter before
    // it): one on the run's baseline (a tone mark of no ink shown after a
    // vowel the page raises on its own) leaves the run as far off the line.
    const double lastPerp = line.parts.back().perp;
    const bool markOnRunBaseline = std::isfinite(lastPerp) && std::abs(run.perp - lastPerp) <= kOffBaseline * m;
    if ((accentMark(lastScalar(line.text)) && !markOnRunBaseline) || accentMark(TextScalars::firstScalar(run.text)))
        return false;
    if (onlyNonspacingMarks(run.text) || leadsConjunct(run.text)) return false;
    return !base::bidi::hasRightToLeft(line.text) && !base::bidi::hasRightToLeft(run.text);
}

// A sign that spans the number after it (the Arabic end of ayah) may be
// set off the baseline of its right-to-left line, lowered round its digits:
// joined to the line, it was drawn on the line's baseline, an eighth of
// the size above where the page sets it. Such a sign starts a piece of its
// own, as a run off the baseline of a left-to-right line does, and the
// text that comes back to the line's baseline after it another.
bool spansNumber(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_PREPENDED_CONCATENATION_MARK); }
bool signOffRightToLeftLine(const PDFTextRun& line, const PDFTextRun& run, double gap, double m) {
    if (line.parts.empty() || run.parts.empty() || run.parts.front().script || !(gap > -0.1 * m) ||
        !std::isfinite(run.perp) || !spansNumber(TextScalars::firstScalar(run.text)) ||
        !base::bidi::hasRightToLeft(line.text))
        return false;
    const auto unscripted = std::find_if(line.parts.begin(), line.parts.end(),
                                         [](const PDFTextPart& p) { return !p.script && std::isfinite(p.perp); });
    if (unscripted == line.parts.end()) return false;
    const double off = run.perp - unscripted->perp;
    return std::isfinite(off) && std::abs(off) > kOffBaseline * m;
}
bool backFromSignOffLine(const PDFTextRun& line, const PDFTextRun& run, double raisedFrom, double m) {
    return !line.text.empty() && spansNumber(TextScalars::firstScalar(line.text)) && std::isfinite(raisedFrom) &&
           std::abs(run.perp - raisedFrom) <= 0.02 * m && std::abs(run.perp - line.perp) > kOffBaseline * m;
}
// Such a sign at the left end of its line (where the line's reading ends)
// starts the line along the baseline: the letters after it, off the sign's
// baseline, are the line the sign was set off, and start a piece of their
// own. Joined to them, the sign was drawn on their baseline.
bool lettersAfterSignOffLine(const PDFTextRun& line, const PDFTextRun& run, double m) {
    if (line.parts.size() != 1 || run.parts.empty() || line.parts.front().script || run.parts.front().script ||
        !spansNumber(TextScalars::firstScalar(line.text)) || !base::bidi::hasRightToLeft(run.text) ||
        !std::isfinite(run.perp) || !std::isfinite(line.perp))
        return false;
    // The sign and the number inside it, nothing else.
    bool signAndNumber = true;
    TextScalars::forEachScalar(line.text, [&](char32_t c) {
        signAndNumber = signAndNumber && (spansNumber(c) || TextScalars::isWhiteSpace(c) ||
                                          (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0);
    });
    return signAndNumber && std::abs(run.perp - line.perp) > kOffBaseline * m;
}

// A glyph the page sets back into the glyph before it by more than a sixth
// of the size, where that glyph is wider than the room the page leaves it
// (a chart of one glyph a cell whose widest glyphs overrun their column):
// the layout draws it after the whole advance before it, and every glyph
// after it on the line as far past its own place. Accents, marks and the
// glyphs of right-to-left lines are set back over their letters by rules
// of their own.
bool setBackIntoGlyphBefore(const PDFTextRun& line, const PDFTextRun& run, double gap, double m) {
    if (!(gap < -kSetBackIntoGlyph * m) || line.text.empty() || run.text.empty()) return false;
    const char32_t before = lastScalar(line.text), after = TextScalars::firstScalar(run.text);
    const auto modifier = [](char32_t c) {
        return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_M_MASK | U_GC_SK_MASK | U_GC_LM_MASK)) != 0;
    };
    if (accentMark(before) || accentMark(after) || modifier(before) || modifier(after)) return false;
    if (onlyNonspacingMarks(run.text) || leadsConjunct(run.text)) return false;
    return !base::bidi::hasRightToLeft(line.text) && !base::bidi::hasRightToLeft(run.text);
}

// A sign the page sets apart from the sign before it by more than a sixth
// of the size, too little for a space between them (a chart's glyphs, each
// at its column's edge, that fill most of their cells): the layout draws
// the second where the first ends, and the signs after it on the row as far
// before their own places, until a space takes the difference up. Signs
// here are symbols other than mathematical ones (which are set a space
// apart) and the glyphs of a face's private use; letters, digits and
// punctuation are spaced by the rules of words.
bool signSetApartFromSign(const PDFTextRun& line, const PDFTextRun& run, double gap, double m) {
    if (!(gap > kSetBackIntoGlyph * m) || line.text.empty() || run.text.empty()) return false;
    const auto sign = [](char32_t c) {
        return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_SO_MASK | U_GC_CO_MASK)) != 0;
    };
    if (!sign(lastScalar(line.text)) || !sign(TextScalars::firstScalar(run.text))) return false;
    const PDFTextPart& previous = line.parts.back();
    const PDFTextPart& next = run.parts.front();
    const std::string* runColor = importDictString(run.an, "color");
    const bool styleChange = (runColor ? std::string_view(*runColor) : std::string_view()) != previous.color ||
                             next.bold != previous.bold || next.italic != previous.italic;
    return !pdfRunsSeparatedBySpace(previous.text, run.text, gap, m, styleChange, previous.italic && !next.italic,
                                    NAN, next.face != previous.face || next.faceName != previous.faceName);
}

bool unspacedRunApart(const PDFTextRun& line, const PDFTextRun& run, double gap, double m, DrawnLineWidth& drawn) {
    if (line.parts.empty() || run.parts.empty() || line.text.empty() || run.text.empty()) return false;
    const PDFTextPart& previous = line.parts.back();
    const PDFTextPart& next = run.parts.front();
    if (!previous.face || !next.face || previous.mono || next.mono) return false;
    // A vowel such a writer sets back over its consonant starts further back
    // than a tenth of the size.
    const bool glyphPlaced =
        isGlyphPlacedScript(lastScalar(line.text)) || isGlyphPlacedScript(TextScalars::firstScalar(run.text));
    // So is a run of a script set without spaces that the PDF starts back
    // inside the glyph before it (a comma or full stop set at half its width),
    // or sets further on with no space between (the text after a label and
    // its full-width colon): the layout would draw it where the line ends.
    const bool unspaced = isCJK(lastScalar(line.text)) || isCJK(TextScalars::firstScalar(run.text));
    const bool setBack = setBackIntoGlyphBefore(line, run, gap, m);
    const bool signsApart = signSetApartFromSign(line, run, gap, m);
    if (!(std::abs(gap) <= 0.15 * m || ((glyphPlaced || unspaced || setBack) && gap < 0) || signsApart ||
          (unspaced && gap > 0)) ||
        run.text.find(' ') != std::string::npos || line.text.ends_with(' '))
        return false;
    const double drawnTo = drawn(line), off = run.scalar - line.scalar - drawnTo;
    // (Between pieces of such a script alone: a Latin word before one is
    // drawn off by its own spaces, which the line's next space takes up.)
    const bool justifiedPieces = isCJK(lastScalar(line.text)) && isCJK(TextScalars::firstScalar(run.text));
    const double limit = justifiedPieces ? std::min(kUnspacedRunOff, kUnspacedRunDrift * m) : kUnspacedRunOff;
    if (!std::isfinite(off) || !(std::abs(off) > limit)) return false;
    if (glyphPlaced || unspaced) return true;
    if (setBack) return off < 0;
    if (signsApart) return off > 0;
    if (!endsInMarkPlacedScript(line.text, 8) && !endsInMarkPlacedScript(run.text, 8)) return false;
    // What the last piece alone is drawn off: from where the PDF sets it to
    // where the PDF sets the run, against its drawn width. A mark the layout
    // draws without advance sits on its letter.
    const double drawnPiece = drawnTo - drawn.lastStart();
    // A sign its map tells for a mark keeps to its letter as its face draws it.
    const auto mark = [](char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; };
    if (!(drawnPiece > 0) || !(std::abs(previous.kern) >= kPieceMoves || std::abs(gap) >= kPieceMoves) ||
        mark(TextScalars::firstScalar(run.text)) || mark(lastScalar(line.text)))
        return false;
    const double own = (previous.runTo - previous.runFrom) + gap - drawnPiece;
    return std::isfinite(own) && std::abs(own) >= kPieceDrawnOff;
}

// A run that takes no room and follows the run it was shown after sits over
// that run's last letter, further back than a gap between two runs may be:
// it joins the line when it lies within its last em.
// A letter or two set a little off the baseline inside a word, back under
// the text before it: TeX's logo lowers its "E" by half an ex (a fifth of
// the size) under the "T" before it and sets the "X" after it back over it.
// Joined to the line, the letter was drawn on the line's baseline and the
// words after it further on than the PDF sets them; it is an object of its
// own, where the PDF sets it, between the text it is set off from and the
// text that comes back after it. A run set further off (a quarter of the
// size) starts apart by pdfRunsOverlapAcrossBaselines; accents raised over
// their letters join them.
bool setOffInsideWord(const PDFTextRun& line, const PDFTextRun& run, double gap, double m) {
    const double perp = std::isfinite(line.parts.back().perp) ? line.parts.back().perp : line.perp;
    if (!(gap < -0.1 * m) || !(std::abs(perp - run.perp) > 0.15 * m)) return false;
    return !accentMark(lastScalar(line.text)) && !accentMark(TextScalars::firstScalar(run.text));
}

// A line's first run starts it: its part is set from the line's start to
// the run's width.
void startsLineAt(PDFTextRun& line) {
    if (line.parts.size() != 1) return;
    PDFTextPart& part = line.parts.front();
    part.runFrom = 0;
    part.runTo = line.w;
    part.runTextAt = 0;
}

// Marks of the scripts written right to left (Hebrew points, Arabic vowels
// and the superscript alef): they sit over letters of those scripts even
// where the PDF's map gives the letters other characters (a re-written file
// whose map reads Arabic glyphs as digits, Latin letters or private forms),
// so the line's own text does not tell.
bool marksOfRightToLeftScripts(std::string_view text) {
    bool all = true;
    TextScalars::forEachScalar(text, [&](char32_t c) {
        all = all && ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF));
    });
    return all && !text.empty();
}

// A glyph the page draws without text and of no advance: over a line of
// right-to-left text it is taken for a mark (a hamza its writer shaped over
// an alef, neither given text), as rightToLeftMarkApart takes one.
bool markWithoutText(const PDFTextRun& run) {
    bool any = false, others = false;
    TextScalars::forEachScalar(run.text, [&](char32_t c) {
        any = true;
        others = others || !EmbeddedFontImport::isGlyphWithoutText(c);
    });
    return any && !others && run.w <= 2;
}

// A writer that shapes right-to-left text in a face it embeds and shows each
// mark in a string of its own sets the mark where its shaping put it over
// its letter: raised or lowered for that letter, moved along it. The layout
// would set it by its own rules instead, at the letter's edge; drawn as an
// object of its own it stays where the PDF sets it. Such a run is nothing
// but marks, in a face the PDF embeds, over a line of right-to-left text,
// or marks of such a script over any letters, or over the dotted circle that
// carries a mark shown alone (no further on than the line's end). `setBack`:
// the mark starts further back than a run joins at, over a wide
// right-to-left letter at the line's end (no further back than the line's
// start); it is set apart all the same, and the letters go on as one line.
// A mark set back so over a dotted circle starts a line of its own with the
// signs shown after it, as the table of signs is read. A glyph without text
// of no advance (markWithoutText) over a right-to-left line is such a mark.
bool rightToLeftMarkApart(const PDFTextRun& line, const PDFTextRun& run, bool setBack = false) {
    if (line.parts.empty() || !faceOf(run.an) || !line.parts.back().face) return false;
    if (!onlyNonspacingMarks(run.text) && !(markWithoutText(run) && base::bidi::hasRightToLeft(line.text)))
        return false;
    const bool overCircle = lastScalar(line.text) == U'\u25CC';
    const bool rightToLeft =
        base::bidi::hasRightToLeft(line.text) || (!overCircle && marksOfRightToLeftScripts(run.text));
    if (!rightToLeft && (setBack || !overCircle)) return false;
    const double m = std::max(line.size, run.size);
    if (setBack && !(run.scalar >= line.scalar - 0.1 * m)) return false;
    return run.scalar <= line.scalar + line.w + 0.1 * m;
}

// A writer that shapes right-to-left text may set a mark a little before
// where the letter it sits on starts: by position it comes before its letter,
// at the end of the word before or starting a line of its own, on its own
// baseline. It is drawn apart where the PDF sets it, as a mark over the
// letter before it is (rightToLeftMarkApart). `letter` is the run after it.
bool rightToLeftMarkBeforeItsLetter(const PDFTextRun& mark, const PDFTextRun* letter) {
    if (!letter || !onlyNonspacingMarks(mark.text) || !faceOf(mark.an) || !faceOf(letter->an)) return false;
    if (onlyNonspacingMarks(letter->text) ||
        !(base::bidi::hasRightToLeft(letter->text) || marksOfRightToLeftScripts(mark.text)))
        return false;
    const double m = std::max(mark.size, letter->size), ahead = letter->scalar - mark.scalar;
    return ahead >= 0 && ahead <= 0.25 * m && std::abs(angleDifference(mark.rot, letter->rot)) <= 3 &&
           std::abs(mark.perp - letter->perp) <= 0.62 * m && std::abs(mark.size - letter->size) <= 0.24 * m;
}

// Two runs in one face, the one set where the other ends, whose letters join
// in their word: the right one's letter (first in reading order) joins the
// letter after it, and the left one's the letter before it. A table of a
// script's joined forms sets its words in a column the row's other words
// line up with; kept apart there, each letter of the word would be drawn
// alone in another form than the PDF drew.
bool joinsLettersOfAWord(const PDFTextRun& line, const PDFTextRun& run, double gap, double m) {
    if (!(std::abs(gap) <= 0.05 * m) || line.parts.empty() || run.parts.empty() || !line.parts.back().face ||
        line.parts.back().face != run.parts.front().face)
        return false;
    const auto joining = [](char32_t c) {
        return u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE);
    };
    const int32_t before = joining(TextScalars::firstScalar(run.text)), after = joining(lastScalar(line.text));
    return (before == U_JT_DUAL_JOINING || before == U_JT_JOIN_CAUSING) &&
           (after == U_JT_DUAL_JOINING || after == U_JT_RIGHT_JOINING || after == U_JT_JOIN_CAUSING);
}

// A writer that shapes a left-to-right script itself (Windows printing
// Lepcha, isMarkSetApartScript) shows a mark in a string of its own where its shaping put it over
// the letter: set back over a wide letter or a ligature, or a little on past
// its end. The layout draws a mark of no advance where the line drawn so far
// ends, which may be points away from there, and everything after it on the
// line as far off. Drawn as an object of its own it stays where the PDF sets
// it; the line ends with its letter, and what comes after it starts a piece
// of the line of its own, where the PDF sets it, after the mark as the page
// shows it (a reader takes the three for one word). A mark the face draws
// within a point of where the PDF sets it (a face that draws its signs
// together with their letters) stays in the line.
bool markSetOffItsLetter(const PDFTextRun& line, const PDFTextRun& run, DrawnLineWidth& drawn) {
    if (line.parts.empty() || line.text.empty() || !onlyNonspacingMarks(run.text) || !faceOf(run.an) ||
        !line.parts.back().face || line.parts.back().mono || base::bidi::hasRightToLeft(line.text))
        return false;
    if (!isMarkSetApartScript(lastScalar(line.text)) || !allOfMarkSetApartScript(run.text)) return false;
    const double m = std::max(line.size, run.size);
    // Over the line's letters, no further on than a tenth of the size past its end.
    if (!(run.scalar >= line.scalar && run.scalar <= line.scalar + line.w + 0.1 * m)) return false;
    const double off = run.scalar - line.scalar - drawn(line);
    return std::isfinite(off) && std::abs(off) > kUnspacedRunOff;
}

// A mark drawn apart is an object of its own where the PDF sets it, and
// stays out of paragraphs as the pieces of a line do: stacked with the marks
// over the letters of the line below, it would be set at their left edge.
void emitMarkApart(PDFTextRun& run, ImportDictList& out) {
    std::optional<PDFTextRun> mark = std::move(run);
    const size_t before = out.size();
    emitPDFTextCell(mark, out);
    if (out.size() > before) out.back().set(std::string(kLinePieceKey), JSONValue(true));
}

bool sitsOnLine(const PDFTextRun& line, const PDFTextRun& run, bool followsItsRun) {
    const double m = std::max(line.size, run.size);
    return followsItsRun && run.scalar >= line.scalar && run.scalar - (line.scalar + line.w) >= -m;
}

// A writer that shapes a script itself may show a mark of no advance set back
// over the letter before it, and in the same string move on from the mark:
// to where that letter ends, before the glyphs after it (Windows printing
// Lepcha: a sign over a ligature, then the vowel sign on its right), or on
// to the next word. The move reads as a space after the mark, and the line
// drawn from the mark on, at the letter's end, ran on past where the PDF
// sets its glyphs by as far as the mark was set back, word after word. Such
// a string is read as its marks, where the PDF sets them, and the glyphs
// after the move, where the PDF sets them: with no space between when the
// move only brings the pen back to the letter's end, and with the gap to the
// next string for a space when nothing follows the move.
void splitMarksSetBackOverTheirLetter(ImportDictList& records) {
    const auto along = [](const ImportDict& r) {
        const double rotation = importDictNumber(r, "rotation").value_or(0);
        return rotation == 0 && !importDictBoolIs(r, "flipH", true);
    };
    const auto textOf = [](const ImportDict& r) -> const std::string* {
        const std::string* type = importDictString(r, "type");
        const std::string* text = importDictString(r, "text");
        return type && *type == "text" && text && !text->empty() ? text : nullptr;
    };
    ImportDictList out;
    size_t previous = SIZE_MAX;  // in `out`, the last text record kept whole
    const auto keep = [&](ImportDict&& r, bool isText) {
        out.push_back(std::move(r));
        if (isText) previous = out.size() - 1;
    };
    out.reserve(records.size());
    for (ImportDict& r : records) {
        const std::string* text = textOf(r);
        if (!text) {
            keep(std::move(r), false);
            continue;
        }
        const size_t space = text->find(' ');
        // What the string starts with is asked first: most strings start
        // with letters, and the record's other members need not be read.
        if (previous == SIZE_MAX || space == 0 || space == std::string::npos ||
            !allOfMarkSetApartScript(std::string_view(*text).substr(0, space)) ||
            !onlyNonspacingMarks(std::string_view(*text).substr(0, space)) || !along(r) || !along(out[previous]) ||
            !faceOf(r) || !faceOf(out[previous])) {
            keep(std::move(r), true);
            continue;
        }
        const ImportDict& before = out[previous];
        const std::string marks = text->substr(0, space);
        const std::vector<double> gaps = gapsOf(r.find("gaps"), *text), words = wordsOf(r.find("words"), *text);
        const auto x = importDictNumber(r, "baselineX"), y = importDictNumber(r, "baselineY"),
                   size = importDictNumber(r, "size"), w = importDictNumber(r, "w");
        const auto bx = importDictNumber(before, "baselineX"), by = importDictNumber(before, "baselineY"),
                   bw = importDictNumber(before, "w"), bsize = importDictNumber(before, "size");
        bool split = !gaps.empty() && !words.empty() && words.front() == 0 && gaps.front() > 0 && x && y && size && w &&
                     bx && by && bw && bsize && *size > 0 && std::abs(*size - *bsize) <= 0.01 * *size &&
                     std::abs(*y - *by) <= 0.1 * *size;
        // Set back over the letter before.
        const double end = split ? *bx + *bw : 0, resumes = split ? *x + gaps.front() : 0;
        split = split && *x < end - kUnspacedRunOff && *x >= *bx;
        if (!split) {
            keep(std::move(r), true);
            continue;
        }
        const std::string after = text->substr(space + 1);
        ImportDict mark = r, rest = std::move(r);
        mark.set("text", JSONValue(marks));
        mark.set("w", JSONValue(2.0));
        mark.set("autoWidth", JSONValue(true));
        for (const char* key : {"fitWidth", "fitWidthExact", "noWrap", "gaps", "words", "kern", kNarrowRunWidthKey})
            mark.erase(key);
        rest.set("x", JSONValue(resumes));
        rest.set("baselineX", JSONValue(resumes));
        rest.set("w", JSONValue(std::max(*w - gaps.front(), 2.0)));
        if (gaps.size() > 1) {
            JSONValue::Array g, wd;
            for (size_t k = 1; k < gaps.size(); ++k) g.push_back(JSONValue(gaps[k]));
            for (size_t k = 1; k < words.size(); ++k) wd.push_back(JSONValue(words[k]));
            rest.set("gaps", JSONValue(std::move(g)));
            rest.set("words", JSONValue(std::move(wd)));
        } else {
            rest.erase("gaps");
            rest.erase("words");
        }
        rest.set("text", JSONValue(after));
        out.push_back(std::move(mark));
        if (!after.empty()) keep(std::move(rest), true);
    }
    records = std::move(out);
}

}  // namespace

ImportDictList assemblePDFTextRuns(ImportDictList records) {
    const DrawnWordWidths measured;
    const auto isRun = [](const ImportDict& r) {
        const std::string* text = importDictString(r, "text");
        return text && !text->empty();
    };
    // A line alone on its page in a face the PDF embeds, whose words the PDF
    // places (a label set as one array, its spaces kerning gaps), is drawn as
    // a line among others is: left as it came, its spaces were the face's
    // and its words drifted from where the PDF sets them.
    // So is a line the page draws mirrored, which is set apart from the
    // others (its words are placed as those of the other lines are).
    const auto placedAlone = [&] {
        const auto run = std::find_if(records.begin(), records.end(), isRun);
        const std::string* text = importDictString(*run, "text");
        return (faceOf(*run) || importDictBoolIs(*run, "flipH", true)) &&
               !gapsOf(importDictFind<1>(*run, {"gaps"})[0], *text).empty() && !base::bidi::hasRightToLeft(*text);
    };
    // Whether the page has no run, one, or more: counted no further than two.
    size_t n = 0;
    for (auto r = records.begin(); r != records.end() && n < 2; ++r) n += isRun(*r);
    if (n < 2 && !(n == 1 && placedAlone())) {
        ImportDictList out = std::move(records);
        for (ImportDict& r : out) {
            const std::string* type = importDictString(r, "type");
            const std::string* text = importDictString(r, "text");
            if (type && *type == "text" && text) {
                const bool rightToLeft = pdfTextReadsRightToLeft(*text);
                if (const auto w = importDictNumber(r, "w"); rightToLeft && w && *w > 2) {
                    PDFTextRun alone;
                    alone.parts.push_back(partOf(r, *text));
                    alone.size = alone.parts.back().size;
                    alone.parts.back().runFrom = 0;
                    alone.parts.back().runTo = *w;
                    const double blanks = rightBlanksWidth(alone);
                    const double shift = rightToLeftLineEndShift(alone, *w - blanks);
                    if (blanks > 0 || shift != 0) r.set("w", JSONValue(std::max(*w - blanks + shift, 2.0)));
                }
                const std::string reading = trimBlanks(pdfTextInReadingOrder(*text));
                setReadingDirection(r, rightToLeft, reading);
                r.set("text", JSONValue(reading));
            }
            r.erase("gaps");
            r.erase("kern");
            r.erase("words");
            r.erase(kNarrowRunWidthKey);
            r.erase(kBlankBeforeKey);
            // Its baseline is the one the page raises or lowers it to.
            r.erase("script");
        }
        return out;
    }
    splitMarksSetBackOverTheirLetter(records);
    std::vector<PDFTextRun> runs;
    runs.reserve(records.size());
    for (ImportDict& r : records)
        if (std::optional<PDFTextRun> t = pdfTextRunFromAnnotation(std::move(r))) runs.push_back(std::move(*t));
    const std::vector<size_t> shown = stableMergeSort(runs);

    // First pass: groups of runs that may be table cells.
    std::vector<PDFTextCellInfo> cells(runs.size()), groups;
    groups.reserve(runs.size());
    std::vector<bool> startsGroup(runs.size(), false);
    // Each run's colour, read once.
    std::vector<std::string_view> colors(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) colors[i] = colorOrEmpty(runs[i].an);
    size_t s = 0;
    for (size_t i = 1; i <= runs.size(); ++i) {
        bool split = i == runs.size();
        if (!split) {
            const PDFTextRun &a = runs[i - 1], &b = runs[i];
            const double m = std::max(a.size, b.size), gap = b.scalar - (a.scalar + a.w);
            split = std::abs(angleDifference(a.rot, b.rot)) > 3 || std::abs(a.perp - b.perp) > 0.7 * m ||
                    colors[i - 1] != colors[i] || gap < -0.5 * m || gap > 0.5 * m;
        }
        if (!split) continue;
        double lo = INFINITY, hi = -INFINITY;
        for (size_t k = s; k < i; ++k) {
            lo = std::min(lo, runs[k].bx);
            hi = std::max(hi, runs[k].bx + runs[k].w);
        }
        const PDFTextCellInfo info{(lo + hi) / 2, runs[s].by, runs[s].size};
        for (size_t k = s; k < i; ++k) cells[k] = info;
        startsGroup[s] = true;
        groups.push_back(info);
        s = i;
    }
    const ColumnIndex columns(std::move(groups));
    // The cells stay those of the runs in their places along the line; a
    // piece that follows its run never starts a group of its own, and a mark
    // takes no room on the line it joins.
    std::vector<bool> moved, carried, resumed, follows(runs.size(), false), carries(runs.size(), false);
    // Each place's place in the content stream.
    std::vector<size_t> shownAt = shown;
    if (const std::vector<size_t> order = marksAfterTheirRuns(runs, shown, moved, carried, resumed); !order.empty()) {
        for (size_t k = 0; k < moved.size(); ++k) {
            if (!moved[k]) continue;
            startsGroup[k] = false;
            if (!carried[k] && !resumed[k]) runs[k].w = 0;
        }
        permute(runs, order);
        permute(cells, order);
        permute(shownAt, order);
        std::vector<bool> starts;
        starts.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            starts.push_back(startsGroup[order[i]]);
            follows[i] = moved[order[i]];
            carries[i] = carried[order[i]];
        }
        startsGroup = std::move(starts);
    }

    // Second pass: lines.
    ImportDictList out;
    out.reserve(runs.size());
    std::optional<PDFTextRun> line;
    DrawnLineWidth drawnLineWidth;
    // Whether the line is a letter set off inside a word (setOffInsideWord).
    bool lineSetOff = false;
    // Where the line's last run is shown in the content stream.
    size_t lineLastShown = 0;
    // Whether the line is a piece of a line of the page (unspacedRunApart).
    bool linePiece = false;
    // Where the line's baseline lies that the line was raised or lowered
    // from, when it is a piece set off it (runOffLineBaseline); not a
    // number otherwise.
    double lineRaisedFrom = NAN;
    // The run a mark set off its letter was drawn apart from
    // (markSetOffItsLetter): the line that goes on from it on its baseline
    // is a piece of the page's line as well.
    std::optional<std::pair<double, double>> pieceBefore;  // its perp and size
    for (size_t i = 0; i < runs.size(); ++i) {
        PDFTextRun& r = runs[i];
        const size_t shownLast = lineLastShown;
        lineLastShown = shownAt[i];
        if (rightToLeftMarkBeforeItsLetter(r, i + 1 < runs.size() ? &runs[i + 1] : nullptr)) {
            emitMarkApart(r, out);
            continue;
        }
        // Another mark after one set off its letter, over the same letter:
        // apart as well, where the PDF sets it, not the start of the line
        // that goes on after them.
        if (!line && pieceBefore && onlyNonspacingMarks(r.text) && faceOf(r.an) &&
            std::abs(pieceBefore->first - r.perp) <= 0.62 * std::max(pieceBefore->second, r.size)) {
            emitMarkApart(r, out);
            continue;
        }
        if (!line) {
            line = std::move(r);
            startsLineAt(*line);
            drawnLineWidth.restart();
            lineSetOff = false;
            lineRaisedFrom = NAN;
            linePiece = pieceBefore &&
                        std::abs(pieceBefore->first - line->perp) <= 0.62 * std::max(pieceBefore->second, line->size);
            pieceBefore.reset();
            continue;
        }
        PDFTextRun& L = *line;
        // A run turned a little from the line is seen from the line: where
        // it stands along the line's baseline and off it. Measured along
        // their own baselines, far from the page's corner, labels around a
        // circle each turned two degrees from the next (a chart's ticks)
        // seemed to meet on one line, and the second was drawn along the
        // first's baseline, tens of points from its place. It keeps its own
        // place when it starts a line of its own.
        const double ownScalar = r.scalar, ownPerp = r.perp;
        if (r.rot != L.rot) {
            r.scalar = r.bx * L.ux + r.by * L.uy;
            r.perp = r.by * L.ux - r.bx * L.uy;
        }
        const auto ownPlace = [&] {
            r.scalar = ownScalar;
            r.perp = ownPerp;
        };
        const double m = std::max(L.size, r.size), gap = r.scalar - (L.scalar + L.w);
        const bool alongLine = std::abs(angleDifference(L.rot, r.rot)) <= 3 && std::abs(L.perp - r.perp) <= 0.62 * m &&
                               std::abs(L.size - r.size) <= 0.24 * m && L.parts.front().mono == r.parts.front().mono;
        bool joins = alongLine && (gap >= -0.45 * m || sitsOnLine(L, r, follows[i])) && !pdfTextSetApart(gap, m) &&
                     !pdfRunsOverlapAcrossBaselines(L, r, gap, m) &&
                     !pdfRunMeetsLineApart(L, r, follows[i] || shownAt[i] == shownLast + 1, gap, m);
        if (joins && startsGroup[i] && std::abs(r.rot) < 2 && columns.breaksLine(cells[i]) &&
            !joinsLettersOfAWord(L, r, gap, m))
            joins = false;
        // A mark over a right-to-left letter, shown on its own, is drawn
        // where the PDF sets it, an object of its own; the line goes on
        // with the letters after it.
        if ((joins && rightToLeftMarkApart(L, r)) || (alongLine && !joins && rightToLeftMarkApart(L, r, true))) {
            ownPlace();
            emitMarkApart(r, out);
            continue;
        }
        if (joins && markSetOffItsLetter(L, r, drawnLineWidth)) {
            const size_t before = out.size();
            emitPDFTextCell(line, out);
            if (out.size() > before) out.back().set(std::string(kLinePieceKey), JSONValue(true));
            pieceBefore = std::pair(r.perp, r.size);
            emitMarkApart(r, out);
            line.reset();
            continue;
        }
        // Set off: the letter starts an object of its own, and the text
        // that comes back after it another.
        bool startsSetOff = false;
        if (joins && setOffInsideWord(L, r, gap, m) && (lineSetOff || characters(r.text) <= 2)) {
            joins = false;
            startsSetOff = !lineSetOff;
        }
        if (joins && codeTokenApart(L, r, gap, m, drawnLineWidth)) joins = false;
        if (joins && runAfterSpacedLetters(L, r)) joins = false;
        if (joins && runStandsInGap(runs, i, L, gap, m)) joins = false;
        // Pieces that carry their run on stay where the PDF sets them: the
        // run before them may be drawn wider than it is set (the pieces of a
        // bar overlap by a negative character spacing).
        if (carries[i]) joins = false;
        const bool raised = joins && (runOffLineBaseline(L, r, gap, m) || signOffRightToLeftLine(L, r, gap, m) ||
                                      (linePiece && backFromSignOffLine(L, r, lineRaisedFrom, m)) ||
                                      (!linePiece && lettersAfterSignOffLine(L, r, m)));
        // A mark shown back on the baseline the line was raised from (a tone
        // mark of no ink after a vowel the page raises for it) stands with
        // the text that comes back there.
        const bool markBack = joins && !raised && onlyNonspacingMarks(r.text) &&
                              std::abs(r.perp - lineRaisedFrom) <= 0.02 * m &&
                              std::abs(r.perp - L.perp) > kOffBaseline * m;
        const bool piece = raised || markBack || (joins && unspacedRunApart(L, r, gap, m, drawnLineWidth));
        if (piece) joins = false;
        if (!joins) {
            // A run along the line but off its baseline starts a piece the
            // text that comes back to that baseline leaves.
            const double raisedFrom =
                raised || (alongLine && !r.parts.front().script && std::abs(r.perp - L.perp) > kOffBaseline * m)
                    ? L.perp
                    : NAN;
            const size_t before = out.size();
            emitPDFTextCell(line, out);
            if ((piece || linePiece) && out.size() > before) out.back().set(std::string(kLinePieceKey), JSONValue(true));
            ownPlace();
            line = std::move(r);
            startsLineAt(*line);
            drawnLineWidth.restart();
            lineSetOff = startsSetOff;
            linePiece = piece;
            lineRaisedFrom = raisedFrom;
            continue;
        }
        PDFTextPart& previous = L.parts.back();
        // L.text ends with the last part's text.
        const size_t previousBytes = previous.text.size();
        // A conjunct's leading part is no accent, nor does it take one.
        const bool accent = !leadsConjunct(r.text) && pdfMoveDrawnAccent(previous.text, r.text, gap, m);
        if (accent) {
            if (!previous.words.empty()) previous.words.back() = -1;
            L.text.resize(L.text.size() - previousBytes);
            L.text += previous.text;
            if (r.text.empty()) continue;
        }
        // The run's own part holds its record's style (a missing colour
        // reads as empty here).
        PDFTextPart& runPart = r.parts.front();
        const std::string* runColor = importDictString(r.an, "color");
        const bool styleChange = (runColor ? std::string_view(*runColor) : std::string_view()) != previous.color ||
                                 runPart.bold != previous.bold || runPart.italic != previous.italic;
        const bool fromItalic = previous.italic && !runPart.italic;
        const double column = runPart.mono ? monospacedAdvance(previous) : NAN;
        const bool dotByItself = pdfLeaderDotPlacedByItself(previous.text, r.text, gap, m);
        // A run in another face stands as far apart from the part before as
        // the page sets them, the spacing that part's face draws after its
        // last letter counted in (a line's number, tracked, before the
        // line): readers part them by that gap, and so the line does. The
        // spacing goes on into a run in the same spaced face, a word shown
        // in two strings.
        const double setGap =
            gap + (runPart.face != previous.face || runPart.faceName != previous.faceName ? previous.drawnPast : 0);
        // White space the page showed on its own between the two is a
        // space where they stand more than a tenth of an em apart.
        const bool blankBetween = r.blankBefore && setGap > 0.1 * m &&
                                  !TextScalars::isWhiteSpace(lastScalar(previous.text)) &&
                                  !TextScalars::isWhiteSpace(TextScalars::firstScalar(r.text));
        std::string separator =
            dotByItself || blankBetween ||
                    pdfRunsSeparatedBySpace(previous.text, r.text, setGap, m, styleChange, fromItalic, column,
                                            runPart.face != previous.face || runPart.faceName != previous.faceName)
                ? " "
                : "";
        const bool loneDot = previous.text == "." && previous.gaps.empty();
        // The first dot's gap from the word it joined, where the PDF sets the two.
        const double dotGap =
            loneDot && L.parts.size() >= 2 ? previous.runFrom - L.parts[L.parts.size() - 2].runTo : NAN;
        const bool packedRow = loneDot && pdfPackedLeaderRow(dotGap, r.text, gap, m);
        if (dotByItself || packedRow || pdfLeaderDots(previous.text, r.text, gap, m)) {
            pdfSetLeaderApart(L.text, previous.text);
            // The space now set before the row's first dot is as wide as the
            // PDF moves on from the title to that dot: the join carried that
            // on as kerning, which the space after the row would otherwise
            // take up, the row drawn early by it and the page number's space
            // that much wider.
            if (loneDot && previous.text == " ." && previous.kern > 0) {
                previous.gaps.push_back(previous.kern);
                previous.kern = 0;
            }
            // The space goes before the last period, after every other.
            if (!previous.gaps.empty() && previous.gaps.size() + 1 == spaces(previous.text)) {
                previous.gaps.push_back(-1);
                if (previous.words.size() == previous.gaps.size()) {
                    previous.words.back() = -1;
                    previous.words.push_back(-1);
                } else {
                    previous.words.clear();
                }
            }
        }
        L.text += separator + r.text;
        // As partOf(r.an, …) reads the record.
        PDFTextPart part{separator + r.text, std::move(runPart.color), runPart.bold, runPart.italic,
                         std::move(runPart.script), std::move(runPart.face), std::move(runPart.faceName),
                         {}, runPart.size, runPart.mono};
        part.perp = r.perp;
        part.lettersApart = runPart.lettersApart;
        part.runFrom = r.scalar - L.scalar;
        part.runTo = part.runFrom + r.w;
        part.runTextAt = separator.size();
        std::vector<double> own = r.parts.front().gaps;
        if (own.size() != spaces(r.text)) own.assign(spaces(r.text), -1);
        // The kerning inside the word the previous run ends with is taken up
        // by the next space, down to 0.6 of it, as within a run.
        // Where the layout draws the two as one run of a face that kerns the
        // pair where they meet, it sets the run that much closer itself.
        const double across = separator.empty() && !accent
                                  ? kerningDrawnAcross(previous, part, faceIdOf(L.an), L.parts.front().color, L.size)
                                  : 0;
        // The PDF's gap where they meet is then that kerning, but for what
        // the face's rounding leaves over.
        double kern = previous.kern + (across != 0 ? gap - across : 0);
        // A run is drawn where the line drawn so far ends, not where the PDF
        // sets it: the space before it, or when there is none the next space,
        // takes the difference up, as it takes up kerning (which the
        // difference holds). A run placed by its words' widths is placed by
        // those; a difference of more than a few points from the PDF's gap
        // says the measure is not the drawing's. A line of leader dots is
        // not placed by its words (fitLeaderDots): a row of dots that
        // brings its words is placed here as one that brings none.
        std::optional<double> drawnGap;
        const bool placedByWords = !r.parts.front().words.empty() && !leaderDotRow(L.text, separator, r.text);
        bool measured = false;
        if (!accent && !placedByWords && (separator.empty() || !r.text.starts_with('.')))
            if (const double off = r.scalar - L.scalar - drawnLineWidth(L); std::abs(off - gap) <= 0.3 * m) {
                if (separator.empty()) kern = off - across;
                else drawnGap = off;
                measured = true;
            }
        // A run that meets the one before it at a space of either (a writer
        // that shows a line's spaces in one subset and its words in another),
        // placed by its words or where the line drawn so far is not measured
        // near the PDF's (a line that starts with spaces at gaps of their
        // own), is set on from where that run ends by the PDF's gap between
        // the two, which the space takes up with the kerning: the word after
        // it starts where the PDF sets it.
        if (!measured && separator.empty() && !accent && (r.text.starts_with(' ') || previous.text.ends_with(' ')) &&
            std::isfinite(gap) && std::abs(gap) <= 0.3 * m)
            kern += gap;
        // A run that ends with a space the PDF shows last in its string (a
        // writer that sets the spaces of a line in one subset of a face and
        // its words in another) leaves that space's gap unknown there: the
        // next run is set where the PDF sets it, which may be further on
        // than the line drawn so far ends by more than its gap to the run
        // before says (the kerning inside the words before it, which the
        // layout does not draw).
        if (separator.empty() && !accent && !placedByWords && previous.text.ends_with(' ') &&
            !previous.gaps.empty() && previous.gaps.back() < 0 && previous.gaps.size() == spaces(previous.text))
            if (const double off = r.scalar - L.scalar - drawnLineWidth(L); off > 0 && off <= 1.2 * m)
                kern = off - across;
        // A run that ends with a space and the next set further on than
        // that space reaches (a column's next heading, the words of a line
        // set in another subset than its spaces, by as little as a fiftieth
        // of the size): the space takes the whole gap up, which the next run
        // has no space of its own to take.
        const double reaches = previous.face != part.face ? 0.02 : 0.1;
        if (separator.empty() && !accent && kern > reaches * m && kern <= 1.2 * m && previous.text.ends_with(' ') &&
            !L.text.empty() && (previous.gaps.empty() || previous.gaps.size() == spaces(previous.text)))
            if (const std::optional<double> space = PartSpaceSizes::drawnSpace(previous)) {
                if (previous.gaps.empty()) previous.gaps.assign(spaces(previous.text), -1);
                double& last = previous.gaps.back();
                last = (last > 0 ? last : *space) + kern;
                kern = 0;
                spreadMonospacedSpaces(previous, &L.text);
            }
        // So does one set back into that space (the next object placed
        // inside its advance, as a specimen sets a large letter after an
        // italic ligature and its space): the space narrows by as much, as
        // long as some of it is left. Drawn at its whole width, the run stood
        // late by the set-back, and the runs after it on the line.
        if (separator.empty() && !accent && kern < -reaches * m && previous.text.ends_with(' ') && !L.text.empty() &&
            (previous.gaps.empty() || previous.gaps.size() == spaces(previous.text)))
            if (const std::optional<double> space = PartSpaceSizes::drawnSpace(previous)) {
                const double drawn = !previous.gaps.empty() && previous.gaps.back() > 0 ? previous.gaps.back() : *space;
                if (drawn + kern > 0) {
                    if (previous.gaps.empty()) previous.gaps.assign(spaces(previous.text), -1);
                    previous.gaps.back() = drawn + kern;
                    kern = 0;
                    spreadMonospacedSpaces(previous, &L.text);
                }
            }
        const auto takeUp = [&](double space) {
            const double taken = space > 0 ? std::max(space + kern, 0.6 * space) : space;
            kern = 0;
            return taken;
        };
        // Not the gap before a period (leader dots), which would join the
        // word before it: the next space takes the kerning up.
        if (drawnGap && gap > 0) {
            // Down to 0.6 of the PDF's gap, as kerning is taken up.
            part.gaps.push_back(std::max(*drawnGap, 0.6 * gap));
            kern = 0;
        } else if (!separator.empty()) {
            // Dots set closer than a tenth of an em are spaced at the face's
            // space and fitted to their line as a row (fitLeaderDots): a
            // space sized to so small a gap is drawn no narrower than a
            // fraction of the face's, and the row would run past its place.
            part.gaps.push_back(!r.text.starts_with('.') ? takeUp(gap) : gap > 0.1 * m ? gap : -1);
        }
        // A separator in a face whose space has no width (a subset whose
        // font lists a width of 0 for the space it never shows) cannot be
        // sized to its gap: the run came out against the one before, as far
        // early as the gap (a specimen's display letters 16 pt off). It is
        // drawn at the end of the run before, in that run's face.
        if (!separator.empty() && part.gaps.size() == 1 && part.gaps.front() > 0 && previous.spaceSizes.empty() &&
            previous.spaceWidths.empty() && previous.script == part.script &&
            (previous.gaps.empty() || previous.gaps.size() == spaces(previous.text)))
            if (const auto own = PartSpaceSizes::drawnSpace(part), before = PartSpaceSizes::drawnSpace(previous);
                own && !(*own > 0) && before && *before > 0) {
                if (previous.gaps.empty()) previous.gaps.assign(spaces(previous.text), -1);
                if (!previous.words.empty()) previous.words.push_back(0);
                previous.text += separator;
                previous.gaps.push_back(part.gaps.front());
                part.gaps.clear();
                part.text.erase(0, separator.size());
                part.runTextAt = 0;
                separator.clear();
            }
        if (kern != 0 && !own.empty() && own.front() > 0) {
            const double gapOfPDF = own.front();
            own.front() = takeUp(own.front());
            part.takenUp = own.front() - gapOfPDF;
            part.takenUpGap = part.gaps.size();
        }
        part.gaps.insert(part.gaps.end(), own.begin(), own.end());
        part.kern = own.empty() ? kern + r.parts.front().kern : r.parts.front().kern;
        // A gap of nothing is known (a space its word spacing takes away);
        // only a part of no known gap at all has none.
        if (std::none_of(part.gaps.begin(), part.gaps.end(), [](double g) { return g >= 0; })) part.gaps.clear();
        // The PDF's word widths go with the gaps: the part starts with an
        // empty word before its separator, and where the PDF set its first
        // space (the next word starts at the run's own start).
        if (const std::vector<double>& words = r.parts.front().words;
            !part.gaps.empty() && words.size() == spaces(r.text) + 1) {
            if (!separator.empty()) part.words.push_back(0);
            part.words.insert(part.words.end(), words.begin(), words.end());
            part.at = r.scalar - L.scalar - (separator.empty() ? 0 : part.gaps.front());
        } else if (words.empty() && part.face && !part.gaps.empty()) {
            // A run in a face the PDF embeds that brings no word widths (a
            // word on its own, letters set apart by character spacing) still
            // starts where the PDF sets it: its words are not known, the
            // empty one before its separator is, and the words of the line
            // after it are still placed by the PDF.
            part.words.assign(spaces(part.text) + 1, -1.0);
            if (!separator.empty()) part.words.front() = 0;
            double before = separator.empty() ? 0 : part.gaps.front();
            // A separator sized to where the line is drawn so far is, for
            // the part placed by the PDF's positions, the PDF's gap.
            if (drawnGap && gap > 0 && !separator.empty() && part.takenUpGap == SIZE_MAX) {
                part.takenUp = part.gaps.front() - gap;
                part.takenUpGap = 0;
                before = gap;
            }
            part.at = r.scalar - L.scalar - before;
        }
        spreadMonospacedSpaces(part, &L.text);
        L.parts.push_back(std::move(part));
        const double extent = std::max(L.scalar + L.w, r.scalar + r.w);
        L.w = extent - L.scalar > 2 ? extent - L.scalar : 2;
    }
    const size_t before = out.size();
    emitPDFTextCell(line, out);
    if (linePiece && out.size() > before) out.back().set(std::string(kLinePieceKey), JSONValue(true));
    return out;
}

namespace {

void appendEscapedHtml(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
}

// The part's text, each space the gaps or sizes ask for in a size span of
// its own.
void appendPartText(std::string& out, const PDFTextPart& part) {
    if (!part.spaceSizes.empty() && part.spaceSizes.size() == spaces(part.text)) {
        size_t k = 0, from = 0;
        for (size_t at = part.text.find(' '); at != std::string::npos; at = part.text.find(' ', at + 1), ++k) {
            if (!(part.spaceSizes[k] > 0)) continue;
            appendEscapedHtml(out, std::string_view(part.text).substr(from, at - from));
            appendSizeSpan(out, part.spaceSizes[k], " ");
            from = at + 1;
        }
        appendEscapedHtml(out, std::string_view(part.text).substr(from));
    } else if (!part.gaps.empty() && part.gaps.size() == spaces(part.text)) {
        PartSpaceSizes spaceSize(part);
        size_t k = 0, from = 0;
        for (size_t at = part.text.find(' '); at != std::string::npos; at = part.text.find(' ', at + 1), ++k) {
            const std::optional<double> size = spaceSize(part.gaps[k]);
            if (!size) continue;
            appendEscapedHtml(out, std::string_view(part.text).substr(from, at - from));
            appendSizeSpan(out, *size, " ");
            from = at + 1;
        }
        appendEscapedHtml(out, std::string_view(part.text).substr(from));
    } else {
        appendEscapedHtml(out, part.text);
    }
}

// pdfPartHtml written onto the end of `out`: the wrappers open from the
// outside in (colour, own size, face, script, italic, bold), the text, and
// they close in the opposite order.
void appendPartHtml(std::string& out, const PDFTextPart& part, const std::string& lineColor,
                    const std::optional<std::string>& lineFace) {
    const bool color = part.color != lineColor, face = part.face != lineFace, ownSize = part.ownSize > 0;
    const bool sup = part.script == "sup", sub = !sup && part.script == "sub";
    if (color) {
        out += "<span style=\"color:";
        out += part.color;
        out += "\">";
    }
    if (ownSize) {
        out += "<span style=\"font-size:";
        appendSizePt(out, part.ownSize);
        out += "pt\">";
    }
    if (face) {
        // Parts of a line take turns in few faces: the attributes of the
        // last face are written again as they were.
        thread_local std::optional<std::string> lastFace, lastName;
        thread_local std::string lastAttributes;
        const std::string_view partFace = part.face ? std::string_view(*part.face) : std::string_view();
        if (!lastFace || partFace != *lastFace || part.faceName != lastName) {
            lastFace = part.face.value_or(std::string());
            lastName = part.faceName;
            lastAttributes = RichTextCodec::faceAttributes(lastFace, lastName);
        }
        out += "<span";
        out += lastAttributes;
        out += '>';
    }
    if (sup) out += "<sup>";
    if (sub) out += "<sub>";
    if (part.italic) out += "<i>";
    if (part.bold) out += "<b>";
    appendPartText(out, part);
    if (part.bold) out += "</b>";
    if (part.italic) out += "</i>";
    if (sub) out += "</sub>";
    if (sup) out += "</sup>";
    if (face) out += "</span>";
    if (ownSize) out += "</span>";
    if (color) out += "</span>";
}

}  // namespace

std::string pdfPartHtml(const PDFTextPart& part, const std::string& lineColor,
                        const std::optional<std::string>& lineFace) {
    std::string html;
    appendPartHtml(html, part, lineColor, lineFace);
    return html;
}

std::string pdfLineHtml(const ImportDict& record, const std::optional<std::string>& paragraphFace) {
    const std::string color = stringOr(record, "color", "#000000");
    std::string html;
    if (const std::string* own = importDictString(record, "html")) {
        html = *own;
    } else {
        const std::string text = escapeHtml(stringOr(record, "text", ""));
        html = styled(text, boolKey(record, "bold"), pdfAnnotationIsItalic(record), scriptOf(record));
    }
    if (const auto face = faceOf(record); face != paragraphFace)
        html = inFace(face, optionalString(record, "fontName"), html);
    // A line whose spaces were sized for its own size keeps that size.
    if (boolKey(record, "spacesSized"))
        if (const auto size = importDictNumber(record, "size"); size && *size > 0) html = sizeSpan(*size, html);
    return colorSpan(color, html);
}

std::vector<std::string> pdfLinesHtml(const ImportDictList& records, const std::optional<std::string>& paragraphFace) {
    std::vector<std::string> out;
    for (const ImportDict& r : records) out.push_back(pdfLineHtml(r, paragraphFace));
    return out;
}

bool pdfAnnotationIsItalic(const ImportDict& record) { return boolKey(record, "italic"); }

bool pdfAnnotationHasColor(const ImportDict& record, const std::string& color) {
    return stringOr(record, "color", "#000000") == color;
}

std::vector<size_t> sortedPDFLineIndices(const std::vector<double>& baseY, const std::vector<double>& baseX) {
    std::vector<size_t> order(baseY.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (baseY[a] != baseY[b]) return baseY[a] < baseY[b];
        return baseX[a] < baseX[b];
    });
    return order;
}

std::vector<double> pdfLinePitches(const std::vector<double>& baseY) {
    std::vector<double> pitches;
    for (size_t k = 1; k < baseY.size(); ++k) pitches.push_back(baseY[k] - baseY[k - 1]);
    return pitches;
}

// A paragraph is set at one pitch when every line lies where that pitch puts
// it, no further than a hundredth of the pitch (at least 0.15) from its
// place: the pitch of its first two lines, else the first baseline to the
// last shared out among the lines (baselines rounded to tenths). Pitches that
// each differ a little from the first (a table's column whose heading row is
// set a little apart) add up over the lines; the paragraph then keeps each
// line's own pitch.
std::optional<double> pdfUniformLinePitch(const std::vector<double>& baseY) {
    if (baseY.size() < 2) return std::nullopt;
    const auto fits = [&](double R) {
        if (!(R > 0) || !std::isfinite(R)) return false;
        const double tolerance = std::max(0.15, 0.01 * R);
        for (size_t k = 1; k < baseY.size(); ++k)
            if (!(std::abs(baseY[k] - (baseY.front() + double(k) * R)) <= tolerance)) return false;
        return true;
    };
    if (const double first = baseY[1] - baseY[0]; fits(first)) return first;
    if (const double shared = (baseY.back() - baseY.front()) / double(baseY.size() - 1); fits(shared))
        return shared;
    return std::nullopt;
}

namespace {

struct PDFLine {
    size_t origIdx = 0;
    double baseX = 0, baseY = 0, size = 12;
    bool piece = false;
    double left = 0, right = 0, center = 0;
    std::optional<size_t> absorbedBy;
};

double spread(const std::vector<double>& values) {
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return *hi - *lo;
}

// The embedded faces the record's text is drawn in: its own and those its
// markup names.
std::vector<std::string> facesOf(const ImportDict& r) {
    std::vector<std::string> faces;
    if (const std::string* face = importDictString(r, "embeddedFontId")) faces.push_back(*face);
    const std::string* html = importDictString(r, "html");
    if (!html) return faces;
    static constexpr std::string_view kFace = "data-face=\"";
    for (size_t at = html->find(kFace); at != std::string::npos; at = html->find(kFace, at)) {
        at += kFace.size();
        const size_t end = html->find('"', at);
        if (end == std::string::npos) break;
        if (end > at) faces.push_back(html->substr(at, end - at));
    }
    return faces;
}

// Whether the text is measured in the system face standing in for `face`
// rather than in the face itself: the vector outputs still draw the face's
// own glyphs at the face's advances, so such a measurement says nothing of
// the width the text is drawn in.
bool measuredAsTheSystemFace(const std::string& text, const std::string& face, const ImportDict& r, double size) {
    std::string letters;
    for (char c : text)
        if (c != ' ') letters += c;
    if (letters.empty()) return false;
    const auto resolver = AnnotFontResolver::shared();
    const int family = boolKey(r, "mono") ? 2 : 0;
    const bool bold = boolKey(r, "bold"), italic = boolKey(r, "italic");
    return resolver->embeddedTextWidth(letters, face, family, bold, italic, size) ==
           resolver->textWidth(letters, family, bold, italic, size);
}

namespace {

// The record's text as the layout takes it, unwrapped and as wide as it is.
TextLayout::Model lineModel(const ImportDict& r, const std::string& text, const std::optional<std::string>& html,
                            double size) {
    TextLayout::Model model;
    model.text = text;
    model.html = html;
    model.sizePt = size;
    model.bold = boolKey(r, "bold");
    model.italic = boolKey(r, "italic");
    model.mono = boolKey(r, "mono");
    model.script = scriptOf(r);
    model.embeddedFontId = faceOf(r);
    model.autoWidth = true;
    model.noWrap = true;
    return model;
}

// How wide the layout draws a line of markup, in pixels, to the fraction of
// a pixel the layout places its runs at (a box's natural width is rounded up
// to whole pixels); not a number for markup that is not one line of runs.
double lineWidthOfRuns(const ImportDict& r, const std::string& text, const std::string& html, double size) {
    const TextLayout::Model model = lineModel(r, text, html, size);
    const std::optional<TextLayout::WrappedRunLines> lines = TextLayout::runLines(model);
    if (!lines || lines->lines.size() != 1) return NAN;
    TextLayout::detail::Measurer measure(model);
    double width = 0;
    for (const TextLayout::StyledRun& run : lines->lines.front()) width += measure.run(run);
    return width;
}

}  // namespace

// The width the layout gives a line record, in pixels, with its markup as
// given; the layout rounds its natural width up to a whole pixel. Only the
// layout's measuring is run: the width is all that is asked of it.
double naturalLineWidth(const ImportDict& r, const std::string& text, const std::optional<std::string>& html,
                        double size) {
    return TextLayout::sizeAndWidth(lineModel(r, text, html, size)).width - 1;
}

// A line is drawn with the advances of the faces the layout has, which are
// not always the PDF's: a system face standing in for a font the PDF does not
// embed, a space the embedded subset lacks, a gap set as one space. A line set
// wider than the PDF did is made that much smaller (by a fifth at most), so
// that it keeps to its width. The factor for one line record, measured as the
// layout measures it; 1 when it fits. Text in embedded faces or of several
// styles is fitted only where `anyFace` asks for it (lines aligned right or
// centred, which would otherwise start before their place and run off the
// page) or where it holds leader dots; elsewhere the measurement of such text
// is not sure enough to make a whole paragraph smaller for.
double fitFactor(const ImportDict& r, bool anyFace = false) {
    if (!importDictBoolIs(r, "fitWidthExact", true)) return 1;
    const std::string* text = importDictString(r, "text");
    // Leader dots are drawn a space apart where the PDF set them closer: such
    // a line runs into the page numbers beside it in any face.
    const bool leaders = text && text->find(". . . .") != std::string::npos;
    if (!anyFace && !leaders && (r.contains("embeddedFontId") || r.contains("html") || r.contains("script"))) return 1;
    const auto size = importDictNumber(r, "size"), w = importDictNumber(r, "w");
    if (!text || text->empty() || text->find('\n') != std::string::npos || !size || !w) return 1;
    if (!(*size > 0) || !(*w > 2) || !std::isfinite(*size) || !std::isfinite(*w)) return 1;
    // A face the measuring code does not know, or measures as the system face
    // standing in for it, would have the line made smaller for widths it is
    // never drawn with.
    for (const std::string& face : facesOf(r))
        if (!AnnotFontResolver::shared()->hasEmbeddedFont(face) || measuredAsTheSystemFace(*text, face, r, *size))
            return 1;
    const double natural = naturalLineWidth(r, *text, optionalString(r, "html"), *size);
    const double room = *w * TextLayout::pxPerPt;
    if (!std::isfinite(natural) || !(natural > room * 1.005)) return 1;
    return std::max(room / natural, 0.8);
}

// Whether fitFactor of the record depends on its `anyFace`: only text in an
// embedded face, of several styles or with a script without leader dots.
bool fitFactorAsksFace(const ImportDict& r) {
    const std::string* text = importDictString(r, "text");
    if (text && text->find(". . . .") != std::string::npos) return false;
    return r.contains("embeddedFontId") || r.contains("html") || r.contains("script");
}

// The longest row of leader dots in a line's markup, periods one space apart
// (". . . ."), as its first and past-last byte; nothing for a shorter row.
std::optional<std::pair<size_t, size_t>> leaderStretch(std::string_view html) {
    std::optional<std::pair<size_t, size_t>> best;
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '.') {
            ++i;
            continue;
        }
        size_t end = i + 1, dots = 1;
        while (end + 1 < html.size() && html[end] == ' ' && html[end + 1] == '.') {
            end += 2;
            ++dots;
        }
        if (dots >= 4 && (!best || end - i > best->second - best->first)) best = std::pair(i, end);
        i = end;
    }
    return best;
}

// A contents line's leader dots are drawn a face's space apart, which is
// wider than the gaps the PDF set them at, and push the page number past its
// place. Only the row gives way: the spaces between its dots are made
// narrower (to a tenth of their size at most), and where that is not enough
// the dots themselves smaller (to half their size at most), until the line
// keeps to its width; the title and the number keep their size. A line that
// still runs over is left to fitFactor.
void fitLeaderDots(ImportDict& r) {
    if (!importDictBoolIs(r, "fitWidthExact", true)) return;
    const std::string* text = importDictString(r, "text");
    if (!text || text->find(". . . .") == std::string::npos || text->find('\n') != std::string::npos) return;
    const auto size = importDictNumber(r, "size"), w = importDictNumber(r, "w");
    if (!size || !w || !(*size > 0) || !(*w > 2) || !std::isfinite(*size) || !std::isfinite(*w)) return;
    for (const std::string& face : facesOf(r))
        if (!AnnotFontResolver::shared()->hasEmbeddedFont(face) || measuredAsTheSystemFace(*text, face, r, *size))
            return;
    const std::string* own = importDictString(r, "html");
    // A line of one style gets markup of its own, its style moved into it.
    if (!own && r.contains("script")) return;
    const std::string html = own ? *own : styled(escapeHtml(*text), boolKey(r, "bold"), boolKey(r, "italic"), {});
    const auto stretch = leaderStretch(html);
    if (!stretch) return;
    const double room = *w * TextLayout::pxPerPt;
    const auto withDots = [&](double dotSize) {
        return html.substr(0, stretch->first) +
               sizeSpan(dotSize, std::string_view(html).substr(stretch->first, stretch->second - stretch->first)) +
               html.substr(stretch->second);
    };
    // The row with its spaces drawn at a size of their own, its dots at the line's.
    const auto withSpaces = [&](double spaceSize) {
        std::string out = html.substr(0, stretch->first);
        for (const char c : std::string_view(html).substr(stretch->first, stretch->second - stretch->first))
            if (c == ' ')
                appendSizeSpan(out, spaceSize, " ");
            else
                out += c;
        out += html.substr(stretch->second);
        return out;
    };
    // Measured as the layout places its runs: a row of many narrow spaces
    // is fitted finer than the pixel a box's width is rounded to.
    const auto fitsAs = [&](const std::string& markup, double slack) {
        const double natural = lineWidthOfRuns(r, *text, markup, *size);
        return std::isfinite(natural) && natural <= room * slack;
    };
    const auto fits = [&](double dotSize) { return fitsAs(withDots(dotSize), 1.005); };
    if (!(naturalLineWidth(r, *text, html, *size) > room * 1.005)) return;
    // The largest dots that fit, found to a hundredth of the size; or the
    // largest spaces, found finer (a row has many), that keep the page
    // number where the PDF sets it.
    const bool bySpaces = fitsAs(withSpaces(0.1 * *size), 1);
    const auto fitsBy = [&](double s) { return bySpaces ? fitsAs(withSpaces(s), 1) : fits(s); };
    double lo = (bySpaces ? 0.1 : 0.5) * *size, hi = *size;
    if (fitsBy(lo)) {
        for (int k = 0; k < (bySpaces ? 14 : 7); ++k) {
            const double mid = 0.5 * (lo + hi);
            (fitsBy(mid) ? lo : hi) = mid;
        }
    }
    r.set("html", JSONValue(bySpaces ? withSpaces(lo) : withDots(lo)));
    if (!own) {
        r.set("bold", JSONValue(false));
        r.set("italic", JSONValue(false));
    }
}

// The longest row of eight or more periods packed one against the next
// ("........") in a line's markup, as its first and past-last byte.
std::optional<std::pair<size_t, size_t>> packedLeaderStretch(std::string_view html) {
    std::optional<std::pair<size_t, size_t>> best;
    for (size_t i = 0; i < html.size();) {
        if (html[i] != '.') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < html.size() && html[end] == '.') ++end;
        if (end - i >= 8 && (!best || end - i > best->second - best->first)) best = std::pair(i, end);
        i = end;
    }
    return best;
}

// A word processor places each dot of a packed leader by itself, a little
// further on than its face's period (an office writer rounds where it sets
// each glyph to a grid of its own); drawn packed at the face's advance, a
// long row ends short and the page number after it early, by a point or
// more. The row's dots are drawn larger (by a tenth of their size at most)
// until the line reaches its width; the title and the number keep their
// size. A line that already reaches its width is left as it is.
void fitPackedLeaderDots(ImportDict& r) {
    if (!importDictBoolIs(r, "fitWidthExact", true)) return;
    const std::string* text = importDictString(r, "text");
    if (!text || text->find("........") == std::string::npos || text->find(". . . .") != std::string::npos ||
        text->find('\n') != std::string::npos)
        return;
    const auto size = importDictNumber(r, "size"), w = importDictNumber(r, "w");
    if (!size || !w || !(*size > 0) || !(*w > 2) || !std::isfinite(*size) || !std::isfinite(*w)) return;
    // The line is measured at its faces' own advances where they hold every
    // character but the spaces (a face measured alike as the system's, as
    // one made to its widths is, included).
    const auto resolver = AnnotFontResolver::shared();
    for (const std::string& face : facesOf(r)) {
        if (!resolver->hasEmbeddedFont(face)) return;
        bool holds = true;
        TextScalars::forEachScalar(*text, [&](char32_t c) {
            holds = holds && (c == U' ' || resolver->embeddedFaceMaps(face, c));
        });
        if (!holds) return;
    }
    const std::string* own = importDictString(r, "html");
    if (!own && r.contains("script")) return;
    // A line drawn in several faces (copies of one made for the advances
    // the page sets) is not measured as surely as it is drawn.
    if (own && own->find("data-face=") != std::string::npos) return;
    const std::string html = own ? *own : styled(escapeHtml(*text), boolKey(r, "bold"), boolKey(r, "italic"), {});
    const auto stretch = packedLeaderStretch(html), row = packedLeaderStretch(*text);
    if (!stretch || !row) return;
    // The row drawn apart would lose a face's kerning between it and the
    // characters beside it (a gap the page sets between a title and its
    // first dot, kept as a pair kerned).
    const std::string_view before = std::string_view(*text).substr(0, row->first),
                           after = std::string_view(*text).substr(row->second);
    for (const std::string& face : facesOf(r))
        if ((!before.empty() && resolver->embeddedKern(face, lastScalar(before), U'.', 64) != 0) ||
            (!after.empty() && resolver->embeddedKern(face, U'.', TextScalars::firstScalar(after), 64) != 0))
            return;
    const double room = *w * TextLayout::pxPerPt;
    const auto withDots = [&](double dotSize) {
        return html.substr(0, stretch->first) +
               sizeSpan(dotSize, std::string_view(html).substr(stretch->first, stretch->second - stretch->first)) +
               html.substr(stretch->second);
    };
    const auto fits = [&](double dotSize) {
        const double natural = lineWidthOfRuns(r, *text, withDots(dotSize), *size);
        return std::isfinite(natural) && natural <= room;
    };
    // The largest dots that fit, found to a ten-thousandth of the size.
    double lo = *size, hi = 1.1 * *size;
    if (!fits(lo)) return;
    if (fits(hi)) {
        lo = hi;
    } else {
        for (int k = 0; k < 10; ++k) {
            const double mid = 0.5 * (lo + hi);
            (fits(mid) ? lo : hi) = mid;
        }
    }
    if (!(lo > *size * 1.001)) return;
    r.set("html", JSONValue(withDots(lo)));
    if (!own) {
        r.set("bold", JSONValue(false));
        r.set("italic", JSONValue(false));
    }
}

// The record's size times the factor, its corner kept an ascent (0.85 of the
// size) above its baseline.
void scaleTextSize(ImportDict& r, double factor) {
    const auto size = importDictNumber(r, "size");
    if (factor >= 1 || !size) return;
    const double fitted = *size * factor;
    const auto baseX = importDictNumber(r, "baselineX"), baseY = importDictNumber(r, "baselineY");
    if (baseX && baseY) {
        const double theta = importDictNumber(r, "rotation").value_or(0) * std::numbers::pi / 180;
        r.set("x", JSONValue(*baseX + std::sin(theta) * 0.85 * fitted));
        r.set("y", JSONValue(*baseY - std::cos(theta) * 0.85 * fitted));
    }
    r.set("size", JSONValue(fitted));
}

ImportDict paragraphObject(const ImportDictList& records, const std::vector<PDFLine>& lines,
                           const std::vector<size_t>& members, const std::string& align) {
    ImportDict out = records[lines[members[0]].origIdx];
    // The members are read where they stand, not copied.
    std::vector<const ImportDict*> memberRecords;
    memberRecords.reserve(members.size());
    std::string text;
    for (size_t k = 0; k < members.size(); ++k) {
        const ImportDict& r = records[lines[members[k]].origIdx];
        memberRecords.push_back(&r);
        if (k) text += '\n';
        text += stringOr(r, "text", "");
    }
    out.set("text", JSONValue(std::move(text)));
    // Each line keeps the direction it reads in.
    if (std::any_of(memberRecords.begin(), memberRecords.end(),
                    [](const ImportDict* r) { return r->contains("paraDirection"); })) {
        JSONValue::Array directions;
        for (const ImportDict* r : memberRecords) directions.emplace_back(readingDirectionOf(*r));
        out.set("paraDirection", JSONValue(std::move(directions)));
    }

    const std::string headColor = stringOr(out, "color", "#000000");
    const auto all = [&](auto pred) {
        return std::all_of(memberRecords.begin(), memberRecords.end(), [&](const ImportDict* r) { return pred(*r); });
    };
    const auto none = [&](auto pred) {
        return std::none_of(memberRecords.begin(), memberRecords.end(), [&](const ImportDict* r) { return pred(*r); });
    };
    const auto bold = [](const ImportDict& r) { return boolKey(r, "bold"); };
    const auto italic = [](const ImportDict& r) { return pdfAnnotationIsItalic(r); };
    const std::optional<std::string> headFace = faceOf(out);
    // A line in a face the PDF embeds keeps its own size in a paragraph of
    // another (a paragraph that starts with a word in italics, whose face
    // the PDF sizes a little apart from the roman's).
    const auto headSize = importDictNumber(out, "size");
    const auto ownSize = [&](const ImportDict& r) -> std::optional<double> {
        const auto size = importDictNumber(r, "size");
        if (!faceOf(r) || !headSize || !size || !(*size > 0) || !std::isfinite(*size) || boolKey(r, "spacesSized"))
            return std::nullopt;
        if (std::abs(*size - *headSize) <= kSameEmbeddedSize * std::max(*size, *headSize)) return std::nullopt;
        return size;
    };
    const bool uniform = none([&](const ImportDict& r) { return r.contains("html") || ownSize(r).has_value(); }) &&
                         all([&](const ImportDict& r) { return pdfAnnotationHasColor(r, headColor); }) &&
                         all([&](const ImportDict& r) { return faceOf(r) == headFace; }) && (all(bold) || none(bold)) &&
                         (all(italic) || none(italic));
    if (uniform) {
        if (all(bold)) out.set("bold", JSONValue(true));
        else out.erase("bold");
        if (all(italic)) out.set("italic", JSONValue(true));
        else out.erase("italic");
    } else {
        std::string html;
        // As pdfLinesHtml gives them, line by line.
        for (size_t k = 0; k < memberRecords.size(); ++k) {
            if (k) html += "<br>";
            if (const auto size = ownSize(*memberRecords[k]))
                html += sizeSpan(*size, pdfLineHtml(*memberRecords[k], headFace));
            else
                html += pdfLineHtml(*memberRecords[k], headFace);
        }
        out.set("html", JSONValue(std::move(html)));
        out.set("bold", JSONValue(false));
        out.set("italic", JSONValue(false));
        out.erase("script");
    }

    double left = INFINITY, right = -INFINITY;
    std::vector<double> baseY;
    for (size_t m : members) {
        left = std::min(left, lines[m].left);
        right = std::max(right, lines[m].right);
        baseY.push_back(lines[m].baseY);
    }
    out.set("x", JSONValue(left));
    out.set("baselineX", JSONValue(left));
    out.set("w", JSONValue(std::max(right - left, 2.0)));
    out.set("textAlign", JSONValue(align));
    out.set("autoWidth", JSONValue(false));
    out.set("noWrap", JSONValue(true));
    out.set("fitWidth", JSONValue(true));
    out.erase("fitWidthExact");

    const std::vector<double> pitches = pdfLinePitches(baseY);
    if (const auto R = pdfUniformLinePitch(baseY)) {
        out.set("lineSpacingMode", JSONValue("pt"));
        out.set("lineSpacingPt", JSONValue(*R));
    } else {
        JSONValue::Array spacing;
        spacing.emplace_back(JSONObject());
        for (double p : pitches) {
            JSONObject entry;
            if (p > 0) {
                entry.set("mode", JSONValue("pt"));
                entry.set("value", JSONValue(p));
            }
            spacing.emplace_back(std::move(entry));
        }
        out.set("paraLineSpacing", JSONValue(std::move(spacing)));
    }
    return out;
}

}  // namespace

ImportDictList emitPDFTextAnnotations(ImportDictList records) {
    for (ImportDict& r : records)
        if (const std::string* type = importDictString(r, "type"); type && *type == "text") {
            fitLeaderDots(r);
            fitPackedLeaderDots(r);
        }
    std::vector<PDFLine> lines;
    lines.reserve(records.size());
    std::vector<std::optional<size_t>> lineOf(records.size());
    // The pieces of lines are told and their mark taken off every record
    // (turned ones too) before the lines are read, whose values are read in
    // place in the records.
    std::vector<bool> pieces(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        if (importDictBoolIs(records[i].find(kLinePieceKey), true)) {
            pieces[i] = true;
            records[i].erase(kLinePieceKey);
        }
    for (size_t i = 0; i < records.size(); ++i) {
        enum { kType, kRotation, kSize, kBaselineX, kX, kBaselineY, kY, kText, kW };
        const auto v = importDictFind<9>(records[i], {"type", "rotation", "size", "baselineX", "x", "baselineY", "y",
                                                      "text", "w"});
        const std::string* type = importDictString(v[kType]);
        if (!type || *type != "text") continue;
        if (const auto rot = importDictNumber(v[kRotation]); rot && !(std::abs(*rot) < 2)) continue;
        PDFLine l;
        l.origIdx = i;
        l.piece = pieces[i];
        l.size = importDictNumber(v[kSize]).value_or(12);
        l.baseX = baselineX(v[kBaselineX], v[kX]);
        l.baseY = baselineY(v[kBaselineY], v[kY], l.size);
        l.left = importDictNumber(v[kX]).value_or(l.baseX);
        const std::string* text = importDictString(v[kText]);
        const std::optional<double> w = importDictNumber(v[kW]);
        const double width =
            std::max(w ? *w : 0.58 * l.size * double(std::max<size_t>(text ? characters(*text) : 0, 1)), 2.0);
        l.right = l.left + width;
        l.center = l.left + width / 2;
        lineOf[i] = lines.size();
        lines.push_back(l);
    }
    std::vector<double> ys, xs;
    ys.reserve(lines.size());
    xs.reserve(lines.size());
    for (const PDFLine& l : lines) {
        ys.push_back(l.baseY);
        xs.push_back(l.baseX);
    }
    const std::vector<size_t> sorted = sortedPDFLineIndices(ys, xs);

    std::vector<bool> taken(lines.size(), false);
    std::vector<std::vector<size_t>> paragraphOf(lines.size());
    for (size_t pos = 0; pos < sorted.size(); ++pos) {
        const size_t h = sorted[pos];
        if (lines[h].absorbedBy || taken[h]) continue;
        taken[h] = true;
        if (lines[h].piece) continue;
        std::vector<size_t> members = {h};
        size_t last = h;
        // Lines sorted before the head lie above the last member (dy < 0) and
        // would be skipped; the scan starts at the first one that does not.
        const auto from = std::lower_bound(sorted.begin(), sorted.end(), lines[h].baseY,
                                           [&](size_t k, double y) { return lines[k].baseY < y; });
        // Lines nearer below the last member than 0.9 of its size are skipped
        // too: they come next in the order (the difference grows with y), so
        // the scan jumps past them instead of walking a table's whole row.
        const auto pastNear = [&](std::vector<size_t>::const_iterator it) {
            const double lastY = lines[last].baseY, near = 0.9 * lines[last].size;
            return std::partition_point(it, sorted.cend(), [&](size_t k) { return lines[k].baseY - lastY < near; });
        };
        for (auto it = pastNear(from); it != sorted.cend(); ++it) {
            const size_t f = *it;
            if (f == h || lines[f].absorbedBy || taken[f] || lines[f].piece) continue;
            const double dy = lines[f].baseY - lines[last].baseY;
            if (dy < 0) continue;
            const double lastSize = lines[last].size;
            if (dy > 1.4 * lastSize) break;
            if (dy < 0.9 * lastSize) continue;
            const double m = std::max(lines[f].size, lastSize);
            const bool sameSize = std::abs(lastSize - lines[f].size) <= 0.12 * m;
            const bool edge = std::abs(lines[f].left - lines[h].left) <= 0.5 * m ||
                              std::abs(lines[f].right - lines[h].right) <= 0.5 * m ||
                              std::abs(lines[f].center - lines[h].center) <= 0.5 * m;
            if (sameSize && edge) {
                lines[f].absorbedBy = h;
                members.push_back(f);
                last = f;
                it = std::prev(pastNear(std::next(it)));
            }
        }
        if (members.size() >= 2) paragraphOf[h] = std::move(members);
    }

    // The fit of each line's record, measured once: a paragraph's lines are
    // measured for its common size, then again as lines of their own where
    // they keep their places. A record is measured before it is moved out.
    std::vector<std::array<double, 2>> fitted(lines.size(), {NAN, NAN});
    const auto fitOf = [&](size_t m, bool anyFace) {
        const ImportDict& r = records[lines[m].origIdx];
        double& v = fitted[m][anyFace && fitFactorAsksFace(r) ? 1 : 0];
        if (std::isnan(v)) v = fitFactor(r, anyFace);
        return v;
    };
    ImportDictList out;
    out.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        if (!lineOf[i]) {
            out.push_back(std::move(records[i]));
            continue;
        }
        const size_t l = *lineOf[i];
        if (lines[l].absorbedBy) continue;
        const std::vector<size_t>& members = paragraphOf[l];
        if (members.empty()) {
            out.push_back(std::move(records[i]));
            scaleTextSize(out.back(), fitFactor(out.back()));
            continue;
        }
        const double s = lines[l].size;
        std::vector<double> lefts, rights, centres;
        for (size_t m : members) {
            lefts.push_back(lines[m].left);
            rights.push_back(lines[m].right);
            centres.push_back(lines[m].center);
        }
        const double SL = spread(lefts), SR = spread(rights), SC = spread(centres);
        if (std::min({SL, SR, SC}) > 0.5 * s) {
            for (size_t m : members) {
                const double f = fitOf(m, false);
                out.push_back(std::move(records[lines[m].origIdx]));
                scaleTextSize(out.back(), f);
            }
            continue;
        }
        // A paragraph has one size: the one that keeps its widest-set line
        // within its width.
        double factor = 1;
        for (size_t m : members) factor = std::min(factor, fitOf(m, false));
        const double t = 0.25 * s;
        // Starts further apart than 0.15 of the size are not one edge: set
        // left together, the later lines would be drawn at the earliest start
        // (line numbers set flush right before a listing, their digits of
        // other widths, two points off at 0.22 of the size), as centred lines
        // are held to their places beyond the same reach. Nor are starts more
        // than a point and a half apart, however large the type: a specimen's
        // lines of 60 pt capitals, each started where its first letter's side
        // bearing puts it, up to 4.7 points apart, were all drawn at the
        // earliest start.
        const double startsApart = std::min(0.15 * s, 1.5);
        // A first line indented from the common left edge of the others, or
        // standing out to the left of the edge two or more of them share,
        // keeps its place as a line of its own: the paragraph is placed at its
        // smallest left edge, which would move the indent away, or the other
        // lines by as much. An indent of a fiftieth of the size (a fifth of a
        // point at least) counts: groff sets a tag in italics a correction of
        // a third of a point to two points further in, and the whole line
        // drawn that much to the left lies beside its place.
        const std::vector<size_t> rest(members.begin() + 1, members.end());
        std::vector<double> restLefts(lefts.begin() + 1, lefts.end());
        const double indent = std::max(0.2, 0.02 * s);
        const double restLeft = *std::min_element(restLefts.begin(), restLefts.end());
        // A line whose spaces were sized, or whose words were placed, from
        // its own start to where the PDF set each word is drawn right only
        // from that start: moved to another line's start, every word moves
        // with it (a listing's code after line numbers of other widths, the
        // space after each number sized to reach the code's column). Such
        // lines share an edge only within the indent's hair.
        const bool wordsFromStart = std::any_of(members.begin(), members.end(), [&](size_t m) {
            const ImportDict& r = records[lines[m].origIdx];
            return boolKey(r, "spacesSized") || boolKey(r, "wordsPlaced");
        });
        const double oneEdge = wordsFromStart ? indent : startsApart;
        // A column whose right ends agree to a hair while its left ends do
        // not (the page numbers of a contents page, some in a bold face a
        // little wider than the rest) is set flush right, however little the
        // lefts differ: aligned left, every line would move to the leftmost
        // start. A first line standing out to the left of such a column of
        // short items (a page number of more digits or in bold) is one of it.
        const bool flushRight = SR <= 0.03 * s && SL >= 0.05 * s && SL >= 3 * SR;
        // So is a column whose centres agree to a hair while both its ends do
        // not (the cells of a table, each glyph centred in its own) centred:
        // aligned left, every line would move to the leftmost start, and a
        // first line that starts further in would stand apart as an indent.
        const bool centredColumn = SC <= 0.03 * s && SL >= 0.05 * s && SR >= 0.05 * s && SL >= 3 * SC;
        const bool shortItems = std::all_of(members.begin(), members.end(),
                                            [&](size_t m) { return lines[m].right - lines[m].left <= 3 * s; });
        // The layout sets a line that reads right to left from the right edge
        // of its paragraph: lines aligned left on the page whose right ends
        // differ would move by the difference, and keep their own places as
        // lines of their own.
        const auto readsRightToLeft = [&](size_t m) {
            const ImportDict& r = records[lines[m].origIdx];
            if (r.contains("paraDirection")) return readingDirectionOf(r) == "rtl";
            const std::string* text = importDictString(r, "text");
            return text && base::bidi::firstStrongDirection(*text) == base::bidi::Direction::rtl;
        };
        if (!centredColumn && spread(restLefts) <= oneEdge &&
            (lefts.front() > restLeft + indent ||
             (rest.size() >= 2 && lefts.front() < restLeft - indent && !(flushRight && shortItems)))) {
            out.push_back(records[lines[members.front()].origIdx]);
            scaleTextSize(out.back(), factor);
            const bool restApart = rest.size() >= 2 && std::any_of(rest.begin(), rest.end(), readsRightToLeft) &&
                                   spread(std::vector<double>(rights.begin() + 1, rights.end())) > t;
            if (restApart) {
                for (size_t m : rest) {
                    out.push_back(std::move(records[lines[m].origIdx]));
                    scaleTextSize(out.back(), fitOf(m, false));
                }
                continue;
            }
            if (rest.size() >= 2) out.push_back(paragraphObject(records, lines, rest, "left"));
            else out.push_back(std::move(records[lines[rest.front()].origIdx]));
            scaleTextSize(out.back(), factor);
            continue;
        }
        // The edges are judged on the lines after the first where there are
        // two or more of them: an indented first line alone would make the
        // lefts spread more than the rights and read as right-aligned.
        double jl = SL, jr = SR, jc = SC;
        if (rest.size() >= 2) {
            jl = spread(restLefts);
            jr = spread(std::vector<double>(rights.begin() + 1, rights.end()));
            jc = spread(std::vector<double>(centres.begin() + 1, centres.end()));
        }
        std::string align = (jl > jc + t && jr >= jc) ? "center" : (jr < jc && jl > jr + t) ? "right" : "left";
        if (align == "left" && flushRight) align = "right";
        if (centredColumn) align = "center";
        const bool rightToLeft = std::any_of(members.begin(), members.end(), readsRightToLeft);
        // The layout centres every line of a centred paragraph on the middle
        // of the whole block: a line whose own centre lies off that middle by
        // more than 0.15 of the size (a title under a rule of the full width,
        // two and a half points to its right) would be drawn off its place by
        // as much.
        const double blockCentre = (*std::min_element(lefts.begin(), lefts.end()) +
                                    *std::max_element(rights.begin(), rights.end())) /
                                   2;
        const bool offCentre =
            align == "center" && std::any_of(centres.begin(), centres.end(), [&](double c) {
                return std::abs(c - blockCentre) > 0.15 * s;
            });
        // Lines set right or centred whose right ends or centres lie further
        // apart than the tolerance (a line of code beside the end of a line
        // of text below it, which the edge test took for one column) would
        // each move by as much: they keep their own places too.
        const bool edgeApart = (align == "right" && jr > t) || (align == "center" && jc > t) || offCentre;
        if ((rightToLeft && align == "left" && SR > t) || edgeApart) {
            for (size_t m : members) {
                const double f = fitOf(m, false);
                out.push_back(std::move(records[lines[m].origIdx]));
                scaleTextSize(out.back(), f);
            }
            continue;
        }
        // Lines aligned right or centred that the layout sets wider than the
        // PDF did would each start before their place by what they run over
        // (a contents page's lines, in their leader dots), and made smaller
        // as one paragraph they would all shrink for the widest: they keep
        // their own places and sizes as lines of their own.
        const bool leaders = std::any_of(members.begin(), members.end(), [&](size_t m) {
            const std::string* text = importDictString(records[lines[m].origIdx], "text");
            return text && text->find(". . . .") != std::string::npos;
        });
        // Contents lines keep their own places whatever they fit: set right
        // as one paragraph, each would start early by what the layout's
        // whole pixels make it wider than the PDF did.
        if (leaders) {
            for (size_t m : members) {
                const double f = fitOf(m, true);
                out.push_back(std::move(records[lines[m].origIdx]));
                scaleTextSize(out.back(), f);
            }
            continue;
        }
        // Lines set left whose starts lie apart (a block of code, each line
        // indented as deep as it nests, half an em at most; numbers set flush
        // right) would all be drawn at the smallest left edge: each
        // run of consecutive lines that start together keeps its place, as a
        // paragraph of its own or as a line, at the size that keeps its own
        // widest line within its width.
        if (align == "left" && SL > oneEdge) {
            for (size_t k = 0; k < members.size();) {
                size_t end = k + 1;
                while (end < members.size() && std::abs(lines[members[end]].left - lines[members[k]].left) <= oneEdge)
                    ++end;
                const std::vector<size_t> run(members.begin() + k, members.begin() + end);
                double runFactor = 1;
                for (size_t m : run) runFactor = std::min(runFactor, fitOf(m, false));
                if (run.size() >= 2) out.push_back(paragraphObject(records, lines, run, "left"));
                else out.push_back(std::move(records[lines[run.front()].origIdx]));
                scaleTextSize(out.back(), runFactor);
                k = end;
            }
            continue;
        }
        if (align != "left") {
            double anyFaceFactor = 1;
            for (size_t m : members) anyFaceFactor = std::min(anyFaceFactor, fitOf(m, true));
            // A line whose words are placed from its start where the PDF set
            // them keeps the start the PDF gives it, which centring or
            // setting right by the layout's width of the line would move.
            const bool placed = std::any_of(members.begin(), members.end(), [&](size_t m) {
                const ImportDict& r = records[lines[m].origIdx];
                return boolKey(r, "spacesSized") || boolKey(r, "wordsPlaced");
            });
            if (anyFaceFactor < 1 || placed) {
                for (size_t m : members) {
                    const double f = fitOf(m, true);
                    out.push_back(std::move(records[lines[m].origIdx]));
                    scaleTextSize(out.back(), f);
                }
                continue;
            }
        }
        out.push_back(paragraphObject(records, lines, members, align));
        scaleTextSize(out.back(), factor);
    }
    for (ImportDict& r : out) {
        r.erase("spacesSized");
        r.erase("wordsPlaced");
    }
    return out;
}
