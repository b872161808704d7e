#pragma once
// The fonts of a page as the text path needs them: how shown bytes become
// text, whether codes are one or two bytes long, glyph widths, monospace and
// style decisions, a cleaned font name and the embedded font program. Every
// table is keyed by the font's resource name (F1), not by its BaseFont.
//
// Only codes 0 to 65535 are ever looked up, so the tables hold only those;
// a table whose file entries all lie beyond them still counts as filled, as
// the decoding rules tell an empty table from a filled one.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VeziDova/import/pdf/PDFGlyphNames.h"
#include "VeziDova/import/pdf/PDFObj.h"
#include "VeziDova/import/pdf/PDFPredefinedCMap.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "geometry2d/CoreGraphics.h"

class PDFDocument2;

inline constexpr int64_t kMaxPDFFontCode = 65535;

// Code → value for codes 0–65535: a hash table while it holds few codes, one
// slot per code once it holds many. Writers map a whole code space in one
// ToUnicode line (0000–FFFF), which would make 65,536 hash nodes per font;
// past a quarter of the codes the slots take about the room of the nodes,
// and they fill without allocating.
template <class V>
class PDFCodeTable {
public:
    static constexpr size_t kSlotsFrom = 16384;
    static constexpr size_t kSlots = size_t(kMaxPDFFontCode) + 1;

    size_t size() const { return slots_.empty() ? sparse_.size() : count_; }
    bool empty() const { return size() == 0; }
    // Whether iteration gives the entries in code order.
    bool inCodeOrder() const { return !slots_.empty() || sparse_.size() <= 1; }

    const V* find(uint32_t code) const {
        // A simple font's table is asked about byte pairs as often as about
        // its own codes: a code past the largest held is answered at once.
        if (code > largest_) return nullptr;
        if (slots_.empty()) {
            const auto it = sparse_.find(code);
            return it == sparse_.end() ? nullptr : &it->second;
        }
        return code < kSlots && isPresent(code) ? &slots_[code] : nullptr;
    }
    // Codes beyond 65535 are not held.
    void insert_or_assign(uint32_t code, V value) {
        if (code >= kSlots) return;
        largest_ = std::max(largest_, code);
        if (slots_.empty()) {
            sparse_.insert_or_assign(code, std::move(value));
            if (sparse_.size() > kSlotsFrom) useSlots();
            return;
        }
        if (!isPresent(code)) {
            markPresent(code);
            ++count_;
        }
        slots_[code] = std::move(value);
    }
    // Room for `more` codes: a table about to hold many takes its slots now.
    void reserve(size_t more) {
        if (!slots_.empty()) return;
        if (sparse_.size() + more > kSlotsFrom) useSlots();
        else sparse_.reserve(sparse_.size() + more);
    }

    // Entries as (code, value) pairs; in code order once the table has slots.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::pair<uint32_t, V>;
        using reference = std::pair<uint32_t, const V&>;
        using pointer = void;
        using difference_type = std::ptrdiff_t;

        const_iterator(const PDFCodeTable* table, typename std::unordered_map<uint32_t, V>::const_iterator it,
                       size_t code)
            : table_(table), it_(it), code_(code) {
            skipAbsent();
        }
        reference operator*() const {
            if (table_->slots_.empty()) return {it_->first, it_->second};
            return {uint32_t(code_), table_->slots_[code_]};
        }
        const_iterator& operator++() {
            if (table_->slots_.empty()) ++it_;
            else {
                ++code_;
                skipAbsent();
            }
            return *this;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.it_ == b.it_ && a.code_ == b.code_;
        }

    private:
        void skipAbsent() {
            if (table_->slots_.empty()) return;
            // A word of the presence bits at a time: a table of a few
            // codes spread over the whole space is walked in 1,024 steps.
            while (code_ < kSlots) {
                const uint64_t word = table_->present_[code_ / 64] >> (code_ % 64);
                if (word != 0) {
                    code_ += size_t(std::countr_zero(word));
                    return;
                }
                code_ = (code_ / 64 + 1) * 64;
            }
        }
        const PDFCodeTable* table_;
        typename std::unordered_map<uint32_t, V>::const_iterator it_;
        size_t code_;
    };
    const_iterator begin() const { return {this, sparse_.begin(), slots_.empty() ? kSlots : 0}; }
    const_iterator end() const { return {this, sparse_.end(), kSlots}; }

