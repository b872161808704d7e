// ctest-labels: writers
#include <gtest/gtest.h>

#include <string>

#include "VeziDova/text/TrueTypeSubsetter.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "testsupport/ScratchDir.h"

using namespace EmbeddedFontImport;
using fonttest::be16;
using fonttest::be32;
using fonttest::Bytes;
using fonttest::push16;
using fonttest::push32;
using fonttest::rawFont;

namespace {

// The sum, modulo 2^32, of the big-endian words of a finished font that has a `head` table, the
// adjustment inside `head` included. Comparing a whole file's checksum with it covers directory,
// table data, padding and adjustment in one assertion.
constexpr uint32_t kMagic = 0xB1B0AFBA;

// Writes the version and the two count bytes, then pads with zeros or cuts to totalSize. The count
// is taken as given, so it may disagree with the size. Directory records stay zero until a caller
// fills them in.
Bytes sfntHeader(const std::string& version, uint8_t numHigh, uint8_t numLow, size_t totalSize) {
    Bytes f(version.begin(), version.end());
    f.push_back(numHigh);
    f.push_back(numLow);
    f.resize(totalSize, 0);
    return f;
}

// Bytes 8 to 11 hold the whole-file adjustment, big-endian. A nonzero argument plants a wrong
// value there, so a test can tell whether the writer recomputes the field or copies it through.
// Bytes 18 and 19 give 1000 units per em.
Bytes headTable(uint32_t staleAdjustment = 0) {
    Bytes head(54, 0);
    head[0] = 0;
    head[1] = 1;
    head[8] = static_cast<uint8_t>(staleAdjustment >> 24);
    head[9] = static_cast<uint8_t>(staleAdjustment >> 16);
    head[10] = static_cast<uint8_t>(staleAdjustment >> 8);
    head[11] = static_cast<uint8_t>(staleAdjustment);
    head[18] = 0x03;
    head[19] = 0xE8;
    return head;
}

// A `name` table of `count` records, content irrelevant.
Bytes nameTableWithRecords(uint16_t count) {
    Bytes t;
    push16(t, 0);
    push16(t, count);
    // Strings start after the 6-byte header and the 12-byte records: 246 for 20 records. Each
    // record below points at offset 0 with length 2, so they share the single 'x' pushed last.
    push16(t, 6 + 12 * count);
    for (uint16_t i = 0; i < count; ++i) {
        for (uint16_t v : {uint16_t{3}, uint16_t{1}, uint16_t{0x409}, i, uint16_t{2}, uint16_t{0}}) push16(t, v);
    }
    push16(t, 'x');
    return t;
}

// The vectors run in parallel: index i in each of them describes directory record i, in file
// order.
struct Directory {
    uint16_t numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
    std::vector<std::string> tags;
    std::vector<uint32_t> checksums, offsets, lengths;
};

// Expects a buffer that holds the complete directory, 12 + 16 * numTables bytes, because the count
// is not compared with the buffer's size. The tests use it on output of assembleSfnt, after
// asserting that there is one.
Directory directoryOf(const Bytes& f) {
    Directory d;
    d.numTables = be16(f, 4);
    d.searchRange = be16(f, 6);
    d.entrySelector = be16(f, 8);
    d.rangeShift = be16(f, 10);
    for (size_t i = 0; i < d.numTables; ++i) {
        // Records follow the 12-byte header, 16 bytes each: tag, checksum, offset, length, four
        // bytes apiece. Record 3 therefore starts at 60 and its length at 72.
        size_t rec = 12 + 16 * i;
        d.tags.emplace_back(f.begin() + rec, f.begin() + rec + 4);
        d.checksums.push_back(be32(f, rec + 4));
        d.offsets.push_back(be32(f, rec + 8));
        d.lengths.push_back(be32(f, rec + 12));
    }
    return d;
}

// The range must lie inside f: from + length may equal f.size() but not exceed it.
Bytes slice(const Bytes& f, size_t from, size_t length) {
    return Bytes(f.begin() + static_cast<ptrdiff_t>(from), f.begin() + static_cast<ptrdiff_t>(from + length));
}

}  // namespace

