// ctest-labels: shell
// The message queue: retrieval order, timers, painting on demand, sending
// and posting across threads, handles, tasks for the UI thread and the clock.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::HeadlessDriver;

namespace {

// Members are constructed in declaration order, so the driver is there before SetUp creates a
// window, and hwnd holds null until then.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        registerRecorder();
        hwnd = topWindow();
        ASSERT_TRUE(hwnd);
        // Let the first paint and the activation messages go by.
        driver.pumpUntilIdle();
        // The second reset drops what the window's creation recorded. Without it the first paint
        // would still count in tests that expect no WM_PAINT or exactly one.
        reset();
    }
    HeadlessDriver driver;
    HWND hwnd = nullptr;
};

// Retrieves without dispatching, so no window procedure runs and the result is the bare retrieval
// order. PeekMessageW also returns TRUE for WM_QUIT, so the loop goes on past it, and max ends the
// loop if a message keeps coming back.
std::vector<UINT> takeAll(size_t max = 32) {
    std::vector<UINT> out;
    MSG m;
    while (out.size() < max && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        out.push_back(m.message);
        // PM_REMOVE leaves a WM_PAINT pending as long as the window has an invalid region. Without
        // this the list would fill with paints up to max and the timer would not be reached.
        if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
        if (m.message == WM_TIMER) KillTimer(m.hwnd, m.wParam);
    }
    return out;
}

}  // namespace

TEST_F(QueueTest, RetrievalOrderIsPostedThenInputThenQuitThenPaintThenTimer) {
    // The sources are set up in roughly the reverse of the expected order, with the timer first
    // and the posts last, so arrival order cannot produce the expected list. Advancing 20 against
    // a period of 10 makes the timer due before anything else is queued.
    SetTimer(hwnd, 7, 10, nullptr);
    driver.advance(20);
    InvalidateRect(hwnd, nullptr, FALSE);
    PostQuitMessage(3);
    // The key goes to the focus window, so the focus must be set before keyDown.
    SetFocus(hwnd);
    driver.keyDown('A');
    PostMessageW(hwnd, WM_USER + 1, 0, 0);
    PostMessageW(hwnd, WM_USER + 2, 0, 0);
    EXPECT_EQ(takeAll(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST_F(QueueTest, PaintIsNotRemovedUntilValidated) {
    InvalidateRect(hwnd, nullptr, FALSE);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    // The same paint comes back although the call above asked for removal. It is the dispatch
    // below that ends it.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    DispatchMessageW(&m);  // the default procedure validates
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, ATimerHasAtMostOnePendingTick) {
    SetTimer(hwnd, 1, 100, nullptr);
    driver.advance(1000);  // ten periods pass unattended
    // The ten missed periods collapse into a single tick, so the pump handles one message and not
    // ten.
    EXPECT_EQ(driver.pumpUntilIdle(), 1u);
    EXPECT_EQ(only(WM_TIMER).size(), 1u);
    driver.advance(50);
    EXPECT_EQ(driver.pumpUntilIdle(), 0u);
    // 50 and 50 make up one full period since the long wait, so the tick comes now and not at the
    // first half.
    driver.advance(50);
    EXPECT_EQ(driver.pumpUntilIdle(), 1u);
    EXPECT_TRUE(KillTimer(hwnd, 1));
    driver.advance(1000);
    EXPECT_EQ(driver.pumpUntilIdle(), 0u);
    EXPECT_FALSE(KillTimer(hwnd, 1));
}

TEST_F(QueueTest, IdleGetMessageJumpsTheVirtualClockToTheNextTimer) {
    SetTimer(hwnd, 9, 600, nullptr);
    const uint64_t start = driver.now();
    MSG m;
    // Nothing is queued, so the call moves the virtual clock forward by 600 to the timer's due
    // time instead of blocking in real time.
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 9u);
    EXPECT_EQ(driver.now(), start + 600);
    // Sleep moves the same clock: 600 + 250 = 850 past the start.
    Sleep(250);
    EXPECT_EQ(driver.now(), start + 850);
    EXPECT_EQ(GetTickCount(), static_cast<DWORD>(start + 850));
}

TEST_F(QueueTest, UpdateWindowPaintsAtOnceAndOnlyWhenNeeded) {
    UpdateWindow(hwnd);
    EXPECT_TRUE(only(WM_PAINT).empty());
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(only(WM_PAINT).size(), 1u);
    MSG m;
    // The paint went straight to the window procedure and validated the window, so no WM_PAINT is
    // left for the queue to produce.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(QueueTest, SendIsSynchronousAndReentrant) {
    std::vector<int> order;
    hook() = [&](HWND h, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_USER) {
            order.push_back(static_cast<int>(w));
            // The inner send finishes before this push, so results are recorded while unwinding.
            // Message 1 sends 2, which sends 3; 3 returns 30 and gives 130, then 2 returns 20 and
            // gives 120, and the outermost call returns 10.
            if (w < 3) order.push_back(100 + static_cast<int>(SendMessageW(h, WM_USER, w + 1, 0)));
            return static_cast<LRESULT>(w * 10);
        }
        return std::nullopt;
    };
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 1, 0), 10);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 130, 120}));
}

