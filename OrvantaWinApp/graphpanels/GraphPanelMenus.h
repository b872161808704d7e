#pragma once
// The native popup menus of a graph panel's chrome: the plot type and
// resolution menus and, per axis, the channel and scale menus. Opening one
// records what it is about in the document's pending field for its kind and
// shows it; the choice comes back later as a WM_COMMAND in the menu's range,
// which the workspace window routes to the applying function only while that
// field is set. Applying takes and clears the field first, so a command is
// used once, and drops a choice whose panel has closed meanwhile. Current
// document, UI thread.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/Win32.h"

// Command ids: entry i of the plot type or resolution menu is
// kGraphPanelMenuFirstCommand + i, channel i of an axis menu
// kAxisChanMenuFirstCommand + i, and the scales linear, log and biex
// kAxisKindMenuFirstCommand + 0, 1, 2.
inline constexpr UINT kGraphPanelMenuFirstCommand = 5700;
inline constexpr UINT kAxisChanMenuFirstCommand = 5900;
inline constexpr UINT kAxisChanMenuLastCommand = 5999;
inline constexpr UINT kAxisKindMenuFirstCommand = 6000;
inline constexpr UINT kAxisKindMenuLastCommand = 6002;

// (value, label) of each entry of the "gtype" or "res" menu, in menu order;
// empty for any other field.
std::vector<std::pair<std::string, std::string>> graphPanelMenuItemsWin(const std::string& field);

// The plot type ("gtype") or resolution ("res") menu of the panel at a
// screen point, owned by the workspace window. Nothing for an unknown panel
// or field.
void beginGraphPanelDropdownWin(int64_t panelId, const std::string& field, POINT screenPoint);

// Entry `index` of the pending plot type or resolution menu: the panel's type
// or resolution set and its plot rebuilt.
void setGraphPanelTypeWin(int64_t index);

// The channel menu of the panel's x axis (isX) or y axis, the channel shown
// checked. Nothing while the sample's channels are unknown. A sample with
// more channels than the command range offers lists the first ones.
void beginAxisChanMenuWin(const GraphPanelState& panel, bool isX, POINT screenPoint, HWND owner);

// The command of the pending channel menu: the axis shows that channel and
// the plot is rebuilt.
void setGraphPanelAxisChannelWin(int64_t commandId);

// The scale menu (linear, log, biexponential) of the channel on the panel's
// axis, its current scale checked. Nothing while the sample's channels are
// unknown or the axis's channel lies outside them.
void beginAxisKindMenuWin(const GraphPanelState& panel, bool isX, POINT screenPoint, HWND owner);

// The command of the pending scale menu: the scale stored for the channel name
// in the flow workspace (made when missing), the workspace marked changed and
// the panel's plot rebuilt. Other panels take it up on their next build.
void setGraphPanelAxisScaleWin(int64_t commandId);
