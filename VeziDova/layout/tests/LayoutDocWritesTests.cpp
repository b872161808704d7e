// ctest-labels: layoutdoc
// Undo and redo, write effects, revision counters, the annotation journal
// and the storage each write shares or copies.

#include <gtest/gtest.h>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

using Changes = LayoutDoc::AnnotationChanges;

// Writes x through the normal update path and names the object as the only changed id. The id must
// be on the current page, because the slot is dereferenced unchecked. No undo step is recorded and
// onDirty is not called, so tests push explicitly where they need a step.
void setX(LayoutDoc& doc, const std::string& id, double x) {
    doc.updateAnnotation(*doc.annotationSlot(id), id, std::vector<std::string>{id}, [x](Annotation& a) { a.x = x; });
}

TEST(LayoutDocUndo, ThirtyStepsEachWay) {
    LayoutDoc doc({page({rect("a1")})}, 0);
    // Writes first and pushes second, so push number i holds x = i. With 31 pushes and room for 30
    // steps, the one holding 0 falls out and 1 is the oldest left.
    for (int i = 0; i < 31; ++i) {
        setX(doc, "a1", i);
        doc.pushUndo();
    }
    ASSERT_EQ(doc.undoStack().size(), 30u);
    // The oldest push (x = 0) went.
    EXPECT_EQ(doc.undoStack().front().layouts[0].annotsList()[0].x, 1);
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(doc.undo()) << i;
    EXPECT_FALSE(doc.undo());
    EXPECT_EQ(doc.redoStack().size(), 30u);
    // Thirty undos end at the oldest kept step, so x is 1 and the value 0 cannot be reached again.
    EXPECT_EQ(doc.activePage().annotsList()[0].x, 1);
}

TEST(LayoutDocUndo, UndoRedoRoundTripAndEpochs) {
    LayoutDoc doc({page({rect("a1")})}, 0);
    // Counts the calls of onDirty: one each for the push, the undo and the redo, making 3. The
    // write between them adds none.
    int dirty = 0;
    doc.onDirty = [&] { ++dirty; };
    doc.pushUndo();
    setX(doc, "a1", 50);
    EXPECT_EQ(doc.undoEpoch, 1);
    EXPECT_EQ(dirty, 1);
    EXPECT_TRUE(doc.undo());
    EXPECT_EQ(doc.activePage().annotsList()[0].x, 0);
    EXPECT_EQ(doc.undoEpoch, 2);
    EXPECT_TRUE(doc.redo());
    EXPECT_EQ(doc.activePage().annotsList()[0].x, 50);
    EXPECT_EQ(doc.undoEpoch, 3);
    EXPECT_EQ(dirty, 3);
    // A push after an undo empties the redo stack.
    EXPECT_TRUE(doc.undo());
    // The redo step made by the undo just above belongs to a history that this push replaces.
    doc.pushUndo();
    EXPECT_FALSE(doc.redo());
    EXPECT_FALSE(doc.canRedo());
}

TEST(LayoutDocUndo, RevertAbandonsTheLastStepWithoutARedo) {
    LayoutDoc doc({page({rect("a1")})}, 0);
    // Done before the push, so 5 is the value the cancelled gesture has to return to.
    setX(doc, "a1", 5);
    int dirty = 0;
    doc.onDirty = [&] { ++dirty; };
    // A gesture records its step when it begins, changes the page, and is cancelled.
    doc.pushUndo();
    setX(doc, "a1", 99);
    // Read after the push, so the difference checked below comes from the revert alone.
    const int64_t epoch = doc.undoEpoch;
    EXPECT_TRUE(doc.revertToLastUndo());
    EXPECT_EQ(doc.activePage().annotsList()[0].x, 5);
    EXPECT_FALSE(doc.canRedo());
    EXPECT_FALSE(doc.canUndo());
    EXPECT_EQ(doc.undoEpoch, epoch + 1);
    EXPECT_EQ(dirty, 1);  // the push only
    // The revert used up the only step, so a second one has nothing to go back to and returns
    // false.
    EXPECT_FALSE(doc.revertToLastUndo());
}

