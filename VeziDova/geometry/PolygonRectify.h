#pragma once
// Recognises a filled polygon that traces a rectangular frame (outer edge,
// inner edge and the joins between them), as imported drawings often carry
// one, and describes the stroked rectangle that draws the same frame.

#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"

namespace PolygonRectify {

// The rectangle along the frame's centre line, stroked as wide as the frame
// in the polygon's fill colour.
struct RingRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double size = 0;
    std::string color;
    std::string fillColor;
    bool operator==(const RingRect&) const = default;
};

// The frame's structure along one axis, ascending from outerMin to outerMax.
struct AxisSpec {
    double outerMin = 0;
    double centerMin = 0;
    double innerMin = 0;
    double innerMax = 0;
    double centerMax = 0;
    double outerMax = 0;
    double thickness = 0;
    std::string mode;  // "centerline" or "edge-pair"
    bool operator==(const AxisSpec&) const = default;
};

std::optional<RingRect> rectifyAnnotation(const Annotation& annotation, double tolerance);

// Six levels (outer edge, centre line, inner edge on each side) or four
// (outer and inner edge on each side); nothing for any other structure.
std::optional<AxisSpec> axisSpec(const std::vector<double>& levels, double tolerance);

// The ascending levels of a list of values: each level is the smallest value
// of a run of values closer than the tolerance to the level.
std::vector<double> clusterLevels(std::vector<double> values, double tolerance);

}  // namespace PolygonRectify
