// The hover tip: the delay on the virtual clock, moving within, between and
// out of areas, areas without a tooltip, the half-open area edges, timers of
// other windows, hiding on a press, placement kept inside the window, and
// the tile's size and pixels against its text.

#include <gtest/gtest.h>

#include <map>

#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "platform/HeadlessDriver.h"

namespace {

std::map<HWND, int>& paints() {
    static std::map<HWND, int> p;
    return p;
}

// A custom-drawn surface as far as the tip is concerned: timers go to the
// tip, paints are counted.
LRESULT surfaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER) {
        if (hoverTipTimerWin(hwnd, wParam)) return 0;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        ++paints()[hwnd];
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

UIHit area(const std::string& id, float x, float y, float w, float h, std::optional<std::string> tip) {
    return UIHit{id, x, y, w, h, std::move(tip)};
}

class HoverTipsTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
        resetHoverTipStateForTesting();
        WNDCLASSW wc{};
        wc.lpfnWndProc = surfaceProc;
        wc.lpszClassName = u"HoverSurface";
        RegisterClassW(&wc);
        a = makeWindow();
        b = makeWindow();
        driver.pumpUntilIdle();
        paints().clear();
    }
    void TearDown() override {
        resetHoverTipStateForTesting();
        paints().clear();
        WithSoftwareBackend::TearDown();
    }
    HWND makeWindow() {
        return CreateWindowExW(0, u"HoverSurface", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
    }
    void wait(uint64_t ms) {
        driver.advance(ms);
        driver.pumpUntilIdle();
    }
    int paintsOf(HWND w) { return paints()[w]; }

    platform::HeadlessDriver driver;
    HWND a = nullptr;
    HWND b = nullptr;
    const std::vector<UIHit> hits = {area("lt:zoomin", 10, 10, 40, 20, "拡大"),
                                     area("lt:zoomout", 50, 10, 40, 20, "縮小")};
};

TEST_F(HoverTipsTest, TheTipShowsAfterTheDelayAndFollowsThePointer) {
    updateHoverTipWin(a, 20, 15, hits);
    EXPECT_EQ(gTooltipHoverId, std::optional<std::string>("lt:zoomin"));
    EXPECT_EQ(gTooltipText, std::optional<std::string>("拡大"));
    wait(300);
    // Moving within the area before the tip shows neither restarts the delay nor repaints.
    updateHoverTipWin(a, 30, 18, hits);
    wait(299);
    EXPECT_FALSE(gTooltipVisible);
    EXPECT_EQ(paintsOf(a), 0);
    wait(1);
    EXPECT_TRUE(gTooltipVisible);
    EXPECT_TRUE(gTooltipTile.has_value());
    EXPECT_EQ(paintsOf(a), 1);

    for (int i = 1; i <= 3; ++i) {
        updateHoverTipWin(a, 30.0f + i, 18, hits);
        driver.pumpUntilIdle();
        EXPECT_EQ(paintsOf(a), 1 + i);
    }
    EXPECT_EQ(gTooltipCursor, std::make_pair(33.0f, 18.0f));
    EXPECT_TRUE(gTooltipVisible);
}

TEST_F(HoverTipsTest, MovingToAnotherAreaHidesAtOnceAndRestartsTheDelay) {
    updateHoverTipWin(a, 20, 15, hits);
    wait(600);
    ASSERT_TRUE(gTooltipVisible);
    const int before = paintsOf(a);

    updateHoverTipWin(a, 60, 15, hits);
    EXPECT_FALSE(gTooltipVisible);
    EXPECT_FALSE(gTooltipTile.has_value());
    EXPECT_EQ(gTooltipHoverId, std::optional<std::string>("lt:zoomout"));
    EXPECT_EQ(gTooltipText, std::optional<std::string>("縮小"));
    driver.pumpUntilIdle();
    EXPECT_EQ(paintsOf(a), before + 1);

    wait(599);
    EXPECT_FALSE(gTooltipVisible);
    wait(1);
    EXPECT_TRUE(gTooltipVisible);
}

