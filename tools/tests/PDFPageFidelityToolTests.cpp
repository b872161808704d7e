// ctest-labels: export import pdfimport
// ctest-tools: orv-convert
// Real PDF pages placed with orv-convert and written out again as PDF, read
// back by poppler beside the source page: the text keeps the faces it came
// in and stays within the width it was set in, so that its words read back
// as the source's do and stand where the source has them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;

const fs::path kTool = testsupport::toolPath("orv-convert");

fs::path cache() { return testsupport::testdataCache("ORV_PDF_TESTDATA_CACHE", "pdf-testdata"); }

struct Word {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // points, y down
};

// Each word of theirs with the same word of ours: the k-th time a word
// appears in ours stands for the k-th time it appears in theirs. Words ours
// holds fewer times are left out.
std::vector<std::pair<Word, Word>> pairedWords(const std::vector<Word>& theirs, const std::vector<Word>& ours) {
    std::map<std::string, std::vector<Word>> ourWords;
    for (const Word& w : ours) ourWords[w.text].push_back(w);
    std::map<std::string, size_t> used;
    std::vector<std::pair<Word, Word>> pairs;
    for (const Word& w : theirs) {
        const std::vector<Word>& same = ourWords[w.text];
        const size_t k = used[w.text]++;
        if (k < same.size()) pairs.emplace_back(w, same[k]);
    }
    return pairs;
}

std::vector<Word> bboxWords(const std::string& html) {
    static const std::regex word(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>");
    std::vector<Word> out;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[5].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str()), std::stod((*it)[3].str()),
                       std::stod((*it)[4].str())});
    return out;
}

std::map<std::string, size_t> counts(const std::vector<Word>& words) {
    std::map<std::string, size_t> out;
    for (const Word& w : words)
        if (std::any_of(w.text.begin(), w.text.end(), [](unsigned char c) { return std::isalnum(c) != 0; }))
            ++out[w.text];
    return out;
}

// The share of the reference's words (with their repeats) found in ours.
double recall(const std::map<std::string, size_t>& reference, const std::map<std::string, size_t>& ours,
              std::string& missed) {
    size_t total = 0, found = 0;
    for (const auto& [w, n] : reference) {
        const auto it = ours.find(w);
        const size_t have = it == ours.end() ? 0 : std::min(n, it->second);
        total += n;
        found += have;
        if (have < n && missed.size() < 400) missed += " " + w;
    }
    return total ? double(found) / double(total) : 0;
}

class PDFPageFidelityTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* program : {"pdftotext", "pdffonts", "pdfinfo"}) ORV_REQUIRE_PROGRAM(program);
    }

    static RunResult check(const std::string& program, const std::vector<std::string>& args) {
        const std::optional<fs::path> found = testsupport::findProgram(program);
        if (!found) return RunResult{};
        return testsupport::run(*found, args);
    }

    // The faces pdffonts lists in the export `pdf`: `count` of PostScript
    // outlines in OpenType files, none of them TrueType or Liberation (the
    // slots' faces).
    static void expectPostScriptFacesOnly(const fs::path& pdf, long count) {
        const RunResult fonts = check("pdffonts", {pdf.string()});
        ASSERT_EQ(fonts.exitCode, 0) << fonts.both();
        static const std::regex embeddedCFF("CID Type 0C \\(OT\\) +Identity-H +yes +yes +yes");
        EXPECT_EQ(std::distance(std::sregex_iterator(fonts.out.begin(), fonts.out.end(), embeddedCFF),
                                std::sregex_iterator()),
                  count)
            << fonts.out;
        EXPECT_EQ(fonts.out.find("Liberation"), std::string::npos) << fonts.out;
        EXPECT_EQ(fonts.out.find("TrueType"), std::string::npos) << fonts.out;
    }

    // Page `page` (from 1) of `source` placed and written out as PDF.
    fs::path exported(const fs::path& source, int page) {
        const fs::path out = dir / ("page" + std::to_string(page) + ".pdf");
        const RunResult r = testsupport::run(kTool, {source.string(), out.string(), "--layout", std::to_string(page)});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        return out;
    }

    static std::vector<Word> words(const fs::path& pdf, int page) {
        const RunResult r = check("pdftotext", {"-bbox", "-f", std::to_string(page), "-l", std::to_string(page),
                                                "-enc", "UTF-8", pdf.string(), "-"});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        return bboxWords(r.out);
    }
};

// cairo's TrueType subsets keep one `cmap` segment for the codes 32 to 126
// and give the codes of the glyphs they left out glyph 0. Every letter after
// the first such code used to be taken as missing from the face, and the
// text was drawn in the stand-in sans face, narrower than the PDF set it.
TEST_F(PDFPageFidelityTool, CairoSubsetsDrawTheirTextInTheirOwnFaces) {
    const fs::path source = cache() / "usr/share/doc/fonts-sil-charis/documentation/pdf/history.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const fs::path out = exported(source, 1);
    const RunResult fonts = check("pdffonts", {out.string()});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.both();
    EXPECT_EQ(fonts.out.find("Liberation"), std::string::npos) << fonts.out;

    // The page fits its A4 sheet as it is, drawn from the sheet's corner.
    const std::vector<Word> theirs = words(source, 1), ours = words(out, 1);
    std::string missed;
    EXPECT_GE(recall(counts(theirs), counts(ours), missed), 0.99) << missed;
    // The title's last word ends where the source's does, to a point.
    auto last = [](const std::vector<Word>& ws, const std::string& text) {
        const auto it = std::find_if(ws.begin(), ws.end(), [&](const Word& w) { return w.text == text; });
        return it == ws.end() ? -1.0 : it->x1;
    };
    ASSERT_GT(last(theirs, "History"), 0);
    EXPECT_NEAR(last(ours, "History"), last(theirs, "History"), 1.0);
}

// TeX's math fonts embedded as bare CFF programs with an encoding of their
// own and no ToUnicode map, with letters shown in them that the encoding
// leaves out (tools/convert-bench-set.py writes the page). poppler draws
// those codes with the program's empty .notdef glyph and reads them as the
// letters of their codes; they used to be drawn as those letters in the
// stand-in sans face, a fifth more ink on the page than the source has.
TEST_F(PDFPageFidelityTool, CodesAMathFontLeavesOutDrawItsNotdefGlyph) {
    const fs::path source = cache() / "bench-set/tex-math-cff.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/convert-bench-set.py writes it there)");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const fs::path out = exported(source, 1);
    const RunResult fonts = check("pdffonts", {out.string()});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.both();
    EXPECT_EQ(fonts.out.find("Liberation"), std::string::npos) << fonts.out;
    // The letters keep their text: as many words read back as before.
    const std::vector<Word> theirs = words(source, 1), ours = words(out, 1);
    ASSERT_GT(theirs.size(), 1000u);
    std::string missed;
    EXPECT_GE(recall(counts(theirs), counts(ours), missed), 0.93) << missed;
    // The page's ink (255 less the grey, summed at 72 dpi): the letter page
    // is drawn smaller to fit its A4 sheet, its ink by the square of that.
    auto ink = [&](const fs::path& pdf, const std::string& name) {
        const fs::path prefix = dir / name;
        const RunResult r = check("pdftoppm", {"-r", "72", "-gray", "-png", "-singlefile", pdf.string(), prefix.string()});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        const auto picture = testsupport::readPNGOverWhite(prefix.string() + ".png");
        if (!picture) {
            ADD_FAILURE() << name << ": no page picture";
            return 0.0;
        }
        double sum = 0;
        for (size_t k = 0; k < picture->rgb.size(); k += 3) sum += 255 - picture->rgb[k];
        return sum;
    };
    const double scale = 595.5 / 612, theirs_ = ink(source, "source"), ours_ = ink(out, "ours") / (scale * scale);
    ASSERT_GT(theirs_, 1e6);
    EXPECT_NEAR(ours_, theirs_, 0.05 * theirs_);
}

// pdfTeX draws an accented letter as its letter with the accent glyph moved
// over it; the subset holds no accented letters. Read as one character, the
// letter used to be drawn in the stand-in sans face, wider than set, and the
// rest of its word and line moved right by up to a point and a half.
TEST_F(PDFPageFidelityTool, AccentedLettersOfTeXSubsetsKeepTheirFaceAndWidth) {
    const fs::path source = cache() / "usr/share/doc/gnuplot/gnuplot.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const fs::path out = exported(source, 1);
    const RunResult fonts = check("pdffonts", {out.string()});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.both();
    EXPECT_EQ(fonts.out.find("Liberation"), std::string::npos) << fonts.out;

    const std::vector<Word> theirs = words(source, 1), ours = words(out, 1);
    std::string missed;
    EXPECT_GE(recall(counts(theirs), counts(ours), missed), 0.99) << missed;
    auto find = [](const std::vector<Word>& ws, const std::string& text) -> const Word* {
        const auto it = std::find_if(ws.begin(), ws.end(), [&](const Word& w) { return w.text == text; });
        return it == ws.end() ? nullptr : &*it;
    };
    // The letter page is drawn smaller to fit its sheet, from the sheet's
    // corner: the scale is that of a word without accents.
    const Word *ref = find(theirs, "Hans-Bernhard"), *mine = find(ours, "Hans-Bernhard");
    ASSERT_TRUE(ref && mine);
    const double scale = (mine->x1 - mine->x0) / (ref->x1 - ref->x0);
    ASSERT_GT(scale, 0.9);
    ASSERT_LT(scale, 1.0);
    // Words that end lines after accented letters (1.1 to 1.4 points beyond
    // the source's before), and the words with the accents themselves.
    for (const char* text :
         {"Br\u006F\u0308ker,", "Lecomte,", "Ma\u0308rkisch,", "Juha\u0301sz,", "Miku\u006C\u0131\u0301k,"}) {
        SCOPED_TRACE(text);
        const Word *a = find(theirs, text), *b = find(ours, text);
        ASSERT_TRUE(a && b);
        EXPECT_NEAR(b->x1 / scale, a->x1, 0.6);
        EXPECT_NEAR(b->x0 / scale, a->x0, 0.6);
    }
}

// A table of contents set by pdfTeX: numbers, titles, leader dots and page
// numbers flush right, in fonts without a space glyph. Drawn with a space for
// each gap between the dots, the lines came out a tenth wider than set; read
// as one paragraph aligned right, they ran off the page's left edge and lost
// their first words.
TEST_F(PDFPageFidelityTool, LinesOfContentsKeepToTheWidthTheyWereSetIn) {
    const fs::path source = cache() / "usr/share/R/doc/manual/R-exts.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const fs::path out = exported(source, 3);
    const std::vector<Word> theirs = words(source, 3), ours = words(out, 1);
    ASSERT_GT(theirs.size(), 150u);
    std::string missed;
    EXPECT_GE(recall(counts(theirs), counts(ours), missed), 0.99) << missed;
    // Letter paper on an A4 sheet: the page is made smaller to the sheet's
    // width. No line runs off the sheet's left edge or past the page's text
    // block on the right, where the page numbers stand.
    double right = -1e9;
    for (const Word& w : theirs) right = std::max(right, w.x1);
    const double scale = 595.5 / 612;
    for (const Word& w : ours) {
        EXPECT_GE(w.x0, 0) << w.text;
        EXPECT_LE(w.x1, right * scale + 1.5) << w.text;
    }
    // Each entry's number starts where the source has it: the entries are
    // indented by their depth and keep their places.
    static const std::regex number("[0-9]+\\.[0-9.]+");
    std::vector<Word> theirNumbers, ourNumbers;
    for (const Word& w : theirs)
        if (std::regex_match(w.text, number)) theirNumbers.push_back(w);
    for (const Word& w : ours)
        if (std::regex_match(w.text, number)) ourNumbers.push_back(w);
    ASSERT_GE(theirNumbers.size(), 30u);
    ASSERT_EQ(ourNumbers.size(), theirNumbers.size());
    for (size_t k = 0; k < theirNumbers.size(); ++k) {
        EXPECT_EQ(ourNumbers[k].text, theirNumbers[k].text);
        EXPECT_NEAR(ourNumbers[k].x0, theirNumbers[k].x0 * scale, 1.0) << theirNumbers[k].text;
    }
}

// An index of contents whose page numbers pdfTeX set as a column of their
// own beside lines of leader dots: drawn a space apart, the dots ran into the
// numbers and read back as one word with them.
TEST_F(PDFPageFidelityTool, LeaderDotsStopShortOfThePageNumbersBesideThem) {
    const fs::path source = cache() / "usr/share/R/doc/manual/refman.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const fs::path out = exported(source, 2);
    const std::vector<Word> theirs = words(source, 2), ours = words(out, 1);
    ASSERT_GT(theirs.size(), 90u);
    std::string missed;
    EXPECT_GE(recall(counts(theirs), counts(ours), missed), 0.99) << missed;
    size_t numbers = 0;
    for (const Word& w : ours) numbers += std::all_of(w.text.begin(), w.text.end(), ::isdigit) ? 1 : 0;
    EXPECT_GE(numbers, 45u);
}

