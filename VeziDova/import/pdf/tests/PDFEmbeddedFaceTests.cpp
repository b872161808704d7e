// ctest-labels: pdfimport
// Text of real PDFs whose fonts are embedded comes in drawable in those
// fonts: every character of a text object that names an embedded face has a
// glyph in that face's `cmap` (CID-keyed TrueType and CFF subsets included,
// whose own tables reach no glyph by character), and the glyph is the one
// the PDF drew. Regular cuts of TeX fonts whose descriptors claim a heavy
// stem come in regular.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/Bidi.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"

namespace fs = std::filesystem;

namespace {

fs::path manual() { return unpackedCache() / "usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf"; }
fs::path refcard() { return unpackedCache() / "usr/share/doc/debian-refcard/refcard-en-a4.pdf"; }
fs::path tikzManual() { return unpackedCache() / "usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf"; }

// The URW faces metric-compatible with the standard PDF fonts.
const std::string kURW = "/usr/share/fonts/opentype/urw-base35/";

std::span<const uint8_t> byteSpan(const std::string& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

std::shared_ptr<OrvPDFDocument> openDocument(const fs::path& path) {
    const std::optional<std::string> bytes = base::readFile(path);
    if (!bytes) return nullptr;
    return OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
}

std::optional<OrvPDFPageResult> importPage(const fs::path& path, size_t index) {
    auto doc = openDocument(path);
    if (!doc) return std::nullopt;
    return OrvPDFImport::convertPageTask(*doc, index, {});
}

// How many glyphs of the page's text objects, laid out in the faces the
// import gave them, are drawn with each glyph of those faces.
std::map<uint16_t, size_t> drawnGlyphCounts(const OrvPDFPageResult& page) {
    const auto resolver = AnnotFontResolver::shared();
    std::map<std::string, std::map<char32_t, uint16_t>> glyphs;
    for (const auto& [id, bytes] : page.embeddedFonts) {
        resolver->registerEmbeddedFont(id, std::span<const uint8_t>(bytes));
        glyphs[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
    }
    std::map<uint16_t, size_t> counts;
    for (const Annotation& a : page.annots) {
        if (a.type != "text" || !a.text) continue;
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
            const auto face = run.embeddedFontId ? glyphs.find(*run.embeddedFontId) : glyphs.end();
            if (face == glyphs.end()) continue;
            for (size_t i = 0; i < run.text.size();) {
                const char32_t c = base::decodeUtf8(run.text, i);
                if (const auto g = face->second.find(c); g != face->second.end() && !base::isWhiteSpaceOrNewline(c))
                    ++counts[g->second];
            }
        }
    }
    return counts;
}

// The glyphs of the two-byte codes (glyph ids under Identity-H) the page's
// content shows in the font named `font`, counted.
std::map<uint16_t, size_t> shownGlyphCounts(const OrvPDFDocument& doc, size_t index, const std::string& font) {
    const PDFBytes content = doc.doc().pageContents(doc.pages().at(index));
    const std::string text(reinterpret_cast<const char*>(content.data()), content.size());
    std::map<uint16_t, size_t> counts;
    bool inFont = false;
    static const std::regex token(R"(/([A-Za-z0-9]+)\s+[-\d.]+\s+Tf|<([0-9a-fA-F]*)>)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it) {
        if ((*it)[1].matched) {
            inFont = (*it)[1].str() == font;
            continue;
        }
        const std::string hex = (*it)[2].str();
        for (size_t i = 0; inFont && i + 4 <= hex.size(); i += 4) ++counts[uint16_t(std::stoul(hex.substr(i, 4), nullptr, 16))];
    }
    return counts;
}

// The glyphs the page's text objects holding `word` are drawn with, laid
// out in the faces the import gave them: one list per object, left to
// right; 0 for a character its face does not reach.
std::vector<std::vector<uint16_t>> drawnGlyphLines(const OrvPDFPageResult& page, const std::string& word) {
    const auto resolver = AnnotFontResolver::shared();
    std::map<std::string, std::map<char32_t, uint16_t>> glyphs;
    for (const auto& [id, bytes] : page.embeddedFonts) {
        resolver->registerEmbeddedFont(id, std::span<const uint8_t>(bytes));
        glyphs[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
    }
    std::vector<std::vector<uint16_t>> lines;
    for (const Annotation& a : page.annots) {
        if (a.type != "text" || !a.text || a.text->find(word) == std::string::npos) continue;
        const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
        std::vector<const TextLayout::Run*> runs;
        for (const TextLayout::Run& run : laid.runsLocal) runs.push_back(&run);
        std::sort(runs.begin(), runs.end(), [](const auto* x, const auto* y) { return x->lx < y->lx; });
        std::vector<uint16_t>& drawn = lines.emplace_back();
        for (const TextLayout::Run* run : runs) {
            const auto face = run->embeddedFontId ? glyphs.find(*run->embeddedFontId) : glyphs.end();
            for (size_t i = 0; i < run->text.size();) {
                const char32_t c = base::decodeUtf8(run->text, i);
                uint16_t glyph = 0;
                if (face != glyphs.end())
                    if (const auto g = face->second.find(c); g != face->second.end()) glyph = g->second;
                drawn.push_back(glyph);
            }
        }
    }
    return lines;
}

struct Coverage {
    size_t characters = 0;
    size_t drawn = 0;
    std::set<std::string> faces;
    std::string missing;  // the characters no glyph was found for
};

// How many non-blank characters of the page's face-naming text objects the
// page's faces reach by character.
Coverage faceCoverage(const OrvPDFPageResult& page) {
    Coverage c;
    std::map<std::string, std::map<char32_t, uint16_t>> glyphs;
    for (const auto& [id, bytes] : page.embeddedFonts)
        glyphs[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
    for (const Annotation& a : page.annots) {
        if (!a.embeddedFontId || !a.text) continue;
        c.faces.insert(*a.embeddedFontId);
        for (size_t i = 0; i < a.text->size();) {
            const char32_t u = base::decodeUtf8(*a.text, i);
            if (u == U' ' || u == U'\n') continue;
            ++c.characters;
            // A text object that joins runs of two fonts names the first;
            // the other run's characters are in the other face.
            const bool reached = std::any_of(glyphs.begin(), glyphs.end(), [&](const auto& face) {
                return face.second.count(u) != 0;
            });
            if (reached) {
                ++c.drawn;
            } else {
                base::appendUtf8(c.missing, u);
            }
        }
    }
    return c;
}

TEST(PDFEmbeddedFace, CIDKeyedSubsetsReachEveryCharacterOfTheirText) {
    ORV_REQUIRE(fs::exists(manual()), manual().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    // Page 1 sets its title in a CID-keyed CFF subset (LMSans10-Bold) and
    // its Japanese in a CID-keyed TrueType subset (IPAPGothic), both
    // Identity-H.
    const auto page = importPage(manual(), 0);
    ASSERT_TRUE(page);
    const Coverage c = faceCoverage(*page);
    ASSERT_GE(c.faces.size(), 2u);
    ASSERT_GT(c.characters, 20u);
    EXPECT_EQ(c.drawn, c.characters) << "no glyph for: " << c.missing;
}

// The card stacks a bold heading over regular lines, and regular text over
// lines of code in the monospaced face, into one paragraph, and sets the
// label of a code line in the regular face beside the code: each piece is
// drawn in the face the PDF set it in, not in the face of the paragraph's
// first line.
TEST(PDFEmbeddedFace, EveryPieceOfAParagraphIsDrawnInTheFaceOfItsFont) {
    ORV_REQUIRE(fs::exists(refcard()), refcard().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(refcard(), 0);
    ASSERT_TRUE(page);
    std::map<std::string, std::string> fontOfFace;
    for (const Annotation& a : page->annots)
        if (a.embeddedFontId && a.fontName) fontOfFace[*a.embeddedFontId] = *a.fontName;
    // A piece is what one face draws of a line: runs side by side in one
    // face (a word space set at the PDF's gap is a run of its own) are one.
    std::map<std::string, std::set<std::string>> fontsOfPiece;
    for (const Annotation& a : page->annots) {
        if (a.type != "text") continue;
        std::string piece, pieceFont;
        int64_t line = -1;
        const auto flush = [&] {
            if (!piece.empty()) fontsOfPiece[piece].insert(pieceFont);
            piece.clear();
        };
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
            const auto font = run.embeddedFontId ? fontOfFace.find(*run.embeddedFontId) : fontOfFace.end();
            const std::string name = font == fontOfFace.end() ? std::string("?") : font->second;
            if (run.line != line || name != pieceFont) flush();
            line = run.line;
            pieceFont = name;
            piece += run.text;
        }
        flush();
    }
    const struct {
        const char* piece;
        const char* font;
    } cases[] = {
        {"Dpkg", "DejaVuSerif Bold"},
        {"Query installed packages,", "DejaVuSerif"},
        {"format e.g.", "DejaVuSerif"},
        {"dpkg-query -W", "DejaVuSerif"},
        {"--showformat", "DejaVuSansMono"},
        {"${Installed-Size}\\n'", "DejaVuSansMono"},
        {"Write package selections to", "DejaVuSerif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        const auto it = fontsOfPiece.find(c.piece);
        ASSERT_NE(it, fontsOfPiece.end());
        EXPECT_EQ(it->second, std::set<std::string>{c.font});
    }
}

// A face the pages of a document share is held once: each page that brought
// it and the text measurer it was registered with keep the one buffer (a
// long document brings the same faces on page after page). The card's
// columns are pages placed as forms, whose lines are drawn in copies of
// their faces at the advances each page's lines set, so its two pages share
// their bold face, not all three.
TEST(PDFEmbeddedFace, AFaceThePagesShareIsHeldInOneBuffer) {
    ORV_REQUIRE(fs::exists(refcard()), refcard().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    // A measurer that has not seen the card's faces (other tests register
    // copies of them).
    AnnotFontResolver::resetForTesting(NativeFontFunctions::system());
    const auto doc = openDocument(refcard());
    ASSERT_TRUE(doc);
    const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(*doc);
    ASSERT_EQ(pages.size(), 2u);
    size_t shared = 0;
    for (const auto& [id, bytes] : pages[0].embeddedFonts) {
        const auto other = pages[1].embeddedFonts.find(id);
        if (other == pages[1].embeddedFonts.end()) continue;
        ++shared;
        ASSERT_FALSE(bytes.empty()) << id;
        EXPECT_EQ(other->second.data(), bytes.data()) << id << ": each page holds a copy of its own";
        const std::shared_ptr<const std::vector<uint8_t>> registered =
            AnnotFontResolver::shared()->embeddedFontBytes(id);
        ASSERT_TRUE(registered) << id;
        EXPECT_EQ(registered->data(), bytes.data()) << id << ": the measurer holds a copy of its own";
    }
    EXPECT_EQ(shared, 1u) << "the card's two pages share their bold face";
}

// Pages that set the same kerning in the same face each rebuild that face
// kerned; the rebuilds are one face, held in one buffer by every page that
// asks for it (before, each page held a copy of its own).
TEST(PDFEmbeddedFace, AFaceThePagesKernAlikeIsHeldInOneBuffer) {
    ORV_REQUIRE(fs::exists(tikzManual()), tikzManual().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto doc = openDocument(tikzManual());
    ASSERT_TRUE(doc);
    const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(*doc);
    ASSERT_GE(pages.size(), 10u);
    std::map<std::string, std::set<const uint8_t*>> buffersOfId;
    std::map<std::string, size_t> pagesOfId;
    std::set<std::string> kerned;
    for (const OrvPDFPageResult& page : pages)
        for (const auto& [id, bytes] : page.embeddedFonts) {
            buffersOfId[id].insert(bytes.data());
            ++pagesOfId[id];
            if (!EmbeddedFontImport::setPairKerning(bytes).empty()) kerned.insert(id);
        }
    size_t kernedOnSeveralPages = 0;
    for (const std::string& id : kerned) {
        if (pagesOfId[id] < 2) continue;
        ++kernedOnSeveralPages;
        EXPECT_EQ(buffersOfId[id].size(), 1u)
            << id << ": " << pagesOfId[id] << " pages hold " << buffersOfId[id].size() << " copies";
    }
    EXPECT_GE(kernedOnSeveralPages, 3u) << "the manual's pages kern their faces alike";
}

TEST(PDFEmbeddedFace, TheGlyphOfACharacterIsTheOneThePDFDrew) {
    ORV_REQUIRE(fs::exists(manual()), manual().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    auto doc = openDocument(manual());
    ASSERT_TRUE(doc);
    const PDFDict& pageDict = doc->pages().at(0);
    const PDFObj resources = doc->doc().resolve(pageDict.get("Resources"));
    ASSERT_TRUE(resources.dictionary());
    const PDFFontTables fonts = loadPDFFont(doc->doc(), *resources.dictionary());
    size_t checked = 0;
    for (const auto& [name, program] : fonts.fontEmbeddedFont) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fonts.fontTwoByte.count(name));
        const auto glyphs = EmbeddedFontImport::unicodeGlyphs(program->data);
        ASSERT_TRUE(glyphs);
        // Identity-H with an identity CIDToGIDMap, or a CFF charset: a
        // character's glyph is one of the codes the ToUnicode map gives it.
        const auto& text = *fonts.fontUnicodeMaps.at(name);
        for (const auto& [scalar, glyph] : *glyphs) {
            std::string utf8;
            base::appendUtf8(utf8, scalar);
            bool found = false;
            for (const auto& [code, t] : text.codes) found = found || (t == utf8);
            EXPECT_TRUE(found) << uint32_t(scalar);
            ++checked;
        }
    }
    EXPECT_GT(checked, 20u);
}

// TeX's math italic font shows its period by code 58, the leader dots of a
// contents page. The standard encoding names a period at code 46 too, where
// this font's own encoding has a triangle of width 500 that its subset left
// out; taken first, that code gave the period its width, and every row of
// dots came out nearly twice as wide as set.
TEST(PDFEmbeddedFace, AGlyphTwoCodesReachIsAsWideAsTheCodeItsProgramGivesIt) {
    const fs::path source = unpackedCache() / "usr/share/R/doc/manual/R-exts.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(source, 2);
    ASSERT_TRUE(page);
    std::set<std::string> faces;
    static const std::regex face("data-face=\"([0-9a-f]+)\" data-face-name=\"CMMI1[02]\"");
    for (const Annotation& a : page->annots)
        if (a.html)
            for (auto it = std::sregex_iterator(a.html->begin(), a.html->end(), face); it != std::sregex_iterator(); ++it)
                faces.insert((*it)[1].str());
    ASSERT_EQ(faces.size(), 2u);  // the dots of the chapters' lines and of the sections'
    const auto resolver = AnnotFontResolver::shared();
    for (const std::string& id : faces) {
        SCOPED_TRACE(id);
        const auto bytes = page->embeddedFonts.find(id);
        ASSERT_NE(bytes, page->embeddedFonts.end());
        resolver->registerEmbeddedFont(id, std::span<const uint8_t>(bytes->second));
        ASSERT_TRUE(resolver->hasEmbeddedFont(id));
        // The PDF's widths of code 58 are 277.8 (CMMI10) and 272 (CMMI12)
        // thousandths of an em; the triangle's were 500.
        EXPECT_NEAR(resolver->embeddedAdvance(id, 0, false, true, U'.', 1000), 275, 4);
    }
}

// The font features table of an Arabic typeface, written by a word
// processor: its Arabic subset (CID-keyed TrueType, identity CIDToGIDMap)
// has no `cmap`, and its ToUnicode map sends each contextual glyph to the
// bare letter. The words are joined again when laid out, and every joined
// form must reach the glyph the PDF drew for that letter in that word, not
// fall back to a system face. The page shows seen with a superscript alef
// alone, then initial, medial and final, glyph by glyph left to right: codes
// 0x019E, then 0x03CC, 0x032F and 0x0289.
TEST(PDFEmbeddedFace, JoinedArabicLettersReachTheGlyphsThePDFDrewForTheirForms) {
    const fs::path source = unpackedCache() / "usr/share/doc/fonts-sil-scheherazade/documentation/Scheherazade-features.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    auto doc = openDocument(source);
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 5, {});
    ASSERT_TRUE(page);
    const PDFObj resources = doc->doc().resolve(doc->pages().at(5).get("Resources"));
    ASSERT_TRUE(resources.dictionary());
    const PDFFontTables fonts = loadPDFFont(doc->doc(), *resources.dictionary());
    ASSERT_TRUE(fonts.fontUnicodeMaps.count("TT6"));
    const PDFCodeTextMap& toUnicode = *fonts.fontUnicodeMaps.at("TT6");

    std::map<std::string, std::map<char32_t, uint16_t>> glyphs;
    for (const auto& [id, bytes] : page->embeddedFonts)
        glyphs[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
    size_t forms = 0;
    std::string missing, misdrawn;
    std::map<char32_t, uint16_t> seen;
    for (const Annotation& a : page->annots) {
        if (!a.embeddedFontId || !a.text || !base::bidi::hasArabic(*a.text)) continue;
        const auto face = glyphs.find(*a.embeddedFontId);
        ASSERT_NE(face, glyphs.end());
        std::u16string units;
        for (size_t i = 0; i < a.text->size();) {
            const char32_t u = base::decodeUtf8(*a.text, i);
            if (u <= 0xFFFF) units.push_back(char16_t(u));
        }
        const std::u16string shaped = base::bidi::shapeArabic(units);
        ASSERT_EQ(shaped.size(), units.size());
        for (size_t i = 0; i < units.size(); ++i) {
            const char16_t f = shaped[i];
            if (f == units[i] || f == base::bidi::kLigatureFiller || (f >= 0xFEF5 && f <= 0xFEFC)) continue;
            ++forms;
            const auto glyph = face->second.find(f);
            if (glyph == face->second.end()) {
                base::appendUtf8(missing, f);
                continue;
            }
            seen[f] = glyph->second;
            // The glyph is one the PDF draws for that very letter.
            std::string letter;
            base::appendUtf8(letter, units[i]);
            const std::string* drawn = toUnicode.find(glyph->second);
            if (!drawn || *drawn != letter) base::appendUtf8(misdrawn, f);
        }
    }
    ASSERT_GT(forms, 30u);
    EXPECT_EQ(missing, "") << "joined forms no glyph is reached for";
    EXPECT_EQ(misdrawn, "") << "joined forms reaching a glyph of another letter";
    EXPECT_EQ(seen[0xFEB3], 0x03CC);  // initial
    EXPECT_EQ(seen[0xFEB4], 0x032F);  // medial
    EXPECT_EQ(seen[0xFEB2], 0x0289);  // final
}

// The same table's Meem row sets meem (U+0645) and three letters that have
// no presentation forms (U+0765, U+0766, U+08A7) alone and as three-letter
// words, each word one string drawn left to right: final, medial, initial.
// Laid out, each word must be drawn with those glyphs in that order, as the
// PDF draws it (poppler and MuPDF draw these glyphs); the letters without
// presentation forms were drawn isolated three times over. The third line of
// each of the page's two tables shows the Sindhi-style meem, other glyphs
// for the final and the lone letter.
TEST(PDFEmbeddedFace, LettersWithoutPresentationFormsAreDrawnInTheJoinedFormsThePDFDrew) {
    const fs::path source = unpackedCache() / "usr/share/doc/fonts-sil-scheherazade/documentation/Scheherazade-features.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(source, 2);
    ASSERT_TRUE(page);
    // The glyphs each line of the row is drawn with, left to right.
    const std::vector<std::vector<uint16_t>> lines = drawnGlyphLines(*page, "\u0765\u0765\u0765");
    ASSERT_EQ(lines.size(), 6u);
    const std::set<size_t> sindhi = {2, 5};
    const struct {
        const char* letter;
        std::vector<uint16_t> word, sindhiWord;  // left to right
        uint16_t alone, sindhiAlone;
    } cases[] = {
        {"meem", {0x02D4, 0x0379, 0x0416}, {0x02D5, 0x0379, 0x0416}, 0x01E8, 0x01E9},
        {"meem with dot above", {0x02D6, 0x037A, 0x0417}, {0x02D7, 0x037A, 0x0417}, 0x01EA, 0x01EB},
        {"meem with dot below", {0x02D8, 0x037B, 0x0418}, {0x02D9, 0x037B, 0x0418}, 0x01EC, 0x01ED},
        {"meem with three dots above", {0x02DA, 0x037C, 0x0419}, {0x02DB, 0x037C, 0x0419}, 0x01EE, 0x01EF},
    };
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::vector<uint16_t>& drawn = lines[k];
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.letter) + " in line " + std::to_string(k));
            const std::vector<uint16_t>& word = sindhi.count(k) ? c.sindhiWord : c.word;
            EXPECT_NE(std::search(drawn.begin(), drawn.end(), word.begin(), word.end()), drawn.end());
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), sindhi.count(k) ? c.sindhiAlone : c.alone), drawn.end());
        }
    }
}

