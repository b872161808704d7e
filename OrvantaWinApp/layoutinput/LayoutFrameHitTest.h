#pragma once
// The resize edges of windows that draw their own frame over the whole
// client area (the layout window and the workspace frame): a band along
// each edge of the client area answers WM_NCHITTEST as a resize edge or
// corner. Where a scrollbar lies along the right or bottom edge the band is
// narrowed so that the scrollbar stays usable. UI thread.

#include <optional>

#include "platform/Win32.h"

// A hit-test code, or none for the caller's default handling: also for a
// missing, maximised or unsizable window and for points the system already
// counts as non-client. The bars are the scrollbars' thickness, none when hidden.
std::optional<LRESULT> layoutNonClientHitTestWin(HWND hwnd, LPARAM lParam, std::optional<float> bottomBarHeight,
                                                 std::optional<float> rightBarWidth);
