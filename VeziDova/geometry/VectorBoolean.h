#pragma once
// Boolean operations on the vector shapes of a layout ("rect", "ellipse",
// "polygon", "bezier") and the shape bounds the whole vector geometry measures
// with. Pure functions: they read the annotations they are given, return new
// values, keep no state and never throw.
//
// The segment, shape, assembly, rectangle-ellipse and raster building blocks
// of the booleans are declared in their own headers beside this one.

#include <optional>
#include <vector>

#include "VeziDova/model/Annotation.h"

namespace VectorBoolean {

// An axis-aligned box in design pixels, y growing downwards.
struct Bounds {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    bool operator==(const Bounds&) const = default;
};

struct CombinedBounds {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CombinedBounds&) const = default;
};

// The rotated bounding box of a rect, ellipse, polygon or bezier object;
// rectangles and ellipses grow by half their stroke. Nothing for other kinds.
std::optional<Bounds> shapeBounds(const Annotation& annotation);

// The box of the box (minX, minY, maxX, maxY) turned by `degrees` about its
// centre.
Bounds rotatedBounds(double minX, double minY, double maxX, double maxY, double degrees);

// The box of every complete point of a path's commands, control points
// included whatever the command; (x, y, x, y) of the object when there is none.
Bounds commandPointBounds(const Annotation& annotation);

// The union of the shape bounds of a list; nothing when no object has any.
std::optional<CombinedBounds> combinedBounds(const std::vector<Annotation>& annotations);

}  // namespace VectorBoolean
