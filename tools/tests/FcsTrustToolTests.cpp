// ctest-labels: fcs-trust
// ctest-tools: fcsdump statstable
// The tools that read FCS files say on standard error what a file read all
// the same contradicts, and refuse a file whose events cannot be told: real
// instrument files, as written and with named byte edits. statstable also
// computes the populations of gates whose parents loop (and says which),
// shows "-" for the value statistics of an empty population, and refuses a
// workspace whose gates are beyond the decoding limits.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

using testsupport::RunResult;

const fs::path kFcsDump = testsupport::toolPath("fcsdump");
const fs::path kStatsTable = testsupport::toolPath("statstable");

fs::path realFile(const char* name) { return testsupport::testDataDir() / "fcs" / name; }

#define REQUIRE_REAL(name)                                                                         \
    ORV_REQUIRE(fs::exists(realFile(name)), "test data " + realFile(name).string() +               \
                                                " is missing (real-world files: ../shared/testdata " \
                                                "beside the clone, or -DORV_TESTDATA_DIR)")

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class FcsTrustTools : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kFcsDump);
        if (IsSkipped() || HasFatalFailure()) return;
        prepare(kStatsTable);
    }

    // A copy of a real file with one text replaced by another of its length.
    fs::path damaged(const char* name, const std::string& from, const std::string& to) {
        std::string bytes = base::readFile(realFile(name), uint64_t{1} << 30).value();
        const size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) bytes.replace(at, from.size(), to);
        const fs::path path = dir / "fcs" / name;
        fs::create_directories(path.parent_path());
        write(path, bytes);
        return path;
    }

    // statstable over one sample with no gates.
    RunResult statsOf(const std::string& name) {
        write(dir / "w.orv", "{\"fileNames\":[\"" + name + "\"],\"files\":{}}");
        return testsupport::run(kStatsTable, {(dir / "w.orv").string(), (dir / "fcs").string(),
                                              (dir / "out.csv").string()});
    }
};

TEST_F(FcsTrustTools, AFileReadWithAWarningSaysSoOnStandardError) {
    REQUIRE_REAL("data_start_offset_discrepancy_example.fcs");
    const fs::path copy = dir / "fcs" / "start.fcs";
    fs::create_directories(copy.parent_path());
    fs::copy_file(realFile("data_start_offset_discrepancy_example.fcs"), copy);

    const RunResult dump = testsupport::run(kFcsDump, {copy.string(), "2"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // Its SPILL's detector that no channel is, its HEADER's DATA offsets,
    // and the 74 bytes after DATA.
    EXPECT_EQ(countOf(dump.err, "warning: \"" + copy.string() + "\": "), 3u) << dump.err;
    EXPECT_NE(dump.err.find("'xxxxxxxxxxxxxxxxxxxxxxxxxxxx'"), std::string::npos) << dump.err;
    EXPECT_NE(dump.err.find("HEADER 5555-6188, TEXT 6081-6188"), std::string::npos) << dump.err;
    EXPECT_EQ(dump.out.find("warning"), std::string::npos);  // the output stays the data

    const RunResult stats = statsOf("start.fcs");
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_EQ(countOf(stats.err, "warning: \"start.fcs\": "), 3u) << stats.err;
    EXPECT_NE(stats.err.find("HEADER 5555-6188, TEXT 6081-6188"), std::string::npos) << stats.err;
    EXPECT_EQ(base::readFile(dir / "out.csv").value_or(""), "\xEF\xBB\xBF\"Sample\",\"ungated\"\n\"start.fcs\",\"2\"");
}

// $TOT damaged into a text: once read as 0 events without a word.
TEST_F(FcsTrustTools, AFileWhoseEventsCannotBeToldIsRefused) {
    REQUIRE_REAL("3FITC_4PE_004.fcs");
    const fs::path copy = damaged("3FITC_4PE_004.fcs", "$TOT/94569/", "$TOT/x0000/");
    const RunResult dump = testsupport::run(kFcsDump, {copy.string()});
    EXPECT_EQ(dump.exitCode, 1);
    EXPECT_NE(dump.err.find("$TOT"), std::string::npos) << dump.err;
    EXPECT_NE(dump.err.find("x0000"), std::string::npos) << dump.err;
    EXPECT_TRUE(dump.out.empty());

    const RunResult stats = statsOf("3FITC_4PE_004.fcs");
    EXPECT_EQ(stats.exitCode, 1);
    EXPECT_NE(stats.err.find("3FITC_4PE_004.fcs"), std::string::npos) << stats.err;
}

TEST_F(FcsTrustTools, MixedWidthsAndTheOriginalsEventsWithoutAWord) {
    REQUIRE_REAL("variable_int_example.fcs");
    const fs::path copy = dir / "fcs" / "v.fcs";
    fs::create_directories(copy.parent_path());
    fs::copy_file(realFile("variable_int_example.fcs"), copy);
    const RunResult dump = testsupport::run(kFcsDump, {copy.string(), "2"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // Only its spillover's third detector, which no channel is, is named.
    EXPECT_EQ(countOf(dump.err, "warning: "), 1u) << dump.err;
    EXPECT_NE(dump.err.find("'xxxxxxxxxxxxxxxxxxxxxxxxxxxx'"), std::string::npos) << dump.err;
    EXPECT_NE(dump.out.find("name=Time\tlabel=Time\tbits=32"), std::string::npos) << dump.out;
}

// Five events of (FSC-A, FL1-A): 10 … 50 and 100 … 500.
std::string fiveEvents() {
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "FL1-A"}};
    f.values = {10, 100, 20, 200, 30, 300, 40, 400, 50, 500};
    return SyntheticFCSWriter::write(f);
}

std::string rangeGate(const std::string& id, const std::string& parent, double lo, double hi,
                      const std::string& name) {
    std::string g = "\"" + id + "\":{\"id\":\"" + id + "\",\"type\":\"range\",\"xChan\":0,\"geom\":{\"x0\":" +
                    std::to_string(lo) + ",\"x1\":" + std::to_string(hi) + "},\"name\":\"" + name + "\"";
    if (!parent.empty()) g += ",\"parentId\":\"" + parent + "\"";
    return g + "}";
}

class StatsTableTrust : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kStatsTable);
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(dir / "fcs");
        write(dir / "fcs" / "s1.fcs", fiveEvents());
    }
    RunResult run(const std::string& gates, const std::string& order, const std::string& kind = "count") {
        write(dir / "w.orv", "{\"fileNames\":[\"s1.fcs\"],\"files\":{\"s1.fcs\":{\"gates\":{" + gates +
                                 "},\"gateOrder\":[" + order + "]}}}");
        return testsupport::run(kStatsTable,
                                {(dir / "w.orv").string(), (dir / "fcs").string(), (dir / "out.csv").string(), kind});
    }
    std::string csv() const { return base::readFile(dir / "out.csv").value_or("<no file>"); }
};

