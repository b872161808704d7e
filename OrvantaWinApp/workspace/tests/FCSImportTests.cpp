// Importing FCS files into the current document: samples, paths, counts and
// instrument identity recorded, one undo step, the group that receives the
// samples, the first layout document, files that cannot be read, names that
// were samples already or repeat in one batch, the multi-select dialog and
// its buffer, and the scan of a dropped folder.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"

namespace fs = std::filesystem;

namespace {

using platform::ModalKind;

// FSC-A, SSC-A and FL1-A (or the channels given), on a named instrument.
std::string sampleBytes(int64_t events, std::vector<std::string> names = {"FSC-A", "SSC-A", "FL1-A"}) {
    // The channels come from the caller, so a call with the single name FSC-A makes a file that
    // parses but has fewer than the two channels an import needs.
    SyntheticFCSWriter::FCSFixture f;
    for (const std::string& n : names) f.params.push_back({.name = n});
    f.eventCount = events;
    // Values run from 0 to 999 and follow from event and channel alone: event 30 of the first
    // channel gives 30 * 37 = 1110, stored as 110.
    f.generator = [](int64_t e, size_t j) { return static_cast<double>((e * 37 + static_cast<int64_t>(j) * 11) % 1000); };
    f.date = "12-MAR-2024";
    f.btim = "10:20:30";
    // The blanks around the instrument's name are deliberate: the fingerprint is expected to hold
    // "Cytometer X" without them. The voltages become part of the instrument's identity too.
    f.extraKeywords = {{"$CYT", " Cytometer X "}, {"$CYTSN", "SN-42"}, {"$P1V", "400"}};
    // A file states keywords only for the parameters it has.
    if (names.size() >= 2) f.extraKeywords.emplace_back("$P2V", "350");
    return SyntheticFCSWriter::write(f);
}

// The tests send this window nothing to handle. It is there because the import's boxes need an
// owner, so default handling is enough.
LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Most of what an import changes lives in globals and in a shared store, so the fixture brings
// these to a known state before each test and puts the switches back after it. Tests that run
// several cases also call resetDocumentsForTesting and open the window again.
class FCSImportTest : public shell_test::WithSoftwareBackend {
protected:
    testsupport::ScratchDir dir{"fcsimport"};
    // Answers for dialogs are queued here before the import runs, and what the import asked is
    // read back from the same object. Its records add up over a test until clearRecords is called.
    platform::HeadlessDriver driver;

    // The base class goes first, since the window and the globals below build on what it sets up.
    // ASSERT_TRUE ends the set-up early when there is no scratch folder to write samples into.
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        ASSERT_TRUE(dir.ok());
        // The log is switched on once, at its first line.
        ::setenv("ORVANTA_DEBUG_LOG", "", 1);
        // The store is shared by the whole process and keyed by sample name. Without a reset, an
        // "a.fcs" from an earlier test would still be found.
        NativeFcsStore::shared()->resetForTesting();
        // The language is forced before the localization is reset, so that texts looked up
        // afterwards follow the new setting. Expected texts go through the same lookup with the
        // Japanese text as key.
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
        gHeadlessMode = true;
        shell_test::openCanvasWindow(u"FCSImportCanvas", canvasProc);
        gWsW = 1000;
        gWsH = 800;
    }
    // Undoes SetUp's switches, with the base class last. Resetting the optional takes the forcing
    // away altogether, which differs from setting it to false as one test does to get English.
    void TearDown() override {
        ::unsetenv("ORVANTA_DEBUG_LOG");
        gHeadlessMode = false;
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        NativeFcsStore::shared()->resetForTesting();
        WithSoftwareBackend::TearDown();
    }

    // Returns the full path as a string, the form in which the import takes its paths and in which
    // gFilePaths is compared.
    std::string file(const std::string& relative, const std::string& bytes) { return dir.write(relative, bytes).string(); }
    std::string sample(const std::string& relative, int64_t events = 300) {
        return file(relative, sampleBytes(events));
    }
    std::vector<ModalKind> requestKinds() const {
        std::vector<ModalKind> kinds;
        for (const auto& r : driver.requests()) kinds.push_back(r.request.kind);
        return kinds;
    }
    // Runs the import and returns what it printed.
    static std::string import(std::vector<std::string> paths, const std::optional<std::string>& group = std::nullopt) {
        // The capture must end before another begins, so each import reads its own output back
        // before returning. An empty path list makes the import ask for files with the open
        // dialog.
        testing::internal::CaptureStdout();
        importFCSFilesWin(nullptr, std::move(paths), group);
        return testing::internal::GetCapturedStdout();
    }
    // The index is not checked, so tests that depend on the number of groups assert it before
    // calling this.
    static std::vector<std::string> members(size_t group) { return (*gGroups)[group].fileNames; }
};

