#include "VeziDova/geometry/PathFillRegions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "VeziDova/geometry/BoxTree.h"
#include "VeziDova/geometry/PolygonClip.h"
#include "VeziDova/geometry/PolygonMath.h"

namespace PathFillRegions {

std::vector<CGPoint> cornerPoints(CGPoint start, const std::vector<Cmd>& commands) {
    std::vector<CGPoint> corners;
    corners.reserve(commands.size() + 1);
    corners.push_back(start);
    for (const Cmd& c : commands) corners.push_back(c.end);
    if (!commands.empty() && std::abs(corners.back().x - start.x) < 1e-7 && std::abs(corners.back().y - start.y) < 1e-7) {
        corners.pop_back();
    }
    return corners;
}

double signedArea(const std::vector<CGPoint>& points) { return PolygonMath::signedArea(points); }

std::optional<CGPoint> scanlineInteriorPoint(const std::vector<CGPoint>& poly) {
    const size_t n = poly.size();
    if (n < 3) return std::nullopt;
    std::vector<double> ys(n);
    for (size_t i = 0; i < n; ++i) ys[i] = poly[i].y;
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    if (ys.size() < 2) return std::nullopt;

    // Scan lines rise, so the edges they cross come from a sweep instead of
    // a pass over every edge per line. Edge i runs from vertex i − 1 to i.
    struct Edge {
        double lo, hi;
        size_t i;
    };
    std::vector<Edge> edges;
    edges.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const CGPoint& u = poly[i == 0 ? n - 1 : i - 1];
        const CGPoint& v = poly[i];
        if (u.y != v.y) edges.push_back({std::min(u.y, v.y), std::max(u.y, v.y), i});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.lo < b.lo || (a.lo == b.lo && a.i < b.i); });
    std::vector<size_t> active;
    std::vector<double> xs;
    size_t next = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const double f = (ys[k] + ys[k + 1]) * 0.5;
        while (next < edges.size() && edges[next].lo <= f) active.push_back(next++);
        xs.clear();
        size_t keep = 0;
        for (size_t e : active) {
            if (edges[e].hi <= f) continue;  // passed: never crossed again
            active[keep++] = e;
            const CGPoint& u = poly[edges[e].i == 0 ? n - 1 : edges[e].i - 1];
            const CGPoint& v = poly[edges[e].i];
            if ((u.y > f) != (v.y > f)) xs.push_back((v.x - u.x) * ((f - u.y) / (v.y - u.y)) + u.x);
        }
        active.resize(keep);
        std::sort(xs.begin(), xs.end());
        for (size_t j = 0; j + 1 < xs.size(); j += 2) {
            if (xs[j + 1] - xs[j] > 1e-6) return CGPoint((xs[j] + xs[j + 1]) * 0.5, f);
        }
    }
    return std::nullopt;
}

namespace {

// The lengths of a ring's edges (edge i runs from point i to the next) and
// the `tried` longest of them first, equal lengths in index order: the first
// of a stable sort, without sorting the rest.
struct LongestEdges {
    std::vector<double> length;
    std::vector<size_t> order;
    size_t tried = 0;
};

LongestEdges longestEdges(const std::vector<CGPoint>& poly) {
    const size_t n = poly.size();
    LongestEdges e;
    e.length.resize(n);
    for (size_t i = 0; i < n; ++i) e.length[i] = PolygonMath::distance(poly[i], poly[(i + 1) % n]);
    e.order.resize(n);
    std::iota(e.order.begin(), e.order.end(), size_t{0});
    e.tried = std::min<size_t>(n, 8);
    const std::vector<double>& length = e.length;
    std::partial_sort(e.order.begin(), e.order.begin() + static_cast<std::ptrdiff_t>(e.tried), e.order.end(),
                      [&](size_t a, size_t b) { return length[a] > length[b] || (length[a] == length[b] && a < b); });
    return e;
}

}  // namespace

