// Which plot items of the page get a background render: only those on or
// near the screen, stale ones, ones without a render unless one is in
// flight, all of them when forced; items whose sample cannot be located lose
// their render; and in wait-for-workers mode the renders have landed when the
// request pass returns.

#include <gtest/gtest.h>

#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTileJobs.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "VeziDova/fcs/MetalEventStore.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;
using layout_tile_test::sampleBytes;

class LayoutRenderRequestsTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        // Not laid out yet: the page's corner up to 1200 × 900, widened by 240.
        gSheetW = 794;
        gSheetH = 1123;
        gLayoutFit = 1;
        gFlowWs = FlowWorkspace{};
        gFcsFolder = dir.path().string();
    }

    // Requests made by one pass, and the items they were for.
    std::vector<std::string> pass(bool force) {
        const auto before = *gPlotRenderRequestById;
        const int64_t count = gLayoutRenderRequestCount;
        renderVisibleStalePlotsWin(force);
        std::vector<std::string> requested;
        for (const auto& [id, serial] : *gPlotRenderRequestById) {
            const auto old = before.find(id);
            if (old == before.end() || old->second != serial) requested.push_back(id);
        }
        EXPECT_EQ(gLayoutRenderRequestCount - count, static_cast<int64_t>(requested.size()));
        return requested;
    }
};

using Ids = std::vector<std::string>;

TEST_F(LayoutRenderRequestsTest, OnlyItemsOnOrNearTheScreenAreRendered) {
    // The widened rectangle ends at x = 1034 and y = 1140.
    openPlots({plotOf("in", "a.fcs", 100, 100), plotOf("margin", "a.fcs", 1000, 100),
               plotOf("right", "a.fcs", 1040, 100), plotOf("below", "a.fcs", 100, 1150)});
    EXPECT_EQ(pass(false), (Ids{"in", "margin"}));
    EXPECT_FALSE(gPlotBuiltGeneration->contains("right"));
    EXPECT_FALSE(gPlotBuiltGeneration->contains("below"));
    EXPECT_FALSE(gHeadlessRenderGroup.get());
}

TEST_F(LayoutRenderRequestsTest, UpToDateItemsWaitUnlessForcedOrWithoutRenderAndRequest) {
    openPlots({plotOf("cached", "a.fcs", 0, 0), plotOf("flying", "a.fcs", 300, 0),
               plotOf("answered", "a.fcs", 600, 0)});
    EXPECT_EQ(pass(false), (Ids{"answered", "cached", "flying"}));
    // cached: its render arrived; flying: still in flight; answered: its
    // render came back empty, so it has neither a render nor a request.
    (*gItemPlotCache)["cached"] = ItemPlot{};
    gPlotRenderRequestById->erase("cached");
    gPlotRenderRequestById->erase("answered");

    EXPECT_EQ(pass(false), (Ids{"answered"}));
    EXPECT_EQ(pass(false), Ids{});
    EXPECT_EQ(pass(true), (Ids{"answered", "cached", "flying"}));
}

TEST_F(LayoutRenderRequestsTest, NewContentIsRequestedOnceWhileOldRendersStayOnScreen) {
    openPlots({plotOf("p1", "a.fcs", 0, 0), plotOf("p2", "a.fcs", 300, 0)});
    pass(false);
    (*gItemPlotCache)["p1"] = ItemPlot{};
    (*gItemPlotCache)["p2"] = ItemPlot{};
    gPlotContentGeneration = gPlotContentGeneration.get() + 1;
    EXPECT_EQ(pass(false), (Ids{"p1", "p2"}));
    EXPECT_EQ(pass(false), Ids{});
    EXPECT_EQ(gItemPlotCache->size(), 2u);
    EXPECT_EQ(gPlotBuiltGeneration->at("p1"), gPlotContentGeneration.get());
}

TEST_F(LayoutRenderRequestsTest, EachRequestGetsTheNextSerial) {
    openPlots({plotOf("p1", "a.fcs", 0, 0)});
    gPlotRenderRequestSerial = 40;
    const PlotItem item = plotOf("p1", "a.fcs", 0, 0);
    renderLayoutTileWinAsync(item);
    EXPECT_EQ(gPlotRenderRequestById->at("p1"), 41);
    renderLayoutTileWinAsync(item);
    EXPECT_EQ(gPlotRenderRequestById->at("p1"), 42);
    EXPECT_EQ(gPlotRenderRequestSerial.get(), 42);
}

