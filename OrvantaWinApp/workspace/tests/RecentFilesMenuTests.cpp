// The recent-files menu of the workspace toolbar: its entries for a stored
// list and for none, where it appears, and what a choice does: opening the
// workspace, clearing the list, or explaining a file that has gone and
// dropping it from the list; and the commands that must do nothing.

#include "OrvantaWinApp/workspace/RecentFilesMenu.h"
#include "OrvantaWinApp/workspace/WorkspaceToolbar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Routes the menu's commands as the workspace frame does.
LRESULT frameStandInProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The list shown last must still be pending for a command to go on. The id's distance from the
    // first command is the index passed, so 6501 asks for entry 1 of that list.
    if (m == WM_COMMAND) {
        const UINT id = LOWORD(w);
        if (id >= kRecentFilesMenuFirstCommand && id <= kRecentFilesMenuLastCommand &&
            gPendingRecentFilesMenu->has_value())
            openRecentFileWin(h, id - kRecentFilesMenuFirstCommand);
        // Each WM_COMMAND counts as handled, whether it was passed on or not, so none reaches the
        // default procedure.
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// Top 6 and height 30 are the same for each box, which puts the lower edge at y 36; tests vary
// only the id, the left edge and the width.
UIHit hit(const char* id, float x, float w) {
    UIHit h;
    h.id = id;
    h.x = x;
    h.y = 6;
    h.w = w;
    h.h = 30;
    return h;
}

// The parts of a menu item the tests compare. The defaults let an ordinary entry be written as
// text and id alone, and equality takes in all four fields, so an unexpected grey state or
// separator shows up as a difference.
struct Entry {
    std::string text;
    UINT id = 0;
    bool separator = false;
    bool grayed = false;
    bool operator==(const Entry&) const = default;
};

// Each test gets a frame with a toolbar child, both published through the globals the menu code
// looks them up in, and a user data folder of its own.
class RecentFilesMenuTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        ::setenv("XDG_DATA_HOME", (scratch.path() / "user").c_str(), 1);
        WNDCLASSW wc{};
        wc.lpfnWndProc = frameStandInProc;
        wc.lpszClassName = u"RecentFilesFrame";
        RegisterClassW(&wc);
        // The frame stands away from the screen's origin, so client and screen coordinates differ
        // and the check of the menu's position can tell them apart.
        frame = CreateWindowExW(0, u"RecentFilesFrame", u"Orvanta", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 800,
                                600, nullptr, nullptr, nullptr, nullptr);
        toolbar = CreateWindowExW(0, u"RecentFilesFrame", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 800, 42, frame,
                                  nullptr, nullptr, nullptr);
        // The menu code finds its windows through these globals; tests set the toolbar one to null
        // to stand for a missing toolbar.
        gWsFrameHwnd = frame;
        gWsToolbarHwnd = toolbar;
        *gWsToolbarHits = {hit("mbtn:openRidu", 100, 30), hit("mbtn:recentFiles", 132.6f, 20),
                           hit("mbtn:recentFiles", 400, 20)};
        // Messages left over from creating the windows are worked off here, so what a test pumps
        // later comes from its own actions.
        driver.pumpUntilIdle();
    }

    // Creates the parent folders as needed and writes the text byte for byte, then returns the
    // full path for use in a list.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = scratch.path() / name;
        fs::create_directories(p.parent_path());
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return p;
    }

    // Gives copies in the order the driver recorded them; the result is empty when no request of
    // that kind was made, which several tests rely on.
    std::vector<platform::ModalRecord> requestsOf(platform::ModalKind kind) const {
        std::vector<platform::ModalRecord> out;
        for (const auto& r : driver.requests())
            if (r.request.kind == kind) out.push_back(r);
        return out;
    }
    // Converts the newest menu request into comparable entries. Without any menu the result is
    // empty, so a comparison with expected entries fails instead of reading past the end.
    std::vector<Entry> lastMenu() const {
        const auto menus = requestsOf(platform::ModalKind::menu);
        std::vector<Entry> out;
        if (menus.empty()) return out;
        for (const auto& i : menus.back().request.items)
            out.push_back({base::utf16ToUtf8(i.text), i.id, i.separator, i.grayed});
        return out;
    }
    // The answer has to be queued before the menu is shown. The pump afterwards lets the resulting
    // command reach frameStandInProc, which opens the entry.
    void choose(int command) {
        driver.answerMenu(command);
        showRecentFilesMenuWin(frame);
        driver.pumpUntilIdle();
    }

    platform::HeadlessDriver driver;
    // XDG_DATA_HOME points into this folder as well, so nothing stored there is carried over from
    // one test to the next.
    testsupport::ScratchDir scratch{"recentfilesmenu"};
    HWND frame = nullptr, toolbar = nullptr;
};

