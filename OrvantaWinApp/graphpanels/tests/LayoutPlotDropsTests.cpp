// Plots carried from the workspace window onto the layout page: the grid of
// panel plots, populations dropped at a point (joining a plot of the same
// kind or becoming a new one), several rows laid out at once, the plot item
// under a point, and the Delete key's target values.

#include "OrvantaWinApp/graphpanels/LayoutPlotDrops.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "testsupport/Builders.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;
using testsupport::channel;

const std::vector<FCSChannel> kChannels = {channel("FSC-A", 1024), channel("SSC-A", 1024), channel("CD4", 1024)};

class LayoutPlotDropsTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        // Only a.fcs and c.fcs get channel metadata. The tests rely on b.fcs and gone.fcs having
        // none, so adding them here would break the cases where a drop is refused.
        for (const char* s : {"a.fcs", "c.fcs"}) NativeFcsStore::shared()->cacheMeta(s, kChannels, 100);
    }
    // Returns a fresh copy of the current page's plots, so a list read earlier does not follow
    // later drops or an undo.
    static std::vector<PlotItem> items() { return gLayoutDoc.get()->currentLayout().itemsList().toVector(); }
    // The resolution of 64 differs from the 256 expected on the page, which shows that it is not
    // carried over.
    static GraphPanelState panel(int64_t sizePreset = 0, bool highRes = false) {
        GraphPanelState p;
        p.fileId = "a.fcs";
        p.xChan = 0;
        p.yChan = 1;
        p.graphType = "dot";
        p.resolution = 64;
        p.sizePreset = sizePreset;
        p.highRes = highRes;
        return p;
    }
    // Leaving h empty gives a plot without a known height, a case the hit test treats separately.
    static PlotItem at(std::string id, double x, double y, double w, std::optional<double> h, double z,
                       std::string type = "pseudo") {
        PlotItem p = plotOf(std::move(id), "a.fcs", x, y);
        p.w = w;
        p.h = h;
        p.z = z;
        p.graphType = std::move(type);
        return p;
    }
};

TEST_F(LayoutPlotDropsTest, PanelPlotsFillAThreeColumnGrid) {
    openPlots({});
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(addPlotToLayoutWin(panel()));
    const std::vector<PlotItem> list = items();
    ASSERT_EQ(list.size(), 4u);
    // Columns step by 230 + 12 = 242, giving x 12, 254 and 496. The fourth plot wraps to the first
    // column, 260 further down at y 272.
    const std::vector<std::pair<double, double>> expected = {{12, 12}, {254, 12}, {496, 12}, {12, 272}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].x, expected[i].first) << i;
        EXPECT_EQ(list[i].y, expected[i].second) << i;
        EXPECT_EQ(list[i].w, 230);
        EXPECT_EQ(list[i].h, 240);
        EXPECT_EQ(list[i].resolution, 256) << "whatever the panel's own resolution";
        EXPECT_EQ(list[i].layoutDpi, 96);
        EXPECT_EQ(list[i].z, 1);
        EXPECT_EQ(list[i].opaqueBg, true);
        EXPECT_EQ(list[i]._fname, "a.fcs") << "the tile render finds the sample's file by it";
    }
}

// Preset 7 is held to the last size, 140 × 150, and preset -1 to the first, 230 × 240.
TEST_F(LayoutPlotDropsTest, SizePresetsAreClampedAndHighResolutionPanelsGive300Dpi) {
    openPlots({});
    addPlotToLayoutWin(panel(7, true));
    addPlotToLayoutWin(panel(-1));
    const std::vector<PlotItem> list = items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].w, 140);
    EXPECT_EQ(list[0].h, 150);
    EXPECT_EQ(list[0].layoutDpi, 300);
    EXPECT_EQ(list[1].w, 230);
    // The second plot is in column 1 and counts that column in its own width: 12 + 242 = 254,
    // although the plot before it is only 140 wide.
    EXPECT_EQ(list[1].x, 230 + 12 + 12.0) << "each plot steps by its own size";
    // Without a document the call reports false and must not touch anything.
    gLayoutDoc = nullptr;
    EXPECT_FALSE(addPlotToLayoutWin(panel()));
}

