#pragma once
// A shown string becomes one glyph run ("text" dictionary) in the page's
// annotations, and the text matrix moves past it.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFVecState.h"

// The page-space box of the glyphs from `x0` to `x1` along the text matrix's
// x axis, from a little below the baseline to the em's top.
CGRect pdfGlyphSpanBox(const VecState& state, double x0, double x1);
// Whether the clip leaves some of a page-space box showing, judged by the
// boxes of its rings (a rounded frame's corners count as inside).
bool pdfClipShowsBox(const VecState& state, const CGRect& box);

// Keeps one shown string, starting `penOffset` text-space units along the
// text matrix's x axis, as the PDF places its glyphs (VecState::shownGlyphs),
// for where they put their ink to be worked out when asked; a string
// whose glyphs' ink is not known (a font without an embedded program whose
// boxes read, a code the program's tables do not reach) makes the text
// objects of the text operator showing it untold.
void notePDFTextInk(VecState& state, std::span<const uint8_t> bytes, double penOffset = 0);

// advance: in unscaled text-space units along the text x axis, when known.
// gaps: one for each space (U+0020) of the text, how far the PDF moves on
// there in the same units (a kerning gap, or a space glyph's advance with its
// word spacing), or a negative number where that is not known; the record
// keeps them as "gaps" in layout units. kern: the kerning after the text's
// last space, inside its last word, kept as "kern" in layout units. words:
// one more than the gaps, the advance of the glyphs of each word before a
// space and of the last one, kerning left out, negative where unknown; the
// record keeps them as "words" in layout units, for the assembly to place its
// words where the PDF sets them: in a face of other widths, or in the PDF's
// own face drawn without the PDF's kerning. leadingBlanks, trailingBlanks:
// how far the PDF moves on across the white space the text starts (ends)
// with (spaces of any width: no-break, en to hair, ideographic), in the same
// units, where that is known and the gaps do not tell it (white space other
// than U+0020); negative otherwise.
void showPDFText(const std::string& text, std::optional<double> advance, VecState& state,
                 const std::vector<double>* gaps = nullptr, double kern = 0, const std::vector<double>* words = nullptr,
                 double leadingBlanks = -1, double trailingBlanks = -1);

// A font whose glyphs draw whole clusters (a conjunct of an Indic script,
// given its several characters by the ToUnicode map) has such a cluster drawn
// in a copy of its face where the character that stands for the glyph reaches
// it and the cluster's other characters reach a glyph of no ink and no
// advance: the text reads as its characters and shows the page's glyphs at
// the page's advances. A face reaches one glyph per character, so where an
// array shows a character both ways (plain, and inside such a cluster), its
// strings are cut there into runs, each drawn in a copy of its own. So are
// they where the array sets one mark back over its letters by moves that
// differ (a vowel sign set further back over one consonant than another): a
// copy draws each mark moved back one way only.
struct PDFClusterRuns {
    PDFArray items;                 // the array, its strings cut where the runs part
    std::vector<size_t> runOfItem;  // for each item of `items`, the run it belongs to
    // For each run, the glyph each of its characters is drawn with, and how
    // far back the marks set back in it are (thousandths of the size).
    std::vector<std::map<char32_t, uint16_t>> glyphsOfRun;
    std::vector<std::map<char32_t, double>> setBacksOfRun;
    // The text of the items that are not read by their codes: a code of one
    // letter twice over (ff) is drawn as its first letter, and an empty
    // string after it, in a run of its own, stands for the others, drawn as
    // nothing at no advance.
    std::map<size_t, std::string> textOfItem{};
};

// Whether the font in force has codes whose one glyph draws such a cluster.
bool pdfFontDrawsClusters(const VecState& state);

// The runs of a text array in the font in force; nothing when the font has
// no such clusters, or when the array shows none that its face does not
// draw as the page does already and sets no mark back.
std::optional<PDFClusterRuns> pdfClusterRuns(const VecState& state, const PDFArray& items);

// Gives the text objects from `firstObject` on that hold no glyphs of their
// own yet the glyphs of their run, for the page's faces to be copied with
// them (usePDFArabicForms).
void notePDFClusterRunObjects(VecState& state, size_t firstObject, const std::map<char32_t, uint16_t>& glyphs,
                              const std::map<char32_t, double>& setBacks = {});

// TeX sets an italic word's italic correction, a gap of a tenth of an em or
// less, between it and a bracket in another face after it; no space stands
// there, and the line's runs are drawn each where the one before ends, so
// the bracket and what follows it up to the next space came out that much
// early. A text object in a face the PDF embeds that the page sets on the
// same baseline as the one shown before it, in another such face, at such a
// gap (one the assembly does not read as a space) starts where that one
// ends instead, and draws its first character in a copy of its face whose
// glyph is moved on by the gap: the glyph stays where the PDF sets it,
// whatever the object joins. Between faces of name-keyed Type 1 or CFF
// programs (TeX's) that holds whatever their style; between others (a
// CID-keyed CFF program, a TrueType font) only after an italic object before
// an upright one, as the correction is set: a writer that sets the pieces
// of a line in copies of one upright face apart (a script of clusters) is
// left as it is. An object of several words (the words after its first
// space set from the end of the word before by the PDF's gaps) is moved so
// only when its face draws the object before it at the PDF's width.
// Objects whose first character occurs again in them are left as they are
// (a copy draws a character moved one way only), and so are those past the
// page's share of such copies. Runs after the faces of
// the page are rebuilt (usePDFArabicForms), in the order shown.
void keepPDFGapsBetweenFaces(std::vector<JSONObject>& annots,
                             std::vector<std::shared_ptr<const EmbeddedFontImport::Extracted>>& faces);
