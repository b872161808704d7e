// ctest-labels: fcs model
// ctest-tools: make-sample-fcs make-sample-workspace
// The bundled samples are exactly what our own writers make: running the
// sample makers again gives the files in samples/ byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the two sample makers into a scratch folder and compares what they write with the files
// under samples/, so a change in the writers' output has to come with regenerated samples. A last
// test checks how make-sample-fcs refuses bad arguments. The fixture adds no setup of its own, so
// each test first prepares it for the program it runs.
const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";

class MakeSamplesTool : public testsupport::ToolTestFixture {};

TEST_F(MakeSamplesTool, BundledFcsFilesAreWhatTheMakerWrites) {
    prepare(testsupport::toolPath("make-sample-fcs"));
    // A skip or fatal failure inside prepare() ends only that call, so the test has to return by
    // itself.
    if (IsSkipped() || HasFatalFailure()) return;
    const testsupport::RunResult r = testsupport::run(testsupport::toolPath("make-sample-fcs"), {dir.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"sample1.fcs", "sample2.fcs"}) {
        const auto made = base::readFile(dir / name);
        ASSERT_TRUE(made) << name;
        // Both sides are optionals. `made` holds a value by now, so a bundled file that cannot be
        // read compares unequal and fails here too.
        EXPECT_TRUE(made == base::readFile(kSamples / name)) << name << " differs from the bundled file";
    }
}

TEST_F(MakeSamplesTool, BundledWorkspaceIsWhatTheMakerWrites) {
    prepare(testsupport::toolPath("make-sample-workspace"));
    if (IsSkipped() || HasFatalFailure()) return;
    const testsupport::RunResult r =
        testsupport::run(testsupport::toolPath("make-sample-workspace"), {(dir / "sample.orv").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto made = base::readFile(dir / "sample.orv");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made == base::readFile(kSamples / "sample.orv")) << "sample.orv differs from the bundled file";
}

TEST_F(MakeSamplesTool, RefusesArgumentsItDoesNotKnow) {
    prepare(testsupport::toolPath("make-sample-fcs"));
    if (IsSkipped() || HasFatalFailure()) return;
    // `--fuzz-seeds` alone gets the usage text and not the unknown-switch message; exit code 2 is
    // the same for the three cases.
    for (const auto& args : {std::vector<std::string>{"-x"}, {"a", "b"}, {"--fuzz-seeds"}}) {
        const testsupport::RunResult r = testsupport::run(testsupport::toolPath("make-sample-fcs"), args);
        EXPECT_EQ(r.exitCode, 2) << args.front();
        // An unknown switch is named; other bad arguments get the usage.
        EXPECT_NE(r.err.find(args.front() == "-x" ? "unknown switch -x; try --help" : "usage: make-sample-fcs"),
                  std::string::npos)
            << r.err;
    }
}

}  // namespace
