/*
 * Checks the scenario lookups on small hand-built data: gates by parent and name, hit areas under
 * a point, spillover text, id counts and layouts with items. The helpers build gates and areas
 * with just the fields these lookups are tested on. Several samples hold more than one match, so
 * the expected values pin down which one comes first. Searches without a match are expected to
 * give an empty result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/scenarios/ClipboardProbes.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"

namespace {

// A parent of nullopt makes a top gate.
GateObj gate(const std::string& id, const std::optional<std::string>& parent, const std::string& name) {
    GateObj g;
    g.id = id;
    g.parentId = parent;
    g.name = name;
    return g;
}

// Map order is id order: "a" (top, "Root"), "b" and "c" (children of "a",
// both "Child"), "d" (top, "Child").
std::map<std::string, GateObj> family() {
    std::map<std::string, GateObj> gates;
    for (const GateObj& g : {gate("a", std::nullopt, "Root"), gate("b", "a", "Child"), gate("c", "a", "Child"),
                             gate("d", std::nullopt, "Child")})
        gates[g.id] = g;
    return gates;
}

UIHit area(const std::string& id, float x, float y, float w, float h) {
    UIHit hit;
    hit.id = id;
    hit.x = x;
    hit.y = y;
    hit.w = w;
    hit.h = h;
    return hit;
}

// Turns a null result into nullopt, so that a failed search can be compared without dereferencing
// it.
std::optional<std::string> idOf(const GateObj* g) { return g ? std::optional(g->id) : std::nullopt; }

TEST(ScenarioLookupsTest, GateHierarchyLookupsFollowTheirOrder) {
    const std::map<std::string, GateObj> gates = family();
    const GateObj& a = gates.at("a");
    EXPECT_EQ(idOf(findRootGate(gates)), "a");
    EXPECT_EQ(idOf(findFirstChildGate(gates, &a)), "b");
    // A null parent asks for the first top gate.
    EXPECT_EQ(idOf(findFirstChildGate(gates, nullptr)), "a");
    EXPECT_EQ(idOf(findFirstChildGate(gates, &gates.at("b"))), std::nullopt);
    // "b", "c" and "d" bear the name; with "b" excluded, "c" is the next in id order.
    EXPECT_EQ(idOf(findOtherGateNamed(gates, "Child", "b")), "c");
    EXPECT_EQ(idOf(findOtherGateNamed(gates, "Child", "a")), "b");
    EXPECT_EQ(idOf(findOtherGateNamed(gates, "Root", "a")), std::nullopt);
    EXPECT_TRUE(hasRootGateNamed(gates, "Child"));
    std::map<std::string, GateObj> withoutD = gates;
    withoutD.erase("d");
    EXPECT_FALSE(hasRootGateNamed(withoutD, "Child"));  // only children bear the name now

    // The listing order decides, not the map's; ids without a gate are passed over.
    EXPECT_EQ(firstGateIdWithParentWin({"zz", "c", "b"}, gates, "a"), "c");
    EXPECT_EQ(firstGateIdWithParentWin({"a", "d"}, gates, "a"), std::nullopt);

    std::map<std::string, FileWs> files;
    files["A.fcs"].gates = gates;
    // The subscript alone creates this sample, without gates.
    files["B.fcs"];
    EXPECT_TRUE(anySampleHasGateWin(files, "d"));
    EXPECT_FALSE(anySampleHasGateWin(files, "e"));
}

// An area holds its left and top edges but not its right and bottom ones. At x = 10 the point has
// left "left" and entered "right"; at x = 20 it is outside all three.
TEST(ScenarioLookupsTest, HitFiltersTakeRectanglesHalfOpen) {
    const std::vector<UIHit> hits = {area("left", 0, 0, 10, 10), area("right", 10, 0, 10, 10),
                                   area("under", 0, 0, 20, 20)};
    struct Case {
        float x, y;
        std::vector<std::pair<size_t, std::string>> containing;
    };
    for (const Case& c : std::vector<Case>{{9.99f, 5, {{0, "left"}, {2, "under"}}},
                                           {10, 5, {{1, "right"}, {2, "under"}}},
                                           {20, 5, {}},
                                           {5, 10, {{2, "under"}}}}) {
        std::vector<std::pair<size_t, std::string>> got;
        for (const auto& [index, hit] : hitsContainingPointWin(hits, c.x, c.y)) got.emplace_back(index, hit.id);
        EXPECT_EQ(got, c.containing) << c.x << "," << c.y;
    }
    // One pixel inside the reference's left edge: a reference ending at 9 reaches the right area.
    std::vector<std::string> atRow;
    // The reference starts at 9, so the probe is at x = 10. Row 19 lies below the two areas of
    // height 10 and reaches "under" alone.
    for (const UIHit& h : hitsAtRowPointWin(hits, area("ref", 9, 0, 1, 1), 19)) atRow.push_back(h.id);
    EXPECT_EQ(atRow, (std::vector<std::string>{"under"}));
    atRow.clear();
    for (const UIHit& h : hitsAtRowPointWin(hits, area("ref", 9, 0, 1, 1), 5)) atRow.push_back(h.id);
    EXPECT_EQ(atRow, (std::vector<std::string>{"right", "under"}));

    EXPECT_EQ(indexOfHitWithId(hits, "under"), 2u);
    // A missing id gives no value, so index 0 stays a real match.
    EXPECT_EQ(indexOfHitWithId(hits, "gone"), std::nullopt);
}

TEST(ScenarioLookupsTest, SpilloverTextMatchesTheFixtureKeyword) {
    // The values as the fixture files' $SPILLOVER keyword lists them after the names.
    EXPECT_EQ(spilloverValuesTextWin(fixtureSpilloverWin()), "1.0,0.05,0.02,0.03,1.0,0.04,0.01,0.02,1.0");
    // Rows are joined into one list, and an empty row adds no comma of its own.
    EXPECT_EQ(spilloverValuesTextWin({{0.0, 1.0}, {}, {0.15}}), "0.0,1.0,0.15");
    EXPECT_EQ(spilloverValuesTextWin({}), "");
}

TEST(ScenarioLookupsTest, IdCountsAndFirstLayoutWithItems) {
    EXPECT_EQ(formatIdCountsWin({13, 14, 13}), (std::map<uint32_t, int64_t>{{13, 2}, {14, 1}}));
    EXPECT_TRUE(formatIdCountsWin({}).empty());

    // One layout has no list set and another has an empty one; both have to be passed over, which
    // leaves index 2.
    Layout unset, empty, filled;
    empty.setItemsList(SharedList<PlotItem>{});
    filled.setItemsList(SharedList<PlotItem>{PlotItem{}});
    EXPECT_EQ(indexOfFirstLayoutWithItems({unset, empty, filled, filled}), 2u);
    EXPECT_EQ(indexOfFirstLayoutWithItems({unset, empty}), std::nullopt);
}

}  // namespace
