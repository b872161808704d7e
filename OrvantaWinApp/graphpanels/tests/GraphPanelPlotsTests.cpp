// Graph panel plot builds: the request and payload of a panel, the gate
// context, recorded axes on linked gates, the serials that keep only the
// latest result, the hand-off through the workspace window's message, and
// the headless path that applies before returning.

#include <gtest/gtest.h>

#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"

namespace {

using panel_test::gate;

int gReceived = 0;

// The workspace window's side of the hand-off.
LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    activateDocumentOwningWin(hwnd);
    if (msg == kMsgPanelPlotResult) {
        ++gReceived;
        receivePanelPlotResultWin(hwnd, wParam);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class GraphPanelPlotsTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        gReceived = 0;
        addScatterSample("a.fcs");
    }
    // A panel on the sample without starting a build.
    static GraphPanelState& addPanel(int64_t id, std::optional<std::string> popId = std::nullopt) {
        GraphPanelState p;
        p.id = id;
        p.fileId = "a.fcs";
        p.popId = std::move(popId);
        p.xChan = 0;
        p.yChan = 1;
        gGraphPanels->push_back(p);
        return gGraphPanels->back();
    }
    static HWND openCanvas() { return shell_test::openCanvasWindow(u"PanelPlotCanvas", canvasProc); }
    static void receive(int n) { shell_test::pumpUntilReceived(gReceived, n); }
    static PlotGPUData marked(int64_t points) {
        PlotGPUData d;
        d.pointCount = points;
        return d;
    }
};

TEST_F(GraphPanelPlotsTest, RequestCarriesThePanelAndDrawsEveryGateTwoPixelsWide) {
    FileWs ws;
    ws.gates["g1"] = gate("g1", std::nullopt, 0, 1, "rect");
    GateObj linked = gate("g2", "g1", 2, std::nullopt, "range");
    linked.linkId = "L7";
    ws.gates["g2"] = linked;
    GraphPanelState p;
    p.id = 12;
    p.fileId = "a.fcs";
    p.popId = "g1";
    p.xChan = 2;
    p.yChan = std::nullopt;
    p.graphType = "hist";
    p.resolution = 256;
    p.w = 500;
    p.h = 400;

    const PlotItem item = panelPlotRequestWin(p, ws);
    EXPECT_EQ(item.id, "panel12");
    EXPECT_EQ(item.fileId, "a.fcs");
    EXPECT_EQ(item.popId, "g1");
    EXPECT_EQ(item.xChan, 2);
    EXPECT_FALSE(item.yChan);
    EXPECT_EQ(item.graphType, "hist");
    EXPECT_EQ(item.resolution, 256.0);
    EXPECT_EQ(item.layoutDpi, 96.0);
    EXPECT_EQ(item.w, 500.0);
    EXPECT_EQ(item.h, 400.0 - 83);
    EXPECT_EQ(item.colorGamma, 0.42);
    EXPECT_EQ(item.opaqueBg, true);
    ASSERT_TRUE(item.gateStyle);
    ASSERT_EQ(item.gateStyle->size(), 2u);
    for (const char* key : {"g1", "L7"}) {
        ASSERT_TRUE(item.gateStyle->count(key)) << key;
        EXPECT_FALSE(item.gateStyle->at(key).color) << key;
        EXPECT_EQ(item.gateStyle->at(key).lineWidth, 2.0) << key;
    }
    EXPECT_FALSE(item.z);
}

