// The axis settings popup ("gear") of a graph panel: the ranges and scales
// of its slider rows, and where it opens next to the plot.

#include <cmath>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/AxisGearPopups.h"
#include "OrvantaWinApp/graphpanels/GraphPanelMenus.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "renderer/AxisGearPopup.h"

namespace {

AxisGearSliderRow findAxisGearSliderRow(std::string_view kind, double range, std::string_view key) {
    for (const AxisGearSliderRow& row : axisGearSliderRows(kind, range))
        if (row.key == key) return row;
    failAndExitWin("UITEST FAIL: axis_gear_scale_parity no slider row " + std::string(key));
}

}  // namespace

void scenarioAxisGearScaleParityWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT axis_gear_scale_parity: ";
    const AxisGearSliderRow pos = findAxisGearSliderRow("biex", 262144, "fjPos");
    printScenarioLineWin(p + "Positive Decades lo=" + scenarioValue(pos.min) + " hi=" + scenarioValue(pos.max) +
                         " (expect 2.0/7.0)");
    if (pos.min != 2 || pos.max != 7) failAndExitWin("UITEST FAIL: fjPos 範囲が mac と違う");
    const AxisGearSliderRow neg = findAxisGearSliderRow("biex", 262144, "fjNeg");
    printScenarioLineWin(p + "Extra Neg. Decades lo=" + scenarioValue(neg.min) + " hi=" + scenarioValue(neg.max) +
                         " (expect 0.0/2.0)");
    if (neg.min != 0 || neg.max != 2) failAndExitWin("UITEST FAIL: fjNeg 範囲が mac と違う");

    const AxisGearSliderRow width = findAxisGearSliderRow("biex", 262144, "fjWidth");
    const double low = axisGearValueFromFraction(0.0f, width.min, width.max, width.scale);
    const double mid = axisGearValueFromFraction(0.5f, width.min, width.max, width.scale);
    const double high = axisGearValueFromFraction(1.0f, width.min, width.max, width.scale);
    printScenarioLineWin(p + "Width Basis v01=0/0.5/1 → " + scenarioValue(low) + "/" + scenarioValue(mid) + "/" +
                         scenarioValue(high) + " (expect " + scenarioValue(-1.0) + "/" +
                         scenarioValue(-31.622776601683793) + "/" + scenarioValue(-1000.0) + ")");
    if (!(std::fabs(low + 1) < 1e-9) || !(std::fabs(mid + 31.622776601683793) < 1e-6) ||
        !(std::fabs(high + 1000) < 1e-6))
        failAndExitWin("UITEST FAIL: Width Basis の目盛りが mac(-10^t) と違う");
    const float f = axisGearFractionFromValue(mid, width.min, width.max, width.scale);
    printScenarioLineWin(p + "Width Basis 往復 v01=" + scenarioValue(double{f}) + " (expect 0.5)");
    if (!(std::fabs(f - 0.5) < 1e-6)) failAndExitWin("UITEST FAIL: Width Basis の往復が壊れている");

    const double hiSmall = findAxisGearSliderRow("log", 1024, "logMax").max;
    const double hiBig = findAxisGearSliderRow("log", 1048576, "logMax").max;
    const double hiDefault = findAxisGearSliderRow("log", 262144, "logMax").max;
    printScenarioLineWin(p + "Log上限 range=1024 → hi=" + scenarioValue(hiSmall) + " (expect " +
                         scenarioValue(10000.0) + ") / range=1048576 → hi=" + scenarioValue(hiBig) + " (expect " +
                         scenarioValue(1.0e7) + ")");
    if (!(std::fabs(hiSmall - 1e4) < 1) || !(std::fabs(hiBig - 1e7) < 1))
        failAndExitWin("UITEST FAIL: Log 上限が mac の maxExp 式に一致しない");
    printScenarioLineWin(p + "Log上限がレンジで変わる small=" + scenarioValue(hiSmall) + " big=" + scenarioValue(hiBig) +
                         " 既定=" + scenarioValue(hiDefault) + " (expect small<big・固定値でない)");
    if (!(hiSmall < hiBig)) failAndExitWin("UITEST FAIL: Log 上限がレンジに追従していない(従来は 262144 固定)");
    printScenarioLineWin("UITEST PASS: axis_gear_scale_parity");
}

void scenarioAxisGearPanelPositionWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT axis_gear_panel_position: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    if (names.size() < 3) failAndExitWin("UITEST FAIL: axis_gear_panel_position no fixture samples");
    openGraphPanelWin(names[0], std::nullopt);
    buildChrome(false);
    if (gGraphPanels->empty()) failAndExitWin("UITEST FAIL: no panel");
    const int64_t panelId = gGraphPanels->front().id;
    const std::vector<FCSChannel> channels = NativeFcsStore::shared()->channels(names[0]).value_or(
        std::vector<FCSChannel>{});
    std::vector<std::string> chanNames;
    for (const FCSChannel& c : channels) chanNames.push_back(c.name);
    gPendingAxisChanMenu = PendingAxisChanMenuWin{panelId, true, chanNames};
    setGraphPanelAxisChannelWin(5901);
    buildChrome(false);
    const GraphPanelState* found = findGraphPanelWin(panelId);
    if (!found) failAndExitWin("UITEST FAIL: no panel");
    const GraphPanelState panel = *found;

    const std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(panel);
    if (!geometry) failAndExitWin("UITEST FAIL: no gatePanelAxes");
    const CGRect& plot = geometry->plotArea;
    const double left = gChrome->deskX + panel.x + plot.origin.x;
    const double bottom = gChrome->deskY + panel.y + 83 + plot.origin.y + plot.size.height;

    openAxisGearPopupWin(panel, false);
    const std::optional<AxisGearPanelState> yGear = findAxisGearPanelOf(panel, false);
    if (!yGear) failAndExitWin("UITEST FAIL: no Y gear panel");
    printScenarioLineWin(p + "Y歯車パネル x=" + scenarioValue(double{yGear->x}) + "+w=300 <= プロット左端abs=" +
                         scenarioValue(left) + " → " + scenarioValue(left + 1 >= yGear->x + 300) +
                         " (expect true=プロット左側・以前はプロット中央に重なっていた)");
    const double range = channels.size() > 2 ? channels[2].range : 0;
    printScenarioLineWin(p + "Y歯車パネルrange=" + scenarioValue(yGear->range) + " (expect " + scenarioValue(range) +
                         "=CD8-Aの実$PnR、既定262144固定ではない)");
    if (!(std::fabs(yGear->range - range) < 0.01))
        failAndExitWin("UITEST FAIL axis_gear_panel_position: Y歯車パネルrange=" + scenarioValue(yGear->range) +
                       "が実チャンネルレンジ" + scenarioValue(range) + "と不一致");
    closeAxisGearPanelWin(yGear->id);

    openAxisGearPopupWin(panel, true);
    const std::optional<AxisGearPanelState> xGear = findAxisGearPanelOf(panel, true);
    if (!xGear) failAndExitWin("UITEST FAIL: no X gear panel");
    printScenarioLineWin(p + "X歯車パネル y=" + scenarioValue(double{xGear->y}) + " >= プロット下端abs=" +
                         scenarioValue(bottom) + " → " + scenarioValue(xGear->y >= bottom - 1) +
                         " (expect true=プロット下側・以前はプロット上部に重なっていた)");
    closeAxisGearPanelWin(xGear->id);

    openGraphPanelWin(names[1], std::nullopt);
    openGraphPanelWin(names[2], std::nullopt);
    AxisGearPanelState state;
    state.id = -1;
    state.panelId = panelId;
    state.isX = true;
    state.chanName = channels.size() > 1 ? channels[1].name : std::string();
    state.kind = "log";
    state.range = 262144;
    applyAxisGearValueWin(state, "logMin", 0.4f);
    bool allCached = true;
    for (const GraphPanelState& g : gGraphPanels.get()) allCached = allCached && gPanelPlotCache->count(g.id) > 0;
    printScenarioLineWin(p + "スライダー適用後、開いている全" + std::to_string(gGraphPanels->size()) +
                         "パネルのgPanelPlotCacheが揃っている=" + scenarioValue(allCached) + " (expect true)");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_axis_gear_panel_position", 1400, 900);
}
