// A part of what a window shows, composed for that part alone, is the same
// as that part of the whole window's capture.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/tests/Recorder.h"

using namespace platformtest;

namespace {

class CaptureRect : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        registerRecorder(u"Rec", 0);
        hook() = [this](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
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
                // A mark that tells the rows and columns apart.
                RECT dot{3, 5, 9, 8};
                HBRUSH k = CreateSolidBrush(RGB(10, 20, 30));
                FillRect(dc, &dot, k);
                DeleteObject(k);
            }
            EndPaint(hwnd, &ps);
            return 0;
        };
        top = topWindow(u"t", 50, 50, 320, 240, u"Rec", WS_POPUP | WS_VISIBLE);
        a = childWindow(top, 20, 20, 100, 80, 1);
        inner = childWindow(a, 50, 50, 100, 100, 2);  // reaches out of its parent
        hidden = childWindow(top, 0, 0, 320, 240, 3, u"Rec", WS_CHILD);
        unpainted = childWindow(top, 200, 100, 60, 60, 4);  // shows nothing of its own
        colours = {{top, RGB(200, 0, 0)}, {a, RGB(0, 180, 0)}, {inner, RGB(0, 0, 160)}, {hidden, RGB(9, 9, 9)}};
        driver.pumpUntilIdle();
    }
    void TearDown() override { reset(); }

    platform::HeadlessDriver driver;
    HWND top = nullptr, a = nullptr, inner = nullptr, hidden = nullptr, unpainted = nullptr;
    std::map<HWND, COLORREF> colours;
};

platform::Frame crop(const platform::Frame& f, const RECT& r) {
    platform::Frame out;
    out.width = r.right - r.left;
    out.height = r.bottom - r.top;
    for (LONG y = r.top; y < r.bottom; ++y)
        out.rgba.insert(out.rgba.end(), f.rgba.begin() + (static_cast<size_t>(y) * f.width + r.left) * 4,
                        f.rgba.begin() + (static_cast<size_t>(y) * f.width + r.right) * 4);
    return out;
}

}  // namespace

TEST_F(CaptureRect, APartIsThatPartOfTheWholeCapture) {
    const auto whole = platform::captureWindow(top);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->width, 320);
    // The inner window shows where it lies inside its parent, and only there.
    const uint8_t* innerPx = &whole->rgba[(static_cast<size_t>(20 + 60) * 320 + (20 + 60)) * 4];
    EXPECT_EQ(innerPx[2], 160);
    const uint8_t* outside = &whole->rgba[(static_cast<size_t>(20 + 90) * 320 + (20 + 60)) * 4];
    EXPECT_EQ(outside[0], 200);
    const RECT parts[] = {{0, 0, 320, 240}, {10, 10, 150, 120}, {75, 75, 76, 76}, {60, 60, 130, 110},
                          {190, 90, 320, 240}};
    for (const RECT& r : parts) {
        const auto part = platform::captureWindowRect(top, r);
        ASSERT_TRUE(part) << r.left << "," << r.top;
        const platform::Frame expected = crop(*whole, r);
        EXPECT_EQ(part->width, expected.width);
        EXPECT_EQ(part->height, expected.height);
        EXPECT_TRUE(part->rgba == expected.rgba) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    }
}

TEST_F(CaptureRect, APartReachingOutOfTheClientAreaIsCutToIt) {
    const auto whole = platform::captureWindow(top);
    ASSERT_TRUE(whole);
    const auto part = platform::captureWindowRect(top, RECT{-20, -30, 40, 50});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width, 40);
    EXPECT_EQ(part->height, 50);
    EXPECT_TRUE(part->rgba == crop(*whole, RECT{0, 0, 40, 50}).rgba);
    const auto corner = platform::captureWindowRect(top, RECT{300, 220, 400, 400});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->width, 20);
    EXPECT_EQ(corner->height, 20);
    EXPECT_FALSE(platform::captureWindowRect(top, RECT{320, 0, 330, 10}));
    EXPECT_FALSE(platform::captureWindowRect(top, RECT{10, 10, 10, 20}));
    EXPECT_FALSE(platform::captureWindowRect(reinterpret_cast<HWND>(0x7), RECT{0, 0, 10, 10}));
}