// Both kinds of path separator count, and only the last extension goes: "a.b.orv" becomes "a.b". A
// dot in a folder name is no extension, and a name whose only dot comes first stays whole.
TEST(RecentFileMenuLabel, FileNameWithoutFolderAndExtension) {
    EXPECT_EQ(recentFileMenuLabelWin("/data/run1.orv"), "run1");
    EXPECT_EQ(recentFileMenuLabelWin("C:\\ws\\run2.ridu"), "run2");
    EXPECT_EQ(recentFileMenuLabelWin("/data/a.b.orv"), "a.b");
    EXPECT_EQ(recentFileMenuLabelWin("/data.d/plain"), "plain");
    EXPECT_EQ(recentFileMenuLabelWin("/data/.orv"), ".orv");
}

TEST_F(RecentFilesMenuTest, TwoPathsShowTheirNamesASeparatorAndTheClearEntryBelowTheButton) {
    const std::vector<std::string> paths = {"/w/run1.orv", "/x/run2.ridu"};
    writeRecentFilesWin(paths);
    showRecentFilesMenuWin(frame);
    const std::string clear = AppLocalization::lookup("リストを消去");
    // Ids follow the position in the list from 6500 on, and the clear entry takes the one after
    // the last path: two paths give 6500 and 6501, so clearing is 6502. The separator has id 0.
    EXPECT_EQ(lastMenu(), (std::vector<Entry>{{"run1", 6500}, {"run2", 6501}, {"", 0, true}, {clear, 6502}}));
    // The shown list stays pending, since the later command carries only a position in it.
    EXPECT_EQ(gPendingRecentFilesMenu.get(), std::optional(paths));

    const auto menus = requestsOf(platform::ModalKind::menu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].request.owner, frame);
    // The left edge 132.6 is cut to 132, not rounded to 133, and 6 + 30 gives 36. The second
    // button at 400 plays no part.
    POINT anchor{132, 36};  // the first such button's lower-left corner
    ClientToScreen(toolbar, &anchor);
    EXPECT_EQ(menus[0].request.at, anchor);
}

TEST_F(RecentFilesMenuTest, ChoosingTheClearEntryEmptiesTheList) {
    writeRecentFilesWin({"/w/run1.orv", "/x/run2.ridu"});
    // With two paths stored, 6500 + 2 is the clear entry.
    choose(6502);
    EXPECT_TRUE(readRecentFilesWin().empty());
    EXPECT_FALSE(gPendingRecentFilesMenu->has_value());
    EXPECT_TRUE(requestsOf(platform::ModalKind::messageBox).empty());
}

TEST_F(RecentFilesMenuTest, AnEmptyListShowsOneGreyedEntryThatCannotBeChosen) {
    choose(6500);
    const std::string none = AppLocalization::lookup("最近使ったファイルなし");
    EXPECT_EQ(lastMenu(), (std::vector<Entry>{{none, 6500, false, true}}));
    // A list still pending here shows that the greyed entry sent no command, because
    // openRecentFileWin uses the pending list up.
    EXPECT_EQ(gPendingRecentFilesMenu.get(), std::optional(std::vector<std::string>{}));

    // Calling past the menu with index 0, which equals the size of the empty list, still uses up
    // the pending list but shows no box.
    openRecentFileWin(frame, 0);
    EXPECT_FALSE(gPendingRecentFilesMenu->has_value());
    EXPECT_TRUE(readRecentFilesWin().empty());
    EXPECT_TRUE(requestsOf(platform::ModalKind::messageBox).empty());
}

TEST_F(RecentFilesMenuTest, FifteenPathsRunTo6514AndClearIs6515AndLongerListsAreCut) {
    std::vector<std::string> paths;
    for (int i = 0; i < 17; ++i) paths.push_back("/w/f" + std::to_string(i) + ".orv");
    writeRecentFilesWin(paths);
    showRecentFilesMenuWin(frame);
    const std::vector<Entry> menu = lastMenu();
    // Seventeen entries are not the seventeen paths: they are the 15 kept ones, the separator and
    // the clear entry.
    ASSERT_EQ(menu.size(), 17u);
    EXPECT_EQ(menu[14], (Entry{"f14", 6514}));
    EXPECT_TRUE(menu[15].separator);
    EXPECT_EQ(menu[16].id, 6515u);
    // The pending list is cut in the same way as the menu, so index 15 means the clear entry and
    // not the sixteenth path.
    EXPECT_EQ(gPendingRecentFilesMenu->value(), std::vector<std::string>(paths.begin(), paths.begin() + 15));
}

