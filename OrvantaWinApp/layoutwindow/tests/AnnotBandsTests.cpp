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
using layoutdoc_test::label;
using layoutdoc_test::page;
using layoutdoc_test::rect;

// Puts a page into gLayoutDoc, calls rebuildAnnotGeom and reads what it leaves: gAnnotBands, the
// stacked pieces painted between the plot items, and gImageTiles, the images under everything. A
// band's beforeItemIndex says how many plot items are drawn below it, and an item counts only once
// gItemPlotCache has an entry for it. Document, cache and editing state must therefore be ready
// before the rebuild. One test builds bands directly with the shared glyph atlas, and the last
// reaches the same globals through showPdfPageWin.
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
    // An empty ItemPlot is enough, since the order depends on the entry being there. Ids that are
    // not on the page change nothing.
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
    // The item p0 is listed after p1 where both occur, yet its z of 0.2 puts it lower. In the
    // fourth case the order is a (0.1), p0, b (0.5), p1, c (3), which gives the indices 0, 1 and
    // 2.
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
        // The cache is global and would carry entries over from the case before.
        gItemPlotCache->clear();
        cachePlots({"p0", "p1"});
        rebuildAnnotGeom();
        EXPECT_EQ(beforeIndices(), c.before) << c.what;
    }
    // A plot item whose render has not arrived does not count.
    gLayoutDoc = LayoutDoc::make({page({at(rect("a"), 0.5), at(rect("b"), 3)}, {plot})}, 0);
    // Without the entry for p1, nothing separates a at 0.5 from b at 3, so they share one band
    // instead of giving {0, 1} as above.
    gItemPlotCache->clear();
    rebuildAnnotGeom();
    EXPECT_EQ(beforeIndices(), (std::vector<int64_t>{0})) << "one run, nothing between";
}

// A band draws all its shapes before all its text, so a shape that covers
// text of an earlier object must lie in a later band; objects that touch
// nothing earlier stay in the lowest band that keeps the order.
TEST_F(AnnotBandsTest, TextLiesBelowTheShapesThatFollowAndCoverIt) {
    // The fill is what hides text, and it gives the 12 vertices that the expected contents count.
    const auto white = [](Annotation a) {
        a.fillColor = "#ffffff";
        return a;
    };
    // (shape vertices, glyph vertices > 0) of each band, bottom to top; a
    // filled rect is 12 vertices.
    using Contents = std::vector<std::pair<int64_t, bool>>;
    struct Case {
        const char* what;
        std::vector<Annotation> objects;
        Contents bands;
    };
    // Four columns 180 apart and ten rows 25 apart, each text followed by a rect 100 to its right.
    // No rect covers an earlier text, so all 40 rects stay in the lowest band, 40 × 12 = 480
    // vertices, rather than each text and rect pair opening another band.
    std::vector<Annotation> grid;
    for (int i = 0; i < 40; ++i) {
        const double x = 20 + 180.0 * (i % 4), y = 20 + 25.0 * (i / 4);
        grid.push_back(label("t" + std::to_string(i), x, y, 10));
        grid.push_back(white(rect("r" + std::to_string(i), x + 100, y, 40, 10)));
    }
    // The chain of covers shows the rule: w covers t and goes to band 1, u comes after w and joins
    // that band, as text is drawn over shapes there, and v covers u and needs band 2. A rect that
    // covers nothing falls back to band 0 even when others have been raised.
    const Case cases[] = {
        {"a rect over earlier text", {label("t", 100, 100), white(rect("w", 90, 90, 120, 40))}, {{0, true}, {12, false}}},
        {"a rect clear of the text", {label("t", 100, 100), white(rect("w", 400, 400, 50, 50))}, {{12, true}}},
        {"text over an earlier rect", {white(rect("w", 90, 90, 120, 40)), label("t", 100, 100)}, {{12, true}}},
        {"text over the covering rect joins its band",
         {label("t", 100, 100), white(rect("w", 90, 90, 120, 40)), label("u", 100, 100)},
         {{0, true}, {12, true}}},
        {"a rect clear of the text stays below it; the covering one goes above",
         {label("t", 100, 100), white(rect("far", 400, 400, 50, 50)), white(rect("w", 90, 90, 120, 40))},
         {{12, true}, {12, false}}},
        {"each cover goes one band higher",
         {label("t", 100, 100), white(rect("w", 90, 90, 120, 40)), label("u", 100, 100),
          white(rect("v", 90, 90, 120, 40))},
         {{0, true}, {12, true}, {12, false}}},
        {"many texts, each with a rect beside it", grid, {{480, true}}},
    };
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    for (const Case& c : cases) {
        // This test goes past rebuildAnnotGeom, so it prepares the glyphs itself, in the same
        // atlas that the bands are then built with.
        rasterizeAnnotGlyphsWin(c.objects, atlas);
        Contents got;
        for (const AnnotBand& b : buildAnnotBandsWin({}, c.objects, atlas, 0, 0, 794, 1123, 1))
            got.emplace_back(b.data.frameGeomVertexCount, b.labels && b.labels->glyphCount > 0);
        EXPECT_EQ(got, c.bands) << c.what;
    }
}

