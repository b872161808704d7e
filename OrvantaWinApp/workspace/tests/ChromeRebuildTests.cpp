// The workspace chrome as the shell rebuilds it from the document: what it
// hands the builder, what it writes back, the tile it makes, the redraws of
// the group bar alone, and the embedded layout window over the desk.

#include <gtest/gtest.h>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"
#include "renderer/GroupBar.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/ChromeTestSupport.h"

namespace {

using shell_test::WithSoftwareBackend;

class ChromeRebuildTest : public WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        gWsW = 1200;
        gWsH = 800;
    }
    // Enough groups with long names that the bar scrolls in a 340-wide panel.
    static void manyGroups() {
        for (int i = 0; i < 8; ++i) {
            gGroups->push_back(WsGroup{"Treatment group " + std::to_string(i), {"a.fcs"}, std::nullopt});
            gGroupNames->push_back(gGroups->back().name);
        }
        *gSampleNames = {"a.fcs", "b.fcs"};
        *gGateTreeRows = {sampleRow("a.fcs"), sampleRow("b.fcs")};
    }
    // The chrome the builder gives for the document with these inputs.
    static WorkspaceChrome direct(bool allChecked, bool canUndo, bool reveal, std::optional<int64_t> hovered,
                                  bool hideDeskHints = false) {
        std::vector<int64_t> counts;
        for (const WsGroup& g : *gGroups) counts.push_back(static_cast<int64_t>(g.fileNames.size()));
        return buildWorkspaceChrome(gWsW, gWsH, gSystemDpi, gAnnotGlyphAtlas.get(), gGroupNames, gActiveGroup,
                                    gGateTreeRows, gTreeSelectedRows, hideDeskHints, gCheckedSamples, counts, allChecked,
                                    gGroupBarScrollX, reveal, gPanelW, gSortOrder, gSortReverse, gTreeScrollY, canUndo,
                                    gGroupRenameIndex, FieldLiveState{}, hovered, gFileListVisible);
    }
};

TEST_F(ChromeRebuildTest, TheDocumentReachesTheBuilderAndTheTileHoldsItsLists) {
    manyGroups();
    gActiveGroup = 6;
    // Check marks on every sample, and one undo step.
    *gCheckedSamples = {"a.fcs", "b.fcs"};
    gWsUndoLedger->pushFileOp(FileOpSnapshotWin{});
    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    const WorkspaceChrome expected = direct(true, true, true, std::nullopt);
    gAnnotGlyphAtlas = nullptr;
    buildChrome(true);
    ASSERT_EQ(gAnnotGlyphAtlas, sharedAnnotGlyphAtlas(gBackend)) << "taken from the backend";
    EXPECT_EQ(gChrome->geom, expected.geom);
    EXPECT_EQ(gChrome->glyph, expected.glyph);
    EXPECT_EQ(gChrome->hits, expected.hits);
    EXPECT_FALSE(expected.glyph.empty());
    // The active pill was centred and that scroll is kept for the next build.
    EXPECT_GT(gGroupBarScrollX.get(), 0);
    EXPECT_EQ(gGroupBarScrollX.get(), expected.groupBarScrollX);

    ASSERT_TRUE(gChromeTile->has_value());
    const ChromeTile& tile = **gChromeTile;
    EXPECT_EQ(tile.data.plotArea, (PlotGPUData::Area{0, 0, 1200, 800}));
    EXPECT_EQ(tile.data.tileSize, (PlotGPUData::Size{1200, 800}));
    EXPECT_EQ(tile.data.frameGeomVertexCount, static_cast<int64_t>(expected.geom.size()));
    EXPECT_EQ(tile.labels.glyphCount, static_cast<int64_t>(expected.glyph.size()));
    EXPECT_TRUE(tile.data.frameGeomBuffer && tile.labels.glyphBuf);
    EXPECT_EQ(tile.labels.atlas, gAnnotGlyphAtlas);

    // One sample unchecked, nothing to undo: both reach the builder.
    *gCheckedSamples = {"a.fcs"};
    gWsUndoLedger->clearAll();
    const WorkspaceChrome changed = direct(false, false, false, std::nullopt);
    buildChrome(false);
    EXPECT_EQ(gChrome->geom, changed.geom);
    EXPECT_EQ(gChrome->hits, changed.hits);
}