// pdfTeX lines the leader dots of a contents page up from line to line: the
// first dot of each row is moved by a kerning number of its own, the others
// follow half an em apart. That first move was taken for kerning inside the
// title and the row drawn a space's width after it, so that each row stood
// off its place by up to a whole dot's pitch and the rows no longer lined up.
// Texinfo's contents page (the libtasn1 manual's third) sets the dots of a
// row in a math face after a title in the roman, the first dot a little
// after the title's last letter: there the row, placed as the words of the
// line are, was drawn from the title's end and stood that gap short of its
// place, dot by dot, on three of its rows.
TEST_F(PDFPageFidelityTool, LeaderDotsStandWhereTheSourceSetsThem) {
    const fs::path refman = cache() / "usr/share/R/doc/manual/refman.pdf";
    const fs::path asn = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
    const struct {
        fs::path source;
        int page;
        size_t rows;  // at least, of ten dots or more
    } cases[] = {{refman, 2, 40}, {refman, 3, 40}, {asn, 3, 15}};
    for (const auto& [source, page, rows] : cases) {
        ORV_REQUIRE(fs::exists(source), source.string() +
                                            " is missing (tools/testdata-pdf.sh unpacks the cache; "
                                            "libtasn1-doc installs the manual)");
        SCOPED_TRACE(source.filename().string() + " page " + std::to_string(page));
        const fs::path out = exported(source, page);
        const std::vector<Word> theirs = words(source, page), ours = words(out, 1);
        // The words of each line, left to right, by baseline.
        const auto lines = [](const std::vector<Word>& ws) {
            std::vector<std::vector<Word>> out;
            for (const Word& w : ws) {
                auto it = std::find_if(out.begin(), out.end(),
                                       [&](const std::vector<Word>& l) { return std::abs(l[0].y1 - w.y1) < 2; });
                if (it == out.end()) out.push_back({w});
                else it->push_back(w);
            }
            for (auto& l : out) std::sort(l.begin(), l.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
            std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a[0].y1 < b[0].y1; });
            return out;
        };
        const auto dots = [](const std::vector<Word>& l) {
            std::vector<double> out;
            for (const Word& w : l)
                if (w.text == ".") out.push_back(w.x0);
            return out;
        };
        std::vector<std::vector<Word>> t, o;
        for (auto& l : lines(theirs))
            if (dots(l).size() >= 10) t.push_back(std::move(l));
        for (auto& l : lines(ours))
            if (dots(l).size() >= 10) o.push_back(std::move(l));
        ASSERT_GE(t.size(), rows);
        ASSERT_EQ(o.size(), t.size());
        // The page is made smaller to fit its sheet: the scale from the
        // spans of title and page number, the same on every line.
        std::vector<double> scales;
        for (size_t i = 0; i < t.size(); ++i)
            scales.push_back((o[i].back().x1 - o[i].front().x0) / (t[i].back().x1 - t[i].front().x0));
        std::sort(scales.begin(), scales.end());
        const double scale = scales[scales.size() / 2];
        size_t placed = 0, all = 0;
        double worst = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            ASSERT_EQ(o[i].front().text, t[i].front().text);
            const std::vector<double> td = dots(t[i]), od = dots(o[i]);
            ASSERT_EQ(od.size(), td.size()) << t[i].front().text;
            for (size_t k = 0; k < td.size(); ++k) {
                const double d = std::abs((od[k] - o[i].front().x0) / scale - (td[k] - t[i].front().x0));
                worst = std::max(worst, d);
                ++all;
                placed += d <= 0.75 ? 1 : 0;
            }
        }
        // A line whose title changes face inside a word keeps its dots to
        // a point and a half.
        EXPECT_GE(double(placed), 0.97 * double(all));
        EXPECT_LE(worst, 1.5);
    }
}

// The page numbers of a LaTeX contents page stand flush right, those of the
// chapters in a bold face a little wider than those of the sections: their
// left ends differ by under a quarter of the size. Read as one paragraph
// aligned left, every section's number moved to the bold ones' start.
TEST_F(PDFPageFidelityTool, PageNumbersOfContentsKeepTheirPlaces) {
    const fs::path source = cache() / "usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    for (int page : {2, 3}) {
        SCOPED_TRACE("page " + std::to_string(page));
        const fs::path out = exported(source, page);
        const std::vector<Word> theirs = words(source, page), ours = words(out, 1);
        // The running head spans the text block: "Contents" at its left, the
        // page's number at its right. The page is made smaller to its sheet
        // by their distance.
        const auto head = [](const std::vector<Word>& ws) {
            std::vector<Word> row;
            for (const Word& w : ws)
                if (std::abs(w.y1 - ws.front().y1) < 2) row.push_back(w);
            std::sort(row.begin(), row.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
            return row;
        };
        ASSERT_FALSE(theirs.empty());
        ASSERT_FALSE(ours.empty());
        const std::vector<Word> th = head(theirs), oh = head(ours);
        ASSERT_EQ(th.front().text, "Contents");
        ASSERT_EQ(oh.front().text, "Contents");
        const double scale = (oh.back().x1 - oh.front().x0) / (th.back().x1 - th.front().x0);
        // Each number at the right of the text block, in reading order.
        const auto numbers = [](const std::vector<Word>& ws, double right) {
            std::vector<Word> out;
            for (const Word& w : ws)
                if (w.x1 > right - 15 && std::all_of(w.text.begin(), w.text.end(), ::isdigit)) out.push_back(w);
            std::sort(out.begin(), out.end(), [](const Word& a, const Word& b) { return a.y1 < b.y1; });
            return out;
        };
        const std::vector<Word> tn = numbers(theirs, th.back().x1), on = numbers(ours, oh.back().x1);
        ASSERT_GE(tn.size(), 10u);
        ASSERT_EQ(on.size(), tn.size());
        for (size_t k = 0; k < tn.size(); ++k) {
            EXPECT_EQ(on[k].text, tn[k].text);
            EXPECT_NEAR((on[k].x0 - oh.front().x0) / scale, tn[k].x0 - th.front().x0, 0.6) << tn[k].text << " #" << k;
        }
    }
}

// The same contents pages, where each title is followed by leader dots that
// pdfTeX set closer than a space apart: the whole line used to be made up
// to a fifth smaller to keep to its width, and still ran past its page
// number. Only the dots give way: titles keep the size they were set in and
// page numbers end where the source's do.
TEST_F(PDFPageFidelityTool, ContentsTitlesKeepTheirSizeAndPageNumbersTheirPlace) {
    struct Case {
        const char* file;
        int page;
    };
    for (const Case& c : {Case{"usr/share/R/doc/manual/R-exts.pdf", 3}, Case{"usr/share/R/doc/manual/R-intro.pdf", 3}}) {
        SCOPED_TRACE(c.file);
        const fs::path source = cache() / c.file;
        ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        const fs::path out = exported(source, c.page);
        const std::vector<Word> theirs = words(source, c.page), ours = words(out, 1);
        ASSERT_GT(theirs.size(), 150u);
        const double scale = 595.5 / 612;  // letter paper made to fit an A4 sheet
        // The words of one line, left to right: those on the baseline at `y`
        // (points of the page they come from), leader dots left out.
        const auto lineAt = [](const std::vector<Word>& ws, double y) {
            std::vector<Word> out;
            for (const Word& w : ws)
                if (w.text != "." && std::abs(w.y1 - y) < 2) out.push_back(w);
            std::sort(out.begin(), out.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
            return out;
        };
        size_t entries = 0;
        std::vector<double> seen;
        for (const Word& start : theirs) {
            if (std::any_of(seen.begin(), seen.end(), [&](double y) { return std::abs(y - start.y1) < 2; })) continue;
            seen.push_back(start.y1);
            const std::vector<Word> t = lineAt(theirs, start.y1), o = lineAt(ours, start.y1 * scale);
            const bool entry = t.size() >= 3 && std::all_of(t.back().text.begin(), t.back().text.end(), ::isdigit);
            if (!entry) continue;
            ++entries;
            ASSERT_GE(o.size(), 2u) << t[1].text;
            ASSERT_EQ(o.back().text, t.back().text) << t[1].text;
            EXPECT_NEAR(o.back().x1, t.back().x1 * scale, 3.0) << "page number after " << t[1].text;
            // The title's second word (the first is the entry's number) is
            // as wide as the source's, as its size is: drawn in its own face,
            // a word a fifth smaller is a fifth narrower.
            const auto word = std::find_if(o.begin(), o.end(), [&](const Word& w) { return w.text == t[1].text; });
            ASSERT_NE(word, o.end()) << t[1].text;
            const double theirWidth = (t[1].x1 - t[1].x0) * scale;
            EXPECT_NEAR(word->x1 - word->x0, theirWidth, 0.03 * theirWidth) << t[1].text;
        }
        EXPECT_GE(entries, 30u);
    }
}

// Justified paragraphs set by pdfTeX and groff in faces without a space
// glyph: every word gap is a kerning move of its own width. Drawn with the
// stand-in face's space, the words drifted from their places along each
// line, by several points at the lines' ends; each space is now as wide as
// its gap, and every word starts where the source has it.
TEST_F(PDFPageFidelityTool, WordsOfJustifiedLinesStartWhereTheSourceSetsThem) {
    struct Case {
        const char* file;
        int page;
        double scale;  // the page made to fit an A4 sheet
        // The share of words in place (a fifth of them were before). The
        // rest drift with kerning inside words, which the layout has not.
        double share;
    };
    // groff through Ghostscript justifies with word and character spacing
    // and sets each string by its own metrics rather than the font's widths
    // (three in four words in place before on dot.1, nine in ten on gvpr.1).
    for (const Case& c : {Case{"usr/share/R/doc/manual/R-exts.pdf", 2, 595.5 / 612, 0.95},
                          Case{"usr/share/doc/ghostscript/GS9_Color_Management.pdf", 2, 595.5 / 612, 0.85},
                          Case{"usr/share/doc/graphviz/pdf/dot.1.pdf", 4, 1, 0.97},
                          Case{"usr/share/doc/graphviz/pdf/gvpr.1.pdf", 2, 1, 0.95}}) {
        SCOPED_TRACE(c.file);
        const fs::path source = cache() / c.file;
        ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        const fs::path out = exported(source, c.page);
        const std::vector<Word> theirs = words(source, c.page), ours = words(out, 1);
        ASSERT_GT(theirs.size(), 100u);
        // The k-th time a word appears in ours stands for the k-th time it
        // appears in the source, whatever order the two are read in.
        std::map<std::string, std::vector<double>> ourStarts;
        for (const Word& w : ours) ourStarts[w.text].push_back(w.x0);
        std::map<std::string, size_t> used;
        std::vector<std::pair<double, std::string>> offsets;
        for (const Word& w : theirs) {
            const std::vector<double>& starts = ourStarts[w.text];
            const size_t k = used[w.text]++;
            if (k < starts.size()) offsets.emplace_back(starts[k] - w.x0 * c.scale, w.text);
        }
        ASSERT_GE(double(offsets.size()), 0.9 * double(theirs.size()));
        // The two are read with their own faces' side bearings: one offset
        // for the whole page is no drift.
        std::vector<double> sorted;
        for (const auto& o : offsets) sorted.push_back(o.first);
        std::sort(sorted.begin(), sorted.end());
        const double common = sorted[sorted.size() / 2];
        size_t placed = 0;
        std::string astray;
        for (const auto& [d, text] : offsets) {
            if (std::abs(d - common) <= 1.0) ++placed;
            else if (astray.size() < 300) astray += " " + text;
        }
        EXPECT_GE(double(placed), c.share * double(offsets.size())) << astray;
    }
}

// groff justifies a line with word spacing and shows it in several strings:
// a word of its own ("dra", then "ws the graph ..."), letters set apart by
// character spacing ("(nc)" for "n c"), and a word split across two strings
// kerned where they meet ("T" and "ollis"). Such a string made the whole line
// fall back to spaces sized one by one, each a tenth of a point short, and
// the kerning where a word was split was shared out over the spaces before
// it: whole stretches of words stood up to a point left of the source's.
// A word whose letters character spacing sets apart ("(ra)262(ne)" for
// "r an e") stood half that spacing off, and a word of a string with
// character spacing stood that spacing off for each letter of the word
// before it. Every word now starts within a sixth of a point of where its
// line's first word stands against the source (side bearings and the line's
// own start aside).
TEST_F(PDFPageFidelityTool, WordsOfJustifiedLinesInSeveralStringsKeepTheirPlacesAlongTheLine) {
    struct Case {
        const char* file;
        int page;
        double share;  // of the words in place (0.69, 0.80, 0.85, 0.83 and 0.90 before)
        double worst;  // the farthest a word may stand off; 0: not judged
    };
    for (const Case& c : {Case{"usr/share/doc/graphviz/pdf/dot.1.pdf", 1, 0.95, 0},
                          Case{"usr/share/doc/graphviz/pdf/dot.1.pdf", 2, 0.95, 0},
                          Case{"usr/share/doc/graphviz/pdf/gvpr.1.pdf", 1, 0.96, 0},
                          // 1.34 and 1.38 points before
                          Case{"usr/share/doc/graphviz/pdf/dot.1.pdf", 5, 0.96, 0.75},
                          Case{"usr/share/doc/graphviz/pdf/gvpr.1.pdf", 2, 0.96, 0.75}}) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
        const fs::path source = cache() / c.file;
        ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        const fs::path out = exported(source, c.page);
        const std::vector<Word> theirs = words(source, c.page), ours = words(out, 1);
        ASSERT_GT(theirs.size(), 300u);
        // The k-th time a word appears in ours stands for the k-th time it
        // appears in the source; the source's lines are its words' bottoms.
        std::map<std::string, std::vector<double>> ourStarts;
        for (const Word& w : ours) ourStarts[w.text].push_back(w.x0);
        std::map<std::string, size_t> used;
        std::map<long, std::vector<std::pair<double, double>>> lines;  // source x, our offset
        size_t matched = 0;
        for (const Word& w : theirs) {
            const std::vector<double>& starts = ourStarts[w.text];
            const size_t k = used[w.text]++;
            if (k >= starts.size()) continue;
            ++matched;
            lines[std::lround(w.y1 * 10)].emplace_back(w.x0, starts[k] - w.x0);
        }
        ASSERT_GE(double(matched), 0.9 * double(theirs.size()));
        size_t along = 0, placed = 0;
        double farthest = 0;
        std::string astray;
        for (auto& [y, line] : lines) {
            std::sort(line.begin(), line.end());
            for (size_t k = 1; k < line.size(); ++k) {
                ++along;
                const double d = line[k].second - line.front().second;
                farthest = std::max(farthest, std::abs(d));
                if (std::abs(d) <= 0.15) ++placed;
                else if (astray.size() < 300)
                    astray += " " + std::to_string(double(y) / 10) + ":" + std::to_string(d);
            }
        }
        ASSERT_GT(along, 300u);
        EXPECT_GE(double(placed), c.share * double(along)) << astray;
        if (c.worst > 0) {
            EXPECT_LE(farthest, c.worst) << astray;
        }
    }
}

