/*
 * Exercises the state behind the compensation editor: document defaults, display names, the chrome
 * and its hit areas, the footer, the number fields, and the window's size and title. Most tests
 * fill the shared gComp state with setSmallMatrix, set a window size, call
 * rebuildCompEditorChromeWin and read the layout, tiles or field windows back from that same
 * state. Nothing rebuilds by itself, so a test that changes the matrix, selection, hidden channels
 * or size has to rebuild before it looks at the layout again. Tests that need real windows open
 * one with openCompWindow and destroy it themselves.
 */
#include "OrvantaWinApp/compensation/CompEditorState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"
#include "renderer/CompEditorLayout.h"

namespace {

// Three editable channels (CD3, CD4, CD8) behind a scatter channel; the
// matrix is 3 × 3 over their short names.
void setSmallMatrix() {
    // FSC-A takes channel index 0, so each matrix index here is one below its channel index: CD4-A
    // is matrix index 1 and channel 2. Mixing up the two kinds of index therefore shows in the
    // results.
    gCompChans = std::vector<FCSChannel>{FCSChannel(0, "FSC-A", "", 32, 1024), FCSChannel(1, "CD3-A", "", 32, 1024),
                                         FCSChannel(2, "CD4-A", "", 32, 1024, "A-CD4-Alpha"),
                                         FCSChannel(3, "CD8", "", 32, 1024)};
    gCompSpillNames = docfield::Strings{"CD3-A", "CD4-A", "CD8"};
    // The mirrored entries differ (0.125 against -0.0125, 0.5 against 0.25), so a swap of row and
    // column cannot pass unnoticed.
    gCompMat = docfield::Matrix{{1, 0.125, 0}, {-0.0125, 1, 0.5}, {0, 0.25, 1}};
    // Derived from the channels and the matrix names, so both must be set before this line.
    gCompFluor = CompMath::compensatableChannels(gCompChans, gCompSpillNames);
    gCompFileId = std::string("Ref Tube.FCS");
}

// Keeps the order of the layout's hits, so comparing the result with a list checks the order as
// well as the ids.
std::vector<std::string> hitIds(const CompEditorLayout& layout, const std::string& prefix) {
    std::vector<std::string> ids;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    for (const UIHit& h : layout.hits)
        if (h.id.rfind(prefix, 0) == 0) ids.push_back(h.id);
    return ids;
}

std::string windowText(HWND hwnd) {
    char16_t buf[256] = {};
    GetWindowTextW(hwnd, buf, 256);
    return base::utf16ToUtf8(buf);
}

// A stand-in for the compensation window of the current document.
HWND openCompWindow() {
    // The style has no WS_VISIBLE, so the window starts hidden; the title test relies on that to
    // see it being shown.
    const HWND hwnd = shell_test::createPlainWindow(u"CompEditorStateTest", u"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                                    0, 0, 300, 200);
    gCompHwnd = hwnd;
    return hwnd;
}

// Reads the control's own style bit. IsWindowVisible would also need the parent to be visible, and
// the field tests keep their parent window hidden.
bool shown(int64_t id) { return (GetWindowLongPtrW(gFieldHwnds->at(id), GWL_STYLE) & WS_VISIBLE) != 0; }

// Runs the tests in Japanese whatever the machine's language, because the footer title is compared
// with Japanese text.
class CompEditorStateTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
        WithSoftwareBackend::SetUp();
    }
    void TearDown() override {
        WithSoftwareBackend::TearDown();
        // The forced language is dropped before the localization is reset, so later tests in the
        // same process do not inherit Japanese.
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
    }
};

}  // namespace

