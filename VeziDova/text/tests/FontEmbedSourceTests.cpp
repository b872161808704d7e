// The embedding source over the system fonts: glyph look-up with the CJK
// fallback, the table reads (through a scripted reader for the failure paths,
// through the real font layer for the rest), and subsets that an independent
// reader accepts.
// ctest-labels: writers
#include "VeziDova/text/FontEmbedSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <sstream>

#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "native/QVNative.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

using fonttest::Bytes;
namespace E = AnnotFontEmbedding;

// ---------------------------------------------------------------------------
// Independent facts about the installed faces, from fontTools.

// The whole file of the face the font layer uses for a slot and style.
Bytes wholeFont(int32_t family, bool bold, bool italic) {
    // With a null buffer and no capacity the call reports only the size. Tag 0 selects the whole
    // file instead of a single table.
    const uint32_t size = qvFontGetData(family, bold, italic, 0, nullptr, 0);
    if (size == 0 || size == QV_FONT_DATA_ERROR) return {};
    Bytes b(size);
    // A second answer that differs from the first counts as failure, so callers get either the
    // complete file or an empty vector.
    if (qvFontGetData(family, bold, italic, 0, b.data(), static_cast<int32_t>(size)) != size) return {};
    return b;
}

// Each output line starts with a word that faceFacts switches on, so the two must change together.
// Code points travel as hexadecimal and glyph ids as decimal. A font without a cmap is still
// readable, and a code point without a glyph is printed as 0.
constexpr const char* kFaceFactsScript = R"PY(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
cm = f.getBestCmap() if "cmap" in f else {}
print("glyphs %d" % f["maxp"].numGlyphs)
print("upem %d" % f["head"].unitsPerEm)
print("hhea %d %d" % (f["hhea"].ascent, f["hhea"].descent))
for a in sys.argv[2:]:
    kind, v = a.split(":")
    if kind == "cp":
        name = cm.get(int(v, 16))
        print("cp %s %d" % (v, f.getGlyphID(name) if name else 0))
    else:
        name = f.getGlyphName(int(v))
        g = f["glyf"][name]
        print("gid %s %d %d" % (v, g.numberOfContours if hasattr(g, "numberOfContours") else 0, f["hmtx"][name][0]))
)PY";

// Stays at -1 when the script printed no glyph count, which no real font can have.
struct FaceFacts {
    int glyphs = -1;
    int unitsPerEm = 0;
    int ascent = 0, descent = 0;
    std::map<uint32_t, int> glyphOf;                  // code point → glyph id (0: none)
    std::map<int, std::pair<int, int>> contoursAndAdvance;  // glyph id → (contours, advance)
};

// Runs the script over a temporary copy of the font and collects what it prints. The maps hold
// entries only for the code points and glyph ids asked for, so at() on any other id throws.
FaceFacts faceFacts(const Bytes& font, const std::vector<uint32_t>& codePoints, const std::vector<int>& glyphs = {}) {
    FaceFacts facts;
    testsupport::ScratchDir dir;
    if (!dir.ok()) return facts;
    std::string path = dir.write("face.ttf", font);
    std::vector<std::string> args{path};
    char buf[16];
    for (uint32_t cp : codePoints) {
        // The longest argument is "cp:" with eight hexadecimal digits and the terminator, 12
        // bytes, which fits the buffer.
        std::snprintf(buf, sizeof buf, "cp:%X", cp);
        args.emplace_back(buf);
    }
    for (int g : glyphs) args.push_back("gid:" + std::to_string(g));
    auto r = fonttest::runPython(dir, "facts.py", kFaceFactsScript, args);
    // The fatal ASSERT form needs a function returning void, so a script failure is recorded here
    // and parsing goes on with whatever was printed.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::istringstream in(r.output);
    std::string word;
    while (in >> word) {
        if (word == "glyphs") {
            in >> facts.glyphs;
        } else if (word == "upem") {
            in >> facts.unitsPerEm;
        } else if (word == "hhea") {
            in >> facts.ascent >> facts.descent;
        } else if (word == "cp") {
            // Read as text first, because extracting a number directly would take "41" as decimal
            // 41 instead of 0x41, the letter A.
            std::string hex;
            int g = 0;
            in >> hex >> g;
            facts.glyphOf[static_cast<uint32_t>(std::stoul(hex, nullptr, 16))] = g;
        } else if (word == "gid") {
            int g = 0, contours = 0, advance = 0;
            in >> g >> contours >> advance;
            facts.contoursAndAdvance[g] = {contours, advance};
        }
    }
    return facts;
}

