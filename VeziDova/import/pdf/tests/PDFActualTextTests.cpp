// ctest-labels: pdfimport
// ctest-tools: orv-convert
// Marked-content spans that give their glyphs' text (/ActualText), as a word
// processor writes Myanmar: the ToUnicode map gives a cluster's text to its
// first glyph, or leaves the glyphs of vowel signs and medials out, and the
// span says what the cluster reads. Imported text reads as the spans say,
// as pdftotext reads it, and every character is drawn in the face of the
// PDF's font, with the glyph the span drew for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <unicode/uchar.h>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

fs::path typeSample() {
    return unpackedCache() / "usr/share/doc/fonts-sil-padauk/documentation/Padauk-typesample.pdf";
}

bool isMyanmar(char32_t c) { return (c >= 0x1000 && c <= 0x109F) || (c >= 0xA9E0 && c <= 0xA9FF) || (c >= 0xAA60 && c <= 0xAA7F); }

std::map<char32_t, size_t> myanmarCounts(const std::string& text) {
    std::map<char32_t, size_t> counts;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = base::decodeUtf8(text, i);
        if (isMyanmar(c)) ++counts[c];
    }
    return counts;
}

std::optional<OrvPDFPageResult> importPage(const fs::path& path, size_t index) {
    const std::optional<std::string> bytes = base::readFile(path);
    if (!bytes) return std::nullopt;
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    if (!doc) return std::nullopt;
    return OrvPDFImport::convertPageTask(*doc, index, {});
}

}  // namespace

// Page 3 sets the same article of the declaration of human rights in two
// faces; 822 spans on the file's pages give the text of their clusters.
// Before, the codes the map leaves out read as the encoding names them
// ("!", "Â", "Ã") or as private-use characters: 8.6 % of the words survived.
TEST(PDFActualText, ClustersReadAsTheirSpansSay) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::string ours = importedPageText(typeSample(), 2);
    ASSERT_FALSE(ours.empty());
    const testsupport::RunResult reference = testsupport::run(
        *testsupport::findProgram("pdftotext"), {"-f", "3", "-l", "3", "-enc", "UTF-8", typeSample().string(), "-"});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const auto theirs = myanmarCounts(reference.out), mine = myanmarCounts(ours);
    size_t total = 0, found = 0, extra = 0;
    for (const auto& [c, n] : theirs) {
        const auto it = mine.find(c);
        const size_t have = it == mine.end() ? 0 : it->second;
        total += n;
        found += std::min(have, n);
        extra += have > n ? have - n : 0;
    }
    // A span whose text its glyphs cannot all draw (a glyph for two signs
    // at once) keeps what its strings read as, drawn as the PDF drew it.
    ASSERT_GT(total, 1500u);
    EXPECT_GE(double(found), 0.97 * double(total)) << found << " of " << total;
    EXPECT_LE(double(extra), 0.01 * double(total));
    size_t noText = 0;
    for (size_t i = 0; i < ours.size();) {
        const char32_t c = base::decodeUtf8(ours, i);
        noText += (c >= 0xE000 && c <= 0xF8FF) || EmbeddedFontImport::isGlyphWithoutText(c) || (c >= 0xA1 && c <= 0xFF);
    }
    EXPECT_LE(double(noText), 0.02 * double(total)) << noText;
}

// Every Myanmar character of pages 2 (the character chart, where each sign
// is shown on a dotted circle the span leaves out of its text) and 3 is
// drawn in the face its run names, which the spans taught the characters
// the PDF's map leaves out.
TEST(PDFActualText, EveryCharacterOfASpanIsDrawnInItsFace) {
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    for (const size_t index : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(index);
        const auto page = importPage(typeSample(), index);
        ASSERT_TRUE(page);
        std::map<std::string, std::map<char32_t, uint16_t>> glyphs;
        for (const auto& [id, bytes] : page->embeddedFonts)
            glyphs[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
        size_t characters = 0, drawn = 0;
        std::string missing;
        for (const Annotation& a : page->annots) {
            if (a.type != "text") continue;
            for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
                const auto face = run.embeddedFontId ? glyphs.find(*run.embeddedFontId) : glyphs.end();
                for (size_t i = 0; i < run.text.size();) {
                    const char32_t c = base::decodeUtf8(run.text, i);
                    if (!isMyanmar(c)) continue;
                    ++characters;
                    if (face != glyphs.end() && face->second.count(c)) ++drawn;
                    else if (missing.size() < 200) base::appendUtf8(missing, c);
                }
            }
        }
        ASSERT_GT(characters, 300u);
        EXPECT_GE(double(drawn), 0.99 * double(characters)) << drawn << " of " << characters << "; not drawn: " << missing;
    }
}

// A writer that places every glyph of a cluster itself draws a vowel sign in
// the form its place asks for: on page 3 the sign u (U+102F) under most
// consonants with a glyph of no advance, beside a few with one 143
// thousandths of an em wide, to which alone the ToUnicode map gives it. A
// face drawing it with the wide form set every line of clusters wider than
// the page (up to 14 pt by its end); and a cluster whose whole text the map
// gives to its first glyph, its consonant's glyph reading as itself too,
// read and drew that consonant twice ("ပြုပ"). Each line of Myanmar text
// is drawn as wide as the PDF sets it, within 2 %, and no Myanmar character
// is read more often than pdftotext reads it.
TEST(PDFActualText, LinesOfClustersAreDrawnAsWideAsThePDFSetsThem) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(typeSample(), 2);
    ASSERT_TRUE(page);
    registerPageFaces(*page);
    size_t lines = 0, near = 0;
    std::string worst;
    double worstOff = 0;
    std::string text;
    for (const Annotation& a : page->annots) {
        if (a.type != "text" || !a.text || !a.w) continue;
        text += *a.text + " ";
        size_t myanmar = 0;
        for (const auto& [c, n] : myanmarCounts(*a.text)) myanmar += n;
        if (myanmar < 40) continue;
        TextLayout::Model model = TextLayout::makeTextLayoutModel(a);
        model.autoWidth = true;
        model.noWrap = true;
        const double drawn = (TextLayout::sizeAndWidth(model).width - 1) / TextLayout::pxPerPt;
        const double off = (drawn - *a.w) / *a.w;
        ++lines;
        near += std::abs(off) <= 0.02;
        if (std::abs(off) > std::abs(worstOff)) worstOff = off, worst = *a.text;
    }
    ASSERT_GE(lines, 16u);
    EXPECT_EQ(near, lines) << "worst " << worstOff * 100 << " %: " << worst;
    const testsupport::RunResult reference = testsupport::run(
        *testsupport::findProgram("pdftotext"), {"-f", "3", "-l", "3", "-enc", "UTF-8", typeSample().string(), "-"});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const auto theirs = myanmarCounts(reference.out);
    std::string more;
    for (const auto& [c, n] : myanmarCounts(text)) {
        const auto it = theirs.find(c);
        if (n > (it == theirs.end() ? 0 : it->second)) {
            base::appendUtf8(more, c);
            more += " " + std::to_string(n) + " for " + std::to_string(it == theirs.end() ? 0 : it->second) + "; ";
        }
    }
    EXPECT_TRUE(more.empty()) << more;
}

namespace {

// The number of glyphs of a TrueType face (its maxp table); 0 when it has none.
size_t glyphCount(const std::vector<uint8_t>& font) {
    const auto u16 = [&](size_t at) { return at + 2 <= font.size() ? size_t(font[at] << 8 | font[at + 1]) : 0; };
    const auto u32 = [&](size_t at) { return at + 4 <= font.size() ? u16(at) << 16 | u16(at + 2) : 0; };
    for (size_t k = 0, tables = u16(4); k < tables; ++k) {
        const size_t entry = 12 + 16 * k;
        if (entry + 16 > font.size()) break;
        if (std::string(font.begin() + std::ptrdiff_t(entry), font.begin() + std::ptrdiff_t(entry + 4)) == "maxp")
            return u16(u32(entry + 8) + 4);
    }
    return 0;
}

}  // namespace

// The medial ra (U+103C) wraps its consonant, and the word processor draws it
// in the form its cluster asks for: on page 3, in the 212-glyph subset of
// Padauk, with the glyphs of codes 0x29 (the one its ToUnicode map names),
// 0x1D (whose map entry names another letter) and 0xD0 (one with the vowel
// sign i over it, mapped to a whole cluster); the spans say which cluster
// reads with which. A face reaches one glyph per character, so the clusters
// of the other forms were drawn in the first; they are drawn in copies of
// the face that reach theirs.
TEST(PDFActualText, ACharacterDrawnInSeveralFormsIsDrawnInEach) {
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(typeSample(), 2);
    ASSERT_TRUE(page);
    std::map<std::string, std::pair<size_t, std::map<char32_t, uint16_t>>> faces;  // id → (glyphs, cmap)
    for (const auto& [id, bytes] : page->embeddedFonts)
        faces[id] = {glyphCount(bytes), EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{})};
    std::set<uint16_t> forms;
    size_t drawn = 0;
    for (const Annotation& a : page->annots) {
        if (a.type != "text") continue;
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
            const auto face = run.embeddedFontId ? faces.find(*run.embeddedFontId) : faces.end();
            // The 212 glyphs of the font, and in a face of an object whose
            // signs are set back, the copies of them moved so after those.
            if (face == faces.end() || face->second.first < 212 || face->second.first >= 261) continue;
            for (size_t i = 0; i < run.text.size();) {
                if (base::decodeUtf8(run.text, i) != U'\u103C') continue;
                ++drawn;
                if (const auto g = face->second.second.find(U'\u103C'); g != face->second.second.end())
                    forms.insert(g->second);
            }
        }
    }
    ASSERT_GT(drawn, 20u);
    std::string ids;
    for (const uint16_t g : forms) ids += std::to_string(g) + " ";
    EXPECT_EQ(forms.size(), 3u) << drawn << " drawn, glyphs " << ids;
}

