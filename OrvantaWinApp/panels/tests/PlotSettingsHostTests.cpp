// The plot settings panels as the layout window hosts them: opening for one
// or several plot items (the same set brought to the top instead), placement
// beside the items, the cached picture, hit testing, title and slider drags,
// the one edit control per panel over its field, dropdown presses, and
// closing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/panels/tests/PlotSettingsTestSupport.h"

namespace {

using plot_settings_test::pagePresses;
using plot_settings_test::plotOf;
using Ids = std::vector<std::string>;

// Identity of the built geometry, not its content: equal pointers mean the cached picture was
// handed out again, different ones that it was rebuilt. An empty entry and an entry without a
// buffer both give null, so two nulls would compare equal; the caching test therefore first
// asserts that its first pointer is set.
const void* geometryOf(const std::optional<PlotSettingsChromeCacheEntry>& entry) {
    return entry && entry->data.frameGeomBuffer ? entry->data.frameGeomBuffer->handle.get() : nullptr;
}

class PlotSettingsHostTest : public plot_settings_test::PlotSettingsTest {
protected:
    // Lays out a free-standing panel state at the origin, so a height can be had without opening a
    // panel.
    static float panelHeight(const Ids& ids) { return built(PlotSettingsPanelState{99, ids, 0, 0}).height; }
    // A page holding one plot item with that frame, the panel's only item.
    void pageWith(double x, double y, double w, double h) {
        // The frame is in layout units. The helper takes only the position, so the size is set
        // afterwards.
        PlotItem p = plotOf("q", "s1", x, y);
        p.w = w;
        p.h = h;
        // Both the fixture's pointer and the global are replaced. With the global left alone, the
        // host functions would go on measuring against the previous page.
        doc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page({}, {p})}, 0);
        gLayoutDoc = doc;
    }
};

// ----- Opening and closing ------------------------------------------------------------------------

TEST_F(PlotSettingsHostTest, TheSameSetOfItemsIsBroughtToTheTopInsteadOfOpenedTwice) {
    // A subset is a different set: {p1} opens its own panel beside {p1, p2}. Ids count up from 0
    // in opening order.
    openPlotSettingsWin({"p1", "p2"});
    openPlotSettingsWin({"p1"});
    ASSERT_EQ(gPlotSettingsPanels->size(), 2u);
    EXPECT_EQ(panel(0).id, 0);
    EXPECT_EQ(panel(1).id, 1);
    EXPECT_EQ(panel(0).itemIds, (Ids{"p1", "p2"}));
    const float x = panel(0).x, y = panel(0).y;

    // The vector's order is the stacking order, with the last entry on top. Raising panel 0
    // therefore moves it from index 0 to index 1, while its id, items and position stay as they
    // were.
    openPlotSettingsWin({"p2", "p1", "p2"});
    ASSERT_EQ(gPlotSettingsPanels->size(), 2u) << "order and repetitions do not make another set";
    EXPECT_EQ(panel(1).id, 0) << "on top";
    EXPECT_EQ(panel(1).itemIds, (Ids{"p1", "p2"})) << "the panel keeps its own order";
    EXPECT_EQ(panel(1).x, x);
    EXPECT_EQ(panel(1).y, y);
    // Raising a panel uses up no id: after two real openings the next one is still 2.
    EXPECT_EQ(gNextPlotSettingsPanelId.get(), 2);

    closePlotSettingsPanelWin(1);
    openPlotSettingsWin({"p3"});
    EXPECT_EQ(gPlotSettingsPanels->back().id, 2) << "ids are never reused";

    // Neither an empty set nor a missing document opens anything, so the count stays at the two
    // panels with ids 0 and 2.
    openPlotSettingsWin({});
    gLayoutDoc = nullptr;
    openPlotSettingsWin({"p2"});
    EXPECT_EQ(gPlotSettingsPanels->size(), 2u);
}