// ---------------------------------------------------------------------------
// Font keys.

TEST(FontKeyTest, EncodesFamilyAndStyleBits) {
    // A key is family × 4, with 2 added for bold and 1 for italic: family 1 in bold italic gives 4
    // + 2 + 1 = 7.
    EXPECT_EQ(FontKey::make(0, true, false), 2);
    EXPECT_EQ(FontKey::make(1, false, false), 4);
    EXPECT_EQ(FontKey::make(1, true, true), 7);
    EXPECT_EQ(FontKey::make(2, false, true), 9);
    EXPECT_EQ(FontKey::decode(7), (FontKey::Parts{1, true, true}));
    EXPECT_EQ(FontKey::decode(9), (FontKey::Parts{2, false, true}));
    // The shift is arithmetic: negative keys stay negative families.
    EXPECT_EQ(FontKey::decode(-1), (FontKey::Parts{-1, true, true}));
    // The smallest value is a multiple of 4, so the division is exact and agrees with an
    // arithmetic shift by two bits.
    EXPECT_EQ(FontKey::decode(std::numeric_limits<int64_t>::min()).family, std::numeric_limits<int64_t>::min() / 4);
}

TEST(FontKeyTest, TagsArePackedFirstCharacterLowest) {
    // The letter h (0x68) lands in the lowest byte and d (0x64) in the highest.
    EXPECT_EQ(E::packedTag("head"), 0x64616568u);
    EXPECT_EQ(E::packedTag("cvt "), 0x20747663u);
    // A tag that is not four characters long packs to 0.
    EXPECT_EQ(E::packedTag("abc"), 0u);
}

// ---------------------------------------------------------------------------
// Table reads through a scripted reader.

struct ScriptedFont {
    // Keyed by packed tag. A tag missing here makes the reader answer with the error value.
    std::map<uint32_t, Bytes> tables;
    std::map<uint32_t, uint32_t> reportedSize;  // overrides the size answer
    std::set<uint32_t> shortCopy;               // copies one byte less than asked
    struct Call {
        int32_t family, bold, italic;
        uint32_t tag;
        bool withBuffer;
    };
    std::vector<Call> calls;

    // The returned function keeps a pointer to this object, so the object must outlive it. The
    // maps are consulted at call time, so damage done before a read takes effect, and calls are
    // logged in this very object.
    E::FontDataFunction reader() {
        return [this](int32_t family, int32_t bold, int32_t italic, uint32_t tag, void* buffer,
                      int32_t capacity) -> uint32_t {
            // Logged before the look-up, so requests that fail are counted as well.
            calls.push_back({family, bold, italic, tag, buffer != nullptr});
            auto it = tables.find(tag);
            if (it == tables.end()) return QV_FONT_DATA_ERROR;
            uint32_t size = static_cast<uint32_t>(it->second.size());
            if (auto o = reportedSize.find(tag); o != reportedSize.end()) size = o->second;
            // A missing or too small buffer gets the size and no bytes, which is how the caller's
            // first question is answered.
            if (!buffer || capacity < 0 || static_cast<uint32_t>(capacity) < size) return size;
            // The reported size may be larger than the stored bytes, so the copy is limited to
            // what is really there.
            uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(it->second.size()));
            // The returned count then disagrees with the size given before: the 16 bytes of fpgm
            // come back as 15, and the caller can tell that the copy is incomplete.
            if (shortCopy.count(tag)) --n;
            std::memcpy(buffer, it->second.data(), n);
            return n;
        };
    }
};

// The order matters here and in the next list: the read-order test joins them and expects the
// calls in exactly this sequence.
const std::vector<std::string> kRequired{"head", "hhea", "maxp", "hmtx", "loca", "glyf"};
const std::vector<std::string> kOptional{"cvt ", "fpgm", "prep"};

