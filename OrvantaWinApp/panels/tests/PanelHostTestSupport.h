// A stand-in layout window for tests of the floating panels: it hands the
// mouse to the panels in order, the first that takes a press, move or
// release keeps it, and counts the presses no panel took as presses on the
// page. Other messages can be claimed by the test before the default
// procedure sees them.
#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "platform/Win32.h"

namespace panelhost_test {

// One panel's part in the mouse; an empty handler leaves that message to the
// next panel. Each returns whether the panel took the message.
struct PanelMouse {
    std::function<bool(HWND, float, float)> down;
    std::function<bool(HWND, float, float)> move;
    std::function<bool()> up;
};

// A panel handler taking the window or not; nullptr for none.
template <class F>
std::function<bool(HWND, float, float)> atPoint(F f) {
    if constexpr (std::is_null_pointer_v<F>) return {};
    else if constexpr (std::is_invocable_v<F, HWND, float, float>)
        return [f](HWND h, float x, float y) { return f(h, x, y); };
    else
        return [f](HWND, float x, float y) { return f(x, y); };
}

template <class Down, class Move, class Up>
PanelMouse panel(Down down, Move move, Up up) {
    PanelMouse p{atPoint(down), atPoint(move), {}};
    if constexpr (!std::is_null_pointer_v<Up>) p.up = up;
    return p;
}

// Any other message; returns whether it was handled (its result in the last
// argument).
using OtherMessage = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

struct Host {
    std::vector<PanelMouse> panels;
    OtherMessage other;
    int pagePresses = 0;
};

inline Host& host() {
    static Host h;
    return h;
}

inline LRESULT hostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    const float x = static_cast<float>(GET_X_LPARAM(l)), y = static_cast<float>(GET_Y_LPARAM(l));
    Host& state = host();
    switch (m) {
        case WM_LBUTTONDOWN:
            for (const PanelMouse& p : state.panels)
                if (p.down && p.down(h, x, y)) return 0;
            ++state.pagePresses;
            return 0;
        case WM_MOUSEMOVE:
            for (const PanelMouse& p : state.panels)
                if (p.move && p.move(h, x, y)) return 0;
            return 0;
        case WM_LBUTTONUP:
            for (const PanelMouse& p : state.panels)
                if (p.up && p.up()) break;
            if (gMouseCaptured.get()) {
                gMouseCaptured = false;
                ReleaseCapture();
            }
            return 0;
        default:
            break;
    }
    LRESULT result = 0;
    if (state.other && state.other(h, m, w, l, result)) return result;
    return DefWindowProcW(h, m, w, l);
}

// Starts the host over with these panels and makes a visible layout window
// of the size, the current document's layout window and swap chain size.
inline HWND createHostWindow(const char16_t* className, std::vector<PanelMouse> panels, int w = 1000, int h = 700,
                             OtherMessage other = {}) {
    host() = Host{std::move(panels), std::move(other), 0};
    WNDCLASSW wc{};
    wc.lpfnWndProc = hostProc;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    const HWND window = CreateWindowExW(0, className, u"layout", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr,
                                        nullptr, nullptr);
    gLayoutHwnd = window;
    gSwapW = w;
    gSwapH = h;
    return window;
}

// The field notifications the layout window passes to the panels' fields.
inline OtherMessage panelFieldCommands(bool (*command)(HWND, WORD)) {
    return [command](HWND, UINT m, WPARAM w, LPARAM l, LRESULT&) {
        if (m != WM_COMMAND) return false;
        command(reinterpret_cast<HWND>(l), HIWORD(w));
        return true;
    };
}

}  // namespace panelhost_test
