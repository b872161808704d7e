// ctest-labels: layoutdoc
// Creation, identifiers, pages, lookup and fonts of the layout document.

#include <gtest/gtest.h>

#include <limits>

#include "base/AppLocalization.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

TEST(LayoutDocCreation, PageListAndActiveIndex) {
    struct Case {
        size_t pages;
        int64_t requested;
        int64_t active;
    };
    // An index past the end goes to the last page and a negative one to the first. Zero pages
    // still give one page, so an active page exists in each case.
    for (const Case c : {Case{0, 5, 0}, Case{0, -3, 0}, Case{3, 5, 2}, Case{3, -1, 0}, Case{3, 1, 1}}) {
        LayoutDoc doc(std::vector<Layout>(c.pages), c.requested);
        EXPECT_EQ(doc.activeLayout(), c.active) << c.pages << " pages, requested " << c.requested;
        EXPECT_EQ(doc.layouts().size(), std::max<size_t>(c.pages, 1));
    }
    LayoutDoc fresh({}, 0);
    EXPECT_EQ(fresh.layouts()[0].name, "Layout 1");
    // The page made for an empty document has a name but no id.
    EXPECT_FALSE(fresh.layouts()[0].id);
}

TEST(LayoutDocCreation, UnnamedPagesAreNamedByPosition) {
    // An empty name and a missing name are treated alike. The number comes from the position, so
    // index 1 becomes "Layout 2", while "Layout 9" in fourth place keeps its name.
    std::vector<Layout> pages(4);
    pages[0].name = "Cover";
    pages[1].name = "";
    pages[3].name = "Layout 9";
    LayoutDoc doc(pages, 0);
    EXPECT_EQ(doc.layouts()[0].name, "Cover");
    EXPECT_EQ(doc.layouts()[1].name, "Layout 2");
    EXPECT_EQ(doc.layouts()[2].name, "Layout 3");
    EXPECT_EQ(doc.layouts()[3].name, "Layout 9");
}

TEST(LayoutDocIds, RepeatedIdsOnAPageGetFreshOnes) {
    // Both object kinds share the page's set of seen ids.
    Annotation note = rect("note");
    // The first holder of a7 keeps it and the second gets a8. The plot item repeats the same id,
    // so it is renamed too, but from its own counter, to L1.
    LayoutDoc doc({page({rect("a7"), rect("a7"), note}, {item("a7")})}, 0);
    EXPECT_EQ(annotIds(doc.layouts()[0]), (std::vector<std::string>{"a7", "a8", "note"}));
    EXPECT_EQ(itemIds(doc.layouts()[0]), (std::vector<std::string>{"L1"}));
    EXPECT_EQ(doc.aid, 8);
    EXPECT_EQ(doc.lid, 1);
}

TEST(LayoutDocIds, CountersRiseFromIdsOfTheirFormOnEitherKind) {
    // A plot item "a8" beside two annotations "a7" must not end as a second a8.
    LayoutDoc a({page({rect("a7"), rect("a7")}, {item("a8")})}, 0);
    // The counter has to take in the ids of both kinds before a repeat is renamed. It stands at 8
    // because of the plot item, so the second a7 becomes a9.
    EXPECT_EQ(annotIds(a.layouts()[0]), (std::vector<std::string>{"a7", "a9"}));
    EXPECT_EQ(itemIds(a.layouts()[0]), (std::vector<std::string>{"a8"}));

    // An annotation "L5" beside two plot items "L1": the fresh plot item id is L6.
    LayoutDoc b({page({rect("L5")}, {item("L1"), item("L1")})}, 0);
    EXPECT_EQ(itemIds(b.layouts()[0]), (std::vector<std::string>{"L1", "L6"}));
}

TEST(LayoutDocIds, GroupAndPageIdsRaiseTheirCounters) {
    // Group ids in the stack count as well as the group itself. "Gx" and "G" hold no number, so
    // G12 alone sets the counter.
    Layout p = page({withGroup(rect("x"), "Gx", std::vector<std::string>{"G12", "G"})}, {item("L9")});
    p.id = "lay4";
    LayoutDoc doc({p}, 0);
    EXPECT_EQ(doc.gid, 12);
    EXPECT_EQ(doc.lid, 9);
    // Pages and plot items draw from one counter. It stands at 9, the higher of lay4 and L9, so
    // the new page gets lay10 and the plot item after it L11.
    EXPECT_EQ(doc.addLayout().id, "lay10");
    EXPECT_EQ(doc.addPlotItem(PlotItem{}), "L11");
    EXPECT_EQ(doc.nextGroupId(), "G13");
}

