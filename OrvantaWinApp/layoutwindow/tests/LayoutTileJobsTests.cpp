// Background renders of layout plot items: the series payload of an overlay,
// the worker bodies in both modes, the UI thread taking a result only while
// its request is current, and the part of the page worth rendering.

#include "OrvantaWinApp/layoutwindow/LayoutTileJobs.h"

#include <gtest/gtest.h>

#include <thread>

#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "testsupport/Builders.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;
using layout_tile_test::sampleBytes;
using layout_tile_test::tileMessages;
using testsupport::box;
using testsupport::channel;
using testsupport::gate;

// Cached as the sample's metadata for the payload tests and carried by the built tiles, so a
// stored channel list can be compared with it.
const std::vector<FCSChannel> kChannels = {channel("FSC-A", 1024), channel("SSC-A", 1024)};

// Returns a reference, so the fallback is static and outlives the call. A missing key then fails
// the comparison in the test instead of dereferencing a null pointer.
const JSONValue& at(const JSONObject& o, const char* key) {
    static const JSONValue missing;
    const JSONValue* v = o.find(key);
    return v ? *v : missing;
}

// ----- Series payloads ------------------------------------------------------------------------

class SeriesPayloadTest : public ::testing::Test {
protected:
    FlowWorkspace flowWs;
    void SetUp() override {
        // The store is one shared instance, so it is emptied before and after each test. The 40
        // events cached here are the total that an ungated series reports.
        NativeFcsStore::shared()->resetForTesting();
        NativeFcsStore::shared()->cacheMeta("s.fcs", kChannels, 40);
    }
    void TearDown() override { NativeFcsStore::shared()->resetForTesting(); }
};