TEST_F(QueueTest, OtherThreadsOnlyPost) {
    // Each of the four starts at a value its check below rejects, so an assignment that never
    // happened fails the test.
    std::atomic<BOOL> posted{FALSE};
    std::atomic<LRESULT> sent{-5};
    std::atomic<DWORD> sendError{0};
    std::atomic<bool> created{true};
    std::thread worker([&] {
        posted = PostMessageW(hwnd, WM_APP + 3, 42, 0);
        sent = SendMessageW(hwnd, WM_APP + 4, 0, 0);
        // The last error is kept per thread, so it has to be read on the worker, before another
        // call there can replace it.
        sendError = GetLastError();
        created = CreateWindowExW(0, u"Rec", u"w", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr) != nullptr;
    });
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(sendError, ERROR_WINDOW_OF_OTHER_THREAD);
    EXPECT_FALSE(created);
    driver.pumpUntilIdle();
    ASSERT_EQ(only(WM_APP + 3).size(), 1u);
    EXPECT_EQ(only(WM_APP + 3)[0].wParam, 42u);
    EXPECT_TRUE(only(WM_APP + 4).empty());
}

TEST_F(QueueTest, PostsFromManyThreadsArriveInEachThreadsOrder) {
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    // The thread number travels in wParam and the running number in lParam. t is captured by value
    // because the loop changes it while the threads already run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) PostMessageW(hwnd, WM_APP + 1, static_cast<WPARAM>(t), i);
        });
    for (auto& th : threads) th.join();
    driver.pumpUntilIdle();
    // Starting at -1 makes 0 the first number accepted from each thread. A gap, a repeat or a swap
    // within one thread fails, while the threads may interleave freely.
    std::vector<LPARAM> last(kThreads, -1);
    size_t n = 0;
    for (const auto& s : only(WM_APP + 1)) {
        EXPECT_EQ(s.lParam, last[s.wParam] + 1);
        last[s.wParam] = s.lParam;
        ++n;
    }
    // The loop cannot notice posts lost from the end of a thread's run, so the total of 4 x 500 =
    // 2000 is checked too.
    EXPECT_EQ(n, static_cast<size_t>(kThreads * kEach));
}

TEST_F(QueueTest, HandlesAreNeverReusedAndPostingToADestroyedWindowFails) {
    const HWND second = topWindow(u"second");
    ASSERT_TRUE(second);
    PostMessageW(second, WM_APP, 0, 0);
    ASSERT_TRUE(DestroyWindow(second));
    EXPECT_FALSE(IsWindow(second));
    EXPECT_FALSE(PostMessageW(second, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(second, WM_APP, 0, 0), 0);
    // A stale handle must not come to name a newer window, so each of twenty windows created after
    // the destruction is compared with the dead handle and the live one.
    for (int i = 0; i < 20; ++i) {
        const HWND again = topWindow(u"again");
        EXPECT_NE(again, second);
        EXPECT_NE(again, hwnd);
        DestroyWindow(again);
    }
    driver.pumpUntilIdle();
    EXPECT_TRUE(messagesTo(second, {WM_APP}).empty());  // queued for it, gone with it
}

TEST_F(QueueTest, TasksFromOtherThreadsRunOnTheUIThreadAtTheNextPump) {
    std::atomic<bool> ranOnUI{false};
    std::thread worker([&] { platform::postUITask([&] { ranOnUI = platform::isUIThread(); }); });
    worker.join();
    // The join guarantees that the task is already posted, so false here shows that it waits for a
    // pump and does not run on the posting thread.
    EXPECT_FALSE(ranOnUI);
    driver.pumpUntilIdle();
    EXPECT_TRUE(ranOnUI);
}

TEST_F(QueueTest, WaitOnUIThreadRunsTasksUntilDone) {
    std::atomic<int> applied{0};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) platform::postUITask([&] { ++applied; });
    });
    // There is no pump in this test: the wait itself has to run the tasks, otherwise the count
    // would stay below 3 and the call would not return.
    platform::waitOnUIThread([&] { return applied == 3; });
    worker.join();
    EXPECT_EQ(applied, 3);
}

