#pragma once
// The scenarios of gate editing: committing a drag (fork into a group,
// handle drags on a graph panel, the focus through them), what a panel
// derives from the gates of its sample (axes, ellipse handles, gate labels),
// and the colour and line width of gates (per-plot gate styles on the
// layout, the gate tree's colour swatch).

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioCommitGateEditForkWin(const ScenarioRun& run);
void scenarioGateEditWin(const ScenarioRun& run);
void scenarioGateEditFocusKeptWin(const ScenarioRun& run);
void scenarioGraphPanelChildGateAxisOrderWin(const ScenarioRun& run);
void scenarioGateRotateEllipseWin(const ScenarioRun& run);
void scenarioGateEllipseAxisUnboundResizeWin(const ScenarioRun& run);
void scenarioGateLabelsWin(const ScenarioRun& run);
void scenarioGateLabelRepositionLiveWin(const ScenarioRun& run);
void scenarioLayoutGatestyleCtrlclickWin(const ScenarioRun& run);
void scenarioLayoutGatestyleMultigateWin(const ScenarioRun& run);
void scenarioGateSwatchClickColorWin(const ScenarioRun& run);
