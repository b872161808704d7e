// ctest-labels: model
// ctest-tools: orv-roundtrip
// Runs the orv-roundtrip developer tool: the bundled sample workspace comes
// back byte for byte, and a workspace that does not load exits 1 naming the
// key path of the first error, without writing anything.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

// The tool's path is worked out once, and both the fixture's `SetUp` and the test bodies use it.
const fs::path kTool = testsupport::toolPath("orv-roundtrip");
const fs::path kSample = fs::path(ORV_SOURCE_DIR) / "samples" / "sample.orv";

class OrvRoundtripTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }
    // A file that cannot be read turns into the text `<no file>`, so a missing output shows up as
    // a readable mismatch instead of a crash on an empty optional. The callers assert exit code 0
    // first.
    std::string read(const fs::path& p) const { return base::readFile(p).value_or("<no file>"); }
};

TEST_F(OrvRoundtripTool, BundledSampleComesBackByteForByte) {
    const testsupport::RunResult first = testsupport::run(kTool, {kSample.string(), (dir / "a.orv").string()});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(first.err.empty()) << first.err;
    // The sample was written by the same writer, so nothing moves.
    EXPECT_EQ(read(dir / "a.orv"), read(kSample));
    // Three of these entries start with a label, and all four end in a line feed, which closes the
    // value: `version: 7` followed by another digit would not match.
    for (const char* line : {"version: 7\n", "layouts: 1\n", "samples with analysis data: 2\n",
                             "    g2 poly \"CD3+ CD4+\" under g1\n"}) {
        EXPECT_NE(first.out.find(line), std::string::npos) << line << "\n" << first.out;
    }
    // The expected byte count is the sample's own size, because the output has just been compared
    // equal to it. A new sample needs no new number here.
    EXPECT_NE(first.out.find("saved " + std::to_string(read(kSample).size()) + " bytes to " + (dir / "a.orv").string()),
              std::string::npos)
        << first.out;

    // The output goes through the tool a second time, so what it writes must also be something it
    // can load and reproduce.
    const testsupport::RunResult second = testsupport::run(kTool, {(dir / "a.orv").string(), (dir / "b.orv").string()});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(read(dir / "b.orv"), read(dir / "a.orv"));
}

TEST_F(OrvRoundtripTool, AWorkspaceThatDoesNotLoadNamesTheKeyPath) {
    struct Case {
        const char* workspace;
        const char* keyPath;
        const char* reason;
    };
    // Array positions in a key path count from zero: in the second case the first layout is an
    // empty object and loads, so the error is named at `layouts[1]`. The last case breaks off
    // after a key, and the path still names that key.
    const Case cases[] = {
        {"{\"layouts\":[{\"items\":[{\"x\":\"a\"}]}]}", "layouts[0].items[0].x", "expected a number"},
        {"{\"layouts\":[{},{\"name\":7}]}", "layouts[1].name", "expected a string"},
        {"{\"version\":\"7\"}", "version", "expected an integer"},
        {"[1]", "(top level)", "expected an object"},
        {"not JSON", "(top level)", "not valid JSON"},
        {"{\"layouts\":", "layouts", "not valid JSON"},
    };
    for (const Case& c : cases) {
        write(dir / "in.orv", c.workspace);
        const testsupport::RunResult r =
            testsupport::run(kTool, {(dir / "in.orv").string(), (dir / "out.orv").string()});
        EXPECT_EQ(r.exitCode, 1) << c.workspace;
        EXPECT_NE(r.err.find("does not load"), std::string::npos) << c.workspace << "\n" << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.workspace << "\n" << r.err;
        // The line feed after the path makes the match exact at its end, so `layouts` cannot be
        // satisfied by a longer path such as `layouts[1].name`.
        EXPECT_NE(r.err.find(std::string("key path: ") + c.keyPath + "\n"), std::string::npos)
            << c.workspace << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << c.workspace;
        // The folder is shared by all cases and `out.orv` is not removed between them, so a file
        // written by one case would also fail the later ones.
        EXPECT_FALSE(fs::exists(dir / "out.orv")) << c.workspace;
    }
}

TEST_F(OrvRoundtripTool, BadArgumentsAndUnreadableOrUnwritablePaths) {
    // None, one and three arguments surround the two the tool takes. Wrong usage ends with 2,
    // while paths that cannot be read or written end with 1.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {kSample.string()}, {kSample.string(), "a", "b"}}) {
        const testsupport::RunResult r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 2) << args.size();
        EXPECT_NE(r.err.find("usage: orv-roundtrip IN OUT"), std::string::npos) << r.err;
    }
    const testsupport::RunResult missing =
        testsupport::run(kTool, {(dir / "none.orv").string(), (dir / "o.orv").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("orv-roundtrip: "), std::string::npos) << missing.err;
    const testsupport::RunResult noFolder =
        testsupport::run(kTool, {kSample.string(), (dir / "no-folder" / "o.orv").string()});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.err.find("orv-roundtrip: "), std::string::npos) << noFolder.err;
    // The tool must not create the output's parent folder to make the write succeed.
    EXPECT_FALSE(fs::exists(dir / "no-folder"));
}

}  // namespace