// Painted in list order, the covering rect hides the text and the text laid
// over it afterwards shows.
TEST_F(AnnotBandsTest, APaintOfTheBandsShowsOnlyTheTextOverTheCover) {
    // Spans 90 to 290 across and 90 to 150 down, exactly the area searched for dark pixels below.
    Annotation cover = rect("w", 90, 90, 200, 60);
    cover.fillColor = "#ffffff";
    Annotation above = label("u", 100, 300, 14);
    gLayoutDoc = LayoutDoc::make({page({label("t", 100, 100, 14), cover, above})}, 0);
    rebuildAnnotGeom();
    // All objects lie on the sheet, so each band starts at the corner and can be placed at (0, 0)
    // in its own size.
    std::vector<PlacedTile> tiles;
    for (const AnnotBand& b : gAnnotBands.get())
        tiles.push_back(PlacedTile{b.data, 0, 0, static_cast<int64_t>(b.sheet.w), static_cast<int64_t>(b.sheet.h),
                                   b.labels});
    ASSERT_FALSE(tiles.empty());
    const auto pixels = gBackend->renderTilesToRGBA(tiles, nullptr, 794, 1123, {1, 1, 1, 1});
    ASSERT_TRUE(pixels);
    // Counts pixels whose red value is below 200, with four bytes per pixel and rows of 794. Paper
    // and cover are white, so only text can bring the value down. The right and lower limits are
    // not included.
    const auto darkIn = [&](int x0, int y0, int x1, int y1) {
        int64_t dark = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) dark += (*pixels)[(static_cast<size_t>(y) * 794 + x) * 4] < 200;
        return dark;
    };
    EXPECT_EQ(darkIn(90, 90, 290, 150), 0) << "the covered text shows through";
    // Shows that text is drawn at all; without it, the zero above would also hold for a page with
    // no glyphs.
    EXPECT_GT(darkIn(90, 290, 290, 350), 20) << "the same text uncovered draws";
}

