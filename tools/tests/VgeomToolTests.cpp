// ctest-labels: booleans geometry
// ctest-tools: vgeom
// The vgeom developer tool: each operation on a small file, the engine order
// of union and decomposition, and its refusal of bad input.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = testsupport::toolPath("vgeom");

// Each test feeds JSON text to run() and checks the members of the parsed answer. The run() method
// also checks the exit code, so a call whose result is ignored is still a test of that code.
class VgeomTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    // Runs the tool on a file holding `input` and returns its output parsed
    // when it is expected to succeed.
    JSONValue run(const std::vector<std::string>& args, const std::string& input, int wantExit = 0) {
        // Each call uses the same file name, so an input lasts only until the next run() in the
        // test.
        const fs::path file = dir / "input.json";
        write(file, input);
        // The file goes right after the command and the options follow it: {"decompose",
        // "--engine", "raster"} becomes decompose, the path, --engine, raster. args must hold at
        // least the command, because its first element is read without a check.
        std::vector<std::string> full = {args[0], file.string()};
        full.insert(full.end(), args.begin() + 1, args.end());
        const testsupport::RunResult r = testsupport::run(kTool, full);
        EXPECT_EQ(r.exitCode, wantExit) << r.err;
        // Output is parsed only when success was both wanted and reached, so an error text never
        // gets to the JSON parser. The exit code check above does not stop the test, and the
        // caller then goes on with an empty value.
        if (wantExit != 0 || r.exitCode != 0) return {};
        return parseJSON(r.out);
    }
};

// Takes the pointer that member() returns. Null or a value that is no string gives "(none)", so a
// missing member shows up as a readable mismatch.
std::string str(const JSONValue* v) { return v && v->ifString() ? *v->ifString() : "(none)"; }
// A missing member, a value that is no array and an empty array all count as 0.
size_t count(const JSONValue* v) { return v && v->ifArray() ? v->ifArray()->size() : 0; }

// The ellipse's box runs from x 50 to 150 and from y 25 to 75, so its centre (100, 50) lies on the
// rectangle's right edge and exactly half of it sticks out.
const std::string kRectEllipse =
    R"([{"id":"a1","type":"rect","x":0,"y":0,"w":100,"h":100},{"id":"a2","type":"ellipse","x":50,"y":25,"w":100,"h":50}])";

TEST_F(VgeomTool, UnionTakesTheFirstEngineThatAnswers) {
    const JSONValue u = run({"union"}, kRectEllipse);
    EXPECT_EQ(str(u.member("result")), "committed");
    EXPECT_EQ(str(u.member("engine")), "rectellipse");
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(count(u.member("shapes")), 1u);
    const JSONValue& shape = (*u.member("shapes")->ifArray())[0];
    EXPECT_EQ(str(shape.member("type")), "bezier");
    // Committed by the document: the result has the next id of its counter.
    EXPECT_EQ(str(shape.member("id")), "a3");
    // Together the shapes cover about 11,963.5 square units. The tolerance of 1 below leaves room
    // for curves, which can only approximate an ellipse.
    EXPECT_EQ(count(shape.member("outline")), 1u);
    // The rectangle plus the ellipse's right half: 10,000 + π·50·25/2.
    EXPECT_NEAR(*shape.member("area")->ifNumber(), 10000 + 3.14159265358979 * 625, 1.0);

    const JSONValue d = run({"decompose", "--engine", "raster"}, kRectEllipse);
    EXPECT_EQ(str(d.member("engine")), "raster");
    // Two overlapping shapes split into three areas: the rectangle alone, the overlap and the
    // ellipse alone.
    EXPECT_EQ(count(d.member("shapes")), 3u);
}

TEST_F(VgeomTool, CommandOutcomes) {
    // An open path makes the pair ineligible. This is an outcome and not an error, since run()
    // still expects exit code 0 here and in the cases below.
    EXPECT_EQ(str(run({"union"}, R"([{"type":"rect","w":5,"h":5},{"type":"bezier","closed":false}])").member("result")),
              "ineligible");
    // A rectangle and a path far apart whose path has no segments: the exact
    // engine finds no outline and the pair goes no further.
    EXPECT_EQ(str(run({"union"}, R"([{"type":"rect","w":5,"h":5},{"type":"bezier","closed":true,"commands":[]}])")
                      .member("result")),
              "bezierPairFailed");
    // These unit squares share the strip from x 0.2 to 1, yet the expected answer is still that no
    // contour was found.
    EXPECT_EQ(str(run({"union"}, R"([{"type":"rect","w":1,"h":1},{"type":"rect","x":0.2,"w":1,"h":1}])").member("result")),
              "noContourFound");
}

TEST_F(VgeomTool, PolygonOperations) {
    const JSONValue i = run({"intersect"}, R"({"a":[[0,0],[2,0],[2,2],[0,2]],"b":[[1,1],[3,1],[3,3],[1,3]]})");
    // The pass is written as a JSON string. A number would come out of str() as "(none)".
    EXPECT_EQ(str(i.member("pass")), "1");
    ASSERT_EQ(count(i.member("polygons")), 1u);
    // Comparing the text pins the starting corner and the direction as well as the unit square
    // from (1,1) to (2,2).
    EXPECT_EQ(writeJSON((*i.member("polygons")->ifArray())[0]), "[[2,2],[1,2],[1,1],[2,1]]");

    const JSONValue c = run({"clip"}, R"({"a":[[0,0],[10,0],[10,10],[0,10]],"b":[[5,5],[15,5],[15,15],[5,15]]})");
    // Here the answer is one "polygon" and not a list, and it starts at the corner (5,5).
    EXPECT_EQ(writeJSON(*c.member("polygon")), "[[5,5],[10,5],[10,10],[5,10]]");

    // Under the even-odd rule the inner ring, from 3 to 6, lies inside two rings and so becomes a
    // hole in the single region.
    const JSONValue r = run({"regions"}, R"({"rings":[[[0,0],[10,0],[10,10],[0,10]],[[3,3],[6,3],[6,6],[3,6]]],"evenOdd":true})");
    ASSERT_EQ(count(r.member("regions")), 1u);
    const JSONValue& region = (*r.member("regions")->ifArray())[0];
    EXPECT_EQ(count(region.member("holes")), 1u);
    // The two rings have 4 + 4 = 8 corners, so the bridged outline has three more points than
    // that.
    EXPECT_EQ(count(region.member("bridged")), 11u);
}

TEST_F(VgeomTool, ShapeOperations) {
    const JSONValue b = run({"bounds"}, R"([{"id":"r","type":"rect","x":10,"y":20,"w":100,"h":50,"size":3},{"type":"text"}])");
    // The size of 3 widens the box by 2 on each side: x 10 to 110 becomes 8 to 112, and y 20 to 70
    // becomes 18 to 72. The text has no bounds but keeps its place in the list.
    EXPECT_EQ(writeJSON(*b.member("shapes")), R"([{"id":"r","bounds":[8,18,112,72]},{"id":null,"bounds":null}])");
    // Left, top, right and bottom are followed by the width 112 - 8 = 104 and the height 72 - 18 =
    // 54. The shape without bounds adds nothing.
    EXPECT_EQ(writeJSON(*b.member("combined")), "[8,18,112,72,104,54]");

    // One point list traces the outer ring of 100 by 60 and then the inner ring from (4,4) to
    // (96,56), which leaves a filled band 4 wide.
    const std::string frame =
        R"([{"id":"f","type":"polygon","closed":true,"fillColor":"#123456","points":[[0,0],[100,0],[100,60],[0,60],[0,0],[4,4],[4,56],[96,56],[96,4],[4,4]]}])";
    // The rectangle runs along the middle of the band, so it starts at 4 / 2 = 2 and measures 100
    // - 4 = 96 by 60 - 4 = 56. The band's fill becomes the line colour.
    EXPECT_EQ(writeJSON(*run({"rectify"}, frame).member("shapes")),
              R"([{"id":"f","rect":{"x":2,"y":2,"w":96,"h":56,"size":4,"color":"#123456","fillColor":"transparent"}}])");
    // With a tolerance of 5, more than the band's width of 4, the same frame is not recognised.
    // Its entry stays, with a null rect.
    EXPECT_EQ(writeJSON(*run({"rectify", "--tolerance", "5"}, frame).member("shapes")), R"([{"id":"f","rect":null}])");

    const JSONValue rep = run({"repair"}, R"([{"id":"p","type":"polygon","closed":true,"fillColor":"#ff0000","points":[[0,0],[40,0],[40,20],[0,20]]}])");
    EXPECT_EQ(*rep.member("changed")->ifNumber(), 1);
    EXPECT_EQ(str((*rep.member("annots")->ifArray())[0].member("type")), "rect");
    // The id filter names no shape in the list, so the same polygon is left alone.
    EXPECT_EQ(*run({"repair", "--ids", "q"}, R"([{"id":"p","type":"polygon","closed":true,"fillColor":"#ff0000","points":[[0,0],[40,0],[40,20],[0,20]]}])")
                   .member("changed")
                   ->ifNumber(),
              0);
}

// Exit code 1 stands for input that cannot be used, 2 for a wrong command or option.
TEST_F(VgeomTool, RefusesBadInput) {
    // The second point has only one coordinate.
    run({"intersect"}, R"({"a":[[0,0],[1]],"b":[]})", 1);
    run({"union"}, R"({"not":"a list"})", 1);
    run({"bounds"}, "[{\"type\":\"rect\",\"x\":\"wide\"}]", 1);
    // The shapes are the ones that work above, so only the engine's name can be the cause.
    run({"union", "--engine", "magic"}, kRectEllipse, 2);
    run({"spin"}, "[]", 2);
    run({"bounds"}, "not json", 1);
}

}  // namespace
