// The EDIT controls laid over panel fields: creation and subclassing, the
// class procedure saved once, placement over the field, text the model sets
// without it counting as typing, Enter and Escape committing, and the number
// a commit reads out of the typed text.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/PanelFields.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"

namespace {

std::vector<HWND> gCommitted;
std::vector<std::pair<UINT, WPARAM>> gForwarded;

void recordCommit(HWND edit) { gCommitted.push_back(edit); }

LRESULT recordingProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    gForwarded.emplace_back(message, wParam);
    return 7;
}

LRESULT subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return panelFieldEditProcWin(hwnd, message, wParam, lParam, &recordCommit, gGateStyleEditOrigProc);
}

LRESULT layoutProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND) {
        panelFieldCommandWin(reinterpret_cast<HWND>(l), HIWORD(w));
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

std::string textOf(HWND h) {
    char16_t buffer[256] = {};
    const int n = GetWindowTextW(h, buffer, 256);
    return base::utf16ToUtf8(std::u16string_view(buffer, static_cast<size_t>(std::max(n, 0))));
}

bool needsPaint(HWND h) {
    RECT r{};
    return GetUpdateRect(h, &r, FALSE) != 0;
}

class PanelFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        gCommitted.clear();
        gForwarded.clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = layoutProc;
        wc.lpszClassName = u"PanelFieldsLayout";
        RegisterClassW(&wc);
        layout = CreateWindowExW(0, u"PanelFieldsLayout", u"layout", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                 nullptr, nullptr, nullptr);
        gLayoutHwnd = layout;
    }
    void TearDown() override {
        resetDocumentsForTesting();
        gProgrammaticEditDepth = 0;
    }
    HWND create() {
        WNDPROC saved = gGateStyleEditOrigProc;
        const HWND edit = createPanelFieldControlWin(saved, &subclassProc);
        gGateStyleEditOrigProc = saved;
        return edit;
    }
    // The control's rectangle in the layout window's client pixels.
    RECT placeOf(HWND edit) const {
        RECT r{};
        GetWindowRect(edit, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        MapWindowPoints(nullptr, layout, corners, 2);
        return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }

    platform::HeadlessDriver driver;
    HWND layout = nullptr;
};

TEST_F(PanelFieldsTest, ControlsAreHiddenSubclassedChildrenAndTheClassProcedureIsSavedOnce) {
    const HWND first = create();
    ASSERT_TRUE(first);
    EXPECT_EQ(GetParent(first), layout);
    EXPECT_FALSE(IsWindowVisible(first));
    const WNDPROC classProc = gGateStyleEditOrigProc;
    ASSERT_NE(classProc, nullptr);
    EXPECT_NE(classProc, &subclassProc);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(first, GWLP_WNDPROC)), &subclassProc);

    const HWND second = create();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(gGateStyleEditOrigProc.get(), classProc);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(second, GWLP_WNDPROC)), &subclassProc);

    // The subclassed control still edits like an EDIT control.
    SendMessageW(first, WM_CHAR, u'4', 0);
    EXPECT_EQ(textOf(first), "4");
}

TEST_F(PanelFieldsTest, NoLayoutWindowNoControl) {
    gLayoutHwnd = nullptr;
    WNDPROC saved = nullptr;
    EXPECT_EQ(createPanelFieldControlWin(saved, &subclassProc), nullptr);
    EXPECT_EQ(saved, nullptr);
}

TEST_F(PanelFieldsTest, EnterAndEscapeCommitTheEscapeCharacterNeverArrivesTheRestIsForwarded) {
    const HWND edit = create();
    ASSERT_TRUE(edit);
    const auto proc = [&](UINT m, WPARAM w) { return panelFieldEditProcWin(edit, m, w, 0, &recordCommit, &recordingProc); };
    EXPECT_EQ(proc(WM_KEYDOWN, VK_ESCAPE), 0);
    EXPECT_EQ(proc(WM_KEYDOWN, VK_RETURN), 0);
    EXPECT_EQ(gCommitted, (std::vector<HWND>{edit, edit}));
    EXPECT_EQ(proc(WM_CHAR, 27), 0);
    EXPECT_TRUE(gForwarded.empty());

    EXPECT_EQ(proc(WM_CHAR, 13), 7);
    EXPECT_EQ(proc(WM_CHAR, 9), 7);
    EXPECT_EQ(proc(WM_KEYDOWN, 'A'), 7);
    EXPECT_EQ(gForwarded, (std::vector<std::pair<UINT, WPARAM>>{{WM_CHAR, 13}, {WM_CHAR, 9}, {WM_KEYDOWN, 'A'}}));
    EXPECT_EQ(gCommitted.size(), 2u);

    // A null handle commits nothing.
    panelFieldEditProcWin(nullptr, WM_KEYDOWN, VK_RETURN, 0, &recordCommit, &recordingProc);
    EXPECT_EQ(gCommitted.size(), 2u);
}

TEST_F(PanelFieldsTest, ThroughTheRealControlEscapeCommitsAndLeavesTheTypedText) {
    const HWND edit = create();
    ASSERT_TRUE(edit);
    SetWindowTextW(edit, u"2.5");
    SendMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageW(edit, WM_CHAR, 27, 0);
    EXPECT_EQ(gCommitted, (std::vector<HWND>{edit}));
    EXPECT_EQ(textOf(edit), "2.5");
}

TEST_F(PanelFieldsTest, PlacedOverTheFieldAtTruncatedPixelsShownAndFilledUnlessFocused) {
    const HWND edit = create();
    ASSERT_TRUE(edit);
    const UIHit field{"field:width", 10.7f, 20.9f, 50.6f, 18.99f, {}};
    placePanelFieldControlWin(edit, 100.5f, 40.2f, field, "2.0");
    const RECT r = placeOf(edit);
    EXPECT_EQ(r.left, 111);  // 100.5 + 10.7
    EXPECT_EQ(r.top, 61);    // 40.2 + 20.9
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 18);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_EQ(textOf(edit), "2.0");

    SetFocus(edit);
    SetWindowTextW(edit, u"3.");
    placePanelFieldControlWin(edit, 0, 0, field, "2.0");
    EXPECT_EQ(textOf(edit), "3.") << "what the user is typing is never overwritten";
    EXPECT_EQ(placeOf(edit).left, 10) << "but the control still moves with its panel";
}

TEST_F(PanelFieldsTest, TypingRepaintsTheLayoutWindowTheShellSettingTheTextDoesNot) {
    const HWND edit = create();
    ASSERT_TRUE(edit);
    gGateStyleEditHwnd->insert_or_assign(0, edit);
    driver.pumpUntilIdle();
    ValidateRect(layout, nullptr);
    setPanelFieldTextWin(edit, "1.0");
    EXPECT_EQ(textOf(edit), "1.0");
    EXPECT_FALSE(needsPaint(layout));
    EXPECT_EQ(gProgrammaticEditDepth, 0);

    SetWindowTextW(edit, u"1.5");
    EXPECT_TRUE(needsPaint(layout));

    // A control of no panel is not the panels' business.
    ValidateRect(layout, nullptr);
    EXPECT_FALSE(panelFieldCommandWin(reinterpret_cast<HWND>(0x99), EN_CHANGE));
    EXPECT_FALSE(needsPaint(layout));
    EXPECT_TRUE(panelFieldCommandWin(edit, EN_KILLFOCUS));
    EXPECT_FALSE(needsPaint(layout)) << "losing the focus commits nothing and changes nothing";
}

TEST_F(PanelFieldsTest, TheCommittedNumberKeepsOnlyNumberCharactersOfTheFirst31Units) {
    const HWND edit = create();
    ASSERT_TRUE(edit);
    struct Case {
        std::u16string typed;
        std::optional<double> number;
    };
    const std::vector<Case> cases = {
        {u"2.5", 2.5},
        {u"1,5", 15},
        {u"1.5x", 1.5},
        {u" 12 pt", 12},
        {u"-0.5", -0.5},
        {u"abc", std::nullopt},
        {u"", std::nullopt},
        {u"1" + std::u16string(40, u'0'), 1e30},
    };
    for (const Case& c : cases) {
        SetWindowTextW(edit, c.typed.c_str());
        EXPECT_EQ(committedPanelFieldNumberWin(edit), c.number) << base::utf16ToUtf8(c.typed);
    }
    EXPECT_EQ(panelFieldTextWin(edit, 5).size(), 4u);
}

TEST_F(PanelFieldsTest, TheDrawnFieldShowsTheFocusedControlsTextAndSelectionElseTheValue) {
    const HWND edit = create();
    ASSERT_TRUE(edit);
    SetWindowTextW(edit, u"12.5");
    const FieldLiveState idle = panelFieldLiveStateWin(edit, "2.0");
    EXPECT_EQ(idle, (FieldLiveState{"2.0", false, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(panelFieldLiveStateWin(nullptr, "2.0"), idle);

    focusAndSelectAllWin(edit);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(panelFieldLiveStateWin(edit, "2.0"), (FieldLiveState{"12.5", true, 4, 0, 4}));
    SendMessageW(edit, EM_SETSEL, 1, 2);
    EXPECT_EQ(panelFieldLiveStateWin(edit, "2.0"), (FieldLiveState{"12.5", true, 2, 1, 2}));

    focusAndSelectAllWin(nullptr);
    EXPECT_EQ(GetFocus(), edit);
}

TEST(PanelFieldIds, TheNameIsWhatFollowsTheFieldPrefix) {
    EXPECT_TRUE(isPanelFieldHitId("field:mult"));
    EXPECT_FALSE(isPanelFieldHitId("slider:mult"));
    EXPECT_FALSE(isPanelFieldHitId("fiel"));
    EXPECT_EQ(panelFieldNameOf("field:width"), "width");
    EXPECT_EQ(panelFieldNameOf("field:"), "");
    EXPECT_EQ(panelFieldNameOf("title"), "");
}

}  // namespace
