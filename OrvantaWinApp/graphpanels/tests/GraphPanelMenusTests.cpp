// The popup menus of graph panels: their entries and check marks, what each
// remembers until its command, a choice through the menu changing the panel
// (or the channel's scale) and rebuilding its plot, and the commands that
// must change nothing: stale, out of range, or for a panel closed meanwhile.

#include "OrvantaWinApp/graphpanels/GraphPanelMenus.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "base/Utf.h"

namespace {

// Routes the menu commands by range, as the workspace window does.
LRESULT canvasStandInProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_COMMAND) return DefWindowProcW(h, m, w, l);
    const UINT id = LOWORD(w);
    if (id >= 5700 && id < 5900 && gPendingGPMenu->has_value()) setGraphPanelTypeWin(id - 5700);
    else if (id >= 5900 && id < 6000 && gPendingAxisChanMenu->has_value()) setGraphPanelAxisChannelWin(id);
    else if (id >= 6000 && id <= 6002 && gPendingAxisKindMenu->has_value()) setGraphPanelAxisScaleWin(id);
    return 0;
}

struct Entry {
    std::string text;
    UINT id = 0;
    bool checked = false;
    bool operator==(const Entry&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
        return os << e.text << " " << e.id << (e.checked ? " checked" : "");
    }
};

class GraphPanelMenusTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        gHeadlessMode = true;
        canvas = shell_test::openCanvasWindow(u"GraphPanelMenusCanvas", canvasStandInProc);
        addScatterSample("a.fcs");
        driver_.pumpUntilIdle();
    }

    static GraphPanelState& addPanel(int64_t id, int64_t xChan, std::optional<int64_t> yChan) {
        GraphPanelState p;
        p.id = id;
        p.fileId = "a.fcs";
        p.xChan = xChan;
        p.yChan = yChan;
        gGraphPanels->push_back(p);
        return gGraphPanels->back();
    }

    // The entries of every menu shown so far, menu by menu.
    std::vector<std::vector<Entry>> shownMenus() const {
        std::vector<std::vector<Entry>> out;
        for (const auto& r : driver_.requests()) {
            if (r.request.kind != platform::ModalKind::menu) continue;
            std::vector<Entry> entries;
            for (const auto& i : r.request.items) entries.push_back({base::utf16ToUtf8(i.text), i.id, i.checked});
            out.push_back(std::move(entries));
        }
        return out;
    }

    // Answers the next menu with `command` and delivers the command.
    void choose(int command, const std::function<void()>& open) {
        driver_.answerMenu(command);
        open();
        driver_.pumpUntilIdle();
    }

    // Plot builds started so far; in headless mode each has landed in the
    // panel's plot cache when its starter returns.
    static int64_t builds() { return gPanelRenderRequestSerial.get(); }
    static bool hasPlot(int64_t panelId) { return gPanelPlotCache->contains(panelId); }

    HWND canvas = nullptr;
};

TEST_F(GraphPanelMenusTest, MenuItemsOfBothControlsAndNoneForAnotherField) {
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(graphPanelMenuItemsWin("gtype"), (Items{{"pseudo", "Pseudocolor"},
                                                     {"dot", "Dot plot"},
                                                     {"contour", "Contour"},
                                                     {"density", "Density"},
                                                     {"hist", "Histogram"}}));
    EXPECT_EQ(graphPanelMenuItemsWin("res"),
              (Items{{"64", "64ch"}, {"128", "128ch"}, {"256", "256ch"}, {"512", "512ch"}, {"1024", "1024ch"}}));
    EXPECT_TRUE(graphPanelMenuItemsWin("gateTool").empty());
}