private:
    void useSlots() {
        slots_.resize(kSlots);
        present_.assign(kSlots / 64, 0);
        for (auto& [code, value] : sparse_) {
            slots_[code] = std::move(value);
            markPresent(code);
        }
        count_ = sparse_.size();
        sparse_ = {};
    }

    std::unordered_map<uint32_t, V> sparse_;
    std::vector<V> slots_;
    bool isPresent(uint32_t code) const { return (present_[code / 64] >> (code % 64)) & 1; }
    void markPresent(uint32_t code) { present_[code / 64] |= uint64_t{1} << (code % 64); }

    std::vector<uint64_t> present_;  // one bit per slot
    size_t count_ = 0;
    uint32_t largest_ = 0;  // no code above it is held
};

// Code → value for the codes a shown string can hold.
template <class V>
struct PDFCodeMap {
    PDFCodeTable<V> codes;
    // The file gave entries, all for codes no string can hold.
    bool filledBeyond = false;

    bool empty() const { return codes.empty() && !filledBeyond; }
    const V* find(int64_t code) const {
        if (code < 0 || code > kMaxPDFFontCode) return nullptr;
        return codes.find(static_cast<uint32_t>(code));
    }
    // Enters the value when the code is one a string can hold.
    void set(int64_t code, V value) {
        if (code < 0 || code > kMaxPDFFontCode) {
            filledBeyond = true;
            return;
        }
        codes.insert_or_assign(static_cast<uint32_t>(code), std::move(value));
    }
};

using PDFCodeTextMap = PDFCodeMap<std::string>;  // code → text (UTF-8)

// Code → width in 1/1000 of text space. A composite font gives every code
// its width table leaves out one default width; a simple font has none.
struct PDFCodeWidthMap : PDFCodeMap<double> {
    std::optional<double> defaultWidth;

    // A composite font measures every code, listed or not.
    bool empty() const { return PDFCodeMap<double>::empty() && !defaultWidth; }
    // The width a code is measured at: its own, else the default width.
    // `find` still tells whether the table lists the code.
    const double* widthOf(int64_t code) const {
        if (const double* w = find(code)) return w;
        return defaultWidth ? &*defaultWidth : nullptr;
    }
};

struct PDFFontStyle {
    bool bold = false;
    bool italic = false;
    friend bool operator==(const PDFFontStyle&, const PDFFontStyle&) = default;
};

// A Type 3 font's glyphs: content streams in glyph space, which the font's
// matrix maps into text space (its widths are kept already mapped, in
// thousandths of text space as other fonts' are).
struct PDFType3Font {
    CGAffineTransform fontMatrix{0.001, 0, 0, 0.001, 0, 0};
    std::map<uint32_t, PDFObj> charProcs;  // single-byte code → glyph procedure (a stream)
    PDFObj resources;                      // the font's Resources, or null
    // The size of the font's glyphs against the 1000-unit em of other fonts,
    // told from its FontBBox where its matrix is far from 1/1000; 0 when it
    // cannot be told, and every code is then drawn from its procedure.
    double textSizeScale = 1;
    // Whether the glyphs stand upright in text space turned over: a matrix
    // that mirrors glyph space, under which the glyphs' boxes hang below the
    // baseline, as fonts are written that are set through a text matrix
    // turning them back.
    bool turnedOver = false;
    // Per code, its width less the advance the page sets it at, where the
    // page's tables give the code that advance as its width and draw it in a
    // face at those advances (thousandths of text space): text showing moves
    // on by it after the glyph, so that the text goes on where the PDF sets it.
    std::map<uint32_t, double> setAdvanceDeltas;
    // Codes the face of the font's glyphs does not draw with their own glyph
    // when given their text (a letter two codes draw in two forms, a cluster
    // of signs, a glyph the map knows no character of): each is drawn from its
    // procedure where the page shows it.
    std::set<uint32_t> codesOutsideFace;
    // Whether every code is drawn from its procedure: the page sets the
    // font's glyphs from right to left, moving back past each glyph's width
    // to the next one's place, or the face of its glyphs cannot draw many of
    // its codes. Text laid out again from its characters would not keep the
    // glyphs where and as the page draws them.
    bool drawnFromProcedures = false;
    // Glyphs of the face whose procedures damage cut, by code: the filter
    // that gave out, and how far the procedure reads when its data broke
    // off (0 when nothing of it came out). The face draws what came out
    // whole, or nothing, as other readers draw them; the page names each
    // where it shows it.
    struct LostGlyph {
        std::string name;
        std::string filter;
        size_t keptBytes = 0;
    };
    std::map<uint32_t, LostGlyph> lostGlyphs;