TEST(LayoutDocIds, FirstIdentifierNumber) {
    // The third argument is the number from which counting starts, so the first ids end in
    // 2000001. The page takes that number from the shared counter and the plot item gets 2000002;
    // annotations count separately.
    LayoutDoc doc({}, 0, 2'000'000);
    EXPECT_EQ(doc.nextAnnotationId(), "a2000001");
    EXPECT_EQ(doc.nextLayoutId(), "lay2000001");
    EXPECT_EQ(doc.nextPlotItemId(), "L2000002");
}

TEST(LayoutDocIds, IdNumbersOutsideSixtyFourBitsNeverOverflowACounter) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    // The first id is exactly the largest 64-bit signed number and the last one lies beyond it.
    // Both leave the counter at the limit instead of wrapping to a negative value.
    LayoutDoc doc({page({rect("a9223372036854775807"), rect("a1"), rect("a3"), rect("a99999999999999999999999")},
                        {item("L18446744073709551616")})},
                  0);
    EXPECT_EQ(doc.aid, max);
    EXPECT_EQ(doc.lid, max);
    // The counter stays at its limit; ids come from the smallest free numbers,
    // never one the document (or an earlier draw) has.
    const std::string renamed = annotIds(doc.layouts()[0])[3];
    EXPECT_EQ(renamed, "a99999999999999999999999");  // not a repeat, kept
    // a1 and a3 are on the page, so 2 is the smallest free number. The next draw skips 2, which
    // has just been given out, and 3, and returns a4.
    EXPECT_EQ(doc.nextAnnotationId(), "a2");
    EXPECT_EQ(doc.nextAnnotationId(), "a4");
    // The one L number on the page is far above 1, so L1 is free.
    EXPECT_EQ(doc.nextPlotItemId(), "L1");
    EXPECT_EQ(doc.aid, max);
    // A repeated id on a page at the limit also gets a free number.
    LayoutDoc dup({page({rect("a9223372036854775807"), rect("a9223372036854775807"), rect("a1")})}, 0);
    // a1 comes after the repeated id, yet the fresh id is a2. Ids further down the page must
    // therefore be known before the renaming starts.
    EXPECT_EQ(annotIds(dup.layouts()[0]), (std::vector<std::string>{"a9223372036854775807", "a2", "a1"}));
}

TEST(LayoutDocIds, SignedAndMalformedNumbers) {
    // A plus sign is accepted, so "a+5" counts as 5. "a-9" cannot raise a counter that starts at
    // 0, and an id with no digits, trailing letters or a space gives no number.
    LayoutDoc doc({page({rect("a+5"), rect("a-9"), rect("a"), rect("a1x"), rect("a 6")})}, 0);
    EXPECT_EQ(doc.aid, 5);
}

TEST(LayoutDocIds, AddPlotItemKeepsOnlyIdsThePageLacks) {
    LayoutDoc doc({page({rect("a1")}, {item("L2")})}, 0);
    EXPECT_EQ(doc.addPlotItem(item("L2")), "L3");  // already on the page
    EXPECT_EQ(doc.addPlotItem(item("a1")), "L4");  // held by an annotation
    // A free id is kept and raises the counter to 50, so the plot item without an id gets L51.
    EXPECT_EQ(doc.addPlotItem(item("L50")), "L50");
    EXPECT_EQ(doc.lid, 50);
    EXPECT_EQ(doc.addPlotItem(PlotItem{}), "L51");
    EXPECT_EQ(doc.addPlotItem(item("")), "");
    EXPECT_EQ(itemIds(doc.activePage()), (std::vector<std::string>{"L2", "L3", "L4", "L50", "L51", ""}));
    EXPECT_FALSE(doc.canUndo());
    // This variant records a step; the plain additions above recorded none.
    doc.addPlotItemWithUndo(PlotItem{});
    EXPECT_TRUE(doc.canUndo());
}

