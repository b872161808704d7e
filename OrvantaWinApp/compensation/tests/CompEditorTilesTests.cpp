/*
 * Tests how the editor's cell plots are built, cached and put together for painting. loadReference
 * parses a small sample into the shared gComp state and builds the layout, but no plots; a test
 * then calls the plot builders, which fill one cache of plots and one of labels under the same row
 * and column keys. Painting combines the cached plots with the chrome tiles, so results depend on
 * whether plots were built and on what the current layout shows.
 */
#include "OrvantaWinApp/compensation/CompEditorTiles.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "VeziDova/fcs/FCSParser.h"

namespace {

class CompEditorTilesTest : public panel_test::GraphPanelFixture {
protected:
    // A 200-event sample with three editable channels, read as the editor
    // reads its reference, every event in the population, the window 900 × 640.
    void loadReference() {
        addSample("ref.fcs", {"FSC-A", "CD3", "CD4", "CD8"});
        // The sample is read back from the scratch directory, so addSample has to come first.
        const ParsedFCS parsed = FCSParser::parseFile(scratch_.path() / "ref.fcs");
        gCompFileId = std::string("ref.fcs");
        gCompChans = parsed.channels;
        gCompRawData = parsed.data;
        gCompTot = parsed.tot;
        gCompSpillNames = docfield::Strings{"CD3", "CD4", "CD8"};
        gCompMat = docfield::Matrix{{1, 0.1, 0}, {0.05, 1, 0.2}, {0, 0, 1}};
        gCompFluor = CompMath::compensatableChannels(gCompChans, gCompSpillNames);
        // The population is a list of event indices; counting up from 0 to one below the total
        // selects every event.
        std::vector<int64_t> pop(static_cast<size_t>(parsed.tot));
        std::iota(pop.begin(), pop.end(), 0);
        gCompPop = pop;
        gCompDataLoaded = true;
        gCompW = 900;
        gCompH = 640;
        // Comes last because the layout is worked out from the state set above, and the plot
        // builders need its cells.
        rebuildCompEditorChromeWin();
    }

    // A missing cell is recorded as a failure without stopping the test. The static fallback keeps
    // the returned reference valid after the call.
    static const CompCellRect& cellAt(int64_t rowMi, int64_t colMi) {
        for (const CompCellRect& c : gCompLayout->cells)
            if (c.rowMi == rowMi && c.colMi == colMi) return c;
        static const CompCellRect none;
        ADD_FAILURE() << "no cell " << rowMi << "_" << colMi;
        return none;
    }
};

std::vector<std::string> keysOf(const docfield::CompCellPlots& plots) {
    std::vector<std::string> keys;
    for (const auto& [key, data] : plots) keys.push_back(key);
    return keys;
}

// The diagonal keys are absent. The order is that in which the cache is walked, since keysOf does
// not sort.
const std::vector<std::string> kAllCells = {"0_1", "0_2", "1_0", "1_2", "2_0", "2_1"};

}  // namespace

TEST(CompCellKeyTest, RowThenColumnJoinedByAnUnderscore) {
    EXPECT_EQ(compCellKey(3, 5), "3_5");
    EXPECT_EQ(compCellKey(12, 0), "12_0");
}

TEST_F(CompEditorTilesTest, EveryOffDiagonalCellGetsAPlotOfItsSizeAndLabels) {
    loadReference();
    ASSERT_EQ(gCompRawData->size(), 4u);
    rebuildCompCellPlotsWin();
    EXPECT_EQ(keysOf(gCompCellCache), kAllCells);
    for (const auto& [key, data] : *gCompCellCache) {
        // Reads the indices straight from the key, "1_2" giving row 1 and column 2. This works
        // only while both are single digits.
        const CompCellRect& cell = cellAt(key[0] - '0', key[2] - '0');
        EXPECT_EQ(data.tileSize.w, cell.w) << key;
        EXPECT_EQ(data.tileSize.h, cell.h) << key;
        // The plot area starts at 0 and fills the whole tile, so a cell has no margin for axes.
        EXPECT_EQ(data.plotArea, (PlotGPUData::Area{0, 0, cell.w, cell.h})) << key;
        EXPECT_GT(data.frameGeomVertexCount, 0) << key;
        EXPECT_TRUE(data.frameGeomBuffer.has_value()) << key;
        ASSERT_TRUE(gCompCellLabelCache->count(key)) << key;
        EXPECT_GT(gCompCellLabelCache->at(key).glyphCount, 0) << key;
    }
}

