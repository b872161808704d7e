// The workspace canvas frame: chrome first, then the embedded layout page,
// the statistics table or the graph panels with their plots and overlays,
// the gear popups, the drag ghost and the tip; and the panel hit test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/workspace/WorkspacePaintTiles.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// The tests fill the workspace globals, call buildGraphPanelTilesWin and check the tiles it
// returns in paint order, the canvas chrome first and later tiles on top. Tiles are told apart by
// a number that marked() hides in tileSize.w, so no pixel is compared. Panel positions are
// relative to the desk, which the fixture puts at (240, 90); gear popups and the colour picker use
// canvas coordinates directly. The hit test and the drag ghost read the same globals and are also
// called on their own. Both need gBackend, so clearing it makes them return nothing.
PlotGPUData marked(float marker) {
    PlotGPUData d;
    d.tileSize = {marker, 1};
    return d;
}

ChromeTile chrome(float marker) {
    ChromeTile t;
    t.data = marked(marker);
    return t;
}

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// A visible window of a class that only does the default handling.
HWND plainWindow(DWORD style, int w, int h, HWND parent) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = u"PaintHost";
    RegisterClassW(&wc);  // fails harmlessly once the class exists
    const HWND window =
        CreateWindowExW(0, u"PaintHost", u"", style | WS_VISIBLE, 0, 0, w, h, parent, nullptr, nullptr, nullptr);
    EXPECT_TRUE(window);
    return window;
}

// Gives each test a 1400 x 900 canvas with a chrome tile and one sample; a test then sets just the
// globals it is about.
class WorkspacePaintTilesTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        // The name must match the fileId that panel() writes, so that the panels refer to a loaded
        // sample.
        addScatterSample("a.fcs");
        gChromeTile = chrome(90);
        gWsW = 1400;
        gWsH = 900;
        // The desk reaches the right and bottom canvas edges: 240 + 1160 = 1400 and 90 + 810 =
        // 900.
        gChrome->deskX = 240;
        gChrome->deskY = 90;
        gChrome->deskW = 1160;
        gChrome->deskH = 810;
        // Differs from deskY on purpose: the embedded layout page starts below the menu at 60, the
        // panels at 90.
        gChrome->menuH = 60;
    }
    void TearDown() override {
        // Tests change these two globals, so they go back to their usual values before the next
        // test builds a frame.
        gSingleWindowMode = true;
        gSystemDpi = 96;
        GraphPanelFixture::TearDown();
    }
    static GraphPanelState panel(int64_t id, float x, float y, float w = 300, float h = 200) {
        GraphPanelState p;
        p.id = id;
        p.fileId = "a.fcs";
        p.xChan = 0;
        p.yChan = 1;
        p.x = x;
        p.y = y;
        p.w = w;
        p.h = h;
        return p;
    }
    // Packs position and size into one value, so a single comparison checks all four numbers and a
    // failure prints them together.
    static std::vector<int64_t> rect(const PlacedTile& t) { return {t.x, t.y, t.w, t.h}; }
};

TEST_F(WorkspacePaintTilesTest, NothingWithoutAChromeTileOrACanvasSize) {
    EXPECT_TRUE(buildGraphPanelTilesWin());
    gWsH = 0;
    EXPECT_FALSE(buildGraphPanelTilesWin());
    // The height is put back first, so that the missing chrome tile is the one reason left for an
    // empty result.
    gWsH = 900;
    gChromeTile = std::nullopt;
    EXPECT_FALSE(buildGraphPanelTilesWin());
}

