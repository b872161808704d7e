// ctest-labels: analysis
#include "VeziDova/plot/AxisResolver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A channel's index equals its place in the list, so the axis numbers expected in the tests can be
// counted off the names.
std::vector<FCSChannel> channelsNamed(const std::vector<std::string>& shortNames) {
    std::vector<FCSChannel> list;
    for (size_t i = 0; i < shortNames.size(); ++i) list.emplace_back(static_cast<int64_t>(i), shortNames[i], "", 32, 262144);
    return list;
}

// By default a gate sits on channel 0 with no y channel and no last axes, so a test states just
// what it depends on.
GateObj gate(std::string id, std::optional<std::string> parent, int64_t x = 0, std::optional<int64_t> y = std::nullopt,
             std::optional<GateObj::LastAxes> last = std::nullopt) {
    GateObj g;
    g.id = std::move(id);
    g.parentId = std::move(parent);
    g.xChan = x;
    g.yChan = y;
    g.type = "rect";
    g.lastAxes = std::move(last);
    return g;
}

// Parent links are looked up by id in this map. emplace keeps the first gate if two share an id,
// so the ids in a test should be distinct.
std::map<std::string, GateObj> byId(const std::vector<GateObj>& gates) {
    std::map<std::string, GateObj> map;
    for (const GateObj& g : gates) map.emplace(g.id, g);
    return map;
}

TEST(AxisResolver, DefaultScatterAxesFindScatterChannelsOrFallBack) {
    struct Case {
        std::vector<std::string> names;
        int64_t x, y;
    } cases[] = {
        {{"Time", "FSC-A", "SSC-A"}, 1, 2},
        {{"FL1-A", "SSC-H", "FSC-H"}, 2, 1},
        {{"fsc-a", "ssc-a"}, 0, 1},   // short names are upper-cased before comparing
        {{"CD3", "CD4"}, 1, 1},       // x falls back to 1, y to the last of a short list
        {{"CD3"}, 1, 0},              // x lies outside: callers check
        {{}, 1, -1},
        {{"A", "B", "C", "D", "E"}, 1, 2},
    };
    // Without scatter names the expected pairs fit x = 1 and y = min(2, count - 1): five channels
    // give 2, two give 1, one gives 0 and none gives -1. Either number can therefore lie outside
    // the list.
    for (const Case& c : cases) {
        const auto channels = channelsNamed(c.names);
        EXPECT_EQ(AxisResolver::defaultScatterAxes(channels), std::make_pair(c.x, c.y))
            << testing::PrintToString(c.names);
    }
    // The display name counts as well as the short name.
    std::vector<FCSChannel> labelled{FCSChannel(0, "P1", "", 32, 1024, "fsc-a"), FCSChannel(1, "P2", "", 32, 1024, "SSC-A")};
    EXPECT_EQ(AxisResolver::findChannel("FSC-A", labelled), 0);
    // Channel names are upper-cased but the wanted name is not, so a lower-case one misses even a
    // channel spelled exactly like it. -1 means not found.
    EXPECT_EQ(AxisResolver::findChannel("fsc-a", labelled), -1);  // the wanted name is taken as given
}

TEST(AxisResolver, WalksUpToTheNearestLastAxesAndAsksTheLiveQueryAtEveryLevel) {
    const auto channels = channelsNamed({"Time", "FSC-A", "SSC-A", "CD3"});
    const auto gates = byId({
        gate("g1", std::nullopt, 1, 2, GateObj::LastAxes(3, std::nullopt, "hist")),
        gate("g2", "g1"),
        gate("g3", "g2"),
    });
    std::vector<std::string> asked;
    AxisResolver::LiveAxesQuery none = [&](const std::string& sample, const std::string& pop) {
        asked.push_back(sample + "/" + pop);
        return std::optional<AxisResolution>();
    };
    // g3 and g2 have no last axes, so the walk goes on to g1 and takes its 3 / "hist". The channel
    // 0 that g3 and g2 are drawn on is not used.
    EXPECT_EQ(AxisResolver::resolveAxes("f1", "g3", gates, channels, none), (AxisResolution{3, std::nullopt, "hist"}));
    // The requested population is asked first, then its ancestors. g1 is asked too, although it
    // has last axes, because a live answer goes before them.
    EXPECT_EQ(asked, (std::vector<std::string>{"f1/g3", "f1/g2", "f1/g1"}));

    // All events, and a population whose gate is missing, give the scatter axes.
    EXPECT_EQ(AxisResolver::resolveAxes("f1", std::nullopt, gates, channels, none), (AxisResolution{1, 2, "pseudo"}));
    // An empty query is allowed and counts as having no live answer.
    EXPECT_EQ(AxisResolver::resolveAxes("f1", "gone", gates, channels, {}), (AxisResolution{1, 2, "pseudo"}));

    // A live answer for the requested population wins over its last axes.
    AxisResolver::LiveAxesQuery live = [](const std::string&, const std::string& pop) {
        return pop == "g1" ? std::optional<AxisResolution>({0, 3, "dot"}) : std::nullopt;
    };
    EXPECT_EQ(AxisResolver::resolveAxes("f1", "g1", gates, channels, live), (AxisResolution{0, 3, "dot"}));
    // Nothing answers for g3 or g2; at g1 the live answer again beats the stored "hist" axes.
    EXPECT_EQ(AxisResolver::resolveAxes("f1", "g3", gates, channels, live), (AxisResolution{0, 3, "dot"}));
}

