#pragma once
// The value of an SVG `transform` attribute, a list of functions such as
// "translate(10 20) rotate(45)", folded into one affine transform. The
// rightmost function applies to a point first, as SVG defines.

#include <optional>
#include <string_view>
#include <vector>

#include "geometry2d/CoreGraphics.h"

namespace SVGTransform {

// The identity for an absent or blank value. Functions with an unknown name
// or too few usable numbers are skipped; text where a function name should
// start ends the list, keeping what was read before it.
CGAffineTransform parse(std::optional<std::string_view> value);

// One function: "translate", "scale", "rotate" (about a point with three
// numbers), "skewX", "skewY" or "matrix"; angles in degrees. Nothing for
// another name or too few numbers.
std::optional<CGAffineTransform> make(std::string_view name, const std::vector<double>& numbers);

CGPoint apply(const CGAffineTransform& t, double x, double y);

}  // namespace SVGTransform
