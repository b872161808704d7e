/*
 * Takes the program from its arguments to its exit code. orvantaMain checks the command line,
 * picks a display or none, sets up the process-wide state in ShellState.h, and then either hands
 * over to a developer mode, which ends the program, or builds the windows, opens the files and
 * runs the message loop. The order matters: settings wait for the scenarios' prepare step, windows
 * for the window system, and rendering for the backend and DPI. The helpers that read arguments
 * work on the plain argument list and keep no state, while the icon, cursor and queue helpers
 * supply the shared globals.
 */
#include "OrvantaWinApp/startup/Startup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/DumpModes.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/startup/FileAssociation.h"
#include "OrvantaWinApp/startup/SelectionDiagnostics.h"
#include "OrvantaWinApp/startup/SelfTest.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/WinStrings.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "base/AppLocalization.h"
#include "base/CommandLine.h"
#include "base/ConsoleText.h"
#include "VeziDova/fcs/MetalMemoryBudget.h"
#include "base/SystemFacts.h"
#include "base/Utf.h"
#include "native/QVCanvas.h"
#include "native/QVImageDecode.h"
#include "platform/Backend.h"
#include "platform/SystemTexts.h"
#include "platform/WindowSystem.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinGlyphAtlas.h"

namespace fs = std::filesystem;

namespace {

void say(const std::string& line) { std::cout << line << '\n' << std::flush; }

// Compares whole arguments at every position, so a switch's operand that happens to equal a also
// counts.
bool hasArgument(const std::vector<std::string>& args, std::string_view a) {
    for (const auto& x : args)
        if (x == a) return true;
    return false;
}

// Positions and radii are in pixels of the 32 x 32 cursor image, with y growing downwards.
struct Circle {
    double cx, cy, r;
};
// A line with round ends: it starts at (x, y), runs for length and is r thick to each side. Angle
// 0 points up and positive angles lean to the right, so the finger with -8 leans left.
struct Capsule {
    double x, y, r, length, angleDeg;
};

// Gives the square, which callers compare with a squared radius and so save the root. For the
// point (3, 4) and the segment from (0, 0) to (0, 2), t is 8 / 4 = 2, is clamped to 1, and the
// distance to the end (0, 2) gives 9 + 4 = 13.
double squaredDistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // A segment of no length would divide by zero; t = 0 makes it its starting point.
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return qx * qx + qy * qy;
}

double capsuleDistance2(const Capsule& c, double px, double py) {
    const double a = c.angleDeg * M_PI / 180.0;
    // The cosine is subtracted because y grows downwards, so a positive length at angle 0 ends
    // above the start.
    return squaredDistanceToSegment(px, py, c.x, c.y, c.x + c.length * std::sin(a), c.y - c.length * std::cos(a));
}

}  // namespace

// ----- Queues and cores ------------------------------------------------------------------------

int64_t physicalCoreCountWin() {
    // When the system reports no physical cores the logical processors are counted instead, and
    // the result is at least 1, so a queue width derived from it is never 0.
    const unsigned n = base::physicalCoreCount();
    return n >= 1 ? n : std::max(1u, base::processorCount());
}

// Leaves one core free for the UI thread once there are three or more: 8 cores give 7 and 3 give
// 2. With 1 or 2 cores the width is 1, since a queue needs at least one worker.
size_t layoutPlotRenderWidthFor(size_t physicalCores) {
    return physicalCores >= 3 ? physicalCores - 1 : 1;
}

std::shared_ptr<base::OperationQueue> makeLayoutPlotRenderQueue() {
    return base::OperationQueue::make("layout-plot-render",
                                      layoutPlotRenderWidthFor(static_cast<size_t>(physicalCoreCountWin())));
}

// ----- Resources, language, icon -----------------------------------------------------------------

std::optional<std::string> resourceBundleDirWin() {
    const fs::path dir = base::executableDirectory();
    if (dir.empty()) return std::nullopt;
    const fs::path folder = dir / "OrvantaWin_OrvantaWinApp.resources";
    std::error_code ec;
    // The overload with an error code does not throw, so an unreadable folder is treated like a
    // missing one and gives no value.
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    return folder.string();
}

