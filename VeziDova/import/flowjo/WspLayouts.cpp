// FlowJo layouts as layout pages: page size and print scale, plots and text
// boxes, the fonts and margins of small plots, and a print scale that fits the
// plots on the page.

#include <algorithm>
#include <cmath>

#include "VeziDova/import/flowjo/WspConverter.h"

namespace WspConverter {

namespace {

// Builds one page object per layout node that yields at least one plot or text box. convertLayouts
// works out page size and print scale, then sends charts through convertChartData and styled texts
// through convertStyledText. Statistics are gathered from the texts before the charts are
// converted, and adjustPlot settles plot fonts once the texts are done. The plot and text counters
// run on across layouts, so numbering does not restart on a new page.
constexpr double kA4WidthPoints = 595.2744;
constexpr double kA4HeightPoints = 841.8888;
constexpr int64_t kSmallPlot = 180;

std::optional<int64_t> integerOf(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    const int64_t* i = v ? v->ifInteger() : nullptr;
    return i ? std::optional<int64_t>(*i) : std::nullopt;
}

double numberOr0(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    const double* d = v ? v->ifNumber() : nullptr;
    return d ? *d : 0.0;
}

// Small plots get margins and fonts in proportion to their size; statistic
// fonts found in the layout's texts win over those.
void adjustPlot(JSONObject& item, int64_t baseFontSize) {
    // Both values are read before the small-plot branch can overwrite statFont, and _stFontPx is a
    // working key that must not stay in the finished item.
    const std::optional<int64_t> statFont = integerOf(item, "statFont");
    const std::optional<int64_t> stFontPx = integerOf(item, "_stFontPx");
    item.erase("_stFontPx");
    const std::optional<int64_t> h = integerOf(item, "h");
    int64_t u = integerOf(item, "w").value_or(200);
    if (h) u = std::min(u, *h);
    // A side of 60 gives margins of 14 left, 3 right, 3 top and 12 bottom; the fonts come to 5 and
    // 4 and are raised to 6 and 5. Margins that convertChartData took from a figure are replaced
    // here.
    if (u < kSmallPlot) {
        const auto side = static_cast<double>(u);
        JSONObject margins;
        margins.set("l", scaledRound(side, 0.24));
        margins.set("r", scaledRound(side, 0.05));
        margins.set("t", scaledRound(side, 0.05));
        margins.set("b", scaledRound(side, 0.2));
        item.set("margins", std::move(margins));
        item.set("axisFont", std::max<int64_t>(6, scaledRound(side, 0.085)));
        item.set("statFont", std::max<int64_t>(5, scaledRound(side, 0.07)));
    }
    // The font found in the dataset's texts comes first, then the gate label size, then the
    // layout's base font. The base font is used just for items with margins, so other plots may
    // end up without a statFont.
    if (stFontPx) {
        item.set("statFont", *stFontPx);
    } else if (statFont) {
        item.set("statFont", *statFont);
    } else if (baseFontSize >= 1 && item.contains("margins")) {
        item.set("statFont", baseFontSize);
    }
}

}  // namespace

int64_t scaledRound(double value, double factor) { return FlowJoText::roundToInteger(value * factor); }

bool baseOrientation(const WXNode& root) {
    // The table editor's print layout takes precedence over the experiment's. With neither present
    // the result is false, so a layout's own flag decides alone.
    const WXNode* print = nullptr;
    if (const WXNode* editor = root.firstDescendant("TableEditor")) print = editor->firstDescendant("PrintLayout");
    if (!print) {
        if (const WXNode* experiment = root.firstDescendant("Experiment"))
            print = experiment->firstDescendant("PrintLayout");
    }
    return print && print->attr("orientation") == "1";
}

JSONValue::Array convertLayouts(const WXNode& root, const LayoutInputs& inputs) {
    JSONValue::Array layouts;
    const bool base = baseOrientation(root);
    int64_t plotCounter = 0;
    int64_t textCounter = 0;
    const Nodes all = root.descendants("Layout");
    for (size_t p = 0; p < all.size(); ++p) {
        const WXNode& layout = *all[p];
        std::string name(layout.attr("name").value_or(""));
        if (name.empty()) name = "Layout " + std::to_string(p + 1);

        const WXNode* print = layout.firstDescendant("PrintLayout");
        const double w = print ? print->attrDouble("width") : kA4WidthPoints;
        const double h = print ? print->attrDouble("height") : kA4HeightPoints;
        const bool flag = print && print->attr("orientation") == "1";
        // The layout's flag counts relative to the workspace's: equal flags mean portrait,
        // different ones landscape. The sides are then reordered, so 800 by 600 with equal flags
        // becomes 600 wide and 800 high.
        const bool landscape = flag != base;
        const double pageW = landscape ? std::max(w, h) : std::min(w, h);
        const double pageH = landscape ? std::min(w, h) : std::max(w, h);
        double scale = 1;
        if (const std::optional<double> s = print ? print->attrNumber("scaling") : std::nullopt; s && *s > 0)
            scale = *s;
        const int64_t widthPx = FlowJoText::pointsToPixels(pageW);
        const int64_t heightPx = FlowJoText::pointsToPixels(pageH);
        // A scaling of 1.5 gives 66.7 percent, kept to one decimal; scalings below 1 stay at 100.
        double printScale = std::round(100 / std::max(1.0, scale) * 10) / 10;

        ChartInputs charts;
        charts.layout = &inputs;
        // Links a chart to the figure directly around it. A figure without an x is passed over,
        // and its charts are then placed as if they stood alone.
        for (const WXNode* fig : layout.descendants("FigList")) {
            if (fig->attr("x").value_or("").empty()) continue;
            for (const WXNode* c : fig->children())
                if (c->tag() == "ChartData") charts.figures.emplace(c, fig);
        }
        const Nodes styled = layout.descendants("StyledText");
        charts.statsByDataset = collectDatasetStatistics(styled);

        JSONValue::Array items, annots;
        for (const WXNode* chart : layout.descendants("ChartData"))
            if (std::optional<JSONObject> item = convertChartData(*chart, charts, plotCounter)) items.push_back(std::move(*item));
        LayoutTextState texts;
        texts.scale = scale;
        for (const WXNode* el : styled)
            if (std::optional<JSONObject> box = convertStyledText(*el, texts, textCounter)) annots.push_back(std::move(*box));

        // Has to follow the text loop, since baseFontSize is taken from the state handed to each
        // convertStyledText call.
        for (JSONValue& item : items) adjustPlot(*item.ifObject(), texts.baseFontSize);

        if (!items.empty()) {
            // Right and bottom edges in doubles: integer sums of file values could overflow.
            double right = 0, bottom = 0;
            for (const JSONValue& item : items) {
                const JSONObject& o = *item.ifObject();
                right = std::max(right, numberOr0(o, "x") + numberOr0(o, "w"));
                bottom = std::max(bottom, numberOr0(o, "y") + numberOr0(o, "h"));
            }
            const auto wPx = static_cast<double>(widthPx), hPx = static_cast<double>(heightPx);
            // At 50 percent a page 800 px wide holds 1600 px, with one pixel of tolerance. A right
            // edge at 1900 does not fit, and 800 / 1900 gives a scale of 42. Text boxes are not
            // measured.
            if (right > wPx * 100 / printScale + 1 || bottom > hPx * 100 / printScale + 1) {
                const double fit = std::floor(std::min(wPx / right, hPx / bottom) * 100);
                // std::clamp would pass NaN through, which 0 / 0 can produce for a page side of
                // zero, so NaN is replaced first.
                printScale = std::clamp(std::isnan(fit) ? 10.0 : fit, 10.0, 100.0);
            }
        }
        if (items.empty() && annots.empty()) continue;

        JSONObject out;
        // Uses the position among all layout nodes, so a skipped empty layout leaves a gap in the
        // ids.
        out.set("id", "lay" + std::to_string(p));
        out.set("name", name);
        out.set("items", std::move(items));
        out.set("annots", std::move(annots));
        out.set("sel", JSONValue::null());
        out.set("selSet", JSONValue::Array{});
        out.set("paper", std::to_string(widthPx) + "x" + std::to_string(heightPx));
        out.set("printScale", printScale);
        layouts.push_back(std::move(out));
    }
    return layouts;
}

}  // namespace WspConverter
