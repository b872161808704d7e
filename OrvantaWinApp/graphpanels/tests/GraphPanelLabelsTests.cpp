// Graph panel labels: the halo ring, placement of gate labels in the plot
// area, the population count label, the overlay of a background build, the
// relabel from cached texts during a gate edit, the population count switch
// and the tooltip texts of the axis scale buttons.

#include <gtest/gtest.h>

#include <cstdlib>

#include "OrvantaWinApp/graphpanels/GraphPanelLabels.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/plot/GateLabelLayout.h"
#include "base/FileIO.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

using panel_test::gate;

// The address serves as the identity of a buffer: a different one means the layer was built anew.
// It is compared and never dereferenced, and a missing buffer gives null.
const GPUResource* handleOf(const std::optional<GPUBuffer>& b) { return b ? b->handle.get() : nullptr; }

// Expected edges are worked out from the measured text rather than from fixed pixel sizes, so they
// hold for whatever font metrics the layout uses.
double widthOf(const PlotLabels::Label& l) { return TextLayout::layout(PlotLabels::textModel(l)).w; }
double heightOf(const PlotLabels::Label& l) { return TextLayout::layout(PlotLabels::textModel(l)).bh; }

// A root gate on channels 0 and 1, the same pair that panel() plots, so x0 to x1 bounds FSC-A and
// y0 to y1 bounds SSC-A.
GateObj rectGate(const std::string& id, double x0, double x1, double y0, double y1) {
    GateObj g = gate(id, std::nullopt, 0, 1, "rect");
    g.geom.x0 = x0;
    g.geom.x1 = x1;
    g.geom.y0 = y0;
    g.geom.y1 = y1;
    return g;
}
// Holds every event of the fixture's samples, or none of them.
GateObj allGate(const std::string& id) { return rectGate(id, -1e6, 1e6, -1e6, 1e6); }
// The FSC-A values of the fixture stay below 1000, so a range starting at 2000 holds no event.
GateObj noneGate(const std::string& id) { return rectGate(id, 2000, 3000, 2000, 3000); }

// Adds one sample of 200 events and the glyph atlas to the panel fixture. Expected overlays are
// rebuilt from the placement functions and compared by glyph count.
class GraphPanelLabelsTest : public panel_test::GraphPanelFixture {
protected:
    // The base fixture has to run first, since the scratch folder, the sample and the backend used
    // here come from it.
    void SetUp() override {
        GraphPanelFixture::SetUp();
        ::setenv("XDG_DATA_HOME", scratch_.path().c_str(), 1);
        gPopCountVisible = false;
        addScatterSample("a.fcs");
        // Fetched through the same backend that the overlays are built with, so an overlay's atlas
        // can be compared with this one by pointer.
        atlas_ = sharedAnnotGlyphAtlas(gBackend);
        ASSERT_TRUE(atlas_);
    }
    // The count switch and the forced language are global and would otherwise leak into the next
    // test. The language override is dropped before the localization is reset.
    void TearDown() override {
        gPopCountVisible = false;
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        GraphPanelFixture::TearDown();
    }
    static GraphPanelState panel(std::optional<std::string> popId = std::nullopt) {
        GraphPanelState p;
        // The id is also the key of this panel's entry in the plot cache.
        p.id = 4;
        p.fileId = "a.fcs";
        p.popId = std::move(popId);
        p.xChan = 0;  // FSC-A, linear
        p.yChan = 1;  // SSC-A, logarithmic
        p.w = 430;
        p.h = 430;
        return p;
    }
    // Taken from the panel without a population and used for panels with one too, since channels
    // and size are the same for both.
    static PanelPlotGeometryWin geometry() {
        auto g = graphPanelPlotRectWin(panel());
        EXPECT_TRUE(g);
        return *g;
    }
    // The workspace is dereferenced here, so a test has to call fileWs or addGate first. 200 is
    // the event total of the sample, which becomes the count when the panel shows no population.
    std::optional<WinTileLabels> overlay(const GraphPanelState& p, bool showPopCount) {
        return buildPanelLabelOverlayWin(panelGateContextWin(p), gBackend, (*gFlowWs)->files["a.fcs"].gates, "a.fcs",
                                         **gFlowWs, p.popId, 200, 3, showPopCount);
    }
    // The expected labels go through the same glyph builder and atlas as the overlay. Equal counts
    // show that the same amount of text was drawn, not where it was drawn, which the placement
    // tests check.
    int64_t glyphsOf(const std::vector<PlotLabels::Label>& labels) {
        return static_cast<int64_t>(buildPlotLabelGlyphs(plotLabelGlyphInputs(labels), *atlas_).size());
    }
    std::shared_ptr<WinAnnotGlyphAtlas> atlas_;
};

