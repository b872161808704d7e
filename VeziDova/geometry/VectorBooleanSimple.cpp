// The exact boolean of two shapes, one of them a path or both ellipses: the
// outlines are cut where they cross, the pieces that bound the wanted region
// are kept, oriented with the region on one side, and linked into outlines.

#include <algorithm>
#include <cmath>

#include "VeziDova/geometry/BoxTree.h"
#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/geometry/VectorBooleanAssembly.h"
#include "VeziDova/geometry/VectorBooleanSegments.h"
#include "VeziDova/geometry/VectorBooleanShapes.h"

namespace VectorBoolean {

namespace {

bool isBooleanKind(const Annotation& a) { return a.type == "rect" || a.type == "ellipse" || a.type == "bezier"; }

// Inside tests of one operand, prepared once: a path is flattened once per
// boolean instead of once per test.
class Operand {
public:
    explicit Operand(const Annotation& a) : a_(a) {
        if (a.type == "bezier") rings_ = bezierRings(a);
        if (a.type == "rect") rect_ = rectShapeData(a);
        if (a.type == "ellipse") ellipse_ = ellipseShapeData(a);
    }
    bool contains(CGPoint p) const {
        if (a_.type == "rect") return rectContains(rect_, p);
        if (a_.type == "ellipse") return ellipseContains(ellipse_, p);
        if (a_.type == "bezier") return ringsContain(p, rings_);
        return false;
    }

private:
    const Annotation& a_;
    std::vector<std::vector<CGPoint>> rings_;
    RectShapeData rect_;
    EllipseShapeData ellipse_;
};

enum class Region { unionOf, firstOnly, both, secondOnly };

bool inRegion(Region region, const Operand& a, const Operand& b, CGPoint p) {
    switch (region) {
        case Region::unionOf: return a.contains(p) || b.contains(p);
        case Region::firstOnly: return a.contains(p) && !b.contains(p);
        case Region::both: return a.contains(p) && b.contains(p);
        case Region::secondOnly: return b.contains(p) && !a.contains(p);
    }
    return false;
}

// Pairs of segments whose control boxes come within 0.3 of each other, in
// the order of the plain double loop; the exact rejection test still runs on
// every pair listed.
std::vector<std::vector<uint32_t>> nearbySegments(const std::vector<GSeg>& a, const std::vector<GSeg>& b) {
    std::vector<std::vector<uint32_t>> out(a.size());
    if (a.size() * b.size() <= 1024) {
        for (auto& list : out) {
            for (uint32_t j = 0; j < b.size(); ++j) list.push_back(j);
        }
        return out;
    }
    std::vector<BoxTree::Box> boxes;
    boxes.reserve(b.size());
    for (const GSeg& s : b) {
        const Bounds c = controlBounds(s);
        boxes.push_back({c.minX, c.minY, c.maxX, c.maxY});
    }
    const BoxTree tree(std::move(boxes));
    for (size_t i = 0; i < a.size(); ++i) {
        const Bounds c = controlBounds(a[i]);
        // A little more than 0.3, so that rounding of the sums cannot drop a pair.
        const double m = 0.3 + 1e-9 * (1 + std::abs(c.minX) + std::abs(c.maxX) + std::abs(c.minY) + std::abs(c.maxY));
        tree.overlapping({c.minX - m, c.minY - m, c.maxX + m, c.maxY + m}, out[i]);
    }
    return out;
}

struct Probe {
    CGPoint m;  // the piece's middle
    CGPoint n;  // its unit normal
    double d = 0;
};

// A probe reaching past another outline judges a piece that runs just beside
// it (an ellipse nearly touching a side from within) by the wrong ground and
// keeps or drops it wrongly; so the probes stop halfway to the nearest outline
// other than the piece's own segment that crosses the probe line.
double probeReach(const Probe& probe, uint32_t parent, const std::vector<const GSeg*>& segs,
                  const std::vector<const std::vector<Chord>*>& chords, const BoxTree& tree, std::vector<uint32_t>& near) {
    const double d = probe.d;
    const GSeg line = GSeg::line({probe.m.x - d * probe.n.x, probe.m.y - d * probe.n.y},
                                 {probe.m.x + d * probe.n.x, probe.m.y + d * probe.n.y}, "");
    const std::vector<Chord> lineChords{{0, 1, line.p0, line.p1}};
    const Bounds c = controlBounds(line);
    tree.overlapping({c.minX, c.minY, c.maxX, c.maxY}, near);
    double nearest = 2 * d;
    for (uint32_t k : near) {
        if (k == parent) continue;
        for (const Hit& h : segmentIntersections(line, lineChords, *segs[k], *chords[k], SearchMode::plain)) {
            nearest = std::min(nearest, std::abs(h.tA - 0.5) * 2 * d);
        }
    }
    // Below the containment tests' own tolerances a nearer crossing cannot be
    // told apart from the outline itself.
    return std::clamp(nearest / 2, 1e-5, d);
}

// The first point of each ring of an outline: where a segment does not start
// at the end of the one before.
std::vector<CGPoint> ringStarts(const std::vector<GSeg>& segs) {
    std::vector<CGPoint> out;
    for (size_t i = 0; i < segs.size(); ++i) {
        if (i == 0 || !(segs[i].p0 == segs[i - 1].p1)) out.push_back(segs[i].p0);
    }
    return out;
}

}  // namespace

bool isBooleanOperand(const Annotation& a) {
    if (a.type == "rect" || a.type == "ellipse") return true;
    if (a.type == "polygon") return a.closed == true && a.points && a.points->size() > 2;
    if (a.type == "bezier") return a.closed == true;
    return false;
}

bool isBezierPair(const std::vector<Annotation>& shapes) {
    if (shapes.size() != 2) return false;
    const bool anyBezier = shapes[0].type == "bezier" || shapes[1].type == "bezier";
    return anyBezier && isBooleanKind(shapes[0]) && isBooleanKind(shapes[1]);
}

bool canCombine(const std::vector<Annotation>& annotations, const std::set<std::string>& ids) {
    int count = 0;
    for (const Annotation& a : annotations) {
        if (!a.id || !ids.count(*a.id)) continue;
        if (!(isBooleanKind(a) || a.type == "polygon")) continue;
        if (isBooleanOperand(a) && ++count > 1) return true;
    }
    return false;
}

std::optional<std::vector<Annotation>> combineSimpleShapes(const std::string& operation,
                                                           const std::vector<Annotation>& shapes,
                                                           const IdGenerator& newId) {
    if (shapes.size() != 2) return std::nullopt;
    const Annotation& A = shapes[0];
    const Annotation& B = shapes[1];
    if (!isBooleanKind(A) || !isBooleanKind(B)) return std::nullopt;
    if (!(A.type == "bezier" || B.type == "bezier" || (A.type == "ellipse" && B.type == "ellipse"))) return std::nullopt;

    const ShapeConversion::Style style = ShapeConversion::pickStyle({A, B});
    const std::vector<GSeg> segsA = segments(A, "a"), segsB = segments(B, "b");
    if (segsA.empty() || segsB.empty()) return std::nullopt;

    // Every segment is flattened once, however many it is tested against.
    auto flattened = [](const std::vector<GSeg>& segs) {
        std::vector<std::vector<Chord>> out(segs.size());
        for (size_t i = 0; i < segs.size(); ++i) flattenSegment(segs[i], 0, 1, 0, out[i]);
        return out;
    };
    const std::vector<std::vector<Chord>> chordsA = flattened(segsA), chordsB = flattened(segsB);
    std::vector<std::vector<double>> splitsA(segsA.size()), splitsB(segsB.size());
    bool crossed = false;
    const std::vector<std::vector<uint32_t>> nearby = nearbySegments(segsA, segsB);
    // A segment's chord index, made when a pair first needs it and kept for
    // its other pairs.
    std::vector<std::optional<ChordIndex>> indexA(segsA.size()), indexB(segsB.size());
    auto indexOf = [](std::vector<std::optional<ChordIndex>>& cache, size_t k, const std::vector<Chord>& chords) {
        if (!cache[k]) cache[k].emplace(chords);
        return &*cache[k];
    };
    for (size_t i = 0; i < segsA.size(); ++i) {
        for (uint32_t j : nearby[i]) {
            const ChordIndex *ia = nullptr, *ib = nullptr;
            if (worthIndexing(chordsA[i].size(), chordsB[j].size()) && !controlBoundsApart(segsA[i], segsB[j])) {
                ia = indexOf(indexA, i, chordsA[i]);
                ib = indexOf(indexB, j, chordsB[j]);
            }
            for (const Hit& h : segmentIntersections(segsA[i], chordsA[i], segsB[j], chordsB[j], SearchMode::pruned, ia, ib)) {
                splitsA[i].push_back(h.tA);
                splitsB[j].push_back(h.tB);
                crossed = true;
            }
        }
    }

    const Operand opA(A), opB(B);
    if (!crossed) {
        std::vector<const Annotation*> keep{&A, &B};
        const std::vector<CGPoint> startsA = ringStarts(segsA), startsB = ringStarts(segsB);
        bool settled = true;
        if (startsA.size() == 1 && startsB.size() == 1) {
            const bool aInB = opB.contains(segsA[0].p0);
            const bool bInA = opA.contains(segsB[0].p0);
            if (operation == "union" && aInB && !bInA) keep = {&B};
            if (operation == "union" && bInA && !aInB) keep = {&A};
        } else if (operation == "union") {
            // With holes, one point of each outline cannot tell a shape lying in
            // the other's solid part from one covering a hole: every ring lies
            // wholly inside or outside the other shape, and the union is one
            // shape alone only when all rings of the other lie in it and none
            // of its own in the other.
            auto count = [](const Operand& x, const std::vector<CGPoint>& pts) {
                return static_cast<size_t>(std::count_if(pts.begin(), pts.end(), [&](CGPoint p) { return x.contains(p); }));
            };
            const size_t aInB = count(opB, startsA), bInA = count(opA, startsB);
            if (aInB == startsA.size() && bInA == 0) {
                keep = {&B};
            } else if (bInA == startsB.size() && aInB == 0) {
                keep = {&A};
            } else {
                // Apart, or over a hole: the pieces below sort it out.
                settled = aInB == 0 && bInA == 0;
            }
        }
        if (settled) {
            std::vector<Annotation> out;
            for (const Annotation* x : keep) {
                if (std::optional<Annotation> converted = toBezierAnnotation(*x, style, newId))
                    out.push_back(std::move(*converted));
            }
            return out;
        }
    }

    std::vector<GSeg> pieces;
    std::vector<uint32_t> parents;  // the index in A's segments followed by B's
    for (size_t i = 0; i < segsA.size(); ++i) {
        for (GSeg& s : splitSegment(segsA[i], splitsA[i])) {
            pieces.push_back(std::move(s));
            parents.push_back(static_cast<uint32_t>(i));
        }
    }
    for (size_t j = 0; j < segsB.size(); ++j) {
        for (GSeg& s : splitSegment(segsB[j], splitsB[j])) {
            pieces.push_back(std::move(s));
            parents.push_back(static_cast<uint32_t>(segsA.size() + j));
        }
    }

    // Each piece is probed a little to either side of its middle.
    std::vector<const GSeg*> allSegs;
    std::vector<const std::vector<Chord>*> allChords;
    std::vector<BoxTree::Box> boxes;
    for (const auto& [segs, chords] : {std::pair{&segsA, &chordsA}, std::pair{&segsB, &chordsB}}) {
        for (size_t k = 0; k < segs->size(); ++k) {
            allSegs.push_back(&(*segs)[k]);
            allChords.push_back(&(*chords)[k]);
            const Bounds c = controlBounds((*segs)[k]);
            boxes.push_back({c.minX, c.minY, c.maxX, c.maxY});
        }
    }
    const BoxTree segmentTree(std::move(boxes));
    std::vector<Probe> probes;
    probes.reserve(pieces.size());
    std::vector<uint32_t> near;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const GSeg& s = pieces[k];
        Probe probe;
        CGPoint t;
        if (s.isCubic()) {
            probe.m = splitCubic(s, 0.5)->first.p1;
            t = {0.75 * (s.c1.x - s.p0.x) + 1.5 * (s.c2.x - s.c1.x) + 0.75 * (s.p1.x - s.c2.x),
                 0.75 * (s.c1.y - s.p0.y) + 1.5 * (s.c2.y - s.c1.y) + 0.75 * (s.p1.y - s.c2.y)};
        } else {
            probe.m = {s.p0.x + 0.5 * (s.p1.x - s.p0.x), s.p0.y + 0.5 * (s.p1.y - s.p0.y)};
            t = {s.p1.x - s.p0.x, s.p1.y - s.p0.y};
        }
        probe.d = std::min(std::max(0.08 * std::hypot(s.p1.x - s.p0.x, s.p1.y - s.p0.y), 0.02), 0.35);
        double L = std::hypot(t.x, t.y);
        if (L == 0) L = 1;
        probe.n = {-t.y / L, t.x / L};
        probe.d = probeReach(probe, parents[k], allSegs, allChords, segmentTree, near);
        probes.push_back(probe);
    }

