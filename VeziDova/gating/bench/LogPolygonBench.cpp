// A study's usual chain on its default scales, over one million events: a
// rectangle on two scatter channels (linear), under it a polygon drawn on two
// logarithmic fluorescence axes, so tested in display space. "events/s"
// counts the events each gate tests.
//
// The references, in the same run on the same columns and populations, are
// the plain loops a person would write: the rectangle's four comparisons per
// event, and for the polygon log10 of both values per event, scaled to the
// axis as the gate's scale does, then the even-odd rule over every edge.
// Their counts must equal the gates' (the run aborts otherwise).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/gating/bench/BenchGates.h"

namespace {

constexpr size_t kEvents = 1'000'000;
constexpr double kLogMin = 1, kLogMax = 262144;

JSONValue logTransform() {
    JSONObject params;
    params.set("logMin", JSONValue(kLogMin));
    params.set("logMax", JSONValue(kLogMax));
    JSONObject t;
    t.set("kind", JSONValue("log"));
    t.set("params", JSONValue(std::move(params)));
    t.set("range", JSONValue(kLogMax));
    return JSONValue(std::move(t));
}

JSONValue linearTransform() {
    JSONObject t;
    t.set("kind", JSONValue("linear"));
    t.set("range", JSONValue(kLogMax));
    return JSONValue(std::move(t));
}

struct Fixture {
    std::vector<std::vector<float>> columns;
    GateDesc rect, poly;
    std::vector<CGPoint> polyData;
    EventIndexList rectPopulation;
    size_t polyCount = 0;

    Fixture() {
        std::mt19937 rng(73);
        // Scatter around the middle of the range; fluorescence log-normal
        // over four decades, some at or below zero as compensated data has.
        std::normal_distribution<float> scatter(90000, 40000);
        std::normal_distribution<double> decades(2.5, 1.0);
        columns.resize(4, std::vector<float>(kEvents));
        for (size_t i = 0; i < kEvents; ++i) {
            columns[0][i] = scatter(rng);
            columns[1][i] = scatter(rng);
            columns[2][i] = static_cast<float>(std::pow(10.0, decades(rng))) - 20;
            columns[3][i] = static_cast<float>(std::pow(10.0, decades(rng))) - 20;
        }
        rect = GatesSnapshotSync::makeGateDesc(BenchGates::gate(
            "rect", 0, 1, BenchGates::geom({{"x0", 30000}, {"x1", 160000}, {"y0", 20000}, {"y1", 170000}}),
            linearTransform()));
        // An eight-vertex polygon in data coordinates, straight on the log axes.
        JSONValue::Array vertices;
        for (int k = 0; k < 8; ++k) {
            const double r = k % 2 ? 0.9 : 1.4;
            const double t = k * 2 * 3.141592653589793 / 8;
            const CGPoint p{std::pow(10.0, 2.6 + r * std::cos(t)), std::pow(10.0, 2.4 + r * std::sin(t))};
            polyData.push_back(p);
            vertices.emplace_back(JSONValue::Array{p.x, p.y});
        }
        JSONObject pg;
        pg.set("poly", JSONValue(std::move(vertices)));
        poly = GatesSnapshotSync::makeGateDesc(BenchGates::gate("poly", 2, 3, pg, logTransform()));

        rectPopulation = rect.selectEvents(MetalGating::allIndices(static_cast<int64_t>(kEvents)), columns[0],
                                           std::span<const float>(columns[1]), false);
        polyCount = poly.selectEvents(rectPopulation, columns[2], std::span<const float>(columns[3]), false).size();
        if (referenceRect() != rectPopulation.size() || referencePoly() != polyCount) std::abort();
    }

    size_t referenceRect() const {
        size_t kept = 0;
        for (size_t i = 0; i < kEvents; ++i) {
            const double x = columns[0][i], y = columns[1][i];
            kept += (x >= 30000 && x <= 160000 && y >= 20000 && y <= 170000) ? 1 : 0;
        }
        return kept;
    }

    // The log axis: log10 of the value held to the low end, over the decades
    // the axis spans; the polygon's vertices mapped the same way.
    static double toAxis(double v) {
        const double l0 = std::log10(kLogMin), span = std::log10(kLogMax) - l0;
        return (std::log10(std::isnan(v) || v > kLogMin ? v : kLogMin) - l0) / span;
    }

    size_t referencePoly() const {
        std::vector<CGPoint> display;
        for (const CGPoint& p : polyData) display.push_back({toAxis(p.x), toAxis(p.y)});
        size_t kept = 0;
        for (const int32_t i : rectPopulation) {
            const double u = toAxis(columns[2][static_cast<size_t>(i)]);
            const double v = toAxis(columns[3][static_cast<size_t>(i)]);
            bool inside = false;
            for (size_t a = 0, b = display.size() - 1; a < display.size(); b = a++) {
                const CGPoint& p = display[a];
                const CGPoint& q = display[b];
                if ((p.y > v) != (q.y > v) && u < (v - p.y) * (q.x - p.x) / (q.y - p.y) + p.x) inside = !inside;
            }
            kept += inside ? 1 : 0;
        }
        return kept;
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

void BM_RectangleGate(benchmark::State& state) {
    Fixture& f = fixture();
    MetalGating::ScratchIndices out(kEvents);
    for (auto _ : state) {
        const size_t kept = f.rect.selectInto(nullptr, kEvents, f.columns[0], std::span<const float>(f.columns[1]),
                                              false, out.data(), nullptr);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(kEvents), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RectangleGate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RectangleReference(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.referenceRect());
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(kEvents), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RectangleReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LogPolygonGate(benchmark::State& state) {
    Fixture& f = fixture();
    MetalGating::ScratchIndices out(kEvents);
    const size_t n = f.rectPopulation.size();
    for (auto _ : state) {
        const size_t kept = f.poly.selectInto(f.rectPopulation.data(), n, f.columns[2],
                                              std::span<const float>(f.columns[3]), false, out.data(), nullptr);
        if (kept != f.polyCount) std::abort();
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LogPolygonGate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LogPolygonReference(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.referencePoly());
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(f.rectPopulation.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LogPolygonReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
