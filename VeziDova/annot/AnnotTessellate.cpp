/*
 * Turns shape descriptions into lists of points: outlines of boxes, ellipses, polygons and bezier
 * paths, and the heads of arrows. ring() gives a single outline with fixed sample counts, while
 * rings() gives one list per subpath, samples curves by their size and drops repeated points. Both
 * rotate last, about a centre that ringCenter takes from the unrotated input, so they agree on
 * where the object turns. For arrows, arrowHead works out one head and the point where the shaft
 * must stop, and arrowGeometry applies it to the chosen ends. Nothing is kept between calls.
 */
#include "VeziDova/annot/AnnotTessellate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry2d/Extent.h"

namespace AnnotTessellate {

namespace {

constexpr float kFlatL1 = 0.001f;
constexpr int kFixedCubicSteps = 24;
constexpr int kRawEllipsePoints = 96;
// Compared per coordinate. From magnitude 1 upwards neighbouring floats lie further apart than
// this, so the test there means equal values.
constexpr float kDedupeEps = 1e-7f;

// Widened to double before squaring, so finite float points cannot overflow to an infinite length.
double dist(Float2 a, Float2 b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

std::vector<Float2> rectPoints(float x, float y, float w, float h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

std::vector<Float2> ellipsePoints(float cx, float cy, float rx, float ry, int64_t n) {
    std::vector<Float2> pts;
    pts.reserve(static_cast<size_t>(n));
    const float count = static_cast<float>(n);
    for (int64_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) / count * 2.0f * kPi;
        pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return pts;
}

// The centre of the box of the points, or the fallback for none.
Float2 centerOr(const Extent<float>& e, float fx, float fy) {
    if (!e.any) return {fx, fy};
    return {(e.minX + e.maxX) * 0.5f, (e.minY + e.maxY) * 0.5f};
}

// The centre comes from the whole input, not from pts, so subpaths turned one by one keep their
// places relative to each other.
std::vector<Float2> turned(std::vector<Float2> pts, const RingInput& in) {
    if (in.rotation == 0) return pts;
    const Float2 c = ringCenter(in);
    return rotatePoints(std::move(pts), in.rotation, c.x, c.y);
}

}  // namespace

Turn turnFor(float degrees) {
    const float a = degrees * kPi / 180.0f;
    return {std::cos(a), std::sin(a)};
}

std::vector<Float2> rotatePoints(std::vector<Float2> points, float degrees, float cx, float cy) {
    if (degrees == 0) return points;
    const Turn t = turnFor(degrees);
    for (Float2& p : points) p = turnPoint(p, t, {cx, cy});
    return points;
}

// Picks the count at which a chord strays from the circle by at most 0.3 after zooming, from n =
// pi / acos(1 - 0.3 / r) with the larger radius as r, then holds it between 8 and 96. Radius 100
// gives 41 segments at zoom 1 and 82 at zoom 4.
int64_t ellipseSegmentCount(float rx, float ry, float zoom) {
    const double R = std::max(std::fabs(static_cast<double>(rx)), std::fabs(static_cast<double>(ry)));
    const double Z = std::max(static_cast<double>(zoom), 0.01);
    const double r = R * Z;
    if (!(r > 0.3)) return 8;
    const double q = std::clamp(1.0 - 0.3 / r, -1.0, 1.0);
    // An infinite radius makes q exactly 1 and the quotient infinite; the
    // comparisons below settle it before any conversion to an integer.
    const double n = std::ceil(std::numbers::pi / std::acos(q));
    if (!(n <= 95)) return 96;
    if (n < 9) return 8;
    return static_cast<int64_t>(n);
}

Float2 ringCenter(const RingInput& in) {
    switch (in.kind) {
        case ShapeKind::rect:
        case ShapeKind::ellipse:
            return {in.x + in.w * 0.5f, in.y + in.h * 0.5f};
        case ShapeKind::polygon: {
            Extent<float> b;
            for (const Float2& p : in.points) b.add(p.x, p.y);
            return centerOr(b, in.x, in.y);
        }
        case ShapeKind::bezier: {
            Extent<float> b;
            for (const BezierCmd& c : in.commands) {
                b.add(c.x, c.y);
                // Control points widen the box, so the centre is that of the control polygon. A
                // curve from (0, 0) to (100, 0) with controls (0, 100) and (100, 100) turns about
                // (50, 50), though it only reaches y = 75.
                if (c.hasC) {
                    b.add(c.x1, c.y1);
                    b.add(c.x2, c.y2);
                }
            }
            return centerOr(b, in.x, in.y);
        }
        case ShapeKind::line:
        case ShapeKind::arrow:
            break;
    }
    return {in.x, in.y};
}

// Neither the zoom nor the closed flag is read, and repeated points stay. The subpaths of a bezier
// run on in one list. Lines and arrows have no outline and give an empty one.
std::vector<Float2> ring(const RingInput& in) {
    std::vector<Float2> pts;
    switch (in.kind) {
        case ShapeKind::rect:
            pts = rectPoints(in.x, in.y, in.w, in.h);
            break;
        case ShapeKind::ellipse: {
            const float rx = in.w / 2;
            const float ry = in.h / 2;
            pts = ellipsePoints(in.x + rx, in.y + ry, rx, ry, kRawEllipsePoints);
            break;
        }
        case ShapeKind::line:
        case ShapeKind::arrow:
            return {};
        case ShapeKind::polygon:
            pts = in.points;
            break;
        case ShapeKind::bezier:
            pts = polylineFromCommands(in.commands);
            break;
    }
    return turned(std::move(pts), in);
}

std::vector<std::vector<Float2>> rings(const RingInput& in) {
    std::vector<std::vector<Float2>> raw;
    // Only decides whether a last point equal to the first is dropped. Boxes and ellipses set it
    // themselves.
    bool closed = in.closed;
    switch (in.kind) {
        case ShapeKind::rect:
            raw.push_back(rectPoints(in.x, in.y, in.w, in.h));
            closed = true;
            break;
        case ShapeKind::ellipse: {
            const float hw = in.w / 2;
            const float hh = in.h / 2;
            // A negative size gives radius 0 while the centre still uses the signed half. With
            // both sizes negative the points coincide and dedupeRing leaves one, which ringCase
            // skips.
            const float rx = std::max(0.0f, hw);
            const float ry = std::max(0.0f, hh);
            raw.push_back(ellipsePoints(in.x + hw, in.y + hh, rx, ry, ellipseSegmentCount(rx, ry, in.zoom)));
            closed = true;
            break;
        }
        case ShapeKind::line:
        case ShapeKind::arrow:
            return {};
        case ShapeKind::polygon:
            raw.push_back(in.points);
            break;
        case ShapeKind::bezier:
            raw = subpathsFromCommands(in.commands);
            break;
    }
    std::vector<std::vector<Float2>> out;
    out.reserve(raw.size());
    for (const std::vector<Float2>& r : raw) out.push_back(turned(dedupeRing(r, closed), in));
    return out;
}

// A path that starts with a line or curve is taken from (0, 0), but that point is not put in the
// list; subpathsFromCommands does put it in. Other op letters are skipped.
std::vector<Float2> polylineFromCommands(std::span<const BezierCmd> commands) {
    std::vector<Float2> out;
    Float2 cur{0, 0};
    for (const BezierCmd& c : commands) {
        const Float2 end{c.x, c.y};
        if (c.op == 'M' || c.op == 'L') {
            out.push_back(end);
            cur = end;
        } else if (c.op == 'C') {
            const Float2 p1{c.x1, c.y1};
            const Float2 p2{c.x2, c.y2};
            const float l1 = std::fabs(p1.x - cur.x) + std::fabs(p1.y - cur.y) + std::fabs(p2.x - p1.x) +
                             std::fabs(p2.y - p1.y) + std::fabs(end.x - p2.x) + std::fabs(end.y - p2.y);
            // A control polygon that is not finite cannot be sampled into
            // anything drawable: keep the end point only.
            if (!(l1 > kFlatL1) || !std::isfinite(l1)) {
                out.push_back(end);
            } else {
                for (int k = 1; k <= kFixedCubicSteps; ++k)
                    out.push_back(cubicAt(cur, p1, p2, end, static_cast<float>(k) / kFixedCubicSteps));
            }
            cur = end;
        }
    }
    return out;
}

std::vector<std::vector<Float2>> subpathsFromCommands(std::span<const BezierCmd> commands) {
    std::vector<std::vector<Float2>> out;
    std::optional<std::vector<Float2>> open;
    Float2 cur{0, 0};
    for (const BezierCmd& c : commands) {
        const Float2 end{c.x, c.y};
        if (c.op == 'M') {
            if (open) out.push_back(std::move(*open));
            open = std::vector<Float2>{end};
            cur = end;
        } else if (c.op == 'L') {
            if (!open) open = std::vector<Float2>{cur};
            open->push_back(end);
            cur = end;
        } else if (c.op == 'C') {
            if (!open) open = std::vector<Float2>{cur};
            const Float2 p1{c.x1, c.y1};
            const Float2 p2{c.x2, c.y2};
            const double lp = dist(cur, p1) + dist(p1, p2) + dist(p2, end);
            if (!(lp > 0.001) || !std::isfinite(lp)) {
                // Also the answer for a control polygon that is not finite: its
                // step count would have no integer value.
                open->push_back(end);
            } else {
                const double chord = dist(cur, end);
                // One step for each 3 units of control polygon, at least 8 for a bent curve and 2
                // for a nearly straight one, at most 24. Length 30 over a chord of 20 gives 10
                // steps; length 9 over a chord of 6 would give 3 and is raised to 8.
                const double minSteps = lp - chord > std::max(0.001 * lp, 0.00001) ? 8 : 2;
                const double steps = std::min(std::max(std::ceil(lp / 3), minSteps), 24.0);
                const int n = static_cast<int>(steps);
                for (int j = 1; j <= n; ++j)
                    open->push_back(cubicAt(cur, p1, p2, end, static_cast<float>(j) / static_cast<float>(n)));
            }
            cur = end;
        }
    }
    if (open) out.push_back(std::move(*open));
    return out;
}

// Each point is compared with the last one kept. For a closed ring the tail is dropped while it
// equals the front: (0, 0), (10, 0), (10, 0), (0, 0) becomes two points, or three when open.
std::vector<Float2> dedupeRing(std::span<const Float2> points, bool closed) {
    auto same = [](Float2 a, Float2 b) {
        return std::fabs(a.x - b.x) <= kDedupeEps && std::fabs(a.y - b.y) <= kDedupeEps;
    };
    std::vector<Float2> out;
    out.reserve(points.size());
    for (const Float2& p : points)
        if (out.empty() || !same(out.back(), p)) out.push_back(p);
    if (closed)
        while (out.size() >= 2 && same(out.back(), out.front())) out.pop_back();
    return out;
}

HeadEnds arrowHeadEnds(std::optional<std::string_view> setting) {
    if (!setting) return {false, true};
    if (*setting == "start") return {true, false};
    if (*setting == "both") return {true, true};
    return {false, true};
}

Head arrowHead(Float2 tip, Float2 tail, std::string_view style, float scale, float lineWidth) {
    const Float2 v{tip.x - tail.x, tip.y - tail.y};
    const float len2 = v.x * v.x + v.y * v.y;
    // With tip and tail in one place d becomes zero instead of NaN, and the head shrinks to that
    // point.
    const float len = len2 == 0 ? 1.0f : std::sqrt(len2);
    const Float2 d{v.x / len, v.y / len};
    const float l0 = std::max(4.0f * lineWidth, 8.0f);
    const float w0 = std::max(2.1f * lineWidth, 3.0f);
    const bool slim = style == "slim";
    const float length = l0 * (slim ? 1.35f : 1.15f) * scale;
    const float halfWidth = w0 * scale * (slim ? 1.02f : 1.08f);
    const float backOff = slim ? 1.02f : 1.0f;
    // For a tip at (100, 0), tail at the origin, width 2, scale 1 and the classic style, length is
    // 9.2 and halfWidth 4.536, so the base is (90.8, 0) and the wings lie 4.536 to either side.
    const Float2 base{tip.x - d.x * (backOff * length), tip.y - d.y * (backOff * length)};
    const Float2 wing1{base.x + halfWidth * -d.y, base.y + halfWidth * d.x};
    const Float2 wing2{base.x + halfWidth * d.y, base.y + halfWidth * -d.x};
    if (!slim) return {{tip, wing1, wing2}, base};
    // The notch cuts into the back of the slim head, 1.02 - 0.18 = 0.84 lengths behind the tip,
    // and the shaft runs up to it.
    const Float2 notch{base.x + d.x * (0.18f * length), base.y + d.y * (0.18f * length)};
    return {{tip, wing1, notch, wing2}, notch};
}

ArrowGeom arrowHeadGeometry(Float2 from, Float2 to, bool headAtStart, std::string_view style, float scale,
                            float lineWidth) {
    if (headAtStart) {
        Head h = arrowHead(from, to, style, scale, lineWidth);
        return {h.stop, to, std::move(h.polygon)};
    }
    Head h = arrowHead(to, from, style, scale, lineWidth);
    return {from, h.stop, std::move(h.polygon)};
}

// The start head comes first in heads. arrowCase hangs the shaft on the first head, whichever end
// that is.
Arrow arrowGeometry(Float2 start, Float2 end, bool headAtStart, bool headAtEnd, std::string_view style, float scale,
                    float lineWidth) {
    Arrow a{start, end, {}};
    if (headAtStart) {
        Head h = arrowHead(start, end, style, scale, lineWidth);
        a.shaftStart = h.stop;
        a.heads.push_back(std::move(h.polygon));
    }
    if (headAtEnd) {
        // The direction comes from the given start, not the shortened shaft.
        Head h = arrowHead(end, start, style, scale, lineWidth);
        a.shaftEnd = h.stop;
        a.heads.push_back(std::move(h.polygon));
    }
    return a;
}

}  // namespace AnnotTessellate
