// The reading of a page's text arrays ahead of its run, on a page of paths:
// a 1.4 MB content stream of 40,000 closed five-point paths filled in lines
// (a form's shading of dots and bars), a title shown before them and a line
// of text after. The reading only needs the text operators and what sets
// their state, so most of the stream is passed over. The reference, in the
// same run, splits the same bytes into their white-space separated tokens,
// the least a reading that looks at every token does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFObj.h"
#include "VeziDova/import/pdf/PDFSetAdvances.h"

namespace {

constexpr int kPaths = 40000;

std::vector<uint8_t> pathPage() {
    std::string s = "0.1 w\nq 0 0 595 842 re W* n\nBT /F1 36 Tf 89.9 742.1 Td [(Ti)19(tle)]TJ ET\n0 0 0 rg\n";
    for (int k = 0; k < kPaths; ++k) {
        const double x = 50 + (k % 400) * 1.2, y = 100 + (k / 400) * 6.1;
        const std::string x0 = std::to_string(x).substr(0, 5), x1 = std::to_string(x + 0.1).substr(0, 5);
        const std::string y0 = std::to_string(y).substr(0, 5), y1 = std::to_string(y + 1.1).substr(0, 5);
        s += x0 + " " + y0 + " m\n" + x0 + " " + y1 + " l " + x1 + " " + y1 + " l " + x1 + " " + y0 + " l " + x0 +
             " " + y0 + " l h\n";
        if (k % 400 == 399) s += "f*\n";
    }
    s += "Q\nBT /F2 10 Tf 1 0 0 1 72 72 Tm 0.5 Tc (Signature) Tj ET\n";
    return std::vector<uint8_t>(s.begin(), s.end());
}

void BM_ScanTextArraysOfAPathPage(benchmark::State& state) {
    const PDFBytes content(pathPage());
    size_t arrays = 0;
    for (auto _ : state) {
        scanPDFShownArrays(content, [&](const PDFArray& items, const PDFShownTextState&) { arrays += items.size(); });
        benchmark::DoNotOptimize(arrays);
    }
    if (arrays == 0) state.SkipWithError("no text array was read");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.span().size()));
}
BENCHMARK(BM_ScanTextArraysOfAPathPage)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_Reference_SplitIntoTokens(benchmark::State& state) {
    const std::vector<uint8_t> bytes = pathPage();
    for (auto _ : state) {
        size_t tokens = 0;
        bool inToken = false;
        for (const uint8_t c : bytes) {
            const bool white = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
            tokens += !white && !inToken;
            inToken = !white;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Reference_SplitIntoTokens)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace
