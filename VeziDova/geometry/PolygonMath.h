#pragma once
// The few formulas every polygon routine of the vector geometry shares,
// written once so that they all round alike.

#include <cmath>
#include <vector>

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

// Even-odd containment: a ray to the right toggles at every crossing edge.
inline bool evenOddContains(const std::vector<CGPoint>& poly, CGPoint p) {
    bool inside = false;
    const size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const CGPoint& cur = poly[i];
        const CGPoint& prev = poly[j];
        if ((cur.y > p.y) != (prev.y > p.y)) {
            const double x = (p.y - cur.y) * (prev.x - cur.x) / (prev.y - cur.y) + cur.x;
            if (x > p.x) inside = !inside;
        }
    }
    return inside;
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

}  // namespace PolygonMath
