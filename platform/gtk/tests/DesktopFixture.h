#pragma once
// The six desktops the window tests run the program on: a virtual X server
// with and without shared memory (MIT-SHM), each with no window manager, with
// openbox, and with openbox under a compositing manager (xcompmgr); and what
// a test does there as a person would: start the program, find its windows
// by their titles, look at the screen, press keys, type and click. Header
// only, for the test executables of this folder.
//
// Nothing here skips: without Xvfb, openbox, xcompmgr or the program the
// tests fail. ORV_GUI_SCREENSHOTS=DIR keeps PNG files of what the screen
// showed, named after the desktop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/gtk/XScreen.h"
#include "platform/gtk/tests/WindowTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/VirtualXServer.h"

namespace wintest {

using Clock = std::chrono::steady_clock;

inline const fs::path& programPath() {
    static const fs::path path = testsupport::toolPath("orvanta");
    return path;
}

enum class Manager { none, openbox, composited };

struct Desktop {
    const char* name;
    bool sharedMemory;
    Manager manager;
};

// Test names carry the desktop's name.
inline void PrintTo(const Desktop& d, std::ostream* os) { *os << d.name; }

inline auto allDesktops() {
    return ::testing::Values(Desktop{"plain_shm", true, Manager::none}, Desktop{"plain_noshm", false, Manager::none},
                             Desktop{"openbox_shm", true, Manager::openbox},
                             Desktop{"openbox_noshm", false, Manager::openbox},
                             Desktop{"composited_shm", true, Manager::composited},
                             Desktop{"composited_noshm", false, Manager::composited});
}

inline std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) { return info.param.name; }

// A rectangle of the screen.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The ordinary user a test runs the program as when the tests run as root.
inline constexpr uid_t kOrdinaryUser = 65534;
inline constexpr gid_t kOrdinaryGroup = 65534;

