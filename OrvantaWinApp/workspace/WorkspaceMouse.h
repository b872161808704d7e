#pragma once
// The workspace canvas's mouse handling outside the floating panels: the
// sample list and gate tree (row selection, check-box brush, row presses
// that may become drags), the group bar and its pills (select, reorder,
// rename, delete), the divider, both scroll bars, the wheel and the hover
// tips, and the order in which a press, move and release consult the colour
// picker the canvas hosts. Branches of the canvas procedure; client
// coordinates; current document, UI thread.

#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/Win32.h"

// WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN.
void workspaceLeftPressWin(HWND hwnd, float x, float y);
void workspaceMouseMoveWin(HWND hwnd, float x, float y);
void workspaceLeftReleaseWin(HWND hwnd, float x, float y);
void workspaceDoubleClickWin(HWND hwnd, float x, float y);
void workspaceRightPressWin(HWND hwnd, float x, float y);
// WM_MOUSEWHEEL: the point in lParam is in screen coordinates.
void workspaceWheelWin(HWND hwnd, WPARAM wParam, LPARAM lParam);

// The first chrome area under the point, in list order, that a click acts
// on: the tip-only areas over a gate's name and "U" label are passed over.
const UIHit* workspaceChromeHitAtWin(float x, float y);
// The divider's area when the point lies in it and not on the tree's scroll
// thumb: there the pointer shows the resize arrows and a press resizes the
// left column, also over the scroll track the area covers.
const UIHit* workspaceDividerAtWin(float x, float y);
// The row of the "gaterow:" area under the point; none when there is no such
// area or its index is not a row.
std::optional<int64_t> gateTreeRowAtWin(float x, float y);
// The areas of the list whose identifier begins with "group:", in order.
std::vector<UIHit> groupPillHitRegionsWin(const std::vector<UIHit>& hits);

// "selectall": every sample on, or every one off when all are on already.
void toggleSelectAllSamplesWin();
// "group:add": the new group dialog over the owner; the group gets the
// checked samples.
void promptNewGroupWin(HWND owner);
