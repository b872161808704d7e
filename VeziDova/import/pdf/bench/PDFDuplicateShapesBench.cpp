// The pass that keeps one of each set of shapes that copy one another, on a
// page like a printed form: 20,000 filled cells in 149 columns, none a copy,
// so the pass changes nothing and runs again on the same objects. It orders
// the shapes by their left sides first; that ordering is measured on its
// own too, against the reference in the same run: sorting the pairs of left
// side and index, as the pass did before.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "VeziDova/import/pdf/ImportedObjects.h"
#include "VeziDova/import/pdf/PDFPageCleanup.h"

namespace {

constexpr size_t kCells = 20000;
constexpr size_t kColumns = 149;

double columnLeft(size_t k) { return 36.0 + 3.6 * double((k * 7919) % kColumns); }

ImportDictList formPage() {
    ImportDictList page;
    page.reserve(kCells);
    for (size_t k = 0; k < kCells; ++k) {
        JSONObject cell;
        cell.set("type", JSONValue("rect"));
        cell.set("x", JSONValue(columnLeft(k)));
        cell.set("y", JSONValue(20.0 + 1.5 * double(k / kColumns)));
        cell.set("w", JSONValue(3.4));
        cell.set("h", JSONValue(1.2));
        cell.set("color", JSONValue("transparent"));
        cell.set("size", JSONValue(0.0));
        cell.set("fillColor", JSONValue("#000000"));
        page.push_back(std::move(cell));
    }
    return page;
}

std::vector<double> formLefts() {
    std::vector<double> lefts(kCells);
    for (size_t k = 0; k < kCells; ++k) lefts[k] = columnLeft(k);
    return lefts;
}

void BM_RemoveDuplicateShapesOnAForm(benchmark::State& state) {
    ImportedObjects page(formPage());
    for (auto _ : state) {
        removeDuplicateShapes(page);
        benchmark::DoNotOptimize(page.size());
    }
    if (page.size() != kCells) state.SkipWithError("a shape that copies none was removed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCells));
}
BENCHMARK(BM_RemoveDuplicateShapesOnAForm)->Unit(benchmark::kMicrosecond)->MinTime(1);

void BM_OrderLeftSidesOfAForm(benchmark::State& state) {
    const std::vector<double> lefts = formLefts();
    for (auto _ : state) {
        std::vector<uint32_t> order = orderByValue(lefts);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCells));
}
BENCHMARK(BM_OrderLeftSidesOfAForm)->Unit(benchmark::kMicrosecond)->MinTime(1);

void BM_Reference_SortPairsOfLeftSideAndIndex(benchmark::State& state) {
    const std::vector<double> lefts = formLefts();
    struct Key {
        double left;
        size_t at;
    };
    for (auto _ : state) {
        std::vector<Key> keys;
        keys.reserve(lefts.size());
        for (size_t k = 0; k < lefts.size(); ++k) keys.push_back({lefts[k], k});
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.left != b.left) return a.left < b.left;
            return a.at < b.at;
        });
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCells));
}
BENCHMARK(BM_Reference_SortPairsOfLeftSideAndIndex)->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace
