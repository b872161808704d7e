// The colour picker as the shell hosts it: opening beside the anchor, the
// field controls over the drawn boxes, hit testing, clicks, drags and typed
// values, the callbacks the caller hears back through, the recent colours and
// gradients, and the system colour chooser of a gradient stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/panels/Eyedropper.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/panels/tests/PanelHostTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/layout/GradientRecents.h"
#include "VeziDova/model/ColorMath.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "renderer/ColorPickerPanel.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "testsupport/ScratchDir.h"

namespace {

// What the caller of the picker heard, in order.
struct Heard {
    // Filled by the callbacks that open() passes in: "live <colour>", "apply <colour>", "cancel",
    // "gradient live" and "gradient apply". Comparing the whole list therefore checks the order of
    // the calls as well as their number.
    std::vector<std::string> events;
    // Grows by one entry per gradient event and holds nullopt where the caller was told of no
    // gradient. Its indices do not line up with those of events, as colour and cancel calls add
    // nothing here.
    std::vector<std::optional<Gradient>> gradients;
};

// Drives the picker in a headless window and reads its results from the picker's global state and
// from the callbacks. Because that state outlives a test, SetUp and TearDown both reset it. The
// scratch directory is a member, so a new one is made for each test.
class ColorPickerHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        // The data directory has to point at the scratch directory before these resets. Recents
        // are read back from their file after a reset, so the first read must already find the
        // test's own directory.
        resetDocumentsForTesting();
        resetColorPickerRecentsForTesting();
        gSystemDpi = 96;
        // The host passes mouse messages to the three picker handlers. Presses they leave alone
        // are counted by the test support as pagePresses, which is how tests tell a swallowed
        // press from one that goes on.
        host = panelhost_test::createHostWindow(
            u"PickerHost",
            {panelhost_test::panel(colorPickerLButtonDownWin, colorPickerMouseMoveWin, colorPickerLButtonUpWin)});
        // A second window of the same class, for presses and hit tests that reach a window the
        // picker is not in. It also stands in for the workspace canvas in the placement test.
        other = CreateWindowExW(0, u"PickerHost", u"other", WS_POPUP | WS_VISIBLE, 1100, 0, 1000, 700, nullptr,
                                nullptr, nullptr, nullptr);
        gLayoutHwnd = host;
    }
    void TearDown() override {
        resetDocumentsForTesting();
        resetColorPickerRecentsForTesting();
        // Tests set the DPI to 144 or 0. Without this the next test to run would inherit the
        // scaled widths and gaps.
        gSystemDpi = 96;
    }

    // By default the anchor is a 20 by 20 box at (100, 50), which puts the panel at (100, 74). A
    // null `where` means the fixture's host, so a test that wants to open with no host has to call
    // openColorPickerPanelWin itself.
    void open(const std::string& color, bool allowGradient = false, std::optional<Gradient> gradient = std::nullopt,
              float ax = 100, float ay = 50, float aw = 20, float ah = 20, HWND where = nullptr) {
        openColorPickerPanelWin(
            where ? where : host, ax, ay, aw, ah, color, allowGradient,
            [this](const std::string& c) { heard.events.push_back("live " + c); },
            [this](const std::string& c) { heard.events.push_back("apply " + c); },
            [this] { heard.events.push_back("cancel"); },
            [this](const std::optional<Gradient>& g) {
                heard.events.push_back("gradient live");
                heard.gradients.push_back(g);
            },
            [this](const std::optional<Gradient>& g) {
                heard.events.push_back("gradient apply");
                heard.gradients.push_back(g);
            },
            gradient);
    }
    // The first dereference reaches the optional, the second the state in it, so this is valid
    // only while a picker is open. To change something, tests copy the state, edit the copy and
    // hand it to setColorPickerPanelWin.
    static const ColorPickerPanelState& state() { return **gColorPickerPanel; }
    // Lays the panel out afresh from the current state, without a glyph atlas or live field texts
    // and at a fixed 96 DPI. Hit areas come back relative to the panel, so callers add state().x
    // and state().y to get host coordinates.
    static ColorPickerPanel built() { return buildColorPickerPanel(state(), nullptr, 96, {}); }
    static std::optional<UIHit> hit(const std::string& id) {
        // The range expression names a member of the temporary panel, which keeps the whole panel
        // alive for the loop. Returning a copy of the hit is what lets the result outlive it.
        for (const UIHit& h : built().hits)
            if (h.id == id) return h;
        return std::nullopt;
    }
    // A press and release in the middle of the hit area.
    void clickHit(const std::string& id) {
        const auto h = hit(id);
        // A failed ASSERT leaves only this helper, not the calling test. The test then runs on
        // without the click, and its later checks may fail as well.
        ASSERT_TRUE(h) << id;
        const int x = static_cast<int>(state().x + h->x + h->w / 2), y = static_cast<int>(state().y + h->y + h->h / 2);
        driver.click(host, x, y);
        // The posted mouse messages are handled here, so the caller can check the outcome straight
        // after the click.
        driver.pumpUntilIdle();
    }
    static HWND edit(const std::string& name) {
        // Controls are keyed by the bare field name, "r" for the hit area "field:r". A lookup with
        // find leaves the map untouched when the field has no control, where operator[] would add
        // an empty entry and upset the size checks.
        const auto it = gColorPickerEditHwnd->find(name);
        return it == gColorPickerEditHwnd->end() ? nullptr : it->second;
    }
    static std::string textOf(HWND h) {
        char16_t buffer[256] = {};
        const int n = GetWindowTextW(h, buffer, 256);
        return base::utf16ToUtf8(std::u16string_view(buffer, static_cast<size_t>(std::max(n, 0))));
    }
    // Replaces the whole text at once and sends no key messages, so nothing is committed. Tests
    // send WM_KEYDOWN themselves when they want the value applied.
    static void type(HWND h, const std::u16string& t) { SetWindowTextW(h, t.c_str()); }
    static std::vector<std::string> fieldNames() {
        std::vector<std::string> names;
        for (const UIHit& h : built().hits)
            if (h.id.rfind("field:", 0) == 0) names.push_back(h.id.substr(6));
        // Hit areas come in layout order. Sorting them lets the list be compared directly with
        // editNames(), which follows the key order of the control map.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> editNames() {
        std::vector<std::string> names;
        for (const auto& [name, h] : *gColorPickerEditHwnd) names.push_back(name);
        return names;
    }
    // Switches tabs by writing the state, not by clicking. That bypasses the click path, which on
    // the gradient tab picks a starting gradient and makes a live call, so tests of exact event
    // lists can use this freely.
    void onTab(ColorPickerTab tab) {
        ColorPickerPanelState s = state();
        s.tab = tab;
        setColorPickerPanelWin(s);
        // Setting the state alone does not bring the edit controls in line with the new tab's
        // fields; this step creates the missing ones and removes those no longer shown.
        syncColorPickerFieldControlsWin();
    }
    // A state on the gradient tab with stops at 0, 0.5 and 1.
    void threeStops() {
        open("#000000", true);
        ColorPickerPanelState s = state();
        s.tab = ColorPickerTab::gradient;
        // An empty kind means no gradient, so the stops below would not be reported without this.
        s.gradType = "linear";
        s.gradStops = {{0, "#000000", 1}, {0.5, "#808080", 1}, {1, "#ffffff", 1}};
        s.gradStopIdx = 0;
        setColorPickerPanelWin(s);
        syncColorPickerFieldControlsWin();
    }

    // Declared before the windows and the other members so that it exists by the time SetUp
    // creates windows through it.
    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"picker"};
    HWND host = nullptr;
    HWND other = nullptr;
    // Tests assign {} to it in mid-course to drop what the setup steps caused and count from that
    // point.
    Heard heard;
};

