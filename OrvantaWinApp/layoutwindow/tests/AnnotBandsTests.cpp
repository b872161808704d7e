// Page objects as the layout paints them: bands between plot items by
// drawing order, the object being edited left out, image tiles, none while
// painting is put off, and one PDF page shown as the layout document.

#include <gtest/gtest.h>

#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

using shell_test::redImage;

using layoutdoc_test::item;
using layoutdoc_test::page;
using layoutdoc_test::rect;

Annotation at(Annotation a, double z) {
    a.z = z;
    a.fillColor = "#336699";
    return a;
}

class AnnotBandsTest : public shell_test::WithA4Sheet {
protected:
    static std::vector<int64_t> beforeIndices() {
        std::vector<int64_t> out;
        for (const AnnotBand& b : gAnnotBands.get()) out.push_back(b.beforeItemIndex);
        return out;
    }
    static void cachePlots(std::initializer_list<const char*> ids) {
        for (const char* id : ids) (*gItemPlotCache)[id] = ItemPlot{};
    }
};

TEST_F(AnnotBandsTest, RunsOfObjectsBetweenPlotItemsBecomeBands) {
    struct Case {
        const char* what;
        std::vector<Annotation> objects;
        std::vector<PlotItem> items;
        std::vector<int64_t> before;
    };
    PlotItem plot = item("p1", 100, 100);
    PlotItem low = item("p0", 300, 100);
    low.z = 0.2;
    const Case cases[] = {
        {"objects only", {rect("a"), rect("b", 50, 50)}, {}, {0}},
        {"objects above every plot item", {at(rect("a"), 2)}, {plot, low}, {2}},
        {"one below and one above a plot item", {at(rect("a"), 0.5), at(rect("b", 40, 40), 3)}, {plot}, {0, 1}},
        {"below the lowest, between and above", {at(rect("a"), 0.1), at(rect("b"), 0.5), at(rect("c"), 3)},
         {plot, low}, {0, 1, 2}},
        {"no objects", {}, {plot}, {}},
    };
    for (const Case& c : cases) {
        gLayoutDoc = LayoutDoc::make({page(c.objects, c.items)}, 0);
        gItemPlotCache->clear();
        cachePlots({"p0", "p1"});
        rebuildAnnotGeom();
        EXPECT_EQ(beforeIndices(), c.before) << c.what;
    }
    // A plot item whose render has not arrived does not count.
    gLayoutDoc = LayoutDoc::make({page({at(rect("a"), 0.5), at(rect("b"), 3)}, {plot})}, 0);
    gItemPlotCache->clear();
    rebuildAnnotGeom();
    EXPECT_EQ(beforeIndices(), (std::vector<int64_t>{0})) << "one run, nothing between";
}

TEST_F(AnnotBandsTest, ABandCoversTheContentAreaAndHoldsItsObjectsGeometry) {
    gLayoutDoc = LayoutDoc::make({page({at(rect("a", -100, 20, 50, 50), 2)})}, 0);
    rebuildAnnotGeom();
    ASSERT_EQ(gAnnotBands->size(), 1u);
    const AnnotBand& band = gAnnotBands->front();
    EXPECT_LT(band.sheet.x, -99);
    EXPECT_EQ(band.sheet.y, 0);
    EXPECT_GT(band.sheet.w, 894);
    EXPECT_EQ(band.data.tileSize, (PlotGPUData::Size{band.sheet.w, band.sheet.h}));
    EXPECT_GT(band.data.frameGeomVertexCount, 0);
    ASSERT_TRUE(band.labels);
    EXPECT_EQ(band.labels->atlas, gAnnotGlyphAtlas);
    EXPECT_TRUE(gAnnotGlyphAtlas);
    // Drawn at the band's own size, the fill lies where the object does
    // relative to the content area's corner.
    const auto pixels = gBackend->renderTileImage(band.data, nullptr, static_cast<int64_t>(band.sheet.w),
                                                  static_cast<int64_t>(band.sheet.h), {0, 0, 0, 0});
    ASSERT_TRUE(pixels);
    const auto alphaAt = [&](float x, float y) {
        const auto px = static_cast<size_t>(x - band.sheet.x), py = static_cast<size_t>(y - band.sheet.y);
        return (*pixels)[(py * static_cast<size_t>(band.sheet.w) + px) * 4 + 3];
    };
    EXPECT_EQ(alphaAt(-75, 45), 255);
    EXPECT_EQ(alphaAt(10, 45), 0);
}

