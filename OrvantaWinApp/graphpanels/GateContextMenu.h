#pragma once
// The workspace window's two small popup menus: the gate menu of a gate tree
// row (rename, colour, delete) and the population-count switch of the graph
// panels. Current document, UI thread.

#include <cstdint>
#include <string>

#include "platform/Win32.h"

inline constexpr int kCmdGateRename = 5600;
inline constexpr int kCmdGateColor = 5601;
inline constexpr int kCmdGateDelete = 5602;

// Remembers the gate, then shows the menu at the screen point.
void showGateContextMenuWin(HWND owner, const std::string& fileId, const std::string& gateId, POINT screenPoint);
// Entry 0 renames, 1 recolours, 2 deletes the remembered gate, once.
void applyGateContextMenuChoiceWin(HWND owner, int64_t index);
// "細胞数を表示", ticked while the counts are shown; command 6850.
void showPopCountMenuWin(HWND owner, POINT screenPoint);
