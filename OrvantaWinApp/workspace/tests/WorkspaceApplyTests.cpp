// Applying a decoded workspace to the document: the active page, samples
// named by file name, no stored selection, the per-document settings of the
// extra keys, registration of the listed samples, the second application of
// the same workspace, a cancelled load, paths of unlisted plot samples, gate
// encodings and ids, and no render backend.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OrvantaWinApp/workspace/WorkspaceApply.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "platform/HeadlessDriver.h"
#include "base/Utf.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Each test hands a decoded JSON workspace, or just a path to read, to buildLayoutFromWorkspace
// through the fixture's apply, which also keeps the printed text, and then checks the document's
// g* fields. What is set beforehand, such as sample names, stale caches and queued dialog answers,
// decides the course of the load. Applying the path that is already loaded only switches pages, so
// tests that need several fresh loads use a new path for each, unless the load before was
// cancelled. The FCS store is shared between tests and is therefore reset before and after each
// one.
std::string fcsBytes(int64_t events) {
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "SSC-A"}};
    f.eventCount = events;
    // The value is the event index plus the parameter index: event 2 holds 2 in FSC-A and 3 in
    // SSC-A.
    f.generator = [](int64_t e, size_t j) { return static_cast<double>(e + static_cast<int64_t>(j)); };
    return SyntheticFCSWriter::write(f);
}

Workspace workspaceFrom(const std::string& json) { return RiduCodec::decode(json); }

// Three pages, the second with two plot items.
const char* kThreePages = R"({"layouts": [
    {"name": "A"},
    {"name": "B", "items": [{"id": "p1", "fileId": "s1", "_fname": "A.fcs",
                             "series": [{"fileId": "s2", "_fname": "B.fcs"}, {"fileId": "s3"}],
                             "x": 0, "y": 0, "w": 100, "h": 80},
                            {"id": "p2", "fileId": "s9", "x": 120, "y": 0, "w": 100, "h": 80}],
     "sel": "p1", "selSet": ["p1", "p2"], "groupFocusId": "grp1"},
    {"name": "C", "sel": "x", "groupFocusId": "g"}]})";

class WorkspaceApplyTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        NativeFcsStore::shared()->resetForTesting();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its scratch directory.
        ASSERT_TRUE(dir.ok());
        fcsFolder = (dir / "fcs").string();
        fs::create_directories(fcsFolder);
    }
    void TearDown() override {
        NativeFcsStore::shared()->resetForTesting();
        shell_test::WithSoftwareBackend::TearDown();
    }
    // With no workspace given, the loader has to read the file at the path itself. Standard output
    // is captured around this one call, so out holds the load's messages and nothing from earlier
    // calls.
    bool apply(const std::string& path, int64_t layoutIndex, std::optional<Workspace> ws) {
        testing::internal::CaptureStdout();
        const bool ok = buildLayoutFromWorkspace(path, fcsFolder, layoutIndex, std::move(ws));
        out = testing::internal::GetCapturedStdout();
        return ok;
    }
    // Calls with one or two arguments land here, because the other overload has no defaults. The
    // path is the same ws.orv each time and the file is not written, so a second call in one test
    // is a page switch unless the loaded path has been cleared in between.
    bool apply(const std::string& json, int64_t layoutIndex = -1) {
        return apply((dir / "ws.orv").string(), layoutIndex, workspaceFrom(json));
    }
    // Neither index is checked, so the page and the item must exist. The reference points into the
    // current layout document and must not be kept across another apply.
    static const PlotItem& itemOf(int64_t page, size_t index) {
        return (*gLayoutDoc)->layouts()[static_cast<size_t>(page)].itemsList()[index];
    }

    platform::HeadlessDriver driver;
    testsupport::ScratchDir dir{"apply"};
    std::string fcsFolder;
    std::string out;
};

TEST_F(WorkspaceApplyTest, WithoutRenderBackendNothingChanges) {
    // The base SetUp has provided a backend, so it is taken away here, after the fixture is ready.
    gBackend = nullptr;
    // A known text shows that the refused load does not even write a status message.
    gStatusText = std::string("before");
    EXPECT_FALSE(apply(kThreePages));
    EXPECT_EQ(out, "");
    EXPECT_EQ(gLayoutDoc.get(), nullptr);
    EXPECT_EQ(gRiduLoadedPath.get(), std::nullopt);
    EXPECT_EQ(gWorkspaceRaw.get(), std::nullopt);
    EXPECT_EQ(gStatusText.get(), "before");
}

TEST_F(WorkspaceApplyTest, UndecodableFileSaysSoAndChangesNothing) {
    const std::string path = dir.write("broken.orv", "{ not json").string();
    // Passing no workspace makes the loader read and decode the broken file; a decoded workspace
    // would bypass that step.
    EXPECT_FALSE(apply(path, -1, std::nullopt));
    EXPECT_EQ(out, "ridu: cannot decode " + path + "\n");
    EXPECT_EQ(gLayoutDoc.get(), nullptr);
    EXPECT_EQ(gRiduLoadedPath.get(), std::nullopt);
}

TEST_F(WorkspaceApplyTest, ActivePageFromTheArgumentOrTheFileClamped) {
    struct Case {
        const char* activeKey;  // "" for none
        int64_t layoutIndex;
        int64_t expected;
    };
    // An argument of 0 or more wins over the file's activeLayout; -1 defers to the file, and
    // without the key page 0 is used. The result is clamped to the three pages: 5 and 7 become 2,
    // and -4 from the file becomes 0. In the fourth row argument 1 beats the stored 2.
    const Case cases[] = {{R"("activeLayout": 5,)", -1, 2}, {"", 7, 2}, {"", -1, 0},
                          {R"("activeLayout": 2,)", 1, 1}, {R"("activeLayout": -4,)", -1, 0}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string json =
            std::string("{") + c.activeKey + R"("layouts": [{"name": "A"}, {"name": "B"}, {"name": "C"}]})";
        // A different path each time: every application is a fresh one.
        ASSERT_TRUE(apply((dir / ("ws" + std::to_string(n++) + ".orv")).string(), c.layoutIndex, workspaceFrom(json)))
            << json;
        EXPECT_EQ((*gLayoutDoc)->activeLayout(), c.expected) << json << " index " << c.layoutIndex;
        // The page index is held twice, in the layout document and in gCurLayout, and the two must
        // agree after a load.
        EXPECT_EQ(gCurLayout.get(), c.expected) << json;
    }
}

TEST_F(WorkspaceApplyTest, WorkspaceWithoutPagesGetsOneDefaultPage) {
    ASSERT_TRUE(apply(R"({"version": 3})"));
    ASSERT_EQ((*gLayoutDoc)->layouts().size(), 1u);
    EXPECT_EQ((*gLayoutDoc)->activeLayout(), 0);
    EXPECT_EQ(out, "Layout[0] 'Layout 1': 0 items registered (channels/tot/date確定済み・GPU払い出しは初回描画時), sheet "
                   "794x1123.\n");
}

TEST_F(WorkspaceApplyTest, PlotSamplesGoByFileNameAndNoSelectionComesBackWhileTheRawWorkspaceKeepsBoth) {
    ASSERT_TRUE(apply(kThreePages, 1));
    const PlotItem& p1 = itemOf(1, 0);
    // The stored id "s1" gives way to the item's _fname. Where there is no _fname, as for "s3" and
    // "s9", the id stays.
    EXPECT_EQ(p1.fileId, "A.fcs");
    ASSERT_TRUE(p1.series);
    EXPECT_EQ((*p1.series)[0].fileId, "B.fcs");
    EXPECT_EQ((*p1.series)[1].fileId, "s3");
    EXPECT_EQ(itemOf(1, 1).fileId, "s9");
    // Every page is looked at, not just the active one: page C also stores a selection and a
    // focused group.
    for (const Layout& page : (*gLayoutDoc)->layouts()) {
        EXPECT_EQ(page.sel, std::nullopt) << page.name.value_or("");
        EXPECT_TRUE(page.selSetList().empty()) << page.name.value_or("");
        EXPECT_EQ(page.groupFocusId, std::nullopt) << page.name.value_or("");
    }
    EXPECT_TRUE((*gLayoutDoc)->selectedIds().empty());

    ASSERT_TRUE(gWorkspaceRaw->has_value());
    // The raw workspace is the decoded file before these changes, so it still has the stored ids
    // and the selection that the layout document dropped.
    const Layout& raw = (**gWorkspaceRaw).layouts->at(1);
    EXPECT_EQ(raw.itemsList()[0].fileId, "s1");
    EXPECT_EQ((*raw.itemsList()[0].series)[0].fileId, "s2");
    EXPECT_EQ(raw.sel, "p1");
    EXPECT_EQ(raw.groupFocusId, "grp1");
    EXPECT_EQ(out, "Layout[1] 'B': 2 items registered (channels/tot/date確定済み・GPU払い出しは初回描画時), sheet "
                   "794x1123.\n");
}