TEST_F(PlotSettingsHostTest, ADoubleClickTakesTheSelectedPlotItemsAndTheMenuTakesThemInPageOrder) {
    // The clicked item is part of the selection, so the whole selection counts, reduced to its
    // plot items.
    doc->setSelection({"p3", "a1", "p1"}, false);
    openPlotSettingsFromClickWin("p1");
    ASSERT_EQ(gPlotSettingsPanels->size(), 1u);
    EXPECT_EQ(panel(0).itemIds, (Ids{"p3", "p1"})) << "selection order, the rectangle left out";

    openPlotSettingsFromClickWin("p2");
    ASSERT_EQ(gPlotSettingsPanels->size(), 2u);
    EXPECT_EQ(panel(1).itemIds, Ids{"p2"}) << "an unselected item alone";

    // The panel for {p3, p1} has to go first. It holds the same set as {p1, p3}, so the next call
    // would only raise it and its page order could not be seen.
    closePlotSettingsPanelWin(0);
    openPlotSettingsForSelectionWin();
    ASSERT_EQ(gPlotSettingsPanels->size(), 2u);
    EXPECT_EQ(panel(1).itemIds, (Ids{"p1", "p3"})) << "page order";

    // The object menu's entry does the same.
    doc->setSelection({"p3"}, false);
    applyObjectMenuChoiceWin(12);
    ASSERT_EQ(gPlotSettingsPanels->size(), 3u);
    EXPECT_EQ(gPlotSettingsPanels->back().itemIds, Ids{"p3"});

    doc->setSelection({"a1"}, false);
    const size_t open = gPlotSettingsPanels->size();
    openPlotSettingsForSelectionWin();
    EXPECT_EQ(gPlotSettingsPanels->size(), open) << "no plot item selected";
}

TEST_F(PlotSettingsHostTest, WithoutTheItemsOnThePagePanelsCascadeAndTheNinthStartsOver) {
    // None of these ids is on the page, so there is no frame to place a panel beside and the
    // cascade decides.
    for (int i = 0; i < 9; ++i) openPlotSettingsWin({"gone" + std::to_string(i)});
    ASSERT_EQ(gPlotSettingsPanels->size(), 9u);
    // Each step is 30 across and 26 down, so the fourth panel (i = 3) lands at 170, 138. After
    // eight steps the cascade returns to 80, 60.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(panel(i).x, 80 + 30 * static_cast<float>(i)) << i;
        EXPECT_EQ(panel(i).y, 60 + 26 * static_cast<float>(i)) << i;
    }
    EXPECT_EQ(panel(8).x, 80);
    EXPECT_EQ(panel(8).y, 60);

    // A zoom of 0 sends even p1, which is on the page, to the cascade. The slot comes from the
    // number of open panels: 9 wraps to 1, giving 110, 86. Taken from the 50 passed in, it would
    // wrap to 2 and give 140, 112.
    gLayoutFit = 0;
    EXPECT_EQ(measurePlotSettingsPanelWin(50, {"p1"}), (std::pair<float, float>(80 + 30, 60 + 26)))
        << "nine open panels, without a zoom";
}

