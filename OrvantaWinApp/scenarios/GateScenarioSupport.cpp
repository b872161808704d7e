/*
 * Turns live state into values and text that gate scenarios can act on or print: it writes
 * samples, adds gates and opens panels, then looks things up in the shared globals for the
 * workspace, panels, plot cache and undo ledger. Lookups report absence as null, an empty optional
 * or "nil" instead of ending the run, so a scenario can print the result first. Pointers handed
 * out refer to the live objects, not to copies. A new panel is read back only after the chrome has
 * been rebuilt.
 */
#include "OrvantaWinApp/scenarios/GateScenarioSupport.h"

#include <cstdio>

#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "base/Overload.h"

std::vector<std::string> gateScenarioSamplesWin(const ScenarioRun& run, const std::string& folder) {
    // The at(2) below is there for its range check alone, so callers may use the first three ids
    // freely.
    std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / folder).string());
    (void)names.at(2);
    return names;
}

std::string addScopedRectGateWin(const std::string& sample, int64_t xChan, int64_t yChan, double lo, double hi,
                                 double ylo, double yhi, const std::optional<std::string>& parent,
                                 const std::string& name) {
    return addRectGateWin(sample, xChan, yChan, false, lo, hi, ylo, yhi, parent, name, true, true, true);
}

GraphPanelState openNewGraphPanelWin(const std::string& sample, const std::optional<std::string>& popId) {
    openGraphPanelWin(sample, popId);
    buildChrome(false);
    if (gGraphPanels->empty()) failAndExitWin("UITEST FAIL: no panel");
    return gGraphPanels->back();
}

std::pair<int32_t, int32_t> panelClientPointWin(const GraphPanelState& panel, float lx, float ly) {
    // The sum is truncated once, at the end: 10.5 + 20.5 + 5 gives 36, whereas truncating each
    // part first would give 35.
    const float x = gChrome->deskX + panel.x + lx;
    const float y = gChrome->deskY + panel.y + kGraphPanelHeaderPx + ly;
    return {truncateToInt32Win(x), truncateToInt32Win(y)};
}

std::optional<GateHandleWin> findGateHandleByName(const std::vector<GateHandleWin>& handles, std::string_view name) {
    for (const GateHandleWin& handle : handles)
        if (handle.part == name) return handle;
    return std::nullopt;
}

int64_t workspaceUndoStepsWin() { return gWsUndoLedger->gateUndoCount() + gWsUndoLedger->fileUndoCount(); }

const PanelPlotCacheEntry* panelPlotEntryWin(int64_t panelId) {
    const PanelPlotCache& cache = gPanelPlotCache;
    // find adds nothing to the cache, so asking about an unknown panel leaves it unchanged. The
    // returned pointer is good only while that entry stays in the cache.
    const auto entry = cache.find(panelId);
    return entry == cache.end() ? nullptr : &entry->second;
}

std::optional<int64_t> panelPointCountWin(int64_t panelId) {
    const PanelPlotCacheEntry* entry = panelPlotEntryWin(panelId);
    // Keeps "no cached plot" apart from a cached plot that holds 0 points.
    if (!entry) return std::nullopt;
    return entry->data.pointCount;
}

std::optional<WinTileLabels> panelLabelsWin(int64_t panelId) {
    const PanelPlotCacheEntry* entry = panelPlotEntryWin(panelId);
    // The labels are optional themselves, so none can mean either no cached plot or a plot without
    // labels.
    return entry ? entry->labels : std::nullopt;
}

std::string selectedGateTextWin(int64_t panelId) {
    const GraphPanelState* panel = findGraphPanelWin(panelId);
    return panel && panel->selectedGateId ? *panel->selectedGateId : std::string("nil");
}

GateObj* findChildGateOf(const std::string& sample, const std::string& parentId) {
    std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) return nullptr;
    const auto file = flow->files.find(sample);
    if (file == flow->files.end()) return nullptr;
    // Bound by reference because the address is returned: the caller gets the stored gate, and
    // writing through it changes the workspace.
    for (auto& [id, gate] : file->second.gates)
        if (gate.parentId == parentId) return &gate;
    return nullptr;
}

std::string windowHandleTextWin(HWND hwnd) {
    if (!hwnd) return "nil";
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(hwnd));
    return std::string("Optional(") + text + ")";
}

void resetLayoutFieldSyncCacheWin() { gLayoutFieldPlacements.clear(); }

std::string deleteKeyTargetTextWin(const DeleteKeyTargetWin& target) {
    // Each alternative has its own lambda, so a new kind of target fails to compile here until it
    // gets a text. The lambdas must all return std::string, hence the wrapped literals.
    return std::visit(
        base::Overload{[](const DeleteKeyTargetWin::GateInPlot& g) {
                           return "gateInPlot(fileId: \"" + g.fileId + "\", gateId: \"" + g.gateId + "\")";
                       },
                       [](const DeleteKeyTargetWin::TreeSelection&) { return std::string("treeSelection"); },
                       [](const DeleteKeyTargetWin::None&) { return std::string("none"); }},
        target.target);
}

std::string optionalNumberTextWin(const std::optional<double>& v) {
    return v ? "Optional(" + scenarioValue(*v) + ")" : std::string("nil");
}

std::string optionalNumberTextWin(const std::optional<int64_t>& v) {
    return v ? "Optional(" + std::to_string(*v) + ")" : std::string("nil");
}
