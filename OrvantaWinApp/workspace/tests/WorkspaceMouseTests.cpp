// The workspace canvas's mouse handling outside the floating panels: group
// pills (click, reorder), gate tree row selection with Shift and Ctrl, the
// check-box brush, the divider's limits, the wheel over the group bar and the
// tree, select-all, and hit areas whose index does not parse.

#include "OrvantaWinApp/workspace/WorkspaceMouse.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/workspace/GateNameDialog.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "platform/HeadlessDriver.h"
#include "renderer/tests/ChromeTestSupport.h"
#include "testsupport/Builders.h"

namespace {

// Does nothing of its own: the tests hand client coordinates straight to the press, move, release
// and wheel handlers, and the window serves as their target.
LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The handlers find what lies under the pointer in gChrome->hits. A test therefore fills the
// samples, groups and rows first, calls buildChrome to lay them out, and then looks up areas by
// id. After a change to that data the areas are stale until the chrome is built again.
class WorkspaceMouseTest : public shell_test::WithWaitingWorkspace {
protected:
    platform::HeadlessDriver driver;
    HWND canvas = nullptr;

    void SetUp() override {
        shell_test::WithWaitingWorkspace::SetUp();
        // 96 dpi is the unscaled Windows baseline. DividerTest sets other values, so TearDown puts
        // it back as well.
        gSystemDpi = 96;
        resetGateNameDialogForTestingWin();
        canvas = shell_test::openCanvasWindow(u"MouseTestCanvas", canvasProc);
    }
    void TearDown() override {
        // The idle action can hold a pointer to this test and type into its driver, so it is
        // dropped before anything else is taken down.
        driver.backend().setIdleAction({});
        closeColorPickerPanelWin(false);
        setModifiers(false, false);
        gSystemDpi = 96;
        shell_test::WithWaitingWorkspace::TearDown();
    }

