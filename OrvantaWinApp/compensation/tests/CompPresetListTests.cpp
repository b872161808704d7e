// The preset list panel of the compensation editor: where it opens, what its
// hits do, the deletion with its question, the title drag and the wheel.

#include "OrvantaWinApp/compensation/CompPresetList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/compensation/tests/CompEditorTestSupport.h"
#include "base/Utf.h"
#include "renderer/CompPresetListPanel.h"

namespace {

using comp_test::CompEditorFixture;
namespace fs = std::filesystem;

// Works on real preset files in a scratch folder and on the panel state held in
// gCompPresetListPanel. A preset is identified by its full path: presetPath(i) is at once the
// file's name, the row's key and the entry in the set of check marks.
class CompPresetListTest : public CompEditorFixture {
protected:
    void SetUp() override {
        CompEditorFixture::SetUp();
        loadReference();
        folder_ = scratch_.path() / "presets";
        fs::create_directories(folder_);
        setCompPresetDirOverride(folder_);
    }
    void TearDown() override {
        // Undone here because the override is not part of the fixture and would carry over into
        // the next test.
        setCompPresetDirOverride(std::nullopt);
        CompEditorFixture::TearDown();
    }

    // n presets, preset i saved on day i + 1 (so the newest, n - 1, lists first).
    void writePresets(int n) {
        for (int i = 0; i < n; ++i) {
            CompMath::CompPreset p;
            char date[32];
            // Two digits for the day keep all dates the same length, so sorting them as text gives
            // the order in time. With at most 20 presets per test the days stay within May.
            std::snprintf(date, sizeof date, "2024-05-%02dT10:00:00Z", i + 1);
            p.savedAt = date;
            p.cyt = "Cyto " + std::to_string(i);
            p.spillover = {{"A", "B"}, {{1, 0}, {0, 1}}};
            scratch_.write(presetPath(i), *p.encode());
        }
    }
    std::string presetPath(int i) const { return (folder_ / ("p" + std::to_string(i) + ".json")).string(); }

    // Dereferences the optional, so the panel must be open. The result refers to the live state; a
    // test that compares before and after has to take a copy first.
    static const CompPresetListPanelState& panel() { return **gCompPresetListPanel; }
    // The centre of a hit of the open panel, in client pixels.
    static std::pair<float, float> hitCentre(const std::string& id) {
        // The panel is laid out again from its present state on each call, so hits that come and
        // go with that state are found just while they exist. Hit positions are relative to the
        // panel's corner, hence the added panel x and y.
        for (const UIHit& h : buildCompPresetListPanel(panel(), nullptr, 96).hits)
            if (h.id == id) return {panel().x + h.x + h.w / 2, panel().y + h.y + h.h / 2};
        // ADD_FAILURE marks the test as failed but does not leave the function, so a point must
        // still be returned; this one lies far off the panels opened here.
        ADD_FAILURE() << "no hit " << id;
        return {-1000, -1000};
    }
    bool click(const std::string& id) {
        const auto [x, y] = hitCentre(id);
        return handleCompPresetListClickWin(gCompHwnd, x, y);
    }

