#pragma once
// The box a plot item draws into on a page: its data frame, its tick labels
// and every text label, wherever placed. Pictures of a selection (EMF, PDF,
// SVG) are sized by it so that nothing a plot draws is cut off.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/PlotLabels.h"

namespace SelectionInkBounds {

struct Bounds {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const Bounds&) const = default;
};

// The ink box of one plot item from its vector payload (nothing, or one
// without a frame border, counts only the frame and the labels) and its labels.
Bounds plotItemInk(const PlotItem& item, const JSONObject* payload, std::span<const PlotLabels::Label> labels);

using Measure = std::function<std::optional<Bounds>(const PlotItem&)>;

// The bounds widened by the ink of every item the measure answers for, then
// by 3 to the right and 2 upwards; unchanged when none answers.
Bounds unionPlotItemInk(Bounds bounds, std::span<const PlotItem> items, const Measure& measure);

}  // namespace SelectionInkBounds
