#pragma once
// The event data of the plot benchmarks: ten million events of three
// channels on biexponential axes, and a three-gate chain (rectangle, polygon,
// range) over them. Made once per process and shared by every benchmark:
// first touches of fresh memory are slow on some virtual machines and would
// swamp the numbers.

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "VeziDova/gating/GateDesc.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/gating/bench/BenchGates.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotTransform.h"

namespace PlotBenchFixture {

inline constexpr int64_t kEvents = 10'000'000;
inline constexpr int64_t kGrid = 1024;

inline PlotTransform::Params biexParams() { return {{"fjMax", 262144.0}, {"fjPos", 4.42}, {"fjWidth", -100.0}}; }

struct Fixture {
    // Channels 0 and 1 are the plot's axes; channel 2 is gated on only.
    std::vector<EventColumn> columns;
    std::vector<GateDesc> chain;
    // The same gates as the dictionaries of a payload's "gateChain".
    JSONValue::Array chainDictionaries;
    size_t gatedEvents = 0;

    Fixture() {
        // Three populations, lognormal bodies with compensation spread below
        // zero, and a few events piled up at the top of the scale.
        std::mt19937 rng(2024);
        std::lognormal_distribution<float> lo(6.5f, 0.6f), mid(8.5f, 0.5f), hi(10.5f, 0.4f);
        std::normal_distribution<float> spill(0, 150);
        std::uniform_int_distribution<int> pick(0, 99);
        std::vector<std::shared_ptr<base::FloatColumn>> values;
        for (int ch = 0; ch < 3; ++ch) values.push_back(std::make_shared<base::FloatColumn>(kEvents));
        for (int64_t i = 0; i < kEvents; ++i) {
            const int p = pick(rng);
            for (int ch = 0; ch < 3; ++ch) {
                float v = p < 45 ? lo(rng) : p < 85 ? mid(rng) : hi(rng);
                if ((p + ch) % 3 == 0) v = lo(rng) * 0.1f;
                v += spill(rng);
                if (p == 99 && ch == 0) v = 262143;
                (*values[static_cast<size_t>(ch)])[static_cast<size_t>(i)] = v;
            }
        }
        columns.assign(values.begin(), values.end());

        const JSONValue biex = transform();
        add(desc("rect", 0, 1, geom({{"x0", -300}, {"x1", 250000}, {"y0", -300}, {"y1", 250000}}), biex));
        JSONValue::Array poly;
        for (int k = 0; k < 12; ++k) {
            const double t = k * 2 * 3.141592653589793 / 12;
            poly.emplace_back(JSONValue::Array{9000 + 12000 * std::cos(t), 9000 + 12000 * std::sin(t)});
        }
        JSONObject pg;
        pg.set("poly", JSONValue(std::move(poly)));
        add(desc("poly", 0, 1, pg, biex));
        add(desc("range", 2, -1, geom({{"x0", -500}, {"x1", 100000}}), biex));
        gatedEvents = MetalGating::selectChain(kEvents, chain, source())->size();
    }

    const base::FloatColumn& x() const { return *columns[0]; }
    const base::FloatColumn& y() const { return *columns[1]; }

    ColumnSource source() const {
        return [this](int64_t ch) { return columns[static_cast<size_t>(ch)]; };
    }

    static JSONObject geom(std::initializer_list<std::pair<const char*, double>> numbers) {
        return BenchGates::geom(numbers);
    }
    static JSONValue transform() { return BenchGates::biexTransform(); }
    void add(const JSONObject& dictionary) {
        chainDictionaries.emplace_back(dictionary);
        chain.push_back(GatesSnapshotSync::makeGateDesc(dictionary));
    }
    static JSONObject desc(const char* type, int64_t x, int64_t y, const JSONObject& geom, const JSONValue& t) {
        return BenchGates::gate(type, x, y, geom, t);
    }
};

inline Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

}  // namespace PlotBenchFixture
