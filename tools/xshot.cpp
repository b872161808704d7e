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
//   xshot key TITLE KEY...
//       gives that window the keyboard and presses each key in turn (X key
//       names: F10, Left, Return, a), a moment between them
//   xshot png TITLE OUT.png [SECONDS]
//       saves that window's content as a PNG once it has stopped changing
//       (two looks 400 ms apart give the same pixels), at most SECONDS
//       (default 30) after it first looked; the last look otherwise
//
// Exit codes: 0 done; 1 no display, no such window in time, or OUT cannot be
// written (one line on standard error); 2 bad arguments (with the usage line).

#include <algorithm>
#include <X11/Xlib.h>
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

#include "VeziDova/codecs/PNGEncoder.h"
#include "base/CommandLine.h"
#include "platform/gtk/XScreen.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kUsage =
    "usage: xshot ping | wait TITLE [SECONDS] | click TITLE X Y | key TITLE KEY... | png TITLE OUT.png [SECONDS]\n";

std::optional<Window> findWindow(Display* d, std::string_view part) {
    for (Window w : xscreen::shownTopLevels(d))
        if (xscreen::title(d, w).find(part) != std::string::npos) return w;
    return std::nullopt;
}

std::optional<Window> waitForWindow(Display* d, std::string_view part, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (const auto w = findWindow(d, part)) return w;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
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
    // A window's title and the keys may begin with "-": only the command is looked at.
    if (const auto done = base::cli::answerStandardSwitches("xshot", kUsage, std::min(argc, 2), argv)) return *done;
    const auto usage = [] {
        std::fputs(kUsage, stderr);
        return 2;
    };
    if (args.empty()) return usage();
    const std::string_view command = args[0];
    const bool known = (command == "ping" && args.size() == 1) ||
                       (command == "wait" && (args.size() == 2 || args.size() == 3)) ||
                       (command == "click" && args.size() == 4) || (command == "key" && args.size() >= 3) ||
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
            const xscreen::Box b = xscreen::boxOnScreen(d, *w);
            xscreen::click(d, b.x + (*x < 0 ? b.width + *x : *x), b.y + (*y < 0 ? b.height + *y : *y));
        }
    } else if (command == "key") {
        int ev, er, maj, min;
        std::vector<KeySym> keys;
        for (size_t i = 2; i < args.size(); ++i) {
            const KeySym sym = XStringToKeysym(argv[i + 1]);
            if (sym == NoSymbol || !XKeysymToKeycode(d, sym)) {
                XCloseDisplay(d);
                return usage();
            }
            keys.push_back(sym);
        }
        const std::optional<Window> w = findWindow(d, args[1]);
        if (!XTestQueryExtension(d, &ev, &er, &maj, &min)) {
            rc = fail("the display has no XTest");
        } else if (!w) {
            rc = fail("no window titled \"" + std::string(args[1]) + "\"");
        } else {
            xscreen::focus(d, *w);
            std::this_thread::sleep_for(200ms);
            for (const KeySym sym : keys) {
                xscreen::press(d, sym);
                std::this_thread::sleep_for(300ms);
            }
        }
    } else {
        const std::optional<Window> w = waitForWindow(d, args[1], 60);
        if (!w) {
            rc = fail("no window titled \"" + std::string(args[1]) + "\"");
        } else {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(*seconds);
            const auto look = [&](const xscreen::Box& b) {
                return xscreen::screenPixels(d, b.x, b.y, b.width, b.height, true);
            };
            xscreen::Box b = xscreen::boxOnScreen(d, *w);
            std::vector<uint8_t> last = look(b), now;
            for (;;) {
                std::this_thread::sleep_for(400ms);
                b = xscreen::boxOnScreen(d, *w);
                now = look(b);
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
