// The legend panel as the layout window hosts it: which items open one, hit
// testing through the panel's background, the list edits and style edits on
// the layout document with their undo grouping, the slider drag, the colour
// picker on a swatch and the title drag.

#include "OrvantaWinApp/panels/LegendHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/panels/tests/PanelHostTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

// The series are named s0.fcs, s1.fcs and so on by their starting index, so a test can follow one
// of them through reordering.
PlotItem overlay(const std::string& id, const std::string& type, size_t n) {
    PlotItem p = layoutdoc_test::item(id, 10, 10, 200, 180);
    p.graphType = type;
    p.fileId = "a.fcs";
    std::vector<SeriesEntry> series(n);
    for (size_t i = 0; i < n; ++i) series[i].fileId = "s" + std::to_string(i) + ".fcs";
    p.series = series;
    return p;
}

class LegendHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test continues
        // without its scratch directory.
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        resetDocumentsForTesting();
        resetLegendPanelIdsForTesting();
        resetHoverTipStateForTesting();
        // hitOf() builds its panel at 96 dpi too. The two must agree, or the computed points would
        // miss the areas the window tests against.
        gSystemDpi = 96;
        // The picker takes only presses here; the legend keeps its own drags.
        host = panelhost_test::createHostWindow(
            u"LegendHost",
            {panelhost_test::panel(colorPickerLButtonDownWin, nullptr, nullptr),
             panelhost_test::panel(legendPanelMouseDownWin, legendPanelMouseMoveWin, legendPanelMouseUpWin)},
            1000, 700,
            [](HWND h, UINT m, WPARAM w, LPARAM, LRESULT&) { return m == WM_TIMER && hoverTipTimerWin(h, w); });
        // One page holds each case for opening: histograms with two series and with one, a dot
        // plot with three, and a density plot with two.
        gLayoutDoc = LayoutDoc::make({layoutdoc_test::page({}, {overlay("h2", "hist", 2), overlay("h1", "hist", 1),
                                                                overlay("d3", "dot", 3),
                                                                overlay("c2", "density", 2)})},
                                     0);
    }
    void TearDown() override {
        resetDocumentsForTesting();
        resetHoverTipStateForTesting();
    }

    // Returns a copy, so call it again after an edit. The item must exist and have series.
    static std::vector<SeriesEntry> series(const std::string& id) { return *gLayoutDoc.get()->plotItem(id)->series; }
    static size_t undoDepth() { return gLayoutDoc.get()->undoStack().size(); }
    // Needs an open panel, since back() on an empty list is undefined.
    static const LegendPanelState& panel() { return gLegendPanels->back(); }
    // Rebuilds the panel from its present state and series, so the area found reflects earlier
    // edits. Its coordinates are relative to the panel; at() adds the panel's position.
    static UIHit hitOf(const std::string& id) {
        const auto entry = plotItemSeriesWin(panel().itemId);
        const LegendPanel built = buildLegendPanel(panel(), entry->first, entry->second, nullptr, nullptr, 96);
        for (const UIHit& h : built.hits)
            if (h.id == id) return h;
        // This failure does not stop the test; the caller goes on with an empty hit.
        ADD_FAILURE() << "no hit " << id;
        return {};
    }
    // Window point at a fraction of the hit area.
    static POINT at(const std::string& id, float fx = 0.5f, float fy = 0.5f) {
        const UIHit h = hitOf(id);
        return POINT{static_cast<LONG>(panel().x + h.x + h.w * fx), static_cast<LONG>(panel().y + h.y + h.h * fy)};
    }
    // The point is worked out anew for each click, because removing or moving a series can shift
    // the buttons. Pumping until idle lets the click take effect before the caller checks
    // anything.
    void click(const std::string& id) {
        const POINT p = at(id);
        driver.click(host, p.x, p.y);
        driver.pumpUntilIdle();
    }

    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"legendhost"};
    HWND host = nullptr;
};

}  // namespace