TEST_F(LayoutRenderRequestsTest, ASampleThatCannotBeLocatedLosesItsRenderAndRequest) {
    openPlots({plotOf("p1", "a.fcs", 0, 0)});
    struct Case {
        const char* what;
        bool folder, analysis, name;
    };
    const Case cases[] = {
        {"no known path and no FCS folder", false, true, true},
        {"no analysis loaded", true, false, true},
        {"no file name", true, true, false},
    };
    for (const Case& c : cases) {
        gFcsFolder = c.folder ? dir.path().string() : std::string();
        gFlowWs = c.analysis ? std::optional<FlowWorkspace>(FlowWorkspace{}) : std::nullopt;
        PlotItem item = plotOf("p1", "a.fcs", 0, 0);
        if (!c.name) item._fname.reset();
        (*gItemPlotCache)["p1"] = ItemPlot{};
        (*gPlotRenderRequestById)["p1"] = 7;
        ValidateRect(window, nullptr);
        const int64_t count = gLayoutRenderRequestCount;
        renderLayoutTileWinAsync(item);
        EXPECT_FALSE(gItemPlotCache->contains("p1")) << c.what;
        EXPECT_FALSE(gPlotRenderRequestById->contains("p1")) << c.what;
        EXPECT_EQ(gPlotBuiltGeneration->at("p1"), gPlotContentGeneration.get()) << c.what;
        EXPECT_EQ(gLayoutRenderRequestCount, count + 1) << c.what;
        EXPECT_TRUE(windowInvalidated()) << c.what;
    }
    // A known path serves without a folder.
    gFcsFolder = std::string();
    (*gFilePaths)["a.fcs"] = (dir / "a.fcs").string();
    renderLayoutTileWinAsync(plotOf("p1", "a.fcs", 0, 0));
    EXPECT_TRUE(gPlotRenderRequestById->contains("p1"));
}

TEST_F(LayoutRenderRequestsTest, WaitingForWorkersTheVisibleItemsHaveTilesOnReturn) {
    dir.write("a.fcs", sampleBytes(20));
    dir.write("b.fcs", sampleBytes(8));
    gHeadlessMode = true;
    (*gFileDataVer)["a.fcs"] = 2;
    openPlots({plotOf("p1", "a.fcs", 0, 0), plotOf("p2", "b.fcs", 300, 0), plotOf("far", "a.fcs", 3000, 0)});

    renderVisibleStalePlotsWin(true);

    EXPECT_FALSE(gHeadlessRenderGroup.get());
    ASSERT_EQ(gLayoutTiles->size(), 2u);
    EXPECT_EQ((*gLayoutTiles)[0].id, "p1");
    EXPECT_EQ((*gLayoutTiles)[1].id, "p2");
    EXPECT_EQ((*gLayoutTiles)[0].sheet, (SheetRect{0, 0, 200, 180}));
    EXPECT_EQ((*gLayoutTiles)[0].data.kind, PlotGPUData::Kind::dot);
    EXPECT_EQ((*gLayoutTiles)[0].data.pointCount, 20);
    EXPECT_EQ((*gLayoutTiles)[1].data.pointCount, 8);
    ASSERT_TRUE((*gLayoutTiles)[0].labels);
    EXPECT_GT((*gLayoutTiles)[0].labels->glyphCount, 0);
    EXPECT_EQ(*gTileSamples, (std::vector<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_FALSE(gItemPlotCache->contains("far"));
    EXPECT_TRUE(gPlotRenderRequestById->empty());
    EXPECT_EQ(gSampleCounts->at("a.fcs"), 20);
    EXPECT_EQ(gFilePaths->at("b.fcs"), layoutSampleFilePath(dir.path().string(), "b.fcs").string());
    // The job carried the sample's data version as 2 × 2 + 1.
    EXPECT_TRUE(MetalEventStore::shared()->contains("a.fcs", 5, 0));
    EXPECT_TRUE(MetalEventStore::shared()->contains("b.fcs", 3, 0));
    // Up to date now: nothing more to request.
    const int64_t count = gLayoutRenderRequestCount;
    renderVisibleStalePlotsWin(false);
    EXPECT_EQ(gLayoutRenderRequestCount, count);
}

}  // namespace
