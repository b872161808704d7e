// Titles of a document's workspace frame and layout window: before the
// document has a file, with a file named by either separator, with the
// current layout's name or a stale index, and with windows missing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/WindowTitles.h"
#include "platform/HeadlessDriver.h"

namespace {

// Each test fills the current document's path, layout names and layout index, calls
// updateWindowTitlesWin and reads the captions back from windows made on the headless driver.
// plainProc passes every message to the default handler, which stores a caption so that it can be
// read again. The fixture gives the current document two new windows before a test, and their
// starting captions tell a window that was skipped from one that was retitled.
LRESULT plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WindowTitlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window handles set below are fields of the current document, so the reset has to
        // come before them.
        resetDocumentsForTesting();
        WNDCLASSW wc;
        wc.lpfnWndProc = &plainProc;
        wc.lpszClassName = u"WindowTitlesTest";
        RegisterClassW(&wc);
        frame = make(u"frame before");
        layout = make(u"layout before");
        ASSERT_TRUE(frame && layout);
        gWsFrameHwnd = frame;
        gLayoutHwnd = layout;
    }
    void TearDown() override { resetDocumentsForTesting(); }
    HWND make(const char16_t* title) {
        return CreateWindowExW(0, u"WindowTitlesTest", title, WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
    }
    // GetWindowTextW writes at most 511 characters and the terminator here, so a longer title
    // would be cut. The zeroed buffer turns a failed read into an empty string.
    static std::u16string title(HWND hwnd) {
        char16_t buffer[512] = {};
        GetWindowTextW(hwnd, buffer, 512);
        return buffer;
    }
    // As a member the driver exists before SetUp makes the windows and outlives TearDown.
    platform::HeadlessDriver driver;
    HWND frame = nullptr, layout = nullptr;
};

}  // namespace

TEST_F(WindowTitlesTest, TitlesFollowTheFileAndTheCurrentLayout) {
    struct Case {
        std::string path;
        std::vector<std::string> names;
        int64_t current;
        std::u16string frame, layout;
    };
    // The name shown is what follows the last separator of either kind, so "C:\\Users/k\\実験.ridu"
    // gives "実験.ridu". An index outside the names (2 of two, -1, or 0 of none) leaves the brackets
    // empty. Without a path the layout's name is not shown, although index 0 is valid.
    const std::vector<Case> cases = {
        {"", {"Layout 1"}, 0, u"Orvanta", u"Orvanta — Layout"},
        {"/data/Run 3.orv", {"Layout 1", "Gates"}, 1, u"Orvanta — Run 3.orv", u"Run 3.orv — [Gates]"},
        {"C:\\Users\\k\\Run 3.orv", {"Layout 1", "Gates"}, 1, u"Orvanta — Run 3.orv", u"Run 3.orv — [Gates]"},
        {"C:\\Users/k\\実験.ridu", {"解析"}, 0, u"Orvanta — 実験.ridu", u"実験.ridu — [解析]"},
        {"Run 3.orv", {"Layout 1"}, 0, u"Orvanta — Run 3.orv", u"Run 3.orv — [Layout 1]"},
        {"/data/Run 3.orv", {"Layout 1", "Gates"}, 2, u"Orvanta — Run 3.orv", u"Run 3.orv — []"},
        {"/data/Run 3.orv", {"Layout 1"}, -1, u"Orvanta — Run 3.orv", u"Run 3.orv — []"},
        {"/data/Run 3.orv", {}, 0, u"Orvanta — Run 3.orv", u"Run 3.orv — []"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        gRiduPath = c.path;
        gLayoutNames = c.names;
        gCurLayout = c.current;
        updateWindowTitlesWin();
        EXPECT_EQ(title(frame), c.frame) << i;
        EXPECT_EQ(title(layout), c.layout) << i;
    }
}

TEST_F(WindowTitlesTest, UnsavedChangesLeaveTheTitlesAsTheyAre) {
    gRiduPath = std::string("/data/Run 3.orv");
    gLayoutNames = std::vector<std::string>{"Gates"};
    gWsDirty = true;
    updateWindowTitlesWin();
    EXPECT_EQ(title(frame), u"Orvanta — Run 3.orv");
    EXPECT_EQ(title(layout), u"Run 3.orv — [Gates]");
}

TEST_F(WindowTitlesTest, AMissingWindowIsSkippedAndTheOtherStillSet) {
    gRiduPath = std::string("/data/Run 3.orv");
    gLayoutNames = std::vector<std::string>{"Gates"};
    gLayoutHwnd = nullptr;
    updateWindowTitlesWin();
    EXPECT_EQ(title(frame), u"Orvanta — Run 3.orv");
    EXPECT_EQ(title(layout), u"layout before");

    // A handle whose window is gone is skipped the same way.
    ASSERT_TRUE(DestroyWindow(frame));
    // The layout window is back, while gWsFrameHwnd still holds the destroyed window's handle:
    // stale, not null. The new path shows that the layout title is really written again.
    gLayoutHwnd = layout;
    gRiduPath = std::string("/data/Other.orv");
    updateWindowTitlesWin();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(title(layout), u"Other.orv — [Gates]");
}

TEST_F(WindowTitlesTest, OnlyTheCurrentDocumentsWindowsChange) {
    // The shared pointer keeps the first document alive once it is no longer current, so its
    // windows can be checked at the end.
    const auto first = gCurrentDocument();
    auto second = std::make_shared<DocumentState>();
    setCurrentDocument(second);
    // From here the g* names reach the second document's fields; the first keeps its own handles.
    gWsFrameHwnd = make(u"second frame");
    gLayoutHwnd = nullptr;
    gRiduPath = std::string("/data/Second.orv");
    updateWindowTitlesWin();
    EXPECT_EQ(title(second->gWsFrameHwnd), u"Orvanta — Second.orv");
    EXPECT_EQ(title(first->gWsFrameHwnd), u"frame before");
    EXPECT_EQ(title(first->gLayoutHwnd), u"layout before");
}
