#pragma once
// The even-odd rule for a point and a polygon given by its vertices (closed
// from the last back to the first): the one copy that gating's per-event
// tests and the vector geometry share. Inline, so that gating's loops over
// millions of events keep it inlined.

#include <cstddef>
#include <span>

#include "geometry2d/CoreGraphics.h"

namespace PointInPolygon {

// Inside when the ray from (x, y) towards +x crosses the edges an odd number
// of times. An edge is crossed when exactly one of its ends lies above y (an
// end at height y counts as below, so a horizontal edge is never crossed) and
// its crossing lies strictly right of x. Each edge's crossing is computed
// from its own end points[i] towards the previous vertex, so the two edges of
// a two-vertex list can round apart: a point on that segment may test
// inside. A point on an edge falls either way. An empty list contains
// nothing; a NaN x or y is outside, and an edge with a NaN end is never
// crossed.
inline bool evenOdd(double x, double y, std::span<const CGPoint> points) {
    const size_t m = points.size();
    bool inside = false;
    for (size_t i = 0, j = m - 1; i < m; j = i++) {
        const CGPoint& pi = points[i];
        const CGPoint& pj = points[j];
        if ((pi.y > y) != (pj.y > y) && x < (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x) inside = !inside;
    }
    return inside;
}

}  // namespace PointInPolygon
