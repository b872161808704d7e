// ctest-labels: layoutops
// Populations dropped on the page, overlays, the legend's series list and
// styles, and per-gate style overrides.

#include <gtest/gtest.h>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/plot/AxisResolver.h"
#include "testsupport/Builders.h"

using namespace layoutdoc_test;

namespace {

using Ids = std::vector<std::string>;

// The file and population ids are derived from the item id, so "t" carries "f-t" and "pop-t". The
// merge test below relies on this to tell which plot a series entry came from.
PlotItem plot(std::string id, std::optional<std::string> graphType, double x, double y, double w = 100,
              double h = 100) {
    PlotItem p = item(id, x, y, w, h);
    p.graphType = std::move(graphType);
    p.fileId = "f-" + id;
    p.popId = "pop-" + id;
    return p;
}

// An entry without a line colour shows as "-", and a plot without a series list gives an empty
// result, so one comparison checks both the number of entries and their colours.
std::vector<std::string> colors(const PlotItem& p) {
    std::vector<std::string> out;
    for (const SeriesEntry& e : p.series.value_or(std::vector<SeriesEntry>{})) out.push_back(e.lineColor.value_or("-"));
    return out;
}

TEST(LayoutDocPlotItems, OverlayClassDecidesWhatMerges) {
    struct Case {
        std::optional<std::string> source, target;
        bool merges;
    };
    // A plot without a graph type merges with a pseudo plot, so it counts as the same class as
    // pseudo and dot. Contour does not merge even with another contour, so equal types alone are
    // not enough.
    const std::vector<Case> cases = {
        {"pseudo", "dot", true}, {std::nullopt, "pseudo", true}, {"hist", "hist", true},
        {"hist", "dot", false},  {"contour", "contour", false},
    };
    for (const Case& c : cases) {
        // The source spans 50 to 150 on both axes, so its centre (100, 100) touches the target's
        // corner in each case. The position thus permits the merge, and only the graph types
        // decide the result.
        LayoutDoc doc({page({}, {plot("t", c.target, 0, 0), plot("s", c.source, 50, 50)})}, 0);
        doc.setSel("s");
        EXPECT_EQ(doc.overlayDroppedPlotItems(false, true), c.merges) << c.source.value_or("-") << " " << c.target.value_or("-");
        // The second argument asks for an undo step. A refused merge must push none even when
        // asked, or undo would gain a step that changes nothing.
        EXPECT_EQ(doc.undoStack().size(), c.merges ? 1u : 0u);
    }
}

TEST(LayoutDocPlotItems, MergingTwoPlotsWithoutSeries) {
    // The source's centre (100, 100) lies exactly on the target's corner.
    LayoutDoc doc({page({}, {plot("t", "dot", 0, 0), plot("s", "pseudo", 90, 90, 20, 20)})}, 0);
    doc.setSel("s");
    ASSERT_TRUE(doc.overlayDroppedPlotItems(false, false));
    // The second argument is false here, so the merge leaves no undo step of its own.
    EXPECT_FALSE(doc.canUndo());
    EXPECT_EQ(itemIds(doc.currentLayout()), Ids{"t"});
    const PlotItem t = *doc.plotItem("t");
    ASSERT_EQ(t.series->size(), 2u);
    // Neither plot had a series list, so the merge writes one entry for the target's own
    // population first and then one for the source. The values differ in colour and in the last
    // number, 0.22 against 0.16.
    EXPECT_EQ((*t.series)[0], (SeriesEntry{"f-t", "pop-t", "#2f6fed", 1.6, "#2f6fed", 0.22, {}}));
    EXPECT_EQ((*t.series)[1], (SeriesEntry{"f-s", "pop-s", "#e8453c", 1.6, "#e8453c", 0.16, {}}));
    // The source id no longer exists after the merge, so the selection has to move to the plot
    // that absorbed it.
    EXPECT_EQ(doc.currentLayout().selSetList(), Ids{"t"});
    EXPECT_EQ(doc.currentLayout().sel, "t");
}

TEST(LayoutDocPlotItems, SeriesOfTheSourceJoinInPaletteColours) {
    PlotItem target = plot("t", "pseudo", 0, 0);
    target.series = std::vector<SeriesEntry>{{"a", {}, {}, {}, {}, {}, {}}, {"b", {}, {}, {}, {}, {}, {}}};
    PlotItem source = plot("s", "pseudo", 10, 10);
    source.series = std::vector<SeriesEntry>{
        {"c", {}, "#000000", {}, {}, {}, {}}, {"d", {}, {}, {}, {}, {}, {}}, {"e", {}, {}, {}, {}, {}, {}}};
    LayoutDoc doc({page({}, {target, source})}, 0);
    // The recorded start (300, 400) differs from the drop position (10, 10), so the check at the
    // end can tell a source that was put back from one that was left where it was dropped.
    doc.dragSnapItems = {{1, "s", 300, 400}};
    doc.setSel("s");
    ASSERT_TRUE(doc.overlayDroppedPlotItems(true, true));
    const PlotItem t = *doc.plotItem("t");
    // The target's own entries stay without a colour. The three that join take the colours for
    // indices 2, 3 and 4, so the "#000000" that "c" brought along is replaced.
    EXPECT_EQ(colors(t), (Ids{"-", "-", "#1aa06d", "#f0a000", "#9b59b6"}));
    EXPECT_EQ((*t.series)[4].fileId, "e");
    // Alt held: the source stays, back where its drag began.
    const PlotItem s = *doc.plotItem("s");
    EXPECT_EQ(s.x, 300);
    EXPECT_EQ(s.y, 400);
}

TEST(LayoutDocPlotItems, TwoDropsOnTwoTargets) {
    LayoutDoc doc({page({}, {plot("t1", "dot", 0, 0), plot("t2", "dot", 500, 0), plot("s1", "dot", 10, 10),
                             plot("s2", "dot", 510, 10)})},
                  0);
    // The centres are (60, 60) for s1 and (560, 60) for s2, so each source lies over its own
    // target. Selecting s2 first makes the merged targets come out as t2, t1, with the last one as
    // sel, while the page order stays t1, t2.
    doc.setSelection({"s2", "s1"}, false);
    ASSERT_TRUE(doc.overlayDroppedPlotItems(false, true));
    EXPECT_EQ(itemIds(doc.currentLayout()), (Ids{"t1", "t2"}));
    EXPECT_EQ(doc.currentLayout().selSetList(), (Ids{"t2", "t1"}));
    EXPECT_EQ(doc.currentLayout().sel, "t1");
}

TEST(LayoutDocPlotItems, DroppedPopulationBecomesAPlot) {
    const std::vector<FCSChannel> channels = {testsupport::channel("FSC-A"), testsupport::channel("SSC-A"),
                                              testsupport::channel("CD3", 1024)};
    FlowWorkspace axes;
    axes.axisTrans["CD3"] = "biex";
    LayoutDoc doc({page({}, {plot("hist", "hist", 400, 400)})}, 0);
    // The new id is the counter plus one, so 4 leads to "L5".
    doc.lid = 4;
    // Channel index 2 is CD3 in the list above. The y channel and graph type are left open so that
    // the defaults are exercised.
    DropPlotConfig config{"sample.fcs", "p1", 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // The plot "hist" is named as the drop target, but the new population defaults to pseudo,
    // which does not merge with hist, so a separate plot is created.
    const std::string id = doc.dropPopulation(config, 50, 60, std::string("hist"), channels, axes);
    EXPECT_EQ(id, "L5");
    const PlotItem p = *doc.plotItem(id);
    // The plot is centred on the drop point and kept on the page: 50 - 230 / 2 = -65 and 60 - 115
    // = -55 both become 0.
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.w, 230);
    EXPECT_EQ(p.h, 230);
    EXPECT_EQ(p.yChan, 1);  // the scatter default
    EXPECT_EQ(p.graphType, "pseudo");
    EXPECT_EQ(p.resolution, 128);
    EXPECT_EQ(p.layoutDpi, 96);
    EXPECT_EQ(p._fname, "sample.fcs");
    EXPECT_EQ(p.xTrans, JSONValue("biex"));
    EXPECT_EQ(p.yTrans, JSONValue("log"));  // scatter height is log unless set
    ASSERT_TRUE(p.xCof && p.xCof->ifObject());
    EXPECT_TRUE(p.xCof->member("cof"));
    EXPECT_EQ(doc.undoStack().size(), 1u);

    // Onto a plot of the same class it becomes a series of that plot.
    config.graphType = "hist";
    // A merge returns the id of the receiving plot instead of a new one. The list then holds the
    // plot's own population and the dropped one, and the drop takes one undo step.
    EXPECT_EQ(doc.dropPopulation(config, 410, 410, std::string("hist"), channels, axes), "hist");
    EXPECT_EQ(doc.plotItem("hist")->series->size(), 2u);
    EXPECT_EQ(doc.undoStack().size(), 2u);

    // A channel outside the list leaves its axis undescribed.
    config.xChan = 9;
    const PlotItem far = *doc.plotItem(doc.dropPopulation(config, 500, 500, std::nullopt, channels, axes));
    EXPECT_FALSE(far.xTrans);
    EXPECT_FALSE(far.xCof);
    // Centred without clamping: 500 - 230 / 2 = 385.
    EXPECT_EQ(far.x, 385);
}

TEST(LayoutDocPlotItems, SeriesListEditing) {
    PlotItem p = plot("p", "dot", 0, 0);
    p.series = std::vector<SeriesEntry>{{"a", {}, {}, {}, {}, {}, {}}};
    LayoutDoc doc({page({}, {p, plot("bare", "dot", 0, 0)})}, 0);
    EXPECT_FALSE(doc.removeSeries("p", 0));   // the last entry stays
    EXPECT_FALSE(doc.moveSeriesUp("p", 0));
    EXPECT_FALSE(doc.moveSeriesDown("bare", 0));
    EXPECT_FALSE(doc.addSeries("missing", "x", {}));
    // None of the four refused edits may leave an undo step.
    EXPECT_FALSE(doc.canUndo());
    ASSERT_TRUE(doc.addSeries("p", "b", std::string("pb")));
    EXPECT_EQ(doc.currentLayout().sel, "p");
    // From here the order goes a, b to b, a, then back to a, b with the move up, and removing
    // index 0 leaves b. Moving down at index 1 is refused because that is the last entry.
    ASSERT_TRUE(doc.moveSeriesDown("p", 0));
    EXPECT_EQ((*doc.plotItem("p")->series)[0].fileId, "b");
    EXPECT_FALSE(doc.moveSeriesDown("p", 1));
    ASSERT_TRUE(doc.moveSeriesUp("p", 1));
    ASSERT_TRUE(doc.removeSeries("p", 0));
    EXPECT_EQ((*doc.plotItem("p")->series)[0].fileId, "b");
    // One step each for the add, the move down, the move up and the removal.
    EXPECT_EQ(doc.undoStack().size(), 4u);
}

TEST(LayoutDocPlotItems, LegendStylesAndGateOverrides) {
    PlotItem p = plot("p", "dot", 0, 0);
    p.series = std::vector<SeriesEntry>{{"a", {}, "#111111", 1.0, {}, {}, {}}};
    LayoutDoc doc({page({}, {p})}, 0);
    doc.pushUndoOncePerEpoch();
    doc.setSeriesStyle("p", 0, std::string("#ff0000"), {}, {}, {});
    // Still the same session, so this second call adds no step. The style setter itself never
    // records one here, so the caller has to do so before it.
    doc.pushUndoOncePerEpoch();
    doc.setSeriesStyle("p", 0, {}, std::string("#00ff00"), 2.5, 0.3);
    doc.setSeriesStyle("p", 1, std::string("#000000"), {}, {}, {});  // out of range
    EXPECT_EQ(doc.undoStack().size(), 1u);
    // Arguments left empty keep what is stored: the line colour from the first call survives the
    // second, which set the other three values.
    EXPECT_EQ((*doc.plotItem("p")->series)[0], (SeriesEntry{"a", {}, "#ff0000", 2.5, "#00ff00", 0.3, {}}));
    // Ending the session lets the next call to pushUndoOncePerEpoch record a step again.
    doc.endSeriesStyleSession();
    doc.pushUndoOncePerEpoch();
    EXPECT_EQ(doc.undoStack().size(), 2u);

    doc.setGateStyleOverride("p", "g1", std::string("#abcdef"), {});
    // The two calls build up one override for g1: the second sets the width and must not drop the
    // colour set by the first.
    doc.setGateStyleOverride("p", "g1", {}, 3.0);
    const GateStyleOverride o = doc.plotItem("p")->gateStyle->at("g1");
    EXPECT_EQ(o.color, "#abcdef");
    EXPECT_EQ(o.lineWidth, 3.0);
    EXPECT_EQ(doc.undoStack().size(), 2u);
}

}  // namespace
