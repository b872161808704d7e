// The selection checks end at their skip line when there is nothing to
// select; the synthetic input helpers pack points and reach the procedure.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/SelectionDiagnostics.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "platform/HeadlessDriver.h"

namespace {

std::string runCaptured() {
    testing::internal::CaptureStdout();
    runSelectionDiagnosticsWin();
    return testing::internal::GetCapturedStdout();
}

TEST(SelectionDiagnostics, NothingToSelectPrintsOnlyTheSkipLine) {
    using layoutdoc_test::item;
    using layoutdoc_test::page;
    struct Case {
        const char* what;
        std::shared_ptr<LayoutDoc> doc;
        float fit;
        std::string expected;
    };
    // Only the height is cleared, so this case shows that an item which exists but lacks a size is
    // skipped as well.
    PlotItem noHeight = item("p1", 10, 20);
    noHeight.h = std::nullopt;
    // The count tells the cases apart: -1 means there is no document at all, 0 a document without
    // plot items, and 1 an item that cannot be used because of the zoom or its missing height.
    const std::vector<Case> cases = {
        {"no layout document", nullptr, 1.4f, "DIAGSELECT107g: 選択スキップ gLayoutDoc=false gLayoutFit=1.4 itemsCount=-1\n"},
        {"no plot items", LayoutDoc::make({page({})}, 0), 1.4f,
         "DIAGSELECT107g: 選択スキップ gLayoutDoc=true gLayoutFit=1.4 itemsCount=0\n"},
        {"zoom 0", LayoutDoc::make({page({}, {item("p1")})}, 0), 0.f,
         "DIAGSELECT107g: 選択スキップ gLayoutDoc=true gLayoutFit=0.0 itemsCount=1\n"},
        {"item without height", LayoutDoc::make({page({}, {noHeight})}, 0), 1.4f,
         "DIAGSELECT107g: 選択スキップ gLayoutDoc=true gLayoutFit=1.4 itemsCount=1\n"},
    };
    for (const Case& c : cases) {
        // The reset comes before the assignments, since the document and zoom are global state
        // that would otherwise carry over from the previous case.
        resetDocumentsForTesting();
        gLayoutDoc = c.doc;
        gLayoutFit = c.fit;
        EXPECT_EQ(runCaptured(), c.expected) << c.what;
    }
    resetDocumentsForTesting();
}

TEST(SyntheticInput, PointsPackIntoLowWordsAndSendersReachTheProcedure) {
    // x goes into the low word and y into the high word: 4 * 65536 + 3 is 0x00040003.
    EXPECT_EQ(mouseLParamWin(3, 4), LPARAM(0x00040003));
    // Sign-extending -1 would fill the high word with ones and destroy y.
    EXPECT_EQ(mouseLParamWin(-1, 2), LPARAM(0x0002FFFF));  // zero-extended, not sign-extended
    platform::HeadlessDriver driver;
    // Static, because the procedure below must be a lambda without captures to convert to a
    // function pointer. It is cleared first in case the test runs more than once in a process.
    static std::vector<std::pair<UINT, WPARAM>> seen;
    seen.clear();
    WNDCLASSW wc{};
    wc.lpszClassName = u"SyntheticTarget";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) seen.emplace_back(m, w);
        // For keys the recorded value is not wParam but whether Ctrl is down while the message is
        // handled; 0x8000 is the key-down bit of GetKeyState.
        if (m == WM_KEYDOWN) seen.emplace_back(m, (GetKeyState(VK_CONTROL) & 0x8000) ? 1 : 0);
        return DefWindowProcW(h, m, w, l);
    };
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"SyntheticTarget", u"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                nullptr, nullptr);
    sendDoubleClickWin(hwnd, 5, 5);
    sendKeyDownWin(hwnd, 'C', true);
    // A double click is the full four-message sequence, with the second press arriving as
    // WM_LBUTTONDBLCLK. The single WM_KEYDOWN entry shows that Ctrl is held without a key message
    // of its own.
    const std::vector<std::pair<UINT, WPARAM>> want = {
        {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}, {WM_LBUTTONDBLCLK, MK_LBUTTON}, {WM_LBUTTONUP, 0},
        {WM_KEYDOWN, 1}};
    EXPECT_EQ(seen, want);
    EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);  // released after the key
    DestroyWindow(hwnd);

    const std::vector<UIHit> hits = {{"group:1", 0, 0, 10, 10, {}}, {"group:10", 20, 0, 10, 10, {}}};
    // The index must match the whole number after the prefix: 10 finds "group:10" and not
    // "group:1", which is a prefix of it.
    EXPECT_EQ(findHitByPrefixIndex(hits, "group:", 10)->x, 20.f);
    EXPECT_FALSE(findHitById(hits, "group:"));
    // The right edge is exclusive: a hit at x 0 with width 10 contains 9.9 but not 10.
    EXPECT_EQ(findHitAtPoint(hits, 9.9f, 0)->id, "group:1");
    EXPECT_FALSE(findHitAtPoint(hits, 10, 0));
}

}  // namespace
