// The graph panel records: memberwise equality over every field (the chrome
// cache depends on it), the gate tools each plot type offers, the header
// constants and the DPI scale.

#include "renderer/GraphPanelModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Each entry sets one field to a value other than its default, such as w from 430 to 431. If a
// default changes to match an entry, EXPECT_NE fails even though the field is compared. A field
// added to GraphPanelState needs its own entry here, because the loop only sees the fields listed.
TEST(GraphPanelModel, EveryPanelFieldTakesPartInEquality) {
    const GraphPanelState base;
    const std::vector<std::pair<std::string, std::function<void(GraphPanelState&)>>> changes = {
        {"id", [](GraphPanelState& p) { p.id = 2; }},
        {"fileId", [](GraphPanelState& p) { p.fileId = "S2.fcs"; }},
        {"popId", [](GraphPanelState& p) { p.popId = "g1"; }},
        {"xChan", [](GraphPanelState& p) { p.xChan = 3; }},
        {"yChan", [](GraphPanelState& p) { p.yChan = 0; }},
        {"graphType", [](GraphPanelState& p) { p.graphType = "dot"; }},
        {"resolution", [](GraphPanelState& p) { p.resolution = 256; }},
        {"gateTool", [](GraphPanelState& p) { p.gateTool = "rect"; }},
        {"x", [](GraphPanelState& p) { p.x = 60; }},
        {"y", [](GraphPanelState& p) { p.y = 50; }},
        {"w", [](GraphPanelState& p) { p.w = 431; }},
        {"h", [](GraphPanelState& p) { p.h = 429; }},
        {"highRes", [](GraphPanelState& p) { p.highRes = true; }},
        {"sizePreset", [](GraphPanelState& p) { p.sizePreset = 1; }},
        {"selectedGateId", [](GraphPanelState& p) { p.selectedGateId = "g7"; }},
    };
    for (const auto& [name, change] : changes) {
        // A fresh copy each round keeps the difference to a single field, so the name printed on
        // failure is the one that equality ignores.
        GraphPanelState other = base;
        change(other);
        EXPECT_NE(other, base) << name;
    }
    // The opposite direction: without it, an equality that always answered "different" would pass
    // the loop above.
    EXPECT_EQ(GraphPanelState(base), base);
}

TEST(GraphPanelModel, EveryAxisFieldTakesPartInEquality) {
    // The y values start filled so that reset() is a real change, while xGearTip starts empty. The
    // entries thus cover an optional being filled, emptied and given another value.
    const AxisPillInfo base{{10, 20, 300, 280}, "FSC-A", "linear", std::nullopt, "SSC-A", "log", "tip", false};
    const std::vector<std::pair<std::string, std::function<void(AxisPillInfo&)>>> changes = {
        {"plotArea.x", [](AxisPillInfo& a) { a.plotArea.x = 11; }},
        {"plotArea.y", [](AxisPillInfo& a) { a.plotArea.y = 21; }},
        {"plotArea.w", [](AxisPillInfo& a) { a.plotArea.w = 301; }},
        {"plotArea.h", [](AxisPillInfo& a) { a.plotArea.h = 281; }},
        {"xChanName", [](AxisPillInfo& a) { a.xChanName = "FSC-H"; }},
        {"xKind", [](AxisPillInfo& a) { a.xKind = "biex"; }},
        {"xGearTip", [](AxisPillInfo& a) { a.xGearTip = "Log"; }},
        {"yChanName", [](AxisPillInfo& a) { a.yChanName.reset(); }},
        {"yKind", [](AxisPillInfo& a) { a.yKind.reset(); }},
        {"yGearTip", [](AxisPillInfo& a) { a.yGearTip = "other"; }},
        {"isHist", [](AxisPillInfo& a) { a.isHist = true; }},
    };
    for (const auto& [name, change] : changes) {
        AxisPillInfo other = base;
        change(other);
        EXPECT_NE(other, base) << name;
    }
}

TEST(GraphPanelModel, GateToolsFollowThePlotType) {
    const std::vector<std::string_view> hist = {"none", "range", "bisector"};
    const std::vector<std::string_view> twoChannel = {"none", "rect", "poly", "ellipse", "quad", "freehand"};
    struct Case {
        std::string graphType;
        // Points at one of the two lists above, which outlive the loop; a null pointer would break
        // the comparison.
        const std::vector<std::string_view>* tools;
    };
    // "Hist" and "" pin the fallback: the match on "hist" is case sensitive, and an unknown type
    // gets the two-channel tools.
    for (const Case& c : {Case{"hist", &hist}, Case{"pseudo", &twoChannel}, Case{"dot", &twoChannel},
                          Case{"contour", &twoChannel}, Case{"density", &twoChannel}, Case{"Hist", &twoChannel},
                          Case{"", &twoChannel}}) {
        GraphPanelState p;
        p.graphType = c.graphType;
        // Vector equality also fixes the order of the tools, not just which ones are offered.
        EXPECT_EQ(p.gateToolIds(), *c.tools) << c.graphType;
    }
}

TEST(GraphPanelModel, NewPanelDefaultsAndHeader) {
    const GraphPanelState p;
    EXPECT_EQ(p.resolution, 128);
    EXPECT_EQ(p.gateTool, "none");
    EXPECT_EQ(p.graphType, "pseudo");
    EXPECT_EQ(p.w, 430);
    EXPECT_EQ(p.h, 430);
    EXPECT_FALSE(p.highRes);
    EXPECT_EQ(p.sizePreset, 0);
    EXPECT_EQ(graphPanelHeaderHeight, 83);
    // The total is checked as a number and as a sum, so changing one part's height means adjusting
    // the other part or the 83 above.
    EXPECT_EQ(graphPanelTitleBarHeight + graphPanelToolbarHeight, graphPanelHeaderHeight);
}

TEST(GraphPanelModel, ScaleTakesNinetySixForMissingDpi) {
    struct Case {
        int64_t dpi;
        float s;
    };
    // The scale is dpi / 96, so 144 gives 1.5. Zero and negative values count as 96, but a small
    // positive one is kept: 48 gives 0.5, not 1.
    for (const Case& c : {Case{96, 1}, Case{144, 1.5f}, Case{192, 2}, Case{0, 1}, Case{-120, 1}, Case{48, 0.5f}})
        EXPECT_FLOAT_EQ(graphPanelScale(c.dpi), c.s) << c.dpi;
}

}  // namespace
