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
#include <set>
#include <sstream>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFSetAdvances.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/TrueTypeSubsetter.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "native/QVNative.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

struct Char {
    double x = 0, y = 0;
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
    static const std::regex tag(R"re(<line\b|<char\b[^>]*?\bx="([-\d.]+)" y="([-\d.]+)"[^>]*?\bc="([^"]*)")re");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (!m[1].matched) {
            ++word;
            continue;
        }
        const std::string c = m[3];
        if (c == " " || c.empty()) {
            ++word;
            continue;
        }
        out.push_back({std::stod(m[1]) / scale, std::stod(m[2]) / scale, c, word});
    }
    return out;
}

// A character of the source page matched with the same one of the export.
struct Matched {
    Char theirs, ours;
};

// The page exported as a user places and saves it, and the characters of the
// source page (1-based) matched in reading order (longest common sequence)
// with those of the export, brought back to source points by the scale the
// export's first cm gives.
// `share`: of the source's characters, those matched at least; a page that
// mixes scripts in a line reads in another order in the export.
std::optional<std::vector<Matched>> matchedChars(const fs::path& source, int page, const testsupport::ScratchDir& dir,
                                                 double share = 0.9) {
    const fs::path ours = dir.path() / "ours.pdf";
    const auto converted =
        testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string(), "--layout", std::to_string(page)});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    if (converted.exitCode != 0) return std::nullopt;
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
    std::vector<Matched> out;
    for (size_t i = 0, j = 0; i < n && j < k;) {
        if ((*theirs)[i].c == (*mine)[j].c) {
            out.push_back({(*theirs)[i], (*mine)[j]});
            ++i, ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    EXPECT_GT(double(out.size()), share * double(n)) << "characters of the source matched";
    return out;
}

// The share of the matched characters that lie more than a quarter point
// from where the export puts them, counted from where the export puts the
// first character of their word: the drift inside words.
double insideWordDrift(const std::vector<Matched>& chars, double limit = 0.25) {
    std::map<int, double> start;
    size_t off = 0;
    for (const Matched& c : chars) {
        const double d = c.ours.x - c.theirs.x;
        if (std::fabs(d - start.try_emplace(c.theirs.word, d).first->second) > limit) ++off;
    }
    return chars.empty() ? 1.0 : double(off) / double(chars.size());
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
        const auto chars = matchedChars(source, c.page, dir);
        ASSERT_TRUE(chars);
        EXPECT_LT(insideWordDrift(*chars), 0.25);
    }
}

// The end of every page script here: the objects in `objs` (object 1 the
// catalog) written as the file `out`, with a cross-reference table.
constexpr const char* kObjectsWriter = R"PY(
pdf = b"%PDF-1.4\n"; offsets = []
for i, o in enumerate(objs):
    offsets.append(len(pdf)); pdf += b"%d 0 obj\n%s\nendobj\n" % (i + 1, o)
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b''.join(b"%010d 00000 n \n" % v for v in offsets)
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(out, 'wb').write(pdf)
)PY";

// The end of the scripts below: the one-page file of `content` (a content
// stream's lines), `data` (the subset program), `width` and `used` (the
// characters shown), on a page of `mediabox`, written to `out`; the font is
// named F1, and by every name of `font_names` where a script lists them.
constexpr const char* kSansPageWriter = R"PY(
stream = '\n'.join(content).encode()
widths = ' '.join('%d' % width(chr(c)) if chr(c) in used else '0' for c in range(32, 127))
names = ' '.join('/%s 5 0 R' % n for n in globals().get('font_names', ['F1']))
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Resources << /Font << %s >> >> /Contents 4 0 R >>" % (mediabox.encode(), names.encode()),
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+Sans /FirstChar 32 /LastChar 126 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % widths.encode(),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Sans /Flags 32 /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /FontFile2 7 0 R >>",
        b"<< /Length %d /Length1 %d >>\nstream\n%s\nendstream" % (len(data), len(data), data)]
)PY";

// The page the Python `script` writes with Liberation Sans (its path the
// script's first argument), as `name`.pdf in `dir`; nothing, and what the
// machine lacks in `missing`, when it cannot.
std::optional<fs::path> writtenSansPage(testsupport::ScratchDir& dir, const std::string& name,
                                        const std::string& script, std::string& missing) {
    const fs::path sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (!fs::exists(sans)) {
        missing = sans.string() + " is not installed (tools/setup.sh)";
        return std::nullopt;
    }
    const std::optional<fs::path> python =
        fs::exists("/usr/bin/python3") ? std::optional<fs::path>("/usr/bin/python3") : testsupport::findProgram("python3");
    if (!python) {
        missing = "python3 is not installed";
        return std::nullopt;
    }
    const fs::path written = dir.write(name + ".py", script), source = dir.path() / (name + ".pdf");
    const auto made = testsupport::run(*python, {written.string(), sans.string(), source.string()});
    if (made.exitCode != 0) {
        missing = "python3-fonttools could not write the page: " + made.both();
        return std::nullopt;
    }
    return source;
}

// The page `script` (the page's lines in Python, `kSansPageWriter` added
// here) writes with a subset of Liberation Sans, as `name`.pdf in `dir`.
std::optional<fs::path> sansPage(testsupport::ScratchDir& dir, const std::string& name, const std::string& script,
                                 std::string& missing) {
    return writtenSansPage(dir, name, script + kSansPageWriter + kObjectsWriter, missing);
}

// The words pdftotext reads from `pdf`.
std::vector<std::string> pdftotextWords(const fs::path& pdf) {
    const auto text = testsupport::runOnPath("pdftotext", {"-enc", "UTF-8", pdf.string(), "-"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    std::istringstream in(text.out);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The page `objects` (the page's objects in Python, `kObjectsWriter` added
// here) writes with a subset of Liberation Sans as `name`.pdf in `dir`, our
// export of it (ours.pdf beside it) and the ink of both beside the readers'.
// Nothing, with `missing` naming what is not installed or `why` the step
// that failed, when a step fails.
struct ExportedSansPage {
    fs::path source, ours;
    testsupport::InkBesideReaders ink;
};
std::optional<ExportedSansPage> exportedSansPage(testsupport::ScratchDir& dir, const std::string& name,
                                                 const std::string& objects, std::string& missing, std::string& why) {
    const std::optional<fs::path> source = writtenSansPage(dir, name, objects + kObjectsWriter, missing);
    if (!source) return std::nullopt;
    const fs::path ours = dir.path() / "ours.pdf";
    const auto judged = testsupport::inkOfOurExport(*source, ours, dir.path(), &why);
    if (!judged) return std::nullopt;
    return ExportedSansPage{*source, ours, *judged};
}

// A page's ink of ours beside the readers': at least `inked` pixels, MuPDF's
// sharing at least `mupdf` of poppler's, ours within 0.02 of MuPDF's.
void expectInkAsMuPDFDraws(const testsupport::InkBesideReaders& ink, size_t inked, double mupdf) {
    EXPECT_GT(ink.inked, inked);
    EXPECT_GT(ink.mupdf, mupdf);
    EXPECT_GE(ink.ours, ink.mupdf - 0.02);
}

// A page as a browser prints one, made here: a TrueType subset as a simple
// font, every glyph of its arrays moved on to its advance rounded to whole
// pixels, at 9 points to 12 pixels to the em and at 12 points to 16 (which
// round otherwise), and the first line shown once more as one string, whose
// glyphs the PDF moves on by their widths.
constexpr const char* kRoundedPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
lines = ["Sphinx of black quartz, judge my vow.", "The quick brown fox jumps over the lazy dog.",
         "Pack my box with five dozen liquor jugs."]
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def width(c): return round(full['hmtx'][cmap[ord(c)]][0] * 1000 / upem)
used = ''.join(sorted(set(''.join(lines))))
cut = subset.Subsetter(subset.Options())
cut.populate(text=used)
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
def move(c, px): return round(width(c) - round(width(c) * px / 1000) * 1000 / px)
def tj(line, px): return '[' + ''.join('(%s)%d' % (c, move(c, px)) for c in line) + '] TJ'
content = ["BT"]
y = 760
for size, px in ((9, 12), (12, 16)):
    content.append("/F1 %d Tf" % size)
    for line in lines * 3:
        content.append("1 0 0 1 72 %d Tm %s" % (y, tj(line, px)))
        y -= 2 * size
content.append("/F1 9 Tf 1 0 0 1 72 %d Tm (%s) Tj" % (y, lines[0]))
content.append("ET")
mediabox = "0 0 595 842"
)PY";

// Drawn at the face's advances, the letters of the arrays' words came out up
// to a few tenths of a point from where the source sets them. With a face at
// the set advances for each size they lie where MuPDF finds them, and the
// words of the string shown at the widths still start where it sets them.
TEST(PDFSetAdvances, LettersOfAHandMadeBrowserPageLieWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    testsupport::ScratchDir dir("setadvances");
    ASSERT_TRUE(dir.ok());
    std::string missing;
    const std::optional<fs::path> page = sansPage(dir, "rounded", kRoundedPage, missing);
    ORV_REQUIRE(page.has_value(), missing);
    const fs::path source = *page;
    const auto chars = matchedChars(source, 1, dir);
    ASSERT_TRUE(chars);
    std::vector<Matched> arrays;
    std::map<int, std::pair<double, double>> starts;  // word → (theirs, ours)
    double lowest = 0;
    for (const Matched& c : *chars) lowest = std::max(lowest, c.theirs.y);
    for (const Matched& c : *chars) {
        if (c.theirs.y < lowest - 1) arrays.push_back(c);
        starts.try_emplace(c.theirs.word, c.theirs.x, c.ours.x);
    }
    ASSERT_GE(arrays.size(), 580u);
    EXPECT_LT(insideWordDrift(arrays), 0.02);
    ASSERT_GT(starts.size(), 140u);
    for (const auto& [word, at] : starts) EXPECT_NEAR(at.second, at.first, 0.3) << "word " << word;
}

// A specimen's display lines, made here: a character spacing set once for
// all of them at 60 pt, the first two lines shown as strings and the others
// as arrays that kern a pair or a few by numbers of their own. The arrays
// were drawn in the face the page kerns, which draws no spacing, and their
// letters came out 3.6 pt short of the one before each (a line of fourteen
// 47 pt short). Each letter must lie inside its word within a point of where
// the source sets it: the copy that draws the spacing draws none of the
// page's kerning, and the letters after the pair kerned by 12 stand 0.72 pt
// off. A last line spaced a quarter of the size, its letters a word space
// apart, keeps the face the page kerns and reads as letters apart, as both
// readers read it.
constexpr const char* kSpacedSpecimenPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
lines = ["(ABCDEFGHI) Tj", "(JKLMNOPQR) Tj", "[(STU) 1 (VWXYZ)] TJ", "[(abcdef) 12 (ghijklmn)] TJ",
         "[(opqrstuv) 1 (wx) 1 (y) 1 (z)] TJ"]
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def width(c): return round(full['hmtx'][cmap[ord(c)]][0] * 1000 / upem)
used = ''.join(sorted(set(c for line in lines for c in line if c.isalpha())))
cut = subset.Subsetter(subset.Options())
cut.populate(text=used)
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
content = ["BT /F1 1 Tf 0.06 Tc 0 Tw"]
for k, line in enumerate(lines):
    content.append("60 0 0 60 36 %d Tm %s" % (700 - 80 * k, line))
content.append("0.25 Tc 20 0 0 20 36 250 Tm [(ab) 1 (cd)] TJ")
content.append("ET")
mediabox = "0 0 700 792"
)PY";

TEST(PDFSetAdvances, LettersOfArraysUnderCharacterSpacingInAFaceThePageKernsLieWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    testsupport::ScratchDir dir("spacedspecimen");
    ASSERT_TRUE(dir.ok());
    std::string missing;
    const std::optional<fs::path> page = sansPage(dir, "specimen", kSpacedSpecimenPage, missing);
    ORV_REQUIRE(page.has_value(), missing);
    const auto chars = matchedChars(*page, 1, dir);
    ASSERT_TRUE(chars);
    ASSERT_GE(chars->size(), 50u);
    EXPECT_EQ(insideWordDrift(*chars, 1.0), 0.0);
    const std::optional<std::string> bytes = base::readFile(*page);
    ASSERT_TRUE(bytes);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const auto imported = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(imported);
    std::string read;
    for (const Annotation& a : imported->annots)
        if (a.text) read += *a.text + "|";
    EXPECT_NE(read.find("a b c d"), std::string::npos) << read;
}

// A page as cairo prints pango's text with hinted metrics, made here: every
// glyph moved on to its advance rounded to whole pixels (12 to the em at 9
// points), some pairs kerned by a pixel more or less (each use of the first
// letter elsewhere at its rounded advance), and some letters shown once or
// twice. Drawn at the face's set advances alone, the letters after each
// kerned pair lay 0.75 pt off, and the letters shown too seldom to take an
// advance drifted up to a third of a point inside their words.
constexpr const char* kPixelKernedPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
lines = ["The quick brown fox jumps over the lazy dog.", "Pack my box with five dozen liquor jugs.",
         "Sphinx of black quartz, judge my vow."] * 3 + ["Quaint Wharves, Jokey Gym."]
kerned = {('T', 'h'): -1, ('o', 'v'): -1, ('j', 'u'): -1, ('w', 'i'): 1, ('P', 'a'): -1}
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def width(c): return round(full['hmtx'][cmap[ord(c)]][0] * 1000 / upem)
used = ''.join(sorted(set(''.join(lines))))
cut = subset.Subsetter(subset.Options())
cut.populate(text=used)
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
px = 12
def move(c, n): return round(width(c) - (round(width(c) * px / 1000) + kerned.get((c, n), 0)) * 1000 / px)
def tj(line): return '[' + ''.join('(%s)%d' % (c, move(c, n)) for c, n in zip(line, line[1:] + ' ')) + '] TJ'
content = ["BT", "/F1 9 Tf"]
y = 760
for line in lines:
    content.append("1 0 0 1 72 %d Tm %s" % (y, tj(line)))
    y -= 18
content.append("ET")
mediabox = "0 0 595 842"
)PY";

TEST(PDFSetAdvances, LettersOfAPixelKernedPageLieWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    testsupport::ScratchDir dir("setadvances");
    ASSERT_TRUE(dir.ok());
    std::string missing;
    const std::optional<fs::path> page = sansPage(dir, "kerned", kPixelKernedPage, missing);
    ORV_REQUIRE(page.has_value(), missing);
    const fs::path source = *page;
    const auto chars = matchedChars(source, 1, dir);
    ASSERT_TRUE(chars);
    ASSERT_GE(chars->size(), 320u);
    size_t off = 0;
    std::map<int, double> start;
    for (const Matched& c : *chars) {
        const double d = c.ours.x - c.theirs.x, inside = d - start.try_emplace(c.theirs.word, d).first->second;
        if (std::fabs(inside) > 0.15) {
            ++off;
            ADD_FAILURE() << c.theirs.c << " at " << c.theirs.x << ", " << c.theirs.y << " is " << inside
                          << " pt off inside its word";
        }
        if (off > 5) break;
    }
    EXPECT_EQ(off, 0u);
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
            EXPECT_TRUE(set->fontSetAdvanceFaces.empty());
        }
        EXPECT_GT(fonts, 0u);
    }
}

// Which codes take the advance their uses move them on by: most uses of a
// glyph agreeing within rounding, at every size it is shown at, in a font
// whose glyphs are mostly moved on; not where that advance is the width, nor
// where every glyph is moved on by the same amount (spacing).
TEST(PDFSetAdvances, AGlyphTakesTheAdvanceItsUsesAgreeOn) {
    PDFCodeWidthMap widths;
    widths.set('e', 529);
    widths.set('a', 543);
    widths.set('o', 570);
    widths.set('n', 551);
    PDFCodeTextMap text;
    text.set('e', "e");
    text.set('a', "a");
    text.set('o', "o");
    text.set('n', "n");
    using Uses = std::vector<std::pair<double, double>>;
    const Uses o = {{9, 583}, {9, 584}, {9, 583}};  // 7 pixels of 12
    const struct {
        const char* what;
        size_t steps, moved;
        Uses e;
        std::optional<double> want;
        Uses o;
        bool others;  // whether 'o' (and 'n', 32 wider than its width) take their advances
    } cases[] = {
        {"every use at 6 pixels of 12", 30, 30, {{9, 499}, {9, 500}, {9, 499}, {9, 502}}, 500, o, true},
        {"three of four uses agree", 30, 30, {{9, 499}, {9, 500}, {9, 582}, {9, 499}}, 499.33, o, true},
        {"half the uses agree", 30, 30, {{9, 499}, {9, 582}, {9, 582}, {9, 499}}, std::nullopt, o, true},
        {"shown twice", 30, 30, {{9, 499}, {9, 499}}, 499, o, true},
        {"shown once", 30, 30, {{9, 501}}, 501, o, true},
        {"shown twice, the uses disagree", 30, 30, {{9, 499}, {9, 582}}, std::nullopt, o, true},
        {"within rounding of the width", 30, 30, {{9, 527}, {9, 531}, {9, 529}}, std::nullopt, o, true},
        {"another size rounds otherwise", 30, 30, {{9, 499}, {9, 499}, {9, 499}, {9, 499}, {9, 499}, {9, 499},
                                                   {12.6, 555}, {12.6, 555}}, std::nullopt, o, true},
        {"another size agrees", 30, 30, {{9, 499}, {9, 499}, {9, 499}, {12, 500}}, 499.25, o, true},
        {"moved further than rounding", 30, 30, {{9, 829}, {9, 829}, {9, 829}}, std::nullopt, o, true},
        {"a writer that kerns some pairs", 30, 10, {{9, 499}, {9, 499}, {9, 499}}, std::nullopt, o, false},
        {"too few glyphs to tell", 12, 12, {{9, 499}, {9, 499}, {9, 499}}, std::nullopt, o, false},
        {"every glyph 40 tighter", 30, 30, {{9, 489}, {9, 489}, {9, 489}}, std::nullopt,
         {{9, 530}, {9, 530}, {9, 531}}, false},
    };
    // A monospaced font's glyphs all round to one advance.
    PDFCodeWidthMap mono;
    PDFSetAdvanceUses monoUses;
    monoUses.steps = monoUses.moved = 30;
    for (const char c : {'l', 'm', 'o'}) {
        mono.set(c, 600);
        monoUses.advancesOfCode[uint32_t(c)] = {{8.1, 555}, {8.1, 556}, {8.1, 555}};
    }
    EXPECT_EQ(pdfSetAdvancesOf(monoUses, mono, nullptr).size(), 3u);
    // Uses of one pair that agree on an advance of their own are its
    // kerning: two in three uses at one advance then suffice.
    {
        PDFSetAdvanceUses uses;
        uses.steps = uses.moved = 30;
        uses.advancesOfCode['e'] = {{9, 499}, {9, 582}, {9, 499}, {9, 582}, {9, 499}, {9, 499}};
        uses.advancesOfPair[{'e', 'n'}] = {582, 582};
        uses.advancesOfPair[{'e', 'a'}] = {499, 499, 499, 499};
        EXPECT_NEAR(pdfSetAdvancesOf(uses, widths, &text).at('e'), 499, 0.01);
        uses.advancesOfPair[{'e', 'n'}] = {582};
        uses.advancesOfPair[{'e', 'o'}] = {582};
        EXPECT_FALSE(pdfSetAdvancesOf(uses, widths, &text).count('e')) << "pairs shown once each";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PDFSetAdvanceUses uses;
        uses.steps = c.steps;
        uses.moved = c.moved;
        uses.advancesOfCode['e'] = c.e;
        uses.advancesOfCode['o'] = c.o;
        uses.advancesOfCode['n'] = c.others ? Uses{{9, 583}, {9, 583}, {9, 583}} : Uses{{9, 511}, {9, 511}, {9, 511}};
        uses.advancesOfCode['a'] = {{9, 543}, {9, 543}, {9, 543}};  // at its width
        const auto set = pdfSetAdvancesOf(uses, widths, &text);
        EXPECT_FALSE(set.count('a'));
        EXPECT_EQ(set.count('o'), c.others ? 1u : 0u);
        EXPECT_EQ(set.count('n'), c.others ? 1u : 0u);
        if (!c.want) {
            EXPECT_FALSE(set.count('e'));
            continue;
        }
        ASSERT_TRUE(set.count('e'));
        EXPECT_NEAR(set.at('e'), *c.want, 0.01);
    }
}

