// ctest-labels: writers
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "VeziDova/text/TrueTypeSubsetter.h"
#include "VeziDova/codecs/tests/WriterTestSupport.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

using TrueTypeSubsetter::Tables;

namespace {

// Overwrites two bytes in place, high byte first as in all TrueType numbers. The vector must
// already reach at + 1, as nothing here grows it.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void push16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// High half first, so 0x00010000 is appended as 00 01 00 00.
void push32(std::vector<uint8_t>& b, uint32_t v) {
    push16(b, static_cast<uint16_t>(v >> 16));
    push16(b, static_cast<uint16_t>(v));
}

// Reads without a bounds check, so the caller must know that at + 1 lies inside the vector.
uint16_t be16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

// The high half is widened before the shift, because a uint16_t would be promoted to signed int
// and a value from 0x8000 up would reach the sign bit.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t{be16(b, at)} << 16) | be16(b, at + 2);
}

// A simple glyph: one contour, a bounding box and a recognisable payload.
std::vector<uint8_t> simpleGlyph(uint8_t tag, size_t length = 14) {
    // The tag fills the whole glyph and the contour count then replaces the first two bytes, so
    // length must be at least 2. Different tags make glyphs distinguishable when they are compared
    // later.
    std::vector<uint8_t> g(length, tag);
    put16(g, 0, 1);
    return g;
}

// One part of a composite glyph. The glyph number may lie beyond the font, which the closure test
// uses.
struct Component {
    uint16_t glyph;
    uint16_t flags;  // MORE_COMPONENTS is added for all but the last
};

// A composite glyph; argument and transform bytes sized by the flags.
std::vector<uint8_t> compositeGlyph(const std::vector<Component>& parts) {
    std::vector<uint8_t> g(10, 0);
    // A contour count of -1 marks the glyph as composite; the rest of the ten-byte header stays
    // zero.
    put16(g, 0, 0xFFFF);
    for (size_t i = 0; i < parts.size(); ++i) {
        // 0x20 tells a reader that another part follows. Without it the parts after the first
        // would go unseen.
        uint16_t flags = parts[i].flags | (i + 1 < parts.size() ? 0x20 : 0);
        push16(g, flags);
        push16(g, parts[i].glyph);
        // Flag 1 makes the two arguments words instead of bytes, hence 4 bytes or 2.
        g.insert(g.end(), (flags & 1) ? 4 : 2, 0x11);
        // The transform is one scale (2 bytes), separate x and y scales (4) or a full 2 by 2
        // matrix (8). A part with flags 0x0009 thus takes 4 + 4 + 2 = 10 bytes, and a reader that
        // skips the wrong amount misreads the next part.
        if (flags & 0x8) {
            g.insert(g.end(), 2, 0x22);
        } else if (flags & 0x40) {
            g.insert(g.end(), 4, 0x22);
        } else if (flags & 0x80) {
            g.insert(g.end(), 8, 0x22);
        }
    }
    if (g.size() % 2) g.push_back(0);
    return g;
}

struct FontOptions {
    // Chooses 32-bit glyph offsets over 16-bit ones that store half the offset.
    bool longLoca = false;
    uint16_t numberOfHMetrics = 0;  // 0: one per glyph
    bool hinting = false;
};