TEST_F(GraphPanelLabelsTest, HaloIsARingOfEightOffsetsOfRadiusTwo) {
    // The square root of two: a diagonal step of that much along both axes has length √(2 + 2) =
    // 2, the same as the straight steps.
    const double d = 1.4142135623730951;
    const std::array<std::pair<double, double>, 8> expected{
        {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-d, -d}, {d, -d}, {-d, d}, {d, d}}};
    EXPECT_EQ(gateLabelHaloOffsets(), expected);
    // The same address on both calls means the table is kept and handed out by reference, not
    // built for each call.
    EXPECT_EQ(&gateLabelHaloOffsets(), &gateLabelHaloOffsets());
}

TEST_F(GraphPanelLabelsTest, EachGateLabelIsEightWhiteCopiesThenTheColouredOne) {
    const PanelPlotGeometryWin g = geometry();
    GateObj named = rectGate("g1", 100, 200, 50, 300);
    const std::vector<PlotLabels::Label> labels =
        placeGateLabelsWin({{named, "A 12.5%", "#123456"}}, g.xAxis, g.yAxis, g.plotArea);
    ASSERT_EQ(labels.size(), 9u);
    // Labels are drawn in list order, so the coloured one has to come last or the white copies
    // would cover it.
    const PlotLabels::Label& main = labels.back();
    EXPECT_EQ(main.role, "gatelabel");
    EXPECT_EQ(main.text, "A 12.5%");
    EXPECT_EQ(main.color, "#123456");
    EXPECT_EQ(main.fontPt, 14);
    EXPECT_TRUE(main.bold);
    EXPECT_FALSE(main.box);
    EXPECT_EQ(main.rotate, 0);
    for (size_t i = 0; i < 8; ++i) {
        // Starting from the coloured label makes the comparison cover every field: a white copy
        // may differ in colour and position and in nothing else.
        PlotLabels::Label expected = main;
        expected.color = "#ffffff";
        expected.x = main.x + gateLabelHaloOffsets()[i].first;
        expected.y = main.y + gateLabelHaloOffsets()[i].second;
        EXPECT_EQ(labels[i], expected) << i;
    }

    // A gate without an anchor gets no labels at all.
    GateObj open = gate("g2", std::nullopt, 0, 1, "rect");
    // An empty geometry has no bounds to derive an anchor from, and the halo copies must be
    // dropped along with the label.
    open.geom = GateGeom();
    EXPECT_TRUE(placeGateLabelsWin({{open, "B 1.0%", "#e11"}}, g.xAxis, g.yAxis, g.plotArea).empty());
}

TEST_F(GraphPanelLabelsTest, LabelsStayInsideThePlotAreaHorizontallyAndBelowItsTop) {
    const PanelPlotGeometryWin g = geometry();
    const CGRect& area = g.plotArea;
    // Returns the coloured label, the last of the nine. With an empty result the test fails on the
    // size but goes on with a blank label instead of reading past the end.
    const auto placed = [&](const GateObj& gt, const CGRect& a) {
        const auto labels = placeGateLabelsWin({{gt, "Lymphocytes 12.5%", "#e11"}}, g.xAxis, g.yAxis, a);
        EXPECT_EQ(labels.size(), 9u);
        return labels.empty() ? PlotLabels::Label{} : labels.back();
    };

    // Near the right edge: the label ends exactly on it.
    const PlotLabels::Label right = placed(rectGate("g", 1000, 1020, 50, 300), area);
    // Starting at its anchor the text would run over the edge, so it is shifted left until its end
    // meets the edge.
    EXPECT_DOUBLE_EQ(right.x + widthOf(right), area.origin.x + area.size.width);

    // Wider than the plot area: the left edge wins.
    const CGRect narrow(96.5, 8, 20, 287);
    // The area spans 96.5 to 116.5. Aligning a wider text to the right edge would start it left of
    // 96.5, so the limit on the left has to be applied after the one on the right.
    EXPECT_DOUBLE_EQ(placed(rectGate("g", 1000, 1020, 50, 300), narrow).x, narrow.origin.x);

    // Above its anchor: the label's bottom sits on it...
    const GateObj mid = rectGate("g", 100, 200, 50, 300);
    // The anchor is asked from the layout code itself, so the checks below cover how the label is
    // set against it and not how the anchor is found.
    const auto anchor = GateLabelLayout::anchorCoordinate(mid, g.xAxis, &*g.yAxis, area);
    ASSERT_TRUE(anchor);
    // Makes sure this gate takes the branch with the label above the anchor. Otherwise the bottom
    // edge would be the wrong one to check.
    ASSERT_TRUE(anchor->above);
    const PlotLabels::Label onAnchor = placed(mid, area);
    // y grows downwards, so the bottom of the label is its top plus its height.
    EXPECT_DOUBLE_EQ(onAnchor.y + heightOf(onAnchor), anchor->point.y);
    EXPECT_DOUBLE_EQ(onAnchor.x, anchor->point.x);
    // ...but never above the plot area's top.
    EXPECT_DOUBLE_EQ(placed(rectGate("g", 100, 200, 50, 1e6), area).y, area.origin.y);
}

