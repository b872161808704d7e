#pragma once
// Paste onto the active layout. Objects copied inside the program come back
// exactly from the internal clipboard while nothing else was copied since;
// otherwise the system clipboard is read and the richest usable format
// wins: PDF, then an enhanced metafile, then SVG, then an encoded image,
// then a device-independent bitmap, then plain text. Every route that cannot read its format falls
// through to the next without a message. Current document, UI thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/codecs/RgbaDataURL.h"

// Where a paste lands when the sheet was not clicked (design pixels).
inline constexpr double kDefaultPasteX = 40;
inline constexpr double kDefaultPasteY = 40;

// Ctrl+V, the Edit menu's paste and the object menu's paste.
void pasteFromClipboardWin();

// The system clipboard's PDF, metafile, SVG, encoded image or bitmap at
// (x, y); true when one of them was taken (a metafile only when it gave
// objects). The clipboard is closed before anything is
// imported.
bool pasteSystemClipboardWin(double x, double y);

// The clipboard's text as one text box in the tool style at (x, y); true when
// one was added.
bool pasteTextFromClipboardWin(double x, double y);

// The internal clipboard's objects, offset by the paste rule (onto the click,
// else 20 further per paste, unmoved into another layout), one undo step;
// without a copied selection, the clipboard's SVG.
void pasteInternalClipboardWin();

// The clipboard's "image/svg+xml" content at the click position, else at the
// origin.
void pasteClipboardSVGWin();

// The clipboard is open for these three.

// The block of the registered format, all of its bytes; nothing when absent,
// unreadable or empty.
std::optional<std::vector<uint8_t>> clipboardFormatDataWin(const std::u16string& formatName);

// The encoded image of the first present format among "PNG", "TIFF" and
// "JFIF".
std::optional<std::vector<uint8_t>> clipboardPNGDataWin();

// CF_DIB as RGBA pixels (rows from the top); nothing for a bitmap that is
// not uncompressed 24 or 32 bits.
std::optional<RgbaImageData> clipboardDIBImageWin();

// SVG on the clipboard is often padded after its end: the bytes up to and
// including the last "</svg>", or all of them when there is none.
std::string_view svgDocumentBytesWin(std::span<const uint8_t> bytes);

// A device-independent bitmap block as RGBA pixels: a header with a positive
// width, a height that is not 0 (negative: rows top-down), 24 or 32 bits
// uncompressed, and every row inside the block. A 32-bit bitmap whose alpha
// is 0 throughout is taken as opaque.
std::optional<RgbaImageData> rgbaFromDIBWin(std::span<const uint8_t> block);