// Builds the tables of a small font in memory, without a file directory: the six that the
// subsetter requires, plus the hinting tables on request. With short offsets every glyph must have
// an even length, since halving an odd offset would lose a byte. The number of glyphs must fit in
// 16 bits.
Tables makeFont(const std::vector<std::vector<uint8_t>>& glyphs, FontOptions opt = {}) {
    const auto n = static_cast<uint16_t>(glyphs.size());
    Tables t;
    std::vector<uint8_t> head(54, 0);
    put16(head, 0, 1);
    put16(head, 8, 0xDEAD);  // a stale checkSumAdjustment the subset must clear
    put16(head, 10, 0xBEEF);
    // Units per em sit at byte 18, and the offset format at byte 50 must match how loca is written
    // below.
    put16(head, 18, 2048);
    put16(head, 50, opt.longLoca ? 1 : 0);
    t["head"] = head;

    uint16_t hm = opt.numberOfHMetrics ? opt.numberOfHMetrics : n;
    // Ascent, descent and the number of long metrics sit at bytes 4, 6 and 34. The descent is
    // negative and is stored as two's complement.
    std::vector<uint8_t> hhea(36, 0);
    put16(hhea, 4, 1901);
    put16(hhea, 6, static_cast<uint16_t>(-483));
    put16(hhea, 34, hm);
    t["hhea"] = hhea;

    // The six-byte version 0.5 of maxp, which holds nothing but the version and the glyph count.
    std::vector<uint8_t> maxp = {0x00, 0x00, 0x50, 0x00, 0, 0};
    put16(maxp, 4, n);
    t["maxp"] = maxp;

    std::vector<uint8_t> hmtx;
    // A long metric is an advance and a side bearing; the glyphs after them have a bearing alone.
    // Six glyphs with three long metrics take 3 * 4 + 3 * 2 = 18 bytes. The advances 500, 510, 520
    // and so on show which metric was read.
    for (uint16_t i = 0; i < hm; ++i) {
        push16(hmtx, static_cast<uint16_t>(500 + 10 * i));
        push16(hmtx, 0);
    }
    for (uint16_t i = hm; i < n; ++i) push16(hmtx, 0);
    t["hmtx"] = hmtx;

    std::vector<uint8_t> loca, glyf;
    auto loc = [&](size_t v) {
        if (opt.longLoca) {
            push32(loca, static_cast<uint32_t>(v));
        } else {
            push16(loca, static_cast<uint16_t>(v / 2));
        }
    };
    for (const auto& g : glyphs) {
        loc(glyf.size());
        glyf.insert(glyf.end(), g.begin(), g.end());
    }
    // One location more than there are glyphs: glyph g lies between entries g and g + 1, so the
    // last one needs an end.
    loc(glyf.size());
    t["loca"] = loca;
    t["glyf"] = glyf;
    if (opt.hinting) {
        // Table tags are four characters long, so the space in "cvt " belongs to the name.
        t["cvt "] = {0, 1, 0, 2};
        t["fpgm"] = {0xB0, 0x01, 0x2C};
        t["prep"] = {0xB8, 0x01, 0xFF, 0x85};
    }
    return t;
}

// A font file split back into its tables. The checksums are those written in the directory, not
// recomputed ones, and order keeps the directory's sequence, which the sorted maps cannot show.
struct ParsedFont {
    std::map<std::string, std::vector<uint8_t>> tables;
    std::map<std::string, uint32_t> checksums;
    std::vector<std::string> order;
    uint16_t numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
};

ParsedFont parse(const std::vector<uint8_t>& f) {
    ParsedFont p;
    p.numTables = be16(f, 4);
    p.searchRange = be16(f, 6);
    p.entrySelector = be16(f, 8);
    p.rangeShift = be16(f, 10);
    for (uint16_t i = 0; i < p.numTables; ++i) {
        // The directory starts at byte 12 with 16 bytes per record: tag, checksum, offset and
        // length. Record 1 is thus at byte 28.
        size_t rec = 12 + 16 * size_t{i};
        std::string tag(f.begin() + rec, f.begin() + rec + 4);
        uint32_t off = be32(f, rec + 8), len = be32(f, rec + 12);
        EXPECT_EQ(off % 4, 0u) << tag;
        // The sum is taken in 64 bits so that a huge offset cannot wrap round and pass.
        EXPECT_LE(uint64_t{off} + len, f.size()) << tag;
        p.order.push_back(tag);
        p.checksums[tag] = be32(f, rec + 4);
        p.tables[tag] = std::vector<uint8_t>(f.begin() + off, f.begin() + off + len);
    }
    return p;
}

