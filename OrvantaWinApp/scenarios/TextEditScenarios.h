#pragma once
// Scenarios of text objects and the layout page's in-place rich-text editor:
// creating and editing texts, zoom and rotation during an edit, rich runs,
// line separators, mouse selection, input method composition, cursors,
// click zones, focus and toolbar styles.

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

void scenarioTextCreateWin(const ScenarioRun& run);
void scenarioZoomDuringEditWin(const ScenarioRun& run);
void scenarioRotatedTextEditWin(const ScenarioRun& run);
void scenarioTextEditVisualWin(const ScenarioRun& run);
void scenarioFontSizeCheckWin(const ScenarioRun& run);

void scenarioTextPasteCaretSizeMixedColorWin(const ScenarioRun& run);
void scenarioTextUnicodeLineSeparatorsWin(const ScenarioRun& run);
void scenarioTextMouseSelectWin(const ScenarioRun& run);

void scenarioImeCompositionWin(const ScenarioRun& run);
void scenarioTextCursorIbeamWin(const ScenarioRun& run);
void scenarioTextClickEditAndMarginWin(const ScenarioRun& run);
void scenarioTextFocusKeepsSelectionWin(const ScenarioRun& run);
void scenarioTextRichFormatWin(const ScenarioRun& run);
void scenarioTextStyleButtonHighlightWin(const ScenarioRun& run);