TEST_F(GraphPanelLabelsTest, PopulationCountSitsInTheTopRightCorner) {
    const CGRect area(96.5, 8, 287, 287);
    const auto label = makePopCountLabelWin("ungated", 200, area);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->role, "popcount");
    EXPECT_EQ(label->text, "ungated: 200");
    EXPECT_EQ(label->fontPt, 15);
    EXPECT_EQ(label->color, "#333333");
    EXPECT_FALSE(label->bold);
    EXPECT_FALSE(label->box);
    // The area ends at 96.5 + 287 = 383.5, so the text ends at 381.5 whatever its length, and it
    // starts at y = 8 + 2 = 10.
    EXPECT_DOUBLE_EQ(label->x, area.origin.x + area.size.width - 2 - widthOf(*label));
    EXPECT_DOUBLE_EQ(label->y, area.origin.y + 2);
}

TEST_F(GraphPanelLabelsTest, OverlayIsAbsentWithNothingToShow) {
    fileWs("a.fcs");  // a flow workspace holding the sample, no gates
    EXPECT_FALSE(overlay(panel(), false)) << "no gates, count hidden";

    // A gate is present and the count is asked for, so the missing plot geometry alone has to be
    // the reason for no overlay.
    PanelGateContextWin noGeometry;
    noGeometry.gates = {allGate("g1")};
    EXPECT_FALSE(buildPanelLabelOverlayWin(noGeometry, gBackend, {}, "a.fcs", FlowWorkspace(), std::nullopt, 200, 3,
                                           true));
    // Without a backend there is nothing to make the glyph buffer with, so the result is empty
    // even with the count asked for.
    EXPECT_FALSE(buildPanelLabelOverlayWin(panelGateContextWin(panel()), nullptr, {}, "a.fcs", FlowWorkspace(),
                                           std::nullopt, 200, 3, true));
}

TEST_F(GraphPanelLabelsTest, OverlayOfAPlotWithoutGatesIsTheCountAlone) {
    fileWs("a.fcs");
    const CGRect area = geometry().plotArea;
    const auto labels = overlay(panel(), true);
    ASSERT_TRUE(labels);
    EXPECT_TRUE(labels->gateTexts.empty());
    EXPECT_EQ(labels->gateParentCount, 200) << "all events: the sample's total";
    EXPECT_EQ(labels->glyphCount, glyphsOf({*makePopCountLabelWin("ungated", 200, area)}));
    EXPECT_TRUE(labels->glyphBuf);
    // Neither gate labels nor the count label have a box, so no box buffer is made at all.
    EXPECT_FALSE(labels->boxBuf);
    EXPECT_EQ(labels->boxCount, 0);
    EXPECT_EQ(labels->atlas, atlas_);
}

