#pragma once
// Clipping of imported vector geometry: a polygon by a convex polygon
// (Sutherland–Hodgman) and a polyline by a rectangle (Liang–Barsky per
// segment). Polygons are implicitly closed point lists without a closing
// duplicate.

#include <optional>
#include <utility>
#include <vector>

#include "geometry2d/CoreGraphics.h"

namespace PolygonClip {

// The box of the points; for no point the null rectangle (origin at positive
// infinity, zero size), which callers treat as empty.
CGRect boundingRect(const std::vector<CGPoint>& points);

// The subject clipped by a convex polygon of either orientation; the subject
// unchanged when the clip polygon has fewer than three points or the subject
// fewer than two.
std::vector<CGPoint> clip(const std::vector<CGPoint>& subject, const std::vector<CGPoint>& clipPolygon);

// The runs of a polyline that lie inside the rectangle, in path order, each of
// at least two points.
std::vector<std::vector<CGPoint>> clipPolyline(const std::vector<CGPoint>& points, bool closed, const CGRect& rect);

// The part of a segment inside the rectangle; a segment that only touches it
// gives a zero-length part.
std::optional<std::pair<CGPoint, CGPoint>> clipSegment(CGPoint start, CGPoint end, const CGRect& rect);

// Whether the polygon fills the rectangle: its area within 0.1 % of the
// rectangle's.
bool isRectangular(const std::vector<CGPoint>& points, const CGRect& rect);

bool rectContains(const CGRect& outer, const CGRect& inner);

}  // namespace PolygonClip
