// The embedded font registry over a scripted source: resource names and
// reserved numbers, the glyph-to-text map and its CMap, the exact objects of
// a composite font, and what happens when a font cannot be subset.
// ctest-labels: writers rtl
#include "VeziDova/export/EmbeddedFontRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "VeziDova/export/PDFContentStream.h"
#include "VeziDova/codecs/tests/WriterTestSupport.h"
#include "base/Bidi.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

using Units = std::vector<uint16_t>;
using UnicodeMap = std::map<uint16_t, Units>;

// A source that embeds every key but those it is told to refuse or fail.
struct ScriptedSource {
    std::set<int64_t> notEmbeddable;
    std::set<int64_t> subsetNeverWorks;
    std::set<int64_t> subsetFailsWhenFinished;  // works for one glyph, not for the final set
    std::map<int64_t, int> embeddableCalls;
    std::vector<std::pair<int64_t, std::set<uint16_t>>> subsetCalls;

    static TrueTypeSubsetter::Result result(int64_t key) {
        TrueTypeSubsetter::Result r;
        r.fontData = {'F', 'O', 'N', 'T', static_cast<uint8_t>('0' + key)};
        r.unitsPerEm = 2048;
        r.ascentEm = 1854;
        r.descentEm = -434;
        r.advanceWidth = [](uint16_t g) -> double { return g == 7 ? 1139 : 1000 + g; };
        return r;
    }

    FontEmbedSource source() {
        FontEmbedSource s;
        s.resolveGlyph = [](int64_t, bool, bool, char32_t) { return std::nullopt; };
        s.isEmbeddable = [this](int64_t key) {
            ++embeddableCalls[key];
            return !notEmbeddable.count(key);
        };
        s.subsetFont = [this](int64_t key, const std::set<uint16_t>& glyphs) -> std::optional<SubsetFontResult> {
            subsetCalls.emplace_back(key, glyphs);
            if (subsetNeverWorks.count(key)) return std::nullopt;
            if (subsetFailsWhenFinished.count(key) && glyphs.size() > 1) return std::nullopt;
            return SubsetFontResult::trueType(result(key));
        };
        return s;
    }
};

PDFValue name(const char* n) { return PDFValue::name(n); }
PDFValue integer(int64_t i) { return PDFValue::integer(i); }
PDFValue ints(std::initializer_list<int64_t> v) {
    PDFValue::Array a;
    for (int64_t i : v) a.push_back(integer(i));
    return PDFValue::array(std::move(a));
}

const PDFValue& object(const PDFWriter& w, int64_t id) {
    static const PDFValue none = PDFValue::boolean(false);
    auto it = w.objects().find(id);
    return it == w.objects().end() ? none : it->second;
}

const PDFValue* entry(const PDFValue& dict, const std::string& key) {
    const auto* d = std::get_if<PDFValue::Dict>(&dict.value);
    if (!d) {
        if (const auto* s = std::get_if<PDFValue::Stream>(&dict.value)) d = &s->dict;
    }
    if (!d) return nullptr;
    for (const auto& [k, v] : *d) {
        if (k == key) return &v;
    }
    return nullptr;
}

void collectRefs(const PDFValue& v, std::vector<int64_t>& out) {
    if (const auto* r = std::get_if<PDFValue::Ref>(&v.value)) out.push_back(r->id);
    if (const auto* a = std::get_if<PDFValue::Array>(&v.value)) {
        for (const auto& x : *a) collectRefs(x, out);
    }
    if (const auto* d = std::get_if<PDFValue::Dict>(&v.value)) {
        for (const auto& [k, x] : *d) collectRefs(x, out);
    }
    if (const auto* s = std::get_if<PDFValue::Stream>(&v.value)) {
        for (const auto& [k, x] : s->dict) collectRefs(x, out);
    }
}

// Every reference in the document names an object that is written.
std::vector<int64_t> danglingRefs(const PDFWriter& w) {
    std::vector<int64_t> refs, dangling;
    for (const auto& [id, v] : w.objects()) collectRefs(v, refs);
    for (int64_t r : refs) {
        if (!w.objects().count(r)) dangling.push_back(r);
    }
    return dangling;
}

// ---------------------------------------------------------------------------