TEST_F(ChromeRebuildTest, ThePillBeingRenamedShowsTheFieldsLiveText) {
    platform::HeadlessDriver driver;
    manyGroups();
    const HWND field = CreateWindowExW(0, u"EDIT", u"Renamed", WS_POPUP | WS_VISIBLE, 0, 0, 100, 20, nullptr, nullptr,
                                       nullptr, nullptr);
    SendMessageW(field, EM_SETSEL, 0, 3);
    gGroupRenameHwnd = field;
    gGroupRenameIndex = 0;
    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    const WorkspaceChrome typed = buildWorkspaceChrome(
        gWsW, gWsH, gSystemDpi, gAnnotGlyphAtlas.get(), gGroupNames, gActiveGroup, gGateTreeRows, gTreeSelectedRows,
        false, gCheckedSamples, std::vector<int64_t>(8, 1), false, 0, false, gPanelW, gSortOrder, gSortReverse, 0,
        false, 0, FieldLiveState{"Renamed", true, 3, 0, 3}, std::nullopt, true);
    ASSERT_NE(typed.glyph, direct(false, false, false, std::nullopt).glyph);
    buildChrome(false);
    EXPECT_EQ(gChrome->glyph, typed.glyph);
    EXPECT_EQ(gChrome->geom, typed.geom);
}

TEST_F(ChromeRebuildTest, TheDeskHintsGoWhileAPlotIsOpenAndComeBackWithoutOne) {
    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    const WorkspaceChrome withHints = direct(false, false, false, std::nullopt);
    const WorkspaceChrome withoutHints = direct(false, false, false, std::nullopt, true);
    ASSERT_LT(withoutHints.glyph.size(), withHints.glyph.size());
    gGraphPanels->push_back(GraphPanelState{});
    buildChrome(false);
    EXPECT_EQ(gChrome->glyph, withoutHints.glyph);
    gGraphPanels->clear();
    buildChrome(false);
    EXPECT_EQ(gChrome->glyph, withHints.glyph);
}


TEST_F(ChromeRebuildTest, NoSamplesAreNeverAllChecked) {
    *gGroups = {WsGroup{"G", {}, std::nullopt}};
    *gGroupNames = {"G"};
    const WorkspaceChrome expected = direct(false, false, false, std::nullopt);
    ASSERT_NE(expected.geom, direct(true, false, false, std::nullopt).geom) << "the select-all box shows its state";
    buildChrome(false);
    EXPECT_EQ(gChrome->geom, expected.geom);
}

TEST_F(ChromeRebuildTest, AScrollPastTheEndComesBackClamped) {
    manyGroups();
    gGroupBarScrollX = 1e6f;
    gTreeScrollY = 1e6f;
    buildChrome(false);
    EXPECT_LT(gGroupBarScrollX.get(), 1e6f);
    EXPECT_GT(gGroupBarScrollX.get(), 0);
    EXPECT_EQ(gGroupBarScrollX.get(), gChrome->groupBarScrollX);
    EXPECT_EQ(gTreeScrollY.get(), 0) << "two rows do not scroll";
    // The next build starts from the clamped value and keeps it.
    const float kept = gGroupBarScrollX;
    buildChrome(false);
    EXPECT_EQ(gGroupBarScrollX.get(), kept);
}

TEST_F(ChromeRebuildTest, WithoutBackendOrAreaThereIsNoTileAndNothingElseChanges) {
    manyGroups();
    buildChrome(false);
    const WorkspaceChrome before = gChrome;
    gGroupBarScrollX = 25;
    gTreeScrollY = 7;
    for (const int variant : {0, 1, 2}) {
        if (variant == 0) gWsW = 0;  // minimised
        if (variant == 1) gWsH = 0;
        if (variant == 2) gBackend = nullptr;
        buildChrome(true);
        EXPECT_FALSE(gChromeTile->has_value()) << variant;
        EXPECT_EQ(gChrome->geom, before.geom) << variant;
        EXPECT_EQ(gGroupBarScrollX.get(), 25) << variant;
        EXPECT_EQ(gTreeScrollY.get(), 7) << variant;
        gWsW = 1200;
        gWsH = 800;
    }
}

