// Reading the shipped English table as every run of the program reads it at
// its start: into the index the lookups use, beside the reference of the same
// entries read into a map of strings (what the table's tests compare). Then
// the lookups a start-up makes, some forty keys, half of them absent.
// Target: the index in under a third of the reference's time.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/AppLocalization.h"

namespace {

const std::string& shippedTable() {
    static const std::string text = [] {
        const std::filesystem::path file = std::filesystem::path(ORV_SOURCE_DIR) /
                                           "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj/Localizable.strings";
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + file.string());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return text;
}

void BM_TableIntoIndex(benchmark::State& state) {
    const std::string& text = shippedTable();
    for (auto _ : state) {
        LocalizedStringsIndex index{std::string(text)};
        benchmark::DoNotOptimize(index.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TableIntoIndex);

void BM_TableIntoMapReference(benchmark::State& state) {
    const std::string& text = shippedTable();
    for (auto _ : state) {
        std::string copy(text);
        LocalizedStringsTable table = LocalizedStrings::parse(copy);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TableIntoMapReference);

void BM_StartupLookups(benchmark::State& state) {
    const std::string& text = shippedTable();
    const LocalizedStringsIndex index{std::string(text)};
    const LocalizedStringsTable table = LocalizedStrings::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : table) {
        if (keys.size() >= 40) break;
        keys.push_back(keys.size() % 2 ? key : key + "?");
    }
    for (auto _ : state)
        for (const auto& key : keys) benchmark::DoNotOptimize(index.find(key));
}
BENCHMARK(BM_StartupLookups);

}  // namespace
