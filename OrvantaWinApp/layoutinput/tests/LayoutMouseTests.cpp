// Whole gestures of the left mouse button on the layout page, press, moves
// and release, on a small document: moves, resizes, rotations, marquees,
// node and endpoint drags, guides, panning, the sheet grip and the drawing
// tools, each with its single undo step.

#include "OrvantaWinApp/layoutinput/LayoutMouse.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/panels/LegendHost.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/annot/LayoutHandleGeom.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "OrvantaWinApp/layoutinput/PathNodeLists.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/text/TextLayout.h"
#include "platform/HeadlessDriver.h"

namespace {

using layoutdoc_test::filledRect;
using layoutdoc_test::bezierNode;

// Complete gestures run through layoutPlotMouseDown, layoutPlotMouseMove and layoutPlotMouseUp,
// and the tests then check the document, the selection and the undo stack. The press picks the
// kind of gesture and raises its global flag, the moves update the document or a draft, and the
// release clears the flag and settles the undo step. All this state lives in globals, so the
// fixture gives each test the same window, zoom, offsets and key state. Tests that need to look at
// a gesture halfway call the three handlers one by one instead of using gesture().
class LayoutMouseTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;

    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        gLayoutHwnd = shell_test::createPlainWindow(u"MouseTestLayout", u"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600);
        // Modifier keys reach the handlers in two ways. A value of 1 here forces Shift on, which
        // the move, vertex and frame padding tests use; the marquee, resize and line end tests set
        // the keyboard state with hold() instead. The value 2 leaves a drag unconstrained.
        shiftKeyOverrideWin = 2;
        altKeyOverrideWin = 2;
        // Without grid snapping an object lands exactly where the pointer puts it, so the tests
        // can compare whole boxes.
        gGridSnapMm = 0;
    }
    void TearDown() override {
        shiftKeyOverrideWin = 2;
        altKeyOverrideWin = 2;
        // The keyboard state outlives the test, so a key left down would change the gestures of
        // the next one.
        releaseKeys();
        shell_test::WithSoftwareBackend::TearDown();
    }

    // A page of the objects at zoom 2, the page origin at client (10, 20),
    // so that design (x, y) is client (10 + 2x, 20 + 2y).
    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<PlotItem> items = {},
                                    std::vector<std::string> selected = {}) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page(annots, items)}, 0);
        // The selection is set directly, without an undo step, so the undo stack counts gestures
        // alone.
        doc->setSelection(selected, false);
        gLayoutDoc = doc;
        gLayoutFit = 2;
        gLayoutOffX = 10;
        gLayoutOffY = 20;
        gSheetW = 794;
        gSheetH = 1123;
        return doc;
    }
    static float cx(double x) { return static_cast<float>(10 + 2 * x); }
    static float cy(double y) { return static_cast<float>(20 + 2 * y); }

    // Press at design (x0, y0), move through the points, release.
    void gesture(double x0, double y0, const std::vector<std::pair<double, double>>& moves, bool shift = false) {
        layoutPlotMouseDown(cx(x0), cy(y0), shift);
        for (const auto& [x, y] : moves) layoutPlotMouseMove(cx(x), cy(y));
        layoutPlotMouseUp();
    }
    // The key down in the keyboard state the handlers read.
    void hold(int key) { setKey(key, true); }
    void releaseKeys() {
        for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) setKey(key, false);
    }
    // The whole table of 256 keys is read, changed in one place and written back, so the other
    // keys keep their state. The high bit, 0x80, marks a key as down.
    static void setKey(int key, bool down) {
        BYTE state[256];
        GetKeyboardState(state);
        state[key] = down ? 0x80 : 0;
        SetKeyboardState(state);
    }
    // Missing coordinates read as zero. The object must exist, since the result of the lookup is
    // used without a check.
    static CGRect box(LayoutDoc& doc, const std::string& id) {
        const Annotation a = *doc.annotation(id);
        return {a.x.value_or(0), a.y.value_or(0), a.w.value_or(0), a.h.value_or(0)};
    }
};

TEST_F(LayoutMouseTest, DraggingASelectionMovesItInOneUndoStep) {
    auto doc = open({filledRect("a", 100, 100, 50, 50), filledRect("b", 300, 300, 50, 50)});
    gesture(120, 120, {{125, 122}, {130, 128}, {140, 135}});
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"a"}));
    // The move is measured from the press, not added up over the steps: (140, 135) − (120, 120) =
    // (20, 15).
    EXPECT_EQ(box(*doc, "a"), CGRect(120, 115, 50, 50));
    EXPECT_EQ(box(*doc, "b"), CGRect(300, 300, 50, 50));
    EXPECT_EQ(doc->undoStack().size(), 1u);
    EXPECT_FALSE(gDragActive);
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(box(*doc, "a"), CGRect(100, 100, 50, 50));
}

TEST_F(LayoutMouseTest, ShiftKeepsOnlyTheDominantAxisOfAMove) {
    auto doc = open({filledRect("a", 100, 100, 50, 50)});
    shiftKeyOverrideWin = 1;
    // The move is (20, 10), so x wins and y stays at 100. The next one is (4, 40), so y wins and x
    // stays at 120.
    gesture(120, 120, {{140, 130}});
    EXPECT_EQ(box(*doc, "a"), CGRect(120, 100, 50, 50));
    gesture(130, 110, {{134, 150}});
    EXPECT_EQ(box(*doc, "a"), CGRect(120, 140, 50, 50));
}

TEST_F(LayoutMouseTest, AMoveStartsAfterThreeClientPixelsOnObjectsAndFourOnPlots) {
    struct Case {
        bool plot;
        float mx, my;  // client pixels from the press
        bool moves;
    };
    // The two axes are added: 2 + 1 = 3 starts a move on an object although the straight distance
    // is just 2.2. On a plot 3 is too little and 3 + 1 = 4 is enough.
    const Case cases[] = {{false, 2, 1, true}, {false, 1, 1, false}, {true, 2, 1, false}, {true, 3, 1, true}};
    for (const Case& c : cases) {
        auto doc = c.plot ? open({}, {layoutdoc_test::item("p", 100, 100, 100, 100)})
                          : open({filledRect("a", 100, 100, 100, 100)});
        layoutPlotMouseDown(cx(150), cy(150), false);
        layoutPlotMouseMove(cx(150) + c.mx, cy(150) + c.my);
        EXPECT_EQ(gDragMoved.get(), c.moves) << c.plot << " " << c.mx << "," << c.my;
        layoutPlotMouseUp();
        // A press that stays below the threshold must leave no undo step behind.
        EXPECT_EQ(doc->undoStack().size(), c.moves ? 1u : 0u);
    }
}

TEST_F(LayoutMouseTest, AClickWithoutMotionSelectsAndLeavesTheDocumentAsItWas) {
    auto doc = open({filledRect("a", 100, 100, 50, 50), filledRect("b", 300, 300, 50, 50)}, {}, {"b"});
    const Layout before = doc->activePage();
    // Half a design unit on each axis is 1 + 1 = 2 client pixels, below the threshold of 3.
    gesture(120, 120, {{120.5, 120.5}});
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(doc->undoStack().empty());
    EXPECT_EQ(box(*doc, "a"), CGRect(100, 100, 50, 50));
    // Equal contents would not be enough here: the page still shares its list of annotations with
    // the copy taken before, so the click did not even make a new list.
    EXPECT_TRUE(doc->activePage().annotsList().sameStorage(before.annotsList()));
}

TEST_F(LayoutMouseTest, AClickOnEmptyPaperClearsTheSelectionAndShiftKeepsIt) {
    auto doc = open({filledRect("a", 100, 100, 50, 50)}, {}, {"a"});
    // With Shift a press on empty paper may be the start of adding to the selection, so a click
    // there leaves the selection alone.
    gesture(400, 400, {}, true);
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"a"}));
    gesture(400, 400, {});
    EXPECT_TRUE(doc->selectedIds().empty());
    EXPECT_TRUE(doc->undoStack().empty());
    EXPECT_FALSE(gMarqueeActive);
}

TEST_F(LayoutMouseTest, AMarqueeSelectsWhatLiesWhollyInsideItAndShiftAdds) {
    auto doc = open({filledRect("a", 100, 100, 20, 20), filledRect("b", 200, 100, 20, 20), filledRect("c", 300, 100, 20, 20)});
    // The last point counts: the band from (90, 90) to (240, 130) holds "a" and "b" whole, while
    // "c" starts at 300.
    gesture(90, 90, {{150, 130}, {240, 130}});
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"a", "b"}));

    doc->setSelection({"c"}, false);
    hold(VK_SHIFT);
    // Shift is given both to the press and in the keyboard state. "b" is added behind "c", so the
    // order of the result is the order of selecting, not of the page.
    gesture(190, 90, {{230, 130}}, true);
    releaseKeys();
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"c", "b"}));

    // A band of 3 design pixels is a click: it selects nothing.
    gesture(190, 90, {{193, 93}});
    EXPECT_TRUE(doc->selectedIds().empty());
    EXPECT_TRUE(doc->undoStack().empty());
}

TEST_F(LayoutMouseTest, DraggingACornerHandleResizesAndShiftKeepsTheAspect) {
    auto doc = open({filledRect("a", 100, 100, 100, 50)}, {}, {"a"});
    // The press is exactly on the "se" corner. The box grows by the whole distance from the press,
    // 20 on each axis, and "nw" stays in place.
    gesture(200, 150, {{210, 160}, {220, 170}});
    EXPECT_EQ(box(*doc, "a"), CGRect(100, 100, 120, 70));
    EXPECT_EQ(doc->undoStack().size(), 1u);
    EXPECT_FALSE(gResizeActive);

    hold(VK_SHIFT);
    // The drag is uneven on purpose: 40 across and 5 down would give 160 × 75 without Shift and
    // break the ratio of 120 to 70.
    gesture(220, 170, {{260, 175}});
    releaseKeys();
    const CGRect b = box(*doc, "a");
    EXPECT_NEAR(b.size.width / b.size.height, 120.0 / 70.0, 1e-9);
    EXPECT_EQ(doc->undoStack().size(), 2u);
}