TEST(CompEditorStateDefaultsTest, ANewDocumentStartsWithAnEmptyEditor) {
    DocumentState doc;
    EXPECT_EQ(doc.gCompSnapshots.cap(), 30);
    EXPECT_TRUE(doc.gCompSnapshots.undoStack.empty());
    EXPECT_EQ(doc.gCompLayout, CompEditorLayout::init());
    // One expectation covers four tiles: the combined condition is false only when none of them
    // exists.
    EXPECT_FALSE(doc.gCompChromeTile || doc.gCompRowHeadTile || doc.gCompColHeadTile || doc.gCompCellFrameTile);
    EXPECT_TRUE(doc.gCompPop.empty() && doc.gCompFluor.empty() && doc.gCompVals.empty());
    EXPECT_TRUE(doc.gCompCellCache.empty() && doc.gCompCellLabelCache.empty());
    EXPECT_FALSE(doc.gCompSelectedCell || doc.gCompDragCell || doc.gCompDragDir || doc.gCompFooterSliderDrag);
    EXPECT_FALSE(doc.gCompPopId || doc.gCompPresetListPanel);
    EXPECT_EQ(doc.gCompRedScale, 0.5);
    // Zero stands for no field being typed in; the field test below ends its typing by setting it
    // back to 0.
    EXPECT_EQ(doc.gCompFieldEditingId, 0);
    EXPECT_EQ(doc.gCompLastGridW, 0);
    EXPECT_FALSE(doc.gCompDataLoaded || doc.gCompVisible || doc.gCompDragPushed || doc.gCompNumberPushPending);
}

// The suffix matches in either case but only at the end of the name, so "a.fcs.txt" keeps its
// inner ".fcs".
TEST(CompEditorStateDefaultsTest, TheDisplayNameDropsOnlyAFinalSampleSuffix) {
    EXPECT_EQ(sampleDisplayName("Tube 1.fcs"), "Tube 1");
    EXPECT_EQ(sampleDisplayName("Tube 1.LMD"), "Tube 1");
    EXPECT_EQ(sampleDisplayName("a.fcs.txt"), "a.fcs.txt");
    EXPECT_EQ(sampleDisplayName(""), "");
}

TEST_F(CompEditorStateTest, TheChromeOfASmallMatrixHasItsCellsHeadsAndSelectors) {
    setSmallMatrix();
    // The chrome tile takes its size from these two values, so they have to be set before the
    // rebuild.
    gCompW = 900;
    gCompH = 640;
    rebuildCompEditorChromeWin();
    ASSERT_TRUE(gCompChromeTile->has_value());
    const ChromeTile& chrome = **gCompChromeTile;
    EXPECT_EQ(chrome.data.tileSize.w, 900);
    EXPECT_EQ(chrome.data.tileSize.h, 640);
    EXPECT_GT(chrome.data.frameGeomVertexCount, 0);
    EXPECT_GT(chrome.labels.glyphCount, 0);
    EXPECT_NE(chrome.labels.atlas, nullptr);
    EXPECT_TRUE(gCompRowHeadTile->has_value() && gCompColHeadTile->has_value() && gCompCellFrameTile->has_value());

    const CompEditorLayout& layout = gCompLayout;
    const std::vector<std::string> cells = hitIds(layout, "comp:cell:");
    // Three channels give 9 pairs, less the 3 on the diagonal: 6 cells, row by row. The ids carry
    // matrix indices, not channel indices.
    EXPECT_EQ(cells, (std::vector<std::string>{"comp:cell:0:1", "comp:cell:0:2", "comp:cell:1:0", "comp:cell:1:2",
                                               "comp:cell:2:0", "comp:cell:2:1"}));
    EXPECT_EQ(hitIds(layout, "comp:filter:"),
              (std::vector<std::string>{"comp:filter:0", "comp:filter:1", "comp:filter:2"}));
    EXPECT_EQ(hitIds(layout, "comp:fileSel").size(), 1u);
    EXPECT_EQ(hitIds(layout, "comp:popSel").size(), 1u);
    EXPECT_EQ(gCompLastGridW.get(), layout.gridTotalW);
    EXPECT_EQ(gCompLastGridH.get(), layout.gridTotalH);
    EXPECT_GT(layout.gridTotalW, 0);

    // A hidden channel leaves the grid and its cells.
    gCompHiddenMi = std::set<int64_t>{1};
    rebuildCompEditorChromeWin();
    // Hiding index 1 removes its row and its column, which leaves two of the six cells. The others
    // keep their indices and are not renumbered.
    EXPECT_EQ(hitIds(gCompLayout, "comp:cell:"), (std::vector<std::string>{"comp:cell:0:2", "comp:cell:2:0"}));
}

