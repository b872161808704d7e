// ctest-labels: shapes
// Rectangles and ellipses to paths, the round-corners and polygon-to-Bézier
// sessions, frame polygons to rectangles and two-point polygons to lines.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/shapes/PolygonBezierPreview.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

// The id must be on the active page, since the slot is used without a check. The result refers
// into the page's list, so tests that compare across a later write keep a copy instead.
const Annotation& get(LayoutDoc& doc, const std::string& id) {
    return doc.activePage().annotsList()[static_cast<size_t>(*doc.annotationSlot(id))];
}

// Writes the selected ids straight into the page, without an undo step, so the stack sizes checked
// below come from the conversions.
void select(LayoutDoc& doc, std::vector<std::string> ids) {
    Layout p = doc.currentLayout();
    p.selSet = std::move(ids);
    doc.commitCurrentLayout(std::move(p));
}

Annotation ellipse(std::string id, double x, double y, double w, double h) {
    Annotation a = rect(std::move(id), x, y, w, h);
    a.type = "ellipse";
    return a;
}

// A filled ring tracing the frame (0, 0)–(100, 60) four units thick.
Annotation frame(std::string id) {
    // One point list holds both rings: the first four points are the outer edge, the last four the
    // inner one, which runs the other way round. The polygon has a fill and no stroke.
    Annotation a = polygon(std::move(id), {{0, 0}, {100, 0}, {100, 60}, {0, 60}, {4, 4}, {4, 56}, {96, 56}, {96, 4}});
    a.fillColor = "#ff0000";
    return a;
}

// A circle of n points, a little wavy.
Annotation circle(std::string id, size_t n, double cx, double cy) {
    std::vector<std::vector<double>> pts;
    // The start point is not repeated at the end. The radius swings between 47 and 53 in five
    // waves, so the fit has more to follow than a plain circle.
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double r = 50 + 3 * std::sin(5 * t);
        pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return polygon(std::move(id), std::move(pts));
}

TEST(LayoutDocConvert, RectanglesAndEllipsesBecomePaths) {
    Annotation noWidth = rect("r2", 0, 0, 10, 10);
    noWidth.w.reset();
    LayoutDoc doc({page({rect("r1", 10, 20, 100, 50), ellipse("e1", 0, 0, 40, 20), noWidth, rect("r3")})}, 0);
    select(doc, {"r1", "e1", "r2"});
    // All three selected shapes are converted in one undo step; r3 is not selected and stays a
    // rectangle.
    EXPECT_EQ(doc.convertSelectedShapesToBezier(), 3);
    EXPECT_EQ(doc.undoStack().size(), 1u);
    const Annotation& r = get(doc, "r1");
    EXPECT_EQ(r.type, "bezier");
    EXPECT_EQ(r.closed, true);
    EXPECT_FALSE(r.w);
    // The corners run from the top left round to its opposite: command 0 is at (10, 20) and
    // command 2 at (10 + 100, 20 + 50) = (110, 70).
    EXPECT_EQ(r.commands->at(0).x, 10);
    EXPECT_EQ(r.commands->at(2).x, 110);
    EXPECT_EQ(r.commands->at(2).y, 70);
    EXPECT_EQ(r.nodes->at(0).mode, "corner");
    // A missing width counts as 1, so the second corner lies at 0 + 1 = 1.
    EXPECT_EQ(get(doc, "r2").commands->at(1).x, 1);
    const auto& e = *get(doc, "e1").commands;
    // A start point and four quarter curves. In the 40 × 20 frame they pass the right end at x =
    // 40, the bottom at y = 20, the left end at x = 0 and the top at y = 0.
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].x, 40);
    EXPECT_EQ(e[1].y, 20);
    EXPECT_EQ(e[2].x, 0);
    EXPECT_EQ(e[3].y, 0);
    EXPECT_EQ(get(doc, "r3").type, "rect");
    select(doc, {});
    // An empty selection converts nothing and adds no step to the one already there.
    EXPECT_EQ(doc.convertSelectedShapesToBezier(), 0);
    EXPECT_EQ(doc.undoStack().size(), 1u);
}