TEST_F(ChromeRebuildTest, ScrollingTheBarAloneMatchesAFullRebuild) {
    manyGroups();
    buildChrome(false);
    const WorkspaceChrome first = gChrome;
    gGroupBarScrollX = 1e6f;
    updateGroupBarScrollOnly();
    const WorkspaceChrome fast = gChrome;
    EXPECT_LT(gGroupBarScrollX.get(), 1e6f);
    EXPECT_EQ(fast.groupBarScrollX, gGroupBarScrollX.get());
    EXPECT_NE(fast.groupBarScrollThumbX, first.groupBarScrollThumbX);
    // Outside the bar nothing moved.
    EXPECT_EQ(part(fast.geom, {0, fast.groupBarGeomRange.lowerBound}),
              part(first.geom, {0, first.groupBarGeomRange.lowerBound}));
    EXPECT_EQ(part(fast.geom, {fast.groupBarGeomRange.upperBound, fast.geom.size()}),
              part(first.geom, {first.groupBarGeomRange.upperBound, first.geom.size()}));

    const float scrolled = gGroupBarScrollX;
    buildChrome(false);
    EXPECT_EQ(gGroupBarScrollX.get(), scrolled);
    EXPECT_EQ(fast.hits, gChrome->hits);
    EXPECT_EQ(fast.geom, gChrome->geom);
    EXPECT_EQ(fast.glyph, gChrome->glyph);
    EXPECT_EQ(fast.groupBarScrollThumbX, gChrome->groupBarScrollThumbX);
    ASSERT_TRUE(gChromeTile->has_value());
    EXPECT_EQ((*gChromeTile)->data.frameGeomVertexCount, static_cast<int64_t>(fast.geom.size()));
}

TEST_F(ChromeRebuildTest, WithoutAChromeTileEveryRedrawOfTheBarBuildsItAll) {
    manyGroups();
    for (const int variant : {0, 1, 2}) {
        gChromeTile = std::nullopt;
        gChrome = WorkspaceChrome{};
        if (variant == 0) updateGroupBarScrollOnly();
        if (variant == 1) updateGroupBarDropHoverOnly();
        if (variant == 2) updateGroupBarPillDragOnly({0, 1, 2, 3, 4, 5, 6, 7});
        EXPECT_TRUE(gChromeTile->has_value()) << variant;
        EXPECT_EQ(gChrome->geom, direct(false, false, false, std::nullopt).geom) << variant;
    }
}

TEST_F(ChromeRebuildTest, DropHoverAndPillDragRedrawOnlyTheBarAndKeepItsMetrics) {
    manyGroups();
    buildChrome(false);
    const WorkspaceChrome first = gChrome;
    std::vector<int64_t> counts(8, 1);

    gCrossWinDragHoverGroupIdx = 2;
    updateGroupBarDropHoverOnly();
    const GroupBarBuildResult hover =
        buildGroupBarChrome(gAnnotGlyphAtlas.get(), gSystemDpi, first.menuH, first.panelW, gGroupNames, gActiveGroup,
                            counts, gGroupBarScrollX, false, -1, FieldLiveState{}, 2, std::nullopt, std::nullopt, 0);
    EXPECT_EQ(part(gChrome->geom, gChrome->groupBarGeomRange), hover.geom);
    EXPECT_NE(hover.geom, part(first.geom, first.groupBarGeomRange)) << "the drop target is marked";

    gGroupPillDragging = true;
    gGroupPillDragPendingIndex = 1;
    gGroupPillDragCurrentMouseX = 120;
    gGroupPillDragGrabOffsetX = 20;
    const std::vector<int64_t> order = {1, 0, 2, 3, 4, 5, 6, 7};
    updateGroupBarPillDragOnly(order);
    const GroupBarBuildResult drag =
        buildGroupBarChrome(gAnnotGlyphAtlas.get(), gSystemDpi, first.menuH, first.panelW, gGroupNames, gActiveGroup,
                            counts, gGroupBarScrollX, false, -1, FieldLiveState{}, std::nullopt, order, 1, 100);
    EXPECT_EQ(part(gChrome->geom, gChrome->groupBarGeomRange), drag.geom);
    EXPECT_EQ(part(gChrome->hits, gChrome->groupBarHitsRange), drag.hits);
    EXPECT_EQ(part(gChrome->glyph, gChrome->groupBarGlyphRange), drag.glyph);
    // Without a drag in progress no pill follows the pointer.
    gGroupPillDragging = false;
    updateGroupBarPillDragOnly(order);
    const GroupBarBuildResult still =
        buildGroupBarChrome(gAnnotGlyphAtlas.get(), gSystemDpi, first.menuH, first.panelW, gGroupNames, gActiveGroup,
                            counts, gGroupBarScrollX, false, -1, FieldLiveState{}, std::nullopt, order, std::nullopt,
                            100);
    EXPECT_EQ(part(gChrome->geom, gChrome->groupBarGeomRange), still.geom);
    // Metrics stay those of the last full build or scroll.
    EXPECT_EQ(gChrome->groupBarScrollThumbX, first.groupBarScrollThumbX);
    EXPECT_EQ(gChrome->groupBarContentW, first.groupBarContentW);
}

