#include "VeziDova/geometry/VectorBooleanSegments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "VeziDova/geometry/PolygonMath.h"
#include "VeziDova/geometry/SegmentPairSearch.h"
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

bool boxesApart(const GSeg& a, const GSeg& b) {
    const Bounds ba = controlBounds(a), bb = controlBounds(b);
    return bb.minX > ba.maxX + 0.3 || ba.minX > bb.maxX + 0.3 || bb.minY > ba.maxY + 0.3 || ba.minY > bb.maxY + 0.3;
}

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
    std::optional<CGPoint> cur, start;
    for (const BezierCmd2& c : rotatedCommands(a)) {
        const std::string name = upper(c.cmd);
        const CGPoint end(c.x.value_or(0), c.y.value_or(0));
        if (name == "M") {
            cur = end;
            if (!start) start = end;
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
    if (start && cur && a.closed == true && std::hypot(cur->x - start->x, cur->y - start->y) > 0.001) {
        out.push_back(GSeg::line(*cur, *start, owner));
    }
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

double cubicFlatness(const GSeg& s) {
    if (!s.isCubic()) return 0;
    const double dx = s.p1.x - s.p0.x, dy = s.p1.y - s.p0.y;
    if (std::abs(dx) + std::abs(dy) < 1e-9) {
        return std::max(std::hypot(s.c1.x - s.p0.x, s.c1.y - s.p0.y), std::hypot(s.c2.x - s.p0.x, s.c2.y - s.p0.y));
    }
    const double len = std::hypot(dx, dy);
    auto dist = [&](CGPoint c) { return std::abs(dy * c.x - dx * c.y + s.p1.x * s.p0.y - s.p1.y * s.p0.x) / len; };
    return std::max(dist(s.c1), dist(s.c2));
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
    if (s.isCubic() && depth <= 14 && cubicFlatness(s) >= 0.05) {
        const auto halves = splitCubic(s, 0.5);
        const double tm = (t0 + t1) / 2;
        flattenSegment(halves->first, t0, tm, depth + 1, chords);
        flattenSegment(halves->second, tm, t1, depth + 1, chords);
        return;
    }
    chords.push_back({t0, t1, s.p0, s.p1});
}

std::vector<Hit> segmentIntersections(const GSeg& a, const GSeg& b) {
    if (boxesApart(a, b)) return {};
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

std::vector<Hit> segmentIntersections(const GSeg& a, const std::vector<Chord>& ca, const GSeg& b,
                                      const std::vector<Chord>& cb, SearchMode search) {
    if (boxesApart(a, b)) return {};
    if (!a.isCubic() && !b.isCubic()) {
        const LineHit h = lineHit(a.p0, a.p1, b.p0, b.p1);
        if (!h.hit) return {};
        return {{clamp01(h.u), clamp01(h.v), lerp(a.p0, a.p1, h.u)}};
    }
    std::vector<Hit> raw;
    auto test = [&](const Chord& x, const Chord& y) {
        const LineHit h = lineHit(x.start, x.end, y.start, y.end);
        if (!h.hit) return;
        raw.push_back({x.t0 + clamp01(h.u) * (x.t1 - x.t0), y.t0 + clamp01(h.v) * (y.t1 - y.t0), lerp(x.start, x.end, h.u)});
    };
    std::vector<SegmentPairSearch::Segment> sa, sb;
    if (search == SearchMode::pruned && ca.size() * cb.size() > kIndexedPairs) {
        sa.reserve(ca.size());
        sb.reserve(cb.size());
        for (const Chord& c : ca) sa.push_back({c.start, c.end});
        for (const Chord& c : cb) sb.push_back({c.start, c.end});
        if (!SegmentPairSearch::suitable(sa, sb)) search = SearchMode::plain;
    } else {
        search = SearchMode::plain;
    }
    if (search == SearchMode::pruned) {
        const SegmentPairSearch pairs(sa, sb);
        std::vector<uint32_t> js;
        for (size_t i = 0; i < ca.size(); ++i) {
            pairs.candidates(i, js);
            for (uint32_t j : js) test(ca[i], cb[j]);
        }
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
