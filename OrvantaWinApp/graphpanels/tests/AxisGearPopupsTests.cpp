// Axis scale popups of graph panels: opening and raising next to the gear,
// the slider values read from the flow workspace, the hit test through the
// stack, storing slider values with their limits, and closing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "OrvantaWinApp/graphpanels/AxisGearPopups.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"

namespace {

// "FSC-A" and "SSC-A" are linear by default, "CD3" and "CD4" logarithmic.
class AxisGearPopupsTest : public panel_test::GraphPanelFixture {
protected:
    // At 96 dpi a popup is 300 pixels wide and sits 6 pixels from its gear, the numbers the tests
    // below work with. The desk offset of (240, 40) makes a position that leaves it out come out
    // wrong.
    void SetUp() override {
        GraphPanelFixture::SetUp();
        gSystemDpi = 96;
        gWsW = 1600;
        gWsH = 1000;
        WorkspaceChrome chrome;
        chrome.deskX = 240;
        chrome.deskY = 40;
        gChrome = chrome;
        addScatterSample("a.fcs");
    }

    // The reference points into the panel list and lasts only until that list changes, so tests
    // that go on using the panel keep a copy.
    static GraphPanelState& addPanel(int64_t id, int64_t xChan, std::optional<int64_t> yChan, float x = 100,
                                     float y = 100, std::string fileId = "a.fcs") {
        GraphPanelState p;
        p.id = id;
        p.fileId = std::move(fileId);
        p.xChan = xChan;
        p.yChan = yChan;
        p.x = x;
        p.y = y;
        gGraphPanels->push_back(p);
        return gGraphPanels->back();
    }

    // The gear's hit area in workspace window pixels.
    static UIHit gearInWindow(const GraphPanelState& panel, bool isX) {
        // The chrome's hit areas are relative to the panel, so the desk's and the panel's
        // positions are added below to get window pixels.
        const PanelChromeTileWin chrome = renderGraphPanelChromeWin(panel);
        const std::string id = isX ? "axisgearx" : "axisgeary";
        const auto it = std::find_if(chrome.hits.begin(), chrome.hits.end(), [&](const UIHit& h) { return h.id == id; });
        EXPECT_NE(it, chrome.hits.end()) << id;
        // EXPECT_NE does not end the function, so this return keeps the end iterator from being
        // dereferenced.
        if (it == chrome.hits.end()) return {};
        const WorkspaceChrome& desk = gChrome;
        UIHit h = *it;
        h.x += desk.deskX + panel.x;
        h.y += desk.deskY + panel.y;
        return h;
    }

    // Only builds the state: nothing is opened, no id is drawn from the counter and the kind is
    // not checked against the channel. Tests that need the popup on the stack push it themselves.
    static AxisGearPanelState popup(int64_t id, std::string chan, std::string kind, double range, float x = 0,
                                    float y = 0) {
        AxisGearPanelState p;
        p.id = id;
        p.panelId = 1;
        p.chanName = std::move(chan);
        p.kind = std::move(kind);
        p.range = range;
        p.x = x;
        p.y = y;
        return p;
    }