// An area keeps its id while what it names changes (a gate's row after a
// rename, or the next gate's after a delete): the tip, waiting or shown,
// says what the area says now.
TEST_F(HoverTipsTest, TheTipOfAnAreaWhoseTextChangedSaysTheNewText) {
    const auto widthOf = [](const std::string& text) {
        buildHoverTipTileWin(text);
        return gTooltipTile ? gTooltipTile->w : 0.0f;
    };
    const float renamedWidth = widthOf("T cells"), deletedWidth = widthOf("Monocytes and granulocytes");
    ASSERT_NE(renamedWidth, deletedWidth);
    resetHoverTipStateForTesting();

    const auto row = [](const std::string& tip) { return std::vector<UIHit>{area("gaterow:1", 10, 10, 300, 20, tip)}; };
    updateHoverTipWin(a, 20, 15, row("Lymphocytes"));
    updateHoverTipWin(a, 21, 15, row("T cells"));  // renamed before the tip showed
    wait(600);
    ASSERT_TRUE(gTooltipVisible);
    EXPECT_EQ(gTooltipText, std::optional<std::string>("T cells"));
    ASSERT_TRUE(gTooltipTile.has_value());
    EXPECT_FLOAT_EQ(gTooltipTile->w, renamedWidth);

    const int before = paintsOf(a);
    updateHoverTipWin(a, 22, 15, row("Monocytes and granulocytes"));  // deleted while shown
    driver.pumpUntilIdle();
    EXPECT_TRUE(gTooltipVisible);
    EXPECT_EQ(gTooltipText, std::optional<std::string>("Monocytes and granulocytes"));
    ASSERT_TRUE(gTooltipTile.has_value());
    EXPECT_FLOAT_EQ(gTooltipTile->w, deletedWidth) << "the tip shows the old text";
    EXPECT_EQ(paintsOf(a), before + 1);
}

TEST_F(HoverTipsTest, LeavingEveryAreaHidesTheTipAndStopsTheTimer) {
    updateHoverTipWin(a, 20, 15, hits);
    wait(600);
    ASSERT_TRUE(gTooltipVisible);
    updateHoverTipWin(a, 200, 200, hits);
    EXPECT_FALSE(gTooltipVisible);
    EXPECT_FALSE(gTooltipHoverId.has_value());
    EXPECT_FALSE(gTooltipText.has_value());

    // Left before the delay ran out: nothing shows later.
    updateHoverTipWin(a, 20, 15, hits);
    wait(300);
    updateHoverTipWin(a, 200, 200, hits);
    wait(1000);
    EXPECT_FALSE(gTooltipVisible);
    EXPECT_FALSE(gTooltipTile.has_value());
}

TEST_F(HoverTipsTest, AnAreaWithoutTooltipIsSkipped) {
    const std::vector<UIHit> stacked = {area("lt:bar", 0, 0, 200, 40, std::nullopt),
                                        area("lt:print", 10, 10, 40, 20, "印刷")};
    updateHoverTipWin(a, 20, 15, stacked);
    EXPECT_EQ(gTooltipHoverId, std::optional<std::string>("lt:print"));
    wait(600);
    EXPECT_TRUE(gTooltipVisible);

    // Over the tooltip-less area alone the pointer counts as over no area.
    updateHoverTipWin(a, 150, 15, stacked);
    EXPECT_FALSE(gTooltipHoverId.has_value());
    EXPECT_FALSE(gTooltipVisible);
}

TEST_F(HoverTipsTest, LeftAndTopEdgesAreInsideRightAndBottomOutside) {
    const std::vector<UIHit> one = {area("lt:a", 10, 10, 40, 20, "A")};
    struct Case {
        float x, y;
        bool inside;
    };
    for (const Case& c : {Case{10, 10, true}, Case{49.99f, 29.99f, true}, Case{50, 20, false}, Case{30, 30, false},
                          Case{9.99f, 20, false}, Case{30, 9.99f, false}}) {
        resetHoverTipStateForTesting();
        updateHoverTipWin(a, c.x, c.y, one);
        EXPECT_EQ(gTooltipHoverId.has_value(), c.inside) << c.x << ", " << c.y;
    }
}

TEST_F(HoverTipsTest, TheTipTimerOfAnotherWindowShowsNothingButIsTaken) {
    updateHoverTipWin(a, 20, 15, hits);
    SetTimer(b, kHoverTipTimerId, kHoverTipDelayMs, nullptr);
    EXPECT_TRUE(hoverTipTimerWin(b, kHoverTipTimerId));
    EXPECT_FALSE(gTooltipVisible);
    EXPECT_EQ(KillTimer(b, kHoverTipTimerId), FALSE) << "b's timer was stopped";
    EXPECT_EQ(paintsOf(b), 0);

    EXPECT_FALSE(hoverTipTimerWin(a, kHoverTipTimerId + 1));
    EXPECT_FALSE(gTooltipVisible);
    // a's own delay still runs.
    wait(600);
    EXPECT_TRUE(gTooltipVisible);
}

