// The gate style panels as the layout window hosts them: opening and
// cascading, the style shown, hit testing, title and slider drags, typed
// widths, colour picks through the picker, the override written into the
// plot item with one undo step per run of changes from a panel, and the
// width controls made and destroyed with their panels.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/panels/GateStyleHost.h"
#include "OrvantaWinApp/layoutwindow/PanelFields.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/panels/tests/PanelHostTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

// Colour, link and name are optional because the tests depend on their absence: without a link the
// gate's own id keys the override, without a name the id is shown, and without a colour the
// default one is used.
GateObj gate(const std::string& id, std::optional<std::string> color, std::optional<std::string> linkId,
             std::optional<std::string> name = std::nullopt) {
    GateObj g;
    g.id = id;
    g.type = "rect";
    g.color = std::move(color);
    g.linkId = std::move(linkId);
    g.name = std::move(name);
    return g;
}

PlotItem plotOf(const std::string& id, const std::string& file) {
    PlotItem p = layoutdoc_test::item(id, 0, 0, 200, 180);
    p.fileId = file;
    return p;
}

// The fixture hosts the colour picker and the gate style panels in one window over a document with
// three plot items. Tests act either through the driver, as a user would, or by calling the host
// functions directly, and then read the result back from the document.
class GateStyleHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        resetDocumentsForTesting();
        resetColorPickerRecentsForTesting();
        // At 96 DPI panel units and pixels are the same, which lets the tests add hit positions to
        // panel positions. It has to agree with the 96 passed in built().
        gSystemDpi = 96;
        layout = panelhost_test::createHostWindow(
            u"GateStyleLayout",
            {panelhost_test::panel(colorPickerLButtonDownWin, colorPickerMouseMoveWin, colorPickerLButtonUpWin),
             panelhost_test::panel(gateStyleLButtonDownWin, gateStyleMouseMoveWin, gateStyleLButtonUpWin)},
            1000, 700, panelhost_test::panelFieldCommands(panelFieldCommandWin));
        // p1 and p2 show the same sample, so a change made in one can be checked not to reach the
        // other. p3 names s9, to which no gate is ever added.
        doc = std::make_shared<LayoutDoc>(
            std::vector<Layout>{layoutdoc_test::page({}, {plotOf("p1", "s1"), plotOf("p2", "s1"), plotOf("p3", "s9")})},
            0);
        // The fixture keeps its own reference to the document, so the undo stack can still be
        // examined after a test sets gLayoutDoc to null.
        gLayoutDoc = doc;
        // g1 and g2 share the link L and so one override; g3 has neither link, colour nor name and
        // exercises the fallbacks.
        shell_test::addGateTo("s1", gate("g1", "#123456", "L", "Lymph"));
        shell_test::addGateTo("s1", gate("g2", "#654321", "L"));
        shell_test::addGateTo("s1", gate("g3", std::nullopt, std::nullopt));
    }
    void TearDown() override {
        resetDocumentsForTesting();
        resetColorPickerRecentsForTesting();
        gSystemDpi = 96;
    }

    // The argument is a position in the list, not a panel id. The list runs from the bottom panel
    // to the top one, so raising or closing a panel changes which one a position means.
    static const GateStylePanelState& panel(size_t i) { return (*gGateStylePanels)[i]; }
    // Lays the panel out again from its present state, with the style currently shown, so tests
    // find hits by id instead of by fixed coordinates. The hits are relative to the panel's
    // corner.
    static GateStylePanel built(const GateStylePanelState& p) {
        const auto [color, width] = currentGateStyleWin(p);
        return buildGateStylePanel(p, color, width, nullptr, 96, {});
    }
    static UIHit hitOf(const GateStylePanelState& p, const std::string& id) {
        for (const UIHit& h : built(p).hits)
            if (h.id == id) return h;
        // This records a failure but does not stop the test; the caller goes on with an empty hit.
        ADD_FAILURE() << "no hit " << id;
        return {};
    }
    // The client point at fraction (fx, fy) of a hit of panel i.
    static POINT at(size_t i, const std::string& id, float fx = 0.5f, float fy = 0.5f) {
        const UIHit h = hitOf(panel(i), id);
        return POINT{static_cast<LONG>(panel(i).x + h.x + h.w * fx), static_cast<LONG>(panel(i).y + h.y + h.h * fy)};
    }
    void click(POINT p) {
        driver.click(layout, p.x, p.y);
        driver.pumpUntilIdle();
    }
    // Gives nothing when the item, its style map or the key is missing. That differs from an
    // override that exists with only one of its fields set. It reads through gLayoutDoc, which
    // must not be null here.
    static std::optional<GateStyleOverride> overrideOf(const std::string& item, const std::string& key) {
        const std::optional<PlotItem> p = gLayoutDoc.get()->plotItem(item);
        if (!p || !p->gateStyle || !p->gateStyle->count(key)) return std::nullopt;
        return p->gateStyle->at(key);
    }
    using Stored = std::pair<std::optional<std::string>, std::optional<double>>;
    // Reduces an override to a comparable pair, where an empty member means that field is not
    // overridden.
    static std::optional<Stored> storedOf(const std::string& item, const std::string& key) {
        const std::optional<GateStyleOverride> o = overrideOf(item, key);
        if (!o) return std::nullopt;
        return Stored(o->color, o->lineWidth);
    }
    // Looks up by panel id, unlike panel(), and gives null for a panel without a control.
    static HWND editOf(int64_t id) {
        const auto it = gGateStyleEditHwnd->find(id);
        return it == gGateStyleEditHwnd->end() ? nullptr : it->second;
    }
    static std::string textOf(HWND h) {
        char16_t buffer[256] = {};
        const int n = GetWindowTextW(h, buffer, 256);
        // The length is kept from going negative before it is converted to an unsigned size.
        return base::utf16ToUtf8(std::u16string_view(buffer, static_cast<size_t>(std::max(n, 0))));
    }
    // Focus comes first, so the text is set in a focused control, as when a user types. The key
    // goes straight to the control with SendMessageW, which returns only after it has been
    // handled, so no pumping is needed.
    static void typeAndPress(HWND edit, const std::u16string& text, int key = VK_RETURN) {
        SetFocus(edit);
        SetWindowTextW(edit, text.c_str());
        SendMessageW(edit, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    }

    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"gatestyle"};
    HWND layout = nullptr;
    std::shared_ptr<LayoutDoc> doc;
};