TEST_F(GraphPanelLabelsTest, CountLabelNamesThePopulationGateOrUngated) {
    // A population of the events whose FSC-A is below 500.
    int64_t inside = 0;
    // Repeats the fixture's formula for FSC-A to get the expected count on its own: event 13 gives
    // 481 and is counted, event 14 gives 518 and is not.
    for (int e = 0; e < 200; ++e) inside += (e * 37) % 1000 < 500 ? 1 : 0;
    // The values are whole numbers, so an edge at 499.5 falls between two of them and it does not
    // matter whether the edge itself belongs to the gate.
    GateObj half = rectGate("p", -1e6, 499.5, -1e6, 1e6);
    addGate("a.fcs", half);
    const CGRect area = geometry().plotArea;

    const auto unnamed = overlay(panel("p"), true);
    ASSERT_TRUE(unnamed);
    // The count is that of the population shown, not the 200 passed in as the total.
    EXPECT_EQ(unnamed->gateParentCount, inside);
    // A population gate without a name is labelled "ungated" as well, though the number is its
    // own.
    EXPECT_EQ(unnamed->glyphCount, glyphsOf({*makePopCountLabelWin("ungated", inside, area)}));

    (*gFlowWs)->files["a.fcs"].gates["p"].name = "Lymphocytes";
    const auto named = overlay(panel("p"), true);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->glyphCount, glyphsOf({*makePopCountLabelWin("Lymphocytes", inside, area)}));
}

TEST_F(GraphPanelLabelsTest, OverlayTextsNameEachGateWithItsShare) {
    GateObj all = allGate("g1");
    all.name = "All";
    all.color = "#00aa00";
    addGate("a.fcs", all);
    GateObj none = noneGate("g2");
    // With neither name nor colour the text falls back to the gate's id and the colour to "#e11".
    none.color = std::nullopt;
    addGate("a.fcs", none);
    GateObj open = gate("g3", std::nullopt, 0, 1, "rect");  // no anchor: neither label nor text
    open.geom = GateGeom();
    addGate("a.fcs", open);

    const auto labels = overlay(panel(), false);
    ASSERT_TRUE(labels);
    // g1 holds 200 of 200 events and g2 none. A share of zero is written with two decimals, a full
    // one with one.
    const std::vector<GateLabelText> expected = {{"g1", "All 100.0%", "#00aa00"}, {"g2", "g2 0.00%", "#e11"}};
    EXPECT_EQ(labels->gateTexts, expected) << "one text per gate, not nine";
    EXPECT_EQ(labels->gateParentCount, 200);

    const PanelPlotGeometryWin g = geometry();
    const auto placed = placeGateLabelsWin({{all, "All 100.0%", "#00aa00"}, {none, "g2 0.00%", "#e11"}}, g.xAxis,
                                           g.yAxis, g.plotArea);
    // Two gates of nine labels each. g2 is labelled although it holds no event.
    EXPECT_EQ(placed.size(), 18u);
    EXPECT_EQ(labels->glyphCount, glyphsOf(placed));

    // With the count shown it is drawn last, on top.
    std::vector<PlotLabels::Label> withCount = placed;
    withCount.push_back(*makePopCountLabelWin("ungated", 200, g.plotArea));
    EXPECT_EQ(overlay(panel(), true)->glyphCount, glyphsOf(withCount));
}

// Puts a hand-made entry into the plot cache whose texts could not come from a count, so every
// text that is counted again stands out. g2 and g3 share a quadrant set, g1 and g4 stand alone.
class GateRelabelTest : public GraphPanelLabelsTest {
protected:
    void SetUp() override {
        GraphPanelLabelsTest::SetUp();
        GateObj a = allGate("g1");
        a.name = "A";
        addGate("a.fcs", a);
        GateObj q1 = noneGate("g2");
        q1.quadId = "q";
        addGate("a.fcs", q1);
        GateObj q2 = allGate("g3");
        q2.quadId = "q";
        addGate("a.fcs", q2);
        addGate("a.fcs", allGate("g4"));
        gGraphPanels->push_back(panel());

        WinTileLabels cached;
        cached.gateTexts = {{"g1", "stale1", "#e11"}, {"g2", "stale2", "#e11"}, {"g3", "stale3", "#e11"},
                            {"g4", "stale4", "#e11"}};
        // Differs from the sample's real 200 on purpose: a gate holding all events then reads 200
        // / 1000 = 20.0% and not 100.0%, which shows which count was divided by.
        cached.gateParentCount = 1000;  // the cached population count
        // Filler vertices that give the cached layer a buffer whose replacement can be noticed.
        cached.glyphBuf = gBackend->makeBuffer(std::vector<AnnotGlyphVertex>(6));
        cached.glyphCount = 6;
        PanelPlotCacheEntry entry;
        entry.data.pointCount = 77;
        entry.labels = cached;
        (*gPanelPlotCache)[4] = entry;
    }
    // Needs both an entry for panel 4 and labels in it. The reference follows the cache, so
    // texts() copies the strings out for comparing.
    static const WinTileLabels& cachedLabels() { return *gPanelPlotCache->at(4).labels; }
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const GateLabelText& t : cachedLabels().gateTexts) out.push_back(t.text);
        return out;
    }
};