TEST_F(PlotSettingsHostTest, APanelOpensRightOfLeftOfBelowOrAboveItsItems) {
    gLayoutFit = 2;
    gLayoutOffX = 10;
    gLayoutOffY = -20;
    // Only puts "q" on the page so that the panel has an item to lay out. The height is then used
    // for all the cases, whatever frame they give the item.
    pageWith(0, 0, 10, 10);
    const float H = panelHeight({"q"});
    // The last case relies on this: with its item ending at 670, a very short panel could still
    // fit below and would not be sent above.
    ASSERT_GT(H, 100);
    struct Case {
        const char* what;
        double x, y, w, h;  // layout units: client = 2 × unit + offset
        float px, py;
    };
    // The panel is 300 wide and keeps a gap of 10. A right edge at 690 just fits, as 690 + 10 +
    // 300 = 1000. At 691 it would need 1001, so the panel goes left, to 320 - 10 - 300 = 10. An
    // item at y = -30 starts at client -80, which is raised to 0.
    const std::vector<Case> cases = {
        {"right edge at 690: right of it", 100, 50, 240, 10, 700, 80},
        {"right edge at 691, left edge at 320: left of it", 155, 50, 185.5, 10, 10, 80},
        {"top above the window", 100, -30, 240, 10, 700, 0},
        {"wide: below", 0, 20, 495, 20, 10, 20 + 40 + 10},
        {"wide and low: above", -5, 340, 500, 5, 0, 660 - 10 - H},
    };
    for (const Case& c : cases) {
        pageWith(c.x, c.y, c.w, c.h);
        const std::pair<float, float> at = measurePlotSettingsPanelWin(0, {"q"});
        EXPECT_FLOAT_EQ(at.first, c.px) << c.what;
        EXPECT_FLOAT_EQ(at.second, c.py) << c.what;
    }
    // Filling the whole window: pushed into it.
    pageWith(-5, 10, 500, 340);
    // The item spans client x 0 to 1000 and y 0 to 680, which leaves no room on any side. The
    // panel then overlaps it at the right: 1000 - 300 = 700.
    EXPECT_EQ(measurePlotSettingsPanelWin(0, {"q"}), (std::pair<float, float>(700, 0)));
}

TEST_F(PlotSettingsHostTest, TheItemsBoundsCoverEveryItemOnThePageWithMissingFramesAsZero) {
    // An id that is not on the page is skipped and does not pull the bounds towards zero.
    EXPECT_EQ(plotSettingsItemsBoundsWin({"p2", "p3", "gone"}), (PlotSettingsItemsBoundsWin{20, 20, 420, 380}));
    // Without x and w both horizontal values become 0, while the vertical ones still come from the
    // item.
    setItem("p1", [](PlotItem& p) {
        p.x.reset();
        p.w.reset();
    });
    EXPECT_EQ(plotSettingsItemsBoundsWin({"p1"}), (PlotSettingsItemsBoundsWin{0, 20, 0, 180}));
    // No item found is reported as no bounds at all, which differs from the zeros a found item
    // with missing values gives.
    EXPECT_EQ(plotSettingsItemsBoundsWin({"gone"}), std::nullopt);
}

TEST_F(PlotSettingsHostTest, ClosingDestroysTheControlAndForgetsThePictureUndoAndActiveField) {
    openPlotSettingsWin({"p1"});
    openPlotSettingsWin({"p2"});
    (*gPlotSettingsPanels)[1].x = 600;  // clear of the first one's close box
    const HWND closing = editOf(0), staying = editOf(1);
    ASSERT_TRUE(closing);
    // Fills the picture cache for panel 0, so that its removal can be seen further down.
    ASSERT_TRUE(buildPlotSettingsChromeTileWin(panel(0)));
    // Gives both panels an undo entry: the first one's must disappear with its panel and the
    // second one's must survive.
    togglePlotSettingsCheckboxWin(0, "showPct");
    togglePlotSettingsCheckboxWin(1, "showPct");
    (*gPlotSettingsActiveField)[0] = "gamma";
    click(at(0, "close"));
    ASSERT_EQ(gPlotSettingsPanels->size(), 1u);
    EXPECT_EQ(panel(0).id, 1);
    EXPECT_FALSE(IsWindow(closing));
    EXPECT_FALSE(gPlotSettingsEditHwnd->count(0));
    EXPECT_FALSE(gPlotSettingsEditField->count(0));
    EXPECT_FALSE(gPlotSettingsChromeCache->count(0));
    EXPECT_FALSE(gPlotSettingsUndoDepthWin->count(0));
    EXPECT_FALSE(gPlotSettingsActiveField->count(0));
    EXPECT_TRUE(gPlotSettingsUndoDepthWin->count(1));
    EXPECT_TRUE(IsWindowVisible(staying));
    // The press on the close box is used up by the panel and does not also reach the page below
    // it.
    EXPECT_EQ(pagePresses(), 0);
}