// An image that lies over something drawn before it (an object, a plot item
// or an image raised so) becomes a band of its own at its place in the
// drawing order; one over nothing stays an image tile under everything.
TEST_F(AnnotBandsTest, AnImageOverWhatIsDrawnBeforeItIsDrawnAtItsPlace) {
    // Sets only the stacking value, where at() would also give the image a fill colour.
    const auto z = [](Annotation a, double value) {
        a.z = value;
        return a;
    };
    struct Case {
        const char* what;
        std::vector<Annotation> objects;
        std::vector<PlotItem> items;
        std::string bands;  // "o" an object band, "i" an image band, each with its beforeItemIndex
        size_t under;       // image tiles left under everything
    };
    // Images are 40 × 20, so one at (95, 95) reaches (135, 115) and overlaps one at (130, 110) by
    // 5 in both directions. That overlap raises the second image only if the first was raised
    // itself; two images over nothing both stay tiles. A z of 2.5 below text at 3 puts an image
    // first although it is listed later.
    const Case cases[] = {
        {"an image over earlier text", {label("t", 100, 100), redImage("i", 95, 95)}, {}, "o0 i0", 0},
        {"an image clear of the text", {label("t", 100, 100), redImage("i", 400, 400)}, {}, "o0", 1},
        {"text over an earlier image", {redImage("i", 95, 95), label("t", 100, 100)}, {}, "o0", 1},
        {"an image over a plot item below it", {redImage("i", 120, 120)}, {item("p1", 100, 100)}, "i1", 0},
        {"an image stacked below the plot item", {z(redImage("i", 120, 120), 0.5)}, {item("p1", 100, 100)}, "", 1},
        {"an image below the text by its stacking value",
         {z(label("t", 100, 100), 3), z(redImage("i", 95, 95), 2.5)},
         {},
         "o0",
         1},
        {"an image over a raised image", {label("t", 100, 100), redImage("a", 95, 95), redImage("b", 130, 110)},
         {},
         "o0 i0 i0",
         0},
        {"an image over an image under everything", {redImage("a", 95, 95), redImage("b", 130, 110)}, {}, "", 2},
        {"text after a raised image goes above it",
         {label("t", 100, 100), redImage("i", 95, 95), label("u", 100, 100)},
         {},
         "o0 i0 o0",
         0},
    };
    for (const Case& c : cases) {
        gLayoutDoc = LayoutDoc::make({page(c.objects, c.items)}, 0);
        gItemPlotCache->clear();
        cachePlots({"p1"});
        rebuildAnnotGeom();
        std::string got;
        for (const AnnotBand& b : gAnnotBands.get()) {
            if (!got.empty()) got += " ";
            // Gives strings such as "o0 i0 o0", bottom to top, so kind, place and order are
            // compared at once.
            got += (isImageBandWin(b) ? "i" : "o") + std::to_string(b.beforeItemIndex);
            if (isImageBandWin(b)) {
                EXPECT_FALSE(b.labels) << c.what;
                // An object band covers the whole content area, but an image band is only as large
                // as its image and must be placed at its own sheet rectangle.
                EXPECT_EQ(b.sheet.w, 40) << c.what << ": an image band lies over its image";
                EXPECT_EQ(b.sheet.h, 20) << c.what;
            }
        }
        EXPECT_EQ(got, c.bands) << c.what;
        // Each image ends up either as a band or as a tile, never as both: in every case the "i"
        // entries and this count add up to the images on the page.
        EXPECT_EQ(gImageTiles->size(), c.under) << c.what;
    }
}

TEST_F(AnnotBandsTest, ABandCoversTheContentAreaAndHoldsItsObjectsGeometry) {
    // Reaches from -100 to -50, left of the sheet, so the content area has to grow to the left: it
    // starts at or before about -100 and is at least some 894 wide, 794 + 100. Nothing passes the
    // top, so y stays 0.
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
    // Page coordinates become pixels by taking off the band's corner, so x = -75 lies about 25
    // pixels in. The background is fully transparent, and any alpha must come from the object.
    const auto alphaAt = [&](float x, float y) {
        const auto px = static_cast<size_t>(x - band.sheet.x), py = static_cast<size_t>(y - band.sheet.y);
        return (*pixels)[(py * static_cast<size_t>(band.sheet.w) + px) * 4 + 3];
    };
    // The centre of the rect, (-100 + 25, 20 + 25); the second point is on the same height but
    // clear of it.
    EXPECT_EQ(alphaAt(-75, 45), 255);
    EXPECT_EQ(alphaAt(10, 45), 0);
}

