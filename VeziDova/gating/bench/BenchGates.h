#pragma once
// Gate dictionaries for the benchmarks, written as a workspace stores them, on
// biexponential axes of 262,144 channels.

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "VeziDova/model/JSONValue.h"

namespace BenchGates {

inline JSONObject geom(std::initializer_list<std::pair<const char*, double>> numbers, const char* space = nullptr) {
    JSONObject g;
    for (const auto& [k, v] : numbers) g.set(k, JSONValue(v));
    if (space) g.set("space", JSONValue(space));
    return g;
}

// The axis transform record of the benchmarks' biexponential axes.
inline JSONValue biexTransform() {
    JSONObject params;
    params.set("fjMax", JSONValue(262144.0));
    params.set("fjPos", JSONValue(4.42));
    params.set("fjWidth", JSONValue(-100.0));
    JSONObject t;
    t.set("kind", JSONValue("biex"));
    t.set("params", JSONValue(std::move(params)));
    t.set("range", JSONValue(262144.0));
    return JSONValue(std::move(t));
}

// A gate on channels x and y (y < 0: one channel) with both axes on t.
inline JSONObject gate(const char* type, int64_t x, int64_t y, const JSONObject& geometry, const JSONValue& t) {
    JSONObject d;
    d.set("type", JSONValue(type));
    d.set("xChan", JSONValue(x));
    d.set("yChan", JSONValue(y));
    d.set("geom", JSONValue(geometry));
    d.set("xTrans", t);
    if (y >= 0) d.set("yTrans", t);
    return d;
}

}  // namespace BenchGates
