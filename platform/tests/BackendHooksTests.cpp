// What the window system tells a display backend of the program's changes,
// and what a display reports back through the inject entries: each report
// waits in the input queue and takes effect in order with the input.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::WindowShowState;

namespace {

// Serves like the headless backend and writes down every hook it is given.
class RecordingBackend final : public platform::Backend {
public:
    struct Call {
        std::string what;
        HWND hwnd = nullptr;
        RECT rect{};
        std::u16string text;
        bool flag = false;
        std::vector<platform::MenuItemRecord> items;
    };
    void note(std::string what, HWND hwnd, RECT rect = {}, std::u16string text = {}, bool flag = false,
              std::vector<platform::MenuItemRecord> items = {}) {
        Call c;
        c.what = std::move(what);
        c.hwnd = hwnd;
        c.rect = rect;
        c.text = std::move(text);
        c.flag = flag;
        c.items = std::move(items);
        calls.push_back(std::move(c));
    }

    uint64_t nowMs() override { return inner.nowMs(); }
    void sleep(uint64_t ms) override { inner.sleep(ms); }
    void waitForEvents(std::optional<uint64_t> untilMs) override { inner.waitForEvents(untilMs); }
    void wake() override { inner.wake(); }
    platform::ScreenMetrics screen() override { return inner.screen(); }
    platform::ModalReply runModal(const platform::ModalRequest& r) override { return inner.runModal(r); }

    void windowRectChanged(HWND hwnd, const RECT& rect) override { note("rect", hwnd, rect); }
    void windowTitleChanged(HWND hwnd, const std::u16string& title) override {
        note("title", hwnd, {}, title);
    }
    void menuBarChanged(HWND hwnd, const std::vector<platform::MenuItemRecord>& items) override {
        note("menu", hwnd, {}, {}, false, items);
    }
    void windowEnabledChanged(HWND hwnd, bool enabled) override { note("enabled", hwnd, {}, {}, enabled); }
    void windowActivated(HWND hwnd) override { note("active", hwnd); }
    // Interactive, so that waiting for workers goes through the backend.
    bool interactive() const override { return true; }
    void pollEvents() override { ++polls; }
    void serviceWhileBlocked() override {
        ++services;
        inner.waitForEvents(std::nullopt);
    }

    std::vector<Call> of(const std::string& what) const {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.what == what) out.push_back(c);
        return out;
    }

    platform::HeadlessBackend inner;
    std::vector<Call> calls;
    int polls = 0;
    int services = 0;
};

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class BackendHooks : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_shared<RecordingBackend>();
        platform::resetWindowSystem(backend);
        reset();
        registerRecorder(u"Rec", CS_DBLCLKS);
        top = topWindow(u"first", 100, 100, 400, 300);
        child = childWindow(top, 10, 10, 100, 100, 1);
        pump();
        reset();
        backend->calls.clear();
    }
    void TearDown() override { platform::resetWindowSystem(); }

    void pump() {
        MSG msg;
        for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    std::vector<WPARAM> charsTo(HWND hwnd) {
        std::vector<WPARAM> out;
        for (const auto& s : seen())
            if (s.hwnd == hwnd && s.msg == WM_CHAR) out.push_back(s.wParam);
        return out;
    }

    std::shared_ptr<RecordingBackend> backend;
    HWND top = nullptr;
    HWND child = nullptr;
};

}  // namespace

// ----- What the program changes ----------------------------------------------------------------

TEST_F(BackendHooks, MovingOrSizingATopLevelWindowTellsItsNewRectangle) {
    ASSERT_TRUE(SetWindowPos(top, nullptr, 50, 60, 500, 400, SWP_NOZORDER));
    ASSERT_TRUE(MoveWindow(top, 70, 80, 500, 400, TRUE));
    // Neither a child nor an unchanged rectangle is news for the display.
    ASSERT_TRUE(SetWindowPos(child, nullptr, 0, 0, 50, 50, SWP_NOZORDER));
    ASSERT_TRUE(SetWindowPos(top, nullptr, 70, 80, 500, 400, SWP_NOZORDER));
    const auto rects = backend->of("rect");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].hwnd, top);
    EXPECT_TRUE(sameRect(rects[0].rect, RECT{50, 60, 550, 460}));
    EXPECT_TRUE(sameRect(rects[1].rect, RECT{70, 80, 570, 480}));
}