class DesktopTest : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(programPath())) << "the program is not built: " << programPath();
        ASSERT_TRUE(scratch.ok());
        const Desktop& desk = GetParam();
        std::vector<std::string> serverArguments;
        if (!desk.sharedMemory) serverArguments = {"-extension", "MIT-SHM"};
        xserver = std::make_unique<testsupport::VirtualXServer>(scratch / "xvfb.log", "1600x1200x24", serverArguments);
        ASSERT_TRUE(xserver->ok()) << xserver->error();
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(xserver->displayName().c_str());
        ASSERT_NE(display, nullptr);
        int ev, er, maj, min;
        ASSERT_TRUE(XTestQueryExtension(display, &ev, &er, &maj, &min)) << "the X server has no XTest";
        ASSERT_EQ(XShmQueryExtension(display) != 0, desk.sharedMemory) << "the server's MIT-SHM is not as asked";
        if (desk.manager != Manager::none) {
            windowManager = std::make_unique<testsupport::DesktopProgram>(
                xserver->displayName(), std::vector<std::string>{"openbox", "--sm-disable"}, scratch / "openbox.log");
            ASSERT_TRUE(windowManager->ok()) << windowManager->error();
            ASSERT_TRUE(waitFor([&] { return windowManagerUp(); }, std::chrono::seconds(20)))
                << "openbox did not take the screen: " << readFile(scratch / "openbox.log");
        }
        if (desk.manager == Manager::composited) {
            compositor = std::make_unique<testsupport::DesktopProgram>(
                xserver->displayName(), std::vector<std::string>{"xcompmgr"}, scratch / "xcompmgr.log");
            ASSERT_TRUE(compositor->ok()) << compositor->error();
            const Atom cm = XInternAtom(display, "_NET_WM_CM_S0", False);
            ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(display, cm) != None; }, std::chrono::seconds(20)))
                << "xcompmgr did not take the screen: " << readFile(scratch / "xcompmgr.log");
        }
    }

    // Derived tests stop their programs before this runs.
    void TearDown() override {
        compositor.reset();
        windowManager.reset();
        if (display) XCloseDisplay(display);
        display = nullptr;
        xserver.reset();
    }

    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return done();
    }

    bool windowManagerUp() {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        const bool up = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                           &format, &count, &after, &data) == Success &&
                        data && count == 1;
        if (data) XFree(data);
        return up;
    }

    // The program started on this desktop with its own home and settings
    // under `folders` (made here), its output into `log`; as the ordinary
    // user when asked and the tests run as root, who then owns the folders.
    bool startProgram(Child& child, const std::vector<std::string>& args, const fs::path& folders,
                      const fs::path& log, bool ordinaryUser = false) {
        const bool drop = ordinaryUser && ::geteuid() == 0;
        for (const char* d : {"home", "data", "config", "cache", "runtime"}) {
            fs::create_directories(folders / d);
            if (drop && ::chown((folders / d).c_str(), kOrdinaryUser, kOrdinaryGroup) != 0) return false;
        }
        fs::permissions(folders / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        std::vector<std::string> argv;
        if (drop)
            argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kOrdinaryUser),
                    "--regid=" + std::to_string(kOrdinaryGroup), "--clear-groups", "--"};
        argv.push_back(programPath().string());
        argv.insert(argv.end(), args.begin(), args.end());
        const std::vector<std::string> env = {
            "DISPLAY=" + xserver->displayName(), "HOME=" + (folders / "home").string(),
            "XDG_DATA_HOME=" + (folders / "data").string(), "XDG_CONFIG_HOME=" + (folders / "config").string(),
            "XDG_CACHE_HOME=" + (folders / "cache").string(), "XDG_RUNTIME_DIR=" + (folders / "runtime").string(),
            "PATH=/usr/bin:/bin", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "LANG=C.UTF-8"};
        return child.start(argv, env, log);
    }

    // The program's shown windows with a title: the root's children, or
    // under a window manager the windows in its frames.
    std::vector<Window> clients() {
        std::vector<Window> out;
        XSync(display, False);
        const std::function<void(Window, int)> walk = [&](Window w, int depth) {
            Window root, parent, *kids = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(display, w, &root, &parent, &kids, &n)) return;
            for (unsigned int i = 0; i < n; ++i) {
                if (!xscreen::viewable(display, kids[i])) continue;
                if (!xscreen::title(display, kids[i]).empty())
                    out.push_back(kids[i]);
                else if (depth < 3)
                    walk(kids[i], depth + 1);
            }
            if (kids) XFree(kids);
        };
        walk(DefaultRootWindow(display), 0);
        return out;
    }

    // A shown window the pick accepts, while `alive` says the program runs.
    std::optional<Window> waitForClient(const std::function<bool(Window)>& pick, std::chrono::seconds timeout,
                                        const std::function<bool()>& alive) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end && alive()) {
            for (Window w : clients())
                if (pick(w)) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return std::nullopt;
    }

    // A shown window whose title holds the text and that is not among `not`.
    std::optional<Window> waitForTitle(std::string_view text, std::chrono::seconds timeout,
                                       const std::function<bool()>& alive, const std::vector<Window>& excluded = {}) {
        return waitForClient(
            [&](Window w) {
                return xscreen::title(display, w).find(text) != std::string::npos &&
                       std::find(excluded.begin(), excluded.end(), w) == excluded.end();
            },
            timeout, alive);
    }

    // The override-redirect windows shown on the root (menus and popups).
    std::vector<Window> popups() {
        std::vector<Window> out;
        Window root, parent, *kids = nullptr;
        unsigned int n = 0;
        XSync(display, False);
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &kids, &n)) {
            for (unsigned int i = 0; i < n; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display, kids[i], &a) && a.map_state == IsViewable && a.override_redirect)
                    out.push_back(kids[i]);
            }
            if (kids) XFree(kids);
        }
        return out;
    }

    Rect box(Window w) {
        const xscreen::Box b = xscreen::boxOnScreen(display, w);
        return Rect{b.x, b.y, b.width, b.height};
    }
    std::vector<uint8_t> pixels(const Rect& r) { return xscreen::screenPixels(display, r.x, r.y, r.w, r.h); }

    // The window's pixels once they stop changing (or the time is up).
    std::vector<uint8_t> settled(Window w, std::chrono::milliseconds timeout) {
        std::vector<uint8_t> last = pixels(box(w));
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            std::vector<uint8_t> now = pixels(box(w));
            if (now == last) return now;
            last = std::move(now);
        }
        return last;
    }

    void focus(Window w) {
        xscreen::focus(display, w);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    void key(KeySym sym, std::initializer_list<KeySym> modifiers = {}) {
        xscreen::press(display, sym, modifiers);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    void keepScreenshot(const std::string& name) {
        const char* dir = std::getenv("ORV_GUI_SCREENSHOTS");
        if (!dir || !*dir) return;
        fs::create_directories(dir);
        const int w = DisplayWidth(display, DefaultScreen(display)), h = DisplayHeight(display, DefaultScreen(display));
        writePng(fs::path(dir) / (std::string(GetParam().name) + "-" + name + ".png"), w, h, pixels(Rect{0, 0, w, h}));
    }

    testsupport::ScratchDir scratch{"desktop"};
    std::unique_ptr<testsupport::VirtualXServer> xserver;
    std::unique_ptr<testsupport::DesktopProgram> windowManager, compositor;
    Display* display = nullptr;
};

}  // namespace wintest