    fs::path folder_;
};

TEST_F(CompPresetListTest, ThePanelOpensCentredOrAtTheLeftOfANarrowWindow) {
    writePresets(2);
    gCompW = 1200;
    openCompPresetListWin();
    // The panel is 760 wide: (1200 - 760) / 2 = 220, written as half the window minus half the
    // panel.
    EXPECT_EQ(panel().x, 600 - 380);
    EXPECT_EQ(panel().y, 60);
    EXPECT_EQ(panel().rows.size(), 2u);
    EXPECT_EQ(panel().rows[0].cyt, "Cyto 1");
    closeCompPresetListWin();
    EXPECT_FALSE(gCompPresetListPanel->has_value());

    gCompW = 500;
    openCompPresetListWin();
    EXPECT_EQ(panel().x, 8);
    // Centring would give x = 0 here, but a window has to be wider than the panel to be centred
    // in, so the fixed margin of 8 applies.
    gCompW = 760;  // as wide as the panel: not wider
    // Opening an open panel is a refresh that keeps its x, so it has to be closed for the position
    // to be worked out again.
    closeCompPresetListWin();
    openCompPresetListWin();
    EXPECT_EQ(panel().x, 8);
}

TEST_F(CompPresetListTest, ARefreshKeepsPlaceStatusAndTheCheckMarksOfPresetsStillThere) {
    writePresets(20);
    openCompPresetListWin();
    CompPresetListPanelState state = panel();
    state.x = 33;
    state.firstRow = 8;
    state.status = "kept";
    // Of the two marks, preset 0 loses its file below and must lose its mark, while preset 1 keeps
    // both.
    state.checked = {presetPath(0), presetPath(1)};
    setCompPresetListPanelWin(state);
    fs::remove(presetPath(0));
    // Ten more files go: 20 - 1 - 10 = 9 rows. That is fewer than the 12 the panel shows at once,
    // so firstRow 8 has to fall back to 0.
    for (int i = 2; i < 12; ++i) fs::remove(presetPath(i));  // 9 rows left
    openCompPresetListWin();
    EXPECT_EQ(panel().x, 33);
    EXPECT_EQ(panel().status, "kept");
    EXPECT_EQ(panel().checked, (std::set<std::string>{presetPath(1)}));
    EXPECT_EQ(panel().firstRow, 0);
    EXPECT_EQ(panel().rows.size(), 9u);
}

// The return value says whether the panel took the click; false leaves it to the editor beneath.
// The panel's area includes its left and top edge but not x + 760 or y + height, so the last row
// of pixels inside is y + height - 1.
TEST_F(CompPresetListTest, ClicksOffThePanelGoToTheEditorAndItsBodySwallowsThem) {
    writePresets(1);
    EXPECT_FALSE(handleCompPresetListClickWin(gCompHwnd, 100, 100));  // closed
    openCompPresetListWin();
    const CompPresetListPanelState before = panel();
    const float h = buildCompPresetListPanel(before, nullptr, 96).height;
    EXPECT_FALSE(handleCompPresetListClickWin(gCompHwnd, before.x - 1, before.y + 5));
    EXPECT_FALSE(handleCompPresetListClickWin(gCompHwnd, before.x + 760, before.y + 5));  // right edge is outside
    EXPECT_FALSE(handleCompPresetListClickWin(gCompHwnd, before.x + 5, before.y + h));
    // The bottom left corner lies on the panel but on none of its hits.
    ASSERT_FALSE(compPresetListHitIdWin(before.x + 1, before.y + h - 1).has_value());
    EXPECT_TRUE(handleCompPresetListClickWin(gCompHwnd, before.x + 1, before.y + h - 1));
    EXPECT_EQ(panel(), before);
}

TEST_F(CompPresetListTest, RowsToggleAndTheButtonsCheckAllOrNone) {
    writePresets(3);
    openCompPresetListWin();
    CompPresetListPanelState state = panel();
    // An old message is planted to show that the next click on a row clears it.
    state.status = "old";
    setCompPresetListPanelWin(state);
    EXPECT_TRUE(click("row:1"));
    EXPECT_EQ(panel().checked, (std::set<std::string>{presetPath(1)}));  // row 1 is the second newest
    EXPECT_EQ(panel().status, "");
    EXPECT_TRUE(click("row:1"));
    EXPECT_TRUE(panel().checked.empty());
    EXPECT_TRUE(click("selectAll"));
    EXPECT_EQ(panel().checked.size(), 3u);
    EXPECT_TRUE(click("clear"));
    EXPECT_TRUE(panel().checked.empty());
    EXPECT_TRUE(click("close"));
    EXPECT_FALSE(gCompPresetListPanel->has_value());
}

TEST_F(CompPresetListTest, TheTitleDragsThePanelAnywhere) {
    writePresets(1);
    openCompPresetListWin();
    const float x0 = panel().x, y0 = panel().y;
    const auto [x, y] = hitCentre("title");
    EXPECT_TRUE(handleCompPresetListClickWin(gCompHwnd, x, y));
    EXPECT_TRUE(gCPLDragActive);
    EXPECT_TRUE(gMouseCaptured);
    // The move is measured from the point of the press, not from the previous move: the second
    // drag ends at exactly x0 - 5000, with nothing left of the 10 added here.
    dragCompPresetListWin(gCompHwnd, x + 10, y + 5);
    EXPECT_EQ(panel().x, x0 + 10);
    EXPECT_EQ(panel().y, y0 + 5);
    dragCompPresetListWin(gCompHwnd, x - 5000, y - 5000);  // not kept inside the window
    EXPECT_EQ(panel().x, x0 - 5000);
    // With the flag down a move is ignored; otherwise going back to the press point would return
    // the panel to x0.
    gCPLDragActive = false;
    dragCompPresetListWin(gCompHwnd, x, y);
    EXPECT_EQ(panel().x, x0 - 5000);
}

TEST_F(CompPresetListTest, TheWheelMovesThreeRowsOnlyOverALongList) {
    writePresets(12);
    openCompPresetListWin();
    const auto [x, y] = hitCentre("title");
    // Twelve rows fit without scrolling, so the wheel is not taken even though the pointer is on
    // the panel.
    EXPECT_FALSE(scrollCompPresetListWin(gCompHwnd, x, y, -120));

    writePresets(20);
    // A refresh of the open panel, which stays in place, so the x and y found before are still on
    // its title.
    openCompPresetListWin();
    EXPECT_FALSE(scrollCompPresetListWin(gCompHwnd, x, y - 1000, -120));  // off the panel
    // Twenty rows with 12 in view leave 8 as the highest first row, so the third step stops at 8
    // instead of 9. The sign of the delta alone counts: -1 moves three rows down and 360 moves
    // just three up, from 8 to 5.
    for (const int64_t expected : {3, 6, 8}) {
        EXPECT_TRUE(scrollCompPresetListWin(gCompHwnd, x, y, -1));
        EXPECT_EQ(panel().firstRow, expected);
    }
    EXPECT_TRUE(scrollCompPresetListWin(gCompHwnd, x, y, 360));
    EXPECT_EQ(panel().firstRow, 5);
    // From 5 the list goes to 2, and then to 0 instead of -1.
    scrollCompPresetListWin(gCompHwnd, x, y, 1);
    scrollCompPresetListWin(gCompHwnd, x, y, 1);
    EXPECT_EQ(panel().firstRow, 0);
}

TEST_F(CompPresetListTest, DeletingAsksFirstAndCountsOnlyTheFilesRemoved) {
    writePresets(4);
    openCompPresetListWin();
    EXPECT_TRUE(click("selectAll"));
    CompPresetListPanelState state = panel();
    state.checked.erase(presetPath(3));
    // A scrolled list gives the refused deletion one more thing it must leave alone, and the
    // confirmed one something to reset.
    state.firstRow = 1;
    setCompPresetListPanelWin(state);

    driver_.answerButton(IDNO);
    EXPECT_TRUE(click("deleteSelected"));
    // Answering no keeps the check marks too, so the second press below can ask about the same
    // three presets.
    EXPECT_EQ(panel(), state);
    EXPECT_TRUE(fs::exists(presetPath(0)));
    const std::vector<platform::ModalRecord> asked = driver_.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.kind, platform::ModalKind::messageBox);
    EXPECT_EQ(base::utf16ToUtf8(asked[0].request.text),
              "選択した 3 件のプリセットを削除しますか？この操作は取り消せません。");
    EXPECT_EQ(base::utf16ToUtf8(asked[0].request.caption), "確認");
    EXPECT_EQ(asked[0].request.type, static_cast<UINT>(MB_ICONWARNING | MB_YESNO));
    EXPECT_EQ(asked[0].request.owner, gCompHwnd.get());