// The glyph's bytes as the subset's loca and glyf give them.
std::vector<uint8_t> glyphOf(const ParsedFont& p, uint16_t g, bool longLoca) {
    const auto& loca = p.tables.at("loca");
    // Short entries hold half the offset and are doubled here. Two equal entries give an empty
    // glyph.
    uint32_t a = longLoca ? be32(loca, 4 * g) : 2u * be16(loca, 2 * g);
    uint32_t b = longLoca ? be32(loca, 4 * g + 4) : 2u * be16(loca, 2 * g + 2);
    const auto& glyf = p.tables.at("glyf");
    return std::vector<uint8_t>(glyf.begin() + a, glyf.begin() + b);
}

std::vector<uint8_t> padded(std::vector<uint8_t> g) {
    if (g.size() % 2) g.push_back(0);
    return g;
}

}  // namespace

TEST(TrueTypeSubsetter, RefusesFontsItCannotRead) {
    const Tables good = makeFont({simpleGlyph(1), simpleGlyph(2)});
    // The intact font must be accepted first, so that the refusals below can be put down to the
    // missing or shortened table.
    ASSERT_TRUE(TrueTypeSubsetter::subset(good, 0x00010000, {}));
    for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"}) {
        Tables t = good;
        t.erase(tag);
        EXPECT_FALSE(TrueTypeSubsetter::subset(t, 0x00010000, {1})) << tag;
    }
    struct Cut {
        const char* tag;
        size_t size;
    };
    // These sizes miss a needed field or entry. The offset format in head fills bytes 50 and 51,
    // so 51 bytes cut it in half; two glyphs need three short locations, 6 bytes, so 5 are too
    // few.
    for (Cut c : {Cut{"head", 51}, Cut{"maxp", 5}, Cut{"hhea", 35}, Cut{"loca", 5}, Cut{"loca", 0}}) {
        Tables t = good;
        t[c.tag].resize(c.size);
        EXPECT_FALSE(TrueTypeSubsetter::subset(t, 0x00010000, {1})) << c.tag << " " << c.size;
    }
    Tables longer = good;
    longer["loca"].insert(longer["loca"].end(), {0xFF, 0xFF});  // extra bytes are ignored
    EXPECT_TRUE(TrueTypeSubsetter::subset(longer, 0x00010000, {1}));
}

TEST(TrueTypeSubsetter, EmptyRequestKeepsOnlyGlyphZero) {
    auto glyphs = std::vector<std::vector<uint8_t>>{simpleGlyph(0xA0), simpleGlyph(0xA1), simpleGlyph(0xA2)};
    auto r = TrueTypeSubsetter::subset(makeFont(glyphs), 0x00010000, {});
    ASSERT_TRUE(r);
    auto p = parse(r->fontData);
    // Glyph 0 survives without being requested. The others keep their numbers and lose their
    // outlines, so loca still has 3 + 1 entries of two bytes.
    EXPECT_EQ(glyphOf(p, 0, false), glyphs[0]);
    EXPECT_TRUE(glyphOf(p, 1, false).empty());
    EXPECT_TRUE(glyphOf(p, 2, false).empty());
    EXPECT_EQ(p.tables.at("loca").size(), 2u * 4) << "the glyph count is kept";
    EXPECT_EQ(r->unitsPerEm, 2048);
    EXPECT_EQ(r->ascentEm, 1901);
    // The ascent and descent come back in font units, and the descent must be read as a signed
    // number.
    EXPECT_EQ(r->descentEm, -483);
}

