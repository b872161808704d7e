// ctest-labels: layoutops layout
// ctest-tools: layout-script
// ungroupPlot through layout-script on the bundled sample workspace with its
// FCS folder: a scatter plot and a histogram become layout objects in one
// undo step each, undo brings the plots back, and two runs agree byte for
// byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"
#include "tools/tests/JsonLines.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = testsupport::toolPath("layout-script");
const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";
const fs::path kSample = kSamples / "sample.orv";

// A histogram of the sample's fifth channel under the population "g1", whose
// range gate "g3" belongs on it; p1 is the sample's scatter plot of "g1".
const std::string kScript =
    "addPlotItem {\"id\":\"h1\",\"fileId\":\"sample1.fcs\",\"popId\":\"g1\",\"xChan\":4,\"graphType\":\"hist\","
    "\"x\":100,\"y\":500,\"w\":300,\"h\":260}\n"
    "setSelection p1\n"
    "ungroupPlot p1\n"
    "ungroupPlot h1\n"
    "selectedIds\n"
    "currentLayout\n"
    "undo\n"
    "plotItem h1\n"
    "undo\n"
    "plotItem p1\n"
    "redo\n"
    "redo\n";

class LayoutScriptUngroup : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    testsupport::RunResult runScript(const std::string& script, const std::string& out, bool withSamples = true) {
        write(dir / "s.txt", script);
        std::vector<std::string> args{kSample.string(), (dir / "s.txt").string(), (dir / out).string()};
        if (withSamples) args.insert(args.end(), {"--fcs", kSamples.string()});
        return testsupport::run(kTool, args);
    }

    static std::vector<JSONValue> lines(const std::string& out) { return toolstests::jsonLines(out); }

    static std::vector<std::string> words(const JSONValue& list) {
        std::vector<std::string> out;
        for (const JSONValue& v : *list.ifArray()) out.push_back(*v.ifString());
        return out;
    }

    static int64_t depth(const JSONValue& line, const char* stack) { return *line.member(stack)->intValue(); }
};

std::string field(const JSONValue& object, const char* key) {
    const JSONValue* v = object.member(key);
    return v && v->ifString() ? *v->ifString() : std::string();
}

double numberField(const JSONValue& object, const char* key) {
    const JSONValue* v = object.member(key);
    return v && v->doubleValue() ? *v->doubleValue() : -1;
}