TEST_F(GateRelabelTest, OnlyTheEditedGateAndItsQuadrantSetAreCountedAgain) {
    const GPUResource* before = handleOf(cachedLabels().glyphBuf);
    // g3 was not edited but shares the quadrant set of g2, so its text changes too.
    buildGateLabelsWin(4, std::string("g2"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"stale1", "g2 0.00%", "g3 20.0%", "stale4"}))
        << "shares of the cached count";
    EXPECT_EQ(cachedLabels().gateParentCount, 1000);
    // The glyphs of all labels sit in one buffer, so a single changed text means a new buffer.
    EXPECT_NE(handleOf(cachedLabels().glyphBuf), before);
    EXPECT_EQ(gPanelPlotCache->at(4).data.pointCount, 77) << "the plot data stays";

    // g4 belongs to no quadrant set and is counted alone. The texts of g2 and g3 now come from the
    // cache, where the first call stored them.
    buildGateLabelsWin(4, std::string("g4"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"stale1", "g2 0.00%", "g3 20.0%", "g4 20.0%"}));

    // No gate edited: every text from the cache, the layer drawn anew.
    const GPUResource* edited = handleOf(cachedLabels().glyphBuf);
    buildGateLabelsWin(4);
    EXPECT_EQ(texts(), (std::vector<std::string>{"stale1", "g2 0.00%", "g3 20.0%", "g4 20.0%"}));
    EXPECT_NE(handleOf(cachedLabels().glyphBuf), edited);
}

TEST_F(GateRelabelTest, CountLabelKeepsTheCachedCount) {
    gPopCountVisible = true;
    buildGateLabelsWin(4);
    const PanelPlotGeometryWin g = geometry();
    // The expected labels pair the stale cached texts with the gates as they stand in the
    // workspace, because with no gate edited nothing is counted.
    std::vector<GateLabelEntryWin> entries;
    for (const GateLabelText& t : cachedLabels().gateTexts)
        entries.push_back({(*gFlowWs)->files["a.fcs"].gates.at(t.gateId), t.text, t.color});
    std::vector<PlotLabels::Label> expected = placeGateLabelsWin(entries, g.xAxis, g.yAxis, g.plotArea);
    // The count is the cached 1000, not the 200 events of the sample, and its label comes after
    // those of the gates.
    expected.push_back(*makePopCountLabelWin("ungated", 1000, g.plotArea));
    EXPECT_EQ(cachedLabels().glyphCount, glyphsOf(expected));
}

TEST_F(GateRelabelTest, WithoutCachedTextsForThePlotNothingChanges) {
    gPopCountVisible = true;
    WinTileLabels& cached = *(*gPanelPlotCache)[4].labels;
    // The one cached text belongs to a gate that this plot does not have, so no text is left to
    // place.
    cached.gateTexts = {{"gone", "x 1.0%", "#e11"}};
    const GPUResource* before = handleOf(cached.glyphBuf);
    buildGateLabelsWin(4, std::string("g1"));
    EXPECT_EQ(handleOf(cachedLabels().glyphBuf), before) << "not even the count label";
    EXPECT_EQ(cachedLabels().gateTexts.size(), 1u);

    (*gPanelPlotCache)[4].labels->gateTexts.clear();
    // An empty list of texts ends the same way as a list without a match: the old layer stays,
    // even for an edited gate that does exist.
    buildGateLabelsWin(4, std::string("g1"));
    EXPECT_EQ(handleOf(cachedLabels().glyphBuf), before);

    // No cached labels, or no entry: nothing is made.
    (*gPanelPlotCache)[4].labels.reset();
    buildGateLabelsWin(4);
    // Relabelling refreshes a layer that is there and does not make the first one.
    EXPECT_FALSE(gPanelPlotCache->at(4).labels);
    gPanelPlotCache->clear();
    buildGateLabelsWin(4);
    // Looking the panel up must not leave an empty entry behind.
    EXPECT_TRUE(gPanelPlotCache->empty());
}