// Falls back to "en" both when the system names no language and when its first entry is empty.
std::string userLocaleNameWin() {
    const auto languages = base::preferredLanguages();
    return languages.empty() || languages.front().empty() ? "en" : languages.front();
}

// The first --force-locale decides alone: "ja" gives Japanese and every other value English, even
// on a Japanese system. If the switch is the last argument it has no value and the locale decides,
// where a leading "ja" is enough, as in "ja-JP".
bool choosesJapaneseWin(const std::vector<std::string>& arguments, const std::string& localeName) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--force-locale") {
            if (i + 1 < arguments.size()) return arguments[i + 1] == "ja";
            break;
        }
    }
    return localeName.rfind("ja", 0) == 0;
}

// Each failure prints a line and returns, leaving gAppIcon null, so start-up goes on without an
// icon. The pixels and their size are stored before the HICON is made and therefore stay available
// even if that last step fails.
void loadAppIconWin(const std::optional<std::string>& resourceDir) {
    const std::string path = resourceDir.value_or("") + "/Resources/AppIcon.png";
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        say("OrvantaWinApp: app icon resource not found");
        return;
    }
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    double dpiX = 0, dpiY = 0;
    const std::u16string path16 = base::utf8ToUtf16(path);
    const int32_t ok = qvImageLoadFile(path16.c_str(), &pixels, &w, &h, &dpiX, &dpiY);
    if (!ok || !pixels || w <= 0 || h <= 0) {
        // The decoder may have handed over a buffer although the result is unusable, so it is
        // freed on this path too.
        if (pixels) qvFree(pixels);
        say("OrvantaWinApp: app icon decode FAILED (" + path + ")");
        return;
    }
    // Four bytes per pixel are copied out, so that the decoder's buffer can be freed at once. The
    // factors are widened first, which keeps the product from overflowing int.
    gAppIconRGBA.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    gAppIconWidth = w;
    gAppIconHeight = h;
    qvFree(pixels);
    // The icon the program's own file carries, as the shell shows it.
    platform::setExecutableIcon(gAppIconRGBA.data(), w, h);
    HICON icon = platform::createIconFromRGBA(gAppIconRGBA.data(), w, h);
    if (!icon) {
        say("OrvantaWinApp: app icon HICON creation FAILED");
        return;
    }
    gAppIcon = icon;
}

// ----- Hand cursors ------------------------------------------------------------------------------------

bool pointOnHandCreaseWin(double x, double y, const std::vector<HandCrease>& creases) {
    // Compares squares, and a point exactly on the edge of the crease still belongs to it.
    for (const auto& c : creases)
        if (squaredDistanceToSegment(x, y, c.x0, c.y0, c.x1, c.y1) <= c.radius * c.radius) return true;
    return false;
}

