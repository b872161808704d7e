// A plot item's labels on their halo in the PDF export as on the page: a
// gate name placed across the plot's top frame line hides the line around
// its letters in the PNG export (drawn from the layout window's tiles) and
// in the PDF export as poppler draws it at the same resolution, and its
// letters land in the same place in both. ORV_GUI_SCREENSHOTS=DIR keeps both
// renders as PNG files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "OrvantaWinApp/testsupport/PageRenderTestSupport.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace {

namespace fs = std::filesystem;
using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;

using page_render_test::Raster;

// A pixel rectangle of a render.
struct Region {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

bool letter(const uint8_t* p) { return p[0] > 150 && p[1] < 110 && p[2] < 110; }
bool frameLine(const uint8_t* p) { return p[0] < 140 && p[1] < 140 && p[2] < 140; }

// What a render shows of the label: the box its letters fill, and how many
// pixels of the frame line come within reach of them.
struct LabelInk {
    std::array<int64_t, 4> letterBox{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    int64_t letters = 0;
    int64_t lineNearLetters = 0;
    int64_t line = 0;
};

LabelInk inkOf(const Raster& r, const Region& g, int64_t reach) {
    LabelInk ink;
    std::vector<uint8_t> near(static_cast<size_t>((g.x1 - g.x0) * (g.y1 - g.y0)), 0);
    const auto index = [&](int64_t x, int64_t y) { return static_cast<size_t>((y - g.y0) * (g.x1 - g.x0) + x - g.x0); };
    for (int64_t y = g.y0; y < g.y1; ++y)
        for (int64_t x = g.x0; x < g.x1; ++x) {
            if (!letter(r.at(x, y))) continue;
            ink.letterBox = {std::min(ink.letterBox[0], x), std::min(ink.letterBox[1], y),
                             std::max(ink.letterBox[2], x), std::max(ink.letterBox[3], y)};
            ++ink.letters;
            for (int64_t v = std::max(g.y0, y - reach); v < std::min(g.y1, y + reach + 1); ++v)
                for (int64_t u = std::max(g.x0, x - reach); u < std::min(g.x1, x + reach + 1); ++u)
                    near[index(u, v)] = 1;
        }
    for (int64_t y = g.y0; y < g.y1; ++y)
        for (int64_t x = g.x0; x < g.x1; ++x) {
            if (!frameLine(r.at(x, y))) continue;
            ++ink.line;
            ink.lineNearLetters += near[index(x, y)];
        }
    return ink;
}

class PlotLabelHaloTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        useSampleFolder();
        exportPngDpi = 144;
        exportPointCloudDpi = 300;
        gGateColorMode = GateColorModeWin::colored;
    }
    void TearDown() override {
        gGateColorMode = GateColorModeWin::black;
        LayoutTileTest::TearDown();
    }
};

TEST_F(PlotLabelHaloTest, AGateNameAcrossTheFrameHidesTheLineAroundItsLettersInThePdfAsOnThePage) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    GateObj g = panel_test::gate("g1", std::nullopt, 0, 1, "rect");
    g.name = "Large cells";
    g.color = "#ff0000";
    shell_test::addGateTo("a.fcs", g);

    // The name straddles the top frame line of the plot area.
    PlotItem item = plotOf("p", "a.fcs", 100, 100);
    item.w = 300;
    item.h = 300;
    item.showGateNames = true;
    const CGRect area = PlotPayloadBuilder::plotRect(300, 300, false);
    const double labelX = area.origin.x + 40, labelY = area.origin.y - 6;
    item.lp = std::map<std::string, LabelPos>{{"gname_g1", LabelPos{labelX, labelY}}};
    Layout page = layoutdoc_test::page({}, {item});
    page.paper = "794x1123";
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
    gCurLayout = 0;
    gPlotViewportIndex->rebuild({item});
    refreshLayoutPlotsForExportWin(page);
    rebuildLayoutTilesFromDoc(true);
    buildPaperTile();

    Raster screen, pdf;
    ASSERT_TRUE(page_render_test::tilesAndPdf(dir, "halo", screen, pdf));

    // The label's box with room for its ring and 20 design pixels of line
    // each side, in pixels at 1.5 per design pixel.
    PlotLabels::Label probe;
    probe.text = "Large cells";
    probe.fontPt = 9;
    probe.bold = true;
    const TextLayout::Result laid = TextLayout::layout(PlotLabels::textModel(probe));
    const double left = 100 + labelX - 20, top = 100 + labelY - 4;
    const Region region{static_cast<int64_t>(left * 1.5), static_cast<int64_t>(top * 1.5),
                        static_cast<int64_t>(std::ceil((left + laid.w + 40) * 1.5)),
                        static_cast<int64_t>(std::ceil((top + laid.bh + 8) * 1.5))};

    // Within 1.5 pixels of a letter no line shows: the ring is 2 design
    // pixels, 3 pixels here, wide.
    const LabelInk ours = inkOf(screen, region, 1), theirs = inkOf(pdf, region, 1);
    ASSERT_GT(ours.letters, 150) << "the gate name on the page";
    ASSERT_GT(theirs.letters, 150) << "the gate name in the PDF";
    ASSERT_GT(ours.line, 40) << "the frame line beside the name on the page";
    ASSERT_GT(theirs.line, 40) << "the frame line beside the name in the PDF";
    EXPECT_LE(ours.lineNearLetters, 4) << "the page's line runs through the name";
    EXPECT_LE(theirs.lineNearLetters, 4) << "the PDF's line runs through the name";
    // The letters stand where the page has them and the line shows as much.
    for (size_t side = 0; side < 4; ++side)
        EXPECT_NEAR(ours.letterBox[side], theirs.letterBox[side], 1.5) << "side " << side;
    const auto shownLine = static_cast<double>(ours.line);
    EXPECT_NEAR(shownLine, static_cast<double>(theirs.line), 0.25 * shownLine);
}

}  // namespace
