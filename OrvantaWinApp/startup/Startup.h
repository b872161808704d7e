#pragma once
// The program entry: process-wide state, the developer modes that end the
// process early, and the message loop.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Dispatch.h"
#include "platform/Win32.h"

namespace platform {
class Backend;
}

// Opens the display the windows are shown on; null when none can be opened.
using DisplayOpenerWin = std::function<std::shared_ptr<platform::Backend>()>;

// The developer modes of the scenario runner, which stands above the shell:
// the program hands them to start-up (startup/main.cpp). An empty entry is a
// mode this program does not have, and its switch does nothing.
struct ScenarioEntriesWin {
    // Before anything reads or writes a setting: a scenario run keeps its
    // settings inside its output folder.
    std::function<void(const std::vector<std::string>&)> prepare;
    // "--uitest SCENARIO OUT [ARG…]": nothing unless the arguments ask for a
    // run, else the run's exit code.
    std::function<std::optional<int>(const std::vector<std::string>&)> runUITest;
    // "--visualverify": run once the first window set and the command line's
    // files are there, before the message loop.
    std::function<void(const std::vector<std::string>&)> runVisualVerify;
};

// The whole start-up; the process exit code. Without a display opener (or
// when it opens none) the windows are built headless.
int orvantaMain(int argc, char** argv, const DisplayOpenerWin& openDisplay = {},
                const ScenarioEntriesWin& scenarios = {});

// Whether the command line asks for a developer mode: those run headless,
// the same on every machine.
bool asksForDeveloperModeWin(const std::vector<std::string>& arguments);
// Whether start-up is to open the display: not for a developer mode, not
// when ORV_BACKEND is "headless" (the value given, null for none).
bool wantsDisplayWin(const std::vector<std::string>& arguments, const char* backendVariable);
// "--canvas-size WxH": the workspace canvas's client size, each side 1 to
// 16384; none without the switch or for an operand of another form.
std::optional<std::pair<int, int>> canvasSizeArgumentWin(const std::vector<std::string>& arguments);
// Sizes the current document's workspace frame so that its canvas has the
// client size asked for.
void fixCanvasSizeWin(int width, int height);

// The queue of background plot and tile builds: physical cores − 1 at a time
// when that is at least 2, else 1.
std::shared_ptr<base::OperationQueue> makeLayoutPlotRenderQueue();
size_t layoutPlotRenderWidthFor(size_t physicalCores);
int64_t physicalCoreCountWin();

// The folder "OrvantaWin_OrvantaWinApp.resources" beside the executable, when it exists.
std::optional<std::string> resourceBundleDirWin();

// Japanese or the English table: "--force-locale ja" forces Japanese, another
// operand English; without it, a locale name beginning with "ja".
bool choosesJapaneseWin(const std::vector<std::string>& arguments, const std::string& localeName);
// The user's locale name: the first preferred language, else "en".
std::string userLocaleNameWin();

// The hand cursors, 32 × 32 RGBA drawn from circles, capsules and creases.
struct HandCrease {
    double x0, y0, x1, y1, radius;
};
std::vector<uint8_t> handCursorImageWin(bool open);
bool pointOnHandCreaseWin(double x, double y, const std::vector<HandCrease>& creases);
bool makeHandCursorsWin();

// Loads the application icon from the resource folder; prints what failed.
void loadAppIconWin(const std::optional<std::string>& resourceDir);

// The arguments after the program path that end with ".fcs" or ".lmd" in any case.
std::vector<std::string> fcsPathArgumentsWin(const std::vector<std::string>& arguments);

// What the command line asks before any start-up work: to start, to print
// the usage (--help or -h) or the version (--version), or nothing but an
// error, for an argument that looks like a switch (a "-" and more, not a
// number) and names no switch of the program. The first of them in argument
// order decides; the program path is not looked at.
struct CommandLineCheckWin {
    enum class Kind { run, help, version, unknownSwitch };
    Kind kind = Kind::run;
    std::string argument;  // the unknown switch
};
CommandLineCheckWin checkCommandLineWin(const std::vector<std::string>& arguments);
// Every switch the program reads, "--help" included.
const std::vector<std::string_view>& knownSwitchesWin();
// The text --help prints: how to open files, and the switches.
std::string commandLineUsageWin();

// The accelerators of the window sets (Ctrl+N … Ctrl+I).
const std::vector<ACCEL>& acceleratorEntriesWin();
HACCEL makeAcceleratorTableWin();

// Opens what the command line names into the current document: "--ridu WS
// FOLDER [INDEX]" as the first arguments, else the first workspace among the
// arguments with its resolved FCS folder, else the FCS files given.
void openCommandLineFilesWin(const std::vector<std::string>& arguments);

// After the loop: the current document's two swap chains are released.
void shutDownWin();

// GetMessageW until WM_QUIT; accelerators are translated for the root owner
// of the message's window. Returns the quit code.
int runMessageLoopWin();
