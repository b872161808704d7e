// ctest-labels: export
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/export/RotatedObjectGeometry.h"
#include "VeziDova/export/VectorPageRenderer.h"
#include "VeziDova/export/VectorShapes.h"
#include "VeziDova/export/tests/RecordingDrawSink.h"
#include "VeziDova/annot/LineDashStyle.h"
#include "VeziDova/text/TextMetricsProvider.h"

namespace {

using testsupport::RecordingDrawSink;
using Calls = std::vector<std::string>;
using S = RecordingDrawSink;

// Fixed metrics in place of real fonts: whatever the character or style, 16 px text advances 8 px
// per character, with an ascent of 12.8 and a descent of 3.2, so layout does not depend on
// installed fonts.
class HalfEmMetrics : public TextMetricsProvider {
public:
    double advance(int, bool, bool, char32_t, double px) override { return px / 2; }
    AscentDescent ascentDescent(int, bool, bool, double px) override { return {px * 0.8, px * 0.2}; }
};

// Renders with no page offset and hands back the annotations left undrawn, so an empty result
// means the sink refused nothing. With the default pageTop of 100, an annotation y of 20 is
// recorded as 80.
std::vector<Annotation> draw(RecordingDrawSink& sink, const Annotation& a, double pageTop = 100) {
    HalfEmMetrics metrics;
    return VectorPageRenderer::renderAnnotation(sink, metrics, pageTop, a, 0, 0, nullptr);
}

Annotation box(std::string type, double x, double y, double w, double h) {
    Annotation a;
    a.id = "s";
    a.type = std::move(type);
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    return a;
}

Annotation polygon(std::vector<std::vector<double>> points) {
    Annotation a;
    a.id = "p";
    a.type = "polygon";
    a.points = std::move(points);
    return a;
}

// Formats an expected call as the sink records it: y is flipped against pageTop, and S::num gives
// the number form used in the recorded lines.
std::string point(const char* op, CGPoint p, double pageTop) {
    return std::string(op) + " " + S::num(p.x) + " " + S::num(pageTop - p.y);
}

// moveTo / lineTo of each piece, as the dash emitter issues them.
Calls dashCalls(std::span<const CGPoint> points, bool closed, double width, const char* style, double pageTop) {
    // The pattern is dereferenced unchecked below, so style must name a dash that has one; a style
    // drawn solid does not belong here.
    const auto pattern = LineDashStyle::dashPattern(style, width);
    Calls out;
    for (const LineDashStyle::Piece& p : LineDashStyle::dashSegments(points, closed, *pattern)) {
        out.push_back(point("moveTo", p.start, pageTop));
        out.push_back(point("lineTo", p.end, pageTop));
    }
    return out;
}

TEST(VectorShapes, RectFillUsesBothOpacitiesAndNoStrokeWithoutColour) {
    Annotation r = box("rect", 10, 20, 30, 40);
    r.fillColor = "#ff0000";
    r.fillOpacity = 0.5;
    // The two opacities multiply: 0.5 × 0.5 gives the 0.25 expected in the fill.
    r.opacity = 0.5;
    r.color = "none";
    RecordingDrawSink sink;
    EXPECT_TRUE(draw(sink, r).empty());
    // An upright rectangle starts at the corner with the larger y: y + h is 60, recorded as 40,
    // and the top edge at 20 as 80.
    EXPECT_EQ(sink.lines(), (Calls{"moveTo 10 40", "lineTo 40 40", "lineTo 40 80", "lineTo 10 80", "closePath",
                                 "fillPath 1 0 0 0.25"}));
}

TEST(VectorShapes, RotatedRectStartsAtItsTurnedTopLeftCorner) {
    Annotation r = box("rect", 10, 20, 30, 40);
    r.rotation = 30;
    r.color = "#000000";
    r.strokeOpacity = 0.5;
    RecordingDrawSink sink;
    draw(sink, r);
    const std::vector<CGPoint> corners = rotatedBoxCorners(r);
    EXPECT_EQ(sink.lines(), (Calls{point("moveTo", corners[0], 100), point("lineTo", corners[1], 100),
                                 point("lineTo", corners[2], 100), point("lineTo", corners[3], 100), "closePath",
                                 "strokePath 0 0 0 0.5 1.33333"}));
    // The unturned top-left corner would be recorded as (10, 80), so a renderer that ignored the
    // rotation fails here even if rotatedBoxCorners ignored it too.
    EXPECT_NE(sink.lines()[0], "moveTo 10 80");
}

TEST(VectorShapes, DefaultStrokeWidthsByKind) {
    // Sizes are scaled by 4/3: the expected defaults equal sizes 1, 1 and 2, and the explicit size
    // 3 below becomes 4.
    const std::vector<std::pair<Annotation, std::string>> cases = {
        {box("rect", 0, 0, 10, 10), "1.33333"},
        {box("ellipse", 0, 0, 10, 10), "1.33333"},
        {polygon({{0, 0}, {10, 0}, {10, 10}}), "2.66667"},
    };
    for (auto [a, width] : cases) {
        a.color = "#000000";
        RecordingDrawSink sink;
        draw(sink, a);
        EXPECT_EQ(sink.lines().back(), "strokePath 0 0 0 1 " + width) << *a.type;
        a.size = 3;
        RecordingDrawSink sized;
        draw(sized, a);
        EXPECT_EQ(sized.lines().back(), "strokePath 0 0 0 1 4") << *a.type;
    }
}

TEST(VectorShapes, OpenPolygonIsFilledButStrokedOpenAndMinusZeroIsUpright) {
    // -0.0 has its sign bit set but compares equal to 0.0, so both must give the plain unrotated
    // coordinates.
    for (double rotation : {0.0, -0.0}) {
        Annotation p = polygon({{0, 0}, {10, 0}, {10, 10}});
        p.rotation = rotation;
        p.fillColor = "#ff0000";
        p.color = "#000000";
        RecordingDrawSink sink;
        EXPECT_TRUE(draw(sink, p).empty());
        // The outline is sent twice because fill and stroke each take their own path. Neither copy
        // has closePath, since closed is unset.
        EXPECT_EQ(sink.lines(), (Calls{"moveTo 0 100", "lineTo 10 100", "lineTo 10 90", "fillPath 1 0 0 1",
                                     "moveTo 0 100", "lineTo 10 100", "lineTo 10 90", "strokePath 0 0 0 1 2.66667"}));
    }
    Annotation closed = polygon({{0, 0}, {10, 0}, {10, 10}});
    closed.closed = true;
    closed.color = "#000000";
    RecordingDrawSink sink;
    draw(sink, closed);
    EXPECT_EQ(sink.lines(), (Calls{"moveTo 0 100", "lineTo 10 100", "lineTo 10 90", "closePath",
                                 "strokePath 0 0 0 1 2.66667"}));
}

TEST(VectorShapes, ShapesWithoutGeometryDrawNothing) {
    Annotation empty = polygon({});
    // Fill, stroke and label are all set, so missing geometry is the only thing left to stop the
    // drawing.
    empty.fillColor = "#ff0000";
    empty.color = "#000000";
    empty.text = "label";
    Annotation unset = empty;
    unset.points.reset();
    Annotation bezier = empty;
    bezier.type = "bezier";
    bezier.commands = std::vector<BezierCmd2>{};
    for (const Annotation& a : {empty, unset, bezier}) {
        RecordingDrawSink sink;
        EXPECT_TRUE(draw(sink, a).empty());
        EXPECT_TRUE(sink.lines().empty()) << *a.type;
    }
}

// Sets the end point only. A C command also needs its control points x1 to y2 filled in by the
// caller, or it counts as incomplete.
BezierCmd2 cmd(std::string letter, std::optional<double> x, std::optional<double> y) {
    BezierCmd2 c;
    c.cmd = std::move(letter);
    c.x = x;
    c.y = y;
    return c;
}

TEST(VectorShapes, BezierLettersAnyCaseIncompleteCommandsSkippedNoShapeText) {
    Annotation b;
    b.id = "b";
    b.type = "bezier";
    BezierCmd2 curve = cmd("c", 20, 20);
    curve.x1 = 10;
    curve.y1 = 0;
    curve.x2 = 20;
    curve.y2 = 10;
    BezierCmd2 halfCurve = cmd("C", 5, 5);
    // Lower-case m and c are accepted. The L lacks y and halfCurve lacks its control points, so
    // both are dropped, and the Z adds no closePath.
    b.commands = std::vector<BezierCmd2>{cmd("m", 0, 0), curve, cmd("L", 30, std::nullopt), halfCurve,
                                         cmd("Z", 0, 0)};
    b.fillColor = "#0000ff";
    b.text = "Hi";
    RecordingDrawSink open;
    EXPECT_TRUE(draw(open, b).empty());
    EXPECT_EQ(open.lines(), (Calls{"moveTo 0 100", "curveTo 10 100 20 90 20 80", "fillPath 0 0 1 1"}));

    // The closed flag, not a Z command, produces the closePath.
    b.closed = true;
    RecordingDrawSink closed;
    draw(closed, b);
    EXPECT_EQ(closed.lines(), (Calls{"moveTo 0 100", "curveTo 10 100 20 90 20 80", "closePath", "fillPath 0 0 1 1"}));
}

TEST(VectorShapes, RectEllipseAndPolygonDrawTheirTextAfterTheShape) {
    for (Annotation a : {box("rect", 0, 0, 80, 40), box("ellipse", 0, 0, 80, 40),
                         polygon({{0, 0}, {80, 0}, {80, 40}, {0, 40}})}) {
        a.fillColor = "#ffffff";
        a.text = "Hi";
        RecordingDrawSink sink;
        EXPECT_TRUE(draw(sink, a).empty());
        ASSERT_GE(sink.lines().size(), 2u) << *a.type;
        EXPECT_EQ(sink.callsStartingWith("fillPath").size(), 1u);
        // A match at position 0 is a prefix test; whatever follows the string in the recorded call
        // is left unchecked.
        EXPECT_EQ(sink.lines().back().rfind("standardText 'Hi'", 0), 0u) << *a.type;
    }
}

TEST(VectorShapes, ShapeTextTheSinkCannotDrawComesBackFromTheObject) {
    Annotation r = box("rect", 100, 100, 80, 40);
    r.fillColor = "#ffffff";
    r.text = "日本";
    RecordingDrawSink printer;
    printer.acceptEmbeddedGlyphs = false;
    HalfEmMetrics metrics;
    const std::vector<Annotation> back =
        VectorPageRenderer::renderAnnotation(printer, metrics, 1000, r, 100, 100, nullptr);
    // The fallback is a new annotation of type text, not the rectangle, so drawing it later does
    // not repeat the fill.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].type, "text");
    EXPECT_EQ(back[0].text, "日本");
    ASSERT_TRUE(back[0].baselineX);
    EXPECT_GE(*back[0].baselineX, 0);  // page coordinates: the offset is already gone
    EXPECT_LT(*back[0].baselineX, 80);
    EXPECT_EQ(printer.callsStartingWith("fillPath").size(), 1u);
    EXPECT_EQ(printer.callsStartingWith("declined embeddedGlyphs").size(), 1u);
}

TEST(VectorShapes, EllipseIsA48SegmentPolygonClosedOnItsFirstPoint) {
    Annotation e = box("ellipse", 10, 20, 40, 20);
    e.fillColor = "#000000";
    RecordingDrawSink sink;
    draw(sink, e);
    // One moveTo, 48 lineTo, closePath and fillPath make 51 calls.
    ASSERT_EQ(sink.lines().size(), 51u);
    // The centre is (30, 30) with radii 20 and 10. Index 12 is a quarter of the 48 steps, and step
    // 48 lands on the start again.
    EXPECT_EQ(sink.lines()[0], "moveTo 50 70");  // t = 0: (cx + rx, cy)
    EXPECT_EQ(sink.lines()[12], "lineTo 30 60");  // t = π/2: (cx, cy + ry)
    EXPECT_EQ(sink.lines()[48], "lineTo 50 70");
    EXPECT_EQ(sink.lines()[49], "closePath");
}

TEST(VectorShapes, DashedOutlinesFollowTheShapeUnderOneStroke) {
    Annotation e = box("ellipse", 10, 20, 40, 20);
    e.color = "#000000";
    e.lineDash = "shortDash";
    e.size = 1.5;  // 2 px
    RecordingDrawSink sink;
    draw(sink, e);
    const std::vector<CGPoint> ring = SVGExport::ellipsePoints(0, 48, 48, 30, 20, 1, 10, 0, 30);
    Calls want = dashCalls(ring, true, 2, "shortDash", 100);
    // Guards against an empty or one-piece dash list, with which the comparison would prove
    // little.
    ASSERT_GT(want.size(), 4u);
    // All the pieces gather in one path and a single strokePath paints them.
    want.push_back("strokePath 0 0 0 1 2");
    EXPECT_EQ(sink.lines(), want);

    Annotation r = box("rect", 10, 20, 30, 40);
    r.color = "#000000";
    r.lineDash = "dot";
    RecordingDrawSink rect;
    draw(rect, r);
    const std::vector<CGPoint> corners = {{10, 20}, {40, 20}, {40, 60}, {10, 60}};
    // Dash lengths depend on the stroke width, so the helper needs the exact default of 4/3 and
    // not the rounded 1.33333.
    Calls rectWant = dashCalls(corners, true, 4.0 / 3, "dot", 100);
    rectWant.push_back("strokePath 0 0 0 1 1.33333");
    EXPECT_EQ(rect.lines(), rectWant);
    EXPECT_EQ(rect.lines()[0], "moveTo 10 80");  // from the top-left corner

    // An unknown dash style is solid.
    r.lineDash = "wavy";
    RecordingDrawSink solid;
    draw(solid, r);
    EXPECT_EQ(solid.lines().size(), 6u);
}

TEST(VectorShapes, DashedBezierFollowsTheFlattenedCurve) {
    Annotation b;
    b.id = "b";
    b.type = "bezier";
    BezierCmd2 curve = cmd("C", 40, 0);
    curve.x1 = 10;
    curve.y1 = 30;
    curve.x2 = 30;
    curve.y2 = 30;
    b.commands = std::vector<BezierCmd2>{cmd("M", 0, 0), curve};
    b.color = "#000000";
    b.lineDash = "longDash";
    RecordingDrawSink sink;
    draw(sink, b);
    const std::vector<CGPoint> flat = SVGExport::flattenedPointPairs(
        AnnotHitModel::flattenCommands(SVGExport::pathCommandsFromBezier(*b.commands)));
    // The start point and 16 steps along the curve.
    EXPECT_EQ(flat.size(), 17u);
    // The outline is open, so no dash runs from the last point back to the first.
    Calls want = dashCalls(flat, false, 8.0 / 3, "longDash", 100);
    want.push_back("strokePath 0 0 0 1 2.66667");
    EXPECT_EQ(sink.lines(), want);
}

TEST(VectorShapes, GlossRingsWidestFirstThenTheShape) {
    Annotation r = box("rect", 0, 0, 10, 10);
    r.size = 1.5;
    r.color = "#000000";
    // No colour gives white, the size 3 becomes 4 px and 50 is a percentage.
    r.gloss = Gloss{std::nullopt, 3.0, 50.0};
    RecordingDrawSink sink;
    draw(sink, r);
    const std::vector<std::string> strokes = sink.callsStartingWith("strokePath");
    ASSERT_EQ(strokes.size(), 7u);
    // Ring k, from 5 down to 0, is the 2 px line plus (k + 1) × 2 × (4 / 6): 2 + 8 = 10 for the
    // widest and 2 + 4/3 = 10/3 for the narrowest.
    const double widths[6] = {10, 26.0 / 3, 22.0 / 3, 6, 14.0 / 3, 10.0 / 3};
    for (int i = 0; i < 6; ++i) {
        const int k = 5 - i;
        // Opacity falls outwards: the narrowest ring has 1 - 0.5/12, about 0.958, and the widest 1
        // - 5.5/12, about 0.542. Painting the wide rings first leaves the stronger ones on top.
        EXPECT_EQ(strokes[i], "strokePath 1 1 1 " + S::num(1 - (k + 0.5) / 12) + " " + S::num(widths[i]));
    }
    EXPECT_EQ(strokes[6], "strokePath 0 0 0 1 2");
    EXPECT_EQ(sink.lines().size(), 7u * 6);  // each ring is the closed outline and its stroke

    // Default halo size 4 px, no opacity: every ring opaque.
    Annotation line;
    line.id = "l";
    line.type = "line";
    // The unset coordinates count as 0, so the line runs from (0, 0) to (10, 0).
    line.x2 = 10;
    line.gloss = Gloss{"#ff0000", std::nullopt, std::nullopt};
    RecordingDrawSink halo;
    draw(halo, line);
    const std::vector<std::string> rings = halo.callsStartingWith("strokePath");
    ASSERT_EQ(rings.size(), 7u);
    EXPECT_EQ(rings[0], "strokePath 1 0 0 1 8");  // 6 × 2 × (4 / 6), no line size to add
    EXPECT_EQ(halo.lines()[0], "moveTo 0 100");
    EXPECT_EQ(halo.lines()[1], "lineTo 10 100");
}

TEST(VectorShapes, NoHaloWithoutOutlineOrSize) {
    Annotation img = box("image", 0, 0, 10, 10);
    img.gloss = Gloss{"#ff0000", 3.0, 100.0};
    Annotation text = img;
    text.type = "text";
    Annotation flat = box("rect", 0, 0, 10, 10);
    flat.gloss = Gloss{"#ff0000", 0.0, 100.0};
    // A point with one number has no y and is unusable, leaving no outline to follow.
    Annotation polygonWithoutPoints = polygon({{1}});
    polygonWithoutPoints.gloss = Gloss{};
    for (const Annotation& a : {img, text, flat, polygonWithoutPoints}) {
        RecordingDrawSink sink;
        VectorPageRenderer::drawShapeGloss(sink, 100, a);
        EXPECT_TRUE(sink.lines().empty()) << *a.type;
    }
}

TEST(VectorShapes, HaloOutlineOfATurnedPolygonAndANegativeEllipse) {
    Annotation p = polygon({{0, 0}, {10, 0}, {10, 10}});
    p.rotation = 90;
    p.closed = true;
    RecordingDrawSink sink;
    EXPECT_TRUE(VectorPageRenderer::outlinePath(sink, 100, p));
    const auto turned = rotatedPolygonPoints(p);
    EXPECT_EQ(sink.lines(), (Calls{point("moveTo", {turned[0][0], turned[0][1]}, 100),
                                 point("lineTo", {turned[1][0], turned[1][1]}, 100),
                                 point("lineTo", {turned[2][0], turned[2][1]}, 100), "closePath"}));

    // Negative sizes: the halo uses the radii's magnitude.
    Annotation e = box("ellipse", 20, 20, -20, -10);
    RecordingDrawSink ring;
    EXPECT_TRUE(VectorPageRenderer::outlinePath(ring, 100, e));
    // The moveTo, 48 lineTo and closePath; outlinePath itself neither fills nor strokes.
    ASSERT_EQ(ring.lines().size(), 50u);
    EXPECT_EQ(ring.lines()[0], "moveTo 20 85");  // centre (10, 15), rx 10
}

}  // namespace
