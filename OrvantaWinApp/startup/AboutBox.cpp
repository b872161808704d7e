/*
 * Creates, shows and paints the About box. The open window's handle is kept here, so a second
 * request raises the existing box, and destroying the window clears the handle. Painting goes
 * through an offscreen surface to paintAboutDialogWin, which scales a layout made for 96 dpi.
 * Window size and painted content take their dpi from the same helper, so they have to change
 * together.
 */
#include "OrvantaWinApp/startup/AboutBox.h"

#include "OrvantaWinApp/startup/OffscreenPaint.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/GateNameDialog.h"
#include "base/AppLocalization.h"
#include "base/CommandLine.h"
#include "base/Utf.h"
#include "native/QVCanvas.h"
#include "platform/WindowSystem.h"

namespace {

HWND gAboutHwnd = nullptr;
bool gAboutClassRegistered = false;

// Falls back to 96 while no system dpi has been set.
int aboutDpi() { return gSystemDpi > 0 ? gSystemDpi : 96; }

// Measures the text first and starts it half its width left of cx. The colour comes as 0xRRGGBB;
// full opacity is added when drawing.
void drawCentredLine(QVGraphics* g, const std::string& text, double cx, double top, double size, bool bold,
                     uint32_t rgb) {
    if (text.empty()) return;
    const std::u16string t = base::utf8ToUtf16(text);
    const int32_t family = textHasNonASCIIWin(text) ? 1 : 0;
    double width = 0, ascent = 0;
    qvGdipMeasureString(g, t.c_str(), static_cast<int32_t>(t.size()), family, bold, 0, size, &width, &ascent);
    // y − 0 + the font's ascent is the baseline: the text's top lies at `top`.
    qvGdipDrawStringRotated(g, t.c_str(), static_cast<int32_t>(t.size()), family, bold, 0, size, cx - width / 2, top,
                            0, 0, 0xFF000000u | rgb);
}

LRESULT aboutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_DESTROY:
            // Compared first, so that destroying another window of this class leaves the stored
            // handle alone.
            if (gAboutHwnd == hwnd) gAboutHwnd = nullptr;
            return 0;
        case WM_PAINT: paintOffscreenWin(hwnd, paintAboutDialogWin); return 0;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        // Reports the background as erased, because WM_PAINT fills the whole area; a separate
        // erase could flicker.
        case WM_ERASEBKGND: return 1;
        case WM_COMMAND:
            if (LOWORD(wParam) == kAboutOkButtonId) DestroyWindow(hwnd);
            return 0;
        case WM_KEYDOWN:
            // The box keeps the keyboard itself (its OK button only takes it
            // when clicked): Escape and Return close it as a dialog's keys do.
            if (wParam == VK_ESCAPE || wParam == VK_RETURN) {
                DestroyWindow(hwnd);
                return 0;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

HWND aboutDialogWin() { return gAboutHwnd; }

void resetAboutDialogForTestingWin() {
    gAboutHwnd = nullptr;
    gAboutClassRegistered = false;
}

bool textHasNonASCIIWin(std::string_view text) {
    // In UTF-8 each byte of a character above U+007F has its top bit set, so testing bytes is
    // enough. The cast matters where char is signed.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

void showAboutDialogWin(HWND owner) {
    if (gAboutHwnd) {
        ShowWindow(gAboutHwnd, SW_SHOW);
        SetForegroundWindow(gAboutHwnd);
        return;
    }
    // The class stays registered after the box closes, so it is registered once and reused.
    if (!gAboutClassRegistered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = aboutProc;
        wc.hInstance = gHInstance;
        wc.hIcon = gAppIcon;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
        wc.lpszClassName = u"OrvantaAboutDlg";
        RegisterClassW(&wc);
        gAboutClassRegistered = true;
    }
    const int dpi = aboutDpi();
    // Client size: at 144 dpi 320 × 236 becomes 480 × 354.
    const int W = 320 * dpi / 96, H = 236 * dpi / 96;
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    constexpr DWORD exStyle = WS_EX_DLGMODALFRAME;
    // Grows the client rectangle by caption and border, so that the client area keeps the size for
    // which the contents are laid out.
    RECT outer{0, 0, W, H};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    const int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
    const POINT at = centredOverWindowWin(owner, ow, oh);
    const std::u16string title = base::utf8ToUtf16(AppLocalization::lookup("Orvantaについて"));
    HWND hwnd = CreateWindowExW(exStyle, u"OrvantaAboutDlg", title.c_str(), style, at.x, at.y, ow, oh, owner, nullptr,
                                gHInstance, nullptr);
    if (!hwnd) return;
    const int bw = 80 * dpi / 96, bh = 26 * dpi / 96;
    CreateWindowExW(0, u"BUTTON", u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, (W - bw) / 2,
                    200 * dpi / 96, bw, bh, hwnd, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kAboutOkButtonId)),
                    gHInstance, nullptr);
    // Stored after creation succeeded; a failed attempt leaves the handle null and the next call
    // tries again.
    gAboutHwnd = hwnd;
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
}

void paintAboutDialogWin(HDC dc, int width, int height) {
    const double s = aboutDpi() / 96.0;
    const double cx = width * 0.5;
    RECT all{0, 0, width, height};
    if (HBRUSH white = CreateSolidBrush(RGB(0xff, 0xff, 0xff))) {
        FillRect(dc, &all, white);
        DeleteObject(white);
    }
    QVCanvasTarget* target = platform::canvasTargetOfDC(dc);
    QVGraphics* g = target ? qvGdipGraphicsFromHDC(target) : nullptr;
    if (!g) return;
    // Without icon pixels the space stays white and the text keeps its place.
    if (!gAppIconRGBA.empty() && gAppIconWidth > 0 && gAppIconHeight > 0)
        qvGdipDrawRGBA(g, gAppIconRGBA.data(), gAppIconWidth, gAppIconHeight, cx - 32 * s, 20 * s, 64 * s, 64 * s);
    drawCentredLine(g, "Orvanta", cx, 94 * s, 16 * s, true, 0x1d2733);
    drawCentredLine(g, AppLocalization::format("バージョン %@", std::string(base::cli::version())), cx, 120 * s, 11 * s, false, 0x6b7888);
    drawCentredLine(g, "© 2026 The Orvanta developers", cx, 150 * s, 10 * s, false, 0x6b7888);
    drawCentredLine(g, "All rights reserved.", cx, 165 * s, 10 * s, false, 0x6b7888);
    drawCentredLine(g, "Unauthorised copying or modification is prohibited.", cx, 180 * s, 10 * s, false, 0x6b7888);
    // Reached after every drawing call; the early return above happens when there is no graphics
    // object to free.
    qvGdipGraphicsFree(g);
}
