// The split of a page into frozen and moved objects during a drag: what the
// drag moves, the runs by drawing order, the bands and image tiles it paints,
// its fallback when moved objects wander off, and its end.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "OrvantaWinApp/layoutwindow/ActiveLayer.h"
#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

using shell_test::redImage;

using layoutdoc_test::item;
using layoutdoc_test::page;
using layoutdoc_test::withGroup;

// Checks the split by calling the shell's functions directly and reading the globals they leave
// behind. A drag test installs a document with open(), takes the moved ids from its selection
// through beginDrag(), then repeats translateSelection and splitActiveLayerWin for each pointer
// move, and may finish with endActiveLayerWin. The results are read from gActiveLayerRuns,
// gAnnotBands, gImageTiles and the frozen bounds. Selection, gesture ids, backend and editing
// state must be set before the drag begins, because the split is decided there. Two tests skip the
// drag and check the run splitting and the widened frame by themselves.
Annotation box(std::string id, double x, double y, const char* fill, std::optional<double> z = {}) {
    Annotation a = layoutdoc_test::rect(std::move(id), x, y, 120, 90);
    a.fillColor = fill;
    a.z = z;
    return a;
}

// Carries text and no fill, so a page with labels gives glyphVertices() something to count. With
// no z, an object ranks above a plot item that keeps its default order but below one at 2.5; the
// tests below rely on both.
Annotation label(std::string id, double x, double y, std::optional<double> z = {}) {
    Annotation a;
    a.id = std::move(id);
    a.type = "text";
    a.text = "Ab";
    a.x = x;
    a.y = y;
    a.z = z;
    return a;
}

PlotItem inGroup(PlotItem p, std::string group) {
    p.groupId = std::move(group);
    return p;
}

// Keeps everything but the id, for an object that cannot be matched against a set of moved ids.
Annotation noId(Annotation a) {
    a.id.reset();
    return a;
}

// A run as (beforeItemIndex, moved, object ids).
using RunShape = std::tuple<int64_t, bool, std::vector<std::string>>;

// Turns runs into plain tuples that gtest can compare in one step. An object without an id would
// show up as "(none)", so one that slipped into a run is seen rather than lost.
std::vector<RunShape> shapes(const std::vector<AnnotRunWin>& runs) {
    std::vector<RunShape> out;
    for (const AnnotRunWin& r : runs) {
        std::vector<std::string> ids;
        for (const Annotation& a : r.objects) ids.push_back(a.id.value_or("(none)"));
        out.emplace_back(r.beforeItemIndex, r.moved, ids);
    }
    return out;
}

class ActiveLayerTest : public shell_test::WithA4Sheet {
protected:
    void SetUp() override {
        WithA4Sheet::SetUp();
        // The count outlives a single test, and the fallback test expects exactly 2, so each test
        // starts from zero.
        resetActiveLayerFallbackCountForTesting();
    }
    // Installs a one-page document as the current one, with the selection already made. The
    // returned pointer and gLayoutDoc share the same document, so a change through either is seen
    // by both. It neither starts a drag nor fills gItemPlotCache; a test that needs the plot items
    // to count adds their entries itself.
    static std::shared_ptr<LayoutDoc> open(std::vector<Annotation> objects, std::vector<std::string> selected,
                                           std::vector<PlotItem> items = {}) {
        auto doc = LayoutDoc::make({page(std::move(objects), std::move(items))}, 0);
        doc->setSelection(selected, false);
        gLayoutDoc = doc;
        return doc;
    }
    // Reads the selection and gesture ids at the moment of the call, so set them first.
    static void beginDrag() { beginActiveLayerWin(activeLayerIdsWin(*gLayoutDoc.get())); }