// A page made here: a whole face embedded under Identity-H whose ToUnicode
// map gives four glyphs (those of F, M, I and O) the one letter U+0765, which
// has no presentation forms. The page draws a three-letter word glyph by
// glyph left to right as final, medial, initial (F M I), then the letter
// alone (O) further left; poppler draws exactly those glyphs. Laid out, the
// word must be drawn F M I and the lone letter O, not one glyph four times.
TEST(PDFEmbeddedFace, AMadeWordOfALetterWithoutPresentationFormsIsDrawnWithTheGlyphsOfItsForms) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const auto shown = [&](const std::u32string& s) { return dejaVu->shown(s); };
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n4 beginbfchar\n";
    for (const char32_t c : U"FMIO") {
        if (c == 0) break;
        cmap += "<" + dejaVu->code(c) + "> <0765>\n";
    }
    cmap += "endbfchar\n";
    testsupport::ScratchDir dir("arabicforms");
    const fs::path path = dir.write(
        "joined-letters.pdf",
        dejaVuPagePDF(dejaVu->program, cmap,
                      "BT /F1 30 Tf 300 700 Td " + shown(U"FMI") + " Tj -100 0 Td " + shown(U"O") + " Tj ET"));
    const auto imported = importPage(path, 0);
    ASSERT_TRUE(imported);
    const uint16_t f = dejaVu->glyphs.at(U'F'), m = dejaVu->glyphs.at(U'M'), i = dejaVu->glyphs.at(U'I'),
                   o = dejaVu->glyphs.at(U'O');
    std::vector<std::vector<uint16_t>> drawn = drawnGlyphLines(*imported, "\u0765");
    std::sort(drawn.begin(), drawn.end(), [](const auto& x, const auto& y) { return x.size() < y.size(); });
    EXPECT_EQ(drawn, (std::vector<std::vector<uint16_t>>{{o}, {f, m, i}}));
}

// A page made here as a writer that shapes right-to-left text shows it: one
// text array per word, the glyphs in reading order, each moved back by its
// own advance and the next one's so that it ends where the one before it
// starts. The Arabic word is drawn with the glyphs of its joined forms
// (initial beh, medial yeh, final teh), the ToUnicode map giving each glyph
// its bare letter. poppler draws final teh, medial yeh, initial beh from the
// left. Read as if set left to right, the word came out backwards, started
// at its rightmost glyph and ran on past it, and its letters reached the
// glyphs of the wrong forms.
TEST(PDFEmbeddedFace, AWordShownGlyphByGlyphFromRightToLeftIsReadAndDrawnWhereThePageSetsIt) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const struct {
        const char* name;
        std::u32string drawn;  // the glyphs' characters in reading order
        std::u32string letters;
        const char* text;
    } cases[] = {
        {"arabic", U"\uFE91\uFEF4\uFE96", U"\u0628\u064A\u062A", "\u0628\u064A\u062A"},
        {"hebrew", U"\u05E9\u05DC\u05D5\u05DD", U"\u05E9\u05DC\u05D5\u05DD", "\u05E9\u05DC\u05D5\u05DD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                           std::to_string(c.drawn.size()) + " beginbfchar\n";
        std::string widths = "/W [", array = "[";
        std::vector<int> advances;
        for (size_t k = 0; k < c.drawn.size(); ++k) {
            ASSERT_TRUE(dejaVu->glyphs.count(c.drawn[k]));
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", unsigned(c.letters[k]));
            cmap += "<" + dejaVu->code(c.drawn[k]) + "> <" + hex + ">\n";
            const std::optional<int> w = thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c.drawn[k]));
            ASSERT_TRUE(w);
            advances.push_back(*w);
            widths += " " + std::to_string(dejaVu->glyphs.at(c.drawn[k])) + " [" + std::to_string(*w) + "]";
            if (k > 0) array += " " + std::to_string(advances[k - 1] + *w) + " ";
            array += dejaVu->shown(c.drawn.substr(k, 1));
        }
        cmap += "endbfchar\n";
        widths += " ]";
        // At 30 pt from x = 300: the first glyph starts there, each next one
        // ends where the one before starts.
        double left = 300, right = 300 + 0.03 * advances.front();
        for (size_t k = 1; k < advances.size(); ++k) left -= 0.03 * advances[k];
        testsupport::ScratchDir dir("backwards");
        const fs::path path = dir.write(std::string(c.name) + ".pdf",
                                        dejaVuPagePDF(dejaVu->program, cmap,
                                                      "BT /F1 30 Tf 300 700 Td " + array + "] TJ ET", widths));
        const auto imported = importPage(path, 0);
        ASSERT_TRUE(imported);
        const Annotation* word = nullptr;
        for (const Annotation& a : imported->annots)
            if (a.type == "text" && a.text && base::bidi::hasRightToLeft(*a.text)) word = &a;
        ASSERT_TRUE(word && word->x && word->w);
        EXPECT_EQ(*word->text, c.text);
        EXPECT_NEAR(*word->x, left, 0.25);
        EXPECT_NEAR(*word->x + *word->w, right, 0.25);
        // Laid out, the word is drawn with the glyphs the page drew, left to right.
        std::vector<uint16_t> seen;
        for (auto it = c.drawn.rbegin(); it != c.drawn.rend(); ++it) seen.push_back(dejaVu->glyphs.at(*it));
        EXPECT_EQ(drawnGlyphLines(*imported, c.text), std::vector<std::vector<uint16_t>>{seen});
    }
}

