// ctest-labels: pdfimport rtl
// Right-to-left text of a PDF page, drawn in visual order, assembled into
// lines that hold it in reading order, each style with its own characters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFTextAssembly.h"
#include "VeziDova/import/pdf/PDFTextReadingOrder.h"
#include "VeziDova/model/JSONIO.h"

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

}  // namespace
