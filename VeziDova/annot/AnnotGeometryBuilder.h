#pragma once
// Flat-coloured triangles for the layout objects of a page: stroke bands,
// round joins and caps, glow bands. Every vertex is a GeomVertexGPU read three
// at a time, without an index buffer or a winding rule. All functions are pure
// and single precision; any thread may call them.

#include <span>
#include <vector>

#include "VeziDova/plot/GPUVertex.h"

namespace AnnotGeometryBuilder {

// One straight piece of a stroke: the segment (x0, y0)–(x1, y1) widened to
// `width` as the two triangles (p0 + n, p0 − n, p1 + n), (p1 + n, p0 − n,
// p1 − n), n being the left normal at half the width. Nothing for a segment
// of 1e-4 or shorter (or one whose length is not a number).
void appendSegmentQuad(float x0, float y0, float x1, float y1, float width, Float4 color,
                       std::vector<GeomVertexGPU>& vertices);
void appendSegmentQuad(float x0, float y0, float x1, float y1, float width, uint32_t packedColor,
                       std::vector<GeomVertexGPU>& vertices);

// Round joins at the inner vertices (every vertex when closed) and, for an
// open line, round caps at both ends, as wedges of at most π/5 around each
// point. Nothing for fewer than 2 points or a radius of 0.01 or less.
void joinGeometry(std::span<const Float2> points, bool closed, float radius, Float4 color,
                  std::vector<GeomVertexGPU>& vertices);

// A glow band from the edge of a stroke of `width` outward by `spread`,
// fading from `color` to its alpha × max(1 − fade, 0). Closed rings glow on
// the outside only; open lines on both sides and round their ends. The
// stroke's own strip is left for the caller to draw.
std::vector<GeomVertexGPU> strokeTriangles(std::span<const Float2> points, bool closed, float width, float spread,
                                           float fade, Float4 color);

}  // namespace AnnotGeometryBuilder
