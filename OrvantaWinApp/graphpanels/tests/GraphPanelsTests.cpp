// Graph panel lifecycle: opening with the channels a population is viewed
// in, raising an open pair, the cascade, closing with its caches, and the
// queries on the panel list.

#include <gtest/gtest.h>

#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"

namespace {

using panel_test::gate;

// The base SetUp runs first, so the 1200 × 900 workspace size holds whatever that set-up leaves in
// gWsW and gWsH.
class GraphPanelsTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        gWsW = 1200;
        gWsH = 900;
    }
    // New and raised panels both end up at the back of the list, so this is the panel the last
    // successful open dealt with. The list must not be empty, and the reference should not be kept
    // across another open or close, which can move the elements.
    static const GraphPanelState& last() { return gGraphPanels->back(); }
};

// The channels are deliberately out of order: FSC-A at index 3 becomes x and SSC-A at index 1
// becomes y, so they are found by name and not by position, with Time at 0 passed over.
TEST_F(GraphPanelsTest, NewPanelOfASampleTakesTheScatterChannelsAndDefaults) {
    addSample("a.fcs", {"Time", "SSC-A", "CD3", "FSC-A"});
    gStatsVisible = true;
    openGraphPanelWin("a.fcs", std::nullopt);

    ASSERT_EQ(gGraphPanels->size(), 1u);
    const GraphPanelState& p = last();
    EXPECT_EQ(p.id, 0);
    EXPECT_EQ(p.fileId, "a.fcs");
    EXPECT_FALSE(p.popId);
    EXPECT_EQ(p.xChan, 3);
    EXPECT_EQ(p.yChan, 1);
    EXPECT_EQ(p.graphType, "pseudo");
    EXPECT_EQ(p.resolution, 128);
    EXPECT_EQ(p.gateTool, "none");
    // The first panel sits at the start of the cascade, with no step added.
    EXPECT_EQ(p.x, 60);
    EXPECT_EQ(p.y, 50);
    EXPECT_EQ(p.w, 430);
    EXPECT_EQ(p.h, 430);
    EXPECT_FALSE(p.highRes);
    EXPECT_EQ(p.sizePreset, 0);
    EXPECT_FALSE(p.selectedGateId);
    // Id 0 went to this panel, so the counter already holds the id of the next one.
    EXPECT_EQ(gNextPanelId.get(), 1);
    EXPECT_FALSE(gStatsVisible.get());
    EXPECT_TRUE(gChromeTile->has_value()) << "the chrome is rebuilt";
}

TEST_F(GraphPanelsTest, ASampleTheStoreDoesNotHoldChangesNothing) {
    // Set to true so that the last check can tell that hiding the table comes before the sample is
    // looked up.
    gStatsVisible = true;
    openGraphPanelWin("missing.fcs", std::nullopt);
    EXPECT_TRUE(gGraphPanels->empty());
    EXPECT_EQ(gNextPanelId.get(), 0);
    EXPECT_FALSE(gChromeTile->has_value()) << "no chrome rebuild";
    EXPECT_FALSE(gStatsVisible.get()) << "the statistics table is hidden first";
}

TEST_F(GraphPanelsTest, OpeningAnOpenPairRaisesItWithItsChannelsAndPlace) {
    addScatterSample("a.fcs");
    addScatterSample("b.fcs");
    addGate("a.fcs", gate("g1", std::nullopt, 0, 1, "rect"));
    openGraphPanelWin("a.fcs", "g1");
    openGraphPanelWin("b.fcs", std::nullopt);
    // The front panel is the one of g1, since b.fcs was opened after it. A newly built panel would
    // have x channel 0 and a cascade position, so 2 and 333 show that the old state survived.
    gGraphPanels->front().xChan = 2;  // changed from its menu meanwhile
    gGraphPanels->front().x = 333;
    (*gPanelPlotCache)[0] = PanelPlotCacheEntry{};

    openGraphPanelWin("a.fcs", "g1");
    ASSERT_EQ(gGraphPanels->size(), 2u);
    // Raising moves the panel to the end of the list and keeps its id, so b.fcs is now in front
    // and the id counter stays at 2.
    EXPECT_EQ(gGraphPanels->front().fileId, "b.fcs");
    EXPECT_EQ(last().id, 0);
    EXPECT_EQ(last().xChan, 2);
    EXPECT_EQ(last().x, 333);
    EXPECT_EQ(gNextPanelId.get(), 2);
    EXPECT_TRUE(gPanelPlotCache->count(0)) << "its plot is left as it is";

    // The whole sample is another pair than a population of it.
    openGraphPanelWin("a.fcs", std::nullopt);
    // A panel is identified by sample and population together; an empty population is a value of
    // its own here.
    EXPECT_EQ(gGraphPanels->size(), 3u);
}

