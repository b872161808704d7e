// Linked gates across samples: a reshaped gate carries its geometry to its
// linked copies or forks a copy for the active group, and renames and colour
// changes reach every non-unique copy; each changed sample is refreshed.

#include "OrvantaWinApp/graphpanels/LinkedGateEdits.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "testsupport/Builders.h"

namespace {

using shell_test::addGateTo;
using shell_test::flowFileOf;
using testsupport::box;

// Builds a rectangle gate on channels 0 and 1. Gates with the same link in different samples count
// as copies of each other, while each keeps an id of its own. The fixed colour lets a test see
// whether a copy kept it.
GateObj linked(const std::string& id, const std::string& link, GateGeom geom, std::optional<std::string> name = "A",
               std::optional<std::string> parent = std::nullopt) {
    GateObj g = testsupport::gate(id, "rect", 0, 1, std::move(geom), std::move(parent), std::move(name));
    g.linkId = link;
    g.color = "#112233";
    return g;
}

// Refers to the live gate, so later edits show through it; at() throws when the id is missing,
// which fails the test.
const GateObj& gateOf(const std::string& sample, const std::string& id) { return flowFileOf(sample).gates.at(id); }

// The gates of the sample with that name.
std::vector<GateObj> named(const std::string& sample, const std::string& name) {
    // Walks gateOrder, so the result has the sample's own order, and returns copies that later
    // edits do not change.
    std::vector<GateObj> out;
    for (const std::string& id : flowFileOf(sample).gateOrder)
        if (gateOf(sample, id).name == name) out.push_back(gateOf(sample, id));
    return out;
}

// Samples a, b and c share gate A (link L, a child P below it in a and b);
// group 1 holds c, group 2 holds a and b.
class LinkedGateEditsTest : public shell_test::WithWaitingWorkspace {
protected:
    void SetUp() override {
        WithWaitingWorkspace::SetUp();
        gSampleNames = std::vector<std::string>{"a.fcs", "b.fcs", "c.fcs"};
        // The ids are built from the sample's first letter: Aa, Ab and Ac, all with link L.
        for (const std::string s : {"a.fcs", "b.fcs", "c.fcs"}) addGateTo(s, linked("A" + s.substr(0, 1), "L", kBefore));
        addGateTo("a.fcs", linked("Pa", "P", box(1, 2, 1, 2), "P", "Aa"));
        addGateTo("b.fcs", linked("Pb", "P", box(1, 2, 1, 2), "P", "Ab"));
        // Group references count from 1, so 2 means the second entry, with a.fcs and b.fcs.
        gGroups = std::vector<WsGroup>{{"one", {"c.fcs"}, std::nullopt}, {"two", {"a.fcs", "b.fcs"}, std::nullopt}};
        // New gates take their ids from this counter, so forks cannot clash with the ids given
        // above.
        gNextGateIdWin = 100;
    }
    // The drag's live write, then its commit.
    static std::string drag(const std::string& sample, const std::string& id, GateGeom to,
                            std::optional<int64_t> group) {
        // The pressed shape is copied before the live write replaces it. The commit needs it to
        // give the shared gate its old geometry back when it forks.
        const GateGeom press = gateOf(sample, id).geom;
        flowFileOf(sample).gates.at(id).geom = std::move(to);
        // Returns the id the drag ends on: the fork's when one was made, otherwise the id passed
        // in.
        return commitGateDragWin(sample, id, press, group);
    }

