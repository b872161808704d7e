#include "VeziDova/geometry/FillOutline.h"

#include "VeziDova/geometry/ClipperFrame.h"

#include <algorithm>
#include <cmath>

namespace FillOutline {

namespace {

double cross(CGPoint o, CGPoint a, CGPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Whether segments ab and cd cross at a point inside both.
bool properlyCross(CGPoint a, CGPoint b, CGPoint c, CGPoint d) {
    const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Whether the ring turns the same way at every corner and goes round once:
// its edges' x and y each change direction at most twice around it. Such a
// ring is convex and no two of its edges cross (a disc, most of the curved
// fills of a page); a star drawn in one stroke turns one way too, but goes
// round more than once.
bool convexOnce(std::span<const CGPoint> ring) {
    const size_t n = ring.size();
    int turn = 0, xTurns = 0, yTurns = 0, firstDx = 0, firstDy = 0, lastDx = 0, lastDy = 0;
    auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    auto count = [](int s, int& first, int& last, int& turns) {
        if (s == 0) return;
        if (first == 0) first = s;
        if (last != 0 && s != last) ++turns;
        last = s;
    };
    for (size_t i = 0; i < n; ++i) {
        const CGPoint a = ring[i], b = ring[(i + 1) % n], c = ring[(i + 2) % n];
        const int t = sign(cross(a, b, c));
        if (t != 0) {
            if (turn == 0)
                turn = t;
            else if (t != turn)
                return false;
        }
        count(sign(b.x - a.x), firstDx, lastDx, xTurns);
        count(sign(b.y - a.y), firstDy, lastDy, yTurns);
    }
    if (lastDx != firstDx) ++xTurns;
    if (lastDy != firstDy) ++yTurns;
    return turn != 0 && xTurns <= 2 && yTurns <= 2;
}

}  // namespace

std::optional<bool> crossesItself(std::span<const CGPoint> ring, size_t maxTests) {
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring = ring.first(ring.size() - 1);
    const size_t n = ring.size();
    if (n < 4) return false;
    // Small rings, most of a page's, are tested pair by pair.
    if (n <= 16) {
        for (size_t e = 0; e < n; ++e)
            for (size_t o = e + 2; o < n; ++o) {
                if (e == 0 && o == n - 1) continue;
                if (properlyCross(ring[e], ring[(e + 1) % n], ring[o], ring[(o + 1) % n])) return true;
            }
        return false;
    }
    // One look at each corner (counted against the budget) settles a convex
    // ring without sorting its edges.
    if (n <= maxTests && convexOnce(ring)) return false;
    // Edges by their left end; each meets only the edges still open there.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    auto minX = [&](size_t e) { return std::min(ring[e].x, ring[(e + 1) % n].x); };
    auto maxX = [&](size_t e) { return std::max(ring[e].x, ring[(e + 1) % n].x); };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return minX(a) < minX(b); });
    std::vector<size_t> open;
    size_t tests = 0;
    for (size_t e : order) {
        const double left = minX(e);
        tests += open.size();
        if (tests > maxTests) return std::nullopt;
        open.erase(std::remove_if(open.begin(), open.end(), [&](size_t o) { return maxX(o) < left; }), open.end());
        const CGPoint a = ring[e], b = ring[(e + 1) % n];
        const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
        for (size_t o : open) {
            if (++tests > maxTests) return std::nullopt;
            if (o == (e + 1) % n || e == (o + 1) % n) continue;
            const CGPoint c = ring[o], d = ring[(o + 1) % n];
            if (std::max(c.y, d.y) < lo || std::min(c.y, d.y) > hi) continue;
            if (properlyCross(a, b, c, d)) return true;
        }
        open.push_back(e);
    }
    return false;
}

std::vector<Ring> filledRegionOutline(const std::vector<Ring>& rings, bool evenOdd) {
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const Ring& ring : rings) {
        for (CGPoint p : ring) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    const std::optional<ClipperFrame> frame = ClipperFrame::around(minX, minY, maxX, maxY);
    if (!frame) return {};
    std::vector<ClipperLink::IntRing> subject;
    subject.reserve(rings.size());
    for (const Ring& ring : rings) {
        ClipperLink::IntRing path;
        path.reserve(ring.size());
        for (CGPoint p : ring) path.push_back(frame->toInt(p));
        subject.push_back(std::move(path));
    }
    const auto solution =
        ClipperLink::combine(ClipperLink::Operation::unite,
                             evenOdd ? ClipperLink::FillRule::evenOdd : ClipperLink::FillRule::nonZero, subject, {});
    if (!solution) return {};
    std::vector<Ring> out;
    out.reserve(solution->size());
    for (const ClipperLink::IntRing& path : *solution) {
        if (path.size() < 3) continue;
        Ring ring;
        ring.reserve(path.size());
        for (const ClipperLink::IntPoint& q : path) ring.push_back(frame->fromInt(q));
        out.push_back(std::move(ring));
    }
    return out;
}

}  // namespace FillOutline
