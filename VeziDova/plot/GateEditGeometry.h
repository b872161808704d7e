#pragma once
// The pure geometry behind drawing and editing gates on a plot: clipping gate
// outlines to the plot area, whether a gate belongs on a plot, and the drag
// edit that turns a mouse movement on one part of a gate into new geometry.
//
// A plot occupies a pixel rectangle (origin X0, Y0, size W, H, y growing
// downwards). A gate coordinate reaches it through its axis: toDisp gives the
// display-space position (0 at the axis minimum, 1 at its maximum, y upwards)
// and pixel x = X0 + W·u, pixel y = Y0 + H·(1 − v). The y axis is absent on
// one-parameter plots (histograms); heights there use v = 0.5.
//
// A plot rectangle is usable when its origin is finite and its width and
// height are finite and above zero. On any other rectangle nothing is edited,
// so no pixel is ever divided by a zero size.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GateObj.h"
#include "VeziDova/plot/PlotAxis.h"
#include "geometry2d/CoreGraphics.h"

// The scope of a gate operation: one sample group, every gate, or only the
// gates of all samples (those bound to no group).
struct GateCtx {
    enum class Kind { group, all, allSamples };

    Kind kind = Kind::all;
    int64_t groupIndex = 0;  // meaningful for Kind::group only

    static GateCtx group(int64_t index) { return {Kind::group, index}; }
    static GateCtx all() { return {Kind::all, 0}; }
    static GateCtx allSamples() { return {Kind::allSamples, 0}; }

    // Case by case; two group contexts are equal when their indices are.
    bool operator==(const GateCtx& other) const {
        return kind == other.kind && (kind != Kind::group || groupIndex == other.groupIndex);
    }
};

namespace GateClip {

// Plot building draws a quadrant's cross at whichever bound lies below this
// magnitude; the other bound is the ±1e12 that marks an open side.
inline constexpr double kQuadBoundLimit = 1e10;
// A point within this many pixels of a handle (in x and in y) or of a
// bisector's cut line hits it.
inline constexpr double kHandleTolerance = 7;

// Whether the rectangle can carry a plot: finite origin, finite positive size.
bool usablePlotRect(const CGRect& plot);

// One Liang–Barsky boundary step. The caller starts tLeave at 1 and tEnter
// at 0; a step may lower tLeave or raise tEnter. False when the segment cannot
// be visible any more. A p or q that is NaN answers false.
bool clipParameter(double p, double q, double& tLeave, double& tEnter);

// The visible piece [ax, ay, bx, by] of the segment inside the rectangle
// (bounds inclusive), or nothing. A segment on the rectangle's edge is
// visible. Any coordinate or bound that is not finite or lies beyond ±1e150
// gives nothing, so no difference can overflow.
std::optional<std::array<double, 4>> clipSegment(double x0, double y0, double x1, double y1, double minX,
                                                 double minY, double maxX, double maxY);

// A closed polygon, given as x, y, x, y, …, clipped to [minX, maxX] ×
// [minY, maxY] (Sutherland–Hodgman, inclusive inside tests), in the same
// form. Fewer than three vertices, or nothing left, give an empty list; a
// trailing odd number is ignored. Any coordinate or bound that is not finite
// or lies beyond ±1e150 gives an empty list, so no intersection can overflow.
std::vector<double> clipPolygon(std::span<const double> points, double minX, double minY, double maxX,
                                double maxY);

// Whether gate is drawn on a plot of xChan against yChan (oneParameter for a
// histogram, where yChan is not looked at), showing the population parentId
// (absent: all events), in the context ctx.
bool appliesToPlot(const GateObj& gate, int64_t xChan, int64_t yChan, bool oneParameter,
                   const std::optional<std::string>& parentId, const GateCtx& ctx);

// The geometry after the part named part of a gate of kind type was dragged
// from the pixel point from to the pixel point to. geom is the geometry at the
// start of the gesture and from the point where it started, so the result
// never accumulates rounding over many moves. Part names are those the hit
// test reports: "body", a handle name, "c".
//
// A missing value reads as 0 and a field that is set becomes present. Bounds
// are never reordered: pulling a rectangle's west edge past its east edge
// leaves x0 > x1. A value that comes out not finite (an axis that cannot map
// the position) leaves its field as it was. A part or kind without a rule, an
// unusable plot rectangle, or a point that is not finite returns geom.
GateGeom dragGate(std::string_view type, const GateGeom& geom, std::string_view part, CGPoint from, CGPoint to,
                  const CGRect& plot, const PlotAxis& xAxis, const PlotAxis* yAxis);

}  // namespace GateClip
