// ctest-labels: pdfimport text
// Words of real pages drawn where the PDF sets them, read from the files of
// the corpus in place: a line alone on its page (a plot's label set as one
// array, its word space a kerning gap), the paragraphs of a manual whose
// fonts are dvips's bitmap fonts, an italic word sized a fortieth apart from
// the roman words after it, and the justified lines of a manual whose
// typesetter stretches and shrinks its glyphs.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "base/Utf.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// Where the layout draws a word: its x on the page in points, the object's
// place plus where the word starts in its run, and roughly its baseline (the
// box's top plus the run's baseline in it: a box whose spaces are sized
// larger than its words is drawn from its first baseline, not its top).
struct DrawnWord {
    std::string word;
    double x;
    double y;
};

// A file that is not gzipped is read as it is. With `glyphs`, each glyph
// of a word is one "word" of its own, its character where the layout draws it
// (ASCII text).
std::vector<DrawnWord> drawnWords(const fs::path& path, size_t page, bool glyphs = false) {
    std::vector<DrawnWord> out;
    const auto bytes = readGzipped(path);
    if (!bytes) return out;
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    if (!doc) return out;
    const auto result = OrvPDFImport::convertPageTask(*doc, page, {});
    if (!result) return out;
    const auto resolver = AnnotFontResolver::shared();
    for (const auto& [id, font] : result->embeddedFonts)
        resolver->registerEmbeddedFont(id, std::span<const uint8_t>(font));
    for (const Annotation& a : result->annots) {
        if (a.type != "text" || !a.x) continue;
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
            // Each word of the run starts where the layout's advances of
            // the text before it end.
            const auto width = [&](std::string_view text) {
                return run.embeddedFontId ? resolver->embeddedTextWidth(text, *run.embeddedFontId, run.fam, run.bold,
                                                                        run.italic, run.px)
                                          : resolver->textWidth(text, run.fam, run.bold, run.italic, run.px);
            };
            for (size_t from = 0; from < run.text.size();) {
                size_t end = std::min(run.text.find(' ', from), run.text.size());
                if (glyphs && end > from) end = from + 1;
                // A glyph stands where the text before it ends, moved by
                // the face's kerning between that text's last glyph and it.
                const double kern =
                    glyphs && from > 0 && run.embeddedFontId
                        ? resolver->embeddedKern(*run.embeddedFontId, char32_t(uint8_t(run.text[from - 1])),
                                                 char32_t(uint8_t(run.text[from])), run.px)
                        : 0;
                if (end > from)
                    out.push_back({run.text.substr(from, end - from),
                                   *a.x + (run.lx + width(std::string_view(run.text).substr(0, from)) + kern) *
                                              TextLayout::ptPerPx,
                                   a.y.value_or(0) + run.ly * TextLayout::ptPerPx});
                from = glyphs && end < run.text.size() && run.text[end] != ' ' ? end : end + 1;
            }
        }
    }
    return out;
}

// Where the drawn word (or glyph) `text` on the line at `baseline` lies
// nearest `x`; infinity when none is drawn there.
double nearestDrawnX(const std::vector<DrawnWord>& drawn, const std::string& text, double baseline, double x) {
    double nearest = INFINITY;
    for (const DrawnWord& w : drawn)
        if (w.word == text && std::abs(w.y - baseline) < 10 && std::abs(w.x - x) < std::abs(nearest - x)) nearest = w.x;
    return nearest;
}

// Each case: a word and the x the PDF sets it at (its content stream's
// text positions, which pdftotext -bbox gives to a hundredth). Before, the
// label's second word was drawn after the system face's space, half a point
// early; the roman lines of a paragraph under "lefty" were drawn at the
// italic's size, their last words up to 11 pt short of their place. The
// manual's lines that its typesetter shrinks to 0.98 of their faces' widths
// (a bold word among roman words, or one face alone) were
// left to their spaces' gaps, and each word was drawn a fiftieth of the words
// before it further right, up to 9 pt at the line's end.
TEST(PDFWordPlaces, WordsStartWhereThePageSetsThem) {
    struct Case {
        const char* file;
        size_t page;
        const char* word;
        double x;
    };
    const Case cases[] = {
        {"usr/share/doc/r-cran-tikzdevice/tests/testthat/standard_graphs/hello_TeX.pdf.gz", 0, "TeX", 267.68},
        {"usr/share/doc/graphviz/pdf/leftyguide.pdf.gz", 2, "pictures.", 301.92},
        {"usr/share/doc/graphviz/pdf/leftyguide.pdf.gz", 2, "Although", 495.48},
        {"usr/share/doc/graphviz/pdf/leftyguide.pdf.gz", 2, "share", 361.92},
        {"usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf", 4, "extension.", 118.96},
        {"usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf", 4, "development", 504.04},
        {"usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf", 4, "metrics", 373.03},
        {"usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf", 4, "creating", 93.54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.word);
        const fs::path path = unpackedCache() / c.file;
        ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        const std::vector<DrawnWord> words = drawnWords(path, c.page);
        ASSERT_FALSE(words.empty());
        double nearest = INFINITY;
        for (const DrawnWord& w : words)
            if (w.word.starts_with(c.word) && std::abs(w.x - c.x) < std::abs(nearest - c.x)) nearest = w.x;
        EXPECT_NEAR(nearest, c.x, 0.3);
    }
}

// The lines of a page made here as a typesetter sets justified lines: a
// whole face embedded under Identity-H with its own widths, one line of words
// to a text matrix that shrinks or stretches it by a fiftieth, or leaves it.
// The same lines are also made as a writer scales text horizontally (Tz),
// by a fifth narrower and by half as wide again.
constexpr double kLineSize = 16, kLineLeft = 40;
constexpr double kLineBaselines[] = {700, 650, 600};
const std::u32string kJustifiedLine = U"Somewhat longer words than usual make this example";

struct LineSetting {
    const char* name;
    bool horizontalScale;  // the scale set by Tz rather than the text matrix
    double scales[std::size(kLineBaselines)];
};
constexpr LineSetting kLineSettings[] = {
    {"text matrix", false, {0.98, 1.0, 1.02}},
    {"horizontal scale", true, {0.8, 1.0, 1.5}},
};

// The widths of a simple font of the face's printable ASCII characters
// (codes 32 to 126), as a /Widths array's numbers in thousandths of the
// size, each also kept in `advance`; nothing where the face lacks one.
std::optional<std::string> asciiWidths(const SystemFace& face, std::map<char, int>& advance) {
    std::string widths;
    for (char c = 32; c <= 126; ++c) {
        const std::optional<int> w = thousandthsOf(face.program, face.glyphs.at(char32_t(c)));
        if (!w) return std::nullopt;
        advance[c] = *w;
        widths += " " + std::to_string(*w);
    }
    return widths;
}

// A page that shows `contents` in F1, a simple TrueType font of the
// printable ASCII codes in WinAnsi order with the given widths, whose
// program is embedded; `metrics`: its descriptor's entries but its name and
// program.
std::string asciiTrueTypePage(const std::string& contents, const std::string& program, const std::string& name,
                              const std::string& widths, const std::string& metrics) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const int64_t file = b.next(), font = b.next();
    writeOneFontPage(b, catalog, pages, page, font, stream);
    b.stream(stream, "", contents);
    b.stream(file, " /Length1 " + std::to_string(program.size()), program);
    b.object(font, "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar 32 /LastChar 126 /Widths [" +
                       widths + " ] /Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor /FontName /" +
                       name + " " + metrics + " /FontFile2 " + std::to_string(file) + " 0 R >> >>");
    b.trailerEntries("/Root " + std::to_string(catalog) + " 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// The made file in `dir`, with the width of each of its characters
// (thousandths of the size) in `advance`; nothing when the face is missing.
std::optional<fs::path> justifiedLinesPDF(testsupport::ScratchDir& dir, std::map<char32_t, int>& advance,
                                          const LineSetting& setting) {
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    if (!dejaVu) return std::nullopt;
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::string widths = "/W [";
    for (const char32_t c : kJustifiedLine) {
        if (advance.count(c)) continue;
        const std::optional<int> w = thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c));
        if (!w) return std::nullopt;
        advance[c] = *w;
        widths += " " + std::to_string(dejaVu->glyphs.at(c)) + " [" + std::to_string(*w) + "]";
    }
    widths += " ]";
    cmap += std::to_string(advance.size()) + " beginbfchar\n";
    for (const auto& [c, w] : advance) {
        char unicode[8];
        std::snprintf(unicode, sizeof unicode, "%04X", unsigned(c));
        cmap += "<" + dejaVu->code(c) + "> <" + unicode + ">\n";
    }
    cmap += "endbfchar\n";
    std::string contents = "BT /F1 16 Tf";
    for (size_t k = 0; k < std::size(kLineBaselines); ++k) {
        const double scale = setting.scales[k];
        const std::string place = std::to_string(kLineLeft) + " " + std::to_string(kLineBaselines[k]) + " Tm ";
        contents += setting.horizontalScale ? " " + std::to_string(scale * 100) + " Tz 1 0 0 1 " + place
                                            : " " + std::to_string(scale) + " 0 0 1 " + place;
        contents += dejaVu->shown(kJustifiedLine) + " Tj";
    }
    contents += " ET";
    return dir.write("stretched-lines.pdf", dejaVuPagePDF(dejaVu->program, cmap, contents, widths));
}

