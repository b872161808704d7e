// ctest-labels: flowjo
// FlowJo layouts as layout pages: page size and orientation, print scale,
// small plots and the fit of the plots to the page.

#include <gtest/gtest.h>

#include "VeziDova/import/flowjo/WspConverter.h"

namespace {

using namespace WspConverter;

// Converts short Workspace documents with convertLayouts and checks the layout objects that come
// back: paper, print scale, names, ids, plots and text boxes. The helper chart writes a one-sample
// plot, kText is a text box, and convert parses the body and runs the conversion. The inputs built
// here once are shared by the tests and know one sample, "1", which the charts refer to. Positions
// and sizes in the XML are points and become pixels at 4/3, so 120 points are 160 pixels.
const LayoutInputs& inputs() {
    static const LayoutInputs in = [] {
        LayoutInputs i;
        i.sampleFiles = {{"1", "a.fcs"}};
        i.fileChansByFile = {{"a.fcs", {"FSC-A", "SSC-A"}}};
        return i;
    }();
    return in;
}

const std::string kText = "<StyledText x=\"10\" y=\"10\"><Content>Note</Content></StyledText>";

// std::to_string writes fixed notation with six decimals, so 1e300 reaches the parser as a very
// long row of digits and not with an exponent.
std::string chart(double x, double y, double w, double h) {
    auto n = [](double v) { return std::to_string(v); };
    return "<ChartData><DataLayer sampleID=\"1\"/><Graph type=\"Dot\"/><WindowPosition x=\"" + n(x) + "\" y=\"" + n(y) +
           "\" width=\"" + n(w) + "\" height=\"" + n(h) + "\"/></ChartData>";
}

JSONValue::Array convert(const std::string& body) {
    const auto doc = WXDocument::parse("<Workspace>" + body + "</Workspace>");
    return convertLayouts(*doc->root(), inputs());
}

std::string text(const JSONValue& o, std::string_view key) { return *o.member(key)->ifString(); }
double num(const JSONValue& o, std::string_view key) { return *o.member(key)->ifNumber(); }

TEST(WspLayouts, PagesAndOrientation) {
    struct Case {
        const char* what;
        std::string body;
        std::string paper;
        double printScale;
    };
    // The text stops inside the orientation attribute; each row that uses it adds the digit and
    // closes the element.
    const std::string print = "<PrintLayout width=\"842\" height=\"595\" orientation=\"";
    // 842 × 595 points are 1123 × 793 pixels, and orientation 0 puts the short side first even
    // though the XML names the long one first. Orientation 1 on the table editor or the experiment
    // turns the page as well, so two turns cancel out. The print scale is 100 divided by the
    // scaling: 2 gives 50 and 3 gives 33.3, while 0.5 would give 200 and is held at 100.
    const Case cases[] = {
        {"no print layout", "<Layout>" + kText + "</Layout>", "794x1123", 100},
        {"portrait", "<Layout>" + print + "0\"/>" + kText + "</Layout>", "793x1123", 100},
        {"landscape", "<Layout>" + print + "1\"/>" + kText + "</Layout>", "1123x793", 100},
        {"landscape twice is portrait",
         "<TableEditor><PrintLayout orientation=\"1\"/></TableEditor><Layout>" + print + "1\"/>" + kText + "</Layout>",
         "793x1123", 100},
        {"the experiment's print layout",
         "<Experiment><PrintLayout orientation=\"1\"/></Experiment><Layout>" + print + "0\"/>" + kText + "</Layout>",
         "1123x793", 100},
        {"scaling 2", "<Layout><PrintLayout width=\"595\" height=\"842\" scaling=\"2\"/>" + kText + "</Layout>",
         "793x1123", 50},
        {"scaling 0.5", "<Layout><PrintLayout width=\"595\" height=\"842\" scaling=\"0.5\"/>" + kText + "</Layout>",
         "793x1123", 100},
        {"scaling 3", "<Layout><PrintLayout width=\"595\" height=\"842\" scaling=\"3\"/>" + kText + "</Layout>",
         "793x1123", 33.3},
    };
    for (const Case& c : cases) {
        const JSONValue::Array layouts = convert(c.body);
        ASSERT_EQ(layouts.size(), 1u) << c.what;
        EXPECT_EQ(text(layouts[0], "paper"), c.paper) << c.what;
        // The comparison is exact, so 33.3 needs a result rounded to one decimal, not 33.333.
        EXPECT_EQ(num(layouts[0], "printScale"), c.printScale) << c.what;
        EXPECT_EQ(text(layouts[0], "name"), "Layout 1") << c.what;
        // A layout object has exactly eight keys here; adding a key to the format means changing
        // this number.
        EXPECT_EQ(layouts[0].ifObject()->size(), 8u);
    }
    EXPECT_TRUE(convert("").empty());
}

TEST(WspLayouts, PlotsBeyondThePageLowerThePrintScale) {
    // 500 points end at 667 pixels and fit. 1500 points end at 2000 pixels, and 794 / 2000 is 39.7
    // percent, expected as 39 so that the plot still fits. 30000 points would need about 2
    // percent, but the scale does not go below 10.
    const struct {
        double right;  // points
        double printScale;
    } cases[] = {{500, 100}, {1500, 39}, {30000, 10}};
    for (const auto& c : cases) {
        // A 794-pixel page; the plot ends at right × 4/3 pixels.
        const JSONValue::Array layouts = convert("<Layout name=\"P\">" + chart(0, 0, c.right, 100) + "</Layout>");
        ASSERT_EQ(layouts.size(), 1u);
        EXPECT_EQ(num(layouts[0], "printScale"), c.printScale) << c.right;
        EXPECT_EQ(text(layouts[0], "name"), "P");
    }
}

TEST(WspLayouts, SmallPlotsGetMarginsAndFonts) {
    struct Case {
        const char* what;
        std::string extra;  // text elements of the layout
        double w, h;        // points
        std::optional<std::vector<int64_t>> margins;
        std::optional<int64_t> statFont;
    };
    const std::string fjml = "<StyledText><Content>&lt;fjml style=\"font-size:9\"/&gt;</Content></StyledText>";
    // The dataset in this percent-encoded placeholder is 1, the sample of the chart, which is how
    // its font size reaches the plot.
    const std::string datasetFont =
        "<StyledText><Content>%3CStatistic dataset%3D%221%22 font-size:17</Content></StyledText>";
    // 142.5 points are 190 pixels and 112.5 are 150. One short side is enough to make a plot
    // small: 190 × 150 gets margins, 190 × 190 gets none. The statistic font is 11 by default, 9
    // from the base font, and 17 when a statistic names its own size. A plot without margins gets
    // no statFont, even with a base font.
    const Case cases[] = {
        {"160 × 160 pixels", "", 120, 120, std::vector<int64_t>{38, 8, 8, 32}, 11},
        {"a base font size", fjml, 120, 120, std::vector<int64_t>{38, 8, 8, 32}, 9},
        {"a statistic font size wins", fjml + datasetFont, 120, 120, std::vector<int64_t>{38, 8, 8, 32}, 17},
        {"190 × 150 is small", "", 142.5, 112.5, std::vector<int64_t>{36, 8, 8, 30}, 11},
        {"190 × 190 is not", "", 142.5, 142.5, std::nullopt, std::nullopt},
        {"a base font needs margins", fjml, 142.5, 142.5, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const JSONValue::Array layouts = convert("<Layout>" + c.extra + chart(0, 0, c.w, c.h) + "</Layout>");
        ASSERT_EQ(layouts.size(), 1u) << c.what;
        const JSONValue& item = (*layouts[0].member("items")->ifArray())[0];
        // convertChartData leaves this key on a plot to pass the font size on; the layout
        // conversion has to use it up and remove it.
        EXPECT_FALSE(item.member("_stFontPx")) << c.what;
        const JSONValue* margins = item.member("margins");
        // Both sides must be present or both absent; past this line c.margins may be dereferenced
        // whenever margins is not null.
        ASSERT_EQ(margins != nullptr, c.margins.has_value()) << c.what;
        if (margins) {
            const std::vector<int64_t> got = {*margins->member("l")->ifInteger(), *margins->member("r")->ifInteger(),
                                              *margins->member("t")->ifInteger(), *margins->member("b")->ifInteger()};
            EXPECT_EQ(got, *c.margins) << c.what;
        }
        const JSONValue* font = item.member("statFont");
        EXPECT_EQ(font ? std::optional<int64_t>(*font->ifInteger()) : std::nullopt, c.statFont) << c.what;
        // The axis font is compared for the rows with the wider left margin of 38; the 190 × 150
        // row is not checked for it.
        if (c.margins && c.margins->front() == 38) {
            EXPECT_EQ(*item.member("axisFont")->ifInteger(), 14) << c.what;
        }
    }
}

TEST(WspLayouts, PositionsBeyondAnyIntegerSaturate) {
    // Rounding such numbers to integers is undefined unless held to range.
    const JSONValue::Array layouts = convert("<Layout>" + chart(1e300, -1e300, 1e300, 1e300) +
                                             "<StyledText x=\"1e300\" y=\"-1e300\" width=\"1e300\">"
                                             "<Content>far</Content></StyledText></Layout>");
    ASSERT_EQ(layouts.size(), 1u);
    const JSONValue& item = (*layouts[0].member("items")->ifArray())[0];
    // 1e300 × 4/3 is far outside 64 bits, so the value stops at the nearest end of the range, with
    // the sign deciding which end.
    EXPECT_EQ(*item.member("x")->ifInteger(), INT64_MAX);
    EXPECT_EQ(*item.member("y")->ifInteger(), INT64_MIN);
    EXPECT_EQ(*item.member("w")->ifInteger(), INT64_MAX);
    // The right edge lies so far beyond the page that the print scale ends at its lower limit of
    // 10.
    EXPECT_EQ(num(layouts[0], "printScale"), 10);
    const JSONValue& box = (*layouts[0].member("annots")->ifArray())[0];
    EXPECT_EQ(*box.member("x")->ifInteger(), INT64_MAX);
    EXPECT_EQ(*box.member("y")->ifInteger(), INT64_MIN);
    EXPECT_EQ(*box.member("w")->ifInteger(), INT64_MAX);
}

TEST(WspLayouts, EmptyLayoutsAreLeftOutAndIdsKeepTheirPositions) {
    const JSONValue::Array layouts =
        convert("<Layout name=\"texts\">" + kText + "</Layout>"
                "<Layout><StyledText><Content>&lt;b&gt; &lt;/b&gt;</Content></StyledText></Layout>"
                "<Layout>" + chart(0, 0, 100, 100) + "</Layout>");
    // The middle layout has a text of nothing but tags and a blank, which leaves no content, so it
    // is dropped.
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(text(layouts[0], "id"), "lay0");
    EXPECT_EQ(text(layouts[0], "name"), "texts");
    EXPECT_EQ(layouts[0].member("annots")->ifArray()->size(), 1u);
    // The id and the default name count the layouts of the source, dropped ones included: the
    // third layout is lay2 and "Layout 3" although it is second in the result.
    EXPECT_EQ(text(layouts[1], "id"), "lay2");
    EXPECT_EQ(text(layouts[1], "name"), "Layout 3");
    // Plot ids start at L0; the text box of the first layout has not used up a number.
    EXPECT_EQ(text((*layouts[1].member("items")->ifArray())[0], "id"), "L0");
}

}  // namespace
