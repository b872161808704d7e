// ctest-labels: shell
// Painting through DCs, EndPaint presenting, swap chain surfaces, captures
// of what is shown (nothing repainted), GetDIBits and PrintWindow.

#include <gtest/gtest.h>

#include "base/Utf.h"
#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::HeadlessDriver;

namespace {

// Each window paints itself in the colour kept in its user data.
LRESULT solidProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    seen().push_back({hwnd, msg, wParam, lParam});
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        const HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
        FillRect(hdc, &r, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class PaintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        WNDCLASSW wc;
        wc.lpfnWndProc = &solidProc;
        wc.lpszClassName = u"Solid";
        RegisterClassW(&wc);
    }
    HWND solid(HWND parent, int x, int y, int w, int h, COLORREF color, DWORD style) {
        const HWND hwnd = CreateWindowExW(0, u"Solid", nullptr, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(color));
        return hwnd;
    }
    static std::vector<uint8_t> pixel(const platform::Frame& f, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)) * 4;
        return {f.rgba[i], f.rgba[i + 1], f.rgba[i + 2], f.rgba[i + 3]};
    }
    HeadlessDriver driver;
};

}  // namespace

TEST_F(PaintingTest, CaptureIsTheLastPresentedFramesWithVisibleChildren) {
    const HWND top = solid(nullptr, 0, 0, 300, 200, RGB(255, 0, 0), WS_POPUP);
    const HWND child = solid(top, 10, 10, 50, 40, RGB(0, 0, 255), WS_CHILD | WS_VISIBLE);
    const HWND hidden = solid(top, 100, 10, 50, 40, RGB(0, 255, 0), WS_CHILD);
    ShowWindow(top, SW_SHOW);
    driver.pumpUntilIdle();
    auto shot = driver.capture(top);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 300);
    EXPECT_EQ(pixel(*shot, 5, 5), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*shot, 20, 20), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*shot, 120, 20), (std::vector<uint8_t>{255, 0, 0, 255}));  // the hidden child is not shown
    // The window's own frame reads as R, G, B, A too, whatever order it is held in.
    const std::optional<platform::Frame> own = platform::presentedFrame(top);
    ASSERT_TRUE(own);
    EXPECT_EQ(pixel(*own, 5, 5), (std::vector<uint8_t>{255, 0, 0, 255}));

    // A pending repaint is not done by a capture: the old frame stays.
    SetWindowLongPtrW(child, GWLP_USERDATA, RGB(0, 0, 0));
    InvalidateRect(child, nullptr, FALSE);
    reset();
    shot = driver.capture(top);
    EXPECT_TRUE(only(WM_PAINT).empty());
    EXPECT_EQ(pixel(*shot, 20, 20), (std::vector<uint8_t>{0, 0, 255, 255}));
    driver.pumpUntilIdle();
    EXPECT_EQ(pixel(*driver.capture(top), 20, 20), (std::vector<uint8_t>{0, 0, 0, 255}));
    (void)hidden;
}

TEST_F(PaintingTest, ASwapChainSurfaceReplacesTheFrameAndRefusesAfterDestruction) {
    const HWND top = solid(nullptr, 0, 0, 100, 100, RGB(255, 255, 255), WS_POPUP | WS_VISIBLE);
    driver.pumpUntilIdle();
    const QVSurface* surface = platform::windowSurface(top);
    ASSERT_TRUE(surface);
    std::vector<uint8_t> frame(4 * 4 * 4, 0);
    for (size_t i = 0; i < frame.size(); i += 4) frame[i + 1] = 200, frame[i + 3] = 255;
    EXPECT_EQ(surface->showFrame(surface->context, frame.data(), 4, 4), 0);
    const auto shown = platform::presentedFrame(top);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width, 4);
    EXPECT_EQ(pixel(*shown, 3, 3), (std::vector<uint8_t>{0, 200, 0, 255}));
    DestroyWindow(top);
    EXPECT_NE(surface->showFrame(surface->context, frame.data(), 4, 4), 0);
}

