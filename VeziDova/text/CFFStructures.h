#pragma once
// The Compact Font Format structures we take apart and put together again:
// INDEX (a counted list of byte strings), DICT (operators with their numeric
// operands) and the FDSelect table of CID-keyed fonts. CFF data comes from
// imported PDF streams and from system fonts alike, so readers check every
// offset in 64-bit arithmetic and answer nothing for malformed data.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace CFFSubsetter {

// A real number's packed nibbles, exactly as they follow the prefix byte 30,
// up to and including the byte holding the end nibble 0xF. Reals are carried
// through untouched, never converted.
struct RealNumber {
    std::vector<uint8_t> bytes;
    bool operator==(const RealNumber&) const = default;
};

struct DictOperand {
    std::variant<int32_t, RealNumber> value;

    static DictOperand integer(int32_t v) { return DictOperand{v}; }
    static DictOperand real(std::vector<uint8_t> bytes) { return DictOperand{RealNumber{std::move(bytes)}}; }

    bool isInt() const { return std::holds_alternative<int32_t>(value); }
    std::optional<int32_t> intValue() const {
        if (const auto* v = std::get_if<int32_t>(&value)) return *v;
        return std::nullopt;
    }
    bool operator==(const DictOperand&) const = default;
};

// One DICT operator with the operands before it. A one-byte operator b is
// op = b; the two-byte operator 12 x is op = 1200 + x.
struct DictEntry {
    int op = 0;
    std::vector<DictOperand> operands;
    bool operator==(const DictEntry&) const = default;
};

namespace Op {
inline constexpr int charset = 15;
inline constexpr int encoding = 16;
inline constexpr int charStrings = 17;
inline constexpr int privateDict = 18;
inline constexpr int subrs = 19;
inline constexpr int ros = 1230;
inline constexpr int cidCount = 1234;
inline constexpr int fdArray = 1236;
inline constexpr int fdSelect = 1237;
}  // namespace Op

// The items of an INDEX and the offset just past it.
struct IndexRead {
    std::vector<std::vector<uint8_t>> items;
    uint64_t end = 0;
};

// Where an INDEX lies, checked exactly as readIndex checks it, without copying
// its items: item i occupies [dataBase + offsets[i], dataBase + offsets[i + 1]).
struct IndexExtent {
    uint32_t count = 0;
    uint64_t dataBase = 0;  // the byte before the first data byte (offsets count from 1)
    std::vector<uint32_t> offsets;
    uint64_t end = 0;
};

std::optional<IndexExtent> scanIndex(std::span<const uint8_t> data, int64_t pos);
std::optional<IndexRead> readIndex(std::span<const uint8_t> data, int64_t pos);

std::optional<std::vector<DictEntry>> parseDict(std::span<const uint8_t> dict);

// Writers. Nothing for what the format cannot hold: more than 65535 items or
// data past 32-bit offsets (writeIndex), an operator outside 0–255 and
// 1200–1455 (writeDict). Every integer operand is written in the 5-byte form,
// so an offset's value never changes the DICT's length.
std::optional<std::vector<uint8_t>> writeIndex(const std::vector<std::vector<uint8_t>>& items);
// The same of items held elsewhere.
std::optional<std::vector<uint8_t>> writeIndexOfViews(const std::vector<std::span<const uint8_t>>& items);
std::optional<std::vector<uint8_t>> writeDict(const std::vector<DictEntry>& entries);

// The byte length of an FDSelect table in format 0 or 3 at pos.
std::optional<uint64_t> fdSelectLength(std::span<const uint8_t> data, int64_t pos, uint32_t numGlyphs);

// The first Top DICT of a font, and where its Top DICT INDEX ends (the
// String INDEX follows); nothing when the header, the Name INDEX, the Top
// DICT INDEX or that DICT cannot be read.
struct TopDictRead {
    std::vector<DictEntry> entries;
    uint64_t indexEnd = 0;
};
std::optional<TopDictRead> readTopDict(std::span<const uint8_t> cff);

// True when the font's first Top DICT holds ROS.
bool isCIDKeyed(std::span<const uint8_t> cff);

}  // namespace CFFSubsetter