TEST_F(CaptureRect, AChildsPartIsComposedFromItsOwnOrigin) {
    const auto whole = platform::captureWindow(a);
    ASSERT_TRUE(whole);
    const auto part = platform::captureWindowRect(a, RECT{40, 40, 100, 80});
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->rgba == crop(*whole, RECT{40, 40, 100, 80}).rgba);
}

namespace {

// Writes what the window shows in r over white into a larger target and
// checks it pixel by pixel against captureWindowRect blended over white,
// nothing outside the part written; returns the white pixels written.
size_t expectOverWhiteMatchesTheCapture(HWND hwnd, const RECT& r) {
    constexpr size_t kStride = 330;  // pixels a row of the target, wider than any window here
    const auto part = platform::captureWindowRect(hwnd, r);
    std::vector<uint32_t> target(kStride * 250, 0x12345678u);
    if (!part) {  // nothing of the window there
        EXPECT_FALSE(platform::captureWindowRectOverWhite(hwnd, r, target.data(), kStride * 4));
        return 0;
    }
    const RECT cut{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::max<LONG>(r.left, 0) + part->width,
                   std::max<LONG>(r.top, 0) + part->height};
    EXPECT_TRUE(platform::captureWindowRectOverWhite(hwnd, r, target.data(), kStride * 4));
    size_t wrong = 0, white = 0;
    for (LONG y = 0; y < 250; ++y)
        for (LONG x = 0; x < static_cast<LONG>(kStride); ++x) {
            const uint32_t got = target[static_cast<size_t>(y) * kStride + static_cast<size_t>(x)];
            if (x < cut.left || x >= cut.right || y < cut.top || y >= cut.bottom) {
                wrong += got != 0x12345678u;  // outside the part nothing is written
                continue;
            }
            const uint8_t* p =
                &part->rgba[(static_cast<size_t>(y - cut.top) * part->width + static_cast<size_t>(x - cut.left)) * 4];
            const auto over = [a = uint32_t(p[3])](uint32_t v) { return (v * a + 255 * (255 - a) + 127) / 255; };
            const uint32_t expected = 0xFF000000u | over(p[0]) << 16 | over(p[1]) << 8 | over(p[2]);
            wrong += got != expected;
            white += got == 0xFFFFFFFFu;
        }
    EXPECT_EQ(wrong, 0u) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    return white;
}

}  // namespace

TEST_F(CaptureRect, OverWhiteIsThePartOnAWhiteGroundWrittenInPlace) {
    const RECT parts[] = {{0, 0, 320, 240}, {10, 10, 150, 120}, {-5, -5, 30, 20}, {190, 90, 320, 240}};
    for (const HWND hwnd : {top, unpainted}) {
        for (const RECT& r : parts) {
            const size_t white = expectOverWhiteMatchesTheCapture(hwnd, r);
            if (hwnd == unpainted) {
                const auto part = platform::captureWindowRect(hwnd, r);
                if (part) {
                    EXPECT_EQ(white, static_cast<size_t>(part->width) * part->height);
                }
            }
        }
    }
    uint32_t one = 0;
    EXPECT_FALSE(platform::captureWindowRectOverWhite(top, RECT{320, 0, 330, 10}, &one, 4));
    EXPECT_FALSE(platform::captureWindowRectOverWhite(top, RECT{0, 0, 10, 10}, nullptr, 4));
}

