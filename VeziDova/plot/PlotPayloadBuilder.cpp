#include "VeziDova/plot/PlotPayloadBuilder.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/model/GraphKind.h"
#include "VeziDova/plot/MetalDensityComputeHistogram.h"

namespace PlotPayloadBuilder {

namespace {

constexpr double kDefaultGamma = 0.42;
constexpr double kDefaultHistHeightScale = 0.85;
constexpr double kDefaultSmoothAmount = 1;
// Far beyond any page or raster scale; it keeps every position derived from
// the tile (ticks up to 1 % past the border, gate outlines) finite.
constexpr double kMaxTileSide = 1e7;

// Item settings are read as unset when not finite: a NaN or infinity would
// make the payload unwritable and every position derived from it meaningless.
std::optional<double> finite(const std::optional<double>& v) {
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
}

// A count setting truncated toward zero and held to what the plot settings
// offer; unset and non-finite values take the default.
int64_t boundedCount(const std::optional<double>& v, int64_t lo, int64_t hi, int64_t fallback) {
    const std::optional<double> f = finite(v);
    if (!f) return fallback;
    if (*f <= static_cast<double>(lo)) return lo;
    if (*f >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(*f);  // lo < f < hi: the truncation fits
}

double tileSide(const std::optional<double>& side, const std::optional<double>& fallback) {
    const double v = finite(side).value_or(finite(fallback).value_or(0));
    return std::clamp(v, -kMaxTileSide, kMaxTileSide);
}

JSONObject rectObject(const CGRect& r) {
    JSONObject o;
    o.set("x", JSONValue(r.origin.x));
    o.set("y", JSONValue(r.origin.y));
    o.set("w", JSONValue(r.size.width));
    o.set("h", JSONValue(r.size.height));
    return o;
}

}  // namespace

int64_t histSmoothRadius(const PlotItem& item) {
    if (!item.histSmooth.value_or(true)) return 0;
    const double amount = finite(item.histSmoothAmount).value_or(kDefaultSmoothAmount);
    constexpr auto kMaxRadius = static_cast<int64_t>(MetalDensityCompute::kHistogramBins);
    if (!(amount < static_cast<double>(kMaxRadius))) return kMaxRadius;
    const double r = std::round(amount);
    return r > 0 ? static_cast<int64_t>(r) : 0;
}

JSONObject buildPayload(const PlotItem& item, const AxisTransMap& axisTrans, const AxisParamMap& biexParams,
                        const AxisParamMap& logParams, const AxisParamMap& linParams,
                        const std::map<std::string, GateObj>& gates, std::span<const std::string> gateOrder,
                        std::span<const FCSChannel> channels, std::string_view fileId, int64_t version,
                        int64_t total, GroupFilter groupFilter) {
    const std::string graphType = item.graphType.value_or("pseudo");
    const GraphKind graph = graphKindFromString(graphType);
    const bool histogram = graph == GraphKind::hist;
    const int64_t xIndex = item.xChan.value_or(0);
    const int64_t yIndex = item.yChan.value_or(-1);
    const double tileW = tileSide(item.w, item.plotW);
    const double tileH = tileSide(item.h, item.plotH);
    const CGRect area = plotRect(tileW, tileH, item.freeAspect.value_or(false));

    auto axis = [&](int64_t i) { return axisForChannel(i, channels, axisTrans, biexParams, logParams, linParams); };
    auto descriptor = [&](int64_t i) {
        return axisTransformDescriptor(i, channels, axisTrans, biexParams, logParams, linParams);
    };
    const std::optional<PlotAxis> xAxis = axis(xIndex);
    std::optional<PlotAxis> yAxis;
    if (!histogram) yAxis = axis(yIndex);

    std::optional<JSONValue::Array> chain =
        gateChain(item.popId, gates, channels, axisTrans, biexParams, logParams, linParams);
    if (!chain) total = 0;

    const char* kind = histogram ? "hist" : graph == GraphKind::dot ? "dot" : "density";

    JSONObject p;
    p.set("plotId", JSONValue(item.id.value_or("")));
    p.set("kind", JSONValue(kind));
    p.set("graphType", JSONValue(graphType));
    p.set("tileW", JSONValue(tileW));
    p.set("tileH", JSONValue(tileH));
    p.set("opaqueBg", JSONValue(item.opaqueBg.value_or(false)));
    p.set("plotArea", JSONValue(rectObject(area)));
    p.set("fileId", JSONValue(fileId));
    p.set("ver", JSONValue(version));
    p.set("tot", JSONValue(total));
    p.set("xChan", JSONValue(xIndex));
    p.set("yChan", JSONValue(yIndex));
    p.set("resolution",
          JSONValue(boundedCount(item.resolution, kMinResolution, kMaxResolution, kDefaultResolution)));
    p.set("gamma", JSONValue(finite(item.colorGamma).value_or(kDefaultGamma)));
    p.set("colorMode", JSONValue(item.colorMode.value_or("mono")));
    p.set("contourShowDots", JSONValue(item.contourShowDots.value_or(true)));
    p.set("contourLevelCount", JSONValue(boundedCount(item.contourLevelCount, kMinContourLevels,
                                                       kMaxContourLevels, kDefaultContourLevels)));
    p.set("normalizeByCount", JSONValue(int64_t{item.normalizeByCount.value_or(false) ? 1 : 0}));
    p.set("histHeightScale", JSONValue(finite(item.histHeightScale).value_or(kDefaultHistHeightScale)));
    p.set("histNorm", JSONValue(item.histNorm.value_or("group-peak")));
    p.set("histSmoothRadius", JSONValue(histSmoothRadius(item)));

    if (auto t = descriptor(xIndex)) p.set("xTrans", JSONValue(std::move(*t)));
    if (!histogram) {
        if (auto t = descriptor(yIndex)) p.set("yTrans", JSONValue(std::move(*t)));
    }
    p.set("gateChain", JSONValue(chain ? std::move(*chain) : JSONValue::Array{}));

    if (!xAxis) return p;
    p.set("frame", JSONValue(axisPayload(item, area, *xAxis, yAxis)));
    JSONValue::Array shapes = gateShapes(item, gates, gateOrder, channels, axisTrans, biexParams, logParams,
                                         linParams, area, *xAxis, yAxis, histogram, groupFilter);
    if (!shapes.empty()) p.set("gates", JSONValue(std::move(shapes)));
    return p;
}

JSONObject payload(const PlotItem& item, const FlowWorkspace& workspace, const FileWs& gateData,
                   std::span<const FCSChannel> channels, std::string_view fileId, int64_t version, int64_t total,
                   GroupFilter groupFilter) {
    return buildPayload(item, workspace.axisTrans, workspace.biexParams, workspace.logParams, workspace.linParams,
                        gateData.gates, gateData.gateOrder, channels, fileId, version, total, groupFilter);
}

JSONObject payloadWithDefaultLineWidths(const PlotItem& item, const FlowWorkspace& workspace,
                                        const FileWs& gateData, std::span<const FCSChannel> channels,
                                        std::string_view fileId, int64_t version, int64_t total) {
    JSONObject p = payload(item, workspace, gateData, channels, fileId, version, total);
    applyDefaultGateLineWidth(p, item, gateData.gates);
    return p;
}

}  // namespace PlotPayloadBuilder