TEST_F(PaintingTest, MemoryBitmapsBlitAndReadBackAsDIBRows) {
    const HWND top = solid(nullptr, 0, 0, 8, 4, RGB(0, 0, 0), WS_POPUP | WS_VISIBLE);
    driver.pumpUntilIdle();
    HDC screen = GetDC(top);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 8, 4);
    HGDIOBJ old = SelectObject(mem, bmp);
    ASSERT_TRUE(old);
    RECT all{0, 0, 8, 4}, topRow{0, 0, 8, 1};
    HBRUSH grey = CreateSolidBrush(RGB(10, 20, 30)), red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(mem, &all, grey);
    FillRect(mem, &topRow, red);
    EXPECT_FALSE(DeleteObject(bmp));  // still selected
    BITMAPINFO bi;
    bi.bmiHeader.biWidth = 8;
    bi.bmiHeader.biHeight = -4;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint8_t> rows(8 * 4 * 4);
    EXPECT_EQ(GetDIBits(mem, bmp, 0, 4, rows.data(), &bi, DIB_RGB_COLORS), 4);
    EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(rows.begin() + 32, rows.begin() + 36), (std::vector<uint8_t>{30, 20, 10, 255}));
    bi.bmiHeader.biHeight = 4;  // rows from the bottom
    EXPECT_EQ(GetDIBits(mem, bmp, 0, 1, rows.data(), &bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 4), (std::vector<uint8_t>{30, 20, 10, 255}));
    BitBlt(screen, 0, 0, 8, 4, mem, 0, 0, SRCCOPY);
    ReleaseDC(top, screen);  // drawing outside a paint shows at once
    EXPECT_EQ(pixel(*platform::presentedFrame(top), 1, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    SelectObject(mem, old);
    EXPECT_TRUE(DeleteObject(bmp));
    DeleteDC(mem);
    DeleteObject(grey);
    DeleteObject(red);
}

TEST_F(PaintingTest, PrintWindowDrawsTheShownContentIntoADC) {
    const HWND top = solid(nullptr, 0, 0, 20, 10, RGB(0, 128, 0), WS_POPUP | WS_VISIBLE);
    driver.pumpUntilIdle();
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 20, 10);
    SelectObject(mem, bmp);
    reset();
    EXPECT_TRUE(PrintWindow(top, mem, PW_CLIENTONLY));
    EXPECT_TRUE(only(WM_PAINT).empty());
    BITMAPINFO bi;
    bi.bmiHeader.biWidth = 20;
    bi.bmiHeader.biHeight = -10;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint8_t> rows(20 * 10 * 4);
    GetDIBits(mem, bmp, 0, 10, rows.data(), &bi, DIB_RGB_COLORS);
    EXPECT_EQ(std::vector<uint8_t>(rows.begin() + 4 * 25, rows.begin() + 4 * 26), (std::vector<uint8_t>{0, 128, 0, 255}));
    DeleteDC(mem);
    DeleteObject(bmp);
}

TEST_F(PaintingTest, EraseComesWithThePaintThatAskedForIt) {
    const HWND top = solid(nullptr, 0, 0, 20, 10, RGB(1, 1, 1), WS_POPUP | WS_VISIBLE);
    driver.pumpUntilIdle();
    reset();
    InvalidateRect(top, nullptr, FALSE);
    driver.pumpUntilIdle();
    EXPECT_TRUE(only(WM_ERASEBKGND).empty());
    InvalidateRect(top, nullptr, TRUE);
    driver.pumpUntilIdle();
    EXPECT_EQ(only(WM_ERASEBKGND).size(), 1u);
    EXPECT_EQ(only(WM_PAINT).size(), 2u);
}

