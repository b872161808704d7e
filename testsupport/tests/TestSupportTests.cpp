// The test support every layer's tests lean on: a missing requirement skips
// or fails by the environment, programs run without a shell with their
// output and errors apart, and scratch folders leave nothing behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/VirtualXServer.h"

namespace fs = std::filesystem;

namespace {

// Run as a child of the test below (ORV_STRICT_PROBE set): a requirement that
// is never met.
TEST(StrictTests, MissingRequirementSkipsOrFailsByTheEnvironment) {
    if (std::getenv("ORV_STRICT_PROBE")) {
        ORV_REQUIRE(false, "the probe's requirement is missing");
        return;
    }
    struct Case {
        const char* strict;  // ORV_STRICT_TESTS, or nullptr for unset
        int exitCode;
        const char* verdict;
    };
    const Case cases[] = {{"1", 1, "[  FAILED  ]"}, {"yes", 1, "[  FAILED  ]"},
                          {"0", 0, "[  SKIPPED ]"}, {"", 0, "[  SKIPPED ]"}, {nullptr, 0, "[  SKIPPED ]"}};
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const Case& c : cases) {
        const std::string env = c.strict ? "ORV_STRICT_TESTS=" + testsupport::shellQuoted(c.strict) : "";
        const testsupport::ShellRun r = testsupport::runShell(
            "unset ORV_STRICT_TESTS; " + env + " ORV_STRICT_PROBE=1 " + testsupport::shellQuoted(self) +
            " --gtest_filter=StrictTests.MissingRequirementSkipsOrFailsByTheEnvironment");
        const std::string label = c.strict ? c.strict : "(unset)";
        EXPECT_EQ(r.exitCode, c.exitCode) << label << "\n" << r.output;
        EXPECT_NE(r.output.find(c.verdict), std::string::npos) << label << "\n" << r.output;
        EXPECT_NE(r.output.find("the probe's requirement is missing"), std::string::npos) << label << "\n" << r.output;
    }
}

TEST(StrictTests, ProgramsAreFoundOnThePathOnly) {
    EXPECT_TRUE(testsupport::haveProgram("sh"));
    EXPECT_FALSE(testsupport::haveProgram("orv-no-such-program"));
    EXPECT_FALSE(testsupport::haveProgram("/bin/sh"));  // a path, not a name
    EXPECT_FALSE(testsupport::haveProgram(""));
}

TEST(ToolRunner, OutputAndErrorsComeBackApartAndArgumentsVerbatim) {
    const std::vector<std::string> args = {"-c", "printf '%s|' \"$@\"; printf 'problem' >&2; exit 3", "sh",
                                           "a b", "'; touch x; '", "$HOME", ""};
    const testsupport::RunResult r = testsupport::run("/bin/sh", args);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "a b|'; touch x; '|$HOME||");
    EXPECT_EQ(r.err, "problem");

    EXPECT_EQ(testsupport::run("/nonexistent/orv-tool", {}).exitCode, -1);
    EXPECT_EQ(testsupport::run("/bin/sh", {"-c", "kill -9 $$"}).exitCode, -1);
}

TEST(ToolRunner, BothStreamsMayBeLargeAndTheFolderIsTheOneAsked) {
    const testsupport::RunResult big =
        testsupport::run("/bin/sh", {"-c", "head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero"});
    EXPECT_EQ(big.exitCode, 0);
    EXPECT_EQ(big.err.size(), 3000000u);
    EXPECT_EQ(big.out.size(), 2000000u);

    testsupport::ScratchDir dir("runner");
    const testsupport::RunResult pwd = testsupport::run("/bin/pwd", {}, {.workingDirectory = dir.path()});
    EXPECT_EQ(pwd.out, dir.path().string() + "\n");
}

TEST(ToolRunner, ShellRunsMergeStreamsAndQuotingRoundTrips) {
    const std::string text = "it's $HOME `x` \"y\" \\";
    const testsupport::ShellRun r =
        testsupport::runShell("printf %s " + testsupport::shellQuoted(text) + "; printf '!' >&2; exit 4");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.output, text + "!");
}

// A desktop program that is not installed is never ok and says so (the
// window tests fail on it rather than run without a window manager); one
// that is runs until the object goes.
TEST(DesktopProgram, AMissingOneIsNotOkAndOneThatEndsIsNoLongerRunning) {
    testsupport::ScratchDir dir("desktop-program");
    ASSERT_TRUE(dir.ok());
    testsupport::DesktopProgram missing(":0", {"orv-no-such-window-manager"}, dir / "missing.log");
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.running());
    EXPECT_NE(missing.error().find("orv-no-such-window-manager is not installed"), std::string::npos) << missing.error();

    testsupport::DesktopProgram quick(":0", {"true"}, dir / "true.log");
    ASSERT_TRUE(quick.ok()) << quick.error();
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = !quick.running();
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "a program that ended still counts as running";

    testsupport::DesktopProgram lasting(":0", {"sleep", "30"}, dir / "sleep.log");
    ASSERT_TRUE(lasting.ok()) << lasting.error();
    EXPECT_TRUE(lasting.running());
}

TEST(ScratchDir, WritesWhereAskedAndLeavesNothingBehind) {
    fs::path kept;
    {
        testsupport::ScratchDir a("scratch"), b("scratch");
        ASSERT_TRUE(a.ok());
        EXPECT_NE(a.path(), b.path());
        const fs::path file = a.write("sub/deeper/f.bin", std::string_view("x\0y", 3));
        EXPECT_EQ(file, a / "sub/deeper/f.bin");
        EXPECT_EQ(base::readFile(file), std::optional<std::string>(std::string("x\0y", 3)));
        // A folder a test made read-only and unreadable still goes.
        ASSERT_EQ(::chmod((a / "sub").c_str(), 0), 0);
        kept = a.path();
    }
    EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
