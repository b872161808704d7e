/*
 * Holds the state of one scenario run and the steps around it: reading the command words, moving
 * the settings folder, scripting modal answers, ending the run and draining background work. The
 * run sits in one slot that setCurrentScenarioRunWin fills and currentScenarioRunWin reads.
 * Endings travel as a thrown ScenarioExit, so scenario code after them does not run. The modal
 * helpers act only under the headless backend and otherwise do nothing.
 */
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/Dispatch.h"
#include "base/UserFolder.h"
#include "base/Utf.h"
#include "platform/WindowSystem.h"

namespace fs = std::filesystem;

namespace {

std::optional<ScenarioRun>& runSlot() {
    static std::optional<ScenarioRun> run;
    return run;
}

}  // namespace

// The name and output folder take the two words after the switch, hence the 3: with "--uitest" at
// 1, further(0) reads word 4 and gives nothing when there are only four words.
std::optional<std::string> ScenarioRun::further(size_t n) const {
    const size_t at = uitestIndex + 3 + n;
    if (at >= arguments.size()) return std::nullopt;
    return arguments[at];
}

fs::path ScenarioRun::file(std::string_view fileName) const { return outDir / fs::path(std::string(fileName)); }

void failAndExitWin(std::string_view line) {
    printScenarioLineWin(line);
    throw ScenarioExit{1};
}

void exitScenarioWin(int code) { throw ScenarioExit{code}; }

void exitWithVerdictWin(bool ok) { throw ScenarioExit{ok ? 0 : 1}; }

void requireLayoutDocWin() {
    ensureDefaultLayoutDocWin();
    if (!gLayoutDoc.get()) failAndExitWin("UITEST FAIL: no doc");
}

// The reference points into the slot, so it must not be kept across setCurrentScenarioRunWin.
// Outside a run the caller gets an empty run whose further() finds no words.
const ScenarioRun& currentScenarioRunWin() {
    static const ScenarioRun none;
    return runSlot() ? *runSlot() : none;
}

void setCurrentScenarioRunWin(std::optional<ScenarioRun> run) { runSlot() = std::move(run); }

std::optional<fs::path> scenarioFileFromArgumentWin(const fs::path& outDir, std::string_view name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return std::nullopt;
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    return outDir / fs::path(std::string(name));
}

std::optional<ScenarioWords> scenarioWordsWin(const std::vector<std::string>& arguments) {
    const auto at = std::find(arguments.begin(), arguments.end(), "--uitest");
    if (at == arguments.end()) return std::nullopt;
    const size_t index = static_cast<size_t>(at - arguments.begin());
    // The switch itself counts, so three words must remain: with four words and the switch at 1, 4
    // − 1 = 3 just suffices. The switch was found, so the subtraction cannot wrap.
    if (arguments.size() - index < 3) return std::nullopt;
    return ScenarioWords{index, arguments[index + 1], arguments[index + 2]};
}

fs::path scenarioUserFolderWin(const fs::path& outDir) { return outDir / "user-settings" / "Orvanta"; }

void prepareScenarioModeWin(const std::vector<std::string>& arguments) {
    const std::optional<ScenarioWords> words = scenarioWordsWin(arguments);
    if (!words) return;
    // An output folder given relative to the working folder stays where it
    // is, even if a scenario changes the working folder later.
    std::error_code ec;
    fs::path outDir = fs::absolute(fs::path(words->outDir), ec);
    if (ec) outDir = fs::path(words->outDir);
    base::setPerUserFolderOverride(scenarioUserFolderWin(outDir));
}

platform::HeadlessBackend* scenarioModalScriptWin() {
    return dynamic_cast<platform::HeadlessBackend*>(&platform::backend());
}

void answerNextModalWin(platform::ModalKind kind, platform::ModalReply reply) {
    if (platform::HeadlessBackend* script = scenarioModalScriptWin()) script->queueAnswer({kind, std::move(reply)});
}

void answerNextMessageBoxWin(int button) {
    platform::ModalReply reply;
    reply.code = button;
    answerNextModalWin(platform::ModalKind::messageBox, reply);
}

void reportUnansweredModalsWin(std::string_view scenario) {
    platform::HeadlessBackend* script = scenarioModalScriptWin();
    if (!script) return;
    for (const platform::ModalRecord& record : script->records()) {
        if (record.scripted) continue;
        std::string line = "UITEST DIAG ";
        line += scenario;
        line += ": unanswered ";
        line += platform::toString(record.request.kind);
        // A request without body text is named by its title; with neither, the line shows just its
        // kind.
        const std::u16string& text = record.request.text.empty() ? record.request.title : record.request.text;
        if (!text.empty()) line += " \"" + base::utf16ToUtf8(text) + "\"";
        line += " -> cancel";
        printScenarioLineWin(line);
    }
}

void waitForShellWorkersWin() {
    if (gLayoutPlotRenderQueue) gLayoutPlotRenderQueue->waitUntilAllDone();
    // Every worker of the pool takes one marker at the same time only once the
    // tasks queued before the markers (sample read-aheads, text recognition)
    // have ended. The wait is bounded: a task that waits for the UI thread
    // gets its posted work run here meanwhile, and nothing waits forever.
    struct Barrier {
        std::mutex mutex;
        std::condition_variable cv;
        size_t arrived = 0;
        bool released = false;
    };
    // Shared ownership, because a marker stuck behind a long task may start after this function
    // has given up and returned.
    const auto barrier = std::make_shared<Barrier>();
    const size_t workers = base::workerCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (size_t i = 0; i < workers; ++i) {
        base::DispatchQueue::global().async([barrier, workers, deadline] {
            std::unique_lock lock(barrier->mutex);
            ++barrier->arrived;
            barrier->cv.notify_all();
            // Until the deadline an arrived marker keeps its worker occupied, so no worker takes
            // two: with four workers, four arrivals mean four different threads got past their
            // earlier tasks.
            barrier->cv.wait_until(lock, deadline, [&] { return barrier->released || barrier->arrived >= workers; });
        });
    }
    for (;;) {
        platform::runPendingUITasks();
        // The lock is taken anew each round and is not held while UI tasks run, so markers can
        // arrive in the meantime.
        std::unique_lock lock(barrier->mutex);
        if (barrier->cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return barrier->arrived >= workers; }) ||
            std::chrono::steady_clock::now() >= deadline)
            break;
    }
    {
        std::lock_guard lock(barrier->mutex);
        // After a timeout the count is short, so this flag lets the waiting markers go. Setting it
        // under the mutex keeps a marker from missing the wake-up.
        barrier->released = true;
    }
    barrier->cv.notify_all();
    // Results posted back by the last workers are taken off the queue, so
    // nothing refers to a window after the run.
    platform::runPendingUITasks();
}