// Draws the hand as a white shape with a black rim on a transparent ground, from circles for the
// palm and knuckles and capsules for the fingers. The result is 32 x 32 pixels of four bytes, row
// by row from the top, and alpha is either 0 or 255, so edges are not smoothed.
std::vector<uint8_t> handCursorImageWin(bool open) {
    static const std::vector<Circle> openCircles = {{16, 21, 6.6}};
    static const std::vector<Capsule> openCapsules = {{12.2, 16.5, 1.6, 10.5, -8},
                                                      {15.9, 16.0, 1.7, 11.5, 0},
                                                      {19.5, 16.5, 1.6, 10.5, 8},
                                                      {22.6, 18.0, 1.5, 8.0, 17},
                                                      {10.5, 21.5, 1.9, 7.5, -55}};
    static const std::vector<Circle> closedCircles = {
        {16, 22, 6.5}, {11.9, 15, 2.2}, {15.3, 15, 2.2}, {18.7, 15, 2.2}, {21.8, 15.2, 2.1}};
    static const std::vector<Capsule> closedCapsules = {{10.3, 23.5, 2.1, 5, -68}};
    static const std::vector<HandCrease> closedCreases = {{13.6, 13.4, 13.6, 18.6, 0.85},
                                                         {17.0, 13.2, 17.0, 18.6, 0.85},
                                                         {20.25, 13.6, 20.25, 18.6, 0.85}};
    const auto& circles = open ? openCircles : closedCircles;
    const auto& capsules = open ? openCapsules : closedCapsules;
    static const std::vector<HandCrease> none;
    // The open hand has no creases; the empty list lets both hands go through the same loop.
    const auto& creases = open ? none : closedCreases;

    std::vector<uint8_t> px(32 * 32 * 4, 0);
    // Tests the union of all circles and capsules, each widened by grow. With 0 it is the hand
    // itself, with 1.6 the hand and its rim: the open palm's radius goes from 6.6 to 8.2.
    const auto within = [&](double x, double y, double grow) {
        for (const auto& c : circles) {
            const double dx = x - c.cx, dy = y - c.cy, r = c.r + grow;
            if (dx * dx + dy * dy <= r * r) return true;
        }
        for (const auto& c : capsules) {
            const double r = c.r + grow;
            if (capsuleDistance2(c, x, y) <= r * r) return true;
        }
        return false;
    };
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
            // Tests the centre of the pixel, so column 0 stands for x = 0.5.
            const double x = c + 0.5, y = r + 0.5;
            uint8_t* p = &px[static_cast<size_t>(r * 32 + c) * 4];
            // A crease pixel fails this test but passes the wider one below, and so turns black
            // like the rim. In the closed hand, column 13 and row 15 give (13.5, 15.5), which lies
            // in the first knuckle but 0.1 from the crease at x = 13.6, within its 0.85.
            if (within(x, y, 0) && !pointOnHandCreaseWin(x, y, creases)) {
                p[0] = p[1] = p[2] = p[3] = 255;
            } else if (within(x, y, 1.6)) {
                p[0] = p[1] = p[2] = 0;
                p[3] = 255;
            }
        }
    }
    return px;
}

bool makeHandCursorsWin() {
    // A cursor that cannot be made is reported and leaves its global unset; the loop still tries
    // the other one.
    for (const bool open : {true, false}) {
        const std::vector<uint8_t> image = handCursorImageWin(open);
        HCURSOR cursor = platform::createCursorFromRGBA(image.data(), 32, 32, 16, 16);
        if (!cursor) {
            say(std::string("OrvantaWinApp: hand cursor(open=") + (open ? "true" : "false") +
                ") HCURSOR creation FAILED");
            continue;
        }
        (open ? gHandOpenCursor : gHandClosedCursor) = cursor;
    }
    return true;
}

// ----- Command line, accelerators, loop ---------------------------------------------------------------

std::vector<std::string> fcsPathArgumentsWin(const std::vector<std::string>& arguments) {
    // Starts at 1 to skip the program's own name. The paths keep the order they were typed in, and
    // the ending is compared without regard to case.
    std::vector<std::string> out;
    for (size_t i = 1; i < arguments.size(); ++i)
        if (endsWithIgnoringCaseWin(arguments[i], ".fcs") || endsWithIgnoringCaseWin(arguments[i], ".lmd"))
            out.push_back(arguments[i]);
    return out;
}

// checkCommandLineWin refuses a switch that is missing here, so a new switch has to be added to
// this list as well as to the code that reads it. "-h" is not listed because it is handled before
// the list is searched.
const std::vector<std::string_view>& knownSwitchesWin() {
    static const std::vector<std::string_view> names = {
        "--ridu",     "--force-locale", "--help",      "--checkfaws", "--dumphits",     "--dumpcursor",
        "--dump",     "--fcs",          "--openpanel", "--opengear",  "--dumppdf",      "--uitest",
        "--selftest", "--diagselect",   "--ndtest",    "--visualverify", "--canvas-size", "--version"};
    return names;
}

