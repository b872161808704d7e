#pragma once
// The elbow arrow: a stem rising from the frame's bottom left turns right at
// a square corner into a shaft ending in a head at the right edge, stored as a
// closed "polygon" of nine corners. Its parameters are lengths: the thickness
// of stem and shaft, the head width (HALF the head's extent; the shaft's
// centre line and the tip lie that far below the top) and the head length.
// Pure; any thread.

#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/shapes/ParametricShapeEdit.h"

namespace ElbowArrowGeometry {

inline constexpr std::string_view kind = "elbowarrow";
// The smallest thickness and head length.
inline constexpr double kMinLength = 2;
// A new elbow arrow's proportions: thickness over the frame's smaller side,
// head width over its height, head length over its width.
inline constexpr double kThicknessRatio = 0.28;
inline constexpr double kHeadWidthRatio = 0.3;
inline constexpr double kHeadLengthRatio = 0.32;

struct Params {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double thickness = 0;
    double headWidth = 0;
    double headLength = 0;
    bool operator==(const Params&) const = default;
};

// The nine corners from the stem's foot up and round. The frame is at least
// 4 × 4; the head is at least as wide as the shaft, the shaft at most half the
// frame, and where the frame allows at least 2 units of stem stay below it.
std::vector<std::vector<double>> outline(double x, double y, double w, double h, double thickness, double headWidth,
                                         double headLength);

// The frame and the measured, unclamped lengths of a stored outline of nine
// finite corners that the rebuilt outline matches within 0.5.
std::optional<Params> params(const std::optional<std::vector<std::vector<double>>>& points);
// Only for "polygon" objects of kind "elbowarrow".
std::optional<Params> params(const Annotation& annotation);

// "thickness" (the stem's inner foot), "headLength" (the top of the head's
// base), "headWidth" (the bottom of the head's base).
std::vector<ParametricShapeEdit::HandleSpec> handles(double x, double y, double w, double h, double thickness,
                                                     double headWidth, double headLength);

// The thickness drawn for these values (the head length plays no part).
double effectiveThickness(double w, double h, double thickness, double headWidth);

// New lengths from a dragged handle.
double lengthFromPointer(double p, double origin);
double headLengthFromPointer(double px, double x, double w);
double headWidthFromPointer(double py, double y);

}  // namespace ElbowArrowGeometry
