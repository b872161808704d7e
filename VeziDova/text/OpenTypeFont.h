#pragma once
// The sfnt container shared by TrueType and OpenType font files: recognising
// one, reading its table directory, putting a file together from tables and
// giving a font a new name. Font files reach us from imported PDF streams, so
// every read is bounds-checked in 64-bit arithmetic and malformed input gives
// nothing (never an error, never a partial file).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace EmbeddedFontImport {

// One table of a font being assembled. The tag is four ASCII characters.
struct SfntTable {
    std::string tag;
    std::vector<uint8_t> data;
    bool operator==(const SfntTable&) const = default;
};

using SfntTableList = std::vector<SfntTable>;

// True when the bytes have the shape of an sfnt file: a known version tag,
// 1 to 255 tables, and the whole directory present.
bool looksLikeSfnt(std::span<const uint8_t> font);

// A copy of the first table with this tag; nothing when the tag is absent or
// its bytes lie outside the file.
std::optional<std::vector<uint8_t>> tableData(std::span<const uint8_t> font, std::string_view tag);

// The directory's tags in directory order; nothing for a short file or a
// non-ASCII tag.
std::optional<std::vector<std::string>> tableTags(std::span<const uint8_t> font);

// numGlyphs of the `maxp` table.
std::optional<uint16_t> maxpGlyphCount(std::span<const uint8_t> font);

// The glyph a TrueType glyph draws: itself, or for a composite of one
// component (a copy the import added at an advance or a place of its own)
// that component; nothing for a glyph without an outline. A font without
// `glyf` and `loca`, or a glyph past them, gives the glyph itself.
std::optional<uint16_t> drawnGlyphOf(std::span<const uint8_t> font, uint16_t glyph);

// The OpenType checksum: big-endian 32-bit words summed modulo 2^32, a short
// last word completed with zero bytes.
uint32_t tableChecksum(std::span<const uint8_t> bytes);

// A complete font file: the tables sorted by tag (stably), each aligned to 4
// bytes and checksummed, and the `head` table's checkSumAdjustment set so the
// whole file sums to 0xB1B0AFBA. Nothing for a version that is not 4 bytes, an
// empty list or more than 255 tables, a tag that is not 4 bytes, or a file that
// 32-bit offsets cannot address.
std::optional<std::vector<uint8_t>> assembleSfnt(std::span<const uint8_t> version,
                                                 const SfntTableList& tables);

// A format-0 `name` table naming the font `name` in the style "Regular", with
// a Macintosh and a Windows record for each of the family, subfamily, unique,
// full and PostScript names. Nothing when the strings would not fit the
// table's 16-bit offsets.
std::optional<std::vector<uint8_t>> buildNameTable(std::string_view name);

// The font with its `name` table replaced by buildNameTable(newName) and its
// directory rebuilt; every other table is kept byte for byte (apart from the
// `head` checksum adjustment). Nothing when any table cannot be read.
std::optional<std::vector<uint8_t>> renameFont(std::span<const uint8_t> font, std::string_view newName);

// The font with the given tables added or put in place of those of the same
// tag; every other table is kept byte for byte, as by renameFont.
std::optional<std::vector<uint8_t>> replaceTables(std::span<const uint8_t> font, const SfntTableList& replacements);

// Big-endian byte helpers over base's. readUInt32BE expects the four bytes to
// exist and gives 0 when they do not.
uint32_t readUInt32BE(std::span<const uint8_t> bytes, size_t at);
void appendUInt16BE(std::vector<uint8_t>& out, int64_t value);  // low 16 bits, two's complement
void appendUInt32BE(std::vector<uint8_t>& out, uint32_t value);
std::vector<uint8_t> uint32BEBytes(uint32_t value);

// The bytes of a Macintosh `name` record: the low 8 bits of each Unicode scalar.
std::vector<uint8_t> byteString(std::string_view text);

}  // namespace EmbeddedFontImport
