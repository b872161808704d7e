// Rectangles, ellipses, lines, arrows and polygons as flat-coloured triangles.

#include <algorithm>
#include <cmath>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotTessellate.h"

namespace AnnotGeometryBuilder {

namespace {

// These counts index the table directly, so each has to stay below its size of 97.
constexpr int64_t kCachedCounts[] = {6, 10, 12, 96};
constexpr int64_t kCachedRangeFirst = 16;
constexpr int64_t kCachedRangeLast = 64;

std::vector<Float2> computeCircle(int64_t n) {
    std::vector<Float2> pts;
    if (n <= 0) return pts;
    pts.reserve(static_cast<size_t>(n));
    const float count = static_cast<float>(n);
    for (int64_t i = 0; i < n; ++i) {
        // The first point is not repeated at the end; users of the circle close it with a modulo.
        // For n = 4, i = 1 gives a quarter of 2π, the point (0, 1) up to rounding.
        const float a = static_cast<float>(i) / count * 2.0f * AnnotTessellate::kPi;
        pts.push_back({std::cos(a), std::sin(a)});
    }
    return pts;
}

UnitCircleTable makeCache() {
    UnitCircleTable table;
    for (int64_t n : kCachedCounts) table[static_cast<size_t>(n)] = computeCircle(n);
    for (int64_t n = kCachedRangeFirst; n <= kCachedRangeLast; ++n) table[static_cast<size_t>(n)] = computeCircle(n);
    return table;
}

std::vector<Float2> pairs(const std::vector<float>& flat) {
    std::vector<Float2> pts;
    pts.reserve(flat.size() / 2);
    // A trailing single float is dropped: five values give two points.
    for (size_t i = 0; i + 1 < flat.size(); i += 2) pts.push_back({flat[i], flat[i + 1]});
    return pts;
}

// About the vertices a shape adds, so that the output rarely grows; 0 (no
// reservation) for ellipses of absurd segment counts.
size_t vertexBound(const AnnotShape& s) {
    // The result only feeds a reservation, so a low estimate costs a reallocation and never
    // vertices. A rectangle is one fill box and four stroke boxes of 6 vertices each, 30 in all.
    // An ellipse needs 3 per segment for the fill and 6 for the stroke band, so 12 segments give
    // 108.
    switch (s.kind) {
        case kShapeRect:
            return 30;
        case kShapeEllipse: {
            const int64_t n = s.segs >= 13 ? s.segs : 12;
            return n <= 4096 ? static_cast<size_t>(9 * n) : 0;
        }
        case kShapeLine:
            return 6;
        case kShapeArrow:
            return 6 + 3 * (s.head.size() / 2);
        case kShapePolygon:
            // Fill triangles, a band per edge, about a wedge per vertex and
            // ten for a whole turn, two caps; sharper outlines grow the list.
            return 12 * (s.pts.size() / 2) + 60;
        default:
            return 0;
    }
}

}  // namespace

void appendBox(float x0, float y0, float x1, float y1, uint32_t color, std::vector<GeomVertexGPU>& out) {
    appendQuad({x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, color, color, out);
}

void appendTriangle(Float2 a, Float2 b, Float2 c, uint32_t color, std::vector<GeomVertexGPU>& out) {
    out.emplace_back(a, color);
    out.emplace_back(b, color);
    out.emplace_back(c, color);
}

void appendQuad(Float2 a, Float2 b, Float2 c, Float2 d, uint32_t colorAB, uint32_t colorCD,
                std::vector<GeomVertexGPU>& out) {
    out.emplace_back(a, colorAB);
    out.emplace_back(b, colorAB);
    out.emplace_back(c, colorCD);
    out.emplace_back(a, colorAB);
    out.emplace_back(c, colorCD);
    out.emplace_back(d, colorCD);
}

const UnitCircleTable& unitCircleCache() {
    // A function-local static: the language guarantees that concurrent first
    // callers initialise it exactly once.
    static const UnitCircleTable cache = makeCache();
    return cache;
}

std::vector<Float2> unitCircle(int64_t n) {
    // Counts without a stored circle, such as 13, find an empty entry and are computed on the
    // spot. A negative count skips the table and yields no points.
    if (n >= 0 && n < 97) {
        const std::vector<Float2>& cached = unitCircleCache()[static_cast<size_t>(n)];
        if (!cached.empty()) return cached;
    }
    return computeCircle(n);
}

void appendRect(const AnnotShape& s, std::vector<GeomVertexGPU>& out) {
    // The fill goes first and reaches the geometric edge, so the inner half of the stroke lies
    // over it.
    if (s.fill.a > 0) appendBox(s.x, s.y, s.x + s.w, s.y + s.h, GeomVertexGPU::packColor(s.fill), out);
    // Written as a negated comparison so that an alpha that is not a number also counts as absent.
    if (!(s.stroke.a > 0)) return;
    const uint32_t c = GeomVertexGPU::packColor(s.stroke);
    const float hw = s.strokeW / 2;
    // Top and bottom span the full outer width, so the corners are square and
    // no pixel is covered twice.
    appendBox(s.x - hw, s.y - hw, s.x + s.w + hw, s.y + hw, c, out);
    appendBox(s.x - hw, s.y + s.h - hw, s.x + s.w + hw, s.y + s.h + hw, c, out);
    // The side bars fill only the gap between the top and bottom bars. With y = 0, h = 50 and a
    // stroke of 4 they run from 2 to 48, while the top bar covers -2 to 2.
    appendBox(s.x - hw, s.y + hw, s.x + hw, s.y + s.h - hw, c, out);
    appendBox(s.x + s.w - hw, s.y + hw, s.x + s.w + hw, s.y + s.h - hw, c, out);
}

void appendEllipse(const AnnotShape& s, std::vector<GeomVertexGPU>& out) {
    const bool fill = s.fill.a > 0;
    const bool stroke = s.stroke.a > 0;
    if (!fill && !stroke) return;
    const int64_t n = s.segs >= 13 ? s.segs : 12;
    const std::vector<Float2> u = unitCircle(n);
    const size_t count = u.size();
    const float rx = s.w / 2;
    const float ry = s.h / 2;
    const Float2 c{s.x + rx, s.y + ry};
    // Scales the unit circle by a separate radius per axis and moves it to the centre, so fill,
    // outer edge and inner edge share the same angles and line up segment by segment.
    auto on = [&](size_t i, float qx, float qy) { return Float2{c.x + qx * u[i].x, c.y + qy * u[i].y}; };
    if (fill) {
        const uint32_t fc = GeomVertexGPU::packColor(s.fill);
        for (size_t i = 0; i < count; ++i) {
            // The modulo joins the last point to the first, which the circle does not repeat.
            const size_t j = (i + 1) % count;
            appendTriangle(c, on(i, rx, ry), on(j, rx, ry), fc, out);
        }
    }
    if (stroke) {
        const uint32_t sc = GeomVertexGPU::packColor(s.stroke);
        const float hw = s.strokeW / 2;
        const float ox = rx + hw, oy = ry + hw;
        // The inner radii stop at 0. With w = 20 and a stroke of 30, rx - hw would be -5 and the
        // inner edge would flip to the far side; clamped, the band closes at the centre.
        const float ix = std::max(rx - hw, 0.0f), iy = std::max(ry - hw, 0.0f);
        for (size_t i = 0; i < count; ++i) {
            const size_t j = (i + 1) % count;
            appendQuad(on(i, ox, oy), on(j, ox, oy), on(j, ix, iy), on(i, ix, iy), sc, sc, out);
        }
    }
}

void appendPolygon(const AnnotShape& s, std::vector<GeomVertexGPU>& out) {
    // Up to three floats are fewer than two points. Leaving here also keeps m - 1 below from
    // wrapping around for an empty list.
    if (s.pts.size() <= 3) return;
    const std::vector<Float2> pts = pairs(s.pts);
    const size_t m = pts.size();
    // More than five floats means at least three points, the least that can enclose an area. Two
    // points still get their stroke.
    if (s.fill.a > 0 && s.pts.size() > 5) {
        const uint32_t fc = GeomVertexGPU::packColor(s.fill);
        for (const Triangle& t : triangulateFill(pts))
            for (int64_t i : t) out.emplace_back(pts[static_cast<size_t>(i)], fc);
    }
    if (!(s.stroke.a > 0)) return;
    const uint32_t sc = GeomVertexGPU::packColor(s.stroke);
    // A closed ring has one more segment, from the last point back to the first: four points give
    // 4 segments closed and 3 open.
    const size_t segments = s.closed ? m : m - 1;
    for (size_t i = 0; i < segments; ++i) {
        const Float2 a = pts[i];
        const Float2 b = pts[(i + 1) % m];
        appendSegmentQuad(a.x, a.y, b.x, b.y, s.strokeW, sc, out);
    }
    // The segment quads end squarely at their points, so the joins fill the wedges between them.
    // This call takes the unpacked colour, unlike the quads above.
    joinGeometry(pts, s.closed, s.strokeW / 2, s.stroke, out);
}

std::vector<GeomVertexGPU> build(std::span<const AnnotShape> shapes) {
    std::vector<GeomVertexGPU> out;
    size_t bound = 0;
    for (const AnnotShape& s : shapes) bound += vertexBound(s);
    out.reserve(bound);
    for (const AnnotShape& s : shapes) {
        switch (s.kind) {
            case kShapeRect:
                appendRect(s, out);
                break;
            case kShapeEllipse:
                appendEllipse(s, out);
                break;
            case kShapeLine:
                if (s.stroke.a > 0) appendSegmentQuad(s.ax, s.ay, s.bx, s.by, s.strokeW, s.stroke, out);
                break;
            case kShapeArrow: {
                // The break leaves only the switch; the loop goes on with the next shape.
                if (!(s.stroke.a > 0)) break;
                const uint32_t sc = GeomVertexGPU::packColor(s.stroke);
                appendSegmentQuad(s.ax, s.ay, s.bx, s.by, s.strokeW, sc, out);
                // Fewer than three head points enclose nothing, so the arrow keeps its shaft
                // alone.
                if (s.head.size() < 6) break;
                const std::vector<Float2> head = pairs(s.head);
                // A fan from the first head point: four points give (0, 1, 2) and (0, 2, 3). This
                // covers the outline exactly when it is convex.
                for (size_t k = 1; k + 1 < head.size(); ++k) appendTriangle(head[0], head[k], head[k + 1], sc, out);
                break;
            }
            case kShapePolygon:
                appendPolygon(s, out);
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace AnnotGeometryBuilder
