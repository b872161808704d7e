/*
 * Splits CFF font bytes into INDEX items and DICT entries and writes both back as bytes. scanIndex
 * does all the bounds checking of an INDEX, and readIndex copies items out of the ranges it
 * reports. readTopDict chains these with parseDict to reach the first Top DICT, which isCIDKeyed
 * then searches. parseDict and writeDict share one numbering of operators, so entries can be
 * changed between reading and writing. The functions keep no state between calls, and malformed or
 * unwritable input gives an empty optional, except in isCIDKeyed, which answers false.
 */
#include "VeziDova/text/CFFStructures.h"

#include "base/Bytes.h"

namespace CFFSubsetter {
namespace {

// The widest offset an INDEX can store is four bytes.
constexpr uint64_t kMaxOffset = 0xFFFFFFFF;
// The item count is stored in 16 bits, so a longer list would be cut off when written.
constexpr size_t kMaxIndexItems = 0xFFFF;

}  // namespace

std::optional<IndexExtent> scanIndex(std::span<const uint8_t> data, int64_t pos) {
    if (pos < 0) return std::nullopt;
    const auto p = static_cast<uint64_t>(pos);
    const uint64_t size = data.size();
    const auto count = base::read<uint16_t>(data, p);
    if (!count) return std::nullopt;
    IndexExtent ext;
    ext.count = *count;
    // An empty INDEX is its two count bytes alone, with no offset size and no offsets, so the next
    // structure starts at p + 2.
    if (ext.count == 0) {
        ext.dataBase = p + 2;
        ext.end = p + 2;
        return ext;
    }
    // A missing byte reads as 0, which the range check below rejects together with bad sizes.
    const uint64_t offSize = base::read<uint8_t>(data, p + 2).value_or(0);
    if (offSize < 1 || offSize > 4) return std::nullopt;

    // There is one offset more than items: the extra one marks where the last item ends.
    const uint64_t offsetCount = uint64_t{ext.count} + 1;
    const uint64_t offsetsStart = p + 3;
    // This must come before the reserve and the loop: it ties the allocation to bytes that are
    // really there and keeps each read inside the data.
    if (offsetsStart + offsetCount * offSize > size) return std::nullopt;
    ext.offsets.reserve(offsetCount);
    for (uint64_t i = 0; i < offsetCount; ++i) {
        // The whole offset array lies in the data (checked above).
        const uint64_t v = base::readUnsigned(data, offsetsStart + i * offSize, offSize).value_or(0);
        ext.offsets.push_back(static_cast<uint32_t>(v));
    }

    // One less than the first data byte, because offsets count from 1. With pos 0, two items,
    // offSize 1 and offsets 1, 4, 6, dataBase is 5, the items lie at [6, 9) and [9, 11), and end
    // is 11.
    ext.dataBase = p + 2 + offsetCount * offSize;
    // Offsets may repeat, which gives an empty item, but may not fall. readIndex builds its
    // iterators from these ranges without checking them again.
    for (uint32_t i = 0; i < ext.count; ++i) {
        const uint64_t start = ext.dataBase + ext.offsets[i];
        const uint64_t end = ext.dataBase + ext.offsets[i + 1];
        if (end < start || end > size) return std::nullopt;
    }
    ext.end = ext.dataBase + ext.offsets[ext.count];
    if (ext.end > size) return std::nullopt;
    return ext;
}

std::optional<IndexRead> readIndex(std::span<const uint8_t> data, int64_t pos) {
    auto ext = scanIndex(data, pos);
    if (!ext) return std::nullopt;
    IndexRead out;
    out.end = ext->end;
    out.items.reserve(ext->count);
    for (uint32_t i = 0; i < ext->count; ++i) {
        auto first = data.begin() + static_cast<ptrdiff_t>(ext->dataBase + ext->offsets[i]);
        auto last = data.begin() + static_cast<ptrdiff_t>(ext->dataBase + ext->offsets[i + 1]);
        out.items.emplace_back(first, last);
    }
    return out;
}

// Collects operands until an operator byte arrives and then files them under it. Operands that no
// operator follows are not returned. Each branch checks its own length before it reads past b0.
std::optional<std::vector<DictEntry>> parseDict(std::span<const uint8_t> dict) {
    std::vector<DictEntry> entries;
    std::vector<DictOperand> operands;
    const size_t size = dict.size();
    size_t i = 0;
    while (i < size) {
        const uint8_t b0 = dict[i];
        const size_t remaining = size - i;
        if (b0 <= 21) {
            int op = b0;
            size_t used = 1;
            if (b0 == 12) {
                if (remaining < 2) return std::nullopt;
                // Keeps escaped operators apart from one-byte ones: the bytes 12 30 become 1230,
                // which is Op::ros.
                op = 1200 + dict[i + 1];
                used = 2;
            }
            entries.push_back({op, std::move(operands)});
            // A moved-from vector has no promised content, so it is cleared before it gathers the
            // next operator's operands.
            operands.clear();
            i += used;
        } else if (b0 == 28) {
            if (remaining < 3) return std::nullopt;
            operands.push_back(DictOperand::integer(base::read<int16_t>(dict, i + 1).value_or(0)));
            i += 3;
        } else if (b0 == 29) {
            if (remaining < 5) return std::nullopt;
            operands.push_back(DictOperand::integer(base::read<int32_t>(dict, i + 1).value_or(0)));
            i += 5;
        } else if (b0 == 30) {
            // Stops at the first byte with 0xF in either half. For 30 1A 5F the stored bytes are
            // 1A 5F, without the prefix, and writeDict puts the 30 back.
            size_t end = i + 1;
            while (end < size && (dict[end] >> 4) != 0xF && (dict[end] & 0xF) != 0xF) ++end;
            if (end >= size) return std::nullopt;  // no end nibble before the data ran out
            operands.push_back(DictOperand::real(std::vector<uint8_t>(dict.begin() + static_cast<ptrdiff_t>(i + 1),
                                                                      dict.begin() + static_cast<ptrdiff_t>(end + 1))));
            i = end + 1;
        } else if (b0 >= 32 && b0 <= 246) {
            // One byte covers -107 (byte 32) to 107 (byte 246).
            operands.push_back(DictOperand::integer(b0 - 139));
            i += 1;
        } else if (b0 >= 247 && b0 <= 250) {
            if (remaining < 2) return std::nullopt;
            // Covers 108 (bytes 247 0) to 1131 (bytes 250 255).
            operands.push_back(DictOperand::integer((b0 - 247) * 256 + dict[i + 1] + 108));
            i += 2;
        } else if (b0 >= 251 && b0 <= 254) {
            if (remaining < 2) return std::nullopt;
            // The mirror image: -108 (bytes 251 0) to -1131 (bytes 254 255).
            operands.push_back(DictOperand::integer(-(b0 - 251) * 256 - dict[i + 1] - 108));
            i += 2;
        } else {
            return std::nullopt;  // 22–27, 31, 255 are reserved
        }
    }
    return entries;
}

namespace {

// Shared by both public writers, so owned items and views give the same bytes.
template <typename Items>
std::optional<std::vector<uint8_t>> writtenIndex(const Items& items) {
    if (items.size() > kMaxIndexItems) return std::nullopt;
    std::vector<uint8_t> out;
    base::append<uint16_t>(out, items.size());
    if (items.empty()) return out;

    // Becomes the final offset, 1 plus the length of all items. Checking it at each step means the
    // 32-bit sums further down cannot wrap.
    uint64_t last = 1;
    for (const auto& item : items) {
        last += item.size();
        if (last > kMaxOffset) return std::nullopt;
    }
    // The smallest width that holds the final offset: 254 data bytes give 255 and one byte per
    // offset, 255 data bytes give 256 and two.
    const int offSize = last < 0x100 ? 1 : last < 0x10000 ? 2 : last < 0x1000000 ? 3 : 4;
    out.reserve(3 + (items.size() + 1) * offSize + (last - 1));
    out.push_back(static_cast<uint8_t>(offSize));
    uint32_t offset = 1;
    base::appendUnsigned(out, offset, offSize);
    for (const auto& item : items) {
        offset += static_cast<uint32_t>(item.size());
        base::appendUnsigned(out, offset, offSize);
    }
    for (const auto& item : items) out.insert(out.end(), item.begin(), item.end());
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> writeIndex(const std::vector<std::vector<uint8_t>>& items) {
    return writtenIndex(items);
}

std::optional<std::vector<uint8_t>> writeIndexOfViews(const std::vector<std::span<const uint8_t>>& items) {
    return writtenIndex(items);
}

std::optional<std::vector<uint8_t>> writeDict(const std::vector<DictEntry>& entries) {
    std::vector<uint8_t> out;
    for (const DictEntry& e : entries) {
        const bool oneByte = e.op >= 0 && e.op <= 255;
        const bool escaped = e.op >= 1200 && e.op <= 1455;
        if (!oneByte && !escaped) return std::nullopt;
        for (const DictOperand& operand : e.operands) {
            if (auto v = operand.intValue()) {
                // A negative number (a bounding box, blue zones: never an
                // offset, so its length never changes between passes) goes in
                // the three-byte form where it fits: FreeType reads the
                // five-byte form without its sign, and takes a FontBBox of
                // [60 -100 440 750] written so for one reaching up to 32768.
                if (*v < 0 && *v >= INT16_MIN) {
                    out.push_back(28);
                    base::append<uint16_t>(out, static_cast<uint16_t>(static_cast<int16_t>(*v)));
                } else {
                    // Zero, positive numbers and those below -32768 take five bytes, however
                    // small. An offset changed from 100 to 70000 thus leaves the DICT's length
                    // alone.
                    out.push_back(29);
                    base::append<uint32_t>(out, static_cast<uint32_t>(*v));
                }
            } else {
                const auto& real = std::get<RealNumber>(operand.value);
                out.push_back(30);
                out.insert(out.end(), real.bytes.begin(), real.bytes.end());
            }
        }
        if (oneByte) {
            out.push_back(static_cast<uint8_t>(e.op));
        } else {
            out.push_back(12);
            out.push_back(static_cast<uint8_t>(e.op - 1200));
        }
    }
    return out;
}

// Needs the font's glyph count from the caller, since format 0 does not store it. A table running
// past the data gives nothing.
std::optional<uint64_t> fdSelectLength(std::span<const uint8_t> data, int64_t pos, uint32_t numGlyphs) {
    if (pos < 0) return std::nullopt;
    const auto p = static_cast<uint64_t>(pos);
    const uint64_t size = data.size();
    if (p >= size) return std::nullopt;
    switch (data[p]) {
        case 0: {
            // The format byte, then one byte for each glyph.
            const uint64_t length = uint64_t{numGlyphs} + 1;
            if (p + length > size) return std::nullopt;
            return length;
        }
        case 3: {
            if (p + 3 > size) return std::nullopt;
            const uint64_t nRanges = base::read<uint16_t>(data, p + 1).value_or(0);
            // Format byte, two-byte range count, three bytes per range and a two-byte closing
            // glyph number: two ranges make 11 bytes.
            const uint64_t length = 3 * nRanges + 5;
            if (p + length > size) return std::nullopt;
            // The closing number has to equal the glyph count, so a table made for a different
            // number of glyphs is refused.
            if (base::read<uint16_t>(data, p + length - 2) != numGlyphs) return std::nullopt;
            return length;
        }
        default:
            return std::nullopt;
    }
}

std::optional<TopDictRead> readTopDict(std::span<const uint8_t> cff) {
    if (cff.size() < 4 || cff[2] >= cff.size()) return std::nullopt;
    // The third header byte gives the header's size, where the Name INDEX starts. Only its end is
    // needed, because the Top DICT INDEX follows directly.
    auto names = scanIndex(cff, cff[2]);
    if (!names) return std::nullopt;
    auto top = readIndex(cff, static_cast<int64_t>(names->end));
    if (!top || top->items.empty()) return std::nullopt;
    auto dict = parseDict(top->items.front());
    if (!dict) return std::nullopt;
    return TopDictRead{std::move(*dict), top->end};
}

// False also covers a font whose Top DICT cannot be read, so it does not prove that the font is
// readable.
bool isCIDKeyed(std::span<const uint8_t> cff) {
    const auto top = readTopDict(cff);
    if (!top) return false;
    for (const auto& e : top->entries) {
        if (e.op == Op::ros) return true;
    }
    return false;
}

}  // namespace CFFSubsetter
