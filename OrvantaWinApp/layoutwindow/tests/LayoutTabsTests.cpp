// Tab titles (a layout's name, else its number counted from 1), adding a
// layout, renaming a tab in place and deleting a layout.

#include <gtest/gtest.h>

#include <array>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "platform/HeadlessDriver.h"

namespace {

// With no document open, refreshLayoutTabTitles leaves the old titles alone instead of clearing
// them. The test resets the documents at both ends because these globals are shared by the whole
// test program.
TEST(LayoutTabs, NamesOrNumbersAndNothingWithoutADocument) {
    resetDocumentsForTesting();
    *gLayoutNames = {"kept"};
    refreshLayoutTabTitles();
    EXPECT_EQ(gLayoutNames.get(), (std::vector<std::string>{"kept"}));

    // The number is the layout's position, not a count of unnamed ones: the unset name at position
    // 0 gives "Layout 1" and the empty string at position 2 gives "Layout 3", so "Layout 2" is
    // skipped.
    Layout named, unnamed, empty;
    named.name = "Figure 2";
    empty.name = "";
    gLayoutDoc = LayoutDoc::make({unnamed, named, empty}, 0);
    refreshLayoutTabTitles();
    EXPECT_EQ(gLayoutNames.get(), (std::vector<std::string>{"Layout 1", "Figure 2", "Layout 3"}));
    resetDocumentsForTesting();
}

}  // namespace

namespace {

// The tests call the tab functions directly, so this window needs no message handling of its own.
LRESULT tabsLayoutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// nullopt leaves the name unset, which makes the tab show its number.
Layout named(std::optional<std::string> name) {
    Layout l;
    l.name = std::move(name);
    return l;
}

// Three tabs drawn on the layout chrome, a layout window and the document.
class LayoutTabsFlowTest : public shell_test::WithA4Sheet {
protected:
    platform::HeadlessDriver driver;
    HWND window = nullptr;