    const std::vector<Region> regions = operation == "union"
                                            ? std::vector<Region>{Region::unionOf}
                                            : std::vector<Region>{Region::firstOnly, Region::both, Region::secondOnly};
    std::vector<Annotation> result;
    for (Region region : regions) {
        std::vector<GSeg> kept;
        for (size_t k = 0; k < pieces.size(); ++k) {
            const GSeg& s = pieces[k];
            const CGPoint m = probes[k].m, n = probes[k].n;
            const double d = probes[k].d;
            const bool r1 = inRegion(region, opA, opB, {m.x + d * n.x, m.y + d * n.y});
            const bool r2 = inRegion(region, opA, opB, {m.x - d * n.x, m.y - d * n.y});
            if (r1 == r2) continue;
            if (r1) {
                kept.push_back(s);
            } else if (s.isCubic()) {
                kept.push_back(GSeg::cubic(s.p1, s.c2, s.c1, s.p0, s.owner));
            } else {
                kept.push_back(GSeg::line(s.p1, s.p0, s.owner));
            }
        }
        std::vector<GSeg> welded = weldEndpoints(std::move(kept), 0.25);
        // A piece shorter than the weld tolerance between a crossing and a
        // node nearby has both ends welded into one point: it bounds nothing,
        // and left in it would close on itself as an outline of no area.
        std::erase_if(welded, [](const GSeg& s) {
            auto near = [&](CGPoint c) { return std::hypot(c.x - s.p0.x, c.y - s.p0.y) <= 0.25; };
            return s.p0 == s.p1 && (!s.isCubic() || (near(s.c1) && near(s.c2)));
        });
        for (const std::vector<GSeg>& chain : chainPieces(welded)) {
            result.push_back(annotationFromChain(chain, style.color, style.size));
        }
    }
    if (result.empty()) return std::nullopt;
    return result;
}

}  // namespace VectorBoolean
