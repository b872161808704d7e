// ctest-labels: pdfimport
// The words of imported text, measured against pdftotext on real files of
// many writers (pdfTeX, XeTeX, groff through Ghostscript, Ghostscript,
// LibreOffice, cairo): over the first three pages of each file, the words of
// the page's text objects, counted as a multiset, hold nearly all of the
// words pdftotext reads. A word is a token between white space that holds a
// letter or a digit; both sides are compared in NFC, without the characters
// that stand for glyphs a font gives no text. Words glued together
// (a lost space) or torn apart (a space too many) miss.

#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFToUnicode.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/TextScalars.h"
#include "base/Utf.h"
#include "base/Unicode.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

struct RecallFile {
    fs::path path;
    const char* writer;
};

std::vector<RecallFile> recallFiles() {
    const fs::path cache = unpackedCache();
    const fs::path refcard = cache / "usr/share/doc/debian-refcard";
    const fs::path graphviz = cache / "usr/share/doc/graphviz/pdf";
    const fs::path cups = cache / "usr/share/cups/data";
    const fs::path sil = cache / "usr/share/doc";
    return {
        {"/usr/share/doc/asymptote/asymptote.pdf", "pdfTeX"},
        {"/usr/share/doc/asymptote/CAD.pdf", "pdfTeX"},
        {"/usr/share/doc/libtasn1-doc/libtasn1.pdf", "pdfTeX"},
        {"/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf", "pdfTeX"},
        {cache / "usr/share/R/doc/manual/R-intro.pdf", "pdfTeX"},
        {cache / "usr/share/R/doc/manual/R-FAQ.pdf", "pdfTeX"},
        {graphviz / "dotguide.pdf", "pdfTeX"},
        {graphviz / "neatoguide.pdf", "pdfTeX"},
        {refcard / "refcard-en-a4.pdf", "XeTeX"},
        {refcard / "refcard-de-a4.pdf", "XeTeX"},
        {refcard / "refcard-fr-a4.pdf", "XeTeX"},
        {refcard / "refcard-pl-a4.pdf", "XeTeX"},
        {refcard / "refcard-ru-a4.pdf", "XeTeX"},
        {refcard / "refcard-ja-a4.pdf", "XeTeX"},
        {cache / "usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf", "XeTeX"},
        {cache / "usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf", "Ghostscript"},
        {graphviz / "dot.1.pdf", "Ghostscript"},
        {graphviz / "gvpr.1.pdf", "Ghostscript"},
        {cups / "form_english.pdf", "LibreOffice"},
        {cups / "form_russian.pdf", "LibreOffice"},
        {cups / "default-testpage.pdf", "cairo"},
        {sil / "fonts-sil-charis/documentation/pdf/about.pdf", "cairo"},
        {sil / "fonts-sil-charis/documentation/pdf/history.pdf", "cairo"},
        {sil / "fonts-sil-andika/documentation/pdf/design.pdf", "cairo"},
        {sil / "fonts-sil-andika/documentation/pdf/features.pdf", "cairo"},
    };
}

constexpr int kPages = 3;

bool hasLetterOrDigit(const std::string& token) {
    bool found = false;
    TextScalars::forEachScalar(token, [&](char32_t c) {
        found = found || (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
    });
    return found;
}

// The text as a reader takes it: the characters that stand for glyphs
// without text are no part of it.
std::string readableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    TextScalars::forEachScalar(text, [&](char32_t c) {
        if (!EmbeddedFontImport::isGlyphWithoutText(c)) base::appendUtf8(out, c);
    });
    return out;
}

std::map<std::string, size_t> wordCounts(const std::string& text) {
    std::istringstream in(base::toNFC(readableText(text)));
    std::map<std::string, size_t> counts;
    for (std::string w; in >> w;)
        if (hasLetterOrDigit(w)) ++counts[w];
    return counts;
}

