// The handle hit tests of selected layout objects, the frame helpers of the
// resize and rotate drags, and the right-click selection shortcuts.

#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/annot/LayoutHandleGeom.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

using layoutdoc_test::filledRect;
using layoutdoc_test::bezierNode;

// The tests put a few objects on a page and ask which handle of a named object lies under a design
// point, then check the geometry that drags and right clicks build on those answers. The fixture's
// open() installs the document and the zoom in the shell's globals, because the hit tests turn
// their screen tolerances into design units by dividing by gLayoutFit. Rotated objects are probed
// at the places where their handles are drawn, while the reported box stays the unrotated one. The
// later tests cover drag deltas, anchored resizing, selection by client point and the start values
// of a group rotation.
Annotation rotated(Annotation a, double degrees) {
    a.rotation = degrees;
    return a;
}

class LayoutHandleHitsTest : public shell_test::WithSoftwareBackend {
protected:
    // The document is both returned and made the current one, since some helpers take just an
    // object id and have to find the document through gLayoutDoc. With offsets of zero, client
    // coordinates are design coordinates times the zoom.
    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<PlotItem> items = {},
                                    float zoom = 1) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page(annots, items)}, 0);
        gLayoutDoc = doc;
        gLayoutFit = zoom;
        gLayoutOffX = 0;
        gLayoutOffY = 0;
        return doc;
    }
};

TEST_F(LayoutHandleHitsTest, ResizeToleranceIsFiveAndAHalfScreenPixelsEqualityIncluded) {
    struct Case {
        float zoom;
        double offset;  // from the "se" corner, on both axes
        bool hits;
    };
    // The tolerance is 5.5 divided by the zoom: 2.75 design units at zoom 2 and 11 at zoom 0.5.
    const Case cases[] = {
        {1, 5.5, true}, {1, 5.6, false}, {2, 2.75, true}, {2, 2.8, false}, {0.5, 11, true}, {0.5, 11.1, false},
    };
    for (const Case& c : cases) {
        auto doc = open({filledRect("r", 100, 100, 200, 100)}, {}, c.zoom);
        // The "se" corner is at (300, 200). The offset applies to both axes at once, so a hit at
        // 5.5 shows that each axis is measured on its own; the straight distance would be about
        // 7.8.
        const auto hit = resizeHandleHitWin("r", *doc, 300 + c.offset, 200 - c.offset);
        EXPECT_EQ(hit.has_value(), c.hits) << "zoom " << c.zoom << " offset " << c.offset;
        if (hit) {
            EXPECT_EQ(*hit, (ResizeHandleHitWin{"se", 100, 100, 200, 100}));
        }
    }
}

TEST_F(LayoutHandleHitsTest, AZoomOfZeroDividesByAThousandth) {
    auto doc = open({filledRect("r", 100, 100, 200, 100)}, {}, 0);
    // The zoom is kept from reaching zero in the division, so the tolerance stays finite: 5.5 /
    // 0.001 = 5500.
    EXPECT_DOUBLE_EQ(handleToleranceWin(5.5), 5500);
    // Every handle is within reach; the table's first one wins.
    EXPECT_EQ(resizeHandleHitWin("r", *doc, 250, 150)->handle, "nw");
}

TEST_F(LayoutHandleHitsTest, OnATinyBoxTheEarlierHandleOfTheTableWins) {
    auto doc = open({filledRect("r", 0, 0, 4, 4)});
    // Within reach of "nw" (0, 0), "n" (2, 0) and "w" (0, 2).
    EXPECT_EQ(resizeHandleHitWin("r", *doc, 1, 1)->handle, "nw");
    // "n", "ne" and "e" are in reach, "nw" is not.
    EXPECT_EQ(resizeHandleHitWin("r", *doc, 5.6, -1)->handle, "n");
    // Only "ne", "e" and "se" are in reach.
    EXPECT_EQ(resizeHandleHitWin("r", *doc, 9, 2)->handle, "ne");
    // The point lies straight above "n" (2, 0), yet "nw" is also in reach, 2 across and 5 up. The
    // order of the table decides, not the smaller distance.
    EXPECT_EQ(resizeHandleHitWin("r", *doc, 2, -5)->handle, "nw");
}

TEST_F(LayoutHandleHitsTest, KindsWithoutResizeHandlesAndMissingObjectsGiveNothing) {
    auto doc = open({layoutdoc_test::line("l", 0, 0, 100, 0), layoutdoc_test::label("t", 0, 0), filledRect("r", 0, 0, 10, 10)});
    // The line and the label start at the queried point, so a box there would have its "nw" handle
    // in reach; it is their kind that gives nothing. The rectangle "r" lies there too but is not
    // returned, because the test looks at the named object alone.
    EXPECT_FALSE(resizeHandleHitWin("l", *doc, 0, 0));
    EXPECT_FALSE(resizeHandleHitWin("t", *doc, 0, 0));
    EXPECT_FALSE(resizeHandleHitWin("missing", *doc, 0, 0));
    EXPECT_FALSE(resizeHandleHitWin("r", *doc, 50, 50));
}

// With y running down, a quarter turn maps an offset (dx, dy) from the centre to (−dy, dx). For
// "se" the offset (50, 25) becomes (−25, 50), which gives (25, 75). The result carries the
// unrotated box, because a resize calculates in the object's own frame.
TEST_F(LayoutHandleHitsTest, ARotatedBoxIsHitWhereItsHandlesAreDrawnAndReportsItsOwnBox) {
    auto doc = open({rotated(filledRect("r", 0, 0, 100, 50), 90)});
    // Turned a quarter clockwise about (50, 25): "e" (100, 25) is drawn at
    // (50, 75), "se" (100, 50) at (25, 75).
    EXPECT_EQ(resizeHandleHitWin("r", *doc, 50, 75), (ResizeHandleHitWin{"e", 0, 0, 100, 50}));
    EXPECT_EQ(resizeHandleHitWin("r", *doc, 25, 75)->handle, "se");
    // Where "e" would be unrotated there is nothing.
    EXPECT_FALSE(resizeHandleHitWin("r", *doc, 100, 25));
}

TEST_F(LayoutHandleHitsTest, PlotItemsResizeFromCornersAndReportEdgesAsFrameHandles) {
    PlotItem p = layoutdoc_test::item("p", 50, 60, 200, 150);
    // The handles sit on the frame drawn around the plot, not on the item's own box, so every
    // probe below uses the frame bounds.
    const SelectionExportGeometry::Bounds f = SelectionExportGeometry::plotFrameBounds(p);
    auto doc = open({}, {p});
    const double midX = f.L + (f.R - f.L) / 2;
    // The middle of an edge is refused as a resize handle but found by the two frame handle tests,
    // which lets a caller tell resizing a plot from moving one side of its frame.
    EXPECT_FALSE(resizeHandleHitWin("p", *doc, midX, f.T));
    const auto edge = plotItemHandleHitWin("p", *doc, midX, f.T);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->handle, "n");
    EXPECT_TRUE(edge->isEdge);
    EXPECT_EQ(plotItemEdgeHandleHitWin("p", *doc, midX, f.T), "n");

    // The press is at the corner of the frame, while the box in the answer is the item's stored
    // one.
    EXPECT_EQ(resizeHandleHitWin("p", *doc, f.R, f.B), (ResizeHandleHitWin{"se", 50, 60, 200, 150}));
    const auto corner = plotItemHandleHitWin("p", *doc, f.R, f.B);
    ASSERT_TRUE(corner);
    EXPECT_FALSE(corner->isEdge);
    // A frame handle reports both sizes, the frame's and the item's, as the two differ by the
    // padding.
    EXPECT_DOUBLE_EQ(corner->frameW, f.R - f.L);
    EXPECT_DOUBLE_EQ(corner->itemW, 200);
    EXPECT_FALSE(plotItemEdgeHandleHitWin("p", *doc, f.R, f.B));
}

TEST_F(LayoutHandleHitsTest, OnATinyPlotFrameAnEarlierEdgeSuppressesTheResize) {
    PlotItem p = layoutdoc_test::item("p", 0, 0, 1, 1);
    // Without padding the frame is so small that the reach of neighbouring handles overlaps, which
    // this test needs.
    p.framePad = FramePad{0, 0, 0, 0};
    const SelectionExportGeometry::Bounds f = SelectionExportGeometry::plotFrameBounds(p);
    auto doc = open({}, {p});
    // Both "n" and "ne" are in reach of a point right of the top edge's
    // middle; "nw" is not, and "n" comes first.
    const double x = f.L + std::max(f.R - f.L, 1.0) / 2 + 5;
    ASSERT_EQ(plotItemHandleHitWin("p", *doc, x, f.T)->handle, "n");
    // The corner in reach is no fallback. The first handle found is an edge, so the resize test
    // gives up instead of searching on to "ne".
    EXPECT_FALSE(resizeHandleHitWin("p", *doc, x, f.T));
}

TEST_F(LayoutHandleHitsTest, LineEndsAreHitWhereDrawnAndAMissingSecondEndSitsAtTheOrigin) {
    // This line has no x2 and y2; both count as zero, so its second end can be grabbed at the
    // origin.
    Annotation bare;
    bare.id = "b";
    bare.type = "line";
    bare.x = 40;
    bare.y = 30;
    auto doc = open({layoutdoc_test::line("l", 0, 0, 100, 20), bare,
                     rotated(layoutdoc_test::line("r", 0, 0, 100, 0), 90)});
    const auto p2 = lineEndpointHitWin("l", *doc, 104, 24);
    ASSERT_TRUE(p2);
    // The fixed point is the end that is not grabbed, here p1 at (0, 0). The line counts as
    // horizontal because it runs 100 across and 20 down. The stored ends and the rotation follow.
    EXPECT_EQ(*p2, (LineEndpointHitWin{"p2", 0, 0, true, 0, 0, 100, 20, 0}));
    EXPECT_EQ(lineEndpointHitWin("l", *doc, 1, 1)->which, "p1");
    EXPECT_FALSE(lineEndpointHitWin("l", *doc, 50, 10));

    EXPECT_EQ(lineEndpointHitWin("b", *doc, 0, 0)->which, "p2");

    // Turned a quarter about (50, 0): the ends are drawn at (50, −50) and
    // (50, 50), so the line shows vertical.
    const auto shown = lineEndpointHitWin("r", *doc, 50, 50);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->which, "p2");
    // The direction is judged from the ends as drawn. The stored line is level, but after the
    // quarter turn it runs straight down, and the fixed end is given as drawn as well.
    EXPECT_FALSE(shown->horizontal);
    EXPECT_NEAR(shown->fixedX, 50, 1e-9);
    EXPECT_NEAR(shown->fixedY, -50, 1e-9);
    EXPECT_DOUBLE_EQ(shown->rotation, 90);
    EXPECT_FALSE(lineEndpointHitWin("r", *doc, 100, 0));
    EXPECT_FALSE(lineEndpointHitWin("missing", *doc, 0, 0));
}

TEST_F(LayoutHandleHitsTest, TextWidthHandlesTellLeftFromRightInTheTextsOwnFrame) {
    const Annotation plain = layoutdoc_test::label("t", 100, 100, 20);
    const Annotation turned = rotated(layoutdoc_test::label("u", 300, 100, 20), 90);
    auto doc = open({plain, turned});
    const auto box = LayoutRender::unrotatedFrame(plain);
    ASSERT_TRUE(box);
    // The answer is 0 for a left corner and 1 for a right one, whether top or bottom. The middle
    // of an edge has no width handle.
    EXPECT_EQ(textWidthHandleHitWin("t", *doc, box->minX, box->minY), 0);
    EXPECT_EQ(textWidthHandleHitWin("t", *doc, box->maxX, box->maxY), 1);
    EXPECT_EQ(textWidthHandleHitWin("t", *doc, box->minX, box->maxY), 0);
    EXPECT_FALSE(textWidthHandleHitWin("t", *doc, (box->minX + box->maxX) / 2, box->minY));

    // The right corners of the turned text, drawn a quarter turn on.
    const auto ub = LayoutRender::unrotatedFrame(turned);
    ASSERT_TRUE(ub);
    const CGPoint c{ub->centerX, ub->centerY};
    // The corners are taken from the unrotated frame and turned about its centre. "Right"
    // therefore means the side where the text's own lines end, wherever that shows on the page.
    const CGPoint topRight = LayoutHandleGeom::rotatePoint({ub->maxX, ub->minY}, c, 90);
    const CGPoint topLeft = LayoutHandleGeom::rotatePoint({ub->minX, ub->minY}, c, 90);
    EXPECT_EQ(textWidthHandleHitWin("u", *doc, topRight.x, topRight.y), 1);
    EXPECT_EQ(textWidthHandleHitWin("u", *doc, topLeft.x, topLeft.y), 0);
    EXPECT_FALSE(textWidthHandleHitWin("missing", *doc, 0, 0));
}

