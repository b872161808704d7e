// The shell's shared gate operations: the undo step before a gate edit,
// copying gates into another sample, the synchronous refresh of the layout
// plot items that show a changed sample, replacing a spillover, and the
// sample order of the gate tree.

#include "OrvantaWinApp/workspace/GateOps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "testsupport/Builders.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;
using layout_tile_test::sampleBytes;
using shell_test::addGateTo;
using shell_test::flowFileOf;
using testsupport::box;
using testsupport::gate;

// ----- Copying gates into another sample -------------------------------------------------------

class ApplyGateToScopeTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        // Three root gates; the first has two children, listed after the
        // other roots so that the copy order shows up.
        addGateTo("a.fcs", gate("r1", "rect", 0, 1, box(0, 10, 0, 10)));
        addGateTo("a.fcs", gate("r2", "rect", 0, 1, box(0, 20, 0, 20)));
        addGateTo("a.fcs", gate("r3", "rect", 0, 1, box(0, 30, 0, 30)));
        addGateTo("a.fcs", gate("c1", "rect", 0, 1, box(0, 5, 0, 5), "r1"));
        addGateTo("a.fcs", gate("c2", "rect", 0, 1, box(5, 10, 5, 10), "r1"));
        gNextGateIdWin = 100;
        gWsDirty = false;
    }
};

TEST_F(ApplyGateToScopeTest, TheSameSampleIsLeftAloneWithoutAnUndoStep) {
    const std::string status = gStatusText;
    applyGateToScopeWin("a.fcs", std::string("r1"), "a.fcs", std::nullopt);
    EXPECT_EQ(flowFileOf("a.fcs").gates.size(), 5u);
    EXPECT_FALSE(gWsUndoLedger->canUndo());
    EXPECT_FALSE(gWsDirty);
    EXPECT_EQ(gStatusText.get(), status);
}

TEST_F(ApplyGateToScopeTest, ASourceWithoutGatesCopiesNothing) {
    applyGateToScopeWin("none.fcs", std::nullopt, "a.fcs", std::nullopt);
    EXPECT_FALSE(gWsUndoLedger->canUndo());
    EXPECT_EQ(flowFileOf("a.fcs").gates.size(), 5u);
}

TEST_F(ApplyGateToScopeTest, AllRootGatesAreCopiedEachFollowedByItsChildren) {
    applyGateToScopeWin("a.fcs", std::nullopt, "b.fcs", std::nullopt);
    const FileWs& b = flowFileOf("b.fcs");
    ASSERT_EQ(b.gates.size(), 5u);
    ASSERT_EQ(b.gateOrder.size(), 5u);
    // Pre-order: r1, its children, then r2 and r3; fresh ids in that order.
    const std::vector<std::string> expected = {"g100", "g101", "g102", "g103", "g104"};
    EXPECT_EQ(b.gateOrder, expected);
    EXPECT_FALSE(b.gates.at("g100").parentId);
    EXPECT_EQ(b.gates.at("g101").parentId, "g100");
    EXPECT_EQ(b.gates.at("g102").parentId, "g100");
    EXPECT_FALSE(b.gates.at("g103").parentId);
    EXPECT_EQ(b.gates.at("g104").geom, box(0, 30, 0, 30));
    EXPECT_TRUE(gWsDirty);
    EXPECT_TRUE(gWsUndoLedger->canUndo());
    EXPECT_EQ(gStatusText.get(), "ゲートを b に適用しました");
    // The source is untouched.
    EXPECT_EQ(flowFileOf("a.fcs").gates.size(), 5u);
}

TEST_F(ApplyGateToScopeTest, OneSubtreeGoesBelowTheGivenParentAndTwiceGivesTwoCopies) {
    addGateTo("b.fcs", gate("top", "rect", 0, 1, box(0, 100, 0, 100)));
    applyGateToScopeWin("a.fcs", std::string("r1"), "b.fcs", std::string("top"));
    applyGateToScopeWin("a.fcs", std::string("r1"), "b.fcs", std::string("top"));
    const FileWs& b = flowFileOf("b.fcs");
    ASSERT_EQ(b.gates.size(), 7u);
    EXPECT_EQ(b.gates.at("g100").parentId, "top");
    EXPECT_EQ(b.gates.at("g103").parentId, "top");
    EXPECT_EQ(b.gates.at("g104").parentId, "g103");

    // One undo step per copy: the first undo takes the second copy back.
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ(flowFileOf("b.fcs").gates.size(), 4u);
}

