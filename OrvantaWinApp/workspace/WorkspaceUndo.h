#pragma once
// The workspace window's own undo history (gWsUndoLedger): gate steps, which
// hold the gates of every sample, and file-operation steps, which hold the
// whole sample and group part of the document. Undo and redo always take the
// newest step of either kind. Current document, UI thread.

#include <string>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/gating/GateModelOps.h"

// The sample and group part of the current document, copied.
FileOpSnapshotWin captureFileOpSnapshotWin();
// Writes the snapshot's fields back into the current document as they are;
// nothing is checked against the files on disk or the FCS store.
void restoreFileOpSnapshotWin(FileOpSnapshotWin snapshot);
// The gates and gate order of every sample of the flow workspace, and an
// empty entry for each registered sample that has none.
GateModelOps::GateSnapshot captureGateSnapshotWin();

// Records a file-operation step before a change of samples, groups or axis
// settings: marks the workspace dirty and empties the redo side.
void pushFileOpSnapshotWin();
// Records a file-operation step before an edit of the axis setting under
// key, unless the edits of that key are still the newest file-operation
// step, so that a run of edits to one axis is undone at once.
void beginAxisParamSnapshotWin(const std::string& key);

// Undo or redo the newest step of either kind; false when there is none.
bool undoWorkspaceWin();
bool redoWorkspaceWin();

// Undo or redo the newest step of one kind; false when there is none, and
// then nothing changes. A gate step restores the gates of the samples it
// holds that still exist; a file-operation step restores the whole snapshot.
bool undoGateStepWin();
bool redoGateStepWin();
bool undoFileOpStepWin();
bool redoFileOpStepWin();
