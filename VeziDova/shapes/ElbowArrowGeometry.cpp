/*
 * Draws the elbow arrow and reads its lengths back from a stored outline. Drawing and handle
 * placement go through the same clamping step, so a handle sits on a drawn corner even when the
 * requested lengths do not fit the frame. Reading back depends on the order in which the corners
 * are written, and ends by redrawing from the measured lengths to confirm the match.
 */
#include "VeziDova/shapes/ElbowArrowGeometry.h"

#include <algorithm>

#include "VeziDova/shapes/PolygonOutline.h"
#include "VeziDova/shapes/ShapeMath.h"

namespace ElbowArrowGeometry {

namespace {

struct Clamped {
    double W, H, T, c, L;
};

// The order matters: the thickness is limited by the clamped head width, and the head length by
// the resulting thickness. For a 100 × 60 frame with thickness 40, head width 10 and head length
// 90, T is min(30, 50, 20, 40) = 20, c is 10 and L is min(90, 100 − 20) = 80.
Clamped clamp(double w, double h, double thickness, double headWidth, double headLength) {
    using ShapeMath::atLeast;
    const double W = atLeast(w, 4), H = atLeast(h, 4);
    const double hw1 = ShapeMath::between(headWidth, 1, H / 2);
    const double t1 = atLeast(thickness, kMinLength);
    const double T = std::min({H / 2, W / 2, 2 * hw1, t1});
    // The first term keeps the shaft's lower edge, c + T/2, at least 2 above the frame's bottom.
    // As c is also at most H/2, the head's lower corner at 2c stays inside the frame.
    const double c = std::min(std::max(T / 2, H - 2 - T / 2), std::max(T / 2, hw1));
    // A NaN head length fails the comparison and becomes the minimum.
    const double L = headLength >= kMinLength ? std::max(kMinLength, std::min(headLength, W - T)) : kMinLength;
    return {W, H, T, c, L};
}

}  // namespace

std::vector<std::vector<double>> outline(double x, double y, double w, double h, double thickness, double headWidth,
                                         double headLength) {
    const Clamped k = clamp(w, h, thickness, headWidth, headLength);
    const double g = x + k.W - k.L;
    return PolygonOutline::toList({{x, y + k.H},
                                   {x, y + k.c - k.T / 2},
                                   {g, y + k.c - k.T / 2},
                                   {g, y},
                                   {x + k.W, y + k.c},
                                   {g, y + 2 * k.c},
                                   {g, y + k.c + k.T / 2},
                                   {x + k.T, y + k.c + k.T / 2},
                                   {x + k.T, y + k.H}});
}

std::optional<Params> params(const std::optional<std::vector<std::vector<double>>>& points) {
    const auto m = PolygonOutline::measure(points, 9);
    if (!m) return std::nullopt;
    const std::vector<CGPoint>& p = m->points;
    const PolygonOutline::Extent& e = m->extent;
    // The indices follow the corner order of outline: 8 is the stem's inner foot, 4 the tip and 3
    // the top of the head's base. Change both together.
    const double thickness = p[8].x - e.minX;
    const double headWidth = p[4].y - e.minY;
    const double headLength = e.maxX - p[3].x;
    if (!(thickness > 0) || !(headWidth > 0) || !(headLength > 0)) return std::nullopt;
    const Params result{e.minX, e.minY, e.width(), e.height(), thickness, headWidth, headLength};
    if (!PolygonOutline::matches(outline(result.x, result.y, result.w, result.h, thickness, headWidth, headLength), p))
        return std::nullopt;
    return result;
}

std::optional<Params> params(const Annotation& annotation) {
    if (annotation.type != "polygon" || annotation.shapeKind != kind) return std::nullopt;
    return params(annotation.points);
}

std::vector<ParametricShapeEdit::HandleSpec> handles(double x, double y, double w, double h, double thickness,
                                                     double headWidth, double headLength) {
    const Clamped k = clamp(w, h, thickness, headWidth, headLength);
    return {{x + k.T, y + k.H, "thickness"}, {x + k.W - k.L, y, "headLength"}, {x + k.W - k.L, y + 2 * k.c, "headWidth"}};
}

double effectiveThickness(double w, double h, double thickness, double headWidth) {
    // The head length is settled after T, so any value gives the same thickness here.
    return clamp(w, h, thickness, headWidth, kMinLength).T;
}

// The pointer conversions do not clamp, so a drag past the origin gives a negative length; outline
// and handles bring it into range.
double lengthFromPointer(double p, double origin) { return p - origin; }
double headLengthFromPointer(double px, double x, double w) { return x + w - px; }
// Halved because the handle sits at 2c below the top: a pointer 40 below it means a head width of
// 20.
double headWidthFromPointer(double py, double y) { return (py - y) / 2; }

}  // namespace ElbowArrowGeometry
