#include "VeziDova/plot/PlotCloudBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/model/GraphKind.h"
#include "VeziDova/plot/MetalDensityCompute.h"
#include "VeziDova/plot/PlotGateBuilder.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/Checked.h"
#include "base/Dispatch.h"

namespace PlotCloudBuilder {

namespace {

namespace MDC = MetalDensityCompute;

constexpr double kDefaultRange = 262144;
constexpr int64_t kDefaultResolution = 128;
constexpr double kDefaultGamma = 0.42;
constexpr int64_t kDefaultContourLevels = 6;
constexpr double kDefaultHistHeightScale = 0.85;
constexpr int64_t kDefaultHistSmoothRadius = 1;
constexpr float kDefaultSeriesLineWidth = 1.6f;
constexpr Float4 kSeriesFill{47.0f / 255.0f, 111.0f / 255.0f, 237.0f / 255.0f, 0.2f};
constexpr Float4 kSeriesStroke{47.0f / 255.0f, 111.0f / 255.0f, 237.0f / 255.0f, 1.0f};

// Selections longer than this are gathered in fixed pieces on the pool; the
// pieces do not follow the thread count, and each writes only its own stretch.
constexpr size_t kGatherPiece = 65536;

const JSONValue* member(const JSONObject& o, std::string_view key) { return o.find(key); }

const JSONObject* objectMember(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v ? v->ifObject() : nullptr;
}

// A colour component in 0…1: values beyond would reach float conversion and
// every back end's writers unchecked.
float component(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 1;
    return static_cast<float>(v);
}

// One population's inputs: its sample, the events to consider and its gates.
struct Population {
    std::string fileKey;
    int64_t version = 0;
    int64_t total = 0;
    std::vector<GateDesc> chain;
};

std::optional<Population> population(const JSONObject& o, const Population* defaults) {
    const JSONValue* chainValue = member(o, "gateChain");
    const JSONValue::Array* list = chainValue ? chainValue->ifArray() : nullptr;
    std::optional<std::vector<GateDesc>> chain = list ? makeGateChain(*list) : std::vector<GateDesc>{};
    if (!chain) return std::nullopt;
    Population p;
    std::optional<std::string> fileKey = anyToString(member(o, "fileId"));
    if (!fileKey && !defaults) return std::nullopt;
    p.fileKey = fileKey ? std::move(*fileKey) : defaults->fileKey;
    p.version = anyToInt(member(o, "ver")).value_or(defaults ? defaults->version : 0);
    p.total = anyToInt(member(o, "tot")).value_or(defaults ? defaults->total : 0);
    p.chain = std::move(*chain);
    return p;
}

// Every channel a population's values and gates need, read from the file in
// one pass before any column is taken.
void fetchChannels(NativeFcsStore& store, const Population& p, std::initializer_list<int64_t> plotted) {
    std::set<int64_t> channels;
    for (int64_t c : plotted) {
        if (c >= 0) channels.insert(c);
    }
    for (const GateDesc& d : p.chain) {
        if (d.xChan >= 0) channels.insert(d.xChan);
        if (d.yChan >= 0) channels.insert(d.yChan);
    }
    store.populateChannels(p.fileKey, p.version, channels);
}

EventColumn column(NativeFcsStore& store, const Population& p, int64_t channel) {
    if (channel < 0) return nullptr;
    return store.events(p.fileKey, p.version, channel);
}

using Selector = std::optional<EventIndexList> (*)(int64_t, std::span<const GateDesc>, NativeFcsStore&,
                                                   const std::string&, int64_t);

// A population's values of one or two columns, or nothing when its selection
// cannot be made. Events past the end of the shorter column have no value to
// draw: the event count is cut to it before gating, so that the two lists
// stay pairs and a hostile count never costs an index list of its size.
struct Gathered {
    std::vector<float> x;
    std::vector<float> y;
};

std::optional<Gathered> gather(NativeFcsStore& store, const Population& p, Selector select, const EventColumn& x,
                               const EventColumn& y) {
    uint64_t available = x->size();
    if (y) available = std::min<uint64_t>(available, y->size());
    available = std::min<uint64_t>(available, static_cast<uint64_t>(MetalGating::kMaxEventCount));
    const int64_t n = std::clamp<int64_t>(p.total, 0, static_cast<int64_t>(available));
    Gathered out;
    if (p.chain.empty()) {
        out.x = gatherValues(*x, nullptr, n);
        if (y) out.y = gatherValues(*y, nullptr, n);
        return out;
    }
    const std::optional<EventIndexList> selection = select(n, p.chain, store, p.fileKey, p.version);
    if (!selection) return std::nullopt;
    out.x = gatherValues(*x, &*selection, n);
    if (y) out.y = gatherValues(*y, &*selection, n);
    return out;
}

// A population's events as positions into its columns, for the plots that
// read each event once where it lies instead of gathering its values: the
// count of events and, with a chain, their indices in `lease` (pooled, so a
// plot of millions of events touches no fresh memory for them). Nothing when
// the selection cannot be made. Events are cut to the shorter column, as in
// gather().
std::optional<size_t> selectPositions(NativeFcsStore& store, const Population& p, const EventColumn& x,
                                      const EventColumn& y, std::optional<MetalGating::ScratchIndices>& lease) {
    uint64_t available = std::min<uint64_t>(x->size(), y->size());
    available = std::min<uint64_t>(available, static_cast<uint64_t>(MetalGating::kMaxEventCount));
    const int64_t n = std::clamp<int64_t>(p.total, 0, static_cast<int64_t>(available));
    if (p.chain.empty()) return static_cast<size_t>(n);
    lease.emplace(static_cast<size_t>(n));
    return MetalGating::selectChainInto(n, p.chain, MetalGating::storeColumns(store, p.fileKey, p.version), true,
                                        lease->data());
}

struct DensitySettings {
    int64_t resolution = kDefaultResolution;
    double gamma = kDefaultGamma;
    bool byCount = false;
};

DensitySettings densitySettings(const JSONObject& payload) {
    DensitySettings s;
    s.resolution = MDC::usableGridSize(anyToInt(member(payload, "resolution")).value_or(kDefaultResolution));
    s.gamma = anyToDouble(member(payload, "gamma")).value_or(kDefaultGamma);
    const std::optional<int64_t> byCountFlag = anyToInt(member(payload, "normalizeByCount"));
    s.byCount = byCountFlag && *byCountFlag != 0;
    return s;
}

bool monoColors(const JSONObject& payload) {
    return anyToString(member(payload, "colorMode")).value_or("mono") != "color";
}

// The density image, binned straight from the columns through the
// population's positions: no index list or gathered values are built, and
// every grid comes from the pool. The pixels are those of binning the
// gathered values.
void buildDensity(const JSONObject& payload, const Population& plot, const EventColumn& x, const EventColumn& y,
                  const MDC::AxisMap& fx, const MDC::AxisMap& fy, NativeFcsStore& store, RenderBackend& backend,
                  PlotGPUData& out) {
    std::optional<MetalGating::ScratchIndices> lease;
    const std::optional<size_t> events = selectPositions(store, plot, x, y, lease);
    if (!events) return;
    const DensitySettings settings = densitySettings(payload);
    const MDC::DensityBuffersLease buffers;
    const std::span<const int32_t> positions =
        lease ? std::span<const int32_t>(lease->data(), *events) : std::span<const int32_t>();
    const size_t pairs = MDC::binSelectedInto(*x, *y, positions, lease.has_value(), *events, fx, fy,
                                              settings.resolution, false, buffers->grid, &*buffers);
    const int64_t n = buffers->grid.n;
    MDC::smoothCountsInto(buffers->grid.counts, n, MDC::smoothingSigma(n), buffers->smoothed, buffers->scratch);
    const double scaleMax = MDC::densityScaleMax(buffers->smoothed, static_cast<int64_t>(pairs), settings.byCount);
    MDC::densityRGBAInto(buffers->smoothed, n, scaleMax, settings.gamma, monoColors(payload), buffers->rgba);
    out.densityTexture = backend.makeTexture(buffers->rgba, n, n);
}

PlotTransform axisTransform(const JSONObject& descriptor) {
    return PlotTransform::make(anyToString(member(descriptor, "kind")).value_or("linear"),
                               MDC::doubleParams(member(descriptor, "params")),
                               anyToDouble(member(descriptor, "range")).value_or(kDefaultRange));
}

// The entries of "series" that are dictionaries; empty unless it is a
// non-empty list.
std::vector<const JSONObject*> seriesEntries(const JSONObject& payload) {
    const JSONValue* v = member(payload, "series");
    const JSONValue::Array* list = v ? v->ifArray() : nullptr;
    std::vector<const JSONObject*> entries;
    if (!list) return entries;
    for (const JSONValue& entry : *list) {
        if (const JSONObject* o = entry.ifObject()) entries.push_back(o);
    }
    return entries;
}

bool hasSeriesList(const JSONObject& payload) {
    const JSONValue* v = member(payload, "series");
    const JSONValue::Array* list = v ? v->ifArray() : nullptr;
    return list && !list->empty();
}

float seriesLineWidth(const JSONObject& entry) {
    const std::optional<double> w = anyToDouble(member(entry, "lineWidth"));
    if (!w || std::fabs(*w) > std::numeric_limits<float>::max()) return kDefaultSeriesLineWidth;
    return static_cast<float>(*w);
}

template <class T>
void setPolygonLayer(PlotGPUData& out, RenderBackend& backend, const std::vector<T>& vertices) {
    out.polyGeomBuffer = backend.makeBuffer(vertices);
    out.polyGeomVertexCount = static_cast<int64_t>(vertices.size());
}

void setPointLayer(PlotGPUData& out, std::optional<GPUBuffer> buffer, size_t dots, int64_t resolution) {
    out.pointBuffer = std::move(buffer);
    out.pointCount = static_cast<int64_t>(dots);
    out.pointSizeCSS = std::max(out.plotArea.w / static_cast<float>(resolution), 1.0f);
}

void setPointLayer(PlotGPUData& out, RenderBackend& backend, std::span<const PointVertexGPU> dots,
                   int64_t resolution) {
    setPointLayer(out, backend.makeBuffer(dots), dots.size(), resolution);
}

// The dot cloud of the population without series, read straight from the
// columns through the population's positions (no gathered copies), written
// once into a block the backend keeps as the buffer: a cloud of millions of
// dots is the largest layer a plot has. Blocks come back to their pool with
// the buffer, so rebuilding the plot writes into pages already touched.
void buildDotCloud(const JSONObject& payload, bool plain, const Population& plot, const EventColumn& x,
                   const EventColumn& y, const MDC::AxisMap& fx, const MDC::AxisMap& fy, NativeFcsStore& store,
                   RenderBackend& backend, PlotGPUData& out) {
    std::optional<MetalGating::ScratchIndices> lease;
    const std::optional<size_t> events = selectPositions(store, plot, x, y, lease);
    if (!events) return;
    const DensitySettings s = densitySettings(payload);
    const std::span<const int32_t> positions =
        lease ? std::span<const int32_t>(lease->data(), *events) : std::span<const int32_t>();
    std::shared_ptr<RecordBlock> block = RecordBlock::make(*events * sizeof(PointVertexGPU));
    if (!block) {
        // No memory for the records: the layer is absent, as when the device
        // refuses a buffer, and still counts its dots.
        setPointLayer(out, std::nullopt, *events, s.resolution);
        return;
    }
    const size_t dots = MDC::dotVerticesSelectedInto(*x, *y, positions, lease.has_value(), *events, fx, fy,
                                                     out.plotArea, s.resolution, s.gamma, s.byCount, plain,
                                                     block->data());
    setPointLayer(out, backend.adoptRecords<PointVertexGPU>(std::move(block), dots), dots, s.resolution);
}

void buildHistogram(const JSONObject& payload, const Population& plot, int64_t xChan, const PlotTransform& tx,
                    const std::vector<float>& values, NativeFcsStore& store, RenderBackend& backend,
                    PlotGPUData& out) {
    const double heightScale = anyToDouble(member(payload, "histHeightScale")).value_or(kDefaultHistHeightScale);
    const int64_t radius = anyToInt(member(payload, "histSmoothRadius")).value_or(kDefaultHistSmoothRadius);
    const PlotGPUData::Area& a = out.plotArea;
    if (!hasSeriesList(payload)) {
        setPolygonLayer(out, backend, MDC::histogramVertices(values, tx, a.x, a.y, a.w, a.h, heightScale, radius));
        return;
    }
    const std::string mode = anyToString(member(payload, "histNorm")).value_or("group-peak");
    std::vector<MDC::HistSeries> series;
    for (const JSONObject* entry : seriesEntries(payload)) {
        const std::optional<Population> p = population(*entry, &plot);
        if (!p) continue;
        fetchChannels(store, *p, {xChan});
        const EventColumn x = column(store, *p, xChan);
        if (!x) continue;
        std::optional<Gathered> g = gather(store, *p, &MetalGating::selectForCloudDensity, x, nullptr);
        if (!g) continue;
        MDC::HistSeries s;
        s.x = std::move(g->x);
        s.fill = anyToColor(member(*entry, "fill")).value_or(kSeriesFill);
        if (const std::optional<double> alpha = anyToDouble(member(*entry, "fillAlpha"))) s.fill.a = component(*alpha);
        s.stroke = anyToColor(member(*entry, "stroke")).value_or(kSeriesStroke);
        s.lineWidth = seriesLineWidth(*entry);
        series.push_back(std::move(s));
    }
    setPolygonLayer(out, backend,
                    MDC::histogramOverlayVertices(std::span<const MDC::HistSeries>(series), tx, a.x, a.y, a.w, a.h,
                                                  heightScale, mode, radius));
}

void buildTwoDimensional(const JSONObject& payload, GraphKind graph, const Population& plot,
                         int64_t xChan, int64_t yChan, const MDC::AxisMap& fx, const MDC::AxisMap& fy,
                         const Gathered& values, NativeFcsStore& store, RenderBackend& backend, PlotGPUData& out) {
    const DensitySettings settings = densitySettings(payload);
    const int64_t resolution = settings.resolution;
    const bool byCount = settings.byCount;

    if (graph == GraphKind::contour) {
        // Each value is mapped once: the lines are drawn from the binned
        // fractions, the outlying dots placed from the same fractions.
        const size_t pairs = std::min(values.x.size(), values.y.size());
        const auto fractionsX = std::make_unique_for_overwrite<double[]>(pairs);
        const auto fractionsY = std::make_unique_for_overwrite<double[]>(pairs);
        MDC::mapFractions(values.x, values.y, fx, fy, fractionsX.get(), fractionsY.get());
        const std::span<const double> tx(fractionsX.get(), pairs);
        const std::span<const double> ty(fractionsY.get(), pairs);
        const MDC::DensityBuffersLease buffers;
        MDC::binFractionsInto(tx, ty, resolution, false, buffers->grid);
        const int64_t n = buffers->grid.n;
        MDC::smoothCountsInto(buffers->grid.counts, n, MDC::smoothingSigma(n), buffers->smoothed, buffers->scratch);
        const std::span<const double> smoothed(buffers->smoothed);
        const double scaleMax = MDC::densityScaleMax(smoothed, static_cast<int64_t>(values.x.size()), byCount);
        const std::vector<double> levels =
            MDC::contourLevels(anyToInt(member(payload, "contourLevelCount")).value_or(kDefaultContourLevels));
        setPolygonLayer(out, backend,
                        MDC::contourVertices(smoothed, n, scaleMax, out.plotArea, levels, 1.0f, monoColors(payload)));
        if (!anyToBool(member(payload, "contourShowDots")).value_or(true)) return;
        const double threshold = scaleMax * (levels.empty() ? 0.05 : levels.front());
        setPointLayer(out, backend,
                      MDC::contourDotVerticesFromFractions(tx, ty, out.plotArea, n, smoothed, threshold), resolution);
        return;
    }

    std::vector<MDC::PointSeries> series;
    for (const JSONObject* entry : seriesEntries(payload)) {
        const std::optional<Population> p = population(*entry, &plot);
        if (!p) continue;
        fetchChannels(store, *p, {xChan, yChan});
        const EventColumn x = column(store, *p, xChan);
        const EventColumn y = column(store, *p, yChan);
        if (!x || !y) continue;
        std::optional<Gathered> g = gather(store, *p, &MetalGating::selectForCloudHistogram, x, y);
        if (!g) continue;
        series.push_back({std::move(g->x), std::move(g->y), anyToColor(member(*entry, "stroke")).value_or(kSeriesStroke)});
    }
    setPointLayer(out, backend, MDC::seriesDotVertices(series, fx, fy, out.plotArea), resolution);
}

}  // namespace

std::optional<int64_t> anyToInt(const JSONValue* value) {
    if (!value) return std::nullopt;
    if (const int64_t* i = value->ifInteger()) return *i;
    const double* d = value->ifNumber();
    if (!d) return std::nullopt;
    return base::checkedToInt64(*d);
}

std::optional<Float4> anyToColor(const JSONValue* value) {
    if (!value) return std::nullopt;
    if (const JSONValue::Array* list = value->ifArray()) {
        if (list->size() < 3) return std::nullopt;
        auto at = [list](size_t i) {
            const double* d = (*list)[i].ifNumber();
            return d ? component(*d) : 0.0f;
        };
        return Float4{at(0), at(1), at(2), list->size() >= 4 ? at(3) : 1.0f};
    }
    if (const std::string* text = value->ifString()) return PlotGateBuilder::parseHexColor(*text);
    return std::nullopt;
}

std::optional<double> anyToDouble(const JSONValue* value) {
    if (!value || !value->isFloat()) return std::nullopt;
    const double d = *value->ifNumber();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<bool> anyToBool(const JSONValue* value) {
    const bool* b = value ? value->ifBool() : nullptr;
    if (!b) return std::nullopt;
    return *b;
}

std::optional<std::string> anyToString(const JSONValue* value) {
    const std::string* s = value ? value->ifString() : nullptr;
    if (!s) return std::nullopt;
    return *s;
}

std::optional<std::vector<GateDesc>> makeGateChain(const JSONValue::Array& gates) {
    if (gates.size() > PlotPayloadBuilder::kMaxGateChain) return std::nullopt;
    std::vector<GateDesc> chain;
    chain.reserve(gates.size());
    for (const JSONValue& entry : gates) {
        const JSONObject* gate = entry.ifObject();
        if (!gate) return std::nullopt;
        chain.push_back(GatesSnapshotSync::makeGateDesc(*gate));
    }
    return chain;
}

std::vector<float> gatherValues(std::span<const float> column, const EventIndexList* selection, int64_t tot) {
    if (!selection) {
        if (tot <= 0) return {};
        const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(tot), column.size()));
        return {column.begin(), column.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    const std::span<const int32_t> indices(*selection);
    const size_t size = column.size();
    auto inside = [size](int32_t i) { return i >= 0 && static_cast<uint64_t>(i) < size; };
    if (indices.size() <= kGatherPiece) {
        std::vector<float> out;
        out.reserve(indices.size());
        for (const int32_t i : indices) {
            if (inside(i)) out.push_back(column[static_cast<size_t>(i)]);
        }
        return out;
    }
    // Count each piece's usable indices, then let every piece write its
    // values at its own offset: the order is the selection's on any number
    // of threads.
    const size_t pieces = (indices.size() - 1) / kGatherPiece + 1;
    std::vector<size_t> offsets(pieces + 1, 0);
    auto pieceOf = [&](size_t k) {
        const size_t begin = k * kGatherPiece;
        return indices.subspan(begin, std::min(kGatherPiece, indices.size() - begin));
    };
    base::concurrentFor(pieces, [&](size_t k) {
        const std::span<const int32_t> piece = pieceOf(k);
        offsets[k + 1] = static_cast<size_t>(std::count_if(piece.begin(), piece.end(), inside));
    });
    for (size_t k = 0; k < pieces; ++k) offsets[k + 1] += offsets[k];
    std::vector<float> out(offsets[pieces]);
    base::concurrentFor(pieces, [&](size_t k) {
        float* dst = out.data() + offsets[k];
        for (const int32_t i : pieceOf(k)) {
            if (inside(i)) *dst++ = column[static_cast<size_t>(i)];
        }
    });
    return out;
}

PlotGPUData buildCloudGPUData(const JSONObject& payload, const PlotGPUData& frameData, RenderBackend* backend) {
    return buildCloudGPUData(payload, frameData, backend, *NativeFcsStore::shared());
}

PlotGPUData buildCloudGPUData(const JSONObject& payload, const PlotGPUData& frameData, RenderBackend* backend,
                              NativeFcsStore& store) {
    PlotGPUData out = frameData;
    const GraphKind graph = graphKindFromString(anyToString(member(payload, "graphType")).value_or(""));
    const JSONObject* xTrans = objectMember(payload, "xTrans");
    if (!backend || !xTrans || !anyToString(member(payload, "fileId"))) return out;

    const std::optional<Population> plot = population(payload, nullptr);
    if (!plot) return out;
    const int64_t xChan = anyToInt(member(payload, "xChan")).value_or(0);
    const int64_t yChan = anyToInt(member(payload, "yChan")).value_or(-1);
    fetchChannels(store, *plot, {xChan, yChan});

    const bool histogram = graph == GraphKind::hist;
    const bool twoDimensional = graph == GraphKind::density || graph == GraphKind::contour ||
                                graph == GraphKind::pseudo || graph == GraphKind::dot;
    // Any other kind draws no data layer, so nothing is gated for it.
    if (!histogram && !twoDimensional) return out;
    if (plot->total < 1) return out;
    const EventColumn x = column(store, *plot, xChan);
    if (!x) return out;
    const JSONObject* yTrans = twoDimensional ? objectMember(payload, "yTrans") : nullptr;
    const EventColumn y = twoDimensional ? column(store, *plot, yChan) : nullptr;
    if (twoDimensional && (!yTrans || !y)) return out;

    if (graph == GraphKind::density) {
        buildDensity(payload, *plot, x, y, MDC::AxisMap(axisTransform(*xTrans)), MDC::AxisMap(axisTransform(*yTrans)),
                     store, *backend, out);
        return out;
    }

    if ((graph == GraphKind::dot || graph == GraphKind::pseudo) && !hasSeriesList(payload)) {
        buildDotCloud(payload, graph == GraphKind::dot, *plot, x, y, MDC::AxisMap(axisTransform(*xTrans)),
                      MDC::AxisMap(axisTransform(*yTrans)), store, *backend, out);
        return out;
    }

    const std::optional<Gathered> values = gather(store, *plot, &MetalGating::selectForCloudPoints, x, y);
    if (!values) return out;

    // Each transform is made once per plot: the biexponential table is taken
    // from the cache here, and every value is mapped through it directly.
    const PlotTransform tx = axisTransform(*xTrans);
    if (histogram) {
        buildHistogram(payload, *plot, xChan, tx, values->x, store, *backend, out);
        return out;
    }
    const MDC::AxisMap fx(tx);
    const MDC::AxisMap fy(axisTransform(*yTrans));
    buildTwoDimensional(payload, graph, *plot, xChan, yChan, fx, fy, *values, store, *backend, out);
    return out;
}

}  // namespace PlotCloudBuilder
