// FlowJo graphs ("ChartData") as plot items: the sample's file, the gate of
// the shown population, channel indices, statistics switches, fonts and the
// place on the page.

#include <algorithm>

#include "VeziDova/import/flowjo/WspConverter.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/Unicode.h"

namespace WspConverter {

namespace {

// Turns a chart node into the JSON item of one plot. convertChartData takes file and population
// from the first data layer, reads graph type, channels, fonts and place from the node, and adds a
// series list when at least two layers can be resolved. Statistics arrive by two routes:
// annotations inside the chart, read by collectStatisticRef, and a table by dataset that
// collectDatasetStatistics must have filled from the layout's styled texts beforehand.
// LayoutInputs supplies the lookups from sample to file, and from file to channels and gates.
constexpr std::string_view kStatisticMark = "%3CStatistic";
// Group 1 is the id between the encoded quotes and holds at least one character. The word boundary
// stops longer names that end in id, such as gateid, from matching.
constexpr std::string_view kStatisticId = "\\bid%3D%22([^%\"&+\\s]+)%22";
constexpr double kDefaultChartSide = 256;
constexpr int64_t kMinItemSide = 10;
constexpr const char* kSeriesColor = "#2f6fed";

// The opening quote is part of each pattern, so Geometric+Mean is not taken for Mean. A text with
// several statistics yields one kind, in the order tested; other statistics yield an empty string.
std::string statisticKind(std::string_view text) {
    if (textMatches(text, "name%3D%22Geometric\\+Mean%22")) return "geoMean";
    if (textMatches(text, "name%3D%22Mean%22")) return "mean";
    if (textMatches(text, "name%3D%22Median%22")) return "median";
    return {};
}

std::string_view contentText(const WXNode& el) {
    const WXNode* content = el.firstDescendant("Content");
    return content ? content->text() : std::string_view();
}

double orIfZero(double v, double fallback) { return v == 0 ? fallback : v; }

// The gate of the population at path in the file's sample, or null.
JSONValue populationGate(const LayoutInputs& in, const std::string& file, std::string_view path) {
    if (path.empty()) return JSONValue::null();
    auto byPath = in.pathToGateIdByFile.find(file);
    if (byPath == in.pathToGateIdByFile.end()) return JSONValue::null();
    auto gate = byPath->second.find(std::string(path));
    return gate == byPath->second.end() ? JSONValue::null() : JSONValue(gate->second);
}

JSONValue seriesOf(const Nodes& layers, const LayoutInputs& in) {
    JSONValue::Array series;
    for (const WXNode* layer : layers) {
        auto file = in.sampleFiles.find(std::string(layer->attr("sampleID").value_or("")));
        if (file == in.sampleFiles.end()) continue;
        const WXNode* legend = layer->firstDescendant("LegendSpec");
        std::string colour(legend ? legend->attr("color").value_or("") : "");
        if (colour.empty()) colour = kSeriesColor;
        // A chartFill containing tinted.40 gives a fill alpha of 0.4 in the line colour; without
        // such a mark the alpha is 0.
        const auto [fill, alpha] = tintFromStyle(legend ? legend->attr("chartFill").value_or("") : "", colour);
        JSONObject entry;
        entry.set("fileId", file->second);
        entry.set("_fname", file->second);
        entry.set("lineColor", colour);
        entry.set("lineWidth", 1.6);
        entry.set("fillColor", fill);
        entry.set("fillAlpha", alpha);
        JSONValue pop = populationGate(in, file->second, layer->attr("path").value_or(""));
        if (!pop.isNull()) entry.set("popId", std::move(pop));
        series.push_back(std::move(entry));
    }
    // An overlay needs two resolved layers: if one of two layers has an unknown sample, a single
    // entry remains and the plot gets no series.
    return series.size() >= 2 ? JSONValue(std::move(series)) : JSONValue::null();
}

}  // namespace

std::optional<int64_t> intOfFirstGroup(const std::optional<MatchGroups>& groups) {
    // Group 0 is the whole match, so a first capture needs at least two entries; for $P12N matched
    // by the pattern in channelNames the result is 12.
    if (!groups || groups->size() < 2) return std::nullopt;
    return FlowJoText::parseInteger((*groups)[1]);
}

StatsByDataset collectDatasetStatistics(const Nodes& styledTexts) {
    StatsByDataset stats;
    for (const WXNode* el : styledTexts) {
        const std::string_view text = contentText(*el);
        // The mark holds no regex metacharacter, so textMatches does a plain caseless search here
        // before any pattern has to run.
        if (text.empty() || !textMatches(text, kStatisticMark)) continue;
        const std::optional<MatchGroups> dataset = firstMatchGroups(text, "dataset%3D%22(\\d+)%22");
        if (!dataset) continue;
        StatRef ref;
        ref.kind = statisticKind(text);
        if (const std::optional<MatchGroups> id = firstMatchGroups(text, kStatisticId)) ref.statId = (*id)[1];
        if (const std::optional<int64_t> size = intOfFirstGroup(firstMatchGroups(text, "font-size:\\s*(\\d+)")))
            ref.fontSize = std::max<int64_t>(*size, 6);
        // References without a kind or id are kept too, because their font size still counts
        // towards _stFontPx. The key is the dataset number as text and is later looked up by
        // sampleID, so 07 and 7 are different keys.
        stats[(*dataset)[1]].push_back(std::move(ref));
    }
    return stats;
}

void collectStatisticRef(std::string_view text, StatMap& stats) {
    if (!textMatches(text, kStatisticMark)) return;
    const std::string kind = statisticKind(text);
    // The first usable reference of a kind wins; one without an id leaves the kind open for a
    // later text.
    if (kind.empty() || stats.count(kind)) return;
    const std::optional<MatchGroups> id = firstMatchGroups(text, kStatisticId);
    if (id) stats[kind] = (*id)[1];
}

std::optional<JSONObject> convertChartData(const WXNode& chart, const ChartInputs& inputs, int64_t& counter) {
    const LayoutInputs& in = *inputs.layout;
    const Nodes layers = chart.descendants("DataLayer");
    // Both early returns come before counter is advanced, so charts that are left out use up no
    // item number.
    if (layers.empty()) return std::nullopt;
    const std::string sampleId(layers[0]->attr("sampleID").value_or(""));
    auto fileIt = in.sampleFiles.find(sampleId);
    if (fileIt == in.sampleFiles.end()) return std::nullopt;
    const std::string& file = fileIt->second;
    // Lets chans be a reference whether or not the file is known, without copying the channel
    // list.
    static const std::vector<std::string> kNoChannels;
    auto chansIt = in.fileChansByFile.find(file);
    const std::vector<std::string>& chans = chansIt == in.fileChansByFile.end() ? kNoChannels : chansIt->second;

    const WXNode* graph = chart.firstDescendant("Graph");
    const Nodes axes = graph ? graph->descendants("Axis") : Nodes{};
    const WXNode* xAxis = axisNode(axes, "x");
    const WXNode* yAxis = axisNode(axes, "y");

    const std::string type = graph ? base::toLower(graph->attr("type").value_or("")) : std::string();
    std::string graphType = "pseudo";
    // Matches part of the lower-cased type, so Histogram gives hist; the first hit in this order
    // wins and anything else stays pseudo.
    for (const char* kind : {"hist", "contour", "density", "dot"}) {
        if (type.find(kind) != std::string::npos) {
            graphType = kind;
            break;
        }
    }

    int64_t resolution = 128;
    if (const WXNode* settings = graph ? graph->firstDescendant("GraphSettings") : nullptr) {
        // Large dots override the stored resolution with 64, and a stored 0 falls back to 128.
        resolution = settings->attr("drawLargeDots") == "1" ? 64 : settings->attrInt("graphResolution");
        if (resolution == 0) resolution = 128;
    }

    int64_t gateLabelSize = 0;
    bool showPct = false;
    if (const WXNode* env = graph ? graph->firstDescendant("GraphEnvironment") : nullptr) {
        if (const WXNode* traits = layoutGatesNode(env->descendants("TextTraits"))) {
            gateLabelSize = traits->attrInt("size");
            // Once a traits node is found the size is at least 5: 0 and 4 both give 5, while 9
            // stays 9. The initial 0 therefore means that no label font was found, and statFont is
            // then not set.
            if (gateLabelSize < 6) gateLabelSize = 5;
        }
        showPct = env->attr("showFreqOnPlots") == "1";
    }

    StatMap stats;
    for (const WXNode* annotation : chart.descendants("Annotation")) collectStatisticRef(contentText(*annotation), stats);
    const auto datasetRefs = inputs.statsByDataset.find(sampleId);
    // Annotations inside the chart were read first and win, as try_emplace adds only kinds that
    // are still absent.
    if (datasetRefs != inputs.statsByDataset.end()) {
        for (const StatRef& ref : datasetRefs->second)
            if (!ref.kind.empty() && !ref.statId.empty()) stats.try_emplace(ref.kind, ref.statId);
    }
    std::optional<std::string> statId;
    // One reference picks the axis for all the statistics shown: the mean's if present, then the
    // geometric mean's, then the median's. mfiAxis is x when its id equals the x axis name,
    // otherwise y.
    for (const char* kind : {"mean", "geoMean", "median"}) {
        if (auto it = stats.find(kind); it != stats.end()) {
            statId = it->second;
            break;
        }
    }
    const bool onX = statId && xAxis && xAxis->attr("name").value_or("") == *statId;

    std::optional<int64_t> x = channelIndexOfName(xAxis, chans);
    // A channel that is not found falls back to 1 for x and 2 for y, while index 0 counts as
    // found. Histograms keep a null y.
    if (!x || *x < 0) x = 1;
    JSONValue yChan = JSONValue::null();
    if (graphType != "hist") {
        std::optional<int64_t> y = channelIndexOfName(yAxis, chans);
        yChan = !y || *y < 0 ? 2 : *y;
    }

    int64_t px = 0, py = 0, pw = 0, ph = 0;
    std::optional<JSONObject> margins;
    if (auto fig = inputs.figures.find(&chart); fig != inputs.figures.end()) {
        const WXNode& f = *fig->second;
        const double cx = chart.attrDouble("x"), cy = chart.attrDouble("y");
        const double cw = orIfZero(chart.attrDouble("width"), kDefaultChartSide);
        const double ch = orIfZero(chart.attrDouble("height"), kDefaultChartSide);
        const double xs = orIfZero(f.attrDouble("xScale"), 1), ys = orIfZero(f.attrDouble("yScale"), 1);
        // Without a figure width, a chart at x 50 with width 256 gets 50 + 256 + 55 = 361 points.
        // With xScale 2 the item is 722 wide, the left margin 100 and the right margin 722 - 100 -
        // 512 = 110, all before conversion to pixels.
        const double fw = orIfZero(f.attrDouble("width"), cx + cw + 55);
        const double fh = orIfZero(f.attrDouble("height"), cy + ch + 136);
        px = FlowJoText::pointsToPixels(f.attrDouble("x"));
        py = FlowJoText::pointsToPixels(f.attrDouble("y"));
        pw = FlowJoText::pointsToPixels(fw * xs);
        ph = FlowJoText::pointsToPixels(fh * ys);
        margins.emplace();
        margins->set("l", FlowJoText::pointsToPixels(xs * cx));
        margins->set("t", FlowJoText::pointsToPixels(ys * cy));
        margins->set("r", FlowJoText::pointsToPixels(fw * xs - cx * xs - cw * xs));
        margins->set("b", FlowJoText::pointsToPixels(fh * ys - cy * ys - ch * ys));
    } else {
        Nodes children(chart.children().begin(), chart.children().end());
        // Outside a figure, a window position node gives both place and size. Without one, the
        // chart's own x and y are used with sides of 256 points; no margins are set in either
        // case.
        const WXNode* wp = windowPositionNode(children);
        const WXNode& src = wp ? *wp : chart;
        px = FlowJoText::pointsToPixels(src.attrDouble("x"));
        py = FlowJoText::pointsToPixels(src.attrDouble("y"));
        pw = FlowJoText::pointsToPixels(wp ? wp->attrDouble("width") : kDefaultChartSide);
        ph = FlowJoText::pointsToPixels(wp ? wp->attrDouble("height") : kDefaultChartSide);
    }
    // Applied after the conversion, so zero or negative sizes in the file still give a side of 10.
    pw = std::max(pw, kMinItemSide);
    ph = std::max(ph, kMinItemSide);

    JSONObject item;
    item.set("id", "L" + std::to_string(counter++));
    item.set("_fname", file);
    item.set("fileId", file);
    item.set("popId", populationGate(in, file, layers[0]->attr("path").value_or("")));
    item.set("xChan", *x);
    item.set("yChan", std::move(yChan));
    item.set("xCof", 1000);
    item.set("yCof", 1000);
    item.set("graphType", graphType);
    item.set("resolution", resolution);
    item.set("layoutDpi", 96);
    item.set("showPct", showPct);
    item.set("showMFI", stats.count("mean") > 0);
    item.set("showGeoMean", stats.count("geoMean") > 0);
    item.set("showMedianStat", stats.count("median") > 0);
    item.set("mfiAxis", onX ? "x" : "y");
    item.set("statNumOnly", true);
    item.set("x", px);
    item.set("y", py);
    item.set("w", pw);
    item.set("h", ph);
    if (graphType == "hist" && yAxis) {
        const std::string_view norm = yAxis->attr("auto").value_or("");
        if (norm == "unitarea") item.set("histNorm", "area");
        if (norm == "modal") item.set("histNorm", "own-peak");
    }
    if (gateLabelSize >= 1) item.set("statFont", gateLabelSize);
    if (datasetRefs != inputs.statsByDataset.end()) {
        int64_t largest = 0;
        for (const StatRef& ref : datasetRefs->second)
            if (ref.fontSize) largest = std::max(largest, *ref.fontSize);
        // A working key for adjustPlot, which removes it and lets its value override statFont.
        if (largest >= 1) item.set("_stFontPx", largest);
    }
    if (margins) item.set("margins", std::move(*margins));
    if (showPct || !stats.empty()) {
        // Puts the gstat_all position 4 past the plot area's left edge and 8 past its far vertical
        // end: an area starting at 40, 10 with height 200 gives 44, 218.
        const CGRect area = PlotPayloadBuilder::plotRect(static_cast<double>(pw), static_cast<double>(ph), false);
        JSONObject at;
        at.set("x", area.origin.x + 4);
        at.set("y", area.origin.y + area.size.height + 8);
        JSONObject lp;
        lp.set("gstat_all", std::move(at));
        item.set("lp", std::move(lp));
    }
    if (layers.size() >= 2) {
        JSONValue series = seriesOf(layers, in);
        if (!series.isNull()) item.set("series", std::move(series));
    }
    return item;
}

}  // namespace WspConverter
