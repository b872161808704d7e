#pragma once
// The popup menus of a Bézier path in node editing: the node menu a
// right-click on a node opens (corner or smooth, add a handle, close, open,
// delete) and the one-entry menu that ends node editing, opened on the path
// away from its nodes. A chosen entry comes back to the layout window as
// WM_COMMAND kNodeMenuCommandBase + choice; the path and node the menu was
// opened for wait in gPendingNodeMenuId and gPendingNodeMenuIndex until the
// choice is applied. Current document, UI thread.

#include <cstdint>
#include <optional>
#include <string>

#include "VeziDova/layout/LayoutDoc.h"
#include "platform/Win32.h"

// The layout window hands every command from here to base + 99 to
// applyBezierNodeMenuChoiceWin, less the base.
inline constexpr int kNodeMenuCommandBase = 6200;
// The choice of the one entry of the menu that ends node editing.
inline constexpr int kNodeMenuEndEditingChoice = 9;

// One node of a path: whether the path is edited through its node list (else
// through its commands, node i being the end of command i), the node's mode
// (node list only), the length of the list used, and where the node lies.
struct bezierNodeInfo {
    bool usesNodes = false;
    std::optional<std::string> mode;
    int64_t count = 0;
    bool isEnd = false;
    bool isInner = false;
    bool closed = false;
    bool operator==(const bezierNodeInfo&) const = default;
};

// None when the active page has no "bezier" object with this id, it has no
// list, or the index lies outside the list.
std::optional<bezierNodeInfo> bezierNodeInfoWin(const std::string& id, LayoutDoc& doc, int64_t index);
// Whether a curve segment at the node already bends away from it (a control
// point at least half a design pixel off).
bool bezierNodeHasHandlesWin(const std::string& id, LayoutDoc& doc, int64_t index);
// Whether "add handle" is offered: the node has none yet, and for a path
// edited through its commands it is not the start point.
bool bezierNodeCanAddHandleWin(const std::string& id, LayoutDoc& doc, int64_t index);

// AppendMenuW of one node menu entry under kNodeMenuCommandBase + choice.
bool appendNodeMenuEntryWin(HMENU menu, UINT flags, int choice, const char16_t* text);
// AppendMenuW of the enabled entry that ends node editing.
bool appendNodeEditExitEntryWin(HMENU menu, const char16_t* text);

void setPendingNodeMenuIdWin(std::optional<std::string> id);
int64_t pendingNodeMenuIndexWin();
void setPendingNodeMenuIndexWin(int64_t index);

// The node menu at a screen point, owned by the layout window; nothing
// without a window, a document or such a node.
void showBezierNodeMenuWin(const std::string& id, int64_t index, POINT screenPoint);
// The menu that ends node editing, for the path at a screen point.
void showBezierEditEndMenuWin(const std::string& id, POINT screenPoint);
// Runs a chosen entry on the pending path and node, each change one undo
// step, and clears the pending values whatever the choice.
void applyBezierNodeMenuChoiceWin(int choice);