TEST_F(LayoutMouseTest, ARotatedBoxResizesFromWhereItsHandleIsDrawnAndKeepsItsOppositeCorner) {
    Annotation r = filledRect("a", 100, 100, 100, 50);
    r.rotation = 90;
    auto doc = open({r}, {}, {"a"});
    // Turned about (150, 125): "se" (200, 150) is drawn at (125, 175), "nw"
    // (100, 100) at (175, 75).
    const CGPoint nwBefore = LayoutHandleGeom::rotatePoint({100, 100}, {150, 125}, 90);
    // Moving the drawn handle down by 20 grows the box 20 along its own x.
    gesture(125, 175, {{125, 195}});
    const CGRect b = box(*doc, "a");
    EXPECT_NEAR(b.size.width, 120, 1e-6);
    EXPECT_NEAR(b.size.height, 50, 1e-6);
    // The centre moves as the box grows, so the corner is turned about the new centre. With a
    // width of 120 the origin has to go to (90, 110): the centre is then (150, 135) and "nw" is
    // drawn at (175, 75) as before.
    const CGPoint nwAfter = LayoutHandleGeom::rotatePoint(
        b.origin, {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, 90);
    EXPECT_NEAR(nwAfter.x, nwBefore.x, 1e-6);
    EXPECT_NEAR(nwAfter.y, nwBefore.y, 1e-6);
    EXPECT_EQ(doc->undoStack().size(), 1u);
}

TEST_F(LayoutMouseTest, TheRotateHandleTurnsInStepsOfFiveDegrees) {
    const Annotation r = filledRect("a", 100, 100, 100, 100);
    // The handle is 32 screen pixels out, which is 16 design units at the fixture's zoom of 2.
    const auto handle = LayoutHandleGeom::rotationHandle(r, 16);
    ASSERT_TRUE(handle);
    struct Case {
        double degrees;
        double expected;
    };
    // The angle goes to the nearest multiple of 5: 3 becomes 5, 2 becomes 0, 12.5 goes up to 15
    // and −92 becomes −90.
    for (const Case& c : {Case{3, 5}, Case{2, 0}, Case{12.5, 15}, Case{-92, -90}}) {
        auto doc = open({r}, {}, {"a"});
        const double rad = c.degrees * std::numbers::pi / 180;
        // The target lies 80 from the centre (150, 150) at the wanted angle. Zero degrees points
        // to the right, and positive angles turn downwards, as y grows down the page.
        gesture(handle->handle.x, handle->handle.y, {{150 + 80 * std::cos(rad), 150 + 80 * std::sin(rad)}});
        EXPECT_DOUBLE_EQ(doc->annotation("a")->rotation.value_or(0), c.expected) << c.degrees;
        EXPECT_EQ(doc->undoStack().size(), 1u);
        EXPECT_FALSE(gRotateActive);
    }
}

TEST_F(LayoutMouseTest, DraggingALineEndMovesThatEndAndShiftKeepsItLevel) {
    auto doc = open({layoutdoc_test::line("l", 100, 100, 200, 110)}, {}, {"l"});
    gesture(200, 110, {{230, 140}});
    // This is a copy, so it has to be fetched again after the next gesture.
    Annotation l = *doc->annotation("l");
    EXPECT_EQ(CGPoint(*l.x2, *l.y2), CGPoint(230, 140));
    EXPECT_EQ(CGPoint(*l.x, *l.y), CGPoint(100, 100));
    EXPECT_EQ(doc->undoStack().size(), 1u);

    hold(VK_SHIFT);
    gesture(100, 100, {{80, 170}});
    releaseKeys();
    l = *doc->annotation("l");
    // The line runs more across than up, so the end keeps the other end's y.
    EXPECT_EQ(CGPoint(*l.x, *l.y), CGPoint(80, 140));
}

TEST_F(LayoutMouseTest, APolygonVertexFollowsThePointerInOneUndoStep) {
    auto doc = open({layoutdoc_test::polygon("g", {{100, 100}, {200, 100}, {150, 200}})}, {}, {"g"});
    // The vertices take a press while the polygon is the one being edited, so the id is set before
    // the gesture, and it must still be set afterwards.
    doc->polyEditId = "g";
    gesture(200, 100, {{210, 105}, {220, 110}});
    EXPECT_EQ((*doc->annotation("g")->points)[1], (std::vector<double>{220, 110}));
    EXPECT_EQ(doc->undoStack().size(), 1u);
    EXPECT_EQ(doc->polyEditId, "g");
    EXPECT_FALSE(gPolyVertexActive);

    // With Shift the vertex keeps the dominant axis of its move.
    shiftKeyOverrideWin = 1;
    // The move is (20, 5): x wins, and the vertex keeps its y of 110.
    gesture(220, 110, {{240, 115}});
    EXPECT_EQ((*doc->annotation("g")->points)[1], (std::vector<double>{240, 110}));
}

TEST_F(LayoutMouseTest, ABezierNodeMovesOnlyAfterThreeClientPixelsAndAClickSelectsIt) {
    Annotation path;
    path.id = "b";
    path.type = "bezier";
    path.nodes = std::vector<BezierNode>{bezierNode(100, 100), bezierNode(200, 100), bezierNode(200, 200)};
    path.commands = std::vector<BezierCmd2>{};
    auto doc = open({path}, {}, {"b"});
    doc->bezierEditId = "b";
    layoutPlotMouseDown(cx(200), cy(100), false);
    ASSERT_TRUE(gBezierNodeActive);
    // 1 + 1 = 2 client pixels stay below the threshold of 3, so the release counts as a click: it
    // selects node 1 and moves nothing.
    layoutPlotMouseMove(cx(200) + 1, cy(100) + 1);
    layoutPlotMouseUp();
    EXPECT_EQ(doc->annotation("b")->nodes->at(1).x, 200);
    EXPECT_TRUE(doc->undoStack().empty());
    EXPECT_EQ(doc->bezierPointEditIndex, 1);

    // The first move is 1.5 design units, exactly 3 client pixels, and starts the drag. The second
    // puts the node at the pointer.
    gesture(100, 100, {{101.5, 100}, {110, 120}});
    EXPECT_EQ(doc->annotation("b")->nodes->at(0).x, 110);
    EXPECT_EQ(doc->annotation("b")->nodes->at(0).y, 120);
    EXPECT_EQ(doc->undoStack().size(), 1u);
    // A drag keeps the node selection.
    EXPECT_EQ(doc->bezierPointEditIndex, 1);
}

TEST_F(LayoutMouseTest, GuidesDragWithoutUndoAndShiftOrCtrlTogglesThem) {
    auto doc = open({filledRect("a", 0, 0, 10, 10)});
    doc->setGuides(true, 794, 1123);
    const LayoutGuides g = *doc->currentGuides();
    ASSERT_TRUE(g.y);
    // The press is 2 design units beside the guide, which is 4 client pixels and still within its
    // reach.
    gesture(300, *g.y + 2, {{300, 500}});
    EXPECT_DOUBLE_EQ(*doc->currentGuides()->y, 500);
    EXPECT_TRUE(doc->undoStack().empty());
    EXPECT_FALSE(gGuideActive);

    // Clamped to the sheet.
    gesture(*g.x, 700, {{2000, 700}});
    EXPECT_DOUBLE_EQ(*doc->currentGuides()->x, 794);

    // The flag may be unset; comparing with true makes unset count as off.
    const bool before = doc->currentGuides()->hActive == true;
    gesture(300, 500, {}, true);
    EXPECT_EQ(doc->currentGuides()->hActive == true, !before);
    // Shift came in as an argument of the press, whereas Ctrl is read from the keyboard state. The
    // second toggle brings the flag back, and neither one moves the guide.
    hold(VK_CONTROL);
    gesture(300, 500, {});
    releaseKeys();
    EXPECT_EQ(doc->currentGuides()->hActive == true, before);
    EXPECT_DOUBLE_EQ(*doc->currentGuides()->y, 500);
}

TEST_F(LayoutMouseTest, SpaceDragPansAndStopsOneCentimetreBeyondTheSheet) {
    auto doc = open({filledRect("a", 100, 100, 50, 50)}, {}, {"a"});
    gSwapW = 800;
    gSwapH = 600;
    gLayoutScrollX = 0;
    gLayoutScrollY = 0;
    // The space flag has to be set before the press. The press lies on the selected rectangle,
    // which would otherwise be dragged; the test ends by checking that it did not move.
    gLayoutSpaceDown = true;
    layoutPlotMouseDown(cx(120), cy(120), false);
    EXPECT_TRUE(gLayoutPanActive);
    layoutPlotMouseMove(cx(120) - 100, cy(120) - 60);
    // The page follows the pointer, so the scroll runs against it, and client pixels are divided
    // by the zoom: 100 / 2 = 50 and 60 / 2 = 30.
    EXPECT_FLOAT_EQ(gLayoutScrollX, 50);
    EXPECT_FLOAT_EQ(gLayoutScrollY, 30);
    layoutPlotMouseMove(cx(120) + 1000, cy(120) + 1000);
    // The distance counts from the press, so 1000 pixels would scroll to −500. The limit is one
    // centimetre at 96 units per inch, 96 / 2.54 ≈ 37.795.
    EXPECT_FLOAT_EQ(gLayoutScrollX, -37.795277f);
    EXPECT_FLOAT_EQ(gLayoutScrollY, -37.795277f);
    layoutPlotMouseUp();
    gLayoutSpaceDown = false;
    EXPECT_FALSE(gLayoutPanActive);
    EXPECT_EQ(box(*doc, "a"), CGRect(100, 100, 50, 50));
    EXPECT_TRUE(doc->undoStack().empty());
}

TEST_F(LayoutMouseTest, TheSheetGripSetsThePrintScaleWithinItsLimits) {
    auto doc = open({});
    Layout page = doc->currentLayout();
    page.paper = "794x1123";
    page.printScale = 100;
    doc->commitCurrentLayout(page);
    // The right edge, halfway down, dragged far to the left: half the paper
    // width is as small as the sheet gets, a print scale of 200 %.
    gesture(794, 500, {{100, 500}, {-500, 500}});
    EXPECT_DOUBLE_EQ(*doc->activePage().printScale, 200);
    // The sheet shrinks as the print scale grows: 794 × 100 / 200 = 397. Dragging on to −500
    // changes nothing more.
    EXPECT_FLOAT_EQ(gSheetW, 397);
    EXPECT_EQ(doc->undoStack().size(), 1u);
    EXPECT_FALSE(gSheetResizeActive);
}

TEST_F(LayoutMouseTest, ADrawingToolDrawsAShapeAndAClickLeavesNothing) {
    auto doc = open({filledRect("a", 500, 500, 10, 10)});
    gLayoutToolMode = std::string("rect");
    gesture(100, 100, {{150, 130}});
    const std::vector<std::string> ids = layoutdoc_test::annotIds(doc->activePage());
    ASSERT_EQ(ids.size(), 2u);
    // The new object is last in the page's list, after the rectangle that was there. It becomes
    // the selection, and the tool goes back to "select".
    EXPECT_EQ(box(*doc, ids[1]), CGRect(100, 100, 50, 30));
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{ids[1]}));
    EXPECT_EQ(gLayoutToolMode.get(), "select");
    EXPECT_EQ(doc->undoStack().size(), 1u);

    gLayoutToolMode = std::string("ellipse");
    // The pointer moves 1 and 2 client pixels, too little for a shape. The begun ellipse is taken
    // out again without an undo step, and the tool still goes back to "select".
    gesture(300, 300, {{300.5, 301}});
    EXPECT_EQ(layoutdoc_test::annotIds(doc->activePage()).size(), 2u);
    EXPECT_EQ(doc->undoStack().size(), 1u);
    EXPECT_EQ(gLayoutToolMode.get(), "select");

    // A line shorter than 4 client pixels is cancelled too.
    gLayoutToolMode = std::string("line");
    gesture(300, 300, {{301, 301}});
    EXPECT_EQ(layoutdoc_test::annotIds(doc->activePage()).size(), 2u);
}

