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

#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/plot/bench/PlotBenchFixture.h"
#include "VeziDova/plot/MetalDensityComputeDensity.h"
#include "VeziDova/model/PlotTransform.h"
#include "base/Dispatch.h"

namespace {

namespace MDC = MetalDensityCompute;

using PlotBenchFixture::biexParams;
using PlotBenchFixture::fixture;
using PlotBenchFixture::Fixture;
using PlotBenchFixture::kEvents;
using PlotBenchFixture::kGrid;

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
        const base::FloatColumn& xs = f.x();
        const base::FloatColumn& ys = f.y();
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
