#pragma once
// Shared by the tests of the layout plot renders: the software render device,
// a headless window system with a layout window that counts the tile
// messages it receives, a render queue of the test's own, the program's FCS
// store emptied, and a sample file in a scratch folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/Dispatch.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace layout_tile_test {

inline int& tileMessages() {
    static int n = 0;
    return n;
}

inline LRESULT countingLayoutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMsgLayoutTileResult) {
        ++tileMessages();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Event i of a sample: FSC-A = 10 + 45 i, SSC-A = 5 + 30 i.
inline std::string sampleBytes(int events) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < events; ++i) rows.push_back({10.0 + 45 * i, 5.0 + 30 * i});
    return SyntheticFCSWriter::scenarioFile({{"FSC-A", 1024}, {"SSC-A", 1024}}, rows);
}

// A dot plot item of a sample.
inline PlotItem plotOf(const std::string& id, const std::string& file, double x, double y) {
    PlotItem p = layoutdoc_test::item(id, x, y, 200, 180);
    p._fname = file;
    p.xChan = 0;
    p.yChan = 1;
    p.graphType = "dot";
    return p;
}

class LayoutTileTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;
    testsupport::ScratchDir dir{"layouttiles"};
    HWND window = nullptr;

    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        NativeFcsStore::shared()->resetForTesting();
        gLayoutPlotRenderQueue = base::OperationQueue::make("layout-plot-render", 3);
        tileMessages() = 0;
        WNDCLASSW wc{};
        wc.lpfnWndProc = countingLayoutProc;
        wc.lpszClassName = u"TileTestLayout";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, u"TileTestLayout", u"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                                 nullptr, nullptr);
        gLayoutHwnd = window;
        ValidateRect(window, nullptr);
    }
    void TearDown() override {
        gLayoutPlotRenderQueue->waitUntilAllDone();
        driver.pumpUntilIdle();
        gHeadlessMode = false;
        gLayoutPlotRenderQueue = nullptr;
        NativeFcsStore::shared()->resetForTesting();
        shell_test::WithSoftwareBackend::TearDown();
    }

    // An empty workspace whose sample folder is the scratch folder, which
    // holds a.fcs with 20 events.
    void useSampleFolder() {
        gFlowWs = FlowWorkspace{};
        gFcsFolder = dir.path().string();
        dir.write("a.fcs", sampleBytes(20));
    }

    bool windowInvalidated() const {
        RECT r{};
        return GetUpdateRect(window, &r, FALSE) != 0;
    }

    // A page of the plot items as the layout document, indexed for the
    // visible-item query.
    std::shared_ptr<LayoutDoc> openPlots(std::vector<PlotItem> items) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page({}, items)}, 0);
        gLayoutDoc = doc;
        gPlotViewportIndex->rebuild(items);
        return doc;
    }
};

}  // namespace layout_tile_test