TEST_F(LayoutMouseTest, ANewPressClearsTheGestureOfThePreviousOne) {
    auto doc = open({filledRect("a", 100, 100, 50, 50)}, {}, {"a"});
    layoutPlotMouseDown(cx(150), cy(150), false);
    ASSERT_TRUE(gResizeActive);
    // The release went elsewhere; the next press starts afresh.
    layoutPlotMouseDown(cx(400), cy(400), false);
    EXPECT_FALSE(gResizeActive);
    EXPECT_TRUE(gMarqueeActive);
    layoutPlotMouseUp();
    EXPECT_EQ(box(*doc, "a"), CGRect(100, 100, 50, 50));
    // The position of the click is kept in design units, not client pixels.
    EXPECT_EQ(gLastSheetClickPos.get(), Float2(400, 400));
}

TEST_F(LayoutMouseTest, AWholeSelectedGroupResizesFromItsFrameHandles) {
    using layoutdoc_test::withGroup;
    auto doc = open({withGroup(filledRect("a", 100, 100, 50, 50), "G"), withGroup(filledRect("b", 200, 100, 50, 50), "G")}, {},
                    {"a", "b"});
    // The group's frame lies 6 design pixels out: its "e" handle at (256, 125).
    layoutPlotMouseDown(cx(256), cy(125), false);
    ASSERT_TRUE(gGroupResizeActive);
    layoutPlotMouseMove(cx(306), cy(125));
    layoutPlotMouseUp();
    EXPECT_FALSE(gGroupResizeActive);
    // The right edge of "b" was at 250, so passing 280 shows that the members scale with the
    // frame.
    EXPECT_GT(box(*doc, "b").origin.x + box(*doc, "b").size.width, 280);
    EXPECT_EQ(doc->undoStack().size(), 1u);
    // The id that marks the group during the drag is removed again at the release.
    EXPECT_FALSE(doc->groupResizeGid);
}

