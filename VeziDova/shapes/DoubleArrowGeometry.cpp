/*
 * Computes the ten corners of an arrow with a head at both ends, and recovers frame and fractions
 * from stored corners. The two clamp functions feed normalise, which outline and handles share, so
 * the handles follow the shape as drawn. params measures fixed corners, rebuilds the outline from
 * them and compares, so it depends on the order in which outline lists them.
 */
#include "VeziDova/shapes/DoubleArrowGeometry.h"

#include <cmath>

#include "VeziDova/shapes/PolygonOutline.h"
#include "VeziDova/shapes/ShapeMath.h"

namespace DoubleArrowGeometry {

namespace {

// L is the length of one head, used for both ends, and m the gap between the frame's top and the
// shaft.
struct Frame {
    double W, H, L, m;
};

Frame normalise(double w, double h, double thicknessFraction, double headLengthFraction) {
    const double W = ShapeMath::atLeast(w, 1), H = ShapeMath::atLeast(h, 1);
    const double T = clampThicknessFraction(thicknessFraction) * H;
    return {W, H, clampHeadLengthFraction(headLengthFraction) * W, (H - T) / 2};
}

}  // namespace

double clampThicknessFraction(double fraction) {
    return ShapeMath::fraction(fraction, kMinFraction, 1, kDefaultThicknessFraction);
}

double clampHeadLengthFraction(double fraction) {
    return ShapeMath::fraction(fraction, kMinFraction, kMaxHeadLengthFraction, kDefaultHeadLengthFraction);
}

std::vector<std::vector<double>> outline(double x, double y, double w, double h, double thicknessFraction,
                                         double headLengthFraction) {
    const Frame f = normalise(w, h, thicknessFraction, headLengthFraction);
    // The shaft runs from a to g and is W - 2L long: with x = 0, W = 100 and L = 30 it spans 30 to
    // 70.
    const double a = x + f.L, g = x + f.W - f.L;
    return PolygonOutline::toList({{a, y + f.m},
                                   {g, y + f.m},
                                   {g, y},
                                   {x + f.W, y + f.H / 2},
                                   {g, y + f.H},
                                   {g, y + f.H - f.m},
                                   {a, y + f.H - f.m},
                                   {a, y + f.H},
                                   {x, y + f.H / 2},
                                   {a, y}});
}

std::optional<Params> params(const std::optional<std::vector<std::vector<double>>>& points) {
    const auto m = PolygonOutline::measure(points, 10);
    if (!m) return std::nullopt;
    const std::vector<CGPoint>& p = m->points;
    const PolygonOutline::Extent& e = m->extent;
    // Corners 0 and 6 are the shaft's top and bottom at the left head's base.
    const double thickness = p[6].y - p[0].y;
    // Only the left head is measured. The rebuild gives the right head the same length, so an
    // arrow with clearly unequal heads fails the match below.
    const double headLength = p[0].x - e.minX;
    if (!(thickness > 0) || !(headLength > 0)) return std::nullopt;
    const Params result{e.minX, e.minY, e.width(), e.height(), thickness / e.height(), headLength / e.width()};
    const auto rebuilt =
        outline(result.x, result.y, result.w, result.h, result.thicknessFraction, result.headLengthFraction);
    if (!PolygonOutline::matches(rebuilt, p)) return std::nullopt;
    return result;
}

std::optional<Params> params(const Annotation& annotation) {
    if (annotation.type != "polygon" || annotation.shapeKind != kind) return std::nullopt;
    return params(annotation.points);
}

std::vector<ParametricShapeEdit::HandleSpec> handles(double x, double y, double w, double h, double thicknessFraction,
                                                     double headLengthFraction) {
    const Frame f = normalise(w, h, thicknessFraction, headLengthFraction);
    // The two handles sit at opposite ends: "shaft" at the base of the right head, "head" on the
    // top corner of the left one. That is why the head length is later taken from the frame's left
    // edge.
    return {{x + f.W - f.L, y + f.m, "shaft"}, {x + f.L, y, "head"}};
}

double headLengthFractionFromPointer(double px, double x, double w) {
    if (!std::isfinite(px) || !(w > 0)) return kDefaultHeadLengthFraction;
    // With x = 10, w = 200 and px = 60 the fraction is 0.25 before clamping; a pointer left of the
    // frame gives a negative one, raised to the minimum.
    return clampHeadLengthFraction((px - x) / w);
}

}  // namespace DoubleArrowGeometry