// A page made here as a writer that shapes right-to-left text with its
// device's metrics sets it (cairo): one text array per word, the glyphs of
// the joined forms in reading order, each moved back over the next by the
// next one's advance, which the writer rounds to whole points at 20 pt (50
// thousandths) where the widths are the face's own. Each word is shown on
// three lines. Drawn at the face's advances, the glyphs inside each word
// crept a third of a point or more from where the page sets them; each must
// stand within a quarter point of its place, and the word read as its
// letters in reading order.
TEST(PDFEmbeddedFace, JoinedFormsSetRightToLeftAtAdvancesOfTheirOwnStandWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const struct {
        std::u32string drawn;  // the glyphs' characters in reading order
        std::u32string letters;
        const char* text;
    } words[] = {
        {U"\uFEDB\uFE98\uFE90", U"\u0643\u062A\u0628", "\u0643\u062A\u0628"},                    // kaf teh beh
        {U"\uFEE7\uFECC\uFEE2", U"\u0646\u0639\u0645", "\u0646\u0639\u0645"},                    // noon ain meem
        {U"\uFEB3\uFEE4\uFEF4\uFEAE", U"\u0633\u0645\u064A\u0631", "\u0633\u0645\u064A\u0631"},  // seen meem yeh reh
    };
    constexpr double kSize = 20, kRight = 400;
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::string entries, widths = "/W [", content = "BT /F1 20 Tf ";
    size_t count = 0;
    std::map<char32_t, int> widthOf, setOf;
    for (const auto& w : words)
        for (size_t k = 0; k < w.drawn.size(); ++k) {
            const char32_t c = w.drawn[k];
            ASSERT_TRUE(dejaVu->glyphs.count(c));
            if (widthOf.count(c)) continue;
            const std::optional<int> width = thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c));
            ASSERT_TRUE(width);
            widthOf[c] = *width;
            setOf[c] = int(std::lround(*width / 50.0)) * 50;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", unsigned(w.letters[k]));
            entries += "<" + dejaVu->code(c) + "> <" + hex + ">\n";
            widths += " " + std::to_string(dejaVu->glyphs.at(c)) + " [" + std::to_string(*width) + "]";
            ++count;
        }
    cmap += std::to_string(count) + " beginbfchar\n" + entries + "endbfchar\n";
    widths += " ]";
    // Where each glyph of each word starts on the page, from the word's left end, in points.
    std::map<std::string, std::vector<double>> placed;
    for (int line = 0; line < 3; ++line)
        for (size_t n = 0; n < std::size(words); ++n) {
            const auto& w = words[n];
            const double baseline = 700 - 40 * double(line * std::size(words) + n);
            // The word's first glyph ends at kRight.
            const double start = kRight - kSize * widthOf[w.drawn.front()] / 1000;
            content += "1 0 0 1 " + std::to_string(start) + " " + std::to_string(baseline) + " Tm [";
            std::vector<double> x{0};
            for (size_t k = 0; k < w.drawn.size(); ++k) {
                if (k > 0) {
                    content += " " + std::to_string(widthOf[w.drawn[k - 1]] + setOf[w.drawn[k]]) + " ";
                    x.push_back(x.back() - kSize * setOf[w.drawn[k]] / 1000);
                }
                content += dejaVu->shown(w.drawn.substr(k, 1));
            }
            content += "] TJ ";
            // Left to right, from the leftmost glyph.
            std::vector<double> fromLeft(x.rbegin(), x.rend());
            for (double& v : fromLeft) v -= x.back();
            placed[w.text] = fromLeft;
        }
    content += "ET";
    testsupport::ScratchDir dir("setbackwards");
    const fs::path path = dir.write("words.pdf", dejaVuPagePDF(dejaVu->program, cmap, content, widths));
    const auto imported = importPage(path, 0);
    ASSERT_TRUE(imported);
    registerPageFaces(*imported);
    const auto resolver = AnnotFontResolver::shared();
    std::map<std::string, size_t> seen;
    for (const Annotation& a : imported->annots) {
        if (a.type != "text" || !a.text || !base::bidi::hasArabic(*a.text)) continue;
        const auto at = placed.find(*a.text);
        ASSERT_NE(at, placed.end()) << "a word read as " << *a.text;
        SCOPED_TRACE(*a.text);
        ++seen[*a.text];
        // Where the layout draws each glyph, from the word's left end.
        const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
        std::vector<const TextLayout::Run*> runs;
        for (const TextLayout::Run& run : laid.runsLocal) runs.push_back(&run);
        std::sort(runs.begin(), runs.end(), [](const auto* x, const auto* y) { return x->lx < y->lx; });
        std::vector<double> drawn;
        for (const TextLayout::Run* run : runs) {
            ASSERT_TRUE(run->embeddedFontId);
            double pen = run->lx;
            for (size_t i = 0; i < run->text.size();) {
                const char32_t c = base::decodeUtf8(run->text, i);
                drawn.push_back(pen * 0.75);
                pen += resolver->embeddedAdvance(*run->embeddedFontId, run->fam, run->bold, run->italic, c, run->px);
            }
        }
        ASSERT_EQ(drawn.size(), at->second.size());
        for (size_t k = 0; k < drawn.size(); ++k)
            EXPECT_NEAR(drawn[k] - drawn.front(), at->second[k], 0.25) << "glyph " << k << " from the left";
    }
    for (const auto& w : words) EXPECT_EQ(seen[w.text], 3u) << w.text;
}

namespace {

// The map of the swash-letter pages below: the glyphs of D, d and q all give
// the letter d, o its own; and the face's own widths, as a writer gives them.
struct SwashMap {
    std::string cmap, widths;
};
std::optional<SwashMap> swashLetterMap(const SystemFace& face) {
    SwashMap m;
    m.cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n4 beginbfchar\n";
    for (const char32_t c : std::u32string_view(U"Ddq")) m.cmap += "<" + face.code(c) + "> <0064>\n";
    m.cmap += "<" + face.code(U'o') + "> <006F>\nendbfchar\n";
    m.widths = "/W [";
    for (const char32_t c : std::u32string_view(U"Ddqo")) {
        const std::optional<int> w = thousandthsOf(face.program, face.glyphs.at(c));
        if (!w) return std::nullopt;
        m.widths += " " + std::to_string(face.glyphs.at(c)) + " [" + std::to_string(*w) + "]";
    }
    m.widths += " ]";
    return m;
}

}  // namespace

// A page made here as a script face's swash letters are set: a whole face
// embedded under Identity-H whose ToUnicode map gives three glyphs (those of
// D, d and q) the one letter d, and o its own. The page shows three strings
// on lines of their own: the glyph d; D then o; q, o, q. poppler draws
// exactly those glyphs; a face reaches one glyph for d, so every d came out
// as the glyph of its lowest code. Each object is drawn with the glyphs its
// string drew.
TEST(PDFEmbeddedFace, ALatinLetterDrawnWithSeveralGlyphsIsDrawnWithEachWhereThePageDrawsIt) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const auto shown = [&](const std::u32string& s) { return dejaVu->shown(s); };
    const std::optional<SwashMap> swash = swashLetterMap(*dejaVu);
    ASSERT_TRUE(swash) << "a glyph of D, d, q or o has no width";
    const std::string& cmap = swash->cmap;
    const std::string& widths = swash->widths;
    testsupport::ScratchDir dir("latinvariants");
    const fs::path path = dir.write("swash-letters.pdf",
                                    dejaVuPagePDF(dejaVu->program, cmap,
                                                  "BT /F1 30 Tf 100 700 Td " + shown(U"d") + " Tj 0 -100 Td " +
                                                      shown(U"Do") + " Tj 0 -100 Td " + shown(U"qoq") + " Tj ET",
                                                  widths));
    const auto imported = importPage(path, 0);
    ASSERT_TRUE(imported);
    const uint16_t upper = dejaVu->glyphs.at(U'D'), lower = dejaVu->glyphs.at(U'd'), q = dejaVu->glyphs.at(U'q'),
                   o = dejaVu->glyphs.at(U'o');
    std::vector<std::vector<uint16_t>> drawn = drawnGlyphLines(*imported, "d");
    std::sort(drawn.begin(), drawn.end(), [](const auto& x, const auto& y) { return x.size() < y.size(); });
    EXPECT_EQ(drawn, (std::vector<std::vector<uint16_t>>{{lower}, {upper, o}, {q, o, q}}));
}

// The same face and map, each word now shown by one text array of strings
// with moves between them, as a writer that kerns its clusters sets them
// (the Hindi refcard draws the vowel sign u with a glyph of its own between
// two such moves). The array's object comes once its last string is shown:
// a glyph of d other than the lowest code's, drawn by any but the last
// string, was lost, and the word came out with the glyph of D.
//
// The refcard's map also gives some glyphs a whole cluster (स् to a half
// form), and an array that shows one is drawn in runs that each draw their
// clusters with the glyphs of their own: such runs drew every other
// character with the glyph the face reaches for it, so a variant came out
// as the lowest code's glyph there (सूची drawn with the glyph of प्र, the
// map's other vowel sign u). The map here gives the glyph of é the cluster
// e + U+0301 (written `e` in the cases); each variant must be drawn in its
// run, and where the array draws d with two glyphs, each where it stands.
// Without a cluster in the map, an array that showed a space, or drew d
// with two glyphs, was drawn with the glyphs of its last string alone.
TEST(PDFEmbeddedFace, AVariantGlyphShownByAnyStringOfATextArrayIsDrawnWhereThePageDrawsIt) {
    // A face without Arabic letters, as the refcard's Devanagari face is.
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    ORV_REQUIRE(fs::exists(serif), serif.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(serif);
    ASSERT_TRUE(dejaVu);
    const auto shown = [&](const std::u32string& s) { return dejaVu->shown(s); };
    const std::optional<SwashMap> swash = swashLetterMap(*dejaVu);
    ASSERT_TRUE(swash) << "a glyph of D, d, q or o has no width";
    // The map and widths with one more glyph: that of é given the cluster
    // e + U+0301, or that of the space given the space.
    const auto withGlyph = [&](char32_t c, const std::string& text) -> std::optional<SwashMap> {
        SwashMap m = *swash;
        m.cmap.replace(m.cmap.find("4 beginbfchar"), 13, "5 beginbfchar");
        m.cmap.insert(m.cmap.find("endbfchar"), "<" + dejaVu->code(c) + "> <" + text + ">\n");
        const std::optional<int> w = thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c));
        if (!w) return std::nullopt;
        m.widths.insert(m.widths.size() - 1, std::to_string(dejaVu->glyphs.at(c)) + " [" + std::to_string(*w) + "] ");
        return m;
    };
    const std::optional<SwashMap> clusterMap = withGlyph(U'\u00E9', "00650301"), spaceMap = withGlyph(U' ', "0020");
    ASSERT_TRUE(clusterMap && spaceMap) << "the glyph of é or of the space has no width";
    const uint16_t upper = dejaVu->glyphs.at(U'D'), lower = dejaVu->glyphs.at(U'd'), q = dejaVu->glyphs.at(U'q'),
                   o = dejaVu->glyphs.at(U'o');
    const struct {
        std::u32string strings;       // one string of the array per letter; e the cluster
        std::vector<uint16_t> drawn;  // of the letters d and o
    } cases[] = {
        {U"qo", {q, o}},              // the variant first, a string without one after it
        {U"oqo", {o, q, o}},          // the variant between two moves
        {U"ooD", {o, o, upper}},      // the variant last
        {U"dod", {lower, o, lower}},  // d's own glyph, not the lowest code's either
        {U"qoe", {q, o}},             // a variant in an array that shows a cluster
        {U"eod", {o, lower}},         // the same, the variant after the cluster
        {U"deq", {lower, q}},         // d drawn with two glyphs beside a cluster
        {U"Dqe", {upper, q}},         // the lowest code's glyph, then a variant
        {U"q o", {q, o}},             // a string of a space after the variant
        {U"o q", {o, q}},             // and before it, last (as before)
        {U"dq", {lower, q}},          // d drawn with two glyphs, no cluster in the map
        {U"qod", {q, o, lower}},      // the same, a letter between them
    };
    testsupport::ScratchDir dir("arrayvariants");
    for (const auto& c : cases) {
        const SwashMap& map = c.strings.find(U'e') != std::u32string::npos   ? *clusterMap
                              : c.strings.find(U' ') != std::u32string::npos ? *spaceMap
                                                                             : *swash;
        std::string array = "[";
        for (const char32_t letter : c.strings)
            array += shown(std::u32string(1, letter == U'e' ? U'\u00E9' : letter)) + " -20 ";
        array += "] TJ";
        const std::string name = "array-" + std::to_string(&c - cases) + ".pdf";
        const fs::path path = dir.write(
            name, dejaVuPagePDF(dejaVu->program, map.cmap, "BT /F1 30 Tf 100 700 Td " + array + " ET", map.widths));
        const auto imported = importPage(path, 0);
        ASSERT_TRUE(imported);
        std::string letters;
        for (const char32_t letter : c.strings) base::appendUtf8(letters, letter);
        // The cluster is drawn by copies of its glyph, which is not asked here.
        std::vector<std::vector<uint16_t>> drawn = drawnGlyphLines(*imported, "d");
        for (auto& line : drawn)
            std::erase_if(line, [&](uint16_t g) { return g != upper && g != lower && g != q && g != o; });
        EXPECT_EQ(drawn, std::vector<std::vector<uint16_t>>{c.drawn}) << letters;
    }
}

