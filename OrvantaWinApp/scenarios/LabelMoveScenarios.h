#pragma once
// Scenario runs that drag a layout plot item's text labels on their own.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioLayoutLabelMoveWin(const ScenarioRun& run);
void scenarioLayoutStatLabelMoveWin(const ScenarioRun& run);
