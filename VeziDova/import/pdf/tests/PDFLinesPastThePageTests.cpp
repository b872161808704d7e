// ctest-labels: pdfimport text
// Lines that their source sets past the right edge of the page, as a
// converter from HTML sets a rule of tildes or a program listing wider than
// its box: the page shows them cut at its edge, and readers that extract
// text drop the characters past it, but each text object keeps the extent
// the PDF's widths give its line, no wider and not cut to the page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "testsupport/PDFFixtureBuilder.h"

namespace {

constexpr int kTildeWidth = 838;  // thousandths of an em, as a serif bold face gives it

std::string widths(int tilde) {
    std::string out;
    for (int c = 32; c <= 125; ++c) out += " 600";
    return out + " " + std::to_string(tilde);
}

std::string repeated(char c, int n) { return std::string(size_t(n), c); }

// A listing line of `n` characters that starts with `head`.
std::string listingLine(const std::string& head, int n) {
    std::string line = head;
    while (int(line.size()) < n) line += " 0x402a0e4";
    return line.substr(0, size_t(n));
}

struct SetLine {
    const char* name;
    std::string firstLine;  // the object's first line of text
    double x;               // where the PDF starts the line
    double extent;          // how wide the PDF's widths set it
};

TEST(PDFLinesPastThePage, EachObjectKeepsTheExtentThePageSetsItsLineAt) {
    const std::string heading = repeated('~', 40);
    const std::string ruleA = repeated('~', 40), ruleB = repeated('~', 38);
    const std::string shortLine = listingLine("==3748== at", 60), longLine = listingLine("==3748== by", 109);
    const double em24 = 24.0 / 1000, em12 = 12.0 / 1000, em108 = 10.8 / 1000;
    // The second rule continues the first a hair before the first ends, as
    // a shaper that splits a long run sets it.
    const double ruleBx = 86.25 + 40 * kTildeWidth * em12 - 0.13;
    std::string content;
    for (const std::string& shown : {
             "/F1 24 Tf 1 0 0 1 62.25 760 Tm (" + heading + ")",
             "/F1 12 Tf 1 0 0 1 86.25 700 Tm (" + ruleA + ")",
             "/F1 12 Tf 1 0 0 1 " + std::to_string(ruleBx) + " 700 Tm (" + ruleB + ")",
             "/F2 10.8 Tf 1 0 0 1 68.4 600 Tm (" + shortLine + ")",
             "/F2 10.8 Tf 1 0 0 1 68.4 586.5 Tm (" + longLine + ")",
             std::string("/F1 12 Tf 1 0 0 1 72 400 Tm (Lesson one)"),
         })
        content += "BT " + shown + " Tj ET\n";
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 595.28 841.89] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >>"}))
        b.object(b.next(), body);
    b.stream(b.next(), "", content);
    b.object(b.next(), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" +
                           widths(kTildeWidth) + " ] >>");
    b.object(b.next(), "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 126 /Widths [" +
                           widths(600) + " ] >>");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(PDFBytes::copyOf(b.bytes()));
    ASSERT_EQ(pages.size(), 1u);

    const std::vector<SetLine> lines = {
        {"a heading rule set 271 pt past the edge", heading, 62.25, 40 * kTildeWidth * em24},
        {"a rule shown as two strings, one line", ruleA + ruleB, 86.25, ruleBx + 38 * kTildeWidth * em12 - 86.25},
        // The two lines are one paragraph, as wide as its longer line.
        {"a listing whose second line runs past the edge", shortLine, 68.4, 109 * 600 * em108},
        {"a line well inside the page", "Lesson one", 72, 10 * 600 * em12},
    };
    for (const SetLine& line : lines) {
        SCOPED_TRACE(line.name);
        const Annotation* found = nullptr;
        for (const Annotation& a : pages[0].annots)
            if (a.type == "text" && a.text && a.text->substr(0, a.text->find('\n')) == line.firstLine) found = &a;
        ASSERT_NE(found, nullptr) << "no text object starts with the line " << line.firstLine;
        ASSERT_TRUE(found->x && found->w);
        EXPECT_NEAR(*found->x, line.x, 0.01);
        EXPECT_NEAR(*found->w, line.extent, 0.01);
    }
    // The listing's lines stay one object.
    for (const Annotation& a : pages[0].annots)
        if (a.type == "text" && a.text && a.text->rfind(shortLine, 0) == 0) {
            EXPECT_EQ(*a.text, shortLine + "\n" + longLine);
        }
}

}  // namespace