    // These members are initialised when the fixture is constructed, so SetUp can already use
    // them.
    const GateGeom kBefore = box(10, 20, 10, 20);
    const GateGeom kAfter = box(30, 40, 10, 20);
};

TEST_F(LinkedGateEditsTest, ReshapingASharedGateInAGroupForksItForThatGroupOnly) {
    const std::string fork = drag("a.fcs", "Aa", kAfter, 2);
    EXPECT_NE(fork, "Aa");
    const GateObj& copy = gateOf("a.fcs", fork);
    EXPECT_EQ(copy.name, "A-1");
    EXPECT_EQ(copy.groupId, 2);
    // The fork's link is its own id, which cuts it off from L; later edits of the shared gate no
    // longer reach it.
    EXPECT_EQ(copy.linkId, fork);
    EXPECT_FALSE(copy.unique);
    EXPECT_EQ(copy.geom, kAfter);
    EXPECT_FALSE(copy.parentId);
    ASSERT_TRUE(copy.color);
    // Only the length of a #rrggbb value is checked, as the fork's colour is not tied to a
    // particular one.
    EXPECT_EQ(copy.color->size(), 7u);
    EXPECT_EQ(gateOf("a.fcs", "Aa").geom, kBefore) << "the shared gate keeps its old shape";

    // The child follows the copy with its own name and colour.
    const std::vector<GateObj> children = named("a.fcs", "P");
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1].parentId, fork);
    EXPECT_EQ(children[1].color, "#112233");
    EXPECT_EQ(children[1].groupId, 2);

    // b, the group's other sample, gets the same fork, linked to a's.
    const std::vector<GateObj> inB = named("b.fcs", "A-1");
    // The fork in b.fcs has its own id but carries the id of a's fork as link, so the two move
    // together from now on.
    ASSERT_EQ(inB.size(), 1u);
    EXPECT_EQ(inB[0].linkId, fork);
    EXPECT_EQ(inB[0].groupId, 2);
    EXPECT_EQ(inB[0].geom, kAfter);
    EXPECT_EQ(named("b.fcs", "P").size(), 2u);
    EXPECT_EQ(gateOf("b.fcs", "Ab").geom, kBefore);
    // c is outside the group.
    EXPECT_TRUE(named("c.fcs", "A-1").empty());
    EXPECT_EQ(gateOf("c.fcs", "Ac").geom, kBefore);
}

// Each extra gate fails one condition: a suffix that is not a number, another group, a sample
// outside the group, or another base name. If one of them counted, the first fork would not be
// A-1.
TEST_F(LinkedGateEditsTest, ForkNumbersCountOnlyTheGroupsNumberedForks) {
    GateObj notDigits = linked("x1", "X1", kBefore, "A-x");
    notDigits.groupId = 2;
    addGateTo("b.fcs", notDigits);
    GateObj otherGroup = linked("x2", "X2", kBefore, "A-7");
    otherGroup.groupId = 1;
    addGateTo("b.fcs", otherGroup);
    GateObj outside = linked("x3", "X3", kBefore, "A-9");
    outside.groupId = 2;
    addGateTo("c.fcs", outside);  // c is not in group 2
    GateObj otherBase = linked("x4", "X4", kBefore, "AB-5");
    otherBase.groupId = 2;
    addGateTo("a.fcs", otherBase);

    EXPECT_EQ(gateOf("a.fcs", drag("a.fcs", "Aa", kAfter, 2)).name, "A-1");
    // The first commit put Aa back to its shared shape, so dragging it again makes another fork;
    // A-1 now counts and the next number is 2.
    EXPECT_EQ(gateOf("a.fcs", drag("a.fcs", "Aa", box(50, 60, 10, 20), 2)).name, "A-2");
    EXPECT_EQ(named("b.fcs", "A-2").size(), 1u);
}

TEST_F(LinkedGateEditsTest, AGroupsOwnGateChangesInTheGroupsSamplesOnly) {
    const std::string fork = drag("a.fcs", "Aa", kAfter, 2);
    const GateGeom moved = box(70, 80, 10, 20);
    // The fork already belongs to group 2, so the commit edits it in place and returns the same
    // id.
    EXPECT_EQ(drag("a.fcs", fork, moved, 2), fork) << "no second fork";
    // The new shape reaches b.fcs through the link that the fork there shares with a's.
    EXPECT_EQ(named("b.fcs", "A-1").at(0).geom, moved);
    EXPECT_EQ(named("a.fcs", "A-2").size(), 0u);
    EXPECT_EQ(gateOf("c.fcs", "Ac").geom, kBefore);
}