    // The matrix into the frame the glyphs stand upright in.
    CGAffineTransform uprightMatrix() const {
        const CGAffineTransform& m = fontMatrix;
        if (!turnedOver) return m;
        return {m.a, -m.b, m.c, -m.d, m.tx, -m.ty};
    }
};

struct PDFArabicGlyphs;

// The face a font is drawn in at one size of a page (the size times the
// text matrix's scale), whose glyphs take the advances the page sets them at
// there, and per code the PDF's width less that advance (thousandths of the
// size), which the text showing moves on by itself.
struct PDFSetAdvanceFace {
    double size = 0;
    std::shared_ptr<const EmbeddedFontImport::Extracted> face;
    std::shared_ptr<const std::map<uint32_t, double>> deltas;
    // The move (thousandths of the size, as a text array writes it) after
    // every glyph of the arrays a monospaced face copied for them is drawn
    // in; 0 for a face at the advances the page sets at its size.
    double spacing = 0;
    // Not 0: the face for text whose matrix narrows (or widens) it to this
    // share of its height at any size, its advances narrowed alike (`size`
    // then unused).
    double narrowed = 0;
    // The codes a face cut down to the glyphs of the arrays it was copied
    // for has glyphs for; null for a face that holds them all.
    std::shared_ptr<const std::set<uint32_t>> holds;
    // The pairs of codes the face at set advances kerns, as the page moves
    // them on from those advances (thousandths of the size, as the face
    // draws them); null when it kerns none.
    std::shared_ptr<const std::map<std::pair<uint32_t, uint32_t>, double>> kerns;
    // The advances the face sets its glyphs at (thousandths of an em), the
    // glyphs of codes that draw a whole cluster included, which a copy of
    // the font's program drawing such clusters is set at as well; null for
    // copies of other kinds.
    std::shared_ptr<const std::map<uint16_t, double>> advanceOfGlyph{};
    // The horizontal scale (Tz, as a share: 1 for 100) of the text a copy
    // for a letter spacing was made for, its outlines and advances scaled
    // alike; 1 for copies of other kinds.
    double share = 1;
    // A copy for the letter spacing of text arrays alone (of a proportional
    // face of PostScript outlines the PDF embeds, copied whole): a string
    // spaced by its character spacing is not drawn in it, as that face draws
    // such spacing by its pairs' kerning.
    bool arraysAlone = false;
    // A copy of such a face that draws strings too: a string is drawn in it
    // only where it spaces every code of the string (`deltas`). It spaces
    // the glyphs whose codes agree on their width; one that a code reaches
    // with another width keeps its own advance, and the string's spacing
    // would be lost there.
    bool spacedCodesOnly = false;
    // With `narrowed`: the share of its height by which the text's matrix
    // leans its glyphs along the line (a font a writer slants by shearing
    // its text), its outlines leant alike; 0 for upright copies.
    double slant = 0;
};