TEST_F(SeriesPayloadTest, UnsetStylesTakeTheOverlayDefaults) {
    SeriesEntry entry;
    entry.fileId = "s.fcs";
    const auto p = seriesPayloadEntryWin(entry, flowWs, {});
    ASSERT_TRUE(p);
    EXPECT_EQ(at(*p, "fileId"), JSONValue("s.fcs"));
    // The version map is empty, yet the payload says 3: the version is sent as 2 × v + 1, and a
    // sample without an entry counts as version 1.
    EXPECT_EQ(at(*p, "ver"), JSONValue(int64_t{3}));
    EXPECT_EQ(at(*p, "tot"), JSONValue(int64_t{40}));
    EXPECT_EQ(at(*p, "gateChain"), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(at(*p, "fill"), JSONValue("#2f6fed"));
    EXPECT_EQ(at(*p, "stroke"), JSONValue("#2f6fed"));
    EXPECT_EQ(at(*p, "lineWidth"), JSONValue(1.6));
    EXPECT_EQ(at(*p, "fillAlpha"), JSONValue(0.2));
}

TEST_F(SeriesPayloadTest, TheEntrysOwnStylesVersionAndPopulation) {
    FileWs& file = flowWs.files["s.fcs"];
    // Two nested gates: the last argument makes "root" the parent of "child", so choosing the
    // child population must bring both gates along.
    file.gates["root"] = gate("root", "rect", 0, 1, box(0, 500, 0, 500));
    file.gates["child"] = gate("child", "rect", 0, 1, box(0, 100, 0, 100), "root");
    SeriesEntry entry;
    entry.fileId = "s.fcs";
    entry.popId = "child";
    entry.lineColor = "#112233";
    entry.fillColor = "#445566";
    entry.lineWidth = 3.0;
    entry.fillAlpha = 0.5;
    // Version 3 becomes 2 × 3 + 1 = 7. The entry for the other sample must have no influence.
    const auto p = seriesPayloadEntryWin(entry, flowWs, {{"s.fcs", 3}, {"other.fcs", 9}});
    ASSERT_TRUE(p);
    EXPECT_EQ(at(*p, "ver"), JSONValue(int64_t{7}));
    EXPECT_EQ(at(*p, "stroke"), JSONValue("#112233"));
    EXPECT_EQ(at(*p, "fill"), JSONValue("#445566"));
    EXPECT_EQ(at(*p, "lineWidth"), JSONValue(3.0));
    EXPECT_EQ(at(*p, "fillAlpha"), JSONValue(0.5));
    ASSERT_TRUE(at(*p, "gateChain").ifArray());
    EXPECT_EQ(at(*p, "gateChain").ifArray()->size(), 2u);  // root, then child
}

TEST_F(SeriesPayloadTest, ALoopingPopulationDrawsNoEvents) {
    FileWs& file = flowWs.files["s.fcs"];
    // Each gate names the other as its parent, so walking up from "a" never reaches a root.
    file.gates["a"] = gate("a", "rect", 0, 1, box(0, 500, 0, 500), "b");
    file.gates["b"] = gate("b", "rect", 0, 1, box(0, 500, 0, 500), "a");
    SeriesEntry entry;
    entry.fileId = "s.fcs";
    entry.popId = "a";
    const auto p = seriesPayloadEntryWin(entry, flowWs, {});
    ASSERT_TRUE(p);
    // The chain is empty here just as for an ungated series, so the total of 0 instead of 40 is
    // what keeps the whole sample from being drawn.
    EXPECT_EQ(at(*p, "tot"), JSONValue(int64_t{0}));
    EXPECT_EQ(at(*p, "gateChain"), JSONValue(JSONValue::Array{}));
}

TEST_F(SeriesPayloadTest, OnlySeriesOfKnownSamplesArePassedOn) {
    SeriesEntry known;
    known.fileId = "s.fcs";
    SeriesEntry unknown;
    unknown.fileId = "nowhere.fcs";
    SeriesEntry nameless;
    // One names a sample with no cached metadata, the other names no sample; both yield no
    // payload.
    EXPECT_FALSE(seriesPayloadEntryWin(unknown, flowWs, {}));
    EXPECT_FALSE(seriesPayloadEntryWin(nameless, flowWs, {}));

    PlotItem item;
    EXPECT_TRUE(seriesPayloadWin(item, flowWs, {}).empty());
    SeriesEntry second = known;
    second.lineColor = "#000001";
    // Skipped entries leave no gap and the order is kept, so the fourth series becomes payload 1,
    // recognised by its stroke colour.
    item.series = std::vector<SeriesEntry>{known, unknown, nameless, second};
    const JSONValue::Array payloads = seriesPayloadWin(item, flowWs, {});
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(at(*payloads[1].ifObject(), "stroke"), JSONValue("#000001"));
}

// ----- Applying results ----------------------------------------------------------------------------

SingleLayoutTileResult builtTile(const std::string& file, int64_t total, float marker) {
    // Builds a finished render without running a worker. The marker becomes the tile size, which
    // lets a test tell which of several results was stored.
    SingleLayoutTileResult r;
    r.data.tileSize = {marker, marker};
    r.fname = file;
    r.tot = total;
    r.date = FCSDateTime{} + std::chrono::hours(1000);
    r.channels = kChannels;
    PlotLabels::Label axis;
    axis.role = "xlab";
    axis.text = "FSC";
    axis.fontPt = 11;
    axis.color = "#111111";
    // Copied from the axis label, so the two share font and colour; the box flag is what later
    // produces box geometry for this one.
    PlotLabels::Label stats = axis;
    stats.role = "gstat_all";
    stats.text = "42.0%";
    stats.box = true;
    r.plotLabels = {axis, stats};
    return r;
}

// Adds nothing to the base fixture; it gives these tests their own suite name.
class ApplyTileResultTest : public LayoutTileTest {};

TEST_F(ApplyTileResultTest, OnlyTheAnswerToTheLatestRequestIsKept) {
    openPlots({plotOf("p", "a.fcs", 0, 0)});
    // Two renders started one after the other; the first answers late.
    (*gPlotRenderRequestById)["p"] = 2;
    // Serial 1 answers while 2 is awaited. The result must leave no trace: no plot, no sample
    // facts, no repaint, and the entry for request 2 still waiting.
    applyPendingLayoutTileResultWin("p", builtTile("a.fcs", 10, 1), "/fcs", 1, true);
    EXPECT_TRUE(gItemPlotCache->empty());
    EXPECT_TRUE(gSampleCounts->empty());
    EXPECT_EQ(gPlotRenderRequestById->at("p"), 2);
    EXPECT_FALSE(windowInvalidated());

    // The serial matches now, so the plot is stored and the request entry is removed. The tile
    // size of 2 shows that it came from the second result.
    applyPendingLayoutTileResultWin("p", builtTile("a.fcs", 10, 2), "/fcs", 2, true);
    ASSERT_TRUE(gItemPlotCache->contains("p"));
    const ItemPlot& plot = gItemPlotCache->at("p");
    EXPECT_EQ(plot.data.tileSize.w, 2);
    EXPECT_EQ(plot.fileName, "a.fcs");
    EXPECT_FALSE(gPlotRenderRequestById->contains("p"));
    // An accepted result also registers its sample: event count, date, file path and channels go
    // to the shared tables and the store.
    EXPECT_EQ(gSampleCounts->at("a.fcs"), 10);
    EXPECT_EQ(gSampleDates->at("a.fcs"), FCSDateTime{} + std::chrono::hours(1000));
    EXPECT_TRUE(gRegisteredSamples->contains("a.fcs"));
    EXPECT_EQ(gFilePaths->at("a.fcs"), layoutSampleFilePath("/fcs", "a.fcs").string());
    EXPECT_EQ(NativeFcsStore::shared()->cachedChannels("a.fcs"), kChannels);
    EXPECT_EQ(NativeFcsStore::shared()->totalEvents("a.fcs"), 10);
    // Redrawn: the page's tiles come from the cache again.
    ASSERT_EQ(gLayoutTiles->size(), 1u);
    EXPECT_EQ((*gLayoutTiles)[0].id, "p");
    EXPECT_TRUE(windowInvalidated());
}

TEST_F(ApplyTileResultTest, TheLabelsGetGlyphsAndTheirBoxes) {
    (*gPlotRenderRequestById)["p"] = 1;
    // No page is open and no redraw is asked for, so this looks at the label upload alone.
    applyPendingLayoutTileResultWin("p", builtTile("a.fcs", 10, 1), "/fcs", 1, false);
    const std::optional<WinTileLabels>& labels = gItemPlotCache->at("p").labels;
    ASSERT_TRUE(labels);
    EXPECT_TRUE(labels->glyphBuf);
    EXPECT_GT(labels->glyphCount, 0);
    EXPECT_TRUE(labels->boxBuf);  // the statistics label is boxed
    EXPECT_GT(labels->boxCount, 0);
    EXPECT_TRUE(labels->atlas);
    // Neither label belongs to a gate, so the gate texts stay empty.
    EXPECT_TRUE(labels->gateTexts.empty());
    EXPECT_EQ(labels->gateParentCount, 0);
}

// A plot's labels as the page draws them: a gate name crossing the frame's
// top line stands on a white ring that hides the line around its letters,
// and a statistic above the item's box is drawn whole, not cut at the box.
TEST_F(ApplyTileResultTest, LabelsStandOnRingsAndReachPastTheItem) {
    // Both uploads below take their glyphs from this one atlas, so their vertex counts can be
    // compared.
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    ASSERT_TRUE(atlas);
    PlotLabels::Label name;
    name.role = "gname_g1";
    name.text = "Large cells";
    name.fontPt = 9;
    name.color = "#000000";
    name.bold = true;
    name.x = 20;
    name.y = 14;
    PlotLabels::Label stat = name;
    stat.role = "gstat_g1";
    stat.text = "24.4%";
    stat.bold = false;
    stat.color = "#111111";
    stat.box = true;
    // Label positions are relative to the item's top left corner, so a negative y lies above it.
    // That is what sets pastTile.
    stat.y = -16;  // above the item
    const WinTileLabels labels = uploadPlotLabelsWin({name, stat}, atlas, *gBackend);
    // Uploading the statistic alone gives a baseline; subtracting it leaves the vertices of the
    // name.
    const WinTileLabels plain = uploadPlotLabelsWin({stat}, atlas, *gBackend);
    EXPECT_TRUE(labels.pastTile);
    // The name's glyphs nine times (eight white copies, then itself); the
    // boxed statistic once.
    EXPECT_EQ(labels.glyphCount - plain.glyphCount, 9 * 10 * 6);

    // The item: 120 x 60 at (40, 40) of a white 200 x 140 target, its frame's
    // top line running through the name.
    std::vector<GeomVertexGPU> line;
    // The line is 2 high at y = 20 inside the item. With the item placed at y = 40 it fills rows
    // 60 and 61 of the target, which are the rows sampled below.
    appendUIRect(line, 0, 20, 120, 2, Float4{0, 0, 0, 1});
    PlotGPUData data;
    data.tileSize = {120, 60};
    data.plotArea = {0, 0, 120, 60};
    data.frameGeomBuffer = gBackend->makeBuffer(line);
    data.frameGeomVertexCount = static_cast<int64_t>(line.size());
    // Placed at its own size of 120 x 60, so one item unit is one target pixel and positions only
    // need 40 added.
    const PlacedTile tile{data, 40, 40, 120, 60, labels};
    const std::optional<std::vector<uint8_t>> rgba =
        gBackend->renderTilesToRGBA(std::span<const PlacedTile>(&tile, 1), nullptr, 200, 140, Float4{1, 1, 1, 1});
    ASSERT_TRUE(rgba);
    // Four bytes a pixel, 200 pixels a row, red first: (45, 60) is at byte (60 × 200 + 45) × 4 =
    // 48180. Red alone is enough to tell dark ink from the white ground.
    const auto red = [&](int x, int y) { return (*rgba)[(static_cast<size_t>(y) * 200 + x) * 4]; };
    // The line stays dark away from the text and clear between its letters.
    EXPECT_LT(red(45, 60), 40);
    int lightOnLine = 0;
    // The name starts at x = 40 + 20 = 60. A column counts only if both rows of the line are
    // light, so a line that is half covered does not pass.
    for (int x = 62; x < 110; ++x) lightOnLine += red(x, 60) > 200 && red(x, 61) > 200;
    EXPECT_GT(lightOnLine, 4) << "the ring hides the line beside the letters";
    // The statistic above the item has ink there.
    int inkAbove = 0;
    // The item's top is at row 40 and the statistic's y is 40 - 16 = 24, so dark pixels in rows 22
    // to 39 can only be there if drawing is not clipped to the item.
    for (int y = 22; y < 40; ++y)
        for (int x = 60; x < 110; ++x) inkAbove += red(x, y) < 100;
    EXPECT_GT(inkAbove, 10);
}

TEST_F(ApplyTileResultTest, AResultWithoutARequestIsDropped) {
    // As after the caches were reset while the render ran.
    applyPendingLayoutTileResultWin("p", builtTile("a.fcs", 10, 1), "/fcs", 1, true);
    EXPECT_TRUE(gItemPlotCache->empty());
    EXPECT_TRUE(gFilePaths->empty());
    EXPECT_FALSE(windowInvalidated());
}

TEST_F(ApplyTileResultTest, AnEmptyRenderDropsTheCachedPlotWithoutRebuilding) {
    openPlots({plotOf("p", "a.fcs", 0, 0)});
    (*gItemPlotCache)["p"] = ItemPlot{};
    gLayoutTiles->push_back(LayoutTile{});  // what the page showed before
    (*gPlotRenderRequestById)["p"] = 4;
    applyPendingLayoutTileResultWin("p", std::nullopt, "/fcs", 4, true);
    EXPECT_FALSE(gItemPlotCache->contains("p"));
    EXPECT_FALSE(gPlotRenderRequestById->contains("p"));
    EXPECT_EQ(gLayoutTiles->size(), 1u);
    EXPECT_TRUE(windowInvalidated());
}

TEST_F(ApplyTileResultTest, AKnownPathIsNeverReplaced) {
    (*gFilePaths)["a.fcs"] = "/known/a.fcs";
    (*gPlotRenderRequestById)["p"] = 1;
    (*gPlotRenderRequestById)["q"] = 2;
    // The folder passed in serves only samples without a path: a.fcs keeps the one it has, while
    // b.fcs gets one under "/other".
    applyPendingLayoutTileResultWin("p", builtTile("a.fcs", 10, 1), "/other", 1, false);
    applyPendingLayoutTileResultWin("q", builtTile("b.fcs", 10, 1), "/other", 2, false);
    EXPECT_EQ(gFilePaths->at("a.fcs"), "/known/a.fcs");
    EXPECT_EQ(gFilePaths->at("b.fcs"), layoutSampleFilePath("/other", "b.fcs").string());
    EXPECT_FALSE(windowInvalidated());  // no redraw asked for
}

TEST_F(ApplyTileResultTest, WithoutARenderBackendTheResultEndsTheFlightUnstored) {
    (*gPlotRenderRequestById)["p"] = 1;
    // The serial is current, so the request is settled, unlike that of an outdated answer. Nothing
    // of the result is stored, not even the sample's event count.
    gBackend = nullptr;
    applyPendingLayoutTileResultWin("p", builtTile("a.fcs", 10, 1), "/fcs", 1, true);
    EXPECT_TRUE(gItemPlotCache->empty());
    EXPECT_TRUE(gSampleCounts->empty());
    EXPECT_FALSE(gPlotRenderRequestById->contains("p"));
}

// ----- The visible part of the page ----------------------------------------------------------------

TEST(VisibleLayoutRect, ScreenOrPageCornerWidenedByTheMargin) {
    // The inputs of visibleLayoutRectWin and the rectangle it should give, in sheet units.
    struct Case {
        const char* what;
        float zoom, offX, offY;
        int64_t swapW, swapH;
        float contentTop;
        CGRect expected;
    };
    // The margin is 240 divided by the zoom, on all sides. Not laid out, the corner is 794 x 900
    // (the height of 1123 is capped), giving 1274 x 1380. Zoom 0.01 counts as 0.05 for the margin:
    // 240 / 0.05 = 4800. A window no taller than the toolbar counts as not laid out. At zoom 2
    // with offsets 100 and 50 the origin is (-50, -25), the size 400 x 300 and the margin 120.
    const Case cases[] = {
        {"not laid out, A4", 1, 0, 0, 0, 0, 0, CGRect(-240, -240, 1274, 1380)},
        {"tiny zoom: margin from 0.05", 0.01f, 0, 0, 0, 0, 0, CGRect(-4800, -4800, 794 + 9600, 900 + 9600)},
        {"no room under the toolbar", 1, 0, 0, 800, 100, 100, CGRect(-240, -240, 1274, 1380)},
        {"laid out", 2, 100, 50, 800, 600, 100, CGRect(-50 - 120, -25 - 120, 400 + 240, 300 + 240)},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh state, so nothing set for the case before it carries over.
        resetDocumentsForTesting();
        gSheetW = 794;
        gSheetH = 1123;
        gLayoutFit = c.zoom;
        gLayoutOffX = c.offX;
        gLayoutOffY = c.offY;
        gSwapW = c.swapW;
        gSwapH = c.swapH;
        gLayoutChrome->contentTop = c.contentTop;
        const CGRect r = visibleLayoutRectWin();
        // Dividing by a float zoom such as 0.05 is not exact, so the comparison allows a small
        // tolerance.
        EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-3) << c.what;
        EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-3) << c.what;
        EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-3) << c.what;
        EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-3) << c.what;
    }
    resetDocumentsForTesting();
}

