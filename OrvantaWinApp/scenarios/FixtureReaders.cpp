/*
 * Looks up one entry of an in-memory ZIP archive and pulls the numbers out of a line of text. The
 * size and byte readers both go through findZipEntry, which walks from the end record to the
 * central directory and there compares names; only the byte reader goes on to the local header.
 * Integer reads outside the buffer yield 0, and a broken directory yields an empty optional. No
 * state is kept between calls.
 */
#include "OrvantaWinApp/scenarios/FixtureReaders.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/Bytes.h"
#include "base/Utf.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint64_t kEndRecord = 22;
constexpr uint64_t kMaxCommentReach = 65558;  // the end record plus the longest comment, plus one

uint16_t u16(std::span<const uint8_t> b, uint64_t at) {
    return base::read<uint16_t>(b, at, base::ByteOrder::little).value_or(0);
}

// Only the space character separates pieces, so a tab or line break stays inside its piece and
// makes the conversion reject it.
std::vector<double> numbers(std::string_view text, bool stripBrackets) {
    std::vector<double> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        std::string_view piece = text.substr(start, i - start);
        if (stripBrackets) {
            while (!piece.empty() && (piece.front() == '[' || piece.front() == ']')) piece.remove_prefix(1);
            while (!piece.empty() && (piece.back() == '[' || piece.back() == ']')) piece.remove_suffix(1);
        }
        // from_chars takes no leading plus, so one is removed here; a second one, as in "++5",
        // drops the piece.
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        if (piece.empty() || piece.front() == '+' || (piece.front() == '-' && piece.size() > 1 && piece[1] == '+'))
            continue;
        double v = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
        // The whole piece must be used up: "12px" stops after 12 and is dropped. The finite test
        // drops "inf" and "nan", which from_chars accepts.
        if (ec == std::errc() && end == piece.data() + piece.size() && std::isfinite(v)) out.push_back(v);
    }
    return out;
}

}  // namespace

uint32_t readUInt32LEAt(uint64_t pos, uint64_t limit, std::span<const uint8_t> bytes) {
    // Testing pos > limit first keeps the unsigned subtraction from wrapping. The 0 of a refused
    // read equals none of the signatures, so callers see a mismatch.
    if (pos > limit || limit - pos < 4 || limit > bytes.size()) return 0;
    return base::read<uint32_t>(bytes, pos, base::ByteOrder::little).value_or(0);
}

std::optional<ZipEntryLocation> findZipEntry(std::span<const uint8_t> archive, std::string_view name) {
    const uint64_t size = archive.size();
    if (size < kEndRecord + 1) return std::nullopt;
    const uint64_t floor = size > kMaxCommentReach ? size - kMaxCommentReach : 0;
    std::optional<uint64_t> end;
    // The floor itself is not tried: in an archive of 100000 bytes it is 34442, and position 34443
    // is where a record with a 65535-byte comment would start.
    for (uint64_t pos = size - kEndRecord; pos > floor; --pos) {
        if (readUInt32LEAt(pos, size, archive) == kEndSignature) {
            end = pos;
            break;
        }
    }
    if (!end) return std::nullopt;
    const uint64_t count = *end + 12 <= size ? u16(archive, *end + 10) : 0;
    uint64_t pos = readUInt32LEAt(*end + 16, size, archive);
    for (uint64_t n = 0; n < count; ++n) {
        // The size is at least 23 here, so size - 4 cannot wrap. The fixed part of a central
        // record is 46 bytes, with the name right after it.
        if (pos > size - 4 || pos + 46 > size) return std::nullopt;
        if (readUInt32LEAt(pos, size, archive) != kCentralSignature) return std::nullopt;
        const uint64_t nameLength = u16(archive, pos + 28);
        const uint64_t extraLength = u16(archive, pos + 30);
        const uint64_t commentLength = u16(archive, pos + 32);
        if (pos + 46 + nameLength > size) return std::nullopt;
        const std::string_view stored(reinterpret_cast<const char*>(archive.data() + pos + 46), nameLength);
        if (base::isValidUtf8(stored) && stored == name) {
            return ZipEntryLocation{readUInt32LEAt(pos + 42, size, archive), readUInt32LEAt(pos + 24, size, archive),
                                    u16(archive, pos + 10)};
        }
        pos += 46 + nameLength + extraLength + commentLength;
    }
    return std::nullopt;
}

std::optional<uint64_t> zipEntrySize(std::span<const uint8_t> archive, std::string_view name) {
    const auto entry = findZipEntry(archive, name);
    if (!entry) return std::nullopt;
    return entry->uncompressedSize;
}

std::optional<std::vector<uint8_t>> zipEntryBytes(std::span<const uint8_t> archive, std::string_view name) {
    const auto entry = findZipEntry(archive, name);
    // A compressed entry's stored bytes are not its content.
    if (!entry || entry->method != 0) return std::nullopt;
    const uint64_t size = archive.size();
    const uint64_t local = entry->localHeaderOffset;
    if (local > size || size - local < 30 || readUInt32LEAt(local, size, archive) != kLocalSignature)
        return std::nullopt;
    // The local header has its own name and extra lengths, and its extra field may differ from the
    // central one. With a 20-byte name and no extra field the data starts at local + 50.
    const uint64_t start = local + 30 + u16(archive, local + 26) + u16(archive, local + 28);
    return base::copyRange(archive, start, entry->uncompressedSize);
}

std::vector<double> numbersInBracketedText(std::string_view text) { return numbers(text, true); }
std::vector<double> numbersInText(std::string_view text) { return numbers(text, false); }
