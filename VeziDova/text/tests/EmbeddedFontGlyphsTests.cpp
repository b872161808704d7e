// Fonts handed on with the Unicode `cmap` of the PDF text they drew: an
// independent reader (fontTools) finds each character at the glyph given,
// FreeType still opens the file, the face gets a name of its own, and the
// readers of CFF charsets and TrueType `cmap`s answer hostile bytes with
// nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"

namespace {

using namespace EmbeddedFontImport;
using fonttest::Bytes;

constexpr const char* kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// fontTools' best cmap of a file as "scalar:glyph" lines, glyphs by index.
std::map<char32_t, uint16_t> fontToolsCmap(const testsupport::ScratchDir& dir, const Bytes& font) {
    const std::string path = dir.write("font.bin", font).string();
    const auto r = fonttest::runPython(dir, "cmap.py",
                                       "import sys\nfrom fontTools.ttLib import TTFont\n"
                                       "f = TTFont(sys.argv[1])\n"
                                       "for c, n in sorted(f.getBestCmap().items()):\n"
                                       "    print('%d:%d' % (c, f.getGlyphID(n)))\n",
                                       {path});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::map<char32_t, uint16_t> out;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        out[static_cast<char32_t>(std::stoul(line.substr(0, colon)))] =
            static_cast<uint16_t>(std::stoul(line.substr(colon + 1)));
    }
    return out;
}

TEST(EmbeddedFontGlyphs, ATrueTypeProgramDrawsEachCharacterWithTheGlyphGiven) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    const auto file = fonttest::readFile(kSans);
    ASSERT_TRUE(file);
    const auto program = extractFont(std::span<const uint8_t>(*file), std::nullopt, std::nullopt);
    ASSERT_TRUE(program);

    // As a CID-keyed subset maps them: characters to glyphs unrelated to
    // the program's own cmap; glyph 0, glyphs past the font and control
    // characters are left out.
    TextGlyphs glyphs;
    glyphs.glyphOfScalar = {{U'A', 7}, {U'B', 8}, {U'C', 9}, {U'\u00E9', 40}, {U'\u3042', 41},
                            {U'x', 0}, {U'y', 60000}, {U'\t', 5}};
    const auto drawn = withTextGlyphs(*program, glyphs);
    ASSERT_TRUE(drawn);
    const std::map<char32_t, uint16_t> want = {{U'A', 7}, {U'B', 8}, {U'C', 9}, {U'\u00E9', 40}, {U'\u3042', 41}};

    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(fontToolsCmap(dir, drawn->data), want);
    EXPECT_EQ(unicodeGlyphs(drawn->data), want);
    if (fonttest::haveFreeType()) {
        const auto ft = fonttest::freeTypeLoad(dir, "drawn.ttf", drawn->data);
        EXPECT_TRUE(ft.opened) << ft.raw;
        EXPECT_EQ(ft.bad, 0);
        EXPECT_EQ(ft.family, "QV" + drawn->contentId);
    }

    // Its own face: another id than the program's, the same every time,
    // and another again for other text.
    EXPECT_NE(drawn->contentId, program->contentId);
    EXPECT_EQ(drawn->contentId.size(), 16u);
    EXPECT_EQ(withTextGlyphs(*program, glyphs)->contentId, drawn->contentId);
    glyphs.glyphOfScalar[U'D'] = 10;
    EXPECT_NE(withTextGlyphs(*program, glyphs)->contentId, drawn->contentId);
    EXPECT_EQ(drawn->numGlyphs, program->numGlyphs);
    EXPECT_EQ(drawn->kind, SourceKind::fontFile2);
    // Outlines and metrics travel unchanged.
    EXPECT_EQ(tableData(drawn->data, "glyf"), tableData(program->data, "glyf"));
    EXPECT_EQ(tableData(drawn->data, "hmtx"), tableData(program->data, "hmtx"));

    EXPECT_FALSE(withTextGlyphs(*program, TextGlyphs{}));
    EXPECT_FALSE(withTextGlyphs(*program, TextGlyphs{{{U'x', 0}}, {}, {}}));
}

TEST(EmbeddedFontGlyphs, AWrappedCFFProgramTakesThePDFWidthsAsItsAdvances) {
    const auto& fixtures = fonttest::fixtureFonts();
    ORV_REQUIRE(fixtures.count("cid3.otf"), "python3-fonttools is not installed (tools/setup.sh)");
    const auto cff = tableData(fixtures.at("cid3.otf"), "CFF ");
    ASSERT_TRUE(cff);
    const auto program = extractFont(std::nullopt, std::span<const uint8_t>(*cff), "CIDFontType0C");
    ASSERT_TRUE(program);
    ASSERT_EQ(program->numGlyphs, 12);

    TextGlyphs glyphs;
    glyphs.glyphOfScalar = {{U'a', 1}, {U'b', 2}};
    glyphs.advanceOfGlyph = {{1, 556}, {2, 612.4}, {11, -3}};
    const auto drawn = withTextGlyphs(*program, glyphs);
    ASSERT_TRUE(drawn);
    const auto hhea = tableData(drawn->data, "hhea");
    const auto hmtx = tableData(drawn->data, "hmtx");
    ASSERT_TRUE(hhea && hmtx);
    EXPECT_EQ(fonttest::be16(*hhea, 34), 12);  // one metric per glyph
    ASSERT_EQ(hmtx->size(), 48u);
    EXPECT_EQ(fonttest::be16(*hmtx, 0), 1000);   // no width given: the placeholder em
    EXPECT_EQ(fonttest::be16(*hmtx, 4), 556);
    EXPECT_EQ(fonttest::be16(*hmtx, 8), 612);
    EXPECT_EQ(fonttest::be16(*hmtx, 44), 1000);  // a width no font can hold
    EXPECT_EQ(unicodeGlyphs(drawn->data), (std::map<char32_t, uint16_t>{{U'a', 1}, {U'b', 2}}));
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    if (fonttest::haveFreeType()) {
        const auto ft = fonttest::freeTypeLoad(dir, "drawn.otf", drawn->data);
        EXPECT_TRUE(ft.opened) << ft.raw;
        EXPECT_EQ(ft.glyphs, 12);
        EXPECT_EQ(ft.bad, 0);
    }
}