// ----- Opening and closing ------------------------------------------------------------------------

TEST_F(ColorPickerHostTest, OpensBelowTheAnchorWithTransparencyAndTheRecentColours) {
    addRecentColorWin("#112233");
    open("#336699");
    ASSERT_TRUE(gColorPickerPanel->has_value());
    EXPECT_EQ(gColorPickerHost.get(), host);
    EXPECT_EQ(state().x, 100);
    EXPECT_EQ(state().y, 74);  // 50 + 20 + 4
    EXPECT_EQ(state().tab, ColorPickerTab::palette);
    EXPECT_EQ(state().liveColor, "#336699");
    EXPECT_EQ(state().originalColor, "#336699");
    // The call has no argument for transparency; the host turns it on by itself, unlike gradients,
    // which the caller must allow.
    EXPECT_TRUE(state().allowTransparent);
    EXPECT_FALSE(state().allowGradient);
    EXPECT_TRUE(state().gradType.empty());
    EXPECT_EQ(state().recents, (std::vector<std::string>{"#112233"}));
    EXPECT_TRUE(heard.events.empty());
}

TEST_F(ColorPickerHostTest, PlacementStaysInsideTheClientArea) {
    open("#000000");
    const float W = colorPickerPanelWidthWin();
    // The height depends on what the tab shows. It is measured on the palette tab, the one these
    // openings start on, so it is the height the placement has to work with.
    const float H = built().height;
    ASSERT_GT(H, 0);
    closeColorPickerPanelWin(false);
    struct Case {
        float ax, ay, aw, ah;
        float x, y;
    };
    // The client area is 1000 by 700. With a width of 300, the first case would reach 990 + 300 =
    // 1290 and moves back to x = 700. The second would start at 690 + 10 + 4 = 704, below the
    // area, so it flips above the anchor. In the third, 20 - H - 4 is negative as well, which
    // leaves y = 0.
    const std::vector<Case> cases = {
        {990, 50, 20, 20, 1000 - W, 74},  // right edge: flush right
        {100, 690, 20, 10, 100, 690 - H - 4},  // bottom: above the anchor
        {100, 20, 20, 670, 100, 0},  // no room above either: at the top
    };
    for (const Case& c : cases) {
        // The picker of the previous case is still open, so each round also replaces one. The
        // cancel calls this causes land in heard and are not looked at here.
        open("#000000", false, std::nullopt, c.ax, c.ay, c.aw, c.ah);
        EXPECT_FLOAT_EQ(state().x, c.x) << c.ax << "," << c.ay;
        EXPECT_FLOAT_EQ(state().y, c.y) << c.ax << "," << c.ay;
    }
    // The flush-right position would be 100 - 300 = -200; the lower bound of 0 wins over keeping
    // the right edge inside.
    gSwapW = 100;  // narrower than the panel: never left of 0
    open("#000000");
    EXPECT_EQ(state().x, 0);

    // On the workspace canvas the canvas size counts.
    gWsHwnd = other;
    // The swap chain width is still 100 from the step above. Reaching x = 500 - 300 = 200 shows
    // that the canvas size replaces it when the host is the canvas window.
    gWsW = 500;
    gWsH = 2000;
    open("#000000", false, std::nullopt, 400, 50, 20, 20, other);
    EXPECT_FLOAT_EQ(state().x, 500 - W);
    EXPECT_EQ(gColorPickerHost.get(), other);
}

TEST_F(ColorPickerHostTest, TheGapAndWidthFollowTheDpi) {
    gSystemDpi = 144;
    // 300 × 144 / 96 = 450. The width scales with the DPI, which in turn moves the right-edge
    // limit below.
    EXPECT_EQ(colorPickerPanelWidthWin(), 450);
    open("#000000", false, std::nullopt, 700, 50, 20, 20);
    EXPECT_EQ(state().y, 76);  // 50 + 20 + 4 × 1.5
    // 700 + 450 = 1150 passes the client width of 1000, so the panel goes to 1000 - 450 = 550.
    EXPECT_EQ(state().x, 550);
    gSystemDpi = 0;  // no DPI known: 96
    EXPECT_EQ(colorPickerPanelWidthWin(), 300);
}

TEST_F(ColorPickerHostTest, OpeningAnotherCancelsTheFirstBeforeItIsReplaced) {
    open("#111111");
    // The second picker reports to a list of its own, so its cancel cannot be mistaken for that of
    // the first.
    std::vector<std::string> seen;
    openColorPickerPanelWin(
        host, 0, 0, 0, 0, "#222222", false, [](const std::string&) {}, [](const std::string&) {},
        [&] { seen.push_back("second cancel"); }, nullptr, nullptr, std::nullopt);
    // One cancel, for the first picker, and it has arrived by the time the second is open. A
    // caller that holds a preview can thus put its colour back before another picker works on it.
    EXPECT_EQ(heard.events, (std::vector<std::string>{"cancel"}));
    EXPECT_EQ(state().originalColor, "#222222");
    // Closing with false counts as a cancel; the second caller hears it once.
    closeColorPickerPanelWin(false);
    EXPECT_EQ(seen, (std::vector<std::string>{"second cancel"}));
    // Nothing more happens once closed, and no host opens nothing.
    closeColorPickerPanelWin(true);
    openColorPickerPanelWin(nullptr, 0, 0, 0, 0, "#333333", false, nullptr, nullptr, nullptr, nullptr, nullptr,
                            std::nullopt);
    EXPECT_FALSE(gColorPickerPanel->has_value());
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ColorPickerHostTest, ControlsFollowTheFieldsAndGoWithThePicker) {
    open("#336699");
    onTab(ColorPickerTab::rgb);
    const std::vector<std::string> names = fieldNames();
    ASSERT_FALSE(names.empty());
    // The controls must match the drawn fields one for one: a missing one would leave a box that
    // cannot be typed in, an extra one would float over the panel.
    EXPECT_EQ(editNames(), names);
    const HWND r = edit("r");
    ASSERT_TRUE(r);
    EXPECT_EQ(GetParent(r), host);
    EXPECT_TRUE(IsWindowVisible(r));
    // #336699 splits into 0x33 = 51, 0x66 = 102 and 0x99 = 153. Blue goes by "b2" because "b" is
    // taken by brightness.
    EXPECT_EQ(textOf(r), "51");
    EXPECT_EQ(textOf(edit("g")), "102");
    EXPECT_EQ(textOf(edit("b2")), "153");
    // The edit control is subclassed: the picker's procedure sits in front and the control's own
    // one is kept in gColorPickerEditOrigProc to pass messages on to.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(r, GWLP_WNDPROC)), &colorPickerEditProcWin);
    EXPECT_NE(gColorPickerEditOrigProc.get(), nullptr);
    // GetWindowRect gives screen coordinates, so the host's corner is subtracted before comparing
    // with the field's place in the host. Fractions are cut off, not rounded, in the expected
    // values.
    RECT box{}, hostBox{};
    GetWindowRect(r, &box);
    GetWindowRect(host, &hostBox);
    const UIHit field = *hit("field:r");
    EXPECT_EQ(box.left - hostBox.left, static_cast<int>(state().x + field.x));
    EXPECT_EQ(box.top - hostBox.top, static_cast<int>(state().y + field.y));
    EXPECT_EQ(box.right - box.left, static_cast<int>(field.w));

    // Another tab: the controls of fields no longer shown go.
    onTab(ColorPickerTab::hsb);
    // The control of the old tab is destroyed, not hidden, so a handle kept across a tab change is
    // dead.
    EXPECT_EQ(editNames(), fieldNames());
    EXPECT_FALSE(IsWindow(r));

    // The handles are copied first because closing empties the map, and there would be nothing
    // left to check.
    const std::vector<HWND> controls = [] {
        std::vector<HWND> v;
        for (const auto& [name, h] : *gColorPickerEditHwnd) v.push_back(h);
        return v;
    }();
    closeColorPickerPanelWin(false);
    EXPECT_TRUE(gColorPickerEditHwnd->empty());
    for (HWND h : controls) EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(gColorPickerPanel->has_value());
    EXPECT_EQ(gColorPickerHost.get(), nullptr);
    // The stored callbacks are released at the close, so a finished picker does not keep the
    // caller's captured objects or call into them later.
    EXPECT_FALSE(static_cast<bool>(gColorPickerOnLive.get()));
    EXPECT_FALSE(static_cast<bool>(gColorPickerOnCancel.get()));
}

