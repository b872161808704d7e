#pragma once
// The sheet of a layout page. A page names its paper as text: "794x1123" (A4
// portrait at 96 design pixels per inch, also what an absent paper means),
// "1123x794", "auto" (the sheet follows its content) or any other "WxH" in
// design pixels.

#include <optional>
#include <string_view>

#include "geometry2d/CoreGraphics.h"

namespace LayoutSheetGeom {

// The sheet in design pixels. "auto", and a text without a lowercase "x",
// give 1100 × 850. Otherwise the text is split at its first "x" (empty pieces
// dropped) and each side read as a decimal number; a side that is missing,
// unreadable, not finite or not above 0 takes A4's 794 or 1123, so a paper
// text from a file can never make a sheet that is NaN, infinite or negative.
CGSize sheetSize(std::optional<std::string_view> paper);

}  // namespace LayoutSheetGeom