TEST(LayoutDocLookup, StaleCacheEntriesAreRebuilt) {
    LayoutDoc doc({page({rect("a1"), rect("a2")}, {item("L1")})}, 0);
    // Fills the cache with slot 1 for a2, which the insertions below make out of date.
    EXPECT_EQ(doc.resolveSlot("a2", false), (LayoutDoc::ResolvedSlot{1, LayoutDoc::ObjectKind::annotation}));
    // Two objects inserted before the cached slot.
    doc.writeAnnotations(std::nullopt, [](SharedList<Annotation>& annots) {
        annots.insert(0, SharedList<Annotation>::Handle::make(rect("a9")));
        // Inserted at the front after a9, so the order becomes a8, a9, a1, a2, and the cached slot
        // 1 now points at a9. A cached slot therefore has to be checked against the id found
        // there.
        annots.insert(0, SharedList<Annotation>::Handle::make(rect("a8")));
    });
    EXPECT_EQ(doc.resolveSlot("a2", false), (LayoutDoc::ResolvedSlot{3, LayoutDoc::ObjectKind::annotation}));
    EXPECT_EQ(doc.annotationSlot("a8"), 0);
    EXPECT_EQ(doc.plotItemSlot("L1"), 0);
    // Each of these two lookups answers for its own kind, so an id held by the other kind gives
    // nothing.
    EXPECT_FALSE(doc.annotation("L1"));
    EXPECT_FALSE(doc.plotItem("a1"));
    EXPECT_EQ(doc.annotation("a9")->id, "a9");
    EXPECT_FALSE(doc.resolveSlot("zz", true));
}

TEST(LayoutDocLookup, PreferenceDecidesBetweenKindsSharingAnId) {
    LayoutDoc doc({page({rect("x")})}, 0);
    // Not through the public append paths, which refuse an id the page has.
    doc.writeItems([](SharedList<PlotItem>& items) { items.push_back(item("x")); });
    // A valid hit in one cache answers before the other is rebuilt.
    EXPECT_EQ(doc.resolveSlot("x", true)->kind, LayoutDoc::ObjectKind::annotation);
    // Looking up the plot item fills its cache. From then on both caches have a valid entry for x,
    // and the second argument decides: true prefers the plot item and false the annotation.
    ASSERT_EQ(doc.plotItemSlot("x"), 0);
    EXPECT_EQ(doc.resolveSlot("x", true)->kind, LayoutDoc::ObjectKind::plotItem);
    EXPECT_EQ(doc.resolveSlot("x", false)->kind, LayoutDoc::ObjectKind::annotation);
}

TEST(LayoutDocLookup, FirstOfARepeatedIdWins) {
    LayoutDoc doc({page({rect("a1")})}, 0);
    // Writes to the list directly, because addAnnotation would give the second object a fresh id.
    doc.writeAnnotations(std::nullopt, [](SharedList<Annotation>& annots) {
        annots.push_back(rect("dup"));
        annots.push_back(rect("dup"));
    });
    doc.rebuildAnnotIndexCache(doc.activePage().annotsList());
    // The repeated ids are in slots 1 and 2; the rebuild must not let the later one overwrite the
    // first.
    EXPECT_EQ(doc.annotIndexCache().at("dup"), 1);
}

TEST(LayoutDocPages, AddLayout) {
    std::vector<Layout> pages(2);
    pages[0].name = "Layout 1";
    pages[1].name = "Layout 3";
    pages[1].paper = "1123x794";
    LayoutDoc doc(pages, 1);
    int dirty = 0;
    doc.onDirty = [&] { ++dirty; };
    // The new name takes the smallest free number, 2, and not the page count plus one. The paper
    // comes from the active page.
    Layout added = doc.addLayout();
    EXPECT_EQ(added.name, "Layout 2");
    EXPECT_EQ(added.paper, "1123x794");
    EXPECT_EQ(added.id, "lay1");
    // Both lists are present and empty, not absent.
    EXPECT_TRUE(added.selSet && added.selSet->empty());
    EXPECT_TRUE(added.annots && added.annots->empty());
    EXPECT_EQ(doc.activeLayout(), 2);
    // Adding a page reports one change to the owner but records no undo step.
    EXPECT_EQ(dirty, 1);
    EXPECT_FALSE(doc.canUndo());
    doc.selectLayout(0);
    // The page selected just before has no paper size, so the new one gets 794x1123.
    EXPECT_EQ(doc.addLayout("Named").paper, "794x1123");
}

