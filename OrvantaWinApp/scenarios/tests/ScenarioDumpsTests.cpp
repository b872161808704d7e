// The layout dump of a scenario shows the plots its page holds, though no
// paint asked for their renders, and keeps a render it cannot redo.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;

struct Dump {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Dump readDump(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Dump d;
    if (bytes.size() < 8) return d;
    const auto le32 = [&](size_t at) {
        return int64_t(bytes[at]) | int64_t(bytes[at + 1]) << 8 | int64_t(bytes[at + 2]) << 16 |
               int64_t(bytes[at + 3]) << 24;
    };
    d.width = le32(0);
    d.height = le32(4);
    if (bytes.size() != size_t(8 + d.width * d.height * 4)) return Dump{};
    d.rgba.assign(bytes.begin() + 8, bytes.end());
    return d;
}

class ScenarioDumpsTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        useSampleFolder();
        gHeadlessMode = true;
    }

    // Pixels of the item's frame on the dump that are neither the page's
    // white nor the clear colour.
    int64_t inkInFrame(const Dump& d, const PlotItem& item) const {
        const double fit = gLayoutFit, offX = gLayoutOffX, offY = gLayoutOffY;
        const auto x0 = int64_t(offX + *item.x * fit), y0 = int64_t(offY + *item.y * fit);
        const auto x1 = int64_t(offX + (*item.x + *item.w) * fit), y1 = int64_t(offY + (*item.y + *item.h) * fit);
        int64_t n = 0;
        for (int64_t y = std::max<int64_t>(y0, 0); y < std::min(y1, d.height); ++y)
            for (int64_t x = std::max<int64_t>(x0, 0); x < std::min(x1, d.width); ++x) {
                const uint8_t* p = &d.rgba[size_t((y * d.width + x) * 4)];
                const bool white = p[0] > 250 && p[1] > 250 && p[2] > 250;
                const bool clear = p[0] == 233 && p[1] == 237 && p[2] == 241;
                n += !white && !clear;
            }
        return n;
    }
};

TEST_F(ScenarioDumpsTest, PlotsCommittedWithoutAPaintAreRenderedIntoTheDump) {
    // Committed as a scenario commits them: not indexed, never painted.
    const std::vector<PlotItem> items{plotOf("p1", "a.fcs", 100, 100), plotOf("p2", "a.fcs", 350, 100)};
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page({}, items)}, 0);
    redrawLayoutAfterEdit(true);

    dumpLayoutRenderRGBAWin(dir.path(), "two", 1400, 900);
    const Dump d = readDump(dir.path() / "two.rgba");
    ASSERT_EQ(d.width, 1400);
    ASSERT_EQ(d.height, 900);
    for (const PlotItem& item : items) EXPECT_GT(inkInFrame(d, item), 200) << *item.id;
    EXPECT_FALSE(gHeadlessRenderGroup.get());
}

TEST_F(ScenarioDumpsTest, ARenderOfAnItemWithoutItsSampleFileStays) {
    // A render put in place by hand for an item that names no sample file:
    // a request would clear it, so the dump leaves it as it is.
    PlotItem item = plotOf("p1", "a.fcs", 100, 100);
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page({}, {item})}, 0);
    refreshLayoutPlotsForExportWin(gLayoutDoc.get()->currentLayout());
    ASSERT_TRUE(gItemPlotCache->contains("p1"));
    item._fname.reset();
    Layout page = gLayoutDoc.get()->currentLayout();
    page.items = SharedList<PlotItem>{item};
    gLayoutDoc.get()->commitCurrentLayout(page);
    gPlotContentGeneration = gPlotContentGeneration.get() + 1;
    redrawLayoutAfterEdit(true);

    const int64_t requests = gLayoutRenderRequestCount;
    dumpLayoutRenderRGBAWin(dir.path(), "kept", 1400, 900);
    EXPECT_EQ(gLayoutRenderRequestCount - requests, 0);
    EXPECT_TRUE(gItemPlotCache->contains("p1"));
    EXPECT_GT(inkInFrame(readDump(dir.path() / "kept.rgba"), item), 200);
}

}  // namespace
