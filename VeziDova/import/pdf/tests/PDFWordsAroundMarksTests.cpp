// ctest-labels: pdfimport text
// Words a writer breaks at the marks it shows on their own: the Hindi
// reference card shows each vowel sign and reph in a string of its own,
// raised or lowered a little off the baseline, and the rest of the word in
// the next string. Its three columns set their lines a point or two above
// and below one another, so that by position alone the rest of a word came
// after a line of another column, or started a cell of its own, and the word
// was read in two pieces. Every word of the table is read whole as often as
// the better of pdftotext and MuPDF reads it in the source.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/TextScalars.h"
#include "base/Unicode.h"
#include "base/Utf.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// The words of a text in NFC, without the characters that stand for glyphs
// the font gives no text (ours) and without U+FFFD (MuPDF's for them).
std::map<std::string, size_t> wordCounts(const std::string& text) {
    std::string readable;
    TextScalars::forEachScalar(text, [&](char32_t c) {
        if (!EmbeddedFontImport::isGlyphWithoutText(c) && c != U'\uFFFD') base::appendUtf8(readable, c);
    });
    std::istringstream in(base::toNFC(readable));
    std::map<std::string, size_t> counts;
    for (std::string w; in >> w;) ++counts[w];
    return counts;
}

TEST(PDFWordsAroundMarks, WordsBrokenAtMarksBetweenColumnsAreReadWhole) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("mutool");
    const fs::path path = unpackedCache() / "usr/share/doc/debian-refcard/refcard-hi-a4.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh gathers the corpus)");
    const testsupport::RunResult poppler = testsupport::run(
        *testsupport::findProgram("pdftotext"), {"-f", "2", "-l", "2", "-enc", "UTF-8", path.string(), "-"});
    ASSERT_EQ(poppler.exitCode, 0) << poppler.err;
    const testsupport::RunResult mupdf =
        testsupport::run(*testsupport::findProgram("mutool"), {"draw", "-q", "-F", "txt", "-o", "-", path.string(), "2"});
    ASSERT_EQ(mupdf.exitCode, 0) << mupdf.err;
    const auto byPoppler = wordCounts(poppler.out), byMuPDF = wordCounts(mupdf.out);
    const auto ours = wordCounts(importedPageText(path, 1));
    const auto count = [](const std::map<std::string, size_t>& words, const std::string& w) {
        const auto it = words.find(w);
        return it == words.end() ? size_t(0) : it->second;
    };
    // Broken at a reph shown after its consonant, at a vowel sign lowered
    // under the line, at an anusvara raised over it.
    const std::vector<std::string> words = {
        "अंतगर्त", "बमादेश।", "है।", "हैं।", "पैकेज-नाम", "पैकेजों", "बंद", "संपादक।",
    };
    for (const std::string& w : words) {
        const size_t readers = std::max(count(byPoppler, w), count(byMuPDF, w));
        EXPECT_GT(readers, 0u) << w << " is read by neither reader";
        EXPECT_GE(count(ours, w), readers) << w;
    }
}

}  // namespace
