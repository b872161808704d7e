#include "VeziDova/import/pdf/PDFSetAdvances.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include <unicode/uchar.h>

#include "VeziDova/import/pdf/PDFParser.h"
#include "VeziDova/import/pdf/PDFTextAssembly.h"
#include "VeziDova/text/CFFStructures.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/SharedFaces.h"
#include "base/Utf.h"
#include "native/QVNative.h"

namespace {

// Advances within this many thousandths of the size are one advance: the
// writer rounds its moves to whole thousandths.
constexpr double kRounding = 4;
// A move of more than this (a word space, a leader's gap, a column) sets
// the glyphs either side apart: it says nothing of the glyph's advance.
constexpr double kLargestCorrection = 150;
// A move of no more than this after a glyph leaves it where its width
// ends: a writer that rounds the widths it lists (Ghostscript, to whole
// thousandths) makes up for each with a move as small, after nearly every
// glyph, which places no glyph at an advance of its own.
constexpr double kLeastPlacingMove = kRounding / 2;
// A glyph narrower than this (thousandths of the size) is a sign set on the
// letter before it, not a letter: the narrowest letters and punctuation
// (i, l, a period) are twice as wide.
constexpr double kLeastLetterWidth = 100;
// The moves of one letter spacing lie within this many thousandths of
// their mean; a spacing of less than the least is rounding.
constexpr double kSpacingRounding = 1.5;
constexpr double kLeastSpacing = 8;
// A spacing of glyphs of several widths moves the last glyph of its array
// on by at least this many thousandths of the size.
constexpr double kLeastSpacingDrift = 25;
// A line whose writer places each glyph itself: at least this many steps
// from glyph to glyph, off by at least this many thousandths somewhere at
// the face's advances, and spaced, off by no more than this share of that.
constexpr size_t kLeastPlacedSteps = 8;
constexpr double kLeastPlacedDrift = 100;
constexpr double kPlacedGain = 0.25;
// A line whose justification is spread over it: at least this share of its
// steps moved, most of them by one amount; off by at least this many
// thousandths somewhere in its kerned face, and spaced, off by no more than
// this share of that.
constexpr double kLeastSpreadShare = 0.25;
constexpr double kLeastSpreadDrift = 30;
constexpr double kSpreadGain = 0.5;
// A move of this many thousandths or more between glyphs of text set without
// spaces starts a run of its own.
constexpr double kRunPartingMove = 100;
// Copies of a monospaced face made for the letter spacings of a page, at
// most, and only of faces this small.
constexpr size_t kMostSpacedFaces = 32;
constexpr size_t kLargestSpacedFace = size_t{1} << 17;
constexpr size_t kMostPostScriptCuts = 8;
// A width listed within this many thousandths of a face's advance is that
// advance, rounded as writers round the widths they list.
constexpr double kWidthRounding = 0.5 + 1e-9;
// A system face larger than this is not one the slots serve.
constexpr uint32_t kLargestStandInFace = 64u << 20;
// Glyphs read per font: enough to tell any writer's habits, and a bound on
// what a page of millions of glyphs holds on to.
constexpr size_t kMostUses = size_t{1} << 16;

// The most a pair is set apart beyond the first code's set advance by the
// kerning of a face at set advances, in thousandths of the size.
constexpr double kWidestOpening = 70;

// The letter spacings of a page's arrays (pdfArrayLetterSpacing) and of its
// strings spaced by Tc (pdfCharSpacingFaceSpacing), by font and size the font
// is shown at, each with the horizontal scale it is shown at (1 for arrays)
// and the codes shown so.
using PDFSpacingAndShare = std::pair<double, double>;
using PDFArraySpacings = std::map<std::string, std::map<double, std::map<PDFSpacingAndShare, std::set<uint32_t>>>>;

// The classes of a content stream's bytes, looked up once per byte: a page
// of paths holds millions of them.
constexpr uint8_t kWhite = 1, kDelimiter = 2;
constexpr std::array<uint8_t, 256> kByteClass = [] {
    std::array<uint8_t, 256> out{};
    for (const char c : {'\0', '\t', '\n', '\f', '\r', ' '}) out[uint8_t(c)] = kWhite;
    for (const char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) out[uint8_t(c)] = kDelimiter;
    return out;
}();
bool isWhite(uint8_t c) { return kByteClass[c] == kWhite; }
bool endsKeyword(uint8_t c) { return kByteClass[c] != 0; }

// The bytes a stretch of a content stream that no text reads is made of:
// white space, numbers and the operators of paths and colours, none of which
// starts with a letter a text operator (or q, Q, cm, Do, ET, ID) starts
// with. A delimiter, a comment, a string or any other byte ends a stretch.
constexpr std::array<bool, 256> kPassedInStretch = [] {
    std::array<bool, 256> out{};
    for (const char c : {'\0', '\t', '\n', '\f', '\r', ' ', '+', '-', '.', '*'}) out[uint8_t(c)] = true;
    for (char c = '0'; c <= '9'; ++c) out[uint8_t(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c) out[uint8_t(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c) out[uint8_t(c)] = true;
    for (const char c : {'q', 'Q', 'T', 'B', 'E', 'I', 'c', 'D'}) out[uint8_t(c)] = false;
    return out;
}();

// Stretches shorter than this are read token by token as they come.
constexpr size_t kLeastStretch = 32;
bool startsOperand(uint8_t c) {
    return c == '(' || c == '+' || c == '-' || c == '.' || c == '/' || c == '<' || c == '[' || (c >= '0' && c <= '9');
}

// Calls f(code) for the codes of a shown string in order, split as its
// advance is counted: two bytes where the font's text or widths know the
// pair, else one. The scans of a page's text arrays meet most strings once,
// many of them a glyph or two long: nothing is gathered to hand the codes on.
template <typename F>
void forEachCode(std::string_view bytes, const PDFCodeWidthMap& widths, const PDFCodeTextMap* text, F&& f) {
    size_t i = 0;
    while (i < bytes.size()) {
        if (i + 1 < bytes.size()) {
            const int64_t c2 = int64_t(uint8_t(bytes[i])) * 256 + uint8_t(bytes[i + 1]);
            if ((text && text->find(c2)) || widths.find(c2)) {
                f(uint32_t(c2));
                i += 2;
                continue;
            }
        }
        f(uint32_t(uint8_t(bytes[i])));
        ++i;
    }
}

bool isSpaceCode(uint32_t code, const PDFCodeTextMap* text) {
    const std::string* t = text ? text->find(code) : nullptr;
    return t ? t->size() == 1 && t->front() == ' ' : code == ' ';
}

// Whether the code's text is of a script written without word spaces.
bool setsWordsUnspaced(uint32_t code, const PDFCodeTextMap* text) {
    const std::string* t = text ? text->find(code) : nullptr;
    return t && !t->empty() && pdfSetsWordsUnspaced(base::utf8Step(*t, 0).scalar);
}

// The size text is shown at: the font size times the text matrix's scale.
double shownSize(double fontSize, double a, double b, double c, double d) {
    return std::fabs(fontSize) * std::sqrt(std::fabs(a * d - b * c));
}

// Text whose matrix is narrower or wider than it is high (a justified line
// squeezed or stretched by its matrix, as TeX's writers set them) is drawn
// at its height's size, and its glyphs would move on by their full widths
// at that size: the share of the height its width is narrowed to (more than
// 1: widened), in steps of a quarter per cent, so that a page's lines need
// few faces; as the number of steps below 1. 0 for text narrowed or widened
// by less than about a third of a per cent.
constexpr double kNarrowingStep = 0.0025;
constexpr int kMostNarrowingSteps = 200;  // down to half the height, up to half as wide again
// Letters that character spacing sets this share of the size apart or more
// are words of a letter each: both pdftotext and MuPDF read them so.
constexpr double kLettersApart = 0.4;
// Faces narrowed per font, at most: the steps a page's lines use most.
constexpr size_t kMostNarrowedFaces = 12;

// Text whose matrix shears it (a font slanted by its writer, the vertical
// axis leant along the line) leans its glyphs by the share of their height
// the axis moves along the line, in steps of a quarter per cent; its height
// is then the axis's reach across the line, not its length. Leaning by less
// than half a per cent, or more than the line rises at 45 degrees, is left
// upright.
constexpr double kSlantStep = 0.0025;
constexpr int kMostSlantSteps = 400;

// How often a font is shown at one narrowing (and leaning) step, and the
// codes shown so.
struct NarrowedUses {
    size_t uses = 0;
    std::set<uint32_t> codes;
};
struct Narrowing {
    int step = 0;   // narrowingStep
    int slant = 0;  // in kSlantStep, leaning forward above 0
    explicit operator bool() const { return step != 0 || slant != 0; }
    auto operator<=>(const Narrowing&) const = default;
};
using PDFNarrowings = std::map<std::string, std::map<Narrowing, NarrowedUses>>;

// The narrowing of text whose matrix's axes are (a, b) along the line and
// (c, d) up it; leaning as well for a face whose outlines can be leant
// (`leans`): one that leans none takes the length of the vertical axis for
// its height, as upright text does.
Narrowing narrowingOf(double a, double b, double c, double d, bool leans) {
    const double wide = std::hypot(a, b);
    double high = std::hypot(c, d);
    if (!(wide > 0) || !(high > 0) || !std::isfinite(wide) || !std::isfinite(high)) return {};
    Narrowing n;
    const double turn = a * d - b * c;
    if (leans && turn > 0) {
        const long slant = std::lround((a * c + b * d) / turn / kSlantStep);
        if (std::labs(slant) >= 2 && std::labs(slant) <= kMostSlantSteps) {
            n.slant = int(slant);
            high = turn / wide;
        }
    }
    const long step = std::lround((1 - wide / high) / kNarrowingStep);
    if (std::labs(step) >= 2 && std::labs(step) <= kMostNarrowingSteps) n.step = int(step);
    return n;
}

double narrowedShare(int step) { return 1 - double(step) * kNarrowingStep; }

// Text its matrix narrows or widens by less than a step is drawn in the face
// as it is, but a copy of the face spaced for its arrays moves each glyph on
// by the share of its advance the matrix leaves: the dots of a printer
// driver's leaders (a device a fifth of a per cent narrower across than up)
// would otherwise run a point past their page number. The share in fifths
// of a step, so that a page's lines need few copies; 1 for text that
// narrowingOf narrows or leans itself.
constexpr double kFineShareStep = kNarrowingStep / 5;
double finelyNarrowedShare(double a, double b, double c, double d, bool leans) {
    if (narrowingOf(a, b, c, d, leans)) return 1;
    const double wide = std::hypot(a, b), high = std::hypot(c, d);
    if (!(wide > 0) || !(high > 0) || !std::isfinite(wide) || !std::isfinite(high)) return 1;
    return std::round(wide / high / kFineShareStep) * kFineShareStep;
}

// Whether a copy's share is one that finelyNarrowedShare gives: its glyphs'
// outlines are drawn as they are, their advances alone taking it in.
bool finelyShared(double share) { return std::fabs(share - 1) < 1.5 * kNarrowingStep; }

double slantOf(int step) { return double(step) * kSlantStep; }

// Whether the face drawing a font's text can have its outlines leant: one
// of TrueType outlines.
bool leansOutlines(const PDFFontTables& fonts, const std::string& font) {
    const auto face = fonts.fontEmbeddedFont.find(font);
    if (face == fonts.fontEmbeddedFont.end() || !face->second) return false;
    const EmbeddedFontImport::Extracted& f = *face->second;
    return f.kind != EmbeddedFontImport::SourceKind::wrappedCFF &&
           !(f.data.size() >= 4 && std::memcmp(f.data.data(), "OTTO", 4) == 0);
}

// Whether a face made for one horizontal scale draws text at another.
bool sameShare(double made, double shown) { return std::fabs(made - shown) <= 1e-9; }

struct TextState {
    std::string font;
    double fontSize = 0, charSpacing = 0, wordSpacing = 0, horizontalScale = 100;
    double a = 1, b = 0, c = 0, d = 1;  // the text matrix's axes
    double size = 0;                    // the size shown at
    double e = 0, f = 0;                // where the text line starts
    double leading = 0;
    // Counts every move of the text line's start: a string shown at the same
    // count as the one before it goes on where that one ended.
    uint64_t line = 0;
    // Counts what takes the text's place out of reach of the strings before
    // (a new text object, a change of the matrix the page is drawn by).
    uint64_t breaks = 0;
    void sized() { size = shownSize(fontSize, a, b, c, d); }
    void moveLine(double tx, double ty) {
        e += tx * a + ty * c;
        f += tx * b + ty * d;
        ++line;
    }
};

// The glyph a code reaches the face by: the face's glyph of the one
// character the code stands for; nothing for a code of no character or of
// several, or whose character the face has no glyph for.
std::optional<uint16_t> faceGlyphOfCode(const PDFCodeTextMap& text, const std::map<char32_t, uint16_t>& glyphs,
                                        uint32_t code) {
    const std::string* t = text.find(code);
    if (!t || t->empty()) return std::nullopt;
    const base::Utf8Step step = base::utf8Step(*t, 0);
    if (step.length != t->size()) return std::nullopt;
    const auto g = glyphs.find(step.scalar);
    if (g == glyphs.end() || g->second == 0) return std::nullopt;
    return g->second;
}

// What the gatherings ask of a font, looked up once per font rather than
// once per array shown in it.
struct ShownFont {
    const PDFCodeWidthMap* widths = nullptr;  // null: no widths, or none listed
    const PDFCodeTextMap* text = nullptr;
    bool listsFace = false;  // the tables list an embedded face for it (possibly none)
    bool hasFace = false;    // ... and it is one
    bool type3 = false, twoByte = false;

    // A code's width and whether it is a space's, found in the tables once
    // per font for the codes of one byte (nearly every code of a simple
    // font's text).
    struct CodeFacts {
        const double* width = nullptr;
        bool space = false;
        bool known = false;
    };
    std::vector<CodeFacts> byteCodes;  // 256 once the font's text is read

    CodeFacts factsOf(uint32_t code) {
        if (code >= 256) return {widths->widthOf(code), isSpaceCode(code, text), true};
        if (byteCodes.empty()) byteCodes.resize(256);
        CodeFacts& f = byteCodes[code];
        if (!f.known) f = {widths->widthOf(code), isSpaceCode(code, text), true};
        return f;
    }
};

ShownFont shownFont(const PDFFontTables& fonts, const std::string& name) {
    ShownFont f;
    const auto w = fonts.fontWidthMaps.find(name);
    if (w != fonts.fontWidthMaps.end() && w->second && !w->second->empty()) f.widths = w->second.get();
    const auto m = fonts.fontUnicodeMaps.find(name);
    f.text = m != fonts.fontUnicodeMaps.end() && m->second ? m->second.get() : nullptr;
    const auto face = fonts.fontEmbeddedFont.find(name);
    f.listsFace = face != fonts.fontEmbeddedFont.end();
    f.hasFace = f.listsFace && face->second;
    f.type3 = fonts.fontType3.count(name) > 0;
    f.twoByte = fonts.fontTwoByte.count(name) > 0;
    return f;
}

// An array's items as both gatherings read them: its numbers, and the codes
// of its strings with each code's width and whether it is a space, found
// once for the two.
struct ShownStep {
    bool isCode = false;
    double move = 0;  // a number's value
    uint32_t code = 0;
    const double* width = nullptr;
    bool space = false;
};

void readShownSteps(const PDFArray& items, ShownFont& f, std::vector<ShownStep>& out) {
    out.clear();
    for (const PDFObj& item : items) {
        if (const auto n = item.asNumber()) {
            out.push_back({false, *n});
        } else if (const std::string* bytes = item.asString()) {
            forEachCode(*bytes, *f.widths, f.text, [&](uint32_t code) {
                const ShownFont::CodeFacts facts = f.factsOf(code);
                out.push_back({true, 0, code, facts.width, facts.space});
            });
        }
    }
}

// Whether the set advances are read from text of this state and font.
bool readsSetAdvances(const TextState& t, const ShownFont& f) {
    if (!f.widths || !f.listsFace || f.type3) return false;
    // Character and word spacing and a horizontal scale move glyphs on by
    // what the writer sets them at themselves; such text is not read.
    if (t.charSpacing != 0 || t.wordSpacing != 0 || t.horizontalScale != 100) return false;
    return t.size > 0 && std::isfinite(t.size);
}

// A writer that kerns some pairs of letters (TeX) moves few glyphs on;
// one that places every glyph itself, nearly all.
bool placesEveryGlyph(const PDFSetAdvanceUses& uses) {
    return !(uses.steps < 20 || double(uses.moved) < 0.5 * double(uses.steps));
}

// The uses of a font at one size as they are read, kept until its counts
// are known.
struct AdvanceLog {
    struct Use {
        uint32_t code, next;
        double size, advance;
    };
    std::vector<Use> uses;

    void add(uint32_t code, uint32_t next, double size, double advance) {
        uses.push_back({code, next, size, advance});
    }
    // Enters them into the map, in the order read; each code of one byte
    // finds its list in the map once.
    void enterInto(PDFSetAdvanceUses& out) const {
        std::array<std::vector<std::pair<double, double>>*, 256> byByte{};
        for (const Use& u : uses) {
            std::vector<std::pair<double, double>>* list = u.code < byByte.size() ? byByte[u.code] : nullptr;
            if (!list) {
                list = &out.advancesOfCode[u.code];
                if (u.code < byByte.size()) byByte[u.code] = list;
            }
            list->emplace_back(u.size, u.advance);
            out.advancesOfPair[{u.code, u.next}].push_back(u.advance);
        }
    }
};

void gatherArray(const std::vector<ShownStep>& steps, double size, PDFSetAdvanceUses& uses, AdvanceLog& log) {
    // The last glyph shown, waiting for what follows it.
    const ShownStep* pending = nullptr;
    double pendingMove = 0;
    const auto settle = [&](const ShownStep* next) {
        if (!pending) return;
        if (next && std::fabs(pendingMove) <= kLargestCorrection) {
            ++uses.steps;
            if (std::fabs(pendingMove) > kLeastPlacingMove) ++uses.moved;
            if (pending->width && !pending->space && uses.steps <= kMostUses)
                log.add(pending->code, next->code, size, *pending->width - pendingMove);
        }
        pending = nullptr;
        pendingMove = 0;
    };
    for (const ShownStep& step : steps) {
        if (!step.isCode) {
            if (!pending || !std::isfinite(step.move)) continue;
            pendingMove += step.move;
        } else {
            settle(&step);
            pending = &step;
        }
    }
    // The array's last glyph is followed by whatever comes next: not known.
    settle(nullptr);
}

// An operator of one or two bytes as one word: its bytes, first byte
// lowest, and its length above them. Any other operator is 0, which none of
// the text operators is.
constexpr uint32_t operatorWord(std::string_view op) {
    if (op.empty() || op.size() > 2) return 0;
    const uint32_t second = op.size() == 2 ? uint32_t{static_cast<uint8_t>(op[1])} << 8 : 0;
    return uint32_t{static_cast<uint8_t>(op[0])} | second | uint32_t(op.size()) << 16;
}

constexpr uint32_t operator""_op(const char* text, size_t length) { return operatorWord({text, length}); }

// Calls onArray(items, text state) for every string and array the content
// stream shows, a string as an array of one.
template <typename OnArray>
void scanTextArrays(const PDFBytes& content, OnArray&& onArray, PDFParsedOperands* keep = nullptr) {
    const std::span<const uint8_t> d = content.span();
    PDFLexer lexer(content, 0);
    PDFParserOptions options;
    options.contentMode = true;
    PDFObjectParser parser(lexer, {}, options);
    // Most operands of a page are the numbers of its paths, which no text
    // operator reads: a number is kept as where it starts and read only when
    // an operator asks for it. The values read are kept beside the stack, at
    // most one per operand, so that neither stack nor values grow or let
    // anything go per number.
    constexpr size_t kMostOperands = 64;
    constexpr uint32_t kNotRead = UINT32_MAX;
    struct Operand {
        size_t start = 0;
        uint32_t value = kNotRead;  // index into `values`; kNotRead: a number not read yet
    };
    std::vector<Operand> stack;
    std::vector<PDFObj> values;
    stack.reserve(kMostOperands);
    values.reserve(kMostOperands);
    TextState t;
    std::vector<TextState> saved;
    size_t i = 0;
    const auto operand = [&](size_t fromTop) -> const PDFObj* {
        if (stack.size() <= fromTop) return nullptr;
        Operand& o = stack[stack.size() - 1 - fromTop];
        if (o.value == kNotRead) {
            lexer.seek(o.start);
            values.push_back(parser.parseObject().value_or(PDFObj()));
            o.value = static_cast<uint32_t>(values.size() - 1);
        }
        return &values[o.value];
    };
    const auto number = [&](size_t fromTop) -> std::optional<double> {
        const PDFObj* v = operand(fromTop);
        const auto n = v ? v->asNumber() : std::nullopt;
        return n && std::isfinite(*n) ? n : std::nullopt;
    };
    // The numbers after the last operator of a stretch, last first.
    std::vector<size_t> stretchNumbers;
    // Passes over the stretch [from, to), both token boundaries, leaving the
    // operands as reading its tokens one by one would: the numbers after its
    // last operator, which clears them, or after those already held when it
    // has none. Read from its end, only its last tokens are looked at.
    const auto passStretch = [&](size_t from, size_t to) {
        stretchNumbers.clear();
        bool cleared = false;
        for (size_t k = to; k > from;) {
            while (k > from && isWhite(d[k - 1])) --k;
            if (k == from) break;
            while (k > from && !isWhite(d[k - 1])) --k;
            const uint8_t first = d[k];
            if (!(first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9'))) {
                cleared = true;
                break;
            }
            stretchNumbers.push_back(k);
        }
        if (cleared) {
            stack.clear();
            if (!values.empty()) values.clear();
        }
        for (auto n = stretchNumbers.rbegin(); n != stretchNumbers.rend() && stack.size() < kMostOperands; ++n)
            stack.push_back({*n, kNotRead});
    };
    // Where the last stretch too short to pass over ends, and whether the
    // last operator read was one no text reads (a stretch follows those).
    size_t shortStretchEnd = 0;
    bool afterPathOperator = true;
    while (i < d.size()) {
        const uint8_t c = d[i];
        // Most of a page of paths is numbers and path operators, which no
        // text operator reads but for the numbers just before it: such a
        // stretch is passed over byte by byte, with no token read, up to
        // where something else may start. A curve's "c" standing alone is
        // no cm.
        if (afterPathOperator && kPassedInStretch[c] && i >= shortStretchEnd) {
            size_t j = i + 1;
            const auto passed = [&](size_t k) {
                return kPassedInStretch[d[k]] ||
                       (d[k] == 'c' && isWhite(d[k - 1]) && (k + 1 == d.size() || isWhite(d[k + 1])));
            };
            // Eight bytes at a time while all of them pass, with one test for
            // the eight: a page of paths is mostly such bytes. A group that
            // holds another byte (a curve's "c", or the stretch's end) is
            // read byte by byte.
            const uint8_t* b = d.data();
            while (j < d.size()) {
                if (j + 8 <= d.size() && (kPassedInStretch[b[j]] & kPassedInStretch[b[j + 1]] &
                                          kPassedInStretch[b[j + 2]] & kPassedInStretch[b[j + 3]] &
                                          kPassedInStretch[b[j + 4]] & kPassedInStretch[b[j + 5]] &
                                          kPassedInStretch[b[j + 6]] & kPassedInStretch[b[j + 7]])) {
                    j += 8;
                    continue;
                }
                const size_t groupEnd = std::min(j + 8, d.size());
                while (j < groupEnd && passed(j)) ++j;
                if (j < groupEnd) break;
            }
            if (j - i >= kLeastStretch) {
                // The stretch ends where the token holding its first other
                // byte starts.
                size_t end = j;
                if (end < d.size())
                    while (end > i && !isWhite(d[end - 1])) --end;
                if (end > i) {
                    passStretch(i, end);
                    i = end;
                    continue;
                }
            }
            // Its tokens are read one by one; none of them starts another.
            shortStretchEnd = j;
        }
        if (isWhite(c)) {
            ++i;
            continue;
        }
        if (c == '%') {
            while (i < d.size() && d[i] != '\n' && d[i] != '\r') ++i;
            continue;
        }
        if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            if (stack.size() < kMostOperands) stack.push_back({i, kNotRead});
            while (i < d.size() && !endsKeyword(d[i])) ++i;
            continue;
        }
        if (startsOperand(c)) {
            lexer.seek(i);
            auto obj = parser.parseObject();
            if (obj && lexer.position() > i) {
                if (keep) keep->keep(i, lexer.position(), *obj);
                if (stack.size() < kMostOperands) {
                    values.push_back(std::move(*obj));
                    stack.push_back({i, static_cast<uint32_t>(values.size() - 1)});
                }
                i = lexer.position();
            } else {
                ++i;
            }
            continue;
        }
        if (endsKeyword(c)) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < d.size() && !endsKeyword(d[i])) ++i;
        const std::string_view op(reinterpret_cast<const char*>(d.data()) + start, i - start);
        // Only these operators set or show text; the rest (paths, colours)
        // clear the operands and nothing else. Those that pass the first
        // letter are told apart as words, not compared as text one after
        // another (a curve, "c", would meet every operator below).
        const char first = op.front();
        afterPathOperator = false;
        if (first != 'q' && first != 'Q' && first != 'T' && first != 'B' && first != 'E' && first != 'I' &&
            first != '\'' && first != '"' && first != 'c' && first != 'D') {
            afterPathOperator = true;
        } else if (const uint32_t code = operatorWord(op); code == "q"_op) {
            if (saved.size() < 256) saved.push_back(t);
            ++t.breaks;
        } else if (code == "Q"_op) {
            // The text matrix is no part of what q saves.
            const TextState now = t;
            if (!saved.empty()) {
                t = saved.back();
                saved.pop_back();
            }
            t.a = now.a, t.b = now.b, t.c = now.c, t.d = now.d, t.e = now.e, t.f = now.f;
            t.sized();
            t.line = now.line + 1;
            t.breaks = now.breaks + 1;
        } else if (code == "cm"_op || code == "ET"_op || code == "Do"_op) {
            ++t.breaks;
        } else if (code == "Td"_op || code == "TD"_op) {
            const auto tx = number(1), ty = number(0);
            if (tx && ty) {
                t.moveLine(*tx, *ty);
                if (code == "TD"_op) t.leading = -*ty;
            } else {
                ++t.breaks;
            }
        } else if (code == "T*"_op) {
            t.moveLine(0, -t.leading);
        } else if (code == "TL"_op) {
            if (const auto v = number(0)) t.leading = *v;
        } else if (code == "Tf"_op) {
            const auto size = number(0);
            const PDFObj* named = operand(1);
            const std::string* name = named ? named->asName() : nullptr;
            if (size && name) {
                t.font = *name;
                t.fontSize = *size;
                t.sized();
            }
        } else if (code == "Tm"_op) {
            const auto a = number(5), b = number(4), cc = number(3), dd = number(2);
            const auto e = number(1), f = number(0);
            if (a && b && cc && dd && e && f) {
                t.a = *a, t.b = *b, t.c = *cc, t.d = *dd, t.e = *e, t.f = *f;
                t.sized();
                ++t.line;
            } else {
                ++t.breaks;
            }
        } else if (code == "BT"_op) {
            t.a = t.d = 1;
            t.b = t.c = t.e = t.f = 0;
            t.sized();
            ++t.line;
            ++t.breaks;
        } else if (code == "Tc"_op || code == "Tw"_op || code == "Tz"_op) {
            if (const auto v = number(0))
                (code == "Tc"_op ? t.charSpacing : code == "Tw"_op ? t.wordSpacing : t.horizontalScale) = *v;
        } else if (code == "TJ"_op) {
            if (const PDFObj* shown = operand(0))
                if (const PDFArray* items = shown->asArray()) onArray(*items, t);
        } else if (code == "Tj"_op || code == "'"_op || code == "\""_op) {
            if (code == "\""_op) {
                const auto aw = number(2), ac = number(1);
                if (aw) t.wordSpacing = *aw;
                if (ac) t.charSpacing = *ac;
            }
            if (code != "Tj"_op) t.moveLine(0, -t.leading);
            // Glyphs of a string are moved on by their widths.
            if (const PDFObj* shown = operand(0); shown && shown->isString()) onArray(PDFArray{*shown}, t);
        } else if (code == "ID"_op) {
            // An inline image's data runs to its EI.
            while (i + 2 < d.size() && !(isWhite(d[i]) && d[i + 1] == 'E' && d[i + 2] == 'I' &&
                                         (i + 3 >= d.size() || isWhite(d[i + 3]))))
                ++i;
            i = std::min(d.size(), i + 3);
        }
        stack.clear();
        if (!values.empty()) values.clear();
    }
}

}  // namespace

std::map<uint32_t, double> pdfSetAdvancesOf(const PDFSetAdvanceUses& uses, const PDFCodeWidthMap& widths,
                                           const PDFCodeTextMap* text) {
    std::map<uint32_t, double> out;
    if (!placesEveryGlyph(uses)) return out;
    std::vector<double> rounded;
    for (const auto& [code, shown] : uses.advancesOfCode) {
        const double* width = widths.widthOf(code);
        if (!width || isSpaceCode(code, text)) continue;
        rounded.clear();
        for (const auto& [size, advance] : shown) rounded.push_back(std::round(advance));
        std::sort(rounded.begin(), rounded.end());
        // The advance most uses come within rounding of.
        double best = rounded.front();
        size_t bestCount = 0;
        for (size_t a = 0, b = 0; a < rounded.size(); ++a) {
            while (b < rounded.size() && rounded[b] - rounded[a] <= kRounding) ++b;
            const size_t count = b - a;
            if (count > bestCount) {
                bestCount = count;
                best = rounded[a + (count - 1) / 2];
            }
        }
        double sum = 0;
        size_t near = 0;
        std::map<double, std::pair<size_t, size_t>> bySize;  // size → (near, all)
        for (const auto& [size, advance] : shown) {
            const bool agrees = std::fabs(advance - best) <= kRounding;
            auto& [n, all] = bySize[size];
            ++all;
            if (agrees) {
                ++n;
                ++near;
                sum += advance;
            }
        }
        // Uses of a pair set apart from that advance by one amount of their
        // own, twice or more, are that pair's kerning (pdfSetAdvancePairKernsOf),
        // no disagreement on the code's advance.
        size_t kerned = 0;
        for (auto pair = uses.advancesOfPair.lower_bound({code, 0});
             pair != uses.advancesOfPair.end() && pair->first.first == code; ++pair) {
            const std::vector<double>& at = pair->second;
            if (at.size() < 2) continue;
            const auto [least, most] = std::minmax_element(at.begin(), at.end());
            if (*most - *least <= kRounding && std::fabs(*least - best) > kRounding) kerned += at.size();
        }
        if (double(near) < 0.75 * double(shown.size() - std::min(kerned, shown.size()))) continue;
        // A code shown once or twice (a letter of a large script, most of
        // whose letters a page shows a few times) tells its advance where
        // its uses agree on it.
        if (shown.size() < 3 && near != shown.size()) continue;
        // At another size the writer rounds to other pixels: a size whose
        // uses mostly move on otherwise leaves the glyph at its width.
        if (std::any_of(bySize.begin(), bySize.end(), [](const auto& s) {
                return double(s.second.first) < 0.5 * double(s.second.second);
            }))
            continue;
        const double advance = sum / double(near);
        if (!(advance > 0) || std::fabs(advance - *width) <= kRounding ||
            std::fabs(advance - *width) > kLargestCorrection)
            continue;
        out.emplace(code, advance);
    }
    // Glyphs of several widths all moved on by the same amount are spaced,
    // the spacing written as kerning, which the words' spaces and size take
    // up: they keep their widths. (Glyphs of one width, a monospaced font's,
    // all round to one advance.)
    double least = INFINITY, most = -INFINITY, narrowest = INFINITY, widest = -INFINITY;
    for (const auto& [code, advance] : out) {
        const double width = *widths.widthOf(code);
        least = std::min(least, width - advance);
        most = std::max(most, width - advance);
        narrowest = std::min(narrowest, width);
        widest = std::max(widest, width);
    }
    if (!out.empty() && most - least <= 2 * kRounding && widest - narrowest > 2 * kRounding) out.clear();
    return out;
}

std::map<std::pair<uint32_t, uint32_t>, double> pdfSetAdvancePairKernsOf(const PDFSetAdvanceUses& uses,
                                                                         const std::map<uint32_t, double>& advances,
                                                                         const PDFCodeTextMap* text) {
    std::map<std::pair<uint32_t, uint32_t>, double> out;
    for (const auto& [pair, shown] : uses.advancesOfPair) {
        const auto set = advances.find(pair.first);
        if (set == advances.end() || shown.empty() || isSpaceCode(pair.second, text)) continue;
        // Every use of the pair within rounding of one advance, away from the
        // set one: the uses of a code at its set advance agree within
        // rounding, and the kerning of one pair is the same wherever it is
        // shown.
        const auto [least, most] = std::minmax_element(shown.begin(), shown.end());
        if (*most - *least > kRounding) continue;
        double sum = 0;
        for (const double advance : shown) sum += advance;
        const double kern = sum / double(shown.size()) - set->second;
        if (std::fabs(kern) <= kRounding || std::fabs(kern) > kLargestCorrection) continue;
        // Readers part a word where a glyph stands a tenth of the size or
        // more past where the one before it ends by its advance, and the
        // face's advances are the ones the export lists: a pair set further
        // apart than that is opened only so far.
        out.emplace(pair, std::min(kern, kWidestOpening));
    }
    return out;
}

const PDFSetAdvanceFace* pdfSetAdvanceFace(const PDFFontTables& fonts, const std::string& font, double fontSize,
                                           const CGAffineTransform& textMatrix, double horizontalScale,
                                           double spacing) {
    const auto it = fonts.fontSetAdvanceFaces.find(font);
    if (it == fonts.fontSetAdvanceFaces.end()) return nullptr;
    // The face for text its matrix or its horizontal scale narrows, widens
    // or leans, at any size.
    const Narrowing n = narrowingOf(textMatrix.a * horizontalScale, textMatrix.b * horizontalScale, textMatrix.c,
                                    textMatrix.d, leansOutlines(fonts, font));
    const auto narrowedFace = [&]() -> const PDFSetAdvanceFace* {
        if (!n) return nullptr;
        const double narrowed = narrowedShare(n.step), slant = slantOf(n.slant);
        for (const PDFSetAdvanceFace& f : it->second)
            if (f.face && f.narrowed != 0 && std::fabs(f.narrowed - narrowed) <= 1e-9 &&
                std::fabs(f.slant - slant) <= 1e-9)
                return &f;
        return nullptr;
    };
    // Leaning text is drawn leaning, before all.
    if (n.slant != 0)
        if (const PDFSetAdvanceFace* leant = narrowedFace()) return leant;
    const double size = shownSize(fontSize, textMatrix.a, textMatrix.b, textMatrix.c, textMatrix.d);
    // A face at the advances the page sets at this size, or the copy of it
    // for the array's letter spacing: the one that moves its glyphs on by
    // the share of their advances a matrix narrowing them by less than a
    // step leaves, failing that the one at the horizontal scale's share.
    const double fine =
        horizontalScale * finelyNarrowedShare(textMatrix.a * horizontalScale, textMatrix.b * horizontalScale,
                                              textMatrix.c, textMatrix.d, leansOutlines(fonts, font));
    const PDFSetAdvanceFace *atSize = nullptr, *atScale = nullptr;
    for (const PDFSetAdvanceFace& f : it->second) {
        if (!f.face || f.narrowed != 0 || std::fabs(f.size - size) > 1e-6 * f.size) continue;
        if (f.spacing == spacing && (spacing == 0 || sameShare(f.share, fine))) return &f;
        if (f.spacing == spacing && !atScale && sameShare(f.share, horizontalScale)) atScale = &f;
        if (f.spacing == 0) atSize = &f;
    }
    if (atScale) return atScale;
    if (atSize) return atSize;
    return n.slant != 0 ? nullptr : narrowedFace();
}

namespace {

bool hasPostScriptOutlines(const EmbeddedFontImport::Extracted& face) {
    return face.kind == EmbeddedFontImport::SourceKind::wrappedCFF ||
           (face.data.size() >= 4 && std::memcmp(face.data.data(), "OTTO", 4) == 0);
}

// Whether the font's text is drawn in a face of PostScript outlines the PDF
// embeds (not one standing in for it).
bool embedsPostScriptFace(const PDFFontTables& fonts, const std::string& font) {
    const auto face = fonts.fontEmbeddedFont.find(font);
    return face != fonts.fontEmbeddedFont.end() && face->second && !fonts.fontStandIn.count(font) &&
           hasPostScriptOutlines(*face->second);
}

// A one-byte font the PDF does not embed and no installed face stands in
// for: its text is drawn in the system face of its slot, whose advances are
// not the widths the PDF lists for it (a typewriter font set in the sans
// slot comes out a fifth narrower, a wide sans one wider).
bool drawnInSlotFace(const PDFFontTables& fonts, const std::string& font) {
    const auto face = fonts.fontEmbeddedFont.find(font);
    if (face != fonts.fontEmbeddedFont.end() && face->second) return false;
    const auto w = fonts.fontWidthMaps.find(font);
    const auto m = fonts.fontUnicodeMaps.find(font);
    return w != fonts.fontWidthMaps.end() && w->second && m != fonts.fontUnicodeMaps.end() && m->second &&
           !fonts.fontTwoByte.count(font) && !fonts.fontType3.count(font) && !fonts.fontArabicGlyphs.count(font) &&
           !fonts.fontWidthsOfAnotherFace.count(font) && !fonts.fontProgramUnread.count(font);
}

}  // namespace

namespace {

// The letter spacing of an array as pdfArrayLetterSpacing reads it; the
// codes of its strings go to `codes` when it has one and `codes` is given.
double arrayLetterSpacing(const PDFFontTables& fonts, const std::string& font, const PDFArray& items, bool plain,
                          std::set<uint32_t>* codes) {
    if (!plain) return 0;
    const auto mono = fonts.fontIsMono.find(font);
    const auto face = fonts.fontEmbeddedFont.find(font);
    const auto w = fonts.fontWidthMaps.find(font);
    if (face == fonts.fontEmbeddedFont.end() || !face->second || w == fonts.fontWidthMaps.end() || !w->second ||
        fonts.fontType3.count(font))
        return 0;
    const bool monospaced = mono != fonts.fontIsMono.end() && mono->second;
    const auto m = fonts.fontUnicodeMaps.find(font);
    const PDFCodeTextMap* text = m != fonts.fontUnicodeMaps.end() && m->second ? m->second.get() : nullptr;
    // The moves after each glyph followed by another, word spaces left out;
    // apart, the steps moved and the moves among them; and what of each
    // move the kerning the page gives the face leaves.
    double sum = 0, least = INFINITY, most = -INFINITY, width = NAN;
    std::vector<double> movedBy, stepMoves, unkernedMoves;
    const auto pairKerns = fonts.fontPairKerns.find(font);
    const std::map<std::pair<uint32_t, uint32_t>, double>* kerns =
        pairKerns != fonts.fontPairKerns.end() ? pairKerns->second.get() : nullptr;
    uint32_t before = 0;
    bool runsGoOn = false;         // whether a move of kRunPartingMove or more is outside text set without spaces
    size_t spacedScriptSteps = 0;  // steps to a glyph of a script written with word spaces
    size_t steps = 0;
    bool pending = false, oneWidth = true;
    // Whether the array parts words, by a space or by a move wider than a correction.
    bool parted = false;
    double move = 0;
    for (const PDFObj& item : items) {
        if (const auto n = item.asNumber()) {
            if (!std::isfinite(*n)) return 0;
            move += *n;
        } else if (const std::string* bytes = item.asString()) {
            forEachCode(*bytes, *w->second, text, [&](uint32_t code) {
                const double* cw = w->second->widthOf(code);
                // A space parts words whatever its width (one of none, its
                // gap set by the moves about it).
                if (isSpaceCode(code, text)) parted = true;
                if (!cw || !(*cw > 0)) {
                    oneWidth = false;
                    return;
                }
                if (std::isnan(width)) width = *cw;
                oneWidth = oneWidth && std::fabs(*cw - width) <= 1;
                if (isSpaceCode(code, text)) {
                    pending = false;
                    move = 0;
                    return;
                }
                if (pending && std::fabs(move) > kLargestCorrection) parted = true;
                if (pending && std::fabs(move) <= kLargestCorrection) {
                    sum += move;
                    least = std::min(least, move);
                    most = std::max(most, move);
                    ++steps;
                    if (move != 0) movedBy.push_back(move);
                    stepMoves.push_back(move);
                    double kern = 0;
                    if (kerns)
                        if (const auto k = kerns->find({before, code}); k != kerns->end()) kern = k->second;
                    unkernedMoves.push_back(move + kern);
                    // A move that parts a run of text set without spaces
                    // (spaced alike or not); one elsewhere parts no run.
                    if (std::fabs(move) >= kRunPartingMove &&
                        !(setsWordsUnspaced(before, text) || setsWordsUnspaced(code, text)))
                        runsGoOn = true;
                    if (!setsWordsUnspaced(code, text)) ++spacedScriptSteps;
                }
                pending = true;
                before = code;
                move = 0;
            });
        }
    }
    if (steps == 0) return 0;
    double spacing = 0;
    if (monospaced && oneWidth) {
        // Writers round each move to whole thousandths: the moves of one
        // spacing lie within a unit or two of each other.
        if (most - least > 2 * kSpacingRounding) return 0;
        spacing = std::round(sum / double(steps));
        if (std::fabs(spacing) < kLeastSpacing) return 0;
    } else {
        // Glyphs of several widths spaced alike: a writer that justifies a
        // line of Japanese (which has no word spaces to take the room up)
        // spaces its letters, another amount in each line, and leaves out
        // the spacing before a closing mark. It also sets a few glyphs apart
        // by another move of their own (a closing mark drawn half as wide,
        // a Latin word's kerning): the spacing is the move most glyphs agree
        // on within rounding, three quarters of them or more. It is kept to
        // half thousandths (a face's units are finer); it is read where it
        // moves the array's last glyph on by a fortieth of the size or more.
        std::sort(movedBy.begin(), movedBy.end());
        size_t from = 0, agree = 0, first = 0;
        for (size_t to = 0; to < movedBy.size(); ++to) {
            while (movedBy[to] - movedBy[from] > 2 * kSpacingRounding) ++from;
            if (to - from + 1 > agree) agree = to - from + 1, first = from;
        }
        const bool agreed = agree >= 3 && double(agree) >= 0.75 * double(steps);
        // A writer that justifies a short line (a title of Chinese, its
        // letters drawn again a hair aside to make them bold) spreads the
        // room over every glyph, rounding each move to its own grid: every
        // glyph moves, each within rounding of their mean, too few of them
        // on one amount to agree. The line is spaced by that mean.
        bool spreadEvenly = false;
        if (!agreed && !parted && steps >= 3 && steps < kLeastPlacedSteps && movedBy.size() == steps) {
            const double mean = sum / double(steps);
            spreadEvenly = std::all_of(movedBy.begin(), movedBy.end(),
                                       [&](double m) { return std::fabs(m - mean) <= kRounding; });
        }
        // A writer that places every glyph of a line at its device's pixels
        // (a printer driver's justified line of a script written without
        // word spaces, or its glyphs set at the widths of another weight)
        // moves each glyph on by another amount, within a pixel of one
        // spacing: the line is spaced by the mean of its moves, which puts
        // its last glyph where the page does and every other within that
        // pixel, where the face's own advances leave them drifting further
        // and further off. Only a line that parts no words (their spaces
        // place those) and whose glyphs nearly all move.
        const bool placedOneByOne = !agreed && !spreadEvenly && !parted && steps >= kLeastPlacedSteps &&
                                    double(movedBy.size()) >= 0.75 * double(steps);
        // A writer that spreads a line's justification over its glyphs a
        // little at a time (a line of Chinese or Japanese, which has no word
        // spaces to take it up) moves on by one small amount after every
        // second or third glyph, a few set closer by moves of their own (a comma
        // drawn narrower): at the face's advances the line drifts off by the
        // sum of the moves its kerning does not take in. It is spaced by the
        // mean of its moves too, where that leaves its glyphs far nearer
        // their places than the kerned face does (a spaced copy draws no
        // kerning).
        const bool spreadOver = !agreed && !spreadEvenly && !placedOneByOne && !parted && !runsGoOn &&
                                4 * spacedScriptSteps <= steps &&
                                steps >= kLeastPlacedSteps &&
                                double(movedBy.size()) >= kLeastSpreadShare * double(steps) &&
                                double(agree) >= 0.75 * double(movedBy.size());
        if (!agreed && !spreadEvenly && !placedOneByOne && !spreadOver) return 0;
        if (spreadOver) {
            // A move of a tenth of the size or more starts a run of its own,
            // where the page sets it: the line is spaced, and judged, by
            // what lies between such moves.
            double spread = 0;
            size_t spreadSteps = 0;
            for (const double step : stepMoves)
                if (std::fabs(step) < kRunPartingMove) spread += step, ++spreadSteps;
            if (spreadSteps == 0) return 0;
            spacing = std::round(2 * spread / double(spreadSteps)) / 2;
            if (std::fabs(spacing) * double(spreadSteps) < kLeastSpacingDrift) return 0;
            double spacedOff = 0, kernedOff = 0, spacedWorst = 0, kernedWorst = 0;
            for (size_t k = 0; k < stepMoves.size(); ++k) {
                if (std::fabs(stepMoves[k]) >= kRunPartingMove) {
                    spacedOff = kernedOff = 0;
                    continue;
                }
                spacedWorst = std::max(spacedWorst, std::fabs(spacedOff += stepMoves[k] - spacing));
                kernedWorst = std::max(kernedWorst, std::fabs(kernedOff += unkernedMoves[k]));
            }
            if (kernedWorst < kLeastSpreadDrift || spacedWorst > kSpreadGain * kernedWorst) return 0;
        } else if (agreed) {
            double agreedSum = 0;
            for (size_t k = first; k < first + agree; ++k) agreedSum += movedBy[k];
            spacing = std::round(2 * agreedSum / double(agree)) / 2;
            if (std::fabs(spacing) * double(agree) < kLeastSpacingDrift) return 0;
        } else {
            spacing = std::round(2 * sum / double(steps)) / 2;
            if (std::fabs(spacing) * double(steps) < kLeastSpacingDrift) return 0;
        }
        // The glyphs set apart by a move of their own stand where the page
        // sets them only where the copy's kerning takes those moves in: a
        // copy cut from a TrueType face has none, and a whole one gets its
        // pairs' kerning only from text of many glyphs. Each glyph after
        // such a move is then off by it; the line is spaced only when that
        // leaves its glyphs nearer their places than the face's own
        // advances do (a justified line with a closing mark set closer, not
        // a few glyphs of which one is moved back further than the others
        // are moved on: the kerning of a few words places those).
        double spacedOff = 0, plainOff = 0, spacedWorst = 0, plainWorst = 0;
        for (const double step : stepMoves) {
            spacedOff += step - spacing;
            plainOff += step;
            spacedWorst = std::max(spacedWorst, std::fabs(spacedOff));
            plainWorst = std::max(plainWorst, std::fabs(plainOff));
        }
        if (!spreadOver && spacedWorst >= plainWorst) return 0;
        // Spaced so, the glyphs must come out far nearer their places than
        // the face's advances leave them, and those must be off by what shows.
        if (placedOneByOne && (plainWorst < kLeastPlacedDrift || spacedWorst > kPlacedGain * plainWorst)) return 0;
    }
    if (codes)
        for (const PDFObj& item : items)
            if (const std::string* bytes = item.asString())
                forEachCode(*bytes, *w->second, text, [&](uint32_t code) { codes->insert(code); });
    return spacing;
}

}  // namespace

double pdfArrayLetterSpacing(const PDFFontTables& fonts, const std::string& font, const PDFArray& items, bool plain) {
    return arrayLetterSpacing(fonts, font, items, plain, nullptr);
}

namespace {

template <typename EachString>
bool faceHoldsEach(const PDFFontTables& fonts, const PDFSetAdvanceFace* face, const std::string& font,
                   const EachString& eachString) {
    if (!face || !face->holds) return true;
    const auto w = fonts.fontWidthMaps.find(font);
    if (w == fonts.fontWidthMaps.end() || !w->second) return false;
    const auto m = fonts.fontUnicodeMaps.find(font);
    const PDFCodeTextMap* text = m != fonts.fontUnicodeMaps.end() && m->second ? m->second.get() : nullptr;
    bool all = true;
    eachString([&](std::string_view bytes) {
        forEachCode(bytes, *w->second, text, [&](uint32_t code) { all = all && face->holds->count(code); });
    });
    return all;
}

}  // namespace

bool pdfSetAdvanceFaceHolds(const PDFFontTables& fonts, const PDFSetAdvanceFace* face, const std::string& font,
                            std::string_view bytes) {
    return faceHoldsEach(fonts, face, font, [&](const auto& f) { f(bytes); });
}

bool pdfSetAdvanceFaceHolds(const PDFFontTables& fonts, const PDFSetAdvanceFace* face, const std::string& font,
                            const PDFArray& items) {
    return faceHoldsEach(fonts, face, font, [&](const auto& f) {
        for (const PDFObj& item : items)
            if (const std::string* bytes = item.asString()) f(*bytes);
    });
}

namespace {

// Moves of at most this many thousandths of the size are the remainder of a
// writer's rounding, not a move it made: a writer that places each glyph
// where its own shaping put it, its widths rounded to whole thousandths,
// moves nearly every glyph by one or two, and counted, those moves made
// the font look like one whose every glyph the writer places itself, and
// the kerned pairs among them were lost.
constexpr double kRoundingMove = 2.5;

}  // namespace

double pdfCharSpacingFaceSpacing(const PDFFontTables& fonts, const std::string& font, double fontSize,
                                 double charSpacing, double horizontalScale) {
    if (charSpacing == 0 || !std::isfinite(charSpacing) || !(fontSize > 0) || !std::isfinite(fontSize) ||
        !(horizontalScale > 0) || !std::isfinite(horizontalScale) || fonts.fontType3.count(font))
        return 0;
    const auto w = fonts.fontWidthMaps.find(font);
    const auto m = fonts.fontUnicodeMaps.find(font);
    if (w == fonts.fontWidthMaps.end() || !w->second || m == fonts.fontUnicodeMaps.end() || !m->second ||
        m->second->empty())
        return 0;
    // Letters set two fifths of the size apart or more on the page are
    // words of a letter each, as readers take them (a table's column letters
    // a column apart in a monospaced font): they are shown as such, with
    // spaces between. Nearer, they are one word, as one reader at least
    // takes them, whatever the horizontal scale.
    if (charSpacing * horizontalScale >= kLettersApart * fontSize) return 0;
    const double spacing = -std::round(2000 * charSpacing / fontSize) / 2;
    return std::isfinite(spacing) && std::fabs(spacing) >= 1 ? spacing : 0;
}

bool pdfArrayKeepsKernedFace(const PDFArray& items, double spacing, double charSpacing, double fontSize) {
    if (pdfRunsNeedSpace("a", "a", charSpacing, fontSize)) return true;
    // Most of its numbers take the spacing back: a number or two that does
    // among others (a tracked title with one pair kerned open) leaves the
    // spacing on every other glyph, which the kerned face would not draw.
    // A spacing within rounding itself is taken back by any move of rounding.
    size_t numbers = 0, undoing = 0;
    for (const PDFObj& item : items)
        if (const std::optional<double> move = item.isNumber() ? item.asNumber() : std::nullopt) {
            ++numbers;
            if (std::fabs(*move + spacing) <= kRoundingMove) ++undoing;
        }
    return undoing > 0 && (std::fabs(spacing) <= kRoundingMove || 4 * undoing >= 3 * numbers);
}

size_t pdfArrayPlacingMoves(const PDFArray& items) {
    return size_t(std::count_if(items.begin(), items.end(), [](const PDFObj& item) {
        const std::optional<double> move = item.isNumber() ? item.asNumber() : std::nullopt;
        return move && !(std::fabs(*move) <= kRoundingMove);
    }));
}

const PDFSetAdvanceFace* pdfCharSpacingFace(const PDFFontTables& fonts, const std::string& font, double fontSize,
                                            const CGAffineTransform& textMatrix, double horizontalScale, double spacing,
                                            std::string_view bytes) {
    if (spacing == 0) return nullptr;
    const auto it = fonts.fontSetAdvanceFaces.find(font);
    const auto w = fonts.fontWidthMaps.find(font);
    if (it == fonts.fontSetAdvanceFaces.end() || w == fonts.fontWidthMaps.end() || !w->second) return nullptr;
    const double size = shownSize(fontSize, textMatrix.a, textMatrix.b, textMatrix.c, textMatrix.d);
    for (const PDFSetAdvanceFace& f : it->second) {
        if (!f.face || f.narrowed != 0 || f.spacing != spacing || std::fabs(f.size - size) > 1e-6 * f.size ||
            !sameShare(f.share, horizontalScale) || f.arraysAlone)
            continue;
        const bool everyCode = f.holds || (f.spacedCodesOnly && f.deltas);
        if (!everyCode) return &f;
        const auto m = fonts.fontUnicodeMaps.find(font);
        const PDFCodeTextMap* text = m != fonts.fontUnicodeMaps.end() && m->second ? m->second.get() : nullptr;
        bool all = true;
        forEachCode(bytes, *w->second, text,
                    [&](uint32_t code) { all = all && (f.holds ? f.holds->count(code) : f.deltas->count(code)); });
        return all ? &f : nullptr;
    }
    return nullptr;
}

std::vector<double> pdfSetAdvanceWordDeltas(const PDFFontTables& fonts, const PDFSetAdvanceFace* face,
                                            const std::string& font, std::string_view bytes, std::string_view text,
                                            double unit) {
    if (!face || !face->deltas || !std::isfinite(unit)) return {};
    const auto w = fonts.fontWidthMaps.find(font);
    if (w == fonts.fontWidthMaps.end() || !w->second) return {};
    const std::map<uint32_t, double>& deltas = *face->deltas;
    const auto m = fonts.fontUnicodeMaps.find(font);
    const PDFCodeTextMap* map = m != fonts.fontUnicodeMaps.end() && m->second && !m->second->empty() ? m->second.get()
                                                                                                    : nullptr;
    std::vector<double> out(1, 0);
    bool any = false;
    // The face kerns some pairs inside the string itself: the PDF moves on
    // beyond what it draws by that much less.
    std::optional<uint32_t> before;
    forEachCode(bytes, *w->second, map, [&](uint32_t code) {
        if (isSpaceCode(code, map)) {
            out.push_back(0);
            before.reset();
            return;
        }
        if (before && face->kerns)
            if (const auto k = face->kerns->find({*before, code}); k != face->kerns->end()) {
                out.back() -= k->second / 1000 * unit;
                any = true;
            }
        before = code;
        const auto d = deltas.find(code);
        if (d == deltas.end()) return;
        out.back() += d->second / 1000 * unit;
        any = true;
    });
    if (!any) return {};
    const size_t words = size_t(std::count(text.begin(), text.end(), ' ')) + 1;
    if (out.size() != words) {
        double all = 0;
        for (double d : out) all += d;
        out.assign(words, 0);
        out.back() = all;
    }
    return out;
}

namespace {

// What codes of a font say of the glyphs they reach in its face through
// their characters: per glyph one value (an advance, a width) and the codes
// that gave it. Codes that share a glyph and disagree on its value by more
// than rounding leave that glyph out.
struct GlyphValues {
    std::map<uint16_t, double> value;
    std::map<uint16_t, std::vector<uint32_t>> codes;
};

template <typename CodeValues>
GlyphValues valuesOfGlyphs(const PDFCodeTextMap& text, const std::map<char32_t, uint16_t>& glyphs,
                           const CodeValues& codeValues) {
    GlyphValues out;
    std::set<uint16_t> disputed;
    for (const auto& [code, value] : codeValues) {
        const std::optional<uint16_t> g = faceGlyphOfCode(text, glyphs, code);
        if (!g) continue;
        const auto [at, fresh] = out.value.emplace(*g, value);
        if (!fresh && std::fabs(at->second - value) > kRounding) disputed.insert(*g);
        out.codes[*g].push_back(code);
    }
    for (const uint16_t g : disputed) {
        out.value.erase(g);
        out.codes.erase(g);
    }
    return out;
}

// The kerning per pair of codes drawn by a face: what `face` draws between
// the codes of each pair, in thousandths of the size (its units' rounding
// included).
using PDFCodePairKerns = std::map<std::pair<uint32_t, uint32_t>, double>;

struct KernedFace {
    EmbeddedFontImport::Extracted face;
    std::shared_ptr<const PDFCodePairKerns> kerns;  // what `face` draws between the codes
};

// The face given the kerning of the pairs of codes, where the codes reach
// glyphs (`glyphOf`) that agree on it within `rounding` (codes that share
// glyphs and disagree leave the pair as it is); nothing when it kerns none.
// `glyphKerns` kerns pairs of glyphs no pair of codes reaches besides.
template <typename GlyphOf>
std::optional<KernedFace> withKerningOfCodes(const EmbeddedFontImport::Extracted& face, const PDFCodePairKerns& kerns,
                                             GlyphOf&& glyphOf, double rounding,
                                             const std::map<std::pair<uint16_t, uint16_t>, double>& glyphKerns = {}) {
    if (kerns.empty() && glyphKerns.empty()) return std::nullopt;
    std::map<std::pair<uint16_t, uint16_t>, double> kernOfGlyphs;
    std::set<std::pair<uint16_t, uint16_t>> disputed;
    std::map<std::pair<uint32_t, uint32_t>, std::pair<uint16_t, uint16_t>> glyphsOfCodes;
    for (const auto& [codes, kern] : kerns) {
        const auto left = glyphOf(codes.first), right = glyphOf(codes.second);
        if (!left || !right) continue;
        const std::pair<uint16_t, uint16_t> g{*left, *right};
        const auto [at, fresh] = kernOfGlyphs.emplace(g, kern);
        if (!fresh && std::fabs(at->second - kern) > rounding) disputed.insert(g);
        glyphsOfCodes.emplace(codes, g);
    }
    for (const auto& g : disputed) kernOfGlyphs.erase(g);
    for (const auto& [g, kern] : glyphKerns)
        if (!disputed.count(g)) kernOfGlyphs.try_emplace(g, kern);
    if (kernOfGlyphs.empty()) return std::nullopt;
    auto kerned = EmbeddedFontImport::withPairKerning(face, kernOfGlyphs);
    if (!kerned) return std::nullopt;
    const auto drawn = EmbeddedFontImport::glyphPairKerning(kerned->data);
    auto byCodes = std::make_shared<PDFCodePairKerns>();
    for (const auto& [codes, g] : glyphsOfCodes)
        if (const auto d = drawn.find(g); d != drawn.end()) byCodes->emplace(codes, d->second * 1000);
    if (byCodes->empty() && glyphKerns.empty()) return std::nullopt;
    return KernedFace{std::move(*kerned), std::move(byCodes)};
}

// The glyphs of the codes that draw a whole cluster (a conjunct its
// ToUnicode map gives several characters), which no character reaches in
// the face: they take the advances of their codes as well, for the copies
// that draw such clusters with them (pdfClusterRuns). A glyph of a
// character already set, and one whose codes disagree, is left as it is.
void withClusterGlyphs(GlyphValues& set,
                       const std::map<std::string, std::shared_ptr<const PDFArabicGlyphs>>& codeGlyphs,
                       const std::string& name, const std::map<uint32_t, double>& advances) {
    const auto table = codeGlyphs.find(name);
    if (table == codeGlyphs.end() || !table->second || table->second->clusterOfCode.empty()) return;
    GlyphValues clusters;
    std::set<uint16_t> disputed;
    for (const auto& [code, cluster] : table->second->clusterOfCode) {
        const auto advance = advances.find(code);
        if (advance == advances.end() || set.value.count(cluster.glyph)) continue;
        const auto [at, fresh] = clusters.value.emplace(cluster.glyph, advance->second);
        if (!fresh && std::fabs(at->second - advance->second) > kRounding) disputed.insert(cluster.glyph);
        clusters.codes[cluster.glyph].push_back(code);
    }
    for (const auto& [glyph, advance] : clusters.value) {
        if (disputed.count(glyph)) continue;
        set.value.emplace(glyph, advance);
        set.codes[glyph] = std::move(clusters.codes[glyph]);
    }
}

std::shared_ptr<const PDFFontTables> withSetAdvancesOf(
    std::shared_ptr<const PDFFontTables> fonts, const std::map<std::string, std::map<double, PDFSetAdvanceUses>>& uses) {
    std::shared_ptr<PDFFontTables> out;
    for (const auto& [name, bySize] : uses) {
        const auto face = fonts->fontEmbeddedFont.find(name);
        const auto w = fonts->fontWidthMaps.find(name);
        // A face that later gains joined Arabic forms is rebuilt from the program as it came.
        if (face == fonts->fontEmbeddedFont.end() || !face->second || w == fonts->fontWidthMaps.end() || !w->second ||
            fonts->fontArabicGlyphs.count(name))
            continue;
        const auto m = fonts->fontUnicodeMaps.find(name);
        const PDFCodeTextMap* text = m != fonts->fontUnicodeMaps.end() && m->second ? m->second.get() : nullptr;
        if (!text) continue;
        bool looked = false;
        std::optional<std::map<char32_t, uint16_t>> glyphs;
        for (const auto& [size, used] : bySize) {
            const auto advances = pdfSetAdvancesOf(used, *w->second, text);
            if (advances.empty()) continue;
            if (!looked) glyphs = EmbeddedFontImport::unicodeGlyphs(face->second->data);
            looked = true;
            if (!glyphs) break;
            // Codes that share a glyph and disagree on its advance leave it as it is.
            GlyphValues set = valuesOfGlyphs(*text, *glyphs, advances);
            if (set.value.empty()) continue;
            withClusterGlyphs(set, fonts->fontCodeGlyphs, name, advances);
            auto rebuilt = EmbeddedFontImport::withGlyphAdvances(*face->second, set.value);
            if (!rebuilt) continue;
            auto deltas = std::make_shared<std::map<uint32_t, double>>();
            std::map<uint32_t, double> advanceOfCode;
            for (const auto& [g, advance] : set.value)
                for (const uint32_t code : set.codes[g]) {
                    advanceOfCode.emplace(code, advance);
                    if (const double* width = w->second->find(code)) deltas->emplace(code, *width - advance);
                }
            // The pairs the page moves on from those advances by amounts of their own.
            std::shared_ptr<const PDFCodePairKerns> kerns;
            if (auto kerned = withKerningOfCodes(
                    *rebuilt, pdfSetAdvancePairKernsOf(used, advanceOfCode, text),
                    [&](uint32_t code) { return faceGlyphOfCode(*text, *glyphs, code); }, kRounding)) {
                *rebuilt = std::move(kerned->face);
                kerns = std::move(kerned->kerns);
            }
            if (!out) out = std::make_shared<PDFFontTables>(*fonts);
            PDFSetAdvanceFace made{size,
                                   EmbeddedFontImport::sharedFace(std::move(*rebuilt)),
                                   std::move(deltas),
                                   0,
                                   0,
                                   nullptr,
                                   std::move(kerns),
                                   std::make_shared<const std::map<uint16_t, double>>(std::move(set.value))};
            out->fontSetAdvanceFaces[name].push_back(std::move(made));
        }
    }
    if (!out) return fonts;
    return out;
}

// A face for every font and narrowing step its text is shown at, each
// glyph a code reaches moved on by its width narrowed alike; the steps used
// most when there are many.
std::shared_ptr<const PDFFontTables> withNarrowedFacesOf(std::shared_ptr<const PDFFontTables> fonts,
                                                         const PDFNarrowings& narrowings) {
    std::shared_ptr<PDFFontTables> out;
    for (const auto& [name, steps] : narrowings) {
        const auto face = fonts->fontEmbeddedFont.find(name);
        const auto w = fonts->fontWidthMaps.find(name);
        // A face that gains joined Arabic forms is rebuilt from the program
        // as it came, its words then drawn at their full widths as before.
        if (face == fonts->fontEmbeddedFont.end() || !face->second || w == fonts->fontWidthMaps.end() || !w->second)
            continue;
        const auto m = fonts->fontUnicodeMaps.find(name);
        const PDFCodeTextMap* text = m != fonts->fontUnicodeMaps.end() && m->second ? m->second.get() : nullptr;
        if (!text) continue;
        const auto glyphs = EmbeddedFontImport::unicodeGlyphs(face->second->data);
        if (!glyphs) continue;
        // Each glyph's width, where the codes that reach it agree on one.
        std::vector<std::pair<uint32_t, double>> widths;
        for (const auto entry : w->second->codes)
            if (entry.second > 0) widths.emplace_back(entry.first, entry.second);
        const std::map<uint16_t, double> widthOfGlyph = valuesOfGlyphs(*text, *glyphs, widths).value;
        if (widthOfGlyph.empty()) continue;
        std::vector<std::pair<size_t, Narrowing>> used;
        for (const auto& [step, uses] : steps) used.emplace_back(uses.uses, step);
        std::sort(used.begin(), used.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first > y.first : x.second < y.second;
        });
        if (used.size() > kMostNarrowedFaces) used.resize(kMostNarrowedFaces);
        // Each copy holds the glyphs of the codes shown at its step alone,
        // their outlines narrowed (or widened) as their advances are, so
        // that the letters keep the shapes the page gives them.
        const EmbeddedFontImport::Extracted& program = *face->second;
        const auto tags = EmbeddedFontImport::tableTags(program.data);
        const bool postScript = tags && std::find(tags->begin(), tags->end(), "CFF ") != tags->end();
        std::vector<EmbeddedFontImport::GlyphCut> cuts;
        std::vector<std::set<uint32_t>> held;
        for (const auto& [uses, step] : used) {
            EmbeddedFontImport::GlyphCut cut;
            cut.horizontalScale = narrowedShare(step.step);
            cut.slant = slantOf(step.slant);
            for (const auto& [g, width] : widthOfGlyph) cut.advanceOfGlyph.emplace(g, width * cut.horizontalScale);
            std::set<uint32_t> codes;
            for (const uint32_t code : steps.at(step).codes) {
                const std::string* t = text->find(code);
                if (!t || t->empty()) continue;
                bool all = true;
                std::vector<char32_t> scalars;
                for (size_t i = 0; i < t->size();) {
                    const base::Utf8Step u = base::utf8Step(*t, i);
                    if (u.length == 0) break;
                    all = all && glyphs->count(u.scalar);
                    scalars.push_back(u.scalar);
                    i += u.length;
                }
                cut.scalars.insert(scalars.begin(), scalars.end());
                if (all) codes.insert(code);
            }
            cuts.push_back(std::move(cut));
            held.push_back(std::move(codes));
        }
        std::vector<std::optional<EmbeddedFontImport::Extracted>> made(cuts.size());
        made = postScript ? EmbeddedFontImport::withOnlyCharStringsOfEach(program, cuts)
                          : EmbeddedFontImport::withOnlyGlyphsOfEach(program, cuts);
        // The pairs the face is kerned by (withPairKerningOf) come along,
        // by the glyphs' numbers in the copy, narrowed as the line is.
        const auto kerned = EmbeddedFontImport::setPairKerning(program.data);
        for (size_t k = 0; k < cuts.size(); ++k) {
            PDFSetAdvanceFace narrowed;
            narrowed.narrowed = cuts[k].horizontalScale;
            narrowed.slant = cuts[k].slant;
            if (made[k] && !kerned.empty()) {
                const auto cutGlyphs = EmbeddedFontImport::unicodeGlyphs(made[k]->data);
                std::map<uint16_t, uint16_t> newOf;
                if (cutGlyphs)
                    for (const auto& [c, g] : *cutGlyphs)
                        if (const auto old = glyphs->find(c); old != glyphs->end()) newOf.emplace(old->second, g);
                std::map<std::pair<uint16_t, uint16_t>, double> pairs;
                for (const auto& [pair, em] : kerned) {
                    const auto left = newOf.find(pair.first), right = newOf.find(pair.second);
                    if (left != newOf.end() && right != newOf.end())
                        pairs[{left->second, right->second}] = em * 1000 * cuts[k].horizontalScale;
                }
                if (!pairs.empty()) made[k] = EmbeddedFontImport::withPairKerning(*made[k], pairs);
            }
            if (made[k]) {
                narrowed.holds = std::make_shared<const std::set<uint32_t>>(std::move(held[k]));
            } else {
                // An outline that cannot be scaled: the whole face at the
                // narrowed advances, its letters in their own shapes.
                made[k] = EmbeddedFontImport::withGlyphAdvances(program, cuts[k].advanceOfGlyph);
                if (!made[k]) continue;
            }
            if (!out) out = std::make_shared<PDFFontTables>(*fonts);
            narrowed.face = EmbeddedFontImport::sharedFace(std::move(*made[k]));
            out->fontSetAdvanceFaces[name].push_back(std::move(narrowed));
        }
    }
    if (!out) return fonts;
    return out;
}

}  // namespace

namespace {

// The system face of the slot (sans or mono) in the style given, which text
// in a font the PDF does not embed and no installed face stands in for is
// drawn in, with its characters' glyphs and its advances, read once per
// process; nothing when the font layer gives none, gives a face of
// PostScript outlines, which cannot be cut down, or one whose characters do
// not read.
struct SlotFace {
    std::shared_ptr<const EmbeddedFontImport::Extracted> face;
    std::map<char32_t, uint16_t> glyphs;
    std::optional<EmbeddedFontImport::GlyphAdvanceUnits> advances;
};

std::shared_ptr<const SlotFace> trueTypeStandInFace(bool mono, bool bold, bool italic) {
    static std::mutex lock;
    static std::map<int, std::shared_ptr<const SlotFace>> faces;
    const int family = mono ? 2 : 0, key = family * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
    std::lock_guard<std::mutex> guard(lock);
    if (const auto it = faces.find(key); it != faces.end()) return it->second;
    std::shared_ptr<const SlotFace> slot;
    const uint32_t size = qvFontGetData(family, bold, italic, 0, nullptr, 0);
    if (size != QV_FONT_DATA_ERROR && size > 4 && size <= kLargestStandInFace) {
        std::vector<uint8_t> bytes(size);
        if (qvFontGetData(family, bold, italic, 0, bytes.data(), int32_t(size)) == size &&
            std::memcmp(bytes.data(), "OTTO", 4) != 0)
            if (auto extracted =
                    EmbeddedFontImport::extractFont(std::span<const uint8_t>(bytes), std::nullopt, std::nullopt))
                if (auto glyphs = EmbeddedFontImport::unicodeGlyphs(extracted->data)) {
                    auto advances = EmbeddedFontImport::glyphAdvanceUnits(*extracted);
                    slot = std::make_shared<const SlotFace>(
                        SlotFace{std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*extracted)),
                                 std::move(*glyphs), std::move(advances)});
                }
    }
    faces.emplace(key, slot);
    return slot;
}

// The slot's face a font the PDF does not embed is drawn in. A font whose
// listed widths are all one is drawn in the mono face, as readers draw it,
// whatever its flags say: a TeX typewriter font through Distiller, not
// flagged fixed-pitch, came out in sans letters spaced out in its cells.
std::shared_ptr<const SlotFace> slotFaceOf(const PDFFontTables& fonts, const std::string& font) {
    const auto mono = fonts.fontIsMono.find(font);
    const auto w = fonts.fontWidthMaps.find(font);
    const bool monospaced = (mono != fonts.fontIsMono.end() && mono->second) ||
                            (!fonts.fontStandIn.count(font) && w != fonts.fontWidthMaps.end() && w->second &&
                             pdfWidthsLookMonospaced(*w->second));
    const auto style = fonts.fontStyle.find(font);
    const PDFFontStyle st = style != fonts.fontStyle.end() ? style->second : PDFFontStyle{};
    return trueTypeStandInFace(monospaced, st.bold, st.italic);
}

// The width the PDF lists for each glyph of the face that a code of the
// font's text reaches (its spaces left out).
GlyphValues listedWidthsOfGlyphs(const PDFCodeTextMap& text, const PDFCodeWidthMap& widths,
                                 const std::map<char32_t, uint16_t>& glyphs) {
    std::vector<std::pair<uint32_t, double>> listed;
    for (const auto& [code, characters] : text.codes) {
        const double* width = widths.widthOf(code);
        if (width && *width > 0 && !isSpaceCode(code, &text)) listed.emplace_back(code, *width);
    }
    return valuesOfGlyphs(text, glyphs, listed);
}

