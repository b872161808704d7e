#pragma once
// Scenario runs over the layout toolbar's native edit fields.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioFieldClickFocusWin(const ScenarioRun& run);
void scenarioFieldValueLiveDisplayWin(const ScenarioRun& run);
