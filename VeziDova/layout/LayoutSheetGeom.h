#pragma once
// The sheet of a layout page. A page names its paper as text: "794x1123" (A4
// portrait at 96 design pixels per inch, also what an absent paper means),
// "1123x794", "auto" (the sheet follows its content) or any other "WxH" in
// design pixels.

#include <optional>
#include <string>
#include <string_view>

#include "geometry2d/CoreGraphics.h"

namespace LayoutSheetGeom {

// The sheet in design pixels. "auto", and a text without a lowercase "x",
// give 1100 × 850. Otherwise the text is split at its first "x" (empty pieces
// dropped) and each side read as a decimal number; a side that is missing,
// unreadable, not finite or not above 0 takes A4's 794 or 1123, so a paper
// text from a file can never make a sheet that is NaN, infinite or negative.
CGSize sheetSize(std::optional<std::string_view> paper);

// A4 in the orientation of content of the given size ("1123x794" when wider
// than high, else "794x1123"); nothing when a side is not above 0 or the paper
// is "auto" (an absent paper counts as A4 portrait).
std::optional<std::string> orientedPaper(std::optional<std::string_view> paper, double width, double height);

// The print scale in percent (10 … 100) that fits content into the paper;
// nothing when it fits already (within 1 unit per side), when the content
// width is not above 0, or when the paper is not exactly two finite sides
// above 0 ("auto", "A4" and "600x800x2" have no fit scale).
std::optional<double> fitPrintScale(std::optional<std::string_view> paper, double contentWidth,
                                    double contentHeight);

// The resize grip of a w × h sheet under a point: "se" near the corner, "e"
// along the right edge, "s" along the bottom edge; nothing elsewhere or for a
// sheet without area.
std::optional<std::string> sheetHandleHit(double x, double y, double w, double h);

// "h" when the point is within 3.5 of the horizontal guide, else "v" when it
// is within 3.5 of the vertical guide, else nothing.
std::optional<std::string> guideHit(double x, double y, std::optional<double> horizontalGuide,
                                    std::optional<double> verticalGuide);

// The placed size of a new image: its physical size at its resolution when
// both DPI values are given and above 0 (and give a finite size), otherwise
// its pixel size shrunk to fit 420 × 420; sides rounded and at least 8.
CGSize defaultImageSize(double pixelWidth, double pixelHeight, std::optional<double> dpiX,
                        std::optional<double> dpiY);

// a ÷ b when b > 0, else 1.
double scaleRatio(double a, double b);

}  // namespace LayoutSheetGeom
