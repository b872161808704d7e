#pragma once
// Scenarios of layout editing: rotation, handles and anchors, text boxes'
// handles, the view's zoom, scroll and pan, keyboard shortcuts and click
// selection. Each runs on the UI thread in the runner's window set.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

// Rotation of shapes, groups and multi-selections.
void scenarioRotateShapesWin(const ScenarioRun& run);
void scenarioRotateGroupWin(const ScenarioRun& run);
void scenarioRotateGroupSecondWin(const ScenarioRun& run);
void scenarioRotateUngroupedMultiWin(const ScenarioRun& run);
void scenarioRotateWin(const ScenarioRun& run);
void scenarioRotateLiveFeedbackWin(const ScenarioRun& run);
void scenarioRotateHandleVisibilityWin(const ScenarioRun& run);

// Handles, anchors and text boxes.
void scenarioResizeRotatedAnchorFixedWin(const ScenarioRun& run);
void scenarioLineEndpointRotatedAnchorFixedWin(const ScenarioRun& run);
void scenarioTextRothandleAfterCommitWin(const ScenarioRun& run);
void scenarioTextRothandleRotationInvariantWin(const ScenarioRun& run);
void scenarioZoomHandleSizeWin(const ScenarioRun& run);
void scenarioTextWidthWin(const ScenarioRun& run);

// Zoom, scroll and pan of the layout view.
void scenarioZoomPanWin(const ScenarioRun& run);
void scenarioRulerPanRegressionWin(const ScenarioRun& run);
void scenarioLayoutSpacePanWin(const ScenarioRun& run);

// Keyboard shortcuts and click selection.
void scenarioKbdShortcutsWin(const ScenarioRun& run);
void scenarioMarqueeCtrlAdditiveWin(const ScenarioRun& run);
void scenarioGroupFrameBorderClickWin(const ScenarioRun& run);
void scenarioItemClickRawrectVsFramepadWin(const ScenarioRun& run);

// Node editing of paths.
void scenarioNodeEditPolygonWin(const ScenarioRun& run);
void scenarioNodeAxisLockWin(const ScenarioRun& run);
void scenarioNodeEditBezierWin(const ScenarioRun& run);
void scenarioNodeMenuDispatchWin(const ScenarioRun& run);
