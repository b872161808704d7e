// Stroke bands, round joins and glow bands.

#include <algorithm>
#include <cmath>
#include <optional>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotTessellate.h"

namespace AnnotGeometryBuilder {

namespace {

using AnnotTessellate::kPi;

constexpr float kTwoPi = 6.283185f;
// The end caps in joinGeometry pass a fixed count of 5 for their half turn, which is this same
// step, so changing it gives caps and joins facets of different sizes.
constexpr float kWedgeStep = 0.6283185f;   // π/5
// A whole turn comes to about 24 sectors and a half turn to about 12; the reserve in
// strokeTriangles is worked out from those counts.
constexpr float kSectorStep = 0.2617994f;  // π/12
// Compared with squared lengths before any root is taken, so it stands for an edge of 1e-7.
// kMinSegment is a plain length.
constexpr float kMinEdge2 = 1e-14f;
constexpr float kMinSegment = 1e-6f;

// The number of equal steps of at most `step` that cover `sweep`; nothing for
// a sweep that is not a number (a turn at a point that is not finite), so
// that no such value reaches an integer.
std::optional<int> stepsFor(float sweep, float step) {
    // The sign is dropped here only for counting; callers hand the signed sweep on, so a negative
    // turn still runs backwards.
    const float q = std::fabs(sweep) / step;
    if (!(q <= 64.0f)) return std::nullopt;  // NaN; finite turns stay below 2π
    // A sweep of 1.0 at the π/5 step gives q = 1.59 and so 2 steps of 0.5 each. A zero sweep still
    // counts as one step, which keeps the callers' division by the count valid.
    return std::max(1, static_cast<int>(std::ceil(q)));
}

Float2 at(Float2 c, float r, float angle) { return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)}; }

// Draws a fan of k triangles around c. The end angle of one wedge and the start angle of the next
// come from the same expression, so neighbours share exactly the same rim point and leave no
// crack.
void wedges(Float2 c, float radius, float start, float sweep, int k, uint32_t color, std::vector<GeomVertexGPU>& out) {
    for (int j = 0; j < k; ++j) {
        const float t0 = start + static_cast<float>(j) * sweep / static_cast<float>(k);
        const float t1 = start + static_cast<float>(j + 1) * sweep / static_cast<float>(k);
        appendTriangle(c, at(c, radius, t0), at(c, radius, t1), color, out);
    }
}

float length(Float2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Glow helpers: vertices at the inner radius take the inner colour, those at
// the outer radius the faded one.
struct Glow {
    float h0;
    float h1;
    uint32_t inner;
    uint32_t outer;
    // Held by reference: a Glow must not outlive the vector it appends to.
    std::vector<GeomVertexGPU>& out;

    // m must have unit length, since h0 and h1 scale it directly. With p = (0, 0), q = (10, 0), m
    // = (0, 1), h0 = 2 and h1 = 5 the band covers y from 2 to 5. The two inner corners go first,
    // matching the colour order.
    void band(Float2 p, Float2 q, Float2 m) {
        const Float2 p0{p.x + h0 * m.x, p.y + h0 * m.y};
        const Float2 q0{q.x + h0 * m.x, q.y + h0 * m.y};
        const Float2 q1{q.x + h1 * m.x, q.y + h1 * m.y};
        const Float2 p1{p.x + h1 * m.x, p.y + h1 * m.y};
        appendQuad(p0, q0, q1, p1, inner, outer, out);
    }

    // Fills a ring sector between h0 and h1. With h0 = 0 the inner edge shrinks to the centre and
    // each quad becomes a triangle.
    void arc(Float2 c, float start, float sweep) {
        const std::optional<int> k = stepsFor(sweep, kSectorStep);
        if (!k) return;
        for (int j = 0; j < *k; ++j) {
            const float t0 = start + static_cast<float>(j) * sweep / static_cast<float>(*k);
            const float t1 = start + static_cast<float>(j + 1) * sweep / static_cast<float>(*k);
            appendQuad(at(c, h0, t0), at(c, h0, t1), at(c, h1, t1), at(c, h1, t0), inner, outer, out);
        }
    }

    // The arc over the turn from normal m1 to normal m2, the short way round.
    void turn(Float2 c, Float2 m1, Float2 m2) {
        const float a1 = std::atan2(m1.y, m1.x);
        const float a2 = std::atan2(m2.y, m2.x);
        // The raw difference can go the long way round: angles 3.0 and -3.0 give -6.0, which the
        // second loop turns into about 0.283.
        float d = a2 - a1;
        // atan2 keeps both angles within ±π, so each loop runs at most once.
        while (d > kPi) d -= kTwoPi;
        while (d < -kPi) d += kTwoPi;
        arc(c, a1, (a1 + d) - a1);
    }

    // A half turn centred on `direction`: direction 0 sweeps from -π/2 to π/2.
    void cap(Float2 c, float direction) {
        const float halfPi = kPi / 2;
        arc(c, direction - halfPi, (direction + halfPi) - (direction - halfPi));
    }
};

}  // namespace