// Set 0.98 wide, each word came out a fiftieth of the words before it
// further right (7 pt by the line's last word), while a line set 1.02 wide
// was placed word by word; scaled to 80 % by Tz, the words ran up to 40 pt
// past their places. Every word must be drawn where the page sets it.
TEST(PDFWordPlaces, WordsOfALineSetNarrowerOrWiderThanItsFaceStartWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    for (const LineSetting& setting : kLineSettings) {
        SCOPED_TRACE(setting.name);
        testsupport::ScratchDir dir("wordplaces");
        std::map<char32_t, int> advance;
        const std::optional<fs::path> made = justifiedLinesPDF(dir, advance, setting);
        ASSERT_TRUE(made);
        const fs::path& path = *made;
        const std::u32string& line = kJustifiedLine;
        constexpr double size = kLineSize, left = kLineLeft;
        const auto& scales = setting.scales;
        const auto& baselines = kLineBaselines;
        const std::vector<DrawnWord> words = drawnWords(path, 0);
        ASSERT_FALSE(words.empty());
        // Each word of each line (the lines lie 50 pt apart) where its line's
        // scale sets it.
        for (size_t row = 0; row < std::size(scales); ++row) {
            const double scale = scales[row];
            const double baseline = 792 - baselines[row];
            SCOPED_TRACE("scale " + std::to_string(scale));
            // Where the pen is and where the word being read started, in
            // thousandths of the size.
            double pen = 0, wordAt = 0;
            size_t start = 0;
            for (size_t k = 0; k <= line.size(); ++k) {
                if (k < line.size() && line[k] != U' ') {
                    pen += advance[line[k]];
                    continue;
                }
                std::string word;
                for (size_t j = start; j < k; ++j) word += char(line[j]);
                const double x = left + scale * size * wordAt / 1000;
                if (k < line.size()) pen += advance[U' '];
                wordAt = pen;
                start = k + 1;
                if (word == "Somewhat") continue;  // each line's start
                SCOPED_TRACE(word);
                EXPECT_NEAR(nearestDrawnX(words, word, baseline, x), x, 0.25);
            }
        }
    }
}

// Inside its words too: drawn at its face's widths at the line's height, a
// line set 0.98 wide had the glyphs of its long words drift right of where
// the page sets them, 1.4 pt by the end of "example". Each glyph of each line
// must be drawn where the page sets it. Scaled by Tz instead, the glyphs
// of a word were drawn at their face's full advances (its spaces sized to
// start the next word in its place): points off by the end of a long word.
TEST(PDFWordPlaces, GlyphsOfALineSetNarrowerOrWiderThanItsFaceAreDrawnWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    for (const LineSetting& setting : kLineSettings) {
        SCOPED_TRACE(setting.name);
        testsupport::ScratchDir dir("glyphplaces");
        std::map<char32_t, int> advance;
        const std::optional<fs::path> path = justifiedLinesPDF(dir, advance, setting);
        ASSERT_TRUE(path);
        const std::vector<DrawnWord> glyphs = drawnWords(*path, 0, true);
        ASSERT_FALSE(glyphs.empty());
        for (size_t row = 0; row < std::size(kLineBaselines); ++row) {
            const double scale = setting.scales[row];
            const double baseline = 792 - kLineBaselines[row];
            SCOPED_TRACE("scale " + std::to_string(scale));
            double pen = 0;  // thousandths of the size
            for (size_t k = 0; k < kJustifiedLine.size(); ++k) {
                const char32_t c = kJustifiedLine[k];
                const double x = kLineLeft + scale * kLineSize * pen / 1000;
                pen += advance[c];
                if (c == U' ') continue;
                SCOPED_TRACE("glyph " + std::to_string(k));
                EXPECT_NEAR(nearestDrawnX(glyphs, std::string(1, char(c)), baseline, x), x, 0.25);
            }
        }
    }
}

}  // namespace