std::optional<CGPoint> probePoint(const std::vector<CGPoint>& poly) {
    const size_t n = poly.size();
    if (n < 3) return std::nullopt;
    const CGRect box = PolygonClip::boundingRect(poly);
    const double diagonal = std::hypot(box.size.width, box.size.height);
    if (!(diagonal > 0)) return std::nullopt;

    const auto [length, order, tried] = longestEdges(poly);
    for (size_t k = 0; k < tried; ++k) {
        const size_t i = order[k];
        const double L = length[i];
        if (!(L > 1e-9)) continue;
        const CGPoint a = poly[i], b = poly[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const CGPoint m((a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
        const CGPoint normal(-dy / L, dx / L);
        const double d = std::max(std::min(diagonal * 1e-4, L * 0.25), 1e-7);
        for (double side : {1.0, -1.0}) {
            const CGPoint p(m.x + side * d * normal.x, m.y + side * d * normal.y);
            if (PolygonMath::evenOddContains(poly, p)) return p;
        }
    }
    return scanlineInteriorPoint(poly);
}

namespace {

double outlineArea(const std::vector<CGPoint>& p) {
    const size_t n = p.size();
    if (n < 3) return 0;
    double sum = 0;
    for (size_t i = 0, j = n - 1; i < n; j = i++) sum += (p[j].y - p[i].y) * (p[j].x + p[i].x);
    return std::abs(sum * 0.5);
}

// The rings whose outline may hold a point. Outside its outline's box (grown
// past any rounding of the crossing tests) a ring holds no point by either
// rule, so only rings whose box holds the point are tested.
class RingFinder {
public:
    RingFinder(const std::vector<Ring>& rings, const std::vector<size_t>& members, SearchMode search)
        : members_(members), search_(search) {
        if (search_ == SearchMode::plain) return;
        std::vector<BoxTree::Box> boxes;
        boxes.reserve(members.size());
        for (size_t r : members) {
            const std::vector<CGPoint>& f = rings[r].flattened;
            if (f.empty()) {
                // Never holds a point; a box that holds none keeps it out.
                boxes.push_back({1, 1, 0, 0});
                continue;
            }
            PolygonMath::Extent e;
            for (const CGPoint& p : f) e.add(p);
            const double m = 1e-9 * (1 + e.maxAbs + e.width() + e.height());
            boxes.push_back({e.minX - m, e.minY - m, e.maxX + m, e.maxY + m});
        }
        tree_ = BoxTree(std::move(boxes));
    }

    // Positions in `members`, ascending.
    void find(CGPoint p, std::vector<uint32_t>& out) const {
        if (search_ == SearchMode::plain) {
            out.resize(members_.size());
            std::iota(out.begin(), out.end(), uint32_t{0});
            return;
        }
        tree_.overlapping({p.x, p.y, p.x, p.y}, out);
    }

private:
    const std::vector<size_t>& members_;
    SearchMode search_;
    BoxTree tree_;
};

// The ring's fill is read just inside one of its edges. Where another ring
// that holds that point runs along the same edge, that ring changes across
// it too, and the point tells nothing of this ring's own side: a frame drawn
// as a box and a smaller box sharing one of its edges would read as two
// holes. So the probe is taken beside the longest edge across which no other
// ring holding the point changes (the point just outside lies in the same
// ones), and only where no edge is such is it the ring's plain probe point.
// With the point comes what the other rings say of it (their count under
// even-odd, their winding under nonzero), which the fill is read from.
struct RingProbe {
    std::optional<CGPoint> point;
    std::optional<int64_t> others;
};

RingProbe ringProbe(const std::vector<Ring>& rings, size_t r, bool evenOdd, const RingFinder& finder,
                    std::vector<uint32_t>& found) {
    const std::vector<CGPoint>& poly = rings[r].flattened;
    const size_t n = poly.size();
    const CGRect box = PolygonClip::boundingRect(poly);
    const double diagonal = std::hypot(box.size.width, box.size.height);
    if (n < 3 || !(diagonal > 0)) return {probePoint(poly), std::nullopt};
    // The order and the offsets of probePoint: its point is the first tried.
    const auto [length, order, tried] = longestEdges(poly);
    const auto says = [&](const std::vector<CGPoint>& f, CGPoint p) -> int64_t {
        if (f.empty()) return 0;
        return evenOdd ? (PolygonMath::evenOddContains(f, p) ? 1 : 0) : PolygonMath::windingNumber(f, p);
    };
    RingProbe first;
    for (size_t k = 0; k < tried; ++k) {
        const size_t i = order[k];
        const double L = length[i];
        if (!(L > 1e-9)) continue;
        const CGPoint a = poly[i], b = poly[(i + 1) % n];
        const CGPoint m((a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
        const CGPoint normal(-(b.y - a.y) / L, (b.x - a.x) / L);
        const double d = std::max(std::min(diagonal * 1e-4, L * 0.25), 1e-7);
        for (double side : {1.0, -1.0}) {
            const CGPoint in(m.x + side * d * normal.x, m.y + side * d * normal.y);
            if (!PolygonMath::evenOddContains(poly, in)) continue;
            const CGPoint out(m.x - side * d * normal.x, m.y - side * d * normal.y);
            // A ring that does not hold the point and holds the one outside
            // lies beyond the edge: what it says of this side is nothing.
            finder.find(in, found);
            int64_t sum = 0;
            bool alongEdge = false;
            for (uint32_t j : found) {
                if (j == r) continue;
                const int64_t here = says(rings[j].flattened, in);
                sum += here;
                if (here != 0 && here != says(rings[j].flattened, out)) alongEdge = true;
            }
            if (!alongEdge) return {in, sum};
            if (!first.point) first = {in, sum};
            break;
        }
    }
    if (first.point) return first;
    return {probePoint(poly), std::nullopt};
}

}  // namespace

std::vector<Region> fillRegions(const std::vector<Ring>& rings, bool evenOdd) {
    return fillRegions(rings, evenOdd, SearchMode::pruned);
}

std::vector<Region> fillRegions(const std::vector<Ring>& rings, bool evenOdd, SearchMode search) {
    if (rings.empty()) return {};
    const size_t n = rings.size();
    std::vector<size_t> all(n);
    std::iota(all.begin(), all.end(), size_t{0});
    const RingFinder everyRing(rings, all, search);
    std::vector<uint32_t> found;
    std::vector<std::optional<CGPoint>> probes(n);
    std::vector<bool> filled(n, false);
    for (size_t r = 0; r < n; ++r) {
        const RingProbe probe = ringProbe(rings, r, evenOdd, everyRing, found);
        probes[r] = probe.point;
        if (!probes[r]) continue;
        // The ring itself holds its probe point.
        if (probe.others) {
            filled[r] = evenOdd ? (*probe.others + 1) % 2 == 1
                                : *probe.others + PolygonMath::windingNumber(rings[r].flattened, *probes[r]) != 0;
            continue;
        }
        everyRing.find(*probes[r], found);
        if (evenOdd) {
            size_t count = 0;
            for (uint32_t k : found) {
                const std::vector<CGPoint>& f = rings[k].flattened;
                if (!f.empty() && PolygonMath::evenOddContains(f, *probes[r])) ++count;
            }
            filled[r] = count % 2 == 1;
        } else {
            int64_t winding = 0;
            for (uint32_t k : found) winding += PolygonMath::windingNumber(rings[k].flattened, *probes[r]);
            filled[r] = winding != 0;
        }
    }

    std::vector<size_t> outers, holes;
    for (size_t r = 0; r < n; ++r) {
        if (rings[r].flattened.empty()) continue;
        if (filled[r]) {
            outers.push_back(r);
        } else if (probes[r]) {
            holes.push_back(r);
        }
    }
    if (outers.empty()) return {};

    std::vector<Region> regions;
    regions.reserve(outers.size());
    std::vector<double> area(outers.size());
    for (size_t k = 0; k < outers.size(); ++k) {
        regions.push_back({rings[outers[k]], {}});
        area[k] = outlineArea(rings[outers[k]].flattened);
    }
    const RingFinder outerRings(rings, outers, search);
    for (size_t h : holes) {
        outerRings.find(*probes[h], found);
        std::optional<size_t> best;
        for (uint32_t k : found) {
            if (!PolygonMath::evenOddContains(rings[outers[k]].flattened, *probes[h])) continue;
            if (!best || area[k] < area[*best]) best = k;
        }
        if (best) regions[*best].holes.push_back(rings[h]);
    }
    return regions;
}

}  // namespace PathFillRegions
