// Gates kept in step across samples: a gate dragged onto a group pill (and
// onto the all-samples pill), deleting link families, and the unique switch
// on and off with its renaming, partners and replacement by a group gate.

#include <gtest/gtest.h>

#include <cstdlib>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateScope.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"

namespace {

// The refusals are explained only in the debug log, which this process keeps.
const bool kDebugLogOn = (::setenv("ORVANTA_DEBUG_LOG", "", 1), true);

using shell_test::addGateTo;
using shell_test::flowFileOf;

GateObj gate(const std::string& id, const std::string& name, std::optional<std::string> link,
             std::optional<std::string> parent = {}, std::optional<int64_t> groupId = {}) {
    GateObj g;
    g.id = id;
    g.type = "rect";
    g.name = name;
    g.linkId = std::move(link);
    g.parentId = std::move(parent);
    g.groupId = groupId;
    g.color = "#000001";
    g.geom.x0 = 0;
    g.geom.x1 = 1;
    return g;
}

class GateScopeTest : public shell_test::WithWaitingWorkspace {
protected:
    void SetUp() override {
        // A settings folder of this test's own: parallel test programs write
        // their debug lines to theirs.
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        WithWaitingWorkspace::SetUp();
        ASSERT_TRUE(kDebugLogOn && debugLogEnabledWin());
        std::filesystem::remove(settingsFilePathWin("interaction_debug.log"));
    }
    testsupport::ScratchDir scratch{"gatescope"};
    static void registerSamples(const std::vector<std::string>& names) {
        for (const std::string& n : names) {
            gRegisteredSamples->insert(n);
            gSampleNames->push_back(n);
            flowFileOf(n);
        }
    }
    static const FileWs& ws(const std::string& sample) { return (*gFlowWs)->files.at(sample); }
    static const GateObj& gateOf(const std::string& sample, const std::string& id) { return ws(sample).gates.at(id); }
    static std::vector<GateObj> gatesOf(const std::string& sample) {
        std::vector<GateObj> list;
        for (const std::string& id : ws(sample).gateOrder) list.push_back(ws(sample).gates.at(id));
        return list;
    }
    static std::vector<std::string> namesOf(const std::string& sample) {
        std::vector<std::string> names;
        for (const GateObj& g : gatesOf(sample)) names.push_back(g.name.value_or(g.id));
        return names;
    }
    static int64_t undoSteps() { return gWsUndoLedger->gateUndoCount(); }
    static std::string debugLog() {
        return base::readFile(settingsFilePathWin("interaction_debug.log")).value_or(std::string());
    }
};

TEST_F(GateScopeTest, DraggingOntoAGroupPillMakesANewFamilyScopedToTheGroup) {
    registerSamples({"a.fcs", "b.fcs", "c.fcs"});
    gGroups->push_back(WsGroup{"T cells", {"a.fcs", "b.fcs", "later.fcs"}, "#ff0000"});
    addGateTo("a.fcs", gate("g1", "Lymph", "L1"));
    addGateTo("a.fcs", gate("g2", "CD4", "L2", "g1"));
    addGateTo("a.fcs", gate("g3", "Naive", "L3", "g2"));
    gNextGateIdWin = 100;

    copyGateToGroupScopeWin("a.fcs", "g2", 0);

    // The source keeps the dragged gate and gains a second, group-scoped copy
    // below its ungrouped Lymph.
    const std::vector<GateObj> a = gatesOf("a.fcs");
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(gateOf("a.fcs", "g2").linkId, "L2");
    const GateObj copy = a[3], child = a[4];
    EXPECT_EQ(copy.name, "CD4");
    EXPECT_EQ(copy.parentId, "g1");
    EXPECT_EQ(copy.groupId, 1);
    EXPECT_EQ(copy.linkId, copy.id);
    EXPECT_EQ(child.name, "Naive");
    EXPECT_EQ(child.parentId, copy.id);
    EXPECT_EQ(child.groupId, 1);
    EXPECT_EQ(child.linkId, child.id);

    // b gets Lymph made with the group's scope, and the copies of the new family.
    const std::vector<GateObj> b = gatesOf("b.fcs");
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(namesOf("b.fcs"), (std::vector<std::string>{"Lymph", "CD4", "Naive"}));
    EXPECT_EQ(b[0].groupId, 1);
    EXPECT_EQ(b[0].parentId, std::nullopt);
    EXPECT_EQ(b[1].parentId, b[0].id);
    EXPECT_EQ(b[1].linkId, copy.linkId);
    EXPECT_EQ(b[1].groupId, 1);
    EXPECT_EQ(b[2].linkId, child.linkId);
    EXPECT_EQ(b[2].parentId, b[1].id);
    // A member that is not registered still receives its copy; c is no member.
    EXPECT_EQ(namesOf("later.fcs"), (std::vector<std::string>{"Lymph", "CD4", "Naive"}));
    EXPECT_TRUE(gatesOf("c.fcs").empty());
    // One Lymph link for the ancestors made in both samples.
    EXPECT_EQ(gatesOf("later.fcs")[0].linkId, b[0].linkId);
    EXPECT_EQ(undoSteps(), 1);

    const std::string log = debugLog();
    EXPECT_NE(log.find("copyGateToGroupScopeWin: applying srcFileId=a.fcs newRootId=" + copy.id +
                       " targetGroupIdx=0 groupName=T cells memberCount=3 targets=[\"b.fcs\", \"later.fcs\"]"),
              std::string::npos)
        << log;
}

TEST_F(GateScopeTest, RefusedDragsChangeNothingAndSayWhyInTheDebugLog) {
    registerSamples({"a.fcs", "b.fcs"});
    gGroups->push_back(WsGroup{"G", {"a.fcs", "b.fcs"}, "#ff0000"});
    addGateTo("a.fcs", gate("g1", "Lymph", "L1"));
    const std::map<std::string, FileWs> before = (*gFlowWs)->files;
    const int64_t counter = gNextGateIdWin;

    copyGateToGroupScopeWin("a.fcs", "g1", 1);
    copyGateToGroupScopeWin("a.fcs", "g9", 0);
    copyGateToGroupScopeWin("nope.fcs", "g1", 0);
    copyGateToGroupScopeWin("a.fcs", "g1", -2);

    EXPECT_EQ((*gFlowWs)->files, before);
    EXPECT_EQ(gNextGateIdWin.get(), counter);
    EXPECT_EQ(undoSteps(), 0);
    const std::string log = debugLog();
    for (const std::string& line :
         {std::string("copyGateToGroupScopeWin: targetGroupIdx out of range 1/1"),
          std::string("copyGateToGroupScopeWin: early-return guard failed srcFileId=a.fcs srcPop=g9 "
                      "targetGroupIdx=0 filesHasSrc=true gatesHasPop=false"),
          std::string("copyGateToGroupScopeWin: early-return guard failed srcFileId=nope.fcs srcPop=g1 "
                      "targetGroupIdx=0 filesHasSrc=false gatesHasPop=false"),
          std::string("copyGateToGroupScopeWin: early-return guard failed srcFileId=a.fcs srcPop=g1 "
                      "targetGroupIdx=-2 filesHasSrc=true gatesHasPop=true")})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(GateScopeTest, PromotingToAllSamplesReplacesTheOldFamilyEverywhere) {
    registerSamples({"a.fcs", "b.fcs", "c.fcs"});
    for (const std::string s : {"a", "b"}) {
        addGateTo(s + ".fcs", gate(s + "1", "Lymph", "L1"));
        addGateTo(s + ".fcs", gate(s + "2", "CD4", "L2", s + "1", 1));
        addGateTo(s + ".fcs", gate(s + "3", "Naive", "L3", s + "2", 1));
    }
    addGateTo("b.fcs", gate("b4", "Other", "L9"));
    addGateTo("c.fcs", gate("c1", "Lymph", "L1"));

    copyGateToGroupScopeWin("a.fcs", "a2", -1);
    EXPECT_EQ(undoSteps(), 1);

    const std::vector<GateObj> a = gatesOf("a.fcs");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(namesOf("a.fcs"), (std::vector<std::string>{"Lymph", "CD4", "Naive"}));
    EXPECT_FALSE(ws("a.fcs").gates.contains("a2"));
    EXPECT_FALSE(ws("a.fcs").gates.contains("a3"));
    EXPECT_EQ(a[1].parentId, "a1");
    EXPECT_EQ(a[1].groupId, std::nullopt);
    EXPECT_EQ(a[1].linkId, a[1].id);
    EXPECT_EQ(a[2].groupId, std::nullopt);

    for (const std::string s : {"b.fcs", "c.fcs"}) {
        SCOPED_TRACE(s);
        const std::vector<GateObj> list = gatesOf(s);
        for (const GateObj& g : list) {
            EXPECT_NE(g.linkId, "L2");
            EXPECT_NE(g.linkId, "L3");
        }
        const auto cd4 = std::find_if(list.begin(), list.end(), [](const GateObj& g) { return g.name == "CD4"; });
        ASSERT_NE(cd4, list.end());
        EXPECT_EQ(cd4->linkId, a[1].linkId);
        EXPECT_EQ(cd4->groupId, std::nullopt);
        EXPECT_EQ(cd4->parentId, list[0].id);  // below the sample's own Lymph
    }
    EXPECT_EQ(namesOf("b.fcs"), (std::vector<std::string>{"Lymph", "Other", "CD4", "Naive"}));
    EXPECT_EQ(namesOf("c.fcs"), (std::vector<std::string>{"Lymph", "CD4", "Naive"}));
}

TEST_F(GateScopeTest, RemovingFamiliesTakesTheirDescendantsInEverySample) {
    registerSamples({"a.fcs", "b.fcs"});
    addGateTo("a.fcs", gate("a1", "Keep", "K"));
    addGateTo("a.fcs", gate("a2", "Gone", "X", "a1"));
    addGateTo("a.fcs", gate("a3", "Child", std::nullopt, "a2"));
    addGateTo("a.fcs", gate("a4", "Grandchild", "K2", "a3"));
    addGateTo("a.fcs", gate("a5", "Sibling", std::nullopt, "a1"));
    addGateTo("b.fcs", gate("b1", "Gone", "Y"));
    addGateTo("b.fcs", gate("b2", "Keep", std::nullopt));
    removeLinkedGatesWin({"X", "Y"});
    EXPECT_EQ(ws("a.fcs").gateOrder, (std::vector<std::string>{"a1", "a5"}));
    EXPECT_EQ(ws("a.fcs").gates.size(), 2u);
    EXPECT_EQ(ws("b.fcs").gateOrder, std::vector<std::string>{"b2"});
    EXPECT_EQ(ws("b.fcs").gates.size(), 1u);
}

TEST_F(GateScopeTest, UniqueOnNumbersTheGateWithinItsFamily) {
    registerSamples({"a.fcs", "b.fcs", "c.fcs"});
    for (const std::string s : {"a", "b", "c"}) addGateTo(s + ".fcs", gate(s + "1", "TestGate", "L"));
    addGateTo("c.fcs", gate("c2", "TestGate-9", "Other"));  // another family
    (*gFlowWs)->files.at("c.fcs").gates.at("c2").unique = true;

    setGateUniqueWin("a.fcs", "a1", true);
    EXPECT_EQ(gateOf("a.fcs", "a1").name, "TestGate-1");
    EXPECT_TRUE(gateOf("a.fcs", "a1").unique);
    EXPECT_NE(gateOf("a.fcs", "a1").color, "#000001");
    EXPECT_EQ(gateOf("b.fcs", "b1").name, "TestGate");
    EXPECT_EQ(gateOf("b.fcs", "b1").color, "#000001");

    setGateUniqueWin("b.fcs", "b1", true);
    EXPECT_EQ(gateOf("b.fcs", "b1").name, "TestGate-2");
    EXPECT_EQ(undoSteps(), 2);
}

TEST_F(GateScopeTest, UniqueOnStripsANumberSuffixFromTheBase) {
    registerSamples({"a.fcs", "b.fcs"});
    addGateTo("a.fcs", gate("a1", "CD4-3", "L"));
    addGateTo("b.fcs", gate("b1", "CD4-3", "L"));
    setGateUniqueWin("a.fcs", "a1", true);
    EXPECT_EQ(gateOf("a.fcs", "a1").name, "CD4-1");
    (*gFlowWs)->files.at("a.fcs").gates.at("a1").name = "CD4-7";
    setGateUniqueWin("b.fcs", "b1", true);
    EXPECT_EQ(gateOf("b.fcs", "b1").name, "CD4-8");
    // A suffix too large to count past is not counted.
    (*gFlowWs)->files.at("b.fcs").gates.at("b1").name = "CD4-9223372036854775807";
    setGateUniqueWin("a.fcs", "a1", true);
    EXPECT_EQ(gateOf("a.fcs", "a1").name, "CD4-1");
}

TEST_F(GateScopeTest, UniqueOffTakesBackAFamilyMembersNameColourAndGeometry) {
    registerSamples({"a.fcs", "b.fcs", "c.fcs"});
    addGateTo("a.fcs", gate("a1", "TestGate-1", "L"));
    (*gFlowWs)->files.at("a.fcs").gates.at("a1").unique = true;
    GateObj uniqueSibling = gate("b1", "TestGate-2", "L");
    uniqueSibling.unique = true;
    addGateTo("b.fcs", uniqueSibling);
    GateObj partner = gate("c1", "TestGate", "L");
    partner.color = "#123456";
    partner.geom.x0 = 5;
    partner.geom.x1 = 50;
    addGateTo("c.fcs", partner);

    setGateUniqueWin("a.fcs", "a1", false);
    const GateObj& g = gateOf("a.fcs", "a1");
    EXPECT_FALSE(g.unique);
    EXPECT_EQ(g.name, "TestGate");
    EXPECT_EQ(g.color, "#123456");
    EXPECT_EQ(g.geom, partner.geom);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(GateScopeTest, UniqueOffWithoutAFamilyRestoresTheBaseNameOrTheMatchingGroupGate) {
    registerSamples({"a.fcs", "b.fcs", "c.fcs"});
    GateObj iso = gate("a1", "Iso-1", std::nullopt, std::nullopt, 1);
    iso.unique = true;
    addGateTo("a.fcs", iso);
    addGateTo("a.fcs", gate("a2", "Inner", std::nullopt, "a1", 1));

    setGateUniqueWin("a.fcs", "a1", false);
    EXPECT_EQ(gateOf("a.fcs", "a1").name, "Iso");
    EXPECT_FALSE(gateOf("a.fcs", "a1").unique);
    EXPECT_EQ(ws("a.fcs").gateOrder.size(), 2u);

    // Another scope does not count; the same scope replaces the gate and its children.
    addGateTo("b.fcs", gate("b1", "Iso", "LB", std::nullopt, 2));
    GateObj match = gate("c1", "Iso", "LC", std::nullopt, 1);
    match.color = "#abcdef";
    addGateTo("c.fcs", match);
    addGateTo("c.fcs", gate("c2", "Below", "LD", "c1", 1));
    (*gFlowWs)->files.at("a.fcs").gates.at("a1").name = "Iso-1";
    (*gFlowWs)->files.at("a.fcs").gates.at("a1").unique = true;

    setGateUniqueWin("a.fcs", "a1", false);
    EXPECT_FALSE(ws("a.fcs").gates.contains("a1"));
    EXPECT_FALSE(ws("a.fcs").gates.contains("a2"));
    const std::vector<GateObj> a = gatesOf("a.fcs");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].name, "Iso");
    EXPECT_EQ(a[0].linkId, "LC");
    EXPECT_EQ(a[0].color, "#abcdef");
    EXPECT_EQ(a[0].groupId, 1);
    EXPECT_EQ(a[1].name, "Below");
    EXPECT_EQ(a[1].parentId, a[0].id);
    EXPECT_EQ(undoSteps(), 2);
}

TEST_F(GateScopeTest, TheSwitchIgnoresAMissingGateWithoutAnUndoStep) {
    registerSamples({"a.fcs"});
    setGateUniqueWin("a.fcs", "g1", true);
    setGateUniqueWin("nope.fcs", "g1", false);
    gFlowWs = std::nullopt;
    setGateUniqueWin("a.fcs", "g1", true);
    copyGateToGroupScopeWin("a.fcs", "g1", -1);
    promoteGateToAllSamplesWin("a.fcs", "g1");
    removeLinkedGatesWin({"L"});
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(gFlowWs->has_value());
}

}  // namespace
