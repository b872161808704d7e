// ctest-labels: pdfimport text
// ctest-tools: orv-convert
// A word processor's chart of a script's characters, each set on its own
// where the page places it and the signs shown on a dotted circle: the
// type sample of Padauk (page 2) charts the Myanmar blocks so. Every
// character the chart shows is drawn where the page sets it, as MuPDF finds
// it in the source and as poppler draws it.

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

fs::path typeSample() { return unpackedCache() / "usr/share/doc/fonts-sil-padauk/documentation/Padauk-typesample.pdf"; }

// A character and where its origin stands: points from the page's top left.
struct Placed {
    char32_t c = 0;
    double x = 0, y = 0;
};

// The characters MuPDF reads from a page (1-based), with their origins.
std::optional<std::vector<Placed>> mupdfOrigins(const fs::path& pdf, int page) {
    const auto r =
        testsupport::runOnPath("mutool", {"draw", "-F", "stext", "-o", "-", pdf.string(), std::to_string(page)});
    if (r.exitCode != 0) return std::nullopt;
    static const std::regex tag(R"re(<char\b[^>]*?\bx="([-\d.]+)" y="([-\d.]+)"[^>]*?\bc="([^"]*)")re");
    std::vector<Placed> out;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string c = m[3];
        char32_t scalar = 0;
        if (c.starts_with("&#x") && c.ends_with(";")) {
            scalar = char32_t(std::stoul(c.substr(3, c.size() - 4), nullptr, 16));
        } else if (!c.empty() && c.front() != '&') {
            size_t at = 0;
            scalar = base::decodeUtf8(c, at);
        }
        if (scalar != 0) out.push_back({scalar, std::stod(m[1]), std::stod(m[2])});
    }
    return out;
}

// The first character of each run the layout draws the page's text objects
// in, and where it draws it: the object's first baseline stands where the
// PDF sets it.
std::vector<Placed> drawnRunStarts(const OrvPDFPageResult& page) {
    registerPageFaces(page);
    std::vector<Placed> out;
    for (const Annotation& a : page.annots) {
        if (a.type != "text" || !a.x || !a.baselineY) continue;
        const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
        for (const TextLayout::Run& run : laid.runsLocal) {
            if (run.text.empty()) continue;
            size_t at = 0;
            out.push_back({base::decodeUtf8(run.text, at), *a.x + run.lx / TextLayout::pxPerPt,
                           *a.baselineY + (run.ly - laid.topInset - laid.ascent) / TextLayout::pxPerPt});
        }
    }
    return out;
}

// The chart's characters as MuPDF finds them in the source, and the
// first character of each run the import draws, where it draws it.
struct Chart {
    std::vector<Placed> theirs, ours;
};

std::optional<Chart> chartOfTypeSample() {
    const std::optional<std::vector<Placed>> theirs = mupdfOrigins(typeSample(), 2);
    EXPECT_TRUE(theirs) << "mutool reads the source";
    const std::optional<std::string> bytes = base::readFile(typeSample());
    if (!theirs || !bytes) return std::nullopt;
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    if (!doc) return std::nullopt;
    const std::optional<OrvPDFPageResult> page = OrvPDFImport::convertPageTask(*doc, 1, {});
    if (!page) return std::nullopt;
    return Chart{*theirs, drawnRunStarts(*page)};
}

// The letters `which` picks that the import draws a run from: how many, and
// those drawn more than 0.4 pt from where MuPDF finds them on their line
// (the nearest, where MuPDF reads the letter more than once there).
struct Off {
    size_t seen = 0;
    std::string far;
};

template <typename Which>
Off lettersOff(const Chart& chart, Which which) {
    Off out;
    for (const Placed& ours : chart.ours) {
        if (!which(ours.c)) continue;
        const Placed* set = nullptr;
        for (const Placed& t : chart.theirs)
            if (t.c == ours.c && std::abs(t.y - ours.y) < 1 &&
                (!set || std::abs(t.x - ours.x) < std::abs(set->x - ours.x)))
                set = &t;
        std::string c;
        base::appendUtf8(c, ours.c);
        if (!set) {
            out.far += " " + c + " not in the source at y " + std::to_string(ours.y) + ";";
            continue;
        }
        ++out.seen;
        if (std::abs(ours.x - set->x) > 0.4)
            out.far += " " + c + " at " + std::to_string(ours.x) + " for " + std::to_string(set->x) + ";";
    }
    return out;
}

// A page as poppler renders it in grey at 144 dpi (two pixels to the
// point), one byte a pixel.
struct Grey {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    // How dark the pixel at (x, y) points is, 0 to 255.
    int ink(double x, double y) const {
        const int i = int(std::floor(2 * x)), j = int(std::floor(2 * y));
        if (i < 0 || j < 0 || i >= w || j >= h) return 0;
        return 255 - px[size_t(j) * size_t(w) + size_t(i)];
    }
    // Where the ink of a box of the page is centred along x, in points.
    std::optional<double> inkCentre(double left, double top, double right, double bottom) const {
        double sum = 0, weight = 0;
        for (double y = top; y < bottom; y += 0.5)
            for (double x = left; x < right; x += 0.5) {
                sum += ink(x, y) * (x + 0.25);
                weight += ink(x, y);
            }
        if (!(weight > 0)) return std::nullopt;
        return sum / weight;
    }
};

std::optional<Grey> popplerGrey(const fs::path& pdf, int page, const fs::path& out) {
    const std::string at = std::to_string(page);
    const auto r = testsupport::runOnPath(
        "pdftoppm", {"-r", "144", "-gray", "-singlefile", "-f", at, "-l", at, pdf.string(), out.string()});
    if (r.exitCode != 0) return std::nullopt;
    const std::optional<std::string> bytes = base::readFile(out.string() + ".pgm");
    if (!bytes || !bytes->starts_with("P5")) return std::nullopt;
    // P5, the width, the height and 255, each after white space, one white
    // space, the pixels.
    size_t i = 2;
    const auto field = [&]() -> std::optional<long> {
        while (i < bytes->size() && std::isspace(uint8_t((*bytes)[i]))) ++i;
        const size_t from = i;
        while (i < bytes->size() && std::isdigit(uint8_t((*bytes)[i]))) ++i;
        if (from == i || i - from > 6) return std::nullopt;
        return std::stol(bytes->substr(from, i - from));
    };
    const auto w = field(), h = field(), max = field();
    if (!w || !h || !max || *max != 255 || i >= bytes->size()) return std::nullopt;
    const size_t n = size_t(*w) * size_t(*h);
    if (bytes->size() - (i + 1) < n) return std::nullopt;
    Grey g{int(*w), int(*h), {}};
    g.px.assign(bytes->begin() + std::ptrdiff_t(i + 1), bytes->begin() + std::ptrdiff_t(i + 1 + n));
    return g;
}

bool onlyNonspacingMarks(const std::string& text) {
    bool any = false;
    for (size_t i = 0; i < text.size();) {
        if (!(U_GET_GC_MASK(UChar32(base::decodeUtf8(text, i))) & (U_GC_MN_MASK | U_GC_ME_MASK))) return false;
        any = true;
    }
    return any;
}

}  // namespace