// Whether the slot's face sets each glyph the characters `scalars` reach
// (every glyph listed when null) at the width the PDF lists for it, to the
// thousandth a writer rounds its widths to: a copy at those widths would
// draw the glyphs where the face draws them.
bool slotFaceSetsListedWidths(const SlotFace& slot, const std::map<uint16_t, double>& widthOfGlyph,
                              const std::set<char32_t>* scalars) {
    if (!slot.advances) return false;
    const EmbeddedFontImport::GlyphAdvanceUnits& own = *slot.advances;
    const auto same = [&](uint16_t g) {
        const auto w = widthOfGlyph.find(g);
        if (w == widthOfGlyph.end()) return true;
        return g < own.advances.size() &&
               std::fabs(w->second - 1000.0 * own.advances[g] / own.unitsPerEm) <= kWidthRounding;
    };
    if (!scalars) {
        for (const auto& [g, width] : widthOfGlyph)
            if (!same(g)) return false;
        return true;
    }
    for (const char32_t c : *scalars)
        if (const auto g = slot.glyphs.find(c); g != slot.glyphs.end() && g->second != 0 && !same(g->second))
            return false;
    return true;
}

// Whether a font drawn in a slot's system face lists, for a glyph of that
// face, a width other than the face's advance, so that its text may need a
// copy of the face at the widths listed.
bool anyDrawnInSlotFaceAtOtherWidths(const PDFFontTables& fonts) {
    for (const auto& [name, widths] : fonts.fontWidthMaps) {
        if (!drawnInSlotFace(fonts, name)) continue;
        const auto slot = slotFaceOf(fonts, name);
        if (!slot) continue;
        const GlyphValues listed = listedWidthsOfGlyphs(*fonts.fontUnicodeMaps.at(name), *widths, slot->glyphs);
        if (!slotFaceSetsListedWidths(*slot, listed.value, nullptr)) return true;
    }
    return false;
}