// Which pairs of codes a face at set advances kerns: those whose every use
// moves the first code on by one advance other than its set one (a writer
// that rounds each advance to whole pixels and kerns some pairs by a pixel),
// by the difference; a pair set further apart than a tenth of the size
// beyond it, which readers would part as two words, only so far. Not a pair
// at the set advance, nor one whose uses disagree, nor one with a space, nor
// one whose first code takes no set advance.
TEST(PDFSetAdvances, APairMovedOnFromItsSetAdvanceTakesThatKerning) {
    PDFCodeTextMap text;
    for (const char c : {'T', 'e', 'o', ' '}) text.set(uint32_t(c), std::string(1, c));
    const std::map<uint32_t, double> set = {{'T', 583.3}, {'e', 500}};
    using Advances = std::vector<double>;
    const struct {
        const char* what;
        Advances te;
        std::optional<double> want;
    } cases[] = {
        {"a pixel closer, every use", {500, 500.5, 499.5}, -83.3},
        {"shown once, a pixel closer", {500}, -83.3},
        {"at the set advance", {583, 584, 583}, std::nullopt},
        {"within rounding of it", {580, 581}, std::nullopt},
        {"the uses disagree", {500, 583, 500}, std::nullopt},
        {"a pixel further apart", {625}, 41.7},
        {"two pixels further apart, opened a tenth of the size at most", {666.6}, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PDFSetAdvanceUses uses;
        uses.advancesOfPair[{'T', 'e'}] = c.te;
        uses.advancesOfPair[{'e', ' '}] = {400, 400};
        uses.advancesOfPair[{'o', 'e'}] = {400, 400};  // 'o' takes no set advance
        const auto kerns = pdfSetAdvancePairKernsOf(uses, set, &text);
        EXPECT_FALSE(kerns.count({'e', ' '}));
        EXPECT_FALSE(kerns.count({'o', 'e'}));
        if (!c.want) {
            EXPECT_TRUE(kerns.empty());
            continue;
        }
        ASSERT_EQ(kerns.size(), 1u);
        EXPECT_NEAR(kerns.at({'T', 'e'}), *c.want, 0.1);
    }
}

}  // namespace

namespace {

// The tables of one embedded font F1 (its program empty) whose codes are the
// lowercase letters, each 500 thousandths wide, read as themselves.
PDFFontTables lowercaseFontTables() {
    auto widths = std::make_shared<PDFCodeWidthMap>();
    auto text = std::make_shared<PDFCodeTextMap>();
    for (char c = 'a'; c <= 'z'; ++c) {
        widths->set(uint32_t(c), 500);
        text->set(uint32_t(c), std::string(1, c));
    }
    PDFFontTables fonts;
    fonts.fontWidthMaps["F1"] = widths;
    fonts.fontUnicodeMaps["F1"] = text;
    fonts.fontEmbeddedFont["F1"] = std::make_shared<const EmbeddedFontImport::Extracted>();
    return fonts;
}

// Which pairs of codes a face is given the kerning of: pairs that four in
// five uses move by one amount within rounding, in a font whose glyphs are
// mostly not moved (a writer that kerns from the font's pair table); not a
// pair mostly shown without a move, nor one moved by amounts that disagree,
// nor the remainder of a writer's rounding, nor a pair with a space; and
// nothing from a writer that moves nearly every glyph or from too few glyphs.
// A label of a few words (a plot's "Hello TeX") is told by three in four of
// its glyphs set where their widths put them.
TEST(PDFSetAdvances, APairTakesTheKerningItsUsesAgreeOn) {
    PDFCodeTextMap text;
    for (const char c : {'A', 'V', 'T', 'o', ' '}) text.set(uint32_t(c), std::string(1, c));
    using Kerns = std::vector<double>;
    const struct {
        const char* what;
        size_t steps, moved;
        Kerns av;
        std::optional<double> want;
    } cases[] = {
        {"every use by -80", 100, 10, {-80, -80, -80.5}, -80.17},
        {"shown once, kerned", 100, 10, {-27.8}, -27.8},
        {"four of five agree", 100, 10, {-80, -80, -81, -80, -40}, -80.25},
        {"three of five agree", 100, 10, {-80, -80, -40, -80, -40}, std::nullopt},
        {"mostly shown unkerned", 100, 10, {-15, 0, 0, 0}, std::nullopt},
        {"rounding, not kerning", 100, 10, {-1, -1, -1}, std::nullopt},
        {"a writer that moves nearly every glyph", 100, 60, {-80, -80, -80}, std::nullopt},
        {"too few glyphs to tell", 4, 1, {-80}, std::nullopt},
        {"a label of a few glyphs, one pair kerned", 6, 1, {-83}, -83},
        {"a label of a few glyphs, many moved", 12, 4, {-80, -80, -80}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PDFPairKernUses uses;
        uses.steps = c.steps;
        uses.moved = c.moved;
        uses.kernsOfPair[{'A', 'V'}] = c.av;
        uses.kernsOfPair[{'o', ' '}] = {-50, -50, -50};
        uses.kernsOfPair[{' ', 'T'}] = {-50, -50, -50};
        const auto kerns = pdfPairKernsOf(uses, &text);
        EXPECT_FALSE(kerns.count({'o', ' '}));
        EXPECT_FALSE(kerns.count({' ', 'T'}));
        if (!c.want) {
            EXPECT_TRUE(kerns.empty());
            continue;
        }
        ASSERT_EQ(kerns.size(), 1u);
        EXPECT_NEAR(kerns.at({'A', 'V'}), *c.want, 0.01);
    }
}

// An office writer rounds where it sets each glyph to a grid of its own,
// about a tenth of a point: the same kerned pair moves by amounts several
// thousandths apart at different sizes ("re" of a slide's title at 33 pt by
// 23, of its subtitle at 24 pt by 19), and such a pair went unkerned. Uses
// whose sizes are known agree where they set the glyph within that much of
// one place, and kern by what they agree on where that is more than they are
// apart and more than the rounding; uses that set it farther apart, or a
// pair the rounding moves by a pixel or none, still give no kerning.
TEST(PDFSetAdvances, APairShownAtSeveralSizesIsKernedWhereItsPlacesAgree) {
    PDFCodeTextMap text;
    for (const char c : {'r', 'e'}) text.set(uint32_t(c), std::string(1, c));
    using Values = std::vector<double>;
    const struct {
        const char* what;
        Values kerns, sizes;
        std::optional<double> want;
    } cases[] = {
        {"a title and its subtitle", {-23, -19}, {33, 24}, -21},
        {"three sizes", {-24, -20, -26}, {33, 24, 14}, -23.33},
        {"sizes not known", {-23, -19}, {}, std::nullopt},
        {"half a point apart", {-80, -40}, {12, 12}, std::nullopt},
        {"rounding either side of the width", {3, 0}, {24, 32}, std::nullopt},
        {"a device pixel or none", {0, 9.8}, {10, 10}, std::nullopt},
        {"less than the rounding", {-11.8, -6.9}, {11, 11}, std::nullopt},
        {"a kerning rounded to device pixels", {-16, -25, -16}, {11, 11, 11}, -19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PDFPairKernUses uses;
        uses.steps = 100;
        uses.moved = 10;
        uses.kernsOfPair[{'r', 'e'}] = c.kerns;
        if (!c.sizes.empty()) uses.sizesOfPair[{'r', 'e'}] = c.sizes;
        const auto kerns = pdfPairKernsOf(uses, &text);
        if (!c.want) {
            EXPECT_TRUE(kerns.empty());
            continue;
        }
        ASSERT_EQ(kerns.size(), 1u);
        EXPECT_NEAR(kerns.at({'r', 'e'}), *c.want, 0.01);
    }
    // The size a use is read at is the size shown: the font's times the text matrix's scale.
    const PDFFontTables fonts = lowercaseFontTables();
    const std::string content =
        "BT /F1 33 Tf 1 0 0 1 72 700 Tm [(r) 23 (eabcdefgh)] TJ ET\n"
        "BT /F1 12 Tf 2 0 0 2 72 600 Tm [(r) 19 (eabcdefgh)] TJ ET\n";
    const auto gathered = gatherPDFPairKerns(PDFBytes::copyOf(content), fonts);
    ASSERT_TRUE(gathered.count("F1"));
    const auto sizes = gathered.at("F1").sizesOfPair.find({'r', 'e'});
    ASSERT_NE(sizes, gathered.at("F1").sizesOfPair.end());
    EXPECT_EQ(sizes->second, (Values{33, 24}));
    const auto kerns = pdfPairKernsOf(gathered.at("F1"), fonts.fontUnicodeMaps.at("F1").get());
    ASSERT_TRUE(kerns.count({'r', 'e'}));
    EXPECT_NEAR(kerns.at({'r', 'e'}), -21, 0.01);
}

// A slide as an office writer exports it, made here: a TrueType subset as a
// simple font, each line one array, pairs kerned as the font's table kerns
// them, every glyph set at a place rounded to a tenth of a point and each
// move written in whole thousandths; "Presentation" at 33, 24 and 14 points,
// and "Two" with its "Tw" kerned by a sixth of an em, as DejaVu Sans kerns it.
constexpr const char* kKernedSlide = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
# A slide as an office writer exports it: each line one array, pairs kerned
# from the font's table, every glyph set at a place rounded to a grid of a
# tenth of a point, each move written in whole thousandths.
lines = [("Presentation Title", 33, 560), ("Presentation Subtitle", 24, 500), ("Presentation notes", 14, 450),
         ("Travel to Tokyo", 18, 400), ("Two-Content slide", 33, 320)]
kerns = {('P', 'r'): -20, ('r', 'e'): -21, ('T', 'i'): -28, ('T', 'o'): -60, ('T', 'r'): -30, ('a', 'v'): -15,
         ('v', 'e'): -18, ('y', 'o'): -12, ('T', 'w'): -168}
grid = 0.1
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def width(c): return round(full['hmtx'][cmap[ord(c)]][0] * 1000 / upem)
used = ''.join(sorted(set(''.join(l for l, s, y in lines))))
cut = subset.Subsetter(subset.Options())
cut.populate(text=used)
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
def tj(line, size):
    places, x = [], 72.0
    for i, c in enumerate(line):
        places.append(round(x / grid) * grid)
        x += (width(c) + (kerns.get((c, line[i + 1]), 0) if i + 1 < len(line) else 0)) * size / 1000
    items = []
    for i, c in enumerate(line):
        items.append('(%s)' % c)
        if i + 1 < len(line):
            n = round((width(c) * size / 1000 - (places[i + 1] - places[i])) * 1000 / size)
            if n: items.append('%d' % n)
    return '[' + ''.join(items) + '] TJ'
content = ["BT"]
for line, size, y in lines:
    content.append("/F1 %d Tf 1 0 0 1 72 %d Tm %s" % (size, y, tj(line, size)))
content.append("ET")
mediabox = "0 0 720 600"
)PY";

// Its "re" moves by 24, 20 and 26 thousandths at the three sizes; left
// unkerned, the letters after it stood up to 0.8 pt off inside their words,
// and those after the "T" of "Two", a move tighter than was read as kerning,
// 5.5 pt. Kerned by what the uses agree on, every letter lies within a
// quarter point of where MuPDF finds it in the source.
//
// So also on the same slide with every line narrowed to 0.98 of its height
// by its text matrix, as a typesetter's re-writer squeezes a justified line:
// the line is drawn in a copy of its kerned face cut to the glyphs shown at
// that share and narrowed alike, and that copy left the kerning out, so the
// letters after each kerned pair stood off inside their words (a manual's
// re-write, 0.93 of poppler's ink before, 0.90 so).
TEST(PDFSetAdvances, LettersOfAnOfficeWritersKernedWordsLieWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    const struct {
        const char* what;
        const char* matrix;  // each line's text matrix before its origin
    } cases[] = {{"as the writer sets it", "1 0 0 1"}, {"narrowed by the text matrix", "0.98 0 0 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir("kernedslide");
        ASSERT_TRUE(dir.ok());
        std::string slide = kKernedSlide;
        const std::string plainLine = "/F1 %d Tf 1 0 0 1 72 %d Tm %s";
        const size_t at = slide.find(plainLine);
        ASSERT_NE(at, std::string::npos);
        slide.replace(at, plainLine.size(), std::string("/F1 %d Tf ") + c.matrix + " 72 %d Tm %s");
        std::string missing;
        const std::optional<fs::path> page = sansPage(dir, "kerned", slide, missing);
        ORV_REQUIRE(page.has_value(), missing);
        const auto chars = matchedChars(*page, 1, dir);
        ASSERT_TRUE(chars);
        ASSERT_GT(chars->size(), 60u);
        EXPECT_EQ(insideWordDrift(*chars), 0.0);
    }
}

// A font's table kerns some pairs tighter than any move a writer makes of
// its own between two glyphs of a word (DejaVu Sans "Tw" by 168 thousandths):
// such a pair of letters or punctuation is read as kerning, up to 300; an
// accent moved back over its letter, a move back farther, or one that takes
// a string's character spacing back (Ghostscript's word space set as spacing
// after a letter, the next letter moved back by it) is not.
TEST(PDFSetAdvances, PairsOfLettersKernedTighterThanAnyMoveAreRead) {
    PDFFontTables fonts;
    auto widths = std::make_shared<PDFCodeWidthMap>();
    auto text = std::make_shared<PDFCodeTextMap>();
    for (char c = 'A'; c <= 'z'; ++c) {
        widths->set(uint32_t(c), 500);
        text->set(uint32_t(c), std::string(1, c));
    }
    widths->set(0xB4, 333);
    text->set(0xB4, "\u00B4");
    widths->set('.', 278);
    text->set('.', ".");
    fonts.fontWidthMaps["F1"] = widths;
    fonts.fontUnicodeMaps["F1"] = text;
    fonts.fontEmbeddedFont["F1"] = std::make_shared<const EmbeddedFontImport::Extracted>();
    const std::string content =
        "BT /F1 33 Tf 1 0 0 1 72 700 Tm [(T) 168 (wo) 262 (Y) 120 (.)] TJ ET\n"
        "BT /F1 12 Tf 1 0 0 1 72 600 Tm [(i) 280 (\264) 10 (L) 350 (T)] TJ ET\n"
        "BT /F1 10 Tf 1 0 0 1 72 500 Tm 2.5 Tc [(nH) 250 (u)] TJ ET\n";
    const auto uses = gatherPDFPairKerns(PDFBytes::copyOf(content), fonts);
    ASSERT_TRUE(uses.count("F1"));
    const auto& kerns = uses.at("F1").kernsOfPair;
    const struct {
        uint32_t left, right;
        std::optional<double> kern;
    } cases[] = {{'T', 'w', -168},          {'o', 'Y', -262}, {'Y', '.', -120},
                 {'i', 0xB4, std::nullopt}, {0xB4, 'L', -10}, {'L', 'T', std::nullopt}, {'H', 'u', std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.right));
        const auto it = kerns.find({c.left, c.right});
        if (!c.kern) {
            EXPECT_EQ(it, kerns.end());
            continue;
        }
        ASSERT_NE(it, kerns.end());
        ASSERT_EQ(it->second.size(), 1u);
        EXPECT_NEAR(it->second.front(), *c.kern, 1e-6);
    }
}

// A writer that shapes Devanagari sets a vowel sign of no advance back over
// its consonant by a move that depends on the consonant (the sign e 246
// thousandths back over ka, 88 over la) and moves on again after it. The
// sign is set on its consonant, not kerned against it: the consonant is
// kerned against what follows the sign by the two moves together, and no
// pair with the sign is read. Read as pairs, the move back over la agreed
// and was kerned while the moves on after the sign, which differ with the
// consonant, did not: the face drew the sign back and left the pen there,
// and the letters after it stood 1.4 pt early at 16 pt. A conjunct of no
// advance (a reph, given two characters) is kerned as a letter is; so is a
// sign the array does not move back, and a letter of no advance.
TEST(PDFSetAdvances, SignsSetBackOverTheirLettersAreSetOnThemNotKerned) {
    PDFFontTables fonts;
    auto widths = std::make_shared<PDFCodeWidthMap>();
    auto text = std::make_shared<PDFCodeTextMap>();
    const struct {
        uint32_t code;
        const char* text;
        double width;
    } glyphs[] = {{1, "\u0915", 731}, {2, "\u0932", 788}, {3, "\u0947", 0},  {4, "\u0930\u094D", 0},
                  {5, "\u092E", 565}, {6, "x", 0},        {7, "\u0928", 571}};
    for (const auto& g : glyphs) {
        widths->set(g.code, g.width);
        text->set(g.code, g.text);
    }
    fonts.fontWidthMaps["F1"] = widths;
    fonts.fontUnicodeMaps["F1"] = text;
    fonts.fontEmbeddedFont["F1"] = std::make_shared<const EmbeddedFontImport::Extracted>();
    fonts.fontTwoByte.insert("F1");
    const std::string content =
        "BT /F1 16 Tf 1 0 0 1 72 700 Tm [<0001> 246 <0003> -246 <0002> 88 <0003> -88 <0002> 88 <0003> -88 <0001>] TJ "
        "ET\nBT /F1 16 Tf 1 0 0 1 72 600 Tm [<0005> 106 <0004> -106 <00070003> 40 <0006> -40 <0005>] TJ ET\n";
    const auto uses = gatherPDFPairKerns(PDFBytes::copyOf(content), fonts);
    ASSERT_TRUE(uses.count("F1"));
    const auto& kerns = uses.at("F1").kernsOfPair;
    const struct {
        const char* what;
        uint32_t left, right;
        std::vector<double> kerns;  // none: the pair is not read
    } cases[] = {
        {"ka before its sign", 1, 3, {}},
        {"la before its sign", 2, 3, {}},
        {"the sign before la", 3, 2, {}},
        {"the sign before ka", 3, 1, {}},
        {"ka and the la after its sign", 1, 2, {0}},
        {"la and the la after its sign", 2, 2, {0}},
        {"la and the ka after its sign", 2, 1, {0}},
        {"a reph of no advance after ma", 5, 4, {-106}},
        {"na after a reph of no advance", 4, 7, {106}},
        {"na before a sign not moved back", 7, 3, {0}},
        {"a sign not moved back before a letter of no advance", 3, 6, {-40}},
        {"a letter of no advance before ma", 6, 5, {40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto it = kerns.find({c.left, c.right});
        if (c.kerns.empty()) {
            EXPECT_EQ(it, kerns.end());
            continue;
        }
        ASSERT_NE(it, kerns.end());
        ASSERT_EQ(it->second.size(), c.kerns.size());
        for (size_t k = 0; k < c.kerns.size(); ++k) EXPECT_NEAR(it->second[k], c.kerns[k], 1e-6);
    }
}

// A paragraph's first line, indented, in a face given the page's kerning:
// its words lie where the PDF sets them without a space sized, and the line
// stands over the last word of the next line, flush with it at the right.
// Taken as a paragraph set right with that word, the line was drawn 3.7 pt
// right of where the PDF sets it, as a line whose spaces are sized is not;
// it keeps its start as that line does.
TEST(PDFSetAdvances, ALineWhoseKernedWordsLieInPlaceKeepsItsStart) {
    ORV_REQUIRE_PROGRAM("mutool");
    const fs::path source = unpackedCache() / "bench-set/office-links.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh makes it)");
    testsupport::ScratchDir dir("kernedline");
    ASSERT_TRUE(dir.ok());
    const auto chars = matchedChars(source, 1, dir);
    ASSERT_TRUE(chars);
    double top = INFINITY;
    for (const Matched& c : *chars) top = std::min(top, c.theirs.y);
    size_t first = 0;
    for (const Matched& c : *chars) {
        if (c.theirs.y > top + 1) continue;
        ++first;
        EXPECT_NEAR(c.ours.x, c.theirs.x, 0.25) << c.theirs.c;
    }
    EXPECT_GT(first, 60u);
    // Drawn unkerned, 1.2 % of the page's letters stood more than a quarter
    // point off inside their words.
    EXPECT_LT(insideWordDrift(*chars), 0.01);
}

// A writer that cuts a line into strings wherever it moves a glyph
// (Ghostscript, for groff) sets a kerned pair as the end of one string and a
// move to the next, or as character spacing inside a short string. Each such
// pair's kerning is the distance from where the glyph before it ends to where
// the PDF sets the next one, on one baseline in one font; a new line, another
// font between or a change of the page's matrix tells nothing.
TEST(PDFSetAdvances, PairsKernedAcrossStringsAndByCharacterSpacingAreRead) {
    auto widths = std::make_shared<PDFCodeWidthMap>();
    auto text = std::make_shared<PDFCodeTextMap>();
    for (char c = 'a'; c <= 'z'; ++c) {
        widths->set(uint32_t(c), 500);
        text->set(uint32_t(c), std::string(1, c));
    }
    widths->set(' ', 250);
    text->set(' ', " ");
    PDFFontTables fonts;
    for (const char* name : {"F1", "F2"}) {
        fonts.fontWidthMaps[name] = widths;
        fonts.fontUnicodeMaps[name] = text;
        fonts.fontEmbeddedFont[name] = std::make_shared<const EmbeddedFontImport::Extracted>();
    }
    const std::string content =
        "BT /F1 10 Tf 1 0 0 1 72 700 Tm 12 TL\n"
        "(dra)Tj 14.85 0 Td (ws)Tj\n"                              // a|w: 15 set at 14.85
        "-0.25 Tc 10 0 Td (va)Tj 0 Tc 9.75 0 Td (il)Tj\n"         // v|a by the spacing, a|i not kerned
        "(ab)Tj (cd)Tj\n"                                          // b|c set on where b ended
        "3 Tw (e f)Tj 0 Tw 46 0 Td (gh)Tj\n"                       // f|g set 0.5 further than f ends
        "0 -12 Td (jk)Tj T* (lm)' \n"                               // a new line: k|l, m|? nothing
        "/F2 10 Tf 20 0 Td (no)Tj /F1 10 Tf 10 0 Td (pq)Tj ET\n"   // another font between: o|p nothing
        "q 2 0 0 2 0 0 cm BT /F1 10 Tf 1 0 0 1 82.35 676 Tm (r)Tj ET Q BT /F1 10 Tf 1 0 0 1 87.35 676 Tm (s)Tj ET\n";
    const auto uses = gatherPDFPairKerns(PDFBytes::copyOf(content), fonts);
    ASSERT_TRUE(uses.count("F1"));
    const auto& kerns = uses.at("F1").kernsOfPair;
    const auto kernOf = [&](char l, char r) -> std::optional<std::vector<double>> {
        const auto it = kerns.find({uint32_t(l), uint32_t(r)});
        return it == kerns.end() ? std::nullopt : std::optional<std::vector<double>>(it->second);
    };
    const struct {
        char left, right;
        std::optional<double> kern;
    } cases[] = {{'a', 'w', -15}, {'r', 'a', 0}, {'v', 'a', -25}, {'a', 'i', 0}, {'b', 'c', 0}, {'g', 'h', 0},
                 {'d', 'e', 0},   {'f', 'g', 50}, {'k', 'l', std::nullopt}, {'m', 'p', std::nullopt},
                 {'o', 'p', std::nullopt}, {'q', 'r', std::nullopt}, {'r', 's', std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.left) + c.right);
        const auto found = kernOf(c.left, c.right);
        if (!c.kern) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        ASSERT_EQ(found->size(), 1u);
        EXPECT_NEAR(found->front(), *c.kern, 1e-6);
    }
}

// An office writer sets a little character spacing on each string of a line
// and kerns inside it by the numbers of its array. The numbers are the
// kerning; the spacing, the same after every glyph, is not, and counted as
// a move of every pair it made the font look like one whose every glyph the
// writer places, which keeps no kerning. A string without numbers of its own
// (Ghostscript's two letters) is still kerned by its spacing.
TEST(PDFSetAdvances, CharacterSpacingOfArraysThatKernByTheirNumbersIsNoKerning) {
    const PDFFontTables fonts = lowercaseFontTables();
    const std::string content =
        "BT /F1 10 Tf 1 0 0 1 72 700 Tm -0.016 Tc [(ty) 75 (pe) -5 (s)] TJ ET\n"
        "BT /F1 10 Tf 1 0 0 1 72 600 Tm 0.013 Tc [(a) -7 (bc)] TJ ET\n"
        "BT /F1 10 Tf 1 0 0 1 72 500 Tm -0.25 Tc (va) Tj ET\n";
    const auto uses = gatherPDFPairKerns(PDFBytes::copyOf(content), fonts);
    ASSERT_TRUE(uses.count("F1"));
    const PDFPairKernUses& u = uses.at("F1");
    const struct {
        char left, right;
        double kern;
    } cases[] = {{'t', 'y', 0}, {'y', 'p', -75}, {'p', 'e', 0}, {'e', 's', 5},
                 {'a', 'b', 7}, {'b', 'c', 0},   {'v', 'a', -25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.left) + c.right);
        const auto it = u.kernsOfPair.find({uint32_t(c.left), uint32_t(c.right)});
        ASSERT_NE(it, u.kernsOfPair.end());
        ASSERT_EQ(it->second.size(), 1u);
        EXPECT_NEAR(it->second.front(), c.kern, 1e-6);
    }
    // Moved: y|p, e|s, a|b by their numbers and v|a by its spacing.
    EXPECT_EQ(u.steps, 7u);
    EXPECT_EQ(u.moved, 4u);
}

// A distiller sets a line tighter by a character spacing and moves most of
// its glyphs back on by nearly as much: the pairs it leaves unmoved ("nt")
// are the ones set tighter. Read from the numbers alone, "nt" came out
// unkerned and every other pair 16 thousandths apart, so that the words
// were drawn wider than the page sets them ("contents:" 2.7 pt at 24 pt).
// Each pair is kerned by where its glyphs stand; the moves still count as
// the array's own, and a word space takes no part.
TEST(PDFSetAdvances, CharacterSpacingTheNumbersTakeBackKernsThePairsTheyLeave) {
    const PDFFontTables fonts = lowercaseFontTables();
    // The spacing is -0.4 / 24, 16.67 thousandths of the size.
    const std::string content =
        "BT /F1 1 Tf 24 0 0 24 72 700 Tm -0.016667 Tc "
        "[(o) -15.9 (f) -350 (c) -16.6 (o) -15.9 (nt) -18.9 (e) -18.8 (n) 0 (t) -18.9 (s)] TJ ET\n";
    const auto uses = gatherPDFPairKerns(PDFBytes::copyOf(content), fonts);
    ASSERT_TRUE(uses.count("F1"));
    const PDFPairKernUses& u = uses.at("F1");
    const struct {
        char left, right;
        std::vector<double> kerns;
    } cases[] = {{'o', 'f', {-0.767}}, {'c', 'o', {-0.067}},          {'o', 'n', {-0.767}},
                 {'n', 't', {-16.667, -16.667}}, {'t', 'e', {2.233}}, {'e', 'n', {2.133}},
                 {'t', 's', {2.233}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.left) + c.right);
        const auto it = u.kernsOfPair.find({uint32_t(c.left), uint32_t(c.right)});
        ASSERT_NE(it, u.kernsOfPair.end());
        ASSERT_EQ(it->second.size(), c.kerns.size());
        for (size_t k = 0; k < c.kerns.size(); ++k) EXPECT_NEAR(it->second[k], c.kerns[k], 0.01);
    }
    // f|c is a word space: no pair.
    EXPECT_FALSE(u.kernsOfPair.count({uint32_t('f'), uint32_t('c')}));
    // Moved by the array's numbers: all pairs but the two n|t.
    EXPECT_EQ(u.steps, 8u);
    EXPECT_EQ(u.moved, 6u);
}