// A swap chain's frame may carry any alpha: rows of such a frame go over
// white blended, pixel by pixel, whether the window is a child over its
// parent or a top-level window whose own frame is the bottom layer, and a
// row of it that is opaque after all still goes over as it is.
TEST_F(CaptureRect, TranslucentFramesGoOverWhiteBlended) {
    const auto show = [](HWND hwnd, int w, int h, uint8_t firstAlpha) {
        std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &frame[(static_cast<size_t>(y) * w + x) * 4];
                p[0] = static_cast<uint8_t>(x * 4);
                p[1] = static_cast<uint8_t>(y * 4);
                p[2] = 90;
                // Opaque rows, transparent ones and rows of every kind mixed.
                p[3] = y % 3 == 0 ? 255 : y % 3 == 1 ? static_cast<uint8_t>(firstAlpha + x * 9) : 0;
            }
        const QVSurface* surface = platform::windowSurface(hwnd);
        ASSERT_TRUE(surface);
        ASSERT_EQ(surface->showFrame(surface->context, frame.data(), w, h), 0);
    };
    const HWND glass = childWindow(top, 130, 20, 60, 60, 5);
    show(glass, 60, 60, 1);
    const HWND pane = topWindow(u"p", 400, 50, 200, 100, u"Rec", WS_POPUP | WS_VISIBLE);
    const HWND paneChild = childWindow(pane, 150, 10, 40, 40, 6);
    colours[paneChild] = RGB(0, 90, 200);
    driver.pumpUntilIdle();
    show(pane, 200, 100, 0);
    const RECT parts[] = {{0, 0, 320, 240}, {125, 15, 200, 90}, {131, 21, 140, 23}, {0, 0, 200, 100}, {140, 0, 200, 60}};
    for (const RECT& r : parts) {
        expectOverWhiteMatchesTheCapture(top, r);
        expectOverWhiteMatchesTheCapture(pane, r);
    }
    // The transparent pixels of the pane's own frame are white.
    std::vector<uint32_t> target(200 * 100);
    ASSERT_TRUE(platform::captureWindowRectOverWhite(pane, RECT{0, 0, 200, 100}, target.data(), 200 * 4));
    EXPECT_EQ(target[2 * 200 + 5], 0xFFFFFFFFu);
    EXPECT_EQ(target[0 * 200 + 5], 0xFF000000u | (20u << 16) | (0u << 8) | 90u);
}

// An opaque child hides what is below it only where its last frame reaches:
// one sized larger and not yet painted again leaves its parent showing in
// the rest, and a translucent child over an opaque one still blends with it.
TEST_F(CaptureRect, AChildHidesItsParentOnlyWhereItsFrameReaches) {
    const HWND grown = childWindow(top, 150, 120, 40, 40, 7);
    colours[grown] = RGB(250, 250, 0);
    driver.pumpUntilIdle();
    SetWindowPos(grown, nullptr, 0, 0, 80, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    const HWND glass = childWindow(a, 10, 10, 30, 30, 8);
    std::vector<uint8_t> frame(30 * 30 * 4);
    for (size_t i = 0; i < frame.size(); i += 4) frame[i] = 40, frame[i + 1] = 200, frame[i + 3] = 100;
    const QVSurface* surface = platform::windowSurface(glass);
    ASSERT_TRUE(surface);
    ASSERT_EQ(surface->showFrame(surface->context, frame.data(), 30, 30), 0);
    const RECT parts[] = {{0, 0, 320, 240}, {140, 110, 240, 220}, {25, 25, 70, 70}, {0, 100, 320, 130}};
    for (const RECT& r : parts) expectOverWhiteMatchesTheCapture(top, r);
    // Below the part of the grown child its frame does not reach, its parent shows.
    std::vector<uint32_t> target(320 * 240);
    ASSERT_TRUE(platform::captureWindowRectOverWhite(top, RECT{0, 0, 320, 240}, target.data(), 320 * 4));
    EXPECT_EQ(target[130 * 320 + 160], 0xFFFAFA00u);
    EXPECT_EQ(target[200 * 320 + 160], 0xFFC80000u);
    EXPECT_EQ(target[130 * 320 + 200], 0xFFC80000u);
}
