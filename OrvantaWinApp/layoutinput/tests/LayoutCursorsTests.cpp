// The layout canvas's cursor: handle arrows turned with their object, the
// gesture in progress, and what lies under the pointer.

#include "OrvantaWinApp/layoutinput/LayoutCursors.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "platform/HeadlessDriver.h"

namespace {

using layoutdoc_test::filledRect;

Annotation text(std::string id, double x, double y) {
    Annotation a = layoutdoc_test::label(std::move(id), x, y);
    a.text = "A line of sample text for the cursor";
    a.textSize = 24;
    return a;
}

class LayoutCursorsTest : public shell_test::WithSoftwareBackend {
protected:
    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<std::string> selected = {},
                                    std::vector<PlotItem> items = {}) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page(annots, items)}, 0);
        doc->setSelection(selected, false);
        gLayoutDoc = doc;
        gLayoutFit = 1;
        gLayoutOffX = 0;
        gLayoutOffY = 0;
        return doc;
    }
};

TEST(LayoutCursorsHandles, HandleNamesPickTheirArrows) {
    EXPECT_EQ(cursorForHandleWin("n"), IDC_SIZENS);
    EXPECT_EQ(cursorForHandleWin("s"), IDC_SIZENS);
    EXPECT_EQ(cursorForHandleWin("e"), IDC_SIZEWE);
    EXPECT_EQ(cursorForHandleWin("w"), IDC_SIZEWE);
    EXPECT_EQ(cursorForHandleWin("nw"), IDC_SIZENWSE);
    EXPECT_EQ(cursorForHandleWin("se"), IDC_SIZENWSE);
    EXPECT_EQ(cursorForHandleWin("ne"), IDC_SIZENESW);
    EXPECT_EQ(cursorForHandleWin("sw"), IDC_SIZENESW);
    EXPECT_EQ(cursorForHandleWin(""), IDC_ARROW);
    EXPECT_EQ(cursorForHandleWin("N"), IDC_ARROW);
}

TEST(LayoutCursorsHandles, RotatedHandlesTurnByTheNearestMultipleOf45Degrees) {
    struct Case {
        const char* handle;
        float angle;
        uintptr_t cursor;
    };
    const Case cases[] = {
        {"ne", 45, IDC_SIZEWE},    {"ne", -45, IDC_SIZENS},   {"ne", 20, IDC_SIZENESW}, {"ne", 0, IDC_SIZENESW},
        {"e", 90, IDC_SIZENS},     {"e", 22.5f, IDC_SIZENWSE}, {"e", -22.5f, IDC_SIZENESW},
        {"e", -405, IDC_SIZENESW}, {"nw", 3600, IDC_SIZENWSE}, {"w", 180, IDC_SIZEWE},
        {"se", -90, IDC_SIZENESW}, {"middle", 90, IDC_ARROW},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rotatedHandleCursorWin(c.handle, c.angle), c.cursor) << c.handle << " at " << c.angle;
}

TEST_F(LayoutCursorsTest, TheFirstGestureInProgressDecides) {
    open({filledRect("r", 0, 0, 100, 50, 90)});
    EXPECT_EQ(gestureCursorWin(), 0u);

    gMarqueeActive = true;
    EXPECT_EQ(gestureCursorWin(), IDC_ARROW);
    gDragActive = true;
    EXPECT_EQ(gestureCursorWin(), IDC_SIZEALL);
    gGuideActive = true;
    gGuideWhich = std::string("v");
    EXPECT_EQ(gestureCursorWin(), IDC_SIZEWE);
    gGuideWhich = std::string("h");
    EXPECT_EQ(gestureCursorWin(), IDC_SIZENS);
    gSheetResizeActive = true;
    gSheetResizeDir = std::string("e");
    EXPECT_EQ(gestureCursorWin(), IDC_SIZEWE);
    gSheetResizeDir = std::string("corner");
    EXPECT_EQ(gestureCursorWin(), IDC_SIZENWSE);
    gTextWidthActive = true;
    gTextWidthFx = 0;
    EXPECT_EQ(gestureCursorWin(), IDC_SIZENESW);
    gRotateActive = true;
    EXPECT_EQ(gestureCursorWin(), IDC_HAND);
    gGroupResizeActive = true;
    EXPECT_EQ(gestureCursorWin(), IDC_SIZEALL);
    gFramePadCornerActive = true;
    gFramePadCornerHandle = std::string("nw");
    EXPECT_EQ(gestureCursorWin(), IDC_SIZENWSE);

    // A resize of an object turned by 90° shows its handle's turned arrow.
    gResizeActive = true;
    gResizeId = std::string("r");
    gResizeHandle = std::string("e");
    EXPECT_EQ(gestureCursorWin(), IDC_SIZENS);
    gResizeId = std::string("gone");
    EXPECT_EQ(gestureCursorWin(), IDC_SIZEWE);

    gBezierCmdControlActive = true;
    EXPECT_EQ(gestureCursorWin(), IDC_CROSS);
}

TEST_F(LayoutCursorsTest, HandlesOfATurnedObjectShowTurnedArrows) {
    const double cases[] = {45, -45, 20, 0};
    const uintptr_t expected[] = {IDC_SIZEWE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZENESW};
    for (size_t i = 0; i < 4; ++i) {
        open({filledRect("r", 200, 200, 100, 100, cases[i])}, {"r"});
        // The "ne" handle where it is drawn: the frame's corner turned about its centre.
        const double t = cases[i] * M_PI / 180, dx = 50, dy = -50;
        const double hx = 250 + dx * std::cos(t) - dy * std::sin(t), hy = 250 + dx * std::sin(t) + dy * std::cos(t);
        EXPECT_EQ(hoverCursorWin(hx, hy), expected[i]) << cases[i];
    }
}

