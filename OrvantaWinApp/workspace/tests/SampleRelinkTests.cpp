// Registering a workspace's samples and finding missing FCS files again: the
// recorded folder before the FCS folder, the Yes/No/Cancel question with its
// folder browser, what a found file registers, and names that would leave
// the folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "OrvantaWinApp/workspace/SampleRelink.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// A small FCS file with `events` events, instrument keywords and voltages.
std::string fcsBytes(int64_t events, bool withDate = true, std::optional<SyntheticFCSWriter::Spill> spill = {}) {
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "SSC-A"}, {.name = "FL1-A"}};
    f.eventCount = events;
    // Each value tells its event and channel: event 2 of the third channel is 2 * 10 + 2 = 22.
    f.generator = [](int64_t e, size_t j) { return static_cast<double>(e * 10 + static_cast<int64_t>(j)); };
    // The blanks around the name are there to be trimmed; the fingerprint is expected to hold
    // "Analyzer".
    f.cytometer = " Analyzer ";
    f.extraKeywords = {{"$CYTSN", "SN-7"}, {"$P1V", "400"}, {"$P2V", "310"}, {"$P3V", "520"}};
    // Without these the file carries no acquisition date, and the sample's date has to come from
    // the file system.
    if (withDate) {
        f.date = "05-MAR-2021";
        f.btim = "10:20:30";
    }
    f.spillover = std::move(spill);
    return SyntheticFCSWriter::write(f);
}

std::u16string u16(const std::string& s) { return base::utf8ToUtf16(s); }

// fcsDir is set as the document's FCS folder; the other two serve as recorded folders or as ones
// chosen in the browser. The driver answers the questions from a queue and records each one.
class SampleRelinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        // The store is shared by the whole process, so it is emptied along with the document,
        // before and after each test.
        NativeFcsStore::shared()->resetForTesting();
        ASSERT_TRUE(fcsDir.ok() && otherDir.ok() && thirdDir.ok());
        gFcsFolder = fcsDir.path().string();
    }
    void TearDown() override {
        NativeFcsStore::shared()->resetForTesting();
        resetDocumentsForTesting();
    }
    // Files written into dir, and all of them listed as the workspace's samples.
    void samples(const std::vector<std::string>& names) { gSampleNames = names; }
    // The files hold the same keywords and differ only in the number of events, which lets a test
    // see from the count which folder a file was taken from.
    static void write(const testsupport::ScratchDir& dir, const std::vector<std::string>& names, int64_t events) {
        for (const std::string& n : names) dir.write(n, fcsBytes(events));
    }
    // Both ends are included: 1 to 3 gives s1.fcs, s2.fcs and s3.fcs.
    static std::vector<std::string> numbered(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i) out.push_back("s" + std::to_string(i) + ".fcs");
        return out;
    }
    // Runs the registration with standard output captured.
    bool ensure() {
        // The capture is ended before returning, so ensure can be called again in one test; out
        // then holds the output of the latest call only.
        testing::internal::CaptureStdout();
        const bool ok = ensureAllSamplesRegistered();
        out = testing::internal::GetCapturedStdout();
        return ok;
    }

    platform::HeadlessDriver driver;
    testsupport::ScratchDir fcsDir{"relink-fcs"};
    testsupport::ScratchDir otherDir{"relink-other"};
    testsupport::ScratchDir thirdDir{"relink-third"};
    std::string out;
};

TEST_F(SampleRelinkTest, NothingMissingTouchesNeitherDiskNorUser) {
    samples({"a.fcs"});
    gRegisteredSamples = docfield::StringSet{"a.fcs"};
    // The folder does not exist, so any search would come up empty and lead to a question, which
    // the driver would have recorded.
    gFcsFolder = (fcsDir / "does-not-exist").string();
    EXPECT_TRUE(ensure());
    EXPECT_TRUE(driver.requests().empty());
    EXPECT_TRUE(gFilePaths->empty());
    EXPECT_EQ(out, "");
}