// groff through Ghostscript kerns "Av" as the end of one string and a move
// to the next, "va" and "Tr" as character spacing inside a string of two
// letters; the faces drew those pairs unkerned, and on pages of references
// (dot(1)'s last) 6 % of the letters stood more than a quarter point off in
// their words (4 % and 5 % on its pages 3 and 8). Given that kerning, the
// letters lie where MuPDF finds them in the source.
TEST(PDFSetAdvances, LettersOfWordsGroffKernsAcrossStringsLieWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    const fs::path source = unpackedCache() / "usr/share/doc/graphviz/pdf/dot.1.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const struct {
        int page;
        double share;  // of the letters a quarter point off in their words, at most
    } cases[] = {{3, 0.025}, {8, 0.01}, {9, 0.01}};
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        testsupport::ScratchDir dir("groffkerns");
        ASSERT_TRUE(dir.ok());
        const auto chars = matchedChars(source, c.page, dir);
        ASSERT_TRUE(chars);
        EXPECT_LT(insideWordDrift(*chars), c.share);
    }
}

}  // namespace

namespace {

// A contents page of pdfTeX's (re-distilled by Ghostscript) moves every dot
// of its leader rows on by half an em, far more than kerning: counted among
// the glyphs the writer moves, the rows made the roman font look like one
// whose every glyph is placed by the writer, and its pairs went without the
// kerning the page sets ("F" 0.83 pt nearer "o" in "Font").
TEST(PDFSetAdvances, LeaderRowsOfContentsPagesLeaveTheirFontsKerned) {
    const fs::path path = unpackedCache() / "usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::optional<std::string> bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    ASSERT_GE(doc->pageCount(), 3u);
    // The contents pages, the second and the third.
    for (const size_t p : {size_t{1}, size_t{2}}) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const PDFDict& page = doc->pages()[p];
        const PDFObj resources = doc->doc().resolve(page.get("Resources"));
        ASSERT_TRUE(resources.dictionary());
        const auto tables = std::make_shared<const PDFFontTables>(loadPDFFont(doc->doc(), *resources.dictionary()));
        const auto faces = withPDFTextFaces(tables, doc->doc().pageContents(page));
        ASSERT_TRUE(faces);
        size_t kerned = 0;
        for (const auto& [name, base] : faces->fontBaseFontName) {
            if (base != "LMRoman10 Regular" || !faces->fontPairKerns.count(name)) continue;
            ++kerned;
            EXPECT_NEAR(pdfFacePairKern(*faces, name, "F", "o"), -83, 2) << name;
        }
        EXPECT_EQ(kerned, 1u);
    }
}

}  // namespace

namespace {

// XeTeX places each glyph where its shaping put it and writes the widths
// rounded to thousandths, so nearly every glyph of its arrays is followed by
// a move of one or two thousandths. Counted as moves the writer made, they
// made its fonts look like ones whose every glyph the writer places, and the
// pairs it kerns went unkerned: the title of tikzDevice's XeTeX test plot
// ("D. Taraborelli") drew its "T" 1.4 pt too far from its "a".
TEST(PDFSetAdvances, AWritersRoundingMovesLeaveItsKernedPairsKerned) {
    const fs::path path =
        unpackedCache() / "usr/share/doc/r-cran-tikzdevice/tests/testthat/standard_graphs/xetex_variants.pdf.gz";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh gathers it)");
    const std::optional<std::string> bytes = readGzipped(path);
    ASSERT_TRUE(bytes) << path.string() << " does not unpack";
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    ASSERT_GE(doc->pageCount(), 1u);
    const PDFDict& page = doc->pages()[0];
    const PDFObj resources = doc->doc().resolve(page.get("Resources"));
    ASSERT_TRUE(resources.dictionary());
    const auto tables = std::make_shared<const PDFFontTables>(loadPDFFont(doc->doc(), *resources.dictionary()));
    const auto faces = withPDFTextFaces(tables, doc->doc().pageContents(page));
    ASSERT_TRUE(faces);
    std::string black;
    for (const auto& [name, base] : faces->fontBaseFontName)
        if (base == "HoeflerText Black") black = name;
    ASSERT_FALSE(black.empty()) << "no HoeflerText-Black among the page's fonts";
    ASSERT_TRUE(faces->fontPairKerns.count(black)) << "the title's font is drawn unkerned";
    const auto code = [](uint16_t cid) { return std::string{char(cid >> 8), char(cid & 0xff)}; };
    // The title's array: <0027>80<0011> "D.", <0037>114<0044> "Ta".
    EXPECT_NEAR(pdfFacePairKern(*faces, black, code(0x27), code(0x11)), -80, 2);
    EXPECT_NEAR(pdfFacePairKern(*faces, black, code(0x37), code(0x44)), -114, 2);
}

}  // namespace

namespace {

// The faces of a page's text are made from one reading of its text arrays:
// they are those the two gatherings make one after the other, on pages whose
// writer kerns pairs (pdfTeX) and on pages whose writer places every glyph
// (a browser's print).
TEST(PDFSetAdvances, OneReadingGivesTheFacesOfBothGatheringsInTurn) {
    const struct {
        const char* file;
        size_t page;
        bool kerned, setAdvances;  // which the page is known to give
    } cases[] = {
        {"usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf", 1, true, false},
        {"usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf", 3, true, false},
        {"usr/share/doc/fonts-sil-charis/documentation/pdf/history.pdf", 2, false, true},
        {"usr/share/doc/fonts-sil-charis/documentation/pdf/about.pdf", 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page + 1));
        const fs::path path = unpackedCache() / c.file;
        ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        const std::optional<std::string> bytes = base::readFile(path);
        ASSERT_TRUE(bytes);
        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
        ASSERT_TRUE(doc);
        ASSERT_GT(doc->pageCount(), c.page);
        const PDFDict& page = doc->pages()[c.page];
        const PDFObj resources = doc->doc().resolve(page.get("Resources"));
        ASSERT_TRUE(resources.dictionary());
        const auto tables = std::make_shared<const PDFFontTables>(loadPDFFont(doc->doc(), *resources.dictionary()));
        const PDFBytes content = doc->doc().pageContents(page);
        const auto once = withPDFTextFaces(tables, content);
        const auto inTurn = withPDFSetAdvances(withPDFPairKerning(tables, content), content);
        ASSERT_TRUE(once && inTurn);

        EXPECT_EQ(!once->fontPairKerns.empty(), c.kerned);
        ASSERT_EQ(once->fontPairKerns.size(), inTurn->fontPairKerns.size());
        for (const auto& [name, kerns] : inTurn->fontPairKerns) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(once->fontPairKerns.count(name));
            EXPECT_EQ(*once->fontPairKerns.at(name), *kerns);
            EXPECT_EQ(*once->fontEmbeddedFont.at(name), *inTurn->fontEmbeddedFont.at(name));
        }
        // Faces by size; those of narrowed text are there at any size.
        bool sized = false;
        for (const auto& [name, faces] : once->fontSetAdvanceFaces)
            for (const PDFSetAdvanceFace& f : faces) sized = sized || f.narrowed == 0;
        EXPECT_EQ(sized, c.setAdvances);
        ASSERT_EQ(once->fontSetAdvanceFaces.size(), inTurn->fontSetAdvanceFaces.size());
        for (const auto& [name, faces] : inTurn->fontSetAdvanceFaces) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(once->fontSetAdvanceFaces.count(name));
            const std::vector<PDFSetAdvanceFace>& mine = once->fontSetAdvanceFaces.at(name);
            ASSERT_EQ(mine.size(), faces.size());
            for (size_t k = 0; k < faces.size(); ++k) {
                EXPECT_EQ(mine[k].size, faces[k].size);
                EXPECT_EQ(mine[k].narrowed, faces[k].narrowed);
                EXPECT_EQ(*mine[k].face, *faces[k].face);
                ASSERT_EQ(bool(mine[k].deltas), bool(faces[k].deltas));
                if (faces[k].deltas) {
                    EXPECT_EQ(*mine[k].deltas, *faces[k].deltas);
                }
            }
        }
    }
}