// cairo sets each glyph of its TrueType subsets with a TJ kerning of its
// own, up to a twentieth of an em, and a run after a change of font starts
// with a space. Drawn with the faces' advances and each space sized by its
// own gap, the words drifted along their lines: a line of code points set
// tight ended twelve points past the source's end, and the run after an
// inline typewriter word started a space's width early.
TEST_F(PDFPageFidelityTool, WordsOfEmbeddedSubsetsStartWhereTheSourceSetsThem) {
    struct Case {
        const char* file;
        int page;
        // The share of words starting within a point of the source's (0.96
        // and 0.49 before), and words of lines that drifted most.
        double share;
        std::vector<std::string> probes;
    };
    for (const Case& c :
         {Case{"usr/share/doc/fonts-sil-charis/documentation/pdf/history.pdf", 1, 0.99, {"OpenType", "Customized"}},
          Case{"usr/share/doc/fonts-sil-andika/documentation/pdf/features.pdf", 2, 0.93, {"U+0203", "U+2090"}}}) {
        SCOPED_TRACE(c.file);
        const fs::path source = cache() / c.file;
        ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        const fs::path out = exported(source, c.page);
        // An A4 page fits its sheet as it is, drawn from the sheet's corner.
        const std::vector<Word> theirs = words(source, c.page), ours = words(out, 1);
        ASSERT_GT(theirs.size(), 300u);
        std::map<std::string, std::vector<double>> ourStarts;
        for (const Word& w : ours) ourStarts[w.text].push_back(w.x0);
        std::map<std::string, size_t> used;
        size_t matched = 0, placed = 0;
        std::string astray;
        for (const Word& w : theirs) {
            const std::vector<double>& starts = ourStarts[w.text];
            const size_t k = used[w.text]++;
            if (k >= starts.size()) continue;
            ++matched;
            const double d = starts[k] - w.x0;
            if (std::abs(d) <= 1.0) ++placed;
            else if (astray.size() < 300) astray += " " + w.text;
            if (std::find(c.probes.begin(), c.probes.end(), w.text) != c.probes.end()) {
                EXPECT_NEAR(starts[k], w.x0, 1.0) << w.text;
            }
        }
        ASSERT_GE(double(matched), 0.7 * double(theirs.size()));
        EXPECT_GE(double(placed), c.share * double(matched)) << astray;
    }
}

// groff's pages through Ghostscript embed their Times faces as bare CFF
// programs. The import wrapped each in an OpenType face whose head gave every
// glyph the box of a generic em (-200 -300 1200 1000), and poppler places and
// sizes a glyph's picture by its face's box: it drew each letter of the export
// up to two thirds of a pixel at 288 dpi left of where it draws the source's,
// while MuPDF drew them in place. The ink at 72 dpi (the import's page sweep)
// matched poppler's source by 0.83 to 0.88 on dot(1)'s pages 1, 3, 8 and 9,
// where MuPDF's matches it by 0.92 to 0.96; the face's box is now its glyphs'.
TEST_F(PDFPageFidelityTool, GlyphsOfWrappedCFFFacesDrawWherePopplerDrawsTheSource) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const fs::path source = cache() / "usr/share/doc/graphviz/pdf/dot.1.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    // The page at 288 dpi, averaged down to 72 dpi: ink where darker than 200.
    const auto mask = [&](const fs::path& pdf, int page, const std::string& name, int64_t& w, int64_t& h) {
        const fs::path prefix = dir / name;
        const RunResult r = check("pdftoppm", {"-r", "288", "-f", std::to_string(page), "-l", std::to_string(page),
                                               "-gray", "-png", "-singlefile", pdf.string(), prefix.string()});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        std::vector<bool> out;
        const auto picture = testsupport::readPNGOverWhite(prefix.string() + ".png");
        if (!picture) return out;
        w = picture->width / 4, h = picture->height / 4;
        out.resize(size_t(w * h));
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                double sum = 0;
                for (int64_t dy = 0; dy < 4; ++dy)
                    for (int64_t dx = 0; dx < 4; ++dx)
                        sum += picture->rgb[size_t(((y * 4 + dy) * picture->width + x * 4 + dx) * 3)];
                out[size_t(y * w + x)] = sum / 16 < 200;
            }
        return out;
    };
    for (const int page : {1, 3, 8, 9}) {
        SCOPED_TRACE("page " + std::to_string(page));
        int64_t tw = 0, th = 0, ow = 0, oh = 0;
        const std::vector<bool> theirs = mask(source, page, "source", tw, th);
        const std::vector<bool> ours = mask(exported(source, page), 1, "ours", ow, oh);
        ASSERT_FALSE(theirs.empty());
        ASSERT_FALSE(ours.empty());
        // The export's sheet is the page's, a fraction of a point larger.
        ASSERT_LE(std::abs(tw - ow) + std::abs(th - oh), 2);
        size_t both = 0, either = 0;
        for (int64_t y = 0; y < std::min(th, oh); ++y)
            for (int64_t x = 0; x < std::min(tw, ow); ++x) {
                const bool a = theirs[size_t(y * tw + x)], b = ours[size_t(y * ow + x)];
                both += a && b;
                either += a || b;
            }
        ASSERT_GT(either, 1000u);
        EXPECT_GE(double(both) / double(either), 0.95);
    }
}

// groff's running head is one string whose word spacing carries its middle
// part across the page: "(T\(1\) General)Tj" with a word spacing of 143
// points. The parts either side of that space stand where the source has
// them, not a space apart.
TEST_F(PDFPageFidelityTool, RunningHeadsKeepTheirPartsWhereTheSourceSetsThem) {
    const fs::path source = cache() / "usr/share/doc/graphviz/pdf/dot.1.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const fs::path out = exported(source, 1);
    const std::vector<Word> theirs = words(source, 1), ours = words(out, 1);
    // The head is the source's first line, "DOT(1) General Commands Manual
    // DOT(1)", read left to right.
    ASSERT_FALSE(theirs.empty());
    const double baseline = theirs.front().y1;
    const auto head = [&](const std::vector<Word>& all) {
        std::vector<Word> line;
        for (const Word& w : all)
            if (std::abs(w.y1 - baseline) < 1) line.push_back(w);
        std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
        return line;
    };
    const std::vector<Word> want = head(theirs), got = head(ours);
    ASSERT_EQ(want.size(), 5u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].text, want[k].text);
        EXPECT_NEAR(got[k].x0, want[k].x0, 0.5) << want[k].text;
    }
}

}  // namespace

// A page as a browser prints it: the page turned upside down by its first
// `cm` and every text matrix turned back (1 0 0 -1), a clip around each line
// and each cell, and a CID-keyed TrueType subset that keeps the numbering of
// the full font and empties the glyphs it leaves out, the space among them.
// The space's ToUnicode entry and its width in /W stay, and the words are
// set apart by the space glyph, by kerning in TJ or by a text matrix of
// their own. Drawn with the emptied glyph's zero advance, the words ran
// together ("sampletextinTimes").
constexpr const char* kBrowserPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path = sys.argv[1]
lines = ["sample text in Times", "another line of words here", "the quick brown fox jumps"]
full = TTFont(path)
cmap = full.getBestCmap(); order = full.getGlyphOrder(); upem = full['head'].unitsPerEm
def gid(c): return order.index(cmap[ord(c)])
def adv(c): return full['hmtx'][cmap[ord(c)]][0] * 1000 / upem
opts = subset.Options(); opts.retain_gids = True; opts.notdef_outline = True
cut = subset.Subsetter(opts)
cut.populate(text=''.join(sorted(set(''.join(lines).replace(' ', '')))))
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
used = sorted(set(''.join(lines)))
content = ["1 0 0 -1 0 842 cm"]
for k, line in enumerate(lines):
    y = 100 + 30 * k
    content.append("q 60 %d 400 24 re W n" % (y - 14))
    if k == 0:
        content.append("BT /F1 16 Tf 1 0 0 -1 72 %d Tm <%s> Tj ET" % (y, ''.join('%04X' % gid(c) for c in line)))
    elif k == 1:
        words = ['<%s>' % ''.join('%04X' % gid(c) for c in w) for w in line.split(' ')]
        content.append("BT /F1 16 Tf 1 0 0 -1 72 %d Tm [%s] TJ ET" % (y, (' %d ' % -adv(' ')).join(words)))
    else:
        x = 72.0
        for w in line.split(' '):
            content.append("Q q %.2f %d 200 24 re W n" % (x - 2, y - 14))
            content.append("BT /F1 16 Tf 1 0 0 -1 %.2f %d Tm <%s> Tj ET" % (x, y, ''.join('%04X' % gid(c) for c in w)))
            x += (sum(adv(c) for c in w) + adv(' ')) * 16 / 1000
    content.append("Q")
stream = '\n'.join(content).encode()
widths = ' '.join('%d [%d]' % (gid(c), round(adv(c))) for c in used)
tounicode = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /B def 1 begincodespacerange "
             "<0000> <FFFF> endcodespacerange %d beginbfchar\n%s\nendbfchar endcmap CMapName currentdict /CMap "
             "defineresource pop end end" % (len(used), '\n'.join('<%04X> <%04X>' % (gid(c), ord(c)) for c in used))).encode()
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /AAAAAA+Serif /Encoding /Identity-H /DescendantFonts [6 0 R] /ToUnicode 8 0 R >>",
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /AAAAAA+Serif /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /W [%s] /CIDToGIDMap /Identity >>" % widths.encode(),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Serif /Flags 6 /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 662 /StemV 80 /FontFile2 9 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(tounicode), tounicode),
        b"<< /Length %d /Length1 %d >>\nstream\n%s\nendstream" % (len(data), len(data), data)]
out = b"%PDF-1.4\n"; offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out)); out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, o)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b''.join(b"%010d 00000 n \n" % v for v in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[2], 'wb').write(out)
)PY";

