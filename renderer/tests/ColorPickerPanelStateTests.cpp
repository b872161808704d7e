// The colour picker's state: the tab names, the initial state, which stop is
// selected, and equality over every field (the chrome cache relies on it).

#include "renderer/ColorPickerPanelState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Checks the picker's state as plain data, with nothing drawn. A shared helper opens a state with
// known arguments; the tests read its fields, move the selected index, or change one field and
// compare with an untouched state. Equality is by value and treats numbers as floating point does,
// so a state holding NaN differs even from itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every number is different, so two arguments swapped inside init would show up. The recent
// gradient is radial, which lets the next test see that it does not leak into the state's own
// kind.
ColorPickerPanelState opened(const std::string& color = "#ff0000") {
    Gradient g;
    g.type = "radial";
    return ColorPickerPanelState::init(7, color, 10, 20, 30, 40, 50, 60, true, false, {"#112233", "#445566"}, {g});
}

// The names are matched exactly: other case, extra spaces, prefixes and longer words give nullopt.
// A tab hashes like its name does as a string_view, so the hash is tied to the name and not to the
// enum's number.
TEST(ColorPickerTabTest, RawValuesAreTheCaseNamesExactly) {
    const std::pair<ColorPickerTab, const char*> tabs[] = {{ColorPickerTab::palette, "palette"},
                                                           {ColorPickerTab::hsb, "hsb"},
                                                           {ColorPickerTab::rgb, "rgb"},
                                                           {ColorPickerTab::gradient, "gradient"}};
    for (const auto& [tab, raw] : tabs) {
        EXPECT_EQ(toString(tab), raw);
        EXPECT_EQ(colorPickerTabFromString(raw), tab) << raw;
        EXPECT_EQ(std::hash<ColorPickerTab>{}(tab), std::hash<std::string_view>{}(raw)) << raw;
    }
    for (const char* bad : {"Palette", "HSB", "rgb ", " hsb", "", "grad", "gradients"})
        EXPECT_EQ(colorPickerTabFromString(bad), std::nullopt) << '"' << bad << '"';
    static_assert(sizeof(ColorPickerTab) == 1);
}

// One colour argument fills both the live and the original colour. The kind starts empty even
// though a recent gradient is radial, stop 0 starts out selected, and -1 means that no stop is
// being dragged.
TEST(ColorPickerPanelStateTest, InitTakesTheArgumentsAndStartsWithTheDefaults) {
    const ColorPickerPanelState st = opened("#ff0000");
    EXPECT_EQ(st.id, 7);
    EXPECT_EQ(st.tab, ColorPickerTab::palette);
    EXPECT_EQ(st.liveColor, "#ff0000");
    EXPECT_EQ(st.originalColor, "#ff0000");
    EXPECT_EQ(st.x, 10);
    EXPECT_EQ(st.y, 20);
    EXPECT_EQ(st.anchorX, 30);
    EXPECT_EQ(st.anchorY, 40);
    EXPECT_EQ(st.anchorW, 50);
    EXPECT_EQ(st.anchorH, 60);
    EXPECT_TRUE(st.allowGradient);
    EXPECT_FALSE(st.allowTransparent);
    EXPECT_EQ(st.recents, (std::vector<std::string>{"#112233", "#445566"}));
    ASSERT_EQ(st.gradRecents.size(), 1u);
    EXPECT_EQ(st.gradRecents[0].type, "radial");
    EXPECT_EQ(st.gradType, "");
    EXPECT_EQ(st.gradStops, (std::vector<CPGradStop>{{0, "#ffffff", 1}, {1, "#1565c0", 1}}));
    EXPECT_EQ(st.gradStops, colorPickerDefaultGradStops());
    EXPECT_EQ(st.gradStopIdx, 0);
    EXPECT_EQ(st.gradAngle, 90);
    EXPECT_EQ(st.gradCx, 0.5);
    EXPECT_EQ(st.gradCy, 0.5);
    EXPECT_EQ(st.gradAspect, 1.0);
    EXPECT_EQ(st.gradRadius, 0.75);
    EXPECT_EQ(st.gradDragStopIdx, -1);
    EXPECT_FALSE(st.gradStopWillDelete);
}

// The opening colour does not enter the gradient: the stops are the same white and blue as for any
// other colour.
TEST(ColorPickerPanelStateTest, TransparentOpeningStillHasTheDefaultStops) {
    const ColorPickerPanelState st = opened("transparent");
    EXPECT_EQ(st.liveColor, "transparent");
    EXPECT_EQ(st.originalColor, "transparent");
    ASSERT_EQ(st.gradStops.size(), 2u);
    EXPECT_EQ(st.gradStops[0].color, "#ffffff");
    EXPECT_EQ(st.gradStops[1].color, "#1565c0");
}

