/*
 * Cuts vector geometry to a region. Polygons are cut by one clip edge after another, the output of
 * one edge being the input of the next. Polylines are cut segment by segment with clipSegment, and
 * clipPolyline joins the parts back into runs where one ends at the point the next begins. The
 * rectangle helpers answer whether such a cut is a plain box or changes nothing.
 */
#include "VeziDova/geometry/PolygonClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VeziDova/geometry/PolygonMath.h"

namespace PolygonClip {

CGRect boundingRect(const std::vector<CGPoint>& points) {
    if (points.empty()) {
        const double inf = std::numeric_limits<double>::infinity();
        return CGRect(inf, inf, 0, 0);
    }
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const CGPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return CGRect(minX, minY, maxX - minX, maxY - minY);
}

std::vector<CGPoint> clip(const std::vector<CGPoint>& subject, const std::vector<CGPoint>& clipPolygon) {
    const size_t n = clipPolygon.size();
    if (n < 3 || subject.size() < 2) return subject;
    // The sign of the area tells on which side of its edges the clip polygon lies, so both
    // orientations work.
    const bool positive = PolygonMath::signedArea(clipPolygon) > 0;
    std::vector<CGPoint> work = subject, next;
    for (size_t j = 0; j < n; ++j) {
        const CGPoint b = clipPolygon[j], c = clipPolygon[(j + 1) % n];
        auto inside = [&](CGPoint p) {
            // Points exactly on the edge line count as inside, so a subject that touches the edge
            // keeps those vertices.
            const double o = PolygonMath::orient(b, c, p);
            return positive ? o >= 0 : o <= 0;
        };
        // The edge line as A1·x + B1·y = C1. For b (0, 0), c (4, 0) and a segment from (1, -2) to
        // (3, 2), det is 16 and the crossing comes out as (2, 0).
        const double A1 = c.y - b.y, B1 = b.x - c.x, C1 = A1 * b.x + B1 * b.y;
        auto crossing = [&](CGPoint f, CGPoint e) {
            const double A2 = e.y - f.y, B2 = f.x - e.x, C2 = A2 * f.x + B2 * f.y;
            const double det = A1 * B2 - B1 * A2;
            // For nearly parallel lines the division would blow up, so the end point stands in.
            // The negated test also catches a determinant that is not a number.
            if (!(std::abs(det) > 1e-9)) return e;
            return CGPoint((B2 * C1 - B1 * C2) / det, (A1 * C2 - A2 * C1) / det);
        };
        next.clear();
        for (size_t k = 0; k < work.size(); ++k) {
            const CGPoint e = work[k];
            // The first vertex is paired with the last one, which closes the polygon.
            const CGPoint f = work[k == 0 ? work.size() - 1 : k - 1];
            const bool eIn = inside(e), fIn = inside(f);
            if (eIn) {
                if (!fIn) next.push_back(crossing(f, e));
                next.push_back(e);
            } else if (fIn) {
                next.push_back(crossing(f, e));
            }
        }
        work.swap(next);
        if (work.empty()) return {};
    }
    return work;
}

std::optional<std::pair<CGPoint, CGPoint>> clipSegment(CGPoint start, CGPoint end, const CGRect& rect) {
    const double dx = end.x - start.x, dy = end.y - start.y;
    double t0 = 0, t1 = 1;
    // Inside a side means t·p <= q. A negative p enters through that side and raises t0, a
    // positive p leaves and lowers t1. From (0, 5) to (10, 5) with x limits 2 and 6, t runs from
    // 0.2 to 0.6.
    const double pq[4][2] = {{-dx, start.x - rect.minX()},
                             {dx, rect.maxX() - start.x},
                             {-dy, start.y - rect.minY()},
                             {dy, rect.maxY() - start.y}};
    for (const auto& [p, q] : pq) {
        // Parallel to this side, the segment is wholly on one side of it, and the sign of q
        // decides.
        if (std::abs(p) < 1e-9) {
            if (q < 0) return std::nullopt;
            continue;
        }
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return std::nullopt;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return std::nullopt;
            t1 = std::min(t1, r);
        }
    }
    return std::make_pair(CGPoint(start.x + t0 * dx, start.y + t0 * dy), CGPoint(start.x + t1 * dx, start.y + t1 * dy));
}

std::vector<std::vector<CGPoint>> clipPolyline(const std::vector<CGPoint>& points, bool closed, const CGRect& rect) {
    std::vector<std::vector<CGPoint>> runs;
    if (points.size() < 2) return runs;
    std::vector<CGPoint> run;
    auto flush = [&] {
        if (run.size() >= 2) runs.push_back(std::move(run));
        // A moved-from vector has no guaranteed content, so it is cleared before reuse.
        run.clear();
    };
    auto visit = [&](CGPoint a, CGPoint b) {
        const auto part = clipSegment(a, b, rect);
        if (!part) {
            flush();
            return;
        }
        // The segment continues the run only if it starts where the run ended; leaving and
        // re-entering elsewhere starts a new run.
        if (!run.empty() && PolygonMath::distance(run.back(), part->first) < 1e-6) {
            run.push_back(part->second);
        } else {
            flush();
            run = {part->first, part->second};
        }
    };
    for (size_t i = 0; i + 1 < points.size(); ++i) visit(points[i], points[i + 1]);
    // Skipped when the list already repeats its first point. The last run is not joined to the
    // first one, even if they meet there.
    if (closed && PolygonMath::distance(points.back(), points.front()) > 1e-6) visit(points.back(), points.front());
    flush();
    return runs;
}

bool isRectangular(const std::vector<CGPoint>& points, const CGRect& rect) {
    const double w = rect.width(), h = rect.height();
    if (!(w > 1e-6) || !(h > 1e-6) || points.size() <= 2) return false;
    // Compares areas alone, in either orientation, so the rectangle should be the polygon's own
    // box. For 10 by 4 the difference must stay below 0.04.
    return std::abs(std::abs(PolygonMath::signedArea(points)) - w * h) < 0.001 * w * h;
}

bool rectContains(const CGRect& outer, const CGRect& inner) {
    // Shared edges count as contained.
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}

}  // namespace PolygonClip
