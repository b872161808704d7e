#pragma once
// The adjust panels of the layout window, and where the layout window's
// floating inspector panels open. Current document, UI thread.

#include <memory>
#include <utility>

#include "OrvantaWinApp/DocumentState.h"

// Where a floating panel W × H (client pixels) opens: right of the
// selection when it fits, else left of it, below, above, else pushed into
// the window. Without a selection, zoom or window size, panels cascade from
// (100, 80) by the number of open adjust panels.
std::pair<float, float> placeFloatingPanelWin(const std::shared_ptr<LayoutDoc>& doc, float width, float height);