// Two triangles with square ends at the endpoints. From (0, 0) to (10, 0) at width 4 the offset is
// (0, 2), giving corners at y = 2 and y = -2 on both ends.
void appendSegmentQuad(float x0, float y0, float x1, float y1, float width, uint32_t packedColor,
                       std::vector<GeomVertexGPU>& vertices) {
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a length that is not a number is skipped too, along with
    // segments too short to have a dependable direction.
    if (!(len > 0.0001f)) return;
    const float h = width * 0.5f;
    const float nx = -dy / len * h;
    const float ny = dx / len * h;
    vertices.emplace_back(Float2{x0 + nx, y0 + ny}, packedColor);
    vertices.emplace_back(Float2{x0 - nx, y0 - ny}, packedColor);
    vertices.emplace_back(Float2{x1 + nx, y1 + ny}, packedColor);
    vertices.emplace_back(Float2{x1 + nx, y1 + ny}, packedColor);
    vertices.emplace_back(Float2{x0 - nx, y0 - ny}, packedColor);
    vertices.emplace_back(Float2{x1 - nx, y1 - ny}, packedColor);
}

void appendSegmentQuad(float x0, float y0, float x1, float y1, float width, Float4 color,
                       std::vector<GeomVertexGPU>& vertices) {
    appendSegmentQuad(x0, y0, x1, y1, width, GeomVertexGPU::packColor(color), vertices);
}

// Adds the round parts only: a fan on the outer side of each bend and, for an open line, a half
// disc at either end. The straight parts are not drawn here.
void joinGeometry(std::span<const Float2> points, bool closed, float radius, Float4 color,
                  std::vector<GeomVertexGPU>& vertices) {
    const size_t n = points.size();
    if (n < 2 || !(radius > 0.01f)) return;
    const uint32_t packed = GeomVertexGPU::packColor(color);

    auto join = [&](Float2 prev, Float2 p, Float2 next) {
        const Float2 e1{p.x - prev.x, p.y - prev.y};
        const Float2 e2{next.x - p.x, next.y - p.y};
        const float l1 = e1.x * e1.x + e1.y * e1.y;
        const float l2 = e2.x * e2.x + e2.y * e2.y;
        // A neighbour that coincides with p gives no direction, and the divisions below would be
        // by zero.
        if (l1 <= kMinEdge2 || l2 <= kMinEdge2) return;
        const float s1 = std::sqrt(l1);
        const float s2 = std::sqrt(l2);
        const Float2 u1{e1.x / s1, e1.y / s1};
        const Float2 u2{e2.x / s2, e2.y / s2};
        // The cross and dot products give the signed turn: from (1, 0) to (0, 1) they are 1 and 0,
        // so the turn is π/2.
        const float turn = std::atan2(u1.x * u2.y - u1.y * u2.x, std::clamp(u1.x * u2.x + u1.y * u2.y, -1.0f, 1.0f));
        if (!(std::fabs(turn) > 1e-5f)) return;  // straight on, or not a number
        // Starts at the first edge's normal on the outer side of the bend, so that the sweep ends
        // at the second edge's normal. For the turn from (1, 0) to (0, 1) it starts at -π/2 and
        // reaches 0 in 3 wedges.
        const float start = turn > 0 ? std::atan2(-u1.x, u1.y) : std::atan2(u1.x, -u1.y);
        const std::optional<int> k = stepsFor(turn, kWedgeStep);
        if (k) wedges(p, radius, start, turn, *k, packed, vertices);
    };

    if (closed) {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0.
        for (size_t i = 0; i < n; ++i) join(points[(i + n - 1) % n], points[i], points[(i + 1) % n]);
        return;
    }
    const Float2 first{points[1].x - points[0].x, points[1].y - points[0].y};
    if (first.x * first.x + first.y * first.y > kMinEdge2) {
        const float l = length(first);
        const Float2 u{first.x / l, first.y / l};
        // The half disc faces away from the line: for a first edge along (1, 0) it runs from π/2
        // through π to 3π/2.
        wedges(points[0], radius, std::atan2(u.x, -u.y), kPi, 5, packed, vertices);
    }
    for (size_t i = 1; i + 1 < n; ++i) join(points[i - 1], points[i], points[i + 1]);
    const Float2 last{points[n - 1].x - points[n - 2].x, points[n - 1].y - points[n - 2].y};
    if (last.x * last.x + last.y * last.y > kMinEdge2) {
        const float l = length(last);
        const Float2 v{last.x / l, last.y / l};
        // The mirror of the first cap: for a last edge along (1, 0) it runs from -π/2 through 0 to
        // π/2.
        wedges(points[n - 1], radius, std::atan2(-v.x, v.y), kPi, 5, packed, vertices);
    }
}

