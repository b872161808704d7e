#pragma once
// Workspaces read from files the command line names, and background results
// delivered through the message loop instead of on the spot. UI thread.

#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "VeziDova/model/PlotItem.h"

// While it lives, background builds publish their results the real way
// (worker, window message, message loop); the wait-for-workers mode is back
// on when it goes, also when the scenario ends early.
struct AsyncPublicationWin {
    AsyncPublicationWin();
    ~AsyncPublicationWin();
    AsyncPublicationWin(const AsyncPublicationWin&) = delete;
    AsyncPublicationWin& operator=(const AsyncPublicationWin&) = delete;
};

// "xChan=0 yChan=1 graphType=pseudo popId=nil" (−1, "?" and "nil" for unset).
std::string plotItemSummaryWin(const PlotItem& item);

// Requests a render of every item and waits (60 s) until all are in the plot
// cache; whether all arrived and the messages pumped meanwhile.
PumpWait renderAllItemsAndWaitWin(const std::vector<PlotItem>& items);
// The same from reset stage timers, then the three PERF lines of the render.
PumpWait forceRenderItemsAndReportWin(const std::string& name, const std::vector<PlotItem>& items);
void printItemRenderPerfWin(const std::string& name, double elapsed, const std::vector<PlotItem>& items);

void scenarioAsyncPublishRealPathWin(const ScenarioRun& run);
void scenarioRiduPatchFoldersAndResaveWin(const ScenarioRun& run);
void scenarioFcsfolderMultifolderRoundtripWin(const ScenarioRun& run);
void scenarioRiduLoadRealAsyncWin(const ScenarioRun& run);
void scenarioRiduDumpLayoutByNameWin(const ScenarioRun& run);
void scenarioBatchReportTestWin(const ScenarioRun& run);
