#include "VeziDova/import/pdf/PDFContentInterpreter.h"
#include "VeziDova/import/pdf/PDFSetAdvances.h"

#include "VeziDova/import/pdf/PDFActualText.h"
#include "VeziDova/import/pdf/PDFArabicForms.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/PDFPaintPath.h"
#include "VeziDova/import/pdf/PDFShading.h"
#include "VeziDova/import/pdf/PDFTextAssembly.h"
#include "VeziDova/import/pdf/PDFTextClip.h"
#include "VeziDova/import/pdf/PDFTextShow.h"
#include "VeziDova/import/pdf/PDFToUnicode.h"
#include "VeziDova/import/pdf/PDFParser.h"
#include "VeziDova/import/pdf/PDFRasterPaint.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/Bidi.h"
#include "base/Checked.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::array<bool, 256> makeTable(std::string_view bytes) {
    std::array<bool, 256> t{};
    for (char c : bytes) t[static_cast<unsigned char>(c)] = true;
    return t;
}
constexpr std::string_view kWhite("\0\t\n\f\r ", 6);
constexpr auto kIsWhite = makeTable(kWhite);
constexpr auto kStartsOperand = makeTable("(+-./<[0123456789");
constexpr auto kEndsKeyword = makeTable(std::string_view("\0\t\n\f\r %()/<>[]{}", 17));
constexpr auto kStartsNumber = makeTable("+-.0123456789");

constexpr std::array<double, 16> kPowersOfTen{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool allDigits(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Content streams are mostly numbers, and nearly all are spelled plainly: a
// sign, at most 15 digits, a point followed by digits. Such a token is read
// here in one pass; its digits form an exact integer and dividing it by an
// exact power of ten rounds once, so the value is the one the object parser's
// correctly rounded reading gives. Other spellings go to the parser. The
// token is read while its end (the first byte that ends a keyword) is found,
// so each operand is walked once. False when the token at `i` is spelled
// any other way; `out` is then of no use.
struct PlainNumber {
    double value = 0;
    size_t end = 0;
    bool unsignedInteger = false;  // digits only, as allDigits tells
};

bool scanPlainNumber(std::span<const uint8_t> d, size_t i, PlainNumber& out) {
    size_t k = i;
    const bool negative = d[k] == '-';
    if (d[k] == '-' || d[k] == '+') ++k;
    // The digits before the point, then those after it, each in a loop of
    // its own. A mantissa of more than 15 digits may wrap around; such a
    // token is refused below before its value is used.
    uint64_t mantissa = 0;
    const size_t wholeStart = k;
    for (unsigned digit; k < d.size() && (digit = unsigned(d[k]) - unsigned('0')) < 10; ++k)
        mantissa = mantissa * 10 + digit;
    size_t digits = k - wholeStart, fraction = 0;
    const bool point = k < d.size() && d[k] == '.';
    if (point) {
        const size_t fractionStart = ++k;
        for (unsigned digit; k < d.size() && (digit = unsigned(d[k]) - unsigned('0')) < 10; ++k)
            mantissa = mantissa * 10 + digit;
        fraction = k - fractionStart;
        digits += fraction;
    }
    // The token ends at the data's end or a byte that ends a keyword; any
    // other byte (a second point, a sign) makes it no plain number.
    if (k < d.size() && !kEndsKeyword[d[k]]) return false;
    if (digits == 0 || digits > 15 || (point && fraction == 0)) return false;
    const double v = double(mantissa) / kPowersOfTen[fraction];
    out.value = negative ? -v : v;
    out.end = k;
    out.unsignedInteger = !point && d[i] != '-' && d[i] != '+';
    return true;
}

// The next token after white space and comments, as the object parser reads it.
std::string_view nextToken(std::span<const uint8_t> d, size_t& i) {
    while (i < d.size()) {
        if (kIsWhite[d[i]]) {
            ++i;
        } else if (d[i] == '%') {
            while (i < d.size() && d[i] != '\n' && d[i] != '\r') ++i;
        } else {
            break;
        }
    }
    const size_t start = i;
    while (i < d.size() && !kEndsKeyword[d[i]]) ++i;
    return {reinterpret_cast<const char*>(d.data()) + start, i - start};
}

// An unsigned integer the parser would read with what follows it: "N G R" is
// a reference and "N G obj" an object.
bool startsReferenceOrObject(std::span<const uint8_t> d, size_t afterFirst) {
    size_t i = afterFirst;
    if (!allDigits(nextToken(d, i))) return false;
    const std::string_view keyword = nextToken(d, i);
    return keyword == "R" || keyword == "obj";
}

bool containsPatternWord(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower.find("pattern") != std::string::npos;
}

std::string lowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

RGBAColor cmyk(double c, double m, double y, double k) {
    return {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k), 1};
}

// The page's colour spaces are resolved once each: indirect ones are kept
// in the page's cache by object number.
std::optional<OrvPDFColorSpace::Resolved> resolveSpace(const PDFRun& run, const std::string& name) {
    VecState& s = run.state;
    return OrvPDFColorSpace::resolvePDFColorSpace(run.doc, PDFObj::makeName(name), s.colorSpaceResources, 0,
                                                  &s.caches->colorSpaces);
}

// Whether a colour space in force is a Pattern space: named so, or a
// resource whose array is headed Pattern.
bool isPatternSpace(const std::string& name, const std::optional<OrvPDFColorSpace::Resolved>& space) {
    return containsPatternWord(name) || (space && space->kind == OrvPDFColorSpace::Resolved::Kind::pattern);
}

std::optional<RGBAColor> convert(const PDFRun& run, const std::optional<OrvPDFColorSpace::Resolved>& space,
                                 const std::vector<double>& components) {
    if (!space) return std::nullopt;
    return OrvPDFColorSpace::pdfColorToRGB(run.doc, *space, components, &run.state.caches->functions);
}

std::array<double, 6> popSix(ContentScanner& sc) {
    std::array<double, 6> v{};
    for (size_t k = 6; k-- > 0;) v[k] = sc.popNumber().value_or(0);
    return v;
}

void moveTextLine(VecState& s, double tx, double ty) {
    s.gstate.textLineMatrix = s.gstate.textLineMatrix.translatedBy(tx, ty);
    s.gstate.textMatrix = s.gstate.textLineMatrix;
}

PDFTextParameters textParameters(const VecState::GraphicsState& g) {
    return {g.textFontSize, g.textCharSpacing, g.textWordSpacing, g.textHorizontalScale};
}

std::span<const uint8_t> byteSpan(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Huge widths or kerning can sum past the doubles; such a run has no usable width.
std::optional<double> finite(std::optional<double> v) {
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Justifying writers (groff through Ghostscript among them) may set a word
// space as character spacing inside one string: "(yl)" with a spacing of a
// third of an em is the end of one word and the start of the next. Where the
// spacing alone would part two runs, it parts the characters of the string.
// `putIn`, when given, gets one entry for each space of the result: whether
// the spacing put it in.
std::string spacedByCharSpacing(const std::string& text, const VecState::GraphicsState& g,
                                std::vector<bool>* putIn = nullptr) {
    const double gap = g.textCharSpacing * g.textHorizontalScale;
    if (putIn) putIn->clear();
    if (!std::isfinite(gap) || !(gap > 0) || !(g.textFontSize > 0)) {
        if (putIn) putIn->assign(size_t(std::count(text.begin(), text.end(), ' ')), false);
        return text;
    }
    std::string out, previous;
    size_t i = 0;
    while (i < text.size()) {
        const base::Utf8Step step = base::utf8Step(text, i);
        if (step.length == 0) {
            out.append(text, i, std::string::npos);
            break;
        }
        const std::string current = text.substr(i, step.length);
        const bool mark = (U_GET_GC_MASK(static_cast<UChar32>(step.scalar)) & U_GC_M_MASK) != 0;
        if (!previous.empty() && !mark && pdfRunsNeedSpace(previous, current, gap, g.textFontSize)) {
            out += ' ';
            if (putIn) putIn->push_back(true);
        }
        if (putIn && current == " ") putIn->push_back(false);
        out += current;
        previous = current;
        i += step.length;
    }
    return out;
}

// What each space of a shown string's text advances on the page, word and
// character spacing included, in unscaled text space, as the string's
// advance counts it: one for each code whose text is a space (a subset may
// show its space by any code), the codes of a composite font split into
// one and two bytes as its advance splits them. A text whose spaces are not
// those codes one for one (spaces that character spacing put in, codes of
// several characters) gets -1 for each: their widths are unknown.
// `words`: the advance of the text before each space and after the last one
// (one more than the spaces), in the same units, -1 each where unknown (as
// for a font whose widths are those of another face).
// `at`: where each space's code starts in the string's bytes, when the
// spaces are known.
struct SpaceAdvances {
    std::vector<double> spaces;
    std::vector<double> words;
    std::vector<size_t> at{};
    double kern = 0;  // the character spacing inside the last word
};

SpaceAdvances ownSpaceAdvances(const VecState& s, const std::string& bytes, const std::string& text) {
    const size_t spaces = size_t(std::count(text.begin(), text.end(), ' '));
    const auto unknown = [&] {
        return SpaceAdvances{std::vector<double>(spaces, -1.0), std::vector<double>(spaces + 1, -1.0)};
    };
    const PDFFontEntry& font = s.textFont();
    if (font.type3) return unknown();
    if (!font.widths || !*font.widths || (*font.widths)->empty()) return unknown();
    const PDFCodeWidthMap& widths = **font.widths;
    const PDFCodeTextMap* map =
        font.unicodeMap && *font.unicodeMap && !(*font.unicodeMap)->empty() ? font.unicodeMap->get() : nullptr;
    const VecState::GraphicsState& g = s.gstate;
    // Most strings are a word or part of one: the spaces found go straight
    // into the answer.
    SpaceAdvances out;
    out.spaces.reserve(spaces);
    out.at.reserve(spaces);
    out.words.reserve(spaces + 1);
    // A composite font's codes tell no space but by their text.
    if (font.twoByte && !map) return unknown();
    double word = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t start = i;
        int64_t code = static_cast<uint8_t>(bytes[i]);
        double width = 600;
        // A composite font's code is two bytes where its text or widths
        // know the pair, as pdfTextAdvanceWidth counts the string.
        const int64_t pair = i + 1 < bytes.size() ? code * 256 + static_cast<uint8_t>(bytes[i + 1]) : -1;
        if (font.twoByte && pair >= 0 && ((map && map->find(pair)) || widths.find(pair))) {
            const double* own = widths.widthOf(pair);
            const double* second = own ? nullptr : widths.find(static_cast<uint8_t>(bytes[i + 1]));
            width = own ? *own : second ? *second : 1000;
            code = pair;
            i += 2;
        } else {
            if (font.twoByte) return unknown();
            if (const double* own = widths.find(code)) width = *own;
            ++i;
        }
        const std::string* shown = map ? map->find(code) : nullptr;
        // Character spacing after every code; word spacing after every
        // space the text shows, as the string's advance counts them.
        if (font.twoByte && shown && shown->size() > 1 && shown->find(' ') != std::string::npos) return unknown();
        const double glyph = width / 1000 * g.textFontSize + g.textCharSpacing;
        const bool space = map ? shown && shown->size() == 1 && shown->front() == ' ' : code == ' ';
        if (!space) {
            word += (glyph + (code == ' ' && !font.twoByte ? g.textWordSpacing : 0)) * g.textHorizontalScale;
            continue;
        }
        out.spaces.push_back((glyph + g.textWordSpacing) * g.textHorizontalScale);
        out.at.push_back(start);
        out.words.push_back(word);
        word = 0;
    }
    out.words.push_back(word);
    const auto allFinite = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
    };
    if (out.spaces.size() != spaces || !allFinite(out.spaces) || !allFinite(out.words)) return unknown();
    if (font.widthsOfAnotherFace) out.words.assign(spaces + 1, -1.0);
    return out;
}

// Whether a text is white space alone: spaces of any width (U+0020,
// no-break, en to hair, ideographic) and tabs.
bool blankText(std::string_view text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8Step(text, i);
        if (step.length == 0 || !(step.scalar == U'\t' || (U_GET_GC_MASK(UChar32(step.scalar)) & U_GC_ZS_MASK)))
            return false;
        i += step.length;
    }
    return true;
}

// Whether a text starts with white space other than U+0020 (and goes on
// with more than white space or not).
bool startsWithOtherBlank(std::string_view text) {
    if (text.empty() || text.front() == ' ') return false;
    const base::Utf8Step step = base::utf8Step(text, 0);
    return step.length > 0 && blankText(text.substr(0, step.length));
}

// Whether a text ends with white space other than U+0020.
bool endsWithOtherBlank(std::string_view text) {
    if (text.empty() || text.back() == ' ') return false;
    size_t last = text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
    return blankText(text.substr(last));
}

// How far the codes a string starts with (`end`: ends with) that show white
// space alone move on, character and word spacing included, in unscaled text
// space as the string's advance counts them: the width of an indent set as
// ideographic or no-break spaces. -1 when a code's width or text is not known.
double blankAdvance(const VecState& s, const std::string& bytes, bool end) {
    const PDFFontEntry& font = s.textFont();
    if (font.type3 || !font.widths || !*font.widths || (*font.widths)->empty()) return -1;
    const PDFCodeWidthMap& widths = **font.widths;
    const PDFCodeTextMap* map =
        font.unicodeMap && *font.unicodeMap && !(*font.unicodeMap)->empty() ? font.unicodeMap->get() : nullptr;
    if (!map) return -1;
    const VecState::GraphicsState& g = s.gstate;
    double sum = 0;
    for (size_t i = 0; i < bytes.size();) {
        int64_t code = static_cast<uint8_t>(bytes[i]);
        double width = 600;
        const int64_t pair = i + 1 < bytes.size() ? code * 256 + static_cast<uint8_t>(bytes[i + 1]) : -1;
        if (font.twoByte) {
            if (pair < 0 || !(map->find(pair) || widths.find(pair))) return -1;
            const double* own = widths.widthOf(pair);
            width = own ? *own : 1000;
            code = pair;
            i += 2;
        } else {
            if (const double* own = widths.find(code)) width = *own;
            ++i;
        }
        const std::string* shown = map->find(code);
        if (!shown || !blankText(*shown)) {
            if (!end) break;
            sum = 0;
            continue;
        }
        sum += (width / 1000 * g.textFontSize + g.textCharSpacing +
                (code == ' ' && !font.twoByte ? g.textWordSpacing : 0)) *
               g.textHorizontalScale;
    }
    // The string's advance leaves out the spacing after its last glyph.
    if (end && sum > 0) sum -= g.textCharSpacing * g.textHorizontalScale;
    return std::isfinite(sum) ? sum : -1;
}

// A shown string's text with the spaces its character spacing stands for put
// in (spacedByCharSpacing), and what each space advances: a space of the
// string as ownSpaceAdvances finds it, one put in by the spacing after the
// glyph before it; a word that such a space parts has no known advance. In a
// face the PDF embeds, whose letters the layout draws without the spacing,
// each space also takes up the spacing of the word before it, so that the
// next word starts where the PDF sets it, and the spacing inside the last
// word is the text's kerning. (A font drawn in a system face is placed by its
// words' advances, which hold their spacing.)
struct SpacedText {
    std::string text;
    SpaceAdvances advances;
    // How far past the string's advance its face draws it: the spacing
    // after its last glyph, drawn by a face that takes the spacing in.
    double drawnPastAdvance = 0;
};

