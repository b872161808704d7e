// A display that lends the pixels it shows a top-level window from gets the
// window's frames written there, over white, before it is told of them, and
// the window system still stores each frame; where child windows are
// composed over the frame, or the display lends nothing, it composes from
// the stored frame as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/HeadlessBackend.h"
#include "platform/WindowSystem.h"
#include "platform/tests/Recorder.h"

using namespace platformtest;

namespace {

constexpr uint32_t kUntouched = 0x12345678u;

// Serves like the headless backend and lends pixels of one size, a row of
// them wider than the frame so that a write past its end shows.
class LendingBackend final : public platform::Backend {
public:
    uint64_t nowMs() override { return inner.nowMs(); }
    void sleep(uint64_t ms) override { inner.sleep(ms); }
    void waitForEvents(std::optional<uint64_t> untilMs) override { inner.waitForEvents(untilMs); }
    void wake() override { inner.wake(); }
    platform::ScreenMetrics screen() override { return inner.screen(); }
    platform::ModalReply runModal(const platform::ModalRequest& r) override { return inner.runModal(r); }

    std::optional<platform::FrameTarget> frameTarget(HWND hwnd, int32_t width, int32_t height) override {
        asked.push_back(hwnd);
        if (!lend || width != lentWidth || height != lentHeight) return std::nullopt;
        lentTo = hwnd;
        return platform::FrameTarget{pixels.data(), static_cast<size_t>(kStride) * 4};
    }
    void framePresented(HWND hwnd) override {
        presented.push_back(hwnd);
        // What the window system stored by the time the display hears of the frame.
        const std::optional<platform::Frame> f = platform::presentedFrame(hwnd);
        storedWhenPresented[hwnd] = f && !f->rgba.empty() ? f->rgba : std::vector<uint8_t>{};
        targetWhenPresented = lentTo == hwnd ? pixels : std::vector<uint32_t>{};
        lentTo = nullptr;
    }

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * kStride + static_cast<size_t>(x)]; }

    static constexpr int kStride = 256;
    platform::HeadlessBackend inner;
    bool lend = true;
    int lentWidth = 200, lentHeight = 150;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kStride) * 150, kUntouched);
    HWND lentTo = nullptr;
    std::vector<HWND> asked, presented;
    std::map<HWND, std::vector<uint8_t>> storedWhenPresented;
    std::vector<uint32_t> targetWhenPresented;
};

class FrameTarget : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_shared<LendingBackend>();
        platform::resetWindowSystem(backend);
        reset();
        registerRecorder(u"Rec", 0);
        hook() = [this](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (msg == WM_ERASEBKGND) return 1;
            if (msg != WM_PAINT) return std::nullopt;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            const auto it = colours.find(hwnd);
            if (dc && it != colours.end()) {
                RECT r;
                GetClientRect(hwnd, &r);
                HBRUSH b = CreateSolidBrush(it->second);
                FillRect(dc, &r, b);
                DeleteObject(b);
                // A mark that tells rows, columns and the channels apart.
                RECT dot{3, 5, 9, 8};
                HBRUSH k = CreateSolidBrush(RGB(10, 20, 30));
                FillRect(dc, &dot, k);
                DeleteObject(k);
            }
            EndPaint(hwnd, &ps);
            return 0;
        };
        // No frame round the client area: the window's frame is 200 × 150.
        top = topWindow(u"t", 50, 50, 200, 150, u"Rec", WS_POPUP | WS_VISIBLE);
        colours[top] = RGB(200, 40, 0);
        repaint(top);
    }
    void TearDown() override {
        reset();
        platform::resetWindowSystem();
    }

    void pump() {
        MSG msg;
        for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    void repaint(HWND hwnd) {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        pump();
    }
    // What the window shows over white, composed from the stored frames.
    static std::vector<uint32_t> overWhite(HWND hwnd, int w, int h) {
        std::vector<uint32_t> out(static_cast<size_t>(w) * h, kUntouched);
        EXPECT_TRUE(
            platform::captureWindowRectOverWhite(hwnd, RECT{0, 0, w, h}, out.data(), static_cast<size_t>(w) * 4));
        return out;
    }
    // The lent pixels hold exactly `expected` (w × h) and nothing past it.
    static void expectLentPixels(const std::vector<uint32_t>& lent, const std::vector<uint32_t>& expected, int w,
                                 int h) {
        size_t wrong = 0, past = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < LendingBackend::kStride; ++x) {
                const uint32_t got = lent[static_cast<size_t>(y) * LendingBackend::kStride + static_cast<size_t>(x)];
                if (x >= w)
                    past += got != kUntouched;
                else
                    wrong += got != expected[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
            }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(past, 0u) << "pixels written past the frame's rows";
    }

    std::shared_ptr<LendingBackend> backend;
    HWND top = nullptr;
    std::map<HWND, COLORREF> colours;
};

}  // namespace

