#include "VeziDova/gating/GateIdRepair.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct GateRow {
    std::string id;
    std::string type;
    std::optional<std::string> linkId{};
    std::optional<std::string> quadId{};
    bool listed = true;  // in gateOrder
};

std::map<std::string, FileWs> workspace(const std::map<std::string, std::vector<GateRow>>& samples) {
    std::map<std::string, FileWs> files;
    for (const auto& [fileId, specs] : samples) {
        FileWs& f = files[fileId];
        for (const auto& s : specs) {
            GateObj g;
            g.id = s.id;
            g.type = s.type;
            g.linkId = s.linkId;
            g.quadId = s.quadId;
            f.gates[s.id] = g;
            if (s.listed) f.gateOrder.push_back(s.id);
        }
    }
    return files;
}

std::optional<std::string> link(const std::map<std::string, FileWs>& files, const std::string& file,
                                const std::string& gid) {
    return files.at(file).gates.at(gid).linkId;
}

TEST(GateIdRepair, IdNumbers) {
    struct Case {
        const char* id;
        std::optional<int64_t> number;
    } cases[] = {
        {"g7", 7},
        {"q15", 15},
        {"g-3", -3},
        {"g+4", 4},
        {"g007", 7},
        {"g", std::nullopt},
        {"gate1", std::nullopt},
        {"x5", std::nullopt},
        {"G5", std::nullopt},
        {"g5a", std::nullopt},
        {"g 5", std::nullopt},
        {"g+-5", std::nullopt},
        {"g--5", std::nullopt},
        {"g-", std::nullopt},
        {"g+", std::nullopt},
        {"g9223372036854775807", kMax},
        {"g9223372036854775808", std::nullopt},  // beyond 64 bits
        {"g-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"g99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GateIdRepair::idNumber(c.id), c.number) << c.id;
}

TEST(GateIdRepair, RaiseIdCounter) {
    struct Case {
        const char* what;
        std::map<std::string, std::vector<GateRow>> samples;
        int64_t counter;
        int64_t raised;
    } cases[] = {
        {"empty workspace", {}, 12, 12},
        {"gate, quadrant and link numbers", {{"f1", {{"g3", "quad", "g9", "q15"}}}}, 12, 16},
        {"counter already above", {{"f1", {{"g3", "rect"}}}}, 100, 100},
        {"unlisted gates count too", {{"f1", {{"g40", "rect", std::nullopt, std::nullopt, false}}}}, 1, 41},
        {"negative numbers never raise", {{"f1", {{"g-3", "rect"}}}}, 5, 5},
        {"names that are not numbered", {{"f1", {{"gate1", "rect", "g", "q"}}}}, 2, 2},
        {"several samples", {{"f1", {{"g3", "rect"}}}, {"f2", {{"g8", "rect"}}}}, 1, 9},
        // Beyond what counting reaches: must not wrap the counter.
        {"largest 64-bit number", {{"f1", {{"g9223372036854775807", "rect", "g9223372036854775807"}}}}, 5, 5},
        {"just above 2^53", {{"f1", {{"g9007199254740993", "rect"}}}}, 5, 5},
        {"at 2^53", {{"f1", {{"g9007199254740992", "rect"}}}}, 5, 9007199254740993},
    };
    for (const auto& c : cases) {
        int64_t counter = c.counter;
        GateIdRepair::raiseIdCounter(workspace(c.samples), counter);
        EXPECT_EQ(counter, c.raised) << c.what;
    }
}

TEST(GateIdRepair, SplitMixedLinks) {
    // A rectangle and an ellipse share a link: the ellipse keeps it.
    auto files = workspace({{"f1", {{"g1", "rect", "g5"}}}, {"f2", {{"g2", "ellipse", "g5"}}}});
    int64_t counter = 20;
    EXPECT_EQ(GateIdRepair::splitMixedLinks(files, counter), 1);
    EXPECT_EQ(counter, 21);
    EXPECT_EQ(link(files, "f2", "g2"), "g5");
    EXPECT_EQ(link(files, "f1", "g1"), "g20");
    // Running it again changes nothing.
    EXPECT_EQ(GateIdRepair::splitMixedLinks(files, counter), 0);
    EXPECT_EQ(counter, 21);
}

TEST(GateIdRepair, ThreeKindsAndSeveralGatesOfOneKind) {
    auto files = workspace({{"f1", {{"a", "rect", "L"}, {"b", "poly", "L"}}},
                            {"f2", {{"c", "rect", "L"}, {"d", "ellipse", "L"}}}});
    int64_t counter = 7;
    EXPECT_EQ(GateIdRepair::splitMixedLinks(files, counter), 3);
    EXPECT_EQ(counter, 9);
    EXPECT_EQ(link(files, "f2", "d"), "L");   // "ellipse" sorts first
    EXPECT_EQ(link(files, "f1", "b"), "g7");  // then "poly"
    EXPECT_EQ(link(files, "f1", "a"), "g8");  // then "rect", both of them
    EXPECT_EQ(link(files, "f2", "c"), "g8");
}

TEST(GateIdRepair, GroupsAreRepairedInTheOrderOfTheirLinkIds) {
    auto files = workspace({{"f1", {{"a", "rect", "zz"}, {"b", "rect", "aa"}}},
                            {"f2", {{"c", "quad", "zz"}, {"d", "quad", "aa"}}}});
    int64_t counter = 1;
    EXPECT_EQ(GateIdRepair::splitMixedLinks(files, counter), 2);
    EXPECT_EQ(link(files, "f1", "b"), "g1");  // group "aa" first
    EXPECT_EQ(link(files, "f1", "a"), "g2");
    EXPECT_EQ(link(files, "f2", "c"), "zz");
}

TEST(GateIdRepair, OnlyGatesListedInGateOrderTakePart) {
    auto files = workspace({{"f1", {{"a", "rect", "L"}, {"b", "ellipse", "L", std::nullopt, false}}}});
    int64_t counter = 3;
    EXPECT_EQ(GateIdRepair::splitMixedLinks(files, counter), 0);
    EXPECT_EQ(link(files, "f1", "a"), "L");
    EXPECT_EQ(link(files, "f1", "b"), "L");
    EXPECT_EQ(counter, 3);
}

TEST(GateIdRepair, AGateListedTwiceIsCountedOnce) {
    auto files = workspace({{"f1", {{"a", "rect", "L"}, {"b", "ellipse", "L"}}}});
    files["f1"].gateOrder.push_back("a");
    files["f1"].gateOrder.push_back("ghost");  // listed, but not a gate
    int64_t counter = 3;
    EXPECT_EQ(GateIdRepair::splitMixedLinks(files, counter), 1);
}

TEST(GateIdRepair, RepairAfterAHugeStoredIdStaysClearOfIt) {
    // The stored id cannot raise the counter without overflowing it; fresh
    // ids then stay far below it instead of colliding with it.
    auto files = workspace({{"f1", {{"g9223372036854775807", "rect", "g9223372036854775807"}}},
                            {"f2", {{"g1", "ellipse", "g9223372036854775807"}}}});
    int64_t counter = 1;
    GateIdRepair::raiseIdCounter(files, counter);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(GateIdRepair::splitMixedLinks(files, counter), 1);
    EXPECT_EQ(link(files, "f1", "g9223372036854775807"), "g2");
    EXPECT_EQ(counter, 3);
    // A counter handed in at the very top does not wrap around.
    int64_t top = kMax;
    auto mixed = workspace({{"f1", {{"a", "rect", "L"}, {"b", "ellipse", "L"}}}});
    EXPECT_EQ(GateIdRepair::splitMixedLinks(mixed, top), 1);
    EXPECT_EQ(top, kMax);
}

TEST(GateIdRepair, LinkIdsAndKindsMatchByCanonicalForm) {
    // "é" precomposed and decomposed name one link group.
    auto files = workspace({{"f1", {{"a", "rect", "caf\u00e9"}}}, {"f2", {{"b", "rect", "cafe\u0301"}}},
                            {"f3", {{"c", "ellipse", "caf\u00e9"}}}});
    int64_t counter = 1;
    EXPECT_EQ(GateIdRepair::splitMixedLinks(files, counter), 2);
    EXPECT_EQ(link(files, "f1", "a"), "g1");
    EXPECT_EQ(link(files, "f2", "b"), "g1");
}

}  // namespace
