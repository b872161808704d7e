#pragma once
// Scenarios of what the layout takes from and gives to other programs: pastes
// of data another program placed, the order in which pastes prefer formats,
// the formats a copy offers, metafile round trips, colour parsing, the
// selection's PNG and SVG copies, an overlay histogram across the per-sample
// refresh, the toolbar and executable icon dumps and the line spacing panel.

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