TEST_F(WorkspaceApplyTest, CompensationAxisScaleReadsNumbersFlagsAndDecimalTexts) {
    struct Case {
        const char* value;  // nullptr: no key
        double expected;
    };
    // A text counts only if the whole of it is a decimal number that fits a double: "-1e2" gives
    // -100, while "3.5 " fails on its trailing space, "0x10" on its hex form and "1e400" by
    // overflow. Null, an array, an unusable text or a missing key leaves the 0.25 set before the
    // load.
    const Case cases[] = {{"2", 2.0},       {"true", 1.0},     {"false", 0.0},   {R"("3.5")", 3.5},
                          {R"("-1e2")", -100}, {R"("abc")", 0.25}, {R"("")", 0.25},  {R"("0x10")", 0.25},
                          {R"("3.5 ")", 0.25}, {R"("1e400")", 0.25}, {"null", 0.25}, {"[1]", 0.25},
                          {nullptr, 0.25}};
    int n = 0;
    for (const Case& c : cases) {
        // The setting survives from one load to the next, so it is put back each time; otherwise a
        // rejected value would show the previous row's result.
        gCompRedScale = 0.25;
        const std::string json = c.value ? std::string(R"({"compAxisRedScale": )") + c.value + "}" : R"({"x": 1})";
        ASSERT_TRUE(apply((dir / ("ws" + std::to_string(n++) + ".orv")).string(), -1, workspaceFrom(json))) << json;
        EXPECT_EQ(gCompRedScale.get(), c.expected) << json;
    }
}

// When textStyleDefaults is an object, all three settings are replaced, and a missing or unusable
// member becomes false or no script: the number 1 is true, -0.0 and the text "yes" are false, and
// a script of 3 is dropped. When it is missing or not an object, the three settings stay as they
// were.
TEST_F(WorkspaceApplyTest, TextStyleDefaultsComeFromTheirObjectOnly) {
    struct Case {
        const char* layoutDefaults;
        bool bold, italic;
        std::optional<std::string> script;
    };
    // Before each case: bold and italic on, script "sub".
    const Case cases[] = {
        {R"({"textStyleDefaults": {"bold": 1, "italic": "yes"}})", true, false, std::nullopt},
        {R"({"textStyleDefaults": {"bold": -0.0, "italic": true, "script": "sup"}})", false, true, "sup"},
        {R"({"textStyleDefaults": {"bold": false, "script": 3}})", false, false, std::nullopt},
        {R"({"textStyleDefaults": {}})", false, false, std::nullopt},
        {R"({"other": 1})", true, true, "sub"},
        {R"({"textStyleDefaults": [1]})", true, true, "sub"},
        {R"({})", true, true, "sub"},
        {R"("text")", true, true, "sub"},
    };
    int n = 0;
    for (const Case& c : cases) {
        gTextStyleDefaultBold = true;
        gTextStyleDefaultItalic = true;
        gTextStyleDefaultScript = std::string("sub");
        // The row's text is spliced in as raw JSON, which lets a row put a plain string where an
        // object belongs.
        const std::string json = std::string(R"({"layoutDefaults": )") + c.layoutDefaults + "}";
        ASSERT_TRUE(apply((dir / ("ws" + std::to_string(n++) + ".orv")).string(), -1, workspaceFrom(json))) << json;
        EXPECT_EQ(gTextStyleDefaultBold.get(), c.bold) << json;
        EXPECT_EQ(gTextStyleDefaultItalic.get(), c.italic) << json;
        EXPECT_EQ(gTextStyleDefaultScript.get(), c.script) << json;
    }
}

