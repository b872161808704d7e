// ctest-labels: pdfimport text
// ctest-tools: orv-convert
// Glyphs a writer sets at advances of its own (a browser's print, each width
// rounded to whole pixels of its screen size, every glyph moved there by the
// number after it): the face the page is drawn in takes those advances, so
// the letters of a word lie where MuPDF finds them in the source; writers
// that kern only some pairs (pdfTeX) keep their faces as they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFSetAdvances.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

struct Char {
    double x = 0;
    std::string c;
    int word = 0;
};

// The characters but white space MuPDF reads from a page (1-based), in
// reading order, x divided by `scale`; each line and each blank starts a
// new word.
std::optional<std::vector<Char>> mupdfChars(const fs::path& pdf, int page, double scale = 1) {
    const auto r = testsupport::runOnPath("mutool", {"draw", "-F", "stext", "-o", "-", pdf.string(), std::to_string(page)});
    if (r.exitCode != 0) return std::nullopt;
    std::vector<Char> out;
    int word = 0;
    static const std::regex tag(R"re(<line\b|<char\b[^>]*?\bx="([-\d.]+)"[^>]*?\bc="([^"]*)")re");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (!m[1].matched) {
            ++word;
            continue;
        }
        const std::string c = m[2];
        if (c == " " || c.empty()) {
            ++word;
            continue;
        }
        out.push_back({std::stod(m[1]) / scale, c, word});
    }
    return out;
}

