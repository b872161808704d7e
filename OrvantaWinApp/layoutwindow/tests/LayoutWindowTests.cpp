// The layout window procedure through a real window set: presses on every
// floating panel kind stay with that panel, tab presses and drags, a lost
// capture ending the gesture once, the cursor, timers, the edit controls'
// notifications, keys, the native scroll bars and the accelerator path.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/layoutinput/AxisLabelEdit.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/panels/GateStyleHost.h"
#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/layoutinput/LayoutCursors.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutwindow/LayoutWindow.h"
#include "OrvantaWinApp/panels/LineSpacingHost.h"
#include "OrvantaWinApp/layoutinput/ObjectOps.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutinput/TextEditState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "platform/HeadlessDriver.h"

namespace {

// With rect("box", 200, 300, 100, 80) the shape covers x 200 to 300 and y 300 to 380, so the point
// (250, 340) pressed in many tests is its centre.
Annotation rect(std::string id, double x, double y, double w, double h) {
    Annotation a;
    a.id = std::move(id);
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.fillColor = "#ff0000";  // hit anywhere inside
    return a;
}

// Mouse messages carry x in the low word and y in the high word of lParam, in whole pixels. The
// casts drop any fraction, so a centre at 101.5 is sent as 101.
LPARAM at(float x, float y) { return MAKELPARAM(static_cast<int>(x), static_cast<int>(y)); }

// A window set whose layout window is a window of its own, over a page at
// zoom 1 with its origin at the client origin.
class LayoutWindowTest : public shell_test::WithA4Sheet {
protected:
    platform::HeadlessDriver driver;
    HWND layout = nullptr;

