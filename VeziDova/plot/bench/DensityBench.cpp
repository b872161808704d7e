// Density plot building over ten million events on biexponential axes at a
// 1024 × 1024 grid: binning, smoothing, the scale maximum and the RGBA image.
//
// BM_ReferenceBinLoop is the plain way to do the first step alone: one thread,
// the transform's own callback per value, a floor and an increment per event.
// BM_DensityBuild does all four steps into buffers kept from run to run, as a
// plot worker would keep them; BM_DensityBuildFreshArrays through the
// functions that return new arrays; BM_DensityBuildOneWorker on one thread,
// which shows what the split over workers brings. BM_GatedDensityBuild puts a
// three-gate chain in front, as a plot of a gated population does:
// selectChain, gathering the population's values into kept buffers, then the
// density build, all of it timed; BM_GateChainOnly is the chain by itself.
//
// Event data is made once and shared by every benchmark: first touches of
// fresh memory are slow on some virtual machines and would swamp the numbers.
// Times are wall-clock; the CPU column is the processor time of all threads,
// which is what the work costs when the machine is shared.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/plot/MetalDensityComputeDensity.h"
#include "VeziDova/plot/PlotTransform.h"
#include "base/Dispatch.h"

namespace {

namespace MDC = MetalDensityCompute;

constexpr int64_t kEvents = 10'000'000;
constexpr int64_t kGrid = 1024;

PlotTransform::Params biexParams() { return {{"fjMax", 262144.0}, {"fjPos", 4.42}, {"fjWidth", -100.0}}; }

struct Fixture {
    // Channels 0 and 1 are the plot's axes; channel 2 is gated on only.
    std::vector<EventColumn> columns;
    std::vector<GateDesc> chain;
    size_t gatedEvents = 0;

    Fixture() {
        // Three populations, lognormal bodies with compensation spread below
        // zero, and a few events piled up at the top of the scale.
        std::mt19937 rng(2024);
        std::lognormal_distribution<float> lo(6.5f, 0.6f), mid(8.5f, 0.5f), hi(10.5f, 0.4f);
        std::normal_distribution<float> spill(0, 150);
        std::uniform_int_distribution<int> pick(0, 99);
        std::vector<std::shared_ptr<std::vector<float>>> values;
        for (int ch = 0; ch < 3; ++ch) values.push_back(std::make_shared<std::vector<float>>(kEvents));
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
        chain.push_back(desc("rect", 0, 1, geom({{"x0", -300}, {"x1", 250000}, {"y0", -300}, {"y1", 250000}}), biex));
        JSONValue::Array poly;
        for (int k = 0; k < 12; ++k) {
            const double t = k * 2 * 3.141592653589793 / 12;
            poly.emplace_back(JSONValue::Array{9000 + 12000 * std::cos(t), 9000 + 12000 * std::sin(t)});
        }
        JSONObject pg;
        pg.set("poly", JSONValue(std::move(poly)));
        chain.push_back(desc("poly", 0, 1, pg, biex));
        chain.push_back(desc("range", 2, -1, geom({{"x0", -500}, {"x1", 100000}}), biex));
        gatedEvents = MetalGating::selectChain(kEvents, chain, source())->size();
    }

    const std::vector<float>& x() const { return *columns[0]; }
    const std::vector<float>& y() const { return *columns[1]; }

    ColumnSource source() const {
        return [this](int64_t ch) { return columns[static_cast<size_t>(ch)]; };
    }

