// The pass that keeps the gaps TeX leaves between runs in different faces,
// on a page of math: 4,000 short runs, each in another face than the one
// before it and a small gap after it, every object as text showing writes
// it (twenty members). The pass reads a dozen and a half members of each.
// The reference, in the same run, walks the same objects once reading the
// type of each, the least a pass over them does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/PDFTextShow.h"

namespace {

constexpr int kRuns = 4000;

ImportDictList mathPage() {
    ImportDictList page;
    page.reserve(kRuns);
    for (int k = 0; k < kRuns; ++k) {
        const double x = 72 + (k % 40) * 11.5, y = 90 + (k / 40) * 14.0;
        JSONObject run;
        run.set("type", JSONValue("text"));
        run.set("text", JSONValue(std::string(1, char('a' + k % 26))));
        run.set("x", JSONValue(x));
        run.set("y", JSONValue(y - 7.5));
        run.set("baselineX", JSONValue(x));
        run.set("baselineY", JSONValue(y));
        run.set("w", JSONValue(11.0));
        run.set("size", JSONValue(10.0));
        run.set("color", JSONValue("#000000"));
        run.set("fontFamily", JSONValue("CMMI10"));
        run.set("embeddedFontId", JSONValue(k % 2 ? "face-cmsy10" : "face-cmmi10"));
        run.set("fitWidthExact", JSONValue(true));
        run.set("italic", JSONValue(k % 2 == 0));
        run.set("bold", JSONValue(false));
        run.set("gaps", JSONValue(JSONValue::Array{}));
        run.set("words", JSONValue(JSONValue::Array{JSONValue(11.0)}));
        run.set("kern", JSONValue(0.0));
        run.set("sourceOrder", JSONValue(int64_t(k)));
        run.set("fontResource", JSONValue(k % 2 ? "F2" : "F1"));
        run.set("codes", JSONValue("00" + std::to_string(k % 90 + 10)));
        page.push_back(std::move(run));
    }
    return page;
}

void BM_KeepGapsBetweenFacesOnAMathPage(benchmark::State& state) {
    ImportDictList page = mathPage();
    std::vector<std::shared_ptr<const EmbeddedFontImport::Extracted>> faces;
    for (auto _ : state) {
        keepPDFGapsBetweenFaces(page, faces);
        benchmark::DoNotOptimize(page.data());
    }
    if (!faces.empty()) state.SkipWithError("a face was copied where none was given");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRuns);
}
BENCHMARK(BM_KeepGapsBetweenFacesOnAMathPage)->Unit(benchmark::kMicrosecond)->MinTime(1);

void BM_Reference_ReadEachType(benchmark::State& state) {
    const ImportDictList page = mathPage();
    for (auto _ : state) {
        size_t texts = 0;
        for (const ImportDict& o : page)
            if (const std::string* type = importDictString(o, "type"); type && *type == "text") ++texts;
        benchmark::DoNotOptimize(texts);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRuns);
}
BENCHMARK(BM_Reference_ReadEachType)->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace
