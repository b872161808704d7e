// ctest-labels: layoutdoc
// Handle drags, path scaling from a snapshot, and the line spacing target.

#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/ObjectMutations.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/shapes/BracketGeometry.h"

using namespace layoutdoc_test;

namespace {

using Points = std::vector<std::vector<double>>;

// Checks how a layout document changes while a handle is dragged, how path geometry scales, and
// how line spacing reaches its target. The text width and frame pad drags follow an order: a call
// that opens the drag, moves that write at once, then an end call, after which a further move
// writes nothing. The scaling tests call ObjectMutations directly and pass the unscaled shape as
// the last argument. The line spacing tests pick a target with beginLineSpacing, and later calls
// read or write that target. Revision counters and the undo stack show whether a refused call left
// the document alone.
Annotation polygon(std::string id, Points points) {
    Annotation a;
    a.id = std::move(id);
    a.type = "polygon";
    a.points = std::move(points);
    a.closed = true;
    return a;
}

// The numbers are chosen for easy sums: the left edge is at 100 and the right edge at 150. No
// autoWidth, rotation or spacing is set, so a test sees only what it adds itself.
Annotation text(std::string id) {
    Annotation a;
    a.id = std::move(id);
    a.type = "text";
    a.text = "abc";
    a.x = 100;
    a.y = 100;
    a.w = 50;
    return a;
}

TEST(LayoutDocResize, PolygonsKeepAMinimumBoxRectanglesDoNot) {
    LayoutDoc doc({page({polygon("p1", {{0, 0}, {10, 0}, {10, 20}}), rect("r1")})}, 0);
    doc.dragResize("p1", true, 5, 5, 1, 1, false);
    // PathBounds holds minimum and maximum corners, not a size. The 1 × 1 request at (5, 5)
    // therefore ends at (9, 9), because a polygon is held to 4 units a side, while the rectangle
    // below really becomes 1 wide.
    EXPECT_EQ(ObjectMutations::pathPointBounds(*doc.annotation("p1")), (ObjectMutations::PathBounds{5, 5, 9, 9}));
    doc.dragResize("r1", true, 5, 5, 1, 1, false);
    EXPECT_EQ(doc.annotation("r1")->w, 1);
    // Back to the box it had when the drag began: the points it had then.
    doc.dragResize("p1", true, 0, 0, 10, 20, false);
    // Scaling the squeezed 4 × 4 shape back up could leave rounding errors, so the exact
    // comparison needs the starting points.
    EXPECT_EQ(*doc.annotation("p1")->points, (Points{{0, 0}, {10, 0}, {10, 20}}));
    doc.endBBoxDrag();
    EXPECT_FALSE(doc.bboxDrag);
    // Dragging records no undo step of its own, so a caller that wants one has to push it.
    EXPECT_FALSE(doc.canUndo());
    EXPECT_EQ(*doc.annotationJournal().back().changedIds, std::unordered_set<std::string>{"p1"});
}

TEST(LayoutDocResize, ShapesWithoutVerticesAreLeftAlone) {
    // Points with a single number have no y, so there is no box to scale from. The call must then
    // neither open a drag nor raise the revision.
    LayoutDoc doc({page({polygon("p1", {{1}, {2}})})}, 0);
    const int64_t rev = doc.revision();
    doc.resizeVertexShape("p1", 0, 0, 50, 50);
    EXPECT_FALSE(doc.bboxDrag);
    EXPECT_EQ(doc.revision(), rev);
}

TEST(LayoutDocResize, PlotItemsAndTheFreeAspect) {
    PlotItem p = item("P1");
    LayoutDoc doc({page({}, {p})}, 0);
    doc.dragResize("P1", false, 1, 2, 30, 40, false);
    EXPECT_FALSE(doc.plotItem("P1")->freeAspect);
    EXPECT_EQ(doc.plotItem("P1")->h, 40);
    doc.dragResize("P1", false, 1, 2, 30, 40, true);
    EXPECT_EQ(doc.plotItem("P1")->freeAspect, true);
}

TEST(LayoutDocResize, ResultsThatWouldNotBeFiniteAreRefused) {
    LayoutDoc doc({page({polygon("p1", {{0, 0}, {1e300, 0}, {1e300, 1e300}})})}, 0);
    // The arguments are x, y, width and height. The later calls pass a NaN width and then a width
    // of 1e308, about 1e8 times the shape's own, where products come close to the largest double.
    doc.resizeVertexShape("p1", 0, 0, 1e300, 1e300);  // scale factors near 1, fine
    doc.resizeVertexShape("p1", 0, 0, std::nan(""), 10);
    doc.resizeVertexShape("p1", -1e308, 0, 1e308, 10);
    const Annotation result = *doc.annotation("p1");
    for (const auto& pt : *result.points)
        for (double v : pt) EXPECT_TRUE(std::isfinite(v));
}

TEST(LayoutDocTextWidth, EdgesAndRotation) {
    LayoutDoc doc({page({text("t1")})}, 0);
    doc.dragTextWidth("t1", true, 0, 0, true);
    doc.dragTextWidth("t1", true, 20, 0, false);
    // Moving the right edge by 20 turns the width of 50 into 70, and a width set by hand switches
    // autoWidth off.
    EXPECT_EQ(doc.annotation("t1")->w, 70);
    EXPECT_EQ(doc.annotation("t1")->autoWidth, false);
    doc.dragTextWidth("t1", true, -500, 0, false);
    // 50 - 500 would be negative, so the width stops at the minimum of 2.
    EXPECT_EQ(doc.annotation("t1")->w, 2.0);
    doc.endTextWidthDrag();
    // The drag has ended and this call does not open a new one, so the move of 999 is ignored.
    doc.dragTextWidth("t1", true, 999, 0, false);
    EXPECT_EQ(doc.annotation("t1")->w, 2.0);

    Annotation turned = text("t2");
    turned.rotation = 90;
    LayoutDoc rotated({page({turned})}, 0);
    rotated.dragTextWidth("t2", false, 0, 0, true);
    rotated.dragTextWidth("t2", false, 0, 10, false);  // 10 along the box's own axis
    const Annotation t = *rotated.annotation("t2");
    // Turned by 90 degrees, the box runs down the page from its origin at y 100 to y 150. Pulling
    // the left edge 10 along that axis moves the origin to y 110 and cuts the width to 40, so the
    // far end stays at 150 and x does not change.
    EXPECT_NEAR(*t.w, 40, 1e-9);
    EXPECT_NEAR(*t.x, 100, 1e-9);
    EXPECT_NEAR(*t.y, 110, 1e-9);
}

TEST(LayoutDocTextWidth, AWordSizedTextStartsFromTheWidthItIsLaidOutAt) {
    Annotation words = text("t1");
    words.w.reset();
    const std::optional<LayoutRender::AnchorBox> frame = LayoutRender::unrotatedFrame(words);
    ASSERT_TRUE(frame);
    const double shown = static_cast<double>(frame->maxX) - frame->minX;
    // If the laid out width were below the minimum, the clamp would replace it and the comparisons
    // below would test the clamp instead.
    ASSERT_GT(shown, LayoutDoc::textAnnotMinW);
    LayoutDoc doc({page({words})}, 0);
    doc.dragTextWidth("t1", true, 0, 0, true);
    // Opening the drag with no movement already stores the laid out width, which gives the next
    // move a number to add to.
    EXPECT_NEAR(doc.annotation("t1")->w.value_or(0), shown, 1e-9);
    doc.dragTextWidth("t1", true, 15, 0, false);
    EXPECT_NEAR(doc.annotation("t1")->w.value_or(0), shown + 15, 1e-9);
}

TEST(LayoutDocFramePad, DragAndRect) {
    LayoutDoc doc({page({}, {item("P1", 10, 20, 100, 80)})}, 0);
    doc.dragFramePad("P1", "n", 0, 40, true);
    // The order is left, top, right, bottom. Dragging the north edge 40 downwards leaves top at 0
    // and not below, and the other sides hold their values.
    EXPECT_EQ(doc.plotItem("P1")->framePad, (FramePad{29.0, 0.0, 0.0, 45.0}));
    doc.dragFramePad("P1", "e", 15, 0, false);
    EXPECT_EQ(doc.plotItem("P1")->framePad->right, 15);
    EXPECT_EQ(doc.plotItem("P1")->framePad->top, 0);
    doc.endFramePadDrag();
    const int64_t rev = doc.itemRevision();
    doc.dragFramePad("P1", "e", 99, 0, false);
    EXPECT_EQ(doc.itemRevision(), rev);
    doc.setFramePad("P1", {0, 0, 120, 110});
    // The rectangle is given as x, y, width and height around the item, which spans 10 to 110
    // across and 20 to 100 down. The pads are the gaps: 10 - 0, 20 - 0, 120 - 110 and 110 - 100.
    EXPECT_EQ(doc.plotItem("P1")->framePad, (FramePad{10.0, 20.0, 10.0, 10.0}));
}

TEST(PathScaling, BoundsScaleTranslate) {
    Annotation p = polygon("p", {{0, 0}, {10, 0}, {10, 20}});
    const auto b = ObjectMutations::pathPointBounds(p);
    EXPECT_EQ(b, (ObjectMutations::PathBounds{0, 0, 10, 20}));
    Annotation scaled = p;
    ASSERT_TRUE(ObjectMutations::scalePath(scaled, 0, 0, 10, 20, 20, 10, p));
    // Width goes from 10 to 20 and height from 20 to 10, so x doubles, y halves and the top left
    // corner stays put.
    EXPECT_EQ(*scaled.points, (Points{{0, 0}, {20, 0}, {20, 10}}));

    // A flat shape has no height to divide by, so y must stay at 5 whatever height is asked for.
    // The third number of a point is dropped by scaling.
    Annotation flat = polygon("f", {{0, 5}, {10, 5, 99}});
    Annotation flatScaled = flat;
    ASSERT_TRUE(ObjectMutations::scalePath(flatScaled, 0, 5, 10, 5, 10, 1, flat));
    EXPECT_EQ(*flatScaled.points, (Points{{0, 5}, {10, 5}}));

    Annotation bez;
    bez.type = "bezier";
    bez.commands = std::vector<BezierCmd2>{{std::string("M"), 1.0, 2.0, {}, {}, {}, {}},
                                           {std::string("L"), 5.0, std::nullopt, {}, {}, {}, {}}};
    // The second command lacks a y, so it is left out entirely: its x of 5 does not widen the box.
    EXPECT_EQ(ObjectMutations::pathPointBounds(bez), (ObjectMutations::PathBounds{1, 2, 1, 2}));
    Annotation single = polygon("s", {{4}, {1, 2}});
    // Polygons are stricter than commands: one point without a y denies the whole shape its
    // bounds, although {1, 2} is complete.
    EXPECT_FALSE(ObjectMutations::pathPointBounds(single));

    bez.nodes = std::vector<BezierNode>{{1.0, 2.0, std::string("smooth"), std::vector<double>{1, 2, 3}, {}}};
    ASSERT_TRUE(ObjectMutations::translatePath(bez, 1, 1));
    // Only the first two numbers of a handle are coordinates and move; a third one passes through
    // unchanged.
    EXPECT_EQ((*bez.nodes)[0].inCtrl, (std::vector<double>{2, 3, 3}));
    EXPECT_EQ((*bez.commands)[1].x, 6);
    EXPECT_FALSE((*bez.commands)[1].y);
}

TEST(PathScaling, ParametricShapesAreRebuiltNotStretched) {
    // A rounded rectangle 100 × 40 with corner radius 10, made twice as wide,
    // keeps its radius; the same path without its kind stretches.
    Annotation rounded;
    rounded.type = "bezier";
    rounded.shapeKind = "roundrect";
    const BezierOutline outline = BracketGeometry::roundRectOutline(0, 0, 100, 40, 10);
    rounded.commands = outline.commands;
    rounded.nodes = outline.nodes;
    Annotation refit = rounded;
    ASSERT_TRUE(ObjectMutations::scalePath(refit, 0, 0, 100, 40, 200, 40, rounded));
    Annotation plain = rounded;
    plain.shapeKind.reset();
    Annotation stretched = plain;
    ASSERT_TRUE(ObjectMutations::scalePath(stretched, 0, 0, 100, 40, 200, 40, plain));
    // The outline starts one corner radius in from the left, so its first x shows the radius: 10
    // when rebuilt, 20 when stretched to double width.
    EXPECT_EQ((*refit.commands)[0].x, 10);
    EXPECT_EQ((*stretched.commands)[0].x, 20);
    EXPECT_EQ(ObjectMutations::pathPointBounds(refit), (ObjectMutations::PathBounds{0, 0, 200, 40}));
}

TEST(LayoutDocLineSpacing, ParagraphTargets) {
    LayoutDoc doc({page({text("t1")})}, 0);
    doc.beginLineSpacing({true, "t1", 2, 4, {}});
    EXPECT_TRUE(doc.lineSpacingTargetIsParagraphs());
    // Both ends of the range count, so 2 to 4 is three paragraphs. The list then needs five
    // entries, with 0 and 1 left empty as padding. The mode string is stored as given, even "odd".
    EXPECT_EQ(doc.lineSpacingParagraphCount(), 3);
    doc.applyLineSpacing("odd", 2);
    const auto list = *doc.annotation("t1")->paraLineSpacing;
    ASSERT_EQ(list.size(), 5u);
    EXPECT_FALSE(list[0].mode);
    EXPECT_FALSE(list[1].value);
    EXPECT_EQ(list[3].mode, "odd");
    EXPECT_EQ(list[4].value, 2);
    doc.applyLineSpacing("pt", 14);
    // Both calls share the target set by beginLineSpacing, so they share one undo step.
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_EQ(doc.currentLineSpacing(), (LayoutDoc::LineSpacingValue{"pt", 14}));
}

TEST(LayoutDocLineSpacing, BoxTargets) {
    LayoutDoc doc({page({text("t1"), text("t2")})}, 0);
    doc.beginLineSpacing({false, "", 0, 0, {}});
    EXPECT_FALSE(doc.currentLineSpacing());
    EXPECT_EQ(doc.lineSpacingParagraphCount(), 1);
    doc.beginLineSpacing({false, "", 0, 0, {"t1", "t2"}});
    // Boxes without a stored spacing report a multiple of 1, whereas an empty target reports
    // nothing.
    EXPECT_EQ(doc.currentLineSpacing(), (LayoutDoc::LineSpacingValue{"mult", 1}));
    doc.applyLineSpacing("mult", 1.5);
    doc.applyLineSpacing("pt", 14);
    doc.applyLineSpacing("other", 9);
    const Annotation t = *doc.annotation("t2");
    // For whole boxes a mode other than "mult" is stored as "pt", so "other" with 9 overwrites the
    // 14. The multiple of 1.5 survives beside it, ready for a switch back.
    EXPECT_EQ(t.lineSpacingMode, "pt");
    EXPECT_EQ(t.lineSpacingPt, 9);
    EXPECT_EQ(t.lineSpacing, 1.5);
    EXPECT_EQ(doc.undoStack().size(), 1u);
    ASSERT_TRUE(doc.undo());
    EXPECT_FALSE(doc.annotation("t2")->lineSpacingMode);
    // A new target records a new step.
    doc.beginLineSpacing({false, "", 0, 0, {"t1"}});
    doc.applyLineSpacing("mult", 2);
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_FALSE(doc.canRedo());
}

TEST(LayoutDocLineSpacing, RangesOutsideTheTextWriteNothing) {
    struct Case {
        int64_t start, end;
    };
    // The ranges are a negative start, a reversed pair and an end so large that padding the list
    // up to it would exhaust memory.
    for (const Case c : {Case{-1, 2}, Case{3, 1}, Case{0, int64_t(1) << 40}}) {
        LayoutDoc doc({page({text("t1")})}, 0);
        doc.beginLineSpacing({true, "t1", c.start, c.end, {}});
        // Read after beginLineSpacing, so the comparison measures applyLineSpacing alone.
        const int64_t rev = doc.revision();
        doc.applyLineSpacing("pt", 12);
        EXPECT_EQ(doc.revision(), rev) << c.start << "…" << c.end;
        EXPECT_FALSE(doc.canUndo());
        EXPECT_FALSE(doc.annotation("t1")->paraLineSpacing);
        EXPECT_EQ(doc.lineSpacingParagraphCount(), 1);
        EXPECT_FALSE(doc.currentLineSpacing());
    }
}

}  // namespace
