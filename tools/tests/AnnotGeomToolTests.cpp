// ctest-labels: annot
// ctest-tools: annot-geom
// Runs the annot-geom developer tool on rings written here.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = testsupport::toolPath("annot-geom");

class AnnotGeomTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }
};

TEST_F(AnnotGeomTool, TriangulatesEachRing) {
    write(dir / "rings.json",
          "[[[0,0],[1,0],[1,1],[0,1]], [[0,1],[1,1],[1,0],[0,0]], [[0,0],[1,1]], []]");
    const testsupport::RunResult r = testsupport::run(kTool, {"triangulate", (dir / "rings.json").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"ring\":0,\"triangles\":[[3,0,1],[1,2,3]],\"fan\":false}\n"
              "{\"ring\":1,\"triangles\":[[0,3,2],[2,1,0]],\"fan\":false}\n"
              "{\"ring\":2,\"triangles\":[],\"fan\":false}\n"
              "{\"ring\":3,\"triangles\":[],\"fan\":false}\n");
}

TEST_F(AnnotGeomTool, BadInputNamesTheFault) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{\"a\":1}", "the top level is not an array of rings"},
        {"[[[0,0],[1]]]", "point 1 of ring 0 is not [x, y]"},
        {"[5]", "ring 0 is not an array of points"},
        {"[[[0,0],[1,0],", "not JSON"},
    };
    for (const Case& c : cases) {
        write(dir / "bad.json", c.text);
        const testsupport::RunResult r = testsupport::run(kTool, {"triangulate", (dir / "bad.json").string()});
        EXPECT_EQ(r.exitCode, 1) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    const testsupport::RunResult missing = testsupport::run(kTool, {"triangulate", (dir / "none.json").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read the rings"), std::string::npos) << missing.err;
}

TEST_F(AnnotGeomTool, BadArgumentsShowTheUsage) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"triangulate"}, {"triangulate", "a", "b"}, {"unknown", "x"}}) {
        const testsupport::RunResult r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: annot-geom"), std::string::npos) << r.err;
    }
}

}  // namespace
