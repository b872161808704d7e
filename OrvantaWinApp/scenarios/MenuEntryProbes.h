#pragma once
// Questions scenarios ask of the layout's object menu as a list of entries,
// before it would become a native popup: which commands it offers, whether
// an empty section left two separators in a row, and which entry of a
// submenu carries a label. Labels compare as whole strings; the label probes
// look at plain items and submenus only, never at check items.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/layoutinput/ObjectMenu.h"

// The command offset of every item and check item, in list order.
std::vector<int64_t> menuEntryOffsets(const std::vector<ObjMenuEntry>& entries);
bool hasConsecutiveSeparators(const std::vector<ObjMenuEntry>& entries);
bool hasSubmenuLabelled(const std::vector<ObjMenuEntry>& entries, std::string_view label);
// One list per submenu of that label, in list order.
std::vector<std::vector<ObjMenuEntry::SubItem>> submenuItemsLabelled(const std::vector<ObjMenuEntry>& entries,
                                                                     std::string_view label);

// The plot settings command an item's menu offers.
inline constexpr int64_t kPlotSettingsMenuOffset = 12;
bool hasEnabledPlotSettingsEntry(const std::vector<ObjMenuEntry>& entries);
bool hasPlotSettingsEntry(const std::vector<ObjMenuEntry>& entries);

std::optional<ObjMenuEntry::SubItem> findSubItemLabelled(const std::vector<ObjMenuEntry::SubItem>& items,
                                                         std::string_view label);

// The first plain item with that offset (label, offset, enabled); check
// items, submenus and separators never match.
std::optional<ObjMenuEntry::SubItem> objectMenuItemForOffsetWin(int64_t offset,
                                                                const std::vector<ObjMenuEntry>& entries);
