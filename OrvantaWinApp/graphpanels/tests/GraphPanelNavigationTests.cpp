// Graph panel navigation: the titles of a panel's sample and population, the
// parent population, stepping through the samples of the navigation list,
// and the gate under a point of the plot.

#include <gtest/gtest.h>

#include "OrvantaWinApp/graphpanels/GraphPanelNavigation.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"

namespace {

using panel_test::gate;

GateObj named(GateObj g, std::string name) {
    g.name = std::move(name);
    return g;
}

GateObj box(const std::string& id, double lo, double hi) {
    GateObj g = gate(id, std::nullopt, 0, 1, "rect");
    g.geom.x0 = lo;
    g.geom.x1 = hi;
    g.geom.y0 = lo;
    g.geom.y1 = hi;
    return g;
}

class GraphPanelNavigationTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        gWsW = 1200;
        gWsH = 900;
    }
    // Opens a panel on the sample's population and answers its id.
    static int64_t open(const std::string& fileId, const std::optional<std::string>& popId = std::nullopt) {
        openGraphPanelWin(fileId, popId);
        return gGraphPanels->back().id;
    }
    static const GraphPanelState& panel(int64_t id) { return *findGraphPanelWin(id); }
    static void addGroup(std::vector<std::string> members) {
        gGroups->push_back(WsGroup{"G" + std::to_string(gGroups->size()), std::move(members), std::nullopt});
    }
    // The plot-tile pixel of data values (x, y) on the panel's plot.
    static Float2 pixel(const GraphPanelState& p, double x, double y) {
        const auto g = graphPanelPlotRectWin(p);
        EXPECT_TRUE(g && g->yAxis);
        const CGRect& a = g->plotArea;
        return Float2(static_cast<float>(a.origin.x + g->xAxis.toDisp(x) * a.size.width),
                      static_cast<float>(a.origin.y + (1 - g->yAxis->toDisp(y)) * a.size.height));
    }
    static std::optional<std::string> gateAt(const GraphPanelState& p, double x, double y) {
        const Float2 px = pixel(p, x, y);
        return gateAtGraphPanelPointWin(p, px.x, px.y);
    }
};

// A 430 × 430 pseudo-colour panel of a.fcs over its first two channels.
GraphPanelState scatterPanel() {
    GraphPanelState p;
    p.fileId = "a.fcs";
    p.xChan = 0;
    p.yChan = 1;
    p.graphType = "pseudo";
    p.w = p.h = 430;
    return p;
}

TEST_F(GraphPanelNavigationTest, TitlesNameTheSampleWithoutItsSuffixAndThePopulationByItsGate) {
    addGate("Run1.FCS", named(gate("g1", std::nullopt, 0, 1, "rect"), "Lymph"));
    addGate("Run1.FCS", gate("g2", "g1", 0, 1, "rect"));
    struct Case {
        std::string fileId;
        std::optional<std::string> popId;
        GraphPanelTitlesWin want;
    };
    const std::vector<Case> cases = {
        {"Run1.FCS", std::nullopt, {"Run1", "ungated"}},
        {"Run1.FCS", "g1", {"Run1", "Lymph"}},
        {"Run1.FCS", "g2", {"Run1", "g2"}},           // no name: the id
        {"Run1.FCS", "gone", {"Run1", "gone"}},       // no such gate: the id
        {"Run2.lmd", "g1", {"Run2", "g1"}},           // a sample without gates
        {"Run3.txt", std::nullopt, {"Run3.txt", "ungated"}},
        {"x.fcs.LMD", std::nullopt, {"x.fcs", "ungated"}},  // only the final suffix goes
        {"fcs", std::nullopt, {"fcs", "ungated"}},
        {".fcs", std::nullopt, {"", "ungated"}},
    };
    for (const Case& c : cases) {
        GraphPanelState p;
        p.fileId = c.fileId;
        p.popId = c.popId;
        EXPECT_EQ(populationLabelWin(p), c.want) << c.fileId << " " << c.popId.value_or("-");
    }

    gFlowWs = std::nullopt;
    GraphPanelState p;
    p.fileId = "Run1.FCS";
    p.popId = "g1";
    EXPECT_EQ(populationLabelWin(p).population, "g1") << "no flow workspace: the id";
}

