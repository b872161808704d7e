// Batch layouts: the template block repeated per sample in a grid, copies
// pointed at their sample and population, the layout's name, coefficient and
// resolution defaults, the fitted print scale and the warning when nothing
// could be placed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/BatchLayouts.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "platform/HeadlessDriver.h"

namespace {

PlotItem templatePlot(std::string id, double x, double y, std::string sample = "s1") {
    PlotItem p;
    p.id = std::move(id);
    p.fileId = sample;
    p._fname = sample;
    p.x = x;
    p.y = y;
    p.w = 220;
    p.h = 230;
    p.framePad = FramePad{20, 0, 0, 40};
    return p;
}

GateObj namedGate(std::string id, std::optional<std::string> name) {
    GateObj g;
    g.id = std::move(id);
    g.name = std::move(name);
    return g;
}

class BatchLayoutsTest : public shell_test::WithA4Sheet {
protected:
    void SetUp() override {
        shell_test::WithA4Sheet::SetUp();
        gSortOrder = std::string("name");
        setSamples(7);
    }
    void setSamples(int n) {
        std::vector<std::string> names;
        std::set<std::string> registered;
        for (int i = 1; i <= n; ++i) {
            names.push_back("s" + std::to_string(i));
            registered.insert(names.back());
        }
        gSampleNames = names;
        gRegisteredSamples = registered;
    }
    std::shared_ptr<LayoutDoc> open(std::vector<PlotItem> items, std::vector<std::string> selected = {}) {
        Layout l;
        l.items = SharedList<PlotItem>(std::move(items));
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{l}, 0);
        doc->setSelection(selected, false);
        gLayoutDoc = doc;
        return doc;
    }
    static std::vector<PlotItem> itemsOf(const LayoutDoc& doc) {
        std::vector<PlotItem> out;
        const Layout layout = doc.currentLayout();
        for (const PlotItem& p : layout.itemsList()) out.push_back(p);
        return out;
    }
    platform::HeadlessDriver driver;
};

}  // namespace

TEST_F(BatchLayoutsTest, BlocksFillRowsOrColumnsInSampleOrder) {
    for (const std::string order : {"across", "down"}) {
        SCOPED_TRACE(order);
        auto doc = open({templatePlot("a", 0, 0)});
        ASSERT_EQ(buildBatchLayoutsWin(0, order, 3, {}), 7);
        EXPECT_EQ(doc->activeLayout(), 1);
        const auto items = itemsOf(*doc);
        ASSERT_EQ(items.size(), 7u);
        const double x0 = items[0].x.value_or(-1), y0 = items[0].y.value_or(-1);
        const double stepX = items[order == "across" ? 1 : 3].x.value_or(0) - x0;
        const double stepY = items[order == "across" ? 3 : 1].y.value_or(0) - y0;
        ASSERT_GT(stepX, 0);
        ASSERT_GT(stepY, 0);
        const std::pair<int, int> across[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}};
        const std::pair<int, int> down[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}};
        for (size_t m = 0; m < 7; ++m) {
            const auto [row, column] = order == "across" ? across[m] : down[m];
            EXPECT_DOUBLE_EQ(items[m].x.value_or(0), x0 + column * stepX) << m;
            EXPECT_DOUBLE_EQ(items[m].y.value_or(0), y0 + row * stepY) << m;
            EXPECT_EQ(items[m].fileId, "s" + std::to_string(m + 1));
            EXPECT_EQ(items[m]._fname, items[m].fileId);
        }
        // Cells start 8 px in. The block is the content box: the 150 px square
        // frame at (60, 18) of the 220 × 230 item with the pad around it
        // (20 left, 40 below), 170 × 190, and the gap of 5 between blocks.
        EXPECT_DOUBLE_EQ(x0, 8);
        EXPECT_DOUBLE_EQ(y0, 8);
        EXPECT_DOUBLE_EQ(stepX, 175);
        EXPECT_DOUBLE_EQ(stepY, 195);
    }
}

TEST_F(BatchLayoutsTest, TwoTemplatesKeepTheirOffsetAndCountsBelowOneMeanOne) {
    for (const int64_t count : {0, -4}) {
        auto doc = open({templatePlot("a", 0, 0), templatePlot("b", 300, 50)});
        setSamples(3);
        ASSERT_EQ(buildBatchLayoutsWin(0, "across", count, {}), 6);
        const auto items = itemsOf(*doc);
        ASSERT_EQ(items.size(), 6u);
        for (size_t m = 0; m < 3; ++m) {
            EXPECT_DOUBLE_EQ(items[2 * m + 1].x.value_or(0) - items[2 * m].x.value_or(0), 300);
            EXPECT_DOUBLE_EQ(items[2 * m + 1].y.value_or(0) - items[2 * m].y.value_or(0), 50);
            // One block per row: every block under the one before.
            EXPECT_DOUBLE_EQ(items[2 * m].x.value_or(0), items[0].x.value_or(0));
            if (m > 0) {
                EXPECT_GT(items[2 * m].y.value_or(0), items[2 * m - 2].y.value_or(0) + 230);
            }
        }
    }
}

