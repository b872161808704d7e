#pragma once
// Scenarios of the way in from and out to the system clipboard: pastes of
// data another program placed, the order in which pastes prefer formats,
// the formats a copy offers, metafile round trips, colour parsing and the
// selection's PNG and SVG copies.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioPasteFromSystemWin(const ScenarioRun& run);
void scenarioMacPngImageDecodeWin(const ScenarioRun& run);
void scenarioClipboardNamedFormatPriorityWin(const ScenarioRun& run);
void scenarioClipboardEmfOverRasterPriorityWin(const ScenarioRun& run);
void scenarioClipboardSvgOverImagePriorityWin(const ScenarioRun& run);
void scenarioClipboardCopyFormatsWin(const ScenarioRun& run);
void scenarioEmfRoundtripWin(const ScenarioRun& run);
void scenarioEmfFillstrokeMergeWin(const ScenarioRun& run);
void scenarioDumpCurrentClipboardEmfWin(const ScenarioRun& run);
void scenarioParseColorCssCompatWin(const ScenarioRun& run);
void scenarioPngExportWin(const ScenarioRun& run);
void scenarioCopySelectionClipboardWin(const ScenarioRun& run);
void scenarioSvgCopyWin(const ScenarioRun& run);
void scenarioHistOverlayRefreshSeriesWin(const ScenarioRun& run);
void scenarioToolbarIconCheckWin(const ScenarioRun& run);
void scenarioExeIconCheckWin(const ScenarioRun& run);
void scenarioLineSpacingWin(const ScenarioRun& run);
