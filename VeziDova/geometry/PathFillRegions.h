#pragma once
// Fill regions of a painted compound path, as the PDF interpreter needs them:
// the closed subpaths sorted into outer rings with the holes they bound under
// the path's fill rule, and each region turned into a single ring by bridging
// its holes into the outer ring.

#include <optional>
#include <vector>

#include "VeziDova/geometry/SearchMode.h"
#include "geometry2d/CoreGraphics.h"

namespace PathFillRegions {

// One segment of a ring; it starts where the previous one ended.
struct Cmd {
    enum class Kind { line, curve };
    Kind kind = Kind::line;
    CGPoint c1;   // curve: first control point
    CGPoint c2;   // curve: second control point
    CGPoint end;  // end point of either kind

    static Cmd line(CGPoint end) { return {Kind::line, {}, {}, end}; }
    static Cmd curve(CGPoint c1, CGPoint c2, CGPoint end) { return {Kind::curve, c1, c2, end}; }
    bool operator==(const Cmd&) const = default;
};

// A closed subpath. `flattened` is its outline as a polygon, supplied by the
// ring's maker without a closing duplicate; every inside test reads it.
struct Ring {
    CGPoint start;
    std::vector<Cmd> commands;
    std::vector<CGPoint> flattened;
    bool operator==(const Ring&) const = default;
};

struct Region {
    Ring outer;
    std::vector<Ring> holes;
    bool operator==(const Region&) const = default;
};

// The regions of the rings under the even-odd (true) or nonzero rule, in the
// order of their outer rings; each hole goes to the smallest outer holding it.
std::vector<Region> fillRegions(const std::vector<Ring>& rings, bool evenOdd);

// `start` and every command's end point, without a last point that returns
// to `start` (within 1e-7 in both coordinates).
std::vector<CGPoint> cornerPoints(CGPoint start, const std::vector<Cmd>& commands);

double signedArea(const std::vector<CGPoint>& points);

// A point strictly inside the polygon, found beside its longest edges or,
// failing that, on a scan line.
std::optional<CGPoint> probePoint(const std::vector<CGPoint>& polygon);
std::optional<CGPoint> scanlineInteriorPoint(const std::vector<CGPoint>& polygon);

// The region as one ring: outer ring positive, holes negative, each hole
// spliced in through a pair of coincident bridge segments. Holes that cannot
// be bridged are left out.
Ring bridgeHoles(const Region& region);

// Building blocks of the bridging, open for the tests.
std::vector<CGPoint> flatten(CGPoint start, const std::vector<Cmd>& commands);
Ring orientRing(const Ring& ring, bool positive);
CGPoint leftmostPoint(const std::vector<CGPoint>& corners);
std::optional<Ring> bridgeHole(const Ring& outer, const Ring& hole);
std::optional<size_t> findBridgeVertex(CGPoint h, const std::vector<CGPoint>& outerCorners);
bool isLocallyInside(const std::vector<CGPoint>& points, size_t i, CGPoint f);
bool sectorContainsSector(const std::vector<CGPoint>& points, size_t m, size_t p);
bool segmentClearOfRing(const std::vector<CGPoint>& polygon, CGPoint a, CGPoint b);
std::vector<Cmd> rotateCommands(CGPoint start, const std::vector<Cmd>& commands, size_t k);

// With a chosen search for the rings that may hold a point.
std::vector<Region> fillRegions(const std::vector<Ring>& rings, bool evenOdd, SearchMode search);

}  // namespace PathFillRegions