TEST(OpenTypeFont, LooksLikeSfnt) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool expected;
    };
    // A directory of n tables needs 12 + 16 * n bytes: 28 for one, 44 for two, 4092 for 255. The
    // sizes sit on that edge, so 27 bytes fail for one table where 28 pass. The count must lie
    // between 1 and 255, which keeps byte 4 zero.
    const Case cases[] = {
        {"11 bytes beginning OTTO", sfntHeader("OTTO", 0, 1, 11), false},
        {"no tables", sfntHeader("OTTO", 0, 0, 12), false},
        {"byte 4 set (256 tables or more)", sfntHeader("OTTO", 1, 0, 12 + 16 * 256), false},
        {"unknown version", sfntHeader("wOFF", 0, 1, 28), false},
        {"TrueType collection", sfntHeader("ttcf", 0, 1, 28), false},
        {"directory cut short", sfntHeader("OTTO", 0, 1, 27), false},
        {"00 01 00 00, whole directory", sfntHeader(std::string("\0\1\0\0", 4), 0, 1, 28), true},
        {"OTTO", sfntHeader("OTTO", 0, 2, 44), true},
        {"true", sfntHeader("true", 0, 1, 28), true},
        {"typ1", sfntHeader("typ1", 0, 1, 28), true},
        {"255 tables", sfntHeader("OTTO", 0, 255, 12 + 16 * 255), true},
    };
    for (const auto& c : cases) EXPECT_EQ(looksLikeSfnt(c.bytes), c.expected) << c.what;
}

TEST(OpenTypeFont, TableDataFindsTablesInsideTheFileOnly) {
    // The second `cmap` is there to show which duplicate a lookup returns. `post` comes last, so
    // lengthening it by one byte is enough to leave the file.
    Bytes f = rawFont("OTTO", {{"head", headTable()}, {"cmap", {1, 2, 3}}, {"cmap", {9}}, {"post", {7, 7}}});
    EXPECT_EQ(tableData(f, "cmap"), Bytes({1, 2, 3})) << "the first record with the tag wins";
    EXPECT_EQ(tableData(f, "post"), Bytes({7, 7}));
    EXPECT_FALSE(tableData(f, "name"));
    // A tag has to match in full: neither a three-letter prefix nor a five-character string with a
    // trailing blank finds `cmap`.
    EXPECT_FALSE(tableData(f, "cma"));
    EXPECT_FALSE(tableData(f, "cmap "));
    // Eleven bytes are one short of the header, so there is no directory to search.
    EXPECT_FALSE(tableData(Bytes(f.begin(), f.begin() + 11), "head"));

    // The last table made one byte too long, then a length that overflows 32 bits.
    Bytes longer = f;
    const size_t postRecord = 12 + 16 * 3;
    // Byte 15 of a record is the low byte of its length, which goes from 2 to 3 here.
    longer[postRecord + 15] = 3;
    EXPECT_FALSE(tableData(longer, "post"));
    Bytes wrapped = f;
    // The length becomes 0xFFFFFFFF. Added to the offset in 32 bits it would wrap to offset - 1,
    // which looks like an end inside the file, so the bounds check must not be done that way.
    for (size_t k = 12; k < 16; ++k) wrapped[postRecord + k] = 0xFF;
    EXPECT_FALSE(tableData(wrapped, "post"));
    // One unreadable record does not stop lookups of the others.
    EXPECT_TRUE(tableData(wrapped, "head"));

    // tableData walks only the records that lie inside the buffer, whatever numTables claims.
    Bytes many = f;
    // The count bytes become 0x12 0x04, a claim of 4612 tables where four exist. The two functions
    // differ here: looksLikeSfnt refuses the file, while tableData still finds the fourth record.
    many[4] = 0x12;
    EXPECT_FALSE(looksLikeSfnt(many));
    EXPECT_EQ(tableData(many, "post"), Bytes({7, 7}));
}

