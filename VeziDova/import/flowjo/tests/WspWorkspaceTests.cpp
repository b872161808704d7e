// ctest-labels: flowjo
// Whole .wsp workspaces as workspace JSON: samples, groups, link colours and
// unique gates, the spillover matrix, labels of the axis settings, and the
// same result on any number of threads.

#include <gtest/gtest.h>

#include "VeziDova/import/flowjo/WspConverter.h"
#include "VeziDova/import/flowjo/tests/FlowJoFixtures.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"
#include "base/Dispatch.h"
#include "base/Unicode.h"

namespace {

using namespace WspConverter;
using namespace FlowJoFixtures;

// Runs whole workspaces through convert and looks at the resulting JSON, from samples, groups and
// gates to spillover, axis settings and layouts. Small builders put the XML together, and this
// helper parses the output, optionally collecting the progress values. Two settings outlive a
// single import: the colours given to linked gates and the worker count. Tests that expect
// particular colours therefore reset them first, and the thread test restores the count. The last
// test loads the output with RiduCodec, the way a saved workspace is read.
JSONValue convertText(const std::string& xml, std::vector<double>* progress = nullptr) {
    return convertedJSON([&](const ImportProgress& p) { return convert(xml, p); }, progress);
}

// The panel has no heights, so none of its channels is at stake in these tests.
const std::string kKeywords = channelKeywords({"FSC-A", "SSC-A", "CD3-A", "CD4-A"});

// Each id gets its own SampleRefs element. Ids are not checked against the samples, which lets
// tests refer to samples that do not exist.
std::string group(const std::string& name, const std::vector<std::string>& ids, const std::string& populations = "") {
    std::string s = "<GroupNode name=\"" + name + "\"><Group>";
    for (const std::string& id : ids) s += "<SampleRefs><SampleRef sampleID=\"" + id + "\"/></SampleRefs>";
    s += "</Group>";
    if (!populations.empty()) s += "<Subpopulations>" + populations + "</Subpopulations>";
    return s + "</GroupNode>";
}

TEST(WspWorkspace, AnEmptyWorkspace) {
    std::vector<double> progress;
    const JSONValue ws = convertText("<Workspace/>", &progress);
    // All stages report even with nothing to do, in rising order from 0 to 1.
    EXPECT_EQ(progress, (std::vector<double>{0, 0.05, 0.1, 0.15, 0.65, 0.7, 0.72, 0.75, 0.8, 0.95, 1}));
    EXPECT_TRUE(at(ws, {"files"}).ifObject()->empty());
    EXPECT_TRUE(at(ws, {"fileNames"}).ifArray()->empty());
    // The one group is always there and takes index 0, so groups from the file start at 1. A first
    // layout, "lay0", is supplied in the same way.
    EXPECT_EQ(at(ws, {"groups"}).ifArray()->size(), 1u);
    EXPECT_TRUE(at(ws, {"fcsFolder"}).isNull());
    EXPECT_EQ(*at(ws, {"layouts"}).ifArray()->front().member("id")->ifString(), "lay0");
    EXPECT_EQ(*at(ws, {"_convertedFrom"}).ifString(), "FlowJo .wsp (native parallel import)");
    // The marker is 36 user-perceived characters long, and that length is held fixed along with
    // its text.
    EXPECT_EQ(base::graphemeCount(*at(ws, {"_convertedFrom"}).ifString()), 36u);
    // The number of top-level keys is fixed, also when their values are empty or null.
    EXPECT_EQ(ws.ifObject()->size(), 13u);
}

TEST(WspWorkspace, TheParseFailsOnlyWithoutATree) {
    for (const char* text : {"", "<Workspace><Sample>", "not xml at all"}) {
        try {
            convert(text);
            // Reached only if convert did not throw, since an exception leaves the block before
            // this line.
            ADD_FAILURE() << text;
        } catch (const WspConverterError& e) {
            EXPECT_EQ(e.code(), WspConverterError::noElementTree);
            EXPECT_FALSE(e.localizedDescription().empty());
        }
    }
    // Damage after the workspace element closed is ignored.
    EXPECT_NO_THROW(convert("<Workspace/><broken"));
}

TEST(WspWorkspace, SamplesFilesFoldersAndGroups) {
    // Sample 2 has no file and gives no entry. Samples 1 and 4 share a URI and so become one
    // entry. "Nobody" refers to no known sample and is dropped, and neither "All Samples" nor
    // "Compensation" comes out as a group, although sample 1 exists.
    const std::string body =
        sample("1", "file:/C:/data/a%20b.fcs", kKeywords, population("Lymphs", rectangleGate("FSC-A", 1, 2))) +
        sample("2", "", kKeywords) +
        sample("3", "file:/D:/other/c.fcs", kKeywords) +
        sample("4", "file:/C:/data/a%20b.fcs", kKeywords) +
        "<Groups>" + group("All Samples", {"1"}) + group("Compensation", {"1"}) + group("Nobody", {"77"}) +
        group("Pair", {"1", "3", "1", "99"}, population("Lymphs", "")) + "</Groups>";
    const JSONValue ws = convertText(workspace(body));
    EXPECT_EQ(strings(at(ws, {"fileNames"})), (std::vector<std::string>{"a b.fcs", "c.fcs"}));
    EXPECT_EQ(*at(ws, {"fcsFolder"}).ifString(), "/C:/data");
    // The common folder is stored once in fcsFolder; a file that lies elsewhere has its own entry.
    EXPECT_EQ(*at(ws, {"fileFolders", "c.fcs"}).ifString(), "/D:/other");
    // The later sample of the same file wins: sample 4 has no gates.
    EXPECT_TRUE(at(ws, {"files", "a b.fcs", "gateOrder"}).ifArray()->empty());
    const JSONValue::Array& groups = *at(ws, {"groups"}).ifArray();
    // Has to stop the test on failure, because groups[1] is read next.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(*groups[1].member("name")->ifString(), "Pair");
    // The unknown id 99 is skipped, but the repeated id 1 is kept, so one file name appears twice.
    EXPECT_EQ(strings(*groups[1].member("fileNames")), (std::vector<std::string>{"a b.fcs", "c.fcs", "a b.fcs"}));
    // Per-file entries have exactly their five keys.
    EXPECT_EQ(at(ws, {"files", "c.fcs"}).ifObject()->size(), 5u);
    // The key is there with a null value, which is what the count of five above relies on.
    EXPECT_TRUE(at(ws, {"files", "c.fcs", "compHiddenChans"}).isNull());
    EXPECT_TRUE(at(ws, {"files", "c.fcs", "forceKeepChannels"}).isNull());
}

// The groupId is an index into the groups as written out. Index 0 is the built-in group and
// "Dropped" takes no place, so "Kept" is 1; counting the group elements in the file would give 2.
TEST(WspWorkspace, GroupIndicesSkipDroppedGroups) {
    const std::string body = sample("1", "file:/d/a.fcs", kKeywords, population("Lymphs", rectangleGate("FSC-A", 1, 2))) +
                             group("Dropped", {"42"}) + group("Kept", {"1"}, population("Lymphs", ""));
    const JSONValue ws = convertText(workspace(body));
    EXPECT_EQ(*at(ws, {"files", "a.fcs", "gates", "s0g0", "groupId"}).ifNumber(), 1);
}

TEST(WspWorkspace, LinkedGatesShareColoursAcrossImportsAndDifferingCopiesAreUnique) {
    // Colours go to links in the order they first appear and stay for the life of the process, so
    // without the reset the expected colours would depend on the tests that ran before.
    resetLinkColorsForTesting();
    const std::string body =
        sample("1", "file:/d/a.fcs", kKeywords,
               population("Lymphs", rectangleGate("FSC-A", 1, 2, "SSC-A", 3, 4),
                          population("T", rectangleGate("CD3-A", 10, 20)))) +
        sample("2", "file:/d/b.fcs", kKeywords,
               population("Lymphs", rectangleGate("FSC-A", 1.00005, 2, "SSC-A", 3, 4),
                          population("T", polygonGate("CD3-A", "CD4-A", {{0, 0}, {1, 0}, {1, 1}})))) +
        sample("3", "file:/d/c.fcs", kKeywords, population("Lymphs", rectangleGate("FSC-A", 5, 6, "SSC-A", 3, 4)));
    const JSONValue ws = convertText(workspace(body));
    EXPECT_EQ(*at(ws, {"files", "a.fcs", "gates", "s0g0", "color"}).ifString(), "#e6194b");
    EXPECT_EQ(*at(ws, {"files", "a.fcs", "gates", "s0g1", "color"}).ifString(), "#3cb44b");
    EXPECT_EQ(*at(ws, {"files", "b.fcs", "gates", "s1g0", "color"}).ifString(), "#e6194b");
    // The first copy of a link is the one the others are measured against. For gates that agree
    // with it the key "unique" is absent, not false.
    EXPECT_FALSE(at(ws, {"files", "a.fcs", "gates", "s0g0"}).member("unique"));
    EXPECT_FALSE(at(ws, {"files", "b.fcs", "gates", "s1g0"}).member("unique"));  // within 0.0001
    EXPECT_TRUE(*at(ws, {"files", "b.fcs", "gates", "s1g1", "unique"}).ifBool());  // another type
    EXPECT_TRUE(*at(ws, {"files", "c.fcs", "gates", "s2g0", "unique"}).ifBool());  // another rectangle

    // A second import keeps the colours of known links and goes on with new ones.
    const JSONValue again = convertText(workspace(
        sample("1", "file:/d/x.fcs", kKeywords,
               population("New", rectangleGate("FSC-A", 1, 2), population("T", "")) +
                   population("Lymphs", rectangleGate("FSC-A", 1, 2)))));
    EXPECT_EQ(*at(again, {"files", "x.fcs", "gates", "s0g0", "color"}).ifString(), "#4363d8");
    EXPECT_EQ(*at(again, {"files", "x.fcs", "gates", "s0g1", "color"}).ifString(), "#e6194b");
}

// Names and rows are given separately, so that matrices with missing, short or long rows can be
// built.
std::string spillover(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows) {
    std::string s = "<transforms:spilloverMatrix><data-type:parameters>";
    for (const std::string& n : names) s += "<data-type:parameter data-type:name=\"" + n + "\"/>";
    s += "</data-type:parameters>";
    for (const auto& row : rows) {
        s += "<transforms:spillover>";
        for (const std::string& v : row) s += "<transforms:coefficient transforms:value=\"" + v + "\"/>";
        s += "</transforms:spillover>";
    }
    return s + "</transforms:spilloverMatrix>";
}

TEST(WspWorkspace, SpilloverMatricesTable) {
    struct Case {
        const char* what;
        std::string matrix;
        std::optional<std::vector<std::string>> names;
        std::vector<std::vector<double>> mat;
    };
    // Leaving out a channel removes its row and its column: of the 3 × 3 matrix only the middle
    // value 5 remains. Values that are not finite become 0. If the rows do not fit the names, the
    // whole matrix is given up and not padded or cut.
    const Case cases[] = {
        {"heights and peaks are left out", spillover({"FSC-H", "FL1-A", "FL2-P"}, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}),
         std::vector<std::string>{"FL1-A"}, {{5}}},
        {"every value finite", spillover({"A", "B"}, {{"1", "nan"}, {"inf", "1"}}), std::vector<std::string>{"A", "B"},
         {{1, 0}, {0, 1}}},
        {"a row for every name", spillover({"A", "B"}, {{"1", "0"}}), std::nullopt, {}},
        {"a short later row", spillover({"A", "B"}, {{"1", "0"}, {"0"}}), std::nullopt, {}},
        {"a long row", spillover({"A", "B"}, {{"1", "0"}, {"0", "1", "2"}}), std::nullopt, {}},
        {"no names", spillover({}, {}), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const JSONValue ws = convertText(workspace(sample("1", "file:/d/a.fcs", kKeywords) + c.matrix));
        const JSONValue& spill = at(ws, {"files", "a.fcs", "spillover"});
        // Stops on a mismatch, because the lines below read names and matrix from a value that has
        // to be there.
        ASSERT_EQ(!spill.isNull(), c.names.has_value()) << c.what;
        if (spill.isNull()) continue;
        EXPECT_EQ(strings(*spill.member("names")), *c.names) << c.what;
        std::vector<std::vector<double>> mat;
        for (const JSONValue& row : *spill.member("mat")->ifArray()) {
            mat.emplace_back();
            for (const JSONValue& v : *row.ifArray()) mat.back().push_back(*v.ifNumber());
        }
        EXPECT_EQ(mat, c.mat) << c.what;
    }
}

// The label comes from $PnS and loses a final "-A", so "CD3-A" becomes "CD3". The ending counts in
// upper case only, which is why "CD4-a" stays whole. The name keys are found in lower case too, as
// "$p3n" shows.
TEST(WspWorkspace, AxisSettingsAreKeyedByChannelLabels) {
    const std::string kw = keywords({{"$P1N", "FL1-A"}, {"$P1S", "CD3-A"}, {"$P2N", "FL2-A"}, {"$P2S", "NA"},
                                     {"$p3n", "FL3-A"}, {"$P3S", "CD4-a"}});
    const std::string transforms = "<Transformations><transforms:log>"
                                   "<data-type:parameter data-type:name=\"FL1-A\"/></transforms:log><transforms:log>"
                                   "<data-type:parameter data-type:name=\"FL2-A\"/></transforms:log><transforms:log>"
                                   "<data-type:parameter data-type:name=\"FL3-A\"/></transforms:log></Transformations>";
    // The first sample without a file gives no labels; the next one does.
    const JSONValue ws = convertText(
        workspace(sample("0", "", keywords({{"$P1N", "FL1-A"}, {"$P1S", "Wrong"}})) + sample("1", "file:/d/a.fcs", kw) + transforms));
    const JSONObject& axes = *at(ws, {"axisTrans"}).ifObject();
    EXPECT_TRUE(axes.contains("CD3"));
    EXPECT_TRUE(axes.contains("FL2"));  // "NA": the name, and then without its "-A"
    EXPECT_TRUE(axes.contains("CD4-a"));
    EXPECT_EQ(axes.size(), 3u);
}

TEST(WspWorkspace, TheSameBytesOnOneAndEightThreads) {
    std::string body;
    for (int i = 0; i < 40; ++i) {
        // The rectangle and polygon change with i, so later samples differ from the first and the
        // search for unique gates has work to do on each thread count.
        body += sample(std::to_string(i), "file:/d" + std::to_string(i % 3) + "/s" + std::to_string(i) + ".fcs", kKeywords,
                       population("Lymphs", rectangleGate("FSC-A", i, i + 10, "SSC-A", 3, 4),
                                  population("T", polygonGate("CD3-A", "CD4-A", {{0, 0}, {i + 1.0, 0}, {1, 1}}))));
    }
    std::string outputs[2];
    for (int k = 0; k < 2; ++k) {
        // Both runs must hand out colours from the start; otherwise the second would merely reuse
        // those of the first and could hide an order that depends on the threads.
        resetLinkColorsForTesting();
        base::setWorkerCountForTesting(k == 0 ? 1 : 8);
        outputs[k] = convert(workspace(body));
    }
    // The worker count outlasts the test, so it is put back before the checks.
    base::setWorkerCountForTesting(0);
    // Compared as text, so the order of keys and the spelling of numbers have to agree as well as
    // the values.
    EXPECT_EQ(outputs[0], outputs[1]);
    // "/d0" is the folder of the first sample and also that of 14 of the 40 files.
    EXPECT_EQ(*at(parseJSON(outputs[0]), {"fcsFolder"}).ifString(), "/d0");
}

TEST(WspWorkspace, TheResultLoadsAsAWorkspace) {
    const std::string body =
        sample("1", "file:/d/a.fcs", kKeywords, population("Lymphs", rectangleGate("FSC-A", 1, 2, "SSC-A", 3, 4))) +
        "<Layout name=\"L\"><ChartData><DataLayer sampleID=\"1\" path=\"Lymphs\"/><Graph type=\"Dot\">"
        "<Axis dimension=\"x\" name=\"FSC-A\"/><Axis dimension=\"y\" name=\"SSC-A\"/></Graph></ChartData></Layout>";
    const Workspace w = RiduCodec::decode(convert(workspace(body)));
    ASSERT_TRUE(w.layouts);
    // A layout from the file replaces the one that an empty workspace is given, so there is
    // exactly one.
    ASSERT_EQ(w.layouts->size(), 1u);
    EXPECT_EQ((*w.layouts)[0].name, "L");
    // The layer names its population by sample id and path; after the import the item refers to
    // the gate id that this path received in sample 1.
    EXPECT_EQ((*w.layouts)[0].items->front().popId, "s0g0");
}

}  // namespace
