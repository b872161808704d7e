#include "VeziDova/model/PlotTransform.h"

#include "VeziDova/model/JSONValue.h"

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
            return {LinearMap{s.lo, s.hi - s.lo}};
        }
        case Kind::log: {
            const LogScale s = logScale(params, channelMax);
            const double l0 = std::log10(s.lo);
            return {LogMap{s.lo, l0, std::log10(s.top) - l0}};
        }
        case Kind::biex:
            break;
    }
    const FjBiexTable::Parameters p = biexParameters(params, channelMax);
    return {BiexMap{FjBiexTable::cachedTable(p.channels, p.top, p.pos, p.neg, p.width)}};
}

PlotTransform::DirectMap::DirectMap(const PlotTransform& t) : other_(&t.toDisp) {
    if (const auto* m = t.toDisp.target<LinearMap>()) {
        kind_ = Form::linear;
        linear_ = *m;
    } else if (const auto* m = t.toDisp.target<LogMap>()) {
        kind_ = Form::log;
        log_ = *m;
    } else if (const auto* m = t.toDisp.target<BiexMap>()) {
        kind_ = Form::biex;
        biex_ = FjBiexTable::ForwardLookup(m->table);
        cr_ = m->table.cr;
        // A normal power of two has the mantissa 0.5 and an exactly
        // representable, normal inverse while its exponent stays well inside
        // the range.
        int exponent = 0;
        if (std::isfinite(cr_) && cr_ > 0 && std::frexp(cr_, &exponent) == 0.5 && exponent > -1000 &&
            exponent < 1000) {
            crInverse_ = std::ldexp(1.0, 1 - exponent);
        }
    }
}

PlotTransform::Params PlotTransform::doubleParams(const JSONValue* value) {
    Params params;
    const JSONObject* object = value ? value->ifObject() : nullptr;
    if (!object) return params;
    for (const auto& [key, member] : *object) {
        if (const double* number = member.ifNumber()) params.insert_or_assign(key, *number);
    }
    return params;
}
