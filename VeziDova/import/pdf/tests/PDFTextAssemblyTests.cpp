// ctest-labels: pdfimport
// Text runs joined into lines (separators, style parts, table columns) and
// lines stacked into paragraphs (alignment, pitch), with the keys and markup
// of the objects they become; the indexed column test held to the plain
// count.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFTextAssembly.h"
#include "VeziDova/model/JSONIO.h"

namespace {

ImportDict obj(const std::string& json) { return *parseJSON(json).ifObject(); }

// A run of text at baseline (x, y) with an explicit width, black unless
// `extra` gives a colour (text showing always writes one).
std::string run(const std::string& text, double x, double y, double w, double size = 10,
                const std::string& extra = "") {
    const std::string color = extra.find("\"color\"") == std::string::npos ? R"(,"color":"#000000")" : "";
    return R"({"type":"text","text":")" + text + R"(","baselineX":)" + std::to_string(x) + R"(,"baselineY":)" +
           std::to_string(y) + R"(,"w":)" + std::to_string(w) + R"(,"size":)" + std::to_string(size) + color + extra +
           "}";
}

ImportDictList assemble(const std::vector<std::string>& runs) {
    ImportDictList in;
    for (const std::string& r : runs) in.push_back(obj(r));
    return assemblePDFTextRuns(in);
}

std::vector<std::string> texts(const ImportDictList& list) {
    std::vector<std::string> out;
    for (const ImportDict& o : list) out.push_back(importDictString(o, "text") ? *importDictString(o, "text") : "?");
    return out;
}

using Texts = std::vector<std::string>;

TEST(AssemblePDFTextRuns, SingleRecordIsOnlyTrimmed) {
    const ImportDictList out = assemble({R"({"type":"text","text":" \tab \n ","x":1})", R"({"type":"text","text":""})"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(writeJSON(JSONValue(out[0])), R"({"type":"text","text":"ab \n","x":1})");
}

TEST(AssemblePDFTextRuns, SeparatorsBetweenRuns) {
    struct Case {
        const char* name;
        std::vector<std::string> runs;
        Texts want;
    };
    // "Hel" is 30 wide at size 10: a gap g starts the next run at 30 + g.
    const std::vector<Case> cases = {
        {"gap 0.05 × size", {run("Hel", 0, 100, 30), run("lo", 30.5, 100, 20)}, {"Hello"}},
        {"gap 0.2 × size", {run("Hel", 0, 100, 30), run("lo", 32, 100, 20)}, {"Hel lo"}},
        {"bold after regular, 0.06", {run("Hel", 0, 100, 30), run("lo", 30.6, 100, 20, 10, R"(,"bold":true)")},
         {"Hel lo"}},
        {"same style, 0.06", {run("Hel", 0, 100, 30), run("lo", 30.6, 100, 20)}, {"Hello"}},
        {"x then (", {run("x", 0, 100, 30), run("(", 35, 100, 20)}, {"x ("}},
        {"x then ,", {run("x", 0, 100, 30), run(",", 35, 100, 20)}, {"x,"}},
        {"gap 1.3 × size", {run("a", 0, 100, 30), run("b", 43, 100, 20)}, {"a", "b"}},
        {"10 and 14 pt", {run("a", 0, 100, 30, 10), run("b", 30, 100, 20, 14)}, {"a", "b"}},
        {"10 and 13 pt", {run("a", 0, 100, 30, 10), run("b", 30, 100, 20, 13)}, {"ab"}},
        {"mono and proportional", {run("a", 0, 100, 30, 10, R"(,"mono":true)"), run("b", 30, 100, 20)}, {"a", "b"}},
        {"white space kept as is", {run("a ", 0, 100, 30), run("b", 36, 100, 20)}, {"a b"}},
        {"reading order", {run("second", 0, 120, 30), run("first", 0, 100, 30)}, {"first", "second"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(assemble(c.runs)), c.want) << c.name;
}

TEST(AssemblePDFTextRuns, TableColumnKeepsCellsApart) {
    // Three rows; the middle column's entries are centred on x = 100 and lie
    // 8 (0.8 × size) after the first column's.
    std::vector<std::string> runs;
    for (int row = 0; row < 3; ++row) {
        const double y = 100 + 20 * row;
        runs.push_back(run("Name" + std::to_string(row), 52, y, 40));
        runs.push_back(run("v" + std::to_string(row), 100, y, 20));
    }
    EXPECT_EQ(texts(assemble(runs)), (Texts{"Name0", "v0", "Name1", "v1", "Name2", "v2"}));
    // A single row of the same runs is one line.
    EXPECT_EQ(texts(assemble({runs[0], runs[1]})), (Texts{"Name0 v0"}));
}

TEST(EmitPDFTextCell, KeysOfAnAssembledLine) {
    ImportDictList out = assemble({run("Red", 0, 100, 30, 10, R"(,"color":"#FF0000","bold":true,"script":"sup")"),
                                   run("dy", 30, 100, 20, 10, R"(,"color":"#FF0000","bold":true,"script":"sup")")});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*importDictString(out[0], "text"), "Reddy");
    EXPECT_FALSE(out[0].contains("html"));
    EXPECT_TRUE(importDictBoolIs(out[0], "bold", true));
    EXPECT_EQ(*importDictString(out[0], "script"), "sup");
    EXPECT_EQ(*importDictNumber(out[0], "w"), 50);
    for (const char* key : {"fitWidth", "fitWidthExact", "noWrap"}) EXPECT_TRUE(importDictBoolIs(out[0], key, true));
    EXPECT_TRUE(importDictBoolIs(out[0], "autoWidth", false));

    out = assemble({run("Total", 0, 100, 50, 10, R"(,"color":"#000000")"),
                    run("42", 51, 100, 20, 10, R"(,"color":"#000000","bold":true)")});
    EXPECT_EQ(*importDictString(out[0], "text"), "Total 42");
    EXPECT_EQ(*importDictString(out[0], "html"), "Total<b> 42</b>");
    EXPECT_TRUE(importDictBoolIs(out[0], "bold", false));
    EXPECT_EQ(*importDictString(out[0], "color"), "#000000");

    out = assemble({run("a<b", 0, 100, 30, 10, R"(,"color":"#000000")"),
                    run("&c>", 30, 100, 30, 10, R"(,"color":"#00FF00")")});
    EXPECT_EQ(*importDictString(out[0], "html"), "a&lt;b<span style=\"color:#00FF00\">&amp;c&gt;</span>");
}

TEST(PdfPartHtml, NestingOrder) {
    const PDFTextPart part{"x", "#FF0000", true, true, "sup"};
    EXPECT_EQ(pdfPartHtml(part, "#000000"), "<span style=\"color:#FF0000\"><sup><i><b>x</b></i></sup></span>");
    EXPECT_EQ(pdfPartHtml(PDFTextPart{"y", "#000000", false, false, "sub"}, "#000000"), "<sub>y</sub>");
}

ImportDictList paragraphs(const std::vector<std::string>& lines) {
    ImportDictList in;
    for (const std::string& l : lines) in.push_back(obj(l));
    return emitPDFTextAnnotations(in);
}

std::string line(const std::string& text, double x, double y, double w, double size = 12,
                 const std::string& extra = "") {
    return R"({"type":"text","text":")" + text + R"(","x":)" + std::to_string(x) + R"(,"baselineY":)" +
           std::to_string(y) + R"(,"w":)" + std::to_string(w) + R"(,"size":)" + std::to_string(size) + extra + "}";
}

TEST(EmitPDFTextAnnotations, ParagraphsByPitchAndEdges) {
    ImportDictList out = paragraphs({line("A", 10, 100, 50), line("B", 10, 114.4, 40), line("C", 10, 128.8, 60)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*importDictString(out[0], "text"), "A\nB\nC");
    EXPECT_EQ(*importDictString(out[0], "textAlign"), "left");
    EXPECT_EQ(*importDictString(out[0], "lineSpacingMode"), "pt");
    EXPECT_NEAR(*importDictNumber(out[0], "lineSpacingPt"), 14.4, 1e-9);
    EXPECT_EQ(*importDictNumber(out[0], "w"), 60);
    EXPECT_FALSE(out[0].contains("html"));
    EXPECT_FALSE(out[0].contains("bold"));

    EXPECT_EQ(paragraphs({line("A", 10, 100, 50), line("B", 10, 118, 50)}).size(), 2u);

    out = paragraphs({line("A", 10, 100, 100), line("B", 50, 114, 60.5)});
    EXPECT_EQ(*importDictString(out[0], "textAlign"), "right");
    out = paragraphs({line("A", 10, 100, 100), line("B", 30, 114, 60)});
    EXPECT_EQ(*importDictString(out[0], "textAlign"), "center");
    EXPECT_EQ(*importDictNumber(out[0], "x"), 10);

    EXPECT_EQ(paragraphs({line("A", 10, 100, 50, 12, R"(,"rotation":90)"), line("B", 10, 114, 50)}).size(), 2u);
}

TEST(EmitPDFTextAnnotations, MixedStylesAndIrregularPitch) {
    ImportDictList out = paragraphs({line("A", 10, 100, 50, 12, R"(,"bold":true)"), line("B", 10, 114, 50)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*importDictString(out[0], "html"),
              "<span style=\"color:#000000\"><b>A</b></span><br><span style=\"color:#000000\">B</span>");
    EXPECT_TRUE(importDictBoolIs(out[0], "bold", false));

    out = paragraphs({line("A", 10, 100, 50, 15), line("B", 10, 114, 50, 15), line("C", 10, 134, 50, 15)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(writeJSON(*out[0].find("paraLineSpacing")), R"([{},{"mode":"pt","value":14},{"mode":"pt","value":20}])");
    EXPECT_FALSE(out[0].contains("lineSpacingMode"));

    // Other records pass through in place; absorbed lines leave.
    out = paragraphs({R"({"type":"rect"})", line("A", 10, 100, 50), R"({"type":"image"})", line("B", 10, 114, 50)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(*importDictString(out[1], "text"), "A\nB");
}

TEST(PdfColumnBreaks, IndexAgreesWithThePlainCount) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> col(0, 12), row(0, 40), size(6, 14);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<PDFTextCellInfo> groups;
        for (int k = 0; k < 300; ++k)
            groups.push_back({col(rng) * 7.0 + (k % 3) * 0.5, row(rng) * 6.0, double(size(rng))});
        const std::vector<bool> fast = pdfColumnBreaks(groups);
        for (size_t k = 0; k < groups.size(); ++k)
            ASSERT_EQ(fast[k], pdfColumnRowCount(groups[k], groups) >= 2) << trial << " " << k;
    }
}

}  // namespace