// A form's content is read for the faces of the fonts it shows its text in
// alone, though the tables it is drawn with may hold every font of the page:
// a page of forms made the faces of all its fonts again for each of them
// (here CMR10's and CMBX12's, their ligatures narrower than their letters).
// A font the form shows gets the face a reading of every font gives it;
// text a form shows before it names a font is in the font set around it,
// and every font is read for it.
TEST(PDFSetAdvances, AFormsContentGivesFacesToTheFontsItShowsAlone) {
    const fs::path path = unpackedCache() / "usr/share/R/doc/manual/R-intro.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::optional<std::string> bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    ASSERT_GE(doc->pageCount(), 1u);
    const PDFDict& page = doc->pages()[0];
    const PDFObj resources = doc->doc().resolve(page.get("Resources"));
    ASSERT_TRUE(resources.dictionary());
    const auto tables = std::make_shared<const PDFFontTables>(loadPDFFont(doc->doc(), *resources.dictionary()));
    std::string roman, bold;
    for (const auto& [name, base] : tables->fontBaseFontName) {
        if (base == "CMR10") roman = name;
        if (base == "CMBX12") bold = name;
    }
    ASSERT_FALSE(roman.empty() || bold.empty()) << "no CMR10 and CMBX12 among the title page's fonts";
    const struct {
        const char* what;
        std::string content;
        std::set<std::string> faced;  // the fonts read for faces
    } cases[] = {
        {"the form names its font", "BT /" + bold + " 12 Tf 72 700 Td (An Introduction to R) Tj ET", {bold}},
        {"the form shows text before it names a font",
         "BT 72 700 Td (An ) Tj /" + bold + " 12 Tf (Introduction to R) Tj ET", {bold, roman}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PDFBytes content = PDFBytes::copyOf(c.content);
        const auto every = withPDFTextFaces(tables, content);
        const auto shown = withPDFTextFaces(tables, content, nullptr, true);
        ASSERT_TRUE(every && shown);
        for (const std::string& name : {roman, bold}) {
            SCOPED_TRACE(name);
            const auto& face = tables->fontEmbeddedFont.at(name);
            // Each is given a face of its own by a reading of every font.
            ASSERT_NE(every->fontEmbeddedFont.at(name), face);
            if (c.faced.count(name)) {
                EXPECT_EQ(*shown->fontEmbeddedFont.at(name), *every->fontEmbeddedFont.at(name));
                ASSERT_TRUE(shown->fontPairKerns.count(name) && every->fontPairKerns.count(name));
                EXPECT_EQ(*shown->fontPairKerns.at(name), *every->fontPairKerns.at(name));
            } else {
                EXPECT_EQ(shown->fontEmbeddedFont.at(name), face);
                EXPECT_FALSE(shown->fontPairKerns.count(name));
            }
        }
    }
}

// The letter spacing of an array of a monospaced face: the one move after
// each glyph but the last, word spaces left out; none where the moves
// disagree, the glyphs of one string follow each other unmoved, the face is
// proportional or the move is rounding. Of a proportional face: the move
// after three quarters of its glyphs or more, where those agree and move
// the last glyph on by a fortieth of the size.
TEST(PDFSetAdvances, AnArrayOfAMonospacedFaceIsSpacedByTheOneMoveAfterEachGlyph) {
    PDFFontTables tables;
    auto widths = std::make_shared<PDFCodeWidthMap>();
    auto text = std::make_shared<PDFCodeTextMap>();
    for (int c = 0x20; c < 0x7F; ++c) {
        widths->set(c, 525);
        text->set(c, std::string(1, char(c)));
    }
    auto proportional = std::make_shared<PDFCodeWidthMap>(*widths);
    proportional->set('i', 278);
    for (const char* name : {"M", "P"}) {
        tables.fontEmbeddedFont[name] = std::make_shared<const EmbeddedFontImport::Extracted>();
        tables.fontUnicodeMaps[name] = text;
    }
    tables.fontWidthMaps["M"] = widths;
    tables.fontIsMono["M"] = true;
    tables.fontWidthMaps["P"] = proportional;
    tables.fontIsMono["P"] = false;
    auto several = std::make_shared<PDFCodeWidthMap>(*widths);
    for (int c = 'a'; c <= 'z'; ++c) several->set(c, 1000 - 20 * (c - 'a'));
    tables.fontEmbeddedFont["J"] = tables.fontEmbeddedFont["P"];
    tables.fontUnicodeMaps["J"] = text;
    tables.fontWidthMaps["J"] = several;
    tables.fontIsMono["J"] = false;
    // The same glyphs drawing ideographs; and those kerned by the page
    // between the glyphs of pairs "ab", "cd"...
    auto ideographs = std::make_shared<PDFCodeTextMap>(*text);
    for (int c = 'a'; c <= 'z'; ++c) {
        std::string ideograph;
        base::appendUtf8(ideograph, char32_t(0x4E00 + c));
        ideographs->set(c, ideograph);
    }
    for (const char* name : {"C", "K"}) {
        tables.fontEmbeddedFont[name] = tables.fontEmbeddedFont["P"];
        tables.fontUnicodeMaps[name] = ideographs;
        tables.fontWidthMaps[name] = several;
        tables.fontIsMono[name] = false;
    }
    auto kerns = std::make_shared<std::map<std::pair<uint32_t, uint32_t>, double>>();
    for (char c = 'b'; c < 'z'; c += 2) (*kerns)[{uint32_t(c), uint32_t(c + 1)}] = 12;
    tables.fontPairKerns["K"] = kerns;
    // The same with a space of no width.
    auto noWidthSpace = std::make_shared<PDFCodeWidthMap>(*several);
    noWidthSpace->set(' ', 0);
    tables.fontEmbeddedFont["Z"] = tables.fontEmbeddedFont["P"];
    tables.fontUnicodeMaps["Z"] = text;
    tables.fontWidthMaps["Z"] = noWidthSpace;
    tables.fontIsMono["Z"] = false;
    const auto array = [](std::initializer_list<std::variant<const char*, double>> items) {
        PDFArray out;
        for (const auto& item : items) {
            if (const auto* s = std::get_if<const char*>(&item)) out.push_back(PDFObj::makeString(*s));
            else out.push_back(PDFObj::makeNumber(std::get<double>(item)));
        }
        return out;
    };
    const struct {
        const char* why;
        const char* font;
        PDFArray items;
        bool plain;
        double spacing;
    } cases[] = {
        {"one move", "M", array({"c", -56.0, "h", -56.0, "m", -56.0, "o", -56.0, "d"}), true, -56},
        {"rounded moves", "M", array({"s", -59.0, "u", -60.0, "d", -61.0, "o"}), true, -60},
        {"a word space", "M", array({"y", -687.0, ")", -50.0, ")", -688.0, "c"}), true, -50},
        {"tighter", "M", array({"a", 30.0, "b", 30.0, "c"}), true, 30},
        {"moves that disagree", "M", array({"a", -20.0, "b", -60.0, "c"}), true, 0},
        {"unmoved glyphs", "M", array({"ab", -60.0, "c"}), true, 0},
        {"rounding", "M", array({"a", -3.0, "b", -3.0, "c"}), true, 0},
        {"one glyph", "M", array({"a"}), true, 0},
        {"character spacing", "M", array({"a", -60.0, "b", -60.0, "c"}), false, 0},
        {"proportional", "P", array({"a", -60.0, "i", -60.0, "c"}), true, 0},
        // Glyphs of several widths (a justified line of Japanese), to half thousandths.
        {"a justified line", "J", array({"a", -9.0, "b", -10.0, "c", -9.0, "d", -10.0, "e"}), true, -9.5},
        {"no move before a closing mark", "J", array({"a", -15.0, "b", -16.0, "cd", -15.0, "e", -16.0, "f"}), true,
         -15.5},
        {"a squeezed mark", "J", array({"abcdefgh", 14.0, "ijkl"}), true, 0},
        {"a few glyphs moved", "J", array({"ab", -12.0, "cd", -12.0, "ef", -12.0, "gh"}), true, 0},
        // A line of ideographs justified a little at a time, the same move
        // after every second glyph, one glyph set closer (a comma drawn
        // narrower): spaced by the mean move, where it adds up to a tenth
        // of an em; not a word of Latin letters, whose moves are kerning.
        {"justified a little at a time", "C",
         array({"ab", -12.0, "cd", -12.0, "ef", -12.0, "gh", -12.0, "ij", -12.0, "kl", -12.0, "mn", -12.0, "op", -12.0,
                "qr", -12.0, "st"}),
         true, -5.5},
        {"a little at a time, a mark set closer", "C",
         array({"ab", 11.0, "cd", 11.0, "ef", 45.0, "gh", 11.0, "ij", 11.0, "kl", 11.0, "mn", 11.0, "op", 11.0,
                "qr", 11.0, "st", 11.0, "uv", 11.0, "wx", 11.0, "yz", 11.0, "ab", 11.0, "cd", 11.0, "ef"}),
         true, 6.5},
        {"a little at a time, too little to see", "C",
         array({"ab", -3.0, "cd", -3.0, "ef", -3.0, "gh", -3.0, "ij", -3.0, "kl", -3.0, "mn", -3.0, "op", -3.0, "qr",
                -3.0, "st"}),
         true, 0},
        {"a little at a time, in Latin letters", "J",
         array({"ab", -12.0, "cd", -12.0, "ef", -12.0, "gh", -12.0, "ij", -12.0, "kl", -12.0, "mn", -12.0, "op", -12.0,
                "qr", -12.0, "st"}),
         true, 0},
        // The same where the page's kerning of the face takes the moves in.
        {"a little at a time, kerned", "K",
         array({"ab", -12.0, "cd", -12.0, "ef", -12.0, "gh", -12.0, "ij", -12.0, "kl", -12.0, "mn", -12.0, "op", -12.0,
                "qr", -12.0, "st"}),
         true, 0},
        {"a little at a time, moves that disagree", "C",
         array({"ab", -12.0, "cd", -40.0, "ef", -12.0, "gh", -40.0, "ij", -12.0, "kl", -40.0, "mn", -12.0, "op", -40.0,
                "qr", -12.0, "st"}),
         true, 0},
        {"too little to see", "J", array({"a", -3.0, "b", -3.0, "c", -3.0, "d"}), true, 0},
        {"moves that disagree", "J", array({"a", -4.0, "b", -12.0, "c", -4.0, "d"}), true, 0},
        // A printer driver's justified line, each glyph placed at its
        // device's pixels (13 thousandths here): spaced by the mean move.
        {"glyphs placed one by one", "J",
         array({"a", -29.0, "b", -41.0, "c", -34.0, "d", -47.0, "e", -21.0, "f", -34.0, "g", -41.0, "h", -29.0, "ij",
                -75.0, "k"}),
         true, -35},
        {"placed one by one, tighter", "J",
         array({"a", 42.0, "b", 28.0, "c", 12.0, "d", 31.0, "e", 14.0, "f", 5.0, "g", 23.0, "h", 58.0, "i", 31.0, "j"}),
         true, 27},
        {"placed one by one, words apart", "J",
         array({"a",   -29.0, "b",   -41.0, "c",   -34.0, " ",   "d", -47.0, "e",
                -21.0, "f",   -34.0, "g",   -41.0, "h",   -29.0, "i", -35.0, "j"}),
         true, 0},
        {"placed one by one, words apart by a space of no width", "Z",
         array({"a",   -29.0, "b",   -41.0, "c",   -34.0, "d",   -47.0, "e",   -21.0, " ",
                -40.0, "f",   -34.0, "g",   -41.0, "h",   -29.0, "i",   -35.0, "j"}),
         true, 0},
        {"placed one by one, a word set apart", "J",
         array({"a", -29.0, "b", -41.0, "c", -34.0, "d", -400.0, "e", -21.0, "f", -34.0, "g", -41.0, "h", -29.0, "i",
                -35.0, "j"}),
         true, 0},
        {"placed one by one, too few", "J", array({"a", -29.0, "b", -41.0, "c", -34.0, "d", -47.0, "e"}), true, 0},
        {"placed one by one, within rounding", "J",
         array({"a", -9.0, "b", 4.0, "c", -8.0, "d", 5.0, "e", -7.0, "f", 6.0, "g", -9.0, "h", 3.0, "i", -4.0, "j"}),
         true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pdfArrayLetterSpacing(tables, c.font, c.items, c.plain), c.spacing);
    }
}

// The xdvipdfmx manual spaces the letters of its code lines (LMMono, a move
// after every glyph, another in each line). Drawn at the face's advances,
// 40 % of the letters of page 90 lay more than a quarter point off inside
// their words, 21 % more than two points (22 at the end of a long path).
// Each spacing of a monospaced face is drawn in a copy of the face spaced
// so. (What is left is the spacing after a glyph shown on its own, and the
// Japanese lines, whose face is spaced as well.)
TEST(PDFSetAdvances, LettersOfLetterSpacedCodeLinesLieWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    const fs::path source = unpackedCache() / "usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    testsupport::ScratchDir dir("spacedcode");
    ASSERT_TRUE(dir.ok());
    const auto chars = matchedChars(source, 90, dir, 0.8);
    ASSERT_TRUE(chars);
    EXPECT_LT(insideWordDrift(*chars), 0.32);
    EXPECT_LT(insideWordDrift(*chars, 2.0), 0.15);
}

// xdvipdfmx justifies each line of Japanese by a move after every glyph
// but the one before a closing mark, another in each line (IPAPGothic, a
// proportional face of 365 KB). Drawn at the face's advances, 44 % of the
// letters of page 60 of the bookworm manual lay more than a quarter point
// off inside their lines (6.5 points at the end of one), 21 % of page 60 of
// the bullseye manual. Each spacing is drawn in a copy of the face cut down
// to the glyphs of its lines, spaced so.
TEST(PDFSetAdvances, LettersOfJustifiedJapaneseLinesLieWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    const struct {
        const char* file;
        int page;
        double share;  // of the letters a quarter point off inside their lines, at most
        // ... and a point and a half off (16 % before), where the page's
        // lines read in the source's order.
        std::optional<double> far;
    } pages[] = {
        {"usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf", 60, 0.15, 0.01},
        {"usr/share/doc/debian-edu-doc-ja/debian-edu-bullseye-manual.pdf", 60, 0.11, std::nullopt},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(std::string(p.file) + " page " + std::to_string(p.page));
        const fs::path source = unpackedCache() / p.file;
        ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        testsupport::ScratchDir dir("spacedjapanese");
        ASSERT_TRUE(dir.ok());
        const auto chars = matchedChars(source, p.page, dir);
        ASSERT_TRUE(chars);
        EXPECT_LT(insideWordDrift(*chars), p.share);
        if (p.far) {
            EXPECT_LT(insideWordDrift(*chars, 1.5), *p.far);
        }
    }
}

// A page as a printer driver writes a justified line of a script without
// word spaces, made here: each glyph placed at its device's pixels (300 dpi,
// 75 pixels to the em at 18 points), the line spread by another spacing in
// each line, so that the moves after the glyphs differ by up to a pixel (13
// thousandths). Drawn at the face's advances, the letters drifted up to
// 20 pt from where the page sets them by the end of the line.
constexpr const char* kPlacedGlyphsPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
lines = [("Sphinxofblackquartzjudgemyvow", -38), ("Thequickbrownfoxjumpsoverthelazydog", -21),
         ("Packmyboxwithfivedozenliquorjugs", 27)]
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def width(c): return round(full['hmtx'][cmap[ord(c)]][0] * 1000 / upem)
used = ''.join(sorted(set(''.join(l for l, _ in lines))))
cut = subset.Subsetter(subset.Options())
cut.populate(text=used)
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
px = 75
def tj(line, spacing):
    ideal, at = 0.0, []
    for c in line:
        at.append(round(ideal * px / 1000) * 1000 / px)
        ideal += width(c) - spacing
    at.append(round(ideal * px / 1000) * 1000 / px)
    return '[' + ''.join('(%s)%.3f' % (c, width(c) - (at[k + 1] - at[k])) for k, c in enumerate(line)) + '] TJ'
content = ["BT", "/F1 18 Tf"]
y = 760
for line, spacing in lines:
    content.append("1 0 0 1 60 %d Tm %s" % (y, tj(line, spacing)))
    y -= 40
content.append("ET")
mediabox = "0 0 595 842"
)PY";

TEST(PDFSetAdvances, LettersOfALinePlacedGlyphByGlyphLieWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    testsupport::ScratchDir dir("placedglyphs");
    ASSERT_TRUE(dir.ok());
    std::string missing;
    const std::optional<fs::path> page = sansPage(dir, "placed", kPlacedGlyphsPage, missing);
    ORV_REQUIRE(page.has_value(), missing);
    const auto chars = matchedChars(*page, 1, dir);
    ASSERT_TRUE(chars);
    ASSERT_GE(chars->size(), 90u);
    // Every letter within the pixel the driver rounds it to (a quarter
    // point) and a little more, counted from where its line starts.
    EXPECT_LT(insideWordDrift(*chars, 0.35), 0.02);
    double worst = 0;
    std::map<int, double> start;
    for (const Matched& c : *chars) {
        const double d = c.ours.x - c.theirs.x;
        worst = std::max(worst, std::fabs(d - start.try_emplace(c.theirs.word, d).first->second));
    }
    EXPECT_LT(worst, 0.6);
}

// A page whose lines start with white space of other widths than a word
// space, made here: ideographic spaces (an indent as a printer driver writes
// a line of Chinese or Tai Lue), no-break, en and em spaces, each shown by
// Tj and in an array, in a subset of Liberation Sans whose glyph for them is
// its space, at the widths the page gives them; and lines that end with such
// white space before the string that goes on with them. The white space was
// kept as one space of no known width and dropped with it: each line started
// where its white space does, up to 48 pt left of its first letter, and what
// followed white space at a line's end was drawn a face's space after it.
constexpr const char* kBlanksPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
blanks = {1: (0x3000, 1000), 2: (0x00A0, 278), 3: (0x2002, 500), 4: (0x2003, 1000)}
lines = ["(\\001\\001\\001\\001Ideographic) Tj", "[(\\001)(\\001)-200(\\001)(\\001)(Moved) -50 (on)] TJ",
         "(\\002\\002Nobreak) Tj", "[(\\002)(\\002)(Nobreak)] TJ", "(\\003\\003En) Tj", "(\\004Em) Tj",
         "[(\\004)(\\003)(Both)] TJ", "(Trail\\004) Tj (X) Tj", "[(Trail)(\\003)-100(\\003)] TJ (X) Tj",
         "(Trail\\002\\003) Tj (X) Tj"]
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def width(c): return round(full['hmtx'][cmap[ord(c)]][0] * 1000 / upem)
used = 'IdeographicMovednNbrkEmBthsTrailX '
cut = subset.Subsetter(subset.Options())
cut.populate(text=used)
program = TTFont(path); cut.subset(program)
for t in program['cmap'].tables:
    if t.isUnicode():
        for u, _ in blanks.values(): t.cmap[u] = 'space'
b = io.BytesIO(); program.save(b); data = b.getvalue()
content = ["BT", "/F1 12 Tf"]
y = 760
for line in lines:
    content.append("1 0 0 1 72 %d Tm %s" % (y, line))
    y -= 24
content.append("ET")
stream = '\n'.join(content).encode()
widths = ' '.join('%d' % (blanks[c][1] if c in blanks else width(chr(c)) if chr(c) in used else 0) for c in range(1, 127))
names = ' '.join('/uni%04X' % blanks[c][0] for c in sorted(blanks))
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+Sans /FirstChar 1 /LastChar 126 /Widths [%s] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [1 %s] >> /FontDescriptor 6 0 R >>" % (widths.encode(), names.encode()),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Sans /Flags 32 /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /FontFile2 7 0 R >>",
        b"<< /Length %d /Length1 %d >>\nstream\n%s\nendstream" % (len(data), len(data), data)]
)PY";

TEST(PDFSetAdvances, LinesStartingWithWhiteSpaceOfOtherWidthsStartWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    testsupport::ScratchDir dir("blanks");
    ASSERT_TRUE(dir.ok());
    std::string missing;
    const std::optional<fs::path> made =
        writtenSansPage(dir, "blanks", std::string(kBlanksPage) + kObjectsWriter, missing);
    ORV_REQUIRE(made.has_value(), missing);
    const fs::path source = *made;
    const auto chars = matchedChars(source, 1, dir);
    ASSERT_TRUE(chars);
    // The first letter of each line, where MuPDF finds it in the source and in the export.
    const struct {
        const char* line;
        double x;  // where the source sets it
    } lines[] = {{"Ideographic", 120}, {"Moved", 122.4}, {"Nobreak", 78.672}, {"Nobreak", 78.672}, {"En", 84},
                 {"Em", 84},           {"Both", 90},     {"Trail", 72},       {"Trail", 72},       {"Trail", 72}};
    std::map<double, const Matched*> firstOfLine;  // by baseline, from the top
    for (const Matched& c : *chars) firstOfLine.try_emplace(std::round(c.theirs.y), &c);
    ASSERT_EQ(firstOfLine.size(), std::size(lines));
    size_t k = 0;
    for (const auto& [y, c] : firstOfLine) {
        SCOPED_TRACE(lines[k].line);
        EXPECT_EQ(c->theirs.c, std::string(1, lines[k].line[0]));
        EXPECT_NEAR(c->theirs.x, lines[k].x, 0.1) << "the source as made";
        EXPECT_NEAR(c->ours.x, c->theirs.x, 0.3);
        ++k;
    }
    // What goes on after white space at a line's end.
    size_t after = 0;
    for (const Matched& c : *chars) {
        if (c.theirs.c != "X") continue;
        SCOPED_TRACE("X at " + std::to_string(c.theirs.x));
        EXPECT_NEAR(c.ours.x, c.theirs.x, 0.3);
        ++after;
    }
    EXPECT_EQ(after, 3u);
}

// The same manual spaces each token of a code line to its columns, another
// amount in each, and a token of one glyph not at all; the tokens of a line
// follow each other with no space between. Joined into one line, each token
// was drawn where the one before it ends as the layout draws it, the spacing
// after its last glyph included: 28 % of the letters of page 90 lay more
// than a quarter point off inside their words, 13 % more than a point and a
// half. A token the line would leave off so starts an object of its own.
TEST(PDFSetAdvances, TokensOfSpacedCodeLinesLieWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    const fs::path source = unpackedCache() / "usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    testsupport::ScratchDir dir("spacedtokens");
    ASSERT_TRUE(dir.ok());
    const auto chars = matchedChars(source, 90, dir, 0.8);
    ASSERT_TRUE(chars);
    EXPECT_LT(insideWordDrift(*chars), 0.12);
    EXPECT_LT(insideWordDrift(*chars, 1.5), 0.09);
}

// The bullseye manual sets Latin words in LMSans between runs of IPAPGothic
// and closes up its brackets and commas (half an em between "、" and "「"),
// with no space on the line to take up what the faces draw wider. Joined
// into one line, each run was drawn where the one before it ends as the
// layout draws it: 29 % of the letters of page 69 lay more than a quarter
// point off inside their lines, 24 % more than a point, the last ones of a
// line nearly 8 points. A run the line would leave more than a point off
// starts an object of its own, where the PDF sets it.
TEST(PDFSetAdvances, RunsOfUnspacedJapaneseLinesStartWhereTheSourceSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    const fs::path source = unpackedCache() / "usr/share/doc/debian-edu-doc-ja/debian-edu-bullseye-manual.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    testsupport::ScratchDir dir("unspacedruns");
    ASSERT_TRUE(dir.ok());
    const auto chars = matchedChars(source, 69, dir, 0.85);
    ASSERT_TRUE(chars);
    const double share = insideWordDrift(*chars), far = insideWordDrift(*chars, 1.0);
    EXPECT_LT(share, 0.2);
    EXPECT_LT(far, 0.12);
}