TEST(EmbeddedFontRegistryTest, ResourceNamesFollowFirstUseAndNumbersAreReserved) {
    ScriptedSource script;
    auto registry = EmbeddedFontRegistry::make(script.source());
    PDFWriter w;
    w.add(PDFValue::integer(1));  // something already in the document

    auto a = registry->resourceName(w, 9, 3, U'a');
    w.add(PDFValue::integer(2));
    auto b = registry->resourceName(w, 2, 3, U'b');
    auto c = registry->resourceName(w, 5, 4, std::nullopt);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, (EmbeddedFontResource{2, "CF1"}));
    EXPECT_EQ(*b, (EmbeddedFontResource{4, "CF2"}));
    EXPECT_EQ(*c, (EmbeddedFontResource{5, "CF3"}));
    // Reserved, not written.
    EXPECT_EQ(w.nextId(), 6);
    EXPECT_FALSE(w.objects().count(2));

    // Later glyphs of a known font reserve nothing and ask the source nothing.
    EXPECT_EQ(registry->resourceName(w, 9, 4, U'c'), a);
    EXPECT_EQ(registry->resourceName(w, 2, 3, U'd'), b);
    EXPECT_EQ(w.nextId(), 6);
    EXPECT_EQ(registry->order(), (std::vector<int64_t>{9, 2, 5}));
    EXPECT_EQ(registry->states().at(9).usedGlyphs, (std::set<uint16_t>{3, 4}));
    EXPECT_EQ(script.embeddableCalls, (std::map<int64_t, int>{{9, 1}, {2, 1}, {5, 1}}));
}

TEST(EmbeddedFontRegistryTest, RefusedFontsGetNothingAndAreAskedOnce) {
    ScriptedSource script;
    script.notEmbeddable = {4};
    script.subsetNeverWorks = {6};
    auto registry = EmbeddedFontRegistry::make(script.source());
    PDFWriter w;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(registry->resourceName(w, 4, 10, U'x'));
        EXPECT_FALSE(registry->resourceName(w, 6, 10, U'x'));
    }
    EXPECT_EQ(w.nextId(), 1);
    EXPECT_TRUE(registry->states().empty());
    EXPECT_EQ(script.embeddableCalls[4], 1);
    EXPECT_EQ(script.embeddableCalls[6], 1);
    // The next font to be taken is still the first.
    EXPECT_EQ(registry->resourceName(w, 0, 10, U'x'), (EmbeddedFontResource{1, "CF1"}));
}

TEST(EmbeddedFontRegistryTest, GlyphTextKeepsTheFirstCharacter) {
    ScriptedSource script;
    EmbeddedFontRegistry registry(script.source());
    PDFWriter w;
    registry.resourceName(w, 4, 5, U'a');
    registry.resourceName(w, 4, 5, U'b');             // same glyph, other character
    registry.resourceName(w, 4, 6, U'\U0001F600');    // beyond the BMP
    registry.resourceName(w, 4, 8, std::nullopt);     // no text yet ...
    registry.resourceName(w, 4, 8, U'c');             // ... so the first text seen counts
    registry.resourceName(w, 4, 9, char32_t{0xD800});   // a surrogate is no character
    registry.resourceName(w, 4, 10, char32_t{0x110000});
    const FontState& s = registry.states().at(4);
    EXPECT_EQ(s.usedGlyphs, (std::set<uint16_t>{5, 6, 8, 9, 10}));
    EXPECT_EQ(s.glyphToUnicode, (UnicodeMap{{5, {0x61}}, {6, {0xD83D, 0xDE00}}, {8, {0x63}}}));
    const auto cmap = EmbeddedFontRegistry::toUnicodeCMap(s.glyphToUnicode);
    ASSERT_TRUE(cmap);
    EXPECT_NE(cmap->find("<0006> <D83DDE00>\n"), std::string::npos);
    EXPECT_NE(cmap->find("<0005> <0061>\n"), std::string::npos);
}

