// ctest-labels: gui
// ctest-tools: orvanta
// The program as a user meets it: started under a virtual X server of the
// test's own (Xvfb, with a HOME and XDG folders of its own), its windows
// found, looked at (the screen read back) and closed the way a window
// manager closes them, its prompts answered with synthetic key presses.
//
// Nothing here skips: without Xvfb or the program the tests fail.
// ORV_GUI_SCREENSHOTS=DIR keeps PNG files of what the screen showed.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <cstdio>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/gtk/XScreen.h"
#include "platform/gtk/tests/WindowTestSupport.h"
#include "testsupport/JpegWriter.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/VirtualXServer.h"
#include "testsupport/xdnd/XdndDragSource.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using wintest::Child;
using wintest::Dump;
using wintest::readDump;
using wintest::readFile;
using wintest::writePng;

const fs::path kProgram = testsupport::toolPath("orvanta");
const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";
constexpr int kCanvasW = 1400, kCanvasH = 900;  // the size the dumps render at

// How many image objects a saved workspace holds.
size_t imageCount(const std::string& workspace) {
    size_t images = 0;
    for (size_t at = workspace.find("\"type\":\"image\""); at != std::string::npos;
         at = workspace.find("\"type\":\"image\"", at + 1))
        ++images;
    return images;
}

// A baseline TIFF (RGB, 8 bits, one strip, uncompressed, little-endian).
std::string tiffBytes(int w, int h, const std::vector<uint8_t>& rgb) {
    std::string t("II*\0", 4);
    const auto le16 = [&](uint16_t v) {
        t.push_back(static_cast<char>(v & 0xFF));
        t.push_back(static_cast<char>(v >> 8));
    };
    const auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) t.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    constexpr uint16_t kEntries = 10;
    const uint32_t ifd = 8;
    const uint32_t bitsAt = ifd + 2 + kEntries * 12 + 4;
    const uint32_t pixelsAt = bitsAt + 6;
    const uint32_t pixelBytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 3;
    le32(ifd);
    le16(kEntries);
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        le16(tag);
        le16(type);
        le32(count);
        le32(value);  // a short value sits in the low half, little-endian
    };
    entry(256, 4, 1, static_cast<uint32_t>(w));  // width
    entry(257, 4, 1, static_cast<uint32_t>(h));  // height
    entry(258, 3, 3, bitsAt);                    // 8 bits per sample
    entry(259, 3, 1, 1);                         // no compression
    entry(262, 3, 1, 2);                         // RGB
    entry(273, 4, 1, pixelsAt);                  // the strip
    entry(277, 3, 1, 3);                         // samples per pixel
    entry(278, 4, 1, static_cast<uint32_t>(h));  // rows per strip
    entry(279, 4, 1, pixelBytes);                // strip bytes
    entry(284, 3, 1, 1);                         // chunky
    le32(0);
    for (int i = 0; i < 3; ++i) le16(8);
    t.append(reinterpret_cast<const char*>(rgb.data()), pixelBytes);
    return t;
}

// A baseline JPEG (RGB input) made with libjpeg.
std::string jpegBytes(int w, int h, const std::vector<uint8_t>& rgb) {
    const std::vector<uint8_t> jpeg = testsupport::jpegFromRgb(rgb, w, h);
    return std::string(jpeg.begin(), jpeg.end());
}