TEST_F(SampleRelinkTest, FoundFileRegistersPathCountDateChannelsAndFingerprint) {
    write(fcsDir, {"a.fcs"}, 4);
    fcsDir.write("b.fcs", fcsBytes(6, false));
    // Four hundred days back is far enough from now that the time of registration cannot pass for
    // the file's modification time.
    const auto written = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(fcsDir / "b.fcs", written);
    samples({"a.fcs", "b.fcs"});
    // A fingerprint the document already has is kept.
    (*gFileFingerprint)["b.fcs"] = FileFingerprint{"kept", "", {}};

    EXPECT_TRUE(ensure());
    EXPECT_TRUE(driver.requests().empty());
    EXPECT_EQ(*gRegisteredSamples, (docfield::StringSet{"a.fcs", "b.fcs"}));
    EXPECT_EQ(gFilePaths->at("a.fcs"), gFcsFolder.get() + "/a.fcs");
    EXPECT_EQ(gSampleCounts->at("a.fcs"), 4);
    EXPECT_EQ(gSampleCounts->at("b.fcs"), 6);

    // The expected date is taken from the parser itself, so the test compares what was registered
    // with what the file's keywords yield.
    const auto dated = FCSParser::parseMeta(fcsDir / "a.fcs").dateTime;
    ASSERT_TRUE(dated);
    EXPECT_EQ(gSampleDates->at("a.fcs"), *dated);
    // Without an acquisition date, the file's modification time.
    EXPECT_EQ(gSampleDates->at("b.fcs"),
              std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                  std::chrono::file_clock::to_sys(written)));

    // The voltages stand in the order of the parameters, $P1V to $P3V.
    EXPECT_EQ(gFileFingerprint->at("a.fcs"), (FileFingerprint{"Analyzer", "SN-7", {"400", "310", "520"}}));
    EXPECT_EQ(gFileFingerprint->at("b.fcs").cytometer, "kept");

    const auto& store = NativeFcsStore::shared();
    ASSERT_TRUE(store->cachedChannels("a.fcs"));
    EXPECT_EQ(store->cachedChannels("a.fcs")->size(), 3u);
    EXPECT_EQ(store->totalEvents("b.fcs"), 6);
    ASSERT_TRUE(store->entry("a.fcs"));
}

TEST_F(SampleRelinkTest, RecordedFolderComesFirstAndTheFcsFolderCatchesWhatItLacks) {
    // The same name lies in both folders, with 3 events here and 5 in the FCS folder, so a count
    // of 3 proves that the recorded folder won.
    otherDir.write("a.fcs", fcsBytes(3));
    write(fcsDir, {"a.fcs", "b.fcs"}, 5);
    samples({"a.fcs", "b.fcs"});
    // For "b.fcs" the recorded folder exists but does not hold the file, which sends the search on
    // to the FCS folder.
    gFileFolders = docfield::StringMap{{"a.fcs", otherDir.path().string()}, {"b.fcs", otherDir.path().string()}};

    EXPECT_TRUE(ensure());
    EXPECT_EQ(gFilePaths->at("a.fcs"), otherDir.path().string() + "/a.fcs");
    EXPECT_EQ(gSampleCounts->at("a.fcs"), 3);
    EXPECT_EQ(gFilePaths->at("b.fcs"), fcsDir.path().string() + "/b.fcs");
    EXPECT_EQ(gSampleCounts->at("b.fcs"), 5);
    EXPECT_TRUE(driver.requests().empty());
}

TEST_F(SampleRelinkTest, WorkspaceSpilloverIsRegisteredInsteadOfTheFiles) {
    // Both files carry the factor 1.0, so a registered 0.5 can only come from the workspace.
    fcsDir.write("a.fcs", fcsBytes(2, true, SyntheticFCSWriter::Spill{{"FL1-A"}, {{1.0}}}));
    fcsDir.write("b.fcs", fcsBytes(2, true, SyntheticFCSWriter::Spill{{"FL1-A"}, {{1.0}}}));
    samples({"a.fcs", "b.fcs"});
    FlowWorkspace ws;
    ws.files["a.fcs"].spilloverNames = std::vector<std::string>{"FL1-A"};
    ws.files["a.fcs"].spilloverMat = std::vector<std::vector<double>>{{0.5}};
    // An empty name list does not count as the workspace's own matrix.
    ws.files["b.fcs"].spilloverNames = std::vector<std::string>{};
    ws.files["b.fcs"].spilloverMat = std::vector<std::vector<double>>{};
    gFlowWs = ws;

    EXPECT_TRUE(ensure());
    const auto& store = NativeFcsStore::shared();
    EXPECT_EQ(store->spillover("a.fcs"), (Spillover{{"FL1-A"}, {{0.5}}}));
    EXPECT_EQ(store->spillover("b.fcs"), (Spillover{{"FL1-A"}, {{1.0}}}));
}

