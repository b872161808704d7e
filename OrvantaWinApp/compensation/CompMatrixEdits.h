#pragma once
// Every way the compensation editor changes its matrix: drags inside a grid
// cell, the footer sliders, the number fields, undo and redo, the two resets
// and hiding channels; plus the scroll limits of the grid. An edit changes
// gCompMat at once so the edited cell redraws; the matrix is put into force
// (committed) when the gesture ends or a value is entered.
//
// Coefficients of a cell (row, column): H = gCompMat[row][column] corrects
// the column channel, V = gCompMat[column][row] the row channel. Fields and
// labels show them in percent. A coefficient outside the matrix (a damaged
// workspace can hold a matrix smaller than its names) is never written.
//
// UI thread, current document. Everything that changes what is drawn also
// invalidates the compensation window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"

// The timer that closes a burst of typed values into one undo step.
inline constexpr UINT_PTR kCompNumberPushTimerId = 501;
inline constexpr UINT kCompNumberPushDelayMs = 500;

// ----- Commit ---------------------------------------------------------------------------------------

using CompApplyOperation =
    std::function<void(const std::string&, const std::vector<std::string>&, const std::vector<std::vector<double>>&)>;

// Puts the matrix into force through the operation (sample, names, matrix),
// then recomputes the compensated values and redraws chrome and cells.
void commitCompMatrixWin(const CompApplyOperation& apply);
// The reference sample and every sample sharing its channels.
void commitCompMatrixToAllSamplesWin();
// The reference sample alone.
void commitCompMatrixToSampleWin();

// ----- Undo -----------------------------------------------------------------------------------------

// A copy of the current matrix onto the undo list (empties the redo list).
void pushCompUndoSnapshotWin();
// Runs one step of the history with the current matrix; a matrix that comes
// back is installed and committed to all samples. An empty list does nothing.
using CompSnapshotStep = std::optional<docfield::Matrix> (BoundedSnapshotStack<docfield::Matrix>::*)(docfield::Matrix);
void stepCompSnapshotWin(CompSnapshotStep step);
void undoCompMatrixWin();
void redoCompMatrixWin();

// ----- Number fields (kCompHFieldId, kCompVFieldId, kCompDotScaleFieldId) -----------------------

// Applies the field's text: H or V in percent (with a selected cell; values
// typed within kCompNumberPushDelayMs of the first share one undo step), or
// the dot size (0.1 to 1.5 in steps of 0.05, outside the history). Text that
// is no finite number only refills the fields.
void applyCompFieldValueWin(int64_t controlId);
// The field's number (0 when it reads as none) plus delta, written back with
// two decimals and applied.
void nudgeCompFieldWin(int64_t controlId, double delta);

// ----- Cell drag ------------------------------------------------------------------------------------

// A press in a cell: selects it and notes where the drag starts from.
void beginCompCellDragWin(int64_t rowMi, int64_t rowCi, int64_t colMi, int64_t colCi, float x, float y);
// Beyond 3 pixels the drag locks to horizontal (H: the column channel's
// median follows the pointer across the cell) or vertical (V: the row
// channel's median follows it up); one undo step per drag.
void dragCompCellWin(float x, float y);
// Release or lost capture: a drag that took a direction is committed.
void endCompCellDragWin();

// ----- Footer sliders ("h", "v" coefficient; "r" dot size) -----------------------------------------

void beginCompFooterSliderDragWin(char which);
void dragCompFooterSliderWin(float x);
void endCompFooterSliderDragWin();

// ----- Resets ---------------------------------------------------------------------------------------

// The matrix the sample's file brought (else the one the editor loaded),
// committed to the reference sample only.
void resetCompMatrixToFileWin();
// The identity matrix of the current size, committed to all samples.
void resetCompMatrixToZeroWin();

// ----- Channels and scrolling ---------------------------------------------------------------------

// Hides or shows the channel of spillover index mi; the hidden set is kept in
// the reference sample's workspace entry. Not part of the undo history.
void toggleCompChannelHiddenWin(int64_t mi);

// Keeps both scroll offsets within the grid; true when one changed.
bool clampCompScrollWin();

// v taken to the nearest multiple of 0.05 (halves away from zero) within 0.1..1.5.
double compDotScaleStepWin(double v);