// Page 2 charts every letter, each in a span of its own. Two of them its
// font draws with two glyphs: U+1026 as the letter U+1025 and the sign
// U+102E, and U+1029 as a glyph of its own followed by the glyph of U+101E.
// Before, each was drawn with one of its glyphs only (the sign alone, of no
// advance, for U+1026), and every letter after it on its line stood that
// much further left than the PDF sets it (7.8 and 13.5 pt). Each line
// holding them is drawn as wide as the PDF sets it, within 0.5 %, and reads
// as the spans say.
TEST(PDFActualText, LettersDrawnWithTwoGlyphsAreDrawnWithBoth) {
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(typeSample(), 1);
    ASSERT_TRUE(page);
    registerPageFaces(*page);
    size_t lines = 0;
    for (const Annotation& a : page->annots) {
        if (a.type != "text" || !a.text || !a.w) continue;
        const std::string& t = *a.text;
        const bool twoGlyphs = t.find("\u1029") != std::string::npos &&
                               (t.find("\u1026") != std::string::npos || t.find("\u1025\u102E") != std::string::npos);
        if (!twoGlyphs) continue;
        ++lines;
        TextLayout::Model model = TextLayout::makeTextLayoutModel(a);
        model.autoWidth = true;
        model.noWrap = true;
        const double drawn = (TextLayout::sizeAndWidth(model).width - 1) / TextLayout::pxPerPt;
        EXPECT_NEAR(drawn, *a.w, 0.005 * *a.w) << t;
    }
    EXPECT_EQ(lines, 2u);  // the regular and the book face
}

namespace {

// How far a glyph of a TrueType face is drawn moved from the glyph it copies
// (font units), and the units to the em: nothing for a glyph that is not a
// composite of one glyph moved along the baseline.
struct MovedCopy {
    int dx = 0;
    int unitsPerEm = 0;
};
std::optional<MovedCopy> movedCopy(const std::vector<uint8_t>& font, uint16_t glyph) {
    const auto head = EmbeddedFontImport::tableData(font, "head");
    const auto loca = EmbeddedFontImport::tableData(font, "loca");
    const auto glyf = EmbeddedFontImport::tableData(font, "glyf");
    if (!head || head->size() < 54 || !loca || !glyf) return std::nullopt;
    const auto u16 = [](const std::vector<uint8_t>& b, size_t at) { return at + 2 <= b.size() ? b[at] << 8 | b[at + 1] : -1; };
    const bool longOffsets = u16(*head, 50) == 1;
    const auto offset = [&](size_t g) -> int64_t {
        if (!longOffsets) return u16(*loca, 2 * g) < 0 ? -1 : 2 * int64_t(u16(*loca, 2 * g));
        if (u16(*loca, 4 * g) < 0 || u16(*loca, 4 * g + 2) < 0) return -1;
        return int64_t(u16(*loca, 4 * g)) << 16 | u16(*loca, 4 * g + 2);
    };
    const int64_t at = offset(glyph), end = offset(size_t(glyph) + 1);
    if (at < 0 || end < at + 18 || size_t(end) > glyf->size()) return std::nullopt;
    // One component, its offsets in words as x and y, and nothing after it.
    if (u16(*glyf, size_t(at)) != 0xFFFF || (u16(*glyf, size_t(at) + 10) & 0x0023) != 0x0003) return std::nullopt;
    if (u16(*glyf, size_t(at) + 16) != 0) return std::nullopt;
    return MovedCopy{int16_t(u16(*glyf, size_t(at) + 14)), u16(*head, 18)};
}

// A character of a page's text as the layout draws it: the face of its run
// ("" for a system face) and that face's glyph for it, when it has one.
struct DrawnChar {
    char32_t c = 0;
    std::string face;
    std::optional<uint16_t> glyph;
    bool runStart = false;  // the first character of its run
};

// The characters of each text object of the page, in the order of its runs.
std::vector<std::vector<DrawnChar>> drawnChars(const OrvPDFPageResult& page) {
    std::map<std::string, std::map<char32_t, uint16_t>> cmaps;
    for (const auto& [id, bytes] : page.embeddedFonts)
        cmaps[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
    std::vector<std::vector<DrawnChar>> out;
    for (const Annotation& a : page.annots) {
        if (a.type != "text") continue;
        std::vector<DrawnChar>& chars = out.emplace_back();
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
            const std::string face = run.embeddedFontId.value_or("");
            const auto cmap = cmaps.find(face);
            for (size_t i = 0; i < run.text.size();) {
                DrawnChar d{base::decodeUtf8(run.text, i), face, std::nullopt, i == 0};
                if (cmap != cmaps.end())
                    if (const auto g = cmap->second.find(d.c); g != cmap->second.end()) d.glyph = g->second;
                chars.push_back(std::move(d));
            }
        }
    }
    return out;
}

}  // namespace

// A word processor shapes Myanmar itself: it draws each vowel sign and asat
// after its consonant, an advance of nothing or next to nothing, and sets it
// back over the consonant by a move of the TJ array or by where its string
// starts, as far as the consonant's anchor asks (the sign uu of the first
// word of page 3, U+1030, by 123 thousandths of an em). The layout draws a
// sign where the consonant's advance ends, so before, every such sign stood
// that far right of the consonant it belongs to. Each is drawn with a copy of
// its glyph moved back so: the first word's uu as far as the PDF set it, and
// most of the signs of the page with such a copy.
TEST(PDFActualText, SignsSetBackOverTheirConsonantAreDrawnThere) {
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(typeSample(), 2);
    ASSERT_TRUE(page);
    std::optional<double> firstUU;  // thousandths of an em
    size_t signs = 0, moved = 0;
    for (const std::vector<DrawnChar>& chars : drawnChars(*page)) {
        char32_t before = 0;
        for (const DrawnChar& d : chars) {
            const bool sign = d.c == U'\u102D' || d.c == U'\u102E' || d.c == U'\u102F' || d.c == U'\u1030' ||
                              d.c == U'\u103A';
            if (d.runStart) before = 0;
            if (d.face.empty()) continue;
            signs += sign;
            if (sign && d.glyph)
                if (const std::optional<MovedCopy> copy = movedCopy(page->embeddedFonts.at(d.face), *d.glyph)) {
                    ++moved;
                    if (d.c == U'\u1030' && before == U'\u101C' && !firstUU && copy->unitsPerEm > 0)
                        firstUU = 1000.0 * copy->dx / copy->unitsPerEm;
                }
            before = d.c;
        }
    }
    ASSERT_GT(signs, 200u);
    ASSERT_TRUE(firstUU) << "the first word's sign uu is drawn with its own glyph";
    EXPECT_NEAR(*firstUU, -123, 8);
    EXPECT_GE(double(moved), 0.6 * double(signs)) << moved << " of " << signs;
}

namespace {

// The advance of a glyph of a TrueType face, in thousandths of an em.
std::optional<double> glyphAdvance(const std::vector<uint8_t>& font, uint16_t glyph) {
    const auto head = EmbeddedFontImport::tableData(font, "head");
    const auto hhea = EmbeddedFontImport::tableData(font, "hhea");
    const auto hmtx = EmbeddedFontImport::tableData(font, "hmtx");
    if (!head || head->size() < 54 || !hhea || hhea->size() < 36 || !hmtx) return std::nullopt;
    const auto u16 = [](const std::vector<uint8_t>& b, size_t at) { return b[at] << 8 | b[at + 1]; };
    const size_t metrics = size_t(u16(*hhea, 34)), unitsPerEm = size_t(u16(*head, 18));
    if (metrics == 0 || unitsPerEm == 0) return std::nullopt;
    const size_t at = 4 * std::min<size_t>(glyph, metrics - 1);
    if (at + 2 > hmtx->size()) return std::nullopt;
    return 1000.0 * u16(*hmtx, at) / double(unitsPerEm);
}

}  // namespace

// In "\u1019\u1032\u1037" the word processor shows the vowel sign ai
// (U+1032, of no advance) lowered half a point where its consonant ends, then
// the dot below (U+1037) in a string of its own, back over the consonant by
// about 3 pt (204 and 214 thousandths of an em in the two faces). The dot's
// set-back was measured only from a string ending with a letter, and one
// after a sign on another baseline not at all: before, the dot stood 3 pt
// right of where the page sets it. Its set-back is measured from where the
// consonant ends, past the sign.
TEST(PDFActualText, ADotShownAfterASignOfNoAdvanceIsSetBackFromItsConsonant) {
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(typeSample(), 2);
    ASSERT_TRUE(page);
    std::vector<double> backs;  // thousandths of an em; 1 when the dot is drawn unmoved
    for (const std::vector<DrawnChar>& chars : drawnChars(*page)) {
        std::u32string last;
        for (const DrawnChar& d : chars) {
            last = (last + d.c).substr(last.size() >= 3 ? 1 : 0);
            if (last != U"\u1019\u1032\u1037" || !page->embeddedFonts.count(d.face)) continue;
            const std::optional<MovedCopy> copy =
                d.glyph ? movedCopy(page->embeddedFonts.at(d.face), *d.glyph) : std::nullopt;
            backs.push_back(copy && copy->unitsPerEm > 0 ? 1000.0 * copy->dx / copy->unitsPerEm : 1);
        }
    }
    ASSERT_EQ(backs.size(), 2u);  // the regular and the book face
    for (const double back : backs) EXPECT_NEAR(back, -209, 13);
}

