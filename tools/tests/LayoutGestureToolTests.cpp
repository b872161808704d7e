// ctest-labels: layoutops layout
// ctest-tools: layout-script
// Group gestures, selection frames and field controls run by name through
// layout-script: a gesture is one undo step with its start frame printed, a
// drag back to the start frame gives the objects back, two runs give
// identical bytes, and a bad handle is refused with the line named.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = testsupport::toolPath("layout-script");
const fs::path kSample = fs::path(ORV_SOURCE_DIR) / "samples" / "sample.orv";

class LayoutGestureTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    testsupport::RunResult runScript(const std::string& script, const std::string& out = "out.orv") {
        write(dir / "s.txt", script);
        return testsupport::run(kTool, {kSample.string(), (dir / "s.txt").string(), (dir / out).string()});
    }

    struct Line {
        std::string result;
        int64_t undo = 0;
        int64_t redo = 0;
    };

    static std::vector<Line> lines(const std::string& out) {
        std::vector<Line> v;
        size_t start = 0;
        while (start < out.size()) {
            const size_t end = out.find('\n', start);
            const JSONValue line = parseJSON(out.substr(start, end - start));
            const JSONObject& o = *line.ifObject();
            v.push_back({writeJSON(*o.find("result")), *o.find("undo")->intValue(), *o.find("redo")->intValue()});
            start = end + 1;
        }
        return v;
    }
};

const std::string kScript =
    "addAnnotation {\"id\":\"g1\",\"type\":\"rect\",\"x\":10,\"y\":20,\"w\":100,\"h\":50,\"groupId\":\"gTool\"} false\n"
    "addAnnotation {\"id\":\"g2\",\"type\":\"rect\",\"x\":30,\"y\":30,\"w\":20,\"h\":20,\"groupId\":\"gTool\"} false\n"
    "setSelection g1 g2\n"
    "selectionHandleClassification\n"
    "groupBounds gTool\n"
    "groupResize gTool e 110 40 [[200,40],[110,40]] false\n"
    "annotation g1\n"
    "groupRotate [\"g1\",\"g2\"] 0 0 [90]\n"
    "annotation g1\n"
    "multiRotate [\"g2\"] [15,10]\n"
    "setSelectionRotation 30\n"
    "selectionBounds\n"
    "flipSelection true\n";

TEST_F(LayoutGestureTool, GesturesAndFieldsByName) {
    const testsupport::RunResult r = runScript(kScript);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Line> v = lines(r.out);
    ASSERT_EQ(v.size(), 13u);
    EXPECT_EQ(v[3].result,
              "{\"fullySelectedGroupIds\":[\"gTool\"],\"multiFocusedSelection\":false,\"bulkFrameOnly\":false,"
              "\"focusedGroupId\":null,\"individualHandleIds\":[]}");
    EXPECT_EQ(v[4].result, "[10,20,110,70]");
    EXPECT_EQ(v[5].result, "{\"startFrame\":[4,14,112,62],\"images\":[]}");
    // Dragged out and back to the start frame: the rectangle as it was.
    const JSONValue g1 = parseJSON(v[6].result);
    EXPECT_EQ(g1.member("w")->doubleValue(), 100);
    EXPECT_EQ(g1.member("x")->doubleValue(), 10);
    const JSONValue turned = parseJSON(v[8].result);
    EXPECT_EQ(turned.member("rotation")->doubleValue(), 90);
    EXPECT_EQ(turned.member("x")->doubleValue(), -95);
    // One undo step for each gesture and field change, none for queries.
    const int64_t base = v[4].undo;
    EXPECT_EQ(v[5].undo, base + 1);
    EXPECT_EQ(v[7].undo, base + 2);
    EXPECT_EQ(v[9].undo, base + 3);
    EXPECT_EQ(v[10].undo, base + 4);
    EXPECT_EQ(v[11].undo, base + 4);
    EXPECT_EQ(v[12].undo, base + 5);
    EXPECT_EQ(v[12].redo, 0);

    const testsupport::RunResult again = runScript(kScript, "again.orv");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, r.out);
    EXPECT_EQ(base::readFile(dir / "again.orv"), base::readFile(dir / "out.orv"));
}

TEST_F(LayoutGestureTool, BadHandleNamesTheLine) {
    const testsupport::RunResult r = runScript("# a comment\ngroupResize gTool middle 0 0 [[1,2]] false\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no handle middle"), std::string::npos) << r.err;
    const testsupport::RunResult p = runScript("groupRotate [\"a\"] 0 0 [1,\"x\"]\n");
    EXPECT_EQ(p.exitCode, 2);
}

}  // namespace
