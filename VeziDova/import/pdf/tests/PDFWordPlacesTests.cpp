// ctest-labels: pdfimport text
// Words of real pages drawn where the PDF sets them, read from the files of
// the corpus in place: a line alone on its page (a plot's label set as one
// array, its word space a kerning gap), the paragraphs of a manual whose
// fonts are dvips's bitmap fonts, an italic word sized a fortieth apart from
// the roman words after it, and the justified lines of a manual whose
// typesetter stretches and shrinks its glyphs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"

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

// A file that is not gzipped is read as it is.
std::vector<DrawnWord> drawnWords(const fs::path& path, size_t page) {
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
                const size_t end = std::min(run.text.find(' ', from), run.text.size());
                if (end > from)
                    out.push_back(
                        {run.text.substr(from, end - from),
                         *a.x + (run.lx + width(std::string_view(run.text).substr(0, from))) * TextLayout::ptPerPx,
                         a.y.value_or(0) + run.ly * TextLayout::ptPerPx});
                from = end + 1;
            }
        }
    }
    return out;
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

// A page made here as a typesetter sets justified lines: a whole face
// embedded under Identity-H with its own widths, one line of words to a text
// matrix that stretches or shrinks it by a fiftieth, or leaves it. Every word
// must be drawn where the page sets it; set 0.98 wide, each word came out a
// fiftieth of the words before it further right (7 pt by the line's last
// word), while a line set 1.02 wide was placed word by word.
TEST(PDFWordPlaces, WordsOfALineSetNarrowerOrWiderThanItsFaceStartWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::u32string line = U"Somewhat longer words than usual make this example";
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::string widths = "/W [";
    std::map<char32_t, int> advance;
    for (const char32_t c : line) {
        if (advance.count(c)) continue;
        const std::optional<int> w = thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c));
        ASSERT_TRUE(w);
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
    constexpr double size = 16, left = 40;
    const double scales[] = {0.98, 1.0, 1.02};
    const double baselines[] = {700, 650, 600};
    std::string contents = "BT /F1 16 Tf";
    for (size_t k = 0; k < std::size(scales); ++k)
        contents += " " + std::to_string(scales[k]) + " 0 0 1 " + std::to_string(left) + " " +
                    std::to_string(baselines[k]) + " Tm " + dejaVu->shown(line) + " Tj";
    contents += " ET";
    testsupport::ScratchDir dir("wordplaces");
    const fs::path path = dir.write("stretched-lines.pdf", dejaVuPagePDF(dejaVu->program, cmap, contents, widths));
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
            double nearest = INFINITY;
            for (const DrawnWord& w : words)
                if (w.word == word && std::abs(w.y - baseline) < 10 && std::abs(w.x - x) < std::abs(nearest - x))
                    nearest = w.x;
            EXPECT_NEAR(nearest, x, 0.25);
        }
    }
}

}  // namespace
