#pragma once
// Letting the message queue run while a scenario waits for background
// results, files handed to a window as if dropped on it, and layout design
// points in the layout window's client pixels. Waits measure real time (the
// headless clock moves only when something sleeps on it), so a result that
// never comes ends the wait at its deadline. UI thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/PlotItem.h"
#include "platform/Win32.h"

// Takes and dispatches every queued message until none is left; the count.
int64_t pumpQueuedMessagesWin();
// Pumps for that many seconds of real time, 5 ms between rounds.
void pumpMessagesForWin(double seconds);

struct GateTreeWait {
    bool ready = false;
    int64_t pumped = 0;  // messages dispatched while waiting
};
// Until the gate tree has a row for every sample, or the time is up.
GateTreeWait waitForGateTreeRowsWin(double timeoutSeconds);
// Until every item has a cached plot (an item without id under ""), or the
// time is up; true at once for no items.
bool waitForItemPlotsWin(const std::vector<PlotItem>& items, double timeoutSeconds);

struct PumpWait {
    bool held = false;   // the condition held before the deadline
    int64_t pumped = 0;  // messages dispatched while waiting
};
// Checks the condition, and while it does not hold dispatches every queued
// message and pauses 5 ms, until it holds or the time is up.
PumpWait pumpUntilWin(const std::function<bool()>& condition, double timeoutSeconds);

// Waits for one background result each, with pumpUntilWin: the compensation
// editor's reference data, statistics rows, an OCR result applied after the
// count given, layout tiles (any, or four), four registered samples, gate
// tree rows with a gate among them.
PumpWait waitForCompDataLoadedWin(double timeoutSeconds);
PumpWait waitForStatsRowsWin(double timeoutSeconds);
PumpWait waitForOcrResultsAppliedWin(int64_t countBefore, double timeoutSeconds);
PumpWait waitForLayoutTilesWin(double timeoutSeconds);
PumpWait waitForFourLayoutTilesWin(double timeoutSeconds);
PumpWait waitForFourRegisteredSamplesWin(double timeoutSeconds);
PumpWait waitForGateRowsWin(size_t rows, double timeoutSeconds);
// Whether the gate tree has at least that many rows, one of them a gate's.
bool gateTreeHasGateRowWin(size_t rows);
// Until the gate tree has that many rows; only whether it got them.
bool waitForGateTreeRowCountWin(size_t rows, double timeoutSeconds);
// Pumps until the time is up; never held.
PumpWait pumpForDurationWin(double seconds);

// Whether the plot cache holds the item (an item without id under "").
bool hasItemPlotCacheEntryWin(const std::optional<std::string>& itemId);
// A copy of the item's cached plot, or nothing.
std::optional<ItemPlot> itemPlotCacheEntryWin(const std::string& itemId);
// Until the plot cache holds the item, or the graph panel's plot cache the
// panel.
PumpWait pumpUntilItemPlotCachedWin(const std::string& itemId, double timeoutSeconds);
PumpWait pumpUntilPanelPlotCachedWin(int64_t panelId, double timeoutSeconds);
// Until there is a layout tile for every plot item of the document's active
// layout.
PumpWait pumpUntilLayoutTilesReadyWin(const LayoutDoc& doc, double timeoutSeconds);
// Whether that document is the current one and the first gate tree row of
// the gate has its share of the parent, which only the finished background
// count fills in.
bool gatePctReadyWin(int64_t documentId, const std::string& gateId);
PumpWait pumpUntilGatePctReadyWin(int64_t documentId, const std::string& gateId, double timeoutSeconds);

// A double truncated toward zero to 32 bits: NaN gives 0, values beyond the
// range the nearest end.
int32_t truncateToInt32Win(double v);
// Design pixels to client pixels of the layout window, truncated toward zero.
std::pair<int32_t, int32_t> designToLayoutClientWin(float x, float y);
std::pair<float, float> designToLayoutClientFloatWin(double x, double y);

// The windows scenarios make beside the runner's own: top-level workspace,
// layout and compensation windows at the shell's first sizes, and a layout
// window embedded over the desk of a given frame.
enum class ScenarioWindowShapeWin { workspace, layout, compensation, embeddedLayout };
// A window of the class in that shape, not shown; null when it cannot be
// made. The parent counts only for the embedded shape.
HWND createScenarioWindowWin(ScenarioWindowShapeWin shape, const char16_t* className, const char16_t* title,
                             HWND parent = nullptr);

// WM_DROPFILES sent to the window with the paths (its procedure frees the
// block); nothing is sent when the block cannot be made.
void sendDroppedFilesWin(HWND hwnd, const std::vector<std::string>& paths);