TEST_F(GraphPanelPlotsTest, PayloadDataVersionAndGroupComeFromTheDocument) {
    const GraphPanelState& p = addPanel(1);
    struct Case {
        std::optional<int64_t> dataVer;
        int64_t activeGroup;
        int64_t ver;
        std::optional<int64_t> group;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, -1, 3, std::nullopt}, {4, 0, 9, 1}, {0, 2, 1, 3}}) {
        gFileDataVer->clear();
        if (c.dataVer) (*gFileDataVer)["a.fcs"] = *c.dataVer;
        gActiveGroup = c.activeGroup;
        const auto in = panelPlotInputsWin(p);
        ASSERT_TRUE(in);
        EXPECT_EQ(in->ver, c.ver);
        EXPECT_EQ(in->group, c.group);
        EXPECT_EQ(in->total, 200);
        ASSERT_TRUE(in->payload.find("ver"));
        EXPECT_EQ(in->payload.find("ver")->intValue(), c.ver);
    }
    GraphPanelState gone = p;
    gone.fileId = "missing.fcs";
    EXPECT_FALSE(panelPlotInputsWin(gone));
}

TEST_F(GraphPanelPlotsTest, GateContextKeepsTheGatesDrawnOnThePanel) {
    GateObj inGroup = gate("g3", std::nullopt, 0, 1, "ellipse");
    inGroup.groupId = 2;
    GateObj otherGroup = gate("g4", std::nullopt, 0, 1, "rect");
    otherGroup.groupId = 1;
    addGate("a.fcs", gate("g1", std::nullopt, 0, 1, "rect"));
    addGate("a.fcs", gate("g2", std::nullopt, 1, 0, "rect"));  // swapped channels
    addGate("a.fcs", inGroup);
    addGate("a.fcs", otherGroup);
    addGate("a.fcs", gate("g5", "g1", 0, 1, "rect"));  // another population
    addGate("a.fcs", gate("g6", std::nullopt, 0, std::nullopt, "range"));
    fileWs("a.fcs").gateOrder.push_back("missing");
    const GraphPanelState& p = addPanel(1);

    const auto ids = [](const PanelGateContextWin& c) {
        std::vector<std::string> out;
        for (const GateObj& g : c.gates) out.push_back(g.id);
        return out;
    };
    gActiveGroup = 1;  // group 2
    PanelGateContextWin ctx = panelGateContextWin(p);
    EXPECT_EQ(ids(ctx), (std::vector<std::string>{"g1", "g3"}));
    ASSERT_TRUE(ctx.geometry);
    EXPECT_EQ(ctx.geometry->plotArea, CGRect(96.5, 8, 287, 287));

    gActiveGroup = -1;  // no group: gates of any group are left out
    EXPECT_EQ(ids(panelGateContextWin(p)), (std::vector<std::string>{"g1"}));

    GraphPanelState hist = p;
    hist.graphType = "hist";
    EXPECT_EQ(ids(panelGateContextWin(hist)), (std::vector<std::string>{"g6"}));

    GraphPanelState outside = p;
    outside.xChan = 9;
    EXPECT_TRUE(panelGateContextWin(outside).gates.empty());
    EXPECT_FALSE(panelGateContextWin(outside).geometry);
    gFlowWs = std::nullopt;
    EXPECT_FALSE(panelGateContextWin(p).geometry);
}

TEST_F(GraphPanelPlotsTest, OpeningAPopulationRecordsItsAxesOnLinkedGates) {
    addScatterSample("b.fcs");
    addScatterSample("c.fcs");
    GateObj pop = gate("g1", std::nullopt, 0, 1, "rect");
    pop.linkId = "L1";
    addGate("a.fcs", pop);
    addGate("a.fcs", gate("child", "g1", 2, 3, "rect"));
    GateObj copy = gate("g9", std::nullopt, 0, 1, "rect");
    copy.linkId = "L1";
    addGate("b.fcs", copy);
    GateObj unrelated = gate("g10", std::nullopt, 0, 1, "rect");
    unrelated.linkId = "L2";
    addGate("c.fcs", unrelated);
    GateObj notListed = copy;
    notListed.id = "g11";
    fileWs("c.fcs").gates["g11"] = notListed;  // not in the gate order
    gWsDirty = false;

    openGraphPanelWin("a.fcs", "g1");
    const GateObj::LastAxes expected(2, 3, "pseudo");
    EXPECT_EQ(fileWs("a.fcs").gates.at("g1").lastAxes, expected);
    EXPECT_EQ(fileWs("b.fcs").gates.at("g9").lastAxes, expected);
    EXPECT_FALSE(fileWs("c.fcs").gates.at("g10").lastAxes);
    EXPECT_FALSE(fileWs("c.fcs").gates.at("g11").lastAxes);
    EXPECT_FALSE(fileWs("a.fcs").gates.at("child").lastAxes);
    EXPECT_FALSE(gWsDirty.get());
}