TEST_F(CompEditorStateTest, NoBackendOrNoAreaClearsTheChromeTile) {
    setSmallMatrix();
    gCompW = 900;
    gCompH = 640;
    rebuildCompEditorChromeWin();
    ASSERT_TRUE(gCompChromeTile->has_value());
    // One zero side is enough. The tile built before must be dropped, not kept at its old size.
    gCompH = 0;
    rebuildCompEditorChromeWin();
    EXPECT_FALSE(gCompChromeTile->has_value());

    gCompH = 640;
    // Builds the tile again, so that the case without a backend also has something to clear.
    rebuildCompEditorChromeWin();
    const auto backend = gBackend;
    gBackend = nullptr;
    rebuildCompEditorChromeWin();
    EXPECT_FALSE(gCompChromeTile->has_value());
    gBackend = backend;
}

TEST_F(CompEditorStateTest, TheFooterNamesTheSelectedCellWithoutAreaSuffixes) {
    setSmallMatrix();
    gCompW = 900;
    gCompH = 640;
    rebuildCompEditorChromeWin();
    // With no cell selected the footer has no coefficient fields, and their boxes stay default
    // rectangles.
    EXPECT_EQ(gCompLayout->footerHFieldBox, CompRect{});

    // Row CD3-A (mi 0), column CD4-A (mi 1): H = mat[0][1], V = mat[1][0].
    gCompSelectedCell = CompCellRef{0, 1, 1, 2};
    rebuildCompEditorChromeWin();
    EXPECT_GT(gCompLayout->footerHFieldBox.w, 0);
    EXPECT_GT(gCompLayout->footerVFieldBox.w, 0);

    const std::optional<CompFooterUIState> footer = compFooterStateWin();
    ASSERT_TRUE(footer.has_value());
    // The name A-CD4-Alpha has "-A" in its middle and keeps it, while CD3-A loses its final "-A".
    EXPECT_EQ(footer->title, "微調整: CD3 ← A-CD4-Alpha（H: A-CD4-Alphaへの補正、V: CD3への補正）");
    // The footer state holds plain fractions; the number fields show the same values as
    // percentages.
    EXPECT_EQ(footer->hCoef, 0.125);
    EXPECT_EQ(footer->vCoef, -0.0125);
    EXPECT_EQ(footer->xName, "A-CD4-Alpha");
    EXPECT_EQ(footer->yName, "CD3");

    // A matrix shorter than its names: the selected cell reads 0 and still builds.
    gCompMat = docfield::Matrix{{1}};
    // Covers both ways of being too short: H needs a second entry in row 0, and V needs a row 1
    // that does not exist.
    EXPECT_EQ(compFooterStateWin()->hCoef, 0);
    EXPECT_EQ(compFooterStateWin()->vCoef, 0);
    rebuildCompEditorChromeWin();
    EXPECT_TRUE(gCompChromeTile->has_value());

    gCompSelectedCell = std::nullopt;
    EXPECT_FALSE(compFooterStateWin().has_value());
}

TEST_F(CompEditorStateTest, ChannelNamesLoseOnlyAFinalAreaSuffix) {
    setSmallMatrix();
    const std::vector<CompChanInfo> infos = compChannelInfosWin();
    // Each entry holds the matrix index, the channel index and the display name, in that order.
    EXPECT_EQ(infos, (std::vector<CompChanInfo>{{0, 1, "CD3"}, {1, 2, "A-CD4-Alpha"}, {2, 3, "CD8"}}));
}