    // Samples s0, s1, … registered, listed as sample rows, in no group.
    static void samples(int n) {
        // The name list and the tree rows grow in step, so on an empty tree sample i sits at row
        // i. Tests count on this when they click "gaterow:3" and expect s3.fcs.
        for (int i = 0; i < n; ++i) {
            const std::string name = "s" + std::to_string(i) + ".fcs";
            gRegisteredSamples->insert(name);
            gSampleNames->push_back(name);
            gGateTreeRows->push_back(sampleRow(name));
        }
    }
    // Names the groups A, B, C and so on. Whatever adding them left in the active group and the
    // undo ledger is wiped, so a later undo step or selection must come from the test's own
    // actions.
    static void groups(int n) {
        for (int i = 0; i < n; ++i) addGroupWin(std::string(1, static_cast<char>('A' + i)), {}, false);
        gActiveGroup = -1;
        gWsUndoLedger->clearAll();
    }
    static std::vector<std::string> groupNames() {
        std::vector<std::string> names;
        for (const WsGroup& g : *gGroups) names.push_back(g.name);
        return names;
    }
    // The result points into gChrome->hits and is good only until the chrome is rebuilt, so
    // callers that press and then go on using an area keep a copy. For an unknown id the test is
    // marked as failed and an empty area is returned, which lets it run on instead of crashing.
    static const UIHit& area(const std::string& id) {
        for (const UIHit& hit : gChrome->hits)
            if (hit.id == id) return hit;
        static const UIHit none;
        ADD_FAILURE() << "no area " << id;
        return none;
    }
    static float cx(const UIHit& h) { return h.x + h.w / 2; }
    static float cy(const UIHit& h) { return h.y + h.h / 2; }
    // Shift comes first, then Ctrl. The whole key table is replaced, so setModifiers(true, false)
    // also lets go of a Ctrl set earlier.
    static void setModifiers(bool shift, bool ctrl) {
        BYTE keys[256] = {};
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        SetKeyboardState(keys);
    }
    void click(const std::string& id) {
        // A copy, because a rebuild during the press would leave a reference dangling before the
        // release reads it.
        const UIHit h = area(id);
        workspaceLeftPressWin(canvas, cx(h), cy(h));
        workspaceLeftReleaseWin(canvas, cx(h), cy(h));
    }
};

TEST_F(WorkspaceMouseTest, APillMovedThreePixelsIsAClickFourPixelsADrag) {
    groups(3);
    buildChrome(false);
    const UIHit pill = area("group:1");
    workspaceLeftPressWin(canvas, cx(pill), cy(pill));
    EXPECT_TRUE(gMouseCaptured);
    workspaceMouseMoveWin(canvas, cx(pill) + 3, cy(pill));
    workspaceLeftReleaseWin(canvas, cx(pill) + 3, cy(pill));
    EXPECT_EQ(gActiveGroup, 1);
    EXPECT_FALSE(gMouseCaptured);

    gActiveGroup = -1;
    buildChrome(false);
    workspaceLeftPressWin(canvas, cx(pill), cy(pill));
    // Four pixels are enough to start a drag but not to pass a neighbouring pill, so the order
    // stays A, B, C. The release still has to clear the pending index and the visual order.
    workspaceMouseMoveWin(canvas, cx(pill) + 4, cy(pill));
    EXPECT_TRUE(gGroupPillDragging);
    workspaceLeftReleaseWin(canvas, cx(pill) + 4, cy(pill));
    EXPECT_EQ(gActiveGroup, -1) << "a drag selects nothing";
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(gGroupPillDragPendingIndex, -1);
    EXPECT_FALSE(gGroupPillVisualOrder->has_value());
}

TEST_F(WorkspaceMouseTest, DraggingTheFirstPillPastTheThirdMovesItToTheEnd) {
    groups(3);
    buildChrome(false);
    const UIHit first = area("group:0");
    const UIHit third = area("group:2");
    workspaceLeftPressWin(canvas, cx(first), cy(first));
    // Moves in steps of 5, as a real drag sends many small moves. The last step can fall short of
    // the end point by less than 5 pixels, which still leaves it more than 1 pixel past the third
    // pill's centre.
    for (float x = cx(first); x <= cx(third) + 6; x += 5) workspaceMouseMoveWin(canvas, x, cy(first));
    // The visual order lists the old group indexes by displayed position: {1, 2, 0} over A, B, C
    // reads B, C, A, the order the groups themselves have after the release.
    EXPECT_EQ(gGroupPillVisualOrder.get(), (std::vector<int64_t>{1, 2, 0}));
    workspaceLeftReleaseWin(canvas, cx(third) + 6, cy(first));
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_TRUE(gWsUndoLedger->canUndo()) << "the move is one undo step";
}

TEST_F(WorkspaceMouseTest, ShiftExtendsFromTheAnchorAndCtrlTogglesAndMovesIt) {
    samples(9);
    buildChrome(false);
    click("gaterow:3");
    EXPECT_EQ(gTreeSelectedRows.get(), (std::set<int64_t>{3}));
    EXPECT_EQ(gSelectedSample.get(), "s3.fcs");

    setModifiers(true, false);
    // Shift selects from the anchor at row 3 to the clicked row 7, both included. The anchor stays
    // at 3, while the selected sample follows the click to s7.
    click("gaterow:7");
    EXPECT_EQ(gTreeSelectedRows.get(), (std::set<int64_t>{3, 4, 5, 6, 7}));
    EXPECT_EQ(gTreeSelectionAnchor.get(), 3);
    EXPECT_EQ(gSelectedSample.get(), "s7.fcs");

    setModifiers(false, true);
    // Ctrl takes row 5 out of {3, 4, 5, 6, 7} and leaves the rest. The anchor moves to 5 even
    // though that row is no longer selected; the second click puts it back.
    click("gaterow:5");
    EXPECT_EQ(gTreeSelectedRows.get(), (std::set<int64_t>{3, 4, 6, 7}));
    EXPECT_EQ(gTreeSelectionAnchor.get(), 5);
    click("gaterow:5");
    EXPECT_TRUE(gTreeSelectedRows->contains(5));

    setModifiers(false, false);
    click("gaterow:1");
    EXPECT_EQ(gTreeSelectedRows.get(), (std::set<int64_t>{1}));
    // A press on a row can also be the start of a drag to another window, so after plain clicks
    // neither a pending nor an active drag may remain.
    EXPECT_FALSE(gCrossWinDragPending->has_value());
    EXPECT_FALSE(gCrossWinDragActive->has_value());
}

TEST_F(WorkspaceMouseTest, ARowPressMovedBeyondThreePixelsBecomesADragNotASelection) {
    samples(3);
    buildChrome(false);
    // Selecting row 0 first gives the drag one row to put in its snapshot, and gives the last
    // check a selection that the drag could have disturbed.
    click("gaterow:0");
    const UIHit row = area("gaterow:0");
    workspaceLeftPressWin(canvas, cx(row), cy(row));
    workspaceMouseMoveWin(canvas, cx(row), cy(row) + 3);
    EXPECT_FALSE(gCrossWinDragActive->has_value());
    workspaceMouseMoveWin(canvas, cx(row), cy(row) + 4);
    ASSERT_TRUE(gCrossWinDragActive->has_value());
    EXPECT_EQ(std::get<CrossWinTreeRowWin>(**gCrossWinDragActive).fileId, "s0.fcs");
    EXPECT_EQ(gCrossWinDragSelectedRowsSnapshot->size(), 1u) << "the pressed row was selected";
    EXPECT_EQ(gCrossWinDragCurY, cy(row) + 4);
    workspaceLeftReleaseWin(canvas, cx(row), cy(row) + 4);
    EXPECT_FALSE(gCrossWinDragActive->has_value());
    EXPECT_EQ(gTreeSelectedRows.get(), (std::set<int64_t>{0})) << "a drag changes no selection";
}

TEST_F(WorkspaceMouseTest, SampleRowsDroppedOnAPillJoinThatGroup) {
    samples(3);
    groups(2);
    buildChrome(false);
    const UIHit row = area("gaterow:1");
    workspaceLeftPressWin(canvas, cx(row), cy(row));
    const UIHit pill = area("group:1");
    // A single long move both turns the press into a drag and sets the hovered group. Row 1 was
    // not selected beforehand, so the drop acts on the pressed row alone and only s1 joins group
    // B.
    workspaceMouseMoveWin(canvas, cx(pill), cy(pill));
    EXPECT_EQ(gCrossWinDragHoverGroupIdx.get(), 1);
    workspaceLeftReleaseWin(canvas, cx(pill), cy(pill));
    EXPECT_EQ((*gGroups)[1].fileNames, std::vector<std::string>{"s1.fcs"});
    EXPECT_TRUE((*gGroups)[0].fileNames.empty());
    EXPECT_FALSE(gCrossWinDragHoverGroupIdx->has_value());
    EXPECT_TRUE(gTreeSelectedRows->empty()) << "a drop selects nothing";
}

TEST_F(WorkspaceMouseTest, AGateRowDroppedOnAnotherSamplesRowIsCopiedThere) {
    samples(2);
    GateObj g;
    g.id = "g1";
    g.type = "rect";
    shell_test::addGateTo("s0.fcs", g);
    GateTreeRow gateRow;
    gateRow.kind = GateTreeRow::Gate{"s0.fcs", "g1"};
    gateRow.name = "A gate with a long name";
    // The gate row goes in at index 1, below its sample, and pushes s1.fcs from row 1 to row 2.
    // That is why the drop target is "gaterow:2".
    gGateTreeRows->insert(gGateTreeRows->begin() + 1, gateRow);
    // Fixes the next gate id, so the copy can be recognised as g50. It must not keep the id g1 of
    // the gate it was made from.
    gNextGateIdWin = 50;
    buildChrome(false);
    // Pressed on the name: the row is what the press acts on.
    const UIHit from = area("gatename:1");
    const UIHit to = area("gaterow:2");
    workspaceLeftPressWin(canvas, cx(from), cy(from));
    ASSERT_TRUE(gCrossWinDragPending->has_value());
    workspaceMouseMoveWin(canvas, cx(to), cy(to));
    ASSERT_TRUE(gCrossWinDragActive->has_value());
    EXPECT_EQ(gateTreeRowAtWin(cx(to), cy(to)), 2);
    workspaceLeftReleaseWin(canvas, cx(to), cy(to));
    EXPECT_EQ(shell_test::flowFileOf("s1.fcs").gateOrder, std::vector<std::string>{"g50"});
}

TEST_F(WorkspaceMouseTest, TheBrushPaintsItsRangeAndGivesLeftRowsTheirOldState) {
    samples(6);
    // s4 is checked before the brush starts and lies outside its range, so it has to stay checked
    // through every step below.
    gCheckedSamples->insert("s4.fcs");
    buildChrome(false);
    const UIHit start = area("filecheck:0");
    // Row 0 is unchecked, so the press turns it on, and on becomes the state the brush paints over
    // the rows it reaches.
    workspaceLeftPressWin(canvas, cx(start), cy(start));
    EXPECT_TRUE(gCheckedSamples->contains("s0.fcs"));
    for (const char* id : {"filecheck:1", "filecheck:2", "filecheck:3"})
        workspaceMouseMoveWin(canvas, cx(area(id)), cy(area(id)));
    EXPECT_EQ(gCheckedSamples.get(), (docfield::StringSet{"s0.fcs", "s1.fcs", "s2.fcs", "s3.fcs", "s4.fcs"}));

    // Back to row 1: rows 2 and 3 take the state they had before the brush.
    workspaceMouseMoveWin(canvas, cx(area("filecheck:1")), cy(area("filecheck:1")));
    EXPECT_EQ(gCheckedSamples.get(), (docfield::StringSet{"s0.fcs", "s1.fcs", "s4.fcs"}));
    // Released at (0, 0) and not on the last box, as the brush has to end wherever the button
    // comes up.
    workspaceLeftReleaseWin(canvas, 0, 0);
    EXPECT_FALSE(gBrushDragging);
}

// One drag of the divider: the pointer goes to pointerX in a window windowW wide, and expected is
// the width the left column ends up with. Within the limits that width is the pointer's own x, as
// in the case 700 to 700.
struct DividerCase {
    int dpi;
    int64_t windowW;
    float pointerX;
    float expected;
};

// GoogleTest finds this function through the parameter's type, so it has to stay in the same
// namespace as DividerCase. A case then prints like 144dpi_2000w_x10.
void PrintTo(const DividerCase& c, std::ostream* out) {
    *out << c.dpi << "dpi_" << c.windowW << "w_x" << c.pointerX;
}

class DividerTest : public WorkspaceMouseTest, public ::testing::WithParamInterface<DividerCase> {};

TEST_P(DividerTest, TheLeftColumnKeepsItsLimits) {
    const DividerCase c = GetParam();
    // Scale and window width have to be set before buildChrome, so that the chrome is laid out for
    // this case's values.
    gSystemDpi = c.dpi;
    gWsW = c.windowW;
    buildChrome(false);
    const UIHit divider = area("divider");
    workspaceLeftPressWin(canvas, cx(divider), cy(divider));
    EXPECT_TRUE(gDividerDragging);
    workspaceMouseMoveWin(canvas, c.pointerX, cy(divider));
    ASSERT_TRUE(gPanelW->has_value());
    EXPECT_EQ(**gPanelW, c.expected);
    workspaceLeftReleaseWin(canvas, c.pointerX, cy(divider));
    EXPECT_FALSE(gDividerDragging);
}

// The values fit a least width of 240 and 300 kept free on the right, both scaled by dpi / 96. At
// 144 dpi that is 360 and 450, so a window of 2000 allows at most 2000 - 450 = 1550. A window of
// 800 would allow only 350, less than the least width, and the least width of 360 wins. A dpi of 0
// gives the same 240 as 96 does.
INSTANTIATE_TEST_SUITE_P(Limits, DividerTest,
                         ::testing::Values(DividerCase{144, 2000, 10, 360}, DividerCase{144, 2000, 1900, 1550},
                                           DividerCase{144, 2000, 700, 700}, DividerCase{144, 800, 500, 360},
                                           DividerCase{0, 1000, 100, 240}, DividerCase{96, 1000, 900, 700}));

// While the tree scrolls its scroll bar runs under the divider's area: a
// press on the track there, where the pointer shows the resize arrows,
// resizes; the drawn thumb, and the bar beside the divider, still scroll.
TEST_F(WorkspaceMouseTest, APressWhereTheDividerCoversTheScrollTrackResizes) {
    samples(120);
    buildChrome(false);
    ASSERT_GT(gChrome->treeScrollThumbH, 0.5f) << "the tree must scroll";
    const UIHit divider = area("divider");
    const float barX = gChrome->treeScrollBarX, barW = gChrome->treeScrollBarW;
    ASSERT_LT(divider.x, barX + barW) << "the divider must cover part of the bar";
    // One pixel right of whichever left edge lies further right, so the point is inside the
    // divider and the scroll bar at once.
    const float overlapX = std::max(divider.x, barX) + 1;
    // Ten pixels below the thumb's lower end puts the point on bare track; the checks that follow
    // make sure it has not run off the track or out of the divider.
    const float trackY = gChrome->treeScrollThumbY + gChrome->treeScrollThumbH + 10;
    ASSERT_LT(trackY, gChrome->treeScrollTrackY + gChrome->treeScrollTrackH);
    ASSERT_TRUE(divider.contains(overlapX, trackY));

    const UIHit* underPointer = workspaceDividerAtWin(overlapX, trackY);
    ASSERT_TRUE(underPointer);
    EXPECT_EQ(underPointer->id, "divider");
    workspaceLeftPressWin(canvas, overlapX, trackY);
    EXPECT_TRUE(gDividerDragging);
    EXPECT_FALSE(gTreeScrollDragging);
    EXPECT_EQ(gTreeScrollY, 0) << "the track press does not scroll";
    workspaceMouseMoveWin(canvas, overlapX + 40, trackY);
    ASSERT_TRUE(gPanelW->has_value());
    workspaceLeftReleaseWin(canvas, overlapX + 40, trackY);
    EXPECT_FALSE(gDividerDragging);

    // The drag moved the column's edge and the scroll bar with it, so the earlier positions no
    // longer hold and are read again.
    buildChrome(false);
    const float movedBarX = gChrome->treeScrollBarX;
    const float movedThumbY = gChrome->treeScrollThumbY + gChrome->treeScrollThumbH / 2;
    // The same overlap of divider and bar as before, but at the height of the thumb. Here no
    // divider is reported and the press scrolls.
    const float onThumbX = std::max(area("divider").x, movedBarX) + 1;
    EXPECT_FALSE(workspaceDividerAtWin(onThumbX, movedThumbY));
    workspaceLeftPressWin(canvas, onThumbX, movedThumbY);
    EXPECT_TRUE(gTreeScrollDragging);
    EXPECT_FALSE(gDividerDragging);
    workspaceLeftReleaseWin(canvas, onThumbX, movedThumbY);

    // One pixel inside the bar's left edge, where the divider does not reach. The thumb was
    // pressed and released on one spot, so movedThumbY still lies on it.
    const float besideX = movedBarX + 1;
    ASSERT_LT(besideX, area("divider").x);
    workspaceLeftPressWin(canvas, besideX, movedThumbY);
    EXPECT_TRUE(gTreeScrollDragging);
    EXPECT_FALSE(gDividerDragging);
    workspaceLeftReleaseWin(canvas, besideX, 0);
}

TEST_F(WorkspaceMouseTest, TheWheelScrollsTheGroupBarOnlyWhenThePillsOverflow) {
    groups(2);
    buildChrome(false);
    const UIHit pill = area("group:0");
    POINT p{static_cast<LONG>(cx(pill)), static_cast<LONG>(cy(pill))};
    // Wheel messages carry the pointer in screen coordinates, unlike presses and moves, so the
    // pill's centre has to be converted first.
    ClientToScreen(canvas, &p);
    const LPARAM at = MAKELPARAM(p.x, p.y);
    // The wheel delta is a signed value in the high word, 120 to a notch. The cast to WORD keeps
    // the bits of -120, one notch down.
    workspaceWheelWin(canvas, MAKEWPARAM(0, static_cast<WORD>(-120)), at);
    EXPECT_EQ(gGroupBarScrollX, 0) << "everything fits";

    for (int i = 0; i < 12; ++i) addGroupWin("A rather long group name " + std::to_string(i), {}, false);
    buildChrome(false);
    workspaceWheelWin(canvas, MAKEWPARAM(0, static_cast<WORD>(-120)), at);
    EXPECT_EQ(gGroupBarScrollX, 40);
    // One notch moved the bar by 40, so two notches up would give 40 - 80 = -40, which is held at
    // 0.
    workspaceWheelWin(canvas, MAKEWPARAM(0, 240), at);
    EXPECT_EQ(gGroupBarScrollX, 0) << "never below zero";
}

TEST_F(WorkspaceMouseTest, WithTheStatisticsTableShownTheWheelOverTheTreeScrollsTheTable) {
    samples(40);
    buildChrome(false);
    gStatsVisible = true;
    // The content sizes are set far larger than any window, so the scroll steps below are not cut
    // short by the end of the table.
    gStatsLastContentH = 5000;
    gStatsLastContentW = 5000;
    const UIHit row = area("gaterow:2");
    POINT p{static_cast<LONG>(cx(row)), static_cast<LONG>(cy(row))};
    ClientToScreen(canvas, &p);
    workspaceWheelWin(canvas, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(p.x, p.y));
    EXPECT_EQ(gTreeScrollY, 0);
    EXPECT_EQ(gStatsScrollY, 40);
    setModifiers(true, false);
    gStatsLastContentW = 5000;  // the table rebuilt above measured its (empty) grid
    // Two notches at 40 pixels each make 80, and Shift sends them to the horizontal offset.
    workspaceWheelWin(canvas, MAKEWPARAM(0, static_cast<WORD>(-240)), MAKELPARAM(p.x, p.y));
    EXPECT_EQ(gStatsScrollX, 80) << "Shift scrolls sideways";
    gStatsVisible = false;
}

TEST_F(WorkspaceMouseTest, ASampleInThreeGroupsPicksTheGroupByTheSectorOfItsDot) {
    samples(1);
    groups(3);
    for (WsGroup& g : *gGroups) g.fileNames = {"s0.fcs"};
    buildChrome(false);
    const UIHit dot = area("filedot:0");
    const float cxDot = cx(dot), cyDot = cy(dot);
    // An offset from the dot's centre and the group expected there. Three groups get a third of a
    // turn each, counted clockwise from the right since y grows downwards: (6, 1) lies at about 9
    // degrees and (0, 6) at 90, both below 120 and so group 0, while (-6, 3) lies at about 153 and
    // is group 1.
    struct Case {
        float dx, dy;
        int64_t group;
    };
    // Right of the centre and a little below, straight below (a quarter turn
    // clockwise), and beyond a third of a turn.
    for (const Case c : {Case{6, 1, 0}, Case{0, 6, 0}, Case{-6, 3, 1}}) {
        driver.answerCancel(platform::ModalKind::chooseColor);
        workspaceRightPressWin(canvas, cxDot + c.dx, cyDot + c.dy);
        ASSERT_TRUE(colorPickerPanelWin()) << c.dx << "," << c.dy;
        // The picker does not name its group, so the group is recognised by the colour the picker
        // starts from, the palette entry at the group's index.
        const std::string expected = gGroupPalette[static_cast<size_t>(c.group)];
        EXPECT_EQ(colorPickerPanelWin()->originalColor, expected) << c.dx << "," << c.dy;
        closeColorPickerPanelWin(false);
    }
}

TEST_F(WorkspaceMouseTest, SelectAllTurnsEverySampleOnThenOff) {
    toggleSelectAllSamplesWin();
    EXPECT_TRUE(gCheckedSamples->empty()) << "no samples";
    samples(3);
    // With one of three samples checked, the first call checks the rest instead of inverting each
    // box. Only when all are checked does the next call clear them.
    gCheckedSamples->insert("s1.fcs");
    toggleSelectAllSamplesWin();
    EXPECT_EQ(gCheckedSamples->size(), 3u);
    toggleSelectAllSamplesWin();
    EXPECT_TRUE(gCheckedSamples->empty());
}

TEST_F(WorkspaceMouseTest, TheAddPillAsksForANameAndTheGroupTakesTheCheckedSamples) {
    samples(3);
    gCheckedSamples = docfield::StringSet{"s2.fcs", "s0.fcs"};
    buildChrome(false);
    // The name prompt runs inside the click, which does not return until the prompt is closed, so
    // the keys have to come from an idle action set beforehand. The shared flag makes it type
    // once, even if the action is copied; after that it reports nothing left to do.
    const auto typing = [&](const std::u16string& text, int key) {
        auto ran = std::make_shared<bool>(false);
        driver.backend().setIdleAction([this, ran, text, key] {
            if (*ran) return false;
            *ran = true;
            if (!text.empty()) driver.text(text);
            driver.key(key);
            return true;
        });
    };
    typing(u"", VK_ESCAPE);
    click("group:add");
    EXPECT_TRUE(gGroups->empty()) << "cancel adds nothing";

    typing(u"", VK_RETURN);
    click("group:add");
    driver.backend().setIdleAction({});
    ASSERT_EQ(gGroups->size(), 1u);
    EXPECT_EQ((*gGroups)[0].name, "Group 1") << "the proposed name";
    EXPECT_EQ((*gGroups)[0].fileNames, (std::vector<std::string>{"s0.fcs", "s2.fcs"})) << "in sample order";
}

TEST_F(WorkspaceMouseTest, TheDeleteButtonAsksOnlyWhenSamplesAreChecked) {
    samples(2);
    // The button's area is made by hand, so the press reaches the handler whatever buildChrome
    // would lay out with nothing checked.
    UIHit button;
    button.id = "wsdelete";
    button.w = 10;
    button.h = 10;
    gChrome->hits = {button};
    workspaceLeftPressWin(canvas, 5, 5);
    EXPECT_TRUE(driver.requests().empty());
    gCheckedSamples->insert("s1.fcs");
    buildChrome(false);
    driver.answerButton(IDOK);
    click("wsdelete");
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_EQ(gSampleNames.get(), std::vector<std::string>{"s0.fcs"});
}

TEST_F(WorkspaceMouseTest, AreasWhoseIndexDoesNotParseDoNothing) {
    groups(2);
    samples(2);
    gChrome->hits.clear();
    // Some of these would hit something real if read loosely: "group:1a" as group 1,
    // "filecheck:+1" as row 1. "gaterow:9" is a proper number, but there are only two rows.
    for (const char* id : {"group:x", "group:1a", "gaterow:9", "gaterow:-1", "filecheck:", "filecheck:+1"}) {
        UIHit hit;
        hit.id = id;
        hit.w = 10;
        hit.h = 10;
        gChrome->hits = {hit};
        workspaceLeftPressWin(canvas, 5, 5);
        workspaceLeftReleaseWin(canvas, 5, 5);
        EXPECT_EQ(gActiveGroup, -1) << id;
        EXPECT_TRUE(gTreeSelectedRows->empty()) << id;
        EXPECT_TRUE(gCheckedSamples->empty()) << id;
        EXPECT_FALSE(gMouseCaptured) << id;
    }
    EXPECT_FALSE(gateTreeRowAtWin(5, 5));
}

}  // namespace

