// The layout window's click on the densest page the click benchmarks use:
// 100,000 "rect" objects at (3·(i mod 300), 3·⌊i/300⌋), 2 × 2, a 1-point
// stroke. Each run clicks two points: one on a rectangle inside the cloud and
// one far outside it, where a plot item lies. A click is the grid index's
// candidates (page boxes from the render bounds), the exact test of each
// with its hit shape and the topmost pick.
//   cold         a fresh index: first build through the render bounds
//   warm         the index built
//   incremental  one object moved through the document first (the index
//                takes the change from the journal, no rebuild)
//   hitAt        the whole-page hit model from the page's store records:
//                build, and a warm query
// Reference, measured in the same run: a plain loop running the hit test on
// all 100,000 shapes from the top down. Targets on this machine: cold under
// 50 ms; warm, incremental and hitAt under 0.2 ms and at least 100 times
// faster than the reference.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/layout/AnnotBBoxIndex.h"
#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/layout/AnnotHitPick.h"
#include "VeziDova/annot/AnnotStore.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"

namespace {

constexpr int kObjects = 100000;
constexpr double kInsideX = 451, kInsideY = 151;  // on object 50·300 + 150 and near its neighbours
constexpr double kOutsideX = 5050, kOutsideY = 5050;

std::shared_ptr<LayoutDoc> makePage() {
    std::vector<Annotation> objects;
    objects.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        Annotation a;
        a.id = "a" + std::to_string(i);
        a.type = "rect";
        a.x = 3.0 * (i % 300);
        a.y = 3.0 * (i / 300);
        a.w = 2;
        a.h = 2;
        a.color = "#333333";
        a.size = 1.0;
        objects.push_back(std::move(a));
    }
    Layout page;
    page.setAnnotsList(std::move(objects));
    return LayoutDoc::make({page}, 0);
}

std::shared_ptr<const LayoutDoc> pageRef() {
    static const std::shared_ptr<const LayoutDoc> doc = makePage();
    return doc;
}

const SharedList<Annotation>& objects() { return pageRef()->activePage().annotsList(); }

// The reference: every object's hit shape tested from the top down.
struct Reference {
    std::vector<AnnotHitModel::HitShape> shapes;
    std::vector<CGRect> boxes;

    const AnnotHitModel::HitShape* testAll(double x, double y) const {
        for (size_t i = shapes.size(); i-- > 0;)
            if (AnnotHitModel::hitTest(shapes[i], boxes[i], x, y, 1)) return &shapes[i];
        return nullptr;
    }
};

const Reference& reference() {
    static const Reference* r = [] {
        auto* out = new Reference();
        for (const Annotation& a : objects()) {
            out->shapes.push_back(*AnnotHitModel::hitShape(a));
            const AnnotBBoxIndex::Box b = *AnnotBBoxIndex::layoutBounds(a);
            out->boxes.emplace_back(b.x, b.y, std::max<double>(b.width, 1), std::max<double>(b.height, 1));
        }
        return out;
    }();
    return *r;
}

// What every path must pick at the inside point.
const std::string& insideId() {
    static const std::string id = [] {
        const AnnotHitModel::HitShape* s = reference().testAll(kInsideX, kInsideY);
        if (!s) std::abort();
        return s->id;
    }();
    return id;
}

// Both clicks; the inside one must pick the object every path picks.
void clickBoth(AnnotBBoxIndex& index, const std::shared_ptr<const LayoutDoc>& doc) {
    const AnnotHitPick::Pick inside = AnnotHitPick::click(index, doc, doc->activePage().annotsList(), kInsideX, kInsideY, 1);
    if (!inside.winner || doc->activePage().annotsList()[*inside.winner].id != insideId()) std::abort();
    const AnnotHitPick::Pick outside =
        AnnotHitPick::click(index, doc, doc->activePage().annotsList(), kOutsideX, kOutsideY, 1);
    if (outside.winner) std::abort();
}

void BM_ClickCold(benchmark::State& state) {
    const std::shared_ptr<const LayoutDoc> doc = pageRef();
    AnnotBBoxIndex index;
    for (auto _ : state) {
        index.invalidate();
        clickBoth(index, doc);
    }
}
BENCHMARK(BM_ClickCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClickWarm(benchmark::State& state) {
    const std::shared_ptr<const LayoutDoc> doc = pageRef();
    AnnotBBoxIndex index;
    clickBoth(index, doc);
    for (auto _ : state) clickBoth(index, doc);
    if (index.lastSyncWasFullRebuild()) std::abort();
}
BENCHMARK(BM_ClickWarm)->Unit(benchmark::kMicrosecond);

void BM_ClickAfterMovingOne(benchmark::State& state) {
    std::shared_ptr<LayoutDoc> doc = makePage();
    AnnotBBoxIndex index;
    clickBoth(index, doc);
    const std::string id = "a7";
    const int64_t slot = *doc->annotationSlot(id);
    int step = 0;
    int64_t rebuilds = 0;
    for (auto _ : state) {
        // Moves within the budget of the overlay stay incremental; the budget
        // is 12,500 placements here, 4 a move.
        const double x = 2000 + (step++ % 2) * 10;
        doc->updateAnnotation(slot, id, std::vector<std::string>{id}, [&](Annotation& a) { a.x = x; });
        clickBoth(index, doc);
        rebuilds += index.lastSyncWasFullRebuild();
    }
    state.counters["rebuilds"] = static_cast<double>(rebuilds);
}
BENCHMARK(BM_ClickAfterMovingOne)->Unit(benchmark::kMicrosecond);

const AnnotStore& store() {
    static const AnnotStore* s = [] {
        auto* out = new AnnotStore();
        out->apply(LayoutRender::storeRecords(objects()), {});
        return out;
    }();
    return *s;
}

std::vector<std::string> ids() {
    std::vector<std::string> out;
    out.reserve(kObjects);
    for (const Annotation& a : objects()) out.push_back(*a.id);
    return out;
}

void hitAtBoth(const AnnotHitModel& model) {
    const std::optional<AnnotHitModel::HitResult> r = model.hitAt(kInsideX, kInsideY, 1);
    if (!r || r->id != insideId()) std::abort();
    if (model.hitAt(kOutsideX, kOutsideY, 1)) std::abort();
}

void BM_HitModelBuild(benchmark::State& state) {
    const std::vector<AnnotHitModel::HitShape> shapes = AnnotHitModel::shapesFromStore(ids(), store());
    for (auto _ : state) {
        AnnotHitModel model;
        model.build(shapes);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_HitModelBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HitModelHitAt(benchmark::State& state) {
    AnnotHitModel model;
    model.build(AnnotHitModel::shapesFromStore(ids(), store()));
    for (auto _ : state) hitAtBoth(model);
}
BENCHMARK(BM_HitModelHitAt)->Unit(benchmark::kMicrosecond);

void BM_ReferencePlainHitTestLoop(benchmark::State& state) {
    const Reference& ref = reference();
    for (auto _ : state) {
        const AnnotHitModel::HitShape* in = ref.testAll(kInsideX, kInsideY);
        if (!in || in->id != insideId()) std::abort();
        if (ref.testAll(kOutsideX, kOutsideY)) std::abort();
    }
}
BENCHMARK(BM_ReferencePlainHitTestLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
