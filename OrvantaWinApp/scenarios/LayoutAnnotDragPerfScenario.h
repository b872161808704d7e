#pragma once
// Drag and rotation costs on a page of 3000 objects: where a redraw spends
// its time, a one-object drag against an item-only drag, and how much the
// active layer saves when one object or a group of 200 moves. Figures and
// observations only; the run fails on missing set-up alone.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioLayoutAnnotDragPerfWin(const ScenarioRun& run);
