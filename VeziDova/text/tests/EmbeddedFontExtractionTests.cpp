// ctest-labels: writers
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "VeziDova/text/CFFStructures.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "testsupport/ScratchDir.h"

using namespace EmbeddedFontImport;
using fonttest::be16;
using fonttest::be32;
using fonttest::Bytes;
using fonttest::rawFont;

namespace {

// The range from + length must lie within b; nothing here checks it.
Bytes slice(const Bytes& b, size_t from, size_t length) {
    return Bytes(b.begin() + static_cast<ptrdiff_t>(from), b.begin() + static_cast<ptrdiff_t>(from + length));
}

// A field of a fixed-layout table: offset, size in bytes (2 or 4), value.
struct Field {
    size_t offset;
    // Size 4 is read as 32 bits; any other value is read as 16, so 2 is the only other size that
    // makes sense.
    size_t size;
    uint32_t value;
};

// Checks the listed fields and, by blanking them in a copy, that the rest of the table is zero. A
// builder that starts to fill another field therefore fails here until the field is added to the
// list.
void expectFields(const Bytes& table, size_t expectedSize, const std::vector<Field>& fields, const char* what) {
    // The size must be settled before the offsets below are used. A failure here leaves only this
    // helper; the calling test goes on with its next table.
    ASSERT_EQ(table.size(), expectedSize) << what;
    Bytes zeros = table;
    for (const Field& f : fields) {
        const uint32_t got = f.size == 4 ? be32(table, f.offset) : be16(table, f.offset);
        EXPECT_EQ(got, f.value) << what << " at offset " << f.offset;
        std::fill(zeros.begin() + static_cast<ptrdiff_t>(f.offset),
                  zeros.begin() + static_cast<ptrdiff_t>(f.offset + f.size), 0);
    }
    EXPECT_EQ(zeros, Bytes(expectedSize, 0)) << what << ": every byte not listed is zero";
}

// Version 0.5 of maxp, the six-byte form used with CFF outlines: the version 0x00005000, then the
// glyph count with its high byte first. maxpOf(3) ends in 00 03.
Bytes maxpOf(uint16_t n) { return {0, 0, 0x50, 0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}; }

// A small TrueType-shaped font: just enough tables for the extraction.
Bytes smallSfnt(const std::string& version, bool withMaxp = true) {
    // The name table is a valid empty one: format 0, no records, and string storage starting at 6,
    // right after its own header. The head table has the proper length of 54 bytes but only filler
    // content.
    std::vector<fonttest::RawTable> tables = {{"head", Bytes(54, 1)}, {"name", {0, 0, 0, 0, 0, 6}}};
    if (withMaxp) tables.push_back({"maxp", maxpOf(3)});
    return rawFont(version, tables);
}

// A name-keyed CFF font with `glyphs` charstrings: header, Name, Top DICT,
// String and Global Subr INDEXes, then the CharStrings INDEX.
Bytes smallCFF(uint16_t glyphs, bool withCharStrings = true) {
    using namespace CFFSubsetter;
    // Major version 1, minor 0, a header size of 4 and an offset size of 4. The Name INDEX starts
    // where the header size says.
    Bytes f = {1, 0, 4, 4};
    Bytes names = *writeIndex({{'F'}});
    // Builds the Top DICT INDEX for a given CharStrings offset. Operator 17 is CharStrings;
    // operator 0 is the version string, whose id 391 is the first one after the 391 standard
    // strings and so refers to v1 in the String INDEX.
    auto top = [&](int32_t at) {
        std::vector<DictEntry> d = {{0, {DictOperand::integer(391)}}};
        if (withCharStrings) d.push_back({17, {DictOperand::integer(at)}});
        return *writeIndex({*writeDict(d)});
    };
    Bytes strings = *writeIndex({{'v', '1'}});
    Bytes gsubrs = *writeIndex({});
    // The offset is part of the Top DICT that comes before it, so the DICT is first measured with
    // 0 in its place. This needs 0 and the real offset to encode to the same length. CFF has a
    // one-byte form for -107 to 107, and the few short pieces here add up to much less than 107.
    const auto at = static_cast<int32_t>(f.size() + names.size() + top(0).size() + strings.size() + gsubrs.size());
    // Each charstring pushes 0 (0x8B) and ends the glyph (0x0E), which makes an empty outline.
    Bytes charStrings = *writeIndex(std::vector<Bytes>(glyphs, Bytes{0x8B, 0x0E}));
    for (const Bytes* piece : {&names}) f.insert(f.end(), piece->begin(), piece->end());
    Bytes topIndex = top(at);
    // The order must match the sum above: everything counted there comes before the CharStrings
    // INDEX.
    for (const Bytes* piece : {&topIndex, &strings, &gsubrs, &charStrings}) f.insert(f.end(), piece->begin(), piece->end());
    return f;
}

}  // namespace

