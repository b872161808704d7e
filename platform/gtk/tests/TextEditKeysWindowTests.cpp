// ctest-tools: orvanta
// The keys that end a text edit, typed into the program's window under a
// virtual X server of the test's own: Ctrl+S while a text box is edited
// saves the text as typed, and Escape ends the edit keeping the text (a key
// typed after it no longer goes into the box). The file on disk is the
// judge. ORV_GUI_SCREENSHOTS=DIR keeps PNG files of what the screen showed.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/XScreen.h"
#include "platform/gtk/tests/WindowTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/VirtualXServer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kProgram = testsupport::toolPath("orvanta");
constexpr int kCanvasW = 1400, kCanvasH = 900;

// A page with one text box 400 pixels wide, holding a word.
const char* const kWorkspace =
    "{\"version\":7,\"activeLayout\":0,\"layouts\":[{\"name\":\"Keys\",\"paper\":\"794x1123\",\"annots\":["
    "{\"id\":\"box\",\"type\":\"text\",\"x\":100,\"y\":100,\"w\":400,\"autoWidth\":false,\"text\":\"abc\","
    "\"size\":36,\"color\":\"#000000\",\"textAlign\":\"left\"}]}]}";

struct Ink {
    // inclusive screen coordinates of the dark pixels
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool any() const { return x1 >= x0; }
};

class TextEditKeysWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << "the program is not built: " << kProgram;
        ASSERT_TRUE(scratch.ok());
        wintest::makeUserFolders(scratch.path());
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

    std::string programOutput() const { return wintest::readFile(scratch / "program.log"); }

    // The program on the workspace, its layout shown: the canvas's top-left.
    std::optional<std::pair<int, int>> launch(const fs::path& workspace) {
        const std::vector<std::string> argv = {kProgram.string(), workspace.string(), "--canvas-size",
                                               std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)};
        if (!program.start(argv, wintest::programEnvironment(xserver->displayName(), scratch.path()),
                           scratch / "program.log"))
            return std::nullopt;
        const auto end = std::chrono::steady_clock::now() + 60s;
        std::optional<Window> window;
        while (!window && std::chrono::steady_clock::now() < end && program.running()) {
            for (Window w : xscreen::shownTopLevels(display))
                if (xscreen::title(display, w).find(workspace.filename().string()) != std::string::npos) window = w;
            std::this_thread::sleep_for(50ms);
        }
        if (!window) return std::nullopt;
        const xscreen::Box g = xscreen::boxOnScreen(display, *window);
        const int canvasTop = g.y + g.height - kCanvasH;
        std::this_thread::sleep_for(1500ms);
        xscreen::focus(display, *window);
        // The toolbar's layout button, pressed again until the page shows (a
        // press while the window is still settling can go unseen).
        for (int attempt = 0; attempt < 5 && !page(g.x, canvasTop); ++attempt) {
            std::this_thread::sleep_for(300ms);
            xscreen::click(display, g.x + 420, canvasTop - 21);
            std::this_thread::sleep_for(2s);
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
        wintest::writePng(fs::path(dir) / ("textkeys-" + name + ".png"), w, h, xscreen::screenPixels(display, 0, 0, w, h));
    }

    void key(KeySym sym, std::initializer_list<KeySym> modifiers = {}) { xscreen::press(display, sym, modifiers); }

    void type(const std::string& letters) {
        for (const char c : letters) {
            key(static_cast<KeySym>(c));
            std::this_thread::sleep_for(60ms);
        }
        std::this_thread::sleep_for(500ms);
    }

    // The file on disk comes to hold the box's text so, within the time.
    bool savedText(const fs::path& file, const std::string& text) {
        const std::string wanted = "\"text\":\"" + text + "\"";
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            if (wintest::readFile(file).find(wanted) != std::string::npos) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // The program on the workspace, the box's word double-clicked (selected
    // in an open edit); false when the page or the word never showed.
    bool editTheWord(const fs::path& workspace) {
        std::ofstream(workspace) << kWorkspace;
        const auto canvas = launch(workspace);
        if (!canvas) return false;
        const std::optional<Page> sheet = page(canvas->first, canvas->second);
        if (!sheet) return false;
        const Ink word = ink(sheet->x(90), sheet->y(95), sheet->x(510) - sheet->x(90), sheet->y(170) - sheet->y(95));
        if (!word.any()) return false;
        xscreen::doubleClick(display, (word.x0 + word.x1) / 2, (word.y0 + word.y1) / 2);
        std::this_thread::sleep_for(800ms);
        return true;
    }

    testsupport::ScratchDir scratch{"gui-textkeys"};
    std::unique_ptr<testsupport::VirtualXServer> xserver;
    wintest::Child program;
    Display* display = nullptr;
};

// Ctrl+S with the edit still open: the text as typed is what is saved.
TEST_F(TextEditKeysWindowTest, SaveDuringAnEditSavesTheTypedText) {
    const fs::path workspace = scratch / "work" / "keys.orv";
    ASSERT_TRUE(editTheWord(workspace)) << "the page or its word never showed; " << programOutput();
    type("xyz");
    keepScreenshot("typed");
    key(XK_s, {XK_Control_L});
    EXPECT_TRUE(savedText(workspace, "xyz")) << "Ctrl+S in the edit did not save the typed text: "
                                             << wintest::readFile(workspace);
    EXPECT_TRUE(program.running()) << programOutput();
}

// Escape ends the edit, keeping what was typed: a letter typed after it
// goes nowhere near the box.
TEST_F(TextEditKeysWindowTest, EscapeEndsTheEditKeepingTheText) {
    const fs::path workspace = scratch / "work" / "keys.orv";
    ASSERT_TRUE(editTheWord(workspace)) << "the page or its word never showed; " << programOutput();
    type("q");
    key(XK_Escape);
    std::this_thread::sleep_for(800ms);
    type("k");
    keepScreenshot("after-escape");
    key(XK_s, {XK_Control_L});
    EXPECT_TRUE(savedText(workspace, "q")) << "after Escape the box does not hold the typed text alone: "
                                           << wintest::readFile(workspace);
    EXPECT_TRUE(program.running()) << programOutput();
}

}  // namespace
