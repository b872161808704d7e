#pragma once
// The mouse on the graph panels and axis gear popups of the workspace
// canvas: raising, moving, resizing and closing panels, their chrome
// buttons, the gate tools in the plot area, picking and dragging gates,
// drilling down into a population, the population-count menu, and moving,
// closing and sliding the gear popups. The canvas's mouse handling calls
// these at their places in its press, move and release order; each says
// whether it took the event. Current document, UI thread.

#include "platform/Win32.h"

// A press on a gear popup or a graph panel.
bool panelsLeftPressWin(HWND hwnd, float x, float y);
// The popup move and slider drag, panel move and resize, gate drawing
// gesture and gate drag.
bool panelsMouseMoveWin(HWND hwnd, float x, float y);
// The end of a gate drag, which comes before every other release.
bool panelsGateEditReleaseWin(HWND hwnd);
// The ends of the popup, panel and gesture gestures.
bool panelsLeftReleaseWin(HWND hwnd);
// Polygon completion, then drill-down into the population under the point.
bool panelsPolygonDoubleClickWin(HWND hwnd);
bool panelsDrillDownWin(HWND hwnd, float x, float y);
// The population-count menu on a panel's plot area.
bool panelsRightPressWin(HWND hwnd, float x, float y);
