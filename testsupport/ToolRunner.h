#pragma once
// Runs programs for tests: a developer tool from this build's bin folder, or
// an independent checker (qpdf, pngcheck, unzip, python3 …).
//
//   const auto r = testsupport::run(testsupport::toolPath("plotdump"), {"w.orv", "fcs"});
//   EXPECT_EQ(r.exitCode, 0) << r.err;
//
// run() starts the program directly, without a shell, so no argument can
// change what is run; standard output and standard error come back apart, so
// tests can compare the output of two runs byte for byte while diagnostics go
// elsewhere. runShell() is for command lines built from our own fixed text
// and scratch paths (each through shellQuoted()), never from test data.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct RunResult {
    int exitCode = -1;  // -1 when the program did not exit normally or could not be started
    std::string out;    // standard output
    std::string err;    // standard error

    // Standard output, then standard error: for a message that may be in either.
    std::string both() const { return out + err; }
};

struct RunOptions {
    std::filesystem::path workingDirectory;  // empty: the test's own
};

RunResult run(const std::filesystem::path& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

// A program found on PATH (findProgram) run as run() runs it; a result that
// never started (exit code -1) when there is no such program.
RunResult runOnPath(std::string_view program, const std::vector<std::string>& args);

// The path of a tool built into this build's bin folder.
std::filesystem::path toolPath(std::string_view name);

struct ShellRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs `/bin/sh -c command`.
ShellRun runShell(const std::string& command);

// The text in single quotes, as the shell reads it back unchanged.
std::string shellQuoted(const std::string& text);

}  // namespace testsupport