    // Preset 1 is still checked but its file is gone. The deletion thus works for presets 0 and 2
    // and the message reports 2, not the 3 that were checked.
    fs::remove(presetPath(1));  // gone behind the program's back
    driver_.answerButton(IDYES);
    EXPECT_TRUE(click("deleteSelected"));
    EXPECT_EQ(panel().status, "2 件のプリセットを削除しました。");
    EXPECT_EQ(gCompStatusText.get(), panel().status);
    EXPECT_TRUE(panel().checked.empty());
    EXPECT_EQ(panel().firstRow, 0);
    ASSERT_EQ(panel().rows.size(), 1u);
    EXPECT_EQ(panel().rows[0].key, presetPath(3));
    EXPECT_TRUE(fs::exists(presetPath(3)));
}

TEST_F(CompPresetListTest, NothingCheckedAsksNothing) {
    writePresets(2);
    openCompPresetListWin();
    const size_t before = driver_.requests().size();
    // "deleteSelected" is only a hit while something is checked; press where it would be.
    EXPECT_TRUE(click("selectAll"));
    // Taken before "clear" is pressed, because afterwards the hit no longer exists and hitCentre
    // would fail the test. The later press lands on the bare panel, which swallows it.
    const auto [x, y] = hitCentre("deleteSelected");
    EXPECT_TRUE(click("clear"));
    EXPECT_TRUE(handleCompPresetListClickWin(gCompHwnd, x, y));
    EXPECT_EQ(driver_.requests().size(), before);
    EXPECT_EQ(panel().rows.size(), 2u);
}

TEST_F(CompPresetListTest, TheScenarioAccessorsStoreTheWindowAndItsSize) {
    setCompWWin(640);
    setCompHWin(480);
    setCompHwndWin(nullptr);
    EXPECT_EQ(compWWin(), 640);
    EXPECT_EQ(gCompH, 480);
    EXPECT_EQ(gCompHwnd.get(), nullptr);
}

}  // namespace