namespace {

// A typesetter's justified lines as a writer that rounds the widths it lists
// gives them (Ghostscript re-writing pdfTeX's output): a simple font over the
// whole program, no space glyphs, each word space a move, a kern after every
// "v" (the typesetter's pairs ve and vo), and after every other glyph of a
// word a move of under half a thousandth that makes up for the rounding. One
// line to a text matrix that shrinks or stretches it by a fiftieth, or
// leaves it. `pen`: where each character starts, in thousandths of the size
// from the line's start.
const std::string kKernedLine = "Every crowd owes its vows to seven low voices over wood";
constexpr double kVKern = -27.8, kWordSpace = 333;
constexpr double kCorrections[] = {0.39, -0.11, -0.34, -0.45, 0.33};

std::optional<fs::path> correctedLinesPDF(testsupport::ScratchDir& dir, std::vector<double>& pen) {
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    if (!dejaVu) return std::nullopt;
    std::map<char, int> advance;
    const std::optional<std::string> widths = asciiWidths(*dejaVu, advance);
    if (!widths) return std::nullopt;
    std::string array = "[";
    pen.clear();
    double at = 0;
    size_t corrections = 0;
    for (size_t k = 0; k < kKernedLine.size(); ++k) {
        const char c = kKernedLine[k];
        pen.push_back(at);
        if (c == ' ') continue;
        array += std::string("(") + c + ")";
        at += advance[c];
        if (k + 1 == kKernedLine.size()) break;
        // A move of the pen (a number of the array moves it back).
        const double move = kKernedLine[k + 1] == ' ' ? kWordSpace
                            : c == 'v'                 ? kVKern
                                                       : kCorrections[corrections++ % std::size(kCorrections)];
        array += std::to_string(-move);
        at += move;
    }
    array += "]";
    std::string contents = "BT /F1 16 Tf";
    for (size_t k = 0; k < std::size(kLineSettings[0].scales); ++k)
        contents += " " + std::to_string(kLineSettings[0].scales[k]) + " 0 0 1 " + std::to_string(kLineLeft) + " " +
                    std::to_string(kLineBaselines[k]) + " Tm " + array + " TJ";
    contents += " ET";
    return dir.write("corrected-lines.pdf",
                     asciiTrueTypePage(contents, dejaVu->program, "ABCDEF+DejaVuSans", *widths,
                                       "/Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 "
                                       "/Descent -236 /CapHeight 700 /StemV 80"));
}

// Taken for glyphs the writer sets at advances of their own, the moves that
// make up for its rounding had the lines shrunk or stretched by their
// matrices drawn in a face at the advances of the kerned "v" and at their
// height's widths otherwise: the last glyphs of "crowd" and "wood" lay a
// fiftieth of their words' widths, up to half a point, from where the page
// sets them (the Ghostscript re-write of a pdfTeX manual: 0.81 of poppler's
// ink against MuPDF's 0.87). Each glyph of
// each line's words but those kerned (whose pairs the face is not given)
// must be drawn where the page sets it.
TEST(PDFWordPlaces, GlyphsOfLinesAWriterRoundsTheWidthsOfAreDrawnWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    testsupport::ScratchDir dir("roundedglyphplaces");
    std::vector<double> pen;
    const std::optional<fs::path> path = correctedLinesPDF(dir, pen);
    ASSERT_TRUE(path);
    const std::vector<DrawnWord> glyphs = drawnWords(*path, 0, true);
    ASSERT_FALSE(glyphs.empty());
    for (size_t row = 0; row < std::size(kLineSettings[0].scales); ++row) {
        const double scale = kLineSettings[0].scales[row];
        const double baseline = 792 - kLineBaselines[row];
        SCOPED_TRACE("scale " + std::to_string(scale));
        // The words without the kern, whose glyphs the face alone places.
        bool kerned = false;
        for (size_t k = 0; k < kKernedLine.size(); ++k) {
            const char c = kKernedLine[k];
            if (k == 0 || kKernedLine[k - 1] == ' ')
                kerned = kKernedLine.find('v', k) < std::min(kKernedLine.find(' ', k), kKernedLine.size());
            if (c == ' ' || kerned) continue;
            const double x = kLineLeft + scale * kLineSize * pen[k] / 1000;
            SCOPED_TRACE("glyph " + std::to_string(k));
            EXPECT_NEAR(nearestDrawnX(glyphs, std::string(1, char(c)), baseline, x), x, 0.25);
        }
    }
}

// A program listing as an editor prints it through PostScript to PDF, in a
// whole monospaced face: each line's number padded to six columns, then a
// move of two columns and the spaces up to where the line's code starts
// (one array), and the tokens after that each at its own column.
// The face's glyphs advance 600 thousandths of the size, as Courier's do.
const fs::path kLiberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
constexpr double kListingSize = 10, kListingLeft = 60;
struct ListingToken {
    int column;
    const char* shown;
    double spacing = 0;  // the character spacing it is shown with (Tc)
};
struct ListingLine {
    const char* number;
    const char* afterMove;
    std::vector<ListingToken> tokens;
    const char* text;  // the line as read, its columns kept
    // Where its words start, in columns, where the text's columns are not
    // the page's (letters spaced apart); otherwise the text's.
    std::vector<std::pair<const char*, int>> places = {};
};
const ListingLine kListing[] = {
    {"    62", "    ", {{12, "if (!dict) return std::nullopt;"}}, "62      if (!dict) return std::nullopt;"},
    {"    63", "          ", {{18, "return evaluate(doc);"}}, "63            return evaluate(doc);"},
    {"   112", "}", {}, "112  }"},
    {"   113", "    x = 1;", {}, "113      x = 1;"},
    {"   114", "        ", {{16, "if"}, {18, " (a)"}}, "114          if (a)"},
    // Letters set a column apart by character spacing, drawn closer: the
    // space after the next token takes up the difference, and stays one
    // column of the PDF's.
    {"   115", "", {{8, "e\222", 6}, {11, "xy .bp", 0}}, "115  e\xE2\x80\x99xy .bp", {{"115", 3}, {".bp", 14}}},
};

std::optional<fs::path> listingPDF(testsupport::ScratchDir& dir, double& column) {
    const std::optional<SystemFace> face = readSystemFace(kLiberationMono);
    if (!face) return std::nullopt;
    const std::optional<int> advance = thousandthsOf(face->program, face->glyphs.at(U' '));
    if (!advance) return std::nullopt;
    column = kListingSize * *advance / 1000;
    const auto escaped = [](std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        return "(" + out + ")";
    };
    std::string widths, contents = "BT /F1 10 Tf";
    for (int c = 32; c <= 126; ++c) widths += " " + std::to_string(*advance);
    for (size_t row = 0; row < std::size(kListing); ++row) {
        const ListingLine& line = kListing[row];
        const std::string baseline = std::to_string(700 - 10 * double(row));
        const auto at = [&](int col) {
            return " 1 0 0 1 " + std::to_string(kListingLeft + col * column) + " " + baseline + " Tm ";
        };
        contents += at(0) + "[" + escaped(line.number) + " " + std::to_string(-2 * *advance) + " " +
                    escaped(line.afterMove) + "] TJ";
        for (const ListingToken& t : line.tokens)
            contents += " " + std::to_string(t.spacing) + " Tc" + at(t.column) + escaped(t.shown) + " Tj";
    }
    contents += " ET";
    return dir.write("listing.pdf", asciiTrueTypePage(contents, face->program, "ABCDEF+LiberationMono", widths,
                                                      "/Flags 33 /FontBBox [-49 -300 648 833] /ItalicAngle 0 "
                                                      "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80"));
}

// Before, the blanks a line's number was padded with were kept as one space
// of no known width, and where it was known (the indent of a line's code),
// sized to at most five spaces: every token after the number of a line whose
// code starts more than five columns on was drawn columns early (30 pt on
// the listings' deepest lines), and a closing brace after its number was
// joined to it with no space at all. Each token of each line must be drawn
// in its column, and the line read with its columns.
TEST(PDFWordPlaces, TokensOfAProgramListingStartInTheirColumns) {
    ASSERT_TRUE(fs::exists(kLiberationMono))
        << kLiberationMono.string() << " is missing (fonts-liberation2 provides it)";
    testsupport::ScratchDir dir("listing");
    double column = 0;
    const std::optional<fs::path> path = listingPDF(dir, column);
    ASSERT_TRUE(path);
    const std::vector<DrawnWord> words = drawnWords(*path, 0);
    ASSERT_FALSE(words.empty());
    // The lines as read, however they were stacked into paragraphs.
    std::vector<std::string> lines;
    {
        const auto bytes = readGzipped(*path);
        ASSERT_TRUE(bytes);
        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
        ASSERT_TRUE(doc);
        const auto result = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(result);
        for (const Annotation& a : result->annots)
            if (a.type == "text" && a.text)
                for (size_t from = 0; from <= a.text->size();) {
                    const size_t end = std::min(a.text->find('\n', from), a.text->size());
                    lines.push_back(a.text->substr(from, end - from));
                    from = end + 1;
                }
    }
    for (size_t row = 0; row < std::size(kListing); ++row) {
        const ListingLine& line = kListing[row];
        SCOPED_TRACE(line.text);
        EXPECT_NE(std::find(lines.begin(), lines.end(), line.text), lines.end()) << [&] {
            std::string all;
            for (const std::string& l : lines) all += "[" + l + "]\n";
            return all;
        }();
        const double baseline = 792 - (700 - 10 * double(row));
        // Every token of the line as read, where its columns put it: the
        // line starts with its number, in the column after its padding.
        const std::string text = line.text;
        const size_t first = std::string_view(line.number).find_first_not_of(' ');
        for (const auto& [token, at] : line.places) {
            SCOPED_TRACE(token);
            const double x = kListingLeft + at * column;
            EXPECT_NEAR(nearestDrawnX(words, token, baseline, x), x, 0.25);
        }
        for (size_t from = 0; from < text.size() && line.places.empty();) {
            const size_t start = text.find_first_not_of(' ', from);
            if (start == std::string::npos) break;
            const size_t end = std::min(text.find(' ', start), text.size());
            const std::string token = text.substr(start, end - start);
            const double x = kListingLeft + double(first + start) * column;
            SCOPED_TRACE(token);
            EXPECT_NEAR(nearestDrawnX(words, token, baseline, x), x, 0.25);
            from = end;
        }
    }
}

}  // namespace

