// Where the layout window's floating inspector panels open: beside the
// selection in window pixels, trying right, left, below and above, else
// pushed into the window, and cascading when there is nothing to go by.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "OrvantaWinApp/AdjustHost.h"
#include "OrvantaWinApp/ShellState.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

class FloatingPanelPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        gSystemDpi = 96;
        gSwapW = 1000;
        gSwapH = 700;
        gLayoutFit = 1;
        gLayoutOffX = 0;
        gLayoutOffY = 0;
    }
    void TearDown() override { resetDocumentsForTesting(); }

    // A document whose selection is one plot item with those bounds.
    static std::shared_ptr<LayoutDoc> selecting(double x, double y, double w, double h) {
        auto doc = std::make_shared<LayoutDoc>(
            std::vector<Layout>{layoutdoc_test::page({}, {layoutdoc_test::item("p", x, y, w, h)})}, 0);
        doc->setSelection({"p"}, false);
        return doc;
    }
};

TEST_F(FloatingPanelPlacementTest, RightLeftBelowAboveThenPushedIntoTheWindow) {
    struct Case {
        const char* where;
        double x, y, w, h;
        std::pair<float, float> at;
    };
    const std::vector<Case> cases = {
        {"right", 100, 100, 50, 50, {160, 100}},
        {"right, top kept in the window", 100, -50, 50, 50, {160, 0}},
        {"left", 700, 100, 250, 50, {390, 100}},
        {"below", 100, 100, 800, 50, {100, 160}},
        {"above", 100, 450, 800, 200, {100, 240}},
        {"pushed in", 50, 100, 900, 550, {700, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeFloatingPanelWin(selecting(c.x, c.y, c.w, c.h), 300, 200), c.at) << c.where;
}

TEST_F(FloatingPanelPlacementTest, TheSelectionIsTakenThroughZoomAndOffsetAndTheMarginScales) {
    gLayoutFit = 2;
    gLayoutOffX = 10;
    gLayoutOffY = 20;
    EXPECT_EQ(placeFloatingPanelWin(selecting(100, 100, 50, 50), 300, 200), (std::pair<float, float>(320, 220)));
    gSystemDpi = 192;
    EXPECT_EQ(placeFloatingPanelWin(selecting(100, 100, 50, 50), 300, 200), (std::pair<float, float>(330, 220)));
}

TEST_F(FloatingPanelPlacementTest, WithNothingToGoByPanelsCascadeByTheOpenAdjustPanels) {
    using At = std::pair<float, float>;
    auto none = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page({})}, 0);
    EXPECT_EQ(placeFloatingPanelWin(none, 300, 200), At(100, 80));
    EXPECT_EQ(placeFloatingPanelWin(nullptr, 300, 200), At(100, 80));
    for (int i = 0; i < 3; ++i) gAdjustPanels->push_back(AdjustPanelState::init(i, AdjustKind::opacity, 0, 0));
    EXPECT_EQ(placeFloatingPanelWin(none, 300, 200), At(178, 152));
    for (int i = 3; i < 9; ++i) gAdjustPanels->push_back(AdjustPanelState::init(i, AdjustKind::opacity, 0, 0));
    EXPECT_EQ(placeFloatingPanelWin(none, 300, 200), At(126, 104)) << "nine panels: the ninth place is the second";

    gAdjustPanels->clear();
    const auto selected = selecting(100, 100, 50, 50);
    gLayoutFit = 0;
    EXPECT_EQ(placeFloatingPanelWin(selected, 300, 200), At(100, 80));
    gLayoutFit = 1;
    gSwapH = 0;
    EXPECT_EQ(placeFloatingPanelWin(selected, 300, 200), At(100, 80));
}

}  // namespace
