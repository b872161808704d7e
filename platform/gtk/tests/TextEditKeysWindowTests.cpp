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

// A page with one text box 400 pixels wide, holding a word.
const char* const kWorkspace =
    "{\"version\":7,\"activeLayout\":0,\"layouts\":[{\"name\":\"Keys\",\"paper\":\"794x1123\",\"annots\":["
    "{\"id\":\"box\",\"type\":\"text\",\"x\":100,\"y\":100,\"w\":400,\"autoWidth\":false,\"text\":\"abc\","
    "\"size\":36,\"color\":\"#000000\",\"textAlign\":\"left\"}]}]}";

class TextEditKeysWindowTest : public wintest::LayoutWindowTest {
protected:
    TextEditKeysWindowTest() : LayoutWindowTest("gui-textkeys", "textkeys-") {}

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
        settle();
        return true;
    }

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
