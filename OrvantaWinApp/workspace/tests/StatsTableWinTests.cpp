// The statistics table of the workspace window: the sample list and its
// group filter, the error starts and their hints, counts, percentages and
// channel statistics computed from real FCS files in the shared store,
// results of an older start dropped, the hand-over through the canvas's
// message, the tile over the desk, and the CSV export with its dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/CompApply.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using Csv = std::vector<std::vector<std::string>>;

// A rectangle on FSC × SSC over x0…x1 and every y.
GateObj rect(const std::string& id, const std::string& name, std::optional<std::string> parent, double x0, double x1) {
    // The channel numbers follow the column order of addSample, FSC-A then SSC-A. The y range of
    // ±1000 lies far outside the samples' values (at most 95), so x alone decides which events are
    // inside.
    GateObj g;
    g.id = id;
    g.name = name;
    g.parentId = std::move(parent);
    g.xChan = 0;
    g.yChan = 1;
    g.type = "rect";
    g.geom.x0 = x0;
    g.geom.x1 = x1;
    g.geom.y0 = -1000;
    g.geom.y1 = 1000;
    return g;
}

std::string readFile(const fs::path& path) {
    // Binary mode keeps the byte order mark and the line ends as they are on disk. A file that
    // cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Counts the result messages that reached canvasProc. SetUp resets it, and tests that use a real
// window pump messages until it reaches the number they expect.
int gReceived = 0;

// The canvas's side of the hand-over, as the workspace window does it.
LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    activateDocumentOwningWin(hwnd);
    if (msg == kMsgStatsResult) {
        // Counted before the result is looked at, so a result that is then dropped as outdated
        // counts too. The test with two starts relies on this and waits for 2.
        ++gReceived;
        receiveStatsTableResultWin(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class StatsTableWinTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        // The store is one object shared by all tests, so it is emptied before and after each one;
        // otherwise sample names such as a.fcs would carry over.
        NativeFcsStore::shared()->resetForTesting();
        gReceived = 0;
        // The pixel sizes expected below, such as columns of 90 and rows of 22, hold at this
        // resolution. The desk size set next is the size the tile must take.
        gSystemDpi = 96;
        gChrome->deskW = 900;
        gChrome->deskH = 500;
    }
    void TearDown() override {
        // Some tests switch headless mode on and leave it on, so it is cleared here for the next
        // one.
        gHeadlessMode = false;
        NativeFcsStore::shared()->resetForTesting();
        WithSoftwareBackend::TearDown();
    }

    // A sample of n events, event e at FSC = SSC = step × e, in the shared
    // store and registered in the document.
    void addSample(const std::string& name, int n, double step) {
        std::vector<std::vector<double>> events;
        // Both channels hold the same value, so the events lie on a diagonal and a gate's count
        // can be worked out from its x range alone.
        for (int e = 0; e < n; ++e) events.push_back({step * e, step * e});
        const auto path =
            scratch_.write(name, SyntheticFCSWriter::scenarioFile({{"FSC-A", 1024}, {"SSC-A", 1024}}, events));
        NativeFcsStore::shared()->registerFile(name, path, std::nullopt);
        registerOnly(name);
    }
    // Fills both the ordered name list and the set of registered names, since the table takes its
    // order from the first and leaves out names missing from the second. Called alone, it gives a
    // sample whose file the store does not know.
    static void registerOnly(const std::string& name) {
        gSampleNames->push_back(name);
        gRegisteredSamples->insert(name);
    }

    // a: 10 events, All 5, Mid 2 of them. b: 20 events, the same gates under
    // other ids (found by their names), All 10, Mid 5. c: a's events, no Mid.
    void threeSamples() {
        // a's values are 0, 10 … 90: All (-1 … 45) keeps 0 to 40, five events, and Mid (15 … 35)
        // keeps 20 and 30.
        addSample("a.fcs", 10, 10);
        addSample("b.fcs", 20, 5);
        addSample("c.fcs", 10, 10);
        shell_test::addGateTo("a.fcs", rect("g1", "All", std::nullopt, -1, 45));
        shell_test::addGateTo("a.fcs", rect("g2", "Mid", "g1", 15, 35));
        // b's values are 0, 5 … 95, and some lie exactly on a gate's edge. The edges count as
        // inside: All keeps 0 to 45, ten events, and Mid keeps 15, 20, 25, 30 and 35.
        shell_test::addGateTo("b.fcs", rect("h1", "All", std::nullopt, -1, 45));
        shell_test::addGateTo("b.fcs", rect("h2", "Mid", "h1", 15, 35));
        shell_test::addGateTo("c.fcs", rect("k1", "All", std::nullopt, -1, 45));
    }

    // Computes gStatsType in headless mode, where the result is in place on return.
    void computeNow() {
        gHeadlessMode = true;
        startStatsTableComputeWin();
        gHeadlessMode = false;
    }

    // Keeps the text and drops span, weight and alignment, so that a displayed row can be compared
    // with its CSV row.
    static std::vector<std::string> cellTexts(const StatsRow& row) {
        std::vector<std::string> texts;
        for (const StatsCell& c : row.cells) texts.push_back(c.text);
        return texts;
    }

    platform::HeadlessDriver driver_;
    testsupport::ScratchDir scratch_{"statstable"};
};

// ----- Sample list --------------------------------------------------------------------------------

TEST_F(StatsTableWinTest, SamplesAreTheRegisteredOnesNarrowedToTheActiveGroup) {
    *gSampleNames = {"c.fcs", "a.fcs", "gone.fcs", "b.fcs"};
    *gRegisteredSamples = {"a.fcs", "b.fcs", "c.fcs"};
    *gGroups = {WsGroup{"G1", {"b.fcs", "gone.fcs", "c.fcs"}, std::nullopt}, WsGroup{"G2", {"gone.fcs"}, std::nullopt}};
    struct Case {
        int64_t active;
        std::vector<std::string> samples;
    };
    // Without a filter the order is that of gSampleNames, less gone.fcs, which is not registered.
    // A group whose members are all unregistered gives an empty list; it does not fall back to all
    // samples.
    const std::vector<Case> cases = {
        {-1, {"c.fcs", "a.fcs", "b.fcs"}},
        {0, {"b.fcs", "c.fcs"}},  // the group's order, registered members only
        {1, {}},
        {2, {"c.fcs", "a.fcs", "b.fcs"}},  // past the groups: no filter
    };
    for (const Case& c : cases) {
        gActiveGroup = c.active;
        EXPECT_EQ(statsTableSamplesWin(), c.samples) << c.active;
    }
}

TEST_F(StatsTableWinTest, TheTypeListPutsCvBeforeSd) {
    std::vector<std::string> keys;
    for (const auto& [key, label] : statsTableTypesWin()) {
        keys.push_back(key);
        // Each key is also the text from which the statistic is chosen, so a key that MetalStats
        // cannot parse would give a button without its statistic.
        EXPECT_TRUE(MetalStats::fromString(key)) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"count", "pctParent", "pctTotal", "median", "mean", "geomean", "cv", "sd",
                                              "mode"}));
    EXPECT_EQ(statsTableTypesWin()[6].second, "CV %");
}

