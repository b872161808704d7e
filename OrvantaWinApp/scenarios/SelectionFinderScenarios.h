#pragma once
// Scenarios over a few rectangles on the layout page: the PDF of the
// selection, and the object finder panel driven by clicks. UI thread.

struct ScenarioRun;

void scenarioSelectionPdfExportWin(const ScenarioRun& run);
void scenarioObjectFinderWin(const ScenarioRun& run);
