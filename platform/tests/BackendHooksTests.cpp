// What the window system tells a display backend of the program's changes,
// and what a display reports back through the inject entries: each report
// waits in the input queue and takes effect in order with the input.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::WindowShowState;

namespace {

// Serves like the headless backend and writes down every hook it is given.
class RecordingBackend final : public platform::Backend {
public:
    // One record shape serves the different hooks. Each hook fills the fields it has something
    // for, and the rest keep their defaults, so a "title" record has a zero rectangle and a "rect"
    // record an empty text.
    struct Call {
        std::string what;
        HWND hwnd = nullptr;
        RECT rect{};
        std::u16string text;
        bool flag = false;
        std::vector<platform::MenuItemRecord> items;
    };
    // The trailing arguments are positional with defaults, so a hook passes {} for what it skips:
    // windowTitleChanged gives one {} to get past the rectangle, and menuBarChanged gives three
    // values to reach the items. The name in `what` is the key that of() compares letter for
    // letter, so the two spellings must agree.
    void note(std::string what, HWND hwnd, RECT rect = {}, std::u16string text = {}, bool flag = false,
              std::vector<platform::MenuItemRecord> items = {}) {
        Call c;
        c.what = std::move(what);
        c.hwnd = hwnd;
        c.rect = rect;
        c.text = std::move(text);
        c.flag = flag;
        c.items = std::move(items);
        // Records are appended in the order the hooks come in. The tests index into that order, as
        // with rects[0] and rects[1].
        calls.push_back(std::move(c));
    }

    uint64_t nowMs() override { return inner.nowMs(); }
    void sleep(uint64_t ms) override { inner.sleep(ms); }
    void waitForEvents(std::optional<uint64_t> untilMs) override { inner.waitForEvents(untilMs); }
    void wake() override { inner.wake(); }
    platform::ScreenMetrics screen() override { return inner.screen(); }
    platform::ModalReply runModal(const platform::ModalRequest& r) override {
        // Without a script in whileMenuOpen the menu goes to the headless backend like any other
        // modal request. With one, the script runs here, inside the TrackPopupMenu call, so it can
        // act while the popup is still open.
        if (r.kind == platform::ModalKind::menu && whileMenuOpen) return whileMenuOpen(r);
        return inner.runModal(r);
    }
    // The record in `calls` has no field for a number, so the index is kept in a list of its own,
    // which the Alt key test compares whole.
    void openMenuBarItem(HWND hwnd, int index) override {
        note("open bar item", hwnd);
        openedBarItems.push_back(index);
    }

    void windowRectChanged(HWND hwnd, const RECT& rect) override { note("rect", hwnd, rect); }
    void windowTitleChanged(HWND hwnd, const std::u16string& title) override {
        note("title", hwnd, {}, title);
    }
    // The items are copied into the record, so a later change to the menu does not alter what was
    // noted earlier. The SetMenu test needs this to see one submenu entry in the first report and
    // two in the second.
    void menuBarChanged(HWND hwnd, const std::vector<platform::MenuItemRecord>& items) override {
        note("menu", hwnd, {}, {}, false, items);
    }
    void windowEnabledChanged(HWND hwnd, bool enabled) override { note("enabled", hwnd, {}, {}, enabled); }
    void windowActivated(HWND hwnd) override { note("active", hwnd); }
    // Interactive, so that waiting for workers goes through the backend.
    bool interactive() const override { return true; }
    void pollEvents() override { ++polls; }
    // The count goes up before the wait, so a wait that has begun is already counted. The wait has
    // no deadline. It is made on the same inner object that wake() forwards to, which is what lets
    // a wake from another thread end it.
    void serviceWhileBlocked() override {
        ++services;
        inner.waitForEvents(std::nullopt);
    }

    // Picks out one kind of hook, keeping the order of arrival. The result holds copies, so it
    // stays usable after `calls` is cleared or grows.
    std::vector<Call> of(const std::string& what) const {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.what == what) out.push_back(c);
        return out;
    }

