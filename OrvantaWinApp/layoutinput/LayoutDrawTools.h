#pragma once
// The drawing tools of the layout page as the mouse handlers drive them: an
// object drawn out by a drag (rectangles, ellipses, lines, arrows and the
// parametric shapes), created at the press with a size of 1 and reshaped by
// every move; and a polygon or Bézier path drafted click by click. The tool
// settings (stroke, width, fill, dash, arrow style) come from the toolbar.
// Current document, UI thread; nothing without a layout document.

#include <optional>
#include <string>

// Creates the object of the kind ("rect", "ellipse", "line", "arrow" or a
// parametric shape kind) at the design point; its id.
std::optional<std::string> beginDrawShapeWin(const std::string& kind, double x, double y);
// Reshapes the drawn object for the pointer at (x, y): a line or arrow gets
// its second end there (Shift keeps it horizontal or vertical), any other
// kind the box between the press point and the pointer (Shift makes it a
// square; an empty side counts as 1). Redraws.
void updateDrawnShapeWin(const std::string& id, const std::string& kind, double startX, double startY, double x,
                         double y, bool shift);
// Keeps and selects a drawn object that moved; takes back the press's undo
// step, and with it the object, when it did not. The tool returns to
// "select".
void endDrawShapeWin(const std::string& id, bool moved);
// One click of the polygon ("poly") or Bézier tool: begins a draft, adds a
// point, or finishes the draft closed (on its first point) or open (the
// second click of a double click).
void draftClickWin(double x, double y, bool shift);
// Ends the drafting tool once a draft is finished: forgets the last click and
// returns the tool to "select".
void finishDraftToolWin();
