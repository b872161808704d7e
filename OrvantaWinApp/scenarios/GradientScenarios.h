#pragma once
// Scenario runs over the colour picker's gradient tab.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioColorPickerGradientReopenWin(const ScenarioRun& run);
void scenarioColorPickerGradientRecentsWin(const ScenarioRun& run);
void scenarioGradientStopDragWin(const ScenarioRun& run);
