// ctest-labels: fcs-trust
// ctest-tools: statstable
// One count for a population wherever it is shown, after the scale of a
// channel it is gated on changes: a polygon on the real FACSCalibur file of
// the test data, gated on two log-amplified fluorescence channels; the scale
// of one of them changed through a graph panel's scale menu, then its
// biexponential and logarithmic parameters through the axis popup. After
// each change the gate tree, the labels of every open panel showing the gate
// and a shown statistics table give the same number of events, and it is the
// number the workspace gives when saved and opened again, and the number the
// statstable tool writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/AxisGearPopups.h"
#include "OrvantaWinApp/graphpanels/GraphPanelMenus.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/StatsTable.h"
#include "VeziDova/plot/GateLabelLayout.h"
#include "base/FileIO.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSample = "3FITC_4PE_004.fcs";
constexpr const char* kGate = "P";
// FL1-H and FL2-H of the FACSCalibur file: log-amplified, 1 … 10^4 in data.
constexpr int64_t kFL1 = 2, kFL2 = 3;
constexpr int64_t kScaleLinear = 6000, kScaleBiex = 6002;

fs::path sampleFolder() { return testsupport::testDataDir() / "fcs"; }

// A quadrilateral over the dim populations of both channels: its edges cut
// through dense events, so that any change of the display space moves some
// of them across.
GateObj polygonGate() {
    GateObj g;
    g.id = kGate;
    g.name = kGate;
    g.type = "poly";
    g.xChan = kFL1;
    g.yChan = kFL2;
    g.geom.poly = std::vector<std::vector<double>>{{4, 3}, {60, 5}, {40, 80}, {6, 40}};
    g.color = "#1565c0";
    return g;
}

std::optional<int64_t> treeCount() {
    for (const GateTreeRow& row : *gGateTreeRows)
        if (const auto* g = std::get_if<GateTreeRow::Gate>(&row.kind); g && g->gateId == kGate) return row.count;
    return std::nullopt;
}

// The count cell of the gate's column in the sample's row of the CSV rows.
std::optional<std::string> tableCell(const std::vector<std::vector<std::string>>& csv) {
    if (csv.size() < 2) return std::nullopt;
    for (size_t c = 0; c < csv[0].size(); ++c)
        if (csv[0][c] == kGate)
            for (size_t r = 1; r < csv.size(); ++r)
                if (!csv[r].empty() && csv[r][0] == kSample && c < csv[r].size()) return csv[r][c];
    return std::nullopt;
}

// The gate's label text on a panel, as last built.
std::optional<std::string> labelOn(int64_t panelId) {
    const auto entry = gPanelPlotCache->find(panelId);
    if (entry == gPanelPlotCache->end() || !entry->second.labels) return std::nullopt;
    for (const GateLabelText& t : entry->second.labels->gateTexts)
        if (t.gateId == kGate) return t.text;
    return std::nullopt;
}

class AxisChangeCountsTest : public shell_test::WithWorkspaceWindowSet {
protected:
    void SetUp() override {
        ORV_REQUIRE(fs::exists(sampleFolder() / kSample), "test data " + sampleFolder().string() + " is missing");
        canvasW = 1400;
        canvasH = 900;
        shell_test::WithWorkspaceWindowSet::SetUp();
        if (HasFatalFailure()) return;
        testing::internal::CaptureStdout();
        importFCSFilesWin(nullptr, {(sampleFolder() / kSample).string()});
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(gSampleCounts->at(kSample), 94569);
        shell_test::addGateTo(kSample, polygonGate());
        rebuildGateTree();
        // Two panels on the gated channels: the scale is changed through the
        // first one's menu, and the second must follow as well.
        for (int i = 0; i < 2; ++i) {
            GraphPanelState panel;
            panel.id = 100 + i;
            panel.fileId = kSample;
            panel.xChan = kFL1;
            panel.yChan = kFL2;
            gGraphPanels->push_back(panel);
            refreshGraphPanelPlotWin(panel.id);
        }
        gStatsVisible = true;
        startStatsTableComputeWin();
    }
    void TearDown() override {
        if (gLayoutPlotRenderQueue) gLayoutPlotRenderQueue->waitUntilAllDone();
        shell_test::WithWorkspaceWindowSet::TearDown();
    }

    void chooseScale(bool isX, int64_t command) {
        driver.answerMenu(static_cast<int>(command));
        beginAxisKindMenuWin(*findGraphPanelWin(100), isX, POINT{10, 10}, gWsHwnd);
        driver.pumpUntilIdle();
    }

