#pragma once
// A test fixture for running a developer tool: prepare(tool) stops the test
// when the tool is not built (a skip on a partial machine, a failure in
// strict runs) and gives the test a scratch folder `dir` of its own, removed
// afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "testsupport/ScratchDir.h"

namespace testsupport {

class ToolTestFixture : public ::testing::Test {
protected:
    // When the tool is missing the test's body does not run; SetUp code
    // after this call checks IsSkipped() || HasFatalFailure() first.
    void prepare(const std::filesystem::path& tool);

    static void write(const std::filesystem::path& path, std::string_view bytes);

    std::filesystem::path dir;

private:
    std::optional<ScratchDir> scratch_;
};

}  // namespace testsupport
