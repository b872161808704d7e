#pragma once
// The layout tabs: their titles, adding a layout, renaming a tab in place
// with a temporary edit control laid over it, and deleting a layout after a
// confirmation. Current document, UI thread.

#include <cstdint>
#include <string>

#include "VeziDova/model/Layout.h"
#include "platform/Win32.h"

// A layout's own name, or "Layout " and its position counted from 1 when it
// has none or an empty one.
std::string layoutTabTitleWin(const Layout& layout, int64_t index);

// gLayoutNames from the layout document, one title per layout in order;
// unchanged without a document.
void refreshLayoutTabTitles();

// A new empty page after the others, made active, in one undo step.
void addLayoutTabWin();

// Opens the rename control over the tab drawn for the layout (the hit
// "ltab:<index>"), its whole text selected, in place of a rename already
// open. Nothing without a document or window, for an index out of range or
// a tab not on screen.
void beginTabRenameWin(int64_t index);
// Ends the rename with the control's text, trimmed; a blank text keeps the
// old name, and renaming to the same name records no undo step.
void commitTabRenameWin();
// Ends the rename without renaming.
void cancelTabRenameWin();
// The rename control's procedure: Escape cancels, Return and losing the
// focus commit, everything else goes to the control's own procedure.
LRESULT tabRenameEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Asks "「name」を削除？" (Yes/No) and deletes the layout on Yes. Nothing
// without a document, with a single layout or for an index out of range.
void confirmDeleteLayoutTabWin(int64_t index);
// Deletes the layout in one undo step; the same refusals, without asking.
void performDeleteLayoutTabWin(int64_t index);

HWND tabRenameHwndWin();
int64_t tabRenameIndexWin();
int64_t pendingTabMenuIndexWin();
void setPendingTabMenuIndexWin(int64_t index);
