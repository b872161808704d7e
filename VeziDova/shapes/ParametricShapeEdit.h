#pragma once
// The yellow adjust handles of a selected parametric shape: where they sit
// (turned with the object), and which one the pointer is on. Each handle moves
// one parameter of the shape, which is read back from the outline every time;
// an outline that no longer reads back (after node editing, say) has none.

#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

namespace ParametricShapeEdit {

// One handle: its position in layout units and what it adjusts ("shaft",
// "head", "thickness", "headLength", "headWidth", "radius", "headPosition",
// "middle").
struct HandleSpec {
    double x = 0;
    double y = 0;
    std::string id;
    bool operator==(const HandleSpec&) const = default;
};

// A handle where it is drawn: after the object's rotation, in single precision
// as the outline itself is turned for drawing.
struct PlacedHandle {
    CGPoint position;
    std::string id;
    bool operator==(const PlacedHandle&) const = default;
};

// The unrotated handles of the first kind (block, double, elbow, bent, U-turn
// arrow, rounded rectangle, bracket, brace) whose parameters read back from
// the object; empty when none does.
std::vector<HandleSpec> handleSpecs(const Annotation& annotation);

bool hasHandles(const Annotation& annotation);

// The handles turned by the object's rotation about the centre of its drawn
// bounds; unturned when the rotation is absent or 0.
std::vector<PlacedHandle> handles(const Annotation& annotation);

// The id of the first handle within tolerance of (x, y) on both axes.
std::optional<std::string> handleHit(const Annotation& annotation, double x, double y, double tolerance);

}  // namespace ParametricShapeEdit
