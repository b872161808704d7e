// The layout document on a large page: 10,000 objects (rectangles, 20-point
// polygons, Bézier paths, 500 texts and 8 images of 4 MB each) and 200 plot
// items. The reference, measured in the same run, is one deep copy of the
// page (every object and every image byte copied), which is what an undo step
// or a drag would cost if pages were plain values.
//
// Targets: an undo step (pushUndo) at least 1,000× faster than the deep copy;
// a move of a 20-object drag (one of them an image, the first move after an
// undo step, which copies the object list) and an undo at least 50× faster;
// over 1,000 cycles of an undo step and a 5-move drag, with an undo and a
// redo every tenth cycle, the live heap after cycle 1,000 within 1 % of the
// live heap after cycle 100, and the 30-step history holding less than 15 %
// of one deep copy; storeRecords of the page at least 3× faster than its
// serial loop (the plain storeRecord loop into a vector). BM_Targets
// measures all of them in one run and reports the ratios as counters, with
// the batch form's times split for 1, 2, 4 and 8 processors beside them, and
// both forms' times split into building the records and dropping them.
// Two references take the same turns, split as the batch is: an arithmetic
// loop of about the serial loop's length that touches no memory
// (idealLoopSpeedup) and a pass that only touches the memory the conversion
// touches (memoryPassSpeedup), each against itself on one processor: what
// this machine gives a loop of that length, and that traffic, at the moment.
// Heap bytes are read from the allocator's statistics (bytes in use in every
// arena, large mapped blocks included).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "base/SystemFacts.h"
#include "testsupport/BenchIdealLoop.h"
#include "testsupport/BenchProcessors.h"

namespace {

// Bytes the program holds on the heap now, small blocks and mapped large
// ones alike, over all malloc arenas.
int64_t liveHeapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

}  // namespace

namespace {

constexpr int kObjects = 10000;
constexpr int kTexts = 500;
constexpr int kImages = 8;
constexpr int kPlotItems = 200;
constexpr size_t kImageBytes = size_t(4) << 20;

Layout bigPage() {
    std::vector<Annotation> annots;
    annots.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        Annotation a;
        a.id = "a" + std::to_string(i + 1);
        const double x = (i % 100) * 8.0, y = (i / 100) * 11.0;
        a.color = "#336699";
        a.size = 1;
        if (i < kImages) {
            a.type = "image";
            a.x = x;
            a.y = y;
            a.w = 100;
            a.h = 80;
            a.dataUrl = "data:image/png;base64," + std::string(kImageBytes, char('A' + i));
        } else if (i < kImages + kTexts) {
            a.type = "text";
            a.x = x;
            a.y = y;
            a.text = "Sample text " + std::to_string(i);
        } else if (i % 3 == 0) {
            a.type = "rect";
            a.x = x;
            a.y = y;
            a.w = 6;
            a.h = 9;
            a.fillColor = "#ffcc00";
        } else if (i % 3 == 1) {
            a.type = "polygon";
            a.closed = true;
            std::vector<std::vector<double>> pts;
            for (int k = 0; k < 20; ++k) pts.push_back({x + (k % 5), y + k * 0.4});
            a.points = std::move(pts);
        } else {
            a.type = "bezier";
            a.commands = std::vector<BezierCmd2>{{std::string("M"), x, y, {}, {}, {}, {}},
                                                 {std::string("C"), x + 6, y, x + 2, y - 3, x + 4, y + 3},
                                                 {std::string("L"), x + 6, y + 8, {}, {}, {}, {}}};
        }
        annots.push_back(std::move(a));
    }
    std::vector<PlotItem> items;
    for (int i = 0; i < kPlotItems; ++i) {
        PlotItem p;
        p.id = "L" + std::to_string(i + 1);
        p.x = i * 3.0;
        p.y = 900;
        p.w = 100;
        p.h = 80;
        items.push_back(std::move(p));
    }
    Layout page;
    page.id = "lay1";
    page.annots = SharedList<Annotation>(std::move(annots));
    page.items = SharedList<PlotItem>(std::move(items));
    return page;
}

// What a page copy costs when nothing is shared: every object copied, image
// bytes included.
struct DeepPage {
    std::vector<Annotation> annots;
    std::vector<PlotItem> items;
};