TEST_F(SampleRelinkTest, SkipReportsFoundAndMissingAndAsksAgainNextTime) {
    const std::vector<std::string> all = numbered(1, 10);
    write(fcsDir, numbered(1, 7), 2);
    samples(all);
    driver.answerButton(IDNO);

    // Skipping is not a failure: the call returns true, and the seven files found stay registered.
    EXPECT_TRUE(ensure());
    EXPECT_EQ(gRegisteredSamples->size(), 7u);
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("%@ サンプル / %@ 件見つからず", 7, 3));
    // The first number counts what is still missing after the search, the one in brackets what was
    // unregistered before it: ten samples, seven found, three left.
    EXPECT_EQ(out, "WARN: 3 FCS file(s) not found (10 total missing at start): s8.fcs, s9.fcs, s10.fcs\n");
    const auto requests = driver.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request.type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONWARNING));
    EXPECT_EQ(requests[0].request.caption, u16(AppLocalization::lookup("ワークスペースの読込")));
    EXPECT_EQ(requests[0].request.text,
              u16(AppLocalization::format("一部のFCSファイルが見つかりません(%@件):", 3) + "\ns8.fcs\ns9.fcs\ns10.fcs\n\n" +
                  AppLocalization::lookup("[はい]=フォルダを選ぶ / [いいえ]=見つからない分をスキップ / [キャンセル]=中止")));

    // The skipped samples are looked for, and asked about, once more.
    driver.answerButton(IDNO);
    EXPECT_TRUE(ensure());
    EXPECT_EQ(driver.requests().size(), 2u);
    // The status counts only what this call registered. The seven from before are no longer looked
    // for, so it now says 0 found and 3 missing.
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("%@ サンプル / %@ 件見つからず", 0, 3));
}

TEST_F(SampleRelinkTest, SevenMissingListFiveNamesAndTheRestCounted) {
    samples(numbered(1, 7));
    driver.answerButton(IDNO);
    EXPECT_TRUE(ensure());
    const auto requests = driver.requests();
    ASSERT_EQ(requests.size(), 1u);
    // With nothing found at all the heading is a different one, without a count. Five names are
    // listed and the other 7 - 5 = 2 appear as a number; the printed warning ends in dots instead.
    EXPECT_EQ(requests[0].request.text,
              u16(AppLocalization::lookup("FCSファイルが見つかりません:") +
                  "\ns1.fcs\ns2.fcs\ns3.fcs\ns4.fcs\ns5.fcs" + AppLocalization::format("\n…他%@件", 2) + "\n\n" +
                  AppLocalization::lookup("[はい]=フォルダを選ぶ / [いいえ]=見つからない分をスキップ / [キャンセル]=中止")));
    EXPECT_EQ(out,
              "WARN: 7 FCS file(s) not found (7 total missing at start): s1.fcs, s2.fcs, s3.fcs, s4.fcs, s5.fcs, ...\n");
}

TEST_F(SampleRelinkTest, CancelReturnsFalseAndKeepsWhatWasRegistered) {
    write(fcsDir, {"a.fcs"}, 2);
    samples({"a.fcs", "b.fcs", "c.fcs"});
    driver.answerButton(IDCANCEL);
    // Only a cancel makes the call return false, which tells the caller to give up loading.
    EXPECT_FALSE(ensure());
    EXPECT_EQ(out, "INFO: workspace load cancelled by user (2 FCS file(s) unresolved)\n");
    // What was found before the question is not taken back.
    EXPECT_EQ(*gRegisteredSamples, (docfield::StringSet{"a.fcs"}));
    // Closing the box without a button is a cancel as well.
    EXPECT_FALSE(ensure());
}

TEST_F(SampleRelinkTest, ChosenFoldersRegisterWhatTheyHoldUntilNothingIsMissing) {
    samples({"a.fcs", "b.fcs", "c.fcs"});
    otherDir.write("b.fcs", fcsBytes(2));
    write(thirdDir, {"a.fcs", "c.fcs"}, 3);
    // Answers are queued in the order the questions come: box, browser, box, browser. Each chosen
    // folder is searched before the next box, and the loop ends once nothing is missing, hence
    // four requests.
    driver.answerButton(IDYES);
    driver.answerFolder(u16(otherDir.path().string()));
    driver.answerButton(IDYES);
    driver.answerFolder(u16(thirdDir.path().string()));

    EXPECT_TRUE(ensure());
    EXPECT_EQ(gRegisteredSamples->size(), 3u);
    EXPECT_EQ(gFilePaths->at("b.fcs"), otherDir.path().string() + "/b.fcs");
    EXPECT_EQ(gFilePaths->at("c.fcs"), thirdDir.path().string() + "/c.fcs");
    // The folder chosen last is the one remembered.
    EXPECT_EQ(gLastFolderPath.get(), thirdDir.path().string());
    const auto requests = driver.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].request.kind, platform::ModalKind::browseFolder);
    EXPECT_EQ(requests[1].request.title, u16(AppLocalization::lookup("FCSファイルのフォルダを選択")));
    // Asked first with nothing found, then about the two left with one found.
    EXPECT_EQ(requests[0].request.text.rfind(u16(AppLocalization::lookup("FCSファイルが見つかりません:")), 0), 0u);
    EXPECT_EQ(requests[2].request.text.rfind(
                  u16(AppLocalization::format("一部のFCSファイルが見つかりません(%@件):", 2) + "\na.fcs\nc.fcs\n"), 0),
              0u);
}