// Codes a PDF draws with .notdef: each character gets a copy of that glyph of
// its own at the end of the program (a character map cannot send it to glyph
// 0, which readers take for a missing character), as wide as its code. An
// independent reader finds the copies drawn as .notdef is and the other
// glyphs as they were; CID-keyed and damaged programs are left alone.
TEST(EmbeddedFontGlyphs, CharactersDrawnWithNotdefReachCopiesOfIt) {
    const auto& fixtures = fonttest::fixtureFonts();
    ORV_REQUIRE(fixtures.count("named.otf"), "python3-fonttools is not installed (tools/setup.sh)");
    const auto cff = tableData(fixtures.at("named.otf"), "CFF ");
    ASSERT_TRUE(cff);
    const auto program = extractFont(std::nullopt, std::span<const uint8_t>(*cff), "Type1C");
    ASSERT_TRUE(program);
    ASSERT_EQ(program->numGlyphs, 7);

    TextGlyphs glyphs;
    glyphs.glyphOfScalar = {{U'A', 1}, {U'B', 2}};
    glyphs.advanceOfGlyph = {{1, 510}, {2, 520}};
    glyphs.notdefAdvanceOfScalar = {{U'N', 600}, {U'Q', 0}, {U'A', 700}};  // A keeps its own glyph
    const auto drawn = withTextGlyphs(*program, glyphs);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->numGlyphs, 9);
    EXPECT_EQ(unicodeGlyphs(drawn->data), (std::map<char32_t, uint16_t>{{U'A', 1}, {U'B', 2}, {U'N', 7}, {U'Q', 8}}));
    const auto hmtx = tableData(drawn->data, "hmtx");
    ASSERT_TRUE(hmtx);
    ASSERT_EQ(hmtx->size(), 36u);
    EXPECT_EQ(fonttest::be16(*hmtx, 4), 510);
    EXPECT_EQ(fonttest::be16(*hmtx, 28), 600);
    EXPECT_EQ(fonttest::be16(*hmtx, 32), 1000);  // no width given: the placeholder em

    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.write("drawn.otf", drawn->data).string();
    const auto r = fonttest::runPython(dir, "outlines.py",
                                       "import sys\nfrom fontTools.ttLib import TTFont\n"
                                       "from fontTools.pens.recordingPen import RecordingPen\n"
                                       "f = TTFont(sys.argv[1])\n"
                                       "top = f['CFF '].cff.topDictIndex[0]\n"
                                       "index = top.CharStrings.charStringsIndex\n"
                                       "print(f['maxp'].numGlyphs, len(index))\n"
                                       "for i in range(len(index)):\n"
                                       "    pen = RecordingPen()\n"
                                       "    index[i].draw(pen)\n"
                                       "    print(repr(pen.value))\n",
                                       {path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream in(r.output);
    std::string counts;
    std::getline(in, counts);
    EXPECT_EQ(counts, "9 9");
    std::vector<std::string> outlines;
    for (std::string line; std::getline(in, line);) outlines.push_back(line);
    ASSERT_EQ(outlines.size(), 9u) << r.output;
    EXPECT_NE(outlines[0], "[]");  // the fixture's .notdef draws a shape
    EXPECT_EQ(outlines[7], outlines[0]);
    EXPECT_EQ(outlines[8], outlines[0]);
    EXPECT_NE(outlines[1], outlines[0]);
    if (fonttest::haveFreeType()) {
        const auto ft = fonttest::freeTypeLoad(dir, "drawn-ft.otf", drawn->data);
        EXPECT_TRUE(ft.opened) << ft.raw;
        EXPECT_EQ(ft.glyphs, 9);
        EXPECT_EQ(ft.bad, 0);
    }

    const auto cid = tableData(fixtures.at("cid3.otf"), "CFF ");
    ASSERT_TRUE(cid);
    EXPECT_FALSE(cffWithNotdefCopies(*cid, 2));
    EXPECT_FALSE(cffWithNotdefCopies(*cff, 0));
    for (size_t n = 0; n < cff->size(); n += 5) {
        if (const auto cut = cffWithNotdefCopies(std::span<const uint8_t>(cff->data(), n), 3)) {
            EXPECT_TRUE(cffGlyphNames(*cut)) << n;
        }
    }
}

// Glyphs that draw nothing and take no room, added to a Type 1 or CFF
// program, name-keyed or CID-keyed (what the letters of a ligature drawn as
// one glyph are drawn with): an independent reader finds them after the
// program's glyphs, drawing nothing, and the other glyphs as they were,
// each with its Font DICT's subroutines; a face drawing the PDF's characters
// keeps them at no advance, where glyphs the PDF gives no width keep the
// placeholder em. Copies of glyphs are not taken.
TEST(EmbeddedFontGlyphs, AWrappedCFFProgramTakesGlyphsThatDrawNothing) {
    const auto& fixtures = fonttest::fixtureFonts();
    ORV_REQUIRE(fixtures.count("named.otf"), "python3-fonttools is not installed (tools/setup.sh)");
    struct Case {
        const char* font;
        const char* subtype;  // of the FontFile3 stream
        int glyphs;
    };
    const Case cases[] = {
        {"named.otf", "Type1C", 7},
        {"cid3.otf", "CIDFontType0C", 12},  // FDSelect format 3
        {"cid0.otf", "CIDFontType0C", 12},  // FDSelect format 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const auto cff = tableData(fixtures.at(c.font), "CFF ");
        ASSERT_TRUE(cff);
        const auto program = extractFont(std::nullopt, std::span<const uint8_t>(*cff), c.subtype);
        ASSERT_TRUE(program);
        ASSERT_EQ(program->numGlyphs, c.glyphs);
        const auto grown = withBlankGlyphs(*program, 2);
        ASSERT_TRUE(grown);
        const int n = c.glyphs;
        EXPECT_EQ(grown->numGlyphs, n + 2);
        EXPECT_EQ(grown->kind, SourceKind::wrappedCFF);

        TextGlyphs glyphs;
        glyphs.glyphOfScalar = {{U'A', 1}, {U'B', 2}, {U'x', uint16_t(n)}, {U'y', uint16_t(n + 1)}};
        glyphs.advanceOfGlyph = {{1, 510}};
        const auto drawn = withTextGlyphs(*grown, glyphs);
        ASSERT_TRUE(drawn);
        const auto hmtx = tableData(drawn->data, "hmtx");
        ASSERT_TRUE(hmtx);
        ASSERT_EQ(hmtx->size(), size_t(n + 2) * 4);
        EXPECT_EQ(fonttest::be16(*hmtx, 4), 510);
        EXPECT_EQ(fonttest::be16(*hmtx, 8), 1000);  // no width given: the placeholder em
        EXPECT_EQ(fonttest::be16(*hmtx, size_t(n) * 4), 0);
        EXPECT_EQ(fonttest::be16(*hmtx, size_t(n + 1) * 4), 0);

        testsupport::ScratchDir dir;
        ASSERT_TRUE(dir.ok());
        const std::string path = dir.write("drawn.otf", drawn->data).string(),
                          source = dir.write("source.otf", fixtures.at(c.font)).string();
        const auto r = fonttest::runPython(dir, "outlines.py",
                                           "import sys\nfrom fontTools.ttLib import TTFont\n"
                                           "from fontTools.pens.recordingPen import RecordingPen\n"
                                           "for p in sys.argv[1:]:\n"
                                           "    f = TTFont(p)\n"
                                           "    top = f['CFF '].cff.topDictIndex[0]\n"
                                           "    index = top.CharStrings.charStringsIndex\n"
                                           "    print(f['maxp'].numGlyphs, len(index), top.charset[:3])\n"
                                           "    for i in range(len(index)):\n"
                                           "        pen = RecordingPen()\n"
                                           "        index[i].draw(pen)\n"
                                           "        print(repr(pen.value))\n",
                                           {path, source});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::istringstream in(r.output);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), size_t(2 * n + 4)) << r.output;
        const std::string grownCounts = std::to_string(n + 2) + " " + std::to_string(n + 2),
                          sourceCounts = std::to_string(n) + " " + std::to_string(n);
        EXPECT_EQ(lines[0].substr(0, grownCounts.size()), grownCounts);
        EXPECT_EQ(lines[size_t(n) + 3].substr(0, sourceCounts.size()), sourceCounts);
        // The same glyph names (CIDs) first.
        EXPECT_EQ(lines[0].substr(grownCounts.size()), lines[size_t(n) + 3].substr(sourceCounts.size()));
        for (size_t g = 0; g < size_t(n); ++g) EXPECT_EQ(lines[1 + g], lines[size_t(n) + 4 + g]) << g;
        EXPECT_EQ(lines[size_t(n) + 1], "[]");
        EXPECT_EQ(lines[size_t(n) + 2], "[]");
        if (fonttest::haveFreeType()) {
            const auto ft = fonttest::freeTypeLoad(dir, "drawn-ft.otf", drawn->data);
            EXPECT_TRUE(ft.opened) << ft.raw;
            EXPECT_EQ(ft.glyphs, n + 2);
            EXPECT_EQ(ft.bad, 0);
        }
        EXPECT_FALSE(withBlankGlyphs(*program, 0));
        // A copy of a glyph moved on (a cluster's glyph beside the shares
        // of its other characters): glyph 1's outline 10 units on, in the
        // Font DICT glyph 1 is drawn in, at the advance given.
        const auto moved = withGlyphsAt(*program, {{uint16_t(1), 10, 500}});
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->numGlyphs, n + 1);
        const std::string movedPath = dir.write("moved.otf", moved->data).string();
        const auto boxes = fonttest::runPython(dir, "boxes.py",
                                               "import sys\nfrom fontTools.ttLib import TTFont\n"
                                               "from fontTools.pens.boundsPen import BoundsPen\n"
                                               "f = TTFont(sys.argv[1])\n"
                                               "top = f['CFF '].cff.topDictIndex[0]\n"
                                               "index = top.CharStrings.charStringsIndex\n"
                                               "for g in (1, len(index) - 1):\n"
                                               "    pen = BoundsPen(None)\n"
                                               "    index[g].draw(pen)\n"
                                               "    fd = index[g].private is index[1].private\n"
                                               "    print(' '.join('%g' % v for v in pen.bounds), f['hmtx'].metrics[f.getGlyphOrder()[g]][0], fd)\n",
                                               {movedPath});
        ASSERT_EQ(boxes.exitCode, 0) << boxes.output;
        std::istringstream read(boxes.output);
        double own[4], copy[4];
        int ownAdvance = 0, copyAdvance = 0;
        std::string ownDict, copyDict;
        read >> own[0] >> own[1] >> own[2] >> own[3] >> ownAdvance >> ownDict;
        read >> copy[0] >> copy[1] >> copy[2] >> copy[3] >> copyAdvance >> copyDict;
        ASSERT_TRUE(read) << boxes.output;
        EXPECT_EQ(copy[0], own[0] + 10);
        EXPECT_EQ(copy[1], own[1]);
        EXPECT_EQ(copy[2], own[2] + 10);
        EXPECT_EQ(copy[3], own[3]);
        EXPECT_EQ(copyAdvance, 500);
        EXPECT_EQ(copyDict, "True");
        EXPECT_FALSE(withGlyphsAt(*program, {{uint16_t(n), 10, 500}}));  // no such glyph
    }
}

TEST(EmbeddedFontGlyphs, CIDKeyedCharsetsGiveTheGlyphOfEachCID) {
    const auto& fixtures = fonttest::fixtureFonts();
    ORV_REQUIRE(fixtures.count("cid3.otf"), "python3-fonttools is not installed (tools/setup.sh)");
    const auto cff = tableData(fixtures.at("cid3.otf"), "CFF ");
    ASSERT_TRUE(cff);
    const auto byCID = cffGlyphsByCID(*cff);
    ASSERT_TRUE(byCID);
    EXPECT_EQ(byCID->size(), 11u);  // every glyph past .notdef
    std::set<uint16_t> gids;
    for (const auto& [cid, gid] : *byCID) gids.insert(gid);
    EXPECT_EQ(gids.size(), 11u);
    EXPECT_EQ(*gids.begin(), 1);
    EXPECT_EQ(*gids.rbegin(), 11);

    const auto named = tableData(fixtures.at("named.otf"), "CFF ");
    ASSERT_TRUE(named);
    EXPECT_FALSE(cffGlyphsByCID(*named));  // name-keyed: glyph ids are the CIDs
    // Cut anywhere, the charset reads as nothing or as what precedes the cut.
    for (size_t n = 0; n < cff->size(); n += 7) {
        const auto cut = cffGlyphsByCID(std::span<const uint8_t>(cff->data(), n));
        if (cut) {
            EXPECT_LE(cut->size(), 11u);
        }
    }
}

