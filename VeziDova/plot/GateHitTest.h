#pragma once
// Which gate, and which part of it, lies under the mouse on a plot: the
// handles of a gate, the test of one gate, the part under the pointer among
// all gates of a plot, and the topmost gate whose body holds a point. Pixels,
// display space and axes are those of the drag edit (GateEditGeometry.h); the
// part names reported here are the names GateClip::dragGate understands.
//
// A point hits a handle when it lies less than 7 pixels from it in x and in y
// (a square, not a circle), and hits a bisector's cut line when it lies less
// than 7 pixels from it horizontally and within the plot's height.
//
// A polygon whose vertices do not all hold two numbers is not a shape here: it
// has no handles and no body. An unusable plot rectangle (see
// GateClip::usablePlotRect) has no handles and nothing on it is ever hit, and
// neither is a point that is not finite.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/plot/GateEditGeometry.h"
#include "VeziDova/model/GateObj.h"
#include "VeziDova/plot/PlotAxis.h"
#include "geometry2d/CoreGraphics.h"

namespace GateHitTest {

struct Handle {
    std::string name;
    double x = 0;  // pixels
    double y = 0;
    bool operator==(const Handle&) const = default;
};

// The handles of gate on the plot, in the order hits are tested:
//   "quad"        "center" at the bound of each axis below 1e11 in magnitude
//   "rect"        "nw" "n" "ne" "e" "se" "s" "sw" "w"
//   "ellipse"     "e" "w" "n" "s" "center", then "rot" 20 pixels beyond "e"
//   "poly",       "v0", "v1", … one per vertex
//   "freehand"
//   "range"       "x0" "x1" at mid height
//   "bisector"    "c" at mid height
// None when the kind needs a field that is absent.
std::vector<Handle> handles(const GateObj& gate, const CGRect& plot, const PlotAxis& xAxis, const PlotAxis* yAxis);

// The name of the handle of gate under point, or nothing; for a bisector, "c"
// anywhere along its cut line.
std::optional<std::string> handleAt(const GateObj& gate, CGPoint point, const CGRect& plot, const PlotAxis& xAxis,
                                    const PlotAxis* yAxis);

// Whether point lies in the body of gate. Ellipses are tested with their
// rotation; bisectors have no body.
bool containsPoint(const GateObj& gate, CGPoint point, const CGRect& plot, const PlotAxis& xAxis,
                   const PlotAxis* yAxis);

// Even-odd test of (x, y) against the polygon of vertices [x, y]; an empty
// list, or one with a vertex of fewer than two numbers, holds nothing.
bool pointInPolygon(double x, double y, std::span<const std::vector<double>> vertices);

}  // namespace GateHitTest

namespace GateClip {

struct GatePartHit {
    std::string gateId;
    std::string part;  // a handle name, "c" or "body"
    bool operator==(const GatePartHit&) const = default;
};

// The gate part under point. gates are the plot's gates, a later one lying
// above an earlier one. The handles (or cut line) of the selected gate win
// over everything; then the topmost gate wins, and within one gate a handle
// wins over its body.
std::optional<GatePartHit> hitGatePart(std::span<const GateObj> gates, const std::optional<std::string>& selectedId,
                                       CGPoint point, const CGRect& plot, const PlotAxis& xAxis,
                                       const PlotAxis* yAxis);

// The id of the last gate in gates whose body holds point, or nothing.
// Two-parameter shapes count only on the plot whose y channel is theirs
// (plotYChan, absent on a histogram); a gate with no y channel counts by its
// x bounds within the plot's height. The gates' x channels are not compared:
// callers pass the gates that apply to the plot.
std::optional<std::string> pointInGate(std::span<const GateObj> gates, CGPoint point, const CGRect& plot,
                                       const PlotAxis& xAxis, const PlotAxis* yAxis,
                                       std::optional<int64_t> plotYChan);

}  // namespace GateClip
