/*
 * Computes the corners of the arrow from a frame and two fractions, and recovers those values from
 * stored corners. Drawing and handle placement share normalise, so handles sit on the outline even
 * when the input was clamped. Reading back measures the corners, runs the result through outline
 * again and compares, which means the corner order in outline is also what params relies on.
 */
#include "VeziDova/shapes/BlockArrowGeometry.h"

#include <cmath>

#include "VeziDova/shapes/PolygonOutline.h"
#include "VeziDova/shapes/ShapeMath.h"

namespace BlockArrowGeometry {

namespace {

// Resolved lengths: T is the shaft's thickness, L the head's length and m the gap between the
// frame's top and the shaft. For a 100 by 40 frame with both fractions 0.5 they are 20, 50 and 10.
struct Frame {
    double W, H, T, L, m;
};

Frame normalise(double w, double h, double thicknessFraction, double headLengthFraction) {
    const double W = ShapeMath::atLeast(w, 1), H = ShapeMath::atLeast(h, 1);
    const double t = ShapeMath::fraction(thicknessFraction, 0.02, 1, 0.5);
    const double l = ShapeMath::fraction(headLengthFraction, 0.02, 1, 0.5);
    const double T = t * H;
    return {W, H, T, l * W, (H - T) / 2};
}

}  // namespace

std::vector<std::vector<double>> outline(double x, double y, double w, double h, double thicknessFraction,
                                         double headLengthFraction) {
    const Frame f = normalise(w, h, thicknessFraction, headLengthFraction);
    const double g = x + f.W - f.L;
    return PolygonOutline::toList({{x, y + f.m},
                                   {g, y + f.m},
                                   {g, y},
                                   {x + f.W, y + f.H / 2},
                                   {g, y + f.H},
                                   {g, y + f.H - f.m},
                                   {x, y + f.H - f.m}});
}

std::optional<Params> params(const std::optional<std::vector<std::vector<double>>>& points) {
    const auto m = PolygonOutline::measure(points, 7);
    if (!m) return std::nullopt;
    const std::vector<CGPoint>& p = m->points;
    const PolygonOutline::Extent& e = m->extent;
    // Corners 0 and 6 are the two tail corners, and corner 1 lies on the head's base.
    const double thickness = p[6].y - p[0].y;
    const double headLength = e.maxX - p[1].x;
    // Written as negated comparisons so that a NaN is rejected along with zero and negative
    // lengths.
    if (!(thickness > 0) || !(headLength > 0)) return std::nullopt;
    const Params result{e.minX, e.minY, e.width(), e.height(), thickness / e.height(), headLength / e.width()};
    const auto rebuilt =
        outline(result.x, result.y, result.w, result.h, result.thicknessFraction, result.headLengthFraction);
    // Rebuilding clamps the fractions, so a shaft 10 thick in a frame 1000 high (0.01) is redrawn
    // 20 thick, its corners move by 5 and the outline is refused.
    if (!PolygonOutline::matches(rebuilt, p)) return std::nullopt;
    return result;
}

std::optional<Params> params(const Annotation& annotation) {
    if (annotation.type != "polygon" || annotation.shapeKind != kind) return std::nullopt;
    return params(annotation.points);
}

std::array<CGPoint, 2> handlePoints(double x, double y, double w, double h, double thicknessFraction,
                                    double headLengthFraction) {
    const Frame f = normalise(w, h, thicknessFraction, headLengthFraction);
    return {CGPoint{x, y + f.m}, CGPoint{x + f.W - f.L, y}};
}

double thicknessFractionFromPointer(double py, double y, double h) {
    if (!std::isfinite(py) || !(h > 0)) return 0.5;
    // The distance from the middle line is half the thickness, hence the factor 2: with y = 0, h =
    // 40 and py = 10 the result is 0.5. A pointer below the middle gives a negative value, which
    // clamps to 0.02.
    return ShapeMath::fraction((y + h / 2 - py) * 2 / h, 0.02, 1, 0.5);
}

double headLengthFractionFromPointer(double px, double x, double w) {
    if (!std::isfinite(px) || !(w > 0)) return 0.4;
    return ShapeMath::fraction((x + w - px) / w, 0.02, 1, 0.5);
}

}  // namespace BlockArrowGeometry