TEST(EmbeddedFontGlyphs, HostileCmapsAnswerNothingOrStayBounded) {
    // A format-4 table whose one segment claims the whole plane and a
    // format-12 table claiming every scalar: the walk stays within the cap.
    Bytes fmt4;
    for (uint32_t v : {4u, 24u, 0u, 2u, 0u, 0u, 0u, 0xFFFEu, 0u, 0u, 1u, 0u}) fonttest::push16(fmt4, v);
    Bytes fmt12;
    for (uint32_t v : {12u, 0u}) fonttest::push16(fmt12, v);
    for (uint32_t v : {28u, 0u, 1u, 0u, 0x10FFFFu, 1u}) fonttest::push32(fmt12, v);
    Bytes short12 = fmt12;
    short12.resize(20);  // one group claimed, none present
    for (const Bytes* sub : {&fmt4, &fmt12, &short12}) {
        Bytes cmap;
        for (uint32_t v : {0u, 1u, 3u, 10u}) fonttest::push16(cmap, v);
        fonttest::push32(cmap, 12);
        cmap.insert(cmap.end(), sub->begin(), sub->end());
        const Bytes font = fonttest::rawFont("\x00\x01\x00\x00", {{"cmap", cmap}});
        const auto got = unicodeGlyphs(font, 1000);
        if (got) {
            EXPECT_LE(got->size(), 1000u);
        }
        EXPECT_FALSE(trueTypeGlyphsByCode(font));  // no symbol or Roman subtable
    }
    EXPECT_FALSE(unicodeGlyphs(Bytes{}));
    EXPECT_FALSE(cffGlyphsByCID(Bytes{1, 0, 4, 1}));
}

// A subset writer keeps the code ranges of the whole font and gives the codes
// whose glyphs it left out glyph 0 (cairo's TrueType subsets: one segment for
// 32 to 126 read through the glyph array): the characters after such a code
// in the same segment still have their glyphs, or the text is drawn in a
// stand-in face.
TEST(EmbeddedFontGlyphs, CodesWithoutGlyphsInsideASegmentLeaveTheRestOfItMapped) {
    struct Case {
        uint16_t first;
        std::vector<uint16_t> glyphArray;
        std::map<char32_t, uint16_t> want;
    };
    const std::vector<Case> cases = {
        {32, {3, 0, 4, 5}, {{U' ', 3}, {U'"', 4}, {U'#', 5}}},
        {65, {0, 0, 7}, {{U'C', 7}}},
        {0x410, {9, 0, 0, 0, 0, 10}, {{U'\u0410', 9}, {U'\u0415', 10}}},
    };
    for (const Case& c : cases) {
        const uint16_t last = static_cast<uint16_t>(c.first + c.glyphArray.size() - 1);
        Bytes sub;
        // Two segments: the case's, read through the glyph array, and the closing 0xFFFF one.
        const uint32_t length = 16 + 4 * 4 + 2 * static_cast<uint32_t>(c.glyphArray.size());
        for (uint32_t v : {4u, length, 0u, 4u, 4u, 1u, 0u}) fonttest::push16(sub, v);
        for (uint32_t v : {uint32_t{last}, 0xFFFFu, 0u, uint32_t{c.first}, 0xFFFFu, 0u, 1u, 4u, 0u})
            fonttest::push16(sub, v);
        for (uint16_t g : c.glyphArray) fonttest::push16(sub, g);
        Bytes cmap;
        for (uint32_t v : {0u, 1u, 3u, 1u}) fonttest::push16(cmap, v);
        fonttest::push32(cmap, 12);
        cmap.insert(cmap.end(), sub.begin(), sub.end());
        const Bytes font = fonttest::rawFont(std::string("\x00\x01\x00\x00", 4), {{"cmap", cmap}});
        const auto got = unicodeGlyphs(font);
        ASSERT_TRUE(got) << "first " << c.first;
        EXPECT_EQ(*got, c.want) << "first " << c.first;
    }
}

// The list a face's characters are kept in is the map's pairs in order,
// also where a table's segments overlap or repeat (the first glyph given a
// character is its glyph) and where the cap stops the walk.
TEST(EmbeddedFontGlyphs, TheGlyphListIsTheMapInOrder) {
    // Format-4 segments (first, last, delta), read through their deltas, with
    // the closing 0xFFFF segment added.
    const auto format4 = [](const std::vector<std::array<uint16_t, 3>>& segments) {
        const auto segs = static_cast<uint32_t>(segments.size() + 1);
        Bytes sub;
        for (uint32_t v : {4u, 16 + 8 * segs, 0u, 2 * segs, 0u, 0u, 0u}) fonttest::push16(sub, v);
        for (const auto& s : segments) fonttest::push16(sub, s[1]);
        fonttest::push16(sub, 0xFFFF);
        fonttest::push16(sub, 0);
        for (const auto& s : segments) fonttest::push16(sub, s[0]);
        fonttest::push16(sub, 0xFFFF);
        for (const auto& s : segments) fonttest::push16(sub, s[2]);
        fonttest::push16(sub, 1);
        for (uint32_t k = 0; k < segs; ++k) fonttest::push16(sub, 0);
        return sub;
    };
    // Format-12 groups (first, last, glyph of the first).
    const auto format12 = [](const std::vector<std::array<uint32_t, 3>>& groups) {
        Bytes sub;
        for (uint32_t v : {12u, 0u}) fonttest::push16(sub, v);
        for (uint32_t v : {16 + 12 * uint32_t(groups.size()), 0u, uint32_t(groups.size())}) fonttest::push32(sub, v);
        for (const auto& g : groups)
            for (uint32_t v : g) fonttest::push32(sub, v);
        return sub;
    };
    const auto withCmap = [](const Bytes& sub) {
        Bytes cmap;
        for (uint32_t v : {0u, 1u, 3u, 10u}) fonttest::push16(cmap, v);
        fonttest::push32(cmap, 12);
        cmap.insert(cmap.end(), sub.begin(), sub.end());
        return fonttest::rawFont(std::string("\x00\x01\x00\x00", 4), {{"cmap", cmap}});
    };
    struct Case {
        std::string what;
        Bytes font;
        size_t cap;
    };
    std::vector<Case> cases = {
        {"ascending segments", withCmap(format4({{0x20, 0x7E, 0xFFE3}, {0xA0, 0xFF, 0xFFA0}})), 1000},
        {"overlapping segments", withCmap(format4({{0x40, 0x60, 10}, {0x20, 0x50, 100}})), 1000},
        {"a repeated segment", withCmap(format4({{0x41, 0x5A, 5}, {0x41, 0x5A, 7}})), 1000},
        {"groups out of order", withCmap(format12({{0x1F600, 0x1F64F, 300}, {0x41, 0x5A, 3}, {0x50, 0x60, 40}})), 1000},
        {"the cap reached", withCmap(format12({{0x41, 0x5A, 3}, {0x30, 0x39, 60}})), 20},
        {"no Unicode subtable", fonttest::rawFont(std::string("\x00\x01\x00\x00", 4), {}), 1000},
    };
    for (const char* path : {kSans, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"}) {
        ORV_REQUIRE(std::filesystem::exists(path), std::string(path) + " is not installed (tools/setup.sh)");
        cases.push_back({path, *fonttest::readFile(path), size_t{1} << 17});
    }
    for (const Case& c : cases) {
        const auto map = unicodeGlyphs(c.font, c.cap);
        const auto list = unicodeGlyphList(c.font, c.cap);
        ASSERT_EQ(map.has_value(), list.has_value()) << c.what;
        if (!map) continue;
        EXPECT_EQ(*list, (std::vector<std::pair<char32_t, uint16_t>>(map->begin(), map->end()))) << c.what;
    }
    // The overlapping segments give 0x40-0x50 the first segment's glyphs.
    const auto overlapping = unicodeGlyphList(cases[1].font, 1000);
    ASSERT_TRUE(overlapping);
    EXPECT_EQ(overlapping->front(), (std::pair<char32_t, uint16_t>{0x20, 0x20 + 100}));
    const auto at =
        std::find_if(overlapping->begin(), overlapping->end(), [](const auto& e) { return e.first == 0x45; });
    ASSERT_NE(at, overlapping->end());
    EXPECT_EQ(at->second, 0x45 + 10);
}

TEST(EmbeddedFontGlyphs, TheWeightClassIsTheFontsOwn) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    const auto regular = fonttest::readFile(kSans);
    const auto bold = fonttest::readFile("/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf");
    ASSERT_TRUE(regular && bold);
    const auto r = extractFont(std::span<const uint8_t>(*regular), std::nullopt, std::nullopt);
    const auto b = extractFont(std::span<const uint8_t>(*bold), std::nullopt, std::nullopt);
    ASSERT_TRUE(r && b);
    EXPECT_EQ(weightClass(*r), 400);
    EXPECT_EQ(weightClass(*b), 700);
    const auto& fixtures = fonttest::fixtureFonts();
    if (const auto it = fixtures.find("cid3.otf"); it != fixtures.end()) {
        const auto cff = tableData(it->second, "CFF ");
        ASSERT_TRUE(cff);
        const auto wrapped = extractFont(std::nullopt, std::span<const uint8_t>(*cff), "CIDFontType0C");
        ASSERT_TRUE(wrapped);
        EXPECT_FALSE(weightClass(*wrapped));  // the wrapper's table says nothing of the font
    }
}

