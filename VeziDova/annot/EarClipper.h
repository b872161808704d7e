#pragma once
// Ear clipping of one ring without holes into triangles, for filled polygons
// and closed paths on the GPU. Nodes live in parallel arrays and are never
// removed, only unlinked; a ring that has no clean ear escalates through three
// passes (drop degenerate nodes, cure local self-crossings, split along a
// diagonal) and finally falls back to a fan. One shared work budget and a
// depth limit bound the effort for any input, so hostile rings cost at most
// 10^8 node steps and never deepen the stack beyond 64 levels.
//
// One EarClipper per triangulation; the entry point is
// AnnotGeometryBuilder::triangulateFill. Fields and steps are public so that
// tests can drive single passes.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

class EarClipper {
public:
    using Triangle = std::array<int64_t, 3>;

    static constexpr int kMaxDepth = 64;
    static constexpr int64_t kMinBudget = 2'000'000;
    static constexpr int64_t kMaxBudget = 100'000'000;

    // clamp(2·m², 2·10^6, 10^8) for m nodes.
    static int64_t budgetFor(size_t nodes);

    // Points in ring order, each with the vertex id the triangles report.
    explicit EarClipper(std::span<const std::pair<Float2, int64_t>> ring);

    std::vector<float> px;
    std::vector<float> py;
    std::vector<int64_t> vid;
    std::vector<int64_t> nxt;  // -1 for a fresh duplicate not linked yet
    std::vector<int64_t> prv;
    std::vector<Triangle> triangles;
    bool usedFanFallback = false;
    int64_t work = 0;

    // A node of the cleaned ring, or -1 when fewer than three nodes remain.
    // end -1 means start.
    int64_t dropDegenerate(int64_t start, int64_t end);
    void clipEars(int64_t ear, int pass, int depth);
    bool isEar(int64_t b);
    int64_t cureCrossings(int64_t start);
    void splitAndClip(int64_t start, int depth);
    int64_t splitRing(int64_t a, int64_t b);
    void emitFan(int64_t start);
    void unlink(int64_t i);
    int64_t duplicateNode(int64_t i);

    float turn(int64_t a, int64_t b, int64_t c) const;
    bool samePoint(int64_t a, int64_t b) const;
    bool withinBox(int64_t p, int64_t q, int64_t r) const;
    bool segmentsCross(int64_t p1, int64_t q1, int64_t p2, int64_t q2) const;
    bool diagonalInsideAt(int64_t a, int64_t b) const;
    bool midpointInside(int64_t a, int64_t b);

private:
    bool isStraight(int64_t p) const;
    bool validDiagonal(int64_t a, int64_t b);
    // Spends one unit; false once the budget has fallen below 1.
    bool spend() { return --work >= 1; }
};
