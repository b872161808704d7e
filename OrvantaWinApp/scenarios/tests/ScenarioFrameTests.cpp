// ctest-labels: uitest uitest-frame
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/scenarios/UITestScenarios.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/UserFolder.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Each vector keeps the file's line order and any repeated id, so the tests can check order and
// duplicates themselves.
struct Manifest {
    // Ids of the "order" lines, compared element by element with the dispatch table.
    std::vector<std::string> order;
    std::vector<std::string> scenarios;  // ids of "scenario" entries
    std::vector<std::string> runs;       // ids of "run" entries
    std::vector<std::string> outside;    // built scenarios kept out of the suite
};

// Sorts the manifest's lines by their leading keyword. An unreadable file records a failure and
// still returns an empty manifest, because the fatal ASSERT macros cannot be used in a function
// that returns a value.
Manifest readManifest() {
    Manifest m;
    std::ifstream in(fs::path(ORV_SOURCE_DIR) / "OrvantaWinApp/scenarios/manifest/scenarios.manifest");
    EXPECT_TRUE(in.good()) << "the scenario manifest";
    std::string line;
    while (std::getline(in, line)) {
        // Leading spaces and tabs are dropped, so entries may be indented; a line of nothing else
        // is passed over.
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line = line.substr(start);
        // Searching backwards from position 0 is a starts-with test. The number given to substr
        // has to equal the keyword's length with its space: "order abc" leaves "abc" after 6
        // characters. A line with another keyword matches none of the four tests.
        if (line.rfind("order ", 0) == 0) m.order.push_back(line.substr(6));
        if (line.rfind("scenario ", 0) == 0) m.scenarios.push_back(line.substr(9));
        if (line.rfind("run ", 0) == 0) m.runs.push_back(line.substr(4));
        if (line.rfind("outside ", 0) == 0) m.outside.push_back(line.substr(8));
    }
    return m;
}

// Copies the names in table order, since the order itself is under test.
std::vector<std::string> dispatchedNames() {
    std::vector<std::string> names;
    for (const ScenarioEntryWin& e : scenarioDispatchTableWin()) names.emplace_back(e.name);
    return names;
}

TEST(ScenarioDispatch, NamesFollowTheManifestOrderWithoutDuplicates) {
    const Manifest m = readManifest();
    const std::vector<std::string> names = dispatchedNames();
    // The total is written out here, for the order list below and in the test of where names run;
    // adding a scenario means changing all three.
    EXPECT_EQ(names.size(), 269u);
    EXPECT_EQ(m.order.size(), 269u);
    EXPECT_EQ(names, m.order);
    // A set drops repeats, so equal sizes prove that the names are distinct.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names.front(), "ridu_wsp_fields_roundtrip");
    EXPECT_EQ(names.back(), "about_dialog");
}

TEST(ScenarioDispatch, EveryManifestEntryNamesABuiltScenarioAndEveryBuiltOneHasAnEntry) {
    const Manifest m = readManifest();
    // Maps each dispatched name to whether its entry has a function to run.
    std::map<std::string, bool> built;
    for (const ScenarioEntryWin& e : scenarioDispatchTableWin()) built[e.name] = e.run != nullptr;
    std::set<std::string> ids;
    for (const std::string& id : m.scenarios) {
        // The insertion reports false for an id already present. The same set serves the three
        // loops, so an id may occur once in "scenario", "run" and "outside" lines together.
        EXPECT_TRUE(ids.insert(id).second) << "entry given twice: " << id;
        // Fatal, because built[id] on the next line would add an unknown id to the map.
        ASSERT_TRUE(built.count(id)) << "not a dispatched scenario: " << id;
        EXPECT_TRUE(built[id]) << "an entry for a scenario that is not built: " << id;
    }
    // Run ids are not looked up in the dispatch table; they have to be distinct from the other
    // ids.
    for (const std::string& id : m.runs) EXPECT_TRUE(ids.insert(id).second) << "entry given twice: " << id;
    for (const std::string& name : m.outside) {
        // For an unknown name the subscript creates a false entry, so this fails for it too, and
        // the last loop passes that entry over.
        EXPECT_TRUE(built[name]) << "kept out of the suite but not built: " << name;
        EXPECT_TRUE(ids.insert(name).second) << "kept out of the suite and given an entry: " << name;
    }
    // The opposite direction: a built scenario has to be named by a "scenario" or an "outside"
    // line.
    for (const auto& [name, isBuilt] : built) {
        if (isBuilt) {
            EXPECT_TRUE(std::count(m.scenarios.begin(), m.scenarios.end(), name) ||
                        std::count(m.outside.begin(), m.outside.end(), name))
                << "no entry: " << name;
        }
    }
}

