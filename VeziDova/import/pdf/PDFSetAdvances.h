#pragma once
// Advances a writer sets its glyphs at, read from a page's text arrays.
//
// Some writers (a browser printing at its screen's resolution) place every
// glyph at an advance of their own, its width rounded to whole pixels, and
// write each glyph of a word with the move that takes the font's width there.
// The layout draws a word at its face's advances, so those moves would be
// lost inside the words. Where a font's glyphs are moved on by the same
// advance wherever the page shows them at one size, the text of that size is
// drawn in a face given those advances, and the text showing takes the
// difference between the PDF's widths and them as a move of its own rather
// than a second time.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFObj.h"
#include "VeziDova/import/pdf/PDFParser.h"
#include "geometry2d/CoreGraphics.h"

// What a page's text arrays move each glyph of one font on by, in
// thousandths of the size: per code, every use's advance with the size it was
// shown at; and how many glyphs inside the arrays were followed by a move.
struct PDFSetAdvanceUses {
    std::map<uint32_t, std::vector<std::pair<double, double>>> advancesOfCode;  // code → (size, advance)
    // The advances of a code where another code follows it, by that pair.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<double>> advancesOfPair;
    size_t steps = 0;  // glyphs followed by another glyph of the same string or array
    size_t moved = 0;  // of them, those followed by a move
};

// The uses of every font of the tables in the content stream, by resource
// name and by the size shown at (the size times the text matrix's scale).
std::map<std::string, std::map<double, PDFSetAdvanceUses>> gatherPDFSetAdvances(const PDFBytes& content,
                                                                               const PDFFontTables& fonts);

// The advance per code where the uses agree: a font whose glyphs inside the
// arrays are mostly moved on, codes shown at least three times of which three
// quarters (and half of those at every size) move on by one advance within
// rounding, where that advance is not the font's width. Nothing when no code
// qualifies, or when every code that does is moved on by the same amount
// (spacing written as kerning).
std::map<uint32_t, double> pdfSetAdvancesOf(const PDFSetAdvanceUses& uses, const PDFCodeWidthMap& widths,
                                           const PDFCodeTextMap* text);

// The kerning of the pairs of codes that move on from the set advances of
// `pdfSetAdvancesOf` by another amount of their own wherever the page shows
// them (a writer that rounds each glyph's advance to its device's pixels
// and kerns some pairs by a pixel or more): thousandths of the size, the
// pair's advance less the first code's set advance. Pairs with a space,
// and pairs whose uses disagree, are left out.
std::map<std::pair<uint32_t, uint32_t>, double> pdfSetAdvancePairKernsOf(const PDFSetAdvanceUses& uses,
                                                                         const std::map<uint32_t, double>& advances,
                                                                         const PDFCodeTextMap* text);

// The face of `fontSetAdvanceFaces` the font is drawn in at the text state's
// size, text matrix and horizontal scale (Tz, as a share: 1 for 100); nothing
// when it is drawn in its own face there. `spacing`: the letter spacing of
// the array shown (pdfArrayLetterSpacing), whose face is the one copied for
// it when there is one.
const PDFSetAdvanceFace* pdfSetAdvanceFace(const PDFFontTables& fonts, const std::string& font, double fontSize,
                                           const CGAffineTransform& textMatrix, double horizontalScale,
                                           double spacing = 0);

// The letter spacing of a text array in a font with an embedded face: in a
// monospaced font, the one move (thousandths of the size, rounded to whole
// ones) that follows every glyph of the array but its last, word spaces left
// out, when there is one and it is more than rounding; in a proportional
// one, the move (to half thousandths) after three quarters of its glyphs or
// more, the others followed by none, when those moves agree within rounding
// and move its last glyph on by a fortieth of the size or more. A writer
// that spaces the letters of a line of code to fit its box, or of a line of
// Japanese to justify it, writes that spacing as a move after each glyph,
// another in each line; the layout draws a word at its face's advances, so
// such a line is drawn in a copy of the face whose advances take the
// spacing in. A line of a proportional face that parts no words, whose
// writer places nearly every glyph itself at its device's pixels (moves
// that differ by up to a pixel), is spaced by the mean of its moves where
// that leaves its glyphs far nearer their places than the face's advances.
// 0 otherwise, and for text with character or word spacing or a
// horizontal scale of its own (`plain` false).
double pdfArrayLetterSpacing(const PDFFontTables& fonts, const std::string& font, const PDFArray& items, bool plain);

