// ctest-labels: gating fcs
// ctest-tools: statstable
// Runs the statstable developer tool on small workspaces and FCS files made
// here, and checks the CSV file it writes byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

using testsupport::RunResult;

const fs::path kTool = testsupport::toolPath("statstable");

RunResult runTool(const std::vector<std::string>& args) { return testsupport::run(kTool, args); }

// Five events of (FSC-A, FL1-A, FL2-A[, FL1-H]).
std::string fcsBytes(bool withHeight = false) {
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "FL1-A"}, {.name = "FL2-A"}};
    if (withHeight) f.params.push_back({.name = "FL1-H"});
    const double rows[5][4] = {
        {10, 100, 60, 1}, {20, 200, 150, 2}, {30, 300, 250, 3}, {40, 400, 300, 4}, {50, 500, 400, 5}};
    for (const auto& row : rows)
        for (size_t j = 0; j < f.params.size(); ++j) f.values.push_back(row[j]);
    return SyntheticFCSWriter::write(f);
}

std::string rangeGate(const std::string& id, const std::string& parent, int chan, double lo, double hi,
                      const std::string& name) {
    std::string g = "\"" + id + "\":{\"id\":\"" + id + "\",\"type\":\"range\",\"xChan\":" + std::to_string(chan) +
                    ",\"geom\":{\"x0\":" + std::to_string(lo) + ",\"x1\":" + std::to_string(hi) + "},\"name\":\"" +
                    name + "\"";
    if (!parent.empty()) g += ",\"parentId\":\"" + parent + "\"";
    return g + "}";
}

class StatsTableTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(dir / "fcs");
        for (const char* name : {"s1.fcs", "s2.fcs", "s3.fcs"}) write(dir / "fcs" / name, fcsBytes());
    }

    // s1: Cells (FSC 15 … 45) and its child Hi (FL2 60 … 1000), compensated by
    // a matrix that moves half of FL1 into FL2, and an id "ghost" without a
    // gate. s2: the same gates under other ids, uncompensated. s3: no
    // analysis entry at all.
    std::string standardWorkspace() const {
        return "{\"version\":7,\"fileNames\":[\"s1.fcs\",\"s2.fcs\",\"s3.fcs\"],\"files\":{"
               "\"s1.fcs\":{\"gates\":{" +
               rangeGate("g1", "", 0, 15, 45, "Cells") + "," + rangeGate("g2", "g1", 2, 60, 1000, "Hi") +
               "},\"gateOrder\":[\"g1\",\"g2\",\"ghost\"],"
               "\"spillover\":{\"names\":[\"FL1-A\",\"FL2-A\"],\"mat\":[[1,0.5],[0,1]]}},"
               "\"s2.fcs\":{\"gates\":{" +
               rangeGate("h1", "", 0, 15, 45, "Cells") + "," + rangeGate("h2", "h1", 2, 60, 1000, "Hi") +
               "},\"gateOrder\":[\"h1\",\"h2\"]}}}";
    }

    RunResult run(const std::string& workspace, const std::vector<std::string>& extra = {}) {
        write(dir / "w.orv", workspace);
        std::vector<std::string> args = {(dir / "w.orv").string(), (dir / "fcs").string(), (dir / "out.csv").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runTool(args);
    }

    std::string csv() const { return base::readFile(dir / "out.csv").value_or("<no file>"); }
};

TEST_F(StatsTableTool, CountTableResolvesByNamePathAndCompensates) {
    const RunResult r = run(standardWorkspace());
    ASSERT_EQ(r.exitCode, 0) << r.both();
    // Compensated FL2 of s1's Cells events is 50, 100, 100: two lie in Hi;
    // s2's raw values 150, 250, 300 all do. The reference counts every event
    // for "ghost"; the other samples have nothing to match it with.
    EXPECT_EQ(csv(),
              "\xEF\xBB\xBF"
              "\"Sample\",\"ungated\",\"Cells\",\"Hi\",\"ghost\"\n"
              "\"s1.fcs\",\"5\",\"3\",\"2\",\"5\"\n"
              "\"s2.fcs\",\"5\",\"3\",\"3\",\"-\"\n"
              "\"s3.fcs\",\"5\",\"-\",\"-\",\"-\"");
}

TEST_F(StatsTableTool, ValueKindHasAChannelRow) {
    const RunResult r = run(standardWorkspace(), {"mean"});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    EXPECT_EQ(csv(),
              "\xEF\xBB\xBF"
              "\"Sample\",\"ungated\",\"Cells\",\"Hi\",\"ghost\"\n"
              "\"\",\"\",\"FSC\",\"FL2\",\"\"\n"
              "\"s1.fcs\",\"-\",\"30.0\",\"100\",\"-\"\n"
              "\"s2.fcs\",\"-\",\"30.0\",\"233\",\"-\"\n"
              "\"s3.fcs\",\"-\",\"-\",\"-\",\"-\"");
}