TEST_F(LayoutMouseTest, AClickInAGroupFocusesTheMemberAndAClickOnTheFrameSelectsTheGroupAgain) {
    using layoutdoc_test::withGroup;
    auto doc = open({withGroup(filledRect("a", 100, 100, 50, 50), "G"), withGroup(filledRect("b", 200, 100, 50, 50), "G")}, {},
                    {"a", "b"});
    // A click without a move narrows the selected group down to the member under the pointer and
    // stores that member as the page's focus.
    gesture(120, 120, {});
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(doc->activePage().groupFocusId, "a");

    // Within 4 client pixels of the focused group's frame, left of "a".
    gesture(94 + 1, 130, {});
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(doc->activePage().groupFocusId);
    EXPECT_TRUE(doc->undoStack().empty());
}

TEST_F(LayoutMouseTest, AGroupRotateHandleTurnsTheWholeGroup) {
    using layoutdoc_test::withGroup;
    auto doc = open({withGroup(filledRect("a", 100, 100, 50, 50), "G"), withGroup(filledRect("b", 200, 100, 50, 50), "G")}, {},
                    {"a", "b"});
    const auto g = groupRotateHandlePointWin(*doc);
    ASSERT_TRUE(g);
    layoutPlotMouseDown(cx(g->handle.x), cy(g->handle.y), false);
    ASSERT_TRUE(gGroupRotateActive);
    // The pointer goes to an equal distance right and down of the centre, which is 45 degrees
    // clockwise from the right.
    layoutPlotMouseMove(cx(g->center.x + 100), cy(g->center.y + 100));
    EXPECT_DOUBLE_EQ(gGroupRotateDeg, 45);
    layoutPlotMouseUp();
    EXPECT_FALSE(gGroupRotateActive);
    // The angle is a preview for the drag. The release turns the members themselves and sets it
    // back to zero.
    EXPECT_DOUBLE_EQ(gGroupRotateDeg, 0);
    EXPECT_NE(box(*doc, "a"), CGRect(100, 100, 50, 50));
    EXPECT_EQ(doc->undoStack().size(), 1u);
}

TEST_F(LayoutMouseTest, APlotItemResizesWithItsAspectAndShiftPadsItsFrameInstead) {
    const PlotItem p = layoutdoc_test::item("p", 100, 100, 200, 100);
    auto doc = open({}, {p}, {"p"});
    const SelectionExportGeometry::Bounds f = SelectionExportGeometry::plotFrameBounds(p);
    // The drag is purely horizontal, yet the height has to grow too, to hold the ratio of 200 to
    // 100.
    gesture(f.R, f.B, {{f.R + 40, f.B}});
    const PlotItem grown = *doc->plotItem("p");
    EXPECT_NEAR(*grown.w / *grown.h, 2, 1e-9);
    EXPECT_GT(*grown.w, 200);
    EXPECT_EQ(doc->undoStack().size(), 1u);

    // The frame is worked out again from the resized item, because its right edge has moved and
    // the next press must hit it.
    const SelectionExportGeometry::Bounds g = SelectionExportGeometry::plotFrameBounds(grown);
    shiftKeyOverrideWin = 1;
    layoutPlotMouseDown(cx(g.R), cy((g.T + g.B) / 2), false);
    // The press already decides that this is a padding drag, so Shift has to be on before it. The
    // item then keeps its width and the right padding takes up the distance.
    ASSERT_TRUE(gFramePadActive);
    layoutPlotMouseMove(cx(g.R + 30), cy((g.T + g.B) / 2));
    layoutPlotMouseUp();
    const PlotItem padded = *doc->plotItem("p");
    EXPECT_EQ(padded.w, grown.w);
    ASSERT_TRUE(padded.framePad);
    EXPECT_GT(padded.framePad->right.value_or(0), 0);
    EXPECT_EQ(doc->undoStack().size(), 2u);
    EXPECT_FALSE(doc->framePadDrag);
}

