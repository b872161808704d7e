#pragma once
// Small steps every mouse handler of the workspace canvas takes: a coordinate
// in the debug lines, a redraw, the capture a gesture holds until its
// release, and the number inside a hit id.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "OrvantaWinApp/startup/DocumentState.h"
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

// The text as a whole decimal number (sign allowed), as hit ids carry indices.
inline std::optional<int64_t> hitIdNumberWin(std::string_view text) {
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}
