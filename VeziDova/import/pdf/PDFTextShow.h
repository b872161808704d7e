#pragma once
// A shown string becomes one glyph run ("text" dictionary) in the page's
// annotations, and the text matrix moves past it.

#include <optional>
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
// own face drawn without the PDF's kerning.
void showPDFText(const std::string& text, std::optional<double> advance, VecState& state,
                 const std::vector<double>* gaps = nullptr, double kern = 0,
                 const std::vector<double>* words = nullptr);
