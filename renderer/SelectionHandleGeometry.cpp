/*
 * Turns rectangle frames and closed point loops into flat-coloured quads, packing the colour once
 * and leaving the choice of drawable edges to appendEdge, so the result can hold fewer vertices
 * than were reserved.
 */
#include "renderer/SelectionHandleGeometry.h"

#include <cmath>

#include "VeziDova/annot/AnnotGeometryBuilder.h"

namespace {

bool finite(Float2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void appendEdge(std::vector<GeomVertexGPU>& out, Float2 a, Float2 b, float width, uint32_t packed) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Negated so that a NaN length is dropped too; it also keeps the divisions below away from
    // zero.
    if (!(length > 1e-4f)) return;
    const float half = width / 2;
    // For an edge from (0, 0) to (10, 0) of width 2 this is (0, 1), so the quad reaches from y -1
    // to y 1.
    const Float2 n(-dy / length * half, dx / length * half);
    // A rectangle from a damaged file must not put a vertex at infinity.
    if (!finite(a) || !finite(b) || !finite(n)) return;
    AnnotGeometryBuilder::appendQuad(Float2(a.x + n.x, a.y + n.y), Float2(b.x + n.x, b.y + n.y),
                                     Float2(b.x - n.x, b.y - n.y), Float2(a.x - n.x, a.y - n.y), packed, packed, out);
}

}  // namespace

std::vector<GeomVertexGPU> buildSelectionHandleGeometry(const std::vector<OutlineRect>& rects, Float4 color,
                                                        float width) {
    const uint32_t packed = GeomVertexGPU::packColor(color);
    std::vector<GeomVertexGPU> out;
    // Four edges per rectangle, six vertices per edge.
    out.reserve(rects.size() * 24);
    for (const OutlineRect& r : rects) {
        // A rectangle of zero height keeps its top and bottom edges, which coincide, and loses the
        // two sides.
        const Float2 topLeft(r.x, r.y), topRight(r.x + r.w, r.y);
        const Float2 bottomRight(r.x + r.w, r.y + r.h), bottomLeft(r.x, r.y + r.h);
        appendEdge(out, topLeft, topRight, width, packed);
        appendEdge(out, topRight, bottomRight, width, packed);
        appendEdge(out, bottomRight, bottomLeft, width, packed);
        appendEdge(out, bottomLeft, topLeft, width, packed);
    }
    return out;
}

std::vector<GeomVertexGPU> buildHandleMarkerGeometry(const std::vector<Float2>& points, Float4 color, float width) {
    std::vector<GeomVertexGPU> out;
    if (points.size() < 2) return out;
    const uint32_t packed = GeomVertexGPU::packColor(color);
    out.reserve(points.size() * 6);
    // The modulo closes the loop: of three points, the last edge joins point 2 to point 0.
    for (size_t i = 0; i < points.size(); ++i)
        appendEdge(out, points[i], points[(i + 1) % points.size()], width, packed);
    return out;
}
