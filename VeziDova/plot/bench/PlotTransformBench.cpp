// Table construction and per-value mapping. The linear transform is the
// reference: the biexponential one adds a binary search over the table, the
// logarithmic one a log10 per value.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "VeziDova/model/FjChanDef.h"
#include "VeziDova/model/FjBiexTable.h"
#include "VeziDova/model/FjBiexTableCache.h"
#include "VeziDova/model/PlotTransform.h"

namespace {

std::vector<double> sampleValues() {
    // Roughly what a fluorescence channel holds: mostly positive, some
    // compensation spill below zero, a tail up to the top of scale.
    std::mt19937_64 rng(42);
    std::lognormal_distribution<double> body(6.0, 2.0);
    std::normal_distribution<double> spill(0.0, 300.0);
    std::vector<double> v(1 << 16);
    for (size_t i = 0; i < v.size(); ++i) v[i] = (i % 5 == 0) ? spill(rng) : std::min(body(rng), 262144.0);
    return v;
}

void BM_BuildTable(benchmark::State& state) {
    const double channels = static_cast<double>(state.range(0));
    for (auto _ : state) {
        auto t = FjBiexTable::build(channels, 262144, 4.418539921951662, 0, -1000);
        benchmark::DoNotOptimize(t.cr);
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}
BENCHMARK(BM_BuildTable)->Arg(256)->Arg(4096)->Arg(262144);

void BM_CachedTableHit(benchmark::State& state) {
    FjBiexTable::cachedTable(4096, 262144, 4.5, 0, -1000);
    for (auto _ : state) {
        auto t = FjBiexTable::cachedTable(4096, 262144, 4.5, 0, -1000);
        benchmark::DoNotOptimize(t.cr);
    }
}
BENCHMARK(BM_CachedTableHit);

void runToDisp(benchmark::State& state, const std::function<double(double)>& f) {
    const auto values = sampleValues();
    for (auto _ : state) {
        double sum = 0;
        for (double v : values) sum += f(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_ToDispLinear(benchmark::State& state) { runToDisp(state, PlotTransform::make("linear", {}, 262144).toDisp); }
BENCHMARK(BM_ToDispLinear);

void BM_ToDispLog(benchmark::State& state) { runToDisp(state, PlotTransform::make("log", {}, 262144).toDisp); }
BENCHMARK(BM_ToDispLog);

void BM_ToDispBiex(benchmark::State& state) { runToDisp(state, PlotTransform::make("biex", {}, 262144).toDisp); }
BENCHMARK(BM_ToDispBiex);

void BM_FjChanDefBiex(benchmark::State& state) {
    const FjChanDef def{.kind = "biex", .maxRange = 262144, .length = 256.0};
    runToDisp(state, FjChanDef::fromAxisTransform(def, 256));
}
BENCHMARK(BM_FjChanDefBiex);

}  // namespace