TEST_F(WorkspacePaintTilesTest, PanelsGetTheirChromeOnTheDeskAndTheirPlotBelowTheHeader) {
    gGraphPanels = std::vector<GraphPanelState>{panel(1, 5, 7)};
    std::optional<WorkspacePaintTiles> frame = buildGraphPanelTilesWin();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->tiles.size(), 2u) << "a panel whose plot is still being built shows its chrome alone";
    EXPECT_EQ(rect(frame->tiles[0]), (std::vector<int64_t>{0, 0, 1400, 900}));
    // Desk origin plus panel position: 240 + 5 = 245 and 90 + 7 = 97.
    EXPECT_EQ(rect(frame->tiles[1]), (std::vector<int64_t>{245, 97, 300, 200}));

    // The cache is keyed by the panel's id, not by its index in gGraphPanels.
    gPanelPlotCache->insert_or_assign(1, PanelPlotCacheEntry{marked(77), std::nullopt});
    frame = buildGraphPanelTilesWin();
    ASSERT_EQ(frame->tiles.size(), 3u);
    EXPECT_EQ(frame->tiles[2].data.tileSize.w, 77);
    // The header takes 83 pixels: the plot starts at 97 + 83 = 180 and keeps 200 - 83 = 117 of the
    // height. The placement comes from the panel, not from the plot's own tileSize of 77 x 1.
    EXPECT_EQ(rect(frame->tiles[2]), (std::vector<int64_t>{245, 180, 300, 117}));
    // clips runs parallel to tiles: entry i belongs to tile i, and an empty entry means that the
    // tile is not clipped.
    EXPECT_EQ(frame->clips.size(), frame->tiles.size());
    for (const auto& clip : frame->clips) EXPECT_FALSE(clip);
}

TEST_F(WorkspacePaintTilesTest, TheStatisticsTableReplacesThePanels) {
    // The panel is there to be left out; with an empty list the test could not show that the table
    // takes its place.
    gGraphPanels = std::vector<GraphPanelState>{panel(1, 5, 7)};
    gStatsVisible = true;
    gStatsChromeTile = chrome(55);
    const std::optional<WorkspacePaintTiles> frame = buildGraphPanelTilesWin();
    ASSERT_EQ(frame->tiles.size(), 2u);
    EXPECT_EQ(frame->tiles[1].data.tileSize.w, 55);
    EXPECT_EQ(rect(frame->tiles[1]), (std::vector<int64_t>{240, 90, 1160, 810}));
}

TEST_F(WorkspacePaintTilesTest, AnEmbeddedLayoutWindowShowsItsPageShiftedOntoTheDesk) {
    const HWND canvas = plainWindow(WS_OVERLAPPEDWINDOW, 1400, 900, nullptr);
    // A child of the canvas, which is how the layout window sits when it is embedded.
    const HWND layout = plainWindow(WS_CHILD, 10, 10, canvas);
    gWsHwnd = canvas;
    gLayoutHwnd = layout;
    gLayoutVisible = true;
    // The table and a panel are both ready to be drawn, so the frame shows that the embedded
    // layout wins over either.
    gStatsVisible = true;
    gStatsChromeTile = chrome(55);
    gGraphPanels = std::vector<GraphPanelState>{panel(1, 5, 7)};
    // The layout frame: its chrome tile and a page clipped to its content area.
    gSheetW = 794;
    gSheetH = 1123;
    gSwapW = 1000;
    gSwapH = 800;
    gLayoutChrome->contentLeft = 10;
    gLayoutChrome->contentTop = 20;
    gLayoutChromeTile = chrome(91);
    SheetTile paper;
    paper.data = marked(92);
    paper.sheet = {0, 0, 794, 1123};
    gPaperTile = paper;

    const std::optional<WorkspacePaintTiles> frame = buildGraphPanelTilesWin();
    ASSERT_TRUE(frame);
    std::vector<float> markers;
    // Collects the tile widths as markers. Panel chrome carries none of its own and is looked for
    // by the panel width, 300.
    for (const PlacedTile& t : frame->tiles) markers.push_back(t.data.tileSize.w);
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 55.0f), 0) << "no statistics table";
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 300.0f), 0) << "no graph panel";
    const auto paperAt = std::find(markers.begin(), markers.end(), 92.0f) - markers.begin();
    // std::find gives the end when nothing matches, which makes the index equal to size(); the
    // check stops the test before that index is used.
    ASSERT_LT(paperAt, static_cast<std::ptrdiff_t>(markers.size()));
    // The content area (10, 20) is shifted by deskX 240 and menuH 60 to (250, 80). Its size stays
    // what the layout frame leaves: 1000 - 10 = 990 by 800 - 20 = 780.
    EXPECT_EQ(frame->clips[static_cast<size_t>(paperAt)], (TileScissor{250, 80, 990, 780}));
    const auto chromeAt = std::find(markers.begin(), markers.end(), 91.0f) - markers.begin();
    const PlacedTile& layoutChrome = frame->tiles[static_cast<size_t>(chromeAt)];
    EXPECT_EQ(rect(layoutChrome), (std::vector<int64_t>{240, 60, 1000, 800}));
    EXPECT_FALSE(frame->clips[static_cast<size_t>(chromeAt)]) << "an unclipped tile stays unclipped";

    gSingleWindowMode = false;
    const std::optional<WorkspacePaintTiles> apart = buildGraphPanelTilesWin();
    // gStatsVisible is still set, so the two tiles are the canvas chrome and the statistics table.
    EXPECT_EQ(apart->tiles.size(), 2u) << "a separate layout window is not drawn on the canvas";
    // Destroying the parent destroys the child layout window with it.
    DestroyWindow(canvas);
}

