#pragma once
// The screen eyedropper: takes a colour from anywhere on the screen. A nearly
// transparent window over every monitor catches the mouse, a small label
// beside the cursor shows the colour under it, a left click takes it and
// Escape abandons the pick. UI thread; the pick belongs to the document that
// started it.

#include <functional>
#include <optional>
#include <string>

#include "platform/Win32.h"

// Starts a pick; the result arrives later through one of the callbacks
// (either may be empty). While a pick runs a second start is ignored, its
// callbacks never called. A taken colour also becomes the newest recent colour.
void beginEyedropperWin(std::function<void(const std::string&)> onPick, std::function<void()> onCancel);

// Samples the screen pixel under the cursor and moves and repaints the label.
void updateEyedropperSampleWin();

// Ends the pick, with the last sample when accept is true (a pick that never
// sampled anything ends as abandoned), and calls its completion.
void endEyedropperWin(bool accept);

LRESULT eyedropperOverlayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registers one of the eyedropper's window classes.
void registerEyedropperClassWin(LPCWSTR className, WNDPROC proc);

// The completion of a pick started from the colour picker: onPick and the
// recent colours with a colour, onCancel without.
void pickerEyedropperCompletionWin(const std::optional<std::string>& color,
                                   const std::function<void(const std::string&)>& onPick,
                                   const std::function<void()>& onCancel);
