#pragma once
// The outline of what a path fills when one of its rings crosses itself.
// The layout fills a ring by cutting it into triangles, which only works for
// rings that do not cross; a figure eight or a scribbled signature stroke
// would be filled in part. Such a fill is turned into the rings that bound
// the filled region under the path's rule, which do not cross.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "geometry2d/CoreGraphics.h"

namespace FillOutline {

using Ring = std::vector<CGPoint>;

// Whether two edges of the implicitly closed ring that are not neighbours
// cross properly (touching does not count); nothing when that was not told
// within `maxTests` edge pairs. A last point equal to the first closes the
// ring and adds no edge.
std::optional<bool> crossesItself(std::span<const CGPoint> ring, size_t maxTests = 4'000'000);

// The rings bounding the region the rings fill together under the even-odd
// or nonzero rule: outer rings and the holes in them, none crossing another
// or itself. Empty when the region is empty or the rings hold no finite
// points.
std::vector<Ring> filledRegionOutline(const std::vector<Ring>& rings, bool evenOdd);

}  // namespace FillOutline
