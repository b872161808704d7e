/*
 * Computes rotations and inverses for the affine transform, following the row-vector layout in
 * which (a, b) and (c, d) are the images of the axes.
 */
#include "geometry2d/CoreGraphics.h"

#include <cmath>

CGAffineTransform CGAffineTransform::rotation(double radians) {
    const double s = std::sin(radians);
    const double k = std::cos(radians);
    return {k, s, -s, k, 0, 0};
}

CGAffineTransform CGAffineTransform::rotatedBy(double radians) const {
    const double s = std::sin(radians);
    const double k = std::cos(radians);
    return {k * a + s * c, k * b + s * d, k * c - s * a, k * d - s * b, tx, ty};
}

CGAffineTransform CGAffineTransform::inverted() const {
    const double det = a * d - b * c;
    if (det == 0) return identity;
    const double ia = d / det;
    const double ib = -b / det;
    const double ic = -c / det;
    const double id = a / det;
    // The inverse has to undo the translation too, so the old one is sent through the inverted
    // linear part and negated: scale 2 with tx 10 gives -(10 * 0.5) = -5.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}
