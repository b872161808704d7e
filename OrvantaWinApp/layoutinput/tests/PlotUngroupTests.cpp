// The ungroup command on plot items: a selected group goes first, then the
// selected plot items become objects in one undo step, without a cloud image
// when the plot was never rendered, and the selection is empty afterwards.

#include "OrvantaWinApp/layoutinput/PlotUngroup.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "testsupport/Builders.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;

// Gives the tests one known sample, "a.fcs", with its file registered and its channel list cached
// in the shared store, so that plot items naming it can be converted.
class PlotUngroupTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        const std::string path = dir.write("a.fcs", layout_tile_test::sampleBytes(40)).string();
        NativeFcsStore::shared()->registerFile("a.fcs", path, std::nullopt);
        NativeFcsStore::shared()->cacheMeta("a.fcs", {testsupport::channel("FSC-A", 1024), testsupport::channel("SSC-A", 1024)},
                                            40);
    }
    static PlotItem plot(const std::string& id, const char* type = "dot") {
        PlotItem p = plotOf(id, "a.fcs", 50, 60);
        p.fileId = "a.fcs";
        p.graphType = type;
        // A histogram here has no y channel. Wrapping type in a string compares the text, where ==
        // on two character pointers would compare addresses.
        if (std::string(type) == "hist") p.yChan.reset();
        return p;
    }
};

}  // namespace

// The first call finds a group in the selection and does nothing but dissolve it, so "p" survives
// although it is selected too. A second call with "p" alone converts it.
TEST_F(PlotUngroupTest, AGroupIsDissolvedBeforeAnyPlotItemIsConverted) {
    PlotItem grouped = plot("g1");
    grouped.groupId = "G";
    PlotItem other = plot("g2");
    other.x = 400;
    other.groupId = "G";
    auto doc = openPlots({grouped, other, plot("p")});
    doc->setSelection({"g1", "g2", "p"}, false);
    ungroupOrExplodeSelectionWin();
    EXPECT_EQ(doc->activePage().itemsList().size(), 3u);  // the group went, the plots stay
    EXPECT_FALSE(doc->plotItem("g1")->groupId);

    // Counted after the group is dissolved, so that steps + 1 below measures the conversion alone.
    const size_t steps = doc->undoStack().size();
    doc->setSelection({"p"}, false);
    ungroupOrExplodeSelectionWin();
    EXPECT_FALSE(doc->plotItem("p"));
    EXPECT_EQ(doc->activePage().itemsList().size(), 2u);
    EXPECT_EQ(doc->undoStack().size(), steps + 1);
    EXPECT_TRUE(doc->selectedIds().empty());
    const auto annots = doc->activePage().annotsList().toVector();
    ASSERT_FALSE(annots.empty());
    for (const Annotation& a : annots) {
        ASSERT_TRUE(a.id);
        EXPECT_EQ(a.id->front(), 'a');
        EXPECT_NE(a.type, "image") << "never rendered: no cloud image";
    }
    // One undo both restores the item and clears its objects, which shows that the two changes
    // share a step.
    ASSERT_TRUE(doc->undo());
    EXPECT_TRUE(doc->plotItem("p"));
    EXPECT_TRUE(doc->activePage().annotsList().empty());
}

TEST_F(PlotUngroupTest, HistogramsConvertWithoutAYAxisAndUnknownSamplesStay) {
    PlotItem lost = plot("lost");
    // SetUp does not register this id, so there are no events to convert the item from.
    lost.fileId = "missing.fcs";
    auto doc = openPlots({plot("h", "hist"), lost});
    doc->setSelection({"h", "lost"}, false);
    ungroupOrExplodeSelectionWin();
    EXPECT_FALSE(doc->plotItem("h"));
    EXPECT_TRUE(doc->plotItem("lost"));
    EXPECT_FALSE(doc->activePage().annotsList().empty());
}

TEST_F(PlotUngroupTest, TheCloudIsRenderedAtTheItemsResolutionAndCut) {
    PlotItem p = plot("c");
    p.w = 200;
    p.h = 150;
    p.layoutDpi = 300;
    openPlots({p});
    EXPECT_FALSE(plotCloudImageURLWin(p, CGRect(0, 0, 200, 150)));  // no render yet
    (*gItemPlotCache)["c"] = ItemPlot{PlotGPUData{}, std::nullopt, "a.fcs"};
    // The cut is scaled by 6.25: 100 gives 625, and 50 gives 312.5, which is rounded up to 313.
    const auto image = plotCloudImageURLWin(p, CGRect(10, 10, 100, 50));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 625);  // 100 at 6.25 pixels per design pixel
    EXPECT_EQ(image->height, 313);
    // A cut larger than the item is clipped to its 200 × 150, giving 1250 and 937.5, rounded up to
    // 938.
    const auto whole = plotCloudImageURLWin(p, CGRect(0, 0, 400, 400));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 1250);
    EXPECT_EQ(whole->height, 938);
}