// Where the glyph each code of a font that embeds its program draws puts
// its ink, read from the program the first time a code is asked for (only
// pages with shapes under their text ask).
class PDFGlyphInk {
public:
    // The glyph's box in thousandths of an em, glyph space (y up); `draws`
    // false for a glyph that draws nothing.
    struct Box {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool draws = false;
    };
    explicit PDFGlyphInk(std::shared_ptr<const PDFArabicGlyphs> codes) : codes_(std::move(codes)) {}
    // Boxes known per code already (a Type 3 font's, from its procedures).
    explicit PDFGlyphInk(std::unordered_map<uint32_t, Box> boxes) : ofCode_(std::move(boxes)) {}
    // Null for a code whose glyph's ink is not known: one the tables do
    // not reach, or any code of a program whose boxes do not read.
    const Box* find(uint32_t code) const;

private:
    std::shared_ptr<const PDFArabicGlyphs> codes_;
    mutable std::once_flag read_;
    mutable std::unordered_map<uint32_t, Box> ofCode_;
};

// The per-font tables of a page (or of a form's own Font resources).
// Large tables are shared between pages and documents' loads, never copied.
struct PDFFontTables {
    std::map<std::string, std::shared_ptr<const PDFCodeTextMap>> fontUnicodeMaps;
    std::map<std::string, std::shared_ptr<const PDFCodeWidthMap>> fontWidthMaps;
    std::map<std::string, bool> fontIsMono;
    std::map<std::string, PDFFontStyle> fontStyle;
    std::set<std::string> fontTwoByteWithoutToUnicode;
    std::map<std::string, PDFPredefinedCMap> fontPredefinedCMap;
    std::set<std::string> fontTwoByte;
    std::map<std::string, std::string> fontBaseFontName;
    std::map<std::string, std::shared_ptr<const EmbeddedFontImport::Extracted>> fontEmbeddedFont;
    std::map<std::string, std::shared_ptr<const PDFType3Font>> fontType3;
    // Fonts whose widths are those of a face that is not metric-compatible
    // with them (a standard font without widths of its own, measured as the
    // face that draws it): where the PDF sets their words is not known.
    std::set<std::string> fontWidthsOfAnotherFace;
    // Fonts that embed a program the import cannot read (a damaged stream, a
    // program of no kind it knows): their text is drawn in a stand-in face.
    std::set<std::string> fontProgramUnread;
    // Fonts the PDF does not embed, drawn in the installed face that stands
    // in for them (`fontEmbeddedFont` holds that face).
    std::set<std::string> fontStandIn;
    // Fonts with codes whose text holds a character their embedded face
    // reaches no glyph for, and which are not drawn with a glyph of their
    // own either: those characters come out as the face's .notdef glyph (a
    // box in most TrueType faces, nothing in TeX's), and the page's report
    // names the font with the number of such codes shown.
    std::map<std::string, std::shared_ptr<const std::set<uint32_t>>> fontCodesDrawnAsBoxes;
    // Fonts with an embedded face whose codes draw Arabic.
    std::map<std::string, std::shared_ptr<const PDFArabicGlyphs>> fontArabicGlyphs;
    // Fonts drawn at some sizes in faces whose glyphs take the advances the
    // page sets them at there rather than their widths.
    std::map<std::string, std::vector<PDFSetAdvanceFace>> fontSetAdvanceFaces;
    // Fonts with an embedded face, with the glyph each of their codes draws
    // (`glyphOfCode`): a span that gives its glyphs' text of its own teaches
    // the face the characters those glyphs stand for (PDFActualText.h).
    std::map<std::string, std::shared_ptr<const PDFArabicGlyphs>> fontCodeGlyphs;
    // Fonts with an embedded program whose glyphs' boxes read.
    std::map<std::string, std::shared_ptr<const PDFGlyphInk>> fontGlyphInk;
    // Fonts with codes drawn as glyphs without text that read, shown outside
    // a span that gives their text, as their encoding names them (the face
    // draws those characters with their glyphs): code → that text.
    std::map<std::string, std::shared_ptr<const PDFCodeTextMap>> fontEncodingReadings;
    // Fonts whose face was given the pair kerning the page sets between
    // their glyphs: per pair of codes, the kerning the face draws
    // (thousandths of the size), which the text showing does not move by
    // again.
    std::map<std::string, std::shared_ptr<const std::map<std::pair<uint32_t, uint32_t>, double>>> fontPairKerns;
    // Fonts whose objects damage cut short (the font dictionary, its
    // descriptor, program, ToUnicode map, encoding, widths, descendant):
    // which object and what was lost, in words. Text shown in them is named
    // with it in the page's report, for what the import read of the font
    // may not be what the page shows.
    std::map<std::string, std::string> fontDamage;
};

