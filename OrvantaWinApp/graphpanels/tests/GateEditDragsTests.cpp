// Reshaping gates on a graph panel: the part under the pointer, the drag of
// each kind of handle on linear, logarithmic and biexponential axes, the
// shared centre of quadrants and split of bisectors, and the press, move and
// release steps with their one undo step and their commit.

#include "OrvantaWinApp/graphpanels/GateEditDrags.h"

#include <gtest/gtest.h>

#include <cmath>

#include "OrvantaWinApp/graphpanels/GateGestureTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "VeziDova/plot/GateEditGeometry.h"
#include "testsupport/Builders.h"

namespace {

using shell_test::addGateTo;
using shell_test::flowFileOf;
using testsupport::box;

// Bound of an open quadrant side. Checks take any bound below 1e11 in size as a real one, which
// leaves a factor of ten between the two.
constexpr double kOpen = 1e12;

// The link id equals the gate id, so adding the same gate to a second sample makes the two linked
// copies of each other.
GateObj rectGate(const std::string& id, GateGeom geom = box(100, 400, 100, 400)) {
    GateObj g = testsupport::gate(id, "rect", 0, 1, std::move(geom));
    g.linkId = id;
    return g;
}

GateObj ellipseGate(const std::string& id) {
    GateGeom geom;
    // Centre and radii are fractions of the plot in "disp" space, so the ellipse spans 0.3 to 0.7
    // across and 0.4 to 0.6 up on any axis scale.
    geom.cx = 0.5, geom.cy = 0.5, geom.rx = 0.2, geom.ry = 0.1, geom.angle = 0, geom.space = "disp";
    return testsupport::gate(id, "ellipse", 0, 1, geom);
}

GateObj polyGate(const std::string& id) {
    GateGeom geom;
    geom.poly = std::vector<std::vector<double>>{{100, 100}, {400, 150}, {250, 400}};
    return testsupport::gate(id, "poly", 0, 1, geom);
}

// A range has neither a y channel nor y bounds, and its handles are tested on a histogram.
GateObj rangeGate(const std::string& id) { return testsupport::gate(id, "range", 0, std::nullopt, box(100, 400, {}, {})); }

// The four quarters of a quadrant set centred on (200, 300).
std::vector<GateObj> quadGates() {
    // Each row is x0, x1, y0, y1. The order is upper left, upper right, lower right, lower left,
    // so every row has two open sides and two that meet at the centre.
    const double c[4][4] = {{-kOpen, 200, 300, kOpen}, {200, kOpen, 300, kOpen}, {200, kOpen, -kOpen, 300},
                            {-kOpen, 200, -kOpen, 300}};
    std::vector<GateObj> out;
    for (int q = 0; q < 4; ++q) {
        GateObj g = testsupport::gate("q" + std::to_string(q), "quad", 0, 1, box(c[q][0], c[q][1], c[q][2], c[q][3]));
        // The shared quadId is what ties the four gates together; moving the centre addresses the
        // set by it and not by a gate id.
        g.quadId = "qs";
        out.push_back(g);
    }
    return out;
}

// Both sides hold the same split value, 300, and share one quadId, so a drag of the split has to
// rewrite two gates.
std::vector<GateObj> bisectorGates() {
    std::vector<GateObj> out;
    for (const char* side : {"lo", "hi"}) {
        GateGeom geom;
        geom.c = 300;
        geom.side = side;
        GateObj g = testsupport::gate(std::string("b") + side, "bisector", 0, std::nullopt, geom);
        g.quadId = "bs";
        out.push_back(g);
    }
    return out;
}

// Works on panel 7, put straight into the panel list without opening a window. A test adds gates,
// takes a handle's pixel position from the current geometry, and then presses, moves and releases
// there. Handle positions depend on the axis scales and the graph type, so they must be read after
// those have been set.
class GateEditDragsTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        gHeadlessMode = true;
        addScatterSample("a.fcs");
        addScatterSample("b.fcs");
        // Starts from an empty workspace once the samples are in, so the only gates are those a
        // test adds.
        gFlowWs = FlowWorkspace();
        GraphPanelState p;
        p.id = 7;
        p.fileId = "a.fcs";
        p.xChan = 0;
        p.yChan = 1;
        p.gateTool = "none";
        gGraphPanels->push_back(p);
        // Keeps ids handed out by the code clear of handwritten ones such as r1 or q0.
        gNextGateIdWin = 100;
    }

    static GraphPanelState& panel() { return gGraphPanels->front(); }
    // Worked out anew on each call, so it follows a change of scale or graph type. It may only be
    // used while the panel has plot geometry.
    static PanelPlotGeometryWin geometry() { return *graphPanelPlotRectWin(panel()); }
    static const GateObj& gateOf(const std::string& id, const std::string& sample = "a.fcs") {
        return flowFileOf(sample).gates.at(id);
    }
    // Returns the pixel position of the named handle, or nothing when the gate has no such part. A
    // position taken before a drag is not updated by it.
    static std::optional<Float2> handleOf(const std::string& id, const std::string& part) {
        for (const GateHandleWin& h : gateHandlesWin(gateOf(id), geometry()))
            if (h.part == part) return h.point;
        return std::nullopt;
    }
    // Press, two moves, release.
    static void dragFromTo(Float2 from, Float2 to) {
        // A failed ASSERT leaves only this helper, so the calling test still runs on to its own
        // checks.
        ASSERT_TRUE(beginGateEditWin(7, from.x, from.y));
        // The halfway move makes sure that the final geometry does not depend on a path of a
        // single step.
        continueGateEditWin((from.x + to.x) / 2, (from.y + to.y) / 2);
        continueGateEditWin(to.x, to.y);
        endGateEditWin();
    }
    static int64_t undoSteps() { return gWsUndoLedger->gateUndoCount(); }
};

// ----- The part under the pointer and the handles -------------------------------------------------

TEST_F(GateEditDragsTest, TheHandlesAreTheOnesTheEditTileDraws) {
    addGateTo("a.fcs", rectGate("r1"));
    panel().selectedGateId = "r1";
    const std::vector<GateHandleWin> handles = gateHandlesWin(gateOf("r1"), geometry());
    // Four corners and four side middles.
    ASSERT_EQ(handles.size(), 8u);
    EXPECT_EQ(handles[0].part, "nw");
    // Eight squares of one face and four outline quads each.
    EXPECT_EQ(gateEditHandlesGeometryWin(panel()).size(), handles.size() * (6 + 4 * 6));
    const PanelPlotGeometryWin g = geometry();
    // The nw handle sits at x0 = 100 and y1 = 400. Display fractions grow upwards and pixels
    // downwards, hence the 1 - toDisp for y.
    EXPECT_NEAR(handles[0].point.x, g.plotArea.origin.x + g.plotArea.size.width * g.xAxis.toDisp(100), 1e-3);
    EXPECT_NEAR(handles[0].point.y, g.plotArea.origin.y + g.plotArea.size.height * (1 - g.yAxis->toDisp(400)), 1e-3);
}

TEST_F(GateEditDragsTest, TheSelectedGateWinsOverlapsAndOtherGatesAreNotCandidates) {
    addGateTo("a.fcs", rectGate("under"));
    // Same bounds as "under" but added later, so with nothing selected it is the one that is hit.
    addGateTo("a.fcs", rectGate("over"));
    // Covers the other gates' bounds in numbers but lies on channels 2 and 3, while the panel
    // shows 0 and 1.
    GateObj elsewhere = testsupport::gate("elsewhere", "rect", 2, 3, box(0, 1000, 0, 1000));
    addGateTo("a.fcs", elsewhere);
    const Float2 nw = *handleOf("under", "nw");
    EXPECT_EQ(gatePartAtGraphPanelPointWin(panel(), nw.x, nw.y), (GateClip::GatePartHit{"over", "nw"}));
    // Selection outranks the order of adding, so a gate lying beneath another can still be
    // reshaped.
    panel().selectedGateId = "under";
    EXPECT_EQ(gatePartAtGraphPanelPointWin(panel(), nw.x, nw.y), (GateClip::GatePartHit{"under", "nw"}));
    const Float2 se = *handleOf("under", "se");
    const Float2 middle((nw.x + se.x) / 2, (nw.y + se.y) / 2);
    EXPECT_EQ(gatePartAtGraphPanelPointWin(panel(), middle.x, middle.y)->part, "body");

    // Far outside every gate of these channels, the other channels' gate is no candidate.
    EXPECT_FALSE(gatePartAtGraphPanelPointWin(panel(), nw.x - 40, nw.y - 40));
    // Only this copy of the state is changed; the panel in the list keeps its sample.
    GraphPanelState unknown = panel();
    unknown.fileId = "zz.fcs";
    EXPECT_FALSE(gatePartAtGraphPanelPointWin(unknown, nw.x, nw.y)) << "no plot geometry";
    GraphPanelState noGates = panel();
    // This sample exists, so there is plot geometry and the search ends for lack of gates instead.
    noGates.fileId = "b.fcs";
    EXPECT_FALSE(gatePartAtGraphPanelPointWin(noGates, nw.x, nw.y)) << "no gates of the sample";
}

// ----- Dragging each kind of handle --------------------------------------------------------------

TEST_F(GateEditDragsTest, EveryHandleFollowsThePointerOnEveryAxisKind) {
    // followsX and followsY tell whether the handle should end under the pointer on that axis or
    // stay where it was pressed. hist switches the panel to a histogram, where no y position is
    // checked.
    struct Case {
        const char* what;
        std::vector<GateObj> gates;
        std::string part;
        Float2 offset;
        bool followsX;
        bool followsY;
        bool hist = false;
    };
    // Moves along both axes at once, 12 right and 9 up, so a handle bound to one axis has to
    // ignore the other part.
    const Float2 diag(12, -9);
    const std::vector<Case> cases = {
        {"rect nw", {rectGate("g")}, "nw", diag, true, true},
        {"rect n", {rectGate("g")}, "n", diag, false, true},
        {"rect ne", {rectGate("g")}, "ne", diag, true, true},
        {"rect e", {rectGate("g")}, "e", diag, true, false},
        {"rect se", {rectGate("g")}, "se", diag, true, true},
        {"rect s", {rectGate("g")}, "s", diag, false, true},
        {"rect sw", {rectGate("g")}, "sw", diag, true, true},
        {"rect w", {rectGate("g")}, "w", diag, true, false},
        {"ellipse centre", {ellipseGate("g")}, "center", diag, true, true},
        {"ellipse e", {ellipseGate("g")}, "e", Float2(15, 0), true, false},
        {"ellipse rotation", {ellipseGate("g")}, "rot", Float2(0, -25), false, false},
        {"polygon vertex", {polyGate("g")}, "v1", diag, true, true},
        {"range x0", {rangeGate("g")}, "x0", diag, true, false, true},
        {"range x1", {rangeGate("g")}, "x1", diag, true, false, true},
        {"quadrant centre", quadGates(), "center", diag, true, true},
        {"bisector split", bisectorGates(), "c", diag, true, false, true},
    };
    // Sixteen handles on three scales give 48 drags, each in a fresh workspace so that no gate of
    // an earlier case can be hit.
    for (const char* scale : {"lin", "log", "biex"}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + " on " + scale;
            gFlowWs = FlowWorkspace();
            (*gFlowWs)->axisTrans["FSC-A"] = scale;
            (*gFlowWs)->axisTrans["SSC-A"] = scale;
            for (const GateObj& g : c.gates) addGateTo("a.fcs", g);
            // A quadrant or bisector set is pressed through its first gate.
            const std::string id = c.gates.front().id;
            // Set before the handle is looked up, since the graph type decides the axes its
            // position is computed from.
            panel().graphType = c.hist ? "hist" : "pseudo";
            panel().selectedGateId = id;
            const std::optional<Float2> from = handleOf(id, c.part);
            ASSERT_TRUE(from) << what;
            // A copy, because the drag rewrites the gate's geometry in place.
            const GateGeom press = gateOf(id).geom;
            const Float2 to(from->x + c.offset.x, from->y + c.offset.y);

            dragFromTo(*from, to);
            EXPECT_EQ(panel().selectedGateId, id) << what;
            // Single gates must match one direct calculation from press to release. Sets are left
            // out, because their drag changes several gates through the shared centre or split.
            if (c.gates.size() == 1) {
                // Derived from the press geometry, whatever the moves between.
                const PanelPlotGeometryWin g = geometry();
                EXPECT_EQ(gateOf(id).geom,
                          GateClip::dragGate(c.gates.front().type, press, c.part, CGPoint(from->x, from->y),
                                             CGPoint(to.x, to.y), g.plotArea, g.xAxis, g.yAxis ? &*g.yAxis : nullptr))
                    << what;
            }
            // Guards against a drag that did nothing, which the position checks could miss for the
            // rotation handle.
            EXPECT_FALSE(gateOf(id).geom == press) << what;
            const Float2 now = *handleOf(id, c.part);
            if (c.part == "rot") continue;  // it turns about the centre
            // The position went from pixels to data and back, so it is compared within a twentieth
            // of a pixel.
            EXPECT_NEAR(now.x, c.followsX ? to.x : from->x, 0.05) << what;
            if (!c.hist) {
                EXPECT_NEAR(now.y, c.followsY ? to.y : from->y, 0.05) << what;
            }
        }
    }
}

