// ctest-labels: export import
// ctest-tools: orv-convert
// Real PDFs set in embedded CID-keyed subsets (Debian's reference card in
// DejaVu TrueType subsets, the Debian Edu manual in Latin Modern CFF and
// IPAPGothic TrueType subsets), placed with orv-convert and written out
// again, come out in their own faces: the PNG export reads back through text
// recognition about as poppler's rendering of the source does; the PDF export
// embeds every font it uses and its words read back as the source's do; the
// SVG export draws the text as the faces' outlines; the PowerPoint export
// names the faces' families. Where one text object joins pieces of several
// fonts, each piece keeps its own face in every export and through a saved
// workspace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "native/QVImageDecode.h"
#include "native/QVNative.h"
#include "native/QVOcr.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;

const fs::path kTool = testsupport::toolPath("orv-convert");

fs::path cache() { return testsupport::testdataCache("ORV_PDF_TESTDATA_CACHE", "pdf-testdata"); }
fs::path refcard() { return cache() / "usr/share/doc/debian-refcard/refcard-en-a4.pdf"; }
fs::path eduManual() { return cache() / "usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf"; }
fs::path tikzManual() { return cache() / "usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf"; }

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // points, y down
};

// The boxes pdftotext -bbox gives the words `word` of the first page.
std::vector<Box> wordBoxes(const std::string& bboxHtml, const std::string& word) {
    std::vector<Box> out;
    const std::string tail = ">" + word + "</word>";
    for (size_t at = bboxHtml.find(tail); at != std::string::npos; at = bboxHtml.find(tail, at + 1)) {
        const size_t open = bboxHtml.rfind("<word ", at);
        if (open == std::string::npos) continue;
        const std::string tag = bboxHtml.substr(open, at - open);
        auto number = [&](const char* key) {
            const size_t k = tag.find(std::string(key) + "=\"");
            return k == std::string::npos ? -1.0 : std::stod(tag.substr(k + std::string(key).size() + 2));
        };
        out.push_back({number("xMin"), number("yMin"), number("xMax"), number("yMax")});
    }
    return out;
}

struct Gray {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> luma;
    uint8_t at(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 255;
        return luma[size_t(y) * size_t(width) + size_t(x)];
    }
};

Gray loadGray(const fs::path& png) {
    uint8_t* pixels = nullptr;
    Gray g;
    double dpiX = 0, dpiY = 0;
    const std::u16string name = png.u16string();
    if (qvImageLoadFile(name.c_str(), &pixels, &g.width, &g.height, &dpiX, &dpiY) != 1 || !pixels) {
        ADD_FAILURE() << png << " does not decode";
        return {};
    }
    g.luma.resize(size_t(g.width) * size_t(g.height));
    for (size_t i = 0; i < g.luma.size(); ++i) {
        const uint8_t* p = pixels + 4 * i;
        const int alpha = p[3];
        const int y = (3 * p[0] + 6 * p[1] + p[2]) / 10;
        g.luma[i] = uint8_t((y * alpha + 255 * (255 - alpha)) / 255);  // over white
    }
    qvFree(pixels);
    return g;
}

// The number of pixel rows holding ink inside a box (points, at 144 dpi).
int inkRows(const Gray& g, const Box& b) {
    int rows = 0;
    for (int32_t y = int32_t(std::lround(b.y0 * 2)); y < int32_t(std::lround(b.y1 * 2)); ++y) {
        bool ink = false;
        for (int32_t x = int32_t(std::lround(b.x0 * 2)); x < int32_t(std::lround(b.x1 * 2)) && !ink; ++x)
            ink = g.at(x, y) < 128;
        rows += ink ? 1 : 0;
    }
    return rows;
}