namespace {

// A line shown as one string and spaced by character spacing, at several
// spacings, in a simple TrueType font over DejaVu Sans that the page embeds
// or, named Verdana, does not embed (drawn in the system's sans face at the
// same widths), or in Helvetica, not embedded, at those widths (drawn in the
// installed face that stands in for it).
// With `inArray`, the line is shown as a text array that moves its first
// word's last letter kArrayMove thousandths closer to the space after it, as
// office writers show spaced text.
const std::string kSpacedLine = "Spaced letters of one line";
constexpr double kSpacings[] = {0.6, 1.5, 3.0};  // Tc, points at 12 pt
constexpr size_t kArrayMoveAfter = 6;            // "Spaced"
constexpr int kArrayMove = 40;

enum class SpacedFont { embedded, systemFace, standard };

std::optional<fs::path> letterSpacedLinesPDF(testsupport::ScratchDir& dir, std::map<char, int>& advance,
                                             SpacedFont kind, bool inArray = false) {
    const bool embedded = kind == SpacedFont::embedded;
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    if (!dejaVu) return std::nullopt;
    const std::optional<std::string> widths = asciiWidths(*dejaVu, advance);
    if (!widths) return std::nullopt;
    std::string contents;
    for (size_t k = 0; k < std::size(kSpacings); ++k)
        contents += "BT /F1 12 Tf 1 0 0 1 72 " + std::to_string(700 - 40 * int(k)) + " Tm " +
                    std::to_string(kSpacings[k]) + " Tc " +
                    (inArray ? "[(" + kSpacedLine.substr(0, kArrayMoveAfter) + ") " + std::to_string(kArrayMove) +
                                   " (" + kSpacedLine.substr(kArrayMoveAfter) + ")] TJ"
                             : "(" + kSpacedLine + ") Tj") +
                    " ET\n";
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const int64_t file = b.next(), font = b.next();
    writeOneFontPage(b, catalog, pages, page, font, stream);
    b.stream(stream, "", contents);
    const std::string name = embedded                         ? "ABCDEF+DejaVuSans"
                             : kind == SpacedFont::systemFace ? "Verdana"
                                                              : "Helvetica";
    std::string descriptor = "<< /Type /FontDescriptor /FontName /" + name +
                             " /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                             "/CapHeight 700 /StemV 80";
    if (embedded) {
        b.stream(file, " /Length1 " + std::to_string(dejaVu->program.size()), dejaVu->program);
        descriptor += " /FontFile2 " + std::to_string(file) + " 0 R";
    } else {
        b.object(file, "null");
    }
    // A standard font the page does not embed, as a report writer sets it:
    // its widths and no descriptor.
    if (kind == SpacedFont::standard)
        b.object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" +
                           *widths + " ] /Encoding /WinAnsiEncoding >>");
    else
        b.object(font, "<< /Type /Font /Subtype /TrueType /BaseFont /" + name +
                           " /FirstChar 32 /LastChar 126 /Widths [" + *widths +
                           " ] /Encoding /WinAnsiEncoding /FontDescriptor " + descriptor + " >> >>");
    b.trailerEntries("/Root " + std::to_string(catalog) + " 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return dir.write(name + ".pdf", b.bytes());
}

// Drawn at its face's advances, each word of a line spaced by Tc started
// where the PDF sets it (its space took the spacing of the word before it
// up) and its letters lay closer than the page has them: 1.2 pt short by the
// end of "letters" at 0.6 pt; from a spacing of a fifth of the size on, a
// space was put between each two letters ("l e t t e r s"), and a reader of
// the export found no word of the line. The same line shown as a text array
// was still drawn at the face's advances: its glyphs up to 3.6 pt off by the
// line's end at 0.6 pt in the face the page embeds, up to 58 pt off at 3 pt
// in a face standing in for one it does not embed, some letters read as
// words of their own. Each
// glyph must be drawn where the page sets it, and the line must keep its
// words.
TEST(PDFWordPlaces, GlyphsOfALineSpacedByCharacterSpacingAreDrawnWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    for (const bool inArray : {false, true})
        for (const SpacedFont kind : {SpacedFont::embedded, SpacedFont::systemFace, SpacedFont::standard}) {
            SCOPED_TRACE(kind == SpacedFont::embedded     ? "embedded face"
                         : kind == SpacedFont::systemFace ? "system face"
                                                          : "standard font's stand-in face");
            SCOPED_TRACE(inArray ? "a text array" : "a string");
            testsupport::ScratchDir dir("spacedglyphplaces");
            std::map<char, int> advance;
            const std::optional<fs::path> path = letterSpacedLinesPDF(dir, advance, kind, inArray);
            ASSERT_TRUE(path);
            const std::vector<DrawnWord> glyphs = drawnWords(*path, 0, true);
            const std::vector<DrawnWord> words = drawnWords(*path, 0);
            ASSERT_FALSE(glyphs.empty());
            // The rows lie 40 pt apart; a row whose spaces are sized larger than
            // its letters is drawn from further down its box than drawnWords
            // takes its baseline to be.
            const auto nearest = [](const std::vector<DrawnWord>& drawn, const std::string& text, double baseline,
                                    double x) {
                double found = INFINITY;
                for (const DrawnWord& w : drawn)
                    if (w.word == text && std::abs(w.y - baseline) < 20 && std::abs(w.x - x) < std::abs(found - x))
                        found = w.x;
                return found;
            };
            for (size_t row = 0; row < std::size(kSpacings); ++row) {
                const double spacing = kSpacings[row], baseline = 792 - (700 - 40 * double(row));
                SCOPED_TRACE("Tc " + std::to_string(spacing));
                // The second word is read as one word, where the page sets it.
                double second = 72;
                for (const char c : std::string("Spaced ")) second += advance[c] * 12.0 / 1000 + spacing;
                if (inArray) second -= kArrayMove * 12.0 / 1000;
                EXPECT_NEAR(nearest(words, "letters", baseline, second), second, 0.25);
                double pen = 0;  // points from the line's start
                for (size_t k = 0; k < kSpacedLine.size(); ++k) {
                    const char c = kSpacedLine[k];
                    const double x = 72 + pen;
                    pen += advance[c] * 12.0 / 1000 + spacing;
                    if (inArray && k + 1 == kArrayMoveAfter) pen -= kArrayMove * 12.0 / 1000;
                    if (c == ' ') continue;
                    SCOPED_TRACE("glyph " + std::to_string(k));
                    EXPECT_NEAR(nearest(glyphs, std::string(1, c), baseline, x), x, 0.25);
                }
            }
        }
}

}  // namespace

// Each string of a line: its font, the move before it (thousandths of the size),
// its glyphs and the move after each but the last.
struct Shown {
    const char* font;
    int before;
    std::u32string glyphs;
    int between;
};

// A page of one line at 10 pt from x = 54 in two subsets of the face, as a
// writer that shapes its text sets a line: its words in one (F2,
// Identity-H), its spaces and digits in the other (F1, a simple WinAnsi
// font of the codes 32 to 58); where the page sets each word goes to `set`.
// Empty when the face lacks a glyph's width.
std::string alternatingSubsetsPDF(const SystemFace& face, std::span<const Shown> line, std::map<std::string, double>& set) {
    const SystemFace* dejaVu = &face;
    // Each subset's ToUnicode map holds the characters shown in it, as a
    // writer's subsets do: the two faces handed on are two.
    std::map<char32_t, int> advance;
    std::map<std::string, std::map<char32_t, bool>> shownIn;
    for (const Shown& shown : line)
        for (const char32_t c : shown.glyphs) {
            const std::optional<int> a = thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c));
            if (!a) return {};
            advance[c] = *a;
            shownIn[shown.font][c] = true;
        }
    std::map<std::string, std::string> cmaps;
    for (const auto& [font, characters] : shownIn) {
        std::string& cmap = cmaps[font];
        cmap = std::string("1 begincodespacerange\n") + (font == "F1" ? "<00> <FF>" : "<0000> <FFFF>") +
               "\nendcodespacerange\n" + std::to_string(characters.size()) +
               " beginbfchar\n";
        for (const auto& [c, shown] : characters) {
            char unicode[8];
            std::snprintf(unicode, sizeof unicode, "%04X", unsigned(c));
            char code[8];
            std::snprintf(code, sizeof code, "%02X", unsigned(c));
            cmap += "<" + (font == "F1" ? std::string(code) : dejaVu->code(c)) + "> <" + unicode + ">\n";
        }
        cmap += "endbfchar\n";
    }
    std::string widths = "/W [";
    for (const auto& [c, w] : advance)
        widths += " " + std::to_string(dejaVu->glyphs.at(c)) + " [" + std::to_string(w) + "]";
    widths += " ]";
    // At 10 pt from x = 54.
    constexpr double size = 10, left = 54;
    std::string contents = "BT 54 700 Td";
    double pen = left;
    for (const Shown& shown : line) {
        contents += std::string(" /") + shown.font + " 10 Tf [()" + std::to_string(shown.before);
        pen -= shown.before / 1000.0 * size;
        for (size_t k = 0; k < shown.glyphs.size(); ++k) {
            if (k > 0) {
                contents += " " + std::to_string(shown.between) + " ";
                pen -= shown.between / 1000.0 * size;
            }
            // A word starts at a glyph that is no space after one that is, or none.
            if (shown.glyphs[k] != U' ' && (k == 0 || shown.glyphs[k - 1] == U' ')) {
                std::string text;
                for (size_t at = k; at < shown.glyphs.size() && shown.glyphs[at] != U' '; ++at)
                    base::appendUtf8(text, shown.glyphs[at]);
                set[text] = pen;
            }
            // F1 is a simple font whose codes are the ASCII characters.
            if (shown.font == std::string("F1")) contents += "(" + std::string(1, char(shown.glyphs[k])) + ")";
            else contents += dejaVu->shown(shown.glyphs.substr(k, 1));
            pen += advance[shown.glyphs[k]] / 1000.0 * size;
        }
        contents += "]TJ";
    }
    contents += " ET";
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const int64_t file = b.next(), latinMap = b.next(), wordsMap = b.next(), latin = b.next(), words2 = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    b.object(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    b.object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                       ref(latin) + " /F2 " + ref(words2) + " >> >> /Contents " + ref(stream) + " >>");
    b.stream(stream, "", contents);
    b.stream(file, " /Length1 " + std::to_string(dejaVu->program.size()), dejaVu->program);
    b.stream(latinMap, "", cmaps["F1"]);
    b.stream(wordsMap, "", cmaps["F2"]);
    std::string simpleWidths;
    for (char32_t c = 32; c <= 58; ++c)
        simpleWidths += " " + std::to_string(advance.count(c) ? advance[c] : 0);
    b.object(latin, "<< /Type /Font /Subtype /TrueType /BaseFont /GHIJKL+DejaVuSans /Encoding /WinAnsiEncoding "
                    "/FirstChar 32 /LastChar 58 /Widths [" +
                        simpleWidths + "] /ToUnicode " + ref(latinMap) +
                        " /FontDescriptor << /Type /FontDescriptor /FontName /GHIJKL+DejaVuSans /Flags 32 /FontBBox "
                        "[-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 "
                        "/FontFile2 " +
                        ref(file) + " >> >>");
    b.object(words2, dejaVuIdentityFont(ref(wordsMap), ref(file), widths));
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// A page made here as a writer that shapes its text sets a heading: the
// words in one subset of a face (F2, Identity-H), the spaces and digits in
// another (F1, a simple WinAnsi font), a space the last glyph of the digits'
// string, and the glyphs moved on a little more or less than their widths
// (the writer's rounded advances), as in "Урок 1.1: ПЕРЕМЕЩЕНИЕ КУРСОРА".
// The word after that space was drawn where the line drawn so far ended,
// which the tightened word before it leaves further left: "ПЕРЕМЕЩЕНИЕ"
// came out 0.64 pt before where the page (and poppler) sets it, 3.6 pt on
// the page this one is made after.
TEST(PDFWordPlaces, WordsAfterASpaceShownLastInAnotherSubsetStartWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const Shown line[] = {
        {"F2", -50, U"Урок", 35},  {"F1", -14, U" 1.1: ", 0},    {"F2", -50, U"ПЕРЕМЕЩЕНИЕ", -30},
        {"F1", 44, U" ", 0},       {"F2", -50, U"КУРСОРА", 35},
    };
    std::map<std::string, double> set;  // where the page sets each word
    const std::string bytes = alternatingSubsetsPDF(*dejaVu, line, set);
    ASSERT_FALSE(bytes.empty());
    testsupport::ScratchDir dir("subsetwords");
    const fs::path path = dir.write("alternating-subsets.pdf", bytes);
    const std::vector<DrawnWord> drawn = drawnWords(path, 0);
    ASSERT_FALSE(drawn.empty());
    // The words after the space the digits' string ends with.
    for (const std::string word : {"ПЕРЕМЕЩЕНИЕ", "КУРСОРА"}) {
        SCOPED_TRACE(word);
        ASSERT_TRUE(set.count(word));
        // The page's one line, drawn lower as its spaces are sized up.
        double nearest = INFINITY;
        for (const DrawnWord& w : drawn)
            if (w.word == word && std::abs(w.x - set[word]) < std::abs(nearest - set[word])) nearest = w.x;
        EXPECT_NEAR(nearest, set[word], 0.25);
    }
}