TEST(EmbeddedFontExtraction, ContentIdIsFnv1a64InHex) {
    EXPECT_EQ(makeContentId(Bytes{}), "cbf29ce484222325");
    EXPECT_EQ(makeContentId(writertest::bytes("a")), "af63dc4c8601ec8c");
    EXPECT_EQ(makeContentId(writertest::bytes("foobar")), "85944171f73967e8");

    // Leading zeros are kept: find an input whose hash has a zero top nibble.
    bool found = false;
    // About one hash in sixteen starts with a zero digit, so the search over two-byte inputs
    // normally stops after a few steps.
    for (uint32_t i = 0; i < 65536 && !found; ++i) {
        Bytes b = {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        std::string id = makeContentId(b);
        if (id[0] != '0') continue;
        found = true;
        // The hash is worked out again here, with the xor before the multiplication as FNV-1a
        // requires, and %016 pads it to the full 16 digits.
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint8_t c : b) h = (h ^ c) * 0x100000001b3ull;
        char expected[17];
        std::snprintf(expected, sizeof expected, "%016" PRIx64, h);
        EXPECT_EQ(id, expected);
    }
    // Without this check the test would pass even if no input had reached the comparison.
    EXPECT_TRUE(found);
}

TEST(EmbeddedFontExtraction, FixedTables) {
    // Signed fields are listed as their 16-bit patterns: 0xFF38 is -200 and 0xFED4 is -300, the
    // lower corner of the bounding box. The checksum adjustment at offset 8 is not listed, so the
    // builder must leave it zero.
    expectFields(buildHeadTable(1000), 54,
                 {{0, 4, 0x00010000}, {12, 4, 0x5F0F3CF5}, {18, 2, 1000}, {36, 2, 0xFF38}, {38, 2, 0xFED4},
                  {40, 2, 1200}, {42, 2, 1000}, {46, 2, 8}, {48, 2, 2}},
                 "head");
    // The last field, at offset 34, says that hmtx holds one full metric. 0xFF06 is the descender,
    // -250.
    expectFields(buildHheaTable(1000), 36,
                 {{0, 4, 0x00010000}, {4, 2, 1000}, {6, 2, 0xFF06}, {10, 2, 1000}, {16, 2, 1000}, {18, 2, 1}, {34, 2, 1}},
                 "hhea");
    // The typographic descender at 70 is signed, so it is -250, while the Windows descent at 76 is
    // the same distance as a positive 250.
    expectFields(buildOS2Table(1000), 78,
                 {{2, 2, 500},     {4, 2, 400},     {6, 2, 5},        {10, 2, 500},     {12, 2, 500},
                  {18, 2, 500},    {20, 2, 500},    {24, 2, 1000},    {26, 2, 50},      {28, 2, 333},
                  {58, 4, 0x4E4F4E45}, {62, 2, 0x40}, {64, 2, 0x20},  {66, 2, 0x7E},    {68, 2, 1000},
                  {70, 2, 0xFF06}, {74, 2, 1000},   {76, 2, 250}},
                 "OS/2");
    expectFields(buildPostTable(), 32, {{0, 4, 0x00030000}}, "post");
    // The size is 4 bytes of header, 8 for one encoding record and 262 for a format 0 subtable,
    // which has 6 bytes of its own header and 256 glyph bytes. As those are all zero, every
    // character code maps to glyph 0.
    expectFields(buildCmapTable(), 274, {{2, 2, 1}, {4, 2, 1}, {8, 4, 12}, {14, 2, 262}}, "cmap");
    EXPECT_EQ(buildMaxpTable(5), Bytes({0x00, 0x00, 0x50, 0x00, 0x00, 0x05}));
}

