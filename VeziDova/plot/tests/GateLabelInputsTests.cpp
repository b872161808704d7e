// ctest-labels: gating
#include "VeziDova/plot/GateLabelInputs.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/fcs/MetalEventStore.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/GateLabelPlacement.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "testsupport/Builders.h"

namespace {

using testsupport::box;
using testsupport::channel;
using testsupport::gate;

using PlotLabels::ResolvedLabelInputs;

// Reduces the inputs to gate ids in their original order, so the assertions check the selection
// and its order together. The overload below does the same for statistic inputs.
std::vector<std::string> ids(const std::vector<PlotLabels::GateNameInput>& inputs) {
    std::vector<std::string> out;
    for (const auto& in : inputs) out.push_back(in.gid);
    return out;
}

std::vector<std::string> ids(const std::vector<PlotLabels::GateStatInput>& inputs) {
    std::vector<std::string> out;
    for (const auto& in : inputs) out.push_back(in.gid);
    return out;
}

// A role such as "gname_r1" holds both the kind of label and the gate id, so one list of strings
// shows which labels were built and in what order.
std::vector<std::string> roles(const std::vector<PlotLabels::Label>& labels) {
    std::vector<std::string> out;
    for (const auto& l : labels) out.push_back(l.role);
    return out;
}

// Ten events: FL1-A = 50, 150, … 950; Y = 1000 - FL1-A; Z = 1 … 10, all on
// linear axes 0 … 1000, in a store of the test's own.
class GateLabelInputsTest : public ::testing::Test {
protected:
    // Also the divisor of the percentages: each event is 10% of the sample.
    static constexpr int64_t kTotal = 10;
    // The file name label is expected to read "T1" for this key, and the same key is used for the
    // columns in the event store.
    const std::string key = "Exp_T1.fcs";

    std::vector<FCSChannel> channels = {channel("FL1-A", 1000), channel("Y", 1000), channel("Z", 1000)};
    FlowWorkspace workspace;
    FileWs fileWs;
    // Shared with the store declared next, so a test that clears or replaces columns here changes
    // what the store reads. The order of the two members matters, since members are initialised in
    // order of declaration and the store is built from this pointer.
    std::shared_ptr<MetalEventStore> events = std::make_shared<MetalEventStore>();
    NativeFcsStore store{events};

    // Every channel gets the same linear range, 0 … 1000, so display positions are data values
    // divided by 1000. gateOrder is filled in the order of the calls below, and the expected id
    // lists follow it.
    void SetUp() override {
        for (const auto& c : channels) {
            workspace.axisTrans[c.name] = "linear";
            workspace.linParams[c.name] = {{"min", 0}, {"max", 1000}};
        }
        std::vector<float> x, y, z;
        for (int i = 0; i < kTotal; ++i) {
            x.push_back(50.0f + 100.0f * static_cast<float>(i));
            y.push_back(1000.0f - x.back());
            z.push_back(static_cast<float>(i + 1));
        }
        setColumn(0, x);
        setColumn(1, y);
        setColumn(2, z);

        addGate(gate("r1", "rect", 0, 1, box(0, 500, 0, 1000)));                   // 5 events
        fileWs.gateOrder.push_back("ghost");                                       // no such gate
        addGate(gate("r2", "rect", 0, 1, box(0, 200, 0, 1000), "r1"));            // 2 of r1's 5
        addGate(gate("sw", "rect", 1, 0, box(0, 1000, 0, 1000)));                 // swapped axes
        addGate(gate("q1", "quad", 0, 1, box(-1e12, 500, 500, 1e12)));           // 5 events
        // A range keeps just its x bounds. The events at 50, 150 and 250 lie within 0 … 300.
        addGate(gate("rg", "range", 0, std::nullopt, box(0, 300, {}, {})));       // 3 events
        // The upper half from 500 on, which takes the events at 550 … 950.
        GateGeom half;
        half.c = 500;
        half.side = "hi";
        addGate(gate("bs", "bisector", 0, std::nullopt, half));                  // 5 events
        addGate(gate("one", "rect", 0, std::nullopt, box(0, 100, {}, {})));      // 1 event
    }

