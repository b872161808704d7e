// Classification speed of a five-gate chain over ten million events on
// biexponential axes: a rectangle, a 20-vertex polygon and an ellipse in
// display space, a quadrant and a range. "classified/s" counts, over the
// gates, the events each gate tests. The serial run and the split run go
// through the same chain selection with the same chain and data, so their
// ratio is the speed-up of the split.
//
// The reference pair reads all four columns once, on one thread and split
// eight ways: the memory-bound speed-up the machine offers at the moment of
// the run, to judge the chain's against (the machine is shared). The split
// runs report the CPU time of the whole process, so CPU / Time is the number
// of processors the run actually had.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/gating/bench/BenchGates.h"
#include "VeziDova/gating/MetalGating.h"
#include "base/Dispatch.h"

namespace {

constexpr int64_t kEvents = 10'000'000;

struct Fixture {
    std::vector<EventColumn> columns;
    std::vector<GateDesc> chain;
    int64_t classifiedPerRun = 0;

    Fixture() {
        std::mt19937 rng(2024);
        std::normal_distribution<float> a(20000, 15000), b(5000, 8000);
        for (int ch = 0; ch < 4; ++ch) {
            auto values = std::make_shared<base::FloatColumn>(kEvents);
            for (auto& v : *values) v = ch % 2 ? b(rng) : a(rng);
            columns.push_back(values);
        }

        const JSONValue biex = trans();
        chain.push_back(desc("rect", 0, 1, geom({{"x0", -5000}, {"x1", 100000}, {"y0", -20000}, {"y1", 100000}}), biex));
        JSONValue::Array poly;
        for (int k = 0; k < 20; ++k) {
            const double r = k % 2 ? 40000 : 90000;
            const double t = k * 2 * 3.141592653589793 / 20;
            poly.emplace_back(JSONValue::Array{20000 + r * std::cos(t), 5000 + r * std::sin(t)});
        }
        JSONObject pg;
        pg.set("poly", JSONValue(std::move(poly)));
        chain.push_back(desc("poly", 0, 1, pg, biex));
        chain.push_back(desc("ellipse", 2, 3,
                             geom({{"cx", 0.6}, {"cy", 0.45}, {"rx", 0.35}, {"ry", 0.3}, {"angle", 0.3}}, "disp"),
                             biex));
        chain.push_back(desc("quad", 2, 3, geom({{"x0", -1e12}, {"x1", 80000}, {"y0", -1e12}, {"y1", 1e12}}), biex));
        chain.push_back(desc("range", 0, -1, geom({{"x0", -1000}, {"x1", 70000}}), biex));

        // Events each gate tests: the size of its parent population.
        EventIndexList p = MetalGating::allIndices(kEvents);
        for (const GateDesc& d : chain) {
            classifiedPerRun += static_cast<int64_t>(p.size());
            std::optional<std::span<const float>> ys;
            if (d.yChan >= 0) ys = std::span<const float>(*columns[static_cast<size_t>(d.yChan)]);
            p = d.selectEvents(p, *columns[static_cast<size_t>(d.xChan)], ys, true);
        }
        // One untimed chain on each path, so that the timed runs find the
        // reused buffers in place and their pages already mapped.
        const auto serial = MetalGating::selectChain(kEvents, chain, source(), false);
        const auto split = MetalGating::selectChain(kEvents, chain, source(), true);
        if (!serial || !split || *serial != p || *split != p) std::abort();
    }

    static JSONObject geom(std::initializer_list<std::pair<const char*, double>> numbers, const char* space = nullptr) {
        return BenchGates::geom(numbers, space);
    }
    static JSONValue trans() { return BenchGates::biexTransform(); }
    static GateDesc desc(const char* type, int64_t x, int64_t y, const JSONObject& geom, const JSONValue& t) {
        return GatesSnapshotSync::makeGateDesc(BenchGates::gate(type, x, y, geom, t));
    }

    ColumnSource source() const {
        return [this](int64_t ch) { return columns[static_cast<size_t>(ch)]; };
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

// Serial: every gate on the calling thread.
void BM_ChainOneThread(benchmark::State& state) {
    Fixture& f = fixture();
    const ColumnSource source = f.source();
    for (auto _ : state) {
        auto p = MetalGating::selectChain(kEvents, f.chain, source, false);
        benchmark::DoNotOptimize(p->data());
    }
    state.counters["classified/s"] =
        benchmark::Counter(static_cast<double>(f.classifiedPerRun), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChainOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Split over eight workers through the chain selection that plots use.
void BM_ChainEightThreads(benchmark::State& state) {
    Fixture& f = fixture();
    base::setWorkerCountForTesting(8);
    MetalGating::setActiveProcessorCountForTesting(8);
    const ColumnSource source = f.source();
    for (auto _ : state) {
        auto p = MetalGating::selectChain(kEvents, f.chain, source);
        benchmark::DoNotOptimize(p->data());
    }
    MetalGating::setActiveProcessorCountForTesting(0);
    base::setWorkerCountForTesting(0);
    state.counters["classified/s"] =
        benchmark::Counter(static_cast<double>(f.classifiedPerRun), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChainEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The plain even-odd rule alone, as a gate runs it per event where it has no
// bands (a polygon on channel values, a short list), which the chain above
// never does: the chain's 20-vertex polygon against the first million
// events' first two values.
void BM_PointInPolygonPlain(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<CGPoint> polygon;
    for (int k = 0; k < 20; ++k) {
        const double r = k % 2 ? 40000 : 90000;
        const double t = k * 2 * 3.141592653589793 / 20;
        polygon.push_back({20000 + r * std::cos(t), 5000 + r * std::sin(t)});
    }
    constexpr size_t n = 1'000'000;
    const float* xs = f.columns[0]->data();
    const float* ys = f.columns[1]->data();
    for (auto _ : state) {
        int64_t inside = 0;
        for (size_t i = 0; i < n; ++i) inside += MetalGating::pointInPolygon(xs[i], ys[i], polygon) ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PointInPolygonPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the number of events whose four values are all positive,
// over `parts` contiguous stretches.
int64_t countPositive(const Fixture& f, size_t begin, size_t end) {
    const float* c0 = f.columns[0]->data();
    const float* c1 = f.columns[1]->data();
    const float* c2 = f.columns[2]->data();
    const float* c3 = f.columns[3]->data();
    int64_t count = 0;
    for (size_t i = begin; i < end; ++i) count += (c0[i] > 0) & (c1[i] > 0) & (c2[i] > 0) & (c3[i] > 0);
    return count;
}

void referenceScan(benchmark::State& state, size_t parts) {
    Fixture& f = fixture();
    base::setWorkerCountForTesting(parts);
    const size_t n = static_cast<size_t>(kEvents);
    const size_t chunk = (n + parts - 1) / parts;
    for (auto _ : state) {
        std::vector<int64_t> counts(parts);
        base::concurrentFor(parts, [&](size_t k) {
            counts[k] = countPositive(f, std::min(k * chunk, n), std::min(k * chunk + chunk, n));
        });
        benchmark::DoNotOptimize(counts.data());
    }
    base::setWorkerCountForTesting(0);
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(kEvents), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReferenceScanOneThread(benchmark::State& state) { referenceScan(state, 1); }
BENCHMARK(BM_ReferenceScanOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceScanEightThreads(benchmark::State& state) { referenceScan(state, 8); }
BENCHMARK(BM_ReferenceScanEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