TEST_F(WorkspacePaintTilesTest, TheLaterOfTwoOverlappingPanelsIsOnTopAndIsHit) {
    // On the canvas the first panel covers x 240 to 540 and y 90 to 290, the second x 340 to 640
    // and y 190 to 390.
    gGraphPanels = std::vector<GraphPanelState>{panel(1, 0, 0), panel(2, 100, 100)};
    const std::optional<WorkspacePaintTiles> frame = buildGraphPanelTilesWin();
    ASSERT_EQ(frame->tiles.size(), 3u);
    EXPECT_EQ(frame->tiles[2].x, 340);

    // (360, 285) lies in both panels, on the later one's plot area.
    const std::optional<GraphPanelHitWin> overlap = graphPanelHitAtWin(360, 285);
    ASSERT_TRUE(overlap);
    // For the second panel the point is (20, 95), below its 83 pixel header, hence the plot area.
    EXPECT_EQ(overlap->panelIndex, 1u);
    EXPECT_EQ(overlap->hit.id, "") << "the plot area: the panel with an empty id";
    EXPECT_FALSE(graphPanelHitAtWin(10, 10)) << "off every panel";
    EXPECT_FALSE(graphPanelHitAtWin(240 + 400, 90 + 300)) << "right and bottom edges are outside";

    // A chrome area comes back in panel coordinates.
    const PanelChromeTileWin chromeTile = renderGraphPanelChromeWin(gGraphPanels->at(1));
    ASSERT_FALSE(chromeTile.hits.empty());
    const UIHit& first = chromeTile.hits.front();
    const std::optional<GraphPanelHitWin> onChrome =
        graphPanelHitAtWin(340 + first.x + first.w / 2, 190 + first.y + first.h / 2);
    ASSERT_TRUE(onChrome);
    EXPECT_EQ(onChrome->panelIndex, 1u);
    EXPECT_EQ(onChrome->hit.id, first.id);
    EXPECT_EQ(onChrome->hit.x, first.x);

    gBackend = nullptr;
    EXPECT_FALSE(graphPanelHitAtWin(360, 285)) << "a panel without chrome is not hit";
}

TEST_F(WorkspacePaintTilesTest, GearPopupsAreScaledWithTheDpi) {
    gAxisGearPanels = std::vector<AxisGearPanelState>{AxisGearPanelState{}};
    gAxisGearPanels->front().kind = "log";
    gAxisGearPanels->front().x = 30.7f;
    gAxisGearPanels->front().y = 40;
    // The width is 300 * dpi / 96, so 144 gives 450. A DPI of 0 counts as 96.
    for (const auto& [dpi, width] : {std::pair<int, int64_t>{96, 300}, {144, 450}, {0, 300}}) {
        gSystemDpi = dpi;
        const std::optional<WorkspacePaintTiles> frame = buildGraphPanelTilesWin();
        ASSERT_EQ(frame->tiles.size(), 2u);
        // The fraction of 30.7 is cut off. The position is neither scaled with the DPI nor shifted
        // by the desk.
        EXPECT_EQ(frame->tiles[1].x, 30);
        EXPECT_EQ(frame->tiles[1].w, width) << dpi;
        EXPECT_GT(frame->tiles[1].h, 0);
    }
}