TEST_F(LegendHostTest, OnlyOverlaysOfHistogramsAndDotPlotsOpenAPanel) {
    openLegendPanelWin("h1");  // one series
    openLegendPanelWin("c2");  // density plots have no legend
    openLegendPanelWin("missing");
    EXPECT_TRUE(gLegendPanels->empty());

    openLegendPanelWin("h2");
    ASSERT_EQ(gLegendPanels->size(), 1u);
    EXPECT_EQ(panel(), (LegendPanelState{0, "h2", 400, 80}));
    openLegendPanelWin("d3");  // replaces the first
    ASSERT_EQ(gLegendPanels->size(), 1u);
    EXPECT_EQ(panel(), (LegendPanelState{1, "d3", 400, 80}));
    // Ids are not reused: the replaced panel had 0 and the present one has 1, so the next is 2.
    EXPECT_EQ(nextLegendPanelIdWin(), 2);

    closeLegendPanelsWin();
    EXPECT_TRUE(gLegendPanels->empty());
}

TEST_F(LegendHostTest, HitsGoThroughTheBackgroundAndSkipPanelsWithoutSeries) {
    openLegendPanelWin("h2");
    const UIHit close = hitOf("close");
    // The hit test takes window coordinates, so the panel's opening position of 400, 80 is added
    // to the panel-relative area.
    const auto found = legendPanelHitAtWin(400 + close.x, 80 + close.y);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, 0u);
    EXPECT_EQ(found->second.id, "close");
    EXPECT_FALSE(legendPanelHitAtWin(400 + close.x + close.w, 80 + close.y + close.h));  // right and bottom edges out
    // Between the swatch columns of a row there is no hit: the press goes to the page.
    driver.click(host, 400 + 170, 80 + 46 + 2);
    driver.pumpUntilIdle();
    EXPECT_EQ(panelhost_test::host().pagePresses, 1);
    // The last series always stays.
    gLayoutDoc.get()->removeSeries("h2", 0);
    // The first call took "h2" from two series to one, so this one must leave the list as it is.
    gLayoutDoc.get()->removeSeries("h2", 0);
    ASSERT_EQ(series("h2").size(), 1u);
    // A panel already open keeps its hits with one series, although an item with one series cannot
    // open a new panel.
    EXPECT_TRUE(legendPanelHitAtWin(400 + close.x + 1, 80 + close.y + 1));
    // A panel whose item is gone stays open but takes nothing.
    gLayoutDoc = LayoutDoc::make({layoutdoc_test::page({}, {overlay("d3", "dot", 3)})}, 0);
    EXPECT_FALSE(legendPanelHitAtWin(400 + close.x + 1, 80 + close.y + 1));
    EXPECT_EQ(gLegendPanels->size(), 1u);
}

TEST_F(LegendHostTest, OrderEditsAndRemovalAreUndoSteps) {
    openLegendPanelWin("d3");
    const size_t before = undoDepth();
    // Index 0 is the back and the last index the front, so s0, s1, s2 becomes s1, s0, s2.
    click("up:0");  // the back series comes one step forward
    EXPECT_EQ(series("d3")[1].fileId, "s0.fcs");
    EXPECT_EQ(undoDepth(), before + 1);
    click("up:2");  // already in front: nothing changes
    EXPECT_EQ(series("d3")[2].fileId, "s2.fcs");
    EXPECT_EQ(undoDepth(), before + 1);
    // Moves the front series back one place: s1, s0, s2 becomes s1, s2, s0.
    click("down:2");
    EXPECT_EQ(series("d3")[1].fileId, "s2.fcs");
    click("delete:0");
    // The indices close up after a removal, so the same button id now means the series that was
    // second.
    click("delete:0");
    ASSERT_EQ(series("d3").size(), 1u);
    // Down to one series the panel stays, without remove buttons.
    ASSERT_EQ(gLegendPanels->size(), 1u);
    const auto entry = plotItemSeriesWin("d3");
    // rfind with position 0 returns 0 only when the id begins with "delete:", which makes this a
    // prefix test.
    for (const UIHit& h : buildLegendPanel(panel(), entry->first, entry->second, nullptr, nullptr, 96).hits)
        EXPECT_NE(h.id.rfind("delete:", 0), 0u) << h.id;
}

