// The program's window under a virtual X server of the test's own, opened on
// a workspace whose layout shows one page: the fixture the window tests of
// text boxes share. It starts the server, launches the program with its
// canvas of kCanvasW x kCanvasH, finds the white page on the screen and the
// dark pixels of a part of it, and types keys through XTest.
// ORV_GUI_SCREENSHOTS=DIR keeps PNG files of what the screen showed.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gtk/XScreen.h"
#include "platform/gtk/tests/WindowTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/VirtualXServer.h"

namespace wintest {

inline const std::filesystem::path kLayoutProgram = testsupport::toolPath("orvanta");
constexpr int kCanvasW = 1400, kCanvasH = 900;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Ink {
    // inclusive screen coordinates of the dark pixels
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool any() const { return x1 >= x0; }
};

class LayoutWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kLayoutProgram)) << "the program is not built: " << kLayoutProgram;
        ASSERT_TRUE(scratch.ok());
        makeUserFolders(scratch.path());
        fs::create_directories(scratch / "work");
        xserver = std::make_unique<testsupport::VirtualXServer>(scratch / "xvfb.log");
        ASSERT_TRUE(xserver->ok()) << xserver->error();
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(xserver->displayName().c_str());
        ASSERT_NE(display, nullptr);
        int ev, er, maj, min;
        ASSERT_TRUE(XTestQueryExtension(display, &ev, &er, &maj, &min)) << "the X server has no XTest";
    }

    void TearDown() override {
        program.stop();
        if (display) XCloseDisplay(display);
        xserver.reset();
    }

    std::string programOutput() const { return readFile(scratch / "program.log"); }

    // The program on the workspace, its layout shown: the canvas's top-left.
    std::optional<std::pair<int, int>> launch(const fs::path& workspace) {
        const std::vector<std::string> argv = {kLayoutProgram.string(), workspace.string(), "--canvas-size",
                                               std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)};
        if (!program.start(argv, programEnvironment(xserver->displayName(), scratch.path()),
                           scratch / "program.log"))
            return std::nullopt;
        const auto end = std::chrono::steady_clock::now() + 120s;
        std::optional<Window> window;
        while (!window && std::chrono::steady_clock::now() < end && program.running()) {
            for (Window w : xscreen::shownTopLevels(display))
                if (xscreen::title(display, w).find(workspace.filename().string()) != std::string::npos) window = w;
            std::this_thread::sleep_for(50ms);
        }
        if (!window) return std::nullopt;
        const xscreen::Box g = xscreen::boxOnScreen(display, *window);
        const int canvasTop = g.y + g.height - kCanvasH;
        settle();
        xscreen::focus(display, *window);
        settle();
        // The toolbar's layout button, pressed again until the page shows (a
        // press while the window is still settling can go unseen).
        for (int attempt = 0; attempt < 5 && !page(g.x, canvasTop); ++attempt) {
            xscreen::click(display, g.x + 420, canvasTop - 21);
            settle();
            const auto shown = std::chrono::steady_clock::now() + 20s;
            while (!page(g.x, canvasTop) && std::chrono::steady_clock::now() < shown) std::this_thread::sleep_for(50ms);
        }
        // The page fitted to the window: two looks at the canvas agree.
        std::vector<uint8_t> last;
        for (const auto fitted = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < fitted;) {
            settle();
            std::vector<uint8_t> now = xscreen::screenPixels(display, g.x, canvasTop, kCanvasW, kCanvasH);
            if (now == last) break;
            last = std::move(now);
            std::this_thread::sleep_for(200ms);
        }
        return std::pair{g.x, canvasTop};
    }

    // The dark pixels of a part of the screen.
    Ink ink(int x, int y, int w, int h) {
        const std::vector<uint8_t> rgb = xscreen::screenPixels(display, x, y, w, h);
        Ink box;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const uint8_t* p = &rgb[(static_cast<size_t>(j) * w + i) * 3];
                if (p[0] < 100 && p[1] < 100 && p[2] < 100) {
                    box.x0 = std::min(box.x0, x + i), box.x1 = std::max(box.x1, x + i);
                    box.y0 = std::min(box.y0, y + j), box.y1 = std::max(box.y1, y + j);
                }
            }
        return box;
    }

    // Where the white page stands in the canvas: its left and top edges on
    // the screen and the screen pixels per design pixel.
    struct Page {
        int left = 0, top = 0;
        double zoom = 0;
        int x(double designX) const { return left + static_cast<int>(designX * zoom); }
        int y(double designY) const { return top + static_cast<int>(designY * zoom); }
    };
    std::optional<Page> page(int cx, int cy) {
        const std::vector<uint8_t> rgb = xscreen::screenPixels(display, cx, cy, kCanvasW, kCanvasH);
        const auto white = [&](int i, int j) {
            const uint8_t* p = &rgb[(static_cast<size_t>(j) * kCanvasW + i) * 3];
            return p[0] == 255 && p[1] == 255 && p[2] == 255;
        };
        // The longest white stretch of a row below the text is the page's width.
        const int row = kCanvasH * 3 / 4;
        int bestStart = 0, bestLength = 0;
        for (int i = 0; i < kCanvasW;) {
            int j = i;
            while (j < kCanvasW && white(j, row)) ++j;
            if (j - i > bestLength) bestStart = i, bestLength = j - i;
            i = j + 1;
        }
        if (bestLength < 100) return std::nullopt;
        const int column = bestStart + 5;
        int top = row;
        while (top > 0 && white(column, top - 1)) --top;
        return Page{cx + bestStart, cy + top, bestLength / 794.0};
    }

    void keepScreenshot(const std::string& name) {
        const char* dir = std::getenv("ORV_GUI_SCREENSHOTS");
        if (!dir || !*dir) return;
        fs::create_directories(dir);
        const int w = DisplayWidth(display, DefaultScreen(display)), h = DisplayHeight(display, DefaultScreen(display));
        writePng(fs::path(dir) / (screenshotPrefix + name + ".png"), w, h, xscreen::screenPixels(display, 0, 0, w, h));
    }

    void key(KeySym sym, std::initializer_list<KeySym> modifiers = {}) {
        xscreen::press(display, sym, modifiers);
        settle();
    }

    // The X server and the program have handled what they were sent
    // (Child::settle), however busy the machine is.
    void settle() {
        XSync(display, False);
        program.settle(60s);
    }

    LayoutWindowTest(const char* scratchName, std::string prefix)
        : scratch(scratchName), screenshotPrefix(std::move(prefix)) {}

    testsupport::ScratchDir scratch;
    std::string screenshotPrefix;
    std::unique_ptr<testsupport::VirtualXServer> xserver;
    Child program;
    Display* display = nullptr;
};

}  // namespace wintest