// Runs of one font, in the order a document draws them: each names the
// font while its map reads the run's glyphs as their characters, otherwise
// a copy whose map does (the first that can, else a new one); a run that
// draws one glyph for two characters is cut where the second begins; a
// glyph drawn without text binds no map.
TEST(EmbeddedFontRegistryTest, RunsNameTheFontOrACopyWhoseMapReadsThem) {
    using Glyphs = std::vector<std::pair<uint16_t, std::optional<char32_t>>>;
    using Pieces = std::vector<std::pair<std::string, size_t>>;
    struct Row {
        const char* what;
        Glyphs run;
        Pieces pieces;
    };
    const Row rows[] = {
        {"the font learns the first texts", {{5, U'a'}, {6, U'b'}}, {{"CF1", 2}}},
        {"glyph 5 for another character: a copy", {{5, U'x'}}, {{"CF1_2", 1}}},
        {"the copy learns what it does not know", {{5, U'x'}, {6, U'b'}}, {{"CF1_2", 2}}},
        {"the font again", {{6, U'b'}, {5, U'a'}}, {{"CF1", 2}}},
        {"one glyph for two characters in one run", {{5, U'a'}, {5, U'x'}, {6, U'b'}}, {{"CF1", 1}, {"CF1_2", 2}}},
        {"a glyph without text binds its copy to read it as nothing", {{7, std::nullopt}, {5, U'y'}}, {{"CF1_3", 2}}},
        {"the font can still learn a text for it", {{7, U'c'}, {5, U'a'}}, {{"CF1", 2}}},
        {"a third text in one run", {{5, U'a'}, {5, U'x'}, {5, U'y'}}, {{"CF1", 1}, {"CF1_2", 1}, {"CF1_3", 1}}},
        {"without text where the font reads it as c: a map that does not", {{7, std::nullopt}}, {{"CF1_2", 1}}},
        {"with text where a copy reads it as nothing: another map", {{7, U'd'}, {6, U'b'}}, {{"CF1_4", 2}}},
        {"one glyph with and without text in one run", {{7, U'c'}, {7, std::nullopt}}, {{"CF1", 1}, {"CF1_2", 1}}},
    };
    ScriptedSource script;
    EmbeddedFontRegistry registry(script.source());
    PDFWriter w;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint16_t> glyphs;
        std::vector<std::optional<char32_t>> scalars;
        for (const auto& [glyph, scalar] : row.run) {
            glyphs.push_back(glyph);
            scalars.push_back(scalar);
        }
        const auto run = registry.runFonts(w, 4, glyphs, scalars);
        ASSERT_TRUE(run);
        EXPECT_TRUE(run->readsAsText);
        Pieces pieces;
        for (const auto& piece : run->pieces) pieces.emplace_back(piece.font.resourceName, piece.glyphCount);
        EXPECT_EQ(pieces, row.pieces);
    }
    const FontState& state = registry.states().at(4);
    EXPECT_EQ(state.usedGlyphs, (std::set<uint16_t>{5, 6, 7}));
    EXPECT_EQ(state.glyphToUnicode, (UnicodeMap{{5, {0x61}}, {6, {0x62}}, {7, {0x63}}}));
    ASSERT_EQ(state.textCopies.size(), 3u);
    // A glyph drawn without text is held to no code units.
    EXPECT_EQ(state.textCopies[0].glyphToUnicode, (UnicodeMap{{5, {0x78}}, {6, {0x62}}, {7, {}}}));
    EXPECT_EQ(state.textCopies[1].glyphToUnicode, (UnicodeMap{{5, {0x79}}, {7, {}}}));
    EXPECT_EQ(state.textCopies[2].glyphToUnicode, (UnicodeMap{{6, {0x62}}, {7, {0x64}}}));

    // Copies run out: the run is drawn with the font, which cannot read it.
    for (char32_t c = U'A'; state.textCopies.size() < EmbeddedFontRegistry::kMaxTextCopies; ++c)
        ASSERT_TRUE(registry.runFonts(w, 4, {5}, {c}));
    const auto unread = registry.runFonts(w, 4, {6, 5}, {U'b', U'z'});
    ASSERT_TRUE(unread);
    EXPECT_FALSE(unread->readsAsText);
    ASSERT_EQ(unread->pieces.size(), 1u);
    EXPECT_EQ(unread->pieces[0], (EmbeddedFontRegistry::RunPiece{{state.objId, "CF1"}, 2}));
    EXPECT_EQ(registry.states().at(4).textCopies.size(), EmbeddedFontRegistry::kMaxTextCopies);

    // Every copy is a Type0 font over the font's own CID font, with a map
    // of its own.
    registry.writeFonts(w);
    const PDFValue& font = object(w, state.objId);
    for (const FontTextCopy& copy : state.textCopies) {
        SCOPED_TRACE(copy.resourceName);
        const PDFValue& type0 = object(w, copy.objId);
        ASSERT_TRUE(entry(type0, "DescendantFonts"));
        EXPECT_EQ(*entry(type0, "DescendantFonts"), *entry(font, "DescendantFonts"));
        EXPECT_EQ(*entry(type0, "BaseFont"), *entry(font, "BaseFont"));
        EXPECT_EQ(*entry(type0, "Encoding"), name("Identity-H"));
        ASSERT_TRUE(entry(type0, "ToUnicode"));
        EXPECT_NE(*entry(type0, "ToUnicode"), *entry(font, "ToUnicode"));
    }
    const auto* map = std::get_if<PDFValue::Stream>(
        &object(w, std::get<PDFValue::Ref>(entry(object(w, state.textCopies[0].objId), "ToUnicode")->value).id).value);
    ASSERT_TRUE(map);
    const std::string cmap(map->bytes.begin(), map->bytes.end());
    EXPECT_NE(cmap.find("2 beginbfchar\n<0005> <0078>\n<0006> <0062>\nendbfchar\n"), std::string::npos) << cmap;
    EXPECT_TRUE(danglingRefs(w).empty());
}

