// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFPathShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An unrotated page whose layout y is 100 − page y.
VecState page() { return VecState(CGRect(0, 0, 200, 100), 0); }

void polygon(VecState& s, const std::vector<CGPoint>& pts) {
    s.moveTo(pts[0].x, pts[0].y);
    for (size_t k = 1; k < pts.size(); ++k) s.lineTo(pts[k].x, pts[k].y);
    s.closePath();
}

double num(const JSONObject& o, const char* key) { return *o.find(key)->ifNumber(); }
std::string str(const JSONObject& o, const char* key) { return *o.find(key)->ifString(); }

TEST(PDFPathShapes, FilledBodiesBecomeLines) {
    auto s = page();
    s.rect(10, 50, 100, 1);
    const auto line = emitPDFArrowLine(s);
    ASSERT_TRUE(line);
    EXPECT_EQ(str(*line, "type"), "line");
    EXPECT_EQ(num(*line, "size"), 1);
    EXPECT_EQ(num(*line, "x"), 10);  // from the opposite side to the first shortest one
    EXPECT_EQ(num(*line, "x2"), 110);
    EXPECT_EQ(num(*line, "y"), 49.5);
    const struct {
        std::vector<CGPoint> body;
        bool line;
    } cases[] = {
        {{{0, 0}, {10, 0}, {10, 3}, {0, 3}}, false},                  // not more than 4 × thickness
        {{{0, 0}, {50, 0}, {50, 1.6}, {0, 1}}, true},                 // short sides 1.6 and 1
        {{{0, 0}, {50, 0}, {50, 2.5}, {0, 1}}, false},                // 2.5 and 1
        {{{0, 0}, {50, 0}, {50, 1}, {0, 1}, {0.0005, 0}}, true},      // closing point dropped
        {{{0, 0}, {50, 0}, {50, 1}, {0, 1}, {0.002, 0}}, false},
        {{{0, 0}, {50, 0}, {50, 0.2}, {0, 0.2}}, true},
    };
    for (const auto& c : cases) {
        auto t = page();
        polygon(t, c.body);
        const auto got = emitPDFArrowLine(t);
        EXPECT_EQ(got.has_value(), c.line) << c.body.size();
        if (got && c.body[2].y == 0.2) {
            EXPECT_DOUBLE_EQ(num(*got, "size"), 0.2);  // the bar's own thickness
        }
    }
}

TEST(PDFPathShapes, ArrowsTakeTheirHeadSize) {
    const struct {
        double headSide;
        const char* size;
    } cases[] = {{6, "medium"}, {5, "small"}, {12, "large"}};
    for (const auto& c : cases) {
        auto s = page();
        polygon(s, {{0, 0}, {50, 0}, {50, 1}, {0, 1}});
        polygon(s, {{50, 0.5 - c.headSide / 2}, {50, 0.5 + c.headSide / 2}, {50.5, 0.5}, {50, 0.5 - c.headSide / 2}});
        const auto arrow = emitPDFArrowLine(s);
        ASSERT_TRUE(arrow) << c.headSide;
        EXPECT_EQ(str(*arrow, "type"), "arrow");
        EXPECT_EQ(str(*arrow, "arrowSize"), c.size);
        EXPECT_EQ(num(*arrow, "x2"), 50);  // the tip is at the head
    }
}

TEST(PDFPathShapes, RectFrames) {
    auto frame = [](double l, double r, double b, double t) {
        // Outer 0..100 × 0..50 and inner ring, as one rectilinear outline (layout points).
        return std::vector<CGPoint>{{0, 0}, {100, 0},    {100, 50},         {0, 50},     {0, b},
                                    {l, b}, {l, 50 - t}, {100 - r, 50 - t}, {100 - r, b}, {0, b}};
    };
    const auto hit = pdfRectFrame(frame(2, 2, 2, 2.2));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->second, 2.05, 1e-12);
    EXPECT_NEAR(hit->first.minX(), 1.025, 1e-12);
    EXPECT_NEAR(hit->first.width(), 100 - 2.05, 1e-12);
    EXPECT_FALSE(pdfRectFrame(frame(2, 2, 2, 3)));
}