TEST_F(ColorPickerHostTest, AFocusedControlKeepsWhatIsTyped) {
    open("#336699");
    onTab(ColorPickerTab::rgb);
    const HWND r = edit("r");
    SetFocus(r);
    // The text differs from the live value of 51 and has not been committed. Laying out the
    // controls refreshes "g" to "0" but must skip the focused control, or a change elsewhere would
    // wipe what the user is typing.
    type(r, u"7");
    applyColorPickerComponentWin("g", 0);  // a change elsewhere lays the controls out again
    EXPECT_EQ(textOf(r), "7");
    EXPECT_EQ(textOf(edit("g")), "0");
}

// ----- Field texts -------------------------------------------------------------------------------

TEST_F(ColorPickerHostTest, FieldTextsFromTheTable) {
    ColorPickerPanelState s = ColorPickerPanelState::init(0, "#ff0000", 0, 0, 0, 0, 0, 0, true, true, {}, {});
    // Positions, opacities, centres, aspect and radius are shown as whole percentages: 0.254 gives
    // "25", 2.5 gives "250" and 0.755 rounds up to "76". The angle is shown in degrees, 44.6 as
    // "45". The centre's y is left at its default of 0.5, hence "50".
    s.gradStops = {{0.254, "#000000", 0.5}, {1, "#ffffff", 1}};
    s.gradStopIdx = 0;
    s.gradAngle = 44.6;
    s.gradCx = 0.333;
    s.gradAspect = 2.5;
    s.gradRadius = 0.755;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"h", "0"},      {"s", "100"},  {"b", "100"},    {"r", "255"},     {"g", "0"},   {"b2", "0"},
        {"gpos", "25"},  {"gop", "50"}, {"gangle", "45"}, {"gcx", "33"},   {"gcy", "50"}, {"gaspect", "250"},
        {"gradius", "76"}, {"other", ""}};
    for (const auto& [name, text] : expected) EXPECT_EQ(colorPickerFieldTextWin(s, name), text) << name;

    // One past the last of the two stops. The index has to be checked against the list before a
    // stop is read, and the stop fields are then empty.
    s.gradStopIdx = 2;  // no stop selected
    EXPECT_EQ(colorPickerFieldTextWin(s, "gpos"), "");
    EXPECT_EQ(colorPickerFieldTextWin(s, "gop"), "");
    // Transparent has no components of its own and reads as black, so these fields show "0" and
    // not an empty text.
    s.liveColor = "transparent";
    for (const char* name : {"h", "s", "b", "r", "g", "b2"}) EXPECT_EQ(colorPickerFieldTextWin(s, name), "0") << name;
}

TEST_F(ColorPickerHostTest, RangesOfTheSlidersAndFields) {
    // Hue stops at 359, since 360 would be the same colour as 0. The angle does run to 360.
    EXPECT_EQ(colorPickerSliderRangeWin("h"), (std::pair<double, double>{0, 359}));
    EXPECT_EQ(colorPickerSliderRangeWin("b"), (std::pair<double, double>{0, 100}));
    EXPECT_EQ(colorPickerSliderRangeWin("b2"), (std::pair<double, double>{0, 255}));
    EXPECT_EQ(colorPickerSliderRangeWin("gangle"), (std::pair<double, double>{0, 360}));
    // Slider ranges for aspect and radius are in the stored units, not the percentages the fields
    // show: 0.2 to 3 corresponds to 20 to 300 in the field.
    EXPECT_EQ(colorPickerSliderRangeWin("gaspect"), (std::pair<double, double>{0.2, 3}));
    EXPECT_EQ(colorPickerSliderRangeWin("gradius"), (std::pair<double, double>{0.1, 2}));
    EXPECT_EQ(colorPickerSliderRangeWin("gop"), (std::pair<double, double>{0, 1}));
    // An unknown name falls back to 0 to 1, so callers get a usable range without a check of their
    // own.
    EXPECT_EQ(colorPickerSliderRangeWin("nope"), (std::pair<double, double>{0, 1}));
}

TEST_F(ColorPickerHostTest, TheFieldMapShowsTheFocusedControlLive) {
    open("#336699");
    onTab(ColorPickerTab::rgb);
    EXPECT_EQ(focusedColorPickerFieldIdWin(), std::nullopt);
    const HWND r = edit("r");
    SetFocus(r);
    type(r, u"123");
    // Selects "23" in "123", which gives start, end and caret values that can be told apart from a
    // selection of the full text.
    SendMessageW(r, EM_SETSEL, 1, 3);
    EXPECT_EQ(focusedColorPickerFieldIdWin(), std::optional<std::string>("field:r"));

    // The overload that takes a state returns an entry for each control. The drawn panel uses such
    // texts to show what is being typed before it is committed.
    const auto map = focusedColorPickerFieldIdWin(state());
    ASSERT_EQ(map.size(), gColorPickerEditHwnd->size());
    const FieldLiveState& live = map.at("field:r");
    EXPECT_EQ(live.text, "123");
    EXPECT_TRUE(live.isEditing);
    EXPECT_EQ(live.selStart, 1);
    EXPECT_EQ(live.selEnd, 3);
    EXPECT_EQ(live.caretPos, 3);
    const FieldLiveState& idle = map.at("field:g");
    // A control without the focus reports its text and leaves selection and caret absent, so
    // nothing is drawn as being edited.
    EXPECT_EQ(idle, (FieldLiveState{"102", false, std::nullopt, std::nullopt, std::nullopt}));

    SetFocus(host);
    EXPECT_EQ(focusedColorPickerFieldIdWin(), std::nullopt);
    // The typed 123 was not committed by moving the focus. The map goes back to the live colour's
    // value of 51.
    EXPECT_EQ(focusedColorPickerFieldIdWin(state()).at("field:r").text, "51");
}

TEST_F(ColorPickerHostTest, APressOnAFieldFocusesItsControlWithTheTextSelected) {
    open("#336699");
    onTab(ColorPickerTab::rgb);
    // The control lies over the field and takes real clicks itself; the
    // press reaches the picker when the host gets it first.
    const UIHit field = *hit("field:g");
    // Calls the handler directly, bypassing the window under the pointer. True means the picker
    // has taken the press and it goes no further.
    EXPECT_TRUE(colorPickerLButtonDownWin(host, state().x + field.x + 2, state().y + field.y + 2));
    const HWND g = edit("g");
    EXPECT_EQ(GetFocus(), g);
    // EM_GETSEL packs the start into the low word and the end into the high word. "102" has three
    // characters, so 0 to 3 is the complete text and the next key replaces it.
    EXPECT_EQ(SendMessageW(g, EM_GETSEL, 0, 0), MAKELONG(0, 3));
}

// ----- Hit testing -------------------------------------------------------------------------------------