// Every name runs somewhere: in the suite, in the timing script, or by hand
// for a reason the README gives.
TEST(ScenarioDispatch, EveryNameIsBuiltAndRunsInTheSuiteTheTimingScriptOrByHand) {
    const Manifest m = readManifest();
    for (const ScenarioEntryWin& e : scenarioDispatchTableWin()) EXPECT_TRUE(e.run != nullptr) << "not built: " << e.name;
    // Reads a whole file in binary mode, so line ends stay as stored. An unreadable file records a
    // failure and yields an empty string.
    const auto fileText = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        EXPECT_TRUE(in.good()) << path;
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string bench = fileText(fs::path(ORV_SOURCE_DIR) / "tools/scenario-bench.sh");
    const std::string readme = fileText(fs::path(ORV_SOURCE_DIR) / "README.md");
    const size_t byHand = readme.find("#### What cannot run here");
    // Fatal, because substr throws when it is given npos as its start.
    ASSERT_NE(byHand, std::string::npos) << "the README's list of scenarios that cannot run here";
    // The section ends at the next line that begins with '#'. With no such line find returns npos,
    // and npos - byHand is still at least the remaining length, so substr takes everything to the
    // end.
    const std::string byHandList = readme.substr(byHand, readme.find("\n#", byHand + 1) - byHand);
    size_t timed = 0, listed = 0;
    for (const std::string& name : m.outside) {
        // The opening quote and the bar bound the name on both sides, so a name that is part of a
        // longer one does not match it.
        const bool inBench = bench.find("\"" + name + "|") != std::string::npos;
        const bool inList = byHandList.find("`" + name + "`") != std::string::npos;
        EXPECT_TRUE(inBench || inList) << "kept out of the suite, but neither timed nor listed: " << name;
        // The bools add 0 or 1. A name in both places counts as timed alone, so the two sums
        // together count a name at most once.
        timed += inBench;
        listed += inList && !inBench;
    }
    EXPECT_EQ(m.scenarios.size() + m.outside.size(), 269u);
    // Falls short by one for each name found in neither place.
    EXPECT_EQ(timed + listed, m.outside.size());
    EXPECT_EQ(listed, 4u);
}

// Scenario mode needs the switch and two words after it; with fewer there is no result.
TEST(ScenarioWords, NameAndOutputFolderAfterTheFirstSwitch) {
    EXPECT_FALSE(scenarioWordsWin({"orvanta"}));
    EXPECT_FALSE(scenarioWordsWin({"orvanta", "--uitest"}));
    EXPECT_FALSE(scenarioWordsWin({"orvanta", "--uitest", "name"}));
    // The first switch, at index 2, decides: its words "a" and "out" are taken, and the later
    // switch with "b" and "o2" is ignored.
    const auto w = scenarioWordsWin({"orvanta", "x", "--uitest", "a", "out", "--uitest", "b", "o2"});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->uitestIndex, 2u);
    EXPECT_EQ(w->name, "a");
    EXPECT_EQ(w->outDir, "out");
}