    platform::HeadlessBackend inner;
    // SetUp empties this as its last step, so a test sees just the hooks its own actions caused.
    // Tests that create further windows clear it again when they want exact counts.
    std::vector<Call> calls;
    // What a person does in a popup menu while it is open (the answer is the choice).
    std::function<platform::ModalReply(const platform::ModalRequest&)> whileMenuOpen;
    std::vector<int> openedBarItems;
    int polls = 0;
    int services = 0;
};

// RECT is a plain C struct without a comparison of its own, so the four edges are compared one by
// one.
bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives each test a top-level window of 400 by 300 at (100, 100), so its rectangle is {100, 100,
// 500, 400}, with one child inside it. Several tests rely on these numbers.
class BackendHooks : public ::testing::Test {
protected:
    // The recording backend goes in before the windows are made, so that they live in the window
    // system that reports to it. Clearing comes after the pump: creating and activating the
    // windows leaves messages and hook calls that would upset the exact counts in the tests.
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

    // Runs the queue until it is empty. The limit of 10000 turns keeps a handler that posts a new
    // message for each one it gets from hanging the test. TranslateMessage has to come before the
    // dispatch, since it turns a key press into the WM_CHAR that a later turn of the loop
    // delivers.
    void pump() {
        MSG msg;
        for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Gives the UTF-16 units typed into one window, in order. A character outside the basic plane
    // arrives as two messages and so counts as two entries.
    std::vector<WPARAM> charsTo(HWND hwnd) {
        std::vector<WPARAM> out;
        for (const auto& s : seen())
            if (s.hwnd == hwnd && s.msg == WM_CHAR) out.push_back(s.wParam);
        return out;
    }

    // Shared with the window system, which calls the hooks on the same object the tests read from.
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
    // Repeats the place and size MoveWindow has just set, so although the call succeeds there is
    // nothing new to tell.
    ASSERT_TRUE(SetWindowPos(top, nullptr, 70, 80, 500, 400, SWP_NOZORDER));
    const auto rects = backend->of("rect");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].hwnd, top);
    // The calls take a size while RECT holds edges: 50 + 500 = 550 and 60 + 400 = 460. The second
    // move gives 70 + 500 = 570 and 80 + 400 = 480 in the same way.
    EXPECT_TRUE(sameRect(rects[0].rect, RECT{50, 60, 550, 460}));
    EXPECT_TRUE(sameRect(rects[1].rect, RECT{70, 80, 570, 480}));
}

TEST_F(BackendHooks, MaximisingTellsTheWorkArea) {
    ShowWindow(top, SW_SHOWMAXIMIZED);
    const auto rects = backend->of("rect");
    ASSERT_EQ(rects.size(), 1u);
    // The work area is asked of the backend instead of being written out, so the expectation
    // follows whatever screen the headless backend has.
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
    // The popup already hangs in the window's bar when this item is added. Adding it reports
    // nothing by itself; DrawMenuBar does, which is why there are three reports in the end and not
    // four.
    AppendMenuW(file, MF_STRING | MF_GRAYED, 102, u"Close");
    ASSERT_TRUE(DrawMenuBar(top));
    // Taking the bar off is told as an empty list. From here the window no longer holds the menu,
    // so the test destroys it itself, and DestroyMenu takes the File popup along with its bar.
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
    // Four calls make two reports: the first disabling and the enabling at the end. The repeated
    // disabling and the child's leave no trace.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_FALSE(states[0].flag);
    EXPECT_TRUE(states[1].flag);
}

TEST_F(BackendHooks, ActivationByTheProgramIsTold) {
    // The first of the three reports comes from creating this window, before SetActiveWindow is
    // called at all.
    HWND second = topWindow(u"second", 500, 100, 200, 200);
    SetActiveWindow(top);
    SetActiveWindow(nullptr);
    const auto active = backend->of("active");
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(active[0].hwnd, second);
    EXPECT_EQ(active[1].hwnd, top);
    // Having no active window is told too, as a null handle.
    EXPECT_EQ(active[2].hwnd, nullptr);
}

