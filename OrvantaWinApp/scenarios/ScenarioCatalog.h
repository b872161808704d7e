#pragma once
// The scenarios built into the runner, one function each; the dispatch table
// (UITestScenarios.cpp) maps their names to them. Each runs on the UI thread
// in the runner's window set and ends by returning (exit code 0) or through
// the endings of ScenarioRunner.h.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

// Gates drawn on a graph panel with the mouse.
void scenarioFreehandGateWin(const ScenarioRun& run);
void scenarioGateRectWin(const ScenarioRun& run);

// Several documents in one process.
void scenarioMultiDocStateCoverageWin(const ScenarioRun& run);
void scenarioMultiDocIndependentWin(const ScenarioRun& run);
void scenarioMultiDocCloseOneWin(const ScenarioRun& run);

// Imports onto the layout page.
void scenarioPptxImportWin(const ScenarioRun& run);

// Workspace files.
void scenarioRiduWspFieldsRoundtripWin(const ScenarioRun& run);
void scenarioOrvExtensionRoundtripWin(const ScenarioRun& run);
void scenarioOpenRiduAfterDirtyWin(const ScenarioRun& run);

// An aborted workspace load.
void scenarioRelinkCancelResetsWin(const ScenarioRun& run);

// Workspace undo.
void scenarioUndoWorkspaceWin(const ScenarioRun& run);
void scenarioLoadworkspaceClearsStaleUndoLedgerWin(const ScenarioRun& run);

// Gate identities.
void scenarioGateUniqueWin(const ScenarioRun& run);
void scenarioGateUniqueFallbackWin(const ScenarioRun& run);
void scenarioGateIdRepairWin(const ScenarioRun& run);

// Sample list and group bar.
void scenarioSampleDeleteWin(const ScenarioRun& run);
void scenarioGroupbarScrollbarDragWin(const ScenarioRun& run);

// Gate counts, copies and moves.
void scenarioEllipseGateCountWin(const ScenarioRun& run);
void scenarioGateCopyToSampleWin(const ScenarioRun& run);
void scenarioGateCopyGroupScopeHierarchyWin(const ScenarioRun& run);
void scenarioMoveGateInTreeWin(const ScenarioRun& run);
void scenarioTreeFileDragNoGateLeakWin(const ScenarioRun& run);

// The workspace frame: toolbar, undo hit and window tree.
void scenarioWsMenuUiWin(const ScenarioRun& run);
void scenarioWindowTreeWin(const ScenarioRun& run);
void scenarioToolbarLayoutWin(const ScenarioRun& run);
void scenarioToolbarClickDispatchWin(const ScenarioRun& run);

// Command-line words, the last open folder and recent files.
void scenarioBareRiduArgWin(const ScenarioRun& run);
void scenarioLastOpenFolderWin(const ScenarioRun& run);
void scenarioRecentFilesWin(const ScenarioRun& run);

// Population counts on graph panels and group pills.
void scenarioWorkspacePlotCtxMenuWin(const ScenarioRun& run);
void scenarioGroupbarPillReorderWin(const ScenarioRun& run);

// Rows dropped on group pills, and samples imported with gate templates.
void scenarioGroupDragdropWin(const ScenarioRun& run);
void scenarioGroupDragdropMultiselectWin(const ScenarioRun& run);
void scenarioGateDragChildToGroupWin(const ScenarioRun& run);
void scenarioAddfcsGroupTemplateWin(const ScenarioRun& run);
void scenarioAddfcsAllsamplesTemplateWin(const ScenarioRun& run);
void scenarioRiduRelinkScanWin(const ScenarioRun& run);

// Gate tree rows dragged, clicked and deleted.
void scenarioTreeDragToLayoutWin(const ScenarioRun& run);
void scenarioTreeDragMultiselectToLayoutWin(const ScenarioRun& run);
void scenarioTreeClickSelectDblclickOpenWin(const ScenarioRun& run);
void scenarioTreeDeleteKeySemanticsWin(const ScenarioRun& run);

// The Delete key's target, sample sorting and the gate menu of the tree.
void scenarioGateDeleteKeyTargetWin(const ScenarioRun& run);
void scenarioGatetreeSortAndMenuWin(const ScenarioRun& run);

// Imports that make no plots, folders dropped as groups and group colours.
void scenarioAddfcsNoAutoplotWin(const ScenarioRun& run);
void scenarioFcsFolderDropWin(const ScenarioRun& run);
void scenarioGroupColorDotWin(const ScenarioRun& run);

// The compensation editor's matrix grid.
void scenarioCompDragWin(const ScenarioRun& run);

// The group bar's labels and a plot item's axis label.
void scenarioGroupbarAllsamplesLabelWin(const ScenarioRun& run);
void scenarioAxisLabelWin(const ScenarioRun& run);

// Chrome rebuild and scrolling speed, and the gate tree's scroll bar.
void scenarioGroupbarScrollPerfWin(const ScenarioRun& run);
void scenarioTreeScrollWin(const ScenarioRun& run);
void scenarioChromeRebuildPerfWin(const ScenarioRun& run);
void scenarioDividerDragPerfWin(const ScenarioRun& run);
void scenarioClickSelectPerfWin(const ScenarioRun& run);

// The axis settings popup's sliders.
void scenarioAxisGearScaleParityWin(const ScenarioRun& run);
void scenarioAxisGearPanelPositionWin(const ScenarioRun& run);

// Compensation presets.
void scenarioCompPresetListWin(const ScenarioRun& run);
void scenarioCompSaveprefUneditedFileWin(const ScenarioRun& run);
void scenarioCompResetToOrigWin(const ScenarioRun& run);
void scenarioCompExportFingerprintWin(const ScenarioRun& run);

// Graph panel navigation, axis choice and the gate name dialog's size.
void scenarioPanelNavWin(const ScenarioRun& run);
void scenarioPanelAxisResolveWin(const ScenarioRun& run);
void scenarioGateNameDialogSizeWin(const ScenarioRun& run);

// Graph panel dropdowns and the grip.
void scenarioGraphPanelDropdownWin(const ScenarioRun& run);
void scenarioPanelGripWin(const ScenarioRun& run);
void scenarioPanelGripDragWin(const ScenarioRun& run);

// The statistics table's type switch.
void scenarioStatsSwitchWin(const ScenarioRun& run);

// Batch layouts.
void scenarioBatchTemplateRelativePositionWin(const ScenarioRun& run);
