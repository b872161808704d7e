// Whole plot tiles through the cloud builder: ten million events behind a
// three-gate chain, read from the event store, gated, gathered and turned
// into a 1024 × 1024 density texture, a plain dot cloud or a density-coloured
// dot cloud, each on one thread and on eight.
//
// Two references are measured in the same run, each the loop a person would
// write, on one thread, with the gated index list made beforehand (outside
// the timing):
// - for the density plot: map each event's x and y through the plot's
//   transforms and count it in a 1024 × 1024 grid. Targets: the density
//   build on eight threads under 150 ms, and at least four times the speed
//   of this loop (BM_DensityPlot/8 reports the ratio as "speedup").
// - for the dot plots: map each event's x and y and write its 32-byte dot
//   record into one buffer reused across iterations. Target: the dot plot of
//   the 7.6 million gated events on eight threads under 150 ms
//   (BM_DotPlot/8 reports the ratio as "speedup").
// References run first, so the builder runs can report against them.
//
// The backend keeps handed-over record blocks as the render device does
// (released with the record, so a rebuild of the plot reuses them) and no
// copied bytes: the numbers are the builder's own work, not a copy into a
// recording. The timed builds are rebuilds of a plot built once before the
// timing; that first build is reported as "first_ms". Times are
// wall-clock medians (the machine may be shared); the CPU column is the
// processor time of all threads.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "VeziDova/fcs/MetalEventStore.h"
#include "VeziDova/fcs/MetalMemoryBudget.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/model/PlotTransform.h"
#include "VeziDova/plot/RenderBackend.h"
#include "VeziDova/plot/bench/PlotBenchFixture.h"
#include "base/Dispatch.h"

namespace {

using PlotBenchFixture::fixture;
using PlotBenchFixture::kEvents;
using PlotBenchFixture::kGrid;

// Accepts every buffer and texture without keeping copied contents; a block
// handed over is kept until the buffer is released, as the device keeps it.
class BenchBackend : public RenderBackend {
public:
    using RenderBackend::makeBuffer;
    std::optional<GPUBuffer> makeBuffer(const void*, int64_t length, int64_t stride) override {
        if (length < 1 || stride < 1) return std::nullopt;
        return GPUBuffer{std::make_shared<GPUResource>(), length};
    }
    std::optional<GPUBuffer> adoptBuffer(std::shared_ptr<const RecordBlock> block, int64_t length,
                                         int64_t stride) override {
        if (!block || length < 1 || stride < 1 || static_cast<uint64_t>(length) > block->size()) return std::nullopt;
        return GPUBuffer{std::make_shared<Kept>(std::move(block)), length};
    }
    std::optional<GPUTexture> makeTexture(std::span<const uint8_t> rgba, int64_t width, int64_t height) override {
        if (!textureSizeMatches(width, height, rgba.size())) return std::nullopt;
        return GPUTexture{std::make_shared<GPUResource>(), width, height};
    }

private:
    struct Kept : GPUResource {
        explicit Kept(std::shared_ptr<const RecordBlock> b) : block(std::move(b)) {}
        std::shared_ptr<const RecordBlock> block;
    };
};

// The fixture's columns in an event store of their own, as the sample "B".
// The memory budgets follow the machine, as after the program's start-up.
NativeFcsStore& store() {
    static NativeFcsStore* s = [] {
        MetalMemoryBudget::loadPhysicalMemoryFromSystem();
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

// Median wall time per iteration of each reference loop, once it has run.
double gReferenceSeconds = 0;
double gDotReferenceSeconds = 0;

double median(std::vector<double> seconds) {
    std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2),
                     seconds.end());
    return seconds[seconds.size() / 2];
}

// Times a reference loop: pass(gated, t, xs, ys) over the gated events (the
// index list made before the timing) with the plot's transform t on both
// axes. Returns the median wall time of one pass.
template <class Pass>
double referenceLoop(benchmark::State& state, Pass&& pass) {
    const auto& f = fixture();
    const EventIndexList gated = *MetalGating::selectChain(kEvents, f.chain, f.source());
    const PlotTransform t = PlotTransform::make("biex", PlotBenchFixture::biexParams(), 262144);
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pass(gated, t, f.x(), f.y());
        benchmark::ClobberMemory();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["gated"] = static_cast<double>(gated.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(gated.size()));
    return median(std::move(seconds));
}

// The plain single-threaded loop: per gated event, both values through the
// plot's transforms, clamped to the axis, counted in their cell.
void BM_DensityReferenceLoop(benchmark::State& state) {
    const int n = static_cast<int>(kGrid);
    std::vector<int32_t> counts(static_cast<size_t>(n) * static_cast<size_t>(n));
    auto cell = [n](double t) {
        if (!(t > 0)) t = 0;
        if (t > 1) t = 1;
        return std::min(static_cast<int>(t * n), n - 1);
    };
    gReferenceSeconds = referenceLoop(state, [&](const EventIndexList& gated, const PlotTransform& t,
                                                 const base::FloatColumn& xs, const base::FloatColumn& ys) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const int32_t i : gated) {
            const double u = t.toDisp(xs[static_cast<size_t>(i)]);
            const double v = t.toDisp(ys[static_cast<size_t>(i)]);
            ++counts[static_cast<size_t>(cell(u) + cell(v) * n)];
        }
        benchmark::DoNotOptimize(counts.data());
    });
}