// The result points into the state's own list and is no copy, so it must not be kept across a
// change to that list.
TEST(ColorPickerPanelStateTest, OnlyAnIndexInsideTheListSelectsAStop) {
    ColorPickerPanelState st = opened();
    st.gradStops.push_back({0.5, "#00ff00", 0.5});
    for (const int64_t i : {0, 1, 2}) {
        st.gradStopIdx = i;
        ASSERT_NE(selectedColorPickerStop(st), nullptr) << i;
        EXPECT_EQ(selectedColorPickerStop(st), &st.gradStops[static_cast<size_t>(i)]) << i;
    }
    // The extremes show that the full 64-bit index is tested. Cut down to 32 bits, the minimum
    // would become 0 and wrongly select the first stop.
    for (const int64_t i : {int64_t{-1}, int64_t{3}, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max()}) {
        st.gradStopIdx = i;
        EXPECT_EQ(selectedColorPickerStop(st), nullptr) << i;
    }
}

// Colours are compared as text, positions and opacities as numbers, so 0 and -0.0 are equal.
TEST(ColorPickerPanelStateTest, StopsCompareAsNumbersSoANaNPositionEqualsNothing) {
    const CPGradStop a{0.25, "#123456", 0.5};
    EXPECT_EQ(a, (CPGradStop{0.25, "#123456", 0.5}));
    EXPECT_NE(a, (CPGradStop{0.5, "#123456", 0.5}));
    EXPECT_NE(a, (CPGradStop{0.25, "#123457", 0.5}));
    EXPECT_NE(a, (CPGradStop{0.25, "#123456", 1}));
    EXPECT_EQ((CPGradStop{0, "#000000", 1}), (CPGradStop{-0.0, "#000000", 1}));
    const CPGradStop nan{kNaN, "#123456", 0.5};
    // Calls == directly, since the point is that operator's own answer for a value compared with
    // itself.
    EXPECT_FALSE(nan == nan);
}

// Each field changed on its own makes the state unequal, including the ones
// the builder never reads.
TEST(ColorPickerPanelStateTest, EveryFieldTakesPartInEquality) {
    // The list of changes is kept by hand: a field added to the state needs its own entry here, or
    // leaving it out of the comparison would go unnoticed. In a cache that relies on equality,
    // that would keep showing old chrome.
    const ColorPickerPanelState base = opened();
    EXPECT_EQ(base, opened());
    Gradient other;
    other.angle = 45;
    const std::vector<std::pair<const char*, std::function<void(ColorPickerPanelState&)>>> changes = {
        {"id", [](auto& s) { s.id = 8; }},
        {"tab", [](auto& s) { s.tab = ColorPickerTab::hsb; }},
        {"liveColor", [](auto& s) { s.liveColor = "#FF0000"; }},
        {"originalColor", [](auto& s) { s.originalColor = "#00ff00"; }},
        {"x", [](auto& s) { s.x = 11; }},
        {"y", [](auto& s) { s.y = 21; }},
        {"anchorX", [](auto& s) { s.anchorX = 31; }},
        {"anchorY", [](auto& s) { s.anchorY = 41; }},
        {"anchorW", [](auto& s) { s.anchorW = 51; }},
        {"anchorH", [](auto& s) { s.anchorH = 61; }},
        {"allowGradient", [](auto& s) { s.allowGradient = false; }},
        {"allowTransparent", [](auto& s) { s.allowTransparent = true; }},
        {"recents order", [](auto& s) { std::swap(s.recents[0], s.recents[1]); }},
        {"recents", [](auto& s) { s.recents.pop_back(); }},
        {"gradRecents", [&](auto& s) { s.gradRecents[0] = other; }},
        {"gradType", [](auto& s) { s.gradType = "linear"; }},
        {"gradStops", [](auto& s) { s.gradStops[1].opacity = 0.5; }},
        {"gradStops count", [](auto& s) { s.gradStops.push_back({0.5, "#000000", 1}); }},
        {"gradStopIdx", [](auto& s) { s.gradStopIdx = 1; }},
        {"gradAngle", [](auto& s) { s.gradAngle = 45; }},
        {"gradCx", [](auto& s) { s.gradCx = 0.25; }},
        {"gradCy", [](auto& s) { s.gradCy = 0.25; }},
        {"gradAspect", [](auto& s) { s.gradAspect = 2; }},
        {"gradRadius", [](auto& s) { s.gradRadius = 1; }},
        {"gradDragStopIdx", [](auto& s) { s.gradDragStopIdx = 0; }},
        {"gradStopWillDelete", [](auto& s) { s.gradStopWillDelete = true; }},
    };
    // Each change works on a fresh copy, so one entry can't hide another, and the comparison is
    // made both ways round.
    for (const auto& [name, change] : changes) {
        ColorPickerPanelState changed = base;
        change(changed);
        EXPECT_NE(changed, base) << name;
        EXPECT_NE(base, changed) << name;
    }
    // A NaN in a single field is enough to make a state unequal to itself, so a cache that
    // compares states would treat it as changed each time.
    ColorPickerPanelState nan = base;
    nan.gradAngle = kNaN;
    EXPECT_FALSE(nan == nan);
}

}  // namespace