namespace {

// A page whose lines a writer squeezes and stretches by its horizontal
// scale (as ReportLab's guide shows Tz 80 to 150), in F1 at 12 pt: a line
// at 100, one at 50, one at 150, and a form that draws with the page's
// fonts a line at 50 of letters the page's own lines do not show. F1 is a
// simple TrueType font over DejaVu Sans that the page embeds, or Helvetica,
// not embedded, at DejaVu's widths (drawn in the installed face standing in
// for it, of PostScript outlines).
struct ScaledLine {
    const char* text;
    double scale;
};
constexpr ScaledLine kScaledLines[] = {{"Plain mows", 1.0}, {"Half mows", 0.5}, {"Wide mows", 1.5}};
constexpr const char* kFormLine = "Quiz";

std::optional<fs::path> horizontallyScaledLinesPDF(testsupport::ScratchDir& dir, bool embedded) {
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    if (!dejaVu) return std::nullopt;
    std::map<char, int> advance;
    const std::optional<std::string> widths = asciiWidths(*dejaVu, advance);
    if (!widths) return std::nullopt;
    std::string contents;
    for (size_t k = 0; k < std::size(kScaledLines); ++k)
        contents += "BT /F1 12 Tf 1 0 0 1 72 " + std::to_string(700 - 40 * int(k)) + " Tm " +
                    std::to_string(kScaledLines[k].scale * 100) + " Tz (" + kScaledLines[k].text + ") Tj ET\n";
    contents += "q /X1 Do Q\n";
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const int64_t file = b.next(), font = b.next(), form = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    b.object(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    b.object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                       ref(font) + " >> /XObject << /X1 " + ref(form) + " >> >> /Contents " + ref(stream) + " >>");
    b.stream(stream, "", contents);
    b.stream(form, " /Type /XObject /Subtype /Form /BBox [0 0 612 792]",
             std::string("BT /F1 12 Tf 1 0 0 1 72 500 Tm 50 Tz (") + kFormLine + ") Tj ET");
    if (embedded) {
        b.stream(file, " /Length1 " + std::to_string(dejaVu->program.size()), dejaVu->program);
        b.object(font, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 /LastChar 126 "
                       "/Widths [" + *widths + " ] /Encoding /WinAnsiEncoding /FontDescriptor << /Type "
                       "/FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                       "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 " +
                           ref(file) + " >> >>");
    } else {
        b.object(file, "null");
        b.object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" +
                           *widths + " ] /Encoding /WinAnsiEncoding >>");
    }
    b.trailerEntries("/Root " + ref(catalog) + " 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return dir.write(embedded ? "scaled-embedded.pdf" : "scaled-standard.pdf", b.bytes());
}

// Drawn at the advances its scale gives, each letter of a line kept its
// face's own width: the letters of a line at half its width ran into each
// other, those of a line at one and a half stood apart (ReportLab's guide
// p34: 0.73 of poppler's ink against MuPDF's 0.85). An independent reader
// of the face each line is drawn in must find every letter of the line that
// much narrower or wider than the unscaled line's, as high; and the form's
// line, whose letters the page's own lines do not show, must be drawn in a
// face that has them.
TEST(PDFWordPlaces, LettersOfALineScaledByItsHorizontalScaleAreDrawnThatMuchNarrowerOrWider) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed (tools/setup.sh)");
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded ? "embedded face" : "standard font's stand-in face");
        if (!embedded)
            ORV_REQUIRE(fs::exists("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"),
                        "NimbusSans-Regular.otf is missing (fonts-urw-base35 provides it)");
        testsupport::ScratchDir dir("scaledletters");
        const std::optional<fs::path> path = horizontallyScaledLinesPDF(dir, embedded);
        ASSERT_TRUE(path);
        const auto bytes = readGzipped(*path);
        ASSERT_TRUE(bytes);
        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
        ASSERT_TRUE(doc);
        const auto result = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(result);
        // The face each line's run is drawn in, by the line's text.
        std::map<std::string, std::string> faceOf;
        for (const Annotation& a : result->annots) {
            if (a.type != "text") continue;
            for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal)
                if (run.embeddedFontId) faceOf[run.text] = *run.embeddedFontId;
        }
        const auto faceBytes = [&](const std::string& text) -> std::optional<fonttest::Bytes> {
            for (const auto& [line, id] : faceOf)
                if (line.find(text) != std::string::npos)
                    for (const auto& [fontId, font] : result->embeddedFonts)
                        if (fontId == id) return fonttest::Bytes(font.begin(), font.end());
            return std::nullopt;
        };
        // Each letter's control box, "character x0 y0 x1 y1", in the face's units.
        const auto boxes = [&](const fonttest::Bytes& font, const std::string& letters) {
            const std::string file = dir.write("face.otf", font).string();
            const auto r = fonttest::runPython(
                dir, "boxes.py",
                "import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools.pens.boundsPen import ControlBoundsPen\n"
                "f = TTFont(sys.argv[1])\ngs = f.getGlyphSet()\ncmap = f.getBestCmap()\n"
                "for c in sys.argv[2]:\n"
                "    if ord(c) not in cmap: print('%s -' % c); continue\n"
                "    p = ControlBoundsPen(gs)\n    gs[cmap[ord(c)]].draw(p)\n"
                "    print('%s %r %r %r %r' % ((c,) + tuple(p.bounds)))\n",
                {file, letters});
            EXPECT_EQ(r.exitCode, 0) << r.output;
            std::map<char, std::optional<std::array<double, 4>>> out;
            std::istringstream in(r.output);
            std::string line;
            while (std::getline(in, line)) {
                if (line.size() < 3) continue;
                std::istringstream v(line.substr(2));
                std::array<double, 4> box{};
                if (v >> box[0] >> box[1] >> box[2] >> box[3]) out[line[0]] = box;
                else out[line[0]] = std::nullopt;
            }
            return out;
        };
        const std::string letters = "mows";
        const auto plainFace = faceBytes("Plain");
        ASSERT_TRUE(plainFace) << "no face draws the unscaled line";
        const auto plain = boxes(*plainFace, letters);
        for (const ScaledLine& line : kScaledLines) {
            if (line.scale == 1) continue;
            SCOPED_TRACE(line.text);
            const auto face = faceBytes(line.text);
            ASSERT_TRUE(face);
            const auto scaled = boxes(*face, letters);
            for (const char c : letters) {
                SCOPED_TRACE(std::string(1, c));
                ASSERT_TRUE(plain.count(c) && plain.at(c) && scaled.count(c) && scaled.at(c));
                const auto& p = *plain.at(c);
                const auto& s = *scaled.at(c);
                EXPECT_NEAR(s[2] - s[0], (p[2] - p[0]) * line.scale, 2.0);
                EXPECT_NEAR(s[0], p[0] * line.scale, 1.0);
                EXPECT_NEAR(s[1], p[1], 1.0);
                EXPECT_NEAR(s[3], p[3], 1.0);
            }
        }
        const auto formFace = faceBytes(kFormLine);
        ASSERT_TRUE(formFace) << "the form's line is drawn in no face";
        for (const auto& [c, box] : boxes(*formFace, kFormLine)) EXPECT_TRUE(box) << c << " is not in its face";
    }
}

}  // namespace

