// The compensation editor's matrix grid under the mouse: a horizontal drag
// across a cell.

#include <string>
#include <vector>

#include "OrvantaWinApp/compensation/CompReference.h"
#include "OrvantaWinApp/scenarios/CompGridScenarios.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"

// Opens the compensation editor's data on fixture samples and drags one matrix cell to see the
// value that results. openCompEditorWin writes the samples below the run's output directory,
// selects the first and loads the reference, so it has to run before anything reads the grid; the
// grid scenarios start through it as well. It returns the sample names, and an empty list leaves
// the selected sample unchanged.
std::vector<std::string> openCompEditorWin(const ScenarioRun& run) {
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    if (!names.empty()) gSelectedSample = names.front();
    loadCompReferenceFcsWin(std::nullopt, std::nullopt);
    return names;
}

void scenarioCompDragWin(const ScenarioRun& run) {
    openCompEditorWin(run);
    pumpMessagesForWin(0.3);
    dumpCompEditorRGBAWin(run.outDir, "01_opened", 1000, 720);
    const CompCellRect* cell = nullptr;
    for (const CompCellRect& c : gCompLayout->cells)
        if (!cell && !c.isBlank) cell = &c;
    if (!cell) failAndExitWin("UITEST FAIL: no comp cell");
    // Copied out of the layout, because a rebuild during the drag could leave the pointer
    // dangling.
    const CompCellRect target = *cell;
    const int32_t x = truncateToInt32Win(target.x + target.w * 0.5f);
    const int32_t y = truncateToInt32Win(target.y + target.h * 0.5f);
    sendLButtonDownWin(gCompHwnd, x, y);
    // Only x changes, by 30 pixels, which makes the drag purely horizontal.
    sendMouseDragMoveWin(gCompHwnd, x + 30, y);
    dumpCompEditorRGBAWin(run.outDir, "02_dragging", 1000, 720);
    sendLButtonUpWin(gCompHwnd, x + 30, y);
    dumpCompEditorRGBAWin(run.outDir, "03_after_drop", 1000, 720);
    const auto& mat = gCompMat.get();
    // Stays -1 in the output when the cell's indices fall outside the matrix.
    double value = -1.0;
    if (target.rowMi >= 0 && static_cast<size_t>(target.rowMi) < mat.size()) {
        const auto& row = mat[static_cast<size_t>(target.rowMi)];
        if (target.colMi >= 0 && static_cast<size_t>(target.colMi) < row.size())
            value = row[static_cast<size_t>(target.colMi)];
    }
    printScenarioLineWin("UITEST ASSERT comp_drag: mat[" + std::to_string(target.rowMi) + "][" +
                         std::to_string(target.colMi) + "]=" + scenarioValue(value));
}