// A sub-gate dropped on a sample row: counted at the root it would count
// events its parent excludes.
TEST_F(ApplyGateToScopeTest, ASubGateDroppedOnASampleKeepsItsPlaceUnderItsParentPath) {
    // b lacks r1: r1 comes first, alone (not its other child c2), then c1 under it.
    applyGateToScopeWin("a.fcs", std::string("c1"), "b.fcs", std::nullopt);
    const FileWs& b = flowFileOf("b.fcs");
    EXPECT_EQ(b.gateOrder, (std::vector<std::string>{"g100", "g101"}));
    ASSERT_EQ(b.gates.size(), 2u);
    EXPECT_FALSE(b.gates.at("g100").parentId);
    EXPECT_EQ(b.gates.at("g100").geom, box(0, 10, 0, 10));
    EXPECT_EQ(b.gates.at("g101").parentId, "g100");
    EXPECT_EQ(b.gates.at("g101").geom, box(0, 5, 0, 5));

    // c has a gate at r1's path (labelled r1, under another id): c2 goes under it.
    addGateTo("c.fcs", gate("other", "rect", 0, 1, box(0, 50, 0, 50), std::nullopt, "r1"));
    applyGateToScopeWin("a.fcs", std::string("c2"), "c.fcs", std::nullopt);
    const FileWs& c = flowFileOf("c.fcs");
    EXPECT_EQ(c.gateOrder, (std::vector<std::string>{"other", "g102"}));
    EXPECT_EQ(c.gates.at("g102").parentId, "other");

    // Dropped on a gate row, the gate goes under that gate as before.
    applyGateToScopeWin("a.fcs", std::string("c1"), "c.fcs", std::string("g102"));
    EXPECT_EQ(flowFileOf("c.fcs").gates.at("g103").parentId, "g102");
}

TEST_F(ApplyGateToScopeTest, AGateTheSourceLacksCopiesNothingButIsStillAStep) {
    applyGateToScopeWin("a.fcs", std::string("missing"), "b.fcs", std::nullopt);
    EXPECT_TRUE(flowFileOf("b.fcs").gates.empty());
}

// ----- Refreshing layout plot items ------------------------------------------------------------

class RefreshLayoutItemsTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        (*gFilePaths)["a.fcs"] = dir.write("a.fcs", sampleBytes(12)).string();
        (*gFilePaths)["b.fcs"] = dir.write("b.fcs", sampleBytes(7)).string();
        NativeFcsStore::shared()->registerFile("a.fcs", gFilePaths->at("a.fcs"), std::nullopt);
        NativeFcsStore::shared()->registerFile("b.fcs", gFilePaths->at("b.fcs"), std::nullopt);
        gFlowWs = FlowWorkspace();
        gPlotContentGeneration = 9;
    }

    static PlotItem withFile(PlotItem item, const std::string& file) {
        item.fileId = file;
        return item;
    }
    static PlotItem withSeries(PlotItem item, const std::string& file) {
        SeriesEntry entry;
        entry.fileId = file;
        item.series = std::vector<SeriesEntry>{entry};
        return item;
    }
    // A placeholder the layout drew before; a rebuild replaces it.
    static void drawnBefore(const std::string& id) { (*gItemPlotCache)[id] = ItemPlot{{}, std::nullopt, "old"}; }
};

TEST_F(RefreshLayoutItemsTest, ItemsShowingTheSampleAreRebuiltFromTheirOwnSample) {
    openPlots({withFile(plotOf("own", "a.fcs", 0, 0), "a.fcs"),
               withSeries(withFile(plotOf("overlay", "a.fcs", 300, 0), "a.fcs"), "b.fcs"),
               withFile(plotOf("other", "a.fcs", 0, 300), "a.fcs")});
    for (const char* id : {"own", "overlay", "other"}) drawnBefore(id);

    refreshLayoutItemsForFile("b.fcs");
    // Only the overlay shows b, and it is rebuilt from a's data.
    EXPECT_EQ(gItemPlotCache->at("overlay").fileName, "a.fcs");
    EXPECT_EQ(gPlotBuiltGeneration->at("overlay"), 9);
    EXPECT_EQ(gItemPlotCache->at("own").fileName, "old");
    EXPECT_FALSE(gPlotBuiltGeneration->contains("own"));
    EXPECT_TRUE(windowInvalidated());
    EXPECT_EQ(gLayoutTiles->size(), 3u);

    refreshLayoutItemsForFile("a.fcs");
    EXPECT_EQ(gItemPlotCache->at("own").fileName, "a.fcs");
    EXPECT_EQ(gItemPlotCache->at("other").fileName, "a.fcs");
    EXPECT_TRUE(gItemPlotCache->at("own").labels);
}

TEST_F(RefreshLayoutItemsTest, ItemsNeverDrawnOrWithoutASampleAreLeftAlone) {
    PlotItem noFile = withSeries(plotOf("nofile", "a.fcs", 0, 0), "a.fcs");  // a series matches, no fileId
    PlotItem neverDrawn = withFile(plotOf("fresh", "a.fcs", 300, 0), "a.fcs");
    openPlots({noFile, neverDrawn});
    drawnBefore("nofile");

    refreshLayoutItemsForFile("a.fcs");
    EXPECT_EQ(gItemPlotCache->at("nofile").fileName, "old");
    EXPECT_FALSE(gItemPlotCache->contains("fresh"));
    // Nothing was rebuilt: the page tiles stay and the window is not touched.
    EXPECT_TRUE(gLayoutTiles->empty());
    EXPECT_FALSE(windowInvalidated());
}