TEST(OpenTypeFont, TableTagsInDirectoryOrder) {
    Bytes f = rawFont("true", {{"post", {1}}, {"OS/2", {2}}, {"CFF ", {3}}});
    EXPECT_EQ(tableTags(f), (std::vector<std::string>{"post", "OS/2", "CFF "}));

    Bytes nonAscii = f;
    // Byte 29 is the 'S' of "OS/2" in the middle record. One bad tag makes the whole list fail;
    // the two good tags around it are not returned on their own.
    nonAscii[12 + 16 + 1] = 0xC3;
    EXPECT_FALSE(tableTags(nonAscii));
    // Zero tables give no value instead of an empty list, so a caller that gets a list has at
    // least one tag.
    EXPECT_FALSE(tableTags(sfntHeader("OTTO", 0, 0, 12)));
    EXPECT_FALSE(tableTags(Bytes(f.begin(), f.end() - 4 - 1 - 16)));  // last record cut
    EXPECT_FALSE(tableTags(Bytes(f.begin(), f.begin() + 11)));
}

// The glyph count is the big-endian pair at bytes 4 and 5. Five bytes hold just its high half, so
// the result is empty, as it is when the font has no `maxp`.
TEST(OpenTypeFont, MaxpGlyphCountNeedsSixBytes) {
    EXPECT_FALSE(maxpGlyphCount(rawFont("OTTO", {{"maxp", {0, 0, 0x50, 0, 0x12}}})));
    EXPECT_EQ(maxpGlyphCount(rawFont("OTTO", {{"maxp", {0, 0, 0x50, 0, 0x12, 0x34}}})), 0x1234);
    EXPECT_FALSE(maxpGlyphCount(rawFont("OTTO", {{"head", headTable()}})));
}

TEST(OpenTypeFont, TableChecksum) {
    EXPECT_EQ(tableChecksum(Bytes{}), 0u);
    // The last, incomplete word is filled with zeros on the right: a lone 5 counts as 0x05000000,
    // not as 5.
    EXPECT_EQ(tableChecksum(Bytes{1, 2, 3, 4, 5}), 0x01020304u + 0x05000000u);
    EXPECT_EQ(tableChecksum(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}), 1u) << "sums wrap modulo 2^32";
    EXPECT_EQ(tableChecksum(Bytes{0xAB}), 0xAB000000u);
    // Tables of every length up to a few dozen words sum as their words do,
    // one by one, the last completed with zeros.
    Bytes data(100);
    // The cast keeps the low eight bits, giving 247, 210, 173 and so on. Large leading bytes make
    // the sums pass 2^32, so wrapping is exercised along with the lengths.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xF7 - i * 37);
    for (size_t length = 0; length <= data.size(); ++length) {
        uint32_t want = 0;
        // An independent byte-wise reference: byte i is shifted by 24, 16, 8 or 0 according to its
        // place in its word. Byte 5, for instance, is shifted by 16. Bytes missing from the last
        // word add nothing, which equals filling with zeros.
        for (size_t i = 0; i < length; ++i) want += uint32_t{data[i]} << (24 - 8 * (i % 4));
        EXPECT_EQ(tableChecksum(std::span<const uint8_t>(data.data(), length)), want) << length;
    }
}

TEST(OpenTypeFont, AssembleSingleHeadTable) {
    static constexpr uint8_t kOTTO[4] = {'O', 'T', 'T', 'O'};
    // The input carries a wrong adjustment. Unless it is cleared before summing and then replaced,
    // the file checksum below misses kMagic.
    auto f = assembleSfnt(kOTTO, {{"head", headTable(0xDEADBEEF)}});
    ASSERT_TRUE(f);
    // Header, one record, and the 54 bytes of `head` padded to 56. The length in the directory
    // stays at the unpadded 54.
    ASSERT_EQ(f->size(), 12u + 16 + 56);
    Directory d = directoryOf(*f);
    EXPECT_EQ(d.numTables, 1);
    EXPECT_EQ(d.searchRange, 16);
    EXPECT_EQ(d.entrySelector, 0);
    EXPECT_EQ(d.rangeShift, 0);
    EXPECT_EQ(d.offsets[0], 28u);
    EXPECT_EQ(d.lengths[0], 54u);
    EXPECT_EQ(tableChecksum(*f), kMagic);
    // The directory's checksum is taken with the adjustment cleared.
    Bytes cleared = headTable(0);
    EXPECT_EQ(d.checksums[0], tableChecksum(cleared));
}