TEST_F(ColorPickerHostTest, HitTestEdgesAndTheTopmostArea) {
    EXPECT_EQ(colorPickerHitAtWin(150, 100, host), std::nullopt);  // no picker
    open("#336699");
    onTab(ColorPickerTab::rgb);
    const ColorPickerPanel panel = built();
    const float px = state().x, py = state().y, W = colorPickerPanelWidthWin();

    // Every area's middle finds the last area listed that holds it.
    for (const UIHit& h : panel.hits) {
        // An area without a size contains no point, not even its own middle.
        if (!(h.w > 0 && h.h > 0)) continue;
        // Rounded down to whole pixels, as a mouse message would deliver them.
        const float x = std::floor(px + h.x + h.w / 2), y = std::floor(py + h.y + h.h / 2);
        std::optional<UIHit> expected;
        // Areas listed later lie on top, so the search runs backwards. The result need not be h
        // itself, as a later area may cover its middle.
        for (auto it = panel.hits.rbegin(); it != panel.hits.rend(); ++it)
            if (it->contains(x - px, y - py)) {
                expected = *it;
                break;
            }
        EXPECT_EQ(colorPickerHitAtWin(x, y, host), expected) << h.id;
        // The same point in another window must miss: the coordinates are relative to a window,
        // and the panel is in only one of them.
        EXPECT_EQ(colorPickerHitAtWin(x, y, other), std::nullopt) << h.id;
    }

    const UIHit title = *hit("title");
    // Left and top edges belong to an area, right and bottom edges do not. Neighbouring areas that
    // share an edge therefore never both claim a pixel.
    EXPECT_EQ(colorPickerHitAtWin(px + title.x, py + title.y, host)->id, "title");
    const auto right = colorPickerHitAtWin(px + title.x + title.w, py + title.y + 1, host);
    EXPECT_TRUE(!right || right->id != "title");
    EXPECT_EQ(colorPickerHitAtWin(px - 0.5f, py + 1, host), std::nullopt);
    EXPECT_EQ(colorPickerHitAtWin(px + W, py + 1, host), std::nullopt);
    EXPECT_EQ(colorPickerHitAtWin(px + 1, py + panel.height, host), std::nullopt);
    EXPECT_EQ(colorPickerHitAtWin(px + 1, py - 0.5f, host), std::nullopt);
}

TEST_F(ColorPickerHostTest, APressOutsideCancelsAndGoesOnAPressElsewhereDoesNot) {
    open("#336699");
    driver.click(other, 5, 5);
    driver.pumpUntilIdle();
    EXPECT_TRUE(gColorPickerPanel->has_value());
    // The press in the other window reaches the page and leaves the picker open.
    EXPECT_EQ(panelhost_test::host().pagePresses, 1);
    // Far to the lower right of the panel, which begins at (100, 74) and is 300 wide. The press
    // closes the picker and still counts as a page press, so one click both dismisses the picker
    // and acts on what lies under it.
    driver.click(host, 990, 690);
    driver.pumpUntilIdle();
    EXPECT_FALSE(gColorPickerPanel->has_value());
    EXPECT_EQ(heard.events, (std::vector<std::string>{"cancel"}));
    EXPECT_EQ(panelhost_test::host().pagePresses, 2);
}

// ----- Buttons and swatches ------------------------------------------------------------------------------

TEST_F(ColorPickerHostTest, CloseCancelAndOkCallBackOnce) {
    for (const std::string id : {"close", "cancel"}) {
        heard = {};
        open("#336699");
        onTab(ColorPickerTab::rgb);  // the palette has neither button
        clickHit(id);
        EXPECT_EQ(heard.events, (std::vector<std::string>{"cancel"})) << id;
        EXPECT_FALSE(gColorPickerPanel->has_value());
    }
    heard = {};
    open("#336699");
    onTab(ColorPickerTab::hsb);
    clickHit("ok");
    EXPECT_EQ(heard.events, (std::vector<std::string>{"apply #336699"}));
    // OK on the colour the picker opened with still calls apply, in the original spelling, but
    // leaves the recents alone.
    EXPECT_TRUE(recentColorsWin().empty());  // unchanged colour: not recorded
    // Presses on the panel's own buttons are swallowed; none reaches the page below.
    EXPECT_EQ(panelhost_test::host().pagePresses, 0);
}

TEST_F(ColorPickerHostTest, ASwatchAppliesAtOnceAndIsRecorded) {
    open("#336699");
    std::optional<UIHit> swatch;
    for (const UIHit& h : built().hits)
        if (h.id.rfind("swatch:#", 0) == 0) {
            swatch = h;
            break;
        }
    ASSERT_TRUE(swatch);
    // What follows the seven characters of "swatch:" is the colour itself, and the callbacks must
    // pass it on exactly as written there.
    const std::string color = swatch->id.substr(7);
    clickHit(swatch->id);
    // One click both previews and applies, in this order, without a press on OK.
    EXPECT_EQ(heard.events, (std::vector<std::string>{"live " + color, "apply " + color}));
    ASSERT_FALSE(recentColorsWin().empty());
    // The recents store the normalised spelling, which may differ from the text the callbacks
    // received.
    EXPECT_EQ(recentColorsWin().front(), ColorMath::normalizeColor(color));

    heard = {};
    open("#336699");
    ASSERT_TRUE(hit("swatch:transparent"));
    // Transparent is applied like a colour but is not a colour to offer again, so the recents stay
    // as they were.
    const auto before = recentColorsWin();
    clickHit("swatch:transparent");
    EXPECT_EQ(heard.events, (std::vector<std::string>{"live transparent", "apply transparent"}));
    EXPECT_EQ(recentColorsWin(), before);
}

TEST_F(ColorPickerHostTest, TheEyedropperButtonHandsOverWithoutALiveOrApplyCall) {
    open("#336699");
    ASSERT_TRUE(hit("picker"));
    clickHit("picker");
    EXPECT_FALSE(gColorPickerPanel->has_value());
    EXPECT_TRUE(gColorPickerEditHwnd->empty());
    // The screen eyedropper runs now and answers for the picker's caller.
    EXPECT_TRUE(heard.events.empty());
    ASSERT_NE(gEyedropperOverlayHwnd.get(), nullptr);
    // Ending the eyedropper without a pick sends the one cancel that the closing picker held back.
    // The caller hears a single answer however many tools were involved.
    endEyedropperWin(false);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"cancel"}));
}

TEST_F(ColorPickerHostTest, TheTitleDragsThePanelAndItsControls) {
    open("#336699");
    onTab(ColorPickerTab::rgb);
    const UIHit title = *hit("title");
    const int x = static_cast<int>(state().x + title.x + 10), y = static_cast<int>(state().y + title.y + 5);
    const float startX = state().x, startY = state().y;
    driver.press(host, x, y);
    driver.pumpUntilIdle();
    // The mouse is captured for the drag, so moves keep coming when the pointer runs ahead of the
    // panel or leaves the window.
    EXPECT_TRUE(gCPDragId.get());
    EXPECT_TRUE(gMouseCaptured.get());
    driver.move(host, x + 30, y - 7);
    driver.pumpUntilIdle();
    EXPECT_EQ(state().x, startX + 30);
    EXPECT_EQ(state().y, startY - 7);
    RECT box{}, hostBox{};
    GetWindowRect(edit("r"), &box);
    GetWindowRect(host, &hostBox);
    // The edit controls are windows of their own and do not follow the drawn panel by themselves;
    // the drag has to place them again.
    EXPECT_EQ(box.left - hostBox.left, static_cast<int>(state().x + hit("field:r")->x));
    driver.release(host, x + 30, y - 7);
    driver.pumpUntilIdle();
    EXPECT_FALSE(gCPDragId.get());
    EXPECT_TRUE(gColorPickerPanel->has_value());
}

