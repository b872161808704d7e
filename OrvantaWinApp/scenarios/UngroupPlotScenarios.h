#pragma once
// Scenario runs over the ungroup command on layout plot items.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioUngroupPlotWin(const ScenarioRun& run);
void scenarioHistUngroupVectorizeWin(const ScenarioRun& run);
