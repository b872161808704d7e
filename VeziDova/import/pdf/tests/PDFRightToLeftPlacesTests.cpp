// ctest-labels: pdfimport rtl
// Lines of Hebrew as an office writer sets them, drawn where the page sets
// their letters: the letters in one string from their left end, a full stop
// after them (before them in reading) in a string of its own set a little
// back, the widths rounded to whole thousandths.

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
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/Utf.h"
#include "testsupport/StrictTests.h"

namespace {

namespace fs = std::filesystem;

constexpr double kLeft = 56.9, kSize = 12;

struct HebrewLine {
    const char* name;
    std::u32string reading;  // in reading order; the page draws it the other way round
    double baseline;         // on the page, from its bottom
    double stopBack;         // how far back the full stop after the letters is set; none when negative
    double spaceMove;        // what the page moves on after each space, thousandths of the size
    double kernMove = 0;     // what it moves on between two letters
};

const HebrewLine kLines[] = {
    {"a stop set back",
     U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D5\u05D1\u05E8\u05DB\u05D4 "
     U"\u05DC\u05DB\u05D5\u05DC\u05DD \u05D4\u05D9\u05D5\u05DD",
     700, 0.15, 0},
    {"a stop set on",
     U"\u05D0\u05D9\u05DF \u05DC\u05D4\u05EA\u05E7\u05D9\u05DF \u05D0\u05EA \u05D4\u05D7\u05D1\u05D9\u05DC\u05D4", 660,
     -0.2, 0},
    {"letters alone",
     U"\u05E9\u05DD \u05D7\u05D1\u05D9\u05DC\u05D4 \u05DC\u05D4\u05E1\u05E8\u05D4 \u05E0\u05D3\u05E8\u05E9 "
     U"\u05D1\u05D6\u05DE\u05DF \u05D4\u05E4\u05E2\u05D5\u05DC\u05D4",
     620, NAN, 0},
    // Spaces stretched to justify the line: the layout draws it narrower
    // than the page, from the right end, where its reading starts.
    {"justified",
     U"\u05D1\u05E8\u05D5\u05DB\u05D9\u05DD \u05D4\u05D1\u05D0\u05D9\u05DD \u05DC\u05D1\u05D9\u05EA "
     U"\u05D4\u05E1\u05E4\u05E8",
     580, NAN, 400},
    // Letters set a thousandth closer than their widths, as a presentation
    // writer kerns them: the layout draws the line a quarter point wider
    // than the page, which its two ends share.
    {"kerned",
     U"מחרוזת מספק את החבילה "
     U"נדרשת",
     540, NAN, 0, -1},
};

// Where a line's letters and its stop are set on the page, and where the
// layout draws them.
struct Places {
    double lettersFrom = NAN, lettersTo = NAN, stopFrom = NAN;
};

std::string hex4(unsigned v) {
    char out[8];
    std::snprintf(out, sizeof out, "%04X", v);
    return out;
}

// The page: each line's letters as the writer draws them, left to right, in
// one string (spaces moved on by `spaceMove`), then the stop in a string of
// its own. `set`: where each line's letters and stop are set, x from the
// page's left.
std::optional<std::string> hebrewLinesPDF(const SystemFace& face, std::vector<Places>& set) {
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::string chars, widths = "/W [";
    std::map<char32_t, int> advance;
    for (const HebrewLine& line : kLines)
        for (const char32_t c : line.reading + U".")
            if (!advance.count(c)) {
                const std::optional<int> w = thousandthsOf(face.program, face.glyphs.at(c));
                if (!w) return std::nullopt;
                advance[c] = *w;
                chars += "<" + face.code(c) + "> <" + hex4(unsigned(c)) + ">\n";
                widths += " " + std::to_string(face.glyphs.at(c)) + " [" + std::to_string(*w) + "]";
            }
    cmap += std::to_string(advance.size()) + " beginbfchar\n" + chars + "endbfchar\n";
    widths += " ]";
    std::string contents;
    set.clear();
    for (const HebrewLine& line : kLines) {
        const std::u32string seen(line.reading.rbegin(), line.reading.rend());
        std::string array = "[<";
        double pen = 0;  // thousandths of the size
        for (size_t i = 0; i < seen.size(); ++i) {
            const char32_t c = seen[i];
            array += face.code(c);
            pen += advance[c];
            const double move = c == U' '                                    ? line.spaceMove
                                : i + 1 < seen.size() && seen[i + 1] != U' ' ? line.kernMove
                                                                             : 0;
            if (move != 0) {
                array += "> " + std::to_string(-move) + " <";
                pen += move;
            }
        }
        array += ">]";
        Places p;
        p.lettersFrom = kLeft;
        p.lettersTo = kLeft + pen * kSize / 1000;
        contents += "BT " + std::to_string(kLeft) + " " + std::to_string(line.baseline) + " Td /F1 " +
                    std::to_string(kSize) + " Tf " + array + " TJ ET\n";
        if (std::isfinite(line.stopBack)) {
            p.stopFrom = p.lettersTo - line.stopBack;
            contents += "BT " + std::to_string(p.stopFrom) + " " + std::to_string(line.baseline) + " Td /F1 " +
                        std::to_string(kSize) + " Tf " + face.shown(U".") + " Tj ET\n";
        }
        set.push_back(p);
    }
    return dejaVuPagePDF(face.program, cmap, contents, widths);
}

// Where the layout draws the letters (the text but the stop) and the stop
// of the object that holds the line at `baseline`, x on the page.
std::optional<Places> drawnPlaces(const OrvPDFPageResult& page, double baseline) {
    const auto resolver = AnnotFontResolver::shared();
    for (const auto& [id, bytes] : page.embeddedFonts)
        resolver->registerEmbeddedFont(id, std::span<const uint8_t>(bytes));
    for (const Annotation& a : page.annots) {
        if (a.type != "text" || !a.text || !a.x || !a.baselineY || std::abs(*a.baselineY - (792 - baseline)) > 1)
            continue;
        // The page's objects are placed in design pixels, 4/3 of a point:
        // the box is that much wider than its width in points, the text
        // keeps its size in points.
        TextLayout::Model model = TextLayout::makeTextLayoutModel(a);
        model.w *= TextLayout::pxPerPt;
        const TextLayout::Result laid = TextLayout::layoutCore(model);
        const std::string& text = *a.text;
        const size_t stop = text.find('.');
        const size_t from = stop == 0 ? 1 : 0, to = stop == std::string::npos || stop == 0 ? text.size() : stop;
        const auto letters = TextLayout::logicalRangeExtents(laid, 0, int64_t(from), int64_t(to));
        if (letters.empty()) return std::nullopt;
        Places p;
        p.lettersFrom = *a.x + letters.front().first * TextLayout::ptPerPx;
        p.lettersTo = *a.x + letters.back().second * TextLayout::ptPerPx;
        if (stop != std::string::npos) {
            const auto s = TextLayout::logicalRangeExtents(laid, 0, int64_t(stop), int64_t(stop + 1));
            if (!s.empty()) p.stopFrom = *a.x + s.front().first * TextLayout::ptPerPx;
        }
        return p;
    }
    return std::nullopt;
}

// Before, the layout drew each line from its box's right end, the PDF's end
// of the line: the rounded widths and the stop's tenth of a point moved
// every letter to its left, 0.05 to 0.2 pt off its place, and at 72 dpi a
// page of such lines kept 0.86 of poppler's ink against MuPDF's 0.94. The
// letters of a line must start where the page starts them and the stop
// stand near its place; a line kerned inside its words is drawn from its
// middle; a justified line, which the layout draws narrower, keeps its
// right end.
TEST(PDFRightToLeftPlaces, LettersOfAnOfficeWritersHebrewLinesStandWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    std::vector<Places> set;
    const std::optional<std::string> pdf = hebrewLinesPDF(*dejaVu, set);
    ASSERT_TRUE(pdf);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    for (size_t k = 0; k < std::size(kLines); ++k) {
        const HebrewLine& line = kLines[k];
        SCOPED_TRACE(line.name);
        const std::optional<Places> drawn = drawnPlaces(*page, line.baseline);
        ASSERT_TRUE(drawn);
        if (line.spaceMove > 0) {
            EXPECT_NEAR(drawn->lettersTo, set[k].lettersTo, 0.03);
            EXPECT_GT(drawn->lettersFrom, set[k].lettersFrom + 3);
            continue;
        }
        if (line.kernMove != 0) {
            const double wider = (drawn->lettersTo - drawn->lettersFrom) - (set[k].lettersTo - set[k].lettersFrom);
            EXPECT_GT(wider, 0.2);
            EXPECT_NEAR(drawn->lettersFrom, set[k].lettersFrom - wider / 2, 0.03);
            EXPECT_NEAR(drawn->lettersTo, set[k].lettersTo + wider / 2, 0.03);
            continue;
        }
        EXPECT_NEAR(drawn->lettersFrom, set[k].lettersFrom, 0.03);
        EXPECT_NEAR(drawn->lettersTo, set[k].lettersTo, 0.1);
        if (std::isfinite(line.stopBack)) {
            EXPECT_NEAR(drawn->stopFrom, set[k].stopFrom, 0.25);
        }
    }
}

}  // namespace