TEST_F(LayoutScriptUngroup, ScatterAndHistogramBecomeObjectsInOneUndoStepEach) {
    const auto r = runScript(kScript, "out.orv");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto v = lines(r.out);
    ASSERT_EQ(v.size(), 12u);

    const std::vector<std::string> scatterIds = words(*v[2].member("result"));
    const std::vector<std::string> histIds = words(*v[3].member("result"));
    ASSERT_FALSE(scatterIds.empty());
    ASSERT_FALSE(histIds.empty());
    EXPECT_EQ(depth(v[2], "undo"), depth(v[1], "undo") + 1);
    EXPECT_EQ(depth(v[3], "undo"), depth(v[2], "undo") + 1);
    EXPECT_EQ(depth(v[3], "redo"), 0);
    // The selection held p1; nothing of a removed plot stays selected.
    EXPECT_TRUE(v[4].member("result")->ifArray()->empty());

    // Every new id is fresh and on the page; the two plots are gone, the other stays.
    const JSONValue& page = *v[5].member("result");
    std::set<std::string> items;
    for (const JSONValue& item : *page.member("items")->ifArray()) items.insert(field(item, "id"));
    EXPECT_EQ(items, (std::set<std::string>{"p2"}));
    std::map<std::string, const JSONValue*> byId;
    for (const JSONValue& a : *page.member("annots")->ifArray()) byId[field(a, "id")] = &a;
    std::set<std::string> fresh(scatterIds.begin(), scatterIds.end());
    fresh.insert(histIds.begin(), histIds.end());
    EXPECT_EQ(fresh.size(), scatterIds.size() + histIds.size());
    for (const std::string& id : fresh) ASSERT_TRUE(byId.contains(id)) << id;
    for (const char* old : {"a1", "a2", "a3"}) EXPECT_FALSE(fresh.contains(old));

    auto kinds = [&](const std::vector<std::string>& ids) {
        std::map<std::string, int> count;
        for (const std::string& id : ids) ++count[field(*byId[id], "type")];
        return count;
    };
    // Scatter: no image of the data, the frame first, ticks with labels, the
    // plot's labels and its gate "g4" as a rectangle in the gate's colour, all
    // above the data.
    const auto scatter = kinds(scatterIds);
    EXPECT_FALSE(scatter.contains("image"));
    EXPECT_FALSE(scatter.contains("polygon"));
    EXPECT_GE(scatter.at("rect"), 2);
    EXPECT_GE(scatter.at("line"), 4);
    EXPECT_GE(scatter.at("text"), 4);
    const JSONValue& frame = *byId[scatterIds.front()];
    EXPECT_EQ(field(frame, "type"), "rect");
    EXPECT_EQ(field(frame, "color"), "#333333");
    EXPECT_EQ(numberField(frame, "size"), 1.0);
    EXPECT_GT(numberField(frame, "x"), 70);
    EXPECT_GT(numberField(frame, "y"), 120);
    int gateRects = 0;
    for (const std::string& id : scatterIds) {
        EXPECT_EQ(numberField(*byId[id], "z"), 2.0) << id;
        if (field(*byId[id], "type") == "rect" && field(*byId[id], "color") == "#6a1b9a") {
            ++gateRects;
            EXPECT_EQ(numberField(*byId[id], "size"), 1.0);
        }
    }
    EXPECT_EQ(gateRects, 1);

    // Histogram: the series outline first, at the data layer's z, then the
    // frame, x ticks only, and the range gate "g3" over the full height.
    const auto hist = kinds(histIds);
    EXPECT_FALSE(hist.contains("image"));
    ASSERT_TRUE(hist.contains("polygon"));
    const JSONValue& series = *byId[histIds.front()];
    EXPECT_EQ(field(series, "type"), "polygon");
    EXPECT_EQ(numberField(series, "z"), 1.0);
    EXPECT_GE(series.member("points")->ifArray()->size(), 3u);
    const JSONValue& histFrame = *byId[histIds[static_cast<size_t>(hist.at("polygon"))]];
    EXPECT_EQ(field(histFrame, "type"), "rect");
    EXPECT_EQ(field(histFrame, "color"), "#333333");
    int fullHeight = 0;
    for (const std::string& id : histIds) {
        const JSONValue& a = *byId[id];
        if (&a != &histFrame && field(a, "type") == "rect" && numberField(a, "y") == numberField(histFrame, "y") &&
            numberField(a, "h") == numberField(histFrame, "h"))
            ++fullHeight;
        // No y ticks: every tick line of a histogram hangs below the frame.
        if (field(a, "type") == "line") {
            EXPECT_GE(numberField(a, "y"), numberField(histFrame, "y") + numberField(histFrame, "h")) << id;
        }
    }
    EXPECT_EQ(fullHeight, 1);

    // Undo brings each plot back, redo takes it away again.
    EXPECT_EQ(field(*v[7].member("result"), "id"), "h1");
    EXPECT_EQ(field(*v[9].member("result"), "id"), "p1");
    EXPECT_EQ(depth(v[9], "undo"), depth(v[1], "undo"));
    EXPECT_EQ(depth(v[11], "undo"), depth(v[3], "undo"));

    // The saved page is the one after the redos.
    const auto saved = base::readFile(dir / "out.orv", UINT64_MAX, nullptr);
    ASSERT_TRUE(saved);
    const JSONValue doc = parseJSON(*saved);
    const JSONValue& layout = (*doc.member("layouts")->ifArray())[0];
    EXPECT_EQ(layout.member("items")->ifArray()->size(), 1u);
    EXPECT_EQ(layout.member("annots")->ifArray()->size(), 3 + fresh.size());
}

TEST_F(LayoutScriptUngroup, TwoRunsGiveTheSameBytes) {
    const auto first = runScript(kScript, "one.orv");
    const auto second = runScript(kScript, "two.orv");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(base::readFile(dir / "one.orv", UINT64_MAX, nullptr), base::readFile(dir / "two.orv", UINT64_MAX, nullptr));
}

TEST_F(LayoutScriptUngroup, RefusedLines) {
    struct Case {
        std::string script;
        bool withSamples;
        std::string message;
    };
    const Case cases[] = {
        {"ungroupPlot p1\n", false, "--fcs"},
        {"ungroupPlot nope\n", true, "no plot item nope"},
        {"ungroupPlot a1\n", true, "no plot item a1"},
        {"addPlotItem {\"id\":\"q\",\"fileId\":\"other.fcs\",\"xChan\":0,\"yChan\":1}\nungroupPlot q\n", true,
         "names no loaded sample"},
    };
    for (const Case& c : cases) {
        const auto r = runScript(c.script, "out.orv", c.withSamples);
        EXPECT_EQ(r.exitCode, 2) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << r.err;
        EXPECT_NE(r.err.find("line"), std::string::npos) << r.err;
    }
}

TEST_F(LayoutScriptUngroup, MissingSampleFolderStopsTheRun) {
    write(dir / "s.txt", "undo\n");
    const auto r = testsupport::run(
        kTool, {kSample.string(), (dir / "s.txt").string(), (dir / "out.orv").string(), "--fcs", (dir / "none").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not a folder"), std::string::npos) << r.err;
}

}  // namespace