// The share of the matched characters of the source page that lie more than
// a quarter point from where the export puts them, counted from where the
// export puts the first matched character of their word: the drift inside
// words. Characters are matched in reading order (longest common sequence).
std::optional<double> insideWordDrift(const fs::path& source, int page, const testsupport::ScratchDir& dir) {
    const fs::path ours = dir.path() / "ours.pdf";
    const auto converted =
        testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string(), "--layout", std::to_string(page)});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    if (converted.exitCode != 0) return std::nullopt;
    // The export draws the page at the layout's print scale, which its first cm gives.
    const auto stream = testsupport::runOnPath("mutool", {"show", "-b", ours.string(), "pages/1/Contents"});
    std::smatch m;
    static const std::regex firstCm(R"(^\s*(?:q\s+)?([-\d.]+)\s+0\s+0\s+([-\d.]+)\s+[-\d.]+\s+[-\d.]+\s+cm)");
    if (stream.exitCode != 0 || !std::regex_search(stream.out, m, firstCm)) return std::nullopt;
    const double scale = std::stod(m[1]) * 4 / 3;
    const auto theirs = mupdfChars(source, page), mine = mupdfChars(ours, 1, scale);
    if (!theirs || !mine || theirs->empty() || mine->empty()) return std::nullopt;
    const size_t n = theirs->size(), k = mine->size();
    std::vector<uint16_t> lcs((n + 1) * (k + 1), 0);
    const auto at = [&](size_t i, size_t j) -> uint16_t& { return lcs[i * (k + 1) + j]; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = k; j-- > 0;)
            at(i, j) = (*theirs)[i].c == (*mine)[j].c ? uint16_t(at(i + 1, j + 1) + 1)
                                                      : std::max(at(i + 1, j), at(i, j + 1));
    std::map<int, double> start;
    size_t matched = 0, off = 0;
    for (size_t i = 0, j = 0; i < n && j < k;) {
        if ((*theirs)[i].c == (*mine)[j].c) {
            const double d = (*mine)[j].x - (*theirs)[i].x;
            const double first = start.try_emplace((*theirs)[i].word, d).first->second;
            ++matched;
            if (std::fabs(d - first) > 0.25) ++off;
            ++i, ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    EXPECT_GT(matched, n * 9 / 10) << "characters of the source matched";
    return matched ? double(off) / double(matched) : 1.0;
}

// Pages of the SIL documentation, printed by a browser through cairo: every
// glyph of a word is moved to its pixel advance by the number after it. As
// the faces drew them at their widths, 39 to 57 % of the letters lay more
// than a quarter point off inside their words.
TEST(PDFSetAdvances, LettersOfABrowsersPrintLieInsideTheirWordsWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    const fs::path sil = unpackedCache() / "usr/share/doc";
    const struct {
        const char* file;
        int page;
    } cases[] = {{"fonts-sil-charis/documentation/pdf/history.pdf", 3},
                 {"fonts-sil-charis/documentation/pdf/about.pdf", 1},
                 {"fonts-sil-andika/documentation/pdf/design.pdf", 1},
                 {"fonts-sil-andika/documentation/pdf/features.pdf", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " p" + std::to_string(c.page));
        const fs::path source = sil / c.file;
        ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        testsupport::ScratchDir dir("setadvances");
        ASSERT_TRUE(dir.ok());
        const auto drift = insideWordDrift(source, c.page, dir);
        ASSERT_TRUE(drift);
        EXPECT_LT(*drift, 0.25);
    }
}

// pdfTeX kerns some pairs of letters with numbers in its arrays; its words
// are otherwise set at their widths, and no face of its pages is rebuilt:
// neither for a table of contents, whose leader dots are each moved on by
// the same gap, nor for pages of mathematics.
TEST(PDFSetAdvances, FacesOfWritersThatKernOnlySomePairsStayAsTheyAre) {
    const struct {
        const char* file;
        size_t pages;
    } cases[] = {{"usr/share/R/doc/manual/R-intro.pdf", 3},  // the third page: a table of contents
                 {"usr/share/R/doc/manual/R-exts.pdf", 3},
                 {"usr/share/R/doc/manual/R-lang.pdf", 3},
                 {"bench-set/tex-math-cff.pdf", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = unpackedCache() / c.file;
        ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        const std::optional<std::string> bytes = base::readFile(path);
        ASSERT_TRUE(bytes);
        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
        ASSERT_TRUE(doc);
        size_t fonts = 0;
        for (size_t p = 0; p < std::min(c.pages, doc->pageCount()); ++p) {
            const PDFDict& page = doc->pages()[p];
            const PDFObj resources = doc->doc().resolve(page.get("Resources"));
            ASSERT_TRUE(resources.dictionary());
            const auto tables = std::make_shared<const PDFFontTables>(loadPDFFont(doc->doc(), *resources.dictionary()));
            fonts += tables->fontEmbeddedFont.size();
            const PDFBytes contents = doc->doc().pageContents(page);
            const auto uses = gatherPDFSetAdvances(contents, *tables);
            EXPECT_FALSE(uses.empty()) << "page " << p;
            const auto set = withPDFSetAdvances(tables, contents);
            EXPECT_EQ(set, tables) << "page " << p;
            EXPECT_TRUE(set->fontSetAdvanceDeltas.empty());
        }
        EXPECT_GT(fonts, 0u);
    }
}

// Which codes take the advance their uses move them on by: most uses of a
// glyph agreeing within rounding, at every size it is shown at, in a font
// whose glyphs are mostly moved on; not where that advance is the width.
TEST(PDFSetAdvances, AGlyphTakesTheAdvanceItsUsesAgreeOn) {
    PDFCodeWidthMap widths;
    widths.set('e', 529);
    widths.set('a', 543);
    PDFCodeTextMap text;
    text.set('e', "e");
    text.set('a', "a");
    using Uses = std::vector<std::pair<double, double>>;
    const struct {
        const char* what;
        size_t steps, moved;
        Uses e;
        std::optional<double> want;
    } cases[] = {
        {"every use at 6 pixels of 12", 30, 30, {{9, 499}, {9, 500}, {9, 499}, {9, 502}}, 500},
        {"three of four uses agree", 30, 30, {{9, 499}, {9, 500}, {9, 582}, {9, 499}}, 499.33},
        {"half the uses agree", 30, 30, {{9, 499}, {9, 582}, {9, 582}, {9, 499}}, std::nullopt},
        {"shown twice", 30, 30, {{9, 499}, {9, 499}}, std::nullopt},
        {"a writer that kerns some pairs", 30, 10, {{9, 499}, {9, 499}, {9, 499}}, std::nullopt},
        {"too few glyphs to tell", 12, 12, {{9, 499}, {9, 499}, {9, 499}}, std::nullopt},
        {"within rounding of the width", 30, 30, {{9, 527}, {9, 531}, {9, 529}}, std::nullopt},
        {"another size rounds otherwise", 30, 30, {{9, 499}, {9, 499}, {9, 499}, {9, 499}, {9, 499}, {9, 499},
                                                   {12.6, 555}, {12.6, 555}}, std::nullopt},
        {"another size agrees", 30, 30, {{9, 499}, {9, 499}, {9, 499}, {12, 500}}, 499.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PDFSetAdvanceUses uses;
        uses.steps = c.steps;
        uses.moved = c.moved;
        uses.advancesOfCode['e'] = c.e;
        uses.advancesOfCode['a'] = {{9, 543}, {9, 543}, {9, 543}};  // at its width
        const auto set = pdfSetAdvancesOf(uses, widths, &text);
        EXPECT_FALSE(set.count('a'));
        if (!c.want) {
            EXPECT_FALSE(set.count('e'));
            continue;
        }
        ASSERT_TRUE(set.count('e'));
        EXPECT_NEAR(set.at('e'), *c.want, 0.01);
    }
}

}  // namespace
