// ctest-labels: pdfimport
// The clean-up passes of an imported page: split polylines joined, page
// backgrounds and off-page objects dropped, glyph outlines under text
// dropped, outlined strokes and fill/stroke copies merged, duplicates
// removed; with the thresholds at their edges, and the indexed or in-place
// passes held to plain loops over many objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/PDFPageCleanup.h"
#include "VeziDova/import/pdf/tests/NumberRowsForm.h"
#include "VeziDova/model/JSONIO.h"

namespace {

ImportDict obj(const std::string& json) { return *parseJSON(json).ifObject(); }

ImportDictList list(const std::vector<std::string>& jsons) {
    ImportDictList out;
    for (const std::string& j : jsons) out.push_back(obj(j));
    return out;
}

std::string show(const ImportDictList& objects) {
    JSONValue::Array a;
    for (const ImportDict& o : objects) a.emplace_back(o);
    return writeJSON(JSONValue(std::move(a)));
}

std::string polygon(double x0, double y0, double x1, double y1, const std::string& extra = "") {
    return R"({"type":"polygon","points":[[)" + std::to_string(x0) + "," + std::to_string(y0) + "],[" +
           std::to_string(x1) + "," + std::to_string(y1) + "]]" + extra + "}";
}

// --- split polylines

TEST(JoinSplitPolylines, PiecesMeetingEndToStartBecomeOnePolyline) {
    const ImportDictList out = joinSplitPolylines(list({R"({"type":"polygon","points":[[0,0],[10,0],[10,10]]})",
                                                         R"({"type":"polygon","points":[[10.4,10],[20,10]]})",
                                                         R"({"type":"polygon","points":[[20,10.3],[30,30]]})"}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(writeJSON(*out[0].find("points")), "[[0,0],[10,0],[10,10],[20,10],[30,30]]");
}

TEST(JoinSplitPolylines, ConditionsThatPreventTheJoin) {
    struct Case {
        const char* name;
        std::string first, second;
        size_t count;
    };
    const std::string a = polygon(0, 0, 10, 0);
    const std::vector<Case> cases = {
        {"gap 0.5 in x", a, polygon(10.5, 0, 20, 0), 2},
        {"closed first", polygon(0, 0, 10, 0, R"(,"closed":true)"), polygon(10, 0, 20, 0), 2},
        {"closed piece", a, polygon(10, 0, 20, 0, R"(,"closed":true)"), 2},
        {"closed false joins", polygon(0, 0, 10, 0, R"(,"closed":false)"), polygon(10, 0, 20, 0), 1},
        {"single point", a, R"({"type":"polygon","points":[[10,0]]})", 2},
        {"empty before", R"({"type":"polygon","points":[]})", polygon(10, 0, 20, 0), 2},
        {"size 1 vs none", polygon(0, 0, 10, 0, R"(,"size":1.0)"), polygon(10, 0, 20, 0), 2},
        {"size 0.005 vs none", polygon(0, 0, 10, 0, R"(,"size":0.005)"), polygon(10, 0, 20, 0), 1},
        {"colour vs none", polygon(0, 0, 10, 0, R"(,"color":"#000000")"), polygon(10, 0, 20, 0), 2},
        {"no fill vs transparent", a, polygon(10, 0, 20, 0, R"(,"fillColor":"transparent")"), 2},
        {"short seam point", R"({"type":"polygon","points":[[0,0],[10]]})", polygon(10, 0, 20, 0), 2},
        // A solid line drawn on from the end of a dashed one stays solid.
        {"dashed vs solid", polygon(0, 0, 10, 0, R"(,"lineDash":"dot")"), polygon(10, 0, 20, 0), 2},
        {"solid vs dashed", a, polygon(10, 0, 20, 0, R"(,"lineDash":"longDash")"), 2},
        {"two dashes", polygon(0, 0, 10, 0, R"(,"lineDash":"dot")"), polygon(10, 0, 20, 0, R"(,"lineDash":"dashDot")"),
         2},
        {"the same dash joins", polygon(0, 0, 10, 0, R"(,"lineDash":"dot")"),
         polygon(10, 0, 20, 0, R"(,"lineDash":"dot")"), 1},
    };
    for (const Case& c : cases) {
        const ImportDictList out = joinSplitPolylines(list({c.first, c.second}));
        EXPECT_EQ(out.size(), c.count) << c.name;
        // Either piece's points held as number rows, as the import makes
        // them, join alike; joined rows stay rows.
        for (const auto& [firstRows, secondRows] : {std::pair{true, false}, {false, true}, {true, true}}) {
            const ImportDict first = firstRows ? withNumberRows(obj(c.first)) : obj(c.first);
            const ImportDict second = secondRows ? withNumberRows(obj(c.second)) : obj(c.second);
            const ImportDictList joined = joinSplitPolylines({first, second});
            EXPECT_EQ(show(joined), show(out)) << c.name << " rows " << firstRows << secondRows;
            if (firstRows && secondRows && holdsNumberRows(first)) {
                EXPECT_TRUE(holdsNumberRows(joined[0])) << c.name;
            }
        }
    }
    const ImportDictList between =
        joinSplitPolylines(list({a, R"({"type":"text","text":"x"})", polygon(10, 0, 20, 0)}));
    EXPECT_EQ(between.size(), 3u);
}

TEST(JoinSplitPolylines, ManyPiecesJoinInLinearTime) {
    ImportDictList pieces;
    for (int k = 0; k < 50'000; ++k) pieces.push_back(obj(polygon(k, 0, k + 1, 0)));
    const ImportDictList out = joinSplitPolylines(pieces);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].find("points")->ifArray()->size(), 50'001u);
}

// --- page backgrounds and off-page objects

std::string pageRect(const std::string& fill, const std::string& extra = "") {
    return R"({"type":"rect","x":0,"y":0,"w":600,"h":800,"fillColor":")" + fill + "\"" + extra + "}";
}

TEST(RemovePageBackgrounds, BackgroundRulesAtTheirEdges) {
    const CGRect page(0, 0, 600, 800);
    struct Case {
        const char* name;
        std::string object;
        bool kept;
    };
    // 20 (and 19) white points over seven eighths of the page, short of covering it.
    std::string many = R"({"type":"polygon","fillColor":"#FFFFFF","points":[)";
    std::string fewer = many;
    for (int k = 0; k < 20; ++k) {
        const std::string p = std::string(k ? "," : "") + "[" + std::to_string(k % 2 ? 600 : 0) + "," +
                              std::to_string(k < 10 ? 0 : 700) + "]";
        many += p;
        if (k < 19) fewer += p;
    }
    many += "]}";
    fewer += "]}";
    // 20 points whose bounds are exactly 20 % of the page.
    std::string fifth = R"({"type":"polygon","fillColor":"#FFFFFF","points":[)";
    for (int k = 0; k < 20; ++k)
        fifth += std::string(k ? "," : "") + "[" + std::to_string(k % 2 ? 120 : 0) + "," + std::to_string(k < 10 ? 0 : 800) + "]";
    fifth += "]}";
    // 40 points of a curve rising across the page.
    const auto curve = [](const std::string& paint) {
        std::string o = R"({"type":"polygon",)" + paint + R"(,"points":[)";
        for (int k = 0; k < 40; ++k)
            o += std::string(k ? "," : "") + "[" + std::to_string(k * 15) + "," + std::to_string(800 - k * k / 2) + "]";
        return o + "]}";
    };
    const std::vector<Case> cases = {
        {"white", pageRect("#FFFFFF"), false},
        {"254 grey", pageRect("#FEFEFE"), false},
        {"spread 15", pageRect("#F0F0FF"), true},
        {"transparent, white stroke", pageRect("transparent", R"(,"color":"#FFFFFF")"), false},
        {"no fill, white stroke", R"({"type":"rect","x":0,"y":0,"w":600,"h":800,"color":"#FFFFFF"})", true},
        {"black, size 150", pageRect("#000000", R"(,"size":150)"), false},
        {"black, size 100", pageRect("#000000", R"(,"size":100)"), true},
        {"gradient", pageRect("#FFFFFF", R"(,"fillGradient":{})"), true},
        {"inset 2 %", R"({"type":"rect","x":12,"y":16,"w":576,"h":768,"fillColor":"#FFFFFF"})", false},
        {"inset 4 % left", R"({"type":"rect","x":24,"y":0,"w":576,"h":800,"fillColor":"#FFFFFF"})", true},
        {"19 points", fewer, true},
        {"20 points", many, false},
        {"20 points, 20 %", fifth, true},
        // A shading painted under a large clip of many points is a shape of
        // the page, as the frame of a drawn icon is.
        {"20 points, gradient", many.substr(0, many.size() - 1) + R"(,"fillGradient":{"type":"linear"}})", true},
        // A curve of a chart across the page is a line, not a background; a
        // filled or closed one of the same points is a shape that may be.
        {"20 points, open line", curve(R"("fillColor":"transparent","color":"#FF0000","size":1)"), true},
        {"20 points, open line without fill", curve(R"("color":"#FF0000","size":1)"), true},
        {"20 points, open and filled", curve(R"("fillColor":"#FFFFFF","color":"#FF0000","size":1)"), false},
        {"20 points, closed line", curve(R"("fillColor":"transparent","color":"#FFFFFF","size":1,"closed":true)"), false},
        // Of a colour of its own, the same polygon is a drawing of the page.
        {"20 points, red", [&] { std::string o = many; o.replace(o.find("#FFFFFF"), 7, "#FF0000"); return o; }(), true},
        {"ellipse", R"({"type":"ellipse","x":0,"y":0,"w":600,"h":800,"fillColor":"#FFFFFF"})", true},
        {"no type", R"({"x":0,"y":0,"w":600,"h":800,"fillColor":"#FFFFFF"})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(removePageBackgrounds({obj(c.object)}, 600 * 800, page).size(), c.kept ? 1u : 0u) << c.name;
}

// A white band of a chart (a closed translucent polygon of many points)
// painted over the panel it belongs to is part of the chart; the same band
// painted first, or beside what came before it, is a background.
TEST(RemovePageBackgrounds, ALargePolygonPaintedOverEarlierShapesStays) {
    const CGRect page(0, 0, 600, 800);
    std::string band = R"({"type":"polygon","closed":true,"fillColor":"#FFFFFF","fillOpacity":0.4,"points":[)";
    for (int k = 0; k <= 30; ++k) band += std::string(k ? "," : "") + "[" + std::to_string(60 + k * 16) + "," + std::to_string(100 + k * 15) + "]";
    for (int k = 30; k >= 0; --k) band += ",[" + std::to_string(60 + k * 16) + "," + std::to_string(300 + k * 15) + "]";
    band += "]}";
    const std::string panel = R"({"type":"rect","x":50,"y":50,"w":520,"h":700,"fillColor":"#EBEBEB"})";
    const std::string aside = R"({"type":"rect","x":0,"y":0,"w":40,"h":40,"fillColor":"#EBEBEB"})";
    const std::string text = R"({"type":"text","text":"price","x":60,"y":100,"size":10})";
    EXPECT_EQ(removePageBackgrounds({obj(panel), obj(band)}, 600 * 800, page).size(), 2u) << "over its panel";
    EXPECT_EQ(removePageBackgrounds({obj(band), obj(panel)}, 600 * 800, page).size(), 1u) << "painted first";
    EXPECT_EQ(removePageBackgrounds({obj(aside), obj(band)}, 600 * 800, page).size(), 1u) << "beside a shape";
    EXPECT_EQ(removePageBackgrounds({obj(text), obj(band)}, 600 * 800, page).size(), 1u) << "over text only";
}

// A large polygon of many points in a colour of its own is a drawing of the
// page however large and wherever it is painted: a logo's green disc with a
// hole (an even-odd clip, its outline reaching the inner edge by a bridge out
// and back), a slide's light-blue half-disc at its edge. In the sheet's white
// the same shapes are backgrounds.
TEST(RemovePageBackgrounds, ALargePolygonOfAColourOfItsOwnStays) {
    const CGRect page(0, 0, 600, 800);
    const auto arc = [](double cx, double cy, double r, double from, double to, int steps) {
        std::vector<std::pair<double, double>> pts;
        for (int k = 0; k <= steps; ++k) {
            const double a = from + (to - from) * k / steps;
            pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        return pts;
    };
    const auto polygon = [](const std::vector<std::pair<double, double>>& pts, const std::string& fill) {
        std::string o = R"({"type":"polygon","closed":true,"fillColor":")" + fill + R"(","points":[)";
        for (size_t k = 0; k < pts.size(); ++k)
            o += std::string(k ? "," : "") + "[" + std::to_string(pts[k].first) + "," + std::to_string(pts[k].second) + "]";
        return o + "]}";
    };
    constexpr double kPi = 3.14159265358979;
    std::vector<std::pair<double, double>> ring = arc(300, 400, 250, 0, 2 * kPi, 36);
    const std::vector<std::pair<double, double>> hole = arc(300, 400, 40, 0, -2 * kPi, 36);
    ring.insert(ring.end(), hole.begin(), hole.end());  // the bridge in
    ring.push_back(ring.front());                        // and back out
    const std::vector<std::pair<double, double>> halfDisc = arc(600, 400, 330, kPi / 2, 3 * kPi / 2, 40);
    struct Case {
        const char* name;
        std::string object;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"green ring with a hole", polygon(ring, "#7CCD7C"), true},
        {"light-blue half-disc at the edge", polygon(halfDisc, "#B4C7E7"), true},
        {"white ring with a hole", polygon(ring, "#FFFFFF"), false},
        {"white half-disc at the edge", polygon(halfDisc, "#FFFFFF"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(removePageBackgrounds({obj(c.object)}, 600 * 800, page).size(), c.kept ? 1u : 0u) << c.name;
}

TEST(RemoveOffPageObjects, MarginOfACroppedPage) {
    const auto kept = [](double maxX, const CGRect& page) {
        const std::string rect = R"({"type":"rect","x":)" + std::to_string(maxX - 10) + R"(,"y":10,"w":10,"h":10})";
        return removeOffPageObjects({obj(rect)}, page).size() == 1;
    };
    const CGRect page(30, 40, 600, 800);  // the origin plays no part
    EXPECT_TRUE(kept(-3, page));
    EXPECT_FALSE(kept(-3.01, page));
    EXPECT_TRUE(kept(-0.25, CGRect(0, 0, 40, 40)));
    EXPECT_FALSE(kept(-0.26, CGRect(0, 0, 40, 40)));
    // Text uses its own bounds; objects without bounds stay.
    EXPECT_EQ(removeOffPageObjects(list({R"({"type":"text","text":"ab","x":700,"y":10})", R"({"w":5})"}), page).size(),
              1u);
}

// --- glyph outlines under text

TEST(RemoveGlyphOutlinesUnderText, SmallDarkShapesInsideTextGo) {
    const std::vector<CGRect> text = {CGRect(100, 100, 40, 10)};
    struct Case {
        const char* name;
        std::string object;
        bool kept;
    };
    const std::string box = R"("points":[[110,102],[113,102],[113,107]])";
    const std::vector<Case> cases = {
        {"black polygon", R"({"type":"polygon",)" + box + R"(,"fillColor":"#000000"})", false},
        {"grey 128", R"({"type":"polygon",)" + box + R"(,"fillColor":"#808080","color":"#808080"})", true},
        {"stroke only dark", R"({"type":"polygon",)" + box + R"(,"fillColor":"none","color":"#000000"})", false},
        {"dark rect", R"({"type":"rect","x":110,"y":102,"w":3,"h":5,"fillColor":"#000000"})", true},
        {"half the text", R"({"type":"polygon","points":[[100,100],[120,100],[120,110]],"fillColor":"#000000"})", true},
        // Underlines, drawn by poppler and mupdf: a stroked open path, or a
        // shape under a point tall that is a word wide. A hyphen's outline
        // (3.3 by 0.8) stays a glyph.
        {"stroked open rule",
         R"({"type":"polygon","points":[[112,109],[125,109]],"closed":false,"fillColor":"none","color":"#000000","size":0.5})",
         true},
        {"thin filled rule",
         R"({"type":"polygon","points":[[101,109],[131,109],[131,109.6],[101,109.6]],"fillColor":"#000000"})", true},
        {"hyphen outline",
         R"({"type":"polygon","points":[[110,104],[113.3,104],[113.3,104.8],[110,104.8]],"fillColor":"#000000"})",
         false},
        {"closed stroked box", R"({"type":"polygon",)" + box + R"(,"closed":true,"color":"#000000","size":0.5})",
         false},
        // Within the margin but wholly beside the text, as an arrowhead at
        // the box of a tiny label; touching the text's edge still counts.
        {"above the text", R"({"type":"polygon","points":[[110,98],[111,98],[110.5,99.2]],"fillColor":"#000000"})",
         true},
        {"right of it", R"({"type":"polygon","points":[[141,103],[141.8,103],[141.4,104]],"fillColor":"#000000"})",
         true},
        {"touching its edge", R"({"type":"polygon","points":[[110,98],[111,98],[110.5,100]],"fillColor":"#000000"})",
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(removeGlyphOutlinesUnderText({obj(c.object)}, text).size(), c.kept ? 1u : 0u) << c.name;

    // Growth max(0.08 × 20, 2) = 2 beside a 20 × 8 rectangle.
    const std::vector<CGRect> small = {CGRect(100, 100, 20, 8)};
    const auto left = [&](double x) {
        const std::string p = R"({"type":"polygon","points":[[)" + std::to_string(x) +
                              R"(,102],[101,102],[101,103]],"fillColor":"#000000"})";
        return removeGlyphOutlinesUnderText({obj(p)}, small).size();
    };
    EXPECT_EQ(left(97.5), 1u);
    EXPECT_EQ(left(98.1), 0u);
    const std::vector<CGRect> tiny = {CGRect(100, 100, 2, 2)};
    EXPECT_EQ(removeGlyphOutlinesUnderText(
                  {obj(R"({"type":"polygon","points":[[99,99],[100.9,99],[100.9,100.9]],"fillColor":"#000000"})")},
                  tiny)
                  .size(),
              0u);
    EXPECT_EQ(removeGlyphOutlinesUnderText({obj(R"({"type":"polygon","points":[[0,0],[1,1]],"fillColor":"#000"})")},
                                           {})
                  .size(),
              1u);
}

// Graphviz draws an arrowhead as a fill and then a stroke of one triangle,
// its tip on the edge of the label of the node it points at (neatoguide's
// page 5: a 4.2 pt label "381897" at 335.466, the tip at 335.466, 471.28).
// A glyph is filled only: a shape filled and outlined along one path, in
// one paint or as two copies one after the other, is kept, as poppler and
// MuPDF draw it; either copy alone, or beside a copy of another shape, is
// taken for a glyph as before.
TEST(RemoveGlyphOutlinesUnderText, ArrowheadsFilledAndOutlinedAtALabelStay) {
    const std::vector<CGRect> label = {CGRect(335.466, 468.602, 12.621, 4.8)};
    const std::string tri = R"("points":[[335.466,471.2765],[333.663,473.981],[333.663,470.6755]],"closed":true)";
    const std::string other = R"("points":[[335.466,471.2765],[333.663,473.981],[333.9,470.6755]],"closed":true)";
    const std::string fill =
        R"({"type":"polygon",)" + tri + R"(,"color":"transparent","size":0,"fillColor":"#000000"})";
    const std::string stroke =
        R"({"type":"polygon",)" + tri + R"(,"color":"#000000","size":0.3005,"fillColor":"transparent"})";
    const std::string both =
        R"({"type":"polygon",)" + tri + R"(,"color":"#000000","size":0.3005,"fillColor":"#000000"})";
    const std::string strokeElsewhere =
        R"({"type":"polygon",)" + other + R"(,"color":"#000000","size":0.3005,"fillColor":"transparent"})";
    const std::string far = R"({"type":"rect","x":0,"y":0,"w":5,"h":5,"fillColor":"#000000"})";
    const struct {
        const char* name;
        std::vector<std::string> objects;
        size_t kept;
    } cases[] = {
        {"fill, then stroke", {fill, stroke}, 2},
        {"stroke, then fill", {stroke, fill}, 2},
        {"one paint", {both}, 1},
        {"copies after other objects", {far, fill, stroke, far}, 4},
        {"fill alone", {fill}, 0},
        {"stroke alone", {stroke}, 0},
        {"fill, something between, stroke", {fill, far, stroke}, 1},
        {"fill beside the stroke of another shape", {fill, strokeElsewhere}, 0},
    };
    for (const auto& c : cases) {
        const ImportDictList kept = removeGlyphOutlinesUnderText(list(c.objects), label);
        EXPECT_EQ(kept.size(), c.kept) << c.name;
    }
}

TEST(RemoveGlyphOutlinesUnderText, IndexAgreesWithThePlainLoop) {
    std::vector<CGRect> rects;
    ImportDictList shapes;
    for (int k = 0; k < 3000; ++k) {
        const double x = (k * 37) % 1000, y = (k * 53) % 1400;
        rects.push_back(CGRect(x, y, 10 + k % 30, 4 + k % 9));
        const double sx = (k * 41) % 1000, sy = (k * 29) % 1400, s = 1 + k % 7;
        shapes.push_back(obj(R"({"type":"polygon","fillColor":"#000000","points":[[)" + std::to_string(sx) + "," +
                             std::to_string(sy) + "],[" + std::to_string(sx + s) + "," + std::to_string(sy + s) +
                             "]]}"));
    }
    ImportDictList plain;
    for (const ImportDict& o : shapes) {
        const CGRect s = *importedShapeBounds(o);
        const double area = std::max(s.width() * s.height(), 0.1);
        bool drop = false;
        for (const CGRect& r : rects) {
            const double gx = std::max(0.08 * r.width(), 2.0), gy = std::max(0.08 * r.height(), 2.0);
            if (s.minX() >= r.minX() - gx && s.minY() >= r.minY() - gy && s.maxX() <= r.maxX() + gx &&
                s.maxY() <= r.maxY() + gy && area < std::max(0.45 * r.width() * r.height(), 4.0) &&
                s.maxX() >= r.minX() && s.minX() <= r.maxX() && s.maxY() >= r.minY() && s.minY() <= r.maxY()) {
                drop = true;
                break;
            }
        }
        if (!drop) plain.push_back(o);
    }
    const ImportDictList indexed = removeGlyphOutlinesUnderText(shapes, rects);
    EXPECT_LT(indexed.size(), shapes.size());
    EXPECT_EQ(show(indexed), show(plain));
}

// With a few text rectangles, shapes are first told apart by one point: those
// starting on the grown rectangles' very edges, in their margins or just
// outside go as the plain loop says, whatever point comes first.
TEST(RemoveGlyphOutlinesUnderText, FewRectanglesAgreeWithThePlainLoop) {
    std::vector<CGRect> rects;
    for (int k = 0; k < 20; ++k) rects.push_back(CGRect(100 + 60 * (k % 5), 100 + 30 * (k / 5), 20, 8));
    ImportDictList shapes;
    const auto add = [&](std::vector<std::pair<double, double>> points) {
        std::string p = R"({"type":"polygon","fillColor":"#000000","points":[)";
        for (size_t i = 0; i < points.size(); ++i) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "%s[%.9g,%.9g]", i ? "," : "", points[i].first, points[i].second);
            p += buf;
        }
        shapes.push_back(obj(p + "]}"));
    };
    for (const CGRect& r : rects) {
        // Grown by 2 on every side: the edges are at whole numbers.
        const double x0 = r.minX() - 2, y0 = r.minY() - 2, x1 = r.maxX() + 2, y1 = r.maxY() + 2;
        for (double dx : {-0.001, 0.0, 0.5, 3.0}) {
            add({{x0 + dx, y0 + 1}, {x0 + 2, y0 + 3}, {x0 + 3, y0 + 1}});  // first point at the left edge
            add({{x1 - dx, y1 - 1}, {x1 - 2, y1 - 3}, {x1 - 3, y1 - 1}});  // at the right edge
            add({{x0 + 4, y0 + dx}, {x0 + 5, y0 + 2}, {x0 + 6, y0 + 2}});  // at the top edge
            add({{x0 + 4, y1 - dx}, {x0 + 5, y1 - 2}, {x0 + 6, y1 - 2}});  // at the bottom edge
            add({{x0 - 5, y0 - 5}, {x0 + dx, y0 + 1}, {x0 + 2, y0 + 2}});  // first point far outside
            add({{x1 + 1, y0 + 1}, {x1 - dx, y0 + 2}});                    // first point just outside
        }
        // Points that give no number come before one that does.
        shapes.push_back(obj(R"({"type":"polygon","fillColor":"#000000","points":[[],["a",1],[)" +
                             std::to_string(x0 + 1) + "," + std::to_string(y0 + 1) + "],[" + std::to_string(x0 + 2) +
                             "," + std::to_string(y0 + 2) + "]]}"));
    }
    ImportDictList plain;
    for (const ImportDict& o : shapes) {
        const CGRect s = *importedShapeBounds(o);
        const double area = std::max(s.width() * s.height(), 0.1);
        bool drop = false;
        for (const CGRect& r : rects) {
            const double gx = std::max(0.08 * r.width(), 2.0), gy = std::max(0.08 * r.height(), 2.0);
            if (s.minX() >= r.minX() - gx && s.minY() >= r.minY() - gy && s.maxX() <= r.maxX() + gx &&
                s.maxY() <= r.maxY() + gy && area < std::max(0.45 * r.width() * r.height(), 4.0) &&
                s.maxX() >= r.minX() && s.minX() <= r.maxX() && s.maxY() >= r.minY() && s.minY() <= r.maxY()) {
                drop = true;
                break;
            }
        }
        if (!drop) plain.push_back(o);
    }
    const ImportDictList kept = removeGlyphOutlinesUnderText(shapes, rects);
    EXPECT_LT(kept.size(), shapes.size() - 100);
    EXPECT_GT(kept.size(), 100u);
    EXPECT_EQ(show(kept), show(plain));
}

// --- outlined strokes

std::string ring(double x, double y, double w, double h, const std::string& fill, int points = 12,
                 const std::string& extra = "") {
    std::string s = R"({"type":"polygon","fillColor":")" + fill + R"(","points":[)";
    for (int k = 0; k < points; ++k) {
        const double px = k % 2 ? x + w : x, py = k < points / 2 ? y : y + h;
        s += std::string(k ? "," : "") + "[" + std::to_string(px) + "," + std::to_string(py) + "]";
    }
    return s + "]" + extra + "}";
}

TEST(MergeOutlinedStrokes, RingAroundAShapeBecomesItsStroke) {
    const std::string shape = R"({"type":"rect","x":10,"y":10,"w":100,"h":50,"fillColor":"#FFFFFF"})";
    ImportDictList out = mergeOutlinedStrokes(list({shape, ring(9, 9, 102, 52, "#000000")}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*importDictString(out[0], "color"), "#000000");
    EXPECT_DOUBLE_EQ(*importDictNumber(out[0], "size"), 2);
    EXPECT_FALSE(out[0].contains("strokeOpacity"));

    struct Case {
        const char* name;
        std::vector<std::string> objects;
        size_t count;
    };
    const std::string square = R"({"type":"rect","x":0,"y":0,"w":10,"h":10,"fillColor":"#FF0000"})";
    const std::vector<Case> cases = {
        {"8 points", {shape, ring(9, 9, 102, 52, "#000000", 8)}, 2},
        {"#404040", {shape, ring(9, 9, 102, 52, "#404040")}, 1},
        {"#606070", {shape, ring(9, 9, 102, 52, "#606070")}, 2},
        {"uneven 1 / 3", {square, ring(-1, -2, 14, 14, "#000000")}, 2},
        {"too thick", {square, ring(-2.5, -2.5, 15, 15, "#000000")}, 2},
        {"stroked shape",
         {R"({"type":"rect","x":10,"y":10,"w":100,"h":50,"fillColor":"#FFFFFF","color":"#000","size":1})",
          ring(9, 9, 102, 52, "#000000")},
         2},
        {"gradient shape",
         {R"({"type":"rect","x":10,"y":10,"w":100,"h":50,"fillColor":"#FFFFFF","fillGradient":{}})",
          ring(9, 9, 102, 52, "#000000")},
         2},
        {"no fill", {R"({"type":"rect","x":10,"y":10,"w":100,"h":50})", ring(9, 9, 102, 52, "#000000")}, 2},
        {"separated", {shape, R"({"type":"text","text":"a"})", ring(9, 9, 102, 52, "#000000")}, 3},
        {"second ring", {shape, ring(9, 9, 102, 52, "#000000"), ring(9, 9, 102, 52, "#000000")}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(mergeOutlinedStrokes(list(c.objects)).size(), c.count) << c.name;

    out = mergeOutlinedStrokes(list({shape, ring(9, 9, 102, 52, "#000000", 12, R"(,"fillOpacity":0.5)")}));
    EXPECT_DOUBLE_EQ(*importDictNumber(out[0], "strokeOpacity"), 0.5);
    out = mergeOutlinedStrokes(
        list({R"({"type":"rect","x":10,"y":10,"w":100,"h":50,"fillColor":"#FFFFFF","strokeOpacity":0.3})",
              ring(9, 9, 102, 52, "#000000", 12, R"(,"fillOpacity":1)")}));
    EXPECT_DOUBLE_EQ(*importDictNumber(out[0], "strokeOpacity"), 0.3);
}

// --- fill and stroke copies

TEST(MergeFillStrokeCopies, PairsBecomeOneObjectInEitherOrder) {
    const std::string fill = R"({"type":"rect","x":0,"y":0,"w":10,"h":5,"fillColor":"#FF0000"})";
    const std::string stroke =
        R"({"type":"rect","x":0,"y":0,"w":10,"h":5,"fillColor":"none","color":"#000000","size":1,"lineDash":"dash"})";
    // The stroke's dashes stay with it: a dashed outline merged solid is drawn wrong.
    const std::string want =
        R"([{"type":"rect","x":0,"y":0,"w":10,"h":5,"fillColor":"#FF0000","color":"#000000","size":1,"lineDash":"dash"}])";
    EXPECT_EQ(show(mergeFillStrokeCopies(list({fill, stroke}))), want);
    EXPECT_EQ(show(mergeFillStrokeCopies(list({stroke, fill}))), want);

    struct Case {
        const char* name;
        std::vector<std::string> objects;
        size_t count;
    };
    const std::vector<Case> cases = {
        {"x 0.05", {fill, R"({"type":"rect","x":0.05,"y":0,"w":10,"h":5,"color":"#000000","size":1})"}, 1},
        {"x 0.06", {fill, R"({"type":"rect","x":0.06,"y":0,"w":10,"h":5,"color":"#000000","size":1})"}, 2},
        {"two fills", {fill, fill}, 2},
        {"prefix points",
         {R"({"type":"polygon","points":[[0,0],[1,1]],"fillColor":"#FF0000"})",
          R"({"type":"polygon","points":[[0,0],[1,1],[2,2]],"color":"#000","size":1})"},
         2},
        {"bare bezier",
         {R"({"type":"bezier","commands":[{"op":"Z"}],"fillColor":"#FF0000"})",
          R"({"type":"bezier","commands":[{"op":"Z"}],"color":"#000","size":1})"},
         2},
        {"rect and ellipse", {fill, R"({"type":"ellipse","x":0,"y":0,"w":10,"h":5,"color":"#000000","size":1})"}, 2},
        // An open stroke over the fill that closes it: joined, the stroke
        // would run along the closing edge.
        {"open stroke over a closed fill",
         {R"({"type":"polygon","points":[[0,0],[5,9],[10,0]],"closed":true,"fillColor":"#FF0000"})",
          R"({"type":"polygon","points":[[0,0],[5,9],[10,0]],"closed":false,"color":"#000","size":1})"},
         2},
        {"both closed",
         {R"({"type":"polygon","points":[[0,0],[5,9],[10,0]],"closed":true,"fillColor":"#FF0000"})",
          R"({"type":"polygon","points":[[0,0],[5,9],[10,0]],"closed":true,"color":"#000","size":1})"},
         1},
    };
    for (const Case& c : cases) EXPECT_EQ(mergeFillStrokeCopies(list(c.objects)).size(), c.count) << c.name;

    const ImportDictList out = mergeFillStrokeCopies(
        list({fill, R"({"type":"rect","x":0,"y":0,"w":10,"h":5,"color":"#000000","size":1,"strokeOpacity":0.4})"}));
    EXPECT_DOUBLE_EQ(*importDictNumber(out[0], "strokeOpacity"), 0.4);
}

// --- duplicates

std::string ellipseAt(double x, const std::string& extra = R"("fillColor":"#00FF00")") {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9f", x);
    return std::string(R"({"type":"ellipse","x":)") + buf + R"(,"y":5,"w":20,"h":10,)" + extra + "}";
}

TEST(RemoveDuplicateShapes, RanksDecideWhichCopyStays) {
    const std::string gradient01 = R"("fillGradient":{"stops":[{"pos":0},{"pos":1}]})";
    const std::string gradientFlat = R"("fillGradient":{"stops":[{"pos":0.5},{"pos":0.5}]})";
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        std::vector<size_t> kept;  // indices of the input
    };
    const std::string rect = R"({"type":"rect","x":0,"y":0,"w":10,"h":10,"fillColor":"#FF0000"})";
    const std::string poly = R"({"type":"polygon","points":[[0,0],[10,0],[10,10]],"fillColor":"#FF0000"})";
    const std::vector<Case> cases = {
        {"same ellipses", {ellipseAt(10), ellipseAt(10)}, {1}},
        {"gradient first", {ellipseAt(10, gradient01), ellipseAt(10)}, {0}},
        {"flat gradient first", {ellipseAt(10, gradientFlat), ellipseAt(10)}, {1}},
        {"1e-7 apart", {ellipseAt(10), ellipseAt(10.0000001)}, {1}},
        {"1e-6 apart", {ellipseAt(10), ellipseAt(10.000001)}, {0, 1}},
        {"three rects", {rect, rect, rect}, {2}},
        {"stroked copy",
         {rect, R"({"type":"rect","x":0,"y":0,"w":10,"h":10,"fillColor":"#FF0000","color":"#000","size":0.5})"},
         {0, 1}},
        {"open polygon",
         {R"({"type":"polygon","closed":false,"points":[[0,0],[10,0],[10,10]],"fillColor":"#FF0000"})",
          R"({"type":"polygon","closed":false,"points":[[0,0],[10,0],[10,10]],"fillColor":"#FF0000"})"},
         {0, 1}},
        {"rect and polygon", {rect, R"({"type":"polygon","points":[[0,0],[10,10]],"fillColor":"#FF0000"})"}, {0, 1}},
        {"one coordinate 0.1 off",
         {R"({"type":"polygon","points":[[0,0],[100,0],[100,100],[0,100]],"fillColor":"#F00"})",
          R"({"type":"polygon","points":[[0,0],[100,0],[100,100],[0.1,100]],"fillColor":"#F00"})"},
         {0, 1}},
        {"far apart in the list", {poly, rect, R"({"type":"text","text":"x"})", poly}, {1, 2, 3}},
        // A highlight laid over a flat fill lets the fill show: both stay.
        {"see-through gradient over a fill",
         {poly, R"({"type":"polygon","points":[[0,0],[10,0],[10,10]],"fillColor":"#FFFFFF","fillGradient":)"
                R"({"stops":[{"pos":0,"opacity":0.7},{"pos":1,"opacity":0}]}})"},
         {0, 1}},
        {"see-through flat copy", {rect, R"({"type":"rect","x":0,"y":0,"w":10,"h":10,"fillColor":"#00F","fillOpacity":0.5})"},
         {0, 1}},
        {"opaque gradient over a fill",
         {poly, R"({"type":"polygon","points":[[0,0],[10,0],[10,10]],"fillColor":"#FFFFFF","fillGradient":)"
                R"({"stops":[{"pos":0,"opacity":1},{"pos":1,"opacity":1}]}})"},
         {1}},
    };
    for (const Case& c : cases) {
        const ImportDictList in = list(c.objects);
        std::vector<ImportDict> want;
        for (size_t k : c.kept) want.push_back(in[k]);
        EXPECT_EQ(show(removeDuplicateShapes(in)), show(want)) << c.name;
    }
    EXPECT_EQ(duplicateRank(obj(ellipseAt(1, gradient01))), 3);
    EXPECT_EQ(duplicateRank(obj(ellipseAt(1, gradientFlat))), 0);
    EXPECT_NEAR(*gradientStopSpan(obj(R"({"fillGradient":{"stops":[{"pos":0.2},{"x":1},{"pos":0.7}]}})")), 0.5, 1e-12);
    EXPECT_EQ(gradientStopSpan(obj(R"({"fillGradient":{"stops":[{"pos":0.2}]}})")), std::nullopt);
}

// The sweep stops for a shape where no copy of it can start any more: every
// pair of boxes that overlap by nine tenths of their union, the right one
// starting at most that far right of the left one, however wide, narrow,
// far out or shifted.
TEST(RemoveDuplicateShapes, SweepReachHoldsEveryCopy) {
    uint64_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(seed >> 11) / double(1ULL << 53);
    };
    size_t copies = 0;
    for (double origin : {0.0, -3.0, 250.0, 1e6}) {
        for (double width : {1e-3, 0.5, 10.0, 600.0}) {
            for (int k = 0; k < 2000; ++k) {
                const double minX = origin + next() * 10, maxX = minX + width;
                const double minY = next() * 10, h = width * (0.5 + next());
                // The other box starts up to a tenth of the width to the right
                // and ends near where this one ends.
                const double eMinX = minX + next() * 0.1 * width;
                const double eMaxX = maxX + (next() - 0.5) * 0.1 * width;
                const double eMinY = minY + (next() - 0.5) * 0.05 * h, eMaxY = minY + h + (next() - 0.5) * 0.05 * h;
                const double iw = std::min(maxX, eMaxX) - std::max(minX, eMinX);
                const double ih = std::min(minY + h, eMaxY) - std::max(minY, eMinY);
                if (!(iw > 0 && ih > 0)) continue;
                const double inter = iw * ih;
                const double uni = width * h + (eMaxX - eMinX) * (eMaxY - eMinY) - inter;
                if (!(inter / uni >= 0.9)) continue;
                ++copies;
                ASSERT_LE(eMinX, sweepReach(minX, maxX)) << minX << " " << maxX << " " << eMinX;
            }
            EXPECT_LE(sweepReach(origin, origin + width), origin + width);
        }
    }
    EXPECT_GT(copies, 5000u);
    // A box of no width reaches to its one x; sides that are not numbers
    // reach as far as the box's right side says.
    EXPECT_EQ(sweepReach(5, 5), 5);
    EXPECT_EQ(sweepReach(std::nan(""), 5), 5);
    EXPECT_TRUE(std::isnan(sweepReach(0, std::nan(""))));
    EXPECT_EQ(sweepReach(0, INFINITY), INFINITY);
}

// The order of the shapes' left sides is the order sorting the pairs of
// value and index gives: equal values (both zeros among them) by index,
// negative numbers, infinities and the smallest numbers in their places,
// on short lists and on lists long enough to be ordered byte by byte, with
// values that share all but their lowest bits.
TEST(OrderByValue, EqualsSortingValuesWithTheirIndices) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto next = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    const std::vector<double> specials = {0.0, -0.0, INFINITY, -INFINITY, 5e-324, -5e-324, 1e308, -1e308, 72.0, 72.5};
    struct Case {
        const char* name;
        size_t size;
        std::function<double(size_t)> value;
    };
    const std::vector<Case> cases = {
        {"empty", 0, [](size_t) { return 0.0; }},
        {"one", 1, [](size_t) { return -3.0; }},
        {"short, few values", 300, [&](size_t) { return double(int(next() % 7) - 3); }},
        {"long, few values", 5000, [&](size_t) { return double(int(next() % 7) - 3) * 0.25; }},
        {"long, grid of a form", 20000, [&](size_t k) { return 36.0 + 14.4 * double((k * 7919) % 37); }},
        {"long, specials", 4000, [&](size_t) { return specials[next() % specials.size()]; }},
        {"long, any bits", 3000,
         [&](size_t) {
             double v;
             do v = std::bit_cast<double>(next());
             while (std::isnan(v));
             return v;
         }},
        {"long, lowest bits apart", 2048,
         [&](size_t) { return std::bit_cast<double>(0x4052000000000000ull + next() % 5); }},
        {"long, already ordered", 1000, [](size_t k) { return double(k) - 500; }},
        {"long, reversed", 1000, [](size_t k) { return 500 - double(k); }},
    };
    for (const Case& c : cases) {
        std::vector<double> values(c.size);
        for (size_t k = 0; k < c.size; ++k) values[k] = c.value(k);
        std::vector<uint32_t> want(c.size);
        for (size_t k = 0; k < c.size; ++k) want[k] = uint32_t(k);
        std::sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
            if (values[a] != values[b]) return values[a] < values[b];
            return a < b;
        });
        EXPECT_EQ(orderByValue(values), want) << c.name;
    }
    // With a value that is no number, still every index once.
    std::vector<double> values(1500);
    for (size_t k = 0; k < values.size(); ++k) values[k] = k % 100 == 0 ? std::nan("") : double(next() % 50);
    std::vector<uint32_t> order = orderByValue(values);
    ASSERT_EQ(order.size(), values.size());
    std::sort(order.begin(), order.end());
    for (size_t k = 0; k < order.size(); ++k) ASSERT_EQ(order[k], k);
}

// Copies a little to the right of their originals, with many other shapes
// starting between them in x (a column of narrow bars in another band), are
// each found, and nothing else goes.
TEST(RemoveDuplicateShapes, ShiftedCopiesAmongManyShapesAreFound) {
    const auto rect = [](double x, double y, double w, double h) {
        char buf[160];
        std::snprintf(buf, sizeof buf, R"({"type":"rect","x":%.6f,"y":%.6f,"w":%.6f,"h":%.6f,"fillColor":"#336699"})",
                      x, y, w, h);
        return std::string(buf);
    };
    std::vector<std::string> objects;
    std::vector<size_t> kept;
    for (int k = 0; k < 40; ++k) {
        const double x = 10 + 3 * k, y = 20 * k;
        kept.push_back(objects.size() + 1);  // of equal copies the later stays
        objects.push_back(rect(x, y, 1, 1));
        objects.push_back(rect(x + 0.04, y, 1, 1));
        for (int b = 0; b < 5; ++b) {
            kept.push_back(objects.size());
            objects.push_back(rect(x + 0.005 * (b + 1), 2000 + 10 * b, 0.01, 5));
        }
    }
    std::sort(kept.begin(), kept.end());
    const ImportDictList in = list(objects);
    std::vector<ImportDict> want;
    for (size_t k : kept) want.push_back(in[k]);
    EXPECT_EQ(show(removeDuplicateShapes(in)), show(want));
}

TEST(RemoveDuplicateShapes, HugeEllipsesGetNoKeyAndStay) {
    const std::string big = R"({"type":"ellipse","x":1e300,"y":0,"w":1,"h":1,"fillColor":"#FF0000"})";
    EXPECT_EQ(removeDuplicateShapes(list({big, big})).size(), 2u);
}

}  // namespace
