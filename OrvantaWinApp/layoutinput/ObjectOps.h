#pragma once
// The layout operations behind the object context menu, the toolbar's
// repair button and its object finder button: merging and splitting vector
// shapes, repairing shapes imported from PDF, frame polygons to rectangles,
// two-point polygons to lines, the repair menu, the object finder panel,
// copying and pasting a plot's display settings and saving the selected
// objects as a PDF file. The geometry is the layout document's; each of its
// operations records one undo step when it changes the page. Message boxes
// are owned by the layout window and skipped without one. Current document,
// UI thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Win32.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/ObjectFinderPanel.h"

class LayoutDoc;

// Repair menu rows arrive as WM_COMMAND identifiers from this base on.
inline constexpr int kRepairMenuCommandBase = 6300;
inline constexpr int kRepairMenuRowCount = 10;

// mode "union" or "decompose"; a refused operation is explained in a warning
// box owned by `owner`, a committed one redraws the page.
void unionOrDecomposeSelectionWin(const std::string& mode, const std::shared_ptr<LayoutDoc>& doc, HWND owner);

// The ten repair rows, each greyed when it has nothing to work on; the chosen
// row comes back to the layout window as WM_COMMAND. Nothing without an
// owner or a layout document.
void showRepairMenuWin(HWND owner, POINT screenPoint);
// row = identifier − kRepairMenuCommandBase; nothing without a layout
// document and window, or for a row beyond the menu.
void applyRepairMenuChoiceWin(int64_t row);

void repairOverlappingPDFShapesWin();
void polygonsToRectanglesWin();
void twoPointPolygonsToLinesWin();

// Finds the groups of like-looking objects in the selection (or the whole
// page with nothing selected) and opens the panel beside the selection, in
// place of an open one; explains when there is nothing to group.
void openObjectFinderWin();
// The panel's hit under a layout client point, testing the topmost (last)
// hit first; none when the panel is closed or the point is outside it.
std::optional<UIHit> objectFinderHitAtWin(float x, float y);
void toggleObjectFinderGroupWin(const std::string& key);
void clearObjectFinderChecksWin();
// Selects the ticked groups and closes the panel; with none ticked it says so
// and the panel stays.
void selectCheckedFinderGroupsWin();
void closeObjectFinderWin();
void setObjectFinderPanelWin(std::optional<ObjectFinderPanelState> panel);
bool objectFinderDragActiveWin();
void setObjectFinderDragActiveWin(bool active);
float objectFinderDragOffXWin();
float objectFinderDragOffYWin();
void setObjectFinderDragOffsetWin(float x, float y);

// gPlotFormatClipboard from the plot item, when it exists.
void copyPlotFormatWin(const std::string& itemId);
// The copied settings onto the item, or onto every selected plot item when
// the item is part of a selection of two or more; one undo step when
// anything changed, none otherwise.
void pastePlotFormatWin(const std::string& itemId);

// Asks where to save the PDF bytes of the selected objects (proposing
// "selected_objects.pdf") and writes them there; nothing without bytes or
// when the dialog is cancelled. A file that cannot be written is reported in
// an error box.
void saveSelectedObjectsPDFWin(const std::optional<std::vector<uint8_t>>& bytes);
