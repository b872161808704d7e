#include "VeziDova/plot/HistVectorize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "VeziDova/gating/GateDesc.h"
#include "VeziDova/plot/MetalDensityCompute.h"
#include "VeziDova/plot/MetalDensityComputeHistogram.h"
#include "VeziDova/plot/PlotCloudBuilder.h"
#include "base/Checked.h"

namespace HistVectorize {

namespace {

constexpr float kBlueR = 47.0f / 255.0f;
constexpr float kBlueG = 111.0f / 255.0f;
constexpr float kBlueB = 237.0f / 255.0f;
constexpr double kDefaultRange = 262144;

// ---- payload readers: a value of another kind reads as missing ------------------

const JSONValue* member(const JSONObject& o, std::string_view key) { return o.find(key); }

std::optional<std::string> stringValue(const JSONValue* v) {
    const std::string* s = v ? v->ifString() : nullptr;
    if (!s) return std::nullopt;
    return *s;
}

// Integers and colours are read as the plot's own cloud builder reads them,
// so an outline and its tile never disagree about a series.
std::optional<int64_t> intValue(const JSONValue* v) { return PlotCloudBuilder::anyToInt(v); }

// Finite numbers only: an infinite or NaN scale or width reads as missing.
std::optional<double> floatValue(const JSONValue* v) {
    const double* d = v ? v->ifNumber() : nullptr;
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return *d;
}

// A colour component in 0…1. Out-of-range values would otherwise reach float
// conversion (undefined past its range) and the writers of every back end.
float component(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 1;
    return static_cast<float>(v);
}

std::optional<Float4> colorValue(const JSONValue* v) { return PlotCloudBuilder::anyToColor(v); }

// A line width that a float holds; anything else reads as missing.
std::optional<float> widthValue(const JSONValue* v) {
    const std::optional<double> d = floatValue(v);
    if (!d || std::fabs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*d);
}

// The descriptors of a chain, root first, read as the cloud builder reads
// the tile's own chain. Missing or not a list: no gates. Nothing when the
// chain cannot be trusted (an entry that is not a gate, or more gates than
// any plot builds): dropping such entries would widen the population.
std::optional<std::vector<GateDesc>> chainValue(const JSONValue* v) {
    const JSONValue::Array* list = v ? v->ifArray() : nullptr;
    if (!list) return std::vector<GateDesc>{};
    return PlotCloudBuilder::makeGateChain(*list);
}

std::set<int64_t> channelSet(int64_t xChan, std::span<const GateDesc> chain) {
    std::set<int64_t> channels{xChan};
    for (const GateDesc& d : chain) {
        if (d.xChan >= 0) channels.insert(d.xChan);
        if (d.yChan >= 0) channels.insert(d.yChan);
    }
    return channels;
}

// The series' objects when "series" is a non-empty list holding only objects.
std::vector<const JSONObject*> seriesEntries(const JSONValue* v) {
    const JSONValue::Array* list = v ? v->ifArray() : nullptr;
    if (!list) return {};
    std::vector<const JSONObject*> entries;
    entries.reserve(list->size());
    for (const JSONValue& entry : *list) {
        const JSONObject* o = entry.ifObject();
        if (!o) return {};
        entries.push_back(o);
    }
    return entries;
}

// What one series needs to be gated.
struct SeriesSource {
    std::string fileKey;
    int64_t version = 0;
    int64_t count = 0;
    std::vector<GateDesc> chain;
};

// The values of one series' population, or nothing when its x column or its
// gating is missing. The event count is cut to the column: an event past its
// end has no value to draw, and gating it would only cost an index list as
// long as a hostile count.
struct SeriesValues {
    EventColumn column;
    size_t prefix = 0;                           // without gating: the column's first values
    std::optional<std::vector<float>> gathered;  // with gating
    std::span<const float> values() const {
        if (gathered) return *gathered;
        return {column->data(), prefix};
    }
};

std::optional<SeriesValues> seriesValues(const SeriesSource& s, int64_t xChan, bool overlay,
                                         const PrepareCallback& prepare, const ColumnCallback& column) {
    if (prepare) prepare(s.fileKey, s.version, channelSet(xChan, s.chain));
    SeriesValues out;
    out.column = column(s.fileKey, s.version, xChan);
    if (!out.column) return std::nullopt;
    const int64_t size = static_cast<int64_t>(std::min<uint64_t>(out.column->size(), MetalGating::kMaxEventCount));
    const int64_t n = std::clamp<int64_t>(s.count, 0, size);
    if (s.chain.empty()) {
        out.prefix = static_cast<size_t>(n);
        return out;
    }
    const ColumnSource source = [&](int64_t channel) { return column(s.fileKey, s.version, channel); };
    const std::optional<EventIndexList> indices = overlay ? MetalGating::selectForHistOverlay(n, s.chain, source)
                                                          : MetalGating::selectForHistSeries(n, s.chain, source);
    if (!indices) return std::nullopt;
    out.gathered = gatedValues(*out.column, indices, n);
    return out;
}

struct Style {
    Float4 fill;
    Float4 stroke;
    float width = 0;
};

Style entryStyle(const JSONObject& entry) {
    Style style;
    style.fill = colorValue(member(entry, "fill")).value_or(Float4{kBlueR, kBlueG, kBlueB, 0.2f});
    if (const std::optional<double> alpha = floatValue(member(entry, "fillAlpha"))) style.fill.a = component(*alpha);
    style.stroke = colorValue(member(entry, "stroke")).value_or(Float4{kBlueR, kBlueG, kBlueB, 1.0f});
    style.width = widthValue(member(entry, "lineWidth")).value_or(1.6f);
    return style;
}

}  // namespace

std::vector<float> gatedValues(std::span<const float> column, const std::optional<EventIndexList>& indices,
                               int64_t count) {
    if (indices) {
        std::vector<float> out;
        out.reserve(indices->size());
        for (const int32_t i : *indices) {
            if (i >= 0 && static_cast<uint64_t>(i) < column.size()) out.push_back(column[static_cast<size_t>(i)]);
        }
        return out;
    }
    if (count <= 0) return {};
    const size_t n = std::min<uint64_t>(static_cast<uint64_t>(count), column.size());
    return {column.begin(), column.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::optional<std::vector<SeriesOutline>> buildSeries(const JSONObject& payload, const PrepareCallback& prepare,
                                                      const ColumnCallback& column, float x, float y, float width,
                                                      float height) {
    // Outlines in a rectangle that is not finite would be NaN on the page.
    if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height))) return std::nullopt;
    if (!column) return std::nullopt;

