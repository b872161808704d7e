// Compensation of a large sample: 10 million events × 12 channels, every
// channel in the matrix. The reference is the plain single-threaded loop of
// the same arithmetic (gather the event's row in 64 bits, one dot product per
// channel with the inverse, narrow to float), run on the same data in the same
// process. Target: under 150 ms on an 8-core machine and at least 5× the
// reference; the parallel benchmark reports the ratio as "x_reference".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/fcs/Compensation.h"
#include "base/Dispatch.h"

namespace {

constexpr size_t kEvents = 10'000'000;
constexpr size_t kChannels = 12;

struct Data {
    std::vector<base::FloatColumn> columns;
    std::vector<std::string> names;
    Spillover spill;
};

const Data& data() {
    static const Data d = [] {
        Data out;
        std::mt19937 rng(2024);
        std::uniform_real_distribution<double> spill(0.0, 0.3);
        for (size_t c = 0; c < kChannels; ++c) out.names.push_back("FL" + std::to_string(c + 1) + "-A");
        out.spill.names = out.names;
        out.spill.mat.assign(kChannels, std::vector<double>(kChannels));
        for (size_t i = 0; i < kChannels; ++i)
            for (size_t j = 0; j < kChannels; ++j) out.spill.mat[i][j] = i == j ? 1.0 : spill(rng);
        out.columns.assign(kChannels, base::FloatColumn(kEvents, 0.0f));
        base::concurrentFor(kChannels, [&](size_t c) {
            std::mt19937 r(static_cast<unsigned>(c) + 1);
            std::lognormal_distribution<float> v(6.0f, 2.0f);
            for (float& x : out.columns[c]) x = std::min(v(r), 262143.0f);
        });
        return out;
    }();
    return d;
}

std::vector<base::FloatColumn> copyColumns(const std::vector<base::FloatColumn>& src) {
    std::vector<base::FloatColumn> out(src.size());
    base::concurrentFor(src.size(), [&](size_t c) { out[c] = src[c]; });
    return out;
}

double gReferenceSeconds = 0;

void BM_CompensateReference(benchmark::State& state) {
    const Data& d = data();
    const size_t m = kChannels;
    std::vector<base::FloatColumn> out(m, base::FloatColumn(kEvents, 0.0f));
    std::vector<double> row(m);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const Compensation::Matrix v = Compensation::invert(d.spill.mat);
        for (size_t e = 0; e < kEvents; ++e) {
            for (size_t q = 0; q < m; ++q) row[q] = static_cast<double>(d.columns[q][e]);
            for (size_t k = 0; k < m; ++k) {
                double sum = 0.0;
                for (size_t q = 0; q < m; ++q) sum += row[q] * v[q][k];
                out[k][e] = static_cast<float>(sum);
            }
        }
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    gReferenceSeconds = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kEvents));
}
BENCHMARK(BM_CompensateReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompensateApply(benchmark::State& state) {
    const Data& d = data();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cols = copyColumns(d.columns);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        auto r = Compensation::apply(std::move(cols), d.names, d.spill);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(r.compensated[0].data());
        state.PauseTiming();
        r = {};  // freeing half a gigabyte is not part of the work
        state.ResumeTiming();
    }
    const double mean = total / static_cast<double>(state.iterations());
    if (gReferenceSeconds > 0) state.counters["x_reference"] = gReferenceSeconds / mean;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kEvents));
}
BENCHMARK(BM_CompensateApply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