// Right-to-left text is drawn in presentation forms; the file's text is the
// letters they stand for, in drawing order like the glyphs themselves (a
// reader turning the line into reading order turns them round).
TEST(EmbeddedFontRegistryTest, PresentationFormsMapToTheirLetters) {
    ScriptedSource script;
    EmbeddedFontRegistry registry(script.source());
    PDFWriter w;
    registry.resourceName(w, 4, 20, char32_t{0xFEB3});  // seen, initial form
    registry.resourceName(w, 4, 21, char32_t{0xFEFB});  // lam-alef ligature
    registry.resourceName(w, 4, 22, char32_t{0xFEF5});  // lam with alef madda
    registry.resourceName(w, 4, 23, char32_t{0xFB93});  // gaf, final form
    registry.resourceName(w, 4, 24, char32_t{0xFB2A});  // shin with shin dot
    registry.resourceName(w, 4, 25, char32_t{0x05E9});  // shin
    // meem with dot above, medial: a letter without presentation forms
    registry.resourceName(w, 4, 26, base::bidi::privateJoinedForm(0x0765, base::bidi::JoinedForm::medial));
    const FontState& s = registry.states().at(4);
    EXPECT_EQ(s.glyphToUnicode, (UnicodeMap{{20, {0x0633}},
                                            {21, {0x0627, 0x0644}},
                                            {22, {0x0622, 0x0644}},
                                            {23, {0x06AF}},
                                            {24, {0x05C1, 0x05E9}},
                                            {25, {0x05E9}},
                                            {26, {0x0765}}}));
    const auto cmap = EmbeddedFontRegistry::toUnicodeCMap(s.glyphToUnicode);
    ASSERT_TRUE(cmap);
    EXPECT_NE(cmap->find("<0015> <06270644>\n"), std::string::npos);
}

TEST(EmbeddedFontRegistryTest, ToUnicodeCMapText) {
    EXPECT_FALSE(EmbeddedFontRegistry::toUnicodeCMap({}));
    EXPECT_FALSE(EmbeddedFontRegistry::toUnicodeCMap({{3, {}}}));
    const auto cmap = EmbeddedFontRegistry::toUnicodeCMap({{0x1A2B, {0x65E5}}, {3, {0x41}}});
    ASSERT_TRUE(cmap);
    EXPECT_EQ(*cmap,
              "/CIDInit /ProcSet findresource begin\n"
              "12 dict begin\n"
              "begincmap\n"
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
              "/CMapName /Adobe-Identity-UCS def\n"
              "/CMapType 2 def\n"
              "1 begincodespacerange\n"
              "<0000> <FFFF>\n"
              "endcodespacerange\n"
              "2 beginbfchar\n"
              "<0003> <0041>\n"
              "<1A2B> <65E5>\n"
              "endbfchar\n"
              "endcmap\n"
              "CMapName currentdict /CMap defineresource pop\n"
              "end\n"
              "end");
}

TEST(EmbeddedFontRegistryTest, ToUnicodeCMapBlocksOfAHundred) {
    UnicodeMap map;
    for (uint16_t g = 250; g >= 1; --g) map[g] = {static_cast<uint16_t>(0x4E00 + g)};
    const auto cmap = EmbeddedFontRegistry::toUnicodeCMap(map);
    ASSERT_TRUE(cmap);
    std::istringstream in(*cmap);
    std::string line;
    std::vector<std::string> counts;
    std::vector<std::string> firstAfterCount;
    bool takeNext = false;
    while (std::getline(in, line)) {
        if (takeNext) firstAfterCount.push_back(line), takeNext = false;
        if (line.find("beginbfchar") != std::string::npos) counts.push_back(line), takeNext = true;
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"100 beginbfchar", "100 beginbfchar", "50 beginbfchar"}));
    EXPECT_EQ(firstAfterCount, (std::vector<std::string>{"<0001> <4E01>", "<0065> <4E65>", "<00C9> <4EC9>"}));
}

