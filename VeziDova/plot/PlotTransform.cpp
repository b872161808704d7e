#include "VeziDova/plot/PlotTransform.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

std::optional<double> param(const PlotTransform::Params& params, std::string_view key) {
    auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

}  // namespace

PlotTransform::Kind PlotTransform::kindForName(std::string_view name) {
    if (name == "linear") return Kind::linear;
    if (name == "log") return Kind::log;
    return Kind::biex;
}

double PlotTransform::channelMaximum(double channelMax) {
    return std::isfinite(channelMax) && channelMax > 0 ? channelMax : kDefaultChannelMaximum;
}

PlotTransform::LinearScale PlotTransform::linearScale(const Params& params, double channelMax) {
    LinearScale s;
    s.hi = channelMaximum(channelMax);
    if (auto hi = param(params, "linMax"); hi && std::isfinite(*hi) && *hi > 0) s.hi = *hi;
    const double defaultLo = -0.02 * s.hi;
    s.lo = defaultLo;
    if (auto lo = param(params, "linMin"); lo && std::isfinite(*lo)) s.lo = *lo;
    // A lower value equal to the upper one would divide by zero for every
    // event; a reversed range is kept, it is still a finite mapping.
    const double span = s.hi - s.lo;
    if (span == 0 || !std::isfinite(span)) s.lo = defaultLo;
    return s;
}

PlotTransform::LogScale PlotTransform::logScale(const Params& params, double channelMax) {
    LogScale s;
    s.lo = 1;
    if (auto lo = param(params, "logMin"); lo && std::isfinite(*lo)) s.lo = std::max(*lo, 1.0);
    double top = channelMaximum(channelMax);
    if (auto t = param(params, "logMax")) top = *t;
    // A top that is not a finite number, or too close to the low end, gives
    // 1.01 × the low end.
    s.top = std::isfinite(top) && top >= 1.01 * s.lo ? top : 1.01 * s.lo;
    if (!std::isfinite(s.top)) {
        // Only a low end near the largest double gets here.
        s.lo = 1;
        s.top = std::max(channelMaximum(channelMax), 1.01);
    }
    return s;
}

FjBiexTable::Parameters PlotTransform::biexParameters(const Params& params, double channelMax) {
    const double maximum = channelMaximum(channelMax);
    FjBiexTable::Parameters wanted;
    wanted.channels = kBiexChannels;
    wanted.top = param(params, "fjMax").value_or(maximum);
    FjBiexTable::Parameters fallback;
    fallback.channels = kBiexChannels;
    fallback.top = maximum;
    // The default decades follow the top actually used, so resolve it first.
    const double top = FjBiexTable::usableParameters(wanted, fallback).top;
    fallback.pos = FjBiexTable::defaultPositiveDecades(top);
    fallback.neg = 0;
    fallback.width = -1000;
    wanted.pos = param(params, "fjPos").value_or(fallback.pos);
    wanted.neg = param(params, "fjNeg").value_or(0);
    if (!(wanted.neg >= 0)) wanted.neg = 0;
    wanted.width = param(params, "fjWidth").value_or(fallback.width);
    return FjBiexTable::usableParameters(wanted, fallback);
}

PlotTransform PlotTransform::make(std::string_view name, const Params& params, double channelMax) {
    switch (kindForName(name)) {
        case Kind::linear: {
            const LinearScale s = linearScale(params, channelMax);
            const double lo = s.lo;
            const double span = s.hi - s.lo;
            return {[lo, span](double v) { return (v - lo) / span; }};
        }
        case Kind::log: {
            const LogScale s = logScale(params, channelMax);
            const double lo = s.lo;
            const double l0 = std::log10(s.lo);
            const double span = std::log10(s.top) - l0;
            return {[lo, l0, span](double v) {
                // NaN stays NaN; everything at or below the low end is 0.
                const double kept = std::isnan(v) || v > lo ? v : lo;
                return (std::log10(kept) - l0) / span;
            }};
        }
        case Kind::biex:
            break;
    }
    const FjBiexTable::Parameters p = biexParameters(params, channelMax);
    const FjBiexTable::Table table = FjBiexTable::cachedTable(p.channels, p.top, p.pos, p.neg, p.width);
    return {[table](double v) { return table.forward(v) / table.cr; }};
}
