// Enhanced metafiles read back: the header record and the walk over the
// records in file order. Metafiles come from other programs through the
// clipboard and files, so every record size is checked against the bytes
// before a record is handed over.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/EmfFormat.h"
#include "platform/Win32.h"
#include "platform/detail/Core.h"

using namespace platform::detail;

namespace {

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    if (at <= bytes.size() && bytes.size() - at >= 4) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

uint16_t le16(const std::vector<uint8_t>& bytes, size_t at) {
    uint16_t v = 0;
    if (at <= bytes.size() && bytes.size() - at >= 2) std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

// A record of at least 8 bytes, a multiple of 4, inside the bytes.
bool recordFits(const std::vector<uint8_t>& bytes, size_t at, uint32_t size) {
    return size >= 8 && size % 4 == 0 && at <= bytes.size() && size <= bytes.size() - at;
}

}  // namespace

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header) {
    if (!requireUIThread()) return 0;
    const auto bytes = enhMetaFileData(metafile);
    if (!bytes || !recordFits(*bytes, 0, le32(*bytes, 4)) || le32(*bytes, 0) != emf::EMR_HEADER) {
        setLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const UINT recordSize = le32(*bytes, 4);
    if (!header) return recordSize;
    const UINT n = std::min<UINT>({size, recordSize, static_cast<UINT>(sizeof(ENHMETAHEADER))});
    *header = ENHMETAHEADER{};
    std::memcpy(header, bytes->data(), n);
    return n;
}

BOOL EnumEnhMetaFile(HDC, HENHMETAFILE metafile, ENHMFENUMPROC proc, LPVOID data, const RECT*) {
    if (!requireUIThread()) return FALSE;
    // Held for the walk: the callback may delete the metafile.
    const std::shared_ptr<const std::vector<uint8_t>> bytes = enhMetaFileData(metafile);
    if (!bytes || !proc) {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::vector<uint8_t>& b = *bytes;
    std::vector<HGDIOBJ> table(std::max<size_t>(1, le16(b, emf::header::kHandles)), nullptr);
    auto* handles = reinterpret_cast<HANDLETABLE*>(table.data());
    const int handleCount = static_cast<int>(table.size());
    size_t at = 0;
    while (at < b.size()) {
        const uint32_t type = le32(b, at);
        const uint32_t size = le32(b, at + 4);
        if (b.size() - at < 8 || !recordFits(b, at, size)) {
            setLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        // The records start on 4-byte boundaries of the stored bytes.
        const auto* record = reinterpret_cast<const ENHMETARECORD*>(b.data() + at);
        if (proc(nullptr, handles, record, handleCount, reinterpret_cast<LPARAM>(data)) == 0) return FALSE;
        at += size;
        if (type == emf::EMR_EOF) break;
    }
    return TRUE;
}