TEST(LayoutDocUndo, RestoringClearsTheSelectionAndClampsTheIndex) {
    LayoutDoc doc({page({rect("a1")}), Layout{}}, 0);
    Layout selected = doc.currentLayout();
    // The selection is committed before the push and is therefore part of the recorded step. Undo
    // has to clear it on restoring, not merely fail to bring it back.
    selected.selSet = std::vector<std::string>{"a1"};
    selected.sel = "a1";
    selected.groupFocusId = "a1";
    doc.commitCurrentLayout(selected);
    doc.polyEditId = "a1";
    doc.pushUndo();
    // Switching pages after the push shows that undo also returns to the page that was active when
    // the step was recorded.
    doc.selectLayout(1);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.activeLayout(), 0);
    EXPECT_TRUE(doc.activePage().selSetList().empty());
    EXPECT_FALSE(doc.activePage().sel);
    EXPECT_FALSE(doc.activePage().groupFocusId);
    EXPECT_FALSE(doc.polyEditId);

    // Index 5 is beyond the two pages and is brought down to the last one, 1.
    doc.restoreSnapshot({doc.layouts(), 5});
    EXPECT_EQ(doc.activeLayout(), 1);
}

TEST(LayoutDocUndo, PushCopiesNoPageAndAWriteCopiesOnlyItsPath) {
    Annotation image = rect("img");
    image.type = "image";
    // One megabyte, standing for picture data that must not be duplicated by each step or by
    // moving the image.
    image.dataUrl = std::string(1 << 20, 'A');
    LayoutDoc doc({page({rect("a1"), rect("a2"), image}, {item("L1")}), Layout{}}, 0);
    doc.pushUndo();
    // A reference into the stack. It stays valid because nothing is pushed or popped in the rest
    // of the test.
    const LayoutDoc::Snapshot& step = doc.undoStack().back();
    // Compares addresses, not content: the step and the document hold the same page object.
    EXPECT_EQ(&step.layouts[0], &doc.layouts()[0]);

    // The step still holds the page, so this first write has to copy the page, its object list and
    // the object. All else stays shared, which the comparisons below check one by one.
    setX(doc, "a2", 7);
    setX(doc, "img", 3);
    const Layout& before = step.layouts[0];
    const Layout& after = doc.layouts()[0];
    EXPECT_NE(&before, &after);                                              // the page
    EXPECT_FALSE(before.annotsList().sameStorage(after.annotsList()));       // its object list
    EXPECT_EQ(&before.annotsList()[0], &after.annotsList()[0]);              // untouched object
    EXPECT_NE(&before.annotsList()[1], &after.annotsList()[1]);              // changed object
    EXPECT_TRUE(before.itemsList().sameStorage(after.itemsList()));          // other list
    EXPECT_EQ(&step.layouts[1], &doc.layouts()[1]);                           // other page
    EXPECT_TRUE(before.annotsList()[2].dataUrl->sameStorage(*after.annotsList()[2].dataUrl));  // image bytes
    EXPECT_EQ(before.annotsList()[1].x, 0);
    EXPECT_EQ(after.annotsList()[1].x, 7);

    // Later writes with no other holder change the page's storage in place.
    const Annotation* a2 = &after.annotsList()[1];
    setX(doc, "a2", 8);
    EXPECT_EQ(&doc.layouts()[0].annotsList()[1], a2);
}

TEST(LayoutDocJournal, CreationWritesEveryPageTwice) {
    LayoutDoc doc({Layout{}, Layout{}}, 0);
    // Two pages written twice each give 4 on every counter and four journal events. These events
    // carry no ids, which means that everything may have changed.
    EXPECT_EQ(counters(doc), (Counters{4, 4, 4}));
    ASSERT_EQ(doc.annotationJournal().size(), 4u);
    EXPECT_FALSE(doc.annotationJournal().back().changedIds);
    EXPECT_FALSE(doc.pendingModelWrite());
}

