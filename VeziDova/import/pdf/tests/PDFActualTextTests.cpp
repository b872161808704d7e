// ctest-labels: pdfimport
// Marked-content spans that give their glyphs' text (/ActualText), as a word
// processor writes Myanmar: the ToUnicode map gives a cluster's text to its
// first glyph, or leaves the glyphs of vowel signs and medials out, and the
// span says what the cluster reads. Imported text reads as the spans say,
// as pdftotext reads it, and every character is drawn in the face of the
// PDF's font, with the glyph the span drew for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/FileIO.h"
#include "base/Utf.h"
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
        noText += (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xA1 && c <= 0xFF);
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