// A page of one composite font over Nimbus Sans's bare CFF program under
// Identity-H, with the ToUnicode map `cmap` and the descendant's widths
// `widths`, that draws `content`.
std::string nimbusCIDPage(const CFFFace& face, const std::string& cmap, const std::string& widths,
                          const std::string& content) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), contents = b.next();
    const int64_t program = b.next(), toUnicode = b.next(), font = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    writeOneFontPage(b, catalog, pages, page, font, contents);
    b.stream(contents, "", content);
    b.stream(program, " /Subtype /CIDFontType0C", std::string(face.cff.begin(), face.cff.end()));
    b.stream(toUnicode, "", cmap);
    b.object(font,
             "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+NimbusSans-Regular /Encoding /Identity-H "
             "/ToUnicode " +
                 ref(toUnicode) +
                 " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont "
                 "/ABCDEF+NimbusSans-Regular /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                 "/Supplement 0 >> " +
                 widths +
                 " /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 4 "
                 "/FontBBox [-210 -300 1032 1075] /ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 "
                 "/StemV 80 /FontFile3 " +
                 ref(program) + " >> >>] >>");
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// A page made here as a typesetter sets letter-spaced small capitals: a
// bare CFF program under Identity-H whose ToUnicode map gives the glyphs of
// the capitals and of the lowercase letters standing for small capitals the
// same capitals, and an array that moves every glyph on by the same amount.
// The glyphs the page shows are the lowercase ones (some beside capitals of
// other letters), which poppler draws. Such an array is drawn in a copy of
// the face spaced so, which reached each character's lowest code's glyph:
// the small capitals came out as capitals, a third wider than the page
// sets them. Each glyph must be drawn as the page shows it, where it does.
// A title spaced so kerns one pair by a move of its own (ConTeXt's title
// page: -50 after every glyph, 37 between A and T): the page's kerning of
// the pair lay on the glyphs the face reaches for its characters, the
// capitals, and the copy drawing the small capitals set the pair as far
// apart as every other.
TEST(PDFEmbeddedFace, LetterSpacedSmallCapitalsAreDrawnWithTheGlyphsThePageShows) {
    ORV_REQUIRE(fs::exists(kNimbusSansOTF),
                kNimbusSansOTF.string() + " is missing (tools/setup.sh installs ghostscript and its fonts)");
    const std::optional<CFFFace> face = readCFFFace(kNimbusSansOTF);
    ASSERT_TRUE(face);
    // Capitals are 700 wide, the small capitals 500.
    const std::string capitals = "ABNO";
    std::map<char, uint32_t> glyphOf;
    std::string cmap, widths = "/W [";
    size_t entries = 0;
    for (const char c : capitals) {
        for (const bool small : {false, true}) {
            const char letter = small ? char(c - 'A' + 'a') : c;
            const uint32_t g = face->glyphOf(std::string(1, letter));
            ASSERT_GT(g, 0u) << letter;
            glyphOf[letter] = g;
            char entry[32];
            std::snprintf(entry, sizeof entry, "<%04X> <%04X>\n", unsigned(g), unsigned(c));
            cmap += entry;
            ++entries;
            widths += " " + std::to_string(g) + " [" + (small ? "500" : "700") + "]";
        }
    }
    cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(entries) + " beginbfchar\n" +
           cmap + "endbfchar\n";
    widths += " ]";
    constexpr size_t kNone = size_t(-1);
    const struct {
        std::string glyphs;  // the letters whose glyphs the array shows
        int move;            // after each glyph, as the array writes it
        std::string text;
        size_t kernedBefore = kNone;  // the glyph the array moves on to by `kernMove` instead
        int kernMove = 0;
    } cases[] = {
        {"abba", -50, "ABBA"},  // small capitals alone
        {"aNNa", -30, "ANNA"},  // beside capitals of other letters
        {"noon", 40, "NOON"},   // set closer
        {"annabonbon", -50, "ANNABONBON", 4, 37},  // one pair kerned
    };
    const auto moveBefore = [](const auto& c, size_t k) { return k == c.kernedBefore ? c.kernMove : c.move; };
    const auto array = [&](const auto& c) {
        std::string out = "[";
        for (size_t k = 0; k < c.glyphs.size(); ++k) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%04X>", unsigned(glyphOf.at(c.glyphs[k])));
            out += (k ? " " + std::to_string(moveBefore(c, k)) + " " : std::string()) + hex;
        }
        return out + "] TJ";
    };
    testsupport::ScratchDir dir("spacedsmallcaps");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glyphs);
        const std::string bytes = nimbusCIDPage(*face, cmap, widths, "BT /F1 30 Tf 72 700 Td " + array(c) + " ET");
        const fs::path path = dir.write("spaced-" + std::to_string(&c - cases) + ".pdf", bytes);
        const auto imported = importPage(path, 0);
        ASSERT_TRUE(imported);
        std::vector<uint16_t> expected;
        for (const char g : c.glyphs) expected.push_back(uint16_t(glyphOf.at(g)));
        EXPECT_EQ(drawnGlyphLines(*imported, c.text), std::vector<std::vector<uint16_t>>{expected});
        // Where the layout sets each glyph from the first: the page moves
        // each on by its width less the array's move.
        registerPageFaces(*imported);
        const auto resolver = AnnotFontResolver::shared();
        size_t objects = 0;
        for (const Annotation& a : imported->annots) {
            if (a.type != "text" || !a.text || *a.text != c.text) continue;
            ++objects;
            const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
            ASSERT_EQ(laid.runsLocal.size(), 1u);
            const TextLayout::Run& run = laid.runsLocal.front();
            ASSERT_TRUE(run.embeddedFontId);
            double pen = 0, page = 0;
            char32_t before = 0;
            for (size_t i = 0, k = 0; i < run.text.size(); ++k) {
                const char32_t ch = base::decodeUtf8(run.text, i);
                if (k > 0) {
                    pen += resolver->embeddedKern(*run.embeddedFontId, before, ch, run.px);
                    const bool small = c.glyphs[k - 1] >= 'a';
                    page += 30 * ((small ? 500 : 700) - moveBefore(c, k)) / 1000.0;
                }
                EXPECT_NEAR(pen * 0.75, page, 0.25) << "glyph " << k;
                pen += resolver->embeddedAdvance(*run.embeddedFontId, run.fam, run.bold, run.italic, ch, run.px);
                before = ch;
            }
        }
        EXPECT_EQ(objects, 1u);
    }
}

// A page made here as a typesetter sets a display face's words: a bare CFF
// program under Identity-H whose ToUnicode map gives a few lowercase
// letters each to two glyphs, the capital's (standing for a small capital)
// and the letter's own. The face reaches the lowest code's glyph for each
// character, the capital; the page shows the lowercase glyphs of one word
// by a string alone, closed up (or opened) by character spacing, after a
// line of capitals set plainly. poppler draws each glyph its width and the
// spacing on from the one before it. The spacing of such a string is drawn
// by the face's kerning of its pairs, which lay on the capitals' glyphs,
// while the copy drawing the word reaches the lowercase ones: a pair with a
// lowercase glyph lost the spacing, and the word came out wider (a title
// at 120 pt by 7.2 pt).
TEST(PDFEmbeddedFace, ACharacterSpacedWordOfGlyphsTheFaceDoesNotReachIsSpacedAsThePageSetsIt) {
    ORV_REQUIRE(fs::exists(kNimbusSansOTF),
                kNimbusSansOTF.string() + " is missing (tools/setup.sh installs ghostscript and its fonts)");
    const std::optional<CFFFace> face = readCFFFace(kNimbusSansOTF);
    const std::optional<std::string> otf = base::readFile(kNimbusSansOTF);
    ASSERT_TRUE(face && otf);
    const std::string letters = "abno";
    std::map<char, uint32_t> glyphOf;
    std::map<char, int> widthOf;
    std::string cmap, widths = "/W [";
    for (const char c : letters)
        for (const char letter : {char(c - 'a' + 'A'), c}) {
            const uint32_t g = face->glyphOf(std::string(1, letter));
            ASSERT_GT(g, 0u) << letter;
            const std::optional<int> w = thousandthsOf(*otf, uint16_t(g));
            ASSERT_TRUE(w) << letter;
            glyphOf[letter] = g;
            widthOf[letter] = *w;
            char entry[32];
            std::snprintf(entry, sizeof entry, "<%04X> <%04X>\n", unsigned(g), unsigned(c));
            cmap += entry;
            widths += " " + std::to_string(g) + " [" + std::to_string(*w) + "]";
        }
    ASSERT_LT(glyphOf.at('A'), glyphOf.at('a')) << "the capitals are no longer the lowest codes";
    cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(2 * letters.size()) +
           " beginbfchar\n" + cmap + "endbfchar\n";
    widths += " ]";
    const auto hex = [&](const std::string& glyphs) {
        std::string out = "<";
        for (const char g : glyphs) {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", unsigned(glyphOf.at(g)));
            out += code;
        }
        return out + ">";
    };
    const struct {
        std::string glyphs;  // the letters whose glyphs the word shows
        double charSpacing;  // in text space, at a size of 1 scaled to 40 pt
    } cases[] = {
        {"banana", -0.02},  // every glyph one the face does not reach, closed up
        {"bAnAnA", -0.02},  // every other glyph one it reaches
        {"noon", 0.03},     // opened
    };
    testsupport::ScratchDir dir("spacedvariants");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glyphs);
        std::string text;
        for (const char g : c.glyphs) text += char(g | 0x20);
        // The capitals set plainly, which tell the page's pairs apart from
        // a face whose every glyph the writer places.
        const std::string content = "BT /F1 1 Tf 40 0 0 40 72 700 Tm " + hex("BANONABONOBANONABONOBANON") +
                                    " Tj ET BT /F1 1 Tf " + std::to_string(c.charSpacing) + " Tc 40 0 0 40 72 600 Tm " +
                                    hex(c.glyphs) + " Tj ET";
        const std::string bytes = nimbusCIDPage(*face, cmap, widths, content);
        const fs::path path = dir.write("spaced-" + std::to_string(&c - cases) + ".pdf", bytes);
        const auto imported = importPage(path, 0);
        ASSERT_TRUE(imported);
        std::vector<uint16_t> expected;
        for (const char g : c.glyphs) expected.push_back(uint16_t(glyphOf.at(g)));
        EXPECT_EQ(drawnGlyphLines(*imported, text), std::vector<std::vector<uint16_t>>{expected});
        // Where the layout sets each glyph from the first, against where
        // the page does: on by its width and the spacing.
        registerPageFaces(*imported);
        const auto resolver = AnnotFontResolver::shared();
        size_t objects = 0;
        for (const Annotation& a : imported->annots) {
            if (a.type != "text" || !a.text || *a.text != text) continue;
            ++objects;
            const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
            ASSERT_EQ(laid.runsLocal.size(), 1u);
            const TextLayout::Run& run = laid.runsLocal.front();
            ASSERT_TRUE(run.embeddedFontId);
            double pen = 0, at = 0;
            char32_t before = 0;
            for (size_t i = 0, k = 0; i < run.text.size(); ++k) {
                const char32_t ch = base::decodeUtf8(run.text, i);
                if (k > 0) {
                    pen += resolver->embeddedKern(*run.embeddedFontId, before, ch, run.px);
                    at += 40 * (widthOf.at(c.glyphs[k - 1]) / 1000.0 + c.charSpacing);
                }
                EXPECT_NEAR(pen * 0.75, at, 0.25) << "glyph " << k;
                pen += resolver->embeddedAdvance(*run.embeddedFontId, run.fam, run.bold, run.italic, ch, run.px);
                before = ch;
            }
        }
        EXPECT_EQ(objects, 1u);
    }
}

