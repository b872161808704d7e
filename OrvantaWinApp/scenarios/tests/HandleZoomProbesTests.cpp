/*
 * Checks the geometry the scenarios use to find things on screen: button centres, panel hits and
 * overlaps, plot bounds and rotation handles. Most tests set the global layout and view state,
 * place objects where needed and compare a probe's answer with numbers worked out by hand. Page
 * positions become screen positions by multiplying with gLayoutFit and adding the layout offsets.
 * Objects can only be placed once a default layout exists, so that call comes first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/scenarios/HandleZoomProbes.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// The probes read global state, so each test starts from reset documents and leaves none of its
// own behind.
class HandleZoomProbesTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }

    // The annotation as the active layout's only object.
    static std::string place(const Annotation& a) {
        ensureDefaultLayoutDocWin();
        // Returns the id given to the placed object, by which the probes look it up.
        return placeAnnotationsWin({a})[0];
    }
};

TEST_F(HandleZoomProbesTest, NavButtonCentresAtUnitScale) {
    WorkspaceChrome chrome;
    chrome.deskX = 340;
    chrome.deskY = 60;
    gChrome = chrome;
    GraphPanelState panel;
    panel.x = 10;
    panel.y = 20;
    panel.w = 300;
    // The desk origin, the panel's position and an inset from the panel's right edge add up to
    // (568, 93). The next-sample button lies 44 further right at the same height.
    EXPECT_EQ(graphPanelNavButtonPointWin(panel, 1, GraphPanelNavButtonWin::parent),
              std::make_pair(340 + 10 + 300 - 82, 60 + 20 + 13));
    EXPECT_EQ(graphPanelNavButtonPointWin(panel, 1, GraphPanelNavButtonWin::nextSample),
              std::make_pair(340 + 10 + 300 - 38, 60 + 20 + 13));
}

TEST_F(HandleZoomProbesTest, AdjustPanelCoversOnlyWhatReachesIntoIt) {
    gLayoutFit = 2;
    gLayoutOffX = 10;
    gLayoutOffY = 20;
    AdjustPanelState panel;
    panel.kind = AdjustKind::opacity;
    panel.x = 210;
    panel.y = 220;
    // The width is asked for rather than written down, so that the right-edge case below follows
    // the panel's real size.
    const float panelW = adjustPanelWidthWin(panel);
    ASSERT_GT(panelW, 0);
    // The rectangle (100, 100, 50, 50) shows at (210, 220) to (310, 320).
    EXPECT_TRUE(adjustPanelOverlapsRectWin(panel, 100, 100, 50, 50));
    // Its right edge shows at (50 + 50) · 2 + 10 = 210, exactly where the panel begins. Shared
    // edges do not count as overlap.
    EXPECT_FALSE(adjustPanelOverlapsRectWin(panel, 50, 100, 50, 50)) << "touches the left edge only";
    EXPECT_FALSE(adjustPanelOverlapsRectWin(panel, 100, 50, 50, 50)) << "touches the top edge only";
    // Half the panel's width on the page is the whole width on screen at a fit of 2, so the
    // rectangle begins at 210 + panelW, just where the panel ends.
    EXPECT_FALSE(adjustPanelOverlapsRectWin(panel, 100 + panelW / 2, 100, 50, 50)) << "touches the right edge";
    // One page unit further right than the left-edge case, this reaches 212 on screen, 2 into the
    // panel.
    EXPECT_TRUE(adjustPanelOverlapsRectWin(panel, 51, 100, 50, 50));
}

TEST_F(HandleZoomProbesTest, PanelHitsByTheirWholeId) {
    AdjustPanelState panel;
    panel.kind = AdjustKind::opacity;
    const std::optional<UIHit> ok = findAdjustPanelHitWin(panel, "ok");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->id, "ok");
    EXPECT_TRUE(findAdjustPanelHitWin(panel, "cancel"));
    // A prefix of "ok" is not enough, and neither is the bare "slider:" for the colour picker
    // below.
    EXPECT_FALSE(findAdjustPanelHitWin(panel, "o"));
    const ColorPickerPanelState picker;
    const std::optional<UIHit> pickerClose = findColorPickerHitWin(picker, "close");
    ASSERT_TRUE(pickerClose);
    EXPECT_EQ(pickerClose->id, "close");
    EXPECT_FALSE(findColorPickerHitWin(picker, "slider:"));
}

TEST_F(HandleZoomProbesTest, FirstPlotItemBoundsTakeTheFrameWithItsMargins) {
    // With no layout there is no plot item, and the probe gives empty bounds.
    EXPECT_EQ(firstPlotItemBoundsWin(), PlotItemBoundsWin{});
    ensureDefaultLayoutDocWin();
    placePaddedPlotItemWin(100, 100, 180, 192, {35, 2, 2, 35.5});
    // A square plot area of 110 (the smaller of 180 − 70 and 192 − 60) at
    // (160, 119), grown by the pads.
    EXPECT_EQ(firstPlotItemBoundsWin(), (PlotItemBoundsWin{125, 117, 147, 147.5f}));
}

TEST_F(HandleZoomProbesTest, CachedPlotsOfNoPanelsHoldEvenWithAnEmptyCache) {
    EXPECT_TRUE(allGraphPanelsHaveCachedPlotWin({}));
    GraphPanelState panel;
    panel.id = 7;
    EXPECT_FALSE(allGraphPanelsHaveCachedPlotWin({panel}));
    PanelPlotCache cache;
    // An entry under the panel's id is enough, even one with nothing filled in. Panel 8 has none
    // and so fails below.
    cache[7] = PanelPlotCacheEntry{};
    gPanelPlotCache = cache;
    EXPECT_TRUE(allGraphPanelsHaveCachedPlotWin({panel}));
    panel.id = 8;
    EXPECT_FALSE(allGraphPanelsHaveCachedPlotWin({panel}));
}

TEST_F(HandleZoomProbesTest, WestAnchorTurnsWithTheObject) {
    Annotation a = makeBoxAnnotationWin("ellipse", 100, 100, 100, 50);
    a.rotation = 90;
    const std::string id = place(a);
    // The west midpoint (100, 125) turned by 90° about (150, 125) lies at (150, 75).
    EXPECT_NEAR(distanceToWestAnchorWin(id, 150, 75), 0, 1e-4);
    EXPECT_NEAR(distanceToWestAnchorWin(id, 150, 85), 10, 1e-4);
    // −1 cannot be a real distance, so it marks both an unknown id and no id at all.
    EXPECT_EQ(distanceToWestAnchorWin(std::string("nope"), 0, 0), -1);
    EXPECT_EQ(distanceToWestAnchorWin(std::nullopt, 0, 0), -1);
}

TEST_F(HandleZoomProbesTest, RotationHandleKeepsItsScreenDistanceAtEveryZoom) {
    const std::string id = place(makeBoxAnnotationWin("rect", 100, 100, 60, 40));
    // The handle lies 32 screen pixels right of the object's edge, which is 30 from its centre. In
    // page units that gap is 64 at zoom 0.5 and about 10.67 at zoom 3.
    for (const float zoom : {0.5f, 1.0f, 3.0f}) {
        gLayoutFit = zoom;
        const std::optional<RotateGeomWin> g = rotateGeomWin(id);
        ASSERT_TRUE(g);
        EXPECT_FLOAT_EQ(g->center.x, 130);
        EXPECT_FLOAT_EQ(g->center.y, 120);
        EXPECT_NEAR((g->handle.x - g->center.x - 30) * zoom, 32, 1e-3);
        EXPECT_FLOAT_EQ(g->handle.y, 120);
    }
    EXPECT_FALSE(rotateGeomWin("missing"));
}

TEST_F(HandleZoomProbesTest, GroupHandleOnlyForAWholeSelectedGroup) {
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::vector<std::string> ids =
        placeAnnotationsWin({makeBoxAnnotationWin("rect", 100, 100, 60, 40), makeBoxAnnotationWin("rect", 250, 100, 60, 40)});
    doc->setSelection(ids, false);
    // Two selected objects that do not form a group have no common handle.
    EXPECT_FALSE(bulkRotateGeomWin());
    doc->groupSelection();
    const std::optional<RotateGeomWin> g = bulkRotateGeomWin();
    ASSERT_TRUE(g);
    // The group's box runs from 100 to 310 across and from 100 to 140 down, so its centre is (205,
    // 120) and the handle must lie beyond 310.
    EXPECT_NEAR(g->center.x, 205, 1e-3);
    EXPECT_NEAR(g->center.y, 120, 1e-3);
    EXPECT_GT(g->handle.x, 310);
}

}  // namespace