TEST_F(QueueTest, ThreadTimersAndTimerProceduresRunOnlyWhenRegistered) {
    // Static because a lambda must capture nothing to convert to a timer procedure. It outlives
    // the test body, so it is set to 0 again for repeated runs.
    static int calls = 0;
    calls = 0;
    const UINT_PTR id = SetTimer(hwnd, 5, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
    EXPECT_EQ(id, 5u);
    driver.advance(10);
    driver.pumpUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(only(WM_TIMER).empty());  // the procedure took it, not the window
    // A forged WM_TIMER naming a procedure runs nothing.
    MSG forged{hwnd, WM_TIMER, 77, reinterpret_cast<LPARAM>(&recordingProc), 0, {}};
    DispatchMessageW(&forged);
    EXPECT_EQ(calls, 1);
}

// Posted messages the UI thread has already taken from the shared queue, and
// those posted after, keep one order through filtered retrieval and through
// the destruction of a window they were posted to.
TEST_F(QueueTest, TakenAndNewPostsKeepOneOrderThroughFiltersAndDestruction) {
    const HWND second = topWindow(u"second");
    ASSERT_TRUE(second);
    // Lets the second window's creation messages go by, so that the unfiltered peek below finds
    // the first post.
    driver.pumpUntilIdle();
    MSG m;
    PostMessageW(hwnd, WM_APP + 1, 1, 0);
    PostMessageW(second, WM_APP + 1, 2, 0);
    PostMessageW(hwnd, WM_APP + 2, 3, 0);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 1u);
    PostMessageW(hwnd, WM_APP + 1, 4, 0);
    // The filter takes 3 from behind 2, which must stay queued in its place, as must the newer 4.
    ASSERT_TRUE(PeekMessageW(&m, hwnd, WM_APP + 2, WM_APP + 2, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    PostMessageW(second, WM_APP + 1, 5, 0);
    // Destroying the window has to remove both 2, posted before the first retrieval, and 5, posted
    // after it. Of the six posts only 4 and 6 are then left.
    ASSERT_TRUE(DestroyWindow(second));
    PostMessageW(hwnd, WM_APP + 1, 6, 0);
    std::vector<WPARAM> rest;
    while (PeekMessageW(&m, nullptr, WM_APP, WM_APP + 2, PM_REMOVE)) rest.push_back(m.wParam);
    EXPECT_EQ(rest, (std::vector<WPARAM>{4, 6}));
}

// A burst larger than the queue keeps between bursts arrives whole and in
// order, and the queue serves on after it.
TEST_F(QueueTest, ABurstOfPostsArrivesWholeAndInOrder) {
    constexpr WPARAM kBurst = 300000;
    for (WPARAM i = 0; i < kBurst; ++i) ASSERT_TRUE(PostMessageW(hwnd, WM_APP + 1, i, 0));
    MSG m;
    WPARAM expected = 0;
    // Collected in one flag so that a wrong order is reported once and not for every later
    // message.
    bool inOrder = true;
    while (PeekMessageW(&m, nullptr, WM_APP + 1, WM_APP + 1, PM_REMOVE)) {
        inOrder = inOrder && m.wParam == expected;
        ++expected;
        // One more post at message 150000, while the queue is being drained, must come out after
        // the whole burst. It carries 300000, the next number in line, so the final count is
        // 300001.
        if (expected == kBurst / 2) PostMessageW(hwnd, WM_APP + 1, kBurst, 0);
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, kBurst + 1);
    PostMessageW(hwnd, WM_APP + 2, 7, 0);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_APP + 2);
    EXPECT_EQ(m.wParam, 7u);
}

// Once the UI thread can see a post, the poster no longer touches the window
// system: a reset (which frees it, backend included) may follow at once.
TEST(QueueLifetime, APosterIsDoneOnceItsPostCanBeSeen) {
    struct Case {
        const char* name;
        std::function<void(bool& seen)> post;  // on another thread
        std::function<void(bool& seen)> wait;  // on the UI thread
    };
    const Case cases[] = {
        {"task", [](bool& seen) { platform::postUITask([&seen] { seen = true; }); },
         [](bool& seen) { platform::waitOnUIThread([&] { return seen; }); }},
        {"message", [](bool&) { PostMessageW(nullptr, WM_APP + 9, 0, 0); },
         [](bool&) {
             // A failed ASSERT returns from this lambda only, so the loop still reaches the join.
             // Requiring more than 0 rules out both WM_QUIT, which gives 0, and an error, which
             // gives -1.
             MSG m;
             ASSERT_GT(GetMessageW(&m, nullptr, 0, 0), 0);
             ASSERT_EQ(m.message, WM_APP + 9u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether the poster is still inside its call during the teardown depends on scheduling,
        // hence many rounds.
        for (int i = 0; i < 100; ++i) {
            auto driver = std::make_unique<HeadlessDriver>();
            // A plain bool is enough: the task sets it and the wait reads it, both on the UI
            // thread.
            bool seen = false;
            std::thread poster([&] { c.post(seen); });
            c.wait(seen);
            // The new driver is constructed before the assignment destroys the old one; the reset
            // below then destroys the new one as well.
            driver = std::make_unique<HeadlessDriver>();
            driver.reset();
            // Joined last on purpose, since an earlier join would keep the poster from overlapping
            // with the teardown.
            poster.join();
        }
    }
}
