#pragma once
// The exact boolean of one rectangle and one ellipse: the rectangle's sides
// and the ellipse's arcs are cut where they cross and linked into outlines of
// straight pieces and elliptic arcs, without flattening either.

#include <vector>

#include "VeziDova/geometry/VectorBooleanAssembly.h"
#include "VeziDova/geometry/VectorBooleanShapes.h"

namespace VectorBoolean {

// A crossing of a segment with an ellipse: the segment parameter in [0, 1],
// the point, and the ellipse angle of the point in [0, 2π).
struct EllipseHit {
    double t = 0;
    CGPoint point;
    double angle = 0;
};

struct RectEllipseHit {
    double t = 0;
    CGPoint point;
    double angle = 0;
    int side = 0;  // 0 … 3, side i running from corner i to corner i + 1
};

struct RectEllipseData {
    RectShapeData rect;
    EllipseShapeData ellipse;
    std::vector<RectEllipseHit> hits;
};

RectEllipseData rectEllipseData(const Annotation& rect, const Annotation& ellipse);
std::vector<EllipseHit> intersectSegmentWithEllipse(CGPoint p0, CGPoint p1, const EllipseShapeData& e);
std::vector<Piece> rectPieces(const RectEllipseData& data);
std::vector<Piece> ellipsePieces(const EllipseShapeData& e, const std::vector<RectEllipseHit>& hits);

// Each angle reduced into [0, 2π), then raised by whole turns until it is
// above the previous one: a strictly increasing list.
std::vector<double> unwrapAngles(const std::vector<double>& angles);

}  // namespace VectorBoolean