TEST_F(CompEditorStateTest, TheFieldsFollowTheSelectionAndKeepTypedText) {
    setSmallMatrix();
    openCompWindow();
    createCompFieldControlsWin();
    ASSERT_EQ(gFieldHwnds->size(), 3u);
    const HWND h = gFieldHwnds->at(kCompHFieldId);
    createCompFieldControlsWin();  // a second call adds nothing
    EXPECT_EQ(gFieldHwnds->at(kCompHFieldId), h);

    gCompW = 900;
    gCompH = 640;
    gCompVisible = true;
    rebuildCompEditorChromeWin();
    EXPECT_FALSE(shown(kCompHFieldId));
    EXPECT_FALSE(shown(kCompVFieldId));
    EXPECT_TRUE(shown(kCompDotScaleFieldId));
    EXPECT_EQ(layoutFieldTextWin(kCompDotScaleFieldId).value_or(""), "0.50");

    // This is the mirrored cell, with row CD4 and column CD3. H now reads mat[1][0] = -0.0125,
    // shown as -1.25, and V reads mat[0][1] = 0.125, shown as 12.50.
    gCompSelectedCell = CompCellRef{1, 2, 0, 1};
    rebuildCompEditorChromeWin();
    EXPECT_TRUE(shown(kCompHFieldId));
    EXPECT_TRUE(shown(kCompVFieldId));
    EXPECT_EQ(layoutFieldTextWin(kCompHFieldId).value_or(""), "-1.25");
    EXPECT_EQ(layoutFieldTextWin(kCompVFieldId).value_or(""), "12.50");
    RECT r{};
    GetWindowRect(h, &r);
    // The control takes its width from the layout's box, with the fraction of a pixel cut off.
    EXPECT_EQ(r.right - r.left, static_cast<LONG>(gCompLayout->footerHFieldBox.w));

    // Typing: the rebuild leaves every text as it is.
    SetWindowTextW(h, u"7.5");
    // While one field is being edited no field is refilled, so the dot size also keeps its old
    // text although its value is now 1.25.
    gCompFieldEditingId = kCompHFieldId;
    gCompRedScale = 1.25;
    rebuildCompEditorChromeWin();
    EXPECT_EQ(layoutFieldTextWin(kCompHFieldId).value_or(""), "7.5");
    EXPECT_EQ(layoutFieldTextWin(kCompDotScaleFieldId).value_or(""), "0.50");
    // Once typing ends the next rebuild writes the state back. The typed 7.5 was never applied, so
    // the matrix value returns.
    gCompFieldEditingId = 0;
    rebuildCompEditorChromeWin();
    EXPECT_EQ(layoutFieldTextWin(kCompHFieldId).value_or(""), "-1.25");
    EXPECT_EQ(layoutFieldTextWin(kCompDotScaleFieldId).value_or(""), "1.25");

    // Out-of-range indices read 0; a hidden window hides the dot size too.
    gCompMat = docfield::Matrix{{1}};
    gCompVisible = false;
    rebuildCompEditorChromeWin();
    EXPECT_EQ(layoutFieldTextWin(kCompHFieldId).value_or(""), "0.00");
    EXPECT_EQ(layoutFieldTextWin(kCompVFieldId).value_or(""), "0.00");
    EXPECT_FALSE(shown(kCompDotScaleFieldId));
    // Destroying the parent also destroys the three child fields.
    DestroyWindow(gCompHwnd);
}

