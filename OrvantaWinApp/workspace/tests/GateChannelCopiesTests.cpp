// Gates copied between samples of three real instruments with different
// panels: each copy lands on the channels of the same short names, and a
// sample that lacks one of them gets no copy and is named in the status line.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateScope.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "testsupport/StrictTests.h"

namespace fs = std::filesystem;

namespace {

// FSC-H, SSC-H, FL1-H, FL2-H (a FACScan).
const char* const kFacs = "3FITC_4PE_004.fcs";
// FSC-H, SSC-H, FL1-H, FL3-H, FL2-A, FL4-H, Time (a FACSCalibur): no FL2-H.
const char* const kCalibur = "data1.fcs";
// Time, FSC-A, SSC-A, BL1-A, YL2-A, VL1-A, FSC-H, SSC-H, FSC-W, SSC-W (an
// Attune NxT): scatter heights at other positions, no FL channels.
const char* const kAttune = "G11.fcs";

fs::path realFile(const char* name) { return testsupport::testDataDir() / "fcs" / name; }

LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class GateChannelCopiesTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        NativeFcsStore::shared()->resetForTesting();
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
        gHeadlessMode = true;
        shell_test::openCanvasWindow(u"GateChannelCopiesCanvas", canvasProc);
        gWsW = 1000;
        gWsH = 800;
    }
    void TearDown() override {
        gHeadlessMode = false;
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        NativeFcsStore::shared()->resetForTesting();
        WithSoftwareBackend::TearDown();
    }

    // Imports the three files into the All Samples group; false when one is missing.
    bool importPanels() {
        std::vector<std::string> paths;
        for (const char* name : {kFacs, kCalibur, kAttune}) {
            if (!fs::exists(realFile(name))) return false;
            paths.push_back(realFile(name).string());
        }
        testing::internal::CaptureStdout();
        importFCSFilesWin(nullptr, paths);
        testing::internal::GetCapturedStdout();
        gActiveGroup = -1;
        return gSampleNames->size() == 3;
    }

    static const GateObj* named(const std::string& sample, const std::string& name) {
        const auto ws = (*gFlowWs)->files.find(sample);
        if (ws == (*gFlowWs)->files.end()) return nullptr;
        for (const auto& [id, gate] : ws->second.gates)
            if (gate.name == name) return &gate;
        return nullptr;
    }

    static std::string leftOut(const std::string& names) {
        return AppLocalization::format("%@ には同じ名前のチャンネルがないため、ゲートをコピーしませんでした", names);
    }
};

#define REQUIRE_PANELS()                                                                                   \
    ORV_REQUIRE(importPanels(), "test data " + realFile(kFacs).parent_path().string() +                    \
                                    " (3FITC_4PE_004.fcs, data1.fcs, G11.fcs) is missing or does not load " \
                                    "(real-world files: ../shared/testdata beside the clone)")

TEST_F(GateChannelCopiesTest, ANewGateLandsOnTheSameNamedChannelsOfEveryPanel) {
    REQUIRE_PANELS();
    struct Case {
        std::string name;
        int64_t x;
        std::optional<int64_t> y;
        // Channels of the copies in the Calibur and the Attune file; x -1: no copy.
        std::pair<int64_t, std::optional<int64_t>> calibur, attune;
        std::string leftOutNames;
    };
    const std::vector<Case> cases{
        {"scatter", 0, 1, {0, 1}, {6, 7}, ""},
        {"FL1 x FL2", 2, 3, {-1, {}}, {-1, {}}, "G11, data1"},
        {"FL1 range", 2, std::nullopt, {2, {}}, {-1, {}}, "G11"},
    };
    for (const Case& c : cases) {
        gStatusText = std::string();
        createRectOrRangeGateWin(kFacs, c.x, c.y, 10, 200, 10, 200, std::nullopt, c.name, true, true, std::nullopt,
                                 std::nullopt, true);
        ASSERT_NE(named(kFacs, c.name), nullptr) << c.name;
        for (const auto& [sample, want] : {std::pair(kCalibur, c.calibur), std::pair(kAttune, c.attune)}) {
            const GateObj* copy = named(sample, c.name);
            if (want.first < 0) {
                EXPECT_EQ(copy, nullptr) << c.name << " in " << sample;
                continue;
            }
            ASSERT_NE(copy, nullptr) << c.name << " in " << sample;
            EXPECT_EQ(copy->xChan, want.first) << c.name << " in " << sample;
            EXPECT_EQ(copy->yChan, want.second) << c.name << " in " << sample;
        }
        EXPECT_EQ(std::string(gStatusText), c.leftOutNames.empty() ? std::string() : leftOut(c.leftOutNames))
            << c.name;
    }
}

TEST_F(GateChannelCopiesTest, ApplyingAGateToAPanelWithoutItsChannelsChangesNothing) {
    REQUIRE_PANELS();
    const std::string fl = createRectOrRangeGateWin(kFacs, 2, 3, 10, 200, 10, 200, std::nullopt,
                                                    std::string("FL"), false, false, std::nullopt, std::nullopt, true);
    const int64_t steps = gWsUndoLedger->gateUndoCount();
    applyGateToScopeWin(kFacs, fl, kAttune, std::nullopt);
    EXPECT_EQ(named(kAttune, "FL"), nullptr);
    EXPECT_EQ(gWsUndoLedger->gateUndoCount(), steps);
    EXPECT_EQ(std::string(gStatusText), leftOut("G11"));

    const std::string scatter = createRectOrRangeGateWin(kFacs, 0, 1, 10, 200, 10, 200, std::nullopt,
                                                         std::string("cells"), false, false, std::nullopt,
                                                         std::nullopt, true);
    applyGateToScopeWin(kFacs, scatter, kAttune, std::nullopt);
    ASSERT_NE(named(kAttune, "cells"), nullptr);
    EXPECT_EQ(named(kAttune, "cells")->xChan, 6);
    EXPECT_EQ(named(kAttune, "cells")->yChan, 7);
}

TEST_F(GateChannelCopiesTest, PromotionToAllSamplesLeavesOutThePanelsThatLackAChannel) {
    REQUIRE_PANELS();
    const std::string cells = createRectOrRangeGateWin(kFacs, 0, 1, 10, 200, 10, 200, std::nullopt,
                                                       std::string("cells"), false, false, std::nullopt,
                                                       std::nullopt, true);
    const std::string fl1 = createRectOrRangeGateWin(kFacs, 2, std::nullopt, 10, 200, 0, 0, cells,
                                                     std::string("FL1+"), false, false, std::nullopt, std::nullopt,
                                                     true);
    gStatusText = std::string();
    copyGateToGroupScopeWin(kFacs, fl1, -1);
    // The Calibur file takes the chain and the gate on its own channels; the
    // Attune file, without FL1-H, takes neither and is named.
    ASSERT_NE(named(kCalibur, "FL1+"), nullptr);
    EXPECT_EQ(named(kCalibur, "FL1+")->xChan, 2);
    ASSERT_NE(named(kCalibur, "cells"), nullptr);
    EXPECT_EQ(named(kCalibur, "cells")->xChan, 0);
    EXPECT_EQ(named(kAttune, "FL1+"), nullptr);
    EXPECT_EQ(named(kAttune, "cells"), nullptr);
    EXPECT_EQ(std::string(gStatusText), leftOut("G11"));
}

}  // namespace
