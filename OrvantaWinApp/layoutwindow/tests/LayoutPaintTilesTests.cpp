// Page tiles placed for a frame: the window rectangle from zoom and offset,
// truncated toward zero, and plot tiles and object bands merged in drawing
// order.

#include <gtest/gtest.h>

#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/layoutinput/MoveReadouts.h"
#include "OrvantaWinApp/layoutinput/ToolbarPopups.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"

namespace {

// A tile told apart by the width of its data's tile size.
PlotGPUData marked(float marker) {
    PlotGPUData d;
    d.tileSize = {marker, 1};
    return d;
}

// beforeItemIndex is the position in the plot tile list of the tile that the band is drawn under;
// an index at or past the end puts it after them all.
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
    // Merges the global bands and plot tiles, and returns the markers in drawing order. Tiles and
    // scissors are parallel vectors, so they must grow together, and the scissor passed in must
    // reach each entry unchanged. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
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
        // Both globals are replaced for each case, so nothing carries over from the one before.
        gAnnotBands = c.bands;
        gLayoutTiles = c.plots;
        EXPECT_EQ(order(), c.drawn) << c.what;
    }
}

TEST_F(LayoutPaintTilesTest, ZoomAndOffsetPlaceTheSheetRectangleTruncatedTowardZero) {
    // The last three arguments are the x offset, the zoom and the y offset. Each edge is offset +
    // sheet coordinate * zoom, while the size is only scaled: 50.9 * 1.5 = 76.35 gives 76.
    const PlacedTile t = placePageTileWin(marked(1), SheetRect{10.5f, -20, 100, 50.9f}, std::nullopt, -3.3f, 1.5f, 7);
    EXPECT_EQ(t.x, 12);   // -3.3 + 15.75 = 12.45
    EXPECT_EQ(t.y, -23);  // 7 - 30
    EXPECT_EQ(t.w, 150);
    EXPECT_EQ(t.h, 76);  // 76.35
    // Rounding down would give -2 here, one pixel further left.
    const PlacedTile n = placePageTileWin(marked(1), SheetRect{-1.9f, 0, 1, 1}, std::nullopt, 0, 1, 0);
    EXPECT_EQ(n.x, -1) << "toward zero, not down";
    // A plain cast of NaN or of an out-of-range float to an integer is undefined in C++, so the
    // conversion has to map NaN to 0 and clamp the huge product to the largest int64.
    const PlacedTile bad = placePageTileWin(marked(1), SheetRect{std::nanf(""), 1e30f, 1, 1}, std::nullopt, 0, 1e30f, 0);
    EXPECT_EQ(bad.x, 0);
    EXPECT_EQ(bad.y, std::numeric_limits<int64_t>::max());
}


// The marker is stored twice, in the tile data and in the glyph count, so a test can tell whether
// a placed tile kept its own labels. The default rectangle starts at the sheet origin, so its
// placed position is exactly the page offset.
SheetTile sheetTile(float marker, SheetRect sheet = {0, 0, 10, 10}) {
    WinTileLabels labels;
    labels.glyphCount = static_cast<int64_t>(marker);
    return SheetTile{marked(marker), sheet, labels};
}

ChromeTile chrome(float marker) {
    ChromeTile t;
    t.data = marked(marker);
    return t;
}

// A frame over an A4 page in a 1020 × 880 window whose chrome leaves the
// content area at (20, 80); every stored tile told apart by its marker.
class LayoutFrameTest : public shell_test::WithA4Sheet {
protected:
    void SetUp() override {
        WithA4Sheet::SetUp();
        gLayoutChrome->contentLeft = 20;
        gLayoutChrome->contentTop = 80;
        gSwapW = 1020;
        gSwapH = 880;
        // These three tiles are present in each frame the tests build, so 90, 91 and 92 appear in
        // the expected orders and further panels start at index 3 when there is no page.
        gLayoutChromeTile = chrome(90);
        gLiveSizeFieldsTile = chrome(91);
        // The fractional width and position show that the readout is truncated too: 60.5 becomes
        // 60 and 300.7 becomes 300.
        gMoveDistTile = MoveDistTile{marked(92), std::nullopt, 60.5f, 20};
        gMoveDistPos = Float2{300.7f, 400};
    }
    static std::vector<float> markers(const LayoutPaintTiles& frame) {
        std::vector<float> out;
        for (const PlacedTile& t : frame.tiles) out.push_back(t.data.tileSize.w);
        return out;
    }
};

