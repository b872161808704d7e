// The one-line name prompt driven as a person would through the headless
// window system: its geometry, the ways of accepting and cancelling, the
// selected initial text, the length cap, a fresh result for every prompt and
// the end of the message loop; and the proposed names of new gates.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateNameDialog.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"

namespace {

LRESULT ownerProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

RECT clientRectIn(HWND child, HWND parent) {
    RECT r{};
    GetWindowRect(child, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(parent, &tl);
    return RECT{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
}

class GateNameDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        resetGateNameDialogForTestingWin();
        WNDCLASSW wc{};
        wc.lpfnWndProc = ownerProc;
        wc.lpszClassName = u"NameOwner";
        RegisterClassW(&wc);
        owner = CreateWindowExW(0, u"NameOwner", u"o", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 1000, 800,
                                nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        gSystemDpi = 96;
        resetDocumentsForTesting();
    }

    // Opens the prompt; `whileOpen` runs once the prompt waits for input,
    // with the prompt's window, and acts as the user. The prompt's answer.
    std::optional<std::string> prompt(const std::string& initial, const std::function<void(HWND)>& whileOpen) {
        bool ran = false;
        driver.backend().setIdleAction([&] {
            if (ran) return false;
            ran = true;
            const HWND edit = gGateNameEditHwnd;
            whileOpen(edit ? GetParent(edit) : nullptr);
            return true;
        });
        auto result = promptGateNameWin(owner, initial, "ゲート名", "名前:", "OK");
        driver.backend().setIdleAction({});
        EXPECT_TRUE(ran);
        return result;
    }
    void clickButton(HWND dlg, int id) {
        const HWND button = GetDlgItem(dlg, id);
        ASSERT_TRUE(button);
        driver.click(button, 4, 4);
    }

    platform::HeadlessDriver driver;
    HWND owner = nullptr;
};

TEST(GateNameDialogSize, At96And144Dpi) {
    for (const auto& [dpi, w, h] : std::vector<std::tuple<int, int, int>>{{96, 300, 120}, {144, 450, 180}}) {
        const GateNameDialogSizeWin s = gateNameDialogSizeWin(dpi);
        EXPECT_EQ(s.clientWidth, w);
        EXPECT_EQ(s.clientHeight, h);
        EXPECT_EQ(s.style, WS_POPUP | WS_CAPTION | WS_SYSMENU);
        EXPECT_EQ(s.exStyle, WS_EX_DLGMODALFRAME);
        RECT outer{0, 0, w, h};
        AdjustWindowRectEx(&outer, s.style, FALSE, s.exStyle);
        EXPECT_EQ(s.windowWidth, outer.right - outer.left);
        EXPECT_EQ(s.windowHeight, outer.bottom - outer.top);
        EXPECT_GT(s.windowHeight, h);  // the caption
    }
}

TEST_F(GateNameDialogTest, ControlsAt144DpiAndTheInitialTextSelected) {
    gSystemDpi = 144;
    const auto result = prompt("R3", [&](HWND dlg) {
        ASSERT_TRUE(dlg);
        RECT c{};
        GetClientRect(dlg, &c);
        EXPECT_EQ(c.right, 450);
        EXPECT_EQ(c.bottom, 180);
        EXPECT_EQ(GetWindow(dlg, GW_OWNER), owner);
        EXPECT_FALSE(IsWindowEnabled(owner));

        const HWND edit = GetDlgItem(dlg, kGateNameEditId);
        ASSERT_EQ(edit, gGateNameEditHwnd.get());
        EXPECT_EQ(GetFocus(), edit);
        const RECT e = clientRectIn(edit, dlg);
        EXPECT_EQ(e.left, 18);
        EXPECT_EQ(e.top, 54);
        EXPECT_EQ(e.right - e.left, 414);
        const RECT ok = clientRectIn(GetDlgItem(dlg, kGateNameOkId), dlg);
        const RECT cancel = clientRectIn(GetDlgItem(dlg, kGateNameCancelId), dlg);
        EXPECT_EQ(ok.left, 180);
        EXPECT_EQ(cancel.left, 312);
        EXPECT_EQ(ok.top, 105);
        EXPECT_EQ(cancel.top, 105);
        EXPECT_EQ(ok.right - ok.left, 120);
        EXPECT_EQ(ok.bottom - ok.top, 36);

        DWORD from = 99, to = 99;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(to, 2u);
        EXPECT_EQ(gateNameEditTextWin(), "R3");
        driver.key(VK_ESCAPE);
    });
    EXPECT_EQ(result, std::nullopt);
}

TEST_F(GateNameDialogTest, EachWayOfClosing) {
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"typing then Enter replaces the selected proposal",
         [this](HWND) {
             driver.text(u"CD4 ");
             driver.key(VK_RETURN);
         },
         "CD4 "},
        {"the OK button", [this](HWND dlg) { clickButton(dlg, kGateNameOkId); }, "R1"},
        {"Escape", [this](HWND) {
             driver.text(u"typed");
             driver.key(VK_ESCAPE);
         },
         std::nullopt},
        {"the cancel button", [this](HWND dlg) { clickButton(dlg, kGateNameCancelId); },
         std::nullopt},
        {"the close box", [](HWND dlg) { PostMessageW(dlg, WM_CLOSE, 0, 0); }, std::nullopt},
        {"an emptied field accepted", [this](HWND) {
             driver.key(VK_DELETE);
             driver.key(VK_RETURN);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = prompt("R1", [&](HWND dlg) { c.act(dlg); });
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(gGateNameEditHwnd.get(), nullptr);
        EXPECT_EQ(gateNameEditTextWin(), std::nullopt);
    }
}

TEST_F(GateNameDialogTest, TabWalksTheFieldAndTheButtons) {
    struct Case {
        const char* what;
        std::vector<std::pair<bool, int>> keys;  // (Shift held, key)
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"Enter on the cancel button two stops on", {{false, VK_TAB}, {false, VK_TAB}, {false, VK_RETURN}}, std::nullopt},
        {"Shift+Tab wraps from the field to the cancel button",
         {{false, VK_TAB}, {true, VK_TAB}, {true, VK_TAB}, {false, VK_RETURN}},
         std::nullopt},
        {"Enter on the OK button", {{false, VK_TAB}, {false, VK_RETURN}}, "R1"},
        {"Escape on a button", {{false, VK_TAB}, {false, VK_ESCAPE}}, std::nullopt},
        {"three stops lead back to the field, which answers Enter", {{false, VK_TAB}, {false, VK_TAB},
                                                                     {false, VK_TAB}, {false, VK_RETURN}},
         "R1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One key each time the prompt waits, as a person types: each goes
        // to the window that has the focus by then.
        size_t next = 0;
        driver.backend().setIdleAction([&] {
            if (next >= c.keys.size()) return false;
            const auto [shift, vk] = c.keys[next++];
            if (shift) {
                driver.chord({VK_SHIFT}, vk);
            } else {
                driver.key(vk);
            }
            return true;
        });
        const auto result = promptGateNameWin(owner, "R1", "ゲート名", "名前:", "OK");
        driver.backend().setIdleAction({});
        EXPECT_EQ(next, c.keys.size());
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(GateNameDialogTest, TheKeyboardGoesBackToTheWindowThatHadItWhenThePromptCloses) {
    const HWND canvas = CreateWindowExW(0, u"NameOwner", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, owner, nullptr,
                                        nullptr, nullptr);
    ASSERT_TRUE(canvas);
    for (const int closingKey : {VK_RETURN, VK_ESCAPE}) {
        SetFocus(canvas);
        ASSERT_EQ(GetFocus(), canvas);
        prompt("R1", [&](HWND) { driver.key(closingKey); });
        EXPECT_EQ(GetFocus(), canvas) << closingKey;
        EXPECT_EQ(GetActiveWindow(), owner) << closingKey;
    }
}

// A prompt asked for by a child window (the canvas) keeps the keyboard when
// the display activates the top-level window behind it while it is open (a
// late focus-in): that window waits, disabled, so what is typed and Return
// reach the prompt's field.
TEST_F(GateNameDialogTest, ThePromptOfAChildKeepsTheKeyboardWhenItsTopLevelWindowIsActivated) {
    const HWND canvas = CreateWindowExW(0, u"NameOwner", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, owner, nullptr,
                                        nullptr, nullptr);
    ASSERT_TRUE(canvas);
    SetFocus(canvas);
    bool ownerWaited = false;
    int step = 0;
    driver.backend().setIdleAction([&] {
        const HWND edit = gGateNameEditHwnd;
        if (step == 0) {
            ownerWaited = !IsWindowEnabled(owner);
            platform::injectActivate(owner);
            driver.text(u"Lymphocytes");
            driver.key(VK_RETURN);
        } else if (step == 1 && edit) {
            PostMessageW(GetParent(edit), WM_CLOSE, 0, 0);  // ends a prompt that never saw the Return
        } else {
            return false;
        }
        ++step;
        return true;
    });
    const auto result = promptGateNameWin(canvas, "R1", "ゲート名", "名前:", "OK");
    driver.backend().setIdleAction({});
    EXPECT_TRUE(ownerWaited) << "the top-level window could be used while the prompt was open";
    EXPECT_EQ(result, std::optional<std::string>("Lymphocytes"));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(canvas));
    EXPECT_EQ(GetFocus(), canvas);
}

TEST_F(GateNameDialogTest, APromptAfterAnAcceptedOneStartsWithoutItsResult) {
    EXPECT_EQ(prompt("a", [&](HWND) { driver.key(VK_RETURN); }), "a");
    EXPECT_EQ(prompt("b", [&](HWND) { driver.key(VK_ESCAPE); }), std::nullopt);
}

TEST_F(GateNameDialogTest, LongTextIsCutTo255Units) {
    const std::string longName(300, 'x');
    const auto result = prompt(longName, [&](HWND) { driver.key(VK_RETURN); });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::string(255, 'x'));
}

TEST_F(GateNameDialogTest, JapaneseTextComesBackAsTyped) {
    const auto result = prompt("", [&](HWND) {
        driver.text(u"リンパ球");
        driver.key(VK_RETURN);
    });
    EXPECT_EQ(result, "リンパ球");
}

TEST_F(GateNameDialogTest, TheEndOfTheMessageLoopYieldsNothingAndKeepsTheQuit) {
    const auto result = prompt("R1", [&](HWND) { PostQuitMessage(7); });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(IsWindowEnabled(owner));
    driver.pumpUntilIdle();
    EXPECT_EQ(driver.quitCode(), 7);
}

TEST_F(GateNameDialogTest, AWindowThatCannotBeMadeAnswersNothing) {
    // An owner that is not a window: the prompt cannot be made and answers
    // nothing at once, as if cancelled.
    bool ran = false;
    driver.backend().setIdleAction([&] { return ran = true; });
    const auto result = promptGateNameWin(reinterpret_cast<HWND>(static_cast<uintptr_t>(0xdead)), "x", "t", "l", "OK");
    driver.backend().setIdleAction({});
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(ran);
}

TEST(NextGateName, CountsTheSampleGatesOfTheKind) {
    resetDocumentsForTesting();
    EXPECT_EQ(nextGateNameWin("a.fcs", "rect"), "R1");  // no flow workspace
    const auto add = [](const std::string& id, const std::string& type) {
        GateObj g;
        g.id = id;
        g.type = type;
        shell_test::addGateTo("a.fcs", g);
    };
    add("g1", "rect");
    add("g2", "rect");
    add("g3", "range");
    add("g4", "ellipse");
    add("g5", "poly");
    add("g6", "freehand");
    add("g7", "quad");
    EXPECT_EQ(nextGateNameWin("b.fcs", "rect"), "R1");  // a sample without gates
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"rect", "R3"}, {"range", "R2"}, {"ellipse", "O2"}, {"poly", "P3"},
        {"freehand", "P3"}, {"quad", "Q"}, {"bisector", "Gate"},
    };
    for (const auto& [kind, name] : expected) EXPECT_EQ(nextGateNameWin("a.fcs", kind), name) << kind;
    resetDocumentsForTesting();
}

}  // namespace