// An empty path list leads to the dialog, and cancelling it must leave no trace: no printed line,
// no undo step, no layout document and no dirty mark.
TEST_F(FCSImportTest, CancelledDialogChangesNothing) {
    // A marker text, so that a status line rewritten by the cancelled import would show, even if
    // it were rewritten as empty.
    gStatusText = "before";
    driver.answerCancel(ModalKind::openFile);
    EXPECT_EQ(import({}), "");
    EXPECT_EQ(gStatusText.get(), "before");
    EXPECT_TRUE(gSampleNames->empty());
    EXPECT_TRUE(gFilePaths->empty());
    EXPECT_FALSE(gWsUndoLedger->canUndo());
    EXPECT_FALSE(gLayoutDoc.get());
    EXPECT_FALSE(gWsDirty.get());

    const auto requests = driver.requests();
    ASSERT_EQ(requests.size(), 1u);
    const platform::ModalRequest& r = requests[0].request;
    EXPECT_EQ(r.kind, ModalKind::openFile);
    EXPECT_TRUE(r.multiSelect);
    EXPECT_EQ(r.flags, 0x81A00u);
    // Labels and patterns alternate, and one pattern string may hold several suffixes separated by
    // semicolons.
    EXPECT_EQ(r.filters,
              (std::vector<std::u16string>{u"FCS Files (*.fcs;*.lmd)", u"*.fcs;*.lmd", u"All Files (*.*)", u"*.*"}));
    EXPECT_TRUE(r.title.empty());
    EXPECT_TRUE(r.initialDir.empty());
    EXPECT_TRUE(r.defaultExt.empty());
}

TEST_F(FCSImportTest, FilesChosenInTheDialogAreImported) {
    const std::string a = sample("pick/a.fcs", 120);
    const std::string b = sample("pick/b.fcs", 80);
    // The answer has to be queued before the import starts, because the dialog is answered while
    // the import is running.
    driver.answerOpenPaths({base::utf8ToUtf16(a), base::utf8ToUtf16(b)});
    import({});
    // Samples are known by file name without the folder, in the order chosen. The full path is
    // kept separately under that name.
    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_EQ((*gFilePaths)["a.fcs"], a);
    EXPECT_EQ((*gFilePaths)["b.fcs"], b);
    EXPECT_EQ((*gSampleCounts)["b.fcs"], 80);
}