namespace {

// The top of a TrueType glyph's outline (its yMax, in font units): what
// tells a small capital drawn with a lowercase glyph from its capital.
std::optional<int> trueTypeGlyphTop(std::span<const uint8_t> font, uint16_t glyph) {
    const auto head = EmbeddedFontImport::tableData(font, "head");
    const auto loca = EmbeddedFontImport::tableData(font, "loca");
    const auto glyf = EmbeddedFontImport::tableData(font, "glyf");
    if (!head || head->size() < 54 || !loca || !glyf) return std::nullopt;
    const auto u16 = [](const std::vector<uint8_t>& t, size_t at) { return size_t(t[at]) << 8 | t[at + 1]; };
    const bool longOffsets = u16(*head, 50) != 0;
    size_t start = 0, end = 0;
    if (longOffsets) {
        if (4 * size_t(glyph) + 8 > loca->size()) return std::nullopt;
        start = u16(*loca, 4 * glyph) << 16 | u16(*loca, 4 * glyph + 2);
        end = u16(*loca, 4 * glyph + 4) << 16 | u16(*loca, 4 * glyph + 6);
    } else {
        if (2 * size_t(glyph) + 4 > loca->size()) return std::nullopt;
        start = 2 * u16(*loca, 2 * glyph);
        end = 2 * u16(*loca, 2 * glyph + 2);
    }
    if (end < start + 10 || end > glyf->size()) return std::nullopt;
    return int(int16_t(uint16_t(u16(*glyf, start + 8))));
}

}  // namespace

// A page made here as a typesetter sets letter-spaced small capitals in a
// TrueType face: the page embeds DejaVu Serif under Identity-H, its ToUnicode
// map giving the glyphs of the capitals and of the lowercase letters that
// stand for small capitals the same capitals, and each array moves every
// glyph on by one amount. poppler draws the glyphs the arrays show. Such an
// array is drawn in a copy of the face spaced so and cut down to the glyphs
// of its characters, which reached each character's lowest code's glyph: the
// small capitals came out as capitals, taller and wider than the page sets
// them. Each glyph must be drawn as the page shows it, where it does.
TEST(PDFEmbeddedFace, LetterSpacedSmallCapitalsOfATrueTypeFaceAreDrawnWithTheGlyphsThePageShows) {
    // A face without Arabic letters, as Roboto is.
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    ORV_REQUIRE(fs::exists(serif), serif.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(serif);
    ASSERT_TRUE(dejaVu);
    const std::span<const uint8_t> program = byteSpan(dejaVu->program);
    const std::string capitals = "ABNO";
    std::map<char, int> widthOf, topOf;
    std::string cmap, widths = "/W [";
    for (const char c : capitals)
        for (const char letter : {c, char(c - 'A' + 'a')}) {
            const uint16_t g = dejaVu->glyphs.at(char32_t(letter));
            const std::optional<int> w = thousandthsOf(dejaVu->program, g);
            const std::optional<int> top = trueTypeGlyphTop(program, g);
            ASSERT_TRUE(w && top) << letter;
            widthOf[letter] = *w;
            topOf[letter] = *top;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", unsigned(c));
            cmap += "<" + dejaVu->code(char32_t(letter)) + "> <" + hex + ">\n";
            widths += " " + std::to_string(g) + " [" + std::to_string(*w) + "]";
        }
    ASSERT_NE(topOf.at('a'), topOf.at('A'));
    cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(2 * capitals.size()) +
           " beginbfchar\n" + cmap + "endbfchar\n";
    widths += " ]";
    const struct {
        std::string glyphs;  // the letters whose glyphs the array shows
        int move;            // after each glyph, as the array writes it
        std::string text;
    } cases[] = {
        {"abba", -50, "ABBA"},  // small capitals alone
        {"aNNa", -30, "ANNA"},  // beside capitals of other letters
        {"noon", 40, "NOON"},   // set closer
    };
    testsupport::ScratchDir dir("spacedtruetypesmallcaps");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glyphs);
        std::string array = "[";
        for (size_t k = 0; k < c.glyphs.size(); ++k)
            array += (k ? " " + std::to_string(c.move) + " " : std::string()) +
                     dejaVu->shown(std::u32string(1, char32_t(c.glyphs[k])));
        array += "] TJ";
        const fs::path path =
            dir.write("spaced-" + std::to_string(&c - cases) + ".pdf",
                      dejaVuPagePDF(dejaVu->program, cmap, "BT /F1 30 Tf 72 700 Td " + array + " ET", widths));
        const auto imported = importPage(path, 0);
        ASSERT_TRUE(imported);
        registerPageFaces(*imported);
        const auto resolver = AnnotFontResolver::shared();
        size_t objects = 0;
        for (const Annotation& a : imported->annots) {
            if (a.type != "text" || !a.text || *a.text != c.text) continue;
            ++objects;
            const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
            ASSERT_EQ(laid.runsLocal.size(), 1u);
            const TextLayout::Run& run = laid.runsLocal.front();
            ASSERT_TRUE(run.embeddedFontId);
            const auto bytes = imported->embeddedFonts.find(*run.embeddedFontId);
            ASSERT_NE(bytes, imported->embeddedFonts.end());
            const std::span<const uint8_t> face(bytes->second);
            const auto glyphs = EmbeddedFontImport::unicodeGlyphs(face);
            ASSERT_TRUE(glyphs);
            // Each glyph is the one the page shows, and stands where the
            // page sets it: each moved on by its width less the array's move.
            double pen = 0, page = 0;
            for (size_t i = 0, k = 0; i < run.text.size(); ++k) {
                const char32_t ch = base::decodeUtf8(run.text, i);
                const auto g = glyphs->find(ch);
                ASSERT_NE(g, glyphs->end()) << "glyph " << k;
                EXPECT_EQ(trueTypeGlyphTop(face, drawnGlyph(face, g->second)), topOf.at(c.glyphs[k])) << "glyph " << k;
                EXPECT_NEAR(pen * 0.75, page, 0.25) << "glyph " << k;
                pen += resolver->embeddedAdvance(*run.embeddedFontId, run.fam, run.bold, run.italic, ch, run.px);
                page += 30 * (widthOf.at(c.glyphs[k]) - c.move) / 1000.0;
            }
        }
        EXPECT_EQ(objects, 1u);
    }
}

// A page made here as a typesetter sets small capitals spaced by its
// character spacing, a span giving each word's text in the case it is read
// in: DejaVu Serif under Identity-H, its ToUnicode map giving the lowercase
// glyphs the page shows for small capitals the capitals, and a span whose
// text is lower case ("la" for the glyphs of l and a, read "LA" by the map).
// poppler draws the glyphs the page shows. Such a string is drawn in a copy
// of the face spaced so and cut down to the characters its map gives, which
// reached no lowercase letter: the span's letters came out in another face.
// Each glyph must be drawn as the page shows it.
TEST(PDFEmbeddedFace, ASpanOfSpacedSmallCapitalsIsDrawnWithTheGlyphsThePageShows) {
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    ORV_REQUIRE(fs::exists(serif), serif.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(serif);
    ASSERT_TRUE(dejaVu);
    const std::span<const uint8_t> program = byteSpan(dejaVu->program);
    std::map<char, int> topOf;
    std::string cmap, widths = "/W [";
    const std::string capitals = "ABL";
    for (const char c : capitals)
        for (const char letter : {c, char(c - 'A' + 'a')}) {
            const uint16_t g = dejaVu->glyphs.at(char32_t(letter));
            const std::optional<int> w = thousandthsOf(dejaVu->program, g);
            const std::optional<int> top = trueTypeGlyphTop(program, g);
            ASSERT_TRUE(w && top) << letter;
            topOf[letter] = *top;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", unsigned(c));
            cmap += "<" + dejaVu->code(char32_t(letter)) + "> <" + hex + ">\n";
            widths += " " + std::to_string(g) + " [" + std::to_string(*w) + "]";
        }
    cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(2 * capitals.size()) +
           " beginbfchar\n" + cmap + "endbfchar\n";
    widths += " ]";
    const struct {
        std::string glyphs;  // the letters whose glyphs the span shows
        std::string text;    // the span's text, as hex
        std::string read;
    } cases[] = {
        {"la", "006C0061", "la"},  // every letter read in the other case
        {"ab", "00410062", "Ab"},  // one of them
    };
    testsupport::ScratchDir dir("spacedspansmallcaps");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        std::u32string shown;
        for (const char g : c.glyphs) shown += char32_t(g);
        // Other strings of the font at its spacing, outside the span.
        const std::string content = "BT /F1 1 Tf 0.05 Tc 10 0 0 10 72 700 Tm " + dejaVu->shown(U"ALBA") +
                                    " Tj ET BT /F1 1 Tf 10 0 0 10 72 650 Tm /Span <</ActualText <FEFF" + c.text +
                                    ">>> BDC " + dejaVu->shown(shown) + " Tj EMC ET";
        const fs::path path = dir.write("span-" + std::to_string(&c - cases) + ".pdf",
                                        dejaVuPagePDF(dejaVu->program, cmap, content, widths));
        const auto imported = importPage(path, 0);
        ASSERT_TRUE(imported);
        size_t objects = 0;
        for (const Annotation& a : imported->annots) {
            if (a.type != "text" || !a.text || *a.text != c.read) continue;
            ++objects;
            ASSERT_TRUE(a.embeddedFontId);
            const auto bytes = imported->embeddedFonts.find(*a.embeddedFontId);
            ASSERT_NE(bytes, imported->embeddedFonts.end());
            const std::span<const uint8_t> face(bytes->second);
            const auto glyphs = EmbeddedFontImport::unicodeGlyphs(face);
            ASSERT_TRUE(glyphs);
            for (size_t i = 0, k = 0; i < a.text->size(); ++k) {
                const char32_t ch = base::decodeUtf8(*a.text, i);
                const auto g = glyphs->find(ch);
                if (g == glyphs->end()) {
                    ADD_FAILURE() << "the face does not reach glyph " << k;
                    continue;
                }
                EXPECT_EQ(trueTypeGlyphTop(face, drawnGlyph(face, g->second)), topOf.at(c.glyphs[k])) << "glyph " << k;
            }
        }
        EXPECT_EQ(objects, 1u);
    }
}

namespace {

// DejaVu Serif's A, M, W and i read as themselves, listed 1000 wide but i,
// 500 (not a monospaced font; the face draws them at other advances): the
// ToUnicode map and the /W entry of a page showing them.
struct WideSerifLetters {
    std::string cmap, widths;
    explicit WideSerifLetters(const SystemFace& face) {
        const std::u32string letters = U"AMWi";
        cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(letters.size()) +
               " beginbfchar\n";
        widths = "/W [";
        for (const char32_t c : letters) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", unsigned(c));
            cmap += "<" + face.code(c) + "> <" + hex + ">\n";
            widths += " " + std::to_string(face.glyphs.at(c)) + (c == U'i' ? " [500]" : " [1000]");
        }
        cmap += "endbfchar\n";
        widths += " ]";
    }
    static double widthOf(char32_t c) { return c == U'i' ? 500.0 : 1000.0; }
};