// A writer that shapes Devanagari draws a conjunct with one glyph of its
// own (क्ष, त्र) and its ToUnicode map gives that glyph the cluster's
// characters. Drawn by its characters, the cluster showed its letters apart
// with a visible virama, 14.7 pt wider than the page sets it at 24 pt, and
// the letters after it ran on as far. It is drawn with the PDF's glyph at
// the PDF's advance, the cluster's other characters drawing nothing, and
// reads as its characters; a letter the line also shows plain (क after क्ष)
// is drawn with its own glyph, in a run of its own. Shown by Tj or in an
// array alike; in an array that sets every glyph at an advance of its own
// (a writer that rounds each to its device's pixels), where the line is
// drawn in a face at those advances, the conjuncts were drawn from their
// parts as well, and the glyphs after them stood up to 8 pt off.
TEST(PDFSetAdvances, ConjunctsDrawnAsOneGlyphStandAndReadAsThePageHasThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::optional<SystemFace> lohit = readSystemFace(kLohitDevanagari);
    ASSERT_TRUE(lohit);
    const auto kssa = namedGlyph(lohit->program, "kadeva_viramadeva_ssadeva");
    const auto tra = namedGlyph(lohit->program, "tadeva_viramadeva_radeva");
    const auto ka = namedGlyph(lohit->program, "kadeva"), ta = namedGlyph(lohit->program, "tadeva");
    ASSERT_TRUE(kssa && tra && ka && ta) << "Lohit Devanagari names no conjuncts क्ष and त्र";
    const auto hex = [](uint16_t g) {
        char out[8];
        std::snprintf(out, sizeof out, "%04X", unsigned(g));
        return std::string(out);
    };
    struct Glyph {
        const NamedGlyph* glyph;
        const char* text;       // its ToUnicode text
        const char* character;  // the first character MuPDF reads it as
    };
    const Glyph gKssa{&*kssa, "\u0915\u094D\u0937", "&#x915;"}, gTra{&*tra, "\u0924\u094D\u0930", "&#x924;"},
        gKa{&*ka, "\u0915", "&#x915;"}, gTa{&*ta, "\u0924", "&#x924;"};
    const auto utf16 = [](std::string_view utf8) {
        std::string out;
        for (size_t i = 0; i < utf8.size();) {
            const base::Utf8Step step = base::utf8Step(utf8, i);
            i += step.length;
            char unit[8];
            std::snprintf(unit, sizeof unit, "%04X", unsigned(step.scalar));
            out += unit;
        }
        return out;
    };
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n4 beginbfchar\n";
    std::string widths = "/W [";
    for (const Glyph* g : {&gKssa, &gTra, &gKa, &gTa}) {
        cmap += "<" + hex(g->glyph->glyph) + "> <" + utf16(g->text) + ">\n";
        widths += std::to_string(g->glyph->glyph) + " [" + std::to_string(g->glyph->advance) + "] ";
    }
    cmap += "endbfchar\n";
    widths += "]";
    // A glyph shown and the move after it, as TJ writes it.
    struct Shown {
        const Glyph* glyph;
        int move;
    };
    struct Case {
        const char* name;
        bool array;
        int repeats;                             // how often each array shows its glyphs
        std::vector<std::vector<Shown>> arrays;  // the strings shown, each an array (or a string)
    };
    const Case cases[] = {
        {"by Tj", false, 1, {{{&gKssa, 0}, {&gKa, 0}, {&gTra, 0}, {&gTa, 0}}}},
        {"in an array", true, 1, {{{&gKssa, 0}, {&gKa, 0}, {&gTra, 0}, {&gTa, 0}}}},
        // Every glyph moved on by an advance of its own, one per glyph.
        {"at set advances", true, 6, {{{&gKssa, 22}, {&gKa, -14}, {&gTra, -15}, {&gTa, 13}}}},
    };
    const double size = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content, text;
        std::vector<double> starts;  // where the PDF sets each glyph, from the line's start at 72 pt
        std::vector<const char*> glyphCharacters;
        double pen = 0;
        for (size_t a = 0; a < c.arrays.size(); ++a) {
            std::string shown;
            const std::vector<Shown>& items = c.arrays[a];
            for (int n = 0; n < c.repeats; ++n)
                for (size_t k = 0; k < items.size(); ++k) {
                    starts.push_back(pen);
                    glyphCharacters.push_back(items[k].glyph->character);
                    text += items[k].glyph->text;
                    shown += hex(items[k].glyph->glyph->glyph);
                    pen += items[k].glyph->glyph->advance;
                    if (items[k].move != 0 && !(n + 1 == c.repeats && k + 1 == items.size())) {
                        shown += "> " + std::to_string(items[k].move) + " <";
                        pen -= items[k].move;
                    }
                }
            content += c.array ? "[<" + shown + ">] TJ " : "<" + shown + "> Tj ";
        }
        const std::string pdf = dejaVuPagePDF(lohit->program, cmap, "BT /F1 24 Tf 72 700 Td " + content + "ET", widths);
        testsupport::ScratchDir dir("conjuncts");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.path() / "source.pdf";
        ASSERT_TRUE(base::writeFileAtomically(source, pdf));

        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        std::string read;
        for (const Annotation& a : page->annots)
            if (a.text) read += *a.text;
        EXPECT_EQ(read, text);

        // The glyphs' characters lie where the source sets them: the first
        // character of each glyph, read back by MuPDF from the export.
        const auto chars = matchedChars(source, 1, dir, 0.99);
        ASSERT_TRUE(chars);
        std::vector<const Matched*> glyphStarts;
        for (const Matched& m : *chars)
            if (glyphStarts.size() < starts.size() && m.theirs.c == glyphCharacters[glyphStarts.size()])
                glyphStarts.push_back(&m);
        ASSERT_EQ(glyphStarts.size(), starts.size());
        for (size_t k = 0; k < starts.size(); ++k) {
            SCOPED_TRACE("glyph " + std::to_string(k));
            EXPECT_NEAR(glyphStarts[k]->theirs.x, 72 + starts[k] / 1000 * size, 0.05);
            EXPECT_NEAR(glyphStarts[k]->ours.x, glyphStarts[k]->theirs.x, 0.25);
        }
    }
}

// A conjunct drawn by one glyph is read as its characters through glyphs
// of no ink after the glyph's own. Those stood where the glyph's advance
// ends, where the next run of the line starts (a letter the line also shows
// plain: क after क्ष); the export's widths, rounded to thousandths, and its
// page scale put that run's first letter a hair before them, and a reader
// that orders characters by where they start cut the word ("क्ष क").
// Each of the cluster's characters stands inside it now, and every glyph
// stands where it did.
TEST(PDFSetAdvances, WordsWithConjunctsBeforeAnotherRunReadWhole) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::optional<SystemFace> lohit = readSystemFace(kLohitDevanagari);
    ASSERT_TRUE(lohit);
    const auto kssa = namedGlyph(lohit->program, "kadeva_viramadeva_ssadeva");
    const auto tra = namedGlyph(lohit->program, "tadeva_viramadeva_radeva");
    const auto ka = namedGlyph(lohit->program, "kadeva"), ta = namedGlyph(lohit->program, "tadeva");
    ASSERT_TRUE(kssa && tra && ka && ta) << "Lohit Devanagari names no conjuncts क्ष and त्र";
    const auto hex = [](uint16_t g) {
        char out[8];
        std::snprintf(out, sizeof out, "%04X", unsigned(g));
        return std::string(out);
    };
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n4 beginbfchar\n<" +
                             hex(kssa->glyph) + "> <0915094D0937>\n<" + hex(tra->glyph) + "> <0924094D0930>\n<" +
                             hex(ka->glyph) + "> <0915>\n<" + hex(ta->glyph) + "> <0924>\nendbfchar\n";
    std::string widths = "/W [";
    for (const NamedGlyph* g : {&*kssa, &*tra, &*ka, &*ta})
        widths += std::to_string(g->glyph) + " [" + std::to_string(g->advance) + "] ";
    widths += "]";
    const std::string word = "\u0915\u094D\u0937\u0915\u0924\u094D\u0930\u0924";  // क्षकत्रत
    const std::string shown = "<" + hex(kssa->glyph) + hex(ka->glyph) + hex(tra->glyph) + hex(ta->glyph) + ">";
    // One word a line, at sizes and starts whose roundings differ.
    const double sizes[] = {9, 10.5, 11, 12, 13.3, 17, 24};
    const struct {
        const char* name;
        std::string show;
    } cases[] = {{"by Tj", shown + " Tj"}, {"in an array", "[" + shown + "] TJ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content;
        std::vector<double> starts;  // where the PDF sets each glyph, in points
        double y = 760;
        for (size_t k = 0; k < std::size(sizes); ++k, y -= 40) {
            const double x = 72 + 13.37 * double(k);
            char at[96];
            std::snprintf(at, sizeof at, "BT /F1 %g Tf %.2f %.0f Td ", sizes[k], x, y);
            content += std::string(at) + c.show + " ET\n";
            double pen = x;
            for (const NamedGlyph* g : {&*kssa, &*ka, &*tra, &*ta}) {
                starts.push_back(pen);
                pen += g->advance / 1000.0 * sizes[k];
            }
        }
        const std::string pdf = dejaVuPagePDF(lohit->program, cmap, content, widths);
        testsupport::ScratchDir dir("conjunctruns");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.path() / "source.pdf";
        ASSERT_TRUE(base::writeFileAtomically(source, pdf));

        // The text the model reads is the page's.
        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        std::string read;
        for (const Annotation& a : page->annots)
            if (a.text) read += *a.text;
        std::string all;
        for (size_t k = 0; k < std::size(sizes); ++k) all += word;
        EXPECT_EQ(read, all);

        // The glyphs stand where the source sets them (MuPDF reads the export).
        const auto chars = matchedChars(source, 1, dir, 0.99);
        ASSERT_TRUE(chars);
        std::vector<const Matched*> glyphStarts;
        const char* firsts[] = {"&#x915;", "&#x915;", "&#x924;", "&#x924;"};
        for (const Matched& m : *chars)
            if (glyphStarts.size() < starts.size() && m.theirs.c == firsts[glyphStarts.size() % 4])
                glyphStarts.push_back(&m);
        ASSERT_EQ(glyphStarts.size(), starts.size());
        for (size_t k = 0; k < starts.size(); ++k) {
            SCOPED_TRACE("glyph " + std::to_string(k));
            EXPECT_NEAR(glyphStarts[k]->theirs.x, starts[k], 0.05);
            EXPECT_NEAR(glyphStarts[k]->ours.x, glyphStarts[k]->theirs.x, 0.25);
        }

        // pdftotext reads every line of the export as the word, whole.
        const auto text = testsupport::runOnPath("pdftotext", {"-enc", "UTF-8", (dir.path() / "ours.pdf").string(), "-"});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        std::vector<std::string> words;
        std::istringstream in(text.out);
        for (std::string w; in >> w;) words.push_back(w);
        EXPECT_EQ(words, std::vector<std::string>(std::size(sizes), word)) << text.out;
    }
}

// A writer that shapes Devanagari sets each vowel sign of no advance back
// over its consonant by a move of its own, which depends on the consonant:
// the sign e 246 thousandths back over ka, 88 over la, in one array. A
// copy of the face draws a mark moved back one way only, so the array was
// drawn with the sign where the consonant's advance ends, up to 11.8 pt
// right of where the page sets it at 48 pt (ink IoU 0.75 beside MuPDF's
// drawing, 0.90 now; the copies set marks back in steps of 8 thousandths).
// Its runs part where one sign is set back two ways, each with its
// consonant, and every sign stands over its consonant; the text reads as
// the page's. The array also shows a conjunct, so that its font draws
// clusters with glyphs of their own.
//
// So also where the letters around the signs are set at their widths, as
// most of such a page's are: the moves back over a consonant were read as
// the kerning of the pair, while the moves on after the sign, which differ
// with the consonant, were not, and the face drew each sign back and left
// the pen there: the letters after "केलेले" stood 4.9 pt early at 24 pt
// (ink IoU 0.56 beside MuPDF's drawing).
TEST(PDFSetAdvances, VowelSignsSetBackByMovesThatDifferStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::optional<SystemFace> lohit = readSystemFace(kLohitDevanagari);
    ASSERT_TRUE(lohit);
    const auto kssa = namedGlyph(lohit->program, "kadeva_viramadeva_ssadeva");
    const auto ka = namedGlyph(lohit->program, "kadeva"), la = namedGlyph(lohit->program, "ladeva");
    const auto e = namedGlyph(lohit->program, "esigndeva");
    ASSERT_TRUE(kssa && ka && la && e) << "Lohit Devanagari names no क्ष, क, ल or the sign e";
    const auto hex = [](uint16_t g) {
        char out[8];
        std::snprintf(out, sizeof out, "%04X", unsigned(g));
        return std::string(out);
    };
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n4 beginbfchar\n<" +
                             hex(kssa->glyph) + "> <0915094D0937>\n<" + hex(ka->glyph) + "> <0915>\n<" +
                             hex(la->glyph) + "> <0932>\n<" + hex(e->glyph) + "> <0947>\nendbfchar\n";
    std::string widths = "/W [";
    for (const NamedGlyph* g : {&*kssa, &*ka, &*la})
        widths += std::to_string(g->glyph) + " [" + std::to_string(g->advance) + "] ";
    widths += std::to_string(e->glyph) + " [0]]";
    const std::string K = hex(ka->glyph), L = hex(la->glyph), E = hex(e->glyph), KSSA = hex(kssa->glyph);
    const std::string kala = "\u0915\u0932\u0915\u0932\u0915\u0932\u0915\u0932";
    const struct {
        const char* what;
        std::string content, read;
    } cases[] = {
        {"signs set back among signs",
         "BT /F1 48 Tf 72 700 Td [<" + K + "> 246 <" + E + "> -246 <" + L + "> 88 <" + E + "> -88 <" + KSSA + L +
             "> 88 <" + E + "> -88 <" + K + "> 246 <" + E + "> -246] TJ ET",
         "\u0915\u0947\u0932\u0947\u0915\u094D\u0937\u0932\u0947\u0915\u0947"},
        {"signs set back among letters at their widths",
         "BT /F1 24 Tf 72 700 Td [<" + KSSA + K + L + K + L + K + L + K + L + K + "> 117 <" + E + "> -117 <" + L +
             "> 88 <" + E + "> -88 <" + L + "> 88 <" + E + "> -88 <" + K + L + K + L + K + L + K + L + "> ] TJ ET",
         "\u0915\u094D\u0937" + kala + "\u0915\u0947\u0932\u0947\u0932\u0947" + kala},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& content = c.content;
        // On an A4 page, which the PNG export draws at its sheet's corner at 144 dpi.
        testsupport::PDFFixtureBuilder b;
        const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
        const int64_t file = b.next(), toUnicode = b.next(), font = b.next();
        const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
        writeOneFontPage(b, catalog, pages, page, font, stream, "0 0 595 842");
        b.stream(stream, "", content);
        b.stream(file, " /Length1 " + std::to_string(lohit->program.size()), lohit->program);
        b.stream(toUnicode, "", cmap);
        b.object(font, dejaVuIdentityFont(ref(toUnicode), ref(file), widths));
        b.trailerEntries("/Root " + ref(catalog));
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const std::string pdf = b.bytes();

        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto imported = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(imported);
        std::string read;
        for (const Annotation& a : imported->annots)
            if (a.text) read += *a.text;
        EXPECT_EQ(read, c.read);

        testsupport::ScratchDir dir("set-back-signs");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.path() / "source.pdf", ours = dir.path() / "ours.png",
                       theirs = dir.path() / "mupdf.png";
        ASSERT_TRUE(base::writeFileAtomically(source, pdf));
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const auto drawn =
            testsupport::runOnPath("mutool", {"draw", "-q", "-r", "144", "-o", theirs.string(), source.string(), "1"});
        ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
        const auto a = testsupport::readPNGOverWhite(ours), m = testsupport::readPNGOverWhite(theirs);
        ASSERT_TRUE(a && m);
        // The ink (grey below 200) of the two pictures from their top-left corners.
        size_t both = 0, either = 0;
        for (int64_t y = 0; y < std::min(a->height, m->height); ++y)
            for (int64_t x = 0; x < std::min(a->width, m->width); ++x) {
                const uint8_t* p = &a->rgb[size_t((y * a->width + x) * 3)];
                const uint8_t* q = &m->rgb[size_t((y * m->width + x) * 3)];
                const bool inkP = p[0] + p[1] + p[2] < 600, inkQ = q[0] + q[1] + q[2] < 600;
                both += inkP && inkQ;
                either += inkP || inkQ;
            }
        ASSERT_GT(either, 2000u);
        EXPECT_GT(double(both) / double(either), 0.85) << both << " of " << either;
    }
}

}  // namespace

// A ligature of a letter twice over (ff, ffi) in a subset that has no glyph
// for the letter alone: its code's text is the letters, and the copy of the
// face draws the ligature for the letter that occurs once, the others as
// glyphs of no ink at a share of the advance each. At a twentieth of an em
// two like letters stood closer than readers take for two letters (pdftotext
// keeps one of two like letters less than a tenth of an em apart, as a
// drawing of fake bold), and the export of Andika's feature page read "f i"
// for ffi. Each word reads whole, as in the source.
TEST(PDFSetAdvances, LigaturesOfALetterTwiceOverReadAsTheirLetters) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    ORV_REQUIRE(fs::exists(serif), serif.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(serif);
    ASSERT_TRUE(dejaVu);
    // The map gives the ligatures their letters and no code the letter f.
    const struct {
        char32_t glyph;
        const char* text;
    } codes[] = {{U'\uFB00', "00660066"}, {U'\uFB03', "006600660069"},
                 {U'\uFB01', "00660069"}, {U'a', "0061"},
                 {U'c', "0063"},          {U'e', "0065"},
                 {U'o', "006F"},          {U'r', "0072"},
                 {U's', "0073"},          {U't', "0074"},
                 {U' ', "0020"}};
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(std::size(codes)) +
                       " beginbfchar\n";
    std::string widths = "/W [";
    std::set<uint16_t> used = {0};
    for (const auto& c : codes) {
        ASSERT_TRUE(dejaVu->glyphs.count(c.glyph)) << "DejaVu Serif lacks U+" << std::hex << unsigned(c.glyph);
        const uint16_t g = dejaVu->glyphs.at(c.glyph);
        used.insert(g);
        cmap += "<" + dejaVu->code(c.glyph) + "> <" + c.text + ">\n";
        const std::optional<int> w = thousandthsOf(dejaVu->program, g);
        ASSERT_TRUE(w);
        widths += " " + std::to_string(g) + " [" + std::to_string(*w) + "]";
    }
    cmap += "endbfchar\n";
    widths += " ]";
    // A subset as writers embed it: the glyphs shown, no cmap of its own.
    const std::span<const uint8_t> whole(reinterpret_cast<const uint8_t*>(dejaVu->program.data()),
                                         dejaVu->program.size());
    TrueTypeSubsetter::Tables tables;
    for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cvt ", "fpgm", "prep"})
        if (auto t = EmbeddedFontImport::tableData(whole, tag)) tables[tag] = std::move(*t);
    const auto subset = TrueTypeSubsetter::subset(tables, 0x00010000, used);
    ASSERT_TRUE(subset);
    const std::string program(subset->fontData.begin(), subset->fontData.end());
    // One line each: the page's row of ligatures, and words they start or stand in.
    const struct {
        std::u32string shown;
        const char* words;
    } cases[] = {
        {U"\uFB01 \uFB03", "fi ffi"},  // ffi: two like letters before the one that draws the glyph
        {U"\uFB03", "ffi"},            // the same at the start of a line
        {U"\uFB00", "ff"},             // ff: no letter occurs once
        {U"co\uFB00ee", "coffee"},     // ff between letters drawn plain
    };
    std::string content = "BT /F1 24 Tf 72 720 Td ";
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        content += dejaVu->shown(c.shown) + " Tj 0 -40 Td ";
        std::istringstream in(c.words);
        for (std::string w; in >> w;) expected.push_back(w);
    }
    content += "ET";
    testsupport::ScratchDir dir("ligatures");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.write("source.pdf", dejaVuPagePDF(program, cmap, content, widths));
    const fs::path ours = dir.path() / "ours.pdf";
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const auto wordsOf = [](const fs::path& pdf) {
        const auto read = testsupport::runOnPath("pdftotext", {"-enc", "UTF-8", pdf.string(), "-"});
        std::istringstream in(read.out);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        return words;
    };
    ASSERT_EQ(wordsOf(source), expected) << "pdftotext reads the source otherwise";
    EXPECT_EQ(wordsOf(ours), expected);
}

