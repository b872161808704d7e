// ctest-labels: gui
// ctest-tools: xshot
// Runs xshot on a virtual X server of the test's own, against a window the
// test puts up itself through Xlib with a picture of known colours, and reads
// what xshot writes back with libpng: every pixel as the window shows it.
// Its failures (no display, no such window, bad arguments) exit non-zero
// and say why.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/XScreen.h"
#include "tools/tests/PngPixels.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"
#include "testsupport/VirtualXServer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kTool = testsupport::toolPath("xshot");

// The picture's middle lies at x 20 and y 15. The tests find the window by parts of this title,
// such as "fixture" and "shot fix".
constexpr int kW = 40, kH = 30;
constexpr char kTitle[] = "xshot fixture";

// The picture: four quadrants of their own colours, and a one-pixel frame
// in a fifth, so that a shifted, flipped or cropped read shows.
std::array<uint8_t, 3> colourAt(int x, int y) {
    // The frame is tested first and so wins at the edges: (0, 0) has the frame's colour, (1, 1) is
    // red and (20, 15) already belongs to the bottom right quadrant.
    if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1) return {0x12, 0x34, 0x56};
    const bool right = x >= kW / 2, bottom = y >= kH / 2;
    if (!right && !bottom) return {0xFF, 0x00, 0x00};
    if (right && !bottom) return {0x00, 0xFF, 0x00};
    if (!right && bottom) return {0x00, 0x00, 0xFF};
    return {0xFE, 0xDC, 0xBA};
}

using testpng::readPng;
using testpng::Rgba;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value removes the variable, which is not the same as setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because the pointer from getenv may not
        // survive setenv.
        if (const char* old = ::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty optional means that the variable did not exist, so it is removed again rather
        // than left empty.
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Each test gets an X server of its own and holds its own connection to it. The tool runs as a
// separate process and finds the same server through DISPLAY.
class Xshot : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kTool);
        // A skip or a failed ASSERT inside prepare() returns only from prepare(), so SetUp has to
        // stop by itself.
        if (IsSkipped() || HasFatalFailure()) return;
        server = std::make_unique<testsupport::VirtualXServer>(dir / "xvfb.log");
        ASSERT_TRUE(server->ok()) << server->error();
        display = XOpenDisplay(server->displayName().c_str());
        ASSERT_NE(display, nullptr) << server->displayName();
        // The tests pass no display name to xshot, so this must be set before the first run.
        env.emplace("DISPLAY", server->displayName().c_str());
    }
    // Runs even when SetUp stopped early, which is why the connection is checked for null. It is
    // closed before the server goes, because Xlib ends the whole process when it finds its
    // connection broken.
    void TearDown() override {
        env.reset();
        if (display) XCloseDisplay(display);
        server.reset();
    }

    // The test's window at (x, y), its background the picture, so that the
    // server itself paints it whenever it is shown; back once it is on the screen.
    Window showPicture(int x, int y) {
        const int screen = DefaultScreen(display);
        Visual* visual = DefaultVisual(display, screen);
        // The colours are put together from the visual's red, green and blue masks, which only
        // have that meaning for direct colour values.
        EXPECT_EQ(visual->c_class, TrueColor);
        const int depth = DefaultDepth(display, screen);
        const Window root = RootWindow(display, screen);
        XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, kW, kH, 32, 0);
        // Xlib has worked out the row length by now, since it was given as 0. The memory must come
        // from malloc or calloc, because XDestroyImage frees it.
        image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line) * kH, 1));
        // Moves a colour value up to the lowest bit of its mask: for 0xFF0000 the shift is 16, so
        // 0x12 becomes 0x120000. The value is not scaled, so this fits masks eight bits wide. A
        // zero mask ends the loop at once.
        const auto place = [](unsigned long mask, uint8_t v) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return static_cast<unsigned long>(v) << shift;
        };
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) {
                const auto c = colourAt(px, py);
                XPutPixel(image, px, py,
                          place(visual->red_mask, c[0]) | place(visual->green_mask, c[1]) |
                              place(visual->blue_mask, c[2]));
            }
        const Pixmap picture = XCreatePixmap(display, root, kW, kH, static_cast<unsigned>(depth));
        GC gc = XCreateGC(display, picture, 0, nullptr);
        XPutImage(display, picture, gc, image, 0, 0, 0, 0, kW, kH);
        XFreeGC(display, gc);
        // Also frees the pixel data allocated above. XPutImage has already taken what it needs.
        XDestroyImage(image);
        XSetWindowAttributes a{};
        a.background_pixmap = picture;
        // No window manager may move or decorate the window, so with a border of 0 the picture
        // starts exactly at (x, y).
        a.override_redirect = True;
        const Window w = XCreateWindow(display, root, x, y, kW, kH, 0, depth, InputOutput, visual,
                                       CWBackPixmap | CWOverrideRedirect, &a);
        XStoreName(display, w, kTitle);
        // Must come before the window is mapped. Otherwise the MapNotify could be missed and the
        // loop below would wait forever.
        XSelectInput(display, w, StructureNotifyMask);
        XMapWindow(display, w);
        XEvent e;
        do XNextEvent(display, &e);
        while (e.type != MapNotify);
        // The window keeps using the picture as its background, and the server holds on to it
        // until then.
        XFreePixmap(display, picture);
        // Waits until the server has handled all requests, so a tool started next finds the window
        // complete with its title.
        XSync(display, False);
        return w;
    }

    testsupport::RunResult xshot(const std::vector<std::string>& args) { return testsupport::run(kTool, args); }

    std::unique_ptr<testsupport::VirtualXServer> server;
    Display* display = nullptr;
    // Optional, because the display's name is known only once the server runs, and TearDown must
    // be able to restore the old value at a chosen moment.
    std::optional<ScopedEnv> env;
};

}  // namespace