TEST_F(AnnotBandsTest, TheObjectBeingEditedIsLeftOutAndImagesBecomeTiles) {
    gLayoutDoc = LayoutDoc::make({page({at(rect("a"), 2), at(rect("t", 40, 40), 2), redImage("i", 200, 300)})}, 0);
    rebuildAnnotGeom();
    // Counted with both rects, to compare with the page once t is being edited.
    const int64_t all = gAnnotBands->front().data.frameGeomVertexCount;
    ASSERT_EQ(gImageTiles->size(), 1u);
    EXPECT_EQ(gImageTiles->front().sheet, (SheetRect{200, 300, 40, 20}));
    gTextEditingAnnotId = "t";
    rebuildAnnotGeom();
    ASSERT_EQ(gAnnotBands->size(), 1u);
    // The band remains because of a; only the share of t is gone, and the image tile is not
    // touched by the editing.
    EXPECT_LT(gAnnotBands->front().data.frameGeomVertexCount, all);
    EXPECT_EQ(gImageTiles->size(), 1u);
}

TEST_F(AnnotBandsTest, WhileChromeIsDeferredNothingIsBuiltUntilTheDeferralEnds) {
    gLayoutDoc = LayoutDoc::make({page({at(rect("a"), 2), redImage("i", 200, 300)})}, 0);
    // A rebuild asked for from here on is only noted, and ending the deferral carries it out.
    deferChromeWin(true);
    rebuildAnnotGeom();
    EXPECT_TRUE(gAnnotBands->empty());
    EXPECT_TRUE(gImageTiles->empty());
    deferChromeWin(false);
    EXPECT_EQ(gAnnotBands->size(), 1u);
    EXPECT_EQ(gImageTiles->size(), 1u);
    // Nothing was due the second time: what was built stays as it is.
    gAnnotBands->clear();
    // No rebuild is asked for between these two calls, so the emptied list shows whether ending
    // the deferral builds without need.
    deferChromeWin(true);
    deferChromeWin(false);
    EXPECT_TRUE(gAnnotBands->empty());
}

TEST_F(AnnotBandsTest, EveryRebuildIsCountedAndWithoutADocumentTheLastResultsStay) {
    const int64_t before = gRebuildAnnotGeomCalls;
    // A marker: it survives only if the rebuild leaves the list alone.
    gAnnotBands->push_back(AnnotBand{});
    rebuildAnnotGeom();
    EXPECT_EQ(gRebuildAnnotGeomCalls, before + 1);
    EXPECT_EQ(gAnnotBands->size(), 1u);
    gLayoutDoc = LayoutDoc::make({page({rect("a")})}, 0);
    // The same with a document but no backend. The counter goes up in both cases, so it counts
    // calls, not finished builds.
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
    // Left over from an earlier workspace view; showing a PDF page has to clear both the selection
    // and its highlight.
    gSelectedSample = "a.fcs";
    gHighlightTile = SheetTile{};

    // Just outside the valid page numbers 0 and 1. Such a call must leave the document and the
    // sheet size as they were.
    for (const int64_t outside : {-1, 2}) {
        showPdfPageWin(outside);
        EXPECT_FALSE(gLayoutDoc.get()) << outside;
        EXPECT_EQ(gSheetW.get(), 794.0f) << outside;
    }
    showPdfPageWin(0);
    // Holding the document keeps it alive after it is replaced, so the later comparison cannot
    // meet a new document at the same address.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->layouts().size(), 1u);
    EXPECT_EQ(doc->currentLayout().annotsList().size(), 2u) << "the image object stays in the document";
    EXPECT_EQ(gSheetW.get(), 816.0f);
    EXPECT_EQ(gSheetH.get(), 1056.0f);
    // The number of the PDF page, not an index into the document, which has a single layout each
    // time; for the second page it is 1.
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
    // A page without objects empties both lists, unlike a rebuild without a document, which keeps
    // the last results.
    EXPECT_TRUE(gImageTiles->empty());
    EXPECT_TRUE(gAnnotBands->empty());
}

}  // namespace
