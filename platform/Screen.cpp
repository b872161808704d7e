// DPI and screen metrics, as the backend reports them.

#include "platform/Win32.h"
#include "platform/detail/Core.h"

using namespace platform::detail;

namespace {

UINT systemDpiValue() {
    const UINT d = core().backend->screen().dpi;
    return d == 0 ? 96 : d;
}

RECT virtualScreen(const platform::ScreenMetrics& s) {
    const RECT& v = s.virtualScreen;
    if (v.right > v.left && v.bottom > v.top) return v;
    return RECT{0, 0, s.width, s.height};
}

int scaled(int v) { return static_cast<int>(int64_t(v) * systemDpiValue() / 96); }

}  // namespace

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
    if (context != DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Core& c = core();
    if (c.dpiAware) {
        setLastError(ERROR_ACCESS_DENIED);  // set once per process, as the system allows
        return FALSE;
    }
    c.dpiAware = true;
    return TRUE;
}

UINT GetDpiForSystem() { return core().backend->screen().dpi; }

UINT GetDpiForWindow(HWND hwnd) {
    if (!requireUIThread()) return 0;
    Window* w = window(hwnd);
    if (!w) return 0;
    return windowDpi(*w);
}

namespace platform::detail {

UINT windowDpi(const Window& w) {
    const Window* top = &w;
    while (top->parent) top = top->parent;
    return top->dpi ? top->dpi : systemDpiValue();
}

}  // namespace platform::detail

int GetSystemMetrics(int index) {
    const platform::ScreenMetrics s = core().backend->screen();
    switch (index) {
        case SM_CXSCREEN: return s.width;
        case SM_CYSCREEN: return s.height;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL: return scaled(17);
        case SM_CYCAPTION: return scaled(23);
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return scaled(3);
        case SM_CYMENU: return scaled(20);
        case SM_CXICON:
        case SM_CYICON: return scaled(32);
        case SM_CXSMICON:
        case SM_CYSMICON: return scaled(16);
        case SM_CXFRAME:
        case SM_CYFRAME: return scaled(8);
        case SM_CXMINTRACK: return scaled(136);
        case SM_CYMINTRACK: return scaled(39);
        case SM_CXMAXTRACK: return virtualScreen(s).right - virtualScreen(s).left + scaled(16);
        case SM_CYMAXTRACK: return virtualScreen(s).bottom - virtualScreen(s).top + scaled(16);
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK: return 4;
        case SM_CXDRAG:
        case SM_CYDRAG: return 4;
        case SM_XVIRTUALSCREEN: return virtualScreen(s).left;
        case SM_YVIRTUALSCREEN: return virtualScreen(s).top;
        case SM_CXVIRTUALSCREEN: return virtualScreen(s).right - virtualScreen(s).left;
        case SM_CYVIRTUALSCREEN: return virtualScreen(s).bottom - virtualScreen(s).top;
        default: return 0;
    }
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID value, UINT) {
    if (action != SPI_GETWORKAREA || !value) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<RECT*>(value) = core().backend->screen().workArea;
    return TRUE;
}