// ----- The picture ---------------------------------------------------------------------------------

TEST_F(PlotSettingsHostTest, ThePictureIsRebuiltOnlyWhenItsStateValuesOrDpiChange) {
    openPlotSettingsWin({"p1"});
    const std::optional<PlotSettingsChromeCacheEntry> first = buildPlotSettingsChromeTileWin(panel(0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(geometryOf(first));
    EXPECT_EQ(first->w, 300);
    EXPECT_EQ(first->height, built(panel(0)).height);
    EXPECT_EQ(first->hits.size(), built(panel(0)).hits.size());
    // The same geometry comes back while nothing has changed, which keeps repaints cheap.
    EXPECT_EQ(geometryOf(buildPlotSettingsChromeTileWin(panel(0))), geometryOf(first)) << "an idle repaint";

    (*gPlotSettingsPanels)[0].x += 1;
    // The position is part of the cached state, so even a move by one rebuilds the picture.
    const auto moved = buildPlotSettingsChromeTileWin(panel(0));
    EXPECT_NE(geometryOf(moved), geometryOf(first));
    EXPECT_EQ(gPlotSettingsChromeCache->at(0).panel, panel(0));

    // This changes the document and not the panel state. The cache has to notice the item's new
    // value by itself.
    setItem("p1", [](PlotItem& p) { p.colorGamma = 0.8; });
    const auto valued = buildPlotSettingsChromeTileWin(panel(0));
    EXPECT_NE(geometryOf(valued), geometryOf(moved));
    EXPECT_EQ(valued->ctx->colorGamma, 0.8);

    // Typing into the focused field is part of what is shown.
    SetFocus(editOf(0));
    SetWindowTextW(editOf(0), u"0.3");
    const auto typed = buildPlotSettingsChromeTileWin(panel(0));
    EXPECT_NE(geometryOf(typed), geometryOf(valued));
    EXPECT_EQ(typed->ctx->fieldTexts.at("field:gamma").text, "0.3");
    SetFocus(layout);

    gSystemDpi = 192;
    const auto sharp = buildPlotSettingsChromeTileWin(panel(0));
    // The width is in device pixels: 300 × 192 / 96 = 600.
    EXPECT_EQ(sharp->w, 600);
    EXPECT_EQ(sharp->dpi, 192);

    const auto tile = plotSettingsPanelTileWin(panel(0));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->w, 600);
    EXPECT_EQ(tile->h, sharp->height);

    // Without a backend no picture can be built, and the hits come with the picture. The point
    // tested would otherwise lie on the title.
    gBackend = nullptr;
    EXPECT_FALSE(buildPlotSettingsChromeTileWin(panel(0)));
    EXPECT_EQ(plotSettingsHitAtWin(panel(0).x + 5, panel(0).y + 5), std::nullopt) << "nothing to press";
}

TEST_F(PlotSettingsHostTest, APanelWhoseFirstItemIsGoneShowsItsTitleBarAlone) {
    openPlotSettingsWin({"p1", "p2"});
    // Renaming makes the lookup of "p1" fail while the panel still lists that id. The first item
    // alone decides whether there are values to show.
    doc->updateItems({"p1"}, [](PlotItem& p) { p.id = "renamed"; });
    const auto header = buildPlotSettingsChromeTileWin(panel(0));
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->ctx) << "although p2 is still on the page";
    EXPECT_EQ(header->height, 74);
    std::vector<std::string> ids;
    for (const UIHit& h : header->hits) ids.push_back(h.id);
    // The title and the close box remain, so an orphaned panel can still be moved and closed.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "close"), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "title"), 1);
    // rfind with position 0 matches only at the start, so this looks for ids that begin with
    // "dd:".
    EXPECT_FALSE(std::any_of(ids.begin(), ids.end(), [](const std::string& id) { return id.rfind("dd:", 0) == 0; }));
    syncPlotSettingsFieldControlsWin();
    EXPECT_FALSE(IsWindowVisible(editOf(0))) << "no field to type into";
}