TEST_F(GraphPanelLabelsTest, PopulationGateNameNeedsEveryStep) {
    GateObj named = allGate("g1");
    named.name = "CD4+";
    addGate("a.fcs", named);
    addGate("a.fcs", allGate("g2"));
    // A name comes back when an id is given, the workspace has the panel's sample, the sample has
    // the gate and the gate has a name. The checks below break these one at a time.
    EXPECT_EQ(populationGateNameWin("g1", panel()), std::optional<std::string>("CD4+"));
    EXPECT_FALSE(populationGateNameWin("g2", panel())) << "unnamed";
    EXPECT_FALSE(populationGateNameWin("nope", panel()));
    EXPECT_FALSE(populationGateNameWin(std::nullopt, panel()));
    GraphPanelState other = panel();
    // The gate exists in a.fcs, but the lookup goes by the panel's own sample.
    other.fileId = "b.fcs";
    EXPECT_FALSE(populationGateNameWin("g1", other));
    gFlowWs = std::nullopt;
    EXPECT_FALSE(populationGateNameWin("g1", panel()));
}

TEST_F(GraphPanelLabelsTest, CountSwitchFlipsAndStoresOnlyOnItsCommand) {
    // Reads the file anew on each call and gives nothing while it does not exist. The path lies in
    // the scratch folder because SetUp points XDG_DATA_HOME there.
    const auto stored = [&] { return base::readFile(scratch_.path() / "Orvanta" / "workspace_popcount_visible.txt"); };
    // Any other command must leave the switch alone and not even create the file.
    togglePopCountVisibleWin(6851);
    EXPECT_FALSE(gPopCountVisible);
    EXPECT_FALSE(stored());

    togglePopCountVisibleWin(6850);
    EXPECT_TRUE(gPopCountVisible);
    EXPECT_EQ(stored(), std::optional<std::string>("1"));
    togglePopCountVisibleWin(6850);
    EXPECT_FALSE(gPopCountVisible);
    // Switching off writes "0" and does not remove the file, so a stored choice differs from none.
    EXPECT_EQ(stored(), std::optional<std::string>("0"));
}

TEST_F(GraphPanelLabelsTest, CountSwitchRebuildsEveryOpenPanel) {
    gHeadlessMode = true;
    fileWs("a.fcs");
    gGraphPanels->push_back(panel());
    GraphPanelState second = panel();
    // A second id gives the panel a cache entry of its own. With the same id both would share one.
    second.id = 5;
    gGraphPanels->push_back(second);

    // Neither panel was built before, so the entries checked next come from the switch itself.
    togglePopCountVisibleWin(6850);
    for (int64_t id : {4, 5}) {
        ASSERT_TRUE(gPanelPlotCache->count(id)) << id;
        ASSERT_TRUE(gPanelPlotCache->at(id).labels) << "the count label alone";
        EXPECT_EQ(gPanelPlotCache->at(id).labels->gateParentCount, 200);
    }
    togglePopCountVisibleWin(6850);
    // The entry stays in the cache, as at() needs it, while its label layer is gone altogether and
    // not merely empty.
    EXPECT_FALSE(gPanelPlotCache->at(4).labels) << "hidden again: no gates, no layer";
}

TEST_F(GraphPanelLabelsTest, GearTipsDescribeLogAndBiexScales) {
    AppLocalizationConfig::forceJapanese = true;
    // Reset after the language is forced, so that no texts loaded earlier for another language are
    // used.
    AppLocalization::resetForTesting();
    EXPECT_FALSE(axisGearTipTextWin("FSC-A", "linear", 1024));
    EXPECT_FALSE(axisGearTipTextWin("CD3", "Log", 1024)) << "kinds compare as whole strings";
    // The lower end 1 is written as 10⁰, while 1024 is no whole power of ten and is shortened to
    // 1K.
    EXPECT_EQ(axisGearTipTextWin("CD3", "log", 1024), std::optional<std::string>("Log設定: 10⁰〜1K"))
        << "no stored parameters: 1 to the channel range";

    gFlowWs = FlowWorkspace();
    (*gFlowWs)->logParams["CD3"] = {{"min", 10}, {"max", 100000}};
    (*gFlowWs)->biexParams["CD3"] = {{"fjPos", 3.25}};
    // The stored range replaces both defaults: 10 becomes 10¹ and 100000 becomes 10⁵, and the 1024
    // passed in no longer shows.
    EXPECT_EQ(axisGearTipTextWin("CD3", "log", 1024), std::optional<std::string>("Log設定: 10¹〜10⁵"));
    // The same channel has parameters for both scales, and the kind passed in decides which set is
    // read.
    EXPECT_EQ(axisGearTipTextWin("CD3", "biex", 1024),
              std::optional<std::string>("Biex設定: Positive Decades 3.25"));
}

}  // namespace
