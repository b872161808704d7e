// Graph panel tiles: the plot geometry and axis pills of a panel, window
// points in plot-tile pixels, the chrome tile and its cache, and the frame
// rebuild of a cached plot.

#include <gtest/gtest.h>

#include "OrvantaWinApp/graphpanels/GraphPanelLabels.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "renderer/GraphPanelChrome.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

using panel_test::gate;

const GPUResource* handleOf(const std::optional<GPUBuffer>& b) { return b ? b->handle.get() : nullptr; }

class GraphPanelTilesTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        addScatterSample("a.fcs");
    }
    static GraphPanelState panel(float w = 430, float h = 430) {
        GraphPanelState p;
        p.id = 4;
        p.fileId = "a.fcs";
        p.xChan = 0;
        p.yChan = 1;
        p.w = w;
        p.h = h;
        return p;
    }
};

TEST_F(GraphPanelTilesTest, PlotAreaIsTheCentredSquareOfThePlotTile) {
    struct Case {
        float w, h;
        CGRect area;
    };
    const std::vector<Case> cases = {
        {430, 430, CGRect(96.5, 8, 287, 287)},
        {300, 300, CGRect(96.5, 8, 157, 157)},
        {600, 300, CGRect(246.5, 8, 157, 157)},
        {50, 100, CGRect(45, -18.5, 10, 10)},  // never below 10 × 10, reaching into the margins
    };
    for (const Case& c : cases) {
        const auto g = graphPanelPlotRectWin(panel(c.w, c.h));
        ASSERT_TRUE(g) << c.w << "x" << c.h;
        EXPECT_EQ(g->plotArea, c.area) << c.w << "x" << c.h;
        EXPECT_TRUE(g->yAxis);
    }
}

TEST_F(GraphPanelTilesTest, GeometryNeedsTheSampleAndAnXChannelInItsList) {
    GraphPanelState p = panel();
    p.fileId = "missing.fcs";
    EXPECT_FALSE(graphPanelPlotRectWin(p));
    EXPECT_FALSE(graphPanelAxisRangesWin(p));

    for (int64_t x : {-1, 4, 99}) {
        p = panel();
        p.xChan = x;
        EXPECT_FALSE(graphPanelPlotRectWin(p)) << x;
        EXPECT_FALSE(graphPanelAxisRangesWin(p)) << x;
    }

    // No y axis for a histogram, a one-channel panel, a negative or unknown y.
    struct Case {
        std::optional<int64_t> y;
        const char* type;
    };
    for (const Case& c : std::vector<Case>{{1, "hist"}, {std::nullopt, "pseudo"}, {-1, "pseudo"}, {4, "pseudo"}}) {
        p = panel();
        p.yChan = c.y;
        p.graphType = c.type;
        const auto g = graphPanelPlotRectWin(p);
        ASSERT_TRUE(g) << c.type;
        EXPECT_FALSE(g->yAxis) << c.type;
    }
}

TEST_F(GraphPanelTilesTest, AxisPillsNameChannelsAndScales) {
    gFlowWs = FlowWorkspace();
    (*gFlowWs)->axisTrans["SSC"] = "biex";  // scales are kept by display name
    GraphPanelState p = panel(300, 300);
    p.xChan = 2;  // CD3: logarithmic by default
    const auto info = graphPanelAxisRangesWin(p);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->xChanName, "CD3");
    EXPECT_EQ(info->xKind, "log");
    EXPECT_EQ(info->yChanName, "SSC");
    EXPECT_EQ(info->yKind, "biex");
    EXPECT_FALSE(info->isHist);
    EXPECT_EQ(info->plotArea, (GraphPanelRect{96.5f, 8, 157, 157}));
    EXPECT_EQ(info->xGearTip, axisGearTipTextWin("CD3", "log", 1024));
    EXPECT_TRUE(info->xGearTip);
    EXPECT_EQ(info->yGearTip, axisGearTipTextWin("SSC", "biex", 1024));
    EXPECT_TRUE(info->yGearTip);

    // Without a flow workspace the defaults of the names apply.
    gFlowWs = std::nullopt;
    p.xChan = 0;
    EXPECT_EQ(graphPanelAxisRangesWin(p)->xKind, "linear");
    EXPECT_FALSE(graphPanelAxisRangesWin(p)->xGearTip) << "a linear axis has no tip";
    EXPECT_EQ(graphPanelAxisRangesWin(p)->yKind, "log");

    p.graphType = "hist";
    const auto hist = graphPanelAxisRangesWin(p);
    ASSERT_TRUE(hist);
    EXPECT_TRUE(hist->isHist);
    EXPECT_FALSE(hist->yChanName);
    EXPECT_FALSE(hist->yKind);
    EXPECT_FALSE(hist->yGearTip);
}

TEST_F(GraphPanelTilesTest, WindowPointsBecomePlotTilePixels) {
    gChrome->deskX = 250;
    gChrome->deskY = 40;
    GraphPanelState p = panel();
    p.x = 60;
    p.y = 50;
    const Float2 pt = panelPlotPointWin(p, 400, 300);
    EXPECT_EQ(pt.x, 400 - 250 - 60);
    EXPECT_EQ(pt.y, 300 - 40 - 50 - 83);
}

