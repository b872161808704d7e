/*
 * Checks the plot menus' fixed tables: the label given for an axis scale id, the gate tools
 * offered for histograms and for two-channel plots, and the order of the lists. A gate tool is
 * matched to its name by id, so one added without a name entry fails here.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "VeziDova/plot/PlotCatalog.h"

namespace {

// Ids match case-sensitively and unknown ones fall back to the long form: "linear" gives "Lin",
// while "Log" and "" both give "Linear".
TEST(PlotCatalog, AxisScaleLabels) {
    struct {
        const char* id;
        const char* label;
    } cases[] = {{"linear", "Lin"}, {"log", "Log"}, {"biex", "Biex"}, {"Log", "Linear"}, {"", "Linear"}};
    for (auto c : cases) EXPECT_EQ(PlotCatalog::axisScaleLabel(c.id), c.label) << c.id;
}

TEST(PlotCatalog, GateToolsPerPlotKind) {
    auto has = [](const auto& list, std::string_view id) { return std::find(list.begin(), list.end(), id) != list.end(); };
    const auto& hist = PlotCatalog::gateTools(true);
    const auto& two = PlotCatalog::gateTools(false);
    EXPECT_FALSE(has(hist, "rect"));
    EXPECT_TRUE(has(hist, "bisector"));
    EXPECT_FALSE(has(two, "range"));
    EXPECT_FALSE(has(two, "bisector"));
    // Every offered tool has a name.
    for (const auto* list : {&hist, &two})
        for (auto id : *list)
            EXPECT_TRUE(std::any_of(PlotCatalog::gateToolNames().begin(), PlotCatalog::gateToolNames().end(),
                                    [&](const auto& c) { return c.id == id; }))
                << id;
}

TEST(PlotCatalog, ListsInMenuOrder) {
    EXPECT_EQ(PlotCatalog::resolutions(), (std::vector<int>{64, 128, 256, 512, 1024}));
    ASSERT_EQ(PlotCatalog::statTypes().size(), 9u);
    EXPECT_EQ(PlotCatalog::statTypes()[6].kind, MetalStats::Kind::cv);  // CV % before SD
    EXPECT_EQ(PlotCatalog::statTypes()[7].label, "SD");
    EXPECT_EQ(PlotCatalog::graphTypes().front().id, "pseudo");
    EXPECT_EQ(PlotCatalog::plotSizes()[1].width, 180);
    // Two calls must return the same object, so a caller may keep a reference to the list.
    EXPECT_EQ(&PlotCatalog::graphTypes(), &PlotCatalog::graphTypes());
}

}  // namespace
