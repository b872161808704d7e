#pragma once
// Readable text objects from the text records a page's text showing leaves,
// one per shown string (a word, part of a word or a whole line): runs along
// one baseline join into lines with their styles kept as parts, and lines of
// one size and regular pitch that share an edge stack into paragraphs.
// Coordinates are layout units: points, y growing downwards, rotation in
// degrees. Every number is read with importDictNumber.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/ImportDict.h"

// The width the PDF sets a text record at when that is below the 2 units
// its "w" is held to; the line the record joins reads its gaps from it.
inline constexpr const char* kNarrowRunWidthKey = "narrowW";
// Set on a text record that follows white space the page showed on its own
// (a blank glyph read as a space) on its baseline: it reads after a space.
inline constexpr const char* kBlankBeforeKey = "blankBefore";
// Set on a text record whose letters the page spaces apart by character
// spacing of a tenth of the size or more (kLettersSpacedApart of it).
inline constexpr const char* kLettersApartKey = "lettersApart";
inline constexpr double kLettersSpacedApart = 0.1;
// Set on a text record drawn past the end of its last glyph's advance by the
// character spacing after that glyph, in a copy of its face that draws the
// spacing: how far, in layout units.
inline constexpr const char* kDrawnPastKey = "drawnPast";

// One styled piece of an assembled line.
struct PDFTextPart {
    std::string text;
    std::string color;  // the record's "color", else "#000000"
    bool bold = false;
    bool italic = false;
    std::optional<std::string> script;
    // The record's "embeddedFontId" and "fontName": the face the piece is
    // drawn in, nothing for a font the PDF does not embed.
    std::optional<std::string> face{};
    std::optional<std::string> faceName{};
    // One for each space of `text`: how far the PDF moves on there, in
    // layout units, negative where that is not known; empty when nothing is
    // known. `kern`: the kerning after the last space (inside the last word),
    // which the layout does not apply. `size` and `mono` are the run's, for
    // the width a space is drawn at.
    std::vector<double> gaps{};
    double size = 0;
    bool mono = false;
    double kern = 0;
    // One more than the gaps, how wide the
    // PDF sets the glyphs of each piece of `text` between spaces, negative
    // where unknown; `at`: where the PDF sets the start of `text`, along the
    // baseline from the line's start. `spaceSizes`: one for each space, the
    // size a space is drawn at so that the word after it starts where the
    // PDF set it (0: the part's own).
    std::vector<double> words{};
    double at = 0;
    std::vector<double> spaceSizes{};
    // The size the part is drawn at when it is not the line's (small
    // capitals set in a smaller size than the words around them); 0: the
    // line's.
    double ownSize = 0;
    // Where the run of the part sets its baseline, across the baseline
    // direction (the run's `perp`); not a number where that is not known.
    double perp = NAN;
    // Whether the page spaces the letters of the part's own run apart
    // (kLettersApartKey).
    bool lettersApart = false;
    // How far past its last glyph's advance its face draws the part's own
    // run (kDrawnPastKey): the gap the page leaves after it is that much
    // wider than the one left to the run after it.
    double drawnPast = 0;
    // What the first space of the run's own text took up of the kerning
    // drawn before it (the word it continues is drawn wider or narrower than
    // the PDF sets it): a part placed by the PDF's positions counts that
    // space at the PDF's gap. `takenUpGap`: that space's index in `gaps`.
    double takenUp = 0;
    size_t takenUpGap = SIZE_MAX;
    // Where the PDF sets the part's own run along the baseline from the
    // line's start, from the start of its first glyph to the end of its last
    // advance; not a number where that is not known. `runTextAt`: where the
    // run's own text starts in `text` (after the separator put before it).
    double runFrom = NAN;
    double runTo = NAN;
    size_t runTextAt = 0;
    // One for each space of `text` where a line that holds right-to-left
    // text keeps its words where the PDF sets them: how wide the space is
    // drawn, in layout units; not a number where the layout's own space is.
    std::vector<double> spaceWidths{};
};

