#pragma once
// A shown string becomes one glyph run ("text" dictionary) in the page's
// annotations, and the text matrix moves past it.

#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/import/pdf/PDFVecState.h"

// advance: in unscaled text-space units along the text x axis, when known.
void showPDFText(const std::string& text, std::optional<double> advance, VecState& state);

// Font-name rules the glyph run falls back on when the font tables say nothing.
bool pdfFontNameIsBold(std::string_view name);
bool pdfFontNameIsItalic(std::string_view name);
std::optional<std::string> stripPDFSubsetPrefix(std::string_view name);