TEST(LayoutDocConvert, RoundCornersSession) {
    LayoutDoc doc({page({rect("r1", 0, 0, 100, 40), rect("r2")}, {item("L1")})}, 0);
    select(doc, {"r1", "r2"});
    // The session opens for a selection of just that one shape. A second annotation refuses it,
    // and so does a plot item below.
    EXPECT_FALSE(doc.beginRoundCornersAdjust("r1"));
    select(doc, {"r1", "L1"});
    EXPECT_FALSE(doc.beginRoundCornersAdjust("r1"));
    select(doc, {"r1"});
    // Copied by value, because the previews that follow rewrite the object in the document.
    const Annotation original = get(doc, "r1");
    const auto f = doc.beginRoundCornersAdjust("r1");
    ASSERT_TRUE(f);
    // A plain rectangle has no stored percentage and opens at 25.
    EXPECT_EQ(*f, (LayoutDoc::RoundCornersFrame{0, 0, 100, 40, 25}));
    // 100 percent means half the shorter side, here 40 / 2 = 20.
    doc.updateRoundCornersAdjust("r1", 0, 0, 100, 40, 100);
    // Radius 20: the first arc ends 20 down the left side.
    EXPECT_EQ(get(doc, "r1").commands->at(0).x, 20);
    EXPECT_EQ(get(doc, "r1")._roundRect->pct, 100);
    // At 0 percent the arcs disappear and four commands remain, one for each corner.
    doc.updateRoundCornersAdjust("r1", 0, 0, 100, 40, 0);
    EXPECT_EQ(get(doc, "r1").commands->size(), 4u);
    // The previews wrote to the document without recording steps, so cancelling has to put the
    // original object back itself and leaves the stack empty.
    doc.cancelRoundCornersAdjust();
    EXPECT_EQ(get(doc, "r1"), original);
    EXPECT_TRUE(doc.undoStack().empty());

    ASSERT_TRUE(doc.beginRoundCornersAdjust("r1"));
    doc.updateRoundCornersAdjust("r1", 0, 0, 100, 40, 30);
    // The values given to the commit win over the last preview at 30. The step it records leads
    // back to the state before the session, not to that preview.
    doc.commitRoundCornersAdjust("r1", 0, 0, 100, 40, 50);
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_EQ(get(doc, "r1")._roundRect->pct, 50);
    // A rounded rectangle made earlier opens with its own percentage.
    EXPECT_EQ(doc.beginRoundCornersAdjust("r1")->pct, 50);
    // Closes the session just opened to read its percentage, so the undo below takes back the
    // commit.
    doc.cancelRoundCornersAdjust();
    EXPECT_TRUE(doc.undo());
    EXPECT_EQ(get(doc, "r1"), original);

    Annotation stored = get(doc, "r1");
    stored.type = "bezier";
    stored._roundRect = RoundRectMeta{0, 0, 100, 40, 150};
    LayoutDoc other({page({stored})}, 0);
    select(other, {"r1"});
    // The stored 150 is limited to 100 when the session opens.
    EXPECT_EQ(other.beginRoundCornersAdjust("r1")->pct, 100);
    other.updateAnnotation(0, "r1", std::nullopt, [](Annotation& a) { a._roundRect->pct.reset(); });
    // A shape that has rounding data but no percentage opens at 5, unlike the plain rectangle's
    // 25.
    EXPECT_EQ(other.beginRoundCornersAdjust("r1")->pct, 5);
}

TEST(LayoutDocConvert, PolygonBezierSession) {
    // Fills many fields that have nothing to do with the outline, including an unknown extra key,
    // so that a fit which builds a new object and forgets one of them is caught.
    Annotation grouped = circle("p1", 72, 100, 100);
    grouped.groupId = "G1";
    grouped.groupStack = std::vector<std::string>{"G0"};
    grouped.rotation = 30;
    grouped.z = 7;
    grouped.opacity = 0.5;
    grouped.lineDash = "dash";
    grouped.text = "label";
    grouped.extra.set("custom", JSONValue(3.0));
    LayoutDoc doc({page({grouped, circle("p2", 40, 300, 100), rect("r1")})}, 0);
    select(doc, {"p1", "p2", "r1"});
    const auto targets = doc.beginPolygonBezierAdjust();
    ASSERT_TRUE(targets);
    // The selected rectangle is left out; the two polygons are the targets.
    EXPECT_EQ(targets->size(), 2u);
    // The preview replaces the polygons in the document itself, still without an undo step.
    doc.updatePolygonBezierAdjust(150);
    const Annotation& f = get(doc, "p1");
    EXPECT_EQ(f.type, "bezier");
    EXPECT_FALSE(f.points);
    // Everything but the outline and its style stays.
    EXPECT_EQ(f.groupId, "G1");
    EXPECT_EQ(f.groupStack, std::vector<std::string>{"G0"});
    EXPECT_EQ(f.rotation, 30);
    EXPECT_EQ(f.z, 7);
    EXPECT_EQ(f.opacity, 0.5);
    EXPECT_EQ(f.lineDash, "dash");
    EXPECT_EQ(f.text, "label");
    EXPECT_TRUE(f.extra.contains("custom"));
    EXPECT_TRUE(doc.undoStack().empty());
    // The concurrent preview is the serial one.
    EXPECT_EQ(f, PolygonBezierPreview::fitted(grouped, 150));

    doc.commitPolygonBezierAdjust();
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_EQ(get(doc, "p2").type, "bezier");
    // Undo returns the polygon from before the session, not the preview at 150 that was in the
    // document when the commit came.
    EXPECT_TRUE(doc.undo());
    EXPECT_EQ(get(doc, "p1"), grouped);
    // Committing with no session open still records a step.
    doc.commitPolygonBezierAdjust();
    EXPECT_EQ(doc.undoStack().size(), 1u);
}

