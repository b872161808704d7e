// ctest-labels: gui fcs-trust
// ctest-tools: orvanta
// The program started with a study of FCS files on its command line, as a
// user starts it from a file manager or a shell: its window is on the screen,
// drawn, while the files are still being read, and not only once the whole
// study is in. The study is synthetic (our own writer), large enough that
// reading it takes seconds.
//
// Nothing here skips: without Xvfb or the program the test fails.
// ORV_GUI_SCREENSHOTS=DIR keeps PNG files of what the screen showed.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/FileIO.h"
#include "platform/gtk/XScreen.h"
#include "platform/gtk/tests/WindowTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/VirtualXServer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kProgram = testsupport::toolPath("orvanta");
constexpr int kFiles = 16;
constexpr int64_t kEvents = 500000;
// What the program prints once the command line's files are in.
constexpr const char* kImported = "FCS: registered ";

size_t colours(const std::vector<uint8_t>& rgb) {
    std::vector<uint32_t> c;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        c.push_back(static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2]);
    std::sort(c.begin(), c.end());
    return static_cast<size_t>(std::unique(c.begin(), c.end()) - c.begin());
}

TEST(CommandLineImportWindow, TheWindowIsOnTheScreenWhileTheStudyIsStillBeingRead) {
    ASSERT_TRUE(fs::exists(kProgram)) << "the program is not built: " << kProgram;
    testsupport::ScratchDir scratch{"cmdimport"};
    ASSERT_TRUE(scratch.ok());
    for (const char* d : {"home", "data", "config", "cache", "runtime", "study"}) fs::create_directories(scratch / d);
    fs::permissions(scratch / "runtime", fs::perms::owner_all, fs::perm_options::replace);

    std::vector<std::string> args = {kProgram.string()};
    for (int i = 0; i < kFiles; ++i) {
        SyntheticFCSWriter::FCSFixture f;
        f.version = "FCS3.1";
        for (const char* name : {"FSC-A", "SSC-A", "FL1-A", "FL2-A", "FL3-A", "FL4-A", "FL5-A", "Time"})
            f.params.push_back({.name = name});
        f.eventCount = kEvents;
        f.generator = [i](int64_t e, size_t j) {
            return static_cast<double>((e * 2654435761u + static_cast<uint64_t>(j) * 40503u + i * 97u) % 260000u);
        };
        const fs::path path = scratch / "study" / ("s" + std::to_string(i + 1) + ".fcs");
        std::string error;
        ASSERT_TRUE(base::writeFileAtomically(path, SyntheticFCSWriter::write(f), &error)) << error;
        args.push_back(path.string());
    }
    args.insert(args.end(), {"--canvas-size", "1400x900"});

    testsupport::VirtualXServer xserver(scratch / "xvfb.log");
    ASSERT_TRUE(xserver.ok()) << xserver.error();
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay(xserver.displayName().c_str());
    ASSERT_NE(display, nullptr);

    const std::vector<std::string> env = {
        "DISPLAY=" + xserver.displayName(), "HOME=" + (scratch / "home").string(),
        "XDG_DATA_HOME=" + (scratch / "data").string(), "XDG_CONFIG_HOME=" + (scratch / "config").string(),
        "XDG_CACHE_HOME=" + (scratch / "cache").string(), "XDG_RUNTIME_DIR=" + (scratch / "runtime").string(),
        "PATH=/usr/bin:/bin", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "LANG=C.UTF-8", "LANGUAGE=ja"};
    wintest::Child program;
    const fs::path log = scratch / "program.log";
    ASSERT_TRUE(program.start(args, env, log));

    // The first look at a drawn workspace window, and what the program had
    // printed by then. The canvas fills the window's bottom; above it lies
    // the toolbar, whose right part carries the status text.
    std::optional<Clock::time_point> seen;
    std::string printedWhenSeen;
    Window window = None;
    xscreen::Box toolbar{};
    std::vector<uint8_t> toolbarWhileReading;
    const auto end = Clock::now() + 120s;
    while (!seen && Clock::now() < end && program.running()) {
        for (Window w : xscreen::shownTopLevels(display)) {
            if (xscreen::title(display, w).find("Orvanta") == std::string::npos) continue;
            const xscreen::Box b = xscreen::boxOnScreen(display, w);
            if (b.width < 1000 || b.height < 800) continue;
            // Its canvas drawn: the chrome's many colours, not a blank window.
            if (colours(xscreen::screenPixels(display, b.x, b.y, b.width, b.height)) < 8) continue;
            toolbar = xscreen::Box{b.x, b.y + b.height - 900 - 30, b.width, 30};
            const std::vector<uint8_t> band = xscreen::screenPixels(display, toolbar.x, toolbar.y, toolbar.width,
                                                                   toolbar.height);
            // The toolbar drawn too, with its buttons and the progress text.
            if (b.height < 930 || colours(band) < 8) continue;
            printedWhenSeen = wintest::readFile(log);
            seen = Clock::now();
            window = w;
            toolbarWhileReading = band;
            break;
        }
        if (!seen) std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(seen) << "no drawn workspace window came up; " << wintest::readFile(log);
    if (const char* dir = std::getenv("ORV_GUI_SCREENSHOTS"); dir && *dir) {
        fs::create_directories(dir);
        const int w = DisplayWidth(display, DefaultScreen(display)), h = DisplayHeight(display, DefaultScreen(display));
        wintest::writePng(fs::path(dir) / "command-line-import-reading.png", w, h,
                          xscreen::screenPixels(display, 0, 0, w, h));
    }
    EXPECT_EQ(printedWhenSeen.find(kImported), std::string::npos)
        << "the window came up only after the study was read:\n" << printedWhenSeen;

    // The study does come in, later, into that window.
    std::string printed;
    while (Clock::now() < end && program.running()) {
        printed = wintest::readFile(log);
        if (printed.find(kImported) != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(printed.find(std::string(kImported) + std::to_string(kFiles) + " new sample(s)"), std::string::npos)
        << printed;
    const double readSeconds = std::chrono::duration<double>(Clock::now() - *seen).count();
    EXPECT_GT(readSeconds, 0.2) << "the study must take a while to read for the window to be seen before its end";
    EXPECT_TRUE(program.running()) << printed;
    // Its status then tells what was added, no longer that files are read.
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(xscreen::screenPixels(display, toolbar.x, toolbar.y, toolbar.width, toolbar.height), toolbarWhileReading)
        << "the toolbar shows the same while reading and when done";
    EXPECT_NE(window, static_cast<Window>(None));
    program.stop();
    XCloseDisplay(display);
}

}  // namespace