// The start of the page scripts below that embed a CFF program made here:
// `cff_of_bars` gives the bytes of a CFF table whose glyphs (`widths`,
// thousandths of an em) are bars, `bar(name, width)` giving each one's left
// and right edges and top, reached through `chars` (name -> character).
constexpr const char* kBarFaceScript = R"PY(
import io, sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont
path, out = sys.argv[1], sys.argv[2]
def cff_of_bars(family, widths, chars, bar):
    names = ['.notdef'] + sorted(widths)
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({ord(chars[n]): n for n in widths if n in chars})
    def glyph(n):
        w = widths.get(n, 500)
        pen = T2CharStringPen(w, None)
        if n not in ('space', '.notdef'):
            x0, x1, top = bar(n, w)
            pen.moveTo((x0, 0)); pen.lineTo((x1, 0)); pen.lineTo((x1, top)); pen.lineTo((x0, top)); pen.closePath()
        return pen.getCharString()
    fb.setupCFF(family, {"FullName": family}, {n: glyph(n) for n in names}, {})
    fb.setupHorizontalMetrics({n: (widths.get(n, 500), 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(); fb.setupPost()
    b = io.BytesIO(); fb.save(b)
    return TTFont(io.BytesIO(b.getvalue())).reader['CFF ']
# The objects of a page of `stream` shown in F1, F2, ..., simple Type 1 font
# dictionaries over codes 32 to 90 of one CFF subset `data` of `family`, the
# widths of each given by one string of `listed`.
def page_over_bars(family, data, stream, listed, box):
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAA+%s /FirstChar 32 /LastChar 90 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>"
    fonts = [font % (family.encode(), w.encode()) for w in listed]
    names = ' '.join('/F%d %d 0 R' % (k + 1, 5 if k == 0 else 7 + k) for k in range(len(listed)))
    return [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << %s >> >> /Contents 4 0 R >>" % (box[0], box[1], names.encode()),
            b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
            fonts[0],
            b"<< /Type /FontDescriptor /FontName /AAAAAA+%s /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 650 /StemV 80 /FontFile3 7 0 R >>" % family.encode(),
            b"<< /Subtype /Type1C /Length %d >>\nstream\n%s\nendstream" % (len(data), data)] + fonts[1:]
)PY";

// A layout program that shows a face's ligatures (fb, ff, fi, ffi) in a
// font dictionary of their own, beside the one that shows its letters, the
// two sharing one CFF subset: the ligatures' dictionary lists a width of 0
// for every code it never shows, the letters' codes among them, which its
// base encoding still names. Drawn by their letters, at those widths, the
// ligatures came out with no width at all, and the rest of the line closed
// up over them (a specimen's row of ligatures drawn 1 em short). Each
// ligature is drawn with its own glyph at its width; what follows it stands
// where the page sets it.
constexpr const char* kSharedLigatureFacePage = R"PY(
widths = {'space': 265, 'b': 544, 'd': 540, 'e': 500, 'f': 320, 'i': 261, 'n': 530,
          'f_b': 602, 'f_f': 589, 'f_i': 532, 'f_f_i': 797}
chars = {n: (' ' if n == 'space' else n) for n in widths if len(n) == 1 or n == 'space'}
data = cff_of_bars("Ligs", widths, chars, lambda n, w: (w * 0.1, w * 0.9, 650))
letters = ' '.join('%d' % widths.get({' ': 'space'}.get(chr(c), chr(c)), 0) for c in range(32, 127))
ligatures = ['f_b', 'f_f', 'f_i', 'f_f_i']
listed = ' '.join('%d' % (widths[ligatures[c - 10]] if c < 14 else 0) for c in range(10, 127))
cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /L def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n4 beginbfchar\n"
        "<0A> <00660062>\n<0B> <00660066>\n<0C> <00660069>\n<0D> <006600660069>\n"
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end").encode()
stream = b"BT /F1 20 Tf 1 0 0 1 36 60 Tm (dine ) Tj /F2 20 Tf (\\012\\013\\014\\015) Tj /F1 20 Tf ( bend) Tj ET"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAA+Ligs /FirstChar 32 /LastChar 126 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % letters.encode(),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Ligs /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 650 /StemV 80 /FontFile3 7 0 R >>",
        b"<< /Subtype /Type1C /Length %d >>\nstream\n%s\nendstream" % (len(data), data),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAA+Ligs /FirstChar 10 /LastChar 126 /Widths [%s] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [10 /f_b /f_f /f_i /f_f_i] >> /ToUnicode 9 0 R /FontDescriptor 6 0 R >>" % listed.encode(),
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(cmap), cmap)]
)PY";

TEST(PDFSetAdvances, LigaturesOfAFontThatListsItsLettersAtNoWidthKeepTheirWidths) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("pdftotext");
    testsupport::ScratchDir dir("sharedligatures");
    ASSERT_TRUE(dir.ok());
    std::string missing, why;
    const auto page = exportedSansPage(dir, "ligatures", std::string(kBarFaceScript) + kSharedLigatureFacePage, missing, why);
    ORV_REQUIRE(missing.empty(), missing);
    ASSERT_TRUE(page) << why;
    // Each ligature a bar of its own width, side by side.
    expectInkAsMuPDFDraws(page->ink, 300u, 0.9);
    // The words either side stand where the page sets them (readers place
    // a ligature's later letters inside its glyph, each its own way).
    const auto chars = matchedChars(page->source, 1, dir, 0.9);
    ASSERT_TRUE(chars);
    std::string read;
    for (const Matched& m : *chars) {
        if (m.theirs.word == chars->front().theirs.word + 1) continue;
        read += m.theirs.c;
        EXPECT_NEAR(m.ours.x, m.theirs.x, 0.3) << m.theirs.c << " at " << m.theirs.x;
    }
    EXPECT_EQ(read, "dinebend");
    // The letters each ligature draws as nothing take a share of its
    // advance, so that readers keep both f of ff and ffi.
    EXPECT_EQ(pdftotextWords(page->ours), (std::vector<std::string>{"dine", "fbfffiffi", "bend"}));
    EXPECT_EQ(pdftotextWords(page->source), pdftotextWords(page->ours));
}

// A specimen's swash ligature (s_t, its arc rising high over the s) shown by
// a code whose text is its letters, at the width of its letters, beside the
// letters shown plain. Drawn by its letters, it came out as plain s and t
// (the swash's ink lost at display sizes). A ligature whose glyph reaches
// far past its letters' is drawn with its own glyph; the plain letters
// beside it keep theirs, and both read as "st".
constexpr const char* kSwashLigaturePage = R"PY(
widths = {'space': 250, 's': 362, 't': 304, 's_t': 666}
chars = {'space': ' ', 's': 's', 't': 't'}
tops = {'s': 434, 't': 515, 's_t': 682}
data = cff_of_bars("Swash", widths, chars, lambda n, w: (w * 0.1, w * 0.9, tops[n]))
listed = ' '.join('%d' % (666 if c == 30 else widths.get({32: 'space', 115: 's', 116: 't'}.get(c, ''), 0)) for c in range(30, 117))
cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /S def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n4 beginbfchar\n"
        "<1E> <00730074>\n<20> <0020>\n<73> <0073>\n<74> <0074>\n"
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end").encode()
stream = b"BT /F1 60 Tf 1 0 0 1 30 30 Tm (\\036 st) Tj ET"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAA+Swash /FirstChar 30 /LastChar 116 /Widths [%s] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [30 /s_t] >> /ToUnicode 7 0 R /FontDescriptor 6 0 R >>" % listed.encode(),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Swash /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 650 /StemV 80 /FontFile3 8 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(cmap), cmap),
        b"<< /Subtype /Type1C /Length %d >>\nstream\n%s\nendstream" % (len(data), data)]
)PY";

TEST(PDFSetAdvances, ASwashLigatureIsDrawnWithItsOwnGlyph) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("pdftotext");
    testsupport::ScratchDir dir("swash");
    ASSERT_TRUE(dir.ok());
    std::string missing, why;
    const auto page = exportedSansPage(dir, "swash", std::string(kBarFaceScript) + kSwashLigaturePage, missing, why);
    ORV_REQUIRE(missing.empty(), missing);
    ASSERT_TRUE(page) << why;
    expectInkAsMuPDFDraws(page->ink, 300u, 0.9);
    EXPECT_EQ(pdftotextWords(page->ours), pdftotextWords(page->source));
    EXPECT_EQ(pdftotextWords(page->source), (std::vector<std::string>{"st", "st"}));
}

// A specimen's italic ffi shown by a code whose text is its letters, beside
// the letters shown plain, in a face whose f leans far over the letters
// either side of it (its ink reaching 0.2 em past its advance). Drawn by its
// letters, kerned to its width, the ligature came out as f, f and i crossing
// each other where the face's own glyph joins them. A ligature whose letters
// reach that far into each other is drawn with its own glyph; the plain
// letters beside it keep theirs, and both read as their letters.
constexpr const char* kLeaningLigaturePage = R"PY(
widths = {'space': 250, 'f': 305, 'i': 319, 'f_f_i': 851}
chars = {'space': ' ', 'f': 'f', 'i': 'i'}
bars = {'f': (-200, 500, 711), 'i': (30, 290, 687), 'f_f_i': (60, 790, 560)}
data = cff_of_bars("Leaning", widths, chars, lambda n, w: bars[n])
listed = ' '.join('%d' % (851 if c == 31 else widths.get({32: 'space', 102: 'f', 105: 'i'}.get(c, ''), 0)) for c in range(31, 106))
cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /S def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n4 beginbfchar\n"
        "<1F> <006600660069>\n<20> <0020>\n<66> <0066>\n<69> <0069>\n"
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end").encode()
stream = b"BT /F1 60 Tf 1 0 0 1 30 30 Tm (\\037 fi) Tj ET"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAA+Leaning /FirstChar 31 /LastChar 105 /Widths [%s] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [31 /f_f_i] >> /ToUnicode 7 0 R /FontDescriptor 6 0 R >>" % listed.encode(),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Leaning /Flags 96 /FontBBox [-200 -200 1000 800] /ItalicAngle -12 /Ascent 800 /Descent -200 /CapHeight 650 /StemV 80 /FontFile3 8 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(cmap), cmap),
        b"<< /Subtype /Type1C /Length %d >>\nstream\n%s\nendstream" % (len(data), data)]
)PY";

TEST(PDFSetAdvances, ALigatureOfLettersLeaningIntoEachOtherIsDrawnWithItsOwnGlyph) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("pdftotext");
    testsupport::ScratchDir dir("leaning");
    ASSERT_TRUE(dir.ok());
    std::string missing, why;
    const auto page = exportedSansPage(dir, "leaning", std::string(kBarFaceScript) + kLeaningLigaturePage, missing, why);
    ORV_REQUIRE(missing.empty(), missing);
    ASSERT_TRUE(page) << why;
    expectInkAsMuPDFDraws(page->ink, 300u, 0.9);
    EXPECT_EQ(pdftotextWords(page->source), (std::vector<std::string>{"ffi", "fi"}));
    EXPECT_EQ(pdftotextWords(page->ours), pdftotextWords(page->source));
}

// A specimen sets its display letters one by one, each where the page puts
// it, some in a font dictionary of their own over the same CFF subset that
// lists a width of 0 for the space it never shows. The space the line
// draws between such a letter and the one before it, in the letter's face,
// had no width to size to the gap: the letter came out against the one
// before, 16 points early at 110 points. The space is drawn in the face of
// the letter before, sized to the gap; the letters stand where the page
// sets them, and after them the rest of the line.
constexpr const char* kSpacelessFacePage = R"PY(
widths = {'space': 265, 'A': 700, 'B': 650, 'C': 680}
chars = {'space': ' ', 'A': 'A', 'B': 'B', 'C': 'C'}
data = cff_of_bars("Spaceless", widths, chars, lambda n, w: (w * 0.1, w * 0.9, 650))
def listed(zero_space):
    return ' '.join('%d' % (0 if (c == 32 and zero_space) else widths.get({32: 'space'}.get(c, chr(c)), 0)) for c in range(32, 91))
stream = (b"BT /F1 60 Tf 1 0 0 1 20 30 Tm (A) Tj /F2 60 Tf 1 0 0 1 80 30 Tm (B) Tj "
          b"/F1 60 Tf 1 0 0 1 140 30 Tm (C) Tj /F2 60 Tf 1 0 0 1 200 30 Tm (A) Tj ET")
objs = page_over_bars("Spaceless", data, stream, [listed(False), listed(True)], (300, 100))
)PY";

TEST(PDFSetAdvances, LettersAfterASpaceInAFaceWithoutOneStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    testsupport::ScratchDir dir("spaceless");
    ASSERT_TRUE(dir.ok());
    std::string missing;
    const std::optional<fs::path> page =
        writtenSansPage(dir, "spaceless", std::string(kBarFaceScript) + kSpacelessFacePage + kObjectsWriter, missing);
    ORV_REQUIRE(page.has_value(), missing);
    const auto chars = matchedChars(*page, 1, dir, 0.99);
    ASSERT_TRUE(chars);
    ASSERT_EQ(chars->size(), 4u);
    for (const Matched& m : *chars) EXPECT_NEAR(m.ours.x, m.theirs.x, 0.5) << m.theirs.c << " at " << m.theirs.x;
}

// The same specimen tracks its display letters apart by character spacing,
// which the face draws as the pairs' kerning, and sets a letter of another
// face a little after the one before: the run after the gap draws its first
// letter in a copy of its face moved on by the gap, and that copy lost the
// pairs the face is kerned in, so the letter after it came out as far early
// as the spacing (16 points at 110). The copy is kerned as its glyph is.
constexpr const char* kMovedCopyKernPage = R"PY(
widths = {'space': 265, 'A': 700, 'B': 650, 'C': 680}
chars = {'space': ' ', 'A': 'A', 'B': 'B', 'C': 'C'}
data = cff_of_bars("Tracked", widths, chars, lambda n, w: (w * 0.1, w * 0.9, 650))
# The letters' dictionary and the tracked one, which lists no width for the A it never shows.
def listed(without):
    return ' '.join('%d' % (0 if chr(c) in without else widths.get({32: 'space'}.get(c, chr(c)), 0)) for c in range(32, 91))
stream = (b"BT /F2 60 Tf 9 Tc 1 0 0 1 20 100 Tm (BC) Tj "
          b"/F1 60 Tf 0 Tc 1 0 0 1 20 30 Tm (A) Tj /F2 60 Tf 9 Tc 1 0 0 1 65 30 Tm (BC) Tj ET")
objs = page_over_bars("Tracked", data, stream, [listed(''), listed('A')], (300, 160))
)PY";

TEST(PDFSetAdvances, ATrackedLetterAfterAGapBetweenFacesStandsWhereThePageSetsIt) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    testsupport::ScratchDir dir("movedcopykern");
    ASSERT_TRUE(dir.ok());
    std::string missing, why;
    const auto page = exportedSansPage(dir, "moved", std::string(kBarFaceScript) + kMovedCopyKernPage, missing, why);
    ORV_REQUIRE(missing.empty(), missing);
    ASSERT_TRUE(page) << why;
    expectInkAsMuPDFDraws(page->ink, 300u, 0.95);
}

// A specimen sets three letters of one CFF subset in three font
// dictionaries, each listing a width of 0 for what it never shows, each a
// tracked gap (0.13 em) after the one before, none of which a space takes
// up ("&", "?" and a letter). The second was drawn in a copy of its face
// moved on by its gap; the third, standing a gap after that copy, kept its
// face and came out as far early as the gap (16 points at 110: the "Y"
// after a pilcrow, "£?" after an ampersand). Each stands where the page
// sets it.
constexpr const char* kGapAfterMovedCopyPage = R"PY(
widths = {'space': 265, 'A': 700, 'B': 650, 'ampersand': 720, 'question': 420}
chars = {'space': ' ', 'A': 'A', 'B': 'B', 'ampersand': '&', 'question': '?'}
data = cff_of_bars("Chain", widths, chars, lambda n, w: (w * 0.1, w * 0.9, 650))
def listed(shown):
    return ' '.join('%d' % (widths[{32: 'space', 38: 'ampersand', 63: 'question'}.get(c, chr(c))] if chr(c) in shown else 0) for c in range(32, 91))
stream = (b"BT /F1 60 Tf 1 0 0 1 20 30 Tm (A&) Tj /F2 60 Tf 1 0 0 1 113 30 Tm (?) Tj "
          b"/F3 60 Tf 1 0 0 1 146.2 30 Tm (B) Tj ET")
objs = page_over_bars("Chain", data, stream, [listed('A&'), listed('?'), listed('B')], (240, 100))
)PY";

TEST(PDFSetAdvances, ALetterAGapAfterAMovedLetterOfAnotherFaceStandsWhereThePageSetsIt) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    testsupport::ScratchDir dir("gapaftermoved");
    ASSERT_TRUE(dir.ok());
    std::string missing, why;
    const auto page = exportedSansPage(dir, "chain", std::string(kBarFaceScript) + kGapAfterMovedCopyPage, missing, why);
    ORV_REQUIRE(missing.empty(), missing);
    ASSERT_TRUE(page) << why;
    expectInkAsMuPDFDraws(page->ink, 300u, 0.95);
}

// Titles tracked by character spacing in an embedded CFF face, made here:
// strings of four letters and more, some two on a baseline, one after a
// letter of another font dictionary over the face, and one followed on its
// baseline by a word at no spacing. The page's pair kerning draws the
// spacing of a string of two or three letters; no page pair does so of a
// longer one (the pairs of one spacing along are no kerning), and no copy of
// the face was spaced for strings: each title came out at the face's
// advances, 6 points closer at each letter at 40 points, and the text after
// it over its last letters.
constexpr const char* kTrackedTitlesPage = R"PY(
widths = {'space': 265, 'A': 700, 'B': 650, 'C': 680}
chars = {'space': ' ', 'A': 'A', 'B': 'B', 'C': 'C'}
data = cff_of_bars("Tracked", widths, chars, lambda n, w: (w * 0.1, w * 0.9, 650))
def listed(without):
    return ' '.join('%d' % (0 if chr(c) in without else widths.get({32: 'space'}.get(c, chr(c)), 0)) for c in range(32, 91))
stream = (b"BT /F2 40 Tf 6 Tc 1 0 0 1 20 250 Tm (BCBC) Tj 1 0 0 1 250 250 Tm (CBCB) Tj "
          b"1 0 0 1 20 170 Tm (BCCBC) Tj /F1 40 Tf 0 Tc (AB) Tj "
          b"/F1 40 Tf 0 Tc 1 0 0 1 20 90 Tm (A) Tj /F2 40 Tf 6 Tc 1 0 0 1 60 90 Tm (BCBB) Tj "
          b"1 0 0 1 20 20 Tm (CCBC) Tj ET")
objs = page_over_bars("Tracked", data, stream, [listed(''), listed('A')], (500, 300))
)PY";

TEST(PDFSetAdvances, TitlesTrackedInAnEmbeddedCFFFaceKeepTheirSpacing) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    testsupport::ScratchDir dir("trackedtitles");
    ASSERT_TRUE(dir.ok());
    std::string missing, why;
    const auto page = exportedSansPage(dir, "titles", std::string(kBarFaceScript) + kTrackedTitlesPage, missing, why);
    ORV_REQUIRE(missing.empty(), missing);
    ASSERT_TRUE(page) << why;
    expectInkAsMuPDFDraws(page->ink, 300u, 0.95);
}