// ----- Error starts -------------------------------------------------------------------------------------

TEST_F(StatsTableWinTest, ErrorStartsShowTheirHintWithEmptyRowsAndNoWorker) {
    threeSamples();
    registerOnly("nofile.fcs");  // registered, but the store knows nothing of it
    *gGroups = {WsGroup{"Empty", {"elsewhere.fcs"}, std::nullopt}, WsGroup{"NoFile", {"nofile.fcs", "a.fcs"}, {}}};
    struct Case {
        int64_t active;
        std::string hint;
    };
    // The first group has no registered sample. In the second, nofile.fcs comes first and has no
    // channels to offer, and the start fails although a.fcs after it has its file.
    const std::vector<Case> cases = {
        {0, AppLocalization::lookup("サンプルなし")},
        {1, AppLocalization::lookup("参照ファイルのチャンネル情報を取得できません")},
    };
    for (const Case& c : cases) {
        // Old rows are planted so that the checks below prove the start clears them, and do not
        // merely find a table that was empty from the beginning.
        gStatsRows = std::vector<StatsRow>{StatsRow{"old", false, {}}};
        gStatsCsvRows = Csv{{"old"}};
        gActiveGroup = c.active;
        const int64_t gen = gStatsComputeGen;
        computeNow();
        // A start that fails still takes a new generation, so a result still on its way from an
        // earlier start cannot replace the hint.
        EXPECT_EQ(gStatsComputeGen.get(), gen + 1);
        EXPECT_EQ(gStatsHint.get(), c.hint);
        EXPECT_TRUE(gStatsRows->empty());
        EXPECT_TRUE(gStatsCsvRows->empty());
        EXPECT_FALSE(gPendingStatsResult->has_value());
        // The tile shows the hint: built, with the panel's hits.
        ASSERT_TRUE(gStatsChromeTile->has_value());
        // One hit for each statistic button and one more, even with no rows to show.
        EXPECT_EQ(gStatsHitsCache->size(), statsTableTypesWin().size() + 1);
        EXPECT_EQ(gStatsLastContentW.get(), 0);
    }
}

