#pragma once
// Where a linear gradient given by its two end points falls on an object's
// box, as the layout draws linear gradients: across the whole box along the
// gradient's angle. Shared by the importers that map outside gradients onto
// layout objects.

#include <optional>

namespace GradientDefault {

// The gradient from (ax, ay) to (bx, by): its angle in degrees, and where its
// two ends fall as fractions of the box's extent along that angle. Nothing
// for ends not further apart than `minLength`.
struct LinearAcrossBox {
    double angle = 0;
    double start = 0;
    double end = 1;
};
std::optional<LinearAcrossBox> linearAcrossBox(double minX, double minY, double maxX, double maxY, double ax, double ay,
                                               double bx, double by, double minLength);

}  // namespace GradientDefault
