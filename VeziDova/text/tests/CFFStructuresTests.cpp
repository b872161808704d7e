// ctest-labels: writers
#include <gtest/gtest.h>

#include "VeziDova/text/CFFStructures.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"

using namespace CFFSubsetter;
using fonttest::Bytes;

namespace {

DictOperand I(int32_t v) { return DictOperand::integer(v); }
// The argument is the number's packed nibbles including the end nibble but without the 0x1E
// prefix, so the input bytes 1E 2A 5F compare equal to R({0x2A, 0x5F}).
DictOperand R(Bytes b) { return DictOperand::real(std::move(b)); }

}  // namespace

// Each row is read by readIndex, and the rows it accepts are read again by scanIndex, so both must
// agree on where an INDEX ends and how many items it holds.
TEST(CFFIndex, ReadsTheLayouts) {
    struct Case {
        const char* what;
        Bytes data;
        int64_t pos;
        // Unset means the read must be refused; an empty vector means a valid INDEX with no items.
        std::optional<std::vector<Bytes>> items;
        // Counted from the start of data, not from pos: the empty INDEX at position 2 ends at 4.
        // Not looked at in rows that must be refused.
        uint64_t end;
    };
    // Offsets count from 1, relative to the byte before the item data. In "two items, offSize 1"
    // the offsets 1, 3, 4 occupy bytes 3 to 5, so the data starts at byte 6, the items are "ab"
    // and "c", and the end is 6 + 4 - 1 = 9. The trailing 'x' is not part of the INDEX.
    const Case cases[] = {
        {"empty INDEX", {0, 0}, 0, std::vector<Bytes>{}, 2},
        {"empty INDEX after a prefix", {9, 9, 0, 0, 7}, 2, std::vector<Bytes>{}, 4},
        {"two items, offSize 1", {0, 2, 1, 1, 3, 4, 'a', 'b', 'c', 'x'}, 0, std::vector<Bytes>{{'a', 'b'}, {'c'}}, 9},
        {"one item, offSize 2", {0, 1, 2, 0, 1, 0, 3, 'a', 'b'}, 0, std::vector<Bytes>{{'a', 'b'}}, 9},
        {"offSize 3", {0, 1, 3, 0, 0, 1, 0, 0, 2, 'z'}, 0, std::vector<Bytes>{{'z'}}, 10},
        {"offSize 4, empty item", {0, 1, 4, 0, 0, 0, 1, 0, 0, 0, 1}, 0, std::vector<Bytes>{{}}, 11},
        {"last offset exactly at the end", {0, 1, 1, 1, 3, 'a', 'b'}, 0, std::vector<Bytes>{{'a', 'b'}}, 7},
        {"last offset one past the end", {0, 1, 1, 1, 4, 'a', 'b'}, 0, std::nullopt, 0},
        {"offSize 0", {0, 1, 0, 1, 2, 'a'}, 0, std::nullopt, 0},
        {"offSize 5", {0, 1, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 'a'}, 0, std::nullopt, 0},
        {"offsets run past the data", {0, 2, 1, 1, 2}, 0, std::nullopt, 0},
        {"offsets going backwards", {0, 2, 1, 1, 3, 2, 'a', 'b'}, 0, std::nullopt, 0},
        {"count without offSize", {0, 1}, 0, std::nullopt, 0},
        {"one byte", {0}, 0, std::nullopt, 0},
        {"start past the data", {0, 0}, 2, std::nullopt, 0},
        {"negative start", {0, 0}, -1, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto r = readIndex(c.data, c.pos);
        ASSERT_EQ(r.has_value(), c.items.has_value()) << c.what;
        // Needed before the lines below, which dereference both optionals.
        if (!r) continue;
        EXPECT_EQ(r->items, *c.items) << c.what;
        EXPECT_EQ(r->end, c.end) << c.what;
        auto ext = scanIndex(c.data, c.pos);
        ASSERT_TRUE(ext) << c.what;
        EXPECT_EQ(ext->end, c.end) << c.what;
        EXPECT_EQ(ext->count, c.items->size()) << c.what;
    }
}

// The offset size follows from the last offset, which is one more than the total size of the
// items. The cases sit on both sides of the points where one, two and three bytes stop being
// enough.
TEST(CFFIndex, WritesTheSmallestOffSize) {
    EXPECT_EQ(writeIndex({}), Bytes({0, 0}));
    EXPECT_EQ(writeIndex({{'a', 'b'}, {'c'}}), Bytes({0, 2, 1, 1, 3, 4, 'a', 'b', 'c'}));

    struct Case {
        std::vector<size_t> sizes;
        uint8_t offSize;
        // 1 plus the sum of sizes: two items of 200 bytes give 401, which no longer fits in one
        // byte.
        uint32_t lastOffset;
    };
    for (Case c : {Case{{254}, 1, 255}, Case{{255}, 2, 256}, Case{{200, 200}, 2, 401}, Case{{65534}, 2, 65535},
                   Case{{65535}, 3, 65536}, Case{{16777214}, 3, 16777215}, Case{{16777215}, 4, 16777216}}) {
        std::vector<Bytes> items;
        for (size_t n : c.sizes) items.emplace_back(n, 0x5A);
        auto w = writeIndex(items);
        ASSERT_TRUE(w);
        ASSERT_EQ((*w)[2], c.offSize) << c.lastOffset;
        uint32_t last = 0;
        // Skips the count, the offSize byte and one offset per item, which leaves the final extra
        // offset. Two items with two-byte offsets put it at 3 + 2 * 2 = 7.
        const size_t lastAt = 3 + c.sizes.size() * c.offSize;
        for (size_t k = 0; k < c.offSize; ++k) last = (last << 8) | (*w)[lastAt + k];
        EXPECT_EQ(last, c.lastOffset);
        auto back = readIndex(*w, 0);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->items, items);
        EXPECT_EQ(back->end, w->size());
    }

    // 65535 is the largest count the two-byte field can hold; one more item must be refused rather
    // than wrap to 0.
    EXPECT_TRUE(writeIndex(std::vector<Bytes>(65535, Bytes{1})));
    EXPECT_FALSE(writeIndex(std::vector<Bytes>(65536, Bytes{1}))) << "the count is 16-bit";
}

