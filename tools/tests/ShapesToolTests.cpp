// ctest-labels: shapes
// ctest-tools: orv-shapes
// The orv-shapes developer tool: outlines with handles and read-back, the
// parameters of a stored object, refitting, fitting points and polygons, and
// exit codes for what has no result.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

// Drives the tool as a separate process, the way a shell user would, and judges it by exit code,
// standard output and standard error. Runs that should succeed go through a helper that parses the
// printed JSON; runs that should fail call the runner directly, so the exit code and both streams
// can be inspected. Several tests chain commands: an object printed by one is written into the
// test's folder and its path handed to the next, which shows that a shape can be recovered from
// its stored form.
const fs::path kTool = testsupport::toolPath("orv-shapes");

class ShapesTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    // Returns the path as a string, so a call can stand directly inside an argument list.
    std::string file(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        write(path, text);
        return path.string();
    }

    // Runs the tool, expects success and returns its output parsed.
    static JSONValue ok(const std::vector<std::string>& args) {
        const testsupport::RunResult r = testsupport::run(kTool, args);
        // EXPECT rather than ASSERT, since gtest's fatal assertions work only in functions
        // returning void; after a failure the output is still parsed.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Success also means silence on standard error, so a warning fails the test.
        EXPECT_TRUE(r.err.empty()) << r.err;
        try {
            return parseJSON(r.out);
        } catch (const JSONParseError& e) {
            ADD_FAILURE() << "not JSON: " << e.what() << "\n" << r.out;
            return {};
        }
    }

    // A missing or non-numeric member gives -12345, which no test expects, so the comparison fails
    // instead of dereferencing null.
    static double num(const JSONValue& v, std::string_view key) {
        const JSONValue* m = v.member(key);
        return m && m->ifNumber() ? *m->ifNumber() : -12345.0;
    }
};

TEST_F(ShapesTool, OutlineGivesHandlesAndParametersReadBack) {
    // Worked through: the shaft is 0.4 × 100 = 40 thick and centred on y 50, so it runs from 30 to
    // 70; the head is 0.3 × 200 = 60 long, so it starts at x 140. Both handles are points of this
    // outline.
    const JSONValue out = ok({"outline", "blockarrow", "0", "0", "200", "100", "0.4", "0.3"});
    EXPECT_EQ(writeJSON(*out.member("annotation")->member("points")),
              "[[0,30],[140,30],[140,0],[200,50],[140,100],[140,70],[0,70]]");
    EXPECT_EQ(writeJSON(*out.member("handles")),
              R"([{"id":"shaft","x":0,"y":30},{"id":"head","x":140,"y":0}])");
    EXPECT_EQ(num(*out.member("params"), "thicknessFraction"), 0.4);
    EXPECT_EQ(num(*out.member("params"), "headLengthFraction"), 0.3);

    // Missing parameters take a new shape's proportions: a bent arrow in a
    // 100 × 100 frame gets thickness 25, radius 40, head width 25, head length 30.
    const JSONValue bent = ok({"outline", "bentarrow", "0", "0", "100", "100"});
    const JSONValue& p = *bent.member("params");
    EXPECT_EQ(num(p, "thickness"), 25);
    EXPECT_EQ(num(p, "radius"), 40);
    EXPECT_EQ(num(p, "headWidth"), 25);
    EXPECT_EQ(num(p, "headLength"), 30);

    // "nan" and "inf" are parameters like any other: the brace draws its tip
    // at half height and an infinite curve as large as the frame allows.
    const JSONValue brace = ok({"outline", "brace", "0", "0", "20", "100", "inf", "nan"});
    EXPECT_EQ(num(*brace.member("params"), "middle"), 0.5);
    // 10 is half the frame's width of 20.
    EXPECT_EQ(num(*brace.member("params"), "curve"), 10);
}

TEST_F(ShapesTool, ParamsOfAStoredObjectTurnTheHandles) {
    const JSONValue out = ok({"outline", "blockarrow", "0", "0", "200", "100", "0.4", "0.3"});
    JSONValue annotation = *out.member("annotation");
    // Only the rotation is set; the points stay as they were, so the tool itself has to turn the
    // handles.
    annotation.ifObject()->set("rotation", JSONValue(90.0));
    const JSONValue params = ok({"params", file("block.json", writeJSON(annotation))});
    EXPECT_EQ(writeJSON(*params.member("kind")), "\"blockarrow\"");
    const JSONValue& shaft = (*params.member("handles")->ifArray())[0];
    // The shaft handle (0,30) lies (-100,-20) from the frame's centre (100,50). A quarter turn
    // with y pointing down maps (x,y) to (-y,x), giving (20,-100) and so (120,-50). The tolerance
    // absorbs the rounding of the rotation.
    EXPECT_NEAR(num(shaft, "x"), 120, 1e-4);
    EXPECT_NEAR(num(shaft, "y"), -50, 1e-4);

    const testsupport::RunResult notShape =
        testsupport::run(kTool, {"params", file("rect.json", R"({"type":"rect","x":0,"y":0,"w":5,"h":5})")});
    EXPECT_EQ(notShape.exitCode, 1);
    EXPECT_TRUE(notShape.out.empty());
    EXPECT_NE(notShape.err.find("no parametric shape"), std::string::npos) << notShape.err;
}