    void SetUp() override {
        shell_test::WithA4Sheet::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = tabsLayoutProc;
        wc.lpszClassName = u"TabsTestLayout";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, u"TabsTestLayout", u"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                                 nullptr, nullptr);
        // The tab functions find their window through this global; later tests expect it to own
        // the delete prompt and to get the focus back after a rename.
        gLayoutHwnd = window;
        ShowWindow(window, SW_SHOW);
        // The tabs start at x = 10, 100 and 190, each 80 wide. Three are registered however many
        // layouts a test opens, and the rename field takes its place from them.
        for (int i = 0; i < 3; ++i) {
            UIHit hit;
            hit.id = "ltab:" + std::to_string(i);
            hit.x = 10.0f + 90.0f * static_cast<float>(i);
            hit.y = 4;
            hit.w = 80;
            hit.h = 22;
            gLayoutChrome->hits.push_back(hit);
        }
    }
    void TearDown() override {
        // A test may end with its rename field still open, so the field is closed and the queue
        // drained before the base fixture tears down the shared state.
        cancelTabRenameWin();
        driver.pumpUntilIdle();
        shell_test::WithA4Sheet::TearDown();
    }
    // Sets the document and the current index before refreshing, since the titles are read from
    // the document.
    std::shared_ptr<LayoutDoc> open(std::vector<Layout> layouts, int64_t active = 0) {
        auto doc = LayoutDoc::make(std::move(layouts), active);
        gLayoutDoc = doc;
        gCurLayout = active;
        refreshLayoutTabTitles();
        return doc;
    }
    static std::u16string textOf(HWND edit) {
        // The zeroed buffer holds 511 characters and a terminator; longer text would be cut.
        std::array<char16_t, 512> buffer{};
        GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
        return std::u16string(buffer.data());
    }
};

TEST_F(LayoutTabsFlowTest, AddingALayoutMakesItActiveInOneStep) {
    auto doc = open({named(std::nullopt)});
    addLayoutTabWin();
    EXPECT_EQ(doc->layouts().size(), 2u);
    EXPECT_EQ(doc->activeLayout(), 1);
    EXPECT_EQ(gCurLayout.get(), 1);
    EXPECT_EQ(gLayoutNames.get(), (std::vector<std::string>{"Layout 1", "Layout 2"}));
    // A single undo takes back both the new layout and the switch to it, and leaves nothing
    // further to undo, so adding recorded exactly one step.
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(doc->layouts().size(), 1u);
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(LayoutTabsFlowTest, TheRenameFieldOpensOverTheTabWithItsWholeTextSelected) {
    open({named("Fig 1"), named("Fig 2"), named(std::nullopt)});
    // Three layouts make 0 to 2 the valid indices, so 5 and -1 must open nothing.
    beginTabRenameWin(5);
    beginTabRenameWin(-1);
    EXPECT_FALSE(tabRenameHwndWin()) << "out of range";

    beginTabRenameWin(2);
    const HWND edit = tabRenameHwndWin();
    ASSERT_TRUE(edit);
    EXPECT_EQ(tabRenameIndexWin(), 2);
    // An unnamed layout offers its numbered title for editing. "Layout 3" has 8 characters, hence
    // the selection from 0 to 8 below.
    EXPECT_EQ(textOf(edit), u"Layout 3");
    EXPECT_EQ(GetFocus(), edit);
    // The start values differ from the expected ones, so a message that writes nothing back fails
    // the test.
    DWORD from = 1, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 8u);
    RECT r{};
    GetWindowRect(edit, &r);
    // GetWindowRect answers in screen coordinates, so the third tab's corner (190, 4) is converted
    // before comparing.
    const POINT origin = driver.toScreen(window, 190, 4);
    EXPECT_EQ(r.left, origin.x);
    EXPECT_EQ(r.top, origin.y);
    EXPECT_EQ(r.right - r.left, 80);
    EXPECT_EQ(r.bottom - r.top, 22);

    beginTabRenameWin(1);
    EXPECT_FALSE(IsWindow(edit)) << "the first rename is discarded";
    ASSERT_TRUE(tabRenameHwndWin());
    EXPECT_EQ(tabRenameIndexWin(), 1);
    EXPECT_EQ(textOf(tabRenameHwndWin()), u"Fig 2");
}

TEST_F(LayoutTabsFlowTest, EscapeKeepsTheNameAndReturnStoresTheTrimmedOne) {
    auto doc = open({named("Fig 1"), named("Fig 2")});
    beginTabRenameWin(1);
    // The field opens with its text selected, so typing replaces the old name. The characters are
    // pumped through before the key is sent, so the field already holds them when the key arrives.
    driver.text(u"Changed");
    driver.pumpUntilIdle();
    driver.key(VK_ESCAPE);
    driver.pumpUntilIdle();
    EXPECT_FALSE(tabRenameHwndWin());
    EXPECT_EQ(tabRenameIndexWin(), -1);
    EXPECT_EQ(doc->layouts()[1].name, "Fig 2");
    EXPECT_FALSE(doc->canUndo());

    beginTabRenameWin(1);
    driver.text(u"  Results \t");
    driver.pumpUntilIdle();
    driver.key(VK_RETURN);
    driver.pumpUntilIdle();
    EXPECT_FALSE(tabRenameHwndWin());
    EXPECT_EQ(doc->layouts()[1].name, "Results");
    EXPECT_EQ(gLayoutNames.get(), (std::vector<std::string>{"Fig 1", "Results"}));
    EXPECT_EQ(GetFocus(), window);

    // Return without typing submits the name the layout already has. The one undo below must
    // therefore reach back to "Fig 2", the state before the rename to "Results".
    beginTabRenameWin(1);
    driver.key(VK_RETURN);
    driver.pumpUntilIdle();
    EXPECT_EQ(doc->layouts()[1].name, "Results");
    ASSERT_TRUE(doc->undo());
    EXPECT_FALSE(doc->canUndo()) << "the unchanged name recorded no step";
    EXPECT_EQ(doc->layouts()[1].name, "Fig 2");

    beginTabRenameWin(0);
    driver.text(u"   ");
    driver.pumpUntilIdle();
    driver.key(VK_RETURN);
    driver.pumpUntilIdle();
    EXPECT_EQ(doc->layouts()[0].name, "Fig 1") << "a blank name is ignored";
}

TEST_F(LayoutTabsFlowTest, DeletingAsksAndRefusesTheLastLayout) {
    auto doc = open({named("Only")});
    // With one layout left, the confirming call shows no prompt at all, and the direct delete
    // refuses as well.
    confirmDeleteLayoutTabWin(0);
    performDeleteLayoutTabWin(0);
    EXPECT_TRUE(driver.requests().empty());
    EXPECT_EQ(doc->layouts().size(), 1u);

    doc = open({named("A"), named(std::nullopt)});
    // The answer is queued first because the prompt is modal: the confirming call returns only
    // once it has been answered.
    driver.answerButton(IDNO);
    confirmDeleteLayoutTabWin(1);
    ASSERT_EQ(driver.requests().size(), 1u);
    const platform::ModalRequest box = driver.requests()[0].request;
    // The prompt names the tab by its visible title, so the unnamed second layout appears by
    // number.
    EXPECT_EQ(box.text, u"「Layout 2」を削除？");
    EXPECT_EQ(box.caption, u"確認");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(box.owner, window);
    EXPECT_EQ(doc->layouts().size(), 2u);

    driver.answerButton(IDYES);
    confirmDeleteLayoutTabWin(1);
    EXPECT_EQ(doc->layouts().size(), 1u);
    EXPECT_EQ(gLayoutNames.get(), (std::vector<std::string>{"A"}));
}

TEST_F(LayoutTabsFlowTest, DeletingKeepsTheActivePageWhereItCan) {
    auto doc = open({named("A"), named("B"), named("C")}, 2);
    gLayoutZoomSet = true;
    // Deleting the active page at index 2 of three leaves indices 0 and 1, so the active index
    // drops to 1. The zoom flag is cleared along with the change of page.
    performDeleteLayoutTabWin(2);
    EXPECT_EQ(doc->activeLayout(), 1) << "the new last one";
    EXPECT_EQ(gCurLayout.get(), 1);
    EXPECT_FALSE(gLayoutZoomSet.get());

    doc = open({named("A"), named("B"), named("C")}, 2);
    // Removing a page in front of the active one shifts it from index 2 to 1; the index changes so
    // that page C stays active.
    performDeleteLayoutTabWin(0);
    EXPECT_EQ(doc->activeLayout(), 1);
    EXPECT_EQ(doc->activePage().name, "C");
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(doc->layouts().size(), 3u);
}

}  // namespace