TEST(PDFPathShapes, TwoArcCircle) {
    const double r = 10, k = 4.0 / 3 * r;
    const std::vector<PathCommand> circle{PathCommand::move({40, 50}),
                                          PathCommand::curve({40, 50 + k}, {60, 50 + k}, {60, 50}),
                                          PathCommand::curve({60, 50 - k}, {40, 50 - k}, {40, 50})};
    const auto rect = pdfTwoArcEllipse(circle);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->width(), 20, 1e-9);
    EXPECT_NEAR(rect->height(), 20, 1e-9);
    EXPECT_NEAR(rect->minY(), 40, 1e-9);
    EXPECT_FALSE(pdfEllipseLayoutRect(false, true, page(), circle));
    const auto layout = pdfEllipseLayoutRect(true, true, page(), circle);
    ASSERT_TRUE(layout);
    EXPECT_NEAR(layout->minY(), 40, 1e-9);
}

TEST(PDFPathShapes, RectShapesAndClipping) {
    auto s = page();
    emitPDFRectShape({{0, 0}, {10.4, 0}, {10, 10}, {0, 10}}, "#000000", "transparent", 1, std::nullopt, std::nullopt,
                     std::nullopt, s);
    emitPDFRectShape({{0, 0}, {10.5, 0}, {10, 10}, {0, 10}}, "#000000", "transparent", 1, 0.5, std::nullopt,
                     std::nullopt, s);
    ASSERT_EQ(s.annots.size(), 2u);
    EXPECT_EQ(str(s.annots[0], "type"), "rect");
    EXPECT_EQ(str(s.annots[1], "type"), "polygon");
    EXPECT_EQ(num(s.annots[1], "fillOpacity"), 0.5);

    s.rect(0, 0, 50, 50);
    s.clip(false);
    s.endPath();
    EXPECT_FALSE(clipPDFPolygon({{10, 10}, {20, 10}, {20, 20}}, s));  // inside: unclipped
    const auto pieces = clipPDFPolygon({{40, 10}, {60, 10}, {60, 20}, {40, 20}}, s);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), 1u);
    for (const CGPoint& p : (*pieces)[0]) EXPECT_LE(p.x, 50 + 1e-9);
}

// The strokes of a filled path run as its subpaths stand: an open one stays
// open (the fill alone closes it), a closed one closed.
TEST(PDFPathShapes, StrokesOfAllSubpathsKeepTheirClosing) {
    auto s = page();
    s.gstate.strokeColor = {1, 0, 0, 1};
    s.concatenate({2, 0, 0, 2, 0, 0});
    s.gstate.lineWidth = 3;
    s.moveTo(0, 0);
    s.lineTo(10, 0);
    s.lineTo(10, 10);
    polygon(s, {{20, 20}, {30, 20}, {30, 30}});
    emitPDFPathShape(s);
    ASSERT_EQ(s.annots.size(), 2u);
    EXPECT_EQ(num(s.annots[0], "size"), 6);
    EXPECT_EQ(*s.annots[0].find("closed")->ifBool(), false);
    EXPECT_EQ(*s.annots[1].find("closed")->ifBool(), true);
    EXPECT_EQ(str(s.annots[0], "color"), "#FF0000");
}

TEST(PDFPathShapes, FillRegionsWithHoles) {
    auto s = page();
    s.gstate.fillColor = {0, 0, 1, 1};
    s.rect(0, 0, 100, 100);
    s.rect(25, 25, 50, 50);
    const auto regions = pdfFillRegions(true, s);
    ASSERT_TRUE(regions);
    ASSERT_EQ(regions->size(), 1u);
    EXPECT_EQ((*regions)[0].holes.size(), 1u);
    emitPDFFillRegion((*regions)[0], s);
    ASSERT_EQ(s.annots.size(), 1u);
    EXPECT_EQ(str(s.annots[0], "type"), "polygon");
    s.gstate.fillAlpha = 0;
    emitPDFFillRegion((*regions)[0], s);
    EXPECT_EQ(s.annots.size(), 1u);  // invisible and unshaded: nothing
}

