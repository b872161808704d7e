#pragma once
// Scenarios of the layout toolbar's preset choices: the line dash, every
// deferred preset menu, the preview popup, retyping a line or arrow in place,
// and copying a plot's display format. UI thread.

struct ScenarioRun;

void scenarioLineDashWin(const ScenarioRun& run);
void scenarioPresetMenuDispatchWin(const ScenarioRun& run);
void scenarioPreviewPopupWin(const ScenarioRun& run);
void scenarioRetypeLineArrowWin(const ScenarioRun& run);
void scenarioPlotFormatCopyPasteWin(const ScenarioRun& run);