    // Also called by tests to put a shorter or different column in place of the one from SetUp.
    // The length is not tied to kTotal.
    void setColumn(int64_t ch, std::vector<float> values) {
        events->insert(key, 0, ch, std::make_shared<const base::FloatColumn>(values.begin(), values.end()));
    }
    // The id is copied into gateOrder first and is read again as the map key before the assignment
    // moves the gate's contents away. Moving g any earlier would file it under an emptied id.
    void addGate(GateObj g) {
        g.name = g.id + " name";
        fileWs.gateOrder.push_back(g.id);
        fileWs.gates[g.id] = std::move(g);
    }

    // A dot plot of Y against FL1-A showing the whole sample, with no label option switched on.
    // Tests add just the options they are about, and statistic lines carry their captions because
    // statNumOnly is false.
    static PlotItem dotItem() {
        PlotItem item;
        item.xChan = 0;
        item.yChan = 1;
        item.graphType = "dot";
        item.statNumOnly = false;
        return item;
    }
    // total is separate from the column lengths so that a test can claim more events than there
    // are values.
    std::optional<ResolvedLabelInputs> resolve(const PlotItem& item, int64_t total = kTotal) {
        return PlotLabels::resolveLabelInputs(item, workspace, fileWs, channels, key, 0, total, store);
    }
    // Builds an axis from the fixture's own settings, giving the geometry test something to
    // compare against that did not pass through resolveLabelInputs.
    std::optional<PlotAxis> axis(int64_t i) const {
        return PlotPayloadBuilder::axisForChannel(i, channels, workspace.axisTrans, workspace.biexParams,
                                                  workspace.logParams, workspace.linParams);
    }
};

TEST_F(GateLabelInputsTest, NothingWantedOrNoXAxisGivesNoInputs) {
    PlotItem item = dotItem();
    // No names and no statistics are asked for, so there is nothing to resolve even though the
    // channels are valid.
    EXPECT_FALSE(resolve(item));
    EXPECT_FALSE(PlotLabels::resolveEstimatedLabelInputs(item, workspace, fileWs, channels));

    // From here on names are wanted, so an empty result can be due to the x channel alone. There
    // are three channels, so -1 and 3 lie just outside the valid indices on either side.
    item.showGateNames = true;
    for (int64_t x : {-1, 3}) {
        item.xChan = x;
        EXPECT_FALSE(resolve(item)) << x;
        EXPECT_FALSE(PlotLabels::resolveEstimatedLabelInputs(item, workspace, fileWs, channels)) << x;
    }
    // An unset x channel is channel 0 here, though it gets no axis labels.
    item.xChan.reset();
    const auto inputs = resolve(item);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(ids(inputs->gnameInputs), (std::vector<std::string>{"r1", "q1"}));
    // The labels for the axes and the file name are absent, and only the gate names remain.
    EXPECT_EQ(roles(PlotLabels::buildLabels(item, channels, key, inputs)),
              (std::vector<std::string>{"gname_r1", "gname_q1"}));
}

// A gate is a candidate when its parent is the displayed population and its channels and kind fit
// the plot. On the plain dot plot "r2" drops out by its parent, "sw" by its swapped channels and
// "rg", "bs" and "one" for having no y channel.
TEST_F(GateLabelInputsTest, CandidatesTable) {
    struct Case {
        std::string graphType;
        std::optional<int64_t> yChan;
        std::optional<std::string> popId;
        std::vector<std::string> names;
        bool hasY;
    };
    // A histogram ignores yChan and takes the range and the bisector but not the one-parameter
    // rectangle, which goes to a dot plot without y. Channel 7 does not exist, so there is no y
    // axis and no candidate, yet the inputs themselves are still returned.
    const Case cases[] = {
        {"dot", 1, std::nullopt, {"r1", "q1"}, true},
        {"hist", 1, std::nullopt, {"rg", "bs"}, false},
        {"dot", std::nullopt, std::nullopt, {"one"}, false},
        {"dot", 7, std::nullopt, {}, false},
        {"dot", 1, "r1", {"r2"}, true},
        {"dot", 1, "ghost", {}, true},
    };
    for (const Case& c : cases) {
        PlotItem item = dotItem();
        item.graphType = c.graphType;
        item.yChan = c.yChan;
        item.popId = c.popId;
        item.showGateNames = true;
        const auto inputs = resolve(item);
        ASSERT_TRUE(inputs) << c.graphType;
        EXPECT_EQ(ids(inputs->gnameInputs), c.names) << c.graphType;
        EXPECT_EQ(inputs->ty.has_value(), c.hasY) << c.graphType;
        EXPECT_TRUE(inputs->gstatInputs.empty());
        EXPECT_FALSE(inputs->allStatLines);
    }
}

TEST_F(GateLabelInputsTest, NameInputsCarryTheGeometryInTheGatesOwnAxes) {
    PlotItem item = dotItem();
    item.showGateNames = true;
    const auto inputs = resolve(item);
    ASSERT_TRUE(inputs);
    ASSERT_EQ(inputs->gnameInputs.size(), 2u);
    const auto& r1 = inputs->gnameInputs[0];
    // The input carries the whole gate, not just its id, so the label code can work from it
    // without another lookup.
    EXPECT_EQ(r1.gate, fileWs.gates.at("r1"));
    EXPECT_TRUE(jsonObjectEquals(r1.geom, PlotPayloadBuilder::gateGeometry(r1.gate, axis(0), axis(1))));
    // On the 0 … 1000 range 500 is halfway and 250 a quarter, which confirms that tx and ty are
    // the plot's own axes.
    EXPECT_DOUBLE_EQ(inputs->tx.toDisp(500), 0.5);
    EXPECT_DOUBLE_EQ(inputs->ty->toDisp(250), 0.25);
}

TEST_F(GateLabelInputsTest, StatisticLinesTable) {
    struct Case {
        std::optional<std::string> popId;
        std::optional<std::string> mfiAxis;
        std::string graphType;
        std::vector<std::string> gates;
        std::vector<std::vector<std::string>> lines;
    };
    // "r1" and "q1" hold the same five events, FL1-A 50 … 450, with median 250; their Y values are
    // 950 … 550, with median 750. With "r1" displayed, "r2" has two of its five events, hence
    // 40.0% and (50 + 150) / 2 = 100.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "dot", {"r1", "q1"},
         {{"50.0%", "Median FL1-A  250"}, {"50.0%", "Median FL1-A  250"}}},
        {std::nullopt, "y", "dot", {"r1", "q1"}, {{"50.0%", "Median Y  750"}, {"50.0%", "Median Y  750"}}},
        // On a histogram the statistics stay on the x channel.
        {std::nullopt, "y", "hist", {"rg", "bs"}, {{"30.0%", "Median FL1-A  150"}, {"50.0%", "Median FL1-A  750"}}},
        // Shares of the displayed population, not of the sample.
        {"r1", std::nullopt, "dot", {"r2"}, {{"40.0%", "Median FL1-A  100"}}},
    };
    for (const Case& c : cases) {
        PlotItem item = dotItem();
        item.popId = c.popId;
        item.mfiAxis = c.mfiAxis;
        item.graphType = c.graphType;
        item.showPct = true;
        item.showMedianStat = true;
        const auto inputs = resolve(item);
        ASSERT_TRUE(inputs);
        EXPECT_TRUE(inputs->gnameInputs.empty());
        // The whole-population lines are a substitute for missing candidates, so they must be
        // absent when there are some.
        EXPECT_FALSE(inputs->allStatLines);
        ASSERT_EQ(ids(inputs->gstatInputs), c.gates);
        for (size_t i = 0; i < c.gates.size(); ++i) EXPECT_EQ(inputs->gstatInputs[i].lines, c.lines[i]) << c.gates[i];
    }
}