// Escaped operators are numbered 1200 plus their second byte, so 0C 24 is 1236. A malformed
// operand or a reserved byte makes the whole DICT unreadable instead of giving a partial list.
TEST(CFFDict, ParsesEveryOperandForm) {
    struct Case {
        const char* what;
        Bytes data;
        std::optional<std::vector<DictEntry>> entries;
    };
    // The integer rows take both ends of each encoding. For example FA FF is (250 - 247) * 256 +
    // 255 + 108 = 1131, and FE FF is its negative, while the one-byte form covers 0x20 (-107) to
    // 0xF6 (107).
    const Case cases[] = {
        {"one-byte integers", {0x8B, 0x8C, 0x8D, 0x11}, std::vector<DictEntry>{{17, {I(0), I(1), I(2)}}}},
        {"16-bit integer, escaped operator", {0x1C, 0xFF, 0xFE, 0x0C, 0x24}, std::vector<DictEntry>{{1236, {I(-2)}}}},
        {"real kept as bytes", {0x1E, 0x2A, 0x5F, 0x11}, std::vector<DictEntry>{{17, {R({0x2A, 0x5F})}}}},
        {"real ending in its high nibble", {0x1E, 0xF0, 0x11}, std::vector<DictEntry>{{17, {R({0xF0})}}}},
        {"real without an end nibble", {0x1E, 0x2A, 0x5A}, std::nullopt},
        {"real prefix as the last byte", {0x8B, 0x1E}, std::nullopt},
        {"32-bit integer", {0x1D, 0x80, 0, 0, 0, 0x12}, std::vector<DictEntry>{{18, {I(INT32_MIN)}}}},
        {"range ends", {0x20, 0xF6, 0x0F}, std::vector<DictEntry>{{15, {I(-107), I(107)}}}},
        {"two-byte positives", {0xF7, 0x00, 0xFA, 0xFF, 0x0F}, std::vector<DictEntry>{{15, {I(108), I(1131)}}}},
        {"two-byte negatives", {0xFB, 0x00, 0xFE, 0xFF, 0x0F}, std::vector<DictEntry>{{15, {I(-108), I(-1131)}}}},
        {"operator without operands", {0x00, 0x0C, 0x1E}, std::vector<DictEntry>{{0, {}}, {1230, {}}}},
        {"trailing operands dropped", {0x8B, 0x11, 0x8B, 0x8C}, std::vector<DictEntry>{{17, {I(0)}}}},
        {"empty", {}, std::vector<DictEntry>{}},
        {"escape without its second byte", {0x8B, 0x0C}, std::nullopt},
        {"16-bit integer cut", {0x1C, 0x01}, std::nullopt},
        {"32-bit integer cut", {0x1D, 0, 0, 0}, std::nullopt},
        {"two-byte integer cut", {0xF7}, std::nullopt},
        {"reserved 22", {0x16}, std::nullopt},
        {"reserved 27", {0x8B, 0x1B, 0x11}, std::nullopt},
        {"reserved 31", {0x1F}, std::nullopt},
        {"reserved 255", {0xFF}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = parseDict(c.data);
        ASSERT_EQ(r.has_value(), c.entries.has_value()) << c.what;
        if (r) {
            EXPECT_EQ(*r, *c.entries) << c.what;
        }
    }
}

TEST(CFFDict, WritesIntegersInTheFiveByteFormAndNegativeOnesInThree) {
    // Zero would fit in the single byte 0x8B. The writer uses five bytes anyway, so that a
    // placeholder offset can be replaced later without moving anything behind it.
    EXPECT_EQ(writeDict({{17, {I(0)}}}), Bytes({0x1D, 0, 0, 0, 0, 0x11}));
    EXPECT_EQ(writeDict({{1236, {I(300)}}}), Bytes({0x1D, 0, 0, 1, 0x2C, 0x0C, 0x24}));
    // A negative number, never an offset, in the three-byte form where it
    // fits (FreeType reads the five-byte form without its sign).
    EXPECT_EQ(writeDict({{1230, {I(-1), R({0x2A, 0x5F})}}, {0, {}}}),
              Bytes({0x1C, 0xFF, 0xFF, 0x1E, 0x2A, 0x5F, 0x0C, 0x1E, 0x00}));
    // -32768 is the lowest value that fits in three bytes; -32769 has to go back to the five-byte
    // form.
    EXPECT_EQ(writeDict({{5, {I(-32768), I(-32769)}}}), Bytes({0x1C, 0x80, 0x00, 0x1D, 0xFF, 0xFF, 0x7F, 0xFF, 0x05}));
    EXPECT_EQ(writeDict({}), Bytes{});
    // The top of both operator ranges: 0 to 255 as one byte, and 1200 to 1455 as 0C followed by
    // the operator minus 1200.
    EXPECT_EQ(writeDict({{255, {}}, {1455, {}}}), Bytes({0xFF, 0x0C, 0xFF}));
    // The nearest values outside the two ranges. They have no encoding, so the whole write is
    // refused.
    for (int op : {-1, 256, 1199, 1456}) EXPECT_FALSE(writeDict({{op, {}}})) << op;

    // Whatever an offset's value, its entry keeps its length.
    EXPECT_EQ(writeDict({{18, {I(0), I(0)}}})->size(), writeDict({{18, {I(70000), I(INT32_MAX)}}})->size());

    // What we write reads back as the same entries.
    std::vector<DictEntry> entries = {{1230, {I(391), I(392), I(0)}}, {1207, {R({0x0A, 0x00, 0x1F})}}, {17, {I(-5000)}}};
    // The entries mix five-byte integers, a three-byte negative and a real with a zero byte in its
    // middle, so each of these forms must survive the round trip.
    EXPECT_EQ(parseDict(*writeDict(entries)), entries);
}

// The length is found from the structure itself, and numGlyphs serves as a check on it as well as
// the size of format 0.
TEST(CFFFDSelect, Length) {
    struct Case {
        const char* what;
        Bytes data;
        int64_t pos;
        uint32_t numGlyphs;
        std::optional<uint64_t> length;
    };
    // Format 0 takes 1 + numGlyphs bytes, so 3 glyphs give 4. Format 3 takes 5 bytes plus 3 per
    // range, so two ranges give 11, and its closing sentinel must equal numGlyphs.
    const Case cases[] = {
        {"format 0", {9, 0, 0, 1, 0}, 1, 3, 4},
        {"format 0 cut", {9, 0, 0, 1}, 1, 3, std::nullopt},
        {"format 3, one range", {3, 0, 1, 0, 0, 0, 0, 5}, 0, 5, 8},
        {"format 3, two ranges", {3, 0, 2, 0, 0, 0, 0, 2, 1, 0, 9}, 0, 9, 11},
        {"format 3, wrong sentinel", {3, 0, 1, 0, 0, 0, 0, 5}, 0, 6, std::nullopt},
        {"format 3 cut", {3, 0, 1, 0, 0, 0, 0}, 0, 5, std::nullopt},
        {"format 3 without its range count", {3, 0}, 0, 5, std::nullopt},
        {"format 4", {4, 0, 1, 0, 0, 0, 0, 0, 0, 5}, 0, 5, std::nullopt},
        {"negative start", {0, 0}, -1, 1, std::nullopt},
        {"start past the data", {0, 0}, 2, 1, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fdSelectLength(c.data, c.pos, c.numGlyphs), c.length) << c.what;
}

namespace {

// A CFF font reduced to what isCIDKeyed reads: header, Name INDEX, Top DICT INDEX.
Bytes cffWithTopDictBytes(const Bytes& top) {
    // Version 1.0, then a header size of 4, which is where the Name INDEX begins. The INDEXes
    // follow one another without offsets, so they must be appended in this order.
    Bytes f = {1, 0, 4, 4};
    auto names = writeIndex({{'F'}});
    auto tops = writeIndex({top});
    f.insert(f.end(), names->begin(), names->end());
    f.insert(f.end(), tops->begin(), tops->end());
    return f;
}

Bytes cffWithTopDict(const std::vector<DictEntry>& top) { return cffWithTopDictBytes(*writeDict(top)); }

}  // namespace

TEST(CFFStructures, IsCIDKeyed) {
    // The deciding entry, 1230, need not come first in the DICT.
    EXPECT_TRUE(isCIDKeyed(cffWithTopDict({{0, {I(1)}}, {1230, {I(391), I(392), I(0)}}})));
    EXPECT_FALSE(isCIDKeyed(cffWithTopDict({{0, {I(1)}}, {17, {I(100)}}})));
    EXPECT_FALSE(isCIDKeyed(Bytes{1, 0, 4}));
    Bytes f = cffWithTopDict({{1230, {I(1), I(2), I(0)}}});
    // Moves the start of the Name INDEX to the very end of the font. The result must be a plain
    // false, as for the three-byte font above.
    f[2] = static_cast<uint8_t>(f.size());
    EXPECT_FALSE(isCIDKeyed(f)) << "hdrSize past the data";
    EXPECT_TRUE(isCIDKeyed(cffWithTopDictBytes({0x8B, 0x8B, 0x8B, 0x0C, 0x1E})));
    // The same DICT as the line before plus one reserved byte. Operator 1230 has already been
    // passed by then, but the answer still depends on the whole DICT parsing.
    EXPECT_FALSE(isCIDKeyed(cffWithTopDictBytes({0x8B, 0x8B, 0x8B, 0x0C, 0x1E, 0xFF}))) << "a Top DICT that does not parse";
    Bytes noTop = {1, 0, 4, 4, 0, 1, 1, 1, 2, 'F', 0, 0};
    EXPECT_FALSE(isCIDKeyed(noTop)) << "a Top DICT INDEX without items";
}

// The fixture fonts made by fontTools, read by our structures.
TEST(CFFStructures, ReadsFontToolsFonts) {
    REQUIRE_FONTTOOLS();
    const auto& fonts = fonttest::fixtureFonts();
    ASSERT_EQ(fonts.size(), 4u);
    // The fourth fixture, seac.otf, is not read here.
    for (const char* name : {"cid3.otf", "cid0.otf", "named.otf"}) {
        auto cff = EmbeddedFontImport::tableData(fonts.at(name), "CFF ");
        ASSERT_TRUE(cff) << name;
        EXPECT_EQ(isCIDKeyed(*cff), std::string(name) != "named.otf") << name;

        auto names = readIndex(*cff, (*cff)[2]);
        ASSERT_TRUE(names) << name;
        auto top = readIndex(*cff, static_cast<int64_t>(names->end));
        ASSERT_TRUE(top);
        ASSERT_EQ(top->items.size(), 1u);
        auto dict = parseDict(top->items[0]);
        ASSERT_TRUE(dict);
        // Our writer and parser give back the same entries.
        EXPECT_EQ(parseDict(*writeDict(*dict)), dict);
        for (const auto& e : *dict) {
            if (e.op == Op::fdSelect) {
                auto length = fdSelectLength(*cff, *e.operands[0].intValue(), 12);
                ASSERT_TRUE(length) << name;
                // cid0.otf uses one byte per glyph: 1 + 12 = 13. cid3.otf has a range for each of
                // its 12 glyphs, so 3 * 12 + 5 = 41.
                EXPECT_EQ(*length, std::string(name) == "cid0.otf" ? 13u : 3u * 12 + 5);
            }
            if (e.op == Op::charStrings) {
                auto cs = readIndex(*cff, *e.operands[0].intValue());
                ASSERT_TRUE(cs);
                EXPECT_EQ(cs->items.size(), std::string(name) == "named.otf" ? 7u : 12u);
                // Items are compared rather than bytes, because the font's own INDEX may use wider
                // offsets than our writer picks.
                EXPECT_EQ(readIndex(*writeIndex(cs->items), 0)->items, cs->items);
            }
        }
    }
}