// The first page of `path` has one text object reading `text`, drawn in one
// run of an embedded face, each glyph within `tolerance` pt of where the page
// sets it: `advance(k, c)` is how far the page moves on after glyph k (c).
void expectGlyphsWhereThePageSetsThem(const fs::path& path, const std::string& text, double tolerance,
                                      const std::function<double(size_t, char32_t)>& advance) {
    const auto imported = importPage(path, 0);
    ASSERT_TRUE(imported);
    registerPageFaces(*imported);
    const auto resolver = AnnotFontResolver::shared();
    size_t objects = 0;
    for (const Annotation& a : imported->annots) {
        if (a.type != "text" || !a.text || *a.text != text) continue;
        ++objects;
        const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
        ASSERT_EQ(laid.runsLocal.size(), 1u);
        const TextLayout::Run& run = laid.runsLocal.front();
        ASSERT_TRUE(run.embeddedFontId);
        double pen = 0, page = 0;
        for (size_t i = 0, k = 0; i < run.text.size(); ++k) {
            const char32_t ch = base::decodeUtf8(run.text, i);
            EXPECT_NEAR(pen * 0.75, page, tolerance) << "glyph " << k;
            pen += resolver->embeddedAdvance(*run.embeddedFontId, run.fam, run.bold, run.italic, ch, run.px);
            page += advance(k, ch);
        }
    }
    EXPECT_EQ(objects, 1u);
}

}  // namespace

// A page made here as an office writer justifies a short title of glyphs
// the PDF lists wider than the face draws them (a Chinese title in a face
// whose advances are not its widths): it spreads the room over every glyph
// of an array, rounding each move to its own grid, so that no one amount is
// shared by three in four of them. poppler draws each glyph where the array
// moves it. Such an array was drawn in the face at its own advances, each
// glyph further off where the page sets it; the lines spaced by one amount
// beside it (the same title drawn again a hair aside, for bold) were drawn
// in the copy spaced so, and the two copies drifted apart.
TEST(PDFEmbeddedFace, AShortLineJustifiedGlyphByGlyphIsDrawnWhereThePageSetsEachGlyph) {
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    ORV_REQUIRE(fs::exists(serif), serif.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(serif);
    ASSERT_TRUE(dejaVu);
    const WideSerifLetters listed(*dejaVu);
    const std::string &cmap = listed.cmap, &widths = listed.widths;
    const auto widthOf = WideSerifLetters::widthOf;
    const struct {
        std::u32string glyphs;
        std::vector<double> moves;  // after each glyph but the last
    } cases[] = {
        {U"AiMiWA", {-51.43, -48.09, -48.09, -44.75, -48.09}},  // as the bold title's first copy
        {U"MiWA", {-48.09, -44.75, -51.43}},                     // three glyphs, none agreeing
        {U"WiMA", {40.12, 36.78, 40.12}},                         // set closer
    };
    testsupport::ScratchDir dir("justifiedtitle");
    for (const auto& c : cases) {
        std::string text;
        for (const char32_t g : c.glyphs) base::appendUtf8(text, g);
        SCOPED_TRACE(text);
        std::string array = "[";
        for (size_t k = 0; k < c.glyphs.size(); ++k) {
            array += dejaVu->shown(c.glyphs.substr(k, 1));
            if (k < c.moves.size()) array += " " + std::to_string(c.moves[k]) + " ";
        }
        array += "] TJ";
        const fs::path path =
            dir.write("title-" + std::to_string(&c - cases) + ".pdf",
                      dejaVuPagePDF(dejaVu->program, cmap, "BT /F1 30 Tf 72 700 Td " + array + " ET", widths));
        expectGlyphsWhereThePageSetsThem(path, text, 0.25, [&](size_t k, char32_t ch) {
            return 30 * (widthOf(ch) - (k < c.moves.size() ? c.moves[k] : 0)) / 1000.0;
        });
    }
}

// A title set tighter by character spacing whose array also moves a few of
// its strings by a unit or by a few (a specimen's line of capitals, tracked
// in, one pair kerned open): its glyphs stand where the page sets each of
// them, the spacing drawn after every glyph, not at the face's own advances
// (the last letter of ten 5.8 pt too far right at 64 pt). The copy for the
// spacing draws none of the array's own kerning: a pair kerned by 8 is
// off by half a point.
TEST(PDFEmbeddedFace, ATrackedLineWhoseArrayMovesAFewOfItsStringsIsDrawnWhereThePageSetsEachGlyph) {
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    ORV_REQUIRE(fs::exists(serif), serif.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(serif);
    ASSERT_TRUE(dejaVu);
    const WideSerifLetters listed(*dejaVu);
    const std::string &cmap = listed.cmap, &widths = listed.widths;
    const auto widthOf = WideSerifLetters::widthOf;
    const struct {
        std::vector<std::u32string> strings;
        std::vector<double> moves;  // after each string but the last
        double charSpacing;         // in thousandths of the size
    } cases[] = {
        {{U"AM", U"Wi", U"A", U"MiWAM"}, {1, 1, -8}, -10},  // as the specimen's capitals
        {{U"AMW", U"iAM", U"WiAM"}, {-1, 1}, -20},          // moved by rounding only
    };
    // A line of the page kerns one pair the titles do not show: the page
    // kerns the face.
    const std::string kernedLine = " BT /F1 20 Tf 72 600 Td [" + dejaVu->shown(U"AMWi") + " 30 " +
                                   dejaVu->shown(U"iAMWAMWAMWAMWAMWAMW") + "] TJ ET";
    testsupport::ScratchDir dir("trackedtitle");
    for (const auto& c : cases) {
        std::string text, array = "[";
        for (size_t k = 0; k < c.strings.size(); ++k) {
            for (const char32_t g : c.strings[k]) base::appendUtf8(text, g);
            array += dejaVu->shown(c.strings[k]);
            if (k < c.moves.size()) array += " " + std::to_string(c.moves[k]) + " ";
        }
        array += "] TJ";
        SCOPED_TRACE(text);
        // Where each glyph after the first is moved on by a number of the array.
        std::vector<double> moveAfter;
        for (size_t k = 0; k < c.strings.size(); ++k) {
            for (size_t g = 0; g < c.strings[k].size(); ++g) moveAfter.push_back(0);
            if (k < c.moves.size()) moveAfter.back() = c.moves[k];
        }
        char spacing[32];
        std::snprintf(spacing, sizeof spacing, "%.4f Tc ", c.charSpacing * 64 / 1000);
        const fs::path path = dir.write(
            "title-" + std::to_string(&c - cases) + ".pdf",
            dejaVuPagePDF(dejaVu->program, cmap,
                          "BT /F1 64 Tf " + std::string(spacing) + "72 700 Td " + array + " ET" + kernedLine, widths));
        expectGlyphsWhereThePageSetsThem(path, text, 0.6, [&](size_t k, char32_t ch) {
            return 64 * (widthOf(ch) + c.charSpacing - moveAfter[k]) / 1000.0;
        });
    }
}

// A map a re-writer spoilt (Ghostscript's copy of the Devanagari reference
// card) gives a glyph a text of two characters, the second of which no
// glyph of the font is given: "े䜂" for the sign e with the nasal sign.
// Drawn by its characters, such a text showed the face's missing glyph
// after the sign, where the page draws its one glyph (ink IoU 0.71 beside
// poppler, MuPDF 0.81). Made here with the glyph of x given o + U+4E00: the
// page draws d, x and o, in one array and in a string of x alone.
TEST(PDFEmbeddedFace, AGlyphGivenACharacterNoGlyphDrawsIsDrawnForItsWholeText) {
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    ORV_REQUIRE(fs::exists(serif), serif.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(serif);
    ASSERT_TRUE(dejaVu);
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n3 beginbfchar\n<" +
                             dejaVu->code(U'd') + "> <0064>\n<" + dejaVu->code(U'o') + "> <006F>\n<" +
                             dejaVu->code(U'x') + "> <006F4E00>\nendbfchar\n";
    std::string widths = "/W [";
    for (const char32_t c : std::u32string_view(U"dox")) {
        const std::optional<int> w = thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c));
        ASSERT_TRUE(w);
        widths += " " + std::to_string(dejaVu->glyphs.at(c)) + " [" + std::to_string(*w) + "]";
    }
    widths += " ]";
    const auto shown = [&](const std::u32string& s) { return dejaVu->shown(s); };
    testsupport::ScratchDir dir("unreachedtext");
    const fs::path path =
        dir.write("unreached.pdf", dejaVuPagePDF(dejaVu->program, cmap,
                                                 "BT /F1 30 Tf 100 700 Td [" + shown(U"d") + " -20 " + shown(U"x") +
                                                     " -20 " + shown(U"o") + "] TJ 0 -100 Td " + shown(U"x") + " Tj ET",
                                                 widths));
    const auto page = importPage(path, 0);
    ASSERT_TRUE(page);
    const auto maxp = EmbeddedFontImport::tableData(byteSpan(dejaVu->program), "maxp");
    ASSERT_TRUE(maxp && maxp->size() >= 6);
    const uint16_t glyphCount = uint16_t((*maxp)[4] << 8 | (*maxp)[5]);
    // The glyphs added to draw a cluster's other characters as nothing are not counted.
    const PageRunGlyphs read = pageRunGlyphs(*page, true, {}, [&](uint16_t g) { return g < glyphCount; });
    std::vector<uint16_t> drawn = read.drawn;
    std::sort(drawn.begin(), drawn.end());
    std::vector<uint16_t> expected = {dejaVu->glyphs.at(U'd'), dejaVu->glyphs.at(U'o'), dejaVu->glyphs.at(U'x'),
                                      dejaVu->glyphs.at(U'x')};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected) << read.text;
    EXPECT_EQ(read.missing, "");
    EXPECT_NE(read.text.find("o\u4E00"), std::string::npos) << "the text is the map's: " << read.text;
}

// A specimen face's subset holds the ligature s_t beside small capitals
// that its map also gives s and t, and the page shows the ligature among
// lowercase letters. A glyph given several characters was drawn by the
// glyphs the face reaches for them, the lowest codes' (small capitals in
// place of the ligature, wider than the page sets it; ink IoU 0.78 beside
// poppler, MuPDF 0.96). Made here with the swash map, d given to the glyphs
// of D, d and q, and the glyph of x given "do": the page draws d, x and o
// in one array and x alone in a string; each x is drawn with its own glyph.
TEST(PDFEmbeddedFace, AGlyphGivenACharacterOfSeveralGlyphsIsDrawnForItsWholeText) {
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    ORV_REQUIRE(fs::exists(serif), serif.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(serif);
    ASSERT_TRUE(dejaVu);
    std::optional<SwashMap> map = swashLetterMap(*dejaVu);
    const std::optional<int> xWidth = thousandthsOf(dejaVu->program, dejaVu->glyphs.at(U'x'));
    ASSERT_TRUE(map && xWidth) << "a glyph of D, d, q, o or x has no width";
    map->cmap.replace(map->cmap.find("4 beginbfchar"), 13, "5 beginbfchar");
    map->cmap.insert(map->cmap.find("endbfchar"), "<" + dejaVu->code(U'x') + "> <0064006F>\n");
    map->widths.insert(map->widths.size() - 1,
                       std::to_string(dejaVu->glyphs.at(U'x')) + " [" + std::to_string(*xWidth) + "] ");
    const auto shown = [&](const std::u32string& s) { return dejaVu->shown(s); };
    testsupport::ScratchDir dir("severalglyphcluster");
    const fs::path path =
        dir.write("ligature.pdf", dejaVuPagePDF(dejaVu->program, map->cmap,
                                                "BT /F1 30 Tf 100 700 Td [" + shown(U"d") + " -20 " + shown(U"x") +
                                                    " -20 " + shown(U"o") + "] TJ 0 -100 Td " + shown(U"x") + " Tj ET",
                                                map->widths));
    const auto page = importPage(path, 0);
    ASSERT_TRUE(page);
    const auto maxp = EmbeddedFontImport::tableData(byteSpan(dejaVu->program), "maxp");
    ASSERT_TRUE(maxp && maxp->size() >= 6);
    const uint16_t glyphCount = uint16_t((*maxp)[4] << 8 | (*maxp)[5]);
    // The glyphs added to draw a cluster's other characters as nothing are not counted.
    const PageRunGlyphs read = pageRunGlyphs(*page, true, {}, [&](uint16_t g) { return g < glyphCount; });
    std::vector<uint16_t> drawn = read.drawn;
    std::sort(drawn.begin(), drawn.end());
    std::vector<uint16_t> expected = {dejaVu->glyphs.at(U'd'), dejaVu->glyphs.at(U'o'), dejaVu->glyphs.at(U'x'),
                                      dejaVu->glyphs.at(U'x')};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected) << read.text;
    EXPECT_EQ(read.missing, "");
    EXPECT_EQ(std::count(read.text.begin(), read.text.end(), 'd'), 3) << "the text is the map's: " << read.text;
}

