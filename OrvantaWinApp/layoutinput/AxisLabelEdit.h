#pragma once
// In-place editing of a plot item's axis names on the layout page. A
// double-click on an x or y axis label opens a single-line edit control over
// it; while the user types, the label is drawn live from the control's text
// (gAxisLabelLiveTile); Enter or the control losing the focus stores the
// text, trimmed, as the item's axis label override in one undo step, and
// Escape closes the field leaving the label as it was. An emptied field
// removes the override, so that the label reads its channel's name again; so
// does an automatic name committed unchanged. The
// layout window calls commitAxisLabelEditWin on EN_KILLFOCUS from the control
// and buildAxisLabelLiveTileWin on its EN_CHANGE while no programmatic update
// is under way. Current document, UI thread.

#include <optional>
#include <string>

#include "OrvantaWinApp/layoutinput/LayoutPlotLabels.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "platform/Win32.h"

// The x or y axis label under a design point, over every plot item of the
// active page whose sample the FCS store knows: the higher item wins, at equal
// height the later one on the page.
std::optional<axisLabelHit> axisLabelHitWin(double x, double y, LayoutDoc& doc);
// Opens the edit control over the item's label of that role ("xlab" or
// "ylab"), first ending the text editor and committing an axis label edit
// already open. Nothing without the document, the item, its sample data, the
// label or the layout window.
void beginAxisLabelEditWin(const std::string& itemId, const std::string& role);
// Stores the control's text and closes it; nothing to store without an open edit.
void commitAxisLabelEditWin();
// Closes the control without storing anything.
void cancelAxisLabelEditWin();
// gAxisLabelLiveTile: the edited label as typed, placed like the page tiles;
// empty while the field is empty or nothing can be drawn.
void buildAxisLabelLiveTileWin();
// The open edit control, or none.
HWND axisLabelEditHwndWin();
// The edit control's window procedure: Enter stores the text, Escape cancels.
LRESULT axisLabelEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