// ----- Worker bodies --------------------------------------------------------------------------------

class TileJobTest : public LayoutTileTest {
protected:
    // A job takes along the item, folder, backend and serial it works with. No window is set here;
    // a test that wants the arrival message sets one itself.
    LayoutTileJobWin job(int64_t request) {
        LayoutTileJobWin j;
        j.item = plotOf("p1", "a.fcs", 0, 0);
        j.itemId = "p1";
        j.fcsFolder = dir.path().string();
        j.backend = gBackend;
        j.request = request;
        j.target.document = gCurrentDocument();
        return j;
    }
};

TEST_F(TileJobTest, AJobWithoutAWindowStoresItsResultAndPostsNothing) {
    dir.write("a.fcs", sampleBytes(12));
    // Runs on a real second thread but is joined at once, so the stored result can be read without
    // further waiting.
    std::thread([&] { layoutTileJobWin(job(5)); }).join();
    ASSERT_TRUE(gPendingLayoutTileResults->contains("p1"));
    const PendingLayoutTileResult& r = gPendingLayoutTileResults->at("p1");
    EXPECT_EQ(r.request, 5);
    EXPECT_EQ(r.fcsFolder, dir.path().string());
    ASSERT_TRUE(r.built);
    EXPECT_EQ(r.built->tot, 12);
    EXPECT_EQ(r.built->data.pointCount, 12);
    // Drains the queue first, since a message still waiting there would not have been counted.
    driver.pumpUntilIdle();
    EXPECT_EQ(tileMessages(), 0);
}