    // Both lookups need a flow workspace to be present; a channel without an entry throws and
    // fails the test.
    static const AxisParams& logEntry(const std::string& chan) { return (*gFlowWs)->logParams.at(chan); }
    static const AxisParams& biexEntry(const std::string& chan) { return (*gFlowWs)->biexParams.at(chan); }
};

TEST_F(AxisGearPopupsTest, XAxisPopupOpensCentredUnderItsGearAndYAxisPopupToTheLeftOfIt) {
    const GraphPanelState panel = addPanel(7, 2, 3, 300, 120);
    const UIHit gx = gearInWindow(panel, true);
    const UIHit gy = gearInWindow(panel, false);

    openAxisGearPopupWin(panel, true);
    openAxisGearPopupWin(panel, false);

    ASSERT_EQ(gAxisGearPanels->size(), 2u);
    const AxisGearPanelState& px = (*gAxisGearPanels)[0];
    EXPECT_EQ(px.id, 1);
    EXPECT_EQ(px.panelId, 7);
    EXPECT_TRUE(px.isX);
    EXPECT_EQ(px.chanName, "CD3");
    EXPECT_EQ(px.kind, "log");
    // Half the popup's width of 300 is 150, which centres it on the gear; the 6 below is the gap
    // under the gear.
    EXPECT_FLOAT_EQ(px.x, gx.x + gx.w / 2 - 150);
    EXPECT_FLOAT_EQ(px.y, gx.y + gx.h + 6);
    EXPECT_EQ(px.range, 1024) << "the channel's own range tops the log sliders";

    const AxisGearPanelState& py = (*gAxisGearPanels)[1];
    EXPECT_EQ(py.id, 2);
    EXPECT_FALSE(py.isX);
    EXPECT_EQ(py.chanName, "CD4");
    // The popup's right edge ends 6 pixels left of the gear, with their tops level.
    EXPECT_FLOAT_EQ(py.x, gy.x - 300 - 6);
    EXPECT_FLOAT_EQ(py.y, gy.y);
    EXPECT_EQ(gNextAxisGearPanelId.get(), 3);
}

TEST_F(AxisGearPopupsTest, AChannelsRangeIsTheFirstOfThatNameInThePanelsSample) {
    // Channels go by their display name ("FSC" for FSC-A), as the popups name them.
    const std::vector<SyntheticFCSWriter::Channel> channels = {{"FSC-A", 1024}, {"CD3", 500}, {"CD3", 2000}};
    const auto path = scratch_.write("twice.fcs", SyntheticFCSWriter::scenarioFile(channels, {{1, 2, 3}}));
    NativeFcsStore::shared()->registerFile("twice.fcs", path, std::nullopt);
    addPanel(4, 0, 1, 100, 100, "twice.fcs");
    addPanel(5, 0, 1, 100, 100, "unregistered.fcs");
    struct Case {
        int64_t panel;
        const char* channel;
        double range;
    };
    // The second CD3 with 2000 must not win over the first with 500. The last three cases reach
    // the fallback of 262144 by different ways: an unknown name, a sample without channels and a
    // panel that does not exist.
    const Case cases[] = {{4, "CD3", 500}, {4, "FSC", 1024}, {4, "CD8", 262144}, {5, "CD3", 262144},
                          {99, "CD3", 262144}};
    for (const Case& c : cases) EXPECT_EQ(panelChannelRangeWin(c.panel, c.channel), c.range) << c.panel << c.channel;
}

TEST_F(AxisGearPopupsTest, PositionFollowsTheDpi) {
    // Set before the gear is measured, so that gear and popup are laid out at the same scale. At
    // twice 96 dpi the half width becomes 300 and the gap 12.
    gSystemDpi = 192;
    const GraphPanelState panel = addPanel(1, 2, 3, 300, 120);
    const UIHit gx = gearInWindow(panel, true);
    openAxisGearPopupWin(panel, true);
    ASSERT_EQ(gAxisGearPanels->size(), 1u);
    EXPECT_FLOAT_EQ(gAxisGearPanels->front().x, gx.x + gx.w / 2 - 300);
    EXPECT_FLOAT_EQ(gAxisGearPanels->front().y, gx.y + gx.h + 12);
}

TEST_F(AxisGearPopupsTest, BiexponentialAxisOpensAPopupOfThatKind) {
    // The stored transform takes precedence over the logarithmic default of CD4, which is channel
    // 3 and so the panel's y axis.
    gFlowWs = FlowWorkspace();
    (*gFlowWs)->axisTrans["CD4"] = "biex";
    openAxisGearPopupWin(addPanel(1, 2, 3), false);
    ASSERT_EQ(gAxisGearPanels->size(), 1u);
    EXPECT_EQ(gAxisGearPanels->front().kind, "biex");
}

TEST_F(AxisGearPopupsTest, PressingTheGearOfAnOpenPopupRaisesItInsteadOfOpeningASecond) {
    const GraphPanelState panel = addPanel(1, 2, 3);
    openAxisGearPopupWin(panel, true);
    openAxisGearPopupWin(panel, false);
    const AxisGearPanelState first = gAxisGearPanels->front();

    // Even a panel moved since keeps its popup where it was.
    GraphPanelState moved = panel;
    moved.x += 50;
    openAxisGearPopupWin(moved, true);

    ASSERT_EQ(gAxisGearPanels->size(), 2u);
    EXPECT_EQ((*gAxisGearPanels)[0].id, 2);
    // The whole state is compared, position included, so the popup has only changed its place in
    // the stack: it is now last, which is the top.
    EXPECT_EQ((*gAxisGearPanels)[1], first);
    // Raising a popup draws no new id.
    EXPECT_EQ(gNextAxisGearPanelId.get(), 3);
}

TEST_F(AxisGearPopupsTest, NoPopupForALinearAxisMissingChannelsOrAMissingGear) {
    struct Case {
        const char* what;
        int64_t xChan;
        std::optional<int64_t> yChan;
        std::string graphType;
        bool isX;
        std::string fileId;
    };
    // The sample has channels 0 to 3, so 4 is the first one past the list. In the histogram case y
    // is CD4, a logarithmic channel, so only the missing gear can keep the popup from opening.
    const std::vector<Case> cases = {
        {"linear x axis", 0, 1, "pseudo", true, "a.fcs"},
        {"y axis of a one-channel panel: channel 0, linear", 2, std::nullopt, "pseudo", false, "a.fcs"},
        {"x channel past the list", 4, 1, "pseudo", true, "a.fcs"},
        {"negative y channel", 2, -1, "pseudo", false, "a.fcs"},
        {"unknown sample", 2, 3, "pseudo", true, "missing.fcs"},
        {"histogram: no y gear", 0, 3, "hist", false, "a.fcs"},
    };
    for (const Case& c : cases) {
        GraphPanelState p = addPanel(1, c.xChan, c.yChan, 100, 100, c.fileId);
        p.graphType = c.graphType;
        openAxisGearPopupWin(p, c.isX);
        EXPECT_TRUE(gAxisGearPanels->empty()) << c.what;
        // A refused popup must not use up an id either.
        EXPECT_EQ(gNextAxisGearPanelId.get(), 1) << c.what;
        // Each case reuses panel id 1, so the previous panel has to go first.
        gGraphPanels->clear();
    }
}

TEST_F(AxisGearPopupsTest, PopupNearTheRightEdgeEndsAtTheWindowEdge) {
    gWsW = 900;
    // With the desk at 240 the panel's left edge lies at 600, exactly one popup width from the
    // window's right edge.
    const GraphPanelState panel = addPanel(1, 2, 3, 900 - 240 - 300, 100);
    const UIHit gx = gearInWindow(panel, true);
    // Makes sure the limit is really needed here; otherwise the test would pass without exercising
    // it.
    ASSERT_GT(gx.x + gx.w / 2 + 150, 900);  // centred it would stick out
    openAxisGearPopupWin(panel, true);
    ASSERT_EQ(gAxisGearPanels->size(), 1u);
    // The window's 900 less the popup's 300.
    EXPECT_FLOAT_EQ(gAxisGearPanels->front().x, 600);
}

TEST_F(AxisGearPopupsTest, PopupNearTheTopLeftCornerNeverGetsANegativePosition) {
    gChrome = WorkspaceChrome();
    const GraphPanelState panel = addPanel(1, 2, 3, 0, 0);
    // 306 is the popup's width plus the gap, so unlimited the y popup would start left of the
    // window.
    ASSERT_LT(gearInWindow(panel, false).x - 306, 0);
    openAxisGearPopupWin(panel, false);
    // A window narrower than the popup pushes it past the left edge too.
    gWsW = 200;
    // Ending at the right edge would mean x = 200 - 300 = -100. The limit at 0 has to win over the
    // one at the right edge.
    openAxisGearPopupWin(panel, true);
    ASSERT_EQ(gAxisGearPanels->size(), 2u);
    for (const AxisGearPanelState& p : *gAxisGearPanels) {
        EXPECT_EQ(p.x, 0) << p.isX;
        EXPECT_GE(p.y, 0) << p.isX;
    }
}

TEST_F(AxisGearPopupsTest, SliderValuesComeFromTheFlowWorkspaceWithDefaults) {
    struct Case {
        const char* what;
        std::optional<FlowWorkspace> flowWs;
        AxisGearPanelState popup;
        std::vector<double> want;
    };
    FlowWorkspace stored;
    stored.logParams["CD3"] = {{"min", 10}, {"max", 5000}};
    stored.biexParams["CD4"] = {{"fjPos", 4}, {"fjWidth", -50}, {"fjNeg", 1}};
    // The values are compared as a list, so their order counts: minimum and maximum for a
    // logarithmic popup; fjPos, fjWidth and fjNeg for a biexponential one. Without a stored entry
    // the logarithmic maximum is the popup's range.
    const std::vector<Case> cases = {
        {"log, no flow workspace", std::nullopt, popup(1, "CD3", "log", 1024), {1, 1024}},
        {"log, no entry", FlowWorkspace(), popup(1, "CD3", "log", 1024), {1, 1024}},
        {"log, stored", stored, popup(1, "CD3", "log", 1024), {10, 5000}},
        {"biex, stored", stored, popup(1, "CD4", "biex", 1024), {4, -50, 1}},
        {"biex, no entry", FlowWorkspace(), popup(1, "CD4", "biex", 1e6), {5, -1000, 0}},
        {"biex, no flow workspace", std::nullopt, popup(1, "CD4", "biex", 1e6), {5, -1000, 0}},
    };
    for (const Case& c : cases) {
        gFlowWs = c.flowWs;
        EXPECT_EQ(axisScaleParamsWin(c.popup), c.want) << c.what;
    }
}

TEST_F(AxisGearPopupsTest, StoredValuesKeepTheLimitsOfTheirScale) {
    struct Case {
        const char* what;
        std::string kind;
        AxisParams before;
        std::string key;
        double value;
        AxisParams want;
    };
    // A logarithmic store writes both ends, filling in a missing one, while a biexponential store
    // writes just its key. The maximum is kept at 1.01 times the minimum or more, and that rule
    // beats the range: a minimum of 2000 is cut to 1024, and the stored maximum of 500 then rises
    // to 1034.24.
    const std::vector<Case> cases = {
        {"log minimum 0.2 is 1", "log", {}, "logMin", 0.2, {{"min", 1}, {"max", 1024}}},
        {"log maximum above the range is the range", "log", {}, "logMax", 5000, {{"min", 1}, {"max", 1024}}},
        {"log maximum below the minimum is 1.01 × minimum", "log", {{"min", 100}, {"max", 1000}}, "logMax", 50,
         {{"min", 100}, {"max", 101}}},
        {"log minimum above the range is the range", "log", {{"max", 500}}, "logMin", 2000,
         {{"min", 1024}, {"max", 1024 * 1.01}}},
        {"log minimum kept, maximum stored", "log", {{"min", 20}}, "logMax", 800, {{"min", 20}, {"max", 800}}},
        {"fjPos 9 is 7", "biex", {}, "fjPos", 9, {{"fjPos", 7}}},
        {"fjPos 0.1 is 0.5", "biex", {}, "fjPos", 0.1, {{"fjPos", 0.5}}},
        {"fjWidth -0.5 is -1", "biex", {}, "fjWidth", -0.5, {{"fjWidth", -1}}},
        {"fjNeg -2 is 0", "biex", {}, "fjNeg", -2, {{"fjNeg", 0}}},
        {"other keys of the entry stay", "biex", {{"cof", 50}}, "fjNeg", 1.5, {{"cof", 50}, {"fjNeg", 1.5}}},
        {"an unknown biexponential key is stored as given", "biex", {}, "fjMax", -3, {{"fjMax", -3}}},
    };
    for (const Case& c : cases) {
        FlowWorkspace ws;
        const AxisGearPanelState p = popup(1, "CD3", c.kind, 1024);
        (c.kind == "log" ? ws.logParams : ws.biexParams)["CD3"] = c.before;
        // Takes the value in axis units, not a slider position, and works on the workspace it is
        // given, here a local one.
        storeAxisGearValue(ws, p, c.key, c.value);
        const AxisParams& got = (c.kind == "log" ? ws.logParams : ws.biexParams).at("CD3");
        // The sizes are compared first so that an extra key fails too; the loop below looks only
        // at the expected ones.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (const auto& [k, v] : c.want) EXPECT_DOUBLE_EQ(got.at(k), v) << c.what << " " << k;
    }
}

TEST_F(AxisGearPopupsTest, RangeBelowOneStillKeepsTheMinimumAtOne) {
    FlowWorkspace ws;
    // The maximum of 50 is first cut down by the range of 0, then lifted to 1.01 times the
    // minimum, which stays at 1.
    storeAxisGearValue(ws, popup(1, "CD3", "log", 0), "logMax", 50);
    EXPECT_DOUBLE_EQ(ws.logParams.at("CD3").at("min"), 1);
    EXPECT_DOUBLE_EQ(ws.logParams.at("CD3").at("max"), 1.01);
}

TEST_F(AxisGearPopupsTest, ApplyingASliderMapsItsPositionStoresTheValueAndRebuildsEveryPanel) {
    addPanel(1, 2, 3);
    // Shows neither axis on CD3, yet it must be rendered again as well.
    addPanel(2, 0, 1);
    const AxisGearPanelState p = popup(1, "CD3", "log", 1024);
    // There is no flow workspace yet, so the first move has to create one.
    ASSERT_FALSE(gFlowWs->has_value());

    // The sliders run over 1 … 10⁴; a quarter of the way is 10¹.
    applyAxisGearValueWin(p, "logMin", 0.25f);
    ASSERT_TRUE(gFlowWs->has_value());
    // 0.25 of four decades is one decade, hence 10. The maximum was never touched and is filled in
    // from the popup's range.
    EXPECT_NEAR(logEntry("CD3").at("min"), 10, 1e-9);
    EXPECT_DOUBLE_EQ(logEntry("CD3").at("max"), 1024);
    EXPECT_TRUE(gWsDirty.get());
    EXPECT_TRUE(gPanelRenderRequestById->contains(1));
    EXPECT_TRUE(gPanelRenderRequestById->contains(2));

    // Dragging the maximum to the bottom puts it just above the minimum.
    applyAxisGearValueWin(p, "logMax", 0);
    // Position 0 stands for 1, below the minimum of 10, so the maximum becomes 10 × 1.01.
    EXPECT_NEAR(logEntry("CD3").at("max"), 10.1, 1e-9);
}

TEST_F(AxisGearPopupsTest, ApplyingABiexponentialSliderStoresItsValue) {
    const AxisGearPanelState p = popup(1, "CD4", "biex", 1024);
    // The top of the slider gives 7, the same upper limit that the store keeps for fjPos.
    applyAxisGearValueWin(p, "fjPos", 1);
    applyAxisGearValueWin(p, "fjWidth", 1.0f / 3);
    applyAxisGearValueWin(p, "fjNeg", 0.5f);
    EXPECT_DOUBLE_EQ(biexEntry("CD4").at("fjPos"), 7);
    // One third is not exact as a float, so this comparison needs a tolerance, unlike the two
    // beside it.
    EXPECT_NEAR(biexEntry("CD4").at("fjWidth"), -10, 1e-5);
    EXPECT_DOUBLE_EQ(biexEntry("CD4").at("fjNeg"), 1);
}

TEST_F(AxisGearPopupsTest, MovesOnOneAxisAreUndoneAsOneStep) {
    const AxisGearPanelState cd3 = popup(1, "CD3", "log", 1024);
    const AxisGearPanelState cd4 = popup(2, "CD4", "log", 1024);
    // Moves of the minimum and the maximum belong to the same run as long as the channel stays the
    // same; the move on CD4 starts a new one.
    applyAxisGearValueWin(cd3, "logMin", 0.25f);
    applyAxisGearValueWin(cd3, "logMin", 0.5f);
    applyAxisGearValueWin(cd3, "logMax", 0.75f);
    applyAxisGearValueWin(cd4, "logMin", 0.25f);
    ASSERT_TRUE(undoWorkspaceWin()) << "the CD4 run";
    EXPECT_FALSE((*gFlowWs)->logParams.contains("CD4"));
    // The CD3 run is still whole after the first undo: its last move put the maximum at 10 to the
    // power of 0.75 × 4, which is 1000.
    EXPECT_NEAR(logEntry("CD3").at("max"), 1000, 1e-6);
    ASSERT_TRUE(undoWorkspaceWin()) << "the whole CD3 run";
    EXPECT_FALSE(gFlowWs->has_value()) << "back to before the first move";
    // Four moves have left two steps, so a third undo finds nothing.
    EXPECT_FALSE(undoWorkspaceWin());
}

TEST_F(AxisGearPopupsTest, AKeyThatIsNoRowOfThePopupsKindAppliesNothing) {
    // The panel is there so that a render request made by mistake would show up below.
    addPanel(1, 2, 3);
    applyAxisGearValueWin(popup(1, "CD3", "log", 1024), "fjPos", 0.5f);
    applyAxisGearValueWin(popup(1, "CD4", "biex", 1024), "logMax", 0.5f);
    // The key has to be the bare row name; a prefix is not stripped.
    applyAxisGearValueWin(popup(1, "CD4", "biex", 1024), "slider:fjPos", 0.5f);
    // Not even an empty workspace may be created by a refused key.
    EXPECT_FALSE(gFlowWs->has_value());
    EXPECT_FALSE(gWsDirty.get());
    EXPECT_TRUE(gPanelRenderRequestById->empty());
}

TEST_F(AxisGearPopupsTest, HitTestTakesTheTopPopupAndPassesThroughItsEmptyParts) {
    // Both popups lie at the same place, so only their order in the list decides which one is hit.
    const AxisGearPanelState lower = popup(1, "CD3", "log", 1024, 100, 100);
    const AxisGearPanelState upper = popup(2, "CD4", "log", 1024, 100, 100);
    gAxisGearPanels->push_back(lower);
    gAxisGearPanels->push_back(upper);
    // Built with the same values and scale as the popup on the stack, so its hit areas, relative
    // to the popup's corner, tell where to press.
    const AxisGearPopup built = buildAxisGearPopup(upper, axisScaleParamsWin(upper), gAnnotGlyphAtlas.get(), 96);
    ASSERT_GT(built.height, 0);
    const auto close = std::find_if(built.hits.begin(), built.hits.end(), [](const UIHit& h) { return h.id == "close"; });
    ASSERT_NE(close, built.hits.end());

    const auto hit = axisGearHitAtWin(100 + close->x + 1, 100 + close->y + 1);
    ASSERT_TRUE(hit);
    // The index is the position in the list, where the last popup is the top one.
    EXPECT_EQ(hit->index, 1);
    // The area comes back in the popup's own coordinates, not shifted to the window.
    EXPECT_EQ(hit->hit, *close);

    // Only the lower popup is left under a point once the upper one moves off.
    (*gAxisGearPanels)[1].x = 700;
    const auto below = axisGearHitAtWin(100 + close->x + 1, 100 + close->y + 1);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->index, 0);
    EXPECT_EQ(below->hit.id, "close");