TEST_F(WorkspaceApplyTest, FileFoldersKeepOnlyTextMembers) {
    // An entry from before the load shows that the map is replaced, not merged: old.fcs must be
    // gone afterwards.
    gFileFolders = docfield::StringMap{{"old.fcs", "/old"}};
    ASSERT_TRUE(apply(R"({"fileFolders": {"a.fcs": "/data/a", "b.fcs": 5}})"));
    EXPECT_EQ(*gFileFolders, (docfield::StringMap{{"a.fcs", "/data/a"}}));
    // A fileFolders of the wrong type empties the map; it does not keep the a.fcs entry of the
    // load before. The other path makes this a fresh load.
    ASSERT_TRUE(apply((dir / "other.orv").string(), -1, workspaceFrom(R"({"fileFolders": "/data"})")));
    EXPECT_TRUE(gFileFolders->empty());
}

TEST_F(WorkspaceApplyTest, FreshApplicationStartsCleanWithEmptyCachesAndUndo) {
    // Everything up to the apply is left-over state of an earlier document, set to values that
    // differ from the ones a fresh load must leave.
    gWsDirty = true;
    gWsUndoLedger->pushFileOp(FileOpSnapshotWin{});
    gAxisParamSessionKeyWin = std::string("biex:FL1");
    gAxisParamSessionDepthWin = 3;
    (*gItemPlotCache)["p1"] = ItemPlot{};
    (*gPlotBuiltGeneration)["p1"] = 4;
    (*gPlotRenderRequestById)["p1"] = 2;
    gPlotContentGeneration = 7;
    gPlotData = PlotGPUData{};
    gPlotForceRenderNextPaint = false;

    ASSERT_TRUE(apply(kThreePages, 1));
    EXPECT_FALSE(gWsDirty);
    EXPECT_TRUE(gWsUndoLedger->order().empty());
    EXPECT_TRUE(gWsUndoLedger->undoF().empty());
    EXPECT_EQ(gAxisParamSessionKeyWin.get(), std::nullopt);
    EXPECT_EQ(gAxisParamSessionDepthWin.get(), -1);
    EXPECT_TRUE(gItemPlotCache->empty());
    EXPECT_TRUE(gPlotBuiltGeneration->empty());
    EXPECT_TRUE(gPlotRenderRequestById->empty());
    // The generation counts on from 7 and does not restart, so a number handed out before the load
    // cannot stand for the new content.
    EXPECT_EQ(gPlotContentGeneration.get(), 8);
    EXPECT_TRUE(gPlotForceRenderNextPaint);
    EXPECT_EQ(gPlotData.get(), std::nullopt);
    // One viewport for each of the two plots on page B, the active page.
    EXPECT_EQ(gPlotViewportIndex->count(), 2);
    EXPECT_EQ(gRiduLoadedPath.get(), (dir / "ws.orv").string());
    EXPECT_EQ(gFcsFolder.get(), fcsFolder);
    EXPECT_EQ(gSheetW.get(), 794);

    // A later page edit marks the document unsaved.
    (*gLayoutDoc)->pushUndo();
    EXPECT_TRUE(gWsDirty);
}