// The word processor sets an asat (U+103A) after its consonant a little back
// from where the consonant ends, by about the asat's own small advance, and
// the next cluster where the consonant ends: nga (U+1004) at 554 thousandths
// of an em, as its width says, the asat 48 back from there. The move from
// the consonant to its asat is no advance of the consonant's; before, the
// face drew nga at that move (507), while its asat's copy still took up no
// room, so every cluster after "\u1004\u103A" stood 0.7 pt short of where
// the page sets it. Each nga and nya (U+100A, 958 to 966 wide) before an
// asat is drawn at its width.
TEST(PDFActualText, AConsonantBeforeItsAsatIsDrawnAtItsWidth) {
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(typeSample(), 2);
    ASSERT_TRUE(page);
    const std::map<char32_t, std::pair<double, double>> widths = {{U'\u1004', {550, 560}}, {U'\u100A', {954, 970}}};
    size_t seen = 0;
    std::string off;
    for (const std::vector<DrawnChar>& chars : drawnChars(*page)) {
        // The asat may be drawn in another face than its consonant.
        for (size_t i = 1; i < chars.size(); ++i) {
            const DrawnChar& before = chars[i - 1];
            const auto width = widths.find(before.c);
            if (chars[i].c != U'\u103A' || width == widths.end() || !before.glyph) continue;
            ++seen;
            const std::optional<double> advance = glyphAdvance(page->embeddedFonts.at(before.face), *before.glyph);
            if (!advance || *advance < width->second.first || *advance > width->second.second)
                off += " U+" + std::to_string(uint32_t(before.c)) + " " + std::to_string(advance.value_or(-1));
        }
    }
    EXPECT_GE(seen, 100u);
    EXPECT_TRUE(off.empty()) << off;
}

// What follows an asat set back over its letter starts where the PDF leaves
// the pen after the asat: where its glyph, moved back, ends. An asat of 53
// thousandths set back 48 over nga (U+1004) leaves next to no room after the
// consonant; set back 31 over na (U+1014), 22, so the visarga of
// "\u1014\u103A\u1038" stands 0.3 pt past the consonant. Before, every
// such copy took up no room: the visarga stood 0.3 pt early. The room is
// the advance the asat's copy is drawn at, in thousandths of an em.
TEST(PDFActualText, WhatFollowsAnAsatSetBackStartsWhereTheAsatEnds) {
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(typeSample(), 2);
    ASSERT_TRUE(page);
    struct Case {
        std::u32string cluster;  // ending in the asat set back
        double low, high;        // the room the asat leaves
    };
    const std::vector<Case> cases = {{U"\u1004\u103A", 0, 9}, {U"\u1014\u103A", 14, 30}};
    std::vector<size_t> seen(cases.size(), 0);
    std::string off;
    for (const std::vector<DrawnChar>& chars : drawnChars(*page)) {
        std::u32string last;
        for (const DrawnChar& d : chars) {
            last = (last + d.c).substr(last.size() >= 3 ? 1 : 0);
            if (!d.glyph || !page->embeddedFonts.count(d.face)) continue;
            const std::vector<uint8_t>& face = page->embeddedFonts.at(d.face);
            if (!movedCopy(face, *d.glyph)) continue;
            for (size_t k = 0; k < cases.size(); ++k) {
                const std::u32string& c = cases[k].cluster;
                if (last.size() < c.size() || last.compare(last.size() - c.size(), c.size(), c) != 0) continue;
                ++seen[k];
                const std::optional<double> room = glyphAdvance(face, *d.glyph);
                if (!room || *room < cases[k].low - 0.5 || *room > cases[k].high + 0.5)
                    off += " case " + std::to_string(k) + ": " + std::to_string(room.value_or(-1));
            }
        }
    }
    for (size_t k = 0; k < cases.size(); ++k) EXPECT_GE(seen[k], 2u) << "case " << k << " drawn with a moved asat";
    EXPECT_TRUE(off.empty()) << off;
}

namespace {

// The text pdftotext reads on page `page` (1-based) of `source`, and on the
// page exported as PDF.
struct PageTexts {
    std::string theirs, exported;
};

std::optional<PageTexts> pageTexts(const fs::path& source, int page) {
    const auto pdftotext = testsupport::findProgram("pdftotext");
    if (!pdftotext) return std::nullopt;
    const std::string at = std::to_string(page);
    const testsupport::RunResult reference =
        testsupport::run(*pdftotext, {"-f", at, "-l", at, "-enc", "UTF-8", source.string(), "-"});
    EXPECT_EQ(reference.exitCode, 0) << reference.err;
    const testsupport::ScratchDir dir("actualtext");
    if (reference.exitCode != 0 || !dir.ok()) return std::nullopt;
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"),
                                            {source.string(), (dir / "ours.pdf").string(), "--layout", at});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    if (converted.exitCode != 0) return std::nullopt;
    const testsupport::RunResult exported = testsupport::run(*pdftotext, {"-enc", "UTF-8", (dir / "ours.pdf").string(), "-"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    if (exported.exitCode != 0) return std::nullopt;
    return PageTexts{reference.out, exported.out};
}

size_t occurrences(const std::string& text, const std::string& of) {
    size_t n = 0;
    for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + of.size())) ++n;
    return n;
}

// The clusters of `text` that end in `sign`, a sign stored after its
// consonant and any medials: the consonant, the medials and the sign. A sign
// with no consonant before it (a text read as drawn) counts under the sign
// alone.
std::map<std::u32string, size_t> clustersEndingIn(const std::string& text, char32_t sign) {
    std::u32string scalars;
    for (size_t i = 0; i < text.size();) scalars.push_back(base::decodeUtf8(text, i));
    std::map<std::u32string, size_t> out;
    for (size_t i = 0; i < scalars.size(); ++i) {
        if (scalars[i] != sign) continue;
        size_t from = i;
        while (from > 0 && scalars[from - 1] >= 0x103B && scalars[from - 1] <= 0x103E && scalars[from - 1] != sign)
            --from;
        const bool consonant = from > 0 && scalars[from - 1] >= 0x1000 && scalars[from - 1] <= 0x1021;
        ++out[consonant ? scalars.substr(from - 1, i - from + 2) : std::u32string(1, sign)];
    }
    return out;
}

}  // namespace

// The vowel sign e (U+1031) and the medial ra (U+103C) are drawn before the
// consonant they follow in the text, and on page 3 the word processor often
// draws the sign in one font and the consonant in another, each string in a
// span of its own cluster. The strings' text read in their order as drawn
// ("ေစ" for "စေ": 18 of 68 e signs and 12 of 40 medials ra on no consonant);
// each cluster reads as pdftotext reads it, in the imported text and in the
// text of the page exported as PDF, whose face copies draw each character
// with the glyph the PDF drew in its place.
TEST(PDFActualText, SignsDrawnBeforeTheirConsonantReadAfterIt) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::optional<PageTexts> page = pageTexts(typeSample(), 3);
    ASSERT_TRUE(page);
    const std::map<std::string, std::string> texts{{"imported", importedPageText(typeSample(), 2)},
                                                   {"exported", page->exported}};
    for (const auto& [source, ours] : texts) {
        for (const auto& [sign, name] : {std::pair{U'\u1031', "the vowel sign e"}, std::pair{U'\u103C', "the medial ra"}}) {
            SCOPED_TRACE(source + ", " + name);
            const auto theirs = clustersEndingIn(page->theirs, sign), mine = clustersEndingIn(ours, sign);
            size_t total = 0, found = 0;
            for (const auto& [cluster, n] : theirs) {
                const auto it = mine.find(cluster);
                total += n;
                found += std::min(n, it == mine.end() ? size_t(0) : it->second);
            }
            ASSERT_GE(total, 40u);
            EXPECT_EQ(theirs.count(std::u32string(1, sign)), 0u);
            EXPECT_GE(double(found), 0.95 * double(total)) << found << " of " << total;
            const auto alone = mine.find(std::u32string(1, sign));
            EXPECT_LE(alone == mine.end() ? 0 : alone->second, total / 20);
        }
    }
}

// The word processor draws some signs of a cluster with one glyph of no
// advance that its ToUnicode map leaves out: on page 3 the medial ha with
// the vowel sign u under ma, kha stacked under a virama, and ga stacked under
// itself (the first ga drawn with a glyph of its own). Such spans read as
// their strings did, a private-use character for the signs (none of the 18
// "မှု" and 2 "္ခ" pdftotext reads); they read as the span says, and the
// object or run that draws the signs draws each of them with that one glyph
// (before, the stacked ga drew its virama with kha's stacked glyph, and
// itself full).
TEST(PDFActualText, SignsOneGlyphDrawsReadAsTheSpanSays) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::optional<PageTexts> texts = pageTexts(typeSample(), 3);
    ASSERT_TRUE(texts);
    const auto page = importPage(typeSample(), 2);
    ASSERT_TRUE(page);
    std::map<std::string, std::map<char32_t, uint16_t>> glyphs;
    for (const auto& [id, bytes] : page->embeddedFonts)
        glyphs[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
    std::string imported;
    for (const Annotation& a : page->annots)
        if (a.type == "text" && a.text) imported += *a.text + " ";
    struct Case {
        const char* name;
        std::string cluster;  // as pdftotext reads it
        std::u32string signs;  // the signs one glyph draws
    };
    const Case cases[] = {{"medial ha and vowel sign u", "မှု", U"\u103E\u102F"}, {"stacked kha", "က္ခ", U"\u1039\u1001"},
                          {"ga stacked under itself", "ဂ္ဂ", U"\u1039\u1002"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t theirs = occurrences(texts->theirs, c.cluster);
        ASSERT_GE(theirs, 2u);
        EXPECT_EQ(occurrences(imported, c.cluster), theirs);
        EXPECT_EQ(occurrences(texts->exported, c.cluster), theirs);
        std::string signs;
        for (const char32_t sign : c.signs) base::appendUtf8(signs, sign);
        size_t runs = 0, oneGlyph = 0;
        for (const Annotation& a : page->annots) {
            if (a.type != "text") continue;
            for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
                if (run.text.find(signs) == std::string::npos) continue;
                ++runs;
                const auto face = run.embeddedFontId ? glyphs.find(*run.embeddedFontId) : glyphs.end();
                if (face == glyphs.end()) continue;
                const auto first = face->second.find(c.signs[0]), second = face->second.find(c.signs[1]);
                oneGlyph += first != face->second.end() && second != face->second.end() && first->second == second->second;
            }
        }
        EXPECT_GE(runs, theirs);
        EXPECT_EQ(oneGlyph, runs);
    }
}

