// libFuzzer target: the sfnt container readers, renaming and assembling on
// arbitrary bytes. What comes out must be a well-formed font file whose
// checksums add up, and renaming must be repeatable; the pair kerning read
// from a font's `kern` table is made of finite values only, and the two
// readers of a Unicode `cmap` agree.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <span>

#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"

using namespace EmbeddedFontImport;

namespace {

constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

void check(bool ok) {
    if (!ok) std::abort();
}

// The ordered list of a face's characters is its map's pairs in order.
void checkUnicodeGlyphs(std::span<const uint8_t> font) {
    const auto map = unicodeGlyphs(font, 4096);
    const auto list = unicodeGlyphList(font, 4096);
    check(map.has_value() == list.has_value());
    if (!map) return;
    check(std::equal(map->begin(), map->end(), list->begin(), list->end(),
                     [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
}

void checkKerning(std::span<const uint8_t> font) {
    for (const auto& [pair, kern] : glyphPairKerning(font)) check(std::isfinite(kern) && kern != 0);
}

// The lean of a glyph's ink is a finite share, given only for glyphs asked for.
void checkInkLeans(std::span<const uint8_t> font, std::optional<uint16_t> glyphs) {
    std::set<uint16_t> asked;
    for (int g = 0; g < std::min(int(glyphs.value_or(0)), 64); ++g) asked.insert(uint16_t(g));
    for (const auto& [glyph, lean] : trueTypeInkLeans(font, asked)) check(asked.count(glyph) && std::isfinite(lean));
}

bool hasAdjustedHead(std::span<const uint8_t> font) {
    auto head = tableData(font, "head");
    return head && head->size() >= 12;
}

// The input read as a table list: a tag of four bytes, a length byte, that
// many data bytes, again and again.
SfntTableList tableListOf(std::span<const uint8_t> in) {
    SfntTableList list;
    size_t i = 0;
    while (i + 5 <= in.size() && list.size() < 300) {
        SfntTable t;
        t.tag.assign(in.begin() + static_cast<ptrdiff_t>(i), in.begin() + static_cast<ptrdiff_t>(i + 4));
        const size_t n = std::min<size_t>(in[i + 4], in.size() - i - 5);
        t.data.assign(in.begin() + static_cast<ptrdiff_t>(i + 5), in.begin() + static_cast<ptrdiff_t>(i + 5 + n));
        list.push_back(std::move(t));
        i += 5 + n;
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> in(data, size);
    const bool sfnt = looksLikeSfnt(in);
    const auto glyphs = maxpGlyphCount(in);
    if (auto tags = tableTags(in)) {
        for (size_t i = 0; i < tags->size() && i < 64; ++i) {
            if (auto t = tableData(in, (*tags)[i])) check(t->size() <= size);
        }
    }
    (void)tableChecksum(in);
    checkKerning(in);
    checkUnicodeGlyphs(in);
    checkInkLeans(in, glyphs);

    const std::string name = "QV0123456789abcdef";
    if (auto renamed = renameFont(in, name)) {
        check(renamed->size() % 4 == 0);
        check(tableData(*renamed, "name") == buildNameTable(name));
        if (sfnt) {
            check(looksLikeSfnt(*renamed));
            check(maxpGlyphCount(*renamed) == glyphs);
        }
        if (hasAdjustedHead(*renamed)) check(tableChecksum(*renamed) == kChecksumMagic);
        check(renameFont(*renamed, name) == renamed);
    }

    // Moved copies of glyphs: a font of as many glyphs more, or nothing.
    if (glyphs && *glyphs > 0 && size >= 2) {
        const Extracted font{std::vector<uint8_t>(in.begin(), in.end()), SourceKind::fontFile2, int(*glyphs),
                             "0123456789abcdef"};
        const std::vector<std::pair<uint16_t, double>> copies = {
            {uint16_t(in[0] % *glyphs), -double(in[1]) * 4}, {uint16_t(in[1] % *glyphs), double(in[0])}};
        if (auto moved = withShiftedGlyphCopies(font, copies)) {
            check(moved->numGlyphs == int(*glyphs) + 2);
            check(maxpGlyphCount(moved->data) == uint16_t(*glyphs + 2));
            check(tableData(moved->data, "loca").value_or(std::vector<uint8_t>{}).size() == 4 * (size_t(*glyphs) + 3));
        }
    }

    // A face cut down to some of its characters: a font of its glyphs
    // alone, each character at one of them, or nothing.
    if (glyphs && *glyphs > 0 && size >= 2) {
        const Extracted font{std::vector<uint8_t>(in.begin(), in.end()), SourceKind::fontFile2, int(*glyphs),
                             "0123456789abcdef"};
        std::set<char32_t> scalars = {char32_t(in[0]), char32_t(in[1]) << 8};
        if (const auto own = unicodeGlyphList(in, 16))
            for (const auto& [c, g] : *own) scalars.insert(c);
        if (auto cut = withOnlyGlyphsOf(font, scalars, {{uint16_t(in[0] % *glyphs), double(in[1]) * 8}})) {
            check(looksLikeSfnt(cut->data));
            check(cut->numGlyphs >= 2 && cut->numGlyphs <= int(*glyphs));
            check(maxpGlyphCount(cut->data) == uint16_t(cut->numGlyphs));
            check(tableData(cut->data, "loca").value_or(std::vector<uint8_t>{}).size() ==
                  4 * (size_t(cut->numGlyphs) + 1));
            const auto reached = unicodeGlyphs(cut->data);
            check(reached && !reached->empty());
            for (const auto& [c, g] : *reached) check(scalars.count(c) && g > 0 && g < cut->numGlyphs);
            check(tableChecksum(cut->data) == kChecksumMagic);
        }
        // The same of PostScript outlines: its glyphs keep their numbers.
        if (auto cut = withOnlyCharStringsOf(font, scalars, {{uint16_t(in[0] % *glyphs), double(in[1]) * 8}})) {
            check(looksLikeSfnt(cut->data));
            check(cut->numGlyphs == int(*glyphs));
            check(tableData(cut->data, "CFF ").has_value());
            const auto reached = unicodeGlyphs(cut->data);
            check(reached && !reached->empty());
            for (const auto& [c, g] : *reached) check(scalars.count(c) && g > 0 && g < cut->numGlyphs);
            check(tableChecksum(cut->data) == kChecksumMagic);
        }
        // Both cut with their outlines scaled along the baseline.
        const double scale = 0.25 + double(in[size - 1]) / 128;
        std::vector<GlyphCut> cuts{{scalars, {{uint16_t(in[0] % *glyphs), double(in[1]) * 8}}, scale}};
        if (auto cut = std::move(withOnlyGlyphsOfEach(font, cuts).front())) {
            check(looksLikeSfnt(cut->data));
            check(cut->numGlyphs >= 2 && cut->numGlyphs <= int(*glyphs));
            check(maxpGlyphCount(cut->data) == uint16_t(cut->numGlyphs));
            check(tableChecksum(cut->data) == kChecksumMagic);
        }
        if (auto cut = withOnlyCharStringsOf(font, scalars, {}, scale)) {
            check(looksLikeSfnt(cut->data));
            check(cut->numGlyphs == int(*glyphs));
            check(tableData(cut->data, "CFF ").has_value());
            check(tableChecksum(cut->data) == kChecksumMagic);
        }
    }

    if (size >= 4) {
        const SfntTableList list = tableListOf(in.subspan(4));
        if (auto font = assembleSfnt(in.first(4), list)) {
            check(!list.empty() && list.size() <= 255);
            check(font->size() % 4 == 0);
            check(((size_t{(*font)[4]} << 8) | (*font)[5]) == list.size());
            for (const auto& t : list) check(tableData(*font, t.tag).has_value());
            checkKerning(*font);
            checkUnicodeGlyphs(*font);
            // With several `head` tables the last one carries the adjustment.
            const SfntTable* lastHead = nullptr;
            for (const auto& t : list) {
                if (t.tag == "head") lastHead = &t;
            }
            if (lastHead && lastHead->data.size() >= 12) check(tableChecksum(*font) == kChecksumMagic);
        }
    }
    return 0;
}