// The letter spacing a string's character spacing sets its glyphs at, as
// the move after each glyph a text array would write for it (thousandths of
// the size, to half thousandths; less sets them further apart): the layout
// draws a word at its face's advances, so a string spaced by Tc is drawn in
// a copy of its face (of the system face standing in for a font the PDF does
// not embed) whose advances take the spacing in, when the page's tables made
// one; text with a horizontal scale of its own (`horizontalScale` a share, 1
// for 100) in a copy narrowed or widened by that share as well. 0 without
// character spacing, for a spacing of less than a thousandth, for letters
// set two fifths of the size apart or more (words of a letter each, as
// readers take them), and for fonts without widths or characters, or drawn
// by glyph procedures.
double pdfCharSpacingFaceSpacing(const PDFFontTables& fonts, const std::string& font, double fontSize,
                                 double charSpacing, double horizontalScale);

// Whether a text array shown under character spacing in a face the page
// kerns keeps drawing in that face rather than in the copy for the spacing
// (`spacing` as pdfCharSpacingFaceSpacing gives it for `charSpacing` and
// `fontSize`): where three in four of its numbers or more take the spacing
// back (each within rounding of the one that would undo it; a distiller
// sets a line tighter by a spacing and moves its glyphs back on by as much,
// kerning the pairs it leaves unmoved), and where the spacing sets its
// letters a word space apart (pdfRunsNeedSpace), as readers take them.
// Others are spaced as their strings are, those too of which a number or
// two among more takes the spacing back.
bool pdfArrayKeepsKernedFace(const PDFArray& items, double spacing, double charSpacing, double fontSize);

// The numbers of a text array that move a glyph on beyond a writer's
// rounding: a move of a unit or two is the rounding of where it sets the
// string, not a glyph it places itself.
size_t pdfArrayPlacingMoves(const PDFArray& items);

// The face copied for that letter spacing and horizontal scale when it
// holds every code of the string; nothing otherwise.
const PDFSetAdvanceFace* pdfCharSpacingFace(const PDFFontTables& fonts, const std::string& font, double fontSize,
                                            const CGAffineTransform& textMatrix, double horizontalScale, double spacing,
                                            std::string_view bytes);

// Whether the face has a glyph for every code of the array: a face copied
// for a letter spacing holds those of the arrays read at that spacing
// alone, one narrowed for a share those shown at that share, and an array
// it was not read from (in a form that shows the page's fonts) may show
// others.
bool pdfSetAdvanceFaceHolds(const PDFFontTables& fonts, const PDFSetAdvanceFace* face, const std::string& font,
                            const PDFArray& items);
// The same for the codes of one string.
bool pdfSetAdvanceFaceHolds(const PDFFontTables& fonts, const PDFSetAdvanceFace* face, const std::string& font,
                            std::string_view bytes);

// How much further than its face draws them the PDF moves on after the glyphs
// of each word of a shown string (one value more than the text has spaces),
// in text space, in the face `pdfSetAdvanceFace` gives: `unit` is the size
// times the horizontal scale. Empty without such a face and when no glyph of
// the string is drawn at an advance of its own; where the string's codes do
// not part its text's words, all of it after the last word.
std::vector<double> pdfSetAdvanceWordDeltas(const PDFFontTables& fonts, const PDFSetAdvanceFace* face,
                                            const std::string& font, std::string_view bytes, std::string_view text,
                                            double unit);

// The tables with a face for every font and size whose advances the content
// stream sets, rebuilt at those advances (`fontSetAdvanceFaces`), and one
// for every font and share its text matrices narrow or widen it to, its
// advances narrowed alike; the same tables when none qualifies.
std::shared_ptr<const PDFFontTables> withPDFSetAdvances(std::shared_ptr<const PDFFontTables> fonts,
                                                        const PDFBytes& content);

// What a page's text arrays move one font's glyphs on by beyond their widths
// between two codes shown one after the other (thousandths of the size; more
// moves them apart), per pair of codes; and how many glyphs were followed by
// another and of them by a move.
struct PDFPairKernUses {
    std::map<std::pair<uint32_t, uint32_t>, std::vector<double>> kernsOfPair;
    // The size each of those uses was shown at (the size times the text
    // matrix's scale), in the same order; empty for a pair where not known.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<double>> sizesOfPair;
    size_t steps = 0;
    size_t moved = 0;
    // Of the moved, those not moved by the character spacing of their
    // string alone.
    size_t placed = 0;
    // The page shows another font of many glyphs, nearly every one placed:
    // its writer places every glyph itself.
    bool amongPlacedGlyphs = false;
    // A monospaced font: the moves of its few words are letter spacing,
    // which its spaced copies draw, not kerning.
    bool monospaced = false;
};