namespace {

// Where each character of a text object starts along its line, in points,
// as the layout draws its runs.
std::vector<std::pair<char32_t, double>> drawnPlaces(const Annotation& a) {
    const auto resolver = AnnotFontResolver::shared();
    std::vector<std::pair<char32_t, double>> out;
    for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal)
        for (size_t i = 0; i < run.text.size();) {
            const std::string_view before(run.text.data(), i);
            const double into = run.embeddedFontId
                                    ? resolver->embeddedTextWidth(before, *run.embeddedFontId, run.fam, run.bold,
                                                                  run.italic, run.px)
                                    : resolver->textWidth(before, run.fam, run.bold, run.italic, run.px);
            const char32_t c = base::decodeUtf8(run.text, i);
            out.emplace_back(c, a.x.value_or(0) + (run.lx + into) / TextLayout::pxPerPt);
        }
    return out;
}

}  // namespace

// Clusters after which the word processor starts the next string where the
// cluster's consonant ends, on page 3, once in each face:
// - "\u1002\u1039\u1002" (ga stacked under itself, in "ကုလသမဂ္ဂ"): it shows
//   the full ga, then the stacked one with a glyph of no advance its
//   ToUnicode map leaves out, set back under the first; the map gives the
//   whole cluster to the first glyph. A face copy draws ga one way only:
//   before, the object drew two full ga, the virama with another cluster's
//   stacked glyph, and everything after the cluster on its line stood a
//   letter (8 pt) right of where the page sets it.
// - "\u1019\u1032\u1037" and "\u1010\u1036\u1037": the dot below, 53
//   thousandths of an em wide, is set back some 210 over the consonant,
//   past the sign there. Its copy kept its advance, and what followed stood
//   0.75 pt too far on.
// The character after each stands where the PDF shows it, within 0.3 pt,
// and the cluster reads as its span says.
TEST(PDFActualText, WhatFollowsAClusterStandsWhereThePDFSetsIt) {
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(typeSample(), 2);
    ASSERT_TRUE(page);
    registerPageFaces(*page);
    struct Case {
        const char* name;
        std::u32string cluster;
        char32_t after;
        std::vector<double> at;  // where the PDF shows it, points from the left, in each face
    };
    const std::vector<Case> cases = {
        {"ga stacked under itself", U"\u1002\u1039\u1002", U'\u104F', {384.3, 428.3}},
        {"dot set back past the sign ai", U"\u1019\u1032\u1037", U'\u1016', {715.5, 723.9}},
        {"dot set back past the sign anusvara", U"\u1010\u1036\u1037", U'\u1021', {165.5, 206.7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u32string wanted = c.cluster + c.after;
        std::vector<double> found;
        for (const Annotation& a : page->annots) {
            if (a.type != "text" || !a.text) continue;
            const auto places = drawnPlaces(a);
            std::u32string line;
            for (const auto& [ch, x] : places) line.push_back(ch);
            for (size_t k = line.find(wanted); k != std::u32string::npos; k = line.find(wanted, k + 1))
                found.push_back(places[k + c.cluster.size()].second);
        }
        ASSERT_EQ(found.size(), c.at.size());
        std::sort(found.begin(), found.end());
        for (size_t k = 0; k < found.size(); ++k) EXPECT_NEAR(found[k], c.at[k], 0.3) << "face " << k;
    }
}

// An office writer that shapes Devanagari itself draws a cluster with fewer
// glyphs than it has characters, and not in their order, and says in a span
// what the cluster reads: the vowel sign i before the conjunct it follows,
// the sign's glyph given by the ToUnicode map the text of the cluster it was
// first drawn in ("फि") and the conjunct's glyph left out ("क्रि" reads as
// "फि" and a private-use character); a reph drawn after its consonant by a
// glyph the map leaves out ("र्क"). Made with Lohit Devanagari, glyphs that
// the face's own characters reach standing for the writer's: the cluster
// reads as its span says, and its characters draw the PDF's glyphs in the
// PDF's order, the others drawing nothing.

TEST(PDFActualText, ClustersOfFewerGlyphsThanCharactersReadAsTheirSpansSay) {
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::optional<SystemFace> lohit = readSystemFace(kLohitDevanagari);
    ASSERT_TRUE(lohit);
    const std::vector<uint8_t> programBytes(lohit->program.begin(), lohit->program.end());
    const size_t lohitGlyphs = glyphCount(programBytes);
    ASSERT_GT(lohitGlyphs, 0u);
    const char32_t ka = U'\u0915', pa = U'\u092A', sign = U'\u093F', la = U'\u0932';
    // The sign's glyph reads as another cluster; pa's as the cluster "प्र",
    // which the face draws with its glyph and blanks; ka's as itself, la's
    // not at all.
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n3 beginbfchar\n<" +
                             lohit->code(sign) + "> <092B093F>\n<" + lohit->code(pa) + "> <092A094D0930>\n<" +
                             lohit->code(ka) + "> <0915>\nendbfchar\n";
    const struct {
        const char* name;
        const char* actualText;  // UTF-16BE hex
        std::u32string glyphs;   // the characters whose glyphs the span shows, in order
        const char* moves;       // TJ moves after the first glyph
        const char* reads;
    } cases[] = {
        {"sign i before an unmapped conjunct", "0915094D0930093F", {sign, la}, "", "\u0915\u094D\u0930\u093F"},
        {"reph after its consonant", "0930094D0915", {ka, la}, "300", "\u0930\u094D\u0915"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string span =
            "[" + lohit->shown(c.glyphs.substr(0, 1)) + " " + c.moves + " " + lohit->shown(c.glyphs.substr(1)) + "] TJ";
        const std::string pdf =
            dejaVuPagePDF(lohit->program, cmap,
                          "BT /F1 24 Tf 72 700 Td " + lohit->shown(std::u32string(1, pa)) +
                              " Tj /Span << /ActualText <FEFF" + c.actualText + "> >> BDC " + span + " EMC ET");
        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        // The glyphs that draw something, in order.
        const PageRunGlyphs read = pageRunGlyphs(*page, true, {}, [&](uint16_t g) { return g < lohitGlyphs; });
        ASSERT_TRUE(read.notEmbedded.empty()) << "runs in no embedded face: " << read.notEmbedded;
        const std::string& text = read.text;
        const std::vector<uint16_t>& drawn = read.drawn;
        const std::string& missing = read.missing;
        EXPECT_EQ(text, std::string("\u092A\u094D\u0930") + c.reads);
        std::vector<uint16_t> wanted{lohit->glyphs.at(pa)};
        for (const char32_t g : c.glyphs) wanted.push_back(lohit->glyphs.at(g));
        EXPECT_EQ(drawn, wanted);
        EXPECT_TRUE(missing.empty()) << missing;
    }
}

// A writer that shapes Devanagari draws the vowel sign i before its
// consonant and, with an anusvara over it, as one glyph its ToUnicode map
// gives no text (U+FFFD), the span saying what the cluster reads ("किं" in
// "किंवा"). One glyph left for two signs, the strings kept what they read
// as: "\uFFFDक", the anusvara lost. The span's text is read, and each
// character drawn with a glyph the PDF drew in its place: the consonant
// with the sign's glyph, drawn first, the sign with the consonant's, and
// the anusvara with a glyph of no ink and no advance, the blank the face
// draws a conjunct's other signs with ("ैं" is one glyph of the font).
TEST(PDFActualText, SignsOfOneGlyphWithoutTextReadAsTheSpanSays) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::optional<SystemFace> lohit = readSystemFace(kLohitDevanagari);
    ASSERT_TRUE(lohit);
    const auto glyphOf = [&](const char* name) -> std::optional<uint16_t> {
        const auto named = namedGlyph(lohit->program, name);
        return named ? std::optional<uint16_t>(named->glyph) : std::nullopt;
    };
    const auto iAnusvara = glyphOf("isigndeva_anusvaradeva"), ka = glyphOf("kadeva"),
               aiAnusvara = glyphOf("aisigndeva_anusvaradeva"), anusvara = glyphOf("anusvaradeva");
    ASSERT_TRUE(iAnusvara && ka && aiAnusvara && anusvara) << "Lohit Devanagari lacks the glyphs of ि with ं";
    const auto hex = [](uint16_t g) {
        char out[8];
        std::snprintf(out, sizeof out, "%04X", unsigned(g));
        return std::string(out);
    };
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n3 beginbfchar\n<" +
                             hex(*iAnusvara) + "> <FFFD>\n<" + hex(*ka) + "> <0915>\n<" + hex(*aiAnusvara) +
                             "> <09480902>\nendbfchar\n";
    const std::string contents = "BT /F1 24 Tf 72 700 Td /Span << /ActualText <FEFF0915093F0902> >> BDC [<" +
                                 hex(*iAnusvara) + "> -13 <" + hex(*ka) + ">] TJ EMC [<" + hex(*ka) + ">] TJ ET";
    const std::string pdf = dejaVuPagePDF(lohit->program, cmap, contents,
                                          "/W [" + std::to_string(*iAnusvara) + " [260] " + std::to_string(*ka) +
                                              " [731] " + std::to_string(*aiAnusvara) + " [0]]");
    testsupport::ScratchDir dir("i-anusvara");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.path() / "source.pdf";
    ASSERT_TRUE(base::writeFileAtomically(source, pdf));
    const auto page = importPage(source, 0);
    ASSERT_TRUE(page);
    std::string imported;
    for (const Annotation& a : page->annots)
        if (a.type == "text" && a.text) imported += *a.text;
    EXPECT_EQ(imported, "\u0915\u093F\u0902\u0915");

    const fs::path ours = dir.path() / "ours.pdf";
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const auto read = testsupport::runOnPath("pdftotext", {ours.string(), "-"});
    ASSERT_EQ(read.exitCode, 0);
    EXPECT_NE(read.out.find("\u0915\u093F\u0902\u0915"), std::string::npos) << read.out;

    std::map<std::string, std::map<char32_t, uint16_t>> glyphs;
    for (const auto& [id, bytes] : page->embeddedFonts)
        glyphs[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
    bool found = false;
    for (const Annotation& a : page->annots) {
        if (a.type != "text") continue;
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
            if (run.text.find("\u0915\u093F\u0902") == std::string::npos) continue;
            found = true;
            const auto face = run.embeddedFontId ? glyphs.find(*run.embeddedFontId) : glyphs.end();
            ASSERT_NE(face, glyphs.end());
            const auto& drawn = face->second;
            ASSERT_TRUE(drawn.count(U'\u0915') && drawn.count(U'\u093F') && drawn.count(U'\u0902'));
            EXPECT_EQ(drawn.at(U'\u0915'), *iAnusvara);
            EXPECT_EQ(drawn.at(U'\u093F'), *ka);
            EXPECT_NE(drawn.at(U'\u0902'), *anusvara);
            EXPECT_NE(drawn.at(U'\u0902'), *iAnusvara);
        }
    }
    EXPECT_TRUE(found);
}

// A shaping writer draws lam and alef as one glyph, which its ToUnicode map
// gives the presentation form of the ligature (U+FEFB, U+FEFC in a word),
// and says in a span that it reads "لا". The text held the form, which no
// search for the word finds. It reads as the span says, and the layout,
// joining the two letters again, draws the glyph the PDF drew, each letter
// of the word in the face of the PDF's font.
TEST(PDFActualText, ALamAlefLigatureReadsAsTheLettersOfItsSpan) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const char32_t isolated = U'\uFEFB', final = U'\uFEFC', kafInitial = U'\uFEDB';
    for (const char32_t c : {isolated, final, kafInitial})
        ASSERT_TRUE(dejaVu->glyphs.count(c)) << "DejaVu Sans lacks U+" << std::hex << unsigned(c);
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n3 beginbfchar\n<" +
                             dejaVu->code(isolated) + "> <FEFB>\n<" + dejaVu->code(final) + "> <FEFC>\n<" +
                             dejaVu->code(kafInitial) + "> <0643>\nendbfchar\n";
    const struct {
        const char* name;
        std::u32string ligature;  // the glyph the span shows
        std::u32string after;     // the glyphs shown after the span, left to right
        const char* reads;
    } cases[] = {
        {"a word of its own", {isolated}, {}, "\u0644\u0627"},
        {"the end of a word", {final}, {kafInitial}, "\u0643\u0644\u0627"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string contents = "BT /F1 24 Tf 72 700 Td /Span << /ActualText <FEFF06440627> >> BDC " +
                               dejaVu->shown(c.ligature) + " Tj EMC";
        if (!c.after.empty()) contents += " " + dejaVu->shown(c.after) + " Tj";
        contents += " ET";
        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(dejaVuPagePDF(dejaVu->program, cmap, contents)));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        const PageRunGlyphs read = pageRunGlyphs(*page, true);  // left to right
        ASSERT_TRUE(read.notEmbedded.empty()) << "runs in no embedded face: " << read.notEmbedded;
        const std::string& text = read.text;
        const std::vector<uint16_t>& drawn = read.drawn;
        const std::string& missing = read.missing;
        EXPECT_EQ(text, c.reads);
        std::vector<uint16_t> wanted{dejaVu->glyphs.at(c.ligature[0])};
        for (const char32_t g : c.after) wanted.push_back(dejaVu->glyphs.at(g));
        EXPECT_EQ(drawn, wanted);
        EXPECT_TRUE(missing.empty()) << missing;
    }
}

// A writer that sets every glyph at an advance of its own (cairo rounding to
// its device's pixels) draws a cluster such as "स्क्रि" with the glyph of
// the vowel sign i first, which its ToUnicode map gives no text (U+FFFD), then
// the half form of sa and the conjunct kra, the span saying what the cluster
// reads; or, for "स्ट्रि", the sign, the half sa and tta in an array, and the
// below-form of ra (no advance) moved under tta by Td and shown by Tj. The
// line is drawn in a face at the page's advances, which the reading of such
// spans left out: the strings kept what they read as, "\uFFFDस्क्र". The
// cluster reads as its span says, in the model and in pdftotext's reading of
// our export, and its characters draw the PDF's glyphs in the PDF's order.
TEST(PDFActualText, ClustersInAFaceAtSetAdvancesReadAsTheirSpansSay) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::optional<SystemFace> lohit = readSystemFace(kLohitDevanagari);
    ASSERT_TRUE(lohit);
    const auto sign = namedGlyph(lohit->program, "isigndeva.alt2"),
               halfSa = namedGlyph(lohit->program, "sadeva_viramadeva"),
               kra = namedGlyph(lohit->program, "kadeva_viramadeva_radeva"),
               tta = namedGlyph(lohit->program, "ttadeva"), ra = namedGlyph(lohit->program, "viramadeva_radeva"),
               ka = namedGlyph(lohit->program, "kadeva"),
               shcha = namedGlyph(lohit->program, "shadeva_viramadeva_cadeva"),
               anusvara = namedGlyph(lohit->program, "anusvaradeva"), ga = namedGlyph(lohit->program, "gadeva"),
               candra = namedGlyph(lohit->program, "ecandrasigndeva"), fullRa = namedGlyph(lohit->program, "radeva"),
               reph = namedGlyph(lohit->program, "radeva_viramadeva"), ya = namedGlyph(lohit->program, "yadeva"),
               aa = namedGlyph(lohit->program, "aasigndeva");
    ASSERT_TRUE(sign && halfSa && kra && tta && ra && ka && shcha && anusvara && ga && candra && fullRa && reph && ya &&
                aa)
        << "Lohit Devanagari lacks the glyphs of स्क्रि, स्ट्रिंग, श्चि or कॅरि";
    const auto hex = [](uint16_t g) {
        char out[8];
        std::snprintf(out, sizeof out, "%04X", unsigned(g));
        return std::string(out);
    };
    // The writer knows no text for the glyphs of the vowel sign i and of the
    // conjunct shcha (U+FFFD).
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n11 beginbfchar\n<" +
                             hex(sign->glyph) + "> <FFFD>\n<" + hex(halfSa->glyph) + "> <0938094D>\n<" +
                             hex(kra->glyph) + "> <0915094D0930>\n<" + hex(tta->glyph) + "> <091F>\n<" +
                             hex(ra->glyph) + "> <094D0930>\n<" + hex(ka->glyph) + "> <0915>\n<" + hex(shcha->glyph) +
                             "> <FFFD>\n<" + hex(anusvara->glyph) + "> <0902>\n<" + hex(ga->glyph) + "> <0917>\n<" +
                             hex(candra->glyph) + "> <0945>\n<" + hex(fullRa->glyph) + "> <0930>\nendbfchar\n";
    // The PDF's widths are the face's; the page moves each glyph on by less
    // (whole pixels), the same move wherever it shows the glyph.
    std::string widths = "/W [";
    for (const auto* g : {&*sign, &*halfSa, &*kra, &*tta, &*ka, &*shcha, &*ga, &*fullRa, &*ya, &*aa})
        widths += std::to_string(g->glyph) + " [" + std::to_string(g->advance) + "] ";
    for (const auto* g : {&*ra, &*anusvara, &*candra, &*reph}) widths += std::to_string(g->glyph) + " [0] ";
    widths += "]";
    const auto glyphHex = [&](const NamedGlyph& g) { return "<" + hex(g.glyph) + ">"; };
    const double size = 24;
    const auto advanceOf = [&](const NamedGlyph& g, double move) { return (g.advance - move) / 1000 * size; };
    const auto pt = [](double x) { return std::to_string(x); };
    const std::string skSpan = "/Span << /ActualText <FEFF0938094D0915094D0930093F> >> BDC [" + glyphHex(*sign) +
                               " -13 " + glyphHex(*halfSa) + " -35 " + glyphHex(*kra) + "] TJ EMC ";
    // After tta the pen is moved back onto it (from the line's start) for the
    // below-form of ra.
    const std::string stSpan = "/Span << /ActualText <FEFF0938094D091F094D0930093F> >> BDC [" + glyphHex(*sign) +
                               " -13 " + glyphHex(*halfSa) + " -35 " + glyphHex(*tta) + "] TJ ";
    const double stUnder = advanceOf(*sign, -13) + advanceOf(*halfSa, -35) + tta->advance / 1000 * size;
    // Letters between the clusters, each moved on by its set advance.
    std::string letters = "[<" + hex(ka->glyph) + ">";
    for (int n = 1; n < 5; ++n) letters += " 21 <" + hex(ka->glyph) + ">";
    letters += "] TJ ";
    const std::string kas = "ककककक";
    const double kaRun = 4 * advanceOf(*ka, 21) + ka->advance / 1000 * size;
    const struct {
        const char* name;
        std::string content;  // shown from where the letters before end
        double width;         // how far it takes the pen, in points
        std::string reads;
        std::vector<uint16_t> glyphs;  // drawn for the cluster, in their order
    } cases[] = {
        {"a conjunct after the half form",
         skSpan,
         advanceOf(*sign, -13) + advanceOf(*halfSa, -35) + kra->advance / 1000 * size,
         "स्क्रि",
         {sign->glyph, halfSa->glyph, kra->glyph}},
        {"a mark moved under the last letter",
         stSpan + pt(stUnder) + " 0 Td " + glyphHex(*ra) + " Tj EMC ",
         stUnder,
         "स्ट्रि",
         {sign->glyph, halfSa->glyph, tta->glyph, ra->glyph}},
        // Both glyphs of the cluster read as U+FFFD: every character of its
        // text has to be carried by one of the two or drawn as nothing.
        {"a sign and a conjunct both without text",
         "/Span << /ActualText <FEFF0936094D091A093F> >> BDC [" + glyphHex(*sign) + " -13 " + glyphHex(*shcha) +
             "] TJ EMC ",
         advanceOf(*sign, -13) + shcha->advance / 1000 * size,
         "श्चि",
         {sign->glyph, shcha->glyph}},
        // The below-form of ra is moved under tta by Td, a hair lower and
        // back from tta's end as the writer's shaping offsets it (0.077 em),
        // and the word goes on after the span from where tta ends, moved back
        // by Td, with the anusvara (no advance) and ga.
        {"a word going on past a mark moved under its letter",
         stSpan + pt(stUnder - 1.85) + " -1.85 Td " + glyphHex(*ra) + " Tj EMC 1.85 1.85 Td [" + glyphHex(*anusvara) +
             " " + glyphHex(*ga) + "] TJ ",
         stUnder + ga->advance / 1000 * size,
         "स्ट्रिंग",
         {sign->glyph, halfSa->glyph, tta->glyph, ra->glyph, anusvara->glyph, ga->glyph}},
        // A sign set back over ka, then a span whose sign i the page moves on
        // to where ka ends.
        {"a sign set back before a span",
         "[" + glyphHex(*ka) + " 276 " + glyphHex(*candra) +
             "] TJ /Span << /ActualText <FEFF0930093F> >> BDC [() -272 " + glyphHex(*sign) + " -13 " +
             glyphHex(*fullRa) + "] TJ EMC ",
         advanceOf(*ka, 276) + 0.272 * size + advanceOf(*sign, -13) + fullRa->advance / 1000 * size,
         "कॅरि",
         {candra->glyph, sign->glyph, fullRa->glyph}},
        // A plain ra, then a span whose reph (no advance, no text) the page
        // draws after the letters it stands over.
        {"a reph drawn after its letters",
         "[" + glyphHex(*fullRa) + " 21 " + glyphHex(*ka) +
             "] TJ /Span << /ActualText <FEFF0930094D092F093E> >> BDC [() -22 " + glyphHex(*ya) + " 36 " +
             glyphHex(*aa) + " -13 " + glyphHex(*reph) + "] TJ EMC ",
         advanceOf(*fullRa, 21) + ka->advance / 1000 * size + 0.022 * size + advanceOf(*ya, 36) + advanceOf(*aa, -13),
         "रकर्या",
         {ya->glyph, aa->glyph, reph->glyph}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = "BT /F1 24 Tf 1 0 0 1 72 700 Tm ";
        std::string reads;
        double x = 72;
        for (int n = 0; n < 4; ++n) {
            content += letters;
            x += kaRun;
            reads += kas;
            content += "1 0 0 1 " + pt(x) + " 700 Tm " + c.content;
            x += c.width;
            content += "1 0 0 1 " + pt(x) + " 700 Tm ";
            reads += c.reads;
        }
        content += letters + "ET";
        reads += kas;
        const std::string pdf = dejaVuPagePDF(lohit->program, cmap, content, widths);
        testsupport::ScratchDir dir("set-advance-spans");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.path() / "source.pdf";
        ASSERT_TRUE(base::writeFileAtomically(source, pdf));
        const auto page = importPage(source, 0);
        ASSERT_TRUE(page);
        std::string imported;
        for (const Annotation& a : page->annots)
            if (a.type == "text" && a.text) imported += *a.text;
        EXPECT_EQ(imported, reads);

        const fs::path ours = dir.path() / "ours.pdf";
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const auto read = testsupport::runOnPath("pdftotext", {ours.string(), "-"});
        ASSERT_EQ(read.exitCode, 0);
        EXPECT_EQ(occurrences(read.out, c.reads), 4u) << read.out;
        EXPECT_EQ(read.out.find("\uFFFD"), std::string::npos) << read.out;

        // The glyphs the span's characters draw, in the order the runs draw them.
        std::map<std::string, std::map<char32_t, uint16_t>> faces;
        for (const auto& [id, bytes] : page->embeddedFonts) {
            faces[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
            for (auto& [ch, glyph] : faces[id]) glyph = drawnGlyph(bytes, glyph);
        }
        const std::set<uint16_t> tracked(c.glyphs.begin(), c.glyphs.end());
        std::vector<uint16_t> drawn;
        for (const Annotation& a : page->annots) {
            if (a.type != "text" || !a.text) continue;
            for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
                const auto face = run.embeddedFontId ? faces.find(*run.embeddedFontId) : faces.end();
                ASSERT_NE(face, faces.end()) << "a run of " << *a.text << " is not in an embedded face";
                for (size_t i = 0; i < run.text.size();) {
                    const auto g = face->second.find(base::decodeUtf8(run.text, i));
                    if (g != face->second.end() && tracked.count(g->second)) drawn.push_back(g->second);
                }
            }
        }
        std::vector<uint16_t> wanted;
        for (int n = 0; n < 4; ++n) wanted.insert(wanted.end(), c.glyphs.begin(), c.glyphs.end());
        EXPECT_EQ(drawn, wanted);
    }
}

// cairo writes a line of Devanagari shaped by pango with every cluster it
// draws with glyphs of its own (a conjunct, the vowel sign i before its
// consonant, a reph after the letters it stands over) in a span that says
// what it reads as. Each such text object is drawn in a copy of the face
// that reaches the PDF's glyphs; a face got at most eight copies for
// objects of spans, so on a line of more clusters than that the rest were
// drawn by the face's own glyphs (the reph of "र्या" as a full ra at its
// advance), and every word after them drifted (ink 0.44 of poppler's where
// MuPDF's is 0.78). Every cluster is drawn as the page draws it, and the
// words read as they were written.
TEST(PDFActualText, ALineOfManyClustersWrittenByCairoIsDrawnAsThePageDrawsIt) {
    ORV_REQUIRE_PROGRAM("pango-view");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::string lines =
        "किताब दिल्ली प्रिय शिक्षा स्थिति निश्चित क्रिया प्रतिक्रिया विद्यार्थी\n"
        "कार्य पर्याप्त धर्म वर्ष सर्दी निर्णय अर्थ सूर्य मूर्ति कीर्ति शर्मा";
    testsupport::ScratchDir dir("cairo-clusters");
    ASSERT_TRUE(dir.ok());
    const fs::path text = dir.path() / "lines.txt", source = dir.path() / "source.pdf", ours = dir.path() / "ours.pdf";
    ASSERT_TRUE(base::writeFileAtomically(text, lines + "\n"));
    const auto made = testsupport::runOnPath(
        "pango-view",
        {"--no-display", "--output=" + source.string(), "--font=Lohit Devanagari 11", "--margin=40", text.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;

    const auto read = testsupport::runOnPath("pdftotext", {ours.string(), "-"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find(lines), std::string::npos) << read.out;

    // Our export draws the page from its sheet's top-left corner, at its own size.
    std::string why;
    const auto drawings = testsupport::drawnByReadersAt288Dpi(source, ours, dir.path(), &why);
    ASSERT_TRUE(drawings) << why;
    const testsupport::RgbPicture *a = &drawings->ours, *m = &drawings->mupdf, *p = &drawings->poppler;
    size_t inked = 0;
    const double readers = testsupport::inkIoUAt72Dpi(*m, *p, 4, &inked);
    EXPECT_GT(inked, 500u);
    EXPECT_GT(readers, 0.7);
    EXPECT_GE(testsupport::inkIoUAt72Dpi(*a, *p, 4), readers - 0.05);
}

namespace {

// padauk.ttf: Padauk cut down as a word processor hands its subsets on: the
// glyphs a chart row shows, one Macintosh table from the codes its strings
// use to their glyphs, no glyph names and no shaping tables. Prints its
// number of glyphs, then each code with its width in thousandths of an em
// and its glyph.
const char* kPadaukSubsetScript = R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools import subset
from fontTools.ttLib.tables._c_m_a_p import cmap_format_0
source, out = sys.argv[1], sys.argv[2]
codes = {0x01: "u1000", 0x02: "u1001", 0x03: "u1002", 0x04: "space", 0x05: "u1003", 0x06: "u1004",
         0x07: "u101B", 0x08: "circledash", 0x09: "u1037", 0x0A: "u103B_u103D", 0x40: "u1004.kinzi"}
font = TTFont(source)
options = subset.Options()
options.layout_features = []
options.drop_tables += ["GSUB", "GPOS", "GDEF", "Silf", "Glat", "Gloc", "Feat", "Sill", "kern"]
options.glyph_names = False
options.notdef_outline = True
cutter = subset.Subsetter(options)
cutter.populate(glyphs=list(codes.values()))
cutter.subset(font)
table = cmap_format_0(0)
table.platformID, table.platEncID, table.language = 1, 0, 0
table.cmap = dict(codes)
font["cmap"].tables = [table]
font["post"].formatType = 3.0
units = font["head"].unitsPerEm
font.save(out)
print(font["maxp"].numGlyphs)
for code, name in sorted(codes.items()):
    print(code, round(font["hmtx"][name][0] * 1000 / units), font.getGlyphID(name))
)PY";

}  // namespace

// A word processor writes Myanmar in simple TrueType subsets with a
// ToUnicode map that gives a cluster's whole text to its first glyph and
// leaves out glyphs it knows no text for, and says in a span what each
// cluster reads. A kinzi (a letter written with the asat and the virama) is
// one mark glyph over the consonant after it, or, in a chart, over a dotted
// circle whose map entry the writer took from the sign it first showed on
// it (U+1036). With three characters to two glyphs (or four to two, or
// three to one) the span's text was not placed: the strings kept what they
// read as, "ံ" and a glyph without text, and pdftotext read the export's row
// without its kinzi. The span's letter takes the mark and its two signs draw
// nothing; the circle or consonant is drawn beside them with its own glyph,
// and the row reads from the export as pdftotext reads the source.
TEST(PDFActualText, AKinziOfOneMarkReadsAsItsSpanSays) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    const fs::path padauk = unpackedCache() / "usr/share/fonts/truetype/padauk/Padauk-Regular.ttf";
    ORV_REQUIRE(fs::exists(padauk), padauk.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    testsupport::ScratchDir dir("kinzi");
    ASSERT_TRUE(dir.ok());
    const fs::path subsetFile = dir.path() / "padauk.ttf";
    const auto made =
        fonttest::runPython(dir, "padauk.py", kPadaukSubsetScript, {padauk.string(), subsetFile.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::map<int, std::pair<int, uint16_t>> ofCode;  // code → (width, glyph)
    size_t subsetGlyphs = 0;
    {
        std::istringstream in(made.output);
        in >> subsetGlyphs;
        for (int code, width, glyph; in >> code >> width >> glyph;) ofCode[code] = {width, uint16_t(glyph)};
    }
    ASSERT_EQ(ofCode.size(), 11u) << made.output;
    const std::optional<std::string> program = base::readFile(subsetFile);
    ASSERT_TRUE(program);
    std::string widths;
    for (int code = 0; code <= 0x40; ++code)
        widths += std::to_string(ofCode.count(code) ? ofCode[code].first : 0) + " ";
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n8 beginbfchar\n<01> <1000>\n<02> <1001>\n"
        "<03> <1002>\n<04> <0020>\n<05> <1003>\n<06> <1004>\n<07> <101B1037>\n<08> <1036>\nendbfchar\nendcmap\n"
        "CMapName currentdict /CMap defineresource pop\nend\nend\n";
    const std::string row = "\u101B\u1037 \u1000 \u1001 \u1002 \u1003 \u1004 \u1000 \u1001 ";
    // The medials ya and wa shown on the circle as one glyph the map leaves
    // out, in a span of their own: the circle then draws the medial ya.
    const std::string medials = "/Span << /ActualText <FEFF103B103D> >> BDC [<08> 162 <0A>] TJ EMC [<04>] TJ ";
    const struct {
        const char* name;
        std::string before;      // what the row shows before the span
        const char* actualText;  // UTF-16BE hex
        const char* shown;       // the span's TJ array
        std::vector<int> codes;  // the codes it shows
        const char* reads;
    } cases[] = {
        {"on a dotted circle, set back over it",
         "",
         "105A103A1039",
         "<08> 221 <40>",
         {0x08, 0x40},
         "\u105A\u103A\u1039"},
        {"on a dotted circle, moved on from it",
         "",
         "105A103A1039",
         "<08> -71 <40>",
         {0x08, 0x40},
         "\u105A\u103A\u1039"},
        {"on a dotted circle that draws a medial before it",
         medials,
         "105A103A1039",
         "<08> -71 <40>",
         {0x08, 0x40},
         "\u103B\u103D \u105A\u103A\u1039"},
        {"over the consonant after it",
         "",
         "1004103A10391002",
         "<03> 400 <40>",
         {0x03, 0x40},
         "\u1004\u103A\u1039\u1002"},
        {"alone", "", "105A103A1039", "<40>", {0x40}, "\u105A\u103A\u1039"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string contents =
            "BT 72 700 Td /F1 14 Tf /Span << /ActualText <FEFF101B1037> >> BDC [<07> 217 <09>] TJ EMC\n"
            "[<04> -1 <01> 4 <04> -1 <02> -2 <04> 5 <03> -2 <04> -1 <05> 4 <04> -1 <06> -1 <04> -1 <01> 4 <04> -1 "
            "<02> -2 <04>] TJ\n" +
            c.before + "/Span << /ActualText <FEFF" + c.actualText + "> >> BDC [" + c.shown + "] TJ EMC ET\n";
        testsupport::PDFFixtureBuilder b;
        const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
        const int64_t file = b.next(), toUnicode = b.next(), font = b.next();
        const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
        writeOneFontPage(b, catalog, pages, page, font, stream, "0 0 400 760");
        b.stream(stream, "", contents);
        b.stream(file, " /Length1 " + std::to_string(program->size()), *program);
        b.stream(toUnicode, "", cmap);
        b.object(font,
                 "<< /Type /Font /Subtype /TrueType /BaseFont /DAAAAA+Padauk-Regular /FirstChar 0 /LastChar 64 "
                 "/Widths [" +
                     widths + "] /ToUnicode " + ref(toUnicode) +
                     " /FontDescriptor << /Type /FontDescriptor /FontName /DAAAAA+Padauk-Regular /Flags 4 "
                     "/FontBBox [-1129 -585 2057 933] /ItalicAngle 0 /Ascent 986 /Descent -488 /CapHeight 932 "
                     "/StemV 80 /FontFile2 " +
                     ref(file) + " >> >>");
        b.trailerEntries("/Root " + ref(catalog));
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const fs::path source = dir.path() / "source.pdf", ours = dir.path() / "ours.pdf";
        ASSERT_TRUE(base::writeFileAtomically(source, b.bytes()));

        const auto imported = importPage(source, 0);
        ASSERT_TRUE(imported);
        // The glyphs of the subset the runs draw, and what they read as
        // (the characters that stand for glyphs without text aside).
        const PageRunGlyphs read = pageRunGlyphs(*imported, true, {}, [&](uint16_t g) { return g < subsetGlyphs; });
        ASSERT_TRUE(read.notEmbedded.empty()) << "runs in no embedded face: " << read.notEmbedded;
        EXPECT_TRUE(read.missing.empty()) << read.missing;
        std::string text;
        for (size_t i = 0; i < read.text.size();) {
            const size_t at = i;
            if (!EmbeddedFontImport::isGlyphWithoutText(base::decodeUtf8(read.text, i)))
                text += read.text.substr(at, i - at);
        }
        EXPECT_EQ(text, row + c.reads);
        // The span's glyphs end what is drawn, in the PDF's order (a glyph
        // made of one other, as the circle is, counted as that one).
        std::vector<uint16_t> wanted;
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(program->data()), program->size());
        for (const int code : c.codes) wanted.push_back(drawnGlyph(bytes, ofCode.at(code).second));
        ASSERT_GE(read.drawn.size(), wanted.size());
        EXPECT_EQ(std::vector<uint16_t>(read.drawn.end() - std::ptrdiff_t(wanted.size()), read.drawn.end()), wanted);

        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const auto theirs = testsupport::runOnPath("pdftotext", {"-enc", "UTF-8", source.string(), "-"});
        const auto mine = testsupport::runOnPath("pdftotext", {"-enc", "UTF-8", ours.string(), "-"});
        ASSERT_EQ(theirs.exitCode, 0);
        ASSERT_EQ(mine.exitCode, 0);
        EXPECT_EQ(base::trimWhiteSpaceAndNewlines(theirs.out), row + c.reads) << "pdftotext reads the source otherwise";
        EXPECT_EQ(base::trimWhiteSpaceAndNewlines(mine.out), base::trimWhiteSpaceAndNewlines(theirs.out));
    }
}

// Padauk's feature list charts rows of letters a space apart, each row
// ending in the Mon kinzi drawn on a dotted circle (one row sets the mark
// back over the circle, the other moves it on), and elsewhere medials shown
// on the same circle. Before, each kinzi read as "ံ" and a glyph without
// text, and pdftotext read its rows of the export as letters glued into
// words; with the kinzi placed, a face copy that drew the circle both for a
// medial and beside a kinzi gave the kinzi's circle the medial's text
// ("ျၚ်္"). Every Myanmar word pdftotext reads on the page reads from the
// export too, as often.
TEST(PDFActualText, EveryWordOfAChartOfKinzisReadsFromTheExport) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path features = unpackedCache() / "usr/share/doc/fonts-sil-padauk/documentation/Padauk-features.pdf";
    ORV_REQUIRE(fs::exists(features), features.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::optional<PageTexts> page = pageTexts(features, 2);
    ASSERT_TRUE(page);
    const auto myanmarWords = [](const std::string& text) {
        std::map<std::string, size_t> words;
        std::istringstream in(text);
        // Words as the measure counts them: those holding a letter or a
        // digit, here one of Myanmar.
        for (std::string w; in >> w;)
            for (const auto& [c, n] : myanmarCounts(w))
                if (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_N_MASK)) {
                    ++words[w];
                    break;
                }
        return words;
    };
    const auto theirs = myanmarWords(page->theirs), mine = myanmarWords(page->exported);
    const auto kinzi = theirs.find("\u105A\u103A\u1039");
    ASSERT_TRUE(kinzi != theirs.end() && kinzi->second == 2u) << "pdftotext reads the source otherwise";
    size_t words = 0;
    std::string missing;
    for (const auto& [word, n] : theirs) {
        words += n;
        const auto it = mine.find(word);
        const size_t have = it == mine.end() ? 0 : it->second;
        if (have < n) missing += word + " x" + std::to_string(n - have) + "  ";
    }
    EXPECT_GE(words, 40u) << words << " words";
    EXPECT_EQ(missing, "");
}

namespace {

// The words of a reading (tokens between white space), with their repeats.
std::map<std::string, size_t> wordsOf(const std::string& text) {
    std::map<std::string, size_t> words;
    std::string word;
    for (const char c : text + " ") {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
            if (!word.empty()) ++words[word];
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    return words;
}

// The share of the first reading's words the second reads too.
double shareReadBy(const std::map<std::string, size_t>& first, const std::map<std::string, size_t>& second) {
    size_t total = 0, found = 0;
    for (const auto& [word, n] : first) {
        total += n;
        const auto there = second.find(word);
        found += there == second.end() ? 0 : std::min(n, there->second);
    }
    return total ? double(found) / double(total) : 0;
}

}  // namespace

// The face copies that draw the type sample's clusters draw one glyph for
// two characters (a medial and the sign after it) and one character with
// glyphs another run drew for others. Our export must say what each run
// reads as in a way both readers follow: poppler reads replacement-text
// spans, MuPDF only the fonts' maps. Before, MuPDF and poppler agreed on
// 0.66 and 0.67 of the words of our export of page 3.
TEST(PDFActualText, BothReadersReadTheExportOfClustersAlike) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const testsupport::ScratchDir dir("bothreaders");
    ASSERT_TRUE(dir.ok());
    const std::string ours = (dir / "ours.pdf").string();
    const auto converted =
        testsupport::run(testsupport::toolPath("orv-convert"), {typeSample().string(), ours, "--layout", "3"});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const auto poppler = testsupport::run(*testsupport::findProgram("pdftotext"), {"-enc", "UTF-8", ours, "-"});
    ASSERT_EQ(poppler.exitCode, 0) << poppler.err;
    const auto mupdf =
        testsupport::run(*testsupport::findProgram("mutool"), {"draw", "-q", "-F", "txt", "-o", "-", ours});
    ASSERT_EQ(mupdf.exitCode, 0) << mupdf.err;
    const auto byPoppler = wordsOf(poppler.out), byMupdf = wordsOf(mupdf.out);
    size_t words = 0;
    for (const auto& entry : byPoppler) words += entry.second;
    ASSERT_GT(words, 150u) << poppler.out;
    EXPECT_GE(shareReadBy(byPoppler, byMupdf), 0.9) << "poppler:\n" << poppler.out << "\nMuPDF:\n" << mupdf.out;
    EXPECT_GE(shareReadBy(byMupdf, byPoppler), 0.9);
    // What poppler reads of the export is what it read before: the spans
    // said it, the fonts' maps say it now.
    const auto source = testsupport::run(*testsupport::findProgram("pdftotext"),
                                         {"-f", "3", "-l", "3", "-enc", "UTF-8", typeSample().string(), "-"});
    ASSERT_EQ(source.exitCode, 0) << source.err;
    EXPECT_GE(shareReadBy(wordsOf(source.out), byPoppler), 0.46);
}

// Ghostscript re-writes Myanmar in subsets whose map reads the vowel signs
// as punctuation ("!" for the sign u) and sets each sign of no advance back
// under its consonant by a move of the TJ array, then on again to where the
// consonant ends: [<la> 125 <u> -122.7 <ta>]. The sign was an object of its
// own where the page sets it, drawn in a copy that moved it back again (2.5
// pt at 20 pt too far left), and the consonant after it went on from there
// as the layout draws the sign, with no advance: 2.5 pt early, and every
// letter after it on the line with it. Made with a Padauk face of
// the type sample and the moves Ghostscript writes (one array a line, and
// one for each piece): the consonant after the sign stands where the page
// sets it, and the sign's ink too, drawn moved back in a copy of the face.
// Ghostscript also shows the sign by a string of its own, set back from
// where the consonant's string ends by where it places it ([<la>]TJ, then
// (u)Tj or [(u)]TJ a little to the left): the line is drawn from the
// consonant's end, so the sign stood there, 2.5 pt right of its place.
// So does a second sign shown by a string of its own after the first (the
// first left no letter's end to set it back from), and a sign shown under a
// CTM of its own (q, a move by cm, Q around it) or raised by a rise: the ta
// after each stood 2.45 pt early, where the sign is set (and the raised
// sign, in ta's line, lost its rise).
TEST(PDFActualText, ASignAnArraySetsBackUnderItsConsonantLeavesTheNextLetterInPlace) {
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto sample = importPage(typeSample(), 2);
    ASSERT_TRUE(sample);
    // A face of the sample that draws la, ta, the sign u and a second sign,
    // both of no advance.
    std::string program;
    std::map<char32_t, uint16_t> glyphs;
    char32_t second = 0;
    for (const auto& [id, bytes] : sample->embeddedFonts) {
        const auto cmap = EmbeddedFontImport::unicodeGlyphs(bytes);
        const std::string candidate(bytes.begin(), bytes.end());
        if (!cmap || !cmap->count(U'\u101C') || !cmap->count(U'\u1010') || !cmap->count(U'\u102F')) continue;
        if (thousandthsOf(candidate, cmap->at(U'\u102F')).value_or(-1) != 0) continue;
        for (const char32_t c : {U'\u1036', U'\u1037', U'\u102D', U'\u1032'})
            if (cmap->count(c) && thousandthsOf(candidate, cmap->at(c)).value_or(-1) == 0) {
                second = c;
                break;
            }
        if (!second) continue;
        program = candidate;
        glyphs = *cmap;
        break;
    }
    ASSERT_FALSE(program.empty()) << "no face of the type sample draws la, ta and two signs of no advance";
    const uint16_t la = glyphs.at(U'\u101C'), ta = glyphs.at(U'\u1010'), u = glyphs.at(U'\u102F'),
                   v = glyphs.at(second);
    const auto hex = [](uint16_t g) {
        char out[8];
        std::snprintf(out, sizeof out, "%04X", unsigned(g));
        return std::string(out);
    };
    // As Ghostscript's maps read the signs: "!" and "\u00C2".
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n4 beginbfchar\n<" + hex(la) +
                             "> <101C>\n<" + hex(ta) + "> <1010>\n<" + hex(u) + "> <0021>\n<" + hex(v) +
                             "> <00C2>\nendbfchar\n";
    const double laWidth = *thousandthsOf(program, la), taWidth = *thousandthsOf(program, ta);
    const std::string widths = "/W [" + std::to_string(la) + " [" + std::to_string(int(laWidth)) + "] " +
                               std::to_string(ta) + " [" + std::to_string(int(taWidth)) + "] " + std::to_string(u) +
                               " [0] " + std::to_string(v) + " [0]]";
    const double size = 20, x0 = 72;
    enum class Shown { OneArray, ArrayAPiece, SignApartByTj, SignApartByTJ };
    struct Case {
        const char* name;
        Shown shown;  // one array; an array for la with its sign, then ta; or one for each letter
        bool twoSigns = false;    // a second sign stacked on the first
        bool anotherCTM = false;  // the signs shown apart under a CTM of their own
        double rise = 0;          // the signs shown apart raised by this
    };
    for (const Case& c : {
             Case{"one array", Shown::OneArray},
             Case{"an array a piece", Shown::ArrayAPiece},
             Case{"the sign by Tj of its own", Shown::SignApartByTj},
             Case{"the sign by an array of its own", Shown::SignApartByTJ},
             Case{"two signs, each by Tj of its own", Shown::SignApartByTj, true},
             Case{"two signs, each by an array of its own", Shown::SignApartByTJ, true},
             Case{"the sign by Tj under another CTM", Shown::SignApartByTj, false, true},
             Case{"the sign by an array under another CTM", Shown::SignApartByTJ, false, true},
             Case{"the sign by Tj at a rise", Shown::SignApartByTj, false, false, 1.5},
         }) {
        SCOPED_TRACE(c.name);
        // Three words of la, the sign u under it (and the second sign on it),
        // and ta, a space apart.
        std::ostringstream content;
        content << "BT /F1 " << size << " Tf";
        std::vector<double> taAt, signAt;
        double x = x0;
        for (int word = 0; word < 3; ++word) {
            const double laEnd = x + laWidth * size / 1000;
            const double sign = laEnd - 125 * size / 1000;
            signAt.push_back(sign);
            if (c.twoSigns) signAt.push_back(sign);
            taAt.push_back(sign + 122.7 * size / 1000);
            const std::string signs = "<" + hex(u) + (c.twoSigns ? hex(v) : "") + ">";
            content << " 1 0 0 1 " << x << " 700 Tm [<" << hex(la) << ">";
            if (c.shown == Shown::SignApartByTj || c.shown == Shown::SignApartByTJ) {
                content << "]TJ";
                // The signs are shown under a CTM moved 30 pt right, from a
                // text position as far left: on the page they stand where
                // they would without it.
                const double shift = c.anotherCTM ? 30 : 0;
                if (shift != 0) content << " ET q 1 0 0 1 " << shift << " 0 cm BT /F1 " << size << " Tf";
                if (c.rise != 0) content << " " << c.rise << " Ts";
                content << " 1 0 0 1 " << sign - shift << " 700 Tm ";
                const auto show = [&](const std::string& code) {
                    if (c.shown == Shown::SignApartByTj)
                        content << "<" << code << ">Tj ";
                    else
                        content << "[<" << code << ">]TJ ";
                };
                show(hex(u));
                if (c.twoSigns) show(hex(v));
                if (shift != 0) content << "ET Q BT /F1 " << size << " Tf";
                if (c.rise != 0) content << " 0 Ts";
                content << " 1 0 0 1 " << taAt.back() << " 700 Tm [<" << hex(ta) << ">]TJ";
            } else if (c.shown == Shown::ArrayAPiece) {
                content << " 125 " << signs << " -122.7]TJ 1 0 0 1 " << taAt.back() << " 700 Tm [<" << hex(ta)
                        << ">]TJ";
            } else {
                content << " 125 " << signs << " -122.7 <" << hex(ta) << ">]TJ";
            }
            x = taAt.back() + taWidth * size / 1000 + 0.5 * size;
        }
        content << " ET";
        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(dejaVuPagePDF(program, cmap, content.str(), widths)));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        registerPageFaces(*page);
        std::vector<double> taDrawn, signDrawn;
        for (const Annotation& a : page->annots) {
            if (a.type != "text" || !a.text) continue;
            const auto places = drawnPlaces(a);
            // The face each character is drawn in, in the same order.
            std::vector<std::string> faces;
            for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal)
                for (size_t i = 0; i < run.text.size();) {
                    base::decodeUtf8(run.text, i);
                    faces.push_back(run.embeddedFontId.value_or(""));
                }
            ASSERT_EQ(faces.size(), places.size());
            for (size_t k = 0; k < places.size(); ++k) {
                const auto [ch, at] = places[k];
                if (ch == U'\u1010') taDrawn.push_back(at);
                if (ch != U'!' && ch != U'\u00C2') continue;
                // Raised as the page raises it (the page is 792 pt tall, the baseline at 700).
                EXPECT_NEAR(a.baselineY.value_or(0), 792 - 700 - c.rise, 0.3) << "the sign's baseline";
                // The sign's ink: where it is drawn, moved as its copy of the face moves it.
                double moved = 0;
                if (const auto face = page->embeddedFonts.find(faces[k]); face != page->embeddedFonts.end())
                    if (const auto cm = EmbeddedFontImport::unicodeGlyphs(face->second); cm && cm->count(ch))
                        if (const auto copy = movedCopy(face->second, cm->at(ch)); copy && copy->unitsPerEm > 0)
                            moved = double(copy->dx) / copy->unitsPerEm * size;
                signDrawn.push_back(at + moved);
            }
        }
        ASSERT_EQ(taDrawn.size(), taAt.size());
        ASSERT_EQ(signDrawn.size(), signAt.size());
        std::sort(taDrawn.begin(), taDrawn.end());
        std::sort(signDrawn.begin(), signDrawn.end());
        for (size_t k = 0; k < taAt.size(); ++k) EXPECT_NEAR(taDrawn[k], taAt[k], 0.3) << "ta of word " << k;
        for (size_t k = 0; k < signAt.size(); ++k) EXPECT_NEAR(signDrawn[k], signAt[k], 0.3) << "sign " << k;
    }
}
