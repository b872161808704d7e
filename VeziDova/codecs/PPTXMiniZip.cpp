/*
 * Indexes an archive from its central directory and decodes entries on demand. init takes over the
 * bytes, finds the end record by scanning backwards and fills the entry map; entryData looks a
 * name up there, steps over the local header and decodes within the limits. Both rely on the
 * little-endian readers giving 0 past the end: 0 matches no signature, so a truncated file fails
 * the signature tests without a bounds check of its own.
 */
#include "VeziDova/codecs/PPTXMiniZip.h"

#include <algorithm>

#include "VeziDova/codecs/ZipWriter.h"
#include "VeziDova/codecs/Inflate.h"
#include "base/Bytes.h"
#include "base/Utf.h"

namespace {

constexpr uint32_t kEndOfDirectory = 0x06054B50;
constexpr uint32_t kDirectoryHeader = 0x02014B50;
constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint64_t kEndRecordBytes = ZipWriter::kEndRecordBytes;
// A ZIP comment's length is a 16-bit field, so this bound covers the longest one, 65535 bytes.
constexpr uint64_t kLongestComment = 65536;
constexpr uint64_t kDirectoryHeaderBytes = ZipWriter::kCentralHeaderBytes;
constexpr uint64_t kLocalHeaderBytes = ZipWriter::kLocalHeaderBytes;

}  // namespace

uint32_t PPTXMiniZip::readUInt32LE(std::span<const uint8_t> data, uint64_t offset) {
    return base::read<uint32_t>(data, offset, base::ByteOrder::little).value_or(0);
}

uint16_t PPTXMiniZip::readUInt16LE(std::span<const uint8_t> data, uint64_t offset) {
    return base::read<uint16_t>(data, offset, base::ByteOrder::little).value_or(0);
}

std::string PPTXMiniZip::mediaExtension(std::string_view name) {
    // The folder part is cut off first, so a dot in it does not count: "ppt/media/Image1.PNG"
    // gives "png", "a.b/image" gives an empty string.
    const size_t slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const size_t dot = last.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(last.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

std::optional<PPTXMiniZip> PPTXMiniZip::init(std::vector<uint8_t> bytes, PPTXZipLimits limits) {
    PPTXMiniZip zip;
    zip.limits_ = limits;
    zip.data_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    const std::span<const uint8_t> data(*zip.data_);
    const uint64_t count = data.size();
    if (count <= kEndRecordBytes) return std::nullopt;

    // The comparison keeps the unsigned subtraction from wrapping in a short file, where the scan
    // goes down to offset 0.
    const uint64_t lowest = count > kEndRecordBytes + kLongestComment ? count - kEndRecordBytes - kLongestComment : 0;
    std::optional<uint64_t> record;
    // The loop carries no condition because p is unsigned and could not fall below a lowest of 0;
    // the break at the bottom ends it once lowest itself has been tried. Of several matches the
    // one nearest the end wins.
    for (uint64_t p = count - kEndRecordBytes;; --p) {
        if (readUInt32LE(data, p) == kEndOfDirectory) {
            record = p;
            break;
        }
        if (p == lowest) break;
    }
    if (!record) return std::nullopt;

    const uint16_t total = readUInt16LE(data, *record + 10);
    uint64_t i = readUInt32LE(data, *record + 16);
    // A record that is cut off or has the wrong signature ends the walk, but the entries indexed
    // before it stay usable.
    for (uint32_t n = 0; n < total; ++n) {
        if (i > count || count - i < kDirectoryHeaderBytes) break;
        if (readUInt32LE(data, i) != kDirectoryHeader) break;
        Entry entry;
        entry.method = readUInt16LE(data, i + 10);
        entry.comp = readUInt32LE(data, i + 20);
        entry.uncomp = readUInt32LE(data, i + 24);
        const uint64_t nameLength = readUInt16LE(data, i + 28);
        const uint64_t extraLength = readUInt16LE(data, i + 30);
        const uint64_t commentLength = readUInt16LE(data, i + 32);
        entry.localOffset = readUInt32LE(data, i + 42);
        // The check at the top of the loop guarantees the header fits, so this subtraction cannot
        // wrap.
        if (count - i - kDirectoryHeaderBytes < nameLength) break;
        const std::string_view name(reinterpret_cast<const char*>(data.data() + i + kDirectoryHeaderBytes), nameLength);
        // A repeated name replaces the earlier entry; a name that is not valid UTF-8 is left out
        // while the walk goes on.
        if (base::isValidUtf8(name)) zip.entries_.insert_or_assign(std::string(name), entry);
        i += kDirectoryHeaderBytes + nameLength + extraLength + commentLength;
    }
    if (zip.entries_.empty()) return std::nullopt;
    return zip;
}

PPTXMiniZip::Bytes PPTXMiniZip::entryData(std::string_view name) {
    if (const auto cached = decodedEntries_.find(name); cached != decodedEntries_.end()) return cached->second;
    const auto found = entries_.find(name);
    if (found == entries_.end()) return nullptr;
    const Entry& entry = found->second;
    const std::span<const uint8_t> data(*data_);
    if (readUInt32LE(data, entry.localOffset) != kLocalHeader) return nullptr;
    // The lengths come from the local header, since its extra field may differ from the
    // directory's. With the header at 1000, a 20-byte name and 8 extra bytes, the data starts at
    // 1000 + 30 + 20 + 8 = 1058.
    const uint64_t start = entry.localOffset + kLocalHeaderBytes + readUInt16LE(data, entry.localOffset + 26) +
                           readUInt16LE(data, entry.localOffset + 28);
    if (start > data.size() || data.size() - start < entry.comp) return nullptr;

    // The declared size is what the caller is prepared to hold: an entry that
    // decodes to more is as unreadable as a damaged one.
    const uint64_t budgetLeft = limits_.maxTotalBytes > decoded_ ? limits_.maxTotalBytes - decoded_ : 0;
    // With the default limits and 900 MiB already decoded, 124 MiB of budget remain, so an entry
    // declaring 200 MiB is refused before any decoding although it is under the 256 MiB entry
    // limit.
    const uint64_t allowed = std::min({entry.uncomp, limits_.maxEntryBytes, budgetLeft});
    if (entry.uncomp > allowed) return nullptr;
    const std::span<const uint8_t> raw = data.subspan(start, entry.comp);

    std::optional<std::vector<uint8_t>> out;
    if (entry.method == 0) {
        if (raw.size() > allowed) return nullptr;
        out.emplace(raw.begin(), raw.end());
    } else if (entry.method == 8) {
        out = inflateZlibOrRaw(raw, static_cast<size_t>(allowed));
    }
    if (!out) return nullptr;
    // The real size is charged, and only after a successful decode, so a failed entry costs no
    // budget.
    decoded_ += out->size();
    Bytes bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*out));
    decodedEntries_.emplace(std::string(name), bytes);
    return bytes;
}