// ----- Components, sliders and typed values ---------------------------------------------------------------

TEST_F(ColorPickerHostTest, ComponentsChangeTheLiveColourInUpperCase) {
    open("#336699");
    // 300 is clamped to 255, so red becomes FF.
    applyColorPickerComponentWin("r", 300);
    EXPECT_EQ(state().liveColor, "#FF6699");
    // 0.4 is rounded to 0 before it goes into the colour.
    applyColorPickerComponentWin("b2", 0.4);
    EXPECT_EQ(state().liveColor, "#FF6600");
    // #FF6600 has full brightness, so taking the saturation away leaves white.
    applyColorPickerComponentWin("s", 0);
    EXPECT_EQ(state().liveColor, "#FFFFFF");
    // An unknown component changes nothing and makes no live call, which is why the list below has
    // three entries for four calls.
    applyColorPickerComponentWin("nope", 5);
    EXPECT_EQ(state().liveColor, "#FFFFFF");
    EXPECT_EQ(heard.events, (std::vector<std::string>{"live #FF6699", "live #FF6600", "live #FFFFFF"}));

    // A transparent colour starts from black.
    open("transparent");
    // 16 is 0x10 in the green pair. Red and blue are 00 because the start is taken to be black.
    applyColorPickerComponentWin("g", 16);
    EXPECT_EQ(state().liveColor, "#001000");
}

TEST_F(ColorPickerHostTest, SlidersDraggedPastTheirEndsGiveTheRangeEnds) {
    open("#336699");
    onTab(ColorPickerTab::hsb);
    const auto h = hit("slider:h");
    ASSERT_TRUE(h);
    ASSERT_GT(h->w, 0);
    const float left = state().x + h->x;
    const int y = static_cast<int>(state().y + h->y + h->h / 2);
    driver.press(host, static_cast<int>(left + h->w / 2), y);
    driver.pumpUntilIdle();
    // The drag remembers the slider's name without the "slider:" prefix, the same name the range
    // lookup takes.
    EXPECT_EQ(gCPSliderDrag.get(), std::optional<std::string>("h"));
    // 50 pixels beyond the right end. The pointer may leave the slider during a drag, and the
    // value sticks at the end of the range.
    driver.move(host, static_cast<int>(left + h->w + 50), y);
    driver.pumpUntilIdle();
    EXPECT_EQ(colorPickerFieldTextWin(state(), "h"), "359");
    driver.move(host, static_cast<int>(left - 50), y);
    driver.pumpUntilIdle();
    EXPECT_EQ(colorPickerFieldTextWin(state(), "h"), "0");
    driver.release(host, static_cast<int>(left - 50), y);
    driver.pumpUntilIdle();
    EXPECT_EQ(gCPSliderDrag.get(), std::nullopt);

    const std::string before = state().liveColor;
    dragColorPickerSliderWin("nope", left);  // no such slider
    EXPECT_EQ(state().liveColor, before);
}