TEST(LayoutDocJournal, CommitComparesListsByStorage) {
    LayoutDoc doc({page({rect("a1")}, {item("L1")})}, 0);
    Counters c = counters(doc);

    // A copied page shares its lists with the stored one. Only the selection differs, so the
    // commit raises the overall revision and neither list counter.
    Layout selOnly = doc.currentLayout();
    selOnly.selSet = std::vector<std::string>{"a1"};
    doc.commitCurrentLayout(selOnly);
    EXPECT_EQ(counters(doc), (Counters{c.revision + 1, c.annotationRevision, c.itemRevision}));

    c = counters(doc);
    Layout rebuilt = doc.currentLayout();
    rebuilt.annots = SharedList<Annotation>(rebuilt.annotsList().toVector());  // equal content, new list
    doc.commitCurrentLayout(rebuilt);
    EXPECT_EQ(counters(doc), (Counters{c.revision + 1, c.annotationRevision + 1, c.itemRevision}));
    // The commit knows only that the list is a different one, not which objects differ, so its
    // event names no ids.
    EXPECT_FALSE(doc.annotationJournal().back().changedIds);

    c = counters(doc);
    Layout items = doc.currentLayout();
    // The list is shared with the document, so changing the copy first gives it storage of its
    // own. The commit sees the difference and raises the item counter.
    items.mutableItemsList().mutableAt(0).x = 5;
    doc.commitCurrentLayout(items);
    EXPECT_EQ(counters(doc), (Counters{c.revision + 1, c.annotationRevision, c.itemRevision + 1}));
}

TEST(LayoutDocJournal, AbsentAndEmptyListsCountAsTheSameStorage) {
    Layout p;
    p.annots = SharedList<Annotation>{};
    LayoutDoc doc({p}, 0);
    const Counters c = counters(doc);
    Layout absent = doc.currentLayout();
    // The stored page has an empty list and this one has none. Both hold no objects, so the
    // annotation counter must stay still.
    absent.annots.reset();
    doc.commitCurrentLayout(absent);
    EXPECT_EQ(counters(doc), (Counters{c.revision + 1, c.annotationRevision, c.itemRevision}));
    EXPECT_FALSE(doc.activePage().annots);  // stored as given: absent stays absent
}