TEST_F(LinkedGateEditsTest, WithoutAGroupEveryNonUniqueCopyFollows) {
    // The copy in d.fcs belongs to group 1, though no group lists that sample, to show that
    // without an active group the gate's own group is no barrier.
    GateObj groupCopy = linked("Ad", "L", kBefore);
    groupCopy.groupId = 1;
    addGateTo("d.fcs", groupCopy);
    gSampleNames->push_back("d.fcs");
    // A unique gate keeps its link, so it is this flag alone that holds the edit back.
    flowFileOf("b.fcs").gates.at("Ab").unique = true;

    EXPECT_EQ(drag("a.fcs", "Aa", kAfter, std::nullopt), "Aa");
    EXPECT_EQ(gateOf("c.fcs", "Ac").geom, kAfter);
    EXPECT_EQ(gateOf("d.fcs", "Ad").geom, kAfter) << "whichever group it was made for";
    EXPECT_EQ(gateOf("b.fcs", "Ab").geom, kBefore) << "unique gates receive nothing";
    // Pa lies below the edited gate but has link P, and geometry travels by link, not down the
    // tree.
    EXPECT_EQ(gateOf("a.fcs", "Pa").geom, box(1, 2, 1, 2)) << "other links stay";
}

TEST_F(LinkedGateEditsTest, AUniqueGateChangesAlone) {
    // The flag works in the sending direction too: the gate still has link L, yet its copies keep
    // their shape.
    flowFileOf("a.fcs").gates.at("Aa").unique = true;
    EXPECT_EQ(drag("a.fcs", "Aa", kAfter, std::nullopt), "Aa");
    EXPECT_EQ(gateOf("a.fcs", "Aa").geom, kAfter);
    EXPECT_EQ(gateOf("b.fcs", "Ab").geom, kBefore);
    EXPECT_EQ(gateOf("c.fcs", "Ac").geom, kBefore);
}

TEST_F(LinkedGateEditsTest, AGroupReferenceOutsideTheGroupsPropagatesInstead) {
    // With two groups only 1 and 2 are valid. The values 0, 3 and -1 lie outside that range and
    // must act as if no group were given, so no fork appears.
    for (const int64_t group : {0, 3, -1}) {
        EXPECT_EQ(drag("a.fcs", "Aa", kAfter, group), "Aa") << group;
        EXPECT_EQ(gateOf("c.fcs", "Ac").geom, kAfter) << group;
        EXPECT_TRUE(named("a.fcs", "A-1").empty()) << group;
        // Puts every copy back to the old shape; otherwise the next round would find c.fcs already
        // changed and prove nothing.
        drag("a.fcs", "Aa", kBefore, std::nullopt);
    }
}

TEST_F(LinkedGateEditsTest, TheCommitOrdersTheBoundsFirst) {
    // Both axes arrive with their bounds swapped, 40 to 30 and 20 to 10. The copy in b.fcs must
    // hold 30 to 40 and 10 to 20 as well, so ordering has to come before the shape is passed on.
    EXPECT_EQ(drag("a.fcs", "Aa", box(40, 30, 20, 10), std::nullopt), "Aa");
    EXPECT_EQ(gateOf("a.fcs", "Aa").geom, kAfter);
    EXPECT_EQ(gateOf("b.fcs", "Ab").geom, kAfter);
}

