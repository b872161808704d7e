// What a display pays in the window layer for each frame, each beside a plain
// copy of the same pixels in the same run (BM_CopyFullFrame: one memcpy of a
// 1400 × 900 frame of 32-bit pixels, the least any of them can cost).
//
// BM_ComposeOverWhite/0 and /1: captureWindowRectOverWhite of a whole
// 1400 × 900 top-level window into 32-bit pixels, the window alone (/0) or
// with the children a workspace window has (/1: a tool bar, a side list, a
// canvas and a status line over all of it). Targets: at most twice the copy
// alone, three times with the children.
//
// BM_ComposeChangedPart: the same window with children, a 200 × 40 part of
// it (a caret's line of text) composed: what a key costs, not the frame.
//
// BM_PaintFullFrame: the frame build of a window procedure that fills its
// whole 1400 × 900 client area (BeginPaint, FillRect, EndPaint: the canvas
// becomes the presented frame). Target: at most three times the copy.
//
// Each reports p50_ms and p95_ms as counters, of 200 samples.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Win32.h"
#include "platform/WindowSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 1400, kH = 900;
constexpr int kSamples = 200;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// Times the body kSamples times within each iteration.
template <typename F>
void sample(benchmark::State& state, F body) {
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            const auto t0 = Clock::now();
            body(i);
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p95_ms"] = percentile(samples, 0.95);
}

uint32_t gColour = 0x336699;

LRESULT fillingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            // Each window its own shade, so that a child is told from its parent.
            const uint32_t c = gColour ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd) & 0x3F);
            HBRUSH b = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            FillRect(dc, &r, b);
            DeleteObject(b);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// A shown 1400 × 900 window of the headless window system, painted once.
HWND makeWindow(bool withChildren) {
    platform::resetWindowSystem();
    WNDCLASSW wc{};
    wc.lpfnWndProc = fillingProc;
    wc.lpszClassName = u"BenchFill";
    RegisterClassW(&wc);
    HWND top = CreateWindowExW(0, u"BenchFill", u"", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr, nullptr,
                               nullptr);
    if (withChildren) {
        const int parts[][4] = {{0, 0, kW, 40}, {0, 40, 300, kH - 64}, {300, 40, kW - 300, kH - 64}, {0, kH - 24, kW, 24}};
        for (const auto& p : parts)
            CreateWindowExW(0, u"BenchFill", nullptr, WS_CHILD | WS_VISIBLE, p[0], p[1], p[2], p[3], top, nullptr,
                            nullptr, nullptr);
    }
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return top;
}

void BM_CopyFullFrame(benchmark::State& state) {
    std::vector<uint32_t> from(static_cast<size_t>(kW) * kH, 0xFF336699u), to(from.size());
    sample(state, [&](int) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
    });
}
BENCHMARK(BM_CopyFullFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeOverWhite(benchmark::State& state) {
    HWND top = makeWindow(state.range(0) != 0);
    std::vector<uint32_t> target(static_cast<size_t>(kW) * kH);
    sample(state, [&](int) {
        if (!platform::captureWindowRectOverWhite(top, RECT{0, 0, kW, kH}, target.data(), kW * 4))
            state.SkipWithError("nothing composed");
        benchmark::DoNotOptimize(target.data());
    });
}
BENCHMARK(BM_ComposeOverWhite)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeChangedPart(benchmark::State& state) {
    HWND top = makeWindow(true);
    std::vector<uint32_t> target(static_cast<size_t>(kW) * kH);
    sample(state, [&](int) {
        if (!platform::captureWindowRectOverWhite(top, RECT{600, 400, 800, 440}, target.data(), kW * 4))
            state.SkipWithError("nothing composed");
        benchmark::DoNotOptimize(target.data());
    });
}
BENCHMARK(BM_ComposeChangedPart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintFullFrame(benchmark::State& state) {
    HWND top = makeWindow(false);
    sample(state, [&](int i) {
        gColour = (i & 1) ? 0x204080 : 0xC06020;
        InvalidateRect(top, nullptr, FALSE);
        UpdateWindow(top);
    });
}
BENCHMARK(BM_PaintFullFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