    static JSONObject geom(std::initializer_list<std::pair<const char*, double>> numbers) {
        JSONObject g;
        for (const auto& [k, v] : numbers) g.set(k, JSONValue(v));
        return g;
    }
    static JSONValue transform() {
        JSONObject params;
        for (const auto& [k, v] : biexParams()) params.set(k, JSONValue(v));
        JSONObject t;
        t.set("kind", JSONValue("biex"));
        t.set("params", JSONValue(std::move(params)));
        t.set("range", JSONValue(262144.0));
        return JSONValue(std::move(t));
    }
    static GateDesc desc(const char* type, int64_t x, int64_t y, const JSONObject& geom, const JSONValue& t) {
        JSONObject d;
        d.set("type", JSONValue(type));
        d.set("xChan", JSONValue(x));
        d.set("yChan", JSONValue(y));
        d.set("geom", JSONValue(geom));
        d.set("xTrans", t);
        if (y >= 0) d.set("yTrans", t);
        return GatesSnapshotSync::makeGateDesc(d);
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

// What the cloud builder does after gathering: grid, smoothing, scale, image.
// The axis maps are made here, once per build, as the builder makes them.
struct DensityBuffers {
    MDC::CountGrid grid;
    std::vector<double> smoothed;
    std::vector<double> scratch;
    std::vector<uint8_t> rgba;
};

void buildDensity(std::span<const float> x, std::span<const float> y, DensityBuffers& b) {
    const MDC::AxisMap fx = MDC::AxisMap::forTransform("biex", biexParams(), 262144);
    const MDC::AxisMap fy = MDC::AxisMap::forTransform("biex", biexParams(), 262144);
    MDC::binCountsInto(x, y, fx, fy, kGrid, false, b.grid);
    MDC::smoothCountsInto(b.grid.counts, b.grid.n, MDC::smoothingSigma(b.grid.n), b.smoothed, b.scratch);
    const double scale = MDC::densityScaleMax(b.smoothed, static_cast<int64_t>(x.size()), true);
    MDC::densityRGBAInto(b.smoothed, b.grid.n, scale, 0.42, false, b.rgba);
}

// The same through the functions that return fresh arrays.
std::vector<uint8_t> densityImage(std::span<const float> x, std::span<const float> y) {
    const MDC::AxisMap fx = MDC::AxisMap::forTransform("biex", biexParams(), 262144);
    const MDC::AxisMap fy = MDC::AxisMap::forTransform("biex", biexParams(), 262144);
    const MDC::CountGrid grid = MDC::binCounts(x, y, fx, fy, kGrid, false);
    const std::vector<double> smoothed = MDC::smoothCounts(grid.counts, grid.n, MDC::smoothingSigma(grid.n));
    const double scale = MDC::densityScaleMax(smoothed, static_cast<int64_t>(x.size()), true);
    return MDC::densityRGBA(smoothed, grid.n, scale, 0.42, false);
}

void setEvents(benchmark::State& state, int64_t events) { state.SetItemsProcessed(state.iterations() * events); }

void BM_ReferenceBinLoop(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<int32_t> grid(static_cast<size_t>(kGrid * kGrid));
    for (auto _ : state) {
        // The table lookup stays out of the loop here too; what remains is
        // the per-value callback and the plain loop.
        const PlotTransform tx = PlotTransform::make("biex", biexParams(), 262144);
        const PlotTransform ty = PlotTransform::make("biex", biexParams(), 262144);
        std::fill(grid.begin(), grid.end(), 0);
        const std::vector<float>& xs = f.x();
        const std::vector<float>& ys = f.y();
        for (size_t i = 0; i < xs.size(); ++i) {
            const double a = MDC::clampFraction(tx.toDisp(xs[i]));
            const double b = MDC::clampFraction(ty.toDisp(ys[i]));
            const int64_t ix = std::min<int64_t>(static_cast<int64_t>(a * kGrid), kGrid - 1);
            const int64_t iy = std::min<int64_t>(static_cast<int64_t>(b * kGrid), kGrid - 1);
            ++grid[static_cast<size_t>(ix + iy * kGrid)];
        }
        benchmark::DoNotOptimize(grid.data());
    }
    setEvents(state, kEvents);
}
BENCHMARK(BM_ReferenceBinLoop)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DensityBuild(benchmark::State& state) {
    Fixture& f = fixture();
    DensityBuffers buffers;
    for (auto _ : state) {
        buildDensity(f.x(), f.y(), buffers);
        benchmark::DoNotOptimize(buffers.rgba.data());
    }
    setEvents(state, kEvents);
}
BENCHMARK(BM_DensityBuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Fresh arrays on every build: the first touch of their 20 MiB is paid each
// time the allocator hands out new pages.
void BM_DensityBuildFreshArrays(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto image = densityImage(f.x(), f.y());
        benchmark::DoNotOptimize(image.data());
    }
    setEvents(state, kEvents);
}
BENCHMARK(BM_DensityBuildFreshArrays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DensityBuildOneWorker(benchmark::State& state) {
    Fixture& f = fixture();
    DensityBuffers buffers;
    base::setWorkerCountForTesting(1);
    for (auto _ : state) {
        buildDensity(f.x(), f.y(), buffers);
        benchmark::DoNotOptimize(buffers.rgba.data());
    }
    base::setWorkerCountForTesting(0);
    setEvents(state, kEvents);
}
BENCHMARK(BM_DensityBuildOneWorker)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_GatedDensityBuild(benchmark::State& state) {
    Fixture& f = fixture();
    const ColumnSource source = f.source();
    std::vector<float> gx, gy;
    DensityBuffers buffers;
    for (auto _ : state) {
        const std::optional<EventIndexList> population = MetalGating::selectChain(kEvents, f.chain, source);
        gx.resize(population->size());
        gy.resize(population->size());
        const float* xs = f.x().data();
        const float* ys = f.y().data();
        for (size_t k = 0; k < population->size(); ++k) {
            const size_t i = static_cast<size_t>((*population)[k]);
            gx[k] = xs[i];
            gy[k] = ys[i];
        }
        buildDensity(gx, gy, buffers);
        benchmark::DoNotOptimize(buffers.rgba.data());
    }
    state.counters["gated"] = static_cast<double>(f.gatedEvents);
    setEvents(state, kEvents);
}
BENCHMARK(BM_GatedDensityBuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The chain alone, for reading the gated build.
void BM_GateChainOnly(benchmark::State& state) {
    Fixture& f = fixture();
    const ColumnSource source = f.source();
    for (auto _ : state) {
        const auto population = MetalGating::selectChain(kEvents, f.chain, source);
        benchmark::DoNotOptimize(population->data());
    }
    setEvents(state, kEvents);
}
BENCHMARK(BM_GateChainOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