TEST(TrueTypeSubsetter, CompositeClosureKeepsComponentsRecursively) {
    std::vector<std::vector<uint8_t>> glyphs = {
        simpleGlyph(0x10),                                                        // 0
        simpleGlyph(0x11),                                                        // 1: not used
        simpleGlyph(0x12),                                                        // 2
        simpleGlyph(0x13, 20),                                                    // 3
        compositeGlyph({{2, 0x0001 | 0x0008}}),                                   // 4: words + scale
        compositeGlyph({{3, 0x0000}, {4, 0x0040}, {9, 0x0080}, {300, 0x0001}}),  // 5
        simpleGlyph(0x16),                                                        // 6
        compositeGlyph({{6, 0x0001}}),                                            // 7: not requested
        simpleGlyph(0x18),                                                        // 8
        simpleGlyph(0x19),                                                        // 9
    };
    // Glyph 5 pulls in 3, 4 and 9, and glyph 4 in turn pulls in 2. Glyph 7 is not requested, so
    // its component 6 is dropped with it. The component 300 and the requested 40000 lie beyond the
    // ten glyphs and are ignored without failing the call.
    auto r = TrueTypeSubsetter::subset(makeFont(glyphs), 0x00010000, {5, 40000});
    ASSERT_TRUE(r);
    auto p = parse(r->fontData);
    const std::set<uint16_t> kept = {0, 2, 3, 4, 5, 9};
    for (uint16_t g = 0; g < glyphs.size(); ++g) {
        if (kept.count(g)) {
            // Kept glyphs are compared byte for byte: as glyph numbers do not change, the
            // component references inside a composite need no rewriting.
            EXPECT_EQ(glyphOf(p, g, false), glyphs[g]) << g;
        } else {
            EXPECT_TRUE(glyphOf(p, g, false).empty()) << g;
        }
    }
}

TEST(TrueTypeSubsetter, DamagedGlyphsAreWrittenEmpty) {
    auto font = makeFont({simpleGlyph(1), simpleGlyph(2), compositeGlyph({{0, 0}}), simpleGlyph(4)}, {.longLoca = true});
    // Glyph 1 ends before it starts; glyph 3 runs past the end of glyf.
    auto& loca = font["loca"];
    // Long locations take four bytes, so glyphs 1 and 2 start at the offsets stored at bytes 4 and
    // 8, here 14 and 28. The writes below make these 30 and 14, so glyph 1 would run backwards
    // from 30 to 14.
    uint32_t g1 = be32(loca, 4), g2 = be32(loca, 8);
    std::vector<uint8_t> patched = loca;
    patched[4] = static_cast<uint8_t>(g2 >> 24);
    patched[5] = static_cast<uint8_t>(g2 >> 16);
    patched[6] = static_cast<uint8_t>(g2 >> 8);
    patched[7] = static_cast<uint8_t>(g2 + 2);
    patched[8] = static_cast<uint8_t>(g1 >> 24);
    patched[9] = static_cast<uint8_t>(g1 >> 16);
    patched[10] = static_cast<uint8_t>(g1 >> 8);
    patched[11] = static_cast<uint8_t>(g1);
    patched[16] = patched[17] = patched[18] = 0x7F;  // location 4 far beyond glyf
    loca = patched;
    auto r = TrueTypeSubsetter::subset(font, 0x00010000, {1, 2, 3});
    // A damaged glyph costs its own outline, not the whole subset.
    ASSERT_TRUE(r);
    auto p = parse(r->fontData);
    EXPECT_TRUE(glyphOf(p, 1, true).empty());
    EXPECT_TRUE(glyphOf(p, 3, true).empty());
}

TEST(TrueTypeSubsetter, OverlappingGlyphRangesAreRefusedNotMultiplied) {
    // Every glyph claims the whole glyf table: copying each kept one would
    // turn a small hostile font into an enormous allocation.
    auto font = makeFont({simpleGlyph(1, 4000)}, {.longLoca = true});
    const uint16_t n = 200;
    std::vector<uint8_t> loca;
    // The locations alternate between 0 and 4000, so even glyphs span the whole table and odd ones
    // end before they start. The 100 even ones together claim 400,000 bytes of a 4,000-byte glyf.
    for (int i = 0; i <= n; ++i) push32(loca, i % 2 ? 4000 : 0);
    font["loca"] = loca;
    // The glyph count is raised to match the 201 locations. Left at 1, it would hide the overlap.
    put16(font["maxp"], 4, n);
    std::set<uint16_t> all;
    for (uint16_t g = 0; g < n; ++g) all.insert(g);
    EXPECT_FALSE(TrueTypeSubsetter::subset(font, 0x00010000, all));
}