// Two readable files and one of a single channel: the readable ones become
// samples, all three paths are remembered, and the whole import is one step.
TEST_F(FCSImportTest, ReadableFilesBecomeSamplesAndUnusableOnesAreCounted) {
    // The unusable file stands between the two good ones, so an import that stopped at the first
    // failure would lose b.fcs.
    const std::string a = sample("run/a.fcs", 300);
    const std::string one = file("run/one.fcs", sampleBytes(50, {"FSC-A"}));
    const std::string b = sample("run/b.fcs", 150);
    // Read before the import, as the check below asks only that the gate tree's generation grew,
    // not by how much.
    const int64_t genBefore = gGateTreeGen;
    const std::string out = import({a, one, b});

    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_EQ(*gRegisteredSamples, (std::set<std::string>{"a.fcs", "b.fcs"}));
    // The refused file keeps its path although it is no sample, whereas the counts below hold the
    // registered samples alone.
    EXPECT_EQ(*gFilePaths, (std::map<std::string, std::string>{{"a.fcs", a}, {"one.fcs", one}, {"b.fcs", b}}));
    EXPECT_EQ((*gSampleCounts), (std::map<std::string, int64_t>{{"a.fcs", 300}, {"b.fcs", 150}}));
    ASSERT_TRUE(gSampleDates->contains("a.fcs"));
    // A default time point is the epoch, which is what reading a missing map entry with [] would
    // give. A different value shows that a date was really recorded.
    EXPECT_NE((*gSampleDates)["a.fcs"], std::chrono::system_clock::time_point{});
    const FileFingerprint& fp = (*gFileFingerprint)["a.fcs"];
    EXPECT_EQ(fp.cytometer, "Cytometer X");
    EXPECT_EQ(fp.serial, "SN-42");
    // Despite the field's name these are the $PnV values, not the channel names. The third channel
    // states no voltage and adds no entry, so three channels give two values.
    EXPECT_EQ(fp.parameterNames, (std::vector<std::string>{"400", "350"}));
    const auto channels = NativeFcsStore::shared()->channels("b.fcs");
    ASSERT_TRUE(channels);
    EXPECT_EQ(channels->size(), 3u);

    // The status is two formatted parts joined: the number added, then the number skipped with
    // each name and its reason in brackets. The counts are passed as int64_t, 2 and 1 here.
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("%@ サンプル追加 (FCS 直接読込)", int64_t{2}) +
                                     AppLocalization::format(" / %@ 件スキップ: %@", int64_t{1},
                                                             "one.fcs (" +
                                                                 AppLocalization::lookup("チャンネルが2つ未満です。") + ")"));
    // This line is fixed text and does not change with the interface language, unlike the status
    // line.
    EXPECT_EQ(out, "FCS: registered 2 new sample(s) (skipped 1) — no plots auto-created (mac忠実).\n");
    EXPECT_EQ(gLastFolderPath.get(), (dir.path() / "run").string());
    EXPECT_EQ(gFirstFcsFolder.get(), (dir.path() / "run").string());
    EXPECT_TRUE(gFlowWs->has_value());
    EXPECT_TRUE(gWsDirty.get());
    EXPECT_GT(gGateTreeGen.get(), genBefore);
    EXPECT_FALSE(gGateTreeRows->empty());
    // The file turned away is named in the import's box, the new names are not.
    const auto requests = driver.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The box writes "name: reason" where the status line writes "name (reason)", so the two texts
    // must be built separately.
    EXPECT_EQ(base::utf16ToUtf8(requests[0].request.text),
              AppLocalization::format("次の FCS ファイルを読み込めませんでした:\n\n%@",
                                      "one.fcs: " + AppLocalization::lookup("チャンネルが2つ未満です。")));

    // One undo has to take back the samples and the paths together. If the import recorded a step
    // for each file, the count would be 2 and the lists would not be empty after a single undo.
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1);
    ASSERT_TRUE(undoWorkspaceWin());
    EXPECT_TRUE(gSampleNames->empty());
    EXPECT_TRUE(gFilePaths->empty());
}

TEST_F(FCSImportTest, FirstImportMakesTheLayoutDocumentLaterOnesKeepIt) {
    import({sample("a.fcs")});
    // Holding the pointer lets the later comparison test identity: the second import must keep
    // this very object, not make an equal one.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->layouts().size(), 1u);
    EXPECT_EQ(*gLayoutNames, (std::vector<std::string>{"Layout 1"}));
    EXPECT_EQ(gCurLayout.get(), 0);
    const auto [w, h] = layoutSheetPixelSize(std::nullopt, std::nullopt);
    EXPECT_EQ(gSheetW.get(), w);
    EXPECT_EQ(gSheetH.get(), h);
    // The import has just set the flag itself, so it is cleared first. Otherwise the check could
    // not tell whether the document's callback sets it.
    gWsDirty = false;
    doc->onDirty();
    EXPECT_TRUE(gWsDirty.get());

    // A name that the import would not produce by itself. If the second import built the layouts
    // again, "Layout 1" would replace it.
    gLayoutNames = std::vector<std::string>{"Mine"};
    import({sample("b.fcs")});
    EXPECT_EQ(gLayoutDoc.get(), doc);
    EXPECT_EQ(*gLayoutNames, (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(gFirstFcsFolder.get(), dir.path().string()) << "the first folder stays";
}

// Nothing readable, or no render device: the failure status and line, and
// no other change.
TEST_F(FCSImportTest, NothingReadableFailsWithoutAStep) {
    for (const bool withBackend : {true, false}) {
        SCOPED_TRACE(withBackend ? "garbage files" : "no render device");
        // The loop runs two cases in one test, so the documents are emptied for each, and the
        // window is opened again after that.
        resetDocumentsForTesting();
        shell_test::openCanvasWindow(u"FCSImportCanvas", canvasProc);
        // The backend is held in a local while the global is null and put back straight after the
        // import, before the checks and the base class's tear-down.
        const auto backend = gBackend;
        if (!withBackend) gBackend = nullptr;
        // Three different failures in one batch: content that is not FCS, a valid file with one
        // channel, and a path where no file exists. The printed line counts all three.
        const std::string out = import({file("bad/garbage.fcs", "not an FCS file at all"),
                                        file("bad/one.fcs", sampleBytes(20, {"FSC-A"})),
                                        (dir.path() / "bad" / "absent.fcs").string()});
        gBackend = backend;
        const std::string failed = AppLocalization::lookup("FCS 読込失敗(パース不可 or チャンネル<2)");
        // With a render device the sentence goes on with ": " and the reasons, hence the two extra
        // characters compared. Without one the sentence stands alone, as no single file is to
        // blame.
        if (withBackend)
            EXPECT_EQ(gStatusText.get().substr(0, failed.size() + 2), failed + ": ");
        else
            EXPECT_EQ(gStatusText.get(), failed);
        EXPECT_EQ(out, "FCS: no tiles built from 3 path(s).\n");
        EXPECT_TRUE(gSampleNames->empty());
        // Unlike a partly successful import, a failed one does not remember the paths of the files
        // it refused.
        EXPECT_TRUE(gFilePaths->empty());
        EXPECT_FALSE(gWsUndoLedger->canUndo());
        EXPECT_FALSE(gLayoutDoc.get());
        EXPECT_FALSE(gFlowWs->has_value());
    }
}

// A name that is a sample already: one warning naming it on its own line and
// a log line; the new file's data replace the old, the list keeps one entry.
TEST_F(FCSImportTest, ReimportedNameWarnsAndReplacesTheSample) {
    import({sample("first/a.fcs", 100), sample("first/b.fcs", 100)});
    ASSERT_EQ(gSampleNames->size(), 2u);
    // The same file name in another folder with another event count, 250 against 100, so the count
    // and the path show which file's data are in use.
    const std::string again = sample("second/a.fcs", 250);
    import({again});

    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_EQ((*gSampleCounts)["a.fcs"], 250);
    EXPECT_EQ((*gFilePaths)["a.fcs"], again);
    // A replaced sample counts as one added, although the list has not grown.
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("%@ サンプル追加 (FCS 直接読込)", int64_t{1}));
    const auto requests = driver.requests();
    // The list covers both imports, so this also shows that the first one, where the names were
    // new, raised no box.
    ASSERT_EQ(requests.size(), 1u);
    const platform::ModalRequest& box = requests[0].request;
    EXPECT_EQ(box.kind, ModalKind::messageBox);
    // The import was called with nullptr as its first argument, yet the box belongs to the
    // workspace window.
    EXPECT_EQ(box.owner, gWsHwnd.get());
    EXPECT_EQ(box.type, 0x30u);
    EXPECT_EQ(box.caption, base::utf8ToUtf16(AppLocalization::lookup("FCS の読み込み")));
    // The blank lines before and after the name show that it is the entire list: a second name
    // would stand between it and the closing text.
    EXPECT_NE(box.text.find(u":\n\na.fcs\n\n"), std::u16string::npos);
    EXPECT_EQ(box.text.find(u"b.fcs"), std::u16string::npos);

    // The log is a file in the settings folder, and the text is searched for rather than compared
    // whole, because other lines may stand around it.
    const auto log = base::readFile(settingsFilePathWin("interaction_debug.log"));
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("duplicate FCS basenames on import: [\"a.fcs\"]\n"), std::string::npos);
}

// The same name from two folders in one batch: one entry with the later
// file's data, and no warning when the name was new.
TEST_F(FCSImportTest, SameNameTwiceInOneBatchIsOneSample) {
    const std::string early = sample("one/x.fcs", 100);
    const std::string late = sample("two/x.fcs", 300);
    // No group is active when "G" is added and the test sets none afterwards. The sample still has
    // to arrive in it, so adding the group is relied on to activate it.
    gActiveGroup = -1;
    addGroupWin("G", {}, false);
    import({early, late});
    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"x.fcs"}));
    EXPECT_EQ((*gSampleCounts)["x.fcs"], 300);
    EXPECT_EQ((*gFilePaths)["x.fcs"], late);
    // The remembered folder is that of the first path in the batch, although the sample's data and
    // path come from the last.
    EXPECT_EQ(gLastFolderPath.get(), (dir.path() / "one").string());
    EXPECT_EQ(members(0), (std::vector<std::string>{"x.fcs"}));
    // Only names that were samples before the batch call for the warning, so x.fcs meeting itself
    // within the batch stays silent.
    EXPECT_TRUE(requestKinds().empty());
}

