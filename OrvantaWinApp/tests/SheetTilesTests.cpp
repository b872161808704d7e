#include <gtest/gtest.h>

#include <cmath>

#include "OrvantaWinApp/DocumentState.h"
#include "OrvantaWinApp/SheetTiles.h"
#include "OrvantaWinApp/ShellState.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

class PaperTileTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        testing::internal::CaptureStderr();
        gBackend = D3D11RenderBackend::init();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(gBackend) << "the software render device";
    }
    void TearDown() override {
        resetDocumentsForTesting();
        gBackend = nullptr;
    }
};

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

}  // namespace
