#pragma once
// Metafiles recorded in memory and imported onto the layout page.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioEmfTextAlignWin(const ScenarioRun& run);
void scenarioEmfStockFontWin(const ScenarioRun& run);
void scenarioEmfPenDashWin(const ScenarioRun& run);
void scenarioEmfSrcCropWin(const ScenarioRun& run);
void scenarioEmfDibFormatsWin(const ScenarioRun& run);
// A metafile file named on the command line, and the dual gradient fixture.
void scenarioEmfFromFileWin(const ScenarioRun& run);
void scenarioEmfplusGradientRegressionWin(const ScenarioRun& run);
