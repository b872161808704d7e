#pragma once
// What a test does when something it needs from the machine is missing: a
// checker program (qpdf, pngcheck, unzip, cjpeg, fontTools), a system font,
// language data or colour profiles, the real-world test files, a built tool.
//
// On a developer's partial machine such a test skips and says what is
// missing. Under the README's test command (tools/test.sh sets
// ORV_STRICT_TESTS=1) the same test fails with the same words, so a green
// run means that every check ran.
//
//   ORV_REQUIRE(testsupport::haveProgram("qpdf"), "qpdf is not installed");
//   ORV_REQUIRE_PROGRAM("qpdf");
//
// Both return from the function they are written in, as GTEST_SKIP does:
// use them in a test body or SetUp.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// True when ORV_STRICT_TESTS is set to anything but "" or "0".
bool strictTests();

// Whether an executable of this name is on PATH (looked up here, without a
// shell).
bool haveProgram(std::string_view name);

// The folder of real-world test files the build was configured with
// (ORV_TESTDATA_DIR).
std::filesystem::path testDataDir();

// The text a missing requirement is reported with.
std::string missingReport(std::string_view missing);

}  // namespace testsupport

#define ORV_REQUIRE(condition, missing)                                                   \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            const std::string orvMissingReport_ = ::testsupport::missingReport(missing);  \
            if (::testsupport::strictTests()) {                                           \
                GTEST_FAIL() << orvMissingReport_;                                        \
            } else {                                                                      \
                GTEST_SKIP() << orvMissingReport_;                                        \
            }                                                                             \
        }                                                                                 \
    } while (0)

#define ORV_REQUIRE_PROGRAM(name) \
    ORV_REQUIRE(::testsupport::haveProgram(name), std::string(name) + " is not installed (tools/setup.sh installs it)")
