#pragma once
// The paper of the active layout, as the toolbar's paper menu sets it.
// Current document, UI thread.

#include <string>

// Stores the layout model's paper text ("794x1123", "auto", …) unchanged in
// the active layout as one undo step, marks the workspace unsaved and redraws
// the page, its paper and the toolbar. Nothing without a layout document.
void setLayoutPaperWin(const std::string& paper);
