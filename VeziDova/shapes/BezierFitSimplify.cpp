#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "VeziDova/shapes/BezierFit.h"

namespace BezierFit {

double pointLineDistance(CGPoint p, CGPoint a, CGPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (std::fabs(dx) + std::fabs(dy) < 1e-9) return std::hypot(p.x - a.x, p.y - a.y);
    return std::fabs(p.x * dy - p.y * dx + a.y * b.x - b.y * a.x) / std::hypot(dx, dy);
}

std::vector<CGPoint> simplifyPolyline(const std::vector<CGPoint>& points, double tolerance) {
    const size_t n = points.size();
    if (n < 4) return points;
    // A split needs a distance strictly above the tolerance, so with 0 every
    // split point lies off its chord and each stretch gets shorter.
    const double tol = tolerance >= 0 ? tolerance : 0.0;

    // Each stretch keeps its two ends; a stretch split at k hands k to both
    // halves, so marking the kept points gives the joined halves in order.
    std::vector<char> keep(n, 0);
    std::vector<std::pair<size_t, size_t>> pending{{0, n - 1}};
    while (!pending.empty()) {
        const auto [s, e] = pending.back();
        pending.pop_back();
        if (e - s + 1 < 4) {
            std::fill(keep.begin() + static_cast<std::ptrdiff_t>(s), keep.begin() + static_cast<std::ptrdiff_t>(e) + 1, 1);
            continue;
        }
        double maxDist = 0;
        size_t index = 0;
        const CGPoint a = points[s], b = points[e];
        const double dx = b.x - a.x, dy = b.y - a.y;
        if (std::fabs(dx) + std::fabs(dy) < 1e-9) {
            for (size_t k = s + 1; k < e; ++k) {
                const double d = std::hypot(points[k].x - a.x, points[k].y - a.y);
                if (d > maxDist) {
                    maxDist = d;
                    index = k;
                }
            }
        } else {
            // pointLineDistance with the chord's length taken once per stretch.
            const double chord = std::hypot(dx, dy), ab = a.y * b.x, ba = b.y * a.x;
            for (size_t k = s + 1; k < e; ++k) {
                const double d = std::fabs(points[k].x * dy - points[k].y * dx + ab - ba) / chord;
                if (d > maxDist) {
                    maxDist = d;
                    index = k;
                }
            }
        }
        if (maxDist > tol) {
            pending.push_back({index, e});
            pending.push_back({s, index});
        } else {
            keep[s] = 1;
            keep[e] = 1;
        }
    }
    std::vector<CGPoint> out;
    for (size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(points[i]);
    return out;
}

double vertexAngle(CGPoint prev, CGPoint vertex, CGPoint next) {
    const double ax = prev.x - vertex.x, ay = prev.y - vertex.y;
    const double bx = next.x - vertex.x, by = next.y - vertex.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (la < 1e-9 || lb < 1e-9) return 180.0;
    double c = (ax * bx + ay * by) / (la * lb);
    c = std::min(c, 1.0);
    c = std::max(c, -1.0);
    return std::acos(c) * 180.0 / std::numbers::pi;
}

int64_t indexOfNearPoint(const std::vector<CGPoint>& points, CGPoint p) {
    for (size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i].x - p.x, dy = points[i].y - p.y;
        // hypot is never below either leg, so the cheap test decides most points.
        if (std::fabs(dx) > 0.01 || std::fabs(dy) > 0.01) continue;
        if (std::hypot(dx, dy) <= 0.01) return static_cast<int64_t>(i);
    }
    return -1;
}

std::vector<int64_t> detectCorners(const std::vector<CGPoint>& ring, double tolerance, double threshold) {
    if (ring.empty()) return {};
    std::vector<CGPoint> closed = ring;
    closed.push_back(ring.front());
    std::vector<CGPoint> s = simplifyPolyline(closed, tolerance);
    if (s.size() >= 2 && std::hypot(s.back().x - s.front().x, s.back().y - s.front().y) <= 0.01) s.pop_back();
    const size_t m = s.size();
    std::set<int64_t> corners;
    for (size_t i = 0; i < m; ++i) {
        // A vertex with an edge of no length has the angle 180, so it is a
        // corner only for thresholds above 180.
        if (!(threshold > vertexAngle(s[(i + m - 1) % m], s[i], s[(i + 1) % m]))) continue;
        const int64_t index = indexOfNearPoint(ring, s[i]);
        if (index >= 0) corners.insert(index);
    }
    return {corners.begin(), corners.end()};
}

std::vector<CGPoint> ringRun(const std::vector<CGPoint>& ring, size_t a, size_t b) {
    if (a >= ring.size() || b >= ring.size()) return {};
    if (b >= a) return {ring.begin() + static_cast<std::ptrdiff_t>(a), ring.begin() + static_cast<std::ptrdiff_t>(b) + 1};
    std::vector<CGPoint> run(ring.begin() + static_cast<std::ptrdiff_t>(a), ring.end());
    run.insert(run.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(b) + 1);
    return run;
}

}  // namespace BezierFit