// A listing's line numbers, tracked by character spacing in a font
// dictionary of their own, each followed by its line in another a little
// over a fifth of an em after the number's last letter as the page sets it,
// the spacing after that letter counted in. Drawn at the face's advances,
// the numbers came out closed up. The copy of the face spaced for them draws
// the spacing after the last letter too; judged from where the copy ends,
// the gap would fall short of a word space, and a number and its line read
// as one word.
constexpr const char* kNumberedLinesPage = R"PY(
widths = {'space': 265, 'A': 700, 'B': 650, 'C': 680}
chars = {'space': ' ', 'A': 'A', 'B': 'B', 'C': 'C'}
data = cff_of_bars("Listing", widths, chars, lambda n, w: (w * 0.1, w * 0.9, 650))
def listed(shown):
    return ' '.join('%d' % (widths.get({32: 'space'}.get(c, chr(c)), 0) if chr(c) in shown else 0) for c in range(32, 91))
lines = []
for k, number in enumerate(["BCBC", "CBCB", "BBCC", "CCBB"]):
    y = 160 - 14 * k
    # The number's four letters at 7 points, 0.28 apart, then the line at 9
    # points 1.7 after where the spacing after its last letter ends.
    pen = 20 + sum(widths[c] for c in number) * 0.007 + 4 * 0.28
    lines.append(b"/F1 7 Tf 0.28 Tc 1 0 0 1 20 %d Tm (%s) Tj /F2 9 Tf 0 Tc 1 0 0 1 %.2f %d Tm (ABCA) Tj" %
                 (y, number.encode(), pen + 1.7, y))
stream = b"BT " + b" ".join(lines) + b" ET"
objs = page_over_bars("Listing", data, stream, [listed(' BC'), listed(' ABC')], (200, 180))
)PY";

TEST(PDFSetAdvances, TrackedLineNumbersAndTheirLinesReadAsTheSourceReads) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    testsupport::ScratchDir dir("numberedlines");
    ASSERT_TRUE(dir.ok());
    std::string missing, why;
    const auto page =
        exportedSansPage(dir, "numbered", std::string(kBarFaceScript) + kNumberedLinesPage, missing, why);
    ORV_REQUIRE(missing.empty(), missing);
    ASSERT_TRUE(page) << why;
    const std::vector<std::string> theirs = pdftotextWords(page->source);
    EXPECT_EQ(theirs.size(), 8u);
    EXPECT_EQ(pdftotextWords(page->ours), theirs);
    expectInkAsMuPDFDraws(page->ink, 100u, 0.9);
}

// Chinese and Japanese text whose writer sets a full-width punctuation mark
// at half its width (Word compresses a closing quote or comma before the
// next mark so), moving the text after it back by half an em in the array,
// or moves it on by as much: made here, in a subset of Liberation Sans
// whose glyphs stand for ideographs and marks, all a full em wide as the
// page sets them. No space can take such a move up, and the text after it
// was drawn after the mark's full advance, 6 pt off at 12 pt up to the
// line's end (a Chinese manual printed by Word: 11 of its 12 pages). A
// writer that justifies such text (XeTeX) sets a comma narrower by a
// quarter or a fifth of an em: the text after it was drawn after the comma's
// full advance too (2.4 to 3.6 pt at 12 pt, more with every comma of a line).
// One that spreads a line's justification over it (Word) moves every second
// glyph or so by a hundredth of an em: at the face's advances the line's
// end came out the sum of those moves off (1.6 pt here, 2.5 pt on a page).
constexpr const char* kUnspacedMovesPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
# code: (character, glyph drawn for it)
chars = {1: (0x56FE, 'A'), 2: (0x5E94, 'B'), 3: (0x5177, 'C'), 4: (0x201D, 'D'), 5: (0xFF0C, 'E'),
         6: (0x5373, 'F'), 7: (0x53EA, 'G'), 8: (0x3001, 'H'), 9: (0x300C, 'I')}
lines = ["[(\\001\\002\\003\\004)500(\\005\\006\\007)] TJ", "[(\\001\\002)-500(\\003\\006\\007)] TJ",
         "[(\\006\\010)500(\\011\\001\\002)] TJ", "[(\\001\\002\\003)(\\006\\007)] TJ",
         "[(\\001\\005)250(\\006\\007\\002)] TJ", "[(\\001\\005)200(\\006\\007\\002)] TJ",
         "[" + "12".join(["(\\001\\002)", "(\\003\\006)", "(\\007\\001)", "(\\002\\003)"] * 3) + "] TJ"]
cut = subset.Subsetter(subset.Options())
cut.populate(text='ABCDEFGHI')
program = TTFont(path); cut.subset(program)
upem = program['head'].unitsPerEm
names = program.getReverseGlyphMap()
for t in program['cmap'].tables:
    if t.isUnicode():
        for u, g in chars.values(): t.cmap[u] = program['cmap'].getBestCmap()[ord(g)]
for u, g in chars.values():
    glyph = program['cmap'].getBestCmap()[ord(g)]
    program['hmtx'][glyph] = (upem, program['hmtx'][glyph][1])
b = io.BytesIO(); program.save(b); data = b.getvalue()
content = ["BT", "/F1 12 Tf"]
y = 760
for line in lines:
    content.append("1 0 0 1 72 %d Tm %s" % (y, line))
    y -= 24
content.append("ET")
stream = '\n'.join(content).encode()
widths = ' '.join('1000' for c in chars)
differences = ' '.join('/uni%04X' % chars[c][0] for c in sorted(chars))
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+Sans /FirstChar 1 /LastChar 9 /Widths [%s] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [1 %s] >> /FontDescriptor 6 0 R >>" % (widths.encode(), differences.encode()),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Sans /Flags 32 /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /FontFile2 7 0 R >>",
        b"<< /Length %d /Length1 %d >>\nstream\n%s\nendstream" % (len(data), len(data), data)]
)PY";

TEST(PDFSetAdvances, TextSetWithoutSpacesAfterAMoveStandsWhereThePageSetsIt) {
    ORV_REQUIRE_PROGRAM("mutool");
    testsupport::ScratchDir dir("unspacedmoves");
    ASSERT_TRUE(dir.ok());
    std::string missing;
    const std::optional<fs::path> made =
        writtenSansPage(dir, "moves", std::string(kUnspacedMovesPage) + kObjectsWriter, missing);
    ORV_REQUIRE(made.has_value(), missing);
    const fs::path source = *made;
    const auto chars = matchedChars(source, 1, dir, 0.99);
    ASSERT_TRUE(chars);
    // Each line's characters, from the top, where the page sets them: a
    // full em (12 pt) apart, but for the moves in the array.
    std::vector<std::vector<double>> lines = {{72, 84, 96, 108, 114, 126, 138},
                                              {72, 84, 102, 114, 126},
                                              {72, 84, 90, 102, 114},
                                              {72, 84, 96, 108, 120},
                                              {72, 84, 93, 105, 117},
                                              {72, 84, 93.6, 105.6, 117.6},
                                              {}};
    for (int j = 0; j < 24; ++j) lines.back().push_back(72 + 12 * j - 0.144 * (j / 2));
    std::map<double, std::vector<const Matched*>> byLine;  // by baseline, from the top
    for (const Matched& c : *chars) byLine[std::round(c.theirs.y)].push_back(&c);
    ASSERT_EQ(byLine.size(), lines.size());
    size_t k = 0;
    for (const auto& [y, line] : byLine) {
        SCOPED_TRACE("line " + std::to_string(k + 1));
        ASSERT_EQ(line.size(), lines[k].size());
        for (size_t j = 0; j < line.size(); ++j) {
            EXPECT_NEAR(line[j]->theirs.x, lines[k][j], 0.1) << "the source as made, character " << j;
            EXPECT_NEAR(line[j]->ours.x, line[j]->theirs.x, 0.3) << "character " << j << " " << line[j]->theirs.c;
        }
        ++k;
    }
}

// A TeX paper through Distiller lists its typewriter and sans fonts by name
// and widths alone, not embedded and not flagged fixed-pitch; no installed
// face stands in for them, so they are drawn in a slot's system face. Drawn
// at that face's own advances, a line of typewriter code came out a fifth
// narrower than the page sets it (the next run overlapping nothing, the
// line's end 12 pt short), a font flagged fixed-pitch of narrower columns
// than the mono face wider. Each line here is one word shown by Tj; every
// letter of it lies where the page's widths put it.
TEST(PDFSetAdvances, TextInAFontDrawnInASlotFaceSpansTheWidthsThePageLists) {
    ORV_REQUIRE_PROGRAM("mutool");
    const struct {
        const char* name;
        int flags;
        int width;  // of every code, thousandths of the size
        const char* text;
    } fonts[] = {
        {"Cmtt10", 32, 525, "\\\\begin{equation}illi"},  // in the sans slot, narrower
        {"Cmss8", 32, 380, "Mammoth=Women"},             // in the sans slot, wider
        {"Cmtt9", 33, 480, "mmm_{x}_and_lil"},           // in the mono slot, wider
    };
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    std::string resources, contents = "BT\n";
    for (size_t k = 0; k < std::size(fonts); ++k) {
        const int64_t font = b.next(), descriptor = b.next();
        std::string w = "[";
        for (int c = 32; c <= 126; ++c) w += " " + std::to_string(c == 32 ? 0 : fonts[k].width);
        w += " ]";
        b.object(descriptor, std::string("<< /Type /FontDescriptor /FontName /") + fonts[k].name + " /Flags " +
                                 std::to_string(fonts[k].flags) +
                                 " /FontBBox [-6 -233 625 698] /ItalicAngle 0 /Ascent 623 /Descent -238 "
                                 "/CapHeight 609 /StemV 74 >>");
        b.object(font, std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + fonts[k].name +
                           " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths " + w +
                           " /FontDescriptor " + ref(descriptor) + " >>");
        resources += " /F" + std::to_string(k + 1) + " " + ref(font);
        contents += "/F" + std::to_string(k + 1) + " 12 Tf 1 0 0 1 72 " + std::to_string(700 - 40 * int(k)) + " Tm (" +
                    fonts[k].text + ") Tj\n";
    }
    contents += "ET\n";
    b.object(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    b.object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [" + kA4MediaBox + "] /Resources << /Font <<" +
                       resources + " >> >> /Contents " + ref(stream) + " >>");
    b.stream(stream, "", contents);
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    testsupport::ScratchDir dir("slotfaces");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.write("slots.pdf", b.bytes());
    const auto chars = matchedChars(source, 1, dir, 0.99);
    ASSERT_TRUE(chars);
    std::map<double, std::vector<const Matched*>> byLine;  // by baseline, from the top
    for (const Matched& c : *chars) byLine[std::round(c.theirs.y)].push_back(&c);
    ASSERT_EQ(byLine.size(), std::size(fonts));
    size_t k = 0;
    for (const auto& [y, line] : byLine) {
        SCOPED_TRACE(fonts[k].name);
        const double pitch = fonts[k].width * 12.0 / 1000;
        for (size_t j = 0; j < line.size(); ++j) {
            EXPECT_NEAR(line[j]->theirs.x, 72 + pitch * double(j), 0.1) << "the source as made, character " << j;
            EXPECT_NEAR(line[j]->ours.x, line[j]->theirs.x, 0.3) << "character " << j << " " << line[j]->theirs.c;
        }
        ++k;
    }
}

namespace {

// The advance of each printable ASCII character in the sans slot's system
// face, in thousandths of an em rounded as a writer lists widths; nothing
// when the font layer gives no TrueType face for the slot.
std::optional<std::map<int, int>> sansSlotWidths() {
    const uint32_t size = qvFontGetData(0, false, false, 0, nullptr, 0);
    if (size == QV_FONT_DATA_ERROR || size <= 4) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    if (qvFontGetData(0, false, false, 0, bytes.data(), int32_t(size)) != size) return std::nullopt;
    const auto face = EmbeddedFontImport::extractFont(std::span<const uint8_t>(bytes), std::nullopt, std::nullopt);
    if (!face) return std::nullopt;
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(face->data);
    const auto advances = EmbeddedFontImport::glyphAdvanceUnits(*face);
    if (!glyphs || !advances) return std::nullopt;
    std::map<int, int> out;
    for (int c = 32; c <= 126; ++c) {
        const auto g = glyphs->find(char32_t(c));
        if (g == glyphs->end() || g->second >= advances->advances.size()) return std::nullopt;
        out[c] = int(std::lround(1000.0 * advances->advances[g->second] / advances->unitsPerEm));
    }
    return out;
}

// A form lists a font it does not embed by name and widths, shown at many
// sizes. Drawn in a copy of the slot's system face at the widths listed,
// it was copied once per size, though the copy does not depend on the
// size; and it was copied where the widths listed are the face's own
// advances (an office writer listing the metrics of the face it set the
// form in), where the copy draws nothing the face does not. One copy
// serves every size; a font at the face's own widths gets none, even where
// it lists another width for a character it does not show. Every letter
// still lies where the page's widths put it.
TEST(PDFSetAdvances, AFontDrawnInASlotFaceAtManySizesIsCopiedOnceAndOnlyAtOtherWidths) {
    ORV_REQUIRE_PROGRAM("mutool");
    const auto own = sansSlotWidths();
    ORV_REQUIRE(own.has_value(), "the font layer gives no TrueType face for the sans slot");
    std::map<int, int> typewriter, listed = *own;
    for (int c = 32; c <= 126; ++c) typewriter[c] = 525;
    listed['~'] += 90;  // not shown
    const struct {
        const char* name;
        const std::map<int, int>* widths;
        std::vector<std::pair<int, const char*>> lines;  // size and text
    } fonts[] = {
        {"Cmtt10", &typewriter, {{8, "illiterate"}, {10, "Mammoth"}, {12, "begin_end"}, {14, "WiMix"}}},
        {"Cmss10", &listed, {{9, "Willow"}, {11, "minimal"}}},
    };
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    std::string resources, contents = "BT\n";
    int y = 760;
    for (size_t k = 0; k < std::size(fonts); ++k) {
        const int64_t font = b.next(), descriptor = b.next();
        std::string w = "[";
        for (const auto& [c, width] : *fonts[k].widths) w += " " + std::to_string(width);
        w += " ]";
        b.object(descriptor, std::string("<< /Type /FontDescriptor /FontName /") + fonts[k].name +
                                 " /Flags 32 /FontBBox [-6 -233 625 698] /ItalicAngle 0 /Ascent 623 /Descent -238 "
                                 "/CapHeight 609 /StemV 74 >>");
        b.object(font, std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + fonts[k].name +
                           " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths " + w +
                           " /FontDescriptor " + ref(descriptor) + " >>");
        resources += " /F" + std::to_string(k + 1) + " " + ref(font);
        for (const auto& [size, text] : fonts[k].lines) {
            contents += "/F" + std::to_string(k + 1) + " " + std::to_string(size) + " Tf 1 0 0 1 72 " +
                        std::to_string(y) + " Tm (" + text + ") Tj\n";
            y -= 40;
        }
    }
    contents += "ET\n";
    b.object(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    b.object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [" + kA4MediaBox + "] /Resources << /Font <<" +
                       resources + " >> >> /Contents " + ref(stream) + " >>");
    b.stream(stream, "", contents);
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);

    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(b.bytes()));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 1u);
    const PDFObj pageResources = doc->doc().resolve(doc->pages()[0].get("Resources"));
    ASSERT_TRUE(pageResources.dictionary());
    const auto tables = std::make_shared<const PDFFontTables>(loadPDFFont(doc->doc(), *pageResources.dictionary()));
    const auto faces = withPDFTextFaces(tables, doc->doc().pageContents(doc->pages()[0]));
    ASSERT_TRUE(faces);
    EXPECT_FALSE(faces->fontSetAdvanceFaces.count("F2")) << "a copy at the face's own widths";
    ASSERT_TRUE(faces->fontSetAdvanceFaces.count("F1"));
    const std::vector<PDFSetAdvanceFace>& copies = faces->fontSetAdvanceFaces.at("F1");
    std::set<const EmbeddedFontImport::Extracted*> distinct;
    std::set<double> sizes;
    for (const PDFSetAdvanceFace& f : copies) {
        EXPECT_EQ(f.spacing, 0);
        EXPECT_EQ(f.narrowed, 0);
        distinct.insert(f.face.get());
        sizes.insert(f.size);
    }
    EXPECT_EQ(sizes, (std::set<double>{8, 10, 12, 14}));
    EXPECT_EQ(distinct.size(), 1u) << "copies of the face at the widths listed, for " << copies.size() << " sizes";
    // The one copy draws the letters of every size, each at 525.
    ASSERT_FALSE(copies.empty());
    ASSERT_TRUE(copies.front().face);
    const auto copyGlyphs = EmbeddedFontImport::unicodeGlyphs(copies.front().face->data);
    const auto copyAdvances = EmbeddedFontImport::glyphAdvanceUnits(*copies.front().face);
    ASSERT_TRUE(copyGlyphs && copyAdvances);
    for (const auto& [size, text] : fonts[0].lines)
        for (const char* c = text; *c; ++c) {
            SCOPED_TRACE(std::string(1, *c));
            const auto g = copyGlyphs->find(char32_t(*c));
            ASSERT_NE(g, copyGlyphs->end());
            ASSERT_LT(g->second, copyAdvances->advances.size());
            EXPECT_NEAR(1000.0 * copyAdvances->advances[g->second] / copyAdvances->unitsPerEm, 525, 0.5);
        }

    testsupport::ScratchDir dir("slotcopies");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.write("slots.pdf", b.bytes());
    const auto chars = matchedChars(source, 1, dir, 0.99);
    ASSERT_TRUE(chars);
    std::map<double, std::vector<const Matched*>> byLine;  // by baseline, from the top
    for (const Matched& c : *chars) byLine[std::round(c.theirs.y)].push_back(&c);
    std::vector<std::tuple<std::string, int, const std::map<int, int>*>> lines;
    for (const auto& f : fonts)
        for (const auto& [size, text] : f.lines) lines.emplace_back(text, size, f.widths);
    ASSERT_EQ(byLine.size(), lines.size());
    size_t k = 0;
    for (const auto& [baseline, line] : byLine) {
        const auto& [text, size, widths] = lines[k++];
        SCOPED_TRACE(text);
        ASSERT_EQ(line.size(), text.size());
        double x = 72;
        for (size_t j = 0; j < line.size(); ++j) {
            EXPECT_NEAR(line[j]->theirs.x, x, 0.1) << "the source as made, character " << j;
            EXPECT_NEAR(line[j]->ours.x, line[j]->theirs.x, 0.3) << "character " << j << " " << line[j]->theirs.c;
            x += widths->at(text[j]) * size / 1000.0;
        }
    }
}

}  // namespace

// A title an office writer spaces its letters in, made here: every glyph
// moved back by about 31 thousandths, each move a little off the spacing.
// The copy of the face for the spacing is cut down to the title's glyphs
// and carries none of the kerning the page's moves give the face, so the
// moves count against the spacing alone: taken for kerning the copy drew,
// they left the word after the space 8 points right of where the page sets it.
constexpr const char* kSpacedTitlePage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
line = "Shimenkan Fonts"
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def width(c): return round(full['hmtx'][cmap[ord(c)]][0] * 1000 / upem)
used = ''.join(sorted(set(line)))
cut = subset.Subsetter(subset.Options())
cut.populate(text=used)
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
moves = [32, 31, 31, 33, 31, 31, 31, 31, 31, 30, 32, 34, 31, 27]
tj = '[' + ''.join('(%s)%d' % (c, m) for c, m in zip(line, moves)) + '(%s)] TJ' % line[-1]
content = ["BT", "/F1 32 Tf 1 0 0 1 180 600 Tm " + tj, "ET"]
mediabox = "0 0 595 842"
)PY";

