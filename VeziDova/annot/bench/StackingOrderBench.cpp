// The stacking-order walk the SVG and PDF writers take over a page, on
// 20,000 objects with distinct ids and one z, as an imported page of a form
// holds them. The reference, measured in the same run, visits the same list
// in list order with the same visitor: what any walk over the page costs.
// Their ratio ("over_reference", medians of the wall time of each
// iteration, since the machine is shared) is what ordering and resolving
// ids adds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "VeziDova/annot/LayoutZOrder.h"

namespace {

constexpr size_t kObjects = 20000;

const std::vector<Annotation>& page() {
    static const auto* annots = [] {
        auto* list = new std::vector<Annotation>(kObjects);
        for (size_t i = 0; i < kObjects; ++i) {
            char id[40];
            std::snprintf(id, sizeof id, "%08zx-4a1e-4c2b-9d3f-%012zx", i * 2654435761u % 4294967291u, i);
            (*list)[i].id = id;
            (*list)[i].x = static_cast<double>(i % 600);
        }
        return list;
    }();
    return *annots;
}

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

std::vector<double> gWalkSeconds, gReferenceSeconds;

void BM_StackingOrderWalk20000(benchmark::State& state) {
    const std::vector<Annotation>& annots = page();
    const std::vector<PlotItem> items;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        double sum = 0;
        LayoutZOrder::forEachInStackingOrder(
            items, annots, [](const PlotItem&) {}, [&](const Annotation& a) { sum += *a.x; }, [] { return false; });
        benchmark::DoNotOptimize(sum);
        gWalkSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["median_us"] = medianOf(gWalkSeconds) * 1e6;
}

void BM_ReferenceListOrderVisit20000(benchmark::State& state) {
    const std::vector<Annotation>& annots = page();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (const Annotation& a : annots)
            if (a.id) sum += *a.x;
        benchmark::DoNotOptimize(sum);
        gReferenceSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["median_us"] = medianOf(gReferenceSeconds) * 1e6;
    const double reference = medianOf(gReferenceSeconds);
    if (reference > 0) state.counters["over_reference"] = medianOf(gWalkSeconds) / reference;
}

}  // namespace

BENCHMARK(BM_StackingOrderWalk20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceListOrderVisit20000)->Unit(benchmark::kMicrosecond);