TEST_F(BatchLayoutsTest, SelectionGroupsPopulationsAndCopiedFields) {
    PlotItem a = templatePlot("a", 0, 0);
    a.popId = "g1";
    a.xCof = JSONValue(0);
    a.yCof = JSONValue(150);
    a.layoutDpi = 0;
    a.graphType = "dot";
    a.z = 7;
    auto doc = open({a, templatePlot("b", 300, 0), templatePlot("c", 600, 0)}, {"a"});
    gGroups = std::vector<WsGroup>{{"G", {"s2", "ghost", "s4"}, std::nullopt}};
    shell_test::addGateTo("s1", namedGate("g1", "CD3"));
    shell_test::addGateTo("s2", namedGate("h7", "CD3"));
    shell_test::flowFileOf("s4");
    // Group 1: its registered members only; only the selected template.
    ASSERT_EQ(buildBatchLayoutsWin(1, "across", 6, {}), 2);
    EXPECT_EQ(doc->currentLayout().name, "Batch: CD3");
    const auto items = itemsOf(*doc);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].fileId, "s2");
    EXPECT_EQ(items[0].popId, "h7");
    EXPECT_EQ(items[1].fileId, "s4");
    EXPECT_EQ(items[1].popId, std::nullopt);  // no such population: the whole sample
    EXPECT_EQ(items[0].xCof, JSONValue(1000));
    EXPECT_EQ(items[0].yCof, JSONValue(150));
    EXPECT_EQ(items[0].layoutDpi, 96);
    EXPECT_EQ(items[0].graphType, "dot");
    EXPECT_EQ(items[0].z, std::nullopt);
    EXPECT_TRUE(items[0].id && *items[0].id != "a");

    // A group index past the groups takes every sample; names of the layout.
    doc->selectLayout(0);
    doc->setSelection({"a"}, false);
    ASSERT_EQ(buildBatchLayoutsWin(5, "across", 6, {}), 7);
    (*gFlowWs)->files["s1"].gates["g1"].name.reset();
    doc->selectLayout(0);
    doc->setSelection({"a"}, false);
    EXPECT_EQ(buildBatchLayoutsWin(0, "across", 6, {}), 7);
    EXPECT_EQ(doc->currentLayout().name, "Batch: pop");
    open({templatePlot("a", 0, 0)});
    buildBatchLayoutsWin(0, "across", 6, {});
    EXPECT_EQ((*gLayoutDoc)->currentLayout().name, "Batch: All");
}

TEST_F(BatchLayoutsTest, PadsComeFromTheTemplateTheMapOrTheDefault) {
    PlotItem own = templatePlot("a", 0, 0);
    PlotItem mapped = templatePlot("b", 400, 0);
    mapped.framePad.reset();
    PlotItem plain = templatePlot("c", 800, 0);
    plain.framePad = FramePad{};
    auto doc = open({own, mapped, plain});
    setSamples(1);
    ASSERT_EQ(buildBatchLayoutsWin(0, "across", 6, {{"b", FramePad{1, 2, 3, 4}}}), 3);
    const auto items = itemsOf(*doc);
    EXPECT_EQ(items[0].framePad->left, 20);
    EXPECT_EQ(items[0].framePad->top, 0);
    EXPECT_EQ(items[1].framePad->right, 3);
    EXPECT_EQ(items[2].framePad->left, 29);
    EXPECT_EQ(items[2].framePad->bottom, 45);
    // Without a loaded sample the label room is the default grown by the margin.
    const FramePad pad = batchTemplatePaddingWin(plain, 2);
    EXPECT_EQ(pad.left, 31);
    EXPECT_EQ(pad.top, 2);
    EXPECT_EQ(pad.right, 2);
    EXPECT_EQ(pad.bottom, 47);
}

TEST_F(BatchLayoutsTest, PrintScaleAndZoomFollowTheContent) {
    struct Case {
        const char* paper;
        double right;
        double scale;
    };
    // A 220 wide plot's frame ends 150 + 60 = 210 px in (a square frame of 170 high).
    for (const Case c : {Case{"794x1123", 1500, 50}, Case{"auto", 1500, 70}, Case{"794x1123", 300, 100}}) {
        SCOPED_TRACE(c.paper);
        PlotItem p = templatePlot("a", 0, 0);
        p.framePad = FramePad{0, 0, c.right - 210, 0};
        auto doc = open({p});
        Layout l = doc->currentLayout();
        l.paper = std::string(c.paper);
        doc->commitCurrentLayout(l);
        gSwapW = 1000;
        fitToBatchContentWin();
        EXPECT_EQ(doc->currentLayout().printScale, c.scale);
        EXPECT_NEAR(gLayoutFit.get(), 1000 / (c.right * 1.1), 1e-5);
        EXPECT_TRUE(gLayoutZoomSet.get());
        EXPECT_FLOAT_EQ(gLayoutScrollY.get(), -37.795277f);
    }
    open({});
    fitToBatchContentWin();
    EXPECT_FALSE(gLayoutZoomSet.get());
}

TEST_F(BatchLayoutsTest, NothingPlacedWarnsAndNoSamplesAddNoLayout) {
    auto doc = open({templatePlot("a", 0, 0)});
    setSamples(0);
    driver.answerButton(IDOK);
    runBatchLayoutFromTemplateWin();
    EXPECT_EQ(doc->layouts().size(), 1u);
    const auto rec = driver.requests();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].request.kind, platform::ModalKind::messageBox);
    EXPECT_EQ(rec[0].request.type, UINT(MB_OK | MB_ICONWARNING));

    // Samples but a template naming none: the empty batch layout stays, with the warning.
    setSamples(2);
    PlotItem unnamed = templatePlot("a", 0, 0);
    unnamed._fname.reset();
    doc = open({unnamed});
    runBatchLayoutFromTemplateWin();
    EXPECT_EQ(doc->layouts().size(), 2u);
    EXPECT_EQ(driver.requests().size(), 2u);

    // The toolbar's batch button runs the same command.
    setSamples(3);
    doc = open({templatePlot("a", 0, 0)});
    EXPECT_TRUE(layoutToolbarCommandWin("lt:batchgo"));
    EXPECT_EQ(driver.requests().size(), 2u);
    EXPECT_EQ(gCurLayout.get(), 1);
    EXPECT_EQ(itemsOf(*doc).size(), 3u);
}
