// The whole-page hit index on the densest page the click benchmarks use:
// 100,000 unfilled 2 × 2 rectangles with a 1-point stroke at
// (3·(i mod 300), 3·⌊i/300⌋). Each run clicks the same two points: one on a
// rectangle inside the cloud and one far outside it (where a plot item would
// lie). The reference, measured in the same run, is the plain loop that
// tests every shape from the top down. Targets on this machine: building the
// index and answering (cold) under 50 ms; a warm query, and a query after
// moving one shape in place, under 0.2 ms and at least 100 times faster
// than the reference.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/annot/tests/AnnotStoreFixtures.h"

namespace {

constexpr int kShapes = 100000;
constexpr double kInsideX = 451, kInsideY = 151;  // inside shape 50·300 + 150, near its neighbours
constexpr double kOutsideX = 5050, kOutsideY = 5050;

const std::vector<AnnotHitModel::HitShape>& shapes() {
    static const auto* s = [] {
        auto* out = new std::vector<AnnotHitModel::HitShape>();
        out->reserve(kShapes);
        for (int i = 0; i < kShapes; ++i) {
            AnnotStore::Shape r = annotfixtures::shape(AnnotTessellate::ShapeKind::rect, 3.0f * (i % 300),
                                                       3.0f * (i / 300), 2, 2);
            r.stroke = {0.2f, 0.2f, 0.2f, 1};
            r.strokeW = 4.0f / 3.0f;
            const std::string id = "a" + std::to_string(i);
            out->push_back(*AnnotHitModel::shapeFromRecord(id, annotfixtures::shapeRecord(id, r), std::nullopt));
        }
        return out;
    }();
    return *s;
}

// The reference: every shape tested from the top down, as without an index.
std::optional<AnnotHitModel::HitResult> testAll(const std::vector<AnnotHitModel::HitShape>& all,
                                                const std::vector<CGRect>& boxes, double x, double y) {
    for (size_t i = all.size(); i-- > 0;)
        if (AnnotHitModel::hitTest(all[i], boxes[i], x, y, 1)) return AnnotHitModel::HitResult{all[i].id, boxes[i]};
    return std::nullopt;
}

const std::vector<CGRect>& boxes() {
    static const auto* b = [] {
        auto* out = new std::vector<CGRect>();
        for (const auto& s : shapes()) out->push_back(AnnotHitModel::shapeBounds(s));
        return out;
    }();
    return *b;
}

// Every path must pick what testing every shape picks.
void expectInsideHit(const std::optional<AnnotHitModel::HitResult>& r) {
    static const std::optional<AnnotHitModel::HitResult> want = testAll(shapes(), boxes(), kInsideX, kInsideY);
    if (!want || !r || r->id != want->id) std::abort();
}

void BM_HitModelColdBuildAndQuery(benchmark::State& state) {
    const auto& all = shapes();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<AnnotHitModel::HitShape> copy = all;
        AnnotHitModel model;
        state.ResumeTiming();
        model.build(std::move(copy));
        expectInsideHit(model.hitAt(kInsideX, kInsideY, 1));
        benchmark::DoNotOptimize(model.hitAt(kOutsideX, kOutsideY, 1));
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HitModelColdBuildAndQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

AnnotHitModel& warmModel() {
    static AnnotHitModel* m = [] {
        auto* model = new AnnotHitModel();
        model->build(shapes());
        return model;
    }();
    return *m;
}

void BM_HitModelWarmQuery(benchmark::State& state) {
    const AnnotHitModel& model = warmModel();
    for (auto _ : state) {
        expectInsideHit(model.hitAt(kInsideX, kInsideY, 1));
        benchmark::DoNotOptimize(model.hitAt(kOutsideX, kOutsideY, 1));
    }
}
BENCHMARK(BM_HitModelWarmQuery)->Unit(benchmark::kMicrosecond);

void BM_HitModelMoveOneThenQuery(benchmark::State& state) {
    AnnotHitModel& model = warmModel();
    AnnotHitModel::HitShape moved = shapes()[7];
    int step = 0;
    for (auto _ : state) {
        moved.x = 2000 + (step++ % 2) * 10;
        if (!model.update({moved.id}, {moved})) std::abort();
        expectInsideHit(model.hitAt(kInsideX, kInsideY, 1));
        benchmark::DoNotOptimize(model.hitAt(kOutsideX, kOutsideY, 1));
    }
    if (!model.update({moved.id}, {shapes()[7]})) std::abort();
}
BENCHMARK(BM_HitModelMoveOneThenQuery)->Unit(benchmark::kMicrosecond);

void BM_ReferenceTestEveryShape(benchmark::State& state) {
    const auto& all = shapes();
    for (auto _ : state) {
        expectInsideHit(testAll(all, boxes(), kInsideX, kInsideY));
        benchmark::DoNotOptimize(testAll(all, boxes(), kOutsideX, kOutsideY));
    }
}
BENCHMARK(BM_ReferenceTestEveryShape)->Unit(benchmark::kMicrosecond);

}  // namespace
