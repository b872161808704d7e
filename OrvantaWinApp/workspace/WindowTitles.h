#pragma once
// The titles of the current document's workspace frame and layout window:
// the program's name until the document belongs to a file, then the file's
// name, and in the layout window the current layout's name too.

// Sets both titles from the current document; a window it does not have is
// left alone.
void updateWindowTitlesWin();