TEST_F(GraphPanelNavigationTest, NavigationListIsTheActiveGroupsLoadedMembersElseEverySample) {
    for (const char* s : {"a.fcs", "b.fcs", "c.fcs", "d.fcs"}) addScatterSample(s);
    addGroup({"c.fcs", "gone.fcs", "a.fcs"});
    addGroup({"d.fcs"});
    const std::vector<std::string> all = {"a.fcs", "b.fcs", "c.fcs", "d.fcs"};
    struct Case {
        int64_t active;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {0, {"c.fcs", "a.fcs"}}, {1, {"d.fcs"}}, {-1, all}, {2, all}, {99, all},
    };
    for (const Case& c : cases) {
        gActiveGroup = c.active;
        EXPECT_EQ(navigationSampleListWin(), c.want) << c.active;
    }
}

TEST_F(GraphPanelNavigationTest, StepsWrapRoundTheActiveGroup) {
    for (const char* s : {"A.fcs", "B.fcs", "C.fcs", "other.fcs"}) addScatterSample(s);
    addGroup({"A.fcs", "B.fcs", "C.fcs"});
    gActiveGroup = 0;
    const int64_t id = open("C.fcs");

    stepGraphPanelSampleWin(id, +1);
    EXPECT_EQ(panel(id).fileId, "A.fcs") << "next after the last is the first";
    stepGraphPanelSampleWin(id, -1);
    EXPECT_EQ(panel(id).fileId, "C.fcs") << "previous before the first is the last";
    stepGraphPanelSampleWin(id, -1);
    EXPECT_EQ(panel(id).fileId, "B.fcs");
    EXPECT_EQ(gGraphPanels->size(), 1u);

    // A sample outside the active group does not move.
    const int64_t outside = open("other.fcs");
    const GraphPanelState before = panel(outside);
    stepGraphPanelSampleWin(outside, +1);
    EXPECT_EQ(panel(outside), before);

    // Without an active group every loaded sample is stepped through.
    gActiveGroup = -1;
    stepGraphPanelSampleWin(outside, +1);
    EXPECT_EQ(panel(outside).fileId, "A.fcs");
}

TEST_F(GraphPanelNavigationTest, WithOneSampleInTheListOrAnUnknownPanelNothingMoves) {
    addScatterSample("A.fcs");
    addScatterSample("B.fcs");
    addGroup({"A.fcs"});
    gActiveGroup = 0;
    const int64_t id = open("A.fcs");
    const GraphPanelState before = panel(id);
    const int64_t serial = gPanelRenderRequestSerial.get();
    for (int64_t delta : {-1, +1}) stepGraphPanelSampleWin(id, delta);
    stepGraphPanelSampleWin(id + 1, +1);
    EXPECT_EQ(panel(id), before);
    EXPECT_EQ(gGraphPanels->size(), 1u);
    EXPECT_EQ(gPanelRenderRequestSerial.get(), serial) << "no plot is requested";
}

TEST_F(GraphPanelNavigationTest, StepKeepsThePopulationByItsChainOfGateLabels) {
    for (const char* s : {"a.fcs", "b.fcs", "c.fcs", "d.fcs"}) addScatterSample(s);
    addGate("a.fcs", named(gate("g1", std::nullopt, 0, 1, "rect"), "Lymph"));
    addGate("a.fcs", named(gate("g2", "g1", 0, 1, "rect"), "T"));
    addGate("a.fcs", gate("u1", std::nullopt, 0, 1, "rect"));
    // b: the whole chain, behind a decoy of the second name at the top level.
    addGate("b.fcs", named(gate("b0", std::nullopt, 0, 1, "rect"), "T"));
    addGate("b.fcs", named(gate("b1", std::nullopt, 0, 1, "rect"), "Lymph"));
    addGate("b.fcs", named(gate("b2", "b1", 0, 1, "rect"), "T"));
    // c: the first name only.
    addGate("c.fcs", named(gate("c1", std::nullopt, 0, 1, "rect"), "Lymph"));
    addGate("c.fcs", named(gate("c2", "c1", 0, 1, "rect"), "B"));
    // d: an unnamed gate matched by its id.
    addGate("d.fcs", gate("u1", std::nullopt, 0, 1, "rect"));

    struct Case {
        std::optional<std::string> popId;
        std::string to;
        std::optional<std::string> want;
    };
    const std::vector<Case> cases = {
        {"g2", "b.fcs", "b2"},
        {"g2", "c.fcs", std::nullopt},  // "Lymph" but no "T" under it: the whole sample
        {"g1", "c.fcs", "c1"},
        {"u1", "d.fcs", "u1"},
        {"u1", "b.fcs", std::nullopt},
        {std::nullopt, "b.fcs", std::nullopt},
    };
    for (const Case& c : cases) {
        gGraphPanels->clear();
        const int64_t id = open("a.fcs", c.popId);
        (*gGroups) = {WsGroup{"G", {"a.fcs", c.to}, std::nullopt}};
        gActiveGroup = 0;
        stepGraphPanelSampleWin(id, +1);
        ASSERT_EQ(panel(id).fileId, c.to) << c.popId.value_or("-");
        EXPECT_EQ(panel(id).popId, c.want) << c.popId.value_or("-") << " to " << c.to;
        if (!c.want) {
            EXPECT_EQ(populationLabelWin(panel(id)).population, "ungated");
        }
    }
}

