// ctest-labels: flowjo
// One FlowJo sample: the channels it keeps, its population tree as gates with
// tree, link and group identifiers, and the comparison of gate geometries.

#include <gtest/gtest.h>

#include "VeziDova/import/flowjo/WspConverter.h"
#include "VeziDova/import/flowjo/tests/FlowJoFixtures.h"
#include "VeziDova/model/JSONIO.h"

namespace {

using namespace WspConverter;
using namespace FlowJoFixtures;

// Feeds single sample elements, built as XML text by the fixtures, to convertSampleNode and reads
// the kept channels and gates off the result. The helper passes sample index 0, which is why the
// gate ids here begin with "s0g". The two group indices stand for what a workspace import knows
// about groups: one is looked up by population path, the other by group name. Two further tests
// call groupPopulationPaths and geometriesMatch directly, as they need no sample.
SampleResult convertSample(const std::string& sampleXml, const std::set<std::string>& forceKeep = {},
                           const GroupIndex& byPath = {}, const GroupIndex& byName = {}) {
    const auto doc = WXDocument::parse(sampleXml);
    return convertSampleNode(*doc->root(), 0, {}, byPath, byName, forceKeep);
}

// CD3-H is the height that may go, because CD3-A is beside it; FSC-H has its area too, but counts
// as scatter.
const std::vector<std::string> kPanel = {"FSC-A", "FSC-H", "SSC-A", "CD3-A", "CD3-H", "Time"};

TEST(WspSamples, KeptChannelsTable) {
    struct Case {
        const char* what;
        std::string keywords;
        std::string populations;
        std::set<std::string> layoutChannels;
        std::vector<std::string> kept;
        std::set<std::string> forced;
    };
    // The last row shows the order: the parameters 1, 2 and 10 come out by number, where sorting
    // the keys as text would put 10 before 2. The empty name of parameter 3 gives no channel, and
    // the label in $P1S does not replace the name "One".
    const Case cases[] = {
        {"scatter stays, a height beside its area goes", channelKeywords(kPanel), "", {},
         {"FSC-A", "FSC-H", "SSC-A", "CD3-A", "Time"}, {}},
        {"a gate keeps its channel", channelKeywords(kPanel),
         population("T", rectangleGate("CD3-H", 1, 2)), {},
         {"FSC-A", "FSC-H", "SSC-A", "CD3-A", "CD3-H", "Time"}, {"CD3-H"}},
        {"so does a layout", channelKeywords(kPanel), "", {"CD3-H"},
         {"FSC-A", "FSC-H", "SSC-A", "CD3-A", "CD3-H", "Time"}, {"CD3-H"}},
        {"imaging goes", channelKeywords({"FSC-A", "Imaging Flow Channel"}), "", {}, {"FSC-A"}, {}},
        {"imaging a gate uses stays", channelKeywords({"FSC-A", "Imaging Flow Channel"}),
         population("I", rectangleGate("Imaging Flow Channel", 1, 2)), {}, {"FSC-A", "Imaging Flow Channel"},
         {"Imaging Flow Channel"}},
        {"numeric parameter order, lower-case names",
         keywords({{"$P10N", "Ten"}, {"$p2n", "Two"}, {"$P1N", "One"}, {"$P3N", ""}, {"$P1S", "x"}}), "", {},
         {"One", "Two", "Ten"}, {}},
    };
    for (const Case& c : cases) {
        const SampleResult r = convertSample(sample("1", "file:/d/a.fcs", c.keywords, c.populations), c.layoutChannels);
        EXPECT_EQ(r.fileChans, c.kept) << c.what;
        // Compared as a set, so neither order nor repeats matter here, while fileChans above must
        // match in order.
        EXPECT_EQ(std::set<std::string>(r.forceKeepChannels.begin(), r.forceKeepChannels.end()), c.forced) << c.what;
    }
}

std::string rect(const std::string& channel) { return rectangleGate(channel, 1, 2); }

// Numbers are given from the parent down, and the link id is "lk:" plus the whole path. The top
// gate must still have a parentId key, holding null, since the test reads through the found entry.
TEST(WspSamples, NestedPopulationsBecomeAGateChain) {
    const std::string pops = population("A", rect("FSC-A"), population("B", rect("SSC-A"), population("C", rect("CD3-A"))));
    const SampleResult r = convertSample(sample("1", "file:/d/a.fcs", channelKeywords(kPanel), pops));
    EXPECT_EQ(r.gateOrder, (std::vector<std::string>{"s0g0", "s0g1", "s0g2"}));
    EXPECT_TRUE(r.gates.at("s0g0").find("parentId")->isNull());
    EXPECT_EQ(*r.gates.at("s0g1").find("parentId")->ifString(), "s0g0");
    EXPECT_EQ(*r.gates.at("s0g2").find("parentId")->ifString(), "s0g1");
    EXPECT_EQ(*r.gates.at("s0g2").find("linkId")->ifString(), "lk:A/B/C");
    EXPECT_TRUE(r.gates.at("s0g2").find("groupId")->isNull());
    EXPECT_EQ(r.pathToGateId, (std::map<std::string, std::string>{{"A", "s0g0"}, {"A/B", "s0g1"}, {"A/B/C", "s0g2"}}));
}

// No channel is called "Nowhere", so B yields no gate, yet number 1 is spent on it and C becomes
// s0g2. C then hangs on its nearest converted ancestor, s0g0, but its link id keeps the full path
// through B, so it still links to the same population in other samples.
TEST(WspSamples, AGateThatDoesNotConvertUsesUpItsNumber) {
    const std::string pops =
        population("A", rect("FSC-A"), population("B", rect("Nowhere"), population("C", rect("CD3-A"))));
    const SampleResult r = convertSample(sample("1", "file:/d/a.fcs", channelKeywords(kPanel), pops));
    EXPECT_EQ(r.gateOrder, (std::vector<std::string>{"s0g0", "s0g2"}));
    EXPECT_EQ(*r.gates.at("s0g2").find("parentId")->ifString(), "s0g0");
    EXPECT_EQ(*r.gates.at("s0g2").find("linkId")->ifString(), "lk:A/B/C");
    // A population without a gate uses no number.
    const std::string ungated = population("A", "", population("B", rect("FSC-A")));
    const SampleResult u = convertSample(sample("1", "file:/d/a.fcs", channelKeywords(kPanel), ungated));
    EXPECT_EQ(u.gateOrder, (std::vector<std::string>{"s0g0"}));
    EXPECT_EQ(*u.gates.at("s0g0").find("linkId")->ifString(), "lk:A/B");
}

// The gates are numbered A, B, P, Q. A finds group 2 by its owner's name and B inherits it. P has
// no owner and no path entry, so its groupId is null. Q names an owner that the name index lacks
// and gets 7 through its path "P/Q".
TEST(WspSamples, GroupsOwnPopulationsAndTheirDescendants) {
    const std::string pops =
        population("A", rect("FSC-A"), population("B", rect("SSC-A")), attr("owningGroup", "T cells")) +
        population("P", rect("FSC-A"), population("Q", rect("SSC-A"), "", attr("owningGroup", "unknown")));
    const SampleResult r = convertSample(sample("1", "file:/d/a.fcs", channelKeywords(kPanel), pops), {},
                                         {{"P/Q", 7}}, {{"T cells", 2}});
    EXPECT_EQ(*r.gates.at("s0g0").find("groupId")->ifInteger(), 2);
    EXPECT_EQ(*r.gates.at("s0g1").find("groupId")->ifInteger(), 2);
    EXPECT_TRUE(r.gates.at("s0g2").find("groupId")->isNull());
    EXPECT_EQ(*r.gates.at("s0g3").find("groupId")->ifInteger(), 7);
}

// Populations count here without any gate, and an unnamed one still adds its separator, giving
// "A/".
TEST(WspSamples, GroupPopulationPaths) {
    const auto doc = WXDocument::parse("<GroupNode name=\"g\"><Subpopulations>" +
                                       population("A", "", population("B", "") + population("", "")) +
                                       "</Subpopulations></GroupNode>");
    EXPECT_EQ(groupPopulationPaths(*doc->root()), (std::set<std::string>{"A", "A/B", "A/"}));
}

TEST(WspSamples, GeometriesMatchTable) {
    struct Case {
        const char* what;
        std::optional<std::string> a, b;
        bool match;
    };
    // A difference of 0.00005 passes and one of 0.001 does not. Of a polygon point the first and
    // last numbers count, so [1,2] equals [1,9,2]. A value that is not a record has no keys to
    // differ in and so matches an empty record, but nothing present matches an absent geometry.
    const Case cases[] = {
        {"within the tolerance", "{\"x0\":1,\"x1\":2}", "{\"x0\":1.00005,\"x1\":2}", true},
        {"beyond it", "{\"x0\":1,\"x1\":2}", "{\"x0\":1.001,\"x1\":2}", false},
        {"space is not compared", "{\"cx\":1,\"space\":\"disp\"}", "{\"cx\":1}", true},
        {"another text", "{\"x0\":1,\"side\":\"hi\"}", "{\"x0\":1,\"side\":\"hi\"}", false},
        {"a missing key", "{\"x0\":1}", "{\"x0\":1,\"x1\":2}", false},
        {"polygons by first and last numbers", "{\"poly\":[[1,2],[3,4]]}", "{\"poly\":[[1,9,2],[3,4]]}", true},
        {"polygons of other lengths", "{\"poly\":[[1,2],[3,4]]}", "{\"poly\":[[1,2]]}", false},
        {"empty points count as 0", "{\"poly\":[[]]}", "{\"poly\":[[0]]}", true},
        {"both absent", std::nullopt, std::nullopt, true},
        {"one absent", "{}", std::nullopt, false},
        {"a non-record and something", "5", "{}", true},
        {"a non-record and nothing", "5", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::optional<JSONValue> a = c.a ? std::optional<JSONValue>(parseJSON(*c.a)) : std::nullopt;
        const std::optional<JSONValue> b = c.b ? std::optional<JSONValue>(parseJSON(*c.b)) : std::nullopt;
        // An absent geometry is a null pointer, not a JSON null. The pointers lead into a and b,
        // which therefore have to outlive the call.
        EXPECT_EQ(geometriesMatch(a ? &*a : nullptr, b ? &*b : nullptr), c.match) << c.what;
    }
}

}  // namespace