// The Devanagari reference card's map gives one character to two glyphs
// four times over: ब to the letter and to the conjunct क्र, म to the letter
// and to ग्र, the vowel sign u to the sign and to प्र, the vowel sign i to the
// sign and to a conjunct. Its strings show them in arrays with clusters of
// their own (half forms, a vowel sign with the nasal sign), and each glyph
// must be drawn as often as the page shows it (counted in the pages' forms;
// poppler draws exactly these). Before, 21 glyphs of page 2 came out as the
// other glyph of their character ("सप्रची" for सूची, "स्बीन" for स्क्रीन).
TEST(PDFEmbeddedFace, TheReferenceCardsGlyphsOfOneCharacterAreEachDrawnWhereThePageShowsThem) {
    const fs::path source = unpackedCache() / "usr/share/doc/debian-refcard/refcard-hi-a4.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh gathers the corpus)");
    auto doc = openDocument(source);
    ASSERT_TRUE(doc);
    const std::vector<uint16_t> glyphs = {0x323, 0x39D, 0x325, 0x39F, 0x3B1, 0x464, 0x3AE, 0x461};
    const struct {
        size_t page;                // from 1
        std::vector<size_t> shown;  // of each of `glyphs`
    } cases[] = {{1, {3, 1, 17, 0, 11, 4, 0, 3}}, {2, {19, 9, 51, 4, 21, 18, 2, 10}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        const auto page = OrvPDFImport::convertPageTask(*doc, c.page - 1, {});
        ASSERT_TRUE(page);
        const PageRunGlyphs read = pageRunGlyphs(*page, true);
        std::vector<size_t> drawn;
        for (const uint16_t g : glyphs) drawn.push_back(size_t(std::count(read.drawn.begin(), read.drawn.end(), g)));
        EXPECT_EQ(drawn, c.shown);
    }
}

// The bench page of WeasyPrint-like Arabic (tools/convert-bench-set.py): its
// ToUnicode map gives each word to the first glyph drawn for it and nothing
// to the word's other glyphs, and the subset's own `cmap` names forms that
// are not always the ones the words join into. Every joined form of every
// word must reach the glyph the PDF drew at that letter; drawn in a system
// face instead, each line came out shorter than the page's and its words
// moved (ink IoU 0.58 beside poppler, MuPDF 0.94). The PDF draws medinah as
// CIDs 0x16 0x21 0x24 0x19 0x20 and salam as 0x1E 0x25 0x1A, left to right,
// its lam and alef as the one glyph 0x25.
TEST(PDFEmbeddedFace, AWordGivenToItsFirstGlyphReachesTheGlyphsDrawnForItsLetters) {
    const fs::path source = unpackedCache() / "bench-set/weasy-arabic.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/convert-bench-set.py makes it)");
    const auto page = importPage(source, 0);
    ASSERT_TRUE(page);
    std::map<std::string, std::map<char32_t, uint16_t>> glyphs;
    for (const auto& [id, bytes] : page->embeddedFonts)
        glyphs[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
    size_t forms = 0;
    std::string missing;
    std::optional<std::map<char32_t, uint16_t>> face;
    for (const Annotation& a : page->annots) {
        if (!a.embeddedFontId || !a.text || !base::bidi::hasArabic(*a.text)) continue;
        const auto it = glyphs.find(*a.embeddedFontId);
        ASSERT_NE(it, glyphs.end());
        if (!face) face = it->second;
        std::u16string units;
        for (size_t i = 0; i < a.text->size();) units.push_back(char16_t(base::decodeUtf8(*a.text, i)));
        for (const char16_t f : base::bidi::shapeArabic(units)) {
            if (f < 0x0600 || f == base::bidi::kLigatureFiller) continue;
            ++forms;
            if (!it->second.count(f)) base::appendUtf8(missing, f);
        }
    }
    ASSERT_GT(forms, 500u);
    EXPECT_EQ(missing, "") << "joined forms no glyph is reached for";
    ASSERT_TRUE(face);
    const std::pair<char32_t, uint16_t> drawn[] = {
        {0xFEE3, 0x20}, {0xFEAA, 0x19}, {0xFEF3, 0x24}, {0xFEE8, 0x21}, {0xFE94, 0x16},  // medinah
        {0xFEB3, 0x1A}, {0xFEFC, 0x25}, {0xFEE1, 0x1E},                                  // salam
    };
    for (const auto& [form, glyph] : drawn) {
        SCOPED_TRACE(int(form));
        ASSERT_TRUE(face->count(form));
        EXPECT_EQ(face->at(form), glyph);
    }
}

// A browser's print sets the bullet of a nested list in Verdana about a
// third of a point below the words after it, which are in Roboto. Drawn on
// the bullet's baseline, every line of the list came out that much low. The
// baselines are MuPDF's origins of the words' letters (mutool draw -F
// stext); the bullets sit at 309.336 and 758.617.
TEST(PDFEmbeddedFace, ListLinesSitOnTheBaselineOfTheirWordsNotOfTheirBullet) {
    const fs::path source = unpackedCache() / "usr/share/doc/fonts-sil-charis/documentation/pdf/history.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto page = importPage(source, 0);
    ASSERT_TRUE(page);
    const struct {
        const char* words;
        double baseline;
    } cases[] = {{"U+A7C4 LATIN CAPITAL LETTER C WITH PALATAL HOOK", 308.984},
                 {"U+02B8 MODIFIER LETTER SMALL Y", 758.266}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const auto found = std::find_if(page->annots.begin(), page->annots.end(), [&](const Annotation& a) {
            return a.type == "text" && a.text && a.text->starts_with(std::string("◦ ") + c.words);
        });
        ASSERT_NE(found, page->annots.end());
        ASSERT_TRUE(found->baselineY);
        EXPECT_NEAR(*found->baselineY, c.baseline, 0.02);
    }
}

TEST(PDFEmbeddedFace, RegularTeXCutsAreNotBoldWhateverTheirStem) {
    ORV_REQUIRE(fs::exists(tikzManual()), tikzManual().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    auto doc = openDocument(tikzManual());
    ASSERT_TRUE(doc);
    // Every font of the first pages that calls itself Regular is regular,
    // and the Bold cuts stay bold; one Regular cut here carries StemV 151.
    size_t regular = 0, bold = 0;
    for (size_t p = 0; p < std::min<size_t>(doc->pageCount(), 4); ++p) {
        const PDFObj resources = doc->doc().resolve(doc->pages()[p].get("Resources"));
        if (!resources.dictionary()) continue;
        const PDFFontTables fonts = loadPDFFont(doc->doc(), *resources.dictionary());
        for (const auto& [name, base] : fonts.fontBaseFontName) {
            SCOPED_TRACE(base);
            if (base.find("Regular") != std::string::npos) {
                EXPECT_FALSE(fonts.fontStyle.at(name).bold);
                ++regular;
            } else if (base.find("Bold") != std::string::npos) {
                EXPECT_TRUE(fonts.fontStyle.at(name).bold);
                ++bold;
            }
        }
    }
    EXPECT_GT(regular, 3u);
    EXPECT_GT(bold, 0u);
}

// Simple fonts whose programs the import converts or reads by glyph name:
// Type 1 programs (FontFile) of pdfTeX and Ghostscript, and Type1C programs
// that rely on the standard encoding. Each must come in as a face whose
// characters reach the glyphs the PDF drew: a glyph's own name stands for
// the character it is reached by.
TEST(PDFEmbeddedFace, Type1AndStandardEncodedCFFProgramsComeInAsTheirFaces) {
    const struct {
        const char* file;
        int64_t object;  // the font dictionary
        const char* what;
    } cases[] = {
        {"usr/share/doc/graphviz/pdf/dotguide.pdf", 5, "Type 1 NimbusRomNo9L-Regu, Differences"},
        {"usr/share/doc/graphviz/pdf/dotguide.pdf", 19, "Type 1 NimbusMonL-Regu, Differences"},
        {"usr/share/R/doc/manual/R-intro.pdf", 8, "Type 1 CMR10, built-in encoding, ToUnicode"},
        {"usr/share/doc/graphviz/pdf/neatoguide.pdf", 12, "Type1C Times-Roman, standard encoding, no ToUnicode"},
        {"usr/share/doc/graphviz/pdf/gvpr.1.pdf", 7, "Type1C Times-Roman, Differences"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.what);
        const fs::path path = unpackedCache() / c.file;
        ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        auto doc = openDocument(path);
        ASSERT_TRUE(doc);
        const PDFObj font = doc->doc().object(c.object);
        ASSERT_TRUE(font.dictionary());
        const PDFLoadedFont loaded = readPDFFont(doc->doc(), *font.dictionary());
        ASSERT_TRUE(loaded.embedded);
        const auto glyphs = EmbeddedFontImport::unicodeGlyphs(loaded.embedded->data);
        ASSERT_TRUE(glyphs);
        const auto cff = EmbeddedFontImport::tableData(loaded.embedded->data, "CFF ");
        ASSERT_TRUE(cff);
        const auto names = EmbeddedFontImport::cffGlyphNames(*cff);
        ASSERT_TRUE(names);
        size_t agreeing = 0;
        std::string wrong;
        for (const auto& [scalar, glyph] : *glyphs) {
            ASSERT_LT(glyph, names->size());
            const auto text = pdfGlyphNameToText((*names)[glyph]);
            if (!text) continue;  // a name the glyph table does not know
            std::string utf8;
            base::appendUtf8(utf8, scalar);
            if (*text == utf8) ++agreeing;
            else wrong += utf8 + "→" + (*names)[glyph] + " ";
        }
        EXPECT_GT(agreeing, 25u);
        EXPECT_EQ(wrong, "");
    }
}

// The user's guide sets its text in Times fonts it does not embed; poppler
// and MuPDF draw them in a Times face. Drawn in the proportional slot (a sans
// face) its letters came out in other shapes and widths; each Times cut is
// drawn in the serif face of its weight and slant, whose letters are as wide
// as Times's (thousandths of an em, from Times's own metrics).
TEST(PDFEmbeddedFace, TimesFontsThePDFDoesNotEmbedAreDrawnInASerifFace) {
    const fs::path path = unpackedCache() / "usr/share/doc/graphviz/pdf/neatoguide.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    auto doc = openDocument(path);
    ASSERT_TRUE(doc);
    const auto resolver = AnnotFontResolver::shared();
    const struct {
        int64_t object;  // the font dictionary
        const char* what;
        bool bold, italic;
        double a, m, capitalI;  // Times's widths of "a", "m" and "I"
    } cases[] = {
        {6, "Times-Roman", false, false, 444, 778, 333},
        {8, "Times-Bold", true, false, 500, 833, 389},
        {121, "Times-Italic", false, true, 500, 722, 333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PDFObj font = doc->doc().object(c.object);
        ASSERT_TRUE(font.dictionary());
        const PDFLoadedFont loaded = readPDFFont(doc->doc(), *font.dictionary());
        ASSERT_TRUE(loaded.embedded) << "drawn in a slot face";
        const std::string& id = loaded.embedded->contentId;
        resolver->registerEmbeddedFont(id, loaded.embedded->data);
        ASSERT_TRUE(resolver->hasEmbeddedFont(id));
        EXPECT_NEAR(resolver->embeddedAdvance(id, 0, c.bold, c.italic, U'a', 1000), c.a, 2);
        EXPECT_NEAR(resolver->embeddedAdvance(id, 0, c.bold, c.italic, U'm', 1000), c.m, 2);
        EXPECT_NEAR(resolver->embeddedAdvance(id, 0, c.bold, c.italic, U'I', 1000), c.capitalI, 2);
    }
    // Courier is drawn in the face fontconfig gives for it, as poppler draws
    // it, not in the monospaced slot.
    const PDFObj courier = doc->doc().object(28);
    ASSERT_TRUE(courier.dictionary());
    const auto courierProgram = readPDFFont(doc->doc(), *courier.dictionary()).embedded;
    ASSERT_TRUE(courierProgram) << "drawn in a slot face";
    const auto nimbusMono = base::readFile(kURW + "NimbusMonoPS-Regular.otf");
    ASSERT_TRUE(nimbusMono) << kURW << "NimbusMonoPS-Regular.otf is missing (tools/setup.sh installs fonts-urw-base35)";
    EXPECT_EQ(courierProgram->contentId, EmbeddedFontImport::makeContentId(byteSpan(*nimbusMono)));
    // On the page, the heading in Times-Bold and a paragraph's line in
    // Times-Roman name the serif faces, and the page carries them.
    const auto page = importPage(path, 1);
    ASSERT_TRUE(page);
    size_t named = 0;
    for (const Annotation& a : page->annots) {
        if (!a.text || !(*a.text == "1 Introduction" || a.text->starts_with("nications and computer")))
            continue;
        SCOPED_TRACE(*a.text);
        ASSERT_TRUE(a.embeddedFontId);
        const auto bytes = page->embeddedFonts.find(*a.embeddedFontId);
        ASSERT_NE(bytes, page->embeddedFonts.end());
        resolver->registerEmbeddedFont(*a.embeddedFontId, std::span<const uint8_t>(bytes->second));
        const bool bold = *a.text == "1 Introduction";
        EXPECT_NEAR(resolver->embeddedAdvance(*a.embeddedFontId, 0, bold, false, U'm', 1000), bold ? 833 : 778, 2);
        ++named;
    }
    EXPECT_EQ(named, 2u);
}

// A standard font the PDF does not embed is drawn in the face fontconfig
// gives for its name, weight and slant (`fc-match Helvetica:bold`), as
// poppler draws it: the URW faces for the PostScript names, Liberation for
// the Windows ones, each a face metric-compatible with the font. Its program
// is that face's file, and a font without widths of its own measures as that
// face (thousandths of an em, from the standard fonts' metrics). The narrow
// cuts of Helvetica and Arial, however their names are spelt, are drawn and
// measured in the narrow face metric-compatible with them (Nimbus Sans
// Narrow), not in the full-width one. Names of other fonts keep the system
// slots.
TEST(PDFEmbeddedFace, StandardFontsThePDFDoesNotEmbedAreDrawnInTheFaceTheirNameMatches) {
    const std::string liberation = "/usr/share/fonts/truetype/liberation2/";
    const struct {
        const char* baseFont;
        std::string file;    // empty: no program, the slot draws it
        double a, capitalW;  // widths of "a" and "W"
    } cases[] = {
        {"Helvetica", kURW + "NimbusSans-Regular.otf", 556, 944},
        {"Helvetica-BoldOblique", kURW + "NimbusSans-BoldItalic.otf", 556, 944},
        {"Courier", kURW + "NimbusMonoPS-Regular.otf", 600, 600},
        {"Courier-Bold", kURW + "NimbusMonoPS-Bold.otf", 600, 600},
        {"Times-Roman", kURW + "NimbusRoman-Regular.otf", 444, 944},
        {"Times-BoldItalic", kURW + "NimbusRoman-BoldItalic.otf", 500, 889},
        {"ABCDEF+Helvetica-Bold", kURW + "NimbusSans-Bold.otf", 556, 944},
        {"Arial,Bold", liberation + "LiberationSans-Bold.ttf", 556, 944},
        {"ArialMT", liberation + "LiberationSans-Regular.ttf", 556, 944},
        {"TimesNewRomanPS-ItalicMT", liberation + "LiberationSerif-Italic.ttf", 500, 833},
        {"CourierNew", liberation + "LiberationMono-Regular.ttf", 600, 600},
        {"Helvetica-Narrow", kURW + "NimbusSansNarrow-Regular.otf", 456, 774},
        {"Helvetica-Narrow-BoldOblique", kURW + "NimbusSansNarrow-BoldOblique.otf", 456, 774},
        {"ArialNarrow", kURW + "NimbusSansNarrow-Regular.otf", 456, 774},
        {"ArialNarrow-Bold", kURW + "NimbusSansNarrow-Bold.otf", 456, 774},
        {"Arial-Narrow-Bold", kURW + "NimbusSansNarrow-Bold.otf", 456, 774},
        {"ABCDEF+ArialNarrow,Italic", kURW + "NimbusSansNarrow-Oblique.otf", 456, 774},
        {"Arial#20Narrow,BoldItalic", kURW + "NimbusSansNarrow-BoldOblique.otf", 456, 774},
        {"Verdana", "", 0, 0},
        {"Arial-Black", "", 0, 0},
        {"Helvetica-Condensed", "", 0, 0},
        {"ArialNarrowSpecial", "", 0, 0},
    };
    std::vector<std::string> fonts;
    for (const auto& c : cases)
        fonts.push_back(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + c.baseFont + " >>");
    const auto doc = pdfContentFixture("/MediaBox [0 0 200 200]", {}, fonts);
    ASSERT_TRUE(doc);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.baseFont);
        const PDFObj font = doc->object(int64_t(4 + k));
        ASSERT_TRUE(font.dictionary());
        const PDFLoadedFont loaded = readPDFFont(*doc, *font.dictionary());
        if (c.file.empty()) {
            EXPECT_FALSE(loaded.embedded);
            continue;
        }
        const auto bytes = base::readFile(c.file);
        ASSERT_TRUE(bytes) << c.file << " is missing (tools/setup.sh installs "
                           << (c.file.starts_with(kURW) ? "fonts-urw-base35" : "fonts-liberation2") << ")";
        ASSERT_TRUE(loaded.embedded) << "drawn in a slot face";
        EXPECT_EQ(loaded.embedded->contentId, EmbeddedFontImport::makeContentId(byteSpan(*bytes)));
        ASSERT_TRUE(loaded.widths);
        const double* a = loaded.widths->find('a');
        const double* w = loaded.widths->find('W');
        ASSERT_TRUE(a && w);
        EXPECT_NEAR(*a, c.a, 1);
        EXPECT_NEAR(*w, c.capitalW, 1);
    }
}

