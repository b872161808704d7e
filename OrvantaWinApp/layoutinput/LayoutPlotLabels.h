#pragma once
// Which text label of a plot item on the layout page lies under a design
// point: the axis names, the file name, gate names and statistic blocks, as
// the page draws them (each laid out and turned about its top-left anchor).
// Current document, UI thread.

#include <cstdint>
#include <optional>
#include <string>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/plot/PlotLabels.h"

// A label hit: the plot item, the label as placed (position relative to the
// item), the item's stacking value (1 when absent) and its index on the page.
struct axisLabelHit {
    std::string itemId;
    PlotLabels::Label label;
    double z = 1;
    int64_t index = 0;
    bool operator==(const axisLabelHit&) const = default;
};

// The label under (x, y) over every plot item of the active page whose
// sample the FCS store knows. The label of the item higher in the stack
// wins, at equal height the item later on the page; within one item the
// first label drawn. An item none of whose label anchors lies up and left of
// the point is passed over before its events are gated.
std::optional<axisLabelHit> plotLabelHitTestWin(double x, double y, LayoutDoc& doc);