TEST(LayoutDocPages, RemoveLayout) {
    LayoutDoc single({}, 0);
    // A document keeps at least one page, so removing the single one is refused.
    EXPECT_FALSE(single.removeLayout(0));

    std::vector<Layout> pages(3);
    for (int i = 0; i < 3; ++i) pages[i].name = "P" + std::to_string(i);
    pages[2].selSet = std::vector<std::string>{"a1"};
    pages[2].sel = "a1";
    LayoutDoc doc(pages, 2);
    EXPECT_FALSE(doc.removeLayout(3));
    EXPECT_FALSE(doc.removeLayout(-1));
    // The page removed lies before the active one, so the active index drops from 2 to 1 and still
    // means P2. The selection on that page is cleared although the page itself stays.
    EXPECT_TRUE(doc.removeLayout(0));
    EXPECT_EQ(doc.activeLayout(), 1);
    EXPECT_EQ(doc.activePage().name, "P2");
    EXPECT_TRUE(doc.activePage().selSetList().empty());
    EXPECT_FALSE(doc.activePage().sel);
    // Removing the active last page leaves the new last one active.
    EXPECT_TRUE(doc.removeLayout(1));
    EXPECT_EQ(doc.activeLayout(), 0);
    EXPECT_EQ(doc.activePage().name, "P1");
}

TEST(LayoutDocPages, MoveLayoutKeepsTheActivePage) {
    struct Case {
        int64_t from, to, active, expected;
    };
    // The active index has to follow its page. Moving 0 to 2 shifts page 1 down to 0 or carries
    // page 0 along to 2; moving 2 to 0 pushes page 0 up to 1; moving 1 to 2 leaves page 0 alone.
    for (const Case c : {Case{0, 2, 1, 0}, Case{0, 2, 0, 2}, Case{2, 0, 0, 1}, Case{2, 0, 2, 0}, Case{1, 2, 0, 0}}) {
        std::vector<Layout> pages(3);
        for (int i = 0; i < 3; ++i) pages[i].name = "P" + std::to_string(i);
        LayoutDoc doc(pages, c.active);
        // A copy, since the move rearranges the pages the name is read from.
        const std::string activeName = *doc.activePage().name;
        doc.moveLayout(c.from, c.to);
        EXPECT_EQ(doc.activeLayout(), c.expected) << c.from << "→" << c.to << " active " << c.active;
        EXPECT_EQ(doc.activePage().name, activeName);
    }
}

TEST(LayoutDocPages, SelectingTheActivePageClearsItsSelection) {
    Layout p = page({rect("a1")});
    p.selSet = std::vector<std::string>{"a1"};
    p.sel = "a1";
    p.groupFocusId = "a1";
    LayoutDoc doc({p}, 0);
    const Counters before = counters(doc);
    // Page 0 is already active, so the call changes no index, but it still clears selSet, sel and
    // the group focus.
    doc.selectLayout(0);
    EXPECT_TRUE(doc.activePage().selSetList().empty());
    EXPECT_FALSE(doc.activePage().sel);
    EXPECT_FALSE(doc.activePage().groupFocusId);
    // Selection is not content: the overall revision rises while the annotation and plot item
    // revisions stay.
    EXPECT_EQ(counters(doc), (Counters{before.revision + 2, before.annotationRevision, before.itemRevision}));
    // An index with no page behind it is ignored and raises no revision.
    doc.selectLayout(7);
    EXPECT_EQ(doc.revision(), before.revision + 2);
}

TEST(LayoutDocPages, RenameIsAFullChange) {
    LayoutDoc doc({Layout{}, Layout{}}, 0);
    const Counters before = counters(doc);
    // The renamed page is not the active one. All three counters still rise by one, so whatever
    // follows just one of them also learns of the change.
    doc.renameLayout(1, "Results");
    EXPECT_EQ(doc.layouts()[1].name, "Results");
    EXPECT_EQ(counters(doc), (Counters{before.revision + 1, before.annotationRevision + 1, before.itemRevision + 1}));
    doc.renameLayout(2, "x");
    EXPECT_EQ(doc.revision(), before.revision + 1);
}

TEST(LayoutDocFonts, OnlyNewFontIdsAreRegistered) {
    LayoutDoc doc({}, 0);
    std::vector<std::string> registered;
    doc.fontRegistrar = [&](const std::string& id, std::span<const uint8_t>) { registered.push_back(id); };
    doc.setEmbeddedFonts({{"F1", {1}}});
    // F1 arrives with other bytes but is known by its id, so F2 alone is registered.
    doc.setEmbeddedFonts({{"F1", {9}}, {"F2", {2}}});
    EXPECT_EQ(registered, (std::vector<std::string>{"F1", "F2"}));
    doc.mergeEmbeddedFonts({{"F2", {7}}, {"F3", {3}}});
    EXPECT_EQ(registered, (std::vector<std::string>{"F1", "F2", "F3"}));
    // When merging, a font already present keeps its bytes: F2 stays {2} and the incoming {7} is
    // dropped.
    EXPECT_EQ(doc.embeddedFonts().at("F2"), std::vector<uint8_t>{2});
}