TEST_F(GateEditDragsTest, TheBodyMovesTheWholeGate) {
    addGateTo("a.fcs", rectGate("r1"));
    const Float2 nw = *handleOf("r1", "nw"), se = *handleOf("r1", "se");
    // The middle is as far as possible from the eight handles, so the press takes the body.
    const Float2 middle((nw.x + se.x) / 2, (nw.y + se.y) / 2);
    dragFromTo(middle, Float2(middle.x + 20, middle.y + 10));
    // One corner is checked across and the opposite one down, so both directions of the shift are
    // covered.
    EXPECT_NEAR(handleOf("r1", "nw")->x, nw.x + 20, 0.05);
    EXPECT_NEAR(handleOf("r1", "se")->y, se.y + 10, 0.05);
}

TEST_F(GateEditDragsTest, AQuadrantCentreDraggedPastThePlotStaysInsideTheAxis) {
    for (const char* scale : {"lin", "log"}) {
        gFlowWs = FlowWorkspace();
        (*gFlowWs)->axisTrans["FSC-A"] = scale;
        (*gFlowWs)->axisTrans["SSC-A"] = scale;
        for (const GateObj& g : quadGates()) addGateTo("a.fcs", g);
        const PanelPlotGeometryWin g = geometry();
        const Float2 centre = *handleOf("q0", "center");
        // Beyond the right and lower edges.
        dragFromTo(centre, Float2(static_cast<float>(g.plotArea.origin.x + g.plotArea.size.width + 50),
                                  static_cast<float>(g.plotArea.origin.y + g.plotArea.size.height + 50)));
        // The centre stops just inside the axis: a hair below the right end, and a hair above the
        // lower end. On a logarithmic axis the data values differ, but the fractions are the same.
        const double x = g.xAxis.toData(0.999999999), y = g.yAxis->toData(1e-9);
        for (const char* id : {"q0", "q1", "q2", "q3"}) {
            const GateGeom& geom = gateOf(id).geom;
            // One of the two x bounds is open and the other is the centre. For q0 that picks x1,
            // for q1 it picks x0.
            const double inner = std::abs(*geom.x0) < 1e11 ? *geom.x0 : *geom.x1;
            const double innerY = std::abs(*geom.y0) < 1e11 ? *geom.y0 : *geom.y1;
            EXPECT_DOUBLE_EQ(inner, x) << scale << " " << id;
            EXPECT_DOUBLE_EQ(innerY, y) << scale << " " << id;
        }
        // Only the inner bounds move; a clamped open side would cut off events beyond the axis.
        EXPECT_EQ(*gateOf("q0").geom.x0, -kOpen) << "open sides stay open";
    }
}

TEST_F(GateEditDragsTest, AnImportedEllipseLosesItsChannelSpaceCopyWithItsFirstEdit) {
    GateObj g = ellipseGate("e1");
    // The gate holds its ellipse twice, in display space and in channel space. An edit changes the
    // first only, so keeping the second would leave two shapes that disagree.
    g.geom.gateRes = 256;
    g.geom.gateChX = FjChanDef();
    g.geom.gateChY = FjChanDef();
    g.geom.chCx = 1, g.geom.chCy = 2, g.geom.chRx = 3, g.geom.chRy = 4, g.geom.chAngle = 0.5;
    addGateTo("a.fcs", g);
    const Float2 centre = *handleOf("e1", "center");
    dragFromTo(centre, Float2(centre.x + 5, centre.y));
    const GateGeom& geom = gateOf("e1").geom;
    EXPECT_FALSE(geom.gateRes || geom.gateChX || geom.gateChY || geom.chCx || geom.chCy || geom.chRx || geom.chRy ||
                 geom.chAngle);
    // The display space form survives and is from now on the only description of the shape.
    EXPECT_TRUE(geom.cx && geom.rx && geom.space);
}