// A writer that sets each glyph at an advance of its own (whole pixels of its
// screen size) has the face take those advances: an independent reader finds
// the glyphs given at them, in the font's units, and every other glyph and
// the outlines as they were; FreeType still opens the file.
TEST(EmbeddedFontGlyphs, GlyphsSetAtAdvancesOfTheirOwnTakeThem) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    const auto file = fonttest::readFile(kSans);
    ASSERT_TRUE(file);
    const auto program = extractFont(std::span<const uint8_t>(*file), std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    const auto own = unicodeGlyphs(program->data);
    ASSERT_TRUE(own && own->count(U'e') && own->count(U'a') && own->count(U'M'));
    const uint16_t e = own->at(U'e'), a = own->at(U'a'), m = own->at(U'M');

    // 'e' and 'a' at 6 and 7 pixels of 12 (2048 units to the em); a glyph
    // past the font and an advance of nothing are passed over.
    const auto set = withGlyphAdvances(*program, {{e, 500}, {a, 583.333}, {60000, 500}, {m, 0}});
    ASSERT_TRUE(set);
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const auto read = [&](const Bytes& font) {
        const std::string path = dir.write("advances.ttf", font).string();
        const auto r = fonttest::runPython(dir, "hmtx.py",
                                           "import sys\nfrom fontTools.ttLib import TTFont\n"
                                           "f = TTFont(sys.argv[1])\nm = f['hmtx'].metrics\n"
                                           "for i, n in enumerate(f.getGlyphOrder()):\n"
                                           "    print('%d:%d:%d' % (i, m[n][0], m[n][1]))\n",
                                           {path});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::map<uint16_t, std::pair<int, int>> out;
        std::istringstream in(r.output);
        std::string line;
        while (std::getline(in, line)) {
            int g = 0, w = 0, l = 0;
            if (std::sscanf(line.c_str(), "%d:%d:%d", &g, &w, &l) == 3) out[uint16_t(g)] = {w, l};
        }
        return out;
    };
    auto want = read(program->data);
    ASSERT_EQ(want.size(), size_t(program->numGlyphs));
    want[e].first = 1024;  // 500 / 1000 of 2048
    want[a].first = 1195;  // 583.333 / 1000 of 2048
    EXPECT_EQ(read(set->data), want);
    EXPECT_EQ(tableData(set->data, "glyf"), tableData(program->data, "glyf"));
    EXPECT_EQ(unicodeGlyphs(set->data), own);
    if (fonttest::haveFreeType()) {
        const auto ft = fonttest::freeTypeLoad(dir, "set.ttf", set->data);
        EXPECT_TRUE(ft.opened) << ft.raw;
        EXPECT_EQ(ft.bad, 0);
        EXPECT_EQ(ft.family, "QV" + set->contentId);
    }
    // A face of its own, the same for the same advances.
    EXPECT_NE(set->contentId, program->contentId);
    EXPECT_EQ(withGlyphAdvances(*program, {{e, 500}, {a, 583.333}})->contentId, set->contentId);
    EXPECT_NE(withGlyphAdvances(*program, {{e, 500}})->contentId, set->contentId);
    // Advances the face already has change nothing.
    EXPECT_FALSE(withGlyphAdvances(*program, {{e, double(read(program->data)[e].first) / 2.048}}));
    EXPECT_FALSE(withGlyphAdvances(*program, {}));
}

// A mark set back over its letter by the writer's own move is drawn with a
// copy of its glyph moved so: an independent reader finds every copy after
// the face's last glyph, its outline the glyph's moved along the baseline by
// the amount given, in the font's units, at the glyph's own advance; the
// glyphs the face had keep their outlines and metrics.
TEST(EmbeddedFontGlyphs, ShiftedCopiesDrawTheirGlyphMovedAlongTheBaseline) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    const auto file = fonttest::readFile(kSans);
    ASSERT_TRUE(file);
    const auto program = extractFont(std::span<const uint8_t>(*file), std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    const auto own = unicodeGlyphs(program->data);
    ASSERT_TRUE(own && own->count(U'\u0301') && own->count(U'o') && own->count(U' '));
    const uint16_t acute = own->at(U'\u0301'), o = own->at(U'o'), space = own->at(U' ');
    struct Case {
        uint16_t glyph;
        double shift;  // thousandths of an em
        int units;     // of 2048 to the em
    };
    const std::vector<Case> cases = {{acute, -300, -614}, {acute, 150, 307}, {o, -52, -106}, {space, -100, 0}};
    std::vector<std::pair<uint16_t, double>> copies;
    for (const Case& c : cases) copies.emplace_back(c.glyph, c.shift);
    const auto shifted = withShiftedGlyphCopies(*program, copies);
    ASSERT_TRUE(shifted);
    ASSERT_EQ(shifted->numGlyphs, program->numGlyphs + int(cases.size()));

    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // Each glyph as "index:points:first x:first y:advance".
    const auto read = [&](const Bytes& font) {
        const std::string path = dir.write("shifted.ttf", font).string();
        const auto r = fonttest::runPython(dir, "glyf.py",
                                           "import sys\nfrom fontTools.ttLib import TTFont\n"
                                           "f = TTFont(sys.argv[1])\ng = f['glyf']\nm = f['hmtx'].metrics\n"
                                           "for i, n in enumerate(f.getGlyphOrder()):\n"
                                           "    c = g[n].getCoordinates(g)[0] if g[n].numberOfContours else []\n"
                                           "    x, y = (c[0][0], c[0][1]) if len(c) else (0, 0)\n"
                                           "    print('%d:%d:%d:%d:%d' % (i, len(c), x, y, m[n][0]))\n",
                                           {path});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::map<uint16_t, std::array<int, 4>> out;
        std::istringstream in(r.output);
        std::string line;
        while (std::getline(in, line)) {
            int g = 0, n = 0, x = 0, y = 0, w = 0;
            if (std::sscanf(line.c_str(), "%d:%d:%d:%d:%d", &g, &n, &x, &y, &w) == 5) out[uint16_t(g)] = {n, x, y, w};
        }
        return out;
    };
    const auto before = read(program->data);
    const auto after = read(shifted->data);
    ASSERT_EQ(before.size(), size_t(program->numGlyphs));
    ASSERT_EQ(after.size(), size_t(shifted->numGlyphs));
    for (const auto& [g, v] : before) EXPECT_EQ(after.at(g), v) << "glyph " << g;
    for (size_t k = 0; k < cases.size(); ++k) {
        const auto& want = before.at(cases[k].glyph);
        const auto& got = after.at(uint16_t(program->numGlyphs + int(k)));
        EXPECT_EQ(got[0], want[0]) << "copy " << k;                   // the same points
        EXPECT_EQ(got[1], want[1] + cases[k].units) << "copy " << k;  // moved along
        EXPECT_EQ(got[2], want[2]) << "copy " << k;                   // not across
        EXPECT_EQ(got[3], want[3]) << "copy " << k;                   // at the glyph's advance
    }
    if (fonttest::haveFreeType()) {
        const auto ft = fonttest::freeTypeLoad(dir, "shifted2.ttf", shifted->data);
        EXPECT_TRUE(ft.opened) << ft.raw;
        EXPECT_EQ(ft.bad, 0);
        EXPECT_EQ(ft.family, "QV" + shifted->contentId);
    }
    // The copies reach a character map like any glyph of the face.
    TextGlyphs glyphs;
    glyphs.glyphOfScalar = {{U'o', o}, {U'\u0301', uint16_t(program->numGlyphs)}};
    const auto drawn = withTextGlyphs(*shifted, glyphs);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(unicodeGlyphs(drawn->data), glyphs.glyphOfScalar);

    // Without advances of their own the copies are drawn the same, each
    // leaving the pen where its glyph, moved back, ends (a mark of no
    // advance, a glyph moved forwards: where it started). The space has no
    // outline to move, but its advance is shortened all the same.
    const auto still = withShiftedGlyphCopies(*program, copies, true);
    ASSERT_TRUE(still);
    const auto stillRead = read(still->data);
    const std::vector<int> stillAdvance = {0, 0, before.at(o)[3] - 106, before.at(space)[3] - 205};
    for (size_t k = 0; k < cases.size(); ++k) {
        auto want = after.at(uint16_t(program->numGlyphs + int(k)));
        want[3] = stillAdvance[k];
        EXPECT_EQ(stillRead.at(uint16_t(program->numGlyphs + int(k))), want) << "copy " << k;
    }
    EXPECT_NE(still->contentId, shifted->contentId);
    // Moved back by more than one and a half times its advance (a dot set
    // back under its consonant past the signs on it), a copy leaves the pen
    // where its letter ends but for a hair: two thousandths of an em, 5 of
    // the face's 2048 units. It kept all of its advance, and what followed
    // the dot stood that much further on than the page sets it.
    const auto far = withShiftedGlyphCopies(*program, {{o, -1000}}, true);
    ASSERT_TRUE(far);
    EXPECT_EQ(read(far->data).at(uint16_t(program->numGlyphs))[3], 5);

    EXPECT_EQ(withShiftedGlyphCopies(*program, copies)->contentId, shifted->contentId);
    EXPECT_FALSE(withShiftedGlyphCopies(*program, {}));
    EXPECT_FALSE(withShiftedGlyphCopies(*program, {{uint16_t(program->numGlyphs), -100}}));
}

