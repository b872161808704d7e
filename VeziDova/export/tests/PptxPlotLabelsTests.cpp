// ctest-labels: export rtl
#include "VeziDova/export/PptxPlotLabels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/export/tests/PptxPlotTestSupport.h"
#include "VeziDova/text/TextLayoutCore.h"

namespace {

using PptxPlotTest::emu;
using PptxPlotTest::object;
using PptxPlotTest::Shape;

struct Measured {
    double w = 0;
    double h = 0;
};

// What the page's text layout makes of a one-line text.
Measured measured(const std::string& text, double sizePt, bool bold = false) {
    TextLayout::Model model;
    model.text = text;
    model.sizePt = sizePt;
    model.bold = bold;
    model.noWrap = true;
    const TextLayout::Result r = TextLayout::layoutCore(model);
    return {r.w, r.bh};
}

using PptxPlotTest::label;

// ----- Powers of ten -----

TEST(PptxPlotLabels, SplitPowerOfTenReadsOnlyTenWithSuperscriptExponents) {
    struct Case {
        const char* label;
        std::optional<std::pair<std::string, std::string>> want;
    };
    const Case cases[] = {
        {"10³", std::pair<std::string, std::string>{"10", "3"}},
        {"10⁻²", std::pair<std::string, std::string>{"10", "-2"}},
        {"10¹⁰", std::pair<std::string, std::string>{"10", "10"}},
        {"10⁰", std::pair<std::string, std::string>{"10", "0"}},
        {"10⁴⁵⁶⁷⁸⁹", std::pair<std::string, std::string>{"10", "456789"}},
        {"100", std::nullopt},
        {"10", std::nullopt},
        {"1e3", std::nullopt},
        {"10⁻", std::nullopt},
        {"10³x", std::nullopt},
        {"10 ³", std::nullopt},
        {"20³", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PptxPlotLabels::splitPowerOfTen(c.label), c.want) << c.label;
}

// ----- Tick labels -----

TEST(PptxPlotLabels, TickLabelsSitUnderAndLeftOfTheBorderWithSuperscriptExponents) {
    PptxSlideBuilder builder(800, 600, 1);
    const JSONObject frame = object(R"({"border":{"x":60,"y":20,"w":200,"h":200},
        "xTicks":[{"pos":100,"label":"10³"},{"pos":"100","label":"9"},{"pos":150,"label":""},{"pos":160,"label":5},
                  {"pos":200,"label":"10⁻²"}],
        "yTicks":[{"pos":50,"label":"1000"}]})");
    const double dx = 7, dy = 11;
    PptxPlotLabels::addTickLabels(builder, frame, dx, dy, "#333333");

    const std::vector<Shape> got = PptxPlotTest::shapes(builder.bodyXml);
    ASSERT_EQ(got.size(), 3u);

    // Defaults: 8 pt, 4 below the border; the box is centred on the tick and
    // on the text line below the border.
    const Measured m = measured("103", 8);
    const Shape& x1 = got[0];
    EXPECT_EQ(x1.kind(), "TextBox");
    EXPECT_EQ(x1.align, "ctr");
    EXPECT_EQ(x1.rot, 0);
    EXPECT_EQ(x1.cx, emu(m.w));
    EXPECT_EQ(x1.cy, emu(m.h));
    EXPECT_EQ(x1.x, emu(100 + dx - m.w / 2));
    EXPECT_EQ(x1.y, emu(20 + dy + 200 + 4 + 4 - m.h / 2));
    ASSERT_EQ(x1.paragraphs.size(), 1u);
    ASSERT_EQ(x1.paragraphs[0].size(), 2u);
    EXPECT_EQ(x1.paragraphs[0][0].text, "10");
    EXPECT_EQ(x1.paragraphs[0][0].baseline, std::nullopt);
    EXPECT_EQ(x1.paragraphs[0][1].text, "3");
    EXPECT_EQ(x1.paragraphs[0][1].baseline, "30000");
    for (const PptxPlotTest::Run& r : x1.paragraphs[0]) {
        EXPECT_EQ(r.sz, 800);
        EXPECT_EQ(r.color, "333333");
    }
    EXPECT_NE(x1.xml.find(" b=\"0\" i=\"0\""), std::string::npos);

    ASSERT_EQ(got[1].paragraphs[0].size(), 2u);
    EXPECT_EQ(got[1].paragraphs[0][1].text, "-2");
    EXPECT_EQ(got[1].cx, emu(measured("10-2", 8).w));

    // The y label's right edge is 5 left of the border, centred on the tick.
    const Measured my = measured("1000", 8);
    const Shape& y1 = got[2];
    EXPECT_EQ(y1.align, "r");
    EXPECT_EQ(y1.text(), "1000");
    EXPECT_EQ(y1.paragraphs[0].size(), 1u);
    EXPECT_EQ(y1.x, emu(60 + dx - 5 - my.w));
    EXPECT_EQ(y1.y, emu(50 + dy - my.h / 2));
}

TEST(PptxPlotLabels, TickSizeAndGapsComeFromTheFrame) {
    PptxSlideBuilder builder(800, 600, 1);
    const JSONObject frame = object(R"({"border":{"x":60,"y":20,"w":200,"h":200},"tickFont":10,"tickGap":6,
        "yTickGap":9,"xTicks":[{"pos":100,"label":"50"}],"yTicks":[{"pos":40,"label":"7"}]})");
    PptxPlotLabels::addTickLabels(builder, frame, 0, 0, "#333333");
    const std::vector<Shape> got = PptxPlotTest::shapes(builder.bodyXml);
    ASSERT_EQ(got.size(), 2u);
    const Measured mx = measured("50", 10), my = measured("7", 10);
    EXPECT_EQ(got[0].paragraphs[0][0].sz, 1000);
    EXPECT_EQ(got[0].y, emu(20 + 200 + 6 + 5 - mx.h / 2));
    EXPECT_EQ(got[1].x, emu(60 - 9 - my.w));
}