    // Frame vertices of the bands, summed per plot tile they are drawn before.
    static std::map<int64_t, int64_t> verticesByPlotTile() {
        std::map<int64_t, int64_t> out;
        for (const AnnotBand& b : gAnnotBands.get()) out[b.beforeItemIndex] += b.data.frameGeomVertexCount;
        return out;
    }
    // A band may have no labels at all; it then adds 0.
    static int64_t glyphVertices() {
        int64_t n = 0;
        for (const AnnotBand& b : gAnnotBands.get()) n += b.labels ? b.labels->glyphCount : 0;
        return n;
    }
    // The bands painted in list order over the sheet, as the paint stacks
    // them when no plot tile lies between.
    static std::vector<uint8_t> paintBands() {
        // Every tile is placed at the corner with the full sheet size, which is right only while
        // the content area equals the sheet; the check in the loop guards that. If rendering fails
        // the result is empty, and two empty results would compare equal, but the failed
        // expectation has already marked the test.
        std::vector<PlacedTile> tiles;
        for (const AnnotBand& b : gAnnotBands.get()) {
            EXPECT_EQ(b.sheet, (SheetRect{0, 0, 794, 1123}));
            tiles.push_back(PlacedTile{b.data, 0, 0, 794, 1123, b.labels});
        }
        auto pixels = gBackend->renderTilesToRGBA(tiles, nullptr, 794, 1123, {1, 1, 1, 1});
        EXPECT_TRUE(pixels);
        return pixels.value_or(std::vector<uint8_t>{});
    }
    // Keeps the band borders that verticesByPlotTile() adds away, in painting order.
    static std::vector<int64_t> bandVertexCounts() {
        std::vector<int64_t> out;
        for (const AnnotBand& b : gAnnotBands.get()) out.push_back(b.data.frameGeomVertexCount);
        return out;
    }
};

