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
#include "platform/gtk/tests/LayoutWindowTest.h"
#include "platform/gtk/tests/WindowTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/VirtualXServer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using wintest::Ink;
using wintest::kCanvasH;
using wintest::kCanvasW;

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

class RightToLeftWindowTest : public wintest::LayoutWindowTest {
protected:
    RightToLeftWindowTest() : LayoutWindowTest("gui-rtl", "rtl-") {}

    // One character through GTK's input method: Ctrl+Shift+U, its code
    // point in hexadecimal, a space.
    void compose(char32_t c) {
        key(XK_u, {XK_Control_L, XK_Shift_L});
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(c));
        for (const char* p = hex; *p; ++p) key(static_cast<KeySym>(*p));
        key(XK_space);
    }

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
    settle();
    for (const char32_t c : {U'\u05D0', U'\u05D1', U'\u05D2'}) compose(c);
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
    keepScreenshot("typed-arabic");
    const Ink both = boxInk();
    ASSERT_TRUE(both.any());
    EXPECT_LT(both.x0, typed.x0 - 10);
    EXPECT_NEAR(both.x1, typed.x1, 2);

    // Clicking the bare page ends the edit; Ctrl+S saves the workspace.
    xscreen::click(display, cx + kCanvasW - 40, cy + kCanvasH - 40);
    settle();
    key(XK_s, {XK_Control_L});
    const auto end = std::chrono::steady_clock::now() + 60s;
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