TEST_F(LayoutPlotDropsTest, RowsWithoutChannelsKeepTheirCellEmptyAndTheDropIsOneStep) {
    openPlots({});
    const std::vector<CrossWinTreeRowWin> rows = {{"a.fcs", std::nullopt}, {"b.fcs", std::nullopt},
                                                  {"c.fcs", std::nullopt}};
    // b.fcs has no channels and yields no plot, yet c.fcs keeps its third place at 100 + 2 × 242 =
    // 584.
    ASSERT_TRUE(addTreeRowPlotsToLayoutWin(rows, 100, 50));
    const std::vector<PlotItem> list = items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].x, 100);
    EXPECT_EQ(list[1].x, 100 + 2 * (230 + 12.0));
    EXPECT_EQ(list[1].fileId, "c.fcs");
    ASSERT_TRUE(gLayoutDoc.get()->canUndo());
    gLayoutDoc.get()->undo();
    EXPECT_TRUE(items().empty()) << "one undo step takes both";
    // A drop that adds no plot at all reports false.
    EXPECT_FALSE(addTreeRowPlotsToLayoutWin({{"b.fcs", std::nullopt}}, 0, 0));
}

TEST_F(LayoutPlotDropsTest, ThePlotItemUnderAPoint) {
    // The point (70, 70) lies inside low, same1 and same2 alike, so depth and order decide; (10,
    // 10) is inside low only.
    openPlots({at("low", 0, 0, 100, 100, 1), at("same1", 50, 50, 100, 100, 2), at("same2", 60, 60, 100, 100, 2.7),
               at("edge", 300, 300, 50, std::nullopt, 1)});
    EXPECT_EQ(plotItemAtLayoutPointWin(10, 10), "low");
    EXPECT_EQ(plotItemAtLayoutPointWin(70, 70), "same2") << "equal depths: the later one";
    EXPECT_EQ(plotItemAtLayoutPointWin(320, 300), "edge");
    EXPECT_FALSE(plotItemAtLayoutPointWin(320, 301)) << "without a height only the top edge";
    EXPECT_FALSE(plotItemAtLayoutPointWin(500, 500));
}

TEST_F(LayoutPlotDropsTest, ADropJoinsAPlotOfTheSameKindOrBecomesANewOne) {
    openPlots({at("h", 0, 0, 200, 200, 1, "hist"), at("p", 400, 0, 200, 200, 1, "pseudo")});
    GraphWinDragConfigWin config{"c.fcs", std::nullopt, 2, 0, "hist", 128, 96};
    // The point (50, 50) is inside h, which spans 0 to 200, while (450, 50) further down is inside
    // p, which spans 400 to 600.
    ASSERT_TRUE(addDraggedPanelPlotToLayoutWin(config, 50, 50));
    EXPECT_EQ(items().size(), 2u) << "a histogram joins the histogram";
    // The host plot keeps its place in the list, and the dropped sample is appended to its series.
    ASSERT_TRUE(items()[0].series);
    EXPECT_EQ(items()[0].series->back().fileId, "c.fcs");

    ASSERT_TRUE(addDraggedPanelPlotToLayoutWin(config, 450, 50));
    ASSERT_EQ(items().size(), 3u) << "but not a point plot";
    EXPECT_EQ(items()[2].graphType, "hist");

    // At y 900 the point is below both starting plots, so a new plot is made; its left edge comes
    // out at 0 and not at 20.
    ASSERT_TRUE(addTreeRowPlotToLayoutWin("a.fcs", std::nullopt, 20, 900));
    ASSERT_EQ(items().size(), 4u);
    EXPECT_EQ(items()[3].x, 0) << "kept on the page";

    config.fileId = "gone.fcs";
    // Neither route may add a plot for a sample without metadata, so the count stays at 4.
    EXPECT_FALSE(addDraggedPanelPlotToLayoutWin(config, 900, 900));
    EXPECT_FALSE(addTreeRowPlotToLayoutWin("gone.fcs", std::nullopt, 900, 900));
    EXPECT_EQ(items().size(), 4u);
}

TEST(DeleteKeyTargetTest, ValuesAreEqualOnlyInCaseAndPayload) {
    using T = DeleteKeyTargetWin;
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((T{T::GateInPlot{"a", "g1"}}), (T{T::GateInPlot{"a", "g1"}}));
    EXPECT_NE((T{T::GateInPlot{"a", "g1"}}), (T{T::GateInPlot{"a", "g2"}}));
    EXPECT_EQ(T{T::TreeSelection{}}, T{T::TreeSelection{}});
    // A default-constructed target is the None case, so it differs from a tree selection even
    // though neither carries data.
    EXPECT_NE(T{T::TreeSelection{}}, T{});
    EXPECT_EQ(T{}, T{T::None{}});
}

}  // namespace
