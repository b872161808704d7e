#pragma once
// What the gate editing scenarios share: the fixture samples they start
// from, the graph panel they open on a sample and find again by its id,
// panel-local points sent to the workspace canvas, the handles of a gate
// drawn on a panel, and the counts they read back (undo steps, the points
// of a panel's cached plot, its gate labels). Current document, UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvantaWinApp/graphpanels/GateEditDrags.h"
#include "OrvantaWinApp/graphpanels/LayoutPlotDrops.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/startup/DocumentState.h"

// The fixture samples written into outDir joined with the folder name.
// Traps (std::out_of_range) when fewer than three ids come back.
std::vector<std::string> gateScenarioSamplesWin(const ScenarioRun& run, const std::string& folder);

// A rectangle gate made with every switch on (scoped to the active group,
// applied to its samples with the refresh, one undo step); its id.
std::string addScopedRectGateWin(const std::string& sample, int64_t xChan, int64_t yChan, double lo, double hi,
                                 double ylo, double yhi, const std::optional<std::string>& parent,
                                 const std::string& name);

// Opens a panel on the sample (and population), rebuilds the chrome and
// returns the new panel, the last of the list; ends the run with
// "UITEST FAIL: no panel" when there is none.
GraphPanelState openNewGraphPanelWin(const std::string& sample, const std::optional<std::string>& popId);

// A panel-local point of the panel's plot tile on the workspace canvas:
// desk origin + panel origin + the point, 83 more down, in single
// precision, truncated toward zero.
std::pair<int32_t, int32_t> panelClientPointWin(const GraphPanelState& panel, float lx, float ly);

// The first handle with that name of the gate on the panel, or none.
std::optional<GateHandleWin> findGateHandleByName(const std::vector<GateHandleWin>& handles, std::string_view name);

// The number of steps on the workspace undo ledger (gate and file steps).
int64_t workspaceUndoStepsWin();

// The cached plot of the panel, or null.
const PanelPlotCacheEntry* panelPlotEntryWin(int64_t panelId);
// Its point count, none without a cached plot.
std::optional<int64_t> panelPointCountWin(int64_t panelId);
// The glyphs and texts of its gate labels (none without labels).
std::optional<WinTileLabels> panelLabelsWin(int64_t panelId);

// The panel's selected gate, or "nil".
std::string selectedGateTextWin(int64_t panelId);

// The first gate of the sample whose parent is that gate, or null.
GateObj* findChildGateOf(const std::string& sample, const std::string& parentId);

// A window handle as the lines print an optional one: "Optional(0x…)", or
// "nil" for none.
std::string windowHandleTextWin(HWND hwnd);

// Forgets where every layout field control was last put, so that the next
// layout chrome build places and shows them all again.
void resetLayoutFieldSyncCacheWin();

// The delete-key target as the lines describe it:
// gateInPlot(fileId: "A", gateId: "g1"), treeSelection or none.
std::string deleteKeyTargetTextWin(const DeleteKeyTargetWin& target);

// "Optional(" + the number + ")", or "nil".
std::string optionalNumberTextWin(const std::optional<double>& v);
std::string optionalNumberTextWin(const std::optional<int64_t>& v);
