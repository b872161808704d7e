#pragma once
// The left mouse button on the layout page. The press finds what lies under
// the pointer and arms exactly one gesture in the current document's gesture
// fields (pan, crop handle, guide, sheet resize, drafting click, node drags,
// group and object handles, drawing, plot label, move or click, marquee);
// every move drives the armed gesture, rewriting the document live from what
// it was at the press, the first effective move recording the gesture's one
// undo step; the release ends the gesture, turns a click without motion into
// its effect and rebuilds what the gesture changed. Current document, UI
// thread.

#include <chrono>
#include <string>
#include <vector>

// The Shift and Alt states some gestures read: 0 up, 1 down, 2 (the default)
// the keyboard. Only the scenario runner sets them.
inline int shiftKeyOverrideWin = 2;
inline int altKeyOverrideWin = 2;
bool shiftDownOverrideWin();
bool altDownOverrideWin();

// A press at the client point (x, y); shift tells whether Shift was held.
// The window procedure has ended any text edit and captured the mouse.
void layoutPlotMouseDown(float x, float y, bool shift);
// A move to the client point (x, y).
void layoutPlotMouseMove(float x, float y);
// The release of the button.
void layoutPlotMouseUp();

// One debug-log line with the time since the press began.
void logMouseDownCheckpointWin(const std::string& name, std::chrono::steady_clock::time_point pressStart);
// The id names no plot item (an annotation, or nothing at all).
bool isNotPlotItemWin(const std::string& id);
// Some id of the list names no plot item.
bool selectionHasAnnotationsWin(const std::vector<std::string>& ids);
// Ends the move-or-click gesture without any effect.
void clearMoveDragStateWin();
