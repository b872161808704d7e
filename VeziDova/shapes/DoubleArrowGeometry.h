#pragma once
// The double arrow: a horizontal shaft with a head at each end, stored as a
// closed "polygon" of ten corners; parametrised like the block arrow by the
// shaft thickness over the frame height and the length of each head over its
// width. The heads may meet in the middle but never cross. Pure; any thread.

#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/shapes/ParametricShapeEdit.h"

namespace DoubleArrowGeometry {

inline constexpr std::string_view kind = "doublearrow";
inline constexpr double kMinFraction = 0.02;
inline constexpr double kDefaultThicknessFraction = 0.5;
inline constexpr double kMaxHeadLengthFraction = 0.5;
inline constexpr double kDefaultHeadLengthFraction = 0.25;

struct Params {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double thicknessFraction = 0;
    double headLengthFraction = 0;
    bool operator==(const Params&) const = default;
};

// [0.02, 1], 0.5 when not finite.
double clampThicknessFraction(double fraction);
// [0.02, 0.5], 0.25 when not finite.
double clampHeadLengthFraction(double fraction);

// The ten corners from the left head's base on the shaft's top edge
// clockwise. Sides below 1 (or not a number) count as 1.
std::vector<std::vector<double>> outline(double x, double y, double w, double h, double thicknessFraction,
                                         double headLengthFraction);

// The frame and the measured, unclamped fractions of a stored outline of ten
// finite corners that the rebuilt outline matches within 0.5.
std::optional<Params> params(const std::optional<std::vector<std::vector<double>>>& points);
// Only for "polygon" objects of kind "doublearrow".
std::optional<Params> params(const Annotation& annotation);

// "shaft" (the shaft's top edge at the right head), then "head" (the top of
// the left head's base).
std::vector<ParametricShapeEdit::HandleSpec> handles(double x, double y, double w, double h, double thicknessFraction,
                                                     double headLengthFraction);

// (px − x) / w clamped to [0.02, 0.5]; 0.25 for input that says nothing.
double headLengthFractionFromPointer(double px, double x, double w);

}  // namespace DoubleArrowGeometry
