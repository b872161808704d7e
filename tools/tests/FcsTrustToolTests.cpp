// ctest-labels: fcs-trust
// ctest-tools: fcsdump statstable
// The tools that read FCS files say on standard error what a file read all
// the same contradicts, and refuse a file whose events cannot be told: real
// instrument files, as written and with named byte edits.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
    EXPECT_EQ(countOf(dump.err, "warning: \"" + copy.string() + "\": "), 1u) << dump.err;
    EXPECT_NE(dump.err.find("HEADER 5555-6188, TEXT 6081-6188"), std::string::npos) << dump.err;
    EXPECT_EQ(dump.out.find("warning"), std::string::npos);  // the output stays the data

    const RunResult stats = statsOf("start.fcs");
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_EQ(countOf(stats.err, "warning: \"start.fcs\": "), 1u) << stats.err;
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
    EXPECT_TRUE(dump.err.empty()) << dump.err;
    EXPECT_NE(dump.out.find("name=Time\tlabel=Time\tbits=32"), std::string::npos) << dump.out;
}

}  // namespace