TEST(OpenTypeFont, AssembleSortsAlignsAndPads) {
    static constexpr uint8_t kVersion[4] = {0, 1, 0, 0};
    auto f = assembleSfnt(kVersion, {{"post", {1, 2, 3, 4, 5}}, {"CFF ", {6}}, {"head", headTable()}, {"OS/2", {7, 8}}});
    ASSERT_TRUE(f);
    Directory d = directoryOf(*f);
    // Tags sort by byte value, so capitals come before small letters whatever the order of the
    // input.
    EXPECT_EQ(d.tags, (std::vector<std::string>{"CFF ", "OS/2", "head", "post"}));
    EXPECT_EQ(d.searchRange, 64);
    EXPECT_EQ(d.entrySelector, 2);
    EXPECT_EQ(d.rangeShift, 0);
    // Data starts at 12 + 16 * 4 = 76, and each table is padded to a multiple of four: 1 byte
    // moves the next start to 80, 2 bytes to 84, 54 bytes to 140. The last 5 bytes take 8, which
    // ends the file at 148.
    EXPECT_EQ(d.offsets, (std::vector<uint32_t>{76, 80, 84, 140}));
    EXPECT_EQ(d.lengths, (std::vector<uint32_t>{1, 2, 54, 5}));
    EXPECT_EQ(slice(*f, 140, 8), Bytes({1, 2, 3, 4, 5, 0, 0, 0})) << "a 5-byte table is followed by 3 zero bytes";
    EXPECT_EQ(f->size(), 148u);
    EXPECT_EQ(tableChecksum(*f), kMagic);
    for (size_t i = 0; i < d.tags.size(); ++i) {
        Bytes table = slice(*f, d.offsets[i], d.lengths[i]);
        // The file holds the final adjustment, but the record's checksum was taken while those
        // four bytes were zero. They are cleared in the copy before comparing.
        if (d.tags[i] == "head") std::fill(table.begin() + 8, table.begin() + 12, 0);
        EXPECT_EQ(d.checksums[i], tableChecksum(table)) << d.tags[i];
    }

    // Equal tags keep their order; without a `head` nothing is adjusted.
    auto same = assembleSfnt(kVersion, {{"zzzz", {2}}, {"aaaa", {1}}, {"zzzz", {3}}});
    ASSERT_TRUE(same);
    // Three records end at 12 + 48 = 60. From there come `aaaa` and then the two `zzzz` tables in
    // input order, 2 before 3, each one byte plus three of padding.
    EXPECT_EQ(slice(*same, 12 + 48, 12), Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
}

TEST(OpenTypeFont, AssembleDirectoryHeaderFields) {
    static constexpr uint8_t kVersion[4] = {'t', 'r', 'u', 'e'};
    struct Case {
        size_t n;
        uint16_t searchRange, entrySelector, rangeShift;
    };
    // searchRange is 16 times the largest power of two not above n, entrySelector is that power's
    // exponent, and rangeShift is 16 * n - searchRange. For 9 tables: 16 * 8 = 128, 3, and 144 -
    // 128 = 16. For 255: 2048, 7, and 4080 - 2048 = 2032.
    for (Case c : {Case{1, 16, 0, 0}, Case{2, 32, 1, 0}, Case{3, 32, 1, 16}, Case{9, 128, 3, 16},
                   Case{255, 2048, 7, 2032}}) {
        SfntTableList list;
        for (size_t i = 0; i < c.n; ++i) {
            // Writes i in base 26 behind a 't', which gives distinct four-letter tags: 0 becomes
            // "taaa" and 254 becomes "taju".
            std::string tag = {'t', static_cast<char>('a' + i / 26 / 26 % 26), static_cast<char>('a' + i / 26 % 26),
                               static_cast<char>('a' + i % 26)};
            list.push_back({tag, {static_cast<uint8_t>(i)}});
        }
        auto f = assembleSfnt(kVersion, list);
        ASSERT_TRUE(f) << c.n;
        Directory d = directoryOf(*f);
        EXPECT_EQ(d.numTables, c.n);
        EXPECT_EQ(d.searchRange, c.searchRange) << c.n;
        EXPECT_EQ(d.entrySelector, c.entrySelector) << c.n;
        EXPECT_EQ(d.rangeShift, c.rangeShift) << c.n;
    }
}

TEST(OpenTypeFont, AssembleRefusesWhatItCannotWrite) {
    static constexpr uint8_t kOTTO[4] = {'O', 'T', 'T', 'O'};
    static constexpr uint8_t kShort[3] = {'O', 'T', 'T'};
    EXPECT_FALSE(assembleSfnt(kOTTO, {}));
    EXPECT_FALSE(assembleSfnt(kShort, {{"head", headTable()}}));
    EXPECT_FALSE(assembleSfnt(kOTTO, {{"abc", {1}}}));
    // One tag of the wrong length refuses the whole font, even next to a valid table; nothing is
    // dropped silently.
    EXPECT_FALSE(assembleSfnt(kOTTO, {{"head", headTable()}, {"abcde", {1}}}));
    EXPECT_TRUE(assembleSfnt(kOTTO, {{"ab\xC3\xA9", {1}}})) << "four UTF-8 bytes make a tag";
    // The limit is on the number of tables, not on distinct tags: 255 copies of one tag pass and
    // 256 do not. It agrees with looksLikeSfnt, which rejects a count of 256 or more.
    SfntTableList many(256, SfntTable{"abcd", {1}});
    EXPECT_FALSE(assembleSfnt(kOTTO, many));
    many.pop_back();
    EXPECT_TRUE(assembleSfnt(kOTTO, many));
}

TEST(OpenTypeFont, NameTableLayout) {
    const std::string name = "QV0123456789abcdef";
    auto t = buildNameTable(name);
    ASSERT_TRUE(t);
    // Ten records end at 6 + 12 * 10 = 126, where the strings begin. The last string starts at 201
    // and takes 36 bytes, so the table ends at 126 + 237 = 363.
    ASSERT_EQ(t->size(), 363u);
    EXPECT_EQ(be16(*t, 0), 0);
    EXPECT_EQ(be16(*t, 2), 10);
    EXPECT_EQ(be16(*t, 4), 126);

    struct Rec {
        uint16_t platform, encoding, language, nameID, length, offset;
    };
    // Each name ID has a Macintosh record with one byte per character, then a Windows record with
    // two. Offsets count from byte 126, and each is the previous offset plus length: 0 + 18 = 18,
    // 18 + 36 = 54, 54 + 7 = 61. Equal strings are stored again for each record, not shared.
    const Rec expected[] = {
        {1, 0, 0, 1, 18, 0},    {3, 1, 0x409, 1, 36, 18},  {1, 0, 0, 2, 7, 54},     {3, 1, 0x409, 2, 14, 61},
        {1, 0, 0, 3, 18, 75},   {3, 1, 0x409, 3, 36, 93},  {1, 0, 0, 4, 18, 129},   {3, 1, 0x409, 4, 36, 147},
        {1, 0, 0, 6, 18, 183},  {3, 1, 0x409, 6, 36, 201},
    };
    for (size_t i = 0; i < 10; ++i) {
        const size_t at = 6 + 12 * i;
        const Rec& e = expected[i];
        EXPECT_EQ(be16(*t, at), e.platform) << i;
        EXPECT_EQ(be16(*t, at + 2), e.encoding) << i;
        EXPECT_EQ(be16(*t, at + 4), e.language) << i;
        EXPECT_EQ(be16(*t, at + 6), e.nameID) << i;
        EXPECT_EQ(be16(*t, at + 8), e.length) << i;
        EXPECT_EQ(be16(*t, at + 10), e.offset) << i;
    }
    EXPECT_EQ(slice(*t, 126, 18), Bytes(name.begin(), name.end()));
    Bytes utf16;
    // Going through uint8_t keeps a char with its high bit set from being sign-extended to 0xFFxx.
    for (char c : name) push16(utf16, static_cast<uint8_t>(c));
    EXPECT_EQ(slice(*t, 126 + 18, 36), utf16);
    EXPECT_EQ(slice(*t, 126 + 54, 7), writertest::bytes("Regular"));
}

TEST(OpenTypeFont, NameTableOfNonAsciiNames) {
    // U+03A9 keeps its low byte on the Macintosh side; U+1F600 needs a surrogate pair on the Windows side.
    auto t = buildNameTable("\xCE\xA9\xF0\x9F\x98\x80");
    ASSERT_TRUE(t);
    EXPECT_EQ(be16(*t, 6 + 8), 2);    // Macintosh family: two scalars
    EXPECT_EQ(be16(*t, 18 + 8), 6);   // Windows family: three UTF-16 units
    EXPECT_EQ(slice(*t, 126, 2), Bytes({0xA9, 0x00}));
    // U+1F600 minus 0x10000 is 0xF600. Its upper ten bits, 0x3D, give the unit 0xD83D and its
    // lower ten, 0x200, give 0xDE00.
    EXPECT_EQ(slice(*t, 128, 6), Bytes({0x03, 0xA9, 0xD8, 0x3D, 0xDE, 0x00}));
    EXPECT_EQ(byteString("A\xC3\xA9"), Bytes({0x41, 0xE9}));

    // 16-bit offsets hold at most 65535 bytes of strings.
    EXPECT_TRUE(buildNameTable(std::string(4000, 'a')));
    // A name of n letters is stored four times at n + 2n bytes, plus 21 bytes for the two forms of
    // "Regular". That makes 48021 bytes for 4000 letters, which fits, and 66021 for 5500, which
    // does not.
    EXPECT_FALSE(buildNameTable(std::string(5500, 'a')));
}

TEST(OpenTypeFont, ByteHelpers) {
    Bytes b;
    // Values are cut to their low 16 bits without an error: -200 is written as 0xFF38 and 0x12345
    // as 0x2345.
    appendUInt16BE(b, -200);
    appendUInt16BE(b, 0x12345);
    EXPECT_EQ(b, Bytes({0xFF, 0x38, 0x23, 0x45}));
    EXPECT_EQ(uint32BEBytes(0xB1B0AFBA), Bytes({0xB1, 0xB0, 0xAF, 0xBA}));
    EXPECT_EQ(readUInt32BE(Bytes{9, 0xB1, 0xB0, 0xAF, 0xBA}, 1), 0xB1B0AFBAu);
}

TEST(OpenTypeFont, RenameReplacesOnlyTheNameTable) {
    const Bytes cmap = {0, 0, 0, 1, 2, 3, 4};
    const Bytes maxp = {0, 0, 0x50, 0, 0, 9};
    // The tables are out of order, the old `name` has 20 records and the adjustment is wrong, so
    // the result shows sorting, replacement and recomputation at once.
    Bytes font = rawFont("true", {{"name", nameTableWithRecords(20)},
                                  {"maxp", maxp},
                                  {"head", headTable(0x12345678)},
                                  {"cmap", cmap}});
    auto renamed = renameFont(font, "QV0123456789abcdef");
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(looksLikeSfnt(*renamed));
    EXPECT_EQ(tableTags(*renamed), (std::vector<std::string>{"cmap", "head", "maxp", "name"}));
    EXPECT_EQ(tableData(*renamed, "cmap"), cmap);
    EXPECT_EQ(tableData(*renamed, "maxp"), maxp);
    auto head = tableData(*renamed, "head");
    ASSERT_TRUE(head);
    // The comparison skips bytes 8 to 11, the adjustment, which must change when the file around
    // it does. The remaining 50 bytes of `head` have to survive.
    EXPECT_EQ(slice(*head, 0, 8), slice(headTable(), 0, 8));
    EXPECT_EQ(slice(*head, 12, 42), slice(headTable(), 12, 42));
    auto name = tableData(*renamed, "name");
    ASSERT_TRUE(name);
    EXPECT_EQ(be16(*name, 2), 10);
    EXPECT_EQ(*name, *buildNameTable("QV0123456789abcdef"));
    EXPECT_EQ(tableChecksum(*renamed), kMagic) << "a stale adjustment is recomputed";
    EXPECT_EQ(renameFont(*renamed, "QV0123456789abcdef"), renamed) << "renaming twice gives the same bytes";
    EXPECT_EQ(renamed->size() % 4, 0u);

    // A font without `name` gains one. Its version bytes are carried over, so an OTTO font stays
    // OTTO.
    Bytes nameless = rawFont("OTTO", {{"maxp", maxp}});
    auto gained = renameFont(nameless, "X");
    ASSERT_TRUE(gained);
    EXPECT_EQ(tableTags(*gained), (std::vector<std::string>{"maxp", "name"}));
    EXPECT_EQ(Bytes(gained->begin(), gained->begin() + 4), writertest::bytes("OTTO"));
}

TEST(OpenTypeFont, RenameRefusesDamagedFonts) {
    Bytes font = rawFont("true", {{"maxp", {0, 0, 0x50, 0, 0, 9}}, {"cmap", {1, 2, 3}}, {"name", {0}}});
    EXPECT_TRUE(renameFont(font, "X"));
    EXPECT_FALSE(renameFont(Bytes(font.begin(), font.begin() + 3), "X"));

    Bytes cut = font;
    cut[12 + 16 + 15] = 4;  // cmap one byte past the end... of its own data, into `name`: still inside
    EXPECT_TRUE(renameFont(cut, "X"));
    // `cmap` has 3 bytes and `name`, the single byte after it, ends the file. Length 4 therefore
    // ends exactly at the end of the file and length 5 goes one past it.
    cut[12 + 16 + 15] = 5;  // now past the end of the file
    EXPECT_FALSE(renameFont(cut, "X"));
    Bytes badName = font;
    badName[12 + 32 + 15] = 9;  // only the `name` table is unreadable: it is replaced anyway
    EXPECT_TRUE(renameFont(badName, "X"));

    // A directory of 255 records that all point at the whole file claims far
    // more bytes than the file holds; it is refused instead of copied 255 times.
    Bytes hostile = sfntHeader("OTTO", 0, 255, 12 + 16 * 255 + 4096);
    for (size_t i = 0; i < 255; ++i) {
        size_t rec = 12 + 16 * i;
        std::string tag = "t" + std::to_string(100 + i);
        std::copy(tag.begin(), tag.end(), hostile.begin() + static_cast<ptrdiff_t>(rec));
        // The buffer has 4092 + 4096 = 8188 bytes, which fits in the two low length bytes, and the
        // offsets stay 0. Each record on its own lies within the file; only the total, 255 * 8188
        // = 2087940, shows the excess.
        hostile[rec + 14] = static_cast<uint8_t>(hostile.size() >> 8);
        hostile[rec + 15] = static_cast<uint8_t>(hostile.size());
    }
    EXPECT_FALSE(renameFont(hostile, "X"));

    // 256 tables besides `name` cannot be written.
    Bytes tooMany = sfntHeader("OTTO", 1, 0, 12 + 16 * 256);
    for (size_t i = 0; i < 256; ++i) {
        std::string tag = "t" + std::to_string(100 + i);
        std::copy(tag.begin(), tag.end(), tooMany.begin() + static_cast<ptrdiff_t>(12 + 16 * i));
    }
    EXPECT_FALSE(renameFont(tooMany, "X"));
}

// Installed fonts, renamed, read back by FreeType and by fontTools with every
// checksum enforced.
TEST(OpenTypeFont, RenamedInstalledFontsLoad) {
    REQUIRE_INSTALLED_FONTS();
    auto fonts = fonttest::installedFonts();
    REQUIRE_FREETYPE();
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string newName = "QV0123456789abcdef";
    // Arguments are the source font, the renamed font and the new name. Reading out[tag] makes
    // fontTools parse each table, and GlyphOrder is skipped because it is no table of the file.
    // Raw bytes are compared except for `name` and `head`, which renaming changes. A failed assert
    // ends Python with a nonzero exit code, which is checked below.
    const std::string script = R"PY(
import sys
from fontTools.ttLib import TTFont
src = TTFont(sys.argv[1])
out = TTFont(sys.argv[2], checkChecksums=2)
for tag in out.keys():
    if tag != "GlyphOrder":
        out[tag]
names = set((r.platformID, r.nameID, r.toUnicode()) for r in out["name"].names)
expected = set()
for nameID in (1, 2, 3, 4, 6):
    text = "Regular" if nameID == 2 else sys.argv[3]
    expected |= {(1, nameID, text), (3, nameID, text)}
assert names == expected, names
assert out["maxp"].numGlyphs == src["maxp"].numGlyphs
assert sorted(out.reader.keys()) == sorted(set(src.reader.keys()) | {"name"})
for tag in src.reader.keys():
    if tag not in ("name", "head"):
        assert out.reader[tag] == src.reader[tag], tag
print("glyphs", out["maxp"].numGlyphs)
)PY";
    for (const auto& path : fonts) {
        auto font = fonttest::readFile(path);
        ASSERT_TRUE(font);
        auto renamed = renameFont(*font, newName);
        ASSERT_TRUE(renamed) << path;
        auto n = maxpGlyphCount(*font);
        ASSERT_TRUE(n);
        EXPECT_EQ(maxpGlyphCount(*renamed), n);

        auto face = fonttest::freeTypeLoad(dir, "renamed.ttf", *renamed);
        ASSERT_TRUE(face.opened) << path << "\n" << face.raw;
        EXPECT_EQ(face.glyphs, *n) << path;
        EXPECT_EQ(face.bad, 0) << path;
        EXPECT_EQ(face.family, newName) << path;

        std::string renamedPath = dir.write("renamed.ttf", *renamed);
        auto r = fonttest::runPython(dir, "check.py", script, {path.string(), renamedPath, newName});
        EXPECT_EQ(r.exitCode, 0) << path << "\n" << r.output;
    }
}

