#pragma once
// The block arrow: a thick right-pointing arrow filling its frame, a
// rectangular shaft and a triangular head, stored as a closed "polygon" of
// seven corners. Its two parameters, the shaft thickness as a fraction of the
// frame height and the head length as a fraction of its width, live only in
// those corners. Pure; any thread.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

namespace BlockArrowGeometry {

inline constexpr std::string_view kind = "blockarrow";

struct Params {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double thicknessFraction = 0;
    double headLengthFraction = 0;
    bool operator==(const Params&) const = default;
};

// The seven corners from the tail's top edge clockwise. Sides below 1 (or not
// a number) count as 1; each fraction is clamped to [0.02, 1], 0.5 when not finite.
std::vector<std::vector<double>> outline(double x, double y, double w, double h, double thicknessFraction,
                                         double headLengthFraction);

// The frame (the corners' extent) and the measured, unclamped fractions of a
// stored outline; nothing unless it has exactly seven finite corners that the
// outline rebuilt from the measurement matches within 0.5.
std::optional<Params> params(const std::optional<std::vector<std::vector<double>>>& points);
// Only for "polygon" objects of kind "blockarrow".
std::optional<Params> params(const Annotation& annotation);

// "shaft" (the shaft's top edge at the tail) and "head" (the top of the head's base).
std::array<CGPoint, 2> handlePoints(double x, double y, double w, double h, double thicknessFraction,
                                    double headLengthFraction);

// The thickness fraction that puts the shaft's top edge at py (the shaft is
// symmetric about the middle line); 0.5 for input that says nothing.
double thicknessFractionFromPointer(double py, double y, double h);
// The head-length fraction that puts the head's base at px.
double headLengthFractionFromPointer(double px, double x, double w);

}  // namespace BlockArrowGeometry
