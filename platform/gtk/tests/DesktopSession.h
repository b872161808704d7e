#pragma once
// What the window tests of the program on the six desktops share: a virtual
// X server with or without shared memory (MIT-SHM), with no window manager,
// with openbox, or with openbox under a compositing manager (xcompmgr); the
// program started on it; its windows found, looked at and driven with
// synthetic X input as a person would. Header only, for the test
// executables of this folder.
//
// Nothing here skips: without Xvfb, openbox, xcompmgr or the program the
// tests fail. ORV_GUI_SCREENSHOTS=DIR keeps PNG files of what the screen
// showed, named after the desktop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xatom.h>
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

namespace desktop {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using wintest::Child;
using wintest::Dump;
using wintest::readDump;
using wintest::readFile;
using wintest::writePng;

inline const fs::path kProgram = testsupport::toolPath("orvanta");
inline const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";
inline const std::string kWorkspace = (kSamples / "sample.orv").string();
// The canvas's size asked for, and where the toolbar's "Compensation"
// button lies: 564 pixels from the left, 21 above the canvas.
constexpr int kCanvasW = 1400, kCanvasH = 900, kCompButtonX = 564;
// The toolbar's "統計" (statistics) button, on the same line.
constexpr int kStatsButtonX = 492;
// The colour swatch of the first sample's first gate ("Cells", the tree's
// second row), from the canvas's top left corner.
constexpr int kSwatchX = 33, kSwatchY = 119;
// The toolbar's "レイアウト" button, which shows the layout editor.
constexpr int kLayoutButtonX = 420;

enum class Manager { none, openbox, composited };

struct Desktop {
    const char* name;
    bool sharedMemory;
    Manager manager;
};

// A rectangle of the screen.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

inline size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size()) / 3;
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
}

