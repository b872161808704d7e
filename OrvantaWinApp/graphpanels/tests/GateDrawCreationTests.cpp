// Gates from shapes drawn on a graph panel: the geometry each shape gives,
// the proposed name, the copies in the active group as one undo step, the
// selected gate and the tool put back, and what a cancelled name or a
// degenerate shape leaves behind.

#include "OrvantaWinApp/graphpanels/GateDrawCreation.h"

#include <gtest/gtest.h>

#include <functional>

#include "OrvantaWinApp/workspace/GateNameDialog.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"

namespace {

// Every message goes straight to the default handler, because the canvas is only a window for the
// tests to run in and paints or reacts to nothing itself.
LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Draws gates the way a finished gesture would: a test stages the name answer, then calls a create
// function with the panel's state, and checks the live panel, both samples and the undo ledger.
// The answer has to be staged first, because the create call does not return until the name prompt
// has been closed.
class GateDrawCreationTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        resetGateNameDialogForTestingWin();
        shell_test::openCanvasWindow(u"DrawCreationCanvas", canvasProc);
        addScatterSample("a.fcs");
        addScatterSample("b.fcs");
        openGraphPanelWin("a.fcs", std::nullopt);
        // The tests reach the panel through front(), so exactly one may be open.
        ASSERT_EQ(gGraphPanels->size(), 1u);
        // Fixes the first id at g10. Each copy in another sample takes an id too, so the second
        // gate drawn in a.fcs is g12.
        gNextGateIdWin = 10;
    }
    void TearDown() override {
        // The idle action captures this fixture, so it is removed before the base class tears
        // anything down.
        driver_.backend().setIdleAction({});
        GraphPanelFixture::TearDown();
    }
    GraphPanelState& panel() { return gGraphPanels->front(); }
    // Writes the tool into the live panel and returns a copy of its state. The create functions
    // get that copy, while the tests read the live panel to see the tool put back and the new gate
    // selected.
    GraphPanelState withTool(const std::string& tool) {
        panel().gateTool = tool;
        return panel();
    }
    // The name prompt answered with Enter (typing first, when given) or Escape.
    void answer(int key, const std::u16string& typed = u"") {
        // The flag is shared because std::function copies the lambda. It makes the answer a single
        // one, so a second prompt in the same test needs another call.
        auto ran = std::make_shared<bool>(false);
        driver_.backend().setIdleAction([this, ran, key, typed] {
            if (*ran) return false;
            *ran = true;
            // Without typed text the proposed name stays in the field, and Enter accepts it as it
            // is.
            if (!typed.empty()) driver_.text(typed);
            driver_.key(key);
            return true;
        });
    }
    CGRect plotArea() { return graphPanelPlotRectWin(panel())->plotArea; }
    // at() throws for a missing id, so a gate that was not created fails the test instead of being
    // inserted empty by the lookup.
    static const GateObj& gateOf(const std::string& sample, const std::string& id) {
        return panel_test::GraphPanelFixture::fileWs(sample).gates.at(id);
    }
};

TEST_F(GateDrawCreationTest, ARectangleIsTheSameWhicheverWayItIsDrawnAndReachesTheGroup) {
    const CGRect a = plotArea();
    answer(VK_RETURN);
    // The drag starts at (20, 30) inside the plot area and spans 60 by 40, so its opposite corner
    // is (80, 70).
    createRectOrEllipseGateWin(withTool("rect"), static_cast<float>(a.origin.x + 20), static_cast<float>(a.origin.y + 30), 60, 40);
    const GateObj& g = gateOf("a.fcs", "g10");
    EXPECT_EQ(g.type, "rect");
    EXPECT_EQ(g.name, "R1");
    EXPECT_EQ(g.linkId, "g10");
    EXPECT_FALSE(g.groupId);
    // Rectangle bounds carry no space marker, unlike the ellipse below, which is stored in "disp".
    EXPECT_FALSE(g.geom.space);
    ASSERT_TRUE(g.geom.x0 && g.geom.x1 && g.geom.y0 && g.geom.y1);
    EXPECT_LT(*g.geom.x0, *g.geom.x1);
    // Pixel y grows downwards and data y upwards, so the bounds have to be put in order after the
    // conversion.
    EXPECT_LT(*g.geom.y0, *g.geom.y1);
    EXPECT_EQ(panel().selectedGateId, "g10");
    EXPECT_EQ(panel().gateTool, "none");
    ASSERT_EQ(fileWs("b.fcs").gateOrder.size(), 1u) << "copied into the other registered sample";
    // The copy has an id of its own and points back to the drawn gate through linkId.
    EXPECT_EQ(fileWs("b.fcs").gates.begin()->second.linkId, "g10");

    // The opposite drag gives the same bounds.
    const GateGeom first = g.geom;
    // Undo empties the gate map that g refers into, so only the copied geometry may be used from
    // here on.
    ASSERT_TRUE(undoWorkspaceWin()) << "one step takes back both samples' gates";
    EXPECT_TRUE(fileWs("a.fcs").gates.empty());
    EXPECT_TRUE(fileWs("b.fcs").gates.empty());
    // Nothing is left to undo, which proves that the gate and its copy were not recorded as
    // separate steps.
    EXPECT_FALSE(undoWorkspaceWin());
    answer(VK_RETURN);
    // Starts at the former far corner (80, 70) and goes back by 60 and 40, ending at (20, 30).
    createRectOrEllipseGateWin(withTool("rect"), static_cast<float>(a.origin.x + 80), static_cast<float>(a.origin.y + 70), -60, -40);
    // The gate is found by position, since the test does not assume which id follows an undo.
    const GateGeom& second = fileWs("a.fcs").gates.begin()->second.geom;
    EXPECT_DOUBLE_EQ(*second.x0, *first.x0);
    EXPECT_DOUBLE_EQ(*second.y1, *first.y1);
}