// Six capital letters, "+" and the face's name: what readers take for a subset.
TEST(EmbeddedFontRegistryTest, BaseFontNames) {
    EXPECT_EQ(EmbeddedFontRegistry::baseFontName(12, "LiberationSans"), "AAAAAM+LiberationSans");
    EXPECT_EQ(EmbeddedFontRegistry::baseFontName(12, ""), "AAAAAM+Subset");
    EXPECT_EQ(EmbeddedFontRegistry::baseFontName(0, "IPAPGothic"), "AAAAAA+IPAPGothic");
    EXPECT_EQ(EmbeddedFontRegistry::baseFontName(26, "X"), "AAAABA+X");
    // Beyond 26^6 - 1 the tag wraps round, still six letters.
    EXPECT_EQ(EmbeddedFontRegistry::subsetTag(308915775), "ZZZZZZ");
    EXPECT_EQ(EmbeddedFontRegistry::subsetTag(308915776), "AAAAAA");
    for (const int64_t id : {int64_t{1}, int64_t{12}, int64_t{0xABCDEF}, int64_t{0x1234567}}) {
        const std::string tag = EmbeddedFontRegistry::subsetTag(id);
        ASSERT_EQ(tag.size(), 6u) << id;
        for (const char c : tag) EXPECT_TRUE(c >= 'A' && c <= 'Z') << id << " " << tag;
    }
}

// The PostScript name of a name table: the Windows record first, the
// Macintosh one else, cleaned of what a PDF name cannot hold plainly.
TEST(EmbeddedFontRegistryTest, PostScriptNameOfANameTable) {
    struct Record {
        uint16_t platform, encoding, nameId;
        std::string text;  // bytes as stored
    };
    const auto table = [](const std::vector<Record>& records) {
        std::vector<uint8_t> t;
        const auto u16 = [&](size_t v) {
            t.push_back(static_cast<uint8_t>(v >> 8));
            t.push_back(static_cast<uint8_t>(v));
        };
        u16(0);
        u16(records.size());
        u16(6 + 12 * records.size());
        size_t offset = 0;
        for (const Record& r : records) {
            u16(r.platform), u16(r.encoding), u16(0), u16(r.nameId), u16(r.text.size()), u16(offset);
            offset += r.text.size();
        }
        for (const Record& r : records) t.insert(t.end(), r.text.begin(), r.text.end());
        return t;
    };
    const auto wide = [](std::string_view ascii) {
        std::string out;
        for (char c : ascii) out += std::string(1, '\0') + c;
        return out;
    };
    using AnnotFontEmbedding::postScriptNameFromNameTable;
    EXPECT_EQ(postScriptNameFromNameTable(table({{1, 0, 6, "MacName"}, {3, 1, 6, wide("Liberation-Sans")}})),
              "Liberation-Sans");
    EXPECT_EQ(postScriptNameFromNameTable(table({{3, 1, 4, wide("Full Name")}, {1, 0, 6, "MacName"}})), "MacName");
    EXPECT_EQ(postScriptNameFromNameTable(table({{3, 1, 6, wide("A (b)/c#d%e f")}})), "Abcdef");
    EXPECT_EQ(postScriptNameFromNameTable(table({{3, 1, 6, wide(std::string(100, 'N'))}})), std::string(63, 'N'));
    EXPECT_EQ(postScriptNameFromNameTable(table({{3, 1, 6, wide("   ")}})), std::nullopt);
    EXPECT_EQ(postScriptNameFromNameTable(table({{3, 10, 6, wide("Other")}})), std::nullopt);
    EXPECT_EQ(postScriptNameFromNameTable(table({})), std::nullopt);
    // Records and strings past the table's end are passed over.
    std::vector<uint8_t> cut = table({{3, 1, 6, wide("Cut")}});
    cut.resize(cut.size() - 2);
    EXPECT_EQ(postScriptNameFromNameTable(cut), std::nullopt);
    EXPECT_EQ(postScriptNameFromNameTable(std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 0, 6}), std::nullopt);
    EXPECT_EQ(postScriptNameFromNameTable(std::vector<uint8_t>{}), std::nullopt);
}