// Lines of a list and of a paragraph as that writer sets them: an indent, a
// number and the space after it in the digits' subset, each glyph moved on
// half a point past its width, and the next word's array opening with the
// move that makes up the last one ("[( )-50(2.)-50( )] [()-50 <Надавите>]");
// and a run of the digits' subset that starts with a space after a word of
// the other ("<눌러서> [()-50( 1.1)]"). The half point between the two runs
// was lost: the word after it came out 0.5 to 0.6 pt before where the page
// sets it. So is a list's number after a blank, its item a tab further on.
TEST(PDFWordPlaces, WordsAfterARunThatMeetsTheNextAtASpaceStartWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const struct {
        const char* what;
        std::vector<Shown> line;
        std::vector<std::string> words;  // the words drawn whole, each starting a string
    } cases[] = {
        {"an indented number, then a space shown last",
         {{"F1", 0, U" 2. ", -50}, {"F2", -50, U"Надавите", 35}}, {"Надавите"}},
        // The item a tab on from its number, the number's glyphs set a tenth
        // of the size closer than their widths: the blank the line starts
        // with is not drawn, and the item's space was sized as if the number
        // were drawn from the line's start, a blank before where it stands.
        {"a number after a blank, the item a tab on",
         {{"F1", 0, U" 1.", 100}, {"F2", -460, U"Надавите", 35}}, {"Надавите"}},
        {"a run that starts with a space",
         {{"F2", 0, U"Урок", -50}, {"F1", -50, U" 1.1", 12}, {"F2", 37, U"й", 0}, {"F1", -49, U" ", 0},
          {"F2", -50, U"КУРСОРА", 35}},
         {"Урок", "1.1", "КУРСОРА"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, double> set;
        const std::string bytes = alternatingSubsetsPDF(*dejaVu, c.line, set);
        ASSERT_FALSE(bytes.empty());
        testsupport::ScratchDir dir("subsetwords");
        const std::vector<DrawnWord> drawn = drawnWords(dir.write("alternating-subsets.pdf", bytes), 0);
        ASSERT_FALSE(drawn.empty());
        for (const std::string& word : c.words) {
            SCOPED_TRACE(word);
            ASSERT_TRUE(set.count(word));
            const double x = set[word];
            // "1.1" is drawn as the start of "1.1й".
            double nearest = INFINITY;
            for (const DrawnWord& w : drawn)
                if (w.word.starts_with(word) && std::abs(w.x - x) < std::abs(nearest - x)) nearest = w.x;
            EXPECT_NEAR(nearest, x, 0.25);
        }
    }
}

namespace {

// Lines whose glyphs a writer sets apart by a move after each glyph, in a
// simple font whose program the page embeds: DejaVu Sans as TrueType, or
// Nimbus Sans as a bare CFF program. Each glyph: its character and the move
// after it (thousandths of the size, as the array writes it).
struct MovedGlyph {
    char c;
    int move;
};
struct MovedLine {
    double size, baseline;
    std::vector<MovedGlyph> glyphs;
    int spacing = 0;  // the move after most glyphs of a justified line
};

// A justified line as xdvipdfmx sets Japanese: a move after every glyph,
// another amount in each line, and a move of its own before a closing mark
// that the writer draws closer.
MovedLine justifiedLine(const std::string& text, int spacing, double baseline) {
    MovedLine line{14, baseline, {}, spacing};
    for (size_t k = 0; k < text.size(); ++k)
        line.glyphs.push_back({text[k], k + 1 == text.size() ? 0 : text[k + 1] == '.' ? 80 : spacing});
    return line;
}

enum class MovedFace { trueType, cff };

// The page in `dir`; each character's width (thousandths of the size) in
// `advance`. Nothing when the face is missing.
std::optional<fs::path> movedGlyphsPDF(testsupport::ScratchDir& dir, MovedFace kind, std::span<const MovedLine> lines,
                                       std::map<char, int>& advance) {
    const bool trueType = kind == MovedFace::trueType;
    const std::optional<SystemFace> face = readSystemFace(trueType ? kDejaVuSans : kNimbusSansOTF);
    if (!face) return std::nullopt;
    const std::optional<std::string> widths = asciiWidths(*face, advance);
    if (!widths) return std::nullopt;
    std::string program;
    if (trueType) {
        program = face->program;
    } else {
        const std::optional<CFFFace> cff = readCFFFace(kNimbusSansOTF);
        if (!cff) return std::nullopt;
        program.assign(cff->cff.begin(), cff->cff.end());
    }
    std::string contents;
    for (const MovedLine& line : lines) {
        contents += "BT /F1 " + std::to_string(line.size) + " Tf 1 0 0 1 72 " + std::to_string(line.baseline) + " Tm [";
        for (const MovedGlyph& g : line.glyphs) {
            contents += std::string("(") + g.c + ")";
            if (g.move != 0) contents += std::to_string(g.move);
        }
        contents += "] TJ ET\n";
    }
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const int64_t file = b.next(), font = b.next();
    writeOneFontPage(b, catalog, pages, page, font, stream);
    b.stream(stream, "", contents);
    const std::string name = trueType ? "ABCDEF+DejaVuSans" : "ABCDEF+NimbusSans-Regular";
    b.stream(file, trueType ? " /Length1 " + std::to_string(program.size()) : std::string(" /Subtype /Type1C"),
             program);
    b.object(font, "<< /Type /Font /Subtype /" + std::string(trueType ? "TrueType" : "Type1") + " /BaseFont /" + name +
                       " /FirstChar 32 /LastChar 126 /Widths [" + *widths + " ]" +
                       (trueType ? " /Encoding /WinAnsiEncoding" : "") +
                       " /FontDescriptor << /Type /FontDescriptor /FontName /" + name +
                       " /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                       "/CapHeight 700 /StemV 80 /" +
                       (trueType ? "FontFile2 " : "FontFile3 ") + std::to_string(file) + " 0 R >> >>");
    b.trailerEntries("/Root " + std::to_string(catalog) + " 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return dir.write(name.substr(7) + ".pdf", b.bytes());
}

// Where poppler ends the word of a page's line at `baseline` (pdftotext
// -bbox: the box of the word whose text is `word`); infinity when it reads none.
double popplerWordEnd(const fs::path& pdf, const std::string& word, double baseline) {
    const auto r = testsupport::runOnPath("pdftotext", {"-bbox", pdf.string(), "-"});
    std::istringstream in(r.out);
    for (std::string row; std::getline(in, row);) {
        const size_t open = row.find("<word "), close = row.find("</word>");
        if (open == std::string::npos || close == std::string::npos) continue;
        const size_t text = row.find('>', open) + 1;
        if (row.substr(text, close - text) != word) continue;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (std::sscanf(row.c_str() + open, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1,
                        &y1) == 4 &&
            y0 <= baseline && baseline <= y1 + 1)
            return x1;
    }
    return INFINITY;
}

// Drawn at its face's advances, a line justified by a move after each glyph
// kept the move only where every glyph of the array had the same one: a
// closing mark drawn closer (xdvipdfmx's Japanese lines), or a glyph that
// takes the page's kerning, left the whole line at the face's advances, its
// glyphs up to 13 pt short of their places by its end; and a face of
// PostScript outlines the page embeds was never drawn spaced (in a TrueType
// face, whose spaced copies are cut down, the glyphs after a move of their
// own are still off by it; a few glyphs, one moved back further than the
// rest are moved on, were drawn spaced and the glyphs after it 3.6 pt off at
// 40 pt). A logo's word
// whose every glyph the page moves by its own amount (a drawing program's
// kerning and letter spacing, rsvg through cairo) was drawn 25 pt too wide
// at 60 pt. Each glyph must be drawn where the page sets it, whatever the
// face's outlines; poppler ends each line where the page sets it.
TEST(PDFWordPlaces, GlyphsEachMovedOnByTheArrayAreDrawnWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    ORV_REQUIRE(fs::exists(kNimbusSansOTF), kNimbusSansOTF.string() + " is missing (fonts-urw-base35 provides it)");
    ORV_REQUIRE_PROGRAM("pdftotext");
    struct Case {
        const char* name;
        std::vector<MovedLine> lines;
    };
    const Case cases[] = {
        {"justified lines",
         {justifiedLine("Theseglyphsarespacedapart.Somemore", -30, 600),
          justifiedLine("Anotherlinespacedotherwise.Andmore", -45, 560)}},
        {"a logo's word",
         {{60, 600, {{'R', 77}, {'e', 39}, {'q', 84}, {'u', 50}, {'e', 60}, {'s', 71}, {'t', 47}, {'s', 0}}}}},
        // Most glyphs moved on alike, the first moved back further than
        // they are moved on (a sample of tone letters): no letter spacing.
        {"a few glyphs, one moved back", {{40, 600, {{'x', -60}, {'y', 30}, {'z', 30}, {'w', 30}, {'v', 0}}}}},
    };
    for (const MovedFace kind : {MovedFace::trueType, MovedFace::cff}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind == MovedFace::trueType ? "TrueType, " : "CFF, ") + c.name);
            testsupport::ScratchDir dir("movedglyphs");
            std::map<char, int> advance;
            const std::optional<fs::path> path = movedGlyphsPDF(dir, kind, c.lines, advance);
            ASSERT_TRUE(path);
            const std::vector<DrawnWord> glyphs = drawnWords(*path, 0, true);
            ASSERT_FALSE(glyphs.empty());
            for (const MovedLine& line : c.lines) {
                const double baseline = 792 - line.baseline;
                double pen = 72;
                std::string word;
                // A TrueType face's copy for a line's spacing is cut down to
                // the line's glyphs and takes no kerning: what follows a move
                // of its own in a justified line is drawn off by that move.
                bool pastOwnMove = false;
                const bool cutCopy = kind == MovedFace::trueType && line.spacing != 0;
                for (size_t k = 0; k < line.glyphs.size(); ++k) {
                    const MovedGlyph& g = line.glyphs[k];
                    SCOPED_TRACE(std::string("glyph ") + std::to_string(k) + " " + g.c);
                    const bool unchecked = cutCopy && pastOwnMove;
                    pastOwnMove = pastOwnMove || (k + 1 < line.glyphs.size() && g.move != line.spacing);
                    const auto found = [&](const DrawnWord& w) {
                        return w.word == std::string(1, g.c) && std::abs(w.y - baseline) < line.size;
                    };
                    double nearest = INFINITY;
                    for (const DrawnWord& w : glyphs)
                        if (found(w) && std::abs(w.x - pen) < std::abs(nearest - pen)) nearest = w.x;
                    if (!unchecked) {
                        EXPECT_NEAR(nearest, pen, 0.25);
                    }
                    word += g.c;
                    pen += (advance[g.c] - (k + 1 < line.glyphs.size() ? g.move : 0)) * line.size / 1000;
                }
                // The last glyph ends where poppler ends the word.
                EXPECT_NEAR(popplerWordEnd(*path, word, baseline), pen, 0.05);
                EXPECT_TRUE(!cutCopy || pastOwnMove);
            }
        }
    }
}

// A page of two lines in a Type 3 font of bitmap glyphs, as pdfTeX writes a
// font it has only as bitmaps (and Ghostscript re-writes it): each glyph an
// image mask, its name its letter, and the page kerning a few pairs inside
// the words ("T" 82 "erry"). `capital`: how tall the capitals' boxes are in
// thousandths of text space (720 is the usual em's; taller glyphs make text
// of a larger size). The glyphs' advances go to `advance`.
struct KernedBitmapLine {
    double baseline;                           // from the page's bottom
    std::vector<std::pair<char, int>> glyphs;  // each glyph and the move after it
};

fs::path kernedBitmapFontPDF(const testsupport::ScratchDir& dir, int capital,
                             const std::vector<KernedBitmapLine>& lines, std::map<char, int>& advance) {
    advance = {{' ', 333}, {'F', 569}, {'T', 722}, {'a', 500}, {'b', 556}, {'e', 444},
               {'h', 556}, {'n', 556}, {'r', 392}, {'u', 556}, {'y', 528}};
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next(), font = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    std::string procs, differences = "32", widths;
    for (const auto& [c, w] : advance) {
        const std::string name = c == ' ' ? "space" : std::string(1, c);
        const int64_t proc = b.next();
        // A space is drawn by no sample; a letter's mask fills its box.
        const std::string glyph = c == ' ' ? std::to_string(w) + " 0 0 0 0 0 d1"
                                           : std::to_string(w) + " 0 0 0 " + std::to_string(w) + " " +
                                                 std::to_string(capital) + " d1 q " + std::to_string(w) + " 0 0 " +
                                                 std::to_string(capital) +
                                                 " 0 0 cm BI /IM true /W 2 /H 2 /F /AHx ID 0000> EI Q";
        b.stream(proc, "", glyph);
        procs += "/" + name + " " + ref(proc) + " ";
    }
    for (int code = 32; code <= 'y'; ++code) {
        const auto a = advance.find(char(code));
        differences += a == advance.end() ? " /.notdef"
                       : a->first == ' '  ? " /space"
                                          : " /" + std::string(1, char(code));
        widths += " " + std::to_string(a == advance.end() ? 0 : a->second);
    }
    std::string contents = "BT /T3 12 Tf";
    for (const KernedBitmapLine& line : lines) {
        contents += " 1 0 0 1 72 " + std::to_string(line.baseline) + " Tm [";
        for (const auto& [c, move] : line.glyphs)
            contents += "(" + std::string(1, c) + ")" + (move ? std::to_string(move) + " " : "");
        contents += "] TJ";
    }
    contents += " ET";
    b.object(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    b.object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << /T3 " +
                       ref(font) + " >> >> /Contents " + ref(stream) + " >>");
    b.stream(stream, "", contents);
    b.object(font, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 722 " +
                       std::to_string(capital) + "] /CharProcs << " + procs +
                       ">> /Encoding << /Type /Encoding /Differences [" + differences +
                       "] >> /FirstChar 32 /LastChar 121 /Widths [" + widths + "] >>");
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return dir.write("kernedbitmap.pdf", b.bytes());
}

// The glyphs of a bitmap font that the page kerns inside its words ("T"
// moved 82 thousandths closer to "erry", "F" to "ebruary") were drawn in its
// face of those glyphs at its advances: every glyph after the pair a point
// right of its place at 12 pt, and the word that much wider than poppler
// draws it. Each glyph is drawn where the page sets it, and each word ends
// where poppler ends it, whatever size the font's glyphs make its text.
TEST(PDFWordPlaces, GlyphsOfABitmapFontThePageKernsAreDrawnWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::vector<KernedBitmapLine> lines = {
        {700,
         {{'T', 82},
          {'e', 0},
          {'r', 0},
          {'r', 0},
          {'y', -333},
          {'T', 0},
          {'h', 0},
          {'e', 0},
          {'r', 0},
          {'n', 0},
          {'e', 0},
          {'a', 0},
          {'u', 0}}},
        {676,
         {{'F', 82},
          {'e', 0},
          {'b', 0},
          {'r', 0},
          {'u', 0},
          {'a', 0},
          {'r', 0},
          {'y', -333},
          {'T', 82},
          {'u', 0},
          {'b', 0},
          {'a', 0}}},
    };
    for (const int capital : {720, 1000}) {
        SCOPED_TRACE("capitals " + std::to_string(capital) + " thousandths tall");
        testsupport::ScratchDir dir("kernedbitmap");
        std::map<char, int> advance;
        const fs::path path = kernedBitmapFontPDF(dir, capital, lines, advance);
        const std::vector<DrawnWord> glyphs = drawnWords(path, 0, true);
        ASSERT_FALSE(glyphs.empty());
        for (const KernedBitmapLine& line : lines) {
            const double baseline = 792 - line.baseline;
            double pen = 72;
            std::string word;
            for (size_t k = 0; k < line.glyphs.size(); ++k) {
                const auto [c, move] = line.glyphs[k];
                const double width = advance.at(c) * 12.0 / 1000;
                SCOPED_TRACE(std::string("glyph ") + std::to_string(k) + " " + c);
                EXPECT_NEAR(nearestDrawnX(glyphs, std::string(1, c), baseline, pen), pen, 0.25);
                word += c;
                pen += width;
                if (move < -200 || k + 1 == line.glyphs.size()) {
                    // The word ends where poppler ends it.
                    EXPECT_NEAR(popplerWordEnd(path, word, baseline), pen, 0.05) << word;
                    word.clear();
                }
                pen -= move * 12.0 / 1000;
            }
        }
    }
}
}  // namespace