TEST_F(LayoutFrameTest, EverythingIsStackedPageFirstAndOnlyPageContentIsClipped) {
    // The markers 1 to 13 are given in the expected stacking order, so a correct frame reads as a
    // rising sequence. Band 4 names plot tile 0 and lands under plot 5; band 6 names index 1, past
    // the only plot, and lands above it.
    gPaperTile = sheetTile(1);
    gImageTiles = std::vector<SheetTile>{sheetTile(2), sheetTile(3)};
    gLayoutTiles = std::vector<LayoutTile>{plot(5)};
    gAnnotBands = std::vector<AnnotBand>{band(4, 0), band(6, 1)};
    gGuidesTile = sheetTile(7);
    gSelTile = sheetTile(8);
    gMarqueeTile = sheetTile(9);
    gDraftPreviewTile = sheetTile(10);
    gHighlightTile = sheetTile(11);
    gAxisLabelLiveTile = sheetTile(12);
    gTextCaretTile = sheetTile(13);
    // A request for one forced render; building the frame has to use it up, which is checked
    // below.
    gPlotForceRenderNextPaint = true;

    const LayoutPaintTiles frame = buildLayoutPaintTiles();
    ASSERT_EQ(frame.tiles.size(), frame.scissors.size());
    std::vector<float> drawn = markers(frame);
    // The scrollbar and ruler tiles sit between the page content and the
    // chrome; their data spans the window. The page is taller than the view,
    // so there is a vertical bar.
    ASSERT_EQ(drawn.size(), 18u);
    // Both of these tiles carry the window width instead of a marker, so they are checked by
    // position and then removed before the markers are compared.
    EXPECT_EQ(drawn[13], 1020);
    EXPECT_EQ(drawn[14], 1020);
    drawn.erase(drawn.begin() + 13, drawn.begin() + 15);
    EXPECT_EQ(drawn, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 90, 91, 92}));
    // The content area runs from the chrome's inner corner to the window's far edges: 1020 - 20 =
    // 1000 wide and 880 - 80 = 800 high.
    const TileScissor content{20, 80, 1000, 800};
    // The first 13 tiles are page content and are clipped; scrollbars, rulers, chrome and the
    // readout must be able to draw outside the content area.
    for (size_t i = 0; i < frame.tiles.size(); ++i) {
        if (i < 13)
            EXPECT_EQ(frame.scissors[i], content) << i;
        else
            EXPECT_EQ(frame.scissors[i], std::nullopt) << i;
    }
    EXPECT_FALSE(gPlotForceRenderNextPaint.get());
    // Labels of the page, images, guides and overlays without text stay behind;
    // the highlight and the live axis label keep theirs.
    for (size_t i : {0u, 1u, 6u, 7u, 12u}) EXPECT_FALSE(frame.tiles[i].labels) << i;
    ASSERT_TRUE(frame.tiles[10].labels);
    EXPECT_EQ(frame.tiles[10].labels->glyphCount, 11);
    ASSERT_TRUE(frame.tiles[11].labels);
    // Page tiles follow the frame's zoom and offsets; surface tiles cover the
    // window; the readout sits where it was put, at its own size.
    const float zoom = gLayoutFit;
    // Zoom and offset are read after the build, so they are the values the frame was placed with.
    EXPECT_EQ(frame.tiles[0].x, static_cast<int64_t>(gLayoutOffX.get()));
    EXPECT_EQ(frame.tiles[0].w, static_cast<int64_t>(zoom * 10));
    // Indices count the two window-wide tiles again: 15 is the chrome tile with marker 90 and 17
    // is the readout with marker 92.
    const PlacedTile& bar = frame.tiles[15];
    EXPECT_EQ((std::vector<int64_t>{bar.x, bar.y, bar.w, bar.h}), (std::vector<int64_t>{0, 0, 1020, 880}));
    const PlacedTile& readout = frame.tiles[17];
    EXPECT_EQ((std::vector<int64_t>{readout.x, readout.y, readout.w, readout.h}),
              (std::vector<int64_t>{300, 400, 60, 20}));
}