// How much narrower than a slot's face a font it stands in for draws its
// letters: the font's listed width of "m" over the face's advance of it,
// when less than nine tenths; 1 otherwise, and without an "m".
double slotFaceNarrowing(const EmbeddedFontImport::Extracted& face, const std::map<char32_t, uint16_t>& glyphs,
                         const PDFCodeTextMap& text, const PDFCodeWidthMap& widths) {
    const auto g = glyphs.find(U'm');
    const auto metrics = EmbeddedFontImport::glyphAdvanceUnits(face);
    if (g == glyphs.end() || !metrics || metrics->unitsPerEm == 0 || g->second >= metrics->advances.size()) return 1;
    const double own = metrics->advances[g->second] * 1000.0 / metrics->unitsPerEm;
    for (const auto& [code, t] : text.codes) {
        if (t != "m") continue;
        const double* listed = widths.widthOf(code);
        if (!listed || !std::isfinite(*listed) || !(*listed > 10) || !(own > 0)) return 1;
        return *listed < 0.9 * own ? *listed / own : 1;
    }
    return 1;
}

// The glyphs a whole copy of a face made for the codes `codes` draws their
// characters with, where the font draws one character with several glyphs
// (a small capital beside its capital) and those codes agree on one of them:
// each code then draws the glyph the PDF shows, which the face reaches for
// its character no more. A character the codes draw with two glyphs keeps
// the face's. `drawn` gets the glyph of each character the codes agree on,
// with the codes of one character that draw it: the font's codes may
// disagree on that glyph's width, these do not. Nothing when no glyph is
// given another character.
std::optional<EmbeddedFontImport::TextGlyphs> variantGlyphsOfCodes(const PDFArabicGlyphs& table,
                                                                   const PDFCodeTextMap& text,
                                                                   const std::set<uint32_t>& codes,
                                                                   std::map<uint16_t, std::vector<uint32_t>>& drawn) {
    if (table.variantOfCode.empty()) return std::nullopt;
    const std::map<char32_t, uint16_t>& own = table.glyphs.glyphOfScalar;
    std::map<char32_t, std::pair<uint16_t, std::vector<uint32_t>>> wanted;
    std::set<char32_t> clashing;
    const auto want = [&](char32_t c, uint16_t glyph, std::optional<uint32_t> code) {
        const auto [at, fresh] = wanted.try_emplace(c, glyph, std::vector<uint32_t>());
        if (!fresh && at->second.first != glyph) clashing.insert(c);
        if (code) at->second.second.push_back(*code);
    };
    for (const uint32_t code : codes) {
        const std::string* t = text.find(code);
        if (!t || t->empty()) continue;
        const base::Utf8Step first = base::utf8Step(*t, 0);
        const auto variant = table.variantOfCode.find(code);
        if (first.length == t->size() && variant != table.variantOfCode.end() &&
            variant->second.first == first.scalar) {
            want(first.scalar, variant->second.second, code);
            continue;
        }
        // The characters of any other code are drawn as the face draws them.
        for (size_t i = 0; i < t->size();) {
            const base::Utf8Step step = base::utf8Step(*t, i);
            if (step.length == 0) break;
            i += step.length;
            if (const auto g = own.find(step.scalar); g != own.end()) want(step.scalar, g->second, std::nullopt);
        }
    }
    // The single-character codes of the font that draw each character the
    // face's way.
    std::map<char32_t, std::vector<uint32_t>> plain;
    for (const uint32_t code : codes) {
        const std::string* t = text.find(code);
        if (!t || t->empty() || table.variantOfCode.count(code)) continue;
        const base::Utf8Step first = base::utf8Step(*t, 0);
        if (first.length == t->size()) plain[first.scalar].push_back(code);
    }
    EmbeddedFontImport::TextGlyphs out = table.glyphs;
    bool changed = false;
    for (const auto& [c, glyph] : wanted) {
        if (clashing.count(c)) continue;
        const auto g = own.find(c);
        const bool given = g == own.end() || g->second != glyph.first;
        std::vector<uint32_t>& drawing = drawn[glyph.first];
        drawing.insert(drawing.end(), glyph.second.begin(), glyph.second.end());
        if (const auto p = plain.find(c); !given && p != plain.end())
            drawing.insert(drawing.end(), p->second.begin(), p->second.end());
        if (!given) continue;
        out.glyphOfScalar[c] = glyph.first;
        changed = true;
    }
    if (!changed) return std::nullopt;
    return out;
}

// The tables with a copy of each face for every letter spacing its arrays
// are shown at, its glyphs' advances their width less the move. A small
// monospaced face, or a small face of PostScript outlines the PDF embeds, is
// copied whole; any other TrueType face is cut down in
// each copy to the glyphs of the arrays at its spacing, so that the copies
// of a large face (a Japanese one, justified line by line) stay small. Text
// spaced by Tc at a horizontal scale of its own gets a cut-down copy whose
// outlines and advances are narrowed or widened by that scale as well.
// The copies of the faces `stringsSpaced` names draw strings spaced by their
// character spacing too.
std::shared_ptr<const PDFFontTables> withSpacedFacesOf(std::shared_ptr<const PDFFontTables> fonts,
                                                       const PDFArraySpacings& spacings,
                                                       const std::set<std::string>* stringsSpaced = nullptr) {
    std::shared_ptr<PDFFontTables> out;
    for (const auto& [name, bySize] : spacings) {
        const auto embedded = fonts->fontEmbeddedFont.find(name);
        const auto w = fonts->fontWidthMaps.find(name);
        const auto m = fonts->fontUnicodeMaps.find(name);
        if (w == fonts->fontWidthMaps.end() || !w->second || m == fonts->fontUnicodeMaps.end() || !m->second ||
            fonts->fontArabicGlyphs.count(name) || fonts->fontType3.count(name))
            continue;
        const auto mono = fonts->fontIsMono.find(name);
        const bool isMono = mono != fonts->fontIsMono.end() && mono->second;
        // A font the PDF does not embed and no installed face stands in for
        // is drawn in the system face of its kind and style, whose copies
        // are cut down, as are those of a stand-in face: the export embeds
        // a face of PostScript outlines whole, and a whole copy for each
        // spacing of a page's lines would weigh more than the page.
        const bool standIn = fonts->fontStandIn.count(name) > 0;
        const bool slotFace = (embedded == fonts->fontEmbeddedFont.end() || !embedded->second) && !standIn;
        std::shared_ptr<const EmbeddedFontImport::Extracted> program;
        std::shared_ptr<const SlotFace> slot;
        if (embedded == fonts->fontEmbeddedFont.end() || !embedded->second) {
            slot = slotFaceOf(*fonts, name);
            if (slot) program = slot->face;
        } else {
            program = embedded->second;
        }
        if (!program) continue;
        // A stand-in face of PostScript outlines is cut down by emptying the
        // glyphs it does not draw. A small face of PostScript outlines the
        // PDF embeds (a Japanese subset, justified line by line) is copied
        // whole, the copies most used alone; a large one is cut down when
        // it is CID-keyed (a Chinese subset, justified line by line: its
        // glyphs are most of it, and each cut holds a line's few), and is
        // not copied otherwise.
        const bool postScript = hasPostScriptOutlines(*program);
        const bool whole = !standIn && (isMono || postScript) && program->data.size() <= kLargestSpacedFace;
        bool cidKeyedCuts = false;
        if (!whole && postScript && !standIn) {
            const auto cff = EmbeddedFontImport::tableData(program->data, "CFF ");
            cidKeyedCuts = cff && CFFSubsetter::isCIDKeyed(*cff);
            if (!cidKeyedCuts) continue;
        }
        // The spacings made, the most used first when there are too many
        // for a whole face each; cut-down faces take the most glyphs' first.
        std::vector<std::tuple<size_t, double, PDFSpacingAndShare>> made;  // (codes, size, spacing and share)
        for (const auto& [size, used] : bySize)
            for (const auto& [spacing, codes] : used)
                // A whole copy keeps the face's outlines as they are. Letters
                // a CID-keyed cut would set further apart than readers join
                // into a word are left as they are drawn: read from one run,
                // they would come out as one word.
                if ((!whole || spacing.second == 1 || finelyShared(spacing.second)) &&
                    !(cidKeyedCuts && -spacing.first > kWidestOpening))
                    made.emplace_back(codes.size(), size, spacing);
        if (whole && isMono && made.size() > kMostSpacedFaces) continue;
        std::sort(made.begin(), made.end(), [](const auto& x, const auto& y) {
            return std::get<0>(x) != std::get<0>(y) ? std::get<0>(x) > std::get<0>(y) : x < y;
        });
        if (made.size() > kMostSpacedFaces) made.resize(kMostSpacedFaces);
        // A cut of a face of PostScript outlines keeps its subroutines and
        // glyph names (some 27 KB of a standard font's stand-in), and a whole
        // copy of a proportional one all of it: fewer of them. A CID-keyed
        // cut keeps the glyphs of its lines alone.
        if (postScript && (!whole || !isMono) && !cidKeyedCuts && made.size() > kMostPostScriptCuts)
            made.resize(kMostPostScriptCuts);
        // The font's glyph of each code, when it draws some character with
        // several glyphs.
        const PDFArabicGlyphs* codeGlyphs = nullptr;
        if (const auto t = fonts->fontCodeGlyphs.find(name); !slot && t != fonts->fontCodeGlyphs.end() && t->second &&
                                                             t->second->program && !t->second->variantOfCode.empty())
            codeGlyphs = t->second.get();
        std::optional<std::map<char32_t, uint16_t>> read;
        if (!slot) read = EmbeddedFontImport::unicodeGlyphs(program->data);
        const std::map<char32_t, uint16_t>* glyphs = slot ? &slot->glyphs : read ? &*read : nullptr;
        if (!glyphs) continue;
        // Every glyph a code of the font's text reaches, at its width.
        GlyphValues spaced = listedWidthsOfGlyphs(*m->second, *w->second, *glyphs);
        const std::map<uint16_t, double>& widthOfGlyph = spaced.value;
        const std::map<uint16_t, std::vector<uint32_t>>& codesOfGlyph = spaced.codes;
        if (widthOfGlyph.empty()) continue;
        // The characters of the codes `codes` holds.
        const auto addScalarsOf = [&](const std::set<uint32_t>& codes, std::set<char32_t>& scalars) {
            for (const uint32_t code : codes) {
                const std::string* text = m->second->find(code);
                for (size_t i = 0; text && i < text->size();) {
                    const base::Utf8Step step = base::utf8Step(*text, i);
                    if (step.length == 0) break;
                    scalars.insert(step.scalar);
                    i += step.length;
                }
            }
        };
        // Text drawn in a slot's face whose every glyph the face already
        // sets at the width listed needs no copy at those widths.
        if (slot) {
            std::set<char32_t> unspaced;
            bool any = false;
            for (const auto& [count, size, spacingAndShare] : made)
                if (spacingAndShare.first == 0) {
                    any = true;
                    addScalarsOf(bySize.at(size).at(spacingAndShare), unspaced);
                }
            if (any && slotFaceSetsListedWidths(*slot, widthOfGlyph, &unspaced))
                std::erase_if(made, [](const auto& x) { return std::get<2>(x).first == 0; });
            if (made.empty()) continue;
        }
        // A slot's face is drawn narrowed by as much as the font's "m" is
        // narrower than the face's, when that is by more than a tenth, as
        // poppler draws a face standing in for a font; its letters would
        // otherwise fill their cells and more, bolder than the page's.
        const double narrowed = slotFace ? slotFaceNarrowing(*program, *glyphs, *m->second, *w->second) : 1;
        // The copies in `made`'s order, each with the face it is drawn in;
        // a large face's cut down all at once. A copy with no spacing is the
        // face at the widths listed, whatever the size: one face serves the
        // copies of every size (each keeps the codes of its own text).
        struct Copy {
            double size, spacing, share;
            std::shared_ptr<std::map<uint32_t, double>> deltas;
            std::shared_ptr<const std::set<uint32_t>> holds;
            size_t face;  // into `faces` or `cuts`
        };
        std::vector<Copy> copies;
        std::vector<std::optional<EmbeddedFontImport::Extracted>> faces;
        std::vector<EmbeddedFontImport::GlyphCut> cuts;
        // The face each cut is cut from when not the font's own: one that
        // draws its codes with the glyphs the PDF shows.
        std::vector<std::optional<EmbeddedFontImport::Extracted>> cutFrom;
        std::optional<size_t> unspacedFace;
        for (const auto& [count, size, spacingAndShare] : made) {
            const auto [spacing, share] = spacingAndShare;
            const bool shared = spacing == 0 && share == 1 && unspacedFace;
            std::map<uint16_t, double> advanceOfGlyph;
            if (!shared)
                for (const auto& [g, width] : widthOfGlyph) advanceOfGlyph.emplace(g, (width - spacing) * share);
            Copy copy{size, spacing, share, std::make_shared<std::map<uint32_t, double>>(), nullptr,
                      shared ? *unspacedFace : whole ? faces.size() : cuts.size()};
            if (spacing == 0 && share == 1) unspacedFace = copy.face;
            // A spaced copy draws each code of its arrays with the glyph the
            // PDF shows, where the face reaches another one for its character
            // (its small capitals, letter-spaced).
            std::map<uint16_t, std::vector<uint32_t>> variants;
            std::optional<EmbeddedFontImport::Extracted> drawn;
            if (codeGlyphs && !shared && spacing != 0)
                if (const auto glyphs =
                        variantGlyphsOfCodes(*codeGlyphs, *m->second, bySize.at(size).at(spacingAndShare), variants))
                    drawn = EmbeddedFontImport::withTextGlyphs(*codeGlyphs->program, *glyphs);
            // The pairs the page kerns are kerned in the face on the glyphs
            // its characters reach, and the copy draws some codes with others
            // (a letter-spaced title in small capitals): it kerns the glyphs
            // it draws each pair of codes with, or a kerned pair of the title
            // stood as far apart as the spacing sets every other.
            if (const auto kerned = fonts->fontPairKerns.find(name);
                drawn && kerned != fonts->fontPairKerns.end() && kerned->second && !kerned->second->empty())
                if (const auto drawnGlyphs = EmbeddedFontImport::unicodeGlyphs(drawn->data)) {
                    std::map<std::pair<uint16_t, uint16_t>, double> kernOfGlyphs;
                    for (const auto& [codes, kern] : *kerned->second) {
                        const auto left = faceGlyphOfCode(*m->second, *drawnGlyphs, codes.first);
                        const auto right = faceGlyphOfCode(*m->second, *drawnGlyphs, codes.second);
                        if (left && right) kernOfGlyphs.emplace(std::pair{*left, *right}, kern);
                    }
                    if (auto withKerning = EmbeddedFontImport::withPairKerning(*drawn, kernOfGlyphs))
                        drawn = std::move(withKerning);
                }
            if (!drawn) variants.clear();
            for (const auto& [g, codes] : variants) {
                // The codes of one glyph set it at one width, or it keeps its own.
                std::optional<double> width;
                for (const uint32_t code : codes) {
                    const double* listed = w->second->widthOf(code);
                    if (!listed || (width && std::fabs(*width - *listed) > kRounding)) {
                        width.reset();
                        break;
                    }
                    width = *listed;
                }
                if (!width) continue;
                advanceOfGlyph[g] = (*width - spacing) * share;
                for (const uint32_t code : codes) copy.deltas->emplace(code, spacing);
            }
            if (whole) {
                if (!shared)
                    faces.push_back(EmbeddedFontImport::withGlyphAdvances(drawn ? *drawn : *program, advanceOfGlyph));
                for (const auto& [g, codes] : codesOfGlyph)
                    for (const uint32_t code : codes) copy.deltas->emplace(code, spacing);
            } else {
                const std::set<uint32_t>& codes = bySize.at(size).at(spacingAndShare);
                std::set<char32_t> scalars;
                // The copy holds a code only when the face's characters reach
                // every character of its text: a glyph read as a cluster (a
                // Khmer consonant with its subscript), which the text objects
                // draw in copies of their own, has no character here, and the
                // copy would draw its letters as the face's missing glyph.
                std::set<uint32_t> held;
                for (const uint32_t code : codes) {
                    const std::string* text = m->second->find(code);
                    bool reached = true;
                    for (size_t i = 0; text && i < text->size();) {
                        const base::Utf8Step step = base::utf8Step(*text, i);
                        if (step.length == 0) break;
                        scalars.insert(step.scalar);
                        const auto g = glyphs->find(step.scalar);
                        reached = reached && g != glyphs->end() && g->second != 0;
                        i += step.length;
                    }
                    if (reached) held.insert(code);
                    if (const auto g = faceGlyphOfCode(*m->second, *glyphs, code); g && widthOfGlyph.count(*g))
                        copy.deltas->emplace(code, spacing);
                }
                if (shared) {
                    cuts[copy.face].scalars.merge(scalars);
                } else {
                    cuts.push_back(
                        {std::move(scalars), std::move(advanceOfGlyph), (finelyShared(share) ? 1 : share) * narrowed});
                    cutFrom.push_back(std::move(drawn));
                }
                copy.holds = std::make_shared<const std::set<uint32_t>>(std::move(held));
            }
            copies.push_back(std::move(copy));
        }
        if (!cuts.empty())
            faces = postScript ? EmbeddedFontImport::withOnlyCharStringsOfEach(*program, cuts)
                               : EmbeddedFontImport::withOnlyGlyphsOfEach(*program, cuts);
        for (size_t k = 0; k < cutFrom.size() && k < faces.size(); ++k) {
            if (!cutFrom[k]) continue;
            auto own = postScript ? EmbeddedFontImport::withOnlyCharStringsOfEach(*cutFrom[k], {cuts[k]})
                                  : EmbeddedFontImport::withOnlyGlyphsOfEach(*cutFrom[k], {cuts[k]});
            if (!own.empty() && own.front()) faces[k] = std::move(own.front());
        }
        std::vector<std::shared_ptr<const EmbeddedFontImport::Extracted>> copyFaces(faces.size());
        for (size_t k = 0; k < faces.size(); ++k)
            if (faces[k]) copyFaces[k] = EmbeddedFontImport::sharedFace(std::move(*faces[k]));
        for (Copy& copy : copies) {
            if (copy.face >= copyFaces.size() || !copyFaces[copy.face]) continue;
            if (!out) out = std::make_shared<PDFFontTables>(*fonts);
            PDFSetAdvanceFace spaced{copy.size,
                                     copyFaces[copy.face],
                                     std::move(copy.deltas),
                                     copy.spacing,
                                     0,
                                     std::move(copy.holds),
                                     nullptr};
            spaced.share = copy.share;
            spaced.arraysAlone = postScript && !isMono && !standIn && !(stringsSpaced && stringsSpaced->count(name));
            spaced.spacedCodesOnly = postScript && !isMono && !standIn && !spaced.arraysAlone;
            out->fontSetAdvanceFaces[name].push_back(std::move(spaced));
        }
    }
    if (!out) return fonts;
    return out;
}

}  // namespace

