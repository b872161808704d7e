#pragma once
// What the three polygon arrows (block, double, elbow) share: their outlines
// are point lists in the form of an object's "points", read back by measuring
// the stored corners and accepting the measurement only when the outline
// rebuilt from it lies within half a unit of every stored corner.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "geometry2d/CoreGraphics.h"

namespace PolygonOutline {

using PointList = std::vector<std::vector<double>>;

// How far a rebuilt coordinate may lie from the stored one and still count as
// the same shape; exactly this far passes.
inline constexpr double kMatchTolerance = 0.5;

inline PointList toList(const std::vector<CGPoint>& points) {
    PointList out;
    out.reserve(points.size());
    for (const CGPoint& p : points) out.push_back({p.x, p.y});
    return out;
}

// Exactly count points, each with at least two values whose first two are
// finite; later values are ignored.
inline std::optional<std::vector<CGPoint>> readPoints(const std::optional<PointList>& points, size_t count) {
    if (!points || points->size() != count) return std::nullopt;
    std::vector<CGPoint> out;
    out.reserve(count);
    for (const std::vector<double>& p : *points) {
        if (p.size() < 2 || !std::isfinite(p[0]) || !std::isfinite(p[1])) return std::nullopt;
        out.emplace_back(p[0], p[1]);
    }
    return out;
}

struct Extent {
    double minX, minY, maxX, maxY;
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
};

inline Extent extent(const std::vector<CGPoint>& points) {
    Extent e{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const CGPoint& p : points) {
        e.minX = std::min(e.minX, p.x);
        e.minY = std::min(e.minY, p.y);
        e.maxX = std::max(e.maxX, p.x);
        e.maxY = std::max(e.maxY, p.y);
    }
    return e;
}

// The corners of a stored outline and their extent: exactly count finite
// corners that span some width and some height.
struct Measured {
    std::vector<CGPoint> points;
    Extent extent;
};

inline std::optional<Measured> measure(const std::optional<PointList>& points, size_t count) {
    auto p = readPoints(points, count);
    if (!p) return std::nullopt;
    const Extent e = extent(*p);
    if (!(e.width() > 0) || !(e.height() > 0)) return std::nullopt;
    return Measured{std::move(*p), e};
}

inline bool matches(const PointList& rebuilt, const std::vector<CGPoint>& stored) {
    if (rebuilt.size() != stored.size()) return false;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (!(std::fabs(rebuilt[i][0] - stored[i].x) <= kMatchTolerance)) return false;
        if (!(std::fabs(rebuilt[i][1] - stored[i].y) <= kMatchTolerance)) return false;
    }
    return true;
}

}  // namespace PolygonOutline