TEST_F(LayoutFrameTest, WithoutAPageOrAWindowSizeOnlyTheChromeAndPanelsAreDrawn) {
    gPaperTile = sheetTile(1);
    // Recognisable values, so that a viewport recomputed from a zero size would show up.
    gLayoutFit = 2.5f;
    gLayoutOffX = 33;
    // Each round zeroes one width and keeps the other usable, so either one alone must suppress
    // the page tile, the scrollbars and the rulers.
    for (const auto& [sheetW, swapW] : {std::pair<float, int64_t>{0, 1020}, {794, 0}}) {
        gSheetW = sheetW;
        gSwapW = swapW;
        const LayoutPaintTiles frame = buildLayoutPaintTiles();
        EXPECT_EQ(markers(frame), (std::vector<float>{90, 91, 92})) << sheetW << " " << swapW;
        EXPECT_EQ(gLayoutFit.get(), 2.5f) << "the viewport keeps its values";
        EXPECT_EQ(gLayoutOffX.get(), 33);
    }
}

TEST_F(LayoutFrameTest, AnOpenPreviewPopupIsTheTopPanel) {
    gPreviewPresetPopup = PreviewPresetPopupState{};
    gPreviewPresetPopup->items = {PreviewPresetItem{"a", PreviewGlyphKind::parametricShape("rect")},
                                  PreviewPresetItem{"b", PreviewGlyphKind::parametricShape("rect")}};
    gPreviewPresetPopup->x = 40.9f;
    gPreviewPresetPopup->y = 50;
    // Without a page only the three fixed tiles remain, which puts the popup at index 3.
    gSheetW = 0;
    const LayoutPaintTiles frame = buildLayoutPaintTiles();
    // Closed before the assertions, because a failing ASSERT leaves the test at once and would
    // skip the reset.
    gPreviewPresetPopup = std::nullopt;
    ASSERT_EQ(frame.tiles.size(), 4u);
    const PlacedTile& popup = frame.tiles[3];
    EXPECT_EQ(popup.x, 40);
    EXPECT_EQ(popup.y, 50);
    EXPECT_EQ(popup.h, 2 * 24 + 8) << "two rows between their paddings";
    EXPECT_GE(popup.w, 120);
    EXPECT_EQ(frame.scissors[3], std::nullopt);
}

TEST_F(LayoutFrameTest, AnOpenPlotSettingsPanelIsDrawnBelowTheOtherPanelsAtItsPosition) {
    gSheetW = 0;
    // The count is taken before any panel is opened, so it is also the index of the first panel
    // tile.
    const size_t without = buildLayoutPaintTiles().tiles.size();
    // An item whose sample is registered nowhere still shows its panel (title and close only).
    PlotItem item;
    item.id = "L1";
    item.fileId = "never_registered";
    Layout page;
    page.id = "lay1";
    page.items = SharedList<PlotItem>{item};
    gLayoutDoc = LayoutDoc::make({page}, 0);
    PlotSettingsPanelState panel;
    panel.id = 3;
    panel.itemIds = {"L1"};
    panel.x = 50;
    panel.y = 60;
    gPlotSettingsPanels = std::vector<PlotSettingsPanelState>{panel};
    gAdjustPanels = std::vector<AdjustPanelState>{AdjustPanelState::init(0, AdjustKind::gloss, 250.9f, 70)};
    const LayoutPaintTiles frame = buildLayoutPaintTiles();
    ASSERT_EQ(frame.tiles.size(), without + 2);
    const PlacedTile& drawn = frame.tiles[without];
    EXPECT_EQ(drawn.x, 50);
    EXPECT_EQ(drawn.y, 60);
    EXPECT_GT(drawn.w, 0);
    EXPECT_GT(drawn.h, 0);
    EXPECT_EQ(frame.tiles[without + 1].x, 250) << "the adjust panel comes after it";
}

