#pragma once
// The adjust handles of a parametric shape where they are drawn and hit:
// turned with the object exactly as its outline is turned for drawing, which
// is why they live beside the tessellator rather than with the shapes.

#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

namespace ParametricShapeEdit {

// A handle where it is drawn: after the object's rotation, in single precision
// as the outline itself is turned for drawing.
struct PlacedHandle {
    CGPoint position;
    std::string id;
    bool operator==(const PlacedHandle&) const = default;
};

// The handles turned by the object's rotation about the centre of its drawn
// bounds; unturned when the rotation is absent or 0.
std::vector<PlacedHandle> handles(const Annotation& annotation);

// The id of the first handle within tolerance of (x, y) on both axes.
std::optional<std::string> handleHit(const Annotation& annotation, double x, double y, double tolerance);

}  // namespace ParametricShapeEdit