// The chart of the Extended-A block shows the sign U+AA70 on a dotted circle
// with a glyph of no advance, then a space and the block's next letters.
// Unicode counts the sign a letter, and a string of no advance was taken to
// be as wide as a letter: the sign took up the space after it, and every
// letter after it on both lines (the regular and the book face) was drawn
// 5.5 pt left of where the page sets it. Each letter of the block after the
// sign stands within 0.4 pt of where MuPDF finds it.
TEST(PDFCharacterChart, LettersAfterASignOfNoAdvanceStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::optional<Chart> chart = chartOfTypeSample();
    ASSERT_TRUE(chart);
    // The letters after the sign, but the tone signs U+AA7B to U+AA7D,
    // which the page shows on dotted circles of their own.
    const Off off =
        lettersOff(*chart, [](char32_t c) { return c >= 0xAA71 && c <= 0xAA7F && !(c >= 0xAA7B && c <= 0xAA7D); });
    EXPECT_EQ(off.seen, 24u);  // twelve letters on each of the two lines
    EXPECT_TRUE(off.far.empty()) << off.far;
}

// The font draws the letters U+106F and U+107E with two glyphs each, the
// glyph of another letter (U+101F, U+107D) and after it a sign of no
// advance set back over it, and its span gives the sign the letter: the
// first glyph was left out of the drawing, and every letter after each of
// them on its line stood 13.6 pt further left than the page sets it. Each
// letter of the chart's line after U+106F (U+1070, U+1075 to U+107D, U+107F
// to U+1081, in both faces) stands within 0.4 pt of where MuPDF finds it.
TEST(PDFCharacterChart, LettersAfterALetterOfABaseAndASignStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::optional<Chart> chart = chartOfTypeSample();
    ASSERT_TRUE(chart);
    const Off off = lettersOff(
        *chart, [](char32_t c) { return c == 0x1070 || (c >= 0x1075 && c <= 0x107D) || (c >= 0x107F && c <= 0x1081); });
    EXPECT_EQ(off.seen, 26u);  // thirteen letters on each of the two lines
    EXPECT_TRUE(off.far.empty()) << off.far;
}

