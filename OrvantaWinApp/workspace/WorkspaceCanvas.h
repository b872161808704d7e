#pragma once
// The workspace canvas window procedure: it makes the window's document
// current, paints the canvas from its tiles, follows size changes, takes
// over what background builds hand back, passes the mouse, keys, commands
// and dropped files to their handlers (WorkspaceMouse, WorkspacePanelMouse,
// WorkspaceKeys, then MenuCommands for the menu bar, DroppedFiles), shows
// the divider cursor, ends a gesture whose capture is lost as a button
// release, and tears the document down with the window. UI thread only.

#include "platform/Win32.h"

LRESULT wsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
