#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

class PaperTileTest : public shell_test::WithSoftwareBackend {};

TEST_F(PaperTileTest, TheWholeSheetIsOpaqueWhite) {
    gSheetW = 794;
    gSheetH = 1123;
    buildPaperTile();
    ASSERT_TRUE(gPaperTile->has_value());
    const SheetTile& tile = **gPaperTile;
    EXPECT_EQ(tile.sheet, (SheetRect{0, 0, 794, 1123}));
    EXPECT_EQ(tile.data.plotArea, (PlotGPUData::Area{0, 0, 794, 1123}));
    EXPECT_EQ(tile.data.tileSize, (PlotGPUData::Size{794, 1123}));
    EXPECT_EQ(tile.data.frameGeomVertexCount, 6);
    EXPECT_FALSE(tile.labels);

    // Drawn over a transparent image of the sheet's size, both triangles
    // together cover every pixel and nothing shows through.
    const auto pixels = gBackend->renderTileImage(tile.data, nullptr, 794, 1123, {0, 0, 0, 0});
    ASSERT_TRUE(pixels);
    size_t notWhite = 0;
    for (const uint8_t byte : *pixels) notWhite += byte != 255;
    EXPECT_EQ(notWhite, 0u);
}

TEST_F(PaperTileTest, NoSheetOrNoBackendLeavesNoTile) {
    struct Case {
        float w, h;
        bool backend;
    };
    const Case cases[] = {{0, 1123, true},  {794, 0, true},        {-5, 10, true},
                          {NAN, 10, true},  {794, 1123, false}};
    for (const Case& c : cases) {
        gSheetW = 10;
        gSheetH = 10;
        buildPaperTile();
        ASSERT_TRUE(gPaperTile->has_value());  // an old tile that must go
        auto kept = gBackend;
        if (!c.backend) gBackend = nullptr;
        gSheetW = c.w;
        gSheetH = c.h;
        buildPaperTile();
        EXPECT_FALSE(gPaperTile->has_value()) << c.w << " x " << c.h;
        gBackend = kept;
    }
}

TEST_F(PaperTileTest, TheDefaultPageIsMadeOnceAndMarksItsDocumentDirty) {
    gImageTiles->push_back(SheetTile{});
    gCurLayout = 3;
    ensureDefaultLayoutDocWin();
    EXPECT_EQ(gSheetW.get(), 794.0f);
    EXPECT_EQ(gSheetH.get(), 1123.0f);
    EXPECT_TRUE(gImageTiles->empty());
    EXPECT_EQ(gCurLayout.get(), 0);
    ASSERT_TRUE(gPaperTile->has_value());
    EXPECT_EQ((*gPaperTile)->sheet, (SheetRect{0, 0, 794, 1123}));
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->layouts().size(), 1u);
    EXPECT_EQ(gLayoutNames.get(), (std::vector<std::string>{"Layout 1"}));

    // Once there is a sheet nothing is redone, not even a missing document.
    gLayoutDoc = nullptr;
    gSheetW = 500;
    ensureDefaultLayoutDocWin();
    EXPECT_EQ(gSheetW.get(), 500.0f);
    EXPECT_FALSE(gLayoutDoc.get());

    // A change to the page marks the document current at that moment.
    auto mine = std::make_shared<DocumentState>();
    gDocuments[7] = mine;
    activateDocumentForHwndWin(7);
    EXPECT_FALSE(mine->gWsDirty);
    doc->insertAnnotations({layoutdoc_test::rect("a1", 1, 2, 3, 4)}, false, false, true);
    EXPECT_TRUE(mine->gWsDirty);
}

class SampleHighlightTileTest : public PaperTileTest {
protected:
    void SetUp() override {
        PaperTileTest::SetUp();
        gSheetW = 794;
        gSheetH = 1123;
        gSelectedSample = "a.fcs";
    }

    static PlotItem plot(std::string id, std::optional<std::string> fname, std::optional<double> x,
                         std::optional<double> y, std::optional<double> w, std::optional<double> h) {
        PlotItem p = layoutdoc_test::item(std::move(id), x, y);
        p.w = w;
        p.h = h;
        p._fname = std::move(fname);
        return p;
    }

