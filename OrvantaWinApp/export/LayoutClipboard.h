#pragma once
// Copy and cut of the layout selection. A copy keeps the program's own exact
// copy of the selected objects for a paste inside the program (any document
// of the process), and puts pictures of the selection on the system
// clipboard for other programs. Current document, UI thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "OrvantaWinApp/export/PngExport.h"
#include "VeziDova/layout/ClipboardBlob.h"
#include "platform/Win32.h"

// The last copied or cut selection, for every document of the process;
// replaced by each copy of a non-empty selection, never cleared.
inline std::optional<ClipboardBlob> gInternalClipboard;
// The system clipboard's sequence number read right after the last copy: a
// paste that still sees it knows nothing else was copied since.
inline uint32_t gInternalClipboardSeq = 0;

// Resolution of the raster formats a copy writes.
inline constexpr double kClipboardCopyDpi = 300;

// Ctrl+C, the Edit menu's copy and the object menu's copy. Nothing without a
// layout document or a selection: neither clipboard changes.
void copySelectionWin();

// Ctrl+X: copy, delete the selection (one undo step), redraw. Nothing with an
// empty selection.
void cutSelectionWin();

// The vector pictures of the selection for the system clipboard, made before
// the clipboard is opened. A missing one is skipped.
struct SelectionVectorCopyWin {
    // The PDF document of the selection, written under "Portable Document
    // Format" and then "PDF", each in a block of its own.
    std::optional<std::vector<uint8_t>> pdf;
    // The enhanced metafile of the selection (null when there is none),
    // written first of all formats (CF_ENHMETAFILE). Whoever writes the
    // formats owns it: the clipboard takes it, or it is deleted when the
    // clipboard cannot be opened or does not take it.
    HENHMETAFILE emf = nullptr;
};

// The metafile and PDF of the selection, in that order: buildSelectionEMFWin
// and the selection PDF, each missing when there is none.
SelectionVectorCopyWin buildSelectionVectorCopyWin();

// The raster of the selection's export region at 300 dpi on a transparent
// background (everything of the current layout inside the region). Nothing
// without a region, a render backend or tiles.
std::optional<LayoutRasterWin> selectionClipboardRasterWin();

// Writes what was made, owned by owner: the metafile, the PDF, then the raster
// as "PNG" at 300 dpi (when it encodes) and as a device-independent bitmap.
// Nothing is opened when there is nothing to write; a format the clipboard
// refuses is freed and the others are still written.
void writeSelectionFormatsWin(HWND owner, const SelectionVectorCopyWin& vector,
                              const std::optional<LayoutRasterWin>& raster);

// Every format of the selection, owned by owner: the vector pictures, then
// the raster as "PNG" and as a device-independent bitmap. Nothing is opened
// when no format could be made; a format the clipboard refuses is freed and
// the others are still written.
void putSelectionOnClipboardWin(HWND owner);

// The bytes as one movable block under the registered format name; a block
// the clipboard does not take is freed. The clipboard is open. False when
// nothing was placed.
bool putClipboardBytesWin(const char16_t* formatName, std::span<const uint8_t> bytes);

// CF_DIB of width × height RGBA pixels (rows from the top): a 40-byte
// header, rows bottom-up, each pixel B, G, R, A. The clipboard is open and
// emptied. Nothing for a size that does not match the pixels or does not fit
// the header's 32-bit fields; false when nothing was placed.
bool setClipboardDIBWin(std::span<const uint8_t> rgba, int64_t width, int64_t height);
