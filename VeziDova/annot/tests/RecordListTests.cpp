// ctest-labels: layoutdoc
// The batch of render records built in place by several workers: whatever
// the split and wherever objects give no record, the list equals the plain
// loop's, and a failing conversion leaves nothing behind.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "base/Dispatch.h"

#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

using LayoutRender::Record;
using LayoutRender::RecordList;

// Every kind of body, with glow and shape text on some, and objects that give
// no record (no id, no type, a type that draws nothing) wherever `absent`
// says so.
std::vector<Annotation> mixedPage(size_t n, const std::function<bool(size_t)>& absent) {
    std::vector<Annotation> out;
    for (size_t i = 0; i < n; ++i) {
        Annotation a = rect("a" + std::to_string(i), double(i % 40) * 9, double(i / 40) * 7, 8, 6);
        switch (i % 6) {
            case 0: a.fillColor = "#ffcc00"; a.text = "in a box"; break;
            case 1: a = polygon(*a.id, {{double(i), 0}, {0, double(i)}, {3, 3, 9}, {1}}); break;
            case 2:
                a.type = "bezier";
                a.commands = std::vector<BezierCmd2>{{std::string("M"), 1.0, 2.0, {}, {}, {}, {}},
                                                     {std::string("c"), 4.0, 5.0, 1.0, 1.0, 2.0, 2.0}};
                break;
            case 3: a.type = "text"; a.text = "label " + std::to_string(i); break;
            case 4: a.type = i % 4 ? "arrow" : "line"; a.x2 = double(i); a.y2 = 3; a.rotation = 90; break;
            default: a.type = "image"; a.gloss = Gloss{}; break;
        }
        if (absent(i)) {
            if (i % 3 == 0) a.id.reset();
            else if (i % 3 == 1) a.type.reset();
            else a.type = "group";
        }
        out.push_back(std::move(a));
    }
    return out;
}

void expectSameRecords(const RecordList& actual, const std::vector<Record>& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(what + ", record " + std::to_string(i));
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_EQ(actual[i].body, expected[i].body);
        EXPECT_EQ(actual[i].gloss, expected[i].gloss);
        ASSERT_EQ(actual[i].shapeText.has_value(), expected[i].shapeText.has_value());
        if (expected[i].shapeText) {
            EXPECT_EQ(actual[i].shapeText->model, expected[i].shapeText->model);
            EXPECT_EQ(actual[i].shapeText->innerX, expected[i].shapeText->innerX);
            EXPECT_EQ(actual[i].shapeText->centerY, expected[i].shapeText->centerY);
        }
    }
}

// The plain loop the batch form must equal.
std::vector<Record> serialLoop(const std::vector<Annotation>& objects) {
    std::vector<Record> out;
    for (const Annotation& a : objects)
        if (auto r = LayoutRender::storeRecord(a)) out.push_back(std::move(*r));
    return out;
}

TEST(RecordList, EveryChunkSplitEqualsThePlainLoop) {
    struct Gaps {
        const char* name;
        std::function<bool(size_t)> absent;
    };
    const std::vector<Gaps> gaps{
        {"none", [](size_t) { return false; }},
        {"every seventh", [](size_t i) { return i % 7 == 3; }},
        // The first chunks give nothing at all, so every later chunk moves.
        {"a leading run", [](size_t i) { return i < 700; }},
        {"at chunk edges", [](size_t i) { return i == 255 || i == 256 || i == 510 || i == 512 || i == 4999; }},
        {"all", [](size_t) { return true; }},
    };
    for (size_t n : {511u, 512u, 513u, 5000u}) {
        for (const Gaps& g : gaps) {
            const std::vector<Annotation> objects = mixedPage(n, g.absent);
            const std::vector<Record> expected = serialLoop(objects);
            for (size_t processors : {1u, 2u, 3u, 8u, 16u}) {
                const std::string what = std::to_string(n) + " objects, gaps " + g.name + ", " +
                                         std::to_string(processors) + " processors";
                expectSameRecords(LayoutRender::storeRecords(objects, processors), expected, what);
            }
        }
    }
}

TEST(RecordList, AFailingConversionPassesItsErrorOnAndTheNextBatchStillWorks) {
    const std::vector<Annotation> objects = mixedPage(5000, [](size_t i) { return i % 11 == 0; });
    for (size_t failAt : {0u, 624u, 2500u, 4999u}) {
        auto make = [&](size_t i) -> std::optional<Record> {
            if (i == failAt) throw std::runtime_error("conversion failed");
            return LayoutRender::storeRecord(objects[i]);
        };
        for (size_t processors : {1u, 8u}) {
            const LayoutRender::ChunkPlan plan = LayoutRender::storeRecordChunks(objects.size(), processors);
            EXPECT_THROW(RecordList::build(objects.size(), plan, make), std::runtime_error) << failAt;
        }
    }
    expectSameRecords(LayoutRender::storeRecords(objects, 8), serialLoop(objects), "after the failures");
}

// Workers give their parts of a list back to the threads that built them
// when they can; a list dropped by another thread, by a pool with every
// worker busy, or after its builders have left is destroyed all the same.
TEST(RecordList, ListsDroppedAwayFromTheirBuildersAreDestroyedWhole) {
    const std::vector<Annotation> objects = mixedPage(5000, [](size_t i) { return i % 13 == 4 || i < 300; });
    const std::vector<Record> expected = serialLoop(objects);
    for (int round = 0; round < 3; ++round) {
        // Built on the pool, dropped on a thread of its own.
        RecordList list = LayoutRender::storeRecords(objects, 8);
        expectSameRecords(list, expected, "before the hand-over");
        std::thread([dropped = std::move(list)]() mutable { dropped = RecordList(); }).join();

        // Built and dropped inside every worker at once.
        std::atomic<size_t> good{0};
        base::concurrentFor(base::workerCount() + 1, [&](size_t) {
            RecordList inner = LayoutRender::storeRecords(objects, 8);
            if (inner.size() == expected.size() && inner[0].id == expected[0].id &&
                inner[inner.size() - 1].id == expected.back().id)
                good.fetch_add(1);
        });
        EXPECT_EQ(good.load(), base::workerCount() + 1);

        // Built by a pool of two that is then made larger, dropped after the
        // change.
        base::setWorkerCountForTesting(2);
        RecordList small = LayoutRender::storeRecords(objects, 8);
        base::setWorkerCountForTesting(0);
        expectSameRecords(small, expected, "built by two workers");
    }
}

TEST(RecordList, MovesAndHandsItsRecordsOnAsAVector) {
    const std::vector<Annotation> objects = mixedPage(1500, [](size_t i) { return i % 5 == 0; });
    const std::vector<Record> expected = serialLoop(objects);

    RecordList list = LayoutRender::storeRecords(objects, 4);
    RecordList moved(std::move(list));
    EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    expectSameRecords(moved, expected, "moved");

    RecordList assigned = LayoutRender::storeRecords(mixedPage(600, [](size_t) { return false; }), 2);
    assigned = std::move(moved);
    expectSameRecords(assigned, expected, "assigned over a list");

    // The annotation store takes a vector; a batch converts on the way in.
    const std::vector<Record> asVector = LayoutRender::storeRecords(objects, 8);
    ASSERT_EQ(asVector.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(asVector[i].id, expected[i].id);
        EXPECT_EQ(asVector[i].body, expected[i].body);
    }
    EXPECT_TRUE(RecordList().empty());
}

}  // namespace
