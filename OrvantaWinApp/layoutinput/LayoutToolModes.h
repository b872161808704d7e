#pragma once
// The drawing tool of the layout window: which kind of object the next drag
// or the next clicks on the page create. Current document, UI thread.

#include <string>

// Arms the tool (or "select"), rebuilds the toolbar so that it shows the
// armed tool and invalidates the layout window. Switching away from the
// polygon or Bézier tool while a draft is open abandons the draft first.
void setLayoutToolModeWin(const std::string& mode);

// The line and arrow buttons: a selected line or arrow takes the kind (one
// undo step) and the tool stays; with none selected the tool is armed.
void applyLineToolWin(const std::string& kind, const std::string& mode);
