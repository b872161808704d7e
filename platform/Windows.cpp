// The window system's state, classes and windows: creation and destruction,
// geometry, visibility, ancestry and window data.

#include <algorithm>
#include <atomic>
#include <cstring>

#include <cairo.h>

#include "base/SystemFacts.h"
#include "base/Utf.h"
#include "platform/HeadlessBackend.h"
#include "platform/Win32.h"
#include "platform/detail/Core.h"

namespace platform::detail {

namespace {

std::mutex gCoreMutex;
std::atomic<Core*> gCore{nullptr};
thread_local DWORD tLastError = 0;

// At 96 dots per inch; scaled for other densities.
constexpr int kCaption = 23;
constexpr int kSizingFrame = 8;
constexpr int kFixedFrame = 3;
constexpr int kMenuBar = 20;
constexpr int kScrollBar = 17;
constexpr int kClientEdge = 2;

ATOM gNextAtom = 0xC000;

}  // namespace

Pixels::~Pixels() {
    if (surface) cairo_surface_destroy(surface);
}

std::shared_ptr<Pixels> Pixels::make(int width, int height) {
    if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
    if (int64_t(width) * height > (int64_t(1) << 28)) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    auto px = std::make_shared<Pixels>();
    px->surface = s;
    px->width = width;
    px->height = height;
    return px;
}

Window::Window() = default;
Window::~Window() = default;

Core& core() {
    if (Core* c = gCore.load(std::memory_order_acquire)) return *c;
    // The first use makes the window system. Two threads can get here at
    // once (a worker posting while the UI thread first pumps): one makes it,
    // the other takes that one, and nobody's Core is replaced under it.
    std::lock_guard guard(gCoreMutex);
    if (Core* c = gCore.load(std::memory_order_acquire)) return *c;
    installCoreLocked(nullptr);
    return *gCore.load(std::memory_order_acquire);
}

bool onUIThread() { return std::this_thread::get_id() == core().uiThread; }

void setLastError(DWORD error) { tLastError = error; }

bool requireUIThread() {
    if (onUIThread()) return true;
    setLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return false;
}

Window* windowQuiet(HWND hwnd) {
    const auto n = handleNumber(hwnd, HandleKind::window);
    Core& c = core();
    if (!n || *n >= c.windows.size()) return nullptr;
    Window* w = c.windows[*n].get();
    return w && w->alive ? w : nullptr;
}

Window* window(HWND hwnd) {
    Window* w = windowQuiet(hwnd);
    if (!w) setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

uint64_t now() { return core().backend->nowMs(); }

std::u16string foldClassName(std::u16string_view name) {
    std::u16string k(name);
    for (auto& ch : k)
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
    return k;
}

std::u16string fromWide(LPCWSTR text) {
    if (!text) return {};
    return std::u16string(text);
}

RECT nonClientInsets(DWORD style, DWORD exStyle, bool menu) {
    int edge = 0;
    if (style & WS_THICKFRAME)
        edge = kSizingFrame;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        edge = kFixedFrame;
    else if (style & WS_BORDER)
        edge = 1;
    if (exStyle & WS_EX_CLIENTEDGE) edge += kClientEdge;
    RECT r{edge, edge, edge, edge};
    if ((style & WS_CAPTION) == WS_CAPTION) r.top += kCaption;
    if (menu && !(style & WS_CHILD)) r.top += kMenuBar;
    return r;
}

namespace {

RECT scaledInsets(DWORD style, DWORD exStyle, bool menu, UINT dpi) {
    RECT r = nonClientInsets(style, exStyle, menu);
    if (dpi == 0 || dpi == 96) return r;
    auto s = [dpi](LONG v) { return static_cast<LONG>(int64_t(v) * dpi / 96); };
    return {s(r.left), s(r.top), s(r.right), s(r.bottom)};
}

UINT systemDpi() {
    const UINT d = core().backend->screen().dpi;
    return d == 0 ? 96 : d;
}

}  // namespace

RECT clientRect(const Window& w) {
    // The frame and the scroll bars follow the DPI of the monitor the window is on.
    const UINT dpi = windowDpi(w);
    const RECT in = scaledInsets(w.style, w.exStyle, w.menu != nullptr, dpi);
    const LONG width = w.rect.right - w.rect.left;
    const LONG height = w.rect.bottom - w.rect.top;
    RECT c{in.left, in.top, std::max<LONG>(in.left, width - in.right), std::max<LONG>(in.top, height - in.bottom)};
    const int bar = static_cast<int>(int64_t(kScrollBar) * dpi / 96);
    if (w.style & WS_VSCROLL) c.right = std::max(c.left, c.right - bar);
    if (w.style & WS_HSCROLL) c.bottom = std::max(c.top, c.bottom - bar);
    return c;
}

POINT clientOriginOnScreen(const Window& w) {
    const RECT c = clientRect(w);
    POINT p{w.rect.left + c.left, w.rect.top + c.top};
    if (w.parent) {
        const POINT o = clientOriginOnScreen(*w.parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

bool isVisibleOnScreen(const Window& w) {
    for (const Window* p = &w; p; p = p->parent)
        if (!(p->style & WS_VISIBLE)) return false;
    return true;
}

Window* topLevel(Window* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

namespace {

void registerClassInfo(std::shared_ptr<ClassInfo> info) {
    core().classes[info->key] = std::move(info);
}

std::shared_ptr<ClassInfo> findClass(LPCWSTR name) {
    if (!name) return nullptr;
    Core& c = core();
    if (IS_INTRESOURCE(name)) return nullptr;
    auto it = c.classes.find(foldClassName(name));
    return it == c.classes.end() ? nullptr : it->second;
}

Window* newWindowRecord() {
    Core& c = core();
    auto w = std::make_unique<Window>();
    const uint64_t number = c.windows.size();
    w->number = number;
    w->hwnd = makeHandle<HWND>(HandleKind::window, number);
    w->stacking = c.nextStacking++;
    Window* raw = w.get();
    c.windows.push_back(std::move(w));
    {
        std::lock_guard lock(c.postMutex);
        if (c.windowAlive.size() <= number) c.windowAlive.resize(number + 1, 0);
        c.windowAlive[number] = 1;
    }
    return raw;
}

std::vector<Window*> topLevelWindows() {
    std::vector<Window*> out;
    for (auto& w : core().windows)
        if (w && w->alive && !w->parent) out.push_back(w.get());
    return out;
}

void sendSizeAndMove(Window* w) {
    const RECT c = clientRect(*w);
    send(w, WM_SIZE, (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
         MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
    if (!w->alive) return;
    POINT o = clientOriginOnScreen(*w);
    if (w->parent) {
        const POINT po = clientOriginOnScreen(*w->parent);
        o.x -= po.x;
        o.y -= po.y;
    }
    send(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y)));
}

bool isActivatable(const Window* w) {
    return w && w->alive && !w->parent && !(w->exStyle & WS_EX_NOACTIVATE) && (w->style & WS_VISIBLE) &&
           !(w->style & WS_DISABLED);
}

bool inSubtree(HWND candidate, const Window* root) {
    for (Window* w = windowQuiet(candidate); w; w = w->parent)
        if (w == root) return true;
    return false;
}

void releaseWindow(Window* w) {
    Core& c = core();
    w->alive = false;
    {
        std::lock_guard lock(c.postMutex);
        if (w->number < c.windowAlive.size()) c.windowAlive[w->number] = 0;
    }
    purgeWindowState(*w);
    if (w->parent) {
        auto& sib = w->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    }
    if (w->menu) {
        DestroyMenu(w->menu);
        w->menu = nullptr;
    }
    w->control.reset();
    destroyPixels(*w);
    c.imcs.erase(w->number);
    if (!w->parent) c.backend->windowDestroyed(w->hwnd);
}

void sendDestroyTree(Window* w) {
    w->destroying = true;
    send(w, WM_DESTROY, 0, 0);
    const auto kids = w->children;
    for (Window* k : kids)
        if (k->alive && !k->destroying) sendDestroyTree(k);
}

void finishDestroyTree(Window* w) {
    const auto kids = w->children;
    for (Window* k : kids)
        if (k->alive) finishDestroyTree(k);
    send(w, WM_NCDESTROY, 0, 0);
    releaseWindow(w);
}

void activateAfterLoss(Window* owner) {
    Core& c = core();
    if (c.active) return;
    if (isActivatable(owner)) SetActiveWindow(owner->hwnd);
}

}  // namespace

void purgeWindowState(Window& w) {
    Core& c = core();
    c.timers.erase(std::remove_if(c.timers.begin(), c.timers.end(), [&](const Timer& t) { return t.hwnd == w.hwnd; }),
                   c.timers.end());
    {
        std::lock_guard lock(c.postMutex);
        c.posted.erase(std::remove_if(c.posted.begin(), c.posted.end(), [&](const MSG& m) { return m.hwnd == w.hwnd; }),
                       c.posted.end());
    }
    c.postedTaken.removeIf([&](const MSG& m) { return m.hwnd == w.hwnd; });
    c.input.erase(std::remove_if(c.input.begin(), c.input.end(),
                                 [&](const QueuedInput& m) { return m.msg.hwnd == w.hwnd; }),
                  c.input.end());
    if (c.focus == w.hwnd) c.focus = nullptr;
    if (c.active == w.hwnd) c.active = nullptr;
    if (c.capture == w.hwnd) c.capture = nullptr;
    if (c.mouseWindow == w.hwnd) c.mouseWindow = nullptr;
    if (c.clipboardOwner == w.hwnd) c.clipboardOwner = nullptr;
}

}  // namespace platform::detail

using namespace platform::detail;

namespace platform {

void resetWindowSystem(std::shared_ptr<Backend> backend) {
    std::lock_guard guard(gCoreMutex);
    installCoreLocked(std::move(backend));
}

}  // namespace platform

namespace platform::detail {

void installCoreLocked(std::shared_ptr<Backend> backend) {
    static uint64_t generation = 0;
    auto fresh = std::make_unique<Core>();
    fresh->generation = ++generation;
    fresh->uiThread = std::this_thread::get_id();
    fresh->backend = backend ? std::move(backend) : std::make_shared<HeadlessBackend>();
    fresh->windows.emplace_back();  // number 0 is no window
    Core* old = gCore.exchange(fresh.release(), std::memory_order_acq_rel);
    delete old;
    registerSystemClasses();
}

}  // namespace platform::detail

namespace platform {

Backend& backend() { return *core().backend; }

bool isUIThread() { return onUIThread(); }

std::optional<TopLevelInfo> topLevelInfo(HWND hwnd) {
    if (!onUIThread()) return std::nullopt;
    Window* w = windowQuiet(hwnd);
    if (!w || w->parent) return std::nullopt;
    TopLevelInfo info;
    info.title = w->text;
    info.rect = w->rect;
    const RECT c = clientRect(*w);
    info.client = {w->rect.left + c.left, w->rect.top + c.top, w->rect.left + c.right, w->rect.top + c.bottom};
    info.style = w->style;
    info.exStyle = w->exStyle;
    info.owner = w->owner;
    info.clear = (w->exStyle & WS_EX_LAYERED) && w->layeredSet && (w->layeredFlags & LWA_ALPHA) && w->layeredAlpha == 0;
    info.minTrack = w->minTrack;
    return info;
}

std::optional<RECT> clientRectInTopLevel(HWND hwnd) {
    if (!onUIThread()) return std::nullopt;
    Window* w = windowQuiet(hwnd);
    if (!w || !isVisibleOnScreen(*w)) return std::nullopt;
    const RECT c = clientRect(*w);
    RECT r{0, 0, c.right - c.left, c.bottom - c.top};
    for (; w->parent; w = w->parent) {
        const RECT pc = clientRect(*w);
        // Children are clipped to their parents' client areas on the screen.
        r = {r.left + w->rect.left + pc.left, r.top + w->rect.top + pc.top, r.right + w->rect.left + pc.left,
             r.bottom + w->rect.top + pc.top};
        const RECT pr = clientRect(*w->parent);
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, pr.right - pr.left);
        r.bottom = std::min<LONG>(r.bottom, pr.bottom - pr.top);
        if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
    }
    return r;
}

const QVSurface* windowSurface(HWND hwnd) {
    const auto n = handleNumber(hwnd, HandleKind::window);
    Core& c = core();
    if (!n || *n >= c.windows.size() || !c.windows[*n]) return nullptr;
    return &c.windows[*n]->surface;
}

}  // namespace platform

// ----- Errors, modules, clock ---------------------------------------------------------------

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (fileName) {
        std::u16string name = fileName;
        for (char16_t& c : name)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (name == u"msftedit.dll") return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x500000));
    }
    setLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HINSTANCE GetModuleHandleW(LPCWSTR name) {
    if (name) {
        setLastError(126);  // the module is not loaded
        return nullptr;
    }
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module && module != GetModuleHandleW(nullptr)) {
        setLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::u16string path = base::utf8ToUtf16(base::executablePath().string());
    if (path.empty() || !buffer || size == 0) {
        setLastError(path.empty() ? ERROR_INVALID_HANDLE : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), (size - 1) * sizeof(WCHAR));
        buffer[size - 1] = 0;
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.data(), path.size() * sizeof(WCHAR));
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}

DWORD GetTickCount() { return static_cast<DWORD>(now()); }

void Sleep(DWORD milliseconds) { core().backend->sleep(milliseconds); }

// ----- Classes --------------------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!requireUIThread()) return 0;
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc ||
        wc->lpszClassName[0] == 0 || wc->cbWndExtra < 0 || wc->cbWndExtra > 40960) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string key = foldClassName(wc->lpszClassName);
    Core& c = core();
    if (c.classes.count(key)) {
        setLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto info = std::make_shared<ClassInfo>();
    info->name = wc->lpszClassName;
    info->key = key;
    info->style = wc->style;
    info->proc = wc->lpfnWndProc;
    info->instance = wc->hInstance;
    info->icon = wc->hIcon;
    info->cursor = wc->hCursor;
    info->background = wc->hbrBackground;
    info->wndExtra = wc->cbWndExtra;
    registerClassInfo(std::move(info));
    return gNextAtom++;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (!requireUIThread()) return FALSE;
    auto cls = findClass(className);
    if (!cls || cls->system) {
        setLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    for (auto& w : core().windows)
        if (w && w->alive && w->cls == cls) {
            setLastError(1412);  // the class still has windows
            return FALSE;
        }
    core().classes.erase(cls->key);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* wc) {
    if (!requireUIThread()) return FALSE;
    auto cls = findClass(className);
    if (!cls || !wc) {
        setLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->cbClsExtra = 0;
    wc->cbWndExtra = cls->wndExtra;
    wc->hInstance = cls->instance;
    wc->hIcon = cls->icon;
    wc->hCursor = cls->cursor;
    wc->hbrBackground = cls->background;
    wc->lpszMenuName = nullptr;
    wc->lpszClassName = cls->name.c_str();
    return TRUE;
}

namespace {

int copyText(const std::u16string& text, LPWSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    const int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(maxCount - 1)));
    std::memcpy(buffer, text.data(), static_cast<size_t>(n) * sizeof(WCHAR));
    buffer[n] = 0;
    return n;
}

}  // namespace

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (!requireUIThread()) return 0;
    Window* w = window(hwnd);
    if (!w) return 0;
    return copyText(w->cls->name, buffer, maxCount);
}