// The objects of one TrueType font, whole: order of keys, numbers and values.
TEST(EmbeddedFontRegistryTest, TrueTypeFontObjects) {
    PDFWriter w;
    for (int i = 0; i < 12; ++i) w.allocateId();
    EmbeddedFontRegistry::writeFontObjects(w, 12, {7, 3}, {{3, {0x41}}},
                                           SubsetFontResult::trueType(ScriptedSource::result(4)));
    EXPECT_EQ(w.nextId(), 17);

    EXPECT_EQ(object(w, 13), PDFValue::stream({{"Length1", integer(5)}}, {'F', 'O', 'N', 'T', '4'}));
    EXPECT_EQ(object(w, 14), PDFValue::dict({{"Type", name("FontDescriptor")},
                                             {"FontName", name("AAAAAM+Subset")},
                                             {"Flags", integer(4)},
                                             {"FontBBox", ints({0, -212, 1000, 905})},
                                             {"ItalicAngle", integer(0)},
                                             {"Ascent", integer(905)},
                                             {"Descent", integer(-212)},
                                             {"CapHeight", integer(905)},
                                             {"StemV", integer(80)},
                                             {"FontFile2", PDFValue::ref(13)}}));
    // 1003 units of 2048 are 489.7 thousandths, 1139 are 556.2.
    EXPECT_EQ(object(w, 15),
              PDFValue::dict({{"Type", name("Font")},
                              {"Subtype", name("CIDFontType2")},
                              {"BaseFont", name("AAAAAM+Subset")},
                              {"CIDSystemInfo", PDFValue::dict({{"Registry", PDFValue::string("Adobe")},
                                                                {"Ordering", PDFValue::string("Identity")},
                                                                {"Supplement", integer(0)}})},
                              {"FontDescriptor", PDFValue::ref(14)},
                              {"DW", integer(1000)},
                              {"W", PDFValue::array({integer(3), ints({490}), integer(7), ints({556})})},
                              {"CIDToGIDMap", name("Identity")}}));
    EXPECT_EQ(object(w, 16), PDFValue::stream({}, utf8Bytes(*EmbeddedFontRegistry::toUnicodeCMap({{3, {0x41}}}))));
    EXPECT_EQ(object(w, 12), PDFValue::dict({{"Type", name("Font")},
                                             {"Subtype", name("Type0")},
                                             {"BaseFont", name("AAAAAM+Subset")},
                                             {"Encoding", name("Identity-H")},
                                             {"DescendantFonts", PDFValue::array({PDFValue::ref(15)})},
                                             {"ToUnicode", PDFValue::ref(16)}}));
}

TEST(EmbeddedFontRegistryTest, CffFontObjectsDifferOnlyWhereTheFormatDoes) {
    CFFSubsetter::Result cff;
    cff.fontData = {1, 0, 4, 2};
    cff.unitsPerEm = 1000;
    cff.ascentEm = 880;
    cff.descentEm = -120;
    cff.advanceWidth = [](uint16_t) { return 500.0; };
    PDFWriter w;
    const int64_t id = w.allocateId();
    EmbeddedFontRegistry::writeFontObjects(w, id, {2}, {}, SubsetFontResult::cff(cff));

    EXPECT_EQ(object(w, 2), PDFValue::stream({{"Subtype", name("CIDFontType0C")}}, {1, 0, 4, 2}));
    ASSERT_TRUE(entry(object(w, 3), "FontFile3"));
    EXPECT_EQ(*entry(object(w, 3), "FontFile3"), PDFValue::ref(2));
    EXPECT_FALSE(entry(object(w, 3), "FontFile2"));
    EXPECT_EQ(*entry(object(w, 3), "FontBBox"), ints({0, -120, 1000, 880}));
    EXPECT_EQ(*entry(object(w, 4), "Subtype"), name("CIDFontType0"));
    EXPECT_FALSE(entry(object(w, 4), "CIDToGIDMap"));
    EXPECT_EQ(*entry(object(w, 4), "W"), PDFValue::array({integer(2), ints({500})}));
    // No text for any glyph: a ToUnicode map gives the glyph nothing (readers
    // would take its id for a character without one), and the font's objects
    // are F, F+1, F+2 and the map.
    EXPECT_EQ(w.nextId(), 6);
    ASSERT_TRUE(entry(object(w, id), "ToUnicode"));
    EXPECT_EQ(*entry(object(w, id), "ToUnicode"), PDFValue::ref(5));
    const auto cmap = EmbeddedFontRegistry::toUnicodeCMap({}, {2});
    ASSERT_TRUE(cmap);
    EXPECT_NE(cmap->find("1 beginbfchar\n<0002> <>\nendbfchar\n"), std::string::npos) << *cmap;
    EXPECT_EQ(object(w, 5), PDFValue::stream({}, utf8Bytes(*cmap)));
    EXPECT_EQ(*entry(object(w, id), "DescendantFonts"), PDFValue::array({PDFValue::ref(4)}));
}