ScriptedFont fullScriptedFont() {
    ScriptedFont f;
    uint8_t fill = 1;
    for (const auto& tags : {kRequired, kOptional}) {
        // Each table gets its own length and fill byte, from nine bytes of 1 for head to seventeen
        // bytes of 9 for prep, so a mix-up between two tables shows in a comparison.
        for (const auto& tag : tags) f.tables[E::packedTag(tag)] = Bytes(8 + fill, fill), ++fill;
    }
    return f;
}

TEST(FontTableReadTest, ReadsRequiredThenOptionalTablesSizeFirst) {
    ScriptedFont font = fullScriptedFont();
    // This key is 7, which has to reach the reader split up again as family 1, bold 1, italic 1.
    auto tables = E::readFontTables(font.reader(), FontKey::make(1, true, true));
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->size(), 9u);
    // The literal tag keeps this look-up independent of packedTag.
    EXPECT_EQ(tables->at("head"), font.tables[0x64616568u]);
    EXPECT_EQ(tables->at("cvt "), font.tables[E::packedTag("cvt ")]);

    std::vector<std::string> order = kRequired;
    order.insert(order.end(), kOptional.begin(), kOptional.end());
    // Nine tables with two calls each make 18 calls.
    ASSERT_EQ(font.calls.size(), 2 * order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        for (size_t k = 0; k < 2; ++k) {
            // Call 2i asks for the size with a null buffer and call 2i + 1 fetches the bytes. For
            // loca, at index 4, these are calls 8 and 9.
            const auto& c = font.calls[2 * i + k];
            EXPECT_EQ(c.tag, E::packedTag(order[i]));
            EXPECT_EQ(c.withBuffer, k == 1);
            EXPECT_EQ(c.family, 1);
            EXPECT_EQ(c.bold, 1);
            EXPECT_EQ(c.italic, 1);
        }
    }
}