// With the switch at index 1, the name and the folder take 2 and 3, so further(0) is word 4 and
// further(1) word 5. further(2) would be word 6 of a list that ends at 5, hence no value.
TEST(ScenarioRunWords, FurtherArgumentsCountFromTheSwitch) {
    ScenarioRun run{"n", "/tmp/o", 1, {"orvanta", "--uitest", "n", "/tmp/o", "first", "second"}};
    EXPECT_EQ(run.further(0), "first");
    EXPECT_EQ(run.further(1), "second");
    EXPECT_FALSE(run.further(2));
    EXPECT_EQ(run.file("a.rgba"), fs::path("/tmp/o/a.rgba"));
}

// A plain name is joined to the folder. An empty name, "..", an absolute path and names with
// either kind of slash give no path at all.
TEST(ScenarioFiles, NamesFromArgumentsStayInsideTheOutputFolder) {
    EXPECT_EQ(scenarioFileFromArgumentWin("/o", "dump1"), fs::path("/o/dump1"));
    EXPECT_FALSE(scenarioFileFromArgumentWin("/o", ""));
    EXPECT_FALSE(scenarioFileFromArgumentWin("/o", ".."));
    EXPECT_FALSE(scenarioFileFromArgumentWin("/o", "../x"));
    EXPECT_FALSE(scenarioFileFromArgumentWin("/o", "/etc/passwd"));
    EXPECT_FALSE(scenarioFileFromArgumentWin("/o", "a\\..\\b"));
    EXPECT_FALSE(scenarioFileFromArgumentWin("/o", "sub/x"));
}

// Without an output folder the first call sets no override. The override outlives the call, so the
// test removes it at its end; left in place, it would redirect the settings folder for later tests
// in this process.
TEST(ScenarioUserFolder, ScenarioModeMovesItBelowTheOutputFolder) {
    prepareScenarioModeWin({"orvanta", "--uitest", "x"});
    EXPECT_FALSE(base::perUserFolderOverride());
    prepareScenarioModeWin({"orvanta", "--uitest", "x", "/tmp/run-out"});
    ASSERT_TRUE(base::perUserFolderOverride());
    EXPECT_EQ(base::perUserFolder(), fs::path("/tmp/run-out/user-settings/Orvanta"));
    base::setPerUserFolderOverride(std::nullopt);
}

// Converting NaN or an out-of-range double to an integer is undefined in C++, so these inputs need
// results of their own: 0 for NaN and the nearest limit for ±1e12.
TEST(ScenarioPoints, TruncatedTowardZeroAndSaturated) {
    EXPECT_EQ(truncateToInt32Win(10.9), 10);
    EXPECT_EQ(truncateToInt32Win(-0.5), 0);
    EXPECT_EQ(truncateToInt32Win(-10.9), -10);
    EXPECT_EQ(truncateToInt32Win(std::nan("")), 0);
    EXPECT_EQ(truncateToInt32Win(1e12), INT32_MAX);
    EXPECT_EQ(truncateToInt32Win(-1e12), INT32_MIN);
    resetDocumentsForTesting();
    // These write to the current document's fields; after the reset, the first access creates that
    // document with its defaults.
    gLayoutFit = 2.0f;
    gLayoutOffX = 10.0f;
    gLayoutOffY = 20.0f;
    // Design points are scaled first and then shifted: 100 × 2 + 10 = 210 and 50 × 2 + 20 = 120.
    EXPECT_EQ(designToLayoutClientWin(100, 50), std::make_pair(210, 120));
    resetDocumentsForTesting();
}

// The word at index 0 is not considered, even when it looks like a workspace. Among the others the
// first match wins, the extension is compared without regard to case, and "x.fcs" is passed over.
TEST(ScenarioShell, BareWorkspaceArgument) {
    EXPECT_FALSE(resolveBareRiduArg({"exe"}));
    EXPECT_FALSE(resolveBareRiduArg({"a.orv"}));
    EXPECT_EQ(resolveBareRiduArg({"exe", "x.fcs", "/p/W.RIDU"}), "/p/W.RIDU");
    EXPECT_EQ(resolveBareRiduArg({"exe", "a.orv", "b.ridu"}), "a.orv");
}