DeepPage deepCopy(const Layout& page) {
    DeepPage d;
    d.annots.reserve(page.annotsList().size());
    for (const Annotation& a : page.annotsList()) {
        Annotation c = a;
        if (a.dataUrl) c.dataUrl = SharedText(std::string(a.dataUrl->str()));
        d.annots.push_back(std::move(c));
    }
    d.items = page.itemsList().toVector();
    return d;
}

std::unique_ptr<LayoutDoc> bigDoc() {
    auto doc = std::make_unique<LayoutDoc>(std::vector<Layout>{bigPage()}, 0);
    doc->fontRegistrar = nullptr;
    std::vector<std::string> selection{"a1"};  // the first image
    for (int i = 0; i < 19; ++i) selection.push_back("a" + std::to_string(1000 + i * 37));
    doc->setSelection(selection, false);
    return doc;
}

// One cycle of the editing session the targets describe.
void cycle(LayoutDoc& doc, int n) {
    doc.pushUndo();
    doc.beginDragSnapshot();
    for (int m = 1; m <= 5; ++m) doc.dragSelection(m * 2.0, (n % 3) * 1.0);
    if (n % 10 == 0) {
        doc.undo();
        doc.redo();
        // An undo clears the selection; the session reselects as the user would.
        doc.setSelection({"a1", "a1000", "a1037", "a1074", "a1111", "a1148", "a1185", "a1222", "a1259", "a1296",
                          "a1333", "a1370", "a1407", "a1444", "a1481", "a1518", "a1555", "a1592", "a1629", "a1666"},
                         false);
    }
}

double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

template <class F>
double seconds(F&& f) {
    const auto a = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// One timed run after an untimed one of the same work.
template <class F>
double settledSeconds(F&& f) {
    f();
    return seconds(f);
}

template <class F>
double medianSeconds(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(seconds(f));
    return median(std::move(t));
}

void BM_ReferenceDeepCopy(benchmark::State& state) {
    const auto doc = bigDoc();
    for (auto _ : state) {
        DeepPage d = deepCopy(doc->activePage());
        benchmark::DoNotOptimize(d.annots.data());
    }
}
BENCHMARK(BM_ReferenceDeepCopy)->Unit(benchmark::kMillisecond);

void BM_PushUndo(benchmark::State& state) {
    const auto doc = bigDoc();
    for (auto _ : state) doc->pushUndo();
}
BENCHMARK(BM_PushUndo)->Unit(benchmark::kMicrosecond);

// The first move after an undo step: the object list is copied (pointers
// only) and the 20 moved objects written.
void BM_DragMoveAfterUndoStep(benchmark::State& state) {
    const auto doc = bigDoc();
    doc->beginDragSnapshot();
    double dx = 0;
    for (auto _ : state) {
        doc->pushUndo();
        doc->dragSelection(dx += 1, 0);
    }
}
BENCHMARK(BM_DragMoveAfterUndoStep)->Unit(benchmark::kMicrosecond);

void BM_UndoRedo(benchmark::State& state) {
    const auto doc = bigDoc();
    doc->beginDragSnapshot();
    for (int i = 0; i < 30; ++i) {
        doc->pushUndo();
        doc->dragSelection(i, 0);
    }
    for (auto _ : state) {
        doc->undo();
        doc->redo();
    }
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMicrosecond);

// The reference: the plain loop over the page, one storeRecord call per
// object into a vector.
std::vector<LayoutRender::Record> serialRecords(const SharedList<Annotation>& objects) {
    std::vector<LayoutRender::Record> out;
    out.reserve(objects.size());
    for (const Annotation& a : objects)
        if (auto r = LayoutRender::storeRecord(a)) out.push_back(std::move(*r));
    return out;
}

// The conversion's memory traffic without its work: for each object, one
// read per cache line of the fields a record reads, its points and path
// commands, and a record's worth of bytes written into a slot of `out`.
// Split like the batch, its one-part time over its time in parts is what
// the memory system gives a pass over the page.
constexpr size_t kRecordBytes = sizeof(LayoutRender::Record);

double memoryPass(const SharedList<Annotation>& objects, size_t from, size_t to, unsigned char* out) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        const Annotation& a = objects[i];
        const auto* const first = reinterpret_cast<const volatile unsigned char*>(&a);
        const auto* const last = reinterpret_cast<const volatile unsigned char*>(&a.fillGradient + 1);
        for (const volatile unsigned char* p = first; p < last; p += 64) sum += *p;
        if (a.points)
            for (const auto& pt : *a.points)
                if (pt.size() >= 2) sum += pt[0] + pt[1];
        if (a.commands)
            for (const BezierCmd2& c : *a.commands) sum += c.x.value_or(0) + c.y.value_or(0) + c.x2.value_or(0);
        std::memset(out + i * kRecordBytes, int(i), kRecordBytes);
    }
    return sum;
}