TEST_F(GraphPanelPlotsTest, OnlyTheLatestRequestIsApplied) {
    addPanel(3);
    refreshGraphPanelPlotWin(3);
    refreshGraphPanelPlotWin(3);
    EXPECT_EQ(gPanelRenderRequestSerial.get(), 2);
    EXPECT_EQ(gPanelRenderRequestById->at(3), 2);

    applyPanelPlotResultWin(3, marked(11), 1, std::nullopt);
    EXPECT_FALSE(gPanelPlotCache->count(3)) << "the first build finished late";
    applyPanelPlotResultWin(3, marked(22), 2, std::nullopt);
    ASSERT_TRUE(gPanelPlotCache->count(3));
    EXPECT_EQ(gPanelPlotCache->at(3).data.pointCount, 22);
    EXPECT_FALSE(gPanelRenderRequestById->count(3));

    applyPanelPlotResultWin(3, marked(33), 2, std::nullopt);
    EXPECT_EQ(gPanelPlotCache->at(3).data.pointCount, 22) << "a request is applied once";
}

TEST_F(GraphPanelPlotsTest, AWorkerKeepsTheLaterPendingResult) {
    addPanel(3);
    PanelPlotJobWin job;
    job.panelId = 3;
    job.target.document = gCurrentDocument();
    job.request = 5;
    postPanelPlotResultWin(job);
    job.request = 4;
    postPanelPlotResultWin(job);
    EXPECT_EQ(gPendingPanelPlotResults->at(3).request, 5);
    job.request = 6;
    postPanelPlotResultWin(job);
    EXPECT_EQ(gPendingPanelPlotResults->at(3).request, 6);
}

TEST_F(GraphPanelPlotsTest, ASampleGoneFromTheStoreEmptiesThePanelAndDropsItsBuild) {
    addPanel(3);
    (*gPanelPlotCache)[3] = PanelPlotCacheEntry{marked(5), std::nullopt};
    refreshGraphPanelPlotWin(3);
    gLayoutPlotRenderQueue->waitUntilAllDone();
    NativeFcsStore::shared()->resetForTesting();

    refreshGraphPanelPlotWin(3);
    EXPECT_FALSE(gPanelPlotCache->count(3));
    EXPECT_FALSE(gPanelRenderRequestById->count(3));
    EXPECT_EQ(gPanelRenderRequestSerial.get(), 1);
    applyPanelPlotResultWin(3, marked(7), 1, std::nullopt);
    EXPECT_FALSE(gPanelPlotCache->count(3));
}

TEST_F(GraphPanelPlotsTest, AResultForAClosedPanelIsDropped) {
    addPanel(3);
    refreshGraphPanelPlotWin(3);
    closeGraphPanelWin(3);
    EXPECT_TRUE(gPanelRenderRequestById->count(3)) << "closing leaves the request";
    applyPanelPlotResultWin(3, marked(7), 1, std::nullopt);
    EXPECT_FALSE(gPanelPlotCache->count(3));
    EXPECT_FALSE(gPanelRenderRequestById->count(3));
}

TEST_F(GraphPanelPlotsTest, WithoutABackendNothingIsRequested) {
    addPanel(3);
    gBackend = nullptr;
    refreshGraphPanelPlotWin(3);
    refreshGraphPanelPlotWin(99);
    EXPECT_EQ(gPanelRenderRequestSerial.get(), 0);
    EXPECT_TRUE(gPanelRenderRequestById->empty());
}