namespace {

// One string a page shows at a text matrix of its own, in Times-Roman (a
// standard font the page does not embed): its size, where it starts and
// its baseline (points, y up) and its text.
struct PlacedString {
    double size, x, y;
    const char* text;
};

// pdftotext's words of a page, with where each starts, in reading order.
std::vector<std::pair<std::string, double>> popplerWordStarts(const fs::path& pdf) {
    std::vector<std::pair<std::string, double>> out;
    const auto r = testsupport::runOnPath("pdftotext", {"-bbox", pdf.string(), "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    for (std::string row; std::getline(in, row);) {
        const size_t open = row.find("<word "), close = row.find("</word>");
        double x0 = 0;
        if (open == std::string::npos || close == std::string::npos ||
            std::sscanf(row.c_str() + open, "<word xMin=\"%lf\"", &x0) != 1)
            continue;
        const size_t text = row.find('>', open) + 1;
        out.emplace_back(row.substr(text, close - text), x0);
    }
    return out;
}

}  // namespace

// TeX sets a subscript or a superscript at a text matrix of its own, in a
// size of its own, and the text after it at the next: "I" with the subscript
// "n" and a full stop after it, "A" with the exponent "2" and a comma, beside
// a column of a matrix whose entries sit on baselines above and below the
// line. The script is an object of its own; sorted along the baselines, it
// may come a few runs after the stop, which then joined the letter across
// the hole the script leaves and was drawn where the letter ends, over the
// script ("I.n" where poppler reads the page "In ."). Every word of the
// export starts where poppler reads it in the source.
TEST(PDFWordPlaces, TheTextAfterAScriptOfItsOwnStartsWhereThePageSetsIt) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const struct {
        const char* what;
        std::vector<PlacedString> shown;  // in the order the page shows them
    } cases[] = {
        {"a subscript, the matrix before it",
         {{10, 20, 44, "0"},
          {10, 46, 50, "I"},
          {10, 20, 38, "0"},
          {10, 20, 62, "0"},
          {10, 20, 50, "0"},
          {10, 36, 50, "="},
          {7, 49.33, 48.5, "n"},
          {10, 20, 56, "0"},
          {10, 53.5, 50, "."}}},
        {"a superscript, the matrix after it",
         {{10, 80, 56, "0"},
          {10, 36, 50, "="},
          {10, 46, 50, "A"},
          {10, 80, 62, "0"},
          {10, 57.22, 50, ","},
          {10, 80, 38, "0"},
          {7, 53.22, 53.6, "2"},
          {10, 80, 50, "0"},
          {10, 80, 44, "0"}}},
    };
    testsupport::ScratchDir dir("scriptsapart");
    ASSERT_TRUE(dir.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string content = "BT\n";
        for (const PlacedString& s : c.shown)
            content += "/F1 " + std::to_string(s.size) + " Tf 1 0 0 1 " + std::to_string(s.x) + " " +
                       std::to_string(s.y) + " Tm (" + s.text + ") Tj\n";
        content += "ET\n";
        testsupport::PDFFixtureBuilder b;
        writeOneFontPage(b, 1, 2, 3, 4, 5, "0 0 120 100");
        b.object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
        b.stream(5, "", content);
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const fs::path path = dir.write("scripts.pdf", b.bytes()), ours = dir.path() / "ours.pdf";
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const auto source = popplerWordStarts(path), exported = popplerWordStarts(ours);
        ASSERT_GE(source.size(), 8u);
        const auto spelt = [](const std::vector<std::pair<std::string, double>>& words) {
            std::string out;
            for (const auto& [word, x] : words) out += word + " ";
            return out;
        };
        if (exported.size() != source.size()) {
            ADD_FAILURE() << "ours reads " << spelt(exported) << "where poppler reads the page " << spelt(source);
            continue;
        }
        // The export draws the page at its print scale: the first and the
        // last word give it.
        const size_t last = source.size() - 1;
        const double scale = (exported[last].second - exported[0].second) / (source[last].second - source[0].second);
        ASSERT_GT(scale, 0.5);
        for (size_t k = 0; k < source.size(); ++k) {
            EXPECT_EQ(exported[k].first, source[k].first) << k;
            EXPECT_NEAR(exported[k].second, exported[0].second + scale * (source[k].second - source[0].second),
                        0.25 * scale)
                << source[k].first << " (word " << k << ")";
        }
    }
}

