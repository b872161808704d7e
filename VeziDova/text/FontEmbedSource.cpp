/*
 * Turns system fonts, reached through the qvFont calls, into glyph lookups and subset font files.
 * resolveGlyph turns a character into a font key and glyph id; the key later comes back to
 * isEmbeddable and subsetFont, which decode it and read the face's tables afresh. readFontTables
 * takes its reader as a parameter, so the same steps run over any source. embedSource bundles the
 * functions and sends keys in the imported range to ImportedFaceEmbedding instead. Failure is
 * reported as an empty optional or false.
 */
#include "VeziDova/text/FontEmbedSource.h"

#include <limits>
#include <new>
#include <string_view>

#include "VeziDova/text/ImportedFaceEmbedding.h"
#include "native/QVNative.h"

namespace FontKey {

// The family is widened before the multiplication, so no family overflows. Family 1 in bold italic
// gives 4 + 2 + 1 = 7, and decode(7) returns 1 with both styles set; family -1 in regular gives
// -4, which decodes to -1 again.
int64_t make(int32_t family, bool bold, bool italic) {
    return int64_t{family} * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
}

Parts decode(int64_t key) {
    Parts p;
    p.family = key >> 2;  // arithmetic shift (C++20)
    p.bold = (key & 2) != 0;
    p.italic = (key & 1) != 0;
    return p;
}

}  // namespace FontKey

const std::vector<uint8_t>& SubsetFontResult::fontData() const {
    // The return type is spelled out because the lambda would otherwise return a copy, leaving the
    // caller a dangling reference. The reference is valid as long as this result and its payload
    // are unchanged.
    return std::visit([](const auto& r) -> const std::vector<uint8_t>& { return r.fontData; }, payload);
}

int SubsetFontResult::unitsPerEm() const {
    return std::visit([](const auto& r) { return r.unitsPerEm; }, payload);
}

double SubsetFontResult::ascentEm() const {
    return std::visit([](const auto& r) { return r.ascentEm; }, payload);
}

double SubsetFontResult::descentEm() const {
    return std::visit([](const auto& r) { return r.descentEm; }, payload);
}

double SubsetFontResult::advanceWidth(uint16_t glyph) const {
    // Calling an empty std::function throws std::bad_function_call, hence the test.
    return std::visit([glyph](const auto& r) { return r.advanceWidth ? r.advanceWidth(glyph) : 0.0; }, payload);
}

