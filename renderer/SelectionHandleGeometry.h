#pragma once
// Thin outlines for the selection overlay and the sheet highlights: frames of
// axis-aligned rectangles and closed outlines through points, as flat-coloured
// triangles in design pixels. The callers pick the colour and the line width
// (usually a screen-constant width divided by the zoom).
//
// Every edge is one quad centred on it, two triangles a + n, b + n, b − n and
// a + n, b − n, a − n with n the left normal at half the width. The quads end
// exactly at the corners, without joins. Edges of 1e-4 or shorter, and edges
// that would give a vertex that is not finite, are left out.

#include <vector>

#include "VeziDova/model/GPUVertex.h"

// A rectangle by its origin and size, in design pixels.
struct OutlineRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool operator==(const OutlineRect&) const = default;
};

// Per rectangle, in list order, its top, right, bottom and left edges.
std::vector<GeomVertexGPU> buildSelectionHandleGeometry(const std::vector<OutlineRect>& rects, Float4 color,
                                                        float width);

// The edges p[i] → p[i + 1], the last one back to the first point. Two points
// draw their segment twice, once each way; fewer draw nothing.
std::vector<GeomVertexGPU> buildHandleMarkerGeometry(const std::vector<Float2>& points, Float4 color, float width);
