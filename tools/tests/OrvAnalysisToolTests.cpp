// ctest-labels: analysis
// ctest-tools: orv-analysis statstable
// Runs the orv-analysis developer tool on the bundled samples and on small
// scripts, and statstable on what it saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace {

namespace fs = std::filesystem;

using testsupport::RunResult;

// Runs orv-analysis on the bundled script or on short generated ones and reads its report: results
// by script line, samples with their gates, groups, and a ledger of undo and redo depths. script()
// writes a script file, and runOnSamples() starts the tool on the samples folder without a
// workspace; tests that open a saved workspace call the tool directly. What one run saves can feed
// a second run or statstable, so the first has to succeed before the next starts. Exit 2 marks bad
// arguments or script lines, exit 1 inputs that cannot be found or read.
const fs::path kTool = testsupport::toolPath("orv-analysis");
const fs::path kStatsTable = testsupport::toolPath("statstable");
const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";

class OrvAnalysisTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kTool);
        // prepare() may already have skipped or failed the test; without this return the next
        // requirement would still be checked.
        if (IsSkipped() || HasFatalFailure()) return;
        ORV_REQUIRE(fs::exists(kStatsTable), "statstable is not built; build the statstable target");
    }
    fs::path script(const std::string& text) {
        // The counter gives each script its own name, so a test can write several without
        // replacing an earlier one. GoogleTest builds a new fixture for each test, so the numbers
        // restart at 1.
        const fs::path p = dir / ("script" + std::to_string(++scripts) + ".txt");
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the tool starts.
        std::ofstream(p) << text;
        return p;
    }
    RunResult runOnSamples(const fs::path& scriptPath, const std::string& out = "out.orv",
                           const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = extra;
        // `extra` goes ahead of the three positional arguments: workspace, script and output. The
        // "-" takes the workspace's place, so the run begins without one.
        args.insert(args.end(), {"--fcs", kSamples.string(), "-", scriptPath.string(), (dir / out).string()});
        return testsupport::run(kTool, args);
    }
    int scripts = 0;
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(OrvAnalysisTool, TheBundledScriptRunsTheSameForTheSameSeedAndItsWorkspaceFeedsStatstable) {
    const fs::path bundled = kSamples / "gating.txt";
    const RunResult a = runOnSamples(bundled, "a.orv");
    const RunResult b = runOnSamples(bundled, "b.orv");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Compared from "group 0" on, leaving out the earlier part of the report. Should that text be
    // missing, substr throws and the test fails.
    EXPECT_EQ(a.out.substr(a.out.find("group 0")), b.out.substr(b.out.find("group 0")));
    EXPECT_EQ(base::readFile(dir / "a.orv"), base::readFile(dir / "b.orv"));
    // Another seed has to change the listing; otherwise the equality above would also hold for a
    // tool that ignores its seed.
    const RunResult other = runOnSamples(bundled, "c.orv", {"--seed", "7"});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_NE(other.out.substr(other.out.find("group 0")), a.out.substr(a.out.find("group 0")));

    EXPECT_NE(a.out.find("3 add: f1000001=sample1.fcs f1000002=sample2.fcs"), std::string::npos) << a.out;
    // One rect line yields a gate in both samples, each with its own identifier: g1 in the first
    // and g2 in the second.
    EXPECT_NE(a.out.find("7 rect: g1 | new f1000001/g1 f1000002/g2"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("name=\"Lymphocytes-1\" link=g17"), std::string::npos) << a.out;
    EXPECT_EQ(count(a.out, "  gate "), 21u) << a.out;
    EXPECT_NE(a.out.find("ledger gate undo 7, file undo 4, gate redo 0, file redo 0"), std::string::npos) << a.out;

    const RunResult stats =
        testsupport::run(kStatsTable, {(dir / "a.orv").string(), kSamples.string(), (dir / "a.csv").string()});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    // The first sample's populations, then those only the second holds: its
    // Q2 (renamed in the first), its Granulocytes and Lymphocytes-1 tree.
    EXPECT_EQ(stats.out.substr(0, stats.out.find('\n')),
              "\"Sample\",\"ungated\",\"Lymphocytes\",\"Q1\",\"CD3+ CD4+\",\"Q3\",\"Q4\",\"CD8 high\","
              "\"Granulocytes-1\",\"CD8 high\",\"Q2\",\"Granulocytes\",\"Lymphocytes-1\",\"Q1\",\"Q2\",\"Q3\","
              "\"Q4\",\"CD8 high\"");
}

TEST_F(OrvAnalysisTool, AWorkspaceOpensWithItsSamplesAndSavesWhatTheScriptDid) {
    const RunResult made = runOnSamples(script("add " + kSamples.string() + "\nrect sample1.fcs 0 1 0 50000 0 50000 name=Small\n"));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The saved workspace takes the place of "-". The delete is undone before sample1.fcs is
    // removed, so the one sample left, sample2.fcs, still has the gate "Small".
    const RunResult again =
        testsupport::run(kTool, {"--fcs", kSamples.string(), (dir / "out.orv").string(),
                                script("delete sample2.fcs Small\nundo\nremove sample1.fcs\n").string(),
                                (dir / "again.orv").string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("1 delete: done | "), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("2 undo: true"), std::string::npos) << again.out;
    EXPECT_EQ(count(again.out, "sample f"), 1u) << again.out;
    EXPECT_NE(again.out.find("name=\"Small\""), std::string::npos) << again.out;
    // The undone delete leaves no gate step, and the removal is the single file step. Gate redo is
    // 0 although a delete had just been undone: after the removal it can no longer be redone.
    EXPECT_NE(again.out.find("ledger gate undo 0, file undo 1, gate redo 0, file redo 0"), std::string::npos)
        << again.out;
}

TEST_F(OrvAnalysisTool, SamplesJoinTheActiveGroupOnce) {
    // The second join finds nothing new: no step, the same members.
    const RunResult r = runOnSamples(
        script("add " + kSamples.string() + "\ngroup G sample1.fcs\njoin-active sample2.fcs\njoin-active sample2.fcs\n"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("3 join-active: 1\n4 join-active: 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("group 1 \"G\" colour #2e8ce6 members f1000001 f1000002 (active)\n"), std::string::npos)
        << r.out;
    // Three file steps: the add, the group and the first join-active.
    EXPECT_NE(r.out.find("ledger gate undo 0, file undo 3, gate redo 0, file redo 0"), std::string::npos) << r.out;
}

TEST_F(OrvAnalysisTool, ABadScriptLineStopsWithItsNumber) {
    const std::string add = "add " + kSamples.string() + "\n";
    struct Case {
        std::string text;
        std::string line;
        std::string message;
    } cases[] = {
        {add + "frobnicate\n", ":2:", "unknown operation"},
        {add + "rect sample1.fcs 0 1 0 1 0\n", ":2:", "rect takes 7 arguments"},
        {add + "\n# comment\nrect sample9.fcs 0 1 0 1 0 1\n", ":4:", "no sample \"sample9.fcs\""},
        {add + "rect sample1.fcs 0 1 zero 1 0 1\n", ":2:", "\"zero\" is not a number"},
        {add + "move sample1.fcs Nothing/Here\n", ":2:", "no gate \"Nothing/Here\""},
        {"rename-group \"open\n", ":1:", "an unterminated quote"},
    };
    for (const Case& c : cases) {
        const RunResult r = runOnSamples(script(c.text));
        EXPECT_EQ(r.exitCode, 2) << c.text << r.err;
        EXPECT_NE(r.err.find(c.line + " " + c.message), std::string::npos) << c.text << r.err;
        // A script that stops must leave no output, even when its add line had already succeeded.
        EXPECT_FALSE(fs::exists(dir / "out.orv"));
    }
    // Refusals of the model are results, not errors.
    const RunResult refused = runOnSamples(script(add + "rect sample1.fcs 0 1 nan 1 0 1\nmove sample1.fcs g0\n"));
    EXPECT_EQ(refused.exitCode, 2) << refused.err;  // g0 names no gate
    // A bound that is not a number gives a refused result, and the script goes on to its end with
    // exit 0.
    const RunResult fine = runOnSamples(script(add + "rect sample1.fcs 0 1 nan 1 0 1\nundo\n"));
    ASSERT_EQ(fine.exitCode, 0) << fine.err;
    EXPECT_NE(fine.out.find("2 rect: refused"), std::string::npos) << fine.out;
    EXPECT_NE(fine.out.find("3 undo: true"), std::string::npos) << fine.out;  // the add's step
}

TEST_F(OrvAnalysisTool, BadArgumentsAndMissingInputs) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"-", "s"}, {"--seed", "x", "-", "s", "o"}, {"--what", "-", "s", "o"}}) {
        const RunResult r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // Missing arguments and a seed that is no number get the usage; an unknown switch is named
        // instead.
        const bool unknown = !args.empty() && args.front() == "--what";
        EXPECT_NE(r.err.find(unknown ? "unknown switch --what; try --help" : "usage: orv-analysis"), std::string::npos)
            << r.err;
    }
    std::ofstream(dir / "w.orv") << R"({"fileNames":["absent.fcs"]})";
    const RunResult missing =
        testsupport::run(kTool, {(dir / "w.orv").string(), script("").string(), (dir / "o.orv").string()});
    // Exit 1, as for the unreadable script below: the arguments were well formed, but a file they
    // lead to is absent.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("\"absent.fcs\": no such FCS file"), std::string::npos) << missing.err;
    const RunResult noScript = testsupport::run(kTool, {"-", (dir / "none.txt").string(), (dir / "o.orv").string()});
    EXPECT_EQ(noScript.exitCode, 1);
    EXPECT_NE(noScript.err.find("cannot read the script"), std::string::npos) << noScript.err;
}

// A folder's Beckman Coulter list-mode file is a sample as its FCS files are.
TEST_F(OrvAnalysisTool, AddTakesLmdFilesToo) {
    const fs::path folder = testsupport::testDataDir() / "fcs";
    ORV_REQUIRE(fs::exists(folder / "coulter.lmd"), "test data " + (folder / "coulter.lmd").string() + " is missing");
    const RunResult r = testsupport::run(
        kTool, {"--fcs", folder.string(), "-", script("add " + folder.string() + "\n").string(), (dir / "l.orv").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("=coulter.lmd"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("=G11.fcs"), std::string::npos) << r.out;
}

}  // namespace