TEST_F(BackendHooks, MaximisingTellsTheWorkArea) {
    ShowWindow(top, SW_SHOWMAXIMIZED);
    const auto rects = backend->of("rect");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_TRUE(sameRect(rects[0].rect, backend->screen().workArea));
}

TEST_F(BackendHooks, ATopLevelTitleIsToldAndAChildTextIsNot) {
    SetWindowTextW(top, u"新しい題");
    SetWindowTextW(child, u"inner");
    const auto titles = backend->of("title");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].hwnd, top);
    EXPECT_EQ(titles[0].text, u"新しい題");
}

TEST_F(BackendHooks, SetMenuAndDrawMenuBarTellTheItemsAsTheyStand) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 101, u"Open");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"File");
    ASSERT_TRUE(SetMenu(top, bar));
    AppendMenuW(file, MF_STRING | MF_GRAYED, 102, u"Close");
    ASSERT_TRUE(DrawMenuBar(top));
    ASSERT_TRUE(SetMenu(top, nullptr));
    const auto menus = backend->of("menu");
    ASSERT_EQ(menus.size(), 3u);
    ASSERT_EQ(menus[0].items.size(), 1u);
    EXPECT_EQ(menus[0].items[0].text, u"File");
    ASSERT_EQ(menus[0].items[0].submenu.size(), 1u);
    ASSERT_EQ(menus[1].items[0].submenu.size(), 2u);
    EXPECT_EQ(menus[1].items[0].submenu[1].id, 102u);
    EXPECT_TRUE(menus[1].items[0].submenu[1].grayed);
    EXPECT_TRUE(menus[2].items.empty());
    DestroyMenu(bar);
}

TEST_F(BackendHooks, EnablingAndDisablingATopLevelWindowIsTold) {
    EnableWindow(top, FALSE);
    EnableWindow(top, FALSE);  // no change
    EnableWindow(child, FALSE);
    EnableWindow(top, TRUE);
    const auto states = backend->of("enabled");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_FALSE(states[0].flag);
    EXPECT_TRUE(states[1].flag);
}

TEST_F(BackendHooks, ActivationByTheProgramIsTold) {
    HWND second = topWindow(u"second", 500, 100, 200, 200);
    SetActiveWindow(top);
    SetActiveWindow(nullptr);
    const auto active = backend->of("active");
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(active[0].hwnd, second);
    EXPECT_EQ(active[1].hwnd, top);
    EXPECT_EQ(active[2].hwnd, nullptr);
}

TEST_F(BackendHooks, MessageRetrievalPollsTheDisplayAndWaitingForWorkersWaitsInTheBackend) {
    const int before = backend->polls;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(backend->polls, before + 1);
    PostMessageW(top, WM_APP, 0, 0);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(backend->polls, before + 2);

    bool done = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platform::postUITask([&] { done = true; });
    });
    // The worker's post ends the backend's wait, as it ends GetMessageW's.
    platform::waitOnUIThread([&] { return done; });
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_GE(backend->services, 1);
    std::atomic<bool> woken{false};
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        woken = true;
        platform::wakeUIThread();
    });
    platform::waitOnUIThread([&] { return woken.load(); });
    waker.join();
    EXPECT_GE(backend->services, 2);
}

// ----- What the display reports ----------------------------------------------------------------

TEST_F(BackendHooks, AUserPlacementWaitsInTheQueueThenSizesAndMovesTheWindow) {
    platform::injectKey('A', true);
    platform::injectWindowPlacement(top, RECT{20, 30, 620, 530}, WindowShowState::normal);
    EXPECT_TRUE(only(WM_SIZE).empty());
    RECT r{};
    GetWindowRect(top, &r);
    EXPECT_TRUE(sameRect(r, RECT{100, 100, 500, 400}));
    pump();
    const auto order = messagesTo(top, {WM_KEYDOWN, WM_SIZE, WM_MOVE});
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(order[1], static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(order[2], static_cast<UINT>(WM_MOVE));
    GetWindowRect(top, &r);
    EXPECT_TRUE(sameRect(r, RECT{20, 30, 620, 530}));
    RECT client{};
    GetClientRect(top, &client);
    EXPECT_EQ(only(WM_SIZE)[0].lParam, MAKELPARAM(client.right, client.bottom));
    // The display knows where its window is: it is not told back.
    EXPECT_TRUE(backend->of("rect").empty());
}

TEST_F(BackendHooks, WhatAWindowDoesAboutAUserPlacementIsToldAsUsual) {
    HWND other = topWindow(u"other", 600, 100, 200, 200);
    pump();
    backend->calls.clear();
    hook() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == top && msg == WM_SIZE) {
            SetWindowTextW(top, u"resized");
            MoveWindow(other, 0, 0, 300, 300, TRUE);
        }
        return std::nullopt;
    };
    platform::injectWindowPlacement(top, RECT{0, 0, 700, 500}, WindowShowState::normal);
    pump();
    hook() = nullptr;
    ASSERT_EQ(backend->of("title").size(), 1u);
    EXPECT_EQ(backend->of("title")[0].text, u"resized");
    const auto rects = backend->of("rect");
    ASSERT_EQ(rects.size(), 1u);  // the other window's, not the one the display placed
    EXPECT_EQ(rects[0].hwnd, other);
}

TEST_F(BackendHooks, MinimisingMaximisingAndRestoringTellTheWindowItsState) {
    const RECT same{100, 100, 500, 400};
    platform::injectWindowPlacement(top, same, WindowShowState::minimized);
    pump();
    ASSERT_EQ(only(WM_SIZE).size(), 1u);
    EXPECT_EQ(only(WM_SIZE)[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_TRUE(IsIconic(top));
    reset();
    platform::injectWindowPlacement(top, same, WindowShowState::normal);
    pump();
    ASSERT_EQ(only(WM_SIZE).size(), 1u);
    EXPECT_EQ(only(WM_SIZE)[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_FALSE(IsIconic(top));
    reset();
    platform::injectWindowPlacement(top, RECT{0, 0, 1920, 1040}, WindowShowState::maximized);
    pump();
    ASSERT_EQ(only(WM_SIZE).size(), 1u);
    EXPECT_EQ(only(WM_SIZE)[0].wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    EXPECT_TRUE(IsZoomed(top));
    EXPECT_TRUE(backend->of("rect").empty());
}

TEST_F(BackendHooks, APlacementForAWindowDestroyedMeanwhileDoesNothing) {
    platform::injectWindowPlacement(top, RECT{0, 0, 10, 10}, WindowShowState::normal);
    DestroyWindow(top);
    reset();
    pump();
    EXPECT_TRUE(only(WM_SIZE).empty());
}

TEST_F(BackendHooks, TheCloseButtonPostsWmCloseThroughTheQueue) {
    platform::injectClose(top);
    EXPECT_TRUE(only(WM_CLOSE).empty());
    pump();
    ASSERT_EQ(only(WM_CLOSE).size(), 1u);
    EXPECT_FALSE(IsWindow(top));  // the default handling destroys it
}

TEST_F(BackendHooks, ADisabledWindowIsNotClosedAndAChildIsNeverClosed) {
    EnableWindow(top, FALSE);
    platform::injectClose(top);
    platform::injectClose(child);
    pump();
    EXPECT_TRUE(only(WM_CLOSE).empty());
    EXPECT_TRUE(IsWindow(top));
}

TEST_F(BackendHooks, UserActivationActivatesInOrderAndIsNotToldBack) {
    HWND second = topWindow(u"second", 500, 100, 200, 200);
    pump();
    ASSERT_EQ(GetActiveWindow(), second);
    backend->calls.clear();
    reset();
    platform::injectActivate(top);
    EXPECT_EQ(GetActiveWindow(), second);
    pump();
    EXPECT_EQ(GetActiveWindow(), top);
    const auto acts = only(WM_ACTIVATE);
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[0].hwnd, second);
    EXPECT_EQ(LOWORD(acts[0].wParam), WA_INACTIVE);
    EXPECT_EQ(acts[1].hwnd, top);
    EXPECT_EQ(LOWORD(acts[1].wParam), WA_ACTIVE);
    EXPECT_TRUE(backend->of("active").empty());
    platform::injectActivate(nullptr);
    pump();
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(BackendHooks, UserActivationLeavesDisabledAndNonActivatingWindowsAlone) {
    HWND tip = topWindow(u"tip", 500, 100, 100, 30, u"Rec", WS_POPUP | WS_VISIBLE);
    SetWindowLongPtrW(tip, GWL_EXSTYLE, WS_EX_NOACTIVATE);
    SetActiveWindow(top);
    pump();
    platform::injectActivate(tip);
    EnableWindow(child, FALSE);
    pump();
    EXPECT_EQ(GetActiveWindow(), top);
    EnableWindow(top, FALSE);
    HWND other = topWindow(u"other", 600, 100, 200, 200);
    pump();
    platform::injectActivate(top);
    pump();
    EXPECT_EQ(GetActiveWindow(), other);
}

TEST_F(BackendHooks, ThePointerLeavingEveryWindowEndsHoverTracking) {
    POINT p{20, 20};
    ClientToScreen(child, &p);
    platform::injectMouseMove(p);
    pump();
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, child, 0};
    ASSERT_TRUE(TrackMouseEvent(&t));
    reset();
    platform::injectMouseLeave();
    EXPECT_TRUE(only(WM_MOUSELEAVE).empty());
    pump();
    ASSERT_EQ(only(WM_MOUSELEAVE).size(), 1u);
    EXPECT_EQ(only(WM_MOUSELEAVE)[0].hwnd, child);
}

TEST_F(BackendHooks, AKeyWithLayoutTextTypesThatText) {
    SetFocus(child);
    reset();
    platform::injectKey(0xDE, true, u"ä");  // the key the US layout reads as a quote
    platform::injectKey(0xDE, false, u"");
    platform::injectKey('E', true, u"\U0001F600");  // a pair of units, as one key may type
    platform::injectKey('E', false, u"");
    pump();
    const auto chars = charsTo(child);
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0], static_cast<WPARAM>(u'ä'));
    EXPECT_EQ(chars[1], static_cast<WPARAM>(0xD83D));
    EXPECT_EQ(chars[2], static_cast<WPARAM>(0xDE00));
}

TEST_F(BackendHooks, KeyTextThatIsNotWellFormedTypesNothing) {
    SetFocus(child);
    reset();
    const std::u16string bad[] = {std::u16string(1, char16_t(0xD800)), std::u16string(u"a\0b", 3),
                                  std::u16string(9, u'x'), std::u16string(1, char16_t(0xDC00)) + u"a"};
    for (const auto& text : bad) {
        platform::injectKey('Q', true, text);
        platform::injectKey('Q', false, u"");
    }
    platform::injectKey('Q', true, u"");  // a key that types nothing (a dead key)
    platform::injectKey('Q', false, u"");
    pump();
    EXPECT_TRUE(charsTo(child).empty());
    EXPECT_EQ(messagesTo(child, {WM_KEYDOWN}).size(), 5u);
}

TEST_F(BackendHooks, AKeyWithoutLayoutTextStillTypesTheBuiltInCharacter) {
    SetFocus(child);
    reset();
    platform::injectKey('Q', true);
    platform::injectKey('Q', false);
    pump();
    const auto chars = charsTo(child);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0], static_cast<WPARAM>(u'q'));
}
