// The page of the selection PDF: only the selected plot items and objects
// on a page of their export bounds rounded up to whole design pixels (and
// widened by the plots' measured ink), the rest of the layout kept, and the
// plot renders it uses brought up to date.

#include <gtest/gtest.h>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/export/SelectionPdf.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;

class SelectionPdfTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        useSampleFolder();
    }

    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<PlotItem> items,
                                    const std::vector<std::string>& selected) {
        Layout page = layoutdoc_test::page(std::move(annots), std::move(items));
        page.paper = "500x400";
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
        doc->setSelection(selected, false);
        gLayoutDoc = doc;
        return doc;
    }
};

TEST_F(SelectionPdfTest, NothingWithoutALayoutOrASelection) {
    EXPECT_FALSE(selectionPdfPageWin());
    open({layoutdoc_test::rect("r", 0, 0, 10, 10)}, {}, {});
    EXPECT_FALSE(selectionPdfPageWin());
    open({layoutdoc_test::rect("r", 0, 0, 10, 10)}, {}, {"gone"});
    EXPECT_FALSE(selectionPdfPageWin());
}

TEST_F(SelectionPdfTest, TheMediaBoxIsTheBoundsRoundedUpToWholePixelsInPoints) {
    // An image without a glow has no ink margin.
    Annotation image = shell_test::redImage("i", 10, 20);
    image.w = 100.2;
    image.h = 50;
    open({image, layoutdoc_test::rect("inside", 30, 30, 5, 5)}, {}, {"i"});
    const std::optional<SelectionPdfPageWin> page = selectionPdfPageWin();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, 101);
    EXPECT_EQ(page->height, 50);
    EXPECT_DOUBLE_EQ(page->mediaWidth(), 75.75);
    EXPECT_DOUBLE_EQ(page->mediaHeight(), 37.5);
    EXPECT_DOUBLE_EQ(page->bounds.L, 10);
    EXPECT_DOUBLE_EQ(page->bounds.T, 20);
    // The unselected object inside the bounds is not on the page; the paper is.
    EXPECT_EQ(layoutdoc_test::annotIds(page->layout), std::vector<std::string>{"i"});
    EXPECT_EQ(page->layout.paper, std::optional<std::string>("500x400"));
}

TEST_F(SelectionPdfTest, APlotWithLabelsBelowItsFrameGetsATallerPageAndACurrentRender) {
    PlotItem plot = plotOf("p1", "a.fcs", 40, 30);
    open({}, {plot, plotOf("p2", "a.fcs", 300, 0)}, {"p1"});
    // The plot was never rendered: its sample is loaded by the export's
    // render before its ink is measured.
    const std::optional<SelectionPdfPageWin> page = selectionPdfPageWin();
    ASSERT_TRUE(page);
    EXPECT_TRUE(gItemPlotCache->contains("p1"));
    EXPECT_FALSE(gItemPlotCache->contains("p2"));
    const SelectionExportGeometry::Bounds frame = SelectionExportGeometry::plotFrameBounds(plot);
    const std::optional<SelectionInkBounds::Bounds> ink = plotInkBoundsWin(plot);
    ASSERT_TRUE(ink);
    EXPECT_GT(page->bounds.B, frame.B);
    EXPECT_DOUBLE_EQ(page->bounds.B, std::max(frame.B, ink->bottom));
    EXPECT_DOUBLE_EQ(page->bounds.R, std::max(frame.R, ink->right) + 3);
    EXPECT_GT(page->height, frame.pixelHeight());
    ASSERT_EQ(page->layout.itemsList().size(), 1u);
    EXPECT_EQ(page->layout.itemsList()[0].id, "p1");
}

}  // namespace