// One run, or a line being assembled from runs.
struct PDFTextRun {
    ImportDict an;  // the record of the first run
    std::string text;
    std::vector<PDFTextPart> parts;
    double bx = 0;
    double by = 0;
    double size = 12;
    double rot = 0;
    double w = 0;
    double scalar = 0;  // position along the baseline direction
    double perp = 0;    // position across it
    double ux = 1;
    double uy = 0;
    // Whether the line reads from right to left (pdfLineInReadingOrder).
    bool rightToLeft = false;
    // Whether the page showed white space on its own just before the run
    // (kBlankBeforeKey).
    bool blankBefore = false;
};

// The centre, baseline and size of a group of runs that may be a table cell.
struct PDFTextCellInfo {
    double cx = 0;
    double y = 0;
    double size = 0;
};

std::optional<PDFTextRun> pdfTextRunFromAnnotation(ImportDict record);
double pdfTextRunWidth(const ImportDict& record);
// Whatever the characters, a gap of a word space (a fifth of the size: the
// narrowest fonts' spaces are a quarter em) separates words, except before
// closing punctuation after a word (not a period that opens a word: ".gz";
// after another sign, a quarter em is a space: ": :q!"), after opening
// punctuation and between two Chinese or Japanese characters, which set no
// spaces.
bool pdfRunsNeedSpace(const std::string& left, const std::string& right, double gap, double m);
// Whether `mark`, one ASCII mark that closes a word, set `gap` after the
// text before it and `nextGap` before a word that starts with a letter or
// digit (`next`), both a word space (a fifth of the size `m`) or more,
// stands apart from both: it leans on neither, and is a word of its own.
bool pdfMarkStandsApart(const std::string& mark, double gap, const std::string& next, double nextGap, double m);
// Whether one space goes between two pieces of text, `right` following
// `left` at `gap` along the baseline, for text of size `m`. Word-like
// characters either side need a smaller gap, and a smaller one still when the
// style changes between the pieces, unless it changes from italic to upright
// (`fromItalic`), where an italic correction sets the pieces apart; text
// already ending or starting with white space needs none. In a monospaced
// face whose glyphs advance `monoAdvance`, a blank column is a space
// (pdfMonospacedColumnApart). Where the face changes (`faceChange`), as
// where the style does, a gap of a fifth of the size is a space whatever the
// characters either side.
bool pdfRunsSeparatedBySpace(const std::string& left, const std::string& right, double gap, double m, bool styleChange,
                             bool fromItalic = false, double monoAdvance = NAN, bool faceChange = false);