TEST(PDFEmbeddedFace, BoldSignalsThatDisagreeWithTheNameOrWeightAreDropped) {
    const struct {
        const char* name;
        std::optional<int64_t> flags;
        std::optional<double> stemV;
        std::optional<int> weight;
        bool bold;
    } cases[] = {
        {"UHMKCD+LMRoman10-Regular", 4, 151, {}, false},  // the stem of a TeX regular cut
        {"Times-Roman", 0x40000, {}, {}, false},           // ForceBold on a name that says Roman
        {"GaramondBook", {}, 160, {}, false},
        {"LMRoman10-Bold", {}, 60, 400, true},  // the name's own weight word wins
        {"Foo", {}, 151, 400, false},           // the program's weight outranks the stem
        {"Foo", {}, {}, 700, true},
        {"Foo", {}, 151, {}, true},             // nothing better known: the stem decides
        {"Foo", 0x40000, {}, {}, true},
        {"Foo", {}, 100, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolvePDFFontStyle(c.name, c.flags, {}, c.stemV, c.weight).bold, c.bold);
    }
}

// The feature tables of the Scheherazade document show letters and marks
// in several glyphs of one embedded face, glyph by glyph: a letter's
// standard form and its Kurdish, Sindhi or Urdu one, the superscript alef
// small over every letter or large over a word's last. Laid out, each page's
// Arabic must be drawn with the glyphs the PDF shows, each as often as the
// PDF shows it (before, a face reached one glyph per form or mark, and a
// right-to-left line drew parts of other faces in its own: page 6 drew
// 287 of its 376 glyphs).
TEST(PDFEmbeddedFace, TheFeatureTablesAreDrawnWithTheVariantGlyphsThePDFShows) {
    const fs::path source = unpackedCache() / "usr/share/doc/fonts-sil-scheherazade/documentation/Scheherazade-features.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    auto doc = openDocument(source);
    ASSERT_TRUE(doc);
    const struct {
        size_t page;  // from 1
        size_t shown, drawn;  // the glyphs the PDF shows, and those it shows drawn at least
    } cases[] = {{3, 177, 174}, {4, 52, 47}, {5, 180, 162}, {6, 376, 336}, {7, 31, 29}, {8, 14, 14}, {9, 14, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        const auto page = OrvPDFImport::convertPageTask(*doc, c.page - 1, {});
        ASSERT_TRUE(page);
        const std::map<uint16_t, size_t> shown = shownGlyphCounts(*doc, c.page - 1, "TT6");
        const std::map<uint16_t, size_t> drawn = drawnGlyphCounts(*page);
        size_t total = 0, matched = 0;
        std::string lost;
        for (const auto& [glyph, n] : shown) {
            total += n;
            const auto d = drawn.find(glyph);
            const size_t m = d == drawn.end() ? 0 : std::min(n, d->second);
            matched += m;
            if (m < n) lost += " " + std::to_string(glyph) + "x" + std::to_string(n - m);
        }
        EXPECT_EQ(total, c.shown);
        EXPECT_GE(matched, c.drawn) << "glyphs drawn less often than shown:" << lost;
        if (c.page != 6) continue;
        // The small and the large superscript alef, each as often as shown.
        const auto count = [](const std::map<uint16_t, size_t>& m, uint16_t g) {
            const auto at = m.find(g);
            return at == m.end() ? size_t(0) : at->second;
        };
        EXPECT_EQ(count(shown, 0x044D), 142u);
        EXPECT_EQ(count(shown, 0x044E), 46u);
        EXPECT_EQ(count(drawn, 0x044D), 142u);
        EXPECT_EQ(count(drawn, 0x044E), 46u);
    }
}

// The feature tables' sample lines read from right to left; the writer shows
// each word as a string of its own and each space in a face of its own,
// moving to every word by hand. Each word of such a line, laid out, must
// start (at its left end) where the PDF shows it. Before, the spaces were
// drawn at a width of their own and the words drifted, word by word, up to
// five points to the left by the end of a line.
TEST(PDFEmbeddedFace, WordsOfTheFeatureTablesRightToLeftLinesStandWhereThePDFShowsThem) {
    const fs::path source =
        unpackedCache() / "usr/share/doc/fonts-sil-scheherazade/documentation/Scheherazade-features.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    auto doc = openDocument(source);
    ASSERT_TRUE(doc);
    const size_t index = 2;  // page 3: the Language, Dal and Meem rows
    const auto page = OrvPDFImport::convertPageTask(*doc, index, {});
    ASSERT_TRUE(page);
    registerPageFaces(*page);
    // Where the PDF shows its words: the strings of letters as the content
    // stream sets them, those that meet made one word.
    struct Shown {
        double baseline, left, right;
    };
    std::vector<Shown> shown;
    for (const JSONObject& o : convertPDFPageContent(doc->doc(), doc->pages().at(index)).annots) {
        const JSONValue* text = o.find("text");
        if (!text || !text->ifString() || !base::bidi::hasRightToLeft(*text->ifString())) continue;
        const JSONValue* x = o.find("baselineX");
        const JSONValue* y = o.find("baselineY");
        const JSONValue* w = o.find("w");
        if (!x || !y || !w || !x->ifNumber() || !y->ifNumber() || !w->ifNumber()) continue;
        shown.push_back({*y->ifNumber(), *x->ifNumber(), *x->ifNumber() + *w->ifNumber()});
    }
    size_t lines = 0, words = 0;
    for (const Annotation& a : page->annots) {
        if (a.type != "text" || !a.text || !a.x || !a.w || !a.baselineY || !a.paraDirection) continue;
        std::vector<std::string> read;  // the line's words as they are read, right to left
        for (size_t from = 0; from <= a.text->size();) {
            const size_t at = std::min(a.text->find(' ', from), a.text->size());
            if (at > from) read.push_back(a.text->substr(from, at - from));
            from = at + 1;
        }
        if (read.size() < 5) continue;
        std::vector<Shown> row;
        for (const Shown& s : shown)
            if (std::abs(s.baseline - *a.baselineY) < 1 && s.left >= *a.x - 1 && s.right <= *a.x + *a.w + 1)
                row.push_back(s);
        std::sort(row.begin(), row.end(), [](const Shown& p, const Shown& q) { return p.left > q.left; });
        std::vector<Shown> merged;
        for (const Shown& s : row) {
            if (!merged.empty() && merged.back().left - s.right < 0.5)
                merged.back().left = std::min(merged.back().left, s.left);
            else
                merged.push_back(s);
        }
        SCOPED_TRACE(*a.text);
        ASSERT_EQ(merged.size(), read.size());
        Annotation placed = a;
        *placed.w *= TextLayout::pxPerPt;
        const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(placed));
        size_t from = 0;
        for (size_t k = 0; k < read.size(); ++k) {
            const size_t at = a.text->find(read[k], from);
            from = at + read[k].size();
            const auto extents = TextLayout::logicalRangeExtents(laid, 0, int64_t(at), int64_t(from));
            ASSERT_FALSE(extents.empty()) << read[k];
            EXPECT_NEAR(*a.x + extents.front().first * TextLayout::ptPerPx, merged[k].left, 0.75) << read[k];
            ++words;
        }
        ++lines;
    }
    EXPECT_GE(lines, 6u);
    EXPECT_GE(words, 60u);
}

}  // namespace
