#pragma once
// The floating panels of the layout window take the mouse before the toolbar
// and the page. The window procedure asks the colour picker first, on its
// own (colorPickerLButtonDownWin, colorPickerMouseMoveWin), then after the
// zoom slider and scroll bars the other kinds through the steps here, always
// in the order line spacing, adjust, object finder, plot settings, gate
// style, legend. The first panel with something under the pointer takes a
// press; the first running drag takes a move and is ended by the release.
// Each kind's own hits and drags live with its host (LineSpacingHost,
// AdjustHost, PlotSettingsHost, GateStyleHost, LegendHost); the object
// finder's press, title drag and release are here. Current document, UI
// thread; points are layout client pixels.

#include "platform/Win32.h"

// A press on one of the other panels: true when one took it, the window then
// invalidated.
bool layoutPanelPressWin(HWND hwnd, float x, float y);

// A move during a title or slider drag of the other panels: true when one
// took it. False otherwise, with the hover tip brought up to date for the
// point (over a legend panel its hit, else the toolbar's).
bool layoutPanelDragMoveWin(HWND hwnd, float x, float y);

// The release: ends the first running panel drag, the colour picker's first;
// false when none was running.
bool layoutPanelReleaseWin();

// The object finder: "close", "title" (starts its drag and captures the
// mouse for the layout window), "clear", "select" and "row:" + group key.
bool objectFinderLButtonDownWin(float x, float y);
bool objectFinderMouseMoveWin(float x, float y);
bool objectFinderLButtonUpWin();