// ----- Hit testing and presses ----------------------------------------------------------------------

TEST_F(PlotSettingsHostTest, HitTestEdgesAndPressesThroughAPanelOutsideItsHits) {
    openPlotSettingsWin({"p1"});
    const PlotSettingsPanelState p = panel(0);
    const float H = built(p).height;
    // The panel's area is half open: x runs from p.x up to but not including p.x + 300, and y
    // likewise with the height.
    EXPECT_EQ(plotSettingsHitAtWin(p.x, p.y)->second.id, "title") << "left and top edges inside";
    EXPECT_EQ(plotSettingsHitAtWin(p.x - 0.5f, p.y + 5), std::nullopt);
    EXPECT_EQ(plotSettingsHitAtWin(p.x + 290, p.y + 10)->second.id, "close");
    EXPECT_EQ(plotSettingsHitAtWin(p.x + 299.5f, p.y + 5), std::nullopt) << "on the panel, on no hit";
    EXPECT_EQ(plotSettingsHitAtWin(p.x + 300, p.y + 5), std::nullopt) << "the right edge is outside";
    EXPECT_EQ(plotSettingsHitAtWin(p.x + 150, p.y + H), std::nullopt) << "the bottom edge is outside";

    // A second panel laid over the first so that a part of it without hits
    // covers the first one's "pop" dropdown: a press there reaches the one below.
    openPlotSettingsWin({"p3"});
    const UIHit pop = hitOf(p, "dd:pop");
    PlotSettingsPanelState top = panel(1);
    const std::vector<UIHit> topHits = built(top).hits;
    const float lx = 3;  // left of every row's hit
    ASSERT_FALSE(topmostPanelHitWin(topHits, lx, 60));
    // Solves for the position at which the upper panel's empty local point (3, 60) falls 5 inside
    // the lower panel's dropdown: the tested x minus top.x is then 3, and the tested y minus top.y
    // is 60.
    top.x = p.x + pop.x + 5 - lx;
    top.y = p.y + pop.y + 5 - 60;
    (*gPlotSettingsPanels)[1] = top;
    const auto below = plotSettingsHitAtWin(p.x + pop.x + 5, p.y + pop.y + 5);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->first, 0);
    EXPECT_EQ(below->second.id, "dd:pop");
    // Where the upper panel does have a hit it wins, here with its title. The first value of the
    // result is the panel's id, not its index.
    const auto onTop = plotSettingsHitAtWin(top.x + 5, top.y + 5);
    ASSERT_TRUE(onTop);
    EXPECT_EQ(onTop->first, 1);

    click(POINT{990, 690});
    EXPECT_EQ(pagePresses(), 1) << "a press beside every panel goes on to the page";
}