TEST(LayoutDocJournal, WritesAndTheirCounters) {
    LayoutDoc doc({page({rect("a1"), rect("a2")}, {item("L1")})}, 0);
    // One write with the counter increases and the journal event expected from it. The cases run
    // one after another on the same document.
    struct Case {
        const char* name;
        std::function<void(LayoutDoc&)> write;
        Counters delta;
        std::optional<std::vector<std::string>> event;  // nullopt: no event; {} : full event
    };
    const std::vector<Case> cases = {
        {"one annotation", [](LayoutDoc& d) { setX(d, "a1", 3); }, {1, 1, 0}, std::vector<std::string>{"a1"}},
        {"empty id list", [](LayoutDoc& d) { d.mutateCurrentAnnotations({}, [](SharedList<Annotation>&) {}); },
         {1, 0, 0}, std::nullopt},
        {"items", [](LayoutDoc& d) { d.mutateCurrentItems([](SharedList<PlotItem>&) {}); }, {1, 0, 1}, std::nullopt},
        {"whole list", [](LayoutDoc& d) { d.setLayouts(d.layouts()); }, {1, 1, 1}, std::vector<std::string>{}},
        {"same page", [](LayoutDoc& d) { d.setActiveLayout(0); }, {1, 0, 0}, std::nullopt},
        {"plot item slot now elsewhere",
         [](LayoutDoc& d) { d.updatePlotItem(0, "L9", [](PlotItem& p) { p.x = 1; }); }, {1, 0, 1}, std::nullopt},
        {"no annotation kept",
         [](LayoutDoc& d) { d.updateAnnotations({"L1", "zz"}, [](const Annotation&) { return true; }, [](Annotation&) {}); },
         {0, 0, 0}, std::nullopt},
        {"predicate refuses all",
         [](LayoutDoc& d) { d.updateAnnotations({"a1"}, [](const Annotation&) { return false; }, [](Annotation&) {}); },
         {0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, because the earlier writes have already moved the counters and
        // the journal.
        const Counters before = counters(doc);
        const size_t events = doc.annotationJournal().size();
        const auto cacheLayout = doc.indexCacheLayout();
        c.write(doc);
        EXPECT_EQ(counters(doc), (Counters{before.revision + c.delta.revision,
                                           before.annotationRevision + c.delta.annotationRevision,
                                           before.itemRevision + c.delta.itemRevision}))
            << c.name;
        // None of these writes switches pages, so the index cache must still belong to the same
        // page.
        EXPECT_EQ(doc.indexCacheLayout(), cacheLayout) << c.name;
        EXPECT_FALSE(doc.pendingModelWrite()) << c.name;
        if (!c.event) {
            // No event expected: the journal keeps its length, which is at most 512.
            EXPECT_EQ(doc.annotationJournal().size(), std::min<size_t>(events, 512)) << c.name;
            continue;
        }
        const auto& last = doc.annotationJournal().back();
        // An event carries the annotation revision that its write produced, which is what lets
        // annotationChanges find the events after a given revision.
        EXPECT_EQ(last.revision, doc.annotationRevision()) << c.name;
        if (c.event->empty()) {
            EXPECT_FALSE(last.changedIds) << c.name;
        } else {
            ASSERT_TRUE(last.changedIds) << c.name;
            EXPECT_EQ(*last.changedIds, std::unordered_set<std::string>(c.event->begin(), c.event->end())) << c.name;
        }
    }
    // The item write above named "L9" while slot 0 holds "L1", so the item was left alone even
    // though the counters rose.
    EXPECT_EQ(doc.activePage().itemsList()[0].x, 0);
}

TEST(LayoutDocJournal, RepeatedIdsAreWrittenOnceAndListedOnce) {
    LayoutDoc doc({page({rect("a1")})}, 0);
    int runs = 0;
    // The id is listed twice, but the change must run once; a change that adds to a value would
    // otherwise be applied twice.
    doc.updateAnnotations({"a1", "a1"}, [](const Annotation&) { return true; }, [&](Annotation& a) {
        ++runs;
        a.x = 1;
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(doc.annotationJournal().back().changedIds->size(), 1u);
}

TEST(LayoutDocJournal, ChangeQueryOverSixHundredWrites) {
    LayoutDoc doc({page({rect("a1"), rect("a2")})}, 0);
    const int64_t base = doc.annotationRevision();
    ASSERT_EQ(base, 2);  // the creation's two full writes of the page
    // Even steps write a1 and odd steps a2, so the last write, i = 599, belongs to a2.
    for (int i = 0; i < 600; ++i) setX(doc, i % 2 ? "a2" : "a1", i);
    ASSERT_EQ(doc.annotationJournal().size(), 512u);
    // Of 600 events the newest 512 are kept. The first 600 - 512 = 88 are gone, and the oldest
    // left is base + 89.
    EXPECT_EQ(doc.annotationJournal().front().revision, base + 89);
    EXPECT_EQ(doc.annotationJournal().back().revision, base + 600);
    // The earliest revision that can still be answered, as it needs the events from base + 89 on.
    EXPECT_EQ(doc.annotationChanges(base + 88), (Changes{false, {"a1", "a2"}}));
    EXPECT_EQ(doc.annotationChanges(base + 599), (Changes{false, {"a2"}}));
    // No list of ids can be given for these: base + 87 needs the dropped event base + 88, base +
    // 601 lies ahead of the document, and -1 lies before its start. The answer asks for a full
    // scan instead.
    for (int64_t since : {base + 87, base + 601, int64_t(-1)})
        EXPECT_EQ(doc.annotationChanges(since), (Changes{true, {}})) << since;
    // Already up to date: no ids and no full scan.
    EXPECT_EQ(doc.annotationChanges(base + 600), (Changes{false, {}}));
}

TEST(LayoutDocJournal, PageSwitchAndWholeListWritesNeedAFullScan) {
    LayoutDoc doc({page({rect("a1")}), Layout{}}, 0);
    const int64_t seen = doc.annotationRevision();
    setX(doc, "a1", 1);
    EXPECT_EQ(doc.annotationChanges(seen), (Changes{false, {"a1"}}));
    doc.setActiveLayout(1);
    // The same question had a precise answer before the switch. Changes on the former page say
    // nothing about the page now shown, so the reader must start over.
    EXPECT_EQ(doc.annotationChanges(seen), (Changes{true, {}}));
    EXPECT_TRUE(doc.annotIndexCache().empty());
    EXPECT_EQ(doc.indexCacheLayout(), 1);
    // Read after the switch, so the full scan asked for below is caused by setLayouts alone, even
    // though it is given the same pages again.
    const int64_t now = doc.annotationRevision();
    doc.setLayouts(doc.layouts());
    EXPECT_EQ(doc.annotationChanges(now), (Changes{true, {}}));
}

}  // namespace