// Fonts merged in from an import are kept, and handed to the registrar, in
// the buffers the import holds them in, not in copies.
TEST(LayoutDocFonts, MergedFontsKeepTheBuffersTheyCameIn) {
    LayoutDoc doc({}, 0);
    std::vector<const uint8_t*> handed;
    doc.fontRegistrar = [&](const std::string&, const base::SharedBytes& bytes) { handed.push_back(bytes.data()); };
    // Stays alive to the end of the test, so its buffer addresses remain valid for the
    // comparisons.
    const std::map<std::string, base::SharedBytes> imported = {{"F1", {1, 2, 3}}, {"F2", {4}}};
    doc.mergeEmbeddedFonts(imported);
    // Equal bytes would not be enough here; the addresses must match. The map is walked in key
    // order, so F1 comes before F2.
    EXPECT_EQ(handed, (std::vector<const uint8_t*>{imported.at("F1").data(), imported.at("F2").data()}));
    for (const auto& [id, bytes] : imported) EXPECT_EQ(doc.embeddedFonts().at(id).data(), bytes.data()) << id;
}

TEST(LayoutDocImageCorners, RadiusAndLabel) {
    // The result holds the limited percentage, the largest radius and the radius itself. For 200 ×
    // 100 the largest is 100 / 2 = 50; 150 percent is cut to 100 and gives 50, and -5 below is
    // raised to 0.
    EXPECT_EQ(LayoutDoc::imageCornerRadius(200, 100, 150), (LayoutDoc::CornerRadius{100, 50, 50}));
    EXPECT_EQ(LayoutDoc::imageCornerRadius(200, 100, -5), (LayoutDoc::CornerRadius{0, 50, 0}));
    // The language switch is global state. It is saved here and put back at the end, so that tests
    // run later in the same process are not affected.
    const auto saved = AppLocalizationConfig::forceJapanese;
    AppLocalizationConfig::forceJapanese = true;
    // Needed after each change of the switch, so that the label is built in the newly chosen
    // language.
    AppLocalization::resetForTesting();
    // 50 percent of the largest radius 50 is 25.0. The label limits the percentage as the radius
    // does, so 250 below reads as 50.0.
    EXPECT_EQ(LayoutDoc::imageCornerRadiusLabel(200, 100, 50), "半径: 25.0px（100% = 短辺の1/2 = 50.0px）");
    EXPECT_EQ(LayoutDoc::imageCornerRadiusLabel(200, 100, 250), "半径: 50.0px（100% = 短辺の1/2 = 50.0px）");
    AppLocalizationConfig::forceJapanese = false;
    AppLocalization::resetForTesting();
    EXPECT_EQ(LayoutDoc::imageCornerRadiusLabel(30, 60, -1), "Radius: 0.0px (100% = half the shorter side = 15.0px)");
    AppLocalizationConfig::forceJapanese = saved;
    AppLocalization::resetForTesting();
}

TEST(LayoutDocLoad, LoadedPagesReplaceEverything) {
    LayoutDoc doc({page({rect("a1")})}, 0);
    // Leaves a step on the old document, which must be gone after loading: undo must not lead back
    // to pages that were replaced.
    doc.pushUndo();
    Layout p = page({rect("a5"), rect("a5")}, {item("L3")});
    p.selSet = std::vector<std::string>{"a5"};
    p.sel = "a5";
    // The requested index 7 is limited to the last of the two pages, as it is on creation.
    doc.loadPages({Layout{}, p}, 7, {});
    EXPECT_EQ(doc.activeLayout(), 1);
    EXPECT_FALSE(doc.canUndo());
    // The selection stored in the loaded page is not taken over.
    EXPECT_TRUE(doc.activePage().selSetList().empty());
    // Loaded pages go through the same renaming of repeated ids as those given at creation: the
    // second a5 becomes a6.
    EXPECT_EQ(annotIds(doc.activePage()), (std::vector<std::string>{"a5", "a6"}));
}

}  // namespace