// Builds a glow that starts at the stroke's edge and fades over `spread`. A closed ring glows on
// its outer side only; an open line gets both sides and two caps.
std::vector<GeomVertexGPU> strokeTriangles(std::span<const Float2> points, bool closed, float width, float spread,
                                           float fade, Float4 color) {
    std::vector<GeomVertexGPU> out;
    const size_t n = points.size();
    if (n < 2 || !(spread > 0) || !(color.a > 0)) return out;
    float h0 = width / 2;
    if (h0 < 0) h0 = 0;
    const float h1 = width / 2 + spread;
    Float4 outerColor = color;
    // An alpha of 0.8 with a fade of 0.25 ends at 0.6; a fade of 1 or more ends fully transparent.
    outerColor.a = color.a * std::max(1.0f - fade, 0.0f);
    // Bands and, for a ring that turns once, a sector step per vertex plus
    // 24 for the whole turn; open lines twice that and two half-turn caps.
    // Rings that wind more grow the list.
    out.reserve(closed ? 12 * n + 144 : 24 * n + 432);
    Glow g{h0, h1, GeomVertexGPU::packColor(color), GeomVertexGPU::packColor(outerColor), out};

    auto edge = [&](size_t i, size_t j) { return Float2{points[j].x - points[i].x, points[j].y - points[i].y}; };
    // Guards the divisions by length in `outward` and `unit`; every use of those two is preceded
    // by this check.
    auto longEnough = [](Float2 d) { return !(length(d) < kMinSegment); };

    if (closed) {
        // Sums twice the signed area; only its sign is used, to learn which way the ring runs.
        float area = 0;
        for (size_t i = 0; i < n; ++i) {
            const Float2 p = points[i];
            const Float2 q = points[(i + 1) % n];
            area += p.x * q.y - q.x * p.y;
        }
        // The square (0, 0), (1, 0), (1, 1), (0, 1) sums to 2, so s is 1 and its first edge gets
        // the normal (0, -1), away from the inside. Listed the other way round, s is -1 and the
        // normals still point out.
        const float s = area > 0 ? 1.0f : -1.0f;
        auto outward = [&](Float2 d) {
            const float l = length(d);
            return Float2{s * d.y / l, s * -d.x / l};
        };
        for (size_t i = 0; i < n; ++i) {
            const Float2 d = edge(i, (i + 1) % n);
            if (longEnough(d)) g.band(points[i], points[(i + 1) % n], outward(d));
        }
        for (size_t i = 0; i < n; ++i) {
            const Float2 in = edge((i + n - 1) % n, i);
            const Float2 outE = edge(i, (i + 1) % n);
            if (longEnough(in) && longEnough(outE)) g.turn(points[i], outward(in), outward(outE));
        }
        return out;
    }

    auto unit = [](Float2 d) {
        const float l = length(d);
        return Float2{d.x / l, d.y / l};
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        const Float2 d = edge(i, i + 1);
        if (!longEnough(d)) continue;
        const Float2 u = unit(d);
        g.band(points[i], points[i + 1], {u.y, -u.x});
        g.band(points[i], points[i + 1], {-u.y, u.x});
    }
    for (size_t i = 1; i + 1 < n; ++i) {
        const Float2 d1 = edge(i - 1, i);
        const Float2 d2 = edge(i, i + 1);
        if (!longEnough(d1) || !longEnough(d2)) continue;
        const Float2 u1 = unit(d1);
        const Float2 u2 = unit(d2);
        // Both sides are swept, each between the normals its two bands used, so the arcs meet the
        // band ends.
        g.turn(points[i], {u1.y, -u1.x}, {u2.y, -u2.x});
        g.turn(points[i], {-u1.y, u1.x}, {-u2.y, u2.x});
    }
    const Float2 first = edge(0, 1);
    // Negated so that the cap points back out of the line; the last cap uses its edge's direction
    // as it is.
    if (longEnough(first)) g.cap(points[0], std::atan2(-first.y, -first.x));
    const Float2 last = edge(n - 2, n - 1);
    if (longEnough(last)) g.cap(points[n - 1], std::atan2(last.y, last.x));
    return out;
}

}  // namespace AnnotGeometryBuilder
