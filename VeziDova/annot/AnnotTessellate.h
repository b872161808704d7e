#pragma once
// The geometry of a layout object as lists of points: outline rings of
// rectangles, ellipses, polygons and Bézier paths with the object's rotation
// applied, the ellipse segment count for a zoom, point rotation, and the shaft
// and head polygons of arrows. Tile building, the annotation store, the hit
// shapes, the exporters and the handle code all take these from here, so that
// what is drawn, hit and exported turns and bends identically.
//
// Everything is single precision (it goes to the GPU) and pure: safe on any
// thread, no state.

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

namespace AnnotTessellate {

// π as a 32-bit float rounded toward zero. Adjust handles and drawn outlines
// both turn through turnFor(), so they agree to the bit.
inline constexpr float kPi = 3.1415925f;
static_assert(std::bit_cast<uint32_t>(kPi) == 0x40490FDAu);

enum class ShapeKind { rect, ellipse, line, arrow, polygon, bezier };

// One path command. `op` is 'M', 'L' or 'C'; flatteners ignore anything else.
struct BezierCmd {
    char op = 'M';
    float x = 0;
    float y = 0;
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    bool hasC = false;  // the control points count for the rotation centre
    bool operator==(const BezierCmd&) const = default;
};

// What the ring builders need of one object.
struct RingInput {
    ShapeKind kind = ShapeKind::rect;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    std::vector<Float2> points;
    std::vector<BezierCmd> commands;
    bool closed = false;
    float rotation = 0;  // degrees about ringCenter
    float zoom = 1;
};

// One arrow with one head.
struct ArrowGeom {
    Float2 shaftStart;
    Float2 shaftEnd;
    std::vector<Float2> head;  // 3 points (classic) or 4 (slim, with its notch)
    bool operator==(const ArrowGeom&) const = default;
};

// An arrow with 0, 1 or 2 heads, the start head first.
struct Arrow {
    Float2 shaftStart;
    Float2 shaftEnd;
    std::vector<std::vector<Float2>> heads;
    bool operator==(const Arrow&) const = default;
};

struct HeadEnds {
    bool start = false;
    bool end = true;
    bool operator==(const HeadEnds&) const = default;
};

// The cosine and sine of a turn by `degrees`: a = degrees × π ÷ 180 in single
// precision, multiplied before dividing.
struct Turn {
    float cos = 1;
    float sin = 0;
};
Turn turnFor(float degrees);

// The point at t of the cubic curve p0 p1 p2 p3, in single precision with the
// Bernstein weights formed left to right, so every flattener gets the same bits.
inline Float2 cubicAt(Float2 p0, Float2 p1, Float2 p2, Float2 p3, float t) {
    const float u = 1.0f - t;
    const float b0 = u * u * u;
    const float b1 = 3.0f * u * u * t;
    const float b2 = 3.0f * u * t * t;
    const float b3 = t * t * t;
    return {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
}

// p turned about c: (c.x + cos·dx − sin·dy, c.y + sin·dx + cos·dy).
inline Float2 turnPoint(Float2 p, Turn t, Float2 c) {
    const float dx = p.x - c.x;
    const float dy = p.y - c.y;
    return {c.x + t.cos * dx - t.sin * dy, c.y + t.sin * dx + t.cos * dy};
}

// The points turned by `degrees` about (cx, cy). An angle of exactly 0 hands
// the list back untouched.
std::vector<Float2> rotatePoints(std::vector<Float2> points, float degrees, float cx, float cy);

// Chords that keep the sagitta within 0.3 units of the zoomed view: 8…96.
int64_t ellipseSegmentCount(float rx, float ry, float zoom);

Float2 ringCenter(const RingInput& input);

// One raw ring (ellipses always 96 points, no clean-up), rotated.
std::vector<Float2> ring(const RingInput& input);

// Clean rings (one per subpath of a Bézier path), ellipses sized to the zoom,
// rotated.
std::vector<std::vector<Float2>> rings(const RingInput& input);

// The whole path as one polyline, 24 points per cubic.
std::vector<Float2> polylineFromCommands(std::span<const BezierCmd> commands);

// One polyline per subpath, cubics cut by the length of their control polygon.
std::vector<std::vector<Float2>> subpathsFromCommands(std::span<const BezierCmd> commands);

// Consecutive coincident points merged (within 1e-7); when closed, a last
// point that repeats the first is dropped too.
std::vector<Float2> dedupeRing(std::span<const Float2> points, bool closed);

// An annotation's "arrowHead" setting: absent → end only, "start" → start
// only, "both" → both; anything else → end only.
HeadEnds arrowHeadEnds(std::optional<std::string_view> setting);

// The arrow from `from` to `to` with one head, at the start or at the end.
ArrowGeom arrowHeadGeometry(Float2 from, Float2 to, bool headAtStart, std::string_view style, float scale,
                            float lineWidth);

// The arrow from start to end with the heads asked for.
Arrow arrowGeometry(Float2 start, Float2 end, bool headAtStart, bool headAtEnd, std::string_view style, float scale,
                    float lineWidth);
inline Arrow buildArrow(Float2 start, Float2 end, bool headAtStart, bool headAtEnd, std::string_view style,
                        float scale, float lineWidth) {
    return arrowGeometry(start, end, headAtStart, headAtEnd, style, scale, lineWidth);
}

// One head with its tip at `tip`, pointing away from `tail`; `stop` is where
// the shaft ends inside or at the base of the head.
struct Head {
    std::vector<Float2> polygon;
    Float2 stop;
};
Head arrowHead(Float2 tip, Float2 tail, std::string_view style, float scale, float lineWidth);

}  // namespace AnnotTessellate