    void SetUp() override {
        WithA4Sheet::SetUp();
        ASSERT_TRUE(shell_test::openWindowSet(driver, false, 1200, 900));
        layout = gLayoutHwnd;
        ASSERT_TRUE(layout);
        gSheetW = 794;
        gSheetH = 1123;
        // The queue is drained before view() sets the zoom and offsets, so that no message handled
        // by the pump can overwrite them.
        driver.pumpUntilIdle();
        view();
    }
    // The frame goes first, while the driver and the globals are still in place, and the pump then
    // delivers what its destruction queued. The two flags are reset after that, so a value set by
    // hand in a test does not reach the next one.
    void TearDown() override {
        if (IsWindow(gWsFrameHwnd.get())) DestroyWindow(gWsFrameHwnd);
        driver.pumpUntilIdle();
        gSingleWindowMode = true;
        gCaptureLossReentry = false;
        WithA4Sheet::TearDown();
    }
    // The view the tests reason in: design pixels are client pixels.
    static void view() {
        // A design point lands on the client at offset + fit * design, so a fit of 1 with offsets
        // of 0 makes (250, 340) the same point in both.
        gLayoutFit = 1;
        gLayoutOffX = 0;
        gLayoutOffY = 0;
    }
    // SendMessageW runs the window procedure before it returns, so checks that follow a send,
    // press or release need no pump. Posted messages and the driver's keys do need one.
    LRESULT send(UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageW(layout, msg, wParam, lParam); }
    void press(float x, float y) { send(WM_LBUTTONDOWN, MK_LBUTTON, at(x, y)); }
    void moveTo(float x, float y) { send(WM_MOUSEMOVE, MK_LBUTTON, at(x, y)); }
    void release(float x, float y) { send(WM_LBUTTONUP, 0, at(x, y)); }
};

// A point of the panel kind's "title" hit, searched over the area where the
// test put the panel.
std::optional<std::pair<float, float>> titlePoint(const std::function<std::optional<std::string>(float, float)>& hitAt,
                                                  float x0, float y0) {
    // The scan goes row by row, 2 px down and 4 px across. From a whole-numbered corner it yields
    // whole coordinates, which at() passes on without loss.
    for (float y = y0; y < y0 + 60; y += 2)
        for (float x = x0; x < x0 + 200; x += 4)
            if (hitAt(x, y) == std::optional<std::string>("title")) return std::make_pair(x, y);
    return std::nullopt;
}

// Some hit tests return a UIHit, the others a pair whose second part is the hit. The if constexpr
// drops the branch that would not compile for the type at hand.
template <class Hit>
std::optional<std::string> idOf(const std::optional<Hit>& hit) {
    if (!hit) return std::nullopt;
    if constexpr (std::is_same_v<Hit, UIHit>)
        return hit->id;
    else
        return hit->second.id;
}

TEST_F(LayoutWindowTest, APressOnEachPanelKindGoesToThatPanelNotToThePageBehind) {
    struct Kind {
        const char* name;
        std::function<void()> open;
        std::function<std::optional<std::string>(float, float)> hitAt;
        std::function<std::optional<std::pair<float, float>>()> position;  // while its title drag runs
    };
    const float px = 300, py = 320;
    // Each position function answers nullopt while its title drag is not running, so one call
    // tells both whether the drag is on and where the panel stands. The panels share the corner
    // (300, 320), well inside the rectangle "under", so a press that leaks through selects it.
    const std::vector<Kind> kinds = {
        {"line spacing",
         [&] {
             LineSpacingPanelState s;
             s.id = 7;
             s.x = px;
             s.y = py;
             gLineSpacingPanels->push_back(s);
         },
         [](float x, float y) { return idOf(hitTestLineSpacingPanelsWin(x, y)); },
         []() -> std::optional<std::pair<float, float>> {
             if (!gLSDragId->has_value()) return std::nullopt;
             return std::make_pair(gLineSpacingPanels->back().x, gLineSpacingPanels->back().y);
         }},
        {"adjust",
         [&] {
             AdjustPanelState s;
             s.id = 8;
             s.x = px;
             s.y = py;
             gAdjustPanels->push_back(s);
         },
         [](float x, float y) { return idOf(hitTestAdjustPanelsWin(x, y)); },
         []() -> std::optional<std::pair<float, float>> {
             if (!gAJDragId->has_value()) return std::nullopt;
             return std::make_pair(gAdjustPanels->back().x, gAdjustPanels->back().y);
         }},
        {"object finder", [&] { gObjectFinderPanel = ObjectFinderPanelState(px, py, {}, true); },
         [](float x, float y) { return idOf(objectFinderHitAtWin(x, y)); },
         []() -> std::optional<std::pair<float, float>> {
             if (!gOFDragActive.get()) return std::nullopt;
             return std::make_pair(gObjectFinderPanel->value().x, gObjectFinderPanel->value().y);
         }},
        {"plot settings",
         [&] {
             PlotSettingsPanelState s;
             s.id = 9;
             s.itemIds = {"not-on-the-page"};
             s.x = px;
             s.y = py;
             gPlotSettingsPanels->push_back(s);
         },
         [](float x, float y) { return idOf(plotSettingsHitAtWin(x, y)); },
         []() -> std::optional<std::pair<float, float>> {
             if (!gPSDragId->has_value()) return std::nullopt;
             return std::make_pair(gPlotSettingsPanels->back().x, gPlotSettingsPanels->back().y);
         }},
        {"gate style",
         [&] {
             GateStylePanelState s;
             s.id = 10;
             s.x = px;
             s.y = py;
             gGateStylePanels->push_back(s);
         },
         [](float x, float y) { return idOf(gateStyleHitAtWin(x, y)); },
         []() -> std::optional<std::pair<float, float>> {
             if (!gGSDragId->has_value()) return std::nullopt;
             return std::make_pair(gGateStylePanels->back().x, gGateStylePanels->back().y);
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::shared_ptr<LayoutDoc> doc = shell_test::openPage({rect("under", 0, 0, 790, 1100)}, {});
        kind.open();
        const auto title = titlePoint(kind.hitAt, px, py);
        ASSERT_TRUE(title) << "the panel shows a title bar";
        const auto [tx, ty] = *title;

        press(tx, ty);
        EXPECT_TRUE(doc->selectedIds().empty()) << "the page behind got the press";
        EXPECT_FALSE(gDragActive.get());
        EXPECT_TRUE(gMouseCaptured.get());
        ASSERT_TRUE(kind.position()) << "the title drag started";

        // The panel must move by the pointer's own (30, 20), from (300, 320) to (330, 340),
        // whichever title point was grabbed. A panel that jumped its corner to the pointer would
        // fail here.
        moveTo(tx + 30, ty + 20);
        const auto moved = kind.position();
        ASSERT_TRUE(moved);
        EXPECT_FLOAT_EQ(moved->first, px + 30);
        EXPECT_FLOAT_EQ(moved->second, py + 20);

        release(tx + 30, ty + 20);
        EXPECT_FALSE(kind.position()) << "the release ended the drag";
        EXPECT_FALSE(gMouseCaptured.get());
        EXPECT_TRUE(doc->selectedIds().empty()) << "the release reached the page";

        // The panels open at one place, so one left behind could answer the next kind's title
        // search or take its press.
        gLineSpacingPanels->clear();
        gAdjustPanels->clear();
        gObjectFinderPanel = std::nullopt;
        gPlotSettingsPanels->clear();
        gGateStylePanels->clear();
    }
}

TEST_F(LayoutWindowTest, APressOnThePageSelectsAndALostCaptureEndsTheGestureOnce) {
    const std::shared_ptr<LayoutDoc> doc = shell_test::openPage({rect("box", 200, 300, 100, 80)}, {});
    press(250, 340);
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"box"}));
    ASSERT_TRUE(gDragActive.get());
    ASSERT_TRUE(gMouseCaptured.get());
    EXPECT_EQ(GetCapture(), layout);

