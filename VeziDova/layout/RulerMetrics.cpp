/*
 * Turns a visible pixel range into ruler ticks. The zoom and print scale give the smallest step
 * that keeps the wanted spacing, chooseStep rounds it up to a readable one, and ticks are then
 * placed at whole multiples of that step.
 */
#include "VeziDova/layout/RulerMetrics.h"

#include <algorithm>
#include <cmath>

#include "base/NumberFormat.h"

namespace RulerMetrics {

namespace {

// Below this size whole numbers are exact in a double and the casts to int64_t are well defined.
constexpr double kMaxIndexMagnitude = 1e15;
constexpr double kMaxMajorSpan = 9999;
// Beyond this a label only gains zeros that the trimming removes again.
constexpr int64_t kMaxLabelDecimals = 340;

struct Step {
    double size = 0;
    int subdivisions = 5;
};

// Rounds up, never down, so the spacing is kept: 0.3 has the power 0.1 and the ratio 3, which
// gives a step of 0.5.
Step chooseStep(double leastStep) {
    const double g = std::pow(10.0, std::floor(std::log10(leastStep)));
    const double r = leastStep / g;
    if (r <= 1) return {g, 5};
    if (r <= 2) return {2 * g, 4};
    if (r <= 5) return {5 * g, 5};
    return {10 * g, 5};
}

}  // namespace

std::string label(double value, int64_t decimals) {
    std::string text;
    if (decimals < 1) {
        text = base::formatFixed(std::round(value), 0);
    } else {
        text = base::formatFixed(value, static_cast<int>(std::min(decimals, kMaxLabelDecimals)));
        // Stops at the decimal point, so "100.00" becomes "100" and not "1".
        if (text.find('.') != std::string::npos) {
            while (!text.empty() && text.back() == '0') text.pop_back();
            if (!text.empty() && text.back() == '.') text.pop_back();
        }
    }
    return text == "-0" ? "0" : text;
}

Ticks ticks(double start, double end, double zoom, double unitsPerInch, double printScalePercent,
            double minSpacingPx) {
    if (!(zoom > 0) || !std::isfinite(zoom) || !(printScalePercent > 0) || !(unitsPerInch > 0) || !(start < end) ||
        !(minSpacingPx > 0))
        return {};
    // 96 pixels per inch at 100 percent; at 200 percent an inch takes 48.
    const double pxPerUnit = 9600 / (unitsPerInch * printScalePercent);
    if (!(pxPerUnit > 0) || !std::isfinite(pxPerUnit) || !(zoom * pxPerUnit > 0) || !std::isfinite(zoom * pxPerUnit))
        return {};
    const Step step = chooseStep(minSpacingPx / (zoom * pxPerUnit));
    if (!(step.size > 0) || !std::isfinite(step.size)) return {};
    // Rounding outwards puts the first and last major tick on or just outside the range.
    const double i0 = std::floor(start / pxPerUnit / step.size);
    const double i1 = std::ceil(end / pxPerUnit / step.size);
    if (!std::isfinite(i0) || !std::isfinite(i1) || std::abs(i0) >= kMaxIndexMagnitude ||
        std::abs(i1) >= kMaxIndexMagnitude || i1 < i0 || i1 - i0 > kMaxMajorSpan)
        return {};
    // A step of 0.05 needs 2 decimals, one of 20 needs none.
    const int64_t decimals = std::max<int64_t>(static_cast<int64_t>(std::ceil(-std::log10(step.size))), 0);

    Ticks out;
    const auto first = static_cast<int64_t>(i0);
    const auto last = static_cast<int64_t>(i1);
    out.major.reserve(static_cast<size_t>(last - first + 1));
    out.minor.reserve(static_cast<size_t>(last - first) * static_cast<size_t>(step.subdivisions - 1));
    for (int64_t i = first; i <= last; ++i) {
        // Multiplied afresh from the index, so rounding errors do not add up along the ruler.
        const double at = static_cast<double>(i) * step.size;
        out.major.push_back({pxPerUnit * at, label(at, decimals)});
        if (i == last) continue;
        for (int k = 1; k < step.subdivisions; ++k)
            out.minor.push_back({(k * step.size / step.subdivisions + at) * pxPerUnit, std::nullopt});
    }
    return out;
}

}  // namespace RulerMetrics
