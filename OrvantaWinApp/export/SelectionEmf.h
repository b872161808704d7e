#pragma once
// The enhanced metafile of the selection for the clipboard: the page of the
// selection PDF (the selected plot items and objects on their export
// bounds) recorded through the printer sink on a metafile DC of the screen.
// Current document, UI thread.

#include <cstdint>
#include <optional>

#include "platform/Win32.h"

// The metafile frame of a page of width × height design pixels (96 per
// inch) in 0.01 mm: (0, 0, W, H), each side rounded half away from zero.
// Nothing when a side is below 1 or does not fit 32 bits.
std::optional<RECT> selectionEmfFrameWin(int64_t width, int64_t height);

// The selection recorded as a metafile in memory, drawing coordinates in
// design pixels relative to the selection's bounds; the caller owns the
// handle. Null without a layout document, a selection or export bounds, or
// when the metafile cannot be made; a metafile whose sink cannot be set up
// comes back empty.
HENHMETAFILE buildSelectionEMFWin();