// A title's two characters in a face of their own, the second moved closer
// by the one move of the font's only array (an office writer's kerning of
// two CJK characters). Too few moves for a spacing, they had no kerning
// either, and the second character stood a point right of its place.
constexpr const char* kTwoGlyphTitlePage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def width(c): return round(full['hmtx'][cmap[ord(c)]][0] * 1000 / upem)
used = "HW"
cut = subset.Subsetter(subset.Options())
cut.populate(text=used)
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
content = ["BT", "/F1 32 Tf 1 0 0 1 180 600 Tm [(H)31(W)] TJ", "ET"]
mediabox = "0 0 595 842"
)PY";

// Each title's characters stand where the page sets them, as MuPDF reads them.
TEST(PDFSetAdvances, TitlesOfSpacedAndKernedCharactersStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    const struct {
        const char* name;
        const char* script;
        size_t characters;
    } cases[] = {
        {"spaced", kSpacedTitlePage, 14},
        {"title", kTwoGlyphTitlePage, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir(std::string("title-") + c.name);
        ASSERT_TRUE(dir.ok());
        std::string missing;
        const std::optional<fs::path> page = sansPage(dir, c.name, c.script, missing);
        ORV_REQUIRE(page.has_value(), missing);
        const auto chars = matchedChars(*page, 1, dir, 0.99);
        ASSERT_TRUE(chars);
        ASSERT_EQ(chars->size(), c.characters);
        for (const Matched& m : *chars) EXPECT_NEAR(m.ours.x, m.theirs.x, 0.3) << m.theirs.c;
    }
}

// A printer driver sets a contents page through a device a fifth of a per
// cent narrower across than up: every line's matrix is 0.9981 wide, and its
// dot leaders are arrays of dots, each moved on by 2.536 thousandths (a
// step of 280.5 thousandths, 280 once the matrix narrows it). Made here:
// four such lines in an embedded face of PostScript outlines, each a title,
// fifty dots, sixty more and the page number. The copy of the face spaced
// for the dots moved each on by 281 thousandths, so the page numbers stood
// 1.3 points right of their places. The copy takes in the matrix's share.
constexpr const char* kNarrowedLeadersPage = R"PY(
# A face of PostScript outlines, each glyph a bar: the dot narrow and low,
# the letters and digits as wide as their widths.
widths = {'period': 278, 'C': 722, 'o': 556, 'n': 556, 't': 278, 'e': 556, 's': 500, 'three': 556, 'five': 556, 'space': 278, 'N': 722, 'T': 611, 'S': 667}
chars = {'period': '.', 'C': 'C', 'o': 'o', 'n': 'n', 't': 't', 'e': 'e', 's': 's', 'three': '3', 'five': '5', 'space': ' ', 'N': 'N', 'T': 'T', 'S': 'S'}
data = cff_of_bars("Leaders", widths, chars, lambda n, w: (w * 0.25, w * 0.75, 100 if n == 'period' else 700))
move = -2.536
def dots(n): return ('%g' % move).join(['(.)'] * n)
content = ["BT /F1 12 Tf"]
y = 170
for title, page in (("Contents", "3"), ("Notes", "5"), ("Tests", "3"), ("Sets", "5")):
    content.append("0.9981 0 0 1 36 %d Tm (%s) Tj" % (y, title))
    content.append("60 0 Td [%s] TJ" % dots(50))
    content.append("%.3f 0 Td [%s-112.745(%s)] TJ" % (50 * (278 - move) * 12 / 1000, dots(60), page))
    y -= 16
content.append("ET")
stream = '\n'.join(content).encode()
w = ' '.join('%d' % widths[n] if (n := next((k for k, v in chars.items() if ord(v) == c), None)) else '0' for c in range(32, 127))
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 200] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAA+Leaders /FirstChar 32 /LastChar 126 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % w.encode(),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Leaders /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",
        b"<< /Subtype /Type1C /Length %d >>\nstream\n%s\nendstream" % (len(data), data)]
)PY";

TEST(PDFSetAdvances, DotLeadersOfAMatrixNarrowedBelowAStepEndWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    testsupport::ScratchDir dir("narrowedleaders");
    ASSERT_TRUE(dir.ok());
    std::string missing;
    const std::optional<fs::path> page =
        writtenSansPage(dir, "leaders", std::string(kBarFaceScript) + kNarrowedLeadersPage + kObjectsWriter, missing);
    ORV_REQUIRE(page.has_value(), missing);
    // The export reads the titles before the leaders: the dots and page
    // numbers of every line, and some titles, are matched.
    const auto chars = matchedChars(*page, 1, dir, 0.95);
    ASSERT_TRUE(chars);
    ASSERT_GE(chars->size(), 450u);
    size_t numbers = 0;
    for (const Matched& m : *chars) {
        EXPECT_NEAR(m.ours.x, m.theirs.x, 0.3) << m.theirs.c << " at " << m.theirs.x << ", " << m.theirs.y;
        if (m.theirs.c == "3" || m.theirs.c == "5") ++numbers;
    }
    EXPECT_EQ(numbers, 4u);
}

// An office writer slants a face that has no italic (a CJK title) by
// shearing the text matrix. Made here: one line leant forward by 15 degrees
// (its "Å" a composite whose ring stands above the letter), one leant back
// by 20 and one upright, all in one embedded TrueType face at one size. The
// shear was read as a taller size narrowed back to the run's width, so the
// leaning lines came out upright (half of poppler's ink against MuPDF's
// 0.95). Each is drawn in a copy of the face leant as the page leans it,
// the upright line in the face as it came, and the export still reads as
// the page's words.
constexpr const char* kLeaningLinesPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
lines = ["Leaning \xc5land letters", "drawn as sheared", "Upright letters"]
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def width(c): return round(full['hmtx'][cmap[ord(c)]][0] * 1000 / upem)
used = ''.join(sorted(set(''.join(lines))))
cut = subset.Subsetter(subset.Options())
cut.populate(text=used)
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
def shown(line): return line.replace('\xc5', '\\305')
content = ["BT /F1 30 Tf",
           "1 0 0.26795 1 20 150 Tm (%s) Tj" % shown(lines[0]),
           "1 0 -0.36397 1 50 100 Tm (%s) Tj" % shown(lines[1]),
           "1 0 0 1 20 40 Tm (%s) Tj" % shown(lines[2]),
           "ET"]
stream = '\n'.join(content).encode('latin-1')
widths = ' '.join('%d' % width(chr(c)) if chr(c) in used else '0' for c in range(32, 256))
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 360 200] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+Sans /FirstChar 32 /LastChar 255 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % widths.encode(),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Sans /Flags 32 /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /FontFile2 7 0 R >>",
        b"<< /Length %d /Length1 %d >>\nstream\n%s\nendstream" % (len(data), len(data), data)]
)PY";

TEST(PDFSetAdvances, TextTheMatrixShearsIsDrawnLeaningAsThePageLeansIt) {
    for (const char* tool : {"pdftoppm", "mutool", "pdftotext"}) ORV_REQUIRE_PROGRAM(tool);
    testsupport::ScratchDir dir("leaninglines");
    ASSERT_TRUE(dir.ok());
    std::string missing, why;
    const auto page = exportedSansPage(dir, "leaning", kLeaningLinesPage, missing, why);
    ORV_REQUIRE(missing.empty(), missing);
    ASSERT_TRUE(page) << why;
    expectInkAsMuPDFDraws(page->ink, 300u, 0.9);
    EXPECT_EQ(pdftotextWords(page->ours), (std::vector<std::string>{"Leaning", "\xC3\x85land", "letters", "drawn",
                                                                     "as", "sheared", "Upright", "letters"}));
}

// A Chinese book set by a TeX engine justifies each line by a letter
// spacing of its own (an array's move after every glyph) in a subset of a
// CID-keyed CFF face too large to copy whole for each spacing. Made here: a
// face of 6000 glyphs (some 190 KB), each a bar and a stroke at a place of
// its own in the em, and eleven lines of the same forty glyphs, each spaced
// by another move, one with a closing mark set closer by a move of its own
// and a word in another font a word space after its end. No copy was made
// for any spacing, so the lines were drawn at the glyphs' widths, up to 25
// points short of their ends (poppler's ink shared 0.18 against MuPDF's
// 0.91). Each spacing that sets letters no further apart than readers join
// them is drawn in a cut of the face holding its lines' glyphs, and the
// export reads as the source does.
constexpr const char* kSpacedCIDLinesPage = R"PY(
import io, sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.cffLib import FDArrayIndex, FontDict, FDSelect, PrivateDict
from fontTools.misc.psCharStrings import T2CharString
path, out = sys.argv[1], sys.argv[2]
n = 6000
names = [".notdef"] + ["cid%05d" % i for i in range(1, n)]
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x4E00 + i: names[i] for i in range(1, n)})
fb.setupCFF("Lines", {"FullName": "Lines"}, {nm: T2CharStringPen(1000, None).getCharString() for nm in names}, {})
fb.setupHorizontalMetrics({nm: (1000, 50) for nm in names})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupNameTable({"familyName": "Lines", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost()
cff = fb.font["CFF "].cff
top = cff.topDictIndex[0]
fdarr = FDArrayIndex()
priv = PrivateDict(); fd = FontDict(); fd.Private = priv; fd.FontName = "Lines-FD0"; fdarr.append(fd)
top.FDArray = fdarr
sel = FDSelect(); sel.format = 3; sel.gidArray = [0] * n; top.FDSelect = sel
top.ROS = ("Adobe", "Identity", 0); top.CIDCount = n
top.rawDict.pop("Private", None); del top.Private
top.charset = names
def box(x0, y0, x1, y1): return [x0, y0, 'rmoveto', x1 - x0, 'hlineto', y1 - y0, 'vlineto', x0 - x1, 'hlineto']
for i, nm in enumerate(names):
    # Each glyph a frame of its own: a bar whose place in the em differs from glyph to glyph.
    x = 80 + (i * 137) % 700
    prog = [1000] + box(x, -80, x + 160, 800) + box(x + 160, 300, 900 - x + 160 if 900 - x + 160 > x + 320 else x + 320, 380)
    top.CharStrings.charStrings[nm] = T2CharString(program=prog + ['endchar'], private=priv, globalSubrs=cff.GlobalSubrs)
b = io.BytesIO(); fb.font.save(b)
from fontTools.ttLib import TTFont
data = TTFont(io.BytesIO(b.getvalue())).reader['CFF ']  # the bare CID-keyed program
spacings = [-20, -25, -30, -35, -40, -45, -50, -55, -60, -65, -130]
content = ["BT /F1 10 Tf"]
y = 780
cid = 1
for s in spacings:
    codes = [1 + (k * 7) % 30 for k in range(40)]
    if s == -40:
        # A closing mark set closer by a move of its own, and a word in
        # another font a word space after the line's end.
        arr = ('%d' % s).join('<%04X>' % c for c in codes[:20]) + '85' + ('%d' % s).join('<%04X>' % c for c in codes[20:])
        end = 40 + (40 * 1000 - 38 * s - 85) / 100
        content.append("1 0 0 1 40 %d Tm [%s] TJ /F2 10 Tf 1 0 0 1 %.3f %d Tm (Word) Tj /F1 10 Tf" % (y, arr, end + 2.6, y))
    else:
        content.append("1 0 0 1 40 %d Tm [%s] TJ" % (y, ('%d' % s).join('<%04X>' % c for c in codes)))
    y -= 16
content.append("ET")
stream = '\n'.join(content).encode()
tounicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /L def 1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0001> <%04X> <4E01> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end" % (n - 1)
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R /F2 10 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /AAAAAA+Lines /Encoding /Identity-H /DescendantFonts [6 0 R] /ToUnicode 9 0 R >>",
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /AAAAAA+Lines /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 /W [1 [%s]] >>" % ' '.join(['1000'] * (n - 1)).encode(),
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Lines /Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /FontFile3 8 0 R >>",
        b"<< /Subtype /CIDFontType0C /Length %d >>\nstream\n%s\nendstream" % (len(data), data),
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(tounicode), tounicode.encode()),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]

)PY";

TEST(PDFSetAdvances, LinesSpacedInALargeCIDKeyedFaceLieWhereThePageSetsThem) {
    for (const char* tool : {"pdftoppm", "mutool", "pdftotext"}) ORV_REQUIRE_PROGRAM(tool);
    testsupport::ScratchDir dir("spacedcidlines");
    ASSERT_TRUE(dir.ok());
    std::string missing, why;
    const auto page = exportedSansPage(dir, "cidlines", kSpacedCIDLinesPage, missing, why);
    ORV_REQUIRE(missing.empty(), missing);
    ASSERT_TRUE(page) << why;
    expectInkAsMuPDFDraws(page->ink, 1000u, 0.85);
    // pdftotext reads the same words from the export as from the source.
    const std::vector<std::string> theirs = pdftotextWords(page->source);
    EXPECT_EQ(theirs.size(), 12u);
    EXPECT_EQ(pdftotextWords(page->ours), theirs);
}

// A title whose letters an office writer spaces apart by character spacing,
// in a face of PostScript outlines the PDF embeds (one of its letters a
// second "A", the face's small capital, that reads as "A" too), and a word
// set against it in another font of the same program, the spacing after the
// title's last letter taken back. Drawn at the face's advances, the title
// came out narrower than the page sets it, and the word after it where the
// title ends so, 24 points back, over the title; drawn in a copy of the face
// that spaces its letters, the title reaches past its last letter by the
// spacing, which the word after it must not start after. A line of the same
// letters unspaced stays as it is.
constexpr const char* kSpacedTitleThenWordPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
path, out = sys.argv[1], sys.argv[2]
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm; gs = full.getGlyphSet(); s = 1000 / upem
used = " AEGHRTeghiost"
names = [".notdef"] + [cmap[ord(c)] for c in used] + ["A.sc"]
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({})
css, adv = {}, {}
for nm in names:
    src, k = ("A", 0.75) if nm == "A.sc" else (nm, 1)
    adv[nm] = round(full['hmtx'][src][0] * s * k)
    pen = T2CharStringPen(adv[nm], None)
    gs[src].draw(TransformPen(pen, (s * k, 0, 0, s * k, 0, 0)))
    css[nm] = pen.getCharString()
fb.setupCFF("AAAAAA+Sans", {"FullName": "Sans"}, css, {})
top = fb.font["CFF "].cff.topDictIndex[0]
e = [".notdef"] * 256
for c in used: e[ord(c)] = cmap[ord(c)]
e[0x80] = "A.sc"
top.Encoding = e
b = io.BytesIO(); fb.font["CFF "].cff.compile(b, fb.font); data = b.getvalue()
content = ["BT",
           "/F2 1 Tf 40 0 0 40 20 160 Tm (Go) Tj /F1 1 Tf 0.15 Tc 1.9 0 Td (GRE\\200T) Tj /F2 1 Tf 0 Tc [150 (Heights)] TJ",
           "/F2 1 Tf 40 0 0 40 20 80 Tm (Go) Tj /F1 1 Tf 1.9 0 Td (GRE\\200T) Tj /F2 1 Tf ( Heights) Tj",
           "ET"]
stream = '\n'.join(content).encode()
widths = ' '.join('%d' % adv[cmap[c]] if chr(c) in used else '0' for c in range(32, 128)) + ' %d' % adv["A.sc"]
text = {ord(c): ord(c) for c in used}; text[0x80] = ord("A")
tounicode = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /S def "
             "1 begincodespacerange <00> <FF> endcodespacerange %d beginbfchar %s endbfchar endcmap "
             "CMapName currentdict /CMap defineresource pop end end" %
             (len(text), ' '.join('<%02X> <%04X>' % (c, t) for c, t in sorted(text.items())))).encode()
font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAA+Sans /FirstChar 32 /LastChar 128 /Widths [%s] "
        b"/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [128 /A.sc] >> "
        b"/FontDescriptor 6 0 R /ToUnicode 8 0 R >>" % widths.encode())
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 560 220] /Resources << /Font << /F1 5 0 R /F2 9 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        font,
        b"<< /Type /FontDescriptor /FontName /AAAAAA+Sans /Flags 32 /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /FontFile3 7 0 R >>",
        b"<< /Subtype /Type1C /Length %d >>\nstream\n%s\nendstream" % (len(data), data),
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(tounicode), tounicode),
        font]
)PY";

TEST(PDFSetAdvances, AWordAfterATitleSpacedByCharacterSpacingStandsWhereThePageSetsIt) {
    ORV_REQUIRE_PROGRAM("mutool");
    testsupport::ScratchDir dir("spacedtitleword");
    ASSERT_TRUE(dir.ok());
    std::string missing;
    const auto page = writtenSansPage(dir, "spacedtitleword", std::string(kSpacedTitleThenWordPage) + kObjectsWriter,
                                      missing);
    ORV_REQUIRE(page.has_value(), missing);
    const auto chars = matchedChars(*page, 1, dir, 0.99);
    ASSERT_TRUE(chars);
    // Go, the title and Heights, on each of the two lines.
    ASSERT_EQ(chars->size(), 28u);
    for (const Matched& m : *chars) EXPECT_NEAR(m.ours.x, m.theirs.x, 0.5) << m.theirs.c << " at " << m.theirs.x;
}

// A line of figures a layout program tracks tighter by character spacing
// (-56 thousandths at 57 pt) and sets apart again by a move of its own after
// each figure but the last two, made here; `labels` lists the words of a
// small font tracked a little wider (5 thousandths, every glyph on a few
// lines), as a specimen page sets the names of its styles. The face kerned
// by the moves alone set each figure the spacing (3.2 pt) further on than
// the one before; beside the labels, taken for a writer placing every
// glyph at its pixels, it was not kerned at all, and the figures drifted up
// to 9 points from their places.
constexpr const char* kTrackedFiguresPage = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools import subset
path, out = sys.argv[1], sys.argv[2]
full = TTFont(path)
cmap = full.getBestCmap(); upem = full['head'].unitsPerEm
def width(c): return round(full['hmtx'][cmap[ord(c)]][0] * 1000 / upem)
figures = "#9876543210"
used = ''.join(sorted(set(figures + ''.join(labels) + ' ')))
cut = subset.Subsetter(subset.Options())
cut.populate(text=used)
program = TTFont(path); cut.subset(program); b = io.BytesIO(); program.save(b); data = b.getvalue()
moves = [94, 78, 63, 38, 74, 96, 104, 72, 36]
tj = '[' + ''.join('(%s)-%d' % (c, m) for c, m in zip(figures, moves)) + '(10)] TJ'
content = ["BT", "/F1 1 Tf -0.056 Tc 0.056 Tw 57.38 0 0 57.38 40 120 Tm " + tj]
y = 60
for label in labels:
    content.append("/F2 10 Tf 0.05 Tc 1 0 0 1 40 %d Tm (%s) Tj" % (y, label))
    y -= 14
content.append("ET")
mediabox, font_names = "0 0 612 200", ['F1', 'F2']
)PY";

// Each figure stands where the page sets it, as MuPDF reads it.
TEST(PDFSetAdvances, FiguresTrackedBySpacingAndSetApartByMovesStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    const struct {
        const char* name;
        const char* labels;
    } cases[] = {
        {"alone", "labels = []\n"},
        {"labelled", "labels = ['THIN', 'LIGHT', 'REGULAR', 'BOLD ITALIC', 'MEDIUM']\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir(std::string("trackedfigures-") + c.name);
        ASSERT_TRUE(dir.ok());
        std::string missing;
        const auto page =
            sansPage(dir, c.name, std::string(c.labels) + kTrackedFiguresPage, missing);
        ORV_REQUIRE(page.has_value(), missing);
        const auto chars = matchedChars(*page, 1, dir, 0.99);
        ASSERT_TRUE(chars);
        size_t figures = 0;
        for (const Matched& m : *chars) {
            if (m.theirs.y > 100) continue;  // a label
            ++figures;
            EXPECT_NEAR(m.ours.x, m.theirs.x, 0.5) << m.theirs.c << " at " << m.theirs.x;
        }
        EXPECT_EQ(figures, 11u);
    }
}