TEST_F(BackendHooks, MessageRetrievalPollsTheDisplayAndWaitingForWorkersWaitsInTheBackend) {
    // The pump in SetUp has polled already, so the test compares with the count so far and not
    // with zero.
    const int before = backend->polls;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(backend->polls, before + 1);
    // A message is put in the queue first so that GetMessageW finds it at once. With an empty
    // queue it would block here, as nothing else is about to wake it.
    PostMessageW(top, WM_APP, 0, 0);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(backend->polls, before + 2);

    // This flag is set inside the posted task, whereas `woken` below is written directly on the
    // other thread. That is why just the second one is atomic.
    bool done = false;
    std::thread worker([&] {
        // The delay gives the main thread time to be waiting in the backend when the post arrives.
        // The counts of waits are lower bounds because a wait may end and start again before the
        // condition holds.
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
        // The flag has to be set before the wake. The other way round, the waiting thread could
        // wake, find the condition still false and go back to a wait that nothing ends.
        woken = true;
        platform::wakeUIThread();
    });
    platform::waitOnUIThread([&] { return woken.load(); });
    waker.join();
    EXPECT_GE(backend->services, 2);
}

// ----- What the display reports ----------------------------------------------------------------

TEST_F(BackendHooks, AUserPlacementWaitsInTheQueueThenSizesAndMovesTheWindow) {
    // The key goes in ahead of the placement to serve as a marker: WM_KEYDOWN must come out before
    // WM_SIZE and WM_MOVE. Until the pump runs, the window keeps its old rectangle.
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
    // WM_SIZE carries the size of the client area, not the 600 by 500 of the whole window, so it
    // is compared with GetClientRect.
    EXPECT_EQ(only(WM_SIZE)[0].lParam, MAKELPARAM(client.right, client.bottom));
    // The display knows where its window is: it is not told back.
    EXPECT_TRUE(backend->of("rect").empty());
}

TEST_F(BackendHooks, WhatAWindowDoesAboutAUserPlacementIsToldAsUsual) {
    HWND other = topWindow(u"other", 600, 100, 200, 200);
    pump();
    backend->calls.clear();
    // The handler runs in the middle of the placement. It shows that the silence towards the
    // display covers just the rectangle it set itself: a title change and another window's move
    // made at that moment are still told.
    hook() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == top && msg == WM_SIZE) {
            SetWindowTextW(top, u"resized");
            MoveWindow(other, 0, 0, 300, 300, TRUE);
        }
        return std::nullopt;
    };
    platform::injectWindowPlacement(top, RECT{0, 0, 700, 500}, WindowShowState::normal);
    pump();
    // The lambda refers to variables of this test, so it is taken out as soon as the messages it
    // was meant for have passed.
    hook() = nullptr;
    ASSERT_EQ(backend->of("title").size(), 1u);
    EXPECT_EQ(backend->of("title")[0].text, u"resized");
    const auto rects = backend->of("rect");
    ASSERT_EQ(rects.size(), 1u);  // the other window's, not the one the display placed
    EXPECT_EQ(rects[0].hwnd, other);
}

TEST_F(BackendHooks, MinimisingMaximisingAndRestoringTellTheWindowItsState) {
    // This is the rectangle the window already has, so in the first two steps nothing but the show
    // state changes. WM_SIZE must still arrive, once each time, with the state in wParam.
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
    // The window goes away while its placement is still queued, so the handle is stale by the time
    // the report is taken up. The reset after it drops messages from the destruction, leaving just
    // what the pump brings.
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
    // Counts WM_CLOSE for any window, so one empty list answers for both the disabled window and
    // the child.
    EXPECT_TRUE(only(WM_CLOSE).empty());
    EXPECT_TRUE(IsWindow(top));
}

TEST_F(BackendHooks, UserActivationActivatesInOrderAndIsNotToldBack) {
    HWND second = topWindow(u"second", 500, 100, 200, 200);
    pump();
    // Creating the second window took the activation from the first. This gives the injected
    // activation a window to displace, and so a WM_ACTIVATE pair to look at.
    ASSERT_EQ(GetActiveWindow(), second);
    backend->calls.clear();
    reset();
    platform::injectActivate(top);
    EXPECT_EQ(GetActiveWindow(), second);
    pump();
    EXPECT_EQ(GetActiveWindow(), top);
    // The window that loses the activation hears of it before the one that gains it. The state is
    // in the low word of wParam, hence LOWORD.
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
    // The tip gets its no-activate style after it has been created, so creation may have made it
    // active. The fixture's window is made active again before the injected activation is tried.
    SetActiveWindow(top);
    pump();
    platform::injectActivate(tip);
    EnableWindow(child, FALSE);
    pump();
    EXPECT_EQ(GetActiveWindow(), top);
    EnableWindow(top, FALSE);
    // Creating this window moves the activation away from the disabled one. If the injected
    // activation were obeyed after all, `top` would be active again and the last check would fail.
    HWND other = topWindow(u"other", 600, 100, 200, 200);
    pump();
    platform::injectActivate(top);
    pump();
    EXPECT_EQ(GetActiveWindow(), other);
}

TEST_F(BackendHooks, ThePointerLeavingEveryWindowEndsHoverTracking) {
    // The pointer has to be over the child before tracking starts, because a leave request for a
    // window the pointer is not in is answered at once. The point is in the child's own
    // coordinates and is converted, as the injected move takes screen coordinates.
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

TEST_F(BackendHooks, ADpiChangeTellsChildrenAroundTheTopLevelWindowWithTheSuggestedRectangle) {
    HWND grandchild = childWindow(child, 5, 5, 20, 20, 2);
    HWND second = childWindow(top, 200, 10, 50, 50, 3);
    pump();
    reset();
    // The DPI values are read while each message is being handled. Read after the pump, they could
    // not show whether the windows had changed before or after they were told.
    struct Told {
        HWND hwnd;
        UINT msg;
        WPARAM wParam;
        std::optional<RECT> suggested;
        UINT topDpi, ownDpi;
    };
    std::vector<Told> told;
    hook() = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg != WM_DPICHANGED && msg != WM_DPICHANGED_BEFOREPARENT && msg != WM_DPICHANGED_AFTERPARENT)
            return std::nullopt;
        std::optional<RECT> r;
        // The rectangle lParam points to is copied, since the pointer is good just for the
        // duration of the message.
        if (lParam) r = *reinterpret_cast<const RECT*>(lParam);
        told.push_back({hwnd, msg, wParam, r, GetDpiForWindow(top), GetDpiForWindow(hwnd)});
        return std::nullopt;
    };
    const RECT suggested{100, 100, 700, 550};
    platform::injectDpiChange(top, 144, suggested);
    EXPECT_TRUE(told.empty());  // it waits in the queue like input
    EXPECT_EQ(GetDpiForWindow(top), 96u);
    pump();
    // `top` holds `child` and `second`, and `child` holds `grandchild`. Before the parent's turn
    // the walk goes from the last sibling to the first and from the innermost window outwards;
    // afterwards it runs exactly the other way.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {second, WM_DPICHANGED_BEFOREPARENT}, {grandchild, WM_DPICHANGED_BEFOREPARENT},
        {child, WM_DPICHANGED_BEFOREPARENT},  {top, WM_DPICHANGED},
        {child, WM_DPICHANGED_AFTERPARENT},   {grandchild, WM_DPICHANGED_AFTERPARENT},
        {second, WM_DPICHANGED_AFTERPARENT},
    };
    ASSERT_EQ(told.size(), expected.size());
    for (size_t i = 0; i < told.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(told[i].hwnd, expected[i].first);
        EXPECT_EQ(told[i].msg, expected[i].second);
        // Every window already answers the new DPI when it is told.
        EXPECT_EQ(told[i].topDpi, 144u);
        EXPECT_EQ(told[i].ownDpi, 144u);
        if (told[i].msg == WM_DPICHANGED) {
            // The new DPI stands in both words of wParam, one for each axis. The child messages
            // carry neither a DPI nor a rectangle.
            EXPECT_EQ(told[i].wParam, static_cast<WPARAM>(MAKEWPARAM(144, 144)));
            ASSERT_TRUE(told[i].suggested);
            EXPECT_TRUE(sameRect(*told[i].suggested, suggested));
        } else {
            EXPECT_EQ(told[i].wParam, 0u);
            EXPECT_FALSE(told[i].suggested);
        }
    }
    EXPECT_EQ(GetDpiForWindow(grandchild), 144u);
    EXPECT_EQ(GetDpiForSystem(), 96u);  // the system's stays what it was at start-up
    // A window the change did not reach keeps its own.
    HWND other = topWindow(u"other", 600, 100, 200, 200);
    // Created after the change, this window starts from the system's 96 and not from the 144 of
    // the window beside it.
    EXPECT_EQ(GetDpiForWindow(other), 96u);
}