// The model compensates with the file's own matrix when the workspace gives
// none, and looks in a sample's recorded folder before the tool's folder.
TEST_F(StatsTableTool, SamplesLoadAsTheProgramLoadsThem) {
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "FL1-A"}, {.name = "FL2-A"}};
    f.values = {10, 100, 60, 20, 200, 150, 30, 300, 250};
    f.spillover = SyntheticFCSWriter::Spill{{"FL1-A", "FL2-A"}, {{1, 0.5}, {0, 1}}};
    fs::create_directories(dir / "recorded");
    write(dir / "recorded" / "own.fcs", SyntheticFCSWriter::write(f));
    write(dir / "fcs" / "own.fcs", fcsBytes());  // not the one used
    const RunResult r = run("{\"fileNames\":[\"own.fcs\"],\"fileFolders\":{\"own.fcs\":\"" +
                            (dir / "recorded").string() + "\"},\"files\":{\"own.fcs\":{\"gates\":{" +
                            rangeGate("g", "", 2, 60, 1000, "Hi") + "},\"gateOrder\":[\"g\"]}}}");
    ASSERT_EQ(r.exitCode, 0) << r.both();
    // Compensated FL2 is 10, 50, 100: one event of three is in Hi.
    EXPECT_EQ(csv(), "\xEF\xBB\xBF\"Sample\",\"ungated\",\"Hi\"\n\"own.fcs\",\"3\",\"1\"");
}

TEST_F(StatsTableTool, ForcedChannelsKeepTheirPlace) {
    write(dir / "fcs" / "h.fcs", fcsBytes(true));
    const std::string gates = "\"gates\":{" + rangeGate("g", "", 3, 1.5, 3.5, "H") + "},\"gateOrder\":[\"g\"]";
    const RunResult kept =
        run("{\"fileNames\":[\"h.fcs\"],\"files\":{\"h.fcs\":{" + gates + ",\"forceKeepChannels\":[\"FL1-H\"]}}}");
    ASSERT_EQ(kept.exitCode, 0) << kept.both();
    EXPECT_EQ(csv(), "\xEF\xBB\xBF\"Sample\",\"ungated\",\"H\"\n\"h.fcs\",\"5\",\"2\"");
    // Dropped by the keep policy, the channel has no column: the gate cannot
    // be evaluated.
    const RunResult dropped = run("{\"fileNames\":[\"h.fcs\"],\"files\":{\"h.fcs\":{" + gates + "}}}");
    ASSERT_EQ(dropped.exitCode, 0) << dropped.both();
    EXPECT_EQ(csv(), "\xEF\xBB\xBF\"Sample\",\"ungated\",\"H\"\n\"h.fcs\",\"5\",\"-\"");
}

