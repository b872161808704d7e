#pragma once
// Intersection of two simple polygons (Greiner–Hormann) with retries for
// degenerate configurations, and the cleaning of flattened outlines.
// Polygons are implicitly closed point lists.

#include <optional>
#include <vector>

#include "VeziDova/geometry/SearchMode.h"
#include "geometry2d/CoreGraphics.h"

namespace PolygonIntersect {

using Polygon = std::vector<CGPoint>;

// Drops points within 1e-7 (in both coordinates) of the point kept before
// them, and closing duplicates of the first point.
Polygon cleanRing(const Polygon& points);

// Even-odd containment.
bool pointInPolygon(CGPoint p, const Polygon& polygon);

// What gave the answer of an intersection.
enum class Source {
    pass1,          // the polygons as given
    pass2,          // the second polygon shifted by (0.000073, 0.000011)
    pass3,          // … by (−0.000019, 0.000067)
    pass4,          // … by (0.000041, −0.000053)
    firstInside,    // every pass degenerate; every vertex of the first lies in the second
    secondInside,   // every pass degenerate; every vertex of the second lies in the first
    exactFallback,  // every pass degenerate; an intersection without degenerate cases
    tooSmall,       // a polygon has fewer than three points after cleaning
};

struct Answer {
    std::vector<Polygon> polygons;
    Source source = Source::tooSmall;
};

// The intersection of a and b, possibly several polygons; empty when they do
// not overlap. A shifted pass answers in the coordinates of that pass.
std::vector<Polygon> intersect(const Polygon& a, const Polygon& b);
Answer intersectAnswer(const Polygon& a, const Polygon& b);

// One pass; nothing when it meets a degenerate configuration (collinear
// edges, a crossing at or next to a vertex) or its tracing runs away.
std::optional<std::vector<Polygon>> greinerHormann(const Polygon& A, const Polygon& B);

// One pass with a chosen search for the crossing edge pairs.
std::optional<std::vector<Polygon>> greinerHormann(const Polygon& A, const Polygon& B, SearchMode search);

}  // namespace PolygonIntersect