class EmbeddedLayoutTest : public WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        canvas = shell_test::createPlainWindow(u"EmbedHost", u"ws", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1400, 900);
        layout = CreateWindowExW(0, u"EmbedHost", u"layout", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, canvas, nullptr,
                                 nullptr, nullptr);
        gWsHwnd = canvas;
        gLayoutHwnd = layout;
    }
    void TearDown() override {
        WithSoftwareBackend::TearDown();
        gSingleWindowMode = true;
    }
    // The toolbar the builder gives for the document and these texts.
    static LayoutChrome directToolbar(const std::string& paper, const std::vector<std::string>& groups,
                                      const std::string& info) {
        return buildLayoutToolbarChrome(gSwapW, gSwapH, gSystemDpi, gAnnotGlyphAtlas.get(), gLayoutNames, gCurLayout,
                                        gLayoutToolMode, layoutToolbarStateFromSelectionWin(), groups,
                                        gBatchGroupIndex, gBatchOrder, gBatchCount, paper, gFileListVisible, info,
                                        std::string(), std::string());
    }
    RECT childRect() const {
        RECT r{};
        GetWindowRect(layout, &r);
        POINT p{r.left, r.top};
        ScreenToClient(canvas, &p);
        return RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
    }
    platform::HeadlessDriver driver;
    HWND canvas = nullptr;
    HWND layout = nullptr;
};

TEST_F(EmbeddedLayoutTest, TheLayoutWindowCoversTheDeskBelowTheTopStrip) {
    gWsH = 900;
    gChrome->deskX = 341.7f;
    gChrome->menuH = 42;
    gChrome->deskW = 1058.9f;
    syncEmbeddedLayoutChildRect();
    EXPECT_EQ(childRect().left, 341);
    EXPECT_EQ(childRect().top, 42);
    EXPECT_EQ(childRect().right - childRect().left, 1058);
    EXPECT_EQ(childRect().bottom - childRect().top, 858);

    // A canvas shorter than the strip, or a desk of no width, still leaves one pixel.
    gWsH = 30;
    gChrome->deskW = 0;
    syncEmbeddedLayoutChildRect();
    EXPECT_EQ(childRect().bottom - childRect().top, 1);
    EXPECT_EQ(childRect().right - childRect().left, 1);
}

TEST_F(EmbeddedLayoutTest, ATopLevelLayoutWindowOrTwoWindowModeIsLeftAlone) {
    gWsH = 900;
    gChrome->deskX = 300;
    gChrome->deskW = 500;
    gSingleWindowMode = false;
    syncEmbeddedLayoutChildRect();
    EXPECT_EQ(childRect().left, 5);
    gSingleWindowMode = true;
    const HWND topLevel = CreateWindowExW(0, u"EmbedHost", u"top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 7, 8, 100, 100,
                                          nullptr, nullptr, nullptr, nullptr);
    gLayoutHwnd = topLevel;
    syncEmbeddedLayoutChildRect();
    RECT r{};
    GetWindowRect(topLevel, &r);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.right - r.left, 100);
}

