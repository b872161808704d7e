#pragma once
// SVG path data (the `d` attribute: M, L, H, V, C, S, Q, T, A, Z, absolute
// and relative) flattened into a polyline that carries the running length at
// each vertex, and resampled into points evenly spaced along that length.
// Curves and arcs always become points. Malformed data ends the path early;
// what was read before stays.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "geometry2d/CoreGraphics.h"

namespace SVGPathData {

struct FineVertex {
    CGPoint pt;
    // Length of the polyline from its first vertex to this one.
    double len = 0;
    bool operator==(const FineVertex&) const = default;
};

// The path data and a read position in it.
struct Scanner {
    std::string_view text;
    size_t pos = 0;
};

// Flattened paths stop growing here: no drawing needs more vertices, and
// every few bytes of hostile data could otherwise add over a hundred.
inline constexpr size_t kMaxVertices = size_t{1} << 22;

// Between 9 and 241 points about 6 units apart over every subpath in order
// (a later move adds no length, so subpaths are joined directly); empty for
// data with fewer than two vertices or no length.
std::vector<CGPoint> sampledPoints(std::string_view data);

// One subpath as drawn: its outline points in order, without a repeated
// point, and without the closing point when a close command ended it.
struct Subpath {
    std::vector<CGPoint> points;
    bool closed = false;
    bool operator==(const Subpath&) const = default;
};

// A path stops at this many points in all; a longer one is thinned evenly.
inline constexpr size_t kMaxSubpathPoints = 16384;

// The flattened subpaths of the data, each as it is drawn (every vertex of
// the flattening kept, no resampling); subpaths of fewer than two distinct
// points are left out.
std::vector<Subpath> subpaths(std::string_view data);

// The data, trimmed, ends with "z" or "Z".
bool isClosed(std::string_view data);

std::vector<FineVertex> parse(std::string_view data);

// After separators: sign, digits, fraction and exponent. A second "." or a
// sign starts the next number ("1.5.5" is 1.5 and 0.5). On failure the
// position is where the number would have begun. Numbers that are not finite
// do not read.
std::optional<double> scanNumber(Scanner& scanner);
// After separators, exactly one "0" or "1"; no separator needs to follow.
std::optional<double> scanFlag(Scanner& scanner);
void skipSeparators(Scanner& scanner);
// After separators, a digit, sign or "." follows (the position stays).
bool numberAhead(const Scanner& scanner);

// The elliptical arc from `current` to `end` as points after `current`, the
// last one on `end` (endpoint-to-centre conversion; radii scaled up when too
// small; 0.1 radian per segment, 4 to 128 segments).
std::vector<CGPoint> arcPoints(CGPoint current, double rx, double ry, double rotationDegrees, double largeArc,
                               double sweep, CGPoint end);
// Radians in [−π, π], negative when v lies clockwise of u (y down).
double signedAngle(CGVector u, CGVector v);

// Appends a vertex whose length continues from the previous one by the
// distance from `current`; `point` then becomes the current point.
void appendVertex(CGPoint point, std::vector<FineVertex>& vertices, bool& started, CGPoint& current);
void appendVertex(const std::vector<CGPoint>& points, std::vector<FineVertex>& vertices, bool& started,
                  CGPoint& current);

}  // namespace SVGPathData