// The plain single-threaded loop of a dot cloud: per gated event, both
// values through the plot's transforms, clamped to the axis, placed in the
// plot area and written as a black dot into one buffer kept across
// iterations (its pages touched once, before the timing).
void BM_DotReferenceLoop(benchmark::State& state) {
    const PlotGPUData::Area area = frame().plotArea;
    std::vector<PointVertexGPU> dots(fixture().gatedEvents);
    auto fraction = [](double t) {
        if (!(t > 0)) return 0.0;
        return t < 1 ? t : 1.0;
    };
    gDotReferenceSeconds = referenceLoop(state, [&](const EventIndexList& gated, const PlotTransform& t,
                                                    const base::FloatColumn& xs, const base::FloatColumn& ys) {
        PointVertexGPU* out = dots.data();
        for (const int32_t i : gated) {
            const double u = fraction(t.toDisp(xs[static_cast<size_t>(i)]));
            const double v = fraction(t.toDisp(ys[static_cast<size_t>(i)]));
            const Float2 at{static_cast<float>(area.x + u * area.w), static_cast<float>(area.y + (1 - v) * area.h)};
            *out++ = PointVertexGPU(at, {0, 0, 0, 1});
        }
        benchmark::DoNotOptimize(dots.data());
    });
}

void buildPlot(benchmark::State& state, const char* graphType) {
    const JSONObject p = payload(graphType);
    const PlotGPUData base = frame();
    NativeFcsStore& s = store();
    BenchBackend backend;
    const Threads threads(static_cast<size_t>(state.range(0)));
    // One build before the timing, as the reference loops touch their
    // buffers before theirs: the first build of a plot in the process maps
    // fresh pages for its dots, and the timed builds are rebuilds of the same
    // plot, which get them back once the record before has gone. The first
    // build of each benchmark is reported beside them ("first_ms"; it may
    // find the pages an earlier benchmark of the run left).
    static std::map<std::pair<std::string, int64_t>, double> firstBuild;
    {
        const auto start = std::chrono::steady_clock::now();
        const PlotGPUData d = PlotCloudBuilder::buildCloudGPUData(p, base, &backend, s);
        benchmark::DoNotOptimize(d.pointCount);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        firstBuild.try_emplace({graphType, state.range(0)}, took);
    }
    int64_t drawn = 0;
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const PlotGPUData d = PlotCloudBuilder::buildCloudGPUData(p, base, &backend, s);
        drawn = d.pointCount + (d.densityTexture ? d.densityTexture->pixelWidth : 0);
        benchmark::DoNotOptimize(drawn);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Medians on both sides: the machine these run on is shared.
    const double mid = median(std::move(seconds));
    state.counters["median_ms"] = mid * 1e3;
    state.counters["first_ms"] = firstBuild.at({graphType, state.range(0)}) * 1e3;
    const std::string_view type(graphType);
    const double reference = type == "density" ? gReferenceSeconds : type == "dot" ? gDotReferenceSeconds : 0;
    if (reference > 0) state.counters["speedup"] = reference / mid;
    state.counters["gated"] = static_cast<double>(fixture().gatedEvents);
    state.counters["drawn"] = static_cast<double>(drawn);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_DensityPlot(benchmark::State& state) { buildPlot(state, "density"); }
void BM_DotPlot(benchmark::State& state) { buildPlot(state, "dot"); }
void BM_PseudoColourDotPlot(benchmark::State& state) { buildPlot(state, "pseudo"); }

// Registered first, so that the builder runs can report their speed-up.
BENCHMARK(BM_DensityReferenceLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DotReferenceLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument: the thread count.
BENCHMARK(BM_DensityPlot)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_DotPlot)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PseudoColourDotPlot)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