TEST_F(CompEditorTilesTest, OneCellIsBuiltAloneAndACellTheLayoutLacksIsLeftAlone) {
    loadReference();
    gCompSelectedCell = CompCellRef{0, 1, 1, 2};
    // The arguments follow CompCellRef: row matrix index, row channel, column matrix index, column
    // channel.
    buildCompCellPlotWin(0, 1, 1, 2);
    EXPECT_EQ(keysOf(gCompCellCache), std::vector<std::string>{"0_1"});
    EXPECT_TRUE(gCompCellLabelCache->count("0_1"));
    // Channels 1 and 2 exist but matrix indices 7 and 8 have no cell, so the missing cell alone
    // must stop the build.
    buildCompCellPlotWin(7, 1, 8, 2);
    EXPECT_FALSE(gCompCellCache->count("7_8"));
    EXPECT_FALSE(gCompCellLabelCache->count("7_8"));
}

TEST_F(CompEditorTilesTest, NothingIsBuiltBeforeTheEventsOrWithoutABackend) {
    loadReference();
    gCompDataLoaded = false;
    rebuildCompCellPlotsWin();
    // The refresh used for scrolling obeys the same flag; otherwise it would see every cell as
    // lacking a plot and build them all.
    refreshResizedCompCellPlotsWin();
    EXPECT_TRUE(gCompCellCache->empty());

    gCompDataLoaded = true;
    const auto backend = gBackend;
    gBackend = nullptr;
    rebuildCompCellPlotsWin();
    EXPECT_TRUE(gCompCellCache->empty());
    EXPECT_FALSE(appendCompCellPercentLabelsWin(0, 1, 100).has_value());
    gBackend = backend;
}

TEST_F(CompEditorTilesTest, PercentLabelsReadTheTwoCoefficientsWithSignsAndZeroOutside) {
    loadReference();
    // Returns the number of glyphs, which the test uses to compare label texts without reading
    // them.
    const auto count = [](int64_t row, int64_t col) {
        const std::optional<WinTileLabels> labels = appendCompCellPercentLabelsWin(row, col, 120);
        EXPECT_TRUE(labels.has_value());
        EXPECT_NE(labels->atlas, nullptr);
        EXPECT_EQ(labels->boxCount, 0);
        return labels ? labels->glyphCount : -1;
    };
    // "H 0.00%" / "V 0.00%": the cell (0, 2) and a cell outside the matrix read the same.
    const int64_t zeros = count(0, 2);
    EXPECT_GT(zeros, 0);
    // Indices beyond the matrix count as a coefficient of 0 and do not fail.
    EXPECT_EQ(count(5, 9), zeros);
    // "H -1.25%" has one glyph more than "H 1.25%".
    gCompMat = docfield::Matrix{{1, 0.0125, 0}, {0, 1, 0}, {0, 0, 1}};
    const int64_t positive = count(0, 1);
    gCompMat = docfield::Matrix{{1, -0.0125, 0}, {0, 1, 0}, {0, 0, 1}};
    const int64_t negative = count(0, 1);
    EXPECT_GT(negative, positive);
    // "1.25" and "0.00" have equally many characters, so only the minus sign changes the count.
    EXPECT_EQ(positive, zeros);
}

TEST_F(CompEditorTilesTest, ScrollingRebuildsOnlyCellsWithoutAPlotOfTheirSize) {
    loadReference();
    rebuildCompCellPlotsWin();
    // Marks: a kept plot keeps its mark, a rebuilt one loses it.
    gCompCellCache->at("0_1").frameGeomVertexCount = -1;
    gCompCellCache->at("1_0").frameGeomVertexCount = -1;
    // The cached plot is now 3 wider than its cell, which is how a plot from before a resize
    // looks.
    gCompCellCache->at("1_0").tileSize.w += 3;
    gCompCellCache->erase("2_1");
    refreshResizedCompCellPlotsWin();
    // A built plot has a positive count, so -1 can survive only if this plot was left alone.
    EXPECT_EQ(gCompCellCache->at("0_1").frameGeomVertexCount, -1);
    EXPECT_GT(gCompCellCache->at("1_0").frameGeomVertexCount, 0);
    EXPECT_TRUE(gCompCellCache->count("2_1"));
}

