// The layout page brought up to date with its document: the sheet from the
// paper and print scale, plot tiles from finished renders only, and the
// object bands and image tiles on request.

#include <gtest/gtest.h>

#include <cmath>

#include "OrvantaWinApp/layoutwindow/ActiveLayer.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

using layoutdoc_test::item;
using layoutdoc_test::page;
using layoutdoc_test::rect;

TEST(LayoutSheetPixelSize, PaperAtItsPrintScale) {
    struct Case {
        std::optional<std::string> paper;
        std::optional<double> scale;
        float w, h;
    };
    const Case cases[] = {
        {"794x1123", std::nullopt, 794, 1123}, {std::nullopt, std::nullopt, 794, 1123},
        {"794x1123", 50, 1588, 2246},          {"794x1123", 2, 1588, 2246},  // a factor: 50 %
        {"794x1123", 1000, 159, 225},          {"auto", std::nullopt, 1100, 850},
        {"abc", std::nullopt, 1100, 850},      {"0x500", std::nullopt, 794, 500},
        {"1123x794", 100, 1123, 794},          {"794x1123", std::nan(""), 794, 1123},
    };
    for (const Case& c : cases) {
        const auto [w, h] = layoutSheetPixelSize(c.paper, c.scale);
        EXPECT_EQ(w, c.w) << c.paper.value_or("<none>") << " at " << c.scale.value_or(-1);
        EXPECT_EQ(h, c.h) << c.paper.value_or("<none>") << " at " << c.scale.value_or(-1);
    }
}

class LayoutRebuildTest : public shell_test::WithSoftwareBackend {
protected:
    static void cache(const std::string& id, const std::string& file, float marker) {
        ItemPlot plot;
        plot.fileName = file;
        plot.data.tileSize = {marker, marker};
        (*gItemPlotCache)[id] = plot;
    }
    static std::shared_ptr<LayoutDoc> open(Layout l) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{std::move(l)}, 0);
        gLayoutDoc = doc;
        return doc;
    }
};

TEST_F(LayoutRebuildTest, PlotTilesComeOnlyFromFinishedRendersInItemOrder) {
    PlotItem unplaced;
    unplaced.id = "p3";
    unplaced.w = 50;  // x, y and h absent
    PlotItem nameless;  // no id: never a tile
    nameless.x = 5;
    Layout l = page({}, {item("p1", 10, 20, 100, 80), item("p2", 200, 20), unplaced, nameless});
    l.paper = "600x400";
    l.printScale = 50;
    open(l);
    cache("p3", "C.fcs", 3);
    cache("p1", "A.fcs", 1);  // p2's render has not arrived

    rebuildLayoutTilesFromDoc(false);

    EXPECT_EQ(gSheetW, 1200);
    EXPECT_EQ(gSheetH, 800);
    ASSERT_EQ(gLayoutTiles->size(), 2u);
    EXPECT_EQ((*gLayoutTiles)[0].id, "p1");
    EXPECT_EQ((*gLayoutTiles)[0].sheet, (SheetRect{10, 20, 100, 80}));
    EXPECT_EQ((*gLayoutTiles)[0].data.tileSize.w, 1);
    EXPECT_EQ((*gLayoutTiles)[1].id, "p3");
    EXPECT_EQ((*gLayoutTiles)[1].sheet, (SheetRect{0, 0, 50, 0}));
    EXPECT_EQ(*gTileSamples, (std::vector<std::string>{"A.fcs", "C.fcs"}));
}

TEST_F(LayoutRebuildTest, ObjectsAreRebuiltOnlyOnRequest) {
    Annotation filled = rect("r1", 10, 10, 40, 40);
    filled.fillColor = "#336699";
    auto doc = open(page({filled}, {item("p1", 100, 100)}));
    cache("p1", "A.fcs", 1);
    rebuildLayoutTilesFromDoc(false);
    EXPECT_TRUE(gAnnotBands->empty());

    rebuildLayoutTilesFromDoc(true);
    ASSERT_EQ(gAnnotBands->size(), 1u);
    EXPECT_EQ((*gAnnotBands)[0].beforeItemIndex, 1);  // objects lie over plot items unless restacked
    const int64_t vertices = (*gAnnotBands)[0].data.frameGeomVertexCount;
    EXPECT_GT(vertices, 0);

    // The object being edited in place is drawn here all the same: only the
    // object rebuild of an edit leaves it to its edit control.
    gTextEditingAnnotId = std::string("r1");
    rebuildLayoutTilesFromDoc(true);
    ASSERT_EQ(gAnnotBands->size(), 1u);
    EXPECT_EQ((*gAnnotBands)[0].data.frameGeomVertexCount, vertices);

    // Without a request the bands stay as they were, even when the page changed.
    doc->setSelection({"r1"}, false);
    doc->deleteSelection();
    rebuildLayoutTilesFromDoc(false);
    EXPECT_EQ(gAnnotBands->size(), 1u);
}

