#include <algorithm>

#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace PlotPayloadBuilder {

namespace {

constexpr double kMarginLeft = 60;
constexpr double kMarginTop = 8;
constexpr double kMarginRight = 10;
constexpr double kMarginBottom = 52;
constexpr double kMinSide = 10;

// What the three choices of a channel's axis resolve to.
struct ChannelScale {
    std::string kind;
    AxisParams params;
    double range = 0;
};

std::optional<ChannelScale> channelScale(int64_t i, std::span<const FCSChannel> channels,
                                         const AxisTransMap& axisTrans, const AxisParamMap& biexParams,
                                         const AxisParamMap& logParams, const AxisParamMap& linParams) {
    if (i < 0 || static_cast<uint64_t>(i) >= channels.size()) return std::nullopt;
    const FCSChannel& channel = channels[static_cast<size_t>(i)];
    ChannelScale scale;
    auto it = axisTrans.find(channel.name);
    scale.kind = it != axisTrans.end() ? it->second : defaultAxisTransform(channel.name);
    scale.params = mergedAxisParams(channel.name, channel.range, biexParams, logParams, linParams);
    scale.range = channel.range;
    return scale;
}

PlotTransform::Params transformParams(const AxisParams& params) { return {params.begin(), params.end()}; }

}  // namespace

CGRect plotRect(double tileWidth, double tileHeight, bool freeAspect) {
    const double aw = tileWidth - kMarginLeft - kMarginRight;
    const double ah = tileHeight - kMarginTop - kMarginBottom;
    if (freeAspect) return {kMarginLeft, kMarginTop, std::max(aw, kMinSide), std::max(ah, kMinSide)};
    const double side = std::max(std::min(aw, ah), kMinSide);
    return {kMarginLeft + (aw - side) / 2, kMarginTop + (ah - side) / 2, side, side};
}

std::optional<PlotAxis> axisForChannel(int64_t i, std::span<const FCSChannel> channels, const AxisTransMap& axisTrans,
                                       const AxisParamMap& biexParams, const AxisParamMap& logParams,
                                       const AxisParamMap& linParams) {
    const auto scale = channelScale(i, channels, axisTrans, biexParams, logParams, linParams);
    if (!scale) return std::nullopt;
    return PlotAxis::make(scale->kind, transformParams(scale->params), scale->range);
}

std::optional<PlotTransform> transformForChannel(int64_t i, std::span<const FCSChannel> channels,
                                                 const AxisTransMap& axisTrans, const AxisParamMap& biexParams,
                                                 const AxisParamMap& logParams, const AxisParamMap& linParams) {
    const auto scale = channelScale(i, channels, axisTrans, biexParams, logParams, linParams);
    if (!scale) return std::nullopt;
    return PlotTransform::make(scale->kind, transformParams(scale->params), scale->range);
}

std::optional<JSONObject> axisTransformDescriptor(int64_t i, std::span<const FCSChannel> channels,
                                                  const AxisTransMap& axisTrans, const AxisParamMap& biexParams,
                                                  const AxisParamMap& logParams, const AxisParamMap& linParams) {
    const auto scale = channelScale(i, channels, axisTrans, biexParams, logParams, linParams);
    if (!scale) return std::nullopt;
    JSONObject params;
    for (const auto& [key, value] : scale->params) params.set(key, JSONValue(value));
    JSONObject descriptor;
    descriptor.set("kind", JSONValue(scale->kind));
    descriptor.set("params", JSONValue(std::move(params)));
    descriptor.set("range", JSONValue(scale->range));
    return descriptor;
}

}  // namespace PlotPayloadBuilder