// A large face copied for the text of one line's spacing holds that line's
// glyphs alone: an independent reader finds each character of the line at a
// glyph of its own, renumbered, whose outline (composites and the glyphs they
// are made of included) is the face's, at the advance given or else its
// own; characters left out reach nothing, tables that name the old numbers
// are gone, and FreeType opens the file.
TEST(EmbeddedFontGlyphs, AFaceCutDownToSomeCharactersDrawsThemAsTheFaceDid) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    const auto file = fonttest::readFile(kSans);
    ASSERT_TRUE(file);
    const auto program = extractFont(std::span<const uint8_t>(*file), std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    const auto own = unicodeGlyphs(program->data);
    ASSERT_TRUE(own && own->count(U'A') && own->count(U'\u00E9') && own->count(U' '));
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // Each character of the best cmap as "scalar:points:sum of x:sum of y:advance:composite",
    // then "glyphs:N" and the tags.
    const auto read = [&](const Bytes& font) {
        const std::string path = dir.write("cut.ttf", font).string();
        const auto r = fonttest::runPython(
            dir, "cut.py",
            "import sys\nfrom fontTools.ttLib import TTFont\n"
            "f = TTFont(sys.argv[1])\ng = f['glyf']\nm = f['hmtx'].metrics\n"
            "for c, n in sorted(f.getBestCmap().items()):\n"
            "    if c > 0x7f and c != 0xe9: continue\n"
            "    p = g[n].getCoordinates(g)[0] if g[n].numberOfContours else []\n"
            "    print('%d:%d:%d:%d:%d:%d' % (c, len(p), sum(x for x, y in p), sum(y for x, y in p), m[n][0],"
            " g[n].isComposite()))\n"
            "print('glyphs:%d' % len(f.getGlyphOrder()))\nprint('tags:' + ','.join(sorted(f.keys())))\n",
            {path});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    };
    const auto line = [](const std::string& out, char32_t c) {
        const std::string key = std::to_string(uint32_t(c)) + ":";
        for (size_t at = 0; (at = out.find(key, at)) != std::string::npos; ++at)
            if (at == 0 || out[at - 1] == '\n') return out.substr(at, out.find('\n', at) - at);
        return std::string();
    };
    const std::string before = read(program->data);
    // 'A' at 700 thousandths (1434 units of 2048), 'é' (a composite of 'e'
    // and the acute) and the space at their own.
    const uint16_t a = own->at(U'A');
    const auto cut = withOnlyGlyphsOf(*program, {U'A', U'\u00E9', U' ', U'\u4E00'}, {{a, 700}});
    ASSERT_TRUE(cut);
    const std::string after = read(cut->data);
    std::string wantA = line(before, U'A');
    ASSERT_FALSE(wantA.empty()) << before;
    wantA.replace(wantA.rfind(':', wantA.rfind(':') - 1) + 1, std::string::npos, "1434:0");
    EXPECT_EQ(line(after, U'A'), wantA);
    EXPECT_EQ(line(after, U'\u00E9'), line(before, U'\u00E9'));
    EXPECT_NE(line(after, U'\u00E9').back(), '0') << "still a composite";
    EXPECT_EQ(line(after, U' '), line(before, U' '));
    EXPECT_EQ(line(after, U'B'), "");
    // .notdef, the three characters' glyphs and the two the composite is made of.
    EXPECT_NE(after.find("glyphs:6\n"), std::string::npos) << after;
    EXPECT_NE(after.find("tags:GlyphOrder,OS/2,cmap,cvt ,fpgm,gasp,glyf,head,hhea,hmtx,loca,maxp,name,post,prep\n"),
              std::string::npos)
        << after;
    EXPECT_LT(cut->data.size(), program->data.size() / 20);
    EXPECT_EQ(cut->numGlyphs, 6);
    if (fonttest::haveFreeType()) {
        const auto ft = fonttest::freeTypeLoad(dir, "cut2.ttf", cut->data);
        EXPECT_TRUE(ft.opened) << ft.raw;
        EXPECT_EQ(ft.bad, 0);
        EXPECT_EQ(ft.family, "QV" + cut->contentId);
    }
    // A face of its own, the same for the same characters and advances.
    EXPECT_NE(cut->contentId, program->contentId);
    EXPECT_EQ(withOnlyGlyphsOf(*program, {U'A', U'\u00E9', U' '}, {{a, 700}})->contentId, cut->contentId);
    EXPECT_NE(withOnlyGlyphsOf(*program, {U'A', U'\u00E9', U' '}, {})->contentId, cut->contentId);
    // Nothing when no character reaches a glyph.
    EXPECT_FALSE(withOnlyGlyphsOf(*program, {U'\u4E00'}, {}));
    EXPECT_FALSE(withOnlyGlyphsOf(*program, {}, {}));
}

// A printer driver's subset may end its horizontal metrics after their
// long entries, leaving out the side bearings of the glyphs after them,
// which readers draw at the last long advance with bearings of 0. No copy
// of such a face was made (for the letter spacing of a line, for the
// advances a page sets), and its text was drawn at the face's advances
// where the page sets it closer: a line 17 pt longer than the page's. A
// copy is made, its glyphs at the advances given or as readers take them.
TEST(EmbeddedFontGlyphs, AFaceWhoseMetricsStopAfterTheirLongEntriesIsCutAsReadersTakeIt) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // The subset of A B C D x y z, its metrics cut after the long entries of
    // .notdef, A, B, C and D; then the advances as fontTools reads them.
    const std::string short_ = (dir.path() / "short.ttf").string();
    const auto made = fonttest::runPython(
        dir, "short.py",
        "import io, struct, sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools import subset\n"
        "from fontTools.ttLib.sfnt import SFNTWriter\n"
        "f = TTFont(sys.argv[1])\ns = subset.Subsetter(subset.Options())\ns.populate(text='ABCDxyz')\n"
        "s.subset(f)\nb = io.BytesIO()\nf.save(b)\nf = TTFont(io.BytesIO(b.getvalue()))\n"
        "raw = {t: f.reader[t] for t in f.reader.keys()}\nlong = 5\n"
        "raw['hmtx'] = b''.join(struct.pack('>HH', *f['hmtx'][g]) for g in f.getGlyphOrder()[:long])\n"
        "raw['hhea'] = raw['hhea'][:34] + struct.pack('>H', long)\n"
        "w = SFNTWriter(open(sys.argv[2], 'wb'), len(raw))\n"
        "for t in sorted(raw): w[t] = raw[t]\nw.close()\n"
        "print('advances: ' + ' '.join('%d' % f['hmtx'][g][0] for g in f.getGlyphOrder()))\n",
        {kSans, short_});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::vector<int> full;
    std::istringstream in(made.output.substr(std::min(made.output.find("advances: "), made.output.size())));
    in.ignore(10);
    for (int a = 0; in >> a;) full.push_back(a);
    ASSERT_EQ(full.size(), 8u) << made.output;
    const auto file = fonttest::readFile(short_);
    ASSERT_TRUE(file);
    const auto program = extractFont(std::span<const uint8_t>(*file), std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    const auto own = unicodeGlyphs(program->data);
    ASSERT_TRUE(own && own->count(U'A') && own->count(U'x') && own->count(U'D'));
    // 'A' at 700 thousandths (1434 units of 2048); 'x' and 'z' at the last long advance, D's.
    const auto cut = std::move(withOnlyGlyphsOfEach(*program, {{{U'A', U'x', U'z'}, {{own->at(U'A'), 700}}, 1.0}})[0]);
    ASSERT_TRUE(cut) << "no copy of the face";
    const auto read = fonttest::runPython(
        dir, "cut.py",
        "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\nm = f['hmtx'].metrics\n"
        "c = f.getBestCmap()\nprint('metrics: ' + ' '.join('%d:%d' % (m[c[ord(k)]][0], m[c[ord(k)]][1]) for k in "
        "'Axz'))\n",
        {dir.write("cut.ttf", cut->data).string()});
    ASSERT_EQ(read.exitCode, 0) << read.output;
    // Advance and side bearing of A, x and z in the copy.
    std::vector<std::pair<int, int>> metrics;
    std::istringstream out(read.output.substr(std::min(read.output.find("metrics: "), read.output.size())));
    out.ignore(9);
    for (std::string pair; out >> pair;)
        metrics.emplace_back(std::stoi(pair.substr(0, pair.find(':'))), std::stoi(pair.substr(pair.find(':') + 1)));
    ASSERT_EQ(metrics.size(), 3u) << read.output;
    EXPECT_EQ(metrics[0].first, 1434);
    for (size_t k : {1, 2}) {
        SCOPED_TRACE(k == 1 ? "x" : "z");
        EXPECT_EQ(metrics[k].first, full[4]) << "the last long advance, D's";
        EXPECT_EQ(metrics[k].second, 0);
    }
}