    // The made-up release of a capture loss that is itself being delivered
    // makes none of its own.
    gCaptureLossReentry = true;
    send(WM_CAPTURECHANGED, 0, 0);
    EXPECT_TRUE(gDragActive.get());
    EXPECT_TRUE(gMouseCaptured.get());
    gCaptureLossReentry = false;

    // Another window takes the mouse: the drag ends as at a release.
    SetCapture(gWsHwnd);
    // SetCapture sends WM_CAPTURECHANGED to the window that loses the mouse before it returns, so
    // the gesture is already over here. The flag must be down again too, or the next loss would be
    // ignored.
    EXPECT_FALSE(gDragActive.get());
    EXPECT_FALSE(gMouseCaptured.get());
    EXPECT_FALSE(gCaptureLossReentry);
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"box"}));
    ReleaseCapture();
}

// Three empty layouts with the first one active, and a chrome built for them. doc and gLayoutDoc
// share one document, so the tests read through doc what the window changed.
class LayoutTabsWindowTest : public LayoutWindowTest {
protected:
    std::shared_ptr<LayoutDoc> doc;
    void SetUp() override {
        LayoutWindowTest::SetUp();
        Layout a, b, c;
        a.name = "A";
        b.name = "B";
        c.name = "C";
        doc = LayoutDoc::make({a, b, c}, 0);
        gLayoutDoc = doc;
        gCurLayout = 0;
        // centreOf searches the hits of gLayoutChrome, so the chrome has to be built again once
        // the document and its titles are in place. The plain view is set last, whatever the
        // rebuild leaves behind.
        refreshLayoutTabTitles();
        buildLayoutChromeTile();
        view();
    }
    // An unknown id records a failure and the test goes on with (0, 0), since ADD_FAILURE does not
    // end it.
    std::pair<float, float> centreOf(const std::string& id) const {
        for (const UIHit& hit : gLayoutChrome->hits)
            if (hit.id == id) return {hit.x + hit.w / 2, hit.y + hit.h / 2};
        ADD_FAILURE() << "no hit " << id;
        return {0, 0};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Layout& l : doc->layouts()) out.push_back(l.name.value_or(""));
        return out;
    }
};

TEST_F(LayoutTabsWindowTest, ATabPressWithinThreePixelsSwitchesAndAFarDragReordersInOneStep) {
    const auto [x1, y1] = centreOf("ltab:1");
    press(x1, y1);
    // A move of 3 px on both axes is about 4.2 px in a straight line and still ends as a plain
    // switch, while 4 px along one axis further down starts a drag.
    moveTo(x1 + 3, y1 - 3);
    release(x1 + 3, y1 - 3);
    EXPECT_EQ(doc->activeLayout(), 1);
    EXPECT_FALSE(doc->canUndo()) << "a switch records no undo step";
    EXPECT_EQ(gLayoutTabDragPendingIndex.get(), -1);

    const auto [x0, y0] = centreOf("ltab:0");
    const auto [x2, y2] = centreOf("ltab:2");
    press(x0, y0);
    moveTo(x0 + 4, y0);
    EXPECT_TRUE(gLayoutTabDragging.get());
    // Passing the middle of B turns A B C into B A C, and passing C gives B C A. The single undo
    // must go straight back to A B C, not to the order in between.
    moveTo(x1, y1);
    moveTo(x2, y2);
    release(x2, y2);
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "A"})) << "one position per tab passed";
    EXPECT_FALSE(gLayoutTabDragging.get());
    EXPECT_EQ(gLayoutTabDragCurrentIndex.get(), -1);
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"})) << "the whole drag is one step";
    EXPECT_FALSE(doc->canUndo());
}

