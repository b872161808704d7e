#include "VeziDova/geometry/VectorBooleanSegments.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>

#include "VeziDova/geometry/PolygonMath.h"
#include "VeziDova/geometry/VectorBooleanShapes.h"

namespace VectorBoolean {

namespace {

CGPoint lerp(CGPoint a, CGPoint b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

std::string upper(const std::optional<std::string>& s) {
    std::string out = s.value_or("");
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The two-lines test of the crossing search: parameters on both within
// [−1e-6, 1.000001], nothing for (nearly) parallel lines.
struct LineHit {
    bool hit = false;
    double u = 0, v = 0;
};

LineHit lineHit(CGPoint a0, CGPoint a1, CGPoint b0, CGPoint b1) {
    const CGPoint r{a1.x - a0.x, a1.y - a0.y}, s{b1.x - b0.x, b1.y - b0.y};
    const double den = r.x * s.y - r.y * s.x;
    if (std::abs(den) < 1e-9) return {};
    const CGPoint q{b0.x - a0.x, b0.y - a0.y};
    const double u = (q.x * s.y - q.y * s.x) / den;
    const double v = (q.x * r.y - q.y * r.x) / den;
    // Written so that a parameter that is not a number counts as outside.
    if (!(u >= -1e-6 && u <= 1.000001 && v >= -1e-6 && v <= 1.000001)) return {};
    return {true, u, v};
}

double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// Below this many chord pairs the plain loop is cheaper than building an index.
constexpr size_t kIndexedPairs = 1024;

}  // namespace

std::vector<GSeg> ellipseSegments(const Annotation& a, const std::string& owner) {
    const EllipseShapeData e = ellipseShapeData(a);
    const double pi = std::numbers::pi;
    const double quarters[5] = {0, pi / 2, pi, 3 * pi / 2, 2 * pi};
    CGPoint cur(e.cx + e.rx * e.cosr, e.cy + e.rx * e.sinr);
    std::vector<GSeg> out;
    for (int q = 0; q < 4; ++q) {
        for (const BezierCmd2& c : ellipseArcCommands(e, quarters[q], quarters[q + 1])) {
            const CGPoint end(*c.x, *c.y);
            out.push_back(GSeg::cubic(cur, {*c.x1, *c.y1}, {*c.x2, *c.y2}, end, owner));
            cur = end;
        }
    }
    return out;
}

std::vector<GSeg> segments(const Annotation& a, const std::string& owner) {
    if (a.type == "rect") {
        const RectShapeData r = rectShapeData(a);
        std::vector<GSeg> out;
        for (int i = 0; i < 4; ++i) out.push_back(GSeg::line(r.corners[i], r.corners[(i + 1) % 4], owner));
        return out;
    }
    if (a.type == "ellipse") return ellipseSegments(a, owner);
    if (a.type != "bezier") return {};

    std::vector<GSeg> out;
    // Every subpath of a closed path is filled as a closed ring of its own, so
    // each closes back to its own "M"; closing only the last one onto the
    // first "M" would leave the others open and draw a line across the shape.
    std::optional<CGPoint> cur, start;
    auto closeSubpath = [&] {
        if (start && cur && a.closed == true && std::hypot(cur->x - start->x, cur->y - start->y) > 0.001) {
            out.push_back(GSeg::line(*cur, *start, owner));
        }
    };
    for (const BezierCmd2& c : rotatedCommands(a)) {
        const std::string name = upper(c.cmd);
        const CGPoint end(c.x.value_or(0), c.y.value_or(0));
        if (name == "M") {
            closeSubpath();
            cur = end;
            start = end;
        } else if (name == "L") {
            if (!cur) continue;
            out.push_back(GSeg::line(*cur, end, owner));
            cur = end;
        } else if (name == "C") {
            if (!cur) continue;
            out.push_back(GSeg::cubic(*cur, {c.x1.value_or(0), c.y1.value_or(0)}, {c.x2.value_or(0), c.y2.value_or(0)}, end,
                                      owner));
            cur = end;
        } else if (name == "Q") {
            if (!cur) continue;
            const CGPoint p0 = *cur, q(c.x1.value_or(0), c.y1.value_or(0));
            out.push_back(GSeg::cubic(p0, {p0.x + 2.0 / 3.0 * (q.x - p0.x), p0.y + 2.0 / 3.0 * (q.y - p0.y)},
                                      {end.x + 2.0 / 3.0 * (q.x - end.x), end.y + 2.0 / 3.0 * (q.y - end.y)}, end, owner));
            cur = end;
        }
    }
    closeSubpath();
    return out;
}

Bounds controlBounds(const GSeg& s) {
    Bounds b{std::min(s.p0.x, s.p1.x), std::min(s.p0.y, s.p1.y), std::max(s.p0.x, s.p1.x), std::max(s.p0.y, s.p1.y)};
    if (s.isCubic()) {
        for (CGPoint p : {s.c1, s.c2}) {
            b.minX = std::min(b.minX, p.x);
            b.minY = std::min(b.minY, p.y);
            b.maxX = std::max(b.maxX, p.x);
            b.maxY = std::max(b.maxY, p.y);
        }
    }
    return b;
}

namespace {

// The flatness and the halving of a cubic on its bare points, which the
// flattening repeats up to 2^15 times per curve.
double flatness(CGPoint p0, CGPoint c1, CGPoint c2, CGPoint p1) {
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    if (std::abs(dx) + std::abs(dy) < 1e-9) {
        return std::max(std::hypot(c1.x - p0.x, c1.y - p0.y), std::hypot(c2.x - p0.x, c2.y - p0.y));
    }
    const double len = std::hypot(dx, dy);
    auto dist = [&](CGPoint c) { return std::abs(dy * c.x - dx * c.y + p1.x * p0.y - p1.y * p0.x) / len; };
    return std::max(dist(c1), dist(c2));
}

void flattenCubic(const std::array<CGPoint, 4>& q, double t0, double t1, int depth, std::vector<Chord>& chords) {
    if (depth <= 14 && flatness(q[0], q[1], q[2], q[3]) >= 0.05) {
        const CGPoint a = lerp(q[0], q[1], 0.5), b = lerp(q[1], q[2], 0.5), c = lerp(q[2], q[3], 0.5);
        const CGPoint d = lerp(a, b, 0.5), e = lerp(b, c, 0.5), m = lerp(d, e, 0.5);
        const double tm = (t0 + t1) / 2;
        flattenCubic({q[0], a, d, m}, t0, tm, depth + 1, chords);
        flattenCubic({m, e, c, q[3]}, tm, t1, depth + 1, chords);
        return;
    }
    chords.push_back({t0, t1, q[0], q[3]});
}

CGPoint pointOn(const GSeg& s, double t) {
    if (!s.isCubic()) return lerp(s.p0, s.p1, t);
    const double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * s.p0.x + b * s.c1.x + c * s.c2.x + d * s.p1.x, a * s.p0.y + b * s.c1.y + c * s.c2.y + d * s.p1.y};
}

CGPoint slopeOn(const GSeg& s, double t) {
    if (!s.isCubic()) return {s.p1.x - s.p0.x, s.p1.y - s.p0.y};
    const double u = 1 - t, a = 3 * u * u, b = 6 * u * t, c = 3 * t * t;
    return {a * (s.c1.x - s.p0.x) + b * (s.c2.x - s.c1.x) + c * (s.p1.x - s.c2.x),
            a * (s.c1.y - s.p0.y) + b * (s.c2.y - s.c1.y) + c * (s.p1.y - s.c2.y)};
}

// A crossing found on two chords lies within the flatness of both curves,
// but its parameters are read off the chords linearly, and a curve's speed
// along a chord is not even: the points the two parameters give can lie
// several tenths apart, so that the pieces split there no longer meet. Newton
// steps on A(tA) = B(tB) from the chords' estimate find the curves' own
// crossing; the estimate stands when they wander off the chords' stretch of
// parameters or do not settle.
Hit refinedHit(const GSeg& a, const Chord& x, const GSeg& b, const Chord& y, Hit h) {
    const double loA = std::max(0.0, 2 * x.t0 - x.t1), hiA = std::min(1.0, 2 * x.t1 - x.t0);
    const double loB = std::max(0.0, 2 * y.t0 - y.t1), hiB = std::min(1.0, 2 * y.t1 - y.t0);
    double ta = h.tA, tb = h.tB;
    for (int step = 0; step < 12; ++step) {
        const CGPoint pa = pointOn(a, ta), pb = pointOn(b, tb);
        const double fx = pa.x - pb.x, fy = pa.y - pb.y;
        const double scale = 1 + std::abs(pa.x) + std::abs(pa.y);
        if (std::hypot(fx, fy) <= 1e-10 * scale) {
            return {ta, tb, pa};
        }
        const CGPoint da = slopeOn(a, ta), db = slopeOn(b, tb);
        // Solve da·dta − db·dtb = −f.
        const double det = -da.x * db.y + db.x * da.y;
        if (std::abs(det) < 1e-12 * (std::hypot(da.x, da.y) * std::hypot(db.x, db.y) + 1e-300)) break;
        const double dta = (-fx * -db.y - -db.x * -fy) / det;
        const double dtb = (da.x * -fy - -fx * da.y) / det;
        ta += dta;
        tb += dtb;
        if (!(ta >= loA && ta <= hiA && tb >= loB && tb <= hiB)) return h;
    }
    const CGPoint pa = pointOn(a, ta), pb = pointOn(b, tb);
    // Nearly there after the last step is as good as settled.
    if (std::hypot(pa.x - pb.x, pa.y - pb.y) <= 1e-6 * (1 + std::abs(pa.x) + std::abs(pa.y))) return {ta, tb, pa};
    return h;
}

}  // namespace

double cubicFlatness(const GSeg& s) {
    if (!s.isCubic()) return 0;
    return flatness(s.p0, s.c1, s.c2, s.p1);
}

std::optional<std::pair<GSeg, GSeg>> splitCubic(const GSeg& s, double t) {
    if (!s.isCubic()) return std::nullopt;
    const CGPoint a = lerp(s.p0, s.c1, t), b = lerp(s.c1, s.c2, t), c = lerp(s.c2, s.p1, t);
    const CGPoint d = lerp(a, b, t), e = lerp(b, c, t), m = lerp(d, e, t);
    return std::make_pair(GSeg::cubic(s.p0, a, d, m, s.owner), GSeg::cubic(m, e, c, s.p1, s.owner));
}

void flattenSegment(const GSeg& s, double t0, double t1, int depth, std::vector<Chord>& chords) {
    // Halving to at most 15 levels keeps the recursion shallow; a cubic gives
    // at most 2^15 chords.
    if (s.isCubic()) {
        flattenCubic({s.p0, s.c1, s.c2, s.p1}, t0, t1, depth, chords);
    } else {
        chords.push_back({t0, t1, s.p0, s.p1});
    }
}

std::vector<Hit> segmentIntersections(const GSeg& a, const GSeg& b) {
    if (controlBoundsApart(a, b)) return {};
    if (!a.isCubic() && !b.isCubic()) {
        const LineHit h = lineHit(a.p0, a.p1, b.p0, b.p1);
        if (!h.hit) return {};
        return {{clamp01(h.u), clamp01(h.v), lerp(a.p0, a.p1, h.u)}};
    }
    std::vector<Chord> ca, cb;
    flattenSegment(a, 0, 1, 0, ca);
    flattenSegment(b, 0, 1, 0, cb);
    return segmentIntersections(a, ca, b, cb);
}

bool controlBoundsApart(const GSeg& a, const GSeg& b) {
    const Bounds ba = controlBounds(a), bb = controlBounds(b);
    return bb.minX > ba.maxX + 0.3 || ba.minX > bb.maxX + 0.3 || bb.minY > ba.maxY + 0.3 || ba.minY > bb.maxY + 0.3;
}

bool worthIndexing(size_t chordsA, size_t chordsB) { return chordsA * chordsB > kIndexedPairs; }

ChordIndex::ChordIndex(const std::vector<Chord>& chords) {
    PolygonMath::Extent e;
    for (const Chord& chord : chords) {
        e.add(chord.start);
        e.add(chord.end);
    }
    // A computed crossing moves by a few ulps of the distances involved,
    // amplified by 1 / sin of the angle between the chords: the grown boxes
    // cover that down to angles of about 1e-6, and the parameter window of
    // 1e-6 past each end many times over. Two chord lists whose control boxes
    // come within 0.3 of each other lie within the sum of both extents, which
    // the two margins together cover.
    const double margin = 1e-9 * (e.width() + e.height() + e.maxAbs + 1);
    std::vector<BoxTree::Box> boxes;
    boxes.reserve(chords.size());
    for (const Chord& c : chords) {
        const double m = 1e-5 * (std::abs(c.end.x - c.start.x) + std::abs(c.end.y - c.start.y)) + margin;
        boxes.push_back({std::min(c.start.x, c.end.x) - m, std::min(c.start.y, c.end.y) - m,
                         std::max(c.start.x, c.end.x) + m, std::max(c.start.y, c.end.y) + m});
    }
    tree_ = BoxTree(std::move(boxes), BoxTree::Grouping::inOrder);
}

std::vector<Hit> segmentIntersections(const GSeg& a, const std::vector<Chord>& ca, const GSeg& b,
                                      const std::vector<Chord>& cb, SearchMode search, const ChordIndex* indexA,
                                      const ChordIndex* indexB) {
    if (controlBoundsApart(a, b)) return {};
    if (!a.isCubic() && !b.isCubic()) {
        const LineHit h = lineHit(a.p0, a.p1, b.p0, b.p1);
        if (!h.hit) return {};
        return {{clamp01(h.u), clamp01(h.v), lerp(a.p0, a.p1, h.u)}};
    }
    std::vector<Hit> raw;
    auto test = [&](const Chord& x, const Chord& y) {
        const LineHit h = lineHit(x.start, x.end, y.start, y.end);
        if (!h.hit) return;
        raw.push_back(refinedHit(
            a, x, b, y,
            {x.t0 + clamp01(h.u) * (x.t1 - x.t0), y.t0 + clamp01(h.v) * (y.t1 - y.t0), lerp(x.start, x.end, h.u)}));
    };
    if (search == SearchMode::pruned && worthIndexing(ca.size(), cb.size())) {
        std::optional<ChordIndex> ownA, ownB;
        if (!indexA) indexA = &ownA.emplace(ca);
        if (!indexB) indexB = &ownB.emplace(cb);
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        indexA->tree().overlappingPairs(indexB->tree(), pairs);
        for (const auto& [i, j] : pairs) test(ca[i], cb[j]);
    } else {
        for (const Chord& x : ca) {
            for (const Chord& y : cb) test(x, y);
        }
    }
    // Neighbouring chords report a crossing at their shared end twice.
    std::vector<Hit> kept;
    for (const Hit& h : raw) {
        const bool near = std::any_of(kept.begin(), kept.end(), [&](const Hit& k) {
            return std::hypot(h.point.x - k.point.x, h.point.y - k.point.y) <= 0.03;
        });
        if (!near) kept.push_back(h);
    }
    return kept;
}

std::vector<double> sortedUnique(std::vector<double> values, double tolerance) {
    PolygonMath::sortAscending(values);
    std::vector<double> out;
    for (double v : values) {
        if (out.empty() || v - out.back() > tolerance) out.push_back(v);
    }
    return out;
}

std::vector<GSeg> splitSegment(const GSeg& s, const std::vector<double>& parameters) {
    std::vector<double> ts{0};
    for (double t : parameters) {
        if (t > 1e-6 && t < 0.999999) ts.push_back(t);
    }
    ts.push_back(1);
    ts = sortedUnique(std::move(ts), 1e-6);
    std::vector<GSeg> out;
    for (size_t i = 0; i + 1 < ts.size(); ++i) {
        const double t0 = ts[i], t1 = ts[i + 1];
        if (t1 - t0 < 1e-6) continue;
        if (!s.isCubic()) {
            out.push_back(GSeg::line(lerp(s.p0, s.p1, t0), lerp(s.p0, s.p1, t1), s.owner));
        } else if (t0 <= 1e-6) {
            out.push_back(t1 >= 0.999999 ? s : splitCubic(s, t1)->first);
        } else {
            const GSeg r = splitCubic(s, t0)->second;
            out.push_back(t1 >= 0.999999 ? r : splitCubic(r, (t1 - t0) / (1 - t0))->first);
        }
    }
    return out;
}

}  // namespace VectorBoolean