// ----- Computation ---------------------------------------------------------------------------------------

TEST_F(StatsTableWinTest, CountsAndPercentagesOfEverySampleAndPopulation) {
    threeSamples();
    struct Case {
        std::string type;
        Csv csv;
    };
    const std::vector<std::string> header = {"Sample", "ungated", "All", "Mid"};
    // For a's Mid, 2 of the 5 events in All make 40.0 % of the parent, and 2 of all 10 make 20.0 %
    // of the total. c has no Mid, which shows as "-" and not as 0.
    const std::vector<Case> cases = {
        {"count", {header, {"a.fcs", "10", "5", "2"}, {"b.fcs", "20", "10", "5"}, {"c.fcs", "10", "5", "-"}}},
        {"pctParent",
         {header, {"a.fcs", "100.0", "50.0", "40.0"}, {"b.fcs", "100.0", "50.0", "50.0"}, {"c.fcs", "100.0", "50.0", "-"}}},
        {"pctTotal",
         {header, {"a.fcs", "100.0", "50.0", "20.0"}, {"b.fcs", "100.0", "50.0", "25.0"}, {"c.fcs", "100.0", "50.0", "-"}}},
        // A type that names no kind counts.
        {"bogus", {header, {"a.fcs", "10", "5", "2"}, {"b.fcs", "20", "10", "5"}, {"c.fcs", "10", "5", "-"}}},
    };
    for (const Case& c : cases) {
        gStatsType = c.type;
        computeNow();
        EXPECT_EQ(gStatsHint.get(), "") << c.type;
        EXPECT_EQ(gStatsCsvRows.get(), c.csv) << c.type;
        ASSERT_EQ(gStatsRows->size(), 4u) << c.type;
        const StatsRow& head = gStatsRows->front();
        EXPECT_EQ(head.label, "Sample");
        EXPECT_TRUE(head.labelBold);
        ASSERT_EQ(head.cells.size(), 3u);
        // The row label is held apart from the cells, so cell 0 is ungated and cell 1 is All.
        EXPECT_EQ(head.cells[1], (StatsCell{"All", 1, true, "center"}));
        // Display rows drop the ".fcs"; values are right-aligned.
        EXPECT_EQ(gStatsRows->at(1).label, "a");
        EXPECT_EQ(gStatsRows->at(3).cells.back(), (StatsCell{"-", 1, false, "right"}));
        // The CSV row starts with the sample name, which the displayed row holds as its label; the
        // comparison therefore starts one column later.
        EXPECT_EQ(cellTexts(gStatsRows->at(2)),
                  std::vector<std::string>(c.csv[2].begin() + 1, c.csv[2].end()));
        // The tile took the rows: content of 3 columns and 4 rows.
        EXPECT_FLOAT_EQ(gStatsLastContentW.get(), 3 * 90 + 160) << c.type;
        EXPECT_FLOAT_EQ(gStatsLastContentH.get(), 4 * 22) << c.type;
    }
}