int pdfinfoPageCount(const fs::path& path) {
    const testsupport::RunResult info = testsupport::run(*testsupport::findProgram("pdfinfo"), {path.string()});
    std::istringstream in(info.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
    return 0;
}

struct Recall {
    size_t reference = 0;
    size_t found = 0;
};

TEST(PDFWordRecall, ImportedTextHoldsTheWordsPdftotextReads) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("pdfinfo");
    std::map<std::string, Recall> byWriter;
    Recall total;
    std::string table;
    for (const RecallFile& file : recallFiles()) {
        ORV_REQUIRE(fs::exists(file.path),
                    file.path.string() + " is missing (tools/setup.sh and tools/testdata-pdf.sh provide it)");
        const int pages = std::min(pdfinfoPageCount(file.path), kPages);
        ASSERT_GT(pages, 0) << file.path;
        std::string ours;
        for (int page = 0; page < pages; ++page) ours += importedPageText(file.path, page) + "\n";
        const testsupport::RunResult reference =
            testsupport::run(*testsupport::findProgram("pdftotext"),
                             {"-f", "1", "-l", std::to_string(pages), "-enc", "UTF-8", file.path.string(), "-"});
        ASSERT_EQ(reference.exitCode, 0) << file.path << ": " << reference.err;

        const std::map<std::string, size_t> theirs = wordCounts(reference.out), mine = wordCounts(ours);
        Recall r;
        std::string missed;
        for (const auto& [word, count] : theirs) {
            const auto it = mine.find(word);
            const size_t have = it == mine.end() ? 0 : std::min(it->second, count);
            r.reference += count;
            r.found += have;
            if (have < count && missed.size() < 600) missed += " " + word;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%6.1f %%  %5zu of %5zu  %-11s ", 100.0 * double(r.found) / double(r.reference),
                      r.found, r.reference, file.writer);
        table += line + file.path.filename().string() + "\n    missed:" + missed + "\n";
        total.reference += r.reference;
        total.found += r.found;
        byWriter[file.writer].reference += r.reference;
        byWriter[file.writer].found += r.found;
    }
    for (const auto& [writer, r] : byWriter) {
        char line[120];
        std::snprintf(line, sizeof line, "%6.1f %%  %-11s\n", 100.0 * double(r.found) / double(r.reference),
                      writer.c_str());
        table += line;
    }
    std::printf("%s", table.c_str());
    ASSERT_GT(total.reference, 10000u);
    const double recall = double(total.found) / double(total.reference);
    std::printf("recall %.1f %% (%zu of %zu words)\n", 100 * recall, total.found, total.reference);
    EXPECT_GE(recall, 0.95) << table;
}

struct PhraseCase {
    fs::path path;
    int64_t page;  // from 0
    const char* phrase;
};

// Each phrase stands in the imported text of its page.
template <size_t N>
void expectPhrases(const PhraseCase (&cases)[N]) {
    for (const PhraseCase& c : cases) {
        ORV_REQUIRE(fs::exists(c.path), c.path.string() + " is missing (tools/testdata-pdf.sh provides it)");
        const std::string text = importedPageText(c.path, c.page);
        EXPECT_NE(text.find(c.phrase), std::string::npos) << c.path.filename() << " page " << c.page + 1 << ": "
                                                          << c.phrase << "\nimported: " << text.substr(0, 3000);
    }
}

// Spaces that a word space after or before punctuation, or between runs of
// two fonts, carries; accents that TeX draws over a letter of the font.
TEST(PDFWordRecall, PunctuationAndAccentsAsTheyAreSet) {
    const fs::path cache = unpackedCache();
    const PhraseCase cases[] = {
        {cache / "usr/share/doc/debian-refcard/refcard-ja-a4.pdf", 0, "if [up][down]"},
        {cache / "usr/share/doc/debian-refcard/refcard-en-a4.pdf", 0, "Version 12 – Debian 12"},
        {cache / "usr/share/R/doc/manual/R-intro.pdf", 8, "> q()"},
        {cache / "usr/share/R/doc/manual/R-intro.pdf", 9, "> help(solve)"},
        {cache / "usr/share/R/doc/manual/R-FAQ.pdf", 12, "(Wirtschaftsuniversität Wien)"},
        {cache / "usr/share/R/doc/manual/R-intro.pdf", 103, "François"},
        // An accent shown on its own before the letter it is drawn over.
        {cache / "usr/share/doc/gnuplot/gnuplot.pdf", 0, "Timothée Lecomte"},
        // Bold brackets a word space from italic words (groff).
        {cache / "usr/share/doc/graphviz/pdf/gvpr.1.pdf", 2, "if( expression ) statement [ else statement ]"},
        // Word spaces set as character spacing inside one string.
        {cache / "usr/share/doc/graphviz/pdf/dot.1.pdf", 0, "Thus, they largely share"},
        {cache / "usr/share/doc/graphviz/pdf/dot.1.pdf", 0, "neato [options] ["},
        // A vowel sign pdfTeX shows on its own, a hair past the start of the
        // next letter, stays with the letter it was shown after.
        {cache / "usr/share/doc/debian-refcard/refcard-hi-a4.pdf", 0, "\u0908-\u092E\u0947\u0932"},
        // An extension a word space after the word before it (the move of a
        // TJ array) starts a word of its own.
        {cache / "usr/share/doc/debian-refcard/refcard-hi-a4.pdf", 1, "z for .gz, j"},
        {cache / "usr/share/doc/debian-refcard/refcard-hi-a4.pdf", 1, "for .bz2, J for .xz."},
    };
    expectPhrases(cases);
}