TEST_F(EmbeddedLayoutTest, TheLayoutToolbarWithoutADocumentShowsTheDefaultSheetAndAllSamples) {
    gSwapW = 1100;
    gSwapH = 800;
    *gLayoutNames = {"Layout 1"};
    gGroups->push_back(WsGroup{"Control", {}, std::nullopt});
    gGroups->push_back(WsGroup{"Treated", {}, std::nullopt});
    gBatchGroupIndex = 2;  // the toolbar names the chosen group
    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    const LayoutChrome expected = directToolbar("794x1123", {"All Samples", "Control", "Treated"}, "");
    ASSERT_NE(expected.glyph, directToolbar("794x1123", {"All Samples"}, "").glyph) << "the group choice shows";
    const int line = __LINE__ + 1;
    buildLayoutChromeTile();
    EXPECT_EQ(gLayoutChromeCallSite, "ChromeRebuildTests.cpp:" + std::to_string(line));
    EXPECT_EQ(gLayoutChrome->geom, expected.geom);
    EXPECT_EQ(gLayoutChrome->glyph, expected.glyph);
    EXPECT_EQ(gLayoutChrome->hits, expected.hits);
    EXPECT_EQ(gLayoutChrome->contentTop, expected.contentTop);
    ASSERT_TRUE(gLayoutChromeTile->has_value());
    EXPECT_EQ((*gLayoutChromeTile)->data.tileSize, (PlotGPUData::Size{1100, 800}));
    EXPECT_EQ((*gLayoutChromeTile)->data.frameGeomVertexCount, static_cast<int64_t>(expected.geom.size()));
    EXPECT_EQ((*gLayoutChromeTile)->labels.glyphCount, static_cast<int64_t>(expected.glyph.size()));
}

TEST_F(EmbeddedLayoutTest, TheLayoutToolbarShowsThePaperAndTheSelectionOfTheActiveLayout) {
    gSwapW = 1100;
    gSwapH = 800;
    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    Layout withPaper, without;
    withPaper.paper = "1123x794";
    for (const auto& [layout, paper] : {std::pair{withPaper, std::string("1123x794")}, std::pair{without, std::string("794x1123")}}) {
        gLayoutDoc = LayoutDoc::make({layout}, 0);
        *gLayoutNames = {"Layout 1"};
        const LayoutChrome expected = directToolbar(paper, {"All Samples"}, "");
        buildLayoutChromeTile();
        EXPECT_EQ(gLayoutChrome->glyph, expected.glyph) << paper;
        EXPECT_EQ(gLayoutChrome->geom, expected.geom) << paper;
    }
    // The selection's line reaches the toolbar as the document words it.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    Annotation box;
    box.id = "r1";
    box.type = "rect";
    box.x = 10;
    box.y = 10;
    box.w = 40;
    box.h = 30;
    doc->insertAnnotations({box}, false, true, true);
    const LayoutDoc::SelectionInfoLines info = doc->selectionInfoLines();
    ASSERT_FALSE(info.main.empty());
    const LayoutChrome expected =
        buildLayoutToolbarChrome(gSwapW, gSwapH, gSystemDpi, gAnnotGlyphAtlas.get(), gLayoutNames, gCurLayout,
                                 gLayoutToolMode, layoutToolbarStateFromSelectionWin(), {"All Samples"},
                                 gBatchGroupIndex, gBatchOrder, gBatchCount, "794x1123", gFileListVisible, info.main,
                                 info.stroke.value_or(""), info.fill.value_or(""));
    buildLayoutChromeTile();
    EXPECT_EQ(gLayoutChrome->glyph, expected.glyph);
}

// A layout window drawn before any workspace chrome (the self-test) still
// shows the texts of its buttons, fields and tabs.
TEST_F(EmbeddedLayoutTest, TheLayoutToolbarTakesTheAtlasWhenNoWorkspaceChromeWasBuilt) {
    gSwapW = 1100;
    gSwapH = 800;
    *gLayoutNames = {"Layout 1"};
    gAnnotGlyphAtlas = nullptr;
    buildLayoutChromeTile();
    EXPECT_EQ(gAnnotGlyphAtlas, sharedAnnotGlyphAtlas(gBackend));
    EXPECT_FALSE(gLayoutChrome->glyph.empty());
    const LayoutChrome expected = directToolbar("794x1123", {"All Samples"}, "");
    EXPECT_EQ(gLayoutChrome->glyph, expected.glyph);
    ASSERT_TRUE(gLayoutChromeTile->has_value());
    EXPECT_EQ((*gLayoutChromeTile)->labels.atlas, sharedAnnotGlyphAtlas(gBackend));
}

TEST_F(EmbeddedLayoutTest, NoLayoutToolbarTileWithoutBackendOrArea) {
    gSwapW = 1100;
    gSwapH = 800;
    buildLayoutChromeTile();
    ASSERT_TRUE(gLayoutChromeTile->has_value());
    gSwapH = 0;
    buildLayoutChromeTile();
    EXPECT_FALSE(gLayoutChromeTile->has_value());
    gSwapH = 800;
    gBackend = nullptr;
    buildLayoutChromeTile();
    EXPECT_FALSE(gLayoutChromeTile->has_value());
}

