// ctest-labels: pdfimport text
// Words of real pages drawn where the PDF sets them, read from the files of
// the corpus in place: a line alone on its page (a plot's label set as one
// array, its word space a kerning gap), the paragraphs of a manual whose
// fonts are dvips's bitmap fonts, an italic word sized a fortieth apart from
// the roman words after it, and the justified lines of a manual whose
// typesetter stretches and shrinks its glyphs.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/WhiteSpace.h"
#include "testsupport/StrictTests.h"

namespace {

namespace fs = std::filesystem;

// Where the layout draws a word that starts a run: its x on the page in
// points: the object's place plus the run's start in it.
struct DrawnWord {
    std::string word;
    double x;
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
            const std::string word(base::trimWhiteSpaceAndNewlines(run.text));
            if (!word.empty() && word == run.text) out.push_back({word, *a.x + run.lx * TextLayout::ptPerPx});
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

}  // namespace
