#pragma once
// A window class whose procedure records every message it is given, for the
// window layer's tests.

#include <functional>
#include <string>
#include <vector>

#include "platform/HeadlessDriver.h"
#include "platform/Win32.h"

namespace platformtest {

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}

// Runs before the default handling of each message; a value ends it there.
inline std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>& hook() {
    static std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> h;
    return h;
}

inline LRESULT recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    seen().push_back({hwnd, msg, wParam, lParam});
    if (hook())
        if (auto r = hook()(hwnd, msg, wParam, lParam)) return *r;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline void registerRecorder(const char16_t* name = u"Rec", UINT style = CS_DBLCLKS) {
    WNDCLASSW wc;
    wc.style = style;
    wc.lpfnWndProc = &recordingProc;
    wc.lpszClassName = name;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    RegisterClassW(&wc);
}

inline HWND topWindow(const char16_t* title = u"t", int x = 100, int y = 100, int w = 400, int h = 300,
                      const char16_t* cls = u"Rec", DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND owner = nullptr) {
    return CreateWindowExW(0, cls, title, style, x, y, w, h, owner, nullptr, nullptr, nullptr);
}

inline HWND childWindow(HWND parent, int x, int y, int w, int h, int id = 0, const char16_t* cls = u"Rec",
                        DWORD style = WS_CHILD | WS_VISIBLE) {
    return CreateWindowExW(0, cls, nullptr, style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// The messages of one kind, in order.
inline std::vector<Seen> only(UINT msg) {
    std::vector<Seen> out;
    for (const auto& s : seen())
        if (s.msg == msg) out.push_back(s);
    return out;
}

inline std::vector<UINT> messagesTo(HWND hwnd, std::initializer_list<UINT> of) {
    std::vector<UINT> out;
    for (const auto& s : seen())
        if (s.hwnd == hwnd && std::find(of.begin(), of.end(), s.msg) != of.end()) out.push_back(s.msg);
    return out;
}

inline void reset() {
    seen().clear();
    hook() = nullptr;
}

}  // namespace platformtest