// Reads from left to right and the first deciding argument wins, so --help ahead of an unknown
// switch prints the help, while the other order refuses the switch. The default result means that
// start-up may go on.
CommandLineCheckWin checkCommandLineWin(const std::vector<std::string>& arguments) {
    const std::vector<std::string_view>& known = knownSwitchesWin();
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help" || a == "-h") return {CommandLineCheckWin::Kind::help, ""};
        if (a == "--version") return {CommandLineCheckWin::Kind::version, ""};
        // A bare "--" is named separately and, not being in the list, is refused like any unknown
        // switch.
        if ((a == "--" || base::cli::looksLikeSwitch(a)) && std::find(known.begin(), known.end(), a) == known.end())
            return {CommandLineCheckWin::Kind::unknownSwitch, a};
        // What follows a scenario's name belongs to the scenario.
        if (a == "--uitest") break;
    }
    return {};
}

// The text counts "the first seven" developer switches as ending the program, so a switch added to
// or moved within that list has to keep the count true.
std::string commandLineUsageWin() {
    return "usage: orvanta [WORKSPACE | FCS files…]\n"
           "       orvanta --ridu WORKSPACE FCSFOLDER [LAYOUT]\n"
           "Opens the workspace (.orv, .ridu, .wsp or .jo) with its FCS folder, or imports the FCS files.\n"
           "Without --ridu the FCS folder is the one the workspace names, else \"wsfcs\" beside it, else\n"
           "its own folder; LAYOUT is the number of the layout to show, from 0.\n"
           "\n"
           "  --force-locale LANG   ja shows the texts in Japanese, any other language in English\n"
           "  --canvas-size WxH     the workspace canvas's size in pixels, the window sized round it\n"
           "                        (never smaller than the window's smallest size, 800 x 600)\n"
           "  -h, --help            prints this text\n"
           "  --version             prints the program's version\n"
           "\n"
           "Developer switches; each of the first seven does its work and ends the program:\n"
           "  --checkfaws WORKSPACE FCSFOLDER\n"
           "  --dumphits WORKSPACE FCSFOLDER WIDTH HEIGHT OUTFILE\n"
           "  --dumpcursor OUTDIR\n"
           "  --dump OUTDIR [--ridu WORKSPACE FCSFOLDER [--openpanel]\n"
           "                | --fcs FCS files… [--openpanel [--opengear]]]\n"
           "  --dumppdf OUTDIR PDF [PAGE]\n"
           "  --uitest SCENARIO OUTDIR\n"
           "  --selftest OUTDIR\n"
           "  --diagselect          runs the selection checks once the files are open\n"
           "  --visualverify        adds the renderer's test objects to the layout\n"
           "  --ndtest              headless mode, as in the developer modes, with nothing else changed\n";
}

const std::vector<ACCEL>& acceleratorEntriesWin() {
    // FVIRTKEY makes the letters virtual key codes, so Ctrl+S works whatever Caps Lock says, and
    // Shift matters only through FSHIFT: Ctrl+N sends 7000 and Ctrl+Shift+N sends 7001.
    constexpr BYTE ctrl = FVIRTKEY | FCONTROL;
    constexpr BYTE ctrlShift = FVIRTKEY | FCONTROL | FSHIFT;
    static const std::vector<ACCEL> entries = {
        {ctrl, 'N', 7000},      {ctrlShift, 'N', 7001}, {ctrlShift, 'I', 7005}, {ctrl, 'W', 7007},
        {ctrl, 'O', 7002},      {ctrlShift, 'O', 7006}, {ctrl, 'P', 7008},      {ctrl, 'M', 7060},
        {ctrl, 'Y', 7030},      {ctrl, 'B', 7028},      {ctrl, 'I', 7029},
        // Save and Save As reach the program also while a text is edited.
        {ctrl, 'S', 7003},      {ctrlShift, 'S', 7004}};
    return entries;
}

// A null result is tolerated: the message loop then leaves out the accelerator step.
HACCEL makeAcceleratorTableWin() {
    const auto& e = acceleratorEntriesWin();
    return CreateAcceleratorTableW(e.data(), static_cast<int>(e.size()));
}