// ----- Press, move and release -------------------------------------------------------------------

TEST_F(GateEditDragsTest, AClickSelectsTheGateAndRecordsNothing) {
    addGateTo("a.fcs", rectGate("r1"));
    const Float2 ne = *handleOf("r1", "ne");
    // The press already selects the gate and stores its panel, handle and geometry, but it records
    // no undo step; that waits for the first real movement.
    ASSERT_TRUE(beginGateEditWin(7, ne.x, ne.y));
    EXPECT_EQ(panel().selectedGateId, "r1");
    EXPECT_EQ(gGateEditPanelId.get(), 7);
    EXPECT_EQ(gGateEditHandle.get(), "ne");
    // This saved geometry is the base that each later move is calculated from.
    EXPECT_EQ(gGateEditOrigGeom.get(), gateOf("r1").geom);
    // A move message at the press point is no movement.
    continueGateEditWin(ne.x, ne.y);
    endGateEditWin();
    EXPECT_EQ(undoSteps(), 0);
    // A plain click must not mark the workspace as changed.
    EXPECT_FALSE(gWsDirty);
    EXPECT_EQ(gateOf("r1").geom, box(100, 400, 100, 400));
    EXPECT_EQ(panel().selectedGateId, "r1");
    // The release clears the drag state, so moves that come later find no drag.
    EXPECT_FALSE(gGateEditPanelId->has_value());
    EXPECT_FALSE(gGateEditOrigGeom->has_value());
}

TEST_F(GateEditDragsTest, AManyMoveDragIsOneUndoStepThatRestoresEverySample) {
    addGateTo("a.fcs", rectGate("r1"));
    addGateTo("b.fcs", rectGate("r1"));  // its linked copy
    // Both samples are registered, so the release has a second sample to carry the change to.
    gSampleNames = std::vector<std::string>{"a.fcs", "b.fcs"};
    const Float2 e = *handleOf("r1", "e");
    ASSERT_TRUE(beginGateEditWin(7, e.x, e.y));
    // Ten moves of 3 pixels, 30 in all. Only the first may record an undo step, or one drag would
    // take ten undos to take back.
    for (int i = 1; i <= 10; ++i) continueGateEditWin(e.x + i * 3.0f, e.y);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_TRUE(gGateEditMoved);
    EXPECT_EQ(gateOf("r1", "b.fcs").geom, box(100, 400, 100, 400)) << "only the panel's sample while dragging";
    endGateEditWin();
    // The commit on release adds no step of its own, because the one from the first move already
    // covers it.
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(gateOf("r1", "b.fcs").geom, gateOf("r1").geom) << "the release carries it over";
    EXPECT_FALSE(gateOf("r1").geom == box(100, 400, 100, 400));

    ASSERT_TRUE(undoWorkspaceWin());
    // The step holds the state from before the first move, so the copy that changed only on
    // release comes back too.
    EXPECT_EQ(gateOf("r1").geom, box(100, 400, 100, 400));
    EXPECT_EQ(gateOf("r1", "b.fcs").geom, box(100, 400, 100, 400));
}

TEST_F(GateEditDragsTest, AReleaseInAGroupSelectsTheFork) {
    GateObj shared = rectGate("r1");
    shared.name = "A";
    addGateTo("a.fcs", shared);
    // With a group active, the edit must not alter the shared gate. The release puts the dragged
    // shape on a new gate and leaves r1 with its old bounds.
    gGroups = std::vector<WsGroup>{{"two", {"a.fcs"}, std::nullopt}};
    gActiveGroup = 0;
    const Float2 e = *handleOf("r1", "e");
    dragFromTo(e, Float2(e.x + 20, e.y));
    // The selection has moved on to the new gate, whose id the test reads from the panel instead
    // of assuming it.
    ASSERT_TRUE(panel().selectedGateId);
    const std::string fork = *panel().selectedGateId;
    EXPECT_NE(fork, "r1");
    // The name is the shared gate's name with a number added.
    EXPECT_EQ(gateOf(fork).name, "A-1");
    EXPECT_EQ(gateOf("r1").geom, box(100, 400, 100, 400));
    EXPECT_EQ(gPanelPlotCache->count(7), 1u) << "the panel's plot is rebuilt";
}