TEST_F(EmbeddedLayoutTest, ShowingAndHidingTheEmbeddedLayoutWindow) {
    gWsW = 1400;
    gWsH = 900;
    gSwapW = 1000;
    gSwapH = 800;
    ShowWindow(layout, SW_HIDE);
    SetFocus(canvas);
    showLayoutWindow();
    EXPECT_TRUE(gLayoutVisible.get());
    EXPECT_TRUE(IsWindowVisible(layout));
    EXPECT_EQ(GetFocus(), layout);
    // The default page and both chromes came with it, the window over the desk.
    EXPECT_EQ(gSheetW.get(), 794.0f);
    EXPECT_TRUE(gLayoutDoc.get());
    EXPECT_TRUE(gChromeTile->has_value() && gLayoutChromeTile->has_value());
    EXPECT_EQ(childRect().left, static_cast<int>(gChrome->deskX));
    EXPECT_EQ(childRect().bottom - childRect().top, 900 - static_cast<int>(gChrome->menuH));

    hideEmbeddedLayoutWin();
    EXPECT_FALSE(gLayoutVisible.get());
    EXPECT_FALSE(IsWindowVisible(layout));
    EXPECT_EQ(GetFocus(), canvas);

    toggleLayoutWindowWin();
    EXPECT_TRUE(gLayoutVisible.get() && IsWindowVisible(layout));
    toggleLayoutWindowWin();
    EXPECT_FALSE(gLayoutVisible.get() || IsWindowVisible(layout));
}

TEST_F(EmbeddedLayoutTest, ATopLevelLayoutWindowIsShownButNeverHiddenByTheEmbeddedRules) {
    gSwapW = 1000;
    gSwapH = 800;
    const HWND topLevel = CreateWindowExW(0, u"EmbedHost", u"top", WS_OVERLAPPEDWINDOW, 7, 8, 100, 100, nullptr,
                                          nullptr, nullptr, nullptr);
    gLayoutHwnd = topLevel;
    showLayoutWindow();
    EXPECT_TRUE(IsWindowVisible(topLevel));
    EXPECT_EQ(GetForegroundWindow(), topLevel);
    hideEmbeddedLayoutWin();
    EXPECT_TRUE(IsWindowVisible(topLevel));
    EXPECT_TRUE(gLayoutVisible.get());
    // Without a layout window nothing happens at all.
    gLayoutHwnd = nullptr;
    gLayoutVisible = false;
    showLayoutWindow();
    EXPECT_FALSE(gLayoutVisible.get());
}

TEST_F(EmbeddedLayoutTest, TogglingTheFileListRelaysBothSurfaces) {
    gWsW = 1400;
    gWsH = 900;
    gSwapW = 1000;
    gSwapH = 800;
    buildChrome(false);
    const float deskWithList = gChrome->deskX;
    syncEmbeddedLayoutChildRect();
    toggleFileListWin();
    EXPECT_FALSE(gFileListVisible.get());
    EXPECT_LT(gChrome->deskX, deskWithList);
    EXPECT_EQ(childRect().left, static_cast<int>(gChrome->deskX));
    ASSERT_TRUE(gLayoutChromeTile->has_value());
    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    EXPECT_EQ(gLayoutChrome->geom, directToolbar("794x1123", {"All Samples"}, "").geom);
    toggleFileListWin();
    EXPECT_TRUE(gFileListVisible.get());
    EXPECT_EQ(gChrome->deskX, deskWithList);
}

// Under the layout shown inside the workspace window the desk's hints would
// show through where the layout draws nothing (its margin round the page).
TEST_F(EmbeddedLayoutTest, TheDeskHintsGoWhileTheLayoutIsShownInsideTheWindow) {
    gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    gWsW = 1400;
    gWsH = 900;
    gSingleWindowMode = true;
    gLayoutVisible = false;
    buildChrome(false);
    const size_t withHints = gChrome->glyph.size();
    gLayoutVisible = true;
    buildChrome(false);
    EXPECT_LT(gChrome->glyph.size(), withHints);
    // A layout window of its own covers nothing of the desk.
    gSingleWindowMode = false;
    buildChrome(false);
    EXPECT_EQ(gChrome->glyph.size(), withHints);
    gLayoutVisible = false;
}

}  // namespace