    static void usePage(std::vector<PlotItem> items) {
        gLayoutDoc = LayoutDoc::make({layoutdoc_test::page({}, std::move(items))}, 0);
    }

    // The tile drawn over a transparent image of its own size.
    static std::vector<uint8_t> render(const SheetTile& tile) {
        const auto pixels = gBackend->renderTileImage(tile.data, nullptr, static_cast<int64_t>(tile.sheet.w),
                                                      static_cast<int64_t>(tile.sheet.h), {0, 0, 0, 0});
        return pixels ? *pixels : std::vector<uint8_t>();
    }

    // Pixel (x, y) of the tile is fully covered by a frame: opaque and blue.
    static bool framed(const std::vector<uint8_t>& pixels, const SheetTile& tile, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(tile.sheet.w) + static_cast<size_t>(x)) * 4;
        if (at + 4 > pixels.size()) return false;
        return pixels[at] == 26 && pixels[at + 1] == 115 && pixels[at + 2] == 242 && pixels[at + 3] == 255;
    }
    static bool clear(const std::vector<uint8_t>& pixels, const SheetTile& tile, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(tile.sheet.w) + static_cast<size_t>(x)) * 4;
        return at + 4 <= pixels.size() && pixels[at + 3] == 0;
    }
};

TEST_F(SampleHighlightTileTest, FramesOnlyTheItemsOfTheSelectedSample) {
    usePage({plot("p1", "a.fcs", 100, 150, 200, 100), plot("p2", "b.fcs", 100, 700, 200, 100),
             plot("p3", std::nullopt, 400, 700, 100, 100), plot("p4", "a.fcs", 400, 500, 150, 120),
             plot("p5", "A.fcs", 400, 300, 100, 100)});
    buildSampleHighlightTileWin();
    ASSERT_TRUE(gHighlightTile->has_value());
    const SheetTile& tile = **gHighlightTile;
    EXPECT_EQ(tile.data.frameGeomVertexCount, 48);
    ASSERT_TRUE(tile.data.frameGeomBuffer);
    EXPECT_EQ(tile.data.frameGeomBuffer->byteLength, 48 * 16);
    // Every item lies an inch inside the sheet, so the content area is the sheet.
    EXPECT_EQ(tile.sheet, (SheetRect{0, 0, 794, 1123}));
    EXPECT_EQ(tile.data.plotArea, (PlotGPUData::Area{0, 0, 794, 1123}));
    EXPECT_EQ(tile.data.tileSize, (PlotGPUData::Size{794, 1123}));
    EXPECT_FALSE(tile.labels);

    const std::vector<uint8_t> pixels = render(tile);
    ASSERT_FALSE(pixels.empty());
    // The 3-pixel frame is centred on each edge of the two rectangles.
    EXPECT_TRUE(framed(pixels, tile, 100, 200));  // p1 left
    EXPECT_TRUE(framed(pixels, tile, 299, 200));  // p1 right
    EXPECT_TRUE(framed(pixels, tile, 200, 150));  // p1 top
    EXPECT_TRUE(framed(pixels, tile, 200, 249));  // p1 bottom
    EXPECT_TRUE(framed(pixels, tile, 475, 619));  // p4 bottom
    EXPECT_TRUE(clear(pixels, tile, 200, 200));   // inside p1
    EXPECT_TRUE(clear(pixels, tile, 100, 750));   // p2, another sample
    EXPECT_TRUE(clear(pixels, tile, 400, 750));   // p3, no sample
    EXPECT_TRUE(clear(pixels, tile, 400, 350));   // p5, a name that differs in case
}

