#pragma once
// Flat-coloured triangles for the layout objects of a page: rectangles,
// ellipses, lines, arrows and polygons with fills and strokes, fill
// triangulation, stroke bands, round joins and caps, glow bands, and the
// stencil-and-cover form of paths with gradient rasters. Every vertex is a
// GeomVertexGPU read three at a time, without an index buffer or a winding
// rule. All functions are pure and single precision and may run on any
// thread; the unit-circle cache is built once, under a one-time guard, and
// only read afterwards.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

namespace AnnotGeometryBuilder {

// Three indices into the caller's point list.
using Triangle = std::array<int64_t, 3>;

// The fill triangles of one ring without holes, by ear clipping (EarClipper.h)
// with a fan fallback; indices refer to `points`. Consecutive and closing
// duplicates are dropped and a clockwise ring is reversed first. Degenerate
// rings give fewer triangles or none. `usedFanFallback`, when given, tells
// whether the fan fallback emitted triangles.
std::vector<Triangle> triangulateFill(std::span<const Float2> points, bool* usedFanFallback = nullptr);

// Σ x_i·y_(i+1) − x_(i+1)·y_i over the listed points, closing edge included.
float shoelaceSum(std::span<const Float2> points, std::span<const int64_t> indices);

// The box (x0, y0)–(x1, y1) as the triangles (top-left, top-right,
// bottom-right) and (top-left, bottom-right, bottom-left).
void appendBox(float x0, float y0, float x1, float y1, uint32_t packedColor, std::vector<GeomVertexGPU>& vertices);

// The triangle (a, b, c) in one colour.
void appendTriangle(Float2 a, Float2 b, Float2 c, uint32_t packedColor, std::vector<GeomVertexGPU>& vertices);

// The quad a b c d as the triangles (a, b, c) and (a, c, d); a and b take
// the first colour, c and d the second, so a band can fade across its width.
void appendQuad(Float2 a, Float2 b, Float2 c, Float2 d, uint32_t colorAB, uint32_t colorCD,
                std::vector<GeomVertexGPU>& vertices);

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

// One drawing object in pixel space. `kind`: 0 rectangle, 1 ellipse, 2 line,
// 3 arrow, 4 polygon; any other value draws nothing. A colour with alpha 0 or
// less is absent.
struct AnnotShape {
    int64_t kind = 0;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    float ax = 0;
    float ay = 0;
    float bx = 0;
    float by = 0;
    std::vector<float> head;  // arrow head polygon, x0, y0, x1, y1, …
    std::vector<float> pts;   // polygon points, x0, y0, x1, y1, …
    bool closed = false;
    Float4 fill;
    Float4 stroke;
    float strokeW = 0;
    int64_t segs = 0;  // ellipse segments; fewer than 13 draw 12
    bool operator==(const AnnotShape&) const = default;
};

inline constexpr int64_t kShapeRect = 0;
inline constexpr int64_t kShapeEllipse = 1;
inline constexpr int64_t kShapeLine = 2;
inline constexpr int64_t kShapeArrow = 3;
inline constexpr int64_t kShapePolygon = 4;

// The triangles of every shape in order: per shape its fill, then its stroke.
std::vector<GeomVertexGPU> build(std::span<const AnnotShape> shapes);

void appendRect(const AnnotShape& shape, std::vector<GeomVertexGPU>& vertices);
void appendEllipse(const AnnotShape& shape, std::vector<GeomVertexGPU>& vertices);
void appendPolygon(const AnnotShape& shape, std::vector<GeomVertexGPU>& vertices);

// The n points (cos θi, sin θi), θi = i/n · 2π with the single-precision π.
std::vector<Float2> unitCircle(int64_t n);

// Entries 6, 10, 12, 16…64 and 96 hold their circles, every other entry is
// empty. Built on first use, once per process, whichever thread comes first.
using UnitCircleTable = std::array<std::vector<Float2>, 97>;
const UnitCircleTable& unitCircleCache();

// A path for stencil-and-cover drawing: stencil triangles mark the covered
// pixels, the cover quad paints them once, so self-overlapping fills and
// translucent strokes whose bands and joins overlap are painted once per pixel.
struct AnnotPath {
    std::vector<GeomVertexGPU> fillStencil;
    std::vector<GeomVertexGPU> fillCover;
    std::vector<GeomVertexGPU> strokeStencil;
    std::vector<GeomVertexGPU> strokeCover;
    bool hasFill = false;
    bool hasStroke = false;
    bool operator==(const AnnotPath&) const = default;
};

AnnotPath buildPath(std::span<const Float2> points, bool closed, Float4 fill, Float4 stroke, float strokeW);

// A linear gradient from a (ramp position 0) to b (position 1), or a focal
// radial one from the focus f to the circle about c; vertical distances from
// c are divided by `aspect`. `alpha` scales the ramp's alpha.
struct GradientSpec {
    bool radial = false;
    float ax = 0;
    float ay = 0;
    float bx = 0;
    float by = 0;
    float cx = 0;
    float cy = 0;
    float fx = 0;
    float fy = 0;
    float radius = 0;
    float aspect = 1;
    float alpha = 1;
    bool operator==(const GradientSpec&) const = default;
};

// Rasters larger than this many pixels come back empty: a gradient box blown
// up by a hostile file must not allocate without bound.
inline constexpr int64_t kMaxGradientPixels = int64_t{64} * 1024 * 1024;

// An RGBA8 image of cols × rows pixels (each at least 1) covering the pixel
// rectangle (x0, y0, width, height), from a ramp of 256 RGBA entries. A ramp
// of fewer than 1024 bytes gives a transparent image. A ramp position that is
// not a number takes entry 0; infinite ones clamp to the ends.
std::vector<uint8_t> rasterizeGradient(const GradientSpec& gradient, std::span<const uint8_t> ramp, float x0, float y0,
                                       float width, float height, int64_t cols, int64_t rows);

}  // namespace AnnotGeometryBuilder