TEST_F(PaintingTest, TheScreenDcReadsWhatTheWindowsShowLayeredWindowsLeftOut) {
    platform::ScreenMetrics m = driver.backend().screen();
    m.virtualScreen = RECT{-1280, -200, 1920, 1080};
    driver.backend().setScreen(m);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), -200);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1280);

    const HWND left = solid(nullptr, -1000, -100, 300, 200, RGB(0, 128, 255), WS_POPUP | WS_VISIBLE);
    const HWND right = solid(nullptr, 100, 100, 300, 200, RGB(200, 10, 20), WS_POPUP | WS_VISIBLE);
    const HWND veil = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST, u"Solid", nullptr, WS_POPUP | WS_VISIBLE, -1280,
                                      -200, 3200, 1280, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(SetLayeredWindowAttributes(veil, 0, 6, LWA_ALPHA));
    EXPECT_FALSE(SetLayeredWindowAttributes(right, 0, 6, LWA_ALPHA));  // not created layered
    driver.pumpUntilIdle();

    const HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetPixel(screen, -900, -50), RGB(0, 128, 255));
    EXPECT_EQ(GetPixel(screen, 150, 150), RGB(200, 10, 20));
    const COLORREF desktop = GetPixel(screen, 1000, 900);
    EXPECT_NE(desktop, RGB(200, 10, 20));
    EXPECT_NE(desktop, CLR_INVALID);
    ReleaseDC(nullptr, screen);
    DestroyWindow(left);
    DestroyWindow(right);
    DestroyWindow(veil);
}

TEST_F(PaintingTest, TextOutDrawsInTheTextColourAndTheBackgroundModeDecidesTheBox) {
    const HWND w = solid(nullptr, 0, 0, 200, 60, RGB(28, 28, 32), WS_POPUP | WS_VISIBLE);
    driver.pumpUntilIdle();
    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(28, 28, 32));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetTextColor(dc, RGB(255, 255, 255)), RGB(0, 0, 0));
    EXPECT_TRUE(TextOutW(dc, 10, 10, u"#ff8800", 7));
    ReleaseDC(w, dc);
    const auto shot = driver.capture(w);
    ASSERT_TRUE(shot);
    int bright = 0;
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 80; ++x)
            if (pixel(*shot, x, y)[0] > 128) ++bright;
    EXPECT_GT(bright, 20);  // glyphs were drawn
    EXPECT_EQ(pixel(*shot, 150, 40), (std::vector<uint8_t>{28, 28, 32, 255}));  // no box in transparent mode
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);  // a released DC reads nothing
}