namespace {

// A table as a word processor prints its tabbed columns: each row one text
// array at 1 pt under a text matrix of 12, its spaces widened by word
// spacing to about three ems each and the array's moves pulling the words
// back to their tab stops, in a simple TrueType font over DejaVu Sans.
struct TabbedPiece {
    const char* shown;
    int moveAfter;  // the array's number after the string
};
struct TabbedRow {
    double wordSpacing, charSpacing;  // Tw, Tc in the text space of 1 pt
    std::vector<TabbedPiece> pieces;
};
const TabbedRow kTabbedRows[] = {
    {2.72279, -0.0006, {{"ILIST ", 2390}, {"  105000 ", 335}, {"105470 ", 0}}},
    {2.7224, -0.0002, {{"LAI ", 1500}, {"  105020-57 ", 1780}, {"105400-37 ", 0}}},
    {2.38741, -0.0002, {{"MBYTE ", 110}, {" ", -335}, {"105120 105765 standard", 0}}},
};
constexpr double kTabbedScale = 12, kTabbedLeft = 90, kTabbedTop = 700, kTabbedRowStep = 14;

// Before, a space was made at most five times as wide as the face draws it:
// the words after a tab stop were drawn up to 19 pt short of their column
// (Acrobat's print of a Word table: 0.73 of poppler's ink against MuPDF's
// 0.79). Every word of every row must start where the page sets it.
TEST(PDFWordPlaces, WordsOfATableSpacedByWideWordSpacingStartInTheirColumns) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    std::map<char, int> advance;
    const std::optional<std::string> widths = asciiWidths(*dejaVu, advance);
    ASSERT_TRUE(widths);
    std::string contents;
    // Each row's words and where the page sets them.
    std::vector<std::vector<std::pair<std::string, double>>> set;
    for (size_t row = 0; row < std::size(kTabbedRows); ++row) {
        const TabbedRow& r = kTabbedRows[row];
        contents += "BT /F1 1 Tf " + std::to_string(r.charSpacing) + " Tc " + std::to_string(r.wordSpacing) +
                    " Tw 12 0 0 12 " + std::to_string(kTabbedLeft) + " " +
                    std::to_string(kTabbedTop - kTabbedRowStep * double(row)) + " Tm [";
        auto& words = set.emplace_back();
        double pen = 0;  // text space units from the row's start
        bool inWord = false;
        for (const TabbedPiece& p : r.pieces) {
            contents += std::string("(") + p.shown + ") " + std::to_string(p.moveAfter) + " ";
            for (const char* c = p.shown; *c; ++c) {
                if (*c != ' ' && !inWord) words.push_back({"", kTabbedLeft + kTabbedScale * pen});
                if (*c != ' ') words.back().first += *c;
                inWord = *c != ' ';
                pen += advance[*c] / 1000.0 + r.charSpacing + (*c == ' ' ? r.wordSpacing : 0);
            }
            pen -= p.moveAfter / 1000.0;
        }
        contents += "] TJ ET\n";
    }
    testsupport::ScratchDir dir("tabbedrows");
    const fs::path path =
        dir.write("tabbed-rows.pdf", asciiTrueTypePage(contents, dejaVu->program, "ABCDEF+DejaVuSans", *widths,
                                                       "/Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
                                                       "/Ascent 928 /Descent -236 /CapHeight 700 /StemV 80"));
    const std::vector<DrawnWord> drawn = drawnWords(path, 0);
    ASSERT_FALSE(drawn.empty());
    // Each word of the table is shown once: it is looked for by its text
    // alone, whatever line of whichever box it was stacked into.
    for (size_t row = 0; row < set.size(); ++row) {
        for (const auto& [word, x] : set[row]) {
            SCOPED_TRACE("row " + std::to_string(row) + " " + word);
            double found = INFINITY;
            for (const DrawnWord& w : drawn)
                if (w.word == word && std::abs(w.x - x) < std::abs(found - x)) found = w.x;
            EXPECT_NEAR(found, x, 0.3);
        }
    }
}

}  // namespace