TEST_F(PlotSettingsHostTest, OnlyTheTitleRaisesAPanelAndDragsItWithItsControl) {
    openPlotSettingsWin({"p1"});
    openPlotSettingsWin({"p2"});
    click(at(0, "chk:showPct"));
    EXPECT_EQ(panel(0).id, 0) << "a checkbox leaves the order alone";
    EXPECT_EQ(itemOf("p1")->showPct, true);

    const POINT grab = at(0, "title", 0.3f);
    // Copied before the press, because raising changes which panel index 0 refers to. From then on
    // the dragged panel is panel(1).
    const float x0 = panel(0).x, y0 = panel(0).y;
    driver.press(layout, grab.x, grab.y);
    driver.pumpUntilIdle();
    EXPECT_EQ(panel(1).id, 0) << "the pressed panel is on top";
    EXPECT_EQ(gPSDragId.get(), 0);
    // The distance from the panel's left edge to the pointer is fixed at the press. Each move
    // places the panel at pointer minus offset, so it does not jump to the pointer.
    EXPECT_EQ(gPSDragOffX.get(), static_cast<float>(grab.x) - x0);
    // With the capture held, the window goes on receiving moves when the pointer leaves it during
    // the drag.
    EXPECT_TRUE(gMouseCaptured.get());
    driver.move(layout, grab.x - 400, grab.y - 300);  // not kept inside the window
    driver.pumpUntilIdle();
    EXPECT_EQ(panel(1).x, x0 - 400);
    EXPECT_EQ(panel(1).y, y0 - 300);
    const UIHit field = hitOf(panel(1), "field:gamma");
    // The edit control is a window of its own and does not move with the drawn picture, so the
    // drag has to reposition it.
    EXPECT_EQ(rectOf(editOf(0)).left, static_cast<LONG>(panel(1).x + field.x));
    EXPECT_EQ(rectOf(editOf(0)).top, static_cast<LONG>(panel(1).y + field.y));
    driver.release(layout, grab.x - 400, grab.y - 300);
    driver.pumpUntilIdle();
    EXPECT_EQ(gPSDragId.get(), std::nullopt);
    driver.move(layout, grab.x, grab.y);
    driver.pumpUntilIdle();
    EXPECT_EQ(panel(1).x, x0 - 400) << "moves after the release do nothing";
}

