#pragma once
// Turning point lists into smooth cubic outlines: least-squares fitting of a
// run of points by cubic segments within a distance bound (Newton
// reparameterisation, splitting at the worst point), Douglas–Peucker thinning,
// corner detection on closed rings, and the conversion of a polygon object
// into a "bezier" object built from them.
//
// Outlines handed in may be long (the vector booleans simplify contours of
// millions of points), so neither the fitting nor the thinning recurses per
// split: both keep their pending ranges on an explicit stack and run in the
// caller's stack frame whatever the point count. Pure; any thread.

#include <cstdint>
#include <optional>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

namespace BezierFit {

// One cubic segment: start, first control, second control, end.
struct Cubic {
    CGPoint p0;
    CGPoint c1;
    CGPoint c2;
    CGPoint p3;
    bool operator==(const Cubic&) const = default;
};

// --- Fitting -----------------------------------------------------------------

// The cubic segments of a run within `tolerance` (a distance) of every point,
// passing through its two end points; consecutive segments share their end and
// start. Empty for fewer than two points.
std::vector<Cubic> fitRun(const std::vector<CGPoint>& points, double tolerance);

// Fits points[first … last] (first < last, both inside the list) with start
// tangent t1 and end tangent t2 (unit or zero vectors; t2 points back into the
// run) so that no interior point lies farther than √bound from the curve, and
// appends the segments to out in path order.
void fitCubics(const std::vector<CGPoint>& points, size_t first, size_t last, CGVector t1, CGVector t2,
               double bound, std::vector<Cubic>& out);

// One parameter in [0, 1] per point of points[first … last], proportional to
// the distance along the polyline (evenly spaced when it has no length).
std::vector<double> chordLengthParameters(const std::vector<CGPoint>& points, size_t first, size_t last);

// --- Thinning and corners ----------------------------------------------------

// Distance of p from the infinite line through a and b (from a when a and b
// coincide).
double pointLineDistance(CGPoint p, CGPoint a, CGPoint b);

// Douglas–Peucker: keeps the first and the last point and every point that
// lies farther than tolerance from the chord of its stretch. Lists (and
// stretches) of fewer than four points are kept whole. A negative or NaN
// tolerance acts as 0.
std::vector<CGPoint> simplifyPolyline(const std::vector<CGPoint>& points, double tolerance);

// The angle at vertex between the edges to prev and to next, in degrees: 180
// for a straight continuation (and where an edge has no length), 0 for a
// hairpin.
double vertexAngle(CGPoint prev, CGPoint vertex, CGPoint next);

// The indices, ascending and unique, of the ring's points at which the thinned
// closed outline turns by an angle below threshold. Empty for an empty ring.
std::vector<int64_t> detectCorners(const std::vector<CGPoint>& ring, double tolerance, double threshold);

// The first index whose point lies within 0.01 of p; -1 when none does.
int64_t indexOfNearPoint(const std::vector<CGPoint>& points, CGPoint p);

// ring[a … b], wrapping past the end when b < a. Indices outside the ring give
// an empty run.
std::vector<CGPoint> ringRun(const std::vector<CGPoint>& ring, size_t a, size_t b);

// --- Polygon objects ---------------------------------------------------------

// The "M" command at the start of the first segment; segments must not be empty.
BezierCmd2 moveToCommand(const std::vector<Cubic>& segments);

// A "polygon" object as a new smooth "bezier" object: duplicate points
// dropped, closed outlines cut at their corners (angles below cornerAngle)
// and each run fitted, open or cornerless outlines thinned and fitted whole.
// The nodes carry the fitted handles, so rebuilding the commands from them
// (with three nodes or more) draws the fitted curve; corner nodes are marked
// "corner", the others "smooth". Only the stroke colour, width and fill of the
// source are carried over. Nothing when the source is no polygon of two points
// or more, or nothing could be fitted.
std::optional<Annotation> fitAnnotation(const Annotation& source, double fitTolerance, double simplifyTolerance,
                                        double cornerAngle);

}  // namespace BezierFit