TEST_F(WorkspaceApplyTest, SamePathAgainSwitchesPagesWithoutReadingTheFileOrClearingUndo) {
    const std::string path = (dir / "ws.orv").string();
    { std::ofstream(path) << kThreePages; }
    // No workspace is passed, so this first load has to read the file written just above.
    ASSERT_TRUE(apply(path, 0, std::nullopt));
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    EXPECT_EQ(doc->activeLayout(), 0);
    // This entry is a marker: a fresh application would empty the ledger, a page switch must keep
    // it.
    gWsUndoLedger->pushFileOp(FileOpSnapshotWin{});
    // With the file gone, the next call can succeed only if it does not read the path again.
    fs::remove(path);

    ASSERT_TRUE(apply(path, 1, std::nullopt));
    // The same object, not an equal copy, so edits made since the load and pointers to the
    // document survive the switch.
    EXPECT_EQ(gLayoutDoc.get(), doc);
    EXPECT_EQ(doc->activeLayout(), 1);
    EXPECT_EQ(gCurLayout.get(), 1);
    EXPECT_EQ(gWsUndoLedger->undoF().size(), 1u);
    EXPECT_EQ(gPlotViewportIndex->count(), 2);
    // A negative index keeps the page.
    ASSERT_TRUE(apply(path, -1, std::nullopt));
    EXPECT_EQ(doc->activeLayout(), 1);
}

TEST_F(WorkspaceApplyTest, RegistersListedSamplesAndGivesUnlistedPlotSamplesAPathInTheFcsFolder) {
    testsupport::ScratchDir recorded("apply-recorded");
    // A.fcs lies in this folder and not in the FCS folder, so it can be found only through the
    // fileFolders entry.
    recorded.write("A.fcs", fcsBytes(5));
    // The load takes the samples to register from gSampleNames, which is set before it. Z.fcs is
    // named by a plot alone and is therefore not registered.
    gSampleNames = docfield::Strings{"A.fcs"};
    const std::string json = std::string(R"({"fileFolders": {"A.fcs": ")") + recorded.path().string() + R"("},
        "layouts": [{"items": [{"id": "p1", "_fname": "A.fcs"}, {"id": "p2", "_fname": "Z.fcs"},
                               {"id": "p3", "_fname": "../up.fcs"}, {"id": "p4", "fileId": "s4"}]}]})";
    ASSERT_TRUE(apply(json));
    EXPECT_EQ(*gRegisteredSamples, (docfield::StringSet{"A.fcs"}));
    // Z.fcs gets a path in the FCS folder although no such file exists. "../up.fcs", which would
    // lead out of that folder, and p4, which has no file name, get none.
    EXPECT_EQ(*gFilePaths, (docfield::StringMap{{"A.fcs", recorded.path().string() + "/A.fcs"},
                                                {"Z.fcs", fcsFolder + "/Z.fcs"}}));
    EXPECT_EQ(gSampleCounts->at("A.fcs"), 5);
    // No dialog came up: the file that a plot names but the sample list does not is never asked
    // for.
    EXPECT_TRUE(driver.requests().empty());
}

TEST_F(WorkspaceApplyTest, CancelledSearchLeavesAnEmptyCleanDocument) {
    // The file exists nowhere, so the load must ask about it; the Cancel queued below is the
    // answer. The other fields get contents so that their emptying can be seen.
    gSampleNames = docfield::Strings{"gone.fcs"};
    gGroups = std::vector<WsGroup>{WsGroup{"G", {"gone.fcs"}, std::nullopt}};
    gGroupNames = docfield::Strings{"G"};
    gActiveGroup = 0;
    gLayoutNames = docfield::Strings{"A", "B", "C"};
    gRiduPath = (dir / "ws.orv").string();
    (*gFilePaths)["x.fcs"] = "/x";
    driver.answerButton(IDCANCEL);

    EXPECT_FALSE(apply(kThreePages, 1));
    EXPECT_NE(out.find("INFO: workspace load cancelled by user (1 FCS file(s) unresolved)\n"), std::string::npos);
    EXPECT_TRUE(gSampleNames->empty());
    EXPECT_TRUE(gGroups->empty());
    EXPECT_TRUE(gGroupNames->empty());
    EXPECT_EQ(gActiveGroup.get(), -1);
    EXPECT_TRUE(gLayoutNames->empty());
    EXPECT_TRUE(gFilePaths->empty());
    EXPECT_TRUE(gFileFolders->empty());
    // Cancelling leaves a usable document, not a null one: a layout document with one empty page
    // and a workspace without files.
    ASSERT_NE(gLayoutDoc.get(), nullptr);
    ASSERT_EQ((*gLayoutDoc)->layouts().size(), 1u);
    EXPECT_TRUE((*gLayoutDoc)->layouts()[0].itemsList().empty());
    EXPECT_EQ(gRiduPath.get(), "");
    EXPECT_EQ(gRiduLoadedPath.get(), std::nullopt);
    EXPECT_EQ(gWorkspaceRaw.get(), std::nullopt);
    ASSERT_TRUE(gFlowWs->has_value());
    EXPECT_TRUE((**gFlowWs).files.empty());
    EXPECT_FALSE(gWsDirty);
    EXPECT_EQ(gCurLayout.get(), 0);
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("読込を中止しました"));

    // The emptied document takes the next workspace afresh.
    ASSERT_TRUE(apply(kThreePages, 2));
    EXPECT_EQ((*gLayoutDoc)->layouts().size(), 3u);
    EXPECT_EQ(gCurLayout.get(), 2);
}

