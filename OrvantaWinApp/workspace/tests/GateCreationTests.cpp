// New gates: the bounds, names, ids, channels, parents and group scopes of
// each kind, one undo step per creation, the copies into the active group
// below the population of the same name path, and the event count of one
// population in a tiny FCS file.

#include <gtest/gtest.h>

#include <algorithm>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "testsupport/ScratchDir.h"

namespace {

using shell_test::addGateTo;
using shell_test::flowFileOf;

GateObj namedGate(const std::string& id, const std::string& name, std::optional<std::string> parent = {}) {
    GateObj g;
    g.id = id;
    g.type = "rect";
    g.name = name;
    g.parentId = std::move(parent);
    return g;
}

class GateCreationTest : public shell_test::WithWaitingWorkspace {
protected:
    void SetUp() override {
        WithWaitingWorkspace::SetUp();
        NativeFcsStore::shared()->resetForTesting();
    }
    void TearDown() override {
        NativeFcsStore::shared()->resetForTesting();
        WithWaitingWorkspace::TearDown();
    }
    static void registerSamples(const std::vector<std::string>& names) {
        for (const std::string& n : names) {
            gRegisteredSamples->insert(n);
            gSampleNames->push_back(n);
            flowFileOf(n);
        }
    }
    static const FileWs& ws(const std::string& sample) { return (*gFlowWs)->files.at(sample); }
    static const GateObj& gateOf(const std::string& sample, const std::string& id) { return ws(sample).gates.at(id); }
    static int64_t undoSteps() { return gWsUndoLedger->gateUndoCount(); }
    // The gates of the sample in listing order.
    static std::vector<GateObj> gatesOf(const std::string& sample) {
        std::vector<GateObj> list;
        for (const std::string& id : ws(sample).gateOrder) list.push_back(ws(sample).gates.at(id));
        return list;
    }

    testsupport::ScratchDir scratch_{"gatecreation"};
};

TEST_F(GateCreationTest, RectangleBoundsAreOrderedAndTheGateIsStoredOnce) {
    registerSamples({"a.fcs"});
    gNextGateIdWin = 5;
    const std::string id = createRectOrRangeGateWin("a.fcs", 2, 3, 10, 2, 30, 5, std::nullopt, std::string(" CD4\n"),
                                                    false, false, std::nullopt, std::nullopt, true);
    EXPECT_EQ(id, "g5");
    const GateObj& g = gateOf("a.fcs", id);
    EXPECT_EQ(g.type, "rect");
    EXPECT_EQ(g.geom.x0, 2);
    EXPECT_EQ(g.geom.x1, 10);
    EXPECT_EQ(g.geom.y0, 5);
    EXPECT_EQ(g.geom.y1, 30);
    EXPECT_EQ(g.xChan, 2);
    EXPECT_EQ(g.yChan, 3);
    EXPECT_EQ(g.name, "CD4");
    EXPECT_EQ(g.parentId, std::nullopt);
    EXPECT_EQ(g.linkId, std::nullopt);
    EXPECT_EQ(g.quadId, std::nullopt);
    EXPECT_EQ(g.groupId, std::nullopt);
    EXPECT_FALSE(g.unique);
    ASSERT_TRUE(g.color);
    EXPECT_EQ(g.color->size(), 7u);
    EXPECT_EQ(ws("a.fcs").gateOrder, std::vector<std::string>{"g5"});
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_TRUE(gWsDirty.get());
}

TEST_F(GateCreationTest, RangeWithoutAYChannelAndAGivenTypeWins) {
    registerSamples({"a.fcs"});
    const std::string range = createRectOrRangeGateWin("a.fcs", 1, std::nullopt, 8, 3, 99, -99, std::nullopt,
                                                       std::nullopt, false, false, std::nullopt, std::nullopt, false);
    const GateObj& r = gateOf("a.fcs", range);
    EXPECT_EQ(r.type, "range");
    EXPECT_EQ(r.geom.x0, 3);
    EXPECT_EQ(r.geom.x1, 8);
    EXPECT_EQ(r.geom.y0, std::nullopt);
    EXPECT_EQ(r.geom.y1, std::nullopt);
    EXPECT_EQ(r.yChan, std::nullopt);
    EXPECT_EQ(undoSteps(), 0);  // the undo switch was off

    const std::string typed = createRectOrRangeGateWin("a.fcs", 1, 2, 0, 1, 0, 1, std::nullopt, std::nullopt, false,
                                                       false, std::string("q7"), std::string("quad"), false);
    EXPECT_EQ(gateOf("a.fcs", typed).type, "quad");
    EXPECT_EQ(gateOf("a.fcs", typed).quadId, "q7");
}

TEST_F(GateCreationTest, BlankTypedNamesFallBackToTheId) {
    registerSamples({"a.fcs"});
    for (const std::optional<std::string>& typed :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \t\n ")}) {
        const std::string id = createRectOrRangeGateWin("a.fcs", 0, 1, 0, 1, 0, 1, std::nullopt, typed, false, false,
                                                        std::nullopt, std::nullopt, false);
        EXPECT_EQ(gateOf("a.fcs", id).name, "Gate " + id) << typed.value_or("(none)");
    }
    const std::string e = createEllipseGateWin("a.fcs", 0, 1, 1, 2, 3, 4, 0.5, std::nullopt, std::string("  "));
    EXPECT_EQ(gateOf("a.fcs", e).name, "Gate " + e);
}

TEST_F(GateCreationTest, IdsAndFamilyIdsShareOneCounter) {
    registerSamples({"a.fcs"});
    gNextGateIdWin = 40;
    EXPECT_EQ(createRectOrRangeGateWin("a.fcs", 0, 1, 0, 1, 0, 1, std::nullopt, std::nullopt, false, false,
                                       std::nullopt, std::nullopt, true),
              "g40");
    EXPECT_EQ(createRectOrRangeGateWin("a.fcs", 0, 1, 0, 1, 0, 1, std::nullopt, std::nullopt, false, false,
                                       std::nullopt, std::nullopt, true),
              "g41");
    createQuadrantGateWin("a.fcs", 0, 1, 5, 5, std::nullopt);
    const std::vector<GateObj> gates = gatesOf("a.fcs");
    ASSERT_EQ(gates.size(), 6u);
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(gates[i].id, "g" + std::to_string(41 + i));
        EXPECT_EQ(gates[i].quadId, "q42");
    }
    EXPECT_EQ(gNextGateIdWin.get(), 47);
    EXPECT_EQ(undoSteps(), 3);
}