// ----- Opening, closing and the style shown -------------------------------------------------------

TEST_F(GateStyleHostTest, NinePanelsCascadeAndTheNinthStartsOver) {
    // Each panel is offset by 26 and 24 from the one before. The eighth lands at 90 + 7 * 26 = 272
    // and 70 + 7 * 24 = 238, and the ninth returns to (90, 70) while its id goes on counting.
    for (int i = 0; i < 9; ++i) openGateStylePanelWin("p1", "g3");
    ASSERT_EQ(gGateStylePanels->size(), 9u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(panel(i).id, static_cast<int64_t>(i));
        EXPECT_EQ(panel(i).x, 90 + 26 * static_cast<float>(i));
        EXPECT_EQ(panel(i).y, 70 + 24 * static_cast<float>(i));
    }
    EXPECT_EQ(panel(7).x, 272);
    EXPECT_EQ(panel(7).y, 238);
    EXPECT_EQ(panel(8).id, 8);
    EXPECT_EQ(panel(8).x, 90);
    EXPECT_EQ(panel(8).y, 70);
    EXPECT_EQ(gGateStyleEditHwnd->size(), 9u) << "every panel gets its width control";
}

TEST_F(GateStyleHostTest, OpeningNeedsTheItemItsSampleAndTheGate) {
    openGateStylePanelWin("p1", "nope");
    openGateStylePanelWin("nope", "g1");
    openGateStylePanelWin("p3", "g1");  // its sample is not in the workspace
    EXPECT_TRUE(gGateStylePanels->empty());
    // A refused opening uses up no id.
    EXPECT_EQ(gNextGateStylePanelId.get(), 0);

    openGateStylePanelWin("p1", "g1");
    ASSERT_EQ(gGateStylePanels->size(), 1u);
    EXPECT_EQ(panel(0).overrideKey, "L") << "the link id keys the override";
    EXPECT_EQ(panel(0).gateName, "Lymph");
    openGateStylePanelWin("p1", "g3");
    EXPECT_EQ(panel(1).overrideKey, "g3");
    EXPECT_EQ(panel(1).gateName, "g3") << "a gate without a name shows its id";

    gLayoutDoc = nullptr;
    openGateStylePanelWin("p1", "g1");
    // Without a document nothing opens, and the two panels already there remain.
    EXPECT_EQ(gGateStylePanels->size(), 2u);
}

