/*
 * Reduces an outline's x and y values to a few distinct levels and reads a frame from their
 * spacing. rectifyAnnotation clusters each axis with clusterLevels, lets axisSpec match the levels
 * to one of two layouts, and builds the rectangle once both axes agree on a thickness. A mismatch
 * at any stage gives nothing. The thickness checks are negated comparisons, so that NaN is refused
 * too.
 */
#include "VeziDova/geometry/PolygonRectify.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/geometry/PolygonMath.h"

namespace PolygonRectify {

std::vector<double> clusterLevels(std::vector<double> values, double tolerance) {
    PolygonMath::sortAscending(values);
    std::vector<double> levels;
    for (double v : values) {
        // Measured from the level's first value, not from the previous value, so a slow drift
        // cannot stretch a level: with tolerance 1, the values 0, 0.6, 1.2 give the levels 0 and
        // 1.2. A NaN fails the comparison and adds a level of its own.
        if (levels.empty() || !(v - levels.back() < tolerance)) levels.push_back(v);
    }
    return levels;
}

std::optional<AxisSpec> axisSpec(const std::vector<double>& L, double tolerance) {
    if (L.size() == 6) {
        // The gap L[2] to L[3] is the frame's opening and may have any size; the other four are
        // half thicknesses and must match. Levels 0, 5, 10, 90, 95, 100 give b = 5 and a thickness
        // of 10.
        const double g1 = L[1] - L[0], g2 = L[2] - L[1], g3 = L[4] - L[3], g4 = L[5] - L[4];
        const double b = (g1 + g2 + g3 + g4) * 0.25;
        if (!(b > 0.5 * tolerance)) return std::nullopt;
        for (double g : {g1, g2, g3, g4}) {
            if (!(std::abs(g - b) < tolerance)) return std::nullopt;
        }
        return AxisSpec{L[0], L[1], L[2], L[3], L[4], L[5], 2 * b, "centerline"};
    }
    if (L.size() == 4) {
        const double b = L[1] - L[0];
        if (!(b > tolerance) || !(std::abs(b - (L[3] - L[2])) < tolerance)) return std::nullopt;
        // No centre line was drawn, so it is placed half a thickness inside each outer edge: 0,
        // 10, 90, 100 gives centres 5 and 95.
        return AxisSpec{L[0], L[0] + 0.5 * b, L[1], L[2], L[3] - 0.5 * b, L[3], b, "edge-pair"};
    }
    return std::nullopt;
}

namespace {

bool nearAnyLevel(double v, const AxisSpec& a, double tolerance) {
    for (double level : {a.outerMin, a.centerMin, a.innerMin, a.innerMax, a.centerMax, a.outerMax}) {
        if (std::abs(v - level) < tolerance) return true;
    }
    return false;
}

}  // namespace

std::optional<RingRect> rectifyAnnotation(const Annotation& a, double tolerance) {
    if (a.type != "polygon" || a.closed != true || !a.points || a.points->size() < 8) return std::nullopt;
    const std::string stroke = a.color.value_or("");
    if (!(stroke.empty() || stroke == "transparent")) return std::nullopt;
    if (!a.fillColor || a.fillColor->empty() || *a.fillColor == "transparent" || *a.fillColor == "none") {
        return std::nullopt;
    }

    const std::vector<std::vector<double>>& points = *a.points;
    std::vector<double> xs, ys;
    xs.reserve(points.size());
    ys.reserve(points.size());
    for (const std::vector<double>& p : points) {
        // A missing coordinate counts as 0 just for the clustering; the loop over the points below
        // still refuses the outline.
        xs.push_back(p.empty() ? 0.0 : p[0]);
        ys.push_back(p.size() < 2 ? 0.0 : p[1]);
    }
    const std::optional<AxisSpec> ax = axisSpec(clusterLevels(xs, tolerance), tolerance);
    const std::optional<AxisSpec> ay = axisSpec(clusterLevels(ys, tolerance), tolerance);
    if (!ax || !ay) return std::nullopt;

    const double f = (ax->thickness + ay->thickness) * 0.5;
    if (!(f > tolerance) || !(std::abs(ax->thickness - f) < tolerance) || !(std::abs(ay->thickness - f) < tolerance)) {
        return std::nullopt;
    }
    for (const std::vector<double>& p : points) {
        if (p.size() < 2) return std::nullopt;
        if (!nearAnyLevel(p[1], *ay, tolerance) && !nearAnyLevel(p[0], *ax, tolerance)) return std::nullopt;
    }

    // An edge-pair axis is inset by the shared thickness f, not its own: outer edges 0 and 100
    // with f = 10 give origin 5 and extent 90, whose stroke covers 0 to 10 and 90 to 100.
    auto origin = [&](const AxisSpec& s) { return s.mode == "centerline" ? s.centerMin : s.outerMin + 0.5 * f; };
    auto extent = [&](const AxisSpec& s) {
        const double v = s.mode == "centerline" ? s.centerMax - s.centerMin : s.outerMax - s.outerMin - f;
        return v < 0 ? 0.0 : v;
    };
    return RingRect{origin(*ax), origin(*ay), extent(*ax), extent(*ay), f, *a.fillColor, "transparent"};
}

}  // namespace PolygonRectify