TEST_F(LinkedGateEditsTest, MissingSamplesAndGatesChangeNothing) {
    // A copy and not a reference, so the comparison below sees any change the calls make.
    const auto before = (*gFlowWs)->files;
    // A commit that finds nothing still returns the id it was given, so a caller can go on using
    // the result.
    EXPECT_EQ(commitGateDragWin("zz.fcs", "Aa", kBefore, 2), "Aa");
    EXPECT_EQ(commitGateDragWin("a.fcs", "gone", kBefore, 2), "gone");
    EXPECT_TRUE(propagateGateEditWin("a.fcs", "gone").empty());
    commitGateRenameWin("a.fcs", "gone", "B");
    commitGateColorWin("zz.fcs", "Aa", "#000000");
    normalizeGateBoundsWin("zz.fcs", "Aa");
    copyGateIntoSampleWin("a.fcs", "gone", "b.fcs", GateModelOps::GroupOverride::keep(), false);
    // Source and target are the same sample here, which must not produce a duplicate.
    copyGateIntoSampleWin("a.fcs", "Aa", "a.fcs", GateModelOps::GroupOverride::keep(), false);
    EXPECT_TRUE((*gFlowWs)->files == before);
    // The same calls without a workspace must neither fail nor create one.
    gFlowWs = std::nullopt;
    EXPECT_EQ(commitGateDragWin("a.fcs", "Aa", kBefore, 2), "Aa");
    EXPECT_TRUE(propagateGateEditWin("a.fcs", "Aa").empty());
    commitGateRenameWin("a.fcs", "Aa", "B");
    EXPECT_FALSE(gFlowWs->has_value());
}

TEST_F(LinkedGateEditsTest, EveryQuarterOfAQuadrantSetFollowsTheMovedCentre) {
    // Starts from an empty workspace so that the gates A and P of the set-up play no part.
    gFlowWs = FlowWorkspace();
    for (const std::string s : {"a.fcs", "b.fcs"}) {
        for (int q = 0; q < 4; ++q) {
            // Each quarter is linked to its counterpart in the other sample, Q0 to Q3, while
            // quadId ties the four of one sample together.
            GateObj g = linked("q" + std::to_string(q) + s.substr(0, 1), "Q" + std::to_string(q), kBefore);
            g.type = "quad";
            g.quadId = "set-" + s;
            addGateTo(s, g);
        }
    }
    // A centre move has changed all four quarters of a; the commit of the
    // dragged one carries all of them over.
    for (int q = 0; q < 4; ++q) flowFileOf("a.fcs").gates.at("q" + std::to_string(q) + "a").geom = kAfter;
    EXPECT_EQ(commitGateDragWin("a.fcs", "q2a", kBefore, std::nullopt), "q2a");
    for (int q = 0; q < 4; ++q) EXPECT_EQ(gateOf("b.fcs", "q" + std::to_string(q) + "b").geom, kAfter) << q;
}

TEST_F(LinkedGateEditsTest, RenameAndColourReachEveryNonUniqueCopy) {
    // Name and colour have the same type and their commits the same signature, so a function
    // pointer and a member pointer let one set of checks cover both. That is why a colour value
    // also serves as the name.
    struct Case {
        const char* what;
        void (*commit)(const std::string&, const std::string&, const std::string&);
        std::optional<std::string> GateObj::*field;
    };
    const std::vector<Case> cases = {{"rename", commitGateRenameWin, &GateObj::name},
                                     {"colour", commitGateColorWin, &GateObj::color}};
    gActiveGroup = 1;  // c is outside the active group and follows anyway
    flowFileOf("b.fcs").gates.at("Ab").unique = true;
    // Each case writes a field of its own, so they share the gates.
    for (const Case& c : cases) {
        c.commit("a.fcs", "Aa", "#abcdef");
        EXPECT_EQ(gateOf("a.fcs", "Aa").*c.field, "#abcdef") << c.what;
        EXPECT_EQ(gateOf("c.fcs", "Ac").*c.field, "#abcdef") << c.what;
        EXPECT_NE(gateOf("b.fcs", "Ab").*c.field, "#abcdef") << c.what;
        // The child P has another link and stays as it is, although its parent changed.
        EXPECT_NE(gateOf("a.fcs", "Pa").*c.field, "#abcdef") << c.what;

        // A unique gate changes alone.
        c.commit("b.fcs", "Ab", "#fedcba");
        EXPECT_EQ(gateOf("b.fcs", "Ab").*c.field, "#fedcba") << c.what;
        EXPECT_EQ(gateOf("a.fcs", "Aa").*c.field, "#abcdef") << c.what;
    }
}