// The loss counts as a release on the pressed tab: the pending index is cleared and the switch to
// layout 2 takes place as if the button had been let go there.
TEST_F(LayoutTabsWindowTest, ALostCaptureReleasesAPressedTab) {
    const auto [x2, y2] = centreOf("ltab:2");
    press(x2, y2);
    ASSERT_EQ(gLayoutTabDragPendingIndex.get(), 2);
    SetCapture(gWsHwnd);
    EXPECT_EQ(gLayoutTabDragPendingIndex.get(), -1);
    EXPECT_EQ(doc->activeLayout(), 2);
    ReleaseCapture();
}

TEST_F(LayoutTabsWindowTest, TheTabRenameControlCommitsWhenItLosesTheFocus) {
    beginTabRenameWin(1);
    const HWND edit = gTabRenameHwnd;
    ASSERT_TRUE(edit);
    SetWindowTextW(edit, u"  Results ");
    // An edit control reports to its parent with the notification in the high word, its id in the
    // low word and its handle in lParam. The text must be stored without the blanks around it, as
    // "Results".
    send(WM_COMMAND, MAKEWPARAM(0, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "Results", "C"}));
    EXPECT_FALSE(gTabRenameHwnd.get());
}

TEST_F(LayoutTabsWindowTest, TheTabMenusChoiceComesBackAsACommandOfItsRange) {
    setPendingTabMenuIndexWin(2);
    send(WM_COMMAND, 5200 + 1, 0);  // delete, after a question
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"})) << "the question was not answered yes";
    // A pending index serves for one command, so it is set anew for the second try. The last send
    // below sets none and must leave A and B alone.
    setPendingTabMenuIndexWin(2);
    driver.answerButton(IDYES);
    send(WM_COMMAND, 5200 + 1, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    send(WM_COMMAND, 5200 + 1, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"})) << "the menu's choice is consumed once";
}

TEST_F(LayoutTabsWindowTest, ARightClickOpensTheTabMenuOnATabAndTheObjectMenuOnThePage) {
    Layout first = layoutdoc_test::page({rect("box", 200, 300, 100, 80)}), second;
    first.name = "A";
    second.name = "B";
    doc = LayoutDoc::make({first, second}, 0);
    gLayoutDoc = doc;
    refreshLayoutTabTitles();
    buildLayoutChromeTile();
    view();
    const auto [x1, y1] = centreOf("ltab:1");
    send(WM_RBUTTONDOWN, MK_RBUTTON, at(x1, y1));
    send(WM_RBUTTONDOWN, MK_RBUTTON, at(250, 340));
    const std::vector<platform::ModalRecord> menus = driver.requests();
    ASSERT_EQ(menus.size(), 2u);
    for (const platform::ModalRecord& m : menus) EXPECT_EQ(m.request.kind, platform::ModalKind::menu);
    const POINT tab = driver.toScreen(layout, static_cast<int>(x1), static_cast<int>(y1));
    EXPECT_EQ(menus[0].request.at, tab) << "at the pointer";
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"box"})) << "the object under the pointer";
    EXPECT_FALSE(gCtxItemId->has_value()) << "not a plot item";
}