TEST_F(WorkspaceApplyTest, StoredFcsFolderBecomesTheLastFolderUnlessTheUserChoseOne) {
    gLastFolderPath = std::string("/before");
    ASSERT_TRUE(apply(R"({"fcsFolder": "/stored/fcs"})"));
    EXPECT_EQ(gLastFolderPath.get(), "/stored/fcs");

    // An empty fcsFolder does not overwrite the folder remembered from the load before.
    ASSERT_TRUE(apply((dir / "b.orv").string(), -1, workspaceFrom(R"({"fcsFolder": ""})")));
    EXPECT_EQ(gLastFolderPath.get(), "/stored/fcs");

    testsupport::ScratchDir chosen("apply-chosen");
    chosen.write("m.fcs", fcsBytes(2));
    gSampleNames = docfield::Strings{"m.fcs"};
    // m.fcs is missing from the FCS folder, so the load asks: Yes agrees to look for it, and the
    // folder answer then names where. That choice must win over the workspace's "/stored/other".
    driver.answerButton(IDYES);
    driver.answerFolder(base::utf8ToUtf16(chosen.path().string()));
    ASSERT_TRUE(apply((dir / "c.orv").string(), -1, workspaceFrom(R"({"fcsFolder": "/stored/other"})")));
    EXPECT_EQ(gLastFolderPath.get(), chosen.path().string());
    EXPECT_TRUE(gRegisteredSamples->contains("m.fcs"));
}

TEST_F(WorkspaceApplyTest, GatesOfRegisteredSamplesAreNormalisedAndIdsRepaired) {
    // The relative path puts the file into fcsFolder, where the load finds it; b.fcs is listed but
    // not written.
    dir.write("fcs/a.fcs", fcsBytes(3));
    gSampleNames = docfield::Strings{"a.fcs", "b.fcs"};
    gNextGateIdWin = 1;
    driver.answerButton(IDNO);  // b.fcs is missing
    const char* json = R"({"files": {
        "a.fcs": {"gates": {"g5": {"id": "g5", "type": "ellipse", "xChan": 0, "yChan": 1,
                                   "geom": {"cx": 100, "cy": 100, "rx": 10, "ry": 10}, "linkId": "g12"}},
                  "gateOrder": ["g5"]},
        "b.fcs": {"gates": {"g7": {"id": "g7", "type": "ellipse", "xChan": 0, "yChan": 1,
                                   "geom": {"cx": 100, "cy": 100, "rx": 10, "ry": 10}}},
                  "gateOrder": ["g7"]}}})";
    ASSERT_TRUE(apply(json));
    const FlowWorkspace& ws = **gFlowWs;
    // The sample was registered, so its channels are known and the ellipse is marked as being in
    // "disp" space.
    EXPECT_EQ(ws.files.at("a.fcs").gates.at("g5").geom.space, "disp");
    // Without registered channels a sample's gates stay as stored.
    EXPECT_EQ(ws.files.at("b.fcs").gates.at("g7").geom.space, std::nullopt);
    // The counter goes past the highest number in use, and link ids count too: g5, g7 and the
    // linkId g12 give 13. From the gate ids alone it would be 8, and a later gate could take the
    // number of an existing link.
    EXPECT_EQ(gNextGateIdWin.get(), 13);
}

}  // namespace