// The installed face that stands in for a standard font a PDF does not
// embed has PostScript outlines, which an export embeds whole: a copy of it
// for the text of one line's spacing keeps the line's glyphs alone. An
// independent reader finds each character of the line at its glyph, of the
// same number, drawn as the face draws it, at the advance given or else its
// own; the other glyphs draw nothing, characters left out reach nothing,
// the tables that position glyphs by number are gone, and FreeType opens it.
TEST(EmbeddedFontGlyphs, AFaceOfPostScriptOutlinesCutDownToSomeCharactersDrawsThemAsTheFaceDid) {
    const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    ORV_REQUIRE(std::filesystem::exists(kNimbusSans), std::string(kNimbusSans) + " is not installed (fonts-urw-base35)");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    const auto file = fonttest::readFile(kNimbusSans);
    ASSERT_TRUE(file);
    const auto program = extractFont(std::nullopt, std::span<const uint8_t>(*file), "OpenType");
    ASSERT_TRUE(program);
    const auto own = unicodeGlyphs(program->data);
    ASSERT_TRUE(own && own->count(U'A') && own->count(U'B') && own->count(U'C'));
    const uint16_t a = own->at(U'A');
    const auto cut = withOnlyCharStringsOf(*program, {U'A', U'B', U' ', U'\u4E00'}, {{a, 700}});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->numGlyphs, program->numGlyphs);
    EXPECT_EQ(unicodeGlyphs(cut->data),
              (std::map<char32_t, uint16_t>{{U' ', own->at(U' ')}, {U'A', a}, {U'B', own->at(U'B')}}));
    EXPECT_LT(cut->data.size(), program->data.size() / 3);
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // Per character "scalar:advance:outline", for A, B and C by the face's
    // own character map, then the tags.
    const auto read = [&](const Bytes& font) {
        const std::string path = dir.write("cut.otf", font).string();
        const auto r = fonttest::runPython(
            dir, "cut.py",
            "import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools.pens.recordingPen import RecordingPen\n"
            "f = TTFont(sys.argv[1])\ngs = f.getGlyphSet()\nm = f['hmtx'].metrics\norder = f.getGlyphOrder()\n"
            "for c, g in zip('ABC', sys.argv[2:]):\n"
            "    n = order[int(g)]\n    pen = RecordingPen()\n    gs[n].draw(pen)\n"
            "    print('%s:%d:%r' % (c, m[n][0], pen.value))\n"
            "print('tags:' + ','.join(sorted(f.keys())))\n",
            {path, std::to_string(a), std::to_string(own->at(U'B')), std::to_string(own->at(U'C'))});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    };
    const std::string before = read(program->data), after = read(cut->data);
    const auto line = [](const std::string& out, char c) {
        const size_t at = out.find(std::string(1, c) + ":");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    std::string wantA = line(before, 'A');
    ASSERT_FALSE(wantA.empty()) << before;
    wantA.replace(2, wantA.find(':', 2) - 2, "700");
    EXPECT_EQ(line(after, 'A'), wantA);
    EXPECT_EQ(line(after, 'B'), line(before, 'B'));
    EXPECT_NE(line(before, 'C').find("curveTo"), std::string::npos) << before;
    EXPECT_EQ(line(after, 'C').find("curveTo"), std::string::npos) << after;
    EXPECT_EQ(after.find("GPOS"), std::string::npos) << after;
    EXPECT_EQ(after.find("GSUB"), std::string::npos) << after;
    if (fonttest::haveFreeType()) {
        const auto ft = fonttest::freeTypeLoad(dir, "cut2.otf", cut->data);
        EXPECT_TRUE(ft.opened) << ft.raw;
        EXPECT_EQ(ft.bad, 0);
        EXPECT_EQ(ft.family, "QV" + cut->contentId);
    }
    // Nothing when no character reaches a glyph, and for TrueType outlines.
    EXPECT_FALSE(withOnlyCharStringsOf(*program, {U'\u4E00'}, {}));
    if (const auto sans = std::filesystem::exists(kSans) ? fonttest::readFile(kSans) : std::nullopt) {
        const auto trueType = extractFont(std::span<const uint8_t>(*sans), std::nullopt, std::nullopt);
        ASSERT_TRUE(trueType);
        EXPECT_FALSE(withOnlyCharStringsOf(*trueType, {U'A'}, {}));
        EXPECT_EQ(withOnlyCharStringsOfEach(*trueType, {{{U'A'}, {}}}).size(), 1u);
        EXPECT_FALSE(withOnlyCharStringsOfEach(*trueType, {{{U'A'}, {}}}).front());
    }
    // Several cuts made at once, the face read once for them all, come out
    // as each made alone, in order: what one cut does to its glyphs (empties
    // them, narrows their outlines, sets their advances) does not carry over
    // to the next.
    const std::vector<GlyphCut> cuts{
        {{U'A', U'C'}, {{a, 300}}, 0.5}, {{U'\u4E00'}, {}}, {{U'A', U'B', U' ', U'\u4E00'}, {{a, 700}}}};
    const auto each = withOnlyCharStringsOfEach(*program, cuts);
    ASSERT_EQ(each.size(), cuts.size());
    const auto narrowed = withOnlyCharStringsOf(*program, cuts[0].scalars, cuts[0].advanceOfGlyph, 0.5);
    ASSERT_TRUE(narrowed && each[0] && each[2]);
    EXPECT_EQ(each[0]->data, narrowed->data);
    EXPECT_FALSE(each[1]);
    EXPECT_EQ(each[2]->data, cut->data);
    EXPECT_EQ(each[2]->contentId, cut->contentId);
}

// Text a PDF squeezes or stretches along its lines by its horizontal
// scale is drawn in a copy of its face cut down to the line's glyphs: at
// the advances the scale gives, its letters kept their own widths, so a
// line at half its width was drawn with its letters run into each other
// and one at one and a half with gaps between them. An independent reader
// must find each glyph's outline that much narrower or wider about its
// origin, as high as before, its side bearing where its outline starts,
// at the advance given; FreeType must open the copy and find no glyph
// broken. TrueType outlines (an accented letter a composite) and
// PostScript ones (URW's, whose glyphs call subroutines and bend curves
// by flex) alike.
TEST(EmbeddedFontGlyphs, CopiesScaledAlongTheBaselineDrawEachGlyphThatMuchNarrowerOrWider) {
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    struct Case {
        const char* path;
        bool postScript;
        double scale;
    };
    const Case cases[] = {
        {kSans, false, 0.5},
        {kSans, false, 1.5},
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", true, 0.5},
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Italic.otf", true, 1.5},
    };
    const std::u32string text = U"AHOmg\u00E9";
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // Per character "scalar x0 y0 x1 y1 advance side-bearing", its control box in the face's units.
    const auto read = [&](const Bytes& font) {
        const std::string path = dir.write("scaled.otf", font).string();
        const auto r = fonttest::runPython(
            dir, "scaled.py",
            "import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools.pens.boundsPen import ControlBoundsPen\n"
            "f = TTFont(sys.argv[1])\ngs = f.getGlyphSet()\nm = f['hmtx'].metrics\ncmap = f.getBestCmap()\n"
            "for c in sys.argv[2]:\n"
            "    n = cmap[ord(c)]\n    p = ControlBoundsPen(gs)\n    gs[n].draw(p)\n"
            "    print('%d %r %r %r %r %d %d' % ((ord(c),) + tuple(p.bounds) + tuple(m[n])))\n",
            {path, "AHOmg\xC3\xA9"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::map<char32_t, std::array<double, 6>> out;
        std::istringstream in(r.output);
        uint32_t c = 0;
        std::array<double, 6> v{};
        while (in >> c >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5]) out[char32_t(c)] = v;
        return out;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.path) + " at " + std::to_string(k.scale));
        ORV_REQUIRE(std::filesystem::exists(k.path), std::string(k.path) + " is not installed (tools/setup.sh)");
        const auto file = fonttest::readFile(k.path);
        ASSERT_TRUE(file);
        const auto program = k.postScript ? extractFont(std::nullopt, std::span<const uint8_t>(*file), "OpenType")
                                          : extractFont(std::span<const uint8_t>(*file), std::nullopt, std::nullopt);
        ASSERT_TRUE(program);
        const auto own = unicodeGlyphs(program->data);
        ASSERT_TRUE(own);
        std::set<char32_t> scalars(text.begin(), text.end());
        std::map<uint16_t, double> advances;
        for (const char32_t c : text) advances[own->at(c)] = 400 + double(c % 7) * 50;
        const auto scaled = k.postScript ? withOnlyCharStringsOf(*program, scalars, advances, k.scale)
                                         : std::move(withOnlyGlyphsOfEach(*program, {{scalars, advances, k.scale}})[0]);
        ASSERT_TRUE(scaled);
        const auto before = read(program->data), after = read(scaled->data);
        const auto unitsPerEm = [](const Bytes& font) {
            const auto head = tableData(font, "head");
            return head && head->size() > 19 ? fonttest::be16(*head, 18) : 0;
        };
        const double units = unitsPerEm(program->data);
        ASSERT_GT(units, 0);
        for (const char32_t c : text) {
            SCOPED_TRACE(uint32_t(c));
            ASSERT_TRUE(before.count(c) && after.count(c));
            const auto& b = before.at(c);
            const auto& a = after.at(c);
            EXPECT_NEAR(a[0], b[0] * k.scale, 1.0);
            EXPECT_NEAR(a[2], b[2] * k.scale, 1.0);
            EXPECT_NEAR(a[2] - a[0], (b[2] - b[0]) * k.scale, 1.0);
            EXPECT_NEAR(a[1], b[1], 1.0);
            EXPECT_NEAR(a[3], b[3], 1.0);
            EXPECT_EQ(a[4], std::round(advances.at(own->at(c)) / 1000 * units));
            EXPECT_NEAR(a[5], a[0], 1.0) << "side bearing";
        }
        if (fonttest::haveFreeType()) {
            const auto ft = fonttest::freeTypeLoad(dir, "scaled2.otf", scaled->data);
            EXPECT_TRUE(ft.opened) << ft.raw;
            EXPECT_EQ(ft.bad, 0);
        }
        // Its glyphs written out call no subroutine, and a copy of
        // PostScript outlines goes without them: smaller than the same cut
        // unscaled, whose glyphs share theirs.
        if (k.postScript) {
            const auto unscaled = withOnlyCharStringsOf(*program, scalars, advances);
            ASSERT_TRUE(unscaled);
            EXPECT_LT(scaled->data.size(), unscaled->data.size());
            const std::string path = dir.write("subrs.otf", scaled->data).string();
            const auto r = fonttest::runPython(
                dir, "subrs.py",
                "import sys\nfrom fontTools.ttLib import TTFont\ncff = TTFont(sys.argv[1])['CFF '].cff\n"
                "p = cff.topDictIndex[0].Private\n"
                "print(len(cff.GlobalSubrs), len(p.Subrs) if hasattr(p, 'Subrs') else 0)\n",
                {path});
            EXPECT_EQ(r.output, "0 0\n");
        }
        // A face of its own for each scale.
        const auto other = k.postScript ? withOnlyCharStringsOf(*program, scalars, advances, k.scale * 0.9)
                                        : std::move(withOnlyGlyphsOfEach(*program, {{scalars, advances, k.scale * 0.9}})[0]);
        ASSERT_TRUE(other);
        EXPECT_NE(other->contentId, scaled->contentId);
    }
}

