#pragma once
// Flat-coloured triangle appenders for every custom-drawn surface (panels,
// chrome, overlays, vector icons). Each appends whole triangles (three
// vertices, no index buffer) to a list the caller owns and later uploads;
// none removes or reorders vertices, and none keeps state.
//
// Coordinates are pixels of the target surface, x right, y down; callers
// scale their design sizes by dpi/96 before calling. Every vertex of one
// primitive carries the same packed colour.
//
// Degenerate or non-finite input appends nothing: callers draw from user
// documents, so a NaN width must not turn into a screenful of garbage.

#include <cstddef>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/MacColor.h"

// The fixed colours of icons, toolbar buttons and text fields.
namespace LT {
inline constexpr Float4 iconFill{0.667f, 1.0f, 1.0f, 1.0f};
inline constexpr Float4 handle{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Float4 highlight{1.0f, 0.8f, 0.0f, 1.0f};
inline constexpr Float4 iconBlue{0.0f, 0.478f, 1.0f, 1.0f};
inline constexpr Float4 iconGreen{0.0f, 0.667f, 0.0f, 1.0f};
inline constexpr Float4 iconOrange{1.0f, 0.584f, 0.0f, 1.0f};
inline constexpr Float4 ink{0.15f, 0.15f, 0.15f, 1.0f};
inline constexpr Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Float4 buttonFace{0.99f, 0.99f, 0.99f, 1.0f};
inline constexpr Float4 border{0.75f, 0.75f, 0.75f, 1.0f};
// Equal to the application accent, which the toolbar passes for selected
// buttons; appendButtonFace recognises it to leave the rim off.
inline constexpr Float4 accent = MacColor::accent;
}  // namespace LT

// Segment counts above this are drawn with this many segments: the callers
// pass 12 or 20, and a corrupt count must not allocate gigabytes.
inline constexpr int kMaxUISegmentCount = 4096;

// The ear clipper is cubic in the worst case; outlines with more points than
// this are not drawn (icon outlines have at most a few dozen).
inline constexpr size_t kMaxEarClipPoints = 512;

// Two triangles (x, y), (x + w, y), (x + w, y + h) and (x, y), (x + w, y + h),
// (x, y + h); nothing unless w > 0 and h > 0.
void appendUIRect(std::vector<GeomVertexGPU>& verts, float x, float y, float w, float h, Float4 color);

// Four line quads centred on the edges, in the order top, right, bottom,
// left; edges of 0.001 or shorter are skipped.
void appendRectOutline(std::vector<GeomVertexGPU>& verts, float x, float y, float w, float h, float lineWidth,
                       Float4 color);

// The outline as bands of the thickness lying inside the rectangle: top and
// bottom (x, y, w, t), (x, y + h − t, w, t), then left and right (x, y, t, h),
// (x + w − t, y, t, h); each band drawn as appendUIRect draws it.
void appendRectOutlineGeom(std::vector<GeomVertexGPU>& verts, float x, float y, float w, float h, float thickness,
                           Float4 color);

// A quad of the given width centred on the segment, square ends flush with the
// end points, as (P0 + n, P1 + n, P1 - n), (P0 + n, P1 - n, P0 - n); nothing
// when the segment is 0.001 long or shorter.
void appendLineQuad(std::vector<GeomVertexGPU>& verts, float x0, float y0, float x1, float y1, float lineWidth,
                    Float4 color);

// `count` triangles fanned from the centre, starting at (cx + r, cy). A count
// below 1 draws nothing; above kMaxUISegmentCount it is capped.
void appendFilledCircle(std::vector<GeomVertexGPU>& verts, float cx, float cy, float r, Float4 color, int count);
void appendFilledEllipse(std::vector<GeomVertexGPU>& verts, float cx, float cy, float rx, float ry, Float4 color,
                         int count);

// Up to `count` line quads between consecutive rim points of the ellipse,
// without joins.
void appendCircleRing(std::vector<GeomVertexGPU>& verts, float cx, float cy, float rx, float ry, float lineWidth,
                      Float4 color, int count);

// The fan (p0, p[i+1], p[i+2]); the caller guarantees a shape the fan covers
// (convex, or star-shaped around p0). Nothing below 3 points.
void appendConvexPolygon(std::vector<GeomVertexGPU>& verts, const std::vector<Float2>& points, Float4 color);

// Ear clipping of a simple polygon in either direction; at most n - 2
// triangles. A self-intersecting outline may stop early, keeping the
// triangles clipped so far.
void appendEarClippedPolygon(std::vector<GeomVertexGPU>& verts, const std::vector<Float2>& points, Float4 color);

// A toolbar button face: a filled rounded rectangle with a 1-pixel LT::border
// rim, or without rim when the colour is LT::accent (alpha not compared).
void appendButtonFace(std::vector<GeomVertexGPU>& verts, float x, float y, float w, float h, Float4 color,
                      float cornerRadius);

// Washes the colours of verts[start...] toward LT::buttonFace to show a
// control as disabled: amount 1 keeps them, 0 turns them into the face
// colour; alpha and positions are kept. Nothing when start is at or beyond
// the end.
void tintGeomVertices(std::vector<GeomVertexGPU>& verts, size_t start, float amount = 0.4f);