TEST(TrueTypeSubsetter, DirectoryFieldsAndTableOrder) {
    auto glyphs = std::vector<std::vector<uint8_t>>{simpleGlyph(1), simpleGlyph(2)};
    auto six = TrueTypeSubsetter::subset(makeFont(glyphs), 0x00010000, {1});
    ASSERT_TRUE(six);
    auto p6 = parse(six->fontData);
    EXPECT_EQ(be32(six->fontData, 0), 0x00010000u);
    EXPECT_EQ(p6.numTables, 6);
    // The search range is 16 times the largest power of two that fits the table count. Six tables
    // give 4 * 16 = 64, the selector is log2(4) = 2 and the shift is 6 * 16 - 64 = 32. Nine tables
    // give 128, 3 and 16 in the same way.
    EXPECT_EQ(p6.searchRange, 64);
    EXPECT_EQ(p6.entrySelector, 2);
    EXPECT_EQ(p6.rangeShift, 32);
    EXPECT_EQ(p6.order, (std::vector<std::string>{"glyf", "head", "hhea", "hmtx", "loca", "maxp"}));

    Tables withExtra = makeFont(glyphs, {.hinting = true});
    withExtra["cmap"] = {0, 0, 0, 0};  // not carried over
    auto nine = TrueTypeSubsetter::subset(withExtra, 0x74727565, {1});
    ASSERT_TRUE(nine);
    auto p9 = parse(nine->fontData);
    // The second argument of subset becomes the first four bytes of the file unchanged.
    EXPECT_EQ(be32(nine->fontData, 0), 0x74727565u);
    EXPECT_EQ(p9.numTables, 9);
    EXPECT_EQ(p9.searchRange, 128);
    EXPECT_EQ(p9.entrySelector, 3);
    EXPECT_EQ(p9.rangeShift, 16);
    // The directory is sorted by tag and includes the hinting tables when the source has them;
    // cmap is left out.
    EXPECT_EQ(p9.order, (std::vector<std::string>{"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca",
                                                  "maxp", "prep"}));
    EXPECT_EQ(p9.tables.at("fpgm"), withExtra.at("fpgm"));
}

TEST(TrueTypeSubsetter, ChecksumsAndAdjustment) {
    auto font = makeFont({simpleGlyph(1), simpleGlyph(2, 15), simpleGlyph(3)}, {.longLoca = true, .hinting = true});
    auto r = TrueTypeSubsetter::subset(font, 0x00010000, {1, 2});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fontData.size() % 4, 0u);
    // The adjustment field in head is chosen so that the 32-bit words of the finished file add up
    // to this constant. A byte changed after that step would break the sum.
    EXPECT_EQ(TrueTypeSubsetter::tableChecksum(r->fontData.data(), r->fontData.size()), 0xB1B0AFBAu);
    auto p = parse(r->fontData);
    for (const auto& [tag, data] : p.tables) {
        std::vector<uint8_t> d = data;
        if (tag == "head") d[8] = d[9] = d[10] = d[11] = 0;  // taken before the adjustment
        EXPECT_EQ(p.checksums[tag], TrueTypeSubsetter::tableChecksum(d.data(), d.size())) << tag;
    }
    // The odd-length glyph is padded so the next glyph starts on an even offset.
    EXPECT_EQ(glyphOf(p, 1, true), padded(simpleGlyph(2, 15)));
    // Entry 2 is the start of glyph 2. Glyph 0 takes 14 bytes and glyph 1 has 15, so the start
    // moves from 29 to 30.
    EXPECT_EQ(be32(p.tables.at("loca"), 8) % 2, 0u);
    EXPECT_EQ(glyphOf(p, 2, true), simpleGlyph(3));
}

