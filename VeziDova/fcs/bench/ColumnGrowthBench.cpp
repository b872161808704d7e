// The decoded columns of one sample (five channels of 1,000,000 events)
// grown and then written by four threads, each its own run of events, as
// the reader's split decoding does: event columns, which grow without
// writing, against plain vectors, whose growth writes zeros on the growing
// thread first, measured in one loop so that both see the same machine.
// Both take fresh memory on every iteration and so pay the same first-touch
// page faults; the difference is who takes them and the zeros' extra pass.
// Target: the columns take at most 0.7 of the plain vectors' time (the
// "ratio" counter of ColumnsVsVectors).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "base/ColumnAllocator.h"
#include "base/Dispatch.h"

namespace {

constexpr size_t kEvents = 1'000'000;
constexpr size_t kColumns = 5;
constexpr size_t kWriters = 4;

template <typename Column>
void growAndWrite() {
    std::vector<Column> columns(kColumns);
    for (Column& c : columns) {
        c.reserve(kEvents);
        c.resize(kEvents);
    }
    const size_t piece = (kEvents + kWriters - 1) / kWriters;
    base::concurrentFor(kWriters, [&](size_t w) {
        const size_t begin = w * piece, end = std::min(kEvents, begin + piece);
        for (Column& c : columns)
            for (size_t e = begin; e < end; ++e) c[e] = static_cast<float>(e & 1023);
    });
    benchmark::DoNotOptimize(columns.back().data());
    benchmark::ClobberMemory();
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void BM_PlainVectorsReference(benchmark::State& state) {
    for (auto _ : state) growAndWrite<std::vector<float>>();
}

void BM_EventColumns(benchmark::State& state) {
    for (auto _ : state) growAndWrite<base::FloatColumn>();
}

// Both in one loop, alternating.
void BM_ColumnsVsVectors(benchmark::State& state) {
    double plainSeconds = 0, columnSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        growAndWrite<std::vector<float>>();
        const auto t1 = std::chrono::steady_clock::now();
        growAndWrite<base::FloatColumn>();
        const auto t2 = std::chrono::steady_clock::now();
        plainSeconds += seconds(t0, t1);
        columnSeconds += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = 1000 * plainSeconds / n;
    state.counters["columns_ms"] = 1000 * columnSeconds / n;
    state.counters["ratio"] = columnSeconds / plainSeconds;
}

BENCHMARK(BM_PlainVectorsReference)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EventColumns)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ColumnsVsVectors)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace
