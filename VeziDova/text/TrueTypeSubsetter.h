#pragma once
// Cuts a TrueType font down to the glyphs a document uses. Glyph ids are kept
// (every glyph outside the set and its composite closure is left empty), so an
// id means the same glyph in the source font, the subset and the content
// stream. Input is treated as untrusted: every read is bounds-checked, and a
// font that cannot be read or written faithfully gives nothing, which callers
// take as "cannot embed".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace TrueTypeSubsetter {

struct Result {
    std::vector<uint8_t> fontData;  // a complete sfnt file
    int unitsPerEm = 0;
    double ascentEm = 0;   // "hhea" ascender, in font units
    double descentEm = 0;  // "hhea" descender, in font units (normally negative)
    // Advance width in font units from the source "hmtx"; glyphs past the long
    // metrics share the last one's advance.
    std::function<double(uint16_t)> advanceWidth;
};

// Tables by tag ("head", "hhea", "maxp", "hmtx", "loca", "glyf" required;
// "cvt ", "fpgm", "prep" carried over when present; others ignored).
using Tables = std::map<std::string, std::vector<uint8_t>>;

std::optional<Result> subset(const Tables& tables, uint32_t sfntVersion,
                             const std::set<uint16_t>& glyphs);

// The OpenType table checksum: big-endian 32-bit words summed modulo 2^32,
// a short tail filled with zeros.
uint32_t tableChecksum(const uint8_t* data, size_t size);

}  // namespace TrueTypeSubsetter
