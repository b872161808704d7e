/*
 * Turns rectangles, outlines, segments, ellipses and polygons into loose triangles at the end of a
 * caller's vertex list. The public appenders reject bad input, pack the colour and pass the
 * geometry to a few internal helpers, which build strokes, rim points and centroid fans and write
 * three vertices per triangle. As triangles are only appended, call order is paint order.
 * tintGeomVertices differs: it rewrites colours already in the list, so it has to run after the
 * control has been drawn.
 */
#include "renderer/UIPrimitives.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "renderer/ChromeHelpers.h"

namespace {

// The angle steps are taken in single precision so rim points match the other
// drawers of the same shapes to the bit.
constexpr float kPi = 3.14159274f;

bool finite(float v) { return std::isfinite(v); }

template <typename... T>
bool allFinite(T... v) {
    return (finite(v) && ...);
}

void pushTriangle(std::vector<GeomVertexGPU>& verts, Float2 a, Float2 b, Float2 c, uint32_t packed) {
    verts.emplace_back(a, packed);
    verts.emplace_back(b, packed);
    verts.emplace_back(c, packed);
}

// The offset n is the segment direction turned by a quarter and scaled to half the width. From (0,
// 0) to (10, 0) with width 2, k is 0.1 and n is (0, 1), so the quad spans y from -1 to 1.
void lineQuad(std::vector<GeomVertexGPU>& verts, Float2 p0, Float2 p1, float width, uint32_t packed) {
    const float dx = p1.x - p0.x;
    const float dy = p1.y - p0.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Dividing by a length near 0 would blow up the offset. The negated comparison also catches
    // NaN, and the second test catches a length that overflowed to infinity between finite end
    // points.
    if (!(len > 0.001f) || !finite(len)) return;
    const float k = width / 2 / len;
    const float nx = -dy * k;
    const float ny = dx * k;
    const Float2 a{p0.x + nx, p0.y + ny};
    const Float2 b{p1.x + nx, p1.y + ny};
    const Float2 c{p1.x - nx, p1.y - ny};
    const Float2 d{p0.x - nx, p0.y - ny};
    pushTriangle(verts, a, b, c, packed);
    pushTriangle(verts, a, c, d, packed);
}

// Caps the upper end only; callers turn away counts below 1 first.
int clampSegments(int count) { return std::min(count, kMaxUISegmentCount); }

// Rim point i of `count` around an ellipse; point 0 is (cx + rx, cy).
Float2 rimPoint(float cx, float cy, float rx, float ry, int i, int count) {
    if (i == 0) return {cx + rx, cy};
    // The closing point, i = count, is computed from its angle instead of reusing point 0, so a
    // full turn meets its start only to within float rounding.
    const float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(count);
    return {cx + rx * std::cos(t), cy + ry * std::sin(t)};
}

// One bad point rejects the whole polygon, since dropping just that point would change the shape.
bool pointsFinite(const std::vector<Float2>& points) {
    return std::all_of(points.begin(), points.end(), [](Float2 p) { return finite(p.x) && finite(p.y); });
}

// Fans n triangles from the mean of the points, including the one that wraps from the last point
// to the first. The result covers the shape only if the mean sees the whole outline, as it does
// for a convex one.
void fanAroundCentroid(std::vector<GeomVertexGPU>& verts, const std::vector<Float2>& outline, uint32_t packed) {
    const size_t n = outline.size();
    if (n < 3) return;
    double sx = 0, sy = 0;
    for (const Float2& p : outline) {
        sx += p.x;
        sy += p.y;
    }
    const Float2 c{static_cast<float>(sx / static_cast<double>(n)), static_cast<float>(sy / static_cast<double>(n))};
    verts.reserve(verts.size() + 3 * n);
    for (size_t i = 0; i < n; ++i) pushTriangle(verts, c, outline[i], outline[(i + 1) % n], packed);
}

// Twice the signed area of the triangle o, a, b. With y down, (0, 0), (1, 0), (0, 1) gives +1, so
// a positive value means clockwise on screen.
double cross(Float2 o, Float2 a, Float2 b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

}  // namespace

void appendUIRect(std::vector<GeomVertexGPU>& verts, float x, float y, float w, float h, Float4 color) {
    // The negated test turns away a NaN size together with zero and negative ones.
    if (!(w > 0 && h > 0) || !allFinite(x, y, w, h)) return;
    const uint32_t packed = GeomVertexGPU::packColor(color);
    pushTriangle(verts, {x, y}, {x + w, y}, {x + w, y + h}, packed);
    pushTriangle(verts, {x, y}, {x + w, y + h}, {x, y + h}, packed);
}

void appendRectOutline(std::vector<GeomVertexGPU>& verts, float x, float y, float w, float h, float lineWidth,
                       Float4 color) {
    if (!allFinite(x, y, w, h, lineWidth)) return;
    const uint32_t packed = GeomVertexGPU::packColor(color);
    // The quads end flush with the corners, so the outer square of half a line width at each
    // corner stays uncovered.
    lineQuad(verts, {x, y}, {x + w, y}, lineWidth, packed);
    lineQuad(verts, {x + w, y}, {x + w, y + h}, lineWidth, packed);
    lineQuad(verts, {x + w, y + h}, {x, y + h}, lineWidth, packed);
    lineQuad(verts, {x, y + h}, {x, y}, lineWidth, packed);
}

void appendRectOutlineGeom(std::vector<GeomVertexGPU>& verts, float x, float y, float w, float h, float thickness,
                           Float4 color) {
    // The bands overlap in the four corner squares, which are therefore painted twice; this shows
    // only with a translucent colour.
    appendUIRect(verts, x, y, w, thickness, color);
    appendUIRect(verts, x, y + h - thickness, w, thickness, color);
    appendUIRect(verts, x, y, thickness, h, color);
    appendUIRect(verts, x + w - thickness, y, thickness, h, color);
}

void appendLineQuad(std::vector<GeomVertexGPU>& verts, float x0, float y0, float x1, float y1, float lineWidth,
                    Float4 color) {
    if (!allFinite(x0, y0, x1, y1, lineWidth)) return;
    lineQuad(verts, {x0, y0}, {x1, y1}, lineWidth, GeomVertexGPU::packColor(color));
}

void appendFilledCircle(std::vector<GeomVertexGPU>& verts, float cx, float cy, float r, Float4 color, int count) {
    appendFilledEllipse(verts, cx, cy, r, r, color, count);
}

void appendFilledEllipse(std::vector<GeomVertexGPU>& verts, float cx, float cy, float rx, float ry, Float4 color,
                         int count) {
    // Has to precede the reserve, where a negative count cast to size_t would become enormous.
    if (count < 1 || !allFinite(cx, cy, rx, ry)) return;
    count = clampSegments(count);
    const uint32_t packed = GeomVertexGPU::packColor(color);
    verts.reserve(verts.size() + 3 * static_cast<size_t>(count));
    Float2 prev = rimPoint(cx, cy, rx, ry, 0, count);
    for (int i = 1; i <= count; ++i) {
        const Float2 cur = rimPoint(cx, cy, rx, ry, i, count);
        pushTriangle(verts, {cx, cy}, prev, cur, packed);
        prev = cur;
    }
}

void appendCircleRing(std::vector<GeomVertexGPU>& verts, float cx, float cy, float rx, float ry, float lineWidth,
                      Float4 color, int count) {
    if (count < 1 || !allFinite(cx, cy, rx, ry, lineWidth)) return;
    count = clampSegments(count);
    const uint32_t packed = GeomVertexGPU::packColor(color);
    // An upper bound: chords of 0.001 or shorter add no vertices.
    verts.reserve(verts.size() + 6 * static_cast<size_t>(count));
    Float2 prev = rimPoint(cx, cy, rx, ry, 0, count);
    for (int i = 1; i <= count; ++i) {
        const Float2 cur = rimPoint(cx, cy, rx, ry, i, count);
        lineQuad(verts, prev, cur, lineWidth, packed);
        prev = cur;
    }
}

void appendConvexPolygon(std::vector<GeomVertexGPU>& verts, const std::vector<Float2>& points, Float4 color) {
    const size_t n = points.size();
    if (n < 3 || !pointsFinite(points)) return;
    const uint32_t packed = GeomVertexGPU::packColor(color);
    verts.reserve(verts.size() + 3 * (n - 2));
    // Five points give (0, 1, 2), (0, 2, 3) and (0, 3, 4), so the choice of first point decides
    // whether a concave shape is covered.
    for (size_t i = 0; i + 2 < n; ++i) pushTriangle(verts, points[0], points[i + 1], points[i + 2], packed);
}

void appendEarClippedPolygon(std::vector<GeomVertexGPU>& verts, const std::vector<Float2>& points, Float4 color) {
    const size_t n = points.size();
    if (n < 3 || n > kMaxEarClipPoints || !pointsFinite(points)) return;
    constexpr double eps = 1e-5;
    const uint32_t packed = GeomVertexGPU::packColor(color);

    std::vector<size_t> idx(n);
    std::iota(idx.begin(), idx.end(), size_t{0});
    // The shoelace sum is twice the signed area. The square (0, 0), (1, 0), (1, 1), (0, 1) gives
    // +2; a negative sum reverses the index list, so that convex corners have a positive cross
    // product below.
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        const Float2 a = points[i];
        const Float2 b = points[(i + 1) % n];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    if (area < 0) std::reverse(idx.begin(), idx.end());

    // Every pass cuts one ear and drops its tip from idx, then searches again from the start
    // because the neighbours' angles have changed. The loop thus ends after at most n - 3 passes.
    while (idx.size() > 3) {
        const size_t m = idx.size();
        bool clipped = false;
        for (size_t i = 0; i < m; ++i) {
            const size_t ia = idx[(i + m - 1) % m];
            const size_t ib = idx[i];
            const size_t ic = idx[(i + 1) % m];
            const Float2 A = points[ia], B = points[ib], C = points[ic];
            // Skips reflex and flat corners: going from (1, 5.5) over (10, 5.5) to (10, 2) gives
            // -31.5, a notch that cannot be an ear.
            if (!(cross(A, B, C) > eps)) continue;
            bool blocked = false;
            for (size_t k : idx) {
                if (k == ia || k == ib || k == ic) continue;
                const Float2 P = points[k];
                // Only a point strictly inside the candidate blocks it. Points on its edges,
                // including duplicates of its corners, do not.
                if (cross(A, B, P) > eps && cross(B, C, P) > eps && cross(C, A, P) > eps) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) continue;
            pushTriangle(verts, A, B, C, packed);
            idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        // No remaining corner qualifies, for instance because the points are collinear. Without
        // this exit the loop would never end.
        if (!clipped) return;
    }
    pushTriangle(verts, points[idx[0]], points[idx[1]], points[idx[2]], packed);
}

void appendButtonFace(std::vector<GeomVertexGPU>& verts, float x, float y, float w, float h, Float4 color,
                      float cornerRadius) {
    if (!allFinite(x, y, w, h, cornerRadius)) return;
    // Exact float comparison: a colour that is merely close to the accent gets the rim.
    const bool selected = color.r == LT::accent.r && color.g == LT::accent.g && color.b == LT::accent.b;
    if (selected) {
        if (w > 0 && h > 0)
            fanAroundCentroid(verts, roundedRectOutline(x, y, w, h, cornerRadius), GeomVertexGPU::packColor(color));
        return;
    }
    if (w > 0 && h > 0)
        fanAroundCentroid(verts, roundedRectOutline(x, y, w, h, cornerRadius), GeomVertexGPU::packColor(LT::border));
    // The rim is what the smaller face leaves visible of the border shape beneath it. A 20 x 10
    // button with radius 4 gets an 18 x 8 face with radius 3; at 2 pixels or less in either
    // direction only the border colour remains.
    if (w - 2 > 0 && h - 2 > 0)
        fanAroundCentroid(verts, roundedRectOutline(x + 1, y + 1, w - 2, h - 2, std::max(cornerRadius - 1, 0.0f)),
                          GeomVertexGPU::packColor(color));
}

// Pass as start the list size noted before the control was drawn. The wash compounds: two calls
// with 0.4 keep 0.16 of the original contrast.
void tintGeomVertices(std::vector<GeomVertexGPU>& verts, size_t start, float amount) {
    if (start >= verts.size() || !finite(amount)) return;
    const Float4 face = LT::buttonFace;
    for (size_t i = start; i < verts.size(); ++i) {
        const Float4 old = GeomVertexGPU::unpackColor(verts[i].packedColor);
        // With amount 0.4, a channel of 0.15 becomes 0.99 + 0.4 * (0.15 - 0.99) = 0.654.
        const Float4 washed{face.r + amount * (old.r - face.r), face.g + amount * (old.g - face.g),
                            face.b + amount * (old.b - face.b), old.a};
        verts[i].packedColor = GeomVertexGPU::packColor(washed);
    }
}