// The face a font is served in: the slots' own names and installed families
// as asked, Japanese, fixed-pitch and unknown faces in the family that stands
// in for them; the stock fonts by their pitch.
TEST_F(PaintingTest, TheFaceOfASelectedFontIsTheOneThatServesIt) {
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const auto faceOf = [&](HDC hdc) {
        char16_t name[128]{};
        const int n = GetTextFaceW(hdc, 128, name);
        EXPECT_GE(n, 1);
        return base::utf16ToUtf8(std::u16string(name, n > 0 ? static_cast<size_t>(n - 1) : 0));
    };
    EXPECT_EQ(faceOf(memory), "Arial");  // the system font, nothing selected
    struct Case {
        const char16_t* asked;
        DWORD pitch;
        const char* served;
    };
    const Case cases[] = {{u"Arial", DEFAULT_PITCH | FF_SWISS, "Arial"},
                          {u"courier new", DEFAULT_PITCH, "Courier New"},
                          {u"Yu Gothic UI", DEFAULT_PITCH, "Yu Gothic UI"},
                          {u"DejaVu Sans", DEFAULT_PITCH, "DejaVu Sans"},
                          {u"Meiryo", DEFAULT_PITCH | FF_SWISS, "IPAPGothic"},
                          {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", DEFAULT_PITCH, "IPAPGothic"},
                          {u"ThisFontDoesNotExistXYZ123", DEFAULT_PITCH | FF_SWISS, "Liberation Sans"},
                          {u"NoSuchMonospaceFace", FIXED_PITCH | FF_MODERN, "Liberation Mono"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(base::utf16ToUtf8(c.asked));
        const HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, c.pitch, c.asked);
        ASSERT_NE(font, nullptr);
        const HGDIOBJ old = SelectObject(memory, font);
        EXPECT_NE(old, nullptr);
        EXPECT_EQ(faceOf(memory), c.served);
        EXPECT_EQ(SelectObject(memory, old), font);
        DeleteObject(font);
    }
    SelectObject(memory, GetStockObject(OEM_FIXED_FONT));
    EXPECT_EQ(faceOf(memory), "Courier New");
    SelectObject(memory, GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(faceOf(memory), "Arial");
    // The units needed without a buffer; a short buffer gets the start and a zero.
    EXPECT_EQ(GetTextFaceW(memory, 0, nullptr), 6);
    char16_t shortName[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(GetTextFaceW(memory, 3, shortName), 3);
    EXPECT_EQ(std::u16string(shortName, 3), std::u16string(u"Ar\0", 3));
    EXPECT_EQ(GetTextFaceW(memory, 0, shortName), 0);
    // A metafile DC answers for the font it records.
    const RECT frame{0, 0, 1000, 1000};
    const HDC meta = CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
    SelectObject(meta, GetStockObject(SYSTEM_FIXED_FONT));
    EXPECT_EQ(faceOf(meta), "Courier New");
    DeleteEnhMetaFile(CloseEnhMetaFile(meta));
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// The program's own file carries the icon set at start-up, in the two sizes
// the shell shows; drawn over a DC it keeps its transparency.
TEST_F(PaintingTest, TheExecutableCarriesItsIconAndItDrawsOverADC) {
    char16_t path[1024]{};
    ASSERT_GT(GetModuleFileNameW(nullptr, path, 1024), 0u);
    HICON large = nullptr, small = nullptr;
    platform::setExecutableIcon(nullptr, 0, 0);
    EXPECT_EQ(ExtractIconExW(path, 0, &large, &small, 1), 0u);
    // 64 x 64: the left half opaque green, the right half transparent.
    std::vector<uint8_t> rgba(64 * 64 * 4, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4;
            p[1] = 200;
            p[3] = 255;
        }
    platform::setExecutableIcon(rgba.data(), 64, 64);
    EXPECT_EQ(ExtractIconExW(path, -1, nullptr, nullptr, 0), 1u);
    EXPECT_EQ(ExtractIconExW(path, 1, &large, &small, 1), 0u);
    EXPECT_EQ(ExtractIconExW(u"/bin/sh", 0, &large, &small, 1), 0u);
    ASSERT_EQ(ExtractIconExW(path, 0, &large, &small, 1), 1u);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);

    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    const RECT all{0, 0, 32, 32};
    const HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(memory, &all, magenta);
    EXPECT_TRUE(DrawIconEx(memory, 0, 0, large, 32, 32, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(memory, 4, 16), RGB(0, 200, 0));
    EXPECT_EQ(GetPixel(memory, 28, 16), RGB(255, 0, 255));
    EXPECT_FALSE(DrawIconEx(memory, 0, 0, nullptr, 32, 32, 0, nullptr, DI_NORMAL));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteObject(magenta);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(DestroyIcon(large));
    EXPECT_TRUE(DestroyIcon(small));
    platform::setExecutableIcon(nullptr, 0, 0);
}

TEST_F(PaintingTest, WindowsThatDoNotPaintHaveTheirUpdatesValidatedUntilPaintingResumes) {
    const HWND top = solid(nullptr, 0, 0, 120, 80, RGB(255, 0, 0), WS_POPUP);
    driver.setPainting(false);
    ShowWindow(top, SW_SHOW);
    InvalidateRect(top, nullptr, TRUE);
    UpdateWindow(top);
    driver.pumpUntilIdle();
    auto paints = [&] {
        return std::count_if(seen().begin(), seen().end(), [&](const auto& m) { return m.hwnd == top && m.msg == WM_PAINT; });
    };
    EXPECT_EQ(paints(), 0);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));
    // Nothing was left pending: turning painting on paints only what is
    // invalidated from then on.
    driver.setPainting(true);
    driver.pumpUntilIdle();
    EXPECT_EQ(paints(), 0);
    InvalidateRect(top, nullptr, TRUE);
    driver.pumpUntilIdle();
    EXPECT_EQ(paints(), 1);
}