TEST_F(GraphPanelMenusTest, PlotTypeMenuShowsTheTypesAtThePointAndWaitsForItsCommand) {
    addPanel(1, 0, 1);
    beginGraphPanelDropdownWin(1, "gtype", POINT{300, 420});
    const auto requests = driver_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request.owner, canvas);
    EXPECT_EQ(requests[0].request.at, (POINT{300, 420}));
    EXPECT_EQ(shownMenus()[0], (std::vector<Entry>{{"Pseudocolor", 5700},
                                                   {"Dot plot", 5701},
                                                   {"Contour", 5702},
                                                   {"Density", 5703},
                                                   {"Histogram", 5704}}));
    const PendingGraphPanelMenuWin expected{1, "gtype", {"pseudo", "dot", "contour", "density", "hist"}};
    EXPECT_EQ(gPendingGPMenu.get(), std::optional(expected)) << "a menu closed without a choice stays pending";
}

TEST_F(GraphPanelMenusTest, ChoosingHistogramSetsTheTypeAndRebuildsThatPanelOnly) {
    addPanel(1, 0, 1);
    addPanel(2, 0, 1);
    choose(5704, [] { beginGraphPanelDropdownWin(1, "gtype", POINT{0, 0}); });
    EXPECT_EQ(findGraphPanelWin(1)->graphType, "hist");
    EXPECT_EQ(findGraphPanelWin(2)->graphType, "pseudo");
    EXPECT_EQ(builds(), 1);
    EXPECT_TRUE(hasPlot(1)) << "the rebuilt plot arrived";
    EXPECT_FALSE(hasPlot(2));
    EXPECT_FALSE(gPendingGPMenu->has_value());

    // The same command again finds no pending menu.
    PostMessageW(canvas, WM_COMMAND, 5700, 0);
    driver_.pumpUntilIdle();
    EXPECT_EQ(findGraphPanelWin(1)->graphType, "hist");
    EXPECT_EQ(builds(), 1);
}

TEST_F(GraphPanelMenusTest, ChoosingTheFourthResolutionSets512) {
    addPanel(1, 0, 1);
    choose(5703, [] { beginGraphPanelDropdownWin(1, "res", POINT{0, 0}); });
    EXPECT_EQ(findGraphPanelWin(1)->resolution, 512);
    EXPECT_EQ(builds(), 1);
    EXPECT_TRUE(hasPlot(1));
}

TEST_F(GraphPanelMenusTest, UnknownPanelOrFieldShowsNothingAndKeepsTheEarlierMenu) {
    addPanel(1, 0, 1);
    beginGraphPanelDropdownWin(1, "res", POINT{0, 0});
    const auto before = gPendingGPMenu.get();
    beginGraphPanelDropdownWin(9, "gtype", POINT{0, 0});
    beginGraphPanelDropdownWin(1, "size", POINT{0, 0});
    EXPECT_EQ(shownMenus().size(), 1u);
    EXPECT_EQ(gPendingGPMenu.get(), before);
}

TEST_F(GraphPanelMenusTest, PlotTypeCommandsThatDoNotFitChangeNothingButUseUpTheMenu) {
    struct Case {
        const char* what;
        PendingGraphPanelMenuWin pending;
        int64_t index;
    };
    const std::vector<Case> cases = {
        {"index past the entries", {1, "gtype", {"pseudo", "hist"}}, 2},
        {"negative index", {1, "gtype", {"pseudo", "hist"}}, -1},
        {"panel closed", {7, "gtype", {"hist"}}, 0},
        {"unknown field", {1, "size", {"hist"}}, 0},
    };
    addPanel(1, 0, 1);
    for (const Case& c : cases) {
        gPendingGPMenu = c.pending;
        setGraphPanelTypeWin(c.index);
        EXPECT_FALSE(gPendingGPMenu->has_value()) << c.what;
        EXPECT_EQ(findGraphPanelWin(1)->graphType, "pseudo") << c.what;
        EXPECT_EQ(findGraphPanelWin(1)->resolution, 128) << c.what;
    }
    EXPECT_EQ(builds(), 0) << "no change, no rebuild";

    gPendingGPMenu = PendingGraphPanelMenuWin{1, "res", {"12x"}};
    setGraphPanelTypeWin(0);
    EXPECT_EQ(findGraphPanelWin(1)->resolution, 128) << "a value that is no number";

    // A signed resolution reads as a number.
    gPendingGPMenu = PendingGraphPanelMenuWin{1, "res", {"+256"}};
    setGraphPanelTypeWin(0);
    EXPECT_EQ(findGraphPanelWin(1)->resolution, 256);
}