// Where two looks at the rectangle differ, in screen coordinates; empty
// when they agree.
inline Rect changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const Rect& r) {
    int x0 = r.w, y0 = r.h, x1 = -1, y1 = -1;
    for (int y = 0; y < r.h && a.size() == b.size(); ++y)
        for (int x = 0; x < r.w; ++x) {
            const size_t i = (static_cast<size_t>(y) * r.w + x) * 3;
            if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < 0) return Rect{r.x, r.y, 0, 0};
    return Rect{r.x + x0, r.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Distinct colours among the pixels (a blank window has one or two).
inline size_t colours(const std::vector<uint8_t>& rgb) {
    std::vector<uint32_t> c;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        c.push_back(static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2]);
    std::sort(c.begin(), c.end());
    return static_cast<size_t>(std::unique(c.begin(), c.end()) - c.begin());
}

// Test names carry the desktop's name.
inline void PrintTo(const Desktop& d, std::ostream* os) { *os << d.name; }

// The ordinary user a test runs the program as when the tests run as root.
inline constexpr uid_t kOrdinaryUser = 65534;
inline constexpr gid_t kOrdinaryGroup = 65534;

class DesktopTest : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << "the program is not built: " << kProgram;
        ASSERT_TRUE(scratch.ok());
        for (const char* d : {"home", "data", "config", "cache", "runtime"}) fs::create_directories(scratch / d);
        fs::permissions(scratch / "runtime", fs::perms::owner_all, fs::perm_options::replace);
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
            ASSERT_TRUE(waitFor([&] { return windowManagerUp(); }, 20s))
                << "openbox did not take the screen: " << readFile(scratch / "openbox.log");
        }
        if (desk.manager == Manager::composited) {
            compositor = std::make_unique<testsupport::DesktopProgram>(
                xserver->displayName(), std::vector<std::string>{"xcompmgr"}, scratch / "xcompmgr.log");
            ASSERT_TRUE(compositor->ok()) << compositor->error();
            const Atom cm = XInternAtom(display, "_NET_WM_CM_S0", False);
            ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(display, cm) != None; }, 20s))
                << "xcompmgr did not take the screen: " << readFile(scratch / "xcompmgr.log");
        }
    }

    void TearDown() override {
        program.stop();
        compositor.reset();
        windowManager.reset();
        if (display) XCloseDisplay(display);
        xserver.reset();
    }

    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(30ms);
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

    void launch(const std::vector<std::string>& args) {
        ASSERT_TRUE(startProgram(program, args, scratch.path(), scratch / "program.log"));
    }

    // A program started on this desktop with its home and settings under
    // `folders` (made here) and its output into `log`; as the ordinary user
    // when asked and the tests run as root, who then owns the folders.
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
        argv.push_back(kProgram.string());
        argv.insert(argv.end(), args.begin(), args.end());
        const std::vector<std::string> env = {
            "DISPLAY=" + xserver->displayName(), "HOME=" + (folders / "home").string(),
            "XDG_DATA_HOME=" + (folders / "data").string(), "XDG_CONFIG_HOME=" + (folders / "config").string(),
            "XDG_CACHE_HOME=" + (folders / "cache").string(), "XDG_RUNTIME_DIR=" + (folders / "runtime").string(),
            "PATH=/usr/bin:/bin", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "LANG=C.UTF-8", "LANGUAGE=ja"};
        if (!child.start(argv, env, log)) return false;
        started_.push_back(child.pid());
        return true;
    }
    std::string programOutput() const { return readFile(scratch / "program.log"); }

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

    std::optional<Window> waitForClient(const std::function<bool(Window)>& pick, std::chrono::seconds timeout) {
        return waitForClient(pick, timeout, [&] { return program.running(); });
    }

    // A shown window the pick accepts, while `alive` says its program runs.
    std::optional<Window> waitForClient(const std::function<bool(Window)>& pick, std::chrono::seconds timeout,
                                        const std::function<bool()>& alive) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end && alive()) {
            for (Window w : clients())
                if (pick(w)) return w;
            std::this_thread::sleep_for(30ms);
        }
        return std::nullopt;
    }

    // A shown window whose title holds the text and that is not among
    // `excluded`.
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

    // The workspace window, up and drawn (two looks a moment apart agree),
    // with the keyboard.
    Window workspaceWindow() {
        const std::optional<Window> w =
            waitForClient([&](Window c) { return xscreen::title(display, c).find("sample.orv") != std::string::npos; },
                          120s);
        EXPECT_TRUE(w) << "the workspace window did not come up; " << programOutput();
        if (!w) return None;
        settled(*w, 3s);
        focus(*w);
        return *w;
    }

    // The window's pixels once they stop changing (or the time is up), the
    // programs at rest.
    std::vector<uint8_t> settled(Window w, std::chrono::milliseconds timeout) {
        settle();
        std::vector<uint8_t> last = pixels(box(w));
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(250ms);
            std::vector<uint8_t> now = pixels(box(w));
            if (now == last) return now;
            last = std::move(now);
        }
        return last;
    }

    // The X server has handled all that was sent to it, and every program
    // the test started has handled what it was given (Child::settle): the
    // wait after each key, click and focus, which on a busy machine lasts
    // as long as the program needs.
    void settle() {
        XSync(display, False);
        for (pid_t pid : started_) wintest::settleProcess(pid, 20s);
    }

    void focus(Window w) {
        xscreen::focus(display, w);
        std::this_thread::sleep_for(150ms);
        settle();
    }

    // Whether the keyboard's focus is in the window (it or one of its own).
    bool hasFocus(Window w) {
        Window focused = None;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        for (int depth = 0; focused != None && focused != PointerRoot && depth < 16; ++depth) {
            if (focused == w) return true;
            Window root, parent, *kids = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(display, focused, &root, &parent, &kids, &n)) return false;
            if (kids) XFree(kids);
            if (parent == root) return false;
            focused = parent;
        }
        return false;
    }

    // The window given the keyboard, once it has it: a window manager on a
    // busy machine may give a new window its focus only a while after it
    // shows, and keys typed meanwhile would go to the one behind.
    // Without a window manager nobody gives it: the test does at once.
    bool takeFocus(Window w) {
        if (GetParam().manager != Manager::none && waitFor([&] { return hasFocus(w); }, 5s)) return true;
        focus(w);
        return waitFor([&] { return hasFocus(w); }, 30s);
    }

    void key(KeySym sym, std::initializer_list<KeySym> modifiers = {}) {
        xscreen::press(display, sym, modifiers);
        std::this_thread::sleep_for(250ms);
        settle();
    }

    // Text typed key by key, each handled before the next: a dialog's
    // completion that comes late on a busy machine then meets the text
    // typed so far, as it does when a person types.
    void typeSettled(std::string_view text) {
        for (const char c : text) {
            xscreen::type(display, std::string_view(&c, 1));
            settle();
        }
    }

    void keepScreenshot(const std::string& name) {
        const char* dir = std::getenv("ORV_GUI_SCREENSHOTS");
        if (!dir || !*dir) return;
        fs::create_directories(dir);
        const int w = DisplayWidth(display, DefaultScreen(display)), h = DisplayHeight(display, DefaultScreen(display));
        writePng(fs::path(dir) / (std::string(GetParam().name) + "-" + name + ".png"), w, h, pixels(Rect{0, 0, w, h}));
    }

    // The About box through the menu bar: F10 opens the first menu, Left
    // wraps round to the help menu, whose first item it is.
    std::optional<Window> openAboutBox(Window workspace) {
        key(XK_F10);
        key(XK_Left);
        key(XK_Down);
        key(XK_Return);
        return waitForClient(
            [&](Window w) { return w != workspace && xscreen::title(display, w).find("Orvanta") != std::string::npos; },
            30s);
    }

    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(100ms);
        settle();
    }

    // The first sample's plot panel opened by a double-click on its row of
    // the tree, 99 pixels into the canvas (a double-click on a plot's sample
    // also brings an open panel to the front). The panel is found by its
    // title bar's colour; where its title bar starts.
    // A double-click that reaches a loaded program too late to count as one
    // is made again.
    std::optional<Rect> openFirstSamplePanel(const Rect& ws) {
        std::optional<Rect> panel;
        for (int attempt = 0; attempt < 4 && !panel; ++attempt) {
            settle();
            xscreen::doubleClick(display, ws.x + 70, ws.y + ws.h - kCanvasH + 99);
            settle();
            waitFor(
                [&] {
                    const std::vector<uint8_t> rgb = pixels(ws);
                    for (int y = ws.h - kCanvasH; y < ws.h && !panel; ++y) {
                        int first = -1, count = 0;
                        for (int x = 0; x < ws.w; ++x) {
                            const uint8_t* p = &rgb[(static_cast<size_t>(y) * ws.w + x) * 3];
                            if (p[0] == 0x29 && p[1] == 0x52 && p[2] == 0x99) {
                                if (first < 0) first = x;
                                ++count;
                            }
                        }
                        if (count > 300) panel = Rect{ws.x + first, ws.y + y, 0, 0};
                    }
                    return panel.has_value();
                },
                20s);
        }
        return panel;
    }

    // A window of the test's own laid over r a moment and taken away again:
    // what it covered is the program's to draw again.
    void coverAndUncover(const Rect& r) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x00FF00;
        const Window cover =
            XCreateWindow(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.w),
                          static_cast<unsigned>(r.h), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(display, cover);
        XSync(display, False);
        // Taken away once the screen shows it (a compositing manager draws it
        // a moment after the server maps it).
        const Rect middle{r.x + r.w / 2, r.y + r.h / 2, 1, 1};
        waitFor([&] { return pixels(middle) == std::vector<uint8_t>{0x00, 0xFF, 0x00}; }, 30s);
        XDestroyWindow(display, cover);
        XSync(display, False);
    }

    // Whether the rectangle of the screen shows what it showed before,
    // within the time.
    bool restored(const Rect& r, const std::vector<uint8_t>& before, std::chrono::milliseconds timeout,
                  size_t* left = nullptr) {
        // The time counts from when the programs have handled what they were sent.
        settle();
        size_t n = 0;
        const bool same = waitFor(
            [&] {
                n = differing(pixels(r), before);
                return n == 0;
            },
            timeout);
        if (left) *left = n;
        if (!same) {
            // Where they differ, for the failure's message.
            const Rect d = changed(pixels(r), before, r);
            ADD_FAILURE() << "the screen differs at x " << d.x << "–" << d.x + d.w - 1 << ", y " << d.y << "–"
                          << d.y + d.h - 1;
        }
        return same;
    }

    testsupport::ScratchDir scratch{"desktop"};
    std::unique_ptr<testsupport::VirtualXServer> xserver;
    std::unique_ptr<testsupport::DesktopProgram> windowManager, compositor;
    Display* display = nullptr;
    Child program;
    // The programs started on this desktop, for settle().
    std::vector<pid_t> started_;
};

