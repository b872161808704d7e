#pragma once
// The pieces the annotation band of a layout tile is made of: fills (a fan
// about the average point, or ear clipping), gradient colouring of fill
// vertices, polyline strokes with dashes, the gloss halo, the flattening of
// Bézier paths and the centres that polygons and paths turn about. Positions
// are design pixels; every triangle is three consecutive vertices with its
// colour packed per vertex. Pure functions, safe on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/GPUVertex.h"

// The straight piece a → b widened to `width`: the triangles a + n, b + n,
// b − n and a + n, b − n, a − n, n the left normal at half the width, ends
// square and flush with a and b. Nothing for a piece of 1e-4 or shorter.
void appendFlushSegmentQuad(Float2 a, Float2 b, float width, uint32_t packedColor,
                            std::vector<GeomVertexGPU>& vertices);

// Triangles (c, p[i], p[i + 1 mod n]) about the average c of the points;
// nothing for fewer than 3 points.
void appendFanFill(std::span<const Float2> ring, Float4 color, std::vector<GeomVertexGPU>& vertices);

// The same fan coloured from a gradient laid out in the unrotated shape:
// positions are the given (turned) points, colours come from the points
// turned back by `rotationDeg` about `center`, so the gradient turns with
// the object. Nothing for 2 points or fewer.
void appendGradientFanFill(std::span<const Float2> ring, const Gradient& gradient, float rotationDeg, Float2 center,
                           std::vector<GeomVertexGPU>& vertices);

// Ear-clipped triangles of the ring in one colour; nothing for 2 points or
// fewer.
void appendTriangulatedFill(std::span<const Float2> ring, Float4 color, std::vector<GeomVertexGPU>& vertices);

// Ear-clipped triangles coloured from a gradient as for the gradient fan.
void appendGradientTriangulatedFill(std::span<const Float2> ring, const Gradient& gradient, float rotationDeg,
                                    Float2 center, std::vector<GeomVertexGPU>& vertices);

// Where a point of the unrotated box (minX, minY, width, height) lies on the
// gradient, not clamped: along the angle's direction for linear gradients
// (0 at the first corner reached, 1 at the last), by distance from the centre
// over the radius for radial ones.
float gradientParameter(const Gradient& gradient, Float2 point, float minX, float minY, float width, float height);

// The entry of a 256-entry RGBA8 colour table nearest to t (clamped; t not a
// number takes the last entry), as four floats 0…1. A table shorter than
// 1,024 bytes gives transparent black.
Float4 gradientLUTColor(std::span<const uint8_t> table, float t);

// Segment quads along the polyline (and its closing edge when closed),
// dashed when the style has a pattern at this width, the pattern running on
// across vertices. No joins. Nothing for fewer than 2 points or a width not
// above 0.
void appendPolylineStroke(std::span<const Float2> points, bool closed, float width, Float4 color,
                          std::vector<GeomVertexGPU>& vertices, std::optional<std::string_view> dashStyle);
// The same, the quads `drawnWidth` wide and the dashes those of `width`.
void appendPolylineStroke(std::span<const Float2> points, bool closed, float width, float drawnWidth, Float4 color,
                          std::vector<GeomVertexGPU>& vertices, std::optional<std::string_view> dashStyle);

// The object's gloss as a glow band around the outline, for a stroke of
// `lineWidthPt` points. Nothing without a gloss or with fewer than 2 points.
void appendGlossHalo(std::vector<GeomVertexGPU>& vertices, const Annotation& annotation,
                     std::span<const Float2> points, bool closed, double lineWidthPt);

// The path as a point list: "M" and "L" add their point, "C" adds 12 points
// along the cubic (only its end when the control polygon is shorter than
// 0.001); other commands add nothing. The current point starts at (0, 0).
std::vector<Float2> bezierPathToPolyline(std::span<const BezierCmd2> commands);

// The middle of the box of the entries with at least two numbers; nothing
// when no entry has two.
std::optional<Float2> pointsBoundsCenter(const std::optional<std::vector<std::vector<double>>>& points);

// The middle of the box of the complete end points and, for "C" commands in
// either case, the complete control points; nothing when none counts.
std::optional<Float2> bezierCommandsBoundsCenter(const std::vector<BezierCmd2>& commands);