SpacedText spacedText(const VecState& s, const std::string& bytes, std::string text) {
    const double spacing = s.gstate.textCharSpacing * s.gstate.textHorizontalScale;
    // Most text is shown without character spacing: no space is put in, and
    // the string's own spaces are all there is. So is text drawn in a face
    // that draws its spacing: its words are as wide as the PDF sets them,
    // and letters spaced far apart are still one word, as readers take them.
    if (!std::isfinite(spacing) || spacing == 0) {
        SpaceAdvances own = ownSpaceAdvances(s, bytes, text);
        return {std::move(text), std::move(own)};
    }
    // The face draws the spacing after the string's last glyph as well,
    // which the string's advance leaves out and the PDF moves on by before
    // the next string: the run reaches that much further.
    if (s.textArraySpacing != 0 &&
        s.textArraySpacing == pdfCharSpacingFaceSpacing(*s.fonts, s.gstate.textFontResource, s.gstate.textFontSize,
                                                        s.gstate.textCharSpacing, s.gstate.textHorizontalScale)) {
        SpaceAdvances own = ownSpaceAdvances(s, bytes, text);
        const double past = !text.empty() && text.back() != ' ' ? spacing : 0;
        return {std::move(text), std::move(own), past};
    }
    std::vector<bool> putIn;
    SpacedText out{spacedByCharSpacing(text, s.gstate, &putIn), {}};
    SpaceAdvances own = ownSpaceAdvances(s, bytes, text);
    // The letters of each word of the spaced text (marks go with theirs), as
    // the string's advance counts them.
    std::vector<size_t> letters(1, 0);
    for (size_t i = 0; i < out.text.size();) {
        const base::Utf8Step step = base::utf8Step(out.text, i);
        if (step.length == 0) break;
        if (step.scalar == U' ') letters.push_back(0);
        else if (!(U_GET_GC_MASK(static_cast<UChar32>(step.scalar)) & U_GC_M_MASK)) ++letters.back();
        i += step.length;
    }
    if (letters.size() != putIn.size() + 1) return {std::move(out.text), {}};
    const PDFFontEntry& font = s.textFont();
    const bool embedded = font.embedded && *font.embedded;
    // A face given the page's pair kerning draws the spacing between the
    // letters of a word where that spacing kerns them: only the rest is the
    // spaces' to take up.
    std::vector<double> drawn(letters.size(), 0);
    if (embedded && std::none_of(putIn.begin(), putIn.end(), [](bool b) { return b; })) {
        const std::vector<double> kerns = pdfFaceKernsInsideWords(*s.fonts, s.gstate.textFontResource, bytes);
        const double unit = s.gstate.textFontSize * s.gstate.textHorizontalScale / 1000;
        if (kerns.size() == letters.size() && std::isfinite(unit))
            for (size_t j = 0; j < kerns.size(); ++j) drawn[j] = kerns[j] * unit;
    }
    SpaceAdvances& merged = out.advances;
    size_t k = 0;
    bool parted = false;
    for (size_t j = 0; j < putIn.size(); ++j) {
        const double taken = embedded ? double(letters[j]) * spacing - drawn[j] : 0;
        if (putIn[j]) {
            merged.spaces.push_back(embedded ? taken : spacing);
            merged.words.push_back(-1);
            parted = true;
            continue;
        }
        if (k >= own.spaces.size()) return {std::move(out.text), {}};
        // A writer that narrows a space by its word spacing past the
        // spacing the word before it took (".Nev ertheless": -0.25 Tc
        // -2.15 Tw) sets the next word against it: no space at all, rather
        // than one the width is not known of.
        merged.spaces.push_back(own.spaces[k] >= 0 ? std::max(own.spaces[k] + taken, 0.0) : -1.0);
        merged.words.push_back(parted || k >= own.words.size() || !(own.words[k] >= 0) ? -1.0 : own.words[k] - taken);
        parted = false;
        ++k;
    }
    // In an embedded face a word is as wide as the layout draws it, without
    // the spacing the space after it took up (counted twice, the next word
    // stood that spacing off for each of its letters).
    const double last = embedded ? double(letters.back()) * spacing - drawn.back() : 0;
    merged.words.push_back(parted || k >= own.words.size() || !(own.words[k] >= 0) ? -1.0 : own.words[k] - last);
    if (embedded && letters.back() > 1) merged.kern = double(letters.back() - 1) * spacing - drawn.back();
    return out;
}

// Codes a font maps to no character are text the page shows and the import
// cannot: named in the page's report by the font. Invisible text loses nothing.
void reportUnmapped(VecState& s, const std::string& font, size_t codes) {
    if (codes == 0 || s.gstate.textRenderMode == 3) return;
    const auto name = s.fonts->fontBaseFontName.find(font);
    s.caches->report.add(ImportOmissionKind::textWithoutCharacters,
                         name != s.fonts->fontBaseFontName.end() ? name->second : font, int64_t(codes));
}

// Codes whose text holds a character their face has no glyph for are drawn
// with the face's .notdef glyph there (a box in most TrueType faces, nothing
// in TeX's): named in the page's report by the font, with the number of such
// codes shown. Invisible text draws none.
void reportDrawnAsBoxes(VecState& s, const std::string& font, const std::string& bytes) {
    const auto boxes = s.fonts->fontCodesDrawnAsBoxes.find(font);
    if (boxes == s.fonts->fontCodesDrawnAsBoxes.end() || !boxes->second || s.gstate.textRenderMode == 3) return;
    const size_t step = s.fonts->fontTwoByte.count(font) ? 2 : 1;
    int64_t codes = 0;
    for (size_t i = 0; i + step <= bytes.size(); i += step)
        codes += boxes->second->count(pdfCodeAt(bytes, i, step)) ? 1 : 0;
    if (codes == 0) return;
    const auto name = s.fonts->fontBaseFontName.find(font);
    s.caches->report.add(
        ImportOmissionKind::unsupportedContent,
        "glyphs drawn as .notdef in " + (name != s.fonts->fontBaseFontName.end() ? name->second : font), codes);
}

// Text in a font whose embedded program could not be read (a damaged
// stream, a program of no kind the import knows) is drawn in a stand-in face,
// not in the page's letters: named in the page's report by the font, with the
// strings shown in it.
void reportStandInFace(VecState& s, const std::string& font) {
    if (s.gstate.textRenderMode == 3 || !s.textFont().programUnread) return;
    const auto name = s.fonts->fontBaseFontName.find(font);
    s.caches->report.add(ImportOmissionKind::unsupportedContent,
                         "font program " + (name != s.fonts->fontBaseFontName.end() ? name->second : font));
}

// Whether the text's font is none the page holds: a name the resources in
// force lack, an entry that is no font, a font dictionary damage lost, or
// no Tf at all. Its codes are then bytes of no known face.
bool fontHeldNowhere(const VecState& s, const std::string& font) {
    const PDFFontEntry& f = s.textFont();
    return !(f.isMono || f.style || f.widths || f.unicodeMap || f.embedded || f.type3 || f.baseFontName || f.twoByte ||
             s.fonts->fontTwoByteWithoutToUnicode.count(font) || s.fonts->fontPredefinedCMap.count(font));
}

// Text in a font the resources in force do not hold (a name their Font
// dictionary lacks, lost to damage or never there, or an entry that is no
// font) is drawn in the stand-in face, not in the page's letters: named in
// the page's report by the font's resource name, with the strings shown in
// it. Invisible text loses nothing.
void reportMissingFont(VecState& s, const std::string& font) {
    if (s.gstate.textRenderMode == 3) return;
    // A font lost to damage is named for that (reportDamagedFont).
    if (s.textFont().damage || !fontHeldNowhere(s, font)) return;
    s.caches->report.add(ImportOmissionKind::unsupportedContent,
                         font.empty() ? std::string("text without a font") : "missing font " + font);
}

// Whether the codes of a string in a font the page does not hold read as
// letters: every code a printable character of ASCII or Latin-1, as a
// producer that writes a font's text in its own letters gives them. Any other
// code (a subset's glyph numbers, two-byte codes of a composite font) stands
// for a glyph of the lost font, not for a letter the stand-in face has.
bool codesReadAsLetters(const std::string& bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const uint8_t b = uint8_t(c);
        return b < 0x20 || (b >= 0x7F && b < 0xA0);
    });
}

// Text in a font whose objects damage cut short (an unreadable or repaired
// font dictionary, descriptor, program or ToUnicode map) may not be drawn or
// read as the page has it: named in the page's report by the font's
// resource name with the damaged object, with the strings shown in it.
// Invisible text loses nothing.
void reportDamagedFont(VecState& s, const std::string& font) {
    if (s.gstate.textRenderMode == 3) return;
    const PDFFontEntry& f = s.textFont();
    if (!f.damage) return;
    s.caches->report.add(ImportOmissionKind::droppedObject, "damaged font " + font + " (" + *f.damage + ")");
}

// A graphics state, colour space, pattern or shading that damage cut short
// is named where the page uses it, whether or not what is left of it can
// still be used: `entry` is the resource's entry, null for a name the
// resources do not hold (a device colour space).
void reportDamagedResource(const PDFRun& run, const PDFObj* entry, std::string_view kind, const std::string& name) {
    if (!entry) return;
    const std::string damage = run.doc.damageOf(*entry);
    if (damage.empty()) return;
    run.state.budget->leftOut.add(ImportOmissionKind::droppedObject,
                                  "damaged " + std::string(kind) + " " + name + " (" + damage + ")");
}

// Glyphs without text that their font's encoding names read so where no
// span gives them text of its own (PDFFontTables::fontEncodingReadings).
void readByEncoding(const VecState& s, const std::string& font, std::string& text, size_t& unmapped) {
    const auto readings = s.fonts->fontEncodingReadings.find(font);
    if (readings == s.fonts->fontEncodingReadings.end() || s.actualText) return;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8Step(text, i);
        const std::string* reading =
            step.length != 0 && EmbeddedFontImport::isGlyphWithoutText(step.scalar)
                ? readings->second->find(int64_t(step.scalar - EmbeddedFontImport::kGlyphWithoutTextBase))
                : nullptr;
        if (reading) {
            out += *reading;
            if (unmapped > 0) --unmapped;
        } else {
            out.append(text, i, step.length ? step.length : 1);
        }
        i += step.length ? step.length : 1;
    }
    text = std::move(out);
}

std::optional<std::string> decodeShown(VecState& s, const std::string& bytes) {
    const std::string& font = s.gstate.textFontResource;
    size_t unmapped = 0;
    auto text = decodePDFTextString(byteSpan(bytes), font, *s.fonts, &unmapped);
    if (text) readByEncoding(s, font, *text, unmapped);
    notePDFArabicShow(s, byteSpan(bytes));
    notePDFActualTextCodes(s, byteSpan(bytes), text);
    reportUnmapped(s, font, unmapped);
    reportDrawnAsBoxes(s, font, bytes);
    reportStandInFace(s, font);
    reportMissingFont(s, font);
    reportDamagedFont(s, font);
    // Codes of a lost font that are no letters are not drawn as letters of
    // the stand-in face: the string shows nothing, as poppler shows text in
    // a font it does not find; the report names the font.
    if (text && fontHeldNowhere(s, font) && !codesReadAsLetters(bytes)) return std::nullopt;
    return text;
}

// Moves the text matrix along its x axis by an advance in text space.
void advanceText(VecState& s, double advance) {
    if (!std::isfinite(advance)) return;
    s.gstate.textMatrix.tx += advance * s.gstate.textMatrix.a;
    s.gstate.textMatrix.ty += advance * s.gstate.textMatrix.b;
}

std::shared_ptr<const PDFType3Font> type3Of(const VecState& s) {
    const PDFFontEntry& font = s.textFont();
    return font.type3 ? *font.type3 : nullptr;
}

// The codes of a shown string that the clip leaves showing, [from, to) in
// bytes, with the pen's place at `from` and the whole string's advance; none
// when the clip hides none of them (or their places are not known). A cell
// of a table clips a text longer than the cell at its edge: the glyphs beyond
// it are not drawn.
struct ClipCut {
    size_t from = 0, to = 0;
    double pen = 0, advance = 0;
};

bool boxWithin(const CGRect& inner, const CGRect& outer) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

std::optional<ClipCut> clipCut(const VecState& s, const std::string& bytes) {
    const auto& g = s.gstate;
    // Type 3 glyphs are measured in their own units: their runs are judged whole.
    if (!g.clip || bytes.empty() || !(g.textFontSize > 0) || !(g.textHorizontalScale > 0) || type3Of(s))
        return std::nullopt;
    const std::string& font = g.textFontResource;
    const PDFTextParameters params = textParameters(g);
    const auto advanceOf = [&](std::string_view b) -> std::optional<double> {
        const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(b.data()), b.size());
        const auto t = decodePDFTextString(span, font, *s.fonts);
        return finite(pdfTextAdvanceWidth(span, t ? *t : std::string(), font, *s.fonts, params));
    };
    const auto within = [&](const CGRect& box, const PDFClipRings& rings) {
        return std::any_of(rings->begin(), rings->end(), [&](const PDFClipRing& r) { return boxWithin(box, r.box); });
    };
    PDFClipRings rings;
    if (!g.clip->empty()) {
        rings = s.clipRings();
        if (!rings) return std::nullopt;
        // Most text lies well inside its clip: judged first, without decoding
        // the string, by its glyphs' widths with the most any spacing adds.
        const auto glyphs = finite(pdfTextAdvanceWidth(byteSpan(bytes), {}, font, *s.fonts, params));
        if (!glyphs) return std::nullopt;
        const double spacing =
            double(bytes.size()) * (std::fabs(g.textCharSpacing) + std::fabs(g.textWordSpacing)) * g.textHorizontalScale;
        if (within(pdfGlyphSpanBox(s, std::min(0.0, *glyphs) - spacing, std::max(0.0, *glyphs) + spacing), rings))
            return std::nullopt;
    }
    const auto whole = advanceOf(bytes);
    if (!whole || !(*whole > 0)) return std::nullopt;
    const CGRect box = pdfGlyphSpanBox(s, 0, *whole);
    if (rings && within(box, rings)) return std::nullopt;
    if (!pdfClipShowsBox(s, box)) return ClipCut{0, 0, 0, *whole};
    // Long strings are not measured code by code.
    if (bytes.size() > 1024) return std::nullopt;
    const std::vector<size_t> ends = pdfShownCodeEnds(byteSpan(bytes), font, *s.fonts);
    std::optional<size_t> first, last;
    size_t start = 0;
    double pen = 0, firstPen = 0;
    for (size_t k = 0; k < ends.size(); ++k) {
        const auto through = advanceOf(std::string_view(bytes).substr(0, ends[k]));
        if (!through) return std::nullopt;
        if (pdfClipShowsBox(s, pdfGlyphSpanBox(s, pen, *through))) {
            if (!first) {
                first = start;
                firstPen = pen;
            }
            last = ends[k];
        }
        // The next glyph follows this one's spacing.
        pen = *through + g.textCharSpacing * g.textHorizontalScale;
        start = ends[k];
    }
    if (!first) return ClipCut{0, 0, 0, *whole};
    if (*first == 0 && *last == bytes.size()) return std::nullopt;
    return ClipCut{*first, *last, firstPen, *whole};
}

void showDecodedString(VecState& s, const std::string& bytes, double sizeScale = 1);