// The part of r inside the bounds.
inline Rect clipTo(Rect r, const Rect& bounds) {
    const int x0 = std::max(r.x, bounds.x), y0 = std::max(r.y, bounds.y);
    const int x1 = std::min(r.x + r.w, bounds.x + bounds.w), y1 = std::min(r.y + r.h, bounds.y + bounds.h);
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

inline std::vector<uint8_t> cut(const std::vector<uint8_t>& rgb, const Rect& from, const Rect& part) {
    std::vector<uint8_t> out;
    for (int y = part.y; y < part.y + part.h; ++y) {
        const size_t at = (static_cast<size_t>(y - from.y) * from.w + (part.x - from.x)) * 3;
        out.insert(out.end(), rgb.begin() + static_cast<long>(at), rgb.begin() + static_cast<long>(at + part.w * 3));
    }
    return out;
}


// The six desktops, each test named after one:
// INSTANTIATE_TEST_SUITE_P(Desktops, T, ::testing::ValuesIn(desktop::kDesktops), desktop::desktopName).
inline const Desktop kDesktops[] = {{"plain_shm", true, Manager::none},
                                    {"plain_noshm", false, Manager::none},
                                    {"openbox_shm", true, Manager::openbox},
                                    {"openbox_noshm", false, Manager::openbox},
                                    {"composited_shm", true, Manager::composited},
                                    {"composited_noshm", false, Manager::composited}};
inline std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) { return info.param.name; }

}  // namespace desktop