TEST_F(LayoutHandleHitsTest, TheRotateHandleSitsThirtyTwoScreenPixelsOutAtAnyZoom) {
    for (const float zoom : {1.0f, 2.0f}) {
        const Annotation r = filledRect("r", 100, 100, 100, 50);
        auto doc = open({r}, {}, zoom);
        // The handle's distance is given in design units, so it shrinks with the zoom: 32 at zoom
        // 1 and 16 at zoom 2. The reach of 5 screen pixels scales the same way, to 2.5 at zoom 2,
        // and holds on both axes at once.
        const auto h = LayoutHandleGeom::rotationHandle(r, 32.0 / zoom);
        ASSERT_TRUE(h);
        const double tol = 5.0 / zoom;
        EXPECT_TRUE(rotationHandleHitWin("r", *doc, h->handle.x + tol, h->handle.y - tol)) << zoom;
        EXPECT_FALSE(rotationHandleHitWin("r", *doc, h->handle.x + tol * 1.05, h->handle.y)) << zoom;
    }
}

TEST_F(LayoutHandleHitsTest, NodeAndControlHitsOfAPathInNodeEditing) {
    Annotation path;
    path.id = "b";
    path.type = "bezier";
    path.nodes = std::vector<BezierNode>{bezierNode(0, 0), bezierNode(100, 0), bezierNode(100, 100)};
    auto doc = open({path, layoutdoc_test::polygon("g", {{0, 0}, {50, 0}, {50, 50}})});
    // A node is in reach within about 7 units per axis at zoom 1: 6.5 and 7 off node 1 still hit,
    // 7.5 does not. The answer is the index of the node.
    EXPECT_EQ(bezierNodeHitWin("b", *doc, 106.5, 7), 1);
    EXPECT_FALSE(bezierNodeHitWin("b", *doc, 107.5, 0));
    EXPECT_EQ(polygonVertexHitWin("g", *doc, 47, 53), 2);
    // This point lies on the middle of the closing edge, and an edge without a vertex nearby is no
    // hit.
    EXPECT_FALSE(polygonVertexHitWin("g", *doc, 25, 25));

    // A drawn handle is not hit while no node is selected.
    const HandleListWin one = [](const std::string&, LayoutDoc&) {
        return std::vector<nodeHandle>{{"next", 30, 30, 0, 0}};
    };
    EXPECT_FALSE(handleListHitWin("b", *doc, 30, 30, one));
    doc->bezierPointEditIndex = 2;
    // The hit carries the index of the selected node together with the handle's name, so a drag
    // knows which node the handle belongs to. An offset of 6 on both axes hits, 6.5 does not.
    EXPECT_EQ(handleListHitWin("b", *doc, 36, 24, one), (NodeHandleHitWin{2, "next"}));
    EXPECT_FALSE(handleListHitWin("b", *doc, 36.5, 30, one));
}