TEST_F(GraphPanelNavigationTest, StepHoldsTheChannelsInsideTheNewSamplesList) {
    std::vector<std::string> twelve, eight;
    for (int i = 0; i < 12; ++i) twelve.push_back("P" + std::to_string(i));
    for (int i = 0; i < 8; ++i) eight.push_back("P" + std::to_string(i));
    addSample("big.fcs", twelve, 20);
    addSample("small.fcs", eight, 20);
    addSample("same.fcs", twelve, 20);

    struct Case {
        int64_t x;
        std::optional<int64_t> y;
        std::string to;
        int64_t wantX;
        std::optional<int64_t> wantY;
    };
    const std::vector<Case> cases = {
        {11, 9, "small.fcs", 7, 7},
        {11, std::nullopt, "small.fcs", 7, std::nullopt},
        {3, 2, "small.fcs", 3, 2},
        {11, 10, "same.fcs", 11, 10},
    };
    for (const Case& c : cases) {
        gGraphPanels->clear();
        const int64_t id = open("big.fcs");
        GraphPanelState& p = *findGraphPanelWin(id);
        p.xChan = c.x;
        p.yChan = c.y;
        p.graphType = "dot";
        p.resolution = 256;
        p.gateTool = "poly";
        p.selectedGateId = "g9";
        p.x = 321;
        p.w = 500;
        p.highRes = true;
        GraphPanelState want = p;
        want.fileId = c.to;
        want.xChan = c.wantX;
        want.yChan = c.wantY;
        (*gGroups) = {WsGroup{"G", {"big.fcs", c.to}, std::nullopt}};
        gActiveGroup = 0;
        const int64_t serial = gPanelRenderRequestSerial.get();

        stepGraphPanelSampleWin(id, +1);
        EXPECT_EQ(panel(id), want) << c.x << " to " << c.to;
        EXPECT_EQ(gPanelRenderRequestSerial.get(), serial + 1) << "the new sample's plot is requested";
        EXPECT_EQ(gPanelRenderRequestById->at(id), serial + 1);
    }
}

TEST_F(GraphPanelNavigationTest, StepToASampleWithoutChannelsLeavesThePanel) {
    addScatterSample("a.fcs");
    gSampleNames->push_back("unreadable.fcs");  // loaded, but the store knows no channels
    const int64_t id = open("a.fcs");
    const GraphPanelState before = panel(id);
    stepGraphPanelSampleWin(id, +1);
    EXPECT_EQ(panel(id), before);
}

TEST_F(GraphPanelNavigationTest, ParentOpensTheParentPopulationOfTheSameSample) {
    addScatterSample("a.fcs");
    addGate("a.fcs", gate("g1", std::nullopt, 0, 1, "rect"));
    addGate("a.fcs", gate("g2", "g1", 0, 1, "rect"));

    const GraphPanelState second = panel(open("a.fcs", "g2"));
    openParentPopulationPanelWin(second);
    ASSERT_EQ(gGraphPanels->size(), 2u);
    EXPECT_EQ(gGraphPanels->back().popId, "g1");

    const GraphPanelState first = gGraphPanels->back();
    openParentPopulationPanelWin(first);
    ASSERT_EQ(gGraphPanels->size(), 3u);
    EXPECT_EQ(gGraphPanels->back().fileId, "a.fcs");
    EXPECT_FALSE(gGraphPanels->back().popId) << "a first-level gate's parent is the whole sample";

    // Again from the first level: the open root panel is raised, not doubled.
    openParentPopulationPanelWin(gGraphPanels->back());
    EXPECT_EQ(gGraphPanels->size(), 3u);
    openParentPopulationPanelWin(panel(first.id));
    EXPECT_EQ(gGraphPanels->size(), 3u);
    EXPECT_FALSE(gGraphPanels->back().popId);
}

