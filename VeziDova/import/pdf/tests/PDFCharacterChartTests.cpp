// ctest-labels: pdfimport text
// A word processor's chart of a script's characters, each set on its own
// where the page places it and the signs shown on a dotted circle: the
// type sample of Padauk (page 2) charts the Myanmar blocks so. Every
// character the chart shows is drawn where the page sets it, as MuPDF finds
// it in the source.

#include <gtest/gtest.h>

#include <cmath>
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
    const auto resolver = AnnotFontResolver::shared();
    for (const auto& [id, bytes] : page.embeddedFonts)
        resolver->registerEmbeddedFont(id, std::span<const uint8_t>(bytes));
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