TEST(EmbeddedFontExtraction, CffGlyphCount) {
    EXPECT_EQ(cffGlyphCount(smallCFF(5)), 5);
    // A font with an empty CharStrings INDEX has a count of 0, which is a different answer from
    // having no count at all.
    EXPECT_EQ(cffGlyphCount(smallCFF(0)), 0);
    EXPECT_FALSE(cffGlyphCount(smallCFF(5, false))) << "no CharStrings entry";
    EXPECT_FALSE(cffGlyphCount(Bytes{1, 0, 4}));
    Bytes cut = smallCFF(5);
    cut.pop_back();
    EXPECT_FALSE(cffGlyphCount(cut)) << "CharStrings INDEX cut";
    Bytes far = smallCFF(5);
    // Byte 2 is the header size. Setting it to the length of the data puts the Name INDEX at the
    // very end, where nothing is left to read; the cap keeps the value within one byte.
    far[2] = static_cast<uint8_t>(far.size() > 255 ? 255 : far.size());
    EXPECT_FALSE(cffGlyphCount(far)) << "hdrSize past the data";

    using namespace CFFSubsetter;
    // A header of 9 bytes whose last five hold a one-item INDEX at offset 4.
    auto withTop = [](const std::vector<DictEntry>& d) {
        // The five bytes read as count 1, offset size 1 and the offsets 1 and 1, which is one
        // empty item. Since they stand before the DICT, offset 4 stays right however long the DICT
        // becomes.
        Bytes f = {1, 0, 9, 4, 0, 1, 1, 1, 1};
        Bytes names = *writeIndex({{'F'}});
        Bytes top = *writeIndex({*writeDict(d)});
        f.insert(f.end(), names.begin(), names.end());
        f.insert(f.end(), top.begin(), top.end());
        return f;
    };
    auto at = [](int32_t v) { return std::vector<DictOperand>{DictOperand::integer(v)}; };
    // An entry with no operand gives no count, and neither does a real number, even a whole one:
    // 0x1F is the digit 1 followed by the end mark.
    EXPECT_FALSE(cffGlyphCount(withTop({{17, {}}})));
    EXPECT_FALSE(cffGlyphCount(withTop({{17, {DictOperand::real({0x1F})}}})));
    EXPECT_EQ(cffGlyphCount(withTop({{17, at(4)}})), 1);
    EXPECT_EQ(cffGlyphCount(withTop({{17, at(4)}, {17, at(-4)}})), 1) << "the first CharStrings entry counts";
    EXPECT_FALSE(cffGlyphCount(withTop({{17, {DictOperand::integer(-4)}}})));
}

TEST(EmbeddedFontExtraction, WrapCFFLayout) {
    const Bytes cff = smallCFF(5);
    auto font = wrapCFF(cff, "QV0123456789abcdef");
    ASSERT_TRUE(font);
    EXPECT_EQ(slice(*font, 0, 4), writertest::bytes("OTTO"));
    // The search fields follow from nine tables: the largest power of two not above 9 is 8, so the
    // range is 8 * 16 = 128, the selector is 3 and the shift is 9 * 16 - 128 = 16.
    EXPECT_EQ(be16(*font, 4), 9);
    EXPECT_EQ(be16(*font, 6), 128);
    EXPECT_EQ(be16(*font, 8), 3);
    EXPECT_EQ(be16(*font, 10), 16);
    EXPECT_EQ(tableTags(*font), (std::vector<std::string>{"CFF ", "OS/2", "cmap", "head", "hhea", "hmtx", "maxp",
                                                          "name", "post"}));
    // The first directory record starts at 12, and its offset field comes after a four-byte tag
    // and a four-byte checksum. The CFF table is first because tags sort by byte value, capitals
    // before small letters.
    EXPECT_EQ(be32(*font, 12 + 8), 156u) << "the CFF data follows the 156-byte header and directory";
    EXPECT_EQ(tableData(*font, "CFF "), cff);
    EXPECT_EQ(tableData(*font, "maxp"), Bytes({0x00, 0x00, 0x50, 0x00, 0x00, 0x05}));
    // One metric: advance 0x03E8 = 1000, the full em, and left side bearing 0.
    EXPECT_EQ(tableData(*font, "hmtx"), Bytes({0x03, 0xE8, 0x00, 0x00}));
    EXPECT_EQ(tableData(*font, "name"), buildNameTable("QV0123456789abcdef"));
    EXPECT_EQ(tableData(*font, "cmap"), buildCmapTable());
    // An sfnt file adds up to this constant only when the adjustment in head was computed over the
    // finished font, so any later change to the bytes breaks it.
    EXPECT_EQ(tableChecksum(*font), 0xB1B0AFBAu);

    EXPECT_FALSE(wrapCFF(smallCFF(0), "X")) << "no glyphs";
    EXPECT_FALSE(wrapCFF(smallCFF(5, false), "X"));
}