    // A point on the upper popup that no area covers reaches the lower one
    // beneath it; here the lower one has nothing there either.
    std::optional<Float2> empty;
    // Walks down the column one pixel from the left edge until no hit area covers the point.
    for (float y = 0; y < built.height && !empty; y += 1)
        if (std::none_of(built.hits.begin(), built.hits.end(), [&](const UIHit& h) { return h.contains(1, y); }))
            empty = Float2(1, y);
    ASSERT_TRUE(empty);
    (*gAxisGearPanels)[1].x = 100;
    EXPECT_FALSE(axisGearHitAtWin(100 + empty->x, 100 + empty->y));
    (*gAxisGearPanels)[0].x = 100 + 1 - close->x - 1;  // the lower popup's close button under that point
    (*gAxisGearPanels)[0].y = 100 + empty->y - close->y - 1;
    // The shifts above put the close button's corner one pixel up and left of the tested point,
    // which therefore lies just inside it.
    const auto through = axisGearHitAtWin(100 + empty->x, 100 + empty->y);
    ASSERT_TRUE(through);
    EXPECT_EQ(through->index, 0);
    EXPECT_EQ(through->hit.id, "close");
}

TEST_F(AxisGearPopupsTest, HitTestIsBoundedByThePopupsWidthAndHeight) {
    const AxisGearPanelState p = popup(1, "CD3", "log", 1024, 50, 60);
    gAxisGearPanels->push_back(p);
    const AxisGearPopup built = buildAxisGearPopup(p, axisScaleParamsWin(p), gAnnotGlyphAtlas.get(), 96);
    EXPECT_FALSE(axisGearHitAtWin(49.9f, 61));
    // 350 is 50 plus the width of 300: the right edge no longer belongs to the popup, and neither
    // does the bottom edge tested next.
    EXPECT_FALSE(axisGearHitAtWin(350, 61));
    EXPECT_FALSE(axisGearHitAtWin(51, 60 + built.height));
    EXPECT_FALSE(axisGearHitAtWin(51, 59.9f));
    gAxisGearPanels->clear();
    EXPECT_FALSE(axisGearHitAtWin(51, 61));
}

TEST_F(AxisGearPopupsTest, ClosingRemovesOnlyThatPopup) {
    gFlowWs = FlowWorkspace();
    (*gFlowWs)->logParams["CD3"] = {{"min", 5}};
    // A copy, so that the comparison after closing can notice a change to the stored scales.
    const AxisParamMap before = (*gFlowWs)->logParams;
    gAxisGearPanels->push_back(popup(1, "CD3", "log", 1024));
    gAxisGearPanels->push_back(popup(2, "CD4", "log", 1024));
    // Shares its channel with popup 1, and both must survive: popups are closed by id, not by
    // channel.
    gAxisGearPanels->push_back(popup(3, "CD3", "biex", 1024));
    closeAxisGearPanelWin(2);
    // An id that no popup has changes nothing.
    closeAxisGearPanelWin(99);
    ASSERT_EQ(gAxisGearPanels->size(), 2u);
    EXPECT_EQ((*gAxisGearPanels)[0].id, 1);
    EXPECT_EQ((*gAxisGearPanels)[1].id, 3);
    EXPECT_EQ((*gFlowWs)->logParams, before);
    // Closing a popup is no change to the document, so it must not mark the workspace as modified.
    EXPECT_FALSE(gWsDirty.get());
}

}  // namespace