TEST_F(GraphPanelsTest, PanelsCascadeInSixSteps) {
    // Seven different samples are needed, because opening the same pair again would raise its
    // panel instead of adding one.
    for (int i = 0; i < 7; ++i) addScatterSample("s" + std::to_string(i) + ".fcs");
    for (int i = 0; i < 7; ++i) openGraphPanelWin("s" + std::to_string(i) + ".fcs", std::nullopt);
    ASSERT_EQ(gGraphPanels->size(), 7u);
    // One step is 38 across and 34 down, so the second panel is at 60 + 38 = 98 and 50 + 34 = 84.
    EXPECT_EQ((*gGraphPanels)[1].x, 98);
    EXPECT_EQ((*gGraphPanels)[1].y, 84);
    EXPECT_EQ((*gGraphPanels)[5].x, 60 + 38 * 5);
    EXPECT_EQ((*gGraphPanels)[5].y, 50 + 34 * 5);
    // The seventh panel has step 6, which wraps to 0 and lands on the first panel's place.
    EXPECT_EQ((*gGraphPanels)[6].x, 60);
    EXPECT_EQ((*gGraphPanels)[6].y, 50);
    for (int i = 0; i < 7; ++i) EXPECT_EQ((*gGraphPanels)[static_cast<size_t>(i)].id, i);
}