TEST_F(RecentFilesMenuTest, ADeletedFileIsExplainedAndEveryEntryOfItIsDropped) {
    const fs::path kept = write("w/kept.orv", R"({"layouts": []})");
    const std::string gone = (scratch.path() / "w" / "run1.orv").string();
    // The missing file is listed twice, on either side of the existing one; one choice must drop
    // both entries and leave the middle one.
    writeRecentFilesWin({gone, kept.string(), gone});
    // Both answers are queued up front, because the message box comes up while the command from
    // the menu is being handled.
    driver.answerMenu(6500);
    driver.answerButton(IDOK);
    showRecentFilesMenuWin(frame);
    driver.pumpUntilIdle();

    const auto boxes = requestsOf(platform::ModalKind::messageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.owner, frame);
    // The box names the file with its extension, unlike the menu, which shows "run1".
    EXPECT_EQ(base::utf16ToUtf8(boxes[0].request.text),
              AppLocalization::format("「%@」は削除されたか、移動された可能性があります。", "run1.orv"));
    EXPECT_EQ(base::utf16ToUtf8(boxes[0].request.caption), AppLocalization::lookup("ファイルが見つかりません"));
    EXPECT_EQ(boxes[0].request.type, 0x30u);
    EXPECT_EQ(readRecentFilesWin(), std::vector<std::string>{kept.string()});
    EXPECT_TRUE(gRiduPath->empty()) << "nothing was opened";
}

TEST_F(RecentFilesMenuTest, TheListIsReadAgainAfterTheBoxSoNewEntriesSurvive) {
    // The pending list is older than the stored one. Index 0 must mean "/gone/a.orv" from the
    // pending list, not "/new/b.orv", which is first on disk, and writing the old list back would
    // lose the new entry.
    gPendingRecentFilesMenu = std::vector<std::string>{"/gone/a.orv"};
    writeRecentFilesWin({"/new/b.orv", "/gone/a.orv"});
    openRecentFileWin(frame, 0);
    EXPECT_EQ(readRecentFilesWin(), std::vector<std::string>{"/new/b.orv"});
}

TEST_F(RecentFilesMenuTest, AnExistingFileIsOpenedIntoTheDocument) {
    const fs::path ws = write("w/run2.orv", R"({"layouts": []})");
    writeRecentFilesWin({"/other/x.orv", ws.string()});
    // Whatever opening the workspace prints is kept out of the test's own output.
    testing::internal::CaptureStdout();
    choose(6501);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gRiduPath.get(), ws.string());
    // The opened file moves to the front. The other path does not exist either, yet it stays, as
    // only the chosen entry is checked.
    EXPECT_EQ(readRecentFilesWin(), (std::vector<std::string>{ws.string(), "/other/x.orv"}));
    EXPECT_TRUE(requestsOf(platform::ModalKind::messageBox).empty());
}

TEST_F(RecentFilesMenuTest, StaleOrOutOfRangeCommandsDoNothing) {
    const std::vector<std::string> paths = {"/gone/a.orv", "/gone/b.orv"};
    writeRecentFilesWin(paths);
    // For two paths the indices 0 and 1 are files and 2 is the clear entry, so 3 is the first one
    // past the end. Even a refused index uses up the pending list.
    for (const int64_t index : {3, -1, 15}) {
        gPendingRecentFilesMenu = paths;
        openRecentFileWin(frame, index);
        EXPECT_FALSE(gPendingRecentFilesMenu->has_value()) << index;
    }
    openRecentFileWin(frame, 2);  // the clear entry, but nothing is pending
    EXPECT_EQ(readRecentFilesWin(), paths);
    EXPECT_TRUE(requestsOf(platform::ModalKind::messageBox).empty());
}

TEST_F(RecentFilesMenuTest, WithoutTheButtonOrTheToolbarNoMenuAppears) {
    writeRecentFilesWin({"/w/a.orv"});
    *gWsToolbarHits = {hit("mbtn:openRidu", 100, 30)};
    // Without a button there is no place for the menu, but the list has become pending all the
    // same.
    showRecentFilesMenuWin(frame);
    EXPECT_EQ(gPendingRecentFilesMenu.get(), std::optional(std::vector<std::string>{"/w/a.orv"}));
    *gWsToolbarHits = {hit("mbtn:recentFiles", 100, 30)};
    // Now the button is back and the toolbar window is missing, which must also prevent the menu.
    gWsToolbarHwnd = nullptr;
    showRecentFilesMenuWin(frame);
    EXPECT_TRUE(requestsOf(platform::ModalKind::menu).empty());
}

TEST_F(RecentFilesMenuTest, TheToolbarButtonShowsTheMenuForTheWindowHoldingTheToolbar) {
    // The action receives only the button's id, so the owner has to be found from the toolbar
    // window; it is the frame, not the toolbar itself.
    runWsToolbarActionWin("mbtn:recentFiles");
    const auto menus = requestsOf(platform::ModalKind::menu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].request.owner, frame);

    gWsToolbarHwnd = nullptr;
    runWsToolbarActionWin("mbtn:recentFiles");
    // The count is still that of the first call, so the second one added no menu.
    EXPECT_EQ(requestsOf(platform::ModalKind::menu).size(), 1u);
}

}  // namespace
