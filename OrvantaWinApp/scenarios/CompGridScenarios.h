#pragma once
// The compensation editor's grid: hiding channels, scroll limits, clipping,
// the cell tile cache, the deferred rebuild while the dot-size slider is
// dragged, and the reference file and population popups. Plus the looks at
// the grid those scenarios share. UI thread, current document.

#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "renderer/CompEditorLayout.h"

// Writes the fixture samples into outDir/fcs and opens the editor on the
// first as its reference; the sample names.
std::vector<std::string> openCompEditorWin(const ScenarioRun& run);
// The non-blank cells of the current editor layout, in layout order.
std::vector<CompCellRect> visibleCompCellsWin();
// "UITEST ASSERT comp_filter_toggle: LABEL hidden=[…] visible=[…] cellRows=[…] cellCols=[…]".
void printCompFilterStateWin(std::string_view label);

void scenarioCompFilterToggleWin(const ScenarioRun& run);
void scenarioCompRedscaleDeferWin(const ScenarioRun& run);
// The reference file popup clears the population; the population popup sets it.
void scenarioCompFilePopSelectorWin(const ScenarioRun& run);
