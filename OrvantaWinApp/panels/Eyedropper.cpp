/*
 * Lets the user pick a colour from anywhere on the screen by laying a nearly transparent topmost
 * window over all monitors, so that pointer moves, the click and Escape arrive there. Each move
 * samples the pixel under the cursor, keeps it as text and paints it on a small label beside the
 * cursor. A click or Escape ends the pick, which clears the shared handles and completion before
 * the callbacks run.
 */
#include "OrvantaWinApp/panels/Eyedropper.h"

#include <cstdio>
#include <utility>

#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/startup/DocumentState.h"

namespace {

bool gEyedropperClassesRegistered = false;

constexpr int kLabelW = 170;
constexpr int kLabelH = 40;
// Out of 255, so about 2% opaque. It must stay above zero, because a layered window with zero
// alpha lets mouse messages through to whatever lies beneath.
constexpr BYTE kOverlayAlpha = 6;

}  // namespace

// A picked colour joins the recent ones even when onPick is empty, and only after onPick has run;
// a cancelled pick records nothing.
void pickerEyedropperCompletionWin(const std::optional<std::string>& color,
                                   const std::function<void(const std::string&)>& onPick,
                                   const std::function<void()>& onCancel) {
    if (color) {
        if (onPick) onPick(*color);
        addRecentColorWin(*color);
    } else if (onCancel) {
        onCancel();
    }
}

void registerEyedropperClassWin(LPCWSTR className, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
}

// While an overlay is up, a second call returns at once and neither of its callbacks is ever
// called.
void beginEyedropperWin(std::function<void(const std::string&)> onPick, std::function<void()> onCancel) {
    if (gEyedropperOverlayHwnd.get() != nullptr) return;
    gEyedropperLastColor = std::string();  // nothing sampled yet in this pick
    gEyedropperCompletion = [onPick, onCancel](const std::optional<std::string>& color) {
        pickerEyedropperCompletionWin(color, onPick, onCancel);
    };
    // Registered once per process; a window system started afresh (as each
    // test does) has forgotten the classes, so ask it too.
    WNDCLASSW known{};
    if (!gEyedropperClassesRegistered || !GetClassInfoW(GetModuleHandleW(nullptr), u"OrvantaEyedropOverlay", &known)) {
        registerEyedropperClassWin(u"OrvantaEyedropOverlay", eyedropperOverlayProc);
        registerEyedropperClassWin(u"OrvantaEyedropLabel", DefWindowProcW);
        gEyedropperClassesRegistered = true;
    }
    // The origin can be negative: a 1920-pixel-wide monitor left of the primary one gives vx =
    // -1920.
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const HWND overlay = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST, u"OrvantaEyedropOverlay", nullptr, WS_POPUP,
                                         vx, vy, vw, vh, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!overlay) {
        gEyedropperCompletion = nullptr;
        if (onCancel) onCancel();
        return;
    }
    SetLayeredWindowAttributes(overlay, 0, kOverlayAlpha, LWA_ALPHA);
    gEyedropperOverlayHwnd = overlay;
    // Owned by the overlay and shown without activation, so the keyboard focus stays with the
    // overlay, which needs it for Escape.
    gEyedropperLabelHwnd =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, u"OrvantaEyedropLabel", nullptr, WS_POPUP | WS_BORDER, 0, 0,
                        kLabelW, kLabelH, overlay, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(overlay, SW_SHOW);
    if (gEyedropperLabelHwnd.get() != nullptr) ShowWindow(gEyedropperLabelHwnd, SW_SHOWNOACTIVATE);
    SetForegroundWindow(overlay);
    // Samples at once, so a click without any prior move still has a colour to deliver.
    updateEyedropperSampleWin();
}

// Without a label it returns before sampling, so the last colour stays empty and a click then ends
// as a cancel.
void updateEyedropperSampleWin() {
    const HWND label = gEyedropperLabelHwnd;
    if (!label) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    const HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, cursor.x, cursor.y);
    ReleaseDC(nullptr, screen);
    // Room for '#', six hex digits and the terminator; red 255, green 128, blue 0 gives "#ff8000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    gEyedropperLastColor = std::string(text);

    MoveWindow(label, cursor.x + 18, cursor.y + 18, kLabelW, kLabelH, TRUE);
    const HDC dc = GetDC(label);
    if (!dc) return;
    RECT client{};
    GetClientRect(label, &client);
    const HBRUSH back = CreateSolidBrush(RGB(28, 28, 32));
    FillRect(dc, &client, back);
    DeleteObject(back);
    const RECT swatch{8, 8, 32, 32};
    const HBRUSH sample = CreateSolidBrush(c);
    FillRect(dc, &swatch, sample);
    DeleteObject(sample);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    const std::u16string wide(text, text + 7);
    TextOutW(dc, 40, 13, wide.c_str(), static_cast<int>(wide.size()));
    ReleaseDC(label, dc);
}

void endEyedropperWin(bool accept) {
    const docfield::EyedropperCompletion completion = gEyedropperCompletion;
    std::optional<std::string> color;
    // Without any sample there is nothing to deliver, so the pick ends as abandoned.
    if (accept && !gEyedropperLastColor->empty()) color = gEyedropperLastColor.get();
    const HWND overlay = gEyedropperOverlayHwnd, label = gEyedropperLabelHwnd;
    // Cleared before the completion runs, so a callback may start a new pick; the local copy keeps
    // the callbacks alive meanwhile.
    gEyedropperOverlayHwnd = nullptr;
    gEyedropperLabelHwnd = nullptr;
    gEyedropperCompletion = nullptr;
    if (label) DestroyWindow(label);
    if (overlay) DestroyWindow(overlay);
    if (completion) completion(color);
}

LRESULT eyedropperOverlayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_CROSS)));
            return 1;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) endEyedropperWin(false);
            return 0;
        case WM_MOUSEMOVE:
            updateEyedropperSampleWin();
            return 0;
        case WM_LBUTTONDOWN:
            endEyedropperWin(true);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}
