// ctest-labels: shell
// ctest-tools: orvanta annot-geom emf-fixture fcs-fixture fcsdump fj-import fontprobe imgdecode layout-script make-sample-fcs make-sample-workspace orv-analysis orv-convert orv-roundtrip orv-shapes pdf-fixture pdfimport plotdump pptximport render-demo statstable study-bench uitest-check vgeom wintrace writers-demo xshot
// Every program a person runs answers as command-line programs do: --help
// prints the usage on standard output and ends with 0, --version the
// program's name and version, an unknown switch is named in one line on
// standard error with exit code 2, and none of them writes a file it was
// not asked for or touches the window's settings meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// What a person runs, and the usage errors' exit code when called bare.
struct Program {
    const char* name;
    bool runsBare;  // without arguments it does its work (writes the samples, runs the study, opens the window)
};

const Program kPrograms[] = {
    {"orvanta", true},           {"annot-geom", false},   {"emf-fixture", false},   {"fcs-fixture", false},
    {"fcsdump", false},          {"fj-import", false},    {"fontprobe", false},     {"imgdecode", false},
    {"layout-script", false},    {"make-sample-fcs", true}, {"make-sample-workspace", false},
    {"orv-analysis", false},     {"orv-convert", false},  {"orv-roundtrip", false}, {"orv-shapes", false},
    {"pdf-fixture", false},      {"pdfimport", false},    {"plotdump", false},      {"pptximport", false},
    {"render-demo", false},      {"statstable", false},   {"study-bench", true},    {"uitest-check", false},
    {"vgeom", false},            {"wintrace", false},     {"writers-demo", false},  {"xshot", false},
};

class ProgramCommandLines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.ok());
        fs::create_directories(work_ / "run");
        ::setenv("XDG_DATA_HOME", (work_ / "data").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    testsupport::RunResult run(const char* program, const std::vector<std::string>& args) {
        return testsupport::run(testsupport::toolPath(program), args, {.workingDirectory = work_ / "run"});
    }

    // Nothing was written where the program ran, nor into the per-user folder.
    void expectNothingWritten(const std::string& what) {
        EXPECT_TRUE(fs::is_empty(work_ / "run")) << what << ": " << fs::directory_iterator(work_ / "run")->path();
        EXPECT_FALSE(fs::exists(work_ / "data")) << what << ": the per-user folder was made";
        std::error_code ec;
        fs::remove_all(work_ / "run", ec);
        fs::remove_all(work_ / "data", ec);
        fs::create_directories(work_ / "run");
    }

    testsupport::ScratchDir work_{"cli"};
};

TEST_F(ProgramCommandLines, HelpAndVersionAnswerOnStandardOutput) {
    for (const Program& p : kPrograms) {
        for (const char* help : {"--help", "-h"}) {
            const auto r = run(p.name, {help});
            EXPECT_EQ(r.exitCode, 0) << p.name << " " << help << "\n" << r.both();
            EXPECT_EQ(r.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << p.name << " " << help << "\n" << r.out;
            EXPECT_EQ(r.out.back(), '\n') << p.name;
            EXPECT_EQ(r.err, "") << p.name << " " << help;
            expectNothingWritten(std::string(p.name) + " " + help);
        }
        const auto v = run(p.name, {"--version"});
        EXPECT_EQ(v.exitCode, 0) << p.name << "\n" << v.both();
        EXPECT_EQ(v.out, std::string(p.name) + " (Orvanta) " + std::string(base::cli::version()) + "\n");
        EXPECT_EQ(v.err, "") << p.name;
        expectNothingWritten(std::string(p.name) + " --version");
    }
    EXPECT_EQ(base::cli::version(), "1.0");
}

// Where the program would take the argument for a file name, an output
// folder or a subcommand, a switch it does not know is refused before any
// work: "--help" itself once was made into a file by two of them.
TEST_F(ProgramCommandLines, AnUnknownSwitchIsNamedWithExitCodeTwo) {
    for (const Program& p : kPrograms) {
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"--no-such-switch"}, {"-v"}, {"x.orv", "--no-such-switch"}}) {
            const std::string bad = args.back() == "-v" ? "-v" : "--no-such-switch";
            if (bad == "-v" && std::string(p.name) == "orv-convert") continue;  // its verbose switch
            // What follows xshot's command is a window title or a key name.
            if (args.size() == 2 && std::string(p.name) == "xshot") continue;
            const auto r = run(p.name, args);
            EXPECT_EQ(r.exitCode, 2) << p.name << " " << bad << "\n" << r.both();
            EXPECT_EQ(r.err, std::string(p.name) + ": unknown switch " + bad + "; try --help\n") << p.name;
            EXPECT_EQ(r.out, "") << p.name << " " << bad;
            expectNothingWritten(std::string(p.name) + " " + bad);
        }
    }
}

// Without the arguments it needs, a program prints its usage on standard
// error and ends with 2.
TEST_F(ProgramCommandLines, MissingArgumentsGiveTheUsageOnStandardError) {
    for (const Program& p : kPrograms) {
        if (p.runsBare) continue;
        const auto r = run(p.name, {});
        EXPECT_EQ(r.exitCode, 2) << p.name << "\n" << r.both();
        EXPECT_EQ(r.out, "") << p.name;
        EXPECT_NE(r.err.find(std::string("usage: ") + p.name), std::string::npos) << p.name << "\n" << r.err;
        expectNothingWritten(std::string(p.name) + " without arguments");
    }
}

// The list above is every program of the build that is not a test or a
// benchmark, so that a new tool is held to the same rules.
TEST_F(ProgramCommandLines, EveryProgramOfTheBuildIsListed) {
    std::set<std::string> listed;
    for (const Program& p : kPrograms) listed.insert(p.name);
    const fs::path bin = testsupport::toolPath("orvanta").parent_path();
    for (const fs::directory_entry& e : fs::directory_iterator(bin)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.ends_with("Tests") || name.ends_with("Bench") || name.ends_with(".so") ||
            name.find('.') != std::string::npos)
            continue;
        if ((e.status().permissions() & fs::perms::owner_exec) == fs::perms::none) continue;
        EXPECT_TRUE(listed.contains(name)) << name << " is not held to the command-line rules";
    }
}

}  // namespace