TEST_F(HoverTipsTest, APressHidesTheTipOfItsOwnWindowOnly) {
    updateHoverTipWin(a, 20, 15, hits);
    wait(600);
    ASSERT_TRUE(gTooltipVisible);

    hideHoverTipWin(b);
    EXPECT_TRUE(gTooltipVisible);
    EXPECT_EQ(gTooltipHwnd, a);

    const int before = paintsOf(a);
    hideHoverTipWin(a);
    EXPECT_FALSE(gTooltipVisible);
    EXPECT_FALSE(gTooltipTile.has_value());
    EXPECT_FALSE(gTooltipHoverId.has_value());
    EXPECT_FALSE(gTooltipText.has_value());
    EXPECT_EQ(gTooltipHwnd, nullptr);
    driver.pumpUntilIdle();
    EXPECT_EQ(paintsOf(a), before + 1);

    // A press during the delay stops it; staying on the area does not bring the tip back.
    updateHoverTipWin(a, 20, 15, hits);
    wait(100);
    hideHoverTipWin(a);
    wait(1000);
    EXPECT_FALSE(gTooltipVisible);
}

TEST_F(HoverTipsTest, MovingIntoAnotherWindowRepaintsTheOneThatShowedTheTip) {
    updateHoverTipWin(a, 20, 15, hits);
    wait(600);
    ASSERT_TRUE(gTooltipVisible);
    const int before = paintsOf(a);

    updateHoverTipWin(b, 20, 15, hits);
    EXPECT_FALSE(gTooltipVisible);
    EXPECT_EQ(gTooltipHwnd, b);
    driver.pumpUntilIdle();
    EXPECT_EQ(paintsOf(a), before + 1);

    std::vector<PlacedTile> tiles;
    std::vector<std::optional<TileScissor>> clips;
    wait(600);
    ASSERT_TRUE(gTooltipVisible);
    buildHoverTooltipTileWin(a, 400, 300, tiles, clips);
    EXPECT_TRUE(tiles.empty()) << "a tip is placed only in the window that showed it";
    buildHoverTooltipTileWin(b, 400, 300, tiles, clips);
    EXPECT_EQ(tiles.size(), 1u);
}

TEST_F(HoverTipsTest, PlacementStaysInsideTheWindow) {
    struct Case {
        float cx, cy;
        int64_t clientW, clientH;
        int64_t x, y;
    };
    const Case cases[] = {
        {100, 100, 1000, 800, 114, 120},  // below right of the pointer
        {990, 500, 1000, 800, 866, 520},  // flipped left only
        {100, 790, 1000, 800, 114, 758},  // flipped above only
        {990, 790, 1000, 800, 866, 758},  // both
        {5, 5, 50, 30, 0, 0},             // flipped positions below 0 are raised to 0
    };
    for (const Case& c : cases) {
        HoverTipTile tip;
        tip.w = 120;
        tip.h = 26;
        gTooltipTile = tip;
        gTooltipVisible = true;
        gTooltipHwnd = a;
        gTooltipCursor = {c.cx, c.cy};
        std::vector<PlacedTile> tiles;
        std::vector<std::optional<TileScissor>> clips(1, TileScissor{1, 2, 3, 4});
        buildHoverTooltipTileWin(a, c.clientW, c.clientH, tiles, clips);
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].x, c.x) << c.cx << ", " << c.cy;
        EXPECT_EQ(tiles[0].y, c.y) << c.cx << ", " << c.cy;
        EXPECT_EQ(tiles[0].w, 120);
        EXPECT_EQ(tiles[0].h, 26);
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_FALSE(clips[1].has_value());
    }

    std::vector<PlacedTile> tiles;
    std::vector<std::optional<TileScissor>> clips;
    gTooltipVisible = false;
    buildHoverTooltipTileWin(a, 1000, 800, tiles, clips);
    gTooltipVisible = true;
    buildHoverTooltipTileWin(nullptr, 1000, 800, tiles, clips);
    EXPECT_TRUE(tiles.empty());
    EXPECT_TRUE(clips.empty());
}

TEST_F(HoverTipsTest, TheSizeTruncatesToWholePixels) {
    HoverTipTile tip;
    tip.w = 120.7f;
    tip.h = 26.9f;
    gTooltipTile = tip;
    gTooltipVisible = true;
    gTooltipHwnd = a;
    gTooltipCursor = {100.9f, 100.9f};
    std::vector<PlacedTile> tiles;
    std::vector<std::optional<TileScissor>> clips;
    buildHoverTooltipTileWin(a, 1000, 800, tiles, clips);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].x, 114);
    EXPECT_EQ(tiles[0].y, 120);
    EXPECT_EQ(tiles[0].w, 120);
    EXPECT_EQ(tiles[0].h, 26);
}

