// Group gestures on the page of the annotation drag test: 3,000 objects (texts
// "T<i>" of 10 pt, 10 × 10 polygons and rectangles, in a 60-wide grid of 13
// pixel steps) and the same page ten times over (30,000). The first 200
// objects are selected and grouped.
//
// Measured: one update of a group rotation and of a group resize of the 200
// members, and a whole gesture (the window's undo step, begin, 20 updates,
// end). Reference, in the same run: the same arithmetic on plain copies of
// the members in one loop, without the document's write path.
//
// Targets: each update under 0.5 ms; a gesture under 16.7 ms (one frame at
// 60 Hz); on the ×10 page each within 1.5× of the 3,000-object page.
// BM_Targets measures all in one run, as medians with both pages in the same
// rounds, and reports them as counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <unordered_set>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/bench/DragScenarioPage.h"

namespace {

constexpr int kScenarioObjects = 3000;
constexpr int kMembers = 200;
constexpr int kGestureUpdates = 20;

Annotation scenarioObject(int i) {
    Annotation a = dragScenarioObject(i);
    if (i < kMembers) a.groupId = "G";
    return a;
}

std::unique_ptr<LayoutDoc> scenarioDoc(int scale) {
    std::vector<Annotation> annots;
    annots.reserve(size_t(kScenarioObjects) * size_t(scale));
    for (int i = 0; i < kScenarioObjects * scale; ++i) annots.push_back(scenarioObject(i));
    Layout page;
    page.annots = SharedList<Annotation>(std::move(annots));
    auto doc = std::make_unique<LayoutDoc>(std::vector<Layout>{page}, 0);
    std::vector<std::string> ids;
    for (int i = 0; i < kMembers; ++i) ids.push_back("a" + std::to_string(i + 1));
    doc->setSelection(ids, false);
    return doc;
}

std::unordered_set<std::string> memberIds() {
    std::unordered_set<std::string> ids;
    for (int i = 0; i < kMembers; ++i) ids.insert("a" + std::to_string(i + 1));
    return ids;
}

// The reference: each member turned about the centre from its start copy,
// written into a plain vector of copies.
void referenceRotate(const std::vector<Annotation>& start, std::vector<Annotation>& out, double degrees) {
    const double t = degrees * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
    for (size_t i = 0; i < start.size(); ++i) {
        Annotation a = start[i];
        auto turn = [&](double& x, double& y) {
            const double dx = x - 400, dy = y - 300;
            x = 400 + dx * c - dy * s;
            y = 300 + dx * s + dy * c;
        };
        if (a.points) {
            for (auto& p : *a.points) turn(p[0], p[1]);
        } else {
            double x = a.x.value_or(0), y = a.y.value_or(0);
            turn(x, y);
            a.x = x, a.y = y;
        }
        a.rotation = a.rotation.value_or(0) + degrees;
        out[i] = std::move(a);
    }
}

std::vector<Annotation> memberCopies(const LayoutDoc& doc) {
    const auto& list = doc.activePage().annotsList();
    return std::vector<Annotation>(list.begin(), list.begin() + kMembers);
}

void BM_GroupRotateUpdate(benchmark::State& state) {
    auto doc = scenarioDoc(int(state.range(0)));
    doc->beginGroupRotate(memberIds(), 400, 300);
    int k = 0;
    for (auto _ : state) doc->updateGroupRotate(1 + (k++ % kGestureUpdates));
}
BENCHMARK(BM_GroupRotateUpdate)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_GroupResizeUpdate(benchmark::State& state) {
    auto doc = scenarioDoc(int(state.range(0)));
    doc->beginGroupResize("G");
    int k = 0;
    for (auto _ : state) doc->updateGroupResize(1, 1, 800 + (k++ % kGestureUpdates), 300, 780, 60, false);
}
BENCHMARK(BM_GroupResizeUpdate)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void rotationGesture(LayoutDoc& doc, const std::unordered_set<std::string>& ids) {
    doc.pushUndo();
    doc.beginGroupRotate(ids, 400, 300);
    for (int k = 1; k <= kGestureUpdates; ++k) doc.updateGroupRotate(k);
    doc.endGroupRotate();
}

void resizeGesture(LayoutDoc& doc) {
    doc.pushUndo();
    doc.beginGroupResize("G");
    for (int k = 1; k <= kGestureUpdates; ++k) doc.updateGroupResize(1, 1, 790 + k, 100 + k, 790, 100, false);
    doc.endGroupResize();
}

void BM_RotationGesture(benchmark::State& state) {
    auto doc = scenarioDoc(int(state.range(0)));
    const auto ids = memberIds();
    for (auto _ : state) rotationGesture(*doc, ids);
}
BENCHMARK(BM_RotationGesture)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ResizeGesture(benchmark::State& state) {
    auto doc = scenarioDoc(int(state.range(0)));
    for (auto _ : state) resizeGesture(*doc);
}
BENCHMARK(BM_ResizeGesture)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ReferencePlainRotate(benchmark::State& state) {
    auto doc = scenarioDoc(1);
    const std::vector<Annotation> start = memberCopies(*doc);
    std::vector<Annotation> out(start.size());
    int k = 0;
    for (auto _ : state) {
        referenceRotate(start, out, 1 + (k++ % kGestureUpdates));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ReferencePlainRotate)->Unit(benchmark::kMicrosecond);

double median(std::vector<double> v) {
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    return v[mid];
}

double secondsOnce(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each figure is the median of many single timings, taken in rounds that
// visit both pages, in turn first, so that a burst of load on the shared
// machine or a drift of the clock speed falls on both alike. A first round
// per page is left out: it fills the undo history and the page's caches.
void BM_Targets(benchmark::State& state) {
    constexpr int kRounds = 41;
    constexpr int kGesturesPerRound = 2;
    for (auto _ : state) {
        std::unique_ptr<LayoutDoc> docs[2] = {scenarioDoc(1), scenarioDoc(10)};
        const auto ids = memberIds();
        std::vector<double> rotate[2], resize[2], rotGesture[2], resGesture[2], reference;
        auto round = [&](int s, bool keep) {
            LayoutDoc& doc = *docs[s];
            doc.beginGroupRotate(ids, 400, 300);
            for (int k = 1; k <= kGestureUpdates; ++k) {
                const double t = secondsOnce([&] { doc.updateGroupRotate(k); });
                if (keep) rotate[s].push_back(t);
            }
            doc.endGroupRotate();
            doc.beginGroupResize("G");
            for (int k = 1; k <= kGestureUpdates; ++k) {
                const double t = secondsOnce([&] { doc.updateGroupResize(1, 1, 800 + k, 300, 780, 60, false); });
                if (keep) resize[s].push_back(t);
            }
            doc.endGroupResize();
            for (int g = 0; g < kGesturesPerRound; ++g) {
                const double r = secondsOnce([&] { rotationGesture(doc, ids); });
                const double z = secondsOnce([&] { resizeGesture(doc); });
                if (!keep) continue;
                rotGesture[s].push_back(r);
                resGesture[s].push_back(z);
            }
        };
        const std::vector<Annotation> start = memberCopies(*docs[0]);
        std::vector<Annotation> out(start.size());
        for (int r = 0; r <= kRounds; ++r) {
            for (int j = 0; j < 2; ++j) round((r + j) % 2, r > 0);
            for (int k = 1; k <= kGestureUpdates; ++k) {
                const double t = secondsOnce([&] { referenceRotate(start, out, k); });
                if (r > 0) reference.push_back(t);
            }
            benchmark::DoNotOptimize(out.data());
        }
        const double rotateMs[2] = {median(rotate[0]) * 1e3, median(rotate[1]) * 1e3};
        const double resizeMs[2] = {median(resize[0]) * 1e3, median(resize[1]) * 1e3};
        const double rotGestureMs[2] = {median(rotGesture[0]) * 1e3, median(rotGesture[1]) * 1e3};
        const double resGestureMs[2] = {median(resGesture[0]) * 1e3, median(resGesture[1]) * 1e3};
        const double referenceMs = median(reference) * 1e3;
        state.counters["rotateUpdateMs"] = rotateMs[0];
        state.counters["resizeUpdateMs"] = resizeMs[0];
        state.counters["rotateGestureMs"] = rotGestureMs[0];
        state.counters["resizeGestureMs"] = resGestureMs[0];
        state.counters["rotateUpdateX10Ms"] = rotateMs[1];
        state.counters["resizeUpdateX10Ms"] = resizeMs[1];
        state.counters["rotateGestureX10Ms"] = rotGestureMs[1];
        state.counters["resizeGestureX10Ms"] = resGestureMs[1];
        state.counters["rotateUpdateX10Ratio"] = rotateMs[1] / rotateMs[0];
        state.counters["resizeUpdateX10Ratio"] = resizeMs[1] / resizeMs[0];
        state.counters["rotateGestureX10Ratio"] = rotGestureMs[1] / rotGestureMs[0];
        state.counters["resizeGestureX10Ratio"] = resGestureMs[1] / resGestureMs[0];
        state.counters["referenceRotateMs"] = referenceMs;
        state.counters["rotateOverReference"] = rotateMs[0] / referenceMs;
    }
}
BENCHMARK(BM_Targets)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace


