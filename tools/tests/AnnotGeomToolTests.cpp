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

// Starts annot-geom as a separate process on input files written into the test's own folder, then
// checks its exit code and the exact text of its two output streams. The triangulate tests feed it
// bare rings of points, while the summary, tessellate and hit tests share one small workspace
// whose coordinates are worked into their expected numbers. Exit code 1 stands for input or values
// the tool cannot use, and 2 for a command line of the wrong shape. Output that spans several
// objects is cut into lines first, so that a test can look at one object at a time.
const fs::path kTool = testsupport::toolPath("annot-geom");

class AnnotGeomTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    // Two pages. The first: a filled rectangle with a glow, an unfilled one
    // below it (z 1) reaching under its right half, and a line; the second:
    // a filled ellipse.
    fs::path workspace() {
        // The file is written anew on each call and its path returned. The tests below hold
        // literal boxes, hits and counts taken from these coordinates, so moving or resizing an
        // object here means working those out again.
        const fs::path ws = dir / "page.orv";
        write(ws, R"({"version":1,"activeLayout":0,"layouts":[
            {"id":"lay1","paper":"794x1123","annots":[
              {"id":"r1","type":"rect","x":0,"y":0,"w":100,"h":50,"size":6,"color":"#0000ff",
               "fillColor":"#00ff00","gloss":{"color":"#ff0000","sizePt":3,"opacity":100}},
              {"id":"r2","type":"rect","x":50,"y":0,"w":100,"h":50,"size":3,"color":"#000000","z":1},
              {"id":"l1","type":"line","x":0,"y":200,"x2":100,"y2":200,"size":3,"color":"#000000"}]},
            {"id":"lay2","annots":[
              {"id":"e1","type":"ellipse","x":1000,"y":0,"w":40,"h":20,"fillColor":"#ffffff"}]}]})");
        return ws;
    }

    // Only text that ends in a newline becomes an entry: "a\nb" gives just "a", and empty output
    // gives no entries. A last line printed without its newline therefore shows up as a wrong
    // count in the size checks.
    std::vector<std::string> lines(const std::string& out) {
        std::vector<std::string> result;
        size_t start = 0;
        for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
            result.push_back(out.substr(start, nl - start));
        return result;
    }
};

// Rings 0 and 1 are the same unit square walked in opposite directions. The indices differ, but
// they name the same corners in the same turn: [3,0,1] of ring 0 and [0,3,2] of ring 1 are both
// (0,1), (0,0), (1,0). The rings of two points and of none still get their line, with an empty
// list, so the output stays in step with the input.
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
    // Positions in the messages count from 0: in the second row the first point is good and the
    // short one is point 1 of ring 0. The last row is JSON cut off in the middle.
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
        // Standard output has to stay empty, so that a caller reading it never takes part of a
        // result for a whole one.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // No test writes none.json, so this is the path of a file that does not exist, which ends with
    // 1 like bad content and not with 2 like bad usage.
    const testsupport::RunResult missing = testsupport::run(kTool, {"triangulate", (dir / "none.json").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read the rings"), std::string::npos) << missing.err;
}

TEST_F(AnnotGeomTool, BadArgumentsShowTheUsage) {
    // In turn: no command at all, a command without its file, one argument too many, and a command
    // the tool does not know.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"triangulate"}, {"triangulate", "a", "b"}, {"unknown", "x"}}) {
        const testsupport::RunResult r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: annot-geom"), std::string::npos) << r.err;
    }
}