TEST_F(GateCreationTest, QuadrantQuartersMeetAtTheCentreAndOpenOutwards) {
    registerSamples({"a.fcs", "b.fcs"});
    gGroups->push_back(WsGroup{"G", {"a.fcs", "b.fcs"}, "#ff0000"});
    gActiveGroup = 0;
    flowFileOf("a.fcs");
    addGateTo("a.fcs", namedGate("p1", "Lymph"));
    addGateTo("b.fcs", namedGate("p9", "Lymph"));
    createQuadrantGateWin("a.fcs", 3, 4, 200, 300, std::string("p1"));
    const std::vector<GateObj> a = gatesOf("a.fcs");
    ASSERT_EQ(a.size(), 5u);
    struct Expected {
        const char* name;
        double x0, x1, y0, y1;
    };
    const std::vector<Expected> expected = {
        {"Q1", -1e12, 200, 300, 1e12},
        {"Q2", 200, 1e12, 300, 1e12},
        {"Q3", 200, 1e12, -1e12, 300},
        {"Q4", -1e12, 200, -1e12, 300},
    };
    std::set<std::string> colours;
    for (size_t i = 0; i < 4; ++i) {
        const GateObj& g = a[i + 1];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(g.name, expected[i].name);
        EXPECT_EQ(g.type, "quad");
        EXPECT_EQ(g.geom.x0, expected[i].x0);
        EXPECT_EQ(g.geom.x1, expected[i].x1);
        EXPECT_EQ(g.geom.y0, expected[i].y0);
        EXPECT_EQ(g.geom.y1, expected[i].y1);
        EXPECT_EQ(g.xChan, 3);
        EXPECT_EQ(g.yChan, 4);
        EXPECT_EQ(g.parentId, "p1");
        EXPECT_EQ(g.groupId, 1);
        EXPECT_EQ(g.quadId, a[1].quadId);
        colours.insert(g.color.value_or(""));
    }
    ASSERT_TRUE(a[1].quadId);
    EXPECT_EQ(a[1].quadId->front(), 'q');
    EXPECT_EQ(undoSteps(), 1);
    // b gets the four quarters below its own Lymph, in the same order and family.
    const std::vector<GateObj> b = gatesOf("b.fcs");
    ASSERT_EQ(b.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(b[i + 1].name, expected[i].name);
        EXPECT_EQ(b[i + 1].parentId, "p9");
        EXPECT_EQ(b[i + 1].quadId, a[1].quadId);
        EXPECT_EQ(b[i + 1].groupId, 1);
    }
}