// Type 3 text: codes whose glyph names or ToUnicode map give characters
// become runs of text, as other fonts' do; every other code is drawn from its
// glyph procedure, as a reader draws it, and the text position moves on by
// its width.
void showType3(const PDFRun& run, const std::shared_ptr<const PDFType3Font>& font, const std::string& bytes) {
    VecState& s = run.state;
    const auto& fonts = *s.fonts;
    const std::string& name = s.gstate.textFontResource;
    const auto m = fonts.fontUnicodeMaps.find(name);
    const PDFCodeTextMap* map = m != fonts.fontUnicodeMaps.end() ? m->second.get() : nullptr;
    const auto w = fonts.fontWidthMaps.find(name);
    const PDFCodeWidthMap* widths = w != fonts.fontWidthMaps.end() ? w->second.get() : nullptr;
    const bool invisible = s.gstate.textRenderMode == 3 || s.gstate.textRenderMode == 7;
    // Text stands upright on the page; glyphs that stand upright turned
    // over are mirrored there unless the text's or the page's matrix turns
    // them back, and are then drawn as the page shows them.
    const auto det = [](const CGAffineTransform& m) { return m.a * m.d - m.b * m.c; };
    const bool mirrored = font->turnedOver && det(s.gstate.textMatrix) * det(s.gstate.ctm) > 0;
    // Content drawn only into a picture (a soft mask's group, a pattern's
    // cell) holds no text: every glyph is drawn by its procedure there.
    const bool sized = font->textSizeScale > 0 && !mirrored && !font->drawnFromProcedures && !s.textAsOutlines;
    // Glyphs the tables give the advances the page sets them at: the rest
    // of the PDF's width follows each.
    const auto& deltas = font->setAdvanceDeltas;
    const auto moveOnBeyond = [&](size_t from, size_t to) {
        if (deltas.empty()) return;
        double delta = 0;
        for (size_t k = from; k < to; ++k)
            if (const auto d = deltas.find(uint8_t(bytes[k])); d != deltas.end()) delta += d->second;
        advanceText(s, delta / 1000 * s.gstate.textFontSize * s.gstate.textHorizontalScale);
    };
    size_t runStart = 0, drawnText = 0;
    // Glyphs of the face that damage cut are named by the font and the glyph.
    const auto fontName = [&] {
        const auto base = fonts.fontBaseFontName.find(name);
        return base != fonts.fontBaseFontName.end() && !base->second.empty() ? base->second : name;
    };
    const auto noteLost = [&](uint8_t code) {
        const auto lost = invisible ? font->lostGlyphs.end() : font->lostGlyphs.find(code);
        if (lost == font->lostGlyphs.end()) return;
        const PDFType3Font::LostGlyph& g = lost->second;
        s.caches->report.add(
            ImportOmissionKind::failedFilter,
            g.filter + " (glyph /" + g.name + " of font " + fontName() +
                (g.keptBytes > 0 ? " broken off after " + std::to_string(g.keptBytes) + " bytes" : "") + ")");
    };
    auto flush = [&](size_t end) {
        if (end > runStart) {
            showDecodedString(s, bytes.substr(runStart, end - runStart), font->textSizeScale);
            moveOnBeyond(runStart, end);
        }
        runStart = end;
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t code = uint8_t(bytes[i]);
        // A space before a run's first letter is drawn, as the glyph it is,
        // so that the run starts where its first letter does.
        if (const std::string* text = map && sized && !font->codesOutsideFace.count(code) ? map->find(code) : nullptr;
            text && !text->empty() && (i > runStart || !base::trimWhiteSpaceAndNewlines(*text).empty())) {
            noteLost(code);
            continue;
        }
        flush(i);
        runStart = i + 1;
        if (!invisible) {
            paintPDFType3Glyph(run, font, code);
            if (const std::string* text = map ? map->find(code) : nullptr;
                text && !base::trimWhiteSpaceAndNewlines(*text).empty())
                ++drawnText;
        }
        const double* width = widths ? widths->find(code) : nullptr;
        const auto& g = s.gstate;
        advanceText(s, ((width ? *width : 0) / 1000 * g.textFontSize + g.textCharSpacing +
                        (code == ' ' ? g.textWordSpacing : 0)) *
                           g.textHorizontalScale);
        moveOnBeyond(i, i + 1);
    }
    flush(bytes.size());
    // Codes with characters drawn as their glyphs' shapes show the page's
    // glyphs without its text: named in the page's report by the font.
    if (drawnText > 0 && !s.textAsOutlines) {
        const auto base = fonts.fontBaseFontName.find(name);
        s.caches->report.add(ImportOmissionKind::unsupportedContent,
                             "text drawn as shapes " + (base != fonts.fontBaseFontName.end() ? base->second : name),
                             int64_t(drawnText));
    }
}

void showArray(const PDFRun& run, const PDFArray& items);

// Content drawn only into a picture (VecState::textAsOutlines) shows its text
// as the outlines of its glyphs, filled and stroked as the render mode says,
// and moves the text position on as the PDF sets the strings and the moves
// between them. False, with nothing shown, in other content and for a Type 3
// font, whose glyphs draw themselves.
bool showAsOutlines(const PDFRun& run, const PDFArray& items) {
    VecState& s = run.state;
    if (!s.textAsOutlines || type3Of(s)) return false;
    const VecState::GraphicsState& g = s.gstate;
    PDFTextOutlines outlines;
    double pen = 0;
    bool shown = false;
    for (const PDFObj& item : items) {
        if (const auto n = item.asNumber()) {
            const double move = *n / -1000 * g.textFontSize * g.textHorizontalScale;
            if (std::isfinite(move)) pen += move;
        } else if (const std::string* bytes = item.asString(); bytes && !bytes->empty()) {
            // Read as any shown string is, for what the page's report says of it.
            decodeShown(s, *bytes);
            // The next string starts after the spacing the last one left out.
            if (shown) pen += g.textCharSpacing * g.textHorizontalScale;
            addPDFTextClipOutlines(s, byteSpan(*bytes), pen);
            const double advance = appendPDFTextOutlines(s, byteSpan(*bytes), outlines, pen);
            if (std::isfinite(advance)) pen += advance;
            shown = true;
        }
    }
    advanceText(s, pen);
    paintPDFTextOutlines(s, std::move(outlines));
    return true;
}

// Tj and the quote operators: a string that decodes to nothing shows nothing
// and leaves the text matrix where it is.
void showString(const PDFRun& run, const std::optional<std::string>& bytes) {
    if (!bytes) return;
    if (const auto font = type3Of(run.state)) return showType3(run, font, *bytes);
    if (run.state.textAsOutlines && showAsOutlines(run, PDFArray{PDFObj::makeString(*bytes)})) return;
    // A string whose clusters are drawn with glyphs of their own is shown
    // as the array of it alone, which parts it into runs for them; under
    // character spacing too, which the array's strings move on by as the
    // string does (a word processor sets a spacing of a ten-thousandth of
    // an em on nearly every string).
    const VecState::GraphicsState& g = run.state.gstate;
    if (g.textWordSpacing == 0 && g.textHorizontalScale == 1 && g.textFontSize > 0 && !run.state.actualText &&
        pdfFontDrawsClusters(run.state))
        if (const PDFArray items{PDFObj::makeString(*bytes)}; pdfClusterRuns(run.state, items))
            return showArray(run, items);
    showDecodedString(run.state, *bytes);
}

void showDecodedText(VecState& s, const std::string& bytes, const std::string& text, double sizeScale);

// A space far wider than a word space (a running head set as one string whose
// word spacing carries its middle part across the page) is a move, not a word
// break: the text either side of it becomes a run of its own, each where the
// PDF sets it, as a wide kerning gap parts a TJ array. False, with nothing
// shown, when the string holds no such space or its pieces' places are not
// known.
bool showApartAtWideSpaces(VecState& s, const std::string& bytes, const std::string& text) {
    const VecState::GraphicsState& g = s.gstate;
    if (!(g.textFontSize > 0) || !(g.textHorizontalScale > 0)) return false;
    const SpaceAdvances own = ownSpaceAdvances(s, bytes, text);
    if (own.at.size() != own.spaces.size()) return false;
    const std::string& font = g.textFontResource;
    const auto advanceOf = [&](const std::string& b) -> std::optional<double> {
        const auto t = decodePDFTextString(byteSpan(b), font, *s.fonts);
        return finite(pdfTextAdvanceWidth(byteSpan(b), t ? *t : std::string(), font, *s.fonts, textParameters(g)));
    };
    struct Piece {
        std::string bytes, text;
        double pen = 0;
    };
    std::vector<Piece> pieces;
    size_t from = 0;
    const auto cut = [&](size_t end) {
        if (end > from) {
            Piece p{bytes.substr(from, end - from), {}, 0};
            const auto t = decodePDFTextString(byteSpan(p.bytes), font, *s.fonts);
            if (t && !t->empty()) {
                p.text = *t;
                if (from > 0) {
                    // The glyph before the piece is followed by its spacing.
                    const auto before = advanceOf(bytes.substr(0, from));
                    if (!before) return false;
                    p.pen = *before + g.textCharSpacing * g.textHorizontalScale;
                }
                pieces.push_back(std::move(p));
            }
        }
        return true;
    };
    bool any = false;
    for (size_t k = 0; k < own.spaces.size(); ++k) {
        if (!(own.spaces[k] >= 0) || !pdfTextSetApart(own.spaces[k], g.textFontSize)) continue;
        if (!cut(own.at[k])) return false;
        from = own.at[k] + 1;
        any = true;
    }
    if (!any || !cut(bytes.size())) return false;
    const auto whole = advanceOf(bytes);
    if (!whole || pieces.empty()) return false;
    const CGAffineTransform start = s.gstate.textMatrix;
    for (const Piece& p : pieces) {
        s.gstate.textMatrix = start;
        advanceText(s, p.pen);
        showDecodedText(s, p.bytes, p.text, 1);
    }
    s.gstate.textMatrix = start;
    advanceText(s, *whole);
    return true;
}

void showDecodedString(VecState& s, const std::string& bytes, double sizeScale) {
    if (const auto cut = clipCut(s, bytes)) {
        const CGAffineTransform start = s.gstate.textMatrix;
        if (cut->to > cut->from) {
            advanceText(s, cut->pen);
            const std::string part = bytes.substr(cut->from, cut->to - cut->from);
            if (const auto text = decodeShown(s, part)) showDecodedText(s, part, *text, sizeScale);
        }
        s.gstate.textMatrix = start;
        advanceText(s, cut->advance);
        return;
    }
    const auto text = decodeShown(s, bytes);
    if (!text) return;
    if (sizeScale == 1 && showApartAtWideSpaces(s, bytes, *text)) return;
    showDecodedText(s, bytes, *text, sizeScale);
}

// The letter spacing of the face that draws a string's character spacing
// itself (pdfCharSpacingFace), when the page's tables copied one for it; 0
// otherwise. Only a string shown on its own: an array's strings are spaced
// by its moves as well.
double charSpacingDrawnByFace(const VecState& s, const std::string& bytes) {
    const auto& g = s.gstate;
    const double spacing = pdfCharSpacingFaceSpacing(*s.fonts, g.textFontResource, g.textFontSize,
                                                     g.textCharSpacing, g.textHorizontalScale);
    return pdfCharSpacingFace(*s.fonts, g.textFontResource, g.textFontSize, g.textMatrix, g.textHorizontalScale,
                              spacing, bytes)
               ? spacing
               : 0;
}

void showDecodedText(VecState& s, const std::string& bytes, const std::string& text, double sizeScale) {
    const std::string& font = s.gstate.textFontResource;
    // A string its character spacing spaces is drawn in a face that takes
    // that spacing in, when there is one.
    struct DrawnSpacing {
        VecState& s;
        double before;
        ~DrawnSpacing() { s.textArraySpacing = before; }
    } drawnSpacing{s, s.textArraySpacing};
    if (s.textArraySpacing == 0)
        if (const double spacing = charSpacingDrawnByFace(s, bytes); spacing != 0) s.textArraySpacing = spacing;
    struct BeyondNarrowedFace {
        VecState& s;
        bool before;
        ~BeyondNarrowedFace() { s.textBeyondNarrowedFace = before; }
    } beyondNarrowedFace{s, s.textBeyondNarrowedFace};
    s.textBeyondNarrowedFace = !pdfSetAdvanceFaceHolds(*s.fonts,
                                                       pdfSetAdvanceFace(*s.fonts, font, s.gstate.textFontSize,
                                                                         s.gstate.textMatrix,
                                                                         s.gstate.textHorizontalScale,
                                                                         s.textArraySpacing),
                                                       font, std::string_view(bytes));
    const auto advance = finite(pdfTextAdvanceWidth(byteSpan(bytes), text, font, *s.fonts, textParameters(s.gstate)));
    addPDFTextClipOutlines(s, byteSpan(bytes));
    notePDFTextInk(s, byteSpan(bytes));
    // A Type 3 glyph draws itself; other fonts' outlines are stroked here.
    std::vector<VecState::Subpath> outlines;
    if (!type3Of(s)) appendPDFTextStrokeOutlines(s, byteSpan(bytes), outlines);
    SpacedText spaced = spacedText(s, bytes, text);
    const std::string& shown = spaced.text;
    SpaceAdvances& own = spaced.advances;
    // Glyphs the face draws at the advances the page sets: what the PDF moves
    // on beyond them goes to the space after their word.
    if (const auto deltas = pdfSetAdvanceWordDeltas(
            *s.fonts,
            pdfSetAdvanceFace(*s.fonts, font, s.gstate.textFontSize, s.gstate.textMatrix, s.gstate.textHorizontalScale),
            font, bytes, shown, s.gstate.textFontSize * s.gstate.textHorizontalScale);
        !deltas.empty()) {
        const size_t n = deltas.size();
        if (own.words.size() == n)
            for (size_t k = 0; k < n; ++k)
                if (own.words[k] >= 0) own.words[k] = std::max(own.words[k] - deltas[k], 0.0);
        if (own.spaces.size() + 1 == n)
            for (size_t k = 0; k + 1 < n; ++k)
                if (own.spaces[k] >= 0) own.spaces[k] = std::max(own.spaces[k] + deltas[k], 0.0);
        own.kern += deltas.back();
    }
    // Glyphs of another size than the usual em are text of that size; the
    // advance is the font's own.
    const double size = s.gstate.textFontSize;
    if (sizeScale != 1) s.gstate.textFontSize = size * sizeScale;
    // A run drawn past its advance by the spacing after its last glyph
    // reaches to where the next string starts (SpacingAfterLastGlyph moves
    // the text position on by that spacing once the string is shown).
    const double past = advance && std::isfinite(spaced.drawnPastAdvance) ? spaced.drawnPastAdvance : 0;
    const double pastBefore = s.textDrawnPast;
    s.textDrawnPast = past;
    showPDFText(shown, advance ? std::optional<double>(*advance + past) : advance, s,
                sizeScale == 1 ? &own.spaces : nullptr, sizeScale == 1 ? own.kern : 0,
                sizeScale == 1 ? &own.words : nullptr,
                sizeScale == 1 && startsWithOtherBlank(shown) ? blankAdvance(s, bytes, false) : -1,
                sizeScale == 1 && endsWithOtherBlank(shown) ? blankAdvance(s, bytes, true) : -1);
    s.textDrawnPast = pastBefore;
    if (past != 0) advanceText(s, -past);
    s.gstate.textFontSize = size;
    strokePDFTextOutlines(s, std::move(outlines));
}

// Where the glyphs of each word of an array lie from where the layout draws
// them. The layout draws a word in a face the PDF embeds at the face's
// advances (the PDF's widths) from the word's start, while the PDF moves
// each glyph by the kerning before it; a writer that sets its glyphs at
// advances of its own (a browser's print, at whole pixels of its screen
// size) leaves every glyph of a long word further off than the one before
// it. Each word but the first is shifted by the median of its glyphs'
// offsets, which roughly halves the farthest glyph's, through the gaps
// either side of it: the space before it takes the shift, the one after it
// (or the kerning after the run's last space) gives it back, so the next
// word starts where it did. `offsets`: for each word of the text being
// gathered, the kerning before each of its glyphs since the word started,
// one word after another; `starts`: where each word but the first starts
// there. (Every array gathers them: kept flat, a word costs no list of its
// own.)
struct WordDrifts {
    std::vector<double> offsets;
    std::vector<size_t> starts;
    // Words whose kerning the space after them could not take up: the line
    // they are drawn in is made smaller to take it up, which leaves them
    // placed across their glyphs already. Words beyond its end are not.
    std::vector<bool> tight;
    bool usable = true;

