#pragma once
// The layout window's plain keys and the duplicate command, and the small
// state changes they share with the toolbar: leaving image crop mode,
// abandoning a drawing draft, and bringing the window in line with the active
// layout after undo, redo, a tab switch or pasted layouts. UI thread only.

#include "platform/Win32.h"

// Delete and Backspace, the arrow keys (nudging the selection by 1, or 10 with
// Shift, one undo step each; without a selection left and right switch
// layouts), Escape, and in crop mode only Enter (crop) and Escape (leave).
void layoutKeyDownWin(WPARAM vk, bool shift);

// Copies the selection next to it at the offset the previous copy was last
// given from its source, so that duplicate, move, duplicate continues the
// series; the copies become the selection. One undo step.
void duplicateSelectionWin();

// Leaves image crop mode without cropping.
void exitImageCropModeWin();

// Enters crop mode for the one selected image, or leaves it when that image is
// being cropped; nothing without a single selected image.
void toggleImageCropModeWin();

// Abandons a polygon or Bezier draft in progress and returns to the select tool.
void cancelDraftShapeWin();

// The window's view of the active layout after it or the layout list changed:
// tab titles, the plot index, missing plot renders, tiles, overlay, paper,
// chrome and window titles.
void syncActiveLayoutStateWin();