TEST_F(GraphPanelPlotsTest, TheResultComesBackThroughTheWorkspaceWindow) {
    HWND canvas = openCanvas();
    openGraphPanelWin("a.fcs", std::nullopt);
    receive(1);
    ASSERT_TRUE(gPanelPlotCache->count(0));
    const PlotGPUData& d = gPanelPlotCache->at(0).data;
    EXPECT_EQ(d.tileSize, (PlotGPUData::Size{430, 347}));
    EXPECT_TRUE(d.opaqueBg);
    EXPECT_TRUE(d.frameGeomBuffer);
    EXPECT_EQ(d.pointCount, 200) << "every event as a pseudocolour dot";
    EXPECT_TRUE(gPendingPanelPlotResults->empty());
    EXPECT_TRUE(gPanelRenderRequestById->empty());

    // The message for a panel without a pending result does nothing.
    gPanelPlotCache->clear();
    receivePanelPlotResultWin(canvas, 0);
    EXPECT_TRUE(gPanelPlotCache->empty());
    DestroyWindow(canvas);
}

TEST_F(GraphPanelPlotsTest, HeadlessRefreshReturnsWithThePlotApplied) {
    gHeadlessMode = true;
    GateObj g = gate("g1", std::nullopt, 0, 1, "rect");
    addGate("a.fcs", g);
    addPanel(3).graphType = "dot";
    (*gPanelPlotCache)[3] = PanelPlotCacheEntry{marked(1), std::nullopt};

    refreshGraphPanelPlotWin(3);
    ASSERT_TRUE(gPanelPlotCache->count(3));
    const PlotGPUData& d = gPanelPlotCache->at(3).data;
    EXPECT_EQ(d.kind, PlotGPUData::Kind::dot);
    EXPECT_EQ(d.pointCount, 200);
    EXPECT_GT(d.gateGeomVertexCount, 0);
    EXPECT_FALSE(gPanelRenderRequestById->count(3));
    EXPECT_TRUE(gPendingPanelPlotResults->empty()) << "no hand-off through the pending map";
}

TEST_F(GraphPanelPlotsTest, ABuildCarriesTheGateLabelLayer) {
    gHeadlessMode = true;
    addGate("a.fcs", gate("g1", std::nullopt, 0, 1, "rect"));
    addGate("a.fcs", gate("h1", std::nullopt, 0, std::nullopt, "range"));  // not drawn on a 2-D plot
    addPanel(3);
    refreshGraphPanelPlotWin(3);
    ASSERT_TRUE(gPanelPlotCache->count(3));
    const std::optional<WinTileLabels>& labels = gPanelPlotCache->at(3).labels;
    ASSERT_TRUE(labels);
    ASSERT_EQ(labels->gateTexts.size(), 1u);
    EXPECT_EQ(labels->gateTexts[0].gateId, "g1");
    EXPECT_EQ(labels->gateTexts[0].text.rfind("g1 ", 0), 0u);
    EXPECT_EQ(labels->gateTexts[0].color, "#e11");
    EXPECT_EQ(labels->gateParentCount, 200);
    EXPECT_TRUE(labels->glyphBuf);
    EXPECT_GT(labels->glyphCount, 0);
}

TEST_F(GraphPanelPlotsTest, TheCountSwitchIsTakenWhenTheBuildIsQueued) {
    gHeadlessMode = true;
    fileWs("a.fcs");  // the sample in the flow workspace, without gates
    addPanel(3);
    gPopCountVisible = false;
    refreshGraphPanelPlotWin(3);
    EXPECT_FALSE(gPanelPlotCache->at(3).labels) << "no gates, no count: no layer";
    gPopCountVisible = true;
    refreshGraphPanelPlotWin(3);
    gPopCountVisible = false;
    ASSERT_TRUE(gPanelPlotCache->at(3).labels);
    EXPECT_TRUE(gPanelPlotCache->at(3).labels->gateTexts.empty());
    EXPECT_EQ(gPanelPlotCache->at(3).labels->gateParentCount, 200);
}

}  // namespace