TEST_F(LayoutMouseTest, ATextWidthHandleWidensTheTextFromTheWidthItShows) {
    // A text sizing itself to its words, without a stored width.
    Annotation t = layoutdoc_test::label("t", 100, 100, 20);
    auto doc = open({t}, {}, {"t"});
    const auto frame = LayoutRender::unrotatedFrame(t);
    ASSERT_TRUE(frame);
    const double shown = static_cast<double>(frame->maxX) - frame->minX;
    layoutPlotMouseDown(cx(frame->maxX), cy(frame->maxY), false);
    ASSERT_TRUE(gTextWidthActive);
    // The first move takes up the drag where the text is; nothing shrinks.
    layoutPlotMouseMove(cx(frame->maxX + 1), cy(frame->maxY));
    // The first move stores the width that the text shows as its starting width. Without that a
    // text with no stored width would start from nothing.
    EXPECT_NEAR(doc->annotation("t")->w.value_or(0), shown, 1e-3);
    layoutPlotMouseMove(cx(frame->maxX + 61), cy(frame->maxY));
    layoutPlotMouseUp();
    // The width counts from the first move, at 1, and not from the press: 61 − 1 = 60.
    EXPECT_NEAR(doc->annotation("t")->w.value_or(0), shown + 60, 1e-3);
    EXPECT_EQ(doc->undoStack().size(), 1u);
    EXPECT_FALSE(doc->textWDrag);
}

TEST_F(LayoutMouseTest, InCropModeOnlyTheCropHandlesTakeAPress) {
    auto doc = open({shell_test::redImage("i", 100, 100), filledRect("a", 300, 300, 50, 50)}, {}, {"i"});
    gCropAnnotId = std::string("i");
    gCropDraft = ImageCropDraft{};
    // The press lies on another object, but in crop mode it neither selects or moves that object
    // nor starts a marquee.
    gesture(320, 320, {{330, 330}});
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"i"}));
    EXPECT_EQ(box(*doc, "a"), CGRect(300, 300, 50, 50));
    EXPECT_FALSE(gMarqueeActive);

    // The "e" handle of the 40 × 20 image, dragged 10 in.
    layoutPlotMouseDown(cx(140), cy(110), false);
    ASSERT_TRUE(gCropDragActive);
    layoutPlotMouseMove(cx(130), cy(110));
    layoutPlotMouseUp();
    EXPECT_FALSE(gCropDragActive);
    // Moving the right side in by 10 changes the third value of the draft. The crop stays a draft
    // during the drag, so no undo step is made.
    EXPECT_EQ(gCropDraft.get(), (ImageCropDraft{0, 0, 10, 0}));
    EXPECT_TRUE(doc->undoStack().empty());
    // The crop mode is a global and has to be left here, so that it does not outlast the test.
    gCropAnnotId = std::nullopt;
}

TEST_F(LayoutMouseTest, APressOnTheNodeEditedPathAwayFromItsNodesKeepsEditing) {
    Annotation g = layoutdoc_test::polygon("g", {{100, 100}, {200, 100}, {150, 200}});
    g.fillColor = "#00ff00";
    auto doc = open({g, filledRect("a", 400, 400, 20, 20)}, {}, {"g"});
    doc->polyEditId = "g";
    // (150, 130) lies inside the triangle but far from its three corners, so no vertex is taken
    // and the press counts as one on the edited object.
    gesture(150, 130, {});
    EXPECT_EQ(doc->polyEditId, "g");
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"g"}));
    // Another object ends the editing.
    gesture(410, 410, {});
    EXPECT_FALSE(doc->polyEditId);
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"a"}));
}

TEST_F(LayoutMouseTest, TheArrowStartToolPutsTheHeadAtTheStart) {
    auto doc = open({});
    gLayoutToolMode = std::string("arrow:start");
    gesture(100, 100, {{160, 100}});
    const std::vector<std::string> ids = layoutdoc_test::annotIds(doc->activePage());
    ASSERT_EQ(ids.size(), 1u);
    const Annotation a = *doc->annotation(ids[0]);
    EXPECT_EQ(a.type, "arrow");
    EXPECT_EQ(a.arrowHead, "start");
    // The line still runs from the press to the release; the tool changes which end carries the
    // head, not the order of the ends.
    EXPECT_EQ(CGPoint(*a.x2, *a.y2), CGPoint(160, 100));
}

TEST_F(LayoutMouseTest, AResizedLockedImageGetsPixelsForItsNewSizeFromItsOriginal) {
    Annotation img = shell_test::redImage("i", 100, 100);
    img.dpiLocked = true;
    img.lockedDpiX = 96;
    img.lockedDpiY = 96;
    img.originalDataUrl = img.dataUrl;
    img.imgPxW = 2;
    img.imgPxH = 1;
    auto doc = open({img}, {}, {"i"});
    // The press is on the "se" corner of the 40 × 20 image. The drag of (40, 20) doubles both
    // sides.
    gesture(140, 120, {{180, 140}});
    Annotation got = *doc->annotation("i");
    EXPECT_EQ(box(*doc, "i"), CGRect(100, 100, 80, 40));
    // At a locked 96 DPI one design unit holds one pixel, so a width of 80 needs 80 pixels
    // although the source has 2.
    EXPECT_EQ(got.imgPxW, 80);
    EXPECT_EQ(got.imgPxH, 40);
    EXPECT_EQ(got.originalDataUrl, img.originalDataUrl);
    gesture(180, 140, {{160, 130}});
    got = *doc->annotation("i");
    EXPECT_EQ(got.imgPxW, 60);
    // The original stays as it was after shrinking too, so a later resize can start from it again
    // instead of from an already scaled picture.
    EXPECT_EQ(got.originalDataUrl, img.originalDataUrl);
    EXPECT_EQ(doc->undoStack().size(), 2u);
}