// Results wait in a table with one place per item, where the higher serial wins. If the last
// arrival won instead, the order 2, 1 would leave the outdated result in place.
TEST_F(TileJobTest, TheNewerRequestsResultIsKeptWhateverOrderTheyArriveIn) {
    // No file: each build fails and is still delivered. Each arrival tells the window.
    for (const std::vector<int64_t>& arrivals : {std::vector<int64_t>{1, 2}, std::vector<int64_t>{2, 1}}) {
        // Emptied between the rounds, so that request 2 from the first round cannot satisfy the
        // second.
        gPendingLayoutTileResults->clear();
        for (const int64_t request : arrivals) {
            LayoutTileJobWin j = job(request);
            j.target.window = window;
            std::thread([&] { layoutTileJobWin(j); }).join();
        }
        ASSERT_EQ(gPendingLayoutTileResults->size(), 1u);
        EXPECT_EQ(gPendingLayoutTileResults->at("p1").request, 2) << "arrivals " << arrivals[0] << ", " << arrivals[1];
        EXPECT_FALSE(gPendingLayoutTileResults->at("p1").built);
    }
    driver.pumpUntilIdle();
    // Two rounds of two arrivals: the window is told even when the arriving result is the older
    // one and is not kept.
    EXPECT_EQ(tileMessages(), 4);

    // The window waits for request 2 and takes its answer: the failed build
    // drops the old plot and the request is settled.
    (*gItemPlotCache)["p1"] = ItemPlot{};
    (*gPlotRenderRequestById)["p1"] = 2;
    // std::exchange empties the shared table and hands its content to the loop, so the results are
    // taken exactly once and the loop runs over its own map.
    for (auto& [id, r] : std::exchange(*gPendingLayoutTileResults, {}))
        applyPendingLayoutTileResultWin(id, r.built, r.fcsFolder, r.request, true);
    EXPECT_FALSE(gItemPlotCache->contains("p1"));
    EXPECT_FALSE(gPlotRenderRequestById->contains("p1"));
}

