// The ids the document draws for the objects an import places: 20,000 in a
// row, as a form page of that many cells gets them. The reference, in the
// same run, joins the prefix to each number converted to text on its own,
// two strings an id, as the drawing did before.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "VeziDova/layout/LayoutDoc.h"

namespace {

constexpr int kIds = 20000;

void BM_DrawAnnotationIds(benchmark::State& state) {
    LayoutDoc doc({Layout{}}, 0);
    size_t length = 0;
    for (auto _ : state) {
        for (int k = 0; k < kIds; ++k) length += doc.nextAnnotationId().size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kIds);
}
BENCHMARK(BM_DrawAnnotationIds)->Unit(benchmark::kMicrosecond)->MinTime(1);

void BM_Reference_JoinPrefixAndNumber(benchmark::State& state) {
    const std::string prefix = "a";
    int64_t counter = 0;
    size_t length = 0;
    for (auto _ : state) {
        for (int k = 0; k < kIds; ++k) length += (prefix + std::to_string(++counter)).size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kIds);
}
BENCHMARK(BM_Reference_JoinPrefixAndNumber)->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace
