#pragma once
// The fixed vocabulary of plot choices: graph types, density resolutions,
// axis scales, plot sizes, gate tools and the statistics that can be shown.
// The ids are the values stored in plot items and gates.

#include <string_view>
#include <vector>

#include "VeziDova/gating/MetalStats.h"

namespace PlotCatalog {

struct Choice {
    std::string_view id;
    std::string_view label;
};
struct PlotSize {
    std::string_view label;
    double width;
    double height;
};
struct StatChoice {
    MetalStats::Kind kind;
    std::string_view label;
};

const std::vector<Choice>& graphTypes();
const std::vector<int>& resolutions();
const std::vector<Choice>& axisScales();
const std::vector<PlotSize>& plotSizes();
// Names of every gate tool; "none" is the pointer that draws no gate.
const std::vector<Choice>& gateToolNames();
const std::vector<StatChoice>& statTypes();

// The gate tools of a histogram, or of a two-channel plot.
const std::vector<std::string_view>& gateTools(bool histogram);

// The label of the scale whose id matches exactly; "Linear" for any other.
std::string_view axisScaleLabel(std::string_view id);

}  // namespace PlotCatalog