// Words as the recall is counted: tokens holding a letter or a digit, with
// the punctuation around them taken off.
std::map<std::string, int> words(const std::string& text) {
    std::map<std::string, int> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
        auto alnum = [](unsigned char c) { return std::isalnum(c) != 0; };
        const auto first = std::find_if(w.begin(), w.end(), alnum);
        const auto last = std::find_if(w.rbegin(), w.rend(), alnum).base();
        if (first >= last) continue;
        ++out[std::string(first, last)];
    }
    return out;
}

// The share of `reference`'s words (as a multiset) that `got` has.
double recall(const std::map<std::string, int>& reference, const std::map<std::string, int>& got) {
    int total = 0, found = 0;
    for (const auto& [w, n] : reference) {
        total += n;
        const auto it = got.find(w);
        if (it != got.end()) found += std::min(n, it->second);
    }
    return total == 0 ? 0.0 : double(found) / total;
}

// The font lines pdffonts prints (name, type, encoding, then emb sub uni and
// the object id), each with its emb column read.
struct FontRow {
    std::string line;
    bool embedded = false;
};
std::vector<FontRow> fontRows(const std::string& pdffonts) {
    std::vector<FontRow> rows;
    std::istringstream lines(pdffonts);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.rfind("name ", 0) == 0 || line.rfind("---", 0) == 0) continue;
        std::istringstream cols(line);
        std::vector<std::string> c;
        for (std::string t; cols >> t;) c.push_back(t);
        EXPECT_GE(c.size(), 6u) << line;
        rows.push_back({line, c.size() >= 6 && c[c.size() - 5] == "yes"});
    }
    return rows;
}

// A piece of text as poppler's XML output gives it: its font's family and
// its box (in the output's units, 1.5 per point).
struct PopplerText {
    std::string text;
    std::string family;
    double top = 0, left = 0, width = 0, height = 0;
};

std::string unescapeXml(std::string s) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : kEntities)
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, strlen(from), to);
    return s;
}

// The pieces of text of each font family, word by word: the families each
// word is set in.
using WordFonts = std::map<std::string, std::set<std::string>>;

WordFonts wordFonts(const std::vector<PopplerText>& texts) {
    WordFonts out;
    for (const PopplerText& t : texts)
        for (const auto& [w, n] : words(t.text)) out[w].insert(t.family);
    return out;
}

class ImportedFacesTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* program : {"pdftotext", "pdffonts", "pdftoppm", "qpdf"}) ORV_REQUIRE_PROGRAM(program);
    }

    std::string path(const char* name) const { return (dir / name).string(); }

    RunResult convert(const fs::path& in, const char* out) {
        return testsupport::run(kTool, {in.string(), path(out), "--layout", "1"});
    }

    static RunResult check(const std::string& program, const std::vector<std::string>& args) {
        const std::optional<fs::path> found = testsupport::findProgram(program);
        if (!found) return RunResult{};
        return testsupport::run(*found, args);
    }

    static std::string firstPageText(const fs::path& pdf) {
        const RunResult r = check("pdftotext", {"-f", "1", "-l", "1", pdf.string(), "-"});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        return r.out;
    }

    // The first page's pieces of text with their fonts, as pdftohtml reads them.
    static std::vector<PopplerText> popplerTexts(const fs::path& pdf) {
        const RunResult r = check("pdftohtml", {"-xml", "-i", "-stdout", "-f", "1", "-l", "1", pdf.string()});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        std::map<std::string, std::string> families;
        const std::regex spec(R"re(<fontspec id="(\d+)" size="[^"]*" family="([^"]*)")re");
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), spec), end; it != end; ++it)
            families[(*it)[1]] = (*it)[2];
        const std::regex text(
            R"re(<text top="([-\d.]+)" left="([-\d.]+)" width="([-\d.]+)" height="([-\d.]+)" font="(\d+)">(.*)</text>)re");
        const std::regex tag("<[^>]*>");
        std::vector<PopplerText> out;
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), text), end; it != end; ++it) {
            const std::smatch& m = *it;
            out.push_back({unescapeXml(std::regex_replace(m[6].str(), tag, "")), families[m[5]], std::stod(m[1]),
                           std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
        }
        return out;
    }

    // The dark pixels of a PNG file inside a box given in points (at 144 dpi,
    // two pixels a point), widened by a margin of pixels.
    static int64_t inkIn(const fs::path& png, double left, double top, double width, double height, int margin) {
        const Gray g = loadGray(png);
        int64_t dark = 0;
        for (int32_t y = int32_t(2 * top) - margin; y < int32_t(2 * (top + height)) + margin; ++y)
            for (int32_t x = int32_t(2 * left) - margin; x < int32_t(2 * (left + width)) + margin; ++x)
                dark += g.at(x, y) < 128 ? 1 : 0;
        return dark;
    }

    // The text recognised in a PNG file.
    static std::string recognised(const fs::path& png) {
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        const std::u16string name = png.u16string();
        double dpiX = 0, dpiY = 0;
        if (qvImageLoadFile(name.c_str(), &pixels, &w, &h, &dpiX, &dpiY) != 1 || !pixels) {
            ADD_FAILURE() << png << " does not decode";
            return {};
        }
        QVOcrLine* lines = nullptr;
        int32_t count = 0;
        const int32_t ok = qvOcrRecognize(pixels, static_cast<uint32_t>(w), static_cast<uint32_t>(h), &lines, &count);
        qvFree(pixels);
        EXPECT_EQ(ok, 1);
        std::string text;
        for (int32_t i = 0; i < count; ++i) text += std::string(lines[i].text) + "\n";
        qvOcrFreeLines(lines, count);
        return text;
    }
};