// Words of the Hindi reference card whose vowel signs and rephs are shown as
// strings of their own without advancing, drawn back over the letters before
// them: each word is read whole where pdftotext reads it whole.
TEST(PDFWordRecall, DevanagariPiecesShownApartReadInTheirWords) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path card = unpackedCache() / "usr/share/doc/debian-refcard/refcard-hi-a4.pdf";
    ORV_REQUIRE(fs::exists(card), card.string() + " is missing (tools/testdata-pdf.sh provides it)");
    struct WordCase {
        int page;  // from 1
        const char* word;
    };
    const WordCase cases[] = {
        {1, "नेटवर्क"},  // a reph between its runs
        {1, "फाइलें"},   // vowel signs an em back over the last letter
        {2, "रपोटर्"},   // a reph, then the next word a space on
        {2, "नगर्म"},
        {2, "वणर्न"},
        {2, "वतर्मान"},
    };
    std::map<int, std::pair<std::map<std::string, size_t>, std::map<std::string, size_t>>> pages;
    for (const WordCase& c : cases) {
        auto [it, added] = pages.try_emplace(c.page);
        if (added) {
            const testsupport::RunResult reference = testsupport::run(
                *testsupport::findProgram("pdftotext"),
                {"-f", std::to_string(c.page), "-l", std::to_string(c.page), "-enc", "UTF-8", card.string(), "-"});
            ASSERT_EQ(reference.exitCode, 0) << reference.err;
            it->second = {wordCounts(reference.out), wordCounts(importedPageText(card, c.page - 1))};
        }
        const auto& [theirs, mine] = it->second;
        const std::string word = base::toNFC(c.word);
        ASSERT_TRUE(theirs.count(word)) << "pdftotext does not read " << c.word << " on page " << c.page;
        EXPECT_GE(mine.count(word) ? mine.at(word) : 0, theirs.at(word)) << c.word << " on page " << c.page;
    }
}

// Symbols of TeX's math fonts come in as their characters, whether the font
// names them in its Differences, only in the embedded program's own encoding,
// or in an encoding its ToUnicode map leaves out.
TEST(PDFWordRecall, MathSymbolsAsTheFontsNameThem) {
    const fs::path cache = unpackedCache();
    const fs::path tikz = cache / "usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf";
    const fs::path intro = cache / "usr/share/R/doc/manual/R-intro.pdf";
    const PhraseCase cases[] = {
        {tikz, 0, "p(x)dx \u2248 0.954"},  // ≈ by Differences, the period by the encoding the ToUnicode map lacks
        {tikz, 0, "2\u03C0"},
        {intro, 7, "\u2022 an effective data handling"},  // the bullet at code 15 of CMSY's own encoding
        {intro, 25, "3\u00D74\u00D72 = 24 entries"},
        {intro, 30, "\u22121"},         // the minus sign at code 0
        {intro, 2, "Preface . . . ."},  // CMMI's leader dots at code 58
        // The big circle TeX sets around "c" has no character; its embedded
        // face draws it through the character for a glyph without text.
        {"/usr/share/doc/libtasn1-doc/libtasn1.pdf", 1, "Copyright \U0010000D c 2001"},
    };
    expectPhrases(cases);
}

// No code of any font of the set comes in as a control character (such a
// character draws as a box); line breaks between the lines of a paragraph
// are the only ones.
TEST(PDFWordRecall, ImportedTextHoldsNoControlCharacters) {
    for (const RecallFile& file : recallFiles()) {
        ORV_REQUIRE(fs::exists(file.path),
                    file.path.string() + " is missing (tools/setup.sh and tools/testdata-pdf.sh provide it)");
        for (int page = 0; page < kPages; ++page) {
            const std::string text = importedPageText(file.path, page);
            std::string found;
            TextScalars::forEachScalar(text, [&](char32_t c) {
                if (c != U'\n' && pdfIsControlCharacter(c) && found.size() < 40) found += " U+" + std::to_string(c);
            });
            EXPECT_TRUE(found.empty()) << file.path.filename() << " page " << page + 1 << ":" << found;
        }
    }
}

}  // namespace