// Text a PDF slants by shearing its matrix is drawn in a copy of its
// TrueType face whose outlines lean as the page leans them. An independent
// reader must find every point of each glyph moved along by the slant
// times its height (narrowed as well where the copy is), the parts of
// composites (the ring of an A-ring above its letter, the accent of an
// e-acute beside it) moved with the height they are placed at, each
// glyph's box holding its outline and its side bearing where that box
// starts; FreeType must open the copy and find no glyph broken.
TEST(EmbeddedFontGlyphs, CopiesLeantAlongTheBaselineMoveEachPointByItsHeight) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    const auto file = fonttest::readFile(kSans);
    ASSERT_TRUE(file);
    const auto program = extractFont(std::span<const uint8_t>(*file), std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    const auto own = unicodeGlyphs(program->data);
    ASSERT_TRUE(own);
    const std::u32string text = U"AHOg\u00C5\u00E9";
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // Per character its points, flattened through its components, "x y"
    // each, then its box's left edge as the glyph writes it and its side
    // bearing.
    const auto read = [&](const Bytes& font) {
        const std::string path = dir.write("leant.ttf", font).string();
        const auto r = fonttest::runPython(
            dir, "leant.py",
            "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\nglyf = f['glyf']\n"
            "cmap = f.getBestCmap()\nm = f['hmtx'].metrics\n"
            "for c in sys.argv[2]:\n"
            "    n = cmap[ord(c)]\n    g = glyf[n]\n    pts = g.getCoordinates(glyf)[0]\n"
            "    print(ord(c), len(pts), ' '.join('%d %d' % p for p in pts), g.xMin, m[n][1])\n",
            {path, "AHOg\xC3\x85\xC3\xA9"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::map<char32_t, std::pair<std::vector<std::pair<int, int>>, std::pair<int, int>>> out;
        std::istringstream in(r.output);
        uint32_t c = 0;
        size_t n = 0;
        while (in >> c >> n) {
            auto& [points, edge] = out[char32_t(c)];
            points.resize(n);
            for (auto& [x, y] : points) in >> x >> y;
            in >> edge.first >> edge.second;
        }
        return out;
    };
    const auto before = read(program->data);
    const struct {
        double scale, slant;
    } cases[] = {{1, 0.2675}, {0.8, -0.3625}};
    for (const auto& k : cases) {
        SCOPED_TRACE("scale " + std::to_string(k.scale) + ", slant " + std::to_string(k.slant));
        std::set<char32_t> scalars(text.begin(), text.end());
        std::map<uint16_t, double> advances;
        for (const char32_t c : text) advances[own->at(c)] = 600;
        const auto leant = std::move(withOnlyGlyphsOfEach(*program, {{scalars, advances, k.scale, k.slant}})[0]);
        ASSERT_TRUE(leant);
        const auto after = read(leant->data);
        for (const char32_t c : text) {
            SCOPED_TRACE(uint32_t(c));
            ASSERT_TRUE(before.count(c) && after.count(c));
            const auto& b = before.at(c).first;
            const auto& a = after.at(c).first;
            ASSERT_EQ(a.size(), b.size());
            for (size_t p = 0; p < a.size(); ++p) {
                // Each part is rounded once, where it is placed and where its points stand.
                EXPECT_NEAR(a[p].first, b[p].first * k.scale + b[p].second * k.slant, 1.5) << "point " << p;
                EXPECT_EQ(a[p].second, b[p].second) << "point " << p;
            }
            // The box holds the outline, and the side bearing is where it starts.
            for (const auto& [x, y] : a) EXPECT_GE(x, after.at(c).second.first);
            EXPECT_EQ(after.at(c).second.first, after.at(c).second.second) << "side bearing";
        }
        if (fonttest::haveFreeType()) {
            const auto ft = fonttest::freeTypeLoad(dir, "leant2.ttf", leant->data);
            EXPECT_TRUE(ft.opened) << ft.raw;
            EXPECT_EQ(ft.bad, 0);
        }
    }
}

// A face cut down to the outlines of a few characters keeps its glyphs'
// numbers: an independent reader finds every glyph the characters reach,
// and the parts a composite among them is made of (é of e and acute),
// drawn and set as in the face, every other glyph empty, only those
// characters mapped, and the pairs the page kerned still kerned.
TEST(EmbeddedFontGlyphs, AFaceCutToTheOutlinesOfSomeCharactersKeepsTheirGlyphsAsTheyWere) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    const auto file = fonttest::readFile(kSans);
    ASSERT_TRUE(file);
    const auto program = extractFont(std::span<const uint8_t>(*file), std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    const auto own = unicodeGlyphs(program->data);
    ASSERT_TRUE(own && own->count(U'A') && own->count(U'V') && own->count(U'\u00E9'));
    const uint16_t A = own->at(U'A'), V = own->at(U'V');
    const auto kerned = withPairKerning(*program, {{{A, V}, -80}});
    ASSERT_TRUE(kerned);
    const auto cut = withOnlyOutlinesOf(*kerned, {U'A', U'V', U'\u00E9', U'\u4E00'});
    ASSERT_TRUE(cut) << "no cut of the face";
    EXPECT_EQ(cut->numGlyphs, program->numGlyphs);
    EXPECT_LT(cut->data.size(), kerned->data.size() / 3) << "the cut holds " << cut->data.size() << " bytes";
    const std::map<char32_t, uint16_t> mapped = {{U'A', A}, {U'V', V}, {U'\u00E9', own->at(U'\u00E9')}};
    EXPECT_EQ(unicodeGlyphs(cut->data), mapped);
    EXPECT_EQ(setPairKerning(cut->data), setPairKerning(kerned->data));

    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const auto read = fonttest::runPython(
        dir, "outlines.py",
        "import sys\nfrom fontTools.ttLib import TTFont\n"
        "a, b = TTFont(sys.argv[1]), TTFont(sys.argv[2])\nga, gb = a.getGlyphOrder(), b.getGlyphOrder()\n"
        "ca = a.getBestCmap()\nheld, todo = {ga[0]}, [ca[ord(c)] for c in 'AV\\u00e9']\n"
        "while todo:\n    n = todo.pop()\n    held.add(n)\n"
        "    todo += [c.glyphName for c in getattr(a['glyf'][n], 'components', [])]\n"
        "def outline(f, n):\n    c, e, fl = f['glyf'][n].getCoordinates(f['glyf'])\n"
        "    return (list(c), list(e), list(fl), f['hmtx'][n])\n"
        "wrong = [i for i in range(len(ga)) if (outline(a, ga[i]) != outline(b, gb[i]) if ga[i] in held\n"
        "         else b['glyf'][gb[i]].numberOfContours != 0)]\n"
        "print('glyphs %d %d held %d wrong %s' % (len(ga), len(gb), len(held), wrong[:5]))\n",
        {dir.write("face.ttf", kerned->data).string(), dir.write("cut.ttf", cut->data).string()});
    ASSERT_EQ(read.exitCode, 0) << read.output;
    const std::string n = std::to_string(program->numGlyphs);
    EXPECT_NE(read.output.find("glyphs " + n + " " + n + " held 6 wrong []"), std::string::npos) << read.output;
}

// A writer that kerns pairs from the font's own table (TeX, groff) has the
// face carry that kerning: an independent reader finds each pair in the
// face's `kern` table, in the font's units, and reads it back as our own
// reader does; pairs of glyphs past the face and kerning that rounds to no
// unit are left out, and the outlines and advances stay as they were.
TEST(EmbeddedFontGlyphs, PairKerningSetByThePageIsReadBackFromTheFace) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    const auto file = fonttest::readFile(kSans);
    ASSERT_TRUE(file);
    const auto program = extractFont(std::span<const uint8_t>(*file), std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    const auto own = unicodeGlyphs(program->data);
    ASSERT_TRUE(own && own->count(U'A') && own->count(U'V') && own->count(U'T') && own->count(U'o'));
    const uint16_t A = own->at(U'A'), V = own->at(U'V'), T = own->at(U'T'), o = own->at(U'o');

    // -80 and -27.8 thousandths of an em of 2048 units; 0.1 rounds to none.
    const auto kerned = withPairKerning(*program, {{{A, V}, -80}, {{T, o}, -27.8}, {{o, A}, 0.1}, {{A, 60000}, -50}});
    ASSERT_TRUE(kerned);
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.write("kerned.ttf", kerned->data).string();
    const auto r = fonttest::runPython(dir, "kern.py",
                                       "import sys\nfrom fontTools.ttLib import TTFont\n"
                                       "f = TTFont(sys.argv[1])\nt = f['kern'].kernTables\n"
                                       "print(len(t), t[0].coverage, t[0].format)\n"
                                       "g = f.getGlyphOrder()\n"
                                       "for (l, r), v in sorted(t[0].kernTable.items()):\n"
                                       "    print('%d:%d:%d' % (g.index(l), g.index(r), v))\n",
                                       {path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream in(r.output);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "1 1 0");
    std::map<std::pair<uint16_t, uint16_t>, int> read;
    std::string line;
    while (std::getline(in, line)) {
        int left = 0, right = 0, v = 0;
        if (std::sscanf(line.c_str(), "%d:%d:%d", &left, &right, &v) == 3) read[{uint16_t(left), uint16_t(right)}] = v;
    }
    const std::map<std::pair<uint16_t, uint16_t>, int> want{{{A, V}, -164}, {{T, o}, -57}};
    EXPECT_EQ(read, want);
    const auto back = glyphPairKerning(kerned->data);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_DOUBLE_EQ(back.at({A, V}), -164.0 / 2048);
    EXPECT_DOUBLE_EQ(back.at({T, o}), -57.0 / 2048);
    EXPECT_EQ(tableData(kerned->data, "glyf"), tableData(program->data, "glyf"));
    EXPECT_EQ(tableData(kerned->data, "hmtx"), tableData(program->data, "hmtx"));
    EXPECT_EQ(unicodeGlyphs(kerned->data), own);
    if (fonttest::haveFreeType()) {
        const auto ft = fonttest::freeTypeLoad(dir, "kerned2.ttf", kerned->data);
        EXPECT_TRUE(ft.opened) << ft.raw;
        EXPECT_EQ(ft.family, "QV" + kerned->contentId);
    }
    EXPECT_NE(kerned->contentId, program->contentId);
    // Nothing to kern gives no face.
    EXPECT_FALSE(withPairKerning(*program, {{{o, A}, 0.1}}));
    EXPECT_FALSE(withPairKerning(*program, {}));
}

// A face's first glyph of a run moved on by the gap before the run (a
// letter set a little after one of another face) is drawn by a copy: the
// pairs the page kerns the glyph in, the copy is kerned in too, so the
// letter after it stands as far from it (a specimen's tracked display
// letters, the second of each 16 points early at 110 points without).
TEST(EmbeddedFontGlyphs, AGlyphMovedOnKeepsThePairsItIsKernedIn) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    const auto file = fonttest::readFile(kSans);
    ASSERT_TRUE(file);
    const auto program = extractFont(std::span<const uint8_t>(*file), std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    const auto own = unicodeGlyphs(program->data);
    ASSERT_TRUE(own && own->count(U'A') && own->count(U'V') && own->count(U'T'));
    const uint16_t A = own->at(U'A'), V = own->at(U'V'), T = own->at(U'T');
    const auto kerned = withPairKerning(*program, {{{A, V}, 150}, {{T, A}, -40}});
    ASSERT_TRUE(kerned);
    const auto moved = withScalarMovedOn(*kerned, U'A', 100);
    ASSERT_TRUE(moved);
    const auto glyphs = unicodeGlyphs(moved->data);
    ASSERT_TRUE(glyphs && glyphs->count(U'A'));
    const uint16_t copy = glyphs->at(U'A');
    EXPECT_EQ(copy, uint16_t(program->numGlyphs));
    const auto pairs = setPairKerning(moved->data);
    ASSERT_TRUE(pairs.count({copy, V})) << "the copy is not kerned with the glyph after it";
    EXPECT_DOUBLE_EQ(pairs.at({copy, V}), pairs.at({A, V}));
    EXPECT_NEAR(pairs.at({copy, V}) * 1000, 150, 0.5);
    EXPECT_TRUE(pairs.count({T, A}));
    // A face the page kerns in no pair stays as withScalarMovedOn makes it.
    const auto plain = withScalarMovedOn(*program, U'A', 100);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(setPairKerning(plain->data).empty());
}

// Only a `kern` table the import wrote counts as the kerning of the text:
// a program's own table is handed on as it came (the extraction leaves its
// bytes alone) and is not such kerning, nor is a table put in place of the
// import's after it was written.
TEST(EmbeddedFontGlyphs, OnlyThePairKerningTheImportSetIsTheTextsKerning) {
    ORV_REQUIRE(std::filesystem::exists(kSans), std::string(kSans) + " is not installed (tools/setup.sh)");
    const auto file = fonttest::readFile(kSans);
    ASSERT_TRUE(file);
    const std::span<const uint8_t> source(*file);
    ASSERT_TRUE(tableData(source, "kern")) << kSans << " has no kern table of its own";
    const auto program = extractFont(source, std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    EXPECT_EQ(tableData(program->data, "kern"), tableData(source, "kern"));
    const auto own = unicodeGlyphs(program->data);
    ASSERT_TRUE(own && own->count(U'A') && own->count(U'V'));
    const uint16_t A = own->at(U'A'), V = own->at(U'V');
    const auto kerned = withPairKerning(*program, {{{A, V}, -80}});
    ASSERT_TRUE(kerned);
    const auto programsOwn = tableData(program->data, "kern");
    const auto swapped = replaceTables(kerned->data, {SfntTable{"kern", *programsOwn}});
    ASSERT_TRUE(swapped);
    struct Case {
        const char* what;
        std::vector<uint8_t> face;
        bool setByImport;
    };
    for (const Case& c : std::vector<Case>{{"the program's own table", program->data, false},
                                           {"the import's table", kerned->data, true},
                                           {"the program's table put back", *swapped, false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(glyphPairKerning(c.face).empty());
        EXPECT_EQ(setPairKerning(c.face).empty(), !c.setByImport);
        if (c.setByImport) {
            EXPECT_EQ(setPairKerning(c.face), glyphPairKerning(c.face));
        }
    }
}

// The boxes of a CFF program's glyphs, read from their charstrings, are the
// control boxes fontTools finds for them, glyph by glyph: URW's faces call
// local and global subroutines, mask hints and bend curves by flex. A face
// wrapped from such a program gives each glyph its box's left edge as side
// bearing, and its head the program's own FontBBox; the head gave every
// program the box of a generic em before, and poppler drew each letter of
// an export of a tighter program up to a pixel off its place.
TEST(CFFGlyphBoxes, AgreeWithFontToolsOnEveryGlyph) {
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    testsupport::ScratchDir dir;
    for (const char* name : {"NimbusRoman-Regular.otf", "NimbusSans-Bold.otf", "C059-Italic.otf"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = std::filesystem::path("/usr/share/fonts/opentype/urw-base35") / name;
        ORV_REQUIRE(std::filesystem::exists(path), path.string() + " is missing (tools/setup.sh installs fonts-urw-base35)");
        const auto file = fonttest::readFile(path);
        ASSERT_TRUE(file);
        const auto cff = tableData(*file, "CFF ");
        ASSERT_TRUE(cff);
        const auto boxes = cffGlyphBoxes(*cff);
        ASSERT_TRUE(boxes);
        const auto r = fonttest::runPython(
            dir, "boxes.py",
            "import sys, math\nfrom fontTools.ttLib import TTFont\n"
            "from fontTools.pens.boundsPen import ControlBoundsPen\n"
            "f = TTFont(sys.argv[1]); gs = f.getGlyphSet()\n"
            "for g in f.getGlyphOrder():\n"
            "    p = ControlBoundsPen(gs); gs[g].draw(p); b = p.bounds\n"
            "    print('-' if b is None else '%d %d %d %d' % (math.floor(b[0]), math.floor(b[1]), math.ceil(b[2]), "
            "math.ceil(b[3])))\n"
            "print('box %d %d %d %d' % tuple(f['CFF '].cff.topDictIndex[0].FontBBox))\n",
            {path.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::istringstream in(r.output);
        std::string line;
        size_t glyph = 0, drawn = 0;
        std::optional<GlyphBox> fontBox;
        for (; std::getline(in, line); ++glyph) {
            if (line.starts_with("box ")) {
                std::istringstream v(line.substr(4));
                int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                v >> x0 >> y0 >> x1 >> y1;
                fontBox = GlyphBox{int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1)};
                break;
            }
            ASSERT_LT(glyph, boxes->size());
            const auto& b = (*boxes)[glyph];
            if (line == "-") {
                EXPECT_FALSE(b) << "glyph " << glyph;
                continue;
            }
            ASSERT_TRUE(b) << "glyph " << glyph;
            ++drawn;
            std::istringstream v(line);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            v >> x0 >> y0 >> x1 >> y1;
            EXPECT_EQ(*b, (GlyphBox{int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1)})) << "glyph " << glyph;
        }
        EXPECT_EQ(glyph, boxes->size());
        EXPECT_GT(drawn, 500u);

        // The wrapped face's head gives the program's FontBBox.
        ASSERT_TRUE(fontBox);
        EXPECT_EQ(cffFontBBox(*cff), fontBox);
        const auto wrapped = wrapCFF(*cff, "QV0123456789abcdef");
        ASSERT_TRUE(wrapped);
        const auto head = tableData(*wrapped, "head");
        ASSERT_TRUE(head);
        EXPECT_EQ((GlyphBox{int16_t(fonttest::be16(*head, 36)), int16_t(fonttest::be16(*head, 38)),
                            int16_t(fonttest::be16(*head, 40)), int16_t(fonttest::be16(*head, 42))}),
                  *fontBox);
    }
}

}  // namespace
