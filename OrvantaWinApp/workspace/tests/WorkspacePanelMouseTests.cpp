// The mouse on graph panels of the workspace canvas: moving and resizing a
// panel, the stroke sizes that make a gate, polygon drafting by clicks and
// double clicks, the drag of a gate's handle, and the gear popups' title
// drag.

#include "OrvantaWinApp/workspace/WorkspacePanelMouse.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/graphpanels/AxisGearPopups.h"
#include "OrvantaWinApp/graphpanels/GateEditDrags.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateNameDialog.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/workspace/WorkspaceMouse.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"

namespace {

// The tests call the canvas mouse handlers directly, on a real window with one open graph panel,
// and check the globals that hold a gesture's state. A press decides from the point and the armed
// gate tool which gesture starts and records its id; moves then change the panel, popup or gate;
// the release clears the id. Polygon drafting differs: its vertices stay in gGateGestPts from
// click to click until the draft is closed or discarded. Points are built from the desk, the panel
// position and the header height, so they follow the panel wherever it opens.
LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WorkspacePanelMouseTest : public panel_test::GraphPanelFixture {
protected:
    HWND canvas = nullptr;

    void SetUp() override {
        GraphPanelFixture::SetUp();
        resetGateNameDialogForTestingWin();
        canvas = shell_test::openCanvasWindow(u"PanelMouseCanvas", canvasProc);
        gWsW = 1400;
        gWsH = 900;
        addScatterSample("a.fcs");
        // Comes after the sample is added, since the panel is opened on that file.
        openGraphPanelWin("a.fcs", std::nullopt);
        ASSERT_EQ(gGraphPanels->size(), 1u);
        // The test points are computed from gChrome, so the chrome is built once the canvas size
        // and the panel are in place.
        buildChrome(false);
    }
    void TearDown() override {
        // The idle action captures this fixture and must not outlive it.
        driver_.backend().setIdleAction({});
        GraphPanelFixture::TearDown();
    }
    // Looks the panel up anew on each call; a reference held across a change of gGraphPanels could
    // dangle.
    GraphPanelState& panel() { return gGraphPanels->back(); }
    // A window point of the panel's plot area, `dx`, `dy` from a fixed spot.
    float plotX(float dx = 0) { return gChrome->deskX + panel().x + 150 + dx; }
    // 83 is the header height, so the point lies 150 pixels below the top of the plot.
    float plotY(float dy = 0) { return gChrome->deskY + panel().y + 83 + 150 + dy; }
    void stroke(float fromX, float fromY, float toX, float toY) {
        workspaceLeftPressWin(canvas, fromX, fromY);
        workspaceMouseMoveWin(canvas, toX, toY);
        workspaceLeftReleaseWin(canvas, toX, toY);
    }
    // Call this before the stroke or click that makes a gate: the name prompt runs inside that
    // call, so the Escape has to be waiting already.
    void escapeThePrompt() {
        // Shared, because the action runs after this function has returned and has to remember
        // between calls that it already ran.
        auto ran = std::make_shared<bool>(false);
        driver_.backend().setIdleAction([this, ran] {
            // Answering false from the second call on limits it to a single Escape.
            if (*ran) return false;
            *ran = true;
            driver_.key(VK_ESCAPE);
            return true;
        });
    }
};

TEST_F(WorkspacePanelMouseTest, ATitleDragKeepsThePanelInsideTheDesk) {
    const float titleX = gChrome->deskX + panel().x + 40, titleY = gChrome->deskY + panel().y + 8;
    workspaceLeftPressWin(canvas, titleX, titleY);
    ASSERT_EQ(gPanelDragId.get(), panel().id) << "pressed on the title";
    // Far beyond the desk, so that the clamp alone decides the result: the panel's far edges stop
    // at the desk's right and bottom.
    workspaceMouseMoveWin(canvas, titleX + 5000, titleY + 5000);
    EXPECT_EQ(panel().x, gChrome->deskW - panel().w);
    EXPECT_EQ(panel().y, gChrome->deskH - panel().h);
    // The same drag goes on to the opposite limit, where the panel's origin stops at 0 in desk
    // coordinates.
    workspaceMouseMoveWin(canvas, -5000, -5000);
    EXPECT_EQ(panel().x, 0);
    EXPECT_EQ(panel().y, 0);
    workspaceLeftReleaseWin(canvas, 0, 0);
    EXPECT_FALSE(gPanelDragId->has_value());
    EXPECT_FALSE(gMouseCaptured);
}

TEST_F(WorkspacePanelMouseTest, AResizeStopsAt300) {
    // Four pixels inside the corner, on the grip.
    const float cornerX = gChrome->deskX + panel().x + panel().w - 4;
    const float cornerY = gChrome->deskY + panel().y + panel().h - 4;
    workspaceLeftPressWin(canvas, cornerX, cornerY);
    ASSERT_EQ(gPanelResizeId.get(), panel().id) << "pressed on the resize grip";
    workspaceMouseMoveWin(canvas, cornerX - 1000, cornerY - 1000);
    EXPECT_EQ(panel().w, 300);
    EXPECT_EQ(panel().h, 300);
    workspaceMouseMoveWin(canvas, cornerX + 70, cornerY + 30);
    // The size follows from the press, not from the last clamped size: the panel opened 430 wide,
    // and 430 + 70 = 500. Adding each step to the clamped 300 would give 300 + 1070 = 1370.
    EXPECT_EQ(panel().w, 500);
    EXPECT_EQ(panel().h, 460);
    workspaceLeftReleaseWin(canvas, cornerX + 70, cornerY + 30);
    EXPECT_FALSE(gPanelResizeId->has_value());
}

TEST_F(WorkspacePanelMouseTest, ARectangleStrokeNeedsMoreThanFourPixelsEachWay) {
    panel().gateTool = "rect";
    // 4 pixels wide and 40 high: one side at the limit is enough to reject the stroke, however
    // long the other is.
    stroke(plotX(), plotY(), plotX(4), plotY(40));
    EXPECT_EQ(panel().gateTool, "rect") << "no gate was made, so the tool stays armed";
    EXPECT_FALSE(gGateGestPanelId->has_value());

    escapeThePrompt();
    stroke(plotX(), plotY(), plotX(5), plotY(5));
    EXPECT_EQ(panel().gateTool, "none") << "the name was asked for, and cancelled";
    // The tool is put away even though the cancelled prompt leaves no gate behind.
    EXPECT_TRUE(fileWs("a.fcs").gates.empty());
}

TEST_F(WorkspacePanelMouseTest, APolygonClosesWithinTwelvePixelsOfItsFirstVertex) {
    panel().gateTool = "poly";
    // The later vertices lie well away from the first one, so none of these clicks closes the
    // polygon.
    for (const auto& [dx, dy] : std::vector<std::pair<float, float>>{{0, 0}, {80, 0}, {40, 60}}) {
        workspaceLeftPressWin(canvas, plotX(dx), plotY(dy));
        workspaceLeftReleaseWin(canvas, plotX(dx), plotY(dy));
    }
    ASSERT_EQ(gGateGestPts->size(), 3u);
    EXPECT_FALSE(gMouseCaptured) << "polygon clicks take no capture";
    workspaceLeftPressWin(canvas, plotX(13), plotY(13));
    EXPECT_EQ(gGateGestPts->size(), 4u) << "13 pixels off adds a vertex";

    escapeThePrompt();
    // Offset (12, 12) is about 17 pixels in a straight line, so the limit of twelve applies to
    // each axis on its own. The first vertex stays the reference although the click at 13 added a
    // fourth.
    workspaceLeftPressWin(canvas, plotX(12), plotY(12));
    EXPECT_TRUE(gGateGestPts->empty()) << "12 pixels off closes the polygon";
    EXPECT_EQ(panel().gateTool, "none");
}

TEST_F(WorkspacePanelMouseTest, ADoubleClickWithTwoVerticesDiscardsThem) {
    panel().gateTool = "poly";
    workspaceLeftPressWin(canvas, plotX(), plotY());
    workspaceLeftPressWin(canvas, plotX(50), plotY());
    ASSERT_EQ(gGateGestPts->size(), 2u);
    // Two vertices make no polygon, so the draft is dropped and no prompt has to be answered here.
    workspaceDoubleClickWin(canvas, plotX(50), plotY());
    EXPECT_TRUE(gGateGestPts->empty());
    EXPECT_FALSE(gGateGestPanelId->has_value());
    EXPECT_EQ(panel().gateTool, "poly") << "only the draft goes";
}

TEST_F(WorkspacePanelMouseTest, AGearPopupMovesByItsTitleAndClosesByItsBox) {
    AxisGearPanelState popup;
    popup.id = 7;
    popup.panelId = panel().id;
    popup.chanName = "FSC-A";
    popup.kind = "log";
    popup.x = 900;
    popup.y = 300;
    popup.range = 1024;
    *gAxisGearPanels = {popup};
    // Popup positions are canvas coordinates: no desk offset is added, unlike for panels.
    workspaceLeftPressWin(canvas, popup.x + 20, popup.y + 6);
    ASSERT_EQ(gAGDragId.get(), popup.id);
    workspaceMouseMoveWin(canvas, popup.x + 120, popup.y + 56);
    // The pointer moved by (100, 50) from the press, and the popup by the same amount. The local
    // popup still holds the old position to compare with.
    EXPECT_EQ(gAxisGearPanels->front().x, popup.x + 100);
    EXPECT_EQ(gAxisGearPanels->front().y, popup.y + 50);
    workspaceLeftReleaseWin(canvas, 0, 0);
    EXPECT_FALSE(gAGDragId->has_value());

    // Its close box, found where the popup draws it.
    const std::optional<AxisGearHitWin> none = axisGearHitAtWin(0, 0);
    EXPECT_FALSE(none);
    // A copy, because the press on the close box removes the popup from the list while the loop
    // still needs its position.
    const AxisGearPanelState moved = gAxisGearPanels->front();
    // Walks along the title row in steps of 2 pixels and stops once the list is empty, so the
    // box's exact place need not be known.
    for (float dx = 0; dx < 400 && !gAxisGearPanels->empty(); dx += 2) {
        const std::optional<AxisGearHitWin> hit = axisGearHitAtWin(moved.x + dx, moved.y + 6);
        if (hit && hit->hit.id == "close") workspaceLeftPressWin(canvas, moved.x + dx, moved.y + 6);
    }
    EXPECT_TRUE(gAxisGearPanels->empty());
}

TEST_F(WorkspacePanelMouseTest, AGateHandleIsPressedAndDraggedWhereThePanelDrawsIt) {
    GateObj gate;
    gate.id = "r1";
    gate.type = "rect";
    // The gate uses the panel's own channels, so it belongs to the plot that the panel shows.
    gate.xChan = panel().xChan;
    gate.yChan = panel().yChan;
    gate.geom.x0 = 100, gate.geom.x1 = 400, gate.geom.y0 = 100, gate.geom.y1 = 400;
    shell_test::addGateTo("a.fcs", gate);
    const std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(panel());
    ASSERT_TRUE(geometry);
    std::optional<Float2> se;
    for (const GateHandleWin& h : gateHandlesWin(gate, *geometry))
        if (h.part == "se") se = h.point;
    ASSERT_TRUE(se);
    // The handle's plot-tile point on the canvas.
    const float x = gChrome->deskX + panel().x + se->x;
    // Handle points are relative to the plot tile, so the header height is added to reach the
    // canvas.
    const float y = gChrome->deskY + panel().y + kGraphPanelHeaderPx + se->y;

    workspaceLeftPressWin(canvas, x, y);
    // No gate tool is armed: a press on a handle both selects the gate and starts the edit.
    EXPECT_EQ(panel().selectedGateId, "r1");
    EXPECT_EQ(gGateEditHandle.get(), "se");
    workspaceMouseMoveWin(canvas, x + 20, y + 20);
    const GateGeom& moved = fileWs("a.fcs").gates.at("r1").geom;
    EXPECT_GT(*moved.x1, 400.0) << "the east edge follows the pointer";
    // Gate values grow upwards while window y grows downwards, so moving 20 pixels down lowers y0.
    EXPECT_LT(*moved.y0, 100.0) << "the south edge follows it down";
    // The south-east handle moves x1 and y0; the west and north edges must keep their exact
    // values.
    EXPECT_EQ(moved.x0, 100.0);
    EXPECT_EQ(moved.y1, 400.0);
    workspaceLeftReleaseWin(canvas, x + 20, y + 20);
    EXPECT_FALSE(gGateEditPanelId->has_value());
    // The release ends the edit but keeps the gate selected.
    EXPECT_EQ(panel().selectedGateId, "r1");
}

}  // namespace
