/*
 * Answers questions about an object menu held as a flat list of entries by walking the list from
 * the front, without changing it. Most probes hand a predicate to one shared search and then test
 * the pointer it gives back; the others run a loop of their own. What they return are flags and
 * copies, so a result stays valid after the list is gone.
 */
#include "OrvantaWinApp/scenarios/MenuEntryProbes.h"

#include <string>

namespace {

using Kind = ObjMenuEntry::Kind;

// The result points into the caller's vector and holds only while that vector lives unchanged;
// null means that no entry was accepted, as with an empty list.
const ObjMenuEntry* firstEntry(const std::vector<ObjMenuEntry>& entries, auto&& accepts) {
    for (const ObjMenuEntry& e : entries)
        if (accepts(e)) return &e;
    return nullptr;
}

// The plot settings entry as the menu of a plot item writes it.
bool isPlotSettingsItem(const ObjMenuEntry& e) {
    // Label and offset must both match, so the same text on another command does not count.
    return e.kind == Kind::item && e.label == "プロット設定" && e.offset == kPlotSettingsMenuOffset;
}

}  // namespace

std::vector<int64_t> menuEntryOffsets(const std::vector<ObjMenuEntry>& entries) {
    std::vector<int64_t> offsets;
    for (const ObjMenuEntry& e : entries)
        if (e.kind == Kind::item || e.kind == Kind::checkItem) offsets.push_back(e.offset);
    return offsets;
}

bool hasConsecutiveSeparators(const std::vector<ObjMenuEntry>& entries) {
    // Starting at 1 keeps entries[i - 1] in range; a list of zero or one entry yields false.
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i - 1].kind == Kind::separator && entries[i].kind == Kind::separator) return true;
    return false;
}

bool hasSubmenuLabelled(const std::vector<ObjMenuEntry>& entries, std::string_view label) {
    const auto submenu = [&](const ObjMenuEntry& e) { return e.kind == Kind::submenu && e.label == label; };
    return firstEntry(entries, submenu) != nullptr;
}

std::vector<std::vector<ObjMenuEntry::SubItem>> submenuItemsLabelled(const std::vector<ObjMenuEntry>& entries,
                                                                     std::string_view label) {
    std::vector<std::vector<ObjMenuEntry::SubItem>> lists;
    // A matching submenu without items still adds an empty inner list, so "present but empty"
    // differs from "absent".
    for (const ObjMenuEntry& e : entries)
        if (e.kind == Kind::submenu && e.label == label) lists.push_back(e.items);
    return lists;
}

bool hasEnabledPlotSettingsEntry(const std::vector<ObjMenuEntry>& entries) {
    // Being enabled is part of the predicate, so a disabled match does not end the search before
    // an enabled one further on.
    return firstEntry(entries, [](const ObjMenuEntry& e) { return isPlotSettingsItem(e) && e.enabled; }) != nullptr;
}

bool hasPlotSettingsEntry(const std::vector<ObjMenuEntry>& entries) {
    return firstEntry(entries, isPlotSettingsItem) != nullptr;
}

std::optional<ObjMenuEntry::SubItem> findSubItemLabelled(const std::vector<ObjMenuEntry::SubItem>& items,
                                                         std::string_view label) {
    for (const ObjMenuEntry::SubItem& item : items)
        if (item.label == label) return item;
    return std::nullopt;
}

std::optional<ObjMenuEntry::SubItem> objectMenuItemForOffsetWin(int64_t offset,
                                                                const std::vector<ObjMenuEntry>& entries) {
    const ObjMenuEntry* found =
        firstEntry(entries, [&](const ObjMenuEntry& e) { return e.kind == Kind::item && e.offset == offset; });
    if (!found) return std::nullopt;
    return ObjMenuEntry::SubItem{found->label, found->offset, found->enabled};
}
