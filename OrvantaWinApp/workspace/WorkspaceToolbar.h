#pragma once
// The workspace frame and its toolbar: the frame lays its two children out and
// forwards menu commands to the canvas; the toolbar paints the product name,
// the buttons with their icons, the automatic-compensation check box and the
// status text, and runs a button on press. Current document, UI thread.

#include <string>
#include <vector>

#include "native/QVCanvas.h"
#include "platform/Win32.h"

LRESULT wsFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT wsToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Paints the toolbar into the device context (w × h pixels) and rebuilds
// gWsToolbarHits. Without a graphics wrapper only the background and the
// bottom line are drawn.
void paintWorkspaceToolbarWin(HDC dc, int w, int h);

// A closed path through the points filled with the winding rule; nothing for
// fewer than three points.
struct ToolbarPointWin {
    double x = 0;
    double y = 0;
};
void fillToolbarPolygonWin(QVGraphics* g, const std::vector<ToolbarPointWin>& points, uint32_t rgb);

// Width of the text in the toolbar font of the size.
double measureToolbarTextWin(QVGraphics* g, const std::string& text, double size, bool bold);

// Runs the toolbar hit area (a "mbtn:" button or "autoComp").
void runWsToolbarActionWin(const std::string& hitId);