TEST_F(FrameTarget, EachPaintedFrameIsInTheLentPixelsWhenTheDisplayHearsOfItAndIsStoredToo) {
    for (const COLORREF c : {RGB(0, 160, 90), RGB(30, 60, 250)}) {
        colours[top] = c;
        backend->presented.clear();
        repaint(top);
        ASSERT_EQ(backend->presented, std::vector<HWND>{top});
        // The stored frame is this frame: what a capture or a later exposure reads.
        const std::optional<platform::Frame> stored = platform::presentedFrame(top);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->width, 200);
        EXPECT_EQ(stored->rgba[(50 * 200 + 50) * 4 + 0], GetRValue(c));
        EXPECT_EQ(stored->rgba[(50 * 200 + 50) * 4 + 2], GetBValue(c));
        EXPECT_EQ(stored->rgba[(50 * 200 + 50) * 4 + 3], 255);
        // The display saw the whole frame in its pixels when told, as the
        // stored frame shows it over white.
        const std::vector<uint32_t> expected = overWhite(top, 200, 150);
        ASSERT_EQ(backend->targetWhenPresented.size(), backend->pixels.size());
        expectLentPixels(backend->targetWhenPresented, expected, 200, 150);
        EXPECT_EQ(backend->at(50, 50),
                  0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c));
        EXPECT_EQ(backend->at(4, 6), 0xFF0A141Eu);
    }
}

// A swap chain's frame may carry any alpha: the lent pixels get it blended
// over white, the stored frame keeps it as it came.
TEST_F(FrameTarget, ATranslucentSwapChainFrameIsLentOverWhiteAndStoredAsItCame) {
    std::vector<uint8_t> frame(200 * 150 * 4);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            uint8_t* p = &frame[(static_cast<size_t>(y) * 200 + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 90;
            p[3] = y % 3 == 0 ? 255 : y % 3 == 1 ? static_cast<uint8_t>(x) : 0;
        }
    const QVSurface* surface = platform::windowSurface(top);
    ASSERT_TRUE(surface);
    backend->presented.clear();
    ASSERT_EQ(surface->showFrame(surface->context, frame.data(), 200, 150), 0);
    ASSERT_EQ(backend->presented, std::vector<HWND>{top});
    const std::optional<platform::Frame> stored = platform::presentedFrame(top);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->rgba == frame);
    expectLentPixels(backend->pixels, overWhite(top, 200, 150), 200, 150);
    EXPECT_EQ(backend->at(7, 2), 0xFFFFFFFFu);  // transparent: white
    const auto over = [](uint32_t v, uint32_t a) { return (v * a + 255 * (255 - a) + 127) / 255; };
    EXPECT_EQ(backend->at(100, 1), 0xFF000000u | over(100, 100) << 16 | over(1, 100) << 8 | over(90, 100));
    EXPECT_EQ(backend->at(100, 3), 0xFF000000u | 100u << 16 | 3u << 8 | 90u);
}

// Pixels are asked for a top-level window's own frame only while no child is
// shown over it; a child's frame, a window with a shown child and a frame the
// display lends nothing for are stored first and composed from there.
TEST_F(FrameTarget, WhereChildrenAreComposedOrNothingIsLentTheFrameIsStoredBeforeTheDisplayHearsOfIt) {
    const HWND child = childWindow(top, 20, 20, 60, 40, 1);
    colours[child] = RGB(0, 0, 200);
    pump();
    struct Case {
        const char* what;
        HWND painted;
        bool childShown;
        bool lend;
        bool asked;
    };
    const Case cases[] = {{"a child's own frame", child, true, true, false},
                          {"a parent with a child shown", top, true, true, false},
                          {"a parent whose child is hidden", top, false, true, true},
                          {"a frame nothing is lent for", top, false, false, true}};
    for (const Case& k : cases) {
        ShowWindow(child, k.childShown ? SW_SHOWNA : SW_HIDE);
        pump();
        backend->lend = k.lend;
        backend->asked.clear();
        backend->presented.clear();
        backend->storedWhenPresented.clear();
        std::fill(backend->pixels.begin(), backend->pixels.end(), kUntouched);
        colours[k.painted] = colours[k.painted] ^ 0x00302010;
        repaint(k.painted);
        const bool asked = std::find(backend->asked.begin(), backend->asked.end(), k.painted) != backend->asked.end();
        EXPECT_EQ(asked, k.asked) << k.what;
        EXPECT_EQ(std::count(backend->presented.begin(), backend->presented.end(), k.painted), 1) << k.what;
        const bool lent = k.asked && k.lend;
        EXPECT_EQ(backend->at(50, 50) != kUntouched, lent) << k.what;
        if (lent) continue;
        // Composed from the stored frame: it holds the new frame when told.
        const std::vector<uint8_t>& stored = backend->storedWhenPresented[k.painted];
        ASSERT_FALSE(stored.empty()) << k.what;
        const COLORREF c = colours[k.painted];
        EXPECT_EQ(stored[(10 * (k.painted == child ? 60 : 200) + 12) * 4 + 0], GetRValue(c)) << k.what;
        EXPECT_EQ(stored[(10 * (k.painted == child ? 60 : 200) + 12) * 4 + 2], GetBValue(c)) << k.what;
    }
}