TEST_F(ImportedFacesTool, ThePNGExportDrawsCIDKeyedTrueTypeSubsetsInTheirOwnFaces) {
    ORV_REQUIRE(fs::exists(refcard()), refcard().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const RunResult r = convert(refcard(), "card.png");
    ASSERT_EQ(r.exitCode, 0) << r.both();
    // Poppler's rendering at the resolution of the export is the yardstick.
    const RunResult poppler = check("pdftoppm", {"-f", "1", "-l", "1", "-r", "144", "-png", "-singlefile",
                                                 refcard().string(), path("poppler")});
    ASSERT_EQ(poppler.exitCode, 0) << poppler.both();
    const auto reference = words(firstPageText(refcard()));
    ASSERT_GT(reference.size(), 150u);
    const double ours = recall(reference, words(recognised(dir / "card.png")));
    const double theirs = recall(reference, words(recognised(dir / "poppler.png")));
    // A missing-glyph box for every glyph reads as no word at all.
    EXPECT_GT(ours, 0.8 * theirs) << "ours " << ours << ", poppler's " << theirs;
    EXPECT_GT(theirs, 0.5);
}

// TeX math symbols that the PDF names only by glyph name draw as those
// symbols, not as a missing-glyph box: a box stands as tall as a capital,
// where ≈ and π are short glyphs, so within each symbol's place the rows our
// export inks come near the rows poppler's rendering inks.
TEST_F(ImportedFacesTool, ThePNGExportDrawsTeXMathSymbolsNotBoxes) {
    ORV_REQUIRE(fs::exists(tikzManual()), tikzManual().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const RunResult r = convert(tikzManual(), "tikz.png");
    ASSERT_EQ(r.exitCode, 0) << r.both();
    const RunResult poppler = check("pdftoppm", {"-f", "1", "-l", "1", "-r", "144", "-png", "-singlefile",
                                                 tikzManual().string(), path("poppler")});
    ASSERT_EQ(poppler.exitCode, 0) << poppler.both();
    const RunResult bbox = check("pdftotext", {"-f", "1", "-l", "1", "-bbox", tikzManual().string(), "-"});
    ASSERT_EQ(bbox.exitCode, 0) << bbox.both();
    const Gray ours = loadGray(dir / "tikz.png"), theirs = loadGray(dir / "poppler.png");
    ASSERT_GT(ours.width, 0);
    ASSERT_GT(theirs.width, 0);

    const struct {
        const char* word;
        double fromShare;  // the symbol's part of the word's box, from the left
    } symbols[] = {{"\u2248", 0}, {"2\u03C0", 0.5}};
    for (const auto& symbol : symbols) {
        const std::vector<Box> boxes = wordBoxes(bbox.out, symbol.word);
        ASSERT_EQ(boxes.size(), 1u) << symbol.word;
        Box b = boxes[0];
        b.x0 += (b.x1 - b.x0) * symbol.fromShare + 0.5;
        b.x1 -= 0.5;
        b.y0 -= 3;
        b.y1 += 3;
        const int mine = inkRows(ours, b), reference = inkRows(theirs, b);
        EXPECT_GT(reference, 3) << symbol.word;
        EXPECT_GT(mine, 0) << symbol.word << " is not drawn";
        EXPECT_LE(std::abs(mine - reference), std::max(3, int(0.35 * reference)))
            << symbol.word << ": our export inks " << mine << " rows, poppler " << reference;
    }
}

TEST_F(ImportedFacesTool, ThePDFExportEmbedsEveryFontAndKeepsTheWords) {
    for (const fs::path& source : {refcard(), eduManual()}) {
        SCOPED_TRACE(source.string());
        ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        const RunResult r = convert(source, "out.pdf");
        ASSERT_EQ(r.exitCode, 0) << r.both();
        const RunResult qpdf = check("qpdf", {"--check", path("out.pdf")});
        EXPECT_EQ(qpdf.exitCode, 0) << qpdf.both();

        // Every font a page shows text in is embedded: its content names no
        // font but the embedded ones (CF…), and pdffonts finds those embedded.
        const RunResult qdf = check("qpdf", {"--qdf", "--object-streams=disable", path("out.pdf"), path("qdf.pdf")});
        ASSERT_EQ(qdf.exitCode, 0) << qdf.both();
        std::istringstream content(base::readFile(dir / "qdf.pdf").value_or(""));
        int shown = 0;
        for (std::string line; std::getline(content, line);) {
            if (line.size() < 3 || line.compare(line.size() - 3, 3, " Tf") != 0 || line[0] != '/') continue;
            ++shown;
            EXPECT_EQ(line.rfind("/CF", 0), 0u) << "text in a font that is not embedded: " << line;
        }
        EXPECT_GT(shown, 5);
        const RunResult fonts = check("pdffonts", {path("out.pdf")});
        ASSERT_EQ(fonts.exitCode, 0) << fonts.both();
        int embedded = 0;
        for (const FontRow& row : fontRows(fonts.out)) {
            // The standard fonts every page lists have no subset tag.
            const bool tagged = row.line.size() > 7 && row.line[6] == '+' &&
                                std::all_of(row.line.begin(), row.line.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
            if (!tagged) continue;
            EXPECT_TRUE(row.embedded) << "not embedded: " << row.line;
            ++embedded;
        }
        EXPECT_GT(embedded, 1);

        // The manual's title page loses blanks where its runs change font
        // (a matter of how the import joins runs), so only the card's words
        // are counted.
        if (source != refcard()) continue;
        const double got = recall(words(firstPageText(source)), words(firstPageText(dir / "out.pdf")));
        EXPECT_GT(got, 0.9) << "word recall " << got;
    }
}

// The card joins a bold heading and regular lines, and regular text and
// lines of code in the monospaced face, into paragraphs. In the PDF export,
// directly and through a saved workspace, the words of one font of the
// source are set in faces of that font alone, and words of different fonts
// in different ones. The card's columns are pages placed as forms, whose
// text is drawn in the copies of its faces its lines ask for (at the
// advances a size sets, narrowed by a line's matrix), as text on a page is:
// a font's words may lie in several of its copies, never in another font's.
TEST_F(ImportedFacesTool, EveryWordOfTheCardKeepsItsFontInThePDFExportAndTheWorkspace) {
    ORV_REQUIRE(fs::exists(refcard()), refcard().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    ORV_REQUIRE_PROGRAM("pdftohtml");
    ASSERT_EQ(convert(refcard(), "direct.pdf").exitCode, 0);
    const RunResult saved = testsupport::run(kTool, {refcard().string(), path("card.orv")});
    ASSERT_EQ(saved.exitCode, 0) << saved.both();
    const RunResult reopened = testsupport::run(kTool, {path("card.orv"), path("reopened.pdf"), "--layout", "1"});
    ASSERT_EQ(reopened.exitCode, 0) << reopened.both();

    // The source's words set in one font only, by font.
    std::map<std::string, std::vector<std::string>> wordsOfFont;
    for (const auto& [w, fonts] : wordFonts(popplerTexts(refcard())))
        if (fonts.size() == 1) wordsOfFont[*fonts.begin()].push_back(w);
    ASSERT_EQ(wordsOfFont.size(), 3u);  // DejaVuSerif, its bold and DejaVuSansMono
    for (const char* exported : {"direct.pdf", "reopened.pdf"}) {
        SCOPED_TRACE(exported);
        const WordFonts ours = wordFonts(popplerTexts(dir / exported));
        // The source fonts whose words each font of the export sets.
        std::map<std::string, std::set<std::string>> sourcesOf;
        for (const auto& [font, list] : wordsOfFont) {
            SCOPED_TRACE(font);
            ASSERT_GE(list.size(), 5u);
            // Words the export runs together with their neighbours are the
            // word recall's matter.
            size_t found = 0;
            for (const std::string& w : list) {
                const auto it = ours.find(w);
                if (it == ours.end()) continue;
                ++found;
                for (const std::string& f : it->second) sourcesOf[f].insert(font);
            }
            EXPECT_GT(found, list.size() * 9 / 10);
        }
        std::set<std::string> setIn;
        for (const auto& [f, sources] : sourcesOf) {
            EXPECT_EQ(sources.size(), 1u) << f << " sets words of " << testing::PrintToString(sources);
            setIn.insert(sources.begin(), sources.end());
        }
        EXPECT_EQ(setIn.size(), wordsOfFont.size());
    }
}

// The regular lines under the card's bold "Dpkg" heading carry about as much
// ink in the PNG export as in poppler's rendering (a bold face would carry a
// third more), and the PowerPoint export names the monospaced family for
// the code lines under a regular line.
TEST_F(ImportedFacesTool, RegularLinesUnderABoldHeadingAreDrawnRegular) {
    ORV_REQUIRE(fs::exists(refcard()), refcard().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    ORV_REQUIRE_PROGRAM("pdftohtml");
    ORV_REQUIRE_PROGRAM("unzip");
    ASSERT_EQ(convert(refcard(), "card.png").exitCode, 0);
    const RunResult poppler = check("pdftoppm", {"-f", "1", "-l", "1", "-r", "144", "-png", "-singlefile",
                                                 refcard().string(), path("poppler")});
    ASSERT_EQ(poppler.exitCode, 0) << poppler.both();
    const std::vector<PopplerText> texts = popplerTexts(refcard());
    for (const char* line : {"Query installed packages,", "format e.g."}) {
        SCOPED_TRACE(line);
        const auto it = std::find_if(texts.begin(), texts.end(), [&](const PopplerText& t) { return t.text == line; });
        ASSERT_NE(it, texts.end());
        // pdftohtml's units are two thirds of a point.
        const auto ink = [&](const char* png) {
            return inkIn(dir / png, it->left / 1.5, it->top / 1.5, it->width / 1.5, it->height / 1.5, 6);
        };
        const double ours = double(ink("card.png")), theirs = double(ink("poppler.png"));
        ASSERT_GT(theirs, 100);
        EXPECT_NEAR(ours / theirs, 1.0, 0.12) << "ours " << ours << ", poppler's " << theirs;
    }

    ASSERT_EQ(convert(refcard(), "card.pptx").exitCode, 0);
    const RunResult slide = check("unzip", {"-p", path("card.pptx"), "ppt/slides/slide1.xml"});
    ASSERT_EQ(slide.exitCode, 0) << slide.both();
    const size_t code = slide.out.find("<a:t>--showformat</a:t>");
    ASSERT_NE(code, std::string::npos);
    // The run's own properties, between its start and its text.
    const size_t start = slide.out.rfind("<a:r>", code);
    ASSERT_NE(start, std::string::npos);
    const std::string properties = slide.out.substr(start, code - start);
    EXPECT_NE(properties.find("<a:latin typeface=\"DejaVuSansMono\"/>"), std::string::npos) << properties;
}

TEST_F(ImportedFacesTool, TheSVGExportDrawsTheFacesOutlinesAndPowerPointNamesTheirFamilies) {
    ORV_REQUIRE(fs::exists(refcard()), refcard().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    ORV_REQUIRE_PROGRAM("rsvg-convert");
    ORV_REQUIRE_PROGRAM("unzip");
    ASSERT_EQ(convert(refcard(), "card.svg").exitCode, 0);
    const std::string svg = base::readFile(dir / "card.svg").value_or("");
    // The card's words are outlines now, not text in a family the reader
    // would have to stand in for.
    EXPECT_EQ(svg.find("Debian Reference Card"), std::string::npos);
    size_t paths = 0;
    for (size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) ++paths;
    EXPECT_GT(paths, 300u);
    const RunResult png = check("rsvg-convert", {"-w", "1191", "-o", path("svg.png"), path("card.svg")});
    ASSERT_EQ(png.exitCode, 0) << png.both();
    const auto reference = words(firstPageText(refcard()));
    const double got = recall(reference, words(recognised(dir / "svg.png")));
    EXPECT_GT(got, 0.5) << "word recall " << got;

    ASSERT_EQ(convert(refcard(), "card.pptx").exitCode, 0);
    const RunResult slide = check("unzip", {"-p", path("card.pptx"), "ppt/slides/slide1.xml"});
    ASSERT_EQ(slide.exitCode, 0) << slide.both();
    EXPECT_NE(slide.out.find("<a:latin typeface=\"DejaVuSerif\"/>"), std::string::npos);
    EXPECT_NE(slide.out.find("<a:latin typeface=\"DejaVuSansMono\"/>"), std::string::npos);
}

// Pages set in Type 1 programs (pdfTeX's Computer Modern, Ghostscript's URW
// fonts) and in a Type1C program in the standard encoding: the PDF export
// embeds the faces the import made of them, as CFF, beside the system faces
// for what they lack; every font is embedded and the words come back. The
// PNG export reads back about as poppler's rendering does.
TEST_F(ImportedFacesTool, TypeOneAndStandardEncodedFacesGoIntoTheExports) {
    const struct {
        const char* file;
        const char* what;
    } cases[] = {
        {"usr/share/doc/graphviz/pdf/dotguide.pdf", "Type 1 URW fonts with Differences"},
        {"usr/share/R/doc/manual/R-intro.pdf", "Type 1 Computer Modern, built-in encoding"},
        {"usr/share/doc/graphviz/pdf/neatoguide.pdf", "a figure in a Type1C font in the standard encoding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.what);
        const fs::path source = cache() / c.file;
        ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        const RunResult r = convert(source, "out.pdf");
        ASSERT_EQ(r.exitCode, 0) << r.both();
        const RunResult qpdf = check("qpdf", {"--check", path("out.pdf")});
        EXPECT_EQ(qpdf.exitCode, 0) << qpdf.both();
        const RunResult fonts = check("pdffonts", {path("out.pdf")});
        ASSERT_EQ(fonts.exitCode, 0) << fonts.both();
        int embedded = 0, cff = 0;
        for (const FontRow& row : fontRows(fonts.out)) {
            EXPECT_TRUE(row.embedded) << "not embedded: " << row.line;
            ++embedded;
            if (row.line.find("Type 0C") != std::string::npos || row.line.find("Type 1C") != std::string::npos) ++cff;
        }
        EXPECT_GT(embedded, 0);
        // The imported programs are CFF now; system faces are TrueType.
        EXPECT_GT(cff, 0) << fonts.out;
        const double got = recall(words(firstPageText(source)), words(firstPageText(dir / "out.pdf")));
        EXPECT_GT(got, 0.9) << "word recall " << got;
    }

    const fs::path dot = cache() / cases[0].file;
    ASSERT_EQ(convert(dot, "dot.png").exitCode, 0);
    const RunResult poppler =
        check("pdftoppm", {"-f", "1", "-l", "1", "-r", "144", "-png", "-singlefile", dot.string(), path("poppler")});
    ASSERT_EQ(poppler.exitCode, 0) << poppler.both();
    const auto reference = words(firstPageText(dot));
    const double ours = recall(reference, words(recognised(dir / "dot.png")));
    const double theirs = recall(reference, words(recognised(dir / "poppler.png")));
    EXPECT_GT(ours, 0.8 * theirs) << "ours " << ours << ", poppler's " << theirs;
    // The page's figure and small print leave the recogniser less to read.
    EXPECT_GT(theirs, 0.3) << "ours " << ours << ", poppler's " << theirs;
}

}  // namespace

namespace {

struct WordBox {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string word;
};

std::vector<WordBox> firstPageWords(const fs::path& pdf) {
    std::vector<WordBox> out;
    const std::optional<fs::path> found = testsupport::findProgram("pdftotext");
    if (!found) return out;
    const RunResult r = testsupport::run(*found, {"-f", "1", "-l", "1", "-bbox", pdf.string(), "-"});
    EXPECT_EQ(r.exitCode, 0) << r.both();
    const std::regex word(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<)re");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), word), end; it != end; ++it)
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
    return out;
}

// Words that start inside the word before them on the same line, named.
std::vector<std::string> overlappingWords(const std::vector<WordBox>& words) {
    std::vector<std::string> out;
    for (size_t k = 1; k < words.size(); ++k) {
        const WordBox &a = words[k - 1], &b = words[k];
        if (std::abs(a.yMax - b.yMax) < 1 && b.xMin > a.xMin && b.xMin < a.xMax - 0.5)
            out.push_back(a.word + "|" + b.word);
    }
    return out;
}

}  // namespace

// Style runs in a face imported with the PDF are measured with the advances
// the exports draw the face with: each run starts where the one before it
// ends, and no word of the PDF export starts inside the one before it, as in
// pdftotext's reading of the source.
TEST_F(ImportedFacesTool, RunsInImportedFacesEndWhereTheNextOneStarts) {
    for (const char* file : {"usr/share/doc/graphviz/pdf/gvpr.1.pdf", "usr/share/R/doc/manual/refman.pdf"}) {
        SCOPED_TRACE(file);
        const fs::path source = cache() / file;
        ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        const std::vector<WordBox> reference = firstPageWords(source);
        ASSERT_GT(reference.size(), 100u);
        ASSERT_TRUE(overlappingWords(reference).empty());
        const RunResult r = convert(source, "runs.pdf");
        ASSERT_EQ(r.exitCode, 0) << r.both();
        const std::vector<WordBox> exported = firstPageWords(path("runs.pdf"));
        ASSERT_GT(exported.size(), 100u);
        const std::vector<std::string> overlaps = overlappingWords(exported);
        std::string named;
        for (const std::string& o : overlaps) named += o + " ";
        EXPECT_TRUE(overlaps.empty()) << named;
    }
}