TEST_F(GateCreationTest, BisectorHalvesAreNamedAfterTheChannel) {
    registerSamples({"a.fcs", "b.fcs"});
    std::vector<FCSChannel> channels;
    for (int i = 0; i < 5; ++i) channels.push_back(FCSChannel(i, "P" + std::to_string(i), "", 32, 1024));
    channels[1].name = "CD3";
    NativeFcsStore::shared()->cacheMeta("a.fcs", channels, 0);

    createBisectorGateWin("a.fcs", 1, 42.5, std::nullopt);
    std::vector<GateObj> a = gatesOf("a.fcs");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].name, "CD3 -");
    EXPECT_EQ(a[1].name, "CD3 +");
    EXPECT_EQ(a[0].geom.side, "lo");
    EXPECT_EQ(a[1].geom.side, "hi");
    for (const GateObj& g : a) {
        EXPECT_EQ(g.type, "bisector");
        EXPECT_EQ(g.geom.c, 42.5);
        EXPECT_EQ(g.xChan, 1);
        EXPECT_EQ(g.yChan, std::nullopt);
        EXPECT_EQ(g.groupId, std::nullopt);  // no active group
    }
    ASSERT_TRUE(a[0].quadId);
    EXPECT_EQ(a[0].quadId, a[1].quadId);
    EXPECT_EQ(gatesOf("b.fcs").size(), 2u);
    EXPECT_EQ(undoSteps(), 1);

    // Outside the channel list, or without one, the channel is "X".
    for (const std::string& sample : {std::string("a.fcs"), std::string("b.fcs")}) {
        createBisectorGateWin(sample, 7, 1, std::nullopt);
        const std::vector<GateObj> list = gatesOf(sample);
        EXPECT_EQ(list[list.size() - 2].name, "X -");
        EXPECT_EQ(list.back().name, "X +");
    }
}

TEST_F(GateCreationTest, EllipseGeometryIsInDisplaySpaceAndScopedToTheActiveGroup) {
    registerSamples({"a.fcs", "b.fcs", "c.fcs"});
    gGroups->push_back(WsGroup{"Other", {"c.fcs"}, "#00ff00"});
    gGroups->push_back(WsGroup{"G", {"b.fcs", "a.fcs"}, "#ff0000"});
    gActiveGroup = 1;
    const std::string id = createEllipseGateWin("a.fcs", 0, 1, 10, 20, 3, 4, 0.25, std::nullopt, std::string("E"));
    const GateObj& g = gateOf("a.fcs", id);
    EXPECT_EQ(g.type, "ellipse");
    EXPECT_EQ(g.geom.cx, 10);
    EXPECT_EQ(g.geom.cy, 20);
    EXPECT_EQ(g.geom.rx, 3);
    EXPECT_EQ(g.geom.ry, 4);
    EXPECT_EQ(g.geom.angle, 0.25);
    EXPECT_EQ(g.geom.space, "disp");
    EXPECT_EQ(g.geom.x0, std::nullopt);
    EXPECT_EQ(g.groupId, 2);
    EXPECT_EQ(undoSteps(), 1);
    const std::vector<GateObj> b = gatesOf("b.fcs");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].name, "E");
    EXPECT_EQ(b[0].groupId, 2);
    EXPECT_NE(b[0].id, id);
    EXPECT_TRUE(gatesOf("c.fcs").empty());  // not in the active group
}

TEST_F(GateCreationTest, TheGroupAndPropagateSwitchesOfTheRectangleCreator) {
    registerSamples({"a.fcs", "b.fcs"});
    gGroups->push_back(WsGroup{"G", {"a.fcs", "b.fcs"}, "#ff0000"});
    gActiveGroup = 0;
    const std::string plain = createRectOrRangeGateWin("a.fcs", 0, 1, 0, 1, 0, 1, std::nullopt, std::nullopt, false,
                                                       false, std::nullopt, std::nullopt, false);
    EXPECT_EQ(gateOf("a.fcs", plain).groupId, std::nullopt);
    EXPECT_TRUE(gatesOf("b.fcs").empty());
    const std::string spread = createRectOrRangeGateWin("a.fcs", 0, 1, 0, 1, 0, 1, std::nullopt, std::nullopt, true,
                                                        true, std::nullopt, std::nullopt, false);
    EXPECT_EQ(gateOf("a.fcs", spread).groupId, 1);
    ASSERT_EQ(gatesOf("b.fcs").size(), 1u);
    EXPECT_EQ(gatesOf("b.fcs")[0].groupId, 1);
}