TEST_F(GateLabelInputsTest, WithoutCandidatesTheWholePopulationGetsTheLines) {
    PlotItem item = dotItem();
    item.showPct = true;
    item.showMFI = true;
    // Leaves out the caption, so the second line is the bare number.
    item.statNumOnly = true;
    // No gate is drawn on (Z, Y); "ghost" names no gate, so every event shows.
    for (const auto& [x, popId] : {std::pair<int64_t, std::optional<std::string>>{2, std::nullopt},
                                   std::pair<int64_t, std::optional<std::string>>{2, "ghost"}}) {
        item.xChan = x;
        item.popId = popId;
        const auto inputs = resolve(item);
        ASSERT_TRUE(inputs);
        EXPECT_TRUE(inputs->gstatInputs.empty());
        ASSERT_TRUE(inputs->allStatLines);
        // Median of 1 … 10 is 5.5, kept to three significant digits.
        EXPECT_EQ(*inputs->allStatLines, (std::vector<std::string>{"100.0%", "5.50"}));
    }

    // A population gated to nothing reads 0.00%, and has no median.
    addGate(gate("none", "rect", 0, 1, box(2000, 3000, 0, 1000)));
    item.xChan = 2;
    item.popId = "none";
    const auto empty = resolve(item);
    ASSERT_TRUE(empty && empty->allStatLines);
    EXPECT_EQ(*empty->allStatLines, (std::vector<std::string>{"0.00%", "-"}));
}

