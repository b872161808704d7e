// The include check over the layers (tools/layer-check.py): the tree as it
// stands has no include that points up the order, and on a small tree of
// its own the script tells upward includes from allowed ones.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"

namespace {

// Runs the script with python3 in child processes and judges it by exit code and printed text: 0
// for no upward include, 1 for at least one, 2 for a root that can't be read. The first test
// passes no root and so checks the real tree, while the table test builds a one-file tree per case
// and passes it with --root.
const std::string kScript = std::string(ORV_SOURCE_DIR) + "/tools/layer-check.py";

TEST(LayerCheck, TheTreeHasNoUpwardInclude) {
    const auto r = testsupport::runOnPath("python3", {kScript});
    // An exit code of -1 is taken as python3 not having started, so the test stops here instead of
    // blaming the tree.
    ASSERT_NE(r.exitCode, -1) << "python3 is missing";
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "0 upward includes\n");
}

struct Case {
    const char* file;     // the including file, relative to the tree
    const char* include;  // what it includes
    bool upward;
};

TEST(LayerCheck, TellsUpwardIncludesFromAllowedOnes) {
    // Import and export may not include each other, in either direction. Folder roles matter too:
    // tests/ may reach higher layers and fuzz/ may use testsupport, but bench/ gets no such pass
    // to analysis, and startup/main.cpp may include scenarios where startup/A.cpp may not.
    const std::vector<Case> cases = {
        {"VeziDova/text/A.cpp", "VeziDova/annot/B.h", true},
        {"VeziDova/text/A.cpp", "VeziDova/model/B.h", false},
        {"VeziDova/text/A.cpp", "VeziDova/text/B.h", false},
        {"VeziDova/import/pdf/A.cpp", "VeziDova/export/B.h", true},
        {"VeziDova/export/A.cpp", "VeziDova/import/svg/B.h", true},
        {"VeziDova/import/pdf/A.cpp", "VeziDova/import/svg/B.h", false},
        {"VeziDova/analysis/A.cpp", "VeziDova/export/B.h", false},
        {"VeziDova/codecs/A.cpp", "base/B.h", false},
        {"base/A.cpp", "VeziDova/model/B.h", true},
        {"VeziDova/layout/bench/A.cpp", "VeziDova/analysis/B.h", true},
        {"VeziDova/layout/fuzz/A.cpp", "testsupport/B.h", false},
        {"VeziDova/layout/A.cpp", "testsupport/B.h", true},
        {"VeziDova/text/tests/A.cpp", "VeziDova/analysis/B.h", false},
        {"renderer/A.cpp", "platform/B.h", true},
        {"OrvantaWinApp/startup/A.cpp", "OrvantaWinApp/scenarios/B.h", true},
        {"OrvantaWinApp/scenarios/A.cpp", "OrvantaWinApp/startup/B.h", false},
        {"OrvantaWinApp/startup/main.cpp", "OrvantaWinApp/scenarios/B.h", false},
        {"tools/A.cpp", "OrvantaWinApp/scenarios/B.h", false},
    };
    for (const Case& c : cases) {
        testsupport::ScratchDir dir("layer-check");
        dir.write(c.file, "#include <vector>\n#include \"" + std::string(c.include) + "\"\n");
        const auto r = testsupport::runOnPath("python3", {kScript, "--root", dir.path().string()});
        ASSERT_NE(r.exitCode, -1) << "python3 is missing";
        EXPECT_EQ(r.exitCode, c.upward ? 1 : 0) << c.file << " -> " << c.include << "\n" << r.out << r.err;
        if (c.upward) {
            EXPECT_NE(r.out.find(std::string(c.file) + ":2: includes " + c.include), std::string::npos) << r.out;
        }
    }
}

TEST(LayerCheck, RefusesAMissingRoot) {
    const auto r = testsupport::runOnPath("python3", {kScript, "--root", "/nonexistent/orv-tree"});
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
}

}  // namespace
