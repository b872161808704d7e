#pragma once
// Clipping of layout objects in their dictionary form (the string-keyed form
// the importers produce before an object becomes an Annotation) to a visible
// rectangle, as a cropped picture with vector content needs: objects outside
// vanish, boxes shrink, lines are shortened, filled outlines are cut to
// polygons and open outlines split into the runs that stay visible.
//
// The rectangle is given by its edges in design pixels, y down, with
// left <= right and top <= bottom; its boundary counts as inside. A point is
// a list of numbers whose first two are x and y; every point handed to the
// primitives must hold at least two numbers.

#include <optional>
#include <utility>
#include <vector>

#include "VeziDova/model/JSONValue.h"

namespace PPTXVectorMath {

using ClipPoint = std::vector<double>;

// The object cut to the rectangle: none, one or several objects. Boxes
// ("rect", "ellipse", "image") shrink to the overlap; lines and arrows are
// shortened (an arrow comes back as a plain line without its head); polygons
// and flattened Bezier paths are cut as filled rings or split into open runs.
// An object of any other type, or without one, comes back unchanged. An
// object lacking a number its type needs (or holding one that is not a finite
// number) is dropped.
std::vector<JSONObject> clipObject(const JSONObject& object, double left, double top, double right, double bottom);

// The closed ring cut to the rectangle edge by edge (left, right, top,
// bottom). Points inside are kept as given; new points have two numbers.
std::vector<ClipPoint> clipPolygon(const std::vector<ClipPoint>& ring, double left, double top, double right,
                                   double bottom);

// The open line cut into its visible runs, in the direction of the input.
// Consecutive visible pieces that meet (within 1e-6) stay one run.
std::vector<std::vector<ClipPoint>> clipPolyline(const std::vector<ClipPoint>& line, double left, double top,
                                                 double right, double bottom);

// The visible part of one segment; nothing when it misses the rectangle. A
// segment that only touches the rectangle comes back as a single point twice.
std::optional<std::pair<ClipPoint, ClipPoint>> clipSegment(const ClipPoint& from, const ClipPoint& to, double left,
                                                           double top, double right, double bottom);

// Path commands ("cmd" "M", "L", "C" or "Q" in either case, with their
// numbers) as one point list: eight points per curve. Commands lacking a
// number, curves without a current point and every other letter are skipped.
std::vector<ClipPoint> flattenCommands(const JSONValue::Array& commands);

}  // namespace PPTXVectorMath