// An optional table that is absent, empty or cut short is left out of the result, while the same
// trouble in a required table makes the whole read fail.
TEST(FontTableReadTest, MissingOrBrokenTables) {
    struct Case {
        const char* what;
        std::function<void(ScriptedFont&)> damage;
        bool readable;
        std::vector<std::string> absent;  // tags missing from a readable map
    };
    // The lambdas below hold these by reference, so they must live as long as the case table.
    const uint32_t fpgm = E::packedTag("fpgm"), glyf = E::packedTag("glyf"), loca = E::packedTag("loca");
    const std::vector<Case> cases{
        {"no fpgm", [&](ScriptedFont& f) { f.tables.erase(fpgm); }, true, {"fpgm"}},
        {"no hinting tables",
         [&](ScriptedFont& f) {
             for (const auto& t : kOptional) f.tables.erase(E::packedTag(t));
         },
         true,
         {"cvt ", "fpgm", "prep"}},
        {"short copy of an optional table", [&](ScriptedFont& f) { f.shortCopy.insert(fpgm); }, true, {"fpgm"}},
        {"empty optional table", [&](ScriptedFont& f) { f.reportedSize[fpgm] = 0; }, true, {"fpgm"}},
        {"no glyf (other outlines)", [&](ScriptedFont& f) { f.tables.erase(glyf); }, false, {}},
        {"short copy of loca", [&](ScriptedFont& f) { f.shortCopy.insert(loca); }, false, {}},
        {"empty glyf", [&](ScriptedFont& f) { f.reportedSize[glyf] = 0; }, false, {}},
        {"glyf size beyond the cap", [&](ScriptedFont& f) { f.reportedSize[glyf] = E::kMaxTableBytes + 1; }, false, {}},
        {"glyf size reads as negative", [&](ScriptedFont& f) { f.reportedSize[glyf] = 0x80000000u; }, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so damage from one row cannot leak into the next.
        ScriptedFont font = fullScriptedFont();
        c.damage(font);
        auto tables = E::readFontTables(font.reader(), 0);
        ASSERT_EQ(tables.has_value(), c.readable);
        if (!tables) continue;
        // Without fpgm 8 tables remain, and without all three hinting tables 6.
        EXPECT_EQ(tables->size(), 9u - c.absent.size());
        for (const auto& tag : c.absent) EXPECT_FALSE(tables->count(tag)) << tag;
        for (const auto& tag : kRequired) EXPECT_TRUE(tables->count(tag)) << tag;
    }
}

TEST(FontTableReadTest, OversizedTableIsNeverAllocated) {
    ScriptedFont font = fullScriptedFont();
    font.reportedSize[E::packedTag("head")] = 0xFFFFFFF0u;
    EXPECT_FALSE(E::readFontTables(font.reader(), 0));
    // The first table asked for is head, so a single call without a buffer shows that reading
    // stopped at the size answer, before any copy was tried.
    ASSERT_EQ(font.calls.size(), 1u);
    EXPECT_FALSE(font.calls[0].withBuffer);
}

TEST(FontTableReadTest, KeysBeyondTheFamilyRangeReadNothing) {
    ScriptedFont font = fullScriptedFont();
    // This key decodes to family 2^40, which does not fit the 32-bit family parameter of the
    // reader. The read has to fail before the first call, since a narrowed number could name a
    // different font.
    EXPECT_FALSE(E::readFontTables(font.reader(), (int64_t{1} << 40) * 4));
    EXPECT_FALSE(E::readFontTables(font.reader(), std::numeric_limits<int64_t>::min()));
    EXPECT_TRUE(font.calls.empty());
    // An empty reader function gives no tables instead of being called.
    EXPECT_FALSE(E::readFontTables(nullptr, 0));
}

// ---------------------------------------------------------------------------
// The real font layer.

TEST(SystemFontEmbedTest, ResolvesGlyphsWithTheCjkFallback) {
    REQUIRE_FONTTOOLS();
    ORV_REQUIRE_PROGRAM("fc-list");
    const char32_t kanji = U'\u6F22';  // 漢, in IPAPGothic only
    // Code points of the ideographs' planes and of the plane after them
    // assigned to nothing, so no face has them (fontconfig is asked): the
    // CJK slot lacks them, and no other face stands in.
    const char32_t missingKanji = U'\U0002FFFD', noFace = U'\U0003FFFD';
    for (const char32_t c : {missingKanji, noFace}) {
        std::ostringstream charset;
        // The stream stays in hexadecimal, so the first query reads ":charset=2fffd".
        charset << ":charset=" << std::hex << uint32_t(c);
        const testsupport::RunResult claimed = testsupport::runOnPath("fc-list", {charset.str(), "file"});
        ASSERT_EQ(claimed.exitCode, 0) << claimed.both();
        // An empty listing is the precondition for the nullopt rows below. If an installed font
        // claimed the code point, those rows would prove nothing.
        ASSERT_EQ(claimed.out, "") << "a face has U+" << std::hex << uint32_t(c);
    }
    struct Case {
        int64_t family;
        bool bold, italic;
        char32_t scalar;
        std::optional<int64_t> key;
    };
    // An ideograph asked of family 0 or 2 moves to family 1 and keeps its style bits: family 0 in
    // bold italic gives key 4 + 3 = 7. The last two rows use families of plus and minus 2^32,
    // which would become family 0 if cut to 32 bits and then wrongly find the letter A.
    const std::vector<Case> cases{
        {0, true, false, U'A', 2},
        {0, false, false, U'A', 0},
        {2, false, false, U'A', 8},
        {1, false, false, U'A', 4},
        {0, false, false, kanji, 4},
        {0, true, false, kanji, 6},
        {0, false, true, kanji, 5},
        {0, true, true, kanji, 7},
        {2, false, false, kanji, 4},
        {1, false, false, missingKanji, std::nullopt},
        {0, false, false, missingKanji, std::nullopt},
        {0, false, false, noFace, std::nullopt},
        {1, false, false, noFace, std::nullopt},
        {2, false, false, noFace, std::nullopt},
        {int64_t{1} << 32, false, false, U'A', std::nullopt},
        {-(int64_t{1} << 32), false, false, U'A', std::nullopt},
    };
    std::map<int64_t, FaceFacts> facts;
    // These are the keys that occur as expected results above, so the look-ups below find facts
    // for each of them.
    for (int64_t key : {0, 2, 4, 5, 6, 7, 8}) {
        const auto p = FontKey::decode(key);
        facts[key] = faceFacts(wholeFont(static_cast<int32_t>(p.family), p.bold, p.italic), {'A', kanji});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << c.family << " bold " << c.bold << " italic " << c.italic
                                          << " U+" << std::hex << static_cast<uint32_t>(c.scalar));
        auto r = E::resolveGlyph(c.family, c.bold, c.italic, c.scalar);
        ASSERT_EQ(r.has_value(), c.key.has_value());
        if (!r) continue;
        EXPECT_EQ(r->fontKey, *c.key);
        // The index operator yields 0 for a code point that was not read. Glyph 0 also means a
        // missing character, so the check for a positive id stops two zeros from matching each
        // other.
        const int expected = facts[*c.key].glyphOf[c.scalar];
        EXPECT_GT(expected, 0);
        EXPECT_EQ(r->glyphId, expected);
    }
}

