#pragma once
// What an in-place EDIT control shows right now, for chrome builders that
// draw the field themselves: its text, caret and selection.

#include <string>

#include "platform/Win32.h"
#include "renderer/UITextField.h"

// With a control and isActive: its text (at most 128 UTF-16 units, untrimmed)
// and selection, caret at the selection's end. Otherwise the default text, not
// editing, without caret or selection.
FieldLiveState snapshotEditControlWin(HWND control, bool isActive, const std::string& defaultText);