// Each row opens population p in a sample of its own and names the expected axes and graph type.
// The rows show that a first child or recorded axes take precedence over the gate's own channels,
// and that the first two channels serve when no gate describes p.
TEST_F(GraphPanelsTest, APopulationOpensInTheChannelsItIsViewedIn) {
    struct Case {
        const char* what;
        std::vector<std::string> channels;
        std::vector<GateObj> gates;
        int64_t x;
        std::optional<int64_t> y;
        const char* type;
    };
    GateObj lastPseudo = gate("p", std::nullopt, 0, 1, "rect");
    // With six channels the last index is 5, so the recorded y of 7 must come back as 5.
    lastPseudo.lastAxes = GateObj::LastAxes(5, 7, "pseudo");
    GateObj lastDot = gate("p", std::nullopt, 0, 1, "rect");
    lastDot.lastAxes = GateObj::LastAxes(2, 3, "dot");
    GateObj lastOne = gate("p", std::nullopt, 0, 1, "rect");
    lastOne.lastAxes = GateObj::LastAxes(2, std::nullopt, "pseudo");
    const std::vector<std::string> six = {"FSC-A", "SSC-A", "A", "B", "C", "D"};
    // An empty y does not imply a histogram: the last row has a single channel and no gate for p,
    // and still expects "pseudo".
    const std::vector<Case> cases = {
        {"first child is a one-channel gate",
         six,
         {gate("p", std::nullopt, 0, 1, "rect"), gate("c1", "p", 4, std::nullopt, "range"),
          gate("c2", "p", 2, 3, "rect")},
         4,
         std::nullopt,
         "hist"},
        {"first child in two channels", six, {gate("p", std::nullopt, 0, 1, "rect"), gate("c", "p", 3, 2, "rect")},
         3, 2, "pseudo"},
        {"last axes beyond the channels are held to the last one", six, {lastPseudo}, 5, 5, "pseudo"},
        {"the recorded dot plot opens as pseudo", six, {lastDot}, 2, 3, "pseudo"},
        {"recorded in one channel opens as a histogram", six, {lastOne}, 2, std::nullopt, "hist"},
        {"the gate's own channels", six, {gate("p", std::nullopt, 4, 1, "rect")}, 4, 1, "pseudo"},
        {"no gate describes it, two channels", six, {gate("q", std::nullopt, 3, 4, "rect")}, 0, 1, "pseudo"},
        {"no gate describes it, one channel", {"X"}, {gate("q", std::nullopt, 0, 0, "rect")}, 0, std::nullopt,
         "pseudo"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new sample name for each row keeps the gates and panels of earlier rows out of the
        // lookup.
        const std::string name = "c" + std::to_string(n++) + ".fcs";
        addSample(name, c.channels, 20);
        for (const GateObj& g : c.gates) addGate(name, g);
        // An id without a gate is put at the front of the order, so the search for children has to
        // skip it and not stop or fail there.
        fileWs(name).gateOrder.insert(fileWs(name).gateOrder.begin(), "no-such-gate");
        openGraphPanelWin(name, "p");
        // If the open failed, last() would still be the previous row's panel; asserting the file
        // first avoids comparing against that one.
        ASSERT_EQ(last().fileId, name) << c.what;
        EXPECT_EQ(last().xChan, c.x) << c.what;
        EXPECT_EQ(last().yChan, c.y) << c.what;
        EXPECT_EQ(last().graphType, c.type) << c.what;
    }
}

TEST_F(GraphPanelsTest, WithoutTheSampleInTheWorkspaceAPopulationTakesTheScatterChannels) {
    addSample("a.fcs", {"SSC-A", "X", "FSC-A"});
    // The gate p exists only under another sample. Had it been used, the result would be channel 1
    // as a histogram instead of FSC-A at 2 against SSC-A at 0.
    addGate("other.fcs", gate("p", std::nullopt, 1, std::nullopt, "range"));
    openGraphPanelWin("a.fcs", "p");
    EXPECT_EQ(last().xChan, 2);
    EXPECT_EQ(last().yChan, 0);
    EXPECT_EQ(last().graphType, "pseudo");
}

TEST_F(GraphPanelsTest, ClosingRemovesThePanelAndItsCachesAndNeverReusesIds) {
    for (const char* s : {"a.fcs", "b.fcs", "c.fcs"}) {
        addScatterSample(s);
        openGraphPanelWin(s, std::nullopt);
    }
    for (int64_t id : {0, 1, 2}) {
        (*gPanelPlotCache)[id] = PanelPlotCacheEntry{};
        (*gPanelChromeCache)[id] = PanelChromeCacheEntry{};
    }
    (*gPanelPlotCache)[9] = PanelPlotCacheEntry{};
    // Cleared here because the opens have filled it; a value afterwards can only come from the
    // close.
    gChromeTile = std::nullopt;

    closeGraphPanelWin(1);
    ASSERT_EQ(gGraphPanels->size(), 2u);
    EXPECT_EQ((*gGraphPanels)[0].id, 0);
    EXPECT_EQ((*gGraphPanels)[1].id, 2);
    EXPECT_FALSE(gPanelPlotCache->count(1));
    EXPECT_FALSE(gPanelChromeCache->count(1));
    // The neighbours' entries must survive, since the caches are keyed by panel id.
    EXPECT_TRUE(gPanelPlotCache->count(0) && gPanelChromeCache->count(2));
    EXPECT_TRUE(gChromeTile->has_value());

    // An id that is not open still loses its cache entries.
    closeGraphPanelWin(9);
    EXPECT_EQ(gGraphPanels->size(), 2u);
    EXPECT_FALSE(gPanelPlotCache->count(9));

    // The pair of b.fcs was closed, so this builds a new panel. It gets id 3 and not the freed 1,
    // which keeps stale references to panel 1 from reaching it.
    openGraphPanelWin("b.fcs", std::nullopt);
    EXPECT_EQ(last().id, 3);
}

TEST_F(GraphPanelsTest, OpenPanelAxesAnswersTheFirstMatchingPanel) {
    addScatterSample("a.fcs");
    // A gate in one channel opens as a histogram, which gives the two panels of a.fcs different
    // axes to tell apart.
    addGate("a.fcs", gate("g1", std::nullopt, 2, std::nullopt, "range"));
    openGraphPanelWin("a.fcs", std::nullopt);
    openGraphPanelWin("a.fcs", "g1");

    const auto whole = openPanelAxesWin("a.fcs", std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, (AxisResolution{0, 1, "pseudo"}));
    const auto pop = openPanelAxesWin("a.fcs", "g1");
    ASSERT_TRUE(pop);
    EXPECT_EQ(*pop, (AxisResolution{2, std::nullopt, "hist"}));
    // The sample is open but not with g2, and b.fcs has no panel at all; both answer with nothing.
    EXPECT_FALSE(openPanelAxesWin("a.fcs", "g2"));
    EXPECT_FALSE(openPanelAxesWin("b.fcs", std::nullopt));
}

TEST_F(GraphPanelsTest, ResetGateToolDisarmsOnlyThatPanel) {
    addScatterSample("a.fcs");
    addScatterSample("b.fcs");
    openGraphPanelWin("a.fcs", std::nullopt);
    openGraphPanelWin("b.fcs", std::nullopt);
    // Both panels are armed, so disarming too many would show on panel 0.
    for (GraphPanelState& p : *gGraphPanels) p.gateTool = "rect";
    gChromeTile = std::nullopt;

    resetGateToolWin(1);
    EXPECT_EQ((*gGraphPanels)[0].gateTool, "rect");
    EXPECT_EQ((*gGraphPanels)[1].gateTool, "none");
    EXPECT_TRUE(gChromeTile->has_value());

    gChromeTile = std::nullopt;
    resetGateToolWin(42);
    EXPECT_EQ((*gGraphPanels)[0].gateTool, "rect");
    EXPECT_TRUE(gChromeTile->has_value()) << "an unknown panel still rebuilds the chrome";
}

}  // namespace