// assembleSfnt writes a directory exactly as the TrueType subsetter does, so
// the subsetter's own layout code could be replaced by it.
TEST(OpenTypeFont, AssembleMatchesTheTrueTypeSubsetterLayout) {
    REQUIRE_INSTALLED_FONTS();
    auto fonts = fonttest::installedFonts();
    for (const auto& path : fonts) {
        auto font = fonttest::readFile(path);
        ASSERT_TRUE(font);
        TrueTypeSubsetter::Tables tables;
        // Tables a font lacks are left out of the map. The trailing blank in "cvt " belongs to the
        // tag, since lookups compare four bytes.
        for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cvt ", "fpgm", "prep"}) {
            if (auto t = tableData(*font, tag)) tables[tag] = *t;
        }
        auto subset = TrueTypeSubsetter::subset(tables, 0x00010000, {3, 36, 68, 200});
        ASSERT_TRUE(subset) << path;
        const Bytes& out = subset->fontData;
        auto tags = tableTags(out);
        ASSERT_TRUE(tags);
        SfntTableList list;
        // The dereference relies on each listed table lying inside the subsetter's output; a
        // record pointing outside would leave the optional empty.
        for (const auto& tag : *tags) list.push_back({tag, *tableData(out, tag)});
        // The assembler gets the subset's own version bytes and tables, with the adjustment
        // already in `head`. Clearing and recomputing it must lead back to the same value for the
        // files to match byte for byte.
        EXPECT_EQ(assembleSfnt(Bytes(out.begin(), out.begin() + 4), list), out) << path;
    }
}