TEST_F(TileJobTest, AnAnswerToAnOlderRequestIsDroppedByTheWindow) {
    (*gItemPlotCache)["p1"] = ItemPlot{};
    (*gPlotRenderRequestById)["p1"] = 2;
    // This late answer is also an empty one, which would drop the cached plot if its serial were
    // current. Being outdated, it changes neither the plot nor the request.
    applyPendingLayoutTileResultWin("p1", std::nullopt, dir.path().string(), 1, true);
    EXPECT_TRUE(gItemPlotCache->contains("p1"));
    EXPECT_EQ(gPlotRenderRequestById->at("p1"), 2);
}

TEST_F(TileJobTest, AWaitingJobAppliesOnTheUIThreadBeforeTheGroupIsLeft) {
    dir.write("a.fcs", sampleBytes(12));
    (*gPlotRenderRequestById)["p1"] = 3;
    auto group = base::DispatchGroup::make();
    // Entered before the thread starts; otherwise the wait could find an empty group and return
    // before the job had run.
    group->enter();
    std::thread([&, j = job(3)] { layoutTileJobWaitingWin(j, group); }).join();
    // The worker has already finished here, yet the cache is untouched: it has only handed the
    // result over to the UI thread.
    EXPECT_FALSE(gItemPlotCache->contains("p1"));  // not applied on the worker
    // Waiting lets the handed-over work run on this thread. The plot is there as soon as the call
    // returns, so the result is applied before the group is left.
    waitForGroupOnUIThreadWin(group);
    ASSERT_TRUE(gItemPlotCache->contains("p1"));
    EXPECT_EQ(gItemPlotCache->at("p1").data.pointCount, 12);
    // In this mode the result does not go through the table of pending results.
    EXPECT_TRUE(gPendingLayoutTileResults->empty());
    EXPECT_FALSE(windowInvalidated());  // applied without redraw
}

}  // namespace