namespace AnnotFontEmbedding {

namespace {

constexpr uint32_t kTrueTypeVersion = 0x00010000;

// Must run before a family is narrowed to int32_t: a 64-bit key can decode to a family outside
// that range, and the cut-off value would name a different one.
bool fitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// One table read the way the font layer hands out data: its size first, then the
// bytes into a zeroed buffer of exactly that size. Anything but a full copy
// counts as a missing table.
std::optional<std::vector<uint8_t>> readTable(const FontDataFunction& getData, int32_t family, int32_t bold,
                                              int32_t italic, std::string_view tag) {
    const uint32_t packed = packedTag(tag);
    const uint32_t size = getData(family, bold, italic, packed, nullptr, 0);
    // The error answer is all ones, a negative count to callers that read it signed; the cap
    // also keeps every size a valid signed capacity.
    if (size == 0 || size == QV_FONT_DATA_ERROR || size > kMaxTableBytes) return std::nullopt;
    std::vector<uint8_t> bytes(size, 0);
    const uint32_t copied = getData(family, bold, italic, packed, bytes.data(), static_cast<int32_t>(size));
    if (copied != size) return std::nullopt;
    return bytes;
}

}  // namespace

uint32_t packedTag(std::string_view tag) {
    // With any other length the indexing below could run past the view.
    if (tag.size() != 4) return 0;
    return qvFontTableTag(tag[0], tag[1], tag[2], tag[3]);
}

std::optional<FontTableMap> readFontTables(const FontDataFunction& getData, int64_t fontKey) {
    if (!getData) return std::nullopt;
    const FontKey::Parts parts = FontKey::decode(fontKey);
    if (!fitsInt32(parts.family)) return std::nullopt;
    const auto family = static_cast<int32_t>(parts.family);
    const int32_t bold = parts.bold ? 1 : 0;
    const int32_t italic = parts.italic ? 1 : 0;
    // Tables can be large, so running out of memory while copying them is treated like an
    // unreadable font.
    try {
        FontTableMap tables;
        for (std::string_view tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"}) {
            auto bytes = readTable(getData, family, bold, italic, tag);
            if (!bytes) return std::nullopt;
            tables.emplace(std::string(tag), std::move(*bytes));
        }
        // The trailing space in "cvt " belongs to the tag. Without it packedTag would return 0,
        // which asks the reader for the whole file.
        for (std::string_view tag : {"cvt ", "fpgm", "prep"}) {
            if (auto bytes = readTable(getData, family, bold, italic, tag)) {
                tables.emplace(std::string(tag), std::move(*bytes));
            }
        }
        return tables;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<FontTableMap> readSystemFontTables(int64_t fontKey) {
    return readFontTables(qvFontGetData, fontKey);
}

std::optional<ResolvedGlyph> resolveGlyph(int64_t family, bool bold, bool italic, char32_t scalar) {
    if (!fitsInt32(family)) return std::nullopt;
    int32_t familyUsed = 0;
    uint16_t glyph = 0;
    // familyUsed may differ from the requested family when the font layer falls back. The key has
    // to be built from familyUsed, since a glyph id has meaning only within the face it came from.
    if (qvFontGlyphIndex(static_cast<int32_t>(family), bold ? 1 : 0, italic ? 1 : 0, static_cast<uint32_t>(scalar),
                         &familyUsed, &glyph) != 1) {
        return std::nullopt;
    }
    // Glyph 0 is the missing-glyph box, so it counts as no glyph.
    if (glyph == 0) return std::nullopt;
    // A fallback family is one face whatever the style asked for, so all its
    // glyphs go into one subset.
    if (familyUsed >= QV_FONT_FALLBACK_FAMILY_BASE) return ResolvedGlyph{FontKey::make(familyUsed, false, false), glyph};
    return ResolvedGlyph{FontKey::make(familyUsed, bold, italic), glyph};
}

bool isEmbeddable(int64_t fontKey) {
    // Reads and copies the tables just to answer, so a call costs as much as loading the font. It
    // does not run the subsetter, so subsetFont can still return nothing for a key accepted here.
    return readSystemFontTables(fontKey).has_value();
}

std::optional<std::string> postScriptNameFromNameTable(std::span<const uint8_t> table) {
    // Reads a big-endian value, or nothing when its two bytes do not both lie in the table.
    const auto u16 = [&](size_t at) -> std::optional<uint32_t> {
        if (at + 2 > table.size()) return std::nullopt;
        return uint32_t{table[at]} << 8 | table[at + 1];
    };
    const auto count = u16(2), storage = u16(4);
    if (!count || !storage) return std::nullopt;
    // 2: Windows, Unicode BMP (two bytes a character); 1: Macintosh Roman.
    std::optional<std::string> windows, mac;
    for (uint32_t i = 0; i < *count; ++i) {
        // Records of 12 bytes follow a 6-byte header: record 2 starts at 6 + 24 = 30 and has its
        // offset field at 40.
        const size_t record = 6 + size_t{i} * 12;
        const auto platform = u16(record), encoding = u16(record + 2), nameId = u16(record + 6),
                   length = u16(record + 8), offset = u16(record + 10);
        // The offset is the last field of the record, so if it could be read the earlier ones
        // could too, and they are dereferenced without tests of their own.
        if (!offset || *nameId != 6) continue;
        const size_t start = size_t{*storage} + *offset;
        // The start is compared first so that the unsigned subtraction cannot wrap.
        if (start > table.size() || *length > table.size() - start) continue;
        const bool wide = *platform == 3 && (*encoding == 1 || *encoding == 0);
        if (!(wide || (*platform == 1 && *encoding == 0))) continue;
        std::string name;
        // An odd last byte of a two-byte name is read as 0, which the filter below drops.
        for (size_t at = start; at < start + *length && name.size() < 63; at += wide ? 2 : 1) {
            const uint32_t c = wide ? (at + 1 < start + *length ? (uint32_t{table[at]} << 8 | table[at + 1]) : 0)
                                    : table[at];
            // Values over 126 are rejected before the cast to char, so the cast loses nothing.
            if (c < 33 || c > 126 || std::string_view("[](){}<>/%#").find(static_cast<char>(c)) != std::string_view::npos)
                continue;
            name.push_back(static_cast<char>(c));
        }
        if (name.empty()) continue;
        (wide ? windows : mac) = windows && wide ? *windows : name;
        // A Windows name ends the search. A Macintosh name does not, since a later record may
        // still hold a Windows one.
        if (wide) break;
    }
    return windows ? windows : mac;
}

std::optional<SubsetFontResult> subsetFont(int64_t fontKey, const std::set<uint16_t>& glyphs) {
    auto tables = readSystemFontTables(fontKey);
    if (!tables) return std::nullopt;
    auto result = TrueTypeSubsetter::subset(*tables, kTrueTypeVersion, glyphs);
    if (!result) return std::nullopt;
    SubsetFontResult subset = SubsetFontResult::trueType(std::move(*result));
    // The name is optional: if the table is missing or holds no usable name, postScriptName stays
    // empty and the subset is still returned.
    const FontKey::Parts parts = FontKey::decode(fontKey);
    if (fitsInt32(parts.family))
        if (const auto name = readTable(qvFontGetData, static_cast<int32_t>(parts.family), parts.bold ? 1 : 0,
                                        parts.italic ? 1 : 0, "name"))
            subset.postScriptName = postScriptNameFromNameTable(*name).value_or("");
    return subset;
}

FontEmbedSource embedSource() {
    FontEmbedSource source;
    source.resolveGlyph = &resolveGlyph;
    source.resolveImportedGlyph = &ImportedFaceEmbedding::resolveGlyph;
    // Imported faces have keys of their own and are subset from their own
    // files; every other key is a system family.
    source.isEmbeddable = [](int64_t fontKey) {
        // Unqualified isEmbeddable is this namespace's system font function. An imported key must
        // not reach it, because it would be decoded as a family and style.
        return ImportedFaceEmbedding::isImportedKey(fontKey) ? ImportedFaceEmbedding::isEmbeddable(fontKey)
                                                             : isEmbeddable(fontKey);
    };
    source.subsetFont = [](int64_t fontKey, const std::set<uint16_t>& glyphs) {
        return ImportedFaceEmbedding::isImportedKey(fontKey) ? ImportedFaceEmbedding::subsetFont(fontKey, glyphs)
                                                             : subsetFont(fontKey, glyphs);
    };
    return source;
}

}  // namespace AnnotFontEmbedding
