// ctest-labels: pdfimport rtl
// Right-to-left text of a PDF page, drawn in visual order, assembled into
// lines that hold it in reading order, each style with its own characters.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/PDFTextAssembly.h"
#include "VeziDova/import/pdf/PDFTextReadingOrder.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"

namespace {

PDFTextPart part(std::string text, bool bold = false) {
    PDFTextPart p;
    p.text = std::move(text);
    p.color = "#000000";
    p.bold = bold;
    return p;
}

PDFTextRun line(std::vector<PDFTextPart> parts) {
    PDFTextRun r;
    for (const PDFTextPart& p : parts) r.text += p.text;
    r.parts = std::move(parts);
    return r;
}

TEST(PDFTextReadingOrder, LinesDrawnInVisualOrderAreReadInLogicalOrder) {
    struct Case {
        const char* visual;
        const char* logical;
    };
    const Case cases[] = {
        {"םלוע םולש", "שלום עולם"},
        // A right-to-left line: the full stop drawn at its left end ends it.
        {".םולש", "שלום."},
        // Latin and numbers inside keep their own order.
        {"123 םולש", "שלום 123"},
        {"abc םולש def", "abc שלום def"},
        // Brackets drawn as seen are read as written.
        {"(םולש)", "(שלום)"},
        {"plain text", "plain text"},
        {"مالس", "سلام"},
        // Glyphs without text (characters beyond the BMP) among Arabic
        // letters: the line reads right to left, and they read in its
        // direction, each kept whole.
        {"\U00100297\U0010033D \U001001AB ۻۻۻ ࢯࢯ", "ࢯࢯ ۻۻۻ \U001001AB \U0010033D\U00100297"},
        // They count for neither direction: more of them than letters do not
        // turn an Arabic word left to right.
        {"\U00100297ب\U0010033D\U001001ABش", "ش\U001001AB\U0010033Dب\U00100297"},
    };
    for (const Case& c : cases) {
        PDFTextRun l = line({part(c.visual)});
        pdfLineInReadingOrder(l);
        EXPECT_EQ(l.text, c.logical) << c.visual;
        ASSERT_EQ(l.parts.size(), 1u) << c.visual;
        EXPECT_EQ(l.parts[0].text, c.logical) << c.visual;
        EXPECT_EQ(pdfTextInReadingOrder(c.visual), c.logical) << c.visual;
    }
}

// A glyph whose text is several characters holds them in reading order: a
// lam-alef ligature, or a whole word a shaper gave to one glyph and none to
// the word's other glyphs. Among the glyphs of a line, which stand as they
// are seen, such a text is read once in its own order, never turned round.
TEST(PDFTextReadingOrder, TextsOfSeveralCharactersOnOneGlyphAreReadInTheirOwnOrder) {
    struct Case {
        std::vector<const char*> glyphs;  // left to right on the page
        const char* logical;
    };
    const Case cases[] = {
        {{"\u0645", "\u0644\u0627", "\u0633"}, "\u0633\u0644\u0627\u0645"},
        {{"\u0633\u0644\u0627\u0645", "", "", ""}, "\u0633\u0644\u0627\u0645"},
        {{"\u0633\u0644\u0627\u0645", "", " h ", "\u0634\u0645\u0633", "", ""},
         "\u0634\u0645\u0633 h \u0633\u0644\u0627\u0645"},
        // A pointed word keeps each mark after its letter, whether the word
        // is one glyph's text or its glyphs are drawn from its end, each mark
        // before its letter (as WeasyPrint draws them).
        {{"\u064A", "\u0628", "\u064A", "\u0628", "\u064E", "\u062D"}, "\u062D\u064E\u0628\u064A\u0628\u064A"},
        {{"\u062D\u064E\u0628\u064A\u0628\u064A", "", ""}, "\u062D\u064E\u0628\u064A\u0628\u064A"},
        // A Latin letter drawn first (at the left end) given the whole line.
        {{"\u062D\u0628\u064A\u0628\u064A h", "", "", ""}, "\u062D\u0628\u064A\u0628\u064A h"},
        // Brackets inside one glyph's text are read as written.
        {{"(\u0633)"}, "(\u0633)"},
        {{"fi", "sh"}, "fish"},
    };
    for (const Case& c : cases) {
        std::string seen;
        for (const char* g : c.glyphs) seen += pdfGlyphTextAsSeen(g);
        EXPECT_EQ(pdfTextInReadingOrder(seen), c.logical) << c.logical;
        PDFTextRun l = line({part(seen)});
        pdfLineInReadingOrder(l);
        EXPECT_EQ(l.text, c.logical) << c.logical;
    }
    // One letter, or text without right-to-left letters, stays as it is.
    EXPECT_EQ(pdfGlyphTextAsSeen("\u0633"), "\u0633");
    EXPECT_EQ(pdfGlyphTextAsSeen("ffi"), "ffi");
}

TEST(PDFTextReadingOrder, EachStyleKeepsItsOwnCharacters) {
    // Drawn left to right: a plain "עולם " then a bold "שלום"; read, the bold
    // word comes first.
    PDFTextRun l = line({part("םלוע "), part("םולש", true)});
    pdfLineInReadingOrder(l);
    EXPECT_EQ(l.text, "שלום עולם");
    ASSERT_EQ(l.parts.size(), 2u);
    EXPECT_EQ(l.parts[0].text, "שלום");
    EXPECT_TRUE(l.parts[0].bold);
    EXPECT_EQ(l.parts[1].text, " עולם");
    EXPECT_FALSE(l.parts[1].bold);
}

TEST(PDFTextReadingOrder, AssembledLinesComeOutInReadingOrder) {
    // Glyphs of one Hebrew line shown one string a word, left to right on
    // the page as they are seen.
    ImportDictList records;
    for (const auto& [text, x] : {std::pair{"םלוע", 100.0}, std::pair{"םולש", 130.0}})
        records.push_back(*parseJSON(std::string(R"({"type":"text","text":")") + text + R"(","baselineX":)" +
                                     std::to_string(x) + R"(,"baselineY":50,"w":26,"size":10,"color":"#000000"})")
                               .ifObject());
    const ImportDictList out = assemblePDFTextRuns(records);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*importDictString(out[0], "text"), "שלום עולם");
    // A record on its own is read the same way.
    const ImportDictList one = assemblePDFTextRuns({records[0]});
    EXPECT_EQ(*importDictString(one[0], "text"), "עולם");
}

// A line that reads from right to left whose reading starts with a Latin
// word ("h" drawn at its right end) is a paragraph of that direction: laid
// out by the first letter of its text it would read left to right and be
// drawn mirrored, the Latin word at its left end. Lines of left-to-right
// text keep the layout's own choice.
TEST(PDFTextReadingOrder, LinesThatReadFromRightToLeftAreParagraphsOfThatDirection) {
    const auto record = [](const std::string& text, double x) {
        return *parseJSON(R"({"type":"text","text":")" + text + R"(","baselineX":)" + std::to_string(x) +
                          R"(,"baselineY":50,"w":26,"size":10,"color":"#000000"})")
                    .ifObject();
    };
    const ImportDictList out = assemblePDFTextRuns({record("\u0645\u0627\u0644\u0633", 100), record("h", 130)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*importDictString(out[0], "text"), "h \u0633\u0644\u0627\u0645");
    JSONValue value(out[0]);
    coding::Path path;
    const Annotation a = Annotation::decode(value, path);
    ASSERT_TRUE(a.paraDirection);
    EXPECT_EQ(*a.paraDirection, std::vector<std::string>{"rtl"});
    const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    double latinX = -1, arabicX = -1;
    for (const TextLayout::Run& run : laid.runsLocal) {
        if (run.text.find('h') != std::string::npos) latinX = run.lx;
        else if (run.rtl) arabicX = run.lx;
    }
    ASSERT_GE(latinX, 0);
    ASSERT_GE(arabicX, 0);
    EXPECT_GT(latinX, arabicX);

    // A record on its own, and the lines of a paragraph, one direction each.
    const ImportDictList one = assemblePDFTextRuns({record("h \u0645\u0627\u0644\u0633", 100)});
    ASSERT_TRUE(one[0].contains("paraDirection"));
    const ImportDictList latin = assemblePDFTextRuns({record("abc", 100), record("def", 130)});
    EXPECT_FALSE(latin[0].contains("paraDirection"));
}

// A line that reads from right to left is laid out against the right end of
// its box. Blanks the PDF drew at that end start its reading and are trimmed
// from its text; the box gives up their room, so that the line's last glyph
// stays where the PDF drew it. Blanks at the right end of a left-to-right
// line, and blanks inside a line, leave the box as it was.
TEST(PDFTextReadingOrder, BlanksAtTheRightEndOfARightToLeftLineLeaveItsBox) {
    const auto record = [](const std::string& text, double x, double w) {
        return *parseJSON(R"({"type":"text","text":")" + text + R"(","baselineX":)" + std::to_string(x) +
                          R"(,"baselineY":50,"w":)" + std::to_string(w) + R"(,"size":10,"color":"#000000"})")
                    .ifObject();
    };
    struct Case {
        const char* left;   // drawn first, at x 100, 26 wide
        const char* right;  // drawn next, at x 126, 15 wide
        bool shrinks;
    };
    const Case cases[] = {
        {"\u0645\u0627\u0644\u0633", " h ", true},
        {"\u0645\u0627\u0644\u0633", " h  ", true},
        {"\u0645\u0627\u0644\u0633", " hh", false},
        {"abc", " de ", false},
        {"\u0645\u0627\u0644\u0633 ", "\u0633\u0644", false},
    };
    for (const Case& c : cases) {
        // The two runs as one line, and as one record of the whole line.
        const ImportDictList two = assemblePDFTextRuns({record(c.left, 100, 26), record(c.right, 126, 15)});
        const ImportDictList one = assemblePDFTextRuns({record(std::string(c.left) + c.right, 100, 41)});
        for (const ImportDictList* out : {&two, &one}) {
            ASSERT_EQ(out->size(), 1u) << c.right;
            const double w = *importDictNumber(out->front(), "w");
            if (c.shrinks) {
                // The room of one or two blanks of a 10 pt face: a fifth to a
                // third of the size each.
                const double blanks = double(std::string_view(c.right).size() - 2);
                EXPECT_LT(w, 41 - blanks * 2) << c.right;
                EXPECT_GT(w, 41 - blanks * 3.5) << c.right;
            } else {
                EXPECT_DOUBLE_EQ(w, 41) << c.left << c.right;
            }
        }
    }
}

// Lines that read right to left are set from the right edge of their
// paragraph: stacked as one paragraph, lines set at one left edge on the page
// with different right ends would each move right by the difference. They
// keep their places as lines of their own; left-to-right lines still stack.
TEST(PDFTextReadingOrder, RightToLeftLinesAlignedLeftKeepTheirPlaces) {
    const auto line = [](const std::string& text, double y, double w, bool rtl) {
        ImportDict r = *parseJSON(R"({"type":"text","text":")" + text + R"(","x":60,"baselineX":60,"baselineY":)" +
                                  std::to_string(y) + R"(,"y":)" + std::to_string(y - 10.2) + R"(,"w":)" +
                                  std::to_string(w) + R"(,"size":12,"color":"#000000"})")
                            .ifObject();
        if (rtl) {
            JSONValue::Array direction;
            direction.emplace_back(std::string("rtl"));
            r.set("paraDirection", JSONValue(std::move(direction)));
        }
        return r;
    };
    const std::string word = "\u0633\u0644\u0627\u0645";
    const ImportDictList rtl = emitPDFTextAnnotations(
        {line("h " + word, 100, 120, true), line("h " + word + " " + word, 115, 150, true), line(word, 130, 60, false)});
    ASSERT_EQ(rtl.size(), 3u);
    for (const ImportDict& r : rtl) EXPECT_DOUBLE_EQ(*importDictNumber(r, "x"), 60);
    EXPECT_DOUBLE_EQ(*importDictNumber(rtl[1], "w"), 150);
    const ImportDictList ltr =
        emitPDFTextAnnotations({line("abc def", 100, 120, false), line("abc def ghi", 115, 150, false)});
    EXPECT_EQ(ltr.size(), 1u);
}

}  // namespace
