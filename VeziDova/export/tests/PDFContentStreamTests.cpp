// ctest-labels: writers
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "VeziDova/export/PDFContentStream.h"
#include "VeziDova/codecs/tests/WriterTestSupport.h"

using writertest::text;

TEST(PDFContentStream, OperatorLines) {
    struct Case {
        std::function<void(PDFContentStream&)> op;
        std::string line;
    };
    const Case cases[] = {
        {[](auto& c) { c.moveTo(1, 2.5); }, "1 2.5 m\n"},
        {[](auto& c) { c.lineTo(10.0, 20.125); }, "10 20.125 l\n"},
        {[](auto& c) { c.lineTo(std::nan(""), -0.0); }, "0 0 l\n"},
        {[](auto& c) { c.curveTo(1, 2, 3, 4, 5, 6.75); }, "1 2 3 4 5 6.75 c\n"},
        {[](auto& c) { c.closePath(); }, "h\n"},
        {[](auto& c) { c.rect(0, 0, 595.27559, 841.88976); }, "0 0 595.2756 841.8898 re\n"},
        {[](auto& c) { c.fill(false); }, "f\n"},
        {[](auto& c) { c.fill(true); }, "f*\n"},
        {[](auto& c) { c.stroke(); }, "S\n"},
        {[](auto& c) { c.setFillRGB(1, 0.5, 0); }, "1 0.5 0 rg\n"},
        {[](auto& c) { c.setStrokeRGB(0.2, 0.2, 0.2); }, "0.2 0.2 0.2 RG\n"},
        {[](auto& c) { c.setFillPattern("P1"); }, "/Pattern cs\n/P1 scn\n"},
        {[](auto& c) { c.setStrokePattern("P2"); }, "/Pattern CS\n/P2 SCN\n"},
        {[](auto& c) { c.setLineWidth(0.75); }, "0.75 w\n"},
        {[](auto& c) { c.saveState(); }, "q\n"},
        {[](auto& c) { c.restoreState(); }, "Q\n"},
        {[](auto& c) { c.concat(1, 0, 0, -1, 0, 842); }, "1 0 0 -1 0 842 cm\n"},
        {[](auto& c) { c.setExtGState("GS1"); }, "/GS1 gs\n"},
        {[](auto& c) { c.drawImage("Im1", 10, 20, 120, 80); }, "q 120 0 0 80 10 20 cm /Im1 Do Q\n"},
        {[](auto& c) { c.drawXObject("SM1"); }, "/SM1 Do\n"},
        {[](auto& c) { c.setExtGState("a b"); }, "/a#20b gs\n"},
    };
    for (const auto& c : cases) {
        PDFContentStream cs;
        c.op(cs);
        EXPECT_EQ(cs.text(), c.line);
    }
}

TEST(PDFContentStream, ShowTextWritesOneTextObject) {
    PDFContentStream cs;
    cs.showText("F1", 12, 1, 0, 0, 1, 72, 700, "a(b", 0, 0, 0);
    EXPECT_EQ(cs.text(), "BT\n0 0 0 rg\n/F1 12 Tf\n1 0 0 1 72 700 Tm\n(a\\(b) Tj\nET\n");

    PDFContentStream empty;
    empty.showText("F2", 9.5, 1, 0, 0, 1, 0, 0, "", 1, 0, 0);
    EXPECT_EQ(empty.text(), "BT\n1 0 0 rg\n/F2 9.5 Tf\n1 0 0 1 0 0 Tm\n() Tj\nET\n");

    PDFContentStream closing;
    closing.showText("F1", 10, 1, 0, 0, 1, 0, 0, ")\\", 0, 0, 0);
    EXPECT_NE(closing.text().find("(\\)\\\\) Tj\n"), std::string::npos);
}

TEST(PDFContentStream, ShowTextWritesWinAnsiBytes) {
    PDFContentStream cs;
    cs.showText("F1", 12, 1, 0, 0, 1, 0, 0, "\xE2\x82\xAC\xC3\xA9", 0, 0, 0);
    auto b = cs.bytes();
    std::string s = text(b);
    EXPECT_NE(s.find(std::string("(\x80\xE9) Tj\n")), std::string::npos);
}

TEST(PDFContentStream, ShowTextSkipsTextWinAnsiCannotHold) {
    for (const char* t : {"\xC4\x80", "a\tb", "\xE3\x81\x82", "\xFF"}) {
        PDFContentStream cs;
        cs.moveTo(0, 0);
        cs.showText("F1", 12, 1, 0, 0, 1, 0, 0, t, 0, 0, 0);
        EXPECT_EQ(cs.text(), "0 0 m\n");
    }
}

// A text's origin and size are written to a millionth, its baseline at or
// below where it lies, its origin at or right of it and its size at or
// above what it is, so a reader that
// puts each glyph in the pixel its origin falls in keeps a glyph on a
// pixel's edge in that pixel: 933.66666… (700 pt on a sheet 1123 units tall)
// is written 933.666666, not 933.6667, a hair above it; size 22.2222… (16 pt),
// whose glyphs of 0.72 em advance 16 units, is written 22.222223, so that
// the next glyph does not start a hair before a pixel's edge.
TEST(PDFContentStream, TextOriginAndSizeAreNeverWrittenShort) {
    const struct {
        double size, e, f;
        const char* written;
    } cases[] = {
        {200.0 / 9.0, 96, 933.0 + 2.0 / 3.0, "/F1 22.222223 Tf\n1 0 0 1 96 933.666666 Tm"},
        {12, 96.0 + 1.0 / 3.0, 700, "/F1 12 Tf\n1 0 0 1 96.333334 700 Tm"},
        // Already at six places: as they are.
        {9.5, 0.3, 0.7, "/F1 9.5 Tf\n1 0 0 1 0.3 0.7 Tm"},
        {400.0 / 9.0, -10.0 / 3.0, -20.0 / 3.0, "/F1 44.444445 Tf\n1 0 0 1 -3.333333 -6.666667 Tm"},
        {10.00000000001, 1.2344999999999, -0.00000000001, "/F1 10 Tf\n1 0 0 1 1.2345 0 Tm"},
        {1e300, NAN, INFINITY, "/F1 "},
    };
    for (const auto& c : cases) {
        PDFContentStream cs;
        cs.showText("F1", c.size, 1, 0, 0, 1, c.e, c.f, "a", 0, 0, 0);
        EXPECT_NE(cs.text().find(c.written), std::string::npos) << c.e << " " << c.f << ": " << cs.text();
    }
}

TEST(PDFContentStream, ShowGlyphsWritesHexGlyphIds) {
    PDFContentStream cs;
    const uint16_t glyphs[] = {3, 300, 65535, 0};
    cs.showGlyphs("CF1", 10, 1, 0, 0, 1, 5, 6, glyphs, 0, 0, 1);
    EXPECT_EQ(cs.text(), "BT\n0 0 1 rg\n/CF1 10 Tf\n1 0 0 1 5 6 Tm\n<0003012CFFFF0000> Tj\nET\n");

    PDFContentStream none;
    none.showGlyphs("CF1", 10, 1, 0, 0, 1, 5, 6, {}, 0, 0, 1);
    EXPECT_EQ(none.text(), "");
}

TEST(PDFContentStream, OperationsAppendInOrder) {
    PDFContentStream cs;
    cs.saveState();
    cs.moveTo(0, 0);
    cs.lineTo(1, 1);
    cs.stroke();
    cs.restoreState();
    EXPECT_EQ(text(cs.bytes()), "q\n0 0 m\n1 1 l\nS\nQ\n");
}
