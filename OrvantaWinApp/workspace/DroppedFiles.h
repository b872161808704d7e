#pragma once
// Files dragged from the shell onto the workspace canvas or the layout
// window: folders and FCS files become samples, workspace files are opened,
// and page files, drawings and images go into the layout document; a drop on
// the layout window places drawings and images where it landed. Also the
// placement of imported pages into the layout document and the program's
// plain message box. UI thread, current document.

#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/Win32.h"

// Handles one WM_DROPFILES of the window; releases the drop handle before
// any file is opened. Nothing without a handle.
void handleDroppedFilesWin(HWND hwnd, HDROP drop);

// The first page into the current layout, every further page into a new
// layout appended after the last and made active, each page's objects as one
// group left unselected; each layout's print scale fitted to its page, its
// paper first turned to the page with orient. One undo step; false (and
// nothing changed) without a layout document or pages. The layouts take the
// objects over: each page then holds them as its layout does (ids and group
// given), in the same storage, so that an import is held once.
bool addImportedPagesWin(std::vector<PdfPageAnnots>& pages, bool orient);
// The same for pages the caller keeps as they are: the layouts get copies.
bool addImportedPagesWin(const std::vector<PdfPageAnnots>& pages, bool orient);

// A message box over the owner with the program's caption and OK only.
void showMessageBoxWin(HWND owner, const std::string& text);

// The suffixes (lower case, with their dot) of the raster images a drop
// imports: the image importer's own less WebP, and TIFF.
const std::vector<std::string>& dropImageExtensionsWin();
