/*
 * Turns pointer, field and command input into new coefficients in gCompMat and carries them on to
 * the samples. Drags and sliders run as begin, drag, end: begin records the starting state, drag
 * writes the coefficient and redraws only the affected cell, and end commits. An undo snapshot is
 * pushed before the first write of a gesture, since it must hold the matrix from before the edit.
 * Commits meet in commitCompMatrixWin, which applies the matrix and then rebuilds what is drawn.
 * The state between these calls lives in the gComp globals, so the order of calls matters.
 */
#include "OrvantaWinApp/compensation/CompMatrixEdits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "OrvantaWinApp/workspace/CompApply.h"
#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/compensation/CompEditorTiles.h"
#include "OrvantaWinApp/compensation/CompReference.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/fcs/CompMath.h"
#include "base/NumberFormat.h"

namespace {

// A drag shorter than this on both axes is still a click.
constexpr float kDragSlop = 3;

void invalidateCompWindow() {
    // InvalidateRect with a null handle would repaint every window on the desktop, hence the test.
    // FALSE leaves the background unerased.
    if (const HWND hwnd = gCompHwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

bool insideMatrix(const docfield::Matrix& mat, int64_t i, int64_t j) {
    // The row index is checked before it is used to reach the row, and the column is checked
    // against that row's own length, as rows may differ in length.
    return i >= 0 && j >= 0 && i < static_cast<int64_t>(mat.size()) &&
           j < static_cast<int64_t>(mat[static_cast<size_t>(i)].size());
}

// Writes mat[i][j]; a coefficient outside the matrix is left alone.
bool setCoefficient(int64_t i, int64_t j, double value) {
    docfield::Matrix& mat = gCompMat;
    if (!insideMatrix(mat, i, j)) return false;
    mat[static_cast<size_t>(i)][static_cast<size_t>(j)] = value;
    return true;
}

double channelRange(int64_t ci) {
    const std::vector<FCSChannel>& chans = gCompChans;
    // An index outside the channel list yields range 0 instead of reading past the vector.
    if (ci < 0 || ci >= static_cast<int64_t>(chans.size())) return 0;
    return chans[static_cast<size_t>(ci)].range;
}

double channelMedian(int64_t ci) {
    const docfield::CompValues& vals = gCompVals;
    const auto it = vals.find(ci);
    // A channel without compensated values counts as median 0.
    return it == vals.end() ? 0 : CompMath::median(it->second);
}

void rebuildCellPlot(const CompCellRef& cell) {
    buildCompCellPlotWin(cell.rowMi, cell.rowCi, cell.colMi, cell.colCi);
}

const CompCellRect* layoutCell(int64_t rowMi, int64_t colMi) {
    // The returned pointer refers into gCompLayout, so it holds only as long as that layout is not
    // replaced.
    for (const CompCellRect& cell : gCompLayout->cells)
        if (cell.rowMi == rowMi && cell.colMi == colMi) return &cell;
    return nullptr;
}

// The finite number a field holds, read whole.
std::optional<double> fieldNumber(int64_t controlId) {
    const std::optional<std::string> text = layoutFieldTextWin(controlId);
    if (!text) return std::nullopt;
    const std::optional<double> value = base::parseDouble(*text);
    // A coefficient that is not finite could never be saved or compensated with.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

void redrawDotScale() {
    rebuildCompCellPlotsWin();
    rebuildCompEditorChromeWin();
    invalidateCompWindow();
}

}  // namespace

// ----- Commit ---------------------------------------------------------------------------------------

void commitCompMatrixWin(const CompApplyOperation& apply) {
    // The three arguments are copies, so the operation keeps working on stable values even if it
    // changes the globals while it runs.
    const std::string sample = gCompFileId;
    const docfield::Strings names = gCompSpillNames;
    const docfield::Matrix mat = gCompMat;
    apply(sample, names, mat);
    // The values are recomputed before the chrome and plots are rebuilt, so that these do not show
    // results of the previous matrix.
    computeCompValuesWin();
    rebuildCompEditorChromeWin();
    rebuildCompCellPlotsWin();
    invalidateCompWindow();
}

void commitCompMatrixToAllSamplesWin() { commitCompMatrixWin(applyCompToAllSamplesWin); }

void commitCompMatrixToSampleWin() { commitCompMatrixWin(applyCompToSampleWin); }

// ----- Undo -----------------------------------------------------------------------------------------

void pushCompUndoSnapshotWin() { gCompSnapshots->push(gCompMat.get()); }

void stepCompSnapshotWin(CompSnapshotStep step) {
    BoundedSnapshotStack<docfield::Matrix>& stack = gCompSnapshots;
    // Undo and redo differ only in the member function passed in. It receives its own copy of the
    // current matrix, and an empty result leaves gCompMat and the samples untouched.
    std::optional<docfield::Matrix> matrix = (stack.*step)(gCompMat.get());
    if (!matrix) return;
    gCompMat = std::move(*matrix);
    commitCompMatrixToAllSamplesWin();
}

void undoCompMatrixWin() { stepCompSnapshotWin(&BoundedSnapshotStack<docfield::Matrix>::undo); }

void redoCompMatrixWin() { stepCompSnapshotWin(&BoundedSnapshotStack<docfield::Matrix>::redo); }

// ----- Number fields --------------------------------------------------------------------------------

double compDotScaleStepWin(double v) { return std::clamp(std::round(v * 20) / 20, 0.1, 1.5); }

void applyCompFieldValueWin(int64_t controlId) {
    const std::optional<double> value = fieldNumber(controlId);
    if (!value) {
        layoutCompFieldControlsWin();
        return;
    }
    if (controlId == kCompDotScaleFieldId) {
        gCompRedScale = compDotScaleStepWin(*value);
        redrawDotScale();
        return;
    }
    if (controlId != kCompHFieldId && controlId != kCompVFieldId) return;
    const std::optional<CompCellRef> cell = gCompSelectedCell;
    if (!cell) return;
    // The snapshot must precede setCoefficient. While the flag is set, further values skip the
    // push, and the timer is not restarted by them: values entered at 0, 200 and 400 ms share the
    // snapshot taken at 0.
    if (!gCompNumberPushPending) {
        pushCompUndoSnapshotWin();
        gCompNumberPushPending = true;
        if (const HWND hwnd = gCompHwnd) SetTimer(hwnd, kCompNumberPushTimerId, kCompNumberPushDelayMs, nullptr);
    }
    // The field holds percent, the matrix fractions: 12.5 is stored as 0.125. H and V address
    // mirrored entries, so the indices swap between the branches.
    if (controlId == kCompHFieldId)
        setCoefficient(cell->rowMi, cell->colMi, *value / 100);
    else
        setCoefficient(cell->colMi, cell->rowMi, *value / 100);
    commitCompMatrixToAllSamplesWin();
}

void nudgeCompFieldWin(int64_t controlId, double delta) {
    // The sum goes through the field's text and is read back from there, so the coefficient
    // matches what the user sees: 1.237 plus 0.1 is written as 1.34 and stored as 0.0134. An empty
    // field starts from 0.
    const double value = fieldNumber(controlId).value_or(0) + delta;
    setLayoutFieldTextWin(controlId, base::formatFixed(value, 2));
    applyCompFieldValueWin(controlId);
}

// ----- Cell drag ------------------------------------------------------------------------------------

void beginCompCellDragWin(int64_t rowMi, int64_t rowCi, int64_t colMi, int64_t colCi, float x, float y) {
    const CompCellRef cell{rowMi, rowCi, colMi, colCi};
    gCompDragCell = cell;
    gCompDragStart = Float2(x, y);
    // No direction means that the press is still a click. dragCompCellWin sets it, and
    // endCompCellDragWin commits only if it is set.
    gCompDragDir = std::nullopt;
    gCompDragPushed = false;
    // Both medians are noted as fractions of the cell's axes and stay fixed during the drag. Each
    // move is measured from the press, so rounding does not add up. The column channel lies along
    // x, the row channel along y.
    gCompDragU0x = CompMath::logAxisFraction(channelMedian(colCi), channelRange(colCi));
    gCompDragU0y = CompMath::logAxisFraction(channelMedian(rowCi), channelRange(rowCi));

    // The old selection is read before it is overwritten, because its plot has to be redrawn
    // without the selection. Pressing the same cell again rebuilds it once.
    const std::optional<CompCellRef> previous = gCompSelectedCell;
    gCompSelectedCell = cell;
    if (previous && *previous != cell) rebuildCellPlot(*previous);
    rebuildCellPlot(cell);
    rebuildCompEditorChromeWin();
}

void dragCompCellWin(float x, float y) {
    const std::optional<CompCellRef> cell = gCompDragCell;
    if (!cell) return;
    const Float2 start = gCompDragStart;
    // Client y grows downward, so dy is taken the other way round to make upward movement
    // positive, like the cell's vertical axis.
    const float dx = x - start.x, dy = start.y - y;
    // The arrow reaches the optional inside the global, so this asks whether a direction is set.
    // Once set it stays until the drag ends, even if the pointer comes back near the start. A move
    // of (3, 1) locks to 'h'; a tie such as (4, 4) locks to 'v', as the comparison is strict.
    if (!gCompDragDir->has_value()) {
        if (std::abs(dx) < kDragSlop && std::abs(dy) < kDragSlop) return;
        gCompDragDir = std::abs(dx) > std::abs(dy) ? 'h' : 'v';
        if (!gCompDragPushed) {
            pushCompUndoSnapshotWin();
            gCompDragPushed = true;
        }
    }
    // Without a rectangle there is no width or height to turn pixels into a fraction, so the
    // coefficient stays as it is.
    const CompCellRect* rect = layoutCell(cell->rowMi, cell->colMi);
    if (!rect) return;

    const bool across = *gCompDragDir.get() == 'h';
    // H moves the column channel's median across the cell, V the row
    // channel's up it.
    const int64_t i = across ? cell->rowMi : cell->colMi;
    const int64_t j = across ? cell->colMi : cell->rowMi;
    const int64_t target = across ? cell->colCi : cell->rowCi;
    const double extent = across ? rect->w : rect->h;
    const double u0 = across ? gCompDragU0x : gCompDragU0y;
    // The extent is the divisor below, so an empty rectangle must not get there.
    if (extent > 0 && insideMatrix(gCompMat, i, j)) {
        // In a cell 200 wide with u0 = 0.4, a move of 50 gives 50 / 200 + 0.4 = 0.65. A move of
        // 150 gives 1.15 and is held at 1.
        const double u = std::clamp((across ? dx : dy) / extent + u0, 0.0, 1.0);
        const double targetValue = CompMath::logAxisValue(u, channelRange(target));
        // The calculation works on a copy, so whatever it does to trial never reaches gCompMat.
        // Only the resulting coefficient is written.
        docfield::Matrix trial = gCompMat;
        const double coefficient = CompMath::cellSensitivity(gCompRawData.get(), gCompChans, gCompSpillNames, trial, i,
                                                             j, target, targetValue, gCompPop.get());
        setCoefficient(i, j, coefficient);
    }
    // During the drag only this cell is rebuilt. Applying to samples and rebuilding the other
    // plots waits for endCompCellDragWin.
    rebuildCellPlot(*cell);
    rebuildCompEditorChromeWin();
    invalidateCompWindow();
}

void endCompCellDragWin() {
    // Clearing the cell makes further dragCompCellWin calls do nothing. A second call of this
    // function finds no direction and does not commit again.
    gCompDragCell = std::nullopt;
    if (!gCompDragDir->has_value()) return;
    gCompDragDir = std::nullopt;
    commitCompMatrixToAllSamplesWin();
}

// ----- Footer sliders -------------------------------------------------------------------------------

void beginCompFooterSliderDragWin(char which) {
    const bool coefficient = which == 'h' || which == 'v';
    if (!coefficient && which != 'r') return;
    // H and V belong to the selected cell, so without one the drag does not start. The dot size
    // needs no selection.
    if (coefficient && !gCompSelectedCell->has_value()) return;
    gCompFooterSliderDrag = which;
    // The push happens at the press, before dragCompFooterSliderWin can write. The dot size never
    // gets a snapshot.
    if (coefficient && !gCompFooterSliderPushed) {
        pushCompUndoSnapshotWin();
        gCompFooterSliderPushed = true;
    }
}

void dragCompFooterSliderWin(float x) {
    const std::optional<char> which = gCompFooterSliderDrag;
    if (!which) return;
    const CompEditorLayout& layout = gCompLayout;
    const CompRect& track = *which == 'h'   ? layout.footerHTrack
                            : *which == 'v' ? layout.footerVTrack
                                            : layout.redScaleTrack;
    const float offset = x - track.x;
    // On a track starting at 100 and 200 wide, x = 150 gives 0.25, and positions beyond the ends
    // stop at 0 or 1. A track narrower than 1 is not divided by; the raw offset is clamped
    // instead.
    const double t = std::clamp(static_cast<double>(track.w >= 1 ? offset / track.w : offset), 0.0, 1.0);
    const std::optional<CompCellRef> cell = gCompSelectedCell;
    if (*which == 'r') {
        // Maps the track onto 0.1 to 1.5, so the middle gives 0.8. Just the selected cell follows
        // the drag; the other plots follow on release.
        gCompRedScale = compDotScaleStepWin(1.4 * t + 0.1);
        if (cell) rebuildCellPlot(*cell);
    } else {
        if (!cell) return;
        // The track covers -1 to 1 with 0 in the middle, so t = 0.75 passes 0.5 on. The left half
        // gives negative arguments.
        const double coefficient = CompMath::signedSquare(2 * t - 1);
        if (*which == 'h')
            setCoefficient(cell->rowMi, cell->colMi, coefficient);
        else
            setCoefficient(cell->colMi, cell->rowMi, coefficient);
        rebuildCellPlot(*cell);
    }
    rebuildCompEditorChromeWin();
    invalidateCompWindow();
}

void endCompFooterSliderDragWin() {
    // Read before it is cleared, so that a repeated call ends here and commits nothing.
    const std::optional<char> which = gCompFooterSliderDrag;
    gCompFooterSliderDrag = std::nullopt;
    if (!which) return;
    if (*which == 'r') {
        redrawDotScale();
        return;
    }
    // Lets the next slider drag push a snapshot of its own.
    gCompFooterSliderPushed = false;
    commitCompMatrixToAllSamplesWin();
}

// ----- Resets ---------------------------------------------------------------------------------------

void resetCompMatrixToFileWin() {
    const docfield::Spills& original = gFileOrigSpill;
    const auto it = original.find(gCompFileId.get());
    // The source is a copy, so moving it into gCompMat leaves the stored original intact for later
    // resets.
    docfield::Matrix source = it != original.end() ? it->second.mat : gCompOrigMat.get();
    pushCompUndoSnapshotWin();
    gCompMat = std::move(source);
    commitCompMatrixToSampleWin();
}

void resetCompMatrixToZeroWin() {
    // Zero means no spillover between channels: ones on the diagonal, zeros elsewhere. The size
    // comes from the row count, so the result is square, and an empty matrix stays empty.
    const size_t n = gCompMat->size();
    docfield::Matrix identity(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) identity[i][i] = 1.0;
    pushCompUndoSnapshotWin();
    gCompMat = std::move(identity);
    commitCompMatrixToAllSamplesWin();
}

// ----- Channels and scrolling ---------------------------------------------------------------------

void toggleCompChannelHiddenWin(int64_t mi) {
    std::set<int64_t>& hidden = gCompHiddenMi;
    // erase returns 0 when the index was not in the set, which is the case where it has to be
    // added.
    if (!hidden.erase(mi)) hidden.insert(mi);
    // A document without a workspace gets an empty one first, as the next line dereferences it.
    if (!gFlowWs->has_value()) gFlowWs = FlowWorkspace();
    FileWs& ws = (*gFlowWs)->files[gCompFileId.get()];
    // Built from a std::set, so the stored list is ascending and free of duplicates.
    ws.compHiddenChans = std::vector<int64_t>(hidden.begin(), hidden.end());
    gWsDirty = true;

    validateCompSelectionWin();
    rebuildCompEditorChromeWin();
    // Hiding a channel changes the grid's size, so the first rebuild must come before the clamp
    // that reads the layout. If the clamp moves an offset, the chrome is rebuilt once more to
    // match it.
    if (clampCompScrollWin()) rebuildCompEditorChromeWin();
    rebuildCompCellPlotsWin();
    invalidateCompWindow();
}

bool clampCompScrollWin() {
    // A dpi below 1 counts as 96, which keeps the scale positive.
    const float s = static_cast<float>(gSystemDpi < 1 ? 96 : gSystemDpi) / 96.0f;
    const CompRect& clip = gCompLayout->cellClip;
    // At 144 dpi s is 1.5: a grid 1048 wide leaves 1048 - 48 = 1000, and a clip 600 wide leaves a
    // limit of 400. The floors at 0 are needed because std::clamp is undefined when its upper
    // bound lies below the lower. A grid smaller than the clip is thus pinned to offset 0.
    float limitX = std::max(0.0f, gCompLastGridW - 32 * s);
    if (clip.w >= 0) limitX = std::max(0.0f, limitX - clip.w);
    float limitY = std::max(0.0f, gCompLastGridH - 32 * s);
    if (clip.h >= 0) limitY = std::max(0.0f, limitY - clip.h);
    const double x = std::clamp(gCompScrollX.get(), 0.0, static_cast<double>(limitX));
    const double y = std::clamp(gCompScrollY.get(), 0.0, static_cast<double>(limitY));
    // Compared before the offsets are stored, since afterwards there would be no difference to
    // see.
    const bool changed = x != gCompScrollX.get() || y != gCompScrollY.get();
    gCompScrollX = x;
    gCompScrollY = y;
    return changed;
}
