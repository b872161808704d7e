// xshot: looks at and clicks into the program's windows on an X display
// ($DISPLAY), for the main job's screenshots under a virtual X server.
//
//   xshot ping
//       exit 0 when the display can be opened (and, for a virtual server
//       started just before, once it answers)
//   xshot wait TITLE [SECONDS]
//       waits (default 60 s) until a shown top-level window's title holds TITLE
//   xshot click TITLE X Y
//       clicks (synthetic input, XTest) at X, Y of that window's content;
//       a negative coordinate counts from the right or bottom edge
//   xshot png TITLE OUT.png [SECONDS]
//       saves that window's content as a PNG once it has stopped changing
//       (two looks 400 ms apart give the same pixels), at most SECONDS
//       (default 30) after it first looked; the last look otherwise
//
// Exit codes: 0 done; 1 no display, no such window in time, or OUT cannot be
// written (one line on standard error); 2 bad arguments (with the usage line).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "VeziDova/export/PNGEncoder.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kUsage =
    "usage: xshot ping | wait TITLE [SECONDS] | click TITLE X Y | png TITLE OUT.png [SECONDS]";

std::string titleOf(Display* d, Window w) {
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
    return out;
}

std::optional<Window> findWindow(Display* d, std::string_view part) {
    Window root = DefaultRootWindow(d), parent, *kids = nullptr;
    unsigned int n = 0;
    std::optional<Window> found;
    XSync(d, False);
    if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return found;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable &&
            titleOf(d, kids[i]).find(part) != std::string::npos)
            found = kids[i];
    }
    if (kids) XFree(kids);
    return found;
}

std::optional<Window> waitForWindow(Display* d, std::string_view part, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (const auto w = findWindow(d, part)) return w;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

Box boxOf(Display* d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return Box{x, y, a.width, a.height};
}

// RGBA of a part of the screen (opaque).
std::vector<uint8_t> screenRgba(Display* d, const Box& b) {
    XSync(d, False);
    std::vector<uint8_t> out;
    XImage* img = XGetImage(d, DefaultRootWindow(d), b.x, b.y, static_cast<unsigned>(b.width),
                            static_cast<unsigned>(b.height), AllPlanes, ZPixmap);
    if (!img) return out;
    out.resize(static_cast<size_t>(b.width) * b.height * 4);
    const auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shiftOf(img->red_mask), gs = shiftOf(img->green_mask), bs = shiftOf(img->blue_mask);
    for (int j = 0; j < b.height; ++j)
        for (int i = 0; i < b.width; ++i) {
            const unsigned long px = XGetPixel(img, i, j);
            uint8_t* o = &out[(static_cast<size_t>(j) * b.width + i) * 4];
            o[0] = static_cast<uint8_t>((px & img->red_mask) >> rs);
            o[1] = static_cast<uint8_t>((px & img->green_mask) >> gs);
            o[2] = static_cast<uint8_t>((px & img->blue_mask) >> bs);
            o[3] = 255;
        }
    XDestroyImage(img);
    return out;
}

std::optional<int> number(const char* s) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < -100000 || v > 100000) return std::nullopt;
    return static_cast<int>(v);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "xshot: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto usage = [] {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    };
    if (args.empty()) return usage();
    const std::string_view command = args[0];
    const bool known = (command == "ping" && args.size() == 1) ||
                       (command == "wait" && (args.size() == 2 || args.size() == 3)) ||
                       (command == "click" && args.size() == 4) ||
                       (command == "png" && (args.size() == 3 || args.size() == 4));
    if (!known) return usage();
    std::optional<int> seconds;
    if (command == "wait" || command == "png") {
        seconds = args.size() == (command == "wait" ? 3u : 4u) ? number(argv[args.size()]) : (command == "wait" ? 60 : 30);
        if (!seconds || *seconds < 0) return usage();
    }

    Display* d = XOpenDisplay(nullptr);
    if (!d) return fail("cannot open the display");
    // A window that goes while it is looked at is an answer, not an end.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int rc = 0;
    if (command == "ping") {
        XSync(d, False);
    } else if (command == "wait") {
        if (!waitForWindow(d, args[1], *seconds)) rc = fail("no window titled \"" + std::string(args[1]) + "\"");
    } else if (command == "click") {
        const std::optional<int> x = number(argv[3]), y = number(argv[4]);
        int ev, er, maj, min;
        const std::optional<Window> w = findWindow(d, args[1]);
        if (!x || !y) {
            XCloseDisplay(d);
            return usage();
        }
        if (!XTestQueryExtension(d, &ev, &er, &maj, &min)) {
            rc = fail("the display has no XTest");
        } else if (!w) {
            rc = fail("no window titled \"" + std::string(args[1]) + "\"");
        } else {
            const Box b = boxOf(d, *w);
            const int px = b.x + (*x < 0 ? b.width + *x : *x), py = b.y + (*y < 0 ? b.height + *y : *y);
            XTestFakeMotionEvent(d, DefaultScreen(d), px, py, CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(100ms);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
        }
    } else {
        const std::optional<Window> w = waitForWindow(d, args[1], 60);
        if (!w) {
            rc = fail("no window titled \"" + std::string(args[1]) + "\"");
        } else {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(*seconds);
            std::vector<uint8_t> last = screenRgba(d, boxOf(d, *w)), now;
            Box b = boxOf(d, *w);
            for (;;) {
                std::this_thread::sleep_for(400ms);
                b = boxOf(d, *w);
                now = screenRgba(d, b);
                if (now == last || std::chrono::steady_clock::now() >= end) break;
                last = std::move(now);
            }
            const auto png = PNGEncoder::encodeRGBA(now, b.width, b.height);
            std::ofstream out{std::string(args[2]), std::ios::binary};
            if (png) out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
            if (!png || !out.good()) rc = fail("cannot write " + std::string(args[2]));
        }
    }
    XCloseDisplay(d);
    return rc;
}
