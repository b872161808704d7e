#pragma once
// The lists that drop down under buttons of the layout toolbar. Plain text
// lists (font sizes, the batch layout's group, order and count, the paper)
// are native popup menus whose choice comes back later as WM_COMMAND
// kToolbarMenuFirstCommand + index; lists whose rows need a picture (line
// widths, arrow heads, line dashes, parametric shapes) are the preview preset
// popup that the layout window draws itself. Both end in
// applyToolbarMenuChoiceWin with the hit id of the button that opened the
// list and the index of the chosen entry. Current document, UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Win32.h"
#include "renderer/PreviewPresetPopup.h"

// Command ids of the native toolbar menus: entry i is first + i.
inline constexpr UINT kToolbarMenuFirstCommand = 5000;
inline constexpr UINT kToolbarMenuLastCommand = 5199;

// The open preview popup, shared by every window of the process; absent
// while none is open.
inline std::optional<PreviewPresetPopupState> gPreviewPresetPopup;

// The line dash menu's entries, built once: the solid line first (no key,
// labelled "実線"), then every dash style in menu order.
const std::vector<std::pair<std::optional<std::string>, std::string>>& toolbarLineDashChoices();

// A native menu of the labels just below the toolbar button with that hit id,
// the entry at checkedIndex checked. Nothing without a layout window, without
// such a button or when the menu cannot be made. The hit id waits in
// gPendingPresetMenu for the command; a menu dismissed without a choice
// leaves it there until the next menu replaces it.
void showToolbarTextMenuWin(const std::string& hitId, const std::vector<std::string>& labels,
                            std::optional<int64_t> checkedIndex);

// The menu of the title row's controls that did not fit ("lt:titlemore";
// gLayoutChrome's titleOverflow names them): the batch group, order and
// count and the paper as submenus of their choices (the current ones
// checked), the batch, export and print-current commands as items. Its
// entries' indexes: 0 to 99 the batch group, 100 to 119 the count (1 to 20),
// 120 and 121 the order, 122 to 124 the paper, 125 batch, 126 export (the
// export menu follows under the button), 127 print the current layout.
void showTitleOverflowMenuWin();
inline constexpr int64_t kTitleMoreCountFirst = 100;
inline constexpr int64_t kTitleMoreOrderFirst = 120;
inline constexpr int64_t kTitleMorePaperFirst = 122;
inline constexpr int64_t kTitleMoreBatch = 125;
inline constexpr int64_t kTitleMoreExport = 126;
inline constexpr int64_t kTitleMorePrintCurrent = 127;

// The choice of the native menu shown last: applies entry `index` of it and
// forgets the menu, so that a command is consumed once. Nothing while no menu
// is pending.
void runPendingPresetMenuWin(int64_t index);

// Stands in for a shown menu (the scenario runner).
void setPendingPresetMenuWin(std::optional<std::string> hitId);

// Opens the preview popup just below the toolbar button with that hit id,
// replacing an open one. Nothing without such a button.
void openPreviewPresetPopupWin(const std::string& hitId, std::vector<PreviewPresetItem> items,
                               std::optional<int64_t> checkedIndex);

// The preview popup of the parametric shapes ("lt:shapemenu"), the current
// shape kind checked.
void openShapeMenuPopupWin();

// The entry of the open preview popup under a client point of the layout
// window; absent with no popup open, outside it and on its paddings.
std::optional<int64_t> previewPopupItemAtWin(float x, float y);

// Closes the preview popup; nothing when none is open.
void closePreviewPopupWin();

// Applies entry `index` of the list that the button `hitId` opened: to the
// tool settings and, where the list styles objects, to the selection (one
// undo step per document operation). An index outside the list, a
// non-positive line width, an unknown hit id or the lack of a layout
// document changes nothing.
void applyToolbarMenuChoiceWin(const std::string& hitId, int64_t index);

// Entry `index` of the shape popup: the shape kind to draw, and its tool armed.
void applyShapeMenuChoiceWin(int64_t index);