TEST_F(StatsTableWinTest, AChannelStatisticAddsTheChannelRowAndUngatedHasNoValue) {
    threeSamples();
    gStatsType = "median";
    computeNow();
    const Csv& csv = gStatsCsvRows;
    ASSERT_EQ(csv.size(), 5u);
    // A population takes one column per channel and its name stands over the first, with an empty
    // field after it to keep the columns aligned. Ungated has a single column, which makes five
    // value columns in all.
    EXPECT_EQ(csv[0], (std::vector<std::string>{"Sample", "ungated", "All", "", "Mid", ""}));
    EXPECT_EQ(csv[1], (std::vector<std::string>{"", "", "FSC", "SSC", "FSC", "SSC"}));
    // a's All holds 0…40, its Mid 20 and 30; b's Mid 15…35.
    EXPECT_EQ(csv[2], (std::vector<std::string>{"a.fcs", "-", "20.0", "20.0", "25.0", "25.0"}));
    // b's All holds the ten values 0 to 45, so the median is the mean of the middle two, 20 and
    // 25. Its Mid has five values, with 25 in the middle.
    EXPECT_EQ(csv[3], (std::vector<std::string>{"b.fcs", "-", "22.5", "22.5", "25.0", "25.0"}));
    EXPECT_EQ(csv[4], (std::vector<std::string>{"c.fcs", "-", "20.0", "20.0", "-", "-"}));
    // On screen the name spans both channel columns, where the CSV has the empty field.
    EXPECT_EQ(gStatsRows->front().cells[1].span, 2);
    EXPECT_FLOAT_EQ(gStatsLastContentW.get(), 5 * 90 + 160);
}

TEST_F(StatsTableWinTest, ShowingMakesTheTableVisibleAndComputes) {
    threeSamples();
    // Makes the computation finish inside the call, so the rows can be checked right after it.
    gHeadlessMode = true;
    showStatsTableWin();
    EXPECT_TRUE(statsTableVisibleWin());
    EXPECT_EQ(gStatsCsvRows->size(), 4u);
}

// The shown table never lags behind the tree: a compensation edit, a gate
// copied into another sample and a group switch each compute it again,
// without a press of a statistic button.
TEST_F(StatsTableWinTest, TheShownTableFollowsCompensationGatesAndGroups) {
    threeSamples();
    for (const char* name : {"a.fcs", "b.fcs", "c.fcs"}) (*gFilePaths)[name] = (scratch_.path() / name).string();
    // SSC 14 … 36 of a's FSC = SSC = 10 e: events 2 and 3.
    GateObj ssc = rect("g3", "SSC mid", std::nullopt, 14, 36);
    // With the axes swapped the narrow range applies to SSC and the wide one to FSC. The gate has
    // to look at SSC because the compensation below changes that channel alone.
    ssc.xChan = 1;
    ssc.yChan = 0;
    shell_test::addGateTo("a.fcs", ssc);
    gStatsType = "count";
    // Stays on to the end of the test, so the table is already computed again when each edit
    // returns.
    gHeadlessMode = true;
    showStatsTableWin();
    const std::vector<std::string> header = {"Sample", "ungated", "All", "Mid", "SSC mid"};
    ASSERT_EQ(gStatsCsvRows->size(), 4u);
    EXPECT_EQ(gStatsCsvRows->at(0), header);
    EXPECT_EQ(gStatsCsvRows->at(1), (std::vector<std::string>{"a.fcs", "10", "5", "2", "2"}));

    // Half of FSC spills into SSC: compensated SSC is 5 e, events 3 … 7.
    applyCompToSampleWin("a.fcs", {"FSC-A", "SSC-A"}, {{1, 0.5}, {0, 1}});
    // SSC is now 10 e - 0.5 × 10 e, and 15, 20, 25, 30 and 35 fall within 14 … 36. All and Mid
    // gate on FSC, which the matrix leaves as it was, so their counts stay.
    EXPECT_EQ(gStatsCsvRows->at(1), (std::vector<std::string>{"a.fcs", "10", "5", "2", "5"}));

    // c gets a's Mid: its column fills in.
    applyGateToScopeWin("a.fcs", std::string("g2"), "c.fcs", std::nullopt);
    // c has the same events as a, so the copied Mid holds 20 and 30. "SSC mid" was not copied and
    // keeps its "-".
    EXPECT_EQ(gStatsCsvRows->at(3), (std::vector<std::string>{"c.fcs", "10", "5", "2", "-"}));

    // A group of b alone: the table shows b alone, and its populations.
    *gGroups = {WsGroup{"B", {"b.fcs"}, std::nullopt}};
    setActiveGroupWin(0);
    // The "SSC mid" column disappears with a, the one sample that has this gate.
    EXPECT_EQ(gStatsCsvRows.get(), (Csv{{"Sample", "ungated", "All", "Mid"}, {"b.fcs", "20", "10", "5"}}));
}

// ----- Hand-over and generations --------------------------------------------------------------------------

TEST_F(StatsTableWinTest, WhileComputingTheHintSaysSoAndTheMessageBringsTheRows) {
    threeSamples();
    shell_test::openCanvasWindow(u"StatsCanvas", canvasProc);
    startStatsTableComputeWin();
    // The window handles messages only while the test pumps them, so this state is certain even if
    // the worker has already finished.
    EXPECT_EQ(gStatsHint.get(), AppLocalization::lookup("計算中…"));
    EXPECT_TRUE(gStatsRows->empty());
    ASSERT_TRUE(gStatsChromeTile->has_value());
    shell_test::pumpUntilReceived(gReceived, 1);
    EXPECT_EQ(gStatsHint.get(), "");
    EXPECT_EQ(gStatsCsvRows->size(), 4u);
    EXPECT_FALSE(gPendingStatsResult->has_value()) << "taken out";
}

TEST_F(StatsTableWinTest, OnlyTheLatestStartsResultIsShown) {
    threeSamples();
    shell_test::openCanvasWindow(u"StatsCanvas", canvasProc);
    gStatsType = "count";
    startStatsTableComputeWin();
    gStatsType = "pctTotal";
    startStatsTableComputeWin();
    // Waits for both messages, so that the outdated result has really arrived and been refused
    // before the table is checked.
    shell_test::pumpUntilReceived(gReceived, 2);
    EXPECT_EQ(gStatsHint.get(), "");
    ASSERT_EQ(gStatsCsvRows->size(), 4u);
    // A count result would read 10, 5, 2 here.
    EXPECT_EQ(gStatsCsvRows->at(1), (std::vector<std::string>{"a.fcs", "100.0", "50.0", "20.0"}));
}

TEST_F(StatsTableWinTest, AResultOfAnOlderStartChangesNothing) {
    threeSamples();
    computeNow();
    const Csv before = gStatsCsvRows;
    const std::vector<StatsRow> rowsBefore = gStatsRows;
    // The smallest complete result: one sample, one population, one column without a channel and
    // one value. Its names differ from the table's, so taking it by mistake would show.
    PendingStatsResult stale;
    stale.gen = gStatsComputeGen - 1;
    stale.fileNames = {"x.fcs"};
    stale.popNames = {"ungated"};
    stale.pChans = {{std::nullopt}};
    stale.cellMaps = {{0}};
    stale.values = {{1.0}};
    // A marker: a refused result must leave the hint alone as well, while an accepted one clears
    // it.
    gStatsHint = "kept";
    applyStatsResultWin(stale);
    EXPECT_EQ(gStatsCsvRows.get(), before);
    EXPECT_EQ(gStatsRows.get(), rowsBefore);
    EXPECT_EQ(gStatsHint.get(), "kept");
    // The same result of the current generation is taken.
    stale.gen = gStatsComputeGen;
    applyStatsResultWin(stale);
    EXPECT_EQ(gStatsCsvRows.get(), (Csv{{"Sample", "ungated"}, {"x.fcs", "1"}}));
    EXPECT_EQ(gStatsHint.get(), "");
}

// ----- Tile -----------------------------------------------------------------------------------------------

