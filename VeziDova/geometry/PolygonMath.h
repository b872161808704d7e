#pragma once
// The few formulas every polygon routine of the vector geometry shares,
// written once so that they all round alike.

#include <algorithm>
#include <cmath>
#include <vector>

#include "VeziDova/model/PointInPolygon.h"
#include "geometry2d/CoreGraphics.h"

namespace PolygonMath {

// Twice the signed area of the triangle a, b, c: positive when c lies to the
// left of a→b in a y-up frame.
inline double orient(CGPoint a, CGPoint b, CGPoint c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

inline double distance(CGPoint a, CGPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

// ½ Σ (x_i·y_(i+1) − x_(i+1)·y_i); 0 for fewer than three points.
inline double signedArea(const std::vector<CGPoint>& p) {
    const size_t n = p.size();
    if (n < 3) return 0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const CGPoint& a = p[i];
        const CGPoint& b = p[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum * 0.5;
}

// Even-odd containment: the same rule, to the bit, as gating's (both are
// PointInPolygon::evenOdd).
inline bool evenOddContains(const std::vector<CGPoint>& poly, CGPoint p) {
    return PointInPolygon::evenOdd(p.x, p.y, poly);
}

// The winding number of p (nonzero rule); 0 for fewer than three points.
inline int windingNumber(const std::vector<CGPoint>& poly, CGPoint p) {
    const size_t n = poly.size();
    if (n < 3) return 0;
    int w = 0;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const CGPoint& u = poly[j];
        const CGPoint& v = poly[i];
        if (u.y <= p.y) {
            if (v.y > p.y && orient(u, v, p) > 0) ++w;
        } else if (v.y <= p.y && orient(u, v, p) < 0) {
            --w;
        }
    }
    return w;
}

// The box of the points added and their largest coordinate magnitude: the
// scale the pruned searches size their rounding margins by.
struct Extent {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0, maxAbs = 0;

    void add(CGPoint p) {
        if (!any) {
            minX = maxX = p.x;
            minY = maxY = p.y;
            any = true;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        maxAbs = std::max({maxAbs, std::abs(p.x), std::abs(p.y)});
    }
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
};

// The point at t of the cubic p0, c1, c2, p3 and of the quadratic p0, q, p2.
inline CGPoint cubicPoint(CGPoint p0, CGPoint c1, CGPoint c2, CGPoint p3, double t) {
    const double s = 1 - t;
    const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    return {b0 * p0.x + b1 * c1.x + b2 * c2.x + b3 * p3.x, b0 * p0.y + b1 * c1.y + b2 * c2.y + b3 * p3.y};
}
inline CGPoint quadPoint(CGPoint p0, CGPoint q, CGPoint p2, double t) {
    const double s = 1 - t;
    return {s * s * p0.x + 2 * s * t * q.x + t * t * p2.x, s * s * p0.y + 2 * s * t * q.y + t * t * p2.y};
}

// Ascending, with any NaN last: a total order, so that a value that is not a
// number cannot break the sort.
inline void sortAscending(std::vector<double>& values) {
    std::sort(values.begin(), values.end(), [](double a, double b) {
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a < b;
    });
}

}  // namespace PolygonMath
