#pragma once
// Conversions between shape representations: rectangles (plain or rounded)
// and ellipses as path commands with editable nodes, closed point lists as
// nodes, polygons, rectangles and ellipses as closed "bezier" objects, the
// bounds of a command list, and the stroke style a shape made from several
// others takes. Pure; any thread; nothing here fails.

#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/shapes/BezierNodeBuilder.h"
#include "geometry2d/CoreGraphics.h"

namespace ShapeConversion {

// The stroke style given to a shape made from other shapes.
struct Style {
    std::string color;
    double size = 2;
    std::string fillColor;
    bool operator==(const Style&) const = default;
};

// The rectangle x … x + w, y … y + h as a closed path. The radius is clamped
// to half the smaller side; when it is then at most 0.01 (or negative, or not a
// number) the result is the plain rectangle ("M" and three "L", four "corner"
// nodes without handles); otherwise nine commands from (x + r, y) clockwise,
// each corner a quarter-circle "C", with eight "smooth" nodes.
BezierOutline roundRectNodes(double x, double y, double w, double h, double radius);

// The ellipse inscribed in the box: "M" at its rightmost point and four
// quarter arcs clockwise (down first), with four "smooth" nodes without
// handles. A negative side spans from x + w to x.
BezierOutline ellipseNodes(double x, double y, double w, double h);

// The box over every end and control point whose two coordinates are present,
// width and height at least 1; nothing when no point is present.
std::optional<CGRect> commandBounds(const std::vector<BezierCmd2>& commands);

// One node per point of a closed outline, without handles: "corner" where
// either adjacent edge is shorter than 1e-6 or the outline turns by less than
// 150 degrees (straight on is 0), "smooth" elsewhere.
std::vector<BezierNode> nodesFromPoints(const std::vector<CGPoint>& points);

// A "rect" or "ellipse" object as a closed "bezier" one; every other field,
// unrecognised keys included, is kept, w and h are dropped. Nothing for other
// types.
std::optional<Annotation> bezierFromRectOrEllipse(const Annotation& annotation);

// Whether the round-corner commands apply: to "rect" objects and to "bezier"
// objects that were made as rounded rectangles (they carry "_roundRect").
bool canRoundCorners(const Annotation& annotation);

// The style of the first object with a visible stroke colour (else of the
// first object), size at least 1, never filled.
Style pickStyle(const std::vector<Annotation>& annotations);

// A new closed "bezier" object through the points, with nodes from
// nodesFromPoints and the commands drawn from them. No id, no stacking order.
Annotation bezierAnnotation(const std::vector<CGPoint>& points, const Style& style);

// A polygon's points (entries with at least two numbers) as bezierAnnotation;
// nothing when no point qualifies. Nothing else of the polygon is kept.
std::optional<Annotation> polygonToBezier(const Annotation& annotation, const Style& style);

}  // namespace ShapeConversion