TEST(EmbeddedFontRegistryTest, UnitsAndRoundingEdges) {
    struct Case {
        int unitsPerEm;
        double ascent, descent, advance;
        std::vector<int64_t> bbox;
        int64_t width;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {2048, 1854, -434, 1139, {0, -212, 1000, 905}, 556},
        {0, 0.9, -0.2, 0.5, {0, -200, 1000, 900}, 500},   // 0 units per em count as 1
        {-5, 0.9, -0.2, 0.5, {0, -200, 1000, 900}, 500},
        {1000, 0.5, -0.5, 2.5, {0, -1, 1000, 1}, 3},      // halves away from zero
        {1000, std::nan(""), -inf, 1e300, {0, 0, 1000, 0}, 0},  // nonsense becomes 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unitsPerEm);
        TrueTypeSubsetter::Result r;
        r.fontData = {0};
        r.unitsPerEm = c.unitsPerEm;
        r.ascentEm = c.ascent;
        r.descentEm = c.descent;
        const double adv = c.advance;
        r.advanceWidth = [adv](uint16_t) { return adv; };
        PDFWriter w;
        const int64_t id = w.allocateId();
        EmbeddedFontRegistry::writeFontObjects(w, id, {1}, {}, SubsetFontResult::trueType(r));
        EXPECT_EQ(*entry(object(w, 3), "FontBBox"),
                  ints({c.bbox[0], c.bbox[1], c.bbox[2], c.bbox[3]}));
        EXPECT_EQ(*entry(object(w, 4), "W"), PDFValue::array({integer(1), ints({c.width})}));
    }
}

TEST(EmbeddedFontRegistryTest, WriteFontsSubsetsEachFontOnceInOrder) {
    ScriptedSource script;
    EmbeddedFontRegistry registry(script.source());
    PDFWriter w;
    const auto a = registry.resourceName(w, 8, 20, U'x');
    const auto b = registry.resourceName(w, 0, 30, U'y');
    registry.resourceName(w, 8, 21, U'z');
    script.subsetCalls.clear();

    EXPECT_TRUE(registry.writeFonts(w).empty());
    EXPECT_EQ(script.subsetCalls,
              (std::vector<std::pair<int64_t, std::set<uint16_t>>>{{8, {20, 21}}, {0, {30}}}));
    // Font 8 first: its file right after the reserved numbers.
    EXPECT_EQ(*entry(object(w, 4), "FontFile2"), PDFValue::ref(3));
    EXPECT_EQ(*entry(object(w, a->objId), "BaseFont"), name("AAAAAB+Subset"));
    EXPECT_EQ(*entry(object(w, b->objId), "BaseFont"), name("AAAAAC+Subset"));
    EXPECT_EQ(*entry(object(w, 8), "FontFile2"), PDFValue::ref(7));
    EXPECT_TRUE(danglingRefs(w).empty());
}

// A page that draws glyphs of the registry's fonts, then the font objects,
// page tree and catalog: the whole file.
std::vector<uint8_t> documentWithPage(PDFWriter& w, EmbeddedFontRegistry& registry,
                                      const std::vector<std::pair<int64_t, std::vector<uint16_t>>>& runs,
                                      std::vector<int64_t>* standIns) {
    const int64_t pages = w.allocateId();
    PDFContentStream content;
    PDFValue::Dict fonts;
    double y = 700;
    for (const auto& [key, glyphs] : runs) {
        std::optional<EmbeddedFontResource> res;
        for (uint16_t g : glyphs) res = registry.resourceName(w, key, g, static_cast<char32_t>(0x4E00 + g));
        if (!res) continue;
        content.showGlyphs(res->resourceName, 24, 1, 0, 0, 1, 72, y, glyphs, 0, 0, 0);
        fonts.emplace_back(res->resourceName, PDFValue::ref(res->objId));
        y -= 40;
    }
    const int64_t contents = w.add(PDFValue::stream({}, content.bytes()));
    const int64_t page = w.add(PDFValue::dict({{"Type", name("Page")},
                                               {"Parent", PDFValue::ref(pages)},
                                               {"MediaBox", ints({0, 0, 595, 842})},
                                               {"Resources", PDFValue::dict({{"Font", PDFValue::dict(fonts)}})},
                                               {"Contents", PDFValue::ref(contents)}}));
    *standIns = registry.writeFonts(w);
    w.set(pages, PDFValue::dict({{"Type", name("Pages")},
                                 {"Kids", PDFValue::array({PDFValue::ref(page)})},
                                 {"Count", integer(1)}}));
    const int64_t catalog = w.add(PDFValue::dict({{"Type", name("Catalog")}, {"Pages", PDFValue::ref(pages)}}));
    return w.fileData(catalog);
}

