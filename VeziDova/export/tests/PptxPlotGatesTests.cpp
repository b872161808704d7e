// ctest-labels: export
#include "VeziDova/export/PptxPlotGates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/export/PptxPlotHist.h"
#include "VeziDova/export/tests/PptxPlotTestSupport.h"
#include "VeziDova/plot/MetalDensityComputeHistogram.h"

namespace {

using PptxPlotTest::emu;
using PptxPlotTest::Shape;

std::vector<Shape> gates(const std::string& json, double dx = 0, double dy = 0) {
    PptxSlideBuilder builder(800, 600, 1);
    const JSONValue list = PptxPlotTest::json(json);
    EXPECT_TRUE(list.isArray()) << json;
    if (list.isArray()) PptxPlotGates::addGates(builder, *list.ifArray(), dx, dy);
    return PptxPlotTest::shapes(builder.bodyXml);
}

// ----- Gate outlines -----

TEST(PptxPlotGates, OutlineIsAnUnfilledFreeformOverTheBoxOfItsVertices) {
    const std::vector<Shape> got =
        gates(R"([{"pts":[10,20,50,80,30,40],"closed":true,"color":"#00aa33","lineWidth":2}])", 5, 7);
    ASSERT_EQ(got.size(), 1u);
    const Shape& s = got[0];
    EXPECT_EQ(s.kind(), "Freeform");
    EXPECT_EQ(s.x, emu(15));
    EXPECT_EQ(s.y, emu(27));
    EXPECT_EQ(s.cx, emu(40));
    EXPECT_EQ(s.cy, emu(60));
    EXPECT_EQ(s.rot, 0);
    ASSERT_EQ(s.path.size(), 3u);
    EXPECT_TRUE(s.path[0].move);
    EXPECT_EQ(s.path[0].x, 0);
    EXPECT_EQ(s.path[0].y, 0);
    EXPECT_FALSE(s.path[1].move);
    EXPECT_EQ(s.path[1].x, emu(40));
    EXPECT_EQ(s.path[1].y, emu(60));
    EXPECT_EQ(s.path[2].x, emu(20));
    EXPECT_EQ(s.path[2].y, emu(20));
    EXPECT_TRUE(s.closed);
    EXPECT_NE(s.xml.find("<a:custGeom>"), std::string::npos);
    EXPECT_NE(s.xml.find("</a:custGeom><a:noFill/><a:ln w=\"19050\"><a:solidFill><a:srgbClr val=\"00AA33\"/>"),
              std::string::npos)
        << s.xml;
}

TEST(PptxPlotGates, DefaultsAndShapesOfTheEdge) {
    struct Case {
        const char* what;
        const char* gate;
        size_t points;  // 0: skipped
        bool closed;
        double width;
        double height;
    };
    const Case cases[] = {
        {"one segment", R"({"pts":[0,0,30,40]})", 2, false, 30, 40},
        {"odd count drops the last", R"({"pts":[0,0,30,40,99]})", 2, false, 30, 40},
        {"horizontal segment keeps a height", R"({"pts":[10,50,90,50]})", 2, false, 80, 0.01},
        {"closed of another kind is open", R"({"pts":[0,0,3,4,5,0],"closed":1})", 3, false, 5, 4},
        {"too few numbers", R"({"pts":[1,2,3]})", 0, false, 0, 0},
        {"a point that is not a number", R"({"pts":[1,2,"3",4]})", 0, false, 0, 0},
        {"no points", R"({"closed":true})", 0, false, 0, 0},
        {"points of another kind", R"({"pts":"1,2,3,4"})", 0, false, 0, 0},
        {"empty gate", R"({})", 0, false, 0, 0},
        {"not a dictionary", R"([0,0,5,5])", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<Shape> got = gates(std::string("[") + c.gate + "]");
        if (c.points == 0) {
            EXPECT_TRUE(got.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].path.size(), c.points) << c.what;
        EXPECT_EQ(got[0].closed, c.closed) << c.what;
        EXPECT_EQ(got[0].cx, emu(c.width)) << c.what;
        EXPECT_EQ(got[0].cy, emu(c.height)) << c.what;
        // Red at 0.75 pt unless the gate says otherwise.
        EXPECT_NE(got[0].xml.find("<a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"EE1111\"/>"), std::string::npos)
            << c.what;
    }
}

TEST(PptxPlotGates, HorizontalSegmentLiesAtItsOffsetPosition) {
    const std::vector<Shape> got = gates(R"([{"pts":[10,50,90,50]}])", 100, 200);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, emu(110));
    EXPECT_EQ(got[0].y, emu(250));
    EXPECT_EQ(got[0].cy, 95);
}

TEST(PptxPlotGates, GatesAreWrittenInOrderSkippingBadOnes) {
    const std::vector<Shape> got =
        gates(R"([{"pts":[0,0,1,1]},{"pts":[]},"gate",{"pts":[5,5,6,6,7,5],"closed":true}])");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "Freeform 2");
    EXPECT_EQ(got[1].name, "Freeform 3");
    EXPECT_TRUE(got[1].closed);
}

// ----- Histogram series -----

const PlotTransform& unitTransform() {
    static const PlotTransform t = PlotTransform::make("linear", {{"linMin", 0}, {"linMax", 1}}, 1);
    return t;
}

PDFVectorExport::HistSeriesInput series(std::vector<float> x, std::string fill, double alpha, std::string line,
                                        double width) {
    return {std::move(x), std::move(fill), alpha, std::move(line), width};
}

TEST(PptxPlotHist, EachSeriesIsAFilledAreaThenItsCurveLaterSeriesAbove) {
    const std::vector<PDFVectorExport::HistSeriesInput> input = {
        series({0.5f, 0.5f, 0.25f}, "#ff0000", 0.25, "#00ff00", 2),
        series({0.75f}, "#0000ff", 0.5, "#000000", 0),
    };
    PptxSlideBuilder builder(800, 600, 1);
    builder.nextShapeId = 10;
    const double left = 60, top = 8, w = 200, h = 100;
    PptxPlotHist::addSeries(builder, input, unitTransform(), left, top, w, h, 0.85, "group-peak", 5, 6, 0);

    const std::vector<Shape> got = PptxPlotTest::shapes(builder.bodyXml);
    ASSERT_EQ(got.size(), 4u);
    const char* names[] = {"Freeform 10", "Freeform 11", "Freeform 12", "Freeform 13"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].name, names[i]);
        EXPECT_EQ(got[i].x, emu(65));
        EXPECT_EQ(got[i].y, emu(14));
        EXPECT_EQ(got[i].cx, emu(w));
        EXPECT_EQ(got[i].cy, emu(h));
    }

    const std::vector<std::vector<float>> values = {input[0].x, input[1].x};
    const auto heights = MetalDensityCompute::normalizeHistograms(std::span<const std::vector<float>>(values),
                                                                  unitTransform(), 0.85, "group-peak", 0);
    ASSERT_EQ(heights.size(), 2u);
    for (size_t j = 0; j < 2; ++j) {
        const Shape& fill = got[2 * j];
        const Shape& curve = got[2 * j + 1];
        ASSERT_EQ(fill.path.size(), 202u);
        EXPECT_TRUE(fill.path[0].move);
        EXPECT_EQ(fill.path[0].y, emu(h));
        EXPECT_EQ(fill.path[201].x, emu(0.995 * w));
        EXPECT_EQ(fill.path[201].y, emu(h));
        EXPECT_TRUE(fill.closed);
        EXPECT_NE(fill.xml.find("<a:ln w=\"0\"><a:noFill/></a:ln>"), std::string::npos);

        ASSERT_EQ(curve.path.size(), 200u);
        EXPECT_FALSE(curve.closed);
        EXPECT_NE(curve.xml.find("</a:custGeom><a:noFill/>"), std::string::npos);
        for (size_t k = 0; k < 200; ++k) {
            const int64_t x = emu(static_cast<double>(k) / 200 * w);
            const int64_t y = emu(h - heights[j][k] * h);
            EXPECT_EQ(fill.path[k + 1].x, x) << j << " " << k;
            EXPECT_EQ(fill.path[k + 1].y, y) << j << " " << k;
            EXPECT_EQ(curve.path[k].x, x) << j << " " << k;
            EXPECT_EQ(curve.path[k].y, y) << j << " " << k;
        }
    }
    // The group's peak reaches the height scale.
    EXPECT_EQ(got[1].path[100].y, emu(h - 0.85 * h));

    EXPECT_NE(got[0].xml.find("<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"25000\"/>"), std::string::npos);
    EXPECT_NE(got[1].xml.find("<a:ln w=\"19050\"><a:solidFill><a:srgbClr val=\"00FF00\"/>"), std::string::npos);
    EXPECT_NE(got[2].xml.find("<a:srgbClr val=\"0000FF\"><a:alpha val=\"50000\"/>"), std::string::npos);
    // A series without a line width is outlined at 1.5 px, 1.125 pt.
    EXPECT_NE(got[3].xml.find("<a:ln w=\"14288\"><a:solidFill><a:srgbClr val=\"000000\"/>"), std::string::npos);
}

TEST(PptxPlotHist, TransparentSeriesKeepsItsFillShapeWithoutFill) {
    const std::vector<PDFVectorExport::HistSeriesInput> input = {series({0.5f}, "transparent", 1, "#123456", 1)};
    PptxSlideBuilder builder(800, 600, 1);
    PptxPlotHist::addSeries(builder, input, unitTransform(), 0, 0, 100, 100, 0.85, "group-peak", 0, 0, 1);
    const std::vector<Shape> got = PptxPlotTest::shapes(builder.bodyXml);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].closed);
    EXPECT_NE(got[0].xml.find("</a:custGeom><a:noFill/><a:ln w=\"0\"><a:noFill/></a:ln>"), std::string::npos);
    EXPECT_NE(got[1].xml.find("123456"), std::string::npos);
}

TEST(PptxPlotHist, PlotAreaWithoutExtentWritesNothing) {
    const std::vector<PDFVectorExport::HistSeriesInput> input = {series({0.5f}, "#ff0000", 1, "#000000", 1)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double sizes[][2] = {{0, 100}, {100, 0}, {-5, 100}, {nan, 100}, {100, nan}};
    for (const auto& size : sizes) {
        PptxSlideBuilder builder(800, 600, 1);
        PptxPlotHist::addSeries(builder, input, unitTransform(), 0, 0, size[0], size[1], 0.85, "group-peak", 0, 0, 1);
        EXPECT_EQ(builder.bodyXml, "") << size[0] << " x " << size[1];
        EXPECT_EQ(builder.nextShapeId, 2);
    }
}

}  // namespace
