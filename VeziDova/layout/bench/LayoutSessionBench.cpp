// Live previews of the adjust sessions on a crowded page: 3,000 mixed objects
// (texts, four-point polygons and rectangles on a 13-pixel grid, as the
// annotation drag scenario lays them out) and the same page ten times over.
// 100 objects take part; each iteration is one colour preview or one opacity
// preview. The reference, measured in the same run, applies the same
// mutation to plain copies of the 100 objects in one loop: the arithmetic
// without the document's bookkeeping.
//
// Targets: each preview under 0.5 ms; the ×10 page within 1.5× of the plain
// page (a preview touches only its participants, so it must not grow with
// the page). BM_Targets reports both as counters.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/bench/DragScenarioPage.h"

namespace {

constexpr int kParticipants = 100;

Layout crowdedPage(int count) {
    std::vector<Annotation> annots;
    annots.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) annots.push_back(dragScenarioObject(i));
    Layout page;
    page.annots = SharedList<Annotation>(std::move(annots));
    return page;
}

// Every 30th object of the first 3,000: a spread-out selection, the same on
// both page sizes.
std::vector<std::string> participants() {
    std::vector<std::string> ids;
    for (int i = 0; i < kParticipants; ++i) ids.push_back("a" + std::to_string(i * 30 + 1));
    return ids;
}

const char* colorFor(int64_t k) { return k % 2 ? "#ff0000" : "#00ff00"; }

struct Doc {
    explicit Doc(int count) : doc({crowdedPage(count)}, 0) { doc.setSelection(participants(), false); }
    LayoutDoc doc;
};

// Mean microseconds per call of f over n calls.
template <class F>
double meanMicros(int n, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < n; ++k) f(k);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
}

double colorPreviewMicros(int pageSize, int n) {
    Doc d(pageSize);
    d.doc.beginColorAdjust("fill");
    const double t = meanMicros(n, [&](int k) { d.doc.updateColorAdjust(colorFor(k)); });
    d.doc.cancelColorAdjust();
    return t;
}

double opacityPreviewMicros(int pageSize, int n) {
    Doc d(pageSize);
    d.doc.beginOpacityAdjust();
    const double t = meanMicros(n, [&](int k) { d.doc.updateOpacityAdjust(static_cast<double>(k % 100)); });
    d.doc.cancelOpacityAdjust();
    return t;
}

// The same mutations on plain copies of the participants.
std::vector<Annotation> plainCopies() {
    Doc d(3000);
    return d.doc.selectedAnnotationsInOrder();
}

double referenceMicros(int n) {
    std::vector<Annotation> copies = plainCopies();
    return meanMicros(n, [&](int k) {
        for (Annotation& a : copies) {
            a.fillColor = colorFor(k);
            a.fillGradient.reset();
        }
        benchmark::DoNotOptimize(copies.data());
    });
}

void BM_ColorPreview(benchmark::State& state) {
    Doc d(static_cast<int>(state.range(0)));
    d.doc.beginColorAdjust("fill");
    int64_t k = 0;
    for (auto _ : state) d.doc.updateColorAdjust(colorFor(k++));
}
BENCHMARK(BM_ColorPreview)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_OpacityPreview(benchmark::State& state) {
    Doc d(static_cast<int>(state.range(0)));
    d.doc.beginOpacityAdjust();
    int64_t k = 0;
    for (auto _ : state) d.doc.updateOpacityAdjust(static_cast<double>(k++ % 100));
}
BENCHMARK(BM_OpacityPreview)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_ReferencePlainCopies(benchmark::State& state) {
    std::vector<Annotation> copies = plainCopies();
    int64_t k = 0;
    for (auto _ : state) {
        for (Annotation& a : copies) {
            a.fillColor = colorFor(k);
            a.fillGradient.reset();
        }
        ++k;
        benchmark::DoNotOptimize(copies.data());
    }
}
BENCHMARK(BM_ReferencePlainCopies)->Unit(benchmark::kMicrosecond);

// All targets in one run: previews in microseconds, the ×10 over ×1 ratios
// and the cost over the plain reference.
void BM_Targets(benchmark::State& state) {
    constexpr int n = 400;
    for (auto _ : state) {
        const double color1 = colorPreviewMicros(3000, n), color10 = colorPreviewMicros(30000, n);
        const double opacity1 = opacityPreviewMicros(3000, n), opacity10 = opacityPreviewMicros(30000, n);
        const double reference = referenceMicros(n);
        state.counters["color_us"] = color1;
        state.counters["color_x10_us"] = color10;
        state.counters["opacity_us"] = opacity1;
        state.counters["opacity_x10_us"] = opacity10;
        state.counters["reference_us"] = reference;
        state.counters["color_x10_ratio"] = color10 / color1;
        state.counters["opacity_x10_ratio"] = opacity10 / opacity1;
        state.counters["color_over_reference"] = color1 / reference;
    }
}
BENCHMARK(BM_Targets)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
