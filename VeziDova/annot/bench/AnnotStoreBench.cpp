// Storing 5,000 mixed shape records (rectangles, ellipses, polygons, Bézier
// paths, lines and arrows; some rotated, dashed or glowing) into a fresh
// annotation store, which composes batches of 512 or more on up to four
// threads. The reference, measured in the same run, is the plain serial loop
// of composeRecord over the same records: their ratio is what the parallel
// path gains (the target is at least 2.5×). The store runs report the CPU
// time of the whole process, so CPU / Time is the parallelism the run had on
// the shared machine.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "VeziDova/annot/AnnotStore.h"
#include "VeziDova/annot/tests/AnnotStoreFixtures.h"

namespace {

constexpr size_t kRecords = 5000;

const std::vector<AnnotStore::Record>& records() {
    static const auto* r = new std::vector<AnnotStore::Record>(annotfixtures::mixedShapes(kRecords));
    return *r;
}

// Arg: the processor count the store sees (0: the machine's). One processor
// gives the store's own cost beyond composing: laying out shape text and
// indexing the entries.
void BM_StoreApply5000(benchmark::State& state) {
    const auto& rs = records();
    AnnotStore::setProcessorCountForTesting(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Only apply is timed: making and dropping the store are not, nor
        // copying the records, which the layout hands over freshly built.
        state.PauseTiming();
        auto store = std::make_unique<AnnotStore>();
        std::vector<AnnotStore::Record> batch = rs;
        state.ResumeTiming();
        store->apply(std::move(batch), {});
        benchmark::DoNotOptimize(store->cachedItemCount());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate);
    AnnotStore::setProcessorCountForTesting(0);
}
BENCHMARK(BM_StoreApply5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_ReferenceSerialCompose5000(benchmark::State& state) {
    const auto& rs = records();
    const AnnotStore store;
    for (auto _ : state) {
        std::vector<AnnotStore::Cached> out;
        out.reserve(rs.size());
        for (const AnnotStore::Record& r : rs) out.push_back(store.composeRecord(r));
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        out = {};
        state.ResumeTiming();
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReferenceSerialCompose5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