TEST(TrueTypeSubsetter, ChecksumOfShortTails) {
    const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    // A tail shorter than four bytes is summed as if zeros followed it, so the fifth byte counts
    // as 0x05000000. No data gives 0.
    EXPECT_EQ(TrueTypeSubsetter::tableChecksum(data, 5), 0x01020304u + 0x05000000u);
    EXPECT_EQ(TrueTypeSubsetter::tableChecksum(data, 0), 0u);
}

TEST(TrueTypeSubsetter, ShortLocaStaysShortAndEven) {
    std::vector<std::vector<uint8_t>> glyphs;
    // Glyph i has 12 + 2 * i bytes, an even length as short offsets require. Glyph 5 has 22, not a
    // multiple of four, so the exact comparison below would show any padding beyond an even
    // length.
    for (int i = 0; i < 9; ++i) glyphs.push_back(simpleGlyph(static_cast<uint8_t>(i), 12 + 2 * i));
    auto r = TrueTypeSubsetter::subset(makeFont(glyphs), 0x00010000, {2, 5, 8});
    ASSERT_TRUE(r);
    auto p = parse(r->fontData);
    // Nine glyphs need ten locations, and two bytes each shows that the short format was kept.
    EXPECT_EQ(p.tables.at("loca").size(), 2u * 10);
    EXPECT_EQ(glyphOf(p, 5, false), glyphs[5]);
    EXPECT_EQ(glyphOf(p, 8, false), glyphs[8]);
}

TEST(TrueTypeSubsetter, AdvanceWidths) {
    std::vector<std::vector<uint8_t>> glyphs(6, simpleGlyph(1));
    auto r = TrueTypeSubsetter::subset(makeFont(glyphs, {.numberOfHMetrics = 3}), 0x00010000, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->advanceWidth(0), 500);
    EXPECT_EQ(r->advanceWidth(2), 520);
    EXPECT_EQ(r->advanceWidth(5), 520) << "past the long metrics the last advance repeats";
    // Even a number beyond the glyph count gets the last long advance instead of failing.
    EXPECT_EQ(r->advanceWidth(65535), 520);

    auto font = makeFont(glyphs, {.numberOfHMetrics = 3});
    // Metric 1 ends at byte 7 and is still whole. Glyph 4 relies on metric 2, of which one byte is
    // left, so its width is 0.
    font["hmtx"].resize(9);  // metric 2's advance would sit at bytes 8–9
    auto cut = TrueTypeSubsetter::subset(font, 0x00010000, {});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->advanceWidth(1), 510);
    EXPECT_EQ(cut->advanceWidth(4), 0);

    auto noMetrics = makeFont(glyphs, {.numberOfHMetrics = 3});
    // With no long metrics there is no last advance to repeat. The width is 0, and the subset is
    // still made.
    put16(noMetrics["hhea"], 34, 0);
    auto none = TrueTypeSubsetter::subset(noMetrics, 0x00010000, {});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->advanceWidth(1), 0);
}