TEST_F(Xshot, APngOfAWindowHoldsItsPixelsExactly) {
    // Away from the screen's corner, so that a read which ignores the window's position gives
    // wrong pixels.
    showPicture(123, 77);
    // What the screen shows there, read as the window tests read it.
    const std::vector<uint8_t> screen = xscreen::screenPixels(display, 123, 77, kW, kH);
    ASSERT_EQ(screen.size(), size_t(kW) * kH * 3);
    // The first byte is the red part of the frame's colour. It is checked here so that a fault in
    // the picture is not blamed on the tool.
    ASSERT_EQ(screen[0], 0x12) << "the picture is not on the screen";

    const fs::path out = dir / "window.png";
    const auto r = xshot({"png", "fixture", out.string(), "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::optional<Rgba> png = readPng(out);
    ASSERT_TRUE(png) << "libpng cannot read " << out;
    ASSERT_EQ(png->width, kW);
    ASSERT_EQ(png->height, kH);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Four bytes per pixel in rows of 40: pixel (1, 2) starts at (2 * 40 + 1) * 4 = 324.
            const uint8_t* p = &png->pixels[(size_t(y) * kW + x) * 4];
            const auto c = colourAt(x, y);
            // Alpha must be 0xFF throughout, so the image has to be fully opaque.
            if (p[0] != c[0] || p[1] != c[1] || p[2] != c[2] || p[3] != 0xFF) {
                // All wrong pixels are counted but only the first five are described, because a
                // shifted image could otherwise give up to 1,200 messages.
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                                  << int(p[2]) << "," << int(p[3]);
            }
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Xshot, WaitAndClickFindAWindowByPartOfItsTitle) {
    const Window w = showPicture(10, 10);
    XSelectInput(display, w, ButtonPressMask);
    // The server must know about the selected events before another process clicks, or the click
    // would not be reported here.
    XSync(display, False);
    const auto waited = xshot({"wait", "shot fix", "5"});
    EXPECT_EQ(waited.exitCode, 0) << waited.err;
    EXPECT_EQ(xshot({"ping"}).exitCode, 0);

    // A negative coordinate counts from the right or bottom edge.
    const auto clicked = xshot({"click", kTitle, "-3", "4"});
    ASSERT_EQ(clicked.exitCode, 0) << clicked.err;
    XEvent e{};
    bool pressed = false;
    // The check for an event does not block, so a click that never arrives fails the test after
    // five seconds instead of hanging it.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!pressed && std::chrono::steady_clock::now() < end) {
        if (XCheckTypedWindowEvent(display, w, ButtonPress, &e))
            pressed = true;
        else
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(pressed) << "the click never reached the window";
    // Event coordinates are relative to the window, so its place at (10, 10) does not enter: -3 in
    // a width of 40 is 37.
    EXPECT_EQ(e.xbutton.x, kW - 3);
    EXPECT_EQ(e.xbutton.y, 4);
}

TEST_F(Xshot, KeyGivesTheWindowTheKeyboardAndPressesTheKeysInTurn) {
    const Window w = showPicture(10, 10);
    XSelectInput(display, w, KeyPressMask);
    XSync(display, False);
    const auto typed = xshot({"key", kTitle, "F10", "Left", "a"});
    ASSERT_EQ(typed.exitCode, 0) << typed.err;
    std::vector<KeySym> pressed;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (pressed.size() < 3 && std::chrono::steady_clock::now() < end) {
        XEvent e{};
        // Index 0 is the key without modifiers, so the last key reads as a small "a". Events
        // arrive in the order of the key presses, which the comparison below relies on.
        if (XCheckTypedWindowEvent(display, w, KeyPress, &e))
            pressed.push_back(XLookupKeysym(&e.xkey, 0));
        else
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(pressed, (std::vector<KeySym>{XK_F10, XK_Left, XK_a}));
}

TEST_F(Xshot, FailuresExitNonZeroAndSayWhy) {
    // The window exists, so the cases with a bad number or key name cannot fail merely because no
    // window was found.
    showPicture(10, 10);
    const fs::path out = dir / "none.png";
    // Exit code 2 goes with the usage text for arguments that make no sense, and 1 with a command
    // that was understood but could not be carried out.
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        {"no window of that title", {"wait", "no such window", "0"}, 1, "no window titled \"no such window\""},
        {"a click into no window", {"click", "no such window", "1", "1"}, 1, "no window titled \"no such window\""},
        {"an output that cannot be written", {"png", kTitle, (dir / "missing" / "x.png").string(), "0"}, 1,
         "cannot write"},
        {"no command", {}, 2, "usage: xshot"},
        {"an unknown command", {"grab", kTitle}, 2, "usage: xshot"},
        {"a coordinate that is no number", {"click", kTitle, "1x", "1"}, 2, "usage: xshot"},
        {"a negative time", {"wait", kTitle, "-1"}, 2, "usage: xshot"},
        {"keys into no window", {"key", "no such window", "Return"}, 1, "no window titled \"no such window\""},
        {"a key that has no name", {"key", kTitle, "NoSuchKey"}, 2, "usage: xshot"},
        {"no key", {"key", kTitle}, 2, "usage: xshot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = xshot(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Xshot, WithoutADisplayEveryCommandFailsAndSaysSo) {
    const fs::path out = dir / "none.png";
    // No variable at all, an empty one, and a well-formed name of a display where no server is
    // expected.
    const std::optional<std::string> displays[] = {std::nullopt, std::string(""), std::string(":65534")};
    for (const auto& name : displays) {
        SCOPED_TRACE(name ? "DISPLAY=\"" + *name + "\"" : std::string("no DISPLAY"));
        // Hides the fixture's own DISPLAY for one round and puts it back at the end, although the
        // test server keeps running throughout.
        ScopedEnv scoped("DISPLAY", name ? name->c_str() : nullptr);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"ping"},
                                                     std::vector<std::string>{"wait", kTitle, "0"},
                                                     std::vector<std::string>{"png", kTitle, out.string(), "0"}}) {
            const auto r = xshot(args);
            EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
            EXPECT_NE(r.err.find("xshot: cannot open the display"), std::string::npos) << args[0] << ": " << r.err;
        }
    }
    // The png command was given this path in each round, so a failed run must not leave even an
    // empty file.
    EXPECT_FALSE(fs::exists(out));
}
