#pragma once
// The square snapping grid of the layout editor. Its step is a whole number
// of millimetres chosen from a short list; the lines lie at whole multiples of
// the step from the page origin. Pure functions, safe on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "geometry2d/CoreGraphics.h"

namespace GridSnap {

inline constexpr double pxPerMM = 96.0 / 25.4;
inline constexpr double pxPerCM = 960.0 / 25.4;

// The steps the menu offers, in millimetres; 0 means no grid. A stored
// setting outside this list counts as 0.
std::span<const int64_t> choices();

// The step in design pixels; 0 for a step that is not positive.
double stepPx(int64_t stepMM);

// The point on the nearest grid crossing. The input comes back unchanged for
// a step below 1, a coordinate that is not finite, or bypass.
CGPoint snapToGrid(CGPoint point, int64_t stepMM, bool bypass);

// The drag offset changed so that `reference` moved by it lands on the grid;
// unchanged under the same conditions as snapToGrid.
CGPoint snapPointToGrid(CGPoint reference, CGPoint offset, int64_t stepMM, bool bypass);

// "5 mm"; nothing for a step below 1.
std::optional<std::string> gridLabel(int64_t stepMM);

}  // namespace GridSnap