// Whether text at `gap` after other text in a monospaced face, whose glyphs
// all advance `advance`, leaves a column blank between them: a space there,
// whatever the characters either side (a listing's closing brace set in its
// column after the line number).
bool pdfMonospacedColumnApart(double gap, double advance);
// Whether text at `gap` after other text of size `m` on the same baseline is
// set apart from it, as axis labels or table cells are, rather than being
// the next word of one line.
bool pdfTextSetApart(double gap, double m);
// Whether `c` belongs to writing that sets its words without spaces
// (Chinese and Japanese, their punctuation and full-width forms).
bool pdfSetsWordsUnspaced(char32_t c);
// Whether `run` starts back inside the text of `line` (`gap` below zero by
// more than kerning) on another baseline: the labels of a drawing set close
// together, one a little above the other, are two lines, not one word.
bool pdfRunsOverlapAcrossBaselines(const PDFTextRun& line, const PDFTextRun& run, double gap, double m);
// Whether `run`, which meets the end of `line` with no word space between
// (`gap` at most a tenth of `m`) on a baseline of its own, is a label of its
// own: the page shows it apart from the line's last run (`shownNext` false:
// other text shown between them, or it shown first), as a drawing shows the
// labels of its nodes each where its node is. Runs of one word are shown in
// turn; an accent or mark shown before its letter, and text read from right
// to left, which may be shown in either order, still join.
bool pdfRunMeetsLineApart(const PDFTextRun& line, const PDFTextRun& run, bool shownNext, double gap, double m);
// Leader dots, the periods a table of contents sets apart from each other
// between a title and its page ("Preface . . . 1"): `right` begins with a
// period that follows, at a gap, the period `left` ends with, or begins a
// row of such periods itself. A period that ends a word follows it with no
// gap and stays on it.
bool pdfLeaderDots(std::string_view left, std::string_view right, double gap, double m);
// A leader dot that a writer shows by itself, as the run `right`, after the
// period `left` ends with, closer than pdfLeaderDots asks yet a fiftieth of
// an em or more apart: further than the face draws periods one after
// another, so that the row, drawn packed, would end short of its place. (In
// one string, periods so close are an ellipsis, and stay packed.)
bool pdfLeaderDotPlacedByItself(std::string_view left, std::string_view right, double gap, double m);
// A row of leader dots packed one against the next (a word processor's dot
// leader: "Files......4"), whose first dot joined the word before it across
// `firstDotGap`: `right`, a period `gap` after that dot, continues the row.
// A full stop or an ellipsis follows its word with next to no gap; a first
// dot more than an eighth of an em from the word starts a leader.
bool pdfPackedLeaderRow(double firstDotGap, std::string_view right, double gap, double m);
// When the second dot of a row of leaders joins, the first, which joined the
// word before it as a piece of its own ("." in `lastPiece`, the end of
// `text`), is set apart from that word too.
void pdfSetLeaderApart(std::string& text, std::string& lastPiece);
// Fonts without accented letters have the accent drawn as a glyph of its
// own (¨ ´ ` ^ ~ ¯ ˘ ˙ ˚ ˝ ˇ ¸ ˛ or a combining mark), moved over the letter
// by a step back of a quarter em or more. When `right` follows `left` at such
// a gap and an accent stands where they meet (first in `right`, else last in
// `left`), it is moved onto the letter it is drawn over as a combining mark,
// composed with it (NFC) where Unicode has the composite. Returns whether
// it moved; `right` may be left empty.
bool pdfMoveDrawnAccent(std::string& left, std::string& right, double gap, double size);

// How many other rows hold a group centred on the same column as `cell`.
int pdfColumnRowCount(const PDFTextCellInfo& cell, const std::vector<PDFTextCellInfo>& cells);

// For each group, whether pdfColumnRowCount(group, groups) >= 2, found
// through an index of the groups' centres instead of a scan of all.
std::vector<bool> pdfColumnBreaks(const std::vector<PDFTextCellInfo>& groups);

// Joins the runs of each line; the records hold only "text" objects.
ImportDictList assemblePDFTextRuns(ImportDictList records);
// Stacks assembled lines into paragraphs.
ImportDictList emitPDFTextAnnotations(ImportDictList records);

// Appends the line as a text object (nothing when it has no record) and
// clears it.
void emitPDFTextCell(std::optional<PDFTextRun>& line, ImportDictList& output);

// A piece in a face other than its line's names its own face.
std::string pdfPartHtml(const PDFTextPart& part, const std::string& lineColor,
                        const std::optional<std::string>& lineFace = std::nullopt);
// A line in a face other than its paragraph's names its own face, which its
// pieces without a face of their own are drawn in.
std::string pdfLineHtml(const ImportDict& record, const std::optional<std::string>& paragraphFace = std::nullopt);
std::vector<std::string> pdfLinesHtml(const ImportDictList& records,
                                      const std::optional<std::string>& paragraphFace = std::nullopt);
bool pdfAnnotationIsItalic(const ImportDict& record);
bool pdfAnnotationHasColor(const ImportDict& record, const std::string& color);

// Candidate line indices by baseline y, then baseline x.
std::vector<size_t> sortedPDFLineIndices(const std::vector<double>& baseY, const std::vector<double>& baseX);
// The distances between consecutive baselines.
std::vector<double> pdfLinePitches(const std::vector<double>& baseY);
// The one pitch a paragraph's baselines (top to bottom) are set at, when
// every line lies within a hundredth of it (at least 0.15) of where that pitch
// puts it (the first two lines' pitch, else the mean one); nothing otherwise.
std::optional<double> pdfUniformLinePitch(const std::vector<double>& baseY);