TEST_F(BackendHooks, AWindowThatMovesToTheSuggestedRectangleGetsAFrameScaledToTheNewDpi) {
    RECT before{};
    GetClientRect(top, &before);
    RECT window{};
    GetWindowRect(top, &window);
    // A client rectangle starts at 0, so its right edge is its width. The difference is what the
    // left and right frame take together at 96 DPI.
    const LONG insetsAt96 = (window.right - window.left) - before.right;
    // As the program's frames do: move to the suggested rectangle.
    hook() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg == WM_DPICHANGED && hwnd == top) {
            const RECT& r = *reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        return std::nullopt;
    };
    platform::injectDpiChange(top, 192, RECT{100, 100, 900, 700});
    pump();
    GetWindowRect(top, &window);
    EXPECT_TRUE(sameRect(window, RECT{100, 100, 900, 700}));
    RECT after{};
    GetClientRect(top, &after);
    // The new window is 900 - 100 = 800 wide, and 192 is twice 96, so the frame must take twice as
    // much. If it took 16 before, it would take 32 now and leave a client width of 768.
    EXPECT_EQ(800 - after.right, 2 * insetsAt96);
    const auto sizes = only(WM_SIZE);
    // The move may bring more than one WM_SIZE, so it is the last that has to match the final
    // client area.
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().lParam, MAKELPARAM(after.right, after.bottom));
    // The display only suggested the rectangle: where the window went is news for it.
    const auto rects = backend->of("rect");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].hwnd, top);
    EXPECT_TRUE(sameRect(rects[0].rect, RECT{100, 100, 900, 700}));
}

TEST_F(BackendHooks, ADpiChangeThatChangesNothingOrHasNoTopLevelWindowTellsNothing) {
    HWND gone = topWindow(u"gone", 600, 100, 200, 200);
    pump();
    const struct {
        const char* what;
        std::function<void()> inject;
    } cases[] = {
        {"the DPI the window has", [&] { platform::injectDpiChange(top, 96, RECT{0, 0, 10, 10}); }},
        {"a DPI of 0", [&] { platform::injectDpiChange(top, 0, RECT{0, 0, 10, 10}); }},
        {"a child window", [&] { platform::injectDpiChange(child, 144, RECT{0, 0, 10, 10}); }},
        {"a window destroyed meanwhile",
         [&] {
             // The change is queued while the window still exists and reaches its turn after the
             // window is gone.
             platform::injectDpiChange(gone, 144, RECT{0, 0, 10, 10});
             DestroyWindow(gone);
         }},
        {"a handle of no window", [&] { platform::injectDpiChange(reinterpret_cast<HWND>(0x7777), 144, RECT{}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        c.inject();
        pump();
        EXPECT_TRUE(only(WM_DPICHANGED).empty());
        EXPECT_TRUE(only(WM_DPICHANGED_BEFOREPARENT).empty());
        EXPECT_EQ(GetDpiForWindow(top), 96u);
        EXPECT_EQ(GetDpiForWindow(child), 96u);
    }
    // Two changes in a row: the second back to where the window began is a change again.
    reset();
    // Both changes are queued before either takes effect. The second must be compared with the 120
    // the first leaves behind: judged when it was injected, 96 would equal the current DPI and be
    // dropped.
    platform::injectDpiChange(top, 120, RECT{0, 0, 10, 10});
    platform::injectDpiChange(top, 96, RECT{0, 0, 10, 10});
    pump();
    const auto changes = only(WM_DPICHANGED);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(LOWORD(changes[0].wParam), 120u);
    EXPECT_EQ(LOWORD(changes[1].wParam), 96u);
    EXPECT_EQ(GetDpiForWindow(top), 96u);
}

TEST_F(BackendHooks, AKeyWithLayoutTextTypesThatText) {
    // Keys go to the focus window, so the child gets the focus first, and the reset drops the
    // messages that the focus change caused.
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
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D, and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(chars[1], static_cast<WPARAM>(0xD83D));
    EXPECT_EQ(chars[2], static_cast<WPARAM>(0xDE00));
}

TEST_F(BackendHooks, KeyTextThatIsNotWellFormedTypesNothing) {
    SetFocus(child);
    reset();
    // In order: a high surrogate alone, a text with a NUL inside, a text refused for its length of
    // nine units, and a low surrogate with no high one before it. The explicit length of 3 keeps
    // the NUL and the b, as a bare literal would end at the a.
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
    // Four bad texts and the empty one make five key presses. Just the text is dropped; the key
    // itself still arrives.
    EXPECT_EQ(messagesTo(child, {WM_KEYDOWN}).size(), 5u);
}

TEST_F(BackendHooks, AKeyWithoutLayoutTextStillTypesTheBuiltInCharacter) {
    SetFocus(child);
    reset();
    // Leaving the text out differs from passing an empty one: here the built-in layout supplies
    // the character, while u"" says that the key types nothing. Shift is not down, so the letter
    // is small.
    platform::injectKey('Q', true);
    platform::injectKey('Q', false);
    pump();
    const auto chars = charsTo(child);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0], static_cast<WPARAM>(u'q'));
}

// ----- Live menus ------------------------------------------------------------------------------

namespace {

// Looks through one level of a menu and steps over entries that open a submenu, so that their id
// is not mistaken for a command. The pointer goes into the caller's list and is good as long as
// that list is; null means no such item.
const platform::MenuItemRecord* itemWithId(const std::vector<platform::MenuItemRecord>& items, UINT id) {
    for (const auto& it : items)
        if (!it.isSubmenu && it.id == id) return &it;
    return nullptr;
}

}  // namespace

TEST_F(BackendHooks, ASubmenuOfALivePopupIsInitialisedWhenItOpensAndOnlyThen) {
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 101, u"Open");
    AppendMenuW(sub, MF_STRING, 201, u"Centimetres");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Units");
    // The owner brings the submenu up to date as it opens: a check mark and
    // an item it adds.
    hook() = [&](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(w) == sub) {
            CheckMenuItem(sub, 201, MF_BYCOMMAND | MF_CHECKED);
            AppendMenuW(sub, MF_STRING, 202, u"Inches");
        }
        return std::nullopt;
    };
    // Stays empty if menuOpening refuses the submenu, which is different from a submenu that opens
    // with no items.
    std::optional<std::vector<platform::MenuItemRecord>> shown;
    size_t initsBeforeTheChoice = 0;
    backend->whileMenuOpen = [&](const platform::ModalRequest& r) {
        EXPECT_EQ(r.items.size(), 2u);
        EXPECT_EQ(r.items[1].handle, sub);
        shown = platform::menuOpening(top, r.items[1].handle);
        // The count is taken while the popup is open, so comparing it with the final one shows
        // that making the choice sent no further WM_INITMENUPOPUP.
        initsBeforeTheChoice = only(WM_INITMENUPOPUP).size();
        platform::ModalReply reply;
        // Chooses the item the owner added as the submenu opened. It was not in the menu when
        // tracking began, so the choice must be accepted from the menu as it stands now. With
        // TPM_RETURNCMD the id comes back as the result of the call.
        reply.code = 202;
        return reply;
    };
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, top, nullptr), 202);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size(), 2u);
    ASSERT_NE(itemWithId(*shown, 201), nullptr);
    EXPECT_TRUE(itemWithId(*shown, 201)->checked);
    EXPECT_NE(itemWithId(*shown, 202), nullptr);
    // The top menu before the request, the submenu as it opened; not again
    // once the choice was made.
    EXPECT_EQ(initsBeforeTheChoice, 2u);
    const auto inits = only(WM_INITMENUPOPUP);
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[0].wParam, reinterpret_cast<WPARAM>(menu));
    EXPECT_EQ(inits[1].wParam, reinterpret_cast<WPARAM>(sub));
    EXPECT_EQ(LOWORD(inits[1].lParam), 1u);  // its position in the menu
    DestroyMenu(menu);
}

TEST_F(BackendHooks, APullDownOfTheMenuBarIsInitialisedWhenItOpens) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu(), view = CreatePopupMenu(), grid = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 101, u"Open");
    AppendMenuW(view, MF_STRING, 301, u"Guides");
    AppendMenuW(grid, MF_STRING, 311, u"Off");
    AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(grid), u"Grid");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), u"View");
    ASSERT_TRUE(SetMenu(top, bar));
    // The report holds the whole tree with the handles of its popups, and it is by such a handle
    // that menuOpening is later told which one opens.
    const auto told = backend->of("menu");
    ASSERT_EQ(told.size(), 1u);
    ASSERT_EQ(told[0].items.size(), 2u);
    EXPECT_EQ(told[0].items[1].handle, view);
    EXPECT_EQ(told[0].items[1].submenu[1].handle, grid);
    reset();
    hook() = [&](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(w) == view)
            EnableMenuItem(view, 301, MF_BYCOMMAND | MF_GRAYED);
        if (msg == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(w) == grid)
            CheckMenuItem(grid, 311, MF_BYCOMMAND | MF_CHECKED);
        return std::nullopt;
    };
    // No popup is being tracked here: for a menu in the window's bar, being attached to the window
    // is enough. The same goes for `grid`, which sits one level further down.
    const auto viewShown = platform::menuOpening(top, view);
    ASSERT_TRUE(viewShown);
    ASSERT_NE(itemWithId(*viewShown, 301), nullptr);
    EXPECT_TRUE(itemWithId(*viewShown, 301)->grayed);
    const auto gridShown = platform::menuOpening(top, grid);
    ASSERT_TRUE(gridShown);
    EXPECT_TRUE(itemWithId(*gridShown, 311)->checked);
    const auto inits = only(WM_INITMENUPOPUP);
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[0].hwnd, top);
    EXPECT_EQ(inits[0].wParam, reinterpret_cast<WPARAM>(view));
    // The position is counted within the direct parent: View is the second item of the bar, and
    // Grid below it the second item of View, so both give 1.
    EXPECT_EQ(LOWORD(inits[0].lParam), 1u);
    EXPECT_EQ(inits[1].wParam, reinterpret_cast<WPARAM>(grid));
    EXPECT_EQ(LOWORD(inits[1].lParam), 1u);
    DestroyMenu(bar);
}

