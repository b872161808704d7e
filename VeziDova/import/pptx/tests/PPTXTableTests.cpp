// ctest-labels: pptx
#include <gtest/gtest.h>

#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/pptx/tests/PPTXTestPackage.h"

namespace {

using pptxtest::element;

std::string grid(const std::vector<int>& widthsPt) {
    std::string s = "<a:tblGrid>";
    for (int w : widthsPt) s += "<a:gridCol w=\"" + std::to_string(w * 12700) + "\"/>";
    return s + "</a:tblGrid>";
}
std::string row(const std::vector<std::string>& cells, int heightPt = 20) {
    std::string s = "<a:tr h=\"" + std::to_string(heightPt * 12700) + "\">";
    for (const std::string& c : cells) s += c;
    return s + "</a:tr>";
}
std::string cell(const std::string& text = "", const std::string& attrs = "", const std::string& tcPr = "") {
    std::string s = "<a:tc" + attrs + ">";
    if (!text.empty()) s += "<a:txBody><a:bodyPr/><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></a:txBody>";
    return s + (tcPr.empty() ? "" : "<a:tcPr>" + tcPr + "</a:tcPr>") + "</a:tc>";
}

OrvPPTXImport::DictList table(const std::string& body, double w = 200, double h = 40) {
    static const auto imp = OrvPPTXImport::create(pptxtest::bytes(pptxtest::zip({{"x", "y"}})));
    const auto e = element("<a:tbl>" + body + "</a:tbl>");
    return imp->convertTable(e.node, 10, 20, w, h, CGAffineTransform::identity);
}

std::string str(const JSONObject& d, const char* key) { return *d.find(key)->ifString(); }
double num(const JSONObject& d, const char* key) { return *d.find(key)->ifNumber(); }

TEST(PPTXTables, ABareCellGetsFourGreyBordersAndItsText) {
    const auto out = table(grid({100, 100}) + row({cell("a"), cell()}));
    ASSERT_EQ(out.size(), 9u);
    for (size_t i : {0u, 1u, 2u, 3u}) {
        EXPECT_EQ(str(out[i], "type"), "line");
        EXPECT_EQ(str(out[i], "color"), "#808080");
        EXPECT_EQ(num(out[i], "size"), 0.75);
    }
    // left, top, right, bottom
    EXPECT_EQ(num(out[0], "x"), 10);
    EXPECT_EQ(num(out[0], "y2"), 60);
    EXPECT_EQ(num(out[2], "x"), 110);
    EXPECT_EQ(str(out[4], "text"), "a");
    EXPECT_DOUBLE_EQ(num(out[4], "x"), 17.2);
    EXPECT_TRUE(table(grid({}) + row({cell("a")})).empty());
    EXPECT_TRUE(table(grid({10})).empty());
}

TEST(PPTXTables, FillsBordersAndSpans) {
    const std::string filled = "<a:lnR><a:noFill/></a:lnR><a:lnT w=\"1270\"><a:solidFill><a:srgbClr val=\"FF0000\">"
                               "<a:alpha val=\"50000\"/></a:srgbClr></a:solidFill></a:lnT><a:solidFill><a:srgbClr "
                               "val=\"00FF00\"><a:alpha val=\"25000\"/></a:srgbClr></a:solidFill>";
    const auto out = table(grid({100, 100, 100}) + row({cell("", " gridSpan=\"2\"", filled), cell("", " hMerge=\"1\""),
                                                        cell(), cell("dropped")}),
                           600, 20);
    // The spanning cell: its rectangle and three sides; the merged cell
    // nothing; the third cell four sides; the fourth lies past the grid.
    ASSERT_EQ(out.size(), 1u + 3u + 4u);
    EXPECT_EQ(str(out[0], "type"), "rect");
    EXPECT_EQ(num(out[0], "w"), 400);  // two columns of a grid stretched from 300 to 600
    EXPECT_EQ(num(out[0], "fillOpacity"), 0.25);
    EXPECT_EQ(num(out[0], "size"), 0);
    EXPECT_EQ(str(out[2], "color"), "#FF0000");
    EXPECT_EQ(num(out[2], "size"), 0.25);
    EXPECT_EQ(num(out[2], "strokeOpacity"), 0.5);

    const auto wide = table(grid({100, 100}) + row({cell("", " gridSpan=\"9\"")}));
    EXPECT_EQ(num(wide[1], "x2"), 210);
    const auto flat = table(grid({100}) + row({cell()}) + row({cell()}), 100, 0);
    EXPECT_EQ(num(flat[4], "y"), num(flat[0], "y"));
}

// A span below one would put the cell's far edge before its near one (or,
// added to the index, wrap around): it counts as one.
TEST(PPTXTables, NegativeSpansCountAsOne) {
    const auto out = table(grid({100, 100}) + row({cell("n", " gridSpan=\"-5\" rowSpan=\"-9223372036854775808\""),
                                                   cell("m", " gridSpan=\"99999999999999999999\"")}));
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(num(out[2], "x"), 110);  // the right side of the first cell
    EXPECT_EQ(num(out[3], "y"), 60);   // its bottom
    EXPECT_EQ(num(out[7], "x"), 210);
}

std::vector<const JSONObject*> textsOf(const OrvPPTXImport::DictList& out) {
    std::vector<const JSONObject*> texts;
    for (const JSONObject& o : out)
        if (str(o, "type") == "text") texts.push_back(&o);
    return texts;
}

TEST(PPTXTables, RowsOfHeightZeroTakeTheirTextsHeight) {
    // Rows written as 0 high in a frame of 0 height: each row holds its 18 pt
    // line and the cell margins, the second below the first.
    const auto out = table(grid({100}) + row({cell("a")}, 0) + row({cell("b")}, 0), 100, 0);
    const auto texts = textsOf(out);
    ASSERT_EQ(texts.size(), 2u);
    const double rowH = 18 * 1.2 + 2 * 3.6;
    EXPECT_NEAR(num(*texts[0], "y"), 20 + 3.6, 1e-9);
    EXPECT_NEAR(num(*texts[1], "y"), 20 + rowH + 3.6, 1e-9);
    // The bottom border of the last row lies under both.
    EXPECT_NEAR(num(out[out.size() - 2], "y"), 20 + 2 * rowH, 1e-9);
    // A row higher than its text keeps its height.
    const auto tall = textsOf(table(grid({100}) + row({cell("a")}, 60) + row({cell("b")}, 60), 100, 120));
    EXPECT_NEAR(num(*tall[1], "y"), 20 + 60 + 3.6, 1e-9);
}

TEST(PPTXTables, CellMarginsAndAnchorsPlaceTheText) {
    const double line = 18 * 1.2;
    // Cell properties' attributes, and where the text's top-left corner goes.
    const std::pair<std::string, std::pair<double, double>> cases[] = {
        {"", {10 + 7.2, 20 + 3.6}},
        {" marL=\"254000\" marT=\"127000\"", {10 + 20, 20 + 10}},
        {" anchor=\"ctr\"", {10 + 7.2, 20 + (100 - line) / 2}},
        {" anchor=\"b\" marB=\"0\"", {10 + 7.2, 20 + 100 - line}},
    };
    for (const auto& [attrs, at] : cases) {
        const std::string tc = "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></a:txBody><a:tcPr" +
                               attrs + "/></a:tc>";
        const auto texts = textsOf(table(grid({100}) + row({tc}, 100), 100, 100));
        ASSERT_EQ(texts.size(), 1u) << attrs;
        EXPECT_NEAR(num(*texts[0], "x"), at.first, 1e-9) << attrs;
        EXPECT_NEAR(num(*texts[0], "y"), at.second, 1e-9) << attrs;
    }
}

}  // namespace