TEST(EmbeddedFontExtraction, ExtractDecidesByStreamAndSubtype) {
    // The length has to be given because the version starts with a zero byte, where a plain C
    // string would end.
    const Bytes ttf = smallSfnt(std::string("\0\1\0\0", 4));
    const Bytes ttfNoMaxp = smallSfnt(std::string("\0\1\0\0", 4), false);
    const Bytes collection = smallSfnt("ttcf");
    const Bytes otf = smallSfnt("OTTO");
    const Bytes cff = smallCFF(5);
    const Bytes noCharStrings = smallCFF(5, false);
    using Span = std::span<const uint8_t>;
    // The spans and the source pointer refer to the byte vectors above, which must outlive the
    // table. An empty kind means that no font is expected, and source is then null and not read.
    struct Case {
        const char* what;
        std::optional<Span> ff2, ff3;
        std::optional<std::string_view> subtype;
        std::optional<SourceKind> kind;
        const Bytes* source;  // whose bytes give the content id
        int numGlyphs;
    };
    // A FontFile2 that looks like sfnt settles the matter, even when it then fails for lack of
    // maxp. Only one that does not look like sfnt lets FontFile3 be tried, and there the subtype
    // must match exactly, letter case included.
    const Case cases[] = {
        {"FontFile2", ttf, std::nullopt, std::nullopt, SourceKind::fontFile2, &ttf, 3},
        {"FontFile2 wins over FontFile3", ttf, cff, "Type1C", SourceKind::fontFile2, &ttf, 3},
        {"FontFile2 without maxp: FontFile3 not tried", ttfNoMaxp, cff, "Type1C", std::nullopt, nullptr, 0},
        {"a collection is not sfnt-shaped", collection, otf, "OpenType", SourceKind::openType, &otf, 3},
        {"garbage FontFile2", Span(cff), cff, "CIDFontType0C", SourceKind::wrappedCFF, &cff, 5},
        {"OpenType", std::nullopt, otf, "OpenType", SourceKind::openType, &otf, 3},
        {"subtype in other letter case", std::nullopt, otf, "opentype", std::nullopt, nullptr, 0},
        {"OpenType that is not sfnt", std::nullopt, cff, "OpenType", std::nullopt, nullptr, 0},
        {"OpenType without maxp", std::nullopt, ttfNoMaxp, "OpenType", std::nullopt, nullptr, 0},
        {"Type1C", std::nullopt, cff, "Type1C", SourceKind::wrappedCFF, &cff, 5},
        {"CIDFontType0C", std::nullopt, cff, "CIDFontType0C", SourceKind::wrappedCFF, &cff, 5},
        {"Type1C without CharStrings", std::nullopt, noCharStrings, "Type1C", std::nullopt, nullptr, 0},
        {"Type 1 is not extracted", std::nullopt, cff, "Type1", std::nullopt, nullptr, 0},
        {"FontFile3 without subtype", std::nullopt, cff, std::nullopt, std::nullopt, nullptr, 0},
        {"nothing", std::nullopt, std::nullopt, "Type1C", std::nullopt, nullptr, 0},
    };
    for (const auto& c : cases) {
        auto r = extractFont(c.ff2, c.ff3, c.subtype);
        ASSERT_EQ(r.has_value(), c.kind.has_value()) << c.what;
        if (!r) continue;
        EXPECT_EQ(r->kind, *c.kind) << c.what;
        EXPECT_EQ(r->numGlyphs, c.numGlyphs) << c.what;
        // The id is taken from the source bytes, not from the result, since the result carries the
        // id inside its own face name.
        EXPECT_EQ(r->contentId, makeContentId(*c.source)) << c.what;
        const std::string face = "QV" + r->contentId;
        if (r->kind == SourceKind::wrappedCFF) {
            EXPECT_EQ(r->data, wrapCFF(*c.source, face)) << c.what;
        } else {
            EXPECT_EQ(r->data, renameFont(*c.source, face)) << c.what;
        }
        EXPECT_EQ(extractFont(c.ff2, c.ff3, c.subtype), r) << c.what << ": the same input gives the same font";
    }
}