// A window procedure that refuses to be created.
LRESULT refuseCreation(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Returning FALSE from WM_NCCREATE makes CreateWindowExW give up and return null.
    if (msg == WM_NCCREATE) return FALSE;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Documents are process-wide, so they are reset on both sides of a test; window handles stored by
// an aborted run then do not reach the next one.
class ScenarioFrameFailure : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }

    // The run's exit code and output with the class already taken by a
    // procedure that refuses every window.
    std::pair<std::optional<int>, std::string> runWithRefusingClass(const char16_t* className) {
        // The driver lives until this call returns, so the class registration and the run take
        // place under the same one.
        platform::HeadlessDriver driver;
        WNDCLASSW wc{};
        wc.lpfnWndProc = refuseCreation;
        wc.lpszClassName = className;
        // The name has to be registered before the run starts, so that windows of this class get
        // the refusing procedure.
        EXPECT_NE(RegisterClassW(&wc), 0);
        testing::internal::CaptureStdout();
        const std::optional<int> code =
            runUITestScenariosWin({"orvanta", "--uitest", "gate_rect", (scratch / "out").string()});
        return {code, testing::internal::GetCapturedStdout()};
    }
    testsupport::ScratchDir scratch{"uitest-frame"};
};

// The missing scenario name in the output shows that the run ended before the scenario reported
// anything.
TEST_F(ScenarioFrameFailure, WorkspaceWindowTree) {
    const auto [code, out] = runWithRefusingClass(u"OrvantaWsFrame");
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("UITEST: workspace window tree creation failed\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("gate_rect"), std::string::npos) << out;
}

TEST_F(ScenarioFrameFailure, LayoutWindow) {
    const auto [code, out] = runWithRefusingClass(u"OrvantaUiTestLayout");
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("UITEST: window creation failed\n"), std::string::npos) << out;
}

// The layout and compensation windows share one failure line, so the output does not tell which of
// them was refused.
TEST_F(ScenarioFrameFailure, CompensationWindow) {
    const auto [code, out] = runWithRefusingClass(u"OrvantaUiTestComp");
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("UITEST: window creation failed\n"), std::string::npos) << out;
}

// The test does not create "out" itself. Finding it after the workspace frame was refused shows
// that the run makes the folder first.
TEST_F(ScenarioFrameFailure, OutputFolderIsMadeBeforeTheWindows) {
    const auto [code, out] = runWithRefusingClass(u"OrvantaWsFrame");
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(fs::is_directory(scratch / "out"));
}

// Ends a scenario by exception, with an exit code that is neither 0 nor 1, so that a
// passed-through code can be told from a computed one.
void endsWithCodeThree(const ScenarioRun&) { throw ScenarioExit{3}; }