TEST_F(LinkedGateEditsTest, ACopyHangsBelowTheSameNamePathOrAtTheTop) {
    // Fixes the ids of the copies below: g500 and g501 for the two single ones, then g502 and g503
    // for the subtree.
    gNextGateIdWin = 500;
    // e has a population named A, f has none; g does not exist yet.
    addGateTo("e.fcs", linked("Ae", "Other", kBefore));
    copyGateIntoSampleWin("a.fcs", "Pa", "e.fcs", GateModelOps::GroupOverride::set(3), true);
    // Ae has the link "Other", so it can only have been found by the name A that Pa's parent has.
    EXPECT_EQ(gateOf("e.fcs", "g500").parentId, "Ae");
    EXPECT_EQ(gateOf("e.fcs", "g500").groupId, 3);
    EXPECT_EQ(gateOf("e.fcs", "g500").linkId, "P");
    copyGateIntoSampleWin("a.fcs", "Pa", "g.fcs", GateModelOps::GroupOverride::keep(), false);
    // No gate named A exists in g.fcs, so the copy goes to the top level; keep() leaves its group
    // empty as in the source.
    EXPECT_FALSE(gateOf("g.fcs", "g501").parentId);
    EXPECT_FALSE(gateOf("g.fcs", "g501").groupId);
    // A subtree comes along, its child below its copy.
    copyGateIntoSampleWin("a.fcs", "Aa", "g.fcs", GateModelOps::GroupOverride::keep(), false);
    // The parent is numbered before its child, and the child points to the new parent's id, not to
    // Aa.
    EXPECT_EQ(gateOf("g.fcs", "g503").parentId, "g502");
}

// ----- Refresh --------------------------------------------------------------------------------

class LinkedGateRefreshTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        gHeadlessMode = true;
        for (const std::string s : {"a.fcs", "b.fcs", "c.fcs"}) {
            addScatterSample(s);
            // The gate of c.fcs gets a link of its own, so an edit of L must leave that sample's
            // panel alone.
            addGate(s, linked("A" + s.substr(0, 1), s == "c.fcs" ? "Other" : "L", box(10, 20, 10, 20)));
            openGraphPanelWin(s, std::nullopt);
        }
        ASSERT_EQ(gGraphPanels->size(), 3u);
        // Opening the panels may already have filled the cache. Once it is empty, an entry can
        // only mean a rebuild.
        gPanelPlotCache->clear();
    }
    // Lists the samples in panel order, which is the order they were opened in: a, b, c.
    static std::vector<std::string> rebuiltSamples() {
        std::vector<std::string> out;
        for (const GraphPanelState& p : *gGraphPanels)
            if (gPanelPlotCache->contains(p.id)) out.push_back(p.fileId);
        return out;
    }
};

TEST_F(LinkedGateRefreshTest, EachChangedSamplesPanelsAreRebuilt) {
    const int64_t generation = gGateTreeGen;
    flowFileOf("a.fcs").gates.at("Aa").geom = box(30, 40, 10, 20);
    // The returned set includes the sample where the edit started, not only the ones that received
    // it.
    EXPECT_EQ(propagateGateEditWin("a.fcs", "Aa"), (std::set<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_EQ(rebuiltSamples(), (std::vector<std::string>{"a.fcs", "b.fcs"}));
    // Only growth is required, so a refresh may raise the number once per sample or once in all.
    EXPECT_GT(gGateTreeGen.get(), generation);

    gPanelPlotCache->clear();
    commitGateRenameWin("c.fcs", "Ac", "Renamed");
    // No other sample has the link "Other", so the rename refreshes c.fcs alone.
    EXPECT_EQ(rebuiltSamples(), (std::vector<std::string>{"c.fcs"}));
}

}  // namespace