// A real font's subset, read back by fontTools with table checksums enforced.
TEST(TrueTypeSubsetter, RealFontSubsetLoadsInFontTools) {
    const std::filesystem::path fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ORV_REQUIRE(std::filesystem::exists(fontPath), fontPath.string() + " is not installed (fonts-dejavu-core)");
    REQUIRE_FONTTOOLS();
    const std::string& python = fonttest::pythonWithFontTools();
    std::ifstream in(fontPath, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 12u);
    Tables tables;
    const uint16_t numTables = be16(file, 4);
    for (uint16_t i = 0; i < numTables; ++i) {
        size_t rec = 12 + 16 * size_t{i};
        // The range checks come before the reads, because be32 and the copy below do not check for
        // themselves. The 64-bit sum keeps offset plus length from wrapping.
        ASSERT_LE(rec + 16, file.size());
        uint32_t off = be32(file, rec + 8), len = be32(file, rec + 12);
        ASSERT_LE(uint64_t{off} + len, file.size());
        tables[std::string(file.begin() + rec, file.begin() + rec + 4)] =
            std::vector<uint8_t>(file.begin() + off, file.begin() + off + len);
    }
    const uint16_t numGlyphs = be16(tables.at("maxp"), 4);
    // A few letters plus every glyph from 150 to 400, which includes composites.
    std::set<uint16_t> wanted = {36, 43, 72, 79, 82};
    for (uint16_t g = 150; g < 400; ++g) wanted.insert(g);
    auto r = TrueTypeSubsetter::subset(tables, 0x00010000, wanted);
    ASSERT_TRUE(r);
    EXPECT_LT(r->fontData.size(), file.size());

    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    std::string path = dir.write("subset.ttf", r->fontData);
    // fontTools works out independently which glyphs must keep outlines: the
    // requested ones, glyph 0 and their components, recursively.
    const std::string script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "orig = TTFont(sys.argv[1])\n"
        "sub = TTFont(sys.argv[2], checkChecksums=2)\n"
        "order = orig.getGlyphOrder()\n"
        "og, sg = orig['glyf'], sub['glyf']\n"
        "todo = [order[0]] + [order[int(i)] for i in sys.argv[3:]]\n"
        "need = set()\n"
        "while todo:\n"
        "    n = todo.pop()\n"
        "    if n in need: continue\n"
        "    need.add(n)\n"
        "    if og[n].isComposite(): todo.extend(og[n].getComponentNames(og))\n"
        "need = {n for n in need if og[n].numberOfContours != 0}\n"
        "subOrder = sub.getGlyphOrder()\n"
        "have = {order[i] for i, n in enumerate(subOrder) if sg[n].numberOfContours != 0}\n"
        "same = all(sg[subOrder[i]].compile(sub['glyf']) == og[order[i]].compile(og)\n"
        "           for i in range(len(order)) if order[i] in have)\n"
        "print(sub['maxp'].numGlyphs, len(subOrder), len(need), len(have), int(need == have), int(same))\n";
    // The script matches glyphs by position, since names in the two files may differ. Glyphs
    // without contours are taken out of the needed set, because an empty glyph such as a space
    // looks the same whether it was kept or dropped.
    std::string scriptPath = dir.write("check.py", writertest::bytes(script));
    std::string command = python + " " + testsupport::shellQuoted(scriptPath) + " " +
                          testsupport::shellQuoted(fontPath.string()) + " " + testsupport::shellQuoted(path);
    // The requested numbers follow the two font paths, where the script reads them from argv[3]
    // on.
    for (uint16_t g : wanted) command += " " + std::to_string(g);
    auto out = testsupport::runShell(command);
    // A wrong table checksum raises an error in fontTools, so it shows up here as a non-zero exit
    // code.
    ASSERT_EQ(out.exitCode, 0) << out.output;
    unsigned maxpCount = 0, orderCount = 0, need = 0, have = 0, sameSet = 0, sameData = 0;
    ASSERT_EQ(std::sscanf(out.output.c_str(), "%u %u %u %u %u %u", &maxpCount, &orderCount, &need, &have, &sameSet,
                          &sameData),
              6)
        << out.output;
    // The glyph count stays that of the full font because dropped glyphs remain as empty entries.
    EXPECT_EQ(maxpCount, numGlyphs);
    EXPECT_EQ(orderCount, numGlyphs);
    // 255 glyphs are requested, so a larger number proves that composites brought in others.
    EXPECT_GT(need, wanted.size()) << "the request should pull in components";
    EXPECT_EQ(have, need);
    // Equal counts could still hide different glyphs, so the script also compares the two sets
    // themselves.
    EXPECT_EQ(sameSet, 1u) << "kept glyphs differ from the composite closure";
    EXPECT_EQ(sameData, 1u) << "a kept glyph's outline changed";
}
