// ctest-labels: gui fcs-trust
// ctest-tools: orvanta
// The recipe of a user in the window, on the real FACSCalibur file of the
// test data: a workspace with a polygon gate on FSC-H and SSC-H opens, the
// sample's plot opens with a double-click on its row, and SSC-H's scale is
// switched from Log to Biexponential through the axis pill's menu. The gate
// tree's row of the polygon then reads on the screen exactly as the program
// draws it for the same workspace saved with the biexponential scale and
// opened afresh, and no longer as before the switch.
//
// Where the row and the pill lie is taken from the same workspace opened
// here headless; what the rows look like from the program's own renders
// (--dump). Nothing here skips: without Xvfb, the program or the test data
// the test fails. ORV_GUI_SCREENSHOTS=DIR keeps PNG files of the screen.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/Workspace.h"
#include "base/FileIO.h"
#include "platform/HeadlessDriver.h"
#include "platform/gtk/tests/WindowTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/VirtualXServer.h"

// Xlib's macros (Bool, None, Status) last, after every header of ours.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/gtk/XScreen.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kProgram = testsupport::toolPath("orvanta");
constexpr const char* kSample = "3FITC_4PE_004.fcs";
constexpr int kCanvasW = 1400, kCanvasH = 900;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

Rect rectOf(const UIHit& hit) {
    return Rect{static_cast<int>(hit.x), static_cast<int>(hit.y), static_cast<int>(hit.w), static_cast<int>(hit.h)};
}

// A workspace of the one sample with a polygon over the bulk of its
// scatter, SSC-H on the scale given.
std::string workspaceText(const fs::path& folder, const char* sscScale) {
    GateObj g;
    g.id = "P";
    g.name = "P";
    g.type = "poly";
    g.xChan = 0;
    g.yChan = 1;
    g.geom.poly = std::vector<std::vector<double>>{{150, 30}, {700, 60}, {600, 700}, {200, 400}};
    g.color = "#1565c0";
    FileWs file;
    file.gateOrder = {"P"};
    file.gates.emplace("P", g);
    Workspace w;
    w.version = 7;
    JSONObject entries;
    entries.set(kSample, RiduWrite::fileEntry(file));
    w.extras.set("files", JSONValue(std::move(entries)));
    w.extras.set("fileNames", JSONValue(JSONValue::Array{JSONValue(kSample)}));
    w.extras.set("fcsFolder", JSONValue(folder.string()));
    const std::map<std::string, std::string> axes = {{"FSC-H", "linear"}, {"SSC-H", sscScale}};
    for (const auto& [key, value] : RiduWrite::settingsEntries(axes, {}, {}, 1.0, false, false, std::nullopt))
        w.extras.set(key, value);
    return RiduCodec::encode(w);
}

// RGB of a rectangle of an RGBA dump.
std::vector<uint8_t> dumpRgb(const wintest::Dump& d, const Rect& r) {
    std::vector<uint8_t> out;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const size_t at = (static_cast<size_t>(y) * d.width + x) * 4;
            out.insert(out.end(), d.rgba.begin() + static_cast<long>(at), d.rgba.begin() + static_cast<long>(at + 3));
        }
    return out;
}

class AxisScaleWindowTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        ASSERT_TRUE(fs::exists(kProgram)) << "the program is not built: " << kProgram;
        ASSERT_TRUE(scratch.ok());
        ORV_REQUIRE(fs::exists(folder() / kSample), "test data " + folder().string() + " is missing");
        for (const char* d : {"home", "data", "config", "cache", "runtime"}) fs::create_directories(scratch / d);
        fs::permissions(scratch / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        program.stop();
        if (display) XCloseDisplay(display);
        xserver.reset();
        gHeadlessMode = false;
        NativeFcsStore::shared()->resetForTesting();
        shell_test::WithSoftwareBackend::TearDown();
    }
    static fs::path folder() { return testsupport::testDataDir() / "fcs"; }

    // The program's own render of a workspace with its first sample's panel open.
    std::optional<wintest::Dump> dumpOf(const fs::path& workspace, const std::string& name) {
        const fs::path out = scratch / name;
        const auto run =
            testsupport::run(kProgram, {"--dump", out.string(), "--ridu", workspace.string(), folder().string(),
                                        "--openpanel"});
        EXPECT_EQ(run.exitCode, 0) << run.both();
        return wintest::readDump(out / "dump_ws.rgba");
    }

    std::vector<uint8_t> screen(const Rect& r) { return xscreen::screenPixels(display, r.x, r.y, r.w, r.h); }

    // The rectangle shows the pixels within the time.
    bool shows(const Rect& onScreen, const std::vector<uint8_t>& pixels, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        do {
            if (screen(onScreen) == pixels) return true;
            std::this_thread::sleep_for(100ms);
        } while (Clock::now() < end && program.running());
        return screen(onScreen) == pixels;
    }

    void keepScreenshot(const std::string& name) {
        const char* dir = std::getenv("ORV_GUI_SCREENSHOTS");
        if (!dir || !*dir) return;
        fs::create_directories(dir);
        const int w = DisplayWidth(display, DefaultScreen(display)), h = DisplayHeight(display, DefaultScreen(display));
        wintest::writePng(fs::path(dir) / (name + ".png"), w, h, xscreen::screenPixels(display, 0, 0, w, h));
    }

    testsupport::ScratchDir scratch{"axiswindow"};
    platform::HeadlessDriver driver;
    std::unique_ptr<testsupport::VirtualXServer> xserver;
    Display* display = nullptr;
    wintest::Child program;
};

