/*
 * Works out axis-aligned boxes for annotations, one at a time or for a whole list. shapeBounds
 * picks a formula by the type string and turns the box when a rotation is set; combinedBounds
 * merges the boxes it gets and skips shapes without one. Half the stroke width is added for
 * rectangles and ellipses only; polygon and bezier boxes come from their points alone. Nothing is
 * shared between calls.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "VeziDova/geometry/VectorBoolean.h"

namespace VectorBoolean {

namespace {

// A rotation of exactly 0 is no rotation; one that is not a number still is.
bool hasRotation(const Annotation& a) { return a.rotation && !(*a.rotation == 0.0); }

double halfStroke(const Annotation& a) {
    if (!a.size) return 0.0;
    // Size is scaled by 4/3 before halving: a size of 3 gives 4, so each side grows by 2.
    const double px = *a.size * 4.0 / 3.0;
    // max(0, NaN) would keep the NaN; a size that is not a number grows nothing.
    return (px > 0.0 ? px : 0.0) * 0.5;
}

Bounds grown(const Bounds& b, double s) { return {b.minX - s, b.minY - s, b.maxX + s, b.maxY + s}; }

}  // namespace

// Turns the four corners about the box's own centre and takes their extent. A box from (0, 0) to
// (4, 2) at 90 degrees becomes (1, -1) to (3, 3).
Bounds rotatedBounds(double minX, double minY, double maxX, double maxY, double degrees) {
    const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    const double t = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    const double xs[4] = {minX, maxX, maxX, minX};
    const double ys[4] = {minY, minY, maxY, maxY};
    Bounds out{};
    for (int i = 0; i < 4; ++i) {
        const double dx = xs[i] - cx, dy = ys[i] - cy;
        const double x = cx + c * dx - s * dy;
        const double y = cy + s * dx + c * dy;
        if (i == 0) {
            // The first corner seeds the box; starting from the zeroed one would pull in the
            // origin.
            out = {x, y, x, y};
        } else {
            out.minX = std::min(out.minX, x);
            out.minY = std::min(out.minY, y);
            out.maxX = std::max(out.maxX, x);
            out.maxY = std::max(out.maxY, y);
        }
    }
    return out;
}

// Control points count as well as end points, so the box encloses the curves but can be larger
// than they are. A pair with either coordinate missing is skipped.
Bounds commandPointBounds(const Annotation& a) {
    bool any = false;
    Bounds b{};
    auto add = [&](const std::optional<double>& x, const std::optional<double>& y) {
        if (!x || !y) return;
        if (!any) {
            b = {*x, *y, *x, *y};
            any = true;
            return;
        }
        b.minX = std::min(b.minX, *x);
        b.minY = std::min(b.minY, *y);
        b.maxX = std::max(b.maxX, *x);
        b.maxY = std::max(b.maxY, *y);
    };
    if (a.commands) {
        for (const BezierCmd2& c : *a.commands) {
            add(c.x, c.y);
            add(c.x1, c.y1);
            add(c.x2, c.y2);
        }
    }
    // With no complete pair the box shrinks to the annotation's own position.
    if (!any) return {a.xValue(), a.yValue(), a.xValue(), a.yValue()};
    return b;
}

std::optional<Bounds> shapeBounds(const Annotation& a) {
    if (!a.type) return std::nullopt;
    const std::string& type = *a.type;
    if (type == "rect") {
        Bounds box{a.xValue(), a.yValue(), a.xValue() + a.wValue(), a.yValue() + a.hValue()};
        if (hasRotation(a)) box = rotatedBounds(box.minX, box.minY, box.maxX, box.maxY, *a.rotation);
        // Growing after the turn moves each side out by exactly half the stroke, whatever the
        // angle.
        return grown(box, halfStroke(a));
    }
    if (type == "ellipse") {
        const double t = a.rotationValue() * std::numbers::pi / 180.0;
        const double c = std::cos(t), n = std::sin(t);
        const double rx = a.wValue() * 0.5, ry = a.hValue() * 0.5;
        const double cx = a.xValue() + rx, cy = a.yValue() + ry;
        const double s = halfStroke(a);
        // The extent of the turned ellipse itself, not of its turned frame.
        const double ex = s + std::sqrt((c * rx) * (c * rx) + (n * ry) * (n * ry));
        // With w = 4, h = 2 and 90 degrees, rx = 2 and ry = 1 swap roles: ex is 1 and ey is 2,
        // plus the stroke.
        const double ey = s + std::sqrt((c * ry) * (c * ry) + (n * rx) * (n * rx));
        return Bounds{cx - ex, cy - ey, cx + ex, cy + ey};
    }
    if (type == "polygon") {
        if (!a.points || a.points->empty()) return Bounds{a.xValue(), a.yValue(), a.xValue(), a.yValue()};
        double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
        bool anyX = false, anyY = false;
        for (const std::vector<double>& p : *a.points) {
            // The axes are tracked apart: a point holding one number still widens x.
            if (!p.empty()) {
                minX = std::min(minX, p[0]);
                maxX = std::max(maxX, p[0]);
                anyX = true;
            }
            if (p.size() >= 2) {
                minY = std::min(minY, p[1]);
                maxY = std::max(maxY, p[1]);
                anyY = true;
            }
        }
        // An axis without values would otherwise keep its infinite seeds.
        if (!anyX) minX = maxX = 0;
        if (!anyY) minY = maxY = 0;
        if (hasRotation(a)) return rotatedBounds(minX, minY, maxX, maxY, *a.rotation);
        return Bounds{minX, minY, maxX, maxY};
    }
    if (type == "bezier") {
        const Bounds box = commandPointBounds(a);
        if (hasRotation(a)) return rotatedBounds(box.minX, box.minY, box.maxX, box.maxY, *a.rotation);
        return box;
    }
    return std::nullopt;
}

std::optional<CombinedBounds> combinedBounds(const std::vector<Annotation>& annotations) {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const Annotation& a : annotations) {
        const std::optional<Bounds> b = shapeBounds(a);
        if (!b) continue;
        minX = std::min(minX, b->minX);
        minY = std::min(minY, b->minY);
        maxX = std::max(maxX, b->maxX);
        maxY = std::max(maxY, b->maxY);
    }
    // Still infinite means no box lowered minX: the list was empty, had no known types, or gave
    // only NaN or infinite left edges, since std::min keeps the running value against NaN.
    if (minX == std::numeric_limits<double>::infinity()) return std::nullopt;
    return CombinedBounds{minX, minY, maxX, maxY, maxX - minX, maxY - minY};
}

}  // namespace VectorBoolean
