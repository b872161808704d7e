#pragma once
// What of the label a graph panel writes beside each gate does not depend on
// the window: its text (name and share of the parent population), the point
// on the plot it is anchored to, and where a box of measured size goes so
// that it stays inside the plot. The panels measure, count and draw.
//
// Plots and axes are as in GateEditGeometry.h: a pixel rectangle with y
// growing downwards, an x axis, and a y axis that is absent on histograms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/model/GateObj.h"
#include "VeziDova/plot/PlotAxis.h"
#include "geometry2d/CoreGraphics.h"

namespace GateLabelLayout {

// Where a label goes. With `above` the point is the bottom left of the label
// box (the label sits on it); without, the top left (the label hangs below).
struct Anchor {
    CGPoint point;
    bool above = false;
    bool operator==(const Anchor&) const = default;
};

// "name 12.5%": the share count / total in percent, two decimals below 1 %
// and one from there on. A total below 2 divides by 1.
std::string labelText(std::string_view name, int64_t count, int64_t total);

// The anchor of the gate's label on the plot, or nothing when the gate's kind
// has no label, its geometry lacks a value the kind needs, the plot
// rectangle is unusable, or the anchor would not be a finite point. Only the
// axes' toDisp is used; ellipses are already in display space.
std::optional<Anchor> anchorCoordinate(const GateObj& gate, const PlotAxis& xAxis, const PlotAxis* yAxis,
                                       const CGRect& plot);

// The top-left corner of a label box of the given size at the anchor, kept
// inside the plot horizontally (at its left edge when wider than the plot)
// and, for a label above its anchor, not above the plot's top edge.
CGPoint labelOrigin(CGPoint anchor, bool above, double labelWidth, double labelHeight, const CGRect& plot);

}  // namespace GateLabelLayout
