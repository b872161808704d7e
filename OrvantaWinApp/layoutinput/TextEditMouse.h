#pragma once
// The mouse on the text being edited in place. The control is invisible
// and lets the pointer through, so the layout window hands on what concerns
// the edited text: presses, drags and double clicks inside it move the
// caret and the selection, and the band along the text box's edge starts a
// move of the object instead. The layout window procedure calls these in
// this order:
//   button down: isTextEditEdgeHitWin → endTextEditAndSelectWin, focus and
//     capture to the layout window, beginMoveDragFromTextEditWin; otherwise
//     textEditMouseDownWin, and when that is false the ordinary press;
//   move: while textEditSelDragAnchorWin is set, textEditMouseDragWin;
//   button up: while the anchor is set, release the capture and
//     textEditMouseUpWin;
//   double click: the edge band ends the edit and selects the object,
//     otherwise textEditDoubleClickWin.
// Points are layout client pixels. Current document, UI thread.

#include <cstdint>
#include <optional>

#include "platform/Win32.h"

bool isTextEditEdgeHitWin(float px, float py);
bool textEditMouseDownWin(HWND window, float px, float py, bool shift);
bool textEditMouseDragWin(float px, float py);
bool textEditMouseUpWin();
bool textEditDoubleClickWin(float px, float py);
void beginMoveDragFromTextEditWin(float px, float py);
