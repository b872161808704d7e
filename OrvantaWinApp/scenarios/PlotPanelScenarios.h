#pragma once
// Scenario runs over layout plot items and floating graph panels.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioPlotLabelClickClearsObjectSelectionWin(const ScenarioRun& run);
void scenarioPlotLabelShiftClickAddsTileToSelectionWin(const ScenarioRun& run);
void scenarioPlot2SeriesFileRefreshWin(const ScenarioRun& run);
void scenarioGraphpanelHistYcountLabelWin(const ScenarioRun& run);
void scenarioGraphPanelClickToFrontWin(const ScenarioRun& run);