TEST(SystemFontEmbedTest, SystemTablesAreTheInstalledFontsTables) {
    // Regular and bold of family 0, and the regular faces of families 1 and 2.
    for (int64_t key : {0, 2, 4, 8}) {
        SCOPED_TRACE(key);
        const auto p = FontKey::decode(key);
        const Bytes font = wholeFont(static_cast<int32_t>(p.family), p.bold, p.italic);
        ASSERT_FALSE(font.empty());
        auto tables = E::readSystemFontTables(key);
        ASSERT_TRUE(tables);
        EXPECT_TRUE(E::isEmbeddable(key));
        for (const auto& [tag, bytes] : *tables) {
            // Cut out of the whole file by a separate path, so the bytes are compared with
            // something the table reader did not produce.
            auto expected = EmbeddedFontImport::tableData(font, tag);
            ASSERT_TRUE(expected) << tag;
            EXPECT_EQ(bytes, *expected) << tag;
        }
        // Every table the file has of the nine is read.
        for (const auto& tags : {kRequired, kOptional}) {
            for (const auto& tag : tags) {
                // The loop above would not notice a table that was left out. Comparing presence on
                // both sides catches that, and also accepts fonts that lack hinting tables.
                EXPECT_EQ(tables->count(tag) == 1, EmbeddedFontImport::tableData(font, tag).has_value()) << tag;
            }
        }
    }
    EXPECT_FALSE(E::isEmbeddable((int64_t{1} << 40) * 4));
    EXPECT_FALSE(E::subsetFont((int64_t{1} << 40) * 4, {1}));
}

TEST(SystemFontEmbedTest, SubsetOfTheCjkFaceLoadsAndKeepsOnlyUsedOutlines) {
    REQUIRE_FONTTOOLS();
    REQUIRE_FREETYPE();
    const std::u32string text = U"日本語テキストA";
    std::set<uint16_t> used;
    for (char32_t c : text) {
        auto r = E::resolveGlyph(1, false, false, c);
        ASSERT_TRUE(r);
        // The Latin letter at the end of the text must come from the CJK face too, since one
        // subset of key 4 has to hold every glyph.
        ASSERT_EQ(r->fontKey, 4);
        used.insert(r->glyphId);
    }
    // This ideograph is in the face but not in the text, so its outline is the one that has to
    // disappear.
    const auto unused = E::resolveGlyph(1, false, false, U'\u6F22');
    ASSERT_TRUE(unused);

    auto result = E::subsetFont(4, used);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind(), SubsetFontResult::Kind::trueType);

    const Bytes installed = wholeFont(1, false, false);
    // The unused glyph is probed along with the used ones, in the installed font and later in the
    // subset.
    std::vector<int> probe(used.begin(), used.end());
    probe.push_back(unused->glyphId);
    const FaceFacts source = faceFacts(installed, {}, probe);
    // The metrics are compared as raw font units, without scaling to an em of 1000.
    EXPECT_EQ(result->unitsPerEm(), source.unitsPerEm);
    EXPECT_EQ(result->ascentEm(), source.ascent);
    EXPECT_EQ(result->descentEm(), source.descent);
    for (uint16_t g : used) EXPECT_EQ(result->advanceWidth(g), source.contoursAndAdvance.at(g).second) << g;

    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const auto face = fonttest::freeTypeLoad(dir, "subset.ttf", result->fontData());
    ASSERT_TRUE(face.opened) << face.raw;
    // The subset keeps the glyph count of the source, so glyph ids taken from the installed font
    // stay valid in it and need no mapping.
    EXPECT_EQ(face.glyphs, source.glyphs);
    EXPECT_EQ(face.bad, 0);

    const FaceFacts subset = faceFacts(result->fontData(), {}, probe);
    EXPECT_EQ(subset.glyphs, source.glyphs);
    for (uint16_t g : used) {
        EXPECT_EQ(subset.contoursAndAdvance.at(g).first, source.contoursAndAdvance.at(g).first) << g;
        // Equal counts alone would also hold if both outlines were empty.
        EXPECT_GT(subset.contoursAndAdvance.at(g).first, 0) << g;
    }
    // Shows that the glyph has an outline in the installed font, so the zero in the subset comes
    // from the subsetting.
    EXPECT_GT(source.contoursAndAdvance.at(unused->glyphId).first, 0);
    EXPECT_EQ(subset.contoursAndAdvance.at(unused->glyphId).first, 0);
}