TEST_F(GateStyleHostTest, TheStyleShownIsTheOneThePlotDraws) {
    openGateStylePanelWin("p1", "g1");
    openGateStylePanelWin("p1", "g3");
    using Style = std::pair<std::string, double>;
    // With no override stored, the gate's own colour is used, or #e11 when it has none, with a
    // width of 2.0.
    EXPECT_EQ(currentGateStyleWin(panel(0)), Style("#123456", 2.0));
    EXPECT_EQ(currentGateStyleWin(panel(1)), Style("#e11", 2.0));
    EXPECT_EQ(textOf(editOf(0)), "2.0");

    // The change is made to a copy, so the live panel still points to p1 for the check after it.
    GateStylePanelState lost = panel(0);
    lost.itemId = "gone";
    // When the plot item or the workspace cannot be found, the fallback width is 1.0, not the 2.0
    // of a gate without an override.
    EXPECT_EQ(currentGateStyleWin(lost), Style("#e11", 1.0));
    gFlowWs = std::nullopt;
    EXPECT_EQ(currentGateStyleWin(panel(0)), Style("#e11", 1.0));
}

TEST_F(GateStyleHostTest, CloseDestroysThatPanelsControlAndEpochOnly) {
    openGateStylePanelWin("p1", "g1");
    openGateStylePanelWin("p1", "g3");
    // One change from each panel gives both an undo epoch, without which the checks on the epochs
    // after the close would prove nothing.
    setGateStyleWidthWin(0, 3);
    setGateStyleWidthWin(1, 4);
    // The handles are taken before the click, because the closed panel's entry leaves the map and
    // could not be looked up afterwards.
    const HWND closing = editOf(0), staying = editOf(1);
    ASSERT_TRUE(closing);
    click(at(0, "close"));
    ASSERT_EQ(gGateStylePanels->size(), 1u);
    // The remaining panel moves down to position 0 but keeps its id 1, which still keys its
    // control and epoch.
    EXPECT_EQ(panel(0).id, 1);
    EXPECT_FALSE(IsWindow(closing));
    EXPECT_EQ(editOf(0), nullptr);
    EXPECT_FALSE(gGateStyleUndoEpoch->count(0));
    EXPECT_TRUE(gGateStyleUndoEpoch->count(1));
    EXPECT_TRUE(IsWindow(staying));
    EXPECT_TRUE(IsWindowVisible(staying));
}

// ----- Hit testing and presses ----------------------------------------------------------------------