TEST_F(LayoutFrameTest, FloatingPanelsStackGateStyleAdjustFinderLineSpacingThenThePopupEachInListOrder) {
    GateStylePanelState gate{0, "p", "g", "g", "G", 10.7f, 20};
    gGateStylePanels = std::vector<GateStylePanelState>{gate};
    // The list holds copies, so the same variable can be changed and added as a second panel; the
    // two must be drawn in list order.
    gate.id = 1;
    gate.x = 30;
    gGateStylePanels->push_back(gate);
    LineSpacingPanelState spacing;
    spacing.id = 0;
    spacing.x = 400;
    spacing.y = 5.5f;
    gLineSpacingPanels = std::vector<LineSpacingPanelState>{spacing};
    // Set after the line spacing panel but expected before it: stacking goes by kind of panel, not
    // by the order in which they were opened.
    gAdjustPanels = std::vector<AdjustPanelState>{AdjustPanelState::init(0, AdjustKind::gloss, 250.9f, 70)};
    gPreviewPresetPopup = PreviewPresetPopupState{};
    gPreviewPresetPopup->items = {PreviewPresetItem{"a", PreviewGlyphKind::lineWidth(1)}};
    gPreviewPresetPopup->x = 600;
    gObjectFinderPanel = ObjectFinderPanelState(700, 40, {}, true);
    gSheetW = 0;
    const LayoutPaintTiles frame = buildLayoutPaintTiles();
    gPreviewPresetPopup = std::nullopt;
    gObjectFinderPanel = std::nullopt;
    // Three fixed tiles, two gate style panels and one each of adjust, finder, line spacing and
    // popup make nine.
    ASSERT_EQ(frame.tiles.size(), 9u);
    struct Placed {
        int64_t x, y, w;
    };
    // A width of 0 means the width is not checked, as for the popup. Fractions are cut off here as
    // well: 10.7 gives 10, 250.9 gives 250 and 5.5 gives 5.
    const std::vector<Placed> expected = {{10, 20, 220}, {30, 20, 220}, {250, 70, 340},
                                          {700, 40, 340}, {400, 5, 300}, {600, 0, 0}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const PlacedTile& t = frame.tiles[3 + i];
        EXPECT_EQ(t.x, expected[i].x) << i;
        EXPECT_EQ(t.y, expected[i].y) << i;
        if (expected[i].w) {
            EXPECT_EQ(t.w, expected[i].w) << i;
        }
        EXPECT_GT(t.h, 0) << i;
        EXPECT_TRUE(t.labels) << i;
        EXPECT_EQ(frame.scissors[3 + i], std::nullopt) << "panels are never clipped to the page";
    }
}

TEST_F(LayoutFrameTest, RulersNeedARenderBackendAndASurface) {
    EXPECT_TRUE(buildLayoutRulerTileWin(1, 20, 80, 20, 80, 1400, 900));
    // The last two arguments are the surface size; a zero or NaN side gives no tile.
    EXPECT_FALSE(buildLayoutRulerTileWin(1, 20, 80, 20, 80, 0, 900));
    EXPECT_FALSE(buildLayoutRulerTileWin(1, 20, 80, 20, 80, 1400, std::nanf("")));
    gBackend = nullptr;
    // Same arguments as the first call, which succeeded, so only the missing backend can account
    // for the empty result.
    EXPECT_FALSE(buildLayoutRulerTileWin(1, 20, 80, 20, 80, 1400, 900));
    gPaperTile = sheetTile(1);
    // The page itself is still drawn, since its tile was already stored; neither of the
    // window-wide tiles appears.
    EXPECT_EQ(markers(buildLayoutPaintTiles()), (std::vector<float>{1, 90, 91, 92})) << "no ruler tile";
}

}  // namespace
