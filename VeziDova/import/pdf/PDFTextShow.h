#pragma once
// A shown string becomes one glyph run ("text" dictionary) in the page's
// annotations, and the text matrix moves past it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFVecState.h"

// advance: in unscaled text-space units along the text x axis, when known.
// gaps: one for each space (U+0020) of the text, the gap the PDF set there
// in the same units, or a negative number where the font's own space stands;
// the record keeps them as "gaps" in layout units.
void showPDFText(const std::string& text, std::optional<double> advance, VecState& state,
                 const std::vector<double>* gaps = nullptr);