TEST(PptxPlotLabels, FrameWithoutACompleteBorderWritesNoTicks) {
    const char* frames[] = {
        R"({"xTicks":[{"pos":100,"label":"10"}]})",
        R"({"border":{"x":60,"y":20,"h":200},"xTicks":[{"pos":100,"label":"10"}]})",
        R"({"border":{"x":60,"y":"20","w":200,"h":200},"yTicks":[{"pos":100,"label":"10"}]})",
        R"({"border":[60,20,200,200],"xTicks":[{"pos":100,"label":"10"}]})",
        R"({})",
    };
    for (const char* json : frames) {
        PptxSlideBuilder builder(800, 600, 1);
        PptxPlotLabels::addTickLabels(builder, object(json), 0, 0, "#333333");
        EXPECT_EQ(builder.bodyXml, "") << json;
        EXPECT_EQ(builder.nextShapeId, 2) << json;
    }
}

TEST(PptxPlotLabels, ATickListOfAnotherKindCountsAsAbsent) {
    PptxSlideBuilder builder(800, 600, 1);
    PptxPlotLabels::addTickLabels(
        builder, object(R"({"border":{"x":0,"y":0,"w":10,"h":10},"xTicks":{"pos":1,"label":"1"},"yTicks":[7,"a"]})"),
        0, 0, "#333333");
    EXPECT_EQ(builder.bodyXml, "");
}

// ----- Plot labels -----

TEST(PptxPlotLabels, UprightLabelIsABoxAtItsAnchorWithOneParagraphPerLine) {
    PptxSlideBuilder builder(800, 600, 1);
    PlotLabels::Label stats = label("CD4+\r\n42.1%", 30, 40);
    stats.role = "gstat_g1";
    stats.fontPt = 9;
    stats.bold = true;
    stats.box = true;
    const PlotLabels::Label labels[] = {label("", 5, 5), stats};
    PptxPlotLabels::addLabels(builder, labels, 100, 200);

    const std::vector<Shape> got = PptxPlotTest::shapes(builder.bodyXml);
    ASSERT_EQ(got.size(), 1u);  // the empty label is left out
    const Shape& s = got[0];
    EXPECT_EQ(s.x, emu(130));
    EXPECT_EQ(s.y, emu(240));
    EXPECT_EQ(s.rot, 0);
    EXPECT_EQ(s.align, "l");
    ASSERT_EQ(s.paragraphs.size(), 2u);
    EXPECT_EQ(s.paragraphs[0].size(), 1u);
    EXPECT_EQ(s.paragraphs[0][0].text, "CD4+");
    EXPECT_EQ(s.paragraphs[1][0].text, "42.1%");
    EXPECT_EQ(s.paragraphs[1][0].sz, 900);
    EXPECT_EQ(s.paragraphs[1][0].color, "111111");
    EXPECT_NE(s.xml.find(" b=\"1\""), std::string::npos);
    // The label's white box is not part of the slide.
    EXPECT_EQ(s.xml.find("FFFFFF"), std::string::npos);

    TextLayout::Model model = PlotLabels::textModel(stats);
    model.fillColor.reset();
    const TextLayout::Result r = TextLayout::layoutCore(model);
    EXPECT_EQ(s.cx, emu(r.w));
    EXPECT_EQ(s.cy, emu(r.bh));
}

// A gate named in Hebrew or Arabic is a right-to-left paragraph of the slide.
TEST(PptxPlotLabels, AGateNamedInHebrewOrArabicReadsRightToLeft) {
    for (const char* name : {"תאים", "خلايا"}) {
        PptxSlideBuilder builder(800, 600, 1);
        const PlotLabels::Label labels[] = {label(name, 30, 40)};
        PptxPlotLabels::addLabels(builder, labels, 100, 200);
        const std::vector<Shape> got = PptxPlotTest::shapes(builder.bodyXml);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].align, "r") << name;
        EXPECT_NE(got[0].xml.find(" rtl=\"1\""), std::string::npos) << got[0].xml;
        ASSERT_EQ(got[0].paragraphs.size(), 1u);
        EXPECT_EQ(got[0].paragraphs[0][0].text, name);
    }
}

TEST(PptxPlotLabels, TurnedLabelIsTurnedAboutItsCentreSoItStartsAtTheAnchor) {
    PptxSlideBuilder builder(800, 600, 1);
    const PlotLabels::Label yName[] = {label("FSC-A", 12, 150, -90)};
    PptxPlotLabels::addLabels(builder, yName, 3, 4);

    const std::vector<Shape> got = PptxPlotTest::shapes(builder.bodyXml);
    ASSERT_EQ(got.size(), 1u);
    const Measured m = measured("FSC-A", 11);
    const double a = 15, b = 154;
    EXPECT_EQ(got[0].cx, emu(m.w));
    EXPECT_EQ(got[0].cy, emu(m.h));
    EXPECT_EQ(got[0].x, emu(a + m.h / 2 - m.w / 2));
    EXPECT_EQ(got[0].y, emu(b - m.w / 2 - m.h / 2));
    EXPECT_EQ(got[0].rot, PptxUnits::angle(-90));
    // The turned box covers the upright area whose bottom-left corner is the anchor.
    EXPECT_NEAR((got[0].x + got[0].cx / 2.0) / PptxUnits::emuPerPx, a + m.h / 2, 1e-3);
    EXPECT_NEAR((got[0].y + got[0].cy / 2.0) / PptxUnits::emuPerPx, b - m.w / 2, 1e-3);
}

TEST(PptxPlotLabels, SizesScaleWithTheSlide) {
    PptxSlideBuilder builder(800, 600, 1.5);
    const PlotLabels::Label labels[] = {label("x", 10, 20)};
    PptxPlotLabels::addLabels(builder, labels, 0, 0);
    const std::vector<Shape> got = PptxPlotTest::shapes(builder.bodyXml);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, emu(15));
    EXPECT_EQ(got[0].paragraphs[0][0].sz, 1650);
}

}  // namespace
