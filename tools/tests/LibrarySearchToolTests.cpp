// The tools that carry the layers' code start from any folder the user is in,
// whatever files lie there: the system's libraries come from the system's
// folders, never from the current one. Each tool is started with --version
// from a folder that holds unreadable files under the names of the libraries
// it needs; a tool that looked there first would stop in the loader.
// ctest-labels: tools
// ctest-tools: orv-convert statstable
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

TEST(LibrarySearchTool, ToolsIgnoreLibrariesInTheCurrentFolder) {
    testsupport::ScratchDir folder("libsearch");
    ASSERT_TRUE(folder.ok());
    for (const char* library : {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libpolyclipping.so.22"})
        folder.write(library, "not a library");
    for (const char* tool : {"orv-convert", "statstable"}) {
        const fs::path program = testsupport::toolPath(tool);
        ASSERT_TRUE(fs::exists(program)) << program << " is missing: build the " << tool << " target";
        const testsupport::RunResult r = testsupport::run(program, {"--version"}, {.workingDirectory = folder.path()});
        EXPECT_EQ(r.exitCode, 0) << tool << "\n" << r.both();
        EXPECT_EQ(r.out.rfind(std::string(tool) + " (Orvanta) ", 0), 0u) << tool << "\n" << r.both();
    }
}

}  // namespace
