#pragma once
// The geometry of a "rect", "ellipse" or "bezier" object as the booleans see
// it, rotation applied: corners, centre and radii, which points lie inside,
// the path on the page, elliptic arcs as cubics, and the object as a closed
// "bezier" object in a common style.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/shapes/ShapeConversion.h"
#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

namespace VectorBoolean {

struct RectShapeData {
    double x = 0, y = 0, w = 0, h = 0;
    // (x, y), (x + w, y), (x + w, y + h), (x, y + h), turned about the centre.
    std::array<CGPoint, 4> corners;
    double cx = 0, cy = 0;
    double cosr = 1, sinr = 0;
};

struct EllipseShapeData {
    double cx = 0, cy = 0;
    double rx = 0, ry = 0;
    double rot = 0;  // radians
    double cosr = 1, sinr = 0;

    // The point at angle θ (clockwise on the page from the first axis).
    CGPoint point(double theta) const;
    // A point (a, b) in the ellipse's own axes placed on the page.
    CGPoint place(double a, double b) const;
};

RectShapeData rectShapeData(const Annotation& a);
EllipseShapeData ellipseShapeData(const Annotation& a);

// Points on the outline, within 1e-6 (rectangles) or 1.000001 of the unit
// radius (ellipses), count as inside. A negative side or a zero radius holds
// nothing.
bool rectContains(const RectShapeData& r, CGPoint p);
bool ellipseContains(const EllipseShapeData& e, CGPoint p);

// Inside a rect, an ellipse or a "bezier" path (nonzero rule over the
// flattened rings of its subpaths); false for other kinds.
bool shapeContains(const Annotation& a, CGPoint p);

// The commands of a path turned by its rotation about its commands' centre.
std::vector<BezierCmd2> rotatedCommands(const Annotation& a);

// The turned path as a polygon, 16 points per curve.
std::vector<CGPoint> bezierPolygon(const Annotation& a);

// The turned path as one closed ring per subpath ("M"), 16 points per curve:
// the rings its fill is made of.
std::vector<std::vector<CGPoint>> bezierRings(const Annotation& a);

// Nonzero winding.
bool polygonContains(CGPoint p, const std::vector<CGPoint>& polygon);

// Nonzero winding summed over the rings.
bool ringsContain(CGPoint p, const std::vector<std::vector<CGPoint>>& rings);

// Regions of one rectangle and one ellipse.
bool rectEllipseRegionUnion(const RectShapeData& r, const EllipseShapeData& e, CGPoint p);
bool rectEllipseRegionRectOnly(const RectShapeData& r, const EllipseShapeData& e, CGPoint p);
bool rectEllipseRegionBoth(const RectShapeData& r, const EllipseShapeData& e, CGPoint p);
bool rectEllipseRegionEllipseOnly(const RectShapeData& r, const EllipseShapeData& e, CGPoint p);

// The arc from angle a0 to a1 (finite) as "C" commands, one per quarter turn
// or less; the arc's start point is not emitted.
std::vector<BezierCmd2> ellipseArcCommands(const EllipseShapeData& e, double a0, double a1);

// A new closed "bezier" object with the stroke and the path, not filled; every
// other field absent.
Annotation closedBezier(const std::string& color, double size, std::vector<BezierCmd2> commands,
                        std::vector<BezierNode> nodes);

// An ellipse as a closed "bezier" object: "M" at angle 0 and one "C" per
// quarter, four smooth nodes. No identifier, no rotation (it is in the points).
Annotation ellipseToBezier(const Annotation& ellipse, const std::string& color, double size);

// The object as a closed "bezier" object with the style and a new identifier;
// nothing for kinds other than bezier, rect, ellipse and polygon.
std::optional<Annotation> toBezierAnnotation(const Annotation& a, const ShapeConversion::Style& style,
                                             const IdGenerator& newId);

}  // namespace VectorBoolean
