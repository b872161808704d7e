#pragma once
// Cuts a CID-keyed CFF font (the `CFF ` table of an OpenType font with
// PostScript outlines) down to the glyphs a document uses, for embedding as a
// FontFile3 of Subtype "CIDFontType0C". Glyph ids are kept: glyph g becomes
// CID g (registry "Adobe", ordering "Identity"), glyphs outside the set keep
// only an empty outline, and everything the subset does not rewrite (global
// and local subroutines, FDSelect, Font DICT entries) is copied byte for byte.
// Input is untrusted; anything that cannot be read or rewritten faithfully
// gives nothing, which callers take as "cannot embed".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/text/CFFStructures.h"

namespace CFFSubsetter {

struct Result {
    std::vector<uint8_t> fontData;  // a complete CFF font program
    int unitsPerEm = 0;
    double ascentEm = 0;   // "hhea" ascender, in font units
    double descentEm = 0;  // "hhea" descender, in font units (normally negative)
    // Advance width in font units from the font's "hmtx"; glyphs past the long
    // metrics share the last one's advance.
    std::function<double(uint16_t)> advanceWidth;
};

// One Font DICT of the FDArray with what its Private DICT brings along.
struct FDInfo {
    std::vector<DictEntry> fontDictEntries;
    std::vector<DictEntry> privateDictEntries;
    std::optional<std::vector<uint8_t>> localSubrsBytes;  // the local Subr INDEX as found
    bool operator==(const FDInfo&) const = default;
};

// Tables by tag; "CFF ", "head", "hhea" and "hmtx" are read.
using Tables = std::map<std::string, std::vector<uint8_t>>;

std::optional<Result> subsetFont(const Tables& tables, const std::set<uint16_t>& glyphs);

std::optional<Result> buildCIDKeyedSubset(std::span<const uint8_t> cff, const std::set<uint16_t>& glyphs,
                                          int unitsPerEm, double ascender, double descender,
                                          int numberOfHMetrics, std::vector<uint8_t> hmtx);

// The CID-keyed program with `count` glyphs added after its last one that
// draw nothing (their charstrings end at once), under the CIDs after the
// largest it uses and in its first Font DICT; its own glyphs keep their ids
// and CIDs. Nothing when it does not read or cannot be written again.
std::optional<std::vector<uint8_t>> withEmptyGlyphsAppended(std::span<const uint8_t> cff, size_t count);

// Glyphs added after a CID-keyed program's last one, each drawn by a
// charstring of its own in the Font DICT it names, under the CIDs after the
// largest the program uses; its own glyphs keep their ids and CIDs. Nothing
// when the program does not read, a Font DICT is not one of its own, or the
// program cannot be written again.
struct AppendedGlyph {
    std::vector<uint8_t> charString;
    uint8_t fontDict = 0;
};
std::optional<std::vector<uint8_t>> withGlyphsAppended(std::span<const uint8_t> cff,
                                                       const std::vector<AppendedGlyph>& glyphs);

// The Font DICT each glyph of a CID-keyed program draws in, by its
// FDSelect; nothing when the program does not read.
std::optional<std::vector<uint8_t>> fontDictsOfGlyphs(std::span<const uint8_t> cff);

}  // namespace CFFSubsetter