TEST_F(PlotSettingsHostTest, ASliderPressSetsTheValueAndTheDragFollowsThePointerInOneUndoStep) {
    openPlotSettingsWin({"p1", "p2"});
    const UIHit track = hitOf(panel(0), "slider:gamma");
    const int left = static_cast<int>(panel(0).x + track.x);
    const int y = static_cast<int>(panel(0).y + track.y + track.h / 2);
    const size_t steps = doc->undoStack().size();
    driver.press(layout, left, y);
    driver.pumpUntilIdle();
    EXPECT_EQ(gPSSliderDrag.get(), (PanelSliderDragWin{0, "gamma"}));
    EXPECT_EQ(itemOf("p1")->colorGamma, 0.15) << "a press on the track sets the value";
    std::vector<double> values;
    int dx = 10;
    for (; dx < static_cast<int>(track.w) + 60; dx += 25) {
        // The pointer runs 40 below the middle of the track: once the drag has begun, only its
        // horizontal position counts.
        driver.move(layout, left + dx, y + 40);
        driver.pumpUntilIdle();
        // Read from the second item, while the press was checked on the first: the slider writes
        // to both items of the panel.
        values.push_back(*itemOf("p2")->colorGamma);
    }
    // The loop has already added 25 after its last move, so this releases where the pointer last
    // was.
    driver.release(layout, left + dx - 25, y + 40);
    driver.pumpUntilIdle();
    EXPECT_EQ(gPSSliderDrag.get(), std::nullopt);
    ASSERT_GT(values.size(), 4u);
    // Equal neighbours are allowed, because the value stops changing once the pointer is past the
    // track's end.
    for (size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
    EXPECT_DOUBLE_EQ(values.back(), 1.0) << "past the track's end";
    // The press and all the moves after it share one undo step.
    EXPECT_EQ(doc->undoStack().size(), steps + 1);
    EXPECT_EQ(textOf(editOf(0)), "1.00");

    // No panel with id 7 is open, so the move is reported as not handled.
    gPSSliderDrag = PanelSliderDragWin{7, "gamma"};
    EXPECT_FALSE(plotSettingsMouseMoveWin(static_cast<float>(left), static_cast<float>(y))) << "a closed panel";
}

TEST_F(PlotSettingsHostTest, ADropdownPressShowsTheMenuBelowItsBoxAndTheChoiceIsApplied) {
    openPlotSettingsWin({"p1"});
    const UIHit type = hitOf(panel(0), "dd:type");
    // Menu ids are 5500 plus the entry's index, so 5504 is index 4. The answer is queued before
    // the click, since the menu is shown and answered while the press is being handled.
    driver.answerMenu(5504);  // the fifth entry: "hist"
    click(at(0, "dd:type"));
    ASSERT_EQ(driver.requests().size(), 1u);
    const platform::ModalRequest menu = driver.requests()[0].request;
    // The hit is relative to the panel and the panel to the window, while the menu wants screen
    // coordinates. The corner is the box's lower left one.
    const POINT corner = driver.toScreen(layout, static_cast<int>(panel(0).x + type.x),
                                         static_cast<int>(panel(0).y + type.y + type.h));
    EXPECT_EQ(menu.at.x, corner.x);
    EXPECT_EQ(menu.at.y, corner.y);
    ASSERT_EQ(menu.items.size(), 5u);
    EXPECT_EQ(menu.items[0].id, 5500u);
    EXPECT_EQ(itemOf("p1")->graphType, "hist");
    EXPECT_FALSE(gPendingPSMenu->has_value()) << "consumed by the choice";

    driver.answerCancel(platform::ModalKind::menu);
    click(at(0, "dd:type"));
    EXPECT_EQ(itemOf("p1")->graphType, "hist");
    // A set gPendingPSMenu is thus no sign that a menu is still open.
    ASSERT_TRUE(gPendingPSMenu->has_value()) << "kept after a menu closed unchosen";
    EXPECT_EQ(gPendingPSMenu->value().field, "type");
}

// ----- Field controls ------------------------------------------------------------------------------

TEST_F(PlotSettingsHostTest, AHistogramsControlMovesToTheSmoothingFieldOnceThatIsClicked) {
    setItem("p1", [](PlotItem& p) {
        p.graphType = "hist";
        p.histHeightScale = 1.5;
        p.histSmoothAmount = 4;
    });
    openPlotSettingsWin({"p1"});
    const HWND edit = editOf(0);
    ASSERT_TRUE(edit);
    const UIHit height = hitOf(panel(0), "field:heightscale");
    EXPECT_EQ(rectOf(edit).top, static_cast<LONG>(panel(0).y + height.y));
    // The factor is shown as a percentage: 1.5 becomes "150".
    EXPECT_EQ(textOf(edit), "150");
    EXPECT_EQ(gPlotSettingsEditField->at(0), "heightscale");

    // The control lies over the height field only, so this press reaches the panel itself, which
    // then moves the control here.
    click(at(0, "field:histSmoothAmount"));
    const UIHit smooth = hitOf(panel(0), "field:histSmoothAmount");
    EXPECT_EQ(gPlotSettingsActiveField->at(0), "histSmoothAmount");
    EXPECT_EQ(rectOf(edit).top, static_cast<LONG>(panel(0).y + smooth.y));
    EXPECT_EQ(textOf(edit), "4");
    EXPECT_EQ(gPlotSettingsEditField->at(0), "histSmoothAmount");
    EXPECT_EQ(GetFocus(), edit);
    DWORD start = 0, end = 0;
    // The message writes both ends of the selection through the pointers. The text "4" has one
    // character, so a full selection runs from 0 to 1.
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1u) << "all of the text selected";
    EXPECT_EQ(editOf(0), edit) << "one control per panel";
}

TEST_F(PlotSettingsHostTest, TheControlIsHiddenForADotPlotAndShownAgainForAContour) {
    openPlotSettingsWin({"p1"});
    const HWND edit = editOf(0);
    ASSERT_TRUE(IsWindowVisible(edit));
    applyPlotSettingsGraphTypeWin(0, "dot");
    EXPECT_FALSE(IsWindowVisible(edit));
    EXPECT_TRUE(IsWindow(edit)) << "hidden, not destroyed";
    applyPlotSettingsGraphTypeWin(0, "contour");
    EXPECT_TRUE(IsWindowVisible(edit));
    // The same window is shown again, now over another field and with that field's text.
    EXPECT_EQ(editOf(0), edit);
    EXPECT_EQ(gPlotSettingsEditField->at(0), "contourLevels");
    EXPECT_EQ(textOf(edit), "6");
}

