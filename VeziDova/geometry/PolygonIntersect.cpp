/*
 * Intersects two polygons by tracing their outlines, with exact integers as the last resort.
 * intersectAnswer cleans both rings and calls greinerHormann up to four times, with the second
 * polygon moved by a tiny offset after the first try. That routine splices the crossings into
 * linked rings, marks where each ring enters the other, and walks from crossing to crossing. It
 * gives no value when outlines touch in a way it cannot trace, which is the signal for the next
 * try. After that come containment tests and then integerIntersection, and the answer records
 * which step produced it.
 */
#include "VeziDova/geometry/PolygonIntersect.h"

#include "VeziDova/geometry/ClipperFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "VeziDova/geometry/PolygonMath.h"
#include "VeziDova/geometry/SegmentPairSearch.h"

namespace PolygonIntersect {

namespace {

double cross(CGPoint u, CGPoint v) { return u.x * v.y - u.y * v.x; }
CGPoint minus(CGPoint a, CGPoint b) { return {a.x - b.x, a.y - b.y}; }

bool allFinite(const Polygon& p) {
    return std::all_of(p.begin(), p.end(), [](CGPoint q) { return std::isfinite(q.x) && std::isfinite(q.y); });
}

// ---------------------------------------------------------------- crossings

enum class PairOutcome { apart, degenerate, crossing };

struct PairResult {
    PairOutcome outcome = PairOutcome::apart;
    double alphaA = 0;
    double alphaB = 0;
};

// Solves a0 + alphaA·d1 = b0 + alphaB·d2. For (0, 0) to (4, 0) against (1, -1) to (1, 3), den is
// 16 and both parameters are 0.25, which is the point (1, 0). The parameters later serve as the
// sort keys along the two edges.
PairResult testPair(CGPoint a0, CGPoint a1, CGPoint b0, CGPoint b1) {
    const CGPoint d1 = minus(a1, a0), d2 = minus(b1, b0), g = minus(b0, a0);
    const double den = cross(d1, d2);
    // Parallel edges on different lines are apart. On a common line they are degenerate even if
    // they do not overlap.
    if (std::abs(den) < 1e-9) {
        // On one line the crossing is not a point: no pass can trace it.
        if (std::abs(cross(d1, g)) < 1e-9) return {PairOutcome::degenerate};
        return {};
    }
    const double alphaA = cross(g, d2) / den;
    const double alphaB = cross(g, d1) / den;
    // Written so that a parameter that is not a number counts as outside.
    if (!(alphaA >= -1e-7 && alphaA <= 1.0000001 && alphaB >= -1e-7 && alphaB <= 1.0000001)) return {};
    // A crossing this close to an end point may be found on two neighbouring edges or on neither,
    // which would upset the alternation of entries and exits.
    if (alphaA < 1e-7 || alphaA > 0.9999999 || alphaB < 1e-7 || alphaB > 0.9999999) return {PairOutcome::degenerate};
    return {PairOutcome::crossing, alphaA, alphaB};
}

// ---------------------------------------------------------------- rings

constexpr int32_t kNone = -1;

// Links are arena indices and not pointers, because the arena grows past its reserved size when
// crossings are appended and may move. Each crossing exists twice, once in either ring, and
// neighbour leads from one to the other. An entry node is one from which walking forward leads
// into the other polygon.
struct Node {
    CGPoint p;
    int32_t next = kNone;
    int32_t prev = kNone;
    bool isIntersection = false;
    double alpha = 0;
    int32_t neighbour = kNone;
    bool entry = false;
    bool visited = false;
};

// Both rings of a pass live in one arena; input vertices of a ring are
// contiguous from its head, inserted crossings are appended after them.
int32_t makeRing(const Polygon& points, std::vector<Node>& arena) {
    const int32_t head = static_cast<int32_t>(arena.size());
    const int32_t n = static_cast<int32_t>(points.size());
    for (int32_t i = 0; i < n; ++i) {
        Node node;
        node.p = points[i];
        node.next = head + (i + 1) % n;
        // Adding n keeps the index from going negative: for i = 0 in a ring of 4 it gives 3.
        node.prev = head + (i + n - 1) % n;
        arena.push_back(node);
    }
    return head;
}

// Places an edge's crossings between its two vertices. Inserting them one by
// one, each after the crossings of smaller alpha and before those of equal or
// larger alpha, leaves them by alpha with ties latest first; sorting once
// gives that order without walking the edge for every crossing.
struct PendingCrossing {
    double alpha;
    int32_t node;  // also the order of insertion: nodes are appended in it
};

// Relinks edgeStart, the sorted crossings and edgeEnd in both directions. Crossings at 0.7 (node
// 8), 0.2 (node 10) and 0.2 (node 12) end up as 12, 10, 8. The list is emptied at the end so the
// caller can fill it for the next edge.
void insertSorted(std::vector<Node>& arena, std::vector<PendingCrossing>& crossings, int32_t edgeStart, int32_t edgeEnd) {
    if (crossings.empty()) return;
    std::sort(crossings.begin(), crossings.end(), [](const PendingCrossing& a, const PendingCrossing& b) {
        return a.alpha < b.alpha || (a.alpha == b.alpha && a.node > b.node);
    });
    int32_t prev = edgeStart;
    for (const PendingCrossing& c : crossings) {
        arena[prev].next = c.node;
        arena[c.node].prev = prev;
        prev = c.node;
    }
    arena[prev].next = edgeEnd;
    arena[edgeEnd].prev = prev;
    crossings.clear();
}

}  // namespace

Polygon cleanRing(const Polygon& points) {
    Polygon out;
    out.reserve(points.size());
    for (CGPoint p : points) {
        // Compared with the last point kept, not the last one read, so a chain of tiny steps still
        // yields a point once it has moved far enough.
        if (!out.empty() && std::abs(p.x - out.back().x) < 1e-7 && std::abs(p.y - out.back().y) < 1e-7) continue;
        out.push_back(p);
    }
    // Drops closing duplicates, since the ring closes implicitly: a square given with five points
    // keeps four. One point always remains.
    while (out.size() > 1 && std::abs(out.back().x - out.front().x) < 1e-7 &&
           std::abs(out.back().y - out.front().y) < 1e-7) {
        out.pop_back();
    }
    return out;
}

bool pointInPolygon(CGPoint p, const Polygon& polygon) { return PolygonMath::evenOddContains(polygon, p); }

std::optional<std::vector<Polygon>> greinerHormann(const Polygon& A, const Polygon& B) {
    return greinerHormann(A, B, SearchMode::pruned);
}

std::optional<std::vector<Polygon>> greinerHormann(const Polygon& A, const Polygon& B, SearchMode search) {
    // An empty list is a valid answer here, whereas no value means that the outlines could not be
    // traced.
    if (A.empty() || B.empty()) return std::vector<Polygon>{};
    std::vector<Node> arena;
    arena.reserve(A.size() + B.size());
    const int32_t headA = makeRing(A, arena);
    const int32_t headB = makeRing(B, arena);
    const size_t nA = A.size(), nB = B.size();

    auto edges = [](const Polygon& p) {
        std::vector<SegmentPairSearch::Segment> out(p.size());
        for (size_t i = 0; i < p.size(); ++i) out[i] = {p[i], p[(i + 1) % p.size()]};
        return out;
    };
    const std::vector<SegmentPairSearch::Segment> edgesA = edges(A), edgesB = edges(B);
    std::optional<SegmentPairSearch> pruned;
    if (search == SearchMode::pruned && SegmentPairSearch::suitable(edgesA, edgesB)) pruned.emplace(edgesA, edgesB);
    std::vector<uint32_t> js;
    bool inserted = false;
    std::vector<PendingCrossing> onA;
    // Crossings on an edge of B come from different edges of A, so they are collected until the
    // outer loop is done. Those of an edge of A are complete after its inner loop and are spliced
    // at once.
    std::vector<std::vector<PendingCrossing>> onB(nB);
    for (size_t i = 0; i < nA; ++i) {
        if (pruned) {
            pruned->candidates(i, js);
        } else {
            js.resize(nB);
            for (size_t j = 0; j < nB; ++j) js[j] = static_cast<uint32_t>(j);
        }
        // The input vertices keep their indices while crossings are appended, so edges are tested
        // between the original end points throughout.
        const int32_t a0 = headA + static_cast<int32_t>(i), a1 = headA + static_cast<int32_t>((i + 1) % nA);
        for (uint32_t j : js) {
            const int32_t b0 = headB + static_cast<int32_t>(j), b1 = headB + static_cast<int32_t>((j + 1) % nB);
            const PairResult r = testPair(arena[a0].p, arena[a1].p, arena[b0].p, arena[b1].p);
            if (r.outcome == PairOutcome::degenerate) return std::nullopt;
            if (r.outcome == PairOutcome::apart) continue;
            const CGPoint d1 = minus(arena[a1].p, arena[a0].p);
            // Computed once along A and stored in both nodes, so the rings meet in exactly the
            // same point when the trace changes from one to the other.
            const CGPoint at{arena[a0].p.x + r.alphaA * d1.x, arena[a0].p.y + r.alphaA * d1.y};
            const int32_t na = static_cast<int32_t>(arena.size());
            const int32_t nb = na + 1;
            Node x;
            x.p = at;
            x.isIntersection = true;
            x.alpha = r.alphaA;
            x.neighbour = nb;
            arena.push_back(x);
            x.alpha = r.alphaB;
            x.neighbour = na;
            arena.push_back(x);
            onA.push_back({r.alphaA, na});
            onB[j].push_back({r.alphaB, nb});
            inserted = true;
        }
        insertSorted(arena, onA, a0, a1);
    }
    for (size_t j = 0; j < nB; ++j) {
        insertSorted(arena, onB[j], headB + static_cast<int32_t>(j), headB + static_cast<int32_t>((j + 1) % nB));
    }

    // Without crossings one polygon holds the other or they are apart, so a single vertex of each
    // is enough to tell.
    if (!inserted) {
        if (pointInPolygon(A[0], B)) return std::vector<Polygon>{A};
        if (pointInPolygon(B[0], A)) return std::vector<Polygon>{B};
        return std::vector<Polygon>{};
    }

    // Starts with whether the head vertex lies in the other polygon and flips at each crossing.
    // From outside, the first crossing is an entry, the second an exit. The head is an input
    // vertex and never a crossing itself.
    auto markEntries = [&](int32_t head, bool inside) {
        int32_t n = head;
        do {
            if (arena[n].isIntersection) {
                inside = !inside;
                arena[n].entry = inside;
            }
            n = arena[n].next;
        } while (n != head);
    };
    markEntries(headA, pointInPolygon(A[0], B));
    markEntries(headB, pointInPolygon(B[0], A));

    std::vector<Polygon> result;
    // Shared by all traces of this call, so inconsistent links end in no value and not in an
    // endless walk. For 3 and 4 vertices it allows 120 steps.
    int64_t budget = 8 * static_cast<int64_t>(nA + nB) + 64;
    // Nodes only ever become visited, so the search for the first unvisited
    // crossing goes on from where the last one stopped.
    int32_t cursor = headA;
    bool wrapped = false;
    for (;;) {
        int32_t start = kNone;
        // Walking A's ring is enough, as each crossing has a node there. The cursor may rest on
        // its last find, because that one is visited by the time the search resumes.
        while (!wrapped) {
            if (arena[cursor].isIntersection && !arena[cursor].visited) {
                start = cursor;
                break;
            }
            cursor = arena[cursor].next;
            wrapped = cursor == headA;
        }
        if (start == kNone) return result;

        Polygon points;
        int32_t current = start;
        for (;;) {
            arena[current].visited = true;
            arena[arena[current].neighbour].visited = true;
            // Forward from an entry and backward from an exit both follow the part of this ring
            // that lies inside the other polygon.
            const bool forward = arena[current].entry;
            int32_t step = current;
            do {
                step = forward ? arena[step].next : arena[step].prev;
                if (--budget < 0) return std::nullopt;
                // The starting crossing is not added up front; its point is added when the walk
                // comes back to it.
                points.push_back(arena[step].p);
            } while (!arena[step].isIntersection);
            arena[step].visited = true;
            current = arena[step].neighbour;
            // The starting crossing can be reached on either ring, so both of its nodes end the
            // trace.
            if (current == start || current == arena[start].neighbour) break;
        }
        Polygon cleaned = cleanRing(points);
        if (cleaned.size() >= 3) result.push_back(std::move(cleaned));
    }
}

namespace {

// Intersects on integers, where no configuration is degenerate.
std::vector<Polygon> integerIntersection(const Polygon& a, const Polygon& b) {
    // One box around both polygons gives one frame, so they are rounded to the same grid. Reads
    // the first point of a, which therefore must not be empty.
    double minX = a[0].x, maxX = minX, minY = a[0].y, maxY = minY;
    for (const Polygon* poly : {&a, &b}) {
        for (CGPoint p : *poly) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    const std::optional<ClipperFrame> frame = ClipperFrame::around(minX, minY, maxX, maxY);
    if (!frame) return {};
    auto toPath = [&](const Polygon& poly) {
        ClipperLink::IntRing path;
        path.reserve(poly.size());
        for (CGPoint p : poly) path.push_back(frame->toInt(p));
        return path;
    };
    // Even-odd filling agrees with the rule pointInPolygon uses, so self-crossing input is judged
    // alike in both places.
    const auto solution = ClipperLink::combine(ClipperLink::Operation::intersection, ClipperLink::FillRule::evenOdd,
                                               {toPath(a)}, {toPath(b)});
    if (!solution) return {};
    std::vector<Polygon> out;
    for (const ClipperLink::IntRing& path : *solution) {
        Polygon poly;
        poly.reserve(path.size());
        for (const ClipperLink::IntPoint& q : path) poly.push_back(frame->fromInt(q));
        // Distinct grid points can fall within the cleaning tolerance once converted back, so the
        // size check follows the cleaning.
        poly = cleanRing(poly);
        if (poly.size() >= 3) out.push_back(std::move(poly));
    }
    return out;
}

}  // namespace

Answer intersectAnswer(const Polygon& a, const Polygon& b) {
    // A point that is not a number has no place on either side of an edge.
    if (!allFinite(a) || !allFinite(b)) return {};
    const Polygon A = cleanRing(a), B = cleanRing(b);
    if (A.size() < 3 || B.size() < 3) return {};
    // The first pass uses the polygons as they are. The other offsets point in different
    // directions, so a contact that survives one is likely to be broken by another.
    static constexpr CGPoint kShifts[4] = {{0, 0}, {0.000073, 0.000011}, {-0.000019, 0.000067}, {0.000041, -0.000053}};
    static constexpr Source kPasses[4] = {Source::pass1, Source::pass2, Source::pass3, Source::pass4};
    for (int pass = 0; pass < 4; ++pass) {
        // Starts from B again in each pass, so offsets do not add up. Vertices of B in the result
        // carry the offset of the pass, less than 0.0001 on either axis.
        Polygon shifted = B;
        for (CGPoint& p : shifted) p = {p.x + kShifts[pass].x, p.y + kShifts[pass].y};
        // An empty result also ends the loop: it means the polygons are apart.
        if (std::optional<std::vector<Polygon>> r = greinerHormann(A, shifted)) return {std::move(*r), kPasses[pass]};
    }
    // Tested on the unshifted rings, after every pass has met a degenerate contact.
    if (std::all_of(A.begin(), A.end(), [&](CGPoint p) { return pointInPolygon(p, B); })) {
        return {{A}, Source::firstInside};
    }
    if (std::all_of(B.begin(), B.end(), [&](CGPoint p) { return pointInPolygon(p, A); })) {
        return {{B}, Source::secondInside};
    }
    // Overlapping polygons that touch at vertices or share edge lines in
    // every pass still overlap; answering nothing would drop them.
    return {integerIntersection(A, B), Source::exactFallback};
}

std::vector<Polygon> intersect(const Polygon& a, const Polygon& b) { return intersectAnswer(a, b).polygons; }

}  // namespace PolygonIntersect