TEST_F(SampleRelinkTest, FolderHoldingNoneAsksAgainAndAClosedBrowserSkips) {
    samples({"a.fcs"});
    driver.answerButton(IDYES);
    driver.answerFolder(u16(otherDir.path().string()));
    driver.answerButton(IDYES);
    // Closing the browser has the same effect as answering No: the call returns true and no third
    // box follows.
    driver.answerCancel(platform::ModalKind::browseFolder);
    EXPECT_TRUE(ensure());
    EXPECT_EQ(driver.requests().size(), 4u);
    EXPECT_TRUE(gRegisteredSamples->empty());
    // The chosen folder is remembered even though it held none of the files.
    EXPECT_EQ(gLastFolderPath.get(), otherDir.path().string());
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("%@ サンプル / %@ 件見つからず", 0, 1));
}

TEST_F(SampleRelinkTest, UnreadableFilesAndNamesLeavingTheFolderAreNotFound) {
    fcsDir.write("junk.fcs", "not an FCS file at all, just text that is long enough to hold a header");
    // This file is real and readable, so leaving it out can only be due to the separator in its
    // name.
    fcsDir.write("sub/deep.fcs", fcsBytes(2));
    otherDir.write("outside.fcs", fcsBytes(2));
    // The path climbs out of the FCS folder and into its neighbour. It works only while both
    // scratch folders have the same parent, which the next check makes sure of.
    const std::string up = "../" + otherDir.path().filename().string() + "/outside.fcs";
    ASSERT_TRUE(fs::exists(fcsDir.path() / up));
    const std::vector<std::string> names = {"junk.fcs", "sub/deep.fcs", "sub\\deep.fcs", up, "..", "", "gone.fcs"};
    EXPECT_TRUE(scanFolderForFCSWin(fcsDir.path().string(), names).empty());
    // An empty folder name finds nothing rather than standing for the current folder, and a folder
    // path that is really a file finds nothing either.
    EXPECT_TRUE(scanFolderForFCSWin("", {"a.fcs"}).empty());
    EXPECT_TRUE(scanFolderForFCSWin((fcsDir / "junk.fcs").string(), {"a.fcs"}).empty());
    struct Case {
        std::string name;
        bool plain;
    };
    // Two leading dots are fine as long as more follows, but "." and ".." alone are not names of
    // files. The backslash is refused even where the system allows it in names. The last case
    // passes its length so that the zero byte stays inside the string.
    const Case cases[] = {{"A b-1.FCS", true}, {"..x.fcs", true},     {"sub/deep.fcs", false}, {"sub\\deep.fcs", false},
                          {up, false},         {"..", false},         {".", false},            {"", false},
                          {"/abs.fcs", false}, {std::string("a\0b", 3), false}};
    for (const Case& c : cases) EXPECT_EQ(isPlainSampleFileNameWin(c.name), c.plain) << c.name;
}

TEST_F(SampleRelinkTest, ScanKeepsForcedChannelsOfTheWorkspace) {
    write(fcsDir, {"a.fcs"}, 2);
    FlowWorkspace ws;
    // The file has no FL1-H channel; the wish is handed on as it stands, without being checked
    // against the file.
    ws.files["a.fcs"].forceKeepChannels = std::vector<std::string>{"FL1-H", "FSC-A"};
    gFlowWs = ws;
    // A name asked for twice gives one result, and a name with no file is simply absent from it.
    const auto found = scanFolderForFCSWin(fcsDir.path().string(), {"a.fcs", "a.fcs", "b.fcs"});
    ASSERT_EQ(found.size(), 1u);
    const FoundFCSWin& a = found.at("a.fcs");
    EXPECT_EQ(a.forceKeep, (FCSForceKeep{"FL1-H", "FSC-A"}));
    EXPECT_EQ(a.tot, 2);
    EXPECT_EQ(a.keywords.at("$CYTSN"), "SN-7");
    EXPECT_EQ(a.path, fcsDir.path().string() + "/a.fcs");
}

}  // namespace