TEST_F(GateStyleHostTest, HitTestEdgesAndPressesThroughAPanelWithoutAHit) {
    openGateStylePanelWin("p1", "g1");
    // This is a copy, because panel(0) refers into the live list and a second panel is opened
    // further down.
    const GateStylePanelState p = panel(0);
    const float H = built(p).height;
    ASSERT_GT(H, 0);
    const UIHit title = hitOf(p, "title");
    // A panel includes its left and top edges and excludes the right and bottom ones, so x + 220,
    // the full width, is already outside.
    EXPECT_EQ(gateStyleHitAtWin(p.x + title.x, p.y + title.y)->second.id, "title");
    EXPECT_EQ(gateStyleHitAtWin(p.x - 0.5f, p.y + title.y), std::nullopt);
    EXPECT_EQ(gateStyleHitAtWin(p.x + 220, p.y + title.y), std::nullopt) << "the right edge is outside";
    EXPECT_EQ(gateStyleHitAtWin(p.x + 10, p.y + H), std::nullopt) << "the bottom edge is outside";

    // A second panel over the first, placed so that a part of it without
    // hits lies on the first one's title: a press there reaches the panel below.
    openGateStylePanelWin("p1", "g3");
    GateStylePanelState top = panel(1);
    top.x = p.x;
    const std::vector<UIHit> topHits = built(top).hits;
    const float tx = title.x + 20;
    std::optional<float> ty;
    // Searches upwards from the bottom for a row where the upper panel has no hit at the chosen x.
    // Both panels share the same x, so tx holds for either.
    for (float y = built(top).height - 1; y > 0 && !ty; y -= 1)
        if (!topmostPanelHitWin(topHits, tx, y)) ty = y;
    ASSERT_TRUE(ty) << "the panel has a part without hits";
    const float qy = p.y + title.y + 1;
    // Moves the upper panel so that its empty row ty falls on qy, one unit inside the title of the
    // panel below.
    top.y = qy - *ty;
    (*gGateStylePanels)[1] = top;
    const auto below = gateStyleHitAtWin(p.x + tx, qy);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->first, 0);
    EXPECT_EQ(below->second.id, "title");
    // Where the upper panel does have a hit, it still wins over the one beneath.
    const auto onTop = gateStyleHitAtWin(top.x + topHits[0].x + 1, top.y + topHits[0].y + 1);
    ASSERT_TRUE(onTop);
    EXPECT_EQ(onTop->first, 1);

    // The point is inside the 1000 by 700 window but clear of both panels, which are 220 wide and
    // start at x 90.
    click(POINT{900, 650});
    EXPECT_EQ(panelhost_test::host().pagePresses, 1) << "a press beside every panel goes on to the page";
}

TEST_F(GateStyleHostTest, TheTitleRaisesAndDragsThePanelAndItsControl) {
    openGateStylePanelWin("p1", "g1");
    openGateStylePanelWin("p1", "g3");
    const POINT grab = at(0, "title", 0.3f);
    // The start position is copied now, since the press reorders the list and panel(0) then means
    // the other panel.
    const float x0 = panel(0).x, y0 = panel(0).y;
    driver.press(layout, grab.x, grab.y);
    driver.pumpUntilIdle();
    // Raising moves the pressed panel to the end of the list, so from here on it is read as
    // panel(1). The drag itself is tracked by id, which the reordering does not disturb.
    EXPECT_EQ(panel(1).id, 0) << "the pressed panel is on top";
    EXPECT_EQ(gGSDragId.get(), 0);
    EXPECT_TRUE(gMouseCaptured.get());
    driver.move(layout, grab.x + 15, grab.y - 30);
    driver.pumpUntilIdle();
    EXPECT_EQ(panel(1).x, x0 + 15);
    EXPECT_EQ(panel(1).y, y0 - 30);
    driver.move(layout, grab.x - 200, grab.y - 200);  // not kept inside the window
    driver.pumpUntilIdle();
    // The distance counts from the point grabbed, not from the previous move: the result is x0 -
    // 200, not x0 + 15 - 200.
    EXPECT_EQ(panel(1).x, x0 - 200);
    EXPECT_EQ(panel(1).y, y0 - 200);
    const UIHit field = hitOf(panel(1), "field:width");
    RECT r{};
    GetWindowRect(editOf(0), &r);
    // The control is a real window and has to be moved along with the painted panel. GetWindowRect
    // gives screen coordinates, so the comparison takes the host's client area to start at screen
    // x 0.
    EXPECT_EQ(r.left, static_cast<LONG>(panel(1).x + field.x));
    driver.release(layout, grab.x - 200, grab.y - 200);
    driver.pumpUntilIdle();
    EXPECT_EQ(gGSDragId.get(), std::nullopt);
    EXPECT_FALSE(gMouseCaptured.get());
}

// ----- Width --------------------------------------------------------------------------------------