// The dispatch step alone, over a table of its own: an entry whose scenario
// is not built fails with its line, a built one gives its exit code and a
// name the table does not hold is left to the caller.
TEST(ScenarioFrame, DispatchEntryNotBuiltBuiltAndUnknown) {
    const std::vector<ScenarioEntryWin> table = {{"not_built_yet", nullptr}, {"built_one", endsWithCodeThree}};
    const auto runOf = [](const std::string& name) {
        return ScenarioRun{name, "/tmp/o", 1, {"orvanta", "--uitest", name, "/tmp/o"}};
    };
    testing::internal::CaptureStdout();
    const std::optional<int> notBuilt = runDispatchEntryWin(table, runOf("not_built_yet"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(notBuilt, 1);
    EXPECT_EQ(out, "UITEST FAIL: scenario not built: not_built_yet\n");

    testing::internal::CaptureStdout();
    const std::optional<int> built = runDispatchEntryWin(table, runOf("built_one"));
    // Differs from a table name in letter case alone, so this also shows that the lookup is
    // case-sensitive.
    const std::optional<int> unknown = runDispatchEntryWin(table, runOf("Not_Built_Yet"));
    const std::string quiet = testing::internal::GetCapturedStdout();
    EXPECT_EQ(built, 3);
    EXPECT_FALSE(unknown);
    EXPECT_EQ(quiet.find("not built"), std::string::npos) << quiet;
}

// Returns normally after its failure line, so the exit code 1 has to come from the printed line.
void printsFailureAndReturns(const ScenarioRun&) { printScenarioLineWin("UITEST FAIL: median button hit not found"); }
void printsFailureAndExitsWithZero(const ScenarioRun&) {
    printScenarioLineWin("UITEST FAIL x: not found");
    exitScenarioWin(0);
}
void failsAndExits(const ScenarioRun&) { failAndExitWin("UITEST FAIL: no doc"); }
void negativeVerdict(const ScenarioRun&) {
    printScenarioLineWin("UITEST RESULT x: allOk=false");
    exitWithVerdictWin(false);
}
// The word FAIL inside an ASSERT line must not count as a failure line.
void passesWithAssertLines(const ScenarioRun&) {
    printScenarioLineWin("UITEST ASSERT x: FAIL is only a word here");
    printScenarioLineWin("UITEST PASS: x");
}
void passesAndExits(const ScenarioRun&) { exitWithVerdictWin(true); }

// Every way a scenario can end after a failed check gives 1: returning,
// exiting with 0 after its failure line, the shared fail ending and a
// negative verdict; a run without a failure line keeps its own code, and a
// failure line of one run does not reach the next.
TEST(ScenarioFrame, EveryEndingAfterAFailureLineGivesOne) {
    const std::vector<ScenarioEntryWin> table = {{"returns", printsFailureAndReturns},
                                                 {"exits_zero", printsFailureAndExitsWithZero},
                                                 {"fails", failsAndExits},
                                                 {"verdict", negativeVerdict},
                                                 {"passes", passesWithAssertLines},
                                                 {"passes_exit", passesAndExits},
                                                 {"three", endsWithCodeThree}};
    // Captures and drops the output, which keeps the deliberate failure lines out of the test log.
    const auto codeOf = [&](const std::string& name) {
        testing::internal::CaptureStdout();
        const std::optional<int> code =
            runDispatchEntryWin(table, ScenarioRun{name, "/tmp/o", 1, {"orvanta", "--uitest", name, "/tmp/o"}});
        testing::internal::GetCapturedStdout();
        return code;
    };
    // The failing scenarios run first in the same process; the zeros expected below would turn to
    // 1 if a failure were carried over.
    for (const char* failing : {"returns", "exits_zero", "fails", "verdict"}) EXPECT_EQ(codeOf(failing), 1) << failing;
    EXPECT_EQ(codeOf("passes"), 0);
    EXPECT_EQ(codeOf("passes_exit"), 0);
    EXPECT_EQ(codeOf("three"), 3);
}

// No value means that the command line does not ask for scenario mode, which differs from any exit
// code.
TEST(ScenarioFrame, NotScenarioModeWithoutTwoWords) {
    EXPECT_FALSE(runUITestScenariosWin({"orvanta"}));
    EXPECT_FALSE(runUITestScenariosWin({"orvanta", "--uitest", "gate_rect"}));
}

}  // namespace

// The condition is not called again once it holds, hence exactly three checks. The missed wait has
// a lower bound alone, as a busy machine may take longer than 50 ms. A NaN limit has to end the
// wait too.
TEST(ScenarioWaits, PumpUntilEndsAtItsConditionOrItsDeadline) {
    int checks = 0;
    const PumpWait met = pumpUntilWin([&] { return ++checks == 3; }, 5.0);
    EXPECT_TRUE(met.held);
    EXPECT_EQ(checks, 3);
    const auto start = std::chrono::steady_clock::now();
    const PumpWait missed = pumpUntilWin([] { return false; }, 0.05);
    EXPECT_FALSE(missed.held);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_FALSE(pumpUntilWin([] { return false; }, std::nan("")).held);
}