    size_t words() const { return starts.size() + 1; }
    void glyphs(size_t n, double kern) { offsets.insert(offsets.end(), n, kern); }
    void space() { starts.push_back(offsets.size()); }
    void tighten(size_t word) {
        if (word >= words()) return;
        if (tight.size() <= word) tight.resize(words(), false);
        tight[word] = true;
    }
    bool isTight(size_t word) const { return word < tight.size() && tight[word]; }
    void clear(bool use) {
        offsets.clear();
        starts.clear();
        tight.clear();
        usable = use;
    }
    // The pieces of `text` between its spaces, each glyph of the first at
    // `kern`, those of the others at none.
    void piece(const std::string& text, double kern) {
        size_t from = 0;
        for (size_t at = text.find(' ');; at = text.find(' ', at + 1)) {
            const std::string_view part = std::string_view(text).substr(from, at == std::string::npos ? at : at - from);
            size_t n = 0;
            for (size_t i = 0; i < part.size(); ++i) n += (static_cast<unsigned char>(part[i]) & 0xC0) != 0x80;
            glyphs(n, from == 0 ? kern : 0);
            if (at == std::string::npos) break;
            space();
            from = at + 1;
        }
    }
    void apply(std::vector<double>& gaps, double& kern) const {
        if (!usable || words() != gaps.size() + 1) return;
        std::vector<double> v;  // one word's offsets, reused: the median reorders them
        for (size_t j = 1; j < words(); ++j) {
            const size_t from = starts[j - 1], to = j < starts.size() ? starts[j] : offsets.size();
            if (from == to) continue;
            v.assign(offsets.begin() + std::ptrdiff_t(from), offsets.begin() + std::ptrdiff_t(to));
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            const double h = v[v.size() / 2];
            if (!std::isfinite(h) || h == 0 || !(gaps[j - 1] >= 0) || !(gaps[j - 1] + h > 0)) continue;
            if (isTight(j - 1) || isTight(j)) continue;
            if (j < gaps.size() && !(gaps[j] - h > 0)) continue;
            gaps[j - 1] += h;
            if (j < gaps.size()) gaps[j] -= h;
            else kern -= h;
        }
    }
};

// Whether an array's pieces are set from right to left: every piece that
// advances ends about where the one before it starts (within half the size),
// so that each stands to the left of the last. Pieces of no advance (marks
// set over a letter) say nothing either way.
template <typename Piece>
bool pdfPiecesSetBackwards(const std::vector<Piece>& pieces, double size) {
    const Piece* before = nullptr;
    size_t steps = 0;
    for (const Piece& p : pieces) {
        if (!(p.width > 0) || !std::isfinite(p.pen)) continue;
        if (before) {
            const double end = p.pen + p.width;
            if (!(p.pen < before->pen) || !(std::fabs(before->pen - end) <= 0.5 * size)) return false;
            ++steps;
        }
        before = &p;
    }
    return steps > 0;
}

// How many of an array's pieces from `from` on are set from right to left,
// as pdfPiecesSetBackwards tells: a writer that shapes a line of mixed
// directions may show the end of a right-to-left run (the space before a
// Latin word and the bracket or hyphens beside it, each moved back to the
// left of the one before) and go on with the Latin word. 0 unless at least
// two pieces do so, each of an advance, none with a left-to-right letter (an
// accent moved back over its letter is not such a run).
template <typename Piece>
size_t pdfPiecesSetBackwardsFrom(const std::vector<Piece>& pieces, size_t from, double size) {
    const auto leftToRight = [](std::string_view text) {
        for (size_t i = 0; i < text.size();) {
            const base::Utf8Step step = base::utf8Step(text, i);
            if (step.length == 0) return true;
            if (u_charDirection(UChar32(step.scalar)) == U_LEFT_TO_RIGHT) return true;
            i += step.length;
        }
        return false;
    };
    size_t n = from;
    for (; n < pieces.size(); ++n) {
        const Piece& p = pieces[n];
        if (!(p.width > 0) || !std::isfinite(p.pen) || leftToRight(p.text)) break;
        if (n > from) {
            const Piece& before = pieces[n - 1];
            if (!(p.pen < before.pen) || !(std::fabs(before.pen - (p.pen + p.width)) <= 0.5 * size)) break;
        }
    }
    return n - from >= 2 ? n - from : 0;
}

// The same for an array's first pieces, when at least one piece follows them.
template <typename Piece>
size_t pdfLeadingPiecesSetBackwards(const std::vector<Piece>& pieces, double size) {
    const size_t n = pdfPiecesSetBackwardsFrom(pieces, 0, size);
    return n < pieces.size() ? n : 0;
}

// A move between a mark and the glyph it sits on of at least this share of
// the size is the writer's placing of the mark, not its rounding; a piece
// narrower than this share holds marks only.
constexpr double kMarkMoveApart = 0.03;
constexpr double kMarkPieceWidth = 0.1;

// How far, in ems, a word may be moved back into the one before it and
// still go on with it: farther, the lines of a page no longer join either
// (the assembly's bound on their overlap).
constexpr double kWordOverlapApart = 0.45;

// How far, in ems, text set without spaces may be moved from the glyph
// before it and still go on with it: no space can take a move up there, and
// a writer that sets a full-width punctuation mark half as wide (Word, for
// Chinese and Japanese) moves the text after it back by half an em; one
// that justifies such text (XeTeX) sets a comma narrower by a fifth of an
// em or so. The moves of a few thousandths a writer spreads a line's
// justification over stay kerning of the run.
constexpr double kUnspacedMoveApart = 0.1;
// A move between two strings of Arabic wider than this share of the size
// sets their words apart, as the letters' forms are gathered.
constexpr double kArabicWordMove = 0.1;

// The last character of a text that is not empty.
char32_t lastScalarOf(std::string_view text) {
    size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return base::utf8Step(text, at).scalar;
}

// Whether a piece moved back by `move` (negative) over the piece before it
// is a word of its own set over that word's end: both hold two characters
// or more, letters or digits at the end and start where they meet (an
// accent or a mark is one glyph, or a sign after the letters it is drawn
// over, and a sign kerned back to its letter is no word), and it starts past the first half of that word (a word
// printed twice over itself starts where it does).
bool overlappedWord(std::string_view before, std::string_view piece, double beforeWidth, double move) {
    // Not a modifier letter: TeX's circumflex and caron read as those.
    const auto wordLike = [](char32_t c) {
        return (U_GET_GC_MASK(UChar32(c)) & ((U_GC_L_MASK & ~U_GC_LM_MASK) | U_GC_N_MASK)) != 0;
    };
    const auto twoOrMore = [](std::string_view t) { return !t.empty() && base::utf8Step(t, 0).length < t.size(); };
    if (!twoOrMore(before) || !twoOrMore(piece) || !std::isfinite(beforeWidth)) return false;
    size_t at = before.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(before[at]) & 0xC0) == 0x80) --at;
    if (!wordLike(base::utf8Step(before, at).scalar) || !wordLike(base::utf8Step(piece, 0).scalar)) return false;
    return -move < 0.5 * beforeWidth;
}

// Whether a piece moved back by `move` (negative) starts inside the last
// glyph before it, of advance `lastAdvance`, a tenth of an em or more past
// where that glyph starts: the number a sign encloses (an Arabic end of
// ayah), set after it and moved back into it. Not a mark, nor an accent:
// the piece starts with a letter, a digit or a glyph the map leaves unread,
// and the glyph before it is no accent (TeX's, which it sets its letter
// under) but a sign, a letter, a digit or such a glyph.
bool enclosedInGlyphBefore(std::string_view before, std::string_view piece, double pieceWidth, double lastAdvance,
                           double move, double size) {
    if (before.empty() || piece.empty() || !std::isfinite(lastAdvance) || !std::isfinite(move) ||
        !(pieceWidth >= 0.1 * size))
        return false;
    const auto kind = U_GET_GC_MASK(UChar32(base::utf8Step(piece, 0).scalar));
    if ((kind & ((U_GC_L_MASK & ~U_GC_LM_MASK) | U_GC_N_MASK | U_GC_CO_MASK)) == 0) return false;
    const auto sign = U_GET_GC_MASK(UChar32(lastScalarOf(before)));
    if ((sign & ((U_GC_L_MASK & ~U_GC_LM_MASK) | U_GC_N_MASK | U_GC_CO_MASK | U_GC_CF_MASK | U_GC_SO_MASK)) == 0)
        return false;
    const double into = lastAdvance + move;
    return -move > kWordOverlapApart * size && into >= kUnspacedMoveApart * size;
}