    void moveSlider(bool isX, const std::string& key, float fraction) {
        openAxisGearPopupWin(*findGraphPanelWin(100), isX);
        ASSERT_FALSE(gAxisGearPanels->empty());
        const AxisGearPanelState popup = gAxisGearPanels->back();
        applyAxisGearValueWin(popup, key, fraction);
        closeAxisGearPanelWin(popup.id);
    }

    // The tree's count, after checking that the table and both panels' labels
    // show the same.
    int64_t consistentCount(const std::string& after) {
        const std::optional<int64_t> tree = treeCount();
        EXPECT_TRUE(tree) << after << ": no tree row for the gate";
        if (!tree) return -1;
        EXPECT_EQ(tableCell(gStatsCsvRows), std::to_string(*tree)) << after << ": the statistics table";
        const std::string label = GateLabelLayout::labelText(kGate, *tree, 94569);
        EXPECT_EQ(labelOn(100), label) << after << ": the panel whose menu changed the scale";
        EXPECT_EQ(labelOn(101), label) << after << ": the other panel on the same channels";
        return *tree;
    }
};

TEST_F(AxisChangeCountsTest, EveryScaleOrParameterChangeLeavesOneCountInTreeLabelsAndTable) {
    const int64_t logCount = consistentCount("opening");
    ASSERT_GT(logCount, 1000);

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"FL1-H made biexponential through the scale menu", [this] { chooseScale(true, kScaleBiex); }},
        // The polygon lies where the default biexponential scale is all but
        // linear, and an affine change of one axis moves no event across its
        // edges: the width basis first, to -1, bends the scale there.
        {"FL1-H's width basis moved", [this] { moveSlider(true, "fjWidth", 0.0f); }},
        {"FL1-H's positive decades moved", [this] { moveSlider(true, "fjPos", 0.15f); }},
        // A new minimum clamps the polygon's lowest vertices and the events
        // below it (a new maximum would only scale the axis).
        {"FL2-H's logarithmic minimum moved", [this] { moveSlider(false, "logMin", 0.2f); }},
        {"FL2-H made linear through the scale menu", [this] { chooseScale(false, kScaleLinear); }},
    };
    int64_t before = logCount;
    for (const Step& step : steps) {
        step.change();
        const int64_t now = consistentCount(step.what);
        // Each change moves events across the polygon's edges; a count that
        // stayed put would leave the check above without its point.
        EXPECT_NE(now, before) << step.what << " changed no count";
        before = now;
    }
}

TEST_F(AxisChangeCountsTest, TheCountAfterABiexponentialScaleIsTheSavedWorkspacesAndStatstables) {
    chooseScale(true, kScaleBiex);
    const int64_t shown = consistentCount("FL1-H made biexponential");
    ASSERT_NE(shown, -1);

    const fs::path saved = scratch.path() / "axis.orv";
    ASSERT_TRUE(writeWorkspaceFileWin(saved.string()));

    const fs::path csv = scratch.path() / "table.csv";
    const auto table = testsupport::run(testsupport::toolPath("statstable"),
                                        {saved.string(), sampleFolder().string(), csv.string(), "count"});
    ASSERT_EQ(table.exitCode, 0) << table.both();
    std::vector<std::vector<std::string>> rows;
    {
        std::string text = base::readFile(csv).value_or("");
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        std::vector<std::string> row;
        std::string field;
        bool quoted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && c == ',') {
                row.push_back(field);
                field.clear();
            } else if (!quoted && c == '\n') {
                row.push_back(field);
                field.clear();
                rows.push_back(row);
                row.clear();
            } else {
                field += c;
            }
        }
        row.push_back(field);
        rows.push_back(row);
    }
    EXPECT_EQ(tableCell(rows), std::to_string(shown)) << "statstable on the saved workspace";

    // Opened again from the file, with nothing of the session left in the store.
    NativeFcsStore::shared()->resetForTesting();
    testing::internal::CaptureStdout();
    openWorkspaceFileWin(saved.string());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(gRiduPath.get(), saved.string());
    EXPECT_EQ(treeCount(), shown) << "the tree of the workspace opened again";
    gStatsVisible = true;
    startStatsTableComputeWin();
    EXPECT_EQ(tableCell(gStatsCsvRows), std::to_string(shown)) << "the table of the workspace opened again";
}

}  // namespace
