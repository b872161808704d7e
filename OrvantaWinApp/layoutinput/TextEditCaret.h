#pragma once
// What the page draws of an open in-place edit, the control being
// invisible: the edited object from the live runs, the translucent
// selection rows and the blinking caret, with the caret timer on the layout
// window. Horizontal positions come from the control, vertical ones from the
// program's own text layout. Current document, UI thread.

#include <array>
#include <optional>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"
#include "platform/Win32.h"

struct LiveEditTextWin {
    Annotation live;
    std::optional<std::array<CGPoint, 4>> caret;  // design points
    std::vector<std::array<CGPoint, 4>> selection;
};

// The edited object with the live runs written in, and its caret and
// selection rows.
LiveEditTextWin layoutLiveEditTextWin(const Annotation& annotation);
// gTextCaretTile from the above; cleared when there is nothing to draw.
void buildTextCaretTileWin();
// After any selection or content change in the control.
void textEditSelectionChangedWin();
// The layout window's WM_TIMER asks this first: true when the id is the caret's.
bool textEditCaretTimerWin(UINT_PTR timerId);
void stopTextEditCaretBlinkWin();
