#pragma once
// Right-to-left text of a PDF page in the order it is read. A page draws
// Hebrew and Arabic the way they are seen, glyph after glyph from left to
// right, so the characters of an assembled line stand in visual order; the
// layout stores text in logical order and lays it out again itself.

#include "VeziDova/import/pdf/PDFTextAssembly.h"

// Puts the characters of a line that holds right-to-left text into logical
// order, each styled part moving with its characters (a part that the
// reordering cuts becomes several). A line reads right to left when more of
// its letters are right-to-left than left-to-right, unless only the other
// direction lays its text out again as the page shows it. Lines without such
// text are left alone. A line that reads right to left is marked so.
void pdfLineInReadingOrder(PDFTextRun& line);

// Whether a text of a page, as it is seen, reads from right to left, as
// pdfLineInReadingOrder judges a line. Such a line is a paragraph of that
// direction, whatever letter its reading starts with.
bool pdfTextReadsRightToLeft(std::string_view text);

// The same for a text on its own (a record that joins no other).
std::string pdfTextInReadingOrder(std::string_view text);

// The text of one glyph as it stands among the glyphs of its line. A glyph
// whose text is several characters (a ligature, or a whole cluster or word
// a shaper set as one glyph and mapped to its first) holds them in reading
// order, while the line's glyphs stand in the order they are seen: the
// right-to-left characters of such a text are put in the order they are
// seen too, so that reading the line puts them back with the rest instead
// of turning them round. A text of one character, or without right-to-left
// characters, is returned as it is.
std::string pdfGlyphTextAsSeen(std::string_view text);
