/*
 * Gives a window resizable edges inside its own client area, by answering the hit test with an
 * edge or corner code near the border. An empty result means the caller should go on with its
 * usual handling.
 */
#include "OrvantaWinApp/layoutinput/LayoutFrameHitTest.h"

#include <algorithm>
#include <cmath>

#include "OrvantaWinApp/startup/ShellState.h"

namespace {

// Band sizes are single precision; beyond 32 bits they stop at the edge.
int32_t roundedBand(float v) {
    // Infinity gives INT32_MAX and NaN gives 0. The clamp limits are floats that fit in 32 bits,
    // which keeps the cast defined.
    const float r = std::round(v);
    if (!std::isfinite(r)) return r > 0 ? INT32_MAX : 0;
    return static_cast<int32_t>(std::clamp(r, -2147483520.0f, 2147483520.0f));
}

}  // namespace

std::optional<LRESULT> layoutNonClientHitTestWin(HWND hwnd, LPARAM lParam, std::optional<float> bottomBarHeight,
                                                 std::optional<float> rightBarWidth) {
    // A maximized window, or one without a sizing border, has no edges to drag.
    if (!hwnd || !IsWindow(hwnd) || IsZoomed(hwnd)) return std::nullopt;
    if (!(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & WS_THICKFRAME)) return std::nullopt;
    // Where the system already reports a border or caption, its answer stands.
    if (DefWindowProcW(hwnd, WM_NCHITTEST, 0, lParam) != HTCLIENT) return std::nullopt;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (!ScreenToClient(hwnd, &pt)) return std::nullopt;
    RECT client{};
    if (!GetClientRect(hwnd, &client)) return std::nullopt;
    const int dpi = gSystemDpi > 0 ? gSystemDpi : 96;
    // The band is 11 pixels at 96 dpi and 17 at 144 dpi, where 16.5 rounds up.
    const int32_t b = roundedBand(static_cast<float>(dpi) * 11.0f / 96.0f);
    // A bar takes at most 40% of its width for resizing, so the rest stays usable: a bar of 20
    // gives 8. A band of 0 switches that edge off.
    const int32_t r = rightBarWidth ? std::min(roundedBand(*rightBarWidth * 0.4f), b) : b;
    const int32_t c = bottomBarHeight ? std::min(roundedBand(*bottomBarHeight * 0.4f), b) : b;
    const bool left = pt.x <= b;
    const bool right = r > 0 && pt.x >= client.right - r;
    const bool top = pt.y <= b;
    const bool bottom = c > 0 && pt.y >= client.bottom - c;
    // Corners come before edges, since a corner point also meets both edge tests.
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (top) return HTTOP;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (bottom) return HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    return std::nullopt;
}