TEST_F(GateEditDragsTest, EmptyPlotAreaClearsTheSelectionAndTheDrag) {
    addGateTo("a.fcs", rectGate("r1"));
    panel().selectedGateId = "r1";
    // Sets up a leftover drag by hand, to show that a press on empty ground clears it as well as
    // the selection.
    gGateEditPanelId = 7;
    gGateEditGateId = std::string("r1");
    gGateEditHandle = std::string("e");
    gGateEditOrigGeom = GateGeom();
    const Float2 nw = *handleOf("r1", "nw");
    EXPECT_FALSE(beginGateEditWin(7, nw.x - 40, nw.y - 40));
    EXPECT_FALSE(panel().selectedGateId);
    EXPECT_FALSE(gGateEditPanelId->has_value());
    EXPECT_FALSE(gGateEditGateId->has_value());
    EXPECT_FALSE(gGateEditOrigGeom->has_value());
    // Without a drag in progress a move returns before it records anything, so moving the pointer
    // over a plot adds no undo steps.
    continueGateEditWin(nw.x, nw.y);
    EXPECT_EQ(undoSteps(), 0) << "idle moves do nothing";
    EXPECT_FALSE(beginGateEditWin(99, nw.x, nw.y)) << "unknown panel";
}

TEST_F(GateEditDragsTest, AGateDeletedDuringTheDragCommitsNothing) {
    addGateTo("a.fcs", rectGate("r1"));
    addGateTo("b.fcs", rectGate("r1"));
    gSampleNames = std::vector<std::string>{"a.fcs", "b.fcs"};
    const Float2 e = *handleOf("r1", "e");
    ASSERT_TRUE(beginGateEditWin(7, e.x, e.y));
    // Takes the gate away between press and move, so the drag holds the id of a gate that no
    // longer exists.
    flowFileOf("a.fcs").gates.erase("r1");
    continueGateEditWin(e.x + 20, e.y);
    EXPECT_EQ(undoSteps(), 1) << "a movement records its step";
    // The flag is set only when a geometry was written, so the release has nothing to commit and
    // the linked copy in b.fcs keeps its bounds.
    EXPECT_FALSE(gGateEditMoved);
    endGateEditWin();
    EXPECT_EQ(gateOf("r1", "b.fcs").geom, box(100, 400, 100, 400));
    EXPECT_FALSE(flowFileOf("a.fcs").gates.contains("r1"));
}

TEST_F(GateEditDragsTest, WritesWithoutTheSampleOrGateDoNothing) {
    for (const GateObj& g : quadGates()) addGateTo("a.fcs", g);
    // A full copy of the files, so a change to any gate of any sample would show in the
    // comparison.
    const auto before = (*gFlowWs)->files;
    moveQuadCenterWin("zz.fcs", "qs", 1, 2);
    // The sample is checked before the set id, so it does not matter that "qs" names a quadrant
    // set and not a bisector.
    moveBisectorSplitWin("zz.fcs", "qs", 1);
    commitGateEditWin("zz.fcs", "q0", box(1, 2, 3, 4));
    commitGateEditWin("a.fcs", "gone", box(1, 2, 3, 4));
    // The sample exists here, but no gate in it has this quadId.
    moveQuadCenterWin("a.fcs", "other", 1, 2);
    EXPECT_TRUE((*gFlowWs)->files == before);
    GraphPanelState unknown = panel();
    // A channel the sample does not have leaves the panel without axes to convert pixels with.
    unknown.xChan = 99;
    EXPECT_FALSE(dragGateGeometryWin(unknown, "rect", box(1, 2, 3, 4), "e", 0, 0, 5, 5)) << "no plot geometry";
    gFlowWs = std::nullopt;
    moveQuadCenterWin("a.fcs", "qs", 1, 2);
    commitGateEditWin("a.fcs", "q0", box(1, 2, 3, 4));
    // Writes with no workspace must not create one.
    EXPECT_FALSE(gFlowWs->has_value());
}

}  // namespace
