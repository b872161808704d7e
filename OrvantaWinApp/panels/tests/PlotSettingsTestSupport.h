#pragma once
// Shared by the plot settings panel tests: the software render device, a
// 1000 × 700 layout window at zoom 1 whose procedure routes presses, drags,
// menu commands and control notifications to the panels (a press no panel
// takes counts as one on the page), and a page of three plot items over two
// samples whose channel lists the FCS store already holds, and a rectangle.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/panels/PlotSettingsEdits.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/panels/tests/PanelHostTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "renderer/PlotSettingsPanel.h"

namespace plot_settings_test {

inline int& pagePresses() { return panelhost_test::host().pagePresses; }

inline FCSChannel channel(int64_t idx, const std::string& name) { return FCSChannel(idx, name, "", 32, 262144); }

// A plot item of a sample with no display settings of its own.
inline PlotItem plotOf(const std::string& id, const std::string& sample, double x, double y) {
    PlotItem p = layoutdoc_test::item(id, x, y, 200, 180);
    p.fileId = sample;
    p.statNumOnly.reset();
    return p;
}

class PlotSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(shell_test::startSoftwareBackend()) << "the software render device";
        NativeFcsStore::shared()->resetForTesting();
        // s2 lists the channels in another order and keeps no CD4.
        NativeFcsStore::shared()->cacheMeta("s1", {channel(0, "FSC-A"), channel(1, "SSC-A"), channel(2, "CD4")}, 100);
        NativeFcsStore::shared()->cacheMeta("s2", {channel(0, "SSC-A"), channel(1, "CD8"), channel(2, "FSC-A")}, 100);
        gSystemDpi = 96;
        layout = panelhost_test::createHostWindow(
            u"PlotSettingsLayout",
            {panelhost_test::panel(plotSettingsLButtonDownWin, plotSettingsMouseMoveWin, plotSettingsLButtonUpWin)},
            1000, 700, [](HWND, UINT m, WPARAM w, LPARAM l, LRESULT&) {
                if (m != WM_COMMAND) return false;
                if (l) plotSettingsFieldCommandWin(reinterpret_cast<HWND>(l), HIWORD(w));
                else plotSettingsMenuCommandWin(LOWORD(w));
                return true;
            });
        gLayoutFit = 1.0f;
        gLayoutOffX = 0;
        gLayoutOffY = 0;
        doc = std::make_shared<LayoutDoc>(
            std::vector<Layout>{layoutdoc_test::page(
                {layoutdoc_test::rect("a1", 500, 500, 20, 20)},
                {plotOf("p1", "s1", 20, 20), plotOf("p2", "s1", 240, 20), plotOf("p3", "s2", 20, 220)})},
            0);
        gLayoutDoc = doc;
    }
    void TearDown() override {
        NativeFcsStore::shared()->resetForTesting();
        shell_test::stopSoftwareBackend();
        gSystemDpi = 96;
    }

    static const PlotSettingsPanelState& panel(size_t i) { return (*gPlotSettingsPanels)[i]; }
    static std::optional<PlotItem> itemOf(const std::string& id) { return gLayoutDoc.get()->plotItem(id); }
    static void setItem(const std::string& id, const std::function<void(PlotItem&)>& change) {
        gLayoutDoc.get()->updateItems({id}, change);
    }
    // The panel as the host lays it out, without an atlas.
    static PlotSettingsPanel built(const PlotSettingsPanelState& p) {
        const auto ctx = makePlotSettingsFieldContextWin(p.id, p.itemIds);
        return ctx ? buildPlotSettingsPanel(p, ctx->context, nullptr, 96) : buildPlotSettingsPanelHeader(p, nullptr, 96);
    }
    static std::optional<UIHit> findHit(const PlotSettingsPanelState& p, const std::string& id) {
        for (const UIHit& h : built(p).hits)
            if (h.id == id) return h;
        return std::nullopt;
    }
    static UIHit hitOf(const PlotSettingsPanelState& p, const std::string& id) {
        const std::optional<UIHit> h = findHit(p, id);
        if (!h) ADD_FAILURE() << "no hit " << id;
        return h.value_or(UIHit{});
    }
    // The client point at fraction (fx, fy) of a hit of panel i.
    static POINT at(size_t i, const std::string& id, float fx = 0.5f, float fy = 0.5f) {
        const UIHit h = hitOf(panel(i), id);
        return POINT{static_cast<LONG>(panel(i).x + h.x + h.w * fx), static_cast<LONG>(panel(i).y + h.y + h.h * fy)};
    }
    void click(POINT p) {
        driver.click(layout, p.x, p.y);
        driver.pumpUntilIdle();
    }
    static HWND editOf(int64_t id) {
        const auto it = gPlotSettingsEditHwnd->find(id);
        return it == gPlotSettingsEditHwnd->end() ? nullptr : it->second;
    }
    static std::string textOf(HWND h) {
        char16_t buffer[256] = {};
        const int n = GetWindowTextW(h, buffer, 256);
        return base::utf16ToUtf8(std::u16string_view(buffer, static_cast<size_t>(std::max(n, 0))));
    }
    static RECT rectOf(HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        return r;
    }

    platform::HeadlessDriver driver;
    HWND layout = nullptr;
    std::shared_ptr<LayoutDoc> doc;
};

}  // namespace plot_settings_test
