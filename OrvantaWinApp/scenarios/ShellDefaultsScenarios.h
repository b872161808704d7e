#pragma once
// Scenarios of the shell's small decisions a user meets without clicking: the
// layout window's hover cursor and the save dialog's proposed name and folder.
// UI thread.

struct ScenarioRun;

void scenarioHoverCursorTestWin(const ScenarioRun& run);
void scenarioSaveDialogDefaultsWin(const ScenarioRun& run);
