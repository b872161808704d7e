#pragma once
// Geometry shared by the vector writers that cannot attach a transform to a
// path (the SVG object writer and the vector page renderer behind PDF,
// Illustrator and printing): an object's rotation baked into its box
// corners, polygon points and Bezier commands, and the small conversions
// those writers share for dashing and arrow heads. Design pixels, y down; a
// positive rotation turns clockwise on the page. All pure.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

// The box corners turned about the box centre: top-left, top-right,
// bottom-right, bottom-left of the unrotated box.
std::vector<CGPoint> rotatedBoxCorners(const Annotation& annotation);

// Every point turned about the centre of the points' extent, as [x, y] lists;
// points with fewer than two numbers are skipped.
std::vector<std::vector<double>> rotatedPolygonPoints(const Annotation& annotation);

// Every complete coordinate pair of the commands turned about the centre of
// the end points' extent; a pair with a missing number stays as it is.
std::vector<BezierCmd2> rotatedBezierCommands(const Annotation& annotation);

namespace SVGExport {

// Points i = start … end − 1 of an ellipse of n points with radii rx, ry about
// (cx, cy), turned by the angle whose cosine and sine are given.
std::vector<CGPoint> ellipsePoints(int start, int end, int n, double cx, double rx, double cosTheta, double ry,
                                   double sinTheta, double cy);

// "small" 0.7, "large" 1.4, anything else (absent, "medium") 1.0; exact and
// case-sensitive.
float arrowSizeScale(const std::optional<std::string>& arrowSize);

// The entries with at least two numbers, as points.
std::vector<CGPoint> polygonPointPairs(const std::vector<std::vector<double>>& points);

// The commands as the flattening of the hit model takes them, converted as
// the layout renderer converts them.
std::vector<AnnotTessellate::BezierCmd> pathCommandsFromBezier(std::span<const BezierCmd2> commands);

// The flattened points as a plain list, in order.
std::vector<CGPoint> flattenedPointPairs(std::span<const CGPoint> flattened);

}  // namespace SVGExport