TEST_F(PlotSettingsHostTest, AfterTheGammaFieldAHistogramTakesTheHeightFieldButDrawsItLiveOnlyOnceClicked) {
    openPlotSettingsWin({"p1"});
    // The press as the layout window hands it on: on the page the control
    // lies over the field.
    const POINT gamma = at(0, "field:gamma");
    // Called directly because a click sent through the driver would land on the control and never
    // reach the panel's own handling.
    ASSERT_TRUE(plotSettingsLButtonDownWin(static_cast<float>(gamma.x), static_cast<float>(gamma.y)));
    EXPECT_EQ(gPlotSettingsActiveField->at(0), "gamma");
    applyPlotSettingsGraphTypeWin(0, "hist");
    const HWND edit = editOf(0);
    // A histogram has no gamma field, so the control falls back to the height field although the
    // last field pressed was gamma.
    EXPECT_EQ(gPlotSettingsEditField->at(0), "heightscale");
    EXPECT_EQ(rectOf(edit).top, static_cast<LONG>(panel(0).y + hitOf(panel(0), "field:heightscale").y));
    SetFocus(edit);
    SetWindowTextW(edit, u"77");
    auto ctx = makePlotSettingsFieldContextWin(0, {"p1"});
    // Focus and changed text are not enough: the control sits on the height field, but that field
    // was never pressed. The picture keeps showing the item's own value, "100".
    EXPECT_FALSE(ctx->context.fieldTexts.at("field:heightscale").isEditing);
    EXPECT_EQ(ctx->context.fieldTexts.at("field:heightscale").text, "100");

    // The control covers the height field, so that is reached through the
    // smoothing field, which takes the control away from it.
    click(at(0, "field:histSmoothAmount"));
    click(at(0, "field:heightscale"));
    EXPECT_EQ(gPlotSettingsEditField->at(0), "heightscale");
    EXPECT_EQ(GetFocus(), edit);
    SetWindowTextW(edit, u"77");
    ctx = makePlotSettingsFieldContextWin(0, {"p1"});
    EXPECT_TRUE(ctx->context.fieldTexts.at("field:heightscale").isEditing);
    EXPECT_EQ(ctx->context.fieldTexts.at("field:heightscale").text, "77");
    // Only the field being edited takes the control's text. The smoothing field, pressed just
    // before, is back to its item's value.
    EXPECT_EQ(ctx->context.fieldTexts.at("field:histSmoothAmount").text, "1");
}

TEST_F(PlotSettingsHostTest, TypingRepaintsTheWindowButTheShellsOwnTextDoesNot) {
    openPlotSettingsWin({"p1"});
    const HWND edit = editOf(0);
    EXPECT_TRUE(plotSettingsFieldCommandWin(edit, EN_CHANGE));
    // A change notice from a window that is not a panel's edit control is left to others.
    EXPECT_FALSE(plotSettingsFieldCommandWin(layout, EN_CHANGE));
    // Empties the update region first, so that whatever is found in it afterwards was added by the
    // sync pass.
    ValidateRect(layout, nullptr);
    syncPlotSettingsFieldControlsWin();
    EXPECT_FALSE(GetUpdateRect(layout, nullptr, FALSE)) << "the sync pass's own text";
    SetFocus(edit);
    // Sent as a character so that the control changes its own text and notifies its parent, as it
    // does for a real key.
    SendMessageW(edit, WM_CHAR, u'5', 0);
    EXPECT_TRUE(GetUpdateRect(layout, nullptr, FALSE)) << "typing";
}

}  // namespace