TEST_F(GateStyleHostTest, TheSliderAppliesTheWidthUnderThePointerClampedAtItsEnds) {
    openGateStylePanelWin("p1", "g1");
    const UIHit slider = hitOf(panel(0), "slider:width");
    const float left = panel(0).x + slider.x;
    struct Case {
        float x;
        double width;
        std::string shown;
    };
    // The track maps linearly onto 0.5 to 8.0, so its middle gives 0.5 + 7.5 / 2 = 4.25. The
    // override keeps the exact value while the control shows one decimal.
    const std::vector<Case> cases = {
        {left - 40, 0.5, "0.5"},
        {left + slider.w + 40, 8.0, "8.0"},
        {left + slider.w / 2, 4.25, "4.2"},  // "%.1f" of 4.25
    };
    for (const Case& c : cases) {
        applyGateStyleSliderWin(0, c.x, left, slider.w);
        EXPECT_EQ(overrideOf("p1", "L")->lineWidth, c.width) << c.x;
        EXPECT_EQ(textOf(editOf(0)), c.shown) << c.x;
    }
    // The position within the track is a fraction of its width, which has no meaning at zero. The
    // 4.25 of the last case must therefore survive.
    applyGateStyleSliderWin(0, left, left, 0);
    EXPECT_EQ(overrideOf("p1", "L")->lineWidth, 4.25) << "a track without width does nothing";
}

TEST_F(GateStyleHostTest, ASliderDragIsOneUndoStepAndPassesThroughEveryWidth) {
    openGateStylePanelWin("p1", "g1");
    const UIHit slider = hitOf(panel(0), "slider:width");
    const int y = static_cast<int>(panel(0).y + slider.y + slider.h / 2);
    const int left = static_cast<int>(panel(0).x + slider.x);
    const size_t steps = doc->undoStack().size();
    driver.press(layout, left + 1, y);
    driver.pumpUntilIdle();
    EXPECT_EQ(gGSSliderDragId.get(), 0);
    std::vector<double> widths;
    for (int dx = 7; dx < static_cast<int>(slider.w); dx += 13) {
        driver.move(layout, left + dx, y);
        driver.pumpUntilIdle();
        widths.push_back(*overrideOf("p1", "L")->lineWidth);
    }
    driver.release(layout, left + 30, y);
    driver.pumpUntilIdle();
    EXPECT_EQ(gGSSliderDragId.get(), std::nullopt);
    // The press and all the moves after it share one undo step, however many widths were applied
    // on the way.
    EXPECT_EQ(doc->undoStack().size(), steps + 1);
    // Makes sure the track was long enough for several samples, as the comparison below would pass
    // on a single one without checking anything.
    ASSERT_GT(widths.size(), 3u);
    for (size_t i = 1; i < widths.size(); ++i) EXPECT_GT(widths[i], widths[i - 1]);

    // Moving after the release changes nothing.
    const double last = *overrideOf("p1", "L")->lineWidth;
    driver.move(layout, left + 2, y);
    driver.pumpUntilIdle();
    EXPECT_EQ(*overrideOf("p1", "L")->lineWidth, last);
}

TEST_F(GateStyleHostTest, TypedWidthsAreClampedAndTextWithoutANumberChangesNothing) {
    openGateStylePanelWin("p1", "g1");
    const HWND edit = editOf(0);
    ASSERT_TRUE(edit);
    struct Case {
        std::u16string typed;
        int key;
        double width;
    };
    // The cases run in order on one control and each starts from the width the last one left.
    // "1,5" is not read as one and a half: the digits without the comma give 15, which is clamped
    // to 8.0. Escape applies the text just as Return does, so "2.5" is taken, and the last two
    // leave it alone.
    const std::vector<Case> cases = {
        {u"12", VK_RETURN, 8.0}, {u"0", VK_RETURN, 0.5}, {u"1,5", VK_RETURN, 8.0},
        {u"2.5", VK_ESCAPE, 2.5}, {u"abc", VK_RETURN, 2.5}, {u"", VK_ESCAPE, 2.5},
    };
    for (const Case& c : cases) {
        typeAndPress(edit, c.typed, c.key);
        ASSERT_TRUE(overrideOf("p1", "L")) << base::utf16ToUtf8(c.typed);
        EXPECT_EQ(overrideOf("p1", "L")->lineWidth, c.width) << base::utf16ToUtf8(c.typed);
    }
    EXPECT_EQ(textOf(edit), "") << "the focused control keeps what was typed";
    EXPECT_EQ(GetFocus(), edit);

    // Once the control has lost the focus, the next layout shows the width again.
    SetFocus(layout);
    syncGateStyleFieldControlsWin();
    EXPECT_EQ(textOf(edit), "2.5");
    // The panel is found from the control's handle, so a handle that belongs to no panel changes
    // nothing.
    applyGateStyleWidthFieldWin(reinterpret_cast<HWND>(0x4321));  // not a panel's control
    EXPECT_EQ(overrideOf("p1", "L")->lineWidth, 2.5);
}

