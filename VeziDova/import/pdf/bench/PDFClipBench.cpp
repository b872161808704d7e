// Paths painted under a clip of many rings, inside nested forms, as
// datasheets draw their diagrams: eight forms each clip to the page and call
// the next; the innermost clips to 200 concave star-shaped rings and fills N
// small rectangles, each inside one star. The reference is the same page
// without the star clip, measured in the same run. Goal: the clipped page
// grows linearly with N (time per painted path flat from N = 2,000 to
// 8,000) and stays within 5× of the reference at every N.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

namespace {

constexpr int kForms = 8;
constexpr int kColumns = 20, kRows = 10;  // 200 stars
constexpr double kCell = 30;

std::string number(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// A star of 12 points around the centre of a cell: concave, so a path
// crossing it is cut by polygon intersection rather than convex clipping.
std::string star(int column, int row) {
    const double cx = 10 + (column + 0.5) * kCell, cy = 10 + (row + 0.5) * kCell;
    std::string s;
    for (int k = 0; k < 24; ++k) {
        const double a = k * std::numbers::pi / 12, r = (k % 2 ? 0.3 : 0.48) * kCell;
        s += number(cx + r * std::cos(a)) + " " + number(cy + r * std::sin(a)) + (k == 0 ? " m " : " l ");
    }
    return s + "h ";
}

std::string innermost(int paths, bool starClip) {
    std::string s;
    if (starClip) {
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) s += star(column, row);
        s += "W n\n";
    }
    // Small fills crossing the star edges of their cell, spread over the cells.
    for (int k = 0; k < paths; ++k) {
        const int cell = k % (kColumns * kRows), column = cell % kColumns, row = cell / kColumns;
        const double x = 10 + column * kCell + 6 + (k / 200 % 5), y = 10 + row * kCell + 6 + (k / 1000 % 5);
        s += "0.2 0.4 0.6 rg " + number(x) + " " + number(y) + " 12 9 re f\n";
    }
    return s;
}

std::shared_ptr<PDFDocument2> nestedFormsPage(int paths, bool starClip) {
    std::vector<std::pair<std::string, std::string>> streams{{"", "/F0 Do"}};
    for (int k = 0; k < kForms; ++k) {
        const std::string resources =
            k + 1 < kForms ? " /Resources << /XObject << /F0 " + std::to_string(6 + k) + " 0 R >> >>" : "";
        const std::string body =
            k + 1 < kForms ? "q 0 0 612 792 re W n 1 0 0 1 0.5 0.5 cm /F0 Do Q" : innermost(paths, starClip);
        streams.push_back({"/Subtype /Form /BBox [0 0 612 792]" + resources, body});
    }
    return pdfContentFixture("/MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /F0 5 0 R >> >>",
                             streams);
}

void run(benchmark::State& state, bool starClip) {
    const int paths = int(state.range(0));
    const auto doc = nestedFormsPage(paths, starClip);
    if (!doc) return state.SkipWithError("the page did not open");
    const PDFDict page = doc->pages().at(0);
    size_t objects = 0;
    for (auto _ : state) {
        const PDFPageContentResult r = convertPDFPageContent(*doc, page);
        objects = r.annots.size();
        benchmark::DoNotOptimize(objects);
    }
    state.counters["objects"] = double(objects);
    state.counters["per_path_us"] =
        benchmark::Counter(double(paths) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_PathsUnderManyRingClipInNestedForms(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_PathsUnderManyRingClipInNestedForms)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_Reference_SamePathsWithoutTheRingClip(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_Reference_SamePathsWithoutTheRingClip)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
