#pragma once
// A page's print scale: stored either as a percentage or as a factor of 5 or
// less; the sheet is sized from the percentage.

#include <optional>

namespace PaperSpec {

// The print scale as a percentage, between 10 and 500; 100 when unset.
double printScalePercent(std::optional<double> printScale);

}  // namespace PaperSpec
