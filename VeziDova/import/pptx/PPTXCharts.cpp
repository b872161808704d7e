// Charts redrawn from their chart parts: bars, lines, areas, scatter markers
// and pie slices, the plot frame and a value axis with ticks and labels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "VeziDova/import/pptx/OrvPPTXImport.h"

namespace X = PPTXXml;

namespace {

// Line widths in the chart part are in EMU, so 9525 becomes 0.75 point after division by this.
constexpr double kEmuPerPoint = 12700;
constexpr double kPi = std::numbers::pi;
// A chart part is outside input: its series, points and axis ticks are
// bounded so that a few kilobytes cannot make the slide unbounded.
constexpr size_t kMaxSeries = 256;
constexpr size_t kMaxPointsPerSeries = 100'000;
// Kept as a double because the tick count is compared with it before being cast to int.
constexpr double kMaxTicks = 1000;

using Dict = OrvPPTXImport::Dict;
using DictList = OrvPPTXImport::DictList;

struct ChartSeries {
    std::string name;
    std::string color;
    std::vector<double> values;
    std::vector<std::string> cats;
    std::vector<double> xValues;
    bool noLine = false;
};

// Polygon points are stored as two-element arrays, x before y.
JSONValue::Array pair(CGPoint p) { return {JSONValue(p.x), JSONValue(p.y)}; }

// Searches at any depth below the holder, so the number cache may sit inside a reference or
// directly under it. Points whose text does not parse as a number add nothing to the result.
std::vector<double> numbersOf(pugi::xml_node holder) {
    std::vector<double> out;
    for (const pugi::xml_node pt : X::descendants(holder, "pt")) {
        if (out.size() >= kMaxPointsPerSeries) break;
        const pugi::xml_node v = X::firstChild(pt, "v");
        if (const auto n = v ? X::number(X::textValue(v)) : std::nullopt) out.push_back(*n);
    }
    return out;
}

std::string tickLabel(double v) {
    char buf[64];
    // Whole numbers are printed in full, since %g would turn 2500000 into 2.5e+06. The 1e15 bound
    // keeps the long form short enough for the buffer; larger values and fractions such as 0.5 go
    // through %g.
    if (v == std::trunc(v) && std::abs(v) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v);
    else std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

// Names the features of a chart that convertChart leaves out, each name once and in the order it
// is first met. It mirrors the choices made there, so a change to what convertChart draws needs a
// matching change here.
std::vector<std::string> OrvPPTXImport::chartPartsNotDrawn(pugi::xml_node root) {
    std::vector<std::string> out;
    auto add = [&](const char* what) {
        if (std::find(out.begin(), out.end(), what) == out.end()) out.emplace_back(what);
    };
    // A flag element that is present but has no val counts as switched on; an absent element
    // counts as off.
    auto on = [](pugi::xml_node flag) { return flag && X::attribute(flag, "val").value_or("1") != "0"; };
    // An empty optional compares unequal to both strings, so an axis without a delete value is
    // treated as shown.
    auto deleted = [](pugi::xml_node holder) {
        const std::optional<std::string> v = X::attribute(X::firstChild(holder, "delete"), "val");
        return v == "1" || v == "true";
    };
    const pugi::xml_node chart = X::firstChild(root, "chart");
    const pugi::xml_node plotArea = X::firstChild(chart, "plotArea");
    if (X::firstChild(chart, "title")) add("title");
    if (X::firstChild(chart, "legend")) add("legend");
    // Collected once in document order, because the loops below go over the axes three times and
    // the label check depends on which value axis comes first.
    std::vector<pugi::xml_node> axes;
    for (const pugi::xml_node child : X::elementChildren(plotArea)) {
        const std::string_view name = X::localName(child.name());
        if (name == "catAx" || name == "valAx" || name == "dateAx" || name == "serAx") axes.push_back(child);
    }
    for (const pugi::xml_node axis : axes)
        if (X::firstChild(axis, "title")) add("axis titles");
    // Only the first value axis is redrawn, with its labels; every other
    // axis that shows its labels loses them.
    bool valueAxisSeen = false;
    for (const pugi::xml_node axis : axes) {
        const bool value = X::localName(axis.name()) == "valAx";
        // Must be worked out before valueAxisSeen is updated, or the first value axis would count
        // as already seen. With the axes catAx, valAx, valAx, the first yields "category labels",
        // the second nothing and the third "second axis labels".
        const bool drawn = value && !valueAxisSeen;
        valueAxisSeen |= value;
        if (drawn || deleted(axis)) continue;
        // An axis that hides its labels in the file loses nothing when it is not redrawn.
        if (X::attribute(X::firstChild(axis, "tickLblPos"), "val") == "none") continue;
        add(value ? "second axis labels" : "category labels");
    }
    // Label settings can sit on the chart or on a single series, hence the search at any depth.
    // One flag switched on is enough to report them.
    for (const pugi::xml_node labels : X::descendants(plotArea, "dLbls")) {
        if (deleted(labels)) continue;
        for (const char* flag : {"showVal", "showCatName", "showSerName", "showPercent", "showBubbleSize"})
            if (on(X::firstChild(labels, flag))) add("data labels");
    }
    for (const pugi::xml_node axis : axes)
        if (X::firstChild(axis, "majorGridlines") || X::firstChild(axis, "minorGridlines")) add("gridlines");
    // One chart kind is drawn; a combined chart loses the others.
    int kinds = 0;
    // Counts direct children of the plot area whose name ends in "Chart". A barChart beside a
    // lineChart brings the count to 2, which is the one moment the name is added.
    for (const pugi::xml_node child : X::elementChildren(plotArea))
        if (X::localName(child.name()).ends_with("Chart") && ++kinds == 2) add("second chart kind");
    return out;
}

// Turns the chart into shapes for the box x, y, W, H. Layout is done in the box's own coordinates,
// with y growing downwards, and points go through t as shapes are built. Shapes are appended back
// to front: data, then frame, axis line, ticks and labels. The result is empty when there is no
// plot area, no supported chart kind, no series, no usable scale, or a pie without a positive sum.
DictList OrvPPTXImport::convertChart(pugi::xml_node root, double x, double y, double W, double H,
                                     const CGAffineTransform& t) const {
    auto map = [&](double px, double py) { return CGPoint{t.a * px + t.c * py + t.tx, t.b * px + t.d * py + t.ty}; };
    const pugi::xml_node plotArea = X::firstDescendant(root, "plotArea");
    if (!plotArea) return {};
    pugi::xml_node chart;
    std::string kind;
    // The order of this list, not the order in the file, decides which kind a combined chart
    // keeps: bars win over lines, lines over areas.
    for (const char* type : {"barChart", "lineChart", "scatterChart", "pieChart", "doughnutChart", "areaChart"})
        if ((chart = X::firstChild(plotArea, type))) {
            kind = type;
            break;
        }
    if (!chart) return {};

    const std::string direction = X::attribute(X::firstChild(chart, "barDir"), "val").value_or("col");
    // The gap is a percentage of one bar's thickness, so 150 becomes 1.5. A value that does not
    // parse gives the same 1.5 as a missing one.
    const std::optional<double> gapValue =
        X::number(X::attribute(X::firstChild(chart, "gapWidth"), "val").value_or("150"));
    const double gap = gapValue ? *gapValue / 100 : 1.5;
    const std::optional<double> overlap = X::number(X::attribute(X::firstChild(chart, "overlap"), "val").value_or("0"));
    // Distance from one bar's start to the next within a category, in percent of the bar
    // thickness. Overlap 0 gives 100, so bars touch; overlap 25 gives 75, and overlap -50 gives
    // 150, which leaves half a bar between them.
    const double o = overlap ? 100 - *overlap : 100;

    std::vector<ChartSeries> series;
    for (const pugi::xml_node ser : X::children(chart, "ser")) {
        if (series.size() >= kMaxSeries) break;
        ChartSeries s;
        const pugi::xml_node nameV = X::firstDescendant(X::firstChild(ser, "tx"), "v");
        s.name = nameV ? X::textValue(nameV) : "";
        const pugi::xml_node spPr = X::firstChild(ser, "spPr");
        // The shape's own fill comes first, then its line colour, which is where a line series
        // usually carries its colour.
        std::optional<std::string> color = firstColor(X::firstChild(spPr, "solidFill")).first;
        if (!color) color = firstColor(X::firstChild(X::firstChild(spPr, "ln"), "solidFill")).first;
        if (!color) {
            // A series without a colour of its own takes the next accent of
            // the theme, as the chart would show it.
            const auto accent = themeColors.find("accent" + std::to_string(series.size() % 6 + 1));
            if (accent != themeColors.end()) color = "#" + accent->second;
        }
        s.color = color.value_or("#4472C4");
        s.noLine = static_cast<bool>(X::firstChild(X::firstChild(spPr, "ln"), "noFill"));
        // Scatter series keep their values in yVal where the other kinds use val.
        pugi::xml_node val = X::firstChild(ser, "val");
        if (!val) val = X::firstChild(ser, "yVal");
        s.values = numbersOf(val);
        s.xValues = numbersOf(X::firstChild(ser, "xVal"));
        for (const pugi::xml_node pt : X::descendants(X::firstChild(ser, "cat"), "pt")) {
            if (s.cats.size() >= kMaxPointsPerSeries) break;
            const pugi::xml_node v = X::firstChild(pt, "v");
            s.cats.push_back(v ? X::textValue(v) : "");
        }
        series.push_back(std::move(s));
    }
    if (series.empty()) return {};

    const pugi::xml_node valAx = X::firstChild(plotArea, "valAx"), catAx = X::firstChild(plotArea, "catAx");
    // Font size of the axis labels in points, which also scales the margins and markers below. The
    // file gives hundredths of a point, so 1200 becomes 12.
    double s = 10;
    if (const auto sz = X::numberAttribute(X::firstDescendant(valAx, "defRPr"), "sz")) s = *sz / 100;
    const pugi::xml_node axisLn = X::firstChild(X::firstChild(valAx, "spPr"), "ln");
    const std::string axisColor = firstColor(X::firstChild(axisLn, "solidFill")).first.value_or("#000000");
    const std::optional<double> axisW = X::numberAttribute(axisLn, "w");
    // Thin lines are raised to 0.75 point, and the same width serves when the file gives none.
    const double axisWidth = axisW ? std::max(*axisW / kEmuPerPoint, 0.75) : 0.75;

    // Stacked bars put a category's values one on another, positive ones up
    // from the axis and negative ones down; 100 % stacked bars first turn
    // each value into its share of the category's total.
    const std::string grouping = X::attribute(X::firstChild(chart, "grouping"), "val").value_or("clustered");
    const bool stacked = kind == "barChart" && (grouping == "stacked" || grouping == "percentStacked");
    const bool percent = stacked && grouping == "percentStacked";
    if (percent) {
        // Totals add absolute values, so 30 and -10 in one category become 75 and -25. A category
        // whose total is zero or not finite gets zeros instead of a division that has no meaning.
        std::vector<double> totals;
        for (const ChartSeries& c : series)
            for (size_t i = 0; i < c.values.size(); ++i) {
                // Series may differ in length; the list grows to the longest one, so the second
                // loop can index it without a check.
                if (totals.size() <= i) totals.resize(i + 1, 0);
                totals[i] += std::abs(c.values[i]);
            }
        for (ChartSeries& c : series)
            for (size_t i = 0; i < c.values.size(); ++i)
                c.values[i] = totals[i] > 0 && std::isfinite(totals[i]) ? c.values[i] / totals[i] * 100 : 0;
    }
    // Height of each category's two stacks, needed for the scale before any bar is placed. Values
    // 3, -2 and 4 give 7 up and -2 down. The split by sign has to match the one used when the bars
    // are drawn, or they would leave the scale.
    std::vector<double> stackUp, stackDown;
    if (stacked)
        for (const ChartSeries& c : series)
            for (size_t i = 0; i < c.values.size(); ++i) {
                if (stackUp.size() <= i) stackUp.resize(i + 1, 0), stackDown.resize(i + 1, 0);
                (c.values[i] >= 0 ? stackUp[i] : stackDown[i]) += c.values[i];
            }

    bool anyValue = false;
    // These defaults stand when no series has a value.
    double vmax = 1, vmin = 0;
    auto account = [&](double v) {
        // The first value replaces the defaults; otherwise data between 0.2 and 0.4 would still be
        // scaled up to 1.
        if (!anyValue) vmax = vmin = v, anyValue = true;
        vmax = std::max(vmax, v), vmin = std::min(vmin, v);
    };
    if (stacked) {
        for (size_t i = 0; i < stackUp.size(); ++i) account(stackUp[i]), account(stackDown[i]);
    } else {
        for (const ChartSeries& c : series)
            for (double v : c.values) account(v);
    }
    // Zero stays on the axis unless the file sets a minimum, so data from 20 to 80 starts at 0.
    double axisMin = std::min(0.0, vmin);
    if (const auto m = X::numberAttribute(X::firstDescendant(valAx, "min"), "val")) axisMin = *m;
    double m = vmax;
    // A maximum from the file can raise the top but not cut off data: with values up to 120, a
    // maximum of 100 is ignored.
    if (const auto mx = X::numberAttribute(X::firstDescendant(valAx, "max"), "val")) m = std::max(vmax, *mx);
    double axisMax = 1, step = 1;
    // Aims at about five steps, each 1, 2, 2.5, 5 or 10 times a power of ten. For m = 120 the raw
    // step is 24, a is 10 and r is 2.4, so the step becomes 25 and the axis ends at 125. The
    // logarithm needs a positive m; otherwise axis maximum and step both stay 1.
    if (m > 0) {
        const double raw = m / 5, a = std::pow(10, std::floor(std::log10(raw))), r = raw / a;
        const double c = r <= 1 ? 1 : r <= 2 ? 2 : r <= 2.5 ? 2.5 : r <= 5 ? 5 : 10;
        step = a * c;
        axisMax = step * std::ceil(m / step);
    }
    // The lower bound keeps fraction() from dividing by zero or by a negative range when a minimum
    // from the file reaches the axis maximum.
    const double range = std::max(axisMax - axisMin, 0.0001);
    // The negated comparison also rejects a NaN step. Past this line the scale is finite and the
    // step positive, which the tick count relies on.
    if (!std::isfinite(range) || !std::isfinite(axisMax) || !(step > 0) || !std::isfinite(step)) return {};
    // Maps the axis minimum to 0 and the axis maximum to 1; a value below a minimum set in the
    // file comes out negative.
    auto fraction = [&](double v) { return (v - axisMin) / range; };

    // Large enough for the largest double, which %.0f writes with 309 digits.
    char digitsBuf[512];
    const int digits = std::snprintf(digitsBuf, sizeof digitsBuf, "%.0f", std::trunc(axisMax));
    // The labels of a 100 % chart carry a percent sign after the digits.
    const double L = std::max(1.6 * s, 0.62 * s * (std::max(digits, 1) + (percent ? 1 : 0))) + 4;
    const bool catDeleted = X::attribute(X::firstChild(catAx, "delete"), "val") == "1";
    const bool valDeleted = X::attribute(X::firstChild(valAx, "delete"), "val") == "1";
    // Horizontal bars turn the chart: categories up the left side from the
    // bottom, values along the bottom, their labels under it.
    const bool horizontal = kind == "barChart" && direction == "bar";
    double leftMargin = L, bottomMargin = catDeleted ? 0.4 * s : 1.6 * s, rightMargin = 0.4 * s;
    if (horizontal) {
        leftMargin = (catDeleted ? 0.4 * s : 1.6 * s) + 4;
        bottomMargin = valDeleted ? 0.4 * s : 1.6 * s;
        // The label of the last tick is centred on the right edge, so half of it needs room beyond
        // the plot.
        rightMargin = std::max(0.4 * s, (L - 4) / 2);
    }
    // The gap of 0.7 s above the plot leaves room for the upper part of the topmost value label,
    // which starts that far above its tick.
    const double left = x + leftMargin, top = y + 0.7 * s, right = x + W - rightMargin, bottom = y + H - bottomMargin;
    // Held to at least 1 so that a box smaller than its margins does not give negative sizes.
    const double pw = std::max(1.0, W - rightMargin - leftMargin), ph = std::max(1.0, H - bottomMargin - 0.7 * s);
    // Starts at 1 because the band width is divided by it, even when no series has values.
    size_t n = 1;
    for (const ChartSeries& c : series) n = std::max(n, c.values.size());

    DictList out;
    // Takes two opposite corners in either order. Minimum and absolute value are taken after
    // mapping, so negative bars and a mirroring transform still give a positive width and height.
    auto rect = [&](double x0, double y0, double x1, double y1) {
        const CGPoint p = map(x0, y0), q = map(x1, y1);
        Dict d;
        d.set("type", "rect");
        d.set("x", std::min(p.x, q.x));
        d.set("y", std::min(p.y, q.y));
        d.set("w", std::abs(q.x - p.x));
        d.set("h", std::abs(q.y - p.y));
        return d;
    };

    // A pie shows the first series and returns early, without frame or axis.
    if (kind == "pieChart" || kind == "doughnutChart") {
        const ChartSeries& first = series[0];
        double sum = 0;
        for (double v : first.values) sum += v;
        if (!(sum > 0) || !std::isfinite(sum)) return {};
        const double R = std::min(pw, ph) * 0.5, cx = left + pw / 2, cy = top + ph / 2;
        const bool doughnut = kind == "doughnutChart";
        const double innerR = R / 2;
        const std::vector<pugi::xml_node> dPts = X::children(X::firstChild(chart, "ser"), "dPt");
        static const char* palette[] = {"#4472C4", "#ED7D31", "#A5A5A5", "#FFC000", "#5B9BD5", "#70AD47"};
        // Twelve o'clock; since y grows downwards, increasing angles run clockwise.
        double start = -kPi / 2;
        for (size_t i = 0; i < first.values.size(); ++i) {
            const double sweep = first.values[i] / sum * 2 * kPi;
            // One segment per started 10 degrees, so a slice of 45 degrees gets 5. Clamping to 2
            // to 36 comes before the cast, which keeps the conversion within int.
            const int segments = static_cast<int>(std::clamp(std::ceil(sweep / (kPi / 18)), 2.0, 36.0));
            JSONValue::Array points;
            auto at = [&](double radius, int k) {
                const double a = start + sweep * k / segments;
                return pair(map(cx + radius * std::cos(a), cy + radius * std::sin(a)));
            };
            // A pie slice starts at the centre and follows the arc. A doughnut slice follows the
            // outer arc forwards and the inner one backwards, so that its outline does not cross
            // itself.
            if (!doughnut) points.emplace_back(pair(map(cx, cy)));
            for (int k = 0; k <= segments; ++k) points.emplace_back(at(R, k));
            if (doughnut)
                for (int k = segments; k >= 0; --k) points.emplace_back(at(innerR, k));
            std::string color = palette[i % 6];
            if (i < dPts.size())
                color = firstColor(X::firstChild(X::firstChild(dPts[i], "spPr"), "solidFill")).first.value_or("#4472C4");
            Dict d;
            d.set("type", "polygon");
            d.set("points", std::move(points));
            d.set("closed", true);
            d.set("fillColor", color);
            d.set("color", "#FFFFFF");
            d.set("size", 0.75);
            out.push_back(std::move(d));
            start += sweep;
        }
        return out;
    }

    if (kind == "barChart") {
        // Stacked series share one bar per category, whatever overlap the
        // file gives.
        const double slots = stacked ? 0 : o * (static_cast<double>(series.size()) - 1) / 100;
        // Width of a category's band counted in bar thicknesses. Two series with o = 100 and gap =
        // 1.5 give 3.5, so a band of 70 has bars 20 thick: they start at 15 and 35, and 15 remains
        // after the second.
        const double k = slots + 1 + gap;
        const double band = (horizontal ? ph : pw) / static_cast<double>(n), thick = band / k;
        // Running ends of the positive and negative stack in each category. They depend on series
        // being the inner loop's order, with earlier series nearer the axis.
        std::vector<double> up(n, 0), down(n, 0);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < series.size(); ++j) {
                // A series shorter than the longest one leaves its place empty in the remaining
                // categories.
                if (i >= series[j].values.size()) continue;
                const double v = series[j].values[i];
                const double offset = gap / 2 * thick + band * static_cast<double>(i) +
                                      (stacked ? 0 : o * thick * static_cast<double>(j) / 100);
                // A clustered bar starts at the axis minimum, a stacked one
                // on the bars below it.
                double from = axisMin, to = v;
                if (stacked) {
                    // Values 3, -2 and 4 give bars from 0 to 3, 0 to -2 and 3 to 7, since the
                    // reference moves just the stack of the value's own sign.
                    double& base = v >= 0 ? up[i] : down[i];
                    from = base, to = base + v;
                    base = to;
                }
                // For horizontal bars the offset is measured upwards from the bottom edge, which
                // puts the first category lowest.
                Dict d = horizontal ? rect(left + fraction(from) * pw, bottom - offset - thick, left + fraction(to) * pw,
                                           bottom - offset)
                                            : rect(left + offset, bottom - fraction(to) * ph, left + offset + thick,
                                                   bottom - fraction(from) * ph);
                d.set("color", "transparent");
                d.set("size", 0);
                d.set("fillColor", series[j].color);
                out.push_back(std::move(d));
            }
    } else {
        // The x range spans all series, so that scatter points of different series share one
        // scale.
        double xmin = 0, xmax = 1;
        bool anyX = false;
        for (const ChartSeries& c : series)
            for (double v : c.xValues) {
                if (!anyX) xmin = xmax = v, anyX = true;
                xmin = std::min(xmin, v), xmax = std::max(xmax, v);
            }
        // Equal x values would otherwise give a span of zero. For very large values this small
        // addition can vanish in rounding, which is why the span is tested again before dividing.
        if (anyX) xmax = std::max(xmax, xmin + 0.0001);
        const double xspan = xmax - xmin;
        for (const ChartSeries& c : series) {
            if (c.values.empty()) continue;
            // A scatter series whose line has no fill shows its markers only.
            const bool unlined = kind == "scatterChart" && c.noLine;
            std::vector<CGPoint> pts;
            for (size_t j = 0; j < c.values.size(); ++j) {
                // Points are spread evenly by index from edge to edge: three values land at 0, 0.5
                // and 1, a single one in the middle. Scatter points use their x value instead
                // where there is one.
                double fx = c.values.size() >= 2 ? static_cast<double>(j) / static_cast<double>(c.values.size() - 1) : 0.5;
                if (kind == "scatterChart" && j < c.xValues.size() && std::isfinite(xspan) && xspan > 0)
                    fx = (c.xValues[j] - xmin) / xspan;
                pts.push_back(map(left + fx * pw, bottom - fraction(c.values[j]) * ph));
            }
            if (pts.size() >= 2 && !unlined) {
                JSONValue::Array list;
                for (const CGPoint& p : pts) list.emplace_back(pair(p));
                Dict d;
                d.set("type", "polygon");
                if (kind == "areaChart") {
                    // The values run from left to right, so the bottom right corner has to come
                    // before the bottom left one for the outline to close without crossing.
                    list.emplace_back(pair(map(left + pw, bottom)));
                    list.emplace_back(pair(map(left, bottom)));
                    d.set("points", std::move(list));
                    d.set("closed", true);
                    d.set("fillColor", c.color);
                    d.set("color", "transparent");
                    d.set("size", 0);
                    d.set("fillOpacity", 0.65);
                } else {
                    d.set("points", std::move(list));
                    d.set("closed", false);
                    d.set("color", c.color);
                    d.set("size", 1.75);
                    d.set("fillColor", "transparent");
                }
                out.push_back(std::move(d));
            }
            if (kind == "scatterChart") {
                // The radius is applied after mapping, so markers stay round whatever the
                // transform. At s = 10 it is 2.2.
                const double r = std::max(1.5, 0.22 * s);
                for (const CGPoint& p : pts) {
                    Dict d;
                    d.set("type", "ellipse");
                    d.set("x", p.x - r);
                    d.set("y", p.y - r);
                    d.set("w", 2 * r);
                    d.set("h", 2 * r);
                    d.set("fillColor", c.color);
                    d.set("color", "transparent");
                    d.set("size", 0);
                    out.push_back(std::move(d));
                }
            }
        }
    }

    if (!X::firstChild(X::firstChild(X::firstChild(plotArea, "spPr"), "ln"), "noFill")) {
        Dict d = rect(left, top, right, bottom);
        d.set("color", axisColor);
        d.set("size", axisWidth);
        d.set("fillColor", "transparent");
        out.push_back(std::move(d));
    }
    // A deleted value axis takes its line, ticks and labels with it, while the data and frame
    // remain.
    if (valDeleted) return out;
    auto line = [&](double x0, double y0, double x1, double y1) {
        const CGPoint p = map(x0, y0), q = map(x1, y1);
        Dict d;
        d.set("type", "line");
        d.set("x", p.x);
        d.set("y", p.y);
        d.set("x2", q.x);
        d.set("y2", q.y);
        d.set("color", axisColor);
        d.set("size", axisWidth);
        return d;
    };
    out.push_back(horizontal ? line(left, bottom, right, bottom) : line(left, top, left, bottom));
    // Ticks by index, not by adding the step: next to an axis minimum of
    // -1e300 the step vanishes in rounding and a running sum never arrives.
    const double tickCount = std::floor((axisMax + 0.0001 - axisMin) / step) + 1;
    // Checked while still a double, since casting a huge value to int is undefined. Too many ticks
    // leave the axis line without ticks or labels.
    if (!(tickCount >= 1) || tickCount > kMaxTicks) return out;
    for (int i = 0; i < static_cast<int>(tickCount); ++i) {
        const double v = axisMin + step * i;
        if (v > axisMax + 0.0001) break;
        Dict label;
        label.set("type", "text");
        if (horizontal) {
            // Under the tick, centred on it.
            const double tx = left + pw * fraction(v);
            out.push_back(line(tx, bottom, tx, bottom + 3));
            const CGPoint p = map(tx - L / 2, bottom + 4);
            label.set("x", p.x);
            label.set("y", p.y);
            label.set("textAlign", "center");
        } else {
            const double ty = bottom - ph * fraction(v);
            out.push_back(line(left - 3, ty, left, ty));
            // The box is L wide and the plot begins at x + L, so right-aligned text ends 5 left of
            // the axis and clears the 3 long tick.
            const CGPoint p = map(x - 5, ty - 0.7 * s);
            label.set("x", p.x);
            label.set("y", p.y);
            label.set("textAlign", "right");
        }
        label.set("text", tickLabel(v) + (percent ? "%" : ""));
        label.set("size", s);
        label.set("color", axisColor);
        label.set("fillColor", "transparent");
        // Both placements above reckon with a box exactly L wide, so automatic width is switched
        // off.
        label.set("w", L);
        label.set("autoWidth", false);
        out.push_back(std::move(label));
    }
    return out;
}