    const std::optional<std::string> fileId = stringValue(member(payload, "fileId"));
    const JSONValue* xTransValue = member(payload, "xTrans");
    const JSONObject* xTrans = xTransValue ? xTransValue->ifObject() : nullptr;
    if (!fileId || !xTrans) return std::nullopt;
    const int64_t version = intValue(member(payload, "ver")).value_or(0);
    const int64_t total = intValue(member(payload, "tot")).value_or(0);
    const int64_t xChan = intValue(member(payload, "xChan")).value_or(0);

    std::optional<std::vector<GateDesc>> chain = chainValue(member(payload, "gateChain"));
    if (!chain) return std::nullopt;
    const SeriesSource plot{*fileId, version, total, std::move(*chain)};

    // The plot's own population is gated even when overlay entries replace
    // it: a plot whose data cannot be had gives no outlines at all.
    if (plot.count < 1) {
        if (prepare) prepare(plot.fileKey, plot.version, channelSet(xChan, plot.chain));
        return std::nullopt;
    }
    const std::optional<SeriesValues> own = seriesValues(plot, xChan, false, prepare, column);
    if (!own) return std::nullopt;

    const double heightScale = floatValue(member(payload, "histHeightScale")).value_or(0.85);
    const std::string mode = stringValue(member(payload, "histNorm")).value_or("group-peak");
    const int64_t radius = intValue(member(payload, "histSmoothRadius")).value_or(1);
    const PlotTransform transform = PlotTransform::make(stringValue(member(*xTrans, "kind")).value_or("linear"),
                                                        MetalDensityCompute::doubleParams(member(*xTrans, "params")),
                                                        floatValue(member(*xTrans, "range")).value_or(kDefaultRange));

    std::vector<MetalDensityCompute::HistogramBins> smoothed;
    std::vector<Style> styles;
    const std::vector<const JSONObject*> entries = seriesEntries(member(payload, "series"));
    if (entries.empty()) {
        smoothed.push_back(MetalDensityCompute::smoothedHistogram(own->values(), transform, radius));
        styles.push_back({{kBlueR, kBlueG, kBlueB, 0.3f}, {kBlueR, kBlueG, kBlueB, 1.0f}, 1.4f});
    } else {
        for (const JSONObject* entry : entries) {
            std::optional<std::vector<GateDesc>> entryChain = chainValue(member(*entry, "gateChain"));
            if (!entryChain) continue;
            const SeriesSource s{stringValue(member(*entry, "fileId")).value_or(plot.fileKey),
                                 intValue(member(*entry, "ver")).value_or(plot.version),
                                 intValue(member(*entry, "tot")).value_or(plot.count), std::move(*entryChain)};
            const std::optional<SeriesValues> values = seriesValues(s, xChan, true, prepare, column);
            if (!values) continue;
            // Binned at once: only the 200 counts of each entry are kept.
            smoothed.push_back(MetalDensityCompute::smoothedHistogram(values->values(), transform, radius));
            styles.push_back(entryStyle(*entry));
        }
        if (smoothed.empty()) return std::nullopt;
    }

    const std::vector<MetalDensityCompute::HistogramBins> heights =
        MetalDensityCompute::normalizeSmoothedHistograms(smoothed, heightScale, mode);
    std::vector<SeriesOutline> out;
    out.reserve(heights.size());
    for (size_t i = 0; i < heights.size(); ++i) {
        out.push_back({MetalDensityCompute::histogramOutline(heights[i], x, y, width, height), styles[i].fill,
                       styles[i].stroke, styles[i].width});
    }
    return out;
}

}  // namespace HistVectorize