namespace {

// The picker records its step as it opens; the undo button must not wait for
// the first colour or for the picker to close.
TEST_F(WorkspaceMouseTest, AColourPickerThatRecordsAStepLightsTheUndoButtonAsItOpens) {
    samples(1);
    groups(1);
    (*gGroups)[0].fileNames = {"s0.fcs"};
    shell_test::addGateTo("s0.fcs", testsupport::gate("g1", "rect", 0, 1, testsupport::box(0, 1, 0, 1)));
    GateTreeRow gate;
    gate.kind = GateTreeRow::Gate{"s0.fcs", "g1"};
    gate.name = "g1";
    // Added after the sample's row, so the gate is row 1 and its colour swatch has the id
    // "gateswatch:1".
    gGateTreeRows->push_back(gate);
    struct Case {
        const char* area;
        bool rightButton;
    };
    // The two ways to a picker differ in the button: a full left click on a gate's swatch, a right
    // press on a sample's group dot.
    for (const Case c : {Case{"gateswatch:1", false}, Case{"filedot:0", true}}) {
        // Clearing the ledger and then rebuilding puts the button out, so a lit button later can
        // only come from the picker opening.
        gWsUndoLedger->clearAll();
        buildChrome(false);
        ASSERT_FALSE(shell_test::workspaceUndoLit()) << c.area;
        const UIHit h = area(c.area);
        if (c.rightButton) {
            workspaceRightPressWin(canvas, cx(h), cy(h));
        } else {
            workspaceLeftPressWin(canvas, cx(h), cy(h));
            workspaceLeftReleaseWin(canvas, cx(h), cy(h));
        }
        ASSERT_TRUE(colorPickerPanelWin()) << c.area;
        EXPECT_TRUE(gWsUndoLedger->canUndo()) << c.area;
        // The ledger having a step is not enough. The test does not rebuild the chrome after the
        // click, so opening the picker has to bring the button up to date by itself.
        EXPECT_TRUE(shell_test::workspaceUndoLit()) << c.area << ": the button is lit while the picker is open";
        closeColorPickerPanelWin(false);
    }
}

}  // namespace
