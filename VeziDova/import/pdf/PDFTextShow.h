#pragma once
// A shown string becomes one glyph run ("text" dictionary) in the page's
// annotations, and the text matrix moves past it.

#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFVecState.h"

// advance: in unscaled text-space units along the text x axis, when known.
void showPDFText(const std::string& text, std::optional<double> advance, VecState& state);
