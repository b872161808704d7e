// ctest-labels: annot
#include "VeziDova/layout/AnnotBBoxIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"

namespace {

using Box = AnnotBBoxIndex::Box;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Objects whose index box is exactly their x, y, w, h; objects without a
// type have none.
std::optional<Box> plainBox(const Annotation& a) {
    // An object without a type stands for one that has no bounds. For the others absent numbers
    // count as 0, so a box is always complete.
    if (!a.type) return std::nullopt;
    return Box{static_cast<float>(a.x.value_or(0)), static_cast<float>(a.y.value_or(0)),
               static_cast<float>(a.w.value_or(0)), static_cast<float>(a.h.value_or(0))};
}

// The type has to be set, or plainBox would give the object no box and the index would not report
// it.
Annotation rect(const std::string& id, double x, double y, double w = 1, double h = 1) {
    Annotation a;
    a.id = id;
    a.type = "rect";
    a.x = x, a.y = y, a.w = w, a.h = h;
    return a;
}

// Each page gets the same objects, so pages of one document differ only in their position. The
// document is shared because the index takes it as a shared pointer.
std::shared_ptr<LayoutDoc> docWith(std::vector<Annotation> objects, size_t pages = 1) {
    std::vector<Layout> layouts(pages);
    for (Layout& l : layouts) l.setAnnotsList(objects);
    return LayoutDoc::make(std::move(layouts), 0);
}

const SharedList<Annotation>& objectsOf(const LayoutDoc& doc) { return doc.activePage().annotsList(); }

// Goes through the document so that the change is recorded under the id, which is how the index
// learns of it without a rebuild. The id must exist, as the slot is dereferenced untested.
void move(LayoutDoc& doc, const std::string& id, double x, double y) {
    const int64_t slot = *doc.annotationSlot(id);
    doc.updateAnnotation(slot, id, std::vector<std::string>{id}, [&](Annotation& a) { a.x = x, a.y = y; });
}

// GoogleTest builds a new fixture for each test, so a test starts with an index that has not been
// built.
class Index : public ::testing::Test {
protected:
    // Returns slots in the order reported, which several tests compare. The query brings the index
    // up to date first, so a call also serves to build it or to take in changes.
    std::vector<int32_t> candidates(float x, float y, float radius, const std::shared_ptr<LayoutDoc>& doc) {
        std::vector<int32_t> out;
        EXPECT_TRUE(index.hitCandidates(x, y, doc, objectsOf(*doc), plainBox, radius,
                                        [&](int32_t i) { out.push_back(i); }));
        return out;
    }
    AnnotBBoxIndex index;
};

TEST_F(Index, EmptyPageReportsNothing) {
    auto doc = docWith({});
    EXPECT_TRUE(candidates(0, 0, 100, doc).empty());
    EXPECT_EQ(index.gridW(), 0);
    EXPECT_EQ(index.gridH(), 0);
    // With no cells the start table still holds its closing 0.
    EXPECT_EQ(index.cellStart(), std::vector<int32_t>{0});
    EXPECT_EQ(index.lastCandidateCount(), 0);
}

TEST_F(Index, OnePointObjectMakesOneSmallCell) {
    // A box without width or height still takes up a cell: 5 / 16 falls in cell 0 on both axes.
    auto doc = docWith({rect("a", 5, 5, 0, 0)});
    EXPECT_EQ(candidates(5, 5, 0, doc), std::vector<int32_t>{0});
    EXPECT_EQ(index.cellSize(), 16);
    EXPECT_EQ(index.gridW(), 1);
    EXPECT_EQ(index.gridH(), 1);
}

TEST_F(Index, CellRangeCoversAtMost64Cells) {
    auto doc = docWith({rect("a", 5, 5, 0, 0)});
    // Cell ranges depend on the cell size, so the index has to be built before cellRange is asked.
    candidates(5, 5, 0, doc);  // cell size 16
    ASSERT_EQ(index.cellSize(), 16);
    struct Case {
        Box box;
        bool inGrid;
    };
    // Both edges count. A box from 0 to 127 reaches cell 7, since 127 / 16 is 7.9, and covers 8 ×
    // 8 = 64 cells. At 128 it reaches cell 8, and 9 × 8 = 72 is too many. Negative sizes span the
    // cells in the other direction, and a box that is not finite has no range.
    const Case cases[] = {
        {{0, 0, 127, 127}, true},            // 8 × 8
        {{0, 0, 128, 127}, false},           // 9 × 8
        {{0, 0, 1023, 0}, true},             // 64 columns in one row
        {{0, 0, 1024, 0}, false},            // 65 columns
        {{0, 0, 0, -1024}, false},           // 65 rows, upwards
        {{0, 0, std::numeric_limits<float>::infinity(), 1}, false},
        {{kNaN, 0, 1, 1}, false},
        {{1e30f, 1e30f, 1e30f, 1}, true},    // far away, clamped to the last cells
    };
    for (const Case& c : cases) EXPECT_EQ(index.cellRange(c.box).has_value(), c.inGrid) << c.box.width;
    // The box runs from -16 to 0, so it covers cells -1 and 0 on each axis: cells are rounded
    // down, not towards zero, and the far edge belongs to the next cell.
    EXPECT_EQ(index.cellRange({-16, -16, 16, 16}), (AnnotBBoxIndex::CellRange{-1, 0, -1, 0}));
}

TEST_F(Index, ObjectsOfMoreThan64CellsAreReportedEverywhereAndFirst) {
    // Enough small objects that the cell size stays at 16 over 1041 × 123.
    std::vector<Annotation> page;
    // The points fill 100 columns 10 apart and 42 rows 3 apart. They take slots 0 to 4199, so the
    // three objects added below are 4200, 4201 and 4202.
    for (int i = 0; i < 4200; ++i) page.push_back(rect("f" + std::to_string(i), (i % 100) * 10, (i / 100) * 3, 0, 0));
    page.push_back(rect("fits", 0, 0, 127, 127));    // 8 × 8 cells
    page.push_back(rect("wide", 0, 100, 1041, 0));   // 66 columns
    page.push_back(rect("square", 0, 0, 128, 127));  // 9 × 8 cells
    auto doc = docWith(page);
    const std::vector<int32_t> near = candidates(5, 5, 0, doc);
    ASSERT_EQ(index.cellSize(), 16);
    // The 1041 wide object ends in cell 65, as 1041 / 16 is 65.06, which makes 66 columns. Slot
    // 4200 covers exactly 64 cells and stays in the grid.
    EXPECT_EQ(index.oversized(), (std::vector<int32_t>{4201, 4202}));
    ASSERT_GE(near.size(), 3u);
    EXPECT_EQ(near[0], 4201);
    EXPECT_EQ(near[1], 4202);
    EXPECT_NE(std::find(near.begin(), near.end(), 4200), near.end());
    // Far from everything: only the oversized objects.
    EXPECT_EQ(candidates(-5000, -5000, 0, doc), (std::vector<int32_t>{4201, 4202}));
}

TEST_F(Index, FarApartObjectsFallBackToOneCell) {
    auto doc = docWith({rect("near", 10, 10), rect("far", 1e10, 10)});
    // The far object is kept with the oversized ones. It is therefore reported for a query nowhere
    // near it, and ahead of slot 0, which comes from the grid.
    EXPECT_EQ(candidates(10, 10, 1, doc), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(index.cellSize(), 4096);
    EXPECT_EQ(index.gridW(), 1);
    EXPECT_EQ(index.gridH(), 1);
    EXPECT_EQ(index.originCX(), 0);
    EXPECT_EQ(index.oversized(), std::vector<int32_t>{1});
}

TEST_F(Index, NegativeRadiusAndNonFinitePoints) {
    std::vector<Annotation> page{rect("a", 0, 0, 2, 2), rect("b", 300, 0, 2, 2), rect("huge", 0, 0, 1e6, 1e6)};
    auto doc = docWith(page);
    // A negative or NaN radius has to act as 0. Either could otherwise turn the search square
    // inside out or make each comparison false.
    EXPECT_EQ(candidates(1, 1, -5, doc), candidates(1, 1, 0, doc));
    EXPECT_EQ(candidates(1, 1, kNaN, doc), candidates(1, 1, 0, doc));
    // A point that is not finite has no cell, so only the oversized object, slot 2, is reported,
    // even though the radius of 100 is more than wide enough for slot 0 around a finite point.
    EXPECT_EQ(candidates(kNaN, 1, 100, doc), std::vector<int32_t>{2});
    EXPECT_EQ(candidates(1, std::numeric_limits<float>::infinity(), 100, doc), std::vector<int32_t>{2});
}

TEST_F(Index, QueryRadiusFollowsTheWidestStroke) {
    auto doc = docWith({rect("a", 0, 0)});
    candidates(0, 0, 0, doc);
    // The radius is divided by the scale: 7 / 2 is 3.5. A scale of 0 or NaN is taken as 0.001,
    // which keeps the result finite.
    EXPECT_EQ(index.queryRadius(1), 7.0f);
    EXPECT_EQ(index.queryRadius(2), 3.5f);
    EXPECT_EQ(index.queryRadius(0), 7.0f / 0.001f);
    EXPECT_EQ(index.queryRadius(kNaN), 7.0f / 0.001f);
    Annotation wide = rect("w", 0, 0);
    wide.size = 30;  // 40 + 8
    auto doc2 = docWith({wide});
    candidates(0, 0, 0, doc2);
    // Half of 48 is the 24 expected below. An object without a size has a base of about 10.7, half
    // of which is only 5.3, so the 7 above acts as a lower limit.
    EXPECT_EQ(index.maxHitBaseDesign(), 48);
    EXPECT_EQ(index.queryRadius(1), 24.0f);
}

TEST_F(Index, MovingOneObjectIsIncremental) {
    std::vector<Annotation> page;
    // Ten columns and ten rows, 20 apart, put "a55" at 100, 100. That is why the old place is
    // asked at 101, 101 further down.
    for (int i = 0; i < 100; ++i) page.push_back(rect("a" + std::to_string(i), (i % 10) * 20, (i / 10) * 20, 2, 2));
    auto doc = docWith(page);
    candidates(0, 0, 1, doc);
    EXPECT_TRUE(index.lastSyncWasFullRebuild());

    move(*doc, "a55", 5000, 5000);  // far outside the built grid
    const std::vector<int32_t> atNew = candidates(5001, 5001, 1, doc);
    EXPECT_FALSE(index.lastSyncWasFullRebuild());
    EXPECT_EQ(atNew, std::vector<int32_t>{55});
    const std::vector<int32_t> atOld = candidates(101, 101, 1, doc);
    // Neighbours may still be candidates there, so the test asks only that slot 55 is gone from
    // its old cells.
    EXPECT_EQ(std::find(atOld.begin(), atOld.end(), 55), atOld.end());
    EXPECT_FALSE(index.lastSyncWasFullRebuild());
}

TEST_F(Index, WholesaleChangesRebuild) {
    std::vector<Annotation> page{rect("a", 0, 0), rect("b", 50, 50), rect("c", 100, 100)};
    auto doc = docWith(page, 2);
    candidates(0, 0, 1, doc);

    // The same page in another document.
    auto twin = docWith(page, 2);
    // The twin has equal content and an equal history, so only the identity of the document tells
    // the two apart. The second query on it must then find the index up to date.
    candidates(0, 0, 1, twin);
    EXPECT_TRUE(index.lastSyncWasFullRebuild());
    candidates(0, 0, 1, twin);
    EXPECT_FALSE(index.lastSyncWasFullRebuild());

    // Another page with the same count and revision.
    twin->setActiveLayout(1);
    candidates(0, 0, 1, twin);
    EXPECT_TRUE(index.lastSyncWasFullRebuild());

    // A deletion changes the count; "c" is now object 1.
    twin->writeAnnotations(std::vector<std::string>{"b"}, [](SharedList<Annotation>& l) { l.erase(1); });
    // "c" has moved up from slot 2 to slot 1. An index that kept its old slots would report 2,
    // which is past the end of the shortened list.
    const std::vector<int32_t> afterDelete = candidates(101, 101, 1, twin);
    EXPECT_NE(std::find(afterDelete.begin(), afterDelete.end(), 1), afterDelete.end());
    EXPECT_EQ(std::find(afterDelete.begin(), afterDelete.end(), 2), afterDelete.end());
    EXPECT_TRUE(index.lastSyncWasFullRebuild());
}

TEST_F(Index, ReleasedDocumentRebuilds) {
    std::vector<Annotation> page{rect("a", 0, 0)};
    auto first = docWith(page);
    candidates(0, 0, 1, first);
    // The next document may be allocated at the address this one gives back, so an equal address
    // alone must not pass for the same document.
    first.reset();
    auto second = docWith(page);
    candidates(0, 0, 1, second);
    EXPECT_TRUE(index.lastSyncWasFullRebuild());
}

TEST_F(Index, RepeatedIdUpdatesTheLaterObject) {
    // The document keeps its ids unique; a page handed in may not. The
    // journal names "a": the index moves the later object of that id.
    auto doc = docWith({rect("a", 0, 0), rect("x", 200, 0), rect("b", 400, 0)});
    // Same length as the document's list, but slot 1 repeats the id "a" where the document has
    // "x". The index is given this list instead of the document's own.
    SharedList<Annotation> page(std::vector<Annotation>{rect("a", 0, 0), rect("a", 200, 0), rect("b", 400, 0)});
    auto ask = [&](float x, float y) {
        std::vector<int32_t> out;
        index.hitCandidates(x, y, doc, page, plainBox, 1, [&](int32_t i) { out.push_back(i); });
        return out;
    };
    ask(0, 0);
    // This edit only puts "a" in the journal, since the list being indexed is a separate one. The
    // line after it makes the actual move, in slot 1 of that list.
    move(*doc, "a", 1, 1);
    page.mutableAt(1).x = 600;
    EXPECT_EQ(ask(601, 1), std::vector<int32_t>{1});
    EXPECT_FALSE(index.lastSyncWasFullRebuild());
    // The earlier object with the same id keeps its place and can still be found.
    EXPECT_EQ(ask(1, 1), std::vector<int32_t>{0});
}

TEST_F(Index, OverlayBeyondItsBudgetRebuilds) {
    // Objects moved to new places as boxes of 8 × 8 cells: up to 1,024
    // placements the overlay takes changes, beyond it the next one rebuilds.
    std::vector<Annotation> page;
    for (int i = 0; i < 20; ++i) page.push_back(rect("a" + std::to_string(i), i * 4, 0, 0, 0));
    auto doc = docWith(page);
    candidates(0, 0, 1, doc);
    ASSERT_EQ(index.cellSize(), 16);
    // Each x is a multiple of 16, so a box covers exactly 64 cells. After 16 moves the overlay
    // holds 1,024 placements, which is still allowed, so the 17th move is taken as well and brings
    // it to 1,088.
    for (int i = 0; i < 17; ++i) {
        const std::string id = "a" + std::to_string(i);
        doc->updateAnnotation(*doc->annotationSlot(id), id, std::vector<std::string>{id}, [&](Annotation& a) {
            a.x = 1024 + i * 256, a.w = 127, a.h = 127;
        });
        // Querying after each move makes the index take in the changes one at a time, not as one
        // batch.
        candidates(0, 0, 1, doc);
        EXPECT_FALSE(index.lastSyncWasFullRebuild()) << i;
    }
    EXPECT_EQ(index.overlayPlacements(), 17 * 64);  // 1,088: over the budget now
    move(*doc, "a19", 5, 5);
    candidates(0, 0, 1, doc);
    EXPECT_TRUE(index.lastSyncWasFullRebuild());
    // The rebuild puts the moved objects into the grid itself, which leaves the overlay empty.
    EXPECT_EQ(index.overlayPlacements(), 0);
}

TEST_F(Index, StaleIndexIsRebuiltOnTheSpot) {
    auto doc = docWith({rect("a", 0, 0), rect("b", 0, 0)});
    candidates(0, 0, 1, doc);
    // Ids swapped behind the journal's back: the page list is replaced in
    // place without a change being recorded for it.
    SharedList<Annotation> swapped(std::vector<Annotation>{rect("b", 0, 0), rect("a", 0, 0)});
    std::vector<int32_t> seen;
    // The document, page and count are unchanged, so nothing announces the swap. The query has to
    // notice that the ids no longer match the slots, rebuild, and still succeed.
    EXPECT_TRUE(index.hitCandidates(0, 0, doc, swapped, plainBox, 1, [&](int32_t i) { seen.push_back(i); }));
    EXPECT_TRUE(index.lastSyncWasFullRebuild());
    // Both objects lie in the same place, so each is a candidate.
    EXPECT_EQ(index.lastCandidateCount(), 2);
}

// The query's work is bounded by what the index holds; its answer is the
// walk over every cell of the square.
TEST_F(Index, ContentsAnswerAsTheWalk) {
    // A fixed seed repeats the same pages on each run, so the round and query printed on failure
    // can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-300, 300), size(0, 90), radius(-5, 400);
    for (int round = 0; round < 40; ++round) {
        std::vector<Annotation> page;
        const int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) page.push_back(rect("a" + std::to_string(i), pos(rng), pos(rng), size(rng), size(rng)));
        if (round % 5 == 0) page.push_back(rect("big", -2000, -2000, 4000, 100));
        auto doc = docWith(page);
        // Builds the index before the moves below, so that they arrive as changes to a built index
        // and not as part of its first build.
        index.hitCandidates(0, 0, doc, objectsOf(*doc), plainBox, 0, [](int32_t) {});
        // From no moves to six, to places up to 900 from the origin, well outside the 300 within
        // which the page was laid out.
        for (int m = 0; m < round % 7; ++m) move(*doc, "a" + std::to_string(rng() % n), pos(rng) * 3, pos(rng) * 3);
        // The two query methods are called directly below, so the moves have to be synced
        // explicitly.
        index.sync(doc, objectsOf(*doc), plainBox);
        for (int k = 0; k < 20; ++k) {
            const float x = pos(rng) * 2, y = pos(rng) * 2, r = radius(rng);
            std::vector<int32_t> walk, contents;
            ASSERT_TRUE(index.queryByWalk(x, y, r, objectsOf(*doc), [&](int32_t i) { walk.push_back(i); }));
            ASSERT_TRUE(index.queryByContents(x, y, r, objectsOf(*doc), [&](int32_t i) { contents.push_back(i); }));
            // Compares whole lists, so the order and the absence of repeats must agree as well as
            // the set of objects.
            EXPECT_EQ(contents, walk) << round << " " << x << "," << y << " r " << r;
        }
    }
}

TEST_F(Index, InfiniteRadiusOfAHugeStrokeReportsEveryObjectOnce) {
    std::vector<Annotation> page;
    for (int i = 0; i < 50; ++i) page.push_back(rect("a" + std::to_string(i), (i % 7) * 40, (i / 7) * 40, 3, 3));
    // 1e39 is beyond the largest float, about 3.4e38, so the radius derived from this stroke
    // becomes infinite.
    page[20].size = 1e39;
    auto doc = docWith(page);
    index.sync(doc, objectsOf(*doc), plainBox);
    // Moved after the first sync, so the answer has to draw on a changed object as well as on the
    // grid as it was built.
    move(*doc, "a3", 900, -700);
    index.sync(doc, objectsOf(*doc), plainBox);
    const float r = index.queryRadius(1);
    ASSERT_TRUE(std::isinf(r));
    const std::vector<int32_t> all = candidates(10, 10, r, doc);
    // Fifty reports for fifty objects. Together with the equal walk below this shows that "a3" is
    // not reported again from its old cells.
    EXPECT_EQ(all.size(), 50u);
    // Cells beyond the page hold nothing: a walk over a square that covers
    // the page finds the same, in the same order.
    std::vector<int32_t> walk;
    ASSERT_TRUE(index.queryByWalk(10, 10, 3000, objectsOf(*doc), [&](int32_t i) { walk.push_back(i); }));
    EXPECT_EQ(all, walk);
    // A huge but finite radius has to give the same answer as the infinite one.
    EXPECT_EQ(candidates(10, 10, 1e30f, doc), walk);
}

TEST(AnnotBBoxIndexShared, OneInstanceUntilReset) {
    // Holding this pointer keeps the old instance alive after the reset, so the new one cannot
    // reuse its address and the inequality below means something.
    const std::shared_ptr<AnnotBBoxIndex> a = AnnotBBoxIndex::shared();
    EXPECT_EQ(AnnotBBoxIndex::shared(), a);
    auto doc = docWith({rect("a", 0, 0)});
    a->sync(doc, objectsOf(*doc), plainBox);
    EXPECT_TRUE(a->built());
    AnnotBBoxIndex::resetSharedForTesting();
    EXPECT_NE(AnnotBBoxIndex::shared(), a);
    EXPECT_FALSE(AnnotBBoxIndex::shared()->built());
}

TEST(AnnotBBoxIndexMeasures, HitBaseAndLayoutBounds) {
    Annotation a = rect("a", 10, 20, 30, 40);
    // Without a size the base is 2 × 4/3 + 8, about 10.67; a size of 3 gives 4 + 8 = 12.
    EXPECT_DOUBLE_EQ(AnnotBBoxIndex::hitBase(a), 10.666666666666666);
    a.size = 3;
    EXPECT_DOUBLE_EQ(AnnotBBoxIndex::hitBase(a), 12);
    // The render bounds of a rectangle grow by half its 4 px stroke.
    EXPECT_EQ(AnnotBBoxIndex::layoutBounds(a), (Box{8, 18, 34, 44}));
    // An object with an id but no type has no bounds, which is the case plainBox imitates above.
    Annotation none;
    none.id = "n";
    EXPECT_FALSE(AnnotBBoxIndex::layoutBounds(none));
}

}  // namespace