TEST_F(GateCreationTest, WithoutAnActiveGroupEveryRegisteredSampleGetsACopyBelowItsSamePopulation) {
    registerSamples({"a.fcs", "b.fcs", "c.fcs"});
    gSampleNames->push_back("unregistered.fcs");
    flowFileOf("unregistered.fcs");
    addGateTo("a.fcs", namedGate("g1", "Lymph"));
    addGateTo("b.fcs", namedGate("g2", "Other"));
    addGateTo("b.fcs", namedGate("g3", "Lymph"));
    addGateTo("c.fcs", namedGate("g4", "Mono"));
    gNextGateIdWin = 10;
    const std::string id = createRectOrRangeGateWin("a.fcs", 0, 1, 0, 1, 0, 1, std::string("g1"),
                                                    std::string("CD4"), true, true, std::nullopt, std::nullopt, true);
    EXPECT_EQ(gateOf("a.fcs", id).groupId, std::nullopt);
    EXPECT_EQ(gateOf("a.fcs", id).parentId, "g1");
    const GateObj inB = gatesOf("b.fcs").back();
    EXPECT_EQ(inB.name, "CD4");
    EXPECT_EQ(inB.parentId, "g3");
    const GateObj inC = gatesOf("c.fcs").back();
    EXPECT_EQ(inC.name, "CD4");
    EXPECT_EQ(inC.parentId, std::nullopt);  // no Lymph there: at the root
    EXPECT_TRUE(gatesOf("unregistered.fcs").empty());
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(GateCreationTest, StoringAGateMakesTheWorkspaceAndAppendsItsIdEvenWhenListed) {
    gFlowWs = std::nullopt;
    GateObj g = namedGate("g1", "A");
    finishGateCreationWin("new.fcs", g);
    ASSERT_TRUE(gFlowWs->has_value());
    g.name = "B";
    finishGateCreationWin("new.fcs", g);
    EXPECT_EQ(ws("new.fcs").gateOrder, (std::vector<std::string>{"g1", "g1"}));
    EXPECT_EQ(ws("new.fcs").gates.at("g1").name, "B");
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(GateCreationTest, PopulationCountsOfATinyFile) {
    // Ten events, event e at FSC = SSC = 10 e.
    std::vector<std::vector<double>> events;
    for (int e = 0; e < 10; ++e) events.push_back({10.0 * e, 10.0 * e});
    const auto path =
        scratch_.write("a.fcs", SyntheticFCSWriter::scenarioFile({{"FSC-A", 1024}, {"SSC-A", 1024}}, events));
    NativeFcsStore::shared()->registerFile("a.fcs", path, std::nullopt);
    registerSamples({"a.fcs"});
    GateObj all = namedGate("g1", "All");
    all.xChan = 0;
    all.yChan = 1;
    all.geom.x0 = -1;
    all.geom.x1 = 45;
    all.geom.y0 = -1000;
    all.geom.y1 = 1000;
    addGateTo("a.fcs", all);
    GateObj mid = namedGate("g2", "Mid", std::string("g1"));
    mid.type = "range";
    mid.xChan = 1;
    mid.geom.x0 = 15;
    mid.geom.x1 = 35;
    addGateTo("a.fcs", mid);
    const GateDescTable descs = gateDescriptorsForFileWin(ws("a.fcs").gates, "a.fcs", nullptr);

    PopulationMemo memo;
    EXPECT_EQ(populationCountWin("a.fcs", "g1", 10, descs, memo, 0, true), 5);
    EXPECT_EQ(populationCountWin("a.fcs", "g2", 10, descs, memo, 0, true), 2);
    EXPECT_TRUE(memo.contains("g1"));
    // No data version entry: the compensated key of version 1.
    EXPECT_TRUE(NativeFcsStore::shared()->eventStore()->contains("a.fcs", 3, 0));
    EXPECT_FALSE(NativeFcsStore::shared()->eventStore()->contains("a.fcs", 5, 0));

    PopulationMemo other;
    EXPECT_EQ(populationCountWin("a.fcs", "g1", 10, descs, other, 5, false), 5);
    EXPECT_TRUE(NativeFcsStore::shared()->eventStore()->contains("a.fcs", 5, 0));
    // A sample the store does not know has no population.
    PopulationMemo none;
    EXPECT_EQ(populationCountWin("b.fcs", "g1", 10, descs, none, 0, true), std::nullopt);
}

}  // namespace