TEST_F(GraphPanelTilesTest, ChromeTileIsCachedUntilAnInputChanges) {
    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    const GraphPanelState p = panel();
    const PanelChromeTileWin first = renderGraphPanelChromeWin(p);
    EXPECT_EQ(first.data.kind, PlotGPUData::Kind::none);
    EXPECT_EQ(first.data.tileSize, (PlotGPUData::Size{430, 430}));
    EXPECT_EQ(first.data.plotArea, (PlotGPUData::Area{0, 0, 430, 430}));
    ASSERT_TRUE(first.data.frameGeomBuffer);
    EXPECT_GT(first.data.frameGeomVertexCount, 0);
    EXPECT_FALSE(first.data.pointBuffer);
    EXPECT_EQ(first.labels.atlas, gAnnotGlyphAtlas);
    EXPECT_FALSE(first.labels.boxBuf);
    EXPECT_FALSE(first.hits.empty());
    ASSERT_TRUE(gPanelChromeCache->count(4));
    EXPECT_EQ(gPanelChromeCache->at(4).dpi, 96);
    EXPECT_TRUE(gPanelChromeCache->at(4).axisInfo);

    const GPUResource* built = handleOf(first.data.frameGeomBuffer);
    EXPECT_EQ(handleOf(renderGraphPanelChromeWin(p).data.frameGeomBuffer), built) << "unchanged: the cached tile";

    GraphPanelState moved = p;
    moved.selectedGateId = "g1";
    const GPUResource* afterPanel = handleOf(renderGraphPanelChromeWin(moved).data.frameGeomBuffer);
    EXPECT_NE(afterPanel, built);

    gSystemDpi = 144;
    const GPUResource* afterDpi = handleOf(renderGraphPanelChromeWin(moved).data.frameGeomBuffer);
    gSystemDpi = 96;
    EXPECT_NE(afterDpi, afterPanel) << "another DPI alone rebuilds";
    EXPECT_EQ(gPanelChromeCache->at(4).dpi, 144);

    const GPUResource* again = handleOf(renderGraphPanelChromeWin(moved).data.frameGeomBuffer);
    EXPECT_NE(again, afterDpi);
    gAnnotGlyphAtlas = nullptr;
    const PanelChromeTileWin noAtlas = renderGraphPanelChromeWin(moved);
    EXPECT_NE(handleOf(noAtlas.data.frameGeomBuffer), again) << "another atlas alone rebuilds";
    EXPECT_EQ(gPanelChromeCache->at(4).atlasId, nullptr);
    EXPECT_EQ(noAtlas.labels.glyphCount, 0);
}

TEST_F(GraphPanelTilesTest, ChromeIsTitledWithTheSampleAndPopulation) {
    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    GateObj lymph = gate("g1", std::nullopt, 0, 1, "rect");
    lymph.name = "Lymph";
    addGate("a.fcs", lymph);
    GraphPanelState p = panel();
    p.popId = "g1";
    const auto glyphsFor = [&](std::string_view file, std::string_view pop) {
        return static_cast<int64_t>(
            buildGraphPanelChrome(p, gAnnotGlyphAtlas.get(), 96, file, pop, graphPanelAxisRangesWin(p)).glyph.size());
    };

    const PanelChromeTileWin tile = renderGraphPanelChromeWin(p);
    EXPECT_EQ(gPanelChromeCache->at(4).titleFileId, "a");
    EXPECT_EQ(gPanelChromeCache->at(4).titlePop, "Lymph");
    EXPECT_EQ(tile.labels.glyphCount, glyphsFor("a", "Lymph"));
    EXPECT_NE(tile.labels.glyphCount, glyphsFor("", "")) << "the titles are drawn";

    // A renamed population rebuilds the chrome although the panel is unchanged.
    (*gFlowWs)->files["a.fcs"].gates["g1"].name = "Lymphocytes";
    const PanelChromeTileWin renamed = renderGraphPanelChromeWin(p);
    EXPECT_NE(handleOf(renamed.data.frameGeomBuffer), handleOf(tile.data.frameGeomBuffer));
    EXPECT_EQ(gPanelChromeCache->at(4).titlePop, "Lymphocytes");
    EXPECT_EQ(renamed.labels.glyphCount, glyphsFor("a", "Lymphocytes"));

    p.popId = std::nullopt;
    renderGraphPanelChromeWin(p);
    EXPECT_EQ(gPanelChromeCache->at(4).titlePop, "ungated");
}

TEST_F(GraphPanelTilesTest, WithoutABackendNothingIsBuilt) {
    gGraphPanels->push_back(panel());
    gBackend = nullptr;
    const PanelChromeTileWin tile = renderGraphPanelChromeWin(panel());
    EXPECT_FALSE(tile.data.frameGeomBuffer);
    EXPECT_TRUE(tile.hits.empty());
    EXPECT_TRUE(gPanelChromeCache->empty());
    buildGraphPanelTileWin(4);
    EXPECT_TRUE(gPanelPlotCache->empty());
}

