/*
 * Serves the fixed lists a user picks plot settings from, each built on the first call and
 * returned by reference, so the references stay valid until the program's static objects are
 * destroyed. The entries are views of string literals and own no text. axisScaleLabel searches the
 * axisScales list, and gateTools picks its ids from those that gateToolNames labels.
 */
#include "VeziDova/plot/PlotCatalog.h"

namespace PlotCatalog {

const std::vector<Choice>& graphTypes() {
    static const std::vector<Choice> list = {{"pseudo", "Pseudocolor"},
                                             {"dot", "Dot plot"},
                                             {"contour", "Contour"},
                                             {"density", "Density"},
                                             {"hist", "Histogram"}};
    return list;
}

const std::vector<int>& resolutions() {
    // 128 is also what PlotCloudBuilder falls back to when a payload has no resolution.
    static const std::vector<int> list = {64, 128, 256, 512, 1024};
    return list;
}

const std::vector<Choice>& axisScales() {
    static const std::vector<Choice> list = {{"linear", "Lin"}, {"log", "Log"}, {"biex", "Biex"}};
    return list;
}

const std::vector<PlotSize>& plotSizes() {
    static const std::vector<PlotSize> list = {{"大", 230, 240}, {"中", 180, 190}, {"小", 140, 150}};
    return list;
}

const std::vector<Choice>& gateToolNames() {
    static const std::vector<Choice> list = {{"none", "操作"},     {"rect", "矩形"},   {"poly", "多角形"},
                                             {"ellipse", "楕円"},  {"quad", "4分割"},  {"freehand", "フリーハンド"},
                                             {"range", "範囲"},    {"bisector", "2分割"}};
    return list;
}

const std::vector<StatChoice>& statTypes() {
    using K = MetalStats::Kind;
    static const std::vector<StatChoice> list = {
        {K::count, "Count"}, {K::pctParent, "% of Parent"}, {K::pctTotal, "% of Total"},
        {K::median, "Median"}, {K::mean, "Mean"},           {K::geomean, "Geom. Mean"},
        {K::cv, "CV %"},       {K::sd, "SD"},               {K::mode, "Mode"}};
    return list;
}

// Each id here also needs an entry in gateToolNames, or it has no label. "none" is in both lists,
// so either plot type can leave drawing.
const std::vector<std::string_view>& gateTools(bool histogram) {
    static const std::vector<std::string_view> twoChannel = {"none", "rect", "poly", "ellipse", "quad", "freehand"};
    static const std::vector<std::string_view> hist = {"none", "range", "bisector"};
    return histogram ? hist : twoChannel;
}

std::string_view axisScaleLabel(std::string_view id) {
    for (const auto& scale : axisScales())
        if (scale.id == id) return scale.label;
    // The fallback differs from the listed label: "linear" gives "Lin", while an unknown id, or
    // "Log" with a capital, gives "Linear".
    return "Linear";
}

}  // namespace PlotCatalog
