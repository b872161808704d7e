#pragma once
// Looking at an X display from outside the program, as the window tests,
// the display benchmarks and the main job's screenshot tool do: the shown
// top-level windows, their titles and places, and the screen's pixels.
// Header only, over Xlib; nothing of the display backend.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace xscreen {

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME.
inline std::string title(Display* d, Window w) {
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
        out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (out.empty()) {
        char* n = nullptr;
        if (XFetchName(d, w, &n) && n) {
            out = n;
            XFree(n);
        }
    }
    return out;
}

inline bool viewable(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

inline bool hasWMState(Display* d, Window w) {
    const Atom state = XInternAtom(d, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, w, state, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                                          &data) == Success &&
                       type != None;
    if (data) XFree(data);
    return found;
}

// Under a window manager a program's window sits inside the manager's
// frame: the client is the descendant the manager marked with WM_STATE.
inline Window clientOf(Display* d, Window w, int depth = 3) {
    if (hasWMState(d, w) || depth == 0) return hasWMState(d, w) ? w : None;
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    Window found = None;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned int i = 0; i < n && found == None; ++i) found = clientOf(d, kids[i], depth - 1);
        if (kids) XFree(kids);
    }
    return found;
}

// The programs' shown top-level windows and menus, bottom first: the
// root's mapped children, or with a window manager the clients in its frames.
inline std::vector<Window> shownTopLevels(Display* d) {
    Window root = DefaultRootWindow(d), parent, *kids = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    XSync(d, False);
    if (XQueryTree(d, root, &root, &parent, &kids, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            if (!viewable(d, kids[i])) continue;
            const Window client = clientOf(d, kids[i]);
            out.push_back(client != None ? client : kids[i]);
        }
        if (kids) XFree(kids);
    }
    return out;
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the window's content lies on the screen.
inline Box boxOnScreen(Display* d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return Box{x, y, a.width, a.height};
}

// A part of the screen, rows from the top: RGB, or RGBA (opaque) when
// withAlpha; empty when it cannot be read.
inline std::vector<uint8_t> screenPixels(Display* d, int x, int y, int w, int h, bool withAlpha = false) {
    XSync(d, False);
    std::vector<uint8_t> out;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
    if (!img) return out;
    const auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shiftOf(img->red_mask), gs = shiftOf(img->green_mask), bs = shiftOf(img->blue_mask);
    const size_t channels = withAlpha ? 4 : 3;
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * channels);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const unsigned long px = XGetPixel(img, i, j);
            uint8_t* o = &out[(static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)) * channels];
            o[0] = static_cast<uint8_t>((px & img->red_mask) >> rs);
            o[1] = static_cast<uint8_t>((px & img->green_mask) >> gs);
            o[2] = static_cast<uint8_t>((px & img->blue_mask) >> bs);
            if (withAlpha) o[3] = 255;
        }
    XDestroyImage(img);
    return out;
}

// A click of the first button at a screen point (XTest), the pointer moved
// there a moment before so that the window under it has seen it come.
inline void click(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

// Two clicks of the first button in quick succession at a screen point. The
// X server spaces the second from the first itself (XTest's delay), so a
// busy machine that keeps the caller waiting cannot part them by more than
// a double click's time.
inline void doubleClick(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(d, 1, True, i == 0 ? CurrentTime : 60);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    XSync(d, False);
}

// A key pressed and let go (XTest), the modifiers held round it.
inline void press(Display* d, KeySym sym, std::initializer_list<KeySym> modifiers = {}) {
    for (KeySym m : modifiers) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (KeySym m : modifiers) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), False, CurrentTime);
    XSync(d, False);
}

// Printable ASCII text typed key by key (XTest), Shift held for the
// characters on a key's second level, a moment between keys as a fast typist
// leaves. Characters the keyboard has no key for are left out.
inline void type(Display* d, std::string_view text) {
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    for (const char c : text) {
        // Printable ASCII keysyms are the characters' codes.
        const auto sym = static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = c >= 0x20 && c < 0x7F ? XKeysymToKeycode(d, sym) : 0;
        if (!code) continue;
        const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// The keyboard given to a window, as a person would with the pointer over
// it (no window manager need be there to do it).
inline void focus(Display* d, Window w) {
    const Box b = boxOnScreen(d, w);
    XTestFakeMotionEvent(d, DefaultScreen(d), b.x + b.width / 2, b.y + b.height / 2, CurrentTime);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
}

// What a window manager does when the window's close button is pressed.
inline void pressCloseButton(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

}  // namespace xscreen