TEST_F(GraphPanelTilesTest, FrameRebuildWithoutAPlotLeavesFrameAndGatesOnly) {
    addGate("a.fcs", gate("g1", std::nullopt, 0, 1, "rect"));
    gGraphPanels->push_back(panel());
    buildGraphPanelTileWin(4);
    ASSERT_TRUE(gPanelPlotCache->count(4));
    const PanelPlotCacheEntry& e = gPanelPlotCache->at(4);
    EXPECT_EQ(e.data.tileSize, (PlotGPUData::Size{430, 347}));
    EXPECT_EQ(e.data.plotArea, (PlotGPUData::Area{96.5f, 8, 287, 287}));
    EXPECT_TRUE(e.data.opaqueBg);
    EXPECT_TRUE(e.data.frameGeomBuffer);
    EXPECT_GT(e.data.gateGeomVertexCount, 0);
    EXPECT_FALSE(e.data.pointBuffer);
    EXPECT_FALSE(e.data.densityTexture);
    EXPECT_FALSE(e.labels);

    // Unknown panels and samples the store lost are left alone.
    buildGraphPanelTileWin(5);
    EXPECT_EQ(gPanelPlotCache->size(), 1u);
    gGraphPanels->front().fileId = "missing.fcs";
    gPanelPlotCache->clear();
    buildGraphPanelTileWin(4);
    EXPECT_TRUE(gPanelPlotCache->empty());
}

TEST_F(GraphPanelTilesTest, FrameRebuildKeepsTheDataLayersAndLabels) {
    gGraphPanels->push_back(panel());
    const std::vector<GeomVertexGPU> one(3);
    PanelPlotCacheEntry old;
    old.data.kind = PlotGPUData::Kind::dot;
    old.data.pointBuffer = gBackend->makeBuffer(one);
    old.data.pointCount = 3;
    old.data.pointSizeCSS = 2.5f;
    old.data.polyGeomBuffer = gBackend->makeBuffer(one);
    old.data.polyGeomVertexCount = 3;
    old.data.frameGeomBuffer = gBackend->makeBuffer(one);
    old.data.frameGeomVertexCount = 3;
    old.data.gateGeomBuffer = gBackend->makeBuffer(one);
    old.data.gateGeomVertexCount = 3;
    old.labels = WinTileLabels{};
    old.labels->gateParentCount = 77;
    (*gPanelPlotCache)[4] = old;

    buildGraphPanelTileWin(4);
    const PanelPlotCacheEntry& e = gPanelPlotCache->at(4);
    EXPECT_EQ(e.data.kind, PlotGPUData::Kind::dot);
    EXPECT_EQ(handleOf(e.data.pointBuffer), handleOf(old.data.pointBuffer));
    EXPECT_EQ(e.data.pointCount, 3);
    EXPECT_EQ(e.data.pointSizeCSS, 2.5f);
    EXPECT_EQ(handleOf(e.data.polyGeomBuffer), handleOf(old.data.polyGeomBuffer));
    ASSERT_TRUE(e.labels);
    EXPECT_EQ(e.labels->gateParentCount, 77);
    EXPECT_NE(handleOf(e.data.frameGeomBuffer), handleOf(old.data.frameGeomBuffer));
    EXPECT_NE(e.data.frameGeomVertexCount, 3);
    EXPECT_FALSE(e.data.gateGeomBuffer) << "no gates: the old outlines go";
    EXPECT_EQ(e.data.gateGeomVertexCount, 0);
    EXPECT_EQ(e.data.tileSize, (PlotGPUData::Size{430, 347}));
}

TEST_F(GraphPanelTilesTest, FrameRebuildRedrawsTheGateLabelsFromTheirCachedTexts) {
    addGate("a.fcs", gate("g1", std::nullopt, 0, 1, "rect"));
    gGraphPanels->push_back(panel());
    PanelPlotCacheEntry old;
    old.labels = WinTileLabels{};
    old.labels->gateTexts = {{"g1", "g1 42.0%", "#e11"}};
    old.labels->gateParentCount = 150;
    old.labels->glyphBuf = gBackend->makeBuffer(std::vector<AnnotGlyphVertex>(6));
    old.labels->glyphCount = 6;
    (*gPanelPlotCache)[4] = old;

    buildGraphPanelTileWin(4);
    const std::optional<WinTileLabels>& labels = gPanelPlotCache->at(4).labels;
    ASSERT_TRUE(labels);
    EXPECT_NE(handleOf(labels->glyphBuf), handleOf(old.labels->glyphBuf));
    EXPECT_GT(labels->glyphCount, 6);
    EXPECT_EQ(labels->gateTexts, old.labels->gateTexts) << "no gate edited: the cached text";
    EXPECT_EQ(labels->gateParentCount, 150);
}

}  // namespace