TEST_F(LayoutWindowTest, TheCursorIsTheCanvasCursorOnlyInTheClientArea) {
    shell_test::openPage({rect("box", 200, 300, 100, 80)}, {});
    // The pointer is really put over the box, so that a lookup of its position finds the same spot
    // for the message and for layoutCursorWin. Clearing the cursor before each message shows what
    // that message set.
    POINT p = driver.toScreen(layout, 250, 340);
    SetCursorPos(p.x, p.y);
    SetCursor(nullptr);
    EXPECT_EQ(send(WM_SETCURSOR, reinterpret_cast<WPARAM>(layout), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(GetCursor(), layoutCursorWin(layout));
    SetCursor(nullptr);
    send(WM_SETCURSOR, reinterpret_cast<WPARAM>(layout), MAKELPARAM(HTCAPTION, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), layoutCursorWin(layout)) << "the frame keeps the default handling";
}

TEST_F(LayoutWindowTest, TheHoverTipsDelayTimerShowsTheTip) {
    resetHoverTipStateForTesting();
    UIHit tip;
    tip.id = "lt:tip";
    tip.x = 10;
    tip.y = 10;
    tip.w = 40;
    tip.h = 20;
    tip.tooltip = "Tip";
    // The pointer at (20, 20) lies within the tip's area, x 10 to 50 and y 10 to 30. The timer
    // messages are sent by hand, so no real delay has to pass, and an id 50 higher must not show
    // the tip.
    updateHoverTipWin(layout, 20, 20, {tip});
    send(WM_TIMER, kHoverTipTimerId + 50, 0);
    EXPECT_FALSE(gTooltipVisible) << "another timer";
    send(WM_TIMER, kHoverTipTimerId, 0);
    EXPECT_TRUE(gTooltipVisible);
    resetHoverTipStateForTesting();
}

TEST_F(LayoutWindowTest, SpacePansAndControlShiftZRedoesWhatControlZUndid) {
    const std::shared_ptr<LayoutDoc> doc = shell_test::openPage({rect("box", 200, 300, 100, 80)}, {"box"});
    doc->pushUndo();
    doc->deleteSelection();
    // The driver's keys go to the window with the focus and are handled when the queue is pumped,
    // hence the pump before each group of checks.
    SetFocus(layout);
    driver.keyDown(VK_CONTROL);
    driver.keyDown(VK_SPACE);
    driver.pumpUntilIdle();
    EXPECT_TRUE(gLayoutSpaceDown.get()) << "Ctrl+Space pans as well";
    // Set by hand in place of a real pan, to show that letting go of Space ends a running pan as
    // well.
    gLayoutPanActive = true;
    driver.keyUp(VK_SPACE);
    driver.keyUp(VK_CONTROL);
    driver.pumpUntilIdle();
    EXPECT_FALSE(gLayoutSpaceDown.get());
    EXPECT_FALSE(gLayoutPanActive.get());

    driver.chord({VK_CONTROL}, 'Z');
    driver.pumpUntilIdle();
    EXPECT_EQ(doc->activePage().annotsList().size(), 1u);
    driver.chord({VK_CONTROL, VK_SHIFT}, 'Z');
    driver.pumpUntilIdle();
    EXPECT_TRUE(doc->activePage().annotsList().empty());
}

TEST_F(LayoutWindowTest, TheNativeScrollBarsMoveTheViewWithinTheirRange) {
    SCROLLINFO bar;
    bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    bar.nMin = -30;
    bar.nMax = 500;
    bar.nPage = 100;
    bar.nPos = 395;
    SetScrollInfo(layout, SB_VERT, &bar, FALSE);
    // A line is 20 px: 395 + 20 = 415. A native thumb with this page size goes no further than 500
    // - 100 + 1 = 401, so the limit applied to the view is nMax itself.
    send(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_FLOAT_EQ(gLayoutScrollY.get(), 415);
    // Each step starts from the position stored in the bar, so that is put back to 395 first. On
    // the horizontal bar a page up takes off nPage: 395 - 100 = 295.
    SetScrollInfo(layout, SB_VERT, &bar, FALSE);
    send(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 700), 0);
    EXPECT_FLOAT_EQ(gLayoutScrollY.get(), 500) << "held at the maximum";
    SetScrollInfo(layout, SB_HORZ, &bar, FALSE);
    send(WM_HSCROLL, SB_PAGEUP, 0);
    EXPECT_FLOAT_EQ(gLayoutScrollX.get(), 295);
    EXPECT_EQ(gLastAppliedScrollH.get(), 295);
}

TEST_F(LayoutWindowTest, ShiftWheelStopsACentimetreBeforeThePageAndTheWheelZoomsInSteps) {
    gLayoutScrollX = 0;
    const POINT p = driver.toScreen(layout, 400, 400);
    SetFocus(layout);
    driver.keyDown(VK_SHIFT);
    driver.pumpUntilIdle();
    // Wheel messages carry screen coordinates, unlike button messages. Three notches of 120 from
    // scroll 0 would pass the left limit and stop at -37.795, one centimetre at 96 / 2.54 pixels.
    // The key word is 0, so Shift has to come from the keyboard state the driver set.
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120 * 3), MAKELPARAM(p.x, p.y));
    EXPECT_FLOAT_EQ(gLayoutScrollX.get(), -37.795277f);
    driver.keyUp(VK_SHIFT);
    driver.pumpUntilIdle();
    // Two notches, each a factor of 1.05, take the fit from 1 to 1.05 * 1.05 = 1.1025.
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), MAKELPARAM(p.x, p.y));
    EXPECT_NEAR(gLayoutFit.get(), 1.1025f, 1e-5);
}

