#pragma once
// Scenarios of layout editing: strokes, halos and drawn shapes measured in
// a render, free-angle lines, the tab strip, line endpoints, guides, the
// Bézier draft, frame padding, the group buttons and group resize, and the
// parametric shapes (block, bent and U-turn arrows, the shape menu).

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioEllipseStrokeSeamlessHandleCenterWin(const ScenarioRun& run);
void scenarioStrokeWidthPxWin(const ScenarioRun& run);
void scenarioTextGlossHaloWin(const ScenarioRun& run);
void scenarioShapesWin(const ScenarioRun& run);
void scenarioLineFreeAngleWin(const ScenarioRun& run);

void scenarioContentTopSweepWin(const ScenarioRun& run);
void scenarioLayoutTabsWin(const ScenarioRun& run);
void scenarioCaptureLostClearsDragWin(const ScenarioRun& run);
void scenarioLayoutTabReorderWin(const ScenarioRun& run);
void scenarioLayoutTabReorderRealRiduWin(const ScenarioRun& run);

void scenarioLineEndpointEditWin(const ScenarioRun& run);
void scenarioGuidesWin(const ScenarioRun& run);
void scenarioBezierPreviewWin(const ScenarioRun& run);
void scenarioFramePadWin(const ScenarioRun& run);
void scenarioGroupButtonDimWin(const ScenarioRun& run);
void scenarioGroupResizeWin(const ScenarioRun& run);

void scenarioBlockArrowWin(const ScenarioRun& run);
void scenarioContextMenuVertexEditOffset31Win(const ScenarioRun& run);
void scenarioBentArrowWin(const ScenarioRun& run);
void scenarioShapeDropdownWin(const ScenarioRun& run);
