#pragma once
// Shared by the graph panel tests: the software backend, real FCS samples in
// the shared store (written to a scratch folder), gates in the document's
// flow workspace, and a headless window driver.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace panel_test {

inline GateObj gate(const std::string& id, std::optional<std::string> parent, int64_t x, std::optional<int64_t> y,
                    std::string type) {
    GateObj g;
    g.id = id;
    g.parentId = std::move(parent);
    g.xChan = x;
    g.yChan = y;
    g.type = std::move(type);
    GateGeom geom;
    geom.x0 = 10;
    geom.x1 = 500;
    if (y) {
        geom.y0 = 10;
        geom.y1 = 500;
    }
    g.geom = geom;
    return g;
}

class GraphPanelFixture : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        NativeFcsStore::shared()->resetForTesting();
    }
    void TearDown() override {
        // Builds still queued read the store that is reset below.
        if (gLayoutPlotRenderQueue) gLayoutPlotRenderQueue->waitUntilAllDone();
        gHeadlessMode = false;
        NativeFcsStore::shared()->resetForTesting();
        WithSoftwareBackend::TearDown();
    }

    // A sample of `events` events over the named channels (range 1024), the
    // values spread over the range, registered in the store and the document.
    void addSample(const std::string& name, const std::vector<std::string>& channelNames, int events = 200) {
        std::vector<SyntheticFCSWriter::Channel> channels;
        for (const std::string& c : channelNames) channels.push_back({c, 1024});
        std::vector<std::vector<double>> rows;
        for (int e = 0; e < events; ++e) {
            std::vector<double> row;
            for (size_t c = 0; c < channelNames.size(); ++c) row.push_back(static_cast<double>((e * 37 + c * 101) % 1000));
            rows.push_back(std::move(row));
        }
        const auto path = scratch_.write(name, SyntheticFCSWriter::scenarioFile(channels, rows));
        NativeFcsStore::shared()->registerFile(name, path, std::nullopt);
        gSampleNames->push_back(name);
        gRegisteredSamples->insert(name);
    }
    void addScatterSample(const std::string& name) { addSample(name, {"FSC-A", "SSC-A", "CD3", "CD4"}); }

    static FileWs& fileWs(const std::string& name) { return shell_test::flowFileOf(name); }
    static void addGate(const std::string& sample, GateObj g) { shell_test::addGateTo(sample, std::move(g)); }

    platform::HeadlessDriver driver_;
    testsupport::ScratchDir scratch_{"graphpanels"};
};

}  // namespace panel_test
