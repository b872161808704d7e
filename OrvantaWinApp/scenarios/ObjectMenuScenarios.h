#pragma once
// Scenario runs over the layout objects' context menu and the adjust panels
// it opens.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioObjectCtxMenuWin(const ScenarioRun& run);
void scenarioObjectCtxMenuEntriesWin(const ScenarioRun& run);
void scenarioAdjustPanelLiveWin(const ScenarioRun& run);
