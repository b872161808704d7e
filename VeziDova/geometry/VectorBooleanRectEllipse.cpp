/*
 * Cuts one rectangle and one ellipse at their shared crossings and builds the outlines of the
 * requested regions from the pieces. The crossings are collected once, with a side and parameter
 * for cutting the rectangle and an angle for cutting the ellipse, so both outlines are split at
 * the same places. Each piece is then probed a little to either side of its midpoint, and it
 * bounds a region when just one probe lies inside. Kept pieces are turned to have the region on
 * the same side and are linked into loops, one annotation per loop. Without crossings the pieces
 * are skipped and containment alone decides.
 */
#include "VeziDova/geometry/VectorBooleanRectEllipse.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "VeziDova/geometry/VectorBoolean.h"

namespace VectorBoolean {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// fmod keeps the sign of its argument, so a negative remainder is lifted by one turn. For a tiny
// negative such as -1e-20 that sum rounds to exactly 2π, and the last test brings it back to 0 to
// keep the range half-open.
double reduced(double a) {
    double r = std::fmod(a, kTwoPi);
    if (r < 0) r += kTwoPi;
    if (r >= kTwoPi) r -= kTwoPi;
    return r;
}

// The ellipse's own axes.
CGPoint frame(const EllipseShapeData& e, CGPoint p) {
    const double dx = p.x - e.cx, dy = p.y - e.cy;
    return {dx * e.cosr + dy * e.sinr, -dx * e.sinr + dy * e.cosr};
}

// A point on the border counts as inside, with 1e-6 of slack, so an ellipse reaching exactly to a
// side is still held.
bool rectHoldsEllipsePoint(const RectShapeData& r, CGPoint p) {
    const double dx = p.x - r.cx, dy = p.y - r.cy;
    const double u = dx * r.cosr + dy * r.sinr, v = -dx * r.sinr + dy * r.cosr;
    return -1e-6 - r.w / 2 <= u && u <= r.w / 2 + 1e-6 && -1e-6 - r.h / 2 <= v && v <= r.h / 2 + 1e-6;
}

// Where the segment from p to q crosses the segment from a to b, as the
// parameter along p → q; nothing for parallel segments.
std::optional<double> segmentCrossing(CGPoint p, CGPoint q, CGPoint a, CGPoint b) {
    const CGPoint r{q.x - p.x, q.y - p.y}, s{b.x - a.x, b.y - a.y};
    const double den = r.x * s.y - r.y * s.x;
    // The negated comparison also refuses a determinant that is not a number.
    if (!(std::abs(den) >= 1e-12)) return std::nullopt;
    const CGPoint w{a.x - p.x, a.y - p.y};
    const double u = (w.x * s.y - w.y * s.x) / den;
    const double v = (w.x * r.y - w.y * r.x) / den;
    // The slack on the second segment keeps a probe passing through a corner from slipping between
    // the two sides that meet there.
    if (!(u >= 0 && u <= 1 && v >= -1e-9 && v <= 1 + 1e-9)) return std::nullopt;
    return u;
}

constexpr double kProbeReach = 0.8;

// How far to each side of a piece its region is probed. A fixed reach judges
// a piece that runs within the reach of the other outline (an ellipse nearly
// touching a side from within) by a point beyond that outline, and keeps or
// drops it wrongly; so the reach stops at half the distance, along the normal,
// to where the other outline crosses the probe line.
double probeReach(const Piece& piece, CGPoint m, CGPoint n, const RectEllipseData& data) {
    const CGPoint from{m.x - kProbeReach * n.x, m.y - kProbeReach * n.y};
    const CGPoint to{m.x + kProbeReach * n.x, m.y + kProbeReach * n.y};
    // Starts at twice the full reach, so that with no crossing the halving at the end gives the
    // full reach back.
    double nearest = 2 * kProbeReach;
    // The probe line is 1.6 long with the midpoint at parameter 0.5. A crossing at 0.75 is
    // therefore 0.25 × 1.6 = 0.4 away, and the reach becomes 0.2.
    auto note = [&](double t) { nearest = std::min(nearest, std::abs(t - 0.5) * 2 * kProbeReach); };
    // A piece is measured only against the other shape's outline; its own would cross the probe
    // line at the midpoint and give distance 0.
    if (piece.isArc()) {
        for (int i = 0; i < 4; ++i) {
            if (const std::optional<double> t = segmentCrossing(from, to, data.rect.corners[i], data.rect.corners[(i + 1) % 4]))
                note(*t);
        }
    } else {
        for (const EllipseHit& h : intersectSegmentWithEllipse(from, to, data.ellipse)) note(h.t);
    }
    // Below the containment tests' own tolerances a nearer crossing cannot be
    // told apart from the outline itself.
    return std::clamp(nearest / 2, 1e-5, kProbeReach);
}

}  // namespace

