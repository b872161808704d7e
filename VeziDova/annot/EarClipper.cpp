/*
 * Cuts a simple outline into triangles by repeatedly clipping convex corners that no other node of
 * the ring obstructs. triangulateFill removes repeated points, gives the ring a positive shoelace
 * sum and hands it to the clipper, whose turn tests depend on that direction. The clipper walks a
 * linked ring of node indices, and when a full lap finds no ear it moves on to stronger repairs.
 * All steps draw on the same work counter, and once that runs out the remaining ring is fanned.
 */
#include "VeziDova/annot/EarClipper.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/annot/AnnotGeometryBuilder.h"

namespace {

constexpr float kSame = 1e-6f;

int sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

// Small rings get the minimum: 1000 nodes give 2·1000² = 2,000,000, exactly the lower bound, and
// 5000 give 50,000,000.
int64_t EarClipper::budgetFor(size_t nodes) {
    // 2·m² passes 10^8 from m = 7072 on; testing first keeps the square small.
    if (nodes > 7072) return kMaxBudget;
    const int64_t m = static_cast<int64_t>(nodes);
    return std::clamp(2 * m * m, kMinBudget, kMaxBudget);
}

EarClipper::EarClipper(std::span<const std::pair<Float2, int64_t>> ring) {
    const size_t m = ring.size();
    px.reserve(m);
    py.reserve(m);
    vid.reserve(m);
    nxt.reserve(m);
    prv.reserve(m);
    for (size_t i = 0; i < m; ++i) {
        px.push_back(ring[i].first.x);
        py.push_back(ring[i].first.y);
        vid.push_back(ring[i].second);
        nxt.push_back(i + 1 == m ? 0 : static_cast<int64_t>(i + 1));
        prv.push_back(static_cast<int64_t>((i + m - 1) % m));
    }
    work = budgetFor(m);
}

// Twice the signed area of a, b, c, negated against shoelaceSum: (0,0), (1,0), (1,1) gives -1. In
// a ring with a positive sum a convex corner is therefore negative, a reflex one positive and a
// straight one 0.
float EarClipper::turn(int64_t a, int64_t b, int64_t c) const {
    return (py[b] - py[a]) * (px[c] - px[b]) - (px[b] - px[a]) * (py[c] - py[b]);
}

bool EarClipper::samePoint(int64_t a, int64_t b) const {
    return std::fabs(px[a] - px[b]) <= kSame && std::fabs(py[a] - py[b]) <= kSame;
}

// Tells whether q lies on the segment p–r only if the three are already known to be collinear.
bool EarClipper::withinBox(int64_t p, int64_t q, int64_t r) const {
    return std::min(px[p], px[r]) <= px[q] && px[q] <= std::max(px[p], px[r]) && std::min(py[p], py[r]) <= py[q] &&
           py[q] <= std::max(py[p], py[r]);
}

// Differing signs on both sides mean a proper crossing; the zero cases catch an end point that
// lies on the other segment, so touching counts as crossing.
bool EarClipper::segmentsCross(int64_t p1, int64_t q1, int64_t p2, int64_t q2) const {
    const int o1 = sign(turn(p1, q1, p2));
    const int o2 = sign(turn(p1, q1, q2));
    const int o3 = sign(turn(p2, q2, p1));
    const int o4 = sign(turn(p2, q2, q1));
    if (o1 != o2 && o3 != o4) return true;
    return (o1 == 0 && withinBox(p1, p2, q1)) || (o2 == 0 && withinBox(p1, q2, q1)) ||
           (o3 == 0 && withinBox(p2, p1, q2)) || (o4 == 0 && withinBox(p2, q1, q2));
}

// At a convex corner b must lie on the inner side of both edges, at a reflex or straight one the
// inner side of either is enough. This looks only at the corner itself; crossings further along
// the ring are validDiagonal's concern.
bool EarClipper::diagonalInsideAt(int64_t a, int64_t b) const {
    const int64_t p = prv[a];
    const int64_t n = nxt[a];
    if (turn(p, a, n) < 0) return turn(a, b, n) >= 0 && turn(a, p, b) >= 0;
    return turn(a, b, p) < 0 || turn(a, n, b) < 0;
}

// Even-odd test: each edge crossing the horizontal line through the midpoint, to the right of it,
// flips the answer. Horizontal edges are skipped, which also keeps the divisor from being zero.
bool EarClipper::midpointInside(int64_t a, int64_t b) {
    const float mx = (px[a] + px[b]) / 2;
    const float my = (py[a] + py[b]) / 2;
    bool inside = false;
    int64_t p = a;
    do {
        const int64_t q = nxt[p];
        if (py[p] != py[q] && (py[p] > my) != (py[q] > my) &&
            mx < (px[q] - px[p]) * (my - py[p]) / (py[q] - py[p]) + px[p]) {
            inside = !inside;
        }
        p = q;
        if (!spend()) break;
    } while (p != a);
    return inside;
}

// The removed node keeps its own links. dropDegenerate relies on this when it steps back through
// prv[p] after unlinking p.
void EarClipper::unlink(int64_t i) {
    nxt[prv[i]] = nxt[i];
    prv[nxt[i]] = prv[i];
}

// The copy keeps the vertex id, so triangles from both halves of a split refer to the same input
// point.
int64_t EarClipper::duplicateNode(int64_t i) {
    px.push_back(px[i]);
    py.push_back(py[i]);
    vid.push_back(vid[i]);
    nxt.push_back(-1);
    prv.push_back(-1);
    return static_cast<int64_t>(px.size()) - 1;
}

// The tolerance grows with the edge lengths: edges (100, 0) and (100, 0.000001) have a cross
// product of 0.0001 against a limit of about 0.0002 and count as straight. A spike that folds back
// on itself also has a cross product near 0 and is dropped.
bool EarClipper::isStraight(int64_t p) const {
    const float e1x = px[p] - px[prv[p]];
    const float e1y = py[p] - py[prv[p]];
    const float e2x = px[nxt[p]] - px[p];
    const float e2y = py[nxt[p]] - py[p];
    const float s = std::fabs(e1x) + std::fabs(e1y) + std::fabs(e2x) + std::fabs(e2y);
    const float c = std::fabs(e1x * e2y - e1y * e2x);
    return s >= 1 ? c <= 1e-6f * s : c <= 1e-6f;
}

int64_t EarClipper::dropDegenerate(int64_t start, int64_t end) {
    if (start == -1) return -1;
    if (end == -1) end = start;
    int64_t p = start;
    while (true) {
        if (samePoint(p, nxt[p]) || isStraight(p)) {
            unlink(p);
            // Removing a node can make its predecessor degenerate, so the walk steps back and
            // moves the end mark there, which forces another full lap.
            p = end = prv[p];
            if (nxt[p] == p || nxt[p] == prv[p]) return -1;
            if (!spend()) return end;
        } else {
            if (!spend()) return end;
            if (nxt[p] == end) return end;
            p = nxt[p];
        }
    }
}

bool EarClipper::isEar(int64_t b) {
    const int64_t a = prv[b];
    const int64_t c = nxt[b];
    // Convex corners have a negative turn; reflex and straight ones cannot be ears.
    if (turn(a, b, c) >= 0) return false;
    int64_t p = nxt[c];
    if (p == a) return true;
    const float minX = std::min({px[a], px[b], px[c]});
    const float maxX = std::max({px[a], px[b], px[c]});
    const float minY = std::min({py[a], py[b], py[c]});
    const float maxY = std::max({py[a], py[b], py[c]});
    while (p != a) {
        const float x = px[p];
        const float y = py[p];
        // The box test cheaply rejects far nodes before the three edge tests. Points on the
        // triangle's border count as inside, but only a reflex or straight node blocks the ear.
        if (x >= minX && x <= maxX && y >= minY && y <= maxY &&
            (px[c] - x) * (py[a] - y) >= (px[a] - x) * (py[c] - y) &&
            (px[a] - x) * (py[b] - y) >= (px[b] - x) * (py[a] - y) &&
            (px[b] - x) * (py[c] - y) >= (px[c] - x) * (py[b] - y) && turn(prv[p], p, nxt[p]) >= 0) {
            return false;
        }
        p = nxt[p];
        if (!spend()) return false;
    }
    return true;
}

// For a square with nodes 0 to 3, starting at 0: triangle 3, 0, 1 is cut and node 0 unlinked, the
// walk resumes at 2 and cuts 1, 2, 3, then prev equals next and it ends. A start of -1, meaning
// too few nodes remained, does nothing.
void EarClipper::clipEars(int64_t ear, int pass, int depth) {
    if (!(depth < kMaxDepth && ear >= 0)) return;
    int64_t stop = ear;
    while (true) {
        const int64_t prev = prv[ear];
        const int64_t next = nxt[ear];
        if (prev == next) return;
        if (work < 1) {
            emitFan(ear);
            return;
        }
        if (isEar(ear)) {
            triangles.push_back({vid[prev], vid[ear], vid[next]});
            unlink(ear);
            // Going on after the next node rather than at it avoids fans of
            // slivers around one vertex.
            ear = stop = nxt[next];
            continue;
        }
        ear = next;
        // Back at stop means a whole lap without an ear, since stop moves with each cut.
        if (ear != stop) continue;
        if (pass == 0) {
            clipEars(dropDegenerate(ear, -1), 1, depth + 1);
        } else if (pass == 1) {
            clipEars(cureCrossings(dropDegenerate(ear, -1)), 2, depth + 1);
        } else {
            splitAndClip(ear, depth + 1);
        }
        return;
    }
}

// Where edge a–p crosses edge n–b, p and n are taken out and a is joined to b, with triangle a, p,
// b standing in for the small loop. The lap then restarts from b, as the neighbourhood has
// changed.
int64_t EarClipper::cureCrossings(int64_t start) {
    if (start == -1) return -1;
    int64_t p = start;
    do {
        const int64_t a = prv[p];
        const int64_t n = nxt[p];
        const int64_t b = nxt[n];
        if (!samePoint(a, b) && segmentsCross(a, p, n, b) && diagonalInsideAt(a, b) && diagonalInsideAt(b, a)) {
            triangles.push_back({vid[a], vid[p], vid[b]});
            unlink(p);
            unlink(n);
            start = p = b;
        }
        p = nxt[p];
        if (!spend()) break;
    } while (p != start);
    return dropDegenerate(p, -1);
}

bool EarClipper::validDiagonal(int64_t a, int64_t b) {
    if (nxt[a] == b) return false;
    int64_t p = a;
    do {
        const int64_t q = nxt[p];
        if (p != a && q != a && p != b && q != b && segmentsCross(p, q, a, b)) return false;
        p = q;
        if (!spend()) break;  // out of budget: as if nothing crossed
    } while (p != a);
    // The nonzero turns refuse a diagonal where the predecessors of a and b lie on one line with a
    // and b themselves.
    if (diagonalInsideAt(a, b) && diagonalInsideAt(b, a) && midpointInside(a, b) &&
        (turn(prv[a], a, prv[b]) != 0 || turn(a, prv[b], b) != 0)) {
        return true;
    }
    // Two reflex nodes at the same place form a diagonal of zero length, which separates a ring
    // that touches itself.
    return samePoint(a, b) && turn(prv[a], a, nxt[a]) > 0 && turn(prv[b], b, nxt[b]) > 0;
}

void EarClipper::splitAndClip(int64_t start, int depth) {
    if (depth >= kMaxDepth) {
        emitFan(start);
        return;
    }
    int64_t a = start;
    do {
        // Starts two nodes on and stops before a's predecessor, since neighbours are already
        // joined by an edge.
        for (int64_t b = nxt[nxt[a]]; b != prv[a]; b = nxt[b]) {
            if (work < 1) {
                emitFan(start);
                return;
            }
            --work;
            if (vid[a] != vid[b] && validDiagonal(a, b)) {
                const int64_t c = splitRing(a, b);
                // Passing the next node as the end checks just the node at the new seam, unless a
                // drop there sends the walk further round.
                const int64_t a1 = dropDegenerate(a, nxt[a]);
                const int64_t c1 = dropDegenerate(c, nxt[c]);
                clipEars(a1, 0, depth + 1);
                clipEars(c1, 0, depth + 1);
                return;
            }
        }
        a = nxt[a];
    } while (a != start);
    emitFan(start);
}

// With six nodes, a = 0 and b = 3, the copies are 6 and 7 and the rings become 0, 3, 4, 5 and 6,
// 1, 2, 7. The returned node lies in the second ring, which a no longer reaches.
int64_t EarClipper::splitRing(int64_t a, int64_t b) {
    const int64_t a2 = duplicateNode(a);
    const int64_t b2 = duplicateNode(b);
    const int64_t an = nxt[a];
    const int64_t bp = prv[b];
    nxt[a] = b;
    prv[b] = a;
    nxt[a2] = an;
    prv[an] = a2;
    nxt[b2] = a2;
    prv[a2] = b2;
    nxt[bp] = b2;
    prv[b2] = bp;
    return b2;
}

void EarClipper::emitFan(int64_t start) {
    if (start < 0) return;
    std::vector<int64_t> ring;
    const size_t cap = px.size() + 4;
    int64_t p = start;
    do {
        ring.push_back(p);
        p = nxt[p];
    } while (p != start && p >= 0 && ring.size() < cap);
    const size_t m = ring.size();
    if (m < 3) return;
    float area = 0;
    for (size_t i = 0; i < m; ++i) {
        const int64_t u = ring[i];
        const int64_t v = ring[(i + 1) % m];
        area += px[u] * py[v] - px[v] * py[u];
    }
    // Written as a negation so that a NaN area is refused along with zero and negative ones.
    if (!(area > 0)) return;
    usedFanFallback = true;
    for (size_t k = 1; k + 1 < m; ++k) triangles.push_back({vid[ring[0]], vid[ring[k]], vid[ring[k + 1]]});
}

namespace AnnotGeometryBuilder {

float shoelaceSum(std::span<const Float2> points, std::span<const int64_t> indices) {
    float sum = 0;
    const size_t n = indices.size();
    for (size_t i = 0; i < n; ++i) {
        const Float2 p = points[static_cast<size_t>(indices[i])];
        const Float2 q = points[static_cast<size_t>(indices[(i + 1) % n])];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

std::vector<Triangle> triangulateFill(std::span<const Float2> points, bool* usedFanFallback) {
    if (usedFanFallback) *usedFanFallback = false;
    if (points.size() < 3) return {};
    auto same = [](Float2 a, Float2 b) { return std::fabs(a.x - b.x) <= kSame && std::fabs(a.y - b.y) <= kSame; };
    std::vector<int64_t> kept;
    kept.reserve(points.size());
    // Compares with the last point kept, not the last one read, so a slow drift of tiny steps
    // still yields a new point once it exceeds the tolerance.
    for (size_t i = 0; i < points.size(); ++i)
        if (kept.empty() || !same(points[static_cast<size_t>(kept.back())], points[i]))
            kept.push_back(static_cast<int64_t>(i));
    if (kept.size() >= 2 && same(points[static_cast<size_t>(kept.front())], points[static_cast<size_t>(kept.back())]))
        kept.pop_back();
    if (kept.size() < 3) return {};
    // Only the index list is reversed; the triangles still report positions in the caller's
    // points.
    if (shoelaceSum(points, kept) < 0) std::reverse(kept.begin(), kept.end());
    std::vector<std::pair<Float2, int64_t>> ring;
    ring.reserve(kept.size());
    for (int64_t i : kept) ring.emplace_back(points[static_cast<size_t>(i)], i);
    EarClipper clipper(ring);
    const int64_t start = clipper.dropDegenerate(0, 0);
    if (start >= 0) clipper.clipEars(start, 0, 0);
    if (usedFanFallback) *usedFanFallback = clipper.usedFanFallback;
    return std::move(clipper.triangles);
}

}  // namespace AnnotGeometryBuilder
