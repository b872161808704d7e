// The annotation store: storing and removing records, parallel composition,
// the tessellation zoom, draw lists and the resident layout.
// ctest-labels: annot

#include "VeziDova/annot/AnnotStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "VeziDova/annot/tests/AnnotStoreFixtures.h"
#include "base/Dispatch.h"
#include "testsupport/FakeFonts.h"

namespace {

using namespace annotfixtures;
using Items = std::vector<AnnotStore::ComposedItem>;
using Resident = std::vector<AnnotStore::ResidentComposedItem>;

// Sets up the fake fonts for every test and undoes the processor count, which is static and so
// shared by all stores.
class AnnotStoreTest : public testsupport::FakeFontTest {
protected:
    void TearDown() override {
        // Runs after a failed ASSERT too, so a count set by one test does not reach the next. The
        // store's setting is put back before the base class takes its fonts down.
        AnnotStore::setProcessorCountForTesting(0);
        testsupport::FakeFontTest::TearDown();
    }
};

// Adds a text block at a fixed place inside the shape, with its inner box starting at (6, 6). It
// works on its own copy, so the same record can be stored with and without text.
AnnotStore::Record withShapeText(AnnotStore::Record r) {
    ShapeText::Placement p;
    p.model.text = "inside";
    p.innerX = 6;
    p.innerY = 6;
    p.innerW = 50;
    p.innerH = 30;
    p.vAlign = "top";
    r.shapeText = p;
    return r;
}

template <class T>
const T& as(const AnnotStore::ComposedItem& item) {
    // A wrong kind makes std::get throw, which fails the test instead of reading another type's
    // fields.
    return std::get<T>(item);
}

std::string keyOf(const AnnotStore::ResidentComposedItem& r) {
    // The lambda is generic, so each alternative of the item type must have a key; the function
    // below asks the same of the revision.
    return std::visit([](const auto& v) { return v.key; }, r);
}
uint64_t revisionOf(const AnnotStore::ResidentComposedItem& r) {
    return std::visit([](const auto& v) { return v.revision; }, r);
}
std::vector<std::string> keys(const Resident& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.push_back(keyOf(r));
    return out;
}
std::vector<uint64_t> revisions(const Resident& rs) {
    std::vector<uint64_t> out;
    for (const auto& r : rs) out.push_back(revisionOf(r));
    return out;
}

// ---- storing and removing ----

TEST_F(AnnotStoreTest, StructuralChangesInvalidateTheResidentLayout) {
    AnnotStore store;
    // Building the layout clears the invalidated flag and the dirty ids. The test repeats this
    // call before most steps so that a later flag can come only from the step just made. Here the
    // order is empty, with runs of 8 ids and a budget of 1000 vertices.
    store.residentItems({}, 8, 1000);
    ASSERT_FALSE(store.residentLayoutInvalidated());

    store.apply({rectRecord("a")}, {});
    EXPECT_TRUE(store.residentLayoutInvalidated()) << "a new id";
    store.residentItems({"a"}, 8, 1000);

    // Replacing a record by one of the same kind marks the id as dirty but leaves the division
    // into runs as it was.
    store.apply({rectRecord("a", 5, 5)}, {});
    EXPECT_FALSE(store.residentLayoutInvalidated()) << "same id, same kind, no shape text";
    EXPECT_EQ(store.residentDirtyIds(), (std::unordered_set<std::string>{"a"}));

    store.apply({}, {"never-stored", "a"});
    EXPECT_FALSE(store.residentLayoutInvalidated()) << "removals without shape text";
    // Removed ids are marked dirty even if they were never stored. No layout was built since the
    // last change, so the set keeps its earlier entry as well.
    EXPECT_EQ(store.residentDirtyIds(), (std::unordered_set<std::string>{"a", "never-stored"}));
    EXPECT_EQ(store.cachedItemCount(), 0);

    store.apply({rectRecord("b")}, {});
    store.residentItems({"b"}, 8, 1000);
    // A shape shares a run with its neighbours while a text is an entry of its own, so a change of
    // kind alters the layout.
    store.apply({textRecord("b", "now text")}, {});
    EXPECT_TRUE(store.residentLayoutInvalidated()) << "shape became text";

    // Text inside a shape is drawn as an extra item after it. Gaining it, losing it or removing
    // its owner therefore changes the sequence of items, even though the body stays a rectangle.
    store.apply({withShapeText(rectRecord("c"))}, {});
    store.residentItems({"b", "c"}, 8, 1000);
    store.apply({rectRecord("c")}, {});
    EXPECT_TRUE(store.residentLayoutInvalidated()) << "shape text lost";
    store.residentItems({"b", "c"}, 8, 1000);
    store.apply({withShapeText(rectRecord("c"))}, {});
    store.residentItems({"b", "c"}, 8, 1000);
    store.apply({}, {"c"});
    EXPECT_TRUE(store.residentLayoutInvalidated()) << "removing an id that had shape text";
}

TEST_F(AnnotStoreTest, ShapeTextIsPlacedAndTurnedWithItsShape) {
    AnnotStore store;
    AnnotStore::Record r = withShapeText(rectRecord("s"));
    // The placement carries its own angle and centre; the rectangle itself is not rotated.
    r.shapeText->rotationDeg = 90;
    r.shapeText->centerX = 6;
    r.shapeText->centerY = 0;
    store.apply({r}, {});
    const auto& cached = store.shapeTextCache().at("s");
    // The block's top-left (6, 6 − topInset) turned a quarter about (6, 0).
    EXPECT_NEAR(cached.ox, 6 - (6 - cached.layout.topInset), 1e-4);
    EXPECT_NEAR(cached.oy, 0, 1e-4);
    EXPECT_EQ(cached.rotDeg, 90);
}

TEST_F(AnnotStoreTest, TextBoxSizesOnlyForText) {
    AnnotStore store;
    store.apply({textRecord("t", "hello"), rectRecord("r")}, {});
    const auto size = store.textBoxSize("t");
    ASSERT_TRUE(size);
    const auto metrics = store.textBoxMetrics("t");
    ASSERT_TRUE(metrics);
    // The pair holds the width and the height bh of the same layout that the metrics describe.
    EXPECT_EQ(size->first, metrics->w);
    EXPECT_EQ(size->second, metrics->bh);
    EXPECT_GT(metrics->w, 0);
    // A shape is stored but has no text layout, and an unknown id has nothing at all; both give an
    // empty result.
    EXPECT_FALSE(store.textBoxSize("r"));
    EXPECT_FALSE(store.textBoxMetrics("missing"));
}

// ---- parallel composition ----

TEST_F(AnnotStoreTest, ParallelComposeEqualsSerialAtEveryBatchSize) {
    // The sizes lie on both sides of the step at 512 records, where a batch may start to be split,
    // plus one that is much larger.
    for (size_t n : {511u, 512u, 513u, 5000u}) {
        const std::vector<AnnotStore::Record> records = mixedShapes(n);
        AnnotStore parallel;
        parallel.apply(records, {});
        // This store stays empty. composeRecord is used as a plain function from a record to its
        // composed form.
        AnnotStore serial;
        ASSERT_EQ(parallel.cachedItemCount(), static_cast<int64_t>(n));
        for (const AnnotStore::Record& r : records)
            ASSERT_EQ(*parallel.cached(r.id), serial.composeRecord(r)) << n << " " << r.id;
        // All ids are new, so each must be marked once; an id lost when the workers' results are
        // joined would show here.
        EXPECT_EQ(parallel.residentDirtyIds().size(), n);
    }
}

// Batches just over the parallel threshold, many times over: the workers
// meet on nearly every batch, and take over each other's records at the end.
// Every record is composed once, into its own entry.
TEST_F(AnnotStoreTest, RepeatedParallelBatchesComposeEveryRecordOnce) {
    // Fixes the split whatever machine runs the test: 1100 records give 3 chunks and 1600 give 4.
    AnnotStore::setProcessorCountForTesting(4);
    const AnnotStore serial;
    for (size_t n : {1100u, 1600u}) {
        const std::vector<AnnotStore::Record> records = mixedShapes(n);
        // Composed once, outside the rounds, and compared with each of them.
        std::vector<AnnotStore::Cached> expected;
        for (const AnnotStore::Record& r : records) expected.push_back(serial.composeRecord(r));
        for (int round = 0; round < 12; ++round) {
            // A fresh store each time, so that each round composes the full batch. The timing
            // between workers differs from round to round, which is why there are many.
            AnnotStore store;
            store.apply(records, {});
            ASSERT_EQ(store.cachedItemCount(), static_cast<int64_t>(n)) << n << " round " << round;
            ASSERT_EQ(store.residentDirtyIds().size(), n) << n << " round " << round;
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(*store.cached(records[i].id), expected[i]) << n << " round " << round << " " << records[i].id;
        }
    }
}

TEST_F(AnnotStoreTest, RecordsTakenOverStoreAsCopiedOnes) {
    for (size_t n : {100u, 600u, 5000u}) {
        std::vector<AnnotStore::Record> records = mixedShapes(n);
        // Indices 0, 7, 14 and so on get text, which makes (n + 6) / 7 of them, rounded up: 15 for
        // 100 records.
        for (size_t i = 0; i < n; i += 7) records[i] = withShapeText(std::move(records[i]));
        // Index 1 is not a multiple of 7, so replacing it leaves the number of shape texts
        // unchanged.
        records.push_back(rectRecord("s1", 999, 999, 1, 1));  // a later record of one id wins
        AnnotStore copied;
        copied.apply(records, {});
        AnnotStore taken;
        // The batch is copied first because the original is still needed for the comparisons;
        // moving it selects the path that takes the records over.
        std::vector<AnnotStore::Record> handedOver = records;
        taken.apply(std::move(handedOver), {});
        ASSERT_EQ(taken.cachedItemCount(), copied.cachedItemCount());
        // Both records of s1 are visited, and both times the stored result of the later one is
        // compared.
        for (const AnnotStore::Record& r : records) ASSERT_EQ(*taken.cached(r.id), *copied.cached(r.id)) << n << r.id;
        EXPECT_EQ(taken.shapeTextCache(), copied.shapeTextCache()) << n;
        EXPECT_EQ(taken.residentDirtyIds(), copied.residentDirtyIds()) << n;
        EXPECT_EQ(std::get<AnnotStore::Shape>(taken.findRecord("s1")->body).x, 999);
        EXPECT_EQ(taken.shapeTextCache().size(), (n + 6) / 7);
    }
}

TEST_F(AnnotStoreTest, ChunksPerStartedFiveHundredTwelveRecordsAtMostFour) {
    struct Case {
        size_t processors, records, chunks;
    };
    // The count is the smallest of the processors, the started blocks of 512 and 4. So 5000
    // records on 8 processors give 10 blocks but 4 chunks, and 2000 records on 3 processors give 4
    // blocks but 3 chunks.
    const Case cases[] = {{2, 512, 1}, {2, 513, 2}, {1, 5000, 1}, {8, 5000, 4}, {3, 2000, 3}};
    for (const Case& c : cases) {
        AnnotStore::setProcessorCountForTesting(c.processors);
        const AnnotStore store;
        const auto chunks = store.composeInParallel(mixedShapes(c.records));
        ASSERT_EQ(chunks.size(), c.chunks) << c.processors << " × " << c.records;
        size_t next = 0;
        for (const auto& [start, chunk] : chunks) {
            // Each chunk must begin where the one before it ended. With the final sum, this proves
            // that no record is skipped or composed twice and that the chunks come back in input
            // order.
            EXPECT_EQ(start, next);
            EXPECT_EQ(chunk.front()->record.id, "s" + std::to_string(start));
            next += chunk.size();
        }
        EXPECT_EQ(next, c.records);
    }
}

TEST_F(AnnotStoreTest, LaterRecordOfTheSameIdWinsInBigBatches) {
    std::vector<AnnotStore::Record> records = mixedShapes(600);
    // This twin has index 600 and so lies past the first block of 512. Results must be stored in
    // input order, whichever worker finishes first, or the older record could win.
    records.push_back(rectRecord("s0", 999, 999, 1, 1));
    AnnotStore store;
    store.apply(records, {});
    EXPECT_EQ(store.cachedItemCount(), 600);
    const std::optional<AnnotStore::Record> s0 = store.record("s0");
    ASSERT_TRUE(s0);
    EXPECT_EQ(std::get<AnnotStore::Shape>(s0->body).x, 999);
}

// Costly records (large glowing ellipses with text inside) fill the first
// chunk, and ids come back in later chunks with another kind or without their
// text: however the workers share the chunks out, a big batch leaves the
// store as storing its records one at a time does.
TEST_F(AnnotStoreTest, UnevenBatchStoresAsRecordByRecord) {
    const std::vector<AnnotStore::Record> before = mixedShapes(3000);
    std::vector<AnnotStore::Record> batch = before;
    for (size_t i = 0; i < 800; ++i) {
        // These ids already exist as plain shapes, so the batch gives them text and often another
        // kind of shape.
        batch[i] = withShapeText(ellipseRecord("s" + std::to_string(i), 400, 300));
        batch[i].gloss = AnnotStore::GlossInput{{0, 0, 1, 1}, 6, 0.25f};
    }
    // The record at index 7 also has the id s7 and carries shape text. The later text record must
    // win and must drop that text too.
    batch[1500] = textRecord("s7", "now text");          // shape → text, chunk 0's id
    batch[2999] = rectRecord("s3");                      // loses its shape text
    batch.push_back(textRecord("s1500", "late twin"));   // the same id twice
    batch.push_back(withShapeText(rectRecord("fresh")));  // a new id at the very end
    std::vector<std::string> order;
    for (const AnnotStore::Record& r : before) order.push_back(r.id);

    // One processor covers the serial path, and 8 goes over the limit of four chunks.
    for (size_t processors : {1u, 2u, 3u, 4u, 8u}) {
        AnnotStore::setProcessorCountForTesting(processors);
        AnnotStore whole;
        AnnotStore single;
        // Both stores start from the same records and a freshly built layout. Without that, the
        // dirty ids and the invalidated flag could differ for reasons outside the batch.
        for (AnnotStore* store : {&whole, &single}) {
            store->apply(before, {});
            store->residentItems(order, 64, 100000);
        }
        // The id s2 is removed and stored in the same call. The reference store does the removal
        // first, so the record from the batch must survive.
        whole.apply(batch, {"s2"});
        single.apply({}, {"s2"});
        for (const AnnotStore::Record& r : batch) single.apply({r}, {});

        ASSERT_EQ(whole.cachedItemCount(), single.cachedItemCount()) << processors;
        for (const AnnotStore::Record& r : batch) {
            // Compared by id after all records are in, so for a repeated id it is the final state
            // that counts.
            ASSERT_EQ(*whole.cached(r.id), *single.cached(r.id)) << processors << " " << r.id;
            ASSERT_EQ(whole.findRecord(r.id)->body, single.findRecord(r.id)->body) << processors << " " << r.id;
        }
        EXPECT_EQ(whole.shapeTextCache(), single.shapeTextCache()) << processors;
        EXPECT_EQ(whole.residentDirtyIds(), single.residentDirtyIds()) << processors;
        EXPECT_EQ(whole.residentLayoutInvalidated(), single.residentLayoutInvalidated()) << processors;
        EXPECT_TRUE(std::holds_alternative<AnnotStore::CachedText>(*whole.cached("s1500"))) << processors;
        // The rectangle near the end of the batch must also clear the text that an earlier record
        // of the same batch gave to s3.
        EXPECT_EQ(whole.shapeTextCache().count("s3"), 0u) << processors;
    }
}

// Every pool thread is busy elsewhere: a big batch is composed on the calling
// thread alone, without waiting for a worker, and the workers that start
// once the pool frees up find nothing left and leave.
TEST_F(AnnotStoreTest, BigBatchDoesNotWaitForABusyPool) {
    // The lock guards the released flag. The blockers use these locals by reference, so the locals
    // must stay alive until every blocker has ended.
    std::mutex lock;
    std::condition_variable wake;
    bool released = false;
    base::DispatchGroup blockers;
    // More blockers than the pool has threads; they wait without telling the
    // pool, which therefore starts no replacement.
    for (int i = 0; i < 64; ++i) {
        blockers.async(base::DispatchQueue::global(), [&] {
            std::unique_lock<std::mutex> guard(lock);
            // The predicate is checked again on each wake-up, so a spurious one does not end the
            // wait, and a blocker that starts after the release passes straight through.
            wake.wait(guard, [&] { return released; });
        });
    }
    // Asks for several workers; with one processor the batch would not need the pool and the test
    // would prove nothing.
    AnnotStore::setProcessorCountForTesting(4);
    const std::vector<AnnotStore::Record> records = mixedShapes(2048);
    AnnotStore store;
    // Runs on a thread of its own, outside the pool, so that the test thread can watch the time
    // and free the pool if apply gets stuck.
    auto applied = std::async(std::launch::async, [&] { store.apply(records, {}); });
    // The result is kept and checked later. A failed ASSERT at this point would leave the test
    // before the blockers are released, and the future's destructor would then wait for an apply
    // that cannot finish.
    const bool alone = applied.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    {
        // The flag changes under the lock, so it cannot slip in between a blocker's check and its
        // sleep and leave that blocker waiting.
        const std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    wake.notify_all();
    // Joins the call before the store is read and passes on any exception it threw.
    applied.get();
    // Must come before the end of the scope, since the blockers still use the mutex, the condition
    // and the flag.
    blockers.wait();
    ASSERT_TRUE(alone) << "apply waited for the pool";

    const AnnotStore serial;
    ASSERT_EQ(store.cachedItemCount(), 2048);
    for (const AnnotStore::Record& r : records) ASSERT_EQ(*store.cached(r.id), serial.composeRecord(r)) << r.id;
}

// ---- tessellation zoom ----

TEST_F(AnnotStoreTest, ZoomChangesRecomposeEllipsesOnly) {
    AnnotStore store;
    store.apply({ellipseRecord("e", 200, 200), rectRecord("r")}, {});
    const auto before = *store.cached("e");
    // A step of 0.005 is within the tolerance of 0.01. The stored zoom stays at 1, so small steps
    // are measured from the last accepted value and can add up to a real change.
    EXPECT_FALSE(store.setTessellationZoom(1.005f));
    EXPECT_EQ(store.tessellationZoom(), 1.0f);
    // Empties the set of dirty ids left by apply, so that the check below sees just those from the
    // zoom.
    store.residentItems({"e", "r"}, 8, 100000);
    EXPECT_TRUE(store.setTessellationZoom(1.02f));
    EXPECT_EQ(store.tessellationZoom(), 1.02f);
    EXPECT_EQ(store.residentDirtyIds(), (std::unordered_set<std::string>{"e"}));
    // Zero is raised to the lowest zoom, 0.01, which still differs enough from 1.02 to recompose
    // the ellipse.
    EXPECT_TRUE(store.setTessellationZoom(0));
    EXPECT_EQ(store.tessellationZoom(), 0.01f);
    EXPECT_NE(*store.cached("e"), before) << "8 segments at zoom 0.01";
}

TEST_F(AnnotStoreTest, ZoomWithoutEllipsesOrWithTooManyRecomposesNothing) {
    AnnotStore none;
    none.apply({rectRecord("r")}, {});
    // The result tells whether anything was recomposed, not whether the zoom changed: the new zoom
    // is stored all the same.
    EXPECT_FALSE(none.setTessellationZoom(2));
    EXPECT_EQ(none.tessellationZoom(), 2.0f);

    std::vector<AnnotStore::Record> many;
    // With 4001 ellipses the store skips the recomposition. It takes on the new zoom but leaves
    // the cached triangles as they are and marks nothing dirty.
    for (int i = 0; i < 4001; ++i) many.push_back(ellipseRecord("e" + std::to_string(i)));
    AnnotStore store;
    store.apply(many, {});
    store.residentItems({}, 8, 1000);
    const auto before = *store.cached("e7");
    EXPECT_FALSE(store.setTessellationZoom(3));
    EXPECT_EQ(store.tessellationZoom(), 3.0f);
    EXPECT_EQ(*store.cached("e7"), before);
    EXPECT_TRUE(store.residentDirtyIds().empty());
}

TEST_F(AnnotStoreTest, ZoomThatIsNotFiniteIsIgnored) {
    AnnotStore store;
    store.apply({ellipseRecord("e")}, {});
    for (float z : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(store.setTessellationZoom(z));
        EXPECT_EQ(store.tessellationZoom(), 1.0f);
    }
    // Shows that neither value was kept as the zoom that later ones are compared with. A
    // comparison with NaN is false, so a stored NaN could block further changes.
    EXPECT_TRUE(store.setTessellationZoom(2)) << "and the store still follows real changes";
}

TEST_F(AnnotStoreTest, ZoomChangedTolerance) {
    // The arguments are the new zoom, the current one and the tolerance.
    EXPECT_FALSE(AnnotStore::zoomChanged(1.005f, 1, 0.01f));
    EXPECT_TRUE(AnnotStore::zoomChanged(1.02f, 1, 0.01f));
    EXPECT_TRUE(AnnotStore::zoomChanged(0, 1, 0.01f));
}

TEST_F(AnnotStoreTest, ClearAdvancesBothGenerations) {
    AnnotStore store;
    store.apply({rectRecord("a")}, {});
    store.setTessellationZoom(2);
    store.clear();
    // The second call finds an empty store and still advances both counters, so each ends at 2.
    store.clear();
    EXPECT_EQ(store.residentLayoutGeneration(), 2u);
    EXPECT_EQ(store.residentExclusionGeneration(), 2u);
    EXPECT_EQ(store.cachedItemCount(), 0);
    EXPECT_TRUE(store.residentLayoutInvalidated());
    EXPECT_EQ(store.tessellationZoom(), 2.0f) << "the zoom survives";
}

// ---- draw lists ----

TEST_F(AnnotStoreTest, ComposeMergesConsecutiveShapes) {
    AnnotStore store;
    std::vector<AnnotStore::Record> rs = {rectRecord("a"), rectRecord("b", 30), rectRecord("c", 60)};
    // The glow adds vertices in front of b's own, but it is still plain geometry and does not
    // split the list.
    rs[1].gloss = AnnotStore::GlossInput{{1, 0, 0, 1}, 2, 0};
    store.apply(rs, {});
    EXPECT_TRUE(store.compose({}, 0, 0).empty());
    // Unknown ids are skipped and leave no empty item behind.
    EXPECT_TRUE(store.compose({"x", "y"}, 0, 0).empty());
    const Items items = store.compose({"a", "b", "c"}, 0, 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(as<AnnotStore::ComposedGeom>(items[0]).vertices, store.geometry({"a", "b", "c"}));
    const auto& b = std::get<AnnotStore::CachedShape>(*store.cached("b"));
    const auto& merged = as<AnnotStore::ComposedGeom>(items[0]).vertices;
    // The merged list begins with the body of a, which has no glow, so this count is the index
    // where b starts.
    const size_t aCount = std::get<AnnotStore::CachedShape>(*store.cached("a")).body.size();
    EXPECT_EQ(merged[aCount], b.gloss.front()) << "b's glow comes before its body";
    EXPECT_EQ(store.compose({"a", "a"}, 0, 0).size(), 1u);
    EXPECT_EQ(as<AnnotStore::ComposedGeom>(store.compose({"a", "a"}, 0, 0)[0]).vertices.size(), 2 * aCount)
        << "an id listed twice is drawn twice";
}

TEST_F(AnnotStoreTest, TextPathsAndShapeTextEndTheCurrentGeometry) {
    AnnotStore store;
    // A body with a gradient is drawn as a path item and not as triangles, even for a simple
    // rectangle.
    AnnotStore::GradientBody g;
    g.kind = ShapeKind::rect;
    g.w = 10;
    g.h = 10;
    AnnotStore::Record path;
    path.id = "p";
    path.body = g;
    AnnotStore::Record img = imageRecord("i", 0, 0, 10, 10);
    img.gloss = AnnotStore::GlossInput{{1, 1, 1, 1}, 2, 0};
    store.apply({rectRecord("a"), withShapeText(rectRecord("st")), rectRecord("b"), img, path, textRecord("t", "x")},
                {});
    const Items items = store.compose({"a", "st", "b", "i", "p", "t"}, 0, 0);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_TRUE(std::holds_alternative<AnnotStore::ComposedGeom>(items[0])) << "a and st";
    // The item's id is the shape's id, a byte of value 1 and the word shapetext. The hex escape
    // ends before the s, which is not a hex digit.
    EXPECT_EQ(as<AnnotStore::ComposedText>(items[1]).id, std::string("st\x01shapetext"));
    // An image splits in two: its glow joins the triangles that are still open, and its quad
    // follows as an item of its own. Had the glow come after the quad, it would cover the image.
    EXPECT_TRUE(std::holds_alternative<AnnotStore::ComposedGeom>(items[2])) << "b and the image's glow";
    EXPECT_EQ(as<AnnotStore::ComposedTex>(items[3]).id, "i");
    EXPECT_EQ(as<AnnotStore::ComposedPath>(items[4]).id, "p");
    EXPECT_EQ(as<AnnotStore::ComposedText>(items[5]).id, "t");
    // This call collects the triangles of shape records only, so even the image's glow is left
    // out.
    EXPECT_TRUE(store.geometry({"t", "i", "p"}).empty());
}

TEST_F(AnnotStoreTest, OriginMovesPositionsOnly) {
    AnnotStore store;
    AnnotStore::GradientBody g;
    g.kind = ShapeKind::ellipse;
    g.x = 10;
    g.w = 10;
    g.h = 10;
    // Each number is different, so a mixed-up field would show. The first eight are coordinates
    // that follow the origin; the radius 9 and the aspect 0.5 are not positions and must stay.
    g.grad = {true, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5f, 0.25f, {1, 2, 3}};
    g.strokeW = 3;
    AnnotStore::Record path;
    path.id = "p";
    path.body = g;
    store.apply({rectRecord("a", 5, 5), path, imageRecord("i", 1, 1, 2, 2), textRecord("t", "x", 40, 50)}, {});
    const std::vector<std::string> ids{"a", "p", "i", "t"};
    const Items still = store.compose(ids, 0, 0);
    // The origin is subtracted from positions: a point at x = 5 ends up at 5 - 100 = -95.
    const Items moved = store.compose(ids, 100, 200);
    ASSERT_EQ(still.size(), moved.size());
    const auto& sv = as<AnnotStore::ComposedGeom>(still[0]).vertices;
    const auto& mv = as<AnnotStore::ComposedGeom>(moved[0]).vertices;
    // Exact equality, with no tolerance.
    EXPECT_EQ(sv, std::get<AnnotStore::CachedShape>(*store.cached("a")).body) << "copied unchanged at the origin";
    for (size_t i = 0; i < sv.size(); ++i) {
        EXPECT_EQ(mv[i].position, (Float2{sv[i].position.x - 100, sv[i].position.y - 200}));
        EXPECT_EQ(mv[i].packedColor, sv[i].packedColor);
    }
    const auto& sp = as<AnnotStore::ComposedPath>(still[1]);
    const auto& mp = as<AnnotStore::ComposedPath>(moved[1]);
    EXPECT_EQ(mp.pts.front(), (Float2{sp.pts.front().x - 100, sp.pts.front().y - 200}));
    EXPECT_EQ(mp.grad.ax, 1 - 100);
    EXPECT_EQ(mp.grad.fy, 8 - 200);
    EXPECT_EQ(mp.grad.radius, 9);
    EXPECT_EQ(mp.grad.aspect, 0.5f);
    EXPECT_EQ(mp.grad.ramp, sp.grad.ramp);
    EXPECT_EQ(mp.strokeW, 3);
    EXPECT_EQ(as<AnnotStore::ComposedTex>(moved[2]).quad.front(), (Float2{1 - 100, 1 - 200}));
    EXPECT_EQ(as<AnnotStore::ComposedText>(moved[3]).ox, 40 - 100);
    EXPECT_EQ(as<AnnotStore::ComposedText>(moved[3]).oy, 50 - 200);
}

TEST_F(AnnotStoreTest, ImageFlipsAndRotation) {
    AnnotStore store;
    AnnotStore::Record both = imageRecord("i", 0, 0, 10, 20);
    std::get<AnnotStore::ImageBody>(both.body).flipH = true;
    std::get<AnnotStore::ImageBody>(both.body).flipV = true;
    // An unflipped quad starts at the top left corner. Both flips together swap opposite corners,
    // so it now starts at (10, 20).
    EXPECT_EQ(std::get<AnnotStore::CachedTex>(store.composeRecord(both)).quad,
              (std::vector<Float2>{{10, 20}, {0, 20}, {0, 0}, {10, 0}}));
    AnnotStore::Record turned = imageRecord("j", 0, 0, 10, 20);
    std::get<AnnotStore::ImageBody>(turned.body).rotationDeg = 90;
    const auto quad = std::get<AnnotStore::CachedTex>(store.composeRecord(turned)).quad;
    // The corner (0, 0) lies at (-5, -10) from the centre (5, 10). A quarter turn makes that (10,
    // -5), which gives (15, 5).
    EXPECT_NEAR(quad[0].x, 15, 1e-4);
    EXPECT_NEAR(quad[0].y, 5, 1e-4);
    AnnotStore::Record raster;
    raster.id = "r";
    raster.body = AnnotStore::RasterBody{1, 2, 3, 4};
    raster.gloss = AnnotStore::GlossInput{{1, 1, 1, 1}, 5, 0};
    const auto tex = std::get<AnnotStore::CachedTex>(store.composeRecord(raster));
    EXPECT_TRUE(tex.gloss.empty()) << "rasters take no glow";
}

TEST_F(AnnotStoreTest, ItemsForOneId) {
    AnnotStore store;
    AnnotStore::Record img = imageRecord("i", 0, 0, 10, 10);
    store.apply({withShapeText(rectRecord("s")), img}, {});
    // The triangles come first and the text second, so the text is drawn over its shape.
    const Items s = store.itemsForId("s");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<AnnotStore::ComposedGeom>(s[0]));
    EXPECT_TRUE(std::holds_alternative<AnnotStore::ComposedText>(s[1]));
    const Items i = store.itemsForId("i");
    ASSERT_EQ(i.size(), 1u) << "no glow, the quad only";
    EXPECT_TRUE(store.itemsForId("missing").empty());
    // The image is stored but has no text inside, so there is no item to return.
    EXPECT_FALSE(store.shapeTextItem("i", 0, 0));
}

// ---- resident layout ----

TEST_F(AnnotStoreTest, ResidentKeysAndRevisions) {
    AnnotStore store;
    store.apply({rectRecord("a"), rectRecord("b"), textRecord("t", "x"), rectRecord("c")}, {});
    // The last id is not stored. It keeps its place in the order but yields no item.
    const std::vector<std::string> order{"a", "b", "t", "c", "missing"};
    const Resident first = store.residentItems(order, 8, 100000);
    EXPECT_EQ(store.residentLayoutGeneration(), 1u);
    // A key is the layout generation followed by the index of the entry. The shapes a and b share
    // a run, and the text in between keeps c out of it.
    EXPECT_EQ(keys(first), (std::vector<std::string>{"r1:0", "r1:1", "r1:2"})) << "run, text, run";
    EXPECT_EQ(revisions(first), (std::vector<uint64_t>{1, 1, 1}));
    EXPECT_EQ(std::get<AnnotStore::ResidentGeom>(first[0]).ids, (std::vector<std::string>{"a", "b"}));

    EXPECT_EQ(store.residentItems(order, 8, 100000), first) << "nothing changed";

    store.apply({rectRecord("b", 3, 3)}, {});
    const Resident second = store.residentItems(order, 8, 100000);
    EXPECT_EQ(keys(second), keys(first));
    // Only the run that holds b moves on to revision 2. The keys stay, so key and revision
    // together tell which entry has new content.
    EXPECT_EQ(revisions(second), (std::vector<uint64_t>{2, 1, 1}));

    // The new id is not in the requested order, yet storing it invalidates the layout. The next
    // request numbers all entries under a new generation.
    store.apply({rectRecord("new")}, {});
    EXPECT_EQ(keys(store.residentItems(order, 8, 100000)), (std::vector<std::string>{"r2:0", "r2:1", "r2:2"}));
    // Chunk size, budget and order belong to the layout. Changing any of them starts a new
    // generation, even when the runs come out the same.
    EXPECT_EQ(keys(store.residentItems(order, 4, 100000)).front(), "r3:0") << "another chunk size";
    EXPECT_EQ(keys(store.residentItems(order, 4, 5000)).front(), "r4:0") << "another budget";
    EXPECT_EQ(keys(store.residentItems({"c", "a"}, 4, 5000)).front(), "r5:0") << "another order";
}

TEST_F(AnnotStoreTest, RunsAreBoundedByChunkSizeAndBudget) {
    AnnotStore store;
    store.apply({rectRecord("a"), rectRecord("b"), rectRecord("c")}, {});
    // Three equal rectangles, so budgets can be given in multiples of this count.
    const size_t v = std::get<AnnotStore::CachedShape>(*store.cached("a")).body.size();
    ASSERT_GT(v, 1u);
    // A chunk size of 0 behaves like 1. Taken literally, no run could hold a shape.
    EXPECT_EQ(store.residentItems({"a", "b", "c"}, 0, 100000).size(), 3u);
    EXPECT_EQ(store.residentItems({"a", "b", "c"}, 1, 100000).size(), 3u);
    // The budget is smaller than any of the shapes, but each still gets a run, so nothing is lost.
    EXPECT_EQ(store.residentItems({"a", "b", "c"}, 8, 1).size(), 3u);
    EXPECT_EQ(store.residentItems({"a", "b", "c"}, 2, 100000).size(), 2u);
    // Two shapes fill 2 * v exactly and still share a run; the third would exceed it and opens the
    // next one.
    const Resident budget = store.residentItems({"a", "b", "c"}, 8, static_cast<int64_t>(2 * v));
    ASSERT_EQ(budget.size(), 2u) << "two shapes fill the budget";
    EXPECT_EQ(std::get<AnnotStore::ResidentGeom>(budget[0]).ids.size(), 2u);

    AnnotStore big;
    AnnotStore::Record e = ellipseRecord("big", 500, 500);
    big.apply({rectRecord("a"), e, rectRecord("c")}, {});
    // The first rectangle fits, the ellipse does not fit beside it and is over the budget even
    // alone, and the last rectangle cannot join the full run.
    const Resident r = big.residentItems({"a", "big", "c"}, 8, static_cast<int64_t>(v + 1));
    ASSERT_EQ(r.size(), 3u) << "the oversized shape gets a run of its own";
    EXPECT_EQ(std::get<AnnotStore::ResidentGeom>(r[1]).ids, (std::vector<std::string>{"big"}));
}

TEST_F(AnnotStoreTest, IdListedTwiceAdvancesOnlyItsLaterEntry) {
    AnnotStore store;
    store.apply({rectRecord("a"), textRecord("t", "x")}, {});
    // The text in the middle keeps the two listings of a in separate runs, as entries 0 and 2.
    const std::vector<std::string> order{"a", "t", "a"};
    store.residentItems(order, 8, 100000);
    store.apply({rectRecord("a", 1, 1)}, {});
    // A dirty id leads to one entry, the last that lists it, so entry 0 keeps revision 1.
    EXPECT_EQ(revisions(store.residentItems(order, 8, 100000)), (std::vector<uint64_t>{1, 1, 2}));
    // A removed text stays an entry but drops out of the result.
    store.apply({}, {"t"});
    // Removing a text does not invalidate the layout, so its entry remains and is passed over
    // while the two runs are returned.
    EXPECT_EQ(store.residentItems(order, 8, 100000).size(), 2u);
}

TEST_F(AnnotStoreTest, ExclusionSets) {
    AnnotStore store;
    store.apply({rectRecord("a"), rectRecord("b"), textRecord("t", "x"), rectRecord("c")}, {});
    const std::vector<std::string> order{"a", "b", "t", "c"};
    const Resident plain = store.residentItems(order, 8, 100000);
    // An empty exclusion set gives the plain result and does not advance the exclusion counter.
    EXPECT_EQ(store.residentItemsExcluding(order, {}, 8, 100000), plain);
    EXPECT_EQ(store.residentExclusionGeneration(), 0u);

    const Resident one = store.residentItemsExcluding(order, {"b"}, 8, 100000);
    // Only the run that contains b is rebuilt, under a key with the exclusion counter. The other
    // entries keep their plain keys, as their content is the same with or without the exclusion.
    EXPECT_EQ(keys(one), (std::vector<std::string>{"x1:0", "r1:1", "r1:2"}));
    EXPECT_EQ(std::get<AnnotStore::ResidentGeom>(one[0]).ids, (std::vector<std::string>{"a"}));
    EXPECT_EQ(keys(store.residentItemsExcluding(order, {"b"}, 8, 100000)).front(), "x2:0")
        << "every filtered request takes a new exclusion key";
    // The first run loses all its ids and the text is excluded, so both entries vanish. The run
    // with c keeps its index 2 and is not renumbered.
    EXPECT_EQ(keys(store.residentItemsExcluding(order, {"a", "b", "t"}, 8, 100000)),
              (std::vector<std::string>{"r1:2"}));
}

}  // namespace
