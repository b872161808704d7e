#pragma once
// The centres that polygons and Bézier paths turn about: the middle of the
// box of their points. Rotation of objects, group rotation and the vector
// booleans all use these, so that a shape turns where it is drawn turned.

#include <optional>
#include <vector>

#include "VeziDova/model/Gradient.h"
#include "geometry2d/CoreGraphics.h"

// The middle of the box of the entries with at least two numbers; nothing
// when the list is empty or its first entry has fewer than two numbers.
std::optional<CGPoint> polygonPointsCenter(const std::vector<std::vector<double>>& points);

// The middle of the box of every complete end point and, for "C" commands
// (any case), every complete control point; nothing when no point qualifies.
std::optional<CGPoint> bezierCommandsCenter(const std::vector<BezierCmd2>& commands);
