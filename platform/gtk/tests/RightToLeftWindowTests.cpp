// ctest-labels: rtl
// ctest-tools: orvanta
// Hebrew and Arabic as a user meets them in the program's window, under a
// virtual X server of the test's own: a page of Hebrew and Arabic text
// objects shown by the layout, and Hebrew typed into a text box (through
// GTK's input method, Ctrl+Shift+U and the code point), which moves to the
// box's right edge as its paragraph turns right to left and is saved in
// the order it was typed. ORV_GUI_SCREENSHOTS=DIR keeps PNG files of what
// the screen showed.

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

// A page with one text box 400 pixels wide, holding a Latin word, and the
// Hebrew and Arabic sentences below it.
const char* const kWorkspace =
    "{\"version\":7,\"activeLayout\":0,\"layouts\":[{\"name\":\"RTL\",\"paper\":\"794x1123\",\"annots\":["
    "{\"id\":\"box\",\"type\":\"text\",\"x\":100,\"y\":100,\"w\":400,\"autoWidth\":false,\"text\":\"abc\","
    "\"size\":36,\"color\":\"#000000\",\"textAlign\":\"left\"},"
    "{\"id\":\"he\",\"type\":\"text\",\"x\":100,\"y\":260,\"w\":400,\"autoWidth\":false,"
    "\"text\":\"שלום עולם (בסוגריים)\",\"size\":24,\"color\":\"#000000\",\"textAlign\":\"left\"},"
    "{\"id\":\"ar\",\"type\":\"text\",\"x\":100,\"y\":360,\"w\":400,\"autoWidth\":false,"
    "\"text\":\"مرحبا بالعالم\",\"size\":24,\"color\":\"#000000\",\"textAlign\":\"left\"}]}]}";

struct Ink {
    // inclusive screen coordinates of the dark pixels
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool any() const { return x1 >= x0; }
};

class RightToLeftWindowTest : public ::testing::Test {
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
        wintest::writePng(fs::path(dir) / ("rtl-" + name + ".png"), w, h, xscreen::screenPixels(display, 0, 0, w, h));
    }

    void key(KeySym sym, std::initializer_list<KeySym> modifiers = {}) { xscreen::press(display, sym, modifiers); }

    // One character through GTK's input method: Ctrl+Shift+U, its code
    // point in hexadecimal, a space.
    void compose(char32_t c) {
        key(XK_u, {XK_Control_L, XK_Shift_L});
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(c));
        for (const char* p = hex; *p; ++p) key(static_cast<KeySym>(*p));
        key(XK_space);
        std::this_thread::sleep_for(150ms);
    }

    testsupport::ScratchDir scratch{"gui-rtl"};
    std::unique_ptr<testsupport::VirtualXServer> xserver;
    wintest::Child program;
    Display* display = nullptr;
};

TEST_F(RightToLeftWindowTest, HebrewAndArabicTypedIntoATextBoxStandAtItsRightEdgeAndAreSavedAsTyped) {
    const fs::path workspace = scratch / "work" / "rtl.orv";
    std::ofstream(workspace) << kWorkspace;
    const auto canvas = launch(workspace);
    ASSERT_TRUE(canvas) << programOutput();
    const auto [cx, cy] = *canvas;
    keepScreenshot("page");

    const std::optional<Page> sheet = page(cx, cy);
    ASSERT_TRUE(sheet) << "no page is shown; " << programOutput();
    // The box from (100, 100), 400 wide; its 36 pt line about 60 high.
    const auto boxInk = [&] {
        return ink(sheet->x(90), sheet->y(95), sheet->x(510) - sheet->x(90), sheet->y(170) - sheet->y(95));
    };
    const Ink latin = boxInk();
    ASSERT_TRUE(latin.any()) << "the text box is not drawn; " << programOutput();
    const int latinWidth = latin.x1 - latin.x0 + 1;
    EXPECT_LT(latin.x0, sheet->x(120));

    // The Hebrew sentence reads right to left from the box's right edge, its
    // brackets mirrored; the Arabic likewise, joined.
    const Ink hebrew = ink(sheet->x(90), sheet->y(255), sheet->x(510) - sheet->x(90), sheet->y(300) - sheet->y(255));
    const Ink arabic = ink(sheet->x(90), sheet->y(355), sheet->x(510) - sheet->x(90), sheet->y(400) - sheet->y(355));
    ASSERT_TRUE(hebrew.any() && arabic.any()) << programOutput();
    EXPECT_NEAR(hebrew.x1, sheet->x(500), 4 * sheet->zoom + 3);
    EXPECT_NEAR(arabic.x1, sheet->x(500), 4 * sheet->zoom + 3);
    EXPECT_GT(hebrew.x0, sheet->x(150));

    // A double-click selects the word; three Hebrew letters replace it.
    xscreen::doubleClick(display, (latin.x0 + latin.x1) / 2, (latin.y0 + latin.y1) / 2);
    std::this_thread::sleep_for(500ms);
    for (const char32_t c : {U'\u05D0', U'\u05D1', U'\u05D2'}) compose(c);
    std::this_thread::sleep_for(800ms);
    keepScreenshot("typed");
    // The paragraph now reads right to left: its text stands at the far end
    // of the 400-pixel box, no longer at the start where the word was.
    const Ink typed = boxInk();
    ASSERT_TRUE(typed.any()) << "the typed text is not shown; " << programOutput();
    EXPECT_GT(typed.x0, latin.x0 + 3 * latinWidth) << "the Hebrew text is not at the box's right edge";
    EXPECT_NEAR(typed.x1, sheet->x(500), 4 * sheet->zoom + 3);

    // An Arabic word typed after a space goes on leftwards, joined as it is
    // typed (the screenshot shows it; the export tests hold the joined forms
    // to HarfBuzz's).
    for (const char32_t c : {U' ', U'\u0633', U'\u0644', U'\u0627', U'\u0645'}) compose(c);
    std::this_thread::sleep_for(800ms);
    keepScreenshot("typed-arabic");
    const Ink both = boxInk();
    ASSERT_TRUE(both.any());
    EXPECT_LT(both.x0, typed.x0 - 10);
    EXPECT_NEAR(both.x1, typed.x1, 2);

    // Clicking the bare page ends the edit; Ctrl+S saves the workspace.
    xscreen::click(display, cx + kCanvasW - 40, cy + kCanvasH - 40);
    std::this_thread::sleep_for(500ms);
    key(XK_s, {XK_Control_L});
    const auto end = std::chrono::steady_clock::now() + 20s;
    std::string saved;
    while (std::chrono::steady_clock::now() < end) {
        saved = wintest::readFile(workspace);
        if (saved.find("\"text\":\"\u05D0\u05D1\u05D2 \u0633\u0644\u0627\u0645\"") != std::string::npos) break;
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(saved.find("\"text\":\"\u05D0\u05D1\u05D2 \u0633\u0644\u0627\u0645\""), std::string::npos)
        << "the typed letters are not saved in the order typed: " << saved;
    EXPECT_TRUE(program.running()) << programOutput();
}

}  // namespace