TEST(LayoutDocConvert, PolygonBezierCancelRestores) {
    LayoutDoc doc({page({circle("p1", 30, 0, 0)})}, 0);
    select(doc, {"p1"});
    const Annotation before = get(doc, "p1");
    ASSERT_TRUE(doc.beginPolygonBezierAdjust());
    doc.updatePolygonBezierAdjust(120);
    doc.cancelPolygonBezierAdjust();
    EXPECT_EQ(get(doc, "p1"), before);
    // Cancelling also drops the saved originals, so no session state is left behind.
    EXPECT_FALSE(doc.polyFitSnapshot);
}

TEST(LayoutDocConvert, FramePolygonsToRectangles) {
    using Kind = LayoutDoc::ConvertPolygonRectsOutcome::Kind;
    // This frame has a stroke besides its fill. It is not taken for a drawn outline and stays a
    // polygon below.
    Annotation stroked = frame("f3");
    stroked.color = "#000000";
    LayoutDoc doc({page({frame("f1"), frame("f2"), stroked, polygon("t", {{0, 0}, {10, 0}, {5, 9}}), rect("r1")})},
                  0);
    select(doc, {"r1"});
    EXPECT_EQ(doc.convertPolygonsToRects().kind, Kind::noPolygonsSelected);
    EXPECT_TRUE(doc.undoStack().empty());
    select(doc, {"t"});
    // A polygon was selected, so the command gets past its first check and records a step even
    // though the triangle does not match. With no polygon selected there was none.
    EXPECT_EQ(doc.convertPolygonsToRects().kind, Kind::noneMatched);
    EXPECT_EQ(doc.undoStack().size(), 1u);
    select(doc, {"f1", "f2", "f3", "t"});
    EXPECT_EQ(doc.convertPolygonsToRects(), (LayoutDoc::ConvertPolygonRectsOutcome{Kind::converted, 2}));
    const Annotation& r = get(doc, "f1");
    EXPECT_EQ(r.type, "rect");
    // The rectangle runs along the middle of the ring: with a thickness of 4 it starts at 0 + 4 /
    // 2 = 2 and is 100 - 4 = 96 wide. The thickness becomes the stroke size, and the old fill
    // becomes the stroke colour.
    EXPECT_EQ(r.x, 2);
    EXPECT_EQ(r.w, 96);
    EXPECT_EQ(r.size, 4);
    EXPECT_EQ(r.color, "#ff0000");
    EXPECT_EQ(get(doc, "f3").type, "polygon");
    EXPECT_EQ(get(doc, "t").type, "polygon");
}

TEST(LayoutDocConvert, TwoPointPolygonsToLines) {
    Annotation line = polygon("p", {{10, 20}, {110, 20}}, false);
    line.color = "#123456";
    line.size = 3;
    LayoutDoc doc({page({line, polygon("q", {{1, 2}, {5}}), polygon("t", {{0, 0}, {1, 0}, {1, 1}})})}, 0);
    select(doc, {});
    EXPECT_EQ(doc.convertTwoPointPolygonsToLines(), 0);
    EXPECT_TRUE(doc.undoStack().empty());
    select(doc, {"p", "q", "t"});
    // p and q have two points each and are converted; t has three and stays.
    EXPECT_EQ(doc.convertTwoPointPolygonsToLines(), 2);
    const Annotation& l = get(doc, "p");
    EXPECT_EQ(l.type, "line");
    EXPECT_EQ(l.x2, 110);
    EXPECT_EQ(l.color, "#123456");
    EXPECT_FALSE(l.points);
    // The second point of q has no y, which counts as 0 instead of stopping the conversion.
    EXPECT_EQ(get(doc, "q").y2, 0);
    EXPECT_EQ(get(doc, "t").type, "polygon");
}

}  // namespace