// A virtual X server and a session of the program on it.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << "the program is not built: " << kProgram;
        ASSERT_TRUE(scratch.ok());
        wintest::makeUserFolders(scratch.path());
        xserver = std::make_unique<testsupport::VirtualXServer>(scratch / "xvfb.log");
        ASSERT_TRUE(xserver->ok()) << xserver->error();
        displayName = xserver->displayName();
        // Windows come and go under the test's feet (a prompt closing): asking
        // about one that is gone is an answer, not the end of the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(displayName.c_str());
        ASSERT_NE(display, nullptr) << displayName;
        int ev, er, maj, min;
        ASSERT_TRUE(XTestQueryExtension(display, &ev, &er, &maj, &min)) << "the X server has no XTest";
    }

    void TearDown() override {
        program.stop();
        if (display) XCloseDisplay(display);
        xserver.reset();
    }

    std::vector<std::string> environment() const { return wintest::programEnvironment(displayName, scratch.path()); }

    void launch(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kProgram.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(program.start(argv, environment(), scratch / "program.log"));
    }
    std::string programOutput() const { return readFile(scratch / "program.log"); }

    std::string title(Window w) { return xscreen::title(display, w); }
    bool viewable(Window w) { return xscreen::viewable(display, w); }
    std::vector<Window> topLevels() { return xscreen::shownTopLevels(display); }

    std::optional<Window> waitForWindow(const std::function<bool(Window)>& pick, std::chrono::seconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            for (Window w : topLevels())
                if (pick(w)) return w;
            if (!program.running()) return std::nullopt;
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    std::optional<Window> waitForTitle(const std::string& part, std::chrono::seconds timeout = 120s) {
        return waitForWindow([&](Window w) { return title(w).find(part) != std::string::npos; }, timeout);
    }

    Window transientFor(Window w) {
        Window owner = 0;
        return XGetTransientForHint(display, w, &owner) ? owner : 0;
    }

    using Geometry = xscreen::Box;
    Geometry geometry(Window w) { return xscreen::boxOnScreen(display, w); }

    // The workspace launched with a canvas of w × h and its layout shown by
    // the toolbar's "レイアウト" button: the window, where it lies and the
    // canvas's top on the screen.
    struct LayoutShown {
        std::optional<Window> window;
        Geometry g;
        int canvasTop = 0;
    };
    std::optional<LayoutShown> launchWithLayoutShown(const std::string& workspace, int w, int h) {
        launch({workspace, "--canvas-size", std::to_string(w) + "x" + std::to_string(h)});
        const std::optional<Window> window = waitForTitle("sample.orv");
        if (!window) return std::nullopt;
        const Geometry g = geometry(*window);
        const int canvasTop = g.y + g.height - h;
        drawn(*window);
        focus(*window);
        // The layout button; the layout is up once the canvas has changed
        // and stopped changing.
        const std::vector<uint8_t> desk = screenRgb(g.x, canvasTop, w, h);
        click(g.x + 420, canvasTop - 21);
        waitUntil([&] { return screenRgb(g.x, canvasTop, w, h) != desk; }, 60s);
        drawn(*window);
        return LayoutShown{window, g, canvasTop};
    }

    // RGB of a part of the screen.
    std::vector<uint8_t> screenRgb(int x, int y, int w, int h) { return xscreen::screenPixels(display, x, y, w, h); }

    void keepScreenshot(const std::string& name) {
        const char* dir = std::getenv("ORV_GUI_SCREENSHOTS");
        if (!dir || !*dir) return;
        fs::create_directories(dir);
        const int w = DisplayWidth(display, DefaultScreen(display)), h = DisplayHeight(display, DefaultScreen(display));
        writePng(fs::path(dir) / (name + ".png"), w, h, screenRgb(0, 0, w, h));
    }

    // What a window manager does when its close button is pressed.
    void pressCloseButton(Window w) { xscreen::pressCloseButton(display, w); }

    // There is no window manager to give the focus to a window that comes
    // up: the test does, as one would, with the pointer over it.
    void focus(Window w) {
        xscreen::focus(display, w);
        settle();
    }

    void key(KeySym sym, std::initializer_list<KeySym> modifiers = {}) {
        xscreen::press(display, sym, modifiers);
        settle();
    }

    // The X server and the program have handled all they were sent
    // (wintest::settleProcess), however long a busy machine makes that; with
    // `others` (programs it asks things of) all at rest together.
    void settle(const std::vector<pid_t>& others = {}) {
        XSync(display, False);
        std::vector<pid_t> pids = others;
        pids.push_back(program.pid());
        wintest::settleProcesses(pids, 60s);
    }

    // Whether the condition came to hold within the time.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(30ms);
        }
        return done();
    }

    // The window drawn: the program at rest and two looks at the window a
    // moment apart the same.
    void drawn(Window w, std::chrono::seconds timeout = 60s) {
        settle();
        const auto look = [&] {
            const Geometry g = geometry(w);
            return screenRgb(g.x, g.y, g.width, g.height);
        };
        std::vector<uint8_t> last = look();
        waitUntil(
            [&] {
                std::this_thread::sleep_for(200ms);
                std::vector<uint8_t> now = look();
                const bool same = !now.empty() && now == last;
                last = std::move(now);
                return same;
            },
            timeout);
    }

    // Until the window is no longer shown; whether it went.
    bool gone(Window w, std::chrono::seconds timeout = 60s) {
        const bool went = waitUntil([&] { return !viewable(w); }, timeout);
        settle();
        return went;
    }

    Window clipboardOwner() { return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)); }

    // Until the clipboard has an owner other than the one before (another
    // program started to offer something has taken it).
    bool clipboardTakenFrom(Window before) {
        return waitUntil(
            [&] {
                const Window owner = clipboardOwner();
                return owner != None && owner != before;
            },
            30s);
    }

    // Plain ASCII text, key by key, Shift held where the character needs it.
    void typeText(std::string_view text) {
        for (const char c : text) {
            const KeySym sym = c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(c));
            const KeyCode code = XKeysymToKeycode(display, sym);
            const bool shifted = code && XkbKeycodeToKeysym(display, code, 0, 0) != sym;
            if (shifted)
                key(sym, {XK_Shift_L});
            else
                key(sym);
        }
    }

    void doubleClick(int x, int y) {
        xscreen::doubleClick(display, x, y);
        settle();
    }

    // A copy of the bundled workspace and its samples in a folder of the
    // test's own, so that nothing touches the bundled ones.
    fs::path sampleCopyFolder() {
        const fs::path folder = scratch / "work";
        fs::create_directories(folder);
        for (const char* name : {"sample.orv", "sample1.fcs", "sample2.fcs"})
            fs::copy_file(kSamples / name, folder / name);
        return folder;
    }

    // "Save as" from the file menu (F10, its sixth item) with the chooser
    // answered: the saved workspace's bytes, none when nothing was saved.
    std::optional<std::string> saveAsThroughMenu(Window window, const fs::path& saved) {
        key(XK_F10);
        for (int i = 0; i < 6; ++i) key(XK_Down);
        key(XK_Return);
        answerFileChooser(window, saved);
        if (!waitForFile(saved, 60s)) return std::nullopt;
        settle();
        return readFile(saved);
    }

    // The file chooser that came up for the window: the path typed into its
    // location field and taken with Enter.
    void answerFileChooser(Window owner, const fs::path& path) {
        const auto chooser = waitForWindow([&](Window w) { return w != owner && transientFor(w) == owner; }, 60s);
        ASSERT_TRUE(chooser) << "no file chooser came up; " << programOutput();
        drawn(*chooser);
        focus(*chooser);
        key(XK_l, {XK_Control_L});
        key(XK_a, {XK_Control_L});
        typeText(path.string());
        keepScreenshot("file-chooser");
        key(XK_Return);
        EXPECT_TRUE(gone(*chooser)) << "Enter did not close the file chooser";
    }

    bool waitForFile(const fs::path& path, std::chrono::seconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            std::error_code ec;
            if (fs::file_size(path, ec) > 0 && !ec) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    void click(int x, int y) {
        xscreen::click(display, x, y);
        settle();
    }

    // The rightmost column of a band of rows whose pixels differ from the
    // background colour given; -1 for none.
    int rightmostInk(int x, int y, int w, int h, const uint8_t bg[3]) {
        const std::vector<uint8_t> rgb = screenRgb(x, y, w, h);
        if (rgb.empty()) return -1;
        for (int i = w - 1; i >= 0; --i)
            for (int j = 0; j < h; ++j) {
                const uint8_t* p = &rgb[(static_cast<size_t>(j) * w + i) * 3];
                if (std::abs(p[0] - bg[0]) > 40 || std::abs(p[1] - bg[1]) > 40 || std::abs(p[2] - bg[2]) > 40) return i;
            }
        return -1;
    }

    testsupport::ScratchDir scratch{"gui"};
    std::unique_ptr<testsupport::VirtualXServer> xserver;
    Child program;
    std::string displayName;
    Display* display = nullptr;
};

const std::string kWorkspace = (kSamples / "sample.orv").string();

}  // namespace