TEST_F(FCSImportTest, ImportedSamplesGoToTheActiveGroupOnly) {
    struct Case {
        const char* what;
        int64_t active;
        std::vector<std::vector<std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"second group active", 1, {{}, {"a.fcs", "b.fcs"}}},
        {"no active group", -1, {{}, {}}},
        {"active index out of range", 2, {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetDocumentsForTesting();
        shell_test::openCanvasWindow(u"FCSImportCanvas", canvasProc);
        addGroupWin("A", {}, false);
        addGroupWin("B", {}, false);
        // Set after the groups are added, because adding them can move the active index.
        gActiveGroup = c.active;
        import({sample("g/a.fcs"), sample("g/b.fcs")});
        ASSERT_EQ(gGroups->size(), 2u);
        EXPECT_EQ(members(0), c.expected[0]);
        EXPECT_EQ(members(1), c.expected[1]);
        // An index that points at no group, such as 2 with two groups, is neither used nor
        // corrected by the import.
        EXPECT_EQ(gActiveGroup.get(), c.active);
        EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 1) << "the group change is part of the import's step";
    }
}

// A dropped folder: the group named after it receives the samples, made and
// activated when there is none of that name.
TEST_F(FCSImportTest, FolderGroupIsMadeOrReused) {
    // Another group exists and is active, so the samples would land there if the folder's name did
    // not take precedence.
    addGroupWin("Other", {}, false);
    gActiveGroup = 0;
    import({sample("day1/a.fcs"), sample("day1/b.fcs")}, "day1");
    ASSERT_EQ(gGroups->size(), 2u);
    EXPECT_EQ((*gGroups)[1].name, "day1");
    EXPECT_EQ(members(1), (std::vector<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_TRUE(members(0).empty());
    EXPECT_EQ(gActiveGroup.get(), 1);

    // Back to "Other", to separate the two cases: a newly made group is activated, while a reused
    // one receives its sample and leaves the active group as it was.
    gActiveGroup = 0;
    import({sample("more/c.fcs")}, "day1");
    ASSERT_EQ(gGroups->size(), 2u);
    EXPECT_EQ(members(1), (std::vector<std::string>{"a.fcs", "b.fcs", "c.fcs"}));
    EXPECT_TRUE(members(0).empty());
    EXPECT_EQ(gActiveGroup.get(), 0);
    // One step for each import. Making the group does not add a step of its own.
    EXPECT_EQ(gWsUndoLedger->fileUndoCount(), 2);
}

// Gates shared across all samples reach the new samples; those of a group do not.
TEST_F(FCSImportTest, NewSamplesGetTheAllSamplesGates) {
    import({sample("a.fcs")});
    GateObj shared;
    shared.id = "lymph";
    shared.type = "rect";
    shared.name = "lymph";
    shared.linkId = "L1";
    // The copy keeps the rectangle type and differs in id, name, link and group. Having a group id
    // is what sets it apart from a gate shared by all samples.
    GateObj grouped = shared;
    grouped.id = "cd3";
    grouped.name = "cd3";
    grouped.linkId = "L2";
    grouped.groupId = 1;
    // Both gates are placed after a.fcs was imported, so it is the import of b.fcs that has to
    // choose between them.
    shell_test::addGateTo("a.fcs", shared);
    shell_test::addGateTo("a.fcs", grouped);
    import({sample("b.fcs")});
    const FileWs& b = (*gFlowWs)->files.at("b.fcs");
    std::vector<std::optional<std::string>> links;
    // The new sample's gates are compared by link and not by id, so the test does not depend on
    // which ids the copies get. An id in the order without a gate would make at() throw.
    for (const std::string& id : b.gateOrder) links.push_back(b.gates.at(id).linkId);
    EXPECT_EQ(links, (std::vector<std::optional<std::string>>{"L1"}));
}

// A file whose instrument has a stored preset for its channels is
// compensated with the preset while automatic compensation is on; the file's
// own matrix is remembered. A re-import while it is off leaves the file's
// matrix and forgets the one remembered from the earlier file.
TEST_F(FCSImportTest, StoredPresetOfTheInstrumentIsAppliedWhenSwitchedOn) {
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "FL1-A"}};
    f.eventCount = 50;
    f.generator = [](int64_t e, size_t j) { return static_cast<double>(e * 3 + static_cast<int64_t>(j)); };
    f.spillover = SyntheticFCSWriter::Spill{{"FSC-A", "FL1-A"}, {{1.0, 0.0}, {0.0, 1.0}}};
    // Name, serial number and voltages must agree with the key computed below, or the preset would
    // not be found for this file.
    f.extraKeywords = {{"$CYT", "Cytometer X"}, {"$CYTSN", "SN-42"}, {"$P1V", "400"}, {"$P2V", "350"}};
    const std::string path = file("comp/a.fcs", SyntheticFCSWriter::write(f));
    const Spillover own{{"FSC-A", "FL1-A"}, {{1.0, 0.0}, {0.0, 1.0}}};
    // Differs from the file's own identity matrix in one coefficient, 0.25 against 0, which is
    // enough to tell which of the two the store holds.
    const Spillover stored{{"FSC-A", "FL1-A"}, {{1.0, 0.25}, {0.0, 1.0}}};

    // Keeps the presets inside the scratch folder, away from those of the user running the test.
    // The override outlasts the import, so it is taken back at the end.
    setCompPresetDirOverride(dir.path() / "presets");
    CompMath::CompPreset preset;
    preset.savedAt = "2026-09-05T00:00:00Z";
    preset.cyt = "Cytometer X";
    preset.cytsn = "SN-42";
    preset.spillover = {stored.names, stored.mat};
    // The key is an optional, so it is asserted before use. The voltages go in as text and in
    // parameter order, as the fingerprint holds them.
    const auto key = CompMath::presetKey("Cytometer X", "SN-42", {"400", "350"});
    ASSERT_TRUE(key);
    fs::create_directories(compPresetFolderWin());
    ASSERT_TRUE(base::writeFileAtomically(compPresetFilePathWin(*key), *preset.encode()));

    import({path});
    EXPECT_EQ(NativeFcsStore::shared()->spillover("a.fcs"), stored);
    EXPECT_EQ(gFileOrigSpill->at("a.fcs"), own);

    // The same path is imported again with the switch off. The matrix remembered by the first
    // import must go, since it would describe a replacement that no longer applies.
    gUseAutoComp = false;
    import({path});
    EXPECT_EQ(NativeFcsStore::shared()->spillover("a.fcs"), own);
    EXPECT_FALSE(gFileOrigSpill->contains("a.fcs"));
    setCompPresetDirOverride(std::nullopt);
}