// A hatched rule drawn as one path of many small boxes fills each box alone;
// a ring that lies inside another among them still cuts its hole, and boxes
// that meet are analysed as rings, whatever else the path holds.
TEST(PDFPathShapes, FillRegionsOfBoxesApartAndOfBoxesThatMeet) {
    const auto hatch = [](VecState& s) {
        for (int k = 0; k < 400; ++k) s.rect(1 + 0.4 * k, 50, 0.1, 1.1);
        s.moveTo(5, 80);
        s.lineTo(5.5, 80);
        s.closePath();
        s.moveTo(2, 10);
        s.curveTo(2, 14, 6, 14, 6, 10);
        s.closePath();
    };
    auto apart = page();
    hatch(apart);
    EXPECT_FALSE(pdfFillRegions(false, apart));
    EXPECT_FALSE(pdfFillRegions(true, apart));

    // Under the nonzero rule the inner ring runs the other way to be a hole.
    for (const bool evenOdd : {false, true}) {
        auto nested = page();
        hatch(nested);
        nested.rect(170, 20, 20, 20);
        if (evenOdd)
            nested.rect(175, 25, 5, 5);
        else
            polygon(nested, {{175, 25}, {175, 30}, {180, 30}, {180, 25}});
        const auto regions = pdfFillRegions(evenOdd, nested);
        ASSERT_TRUE(regions) << evenOdd;
        size_t holes = 0;
        for (const auto& r : *regions) holes += r.holes.size();
        EXPECT_EQ(holes, 1u) << evenOdd;
    }

    // Two boxes sharing an edge, and a curve whose control points reach a box
    // its end points do not: both go through the analysis, which finds no
    // hole.
    for (const bool curve : {false, true}) {
        auto meet = page();
        hatch(meet);
        meet.rect(170, 20, 10, 10);
        if (curve) {
            meet.moveTo(170, 45);
            meet.curveTo(170, 29, 180, 29, 180, 45);
            meet.closePath();
        } else {
            meet.rect(180, 20, 10, 10);
        }
        const auto regions = pdfFillRegions(false, meet);
        ASSERT_TRUE(regions) << curve;
        for (const auto& r : *regions) EXPECT_TRUE(r.holes.empty()) << curve;
    }
}

// Whether a path's boxes meet is judged for boxes open side by side too: a
// column of boxes all spanning the x where another box begins, the one it
// meets in its middle, and boxes that touch in y alone or miss by a little.
TEST(PDFPathShapes, FillRegionsOfBoxesBesideAColumn) {
    struct Case {
        const char* what;
        std::vector<CGRect> boxes;
        bool meet;
    };
    std::vector<CGRect> column;
    for (int k = 0; k < 10; ++k) column.push_back(CGRect(150, 4 * k, 2, 2));
    const auto withColumn = [&](std::vector<CGRect> more) {
        std::vector<CGRect> all = column;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<Case> cases = {
        {"column alone", column, false},
        {"a box on the column's middle box's edge", withColumn({CGRect(152, 9, 3, 0.5)}), true},
        {"a box just right of the column", withColumn({CGRect(152.01, 9, 3, 0.5)}), false},
        {"a box in a gap of the column", withColumn({CGRect(151, 10.5, 3, 1)}), false},
        {"a box across the column's gap and a box", withColumn({CGRect(151, 10.5, 3, 2)}), true},
        {"a wide box under the column", withColumn({CGRect(100, -3, 80, 2.5)}), false},
        {"a wide box reaching the column's first box", withColumn({CGRect(100, -3, 80, 3)}), true},
        {"boxes touching in y", {CGRect(170, 20, 10, 10), CGRect(170, 30, 10, 10)}, true},
        {"boxes apart in y", {CGRect(170, 20, 10, 10), CGRect(170, 30.5, 10, 10)}, false},
        {"a box inside a box drawn after it", {CGRect(173, 23, 2, 2), CGRect(170, 20, 10, 10)}, true},
    };
    for (const Case& c : cases) {
        auto s = page();
        for (const CGRect& r : c.boxes) s.rect(r.minX(), r.minY(), r.width(), r.height());
        EXPECT_EQ(pdfFillRegions(false, s).has_value(), c.meet) << c.what;
    }
}

}  // namespace