// ----- Windows --------------------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuHandle, HINSTANCE instance, LPVOID param) {
    if (!requireUIThread()) return nullptr;
    auto cls = findClass(className);
    if (!cls) {
        setLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parentWindow = nullptr;
    HWND owner = nullptr;
    if (style & WS_CHILD) {
        parentWindow = window(parent);
        if (!parentWindow || parentWindow->destroying) {
            setLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
    } else if (parent) {
        Window* p = window(parent);
        if (!p) return nullptr;
        owner = topLevel(p)->hwnd;
    }
    const bool child = parentWindow != nullptr;
    if (x == CW_USEDEFAULT) {
        x = child ? 0 : 100;
        y = child ? 0 : 100;
    }
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : 800;
        height = child ? 0 : 600;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    Window* w = newWindowRecord();
    w->cls = cls;
    w->proc = cls->proc;
    w->style = (style & ~WS_VISIBLE) | (child ? 0 : WS_CLIPSIBLINGS);
    if (!child && !(style & WS_POPUP)) w->style |= WS_CAPTION;  // an overlapped window always has a caption
    w->exStyle = exStyle;
    w->parent = parentWindow;
    w->owner = owner;
    w->rect = {x, y, static_cast<LONG>(int64_t(x) + width), static_cast<LONG>(int64_t(y) + height)};
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(cls->wndExtra) / sizeof(LONG_PTR) + 1, 0);
    w->surface.context = reinterpret_cast<void*>(static_cast<uintptr_t>((core().generation << 40) | w->number));
    w->surface.showFrame = &surfaceShowFrame;
    if (child)
        w->controlId = reinterpret_cast<LONG_PTR>(menuHandle);
    else if (menuHandle && menu(menuHandle))
        w->menu = menuHandle;
    if (parentWindow) parentWindow->children.push_back(w);

    CREATESTRUCTW cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuHandle;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    const HWND hwnd = w->hwnd;
    if (!send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (windowQuiet(hwnd)) DestroyWindow(hwnd);
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!windowQuiet(hwnd)) return nullptr;
    if (send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (windowQuiet(hwnd)) DestroyWindow(hwnd);
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!windowQuiet(hwnd)) return nullptr;
    w->sentSizeOnce = true;
    sendSizeAndMove(w);
    if (!windowQuiet(hwnd)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(hwnd, child ? SW_SHOWNA : SW_SHOW);
    return windowQuiet(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    if (w->destroying) return FALSE;
    Core& c = core();

    // Owned windows die first.
    for (Window* t : topLevelWindows())
        if (t->owner == hwnd && t->alive && !t->destroying) DestroyWindow(t->hwnd);
    if (!w->alive) return TRUE;

    const bool wasActive = !w->parent && c.active == hwnd;
    Window* owner = windowQuiet(w->owner);
    if (c.capture && inSubtree(c.capture, w)) {
        Window* old = windowQuiet(c.capture);
        c.capture = nullptr;
        if (old) send(old, WM_CAPTURECHANGED, 0, 0);
    }
    if (c.focus && inSubtree(c.focus, w)) {
        Window* old = windowQuiet(c.focus);
        c.focus = nullptr;
        if (old) send(old, WM_KILLFOCUS, 0, 0);
    }
    if (!w->alive) return TRUE;
    if (wasActive && c.active == hwnd) c.active = nullptr;
    if (w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        if (w->parent) invalidate(w->parent, &w->rect, true, false);
        else c.backend->windowVisibilityChanged(hwnd, false);
    }
    sendDestroyTree(w);
    if (w->alive) finishDestroyTree(w);
    if (wasActive) activateAfterLoss(owner);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    const auto n = handleNumber(hwnd, HandleKind::window);
    if (!n) return FALSE;
    Core& c = core();
    std::lock_guard lock(c.postMutex);
    return *n < c.windowAlive.size() && c.windowAlive[*n] ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    if (!requireUIThread()) return FALSE;
    Window* w = windowQuiet(hwnd);
    return w && isVisibleOnScreen(*w) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    if (!requireUIThread()) return FALSE;
    Window* w = windowQuiet(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    if (!requireUIThread()) return FALSE;
    Window* w = windowQuiet(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL) {
    if (!requireUIThread()) return 0;
    Window* w = window(hwnd);
    if (!w || !info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    SCROLLINFO& s = w->scrollBars[bar].emplace(w->scrollBars[bar].value_or(SCROLLINFO{}));
    if (info->fMask & SIF_RANGE) {
        s.nMin = info->nMin;
        s.nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) s.nPage = info->nPage;
    if (info->fMask & SIF_POS) s.nPos = info->nPos;
    // As the system does: the position stays within min … max − page + 1.
    const int64_t span = static_cast<int64_t>(s.nMax) - (s.nPage > 0 ? static_cast<int64_t>(s.nPage) - 1 : 0);
    const int64_t highest = std::max<int64_t>(s.nMin, span);
    s.nPos = static_cast<int>(std::clamp<int64_t>(s.nPos, s.nMin, highest));
    s.nTrackPos = s.nPos;
    return s.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w || !info || (bar != SB_HORZ && bar != SB_VERT) || !w->scrollBars[bar]) return FALSE;
    const SCROLLINFO& s = *w->scrollBars[bar];
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.nMin;
        info->nMax = s.nMax;
    }
    if (info->fMask & SIF_PAGE) info->nPage = s.nPage;
    if (info->fMask & SIF_POS) info->nPos = s.nPos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.nTrackPos;
    return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    if (!(w->exStyle & WS_EX_LAYERED)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    w->layeredSet = true;
    w->layeredKey = key;
    w->layeredAlpha = alpha;
    w->layeredFlags = flags & (LWA_COLORKEY | LWA_ALPHA);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w || !(w->exStyle & WS_EX_LAYERED) || !w->layeredSet) return FALSE;
    if (key) *key = w->layeredKey;
    if (alpha) *alpha = w->layeredAlpha;
    if (flags) *flags = w->layeredFlags;
    return TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    if (!requireUIThread()) return FALSE;
    Window* w = windowQuiet(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable == !wasDisabled) return wasDisabled;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
        Core& c = core();
        if (c.focus && inSubtree(c.focus, w)) SetFocus(nullptr);
        if (c.capture && inSubtree(c.capture, w)) ReleaseCapture();
    }
    if (!w->parent) core().backend->windowEnabledChanged(hwnd, enable != FALSE);
    if (w->alive) send(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    if (!requireUIThread()) return FALSE;
    Window* p = windowQuiet(parent);
    Window* w = windowQuiet(hwnd);
    if (!p || !w) return FALSE;
    for (Window* a = w->parent; a; a = a->parent)
        if (a == p) return TRUE;
    return FALSE;
}

namespace {

bool hasSizingBorder(const Window& w) { return !w.parent && (w.style & WS_THICKFRAME); }

// The sizes the window allows, as it answers WM_GETMINMAXINFO (the system's
// defaults when it leaves them), remembered for the display.
MINMAXINFO askMinMaxInfo(Window& w) {
    const RECT insets = nonClientInsets(w.style, w.exStyle, w.menu != nullptr);
    const platform::ScreenMetrics screen = core().backend->screen();
    MINMAXINFO info{};
    info.ptMaxSize = {screen.workArea.right - screen.workArea.left + insets.left + insets.right,
                      screen.workArea.bottom - screen.workArea.top + insets.top + insets.bottom};
    info.ptMaxPosition = {screen.workArea.left - insets.left, screen.workArea.top - insets.top};
    info.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    const HWND hwnd = w.hwnd;
    send(&w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // Kept within the screen's reach, so that no answer makes a window
    // larger than anything could show.
    info.ptMinTrackSize.x = std::clamp<LONG>(info.ptMinTrackSize.x, 0, 1 << 15);
    info.ptMinTrackSize.y = std::clamp<LONG>(info.ptMinTrackSize.y, 0, 1 << 15);
    if (Window* still = windowQuiet(hwnd)) still->minTrack = SIZE{info.ptMinTrackSize.x, info.ptMinTrackSize.y};
    return info;
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int cmdShow) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    Core& c = core();
    const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    if (cmdShow == SW_HIDE) {
        if (!wasVisible) return FALSE;
        w->style &= ~WS_VISIBLE;
        send(w, WM_SHOWWINDOW, FALSE, 0);
        if (!w->alive) return wasVisible;
        if (c.focus && inSubtree(c.focus, w)) SetFocus(nullptr);
        if (w->parent) {
            invalidate(w->parent, &w->rect, true, false);
        } else {
            c.backend->windowVisibilityChanged(hwnd, false);
            if (c.active == hwnd) {
                c.active = nullptr;
                send(w, WM_ACTIVATE, WA_INACTIVE, 0);
                activateAfterLoss(windowQuiet(w->owner));
            }
        }
        return wasVisible;
    }
    if (cmdShow == SW_MINIMIZE || cmdShow == SW_SHOWMINIMIZED || cmdShow == SW_SHOWMINNOACTIVE)
        w->style |= WS_MINIMIZE;
    else if (cmdShow == SW_RESTORE || cmdShow == SW_SHOWNORMAL)
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    if (cmdShow == SW_SHOWMAXIMIZED && !w->parent && !(w->style & WS_MAXIMIZE)) {
        w->style |= WS_MAXIMIZE;
        w->rect = c.backend->screen().workArea;
        if (tellBackend(hwnd)) c.backend->windowRectChanged(hwnd, w->rect);
        sendSizeAndMove(w);
        if (!w->alive) return wasVisible;
    }
    if (!wasVisible) {
        // The display learns the smallest size the person may give it.
        if (hasSizingBorder(*w)) {
            askMinMaxInfo(*w);
            if (!windowQuiet(hwnd)) return wasVisible;
        }
        w->style |= WS_VISIBLE;
        send(w, WM_SHOWWINDOW, TRUE, 0);
        if (!w->alive) return wasVisible;
        if (!w->sentSizeOnce) {
            w->sentSizeOnce = true;
            sendSizeAndMove(w);
            if (!w->alive) return wasVisible;
        }
        invalidate(w, nullptr, true, true);
        if (!w->parent) c.backend->windowVisibilityChanged(hwnd, true);
    }
    const bool activate = !w->parent && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE &&
                          cmdShow != SW_SHOWMINNOACTIVE && !(w->exStyle & WS_EX_NOACTIVATE);
    if (activate) SetActiveWindow(hwnd);
    return wasVisible;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // A window with a sizing border is never made smaller than it allows,
    // unless minimised or maximised.
    if (!(flags & SWP_NOSIZE) && hasSizingBorder(*w) && !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        const MINMAXINFO info = askMinMaxInfo(*w);
        w = windowQuiet(hwnd);
        if (!w) return FALSE;
        cx = std::max<int>(cx, info.ptMinTrackSize.x);
        cy = std::max<int>(cy, info.ptMinTrackSize.y);
    }
    const RECT old = w->rect;
    RECT r = old;
    if (!(flags & SWP_NOMOVE)) {
        r.right = static_cast<LONG>(int64_t(x) + (old.right - old.left));
        r.bottom = static_cast<LONG>(int64_t(y) + (old.bottom - old.top));
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = static_cast<LONG>(int64_t(r.left) + std::max(cx, 0));
        r.bottom = static_cast<LONG>(int64_t(r.top) + std::max(cy, 0));
    }
    if (!(flags & SWP_NOZORDER) && w->parent) {
        auto& sib = w->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
        if (reinterpret_cast<uintptr_t>(insertAfter) == 1)  // HWND_BOTTOM
            sib.insert(sib.begin(), w);
        else
            sib.push_back(w);
    }
    const bool sized = (old.right - old.left) != (r.right - r.left) || (old.bottom - old.top) != (r.bottom - r.top);
    const bool moved = old.left != r.left || old.top != r.top;
    w->rect = r;
    if (!w->parent && (sized || moved) && tellBackend(hwnd)) core().backend->windowRectChanged(hwnd, r);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    if (!w->alive) return TRUE;
    if (sized || moved) {
        if (!(flags & SWP_NOREDRAW)) {
            if (w->parent && (w->style & WS_VISIBLE)) invalidate(w->parent, &old, true, false);
            invalidate(w, nullptr, true, true);
        }
        if (sized) {
            destroyPixels(*w);
            const RECT c = clientRect(*w);
            send(w, WM_SIZE, (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
        }
        if (moved && w->alive) {
            POINT o = clientOriginOnScreen(*w);
            if (w->parent) {
                const POINT po = clientOriginOnScreen(*w->parent);
                o.x -= po.x;
                o.y -= po.y;
            }
            send(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y)));
        }
    }
    if (!w->alive) return TRUE;
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) || w->parent ? SW_SHOWNA : SW_SHOW);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w || !rect) return FALSE;
    RECT r = w->rect;
    if (w->parent) {
        const POINT o = clientOriginOnScreen(*w->parent);
        r.left += o.x;
        r.right += o.x;
        r.top += o.y;
        r.bottom += o.y;
    }
    *rect = r;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w || !rect) return FALSE;
    const RECT c = clientRect(*w);
    *rect = {0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL AdjustWindowRectExForDpi(RECT* rect, DWORD style, BOOL hasMenu, DWORD exStyle, UINT dpi) {
    if (!rect) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT in = scaledInsets(style, exStyle, hasMenu != FALSE, dpi == 0 ? 96 : dpi);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD exStyle) {
    return AdjustWindowRectExForDpi(rect, style, hasMenu, exStyle, systemDpi());
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w || !pt) return FALSE;
    const POINT o = clientOriginOnScreen(*w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w || !pt) return FALSE;
    const POINT o = clientOriginOnScreen(*w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    if (!requireUIThread()) return 0;
    POINT a{}, b{};
    if (from) {
        Window* w = window(from);
        if (!w) return 0;
        a = clientOriginOnScreen(*w);
    }
    if (to) {
        Window* w = window(to);
        if (!w) return 0;
        b = clientOriginOnScreen(*w);
    }
    const LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

namespace platform::detail {

// A new top-level window starts at the top of the stack; activation raises
// one again.
std::vector<Window*> stackedTopLevelWindows() {
    std::vector<Window*> tops = topLevelWindows();
    std::stable_sort(tops.begin(), tops.end(), [](const Window* a, const Window* b) { return a->stacking < b->stacking; });
    return tops;
}

void raiseTopLevel(Window& w) {
    Core& c = core();
    w.stacking = c.nextStacking++;
    // Owned windows stay above their owner, in the order they had; a chain
    // of owners is followed a bounded number of steps.
    std::vector<Window*> raised{&w};
    for (size_t i = 0; i < raised.size() && i < 4096; ++i) {
        std::vector<Window*> owned;
        for (Window* t : topLevelWindows())
            if (t->owner == raised[i]->hwnd && t != &w) owned.push_back(t);
        std::stable_sort(owned.begin(), owned.end(),
                         [](const Window* a, const Window* b) { return a->stacking < b->stacking; });
        for (Window* t : owned) {
            t->stacking = c.nextStacking++;
            raised.push_back(t);
        }
    }
}

namespace {

bool clearLayered(const Window& w) {
    return (w.exStyle & WS_EX_LAYERED) && w.layeredSet && (w.layeredFlags & LWA_ALPHA) && w.layeredAlpha == 0;
}

}  // namespace

Window* windowAtPoint(POINT screen, bool clientOnly, Window* within) {
    const auto onWindow = [&](const Window* w) {
        return screen.x >= w->rect.left && screen.x < w->rect.right && screen.y >= w->rect.top &&
               screen.y < w->rect.bottom;
    };
    std::vector<Window*> tops;
    if (within && within->alive && !within->parent && (within->style & WS_VISIBLE) && onWindow(within))
        tops = {within};
    else
        tops = stackedTopLevelWindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window* w = *it;
        if (!(w->style & WS_VISIBLE)) continue;
        // Fully transparent layered windows let the pointer through.
        if (clearLayered(*w)) continue;
        if (screen.x < w->rect.left || screen.x >= w->rect.right || screen.y < w->rect.top ||
            screen.y >= w->rect.bottom)
            continue;
        // A disabled window (a modal dialog's owner) takes nothing, and
        // neither do its children.
        if (w->style & WS_DISABLED) return nullptr;
        Window* hit = w;
        for (;;) {
            Window* next = nullptr;
            const POINT o = clientOriginOnScreen(*hit);
            for (auto c = hit->children.rbegin(); c != hit->children.rend(); ++c) {
                Window* k = *c;
                if (!(k->style & WS_VISIBLE)) continue;
                // A static control without SS_NOTIFY lets the pointer through to its parent.
                if (k->cls->system && k->cls->key == u"static" && !(k->style & SS_NOTIFY)) continue;
                if (clearLayered(*k)) continue;
                const LONG lx = screen.x - o.x, ly = screen.y - o.y;
                if (lx >= k->rect.left && lx < k->rect.right && ly >= k->rect.top && ly < k->rect.bottom) {
                    next = k;
                    break;
                }
            }
            if (!next) break;
            if (next->style & WS_DISABLED) break;  // a disabled child takes nothing, its parent neither below it
            hit = next;
        }
        if (clientOnly) {
            const POINT o = clientOriginOnScreen(*hit);
            const RECT c = clientRect(*hit);
            const LONG cw = c.right - c.left, ch = c.bottom - c.top;
            if (screen.x < o.x || screen.y < o.y || screen.x >= o.x + cw || screen.y >= o.y + ch) return nullptr;
        }
        if (hit->style & WS_DISABLED) return nullptr;
        return hit;
    }
    return nullptr;
}

}  // namespace platform::detail

HWND WindowFromPoint(POINT pt) {
    if (!requireUIThread()) return nullptr;
    Window* w = windowAtPoint(pt, false);
    return w ? w->hwnd : nullptr;
}

HWND GetParent(HWND hwnd) {
    if (!requireUIThread()) return nullptr;
    Window* w = window(hwnd);
    if (!w) return nullptr;
    return w->parent ? w->parent->hwnd : w->owner;
}

HWND SetParent(HWND childHandle, HWND newParent) {
    if (!requireUIThread()) return nullptr;
    Window* w = window(childHandle);
    if (!w || !(w->style & WS_CHILD)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Window* p = window(newParent);
    if (!p) return nullptr;
    for (Window* a = p; a; a = a->parent)
        if (a == w) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    Window* old = w->parent;
    auto& sib = old->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    w->parent = p;
    p->children.push_back(w);
    invalidate(old, nullptr, true, false);
    invalidate(w, nullptr, true, true);
    return old->hwnd;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    if (!requireUIThread()) return nullptr;
    Window* w = window(hwnd);
    if (!w) return nullptr;
    switch (flags) {
        case GA_PARENT: return w->parent ? w->parent->hwnd : nullptr;
        case GA_ROOT: return topLevel(w)->hwnd;
        case GA_ROOTOWNER: {
            Window* r = topLevel(w);
            for (int guard = 0; guard < 10000; ++guard) {
                Window* o = windowQuiet(r->owner);
                if (!o) break;
                r = topLevel(o);
            }
            return r->hwnd;
        }
        default: setLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    if (!requireUIThread()) return nullptr;
    Window* w = window(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_OWNER) return w->parent ? nullptr : w->owner;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.back()->hwnd;
    if (!w->parent) return nullptr;  // siblings of top-level windows are not ordered here
    auto& sib = w->parent->children;  // bottom to top; the system's order runs top to bottom
    const auto pos = std::find(sib.begin(), sib.end(), w) - sib.begin();
    const auto n = static_cast<std::ptrdiff_t>(sib.size());
    switch (cmd) {
        case GW_HWNDFIRST: return sib.back()->hwnd;
        case GW_HWNDLAST: return sib.front()->hwnd;
        case GW_HWNDNEXT: return pos > 0 ? sib[static_cast<size_t>(pos - 1)]->hwnd : nullptr;
        case GW_HWNDPREV: return pos + 1 < n ? sib[static_cast<size_t>(pos + 1)]->hwnd : nullptr;
        default: setLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND GetDlgItem(HWND parent, int id) {
    if (!requireUIThread()) return nullptr;
    Window* p = window(parent);
    if (!p) return nullptr;
    for (Window* k : p->children)
        if (k->controlId == id) return k->hwnd;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    if (!requireUIThread()) return 0;
    Window* w = window(hwnd);
    return w && w->parent ? static_cast<int>(w->controlId) : 0;
}

HWND GetDesktopWindow() { return nullptr; }

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    if (!requireUIThread()) return 0;
    Window* w = window(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->hwnd : w->owner);
        case GWLP_ID: return w->controlId;
        case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
        case GWLP_USERDATA: return w->userData;
        default: break;
    }
    if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
        index + static_cast<int>(sizeof(LONG_PTR)) <= w->cls->wndExtra)
        return w->extra[static_cast<size_t>(index) / sizeof(LONG_PTR)];
    setLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    if (!requireUIThread()) return 0;
    Window* w = window(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC:
            if (!value) {
                setLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWLP_HWNDPARENT:
            if (w->parent) {
                setLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            old = reinterpret_cast<LONG_PTR>(w->owner);
            w->owner = reinterpret_cast<HWND>(value);
            return old;
        case GWLP_ID:
            old = w->controlId;
            w->controlId = value;
            return old;
        case GWL_STYLE:
            old = static_cast<LONG_PTR>(w->style);
            w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG_PTR>(w->exStyle);
            w->exStyle = static_cast<DWORD>(value);
            return old;
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = value;
            return old;
        default: break;
    }
    if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
        index + static_cast<int>(sizeof(LONG_PTR)) <= w->cls->wndExtra) {
        auto& slot = w->extra[static_cast<size_t>(index) / sizeof(LONG_PTR)];
        old = slot;
        slot = value;
        return old;
    }
    setLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    const WCHAR empty[1] = {0};
    return send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : empty)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (!requireUIThread()) return 0;
    Window* w = window(hwnd);
    if (!w || !buffer || maxCount <= 0) return 0;
    return static_cast<int>(send(w, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
    if (!requireUIThread()) return 0;
    Window* w = window(hwnd);
    if (!w) return 0;
    return static_cast<int>(send(w, WM_GETTEXTLENGTH, 0, 0));
}

namespace platform::detail {

int copyWindowText(const std::u16string& text, LPWSTR buffer, int maxCount) { return copyText(text, buffer, maxCount); }

}  // namespace platform::detail