TEST_F(FCSImportTest, RealInstrumentFiles) {
    const fs::path folder = testsupport::testDataDir() / "fcs";
    ORV_REQUIRE(fs::exists(folder / "3FITC_4PE_004.fcs"), "test data " + folder.string() + " is missing");
    import({(folder / "3FITC_4PE_004.fcs").string(), (folder / "LICENSE.FlowIO").string(),
            (folder / "G11.fcs").string()});
    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"3FITC_4PE_004.fcs", "G11.fcs"}));
    EXPECT_EQ((*gSampleCounts)["3FITC_4PE_004.fcs"], 94569);
    EXPECT_TRUE(gFilePaths->contains("LICENSE.FlowIO"));
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("%@ サンプル追加 (FCS 直接読込)", int64_t{2}) +
                                     AppLocalization::format(" / %@ 件スキップ: %@", int64_t{1},
                                                             "LICENSE.FlowIO (" +
                                                                 AppLocalization::lookup("FCS ファイルではありません。") +
                                                                 ")"));
}

// Files the import turns away are named with why: a real instrument's file
// whose DATA segment runs past the end (cut short, as an interrupted copy
// leaves it), a file that is not FCS, one that cannot be read. In the status
// line; and in a message box when nothing was imported.
TEST_F(FCSImportTest, SkippedFilesAreNamedWithWhy) {
    const fs::path folder = testsupport::testDataDir() / "fcs";
    ORV_REQUIRE(fs::exists(folder / "G11.fcs"), "test data " + folder.string() + " is missing");
    const std::string g11 = base::readFile(folder / "G11.fcs").value_or("");
    // Makes sure that keeping 100000 bytes really shortens the file. It also catches an unreadable
    // file, which value_or has turned into an empty string.
    ASSERT_GT(g11.size(), 100000u);
    const std::string cut = file("cut/G11.fcs", g11.substr(0, 100000));
    const std::string notFcs = (folder / "LICENSE.FlowIO").string();
    // The content is the intact file, so the injected open failure is the one reason for refusing
    // it.
    const std::string locked = file("cut/locked.fcs", g11);
    // The fault applies to this path and stays in force through both languages and both imports of
    // each, until it is cleared after the loop.
    base::injectFileFault(base::FileFault{base::FileFault::Kind::openForReading, locked, 0, EACCES});

    for (const bool japanese : {true, false}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        // Language and bundle are set before the reset, and the expected texts are looked up after
        // it, so that they come out in the same language as the import's.
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalizationConfig::englishBundle =
            fs::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
        AppLocalization::resetForTesting();
        // The expected reason is built from the size of the intact file and the 100000 bytes that
        // were kept, not from a fixed text.
        const std::string pastEnd =
            FCSError::dataOutOfBounds(static_cast<int64_t>(g11.size()), 100000).description();
        EXPECT_NE(pastEnd.find("DATA"), std::string::npos) << pastEnd;
        // The operating system's own message for EACCES is placed inside the localized sentence,
        // so it is asked for here too rather than written out.
        const std::string unreadable =
            AppLocalization::format("ファイルを読み込めません (%@)。", std::generic_category().message(EACCES));
        const std::string notFcsReason = AppLocalization::lookup("FCS ファイルではありません。");

        // With one good file: the status line names the three.
        resetDocumentsForTesting();
        shell_test::openCanvasWindow(u"FCSImportCanvas", canvasProc);
        // Each loop pass runs two imports on one driver. Without clearing, the box of the first
        // import would be counted again with the second.
        driver.backend().clearRecords();
        import({(folder / "data1.fcs").string(), cut, notFcs, locked});
        EXPECT_EQ(*gSampleNames, std::vector<std::string>{"data1.fcs"});
        EXPECT_EQ(gStatusText.get(),
                  AppLocalization::format("%@ サンプル追加 (FCS 直接読込)", int64_t{1}) +
                      AppLocalization::format(" / %@ 件スキップ: %@", int64_t{3},
                                              "G11.fcs (" + pastEnd + "), LICENSE.FlowIO (" + notFcsReason +
                                                  "), locked.fcs (" + unreadable + ")"));
        // And the box names them in full, as when nothing is imported.
        const std::string refused = AppLocalization::format(
            "次の FCS ファイルを読み込めませんでした:\n\n%@",
            "G11.fcs: " + pastEnd + "\nLICENSE.FlowIO: " + notFcsReason + "\nlocked.fcs: " + unreadable);
        ASSERT_EQ(driver.requests().size(), 1u);
        EXPECT_EQ(base::utf16ToUtf8(driver.requests()[0].request.text), refused);

        // Nothing imported: the status line and a message box with every file.
        resetDocumentsForTesting();
        shell_test::openCanvasWindow(u"FCSImportCanvas", canvasProc);
        driver.backend().clearRecords();
        import({cut, notFcs, locked});
        EXPECT_TRUE(gSampleNames->empty());
        EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("FCS 読込失敗(パース不可 or チャンネル<2)") + ": G11.fcs (" +
                                         pastEnd + "), LICENSE.FlowIO (" + notFcsReason + "), locked.fcs (" +
                                         unreadable + ")");
        const auto requests = driver.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].request.kind, ModalKind::messageBox);
        EXPECT_EQ(requests[0].request.caption, base::utf8ToUtf16(AppLocalization::lookup("FCS の読み込み")));
        // The box has the same text as after the partly successful import; the status line is what
        // tells the two outcomes apart.
        EXPECT_EQ(base::utf16ToUtf8(requests[0].request.text),
                  AppLocalization::format("次の FCS ファイルを読み込めませんでした:\n\n%@",
                                          "G11.fcs: " + pastEnd + "\nLICENSE.FlowIO: " + notFcsReason +
                                              "\nlocked.fcs: " + unreadable));
    }
    base::injectFileFault(std::nullopt);

    // Many files: the status line names the first three and counts the rest.
    resetDocumentsForTesting();
    shell_test::openCanvasWindow(u"FCSImportCanvas", canvasProc);
    // One good file makes the import succeed. The five text files t0 to t4 are refused: t0, t1 and
    // t2 are named and the other 5 - 3 = 2 are counted.
    std::vector<std::string> many = {sample("many/good.fcs")};
    for (int i = 0; i < 5; ++i) many.push_back(file("many/t" + std::to_string(i) + ".fcs", "text"));
    import(many);
    const std::string status = gStatusText.get();
    EXPECT_NE(status.find("t2.fcs"), std::string::npos) << status;
    EXPECT_EQ(status.find("t3.fcs"), std::string::npos) << status;
    EXPECT_NE(status.find(AppLocalization::format(" …他%@件", int64_t{2})), std::string::npos) << status;
}

