// Samples of the current document: removal from the document (what goes,
// what stays for a later import, the selection), removal as one undo step,
// removal from a group, and the samples group-wide operations act on.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/SampleOps.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"

namespace {

using shell_test::addGateTo;

// The document lives in global state, so it is reset before each test and again after it, and no
// sample reaches another test.
class SampleOpsTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }

    // Fills the document's fields for one sample as if its file had been imported; no file is
    // read. Sets and maps take a repeated name once, while gSampleNames would list it twice.
    static void registerSample(const std::string& name) {
        gRegisteredSamples->insert(name);
        gSampleNames->push_back(name);
        (*gSampleCounts)[name] = 1000;
        (*gSampleDates)[name] = std::chrono::system_clock::time_point(std::chrono::seconds(1));
        (*gFilePaths)[name] = "/data/" + name;
        (*gFileDataVer)[name] = 2;
        (*gFileFolders)[name] = "/data";
        // The gate gives the sample an entry in the flow workspace too. Its id is derived from the
        // name, "g-c.fcs" for "c.fcs", so a test can tell whose gates came back.
        GateObj g;
        g.id = "g-" + name;
        g.type = "rect";
        addGateTo(name, g);
    }
    // Works on its own copy, for results whose order is not part of what a test checks.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(SampleOpsTest, RemovingASampleDropsItsTracesButKeepsWhatALaterImportOverwrites) {
    registerSample("a.fcs");
    registerSample("b.fcs");
    gSampleNames->push_back("a.fcs");  // listed twice
    gCheckedSamples = std::set<std::string>{"a.fcs", "b.fcs"};
    gGroups->push_back(WsGroup{"G", {"a.fcs", "b.fcs"}, "#ff0000"});
    gSelectedSample = std::string("a.fcs");

    removeSampleFromDocumentWin("a.fcs");

    EXPECT_FALSE((*gFlowWs)->files.contains("a.fcs"));
    EXPECT_TRUE((*gFlowWs)->files.contains("b.fcs"));
    // Both listings of the name are gone, not just the first.
    EXPECT_EQ(*gSampleNames, std::vector<std::string>{"b.fcs"});
    EXPECT_EQ(*gRegisteredSamples, std::set<std::string>{"b.fcs"});
    EXPECT_FALSE(gSampleCounts->contains("a.fcs"));
    EXPECT_FALSE(gSampleDates->contains("a.fcs"));
    EXPECT_FALSE(gFilePaths->contains("a.fcs"));
    EXPECT_EQ(*gCheckedSamples, std::set<std::string>{"b.fcs"});
    // The selection becomes empty and does not move on to the remaining sample.
    EXPECT_EQ(gSelectedSample.get(), "");
    EXPECT_TRUE(gWsDirty.get());
    // Kept: a later import of the name takes them over.
    EXPECT_TRUE(gFileDataVer->contains("a.fcs"));
    EXPECT_TRUE(gFileFolders->contains("a.fcs"));
    // Groups refer to samples by name and keep the removed one as a member.
    EXPECT_EQ((*gGroups)[0].fileNames, (std::vector<std::string>{"a.fcs", "b.fcs"}));
    // This call records no undo step itself; removeFilesWin does that for the whole list.
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 0);
}

TEST_F(SampleOpsTest, RemovingAnotherSampleLeavesTheSelectionAndWorksWithoutAFlowWorkspace) {
    registerSample("a.fcs");
    registerSample("b.fcs");
    gSelectedSample = std::string("b.fcs");
    removeSampleFromDocumentWin("a.fcs");
    EXPECT_EQ(gSelectedSample.get(), "b.fcs");

    // With no flow workspace at all, the sample must still leave the other fields, and the removal
    // must not create a workspace.
    gFlowWs = std::nullopt;
    removeSampleFromDocumentWin("b.fcs");
    EXPECT_TRUE(gSampleNames->empty());
    EXPECT_FALSE(gFlowWs->has_value());
}

TEST_F(SampleOpsTest, RemovingFilesIsOneUndoStepAndNoneForAnEmptyList) {
    registerSample("a.fcs");
    registerSample("b.fcs");
    registerSample("c.fcs");
    // An empty list must neither add a step that undoes nothing nor mark the document as changed.
    removeFilesWin({});
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 0);
    EXPECT_FALSE(gWsDirty.get());

    removeFilesWin({"a.fcs", "c.fcs"});
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1);
    EXPECT_EQ(*gSampleNames, std::vector<std::string>{"b.fcs"});

    ASSERT_TRUE(undoWorkspaceWin());
    // One undo brings back both files at their old places around "b.fcs", and the gates with them.
    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"a.fcs", "b.fcs", "c.fcs"}));
    EXPECT_TRUE((*gFlowWs)->files.at("c.fcs").gates.contains("g-c.fcs"));
}

TEST_F(SampleOpsTest, RemovingFromAGroupKeepsTheSamplesRegistered) {
    registerSample("a.fcs");
    registerSample("b.fcs");
    registerSample("c.fcs");
    gGroups->push_back(WsGroup{"G", {"c.fcs", "a.fcs", "b.fcs"}, "#ff0000"});
    gCheckedSamples = std::set<std::string>{"a.fcs", "b.fcs"};

    // With a single group only index 0 is valid: -1 lies below the range and 1 equals the number
    // of groups. Neither may leave an undo step.
    for (const int64_t bad : {int64_t{-1}, int64_t{1}}) {
        removeSamplesFromGroupWin(bad, {"a.fcs"});
        EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 0);
    }
    EXPECT_EQ((*gGroups)[0].fileNames.size(), 3u);

    removeSamplesFromGroupWin(0, {"a.fcs"});
    EXPECT_EQ((*gGroups)[0].fileNames, (std::vector<std::string>{"c.fcs", "b.fcs"}));
    // Leaving the group also unchecks the sample, while other checked samples stay checked.
    EXPECT_EQ(*gCheckedSamples, std::set<std::string>{"b.fcs"});
    EXPECT_TRUE(gRegisteredSamples->contains("a.fcs"));
    EXPECT_TRUE(gWsDirty.get());
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1);
}

TEST_F(SampleOpsTest, TheActiveGroupsRegisteredMembersInGroupOrderElseEverySample) {
    registerSample("a.fcs");
    registerSample("b.fcs");
    registerSample("c.fcs");
    // The group's order differs from the order of registration, and "gone.fcs" is a member that
    // was never registered, so it has to be passed over.
    gGroups->push_back(WsGroup{"G", {"c.fcs", "gone.fcs", "a.fcs"}, "#ff0000"});
    gActiveGroup = 0;
    EXPECT_EQ(activeGroupSampleNamesWin(), (std::vector<std::string>{"c.fcs", "a.fcs"}));
    // An index that names no group, here -1 or 1 with one group, means that no group is active,
    // and the whole document is the answer.
    for (const int64_t none : {int64_t{-1}, int64_t{1}}) {
        gActiveGroup = none;
        EXPECT_EQ(sorted(activeGroupSampleNamesWin()), (std::vector<std::string>{"a.fcs", "b.fcs", "c.fcs"}));
    }
    // A removed member is listed again once a file of its name is registered.
    gActiveGroup = 0;
    removeSampleFromDocumentWin("a.fcs");
    EXPECT_EQ(activeGroupSampleNamesWin(), std::vector<std::string>{"c.fcs"});
    registerSample("a.fcs");
    // The name never left the group, so the sample returns at its old place after "c.fcs".
    EXPECT_EQ(activeGroupSampleNamesWin(), (std::vector<std::string>{"c.fcs", "a.fcs"}));
}

}  // namespace
