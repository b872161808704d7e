#pragma once
// The glyphs an imported PDF drew its text with, made reachable by character.
//
// A PDF addresses the glyphs of its embedded fonts by character codes and CIDs,
// not by Unicode: a CID-keyed TrueType subset often has no usable `cmap` at
// all, and a bare CFF program wrapped into an OpenType file has none. Every
// consumer of an extracted font (the glyph rasteriser, measuring, the PDF,
// SVG and printer outputs) looks glyphs up by Unicode scalar, so the import
// hands it a font whose `cmap` sends each character of the PDF's text to the
// glyph the PDF drew for it, and whose advances are the PDF's own widths where
// the wrapped program brought none.
//
// Inputs come from hostile files: every read is bounds-checked and anything
// malformed gives nothing, which leaves the text in its system face.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/text/EmbeddedFontExtraction.h"

namespace EmbeddedFontImport {

// A glyph the PDF draws without giving it any text (no ToUnicode entry, no
// character in its program) is reached through a character of the private-use
// plane B, U+100000 + its code, which the rebuilt face maps to it: the glyph
// is drawn and keeps its place in the text, and an output that writes text
// gives it none, as the PDF had it.
inline constexpr char32_t kGlyphWithoutTextBase = 0x100000;
inline std::optional<char32_t> glyphWithoutTextCharacter(int64_t code) {
    if (code < 0 || code > 0xFFFD) return std::nullopt;
    return kGlyphWithoutTextBase + char32_t(code);
}
inline bool isGlyphWithoutText(char32_t c) { return c >= kGlyphWithoutTextBase && c <= kGlyphWithoutTextBase + 0xFFFD; }

// A glyph the PDF gives the replacement character U+FFFD (its writer knew no
// text for it: a layout program's small capitals and alternates) is reached
// through a character of the private-use plane A, U+F8000 + its code, where
// several codes read so: through the one character they would all reach the
// first one's glyph. An output that writes text gives each U+FFFD. The
// plane's start holds the private joined forms of Arabic letters
// (base::bidi::privateJoinedForm), which these stay clear of.
inline constexpr char32_t kGlyphOfUnknownTextBase = 0xF8000;
inline constexpr char32_t kLastGlyphOfUnknownText = 0xFFFFD;
inline std::optional<char32_t> glyphOfUnknownTextCharacter(int64_t code) {
    if (code < 0 || code > int64_t(kLastGlyphOfUnknownText - kGlyphOfUnknownTextBase)) return std::nullopt;
    return kGlyphOfUnknownTextBase + char32_t(code);
}
inline bool isGlyphOfUnknownText(char32_t c) { return c >= kGlyphOfUnknownTextBase && c <= kLastGlyphOfUnknownText; }

// The most characters a face draws with copies of its .notdef glyph: a font
// that gives thousands of characters to it (a CIDToGIDMap of zeros) is not a
// subset lacking a few, and a copy for each would only cost time.
inline constexpr size_t kMostNotdefCharacters = 4096;

struct TextGlyphs {
    std::map<char32_t, uint16_t> glyphOfScalar;
    // Advance per glyph in thousandths of an em (the PDF's widths); used for
    // wrapped CFF programs, whose own metrics are placeholders.
    std::map<uint16_t, double> advanceOfGlyph;
    // Characters of codes the program draws with its .notdef glyph (codes its
    // own encoding leaves out), each drawn with a copy of that glyph of its
    // own (so that each keeps its character in a copy of the text), as wide
    // as the advance given when it is above 0. Used for wrapped CFF programs
    // and TrueType ones.
    std::map<char32_t, double> notdefAdvanceOfScalar;
    // The glyphs of `advanceOfGlyph` whose advance there is the font's
    // default width (a composite font's DW, for the CIDs its W leaves out):
    // readers set them at it, whatever the program's own advance says.
    std::set<uint16_t> defaultWidthGlyphs{};
    bool operator==(const TextGlyphs&) const = default;
};

// CID → glyph id of a CID-keyed CFF program, read from its charset; nothing
// for a name-keyed program (whose glyph ids are its CIDs).
std::optional<std::map<uint32_t, uint16_t>> cffGlyphsByCID(std::span<const uint8_t> cff);

// Single-byte code → glyph id of a name-keyed CFF program through the encoding
// it carries: a custom one, or the standard encoding through the glyph names
// of its charset. Nothing for the expert encoding and for CID-keyed programs.
std::optional<std::map<uint32_t, uint16_t>> cffGlyphsByCode(std::span<const uint8_t> cff);

// Whether a name-keyed CFF program carries an encoding of its own rather than
// naming the standard or expert one.
bool cffHasCustomEncoding(std::span<const uint8_t> cff);

// Whether a name-keyed CFF program names the standard encoding as its own
// (its top dictionary gives no encoding, or encoding 0).
bool cffUsesStandardEncoding(std::span<const uint8_t> cff);

// The glyph names of a name-keyed CFF program by glyph id (glyph 0 is
// .notdef; a glyph the charset leaves out gets an empty name).
std::optional<std::vector<std::string>> cffGlyphNames(std::span<const uint8_t> cff);

// The box of each glyph's outline in a CFF program that is not CID-keyed,
// in its units (the box its points and control points span, widened to
// whole units), by glyph id: nothing for a glyph that draws nothing or whose
// charstring cannot be followed; nothing at all for a program that does not
// read or that gives a FontMatrix of its own.
std::optional<std::vector<std::optional<GlyphBox>>> cffGlyphBoxes(std::span<const uint8_t> cff);

// How far the ink of each of some glyphs of a TrueType program leans left
// (below 0) or right of the middle of its box, as a share of the box's
// width: where the centroid of the area its contours enclose lies. By glyph
// id, for the glyphs asked for that have simple outlines enclosing some
// area; empty for a program without `glyf` outlines or whose tables do not
// read.
std::map<uint16_t, double> trueTypeInkLeans(std::span<const uint8_t> font, const std::set<uint16_t>& glyphs);

// The name-keyed CFF program with `copies` copies of its .notdef glyph added
// after its last glyph (named .notdef as well); nothing for CID-keyed programs
// and for programs that cannot be taken apart and put together again.
std::optional<std::vector<uint8_t>> cffWithNotdefCopies(std::span<const uint8_t> cff, size_t copies);

// Single-byte code → glyph id of a simple TrueType font through its own
// `cmap`: the Windows symbol subtable (codes at U+F000 and up, or as they
// are), else the Macintosh Roman one. Nothing when it has neither.
std::optional<std::map<uint32_t, uint16_t>> trueTypeGlyphsByCode(std::span<const uint8_t> font);

// Whether a font file's `cmap` has the Windows symbol subtable (3,0).
bool hasWindowsSymbolCmap(std::span<const uint8_t> font);

// Unicode scalar → glyph id of a font file's Unicode `cmap` (format 4 or 12),
// at most `cap` characters; nothing when it has none.
std::optional<std::map<char32_t, uint16_t>> unicodeGlyphs(std::span<const uint8_t> font, size_t cap = size_t{1} << 17);
// The same pairs in ascending order of scalar, read without building a map:
// for a reader that keeps a whole face's characters to look them up.
std::optional<std::vector<std::pair<char32_t, uint16_t>>> unicodeGlyphList(std::span<const uint8_t> font,
                                                                           size_t cap = size_t{1} << 17);

// The weight class (100...900) the font file gives itself in its `OS/2`
// table; nothing for wrapped CFF, whose table is a placeholder.
std::optional<int> weightClass(const Extracted& font);

// A format-12 `cmap` with one Unicode subtable listed for both Windows
// encodings (BMP and full repertoire).
std::vector<uint8_t> buildUnicodeCmapTable(const std::map<char32_t, uint16_t>& glyphOfScalar);

// The font with the Unicode `cmap` of `glyphs` (and, for wrapped CFF, the
// widths as its horizontal metrics). It gets a content id and face name of
// its own, derived from the program's id and the new tables, so the same
// program and text always give the same face. Nothing when no character maps
// to a glyph the font holds, or the file cannot be rebuilt.
std::optional<Extracted> withTextGlyphs(const Extracted& font, const TextGlyphs& glyphs);

// A TrueType program that stores its glyphs out of their order (a glyph's
// offset in `loca` after the next one's) with its glyphs stored in order:
// each glyph's data runs from its offset to the nearest offset of another
// glyph after it in `glyf` (or the table's end), as readers take it, and a
// glyph whose next one starts where it does stays empty. Other tools (and
// the export's subset) read such a program's glyphs as damaged. Nothing for
// a program stored in order, one that is not TrueType, or one whose tables
// do not read.
std::optional<Extracted> withGlyphsInOrder(const Extracted& font);

// The face with the given glyphs set at the given advances (thousandths of an
// em) and every other glyph at its own: a writer that sets each glyph at an
// advance of its own (its screen's, in whole pixels) has its words drawn as
// it set them. A content id and face name of its own, derived from the face's
// id and the new metrics. Nothing when no advance changes a glyph the face
// holds or its metrics do not read.
std::optional<Extracted> withGlyphAdvances(const Extracted& font, const std::map<uint16_t, double>& advanceOfGlyph);

// The face with copies of some of its glyphs added after its last one, in
// the order given: each copy draws its glyph moved along the baseline by the
// amount given (thousandths of an em; less moves it left), at the glyph's own
// advance. A writer that shapes its text sets a mark of no advance back over
// the letter before it by a move of its own, which depends on the letter; a
// copy of the mark moved by it draws the mark there wherever the pen stands
// after the letter. With `withoutAdvance` a copy moved back by no more than
// one and a half times its advance leaves the pen where the glyph drawn
// there ends (its advance less the move): a writer that sets a mark of a
// little advance (an asat) back over its letter places what follows from
// where the mark ends, so from the letter's end when it sets it back by all
// of that advance. One moved back further (a dot set back under its
// consonant, past the signs there) leaves the pen where the letter ends,
// but for a hair that keeps what follows after it for a reader of the
// text; a copy moved forwards takes up no room. TrueType outlines only
// (each copy a composite of its glyph); nothing for other programs, for a
// glyph the face lacks and for a face whose glyph table does not read.
std::optional<Extracted> withShiftedGlyphCopies(const Extracted& font,
                                                const std::vector<std::pair<uint16_t, double>>& copies,
                                                bool withoutAdvance = false);

// The face with `count` glyphs added after its last one that draw nothing
// and take no room: what characters drawn as part of another's glyph (the
// letters of a conjunct the PDF draws as one glyph) are drawn with, one
// glyph each, so that an output that writes text from its glyphs tells them
// apart. TrueType outlines and wrapped CFF programs (whose added charstrings
// end at once); nothing for other programs, for no glyphs and for a face
// whose glyph table does not read.
std::optional<Extracted> withBlankGlyphs(const Extracted& font, size_t count);

// The face with glyphs added after its last one, in the order given, each at
// an advance of its own: a copy of `glyph` moved along the baseline by
// `shift`, or, with no glyph, a glyph that draws nothing (both in the face's
// units). A cluster drawn by one glyph and read as several characters shares
// its advance among a copy of that glyph and blanks of this kind, so that
// each of its characters stands inside the cluster while its ink and the
// pen's end stay where the glyph has them. TrueType outlines only (a wrapped
// CFF program takes glyphs that draw nothing, no copies); nothing for other
// programs, for a glyph the face lacks and for a face whose glyph table does
// not read.
struct PlacedGlyph {
    std::optional<uint16_t> glyph;
    int shift = 0;
    uint16_t advance = 0;
};
std::optional<Extracted> withGlyphsAt(const Extracted& font, const std::vector<PlacedGlyph>& glyphs);

// The face with glyphs added after its last one, in the order given, each
// drawing the glyphs of its list side by side, the first at the left end
// and each other where the list starts it (thousandths of an em from that
// end; where the one before it ends when not finite), at the advance that
// takes the pen to where the last one ends: a ligature the face lacks,
// which a page draws from the glyphs of its letters (a lam-alef from an
// alef and a lam set over it). TrueType outlines only (each a composite of
// those glyphs); nothing for other programs, for a list of fewer than two
// glyphs, for a glyph the face lacks, for a glyph that would end left of
// where it starts and for a face whose glyph table does not read.
std::optional<Extracted> withJoinedGlyphs(const Extracted& font,
                                          const std::vector<std::vector<std::pair<uint16_t, double>>>& joined);

// The face with its character `scalar` drawn by a copy of its glyph, added
// after its last one, moved on along the baseline by `shift` (thousandths of
// an em) and set at its own advance and that move: the text after a run in
// another face (a bracket after an italic word) starts where that run ends
// and still draws its first glyph where the PDF sets it, past the gap the
// PDF leaves there. Wrapped CFF programs, name-keyed or CID-keyed, that keep
// their outlines in thousandths of the em (the outline written anew, without
// its hints, in a CID-keyed program in its glyph's Font DICT), and TrueType
// outlines (the copy a composite of the glyph); nothing for other programs,
// for a character the face does not reach, for a move of less than one unit
// or of more than an em.
std::optional<Extracted> withScalarMovedOn(const Extracted& font, char32_t scalar, double shift);

// The face's units per em and the advance of each of its glyphs in them;
// nothing when its metrics do not read.
struct GlyphAdvanceUnits {
    uint16_t unitsPerEm = 0;
    std::vector<uint16_t> advances;
};
std::optional<GlyphAdvanceUnits> glyphAdvanceUnits(const Extracted& font);

// The face cut down to the glyphs its characters `scalars` reach and those
// they are composed of, numbered anew from 1 in that order, each glyph set
// at its advance in `advanceOfGlyph` (thousandths of an em; by its number
// in the face) or else its own. A large face (a Japanese one) copied for
// text of one line's spacing holds that line's glyphs alone, so that a page
// of such lines does not hold the whole face once for each. Characters,
// outlines and metrics come along; what names glyphs by their old numbers
// (kerning, substitutions, vertical metrics, glyph names) does not. A
// content id and face name of its own. TrueType outlines only; nothing for
// other programs, when no character reaches a glyph, or when the glyph
// tables do not read.
std::optional<Extracted> withOnlyGlyphsOf(const Extracted& font, const std::set<char32_t>& scalars,
                                          const std::map<uint16_t, double>& advanceOfGlyph);
// The same for a face of PostScript outlines (a `CFF ` table, CID-keyed
// or not), whose glyphs keep their numbers: every glyph its characters
// `scalars` do not reach draws nothing, only those characters are mapped,
// and the tables that name glyphs by number for others (substitutions,
// positioning) are left out. The installed face that stands in for a
// standard font a PDF does not embed is such a face, which an export embeds
// whole. With a `horizontalScale` other than 1 the glyphs kept draw their
// outlines that much narrower (more than 1: wider) about their origins:
// text a PDF squeezes or stretches along its lines, drawn at the advances
// that gives, keeps its letters' shapes as the page has them; their
// charstrings are then written anew without hints (not for a CID-keyed
// program, which gives nothing then). Nothing for other programs, when no
// character reaches a glyph, when the tables do not read, or when a
// glyph's outline cannot be followed to be scaled.
std::optional<Extracted> withOnlyCharStringsOf(const Extracted& font, const std::set<char32_t>& scalars,
                                               const std::map<uint16_t, double>& advanceOfGlyph,
                                               double horizontalScale = 1);
// The face holding only the outlines of the glyphs its characters `scalars`
// reach (and those they are composed of), its glyphs keeping their numbers:
// the others draw nothing, and only those characters are mapped. Everything
// that names glyphs by number (kerning, the pairs the import kerned it by,
// substitutions) still holds, so the characters kept draw as they did in
// the face. A page's many copies of one face, each made for a few of its
// lines, hold those lines' glyphs alone. PostScript outlines are cut as
// withOnlyCharStringsOf cuts them, the pairs the import kerned the face by
// kept. A content id and face name of its own. Nothing when no character
// reaches a glyph or the glyph tables do not read.
std::optional<Extracted> withOnlyOutlinesOf(const Extracted& font, const std::set<char32_t>& scalars);
// The same for several cuts of one face, its tables read once: one answer
// for each, in order.
// A cut's `horizontalScale` other than 1 draws its glyphs' outlines that
// much narrower (more than 1: wider) about their origins, as the CFF cut
// does, their instructions and the face's hinting programs left out; a cut
// with a glyph placed by matching points or turned within a composite
// gives nothing then. A `slant` other than 0 leans the outlines as well,
// each point moved along by that share of its height above the baseline
// (text a PDF shears by its matrix, its letters drawn leaning as the page
// draws them); a composite that scales a component unevenly gives nothing
// then.
struct GlyphCut {
    std::set<char32_t> scalars;
    std::map<uint16_t, double> advanceOfGlyph;
    double horizontalScale = 1;
    double slant = 0;
};
std::vector<std::optional<Extracted>> withOnlyGlyphsOfEach(const Extracted& font, const std::vector<GlyphCut>& cuts);
// withOnlyCharStringsOf for several cuts of one face, its program, character
// map and metrics read once: one answer for each, in order, the bytes of each
// those of withOnlyCharStringsOf.
std::vector<std::optional<Extracted>> withOnlyCharStringsOfEach(const Extracted& font,
                                                                const std::vector<GlyphCut>& cuts);

// The face with a pair-kerning table (`kern`, format 0): where the right
// glyph of a pair follows the left one, the pen moves on by the value more
// (thousandths of an em; negative brings them closer). A writer that kerns
// from the font's own pair table has its words drawn as it set them. Pairs
// of glyphs the face lacks and values that round to no font unit are left
// out; a content id and face name of their own. Nothing when no pair is left
// or the face's metrics do not read.
std::optional<Extracted> withPairKerning(const Extracted& font,
                                         const std::map<std::pair<uint16_t, uint16_t>, double>& kernOfPair);

// The horizontal pair kerning of a font file's `kern` table (version 0,
// format 0 subtables), in ems, by pair of glyph ids. Empty when it has none.
std::map<std::pair<uint16_t, uint16_t>, double> glyphPairKerning(std::span<const uint8_t> font);

// The tag of the table withPairKerning writes beside the `kern` table it
// makes: the checksum of that `kern` table, so that a face says whether its
// pairs are the ones the import set. Renderers and writers pass over a table
// they do not know (the PDF export's subsets keep only the tables they draw
// from), so the face stays a valid font wherever it goes.
inline constexpr const char* kSetPairKerningTag = "QVpk";

// glyphPairKerning of a face whose `kern` table withPairKerning wrote, as its
// marker table vouches; empty for any other face. A program's own `kern`
// table (a face of an older workspace, or of any other source) is no part of
// how the text it came with was set, and gives nothing here.
std::map<std::pair<uint16_t, uint16_t>, double> setPairKerning(std::span<const uint8_t> font);

}  // namespace EmbeddedFontImport