TEST_F(SampleHighlightTileTest, ContentLeftOfTheSheetMovesTheTileAndKeepsTheFrameOnTheItem) {
    usePage({plot("p1", "a.fcs", -50, 200, 100, 100)});
    const CGRect bounds = layoutContentBoundsWin();
    ASSERT_EQ(bounds, CGRect(-146, 0, 940, 1123));
    buildSampleHighlightTileWin();
    ASSERT_TRUE(gHighlightTile->has_value());
    const SheetTile& tile = **gHighlightTile;
    EXPECT_EQ(tile.sheet, (SheetRect{-146, 0, 940, 1123}));
    EXPECT_EQ(tile.data.plotArea, (PlotGPUData::Area{0, 0, 940, 1123}));
    EXPECT_EQ(tile.data.tileSize, (PlotGPUData::Size{940, 1123}));
    const std::vector<uint8_t> pixels = render(tile);
    ASSERT_FALSE(pixels.empty());
    // Page x −50 and 50 are tile x 96 and 196.
    EXPECT_TRUE(framed(pixels, tile, 96, 250));
    EXPECT_TRUE(framed(pixels, tile, 195, 250));
    EXPECT_TRUE(clear(pixels, tile, 146, 250));
    EXPECT_TRUE(clear(pixels, tile, 50, 250));
}

TEST_F(SampleHighlightTileTest, AnItemWithoutSizeHasOnlyZeroLengthSides) {
    usePage({plot("p1", "a.fcs", 300, 300, std::nullopt, std::nullopt), plot("p2", "a.fcs", 100, 150, 200, 100)});
    buildSampleHighlightTileWin();
    ASSERT_TRUE(gHighlightTile->has_value());
    EXPECT_EQ((*gHighlightTile)->data.frameGeomVertexCount, 24);

    // Alone it draws nothing at all, so there is no tile; nor for a missing
    // position with no size.
    for (const PlotItem& p : {plot("p1", "a.fcs", 300, 300, std::nullopt, std::nullopt),
                              plot("p1", "a.fcs", std::nullopt, std::nullopt, std::nullopt, std::nullopt)}) {
        usePage({p});
        buildSampleHighlightTileWin();
        EXPECT_FALSE(gHighlightTile->has_value());
    }

    // A missing position counts as 0: the frame sits at the page's corner.
    usePage({plot("p1", "a.fcs", std::nullopt, std::nullopt, 100, 100)});
    buildSampleHighlightTileWin();
    ASSERT_TRUE(gHighlightTile->has_value());
    const SheetTile& tile = **gHighlightTile;
    EXPECT_EQ(tile.sheet, (SheetRect{-96, -96, 890, 1219}));
    const std::vector<uint8_t> pixels = render(tile);
    EXPECT_TRUE(framed(pixels, tile, 96, 140));
    EXPECT_TRUE(framed(pixels, tile, 140, 96));
}

TEST_F(SampleHighlightTileTest, NothingToFrameLeavesNoTile) {
    struct Case {
        const char* what;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"no backend", [] { gBackend = nullptr; }},
        {"no layout document", [] { gLayoutDoc = nullptr; }},
        {"no selected sample", [] { gSelectedSample = ""; }},
        {"no sheet width", [] { gSheetW = 0; }},
        {"a negative sheet height", [] { gSheetH = -1; }},
        {"a NaN sheet width", [] { gSheetW = NAN; }},
        {"another sample selected", [] { gSelectedSample = "c.fcs"; }},
        {"no plot items", [] { usePage({}); }},
    };
    for (const Case& c : cases) {
        auto kept = gBackend;
        gSheetW = 794;
        gSheetH = 1123;
        gSelectedSample = "a.fcs";
        usePage({plot("p1", "a.fcs", 100, 150, 200, 100)});
        buildSampleHighlightTileWin();
        ASSERT_TRUE(gHighlightTile->has_value()) << c.what;  // an old tile that must go
        c.apply();
        buildSampleHighlightTileWin();
        EXPECT_FALSE(gHighlightTile->has_value()) << c.what;
        gBackend = kept;
    }
}