TEST_F(ColorPickerHostTest, TypedValuesAreClampedAndTextWithoutANumberIsPutBack) {
    open("#336699");
    onTab(ColorPickerTab::hsb);
    struct Case {
        std::string field;
        std::u16string typed;
        int key;
        std::string shows;  // the field's value afterwards
    };
    // Escape commits like Return: "-5" is applied and clamped to 0, not dropped. "50%" shows that
    // reading stops after the number. Each result is checked before the next entry, since a
    // saturation of 0 turns the colour grey and its hue is lost.
    const std::vector<Case> hsb = {
        {"h", u"400", VK_RETURN, "359"},
        {"s", u"-5", VK_ESCAPE, "0"},
        {"b", u"50%", VK_RETURN, "50"},
    };
    for (const Case& c : hsb) {
        const HWND e = edit(c.field);
        ASSERT_TRUE(e) << c.field;
        SetFocus(e);
        type(e, c.typed);
        SendMessageW(e, WM_KEYDOWN, static_cast<WPARAM>(c.key), 0);
        EXPECT_EQ(colorPickerFieldTextWin(state(), c.field), c.shows) << c.field;
    }

    onTab(ColorPickerTab::rgb);
    const HWND r = edit("r");
    SetFocus(r);
    type(r, u"12abc");
    SendMessageW(r, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(colorPickerFieldTextWin(state(), "r"), "12");
    const std::string before = state().liveColor;
    const size_t calls = heard.events.size();
    // There is no number to read, so the text returns to "12", the last value applied. The control
    // keeps the focus, so this is a case where the text of a focused control is rewritten. The
    // caller hears nothing.
    type(r, u"abc");
    SendMessageW(r, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(state().liveColor, before);
    EXPECT_EQ(textOf(r), "12");
    EXPECT_EQ(heard.events.size(), calls);
    EXPECT_EQ(GetFocus(), r);
}

TEST_F(ColorPickerHostTest, TheControlProcedureSwallowsEscapeOnly) {
    open("#336699");
    onTab(ColorPickerTab::rgb);
    const HWND r = edit("r");
    SetFocus(r);
    type(r, u"1");
    // Puts the caret behind the 1, so that the digit sent below is appended and not inserted in
    // front.
    SendMessageW(r, EM_SETSEL, 1, 1);
    // 27 is the Escape character. It is dropped before the edit control sees it, while the digit
    // after it goes through to the original procedure.
    SendMessageW(r, WM_CHAR, 27, 0);
    EXPECT_EQ(textOf(r), "1");
    SendMessageW(r, WM_CHAR, '2', 0);
    EXPECT_EQ(textOf(r), "12");
    // Nothing is applied by typing alone.
    EXPECT_EQ(colorPickerFieldTextWin(state(), "r"), "51");
}

// ----- Gradients -------------------------------------------------------------------------------------------

TEST_F(ColorPickerHostTest, AGradientOpensOnTheGradientTabNormalised) {
    Gradient g;
    g.type = "radial";
    g.cx = 0.25;
    g.fx = 0.9;
    // The stops come in the wrong order and one lacks colour, opacity and midpoint. Opening sorts
    // them by position and fills the gaps, so the stop at 0 comes first with #000000.
    g.stops = std::vector<GradientStop>{{1.0, "#FF0000", 0.5, 0.2}, {0.0, std::nullopt, std::nullopt, std::nullopt}};
    open("#336699", true, g);
    EXPECT_EQ(state().tab, ColorPickerTab::gradient);
    EXPECT_EQ(state().gradType, "radial");
    EXPECT_EQ(state().gradCx, 0.25);
    // Fields absent from the gradient take defaults: centre 0.5, angle 90, radius 0.75 and aspect
    // 1.
    EXPECT_EQ(state().gradCy, 0.5);
    EXPECT_EQ(state().gradAngle, 90);
    EXPECT_EQ(state().gradRadius, 0.75);
    EXPECT_EQ(state().gradAspect, 1);
    ASSERT_EQ(state().gradStops.size(), 2u);
    EXPECT_EQ(state().gradStops[0].pos, 0);
    EXPECT_EQ(state().gradStops[0].color, "#000000");
    EXPECT_EQ(state().gradStops[1].pos, 1);
    EXPECT_EQ(state().gradStops[1].opacity, 0.5);
    EXPECT_EQ(state().gradStopIdx, 0);

    // Not allowed, or without a type: the palette tab.
    open("#336699", false, g);
    EXPECT_EQ(state().tab, ColorPickerTab::palette);
    EXPECT_TRUE(state().gradType.empty());
    open("#336699", true, Gradient{});
    EXPECT_EQ(state().tab, ColorPickerTab::palette);
}

TEST_F(ColorPickerHostTest, TheGradientOfTheStateHasEveryField) {
    ColorPickerPanelState s = ColorPickerPanelState::init(0, "#000000", 0, 0, 0, 0, 0, 0, true, true, {}, {});
    // The kind decides whether there is a gradient at all; with an empty kind the stops and the
    // rest are ignored.
    EXPECT_EQ(colorPickerGradientWin(s), std::nullopt);
    s.gradType = "linear";
    s.gradCx = 0.2;
    s.gradCy = 0.3;
    s.gradStops = {{0.7, "#abcdef", 0.4}, {0.1, "#000000", 1}};
    const auto g = colorPickerGradientWin(s);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->type, "linear");
    // The state keeps no separate focal point in this result: fx and fy repeat the centre, so the
    // 0.2 and 0.3 set above appear in both.
    EXPECT_EQ(g->fx, 0.2);
    EXPECT_EQ(g->fy, 0.3);
    EXPECT_EQ(g->angle, 90);
    EXPECT_EQ(g->radius, 0.75);
    EXPECT_EQ(g->aspect, 1);
    ASSERT_TRUE(g->stops);
    ASSERT_EQ(g->stops->size(), 2u);  // in list order, unsorted
    EXPECT_EQ((*g->stops)[0].pos, 0.7);
    EXPECT_EQ((*g->stops)[0].color, "#abcdef");
    EXPECT_EQ((*g->stops)[0].opacity, 0.4);
    // Stops in the state carry no midpoint, so the gradient gets an even 0.5.
    EXPECT_EQ((*g->stops)[0].mid, 0.5);
}

TEST_F(ColorPickerHostTest, TheGradientTabStartsFromTheLastGradientOrTheDefault) {
    open("#336699", true);
    // A real click, as the choice of the starting gradient belongs to the click and not to the tab
    // value in the state.
    clickHit("tab:gradient");
    EXPECT_EQ(state().tab, ColorPickerTab::gradient);
    EXPECT_EQ(state().gradType, "linear");
    EXPECT_EQ(state().gradStops, colorPickerDefaultGradStops());
    // Entering the tab already makes a live call, before any edit, so the caller's preview shows
    // the gradient the user sees.
    ASSERT_EQ(heard.events, (std::vector<std::string>{"gradient live"}));
    ASSERT_TRUE(heard.gradients.back());
    EXPECT_EQ(lastGradientWin()->type, "linear");

    // The radial kind, reported live; it becomes the last gradient.
    clickHit("gtype:radial");
    EXPECT_EQ(state().gradType, "radial");
    EXPECT_EQ(heard.gradients.back()->type, "radial");
    // The picker is cancelled, yet the radial kind is kept as the last gradient: it follows the
    // live changes and not just those confirmed with OK.
    closeColorPickerPanelWin(false);
    EXPECT_EQ(heard.events.back(), "cancel");

    heard = {};
    open("#336699", true);
    clickHit("tab:gradient");
    EXPECT_EQ(state().gradType, "radial");
}

TEST_F(ColorPickerHostTest, ForgettingTheRecentGradientsLeavesTheFilesAndSeedsTheDefaultAgain) {
    open("#336699", true);
    clickHit("tab:gradient");
    clickHit("gtype:radial");
    clickHit("ok");
    ASSERT_EQ(recentGradientsWin().size(), 1u);
    ASSERT_TRUE(lastGradientWin().has_value());

    // Clears the lists in memory and leaves the files as they are. The functions whose names begin
    // with read go to the files and still find the radial gradient, while the other two come back
    // empty.
    forgetRecentGradientsWin();
    EXPECT_TRUE(recentGradientsWin().empty());
    EXPECT_FALSE(lastGradientWin().has_value());
    EXPECT_EQ(readRecentGradientsWin().size(), 1u);
    ASSERT_TRUE(readLastGradientWin().has_value());
    EXPECT_EQ(readLastGradientWin()->type, "radial");

    // With no last gradient the gradient tab starts from the default again.
    open("#336699", true);
    clickHit("tab:gradient");
    EXPECT_EQ(state().gradType, "linear");
}

TEST_F(ColorPickerHostTest, OkOnTheGradientTabAppliesTheGradient) {
    open("#336699", true);
    clickHit("tab:gradient");
    // Drops the live call made on entering the tab, so that the list below holds the effect of OK
    // alone.
    heard = {};
    clickHit("ok");
    // On this tab OK answers through the gradient callback, without a colour apply beside it.
    ASSERT_EQ(heard.events, (std::vector<std::string>{"gradient apply"}));
    ASSERT_TRUE(heard.gradients[0]);
    ASSERT_EQ(recentGradientsWin().size(), 1u);
    EXPECT_EQ(recentGradientsWin()[0].type, "linear");
    EXPECT_TRUE(readLastGradientWin().has_value());  // written at the close

    // No gradient kind: nothing passed, nothing recorded.
    heard = {};
    open("#336699", true);
    clickHit("tab:gradient");
    // The hit area with nothing after the colon selects no gradient.
    clickHit("gtype:");
    EXPECT_TRUE(state().gradType.empty());
    heard = {};
    clickHit("ok");
    ASSERT_EQ(heard.events, (std::vector<std::string>{"gradient apply"}));
    // The caller is still told, with nullopt, so that it can remove a gradient it had set before.
    EXPECT_EQ(heard.gradients[0], std::nullopt);
    EXPECT_EQ(recentGradientsWin().size(), 1u);
}

TEST_F(ColorPickerHostTest, AClickOnTheBarAppendsASampledStopAndSelectsIt) {
    threeStops();
    const auto bar = hit("gradbar");
    ASSERT_TRUE(bar);
    const float x = state().x + bar->x + bar->w * 0.25f;
    // Calls the handler directly with a fractional x. A click would be rounded to a whole pixel,
    // and the position could miss the tolerance of 1e-6.
    handleColorPickerGradBarClickWin(*bar, x);
    ASSERT_EQ(state().gradStops.size(), 4u);
    // The new stop goes to the end of the list although its position lies between the first two.
    // List order and order along the bar are separate.
    EXPECT_EQ(state().gradStopIdx, 3);
    EXPECT_NEAR(state().gradStops[3].pos, 0.25, 1e-6);
    // At 0.25 the stop is halfway between #000000 at 0 and #808080 at 0.5, and half of 0x80 is
    // 0x40.
    EXPECT_EQ(state().gradStops[3].color, "#404040");
    EXPECT_EQ(heard.events.back(), "gradient live");
}

TEST_F(ColorPickerHostTest, PullingAStopAwayDeletesItOnlyWithThreeStopsAndBeyond24Pixels) {
    threeStops();
    const auto stop = hit("gradstop:1");
    ASSERT_TRUE(stop);
    const int x = static_cast<int>(state().x + stop->x + stop->w / 2), y = static_cast<int>(state().y + stop->y + stop->h / 2);
    driver.press(host, x, y);
    driver.pumpUntilIdle();
    EXPECT_EQ(state().gradStopIdx, 1);
    EXPECT_EQ(gCPGradStopDrag.get(), std::optional<int64_t>(1));
    // The bar's rectangle is kept from the press until the release, for measuring the pointer
    // against while the drag lasts.
    ASSERT_TRUE(gCPGradBarRect->has_value());
    driver.move(host, x, y + 30);
    driver.pumpUntilIdle();
    // At 30 pixels the stop is only marked. The deletion waits for the release, so moving back to
    // 20 pixels takes the mark away again.
    EXPECT_TRUE(state().gradStopWillDelete);
    driver.move(host, x, y + 20);  // back within reach
    driver.pumpUntilIdle();
    EXPECT_FALSE(state().gradStopWillDelete);
    driver.move(host, x, y + 30);
    driver.release(host, x, y + 30);
    driver.pumpUntilIdle();
    ASSERT_EQ(state().gradStops.size(), 2u);
    // The deleted stop was the selected one, so the selection moves to one that still exists.
    EXPECT_EQ(state().gradStopIdx, 0);
    EXPECT_EQ(gCPGradStopDrag.get(), std::nullopt);
    EXPECT_EQ(gCPGradBarRect.get(), std::nullopt);

    // Two stops: neither pulling away nor the delete button removes one.
    const auto first = hit("gradstop:0");
    ASSERT_TRUE(first);
    const int x0 = static_cast<int>(state().x + first->x + first->w / 2), y0 = static_cast<int>(state().y + first->y + first->h / 2);
    // 60 pixels is well past the limit, but a gradient needs two stops to run between, so the
    // count must hold.
    driver.press(host, x0, y0);
    driver.move(host, x0, y0 + 60);
    driver.release(host, x0, y0 + 60);
    driver.pumpUntilIdle();
    EXPECT_EQ(state().gradStops.size(), 2u);
    // The button may not be laid out with two stops. Where it is, pressing it has to leave both in
    // place.
    if (hit("gradstopdel")) clickHit("gradstopdel");
    EXPECT_EQ(state().gradStops.size(), 2u);
}

TEST_F(ColorPickerHostTest, DraggingAStopAlongTheBarMovesItWithoutResorting) {
    threeStops();
    const auto stop = hit("gradstop:0");
    const auto bar = hit("gradbar");
    ASSERT_TRUE(stop && bar);
    const int x = static_cast<int>(state().x + stop->x + stop->w / 2), y = static_cast<int>(state().y + stop->y + stop->h / 2);
    driver.press(host, x, y);
    // Twice the bar's width from its left edge, well past its right end, so the position is
    // clamped to 1.
    driver.move(host, static_cast<int>(state().x + bar->x + bar->w * 2), y);
    driver.release(host, static_cast<int>(state().x + bar->x + bar->w * 2), y);
    driver.pumpUntilIdle();
    ASSERT_EQ(state().gradStops.size(), 3u);
    // The stop now shares position 1 with the last one but keeps index 0. The drag and the
    // selection both refer to stops by index, and sorting would make them point to another stop.
    EXPECT_EQ(state().gradStops[0].pos, 1);  // clamped, still first in the list
    EXPECT_EQ(state().gradStops[0].color, "#000000");
}

TEST_F(ColorPickerHostTest, GradientFieldsAndResetAndDelete) {
    threeStops();
    struct Case {
        std::string field;
        std::u16string typed;
        std::string shows;
    };
    // The position is typed in percent and ends at 100, the opacity of 40 is stored as a fraction,
    // and the angle ends at 360.
    const std::vector<Case> cases = {{"gpos", u"150", "100"}, {"gop", u"40", "40"}, {"gangle", u"400", "360"}};
    for (const Case& c : cases) {
        const HWND e = edit(c.field);
        ASSERT_TRUE(e) << c.field;
        SetFocus(e);
        type(e, c.typed);
        SendMessageW(e, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(colorPickerFieldTextWin(state(), c.field), c.shows) << c.field;
    }
    EXPECT_EQ(heard.events.back(), "gradient live");

    ASSERT_TRUE(hit("gradstopdel"));
    ColorPickerPanelState s = state();
    // Selects the middle stop, so the delete button takes out #808080. White then moves from index
    // 2 to index 1.
    s.gradStopIdx = 1;
    setColorPickerPanelWin(s);
    clickHit("gradstopdel");
    ASSERT_EQ(state().gradStops.size(), 2u);
    EXPECT_EQ(state().gradStopIdx, 0);
    EXPECT_EQ(state().gradStops[1].color, "#ffffff");

    clickHit("gradreset");
    EXPECT_EQ(state().gradStops, colorPickerDefaultGradStops());
    EXPECT_EQ(state().gradStopIdx, 0);

    // A stop field without a selected stop changes nothing.
    s = state();
    // Beyond the two default stops, as could be left by a state with a longer list.
    s.gradStopIdx = 5;
    setColorPickerPanelWin(s);
    // A null control must be tolerated and change nothing.
    applyColorPickerFieldEditWin(nullptr);
    dragColorPickerSliderWin("gpos", 0);
    EXPECT_EQ(state().gradStops, colorPickerDefaultGradStops());
}

TEST_F(ColorPickerHostTest, TheStopColourComesFromTheSystemChooser) {
    threeStops();
    ASSERT_TRUE(hit("gradcolor"));
    // The answer is queued before the click, because the chooser is modal and the click does not
    // return until it is answered. A COLORREF is laid out as 0x00BBGGRR, so 0x00996633 is blue 99,
    // green 66, red 33: #336699.
    driver.answerColor(0x00996633);
    clickHit("gradcolor");
    EXPECT_EQ(state().gradStops[0].color, "#336699");
    const auto requests = driver.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().request.owner, host);
    EXPECT_EQ(requests.back().request.initialColor, 0u);  // #000000

    // A cancelled chooser leaves the stop with the colour from the first round.
    driver.answerCancel(platform::ModalKind::chooseColor);
    clickHit("gradcolor");
    EXPECT_EQ(state().gradStops[0].color, "#336699");
}

TEST_F(ColorPickerHostTest, SamplingTheStops) {
    // Listed out of order on purpose: sampling has to look at positions, since stops in the state
    // are not kept sorted.
    const std::vector<CPGradStop> stops = {{1, "#ffffff", 0}, {0, "#000000", 1}};
    // Without stops there is nothing to blend, and an opaque mid grey is returned.
    EXPECT_EQ(sampleGradientColorWin({}, 0.5), (std::pair<std::string, double>{"#808080", 1}));
    // Positions outside 0 to 1 take the nearest end stop and are not extrapolated.
    EXPECT_EQ(sampleGradientColorWin(stops, -1), (std::pair<std::string, double>{"#000000", 1}));
    EXPECT_EQ(sampleGradientColorWin(stops, 2), (std::pair<std::string, double>{"#ffffff", 0}));
    const auto mid = sampleGradientColorWin(stops, 0.5);
    // Halfway between 0 and 255 is 127.5, which rounds to 128, or 0x80. Opacity is blended in the
    // same way but not rounded.
    EXPECT_EQ(mid.first, "#808080");
    EXPECT_DOUBLE_EQ(mid.second, 0.5);
    // Two stops at one position: the first of them.
    const auto same = sampleGradientColorWin({{0.5, "#ff0000", 1}, {0.5, "#0000ff", 0.2}, {1, "#ffffff", 1}}, 0.5);
    // The two stops have no distance between them, so the blend must not divide by it.
    EXPECT_EQ(same.first, "#ff0000");
}

// ----- Recent colours and gradients -----------------------------------------------------------------------

TEST_F(ColorPickerHostTest, RecentColoursAreNormalisedUniqueAndCapped) {
    addRecentColorWin("#aabbcc");
    addRecentColorWin("#112233");
    // Short notation expands to #aabbcc, which is already listed. It moves to the front instead of
    // being added a second time.
    addRecentColorWin("#ABC");
    EXPECT_EQ(recentColorsWin(), (std::vector<std::string>{"#aabbcc", "#112233"}));
    addRecentColorWin("transparent");
    EXPECT_EQ(recentColorsWin().size(), 2u);
    for (int i = 0; i < 12; ++i) {
        // Room for "#", six digits and the terminator.
        char c[8];
        std::snprintf(c, sizeof c, "#0000%02x", i);
        addRecentColorWin(c);
    }
    // Twelve new colours on top of the two older ones would make 14; the cap of 12 pushes the
    // oldest out.
    EXPECT_EQ(recentColorsWin().size(), 12u);
    EXPECT_EQ(recentColorsWin().front(), "#00000b");
    EXPECT_EQ(readRecentColorsWin(), recentColorsWin());
    // Drops the copy in memory, so the next call has to load the list from the file.
    resetColorPickerRecentsForTesting();
    EXPECT_EQ(recentColorsWin().size(), 12u);  // read back from the file
}

TEST_F(ColorPickerHostTest, ChangedColoursAppliedAreRecordedInFront) {
    addRecentColorWin("#123456");
    open("#336699");
    // Takes #336699 to #006699. As this differs from the original colour, OK records it.
    applyColorPickerComponentWin("r", 0);
    onTab(ColorPickerTab::rgb);
    clickHit("ok");
    EXPECT_EQ(heard.events.back(), "apply #006699");
    EXPECT_EQ(recentColorsWin(), (std::vector<std::string>{"#006699", "#123456"}));
}

// ----- System colour chooser ---------------------------------------------------------------------------------

TEST_F(ColorPickerHostTest, TheChooserOpensOnTheColourAndAnswersInLowerCase) {
    EXPECT_EQ(colorRefFromHexWin("#336699"), 0x00996633u);
    // In COLORREF order this is blue EF, green CD, red AB. The chooser's own number has no letter
    // case, so the answer is written in lower case even though the input was in upper case.
    driver.answerColor(0x00EFCDAB);
    EXPECT_EQ(chooseColorWin(host, "#ABCDEF"), std::optional<std::string>("#abcdef"));
    EXPECT_EQ(driver.requests().back().request.initialColor, 0x00EFCDABu);
    driver.answerCancel(platform::ModalKind::chooseColor);
    EXPECT_EQ(chooseColorWin(host, "#336699"), std::nullopt);
}

TEST(ColorPickerHexColour, OpaqueFractionsWithGreyForAnythingElse) {
    // 0x80 is 128 / 255, slightly more than 0.5, so this also tells a parsed value from the grey
    // used as the fallback.
    EXPECT_EQ(rgbaFromHexWin("#ff8000"), Float4(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));
    EXPECT_EQ(rgbaFromHexWin(std::string("#000000")), Float4(0, 0, 0, 1));
    for (const std::optional<std::string>& text :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("none"),
          std::optional<std::string>("#12345")})
        EXPECT_EQ(rgbaFromHexWin(text), Float4(0.5f, 0.5f, 0.5f, 1.0f)) << text.value_or("(absent)");
}