TEST_F(CompEditorTilesTest, PaintingBeforeALoadGivesTheChromeAlone) {
    EXPECT_FALSE(buildCompPaintTilesWin().has_value());  // no chrome yet
    loadReference();
    const std::optional<CompPaintTiles> paint = buildCompPaintTilesWin();
    ASSERT_TRUE(paint.has_value());
    // No cell plots have been built yet, so the list holds just the four window layers.
    ASSERT_EQ(paint->tiles.size(), 4u);  // frames, chrome, row heads, column heads
    ASSERT_EQ(paint->clips.size(), 4u);
    EXPECT_EQ(paint->tiles[1].data.frameGeomVertexCount, gCompChromeTile->value().data.frameGeomVertexCount);
    EXPECT_FALSE(paint->clips[1].has_value());
    // These layers cover the full window and are drawn at its size; only their clips differ.
    for (const PlacedTile& t : paint->tiles) {
        EXPECT_EQ(t.w, 900);
        EXPECT_EQ(t.h, 640);
    }
    gCompW = 0;
    EXPECT_FALSE(buildCompPaintTilesWin().has_value());
}

TEST_F(CompEditorTilesTest, CellsComeFirstThenFramesChromeHeadsAndThePresetPanel) {
    loadReference();
    rebuildCompCellPlotsWin();
    gCompPresetListPanel = CompPresetListPanelState::init(40.7f, 60.2f, {});
    const std::optional<CompPaintTiles> paint = buildCompPaintTilesWin();
    ASSERT_TRUE(paint.has_value());
    // Six cells, four window layers and the preset panel make 11. Each tile has a clip entry at
    // the same index, empty where nothing is cut off.
    ASSERT_EQ(paint->tiles.size(), 11u);
    ASSERT_EQ(paint->clips.size(), 11u);
    const CompEditorLayout& layout = gCompLayout;
    const TileScissor cellClip{static_cast<int64_t>(layout.cellClip.x), static_cast<int64_t>(layout.cellClip.y),
                               static_cast<int64_t>(layout.cellClip.w), static_cast<int64_t>(layout.cellClip.h)};
    size_t i = 0;
    for (const CompCellRect& cell : layout.cells) {
        // Blank cells get no tile, so the tile index moves on only for painted cells.
        if (cell.isBlank) continue;
        const PlacedTile& t = paint->tiles[i];
        EXPECT_EQ(t.x, static_cast<int64_t>(cell.x));
        EXPECT_EQ(t.y, static_cast<int64_t>(cell.y));
        EXPECT_EQ(t.w, static_cast<int64_t>(cell.w));
        EXPECT_TRUE(t.labels.has_value());
        EXPECT_EQ(paint->clips[i], cellClip);
        ++i;
    }
    ASSERT_EQ(i, 6u);
    EXPECT_EQ(paint->clips[6], cellClip);                 // cell frames
    EXPECT_FALSE(paint->clips[7].has_value());            // chrome
    EXPECT_EQ(paint->clips[8]->w, static_cast<int64_t>(layout.rowHeadClip.w));
    EXPECT_EQ(paint->clips[9]->h, static_cast<int64_t>(layout.colHeadClip.h));
    EXPECT_FALSE(paint->clips[10].has_value());           // preset list panel
    // The panel's position 40.7, 60.2 is cut to whole pixels, not rounded.
    EXPECT_EQ(paint->tiles[10].x, 40);
    EXPECT_EQ(paint->tiles[10].y, 60);
    EXPECT_EQ(paint->tiles[10].w, 760);
    EXPECT_GT(paint->tiles[10].h, 0);
}

TEST_F(CompEditorTilesTest, AHiddenChannelKeepsItsPlotsButTheyAreNotPainted) {
    loadReference();
    rebuildCompCellPlotsWin();
    gCompHiddenMi = std::set<int64_t>{1};
    rebuildCompEditorChromeWin();
    // Hiding a channel changes the layout only. The cache still holds all six plots, and painting
    // picks those whose cells the layout has.
    EXPECT_EQ(keysOf(gCompCellCache), kAllCells);
    const std::optional<CompPaintTiles> paint = buildCompPaintTilesWin();
    ASSERT_TRUE(paint.has_value());
    EXPECT_EQ(paint->tiles.size(), 2u + 4u);  // cells 0_2 and 2_0, frames, chrome and heads
}