// A run ends where the moved flag changes or a plot item lies between two objects. Its
// beforeItemIndex is the number of plot items drawn below it. Moved ids that match no object, such
// as "x", or that name a plot item, make no run of their own.
TEST_F(ActiveLayerTest, RunsFollowDrawingOrderAndCutAtPlotItemsAndAtMovedObjects) {
    struct Case {
        const char* what;
        std::vector<Annotation> objects;
        std::vector<PlotItem> items;
        std::set<std::string> moved;
        std::vector<RunShape> runs;
    };
    // Listed after p1 in its case but drawn first. With p0 at 0.5, b at 0.7, then p1 and the unset
    // a on top, b has one plot item below it and a has two, hence the indices 1 and 2.
    PlotItem low = item("p0");
    low.z = 0.5;
    const Case cases[] = {
        {"one moved object between two frozen ones",
         {box("a", 0, 0, "#f00"), box("b", 0, 0, "#0f0"), box("c", 0, 0, "#00f")},
         {},
         {"b"},
         {{0, false, {"a"}}, {0, true, {"b"}}, {0, false, {"c"}}}},
        {"a plot item between two frozen objects",
         {box("a", 0, 0, "#f00", 0.5), box("c", 0, 0, "#00f", 3)},
         {item("p1")},
         {"x"},
         {{0, false, {"a"}}, {1, false, {"c"}}}},
        {"moved neighbours share a run",
         {box("a", 0, 0, "#f00"), box("b", 0, 0, "#0f0"), box("c", 0, 0, "#00f")},
         {},
         {"a", "b"},
         {{0, true, {"a", "b"}}, {0, false, {"c"}}}},
        {"an object without an id takes no part",
         {box("a", 0, 0, "#f00"), noId(box("a", 0, 0, "#f00")), box("b", 0, 0, "#0f0")},
         {},
         {"a", "b"},
         {{0, true, {"a", "b"}}}},
        {"nothing moved",
         {box("a", 0, 0, "#f00"), box("b", 0, 0, "#0f0")},
         {},
         {},
         {{0, false, {"a", "b"}}}},
        {"drawing order, not list order",
         {box("c", 0, 0, "#00f", 3), box("a", 0, 0, "#f00", 1.5)},
         {},
         {"a"},
         {{0, true, {"a"}}, {0, false, {"c"}}}},
        {"objects over every plot item, the lowest item first",
         {box("a", 0, 0, "#f00"), box("b", 0, 0, "#0f0", 0.7)},
         {item("p1"), low},
         {"a"},
         {{1, false, {"b"}}, {2, true, {"a"}}}},
        {"plot items alone", {}, {item("p1")}, {"p1"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(shapes(splitAnnotRunsWin(c.items, c.objects, c.moved)), c.runs) << c.what;
}

// Group g is reached through the selected a and brings in b and the plot item p. Group h has no
// selected member, so h1 and h2 stay out until the group resize below names it.
TEST_F(ActiveLayerTest, TheDragMovesTheSelectionTheGestureObjectsAndWholeGroups) {
    auto doc = open({withGroup(box("a", 0, 0, "#f00"), "g"), withGroup(box("b", 0, 0, "#0f0"), "g"),
                     withGroup(box("h2", 0, 0, "#0f0"), "h"), box("free", 0, 0, "#00f"), box("other", 0, 0, "#00f")},
                    {"a", "free"}, {inGroup(item("h1"), "h"), inGroup(item("p"), "g")});
    EXPECT_EQ(activeLayerIdsWin(*doc), (std::set<std::string>{"a", "b", "free", "p"}))
        << "one selected member brings its whole group, plot items included";

    // All gesture ids are set together, each with its own value, so a source left out of the set
    // shows by name. None of r1 to r10 exists on the page: the ids are taken as given, without
    // looking the object up.
    gResizeId = "r1";
    gRotateId = "r2";
    gEndpointId = "r3";
    gTextWidthId = "r4";
    gFramePadId = "r5";
    gPolyVertexId = "r6";
    gBezierNodeId = "r7";
    gBezierNodeControlId = "r8";
    gBezierCmdVertexId = "r9";
    gBezierCmdControlId = "r10";
    // This one is a group id, not an object id: "h" itself is not in the result, its members h1
    // and h2 are.
    gGroupResizeGid = "h";
    // These two edit modes are kept on the document rather than in the shell's globals, so the set
    // has to be gathered from both places.
    doc->polyEditId = "poly";
    doc->bezierEditId = "bez";
    EXPECT_EQ(activeLayerIdsWin(*doc),
              (std::set<std::string>{"a", "b", "free", "p", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9",
                                     "r10", "h1", "h2", "poly", "bez"}));
}

TEST_F(ActiveLayerTest, ADragFreezesTheRestAndRebuildsOnlyTheMovedRun) {
    open({box("a", 100, 100, "#f00"), box("b", 150, 150, "#0f0"), box("c", 200, 200, "#00f")}, {"b"});
    beginDrag();
    ASSERT_TRUE(isActiveLayerOnWin());
    ASSERT_EQ(gActiveLayerRuns->size(), 3u);
    const auto& runs = gActiveLayerRuns.get();
    // A frozen run holds finished bands and no ids; a moved run holds ids and no bands, since its
    // bands are made again at each split.
    EXPECT_TRUE(runs[0].staticBands.size() == 1 && runs[0].activeIds.empty());
    EXPECT_TRUE(runs[1].staticBands.empty());
    EXPECT_EQ(runs[1].activeIds, std::vector<std::string>{"b"});
    EXPECT_TRUE(runs[2].staticBands.size() == 1 && runs[2].activeIds.empty());
    for (const ActiveLayerRun& r : runs) EXPECT_EQ(r.beforeItemIndex, 0);
    // The frame is taken at the start of the drag. All three boxes lie inside the sheet, so the
    // content area begins at (0, 0).
    EXPECT_EQ(gActiveLayerFrozenBounds.get(), layoutContentBoundsWin());
    EXPECT_EQ(gActiveLayerFrozenOrigin.get(), Float2(0, 0));

    // The moved band sits between the two frozen ones, which are the very
    // bands made at the start.
    ASSERT_EQ(gAnnotBands->size(), 3u);
    // The same buffer handle means the frozen geometry was reused, not merely built again with
    // equal contents.
    EXPECT_EQ((*gAnnotBands)[0].data.frameGeomBuffer->handle, runs[0].staticBands.front().data.frameGeomBuffer->handle);
    EXPECT_EQ((*gAnnotBands)[2].data.frameGeomBuffer->handle, runs[2].staticBands.front().data.frameGeomBuffer->handle);
    const auto movedBefore = (*gAnnotBands)[1].data.frameGeomBuffer->handle;
    gLayoutDoc.get()->translateSelection(30, 20);
    ASSERT_TRUE(splitActiveLayerWin());
    ASSERT_EQ(gAnnotBands->size(), 3u);
    EXPECT_EQ((*gAnnotBands)[0].data.frameGeomBuffer->handle, runs[0].staticBands.front().data.frameGeomBuffer->handle);
    EXPECT_NE((*gAnnotBands)[1].data.frameGeomBuffer->handle, movedBefore) << "the moved run is built anew";
}

TEST_F(ActiveLayerTest, FrozenAndMovedBandsPaintWhatTheWholePageRebuildPaints) {
    // Overlapping objects, text in frozen and moved runs, and a plot item
    // in the stacking order: a, b*, u | p1 | c, d*, t*, e (* moved).
    PlotItem plot = item("p1", 500, 600);
    // Between the objects without a z and those at 3, so a, b and u go before plot tile 0 and the
    // others before plot tile 1. The cache entry set below is needed for p1 to count in the order
    // at all.
    plot.z = 2.5;
    open({box("a", 100, 100, "#ff0000"), box("b", 150, 150, "#00ff00"), box("c", 200, 200, "#0000ff", 3),
          box("d", 250, 220, "#ffff00", 3), label("t", 260, 230, 3), box("e", 500, 300, "#ff00ff", 3),
          label("u", 120, 120)},
         {"b", "d", "t"}, {plot});
    (*gItemPlotCache)["p1"] = ItemPlot{};

    // The order matters: the split's counts and pixels are taken first, because rebuildAnnotGeom
    // replaces gAnnotBands, and the runs and frame are copied first, because ending the layer
    // clears them. Ending with false avoids a second rebuild and leaves the explicit one to take
    // the whole-page path.
    const auto compareWithWholePage = [](const char* when) {
        const std::map<int64_t, int64_t> split = verticesByPlotTile();
        const int64_t splitGlyphs = glyphVertices();
        const std::vector<uint8_t> splitPixels = paintBands();
        const std::vector<ActiveLayerRun> runs = gActiveLayerRuns;
        const CGRect frozen = gActiveLayerFrozenBounds;
        endActiveLayerWin(false);
        rebuildAnnotGeom();
        EXPECT_EQ(split, verticesByPlotTile()) << when;
        EXPECT_EQ(splitGlyphs, glyphVertices()) << when;
        // Two pages without any text would agree as well, so the comparison must have glyphs to
        // compare.
        EXPECT_GT(splitGlyphs, 0) << when;
        EXPECT_TRUE(splitPixels == paintBands()) << when << ": the pixels differ";
        // Back on for the next step, as it was.
        gActiveLayerRuns = runs;
        gActiveLayerFrozenBounds = frozen;
        // The origin is the frame's lower corner and has to be put back along with it. The frozen
        // image tiles are not restored, which costs nothing here since the page has no images.
        gActiveLayerFrozenOrigin = Float2(static_cast<float>(frozen.minX()), static_cast<float>(frozen.minY()));
        gActiveLayerOn = true;
    };

    beginDrag();
    ASSERT_TRUE(isActiveLayerOnWin());
    // Without p1, u and c would be neighbouring frozen objects in one run; the plot item cuts them
    // apart. The neighbours d and t both move and share a run, giving 3 + 3.
    ASSERT_EQ(gActiveLayerRuns->size(), 6u) << "a | b | u, then c | d t | e";
    ASSERT_TRUE(splitActiveLayerWin());
    compareWithWholePage("at the start of the drag");

    // The bands left by the comparison are those of the whole page, so each split must put the
    // complete list together again from the kept runs, not just swap one band.
    for (int step = 1; step <= 3; ++step) {
        gLayoutDoc.get()->translateSelection(17, 11);
        ASSERT_TRUE(splitActiveLayerWin()) << step;
        compareWithWholePage("after a move");
    }
}

// Each case first starts a drag that works, then changes one condition and starts again. The
// second start must turn the layer off and also drop the runs of the first, or a later split would
// paint an old page.
TEST_F(ActiveLayerTest, TheLayerStaysOffWhenTheSplitIsImpossibleOrDoesNotPay) {
    const auto backend = gBackend;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<std::set<std::string>()> moved;
    };
    // Evaluated after prepare(), so the plot-only case yields just {"p1"}, which moves no page
    // object.
    const auto drag = [] { return activeLayerIdsWin(*gLayoutDoc.get()); };
    const Case cases[] = {
        {"nothing moved", [] {}, [] { return std::set<std::string>{}; }},
        {"plot items only", [] { gLayoutDoc.get()->setSelection({"p1"}, false); }, drag},
        {"live drawing of text being edited", [] { gTextEditLiveDraw = true; }, drag},
        {"no render backend", [] { gBackend = nullptr; }, drag},
        {"no layout document", [] {}, [] {
             // The document is removed here and the id given by hand, because the shared lambda
             // would have to read the selection from a null document.
             gLayoutDoc = nullptr;
             return std::set<std::string>{"b"};
         }},
    };
    for (const Case& c : cases) {
        gBackend = backend;
        gTextEditLiveDraw = false;
        open({box("a", 100, 100, "#f00"), box("b", 150, 150, "#0f0")}, {"b"}, {item("p1", 400, 400)});
        (*gItemPlotCache)["p1"] = ItemPlot{};
        beginDrag();
        // Proves the layer could be on with this page, so that the failure after prepare() comes
        // from the changed condition.
        ASSERT_TRUE(isActiveLayerOnWin()) << c.what;
        c.prepare();
        const std::set<std::string> moved = c.moved();
        beginActiveLayerWin(moved);
        EXPECT_FALSE(isActiveLayerOnWin()) << c.what;
        EXPECT_TRUE(gActiveLayerRuns->empty()) << c.what << ": the earlier split is dropped";
    }
    gBackend = backend;
    gTextEditLiveDraw = false;

    // Alternating moved and frozen objects make one run each.
    for (const size_t count : {64u, 65u}) {
        // Every even object moves and no plot items are present, so each object differs from its
        // neighbour and the number of runs equals the count. 64 runs are still accepted, 65 are
        // not.
        std::vector<Annotation> objects;
        std::vector<std::string> selected;
        for (size_t i = 0; i < count; ++i) {
            objects.push_back(box("o" + std::to_string(i), 10 + 5.0 * i, 10, "#888888"));
            if (i % 2 == 0) selected.push_back("o" + std::to_string(i));
        }
        open(objects, selected);
        beginDrag();
        EXPECT_EQ(isActiveLayerOnWin(), count == 64) << count << " runs";
    }
}

TEST_F(ActiveLayerTest, TheObjectBeingEditedIsLeftOut) {
    open({box("a", 100, 100, "#f00"), box("b", 150, 150, "#0f0"), box("c", 200, 200, "#00f")}, {"b"});
    // Must be set before the drag starts. Unlike live drawing of the text, which turns the layer
    // off, an edited object only drops out of the split.
    gTextEditingAnnotId = "c";
    beginDrag();
    ASSERT_TRUE(isActiveLayerOnWin());
    EXPECT_EQ(gActiveLayerRuns->size(), 2u) << "a | b, without c";
    EXPECT_EQ(gAnnotBands->size(), 2u);
}

TEST_F(ActiveLayerTest, FrozenImagesAreDecodedOnceAndMovedImagesFollowThePointer) {
    open({redImage("still", 300, 300), box("b", 150, 150, "#0f0"), redImage("carried", 100, 500)}, {"b", "carried"});
    beginDrag();
    ASSERT_TRUE(isActiveLayerOnWin());
    ASSERT_EQ(gActiveLayerStaticImageTiles->size(), 1u);
    EXPECT_EQ((*gActiveLayerStaticImageTiles)[0].sheet.x, 300);
    ASSERT_EQ(gImageTiles->size(), 2u) << "the frozen image, then the moved one";
    EXPECT_EQ((*gImageTiles)[1].sheet.x, 100);
    // Kept from the start of the drag, to be compared after the move.
    const auto frozenTexture = (*gImageTiles)[0].data.densityTexture;

    gLayoutDoc.get()->translateSelection(50, 0);
    ASSERT_TRUE(splitActiveLayerWin());
    ASSERT_EQ(gImageTiles->size(), 2u);
    EXPECT_EQ((*gImageTiles)[0].sheet, (*gActiveLayerStaticImageTiles)[0].sheet);
    ASSERT_TRUE(frozenTexture && (*gImageTiles)[0].data.densityTexture);
    EXPECT_EQ((*gImageTiles)[0].data.densityTexture->handle, frozenTexture->handle) << "not decoded again";
    // The moved tile is placed anew from the document: 100 + 50.
    EXPECT_EQ((*gImageTiles)[1].sheet.x, 150);
    ASSERT_EQ(gAnnotBands->size(), 1u) << "only b is geometry";
}

TEST_F(ActiveLayerTest, MovedObjectsFarBeyondTheFrozenFrameFallBackUntilTheyReturn) {
    open({box("a", 100, 100, "#f00"), box("b", 150, 150, "#0f0")}, {"b"});
    beginDrag();
    ASSERT_TRUE(isActiveLayerOnWin());
    // Band 0 is the frozen a and band 1 the moved b.
    const auto bandBuffer = [] { return (*gAnnotBands)[1].data.frameGeomBuffer->handle; };
    const auto movedBand = bandBuffer();

    // The frame is the sheet, its diagonal about 1375: 2,200 to the right is
    // beyond it, 1,000 is not.
    testing::internal::CaptureStdout();
    // b starts at x = 150, so it now begins at 2350, past the widened right edge at about 794 +
    // 1375 = 2169.
    gLayoutDoc.get()->translateSelection(2200, 0);
    EXPECT_FALSE(splitActiveLayerWin());
    gLayoutDoc.get()->translateSelection(100, 0);
    EXPECT_FALSE(splitActiveLayerWin());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("ACTIVELAYER-FALLBACK: frozen=(0, 0, 794, 1123) moved.bb=(", 0), 0u) << out;
    EXPECT_NE(out.find(" movedCount=1\n"), std::string::npos) << out;
    // The only line break is the last character, so the second fallback was counted but printed
    // nothing.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line for the whole process";
    EXPECT_EQ(activeLayerFallbackCountWin(), 2);
    // A fallback does not end the split: the layer stays on and the next move within the frame can
    // use it again.
    EXPECT_TRUE(isActiveLayerOnWin());
    EXPECT_EQ(bandBuffer(), movedBand) << "the bands are left for the whole-page rebuild";

    // 2350 + 100 - 1300 = 1150, and with its width of 120 the box ends near 1270, inside 2169.
    gLayoutDoc.get()->translateSelection(-1300, 0);
    EXPECT_TRUE(splitActiveLayerWin()) << "back within the widened frame";
    EXPECT_NE(bandBuffer(), movedBand);
    EXPECT_EQ(activeLayerFallbackCountWin(), 2);
}

TEST_F(ActiveLayerTest, TheFrozenFrameWidensByItsDiagonal) {
    // The diagonal is added on each side, so the allowed area runs from -50 to 80 across and from
    // -50 to 90 down. The first case fills it exactly, which shows that the edges count as inside;
    // the outside cases pass one edge by 0.01, such as 70.01 + 10 = 80.01.
    gActiveLayerFrozenBounds = CGRect(0, 0, 30, 40);  // diagonal 50
    struct Case {
        CGRect r;
        bool inside;
    };
    const Case cases[] = {
        {CGRect(-50, -50, 130, 140), true},  {CGRect(-50.01, 0, 10, 10), false},
        {CGRect(0, -50.01, 10, 10), false},  {CGRect(70.01, 0, 10, 10), false},
        {CGRect(0, 80.01, 10, 10), false},   {CGRect(10, 10, 5, 5), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movedWithinFrozenBoundsWin(c.r), c.inside) << c.r.origin.x << ", " << c.r.origin.y;
}

TEST_F(ActiveLayerTest, AnObjectDeletedDuringTheDragIsSkipped) {
    open({box("a", 100, 100, "#f00"), box("b", 150, 150, "#0f0"), box("c", 200, 200, "#00f")}, {"b"});
    beginDrag();
    ASSERT_TRUE(isActiveLayerOnWin());
    const std::vector<int64_t> before = bandVertexCounts();
    // The moved run still lists b, but the document no longer has it. The split must succeed and
    // give no band for that run, leaving those of a and c in their order.
    gLayoutDoc.get()->deleteSelection();
    ASSERT_TRUE(splitActiveLayerWin());
    EXPECT_EQ(bandVertexCounts(), (std::vector<int64_t>{before[0], before[2]}));
}

TEST_F(ActiveLayerTest, TheEndOfADragRebuildsThePageOnceAndOnlyAfterASplit) {
    open({box("a", 100, 100, "#f00"), box("b", 150, 150, "#0f0"), box("c", 200, 200, "#00f")}, {"b"});
    beginDrag();
    ASSERT_TRUE(isActiveLayerOnWin());
    gLayoutDoc.get()->translateSelection(40, 0);
    ASSERT_TRUE(splitActiveLayerWin());
    ASSERT_EQ(gAnnotBands->size(), 3u);

    // Taken before the end of the drag, which replaces the three bands by one; the total must stay
    // the same.
    int64_t splitVertices = 0;
    for (const int64_t n : bandVertexCounts()) splitVertices += n;

    // The counter is never reset here, so the checks are relative to this value.
    const int64_t calls = gRebuildAnnotGeomCalls;
    endActiveLayerWin(true);
    EXPECT_EQ(gRebuildAnnotGeomCalls, calls + 1);
    EXPECT_FALSE(isActiveLayerOnWin());
    EXPECT_TRUE(gActiveLayerRuns->empty());
    EXPECT_TRUE(gActiveLayerStaticImageTiles->empty());
    EXPECT_EQ(gActiveLayerFrozenBounds.get(), CGRect());
    EXPECT_EQ(gActiveLayerFrozenOrigin.get(), Float2());
    EXPECT_EQ(bandVertexCounts(), std::vector<int64_t>{splitVertices}) << "one band of the whole page again";

    endActiveLayerWin(true);
    EXPECT_EQ(gRebuildAnnotGeomCalls, calls + 1) << "no extra rebuild without the active layer";

    beginDrag();
    ASSERT_TRUE(isActiveLayerOnWin());
    // With false the layer is dropped without a rebuild, so the caller has to see to the bands
    // itself.
    endActiveLayerWin(false);
    EXPECT_FALSE(isActiveLayerOnWin());
    EXPECT_EQ(gRebuildAnnotGeomCalls, calls + 1) << "a drag start drops the split without rebuilding";
}

}  // namespace