// Samples large enough for split gating, computed several at a time: the
// table, and the lines on standard error, are the same on one thread and on
// many, for counts, percentages and value statistics, compensated or not.
TEST_F(StatsTableTool, TableIsTheSameOnAnyNumberOfThreads) {
    std::string names, files;
    for (int i = 0; i < 6; ++i) {
        SyntheticFCSWriter::FCSFixture f;
        f.params = {{.name = "FSC-A"}, {.name = "SSC-A"}, {.name = "FL1-A"}, {.name = "FL2-A"}};
        f.eventCount = 40000 + 1000 * i;
        f.generator = [i](int64_t e, size_t j) {
            const uint64_t h = (static_cast<uint64_t>(e) * 2654435761u + j * 40503u + static_cast<uint64_t>(i) * 977u) %
                               100003u;
            return static_cast<double>(h) * 2.5 + static_cast<double>(j) * 0.25;
        };
        if (i % 2 == 0) f.spillover = SyntheticFCSWriter::Spill{{"FL1-A", "FL2-A"}, {{1, 0.2}, {0.1, 1}}};
        const std::string name = "m" + std::to_string(i) + ".fcs";
        write(dir / "fcs" / name, SyntheticFCSWriter::write(f));
        names += std::string(i ? "," : "") + "\"" + name + "\"";
        files += std::string(i ? "," : "") + "\"" + name +
                 "\":{\"gates\":{"
                 "\"r\":{\"id\":\"r\",\"type\":\"rect\",\"xChan\":0,\"yChan\":1,\"name\":\"Cells\","
                 "\"geom\":{\"x0\":20000,\"x1\":200000,\"y0\":10000,\"y1\":220000}},"
                 "\"p\":{\"id\":\"p\",\"type\":\"poly\",\"xChan\":2,\"yChan\":3,\"parentId\":\"r\",\"name\":\"DP\","
                 "\"geom\":{\"poly\":[[5000,8000],[170000,30000],[150000,190000],[20000,140000]]}}," +
                 rangeGate("q", "p", 1, 30000, 180000, "Mid") + "},\"gateOrder\":[\"r\",\"p\",\"q\"]}";
    }
    const std::string workspace = "{\"version\":7,\"fileNames\":[" + names + "],\"files\":{" + files + "}}";
    for (const char* kind : {"count", "pctParent", "median", "cv"}) {
        const RunResult one = run(workspace, {kind});
        ASSERT_EQ(one.exitCode, 0) << one.both();
        const std::string expected = csv();
        // Every sample has a row with a number in each gated cell.
        EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), kind == std::string("count") ||
                                                                              kind == std::string("pctParent")
                                                                          ? 6
                                                                          : 7)
            << expected;
        for (const char* threads : {"1", "3", "8"}) {
            write(dir / "w.orv", workspace);
            const RunResult r = runTool({"--threads", threads, (dir / "w.orv").string(), (dir / "fcs").string(),
                                         (dir / "out.csv").string(), kind});
            ASSERT_EQ(r.exitCode, 0) << r.both();
            EXPECT_EQ(csv(), expected) << kind << " on " << threads << " threads";
            EXPECT_EQ(r.out, one.out) << kind << " on " << threads << " threads";
            EXPECT_EQ(r.err, one.err) << kind << " on " << threads << " threads";
        }
    }
    const RunResult bad = runTool({"--threads", "0", (dir / "w.orv").string(), (dir / "fcs").string(),
                                   (dir / "out.csv").string()});
    EXPECT_EQ(bad.exitCode, 2);  // a bad argument
    EXPECT_NE(bad.err.find("--threads wants a whole number"), std::string::npos) << bad.err;
}

TEST_F(StatsTableTool, BadInputFailsWithAMessage) {
    write(dir / "fcs" / "broken.fcs", "FCS3.1    not really");
    fs::create_directories(dir / "fcs" / "sub");
    write(dir / "fcs" / "sub" / "s1.fcs", fcsBytes());
    write(dir / "outside.fcs", fcsBytes());
    struct Case {
        const char* name;
        std::string workspace;
        std::vector<std::string> extra;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unknown kind", standardWorkspace(), {"Median"}, "unknown statistic"},
        {"not JSON", "{\"files\":", {}, "not a workspace file"},
        {"no samples", "{}", {}, "lists no samples"},
        {"parent folder", "{\"fileNames\":[\"../outside.fcs\"]}", {}, "not a plain file name"},
        {"sub folder", "{\"fileNames\":[\"sub/s1.fcs\"]}", {}, "not a plain file name"},
        {"backslash", "{\"fileNames\":[\"sub\\\\s1.fcs\"]}", {}, "not a plain file name"},
        {"dot dot", "{\"fileNames\":[\"..\"],\"files\":{\"..\":{}}}", {}, "not a plain file name"},
        // Only the listed samples load; an analysis entry alone is no sample.
        {"entry only", "{\"files\":{\"s1.fcs\":{}}}", {}, "lists no samples"},
        {"absolute", "{\"fileNames\":[\"/etc/passwd\"]}", {}, "not a plain file name"},
        {"missing file", "{\"fileNames\":[\"s1.fcs\",\"nope.fcs\"]}", {}, "no such FCS file"},
        {"broken file", "{\"fileNames\":[\"broken.fcs\"]}", {}, "broken.fcs"},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "out.csv");
        const RunResult r = run(c.workspace, c.extra);
        // An unknown statistic is a bad argument (2); the rest bad input (1).
        EXPECT_EQ(r.exitCode, std::string(c.name) == "unknown kind" ? 2 : 1) << c.name << ": " << r.both();
        EXPECT_NE(r.both().find(c.message), std::string::npos) << c.name << ": " << r.both();
        EXPECT_FALSE(fs::exists(dir / "out.csv")) << c.name;
    }

    const RunResult usage = runTool({"only-one"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.both().find("usage: statstable"), std::string::npos);
    const RunResult noWorkspace = runTool({(dir / "none.orv").string(), (dir / "fcs").string(), (dir / "o.csv").string()});
    EXPECT_EQ(noWorkspace.exitCode, 1);
    EXPECT_NE(noWorkspace.both().find("cannot read the workspace"), std::string::npos) << noWorkspace.both();
    write(dir / "w.orv", standardWorkspace());
    const RunResult noFolder = runTool({(dir / "w.orv").string(), (dir / "nofolder").string(), (dir / "o.csv").string()});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.both().find("not a folder"), std::string::npos) << noFolder.both();
}

}  // namespace