TEST_F(AnnotBandsTest, TheObjectBeingEditedIsLeftOutAndImagesBecomeTiles) {
    gLayoutDoc = LayoutDoc::make({page({at(rect("a"), 2), at(rect("t", 40, 40), 2), redImage("i", 200, 300)})}, 0);
    rebuildAnnotGeom();
    const int64_t all = gAnnotBands->front().data.frameGeomVertexCount;
    ASSERT_EQ(gImageTiles->size(), 1u);
    EXPECT_EQ(gImageTiles->front().sheet, (SheetRect{200, 300, 40, 20}));
    gTextEditingAnnotId = "t";
    rebuildAnnotGeom();
    ASSERT_EQ(gAnnotBands->size(), 1u);
    EXPECT_LT(gAnnotBands->front().data.frameGeomVertexCount, all);
    EXPECT_EQ(gImageTiles->size(), 1u);
}

TEST_F(AnnotBandsTest, WhileChromeIsDeferredNothingIsBuiltUntilTheDeferralEnds) {
    gLayoutDoc = LayoutDoc::make({page({at(rect("a"), 2), redImage("i", 200, 300)})}, 0);
    deferChromeWin(true);
    rebuildAnnotGeom();
    EXPECT_TRUE(gAnnotBands->empty());
    EXPECT_TRUE(gImageTiles->empty());
    deferChromeWin(false);
    EXPECT_EQ(gAnnotBands->size(), 1u);
    EXPECT_EQ(gImageTiles->size(), 1u);
    // Nothing was due the second time: what was built stays as it is.
    gAnnotBands->clear();
    deferChromeWin(true);
    deferChromeWin(false);
    EXPECT_TRUE(gAnnotBands->empty());
}

TEST_F(AnnotBandsTest, EveryRebuildIsCountedAndWithoutADocumentTheLastResultsStay) {
    const int64_t before = gRebuildAnnotGeomCalls;
    gAnnotBands->push_back(AnnotBand{});
    rebuildAnnotGeom();
    EXPECT_EQ(gRebuildAnnotGeomCalls, before + 1);
    EXPECT_EQ(gAnnotBands->size(), 1u);
    gLayoutDoc = LayoutDoc::make({page({rect("a")})}, 0);
    gBackend = nullptr;
    rebuildAnnotGeom();
    EXPECT_EQ(gRebuildAnnotGeomCalls, before + 2);
    EXPECT_EQ(gAnnotBands->size(), 1u);
}

TEST_F(AnnotBandsTest, APdfPageBecomesTheLayoutDocumentWithItsImages) {
    PdfPageAnnots first;
    first.annots = {rect("r", 10, 10, 30, 30), redImage("i", 100, 100)};
    first.sheetW = 816;
    first.sheetH = 1056;
    PdfPageAnnots second;
    second.sheetW = 500;
    second.sheetH = 400;
    *gPdfPageAnnots = {first, second};
    gSelectedSample = "a.fcs";
    gHighlightTile = SheetTile{};

    for (const int64_t outside : {-1, 2}) {
        showPdfPageWin(outside);
        EXPECT_FALSE(gLayoutDoc.get()) << outside;
        EXPECT_EQ(gSheetW.get(), 794.0f) << outside;
    }
    showPdfPageWin(0);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->layouts().size(), 1u);
    EXPECT_EQ(doc->currentLayout().annotsList().size(), 2u) << "the image object stays in the document";
    EXPECT_EQ(gSheetW.get(), 816.0f);
    EXPECT_EQ(gSheetH.get(), 1056.0f);
    EXPECT_EQ(gCurLayout.get(), 0);
    EXPECT_EQ(gSelectedSample.get(), "");
    EXPECT_FALSE(gHighlightTile->has_value());
    ASSERT_EQ(gImageTiles->size(), 1u);
    EXPECT_EQ(gImageTiles->front().sheet, (SheetRect{100, 100, 40, 20}));
    ASSERT_EQ(gAnnotBands->size(), 1u);
    ASSERT_TRUE(gPaperTile->has_value());
    EXPECT_EQ((*gPaperTile)->sheet, (SheetRect{0, 0, 816, 1056}));
    EXPECT_TRUE(doc->selectedIds().empty());

    showPdfPageWin(1);
    EXPECT_NE(gLayoutDoc.get(), doc);
    EXPECT_EQ(gCurLayout.get(), 1);
    EXPECT_EQ(gSheetW.get(), 500.0f);
    EXPECT_TRUE(gImageTiles->empty());
    EXPECT_TRUE(gAnnotBands->empty());
}

}  // namespace