// The pass over the whole page, split as `plan` says.
void memoryPassSplit(const SharedList<Annotation>& objects, const LayoutRender::ChunkPlan& plan,
                     std::vector<unsigned char>& out) {
    const size_t n = objects.size();
    benchsupport::runSplit(plan.chunks, [&](size_t k) {
        const size_t from = std::min(n, k * plan.chunkSize), to = std::min(n, from + plan.chunkSize);
        benchmark::DoNotOptimize(memoryPass(objects, from, to, out.data()));
    });
}

void BM_StoreRecords(benchmark::State& state) {
    const auto doc = bigDoc();
    for (auto _ : state) benchmark::DoNotOptimize(LayoutRender::storeRecords(doc->activePage().annotsList()).data());
}
// CPU time of the whole process: CPU / Time is the parallelism the run had
// on the machine.
BENCHMARK(BM_StoreRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The batch form split for 1, 2, 4 and 8 processors (1 is its own serial
// path), for the scaling.
void BM_StoreRecordsOnProcessors(benchmark::State& state) {
    const auto doc = bigDoc();
    const auto processors = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(LayoutRender::storeRecords(doc->activePage().annotsList(), processors).data());
}
BENCHMARK(BM_StoreRecordsOnProcessors)
    ->Apply(benchsupport::processorCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_ReferenceStoreRecordsSerial(benchmark::State& state) {
    const auto doc = bigDoc();
    for (auto _ : state) benchmark::DoNotOptimize(serialRecords(doc->activePage().annotsList()).data());
}
BENCHMARK(BM_ReferenceStoreRecordsSerial)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ideal loop of BM_Targets on its own, whole and in 8 parts.
void BM_ReferenceIdealLoop(benchmark::State& state) {
    const auto parts = static_cast<size_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(benchsupport::idealLoopSeconds(parts));
}
BENCHMARK(BM_ReferenceIdealLoop)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every target in one run, as ratios.
void BM_Targets(benchmark::State& state) {
    for (auto _ : state) {
        const auto doc = bigDoc();
        const double copy = medianSeconds(5, [&] {
            DeepPage d = deepCopy(doc->activePage());
            benchmark::DoNotOptimize(d.annots.data());
        });
        const double push = medianSeconds(2001, [&] { doc->pushUndo(); }) ;
        doc->beginDragSnapshot();
        double dx = 0;
        const double move = medianSeconds(201, [&] {
            doc->pushUndo();
            doc->dragSelection(dx += 1, 0);
        }) - push;
        const double undo = medianSeconds(201, [&] {
            doc->undo();
            doc->redo();
        }) / 2;

        // The editing session, with the live heap counted.
        const auto session = bigDoc();
        int64_t at100 = 0, at1000 = 0;
        for (int n = 1; n <= 1000; ++n) {
            cycle(*session, n);
            if (n == 100) at100 = liveHeapBytes();
            if (n == 1000) at1000 = liveHeapBytes();
        }
        const int64_t withHistory = liveHeapBytes();
        session->clearUndoHistory();
        const int64_t history = withHistory - liveHeapBytes();
        const int64_t beforeCopy = liveHeapBytes();
        int64_t copyBytes = 0;
        {
            DeepPage d = deepCopy(session->activePage());
            copyBytes = liveHeapBytes() - beforeCopy;
            benchmark::DoNotOptimize(d.annots.data());
        }

        // The batch form and its reference take turns, so that load on the
        // machine falls on both alike; a result is dropped inside its run.
        // Each timed run follows an untimed run of the same form, so that
        // neither is timed in the state the other leaves behind (the page's
        // objects in other cores' caches, free blocks in other threads'
        // arenas); in plain turns every batch run would follow a batch run
        // and every loop run a batch run.
        // The two references take their turns with them.
        const SharedList<Annotation>& objects = doc->activePage().annotsList();
        const LayoutRender::ChunkPlan plan = LayoutRender::storeRecordChunks(objects.size(), base::processorCount());
        const LayoutRender::ChunkPlan whole{1, objects.size()};
        std::vector<double> parallelRuns, serialRuns, onProcessors[4], idealRuns, idealSerialRuns, memoryRuns,
            memorySerialRuns;
        std::vector<unsigned char> memoryOut(objects.size() * kRecordBytes);
        for (int run = 0; run < 31; ++run) {
            parallelRuns.push_back(
                settledSeconds([&] { benchmark::DoNotOptimize(LayoutRender::storeRecords(objects).data()); }));
            serialRuns.push_back(settledSeconds([&] { benchmark::DoNotOptimize(serialRecords(objects).data()); }));
            for (size_t k = 0; k < 4; ++k)
                onProcessors[k].push_back(settledSeconds([&] {
                    benchmark::DoNotOptimize(LayoutRender::storeRecords(objects, size_t(1) << k).data());
                }));
            idealRuns.push_back(settledSeconds([&] { benchsupport::idealLoopSeconds(plan.chunks); }));
            idealSerialRuns.push_back(settledSeconds([&] { benchsupport::idealLoopSeconds(1); }));
            memoryRuns.push_back(settledSeconds([&] { memoryPassSplit(objects, plan, memoryOut); }));
            memorySerialRuns.push_back(settledSeconds([&] { memoryPassSplit(objects, whole, memoryOut); }));
        }
        const double records = median(parallelRuns), recordsSerial = median(serialRuns);

        // The same two split into building the records and dropping them.
        std::vector<double> buildParallel, dropParallel, buildSerial, dropSerial;
        for (int run = 0; run < 15; ++run) {
            {
                LayoutRender::RecordList warm = LayoutRender::storeRecords(objects);
            }
            std::optional<LayoutRender::RecordList> list;
            buildParallel.push_back(seconds([&] { list.emplace(LayoutRender::storeRecords(objects)); }));
            dropParallel.push_back(seconds([&] { list.reset(); }));
            {
                std::vector<LayoutRender::Record> warm = serialRecords(objects);
            }
            std::optional<std::vector<LayoutRender::Record>> plain;
            buildSerial.push_back(seconds([&] { plain.emplace(serialRecords(objects)); }));
            dropSerial.push_back(seconds([&] { plain.reset(); }));
        }

        state.counters["pushUndoSpeedup"] = copy / push;
        state.counters["dragMoveSpeedup"] = copy / move;
        state.counters["undoSpeedup"] = copy / undo;
        state.counters["heapDriftPct"] = 100.0 * double(at1000 - at100) / double(at100);
        state.counters["historyPctOfCopy"] = 100.0 * double(history) / double(copyBytes);
        state.counters["storeRecordsSpeedup"] = recordsSerial / records;
        state.counters["idealLoopSpeedup"] = median(idealSerialRuns) / median(idealRuns);
        state.counters["idealLoopChunks"] = double(plan.chunks);
        state.counters["idealLoopMs"] = median(idealRuns) * 1e3;
        state.counters["memoryPassSpeedup"] = median(memorySerialRuns) / median(memoryRuns);
        state.counters["memoryPassMs"] = median(memoryRuns) * 1e3;
        state.counters["memoryPassSerialMs"] = median(memorySerialRuns) * 1e3;
        state.counters["idealLoopSerialMs"] = median(idealSerialRuns) * 1e3;
        state.counters["storeRecordsMs"] = records * 1e3;
        state.counters["storeRecordsSerialMs"] = recordsSerial * 1e3;
        state.counters["storeRecordsBuildMs"] = median(buildParallel) * 1e3;
        state.counters["storeRecordsDropMs"] = median(dropParallel) * 1e3;
        state.counters["storeRecordsSerialBuildMs"] = median(buildSerial) * 1e3;
        state.counters["storeRecordsSerialDropMs"] = median(dropSerial) * 1e3;
        for (size_t k = 0; k < 4; ++k)
            state.counters["storeRecordsMsOn" + std::to_string(1 << k)] = median(onProcessors[k]) * 1e3;
        state.counters["processors"] = double(base::processorCount());
        state.counters["deepCopyMs"] = copy * 1e3;
        state.counters["deepCopyMB"] = double(copyBytes) / (1 << 20);
    }
}
BENCHMARK(BM_Targets)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