namespace {

// Kerning within this many thousandths of the size is one amount: writers
// round their moves, and some to a grid of their own.
constexpr double kKernRounding = 2.5;
// Less than this moves a glyph by less than a fiftieth of a point at 10 pt:
// the remainder of a writer's rounding rather than kerning.
constexpr double kLeastKern = 2;
// Uses that set a glyph within this many points of one place agree: an
// office writer rounds where it sets each glyph to a grid of its own (a
// tenth of a point or so), and the same pair shown at two sizes moves by
// amounts several thousandths apart ("re" in a slide's title at 33 pt and
// its subtitle at 24 pt by 23 and 19).
constexpr double kKernGrid = 0.15;
// The tightest kerning read: fonts kern a capital's overhang over the
// letter after it by up to a quarter em and more (DejaVu Sans "Tw" by 168
// thousandths, some pairs by 263).
constexpr double kTightestKern = 300;
// Pairs a face is given, at most: a page's text holds far fewer.
constexpr size_t kMostKernPairs = 8192;
// A font shown with fewer glyphs than this after another is a few words.
constexpr size_t kFewKernedSteps = 20;

}  // namespace

namespace {

// The last glyph a page showed and where it ended, for the kerning between
// it and the first glyph of the next string of its font: writers that cut a
// line into strings wherever they move a glyph (Ghostscript) set a kerned
// pair as the end of one string and a move to the next, and a kerned pair
// inside a short string as character spacing.
struct LastShown {
    bool known = false;
    std::string font;
    double fontSize = 0, horizontalScale = 100, a = 1, b = 0, c = 0, d = 1;
    uint64_t line = 0, breaks = 0;
    uint32_t code = 0;
    bool codeSpace = false;   // whether the code is a space's
    bool glyphEnded = false;  // whether glyphX, glyphY are known
    double glyphX = 0, glyphY = 0;  // where its own advance ends, spacing after it left out
    bool penKnown = false;
    double penX = 0, penY = 0;  // where the text position moved on to
};

// Whether a code stands for one letter, digit or punctuation mark: the
// characters a font kerns tighter than any move a writer makes of its own
// (an accent moved back over its letter is none).
bool kernsLikeLetters(uint32_t code, const ShownFont& f) {
    const std::string* t = f.text ? f.text->find(code) : nullptr;
    char32_t c = code;
    if (t) {
        if (t->empty()) return false;
        const base::Utf8Step step = base::utf8Step(*t, 0);
        if (step.length != t->size()) return false;
        c = step.scalar;
    } else if (f.twoByte || code > 0xFF) {
        return false;
    }
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_P_MASK)) != 0;
}

// Whether a code stands for one combining sign (a vowel sign, a nukta), which
// a writer that shapes its text sets on its letter; a conjunct given to a
// glyph of no advance (a reph) is kerned as a letter is.
bool isCombiningSign(uint32_t code, const ShownFont& f) {
    const std::string* t = f.text ? f.text->find(code) : nullptr;
    if (!t || t->empty()) return false;
    const base::Utf8Step step = base::utf8Step(*t, 0);
    return step.length == t->size() &&
           (U_GET_GC_MASK(static_cast<UChar32>(step.scalar)) & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) != 0;
}

// Whether the kerning of pairs is read from text of this state and font.
// A Type 3 font's face of its glyphs draws its text as other faces do: the
// page kerns its pairs (TeX's bitmap fonts) alike.
bool readsPairKerns(const TextState& t, const ShownFont& f) {
    if (!f.widths || !f.hasFace) return false;
    const double size = t.fontSize, scale = t.horizontalScale / 100;
    return size > 0 && scale > 0 && std::isfinite(size * scale);
}

// `uses` is null where the array is not read (readsPairKerns): it then only
// sets apart what comes after it from what came before.
// A writer that sets every glyph itself moves nearly all of them on. A
// page of a few words (a plot's label) tells its kerned pairs apart when
// it leaves three in four of its glyphs where their widths put them.
bool kernsSomePairs(const PDFPairKernUses& uses) {
    if (uses.steps < 5 || double(uses.moved) >= 0.5 * double(uses.steps)) return false;
    return !(uses.steps < 20 && double(uses.moved) > 0.25 * double(uses.steps));
}

// A drawing program writes the kerning and letter spacing of a few words
// it sets (a logo's, a title's) as a move after nearly every glyph; where
// every pair is moved by one amount wherever they stand, the face is kerned
// by those moves (pdfPairKernsOf). So is a font shown for a glyph or two
// after another, each moved (the two characters of a title in a face of
// their own, set closer than their widths).
bool kernsEveryPairOfFew(const PDFPairKernUses& uses) {
    if (uses.amongPlacedGlyphs || uses.monospaced || uses.steps == 0 || uses.steps >= kFewKernedSteps) return false;
    return uses.steps >= 3 ? double(uses.moved) >= 0.5 * double(uses.steps) : uses.moved == uses.steps;
}

// One pair's use, kept until the counts of its font are known.
struct KernUse {
    PDFPairKernUses* uses;
    uint32_t left, right;
    double kern, size;
};

// `letterSpacing`: the array's letter spacing (arrayLetterSpacing), which a
// spaced copy of the face draws; its glyphs are kerned as they stand apart
// from that.
void gatherPairKernArray(const std::vector<ShownStep>& steps, const TextState& t, const ShownFont& f,
                         PDFPairKernUses* read, LastShown& last, std::vector<KernUse>& log, double letterSpacing) {
    // Where the string starts: where the one before it ended when nothing
    // moved the line since, else the line's start.
    const bool goesOn = last.line == t.line && last.breaks == t.breaks;
    const bool startKnown = !goesOn || last.penKnown;
    const double startX = goesOn ? last.penX : t.e, startY = goesOn ? last.penY : t.f;
    const LastShown before = last;
    last = LastShown{};
    last.line = t.line;
    last.breaks = t.breaks;
    if (!read) return;
    PDFPairKernUses& uses = *read;
    const double size = t.fontSize, scale = t.horizontalScale / 100;
    // Character spacing moves each glyph on from the one before it as a
    // move in the array would (Ghostscript sets the kerning of a short
    // string so); the word spacing of a space is its width's. An array that
    // moves its glyphs by numbers of its own kerns by them: its character
    // spacing, the same after every glyph, is the writer's spacing of the
    // whole string (office writers set a little on every string of a line),
    // and counted, it moved every glyph, so that the font looked like one
    // whose every glyph the writer places itself and lost its kerning.
    const bool ownMoves = std::any_of(steps.begin(), steps.end(), [](const ShownStep& step) { return !step.isCode; });
    // A letter-spaced array's copy of the face sets each glyph that much
    // further on (less apart: the spacing is written as a move): a glyph the
    // array moves by the spacing alone is not kerned in it. Counted, such
    // arrays kerned their pairs by the spacing of one line, and the lines
    // drawn in a spaced copy of the face kerned so took the spacing twice.
    const double spacing = ownMoves ? letterSpacing : t.charSpacing / size * 1000;
    // Where most of the array's numbers take that spacing back, though, the
    // spacing is the kerning: a distiller sets a line tighter by a spacing
    // and moves most of its glyphs back on by nearly as much, so that the
    // pairs it leaves unmoved are the ones the font kerns. Nothing else draws
    // that spacing, and read from the numbers alone those pairs came out
    // unkerned and the others a little apart (a word of nine letters 2.7 pt
    // too wide at 24 pt). The pairs are kerned then by where their glyphs
    // stand; their numbers still tell whether the writer places each glyph
    // itself. Word spaces are no part of this.
    double unsetSpacing = 0;
    if (ownMoves && letterSpacing == 0) {
        const double charSpacing = t.charSpacing / size * 1000;
        size_t numbers = 0, undoing = 0;
        for (const ShownStep& step : steps)
            if (!step.isCode && std::isfinite(step.move) && std::fabs(step.move) <= kLargestCorrection) {
                ++numbers;
                if (std::fabs(step.move - charSpacing) <= kRoundingMove) ++undoing;
            }
        if (std::fabs(charSpacing) > kRoundingMove && numbers >= 2 && 4 * undoing >= 3 * numbers)
            unsetSpacing = charSpacing;
    }
    // An array under character spacing that places many of its glyphs
    // itself is drawn in its face as its numbers move them, not in a copy
    // spaced by that spacing: its glyphs stand apart by the spacing and the
    // numbers together, and a face kerned by the numbers alone set each
    // glyph off by the spacing (a tracked line of figures at 57 pt, each
    // figure 3 pt further on than the one before). A spacing within
    // rounding (an office writer's little on every string of a line) is
    // left out, as it is from the moves.
    double placedSpacing = 0;
    if (ownMoves && letterSpacing == 0 && unsetSpacing == 0 && std::fabs(t.charSpacing / size * 1000) > kRoundingMove) {
        size_t placing = 0, glyphs = 0;
        for (const ShownStep& step : steps) {
            if (step.isCode)
                ++glyphs;
            else if (std::isfinite(step.move) && !(std::fabs(step.move) <= kRoundingMove))
                ++placing;
        }
        if (4 * placing > glyphs) placedSpacing = t.charSpacing / size * 1000;
    }
    bool inArray = false;  // the pending glyph was shown by this array
    const auto record = [&](uint32_t left, bool leftSpace, const ShownStep& right, double kern) {
        // A move wider than any kerning (a word space, the gap between two
        // leader dots) sets the glyphs apart: it says nothing of how the
        // writer sets the glyphs of a word. A contents page moves every dot
        // of its leaders on so, and counted, its rows made the font look
        // like one whose every glyph the writer places itself.
        // A font's table kerns some pairs tighter than that (a capital's
        // overhang over a lowercase letter); a move back so far between an
        // accent and its letter sets the accent over it, and one in a string
        // of character spacing may take that spacing back (Ghostscript sets
        // a word space as spacing after a letter and moves the next letter
        // back by it: "[(nH) 250 (u<)]" at 2.5 Tc).
        if (!(kern <= kLargestCorrection && kern >= -kTightestKern)) return;
        if (kern < -kLargestCorrection &&
            (t.charSpacing != 0 || !kernsLikeLetters(left, f) || !kernsLikeLetters(right.code, f)))
            return;
        ++uses.steps;
        if (std::fabs(kern) > kRoundingMove) ++uses.moved;
        // A string's character spacing moves each of its glyphs on by one
        // amount: the letter spacing of a tracked line, no glyph the
        // writer places.
        if (std::fabs(kern) > kRoundingMove && (ownMoves || std::fabs(kern - spacing) > kRoundingMove)) ++uses.placed;
        if (!leftSpace && !right.space && uses.steps <= kMostUses)
            log.push_back({&uses, left, right.code, kern + (inArray ? unsetSpacing + placedSpacing : 0), t.size});
    };
    // The first glyph's kerning against the last glyph of the string before
    // it: the same font, size and axes, on the same baseline.
    std::optional<double> junction;
    if (before.known && before.glyphEnded && startKnown && before.font == t.font && before.fontSize == size &&
        before.horizontalScale == t.horizontalScale && before.a == t.a && before.b == t.b && before.c == t.c &&
        before.d == t.d && before.breaks == t.breaks) {
        const double det = t.a * t.d - t.b * t.c;
        const double du = startX - before.glyphX, dv = startY - before.glyphY;
        if (std::isfinite(det) && std::fabs(det) > 1e-12) {
            const double along = (t.d * du - t.c * dv) / det, across = (-t.b * du + t.a * dv) / det;
            if (std::fabs(across) <= 0.01 * size && std::isfinite(along)) junction = along / (size * scale) * 1000;
        }
    }
    bool hasPending = before.known;
    uint32_t pending = before.code;
    bool pendingSpace = before.codeSpace;
    // The move since the pending glyph ended, in thousandths of the size.
    double move = junction ? *junction : 0;
    bool joined = junction.has_value();
    // Where the pen is, along the baseline from the string's start, in text
    // space; unknown once a glyph has no width.
    double pen = 0;
    bool penKnown = startKnown;
    double glyphEnd = 0;
    bool glyphEnded = false, shown = false;
    for (const ShownStep& step : steps) {
        if (!step.isCode) {
            if (!std::isfinite(step.move)) continue;
            move -= step.move;
            pen -= step.move / 1000 * size * scale;
            continue;
        }
        // A sign of (nearly) no advance that the array moves back over the
        // letter before it is set on that letter, not kerned against it: a
        // writer that shapes its text moves it back by as much as that
        // letter asks (88 over one, 246 over another) and on again after it,
        // so that the kerning between the letter and what follows the sign
        // is the sum of the two moves. Kerned in the face, the pair would
        // draw the sign back and leave the pen there, with nothing to move
        // the letters after it on again.
        if (hasPending && joined && !pendingSpace && step.width && std::isfinite(*step.width) && *step.width >= 0 &&
            *step.width < kLeastLetterWidth && move < -kRoundingMove && isCombiningSign(step.code, f)) {
            pen += (*step.width / 1000 * size) * scale + t.charSpacing * scale;
            move += *step.width + spacing;
            continue;
        }
        if (hasPending && joined) record(pending, pendingSpace, step, move);
        hasPending = shown = inArray = true;
        pending = step.code;
        pendingSpace = step.space;
        joined = true;
        const double* width = step.width;
        const double space = step.code == ' ' && !f.twoByte ? t.wordSpacing : 0;
        if (width && std::isfinite(*width)) {
            glyphEnd = pen + (*width / 1000 * size + space) * scale;
            pen = glyphEnd + t.charSpacing * scale;
            glyphEnded = true;
        } else {
            penKnown = glyphEnded = false;
        }
        move = spacing;
    }
    if (!shown) return;
    last.known = true;
    last.font = t.font;
    last.fontSize = size;
    last.horizontalScale = t.horizontalScale;
    last.a = t.a, last.b = t.b, last.c = t.c, last.d = t.d;
    last.code = pending;
    last.codeSpace = pendingSpace;
    last.glyphEnded = penKnown && glyphEnded;
    last.glyphX = startX + glyphEnd * t.a;
    last.glyphY = startY + glyphEnd * t.b;
    last.penKnown = penKnown;
    last.penX = startX + pen * t.a;
    last.penY = startY + pen * t.b;
}