TEST_F(PDFPageFidelityTool, BrowserPagesKeepTheirWordSpacesInSubsetsWithoutASpaceGlyph) {
    const fs::path serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    ORV_REQUIRE(fs::exists(serif), serif.string() + " is not installed (tools/setup.sh)");
    // Debian's interpreter first: python3-fonttools installs for it.
    const std::optional<fs::path> python =
        fs::exists("/usr/bin/python3") ? std::optional<fs::path>("/usr/bin/python3") : testsupport::findProgram("python3");
    ORV_REQUIRE(python.has_value(), "python3 is not installed");
    const fs::path script = dir / "browser.py", source = dir / "browser.pdf";
    {
        std::ofstream(script) << kBrowserPage;
    }
    const RunResult made = testsupport::run(*python, {script.string(), serif.string(), source.string()});
    ORV_REQUIRE(made.exitCode == 0, "python3-fonttools could not write the page: " + made.both());
    // The subset has no space glyph of its own to give the words their gaps.
    const RunResult fonts = check("pdffonts", {source.string()});
    ASSERT_NE(fonts.out.find("CID TrueType"), std::string::npos) << fonts.out;

    const std::vector<Word> theirs = words(source, 1), ours = words(exported(source, 1), 1);
    ASSERT_EQ(theirs.size(), 14u);
    std::string missed;
    EXPECT_EQ(recall(counts(theirs), counts(ours), missed), 1.0) << missed;
    // Each line's last word ends where the source's does.
    for (const char* last : {"Times", "here", "jumps"}) {
        auto end = [&](const std::vector<Word>& ws) {
            const auto it = std::find_if(ws.begin(), ws.end(), [&](const Word& w) { return w.text == last; });
            return it == ws.end() ? -1.0 : it->x1;
        };
        ASSERT_GT(end(theirs), 0) << last;
        EXPECT_NEAR(end(ours), end(theirs), 1.5) << last;
    }
}

// A page as cairo writes one: a TrueType subset as a simple font in
// WinAnsiEncoding, every glyph moved by a TJ kerning of its own, here 0.04 em
// tighter, and a run set on after a word in another object that starts with
// the space glyph.
constexpr const char* kKernedPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path = sys.argv[1]
codes = "Affects: U+0061 U+00E0 U+00E1 U+00E2 U+00E3 U+00E4 U+00E5 U+0101 U+0103 U+0105 U+01CE U+01DF"
lead, after = "New", " OpenType feature that supports Macedonian alternates"
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def adv(c): return full['hmtx'][cmap[ord(c)]][0] * 1000 / upem
cut = subset.Subsetter(subset.Options())
cut.populate(text=''.join(sorted(set(codes + lead + after))))
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
def tj(text, kern): return '[' + ''.join('(%s)%d' % (c, kern) for c in text) + '] TJ'
content = ["1 0 0 -1 0 842 cm",
           "BT /F1 1 Tf 8 0 0 -8 72 100 Tm " + tj(codes, 40) + " ET",
           "BT /F1 1 Tf 9 0 0 -9 72 130 Tm " + tj(lead, 0) + " ET",
           "BT /F1 1 Tf 9 0 0 -9 110 130 Tm " + tj(after, 0) + " ET"]
stream = '\n'.join(content).encode()
widths = ' '.join('%d' % round(adv(chr(c))) if chr(c) in codes + lead + after else '0' for c in range(32, 127))
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+Sans /FirstChar 32 /LastChar 126 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % widths.encode(),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Sans /Flags 32 /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /FontFile2 7 0 R >>",
        b"<< /Length %d /Length1 %d >>\nstream\n%s\nendstream" % (len(data), len(data), data)]
out = b"%PDF-1.4\n"; offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out)); out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, o)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b''.join(b"%010d 00000 n \n" % v for v in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[2], 'wb').write(out)
)PY";

// Drawn with the face's advances and each space sized by its own gap, the
// words of the kerned line ran on further with each word (eleven points by
// its end), and the run after "New" started a space early.
TEST_F(PDFPageFidelityTool, WordsOfKernedSubsetsStartWhereTheSourceSetsThem) {
    const fs::path sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    ORV_REQUIRE(fs::exists(sans), sans.string() + " is not installed (tools/setup.sh)");
    const std::optional<fs::path> python =
        fs::exists("/usr/bin/python3") ? std::optional<fs::path>("/usr/bin/python3") : testsupport::findProgram("python3");
    ORV_REQUIRE(python.has_value(), "python3 is not installed");
    const fs::path script = dir / "kerned.py", source = dir / "kerned.pdf";
    {
        std::ofstream(script) << kKernedPage;
    }
    const RunResult made = testsupport::run(*python, {script.string(), sans.string(), source.string()});
    ORV_REQUIRE(made.exitCode == 0, "python3-fonttools could not write the page: " + made.both());

    const std::vector<Word> theirs = words(source, 1), ours = words(exported(source, 1), 1);
    ASSERT_EQ(theirs.size(), 20u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t k = 0; k < theirs.size(); ++k) {
        EXPECT_EQ(ours[k].text, theirs[k].text);
        EXPECT_NEAR(ours[k].x0, theirs[k].x0, 1.0) << theirs[k].text;
    }
}

// Helvetica the file does not embed, drawn in the sans face that stands in
// for it, with its words set apart by word spacing (Tw) and by kerning moves
// in TJ arrays. The face's spaces are narrower than those gaps: drawn with
// them, every word after the first came out several points early, more with
// each space. Each space is now sized to its gap, and every word starts
// where poppler reads it in the source.
// The rules of CUPS' job form are hatches: each one path of some 1,100 bars
// 0.1 pt wide and 0.4 pt apart, a quarter of it ink. Written out a bar a
// path, poppler snapped each bar to a whole pixel and the rules came out
// twice as dark as the source's (ink 4.35 against 2.10 grey levels a pixel
// over the rules' part of the page at 288 dpi); now they match it.
TEST_F(PDFPageFidelityTool, HatchedRulesKeepTheirGrey) {
    const fs::path source = cache() / "usr/share/cups/data/form_english.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const fs::path out = exported(source, 1);
    // The mean ink (255 less the grey) from 300 to 530 pt across and 150 to
    // 800 pt down: the rules right of their labels, nothing else.
    auto ink = [&](const fs::path& pdf, const std::string& name) {
        const fs::path prefix = dir / name;
        const RunResult r =
            check("pdftoppm", {"-r", "288", "-gray", "-png", "-singlefile", pdf.string(), prefix.string()});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        const auto picture = testsupport::readPNGOverWhite(prefix.string() + ".png");
        if (!picture || picture->width < 530 * 4 || picture->height < 800 * 4) {
            ADD_FAILURE() << name << ": no page picture";
            return 0.0;
        }
        double sum = 0;
        size_t n = 0;
        for (int64_t y = 150 * 4; y < 800 * 4; ++y)
            for (int64_t x = 300 * 4; x < 530 * 4; ++x, ++n)
                sum += 255 - picture->rgb[size_t(y * picture->width + x) * 3];
        return sum / double(n);
    };
    const double theirs = ink(source, "source"), ours = ink(out, "ours");
    EXPECT_NEAR(theirs, 2.10, 0.1);
    EXPECT_NEAR(ours, theirs, 0.1 * theirs);
}