// Ctrl+Y typed in a layout window of its own reaches it as command 7030
// through the accelerator table, as the message loop translates it.
TEST_F(LayoutWindowTest, ControlYReachesTheLayoutAsTheRedoCommand) {
    const std::shared_ptr<LayoutDoc> doc = shell_test::openPage({rect("box", 200, 300, 100, 80)}, {"box"});
    doc->pushUndo();
    doc->deleteSelection();
    // Without this undo there would be nothing to redo, and the empty page expected at the end
    // would already be there.
    ASSERT_TRUE(doc->undo());
    gAccelTable = makeAcceleratorTableWin();
    ASSERT_TRUE(gAccelTable);
    ShowWindow(layout, SW_SHOW);
    SetFocus(layout);
    driver.pumpUntilIdle();
    int translated = 0;
    driver.chord({VK_CONTROL}, 'Y');
    // The callback takes the message loop's part, and true means the message was used up as an
    // accelerator. GA_ROOTOWNER follows parents and owners upwards, so the command goes to the
    // head of that chain and must reach the layout from there.
    driver.pumpUntilIdle(100000, [&](const MSG& m) {
        const HWND root = m.hwnd ? GetAncestor(m.hwnd, GA_ROOTOWNER) : nullptr;
        if (root && TranslateAcceleratorW(root, gAccelTable, const_cast<MSG*>(&m))) {
            ++translated;
            return true;
        }
        return false;
    });
    EXPECT_EQ(translated, 1);
    EXPECT_TRUE(doc->activePage().annotsList().empty()) << "redone";
    DestroyAcceleratorTable(gAccelTable);
    gAccelTable = nullptr;
}

TEST_F(LayoutWindowTest, HandedBackTilesAreTakenInOneGoAndEachKeptOnlyForItsLatestRequest) {
    (*gPlotRenderRequestById)["current"] = 3;
    (*gPlotRenderRequestById)["stale"] = 2;
    (*gPendingLayoutTileResults)["current"] = PendingLayoutTileResult{"", 3, std::nullopt};
    (*gPendingLayoutTileResults)["stale"] = PendingLayoutTileResult{"", 1, std::nullopt};
    // The first message handled takes both results, so the second finds the map empty and must
    // cope. "current" carries request 3, which is also the latest, and is applied. "stale" carries
    // 1 while 2 is the latest, so its result is dropped and the entry stays for render 2.
    PostMessageW(layout, kMsgLayoutTileResult, 0, 0);
    PostMessageW(layout, kMsgLayoutTileResult, 0, 0);
    driver.pumpUntilIdle();
    EXPECT_TRUE(gPendingLayoutTileResults->empty());
    EXPECT_FALSE(gPlotRenderRequestById->contains("current")) << "applied: its request ended";
    EXPECT_EQ(gPlotRenderRequestById->at("stale"), 2) << "a newer render was started: dropped";

    const int64_t received = gOcrResultCount;
    gPendingOcrResult = PendingOcrResult{};
    send(kMsgOcrResult, 0, 0);
    EXPECT_EQ(gOcrResultCount, received + 1);
    EXPECT_FALSE(gPendingOcrResult->has_value()) << "taken out";
}