TEST_F(HoverTipsTest, AnEmptyTooltipCountsAsShownButPlacesNothing) {
    updateHoverTipWin(a, 20, 15, {area("lt:blank", 10, 10, 40, 20, "")});
    wait(600);
    EXPECT_TRUE(gTooltipVisible);
    EXPECT_FALSE(gTooltipTile.has_value());
    std::vector<PlacedTile> tiles;
    std::vector<std::optional<TileScissor>> clips;
    buildHoverTooltipTileWin(a, 400, 300, tiles, clips);
    EXPECT_TRUE(tiles.empty());
    EXPECT_TRUE(clips.empty());
}

TEST_F(HoverTipsTest, TheTileIsTheTextPaddedSevenByFive) {
    for (const std::string text : {"拡大", "Export the selected objects as PDF"}) {
        buildHoverTipTileWin(text);
        ASSERT_TRUE(gTooltipTile.has_value()) << text;
        TextLayout::Model model;
        model.text = text;
        model.sizePt = 11;
        model.color = "#1d2733";
        model.noWrap = true;
        const TextLayout::Result laid = TextLayout::layout(model);
        const HoverTipTile& tip = *gTooltipTile;
        EXPECT_FLOAT_EQ(tip.w, static_cast<float>(laid.w + 14)) << text;
        EXPECT_FLOAT_EQ(tip.h, static_cast<float>(laid.bh + 10)) << text;
        EXPECT_EQ(tip.data.plotArea, (PlotGPUData::Area{0, 0, tip.w, tip.h}));
        EXPECT_EQ(tip.data.tileSize, (PlotGPUData::Size{tip.w, tip.h}));
        EXPECT_EQ(tip.data.kind, PlotGPUData::Kind::none);
        EXPECT_EQ(tip.data.frameGeomVertexCount, 6 + 24) << "the fill and its four edges";
        EXPECT_GT(tip.labels.glyphCount, 0);
        EXPECT_EQ(tip.labels.glyphCount % 6, 0);
        EXPECT_EQ(tip.labels.atlas, gAnnotGlyphAtlas);
        EXPECT_FALSE(tip.labels.boxBuf.has_value());
    }
}

TEST_F(HoverTipsTest, TheTileDrawsPaleYellowWithDarkTextInsideThePadding) {
    buildHoverTipTileWin("Print");
    ASSERT_TRUE(gTooltipTile.has_value());
    const HoverTipTile& tip = *gTooltipTile;
    const int64_t w = static_cast<int64_t>(tip.w), h = static_cast<int64_t>(tip.h);
    const std::vector<PlacedTile> tiles = {{tip.data, 0, 0, w, h, tip.labels}};
    const auto rgba = gBackend->renderTilesToRGBA(tiles, nullptr, w, h, Float4{1, 1, 1, 1});
    ASSERT_TRUE(rgba.has_value());
    auto px = [&](int64_t x, int64_t y) { return &(*rgba)[static_cast<size_t>((y * w + x) * 4)]; };

    // The fill: #FFFFDC at 98 % over white.
    const uint8_t* fill = px(3, h / 2);
    EXPECT_GE(fill[0], 253);
    EXPECT_GE(fill[1], 253);
    EXPECT_NEAR(fill[2], 221, 3);
    // The border: black at 35 % darkens the edge.
    EXPECT_LT(px(w / 2, 0)[0], fill[0] - 30);
    EXPECT_LT(px(0, h / 2)[0], fill[0] - 30);

    int64_t darkInside = 0, darkInPadding = 0;
    for (int64_t y = 2; y < h - 2; ++y)
        for (int64_t x = 2; x < w - 2; ++x) {
            if (px(x, y)[0] >= 128) continue;
            const bool inText = x >= 6 && x < w - 6 && y >= 4 && y < h - 4;
            ++(inText ? darkInside : darkInPadding);
        }
    EXPECT_GT(darkInside, 10) << "the text is drawn";
    EXPECT_EQ(darkInPadding, 0) << "the text keeps to its padding";
}

TEST_F(HoverTipsTest, NoTileWithoutBackendAtlasOrGlyphs) {
    const auto backend = gBackend;
    gBackend = nullptr;
    buildHoverTipTileWin("拡大");
    EXPECT_FALSE(gTooltipTile.has_value());
    gBackend = backend;

    gAnnotGlyphAtlas = nullptr;
    buildHoverTipTileWin("拡大");
    EXPECT_FALSE(gTooltipTile.has_value());

    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    buildHoverTipTileWin("拡大");
    ASSERT_TRUE(gTooltipTile.has_value());
    // A text that draws no glyph resets the previous tile.
    buildHoverTipTileWin("   ");
    EXPECT_FALSE(gTooltipTile.has_value());
}

}  // namespace