// The Arabic letters and marks the codes of a font that embeds its program
// stand for, each with the glyph the PDF draws for it, and what the face was
// handed on from: the program as it came and the characters given to it. A
// page whose text joins those letters adds the joined forms it draws them in
// to the face (PDFArabicForms.h), each reaching the glyph the PDF drew.
struct PDFArabicGlyphs {
    std::shared_ptr<const EmbeddedFontImport::Extracted> program;
    EmbeddedFontImport::TextGlyphs glyphs;
    std::map<uint32_t, std::pair<char32_t, uint16_t>> letterOfCode;  // code → (character, glyph)
    // A writer that gives a whole word to the first glyph it draws (in
    // reading order) and nothing to the word's other glyphs: code → (the
    // word, glyph), and the glyphs of the codes given no characters.
    std::map<uint32_t, std::pair<std::u32string, uint16_t>> wordOfCode;
    std::map<uint32_t, uint16_t> glyphOfSilentCode;
    size_t codeBytes = 1;  // bytes per code of the font's strings
    std::map<uint32_t, uint16_t> glyphOfCode;  // filled for PDFFontTables::fontCodeGlyphs only
    // Codes of `glyphOfCode` that draw their one character with another glyph
    // than `glyphs` reaches for it (a script face's swash forms of a letter):
    // code → (character, glyph).
    std::map<uint32_t, std::pair<char32_t, uint16_t>> variantOfCode;
    // Codes of `glyphOfCode` whose glyph draws a cluster of several
    // characters (a conjunct or half form of an Indic script, given its whole
    // text by the ToUnicode map): the text, the character of it that draws
    // the glyph (the first one that occurs in it once) and the glyph. The
    // text's other characters draw their glyphs of `blankOfScalar`, glyphs of
    // `program` that draw nothing and take no room, one per character.
    //
    // Where the glyph is wide enough, its advance is shared: the carrier
    // draws `shared`, a copy of the glyph at what is left of its advance
    // (moved back by the shares of the characters before it), and the other
    // characters draw their glyphs of `shareOfScalar`, glyphs of no ink at
    // one share each. Each character then stands inside the cluster, where
    // a reader of the export's text that orders characters by where they
    // start finds them before what follows; the ink and the pen's end stay
    // where the glyph has them.
    struct Cluster {
        std::u32string text;
        char32_t carrier = 0;
        uint16_t glyph = 0;
        std::optional<uint16_t> shared{};
    };
    std::map<uint32_t, Cluster> clusterOfCode;
    std::map<char32_t, uint16_t> blankOfScalar;
    // The characters of `blankOfScalar` that no cluster of the map draws as
    // nothing: where the writer gives some glyphs no text (U+FFFD), a span
    // may say its cluster holds any letter or sign of the script, and those
    // it has fewer glyphs for than characters are drawn so.
    std::set<char32_t> spareBlanks{};
    std::map<char32_t, uint16_t> shareOfScalar{};
    // Each copy of `shared` → its glyph and the thousandths of an em its
    // copy gives up to the shares, so that a face at set advances sets it
    // as it sets the glyph.
    std::map<uint16_t, std::pair<uint16_t, double>> sharedCopyOf{};
};