// TJ: one run for the array; kerning numbers move. Many writers (TeX among
// them) set the space between words as a large negative kerning number
// instead of a space glyph, so a gap that would separate the strings shown
// one by one puts one space into the text. A gap far wider than a word space
// (axis labels and table cells set in one array), or a move back as far,
// starts a run of its own at its place, when the font gives the widths to
// find that place. Fonts without accented letters have the accent drawn as
// a glyph of its own and moved over the letter by kerning; such an accent
// joins that letter.
void showArrayRuns(const PDFRun& run, const PDFArray& items, std::vector<VecState::Subpath>& outlines,
                   const PDFClusterRuns* clusterRuns = nullptr) {
    VecState& s = run.state;
    if (const auto type3 = type3Of(s)) {
        // Glyphs drawn one by one: each kerning number moves the position.
        for (const PDFObj& item : items) {
            if (const auto n = item.asNumber()) {
                advanceText(s, *n / -1000 * s.gstate.textFontSize * s.gstate.textHorizontalScale);
            } else if (const std::string* bytes = item.asString()) {
                showType3(run, type3, *bytes);
            }
        }
        return;
    }
    const std::string& font = s.gstate.textFontResource;
    // Under a negative size the glyphs turn half round and the string runs
    // backwards: gaps are judged in its own direction.
    const double size = std::fabs(s.gstate.textFontSize);
    const double direction = s.gstate.textFontSize < 0 ? -1 : 1;
    struct Piece {
        std::string text;
        double gapBefore = 0;
        double width = 0;  // 0 when the font gives no advance
        double pen = 0;    // where the piece starts, from the run's start
        std::vector<double> spaces{};  // what each of its own spaces advances
        std::vector<double> words{};   // the advance before each and after the last
        double kern = 0;               // the character spacing inside its last word
        // What the PDF moves on beyond the face's advances after each word's
        // glyphs, for a face that draws them at advances the page sets.
        std::vector<double> faceDeltas{};
        // The kerning a face given the page's pair kerning draws before the
        // piece's first glyph, which belongs to the word it goes on with.
        double faceKern = 0;
        size_t clusterRun = 0;  // the run of clusterRuns the piece is drawn in
        double lastAdvance = NAN;  // the advance of its last glyph, by the PDF's widths
        // The piece starts a run of its own where the PDF sets it, whatever
        // its gap: text of another font is drawn between it and the piece
        // before it.
        bool apartBefore = false;
        // Its glyphs are marks the array sets back over the letter before
        // them, each drawn in a copy of the face that moves it so.
        bool drawnSetBack = false;
        size_t arrayString = 0;  // its place among the array's strings
    };
    // Room for the array's pieces, and for the glyphs and words they hold as
    // far as their bytes and moves tell.
    size_t strings = 0, bytesShown = 0, moves = 0;
    for (const PDFObj& item : items) {
        if (item.isString()) {
            ++strings;
            bytesShown += item.asString()->size();
        } else if (item.isNumber()) {
            ++moves;
        }
    }
    std::vector<Piece> pieces;
    pieces.reserve(strings);
    // The face the array's glyphs are drawn in, when it takes the advances the page sets them at.
    // Letters spaced by a move after each glyph are drawn in a copy of the
    // face that spaces them so, when the page's tables made one.
    struct ArraySpacing {
        VecState& s;
        double before;
        ~ArraySpacing() { s.textArraySpacing = before; }
    } arraySpacing{s, s.textArraySpacing};
    s.textArraySpacing = pdfArrayLetterSpacing(
        *s.fonts, font, items,
        s.gstate.textCharSpacing == 0 && s.gstate.textWordSpacing == 0 && s.gstate.textHorizontalScale == 1 &&
            s.gstate.textFontSize > 0);
    const PDFSetAdvanceFace* setFace = pdfSetAdvanceFace(*s.fonts, font, s.gstate.textFontSize, s.gstate.textMatrix,
                                                         s.gstate.textHorizontalScale, s.textArraySpacing);
    if (s.textArraySpacing != 0 && !pdfSetAdvanceFaceHolds(*s.fonts, setFace, font, items)) {
        s.textArraySpacing = 0;
        setFace = pdfSetAdvanceFace(*s.fonts, font, s.gstate.textFontSize, s.gstate.textMatrix,
                                    s.gstate.textHorizontalScale);
    }
    // An array shown under character spacing is drawn in the copy of the
    // face that takes that spacing in, as a string is, when the copy holds
    // every code of the array: the face then draws the spacing after each
    // glyph, the last one of each string as well. Not where the array is
    // drawn in another copy already (one narrowed to its text matrix, one at
    // the advances the page sets), nor in a face the page kerns where the
    // array takes the spacing back by a move or its letters stand a word
    // space apart (pdfArrayKeepsKernedFace): the copy carries neither. A face the page kerns draws no spacing,
    // though: an array that takes none back is drawn in the copy, its
    // spacing kept and its own kerning lost, a point or so where the
    // spacing was several. Nor where the array moves many of its glyphs itself
    // (a distiller places nearly every glyph of a justified line so, with a
    // spacing of a few thousandths besides): its glyphs stand where those
    // moves put them, not where a spacing would. A move of a unit or so is
    // rounding, no glyph placed (pdfArrayPlacingMoves).
    bool faceDrawsCharSpacing = false;
    // (A font drawn in a slot's system face has a copy at its listed widths;
    // one that takes the spacing in as well is taken before it.)
    const bool slotCopy = setFace && setFace->spacing == 0 && setFace->narrowed == 0 &&
                          !(s.textFont().embedded && *s.textFont().embedded);
    if ((!setFace || slotCopy) && s.textArraySpacing == 0 && s.gstate.textCharSpacing != 0 && !type3Of(s) &&
        4 * pdfArrayPlacingMoves(items) <= bytesShown / (s.textFont().twoByte ? 2 : 1)) {
        const auto& g = s.gstate;
        const double spacing =
            pdfCharSpacingFaceSpacing(*s.fonts, font, g.textFontSize, g.textCharSpacing, g.textHorizontalScale);
        const PDFSetAdvanceFace* spaced = nullptr;
        bool all = spacing != 0 && (!s.fonts->fontPairKerns.count(font) ||
                                    !pdfArrayKeepsKernedFace(items, spacing,
                                                             g.textCharSpacing * g.textHorizontalScale,
                                                             g.textFontSize));
        for (const PDFObj& item : items)
            if (const std::string* bytes = item.asString(); all && bytes) {
                const PDFSetAdvanceFace* f = pdfCharSpacingFace(*s.fonts, font, g.textFontSize, g.textMatrix,
                                                                g.textHorizontalScale, spacing, *bytes);
                all = f && (!spaced || f == spaced);
                spaced = f;
            }
        if (all && spaced) {
            s.textArraySpacing = spacing;
            setFace = spaced;
            faceDrawsCharSpacing = true;
        }
    }
    // Such a face draws the spacing after the array's last glyph too.
    struct DrawnPast {
        VecState& s;
        double before;
        ~DrawnPast() { s.textDrawnPast = before; }
    } drawnPast{s, s.textDrawnPast};
    if (faceDrawsCharSpacing) s.textDrawnPast = s.gstate.textCharSpacing * s.gstate.textHorizontalScale;
    struct BeyondNarrowedFace {
        VecState& s;
        bool before;
        ~BeyondNarrowedFace() { s.textBeyondNarrowedFace = before; }
    } beyondNarrowedFace{s, s.textBeyondNarrowedFace};
    s.textBeyondNarrowedFace = !pdfSetAdvanceFaceHolds(*s.fonts, setFace, font, items);
    // Clusters drawn with glyphs of their own are drawn in runs of their own,
    // in copies of the face at the advances the page sets, when it has one.
    // So are those of a narrowed copy that does not hold them (it is cut
    // down to the glyphs its characters reach): the array is drawn in the
    // face as it came then, which draws a cluster's letters as boxes.
    if (!clusterRuns && (!setFace || setFace->advanceOfGlyph || s.textBeyondNarrowedFace) && s.textArraySpacing == 0 &&
        s.gstate.textFontSize > 0 && !s.actualText)
        if (const auto runs = pdfClusterRuns(s, items)) return showArrayRuns(run, runs->items, outlines, &*runs);
    double sum = 0, gap = 0, spacingAfter = 0;
    bool contributed = false, started = false, allWidths = true;
    // The last string shown that holds a glyph: a face given the page's
    // pair kerning draws the move between its last glyph and the next
    // string's first itself.
    const std::string* shownBefore = nullptr;
    // A move before the first string places the run, as a move by Td would;
    // it is no part of the run's width. An array of moves alone moves nothing.
    double leading = 0;
    // Moves that set a glyph of no advance (a mark) back over the letter
    // before it: a writer that shapes its text places each mark so and the
    // next cluster where the glyphs' own advances end (by a move back, or a
    // position of its own), so the moves not undone within the array are no
    // part of the run's width: the layout draws the cluster at its glyphs'
    // advances, and the next run from where they end. They stay kerning of
    // the word, and the PDF's position still moves by them. A mark shown on
    // a glyph beside the text (a dotted circle) is left as drawn: the text
    // that stands for the pair may be the mark's alone.
    double markMoves = 0;
    // What of the move before the next string undid them: it returns to
    // where the letter under the marks ended, no move between words.
    double markMovesUndone = 0;
    bool afterLetter = false;  // the last string ends with a letter and its marks
    const PDFFontEntry& entry = s.textFont();
    const PDFCodeWidthMap* codeWidths = entry.widths && *entry.widths ? entry.widths->get() : nullptr;
    const auto startsWithMark = [&](size_t k) {
        if (!codeWidths || k >= items.size()) return false;
        const std::string* bytes = items[k].asString();
        const size_t step = entry.twoByte ? 2 : 1;
        if (!bytes || bytes->size() < step) return false;
        const double* width = codeWidths->widthOf(pdfCodeAt(*bytes, 0, step));
        return width && *width == 0;
    };
    // Whether the strings are set from right to left, told before they are
    // shown from their codes' widths and the moves between them, so that the
    // letters they join are gathered as they are seen.
    struct Backwards {
        PDFArabicDrawing& drawing;
        ~Backwards() { drawing.shownBackwards = false; }
    } backwards{s.arabicDrawing};
    if (direction > 0 && strings > 1) {
        std::vector<Piece> placed;
        double pen = 0;
        bool begun = false;
        for (const PDFObj& item : items) {
            if (const auto n = item.asNumber()) {
                if (begun) pen += *n / -1000 * size * s.gstate.textHorizontalScale;
            } else if (const std::string* bytes = item.asString(); bytes && !bytes->empty()) {
                const auto w = pdfTextAdvanceWidth(byteSpan(*bytes), std::string(), entry.widths, entry.unicodeMap,
                                                   textParameters(s.gstate));
                if (!w || !std::isfinite(*w)) {
                    placed.clear();
                    break;
                }
                begun = true;
                placed.push_back({{}, 0, *w, pen});
                pen += *w;
            }
        }
        s.arabicDrawing.shownBackwards = pdfPiecesSetBackwards(placed, size);
        if (s.arabicDrawing.shownBackwards) notePDFArabicBackwardArray(s, items);
    }
    if (!s.arabicDrawing.shownBackwards) notePDFArabicSpacedArray(s, items);
    // Marks the array sets back over their letters outside a span are drawn
    // moved so in a copy of the face, each read as a character of its own
    // and one way in an array, wherever the array's objects hold them, when
    // the map reads none of them as a sign (noteSetBackMarks): where it sets
    // one character back by moves that differ, or draws it with two glyphs,
    // none is. A mark no copy draws so is left out (0).
    std::vector<double> markSetBacks;
    if (direction > 0 && !s.actualText) {
        markSetBacks = pdfMarkSetBacks(s, items);
        std::map<char32_t, std::pair<uint16_t, long>> drawnAs;
        size_t at = 0;
        bool clash = false;
        forEachPDFArrayStep(
            items, entry.twoByte ? 2 : 1, [](double) {},
            [&](uint32_t code) {
                if (at < markSetBacks.size() && markSetBacks[at] != 0) {
                    if (const auto reading = pdfSetBackMarkReading(s, code)) {
                        const std::pair<uint16_t, long> way{
                            reading->second,
                            std::lround(markSetBacks[at] / PDFArabicDrawing::ClusterGlyphs::kSetBackStep)};
                        const auto [known, fresh] = drawnAs.emplace(reading->first, way);
                        clash |= (!fresh && known->second != way) ||
                                 (U_GET_GC_MASK(static_cast<UChar32>(reading->first)) & U_GC_M_MASK) != 0;
                    } else {
                        markSetBacks[at] = 0;
                    }
                }
                ++at;
            });
        if (clash || at != markSetBacks.size()) markSetBacks.clear();
    }
    size_t codesBefore = 0;  // codes of the array's strings before the one shown
    struct ArrayStrings {
        PDFArabicDrawing& drawing;
        size_t before;
        ~ArrayStrings() { drawing.arrayStringsShown = before; }
    } arrayStrings{s.arabicDrawing, s.arabicDrawing.arrayStringsShown};
    s.arabicDrawing.arrayStringsShown = 0;
    for (size_t index = 0; index < items.size(); ++index) {
        const PDFObj& item = items[index];
        if (const auto n = item.asNumber()) {
            if (!started) {
                leading += *n / -1000 * size * s.gstate.textHorizontalScale;
                continue;
            }
            const double move = *n / -1000 * size * s.gstate.textHorizontalScale;
            sum += move;
            contributed = true;
            if (direction > 0 && afterLetter && std::isfinite(move) &&
                std::fabs(move) <= size * s.gstate.textHorizontalScale && startsWithMark(index + 1)) {
                markMoves += move;
            } else if (std::isfinite(move) && markMoves != 0 && (move > 0) != (markMoves > 0)) {
                // The move back to where the letter's glyph ends, before the
                // next glyph of an advance, undoes them.
                const double undone = move > 0 ? std::min(move, -markMoves) : std::max(move, -markMoves);
                markMoves += undone;
                markMovesUndone += undone;
            }
            gap += move;
        } else if (const std::string* bytes = item.asString()) {
            const size_t codeStep = entry.twoByte ? 2 : 1, firstCode = codesBefore;
            codesBefore += bytes->size() / codeStep;
            const bool setBack =
                !markSetBacks.empty() && codesBefore > firstCode && codesBefore <= markSetBacks.size() &&
                std::all_of(markSetBacks.begin() + ptrdiff_t(firstCode), markSetBacks.begin() + ptrdiff_t(codesBefore),
                            [](double b) { return b != 0; });
            s.arabicDrawing.leadingMove = started ? 0 : leading;
            s.arabicDrawing.moveBefore =
                started ? (gap - markMovesUndone + (faceDrawsCharSpacing ? 0 : spacingAfter)) * direction : 0;
            // An item of the runs may have its text given (PDFClusterRuns::textOfItem).
            const auto given =
                clusterRuns ? clusterRuns->textOfItem.find(index) : std::map<size_t, std::string>::const_iterator{};
            const bool textGiven = clusterRuns && given != clusterRuns->textOfItem.end();
            auto piece =
                textGiven && bytes->empty() ? std::optional<std::string>(given->second) : decodeShown(s, *bytes);
            if (textGiven && piece) *piece = given->second;
            s.arabicDrawing.leadingMove = 0;
            s.arabicDrawing.moveBefore = 0;
            ++s.arabicDrawing.arrayStringsShown;
            if (!piece) continue;
            const bool shownAny = !piece->empty();
            if (shownAny) {
                bool marksOnly = true;
                uint32_t lastKind = 0;
                for (size_t i = 0; i < piece->size();) {
                    const base::Utf8Step step = base::utf8Step(*piece, i);
                    if (step.length == 0) break;
                    lastKind = U_GET_GC_MASK(static_cast<UChar32>(step.scalar));
                    marksOnly = marksOnly && (lastKind & U_GC_M_MASK);
                    i += step.length;
                }
                afterLetter = (lastKind & U_GC_L_MASK) || (marksOnly && afterLetter);
            }
            if (!started) advanceText(s, leading);
            started = true;
            // A string's advance leaves out the character spacing after its
            // last glyph: the next string starts after it.
            if (shownAny) {
                sum += spacingAfter;
                if (!faceDrawsCharSpacing) gap += spacingAfter;
                spacingAfter = 0;
            }
            addPDFTextClipOutlines(s, byteSpan(*bytes), sum);
            appendPDFTextStrokeOutlines(s, byteSpan(*bytes), outlines, sum);
            notePDFTextInk(s, byteSpan(*bytes), sum);
            // The letters an item of no codes stands for take no advance.
            const auto w = textGiven && bytes->empty()
                               ? std::optional<double>(0)
                               : pdfTextAdvanceWidth(byteSpan(*bytes), *piece, entry.widths, entry.unicodeMap,
                                                     textParameters(s.gstate));
            if (shownAny) {
                // Not across a move that sets words apart: a space comes
                // between them; a face kerns some pairs tighter than it sets any apart.
                const double unit = size * s.gstate.textHorizontalScale;
                double faceKern = 0;
                if (shownBefore && direction > 0 && gap <= 0.15 * unit && gap >= -0.3 * unit)
                    faceKern = pdfFacePairKern(*s.fonts, font, *shownBefore, *bytes, setFace) / 1000 * unit;
                gap -= faceKern;
                shownBefore = bytes;
                // The piece's text is its own from here on.
                SpacedText spaced = spacedText(s, *bytes, std::move(*piece));
                std::vector<double> deltas =
                    pdfSetAdvanceWordDeltas(*s.fonts, faceDrawsCharSpacing ? nullptr : setFace, font, *bytes,
                                            spaced.text, s.gstate.textFontSize * s.gstate.textHorizontalScale);
                pieces.push_back({std::move(spaced.text), gap * direction, w && std::isfinite(*w) ? *w : 0, sum,
                                  std::move(spaced.advances.spaces), std::move(spaced.advances.words),
                                  spaced.advances.kern, std::move(deltas), faceKern,
                                  clusterRuns ? clusterRuns->runOfItem[index] : 0});
                pieces.back().drawnSetBack = setBack;
                pieces.back().arrayString = s.arabicDrawing.arrayStringsShown - 1;
                if (codeWidths && bytes->size() >= codeStep)
                    if (const double* last = codeWidths->widthOf(pdfCodeAt(*bytes, bytes->size() - codeStep, codeStep)))
                        pieces.back().lastAdvance = *last / 1000 * size * s.gstate.textHorizontalScale;
                gap = 0;
                markMovesUndone = 0;
            }
            if (w) {
                sum += *w;
                contributed = true;
                if (shownAny) spacingAfter = s.gstate.textCharSpacing * s.gstate.textHorizontalScale;
            } else {
                allWidths = false;
            }
        }
    }
    const bool placesPieces = allWidths && std::isfinite(sum);
    // A writer that shapes right-to-left text may show a word's glyphs in
    // reading order, each moved back to the left of the one before it. The
    // run is gathered as it is seen, from its leftmost glyph on, as other
    // writers show such text (its reading order is the line's to find), and
    // starts where that glyph stands.
    const bool seenFromLeft = placesPieces && direction > 0 && pdfPiecesSetBackwards(pieces, size);
    if (seenFromLeft) {
        std::reverse(pieces.begin(), pieces.end());
        for (size_t k = 0; k < pieces.size(); ++k) {
            Piece& p = pieces[k];
            p.gapBefore = k == 0 ? 0 : p.pen - (pieces[k - 1].pen + pieces[k - 1].width);
            p.faceKern = 0;
        }
    }
    // Where an array only starts so, those first pieces are gathered as
    // they are seen, and the piece after them follows the last of them.
    const size_t leadingBackwards =
        placesPieces && direction > 0 && !seenFromLeft ? pdfLeadingPiecesSetBackwards(pieces, size) : 0;
    if (leadingBackwards > 0) {
        std::reverse(pieces.begin(), pieces.begin() + ptrdiff_t(leadingBackwards));
        for (size_t k = 0; k <= leadingBackwards; ++k) {
            Piece& p = pieces[k];
            p.gapBefore = k == 0 ? 0 : p.pen - (pieces[k - 1].pen + pieces[k - 1].width);
            p.faceKern = 0;
        }
    }
    // Further on in an array the writer may go on from a Latin word to the
    // end of the next right-to-left run in the same way (a space and the
    // bracket or quote beside it, each moved back to the left of the one
    // before), and on again to the next Latin word. Those pieces are
    // gathered as they are seen too. Where they do not meet the text before
    // them or after them, the writer has drawn the words of that run there
    // in another font: they stand apart from that text, where the PDF sets
    // them.
    if (placesPieces && direction > 0 && !seenFromLeft) {
        for (size_t k = std::max<size_t>(leadingBackwards, 1); k < pieces.size();) {
            const size_t n = pdfPiecesSetBackwardsFrom(pieces, k, size);
            if (n == 0) {
                ++k;
                continue;
            }
            std::reverse(pieces.begin() + ptrdiff_t(k), pieces.begin() + ptrdiff_t(k + n));
            for (size_t j = k; j <= k + n && j < pieces.size(); ++j) {
                Piece& p = pieces[j];
                const Piece& before = pieces[j - 1];
                p.gapBefore = p.pen - (before.pen + before.width);
                p.faceKern = 0;
                if ((j == k || j == k + n) && !(std::fabs(p.gapBefore) <= 0.2 * size)) p.apartBefore = true;
            }
            k += n;
        }
    }
    // So does one space shown alone at either end of an array in a
    // proportional font and moved half an em or more from the rest of it:
    // such a writer moves past the words of the other direction to the space
    // that follows them in reading. (A listing pads its numbers with blanks
    // shown after a move in a monospaced font, which keep their columns.)
    if (placesPieces && direction > 0 && pieces.size() >= 2 && !(entry.isMono && *entry.isMono)) {
        if (pieces.back().text == " " && !(pieces.back().gapBefore < 0.5 * size)) pieces.back().apartBefore = true;
        if (pieces.front().text == " " && !(pieces[1].gapBefore < 0.5 * size)) pieces[1].apartBefore = true;
    }
    // A line of Arabic whose words draw one joined form with different
    // glyphs (a face that picks a form's glyph by the letters around it)
    // is drawn a run per word, each in a copy of the face that reaches the
    // glyphs its own strings drew; the line joins them again.
    const std::optional<size_t> wordsCluster =
        placesPieces && direction > 0 && !seenFromLeft && leadingBackwards == 0 && !clusterRuns && !s.actualText &&
                pieces.size() >= 2 && pdfArabicArrayDrawsFormsTwoWays(s.arabicDrawing)
            ? s.arabicDrawing.stringCluster
            : std::nullopt;
    if (wordsCluster)
        for (size_t k = 1; k < pieces.size(); ++k) {
            // A mark the array sets back over its letter and then moves on
            // past, back to where that letter ended (<letters> 218 <damma>
            // -218 <letter>), stands inside its word: the move after it
            // only returns to the word's pen.
            const Piece& before = pieces[k - 1];
            const bool pastMarkSetBack = k >= 2 && std::isfinite(before.gapBefore) && before.gapBefore < 0 &&
                                         std::fabs(before.gapBefore + before.width + pieces[k].gapBefore) <=
                                             0.01 * size;
            if (std::isfinite(pieces[k].gapBefore) && pieces[k].gapBefore > kArabicWordMove * size &&
                !pastMarkSetBack && base::bidi::hasArabic(pieces[k].text) && base::bidi::hasArabic(before.text))
                pieces[k].apartBefore = true;
        }
    // The array's strings the run being gathered was shown from.
    std::optional<std::pair<size_t, size_t>> runStrings;
    const CGAffineTransform runStart = s.gstate.textMatrix;
    // Where the run being gathered starts and where its last glyph ends.
    double runPen = seenFromLeft || leadingBackwards > 0 ? pieces.front().pen : 0, runEnd = 0;
    // Where the furthest glyph of the run ends: a run parted from the next
    // one for its clusters may end with a sign set back over its letter,
    // and reaches on to where that letter ends.
    double runFurthest = -INFINITY;
    bool split = seenFromLeft || leadingBackwards > 0;
    std::string text, last;
    // How far the PDF moves on at each space of the text, in text space: the
    // kerning gap a space stands for, or a space glyph's own advance.
    std::vector<double> gaps;
    // The advance of the glyphs of each word before a space, kerning left
    // out (the spaces take it up); `word`: that of the word being gathered,
    // not a number when unknown.
    std::vector<double> words;
    double word = 0;
    double kern = 0;  // kerning since the last space
    // Where the run's first glyph that is not white space stands from its
    // start, when the run starts with pieces of white space other than
    // U+0020 alone (an indent set as ideographic spaces); -1 otherwise.
    double leadingBlanks = -1;
    // Where the run's last piece that is not white space alone ends, from
    // the array's start; not a number when that piece ends with white space.
    double inkEnd = NAN;
    // An array's moves are not all spaces: only the words, which the run's
    // showing always gives one more, are made room for.
    text.reserve(bytesShown);
    words.reserve(moves + 1);
    // Only words of a face the PDF embeds are drawn at the PDF's widths.
    WordDrifts drifts;
    drifts.offsets.reserve(bytesShown);
    drifts.usable = s.fonts->fontEmbeddedFont.count(font) && s.fonts->fontEmbeddedFont.at(font);
    const bool centres = drifts.usable;
    // A space takes up that kerning down to 0.6 of its width: narrower, the
    // words either side would read as one. `clamped`: whether the last one
    // could not take all of it up.
    bool clamped = false;
    const auto takeUp = [&](double space) {
        const double taken = space > 0 ? std::max(space + kern, 0.6 * space) : space;
        clamped = space > 0 && space + kern < 0.6 * space;
        kern = 0;
        return taken;
    };
    // The word `w` ends at a space that could not take up its kerning.
    const auto endedTight = [&](size_t w) {
        if (clamped) drifts.tighten(w);
        clamped = false;
    };
    const auto appendPiece = [&](const Piece& piece) {
        text += piece.text;
        const size_t own = size_t(std::count(piece.text.begin(), piece.text.end(), ' '));
        if (piece.spaces.size() == own) gaps.insert(gaps.end(), piece.spaces.begin(), piece.spaces.end());
        else gaps.insert(gaps.end(), own, -1.0);
        if (piece.words.size() == own + 1 && piece.words.front() >= 0) {
            word += piece.words.front();
            for (size_t k = 1; k <= own; ++k) {
                words.push_back(std::isfinite(word) ? word : -1.0);
                word = piece.words[k] >= 0 ? piece.words[k] : NAN;
            }
        } else {
            for (size_t k = 0; k < own; ++k) words.push_back(-1.0);
            word = NAN;
        }
    };
    const auto shownGaps = [&]() -> const std::vector<double>* {
        return size_t(std::count(text.begin(), text.end(), ' ')) == gaps.size() ? &gaps : nullptr;
    };
    // The words shown: those before each space and the one being gathered,
    // which joins them for the run's showing only.
    size_t clusterRun = pieces.empty() ? 0 : pieces.front().clusterRun;
    const auto shownRun = [&](std::optional<double> advance) {
        double runKern = kern;
        if (centres && shownGaps()) drifts.apply(gaps, runKern);
        const bool wordsKnown = words.size() == gaps.size();
        if (wordsKnown) words.push_back(std::isfinite(word) ? word : -1.0);
        const size_t firstObject = s.annots.size();
        // White space the run ends with in pieces of its own reaches from
        // where its last other glyph ends to where the run does.
        const double trailingBlanks =
            advance && std::isfinite(inkEnd) && endsWithOtherBlank(text) ? *advance - (inkEnd - runPen) : -1;
        showPDFText(text, advance, s, shownGaps(), runKern, wordsKnown ? &words : nullptr, leadingBlanks,
                    trailingBlanks >= 0 ? trailingBlanks : -1);
        if (wordsCluster && runStrings)
            for (size_t k = firstObject; k < s.annots.size(); ++k) {
                JSONObject& o = s.annots[k];
                const JSONValue* type = o.find("type");
                if (!type || !type->ifString() || *type->ifString() != "text" || o.find(kClusterGlyphsKey)) continue;
                o.set(kClusterGlyphsKey, JSONValue(int64_t(*wordsCluster)));
                o.set(kClusterFirstStringKey, JSONValue(int64_t(runStrings->first)));
                o.set(kClusterLastStringKey, JSONValue(int64_t(runStrings->second)));
            }
        // Only runs parted where their glyphs differ are drawn with them.
        if (clusterRuns && placesPieces)
            notePDFClusterRunObjects(s, firstObject, clusterRuns->glyphsOfRun[clusterRun],
                                     clusterRuns->setBacksOfRun[clusterRun]);
        if (wordsKnown) words.pop_back();
    };
    // A lone period joined to the word before it (it may be no more than a
    // full stop): the gap it was set at and its own advance, until the next
    // piece tells whether it starts a row of leader dots.
    double joinedDotGap = NAN, joinedDotWidth = NAN;
    // In a monospaced font, the advance of every glyph, as the last piece
    // shows it: a move of half of it or more leaves a column blank. Not in a
    // font only its name calls monospaced whose widths differ. So too in a
    // simple font whose widths are all one though its descriptor does not
    // flag it fixed-pitch (TeX's typewriter faces): a listing's blank
    // columns there are moves of a whole advance beside its brackets.
    const bool flaggedMono = entry.isMono && *entry.isMono;
    const auto widthsLookMonospaced = [&] {
        if (!entry.widthsLookMonospaced) entry.widthsLookMonospaced = pdfWidthsLookMonospaced(*codeWidths);
        return *entry.widthsLookMonospaced;
    };
    const bool mono = codeWidths ? (flaggedMono || !entry.twoByte) && widthsLookMonospaced() : flaggedMono;
    double column = NAN;
    // A piece of glyphs of (nearly) no advance: marks, by the PDF's widths
    // (the text of a piece already gathered is the last one's).
    const auto narrowPiece = [&](double width, const std::string& text) {
        return std::isfinite(width) && width >= 0 && width < kMarkPieceWidth * std::fabs(size) && !text.empty() &&
               text.find(' ') == std::string::npos;
    };
    // Whether a text starts (ends) with a sign its map tells for a mark,
    // which stays with its letter as a sign set back (below).
    const auto unicodeMark = [](const std::string& text, bool end) {
        if (text.empty()) return false;
        size_t at = 0;
        if (end) {
            at = text.size() - 1;
            while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        }
        return (U_GET_GC_MASK(UChar32(base::utf8Step(text, at).scalar)) & U_GC_M_MASK) != 0;
    };
    for (size_t k = 0; k < pieces.size(); ++k) {
        Piece& p = pieces[k];
        const double dotGap = joinedDotGap, dotWidth = joinedDotWidth;
        joinedDotGap = joinedDotWidth = NAN;
        // So does a move back farther than that (a table of contents whose
        // writer shows the leader dots and the page number first, then moves
        // back across the line to its entry): the text after it is drawn
        // where the PDF sets it, not after the text before it.
        // So is a glyph of (nearly) no advance that the array moves more than
        // rounding from the glyph before it, and the glyph the array moves
        // on from it: a writer that sets each piece of a line itself
        // (Ghostscript) places the marks it shaped so, in a face whose map
        // may not tell them for marks. The layout would draw such a mark at
        // the end of its letter and what comes after it off by the move.
        const bool markMovedApart =
            placesPieces && k > 0 && centres && direction > 0 && !s.actualText && codeWidths &&
            std::isfinite(p.gapBefore) && std::fabs(p.gapBefore) >= kMarkMoveApart * std::fabs(size) &&
            ((narrowPiece(p.width, p.text) && !p.drawnSetBack) ||
             (narrowPiece(pieces[k - 1].width, last) && !pieces[k - 1].drawnSetBack)) &&
            !unicodeMark(p.text, false) && !unicodeMark(last, false) && !unicodeMark(last, true);
        // So is a word the array moves back into the word before it by
        // more than the lines of a page may overlap (table cells set in one
        // array, the next column's entry over the end of a word too wide for
        // its own), or into the last glyph before it (the number inside an
        // end of ayah): the two are drawn where the PDF sets them, each a run
        // of its own, not the second after the first.
        const bool overlapsWordBefore =
            placesPieces && k > 0 && direction > 0 && std::isfinite(p.gapBefore) &&
            p.gapBefore < -kWordOverlapApart * size &&
            (overlappedWord(last, p.text, pieces[k - 1].width, p.gapBefore) ||
             (!unicodeMark(p.text, false) && !p.drawnSetBack &&
              enclosedInGlyphBefore(last, p.text, p.width, pieces[k - 1].lastAdvance, p.gapBefore, size)));
        // So is text set without spaces that the array moves a quarter of
        // an em or more from the glyph before it: the layout would draw it
        // after that glyph's full advance (a punctuation mark the writer sets
        // at half its width), off by the move up to the line's end.
        const bool unspacedMove =
            placesPieces && k > 0 && direction > 0 && !last.empty() && !p.text.empty() && std::isfinite(p.gapBefore) &&
            std::fabs(p.gapBefore) >= kUnspacedMoveApart * std::fabs(size) &&
            (pdfSetsWordsUnspaced(base::utf8Step(p.text, 0).scalar) || pdfSetsWordsUnspaced(lastScalarOf(last)));
        if (placesPieces && !text.empty() && std::isfinite(p.gapBefore) &&
            (pdfTextSetApart(p.gapBefore, size) || pdfTextSetApart(-p.gapBefore, size) || p.apartBefore ||
             (clusterRuns && p.clusterRun != clusterRun) || markMovedApart || overlapsWordBefore || unspacedMove)) {
            const bool apart = pdfTextSetApart(p.gapBefore, size) || pdfTextSetApart(-p.gapBefore, size) ||
                               p.apartBefore || overlapsWordBefore || unspacedMove;
            s.gstate.textMatrix = runStart;
            advanceText(s, runPen);
            shownRun((apart || direction < 0 ? runEnd : std::max(runEnd, runFurthest)) - runPen);
            runFurthest = -INFINITY;
            drifts.clear(centres);
            text.clear();
            leadingBlanks = -1;
            inkEnd = NAN;
            gaps.clear();
            words.clear();
            word = 0;
            kern = 0;
            last.clear();
            runPen = p.pen;
            runStrings.reset();
            split = true;
        }
        clusterRun = p.clusterRun;
        // A piece of one character (TeX's accent, shown before the letter it
        // steps back over) is judged with the character before it.
        std::string left = last;
        if (!last.empty() && base::utf8Step(last, 0).length == last.size() && text.size() > last.size()) {
            size_t start = text.size() - last.size() - 1;
            while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
            left = text.substr(start);
        }
        const size_t leftBytes = left.size();
        // A sign of no advance set back over its letter (a writer that shapes
        // its text moves it back by as much as that letter asks, a quarter of
        // an em or more over a wide one) is no accent glyph stepped back over:
        // it stays the letter's mark, set back as the array sets it.
        const bool setBackSign = codeWidths && p.width == 0 && !p.text.empty() &&
                                 (U_GET_GC_MASK(UChar32(base::utf8Step(p.text, 0).scalar)) & U_GC_M_MASK);
        const bool accent = !setBackSign && pdfMoveDrawnAccent(left, p.text, p.gapBefore, size);
        if (accent) {
            word = NAN;
            drifts.usable = false;
            text.resize(text.size() - leftBytes);
            text += left;
            last = std::move(left);
            if (p.text.empty()) {
                // The next gap is measured from the glyph the accent went on.
                if (k + 1 < pieces.size()) pieces[k + 1].gapBefore += p.gapBefore + p.width * direction;
                continue;
            }
        }
        // A piece the array set back over what came before it and then moves
        // on past, back to where that ended (a writer that shapes its text
        // sets a vowel sign over its consonant so: <ke> 246 <e> -246), is
        // drawn over it: the move after it is no space between words.
        const bool overDrawn = k > 0 && std::isfinite(pieces[k - 1].gapBefore) && pieces[k - 1].gapBefore < 0 &&
                               std::isfinite(p.gapBefore) && p.gapBefore > 0 &&
                               std::fabs(pieces[k - 1].gapBefore + pieces[k - 1].width * direction + p.gapBefore) <=
                                   0.01 * size;
        // A closing mark a word space from the words either side of it (a
        // bracket a listing sets apart) is a word of its own.
        const bool markApart =
            k + 1 < pieces.size() && std::isfinite(pieces[k + 1].gapBefore) &&
            pdfMarkStandsApart(p.text, p.gapBefore, pieces[k + 1].text, pieces[k + 1].gapBefore, size);
        // The text so far ends with the last piece; asking about it alone keeps long arrays linear.
        const bool spaced =
            !text.empty() && std::isfinite(p.gapBefore) && !overDrawn &&
            (markApart || pdfRunsSeparatedBySpace(last, p.text, p.gapBefore, size, false, false, column));
        // A lone period joined to the word before it across a gap, and the
        // next one packed against it: a row of leader dots starts there.
        const bool packedRow = !spaced && !text.empty() && last == "." && std::isfinite(p.gapBefore) &&
                               pdfPackedLeaderRow(dotGap, p.text, p.gapBefore, std::fabs(size));
        if (spaced || packedRow) {
            if (packedRow || pdfLeaderDots(last, p.text, p.gapBefore, size)) {
                const size_t before = text.size();
                pdfSetLeaderApart(text, last);
                if (text.size() != before) {
                    // The row's first dot was joined to the word before it,
                    // its gap taken as kerning: that gap is the new space's,
                    // which also takes up the kerning inside that word, and
                    // the dot is a word of its own.
                    const bool known = std::isfinite(dotGap) && std::isfinite(dotWidth) && std::isfinite(word) &&
                                       word - dotWidth >= 0;
                    if (known) kern -= dotGap;
                    gaps.push_back(known ? takeUp(dotGap) : -1);
                    words.push_back(known ? word - dotWidth : -1);
                    word = known ? dotWidth : NAN;
                    drifts.usable = false;
                }
            }
        }
        if (spaced) {
            text += ' ';
            words.push_back(std::isfinite(word) ? word : -1.0);
            word = 0;
            // Not the gap before a period (leader dots), which would join the
            // word before it: the next space takes the kerning up.
            gaps.push_back(p.text.starts_with('.') ? p.gapBefore : takeUp(p.gapBefore));
            endedTight(drifts.words() - 1);
            drifts.space();
        } else if (!text.empty() && std::isfinite(p.gapBefore) && p.gapBefore != 0) {
            // A move beside a space the font shows widens or narrows that space.
            if (text.back() == ' ' && !gaps.empty() && gaps.back() >= 0) {
                gaps.back() += p.gapBefore;
            } else if (p.text.starts_with(' ') && !p.spaces.empty() && p.spaces.front() >= 0) {
                p.spaces.front() = takeUp(p.spaces.front() + p.gapBefore);
                endedTight(drifts.words() - 1);
            } else if (!accent) {
                kern += p.gapBefore;
                if (p.text == "." && p.words.size() == 1 && p.words.front() >= 0)
                    joinedDotGap = p.gapBefore, joinedDotWidth = p.words.front();
            }
        }
        drifts.piece(p.text, kern);
        // Glyphs the face draws at the advances the page sets: what the PDF
        // moves on beyond them is kerning of their word, taken up by the
        // space after it, and the word is as wide as the face draws it.
        if (!p.faceDeltas.empty()) {
            const size_t n = p.faceDeltas.size();
            if (p.words.size() == n)
                for (size_t k = 0; k < n; ++k)
                    if (p.words[k] >= 0) p.words[k] = std::max(p.words[k] - p.faceDeltas[k], 0.0);
            if (n > 1) kern += p.faceDeltas.front();
            if (p.spaces.size() + 1 == n)
                for (size_t k = 1; k + 1 < n; ++k)
                    if (p.spaces[k] >= 0) p.spaces[k] = std::max(p.spaces[k] + p.faceDeltas[k], 0.0);
        }
        // The kerning inside the word before a space, which the layout does
        // not apply, is taken up by that space, so that the next word starts
        // where the PDF set it.
        if (kern != 0 && !p.spaces.empty() && p.spaces.front() >= 0) {
            p.spaces.front() = takeUp(p.spaces.front());
            endedTight(drifts.words() - 1 - size_t(std::count(p.text.begin(), p.text.end(), ' ')));
        }
        // The face draws that kerning inside the word: the word is as wide as drawn.
        if (p.faceKern != 0 && !p.words.empty() && p.words.front() >= 0)
            p.words.front() = std::max(p.words.front() + p.faceKern, 0.0);
        if (leadingBlanks < 0 && startsWithOtherBlank(text) && blankText(text) && !p.text.empty() &&
            p.text.front() != ' ' && !startsWithOtherBlank(p.text) && std::isfinite(p.pen))
            leadingBlanks = p.pen - runPen;
        appendPiece(p);
        runStrings = runStrings ? std::pair{std::min(runStrings->first, p.arrayString),
                                            std::max(runStrings->second, p.arrayString)}
                                : std::pair{p.arrayString, p.arrayString};
        if (!p.text.empty() && !blankText(p.text))
            inkEnd = endsWithOtherBlank(p.text) || p.text.back() == ' ' ? NAN : p.pen + p.width;
        // The character spacing of the piece's last word is kerning after its last space.
        if (p.text.find(' ') != std::string::npos) kern = 0;
        kern += p.kern;
        if (!p.faceDeltas.empty()) kern += p.faceDeltas.back();
        if (mono && p.width != 0 && std::isfinite(p.width)) {
            size_t glyphs = 0;
            for (size_t i = 0, step; i < p.text.size() && (step = base::utf8Step(p.text, i).length) > 0; i += step)
                ++glyphs;
            if (glyphs > 0) column = std::fabs(p.width) / double(glyphs);
        }
        last = std::move(p.text);
        // A face that draws the character spacing draws it after the
        // piece's last glyph as well: the run reaches that much further.
        runEnd = p.pen + p.width + (faceDrawsCharSpacing ? s.gstate.textCharSpacing * s.gstate.textHorizontalScale : 0);
        runFurthest = std::max(runFurthest, runEnd);
    }
    if (split) {
        s.gstate.textMatrix = runStart;
        advanceText(s, runPen);
        if (!text.empty()) shownRun(runEnd - runPen);
        s.gstate.textMatrix = runStart;
        advanceText(s, sum);
        return;
    }
    if (text.empty()) return;
    // A move after the last string (a word space set as kerning before the
    // next font's text) is a gap after the run, not part of its width: the
    // next run is judged as set apart from this one by it.
    if (placesPieces && (sum != runEnd || markMoves != 0)) {
        shownRun(runEnd - markMoves);
        s.gstate.textMatrix = runStart;
        advanceText(s, sum);
        return;
    }
    shownRun(contributed ? finite(sum) : std::nullopt);
}

