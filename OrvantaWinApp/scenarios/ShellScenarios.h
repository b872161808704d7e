#pragma once
// Scenarios over the workspace shell: a graph panel's axis menus and gear
// popups, sample names without their extension, real workspaces loaded the
// asynchronous way, batch layouts from a named template. UI thread.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

// The axis pills of a graph panel, their channel and scale commands, the
// log and biexponential gear sliders.
void scenarioAxisMenuWin(const ScenarioRun& run);

// Sample names shown without ".fcs"; a long name shortened in the
// compensation toolbar only.
void scenarioFileExtHiddenWin(const ScenarioRun& run);
void scenarioCompFilenameTruncateWin(const ScenarioRun& run);
