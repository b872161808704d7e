// Storing 5,000 mixed shape records (rectangles, ellipses, polygons, Bézier
// paths, lines and arrows; some rotated, dashed or glowing) into a fresh
// annotation store, which composes batches of 512 or more on up to four
// threads. The reference, measured in the same run, is the plain serial loop
// of composeRecord over the same records: their ratio is what the parallel
// path gains (the target is at least 2.5×). The store runs come first, for
// 1, 2, 4 and 8 processors (at most four chunks, so 8 shows the cap) besides
// the machine's own count, and report the CPU time of the whole process, so
// CPU / Time is the parallelism each run had. The reference runs last, in a
// process that already has worker threads as the application always has
// (the allocator takes a faster path in a single-threaded process), and
// reports "speedup_N" = its median / the median of the store run with N
// processors (0: the machine's), medians of the wall time of each iteration
// since the machine is shared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/annot/AnnotStore.h"
#include "VeziDova/annot/tests/AnnotStoreFixtures.h"
#include "testsupport/BenchProcessors.h"

namespace {

constexpr size_t kRecords = 5000;

const std::vector<AnnotStore::Record>& records() {
    static const auto* r = new std::vector<AnnotStore::Record>(annotfixtures::mixedShapes(kRecords));
    return *r;
}

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The wall time of every iteration, of every repetition so far: the store
// runs by processor count, and the reference.
std::map<int64_t, std::vector<double>> gStoreSeconds;
std::vector<double> gReferenceSeconds;

// Arg: the processor count the store sees (0: the machine's). One processor
// gives the store's own cost beyond composing: taking the records over and
// indexing the entries.
void BM_StoreApply5000(benchmark::State& state) {
    const auto& rs = records();
    AnnotStore::setProcessorCountForTesting(static_cast<size_t>(state.range(0)));
    std::vector<double>& seconds = gStoreSeconds[state.range(0)];
    for (auto _ : state) {
        // Only apply is timed: making and dropping the store are not, nor
        // copying the records, which the layout hands over freshly built.
        state.PauseTiming();
        auto store = std::make_unique<AnnotStore>();
        std::vector<AnnotStore::Record> batch = rs;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        store->apply(std::move(batch), {});
        benchmark::DoNotOptimize(store->cachedItemCount());
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = medianOf(seconds) * 1e3;
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate);
    AnnotStore::setProcessorCountForTesting(0);
}

void BM_ReferenceSerialCompose5000(benchmark::State& state) {
    const auto& rs = records();
    const AnnotStore store;
    std::vector<double>& seconds = gReferenceSeconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<AnnotStore::Cached> out;
        out.reserve(rs.size());
        for (const AnnotStore::Record& r : rs) out.push_back(store.composeRecord(r));
        benchmark::DoNotOptimize(out.data());
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        out = {};
        state.ResumeTiming();
    }
    const double median = medianOf(seconds);
    state.counters["median_ms"] = median * 1e3;
    for (const auto& [processors, samples] : gStoreSeconds) {
        const double storeMedian = medianOf(samples);
        if (storeMedian > 0) state.counters["speedup_" + std::to_string(processors)] = median / storeMedian;
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_StoreApply5000)
    ->Apply(benchsupport::machineAndProcessorCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
// Registered last, so that it can report the speed-ups.
BENCHMARK(BM_ReferenceSerialCompose5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