std::vector<EllipseHit> intersectSegmentWithEllipse(CGPoint p0, CGPoint p1, const EllipseShapeData& e) {
    const CGPoint L0 = frame(e, p0), L1 = frame(e, p1);
    const CGPoint D{L1.x - L0.x, L1.y - L0.y};
    const double rx2 = e.rx * e.rx, ry2 = e.ry * e.ry;
    // In the ellipse's axes the outline is x²/rx² + y²/ry² = 1; putting the segment into it gives
    // A·t² + B·t + C = 0. C is negative when the segment starts inside.
    const double A = D.x * D.x / rx2 + D.y * D.y / ry2;
    const double B = 2 * (L0.x * D.x / rx2 + L0.y * D.y / ry2);
    const double C = L0.x * L0.x / rx2 + L0.y * L0.y / ry2 - 1;
    // Also refuses a degenerate ellipse, whose coefficients are not numbers.
    if (!(std::abs(A) >= 1e-12)) return {};
    const double disc = B * B - 4 * A * C;
    std::vector<double> roots;
    if (disc < -1e-8) return {};
    // A discriminant this close to zero, even slightly below it, is taken as a touch and gives one
    // root instead of two nearly equal ones.
    if (std::abs(disc) <= 1e-8) {
        roots.push_back(-B / (2 * A));
    } else {
        roots.push_back((-B - std::sqrt(disc)) / (2 * A));
        roots.push_back((-B + std::sqrt(disc)) / (2 * A));
    }
    std::vector<double> ts;
    for (double t : roots) {
        if (t >= -1e-6 && t <= 1.000001) ts.push_back(std::clamp(t, 0.0, 1.0));
    }
    std::vector<EllipseHit> out;
    for (double t : sortedUnique(ts, 1e-6)) {
        const CGPoint p{p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)};
        const CGPoint l = frame(e, p);
        // Dividing by the radii gives the ellipse's parameter angle, not the direction from the
        // centre. With radii 10 and 5, the point (7.07, 3.54) has angle π/4, though its direction
        // is about 27°.
        out.push_back({t, p, reduced(std::atan2(l.y / e.ry, l.x / e.rx))});
    }
    return out;
}

RectEllipseData rectEllipseData(const Annotation& rect, const Annotation& ellipse) {
    RectEllipseData data;
    data.rect = rectShapeData(rect);
    data.ellipse = ellipseShapeData(ellipse);
    for (int i = 0; i < 4; ++i) {
        for (const EllipseHit& h : intersectSegmentWithEllipse(data.rect.corners[i], data.rect.corners[(i + 1) % 4],
                                                               data.ellipse)) {
            // A crossing at a corner is found on both sides; the first keeps it.
            const bool seen = std::any_of(data.hits.begin(), data.hits.end(), [&](const RectEllipseHit& k) {
                return std::hypot(k.point.x - h.point.x, k.point.y - h.point.y) <= 0.05;
            });
            // The parameter belongs to side i only. A corner hit dropped from the next side costs
            // no cut, because rectPieces ends every side at its corners anyway.
            if (!seen) data.hits.push_back({h.t, h.point, h.angle, i});
        }
    }
    return data;
}