void openCommandLineFilesWin(const std::vector<std::string>& arguments) {
    // The paths were typed relative to the folder the program started in;
    // the recent files and the workspace keep them, so they are made whole.
    std::error_code ec;
    const fs::path startFolder = fs::current_path(ec);
    CommandLineFilesWin files = commandLineFilesWin(arguments);
    // If the current folder cannot be read, the paths stay as they were typed and are still
    // opened.
    if (!ec) files = absoluteCommandLineFilesWin(std::move(files), startFolder);
    switch (files.kind) {
        case CommandLineFilesWin::Kind::workspace:
            loadWorkspaceIntoShell(files.workspacePath, files.fcsFolder, files.layoutIndex);
            break;
        case CommandLineFilesWin::Kind::fcsFiles: importFCSFilesWin(gWsFrameHwnd, files.fcsFiles); break;
        case CommandLineFilesWin::Kind::none: break;
    }
}

// Runs after the message loop and drops the swap chains while gBackend, which made them, is still
// held.
void shutDownWin() {
    if (!gActiveDocumentId) return;
    gWsSwapchain = nullptr;
    gSwapchain = nullptr;
}

int runMessageLoopWin() {
    MSG msg{};
    for (;;) {
        // GetMessageW has three outcomes: 0 for WM_QUIT, -1 for an error and otherwise a message.
        // Testing it as a plain truth value would take -1 for a message and go on forever.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        // Accelerators are tried before TranslateMessage, so a key that is a command does not also
        // arrive as a character. Messages without a window, posted to the thread, skip the step.
        if (gAccelTable && msg.hwnd) {
            // The focus is often in a child control or an owned window. Going up through parents
            // and owners finds the main window, which is to receive the command.
            HWND root = GetAncestor(msg.hwnd, GA_ROOTOWNER);
            if (root && TranslateAcceleratorW(root, gAccelTable, &msg)) continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

// ----- The display ------------------------------------------------------------------------------------

bool asksForDeveloperModeWin(const std::vector<std::string>& arguments) {
    // These switches keep the display closed and the file association unregistered. --diagselect,
    // --visualverify and --canvas-size are left out on purpose of the test: they run with the
    // ordinary windows.
    for (const char* s : {"--checkfaws", "--dumphits", "--dumpcursor", "--dump", "--dumppdf", "--uitest", "--ndtest",
                          "--selftest"})
        if (hasArgument(arguments, s)) return true;
    return false;
}

// Null stands for a variable that is not set. Only the exact value "headless" forbids the display;
// with any other value the arguments decide.
bool wantsDisplayWin(const std::vector<std::string>& arguments, const char* backendVariable) {
    if (backendVariable && std::string_view(backendVariable) == "headless") return false;
    return !asksForDeveloperModeWin(arguments);
}

// Accepts exactly WIDTHxHEIGHT with a small x, so "1280x720" gives 1280 and 720. The split is at
// the first x, which makes "1280x720x2" fail on the x left in the height. A malformed size gives
// no value and the window keeps its usual size.
std::optional<std::pair<int, int>> canvasSizeArgumentWin(const std::vector<std::string>& arguments) {
    const auto o = developerSwitchOperandsWin(arguments, "--canvas-size", 1);
    if (!o) return std::nullopt;
    const std::string& text = (*o)[0];
    const auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<int> {
        // At most five digits are read, so v stays below 100000 and cannot overflow before the
        // range check.
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        int v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        // Zero and sizes above 16384 are refused; "0x600" therefore gives no value at all and not
        // only a corrected width.
        if (v < 1 || v > 16384) return std::nullopt;
        return v;
    };
    const auto w = number(std::string_view(text).substr(0, x));
    const auto h = number(std::string_view(text).substr(x + 1));
    if (!w || !h) return std::nullopt;
    return std::make_pair(*w, *h);
}

// Does nothing until both the frame and its canvas exist, so it has to follow
// createDocumentWindowSet.
void fixCanvasSizeWin(int width, int height) {
    const HWND frame = gWsFrameHwnd, canvas = gWsHwnd;
    if (!frame || !canvas) return;
    RECT outer{}, client{};
    GetWindowRect(frame, &outer);
    GetClientRect(canvas, &client);
    // The frame's WM_SIZE lays the canvas out below the toolbar across the
    // whole client area, so the frame grows by what the canvas lacks.
    const int dw = width - (client.right - client.left), dh = height - (client.bottom - client.top);
    // The outer size changes by the same amounts as the canvas: a canvas of 1200 x 800 asked to be
    // 1280 x 720 makes the frame 80 wider and 80 lower. The position 0, 0 is ignored because of
    // SWP_NOMOVE.
    SetWindowPos(frame, nullptr, 0, 0, (outer.right - outer.left) + dw, (outer.bottom - outer.top) + dh,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ----- The entry ---------------------------------------------------------------------------------------

int orvantaMain(int argc, char** argv, const DisplayOpenerWin& openDisplay, const ScenarioEntriesWin& scenarios) {
    std::vector<std::string> args(argv, argv + argc);
    // What the program prints comes out as the console can show it.
    base::fitConsoleToCharset();
    // Before anything is started or written: a mistyped switch would
    // otherwise be taken for a file name, or silently ignored.
    if (const CommandLineCheckWin check = checkCommandLineWin(args); check.kind == CommandLineCheckWin::Kind::help) {
        std::cout << commandLineUsageWin() << std::flush;
        return 0;
    } else if (check.kind == CommandLineCheckWin::Kind::version) {
        std::cout << base::cli::versionLine("orvanta") << '\n' << std::flush;
        return 0;
    } else if (check.kind == CommandLineCheckWin::Kind::unknownSwitch) {
        return base::cli::refuseUnknownSwitch("orvanta", check.argument);
    }
    setProcessArgumentsWin(args);
    // Before anything reads or writes a setting: scenario runs keep theirs
    // inside their output folder.
    if (scenarios.prepare) scenarios.prepare(args);

    // The window system's backend is chosen before anything makes a window:
    // a display when one can be opened and no developer mode runs.
    std::shared_ptr<platform::Backend> display;
    // display stays null when no opener was given, when a developer mode or the environment rules
    // it out, or when the opener returns none; the window system is then reset without one.
    if (openDisplay && wantsDisplayWin(args, std::getenv("ORV_BACKEND"))) display = openDisplay();

    // 1. Process-wide state.
    platform::resetWindowSystem(display);
    gBackend = nullptr;
    gUIGlyphAtlas = nullptr;
    gLayoutPlotRenderQueue = makeLayoutPlotRenderQueue();
    MetalMemoryBudget::loadPhysicalMemoryFromSystem();

    // 2.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // With buffering off, the STARTUP lines written up to a crash are all visible, and the last
    // one shows how far start-up came.
    say("STARTUP-0: entry, stdout unbuffered");
    // 3.
    const std::optional<std::string> resourceDir = resourceBundleDirWin();
    say("STARTUP-0b: resourceDir=" + resourceDir.value_or("nil"));
    // 4.
    AppLocalizationConfig::forceJapanese = choosesJapaneseWin(args, userLocaleNameWin());
    // The buttons and titles the system writes speak the program's language.
    platform::setSystemLanguage(AppLocalization::shared()->isJapanese() ? platform::SystemLanguage::japanese
                                                                        : platform::SystemLanguage::english);
    (void)gCurrentDocument();
    // 5.
    say("STARTUP-1: locale + en.lproj OK");
    // 6.
    if (!qvGdiplusStartup()) say("OrvantaWinApp: GDI+ startup FAILED — printing will be unavailable.");
    say("STARTUP-2: gdiplus_startup OK");
    // 7.
    loadAppIconWin(resourceDir);
    say("STARTUP-3: icon load block done");
    // 8, 9.
    makeHandCursorsWin();
    // Developer switches leave the desktop alone.
    if (!asksForDeveloperModeWin(args)) registerFileAssociationWin(resourceDir);
    // 10.
    say(std::string("STARTUP-3b: hand cursors setup done (open=") + (gHandOpenCursor ? "true" : "false") +
        " closed=" + (gHandClosedCursor ? "true" : "false") + ")");
    // 11, 12.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // Read after the process was declared DPI aware; an unaware process would be told 96 whatever
    // the display uses. A result of 0 also falls back to 96.
    const UINT dpi = GetDpiForSystem();
    gSystemDpi = dpi ? static_cast<int>(dpi) : 96;
    gHInstance = GetModuleHandleW(nullptr);
    // The default size is meant for 96 dpi and grows with the scale: 144 dpi gives 2325 x 1500.
    // Multiplying before dividing keeps the integer division from cutting the scale to a whole
    // number.
    gInitialWindowW = gSystemDpi * 1550 / 96;
    gInitialWindowH = gSystemDpi * 1000 / 96;
    {
        std::ostringstream line;
        line << "STARTUP-4: dpi=" << gSystemDpi << " hInstance=" << static_cast<const void*>(gHInstance)
             << " — about to init D3D11RenderBackend";
        say(line.str());
    }
    // 13.
    gBackend = D3D11RenderBackend::init();
    // Everything below may draw, the developer modes included, so the program ends here without a
    // device. A missing glyph atlas, by contrast, only costs the axis labels.
    if (!gBackend) {
        say("OrvantaWinApp: D3D11 device creation FAILED");
        return 1;
    }
    // 14.
    gUIGlyphAtlas = WinGlyphAtlas::makeTickLabelAtlas();
    WinGlyphAtlas::setShared(gUIGlyphAtlas);
    if (!gUIGlyphAtlas) say("OrvantaWinApp: glyph atlas build failed — axis labels will be omitted.");
    // 15.
    gHeadlessMode = hasArgument(args, "--dump") || hasArgument(args, "--uitest") || hasArgument(args, "--ndtest");
    // 16.
    if (const std::optional<int> code = runDeveloperModeWin(args)) return *code;
    // A returned code means that a mode did its work and the program ends with it; no value means
    // that it was not asked for and start-up goes on.
    if (scenarios.runUITest)
        if (const std::optional<int> code = scenarios.runUITest(args)) return *code;
    // Comes before the shell's window classes and windows exist, because the self-test registers
    // its own class and makes its own windows. It does need the module handle and the backend set
    // above.
    if (const auto dir = developerSwitchOperandsWin(args, "--selftest", 1)) return runSelfTestWin((*dir)[0]);

    // 17, 18.
    registerShellWindowClassesWin();
    loadDisplaySettingsWin();
    // 19. The creation prints why it failed.
    if (!createDocumentWindowSet("Orvanta") || !gWsFrameHwnd.get()) return 1;
    buildChrome(false);
    syncEmbeddedLayoutChildRect();
    buildLayoutChromeTile();
    ensureDefaultLayoutDocWin();
    // Done while the frame is still hidden, so it first appears at the size asked for.
    if (const auto size = canvasSizeArgumentWin(args)) fixCanvasSizeWin(size->first, size->second);
    // 22, before the command line's files: reading a large study takes
    // seconds, and the frame shows what is being read meanwhile.
    ShowWindow(gWsFrameHwnd, SW_SHOWDEFAULT);
    // Paints directly, since the message loop does not run yet and the files are opened before it
    // starts.
    if (const HWND canvas = gWsHwnd) UpdateWindow(canvas);
    // The toolbar too, where the import's progress will show.
    RedrawWindow(gWsFrameHwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Marks the canvas as needing paint once more, so a later paint message draws it again after
    // this early picture.
    if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, TRUE);
    // 20.
    openCommandLineFilesWin(args);
    // 21.
    if (hasArgument(args, "--diagselect")) runSelectionDiagnosticsWin();
    say("OrvantaWinApp: workspace + layout windows ready (D3D11). WS読込/📥 で .ridu を開く。閉じるまで実行。");
    if (scenarios.runVisualVerify) scenarios.runVisualVerify(args);
    // 23.
    gAccelTable = makeAcceleratorTableWin();
    // 24. Without a display nobody could use or close the windows, so the
    // loop would never end: say so instead of waiting forever.
    if (!platform::backend().interactive()) {
        // The check comes this late because the windows and files are to be worked through even
        // without a display; the exit code 1 then tells a calling script that no session took
        // place.
        say("OrvantaWinApp: no interactive display (none could be opened, or ORV_BACKEND=headless); the windows were "
            "built and the command line's files opened, but nothing can be shown. Use --checkfaws, --dumpcursor, "
            "--dump or --selftest.");
        return 1;
    }
    runMessageLoopWin();
    shutDownWin();
    return 0;
}
