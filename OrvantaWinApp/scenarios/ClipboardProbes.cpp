// Clipboard data placed and read as a foreign program does it.

#include "OrvantaWinApp/scenarios/ClipboardProbes.h"

#include <cstring>

#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "base/Utf.h"

namespace {

// A movable block holding the bytes; null when it cannot be made.
HGLOBAL blockWithBytes(std::span<const uint8_t> bytes) {
    // The clipboard takes movable memory only. The caller owns the returned block until handOver
    // passes it on.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block) return nullptr;
    // A zero-size block cannot be locked, and has nothing to copy.
    if (bytes.empty()) return block;
    void* data = GlobalLock(block);
    if (!data) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// Hands the block over; frees it when the clipboard does not take it.
bool handOver(UINT format, HGLOBAL block) {
    // On success the system owns the block, and it must not be freed or written to here any more.
    if (SetClipboardData(format, block)) return true;
    GlobalFree(block);
    return false;
}

// The size is compared first so that memcmp never reads past short data: 3 bytes against a 4-byte
// prefix give false.
bool startsWith(const uint8_t* data, uint64_t size, std::span<const uint8_t> prefix) {
    return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

}  // namespace

// Registering a known name returns its existing id, which is how the writers and readers here meet
// on one format. 0 means failure.
UINT registerClipboardFormatNameWin(std::string_view name) {
    const std::u16string wide = base::utf8ToUtf16(name);
    return RegisterClipboardFormatW(reinterpret_cast<LPCWSTR>(wide.c_str()));
}

bool putBytesOnClipboardWin(HWND owner, std::string_view name, std::span<const uint8_t> bytes) {
    if (!OpenClipboard(owner)) {
        printScenarioLineWin("UITEST DEBUG paste_from_system: OpenClipboard失敗 name=" + std::string(name) +
                             " err=" + std::to_string(GetLastError()));
        return false;
    }
    // From here the earlier contents are gone, even if placing the new bytes fails.
    EmptyClipboard();
    bool ok = false;
    if (HGLOBAL block = blockWithBytes(bytes)) {
        const UINT format = registerClipboardFormatNameWin(name);
        if (format != 0)
            ok = handOver(format, block);
        else
            GlobalFree(block);
    }
    CloseClipboard();
    return ok;
}

// Neither opens nor empties the clipboard: the caller must hold it open, and formats already
// placed stay. No terminating zero is added to the text.
bool setClipboardBytesUnderNameWin(std::string_view name, std::string_view text) {
    const UINT format = registerClipboardFormatNameWin(name);
    if (format == 0) return false;
    HGLOBAL block = blockWithBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return block && handOver(format, block);
}

// This query works without opening the clipboard.
bool clipboardHasNamedFormatWin(std::string_view name) {
    const UINT format = registerClipboardFormatNameWin(name);
    return format != 0 && IsClipboardFormatAvailable(format);
}

ClipboardFormatHeadWin inspectClipboardFormatWin(std::string_view name) {
    if (!OpenClipboard(nullptr)) return {};
    const UINT format = registerClipboardFormatNameWin(name);
    // The handle stays the clipboard's property: it is unlocked but not freed, and read only
    // before CloseClipboard.
    HGLOBAL handle = format != 0 ? GetClipboardData(format) : nullptr;
    const auto* data = handle ? static_cast<const uint8_t*>(GlobalLock(handle)) : nullptr;
    if (!data) {
        CloseClipboard();
        return {};
    }
    ClipboardFormatHeadWin head;
    head.present = true;
    // The size of the memory block, which can be larger than the byte count it was allocated for.
    head.size = GlobalSize(handle);
    static constexpr uint8_t kPdf[] = {'%', 'P', 'D', 'F'};
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
    // Only the exact name "PDF" is checked against the PDF signature; every other name is checked
    // against PNG.
    head.signatureOk = startsWith(data, head.size, name == "PDF" ? std::span<const uint8_t>(kPdf) : kPng);
    GlobalUnlock(handle);
    CloseClipboard();
    return head;
}

// Ids 5, 7, 5 give 5 → 2 and 7 → 1, in ascending order of id.
std::map<uint32_t, int64_t> formatIdCountsWin(const std::vector<uint32_t>& ids) {
    std::map<uint32_t, int64_t> counts;
    for (const uint32_t id : ids) ++counts[id];
    return counts;
}
