// A graph panel's axis pills: the channel and scale menus they open and the
// gear popups of the log and biexponential scales.

#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/AxisGearPopups.h"
#include "OrvantaWinApp/graphpanels/GraphPanelMenus.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ShellScenarios.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/fcs/NativeFcsStore.h"

namespace {

// Commands of the channel menu (5900 + channel) and the scale menu.
constexpr int64_t kAxisChanCommand = 5900;
constexpr int64_t kAxisScaleLog = 6001;
constexpr int64_t kAxisScaleBiex = 6002;

const GraphPanelState& panelOrFail(int64_t id) {
    const GraphPanelState* panel = findGraphPanelWin(id);
    if (!panel) failAndExitWin("UITEST FAIL: no panel");
    return *panel;
}

// Optional(["max": 1.0, "min": 2.0]) or nil: a channel's parameters by name.
std::string paramsText(const AxisParamMap& params, const std::string& channel) {
    const auto it = params.find(channel);
    if (it == params.end()) return "nil";
    std::string out = "Optional([";
    for (const auto& [key, value] : it->second) {
        if (out.back() != '[') out += ", ";
        out += "\"" + key + "\": " + scenarioValue(value);
    }
    return out + "])";
}

const FlowWorkspace& flowWorkspace() {
    static const FlowWorkspace empty;
    const std::optional<FlowWorkspace>& ws = gFlowWs;
    return ws ? *ws : empty;
}

std::optional<AxisGearPanelState> firstGearPanel() {
    const std::vector<AxisGearPanelState>& gears = gAxisGearPanels;
    if (gears.empty()) return std::nullopt;
    return gears.front();
}

}  // namespace

void scenarioAxisMenuWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT axis_menu: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    if (names.empty()) failAndExitWin("UITEST FAIL: axis_menu no fixture samples");
    openGraphPanelWin(names[0], std::nullopt);
    buildChrome(false);
    if (gGraphPanels->empty()) failAndExitWin("UITEST FAIL: no panel");
    const int64_t panelId = gGraphPanels->front().id;

    const std::vector<UIHit> hits = renderGraphPanelChromeWin(panelOrFail(panelId)).hits;
    for (const char* id : {"axischanx", "axistransx", "axischany"})
        if (!findHitById(hits, id)) failAndExitWin(std::string("UITEST FAIL: no ") + id + " hit");
    printScenarioLineWin(p + "chan/trans pill hits present=true (expect true)");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_axis_pills", 1400, 900);

    std::vector<std::string> chanNames;
    for (const FCSChannel& c : NativeFcsStore::shared()->channels(names[0]).value_or(std::vector<FCSChannel>{}))
        chanNames.push_back(c.name);
    if (chanNames.size() < 3) failAndExitWin("UITEST FAIL: axis_menu fixture sample has fewer than 3 channels");
    gPendingAxisChanMenu = PendingAxisChanMenuWin{panelId, true, chanNames};
    setGraphPanelAxisChannelWin(kAxisChanCommand + 2);
    printScenarioLineWin(p + "after channel select xChan=" + std::to_string(panelOrFail(panelId).xChan) +
                         " (expect 2)");

    const std::string channel = chanNames[2];
    gPendingAxisKindMenu = PendingAxisKindMenuWin{panelId, true, channel};
    setGraphPanelAxisScaleWin(kAxisScaleLog);
    const auto& trans = flowWorkspace().axisTrans;
    const auto transIt = trans.find(channel);
    printScenarioLineWin(p + "after transform select axisTrans[" + channel + "]=" +
                         optionalTextWin(transIt == trans.end() ? std::nullopt
                                                                : std::optional<std::string>(transIt->second)) +
                         " (expect log)");

    gPendingAxisChanMenu = PendingAxisChanMenuWin{panelId, false, chanNames};
    setGraphPanelAxisChannelWin(kAxisChanCommand + 1);
    const std::optional<int64_t> yChan = panelOrFail(panelId).yChan;
    printScenarioLineWin(p + "after Y channel select yChan=" +
                         (yChan ? "Optional(" + std::to_string(*yChan) + ")" : std::string("nil")) + " (expect 1)");

    // The x axis's gear: two sliders moved, the channel's stored parameters
    // reported, the workspace dumped with the popup open, the popup closed.
    struct Slider {
        const char* key;
        float fraction;
    };
    const auto gearStep = [&](const char* missing, Slider a, Slider b, const std::string& what,
                              AxisParamMap FlowWorkspace::*params, const char* expect, const char* dump) {
        openAxisGearPopupWin(panelOrFail(panelId), true);
        const std::optional<AxisGearPanelState> gear = firstGearPanel();
        if (!gear) failAndExitWin(missing);
        applyAxisGearValueWin(*gear, a.key, a.fraction);
        applyAxisGearValueWin(*gear, b.key, b.fraction);
        printScenarioLineWin(p + what + "[" + channel + "]=" + paramsText(flowWorkspace().*params, channel) + " (expect " + expect +
                             ")");
        buildChrome(false);
        dumpWorkspaceChromeRGBAWin(run.outDir, dump, 1400, 900);
        closeAxisGearPanelWin(gear->id);
    };
    gearStep("UITEST FAIL: no gear panel", {"logMin", 0.3f}, {"logMax", 0.9f}, "after Log詳細設定 logParams",
             &FlowWorkspace::logParams, "min/maxとも1より大きい正の値", "01_log_gear_panel");

    gPendingAxisKindMenu = PendingAxisKindMenuWin{panelId, true, channel};
    setGraphPanelAxisScaleWin(kAxisScaleBiex);
    gearStep("UITEST FAIL: no biex gear panel", {"fjWidth", 0.7f}, {"fjNeg", 0.2f}, "after Biex詳細設定 biexParams",
             &FlowWorkspace::biexParams, "fjWidth/fjNegとも既定値から変化", "02_biex_gear_panel");
}
