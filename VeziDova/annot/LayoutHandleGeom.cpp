/*
 * Computes where resize, line-end and rotation handles sit and what dragging them does to an
 * object's geometry. Boxes and lines are held unrotated and turn about their own centre, so
 * changing one also moves its pivot. The resize and line-end functions make up for this by
 * shifting the result until the part that was not dragged is back at its old place on the page.
 */
#include "VeziDova/annot/LayoutHandleGeom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "geometry2d/Extent.h"

namespace LayoutHandleGeom {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

bool has(std::string_view name, char c) { return name.find(c) != std::string_view::npos; }

CGPoint center(const CGRect& r) { return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

CGPoint at(const CGRect& r, double fx, double fy) {
    return {r.origin.x + fx * r.size.width, r.origin.y + fy * r.size.height};
}

// Control points of a cubic are included, so the box can be larger than the visible curve.
// Incomplete points are skipped, and nothing is returned if no usable point is left.
std::optional<Extent<double>> pathExtent(const Annotation& a) {
    Extent<double> e;
    if (a.type == "polygon") {
        if (a.points)
            for (const std::vector<double>& p : *a.points)
                if (p.size() >= 2) e.add(p[0], p[1]);
    } else {
        if (!a.commands) return std::nullopt;
        for (const BezierCmd2& c : *a.commands) {
            if (c.x && c.y) e.add(*c.x, *c.y);
            if (c.cmd == "C") {
                if (c.x1 && c.y1) e.add(*c.x1, *c.y1);
                if (c.x2 && c.y2) e.add(*c.x2, *c.y2);
            }
        }
    }
    if (!e.any) return std::nullopt;
    return e;
}

}  // namespace

// With y growing downwards a positive angle turns clockwise: (1, 0) about the origin by 90 degrees
// becomes (0, 1). Exactly 0 returns the point without rounding.
CGPoint rotatePoint(CGPoint p, CGPoint c, double degrees) {
    if (degrees == 0) return p;
    const double a = radians(degrees);
    const double dx = p.x - c.x, dy = p.y - c.y;
    return {c.x + dx * std::cos(a) - dy * std::sin(a), c.y + dx * std::sin(a) + dy * std::cos(a)};
}

// Brings a drag on the page into the object's own axes, as resizeRect expects: (0, 10) on an
// object turned by 90 degrees becomes (10, 0).
CGVector unrotateVector(double dx, double dy, double degrees) {
    if (degrees == 0) return {dx, dy};
    const CGPoint p = rotatePoint({dx, dy}, {0, 0}, -degrees);
    return {p.x, p.y};
}

CGRect resizeRect(const CGRect& box, std::string_view handle, double dx, double dy, bool keepAspect) {
    const double ox = box.origin.x, oy = box.origin.y;
    const double W = box.size.width, H = box.size.height;
    const bool e = has(handle, 'e'), w = has(handle, 'w'), n = has(handle, 'n'), s = has(handle, 's');
    // Only corner handles keep the proportions; edge handles, and boxes with a zero side, take the
    // free path below.
    if (keepAspect && (e || w) && (n || s) && W > 0 && H > 0) {
        const double w1 = e ? std::max(kMinSize, W + dx) : std::max(kMinSize, W - dx);
        const double h1 = s ? std::max(kMinSize, H + dy) : std::max(kMinSize, H - dy);
        const double r = W / H;
        double width, height;
        // The side with the larger relative change leads. A 200 × 100 box dragged at "se" by (50,
        // 10) changes by 25% and 10%, so the width leads and the result is 250 × 125.
        if (std::fabs(w1 - W) / W >= std::fabs(h1 - H) / H) {
            width = w1;
            height = w1 / r;
        } else {
            height = h1;
            width = h1 * r;
        }
        // Whichever side falls below the minimum is raised to it and the other follows from the
        // ratio, so the proportions survive the limit.
        if (width < kMinSize) height = kMinSize / r;
        if (height < kMinSize) {
            height = kMinSize;
            width = kMinSize * r;
        } else {
            width = std::max(width, kMinSize);
        }
        // The corner opposite the handle stays put: a west or north handle moves the origin by the
        // change in size.
        return {e ? ox : ox + W - width, s ? oy : oy + H - height, width, height};
    }
    // 0 moves the near edge, 1 the far edge, and 0.5 leaves the axis as it is.
    const double fx = w ? 0 : (e ? 1 : 0.5);
    const double fy = n ? 0 : (s ? 1 : 0.5);
    double x = ox, y = oy, width = W, height = H;
    if (fx == 0) {
        x = ox + dx;
        width = W - dx;
    } else if (fx == 1) {
        width = W + dx;
    }
    if (fy == 0) {
        y = oy + dy;
        height = H - dy;
    } else if (fy == 1) {
        height = H + dy;
    }
    // A west or north drag that goes too far keeps the opposite edge.
    if (fx == 0 && width < kMinSize) {
        width = kMinSize;
        x = ox + W - kMinSize;
    } else {
        // The minimum also applies to an axis that was not dragged, so a thinner box grows to it
        // on its first resize.
        width = std::max(width, kMinSize);
    }
    if (fy == 0 && height < kMinSize) {
        height = kMinSize;
        y = oy + H - kMinSize;
    } else {
        height = std::max(height, kMinSize);
    }
    return {x, y, width, height};
}

// A 100 × 100 box at the origin, turned by 90 degrees and widened at "e" to 200, would move its
// west midpoint from (50, 0) to (100, -50). Shifting the box by (-50, 50) puts it back. The shift
// carries the centre along, so it is the same before and after rotation.
CGRect anchorResizedRect(std::string_view handle, const CGRect& oldBox, const CGRect& newBox, double degrees) {
    if (degrees == 0) return newBox;
    const auto it = std::find_if(resizeHandles.begin(), resizeHandles.end(),
                                 [&](const HandleFracs::Handle& h) { return h.name == handle; });
    if (it == resizeHandles.end()) return newBox;
    // The mirrored fractions name the opposite handle, for "n" the middle of the bottom edge.
    const double fx = 1 - it->fx, fy = 1 - it->fy;
    const CGPoint before = rotatePoint(at(oldBox, fx, fy), center(oldBox), degrees);
    const CGPoint after = rotatePoint(at(newBox, fx, fy), center(newBox), degrees);
    return {newBox.origin.x + (before.x - after.x), newBox.origin.y + (before.y - after.y), newBox.size.width,
            newBox.size.height};
}

std::pair<CGPoint, CGPoint> moveRotatedLineEndpoint(CGPoint start, CGPoint end, bool draggingStart, CGPoint target,
                                                    double degrees) {
    if (degrees == 0) return draggingStart ? std::make_pair(target, end) : std::make_pair(start, target);
    const CGPoint c{(start.x + end.x) / 2, (start.y + end.y) / 2};
    const CGPoint fixed = draggingStart ? end : start;
    // The target is turned back about the old midpoint. The new midpoint would then displace the
    // fixed end, and the common shift of both ends cancels that. Line (0, 0)–(10, 0) at 90 degrees
    // with its end dragged to (5, 15) becomes (-5, 5)–(15, 5), drawn from (5, -5) to (5, 15).
    const CGPoint q = rotatePoint(target, c, -degrees);
    const CGPoint c1{(fixed.x + q.x) / 2, (fixed.y + q.y) / 2};
    const CGPoint was = rotatePoint(fixed, c, degrees);
    const CGPoint now = rotatePoint(fixed, c1, degrees);
    const double sx = was.x - now.x, sy = was.y - now.y;
    const CGPoint dragged{q.x + sx, q.y + sy};
    const CGPoint kept{fixed.x + sx, fixed.y + sy};
    return draggingStart ? std::make_pair(dragged, kept) : std::make_pair(kept, dragged);
}

std::optional<RotationHandle> rotationHandle(const Annotation& a, double offset) {
    if (!a.type) return std::nullopt;
    const double angle = radians(a.rotation.value_or(0));
    const double cs = std::cos(angle), sn = std::sin(angle);
    if (*a.type == "text") {
        const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
        // Text turns about its anchor rather than its centre, and its handle lies beyond the right
        // edge at half height. The stored size serves only where the layout gives no positive one.
        const double L = r.w > 0 ? r.w : a.w.value_or(0);
        const double M = r.bh > 0 ? r.bh : a.h.value_or(0);
        const double x = a.x.value_or(0), y = a.y.value_or(0);
        return RotationHandle{{x, y}, {x + (L + offset) * cs - (M / 2) * sn, y + (L + offset) * sn + (M / 2) * cs}};
    }
    CGPoint c;
    double extent = 0;
    if (*a.type == "rect" || *a.type == "ellipse") {
        const double x = a.x.value_or(0), y = a.y.value_or(0), w = a.w.value_or(0), h = a.h.value_or(0);
        c = {x + w / 2, y + h / 2};
        extent = std::max(w, h);
    } else if (*a.type == "polygon" || *a.type == "bezier") {
        const std::optional<Extent<double>> e = pathExtent(a);
        if (!e) return std::nullopt;
        c = {e->midX(), e->midY()};
        extent = std::max(e->maxX - e->minX, e->maxY - e->minY);
    } else {
        return std::nullopt;
    }
    // Half the longer side is used whatever the shape's orientation: with offset 20, both 100 × 40
    // and 40 × 100 put the handle 70 from the centre.
    const double d = offset + extent / 2;
    return RotationHandle{c, {c.x + d * cs, c.y + d * sn}};
}

std::optional<RotationHandle> lineRotationHandle(const std::optional<LineEnds>& ends, double degrees, double offset,
                                                 const std::optional<LineHandleOverride>& override) {
    CGPoint c;
    double distance = 0;
    double b = 0;
    // An override wins over the ends, and its distance is taken as it is, without adding the
    // offset.
    if (override) {
        c = {override->centerX, override->centerY};
        distance = override->distance;
        b = radians(override->degrees);
    } else if (ends) {
        c = {(ends->x1 + ends->x2) / 2, (ends->y1 + ends->y2) / 2};
        distance = offset + std::hypot(ends->x2 - ends->x1, ends->y2 - ends->y1) / 2;
        // The angle is the object's rotation and not the slope of the line, so an unrotated
        // vertical line has its handle to the right of its midpoint.
        b = radians(degrees);
    } else {
        return std::nullopt;
    }
    return RotationHandle{c, {c.x + distance * std::cos(b), c.y + distance * std::sin(b)}};
}

}  // namespace LayoutHandleGeom
