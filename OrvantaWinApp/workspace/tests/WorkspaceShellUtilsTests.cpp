// The shared workspace utilities: instrument fingerprints, the layout
// document with its dirty hook, the same population in another sample, the
// folder browser and COLORREF text.

#include <gtest/gtest.h>

#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "platform/HeadlessDriver.h"

namespace {

// Each test puts values in the process-wide document globals, calls a workspace helper and
// compares the returned value or the global it changed. Gates and samples come from two small
// builders, so a gate tree can be written as a list with parent ids. The fixture resets the
// globals before and after each test, so neither order nor a failed test leaks state. Folder
// dialogs are answered by a driver that is given its answer before the call.
GateObj gate(std::string id, std::optional<std::string> parent, std::optional<std::string> name) {
    GateObj g;
    g.id = std::move(id);
    g.parentId = std::move(parent);
    g.type = "rect";
    g.name = std::move(name);
    return g;
}

FileWs sample(std::vector<GateObj> gates) {
    FileWs f;
    for (GateObj& g : gates) {
        f.gateOrder.push_back(g.id);
        // The cast alone moves nothing: the gate is moved inside the assignment, after g.id has
        // been read and copied as the map key.
        f.gates[g.id] = std::move(g);
    }
    return f;
}

class WorkspaceShellUtils : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }
};

// The count is 4 but "$P3V" is missing, so the list ends after two entries and "510" is not
// reached. Blanks, tabs and line ends go from both ends, while the space inside "LSR Fortessa"
// stays.
TEST_F(WorkspaceShellUtils, FingerprintTrimsItsKeywordsAndStopsAtTheFirstMissingVoltage) {
    const FCSKeywords keywords = {{"$CYT", " \tLSR Fortessa\r\n"}, {"$CYTSN", "H0123 "}, {"$P1V", " 450"},
                                  {"$P2V", "300\n"}, {"$P4V", "510"}};
    const FileFingerprint fp = instrumentFingerprintWin(keywords, 4);
    EXPECT_EQ(fp.cytometer, "LSR Fortessa");
    EXPECT_EQ(fp.serial, "H0123");
    EXPECT_EQ(fp.parameterNames, (std::vector<std::string>{"450", "300"}));

    // A voltage of blanks counts as present: it is trimmed to one empty entry, and the missing
    // "$P2V" then ends the list.
    const FileFingerprint none = instrumentFingerprintWin({{"$P1V", "   "}}, 3);
    EXPECT_EQ(none.cytometer, "");
    EXPECT_EQ(none.serial, "");
    EXPECT_EQ(none.parameterNames, (std::vector<std::string>{""}));
}

TEST_F(WorkspaceShellUtils, FingerprintWithoutAParameterCountLooksAtOneHundredVoltages) {
    FCSKeywords keywords;
    for (int i = 1; i <= 120; ++i) keywords["$P" + std::to_string(i) + "V"] = std::to_string(i);
    struct Case {
        int64_t parameterCount;
        size_t voltages;
    };
    // A count of zero or less falls back to 100. That is a default and not a cap, since a count of
    // 120 gives 120 entries.
    for (const Case c : {Case{0, 100}, Case{-3, 100}, Case{2, 2}, Case{120, 120}}) {
        const FileFingerprint fp = instrumentFingerprintWin(keywords, c.parameterCount);
        ASSERT_EQ(fp.parameterNames.size(), c.voltages) << c.parameterCount;
        // The last entry shows that parameters are taken by number: as text, "$P10V" would sort
        // before "$P2V".
        EXPECT_EQ(fp.parameterNames.back(), std::to_string(c.voltages)) << c.parameterCount;
    }
}

TEST_F(WorkspaceShellUtils, HexColorTextTakesRedFromTheLowestByte) {
    struct Case {
        COLORREF color;
        const char* text;
    };
    // RGB(0, 128, 255) is the number 0xFF8000, so printing it directly as hex would swap red and
    // blue. The bytes are written lowest first: 00, 80, ff.
    for (const Case c : {Case{RGB(0, 128, 255), "#0080ff"}, Case{RGB(255, 0, 0), "#ff0000"}, Case{0, "#000000"},
                         Case{RGB(1, 2, 3), "#010203"}, Case{0xFFFFFF, "#ffffff"}})
        EXPECT_EQ(hexColorStringWin(c.color), c.text) << c.color;
}

