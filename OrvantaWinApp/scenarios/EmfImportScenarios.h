#pragma once
// Metafiles recorded in memory and imported onto the layout page.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioEmfTextAlignWin(const ScenarioRun& run);
void scenarioEmfStockFontWin(const ScenarioRun& run);
void scenarioEmfPenDashWin(const ScenarioRun& run);
void scenarioEmfSrcCropWin(const ScenarioRun& run);
void scenarioEmfDibFormatsWin(const ScenarioRun& run);
