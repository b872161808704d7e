#pragma once
// Outlines from the pieces the booleans keep: piece ends that nearly meet are
// welded, pieces are linked end to start into chains (the straightest
// continuation first where several leave one point), and each chain becomes a
// closed "bezier" object. Also the pieces of the rectangle-ellipse boolean,
// lines and elliptic arcs, and their loops.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VeziDova/geometry/SearchMode.h"
#include "VeziDova/geometry/VectorBooleanSegments.h"
#include "VeziDova/geometry/VectorBooleanShapes.h"

namespace VectorBoolean {

// A piece of the rectangle-ellipse boolean: a straight piece, or the arc from
// angle a0 to a1 on an ellipse (backwards when a1 < a0); p0 and p1 are its
// end points.
struct Piece {
    enum class Kind { line, arc };
    Kind kind = Kind::line;
    CGPoint p0, p1;
    double a0 = 0, a1 = 0;
    EllipseShapeData ellipse;

    static Piece line(CGPoint p0, CGPoint p1) { return {Kind::line, p0, p1, 0, 0, {}}; }
    static Piece arc(double a0, double a1, const EllipseShapeData& e) { return {Kind::arc, e.point(a0), e.point(a1), a0, a1, e}; }
    bool isArc() const { return kind == Kind::arc; }
    Piece reversed() const;
};

// Start directions of pieces, and the tangent at a piece's end.
CGPoint startDirection(const GSeg& s);
CGPoint endDirection(const GSeg& s);
CGPoint startDirection(const Piece& p);
CGPoint endDirection(const Piece& p);

// Welds every piece end lying within the tolerance of a reference end taken in
// order (start of piece 0, end of piece 0, start of piece 1, …) to the mean of
// its cluster. The grid search and the plain loop give the same pieces.
std::vector<GSeg> weldEndpoints(std::vector<GSeg> pieces, double tolerance, SearchMode search = SearchMode::pruned);

std::vector<std::vector<GSeg>> chainPieces(const std::vector<GSeg>& pieces);

// Sorts candidates by the cosine between the incoming direction and their
// start direction, largest first, equal cosines in index order.
using ContinuationOrder = std::function<bool(uint32_t, uint32_t)>;
void orderCandidates(std::vector<uint32_t>& candidates, const ContinuationOrder& firstBefore);
bool continuationOrder(uint32_t i, uint32_t j, const std::vector<GSeg>& pieces, CGPoint direction, double length);
bool pieceContinuationOrder(uint32_t i, uint32_t j, const std::vector<Piece>& pieces, CGPoint direction, double length);

BezierCmd2 moveCommand(const std::vector<GSeg>& chain);
Annotation annotationFromChain(const std::vector<GSeg>& chain, const std::string& color, double size);

std::vector<std::vector<Piece>> linkPieces(const std::vector<Piece>& pieces);
BezierCmd2 loopStartCommand(const std::vector<Piece>& loop);
BezierNode loopStartNode(const std::vector<Piece>& loop);
Annotation pieceLoopAnnotation(const std::vector<Piece>& loop, const std::string& color, double size);

}  // namespace VectorBoolean