TEST(SystemFontEmbedTest, CharactersNoSlotHasResolveToTheFallbackFaceAndEmbed) {
    REQUIRE_FONTTOOLS();
    // Hangul, Devanagari and an icon beyond the Basic Multilingual Plane, in
    // every family and style: one key per face, without style bits.
    for (const char32_t c : {U'\uD55C', U'\u0915', U'\U0001F4BE'}) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c));
        const auto regular = E::resolveGlyph(0, false, false, c);
        ASSERT_TRUE(regular) << "no installed face has it (tools/setup.sh installs fonts-nanum, fonts-lohit-deva, "
                                "fonts-symbola)";
        const FontKey::Parts parts = FontKey::decode(regular->fontKey);
        // Fallback faces have family numbers from this base upwards, apart from the three ordinary
        // families, and their keys still decode like any other.
        EXPECT_GE(parts.family, QV_FONT_FALLBACK_FAMILY_BASE);
        EXPECT_FALSE(parts.bold || parts.italic);
        for (int64_t family : {1, 2}) {
            // Italic is requested, yet the returned key must not carry the bit, because a fallback
            // face has no styled variants of its own.
            const auto other = E::resolveGlyph(family, false, true, c);
            ASSERT_TRUE(other);
            EXPECT_EQ(FontKey::decode(other->fontKey).italic, false);
        }
        ASSERT_TRUE(E::isEmbeddable(regular->fontKey));
        const auto subset = E::subsetFont(regular->fontKey, {regular->glyphId});
        ASSERT_TRUE(subset);
        // The kind matters because the checks below read outlines from the glyf table.
        EXPECT_EQ(subset->kind(), SubsetFontResult::Kind::trueType);
        // An independent reader finds the glyph's outline in the subset.
        const Bytes installed = wholeFont(static_cast<int32_t>(parts.family), false, false);
        const auto cp = static_cast<uint32_t>(c);
        const FaceFacts source = faceFacts(installed, {cp}, {regular->glyphId});
        // The character map as read by fontTools must lead to the same glyph id that resolveGlyph
        // returned.
        EXPECT_EQ(source.glyphOf.at(cp), regular->glyphId);
        // The id from the installed font is used unchanged, and a positive contour count shows
        // that the outline survived.
        const FaceFacts sub = faceFacts(subset->fontData(), {}, {regular->glyphId});
        EXPECT_GT(sub.contoursAndAdvance.at(regular->glyphId).first, 0);
    }
}

TEST(SystemFontEmbedTest, RecordCarriesTheSystemFunctions) {
    const FontEmbedSource source = E::embedSource();
    // All three functions must be set before they are called below, since calling an empty one
    // would end the test with an exception or a crash.
    ASSERT_TRUE(source.resolveGlyph && source.isEmbeddable && source.subsetFont);
    EXPECT_EQ(source.resolveGlyph(0, true, false, U'A'), E::resolveGlyph(0, true, false, U'A'));
    EXPECT_TRUE(source.isEmbeddable(8));
    // Key 8 is the regular face of family 2. An empty glyph set is valid input and still gives a
    // TrueType subset.
    auto r = source.subsetFont(8, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind(), SubsetFontResult::Kind::trueType);
}

}  // namespace