TEST(MultiSelectPathsWin, SplitsTheDialogBuffer) {
    // The expected paths are joined with the platform's own separator, so the table holds on
    // systems with either kind.
    const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
    struct Case {
        std::u16string buffer;
        std::vector<std::string> expected;
    };
    // The lengths are given because the literals contain NULs, at which a plain string would end:
    // "/data", "a.fcs" and "b.fcs" with their NULs make 5+1+5+1+5+2 = 19. One entry is a complete
    // path; with more, the first is the folder, which gets no second separator if it ends in one.
    // A double NUL ends the list, so stray.fcs is dropped, and a lone surrogate becomes U+FFFD.
    const std::vector<Case> cases = {
        {std::u16string(u"/data/a.fcs\0\0", 13), {"/data/a.fcs"}},
        {std::u16string(u"/data\0a.fcs\0b.fcs\0\0", 19), {"/data" + sep + "a.fcs", "/data" + sep + "b.fcs"}},
        {std::u16string(u"C:\\\0a.fcs\0b.fcs\0\0", 17), {"C:\\a.fcs", "C:\\b.fcs"}},
        {std::u16string(u"/\0a.fcs\0b.fcs\0\0", 15), {"/a.fcs", "/b.fcs"}},
        {std::u16string(u"/d\0a.fcs\0\0stray.fcs\0", 20), {"/d" + sep + "a.fcs"}},
        {std::u16string(u"\0\0", 2), {}},
        {std::u16string(u"/d/x") + char16_t(0xD800) + u"y.fcs", {"/d/x\xEF\xBF\xBDy.fcs"}},
        {std::u16string(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(multiSelectPathsWin(c.buffer), c.expected) << base::utf16ToUtf8(c.buffer);
}

class ScanFolderForFCSFiles : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"fcsscan"};
    // One byte of content is enough, since the scan goes by name and does not open the files to
    // see whether they are FCS.
    fs::path touch(const std::string& relative) { return dir.write(relative, std::string_view("x")); }
};

TEST_F(ScanFolderForFCSFiles, FindsFCSFilesAtEveryDepthSortedByName) {
    const fs::path c = touch("top/sub/c.fcs");
    const fs::path b = touch("top/sub/B.FCS");
    const fs::path a = touch("top/a.fcs");
    // Covers a hidden folder and a suffix in mixed case, both of which the scan must accept.
    const fs::path deep = touch("top/sub/deeper/.hidden/A2.Fcs");
    touch("top/d.txt");
    // A file called "fcs" has no suffix, and the folder made below has one without being a file.
    // Neither may be listed.
    touch("top/sub/fcs");
    fs::create_directories(dir.path() / "top" / "folder.fcs");
    // The order is by file name without regard to case, not by path: a.fcs comes before A2.Fcs
    // because "." sorts before "2". Case-sensitive order would put A2.Fcs and B.FCS first.
    EXPECT_EQ(scanFolderForFCSFilesWin((dir.path() / "top").string()),
              (std::vector<std::string>{a.string(), deep.string(), b.string(), c.string()}));
}

// Beckman Coulter's list-mode files are FCS files under another name.
TEST_F(ScanFolderForFCSFiles, LmdFilesAreFCSFiles) {
    const fs::path run = touch("top/run.LMD");
    const fs::path a = touch("top/a.fcs");
    // Guards against matching by the beginning of the suffix: .lmdx starts like .lmd but is
    // another kind.
    touch("top/run.lmdx");
    EXPECT_EQ(scanFolderForFCSFilesWin((dir.path() / "top").string()), (std::vector<std::string>{a.string(), run.string()}));
}

TEST_F(ScanFolderForFCSFiles, MissingFoldersAndLinkLoopsEndTheScan) {
    // A missing folder gives an empty list instead of an exception, so callers need not check for
    // it first.
    EXPECT_TRUE(scanFolderForFCSFilesWin((dir.path() / "absent").string()).empty());
    EXPECT_TRUE(scanFolderForFCSFilesWin(touch("plain.fcs").string()).empty()) << "a file is no folder";
    const fs::path a = touch("loop/a.fcs");
    std::error_code ec;
    // The link points at the folder that contains it. A scan that followed it would find a.fcs
    // again as back/a.fcs, back/back/a.fcs and so on.
    fs::create_directory_symlink(dir.path() / "loop", dir.path() / "loop" / "back", ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(scanFolderForFCSFilesWin((dir.path() / "loop").string()), (std::vector<std::string>{a.string()}));
}

}  // namespace