// The workspace has activeLayout 0 and no layout is asked for, so the ellipse of the second page
// must not appear: three objects, three lines.
TEST_F(AnnotGeomTool, SummaryOfTheActivePage) {
    const testsupport::RunResult r = testsupport::run(kTool, {"summary", workspace().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 3u) << r.out;
    // Drawing order: r2 (z 1) first. Its centre lies on r1's filled edge,
    // and r1 is on top.
    EXPECT_EQ(out[0].rfind("{\"id\":\"r2\",\"type\":\"rect\",\"bounds\":[48,-2,152,52],\"triangles\":", 0), 0u)
        << out[0];
    // The centre of r2 is (50 + 100 / 2, 0 + 50 / 2) = (100, 25), and x = 100 is the right edge of
    // r1. The closing brace in the pattern also pins centreHits as the last field.
    EXPECT_NE(out[0].find("\"centreHits\":\"r1\"}"), std::string::npos) << out[0];
    // Comparing rfind(text, 0) with 0 asks whether the line starts with the text. The prefixes
    // stop at or before the triangle count, which leaves the number of triangles free to change.
    EXPECT_EQ(out[1].rfind("{\"id\":\"r1\",\"type\":\"rect\",\"bounds\":[-4,-4,104,54],", 0), 0u) << out[1];
    EXPECT_NE(out[1].find("\"centreHits\":\"r1\"}"), std::string::npos) << out[1];
    EXPECT_EQ(out[2].rfind("{\"id\":\"l1\",\"type\":\"line\",\"bounds\":[0,200,100,200],", 0), 0u) << out[2];
    EXPECT_NE(out[2].find("\"centreHits\":\"l1\"}"), std::string::npos) << out[2];
    // The line's box has no height, from y 200 to 200, yet the line must still yield triangles to
    // be drawn.
    EXPECT_EQ(out[2].find("\"triangles\":0"), std::string::npos) << out[2];
}

TEST_F(AnnotGeomTool, TessellateListsTrianglesGlowFirst) {
    const testsupport::RunResult r = testsupport::run(kTool, {"tessellate", workspace().string(), "--zoom", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    // One line for each of the three objects in drawing order, then one for the page. That puts r1
    // at index 1, after r2.
    ASSERT_EQ(out.size(), 4u) << r.out;
    const std::string& r1 = out[1];
    // The boxes are the same as in the summary although the zoom is 2 here: they are in page
    // units, not in zoomed ones.
    EXPECT_EQ(r1.rfind("{\"id\":\"r1\",\"type\":\"rect\",\"design\":[-4,-4,104,54],\"content\":[-4,-4,104,54],"
                       "\"triangles\":[[",
                       0),
              0u)
        << r1;
    // The glow (red, at 100 % opacity) comes before the fill and the stroke.
    const size_t glow = r1.find("\"ff0000");
    // The glow's pattern above leaves the two digits after the colour open, while the patterns for
    // fill and stroke fix them at ff.
    const size_t fill = r1.find("\"00ff00ff\"");
    const size_t stroke = r1.find("\"0000ffff\"");
    // These must stop the test: find returns npos, the largest size_t, for a missing colour, and a
    // missing fill or stroke would then pass the order checks below.
    ASSERT_NE(glow, std::string::npos) << r1;
    ASSERT_NE(fill, std::string::npos) << r1;
    ASSERT_NE(stroke, std::string::npos) << r1;
    // The first place of each colour is compared, so this shows that the glow begins before the
    // others, not where it ends.
    EXPECT_LT(glow, fill);
    EXPECT_LT(glow, stroke);
    // Vertices come in threes.
    size_t vertices = 0;
    // A vertex ends with its colour string and a bracket, so counting "] counts vertices. Zero is
    // also divisible by 3, hence the second check below.
    for (size_t at = r1.find("\"]"); at != std::string::npos; at = r1.find("\"]", at + 1)) ++vertices;
    EXPECT_EQ(vertices % 3, 0u);
    EXPECT_GT(vertices, 0u);
    // The raster area of the page's vector objects: each design box widened
    // by half its stroke plus 2 (r1 to -10, r2 to 156, the line to 204); the
    // page's content box: the sheet and r1 grown by its stroke and glow.
    EXPECT_EQ(out[3], "{\"page\":0,\"rasterBounds\":[-10,-10,166,214],\"contentBox\":[-11,-11,805,1134]}");
}

TEST_F(AnnotGeomTool, HitNamesCandidatesWinnerAndHitModelAnswer) {
    // The three points give three different outcomes: on the line, inside the unfilled r2 but 10
    // units from its right edge, and in a cell that no object reaches (400 / 291 is above 1).
    // Candidates come in the order of the file, not in drawing order.
    const testsupport::RunResult r =
        testsupport::run(kTool, {"hit", workspace().string(), "--zoom", "1", "50,200", "140,25", "400,400"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // All three boxes reach into the grid cell (0, 0), 291 units wide: the
    // grid names all three near the line and near nothing alike.
    EXPECT_EQ(r.out,
              "{\"point\":[50,200],\"candidates\":[\"r1\",\"r2\",\"l1\"],\"winner\":\"l1\",\"hitAt\":\"l1\"}\n"
              "{\"point\":[140,25],\"candidates\":[\"r1\",\"r2\",\"l1\"],\"winner\":null,\"hitAt\":null}\n"
              "{\"point\":[400,400],\"candidates\":[],\"winner\":null,\"hitAt\":null}\n");
    // Layouts count from 0, so 1 is the second page. The point is the centre of the ellipse, (1000
    // + 40 / 2, 0 + 20 / 2).
    const testsupport::RunResult other =
        testsupport::run(kTool, {"hit", workspace().string(), "--layout", "1", "--zoom", "0.5", "1020,10"});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(other.out, "{\"point\":[1020,10],\"candidates\":[\"e1\"],\"winner\":\"e1\",\"hitAt\":\"e1\"}\n");
}

TEST_F(AnnotGeomTool, PageArgumentsAreChecked) {
    const std::string ws = workspace().string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // A well-formed switch with an unusable value ends with 1 and a message about that value;
    // missing, extra or malformed arguments end with 2. Layout 2 is one past the last index, since
    // the two pages are 0 and 1. A NaN compares false with 0 in both directions, so it has a row
    // of its own beside zero.
    const Case cases[] = {
        {{"summary", (dir / "none.orv").string()}, 1, "cannot read the workspace"},
        {{"tessellate", ws, "--layout", "2"}, 1, "no layout 2 (the workspace has 2)"},
        {{"tessellate", ws, "--layout", "-1"}, 1, "--layout needs a page index"},
        {{"hit", ws, "--zoom", "0", "1,1"}, 1, "--zoom needs a number above 0"},
        {{"hit", ws, "--zoom", "nan", "1,1"}, 1, "--zoom needs a number above 0"},
        {{"hit", ws, "1,1"}, 2, "usage: annot-geom"},
        {{"hit", ws, "--zoom", "1"}, 2, "usage: annot-geom"},
        {{"hit", ws, "--zoom", "1", "1;1"}, 2, "usage: annot-geom"},
        {{"tessellate", ws, "--frobnicate"}, 2, "annot-geom: unknown switch --frobnicate; try --help"},
        {{"summary", ws, "extra"}, 2, "usage: annot-geom"},
    };
    for (const Case& c : cases) {
        const testsupport::RunResult r = testsupport::run(kTool, c.args);
        // The last argument labels a failure, which needs rows with at least one argument; back()
        // on an empty vector is undefined.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

}  // namespace
