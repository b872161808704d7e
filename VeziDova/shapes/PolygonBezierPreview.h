#pragma once
// The polygon-to-Bézier adjust session's preview: every polygon fitted with
// the panel's tolerances and corner angle, one polygon per task of a
// concurrent loop; the same answer as fitting them one after the other. Pure.

#include <vector>

#include "VeziDova/model/Annotation.h"

namespace PolygonBezierPreview {

inline constexpr double kFitTolerance = 1.5;
inline constexpr double kSimplifyTolerance = 0.75;

// The polygon as a fitted path: a copy of it in which only the outline
// (type, points, shape kind, closed, commands, nodes) and the stroke colour,
// width and fill the fit chose differ, so rotation, grouping, dash, gradients,
// text and unrecognised keys all stay. The polygon itself when it cannot be fitted.
Annotation fitted(const Annotation& polygon, double cornerAngle);

// fitted for each polygon, in order.
std::vector<Annotation> fitAll(const std::vector<Annotation>& polygons, double cornerAngle);

}  // namespace PolygonBezierPreview