TEST_F(GraphPanelMenusTest, ChannelMenuOfAYAxisWithoutChannelChecksTheFirstAndSetsTheChosenOne) {
    addPanel(1, 2, std::nullopt);
    choose(5902, [] { beginAxisChanMenuWin(*findGraphPanelWin(1), false, POINT{5, 6}, gWsHwnd); });
    EXPECT_EQ(shownMenus()[0], (std::vector<Entry>{{"FSC", 5900, true},
                                                   {"SSC", 5901, false},
                                                   {"CD3", 5902, false},
                                                   {"CD4", 5903, false}}));
    EXPECT_EQ(findGraphPanelWin(1)->yChan, std::optional<int64_t>(2));
    EXPECT_EQ(findGraphPanelWin(1)->xChan, 2);
    EXPECT_EQ(builds(), 1);
    EXPECT_TRUE(hasPlot(1));
    EXPECT_FALSE(gPendingAxisChanMenu->has_value());
}

TEST_F(GraphPanelMenusTest, ChannelMenuOfTheXAxisChecksItsChannelAndRemembersTheNames) {
    addPanel(1, 3, 1);
    beginAxisChanMenuWin(*findGraphPanelWin(1), true, POINT{0, 0}, canvas);
    const auto shown = shownMenus();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].size(), 4u);
    EXPECT_TRUE(shown[0][3].checked);
    EXPECT_FALSE(shown[0][1].checked);
    const PendingAxisChanMenuWin expected{1, true, {"FSC", "SSC", "CD3", "CD4"}};
    EXPECT_EQ(gPendingAxisChanMenu.get(), std::optional(expected));

    setGraphPanelAxisChannelWin(5900);
    EXPECT_EQ(findGraphPanelWin(1)->xChan, 0);
    EXPECT_EQ(findGraphPanelWin(1)->yChan, std::optional<int64_t>(1));
}

TEST_F(GraphPanelMenusTest, ChannelMenuOfASampleWithoutKnownChannelsShowsNothing) {
    GraphPanelState& p = addPanel(1, 0, 1);
    p.fileId = "gone.fcs";
    beginAxisChanMenuWin(p, true, POINT{0, 0}, canvas);
    beginAxisKindMenuWin(p, true, POINT{0, 0}, canvas);
    EXPECT_TRUE(shownMenus().empty());
    EXPECT_FALSE(gPendingAxisChanMenu->has_value());
    EXPECT_FALSE(gPendingAxisKindMenu->has_value());
}

TEST_F(GraphPanelMenusTest, ChannelCommandsThatDoNotFitChangeNothing) {
    addPanel(1, 0, 1);
    const PendingAxisChanMenuWin menu{1, false, {"FSC-A", "SSC-A"}};
    for (const int64_t id : {5899, 5902, 6000, 0}) {
        gPendingAxisChanMenu = menu;
        setGraphPanelAxisChannelWin(id);
        EXPECT_FALSE(gPendingAxisChanMenu->has_value()) << id;
    }
    gPendingAxisChanMenu = PendingAxisChanMenuWin{8, false, {"FSC-A"}};
    setGraphPanelAxisChannelWin(5900);
    EXPECT_EQ(findGraphPanelWin(1)->yChan, std::optional<int64_t>(1));
    EXPECT_EQ(builds(), 0);

    setGraphPanelAxisChannelWin(5900);  // nothing pending
    EXPECT_EQ(findGraphPanelWin(1)->yChan, std::optional<int64_t>(1));
}

