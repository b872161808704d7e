// Whole plot tiles through the cloud builder: ten million events behind a
// three-gate chain, read from the event store, gated, gathered and turned
// into a 1024 × 1024 density texture, a plain dot cloud or a density-coloured
// dot cloud. Each plot is measured twice in the same run: on one thread (the
// reference: every split loop and every gate filter kept on the calling
// thread) and on eight. The targets are a build under 150 ms on eight threads
// and at least four times the speed of the reference.
//
// The backend keeps no bytes: the numbers are the builder's own work, not a
// copy into a recording. Times are wall-clock; the CPU column is the
// processor time of all threads.

#include <benchmark/benchmark.h>

#include <memory>

#include "VeziDova/fcs/MetalEventStore.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/plot/RenderBackend.h"
#include "VeziDova/plot/bench/PlotBenchFixture.h"
#include "base/Dispatch.h"

namespace {

using PlotBenchFixture::fixture;
using PlotBenchFixture::kEvents;
using PlotBenchFixture::kGrid;

// Accepts every buffer and texture without keeping its contents.
class DiscardingBackend : public RenderBackend {
public:
    using RenderBackend::makeBuffer;
    std::optional<GPUBuffer> makeBuffer(const void*, int64_t length, int64_t stride) override {
        if (length < 1 || stride < 1) return std::nullopt;
        return GPUBuffer{std::make_shared<GPUResource>(), length};
    }
    std::optional<GPUTexture> makeTexture(std::span<const uint8_t> rgba, int64_t width, int64_t height) override {
        if (!textureSizeMatches(width, height, rgba.size())) return std::nullopt;
        return GPUTexture{std::make_shared<GPUResource>(), width, height};
    }
};

// The fixture's columns in an event store of their own, as the sample "B".
NativeFcsStore& store() {
    static NativeFcsStore* s = [] {
        auto events = std::make_shared<MetalEventStore>();
        const auto& f = fixture();
        for (size_t ch = 0; ch < f.columns.size(); ++ch) events->insert("B", 0, static_cast<int64_t>(ch), f.columns[ch]);
        return new NativeFcsStore(events);
    }();
    return *s;
}

JSONObject payload(const char* graphType) {
    JSONObject p;
    p.set("graphType", JSONValue(graphType));
    p.set("fileId", JSONValue("B"));
    p.set("ver", JSONValue(int64_t{0}));
    p.set("tot", JSONValue(kEvents));
    p.set("xChan", JSONValue(int64_t{0}));
    p.set("yChan", JSONValue(int64_t{1}));
    p.set("xTrans", PlotBenchFixture::Fixture::transform());
    p.set("yTrans", PlotBenchFixture::Fixture::transform());
    p.set("resolution", JSONValue(kGrid));
    p.set("gateChain", JSONValue(fixture().chainDictionaries));
    return p;
}

PlotGPUData frame() {
    PlotGPUData d;
    d.plotArea = {60, 8, 1024, 1024};
    d.tileSize = {1094, 1084};
    return d;
}

class Threads {
public:
    explicit Threads(size_t n) {
        base::setWorkerCountForTesting(n);
        MetalGating::setActiveProcessorCountForTesting(n);
    }
    ~Threads() {
        base::setWorkerCountForTesting(0);
        MetalGating::setActiveProcessorCountForTesting(0);
    }
};

void buildPlot(benchmark::State& state, const char* graphType) {
    const JSONObject p = payload(graphType);
    const PlotGPUData base = frame();
    NativeFcsStore& s = store();
    DiscardingBackend backend;
    const Threads threads(static_cast<size_t>(state.range(0)));
    int64_t drawn = 0;
    for (auto _ : state) {
        const PlotGPUData d = PlotCloudBuilder::buildCloudGPUData(p, base, &backend, s);
        drawn = d.pointCount + (d.densityTexture ? d.densityTexture->pixelWidth : 0);
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["gated"] = static_cast<double>(fixture().gatedEvents);
    state.counters["drawn"] = static_cast<double>(drawn);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_DensityPlot(benchmark::State& state) { buildPlot(state, "density"); }
void BM_DotPlot(benchmark::State& state) { buildPlot(state, "dot"); }
void BM_PseudoColourDotPlot(benchmark::State& state) { buildPlot(state, "pseudo"); }

// Argument: the thread count; 1 is the reference.
BENCHMARK(BM_DensityPlot)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_DotPlot)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PseudoColourDotPlot)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
