// ctest-labels: layoutops layout
// ctest-tools: layout-script
// The editor's pure helpers run by name through layout-script's eval
// operation: results as JSON lines, the page's own paper and print scale,
// identical bytes on a second run, and refusal of unknown helpers and bad
// arguments.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

// Feeds eval lines to layout-script against the bundled sample and compares what comes back on
// standard output. runScript writes the script into the fixture's directory and starts the tool
// with input, script and output paths; results then reduces the output to one JSON text per
// operation, in script order. The expected lists depend on that order, so a new eval line needs
// its result at the same position.
const fs::path kTool = testsupport::toolPath("layout-script");
const fs::path kSample = fs::path(ORV_SOURCE_DIR) / "samples" / "sample.orv";

class LayoutEditEvalTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    // Each call overwrites s.txt and names the same out.orv, so tests here compare printed output
    // and not saved files.
    testsupport::RunResult runScript(const std::string& script) {
        write(dir / "s.txt", script);
        return testsupport::run(kTool, {kSample.string(), (dir / "s.txt").string(), (dir / "out.orv").string()});
    }

    // Expects each line to be a JSON object with a result member. The value is written out again
    // by writeJSON, so expected strings must use that writer's form, such as a slash escaped as
    // \/.
    static std::vector<std::string> results(const std::string& out) {
        std::vector<std::string> v;
        size_t start = 0;
        while (start < out.size()) {
            const size_t end = out.find('\n', start);
            const JSONValue line = parseJSON(out.substr(start, end - start));
            v.push_back(writeJSON(*line.ifObject()->find("result")));
            start = end + 1;
        }
        return v;
    }
};

TEST_F(LayoutEditEvalTool, HelpersByName) {
    const std::string script =
        "eval snapToGrid 10 10 5 false\n"
        "eval sheetSize x800\n"
        "eval sheetSize page\n"
        "eval fitPrintScale page 1000 500\n"
        "eval defaultImageSize 1200 800 300 300\n"
        "eval cropClamp [90,0,20,0] 100 100\n"
        "eval placeOcrLine \"Hello か\" 0.5 0.25 0.2 0.1 100 200 400 200 true\n"
        "eval parseNumber \"12.5 mm\"\n"
        "eval compactString 1e19\n"
        "eval addRecentFile [\"/a\",\"/b\",\"/c\"] /c\n"
        "eval placeAnnotations [{\"type\":\"rect\",\"x\":10,\"y\":20,\"w\":840,\"h\":420,\"size\":3}] 100 50 [420,420] 1\n"
        "eval rulerLabel -0.0001 2\n"
        "eval lineSpacingField pt 0.5\n";
    const testsupport::RunResult r = runScript(script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Several values can be checked by hand. Grid step 5 becomes 5 * 96 / 25.4 = 18.897..., and 10
    // snaps up to it. Page width 794 over content width 1000 gives 79 percent. An image of 1200 x
    // 800 at 300 shrinks by 96 / 300 to 384 x 256. The OCR line lands at 100 + 0.5 * 400 = 300 and
    // 200 + 0.25 * 200 = 250. The 840 wide annotation fits 420 at half scale, which also halves
    // its size from 3 to 1.5.
    const std::vector<std::string> want{
        "[18.897637795275593,18.897637795275593]",
        "[800,1123]",
        "[794,1123]",
        "79",
        "[384,256]",
        "[90,0,6,0]",
        "[\"Hello か\",300,250,13]",
        "12.5",
        "\"1e+19\"",
        "[\"\\/c\",\"\\/a\",\"\\/b\"]",
        "[{\"type\":\"rect\",\"size\":1.5,\"x\":100,\"y\":50,\"w\":420,\"h\":210}]",
        "\"0\"",
        "1",
    };
    EXPECT_EQ(results(r.out), want);

    // Deterministic: a second run prints the same bytes.
    EXPECT_EQ(runScript(script).out, r.out);
}

TEST_F(LayoutEditEvalTool, ObjectFinderOnThePage) {
    const testsupport::RunResult r = runScript("eval findGroups null\neval findGroups [\"nothing\"]\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> got = results(r.out);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("\"key\":\"rect|"), std::string::npos) << got[0];
    // A name that matches nothing is a normal answer, an empty list, and the run still exits with
    // 0.
    EXPECT_EQ(got[1], "[]");
}

TEST_F(LayoutEditEvalTool, RefusesUnknownHelpersAndBadArguments) {
    // In turn: an unknown name, too few arguments, words where numbers belong, and no helper name
    // at all.
    for (const char* line : {"eval noSuchHelper 1\n", "eval snapToGrid 1 2\n", "eval snapToGrid a b 5 false\n", "eval\n"}) {
        const testsupport::RunResult r = runScript(line);
        EXPECT_EQ(r.exitCode, 2) << line;
        EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
    }
}

}  // namespace
