#pragma once
// The geometry of turning selected vector objects into one PNG picture: the
// area to rasterise and the scale from layout pixels to picture pixels.

#include <optional>
#include <vector>

#include "VeziDova/model/Annotation.h"

namespace VectorToPngGeometry {

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// The union of the objects' design bounds, each widened so that its stroke
// (and an arrow's head) is not cut off; sides at least 1. Absent when no
// object has bounds.
std::optional<Rect> rasterBounds(const std::vector<Annotation>& objects);

// Picture pixels per layout pixel for the chosen dpi, never below 0.05 from
// the dpi alone, and lowered further so that neither side exceeds maxSide.
double pixelScale(double w, double h, double dpi, double maxSide);

}  // namespace VectorToPngGeometry