TEST_F(WorkspacePaintTilesTest, TheDragGhostFollowsThePointerWithTheCountOfDraggedRows) {
    EXPECT_FALSE(crossWinDragGhostTileWin()) << "no drag";
    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    gCrossWinDragActive = CrossWinDragPayloadWin{CrossWinTreeRowWin{"a.fcs", std::nullopt}};
    gCrossWinDragCurX = 500;
    gCrossWinDragCurY = 400;
    std::optional<PlacedTile> ghost = crossWinDragGhostTileWin();
    ASSERT_TRUE(ghost);
    // The tile spans the canvas wherever the pointer is; the ghost's place is in the tile's
    // geometry, not in its rectangle.
    EXPECT_EQ(rect(*ghost), (std::vector<int64_t>{0, 0, 1400, 900}));
    ASSERT_TRUE(ghost->labels);
    // Six vertices make one glyph.
    EXPECT_EQ(ghost->labels->glyphCount, 6) << "an empty snapshot counts one row";
    // Kept as the reference for the ghost's shape, to compare with the ghost drawn without an
    // atlas.
    const int64_t solo = ghost->data.frameGeomVertexCount;
    EXPECT_GT(solo, 0);

    gCrossWinDragSelectedRowsSnapshot = std::vector<CrossWinTreeRowWin>(12, CrossWinTreeRowWin{"a.fcs", "g"});
    ghost = crossWinDragGhostTileWin();
    // Two digits of six vertices each. That this equals the number of rows is a coincidence.
    EXPECT_EQ(ghost->labels->glyphCount, 12) << "\"12\"";

    // The snapshot of twelve rows is still set, so this also shows that it is ignored when a panel
    // plot is dragged.
    gCrossWinDragActive = CrossWinDragPayloadWin{GraphWinDragConfigWin{}};
    ghost = crossWinDragGhostTileWin();
    EXPECT_EQ(ghost->labels->glyphCount, 6) << "a panel plot is one item";

    gAnnotGlyphAtlas = nullptr;
    ghost = crossWinDragGhostTileWin();
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->labels->glyphCount, 0) << "no atlas: no count";
    EXPECT_EQ(ghost->data.frameGeomVertexCount, solo);

    const std::optional<WorkspacePaintTiles> frame = buildGraphPanelTilesWin();
    // The canvas chrome and the ghost: the frame includes the ghost while a drag is active.
    ASSERT_EQ(frame->tiles.size(), 2u);
    gBackend = nullptr;
    EXPECT_FALSE(crossWinDragGhostTileWin());
}

TEST_F(WorkspacePaintTilesTest, TheColourPickerIsDrawnByTheWindowThatHostsIt) {
    const HWND canvas = plainWindow(WS_OVERLAPPEDWINDOW, 1400, 900, nullptr);
    const HWND layout = plainWindow(WS_OVERLAPPEDWINDOW, 1000, 800, nullptr);
    gWsHwnd = canvas;
    gLayoutHwnd = layout;
    gSwapW = 1000;
    gSwapH = 800;
    gLayoutChromeTile = chrome(91);
    gColorPickerPanel = ColorPickerPanelState::init(1, "#ff0000", 100.6f, 120, 0, 0, 10, 10, false, false, {}, {});
    // Finds the picker by place and width: 100.6 is cut to 100, and 300 is its width at 96 DPI.
    // The height has just a lower bound, as it depends on the picker's content.
    const auto hasPickerAt = [](const std::vector<PlacedTile>& tiles) {
        for (const PlacedTile& t : tiles)
            if (t.x == 100 && t.y == 120 && t.w == 300 && t.h > 100) return true;
        return false;
    };
    // Both frames are built in each round, so the picker must appear in its host and be absent
    // from the other window.
    for (const bool onCanvas : {true, false}) {
        gColorPickerHost = onCanvas ? canvas : layout;
        EXPECT_EQ(hasPickerAt(buildGraphPanelTilesWin()->tiles), onCanvas) << onCanvas;
        EXPECT_EQ(hasPickerAt(buildLayoutPaintTiles().tiles), !onCanvas) << onCanvas;
    }
    gSystemDpi = 144;
    gColorPickerHost = canvas;
    bool wide = false;
    const std::optional<WorkspacePaintTiles> scaled = buildGraphPanelTilesWin();
    for (const PlacedTile& t : scaled->tiles) wide = wide || t.w == 450;
    EXPECT_TRUE(wide) << "300 pixels at 96 DPI";
    // Picker and host are cleared before the windows go, so that gColorPickerHost does not keep
    // the handle of a destroyed window.
    gColorPickerPanel = std::nullopt;
    gColorPickerHost = nullptr;
    DestroyWindow(layout);
    DestroyWindow(canvas);
}

}  // namespace
