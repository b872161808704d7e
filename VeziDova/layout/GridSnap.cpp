/*
 * Rounds positions to multiples of a millimetre step expressed at 96 pixels per inch. Both
 * snapping functions take their spacing from activeStep, and an empty result from it sends the
 * input back untouched.
 */
#include "VeziDova/layout/GridSnap.h"

#include <array>
#include <cmath>

namespace GridSnap {

namespace {

// Static storage keeps the span returned by choices valid after the call.
constexpr std::array<int64_t, 5> kChoices{0, 1, 2, 5, 10};

// The grid spacing, or nothing when the inputs say not to snap.
std::optional<double> activeStep(std::span<const double> coordinates, int64_t stepMM, bool bypass) {
    if (stepMM < 1 || bypass) return std::nullopt;
    const double h = static_cast<double>(stepMM) * 96 / 25.4;
    if (!(h > 0) || !std::isfinite(h)) return std::nullopt;
    // One coordinate that is not finite cancels the snap on both axes, so x is not snapped without
    // y.
    for (double v : coordinates)
        if (!std::isfinite(v)) return std::nullopt;
    return h;
}

}  // namespace

std::span<const int64_t> choices() { return kChoices; }

double stepPx(int64_t stepMM) { return stepMM > 0 ? static_cast<double>(stepMM) * 96 / 25.4 : 0; }

CGPoint snapToGrid(CGPoint point, int64_t stepMM, bool bypass) {
    const double coords[] = {point.x, point.y};
    const std::optional<double> h = activeStep(coords, stepMM, bypass);
    if (!h) return point;
    return {std::round(point.x / *h) * *h, std::round(point.y / *h) * *h};
}

CGPoint snapPointToGrid(CGPoint reference, CGPoint offset, int64_t stepMM, bool bypass) {
    const double coords[] = {reference.x, reference.y, offset.x, offset.y};
    const std::optional<double> h = activeStep(coords, stepMM, bypass);
    if (!h) return offset;
    // Rounds the landing point, then takes the start off again. At 5 mm the spacing is about
    // 18.898: reference 10 with offset 12 lands at 22, which rounds to 18.898, so the offset
    // becomes 8.898.
    return {std::round((offset.x + reference.x) / *h) * *h - reference.x,
            std::round((offset.y + reference.y) / *h) * *h - reference.y};
}

std::optional<std::string> gridLabel(int64_t stepMM) {
    if (stepMM < 1) return std::nullopt;
    return std::to_string(stepMM) + " mm";
}

}  // namespace GridSnap