// A shown string's advance leaves out the character spacing after its last
// glyph, which the PDF moves on by as after every other glyph: once the
// string (or the array's last string) is shown, the text position moves on
// by it, so that the next string starts where the PDF sets it. A Type 3
// font's codes move on by their own spacing each; a string that showed
// nothing moves nothing.
struct SpacingAfterLastGlyph {
    VecState& s;
    bool glyphs;
    CGAffineTransform before;
    SpacingAfterLastGlyph(VecState& state, bool shown) : s(state), glyphs(shown), before(state.gstate.textMatrix) {}
    ~SpacingAfterLastGlyph() {
        const auto& g = s.gstate;
        if (!glyphs || g.textCharSpacing == 0 || type3Of(s)) return;
        if (g.textMatrix.tx == before.tx && g.textMatrix.ty == before.ty) return;
        advanceText(s, g.textCharSpacing * g.textHorizontalScale);
    }
};

// The ink the strings of one text operator tell belongs to the text
// objects that operator makes, and to no others.
struct TextInkOfOperator {
    PDFShownGlyphs& shown;
    const bool inOperator, untold;
    const uint32_t first;
    explicit TextInkOfOperator(VecState& state)
        : shown(state.shownGlyphs),
          inOperator(shown.inOperator),
          untold(shown.operatorUntold),
          first(shown.operatorFirst) {
        shown.inOperator = true;
        shown.operatorUntold = false;
        shown.operatorFirst = uint32_t(shown.strings.size());
    }
    ~TextInkOfOperator() {
        shown.inOperator = inOperator;
        shown.operatorUntold = untold;
        shown.operatorFirst = first;
    }
};