// A font that could be subset when the page first used it but not when the
// document was finished: the page still names it, so it must exist.
TEST(EmbeddedFontRegistryTest, LateSubsetFailureLeavesNoMissingObject) {
    ScriptedSource script;
    script.subsetFailsWhenFinished = {4};
    EmbeddedFontRegistry registry(script.source());
    PDFWriter w;
    std::vector<int64_t> standIns;
    const auto file = documentWithPage(w, registry, {{4, {10, 11, 12}}, {8, {20}}}, &standIns);

    EXPECT_EQ(standIns, std::vector<int64_t>{4});
    EXPECT_TRUE(danglingRefs(w).empty());
    for (int64_t id = 1; id < w.nextId(); ++id) EXPECT_TRUE(w.objects().count(id)) << "free object " << id;

    const FontState& state = registry.states().at(4);
    const PDFValue& type0 = object(w, state.objId);
    EXPECT_EQ(*entry(type0, "Subtype"), name("Type0"));
    EXPECT_EQ(*entry(type0, "Encoding"), name("Identity-H"));
    ASSERT_TRUE(entry(type0, "ToUnicode"));  // the text stays searchable
    const auto* descendants = std::get_if<PDFValue::Array>(&entry(type0, "DescendantFonts")->value);
    ASSERT_TRUE(descendants && descendants->size() == 1);
    const PDFValue& cid = object(w, std::get<PDFValue::Ref>((*descendants)[0].value).id);
    EXPECT_EQ(*entry(cid, "Subtype"), name("CIDFontType2"));
    const PDFValue& descriptor = object(w, std::get<PDFValue::Ref>(entry(cid, "FontDescriptor")->value).id);
    EXPECT_EQ(*entry(descriptor, "Type"), name("FontDescriptor"));
    EXPECT_FALSE(entry(descriptor, "FontFile2"));
    // The other font of the page is embedded as usual.
    EXPECT_EQ(*entry(object(w, registry.states().at(8).objId), "BaseFont"),
              name(EmbeddedFontRegistry::baseFontName(registry.states().at(8).objId, "").c_str()));

    ORV_REQUIRE_PROGRAM("qpdf");
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.write("standin.pdf", file);
    const auto check = testsupport::runShell("qpdf --check " + testsupport::shellQuoted(path));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    ORV_REQUIRE_PROGRAM("pdftotext");
    const auto text = testsupport::runShell("pdftotext -q " + testsupport::shellQuoted(path) + " -");
    EXPECT_NE(text.output.find("\u4E0A\u4E0B"), std::string::npos) << text.output;  // glyphs 10, 11 → U+4E0A, U+4E0B
}

// A font no subset can be made of is never handed to a page.
TEST(EmbeddedFontRegistryTest, FontThatCannotBeSubsetIsRefusedUpFront) {
    ScriptedSource script;
    script.subsetNeverWorks = {4};
    EmbeddedFontRegistry registry(script.source());
    PDFWriter w;
    std::vector<int64_t> standIns;
    documentWithPage(w, registry, {{4, {10, 11}}, {8, {20}}}, &standIns);
    EXPECT_TRUE(standIns.empty());
    EXPECT_FALSE(registry.states().count(4));
    EXPECT_EQ(registry.order(), std::vector<int64_t>{8});
    EXPECT_EQ(registry.states().at(8).resourceName, "CF1");
    EXPECT_TRUE(danglingRefs(w).empty());
    for (int64_t id = 1; id < w.nextId(); ++id) EXPECT_TRUE(w.objects().count(id)) << "free object " << id;
}

}  // namespace