// Reads each text array of a content stream into the uses of its font for
// the gatherings asked for (either map may be null), each array's codes
// looked up once for both.
class TextArrayReader {
public:
    // `everyUse`: every glyph's use is kept; otherwise only those of fonts
    // whose counts let pdfSetAdvancesOf or pdfPairKernsOf read them.
    TextArrayReader(const PDFFontTables& fonts, std::map<std::string, PDFPairKernUses>* kerns,
                    std::map<std::string, std::map<double, PDFSetAdvanceUses>>* advances, bool everyUse)
        : fonts_(fonts), kerns_(kerns), advances_(advances), everyUse_(everyUse) {}

    // Also the letter spacings of the arrays (pdfArrayLetterSpacing), by font and size.
    // The codes of arrays shown under character spacing go to `charSpaced`
    // when given, else with those of the strings.
    // So do those of strings and arrays under character spacing in a face of
    // PostScript outlines the PDF embeds, when `charSpaced` is given.
    void gatherSpacings(PDFArraySpacings* spacings, PDFArraySpacings* charSpaced = nullptr) {
        spacings_ = spacings;
        charSpaced_ = charSpaced ? charSpaced : spacings;
        postScriptSpaced_ = charSpaced != nullptr;
    }
    // Where given, the narrowing steps (narrowingStep) each font with a face
    // is shown at, with how many strings and arrays use each.
    void countNarrowing(PDFNarrowings* narrowings) { narrowings_ = narrowings; }

    // The fonts the stream's strings and arrays are shown in, each named by
    // the stream's own Tf; none when some are shown before the stream names
    // a font, in whichever font the content around it set.
    std::optional<std::set<std::string>> fontsNamed() const {
        std::set<std::string> out;
        for (const auto& [name, font] : fontsByName_) {
            if (name.empty()) return std::nullopt;
            out.insert(name);
        }
        return out;
    }

    void operator()(const PDFArray& items, const TextState& t) {
        double letterSpacing = 0;
        if ((spacings_ || kerns_) && items.size() > 1) {
            const bool plain = t.charSpacing == 0 && t.wordSpacing == 0 && t.horizontalScale == 100 && t.size > 0 &&
                               std::isfinite(t.size);
            codes_.clear();
            letterSpacing = arrayLetterSpacing(fonts_, t.font, items, plain, spacings_ ? &codes_ : nullptr);
            if (spacings_ && letterSpacing != 0)
                (*spacings_)[t.font][t.size]
                            [{letterSpacing, finelyNarrowedShare(t.a, t.b, t.c, t.d, leansOutlines(fonts_, t.font))}]
                                .insert(codes_.begin(), codes_.end());
        }
        // Text in a font drawn in a slot's system face, its arrays shown with
        // no letter spacing, is drawn in a copy of that face at the widths
        // the PDF lists, so that each run spans what the page sets it across
        // (the layout spaces its glyphs by the character spacing, as it does
        // those of an embedded face).
        if (spacings_ && letterSpacing == 0 && t.horizontalScale == 100 && t.size > 0 && std::isfinite(t.size) &&
            drawnInSlotFace(fonts_, t.font)) {
            const PDFCodeWidthMap& widths = *fonts_.fontWidthMaps.at(t.font);
            const PDFCodeTextMap* text = fonts_.fontUnicodeMaps.at(t.font).get();
            std::set<uint32_t>* codes = nullptr;
            for (const PDFObj& item : items)
                if (const std::string* bytes = item.asString()) {
                    if (!codes) codes = &(*spacings_)[t.font][t.size][{0.0, 1.0}];
                    forEachCode(*bytes, widths, text, [&](uint32_t code) { codes->insert(code); });
                }
        }
        // A string its character spacing spaces, in its own face or in the
        // system face standing in for it; so are the strings of an array
        // shown under character spacing (office writers kern a few pairs of
        // a spaced line by moves of the array).
        // In a face of PostScript outlines the PDF embeds, the page's pair
        // kerning draws the spacing of a string or two; the copy is made
        // only where the page kerns no pairs of the face (withPDFTextFaces).
        const bool postScript = embedsPostScriptFace(fonts_, t.font);
        if (spacings_ && t.charSpacing != 0 && t.size > 0 && std::isfinite(t.size) &&
            (!postScript || postScriptSpaced_))
            if (const double spacing =
                    pdfCharSpacingFaceSpacing(fonts_, t.font, t.fontSize, t.charSpacing, t.horizontalScale / 100);
                spacing != 0) {
                const auto w = fonts_.fontWidthMaps.find(t.font);
                const auto m = fonts_.fontUnicodeMaps.find(t.font);
                // An array that moves many of its glyphs itself is drawn
                // as it moves them (showArrayRuns): no copy is made for it.
                const size_t moves = pdfArrayPlacingMoves(items);
                size_t glyphs = 0;
                for (const PDFObj& item : items) {
                    if (const std::string* bytes = item.asString())
                        forEachCode(*bytes, *w->second, m->second.get(), [&](uint32_t) { ++glyphs; });
                }
                std::set<uint32_t>* codes = nullptr;
                PDFArraySpacings& into =
                    !postScript && (items.size() == 1 ||
                                    !pdfArrayKeepsKernedFace(items, spacing, t.charSpacing * t.horizontalScale / 100,
                                                             t.fontSize))
                        ? *spacings_
                        : *charSpaced_;
                if (items.size() == 1 || 4 * moves <= glyphs)
                    for (const PDFObj& item : items)
                        if (const std::string* bytes = item.asString()) {
                            if (!codes) codes = &into[t.font][t.size][{spacing, t.horizontalScale / 100}];
                            forEachCode(*bytes, *w->second, m->second.get(),
                                        [&](uint32_t code) { codes->insert(code); });
                        }
            }
        Font& font = fontNamed(t.font);
        if (narrowings_ && font.shown.hasFace && !font.shown.type3)
            if (const double h = t.horizontalScale / 100;
                const Narrowing step = narrowingOf(t.a * h, t.b * h, t.c, t.d, leansOutlines(fonts_, t.font))) {
                NarrowedUses& narrowed = (*narrowings_)[t.font][step];
                ++narrowed.uses;
                if (font.shown.widths)
                    for (const PDFObj& item : items)
                        if (const std::string* bytes = item.asString())
                            forEachCode(*bytes, *font.shown.widths, font.shown.text,
                                        [&](uint32_t code) { narrowed.codes.insert(code); });
            }
        const bool kern = kerns_ && readsPairKerns(t, font.shown);
        const bool advance = advances_ && readsSetAdvances(t, font.shown);
        if (kern || advance) readShownSteps(items, font.shown, steps_);
        if (kerns_) {
            if (kern && !font.kerns) font.kerns = &(*kerns_)[t.font];
            // A proportional face of PostScript outlines the PDF embeds is
            // copied whole for the spacing, its pairs' kerning along.
            const bool spacedWhole = letterSpacing != 0 && embedsPostScriptFace(fonts_, t.font) &&
                                     !(fonts_.fontIsMono.count(t.font) && fonts_.fontIsMono.at(t.font));
            gatherPairKernArray(steps_, t, font.shown, kern ? font.kerns : nullptr, last_, kernLog_,
                                spacedWhole ? letterSpacing : 0);
        }
        if (advance) {
            if (!font.advances) font.advances = &(*advances_)[t.font];
            PDFSetAdvanceUses& uses = (*font.advances)[t.size];
            gatherArray(steps_, t.size, uses, advanceLogs_[&uses]);
        }
    }

    // Enters the uses kept into their fonts' maps, once the stream is read.
    // Most pages' fonts are read by one gathering only: the other's uses,
    // which it would not look at, are never entered.
    void finish() {
        // A writer that places every glyph of a page's text itself (a
        // browser printing at its screen's pixels) moves the few glyphs of
        // a font by its rounding as well: they are not kerned.
        bool placesEvery = false;
        if (kerns_) {
            for (const auto& [name, uses] : *kerns_)
                placesEvery = placesEvery || (uses.steps >= kFewKernedSteps && 2 * uses.placed >= uses.steps);
            for (auto& [name, uses] : *kerns_) {
                uses.amongPlacedGlyphs = placesEvery;
                const auto mono = fonts_.fontIsMono.find(name);
                uses.monospaced = mono != fonts_.fontIsMono.end() && mono->second;
            }
        }
        for (const KernUse& u : kernLog_) {
            if (!everyUse_ && !kernsSomePairs(*u.uses) && !kernsEveryPairOfFew(*u.uses)) continue;
            u.uses->kernsOfPair[{u.left, u.right}].push_back(u.kern);
            u.uses->sizesOfPair[{u.left, u.right}].push_back(u.size);
        }
        for (auto& [uses, log] : advanceLogs_)
            if (everyUse_ || placesEveryGlyph(*uses)) log.enterInto(*uses);
        kernLog_.clear();
        advanceLogs_.clear();
    }

private:
    // A font's tables and where its uses go, kept as the gatherings first
    // reach them.
    struct Font {
        ShownFont shown;
        PDFPairKernUses* kerns = nullptr;
        std::map<double, PDFSetAdvanceUses>* advances = nullptr;
    };

    // Pages show one font after another: the last one asked for is found
    // without a search.
    Font& fontNamed(const std::string& name) {
        if (lastFont_ && *lastName_ == name) return *lastFont_;
        auto it = fontsByName_.find(name);
        if (it == fontsByName_.end()) it = fontsByName_.emplace(name, Font{shownFont(fonts_, name)}).first;
        lastName_ = &it->first;
        lastFont_ = &it->second;
        return it->second;
    }

    const PDFFontTables& fonts_;
    std::map<std::string, PDFPairKernUses>* kerns_;
    std::map<std::string, std::map<double, PDFSetAdvanceUses>>* advances_;
    PDFArraySpacings* spacings_ = nullptr;
    PDFArraySpacings* charSpaced_ = nullptr;
    bool postScriptSpaced_ = false;
    PDFNarrowings* narrowings_ = nullptr;
    std::map<std::string, Font> fontsByName_;
    const std::string* lastName_ = nullptr;
    Font* lastFont_ = nullptr;
    bool everyUse_;
    std::vector<ShownStep> steps_;
    std::set<uint32_t> codes_;
    LastShown last_;
    std::vector<KernUse> kernLog_;
    std::map<PDFSetAdvanceUses*, AdvanceLog> advanceLogs_;
};

}  // namespace

void scanPDFShownArrays(const PDFBytes& content,
                        const std::function<void(const PDFArray&, const PDFShownTextState&)>& onArray) {
    scanTextArrays(content, [&](const PDFArray& items, const TextState& t) {
        onArray(items, PDFShownTextState{t.font, t.charSpacing, t.wordSpacing, t.horizontalScale});
    });
}

std::map<std::string, std::map<double, PDFSetAdvanceUses>> gatherPDFSetAdvances(const PDFBytes& content,
                                                                                const PDFFontTables& fonts) {
    std::map<std::string, std::map<double, PDFSetAdvanceUses>> out;
    if (fonts.fontEmbeddedFont.empty()) return out;
    TextArrayReader reader(fonts, nullptr, &out, true);
    scanTextArrays(content, reader);
    reader.finish();
    return out;
}

std::map<std::string, PDFPairKernUses> gatherPDFPairKerns(const PDFBytes& content, const PDFFontTables& fonts) {
    std::map<std::string, PDFPairKernUses> out;
    if (fonts.fontEmbeddedFont.empty()) return out;
    TextArrayReader reader(fonts, &out, nullptr, true);
    scanTextArrays(content, reader);
    reader.finish();
    return out;
}

std::map<std::pair<uint32_t, uint32_t>, double> pdfPairKernsOf(const PDFPairKernUses& uses,
                                                               const PDFCodeTextMap* text) {
    std::map<std::pair<uint32_t, uint32_t>, double> out;
    if (!kernsSomePairs(uses)) {
        if (!kernsEveryPairOfFew(uses)) return out;
        // Every use of every pair agrees, and the moves are not one letter
        // spacing (a spaced copy of the face takes that in).
        double least = INFINITY, most = -INFINITY;
        for (const auto& [pair, kerns] : uses.kernsOfPair) {
            if (kerns.empty() || isSpaceCode(pair.first, text) || isSpaceCode(pair.second, text)) continue;
            const auto [lo, hi] = std::minmax_element(kerns.begin(), kerns.end());
            if (*hi - *lo > 2 * kKernRounding) return {};
            least = std::min(least, *lo);
            most = std::max(most, *hi);
        }
        // Fewer than three steps are no letter spacing: no copy is spaced for them.
        if (!(most - least > 2 * kSpacingRounding) && uses.steps >= 3) return out;
        for (const auto& [pair, kerns] : uses.kernsOfPair) {
            if (kerns.empty() || isSpaceCode(pair.first, text) || isSpaceCode(pair.second, text)) continue;
            double sum = 0;
            for (const double k : kerns) sum += k;
            const double kern = sum / double(kerns.size());
            if (std::fabs(kern) >= kLeastKern) out.emplace(pair, kern);
        }
        return out;
    }
    std::vector<double> sorted;
    for (const auto& [pair, kerns] : uses.kernsOfPair) {
        if (kerns.empty() || isSpaceCode(pair.first, text) || isSpaceCode(pair.second, text)) continue;
        sorted.assign(kerns.begin(), kerns.end());
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        if (std::fabs(median) < kLeastKern) continue;
        const auto sizes = uses.sizesOfPair.find(pair);
        const std::vector<double>* sizeOf =
            sizes != uses.sizesOfPair.end() && sizes->second.size() == kerns.size() ? &sizes->second : nullptr;
        double sum = 0, least = INFINITY, most = -INFINITY, smallest = INFINITY;
        size_t agree = 0;
        bool byPlace = false;  // some use agrees by its place only
        for (size_t i = 0; i < kerns.size(); ++i) {
            const double off = std::fabs(kerns[i] - median);
            const bool near = off <= kKernRounding;
            if (!near && !(sizeOf && off / 1000 * (*sizeOf)[i] <= kKernGrid)) continue;
            sum += kerns[i], ++agree;
            least = std::min(least, kerns[i]);
            most = std::max(most, kerns[i]);
            if (sizeOf) smallest = std::min(smallest, (*sizeOf)[i]);
            byPlace = byPlace || !near;
        }
        if (double(agree) < 0.8 * double(kerns.size())) continue;
        // Uses a writer's rounding sets either side of the glyph's width
        // (by 3 and by nothing) agree on no kerning; nor, where they agree
        // by their places only, on less than they are apart or than the
        // rounding itself: a writer that rounds where it sets each glyph to
        // its device's pixels moves a pair by a pixel or none, and taken as
        // kerning, those moves added up along a word (a long address) that
        // the rounding leaves where it belongs.
        const double kern = sum / double(agree);
        if (std::fabs(kern) < kLeastKern) continue;
        if (byPlace && (std::fabs(kern) <= most - least || std::fabs(kern) / 1000 * smallest < kKernGrid)) continue;
        out.emplace(pair, kern);
        if (out.size() == kMostKernPairs) break;
    }
    return out;
}