TEST_F(LayoutHandleHitsTest, DragsOfARotatedBoxWorkInItsOwnFrame) {
    auto doc = open({rotated(filledRect("r", 0, 0, 100, 50), 90), filledRect("s", 0, 0, 100, 50)});
    // A drag to the right is, in a quarter-turned box, a drag upwards.
    const CGVector d = dragDeltaInObjectFrameWin("r", true, 10, 0);
    EXPECT_NEAR(d.dx, 0, 1e-9);
    EXPECT_NEAR(d.dy, -10, 1e-9);
    // An unrotated object gets its delta back unchanged, and so does the rotated one when the flag
    // is false.
    EXPECT_EQ(dragDeltaInObjectFrameWin("s", true, 10, 0), CGVector(10, 0));
    EXPECT_EQ(dragDeltaInObjectFrameWin("r", false, 10, 0), CGVector(10, 0));

    // Growing it from "se" keeps its "nw" corner where it is drawn.
    const CGRect start{0, 0, 100, 50}, grown{0, 0, 140, 50};
    // Growing moves the centre, and the turn about the new centre would shift every drawn corner.
    // "nw" is drawn at (75, −25) at first; with the origin left at (0, 0) and a width of 140 it
    // would be drawn at (95, −45). Moving the origin to (−20, 20) puts it back.
    const CGRect placed = anchoredRotatedResizeWin("r", true, "se", start, grown);
    const CGPoint before = LayoutHandleGeom::rotatePoint({0, 0}, {50, 25}, 90);
    const CGPoint after = LayoutHandleGeom::rotatePoint(
        placed.origin, {placed.origin.x + 70, placed.origin.y + 25}, 90);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    EXPECT_EQ(anchoredRotatedResizeWin("s", true, "se", start, grown), grown);

    // The inverse of drawing: the offset (0, 50) from the centre turns back to (50, 0), which is
    // the "e" handle at (100, 25).
    const CGPoint local = unrotateAgainstAnnotationWin(*doc->annotation("r"), 50, 75);
    EXPECT_NEAR(local.x, 100, 1e-4);
    EXPECT_NEAR(local.y, 25, 1e-4);
    EXPECT_EQ(unrotateAgainstAnnotationWin(*doc->annotation("s"), 50, 75), CGPoint(50, 75));
}

TEST_F(LayoutHandleHitsTest, RightClickSelectsTheObjectUnlessItIsSelectedAlready) {
    auto doc = open({filledRect("a", 0, 0, 50, 50), filledRect("b", 100, 0, 50, 50), filledRect("c", 200, 0, 50, 50)}, {}, 2);
    gLayoutOffX = 10;
    gLayoutOffY = 10;
    doc->setSelection({"a", "b"}, false);
    // Client (230, 60) is design (110, 25), inside "b".
    EXPECT_EQ(selectObjectAtClientPointWin(230, 60), "b");
    // The object was part of the selection already, so the other selected object stays selected
    // too. A click on "c", which was not selected, replaces the whole selection.
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(selectObjectAtClientPointWin(460, 60), "c");
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"c"}));
    // This is design (0, 195), where no object lies. The result is empty and the selection stays
    // as it was.
    EXPECT_FALSE(selectObjectAtClientPointWin(10, 400));
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"c"}));

    clearLayoutSelectionWin();
    EXPECT_TRUE(doc->selectedIds().empty());
    // The same client point found "b" before; with a zoom of zero it finds nothing.
    gLayoutFit = 0;
    EXPECT_FALSE(selectObjectAtClientPointWin(230, 60));
}

TEST_F(LayoutHandleHitsTest, AGroupRotationStartsFromTheFirstSelectedRotation) {
    auto doc = open({layoutdoc_test::withGroup(rotated(filledRect("a", 0, 0, 50, 50), 30), "G"),
                     layoutdoc_test::withGroup(filledRect("b", 100, 0, 50, 50), "G")});
    doc->setSelection({"a", "b"}, false);
    const auto g = groupRotateHandlePointWin(*doc);
    ASSERT_TRUE(g);
    // The centre, the handle's distance from it and the start angle go into globals, and the
    // centre is also stored in the document. The start angle is that of "a", the first selected
    // object; "b" has none.
    beginGroupRotateWin(*doc);
    EXPECT_FLOAT_EQ(gGroupRotateCenterX, g->center.x);
    EXPECT_FLOAT_EQ(gGroupRotateCenterY, g->center.y);
    EXPECT_FLOAT_EQ(gGroupRotateDist, std::hypot(g->handle.x - g->center.x, g->handle.y - g->center.y));
    EXPECT_DOUBLE_EQ(gGroupRotateBaseRotation, 30);
    EXPECT_DOUBLE_EQ(gGroupRotateDeg, 30);
    EXPECT_TRUE(doc->groupRotateCenter);

    // A single object shows no group handle: nothing starts.
    auto single = open({filledRect("s", 0, 0, 50, 50)});
    single->setSelection({"s"}, false);
    // The 7 is a marker: if it is still there after the call, the call returned before writing any
    // start value.
    gGroupRotateDeg = 7;
    beginGroupRotateWin(*single);
    EXPECT_DOUBLE_EQ(gGroupRotateDeg, 7);
    EXPECT_FALSE(single->groupRotateCenter);
}

}  // namespace