TEST_F(LayoutMouseTest, APlainPressOnATextBodyArmsTheEditClickAndADragMovesTheTextInstead) {
    Annotation t = layoutdoc_test::label("t", 100, 100, 40);
    t.text = "A long line of words to press on";
    auto doc = open({t});
    const auto frame = LayoutRender::unrotatedFrame(t);
    ASSERT_TRUE(frame);
    // The middle is used because presses near the border of a text do not count as presses on its
    // body.
    const double midX = (frame->minX + frame->maxX) / 2, midY = (frame->minY + frame->maxY) / 2;
    layoutPlotMouseDown(cx(midX), cy(midY), false);
    // The press just notes the text as a candidate. The release without a move opens the editor,
    // while a drag drops the candidate and moves the text.
    EXPECT_EQ(gTextEditClickCandidateId.get(), "t");
    layoutPlotMouseUp();
    EXPECT_FALSE(gTextEditClickCandidateId.get());
    EXPECT_FALSE(gDragActive);
    EXPECT_TRUE(doc->undoStack().empty());
    EXPECT_NE(gTextEditHwnd.get(), nullptr);  // the click opened the text editor
    // The editor window is a global and has to be closed before the next press on the same text.
    endTextEditWin();
    EXPECT_EQ(gTextEditHwnd.get(), nullptr);

    // With Shift a press is about selecting, so the text is not noted for editing.
    layoutPlotMouseDown(cx(midX), cy(midY), true);
    EXPECT_FALSE(gTextEditClickCandidateId.get());
    layoutPlotMouseUp();

    gesture(midX, midY, {{midX + 10, midY}});
    EXPECT_DOUBLE_EQ(*doc->annotation("t")->x, 110);
    EXPECT_FALSE(gTextEditClickCandidateId.get());
}

TEST_F(LayoutMouseTest, ThePolygonToolDraftsClickByClickAndClosesOnTheFirstPoint) {
    auto doc = open({});
    gLayoutToolMode = std::string("poly");
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{100, 100}, {200, 100}, {200, 200}}) {
        layoutPlotMouseDown(cx(x), cy(y), false);
        layoutPlotMouseUp();
    }
    EXPECT_TRUE(doc->isDrafting());
    // No button is down here: between clicks the move keeps the cursor of the draft up to date, in
    // design units.
    layoutPlotMouseMove(cx(150), cy(250));
    EXPECT_TRUE(gDraftCursorValid);
    EXPECT_FLOAT_EQ(gDraftCursorSX, 150);
    // (101, 101) is 2 client pixels off the first point on each axis. That closes the shape
    // instead of adding a fourth point, so the polygon has three.
    layoutPlotMouseDown(cx(101), cy(101), false);
    layoutPlotMouseUp();
    EXPECT_FALSE(doc->isDrafting());
    EXPECT_EQ(gLayoutToolMode.get(), "select");
    const std::vector<std::string> ids = layoutdoc_test::annotIds(doc->activePage());
    ASSERT_EQ(ids.size(), 1u);
    const Annotation g = *doc->annotation(ids[0]);
    EXPECT_EQ(g.type, "polygon");
    EXPECT_EQ(g.points->size(), 3u);
}

TEST_F(LayoutMouseTest, AShapesAdjustHandleChangesItsParameterInOneUndoStep) {
    auto doc = open({});
    gLayoutToolMode = std::string("blockarrow");
    gesture(100, 100, {{300, 180}});
    const std::vector<std::string> ids = layoutdoc_test::annotIds(doc->activePage());
    ASSERT_EQ(ids.size(), 1u);
    const Annotation before = *doc->annotation(ids[0]);
    const std::vector<ShapeAdjustHandleWin> handles = shapeAdjustHandlesWin(before);
    ASSERT_FALSE(handles.empty());
    // Drawing the shape took an undo step of its own, so the drag is counted from here. It makes
    // two moves to show that they share one step.
    const size_t undoSteps = doc->undoStack().size();
    layoutPlotMouseDown(cx(handles[0].x), cy(handles[0].y), false);
    ASSERT_TRUE(gBlockArrowAdjustActive);
    layoutPlotMouseMove(cx(handles[0].x - 20), cy(handles[0].y + 10));
    layoutPlotMouseMove(cx(handles[0].x - 30), cy(handles[0].y + 15));
    layoutPlotMouseUp();
    EXPECT_FALSE(gBlockArrowAdjustActive);
    // "before" is a copy from before the drag, so any changed parameter shows up as a difference.
    EXPECT_NE(*doc->annotation(ids[0]), before);
    EXPECT_EQ(doc->undoStack().size(), undoSteps + 1);
}