TEST_F(LayoutCursorsTest, HoverFollowsToolModeSheetGripsAndObjects) {
    open({filledRect("r", 100, 100, 100, 60), text("t", 400, 100)});
    gSheetW = 794;
    gSheetH = 1123;
    EXPECT_EQ(hoverCursorWin(150, 130), IDC_SIZEALL);
    EXPECT_EQ(hoverCursorWin(50, 50), IDC_ARROW);
    // A text's body shows the caret, its 8-pixel border band the move arrow.
    const std::optional<TextLocalPointWin> local = textLocalPointWin("t", 400, 100);
    ASSERT_TRUE(local);
    EXPECT_EQ(hoverCursorWin(400 + local->w / 2, 100 + local->bh / 2), IDC_IBEAM);
    EXPECT_EQ(hoverCursorWin(400 + 7, 100 + local->bh / 2), IDC_SIZEALL);
    EXPECT_EQ(hoverCursorWin(794, 500), IDC_SIZEWE);
    EXPECT_EQ(hoverCursorWin(400, 1123), IDC_SIZENS);
    EXPECT_EQ(hoverCursorWin(794, 1123), IDC_SIZENWSE);

    gSheetW = 0;
    EXPECT_EQ(hoverCursorWin(794, 500), IDC_ARROW);

    gLayoutToolMode = std::string("rect");
    EXPECT_EQ(hoverCursorWin(50, 50), IDC_CROSS);
    EXPECT_EQ(hoverCursorWin(150, 130), IDC_CROSS);

    gLayoutDoc = nullptr;
    EXPECT_EQ(hoverCursorWin(150, 130), IDC_ARROW);
}

TEST_F(LayoutCursorsTest, CropModeOnlyShowsTheCropHandles) {
    Annotation image = shell_test::redImage("img", 100, 100);
    open({image, filledRect("r", 300, 300, 50, 50)}, {"img"});
    gCropAnnotId = std::string("img");
    gCropDraft = ImageCropDraft{};
    EXPECT_EQ(hoverCursorWin(100, 100), IDC_SIZENWSE);
    EXPECT_EQ(hoverCursorWin(120, 120), IDC_SIZENS);
    EXPECT_EQ(hoverCursorWin(140, 110), IDC_SIZEWE);
    EXPECT_EQ(hoverCursorWin(120, 110), IDC_ARROW);
    EXPECT_EQ(hoverCursorWin(320, 320), IDC_ARROW);
}

TEST_F(LayoutCursorsTest, NodeEditingShowsTheCrossOverNodes) {
    Annotation path;
    path.id = "p";
    path.type = "bezier";
    BezierNode a, b;
    a.x = 50;
    a.y = 50;
    b.x = 150;
    b.y = 80;
    path.nodes = std::vector<BezierNode>{a, b};
    auto doc = open({path});
    doc->bezierEditId = "p";
    EXPECT_EQ(hoverCursorWin(152, 78), IDC_CROSS);
    EXPECT_NE(hoverCursorWin(100, 300), IDC_CROSS);
}

TEST_F(LayoutCursorsTest, ABulkFrameShowsNoHandlesOnlyTheMoveArrowInside) {
    std::vector<Annotation> many;
    std::vector<std::string> ids;
    for (size_t i = 0; i <= LayoutDoc::maxClassifiedSelection; ++i) {
        many.push_back(filledRect("r" + std::to_string(i), 100 + static_cast<double>(i), 100, 10, 10));
        ids.push_back("r" + std::to_string(i));
    }
    auto doc = open(many, ids);
    ASSERT_TRUE(doc->selectionHandleClassification().bulkFrameOnly);
    EXPECT_EQ(hoverCursorWin(100, 100), IDC_SIZEALL);  // a corner of the first box, edge included
    EXPECT_EQ(hoverCursorWin(310, 110), IDC_SIZEALL);
    EXPECT_EQ(hoverCursorWin(96, 96), IDC_ARROW);
}

TEST_F(LayoutCursorsTest, TheWindowCursorPrefersPanThenGestureThenHover) {
    platform::HeadlessDriver driver;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"CursorTestLayout";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"CursorTestLayout", u"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                             nullptr, nullptr);
    open({filledRect("r", 100, 100, 100, 60)});
    gLayoutFit = 2;
    gLayoutOffX = 10;
    gLayoutOffY = 20;
    const POINT over = driver.toScreen(w, 10 + 150 * 2, 20 + 130 * 2);
    SetCursorPos(over.x, over.y);
    EXPECT_EQ(layoutCursorWin(w), LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_SIZEALL)));
    const POINT off = driver.toScreen(w, 5, 5);
    SetCursorPos(off.x, off.y);
    EXPECT_EQ(layoutCursorWin(w), LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)));
    gTextEditSelDragAnchor = 3;
    EXPECT_EQ(layoutCursorWin(w), LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_IBEAM)));
    gTextEditSelDragAnchor = std::nullopt;

    gGuideActive = true;
    gGuideWhich = std::string("v");
    EXPECT_EQ(layoutCursorWin(w), LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_SIZEWE)));

    const HCURSOR openHand = gHandOpenCursor, closedHand = gHandClosedCursor;
    gHandOpenCursor = nullptr;
    gHandClosedCursor = nullptr;
    gLayoutSpaceDown = true;
    EXPECT_EQ(layoutCursorWin(w), LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)));
    gHandOpenCursor = openHand;
    gHandClosedCursor = closedHand;
    DestroyWindow(w);
}

}  // namespace