TEST_F(LayoutWindowTest, TheTextEditorHearsOfTypingAndEndsOnlyWhenTheFocusLeavesTheProgram) {
    Annotation text = layoutdoc_test::label("t", 100, 100);
    text.text = "ab";
    const std::shared_ptr<LayoutDoc> doc = shell_test::openPage({text}, {});
    beginTextEditWin("t", 0, 0, true, false);
    const HWND editor = gTextEditHwnd;
    ASSERT_TRUE(editor);
    ASSERT_EQ(GetParent(editor), layout) << "the layout window gets its notifications";
    SendMessageW(editor, WM_CHAR, 'c', 0);
    std::string live;
    for (const TextLayout::FlatRun& run : *gTextEditLiveRuns) live += run.text;
    EXPECT_EQ(live, "abc");

    // The caret blinks on its own timer.
    const bool caret = gTextEditCaretOn;
    send(WM_TIMER, kTextEditCaretTimerId, 0);
    EXPECT_NE(gTextEditCaretOn.get(), caret);

    SetFocus(gWsHwnd);
    EXPECT_EQ(gTextEditHwnd.get(), editor) << "the focus went to another window of the program";
    // The editor takes the focus back first, so that the next line makes it lose it. With a null
    // window no window of the program has the focus, and the editor then closes and stores "abc".
    SetFocus(editor);
    SetFocus(nullptr);
    EXPECT_FALSE(gTextEditHwnd.get());
    EXPECT_EQ(doc->activePage().annotsList().front().text, "abc");
}

TEST_F(LayoutWindowTest, TheAxisLabelFieldIsStoredWhenItLosesTheFocus) {
    gLayoutDoc = LayoutDoc::make({layoutdoc_test::page({}, {layoutdoc_test::item("p1", 50, 50, 200, 150)})}, 0);
    // The field is made here and handed over through three globals: its window, the item and the
    // role "xlab", which leads to axisLabel_x. Losing the focus must trim the text, store it and
    // destroy the window.
    const HWND field = CreateWindowExW(0, u"EDIT", u"  Time (s) ", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, layout,
                                       nullptr, nullptr, nullptr);
    gAxisLabelEditHwnd = field;
    gAxisLabelEditItemId = "p1";
    gAxisLabelEditRole = "xlab";
    send(WM_COMMAND, MAKEWPARAM(0, EN_KILLFOCUS), reinterpret_cast<LPARAM>(field));
    EXPECT_FALSE(gAxisLabelEditHwnd.get());
    EXPECT_FALSE(IsWindow(field));
    EXPECT_EQ(gLayoutDoc.get()->activePage().itemsList().front().axisLabel_x, std::optional<std::string>("Time (s)"));
}

TEST_F(LayoutWindowTest, APressBesideTheColourPickerClosesItWithoutApplyingAndReachesThePage) {
    const std::shared_ptr<LayoutDoc> doc = shell_test::openPage({rect("box", 200, 300, 100, 80)}, {});
    int applied = 0, cancelled = 0;
    openColorPickerPanelWin(
        layout, 600, 100, 20, 20, "#336699", false, [](const std::string&) {},
        [&](const std::string&) { ++applied; }, [&] { ++cancelled; }, nullptr, nullptr, std::nullopt);
    ASSERT_TRUE(colorPickerPanelWin());
    // One press does two things: it closes the picker through the cancel callback and then goes on
    // to the page, where it selects the box. The release at the end finishes the gesture begun
    // here.
    press(250, 340);
    EXPECT_FALSE(colorPickerPanelWin());
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"box"}));
    release(250, 340);
}

TEST_F(LayoutWindowTest, ADoubleClickEditsTextInShapesAndMakesTextOnEmptyPaperOnlyWithTheArrowTool) {
    // The spot (600, 700) appears with both tools, so the tool alone decides there. The line runs
    // along y 325 from x 450 to 600, which puts (520, 325) on it and outside the box.
    const struct {
        const char* tool;
        float x, y;
        bool edits;
    } cases[] = {
        {"select", 250, 340, true},  // in the rectangle
        {"select", 520, 325, false},  // on the line
        {"select", 600, 700, true},   // empty paper: a new text
        {"rect", 600, 700, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " at " + std::to_string(c.x));
        const Annotation line = layoutdoc_test::line("line", 450, 325, 600, 325);
        shell_test::openPage({rect("box", 200, 300, 100, 80), line}, {});
        gLayoutToolMode = std::string(c.tool);
        send(WM_LBUTTONDBLCLK, MK_LBUTTON, at(c.x, c.y));
        EXPECT_EQ(gTextEditHwnd.get() != nullptr, c.edits);
        // Called also where no editor came up, so that the next case starts without one and its
        // check cannot see an old window.
        endTextEditWin();
    }
    gLayoutToolMode = std::string("select");
}

}  // namespace
