// ctest-labels: booleans
// Repair of imported PDF shapes: the colour words, bounds comparisons,
// partner choice, nested pairs, style merges, rectangle recognition and the
// passes of the whole repair.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "VeziDova/geometry/PdfShapeRepair.h"
#include "VeziDova/geometry/tests/ShapeFixtures.h"

using namespace ShapeFixtures;
using PdfShapeRepair::Bounds;

namespace {

// Works on its own copy, so the caller's annotation stays as it was. All four fields are
// overwritten: leaving out `size` clears whatever width the builder had set, and a nullopt colour
// makes the field absent instead of keeping it.
Annotation styled(Annotation a, std::string id, std::optional<std::string> stroke, std::optional<std::string> fill,
                  std::optional<double> size = std::nullopt) {
    a.id = std::move(id);
    a.color = std::move(stroke);
    a.fillColor = std::move(fill);
    a.size = size;
    return a;
}

// A regular polygon around (cx, cy), first vertex at angle `phase`.
Annotation regular(int n, double cx, double cy, double r, double phase) {
    // The first vertex is not repeated at the end, so n is exactly the number of points; a repeat
    // would change the counts that recognizedRect is tested on.
    std::vector<std::vector<double>> pts;
    for (int i = 0; i < n; ++i) {
        const double t = phase + 2 * std::numbers::pi * i / n;
        pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return polygon(pts);
}

// An ellipse filling the box, drawn as four cubics that start and end at its rightmost point, so
// the outline closes without an extra line.
Annotation ring(double x, double y, double w, double h) {
    // 4/3 · (√2 − 1), the usual handle length for a quarter of a unit circle. For ring(0, 0, 100,
    // 100) the first handle is 27.6 long and runs from (100, 50) to (100, 77.6).
    const double k = 0.5522847498307936;
    const double cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
    return bezier({move(cx + rx, cy), cubic(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry),
                   cubic(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy),
                   cubic(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry),
                   cubic(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy)});
}

// Both predicates run on the same inputs, and no case counts as transparent and white at once.
// Blanks around the text and letter case are ignored. White in six-digit hex needs each channel at
// f5 or above: #f5f5f5 passes, while #f4ffff fails on its first channel alone. White written as
// rgb() is not recognized.
TEST(PdfShapeMatching, ColourWords) {
    const struct {
        std::optional<std::string> color;
        bool transparent, white;
    } cases[] = {
        {std::nullopt, true, false}, {"", true, false}, {" None ", true, false}, {"TRANSPARENT", true, false},
        {"rgba(0,0,0,0)", true, false}, {"rgba(0, 0, 0, 0.5)", false, false}, {"#000000", false, false},
        {" #FFF", false, true}, {"White", false, true}, {"#f5f5f5", false, true}, {"#fafaff", false, true},
        {"#f4ffff", false, false}, {"#ffff", false, false}, {"rgb(255,255,255)", false, false},
        {"#fffffg", false, false}, {"\n#ffffff\t", false, true},
    };
    for (const auto& c : cases) {
        // The quotes make surrounding blanks and line breaks visible when a case fails.
        const std::string name = c.color ? "\"" + *c.color + "\"" : "absent";
        EXPECT_EQ(PdfShapeRepair::isTransparentColor(c.color), c.transparent) << name;
        EXPECT_EQ(PdfShapeRepair::isWhiteColor(c.color), c.white) << name;
    }
}

TEST(PdfShapeMatching, BoundsComparisons) {
    // The four numbers are two corners, not an origin and a size. These boxes meet only along x =
    // 10, so they share no area.
    EXPECT_EQ(PdfShapeRepair::overlapRatio({0, 0, 10, 10}, {10, 0, 20, 10}), 0);
    // The common area is divided by the smaller box: its 10 × 10 lie wholly inside the other,
    // which gives 1 where the larger area would give 0.01.
    EXPECT_EQ(PdfShapeRepair::overlapRatio({0, 0, 100, 100}, {10, 10, 20, 20}), 1);
    EXPECT_TRUE(PdfShapeRepair::boundsNearlyEqual({0, 0, 100, 100}, {3, 3, 103, 103}));
    // A shift of 4 on a side of 10 is too much although 60 of 100 units are still shared; the
    // shift of 3 above is small against a side of 100.
    EXPECT_FALSE(PdfShapeRepair::boundsNearlyEqual({0, 0, 10, 10}, {4, 0, 14, 10}));
}

TEST(PdfShapeMatching, BestPartner) {
    std::unordered_map<std::string, Annotation> objects;
    objects["p"] = styled(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), "p", "#000", std::nullopt);
    // Spans y from 1 to 11, so 4 × 9 = 36 of its 40 units lie inside p's box; that is the 0.9 in
    // the sum below.
    objects["r"] = styled(rect(0, 1, 4, 10), "r", "#000", std::nullopt);
    // ov 0.9, not nearly equal, area ratio 2.5: 0.9 − 0.12 = 0.78.
    EXPECT_FALSE(PdfShapeRepair::bestPartner("p", {"r"}, objects, {}).has_value());
    // Has exactly p's bounds and is chosen although r stands before it in the list, so list order
    // does not decide.
    objects["same"] = styled(rect(0, 0, 10, 10), "same", "#000", std::nullopt);
    EXPECT_EQ(PdfShapeRepair::bestPartner("p", {"r", "same"}, objects, {}), "same");
    // The last argument holds identifiers already taken. Without "same" only r is left, and it
    // falls short as before.
    EXPECT_FALSE(PdfShapeRepair::bestPartner("p", {"r", "same"}, objects, {"same"}).has_value());
    // An object is never its own partner, however well its bounds match.
    EXPECT_FALSE(PdfShapeRepair::bestPartner("p", {"p"}, objects, {}).has_value());
}

// Being on the edges of the bounds is not enough: the octagon is turned by π/8 so that all its
// vertices lie on them, yet each is about 27 short of a corner. The number of points has its own
// limit too: the nine-point outline has all four corners and no stray point but is refused, while
// eight points pass.
TEST(PdfShapeMatching, RecognizedRectNeedsEveryCorner) {
    Annotation closedFive = polygon({{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}});
    // The four corners plus the middle of each side; extra points do no harm as long as they lie
    // on the edges.
    Annotation eight = polygon({{0, 0}, {50, 0}, {100, 0}, {100, 25}, {100, 50}, {50, 50}, {0, 50}, {0, 25}});
    // Four of the five points are the corners. Only (50, 25), which is 25 away from the nearest
    // edge, spoils the rectangle.
    Annotation stray = polygon({{0, 0}, {100, 0}, {100, 50}, {50, 25}, {0, 50}});
    const struct {
        std::string name;
        Annotation shape;
        std::optional<Bounds> want;
    } cases[] = {
        {"closing repeat", closedFive, Bounds{0, 0, 100, 50}},
        {"eight points", eight, Bounds{0, 0, 100, 50}},
        // Every vertex lies on an edge of the bounds, yet no vertex at a corner.
        {"diamond", polygon({{50, 0}, {100, 50}, {50, 100}, {0, 50}}), std::nullopt},
        {"pentagon", regular(5, 50, 50, 50, -std::numbers::pi / 2), std::nullopt},
        {"hexagon", regular(6, 50, 50, 50, 0), std::nullopt},
        {"octagon", regular(8, 50, 50, 50, std::numbers::pi / 8), std::nullopt},
        {"point far from every edge", stray, std::nullopt},
        {"three points", polygon({{0, 0}, {100, 0}, {100, 50}}), std::nullopt},
        {"nine points", polygon({{0, 0}, {25, 0}, {50, 0}, {75, 0}, {100, 0}, {100, 50}, {50, 50}, {0, 50}, {0, 25}}),
         std::nullopt},
        {"open", polygon({{0, 0}, {100, 0}, {100, 50}, {0, 50}}, false), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PdfShapeRepair::recognizedRect(c.shape), c.want) << c.name;
    }
    // For polygons the geometry decides the name: this one and the diamond both have four points,
    // but only this one has them at the corners of its bounds.
    EXPECT_EQ(PdfShapeRepair::classifyShape(polygon({{0, 0}, {100, 0}, {100, 50}, {0, 50}})), "rect");
    EXPECT_EQ(PdfShapeRepair::classifyShape(polygon({{50, 0}, {100, 50}, {50, 100}, {0, 50}})), "polygon");
    EXPECT_EQ(PdfShapeRepair::classifyShape(polygon({{0, 0}, {1, 0}, {0, 1}})), "triangle");
    // A shape that is no polygon answers with its own type.
    EXPECT_EQ(PdfShapeRepair::classifyShape(box("line", 0, 0, 1, 1)), "line");
}

TEST(PdfShapeMatching, NestedRingPair) {
    const Annotation outer = styled(ring(0, 0, 100, 100), "o", std::nullopt, "#ff0000", 2);
    const Annotation inner = styled(ring(5, 5, 90, 90), "i", std::nullopt, "#ffffff", 1);
    const auto pair = PdfShapeRepair::nestedPair(outer, inner);
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(pair->outerId, "o");
    EXPECT_EQ(pair->innerId, "i");
    // The band between the two outlines is what a stroke would paint, so the outer fill becomes
    // the stroke colour and the inner fill stays the fill.
    EXPECT_EQ(pair->stroke, "#ff0000");
    EXPECT_EQ(pair->fill, "#ffffff");
    // The gap between the outlines, (100 − 90) / 2 on each side; the stored widths 2 and 1 play no
    // part.
    EXPECT_DOUBLE_EQ(pair->lineWidth, 5);
    // Far apart they are two shapes.
    EXPECT_FALSE(PdfShapeRepair::nestedPair(outer, styled(ring(300, 0, 90, 90), "f", std::nullopt, "#fff")));
}

TEST(PdfShapeMatching, MergeAndFit) {
    const Annotation r = styled(rect(0, 0, 100, 100), "r", std::nullopt, "#ff0000");
    const Annotation other = styled(rect(1, 1, 98, 98), "s", "#00ff00", "#0000ff", 3);
    // The target starts as r, which is also the first source. Its own red fill therefore wins over
    // the other's blue, and only the missing stroke is taken over, together with the width 3.
    Annotation t = r;
    PdfShapeRepair::mergeStyles(t, r, other);
    EXPECT_EQ(t.fillColor, "#ff0000");
    EXPECT_EQ(t.color, "#00ff00");
    EXPECT_EQ(t.size, 3);

    Annotation p = polygon({{0, 0}, {1, 1}, {0, 1}});
    const Annotation before = p;
    // A polygon is not scaled: even a target box well away from it leaves every field equal.
    PdfShapeRepair::fitIntoBounds(p, 10, 10, 20, 20);
    EXPECT_EQ(p, before);

    Annotation b = bezier({move(0, 0), line(10, 0), line(10, 20)});
    // The nodes describe the same path as the commands, so their points and handles must go
    // through the same mapping, or the two lists would disagree.
    b.nodes = std::vector<BezierNode>{{10, 20, "corner", std::vector<double>{5, 10}, std::nullopt}};
    PdfShapeRepair::fitIntoBounds(b, 100, 100, 120, 110);
    // x maps 0 to 10 onto 100 to 120 (factor 2) and y maps 0 to 20 onto 100 to 110 (factor 0.5).
    // So (10, 20) lands on (120, 110) and the handle (5, 10) on (110, 105).
    EXPECT_EQ((*b.commands)[2].x, 120);
    EXPECT_EQ((*b.commands)[2].y, 110);
    EXPECT_EQ((*b.nodes)[0].inCtrl, (std::vector<double>{110, 105}));
}

// ------------------------------------------------------------------ repair

TEST(PdfShapeRepair, NothingWithoutAClosedPolygon) {
    // The black ellipse is like the one that BlackFillsBecomeOutlines turns into an outline;
    // without a closed polygon in the selection it stays untouched.
    const std::vector<Annotation> annots = {styled(ellipse(0, 0, 20, 20), "e", "#000000", "#000000"),
                                            styled(rect(0, 0, 20, 20), "m", std::nullopt, "#ffffff"),
                                            styled(rect(0, 0, 20, 20), "r", "#ff0000", std::nullopt)};
    const auto result = PdfShapeRepair::repair(annots, {"e", "m", "r"});
    EXPECT_EQ(result.annots, annots);
    EXPECT_TRUE(result.removedIds.empty());
    EXPECT_EQ(result.changed, 0);
    EXPECT_FALSE(PdfShapeRepair::hasRepairablePolygon(annots, {"e", "m", "r"}));
}

TEST(PdfShapeRepair, PolygonsBecomeRectanglesOrMergeIntoThem) {
    // Black in fill and stroke, so it would suit the outline pass, but its identifier is not
    // handed to repair().
    Annotation unselected = styled(ellipse(500, 500, 10, 10), "u", "#000", "#000");
    Annotation anonymous = rect(5, 5, 5, 5);
    const std::vector<Annotation> annots = {
        unselected,
        styled(polygon({{0, 0}, {40, 0}, {40, 20}, {0, 20}}), "red", "#0000ff", "#ff0000", 2),
        anonymous,
        styled(polygon({{0, 200}, {40, 200}, {40, 220}, {0, 220}}), "white", std::nullopt, "#ffffff"),
        styled(rect(100, 100, 50, 50), "frame", std::nullopt, "#00ff00"),
        // The stroke copy of the filled rectangle, drawn around its edge.
        styled(polygon({{99, 99}, {151, 99}, {151, 151}, {99, 151}}), "stroke", "#123456", std::nullopt, 1),
        styled(polygon({{200, 0}, {240, 40}, {200, 80}, {160, 40}}), "diamond", std::nullopt, "#ff0000"),
    };
    const auto result = PdfShapeRepair::repair(annots, {"red", "white", "frame", "stroke", "diamond"});
    // Seven objects go in and "stroke" is removed, so the diamond behind it moves down to index 5.
    ASSERT_EQ(result.annots.size(), 6u);
    EXPECT_EQ(result.annots[0], unselected);
    EXPECT_EQ(result.annots[2], anonymous);

    const Annotation& red = result.annots[1];
    EXPECT_EQ(red.type, "rect");
    EXPECT_EQ(red.x, 0);
    EXPECT_EQ(red.w, 40);
    EXPECT_EQ(red.h, 20);
    EXPECT_EQ(red.color, "#0000ff");
    EXPECT_EQ(red.fillColor, "#ff0000");
    EXPECT_EQ(red.size, 2);
    // A converted polygon must lose its outline along with its type, or the rectangle would carry
    // two descriptions of its shape.
    EXPECT_FALSE(red.points.has_value());
    EXPECT_FALSE(red.closed.has_value());
    // Filled white, the same outline stays a polygon.
    EXPECT_EQ(result.annots[3].type, "polygon");
    // The stroke copy is folded into the filled rectangle it lies on, which
    // takes its stroke and its bounds.
    EXPECT_EQ(result.annots[4].id, "frame");
    EXPECT_EQ(result.annots[4].color, "#123456");
    EXPECT_EQ(result.annots[4].fillColor, "#00ff00");
    // The stroke copy runs from 99 to 151, which gives x 99 and width 52 in place of 100 and 50.
    EXPECT_EQ(result.annots[4].x, 99);
    EXPECT_EQ(result.annots[4].w, 52);
    EXPECT_EQ(result.annots[4].size, 1);
    EXPECT_EQ(result.removedIds, (std::set<std::string>{"stroke"}));
    // A filled diamond is no rectangle.
    EXPECT_EQ(result.annots[5].type, "polygon");
    // One for "red" and one for "frame". The folded stroke copy adds nothing of its own, and
    // neither do the two that stay polygons.
    EXPECT_EQ(result.changed, 2);
}

TEST(PdfShapeRepair, BlankRectanglePartnerIsNotMerged) {
    // Both blank in fill and stroke: nothing to carry over, so no merge.
    const std::vector<Annotation> annots = {
        styled(polygon({{0, 0}, {40, 0}, {40, 20}, {0, 20}, {0, 0}}), "p", std::nullopt, std::nullopt),
        styled(rect(0, 0, 40, 20), "r", "transparent", "transparent"),
    };
    // The bounds match exactly and the polygon has all its corners, so only the missing colours
    // stand in the way. For the same reason the polygon is not turned into a rectangle by itself.
    const auto result = PdfShapeRepair::repair(annots, {"p", "r"});
    EXPECT_TRUE(result.removedIds.empty());
    EXPECT_EQ(result.annots, annots);
    EXPECT_EQ(result.changed, 0);
}

TEST(PdfShapeRepair, BlackFillsBecomeOutlines) {
    const std::vector<Annotation> annots = {
        styled(polygon({{500, 500}, {501, 500}, {500, 501}}), "poly", std::nullopt, std::nullopt),
        styled(ellipse(0, 0, 30, 20), "e", "#000000", "#000000", 0.5),
        styled(rect(100, 0, 30, 20), "r", std::nullopt, "#000000"),
        styled(bezier({move(200, 0), cubic(210, 0, 220, 10, 220, 20), line(200, 20)}, false), "b", " ", " #000000 "),
    };
    // "poly" is a tiny blank triangle far from the rest; it is selected because the repair does
    // nothing without a closed polygon.
    const auto result = PdfShapeRepair::repair(annots, {"poly", "e", "r", "b"});
    EXPECT_EQ(result.annots[1].color, "#000000");
    EXPECT_EQ(result.annots[1].fillColor, "#ffffff");
    // The thin width of 0.5 is raised, since from now on the stroke alone has to show the shape.
    EXPECT_EQ(result.annots[1].size, 1.2);
    // A rectangle filled black is left alone; the pass takes the ellipse and the path.
    EXPECT_EQ(result.annots[2], annots[2]);
    // The stored text with its blanks becomes the stroke.
    EXPECT_EQ(result.annots[3].color, " #000000 ");
    // The path was built open and is closed by the pass.
    EXPECT_EQ(result.annots[3].closed, true);
    EXPECT_EQ(result.changed, 2);
}

TEST(PdfShapeRepair, RingDrawnAsTwoFilledPaths) {
    const std::vector<Annotation> annots = {
        styled(polygon({{500, 500}, {501, 500}, {500, 501}}), "poly", std::nullopt, std::nullopt),
        styled(ring(0, 0, 100, 100), "outer", std::nullopt, "#3366ff"),
        styled(ring(5, 5, 90, 90), "inner", std::nullopt, "#ffffff"),
    };
    const auto result = PdfShapeRepair::repair(annots, {"poly", "outer", "inner"});
    ASSERT_EQ(result.annots.size(), 2u);
    // The outer ring keeps its place in the list and takes over the inner one's white as its fill.
    // Its width of 5 is the gap between the two, as in NestedRingPair.
    EXPECT_EQ(result.removedIds, (std::set<std::string>{"inner"}));
    const Annotation& outer = result.annots[1];
    EXPECT_EQ(outer.color, "#3366ff");
    EXPECT_EQ(outer.fillColor, "#ffffff");
    EXPECT_EQ(outer.size, 5);
    // Two objects folded into one count as a single change.
    EXPECT_EQ(result.changed, 1);
}

// Two objects sharing an identifier are one object to the passes; it must
// not be folded into itself, which would drop both.
TEST(PdfShapeRepair, SharedIdentifierGetsTheLaterVersion) {
    // Both outlines are rectangles, 40 and 60 wide. The later one stands for the shared
    // identifier, so both places in the list come back as the red one, 60 wide.
    const std::vector<Annotation> annots = {
        styled(polygon({{0, 0}, {40, 0}, {40, 20}, {0, 20}}), "dup", std::nullopt, "#00ff00"),
        styled(polygon({{0, 0}, {60, 0}, {60, 30}, {0, 30}}), "dup", std::nullopt, "#ff0000"),
    };
    const auto result = PdfShapeRepair::repair(annots, {"dup"});
    ASSERT_EQ(result.annots.size(), 2u);
    for (const Annotation& a : result.annots) {
        EXPECT_EQ(a.type, "rect");
        EXPECT_EQ(a.w, 60);
        EXPECT_EQ(a.fillColor, "#ff0000");
    }
}

}  // namespace