// Once, a gate that was its own parent left only "ungated", without a word.
TEST_F(StatsTableTrust, GatesWhoseParentsLoopAreComputedAndNamed) {
    const RunResult r = run(rangeGate("g1", "g1", 15, 45, "Cells") + "," + rangeGate("g2", "g1", 25, 100, "Big"),
                            "\"g1\",\"g2\"");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(csv(), "\xEF\xBB\xBF\"Sample\",\"ungated\",\"Cells\",\"Big\"\n\"s1.fcs\",\"5\",\"3\",\"2\"");
    EXPECT_NE(r.err.find("warning: \"s1.fcs\": gate \"Cells\" (g1) is its own ancestor through its parents; it now "
                         "applies to all events of the sample"),
              std::string::npos)
        << r.err;
}

// Once, the median of no events was written as 0.
TEST_F(StatsTableTrust, AnEmptyPopulationHasNoValueStatisticsButACountOfZero) {
    const std::string gates = rangeGate("g1", "", 1000, 2000, "None") + "," + rangeGate("g2", "", 15, 45, "Cells");
    // Cells holds FSC-A 20, 30 and 40.
    const std::pair<const char*, const char*> kinds[] = {{"median", "30.0"}, {"mean", "30.0"}, {"geomean", "28.8"},
                                                         {"sd", "10.0"},     {"cv", "33.3"},   {"mode", "20.0"}};
    for (const auto& [kind, cells] : kinds) {
        const RunResult r = run(gates, "\"g1\",\"g2\"", kind);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string table = csv();
        EXPECT_EQ(table.substr(table.rfind('\n') + 1), std::string("\"s1.fcs\",\"-\",\"-\",\"") + cells + "\"")
            << kind;
    }
    const RunResult count = run(gates, "\"g1\",\"g2\"");
    ASSERT_EQ(count.exitCode, 0) << count.err;
    EXPECT_EQ(csv(), "\xEF\xBB\xBF\"Sample\",\"ungated\",\"None\",\"Cells\"\n\"s1.fcs\",\"5\",\"0\",\"3\"");
}

TEST_F(StatsTableTrust, AWorkspaceBeyondTheDecodingLimitsIsRefusedNamingTheGate) {
    std::string poly = "[";
    for (int i = 0; i <= 100000; ++i) poly += std::string(i ? "," : "") + "[" + std::to_string(i % 97) + ",1]";
    poly += "]";
    const RunResult r = run("\"g1\":{\"id\":\"g1\",\"type\":\"poly\",\"xChan\":0,\"yChan\":1,\"name\":\"Big\","
                            "\"geom\":{\"poly\":" + poly + "}}",
                            "\"g1\"");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("files.s1.fcs.gates.g1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("100001"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.csv"));
}

}  // namespace
