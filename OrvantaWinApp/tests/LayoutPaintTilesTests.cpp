// Page tiles placed for a frame: the window rectangle from zoom and offset,
// truncated toward zero, and plot tiles and object bands merged in drawing
// order.

#include <gtest/gtest.h>

#include "OrvantaWinApp/LayoutPaintTiles.h"

namespace {

// A tile told apart by the width of its data's tile size.
PlotGPUData marked(float marker) {
    PlotGPUData d;
    d.tileSize = {marker, 1};
    return d;
}

AnnotBand band(float marker, int64_t beforeItemIndex) {
    AnnotBand b;
    b.data = marked(marker);
    b.beforeItemIndex = beforeItemIndex;
    return b;
}

LayoutTile plot(float marker) {
    LayoutTile t;
    t.data = marked(marker);
    return t;
}

class LayoutPaintTilesTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }
    static std::vector<float> order() {
        std::vector<PlacedTile> tiles;
        std::vector<std::optional<TileScissor>> scissors;
        appendLayoutTilesAndBandsWin(tiles, scissors, TileScissor{1, 2, 3, 4}, 0, 1, 0);
        EXPECT_EQ(tiles.size(), scissors.size());
        for (const auto& s : scissors) EXPECT_EQ(s, (TileScissor{1, 2, 3, 4}));
        std::vector<float> out;
        for (const PlacedTile& t : tiles) out.push_back(t.data.tileSize.w);
        return out;
    }
};

TEST_F(LayoutPaintTilesTest, BandsGoRightBeforeThePlotTileTheyName) {
    struct Case {
        const char* what;
        std::vector<AnnotBand> bands;
        std::vector<LayoutTile> plots;
        std::vector<float> drawn;
    };
    const Case cases[] = {
        {"before the first, between, after the last", {band(10, 0), band(11, 1), band(12, 2)}, {plot(1), plot(2)},
         {10, 1, 11, 2, 12}},
        {"two bands before one tile keep their order", {band(10, 1), band(11, 1)}, {plot(1), plot(2)},
         {1, 10, 11, 2}},
        {"no plot tiles: every band, in order", {band(10, 0), band(11, 3)}, {}, {10, 11}},
        {"an index past the last tile", {band(10, 0), band(11, 7)}, {plot(1)}, {10, 1, 11}},
        {"no bands", {}, {plot(1), plot(2)}, {1, 2}},
    };
    for (const Case& c : cases) {
        gAnnotBands = c.bands;
        gLayoutTiles = c.plots;
        EXPECT_EQ(order(), c.drawn) << c.what;
    }
}

TEST_F(LayoutPaintTilesTest, ZoomAndOffsetPlaceTheSheetRectangleTruncatedTowardZero) {
    const PlacedTile t = placePageTileWin(marked(1), SheetRect{10.5f, -20, 100, 50.9f}, std::nullopt, -3.3f, 1.5f, 7);
    EXPECT_EQ(t.x, 12);   // -3.3 + 15.75 = 12.45
    EXPECT_EQ(t.y, -23);  // 7 - 30
    EXPECT_EQ(t.w, 150);
    EXPECT_EQ(t.h, 76);  // 76.35
    const PlacedTile n = placePageTileWin(marked(1), SheetRect{-1.9f, 0, 1, 1}, std::nullopt, 0, 1, 0);
    EXPECT_EQ(n.x, -1) << "toward zero, not down";
    const PlacedTile bad = placePageTileWin(marked(1), SheetRect{std::nanf(""), 1e30f, 1, 1}, std::nullopt, 0, 1e30f, 0);
    EXPECT_EQ(bad.x, 0);
    EXPECT_EQ(bad.y, std::numeric_limits<int64_t>::max());
}

}  // namespace