// The array's runs, then the outlines a stroking render mode draws over them.
void showArray(const PDFRun& run, const PDFArray& items) {
    if (showAsOutlines(run, items)) return;
    std::vector<VecState::Subpath> outlines;
    showArrayRuns(run, items, outlines);
    strokePDFTextOutlines(run.state, std::move(outlines));
}

// A colour set by RG, G or K (stroke) or their lower-case fill forms; a
// fill colour ends the shading or pattern painted before.
// G, g, RG, rg, K and k set the device space of their colour as well, so a
// later SC or sc reads its components in that space.
void setDeviceColour(VecState::GraphicsState& g, bool stroke, const RGBAColor& colour, std::string_view space) {
    if (stroke) {
        g.strokeColor = colour;
        g.strokeColorSpace = space;
        g.strokeCS.reset();
        return;
    }
    g.fillColor = colour;
    g.fillColorSpace = space;
    g.fillCS.reset();
    g.fillShading.reset();
    g.fillTile.reset();
}

void setDash(ContentScanner& sc, VecState& s) {
    sc.popNumber();  // the phase is not kept
    const auto array = sc.popArray();
    s.gstate.dashPattern.reset();
    if (!array) return;
    std::vector<double> entries;
    for (const PDFObj& v : *array) {
        const auto n = v.asNumber();
        if (n && *n >= 0) entries.push_back(*n);
    }
    if (std::any_of(entries.begin(), entries.end(), [](double e) { return e > 0; })) s.gstate.dashPattern = entries;
}


bool isTokenEnd(std::span<const uint8_t> d, size_t k) { return k >= d.size() || kIsWhite[d[k]]; }

// A keyword that stands as a token of its own: white space before it, white
// space or the end of the data after it.
std::optional<size_t> findToken(std::span<const uint8_t> d, size_t from, char a, char b) {
    for (size_t k = std::max<size_t>(from, 1); k + 1 < d.size(); ++k) {
        if (d[k] == uint8_t(a) && d[k + 1] == uint8_t(b) && kIsWhite[d[k - 1]] && isTokenEnd(d, k + 2)) return k;
    }
    return std::nullopt;
}

// The length of an unfiltered inline image's data from its dictionary, when
// the dictionary says enough to know it.
std::optional<uint64_t> inlineDataLength(const PDFDict& dict) {
    auto get = [&](std::string_view shortKey, std::string_view longKey) {
        const PDFObj* v = dict.find(shortKey);
        return v ? v : dict.find(longKey);
    };
    if (get("F", "Filter")) return std::nullopt;
    const PDFObj* w = get("W", "Width");
    const PDFObj* h = get("H", "Height");
    if (!w || !h) return std::nullopt;
    const auto width = w->asInteger(), height = h->asInteger();
    if (!width || !height || *width <= 0 || *height <= 0 || *width > (1 << 24) || *height > (1 << 24))
        return std::nullopt;
    int64_t bpc = 8, components = 0;
    const PDFObj* mask = get("IM", "ImageMask");
    if (mask && mask->asBool().value_or(false)) {
        bpc = 1;
        components = 1;
    } else {
        if (const PDFObj* b = get("BPC", "BitsPerComponent")) bpc = b->asInteger().value_or(0);
        const PDFObj* cs = get("CS", "ColorSpace");
        const std::string* name = cs ? cs->asName() : nullptr;
        if (cs && cs->isArray() && !cs->asArray()->empty()) {
            const std::string* head = (*cs->asArray())[0].asName();
            if (head && (*head == "I" || *head == "Indexed")) components = 1;
        } else if (name) {
            if (*name == "G" || *name == "DeviceGray" || *name == "CalGray") components = 1;
            if (*name == "RGB" || *name == "DeviceRGB" || *name == "CalRGB") components = 3;
            if (*name == "CMYK" || *name == "DeviceCMYK") components = 4;
        }
    }
    if (components == 0 || !(bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16)) return std::nullopt;
    const uint64_t rowBytes = (uint64_t(*width) * uint64_t(components) * uint64_t(bpc) + 7) / 8;
    return rowBytes * uint64_t(*height);
}

}  // namespace

RGBAColor fallbackColorFromComponents(const std::vector<double>& c, std::string_view colorSpaceName) {
    const std::string name = lowercase(colorSpaceName);
    auto at = [&](size_t k) { return k < c.size() ? c[k] : 0.0; };
    if (c.size() >= 4 || name.find("cmyk") != std::string::npos) return cmyk(at(0), at(1), at(2), at(3));
    if (c.size() == 1 || name.find("gray") != std::string::npos) return {at(0), at(0), at(0), 1};
    return {at(0), at(1), at(2), 1};
}

namespace {

// An inline image's own short names, and the names its values may take,
// spelled out as an image XObject has them.
PDFObj expandedInlineValue(const PDFObj& value, int depth = 0) {
    static const std::pair<std::string_view, std::string_view> kNames[] = {
        {"G", "DeviceGray"},        {"RGB", "DeviceRGB"},         {"CMYK", "DeviceCMYK"},
        {"I", "Indexed"},           {"AHx", "ASCIIHexDecode"},    {"A85", "ASCII85Decode"},
        {"LZW", "LZWDecode"},       {"Fl", "FlateDecode"},        {"RL", "RunLengthDecode"},
        {"CCF", "CCITTFaxDecode"},  {"DCT", "DCTDecode"},
    };
    if (const std::string* name = value.asName()) {
        for (const auto& [shortName, full] : kNames)
            if (*name == shortName) return PDFObj::makeName(std::string(full));
        return value;
    }
    if (const PDFArray* items = value.asArray(); items && depth < 2) {
        PDFArray out;
        out.reserve(items->size());
        for (const PDFObj& item : *items) out.push_back(expandedInlineValue(item, depth + 1));
        return PDFObj::makeArray(std::move(out));
    }
    return value;
}

std::string expandedInlineKey(const std::string& key) {
    static const std::pair<std::string_view, std::string_view> kKeys[] = {
        {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},   {"DP", "DecodeParms"},
        {"F", "Filter"},             {"H", "Height"},      {"IM", "ImageMask"}, {"I", "Interpolate"},
        {"W", "Width"},              {"L", "Length"},
    };
    for (const auto& [shortName, full] : kKeys)
        if (key == shortName) return std::string(full);
    return key;
}

// Whether the bytes after a candidate "EI" go on as content does: the end of
// the data, or after white space a printable token. Binary samples that
// happen to hold " EI " rarely go on like that.
bool contentFollows(std::span<const uint8_t> d, size_t at) {
    size_t k = at;
    while (k < d.size() && kIsWhite[d[k]]) ++k;
    if (k >= d.size()) return true;
    for (size_t end = std::min(d.size(), k + 8); k < end && !kIsWhite[d[k]]; ++k)
        if (d[k] < 0x21 || d[k] > 0x7E) return false;
    return true;
}

}  // namespace

std::optional<PDFInlineImage> readInlineImage(ContentScanner& sc) {
    const std::span<const uint8_t> d = sc.d.span();
    // The dictionary runs up to the "ID" token.
    PDFLexer lexer(sc.d, sc.i);
    PDFParserOptions options;
    options.contentMode = true;
    PDFObjectParser parser(lexer, {}, options);
    PDFDict dict;
    std::optional<size_t> dataStart;
    bool dictionaryRead = false;
    for (int entries = 0; entries < 4096; ++entries) {
        lexer.skipWhitespaceAndComments();
        const size_t at = lexer.position();
        if (at >= d.size()) break;
        if (d[at] == 'I' && at + 1 < d.size() && d[at + 1] == 'D' && isTokenEnd(d, at + 2)) {
            dataStart = std::min(d.size(), at + 3);  // one white-space byte follows "ID"
            dictionaryRead = true;
            break;
        }
        const auto key = parser.parseObject();
        if (!key || !key->isName()) break;
        lexer.skipWhitespaceAndComments();
        const auto value = parser.parseObject();
        if (!value) break;
        dict.set(*key->asName(), *value);
    }
    if (!dataStart) {
        const auto id = findToken(d, sc.i, 'I', 'D');
        if (!id) {
            sc.i = d.size();
            return std::nullopt;
        }
        dataStart = std::min(d.size(), *id + 3);
    }
    // Unfiltered data of a known length is passed over first, so that an "EI"
    // among the samples does not end the image.
    size_t from = *dataStart;
    const std::optional<uint64_t> length = inlineDataLength(dict);
    if (length) from = size_t(std::min<uint64_t>(d.size(), from + *length));
    std::optional<size_t> ei = findToken(d, from, 'E', 'I');
    // Compressed samples may hold " EI " by chance; the end is where content
    // goes on after it.
    for (std::optional<size_t> next = ei; next && !length; next = findToken(d, *next + 2, 'E', 'I')) {
        if (contentFollows(d, *next + 2)) {
            ei = next;
            break;
        }
    }
    sc.i = ei ? *ei + 2 : d.size();
    if (!dictionaryRead) return std::nullopt;
    // The samples end at the white space before "EI".
    const size_t dataEnd = length ? from : ei ? std::max(*dataStart, *ei - 1) : d.size();
    PDFInlineImage image;
    for (const auto& [key, value] : dict) image.dict.set(expandedInlineKey(key), expandedInlineValue(value));
    image.data = sc.d.slice(*dataStart, dataEnd - *dataStart);
    return image;
}

void skipInlineImage(ContentScanner& sc) { (void)readInlineImage(sc); }

void paintPDFInlineImage(const PDFRun& run) {
    std::optional<PDFInlineImage> image = readInlineImage(run.scanner);
    if (!image) return;
    const PDFObj stream = PDFObj::makeStream(image->dict, std::move(image->data));
    paintPDFImageXObject(run.doc, stream, *stream.dictionary(), run.state);
}