// Each sign of the chart shown alone on a dotted circle (26 on the page: the
// signs of the Myanmar block's second and third lines, U+A9E5, U+AA7C) is a
// string of its own, set back over the circle from where the circle ends,
// and the page's lines leave it an object of its own where the page sets it.
// Its glyph was drawn moved back as well, as if it followed the circle: up to
// 2.8 pt left of the circle it sits on. The ink of the page exported as PDF
// around each sign and its circle is centred within 0.1 pt of the source's,
// as poppler draws both (before, up to 1.6 pt left of it).
TEST(PDFCharacterChart, SignsShownAloneOnADottedCircleAreDrawnWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE(fs::exists(typeSample()), typeSample().string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const testsupport::ScratchDir dir("chart");
    ASSERT_TRUE(dir.ok());
    const fs::path ours = dir.path() / "ours.pdf";
    const auto converted =
        testsupport::run(testsupport::toolPath("orv-convert"), {typeSample().string(), ours.string(), "--layout", "2"});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const std::optional<Grey> theirs = popplerGrey(typeSample(), 2, dir.path() / "theirs"),
                              mine = popplerGrey(ours, 1, dir.path() / "mine");
    ASSERT_TRUE(theirs && mine);
    const std::optional<std::string> bytes = base::readFile(typeSample());
    ASSERT_TRUE(bytes);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const std::optional<OrvPDFPageResult> page = OrvPDFImport::convertPageTask(*doc, 1, {});
    ASSERT_TRUE(page);
    size_t signs = 0;
    std::string off;
    for (const Annotation& a : page->annots) {
        if (a.type != "text" || !a.text || !a.x || !a.baselineY || !onlyNonspacingMarks(*a.text)) continue;
        ++signs;
        // The sign and the circle before it, and a point round them.
        const double left = *a.x - 10, top = *a.baselineY - 16, right = *a.x + 5, bottom = *a.baselineY + 8;
        const auto set = theirs->inkCentre(left, top, right, bottom), drawn = mine->inkCentre(left, top, right, bottom);
        if (!set || !drawn || std::abs(*drawn - *set) > 0.1)
            off += " " + *a.text + " at " + std::to_string(*a.x) + ": " + std::to_string(drawn.value_or(NAN)) +
                   " for " + std::to_string(set.value_or(NAN)) + ";";
    }
    EXPECT_EQ(signs, 26u);
    EXPECT_TRUE(off.empty()) << off;
}
