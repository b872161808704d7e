#pragma once
// The scenarios of layout export and printing: PowerPoint packages and
// their DrawingML, PDF files, the stepwise batch export, printing to PDF and
// the toolbar's print buttons.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioPptxExportWin(const ScenarioRun& run);
void scenarioPptxExportOptionsWin(const ScenarioRun& run);
void scenarioPptxExportArrowheadsWin(const ScenarioRun& run);
void scenarioPptxExportGlossWin(const ScenarioRun& run);
void scenarioPptxExportCjkWin(const ScenarioRun& run);
void scenarioPptxExportGroupWin(const ScenarioRun& run);
void scenarioPptxExportImageWin(const ScenarioRun& run);
void scenarioPdfExportWin(const ScenarioRun& run);
void scenarioUnderlineStylesWin(const ScenarioRun& run);
void scenarioPdfExportImageWin(const ScenarioRun& run);
void scenarioGradientPdfExportWin(const ScenarioRun& run);
void scenarioBatchExportDialogWin(const ScenarioRun& run);
void scenarioPrintExportWin(const ScenarioRun& run);
void scenarioLayoutPrintButtonsWin(const ScenarioRun& run);