namespace {

// An operator of one to three bytes packed into one number, first byte
// lowest, so that operators are told apart by one switch.
constexpr uint32_t operatorCode(std::string_view op) {
    uint32_t code = 0;
    for (size_t k = 0; k < op.size() && k < 4; ++k) code |= uint32_t(static_cast<unsigned char>(op[k])) << (8 * k);
    return code;
}

constexpr uint32_t operator""_op(const char* s, size_t n) { return operatorCode({s, n}); }

bool isColourOperator(uint32_t code) {
    switch (code) {
        case "RG"_op: case "rg"_op: case "G"_op: case "g"_op: case "K"_op: case "k"_op:
        case "CS"_op: case "cs"_op: case "SC"_op: case "SCN"_op: case "sc"_op: case "scn"_op:
            return true;
        default:
            return false;
    }
}

// The operand on top of the stack, taken off it, when it is an array: the
// array's items are shared, not copied.
std::optional<PDFObj> popArrayValue(ContentScanner& sc) {
    if (sc.stack.empty() || !sc.stack.back().isArray()) return std::nullopt;
    PDFObj v = std::move(sc.stack.back());
    sc.stack.pop_back();
    return v;
}

// The operands an operator of a fixed count takes, in PDF order: "n" a
// number, "N" a name, "s" a string, "a" an array. Operators of a varying
// count (the colour components) and those without operands are not listed.
std::string_view fixedOperands(uint32_t code) {
    switch (code) {
        case "cm"_op: case "c"_op: case "Tm"_op: case "d1"_op: return "nnnnnn";
        case "w"_op: case "J"_op: case "G"_op: case "g"_op: case "Ts"_op: case "Tc"_op: case "Tw"_op: case "Tz"_op:
        case "TL"_op: case "Tr"_op: return "n";
        case "RG"_op: case "rg"_op: return "nnn";
        case "K"_op: case "k"_op: case "v"_op: case "y"_op: case "re"_op: return "nnnn";
        case "m"_op: case "l"_op: case "Td"_op: case "TD"_op: case "d0"_op: return "nn";
        case "CS"_op: case "cs"_op: case "sh"_op: case "gs"_op: case "Do"_op: return "N";
        case "d"_op: return "an";
        case "Tf"_op: return "Nn";
        case "Tj"_op: case "'"_op: return "s";
        case "\""_op: return "nns";
        case "TJ"_op: return "a";
        default: return {};
    }
}

// Whether the operands on top of the stack are those the operator takes.
// Operands further down are left over from damage and are not used.
bool operandsFit(std::string_view want, const std::vector<PDFObj>& stack) {
    if (stack.size() < want.size()) return false;
    const size_t first = stack.size() - want.size();
    for (size_t k = 0; k < want.size(); ++k) {
        const PDFObj& v = stack[first + k];
        const bool fits = want[k] == 'n' ? v.isNumber() && std::isfinite(*v.asNumber())
                          : want[k] == 'N' ? v.isName()
                          : want[k] == 's' ? v.isString()
                                           : v.isArray();
        if (!fits) return false;
    }
    return true;
}

}  // namespace

void executePDFOperator(std::string_view op, const PDFRun& run) {
    ContentScanner& sc = run.scanner;
    VecState& s = run.state;
    auto& g = s.gstate;
    auto num = [&] { return sc.popNumber().value_or(0); };
    const size_t n = op.size();
    if (n == 0 || n > 3) return;
    const uint32_t code = operatorCode(op);
    if (s.uncolouredGlyph && isColourOperator(code)) return;
    // A damaged stream leaves operators without their operands, or with
    // operands of another kind. Carried out with stand-ins, they would move
    // the text to nowhere or show the stream's own bytes; such an operator is
    // passed over with what it found, and the page says so.
    const std::string_view want = fixedOperands(code);
    const bool componentsMissing =
        (code == "SC"_op || code == "SCN"_op || code == "sc"_op || code == "scn"_op) && sc.stack.empty();
    if (componentsMissing || (!want.empty() && !operandsFit(want, sc.stack))) {
        s.caches->report.add(ImportOmissionKind::droppedObject, "content operator without its operands");
        return;
    }
    switch (code) {
        case "q"_op: return s.save();
        case "Q"_op: return s.restore();
        case "cm"_op: {
            const auto v = popSix(sc);
            return s.concatenate({v[0], v[1], v[2], v[3], v[4], v[5]});
        }
        case "w"_op: {
            // Kept in user space as given; the thinnest drawn line is decided
            // where the width reaches layout units.
            const auto w = sc.popNumber();
            g.lineWidth = w && *w > 0 ? *w : 0;
            return;
        }
        case "J"_op: {
            const auto cap = sc.popNumber();
            g.lineCap = cap && (*cap == 1 || *cap == 2) ? int(*cap) : 0;
            return;
        }
        case "RG"_op: case "rg"_op: {
            const double b = num(), gg = num(), r = num();
            return setDeviceColour(g, code == "RG"_op, {r, gg, b, 1}, "DeviceRGB");
        }
        case "G"_op: case "g"_op: {
            const double v = num();
            return setDeviceColour(g, code == "G"_op, {v, v, v, 1}, "DeviceGray");
        }
        case "K"_op: case "k"_op: {
            const double k = num(), y = num(), m = num(), c = num();
            return setDeviceColour(g, code == "K"_op, cmyk(c, m, y, k), "DeviceCMYK");
        }
        case "CS"_op: case "cs"_op: {
            const auto name = sc.popName();
            if (!name) return;
            reportDamagedResource(run, s.colorSpaceResources.find(*name), "colour space", *name);
            if (code == "CS"_op) {
                g.strokeColorSpace = *name;
                g.strokeCS = resolveSpace(run, *name);
            } else {
                g.fillColorSpace = *name;
                g.fillCS = resolveSpace(run, *name);
            }
            return;
        }
        case "SC"_op: case "SCN"_op: {
            if (isPatternSpace(g.strokeColorSpace, g.strokeCS)) {
                if (const auto name = sc.popName()) {
                    reportDamagedResource(run, s.patternResources.find(*name), "pattern", *name);
                    const auto gradient = readPDFShadingPattern(run.doc, *name, s.patternResources,
                                                                s.colorSpaceResources, s.caches.get());
                    if (gradient && !gradient->stops.empty()) g.strokeColor = gradient->stops.front().color;
                }
                sc.popNumbers();
                return;
            }
            const auto c = sc.popNumbers();
            g.strokeColor = convert(run, g.strokeCS, c).value_or(fallbackColorFromComponents(c, g.strokeColorSpace));
            return;
        }
        case "sc"_op: case "scn"_op: {
            if (isPatternSpace(g.fillColorSpace, g.fillCS)) {
                const auto name = sc.popName();
                g.fillTile.reset();
                if (name) reportDamagedResource(run, s.patternResources.find(*name), "pattern", *name);
                if (!name) {
                    g.fillShading.reset();
                } else if (auto gradient = readPDFShadingPattern(run.doc, *name, s.patternResources,
                                                                 s.colorSpaceResources, s.caches.get())) {
                    g.fillColor =
                        gradient->stops.empty() ? RGBAColor{0.5, 0.5, 0.5, 1} : gradient->stops.front().color;
                    g.fillShading = std::move(*gradient);
                } else {
                    g.fillShading.reset();
                    const std::vector<double> components = sc.popNumbers();
                    const auto colour = tilingPatternFillColor(run.doc, *name, s, run.depth);
                    if (colour) g.fillColor = *colour;
                    if (!s.softMaskProbe)
                        g.fillTile = pdfTilingPatternTile(run, *name, components, colour.has_value());
                }
                sc.popNumbers();
                return;
            }
            g.fillShading.reset();
            g.fillTile.reset();
            const auto c = sc.popNumbers();
            g.fillColor = convert(run, g.fillCS, c).value_or(fallbackColorFromComponents(c, g.fillColorSpace));
            return;
        }
        case "m"_op: case "l"_op: {
            const double y = num(), x = num();
            return code == "m"_op ? s.moveTo(x, y) : s.lineTo(x, y);
        }
        case "c"_op: {
            const auto v = popSix(sc);
            return s.curveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        }
        case "v"_op: case "y"_op: {
            const double y3 = num(), x3 = num(), yb = num(), xb = num();
            return code == "v"_op ? s.curveV(xb, yb, x3, y3) : s.curveY(xb, yb, x3, y3);
        }
        case "h"_op: return s.closePath();
        case "re"_op: {
            const double h = num(), w = num(), y = num(), x = num();
            return s.rect(x, y, w, h);
        }
        case "S"_op: return paintPDFPath(s, true, false, false);
        case "s"_op: s.closePath(); return paintPDFPath(s, true, false, false);
        case "f"_op: case "F"_op: return paintPDFPath(s, false, true, false);
        case "f*"_op: return paintPDFPath(s, false, true, true);
        case "B"_op: return paintPDFPath(s, true, true, false);
        case "b"_op: s.closePath(); return paintPDFPath(s, true, true, false);
        case "B*"_op: return paintPDFPath(s, true, true, true);
        case "b*"_op: s.closePath(); return paintPDFPath(s, true, true, true);
        case "n"_op: return s.endPath();
        case "W"_op: return s.clip(false);
        case "W*"_op: return s.clip(true);
        case "d"_op: return setDash(sc, s);
        case "sh"_op:
            if (const auto name = sc.popName()) {
                reportDamagedResource(run, s.shadingResources.find(*name), "shading", *name);
                paintNamedPDFShading(run.doc, *name, s);
            }
            return;
        case "gs"_op:
            if (const auto name = sc.popName()) {
                reportDamagedResource(run, run.extGStates.find(*name), "ExtGState", *name);
                applyPDFExtGState(run, *name);
            }
            return;
        case "Do"_op:
            if (const auto name = sc.popName()) paintPDFXObject(run, *name);
            return;
        case "BT"_op:
            g.textMatrix = g.textLineMatrix = CGAffineTransform::identity;
            s.textClip.clear();
            s.textClipShown = false;
            return;
        case "ET"_op: return s.applyTextClip();
        case "Tf"_op: {
            const auto size = sc.popNumber();
            const auto name = sc.popName();
            // Writers set small sizes against a large text matrix (0.1 Tf under a
            // matrix of 100); the size is kept as given, a negative one turning
            // the glyphs half round. Only unusable sizes give 1.
            g.textFontSize = size && std::isfinite(*size) && *size != 0 ? *size : 1;
            g.textFontName = g.textFontResource = name.value_or("");
            return;
        }
        case "Tr"_op:
            if (const auto r = sc.popNumber()) g.textRenderMode = base::checkedToInt64(*r).value_or(g.textRenderMode);
            return;
        case "Ts"_op: g.textRise = num(); return;
        case "Tc"_op: g.textCharSpacing = num(); return;
        case "Tw"_op: g.textWordSpacing = num(); return;
        case "Tz"_op: g.textHorizontalScale = num() / 100; return;
        case "TL"_op: g.textLeading = num(); return;
        case "Tm"_op: {
            const auto v = popSix(sc);
            g.textMatrix = g.textLineMatrix = {v[0], v[1], v[2], v[3], v[4], v[5]};
            return;
        }
        case "Td"_op: case "TD"_op: {
            const double ty = num(), tx = num();
            if (code == "TD"_op) g.textLeading = -ty;
            return moveTextLine(s, tx, ty);
        }
        case "T*"_op: return moveTextLine(s, 0, -g.textLeading);
        case "Tj"_op: {
            const auto bytes = sc.popString();
            const PDFActualTextShow span(s, nullptr, bytes ? &*bytes : nullptr);
            const SpacingAfterLastGlyph after(s, bytes && !bytes->empty());
            const TextInkOfOperator ink(s);
            return showString(run, bytes);
        }
        case "'"_op: {
            const auto bytes = sc.popString();
            moveTextLine(s, 0, -g.textLeading);
            const PDFActualTextShow span(s, nullptr, bytes ? &*bytes : nullptr);
            const SpacingAfterLastGlyph after(s, bytes && !bytes->empty());
            const TextInkOfOperator ink(s);
            return showString(run, bytes);
        }
        case "\""_op: {
            const auto bytes = sc.popString();
            g.textCharSpacing = num();
            g.textWordSpacing = num();
            moveTextLine(s, 0, -g.textLeading);
            const PDFActualTextShow span(s, nullptr, bytes ? &*bytes : nullptr);
            const SpacingAfterLastGlyph after(s, bytes && !bytes->empty());
            const TextInkOfOperator ink(s);
            return showString(run, bytes);
        }
        case "TJ"_op:
            if (const auto array = popArrayValue(sc)) {
                const PDFActualTextShow span(s, array->asArray());
                const PDFArray& items = *array->asArray();
                const SpacingAfterLastGlyph after(s, std::any_of(items.begin(), items.end(), [](const PDFObj& item) {
                                                      const std::string* b = item.asString();
                                                      return b && !b->empty();
                                                  }));
                const TextInkOfOperator ink(s);
                showArray(run, items);
            }
            return;
        case "BMC"_op: return beginPDFMarkedContent(run, false);
        case "BDC"_op: return beginPDFMarkedContent(run, true);
        case "EMC"_op: return endPDFMarkedContent(s);
        case "d1"_op:
            if (s.type3GlyphDepth > 0) s.uncolouredGlyph = true;
            return;
        default:
            return;
    }
}

void runPDFContentStream(const PDFRun& run) {
    ContentScanner& sc = run.scanner;
    const std::span<const uint8_t> d = sc.d.span();
    PDFContentBudget& budget = *run.state.budget;
    PDFLexer lexer(sc.d, sc.i);
    PDFParserOptions options;
    options.contentMode = true;
    PDFObjectParser parser(lexer, {}, options);
    // How far the operands taken parsed ahead reach, as the lexer's own
    // furthest would have had it parse them.
    size_t takenFurthest = 0;
    while (sc.i < d.size()) {
        const uint8_t c = d[sc.i];
        if (kIsWhite[c]) {
            ++sc.i;
            continue;
        }
        if (c == '%') {
            while (sc.i < d.size() && d[sc.i] != '\n' && d[sc.i] != '\r') ++sc.i;
            continue;
        }
        if (kStartsNumber[c]) {
            PlainNumber number;
            if (scanPlainNumber(d, sc.i, number) &&
                !(number.unsignedInteger && startsReferenceOrObject(d, number.end))) {
                sc.push(PDFObj::makeNumber(number.value));
                sc.i = number.end;
                continue;
            }
        }
        if (kStartsOperand[c]) {
            if (auto taken = sc.takeParsed(sc.i)) {
                takenFurthest = std::max(takenFurthest, taken->end);
                sc.push(std::move(taken->value));
                sc.i = taken->end;
                continue;
            }
            lexer.seek(sc.i);
            auto obj = parser.parseObject();
            if (obj && lexer.position() > sc.i) {
                sc.push(std::move(*obj));
                sc.i = lexer.position();
                continue;
            }
            // An array or dictionary that runs to the end of the data holds
            // nothing but operands: no operator can follow.
            if ((c == '[' || (c == '<' && sc.i + 1 < d.size() && d[sc.i + 1] == '<')) &&
                std::max(lexer.furthest(), takenFurthest) >= d.size())
                break;
            ++sc.i;
            continue;
        }
        if (c == '>' || c == ']' || c == '}') {
            ++sc.i;
            continue;
        }
        const size_t start = sc.i;
        while (sc.i < d.size() && !kEndsKeyword[d[sc.i]]) ++sc.i;
        if (sc.i == start) {
            ++sc.i;
            continue;
        }
        const std::string_view keyword(reinterpret_cast<const char*>(d.data()) + start, sc.i - start);
        if (budget.operatorsExhausted()) {
            sc.i = d.size();
            break;
        }
        ++budget.operators;
        sc.trim();
        if (run.state.gstate.softMaskGroup && pdfOperatorPaints(keyword)) {
            paintThroughSoftMaskGroup(run, keyword);
        } else if (keyword == "BI") {
            paintPDFInlineImage(run);
        } else {
            executePDFOperator(keyword, run);
        }
        sc.stack.clear();
    }
}

void runFormContent(const PDFRun& run) { runPDFContentStream(run); }
