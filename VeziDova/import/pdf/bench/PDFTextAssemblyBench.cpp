// The text assembly of one page of set text: lines of strings of several
// words each, in a face the PDF embeds, with the gaps and word widths text
// showing records, as an office writer's body text comes in. Reference
// measured in the same run: reading each record into a run on its own, which
// the assembly does once for every record before it joins them.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "VeziDova/import/pdf/PDFTextAssembly.h"

namespace {

// 60 lines of 12 strings, each three words (2,160 words), on pages side by side.
ImportDictList makeRecords(int pages) {
    ImportDictList records;
    for (int p = 0; p < pages; ++p) {
        for (int line = 0; line < 60; ++line) {
            for (int s = 0; s < 12; ++s) {
                const double x = p * 700.0 + 40 + s * 45.0, y = 60 + line * 12.0;
                JSONObject run;
                run.set("type", JSONValue("text"));
                run.set("text", JSONValue("set in " + std::to_string((line * 12 + s) % 97)));
                run.set("x", JSONValue(x));
                run.set("y", JSONValue(y - 7.2));
                run.set("baselineX", JSONValue(x));
                run.set("baselineY", JSONValue(y));
                run.set("w", JSONValue(42.0));
                run.set("size", JSONValue(9.0));
                run.set("color", JSONValue("#000000"));
                run.set("embeddedFontId", JSONValue("0123456789abcdef"));
                run.set("gaps", JSONValue(JSONValue::Array{JSONValue(2.5), JSONValue(2.5)}));
                run.set("words", JSONValue(JSONValue::Array{JSONValue(0.0), JSONValue(11.0), JSONValue(22.0)}));
                records.push_back(std::move(run));
            }
        }
    }
    return records;
}

const ImportDictList& recordsAt(int pages) {
    static const ImportDictList one = makeRecords(1);
    static const ImportDictList four = makeRecords(4);
    return pages == 1 ? one : four;
}

void BM_AssembleTextRuns(benchmark::State& state) {
    const ImportDictList& records = recordsAt(int(state.range(0)));
    size_t made = 0;
    for (auto _ : state) {
        // The page hands its records over; the copy is the benchmark's.
        state.PauseTiming();
        ImportDictList copy = records;
        state.ResumeTiming();
        made = assemblePDFTextRuns(std::move(copy)).size();
        benchmark::DoNotOptimize(made);
    }
    state.counters["records"] = double(records.size());
    state.counters["objects"] = double(made);
}

void BM_ReadTextRuns(benchmark::State& state) {
    const ImportDictList& records = recordsAt(int(state.range(0)));
    for (auto _ : state) {
        size_t read = 0;
        for (const ImportDict& r : records) read += pdfTextRunFromAnnotation(r).has_value();
        benchmark::DoNotOptimize(read);
    }
    state.counters["records"] = double(records.size());
}

}  // namespace

BENCHMARK(BM_AssembleTextRuns)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTextRuns)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
