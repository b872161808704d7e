#pragma once
// Import regressions: PDF files with a JPEG picture and with a diagonal arrow,
// two Illustrator files, and a presentation metafile whose gradient object
// must reopen the colour picker on its gradient tab. Each takes the fixture's
// path as its first argument.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioPdfJpegImageRegressionWin(const ScenarioRun& run);
void scenarioPdfDiagonalArrowRegressionWin(const ScenarioRun& run);
void scenarioAiImportRegressionWin(const ScenarioRun& run);
void scenarioAiHolesRegressionWin(const ScenarioRun& run);
void scenarioColorPickerPptxGradientReopenWin(const ScenarioRun& run);