TEST_F(GraphPanelNavigationTest, ParentDoesNothingOnTheRootOrAnUnknownGate) {
    addScatterSample("a.fcs");
    addGate("a.fcs", gate("g1", std::nullopt, 0, 1, "rect"));
    GraphPanelState p;
    p.fileId = "a.fcs";
    struct Case {
        std::string fileId;
        std::optional<std::string> popId;
    };
    for (const Case& c : std::vector<Case>{{"a.fcs", std::nullopt}, {"a.fcs", "gone"}, {"b.fcs", "g1"}}) {
        p.fileId = c.fileId;
        p.popId = c.popId;
        openParentPopulationPanelWin(p);
        EXPECT_TRUE(gGraphPanels->empty()) << c.fileId << " " << c.popId.value_or("-");
    }
    gFlowWs = std::nullopt;
    p.fileId = "a.fcs";
    p.popId = "g1";
    openParentPopulationPanelWin(p);
    EXPECT_TRUE(gGraphPanels->empty());
}

TEST_F(GraphPanelNavigationTest, PointFindsTheGateLaterInTheOrderWhereGatesOverlap) {
    addScatterSample("a.fcs");
    const GateObj low = box("low", 10, 500);
    const GateObj high = box("high", 300, 800);
    struct Case {
        std::vector<GateObj> order;
        double x, y;
        std::optional<std::string> want;
    };
    const std::vector<Case> cases = {
        {{low, high}, 400, 400, "high"},
        {{high, low}, 400, 400, "low"},
        {{low, high}, 100, 100, "low"},
        {{low, high}, 700, 700, "high"},
        {{low, high}, 900, 150, std::nullopt},
    };
    for (const Case& c : cases) {
        gFlowWs = FlowWorkspace();
        for (const GateObj& g : c.order) addGate("a.fcs", g);
        GraphPanelState p = scatterPanel();
        EXPECT_EQ(gateAt(p, c.x, c.y), c.want) << c.order.front().id << " first, at " << c.x << "," << c.y;
    }
}

TEST_F(GraphPanelNavigationTest, PointConsidersOnlyTheGatesDrawnOnThePlot) {
    addScatterSample("a.fcs");
    GateObj child = box("child", 10, 500);
    child.parentId = "low";
    GateObj otherChannels = box("other", 10, 500);
    otherChannels.yChan = 2;
    GateObj ofGroup2 = box("group2", 10, 500);
    ofGroup2.groupId = 2;
    GateObj ofGroup1 = box("group1", 300, 800);
    ofGroup1.groupId = 1;
    for (const GateObj& g : {box("low", 10, 500), child, otherChannels, ofGroup2, ofGroup1}) addGate("a.fcs", g);

    GraphPanelState p = scatterPanel();
    EXPECT_EQ(gateAt(p, 100, 100), "low") << "no group: no group's gates";

    addGroup({"a.fcs"});
    gActiveGroup = 0;  // group 1
    EXPECT_EQ(gateAt(p, 400, 400), "group1");
    EXPECT_EQ(gateAt(p, 100, 100), "low");

    p.popId = "low";
    EXPECT_EQ(gateAt(p, 100, 100), "child") << "the population's own gates";
    EXPECT_EQ(gateAt(p, 700, 700), std::nullopt);
}

TEST_F(GraphPanelNavigationTest, PointWithoutGatesOrGeometryFindsNothing) {
    addScatterSample("a.fcs");
    GraphPanelState p = scatterPanel();
    const Float2 inside = pixel(p, 100, 100);
    addGate("a.fcs", box("g1", 10, 500));
    ASSERT_EQ(gateAtGraphPanelPointWin(p, inside.x, inside.y), "g1");

    GraphPanelState noAxis = p;
    noAxis.xChan = 9;
    EXPECT_EQ(gateAtGraphPanelPointWin(noAxis, inside.x, inside.y), std::nullopt);
    GraphPanelState otherSample = p;
    otherSample.fileId = "b.fcs";
    EXPECT_EQ(gateAtGraphPanelPointWin(otherSample, inside.x, inside.y), std::nullopt);
    gFlowWs = std::nullopt;
    EXPECT_EQ(gateAtGraphPanelPointWin(p, inside.x, inside.y), std::nullopt);
}

}  // namespace
