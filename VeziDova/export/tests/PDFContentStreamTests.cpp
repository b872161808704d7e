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

TEST(PDFContentStream, ShowGlyphsWritesHexGlyphIds) {
    PDFContentStream cs;
    const uint16_t glyphs[] = {3, 300, 65535, 0};
    cs.showGlyphs("CF1", 10, 1, 0, 0, 1, 5, 6, glyphs, 0, 0, 1);
    EXPECT_EQ(cs.text(), "BT\n0 0 1 rg\n/CF1 10 Tf\n1 0 0 1 5 6 Tm\n<0003012CFFFF0000> Tj\nET\n");

    PDFContentStream none;
    none.showGlyphs("CF1", 10, 1, 0, 0, 1, 5, 6, {}, 0, 0, 1);
    EXPECT_EQ(none.text(), "");
}

// Readers draw a glyph from its origin rounded down to device pixels, rows
// counted down the page. Rounded to the nearest ten-thousandth, a layout's
// thirds of a unit (a point is 4/3 of its pixels) were written a hair left
// of or above their place, and a bitmap font's glyphs, set on the page's
// pixel grid, were drawn a whole device pixel up or to the left: the origin
// is written rounded right and down, the size up, whole values as they are.
TEST(PDFContentStream, TextOriginsAndSizesNeverFallShortOfWhereTheLayoutSetsThem) {
    const struct {
        double size, x, y;
        const char* written;
    } cases[] = {
        {22.0 + 2.0 / 9, 96.0 + 1.0 / 3, 933.0 + 2.0 / 3, "/CF1 22.2223 Tf\n1 0 0 1 96.3334 933.6666 Tm\n"},
        {44.0 + 4.0 / 9, 96.0 + 2.0 / 3, 800.0 + 1.0 / 3, "/CF1 44.4445 Tf\n1 0 0 1 96.6667 800.3333 Tm\n"},
        {12, 72, 700, "/CF1 12 Tf\n1 0 0 1 72 700 Tm\n"},
        {9.5, -10.25, -3.75, "/CF1 9.5 Tf\n1 0 0 1 -10.25 -3.75 Tm\n"},
        {10.00004, 5.00001, 6.00009, "/CF1 10.0001 Tf\n1 0 0 1 5.0001 6 Tm\n"},
    };
    const uint16_t glyphs[] = {3};
    for (const auto& c : cases) {
        PDFContentStream cs;
        cs.showGlyphs("CF1", c.size, 1, 0, 0, 1, c.x, c.y, glyphs, 0, 0, 0);
        EXPECT_EQ(cs.text(), std::string("BT\n0 0 0 rg\n") + c.written + "<0003> Tj\nET\n") << c.written;
    }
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
