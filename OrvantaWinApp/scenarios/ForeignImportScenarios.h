#pragma once
// Scenarios that bring foreign content onto the layout page: SVG text and
// SVG on the clipboard, PNG files with and without a resolution. UI thread.

struct ScenarioRun;

void scenarioSvgImportWin(const ScenarioRun& run);
void scenarioImageImportWin(const ScenarioRun& run);
