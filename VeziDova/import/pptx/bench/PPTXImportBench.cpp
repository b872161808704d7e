// The whole import of a real three-slide deck (officer's example.pptx, from
// the cache tools/testdata-pptx.sh fills) against the floor under it:
// indexing the package and inflating every one of its entries once, as any
// reader of the package must. The import reads only the parts it needs but
// parses and converts them; the ratio says what that costs over bare
// decompression.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "base/FileIO.h"
#include "testsupport/TestdataCache.h"

namespace {

namespace fs = std::filesystem;

std::optional<std::vector<uint8_t>> exampleDeck() {
    const fs::path cache = testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata");
    const auto bytes = base::readFile(cache / "usr/lib/R/site-library/officer/doc_examples/example.pptx");
    if (!bytes) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

void BM_ImportWholeDeck(benchmark::State& state) {
    const auto deck = exampleDeck();
    if (!deck) {
        state.SkipWithError("example.pptx is missing (run tools/testdata-pptx.sh)");
        return;
    }
    size_t objects = 0;
    for (auto _ : state) {
        auto importer = OrvPPTXImport::create(*deck);
        const auto slides = importer->importSlide(0, 0, false);
        for (const JSONObject& s : slides) objects += s.find("annots")->ifArray()->size();
        benchmark::DoNotOptimize(objects);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * deck->size()));
}
BENCHMARK(BM_ImportWholeDeck)->Unit(benchmark::kMicrosecond);

void BM_InflateEveryEntry(benchmark::State& state) {
    const auto deck = exampleDeck();
    if (!deck) {
        state.SkipWithError("example.pptx is missing (run tools/testdata-pptx.sh)");
        return;
    }
    for (auto _ : state) {
        auto zip = PPTXMiniZip::init(*deck);
        size_t total = 0;
        for (const auto& [name, entry] : zip->entries())
            if (const auto bytes = zip->entryData(name)) total += bytes->size();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * deck->size()));
}
BENCHMARK(BM_InflateEveryEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