TEST_F(BackendHooks, AMenuThatIsNotTheWindowsIsNotInitialised) {
    HMENU bar = CreateMenu(), file = CreatePopupMenu(), other = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 101, u"Open");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"File");
    AppendMenuW(other, MF_STRING, 401, u"Elsewhere");
    ASSERT_TRUE(SetMenu(top, bar));
    HWND second = topWindow(u"second");
    reset();
    EXPECT_FALSE(platform::menuOpening(top, other));   // on no bar of the window
    EXPECT_FALSE(platform::menuOpening(top, bar));     // the bar itself does not open
    EXPECT_FALSE(platform::menuOpening(second, file)); // another window's bar
    EXPECT_FALSE(platform::menuOpening(child, file));  // a child carries no bar
    // A popup tracked without notifications, and one whose tracking is over.
    HMENU popup = CreatePopupMenu(), sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 501, u"Inner");
    AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    bool quiet = true;
    backend->whileMenuOpen = [&](const platform::ModalRequest&) {
        // Asked from within the tracking, at the moment when the submenu of a popup with
        // notifications would be initialised. TPM_NONOTIFY alone makes the difference.
        quiet = quiet && !platform::menuOpening(top, sub);
        return platform::ModalReply{};
    };
    TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, top, nullptr);
    EXPECT_TRUE(quiet);
    EXPECT_FALSE(platform::menuOpening(top, sub));
    // The popup is destroyed while the bar that held it is still on the window, so its old handle
    // must be refused as well.
    DestroyMenu(file);
    EXPECT_FALSE(platform::menuOpening(top, file));  // gone
    // Covers the whole test since the reset: neither the refusals nor the quiet popup sent the
    // message to any window.
    EXPECT_TRUE(only(WM_INITMENUPOPUP).empty());
    DestroyMenu(bar);
    DestroyMenu(other);
    DestroyMenu(popup);
}

TEST_F(BackendHooks, AltWithAnItemsLetterOpensThatItemOfTheMenuBar) {
    HMENU bar = CreateMenu();
    // A single & marks the letter after it, and && stands for a plain ampersand. So "Fish &&
    // Chips" has no letter, and in "&&&View" the first two make an ampersand while the third marks
    // the V. "Help" has no mark, and its first letter does not stand in for one.
    const char16_t* labels[] = {u"&File", u"E&dit", u"Fish && Chips", u"&&&View", u"Help"};
    for (const char16_t* label : labels) {
        HMENU pull = CreatePopupMenu();
        AppendMenuW(pull, MF_STRING, 100, u"x");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(pull), label);
    }
    ASSERT_TRUE(SetMenu(top, bar));
    SetFocus(child);
    pump();
    struct Case {
        int key;
        std::optional<int> opens;
    };
    // The expected number is the place in the bar counting the items without a letter as well, so
    // V opens 3 although it is the third letter that works.
    const Case cases[] = {{'F', 0}, {'D', 1}, {'C', std::nullopt}, {'V', 3}, {'H', std::nullopt}, {'X', std::nullopt}};
    for (const Case& c : cases) {
        reset();
        backend->openedBarItems.clear();
        // Alt goes down before the letter and comes up after it, so the letter is handled with Alt
        // held. The four events wait in the queue until the pump.
        platform::injectKey(VK_MENU, true);
        platform::injectKey(c.key, true);
        platform::injectKey(c.key, false);
        platform::injectKey(VK_MENU, false);
        pump();
        if (c.opens) {
            EXPECT_EQ(backend->openedBarItems, std::vector<int>{*c.opens}) << static_cast<char>(c.key);
            const auto commands = only(WM_SYSCOMMAND);
            ASSERT_EQ(commands.size(), 1u) << static_cast<char>(c.key);
            EXPECT_EQ(commands[0].hwnd, child);  // the focus window asks; the bar is its top level's
            EXPECT_EQ(commands[0].wParam, SC_KEYMENU);
        } else {
            EXPECT_TRUE(backend->openedBarItems.empty()) << static_cast<char>(c.key);
            EXPECT_TRUE(only(WM_SYSCOMMAND).empty()) << static_cast<char>(c.key);
        }
    }
    // Without a bar, Alt with a letter opens nothing.
    SetMenu(top, nullptr);
    reset();
    backend->openedBarItems.clear();
    platform::injectKey(VK_MENU, true);
    platform::injectKey('F', true);
    platform::injectKey('F', false);
    platform::injectKey(VK_MENU, false);
    pump();
    EXPECT_TRUE(backend->openedBarItems.empty());
    EXPECT_TRUE(only(WM_SYSCOMMAND).empty());
    DestroyMenu(bar);
}