TEST_F(LayoutMouseTest, APlotLabelIsSelectedAndDraggedRelativeToItsPlot) {
    FCSChannel fsc, ssc;
    fsc.idx = 0;
    fsc.n = fsc.name = "FSC-A";
    ssc.idx = 1;
    ssc.n = ssc.name = "SSC-A";
    const std::vector<FCSChannel> channels{fsc, ssc};
    NativeFcsStore::shared()->resetForTesting();
    // The plot's axis labels need the channels of its file. The store is shared by the whole
    // process, which is why it is reset before this and again at the end.
    NativeFcsStore::shared()->cacheMeta("s.fcs", channels, 100);
    PlotItem p = layoutdoc_test::item("p", 100, 100, 200, 180);
    p.fileId = "s.fcs";
    p.xChan = 0;
    p.yChan = 1;
    p.graphType = "dot";
    auto doc = open({}, {p}, {"p"});
    PlotLabels::Label x;
    for (const PlotLabels::Label& l : PlotLabels::labelsForPlot(p, FlowWorkspace(), FileWs(), channels, "s.fcs", 1, 100))
        if (l.role == "xlab") x = l;
    const TextLayout::Result laid = TextLayout::layout(PlotLabels::textModel(x));
    // Label positions are relative to the plot at (100, 100), so the plot's position is added, and
    // half of the laid out size leads to the middle of the label.
    const double px = 100 + x.x + laid.w / 2, py = 100 + x.y + laid.bh / 2;

    layoutPlotMouseDown(cx(px), cy(py), false);
    // A selected label and selected objects exclude each other here: pressing the label takes the
    // plot out of the selection.
    EXPECT_TRUE(doc->selectedIds().empty());
    EXPECT_EQ(gSelectedPlotLabelItemId.get(), "p");
    EXPECT_EQ(gSelectedPlotLabelRole.get(), "xlab");
    layoutPlotMouseMove(cx(px + 15), cy(py + 5));
    layoutPlotMouseMove(cx(px + 25), cy(py + 10));
    layoutPlotMouseUp();
    const PlotItem moved = *doc->plotItem("p");
    ASSERT_TRUE(moved.lp);
    // The stored position stays relative to the plot: the label's old place plus the whole move of
    // (25, 10) from the press.
    EXPECT_DOUBLE_EQ(moved.lp->at("xlab").x.value_or(0), x.x + 25);
    EXPECT_DOUBLE_EQ(moved.lp->at("xlab").y.value_or(0), x.y + 10);
    EXPECT_EQ(doc->undoStack().size(), 1u);
    EXPECT_FALSE(gLayoutLabelDragItemId.get());
    // The label stays selected after the drag.
    EXPECT_EQ(gSelectedPlotLabelItemId.get(), "p");
    NativeFcsStore::shared()->resetForTesting();
}

TEST_F(LayoutMouseTest, APathWithoutNodesEditsItsCommandEndsAndControlPoints) {
    auto command = [](std::string cmd, double x, double y) {
        BezierCmd2 c;
        c.cmd = std::move(cmd);
        c.x = x;
        c.y = y;
        return c;
    };
    BezierCmd2 curve = command("C", 200, 200);
    curve.x1 = 150;
    curve.y1 = 100;
    curve.x2 = 200;
    curve.y2 = 150;
    Annotation path;
    path.id = "b";
    path.type = "bezier";
    // There are commands but no nodes, so the path is edited through the ends and control points
    // of its commands. Index 1 is the curve.
    path.commands = std::vector<BezierCmd2>{command("M", 100, 100), curve};
    auto doc = open({path}, {}, {"b"});
    doc->bezierEditId = "b";

    // A click on the curve's end selects it, which shows its control points.
    gesture(200, 200, {});
    EXPECT_EQ(doc->bezierPointEditIndex, 1);
    EXPECT_TRUE(doc->undoStack().empty());

    // The first control point can be grabbed because the click before selected the curve. The name
    // "x1y1" tells the drag which pair of the command to change.
    layoutPlotMouseDown(cx(150), cy(100), false);
    ASSERT_TRUE(gBezierCmdControlActive);
    EXPECT_EQ(gBezierCmdControlWhich.get(), "x1y1");
    layoutPlotMouseMove(cx(140), cy(90));
    layoutPlotMouseUp();
    EXPECT_FALSE(gBezierCmdControlActive);
    const BezierCmd2 moved = doc->annotation("b")->commands->at(1);
    EXPECT_EQ(moved.x1, 140);
    EXPECT_EQ(moved.y1, 90);
    EXPECT_EQ(doc->undoStack().size(), 1u);

    // Dragging the end of the selected command changes the command's own x and makes a second undo
    // step.
    gesture(200, 200, {{230, 210}});
    EXPECT_EQ(doc->annotation("b")->commands->at(1).x, 230);
    EXPECT_EQ(doc->undoStack().size(), 2u);
}

}  // namespace

TEST_F(LayoutMouseTest, PressingAnOverlayOpensItsLegendAndEmptyPaperClosesIt) {
    PlotItem overlay = layoutdoc_test::item("h", 100, 100, 200, 180);
    overlay.graphType = "hist";
    // The number of series decides: two make an overlay with a legend, one does not. Their
    // contents can stay empty.
    overlay.series = std::vector<SeriesEntry>(2);
    PlotItem single = layoutdoc_test::item("s", 400, 100, 200, 180);
    single.graphType = "hist";
    single.series = std::vector<SeriesEntry>(1);
    open({}, {overlay, single});
    gesture(150, 150, {});
    ASSERT_EQ(gLegendPanels->size(), 1u);
    EXPECT_EQ(gLegendPanels->front().itemId, "h");
    gesture(450, 150, {});  // one series: no legend, the open one stays
    EXPECT_EQ(gLegendPanels->size(), 1u);
    gesture(700, 700, {});
    EXPECT_TRUE(gLegendPanels->empty());
}
