#pragma once
// Scenarios of the layout window's own state: start-up size and zoom, where
// the plot settings panel opens, stacking order, the selection overlay across
// tab switches and loads; drag feedback and object transforms; the view
// area's clipping, scrollbars, off-page content, tab wrapping and tooltips;
// the menu bar and the About box.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioStartupWindowSizeDefaultWin(const ScenarioRun& run);
void scenarioPlotSettingsPositionBesidePlotWin(const ScenarioRun& run);
void scenarioPlotZorderBringToFrontWin(const ScenarioRun& run);
void scenarioLayoutSwitchSelOverlayClearsWin(const ScenarioRun& run);
void scenarioFmt8SelectionResetOnLoadWin(const ScenarioRun& run);
void scenarioClickSelectRealTest11Win(const ScenarioRun& run);
void scenarioClickSelectGatehitCacheMissWin(const ScenarioRun& run);

void scenarioMoveDistHudWin(const ScenarioRun& run);
void scenarioLiveSizeFieldsDragWin(const ScenarioRun& run);
void scenarioFlipObjectsWin(const ScenarioRun& run);
void scenarioLineRotationWin(const ScenarioRun& run);

void scenarioOffPaperVisibilityWin(const ScenarioRun& run);
void scenarioLayoutTabWrapWin(const ScenarioRun& run);
void scenarioTooltipLayoutWin(const ScenarioRun& run);
void scenarioLayoutScrollbarWin(const ScenarioRun& run);
void scenarioFileListToggleWin(const ScenarioRun& run);
void scenarioBatchExportDialogVisualWin(const ScenarioRun& run);
void scenarioAboutDialogWin(const ScenarioRun& run);

void scenarioSingleWindowToggleWin(const ScenarioRun& run);
void scenarioLayoutZoomDeskClipWin(const ScenarioRun& run);

void scenarioMenuBarDispatchWin(const ScenarioRun& run);
