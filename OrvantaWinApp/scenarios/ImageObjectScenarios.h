#pragma once
// Scenarios of the layout page's raster image object: resizing with and
// without a locked resolution, the image resolution field, and crop mode.
// UI thread.

struct ScenarioRun;

void scenarioImageDpiLockWin(const ScenarioRun& run);
void scenarioImageDpiFieldWin(const ScenarioRun& run);
void scenarioCropWin(const ScenarioRun& run);
