#pragma once
// Points moved onto the integers the polygon clipper works on: centred on
// their box and scaled by a power of two that brings the largest coordinate
// near 1e15, well inside the exact range, where no configuration is
// degenerate; and back.

#include <algorithm>
#include <cmath>
#include <optional>

#include "VeziDova/geometry/ClipperLink.h"
#include "geometry2d/CoreGraphics.h"

struct ClipperFrame {
    double cx = 0, cy = 0, scale = 1;

    // Nothing for an empty or unbounded box.
    static std::optional<ClipperFrame> around(double minX, double minY, double maxX, double maxY) {
        const double cx = minX / 2 + maxX / 2, cy = minY / 2 + maxY / 2;
        const double extent = std::max({maxX - cx, cx - minX, maxY - cy, cy - minY});
        if (!(extent > 0) || !std::isfinite(extent)) return std::nullopt;
        const double exponent = std::clamp(std::floor(std::log2(1e15 / extent)), -1000.0, 1000.0);
        return ClipperFrame{cx, cy, std::ldexp(1.0, static_cast<int>(exponent))};
    }

    ClipperLink::IntPoint toInt(CGPoint p) const {
        return {static_cast<int64_t>(std::llround((p.x - cx) * scale)),
                static_cast<int64_t>(std::llround((p.y - cy) * scale))};
    }
    CGPoint fromInt(const ClipperLink::IntPoint& q) const {
        return {static_cast<double>(q.x) / scale + cx, static_cast<double>(q.y) / scale + cy};
    }
};
