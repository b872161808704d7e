// Reading the markup of a page of imported text: 5,000 spans as the PDF
// import writes them where the face changes within a line (an opening tag
// with the face's content id and name, about 70 bytes, a nested size span,
// two closing tags), parsed into runs and lines. The reference, in the same
// run, is a search for every tag's two brackets over the same bytes: the
// least any reading of the tags takes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "VeziDova/text/RunText.h"
#include "VeziDova/text/TextLayout.h"

namespace {

constexpr int kSpans = 5000;

std::string importedMarkup() {
    std::string out = "<span style=\"color:#000000\">";
    for (int i = 0; i < kSpans; ++i) {
        out += "x";
        out += "<span data-face=\"59c31790eaadc2bd\" data-face-name=\"CMSY10\">";
        out += "<span style=\"font-size:5.000pt\"> </span>";
        out += "\xe2\x88\xa9</span>";
    }
    out += "</span>";
    return out;
}

void BM_ParseImportedMarkup(benchmark::State& state) {
    const std::string markup = importedMarkup();
    TextLayout::Model model;
    model.html = markup;
    TextLayout::detail::RunText text;
    TextLayout::detail::SpanLines lines;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextLayout::detail::parseMarkupInto(model, markup, text, lines));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(markup.size()));
}
BENCHMARK(BM_ParseImportedMarkup)->Unit(benchmark::kMicrosecond);

void BM_Reference_FindEveryTagsBrackets(benchmark::State& state) {
    const std::string markup = importedMarkup();
    for (auto _ : state) {
        size_t tags = 0;
        const char* p = markup.data();
        const char* end = p + markup.size();
        while (const void* lt = std::memchr(p, '<', size_t(end - p))) {
            const void* gt = std::memchr(lt, '>', size_t(end - static_cast<const char*>(lt)));
            if (!gt) break;
            ++tags;
            p = static_cast<const char*>(gt) + 1;
        }
        benchmark::DoNotOptimize(tags);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(markup.size()));
}
BENCHMARK(BM_Reference_FindEveryTagsBrackets)->Unit(benchmark::kMicrosecond);

}  // namespace