TEST_F(StatsTableWinTest, TheTileCoversTheDeskAndNeedsABackendAndAnArea) {
    threeSamples();
    // A scroll offset other than zero shows that the tile is built with the current offset, which
    // the expected layout below receives as its last argument.
    gStatsScrollY = 7;
    computeNow();
    ASSERT_TRUE(gStatsChromeTile->has_value());
    const ChromeTile& tile = **gStatsChromeTile;
    EXPECT_FLOAT_EQ(tile.data.tileSize.w, 900);
    EXPECT_FLOAT_EQ(tile.data.tileSize.h, 500);
    EXPECT_GT(tile.data.frameGeomVertexCount, 0);
    EXPECT_GT(tile.labels.glyphCount, 0);
    EXPECT_TRUE(tile.labels.atlas);
    // Built by the same panel function from the same inputs, so the test checks what is handed to
    // the layout and not the layout's own numbers.
    const StatsLayout expected = buildStatsTablePanel(900, 500, 96, nullptr, "count", statsTableTypesWin(), "",
                                                      gStatsRows, 0, 7);
    EXPECT_EQ(gStatsHitsCache.get(), expected.hits);
    EXPECT_EQ(tile.data.frameGeomVertexCount, static_cast<int64_t>(expected.geom.size()));

    const std::vector<UIHit> hits = gStatsHitsCache;
    // One side of zero is enough to remove the tile, whichever side it is.
    for (const auto& [w, h] : std::vector<std::pair<float, float>>{{0, 500}, {900, 0}}) {
        gChrome->deskW = w;
        gChrome->deskH = h;
        gStatsScrollY = 0;
        buildStatsTableChromeWin();
        EXPECT_FALSE(gStatsChromeTile->has_value());
        EXPECT_EQ(gStatsHitsCache.get(), hits) << "nothing else changes";
    }
    gChrome->deskW = 900;
    gChrome->deskH = 500;
    // The tile has to be back before the backend is taken away, or its absence afterwards would
    // prove nothing.
    buildStatsTableChromeWin();
    EXPECT_TRUE(gStatsChromeTile->has_value());
    gBackend = nullptr;
    buildStatsTableChromeWin();
    EXPECT_FALSE(gStatsChromeTile->has_value());
}

// ----- CSV export ------------------------------------------------------------------------------------------

TEST_F(StatsTableWinTest, TheExportWritesTheCsvBytesExactly) {
    threeSamples();
    computeNow();
    const fs::path out = scratch_.path() / "table.csv";
    // A longer file is already in place, so a write that did not truncate would leave its tail
    // behind the table.
    std::ofstream(out) << "old contents that are longer than the table";
    // The answer is queued first, because the export asks for the path and uses it within the one
    // call.
    driver_.answerSavePath(out.u16string());
    exportStatsTableCSVWin(nullptr);
    // The file opens with the UTF-8 byte order mark, every field is quoted, and no newline follows
    // the last row.
    EXPECT_EQ(readFile(out), "\xEF\xBB\xBF"
                             "\"Sample\",\"ungated\",\"All\",\"Mid\"\n"
                             "\"a.fcs\",\"10\",\"5\",\"2\"\n"
                             "\"b.fcs\",\"20\",\"10\",\"5\"\n"
                             "\"c.fcs\",\"10\",\"5\",\"-\"");
    const auto requests = driver_.requests();
    // The save dialog is the one request: a successful export shows no message.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request.kind, platform::ModalKind::saveFile);
    EXPECT_EQ(requests[0].request.initialName, u"flow_stats.csv");
}

TEST_F(StatsTableWinTest, NoRowsAsksNothingAndACancelledDialogWritesNothing) {
    exportStatsTableCSVWin(nullptr);
    EXPECT_TRUE(driver_.requests().empty()) << "no dialog before any result";

    threeSamples();
    computeNow();
    // Counting the folder's entries catches a stray file under any name. A default-made iterator
    // marks the end.
    const auto before = std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator());
    driver_.answerCancel(platform::ModalKind::saveFile);
    exportStatsTableCSVWin(nullptr);
    EXPECT_EQ(driver_.requests().size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator()), before);
}

TEST_F(StatsTableWinTest, AFailedWriteIsReportedAndKeepsTheTable) {
    threeSamples();
    computeNow();
    const Csv before = gStatsCsvRows;
    // The parent folder does not exist, so the file cannot be opened; the export must not create
    // the folder either.
    const fs::path out = scratch_.path() / "missing" / "table.csv";
    driver_.answerSavePath(out.u16string());
    exportStatsTableCSVWin(nullptr);
    EXPECT_FALSE(fs::exists(out));
    const auto requests = driver_.requests();
    // The save dialog comes first and the error message second. The message has to name the chosen
    // path, and the rows stay in place for another export.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].request.kind, platform::ModalKind::messageBox);
    EXPECT_NE(requests[1].request.text.find(out.u16string()), std::u16string::npos);
    EXPECT_EQ(gStatsCsvRows.get(), before);
}

}  // namespace
