// ctest-labels: flowjo
// Gate records of a .jo file, their record tags, and which sample each gate
// belongs to.

#include <gtest/gtest.h>

#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "VeziDova/import/flowjo/tests/FlowJoFixtures.h"

namespace {

using namespace JoWorkspace;
using FlowJoFixtures::JoBuilder;

// The names readGates accepts as axes. A record whose axis name is not in the set is no gate,
// which is why "FSC A", with a space for the hyphen, gives none below.
const ChannelSet kChannels = {"FSC-A", "SSC-A", "FL1-A"};
// Single precision, as the records store it; readGates returns doubles. These small whole numbers
// survive the widening exactly.
const std::vector<std::pair<float, float>> kSquare = {{1, 1}, {5, 1}, {5, 3}, {1, 3}};

// A refused record yields no gate and no exception. The rows cover the axis name, the number of
// points and the size of the coordinates, one cause at a time.
TEST(JoGates, RecordsTable) {
    struct Case {
        const char* what;
        std::string x;
        std::vector<std::pair<float, float>> pts;
        size_t gates;
    };
    // The coordinates are ordinary, so the count alone can be the reason for refusal.
    std::vector<std::pair<float, float>> many(4097, {1.0f, 2.0f});
    const Case cases[] = {
        {"four points on known channels", "FSC-A", kSquare, 1},
        {"an unknown channel name", "FSC A", kSquare, 0},
        {"one point", "FSC-A", {{1, 1}}, 0},
        {"4097 points", "FSC-A", many, 0},
        {"a coordinate of 1e9", "FSC-A", {{1e9f, 1}, {2, 2}, {3, 3}}, 0},
        {"a NaN coordinate", "FSC-A", {{1, std::numeric_limits<float>::quiet_NaN()}, {2, 2}}, 0},
    };
    for (const Case& c : cases) {
        JoBuilder b;
        // Moves the record away from offset 0, so the offset check below can't pass on a default
        // value.
        b.zeros(4);
        const int64_t at = b.gate("Tpy4", "Lymphs", c.x, "SSC-A", c.pts);
        const std::vector<JoGate> gates = readGates(b.bytes, kChannels);
        ASSERT_EQ(gates.size(), c.gates) << c.what;
        if (gates.empty()) continue;
        EXPECT_EQ(gates[0].offset, at);
        EXPECT_EQ(gates[0].type, "Tpy4");
        EXPECT_EQ(gates[0].name, "Lymphs");
        EXPECT_EQ(gates[0].xName, "FSC-A");
        EXPECT_EQ(gates[0].yName, "SSC-A");
        EXPECT_EQ(gates[0].pts.size(), c.pts.size());
    }
}

// The first record is refused for its coordinate and the last announces 3 points, 24 bytes, but
// holds 8. Neither may throw or hide the good record between them, although a plain Cursor read
// past the end does throw.
TEST(JoGates, ASkippedRecordDoesNotStopTheScan) {
    JoBuilder b;
    b.gate("Tpy4", "cut", "FSC-A", "SSC-A", {{1e9f, 1}, {2, 2}});
    b.gate("Tpol", "kept", "FL1-A", "SSC-A", kSquare);
    // A record cut off by the end of the file.
    b.raw("FSC-A\tSSC-A\r").u32(3).f32(1).f32(2);
    const std::vector<JoGate> gates = readGates(b.bytes, kChannels);
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].name, "kept");
    EXPECT_EQ(gates[0].pts, (std::vector<std::pair<double, double>>{{1, 1}, {5, 1}, {5, 3}, {1, 3}}));
}

TEST(JoGates, RecordTagsNearestWithinFiveHundredTwelveBytes) {
    struct Case {
        const char* what;
        std::function<void(JoBuilder&)> before;
        std::pair<std::string, std::string> tag;
    };
    // A tag is four characters starting with T, then a name up to a carriage return. The distances
    // include the tag itself: "Tpy4Lymphs" and its return take 11 bytes, plus 29 zeros makes 40;
    // "Tpy4Far" takes 8, plus 592 makes 600, beyond the 512 searched. Without a usable tag both
    // strings come back empty.
    const Case cases[] = {
        {"tag 40 bytes before", [](JoBuilder& b) { b.raw("Tpy4Lymphs\r").zeros(29); }, {"Tpy4", "Lymphs"}},
        {"the later of two tags",
         [](JoBuilder& b) { b.raw("Tpy4First\r").zeros(20).raw("Trct2nd\r").zeros(20); },
         {"Trct", "2nd"}},
        {"a tag of other characters is passed over",
         [](JoBuilder& b) { b.raw("Tpy4Good\r").zeros(20).raw("T#!?bad\r").zeros(20); },
         {"Tpy4", "Good"}},
        {"Mac Roman letters count", [](JoBuilder& b) { b.raw("T\x8Ey4Caf\x8E\r").zeros(9); },
         {"T\xC3\xA9y4", "Caf\xC3\xA9"}},
        {"tag 600 bytes before", [](JoBuilder& b) { b.raw("Tpy4Far\r").zeros(592); }, {"", ""}},
        {"name longer than 252 bytes", [](JoBuilder& b) { b.raw("Tpy4").raw(std::string(253, 'n')).u8('\r').zeros(4); },
         {"", ""}},
    };
    for (const Case& c : cases) {
        JoBuilder b;
        // More than the 512 bytes searched, so no row depends on how the search behaves at the
        // start of the file.
        b.zeros(700);
        c.before(b);
        // The search runs backwards from the first byte of the axis names, so this position is
        // taken before they are written.
        const int64_t p = b.pos();
        b.raw("FSC-A\tSSC-A\r");
        EXPECT_EQ(findRecordTag(b.bytes, p), c.tag) << c.what;
    }
}