TEST_F(GateLabelInputsTest, UnreadableColumnsDropOnlyTheStatistics) {
    PlotItem item = dotItem();
    item.showGateNames = true;
    item.showPct = true;

    // The candidates' x column is gone: no statistic input for any of them,
    // and no whole-population block in their place.
    events->removeAll();
    // Only Y is put back. Without FL1-A neither "r1" nor "q1" can be evaluated, and their
    // statistics cannot be taken over Y alone.
    setColumn(1, std::vector<float>(kTotal, 1.0f));
    auto inputs = resolve(item);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(ids(inputs->gnameInputs), (std::vector<std::string>{"r1", "q1"}));
    EXPECT_TRUE(inputs->gstatInputs.empty());
    EXPECT_FALSE(inputs->allStatLines);
    // Names depend on gate geometry and not on events, so these labels are still built in full.
    EXPECT_EQ(roles(PlotLabels::buildLabels(item, channels, key, inputs)),
              (std::vector<std::string>{"xlab", "ylab", "fname", "gname_r1", "gname_q1"}));

    // The population itself cannot be gated: names only.
    item.popId = "r1";
    inputs = resolve(item);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(ids(inputs->gnameInputs), (std::vector<std::string>{"r2"}));
    EXPECT_TRUE(inputs->gstatInputs.empty());
    EXPECT_FALSE(inputs->allStatLines);
}

TEST_F(GateLabelInputsTest, ColumnsShorterThanTheEventCountAreNeverReadPast) {
    PlotItem item = dotItem();
    item.showPct = true;
    item.showMedianStat = true;
    // Twice as many events as any column holds; the missing ones lie in no gate.
    auto inputs = resolve(item, 2 * kTotal);
    ASSERT_TRUE(inputs);
    ASSERT_EQ(ids(inputs->gstatInputs), (std::vector<std::string>{"r1", "q1"}));
    EXPECT_EQ(inputs->gstatInputs[0].lines, (std::vector<std::string>{"25.0%", "Median FL1-A  250"}));

    // Only the first three x values are there.
    setColumn(0, {50, 150, 250});
    inputs = resolve(item);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->gstatInputs[0].lines, (std::vector<std::string>{"30.0%", "Median FL1-A  150"}));

    item.xChan = 2;  // no candidates: the whole population over the short column
    setColumn(2, {4, 8});
    inputs = resolve(item);
    ASSERT_TRUE(inputs && inputs->allStatLines);
    // No gate is applied, so all ten events count as shown and the share stays at 100.0%. The
    // median uses the two values present, (4 + 8) / 2 = 6.
    EXPECT_EQ(*inputs->allStatLines, (std::vector<std::string>{"100.0%", "Median Z  6.00"}));
}

