#pragma once
// The clipboard as another program sees it: data put there under a format
// registered by name, the way a foreign application would, and looks at what
// the program's own copy left there. UI thread, between a scenario's steps.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Win32.h"

// The id of the format registered under the UTF-8 name (0 when refused).
UINT registerClipboardFormatNameWin(std::string_view name);

// Opens the clipboard for owner, empties it and leaves the bytes as the
// format's only data (a zero-size block for no bytes). False when the
// clipboard cannot be opened (a DEBUG line names the format and the error),
// the block cannot be made or the clipboard refuses it (the block is freed).
// The clipboard is closed on every path.
bool putBytesOnClipboardWin(HWND owner, std::string_view name, std::span<const uint8_t> bytes);

// The text's UTF-8 bytes (no ending NUL) handed to the clipboard under the
// registered name; the caller has opened it. False, the clipboard untouched,
// for a format id of 0 or a block that cannot be made; false also when the
// clipboard refuses the block (which is then freed).
bool setClipboardBytesUnderNameWin(std::string_view name, std::string_view text);

// Whether data of the registered format is on the clipboard (false for an id
// of 0).
bool clipboardHasNamedFormatWin(std::string_view name);

// What the clipboard holds under the registered name: whether there is data,
// its GlobalSize and whether it starts with its signature ("%PDF" for the
// name "PDF", the PNG signature's first four bytes for every other name; at
// least 4 bytes either way). All false and 0 when the clipboard cannot be
// opened, there is no data or it cannot be locked (a zero-size block).
struct ClipboardFormatHeadWin {
    bool present = false;
    uint64_t size = 0;
    bool signatureOk = false;
    bool operator==(const ClipboardFormatHeadWin&) const = default;
};
ClipboardFormatHeadWin inspectClipboardFormatWin(std::string_view name);

// How often each id occurs in the list.
std::map<uint32_t, int64_t> formatIdCountsWin(const std::vector<uint32_t>& ids);