// ----- The drawn tile ----------------------------------------------------------------------------------------

class ColorPickerChromeTileTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        // The base class has to run first, as the atlas below is made for the gBackend it sets up.
        WithSoftwareBackend::SetUp();
        // The cache is shared by the whole program. A tile left by another test would be found
        // under the same panel id and spoil the checks for a rebuild.
        colorPickerChromeCache().clear();
        gSystemDpi = 96;
        gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
        inputs.panel = ColorPickerPanelState::init(0, "#336699", 40, 60, 0, 0, 0, 0, true, true, {}, {});
        inputs.panel.tab = ColorPickerTab::rgb;
    }
    void TearDown() override {
        // Cleared ahead of the base class, so that the tiles let go of their buffers before the
        // backend is taken down.
        colorPickerChromeCache().clear();
        gSystemDpi = 96;
        WithSoftwareBackend::TearDown();
    }
    // The id and the width stay the same from call to call, so repeated requests compete for one
    // cache entry, and a new tile can come only from changed inputs, DPI or atlas.
    std::optional<PanelChromeTile> request() {
        return buildColorPickerChromeTileWin(inputs.panel.id, inputs, colorPickerChromeCache(), 300);
    }
    // The address of the geometry buffer serves as the mark of a build: the same address means the
    // cached tile was returned. Null stands for no tile or a tile without geometry.
    static const void* geometryOf(const std::optional<PanelChromeTile>& tile) {
        return tile && tile->data.frameGeomBuffer ? tile->data.frameGeomBuffer->handle.get() : nullptr;
    }
    ColorPickerChromeInputs inputs;
};