TEST_F(ShapesTool, RefitKeepsTheRadiusProportionate) {
    const JSONValue out = ok({"outline", "roundrect", "0", "0", "100", "40", "10"});
    const std::string path = file("rr.json", writeJSON(*out.member("annotation")));
    // Refit prints the object itself, not wrapped in "annotation" as outline does, so it can be
    // stored as it stands.
    const JSONValue refitted = ok({"refit", "0", "0", "100", "40", "50", "400", path});
    const JSONValue params = ok({"params", file("refitted.json", writeJSON(refitted))});
    // The radius keeps its ratio to the shorter side: 10 / 40 = 0.25, and 0.25 × 50 = 12.5.
    EXPECT_EQ(num(*params.member("params"), "radius"), 12.5);

    // The shapeKind alone is not enough: the commands are a lone move, from which no rounded
    // rectangle can be read back.
    const testsupport::RunResult edited = testsupport::run(
        kTool, {"refit", "0", "0", "1", "1", "2", "2",
                file("edited.json", R"({"type":"bezier","shapeKind":"roundrect","commands":[{"cmd":"M","x":0,"y":0}]})")});
    EXPECT_EQ(edited.exitCode, 1);
}

TEST_F(ShapesTool, FitAndPolyfit) {
    const JSONValue segments = ok({"fit", "1.5", file("line.json", "[[0,0],[9,0]]")});
    // Two points give one straight segment, its control points at thirds of the distance 9.
    EXPECT_EQ(writeJSON(*segments.member("segments")), R"([{"p0":[0,0],"c1":[3,0],"c2":[6,0],"p3":[9,0]}])");
    // One point spans no segment. The next case is valid JSON, but a coordinate is a string.
    EXPECT_EQ(testsupport::run(kTool, {"fit", "1.5", file("one.json", "[[1,1]]")}).exitCode, 1);
    EXPECT_EQ(testsupport::run(kTool, {"fit", "1.5", file("bad.json", "[[1,\"x\"]]")}).exitCode, 1);

    const JSONValue bezier = ok({"polyfit", "1.5", "0.75", "150",
                                 file("square.json", R"({"type":"polygon","closed":true,"color":"#ff0000",
                                      "points":[[0,0],[10,0],[10,10],[0,10]]})")});
    EXPECT_EQ(writeJSON(*bezier.member("type")), "\"bezier\"");
    // The polygon's colour has to survive the change of type.
    EXPECT_EQ(writeJSON(*bezier.member("color")), "\"#ff0000\"");
    // Four points give four nodes, and the closed outline takes one command more than that.
    EXPECT_EQ(bezier.member("commands")->ifArray()->size(), 5u);
    EXPECT_EQ(bezier.member("nodes")->ifArray()->size(), 4u);

    const testsupport::RunResult dot =
        testsupport::run(kTool, {"polyfit", "1.5", "0.75", "150", file("dot.json", R"({"type":"polygon","points":[[1,1]]})")});
    EXPECT_EQ(dot.exitCode, 1);
    EXPECT_TRUE(dot.out.empty());
}

// A tolerance is a distance: a negative one (or one that is no number at
// all) is refused rather than fitted with some other value.
TEST_F(ShapesTool, NegativeOrNaNTolerancesAreRefused) {
    const std::string line = file("line.json", "[[0,0],[4,3],[9,0]]");
    const std::string square =
        file("square.json", R"({"type":"polygon","closed":true,"points":[[0,0],[10,0],[10,10],[0,10]]})");
    struct Case {
        std::vector<std::string> args;
        // Empty means the run must succeed.
        std::string named;  // the argument the message names
    };
    // Each refused polyfit case spoils one tolerance and leaves the other valid, so the message
    // has to name the right argument.
    const Case cases[] = {
        {{"fit", "-1.5", line}, "TOL"},
        {{"fit", "-0", line}, ""},  // negative zero is zero: fits
        {{"fit", "nan", line}, "TOL"},
        {{"polyfit", "-1.5", "0.75", "150", square}, "FITTOL"},
        {{"polyfit", "nan", "0.75", "150", square}, "FITTOL"},
        {{"polyfit", "1.5", "-0.75", "150", square}, "SIMPTOL"},
        {{"polyfit", "1.5", "nan", "150", square}, "SIMPTOL"},
    };
    for (const Case& c : cases) {
        const testsupport::RunResult r = testsupport::run(kTool, c.args);
        // Reads three arguments, so a new case needs at least that many.
        const std::string what = c.args[0] + " " + c.args[1] + " " + c.args[2];
        if (c.named.empty()) {
            EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_TRUE(r.out.empty()) << what;
        // The match stops before the refused value, leaving open how the tool prints it.
        EXPECT_NE(r.err.find("orv-shapes: " + c.named + ": a tolerance must be a number 0 or more, not "),
                  std::string::npos)
            << what << "\n" << r.err;
    }
}

TEST_F(ShapesTool, UnusableArguments) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 2 stands for no command or an unknown one; 1 for a known command that cannot use
    // what it was given. An unknown shape name is of the second kind.
    const Case cases[] = {
        {{}, 2},
        {{"draw"}, 2},
        {{"outline", "star", "0", "0", "1", "1"}, 1},
        {{"outline", "bracket", "0", "0", "1"}, 1},
        {{"outline", "bracket", "0", "0", "1", "1", "2", "3"}, 1},  // one parameter too many
        {{"outline", "bracket", "0", "zero", "1", "1"}, 1},
        {{"outline", "bracket", "nan", "0", "10", "10"}, 1},  // no finite outline
        {{"params", (dir / "missing.json").string()}, 1},
        {{"polyfit", "1.5", "0.75", "150", file("broken.json", "{\"type\":")}, 1},
    };
    for (const Case& c : cases) {
        const testsupport::RunResult r = testsupport::run(kTool, c.args);
        std::string joined;
        // Joined in a loop because the first case has no arguments to index.
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << joined << "\n" << r.err;
        // A refused run must not leave partial output that a caller could take for a result.
        EXPECT_TRUE(r.out.empty()) << joined;
        EXPECT_FALSE(r.err.empty()) << joined;
    }
}

}  // namespace