TEST_F(PDFPageFidelityTool, WordsOfFontsNotEmbeddedStartWhereTheSourceSetsThem) {
    const std::string content =
        "BT /F1 12 Tf 72 760 Td 4 Tw (Words set apart by word spacing keep their places) Tj\n"
        "0 Tw 0 -40 Td [(Kerning) -900 (gaps) -900 (between) -900 (words) -900 (stand) -900 (apart)] TJ\n"
        "0 -40 Td 2.5 Tw [(Both kinds) -400 ( of) -600 (gap in) 150 ( one line)] TJ\n"
        "ET\n";
    const auto tree = testsupport::minimalPageTree(
        {"/MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R"});
    testsupport::PDFFixtureBuilder b;
    for (const auto& [number, body] : tree) b.object(number, body);
    b.object(b.next(), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.stream(b.next(), "", content);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const fs::path source = dir / "helvetica.pdf";
    std::ofstream(source, std::ios::binary) << b.bytes();
    const RunResult fonts = check("pdffonts", {source.string()});
    ASSERT_NE(fonts.out.find("Helvetica"), std::string::npos) << fonts.both();
    ASSERT_NE(fonts.out.find(" no "), std::string::npos) << "the font must not be embedded: " << fonts.out;

    const fs::path out = exported(source, 1);
    const std::vector<Word> theirs = words(source, 1), ours = words(out, 1);
    ASSERT_EQ(theirs.size(), 22u);
    ASSERT_EQ(ours.size(), theirs.size());
    // The page may be placed at a scale of its own: the lines' distance
    // gives it.
    const double scale = (ours.back().y1 - ours.front().y1) / (theirs.back().y1 - theirs.front().y1);
    ASSERT_GT(scale, 0.5);
    size_t lineStart = 0;
    for (size_t k = 0; k < theirs.size(); ++k) {
        EXPECT_EQ(ours[k].text, theirs[k].text);
        if (std::abs(theirs[k].y1 - theirs[lineStart].y1) > 5) lineStart = k;
        const double want = (theirs[k].x0 - theirs[lineStart].x0) * scale;
        EXPECT_NEAR(ours[k].x0 - ours[lineStart].x0, want, 1.0) << theirs[k].text;
    }
}

// Times the file does not embed, drawn in the sans face that stands in for
// it, with a word in small capitals (a size below the others) at the start
// of one line and inside another, and words set apart by kerning in a TJ
// array; once with the font's widths in the file and once without any,
// where a reader takes Times' own. Without widths the words were placed by
// the sans face's, which sets them a tenth wider; a line starting with the
// small word was drawn at its size throughout, and one holding it inside
// had its words left unplaced. Each word now starts where poppler reads it
// in the source, each line ends where the source's does, and each word is
// as tall beside the others as in the source.
TEST_F(PDFPageFidelityTool, TimesNotEmbeddedKeepsItsWordsAndSizesWhereTheSourceSetsThem) {
    // Times-Roman's advances for the codes 32 to 126, as readers know them.
    static constexpr const char* kTimesWidths =
        "250 333 408 500 500 833 778 180 333 333 500 564 250 333 250 278 500 500 500 500 500 500 500 500 500 500 "
        "278 278 564 564 564 444 921 722 667 667 722 611 556 722 722 333 389 722 611 889 722 722 556 722 667 556 "
        "611 722 722 944 722 722 611 333 278 333 469 500 333 444 500 444 500 444 333 500 500 278 278 500 278 778 "
        "500 500 500 500 333 389 278 500 500 722 500 500 444 480 200 480 541";
    const std::string content =
        "BT 72 760 Td /F1 8 Tf (NEATO) Tj /F1 10 Tf ( is a utility that draws undirected graphs, which are common "
        "in telecommu-) Tj\n"
        "0 -14 Td (nications and the program ) Tj /F1 8 Tf (DOT) Tj /F1 10 Tf ( shares its input file format and "
        "its graphics drivers) Tj\n"
        "0 -14 Td [(Kerning) -250 (and) -250 (word) -250 (spaces) -250 (keep) -250 (every) -250 (word) -250 (where) "
        "-250 (the) -250 (page) -250 (sets) -250 (it,) -250 (to) -250 (the) -250 (end.)] TJ\n"
        "ET\n";
    struct Case {
        const char* name;
        std::string font;
    };
    const Case cases[] = {
        {"widths in the file", std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding "
                                           "/WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths [") +
                                   kTimesWidths + "] >>"},
        {"no widths", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = testsupport::minimalPageTree(
            {"/MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R"});
        testsupport::PDFFixtureBuilder b;
        for (const auto& [number, body] : tree) b.object(number, body);
        b.object(b.next(), c.font);
        b.stream(b.next(), "", content);
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const fs::path source = dir / "times.pdf";
        std::ofstream(source, std::ios::binary | std::ios::trunc) << b.bytes();
        const RunResult fonts = check("pdffonts", {source.string()});
        ASSERT_NE(fonts.out.find("Times-Roman"), std::string::npos) << fonts.both();
        ASSERT_NE(fonts.out.find(" no "), std::string::npos) << "the font must not be embedded: " << fonts.out;

        const std::vector<Word> theirs = words(source, 1), ours = words(exported(source, 1), 1);
        ASSERT_EQ(theirs.size(), 42u);
        ASSERT_EQ(ours.size(), theirs.size());
        // The page fits its A4 sheet as it is, drawn from the sheet's corner.
        const double scale = 1;
        // Heights beside the page's usual one: the small capitals are a
        // fifth lower than the words around them.
        const auto usualHeight = [](const std::vector<Word>& ws) {
            std::vector<double> h;
            for (const Word& w : ws) h.push_back(w.y1 - w.y0);
            std::sort(h.begin(), h.end());
            return h[h.size() / 2];
        };
        const double theirHeight = usualHeight(theirs), ourHeight = usualHeight(ours);
        size_t lineStart = 0;
        for (size_t k = 0; k < theirs.size(); ++k) {
            EXPECT_EQ(ours[k].text, theirs[k].text);
            if (std::abs(theirs[k].y1 - theirs[lineStart].y1) > 5) lineStart = k;
            const bool lineEnd = k + 1 == theirs.size() || std::abs(theirs[k + 1].y1 - theirs[k].y1) > 5;
            EXPECT_NEAR(ours[k].x0 - ours[lineStart].x0, (theirs[k].x0 - theirs[lineStart].x0) * scale, 1.0)
                << theirs[k].text;
            if (lineEnd) {
                EXPECT_NEAR(ours[k].x1 - ours[lineStart].x0, (theirs[k].x1 - theirs[lineStart].x0) * scale, 1.5)
                    << "the line ending " << theirs[k].text;
            }
            EXPECT_NEAR((ours[k].y1 - ours[k].y0) / ourHeight, (theirs[k].y1 - theirs[k].y0) / theirHeight, 0.08)
                << theirs[k].text;
        }
    }
}

// A pdfTeX manual set in Times and Courier that it does not embed (and gives
// no widths for), with the program's name in small capitals at the start of
// lines and inside them. Every line ran a tenth past the right margin and
// its words drifted further from their places with each one; the lines
// starting with the name were drawn at its smaller size.
TEST_F(PDFPageFidelityTool, PagesInTimesNotEmbeddedKeepToTheirMargins) {
    const fs::path source = cache() / "usr/share/doc/graphviz/pdf/neatoguide.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const fs::path out = exported(source, 2);
    const std::vector<Word> theirs = words(source, 2), ours = words(out, 1);
    ASSERT_GT(theirs.size(), 300u);
    // Letter paper on an A4 sheet.
    const double scale = 595.5 / 612;
    const std::vector<std::pair<Word, Word>> pairs = pairedWords(theirs, ours);  // theirs, ours
    // Words with a ligature read back as the ligature's character from ours.
    ASSERT_GE(double(pairs.size()), 0.95 * double(theirs.size()));
    // The two readers place glyphs of their own faces: one offset for the
    // whole page is no drift.
    std::vector<double> offsets;
    for (const auto& [t, o] : pairs) offsets.push_back(o.x0 - t.x0 * scale);
    std::sort(offsets.begin(), offsets.end());
    const double common = offsets[offsets.size() / 2];
    size_t placed = 0;
    std::string astray;
    // Each line's rightmost word, by the source's baseline.
    std::map<long, std::pair<Word, Word>> lineEnds;
    for (const auto& [t, o] : pairs) {
        if (std::abs(o.x0 - t.x0 * scale - common) <= 1.5) ++placed;
        else if (astray.size() < 300) astray += " " + t.text;
        auto [it, fresh] = lineEnds.try_emplace(std::lround(t.y1), t, o);
        if (!fresh && t.x1 > it->second.first.x1) it->second = {t, o};
    }
    EXPECT_GE(double(placed), 0.95 * double(pairs.size())) << astray;
    ASSERT_GT(lineEnds.size(), 30u);
    for (const auto& [y, ends] : lineEnds)
        EXPECT_NEAR(ends.second.x1 - common, ends.first.x1 * scale, 4.5) << "the line ending " << ends.first.text;
}

namespace {

// A page of large Helvetica, Courier and Times lines, none of its fonts
// embedded.
std::string standardFontsPage() {
    const std::string content =
        "BT /F1 30 Tf 40 770 Td (Helvetica as the page has it) Tj\n"
        "/F2 30 Tf 0 -50 Td (Bold Helvetica, QRSTUVWXYZ) Tj\n"
        "/F3 24 Tf 0 -60 Td (Courier: strokes {[(0123456789)]}) Tj\n"
        "/F4 24 Tf 0 -50 Td (Courier-Bold: a&b|c~d@e#f$g%h) Tj\n"
        "/F5 30 Tf 0 -60 Td (Times-Roman, serifs and gaps) Tj\n"
        "/F1 14 Tf 0 -50 Td (The quick brown fox jumps over the lazy dog; 1234567890.) Tj\n"
        "/F3 14 Tf 0 -30 Td (The quick brown fox jumps over the lazy dog; 1234567890.) Tj\n"
        "ET\n";
    const auto tree = testsupport::minimalPageTree(
        {"/MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R /F3 6 0 R /F4 7 0 R /F5 8 0 R >> >> "
         "/Contents 9 0 R"});
    testsupport::PDFFixtureBuilder b;
    for (const auto& [number, body] : tree) b.object(number, body);
    for (const char* name : {"Helvetica", "Helvetica-Bold", "Courier", "Courier-Bold", "Times-Roman"})
        b.object(b.next(),
                 std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name + " /Encoding /WinAnsiEncoding >>");
    b.stream(b.next(), "", content);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

}  // namespace

// Standard fonts a file does not embed are drawn as poppler draws them, in
// the face fontconfig gives for each name and style (Nimbus Sans for
// Helvetica, Nimbus Mono PS for Courier, Nimbus Roman for Times where the URW
// fonts are installed), and the export embeds that face. Drawn in the slots'
// Liberation faces, whose letters have other shapes (Liberation Mono's
// strokes are much heavier than Courier's), a CUPS banner's ink matched
// poppler's by 0.85 in IoU where MuPDF's does by 0.98, and a page of large
// Helvetica, Courier and Times lines by 0.65 where MuPDF's does by 0.92. The measure is the
// import's page sweep: ink masks at 72 dpi, ours and MuPDF's against
// poppler's.
TEST_F(PDFPageFidelityTool, StandardFontsNotEmbeddedDrawInTheFacesTheirNamesMatch) {
    const fs::path python = "/usr/bin/python3";
    ORV_REQUIRE(fs::exists(python), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    for (const char* face : {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf", "NimbusMonoPS-Regular.otf",
                             "NimbusMonoPS-Bold.otf", "NimbusRoman-Regular.otf"}) {
        const fs::path file = fs::path("/usr/share/fonts/opentype/urw-base35") / face;
        ORV_REQUIRE(fs::exists(file), file.string() + " is missing (tools/setup.sh installs fonts-urw-base35)");
    }
    const fs::path banner = cache() / "usr/share/cups/data/classified.pdf";
    ORV_REQUIRE(fs::exists(banner), banner.string() + " is missing (tools/testdata-pdf.sh unpacks it)");

    const fs::path made = dir / "standard-fonts.pdf";
    std::ofstream(made, std::ios::binary) << standardFontsPage();

    // The export embeds the five faces it drew with, each of PostScript
    // outlines as the URW faces are (the slots' Liberation faces are
    // TrueType), none of them a slot's.
    const fs::path out = exported(made, 1);
    expectPostScriptFacesOnly(out, 5);

    const fs::path json = dir / "sweep.json";
    const RunResult sweep = testsupport::run(
        python, {ORV_SOURCE_DIR "/tools/pdf-sweep.py", "--jobs", "2", "--quiet", "--build",
                 kTool.parent_path().parent_path().string(), "--json", json.string(), banner.string(), made.string()});
    ASSERT_EQ(sweep.exitCode, 0) << sweep.both();
    std::ifstream in(json);
    ASSERT_TRUE(in) << json;
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    const std::string* figures = &text;
    // Each page's figures: its file, then the IoU of MuPDF's and of ours.
    static const std::regex page("\"file\": \"([^\"]*)\",[^{}]*?\"iouMupdf\": ([0-9.]+),[^{}]*?\"iou\": ([0-9.]+)");
    std::map<std::string, std::pair<double, double>> ious;  // file name → (ours, MuPDF's)
    for (auto it = std::sregex_iterator(figures->begin(), figures->end(), page); it != std::sregex_iterator(); ++it)
        ious[fs::path((*it)[1].str()).filename().string()] = {std::stod((*it)[3].str()), std::stod((*it)[2].str())};
    const struct {
        const char* file;
        double atLeast;                                                    // ours against poppler
    } cases[] = {{"classified.pdf", 0.95}, {"standard-fonts.pdf", 0.88}};  // were 0.85 and 0.65
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto it = ious.find(c.file);
        ASSERT_NE(it, ious.end()) << "no figures in the sweep:\n" << *figures;
        EXPECT_GE(it->second.first, c.atLeast);
        EXPECT_GE(it->second.first, it->second.second - 0.05) << "MuPDF's IoU";
    }
}

// A TeX installation brings Type 1 programs of the standard fonts under
// their own family names (a "Courier" in a .pfb file), which fontconfig then
// gives first for those names. Neither is a face known to keep the font's
// widths nor one the export can carry; the fonts are drawn in the first
// metric-compatible face installed, as on a machine without those programs.
// Before, they fell to the slots' Liberation faces (Liberation Mono's heavy
// strokes for Courier), the symbol fonts to the slots and the supplement. The state is made with a fontconfig of the
// test's own, whose only Helvetica, Courier, Times, Symbol, ZapfDingbats and Helvetica Narrow are the URW faces' Type 1
// programs under those names.
TEST_F(PDFPageFidelityTool, StandardFontsFontconfigGivesAsOtherFacesDrawInTheirMetricCompatibleFaces) {
    ORV_REQUIRE_PROGRAM("fc-match");
    const std::string urw = "/usr/share/fonts/opentype/urw-base35", urwType1 = "/usr/share/fonts/type1/urw-base35",
                      liberation = "/usr/share/fonts/truetype/liberation2",
                      gothic = "/usr/share/fonts/opentype/ipafont-gothic";
    const struct {
        const char* file;  // a Type 1 program in urwType1
        const char* family;
        const char* style;
    } renamed[] = {
        {"NimbusSans-Regular.t1", "Helvetica", "Regular"},
        {"NimbusSans-Bold.t1", "Helvetica", "Bold"},
        {"NimbusMonoPS-Regular.t1", "Courier", "Regular"},
        {"NimbusMonoPS-Bold.t1", "Courier", "Bold"},
        {"NimbusRoman-Regular.t1", "Times", "Roman"},
        {"StandardSymbolsPS.t1", "Symbol", "Regular"},
        {"D050000L.t1", "ZapfDingbats", "Regular"},
        {"NimbusSansNarrow-Regular.t1", "Helvetica Narrow", "Regular"},
        {"NimbusSansNarrow-Bold.t1", "Helvetica Narrow", "Bold"},
    };
    std::string config = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const std::string& folder : {urw, urwType1, liberation, gothic}) {
        ORV_REQUIRE(fs::is_directory(folder),
                    folder +
                        " is missing (tools/setup.sh installs fonts-urw-base35, fonts-liberation2 and "
                        "fonts-ipafont-gothic)");
        config += "<dir>" + folder + "</dir>\n";
    }
    config += "<cachedir>" + (dir / "fontconfig-cache").string() + "</cachedir>\n";
    for (const auto& r : renamed)
        config += "<match target=\"scan\"><test name=\"file\"><string>" + urwType1 + "/" + r.file +
                  "</string></test><edit name=\"family\" mode=\"assign_replace\"><string>" + r.family +
                  "</string></edit></match>\n";
    config += "</fontconfig>\n";
    const fs::path configFile = dir / "fonts.conf";
    std::ofstream(configFile) << config;

    // Sets the variables for the programs this test runs, and puts them back.
    struct Environment {
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        void set(const std::string& name, const std::string& value) {
            const char* was = std::getenv(name.c_str());
            saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ~Environment() {
            for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
                if (it->second)
                    ::setenv(it->first.c_str(), it->second->c_str(), 1);
                else
                    ::unsetenv(it->first.c_str());
            }
        }
    } environment;
    environment.set("FONTCONFIG_FILE", configFile.string());
    environment.set("XDG_CACHE_HOME", (dir / "cache").string());

    // The state: fontconfig's answer for each name is the Type 1 program.
    for (const auto& r : renamed) {
        SCOPED_TRACE(r.file);
        const RunResult match = testsupport::runOnPath(
            "fc-match", {"-f", "%{family}|%{file}", std::string(r.family) + ":style=" + r.style});
        ASSERT_EQ(match.exitCode, 0) << match.both();
        EXPECT_EQ(match.out, std::string(r.family) + "|" + urwType1 + "/" + r.file);
    }

    const fs::path made = dir / "standard-fonts.pdf";
    std::ofstream(made, std::ios::binary) << standardFontsPage();
    const fs::path out = exported(made, 1);
    // The export embeds the five URW faces it drew with, of PostScript
    // outlines in OpenType files (the slots' Liberation faces are
    // TrueType).
    expectPostScriptFacesOnly(out, 5);

    // The same for the symbol fonts and the narrow cut: the URW faces, not
    // the slots' and the supplement's TrueType faces.
    const auto tree = testsupport::minimalPageTree(
        {"/MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R /F3 6 0 R /F4 7 0 R >> >> "
         "/Contents 8 0 R"});
    testsupport::PDFFixtureBuilder b;
    for (const auto& [number, body] : tree) b.object(number, body);
    for (const char* font :
         {"/BaseFont /Symbol", "/BaseFont /ZapfDingbats", "/BaseFont /Helvetica-Narrow /Encoding /WinAnsiEncoding",
          "/BaseFont /Helvetica-Narrow-Bold /Encoding /WinAnsiEncoding"})
        b.object(b.next(), std::string("<< /Type /Font /Subtype /Type1 ") + font + " >>");
    b.stream(b.next(), "",
             "BT /F1 24 Tf 40 770 Td (abgdpq \\245\\273) Tj /F2 24 Tf 0 -50 Td (3456 nlmo) Tj\n"
             "/F3 24 Tf 0 -50 Td (Helvetica Narrow, QRSTUVWXYZ) Tj /F4 24 Tf 0 -50 Td (Narrow Bold, abc) Tj ET\n");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const fs::path symbols = dir / "symbols.pdf";
    std::ofstream(symbols, std::ios::binary) << b.bytes();
    const fs::path symbolsOut = exported(symbols, 1);
    expectPostScriptFacesOnly(symbolsOut, 4);
}

namespace {

// The ink IoU against poppler's of each page of `files` (by file name), as
// the import's page sweep measures it: (ours, MuPDF's).
std::map<std::string, std::pair<double, double>> sweptIoUs(const fs::path& dir, const std::vector<fs::path>& files) {
    std::map<std::string, std::pair<double, double>> ious;
    const fs::path json = dir / "sweep.json";
    std::vector<std::string> args = {ORV_SOURCE_DIR "/tools/pdf-sweep.py", "--jobs", "2", "--quiet", "--build",
                                     kTool.parent_path().parent_path().string(), "--json", json.string()};
    for (const fs::path& f : files) args.push_back(f.string());
    const RunResult sweep = testsupport::run("/usr/bin/python3", args);
    EXPECT_EQ(sweep.exitCode, 0) << sweep.both();
    std::ifstream in(json);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    static const std::regex page("\"file\": \"([^\"]*)\",[^{}]*?\"iouMupdf\": ([0-9.]+),[^{}]*?\"iou\": ([0-9.]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), page); it != std::sregex_iterator(); ++it)
        ious[fs::path((*it)[1].str()).filename().string()] = {std::stod((*it)[3].str()), std::stod((*it)[2].str())};
    return ious;
}

// The same for the pages of one file, by page number (from 1); `options`
// are the sweep's own (which pages it measures).
std::map<int, std::pair<double, double>> sweptPageIoUs(const fs::path& dir, const fs::path& file,
                                                       const std::vector<std::string>& options) {
    std::map<int, std::pair<double, double>> ious;
    const fs::path json = dir / "sweep.json";
    std::vector<std::string> args = {ORV_SOURCE_DIR "/tools/pdf-sweep.py", "--jobs", "2", "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& a : {std::string("--build"), kTool.parent_path().parent_path().string(),
                                 std::string("--json"), json.string(), file.string()})
        args.push_back(a);
    const RunResult sweep = testsupport::run("/usr/bin/python3", args);
    EXPECT_EQ(sweep.exitCode, 0) << sweep.both();
    std::ifstream in(json);
    EXPECT_TRUE(in) << json;
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    static const std::regex page("\"page\": ([0-9]+),[^{}]*?\"iouMupdf\": ([0-9.]+),[^{}]*?\"iou\": ([0-9.]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), page); it != std::sregex_iterator(); ++it)
        ious[std::stoi((*it)[1].str())] = {std::stod((*it)[3].str()), std::stod((*it)[2].str())};
    return ious;
}

// The widths Word writes for Arial Narrow and Arial Narrow Bold, codes 32 to
// 122 (0 for the codes the document does not use, which the page below
// leaves out too).
constexpr const char* kArialNarrowWidths =
    "228 0 291 0 0 0 0 0 0 0 0 479 0 273 0 228 0 0 0 0 0 0 0 0 0 0 228 0 0 479 0 0 0 547 547 592 592 547 501 638 "
    "592 228 410 547 456 683 0 638 0 0 592 547 501 592 0 0 547 0 0 0 0 0 0 0 0 456 456 410 456 456 228 456 456 "
    "182 0 410 182 683 456 456 456 0 273 410 228 456 410 592 410 410 410";
constexpr const char* kArialNarrowBoldWidths =
    "228 0 0 0 0 0 0 0 273 273 0 0 228 0 228 228 456 456 456 456 456 456 456 456 456 456 0 0 0 0 0 0 0 592 0 "
    "592 0 547 501 0 0 0 0 0 501 683 0 638 547 0 0 547 501 0 0 0 0 0 0 0 0 0 0 0 0 456 501 456 501 456 273 501 "
    "501 228 0 0 228 729 501 501 501 0 319 456 273 501 0 0 456 456 410";

}  // namespace

// Arial Narrow as Word leaves it out of a PDF: a TrueType font with the
// narrow widths, its family given as Arial and its stretch as condensed.
// Drawn in the full-width sans slot its letters ran a fifth past their
// places and over each other (ink IoU against poppler 0.62, MuPDF's 0.85);
// drawn in the narrow face metric-compatible with it (Nimbus Sans Narrow),
// they stand as the page sets them.
TEST_F(PDFPageFidelityTool, NarrowSansNotEmbeddedDrawsInTheNarrowFace) {
    const fs::path python = "/usr/bin/python3";
    ORV_REQUIRE(fs::exists(python), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    for (const char* face : {"NimbusSansNarrow-Regular.otf", "NimbusSansNarrow-Bold.otf"}) {
        const fs::path file = fs::path("/usr/share/fonts/opentype/urw-base35") / face;
        ORV_REQUIRE(fs::exists(file), file.string() + " is missing (tools/setup.sh installs fonts-urw-base35)");
    }
    const std::string content =
        "BT /F2 24 Tf 20 780 Td (Start / All Programs / Microsoft Office 2010 Tools) Tj\n"
        "/F1 24 Tf 0 -40 Td (Font Features for Scheherazade - August) Tj\n"
        "/F2 12 Tf 0 -30 Td [(Enabled)-7.1( for complex text layout \\(CTL\\))] TJ\n"
        "/F1 12 Tf 0 -20 Td (Our brown fox leaps over the lazy dogs: Graphite/OpenType) Tj\n"
        "ET\n";
    const auto tree = testsupport::minimalPageTree(
        {"/MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 8 0 R"});
    testsupport::PDFFixtureBuilder b;
    for (const auto& [number, body] : tree) b.object(number, body);
    const auto font = [&](const char* name, const char* widths, int64_t descriptor) {
        b.object(b.next(), std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + name +
                               " /FirstChar 32 /LastChar 122 /Widths [" + widths +
                               "] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(descriptor) +
                               " 0 R >>");
    };
    font("ArialNarrow", kArialNarrowWidths, 6);
    font("ArialNarrow-Bold", kArialNarrowBoldWidths, 7);
    for (const auto& [name, weight] : {std::pair{"ArialNarrow", 400}, std::pair{"ArialNarrow-Bold", 700}})
        b.object(b.next(), std::string("<< /Type /FontDescriptor /FontName /") + name +
                               " /FontFamily (Arial) /FontStretch /Condensed /FontWeight " + std::to_string(weight) +
                               " /Flags 32 /FontBBox [-137 -307 1000 1109] /ItalicAngle 0 /Ascent 935 /Descent -211 "
                               "/CapHeight 718 /StemV 80 >>");
    b.stream(b.next(), "", content);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const fs::path made = dir / "arial-narrow.pdf";
    std::ofstream(made, std::ios::binary) << b.bytes();

    const auto ious = sweptIoUs(dir, {made});
    const auto it = ious.find(made.filename().string());
    ASSERT_NE(it, ious.end()) << "no figures in the sweep";
    EXPECT_GE(it->second.first, 0.85);  // was 0.62
    EXPECT_GE(it->second.first, it->second.second - 0.05) << "MuPDF's IoU";

    // The words stand where poppler reads them in the source (an A4 page
    // fits its sheet as it is).
    const std::vector<Word> theirs = words(made, 1), ours = words(exported(made, 1), 1);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t k = 0; k < theirs.size(); ++k) {
        EXPECT_EQ(ours[k].text, theirs[k].text);
        EXPECT_NEAR(ours[k].x0, theirs[k].x0, 1.0) << theirs[k].text;
        EXPECT_NEAR(ours[k].x1, theirs[k].x1, 1.0) << theirs[k].text;
    }
}

// A page of Word's with runs of Arial Narrow Bold it does not embed among
// lines of an embedded Times ("... select Enabled for complex text layout
// (CTL). Then, you can select your text"). Measured and drawn in the
// full-width sans slot, the narrow runs ran past their places and the words
// after them stood up to 40 points from the source's; every word now stands
// within two and a half points of where poppler reads it.
TEST_F(PDFPageFidelityTool, WordsAfterNarrowRunsNotEmbeddedStandWhereTheSourceSetsThem) {
    const fs::path source = cache() / "usr/share/doc/fonts-sil-scheherazade/documentation/Scheherazade-features.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::vector<Word> theirs = words(source, 1), ours = words(exported(source, 1), 1);
    ASSERT_GT(theirs.size(), 300u);
    // A landscape letter page on a landscape A4 sheet.
    const double scale = 595.5 / 612;
    const std::vector<std::pair<Word, Word>> pairs = pairedWords(theirs, ours);  // theirs, ours
    ASSERT_GE(double(pairs.size()), 0.98 * double(theirs.size()));
    // Where the sheet puts the page: one offset for the whole page.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> dx, dy;
    for (const auto& [t, o] : pairs) {
        dx.push_back(o.x0 - t.x0 * scale);
        dy.push_back(o.y1 - t.y1 * scale);
    }
    const double offsetX = median(dx), offsetY = median(dy);
    const std::vector<std::string> probes = {"Enabled", "complex", "(CTL).", "Then,", "Options", "Language", "Settings"};
    size_t probed = 0;
    for (const auto& [t, o] : pairs) {
        const double d = (o.x0 - offsetX) / scale - t.x0;
        EXPECT_LE(std::abs(d), 2.5) << t.text << " at " << t.x0 << ", " << t.y1;
        EXPECT_LE(std::abs((o.y1 - offsetY) / scale - t.y1), 2.0) << t.text;
        if (std::find(probes.begin(), probes.end(), t.text) != probes.end() && t.y1 > 480) ++probed;
    }
    // The words of the two lines with narrow runs are among those judged.
    EXPECT_GE(probed, 6u);
}

// TeX kerns pairs of letters from the font's own pair table, each pair by
// the same amount wherever it meets. Drawn at the faces' advances, the
// letters inside the words drifted from where the page set them, by up to a
// point and a half in a title's long words, and the page's ink came out far
// from poppler's (ink IoU 0.893 against MuPDF's 0.951 on the R FAQ's title
// page, 0.784 against 0.851 on the second page of the libtasn1 manual). The
// face is now given the page's pair kerning, and the layout and the sinks
// set the pairs by it: the corpus measure holds on both pages.
TEST_F(PDFPageFidelityTool, KernedPairsOfTeXPagesInkAsThePageSetsThem) {
    const fs::path python = "/usr/bin/python3";
    ORV_REQUIRE(fs::exists(python), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    const fs::path faq = cache() / "usr/share/R/doc/manual/R-FAQ.pdf", asn = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
    for (const fs::path& file : {faq, asn})
        ORV_REQUIRE(fs::exists(file), file.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const fs::path json = dir / "sweep.json";
    const RunResult sweep = testsupport::run(
        python, {ORV_SOURCE_DIR "/tools/pdf-sweep.py", "--jobs", "2", "--quiet", "--pages", "2", "--all-pages", "0",
                 "--build", kTool.parent_path().parent_path().string(), "--json", json.string(), faq.string(),
                 asn.string()});
    ASSERT_EQ(sweep.exitCode, 0) << sweep.both();
    std::ifstream in(json);
    ASSERT_TRUE(in) << json;
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    // Each page's figures: its file and page, then the IoU of MuPDF's and of ours.
    static const std::regex page(
        "\"file\": \"([^\"]*)\",[^{}]*?\"page\": ([0-9]+),[^{}]*?\"iouMupdf\": ([0-9.]+),[^{}]*?\"iou\": ([0-9.]+)");
    std::map<std::pair<std::string, int>, std::pair<double, double>> ious;  // (file name, page) → (ours, MuPDF's)
    for (auto it = std::sregex_iterator(text.begin(), text.end(), page); it != std::sregex_iterator(); ++it)
        ious[{fs::path((*it)[1].str()).filename().string(), std::stoi((*it)[2].str())}] = {
            std::stod((*it)[4].str()), std::stod((*it)[3].str())};
    for (const auto& [file, number] : {std::pair<std::string, int>{"R-FAQ.pdf", 1}, {"libtasn1.pdf", 2}}) {
        SCOPED_TRACE(file + " page " + std::to_string(number));
        const auto it = ious.find({file, number});
        ASSERT_NE(it, ious.end()) << "no figures in the sweep:\n" << text;
        EXPECT_GT(it->second.second, 0.8) << "MuPDF's IoU";
        EXPECT_GE(it->second.first, it->second.second - 0.05) << "MuPDF's IoU " << it->second.second;
    }
}

// The contents pages of a pdfTeX manual (re-distilled by Ghostscript): every
// dot of the leader rows is moved on by half an em, which made the roman
// font look like one whose glyphs the writer places one by one, so its pairs
// went without the page's kerning; and TeX's logo, in the running foot and
// in titles, lowers its "E" under the "T", which was drawn on the line with
// the words after it further on. The pages' ink matched poppler's by 0.810
// and 0.811 in IoU where MuPDF's does by 0.867 and 0.870.
TEST_F(PDFPageFidelityTool, ContentsPagesOfATeXManualInkAsThePageSetsThem) {
    const fs::path python = "/usr/bin/python3";
    ORV_REQUIRE(fs::exists(python), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    const fs::path manual = cache() / "usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf";
    ORV_REQUIRE(fs::exists(manual), manual.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::map<int, std::pair<double, double>> ious =
        sweptPageIoUs(dir, manual, {"--pages", "3", "--all-pages", "0"});
    for (const int number : {2, 3}) {
        SCOPED_TRACE("page " + std::to_string(number));
        const auto it = ious.find(number);
        ASSERT_NE(it, ious.end()) << "no figures in the sweep";
        EXPECT_GT(it->second.second, 0.8) << "MuPDF's IoU";
        EXPECT_GE(it->second.first, it->second.second - 0.05) << "MuPDF's IoU " << it->second.second;
    }
}

// A plot of the manual, distilled by Ghostscript and placed as a form, labels
// its axis in TeX's fonts re-encoded by Differences that name every code; the
// period of "0.5" is shown by the code the program's own encoding gives it,
// while the Differences also name it at an unused code of width 0. That
// width was taken for the glyph: every period was drawn with no advance,
// under the digit after it, and the labels read "05" and "10" on the page
// (IoU 0.962 against poppler where it was 0.991).
TEST_F(PDFPageFidelityTool, PeriodsOfAPlotsLabelsKeepTheirWidth) {
    const fs::path python = "/usr/bin/python3";
    ORV_REQUIRE(fs::exists(python), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    const fs::path manual = "/usr/share/doc/asymptote/asymptote.pdf";
    ORV_REQUIRE(fs::exists(manual), manual.string() + " is missing (asymptote-doc provides it)");
    const std::map<int, std::pair<double, double>> ious =
        sweptPageIoUs(dir, manual, {"--pages", "1", "--all-pages", "0", "--every", "112"});
    const auto it = ious.find(112);
    ASSERT_NE(it, ious.end()) << "no figures for page 112 in the sweep";
    EXPECT_GE(it->second.first, 0.98) << "MuPDF's IoU " << it->second.second;
}

// A word processor that shapes Myanmar itself shows every glyph of a
// cluster on its own, each where its shaping put it, and says in a span what
// the cluster reads. Drawn with the glyphs the face reaches for each
// character and at their widths, the clusters of the type sample's third
// page (the article on education in two faces) drifted up to 14 pt along
// their lines, and a stacked consonant showed a missing-glyph box: its ink
// matched poppler's by 0.356 in IoU where MuPDF's does by 0.835. The
// measure is the import's page sweep, as for the pages above.
TEST_F(PDFPageFidelityTool, ClustersSetGlyphByGlyphKeepToWhereTheSourceSetsThem) {
    const fs::path python = "/usr/bin/python3";
    ORV_REQUIRE(fs::exists(python), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "mutool", "pdftotext"}) ORV_REQUIRE_PROGRAM(program);
    const fs::path sample = cache() / "usr/share/doc/fonts-sil-padauk/documentation/Padauk-typesample.pdf";
    ORV_REQUIRE(fs::exists(sample), sample.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::map<int, std::pair<double, double>> ious = sweptPageIoUs(dir, sample, {});
    const auto third = ious.find(3);
    ASSERT_NE(third, ious.end()) << "no figures for page 3 in the sweep";
    EXPECT_GE(third->second.first, 0.55) << "MuPDF's " << third->second.second;
}

// A composite font's glyph that neither its ToUnicode map nor its program
// gives a character (DejaVu Sans's alternate Eng, which no `cmap` reaches)
// between the letters of one string. The glyph used to be lost, and the
// letters after it drawn its width short of their place, so that poppler read
// the export's two words as one; it is drawn where the source draws it, the
// export gives it no text, as the source does, and the page's report still
// names it as text without characters.
TEST_F(PDFPageFidelityTool, GlyphsWithoutTextKeepTheirInkAndTheLettersAfterThemTheirPlaces) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    // Eng.alt: glyph 5970 of DejaVu Sans 2.37. The widths are the program's
    // own, in thousandths of an em.
    constexpr int kWithoutText = 5970;
    const std::map<char32_t, const char*> kWidths = {
        {U'a', "612.793"}, {U'b', "634.766"}, {U'c', "549.805"}, {U'd', "634.766"}};
    const auto hex = [](unsigned v) {
        char s[8];
        std::snprintf(s, sizeof s, "%04X", v);
        return std::string(s);
    };
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n4 beginbfchar\n";
    std::string widths;
    for (const char32_t c : std::u32string(U"abcd")) {
        cmap += "<" + dejaVu->code(c) + "> <" + hex(unsigned(c)) + ">\n";
        widths += std::to_string(dejaVu->glyphs.at(c)) + " [" + kWidths.at(c) + "] ";
    }
    cmap += "endbfchar\n";
    widths += std::to_string(kWithoutText) + " [748.047] ";
    const std::string shown = "<" + dejaVu->code(U'a') + dejaVu->code(U'b') + hex(kWithoutText) + dejaVu->code(U'c') +
                              dejaVu->code(U'd') + ">";
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), contents = b.next();
    const int64_t file = b.next(), toUnicode = b.next(), font = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    // An A4 page fits its sheet as it is, drawn from the sheet's corner.
    writeOneFontPage(b, catalog, pages, page, font, contents, "0 0 595.276 841.89");
    b.stream(contents, "", "BT /F1 40 Tf 72 700 Td " + shown + " Tj ET");
    b.stream(file, " /Length1 " + std::to_string(dejaVu->program.size()), dejaVu->program);
    b.stream(toUnicode, "", cmap);
    b.object(font, dejaVuIdentityFont(ref(toUnicode), ref(file), "/W [" + widths + "]"));
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const fs::path source = dir / "without-text.pdf";
    {
        std::ofstream out(source, std::ios::binary);
        out << b.bytes();
    }
    const fs::path ours = dir / "ours.pdf";
    const RunResult r = testsupport::run(kTool, {source.string(), ours.string(), "--layout", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    EXPECT_NE(r.both().find("textWithoutCharacters DejaVuSans x1"), std::string::npos) << r.both();

    const std::vector<Word> theirs = words(source, 1), mine = words(ours, 1);
    ASSERT_EQ(theirs.size(), 2u) << "pdftotext reads the source's letters as two words";
    ASSERT_EQ(mine.size(), 2u) << "the export reads as one word where the source reads as two";
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(theirs[k].text);
        EXPECT_EQ(mine[k].text, theirs[k].text);
        EXPECT_NEAR(mine[k].x0, theirs[k].x0, 0.5);
        EXPECT_NEAR(mine[k].x1, theirs[k].x1, 0.5);
    }

    // The glyph's ink between the two words, at 72 dpi: dark pixels in the
    // gap, as many as poppler draws from the source.
    const auto inkBetween = [&](const fs::path& pdf, const std::string& stem) {
        const RunResult png =
            check("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf.string(), (dir / stem).string()});
        EXPECT_EQ(png.exitCode, 0) << png.both();
        const auto picture = testsupport::readPNGOverWhite(dir / (stem + ".png"));
        if (!picture) return -1;
        int dark = 0;
        for (int64_t y = int64_t(theirs[0].y0); y < int64_t(theirs[0].y1) && y < picture->height; ++y)
            for (int64_t x = int64_t(theirs[0].x1) + 1; x < int64_t(theirs[1].x0) && x < picture->width; ++x)
                dark += picture->rgb[size_t(3 * (y * picture->width + x))] < 128;
        return dark;
    };
    const int source_ink = inkBetween(source, "source"), our_ink = inkBetween(ours, "ours");
    ASSERT_GT(source_ink, 20) << "poppler draws the glyph between the words";
    EXPECT_GE(our_ink, 0.8 * source_ink) << "poppler's " << source_ink;
}

// The Hindi reference card: pdfTeX's subset of its Devanagari font leaves
// conjuncts and the wider forms of the short i out of its ToUnicode map, and
// the card draws them between the letters of its words. Without them its
// pages lost ink (IoU against poppler 0.788 and 0.758 where MuPDF's is 0.839
// and 0.809) and every letter after one of them stood its width short of its
// place, so that the export read words of the card torn or glued where
// poppler reads them as this table has them.
TEST_F(PDFPageFidelityTool, DevanagariGlyphsWithoutTextKeepTheirInkAndTheirWords) {
    const fs::path python = "/usr/bin/python3";
    ORV_REQUIRE(fs::exists(python), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    const fs::path card = cache() / "usr/share/doc/debian-refcard/refcard-hi-a4.pdf";
    ORV_REQUIRE(fs::exists(card), card.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::map<int, std::pair<double, double>> ious = sweptPageIoUs(dir, card, {});
    for (int number : {1, 2}) {
        SCOPED_TRACE("page " + std::to_string(number));
        const auto it = ious.find(number);
        ASSERT_NE(it, ious.end()) << "no figures in the sweep";
        EXPECT_GE(it->second.first, it->second.second - 0.03) << "MuPDF's IoU " << it->second.second;
    }

    struct WordCase {
        int page;
        const char* word;  // as pdftotext reads it from the card
    };
    const WordCase cases[] = {
        {1, "ूयो"},     {1, "ा@होस्ट"},  {1, "ूित"},  {1, "टयों"}, {1, "जानकार"},
        {1, "हन्द"},     {2, "पत"},       {2, "डायरेक्टर"}, {2, "खोज-र"}, {2, "जरूर"},
    };
    std::map<int, std::pair<std::map<std::string, size_t>, std::map<std::string, size_t>>> byPage;
    for (const WordCase& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " on page " + std::to_string(c.page));
        auto [it, added] = byPage.try_emplace(c.page);
        if (added) {
            // Words as the page sweep takes them: tokens of the page's text
            // between white space.
            const auto tokens = [&](const fs::path& pdf, int number) {
                const RunResult t = check("pdftotext", {"-f", std::to_string(number), "-l", std::to_string(number),
                                                        "-enc", "UTF-8", pdf.string(), "-"});
                EXPECT_EQ(t.exitCode, 0) << t.both();
                std::map<std::string, size_t> out;
                std::istringstream split(t.out);
                for (std::string w; split >> w;) ++out[w];
                return out;
            };
            it->second = {tokens(card, c.page), tokens(exported(card, c.page), 1)};
        }
        const auto& [theirs, mine] = it->second;
        ASSERT_TRUE(theirs.count(c.word)) << "pdftotext does not read the word from the card";
        EXPECT_GE(mine.count(c.word) ? mine.at(c.word) : 0, theirs.at(c.word));
    }
}

// gofpdf's example outputs, written by a producer of its own. A colour key of
// an Indexed picture (palette entry 0 see-through) was compared with the
// converted colours and never met, so each of thirteen overlapping stickers
// covered the one before with its white background; arcs and curves filled
// and stroked with B were stroked closed, a chord the page does not have. A
// watermark turned 45 degrees across an A4 page is as long as its diagonal
// allows, not wider than the page.
TEST_F(PDFPageFidelityTool, GofpdfPicturesAndOpenCurvesAsSet) {
    const fs::path gofpdf = "/usr/share/gocode/src/github.com/jung-kurt/gofpdf/pdf";
    const struct {
        const char* file;
        double atLeast;  // ours against poppler
    } cases[] = {{"Fpdf_RegisterImageOptionsReader.pdf", 0.95},  // was 0.58
                 {"Fpdf_Image.pdf", 0.95},                        // was 0.85
                 {"Fpdf_Circle_figures.pdf", 0.95}};              // was 0.84
    std::vector<fs::path> files;
    for (const auto& c : cases) {
        files.push_back(gofpdf / c.file);
        ASSERT_TRUE(fs::exists(files.back())) << files.back() << " (tools/setup.sh installs it)";
    }
    files.push_back(gofpdf / "Fpdf_RotateText.pdf");
    ASSERT_TRUE(fs::exists(files.back())) << files.back() << " (tools/setup.sh installs it)";
    const auto ious = sweptIoUs(dir, files);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto it = ious.find(c.file);
        ASSERT_NE(it, ious.end()) << "no figures in the sweep";
        EXPECT_GE(it->second.first, c.atLeast);
        EXPECT_GE(it->second.first, it->second.second - 0.05) << "MuPDF's IoU";
    }
    std::ifstream in(dir / "sweep.json");
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    ASSERT_NE(text.find("Fpdf_RotateText.pdf"), std::string::npos) << "the watermark's pages were not swept";
    EXPECT_NE(text.find("\"tooWide\": []"), std::string::npos) << text.substr(0, 3000);
}

// Lines a file sets thinner than half a point keep their width through the
// import, the layout and the export. Floored at half a point, graphviz
// figures drawn at 0.1 pt and R plots at 0.4 pt came out heavy: their ink
// matched poppler's by 0.587 (dotguide's first page), 0.744 and 0.867
// (neatoguide's fourth and fifth) and 0.714 (a plot of circles) in IoU
// where MuPDF's does by 0.816, 0.818, 0.928 and 0.800. The measure is the
// import's page sweep; a page the test makes shows the widths the export
// writes, each the file's in the layout's units (4/3 of a point).
TEST_F(PDFPageFidelityTool, ThinLinesInkAsThinAsTheFileSetsThem) {
    const fs::path python = "/usr/bin/python3";
    ORV_REQUIRE(fs::exists(python), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    const fs::path graphviz = cache() / "usr/share/doc/graphviz/pdf";
    const fs::path plot =
        cache() / "usr/share/doc/r-cran-tikzdevice/tests/testthat/standard_graphs/base_symbolic_simple.pdf";
    for (const fs::path& f : {graphviz / "dotguide.pdf", graphviz / "neatoguide.pdf", plot})
        ORV_REQUIRE(fs::exists(f), f.string() + " is missing (tools/testdata-pdf.sh unpacks it)");

    const auto tree = testsupport::minimalPageTree({"/MediaBox [0 0 200 100] /Contents 4 0 R"});
    testsupport::PDFFixtureBuilder b;
    for (const auto& [number, body] : tree) b.object(number, body);
    b.stream(b.next(), "", "0.1 w 10 80 m 190 80 l S 0.4 w 10 60 m 100 50 l 190 60 l S 2 w 10 20 m 190 20 l S");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const fs::path made = dir / "thin-lines.pdf";
    std::ofstream(made, std::ios::binary) << b.bytes();
    const RunResult content = check("mutool", {"show", "-b", exported(made, 1).string(), "pages/1/Contents"});
    ASSERT_EQ(content.exitCode, 0) << content.both();
    std::vector<double> widths;
    static const std::regex width("(^|\\s)([0-9.]+) w\\s");
    for (auto it = std::sregex_iterator(content.out.begin(), content.out.end(), width); it != std::sregex_iterator();
         ++it)
        widths.push_back(std::stod((*it)[2].str()));
    ASSERT_EQ(widths.size(), 3u) << content.out;
    EXPECT_NEAR(widths[0], 0.1 * 4 / 3, 1e-3);
    EXPECT_NEAR(widths[1], 0.4 * 4 / 3, 1e-3);
    EXPECT_NEAR(widths[2], 2.0 * 4 / 3, 1e-3);

    const struct {
        fs::path file;
        std::vector<std::string> pages;  // the sweep's options
        int page;
    } cases[] = {{graphviz / "dotguide.pdf", {"--pages", "1", "--all-pages", "0"}, 1},
                 {graphviz / "neatoguide.pdf", {"--pages", "5", "--all-pages", "0"}, 4},
                 {graphviz / "neatoguide.pdf", {"--pages", "5", "--all-pages", "0"}, 5},
                 {plot, {}, 1}};
    std::map<std::string, std::map<int, std::pair<double, double>>> swept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " page " + std::to_string(c.page));
        auto& ious = swept[c.file.string()];
        if (ious.empty()) ious = sweptPageIoUs(dir, c.file, c.pages);
        const auto it = ious.find(c.page);
        ASSERT_NE(it, ious.end()) << "no figures in the sweep";
        EXPECT_GT(it->second.second, 0.79) << "MuPDF's IoU";
        EXPECT_GE(it->second.first, it->second.second - 0.05) << "MuPDF's IoU " << it->second.second;
    }
}

// Text state the page sets with its text matrix and its rise, one
// combination a page, judged as the import's page sweep judges a page: ink
// at 72 dpi against poppler's, beside MuPDF's. A line mirrored by its text
// matrix, or by the page's, was drawn unmirrored (IoU against poppler 0.24 to
// 0.58, MuPDF's 0.94 to 0.95); a line raised or lowered by Ts was drawn as a
// script too, smaller and set off its baseline once more, and the words after
// a raised first run stood as high as it (0.11 to 0.88, MuPDF's 0.93 to
// 0.99).
TEST_F(PDFPageFidelityTool, MirroredAndRaisedTextIsDrawnAsThePageSetsIt) {
    const fs::path python = "/usr/bin/python3";
    ORV_REQUIRE(fs::exists(python), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    for (const char* face : {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf"}) {
        const fs::path file = fs::path("/usr/share/fonts/opentype/urw-base35") / face;
        ORV_REQUIRE(fs::exists(file), file.string() + " is missing (tools/setup.sh installs fonts-urw-base35)");
    }
    const struct {
        const char* file;
        const char* content;
        double belowMupdf = 0.05;  // how far ours may stay below MuPDF's IoU
    } cases[] = {
        {"mirrored-text-matrix.pdf", "BT /F1 24 Tf -1 0 0 1 500 700 Tm (A line mirrored by its text matrix) Tj ET"},
        {"mirrored-top-to-bottom.pdf", "BT /F1 24 Tf 1 0 0 -1 60 700 Tm (Hanging below its baseline) Tj ET"},
        {"mirrored-by-the-page.pdf",
         "q -1 0 0 1 595 0 cm BT /F1 24 Tf 60 700 Td (Mirrored by the page's matrix) Tj ET Q"},
        // The script is raised by 0.28 of its size where the page raises it by 0.4.
        {"raised-first-run.pdf", "BT /F1 20 Tf 60 700 Td 8 Ts (raised) Tj 0 Ts ( and level words after it) Tj ET", 0.2},
        {"lowered-alone.pdf", "BT /F1 20 Tf 1 Tc 60 700 Td -6 Ts (lowered on its own) Tj ET"},
        {"white-on-a-panel.pdf",
         "0.2 0.4 0.8 rg 50 680 300 40 re f BT 1 g /F2 20 Tf 60 694 Td -4 Ts (White on a blue panel) Tj ET"},
    };
    std::vector<fs::path> files;
    for (const auto& c : cases) {
        const auto tree = testsupport::minimalPageTree(
            {"/MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R"});
        testsupport::PDFFixtureBuilder b;
        for (const auto& [number, body] : tree) b.object(number, body);
        for (const char* name : {"Helvetica", "Helvetica-Bold"})
            b.object(b.next(), std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name +
                                   " /Encoding /WinAnsiEncoding >>");
        b.stream(b.next(), "", c.content);
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        files.push_back(dir / c.file);
        std::ofstream(files.back(), std::ios::binary) << b.bytes();
    }
    const auto ious = sweptIoUs(dir, files);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto it = ious.find(c.file);
        ASSERT_NE(it, ious.end()) << "no figures in the sweep";
        EXPECT_GT(it->second.second, 0.9) << "MuPDF's IoU";
        EXPECT_GE(it->second.first, it->second.second - c.belowMupdf) << "MuPDF's IoU " << it->second.second;
    }
}

// Text in standard fonts the file does not embed, narrowed or widened by a
// horizontal scale (Tz) and spaced by character spacing (Tc), as a page
// description writes it. Spaced at a scale of its own, each letter was drawn
// at the face's narrowed advance from where its word starts, so that the
// letters of each word huddled at its start; spaced a fifth of the size
// apart or more, every letter was read as a word of its own (and letters
// nearly half the size apart were read as words when drawn by a spaced
// copy); and each string after the first started short of its place by the
// spacing after the last glyph of the one before, which the PDF moves on by
// as after every other glyph. Each glyph now stands where the page sets it,
// and the words read as pdftotext reads the source.
TEST_F(PDFPageFidelityTool, ScaledAndSpacedTextOfFontsNotEmbeddedStandsWhereThePageSetsIt) {
    for (const char* program : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    for (const char* face : {"NimbusSans-Regular.otf", "NimbusRoman-Regular.otf"}) {
        const fs::path file = fs::path("/usr/share/fonts/opentype/urw-base35") / face;
        ORV_REQUIRE(fs::exists(file), file.string() + " is missing (tools/setup.sh installs fonts-urw-base35)");
    }
    const struct {
        const char* file;
        const char* content;
    } cases[] = {
        {"sans-narrowed.pdf", "BT /F1 20 Tf 50 Tz 60 700 Td (Helvetica narrowed to half its width by Tz) Tj ET"},
        {"serif-widened.pdf", "BT /F2 20 Tf 150 Tz 60 700 Td (Times widened by half again) Tj ET"},
        {"sans-spaced.pdf", "BT /F1 20 Tf 6 Tc 60 700 Td (Letters spaced by three tenths) Tj ET"},
        {"serif-narrowed-and-spaced.pdf",
         "BT /F2 20 Tf 50 Tz 6 Tc 60 700 Td (Times narrowed yet spaced apart by Tc) Tj ET"},
        {"sans-narrowed-and-spaced.pdf",
         "BT /F1 20 Tf 50 Tz 6 Tc 60 700 Td (Helvetica narrowed and spaced by three tenths) Tj ET"},
        {"serif-widened-and-spaced.pdf",
         "BT /F2 12 Tf 130 Tz 2.4 Tc 60 700 Td (Times widened and spaced a fifth of its size apart.) Tj ET"},
        {"sans-widened-and-spaced.pdf",
         "BT /F1 12 Tf 150 Tz 2 Tc 60 700 Td (Helvetica widened by half and spaced apart) Tj ET"},
        // Nearly half the size apart: both pdftotext and MuPDF read each
        // letter as a word.
        {"sans-letters-apart.pdf", "BT /F1 20 Tf 9 Tc 60 700 Td (Letters set wide apart) Tj ET"},
        // Strings one after the other, each moved on by the spacing after
        // its last glyph as well; a word shown in two strings stays one.
        {"serif-spaced-strings.pdf",
         "BT /F2 14 Tf 3 Tc 60 700 Td (First) Tj ( and second) Tj ( and third) Tj ( and fourth) Tj ET"},
        {"sans-widened-and-spaced-strings.pdf",
         "BT /F1 14 Tf 130 Tz 2 Tc 60 700 Td (First) Tj ( and second) Tj ( and third) Tj ( and fourth) Tj ET"},
        {"serif-word-over-two-strings.pdf",
         "BT /F2 12 Tf 2.4 Tc 60 700 Td (Spl) Tj (it words) Tj ( and more) Tj ( strings) Tj ET"},
    };
    std::vector<fs::path> files;
    for (const auto& c : cases) {
        const auto tree = testsupport::minimalPageTree(
            {"/MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R"});
        testsupport::PDFFixtureBuilder b;
        for (const auto& [number, body] : tree) b.object(number, body);
        for (const char* name : {"Helvetica", "Times-Roman"})
            b.object(b.next(), std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name +
                                   " /Encoding /WinAnsiEncoding >>");
        b.stream(b.next(), "", c.content);
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        files.push_back(dir / c.file);
        std::ofstream(files.back(), std::ios::binary) << b.bytes();
    }
    const auto ious = sweptIoUs(dir, files);
    for (size_t k = 0; k < files.size(); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.file);
        const RunResult fonts = check("pdffonts", {files[k].string()});
        ASSERT_NE(fonts.out.find(" no "), std::string::npos) << "the fonts must not be embedded: " << fonts.out;
        const auto it = ious.find(c.file);
        ASSERT_NE(it, ious.end()) << "no figures in the sweep";
        EXPECT_GT(it->second.second, 0.8) << "MuPDF's IoU";
        EXPECT_GE(it->second.first, it->second.second - 0.05) << "MuPDF's IoU " << it->second.second;
        // The words as pdftotext reads the source: as written where the
        // letters stand less than two fifths of the size apart.
        const auto theirs = counts(words(files[k], 1));
        ASSERT_GE(theirs.size(), 4u);
        std::string missed;
        EXPECT_EQ(recall(theirs, counts(words(exported(files[k], 1), 1)), missed), 1.0) << "missed:" << missed;
    }
}