// What one font dictionary gives, whatever name a page files it under.
struct PDFLoadedFont {
    std::shared_ptr<const PDFCodeTextMap> unicodeMap;
    std::shared_ptr<const PDFCodeWidthMap> widths;
    bool widthsOfAnotherFace = false;  // as PDFFontTables::fontWidthsOfAnotherFace
    bool isMono = false;
    PDFFontStyle style;
    bool twoByteWithoutToUnicode = false;
    std::optional<PDFPredefinedCMap> predefinedCMap;
    bool twoByte = false;
    std::optional<std::string> baseFontName;
    std::shared_ptr<const EmbeddedFontImport::Extracted> embedded;
    std::shared_ptr<const PDFType3Font> type3;
    bool programUnread = false;  // as PDFFontTables::fontProgramUnread
    bool standIn = false;        // as PDFFontTables::fontStandIn
    std::shared_ptr<const std::set<uint32_t>> codesDrawnAsBoxes;  // as PDFFontTables::fontCodesDrawnAsBoxes
    std::shared_ptr<const PDFArabicGlyphs> arabic;      // as PDFFontTables::fontArabicGlyphs
    std::shared_ptr<const PDFArabicGlyphs> codeGlyphs;  // as PDFFontTables::fontCodeGlyphs
    std::shared_ptr<const PDFGlyphInk> glyphInk;        // as PDFFontTables::fontGlyphInk
    std::shared_ptr<const PDFCodeTextMap> encodingReadings;  // as PDFFontTables::fontEncodingReadings
    std::string damage;                                      // as PDFFontTables::fontDamage
};

// Font objects of one document by object number, so that every page using a
// font shares one build of its tables and program. The lock is held only to
// look up and to store; two threads building the same font at once both
// compute the same value and the first store wins.
class PDFFontCache {
public:
    std::shared_ptr<const PDFLoadedFont> find(int64_t objectNumber) const;
    std::shared_ptr<const PDFLoadedFont> store(int64_t objectNumber, std::shared_ptr<const PDFLoadedFont> font);
    size_t size() const;

private:
    mutable std::mutex lock_;
    std::unordered_map<int64_t, std::shared_ptr<const PDFLoadedFont>> fonts_;
};

// The text state the advance of a shown string depends on.
struct PDFTextParameters {
    double fontSize = 12;
    double charSpacing = 0;
    double wordSpacing = 0;
    double horizontalScale = 1;
};

// The tables of every font in the resources' Font dictionary.
PDFFontTables loadPDFFont(const PDFDocument2& doc, const PDFDict& resources);
// The same for a Font dictionary itself.
PDFFontTables loadPDFFontDictionary(const PDFDocument2& doc, const PDFDict& fontDictionary);
// The tables with every Type 3 font of the Font dictionary whose glyphs the
// content stream sets at advances of its own (pdfType3SetAdvancesOf) given
// those advances as its widths, drawn in a face of its glyphs at them, and
// each code's difference kept for the text showing to move on by
// (`PDFType3Font::setAdvanceDeltas`); the same tables when none is.
std::shared_ptr<const PDFFontTables> withPDFType3SetAdvances(const PDFDocument2& doc, const PDFDict& fontDictionary,
                                                             std::shared_ptr<const PDFFontTables> fonts,
                                                             const PDFBytes& content);
// Which glyph of the font's embedded program draws each character of its
// text: from its codes' text and, per font kind, the code's CID and the CID's
// glyph (composite fonts with an identity CMap), or the program's own `cmap`
// (simple TrueType fonts). Empty when no glyph can be reached.
EmbeddedFontImport::TextGlyphs pdfEmbeddedTextGlyphs(const PDFDocument2& doc, const PDFDict& font,
                                                    const PDFLoadedFont& loaded);
// One font dictionary's tables (no cache).
PDFLoadedFont readPDFFont(const PDFDocument2& doc, const PDFDict& font);