TEST_F(WorkspaceShellUtils, LayoutDocumentMarksTheCurrentDocumentDirty) {
    Layout a, b;
    a.name = "A";
    b.name = "B";
    const auto doc = makeLayoutDocWin({a, b}, 9);
    // Index 9 is past the end of two layouts, so the active one becomes the last, index 1.
    EXPECT_EQ(doc->activeLayout(), 1);
    gLayoutDoc = doc;
    gWsDirty = false;
    // Recording an undo step in the document is enough to set the flag; the caller does not mark
    // the workspace itself.
    doc->pushUndo();
    EXPECT_TRUE(gWsDirty);
    gWsDirty = false;
    markWorkspaceDirtyWin();
    EXPECT_TRUE(gWsDirty);
}

TEST_F(WorkspaceShellUtils, SamePopulationIsFoundByNamesAndByIdsWhereThereIsNoName) {
    FlowWorkspace ws;
    ws.files["a.fcs"] = sample({gate("g1", std::nullopt, "Lymph"), gate("g2", "g1", std::nullopt),
                                gate("g3", "g2", "CD4")});
    ws.files["b.fcs"] = sample({gate("g7", std::nullopt, "Other"), gate("g8", std::nullopt, "Lymph"),
                                gate("g2", "g8", "unrelated"), gate("g9", "g8", std::nullopt)});
    ws.files["c.fcs"] = sample({gate("g4", std::nullopt, "Lymph"), gate("x", "g4", "g2"), gate("y", "x", "CD4")});
    ws.files["d.fcs"] = sample({gate("g5", std::nullopt, "Lymph"), gate("g2", "g5", std::nullopt)});
    gFlowWs = ws;
    // The labels from the root are compared, not the ids: "Lymph" is g1 in a.fcs and g8 in b.fcs.
    EXPECT_EQ(populationNamePathWin("g1", "a.fcs", "b.fcs"), "g8");
    EXPECT_EQ(populationNamePathWin("g2", "a.fcs", "d.fcs"), "g2");
    // g2 has no name: its id is its label, and b.fcs has no child of g8 labelled "g2".
    EXPECT_EQ(populationNamePathWin("g2", "a.fcs", "b.fcs"), std::nullopt);
    // The path is Lymph, g2, CD4. In c.fcs the middle gate x is named "g2", which matches the id
    // standing in for the missing name.
    EXPECT_EQ(populationNamePathWin("g3", "a.fcs", "c.fcs"), "y");
    EXPECT_EQ(populationNamePathWin(std::nullopt, "a.fcs", "b.fcs"), std::nullopt);
    EXPECT_EQ(populationNamePathWin("g1", "a.fcs", "none.fcs"), std::nullopt);
    EXPECT_EQ(populationNamePathWin("g1", "none.fcs", "b.fcs"), std::nullopt);
    gFlowWs = std::nullopt;
    EXPECT_EQ(populationNamePathWin("g1", "a.fcs", "b.fcs"), std::nullopt);
}

TEST_F(WorkspaceShellUtils, FolderBrowserGivesTheChosenFolderOrNothing) {
    platform::HeadlessDriver driver;
    driver.answerFolder(u"/data/FCS 2024/実験");
    EXPECT_EQ(chooseFolderWin(nullptr, "FCSファイルのフォルダを選択"), "/data/FCS 2024/実験");
    driver.answerCancel(platform::ModalKind::browseFolder);
    EXPECT_EQ(chooseFolderWin(nullptr, "t"), std::nullopt);
    // The slash and 300 letters make 301 characters, against the 260 of MAX_PATH. The result is
    // nothing, not a shortened path.
    driver.answerFolder(u"/" + std::u16string(300, u'a'));  // longer than the system's path buffer
    EXPECT_EQ(chooseFolderWin(nullptr, "t"), std::nullopt);
    const auto requests = driver.requests();
    // The cancelled and the overlong choice are recorded too, so three calls give three requests.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].request.kind, platform::ModalKind::browseFolder);
    EXPECT_EQ(requests[0].request.title, u"FCSファイルのフォルダを選択");
}

// Setters are checked through the global and getters after the global is set, so an accessor pair
// working on a copy of its own would not pass.
TEST_F(WorkspaceShellUtils, ScenarioAccessorsReachTheCurrentDocument) {
    setLayoutNamesWin({"L1", "L2"});
    EXPECT_EQ(*gLayoutNames, (std::vector<std::string>{"L1", "L2"}));
    gGroupRenameIndex = 3;
    EXPECT_EQ(groupRenameIndexWin(), 3);
    EXPECT_EQ(groupRenameHwndWin(), nullptr);
    setUseAutoCompWin(false);
    EXPECT_FALSE(useAutoCompWin());
    EXPECT_FALSE(gUseAutoComp);
    setFileFingerprintWin("a.fcs", FileFingerprint{"cyt", "sn", {"1"}});
    EXPECT_EQ(gFileFingerprint->at("a.fcs"), (FileFingerprint{"cyt", "sn", {"1"}}));
}

}  // namespace
