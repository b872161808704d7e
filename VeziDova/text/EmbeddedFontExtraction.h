#pragma once
// Turns the font programs embedded in an imported PDF (FontFile2 and FontFile3
// streams) into complete font files that the system can register: TrueType and
// OpenType programs get a new `name` table, bare CFF data is wrapped into an
// OpenType file. The new face name is "QV" + a content id hashed from the
// program's bytes, so the same program always gets the same name and two
// different programs (subsets sharing a PostScript name included) never share
// one. Malformed programs give nothing; the text then falls back to a system
// font.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/text/OpenTypeFont.h"
#include "base/SharedBytes.h"

namespace EmbeddedFontImport {

enum class SourceKind {
    fontFile2,   // TrueType program from FontFile2, renamed
    openType,    // OpenType font from FontFile3 of Subtype "OpenType", renamed
    wrappedCFF,  // bare CFF from FontFile3 of Subtype "Type1C" or "CIDFontType0C", or a converted Type 1 program, wrapped
};

struct Extracted {
    std::vector<uint8_t> data;  // the complete font file
    SourceKind kind = SourceKind::fontFile2;
    int numGlyphs = 0;
    std::string contentId;  // 16 lower-case hexadecimal digits
    bool operator==(const Extracted&) const = default;
};

// The decoded streams of one font descriptor, as the PDF import found them.
std::optional<Extracted> extractFont(std::optional<std::span<const uint8_t>> fontFile2,
                                     std::optional<std::span<const uint8_t>> fontFile3,
                                     std::optional<std::string_view> fontFile3Subtype);

// A Type 1 program from a FontFile stream, converted to CFF and wrapped like
// a bare CFF program; the content id is that of the Type 1 bytes.
std::optional<Extracted> extractType1Font(std::span<const uint8_t> fontFile);

// 64-bit FNV-1a of the bytes as 16 lower-case hexadecimal digits.
std::string makeContentId(std::span<const uint8_t> bytes);

// The CharStrings count of a CFF font's first Top DICT.
std::optional<int> cffGlyphCount(std::span<const uint8_t> cff);

// A box of a font's units: a glyph's, or the font's.
struct GlyphBox {
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool operator==(const GlyphBox&) const = default;
};

// The FontBBox a CFF program's first Top DICT gives, in whole units; nothing
// when it gives none, a box of no area or one of fractions.
std::optional<GlyphBox> cffFontBBox(std::span<const uint8_t> cff);

// A minimal OpenType file around bare CFF data: one 1000-unit advance for
// every glyph and a Macintosh Roman `cmap` sending every code to glyph 0.
std::optional<std::vector<uint8_t>> wrapCFF(std::span<const uint8_t> cff, std::string_view faceName);

std::vector<uint8_t> buildHeadTable(uint16_t unitsPerEm);
std::vector<uint8_t> buildHheaTable(uint16_t unitsPerEm);
std::vector<uint8_t> buildOS2Table(uint16_t unitsPerEm);
std::vector<uint8_t> buildMaxpTable(uint16_t glyphCount);
std::vector<uint8_t> buildPostTable();
std::vector<uint8_t> buildCmapTable();

// Content id → font file; the first font of each content id wins.
std::map<std::string, std::vector<uint8_t>> fontDataByContentId(std::span<const Extracted> fonts);
// A font's bytes, shared with it (held for as long as they are).
base::SharedBytes sharedBytesOf(const std::shared_ptr<const Extracted>& font);

// The same from fonts held by shared pointers (null entries skipped): the
// map's bytes are the fonts' own, shared, not copied.
std::map<std::string, base::SharedBytes> sharedFontDataByContentId(
    std::span<const std::shared_ptr<const Extracted>> fonts);

}  // namespace EmbeddedFontImport