TEST(EmbeddedFontExtraction, FontDataByContentIdKeepsTheFirst) {
    // The first and third entries share an id but differ in data, 1 against 3, so the result shows
    // which of them was kept.
    std::vector<Extracted> fonts = {
        {{1}, SourceKind::fontFile2, 1, "aaaaaaaaaaaaaaaa"},
        {{2}, SourceKind::wrappedCFF, 1, "bbbbbbbbbbbbbbbb"},
        {{3}, SourceKind::openType, 1, "aaaaaaaaaaaaaaaa"},
    };
    auto map = fontDataByContentId(fonts);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("aaaaaaaaaaaaaaaa"), Bytes{1});
    EXPECT_EQ(map.at("bbbbbbbbbbbbbbbb"), Bytes{2});
    EXPECT_TRUE(fontDataByContentId({}).empty());
}

// Fonts shared between pages' tables: same map as from values, first of each
// content id kept, empty slots passed over; the map's bytes are the fonts'
// own buffers, not copies.
TEST(EmbeddedFontExtraction, SharedFontDataByContentIdMatchesTheValueForm) {
    const std::vector<Extracted> fonts = {
        {{1}, SourceKind::fontFile2, 1, "aaaaaaaaaaaaaaaa"},
        {{2}, SourceKind::wrappedCFF, 1, "bbbbbbbbbbbbbbbb"},
        {{3}, SourceKind::openType, 1, "aaaaaaaaaaaaaaaa"},
    };
    // The leading null moves every font up by one, so shared[1] is fonts[0]; the pointer checks
    // below count on this.
    std::vector<std::shared_ptr<const Extracted>> shared = {nullptr};
    for (const auto& f : fonts) shared.push_back(std::make_shared<const Extracted>(f));
    shared.push_back(nullptr);
    // The shared form maps to views of bytes, so they are copied into vectors before the two maps
    // can be compared.
    std::map<std::string, Bytes> values;
    for (const auto& [id, bytes] : sharedFontDataByContentId(shared))
        values.emplace(id, Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(values, fontDataByContentId(fonts));
    EXPECT_EQ(sharedFontDataByContentId(shared).at("aaaaaaaaaaaaaaaa"), Bytes{1});
    const auto map = sharedFontDataByContentId(shared);
    // Equal addresses prove that nothing was copied. It also means that the map is usable only
    // while the fonts behind it are alive.
    EXPECT_EQ(map.at("aaaaaaaaaaaaaaaa").data(), shared[1]->data.data());
    EXPECT_EQ(map.at("bbbbbbbbbbbbbbbb").data(), shared[2]->data.data());
    EXPECT_TRUE(sharedFontDataByContentId({}).empty());
}

// Real font programs as a PDF would carry them, extracted and then opened by
// FreeType with the new face name and every glyph loadable.
TEST(EmbeddedFontExtraction, ExtractedFontsLoadInFreeType) {
    REQUIRE_FONTTOOLS();
    REQUIRE_FREETYPE();
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());

    // Owns its bytes, because extractFont takes only views and the fixture tables are temporary
    // values.
    struct Source {
        std::string what;
        std::optional<Bytes> ff2, ff3;
        std::optional<std::string> subtype;
        SourceKind kind;
        int glyphs;
    };
    std::vector<Source> sources;
    for (const auto& path : fonttest::installedFonts()) {
        auto bytes = fonttest::readFile(path);
        ASSERT_TRUE(bytes);
        sources.push_back({path.filename().string(), *bytes, std::nullopt, std::nullopt, SourceKind::fontFile2,
                           *maxpGlyphCount(*bytes)});
    }
    const auto& fixtures = fonttest::fixtureFonts();
    ASSERT_EQ(fixtures.size(), 4u);
    sources.push_back({"named.otf as OpenType", std::nullopt, fixtures.at("named.otf"), "OpenType", SourceKind::openType, 7});
    // Taking the bare CFF table out of the OpenType file gives the form a PDF embeds as Type1C, so
    // this source goes through wrapping, while the whole file above is only renamed.
    sources.push_back({"named CFF as Type1C", std::nullopt, *tableData(fixtures.at("named.otf"), "CFF "), "Type1C",
                       SourceKind::wrappedCFF, 7});
    sources.push_back({"CID CFF as CIDFontType0C", std::nullopt, *tableData(fixtures.at("cid3.otf"), "CFF "),
                       "CIDFontType0C", SourceKind::wrappedCFF, 12});

    // With checkChecksums=2 fontTools raises an error on a wrong checksum, and asking for f[tag]
    // forces each table to be parsed, since they are otherwise read on demand. Name ids 1 and 6
    // are the family and the PostScript name, and both must be the new face name.
    const std::string fontToolsCheck = R"PY(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], checkChecksums=2)
for tag in f.reader.keys():
    if tag != "hmtx":  # the wrapped fonts carry one metric for all glyphs
        f[tag]
assert f["name"].getDebugName(1) == sys.argv[2], f["name"].getDebugName(1)
assert f["name"].getDebugName(6) == sys.argv[2]
assert f["maxp"].numGlyphs == int(sys.argv[3])
if "CFF " in f:
    assert len(f["CFF "].cff.topDictIndex[0].CharStrings) == int(sys.argv[3])
print("ok")
)PY";

    std::vector<Extracted> extracted;
    for (const auto& s : sources) {
        // These stay empty unless the source has the stream, so extractFont can tell an absent
        // stream from one without bytes. The views point into s, which lives through the whole
        // pass.
        std::optional<std::span<const uint8_t>> ff2, ff3;
        if (s.ff2) ff2 = *s.ff2;
        if (s.ff3) ff3 = *s.ff3;
        std::optional<std::string_view> subtype;
        if (s.subtype) subtype = *s.subtype;
        auto r = extractFont(ff2, ff3, subtype);
        ASSERT_TRUE(r) << s.what;
        EXPECT_EQ(r->kind, s.kind) << s.what;
        EXPECT_EQ(r->numGlyphs, s.glyphs) << s.what;
        const std::string face = "QV" + r->contentId;

        auto ft = fonttest::freeTypeLoad(dir, "extracted.otf", r->data);
        ASSERT_TRUE(ft.opened) << s.what << "\n" << ft.raw;
        EXPECT_EQ(ft.glyphs, s.glyphs) << s.what;
        EXPECT_EQ(ft.bad, 0) << s.what;
        EXPECT_EQ(ft.family, face) << s.what;

        // The same file name is used for every source, so both checks must finish before the next
        // pass overwrites it.
        std::string path = dir.write("extracted.otf", r->data);
        auto check = fonttest::runPython(dir, "check.py", fontToolsCheck, {path, face, std::to_string(s.glyphs)});
        EXPECT_EQ(check.exitCode, 0) << s.what << "\n" << check.output;
        extracted.push_back(*r);
    }
    auto map = fontDataByContentId(extracted);
    // This also holds for named.otf and its own CFF table, since one id covers the whole file and
    // the other only the table. Two identical installed fonts would share an id and make the map
    // smaller.
    EXPECT_EQ(map.size(), extracted.size()) << "different programs get different content ids";
}