bool pdfFontNameIsBold(std::string_view name);
bool pdfFontNameIsItalic(std::string_view name);
std::optional<std::string> stripPDFSubsetPrefix(std::string_view name);
// Bold from the name's weight words; a name that calls itself Regular, Book or
// Roman is never bold. A name silent on weight takes the embedded program's
// own weight class (programWeight, 100...900) when it has one, and only
// failing that the descriptor's ForceBold flag or a StemV of 140 and more.
PDFFontStyle resolvePDFFontStyle(std::string_view baseFont, std::optional<int64_t> flags,
                                 std::optional<double> italicAngle, std::optional<double> stemV,
                                 std::optional<int> programWeight = std::nullopt);
bool pdfFontIsMonospaced(std::string_view baseFont, std::optional<bool> fixedPitch, const PDFCodeWidthMap* widths);
bool pdfWidthsLookMonospaced(const PDFCodeWidthMap& widths);

// "WinAnsiEncoding" and "MacRomanEncoding" only; built once per process.
std::shared_ptr<const PDFCodeTextMap> pdfBaseEncodingTable(std::string_view name);
// Without a BaseEncoding the differences apply to `builtIn` (the embedded
// program's own encoding) where the font has one, else to printable ASCII.
std::shared_ptr<const PDFCodeTextMap> applyPDFDifferences(const PDFDocument2& doc, const PDFDict& encoding,
                                                          const PDFCodeTextMap* builtIn = nullptr);

// Code → glyph name of the encoding a Type 1 program carries in its clear-text
// part ("dup 58 /period put"); empty for a program in the standard encoding or
// one that names none. `clearTextLength` is the FontFile's Length1, when given.
std::map<uint32_t, std::string> pdfType1BuiltInEncoding(std::span<const uint8_t> program,
                                                        std::optional<int64_t> clearTextLength);

// The character a code stands for when nothing in the font maps it to one but
// the embedded program draws a glyph for it: the character that stands for a
// glyph without text (EmbeddedFontImport::glyphWithoutTextCharacter), which
// the rebuilt face maps to that glyph, so the text keeps the glyph the page
// shows and an output that writes text gives it none, as the PDF had it.
inline constexpr char32_t kPDFUnmappedGlyphBase = EmbeddedFontImport::kGlyphWithoutTextBase;

std::shared_ptr<const PDFCodeWidthMap> readPDFFontWidths(const PDFDocument2& doc, const PDFDict& font);

struct PDFFontDescriptorValues {
    std::optional<int64_t> flags;
    std::optional<double> italicAngle;
    std::optional<double> stemV;
};
PDFFontDescriptorValues readPDFFontDescriptor(const PDFDocument2& doc, const PDFDict& font);

std::optional<EmbeddedFontImport::Extracted> pdfEmbeddedFontProgram(const PDFDocument2& doc, const PDFDict& font);
// Whether a font's descriptor names an embedded program (FontFile, FontFile2
// or FontFile3), whether or not it can be read.
bool pdfFontEmbedsAProgram(const PDFDocument2& doc, const PDFDict& font);
std::optional<std::string> pdfFontFileSubtype(const PDFDict& fontFile);

// Where each code of a shown string ends, in bytes, read as
// pdfTextAdvanceWidth reads them.
std::vector<size_t> pdfShownCodeEnds(std::span<const uint8_t> bytes, const std::string& font,
                                     const PDFFontTables& fonts);
// The advance of a shown string in unscaled text space, or none when the font
// has no widths. `text` is the string already decoded.
std::optional<double> pdfTextAdvanceWidth(std::span<const uint8_t> bytes, std::string_view text,
                                          const std::string& fontResourceName, const PDFFontTables& fonts,
                                          const PDFTextParameters& params);
// The same, given the font's tables' entries for it (null where a table has
// none), as a shower of many strings in one font has them at hand.
std::optional<double> pdfTextAdvanceWidth(std::span<const uint8_t> bytes, std::string_view text,
                                          const std::shared_ptr<const PDFCodeWidthMap>* widths,
                                          const std::shared_ptr<const PDFCodeTextMap>* unicodeMap,
                                          const PDFTextParameters& params);
