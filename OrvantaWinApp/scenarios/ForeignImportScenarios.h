#pragma once
// Scenarios that bring foreign content onto the layout page: SVG text and
// SVG on the clipboard, PNG files with and without a resolution, and text
// recognised in an image laid over it as text objects. UI thread.

struct ScenarioRun;

void scenarioSvgImportWin(const ScenarioRun& run);
void scenarioImageImportWin(const ScenarioRun& run);
void scenarioOcrSelectedImageWin(const ScenarioRun& run);
