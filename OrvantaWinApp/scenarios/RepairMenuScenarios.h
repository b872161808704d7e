#pragma once
// The layout's repair menu walked row by row: the image adjust panels driven
// by clicks, the vector repairs called directly, the remaining panels
// opened. UI thread.

struct ScenarioRun;

void scenarioRepairMenuWin(const ScenarioRun& run);
