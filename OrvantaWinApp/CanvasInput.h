#pragma once
// Small steps every mouse handler of the workspace canvas takes: a coordinate
// in the debug lines, a redraw, and the capture a gesture holds until its
// release.

#include <string>

#include "OrvantaWinApp/DocumentState.h"
#include "base/NumberFormat.h"
#include "platform/Win32.h"

inline std::string canvasCoordText(float v) { return base::formatShortestFloatWithFraction(v); }

inline void invalidateCanvasWin(HWND hwnd) {
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

inline void captureCanvasMouseWin(HWND hwnd) {
    SetCapture(hwnd);
    gMouseCaptured = true;
}