TEST_F(DisplayTest, TheWorkspaceWindowComesUpWithItsNameAndTheCanvasAskedFor) {
    launch({kWorkspace, "--canvas-size", std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    EXPECT_EQ(title(*window), "Orvanta — sample.orv");
    const Geometry g = geometry(*window);
    // The window's content is the client area: the menu bar, the toolbar and
    // the canvas below them, as wide as the canvas.
    EXPECT_EQ(g.width, kCanvasW);
    EXPECT_GT(g.height, kCanvasH);
    EXPECT_LT(g.height, kCanvasH + 200);
    drawn(*window);
    keepScreenshot("workspace-window");
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, TheCanvasShowsWhatTheDumpOfTheSameWorkspaceRenders) {
    const fs::path dumpDir = scratch / "dump";
    const auto dumped = testsupport::run(kProgram, {"--dump", dumpDir.string(), "--ridu", kWorkspace, kSamples.string()});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.both();
    const auto dump = readDump(dumpDir / "dump_ws.rgba");
    ASSERT_TRUE(dump) << "no workspace dump in " << dumpDir;
    ASSERT_EQ(dump->width, kCanvasW);
    ASSERT_EQ(dump->height, kCanvasH);

    launch({"--ridu", kWorkspace, kSamples.string(), "--canvas-size",
            std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    const Geometry g = geometry(*window);
    ASSERT_EQ(g.width, kCanvasW);
    ASSERT_GE(g.height, kCanvasH);
    // The canvas fills the bottom of the window's content.
    const int top = g.y + g.height - kCanvasH;
    size_t differing = 0;
    std::vector<uint8_t> shown;
    const auto end = std::chrono::steady_clock::now() + 90s;
    settle();
    do {
        shown = screenRgb(g.x, top, kCanvasW, kCanvasH);
        ASSERT_EQ(shown.size(), static_cast<size_t>(kCanvasW) * kCanvasH * 3);
        differing = 0;
        for (size_t i = 0, n = static_cast<size_t>(kCanvasW) * kCanvasH; i < n; ++i)
            if (shown[i * 3] != dump->rgba[i * 4] || shown[i * 3 + 1] != dump->rgba[i * 4 + 1] ||
                shown[i * 3 + 2] != dump->rgba[i * 4 + 2])
                ++differing;
        if (differing) std::this_thread::sleep_for(200ms);
    } while (differing != 0 && std::chrono::steady_clock::now() < end && program.running());
    keepScreenshot("canvas-vs-dump");
    if (const char* dir = std::getenv("ORV_GUI_SCREENSHOTS"); dir && *dir) {
        std::vector<uint8_t> rgb(static_cast<size_t>(kCanvasW) * kCanvasH * 3);
        for (size_t i = 0; i < rgb.size() / 3; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = dump->rgba[i * 4 + c];
        writePng(fs::path(dir) / "dump_ws.png", kCanvasW, kCanvasH, rgb);
        writePng(fs::path(dir) / "canvas.png", kCanvasW, kCanvasH, shown);
    }
    EXPECT_EQ(differing, 0u) << "pixels of the canvas that differ from the dump; " << programOutput();
}

TEST_F(DisplayTest, TheCloseButtonAsksFirstEscapeKeepsTheProgramAndNoEndsIt) {
    // Samples imported and never saved: closing the window asks first.
    launch({(kSamples / "sample1.fcs").string()});
    const auto window = waitForWindow([&](Window w) { return title(w) == "Orvanta"; }, 90s);
    ASSERT_TRUE(window) << programOutput();
    drawn(*window);

    pressCloseButton(*window);
    const auto isPrompt = [&](Window w) { return w != *window && transientFor(w) == *window; };
    auto prompt = waitForWindow(isPrompt, 60s);
    ASSERT_TRUE(prompt) << "no prompt came up; " << programOutput();
    drawn(*prompt);
    keepScreenshot("close-prompt");
    focus(*prompt);
    key(XK_Escape);
    EXPECT_TRUE(gone(*prompt)) << "Escape did not close the prompt";
    ASSERT_TRUE(program.running()) << "Escape ended the program; " << programOutput();
    EXPECT_TRUE(viewable(*window));

    pressCloseButton(*window);
    prompt = waitForWindow(isPrompt, 60s);
    ASSERT_TRUE(prompt) << "no prompt came up the second time; " << programOutput();
    focus(*prompt);
    key(XK_n, {XK_Alt_L});  // the No button's mnemonic
    const std::optional<int> code = program.wait(60s);
    ASSERT_TRUE(code) << "the program did not end after No; " << programOutput();
    EXPECT_EQ(*code, 0) << programOutput();
}

// A workspace as its file holds it has nothing unsaved, samples or not:
// its window closes without a question.
TEST_F(DisplayTest, AWorkspaceOpenedAndNotChangedClosesWithoutAQuestion) {
    launch({kWorkspace});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    drawn(*window);
    pressCloseButton(*window);
    const std::optional<int> code = program.wait(60s);
    ASSERT_TRUE(code) << "the window did not close unasked; " << programOutput();
    EXPECT_EQ(*code, 0) << programOutput();
}

// A damaged workspace given to the program: a message box names it, the
// window does not, and the toolbar's Save asks for a new file instead of
// writing over the damaged one, which stays byte for byte as it was.
TEST_F(DisplayTest, ADamagedWorkspaceIsNamedInAMessageBoxAndSaveLeavesItAlone) {
    const std::string sample = readFile(kSamples / "sample.orv");
    ASSERT_GT(sample.size(), 1500u);
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> bytes;  // none: a folder
    };
    const Case cases[] = {
        {"cut short", "cut.orv", sample.substr(0, 1500)},
        {"not JSON", "text.orv", std::string("Run 3, tube 4: see notebook")},
        {"a known key of the wrong type", "typed.orv", std::string(R"({"version": "7", "layouts": []})")},
        {"a folder", "folder.orv", std::nullopt},
        {"empty", "empty.orv", std::string()},
    };
    constexpr int kCanvasW = 900, kCanvasH = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = scratch / "damaged" / c.name;
        fs::create_directories(folder);
        const fs::path bad = folder / c.file;
        if (c.bytes)
            std::ofstream(bad, std::ios::binary) << *c.bytes;
        else
            fs::create_directories(bad);
        launch({bad.string(), "--canvas-size", std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});

        const auto box = waitForWindow(
            [&](Window w) {
                const std::string t = title(w);
                return t == "Cannot open the workspace" || t == "ワークスペースを開けません";
            },
            90s);
        ASSERT_TRUE(box) << "no message box came up; " << programOutput();
        drawn(*box);
        keepScreenshot(std::string("damaged-workspace-") + c.file);
        EXPECT_NE(programOutput().find("ridu: cannot decode " + bad.string() + ": "), std::string::npos)
            << programOutput();
        focus(*box);
        key(XK_Return);
        ASSERT_TRUE(gone(*box)) << "Enter did not close the message box";

        // The window is not the damaged file's.
        const auto window = waitForWindow([&](Window w) { return title(w) == "Orvanta"; }, 60s);
        ASSERT_TRUE(window) << programOutput();
        for (Window w : topLevels()) EXPECT_EQ(title(w).find(c.file), std::string::npos) << title(w);
        drawn(*window);

        // The toolbar's Save button, as a person clicks it.
        const Geometry g = geometry(*window);
        const int canvasTop = g.y + g.height - kCanvasH;
        focus(*window);
        click(g.x + 212, canvasTop - 21);
        const fs::path saved = folder / "saved.orv";
        answerFileChooser(*window, saved);
        EXPECT_TRUE(waitForFile(saved, 60s)) << "nothing was saved; " << programOutput();
        if (c.bytes)
            EXPECT_EQ(readFile(bad), *c.bytes) << "the damaged file was written over";
        else
            EXPECT_TRUE(fs::is_directory(bad) && fs::is_empty(bad));
        program.stop();
    }
}

TEST_F(DisplayTest, SizingTheWindowLaysItsContentOutAgain) {
    constexpr int w0 = 900, h0 = 600, w1 = 1150;
    launch({kWorkspace, "--canvas-size", std::to_string(w0) + "x" + std::to_string(h0)});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    const Geometry g = geometry(*window);
    ASSERT_EQ(g.width, w0);
    // The toolbar's status text ends 14 pixels before its right edge.
    const int toolbarTop = g.y + g.height - h0 - 42;
    const uint8_t toolbarBg[3] = {0xf7, 0xf9, 0xfb};
    const auto statusEnd = [&](int width) { return rightmostInk(g.x, toolbarTop + 8, width, 26, toolbarBg); };
    int end = -1;
    waitUntil(
        [&] {
            end = statusEnd(w0);
            return end >= w0 - 30 && end <= w0 - 10;
        },
        60s);
    EXPECT_GE(end, w0 - 30);
    EXPECT_LE(end, w0 - 10);

    // What a window manager does when the user drags the window's edge.
    XResizeWindow(display, *window, w1, static_cast<unsigned>(g.height + 80));
    XSync(display, False);
    // The canvas reaches the new bottom right corner once it is laid out:
    // nothing there is left in the plain white of a part no window has drawn.
    const auto cornerWhite = [&] {
        const Geometry g1 = geometry(*window);
        const auto corner = screenRgb(g1.x + g1.width - 60, g1.y + g1.height - 60, 50, 50);
        size_t white = 0;
        for (size_t i = 0; i + 2 < corner.size(); i += 3)
            if (corner[i] == 255 && corner[i + 1] == 255 && corner[i + 2] == 255) ++white;
        return white;
    };
    size_t white = 50 * 50;
    waitUntil(
        [&] {
            end = statusEnd(w1);
            white = cornerWhite();
            return end >= w1 - 30 && end <= w1 - 10 && white <= 50 * 50 / 2;
        },
        60s);
    keepScreenshot("sized-window");
    EXPECT_EQ(geometry(*window).width, w1);
    EXPECT_GE(end, w1 - 30) << "the toolbar was not laid out across the new width";
    EXPECT_LE(end, w1 - 10);
    EXPECT_LE(white, 50u * 50 / 2) << "the canvas was not laid out to the new size";
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, AClickOnTheLayoutButtonShowsTheLayout) {
    constexpr int w = 1400, h = 900;
    launch({kWorkspace, "--canvas-size", std::to_string(w) + "x" + std::to_string(h)});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    const Geometry g = geometry(*window);
    const int canvasTop = g.y + g.height - h;
    drawn(*window);
    const std::vector<uint8_t> before = screenRgb(g.x, canvasTop, w, h);
    // The fifth toolbar button, "レイアウト", acts on the press.
    click(g.x + 420, canvasTop - 21);
    size_t changed = 0;
    waitUntil(
        [&] {
            const std::vector<uint8_t> after = screenRgb(g.x, canvasTop, w, h);
            changed = 0;
            for (size_t p = 0; p + 2 < after.size(); p += 3)
                if (after[p] != before[p] || after[p + 1] != before[p + 1] || after[p + 2] != before[p + 2])
                    ++changed;
            return changed >= before.size() / 3 / 5;
        },
        60s);
    keepScreenshot("layout-shown");
    EXPECT_GE(changed, before.size() / 3 / 5) << "the canvas did not change; " << programOutput();
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, TheMenuBarOpensTheAboutBoxAndItsButtonClosesIt) {
    launch({kWorkspace});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    drawn(*window);
    focus(*window);
    // F10 opens the first menu; Left wraps round to the last, the help menu,
    // whose first item is the About box.
    key(XK_F10);
    key(XK_Left);
    key(XK_Down);
    keepScreenshot("help-menu");
    key(XK_Return);
    const auto about =
        waitForWindow([&](Window w) { return w != *window && title(w).find("Orvanta") != std::string::npos; }, 60s);
    ASSERT_TRUE(about) << "no About box came up; " << programOutput();
    EXPECT_EQ(transientFor(*about), *window);  // owned by the workspace window
    const Geometry a = geometry(*about);
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.height, 236);
    drawn(*about);
    keepScreenshot("about-box");
    // Its OK button: 80 × 26 at the bottom centre, drawn by the program.
    click(a.x + 160, a.y + 213);
    EXPECT_TRUE(gone(*about)) << "the OK button did not close the About box";
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, CtrlNOpensASecondWorkspaceWhichClosesOnItsOwn) {
    launch({kWorkspace});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    drawn(*window);
    focus(*window);
    key(XK_n, {XK_Control_L});  // the accelerator of a new workspace
    const auto second = waitForWindow([&](Window w) { return w != *window && title(w) == "Orvanta"; }, 60s);
    ASSERT_TRUE(second) << "Ctrl+N made no second workspace; " << programOutput();
    drawn(*second);
    keepScreenshot("second-workspace");
    // Empty, it closes without asking; the first stays and so does the program.
    pressCloseButton(*second);
    EXPECT_TRUE(gone(*second)) << "the second workspace did not close";
    EXPECT_TRUE(program.running()) << programOutput();
    EXPECT_TRUE(viewable(*window));
}

TEST_F(DisplayTest, TheWindowMenuIsBroughtUpToDateEachTimeItOpens) {
    launch({kWorkspace});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    drawn(*window);
    // F10 opens the first pull-down; three steps right is the Window menu,
    // which lists the open workspaces. Its height is what it lists.
    const auto windowMenuHeight = [&](const std::string& shot) -> int {
        focus(*window);
        const std::vector<Window> before = topLevels();
        key(XK_F10);
        for (int i = 0; i < 3; ++i) key(XK_Right);
        std::vector<Window> menus;
        for (Window w : topLevels())
            if (std::find(before.begin(), before.end(), w) == before.end()) menus.push_back(w);
        keepScreenshot(shot);
        key(XK_Escape);
        for (Window m : menus) gone(m);
        if (menus.size() != 1) return -static_cast<int>(menus.size());
        return geometry(menus[0]).height;
    };
    const int one = windowMenuHeight("window-menu-one");
    ASSERT_GT(one, 0) << "not one pull-down open; " << programOutput();

    // A second workspace: the first window's bar was built before it, and
    // still its Window menu lists both once it opens.
    key(XK_n, {XK_Control_L});
    const auto second = waitForWindow([&](Window w) { return w != *window && title(w) == "Orvanta"; }, 60s);
    ASSERT_TRUE(second) << "Ctrl+N made no second workspace; " << programOutput();
    drawn(*second);
    const int two = windowMenuHeight("window-menu-two");
    ASSERT_GT(two, 0) << "not one pull-down open; " << programOutput();
    EXPECT_GE(two - one, 16) << "the Window menu did not gain the second workspace's entry";
    EXPECT_LE(two - one, 48);
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, DigitsTypedIntoTheLayoutsZoomFieldZoomThePageOnEnter) {
    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown(kWorkspace, w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;
    // The zoom field of the layout toolbar, right of its tabs: a program's
    // own edit control, drawn by the program.
    const int fx = g.x + 1138, fy = canvasTop + 97, fw = 34, fh = 16;
    // A band of the page below the rulers, which a new zoom redraws.
    const int px = g.x + 200, py = canvasTop + 300, pw = 600, ph = 200;
    const std::vector<uint8_t> before = screenRgb(fx, fy, fw, fh);
    const std::vector<uint8_t> pageBefore = screenRgb(px, py, pw, ph);
    click(g.x + 1152, canvasTop + 103);
    key(XK_End);
    for (int i = 0; i < 4; ++i) key(XK_BackSpace);
    key(XK_2);
    key(XK_5);
    key(XK_0);
    const std::vector<uint8_t> typed = screenRgb(fx, fy, fw, fh);
    keepScreenshot("zoom-typed");
    EXPECT_NE(typed, before) << "the typed digits did not show";
    EXPECT_EQ(screenRgb(px, py, pw, ph), pageBefore) << "the page changed before Enter";
    // Enter commits the field: the page is drawn at the new zoom.
    key(XK_Return);
    std::vector<uint8_t> page;
    waitUntil(
        [&] {
            page = screenRgb(px, py, pw, ph);
            return page != pageBefore;
        },
        60s);
    keepScreenshot("zoom-committed");
    EXPECT_NE(page, pageBefore) << "Enter did not zoom the page";
    EXPECT_NE(screenRgb(fx, fy, fw, fh), before) << "the field went back to the old zoom";
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, CtrlPBringsThePrintDialogWhichEscapeCloses) {
    launch({kWorkspace});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    drawn(*window);
    focus(*window);
    key(XK_p, {XK_Control_L});  // the accelerator of printing
    const auto isDialog = [&](Window w) { return w != *window && transientFor(w) == *window; };
    const auto dialog = waitForWindow(isDialog, 60s);
    ASSERT_TRUE(dialog) << "no print dialog came up; " << programOutput();
    drawn(*dialog);
    keepScreenshot("print-dialog");
    focus(*dialog);
    key(XK_Escape);
    EXPECT_TRUE(gone(*dialog)) << "Escape did not close the print dialog";
    EXPECT_TRUE(program.running()) << programOutput();
    EXPECT_TRUE(viewable(*window));
}

TEST_F(DisplayTest, TheInputMethodCommitsOneCharacterIntoTheField) {
    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown(kWorkspace, w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;
    const int fx = g.x + 1138, fy = canvasTop + 97, fw = 34, fh = 16;
    click(g.x + 1152, canvasTop + 103);  // the zoom field
    key(XK_End);
    for (int i = 0; i < 4; ++i) key(XK_BackSpace);
    const std::vector<uint8_t> empty = screenRgb(fx, fy, fw, fh);
    // Ctrl+Shift+U, the code point and a space: the input method composes
    // U+3042 and commits it.
    key(XK_u, {XK_Control_L, XK_Shift_L});
    for (KeySym k : {XK_3, XK_0, XK_4, XK_2}) key(k);
    key(XK_space);
    std::vector<uint8_t> committed;
    waitUntil(
        [&] {
            committed = screenRgb(fx, fy, fw, fh);
            return committed != empty;
        },
        30s);
    keepScreenshot("ime-committed");
    EXPECT_NE(committed, empty) << "nothing was committed";
    // One character: a single BackSpace empties the field again.
    key(XK_BackSpace);
    std::vector<uint8_t> after;
    waitUntil(
        [&] {
            after = screenRgb(fx, fy, fw, fh);
            return after == empty;
        },
        30s);
    keepScreenshot("ime-erased");
    EXPECT_EQ(after, empty) << "more than one character reached the field";
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, TextIsCopiedToAndPastedFromTheXClipboard) {
    const auto xclip = testsupport::findProgram("xclip");
    ASSERT_TRUE(xclip) << "xclip is not installed (tools/setup.sh installs it)";
    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown(kWorkspace, w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;
    const int fx = g.x + 1138, fy = canvasTop + 97, fw = 34, fh = 16;
    const auto field = [&] { return screenRgb(fx, fy, fw, fh); };

    // A click selects the whole zoom field; Ctrl+C puts it on the X clipboard.
    click(g.x + 1152, canvasTop + 103);
    key(XK_c, {XK_Control_L});
    // The copy reaches the X clipboard once the program has handled the key;
    // a loaded machine may take a while.
    testsupport::RunResult copied;
    waitUntil(
        [&] {
            copied = testsupport::run(*xclip, {"-display", displayName, "-selection", "clipboard", "-o"});
            return copied.out == "140";
        },
        30s);
    EXPECT_EQ(copied.exitCode, 0) << copied.both();
    EXPECT_EQ(copied.out, "140");

    // Typed, "73" looks like this …
    key(XK_End);
    for (int i = 0; i < 4; ++i) key(XK_BackSpace);
    key(XK_7);
    key(XK_3);
    const std::vector<uint8_t> typed = field();
    for (int i = 0; i < 4; ++i) key(XK_BackSpace);
    const std::vector<uint8_t> empty = field();
    ASSERT_NE(typed, empty);
    // … and pasted from another program, the same.
    const fs::path text = scratch / "clip.txt";
    std::ofstream(text) << "73";
    const Window ownerBefore = clipboardOwner();
    Child owner;
    ASSERT_TRUE(owner.start({xclip->string(), "-display", displayName, "-selection", "clipboard", "-quiet", "-i",
                             text.string()},
                            {"PATH=/usr/bin:/bin"}, scratch / "xclip.log"));
    ASSERT_TRUE(clipboardTakenFrom(ownerBefore)) << "xclip did not take the clipboard";
    key(XK_v, {XK_Control_L});
    std::vector<uint8_t> pasted;
    waitUntil(
        [&] {
            pasted = field();
            return pasted == typed;
        },
        30s);
    keepScreenshot("pasted");
    EXPECT_EQ(pasted, typed) << "the other program's text did not arrive as typed";
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, ARightClickOnThePageBringsAMenuWhichEscapeCloses) {
    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown(kWorkspace, w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;
    const std::vector<Window> before = topLevels();
    XTestFakeMotionEvent(display, DefaultScreen(display), g.x + 667, canvasTop + 259, CurrentTime);
    settle();
    XTestFakeButtonEvent(display, 3, True, CurrentTime);
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    settle();
    const auto menu = waitForWindow(
        [&](Window w) { return std::find(before.begin(), before.end(), w) == before.end(); }, 60s);
    ASSERT_TRUE(menu) << "no menu came up; " << programOutput();
    drawn(*menu);
    keepScreenshot("page-menu");
    key(XK_Escape);
    EXPECT_TRUE(gone(*menu)) << "Escape did not close the menu";
    EXPECT_TRUE(program.running()) << programOutput();
    // The program takes input again once the menu is gone: Ctrl+N still
    // makes a workspace.
    focus(*window);
    key(XK_n, {XK_Control_L});
    EXPECT_TRUE(waitForWindow([&](Window w) { return title(w) == "Orvanta"; }, 60s)) << programOutput();
}

TEST_F(DisplayTest, ADoubleClickOnASampleRowOpensThePanelTheDumpRenders) {
    // Where the first sample row of the tree lies, as the program lays it out.
    const fs::path hitsFile = scratch / "hits.txt";
    const auto hits = testsupport::run(kProgram, {"--dumphits", kWorkspace, kSamples.string(), std::to_string(kCanvasW),
                                                  std::to_string(kCanvasH), hitsFile.string()});
    ASSERT_EQ(hits.exitCode, 0) << hits.both();
    std::optional<std::string> rowId;
    std::optional<std::array<double, 4>> rowBox;
    {
        std::istringstream lines(readFile(hitsFile));
        std::vector<std::string> all;
        for (std::string line; std::getline(lines, line);) all.push_back(line);
        for (const std::string& line : all)
            if (!rowId && line.starts_with("row[") && line.find("]=sample:") != std::string::npos)
                rowId = "gaterow:" + line.substr(4, line.find(']') - 4);
        ASSERT_TRUE(rowId) << "no sample row in " << readFile(hitsFile);
        for (const std::string& line : all) {
            if (!line.starts_with(*rowId + "\t")) continue;
            std::istringstream fields(line.substr(rowId->size() + 1));
            std::array<double, 4> box{};
            for (double& v : box) fields >> v;
            if (fields) rowBox = box;
        }
        ASSERT_TRUE(rowBox) << "no hit area for " << *rowId << " in " << readFile(hitsFile);
    }

    // The same workspace rendered headless, and again with that sample's
    // panel open: the panel is where the two differ.
    const fs::path plainDir = scratch / "plain", dumpDir = scratch / "dump";
    const auto plain =
        testsupport::run(kProgram, {"--dump", plainDir.string(), "--ridu", kWorkspace, kSamples.string()});
    ASSERT_EQ(plain.exitCode, 0) << plain.both();
    const auto dumped = testsupport::run(
        kProgram, {"--dump", dumpDir.string(), "--ridu", kWorkspace, kSamples.string(), "--openpanel"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.both();
    const auto before = readDump(plainDir / "dump_ws.rgba");
    const auto dump = readDump(dumpDir / "dump_ws.rgba");
    ASSERT_TRUE(before && dump) << "no workspace dumps in " << plainDir << " and " << dumpDir;
    ASSERT_EQ(dump->width, kCanvasW);
    ASSERT_EQ(dump->height, kCanvasH);
    ASSERT_EQ(before->rgba.size(), dump->rgba.size());
    int x0 = kCanvasW, y0 = kCanvasH, x1 = -1, y1 = -1;
    for (int j = 0; j < kCanvasH; ++j)
        for (int i = 0; i < kCanvasW; ++i) {
            const size_t at = (static_cast<size_t>(j) * kCanvasW + i) * 4;
            if (std::equal(&before->rgba[at], &before->rgba[at] + 3, &dump->rgba[at])) continue;
            x0 = std::min(x0, i), y0 = std::min(y0, j), x1 = std::max(x1, i), y1 = std::max(y1, j);
        }
    // A panel of 430 pixels square and its frame.
    ASSERT_GE(x1 - x0 + 1, 430) << "the dump shows no panel";
    ASSERT_GE(y1 - y0 + 1, 430) << "the dump shows no panel";
    ASSERT_GT(x0, (*rowBox)[0] + (*rowBox)[2]) << "the panel covers the tree";

    launch({"--ridu", kWorkspace, kSamples.string(), "--canvas-size",
            std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    const Geometry g = geometry(*window);
    ASSERT_EQ(g.width, kCanvasW);
    const int top = g.y + g.height - kCanvasH;
    drawn(*window);
    focus(*window);
    const int rx = g.x + static_cast<int>((*rowBox)[0] + (*rowBox)[2] / 2);
    const int ry = top + static_cast<int>((*rowBox)[1] + (*rowBox)[3] / 2);
    xscreen::doubleClick(display, rx, ry);

    const int pw = x1 - x0 + 1, ph = y1 - y0 + 1;
    size_t differing = 0;
    std::vector<uint8_t> shown;
    const auto end = std::chrono::steady_clock::now() + 90s;
    settle();
    do {
        shown = screenRgb(g.x + x0, top + y0, pw, ph);
        ASSERT_EQ(shown.size(), static_cast<size_t>(pw) * ph * 3);
        differing = 0;
        for (int j = 0; j < ph; ++j)
            for (int i = 0; i < pw; ++i) {
                const uint8_t* s = &shown[(static_cast<size_t>(j) * pw + i) * 3];
                const uint8_t* d = &dump->rgba[(static_cast<size_t>(y0 + j) * kCanvasW + x0 + i) * 4];
                if (s[0] != d[0] || s[1] != d[1] || s[2] != d[2]) ++differing;
            }
        if (differing) std::this_thread::sleep_for(200ms);
    } while (differing != 0 && std::chrono::steady_clock::now() < end && program.running());
    keepScreenshot("panel-opened");
    if (const char* dir = std::getenv("ORV_GUI_SCREENSHOTS"); dir && *dir) {
        std::vector<uint8_t> rgb(static_cast<size_t>(kCanvasW) * kCanvasH * 3);
        for (size_t i = 0; i < rgb.size() / 3; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = dump->rgba[i * 4 + c];
        writePng(fs::path(dir) / "dump_panel.png", kCanvasW, kCanvasH, rgb);
    }
    EXPECT_EQ(differing, 0u) << "pixels of the panel that differ from the dump; " << programOutput();
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, TextTypedAndComposedIntoTheLayoutsTextObjectIsSavedThroughTheMenu) {
    // A copy of the workspace, so that nothing here touches the bundled one.
    const fs::path folder = sampleCopyFolder();
    const fs::path saved = scratch / "saved.orv";
    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown((folder / "sample.orv").string(), w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;
    // The page's heading, "Figure 1. T-cell subsets", is a text object: a
    // double-click edits its text.
    doubleClick(g.x + 520, canvasTop + 263);
    typeText("Hello");
    // Ctrl+Shift+U, the code point and a space: GTK's input method composes U+3042.
    key(XK_u, {XK_Control_L, XK_Shift_L});
    for (KeySym k : {XK_3, XK_0, XK_4, XK_2}) key(k);
    key(XK_space);
    keepScreenshot("text-typed");
    // A click on the bare page ends the editing.
    click(g.x + 900, canvasTop + 300);

    // The file menu's "save as" item: F10 opens the menu bar's first menu,
    // the sixth item (separators aside) is the one.
    key(XK_F10);
    for (int i = 0; i < 6; ++i) key(XK_Down);
    keepScreenshot("file-menu");
    key(XK_Return);
    answerFileChooser(*window, saved);
    ASSERT_TRUE(waitForFile(saved, 60s)) << "nothing was saved at " << saved << "; " << programOutput();
    settle();
    const std::string bytes = readFile(saved);
    // The double-click selected the word under it, "Figure", which the typing replaced.
    EXPECT_NE(bytes.find("\"text\":\"Hello\xe3\x81\x82 1. T-cell subsets\""), std::string::npos)
        << "the saved workspace does not hold the typed text: " << bytes;
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, TheHeadingBeingEditedShowsItsTypedTextOnThePage) {
    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown(kWorkspace, w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;
    // The band of the page that holds the heading, "Figure 1. T-cell subsets".
    const int bx = g.x + 480, by = canvasTop + 235, bw = 340, bh = 60;
    const auto darkPixels = [&](const std::vector<uint8_t>& rgb) {
        size_t n = 0;
        for (size_t p = 0; p + 2 < rgb.size(); p += 3)
            if (rgb[p] < 100 && rgb[p + 1] < 100 && rgb[p + 2] < 100) ++n;
        return n;
    };
    const std::vector<uint8_t> before = screenRgb(bx, by, bw, bh);
    const size_t inkBefore = darkPixels(before);
    ASSERT_GT(inkBefore, 300u) << "the heading is not on the page; " << programOutput();
    keepScreenshot("heading-before");

    // The double-click selects "Figure", which the typing replaces; the page
    // draws the text being edited itself, over nothing of the editor's.
    doubleClick(g.x + 520, canvasTop + 263);
    // "Hello" is narrower than "Figure": the heading's line ends further left
    // than it did as the edit began.
    const uint8_t white[3] = {255, 255, 255};
    const int endBefore = rightmostInk(bx, by, bw, bh, white);
    ASSERT_GT(endBefore, 0);
    typeText("Hello");
    size_t inkAfter = 0;
    int endAfter = endBefore;
    waitUntil(
        [&] {
            inkAfter = darkPixels(screenRgb(bx, by, bw, bh));
            endAfter = rightmostInk(bx, by, bw, bh, white);
            return (inkAfter >= inkBefore / 2 && endAfter <= endBefore - 5) || !program.running();
        },
        30s);
    keepScreenshot("heading-edited");
    EXPECT_GE(inkAfter, inkBefore / 2) << "the text being edited is not shown: " << inkAfter << " dark pixels, "
                                       << inkBefore << " before the edit; " << programOutput();
    EXPECT_LE(endAfter, endBefore - 5) << "the typed text is not shown in the heading's place: its line ends at "
                                       << endAfter << ", " << endBefore << " before the edit";
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, TheLayoutIsExportedToPdfThroughTheExportMenuAndTheFileChooser) {
    const auto pdfinfo = testsupport::findProgram("pdfinfo");
    const auto pdftotext = testsupport::findProgram("pdftotext");
    ASSERT_TRUE(pdfinfo && pdftotext) << "poppler-utils is not installed (tools/setup.sh installs it)";
    const fs::path pdf = scratch / "layout.pdf";
    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown(kWorkspace, w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;
    const std::vector<Window> before = topLevels();
    click(g.x + 1164, canvasTop + 20);  // the layout toolbar's export button
    const auto menu = waitForWindow(
        [&](Window w) { return std::find(before.begin(), before.end(), w) == before.end(); }, 60s);
    ASSERT_TRUE(menu) << "the export button brought no menu; " << programOutput();
    drawn(*menu);
    // The fourth item exports the current layout as PDF.
    for (int i = 0; i < 4; ++i) key(XK_Down);
    keepScreenshot("export-menu");
    key(XK_Return);
    answerFileChooser(*window, pdf);
    ASSERT_TRUE(waitForFile(pdf, 90s)) << "nothing was exported at " << pdf << "; " << programOutput();
    // The file is complete once the program has written and renamed it.
    settle();
    const auto info = testsupport::run(*pdfinfo, {pdf.string()});
    EXPECT_EQ(info.exitCode, 0) << info.both();
    std::istringstream lines(info.out);
    int pages = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Pages:")) pages = std::atoi(line.c_str() + 6);
    EXPECT_EQ(pages, 1) << info.out;  // the current layout, one page
    EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;
    const auto text = testsupport::run(*pdftotext, {pdf.string(), "-"});
    EXPECT_EQ(text.exitCode, 0) << text.both();
    EXPECT_NE(text.out.find("T-cell subsets"), std::string::npos) << text.out;
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, ACopiedPlotGoesOnTheXClipboardAsPngAndPdf) {
    const auto xclip = testsupport::findProgram("xclip");
    ASSERT_TRUE(xclip) << "xclip is not installed (tools/setup.sh installs it)";
    const auto pngcheck = testsupport::findProgram("pngcheck");
    ASSERT_TRUE(pngcheck) << "pngcheck is not installed (tools/setup.sh installs it)";
    const auto pdfinfo = testsupport::findProgram("pdfinfo");
    ASSERT_TRUE(pdfinfo) << "poppler-utils is not installed (tools/setup.sh installs it)";
    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown(kWorkspace, w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;
    click(g.x + 773, canvasTop + 563);  // inside the page's first plot: selects it
    const Window ownerBefore = clipboardOwner();
    key(XK_c, {XK_Control_L});
    ASSERT_TRUE(clipboardTakenFrom(ownerBefore)) << "the copy did not take the clipboard; " << programOutput();
    keepScreenshot("plot-copied");

    const auto clipboard = [&](const char* target, const fs::path& into) {
        const auto r =
            testsupport::run(*xclip, {"-display", displayName, "-selection", "clipboard", "-t", target, "-o"});
        std::ofstream(into, std::ios::binary) << r.out;
        return r;
    };
    const auto targets = clipboard("TARGETS", scratch / "targets.txt");
    ASSERT_EQ(targets.exitCode, 0) << targets.both();
    EXPECT_NE(targets.out.find("image/png\n"), std::string::npos) << targets.out;
    EXPECT_NE(targets.out.find("application/pdf\n"), std::string::npos) << targets.out;

    const fs::path png = scratch / "copied.png";
    const auto pngOut = clipboard("image/png", png);
    ASSERT_EQ(pngOut.exitCode, 0) << pngOut.both();
    const auto checked = testsupport::run(*pngcheck, {png.string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.both();

    const fs::path pdf = scratch / "copied.pdf";
    const auto pdfOut = clipboard("application/pdf", pdf);
    ASSERT_EQ(pdfOut.exitCode, 0) << pdfOut.both();
    const auto info = testsupport::run(*pdfinfo, {pdf.string()});
    EXPECT_EQ(info.exitCode, 0) << info.both();

    // The bitmap as a BMP file: its header gives the file's own size and a
    // 32-bit picture of the PNG's size.
    EXPECT_NE(targets.out.find("image/bmp\n"), std::string::npos) << targets.out;
    const auto bmp = clipboard("image/bmp", scratch / "copied.bmp");
    ASSERT_EQ(bmp.exitCode, 0) << bmp.both();
    ASSERT_GE(bmp.out.size(), 54u);
    const auto le32 = [](const std::string& b, size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
        return v;
    };
    const auto be32 = [](const std::string& b, size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
        return v;
    };
    EXPECT_EQ(bmp.out.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp.out, 2), bmp.out.size());
    EXPECT_EQ(le32(bmp.out, 10), 54u);
    EXPECT_EQ(bmp.out[28], 32);
    const std::string pngBytes = readFile(png);
    ASSERT_GE(pngBytes.size(), 24u);
    EXPECT_EQ(le32(bmp.out, 18), be32(pngBytes, 16));  // the width, as in the PNG's header
    EXPECT_EQ(le32(bmp.out, 22), be32(pngBytes, 20));  // and the height
    EXPECT_EQ(bmp.out.size(), 54u + static_cast<size_t>(le32(bmp.out, 18)) * le32(bmp.out, 22) * 4);
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, AFileDraggedFromAnotherProgramOntoTheCanvasIsAddedAsASample) {
    // A copy of the workspace, and an FCS file of a name it does not hold.
    const fs::path folder = sampleCopyFolder();
    const fs::path dropped = scratch / "dropped" / "extra.fcs";
    fs::create_directories(dropped.parent_path());
    fs::copy_file(kSamples / "sample2.fcs", dropped);
    const fs::path saved = scratch / "saved.orv";
    constexpr int w = 1400, h = 900;
    launch({(folder / "sample.orv").string(), "--canvas-size", std::to_string(w) + "x" + std::to_string(h)});
    const auto window = waitForTitle("sample.orv");
    ASSERT_TRUE(window) << programOutput();
    const Geometry g = geometry(*window);
    const int canvasTop = g.y + g.height - h;
    drawn(*window);

    // Onto the workspace area, right of the tree.
    const int x = g.x + 900, y = canvasTop + 500;
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    settle();
    testsupport::XdndDragSource source(displayName);
    const testsupport::XdndDragSource::Outcome outcome = source.drop(*window, x, y, {dropped});
    EXPECT_TRUE(outcome.accepted) << "the canvas did not accept the drag; " << outcome.describe() << "; "
                                  << programOutput();
    EXPECT_TRUE(outcome.asked) << "the canvas did not ask for the dropped list; " << outcome.describe();
    EXPECT_TRUE(outcome.finished) << "the canvas did not finish the drop; " << outcome.describe();
    EXPECT_TRUE(outcome.succeeded) << "the canvas refused the dropped file; " << outcome.describe() << "; "
                                   << programOutput();
    drawn(*window);
    keepScreenshot("file-dropped");

    // The workspace saved now names the dropped file among its samples.
    focus(*window);
    const std::optional<std::string> savedBytes = saveAsThroughMenu(*window, saved);
    ASSERT_TRUE(savedBytes) << "nothing was saved at " << saved << "; " << programOutput();
    const std::string& bytes = *savedBytes;
    EXPECT_NE(bytes.find("\"fileNames\":[\"sample1.fcs\",\"sample2.fcs\",\"extra.fcs\"]"), std::string::npos)
        << bytes.substr(0, 3000);
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, AnotherProgramsPngIsPastedIntoTheLayoutAndItsBrokenOneIsNot) {
    const auto xclip = testsupport::findProgram("xclip");
    ASSERT_TRUE(xclip) << "xclip is not installed (tools/setup.sh installs it)";
    const fs::path folder = sampleCopyFolder();
    const fs::path saved = scratch / "saved.orv";
    // A picture of 40 × 30 pixels, and bytes that only claim to be one.
    std::vector<uint8_t> rgb(40 * 30 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
    const fs::path picture = scratch / "picture.png";
    writePng(picture, 40, 30, rgb);
    const fs::path broken = scratch / "broken.png";
    std::ofstream(broken, std::ios::binary) << readFile(picture).substr(0, 60);

    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown((folder / "sample.orv").string(), w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;

    const auto offer = [&](Child& owner, const fs::path& file, const char* log) {
        return owner.start({xclip->string(), "-display", displayName, "-selection", "clipboard", "-t", "image/png",
                            "-quiet", "-i", file.string()},
                           {"PATH=/usr/bin:/bin"}, scratch / log);
    };
    // The paste is in once the program and the clipboard's owner, which it
    // asks for the picture, are both at rest.
    const auto paste = [&](Child& owner, int x) {
        click(x, canvasTop + 300);  // the bare page, where a paste goes
        xscreen::press(display, XK_v, {XK_Control_L});
        settle({owner.pid()});
    };
    {
        Child owner;
        const Window ownerBefore = clipboardOwner();
        ASSERT_TRUE(offer(owner, broken, "xclip-broken.log"));
        ASSERT_TRUE(clipboardTakenFrom(ownerBefore)) << "xclip did not take the clipboard";
        paste(owner, g.x + 900);
        ASSERT_TRUE(program.running()) << "a broken picture ended the program; " << programOutput();
    }
    {
        Child owner;
        const Window ownerBefore = clipboardOwner();
        ASSERT_TRUE(offer(owner, picture, "xclip-picture.log"));
        ASSERT_TRUE(clipboardTakenFrom(ownerBefore)) << "xclip did not take the clipboard";
        // Away from the first click, which a quick second one there would
        // make a double-click (a new text box on the bare page).
        paste(owner, g.x + 1000);
        keepScreenshot("png-pasted");
    }

    const std::optional<std::string> savedBytes = saveAsThroughMenu(*window, saved);
    ASSERT_TRUE(savedBytes) << "nothing was saved at " << saved << "; " << programOutput();
    const std::string& bytes = *savedBytes;
    // One image: the picture's, not the broken one's.
    EXPECT_EQ(imageCount(bytes), 1u) << bytes.substr(bytes.find("\"annots\""), 600);
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, AnotherProgramsTiffAndJpegArePastedAsOneImageEachAndAMislabelledOneIsNot) {
    const auto xclip = testsupport::findProgram("xclip");
    ASSERT_TRUE(xclip) << "xclip is not installed (tools/setup.sh installs it)";
    const fs::path folder = sampleCopyFolder();
    const fs::path saved = scratch / "saved.orv";
    std::vector<uint8_t> rgb(24 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 5);
    const fs::path tiff = scratch / "picture.tif";
    std::ofstream(tiff, std::ios::binary) << tiffBytes(24, 16, rgb);
    const fs::path jpeg = scratch / "picture.jpg";
    std::ofstream(jpeg, std::ios::binary) << jpegBytes(24, 16, rgb);
    // A PNG offered as a JPEG: its bytes are not what the target says.
    const fs::path png = scratch / "picture.png";
    writePng(png, 24, 16, rgb);

    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown((folder / "sample.orv").string(), w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;

    const struct {
        const fs::path& file;
        const char* target;
    } offers[] = {{tiff, "image/tiff"}, {jpeg, "image/jpeg"}, {png, "image/jpeg"}};
    int n = 0;
    for (const auto& o : offers) {
        Child owner;
        const Window ownerBefore = clipboardOwner();
        ASSERT_TRUE(owner.start({xclip->string(), "-display", displayName, "-selection", "clipboard", "-t", o.target,
                                 "-quiet", "-i", o.file.string()},
                                {"PATH=/usr/bin:/bin"}, scratch / ("xclip-" + std::to_string(++n) + ".log")));
        ASSERT_TRUE(clipboardTakenFrom(ownerBefore)) << "xclip did not take the clipboard";
        click(g.x + 700 + 100 * n, canvasTop + 300);  // the bare page, where a paste goes
        // The paste is in once the program and the clipboard's owner, which
        // it asks for the picture, are both at rest.
        xscreen::press(display, XK_v, {XK_Control_L});
        settle({owner.pid()});
        ASSERT_TRUE(program.running()) << o.target << " ended the program; " << programOutput();
    }
    keepScreenshot("tiff-jpeg-pasted");

    const std::optional<std::string> savedBytes = saveAsThroughMenu(*window, saved);
    ASSERT_TRUE(savedBytes) << "nothing was saved at " << saved << "; " << programOutput();
    const std::string& bytes = *savedBytes;
    EXPECT_EQ(imageCount(bytes), 2u) << bytes.substr(bytes.find("\"annots\""), 900);
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, AClipboardOwnerThatNeverAnswersHoldsAPasteUpOnlyBriefly) {
    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown(kWorkspace, w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;
    click(g.x + 1180, canvasTop + 103);  // the zoom field

    // Another client takes the clipboard and never reads its events.
    Display* silent = XOpenDisplay(displayName.c_str());
    ASSERT_NE(silent, nullptr);
    const Window owner = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), owner, CurrentTime);
    XSync(silent, False);  // the server has made it the owner

    // Both keys at once, in order: the program reads Ctrl+N after Ctrl+V.
    const auto pressed = std::chrono::steady_clock::now();
    xscreen::press(display, XK_v, {XK_Control_L});
    xscreen::press(display, XK_n, {XK_Control_L});  // taken once the paste has given up
    const auto second = waitForWindow([&](Window w) { return w != *window && title(w) == "Orvanta"; }, 30s);
    const auto waited = std::chrono::steady_clock::now() - pressed;
    XCloseDisplay(silent);
    ASSERT_TRUE(second) << "the program did not take Ctrl+N after the paste; " << programOutput();
    EXPECT_LT(waited, 8s) << "the paste waited for the silent owner";
    EXPECT_TRUE(program.running()) << programOutput();
}

TEST_F(DisplayTest, AnSvgCopyOfAPlotGoesOnTheXClipboardAsSvg) {
    const auto xclip = testsupport::findProgram("xclip");
    ASSERT_TRUE(xclip) << "xclip is not installed (tools/setup.sh installs it)";
    const auto xmllint = testsupport::findProgram("xmllint");
    ASSERT_TRUE(xmllint) << "xmllint is not installed (tools/setup.sh installs it)";
    constexpr int w = 1400, h = 900;
    const std::optional<LayoutShown> shown = launchWithLayoutShown(kWorkspace, w, h);
    ASSERT_TRUE(shown) << programOutput();
    const auto& [window, g, canvasTop] = *shown;
    click(g.x + 773, canvasTop + 563);  // inside the page's first plot: selects it
    const Window ownerBefore = clipboardOwner();
    key(XK_c, {XK_Control_L, XK_Shift_L});  // the SVG copy
    ASSERT_TRUE(clipboardTakenFrom(ownerBefore)) << "the copy did not take the clipboard; " << programOutput();

    const auto targets =
        testsupport::run(*xclip, {"-display", displayName, "-selection", "clipboard", "-t", "TARGETS", "-o"});
    ASSERT_EQ(targets.exitCode, 0) << targets.both();
    EXPECT_NE(targets.out.find("image/svg+xml\n"), std::string::npos) << targets.out;
    const auto svg =
        testsupport::run(*xclip, {"-display", displayName, "-selection", "clipboard", "-t", "image/svg+xml", "-o"});
    ASSERT_EQ(svg.exitCode, 0) << svg.both();
    const fs::path file = scratch / "copied.svg";
    std::ofstream(file, std::ios::binary) << svg.out;
    const auto lint = testsupport::run(*xmllint, {"--noout", "--nonet", file.string()});
    EXPECT_EQ(lint.exitCode, 0) << lint.both();
    EXPECT_NE(svg.out.find("<svg"), std::string::npos) << svg.out.substr(0, 400);
    EXPECT_TRUE(program.running()) << programOutput();
}