std::vector<Piece> rectPieces(const RectEllipseData& data) {
    std::vector<Piece> out;
    for (int i = 0; i < 4; ++i) {
        const CGPoint P = data.rect.corners[i], Q = data.rect.corners[(i + 1) % 4];
        std::vector<double> ts;
        for (const RectEllipseHit& h : data.hits) {
            if (h.side == i) ts.push_back(h.t);
        }
        // The corners are always cuts: hits at 0.25 and 0.75 give three pieces, and a side without
        // hits stays whole.
        ts.push_back(0);
        ts.push_back(1);
        ts = sortedUnique(std::move(ts), 1e-6);
        for (size_t k = 0; k + 1 < ts.size(); ++k) {
            const double ta = ts[k], tb = ts[k + 1];
            if (tb - ta < 1e-5) continue;
            out.push_back(Piece::line({P.x + ta * (Q.x - P.x), P.y + ta * (Q.y - P.y)},
                                      {P.x + tb * (Q.x - P.x), P.y + tb * (Q.y - P.y)}));
        }
    }
    return out;
}

std::vector<double> unwrapAngles(const std::vector<double>& angles) {
    std::vector<double> out;
    out.reserve(angles.size());
    for (double a : angles) {
        double r = reduced(a);
        // An angle that is not a number has no place in the order; stop rather
        // than turn forever.
        if (!out.empty() && std::isfinite(out.back()) && std::isfinite(r)) {
            while (!(r > out.back() + 1e-6)) r += kTwoPi;
        }
        out.push_back(r);
    }
    return out;
}

std::vector<Piece> ellipsePieces(const EllipseShapeData& e, const std::vector<RectEllipseHit>& hits) {
    std::vector<double> angles;
    for (const RectEllipseHit& h : hits) angles.push_back(reduced(h.angle));
    // Quarter cuts keep each arc to at most a quarter turn. The 2π entry reduces to 0 and merges
    // with the first one; the closing 2π is appended further down.
    for (double a : {0.0, std::numbers::pi / 2, std::numbers::pi, 3 * std::numbers::pi / 2, kTwoPi}) {
        angles.push_back(reduced(a));
    }
    angles = unwrapAngles(sortedUnique(std::move(angles), 1e-5));
    if (angles.front() > 1e-6) angles.insert(angles.begin(), 0.0);
    if (angles.back() < 6.283184307179586) angles.push_back(kTwoPi);
    std::vector<Piece> out;
    for (size_t k = 0; k + 1 < angles.size(); ++k) {
        // A hit just short of 2π would otherwise leave a sliver of an arc before the closing
        // angle.
        if (angles[k + 1] - angles[k] < 1e-5) continue;
        out.push_back(Piece::arc(angles[k], angles[k + 1], e));
    }
    return out;
}