TEST(AxisResolver, AParentLoopEndsAtTheDefaultScatterAxes) {
    const auto channels = channelsNamed({"Time", "FSC-A", "SSC-A"});
    // g3 leads to g2, g2 to g1 and g1 back to g3, while "self" is its own parent. None has last
    // axes, so nothing but the loop check can end the walk.
    const auto loop = byId({gate("g1", "g3"), gate("g2", "g1"), gate("g3", "g2"), gate("self", "self")});
    int calls = 0;
    AxisResolver::LiveAxesQuery count = [&](const std::string&, const std::string&) {
        ++calls;
        return std::optional<AxisResolution>();
    };
    EXPECT_EQ(AxisResolver::resolveAxes("f1", "g3", loop, channels, count), (AxisResolution{1, 2, "pseudo"}));
    // One query for each of g3, g2 and g1: the walk stops on coming back to g3, before asking
    // about it again.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(AxisResolver::resolveAxes("f1", "self", loop, channels, count), (AxisResolution{1, 2, "pseudo"}));
}

TEST(AxisResolver, AxesForBatchReadsTheModelsCallbackAfreshAtEachLevel) {
    struct Model {
        AxisResolver::LiveAxesQuery plotLiveAxes;
    } model;
    const auto channels = channelsNamed({"Time", "FSC-A", "SSC-A"});
    const auto gates = byId({gate("g1", std::nullopt), gate("g2", "g1")});
    // The model's callback is still empty here, which leads to the default scatter axes.
    EXPECT_EQ(AxisResolver::axesForBatch("f1", "g2", gates, channels, model), (AxisResolution{1, 2, "pseudo"}));
    // A callback that replaces itself is seen at the next level.
    model.plotLiveAxes = [&](const std::string&, const std::string&) {
        model.plotLiveAxes = [](const std::string&, const std::string& pop) {
            return std::optional<AxisResolution>({2, std::nullopt, pop});
        };
        return std::optional<AxisResolution>();
    };
    // At g2 the first callback installs its successor and gives no answer; at g1 the successor
    // answers with the population's name as plot type, which shows the level it was asked at. A
    // callback copied once before the walk would give the default axes instead.
    EXPECT_EQ(AxisResolver::axesForBatch("f1", "g2", gates, channels, model), (AxisResolution{2, std::nullopt, "g1"}));
}

// The gates are passed as a list because their order decides which child comes first. The flag in
// the expected result is false when the axes come from a child gate and true when they are the
// population's own.
TEST(AxisResolver, ViewingAPopulationUsesItsFirstChildGateElseItsOwnAxes) {
    const std::vector<GateObj> gates{
        gate("g1", std::nullopt, 1, 2),
        gate("g2", "g1", 3, 4),
        gate("g3", "g1", 5, std::nullopt),
        gate("g4", "g2", 6, 7, GateObj::LastAxes(0, std::nullopt, "hist")),
        gate("g5", "g2", 2, 3),
    };
    struct Case {
        std::optional<std::string> pop;
        std::optional<AxesForViewingPop> expected;
    } cases[] = {
        {std::nullopt, AxesForViewingPop{1, 2, false}},
        {"g1", AxesForViewingPop{3, 4, false}},            // the first of two children
        {"g3", AxesForViewingPop{5, std::nullopt, true}},  // no child: its own channels
        {"g4", AxesForViewingPop{0, std::nullopt, true}},  // no child: its last axes
        {"missing", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AxisResolver::axesForViewingPop(gates, c.pop), c.expected) << c.pop.value_or("(all)");
    // With no gates at all, all events have neither a child nor axes of their own, so there is no
    // result, and no fallback to scatter axes as in resolveAxes.
    EXPECT_EQ(AxisResolver::axesForViewingPop({}, std::nullopt), std::nullopt);
}

}  // namespace
