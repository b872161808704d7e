/*
 * Joins loose boundary pieces into outlines and writes each outline as a closed bezier object.
 * There are two parallel paths: GSeg lines and cubics go through chainPieces and
 * annotationFromChain, while Piece lines and elliptic arcs go through linkPieces and
 * pieceLoopAnnotation. Both linkers share one walk, which finds the next piece by the rounded
 * coordinates of its start, so ends that belong together must practically coincide; weldEndpoints
 * brings GSeg ends to that state. The walk never turns a piece round, so pieces must already run
 * in the direction of the outline.
 */
#include "VeziDova/geometry/VectorBooleanAssembly.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace VectorBoolean {

namespace {

double dist(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
bool within(CGPoint a, CGPoint b, double tolerance) { return dist(a, b) <= tolerance; }

// Start points are indexed by their coordinates rounded to 0.001.
using PointKey = std::pair<double, double>;
// Two points meet when both coordinates round to the same thousandth: 0.9996 and 1.0004 share the
// key 1. Zero and negative zero compare equal, so they share one as well.
PointKey keyOf(CGPoint p) { return {std::round(p.x * 1000) / 1000, std::round(p.y * 1000) / 1000}; }

BezierCmd2 pointCommand(const char* name, CGPoint p) {
    return {name, p.x, p.y, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

BezierNode node(CGPoint p, const char* mode) { return {p.x, p.y, mode, std::nullopt, std::nullopt}; }

// Derivative of the rotated ellipse point by its angle, so it points towards growing angles; arcs
// that run the other way have to negate it.
CGPoint ellipseTangent(const EllipseShapeData& e, double a) {
    return {-e.rx * std::sin(a) * e.cosr - e.ry * std::cos(a) * e.sinr,
            -e.rx * std::sin(a) * e.sinr + e.ry * std::cos(a) * e.cosr};
}

CGPoint negated(CGPoint p) { return {-p.x, -p.y}; }

double cosine(CGPoint D, double lengthD, CGPoint d) {
    const double dot = D.x * d.x + D.y * d.y;
    const double norms = lengthD * std::hypot(d.x, d.y);
    // A direction of zero length scores 0, like a right-angled turn. Dividing would give NaN,
    // which would break the ordering the sort relies on.
    return norms == 0 ? dot : dot / norms;
}

// Links pieces end to start: from each unused piece in order, take the
// straightest unused continuation from the piece's end until the walk comes
// back within `tolerance` of its start, finds no continuation, or has taken
// as many steps as there are pieces plus 8.
template <typename P, typename EndDirection, typename Order>
std::vector<std::vector<P>> link(const std::vector<P>& pieces, double tolerance, EndDirection endDir, Order order) {
    std::map<PointKey, std::vector<uint32_t>> byStart;
    // Indices are added in ascending order, so candidates reach the sort in piece order and ties
    // go to the lowest index.
    for (uint32_t i = 0; i < pieces.size(); ++i) byStart[keyOf(pieces[i].p0)].push_back(i);
    std::vector<bool> used(pieces.size(), false);
    std::vector<std::vector<P>> chains;
    std::vector<uint32_t> candidates;
    for (uint32_t s = 0; s < pieces.size(); ++s) {
        if (used[s]) continue;
        const CGPoint start = pieces[s].p0;
        std::vector<P> chain;
        uint32_t current = s;
        for (size_t steps = 0; steps < pieces.size() + 8 && !used[current]; ++steps) {
            used[current] = true;
            chain.push_back(pieces[current]);
            const CGPoint end = pieces[current].p1;
            // Tested before looking for a continuation, so a closed walk does not run on into
            // another outline through the same point. A piece whose own ends lie within the
            // tolerance forms a chain by itself.
            if (within(end, start, tolerance)) break;
            candidates.clear();
            if (const auto it = byStart.find(keyOf(end)); it != byStart.end()) {
                for (uint32_t c : it->second) {
                    if (!used[c] && within(pieces[c].p0, end, tolerance)) candidates.push_back(c);
                }
            }
            if (candidates.empty()) break;
            const CGPoint D = endDir(pieces[current]);
            const double lengthD = std::hypot(D.x, D.y);
            orderCandidates(candidates, [&](uint32_t i, uint32_t j) { return order(i, j, pieces, D, lengthD); });
            current = candidates.front();
        }
        // A walk that ran out of continuations is kept too, so a chain may be open. Since used
        // marks outlive a walk, each piece ends up in exactly one chain.
        if (!chain.empty()) chains.push_back(std::move(chain));
    }
    return chains;
}

}  // namespace

// Points and angles are swapped together, so a0 still belongs to p0, and the order of the angles,
// from which the tangents take their sign, is reversed with them.
Piece Piece::reversed() const {
    Piece r = *this;
    std::swap(r.p0, r.p1);
    std::swap(r.a0, r.a1);
    return r;
}

CGPoint startDirection(const GSeg& s) {
    if (!s.isCubic()) return {s.p1.x - s.p0.x, s.p1.y - s.p0.y};
    // The cubic's derivative at its start. If c1 coincides with p0 it is zero and the piece scores
    // 0 as a continuation.
    return {3 * (s.c1.x - s.p0.x), 3 * (s.c1.y - s.p0.y)};
}

CGPoint endDirection(const GSeg& s) {
    if (!s.isCubic()) return {s.p1.x - s.p0.x, s.p1.y - s.p0.y};
    return {3 * (s.p1.x - s.c2.x), 3 * (s.p1.y - s.c2.y)};
}

CGPoint startDirection(const Piece& p) {
    if (!p.isArc()) return {p.p1.x - p.p0.x, p.p1.y - p.p0.y};
    const CGPoint t = ellipseTangent(p.ellipse, p.a0);
    // An arc with falling angles is travelled against the tangent: on an unrotated unit circle, a
    // start at angle 0 heads for (0, 1) when the angle grows and (0, −1) when it falls.
    return p.a0 > p.a1 ? negated(t) : t;
}

CGPoint endDirection(const Piece& p) {
    if (!p.isArc()) return {p.p1.x - p.p0.x, p.p1.y - p.p0.y};
    const CGPoint t = ellipseTangent(p.ellipse, p.a1);
    return p.a1 < p.a0 ? negated(t) : t;
}

// Moves ends that lie within the tolerance of a seed end to their common mean. Reach is measured
// from the seed, not from member to member: with tolerance 1, ends at x = 0, 0.8 and 1.6 on a line
// weld the first two at 0.4 and leave the third. Control points stay where they are, and a piece
// with both ends in one cluster shrinks to zero length but remains in the list.
std::vector<GSeg> weldEndpoints(std::vector<GSeg> pieces, double tolerance, SearchMode search) {
    const size_t refs = pieces.size() * 2;
    // Reference r names an end: piece r / 2, its start when r is even and its end when odd.
    auto pointOf = [&](size_t r) { return r % 2 == 0 ? pieces[r / 2].p0 : pieces[r / 2].p1; };
    std::vector<CGPoint> points(refs);
    // Distances and means use this copy, so ends already moved do not influence later clusters.
    for (size_t r = 0; r < refs; ++r) points[r] = pointOf(r);
    std::vector<bool> clustered(refs, false);

    // Cells twice the tolerance wide: an end within the tolerance of a seed
    // lies in the seed's cell or a neighbour, whatever the rounding.
    const double cell = 2 * tolerance;
    const bool gridded = search == SearchMode::pruned && cell > 0 && std::isfinite(cell);
    auto cellOf = [&](double v) {
        const double c = std::floor(v / cell);
        // Converting a double outside the int64 range is undefined, hence the clamp; stopping at
        // 9.0e18 also leaves room for the neighbour cells at plus and minus one.
        return static_cast<int64_t>(std::clamp(c, -9.0e18, 9.0e18));
    };
    struct KeyHash {
        size_t operator()(const std::pair<int64_t, int64_t>& k) const {
            return std::hash<int64_t>()(k.first) * 1000003u ^ std::hash<int64_t>()(k.second);
        }
    };
    std::unordered_map<std::pair<int64_t, int64_t>, std::vector<uint32_t>, KeyHash> grid;
    if (gridded) {
        for (size_t r = 0; r < refs; ++r) {
            const CGPoint p = points[r];
            // Ends that are not finite are never within reach of another.
            if (std::isfinite(p.x) && std::isfinite(p.y)) grid[{cellOf(p.x), cellOf(p.y)}].push_back(static_cast<uint32_t>(r));
        }
    }

    std::vector<uint32_t> members;
    for (size_t seed = 0; seed < refs; ++seed) {
        if (clustered[seed]) continue;
        clustered[seed] = true;
        const CGPoint s = points[seed];
        members.assign(1, static_cast<uint32_t>(seed));
        const size_t first = members.size();
        if (gridded) {
            if (std::isfinite(s.x) && std::isfinite(s.y)) {
                const int64_t cx = cellOf(s.x), cy = cellOf(s.y);
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    for (int64_t dy = -1; dy <= 1; ++dy) {
                        const auto it = grid.find({cx + dx, cy + dy});
                        if (it == grid.end()) continue;
                        for (uint32_t r : it->second) {
                            // Ends before the seed are all clustered by now, so this finds the
                            // same ends as the plain loop, which starts after the seed.
                            if (!clustered[r] && within(points[r], s, tolerance)) members.push_back(r);
                        }
                    }
                }
                // Cells are visited in spatial order; sorting restores index order, so the sums
                // add up in the same order as in the plain loop and the centre rounds alike.
                std::sort(members.begin() + static_cast<std::ptrdiff_t>(first), members.end());
            }
        } else {
            for (size_t r = seed + 1; r < refs; ++r) {
                if (!clustered[r] && within(points[r], s, tolerance)) members.push_back(static_cast<uint32_t>(r));
            }
        }
        if (members.size() == 1) continue;
        double sx = 0, sy = 0;
        for (uint32_t r : members) {
            clustered[r] = true;
            sx += points[r].x;
            sy += points[r].y;
        }
        const CGPoint centre(sx / static_cast<double>(members.size()), sy / static_cast<double>(members.size()));
        for (uint32_t r : members) {
            if (r % 2 == 0) {
                pieces[r / 2].p0 = centre;
            } else {
                pieces[r / 2].p1 = centre;
            }
        }
    }
    return pieces;
}

void orderCandidates(std::vector<uint32_t>& candidates, const ContinuationOrder& firstBefore) {
    // Stable, so equally straight continuations keep their piece order and the result is
    // repeatable.
    std::stable_sort(candidates.begin(), candidates.end(), firstBefore);
}

bool continuationOrder(uint32_t i, uint32_t j, const std::vector<GSeg>& pieces, CGPoint D, double lengthD) {
    // Larger cosine first: straight on scores 1, a right angle 0, doubling back −1. Left and right
    // turns of the same angle tie.
    return cosine(D, lengthD, startDirection(pieces[i])) > cosine(D, lengthD, startDirection(pieces[j]));
}

bool pieceContinuationOrder(uint32_t i, uint32_t j, const std::vector<Piece>& pieces, CGPoint D, double lengthD) {
    return cosine(D, lengthD, startDirection(pieces[i])) > cosine(D, lengthD, startDirection(pieces[j]));
}

std::vector<std::vector<GSeg>> chainPieces(const std::vector<GSeg>& pieces) {
    return link(pieces, 0.25, [](const GSeg& s) { return endDirection(s); }, continuationOrder);
}

std::vector<std::vector<Piece>> linkPieces(const std::vector<Piece>& pieces) {
    return link(pieces, 0.08, [](const Piece& p) { return endDirection(p); }, pieceContinuationOrder);
}

// Needs a chain with at least one segment, as the linker returns them.
BezierCmd2 moveCommand(const std::vector<GSeg>& chain) { return pointCommand("M", chain.front().p0); }

Annotation annotationFromChain(const std::vector<GSeg>& chain, const std::string& color, double size) {
    std::vector<BezierCmd2> commands{moveCommand(chain)};
    std::vector<BezierNode> nodes{node(chain.front().p0, "corner")};
    for (const GSeg& s : chain) {
        if (s.isCubic()) {
            // The end point comes first in the command, followed by the two control points.
            commands.push_back({"C", s.p1.x, s.p1.y, s.c1.x, s.c1.y, s.c2.x, s.c2.y});
        } else {
            commands.push_back(pointCommand("L", s.p1));
        }
        nodes.push_back(node(s.p1, "corner"));
    }
    const CGPoint first(*nodes.front().x, *nodes.front().y), last(*nodes.back().x, *nodes.back().y);
    // Each segment added a node at its end, so a closed chain repeats its first point: four
    // segments give five nodes, and the fifth is dropped. The commands keep their last point.
    if (nodes.size() > 1 && within(last, first, 0.08)) nodes.pop_back();
    const size_t k = chain.size();
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Node i lies between segments i − 1 and i, wrapping round: with four segments, node 0
        // joins segments 3 and 0. The mode follows from the kinds of the two segments, not from
        // the angle between them.
        const bool smooth = chain[(i + k - 1) % k].isCubic() && chain[i % k].isCubic();
        nodes[i].mode = smooth ? "smooth" : "corner";
    }
    return closedBezier(color, size, std::move(commands), std::move(nodes));
}

BezierCmd2 loopStartCommand(const std::vector<Piece>& loop) { return pointCommand("M", loop.front().p0); }

BezierNode loopStartNode(const std::vector<Piece>& loop) {
    // The start node joins the last piece to the first, so its mode is settled here and the loop
    // over the modes in pieceLoopAnnotation begins at 1.
    const bool smooth = loop.back().isArc() && loop.front().isArc();
    return node(loop.front().p0, smooth ? "smooth" : "corner");
}

Annotation pieceLoopAnnotation(const std::vector<Piece>& loop, const std::string& color, double size) {
    std::vector<BezierCmd2> commands{loopStartCommand(loop)};
    std::vector<BezierNode> nodes{loopStartNode(loop)};
    for (const Piece& p : loop) {
        if (p.isArc()) {
            // However many commands an arc takes, it adds a single node, so commands and nodes
            // need not correspond one to one.
            for (BezierCmd2& c : ellipseArcCommands(p.ellipse, p.a0, p.a1)) commands.push_back(std::move(c));
        } else {
            commands.push_back(pointCommand("L", p.p1));
        }
        nodes.push_back(node(p.p1, "corner"));
    }
    const CGPoint first(*nodes.front().x, *nodes.front().y), last(*nodes.back().x, *nodes.back().y);
    if (nodes.size() >= 2 && within(last, first, 0.08)) nodes.pop_back();
    const size_t n = loop.size();
    for (size_t i = 1; i < nodes.size(); ++i) {
        const bool smooth = loop[(i + n - 1) % n].isArc() && loop[i % n].isArc();
        nodes[i].mode = smooth ? "smooth" : "corner";
    }
    return closedBezier(color, size, std::move(commands), std::move(nodes));
}

}  // namespace VectorBoolean