TEST_F(LegendHostTest, ASliderDragIsOneUndoStepUntilThePanelsClose) {
    openLegendPanelWin("h2");
    const size_t before = undoDepth();
    // Fractions 0 and 1 are the two ends of the slider's area, and both points are taken before
    // the press.
    const POINT left = at("width:1", 0, 0.5f), right = at("width:1", 1, 0.5f);
    driver.press(host, left.x, left.y);
    driver.pumpUntilIdle();
    // The press alone already sets the value under the pointer, before any move.
    EXPECT_DOUBLE_EQ(*series("h2")[1].lineWidth, 0);
    driver.move(host, right.x + 50, right.y + 40);  // past the end and off the track
    driver.pumpUntilIdle();
    // The pointer is 50 pixels past the end, so the value stops at the maximum of 6.
    EXPECT_DOUBLE_EQ(*series("h2")[1].lineWidth, 6);
    driver.release(host, right.x, right.y);
    driver.pumpUntilIdle();
    EXPECT_EQ(undoDepth(), before + 1);
    EXPECT_FALSE(gLGSliderDrag->has_value());

    // Dragging again without another change joins the same step.
    const POINT mid = at("alpha:0", 0.5f, 0.5f);
    // This is a different slider on a different series, yet the undo depth stays the same:
    // grouping goes by the open panel, not by the control.
    driver.click(host, mid.x, mid.y);
    driver.pumpUntilIdle();
    EXPECT_NEAR(*series("h2")[0].fillAlpha, 0.5, 0.03);
    EXPECT_EQ(undoDepth(), before + 1);

    // Closing ends the undo group, so the next change after reopening adds a second step.
    closeLegendPanelsWin();
    openLegendPanelWin("h2");
    const POINT again = at("width:0", 0.25f, 0.5f);
    driver.click(host, again.x, again.y);
    driver.pumpUntilIdle();
    // A quarter of the 0 to 6 range is 1.5. The tolerance allows for at() cutting the point to
    // whole pixels.
    EXPECT_NEAR(*series("h2")[0].lineWidth, 1.5, 0.2);
    EXPECT_EQ(undoDepth(), before + 2);
}

TEST_F(LegendHostTest, ACancelledPickerWritesTheColourItOpenedWith) {
    openLegendPanelWin("h2");
    click("line:0");
    ASSERT_TRUE(gColorPickerPanel->has_value());
    closeColorPickerPanelWin(false);
    // overlay() sets no colours, so this value does not come from the fixture.
    EXPECT_EQ(series("h2")[0].lineColor, "#2f6fed");

    click("fill:1");
    ASSERT_TRUE(gColorPickerPanel->has_value());
    // Calls the stored callback directly instead of going through the picker's window. The click
    // on "fill:1" has to come first, as it ties the callback to the second series' fill.
    gColorPickerOnApply.get()("#ff0000");
    EXPECT_EQ(series("h2")[1].fillColor, "#ff0000");
}

TEST_F(LegendHostTest, TheTitleMovesThePanelAndTheHoverShowsTips) {
    openLegendPanelWin("h2");
    const POINT grab = at("title", 0.2f, 0.5f);
    // Press, move and release are sent before a single pump. The panel moves by the pointer's
    // distance: 400 - 300 = 100 and 80 + 100 = 180.
    driver.press(host, grab.x, grab.y);
    driver.move(host, grab.x - 300, grab.y + 100);
    driver.release(host, grab.x - 300, grab.y + 100);
    driver.pumpUntilIdle();
    EXPECT_FLOAT_EQ(panel().x, 100);
    EXPECT_FLOAT_EQ(panel().y, 180);
    EXPECT_FALSE(gLGDragId->has_value());

    // Has to be computed after the drag, because at() adds the panel's new position.
    const POINT over = at("width:0");
    driver.move(host, over.x, over.y);
    driver.pumpUntilIdle();
    // Moves the driver's clock past the tip delay. The resulting WM_TIMER reaches hoverTipTimerWin
    // through the extra message handler given to the host window in SetUp.
    driver.advance(kHoverTipDelayMs + 10);
    driver.pumpUntilIdle();
    EXPECT_EQ(gTooltipText, AppLocalization::lookup("線の太さ"));
    EXPECT_TRUE(gTooltipVisible);
}