// The uses of every font of the tables that embeds its face, by resource
// name: the moves between the glyphs of an array, the character spacing
// between those of a string, and what the next string of the font set on
// from the last one's baseline starts off from where its last glyph ended.
std::map<std::string, PDFPairKernUses> gatherPDFPairKerns(const PDFBytes& content, const PDFFontTables& fonts);

// The kerning per pair of codes where the uses agree: a font whose glyphs
// inside the arrays are mostly not moved (a writer that kerns some pairs
// from the font's pair table, as TeX and groff do), pairs of which four in
// five uses move by one amount within rounding, that amount not nothing.
// Uses whose sizes are known agree also where they set the glyph within a
// writer's rounding of its place on the page (an office writer rounds where
// it sets each glyph to a grid of its own, about a tenth of a point, so the
// same pair at two sizes moves by amounts thousandths apart), where what
// they agree on is more than they lie apart and than that rounding. Pairs
// with a space are left out.
std::map<std::pair<uint32_t, uint32_t>, double> pdfPairKernsOf(const PDFPairKernUses& uses,
                                                               const PDFCodeTextMap* text);

// The tables with every font whose pairs the content stream kerns drawn in
// its face given that kerning (`fontEmbeddedFont` replaced, the kerning in
// `fontPairKerns`); the same tables when none qualifies.
std::shared_ptr<const PDFFontTables> withPDFPairKerning(std::shared_ptr<const PDFFontTables> fonts,
                                                        const PDFBytes& content);

// The text state a string or array of a page's content is shown in, as a
// reading of the stream ahead of drawing it follows it.
struct PDFShownTextState {
    const std::string& font;  // the font's resource name
    double charSpacing, wordSpacing, horizontalScale;  // Tc, Tw, Tz (100 unscaled)
};

// The code of `step` bytes at `at` of a shown string, its first byte highest.
inline uint32_t pdfCodeAt(std::string_view bytes, size_t at, size_t step) {
    uint32_t code = 0;
    for (size_t k = 0; k < step; ++k) code = code << 8 | uint8_t(bytes[at + k]);
    return code;
}

// Walks a text array in order: `onMove` with each number (a move in
// thousandths of the size, more is further left), `onCode` with each code of
// its strings, `step` bytes a code.
template <class OnMove, class OnCode>
void forEachPDFArrayStep(const PDFArray& items, size_t step, OnMove&& onMove, OnCode&& onCode) {
    for (const PDFObj& item : items) {
        if (const auto n = item.asNumber()) {
            onMove(*n);
            continue;
        }
        const std::string* bytes = item.asString();
        if (!bytes) continue;
        for (size_t i = 0; i + step <= bytes->size(); i += step) onCode(pdfCodeAt(*bytes, i, step));
    }
}

// Calls onArray for every string and array the content stream shows, a
// string as an array of one, with the text state it is shown in.
void scanPDFShownArrays(const PDFBytes& content,
                        const std::function<void(const PDFArray&, const PDFShownTextState&)>& onArray);

// `withPDFSetAdvances` over `withPDFPairKerning`, from one reading of the
// content stream's text arrays; the operands that reading parses are handed
// to `parsed` when given, for the run of the stream to take. `shownOnly`:
// only the fonts the stream's own text is shown in are given faces, the
// others kept as they are (a form's content, drawn with tables that hold
// the fonts of the whole page); every font when some of its text is shown
// in the font set around it.
std::shared_ptr<const PDFFontTables> withPDFTextFaces(std::shared_ptr<const PDFFontTables> fonts,
                                                      const PDFBytes& content, PDFParsedOperands* parsed = nullptr,
                                                      bool shownOnly = false);

// The kerning the font's face draws between the last code of `before` and
// the first of `bytes` (thousandths of the size); 0 when it draws none. In
// a face at set advances (`setFace`), the kerning that face draws.
double pdfFacePairKern(const PDFFontTables& fonts, const std::string& font, std::string_view before,
                       std::string_view bytes, const PDFSetAdvanceFace* setFace = nullptr);

// The kerning the font's face draws between the glyphs of each word of a
// shown string (thousandths of the size), a word being the codes between
// two codes of a space: one value more than the string has spaces. Empty
// when the face draws no kerning.
std::vector<double> pdfFaceKernsInsideWords(const PDFFontTables& fonts, const std::string& font,
                                            std::string_view bytes);
