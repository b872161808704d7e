/*
 * Declares the plot settings scenario entry points, which share one signature: a read-only
 * ScenarioRun in and no return value, so a caller can start them alike.
 */
#pragma once
// Scenario runs over the layout window's plot settings panel.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioPlotSettingsWin(const ScenarioRun& run);
void scenarioPlotSettingsDensityContourWin(const ScenarioRun& run);
void scenarioPlotSettingsDropdownFieldsWin(const ScenarioRun& run);
void scenarioPlotSettingsGhostFileReproWin(const ScenarioRun& run);
void scenarioGhostItemRightClickReproWin(const ScenarioRun& run);
void scenarioPlotSettingsStaleFileidReproWin(const ScenarioRun& run);