TEST_F(GateDrawCreationTest, AnEllipseAcrossTheLeftBorderIsOpenOnThatSide) {
    const CGRect a = plotArea();
    answer(VK_RETURN, u"Lymph");
    // The drag runs from 20 pixels left of the plot area to 60 pixels inside it, while its height,
    // 40 to 100, starts below the top edge.
    createRectOrEllipseGateWin(withTool("ellipse"), static_cast<float>(a.origin.x - 20), static_cast<float>(a.origin.y + 40), 80, 60);
    const GateObj& g = gateOf("a.fcs", "g10");
    EXPECT_EQ(g.type, "ellipse");
    EXPECT_EQ(g.name, "Lymph");
    EXPECT_EQ(g.geom.space, "disp");
    EXPECT_EQ(g.geom.angle, 0);
    // The open side comes from a huge radius paired with a centre just as far to the left, so no
    // left limit remains within reach of the data.
    EXPECT_GT(*g.geom.rx, 1e11);
    EXPECT_LT(*g.geom.cx, -1e11);
}

TEST_F(GateDrawCreationTest, ARangeHasNoYChannelAndBlankNamesBecomeGatePlusId) {
    const CGRect a = plotArea();
    answer(VK_RETURN, u"   ");
    // The proposal is selected, so the blanks replace it.
    createRangeGateWin(withTool("range"), static_cast<float>(a.origin.x + 50), static_cast<float>(a.origin.x + 10));
    const GateObj& g = gateOf("a.fcs", "g10");
    EXPECT_EQ(g.type, "range");
    EXPECT_FALSE(g.yChan);
    EXPECT_EQ(g.name, "Gate g10");
    // The drag went from 50 back to 10, so the ends were swapped to keep x0 below x1.
    EXPECT_LT(*g.geom.x0, *g.geom.x1);
    EXPECT_FALSE(g.geom.y0);
}

TEST_F(GateDrawCreationTest, ACancelledNameCreatesNothingAndUsesNoNumber) {
    const CGRect a = plotArea();
    answer(VK_ESCAPE);
    createRectOrEllipseGateWin(withTool("rect"), static_cast<float>(a.origin.x + 20), static_cast<float>(a.origin.y + 20), 50, 50);
    EXPECT_TRUE(fileWs("a.fcs").gates.empty());
    // The tool goes back to "none" on a cancel as well, so the next press does not start another
    // drawing.
    EXPECT_EQ(panel().gateTool, "none");
    EXPECT_FALSE(gWsUndoLedger->canUndo());
    answer(VK_RETURN);
    createRectOrEllipseGateWin(withTool("rect"), static_cast<float>(a.origin.x + 20), static_cast<float>(a.origin.y + 20), 50, 50);
    // Still g10: an id is taken only once the name has been accepted.
    EXPECT_TRUE(fileWs("a.fcs").gates.contains("g10"));
}

TEST_F(GateDrawCreationTest, APolygonOfTwoVerticesCreatesNothingAndClearsTheDraft) {
    gGateGestPanelId = panel().id;
    // The draft is written straight into the gesture globals, where the create function picks up
    // the vertices. No key is staged, so the test counts on the call returning without a prompt.
    gGateGestPts = std::vector<Float2>{{100, 100}, {150, 120}};
    gGateGestCur = Float2(160, 160);
    createPolygonGateWin(withTool("poly"));
    EXPECT_TRUE(fileWs("a.fcs").gates.empty());
    // The arrow reaches the value held by the global's wrapper, here an optional.
    EXPECT_FALSE(gGateGestPanelId->has_value());
    EXPECT_TRUE(gGateGestPts->empty());
    EXPECT_FALSE(gGateGestCur->has_value());
    EXPECT_EQ(panel().gateTool, "none");
}

TEST_F(GateDrawCreationTest, PolygonAndFreehandVerticesAreDataPointsAndShareTheirLetter) {
    const CGRect a = plotArea();
    const float x = static_cast<float>(a.origin.x), y = static_cast<float>(a.origin.y);
    gGateGestPts = std::vector<Float2>{{x + 10, y + 10}, {x + 90, y + 20}, {x + 50, y + 90}};
    answer(VK_RETURN);
    createPolygonGateWin(withTool("poly"));
    const GateObj& poly = gateOf("a.fcs", "g10");
    EXPECT_EQ(poly.name, "P1");
    ASSERT_TRUE(poly.geom.poly);
    EXPECT_EQ(poly.geom.poly->size(), 3u);
    answer(VK_RETURN);
    // Four points are the fewest that make a freehand gate.
    createFreehandGateWin(withTool("freehand"), {{x + 5, y + 5}, {x + 30, y + 8}, {x + 40, y + 50}, {x + 9, y + 40}});
    const GateObj& free = gateOf("a.fcs", "g12");  // g11 is the copy in b
    EXPECT_EQ(free.type, "freehand");
    // Polygons and freehand gates count on one series, so P1 is already taken by the polygon.
    EXPECT_EQ(free.name, "P2");
    EXPECT_EQ(free.geom.poly->size(), 4u);
}

TEST_F(GateDrawCreationTest, SelectingNeedsAGateAndAPanel) {
    selectGateInGraphPanelWin(panel().id, std::nullopt);
    EXPECT_FALSE(panel().selectedGateId);
    selectGateInGraphPanelWin(999, std::string("g1"));
    EXPECT_FALSE(panel().selectedGateId);
    // No sample holds a gate g1, so selecting stores the id without looking the gate up.
    selectGateInGraphPanelWin(panel().id, std::string("g1"));
    EXPECT_EQ(panel().selectedGateId, "g1");
}

}  // namespace