TEST_F(AxisScaleWindowTest, TheTreeShowsTheBiexponentialCountAfterTheScaleMenuSwitchesToIt) {
    const fs::path logWs = scratch / "log" / "axes.orv", biexWs = scratch / "biex" / "axes.orv";
    fs::create_directories(logWs.parent_path());
    fs::create_directories(biexWs.parent_path());
    ASSERT_TRUE(base::writeFileAtomically(logWs, workspaceText(folder(), "log")));
    ASSERT_TRUE(base::writeFileAtomically(biexWs, workspaceText(folder(), "biex")));

    // Where things lie: the workspace opened here as the window opens it.
    ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    NativeFcsStore::shared()->resetForTesting();
    gHeadlessMode = true;
    ASSERT_TRUE(shell_test::openWindowSet(driver, true, kCanvasW, kCanvasH));
    testing::internal::CaptureStdout();
    loadWorkspaceIntoShell(logWs.string(), folder().string(), -1);
    testing::internal::GetCapturedStdout();
    std::optional<Rect> sampleRow, gateRow;
    for (const UIHit& hit : gChrome->hits) {
        if (!hit.id.starts_with("gaterow:")) continue;
        const size_t index = std::stoul(hit.id.substr(8));
        ASSERT_LT(index, gGateTreeRows->size());
        if (std::holds_alternative<GateTreeRow::Sample>((*gGateTreeRows)[index].kind)) sampleRow = rectOf(hit);
        else gateRow = rectOf(hit);
    }
    ASSERT_TRUE(sampleRow && gateRow) << "no sample and gate rows in the tree";
    openGraphPanelWin(kSample, std::nullopt);
    ASSERT_FALSE(gGraphPanels->empty());
    const GraphPanelState panel = gGraphPanels->back();
    ASSERT_EQ(panel.yChan, std::optional<int64_t>(1)) << "the plot opens on FSC-H and SSC-H";
    std::optional<Rect> pill;
    for (const UIHit& hit : renderGraphPanelChromeWin(panel).hits)
        if (hit.id == "axistransy") pill = rectOf(hit);
    ASSERT_TRUE(pill) << "no scale pill on the y axis";
    const int pillX = static_cast<int>(gChrome->deskX + panel.x) + pill->x + pill->w / 2;
    const int pillY = static_cast<int>(gChrome->deskY + panel.y) + pill->y + pill->h / 2;
    ::unsetenv("XDG_DATA_HOME");

    // What the row reads for each scale, as the program draws it.
    const std::optional<wintest::Dump> logDump = dumpOf(logWs, "dump-log"), biexDump = dumpOf(biexWs, "dump-biex");
    ASSERT_TRUE(logDump && biexDump);
    ASSERT_EQ(logDump->width, kCanvasW);
    const std::vector<uint8_t> logRow = dumpRgb(*logDump, *gateRow), biexRow = dumpRgb(*biexDump, *gateRow);
    ASSERT_NE(logRow, biexRow) << "the polygon must hold another number of events on the other scale";

    xserver = std::make_unique<testsupport::VirtualXServer>(scratch / "xvfb.log");
    ASSERT_TRUE(xserver->ok()) << xserver->error();
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display = XOpenDisplay(xserver->displayName().c_str());
    ASSERT_NE(display, nullptr);
    const std::vector<std::string> env = {
        "DISPLAY=" + xserver->displayName(), "HOME=" + (scratch / "home").string(),
        "XDG_DATA_HOME=" + (scratch / "data").string(), "XDG_CONFIG_HOME=" + (scratch / "config").string(),
        "XDG_CACHE_HOME=" + (scratch / "cache").string(), "XDG_RUNTIME_DIR=" + (scratch / "runtime").string(),
        "PATH=/usr/bin:/bin", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "LANG=C.UTF-8"};
    ASSERT_TRUE(program.start({kProgram.string(), "--ridu", logWs.string(), folder().string(), "--canvas-size",
                               std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)},
                              env, scratch / "program.log"));
    std::optional<Window> window;
    for (const auto end = Clock::now() + 60s; !window && Clock::now() < end && program.running();) {
        for (Window w : xscreen::shownTopLevels(display))
            if (xscreen::title(display, w).find("axes.orv") != std::string::npos) window = w;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(window) << wintest::readFile(scratch / "program.log");
    const xscreen::Box g = xscreen::boxOnScreen(display, *window);
    ASSERT_EQ(g.width, kCanvasW);
    const int top = g.y + g.height - kCanvasH;
    const Rect rowOnScreen{g.x + gateRow->x, top + gateRow->y, gateRow->w, gateRow->h};
    EXPECT_TRUE(shows(rowOnScreen, logRow, 30s)) << "the row before the switch is not the log scale's";
    xscreen::focus(display, *window);

    // The plot, by a double-click on the sample's row.
    XTestFakeMotionEvent(display, DefaultScreen(display), g.x + sampleRow->x + sampleRow->w / 2,
                         top + sampleRow->y + sampleRow->h / 2, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(60ms);
    }
    std::this_thread::sleep_for(1500ms);
    keepScreenshot("axis-scale-panel");

    // The scale menu of the y axis, its last entry: Biexponential.
    xscreen::click(display, g.x + pillX, top + pillY);
    std::this_thread::sleep_for(800ms);
    keepScreenshot("axis-scale-menu");
    xscreen::press(display, XK_Up);
    std::this_thread::sleep_for(200ms);
    xscreen::press(display, XK_Return);

    const bool switched = shows(rowOnScreen, biexRow, 30s);
    keepScreenshot("axis-scale-switched");
    EXPECT_TRUE(switched) << "the tree's row of the polygon does not read as on the biexponential scale; "
                          << wintest::readFile(scratch / "program.log");
    EXPECT_TRUE(program.running());
}

}  // namespace
