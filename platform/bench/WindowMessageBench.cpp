// Cost of the window layer's message paths, each beside its reference in the
// same run.
//
// BM_DirectCall / BM_SendMessageW: a window procedure that adds wParam to a
// counter, called directly through a function pointer and through
// SendMessageW on the UI thread. The send should stay under 100 ns.
//
// BM_PostAndDrain / BM_LockedDeque: 8 threads post 20,000 messages each to a
// window while the UI thread drains them with GetMessageW and
// DispatchMessageW; the reference is the same traffic through a std::deque
// behind one mutex with a condition variable. Both report "msgs_per_s"; the
// posting path should reach 2 million per second and half the reference.
// BM_PostAndDrainVsDeque runs the two in turn and prints their ratio.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WindowSystem.h"
#include "platform/Win32.h"

namespace {

constexpr int kPosters = 8;
constexpr int kPerPoster = 20000;

int64_t gSum = 0;

LRESULT addingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) {
        gSum += static_cast<int64_t>(wParam);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND makeWindow() {
    platform::resetWindowSystem();
    WNDCLASSW wc{};
    wc.lpfnWndProc = addingProc;
    wc.lpszClassName = u"BenchAdd";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"BenchAdd", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
}

void BM_DirectCall(benchmark::State& state) {
    HWND hwnd = makeWindow();
    WNDPROC volatile proc = addingProc;
    for (auto _ : state) benchmark::DoNotOptimize(proc(hwnd, WM_APP, 1, 0));
    benchmark::DoNotOptimize(gSum);
}
BENCHMARK(BM_DirectCall);

void BM_SendMessageW(benchmark::State& state) {
    HWND hwnd = makeWindow();
    for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(hwnd, WM_APP, 1, 0));
    benchmark::DoNotOptimize(gSum);
}
BENCHMARK(BM_SendMessageW);

// One round of each workload; both return the messages delivered.
int64_t postAndDrain(HWND hwnd) {
    gSum = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t)
        posters.emplace_back([hwnd] {
            for (int i = 0; i < kPerPoster; ++i) PostMessageW(hwnd, WM_APP, 1, 0);
        });
    MSG msg;
    while (gSum < int64_t{kPosters} * kPerPoster && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    for (auto& t : posters) t.join();
    return gSum;
}

int64_t lockedDeque() {
    struct Msg {
        void* hwnd;
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::mutex m;
    std::condition_variable cv;
    std::deque<Msg> q;
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < kPerPoster; ++i) {
                {
                    std::lock_guard g(m);
                    q.push_back({nullptr, WM_APP, 1, 0});
                }
                cv.notify_one();
            }
        });
    int64_t sum = 0;
    while (sum < int64_t{kPosters} * kPerPoster) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return !q.empty(); });
        const Msg msg = q.front();
        q.pop_front();
        lock.unlock();
        sum += static_cast<int64_t>(msg.wParam);
    }
    for (auto& t : posters) t.join();
    return sum;
}

void BM_PostAndDrain(benchmark::State& state) {
    HWND hwnd = makeWindow();
    int64_t total = 0;
    for (auto _ : state) total += postAndDrain(hwnd);
    state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostAndDrain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LockedDeque(benchmark::State& state) {
    int64_t total = 0;
    for (auto _ : state) total += lockedDeque();
    state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LockedDeque)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both workloads in turn within every iteration, so that a loaded machine
// weighs on them alike: "vs_deque" is the window layer's rate over the
// reference's (the target is 0.5 or more), beside both rates.
void BM_PostAndDrainVsDeque(benchmark::State& state) {
    HWND hwnd = makeWindow();
    using Clock = std::chrono::steady_clock;
    double layerSeconds = 0, dequeSeconds = 0;
    int64_t layerTotal = 0, dequeTotal = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        layerTotal += postAndDrain(hwnd);
        const auto t1 = Clock::now();
        dequeTotal += lockedDeque();
        const auto t2 = Clock::now();
        layerSeconds += std::chrono::duration<double>(t1 - t0).count();
        dequeSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double layerRate = layerSeconds > 0 ? static_cast<double>(layerTotal) / layerSeconds : 0;
    const double dequeRate = dequeSeconds > 0 ? static_cast<double>(dequeTotal) / dequeSeconds : 0;
    state.counters["msgs_per_s"] = layerRate;
    state.counters["deque_msgs_per_s"] = dequeRate;
    state.counters["vs_deque"] = dequeRate > 0 ? layerRate / dequeRate : 0;
}
BENCHMARK(BM_PostAndDrainVsDeque)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
