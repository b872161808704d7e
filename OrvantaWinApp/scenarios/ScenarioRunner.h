#pragma once
// What every scenario of the runner shares: the run's words (name, output
// folder, further arguments), file names inside the output folder, the
// endings (a scenario ends by throwing ScenarioExit, which the runner turns
// into the process's exit code once the workers are idle), scripted answers
// to modal requests, and the per-user folder that scenario runs keep below
// their output folder. UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HeadlessBackend.h"

struct ScenarioRun {
    std::string name;
    std::filesystem::path outDir;
    size_t uitestIndex = 0;              // the position of "--uitest" among the words
    std::vector<std::string> arguments;  // every word, the program path first

    // The n-th word after the output folder (0: the first further argument).
    std::optional<std::string> further(size_t n) const;
    // outDir joined with a file name the scenario chose.
    std::filesystem::path file(std::string_view name) const;
    std::string fileText(std::string_view name) const { return file(name).string(); }
};

// The scenario's way out: the runner catches it, waits for background work
// and returns the code to the program entry.
struct ScenarioExit {
    int code = 0;
};

// Prints the line, then ends the scenario with code 1.
[[noreturn]] void failAndExitWin(std::string_view line);
// Ends the scenario with the code.
[[noreturn]] void exitScenarioWin(int code);
// Ends with 1 when the verdict is negative, else 0.
[[noreturn]] void exitWithVerdictWin(bool ok);
// "UITEST FAIL: no doc" unless the current document has a layout document
// (after ensureDefaultLayoutDocWin).
void requireLayoutDocWin();

// The run being executed (absent outside a run).
const ScenarioRun& currentScenarioRunWin();
void setCurrentScenarioRunWin(std::optional<ScenarioRun> run);

// A name that came from the command line, joined to outDir only when it
// names a plain file inside it: nothing for an empty name, an absolute path,
// a separator ("/" or "\") or a ".." component.
std::optional<std::filesystem::path> scenarioFileFromArgumentWin(const std::filesystem::path& outDir,
                                                                 std::string_view name);

// The words of scenario mode: the name and output folder after the first
// "--uitest", or nothing when fewer than two words follow it.
struct ScenarioWords {
    size_t uitestIndex = 0;
    std::string name;
    std::string outDir;
};
std::optional<ScenarioWords> scenarioWordsWin(const std::vector<std::string>& arguments);

// Where scenario runs keep the per-user folder: inside the output folder, so
// that a run never reads or writes the user's own settings.
std::filesystem::path scenarioUserFolderWin(const std::filesystem::path& outDir);
// Called by the program entry before anything else reads or writes a
// setting: in scenario mode the per-user folder moves below outDir.
void prepareScenarioModeWin(const std::vector<std::string>& arguments);

// The headless backend's modal script, or nothing under another backend.
platform::HeadlessBackend* scenarioModalScriptWin();
// Queues the answer to the next modal request of that kind.
void answerNextModalWin(platform::ModalKind kind, platform::ModalReply reply);
void answerNextMessageBoxWin(int button);
// Prints one "UITEST DIAG" line per modal request that got the cancel answer
// because the scenario scripted none.
void reportUnansweredModalsWin(std::string_view scenario);

// Waits for the shell's background queues to run empty.
void waitForShellWorkersWin();