TEST_F(SampleHighlightTileTest, OnlyTheActivePageCounts) {
    Layout first = layoutdoc_test::page({}, {plot("p1", "a.fcs", 100, 150, 200, 100)});
    Layout second = layoutdoc_test::page({}, {plot("p2", "b.fcs", 100, 150, 200, 100)});
    gLayoutDoc = LayoutDoc::make({first, second}, 1);
    buildSampleHighlightTileWin();
    EXPECT_FALSE(gHighlightTile->has_value());
    gLayoutDoc = LayoutDoc::make({first, second}, 0);
    buildSampleHighlightTileWin();
    EXPECT_TRUE(gHighlightTile->has_value());
}

class GuidesTileTest : public PaperTileTest {
protected:
    static void useGuides(std::optional<LayoutGuides> guides) {
        Layout page;
        page.guides = guides;
        gLayoutDoc = LayoutDoc::make({page}, 0);
        gSheetW = 794;
        gSheetH = 1123;
    }
    // The RGBA pixel (x, y) of the tile drawn over a transparent sheet.
    static std::array<uint8_t, 4> pixel(const SheetTile& tile, int x, int y) {
        const auto pixels = gBackend->renderTileImage(tile.data, nullptr, 794, 1123, {0, 0, 0, 0});
        if (!pixels) return {};
        const size_t at = (static_cast<size_t>(y) * 794 + static_cast<size_t>(x)) * 4;
        return {(*pixels)[at], (*pixels)[at + 1], (*pixels)[at + 2], (*pixels)[at + 3]};
    }
    static bool greenish(std::array<uint8_t, 4> p) { return p[3] > 0 && p[1] > p[0] && p[1] > p[2]; }
    static bool reddish(std::array<uint8_t, 4> p) { return p[3] > 0 && p[0] > p[1] && p[0] > p[2]; }
};

TEST_F(GuidesTileTest, EachSetGuideIsABarAcrossTheSheet) {
    useGuides(LayoutGuides{true, 100, std::nullopt, std::nullopt, std::nullopt});
    buildGuidesTileWin();
    ASSERT_TRUE(gGuidesTile->has_value());
    const SheetTile& one = **gGuidesTile;
    EXPECT_EQ(one.sheet, (SheetRect{0, 0, 794, 1123}));
    EXPECT_EQ(one.data.frameGeomVertexCount, 6);
    EXPECT_TRUE(greenish(pixel(one, 100, 2)));
    EXPECT_TRUE(greenish(pixel(one, 99, 1120)));
    EXPECT_EQ(pixel(one, 102, 500)[3], 0);
    EXPECT_EQ(pixel(one, 400, 500)[3], 0);

    // Both guides, the horizontal one being dragged.
    useGuides(LayoutGuides{true, 100, 50, false, true});
    buildGuidesTileWin();
    ASSERT_TRUE(gGuidesTile->has_value());
    const SheetTile& two = **gGuidesTile;
    EXPECT_EQ(two.data.frameGeomVertexCount, 12);
    EXPECT_TRUE(greenish(pixel(two, 100, 500)));
    EXPECT_TRUE(reddish(pixel(two, 2, 50)));
    EXPECT_TRUE(reddish(pixel(two, 790, 49)));
    EXPECT_EQ(pixel(two, 400, 53)[3], 0);
}

TEST_F(GuidesTileTest, NoTileWhenTheGuidesAreOffOrHaveNoPlace) {
    const std::optional<LayoutGuides> cases[] = {
        std::nullopt,
        LayoutGuides{false, 100, 50, std::nullopt, std::nullopt},
        LayoutGuides{std::nullopt, 100, 50, std::nullopt, std::nullopt},
        LayoutGuides{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& guides : cases) {
        useGuides(LayoutGuides{true, 10, 10, std::nullopt, std::nullopt});
        buildGuidesTileWin();
        ASSERT_TRUE(gGuidesTile->has_value());
        useGuides(guides);
        buildGuidesTileWin();
        EXPECT_FALSE(gGuidesTile->has_value());
    }
    useGuides(LayoutGuides{true, 10, 10, std::nullopt, std::nullopt});
    gSheetH = 0;
    buildGuidesTileWin();
    EXPECT_FALSE(gGuidesTile->has_value());
}

}  // namespace
