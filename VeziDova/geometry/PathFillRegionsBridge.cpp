/*
 * Turns a region with holes into one closed ring by cutting a two-way bridge from each hole to the
 * outer ring. bridgeHoles gives the outer ring positive and the holes negative direction, then
 * passes the holes to bridgeHole from left to right, and each merged ring is the outer ring for
 * the next hole. bridgeHole gets a vertex from findBridgeVertex, checks it and nearby corners
 * against the flattened outlines, and splices in the hole's rotated commands. Corner indices
 * double as command indices, while the flattened points carry the curves.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "VeziDova/geometry/PathFillRegions.h"
#include "VeziDova/geometry/PolygonMath.h"

namespace PathFillRegions {

using PolygonMath::orient;

std::vector<CGPoint> flatten(CGPoint start, const std::vector<Cmd>& commands) {
    std::vector<CGPoint> out;
    out.reserve(1 + commands.size() * 4);
    out.push_back(start);
    CGPoint current = start;
    for (const Cmd& c : commands) {
        if (c.kind == Cmd::Kind::line) {
            out.push_back(c.end);
        } else {
            // The twelfth sample is at t = 1, the end of the curve, where the next segment starts.
            for (int j = 1; j <= 12; ++j) out.push_back(PolygonMath::cubicPoint(current, c.c1, c.c2, c.end, j / 12.0));
        }
        // Needed after lines too: a command does not store its start, so a following curve takes
        // it from here.
        current = c.end;
    }
    return out;
}

// Direction is judged from the corners alone, so a ring with fewer than three, such as a circle
// made of two curves, comes back unchanged. An area of zero counts as negative.
Ring orientRing(const Ring& ring, bool positive) {
    const std::vector<CGPoint> corners = cornerPoints(ring.start, ring.commands);
    const size_t n = corners.size();
    if (n < 3) return ring;
    const double area = signedArea(corners);
    if (positive ? area > 0 : !(area > 0)) return ring;
    std::vector<Cmd> commands = ring.commands;
    // An open ring has one corner more than it has commands; the added line makes command i run
    // from corner i to the next.
    if (commands.size() < n) commands.push_back(Cmd::line(ring.start));
    std::vector<Cmd> reversed;
    reversed.reserve(n);
    // Walking back, command i ends at corner i. A triangle S, A, B drawn S-A, A-B, B-S becomes
    // S-B, B-A, A-S, and curves swap their control points.
    for (size_t i = n; i-- > 0;) {
        const Cmd& c = commands[i];
        reversed.push_back(c.kind == Cmd::Kind::line ? Cmd::line(corners[i]) : Cmd::curve(c.c2, c.c1, corners[i]));
    }
    Ring out{ring.start, std::move(reversed), {}};
    out.flattened = flatten(out.start, out.commands);
    return out;
}

// Needs at least one corner. Among equal x the smaller y wins, the same choice bridgeHole makes.
CGPoint leftmostPoint(const std::vector<CGPoint>& corners) {
    CGPoint best = corners.front();
    for (const CGPoint& p : corners) {
        if (p.x < best.x || (p.x == best.x && p.y < best.y)) best = p;
    }
    return best;
}

// Whether the direction from corner i towards f enters the ring there, for a positive ring. A
// convex corner needs f on the inner side of both edges, a reflex one on the inner side of either.
bool isLocallyInside(const std::vector<CGPoint>& pts, size_t i, CGPoint f) {
    const size_t n = pts.size();
    const CGPoint e = pts[(i + n - 1) % n], c = pts[i], h = pts[(i + 1) % n];
    if (orient(e, c, h) > 0) return orient(c, f, h) <= 0 && orient(c, e, f) <= 0;
    return orient(c, e, f) < 0 || orient(c, h, f) > 0;
}

// Tie-break for findBridgeVertex when two corners share x and slope, as when an earlier bridge
// made the ring visit one point twice.
bool sectorContainsSector(const std::vector<CGPoint>& pts, size_t m, size_t p) {
    const size_t n = pts.size();
    return orient(pts[(m + n - 1) % n], pts[m], pts[(p + n - 1) % n]) > 0 &&
           orient(pts[(p + 1) % n], pts[m], pts[(m + 1) % n]) > 0;
}

// Casts a ray from h towards smaller x and returns a corner near the edge it hits first. With
// corners (0,0), (10,0), (10,10), (0,10) and h = (4,5), the ray meets x = 0 on the last edge and
// corner 0 is returned.
std::optional<size_t> findBridgeVertex(CGPoint h, const std::vector<CGPoint>& pts) {
    const size_t n = pts.size();
    if (n == 0) return std::nullopt;
    const double hx = h.x, hy = h.y;
    double qx = -std::numeric_limits<double>::max();
    std::optional<size_t> m;
    for (size_t i = 0; i < n; ++i) {
        const CGPoint p = pts[i], q = pts[(i + 1) % n];
        // Only edges along which y falls count, which in a positive ring have the inside on the
        // ray's side; this also keeps the division below from zero.
        if (!(p.y >= hy && q.y <= hy && q.y != p.y)) continue;
        const double x = p.x + (hy - p.y) * (q.x - p.x) / (q.y - p.y);
        if (x <= hx && x > qx) {
            qx = x;
            m = q.x > p.x ? i : (i + 1) % n;
            if (x == hx) return m;
        }
    }
    if (!m) return std::nullopt;

    const CGPoint B = pts[*m];
    const double mx = B.x;
    // A and C swap with the side B lies on, so that the three inequalities below keep one sense
    // for the triangle of h, the hit point and B.
    const CGPoint A = hy < B.y ? CGPoint(hx, hy) : CGPoint(qx, hy);
    const CGPoint C = hy < B.y ? CGPoint(qx, hy) : CGPoint(hx, hy);
    double tanMin = std::numeric_limits<double>::max();
    for (size_t i = 0; i < n; ++i) {
        const CGPoint p = pts[i];
        if (!(hx > p.x && p.x >= mx)) continue;
        const bool inTriangle = (C.x - p.x) * (A.y - p.y) >= (A.x - p.x) * (C.y - p.y) &&
                                (A.x - p.x) * (B.y - p.y) >= (B.x - p.x) * (A.y - p.y) &&
                                (B.x - p.x) * (C.y - p.y) >= (C.x - p.x) * (B.y - p.y);
        if (!inTriangle || !isLocallyInside(pts, i, h)) continue;
        // A corner inside the triangle may block the view of B, so the one with the flattest line
        // to h replaces it.
        const double t = std::abs(hy - p.y) / (hx - p.x);
        if (t < tanMin) {
            m = i;
            tanMin = t;
        } else if (t == tanMin) {
            const CGPoint cur = pts[*m];
            if (p.x > cur.x || (p.x == cur.x && sectorContainsSector(pts, *m, i))) m = i;
        }
    }
    return m;
}

// Only a true crossing blocks the segment. A touch or a collinear run passes, as it must, since a
// bridge ends on corners of the rings it is tested against.
bool segmentClearOfRing(const std::vector<CGPoint>& poly, CGPoint a, CGPoint b) {
    const size_t n = poly.size();
    if (n < 2) return true;
    auto sign = [](double v) { return v > 1e-9 ? 1 : (v < -1e-9 ? -1 : 0); };
    for (size_t i = 1; i <= n; ++i) {
        const CGPoint g = poly[i - 1], l = poly[i % n];
        const int s1 = sign(orient(a, b, g)), s2 = sign(orient(a, b, l));
        const int s3 = sign(orient(g, l, a)), s4 = sign(orient(g, l, b));
        if (s1 != 0 && s2 != 0 && s3 != 0 && s4 != 0 && s1 != s2 && s3 != s4) return false;
    }
    return true;
}

std::vector<Cmd> rotateCommands(CGPoint start, const std::vector<Cmd>& commands, size_t k) {
    const size_t corners = cornerPoints(start, commands).size();
    if (corners < 2) return commands;
    std::vector<Cmd> closed = commands;
    if (closed.empty() || PolygonMath::distance(closed.back().end, start) > 1e-7) closed.push_back(Cmd::line(start));
    const size_t n = closed.size();
    if (n != corners) return closed;
    std::vector<Cmd> out;
    out.reserve(n);
    // With four commands and k = 2 the order is 2, 3, 0, 1: the loop leaves corner 2 and ends
    // there.
    for (size_t i = 0; i < n; ++i) out.push_back(closed[(k + i) % n]);
    return out;
}

std::optional<Ring> bridgeHole(const Ring& outer, const Ring& hole) {
    const std::vector<CGPoint> oc = cornerPoints(outer.start, outer.commands);
    const std::vector<CGPoint> hc = cornerPoints(hole.start, hole.commands);
    if (oc.size() < 3 || hc.size() < 3) return std::nullopt;

    size_t k = 0;
    for (size_t i = 1; i < hc.size(); ++i) {
        if (hc[i].x < hc[k].x || (hc[i].x == hc[k].x && hc[i].y < hc[k].y)) k = i;
    }
    const CGPoint h = hc[k];
    const std::optional<size_t> bridge = findBridgeVertex(h, oc);

    std::vector<size_t> nearest(oc.size());
    std::iota(nearest.begin(), nearest.end(), size_t{0});
    std::vector<double> d2(oc.size());
    for (size_t i = 0; i < oc.size(); ++i) d2[i] = (oc[i].x - h.x) * (oc[i].x - h.x) + (oc[i].y - h.y) * (oc[i].y - h.y);
    // Limits the outline tests to the 64 corners nearest h; the ray's vertex is put in front and
    // so tried first.
    const size_t tried = std::min<size_t>(oc.size(), 64);
    std::partial_sort(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(tried), nearest.end(),
                      [&](size_t a, size_t b) { return d2[a] < d2[b] || (d2[a] == d2[b] && a < b); });
    nearest.resize(tried);
    if (bridge) nearest.insert(nearest.begin(), *bridge);

    std::optional<size_t> chosen;
    for (size_t s : nearest) {
        const CGPoint o = oc[s];
        const CGPoint mid((h.x + o.x) / 2, (h.y + o.y) / 2);
        // The ray saw only straight lines between corners, so the bridge is tested on the
        // flattened curves: it may cross neither ring, and its midpoint must be within the outer
        // ring and outside the hole.
        if (segmentClearOfRing(outer.flattened, h, o) && segmentClearOfRing(hole.flattened, h, o) &&
            !outer.flattened.empty() && PolygonMath::evenOddContains(outer.flattened, mid) &&
            (hole.flattened.empty() || !PolygonMath::evenOddContains(hole.flattened, mid))) {
            chosen = s;
            break;
        }
    }
    // If no corner passes, the ray's vertex is used without those tests.
    if (!chosen) chosen = bridge;
    if (!chosen) return std::nullopt;

    const size_t s = *chosen;
    const std::vector<Cmd> holeCommands = rotateCommands(hole.start, hole.commands, k);
    Ring merged;
    merged.start = outer.start;
    merged.commands.reserve(outer.commands.size() + holeCommands.size() + 2);
    // Corner s is where command s starts, so exactly s commands come before the bridge. A square
    // split at 2 with a three-sided hole gives 2 + 1 + 3 + 1 + 2 = 9 commands.
    const size_t split = std::min(s, outer.commands.size());
    merged.commands.insert(merged.commands.end(), outer.commands.begin(),
                           outer.commands.begin() + static_cast<std::ptrdiff_t>(split));
    merged.commands.push_back(Cmd::line(h));
    merged.commands.insert(merged.commands.end(), holeCommands.begin(), holeCommands.end());
    merged.commands.push_back(Cmd::line(oc[s]));
    merged.commands.insert(merged.commands.end(), outer.commands.begin() + static_cast<std::ptrdiff_t>(split),
                           outer.commands.end());
    // The next hole is tested against this outline, so it must include the hole and bridge just
    // added.
    merged.flattened = flatten(merged.start, merged.commands);
    return merged;
}

Ring bridgeHoles(const Region& region) {
    if (region.holes.empty()) return region.outer;
    Ring outer = orientRing(region.outer, true);
    struct Hole {
        Ring ring;
        double x;
    };
    std::vector<Hole> holes;
    holes.reserve(region.holes.size());
    for (const Ring& h : region.holes) {
        Ring oriented = orientRing(h, false);
        const double x = leftmostPoint(cornerPoints(oriented.start, oriented.commands)).x;
        holes.push_back({std::move(oriented), x});
    }
    // Rays run left, so holes further left must already be part of the outer ring to be hit. Equal
    // x keeps the given order.
    std::stable_sort(holes.begin(), holes.end(), [](const Hole& a, const Hole& b) { return a.x < b.x; });
    for (const Hole& h : holes) {
        if (std::optional<Ring> merged = bridgeHole(outer, h.ring)) outer = std::move(*merged);
    }
    return outer;
}

}  // namespace PathFillRegions