TEST_F(GateLabelInputsTest, LoopingParentsGiveNamesButNoStatistics) {
    // Each gate names the other as its parent, so a walk up the chain never reaches the top and
    // has to be stopped. Both boxes would hold all the events, so the missing statistics are due
    // to the loop.
    addGate(gate("a", "rect", 0, 1, box(0, 1000, 0, 1000), "b"));
    addGate(gate("b", "rect", 0, 1, box(0, 1000, 0, 1000), "a"));
    PlotItem item = dotItem();
    item.popId = "a";
    item.showGateNames = true;
    item.showPct = true;
    const auto inputs = resolve(item);
    ASSERT_TRUE(inputs);
    // Finding the children of "a" looks one step along the parent link, so the loop does not
    // disturb it.
    EXPECT_EQ(ids(inputs->gnameInputs), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(inputs->gstatInputs.empty());
    EXPECT_FALSE(inputs->allStatLines);
}

TEST(GateLabelInputsStatChannel, Table) {
    struct Case {
        std::optional<std::string> mfiAxis, graphType;
        std::optional<int64_t> xChan, yChan;
        int64_t expected;
    };
    // The y channel is used when mfiAxis is "y", the plot is not a histogram and a y channel is
    // set. In the other cases the x channel is used, or 0 if that is unset too. A missing graph
    // type does not count as a histogram.
    const Case cases[] = {
        {"y", "dot", 0, 1, 1},
        {"y", std::nullopt, 1, 2, 2},
        {"y", "hist", 0, 1, 0},
        {"y", "dot", 3, std::nullopt, 3},
        {"x", "dot", 2, 1, 2},
        {std::nullopt, "dot", 2, 1, 2},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0},
        {"y", "dot", std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        PlotItem item;
        item.mfiAxis = c.mfiAxis;
        item.graphType = c.graphType;
        item.xChan = c.xChan;
        item.yChan = c.yChan;
        EXPECT_EQ(PlotLabels::statChannel(item), c.expected);
    }
}

// The estimate has to stand in for real labels before any statistic is known. The quad gets wide
// placeholder texts, while other gates and the whole population get one empty string for each line
// wanted, so the number of lines is still right.
TEST_F(GateLabelInputsTest, EstimatedInputsTable) {
    struct Case {
        bool numOnly;
        int64_t xChan;  // 2: no candidate
        std::vector<std::string> quadLines, otherLines;
        std::optional<std::vector<std::string>> all;
    };
    const Case cases[] = {
        {false, 0, {"100.0%", "Median FL1-A  -99999999"}, {"", ""}, std::nullopt},
        {true, 0, {"100.0%", "-99999999"}, {"", ""}, std::nullopt},
        {false, 2, {}, {}, std::vector<std::string>{"", ""}},
    };
    events->removeAll();  // the estimate never reads an event
    for (const Case& c : cases) {
        PlotItem item = dotItem();
        item.xChan = c.xChan;
        item.showPct = true;
        item.showMedianStat = true;
        item.statNumOnly = c.numOnly;
        const auto inputs = PlotLabels::resolveEstimatedLabelInputs(item, workspace, fileWs, channels);
        ASSERT_TRUE(inputs);
        EXPECT_EQ(inputs->allStatLines, c.all);
        if (c.all) {
            EXPECT_TRUE(inputs->gstatInputs.empty());
            // Without candidates gstatInputs is empty, and the indexing below would read past its
            // end.
            continue;
        }
        ASSERT_EQ(ids(inputs->gstatInputs), (std::vector<std::string>{"r1", "q1"}));
        EXPECT_EQ(inputs->gstatInputs[0].lines, c.otherLines);
        EXPECT_EQ(inputs->gstatInputs[1].lines, c.quadLines);
    }
    // Still zero after the loop, so the estimates did not bring any column into the store.
    EXPECT_EQ(events->columnCount(), 0u);

    // Names alone: no statistic inputs of any kind.
    PlotItem names = dotItem();
    names.showGateNames = true;
    const auto inputs = PlotLabels::resolveEstimatedLabelInputs(names, workspace, fileWs, channels);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(ids(inputs->gnameInputs), (std::vector<std::string>{"r1", "q1"}));
    EXPECT_TRUE(inputs->gstatInputs.empty());
    EXPECT_FALSE(inputs->allStatLines);
}

TEST_F(GateLabelInputsTest, RealAndEstimatedLabelsShareTheirAnchors) {
    PlotItem item = dotItem();
    // The plot is given a size because this test compares label positions, which the tests on
    // inputs alone do not need.
    item.w = 400;
    item.h = 300;
    item.showGateNames = true;
    item.showPct = true;
    item.showMFI = true;
    const auto real = PlotLabels::labelsForPlot(item, workspace, fileWs, channels, key, 0, kTotal, store);
    EXPECT_EQ(roles(real),
              (std::vector<std::string>{"xlab", "ylab", "fname", "gname_r1", "gname_q1", "gstat_r1", "gstat_q1"}));
    EXPECT_EQ(real[2].text, "T1");
    // The statistic lines of a gate are joined by line breaks into one label.
    EXPECT_EQ(real[5].text, "50.0%\nMFI FL1-A  250");

    const auto estimated = PlotLabels::estimatedLabels(item, workspace, fileWs, channels, key);
    ASSERT_EQ(roles(estimated), roles(real));
    // The first five labels contain no statistics, so the estimate must match them entirely. Index
    // 6 is the quad's statistic label, where only the text may differ; a change in its place would
    // make the label jump when the real numbers arrive.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(estimated[i], real[i]) << real[i].role;
    // Same corner of the plot area, with a wider placeholder text.
    EXPECT_EQ(estimated[6].x, real[6].x);
    EXPECT_EQ(estimated[6].y, real[6].y);
    EXPECT_EQ(estimated[6].text, "100.0%\nMFI FL1-A  -99999999");
}

}  // namespace
