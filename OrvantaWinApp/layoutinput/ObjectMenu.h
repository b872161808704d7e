#pragma once
// The layout canvas's right-click menus. The object menu is first described
// as a list of entries that depends on what is selected, then turned into a
// native popup menu; the chosen command comes back to the layout window as
// WM_COMMAND (kObjMenuCommandBase + code) and runs here. A layout tab has a
// small menu of its own (kTabMenuCommandBase + choice). Current document, UI
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/model/GateObj.h"
#include "platform/Win32.h"

class LayoutDoc;

inline constexpr int kObjMenuCommandBase = 5400;
inline constexpr int kTabMenuCommandBase = 5200;
// Gate style commands run from 40 to 99: at most this many gates are listed.
inline constexpr int64_t kObjMenuMaxGates = 60;

// The resolution of the single selected image as the last object menu was
// built, kept for its "original resolution" export; none otherwise.
inline std::optional<double> gObjMenuImageDpi;

struct ObjMenuEntry {
    enum class Kind { item, checkItem, submenu, separator };
    struct SubItem {
        std::string label;
        int64_t offset = 0;
        bool enabled = true;
        bool operator==(const SubItem&) const = default;
    };

    Kind kind = Kind::separator;
    std::string label;
    int64_t offset = 0;     // the command code (item, check item)
    bool enabled = true;    // item, submenu
    bool checked = false;   // check item
    std::vector<SubItem> items;  // submenu

    static ObjMenuEntry item(std::string label, int64_t offset, bool enabled) {
        return {Kind::item, std::move(label), offset, enabled, false, {}};
    }
    static ObjMenuEntry checkItem(std::string label, int64_t offset, bool checked) {
        return {Kind::checkItem, std::move(label), offset, true, checked, {}};
    }
    static ObjMenuEntry submenu(std::string label, bool enabled, std::vector<SubItem> items) {
        return {Kind::submenu, std::move(label), 0, enabled, false, std::move(items)};
    }
    static ObjMenuEntry separator() { return {}; }

    bool operator==(const ObjMenuEntry&) const = default;
};

// The entries for the active layout's selection; isItem: the click was on a
// plot item (gCtxItemId). Records the single image's resolution in
// gObjMenuImageDpi.
std::vector<ObjMenuEntry> buildObjectMenuEntriesWin(LayoutDoc& doc, bool isItem);

// Builds the entries and tracks them as a popup owned by the layout window;
// nothing but a debug line without the window or document.
void showObjectContextMenu(POINT screenPoint, bool isItem);

// code = WM_COMMAND identifier − kObjMenuCommandBase. A command whose
// precondition no longer holds does nothing.
void applyObjectMenuChoiceWin(int64_t code);

// The tab's menu: rename, and delete while there are two layouts or more.
void showTabContextMenuWin(int64_t tabIndex, POINT screenPoint);
// choice = WM_COMMAND identifier − kTabMenuCommandBase; nothing without a
// pending tab menu.
void applyTabMenuChoice(int64_t choice);

// The gates drawn in the right-clicked plot item, in listing order.
std::vector<std::pair<std::string, GateObj>> contextPlotGatesWin();

// The selected object when it is the only one and a polygon or path.
std::optional<std::string> singleNodeEditableSelectionWin();
