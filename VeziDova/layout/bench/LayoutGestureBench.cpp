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
// BM_Targets measures all in one run and reports them as counters.

#include <benchmark/benchmark.h>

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

double seconds(const std::function<void()>& f, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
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

void BM_Targets(benchmark::State& state) {
    for (auto _ : state) {
        double rotate[2] = {}, resize[2] = {}, rotGesture[2] = {}, resGesture[2] = {};
        for (int s = 0; s < 2; ++s) {
            auto doc = scenarioDoc(s == 0 ? 1 : 10);
            const auto ids = memberIds();
            doc->beginGroupRotate(ids, 400, 300);
            int k = 0;
            rotate[s] = seconds([&] { doc->updateGroupRotate(1 + (k++ % kGestureUpdates)); }, 200);
            doc->endGroupRotate();
            doc->beginGroupResize("G");
            resize[s] = seconds([&] { doc->updateGroupResize(1, 1, 800 + (k++ % kGestureUpdates), 300, 780, 60, false); },
                                200);
            doc->endGroupResize();
            rotGesture[s] = seconds([&] { rotationGesture(*doc, ids); }, 20);
            resGesture[s] = seconds([&] { resizeGesture(*doc); }, 20);
        }
        auto doc = scenarioDoc(1);
        const std::vector<Annotation> start = memberCopies(*doc);
        std::vector<Annotation> out(start.size());
        int k = 0;
        const double reference = seconds([&] { referenceRotate(start, out, 1 + (k++ % kGestureUpdates)); }, 200);
        benchmark::DoNotOptimize(out.data());
        state.counters["rotateUpdateMs"] = rotate[0] * 1e3;
        state.counters["resizeUpdateMs"] = resize[0] * 1e3;
        state.counters["rotateGestureMs"] = rotGesture[0] * 1e3;
        state.counters["resizeGestureMs"] = resGesture[0] * 1e3;
        state.counters["rotateUpdateX10Ratio"] = rotate[1] / rotate[0];
        state.counters["resizeUpdateX10Ratio"] = resize[1] / resize[0];
        state.counters["rotateGestureX10Ratio"] = rotGesture[1] / rotGesture[0];
        state.counters["resizeGestureX10Ratio"] = resGesture[1] / resGesture[0];
        state.counters["referenceRotateMs"] = reference * 1e3;
        state.counters["rotateOverReference"] = rotate[0] / reference;
    }
}
BENCHMARK(BM_Targets)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace


