#pragma once
// How the DPI of a window on the display is worked out, and where a window
// whose DPI changes is suggested to go: pure functions, so that the rules are
// tested without a display.

#include "platform/WinTypes.h"

namespace platform::DisplayDpi {

// The DPI at which a window shows: GDK's scale factor of its monitor (device
// pixels per window pixel; below 1 counts as 1) times the font resolution the
// desktop sets (GtkSettings' gtk-xft-dpi, in 1024ths of a dot per inch; 0 or
// below means unset, which is 96). A resolution outside 48 to 480 DPI is held
// to the nearer end, and a scale factor above 8 is taken as 8, so that a
// stray setting cannot make the program lay itself out at an absurd size.
UINT windowDpi(int scaleFactor, int xftDpi);

// The rectangle a window of the rectangle at oldDpi is suggested to take at
// newDpi: its size scaled by newDpi / oldDpi (rounded to the nearest pixel)
// about its top-left corner, which stays where it is. A DPI of 0 or one
// above 65535 changes nothing.
RECT suggestedRect(const RECT& rect, UINT oldDpi, UINT newDpi);

}  // namespace platform::DisplayDpi