// ----- Colour and undo -----------------------------------------------------------------------------

TEST_F(GateStyleHostTest, ColourAndWidthFromOnePanelAreOneUndoStep) {
    openGateStylePanelWin("p1", "g3");
    ASSERT_FALSE(overrideOf("p1", "g3"));
    setGateStyleColorWin(0, "#00ff00");
    setGateStyleWidthWin(0, 3.5);
    EXPECT_EQ(storedOf("p1", "g3"), Stored(std::string("#00ff00"), 3.5));
    // The first change records the state before it and the second one joins that step, so a single
    // undo goes back to having no override.
    ASSERT_TRUE(doc->undo());
    EXPECT_FALSE(overrideOf("p1", "g3")) << "one undo removes the whole override";

    // After the undo the next change starts a new step.
    setGateStyleWidthWin(0, 5);
    // This joins the step begun by the 5, so one undo takes back both widths.
    setGateStyleWidthWin(0, 6);
    ASSERT_TRUE(doc->undo());
    EXPECT_FALSE(overrideOf("p1", "g3"));
}

TEST_F(GateStyleHostTest, TwoPanelsRecordSeparateStepsAndALinkedOverrideStaysInItsPlot) {
    openGateStylePanelWin("p1", "g1");
    openGateStylePanelWin("p1", "g2");  // same link id
    // Both panels write to the key L, but undo steps are grouped by panel and not by key, so these
    // two changes make two steps.
    setGateStyleColorWin(0, "#0000ff");
    setGateStyleWidthWin(1, 6);
    EXPECT_EQ(storedOf("p1", "L"), Stored(std::string("#0000ff"), 6.0));
    EXPECT_EQ(currentGateStyleWin(panel(1)).first, "#0000ff") << "every gate of the link shows the change";
    EXPECT_FALSE(overrideOf("p2", "L")) << "other plot items keep their own style";
    ASSERT_TRUE(doc->undo());
    // Only the second panel's width is taken back; the colour set from the first panel stays.
    EXPECT_EQ(storedOf("p1", "L"), Stored(std::string("#0000ff"), std::nullopt));
    ASSERT_TRUE(doc->undo());
    EXPECT_FALSE(overrideOf("p1", "L"));
}

TEST_F(GateStyleHostTest, ChangesWithoutADocumentOrPanelDoNothing) {
    openGateStylePanelWin("p1", "g1");
    // No panel has the id 42, so neither call may write an override or record a step.
    setGateStyleWidthWin(42, 3);
    setGateStyleColorWin(42, "#000000");
    setGateStyleWidthWin(0, std::nan(""));  // clamping would let it through
    applyGateStyleSliderWin(0, std::nanf(""), 0, 100);
    EXPECT_FALSE(overrideOf("p1", "L"));
    EXPECT_FALSE(doc->canUndo());
    gLayoutDoc = nullptr;
    setGateStyleWidthWin(0, 3);
    // Recording a step is tried directly as well, since the setter above may return before it gets
    // that far.
    pushGateStyleUndoOnceWin(0);
    EXPECT_FALSE(doc->canUndo());
    EXPECT_EQ(currentGateStyleWin(panel(0)), (std::pair<std::string, double>("#e11", 1.0)));
}

