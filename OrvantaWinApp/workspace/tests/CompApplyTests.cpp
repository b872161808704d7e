// Putting an edited matrix into force on one sample or on every sample with
// the same channels: the coefficients carried over by channel name, samples
// without a matrix left alone, new data versions, and the views refreshed.

#include "OrvantaWinApp/workspace/CompApply.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// Samples on disk, all registered; layout plots of each drawn before.
class CompApplyTest : public layout_tile_test::LayoutTileTest {
protected:
    const std::vector<std::string> editedNames{"fl1-a", "fl2-a"};
    const Matrix edited{{1.0, 0.3}, {0.4, 1.0}};

    void SetUp() override {
        LayoutTileTest::SetUp();
        gHeadlessMode = true;
        gFlowWs = FlowWorkspace();
        std::vector<PlotItem> plots;
        for (const char* name : {"e.fcs", "same.fcs", "one.fcs", "none.fcs"}) {
            (*gFilePaths)[name] = dir.write(name, layout_tile_test::sampleBytes(8)).string();
            NativeFcsStore::shared()->registerFile(name, gFilePaths->at(name), std::nullopt);
            gSampleNames->push_back(name);
            PlotItem plot = layout_tile_test::plotOf(name, name, 0, 0);
            plot.fileId = name;
            plots.push_back(plot);
        }
        gRegisteredSamples = std::set<std::string>(gSampleNames->begin(), gSampleNames->end());
        openPlots(plots);
        for (const std::string& name : *gSampleNames) (*gItemPlotCache)[name] = ItemPlot{{}, std::nullopt, "old"};

        // Both edited channels, in another order and case, around a third one.
        FileWs& same = shell_test::flowFileOf("same.fcs");
        same.spilloverNames = std::vector<std::string>{"FL2-A", "FSC-A", "FL1-A"};
        same.spilloverMat = Matrix{{1.0, 0.01, 0.02}, {0.03, 1.0, 0.04}, {0.05, 0.06, 1.0}};
        // Only FL1-A in common; its matrix is the one registered.
        NativeFcsStore::shared()->registerFile("one.fcs", gFilePaths->at("one.fcs"),
                                               Spillover{{"FL1-A", "SSC-A"}, {{1.0, 0.5}, {0.7, 1.0}}});
    }
    // The read-ahead of every new data version has landed before the files go.
    void TearDown() override {
        for (const auto& [name, version] : *gFileDataVer)
            for (int i = 0; i < 300 && !NativeFcsStore::shared()->eventStore()->lookup(name, 2 * version + 1, 0); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        LayoutTileTest::TearDown();
    }
    static bool rebuilt(const std::string& item) { return gItemPlotCache->at(item).fileName != "old"; }
};

TEST_F(CompApplyTest, OneSampleTakesTheMatrixAndIsRefreshed) {
    applyCompToSampleWin("e.fcs", editedNames, edited);
    EXPECT_TRUE(gWsDirty);
    EXPECT_EQ((*gFlowWs)->files.at("e.fcs").spilloverMat, edited);
    EXPECT_EQ(NativeFcsStore::shared()->spillover("e.fcs"), (Spillover{editedNames, edited}));
    EXPECT_EQ(gFileDataVer->at("e.fcs"), 2);
    EXPECT_FALSE(gGateTreeRows->empty());
    EXPECT_TRUE(rebuilt("e.fcs"));
    EXPECT_FALSE(rebuilt("same.fcs"));
    EXPECT_FALSE(gFileDataVer->contains("same.fcs"));
    EXPECT_EQ((*gFlowWs)->files.at("same.fcs").spilloverMat->at(2).at(0), 0.05);
}

TEST_F(CompApplyTest, AllSamplesTakeTheCoefficientsOfTheChannelsTheyShare) {
    applyCompToAllSamplesWin("e.fcs", editedNames, edited);
    EXPECT_TRUE(gWsDirty);
    EXPECT_EQ((*gFlowWs)->files.at("e.fcs").spilloverMat, edited);

    // FL1-A is row/column 2 of same.fcs, FL2-A row/column 0.
    const Matrix same{{1.0, 0.01, 0.4}, {0.03, 1.0, 0.04}, {0.3, 0.06, 1.0}};
    EXPECT_EQ((*gFlowWs)->files.at("same.fcs").spilloverMat, same);
    EXPECT_EQ((*gFlowWs)->files.at("same.fcs").spilloverNames,
              (std::vector<std::string>{"FL2-A", "FSC-A", "FL1-A"}));
    EXPECT_EQ(NativeFcsStore::shared()->spillover("same.fcs")->mat, same);

    // One channel in common: only its diagonal, which is 1 anyway; still a new version.
    const Matrix one{{1.0, 0.5}, {0.7, 1.0}};
    EXPECT_EQ((*gFlowWs)->files.at("one.fcs").spilloverMat, one);
    for (const char* name : {"e.fcs", "same.fcs", "one.fcs"}) {
        EXPECT_EQ(gFileDataVer->at(name), 2) << name;
        EXPECT_TRUE(rebuilt(name)) << name;
    }

    // No matrix anywhere: left alone.
    EXPECT_FALSE(gFileDataVer->contains("none.fcs"));
    EXPECT_FALSE((*gFlowWs)->files.contains("none.fcs"));
    EXPECT_FALSE(rebuilt("none.fcs"));
    EXPECT_FALSE(gGateTreeRows->empty());
}

TEST_F(CompApplyTest, MatricesOfTheWrongShapeAreCarriedOverWhereEntriesExist) {
    // A stored matrix with a row missing and a short row; an edited one with a short row.
    FileWs& same = shell_test::flowFileOf("same.fcs");
    same.spilloverNames = std::vector<std::string>{"FL1-A", "FL2-A", "FL3-A"};
    same.spilloverMat = Matrix{{1.0}, {0.2, 1.0, 0.9}};
    applyCompToAllSamplesWin("e.fcs", {"FL1-A", "FL2-A", "FL3-A"}, Matrix{{1.0, 0.3, 0.8}, {0.4}});
    EXPECT_EQ((*gFlowWs)->files.at("same.fcs").spilloverMat, (Matrix{{1.0}, {0.4, 1.0, 0.9}}));
    EXPECT_EQ(gFileDataVer->at("same.fcs"), 2);
}

}  // namespace
