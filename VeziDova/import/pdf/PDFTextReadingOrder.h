#pragma once
// Right-to-left text of a PDF page in the order it is read. A page draws
// Hebrew and Arabic the way they are seen, glyph after glyph from left to
// right, so the characters of an assembled line stand in visual order; the
// layout stores text in logical order and lays it out again itself.

#include "VeziDova/import/pdf/PDFTextAssembly.h"

// Puts the characters of a line that holds right-to-left text into logical
// order, each styled part moving with its characters (a part that the
// reordering cuts becomes several). A line reads right to left when more of
// its letters are right-to-left than left-to-right. Lines without such text
// are left alone.
void pdfLineInReadingOrder(PDFTextRun& line);

// The same for a text on its own (a record that joins no other).
std::string pdfTextInReadingOrder(std::string_view text);