TEST_F(GateStyleHostTest, TheSwatchOpensThePickerLiveAndCancelWritesTheOpeningColourBack) {
    openGateStylePanelWin("p1", "g1");
    click(at(0, "color"));
    ASSERT_TRUE(gColorPickerPanel->has_value());
    EXPECT_EQ((*gColorPickerPanel)->originalColor, "#123456");
    EXPECT_FALSE((*gColorPickerPanel)->allowGradient);
    // Red becomes ff while the picker is still open. The override is compared with the picker's
    // own live colour, so the test does not depend on how the picker writes it.
    applyColorPickerComponentWin("r", 255);
    EXPECT_EQ(overrideOf("p1", "L")->color, (*gColorPickerPanel)->liveColor) << "live changes apply at once";
    // Passing false cancels. The opening colour #123456 is written back as an override, even
    // though the gate had none before the pick, and the width stays unset.
    closeColorPickerPanelWin(false);
    EXPECT_EQ(storedOf("p1", "L"), Stored(std::string("#123456"), std::nullopt))
        << "the cancel leaves an explicit override of the opening colour";
    ASSERT_TRUE(doc->undo());
    EXPECT_FALSE(overrideOf("p1", "L")) << "the whole pick was one step";
}

// The field's edit control would draw above the picker the canvas paints;
// it goes while the picker covers it and comes back when it closes. A panel
// the picker does not reach keeps its control.
TEST_F(GateStyleHostTest, ThePickerHidesOnlyTheFieldControlsItCovers) {
    openGateStylePanelWin("p1", "g1");
    openGateStylePanelWin("p1", "g3");
    (*gGateStylePanels)[1].x = 700;
    // The position was written straight into the list, which moves no window. The sync puts the
    // control where the panel now is, away from the picker.
    syncGateStyleFieldControlsWin();
    const HWND covered = editOf(0), apart = editOf(1);
    ASSERT_TRUE(covered && apart);
    ASSERT_TRUE(IsWindowVisible(covered));
    click(at(0, "color"));
    ASSERT_TRUE(gColorPickerPanel->has_value());
    const POINT f = at(0, "field:width");
    // Confirms that the picker really lies over the field; otherwise the visibility checks below
    // would say nothing about covering.
    ASSERT_TRUE(colorPickerHitAtWin(static_cast<float>(f.x), static_cast<float>(f.y), layout))
        << "the picker lies over the first panel's field";
    EXPECT_FALSE(IsWindowVisible(covered));
    EXPECT_TRUE(IsWindowVisible(apart));
    closeColorPickerPanelWin(true);
    EXPECT_TRUE(IsWindowVisible(covered));
    EXPECT_TRUE(IsWindowVisible(apart));
}

TEST_F(GateStyleHostTest, TheFieldPressFocusesAndSelectsTheControl) {
    openGateStylePanelWin("p1", "g1");
    // The control lies over the field and takes the pointer's presses
    // itself; a press the layout window gets there focuses it.
    const POINT f = at(0, "field:width");
    // The handler is called directly because a press sent through the driver would go to the
    // control lying over the field.
    EXPECT_TRUE(gateStyleLButtonDownWin(static_cast<float>(f.x), static_cast<float>(f.y)));
    EXPECT_EQ(GetFocus(), editOf(0));
    // EM_GETSEL packs the start of the selection into the low word and its end into the high word,
    // so 0 and 3 mean that all of "2.0" is selected.
    const auto sel = static_cast<DWORD>(SendMessageW(editOf(0), EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(sel), 0);
    EXPECT_EQ(HIWORD(sel), 3);  // "2.0"
    const GateStyleChromeInputs inputs = gateStyleChromeInputsWin(panel(0));
    // While a control exists, its live text, focus and selection are what the panel is painted
    // with.
    EXPECT_EQ(inputs.fieldText, (FieldLiveState{"2.0", true, 3, 0, 3}));
    EXPECT_EQ(inputs.colorHex, "#123456");
    EXPECT_EQ(inputs.lineWidth, 2.0);
}

TEST_F(GateStyleHostTest, WithoutALayoutWindowPanelsHaveNoControlUntilOneExists) {
    // The panel itself opens without a host window, only its control cannot be made. The text to
    // paint then comes from the current width, and the first sync after the window exists creates
    // the missing control.
    gLayoutHwnd = nullptr;
    openGateStylePanelWin("p1", "g1");
    EXPECT_TRUE(gGateStyleEditHwnd->empty());
    EXPECT_EQ(gateStyleChromeInputsWin(panel(0)).fieldText.text, "2.0");
    gLayoutHwnd = layout;
    syncGateStyleFieldControlsWin();
    EXPECT_TRUE(editOf(0));
}

}  // namespace