TEST_F(GraphPanelMenusTest, ScaleMenuOfTheScatterChannelWithoutWorkspaceChecksLinearAndChoosingLogStoresIt) {
    addPanel(1, 0, 2);
    ASSERT_FALSE(gFlowWs->has_value());
    choose(6001, [] { beginAxisKindMenuWin(*findGraphPanelWin(1), true, POINT{1, 2}, gWsHwnd); });
    EXPECT_EQ(shownMenus()[0], (std::vector<Entry>{{"Linear", 6000, true},
                                                   {"Log", 6001, false},
                                                   {"Biexponential", 6002, false}}));
    ASSERT_TRUE(gFlowWs->has_value());
    EXPECT_EQ((*gFlowWs)->axisTrans, (std::map<std::string, std::string>{{"FSC", "log"}}));
    EXPECT_TRUE(gWsDirty.get());
    EXPECT_EQ(builds(), 1);
    EXPECT_TRUE(hasPlot(1));
    EXPECT_FALSE(gPendingAxisKindMenu->has_value());
}

TEST_F(GraphPanelMenusTest, ScaleMenuChecksTheStoredScaleOfTheYAxisChannel) {
    addPanel(1, 0, 3);
    shell_test::flowFileOf("a.fcs");
    (*gFlowWs)->axisTrans["CD4"] = "biex";
    beginAxisKindMenuWin(*findGraphPanelWin(1), false, POINT{0, 0}, canvas);
    const auto shown = shownMenus();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0][2], (Entry{"Biexponential", 6002, true}));
    EXPECT_FALSE(shown[0][0].checked);
    EXPECT_EQ(gPendingAxisKindMenu.get(), std::optional(PendingAxisKindMenuWin{1, false, "CD4"}));
}

TEST_F(GraphPanelMenusTest, ScaleMenuForAnAxisChannelOutsideTheSampleShowsNothing) {
    addPanel(1, 4, 1);
    beginAxisKindMenuWin(*findGraphPanelWin(1), true, POINT{0, 0}, canvas);
    EXPECT_TRUE(shownMenus().empty());
    EXPECT_FALSE(gPendingAxisKindMenu->has_value());
}

TEST_F(GraphPanelMenusTest, ScaleTakesOnly6000To6002AndAlwaysClearsThePendingMenu) {
    addPanel(1, 0, 1);
    const PendingAxisKindMenuWin menu{1, true, "CD3"};
    for (const int64_t id : {5999, 6003, 5700, -1}) {
        gPendingAxisKindMenu = menu;
        setGraphPanelAxisScaleWin(id);
        EXPECT_FALSE(gPendingAxisKindMenu->has_value()) << id;
    }
    EXPECT_FALSE(gFlowWs->has_value());
    EXPECT_FALSE(gWsDirty.get());

    const std::vector<std::pair<int64_t, std::string>> fits = {{6000, "linear"}, {6001, "log"}, {6002, "biex"}};
    for (const auto& [id, scale] : fits) {
        gPendingAxisKindMenu = menu;
        setGraphPanelAxisScaleWin(id);
        EXPECT_EQ((*gFlowWs)->axisTrans.at("CD3"), scale) << id;
    }
    EXPECT_EQ(builds(), 3);

    setGraphPanelAxisScaleWin(6000);  // nothing pending
    EXPECT_EQ((*gFlowWs)->axisTrans.at("CD3"), "biex");
}

TEST_F(GraphPanelMenusTest, ChoicesForAPanelClosedWhileItsMenuWasOpenChangeNothing) {
    addPanel(1, 0, 1);
    beginGraphPanelDropdownWin(1, "gtype", POINT{0, 0});
    beginAxisChanMenuWin(*findGraphPanelWin(1), true, POINT{0, 0}, canvas);
    beginAxisKindMenuWin(*findGraphPanelWin(1), true, POINT{0, 0}, canvas);
    closeGraphPanelWin(1);
    addPanel(2, 0, 1);

    setGraphPanelTypeWin(4);
    setGraphPanelAxisChannelWin(5902);
    setGraphPanelAxisScaleWin(6002);
    EXPECT_EQ(findGraphPanelWin(2)->graphType, "pseudo");
    EXPECT_EQ(findGraphPanelWin(2)->xChan, 0);
    EXPECT_FALSE(gFlowWs->has_value());
    EXPECT_FALSE(gWsDirty.get());
    EXPECT_EQ(builds(), 0);
}

}  // namespace