TEST_F(CompEditorStateTest, PreferredSizeFollowsChannelsDpiAndScreen) {
    setSmallMatrix();
    struct Case {
        int64_t dpi;
        std::set<int64_t> hidden;
        int64_t monitorW, monitorH;
        int64_t width;
    };
    // Widths: 3 channels 3 × 160 + 48 = 528 → floor 700; at 144 dpi 792; no channels 400 × s.
    const std::vector<Case> cases = {
        {96, {}, 1920, 1080, 700},   {144, {}, 1920, 1080, 792}, {0, {}, 1920, 1080, 700},
        {144, {0, 1, 2}, 1920, 1080, 700}, {192, {}, 1920, 1080, 1056}, {192, {}, 1000, 1080, 900},
        {192, {}, 600, 1080, 700},
    };
    // At 192 dpi the width is 528 × 2 = 1056. A screen 1000 wide caps it at 90 %, which is 900; a
    // screen 600 wide would cap it at 540, but the floor of 700 wins. A dpi of 0 counts as 96.
    for (const Case& c : cases) {
        gCompHiddenMi = c.hidden;
        const auto [w, h] = compWindowPreferredSizeFor(c.dpi, c.monitorW, c.monitorH);
        // And never narrower than the top bar with its title, as far as 90 %
        // of the screen goes: its buttons stand side by side in either language.
        const auto bar = static_cast<int64_t>(std::ceil(compEditorTopBarWidth(c.dpi, true)));
        const int64_t least = std::min(bar, static_cast<int64_t>(0.9 * static_cast<double>(c.monitorW)));
        EXPECT_EQ(w, std::max(c.width, least)) << c.dpi << " " << c.monitorW;
        EXPECT_GE(h, 420);
        // The floor of 420 is stronger than the 80 % limit, so on a short screen the height may
        // exceed that share.
        EXPECT_LE(h, std::max<int64_t>(420, static_cast<int64_t>(0.8 * static_cast<double>(c.monitorH))));
    }
    // Heights grow with the dpi over a tall screen and stop at 80 % of a short one.
    gCompHiddenMi = std::set<int64_t>{};
    // A screen 4000 high puts the 80 % limit at 3200, leaving room for the height to grow with the
    // dpi.
    const int64_t h96 = compWindowPreferredSizeFor(96, 1920, 4000).second;
    const int64_t h144 = compWindowPreferredSizeFor(144, 1920, 4000).second;
    EXPECT_GT(h144, h96);
    // 80 % of 500 is 400, which lies below the floor, so 420 is used.
    EXPECT_EQ(compWindowPreferredSizeFor(144, 1920, 500).second, 420);
    const int64_t tall192 = compWindowPreferredSizeFor(192, 1920, 4000).second;
    // 80 % of 700 is 560; the smaller of that and the height wanted on a tall screen applies.
    EXPECT_EQ(compWindowPreferredSizeFor(192, 1920, 700).second, std::min<int64_t>(560, tall192));
}

TEST_F(CompEditorStateTest, FittingGivesTheClientAreaThePreferredSize) {
    setSmallMatrix();
    for (const int dpi : {96, 144}) {
        gSystemDpi = dpi;
        const HWND hwnd = openCompWindow();
        // Starts at a size that differs from the preferred one and at a corner away from 0, so the
        // test sees both the resize and the kept position.
        SetWindowPos(hwnd, nullptr, 40, 30, 300, 200, SWP_NOZORDER);
        fitCompWindowSizeWin();
        RECT client{}, window{};
        GetClientRect(hwnd, &client);
        GetWindowRect(hwnd, &window);
        const auto [w, h] = compWindowPreferredSizeWin();
        // The preferred size is meant for the client area; the outer window is larger by its frame
        // and title bar.
        EXPECT_EQ(client.right - client.left, w) << dpi;
        EXPECT_EQ(client.bottom - client.top, h) << dpi;
        EXPECT_EQ(window.left, 40);
        EXPECT_EQ(window.top, 30);
        DestroyWindow(hwnd);
    }
    // The dpi is shared state, so it goes back to 96 for the tests that follow.
    gSystemDpi = 96;
}

TEST_F(CompEditorStateTest, TheTitleNamesTheReferenceAndShowsTheWindow) {
    setSmallMatrix();
    setCompWindowTitleWin();  // no window: nothing
    EXPECT_FALSE(gCompVisible.get());
    const HWND hwnd = openCompWindow();
    setCompWindowTitleWin();
    EXPECT_TRUE(gCompVisible.get());
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // The title uses the display name, so the upper-case ".FCS" of the reference is gone.
    EXPECT_EQ(windowText(hwnd), "Orvanta — Compensation — Ref Tube");
    DestroyWindow(hwnd);
}
