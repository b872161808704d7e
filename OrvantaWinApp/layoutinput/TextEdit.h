#pragma once
// The life of one in-place text edit on the layout page. A text annotation,
// or the text of a shape that can hold text, is edited in a rich edit
// control made fully transparent and laid over the text: the control owns
// the focus, caret, selection, clipboard and input method, while the page
// keeps drawing the text from the runs read back after every change.
//
// The layout window procedure calls in: a WM_COMMAND from the control with
// EN_CHANGE calls syncTextEditLiveRunsWin; EN_KILLFOCUS calls endTextEditWin
// only when GetFocus gives no window (focus that moved to another window of
// the program keeps the edit); WM_NOTIFY goes to handleTextEditNotifyWin;
// WM_TIMER goes to textEditCaretTimerWin first. Current document, UI thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Win32.h"

// A hidden control prepared for editing, owned by the layout field host;
// none without a host window or when the window cannot be made.
HWND createTextEditHwnd(bool autoHScroll);

// Opens an edit on an annotation of the active page (an open edit is
// committed first). The click point is in design coordinates.
void beginTextEditWin(const std::string& annotationId, double clickX, double clickY, bool caretAtEnd, bool isNew);
// A new empty text at a design point, edited at once; its undo step covers
// the creation and the typing.
void beginTextCreateWin(double x, double y);
// Closes the open edit and writes its result; nothing when none is open.
void endTextEditWin();
// The same, then the edited object becomes the only selection.
void endTextEditAndSelectWin();

// WM_NOTIFY from the control; true when handled.
bool handleTextEditNotifyWin(const NMHDR* header);
LRESULT textEditSubclassProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ----- Readers for the scenario runner ----------------------------------------------------------------

bool textEditLiveDrawWin();
bool textEditShapeModeWin();
std::optional<int32_t> textEditSelDragAnchorWin();
void setTextEditClickCandidateWin(std::optional<std::string> id);
double currentCompRedScaleWin();