TEST_F(ColorPickerChromeTileTest, TheTileIsThePanelAsBuilt) {
    const auto tile = request();
    ASSERT_TRUE(tile);
    // Built with the same state, atlas, DPI and empty field texts as the tile, so that the two can
    // be compared member by member.
    const ColorPickerPanel panel = buildColorPickerPanel(inputs.panel, gAnnotGlyphAtlas.get(), 96, {});
    EXPECT_EQ(tile->w, 300);
    EXPECT_EQ(tile->h, panel.height);
    EXPECT_EQ(tile->hits, panel.hits);
    EXPECT_EQ(tile->data.frameGeomVertexCount, static_cast<int64_t>(panel.geometry.size()));
    ASSERT_TRUE(tile->labels);
    EXPECT_EQ(tile->labels->atlas, gAnnotGlyphAtlas);
    EXPECT_EQ(tile->labels->glyphCount, static_cast<int64_t>(panel.glyphs.size()));
}

TEST_F(ColorPickerChromeTileTest, RebuiltOnlyWhenInputsDpiOrAtlasChange) {
    const void* first = geometryOf(request());
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(geometryOf(request()), first);

    inputs.panel.x += 1;  // moved by one pixel
    const void* moved = geometryOf(request());
    EXPECT_NE(moved, first);
    EXPECT_EQ(geometryOf(request()), moved);

    inputs.fieldTexts["field:r"] = FieldLiveState{"5", true, 1, 0, 1};  // typing
    const void* typed = geometryOf(request());
    EXPECT_NE(typed, moved);

    gSystemDpi = 144;
    const void* scaled = geometryOf(request());
    EXPECT_NE(scaled, typed);
    EXPECT_EQ(geometryOf(request()), scaled);
    // The entry for this panel was replaced with each rebuild. Moving, typing and scaling do not
    // pile up old tiles.
    EXPECT_EQ(colorPickerChromeCache().entries().size(), 1u);
    EXPECT_EQ(colorPickerChromeCache().entries().at(0).dpi, 144);
}

TEST_F(ColorPickerChromeTileTest, ATileBuiltWithoutTheAtlasIsRebuiltOnceItExists) {
    // Kept aside so that the very same atlas can be put back.
    const auto atlas = gAnnotGlyphAtlas;
    gAnnotGlyphAtlas = nullptr;
    const void* bare = geometryOf(request());
    // The entry notes which atlas it was built with, here none. Once an atlas exists the two no
    // longer match, which forces the rebuild; otherwise the panel would stay without its text.
    EXPECT_EQ(colorPickerChromeCache().entries().at(0).atlasId, nullptr);
    gAnnotGlyphAtlas = atlas;
    const void* full = geometryOf(request());
    EXPECT_NE(full, bare);
    EXPECT_EQ(geometryOf(request()), full);
}

TEST_F(ColorPickerChromeTileTest, NoBackendNoTileAndTheCacheStaysEmpty) {
    const auto backend = gBackend;
    gBackend = nullptr;
    EXPECT_EQ(request(), std::nullopt);
    // A failed request must not leave an entry behind, or later requests could find an empty tile
    // once a backend is there.
    EXPECT_TRUE(colorPickerChromeCache().entries().empty());
    // Put back for the base class's tear-down, which runs after the test.
    gBackend = backend;
}

}  // namespace
