#include <algorithm>
#include <cmath>

#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace PlotPayloadBuilder {

namespace {

constexpr double kTickLen = 3.0;
constexpr double kTickGap = 4.0;
constexpr double kYTickGap = 5.0;
constexpr double kDefaultFrameLineWidth = 1.0;
// Ticks just past either end still belong to the axis (the end value itself,
// rounded a little off); anything further out is beyond the plot.
constexpr double kTickSlack = 0.01;
// The plot side at which tick labels reach their full size of 8.
constexpr double kFullLabelSide = 126;
constexpr double kMinTickFont = 5.0;

bool onAxis(double fraction) { return fraction >= -kTickSlack && fraction <= 1 + kTickSlack; }

std::optional<double> finite(const std::optional<double>& v) {
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
}

// Label height scaled with the plot, so that small plots keep their ticks
// apart: 8 from a 126-pixel side up, 5 at the smallest.
double automaticTickFont(double w, double h) {
    const double s = std::min(w, h) / kFullLabelSide;
    const double font = std::round(std::min(s, 1.0) * 80) / 10;
    return font >= kMinTickFont ? font : kMinTickFont;  // NaN falls to the minimum
}

JSONValue::Array majorTicks(const PlotAxis& axis, bool labels, double origin, double extent, bool vertical) {
    JSONValue::Array out;
    for (const double value : axis.ticks) {
        const double d = axis.toDisp(value);
        if (!onAxis(d)) continue;
        JSONObject tick;
        tick.set("pos", JSONValue(vertical ? origin + extent * (1 - d) : origin + extent * d));
        tick.set("label", JSONValue(labels ? PlotAxis::tickLabel(axis, value) : std::string()));
        out.emplace_back(std::move(tick));
    }
    return out;
}

JSONValue::Array minorTicks(const PlotAxis& axis, double origin, double extent, bool vertical) {
    JSONValue::Array out;
    for (const PlotAxis::MinorTick& minor : axis.minorTicks) {
        const double d = axis.toDisp(minor.value);
        if (!onAxis(d)) continue;
        JSONObject tick;
        tick.set("pos", JSONValue(vertical ? origin + extent * (1 - d) : origin + extent * d));
        tick.set("isFive", JSONValue(minor.isFive));
        out.emplace_back(std::move(tick));
    }
    return out;
}

}  // namespace

JSONObject axisPayload(const PlotItem& item, const CGRect& plotArea, const PlotAxis& xAxis,
                       const std::optional<PlotAxis>& yAxis) {
    const double x0 = plotArea.origin.x;
    const double y0 = plotArea.origin.y;
    const double w = plotArea.size.width;
    const double h = plotArea.size.height;
    const bool labels = item.tickLabelsVisible.value_or(true);
    const bool minors = item.minorTicksVisible.value_or(false);

    JSONObject border;
    border.set("x", JSONValue(x0));
    border.set("y", JSONValue(y0));
    border.set("w", JSONValue(w));
    border.set("h", JSONValue(h));

    JSONObject frame;
    frame.set("border", JSONValue(std::move(border)));
    frame.set("tickLen", JSONValue(kTickLen));
    frame.set("tickGap", JSONValue(kTickGap));
    frame.set("yTickGap", JSONValue(kYTickGap));
    frame.set("tickFont", JSONValue(finite(item.tickFont).value_or(automaticTickFont(w, h))));
    frame.set("frameLineWidth", JSONValue(finite(item.frameLineWidth).value_or(kDefaultFrameLineWidth)));
    frame.set("xTicks", JSONValue(majorTicks(xAxis, labels, x0, w, false)));
    frame.set("yTicks", JSONValue(yAxis ? majorTicks(*yAxis, labels, y0, h, true) : JSONValue::Array{}));
    frame.set("xMinorTicks", JSONValue(minors ? minorTicks(xAxis, x0, w, false) : JSONValue::Array{}));
    frame.set("yMinorTicks", JSONValue(minors && yAxis ? minorTicks(*yAxis, y0, h, true) : JSONValue::Array{}));
    return frame;
}

}  // namespace PlotPayloadBuilder