// Grouping compares a gate's offset with textBegin; the length of 40 merely keeps segments 100
// apart from overlapping.
JoSample sampleAt(const std::string& name, int64_t begin) {
    JoSample s;
    s.name = name;
    s.textBegin = begin;
    s.textEnd = begin + 40;
    return s;
}

JoGate gateAt(int64_t offset, const std::string& name) {
    JoGate g;
    g.offset = offset;
    g.name = name;
    return g;
}

std::vector<std::string> namesOf(const std::vector<JoGate>& gates) {
    std::vector<std::string> out;
    for (const JoGate& g : gates) out.push_back(g.name);
    return out;
}

// Gates ahead of the first sample may include strays, so A is cut to the count most other samples
// have. B and C hold 2 each, so A keeps its last 2 of 5, those nearest its segment. The gate at
// 400 has no sample after it and appears under none of the three.
TEST(JoGates, GatesGoToTheSampleThatFollowsThem) {
    // A at 100, B at 200, C at 300; 5 gates before A, 2 before B and C each.
    const std::vector<JoSample> samples = {sampleAt("A", 100), sampleAt("B", 200), sampleAt("C", 300)};
    std::vector<JoGate> gates;
    for (int i = 0; i < 5; ++i) gates.push_back(gateAt(10 + i, "a" + std::to_string(i)));
    gates.push_back(gateAt(150, "b0"));
    gates.push_back(gateAt(160, "b1"));
    gates.push_back(gateAt(250, "c0"));
    gates.push_back(gateAt(260, "c1"));
    gates.push_back(gateAt(400, "after the last sample"));
    const std::map<std::string, std::vector<JoGate>> by = gatesBySample(gates, samples);
    EXPECT_EQ(namesOf(by.at("A")), (std::vector<std::string>{"a3", "a4"}));
    EXPECT_EQ(namesOf(by.at("B")), (std::vector<std::string>{"b0", "b1"}));
    EXPECT_EQ(namesOf(by.at("C")), (std::vector<std::string>{"c0", "c1"}));
}

// With 0 as the usual count, cutting A to it would lose all its gates, so no cut is made.
TEST(JoGates, TheFirstSampleKeepsAllWhenMostOthersHaveNone) {
    const std::vector<JoSample> samples = {sampleAt("A", 100), sampleAt("B", 200), sampleAt("C", 300),
                                           sampleAt("D", 400)};
    std::vector<JoGate> gates = {gateAt(1, "a0"), gateAt(2, "a1"), gateAt(3, "a2"), gateAt(350, "d0")};
    // B and C hold 0 gates, D holds 1: the count held by most samples is 0.
    EXPECT_EQ(gatesBySample(gates, samples).at("A").size(), 3u);
    // One sample alone keeps all of its gates.
    EXPECT_EQ(gatesBySample(gates, {sampleAt("A", 100)}).at("A").size(), 3u);
    // A tie between counts 1 and 2 goes to 1.
    const std::vector<JoSample> tie = {sampleAt("A", 100), sampleAt("B", 200), sampleAt("C", 300)};
    // B holds 1 gate and C holds 2. Taking the smaller count leaves A its last gate, a2.
    gates = {gateAt(1, "a0"), gateAt(2, "a1"), gateAt(3, "a2"), gateAt(150, "b0"), gateAt(250, "c0"),
             gateAt(260, "c1")};
    EXPECT_EQ(namesOf(gatesBySample(gates, tie).at("A")), (std::vector<std::string>{"a2"}));
}

TEST(JoGates, SegmentsOutOfOrderStillGoToTheFirstSampleInListOrder) {
    // Only a hostile file can make a later segment start earlier; the rule
    // stays "the first sample of the list whose segment starts at or after
    // the gate".
    const std::vector<JoSample> samples = {sampleAt("A", 300), sampleAt("B", 100), sampleAt("C", 400)};
    // g50 goes to A at 300 although B at 100 is nearer, because A comes first in the list; a
    // search that assumed sorted segments would differ. B's 0 and C's 1 then tie, the smaller
    // wins, and A keeps both gates.
    const auto by = gatesBySample({gateAt(50, "g50"), gateAt(200, "g200"), gateAt(350, "g350")}, samples);
    EXPECT_EQ(namesOf(by.at("A")), (std::vector<std::string>{"g50", "g200"}));
    EXPECT_EQ(namesOf(by.at("C")), (std::vector<std::string>{"g350"}));
    // A sample without gates has no entry here, so at("B") would throw.
    EXPECT_FALSE(by.count("B"));
}

// Names from both channel lists go into one set, so a gate can name its axis by parameter name or
// by stain label. Empty names are left out; an empty axis name would otherwise count as known.
// Stripping takes one bracket from each end, so "<<x>>" keeps its inner pair.
TEST(JoGates, ChannelSetHoldsEveryNameWithoutAngleBrackets) {
    JoSample s;
    s.channels = {"<FSC-A>", "", "SSC-A"};
    s.channelsS = {"CD4", "", ""};
    EXPECT_EQ(channelNameSet({s}), (ChannelSet{"FSC-A", "SSC-A", "CD4"}));
    EXPECT_EQ(stripAngleBrackets("<<x>>"), "<x>");
    EXPECT_EQ(stripAngleBrackets("<"), "");
}

}  // namespace