TEST_F(RefreshLayoutItemsTest, ASampleTheStoreCannotReadIsSkipped) {
    openPlots({withFile(plotOf("gone", "c.fcs", 0, 0), "c.fcs")});
    drawnBefore("gone");
    refreshLayoutItemsForFile("c.fcs");
    EXPECT_EQ(gItemPlotCache->at("gone").fileName, "old");
    EXPECT_FALSE(windowInvalidated());
}

TEST_F(RefreshLayoutItemsTest, AGateUndoStepRedrawsThePlotsOfItsSamples) {
    openPlots({withFile(plotOf("own", "a.fcs", 0, 0), "a.fcs")});
    addGateTo("a.fcs", gate("g1", "rect", 0, 1, box(0, 100, 0, 100)));
    pushGateUndoSnapshotWin();
    flowFileOf("a.fcs").gates.clear();
    flowFileOf("a.fcs").gateOrder.clear();
    drawnBefore("own");
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_EQ(flowFileOf("a.fcs").gates.size(), 1u);
    EXPECT_EQ(gItemPlotCache->at("own").fileName, "a.fcs");
    EXPECT_TRUE(windowInvalidated());
}

// ----- Spillover replacement -------------------------------------------------------------------

class SpilloverTest : public LayoutTileTest {};

TEST_F(SpilloverTest, AnUnregisteredSampleOnlyGetsANewVersion) {
    setSampleSpilloverWin("x.fcs", std::vector<std::string>{"FSC-A"}, std::vector<std::vector<double>>{{1.0}});
    EXPECT_EQ(gFileDataVer->at("x.fcs"), 2);
    EXPECT_EQ(payloadDataVersionWin("x.fcs"), 5);
    EXPECT_EQ((*gFlowWs)->files.at("x.fcs").spilloverNames, std::vector<std::string>{"FSC-A"});
    EXPECT_FALSE(NativeFcsStore::shared()->entry("x.fcs"));
}

TEST_F(SpilloverTest, ARegisteredSampleIsRegisteredAgainAndItsEventsReadAhead) {
    (*gFilePaths)["a.fcs"] = dir.write("a.fcs", sampleBytes(12)).string();
    NativeFcsStore::shared()->registerFile("a.fcs", gFilePaths->at("a.fcs"), std::nullopt);
    EXPECT_EQ(payloadDataVersionWin("a.fcs"), 3);
    const std::vector<std::string> names = {"FSC-A", "SSC-A"};
    const std::vector<std::vector<double>> matrix = {{1.0, 0.0}, {0.0, 1.0}};
    setSampleSpilloverWin("a.fcs", names, matrix);
    EXPECT_EQ(gFileDataVer->at("a.fcs"), 2);
    const std::optional<Spillover> spill = NativeFcsStore::shared()->spillover("a.fcs");
    ASSERT_TRUE(spill);
    EXPECT_EQ(spill->names, names);
    // The read-ahead fills version 5; once it is there the column is at hand.
    EventColumn column;
    for (int i = 0; i < 200 && !column; ++i) {
        column = NativeFcsStore::shared()->eventStore()->lookup("a.fcs", 5, 1);
        if (!column) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(column);
    EXPECT_EQ(eventColumnWin(1, "a.fcs", 5)->size(), 12u);
    EXPECT_FALSE(eventColumnWin(7, "a.fcs", 5));
}

// ----- Sample order ----------------------------------------------------------------------------

TEST(SampleSortTest, TheSameKeyReversesAnotherSortsAscending) {
    resetDocumentsForTesting();
    ASSERT_EQ(gSortOrder.get(), "date");
    toggleSampleSortWin("name");
    EXPECT_EQ(gSortOrder.get(), "name");
    EXPECT_FALSE(gSortReverse);
    toggleSampleSortWin("name");
    EXPECT_TRUE(gSortReverse);
    toggleSampleSortWin("date");
    EXPECT_EQ(gSortOrder.get(), "date");
    EXPECT_FALSE(gSortReverse);
    resetDocumentsForTesting();
}

TEST(WorkspaceIdTest, GateAndFamilyIdsShareOneCounter) {
    resetDocumentsForTesting();
    gNextGateIdWin = 4;
    EXPECT_EQ(nextGateIdWin(), "g4");
    EXPECT_EQ(nextQuadIdWin(), "q5");
    EXPECT_EQ(nextGateIdWin(), "g6");
    resetDocumentsForTesting();
}

}  // namespace