std::optional<std::vector<Annotation>> combineRectWithEllipse(const std::string& operation,
                                                              const std::vector<Annotation>& shapes,
                                                              const IdGenerator& newId) {
    if (shapes.size() != 2) return std::nullopt;
    const Annotation* rect = nullptr;
    const Annotation* ellipse = nullptr;
    for (const Annotation& a : shapes) {
        if (!rect && a.type == "rect") rect = &a;
        if (!ellipse && a.type == "ellipse") ellipse = &a;
    }
    if (!rect || !ellipse) return std::nullopt;
    const RectEllipseData data = rectEllipseData(*rect, *ellipse);
    const ShapeConversion::Style style = ShapeConversion::pickStyle(shapes);

    // With no crossing the outlines are either nested or apart. A union of nested shapes is the
    // outer one alone; shapes lying apart come back as two, the rectangle first.
    if (data.hits.empty()) {
        bool rectInEllipse = true;
        // An ellipse is convex, so holding all four corners means holding the whole rectangle.
        for (const CGPoint& c : data.rect.corners) rectInEllipse = rectInEllipse && ellipseContains(data.ellipse, c);
        bool ellipseInRect = true;
        for (double a : {0.0, std::numbers::pi / 2, std::numbers::pi, 3 * std::numbers::pi / 2}) {
            ellipseInRect = ellipseInRect && rectHoldsEllipsePoint(data.rect, data.ellipse.point(a));
        }
        const std::optional<Annotation> r = toBezierAnnotation(*rect, style, newId);
        const std::optional<Annotation> e = toBezierAnnotation(*ellipse, style, newId);
        std::vector<Annotation> both;
        if (r) both.push_back(*r);
        if (e) both.push_back(*e);
        if (operation == "union") {
            if (rectInEllipse) {
                if (e) return std::vector<Annotation>{*e};
            } else if (ellipseInRect) {
                if (r) return std::vector<Annotation>{*r};
            }
        }
        return both;
    }

    std::vector<Piece> pieces = rectPieces(data);
    for (Piece& p : ellipsePieces(data.ellipse, data.hits)) pieces.push_back(std::move(p));
    using Test = bool (*)(const RectShapeData&, const EllipseShapeData&, CGPoint);
    // Any operation other than "union" yields the three-way decomposition. A piece is tested
    // afresh for each region, since it can border two of them.
    const std::vector<Test> regions =
        operation == "union" ? std::vector<Test>{rectEllipseRegionUnion}
                             : std::vector<Test>{rectEllipseRegionRectOnly, rectEllipseRegionBoth, rectEllipseRegionEllipseOnly};
    std::vector<Annotation> result;
    for (Test inRegion : regions) {
        std::vector<Piece> kept;
        for (const Piece& p : pieces) {
            // Pieces end at the crossings, so the midpoint stands for the whole piece.
            CGPoint M, T;
            if (p.isArc()) {
                const double am = (p.a0 + p.a1) / 2;
                M = p.ellipse.point(am);
                const EllipseShapeData& e = p.ellipse;
                // The derivative of the ellipse point by its angle, turned into page coordinates.
                T = {-e.rx * std::sin(am) * e.cosr - e.ry * std::cos(am) * e.sinr,
                     -e.rx * std::sin(am) * e.sinr + e.ry * std::cos(am) * e.cosr};
            } else {
                M = {(p.p0.x + p.p1.x) / 2, (p.p0.y + p.p1.y) / 2};
                T = {p.p1.x - p.p0.x, p.p1.y - p.p0.y};
            }
            double L = std::hypot(T.x, T.y);
            // A zero tangent leaves a zero normal, so both probes coincide and the piece is
            // dropped below.
            if (L == 0) L = 1;
            const CGPoint unit(-T.y / L, T.x / L);
            const double reach = probeReach(p, M, unit, data);
            const CGPoint N(unit.x * reach, unit.y * reach);
            const bool plus = inRegion(data.rect, data.ellipse, {M.x + N.x, M.y + N.y});
            const bool minus = inRegion(data.rect, data.ellipse, {M.x - N.x, M.y - N.y});
            // The region lies on both sides or on neither, so the piece is no part of its
            // boundary. In a union this removes a side's stretch inside the ellipse.
            if (plus == minus) continue;
            // Reversing puts the region on the positive normal side of every kept piece, so
            // neighbouring pieces run in one direction when linked.
            kept.push_back(plus ? p : p.reversed());
        }
        for (const std::vector<Piece>& loop : linkPieces(kept)) {
            result.push_back(pieceLoopAnnotation(loop, style.color, style.size));
        }
    }
    if (result.empty()) return std::nullopt;
    return result;
}

}  // namespace VectorBoolean