namespace {

// A ligature's code (fl) whose letters the face draws each with its own
// glyph is drawn at their advances added up, and TeX's ligatures are
// narrower than their letters (CMR10's fl by 28 thousandths of an em): the
// word, and whatever the layout sets on from where it ends, would come out
// that much wide. The letters of each such code of two are kerned by the
// difference, in thousandths of an em; of a code of three (ffi), the pair
// that no code of two gives (ff, where the subset leaves it out) takes what
// is left of it. Not a pair the page shows as codes of their own
// (`shownApart`, whose kerning is the page's), nor one whose ligatures
// disagree on it.
std::map<std::pair<uint16_t, uint16_t>, double> ligatureLetterKerns(
    const EmbeddedFontImport::Extracted& face, const PDFCodeTextMap& text, const PDFCodeWidthMap& widths,
    const std::map<char32_t, uint16_t>& glyphs, const std::set<std::pair<uint16_t, uint16_t>>& shownApart,
    const PDFArabicGlyphs* drawn) {
    std::map<std::pair<uint16_t, uint16_t>, double> out;
    const auto metrics = EmbeddedFontImport::glyphAdvanceUnits(face);
    if (!metrics || metrics->unitsPerEm == 0) return out;
    struct Ligature {
        std::vector<uint16_t> letters;
        double difference;
    };
    std::vector<Ligature> found;
    for (const auto& [code, t] : text.codes) {
        if (t.size() < 2 || t.size() > 12) continue;
        if (drawn && drawn->clusterOfCode.count(code)) continue;
        const double* w = widths.widthOf(code);
        if (!w || !std::isfinite(*w) || *w <= 0) continue;
        Ligature l{{}, *w};
        bool letters = true;
        for (size_t i = 0; i < t.size() && letters;) {
            const base::Utf8Step step = base::utf8Step(t, i);
            const auto g = step.length ? glyphs.find(step.scalar) : glyphs.end();
            letters = step.length && u_isalpha(UChar32(step.scalar)) && g != glyphs.end() && g->second != 0 &&
                      g->second < metrics->advances.size();
            if (!letters) break;
            i += step.length;
            l.letters.push_back(g->second);
            l.difference -= metrics->advances[g->second] * 1000.0 / metrics->unitsPerEm;
        }
        if (!letters || l.letters.size() < 2 || l.letters.size() > 3) continue;
        // More than rounding, and less than a letter's overhang.
        if (std::fabs(l.difference) < kLeastKern || std::fabs(l.difference) > 0.25 * *w) continue;
        found.push_back(std::move(l));
    }
    std::set<std::pair<uint16_t, uint16_t>> disputed;
    const auto set = [&](std::pair<uint16_t, uint16_t> pair, double kern) {
        if (shownApart.count(pair)) return;
        const auto [at, fresh] = out.emplace(pair, kern);
        if (!fresh && std::fabs(at->second - kern) > kKernRounding) disputed.insert(pair);
    };
    for (const Ligature& l : found)
        if (l.letters.size() == 2) set({l.letters[0], l.letters[1]}, l.difference);
    // Of three letters, the pair the ligatures of two leave unknown takes what is left.
    const auto known = [&](std::pair<uint16_t, uint16_t> pair) {
        const auto at = out.find(pair);
        return at != out.end() && !disputed.count(pair) ? std::optional<double>(at->second) : std::nullopt;
    };
    const std::map<std::pair<uint16_t, uint16_t>, double> ofTwo = out;
    for (const Ligature& l : found) {
        if (l.letters.size() != 3) continue;
        const std::pair<uint16_t, uint16_t> first{l.letters[0], l.letters[1]}, last{l.letters[1], l.letters[2]};
        if (!ofTwo.count(first) && !ofTwo.count(last)) continue;
        if (const auto k = known(first); k && ofTwo.count(first))
            set(last, l.difference - *k);
        else if (const auto k2 = known(last); k2 && ofTwo.count(last))
            set(first, l.difference - *k2);
    }
    // Of three letters no ligature of two speaks for (a face's ffi without
    // its ff and fi), both pairs take half of it each.
    for (const Ligature& l : found) {
        if (l.letters.size() != 3) continue;
        const std::pair<uint16_t, uint16_t> first{l.letters[0], l.letters[1]}, last{l.letters[1], l.letters[2]};
        if (ofTwo.count(first) || ofTwo.count(last)) continue;
        set(first, l.difference / 2);
        set(last, l.difference / 2);
    }
    for (const auto& pair : disputed) out.erase(pair);
    for (auto it = out.begin(); it != out.end();)
        it = std::fabs(it->second) < kLeastKern ? out.erase(it) : std::next(it);
    return out;
}

// Where `only` is given, the fonts outside it keep their faces.
std::shared_ptr<const PDFFontTables> withPairKerningOf(std::shared_ptr<const PDFFontTables> fonts,
                                                       const std::map<std::string, PDFPairKernUses>& uses,
                                                       const std::set<std::string>* only = nullptr) {
    std::shared_ptr<PDFFontTables> out;
    static const PDFPairKernUses kNoUses;
    for (const auto& [name, face] : fonts->fontEmbeddedFont) {
        // A face that later gains joined Arabic forms is rebuilt from the program as it came.
        if (!face || fonts->fontArabicGlyphs.count(name)) continue;
        if (only && !only->count(name)) continue;
        const auto m = fonts->fontUnicodeMaps.find(name);
        const PDFCodeTextMap* text = m != fonts->fontUnicodeMaps.end() && m->second ? m->second.get() : nullptr;
        if (!text) continue;
        const auto u = uses.find(name);
        const PDFPairKernUses& used = u != uses.end() ? u->second : kNoUses;
        const auto kerns = pdfPairKernsOf(used, text);
        // Ligatures are looked for only in faces with codes of a few letters.
        const bool ligatures = std::any_of(text->codes.begin(), text->codes.end(), [](const auto& entry) {
            const std::string& t = entry.second;
            if (t.size() < 2 || t.size() > 12) return false;
            size_t letters = 0;
            for (size_t i = 0; i < t.size();) {
                const base::Utf8Step step = base::utf8Step(t, i);
                if (!step.length || !u_isalpha(UChar32(step.scalar))) return false;
                i += step.length;
                ++letters;
            }
            return letters >= 2 && letters <= 3;
        });
        if (kerns.empty() && !ligatures) continue;
        // A Type 3 font's face has an em of its own, its text drawn that
        // much larger or smaller than the font size the page's moves are
        // thousandths of.
        const auto type3 = fonts->fontType3.find(name);
        const double em = type3 != fonts->fontType3.end() && type3->second ? type3->second->textSizeScale : 1;
        if (!(em > 0) || !std::isfinite(em)) continue;
        const auto glyphs = EmbeddedFontImport::unicodeGlyphs(face->data);
        if (!glyphs) continue;
        // A code that draws its character with another glyph than the face
        // reaches for it (a lowercase letter, where the map gives its
        // character to a small capital of a lower code as well) is drawn in
        // a copy that reaches that glyph and kerns as the face does: its
        // pairs are kerned on the glyph it draws. Kerned on the small
        // capital, a word closed up by its character spacing lost the
        // spacing of every pair with such a letter.
        const auto drawnByCode = fonts->fontCodeGlyphs.find(name);
        const PDFArabicGlyphs* ownGlyphs =
            drawnByCode != fonts->fontCodeGlyphs.end() && drawnByCode->second ? drawnByCode->second.get() : nullptr;
        const auto glyphOf = [&](uint32_t code) -> std::optional<uint16_t> {
            const std::optional<uint16_t> reached = faceGlyphOfCode(*text, *glyphs, code);
            if (!reached || !ownGlyphs) return reached;
            const auto v = ownGlyphs->variantOfCode.find(code);
            return v != ownGlyphs->variantOfCode.end() && v->second.second != 0 ? v->second.second : *reached;
        };
        std::map<std::pair<uint16_t, uint16_t>, double> letterKerns;
        const auto w = fonts->fontWidthMaps.find(name);
        if (ligatures && w != fonts->fontWidthMaps.end() && w->second && em == 1) {
            std::set<std::pair<uint16_t, uint16_t>> shownApart;
            for (const auto& [pair, moves] : used.kernsOfPair)
                if (const auto left = glyphOf(pair.first), right = glyphOf(pair.second); left && right)
                    shownApart.emplace(*left, *right);
            const auto drawn = fonts->fontCodeGlyphs.find(name);
            letterKerns = ligatureLetterKerns(*face, *text, *w->second, *glyphs, shownApart,
                                              drawn != fonts->fontCodeGlyphs.end() ? drawn->second.get() : nullptr);
        }
        if (kerns.empty() && letterKerns.empty()) continue;
        PDFCodePairKerns inFace = kerns;
        if (em != 1)
            for (auto& [pair, kern] : inFace) kern /= em;
        auto kerned = withKerningOfCodes(*face, inFace, glyphOf, kKernRounding / em, letterKerns);
        if (!kerned) continue;
        if (em != 1) {
            auto inSize = std::make_shared<PDFCodePairKerns>(*kerned->kerns);
            for (auto& [pair, kern] : *inSize) kern *= em;
            kerned->kerns = std::move(inSize);
        }
        if (!out) out = std::make_shared<PDFFontTables>(*fonts);
        out->fontEmbeddedFont[name] = EmbeddedFontImport::sharedFace(std::move(kerned->face));
        out->fontPairKerns[name] = std::move(kerned->kerns);
    }
    if (!out) return fonts;
    return out;
}

}  // namespace

std::shared_ptr<const PDFFontTables> withPDFPairKerning(std::shared_ptr<const PDFFontTables> fonts,
                                                        const PDFBytes& content) {
    if (!fonts) return fonts;
    return withPairKerningOf(fonts, gatherPDFPairKerns(content, *fonts));
}

namespace {

// The tables of a page that embeds no font, with the copies of the system
// faces standing in for its fonts that its strings' character spacing asks
// for, and those at the listed widths of the fonts drawn in a slot's face;
// the same tables when it asks for none. Most such pages set no character
// spacing and draw no font in a slot at widths other than the slot face's
// own: their text is not read again.
std::shared_ptr<const PDFFontTables> withStandInSpacedFaces(std::shared_ptr<const PDFFontTables> fonts,
                                                            const PDFBytes& content, PDFParsedOperands* parsed) {
    const std::span<const uint8_t> d = content.span();
    static constexpr std::string_view kTc = "Tc";
    if (std::search(d.begin(), d.end(), kTc.begin(), kTc.end()) == d.end() && !anyDrawnInSlotFaceAtOtherWidths(*fonts))
        return fonts;
    PDFArraySpacings spacings;
    TextArrayReader reader(*fonts, nullptr, nullptr, false);
    reader.gatherSpacings(&spacings);
    scanTextArrays(content, reader, parsed);
    reader.finish();
    return spacings.empty() ? fonts : withSpacedFacesOf(fonts, spacings);
}

}  // namespace

std::shared_ptr<const PDFFontTables> withPDFSetAdvances(std::shared_ptr<const PDFFontTables> fonts,
                                                        const PDFBytes& content) {
    if (!fonts) return fonts;
    if (fonts->fontEmbeddedFont.empty()) return withStandInSpacedFaces(fonts, content, nullptr);
    std::map<std::string, std::map<double, PDFSetAdvanceUses>> advances;
    PDFArraySpacings spacings;
    PDFNarrowings narrowings;
    TextArrayReader reader(*fonts, nullptr, &advances, true);
    reader.gatherSpacings(&spacings);
    reader.countNarrowing(&narrowings);
    scanTextArrays(content, reader);
    reader.finish();
    return withNarrowedFacesOf(withSpacedFacesOf(withSetAdvancesOf(fonts, advances), spacings), narrowings);
}

std::shared_ptr<const PDFFontTables> withPDFTextFaces(std::shared_ptr<const PDFFontTables> fonts,
                                                      const PDFBytes& content, PDFParsedOperands* parsed,
                                                      bool shownOnly) {
    if (!fonts) return fonts;
    if (fonts->fontEmbeddedFont.empty()) return withStandInSpacedFaces(fonts, content, parsed);
    // One reading of the text arrays serves both: the kerned faces keep the
    // widths, characters and kinds the advances are gathered by.
    std::map<std::string, PDFPairKernUses> kerns;
    std::map<std::string, std::map<double, PDFSetAdvanceUses>> advances;
    PDFArraySpacings spacings, charSpacedArrays;
    PDFNarrowings narrowings;
    TextArrayReader reader(*fonts, &kerns, &advances, false);
    reader.gatherSpacings(&spacings, &charSpacedArrays);
    reader.countNarrowing(&narrowings);
    scanTextArrays(content, reader, parsed);
    reader.finish();
    const std::optional<std::set<std::string>> shown = shownOnly ? reader.fontsNamed() : std::nullopt;
    auto kerned = withPairKerningOf(fonts, kerns, shown ? &*shown : nullptr);
    // A copy for character spacing carries none of the kerning the page
    // gives a face (a distiller's lines, each with a spacing of its own and
    // kerned by moves of their arrays): the arrays of a kerned face keep
    // drawing in it. So do the strings of a face of PostScript outlines the
    // PDF embeds whose pairs the page kerns (a string of two or three
    // letters, its spacing drawn by those pairs); one whose pairs it kerns
    // not is copied for the spacing of its strings as well: a tracked title
    // of four letters or more was drawn at the face's advances, its letters
    // closed up and the text after it set back over them.
    std::set<std::string> stringsSpaced;
    for (auto& [name, bySize] : charSpacedArrays) {
        const auto pairs = kerned->fontPairKerns.find(name);
        const bool kernsPairs = pairs != kerned->fontPairKerns.end();
        if (embedsPostScriptFace(*kerned, name)) {
            if (kernsPairs && pairs->second && !pairs->second->empty()) continue;
            stringsSpaced.insert(name);
        } else if (kernsPairs) {
            continue;
        }
        for (auto& [size, used] : bySize)
            for (auto& [spacing, codes] : used) spacings[name][size][spacing].merge(codes);
    }
    return withNarrowedFacesOf(
        withSpacedFacesOf(withSetAdvancesOf(std::move(kerned), advances), spacings, &stringsSpaced), narrowings);
}

double pdfFacePairKern(const PDFFontTables& fonts, const std::string& font, std::string_view before,
                       std::string_view bytes, const PDFSetAdvanceFace* setFace) {
    const std::map<std::pair<uint32_t, uint32_t>, double>* kerns = nullptr;
    if (setFace && setFace->kerns) {
        kerns = setFace->kerns.get();
    } else if (setFace && setFace->spacing != 0 && setFace->holds) {
        // A copy for a letter spacing cut down to the glyphs of its arrays
        // carries none of the kerning of the face it was cut from (whose
        // pairs, counted from the spaced arrays, hold the spacing too): it
        // draws none.
        return 0;
    } else if (const auto k = fonts.fontPairKerns.find(font); k != fonts.fontPairKerns.end()) {
        kerns = k->second.get();
    }
    if (!kerns || before.empty() || bytes.empty()) return 0;
    const auto w = fonts.fontWidthMaps.find(font);
    if (w == fonts.fontWidthMaps.end() || !w->second) return 0;
    const auto m = fonts.fontUnicodeMaps.find(font);
    const PDFCodeTextMap* text = m != fonts.fontUnicodeMaps.end() && m->second ? m->second.get() : nullptr;
    // The last code of `before`: its last two bytes when they make one.
    uint32_t left = 0, right = 0;
    forEachCode(before.size() > 2 ? before.substr(before.size() - 2) : before, *w->second, text,
                [&](uint32_t code) { left = code; });
    bool first = true;
    forEachCode(bytes.substr(0, 2), *w->second, text, [&](uint32_t code) {
        if (first) right = code;
        first = false;
    });
    const auto it = kerns->find({left, right});
    return it == kerns->end() ? 0 : it->second;
}

std::vector<double> pdfFaceKernsInsideWords(const PDFFontTables& fonts, const std::string& font,
                                            std::string_view bytes) {
    const auto k = fonts.fontPairKerns.find(font);
    if (k == fonts.fontPairKerns.end() || !k->second || k->second->empty()) return {};
    const auto w = fonts.fontWidthMaps.find(font);
    if (w == fonts.fontWidthMaps.end() || !w->second) return {};
    const auto m = fonts.fontUnicodeMaps.find(font);
    const PDFCodeTextMap* text = m != fonts.fontUnicodeMaps.end() && m->second ? m->second.get() : nullptr;
    std::vector<double> out(1, 0);
    uint32_t before = 0;
    bool inWord = false;  // whether `before` is the code before this one in its word
    forEachCode(bytes, *w->second, text, [&](uint32_t code) {
        if (isSpaceCode(code, text)) {
            out.push_back(0);
            inWord = false;
            return;
        }
        if (inWord)
            if (const auto it = k->second->find({before, code}); it != k->second->end()) out.back() += it->second;
        before = code;
        inWord = true;
    });
    return out;
}