TEST_F(LayoutRebuildTest, NothingWithoutADocumentOrABackend) {
    gSheetW = 7;
    rebuildLayoutTilesFromDoc(true);
    EXPECT_EQ(gSheetW, 7);

    open(page({}, {item("p1", 1, 2)}));
    cache("p1", "A.fcs", 1);
    const auto backend = gBackend;
    gBackend = nullptr;
    rebuildLayoutTilesFromDoc(true);
    EXPECT_TRUE(gLayoutTiles->empty());
    EXPECT_EQ(gSheetW, 7);
    gBackend = backend;
}

// Every edit ends in the hub: it picks how much to rebuild.
class RedrawHubTest : public LayoutRebuildTest {
protected:
    static Annotation filled(std::string id, double x, double y) {
        Annotation a = rect(std::move(id), x, y, 60, 40);
        a.fillColor = "#336699";
        return a;
    }
    static int64_t bandVertices() {
        int64_t n = 0;
        for (const AnnotBand& b : gAnnotBands.get()) n += b.data.frameGeomVertexCount;
        return n;
    }
};

TEST_F(RedrawHubTest, APageWithoutPlotItemsRebuildsItsObjectsOnlyWhenAsked) {
    auto doc = open(page({filled("a", 10, 10), filled("b", 200, 10)}));
    doc->setSelection({"a"}, false);
    const int64_t calls = gRebuildAnnotGeomCalls;

    redrawLayoutAfterEdit(false);
    EXPECT_EQ(gRebuildAnnotGeomCalls, calls);
    EXPECT_TRUE(gAnnotBands->empty());
    EXPECT_TRUE(gSelTile->has_value()) << "the overlays are rebuilt on every path";

    redrawLayoutAfterEdit(true);
    EXPECT_EQ(gRebuildAnnotGeomCalls, calls + 1);
    EXPECT_EQ(gAnnotBands->size(), 1u);

    // Without a layout document nothing at all happens.
    gLayoutDoc = nullptr;
    gSelTile = std::nullopt;
    redrawLayoutAfterEdit(true);
    EXPECT_FALSE(gSelTile->has_value());
    EXPECT_EQ(gRebuildAnnotGeomCalls, calls + 1);
}

TEST_F(RedrawHubTest, APlotItemResizeOnlyReplacesThePlotTiles) {
    auto doc = open(page({filled("a", 10, 10)}, {item("p1", 100, 100)}));
    cache("p1", "A.fcs", 1);
    redrawLayoutAfterEdit(true);
    ASSERT_EQ(gLayoutTiles->size(), 1u);
    const int64_t vertices = bandVertices();
    ASSERT_GT(vertices, 0);

    doc->setSelection({"a"}, false);
    doc->deleteSelection();  // the bands still show it until the next full rebuild
    doc->updatePlotItems({"p1"}, [](PlotItem& p) { p.x = 300; });
    redrawLayoutAfterEdit(false);
    EXPECT_EQ((*gLayoutTiles)[0].sheet.x, 300);
    EXPECT_EQ(bandVertices(), vertices);
    redrawLayoutAfterEdit(true);
    EXPECT_EQ(bandVertices(), 0);
}

TEST_F(RedrawHubTest, DuringADragOnlyTheMovedRunIsRebuiltUnlessTheSplitFallsBack) {
    auto doc = open(page({filled("a", 10, 10), filled("b", 200, 10), filled("c", 400, 10)}));
    doc->setSelection({"b"}, false);
    beginActiveLayerWin(activeLayerIdsWin(*doc));
    ASSERT_TRUE(isActiveLayerOnWin());
    const int64_t calls = gRebuildAnnotGeomCalls;
    ASSERT_EQ(gAnnotBands->size(), 3u);
    const auto frozen = (*gAnnotBands)[0].data.frameGeomBuffer->handle;

    doc->translateSelection(20, 0);
    redrawLayoutAfterEdit(true);
    EXPECT_EQ(gRebuildAnnotGeomCalls, calls) << "the split rebuilt the moved run alone";
    ASSERT_EQ(gAnnotBands->size(), 3u);
    EXPECT_EQ((*gAnnotBands)[0].data.frameGeomBuffer->handle, frozen);

    testing::internal::CaptureStdout();
    doc->translateSelection(5000, 0);  // far beyond the frozen frame
    redrawLayoutAfterEdit(true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gRebuildAnnotGeomCalls, calls + 1) << "the fallback rebuilds the whole page";
    EXPECT_EQ(gAnnotBands->size(), 1u);

    // The drag's end rebuilds the page whole through the hub.
    endActiveLayerWin(true);
    EXPECT_EQ(gRebuildAnnotGeomCalls, calls + 2);
}

}  // namespace
