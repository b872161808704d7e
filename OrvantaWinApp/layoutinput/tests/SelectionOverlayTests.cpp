/*
 * Checks what the selection overlay draws by reading its triangle list back as shapes. Many tests
 * open a page with a selection, call selOverlayGeometryWin and pick handles, frames and rings out
 * of the vertices by colour and drawing order; others call rebuildSelOverlay and look at whether
 * gSelTile holds a tile. A few call the append functions, the hit test or the length conversion
 * directly. Zoom, document, drag, crop and text editing states are globals, so a test sets them
 * before it asks for geometry, and the fixture puts the zoom back to 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/layoutinput/PathNodeLists.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/annot/HandleFracs.h"
#include "VeziDova/annot/LayoutHandleGeom.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/annot/ParametricShapeHandles.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

using layoutdoc_test::item;
using layoutdoc_test::label;
using layoutdoc_test::line;
using layoutdoc_test::rect;
using layoutdoc_test::withGroup;

// The tests tell the parts of the overlay apart by these colours. Blue outlines the selection
// handles, orange the crop handles and amber the corner nodes; grey is the rotate ring, and kDash
// the lines that lead to control points.
const Float4 kWhite{1, 1, 1, 1};
const Float4 kBlue{0, 0.478f, 1, 1};
const Float4 kGrey{0.6f, 0.6f, 0.6f, 1};
const Float4 kYellow{1, 0.85f, 0.3f, 1};
const Float4 kAdjustOutline{0.45f, 0.35f, 0.05f, 1};
const Float4 kOrange{1, 0.584f, 0, 1};
const Float4 kDim{0, 0, 0, 0.16f};
const Float4 kGreen{0.133f, 0.773f, 0.369f, 0.55f};
const Float4 kCream{1, 0.968f, 0.909f, 1};
const Float4 kAmber{0.941f, 0.627f, 0, 1};
const Float4 kMint{0.918f, 1, 0.957f, 1};
const Float4 kDash{0.188f, 0.69f, 0.78f, 0.9f};

// Compares packed values, the form in which a vertex holds its colour, so two colours that pack
// alike count as equal.
bool isColor(const GeomVertexGPU& v, Float4 c) { return v.packedColor == GeomVertexGPU::packColor(c); }

// A filled axis-aligned rectangle found in a vertex list, with the colour
// and line width of the outline drawn right after it (a handle square).
struct FoundRect {
    float x, y, w, h;
    // Both stay 0 when the rectangle is the last thing in the list and no outline follows.
    uint32_t outlineColor = 0;
    float outlineWidth = 0;
    float cx() const { return x + w / 2; }
    float cy() const { return y + h / 2; }
};

// Every two-triangle rectangle of the fill colour, in drawing order.
std::vector<FoundRect> filledRects(const std::vector<GeomVertexGPU>& v, Float4 fill) {
    std::vector<FoundRect> out;
    size_t i = 0;
    while (i + 6 <= v.size()) {
        // A rectangle is two triangles, a, b, c and a, c, f, with a at the top left, b top right,
        // c bottom right and f bottom left. Its four corners thus sit at offsets 0, 1, 2 and 5.
        const Float2 a = v[i].position, b = v[i + 1].position, c = v[i + 2].position, f = v[i + 5].position;
        bool same = true;
        for (size_t k = 0; k < 6; ++k) same = same && isColor(v[i + k], fill);
        // Offsets 3 and 4 must repeat a and c exactly, and the sides must run along the axes with
        // y growing downwards. A turned or empty quad fails.
        const bool shape = v[i + 3].position == a && v[i + 4].position == c && b.y == a.y && b.x == c.x &&
                           f.x == a.x && f.y == c.y && b.x > a.x && c.y > a.y;
        if (!same || !shape) {
            // Moves on by one triangle, not by a whole rectangle, so that a single triangle such
            // as an arrow head does not put the search out of step for later rectangles.
            i += 3;
            continue;
        }
        FoundRect r{a.x, a.y, b.x - a.x, c.y - a.y};
        if (i + 6 < v.size()) {
            r.outlineColor = v[i + 6].packedColor;
            // The outline's top edge is centred on the side of the rectangle, and its first vertex
            // lies half a line width below it, so an offset of 0.75 means a width of 1.5.
            r.outlineWidth = 2 * (v[i + 6].position.y - a.y);
        }
        out.push_back(r);
        i += 6;
    }
    return out;
}

size_t countColor(const std::vector<GeomVertexGPU>& v, Float4 c) {
    size_t n = 0;
    for (const GeomVertexGPU& g : v) n += isColor(g, c);
    return n;
}

// The centre of the one rotate handle in the list: its grey ring is
// symmetric about it.
std::optional<Float2> rotateHandleCentre(const std::vector<GeomVertexGPU>& v) {
    double sx = 0, sy = 0;
    size_t n = 0;
    for (const GeomVertexGPU& g : v)
        if (isColor(g, kGrey)) sx += g.position.x, sy += g.position.y, ++n;
    // One ring has 120 vertices. No ring gives 0 and two give 240, so a centre returned from here
    // also proves that exactly one handle was drawn.
    if (n != 120) return std::nullopt;
    return Float2{static_cast<float>(sx / n), static_cast<float>(sy / n)};
}

// Positive angles turn clockwise on a page whose y points down: (100, 100) turned about (150, 100)
// by 90° becomes (150, 50).
CGPoint turned(CGPoint p, CGPoint c, double degrees) { return LayoutHandleGeom::rotatePoint(p, c, degrees); }

class SelectionOverlayTest : public shell_test::WithA4Sheet {
protected:
    void SetUp() override {
        WithA4Sheet::SetUp();
        // At zoom 1 a design pixel is a screen pixel, so expected sizes can be written as they
        // are. Some tests change this global, hence the reset before each one.
        gLayoutFit = 1.0f;
    }
};

TEST_F(SelectionOverlayTest, ARectangleShowsEightHandlesOnItsBoxAndTheModelsRotateHandle) {
    const Annotation r = rect("r", 100, 50, 80, 40);
    shell_test::openPage({r}, {"r"});
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();

    const std::vector<FoundRect> squares = filledRects(v, kWhite);
    // filledRects keeps the drawing order, so square i can be compared with entry i of the handle
    // table. The count is asserted first because the loop indexes up to 7.
    ASSERT_EQ(squares.size(), 8u);
    const CGRect box(100, 50, 80, 40);
    for (size_t i = 0; i < 8; ++i) {
        const CGPoint p = HandleFracs::position(HandleFracs::all[i], box);
        EXPECT_NEAR(squares[i].cx(), p.x, 1e-4) << HandleFracs::all[i].name;
        EXPECT_NEAR(squares[i].cy(), p.y, 1e-4) << HandleFracs::all[i].name;
        EXPECT_FLOAT_EQ(squares[i].w, 7.0f);
        EXPECT_EQ(squares[i].outlineColor, GeomVertexGPU::packColor(kBlue));
    }
    const auto handle = LayoutHandleGeom::rotationHandle(r, 32);
    ASSERT_TRUE(handle);
    const std::optional<Float2> centre = rotateHandleCentre(v);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, handle->handle.x, 1e-3);
    EXPECT_NEAR(centre->y, handle->handle.y, 1e-3);
    // Yellow marks the adjust handles of parametric shapes, which a plain rectangle lacks.
    EXPECT_EQ(countColor(v, kYellow), 0u);
}

TEST_F(SelectionOverlayTest, ATextBoxShowsOnlyItsFourCornerHandles) {
    const Annotation t = label("t", 200, 300);
    shell_test::openPage({t}, {"t"});
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();

    const auto box = LayoutRender::anchorPoint(t);
    ASSERT_TRUE(box);
    // Clockwise from the top left, the order in which the squares are expected in the list.
    const std::vector<Float2> corners = {
        {box->minX, box->minY}, {box->maxX, box->minY}, {box->maxX, box->maxY}, {box->minX, box->maxY}};
    const std::vector<FoundRect> squares = filledRects(v, kWhite);
    ASSERT_EQ(squares.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(squares[i].cx(), corners[i].x, 1e-4) << i;
        EXPECT_NEAR(squares[i].cy(), corners[i].y, 1e-4) << i;
    }
    EXPECT_TRUE(rotateHandleCentre(v));
}

TEST_F(SelectionOverlayTest, HandleSizesFollowTheZoom) {
    struct Case {
        float zoom;
        float side;     // of a handle square, design pixels
        float outline;  // of its outline
        float frame;    // line width of the frame
    };
    // The lengths are constant on screen, so each is divided by the zoom. The handle side is 7 at
    // zoom 1, 7 / 2 = 3.5 at zoom 2 and 7 / 0.5 = 14 at zoom 0.5.
    const Case cases[] = {{1, 7, 1.5f, 1.25f}, {2, 3.5f, 0.75f, 0.625f}, {0.5f, 14, 3, 2.5f}};
    for (const Case& c : cases) {
        gLayoutFit = c.zoom;
        shell_test::openPage({rect("r", 100, 50, 80, 40)}, {"r"});
        const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();
        const std::vector<FoundRect> squares = filledRects(v, kWhite);
        ASSERT_EQ(squares.size(), 8u) << c.zoom;
        for (const FoundRect& s : squares) {
            EXPECT_FLOAT_EQ(s.w, c.side) << c.zoom;
            EXPECT_FLOAT_EQ(s.h, c.side) << c.zoom;
            EXPECT_NEAR(s.outlineWidth, c.outline, 1e-5) << c.zoom;
        }
        // The frame comes first; its top edge runs along y = 50.
        EXPECT_NEAR(v[0].position.y - 50, c.frame / 2, 1e-5) << c.zoom;
    }
}

TEST_F(SelectionOverlayTest, ARotatedRectangleGetsATurnedOutlineAndTurnedHandles) {
    Annotation r = rect("r", 100, 100, 80, 40);
    r.rotation = 30;
    shell_test::openPage({r}, {"r"});
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();

    // The middle of the unrotated box: 100 + 80 / 2 and 100 + 40 / 2. Both the corners and the
    // handles turn about it.
    const CGPoint centre{140, 120};
    const CGPoint corners[] = {{100, 100}, {180, 100}, {180, 140}, {100, 140}};
    // The outline's edge k runs from corner k: its quad's first and sixth
    // vertices lie either side of that corner.
    for (size_t k = 0; k < 4; ++k) {
        // For k = 0 the corner lies at (-40, -20) from the centre. Turned by 30° that is (-24.64,
        // -37.32), so the outline starts at about (115.36, 82.68).
        const CGPoint p = turned(corners[k], centre, 30);
        EXPECT_NEAR((v[6 * k].position.x + v[6 * k + 5].position.x) / 2, p.x, 1e-3) << k;
        EXPECT_NEAR((v[6 * k].position.y + v[6 * k + 5].position.y) / 2, p.y, 1e-3) << k;
    }
    // filledRects accepts axis-aligned quads alone, so finding eight shows that the handles move
    // with the rotation but are not turned themselves.
    const std::vector<FoundRect> squares = filledRects(v, kWhite);
    ASSERT_EQ(squares.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const CGPoint p = turned(HandleFracs::position(HandleFracs::all[i], CGRect(100, 100, 80, 40)), centre, 30);
        EXPECT_NEAR(squares[i].cx(), p.x, 1e-3) << HandleFracs::all[i].name;
        EXPECT_NEAR(squares[i].cy(), p.y, 1e-3) << HandleFracs::all[i].name;
    }
    const auto handle = LayoutHandleGeom::rotationHandle(r, 32);
    const std::optional<Float2> ring = rotateHandleCentre(v);
    ASSERT_TRUE(handle && ring);
    EXPECT_NEAR(ring->x, handle->handle.x, 1e-3);
    EXPECT_NEAR(ring->y, handle->handle.y, 1e-3);
}

TEST_F(SelectionOverlayTest, ARotatedLineShowsItsTwoTurnedEndsAndNothingElse) {
    Annotation l = line("l", 100, 100, 200, 100);
    l.rotation = 90;
    shell_test::openPage({l}, {"l"});
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();
    const std::vector<FoundRect> squares = filledRects(v, kWhite);
    ASSERT_EQ(squares.size(), 2u);
    // The line turns about its middle (150, 100), so its ends (100, 100) and (200, 100) land on
    // (150, 50) and (150, 150), still in that order.
    EXPECT_NEAR(squares[0].cx(), 150, 1e-3);
    EXPECT_NEAR(squares[0].cy(), 50, 1e-3);
    EXPECT_NEAR(squares[1].cx(), 150, 1e-3);
    EXPECT_NEAR(squares[1].cy(), 150, 1e-3);
    // A handle is 6 fill vertices plus an outline of four edges at 6 each, 30 together. The exact
    // total of 60 leaves no room for other marks.
    EXPECT_EQ(v.size(), 2u * 30);  // two squares, no frame, no rotate handle
}

TEST_F(SelectionOverlayTest, APlotItemIsFramedOnItsPlotFrameWithoutRotateHandle) {
    Layout page = layoutdoc_test::page({}, {item("L1", 100, 100, 300, 260)});
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
    gLayoutDoc.get()->setSelection({"L1"}, false);
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();

    // The expected frame comes from plotFrameBounds and not from the item's own x, y, w and h,
    // because the handles belong on the plot's frame.
    const SelectionExportGeometry::Bounds b = SelectionExportGeometry::plotFrameBounds(page.itemsList()[0]);
    const CGRect frame(b.L, b.T, b.R - b.L, b.B - b.T);
    const std::vector<FoundRect> squares = filledRects(v, kWhite);
    ASSERT_EQ(squares.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const CGPoint p = HandleFracs::position(HandleFracs::all[i], frame);
        EXPECT_NEAR(squares[i].cx(), p.x, 1e-3) << HandleFracs::all[i].name;
        EXPECT_NEAR(squares[i].cy(), p.y, 1e-3) << HandleFracs::all[i].name;
    }
    EXPECT_FALSE(rotateHandleCentre(v));
    // The empty result above could also mean several rings; a count of zero grey vertices rules
    // that out.
    EXPECT_EQ(countColor(v, kGrey), 0u);
}

TEST_F(SelectionOverlayTest, AParametricShapeShowsItsAdjustHandlesWhereTheModelPutsThem) {
    shell_test::openPage({}, {});
    LayoutDoc& doc = *gLayoutDoc.get();
    const std::string id = doc.addBlockArrow(100, 100, 200, 120, 0.5, 0.4, "#000000", 1, std::nullopt);
    doc.setRotation(id, 20);
    doc.setSelection({id}, false);
    // Copied after the rotation is set, so the handle positions computed from it include the 20°.
    const Annotation a = *doc.annotation(id);

    const std::vector<ParametricShapeEdit::PlacedHandle> model = ParametricShapeEdit::handles(a);
    ASSERT_FALSE(model.empty());
    const std::vector<ShapeAdjustHandleWin> handles = shapeAdjustHandlesWin(a);
    ASSERT_EQ(handles.size(), model.size());
    const std::vector<FoundRect> yellow = filledRects(selOverlayGeometryWin(), kYellow);
    ASSERT_EQ(yellow.size(), model.size());
    // The model, the handle list and the drawn squares must agree entry by entry, in order as well
    // as in place; otherwise a handle would be drawn under another one's id.
    for (size_t i = 0; i < model.size(); ++i) {
        EXPECT_EQ(handles[i].id, model[i].id);
        EXPECT_FLOAT_EQ(handles[i].x, static_cast<float>(model[i].position.x));
        EXPECT_FLOAT_EQ(handles[i].y, static_cast<float>(model[i].position.y));
        EXPECT_NEAR(yellow[i].cx(), handles[i].x, 1e-4) << handles[i].id;
        EXPECT_NEAR(yellow[i].cy(), handles[i].y, 1e-4) << handles[i].id;
        EXPECT_EQ(yellow[i].outlineColor, GeomVertexGPU::packColor(kAdjustOutline));
    }
    EXPECT_TRUE(shapeAdjustHandlesWin(rect("plain")).empty());
}

TEST_F(SelectionOverlayTest, AWholeGroupShowsOneFrameOutsideItsMembersAndNoMemberFrames) {
    shell_test::openPage({withGroup(rect("a", 100, 100, 50, 50), "G1"), withGroup(rect("b", 200, 140, 50, 50), "G1")},
                         {"a", "b"});
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();

    const auto b = gLayoutDoc.get()->groupBounds("G1");
    ASSERT_TRUE(b);
    // The frame lies 6 outside the group's bounds on each side, so the origin moves by -6 and the
    // width and height grow by 12.
    const CGRect frame(b->minX - 6, b->minY - 6, b->maxX - b->minX + 12, b->maxY - b->minY + 12);
    const std::vector<FoundRect> squares = filledRects(v, kWhite);
    // Two separately framed members would add 16 more squares, so eight shows that the group's
    // frame stands alone.
    ASSERT_EQ(squares.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const CGPoint p = HandleFracs::position(HandleFracs::all[i], frame);
        EXPECT_NEAR(squares[i].cx(), p.x, 1e-3) << HandleFracs::all[i].name;
        EXPECT_NEAR(squares[i].cy(), p.y, 1e-3) << HandleFracs::all[i].name;
    }
    EXPECT_NEAR(v[0].position.x, frame.origin.x, 1e-3);  // the frame's top edge starts at its corner
    // Must name the same corner as the drawn frame. The comparison below is exact, without a
    // tolerance.
    const auto origin = groupFrameOriginWin("G1");
    ASSERT_TRUE(origin);
    EXPECT_EQ(*origin, frame.origin);
}

TEST_F(SelectionOverlayTest, AWholeGroupHasOneRotateHandleAboveItAndItsMembersNone) {
    Annotation a = withGroup(rect("a", 100, 100, 50, 50), "G1");
    a.rotation = -90;
    shell_test::openPage({a, withGroup(rect("b", 200, 140, 50, 50), "G1")}, {"a", "b"});
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();

    const auto b = gLayoutDoc.get()->selectionFrameBounds();
    ASSERT_TRUE(b);
    const double cx = (b->minX + b->maxX) / 2, cy = (b->minY + b->maxY) / 2;
    // Half the diagonal reaches the corners of the bounds, so a handle 32 beyond it clears them at
    // any angle. Bounds of 150 × 90, for example, give 87.46 + 32 = 119.46.
    const double d = std::hypot(b->maxX - b->minX, b->maxY - b->minY) / 2 + 32;
    const std::optional<Float2> ring = rotateHandleCentre(v);  // exactly one ring
    ASSERT_TRUE(ring);
    EXPECT_NEAR(ring->x, cx, 1e-3);
    EXPECT_NEAR(ring->y, cy - d, 1e-3);  // the first member's -90° points up
    EXPECT_EQ(filledRects(v, kWhite).size(), 8u);

    // While the group is turned the handle stays on the drag's circle.
    gGroupRotateActive = true;
    // At 0° the handle sits straight to the right of the centre, at 300 + 50 = 350 with y
    // unchanged. These numbers do not follow from the group's bounds, so the expected position can
    // only come from the drag state.
    gGroupRotateCenterX = 300.0f;
    gGroupRotateCenterY = 400.0f;
    gGroupRotateDist = 50.0f;
    gGroupRotateDeg = 0.0;
    const std::optional<Float2> dragged = rotateHandleCentre(selOverlayGeometryWin());
    ASSERT_TRUE(dragged);
    EXPECT_NEAR(dragged->x, 350, 1e-3);
    EXPECT_NEAR(dragged->y, 400, 1e-3);
}

TEST_F(SelectionOverlayTest, AWholeGroupHoldingAPlotItemShowsNoRotateHandle) {
    PlotItem p = item("L1", 300, 100, 300, 260);
    p.groupId = "G1";
    Layout page = layoutdoc_test::page({withGroup(rect("a", 100, 100, 50, 50), "G1")}, {p});
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
    gLayoutDoc.get()->setSelection({"a", "L1"}, false);
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();
    EXPECT_EQ(filledRects(v, kWhite).size(), 8u);  // the group frame alone
    // A plot item on its own has no rotate handle either, and one among the members takes the
    // handle away from the whole group.
    EXPECT_EQ(countColor(v, kGrey), 0u);
}

TEST_F(SelectionOverlayTest, TwoLooseObjectsKeepARotateHandleEach) {
    shell_test::openPage({rect("a", 100, 100, 50, 50), rect("b", 300, 100, 50, 50)}, {"a", "b"});
    // rotateHandleCentre returns nothing when there are two rings, so the grey vertices are
    // counted instead.
    EXPECT_EQ(countColor(selOverlayGeometryWin(), kGrey), 2u * 120);
}

TEST_F(SelectionOverlayTest, APartlySelectedGroupIsFramedBesideItsSelectedMember) {
    shell_test::openPage({withGroup(rect("a", 100, 100, 50, 50), "G1"), withGroup(rect("b", 200, 100, 50, 50), "G1"),
                          withGroup(rect("c", 300, 100, 50, 50), "G1"), rect("d", 100, 400, 60, 30)},
                         {"a", "d"});
    const std::vector<FoundRect> squares = filledRects(selOverlayGeometryWin(), kWhite);
    ASSERT_EQ(squares.size(), 24u);  // the group frame, then a, then d

    // The frame follows the bounds of the whole group, even though b and c are not selected.
    const auto b = gLayoutDoc.get()->groupBounds("G1");
    ASSERT_TRUE(b);
    // With eight handles to a frame, the group has indices 0 to 7, a has 8 to 15 and d has 16 to
    // 23. The first of each eight is the "nw" handle, hence the left edge of a at index 8 and the
    // top edge of d at index 16.
    EXPECT_NEAR(squares[0].cx(), b->minX - 6, 1e-3);
    EXPECT_NEAR(squares[4].cx(), b->maxX + 6, 1e-3);  // "se"
    EXPECT_NEAR(squares[8].cx(), 100, 1e-3);
    EXPECT_NEAR(squares[16].cy(), 400, 1e-3);
}

TEST_F(SelectionOverlayTest, AClickOnASelectedTextHidesItsHandlesUntilTheMouseMoves) {
    shell_test::openPage({label("t", 200, 300)}, {"t"});
    gTextEditClickCandidateId = std::string("t");
    gDragMoved = false;
    // The handles are hidden while the pressed text is the candidate and the pointer has not
    // moved. Setting gDragMoved below brings them back although the candidate id is still set.
    EXPECT_TRUE(selOverlayGeometryWin().empty());
    // The geometry and the stored tile are separate results: empty geometry has to leave gSelTile
    // empty as well.
    rebuildSelOverlay();
    EXPECT_FALSE(gSelTile->has_value());

    gDragMoved = true;
    EXPECT_EQ(filledRects(selOverlayGeometryWin(), kWhite).size(), 4u);
    rebuildSelOverlay();
    EXPECT_TRUE(gSelTile->has_value());
}

TEST_F(SelectionOverlayTest, TheTextBeingEditedAloneHasNoOverlayButWithAnotherObjectBothAreMarked) {
    // Starting with r selected leaves a real tile behind, so the next check shows that it was
    // removed and not that none was ever built.
    shell_test::openPage({label("t", 200, 300), rect("r", 100, 50, 80, 40)}, {"r"});
    rebuildSelOverlay();
    ASSERT_TRUE(gSelTile->has_value());  // an old tile that must go

    gTextEditingAnnotId = std::string("t");
    gLayoutDoc.get()->setSelection({"t"}, false);
    rebuildSelOverlay();
    EXPECT_FALSE(gSelTile->has_value());

    gLayoutDoc.get()->setSelection({"t", "r"}, false);
    // Four corners for the text plus eight handles for the rectangle: the edited text is marked
    // again once it is not the sole selection.
    EXPECT_EQ(filledRects(selOverlayGeometryWin(), kWhite).size(), 4u + 8u);
}

TEST_F(SelectionOverlayTest, AVeryLargeLooseSelectionShowsOneGreenFrameAndNoHandles) {
    std::vector<Annotation> annots;
    std::vector<std::string> ids;
    for (int i = 0; i < 250; ++i) {
        annots.push_back(rect("r" + std::to_string(i), 10 + 3 * i, 20, 10, 10));
        ids.push_back("r" + std::to_string(i));
    }
    shell_test::openPage(annots, ids);
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();
    // One frame is four edges of 6 vertices. As the total and the green count are both 24, nothing
    // else is drawn.
    EXPECT_EQ(v.size(), 24u);
    EXPECT_EQ(countColor(v, kGreen), 24u);
    EXPECT_TRUE(filledRects(v, kWhite).empty());
}

TEST_F(SelectionOverlayTest, ANarrowSnapFrameSpansTwelveScreenPixelsAboutItsCentre) {
    struct Case {
        float zoom;
        // Left edge and width of the expected frame: 12 / zoom wide, centred on the items. At zoom
        // 1 it starts at 101.5 - 6 = 95.5, and at zoom 2 it is 6 wide and starts at 98.5.
        float x, w;
    };
    // 201 plot items 3 wide at x = 100: bounds 100 … 103, centre 101.5.
    const Case cases[] = {{1, 95.5f, 12}, {2, 98.5f, 6}, {0.25f, 101.5f - 24, 48}};
    std::vector<PlotItem> items;
    std::vector<std::string> ids;
    for (int i = 0; i < 201; ++i) {
        items.push_back(item("L" + std::to_string(i), 100, 10 * i, 3, 3));
        ids.push_back("L" + std::to_string(i));
    }
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page({}, items)}, 0);
    gLayoutDoc.get()->setSelection(ids, false);
    for (const Case& c : cases) {
        // The document is built once, before the loop, so a change of zoom alone must show in the
        // next geometry.
        gLayoutFit = c.zoom;
        const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();
        ASSERT_EQ(v.size(), 24u) << c.zoom;
        // The top edge from the frame's left to its right, half the 1-pixel
        // line below it; the height is left as it is.
        EXPECT_FLOAT_EQ(v[0].position.x, c.x) << c.zoom;
        EXPECT_FLOAT_EQ(v[1].position.x, c.x + c.w) << c.zoom;
        // The first item starts at y = 0, so half the line width is the whole offset: 0.5 at zoom
        // 1, 0.25 at zoom 2 and 2 at zoom 0.25.
        EXPECT_FLOAT_EQ(v[0].position.y, 0.5f / c.zoom) << c.zoom;
    }
}

TEST_F(SelectionOverlayTest, CropModeDimsTheCutMarginsAndDrawsOnlyTheCropMarks) {
    Annotation img;
    img.id = "img";
    img.type = "image";
    img.x = 0, img.y = 0, img.w = 100, img.h = 80;
    shell_test::openPage({img, rect("r", 300, 300, 20, 20)}, {"img", "r"});
    gCropAnnotId = std::string("img");
    // Cuts 10 from the left and 20 from the bottom; the two zeros are the sides that stay uncut.
    gCropDraft = ImageCropDraft{10, 0, 0, 20};
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();

    const std::vector<FoundRect> dim = filledRects(v, kDim);
    ASSERT_EQ(dim.size(), 2u);  // below, then left; nothing above or to the right
    // The bottom strip takes the full width, and the left strip stops at y = 60 where the bottom
    // one begins. The corner they share is therefore not dimmed twice.
    EXPECT_EQ((std::vector<float>{dim[0].x, dim[0].y, dim[0].w, dim[0].h}), (std::vector<float>{0, 60, 100, 20}));
    EXPECT_EQ((std::vector<float>{dim[1].x, dim[1].y, dim[1].w, dim[1].h}), (std::vector<float>{0, 0, 10, 60}));

    const std::vector<FoundRect> handles = filledRects(v, kWhite);
    ASSERT_EQ(handles.size(), 8u);  // the selection's own handles are not drawn
    // What remains of the 100 × 80 image: x from 10 to 100 and y from 0 to 60.
    const CGRect kept(10, 0, 90, 60);
    for (size_t i = 0; i < 8; ++i) {
        const CGPoint p = HandleFracs::position(HandleFracs::all[i], kept);
        EXPECT_NEAR(handles[i].cx(), p.x, 1e-4);
        EXPECT_NEAR(handles[i].cy(), p.y, 1e-4);
        EXPECT_FLOAT_EQ(handles[i].w, 10);
        EXPECT_EQ(handles[i].outlineColor, GeomVertexGPU::packColor(kOrange));
        EXPECT_FLOAT_EQ(handles[i].outlineWidth, 2);
    }
    // Selection handles have blue outlines, so a count of zero shows that r, which is selected as
    // well, gets none while the image is cropped.
    EXPECT_EQ(countColor(v, kBlue), 0u);

    // Without a crop rectangle crop mode draws nothing at all.
    gCropDraft = std::nullopt;
    rebuildSelOverlay();
    EXPECT_FALSE(gSelTile->has_value());
}

TEST_F(SelectionOverlayTest, NodeEditedObjectsShowNoFrameOrResizeHandles) {
    shell_test::openPage({rect("r", 100, 50, 80, 40)}, {"r"});
    gLayoutDoc.get()->bezierEditId = "r";
    EXPECT_TRUE(filledRects(selOverlayGeometryWin(), kWhite).empty());
    // Reset first, so that the second check depends on polyEditId alone.
    gLayoutDoc.get()->bezierEditId.reset();
    gLayoutDoc.get()->polyEditId = "r";
    EXPECT_TRUE(filledRects(selOverlayGeometryWin(), kWhite).empty());
}

TEST_F(SelectionOverlayTest, APolygonBeingVertexEditedShowsASquareOnEachCompleteVertexOnly) {
    for (const float zoom : {1.0f, 2.0f}) {
        gLayoutFit = zoom;
        // The second vertex has one coordinate and is incomplete. It gets no square, while the
        // vertices after it are still marked at their own places.
        shell_test::openPage({layoutdoc_test::polygon("poly", {{10, 10}, {50}, {90, 10}, {50, 60}})}, {"poly"});
        gLayoutDoc.get()->polyEditId = "poly";
        const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();
        const std::vector<FoundRect> squares = filledRects(v, kWhite);
        ASSERT_EQ(squares.size(), 3u) << zoom;
        const float want[][2] = {{10, 10}, {90, 10}, {50, 60}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(squares[i].cx(), want[i][0]) << zoom;
            EXPECT_FLOAT_EQ(squares[i].cy(), want[i][1]) << zoom;
            EXPECT_FLOAT_EQ(squares[i].w, 7 / zoom) << zoom;
            EXPECT_EQ(squares[i].outlineColor, GeomVertexGPU::packColor(kBlue));
        }
        EXPECT_EQ(v.size(), 3u * 30) << zoom;  // no frame, no rotate handle
    }
}

TEST_F(SelectionOverlayTest, ANodeEditedPathShowsItsNodesAndTheSelectedNodesHandles) {
    Annotation p;
    p.id = "p";
    p.type = "bezier";
    BezierNode n0, n1, n2;
    n0.x = 0, n0.y = 0, n0.mode = "corner";
    n1.x = 100, n1.y = 0;  // no mode: drawn as a free node
    n2.x = 100, n2.y = 100, n2.mode = "smooth";
    p.nodes = std::vector<BezierNode>{n0, n1, n2};
    // Node 1 at (100, 0) joins the two curves. Its incoming control is the second control of c1,
    // (70, -20), and its outgoing one is the first control of c2, (130, 20). These are the two
    // mint squares expected below, in that order.
    BezierCmd2 m, c1, c2;
    m.cmd = "M", m.x = 0, m.y = 0;
    c1.cmd = "C", c1.x1 = 30, c1.y1 = 0, c1.x2 = 70, c1.y2 = -20, c1.x = 100, c1.y = 0;
    c2.cmd = "C", c2.x1 = 130, c2.y1 = 20, c2.x2 = 100, c2.y2 = 70, c2.x = 100, c2.y = 100;
    p.commands = std::vector<BezierCmd2>{m, c1, c2};
    shell_test::openPage({p}, {"p"});
    LayoutDoc& doc = *gLayoutDoc.get();
    doc.bezierEditId = "p";

    // Without a selected node only the nodes are drawn.
    std::vector<GeomVertexGPU> v = selOverlayGeometryWin();
    // The corner node is cream; the smooth node and the one without a mode are both white.
    EXPECT_EQ(filledRects(v, kCream).size(), 1u);
    EXPECT_EQ(filledRects(v, kWhite).size(), 2u);
    EXPECT_TRUE(filledRects(v, kMint).empty());
    EXPECT_EQ(countColor(v, kDash), 0u);

    // The edited path alone is not enough to show controls: a point needs both its path id and its
    // index set here.
    doc.bezierPointEditId = "p";
    doc.bezierPointEditIndex = 1;
    v = selOverlayGeometryWin();
    const std::vector<FoundRect> cream = filledRects(v, kCream), white = filledRects(v, kWhite),
                                 mint = filledRects(v, kMint);
    ASSERT_EQ(cream.size(), 1u);
    ASSERT_EQ(white.size(), 2u);
    ASSERT_EQ(mint.size(), 2u);
    EXPECT_EQ((std::vector<float>{cream[0].cx(), cream[0].cy()}), (std::vector<float>{0, 0}));
    EXPECT_EQ((std::vector<float>{white[0].cx(), white[0].cy(), white[1].cx(), white[1].cy()}),
              (std::vector<float>{100, 0, 100, 100}));
    EXPECT_EQ((std::vector<float>{mint[0].cx(), mint[0].cy(), mint[1].cx(), mint[1].cy()}),
              (std::vector<float>{70, -20, 130, 20}));
    EXPECT_GT(countColor(v, kDash), 0u);
    EXPECT_EQ(countColor(v, kGrey), 0u);  // no frame, no rotate handle
}

TEST_F(SelectionOverlayTest, APathOfCommandsOnlyShowsItsAnchorsAndTheSelectedCurvesControls) {
    Annotation p;
    p.id = "p";
    p.type = "bezier";
    BezierCmd2 m, c, z, l;
    m.cmd = "M", m.x = 0, m.y = 0;
    c.cmd = "C", c.x1 = 10, c.y1 = -10, c.x2 = 20, c.y2 = -10, c.x = 30, c.y = 0;
    z.cmd = "Z";
    l.cmd = "L", l.x = 60, l.y = 0;
    // No node list is set, so the marks have to come from the commands. Z adds no anchor, which
    // leaves x = 0, 30 and 60 from M, C and L.
    p.commands = std::vector<BezierCmd2>{m, c, z, l};
    shell_test::openPage({p}, {"p"});
    LayoutDoc& doc = *gLayoutDoc.get();
    doc.bezierEditId = "p";
    doc.bezierPointEditId = "p";
    doc.bezierPointEditIndex = 1;
    const std::vector<GeomVertexGPU> v = selOverlayGeometryWin();
    const std::vector<FoundRect> white = filledRects(v, kWhite), mint = filledRects(v, kMint);
    ASSERT_EQ(white.size(), 3u);  // the closing command has no point of its own
    EXPECT_EQ((std::vector<float>{white[0].cx(), white[1].cx(), white[2].cx()}), (std::vector<float>{0, 30, 60}));
    EXPECT_EQ(white[1].w, 8);
    ASSERT_EQ(mint.size(), 2u);
    // Here the selected curve shows its own two controls, whereas a path with nodes shows the
    // controls on either side of the selected node.
    EXPECT_EQ((std::vector<float>{mint[0].cx(), mint[0].cy(), mint[1].cx(), mint[1].cy()}),
              (std::vector<float>{10, -10, 20, -10}));
    // Without nodes there is no mode that could make an anchor a corner, so none is cream.
    EXPECT_TRUE(filledRects(v, kCream).empty());
}

TEST_F(SelectionOverlayTest, NodeMarksAreColouredByKindAndControlsHangOnDashedLines) {
    std::vector<GeomVertexGPU> v;
    // A node is given as x, y and mode. A control is its own position followed by that of the node
    // it hangs on, so (40, 20) is tied to (30, 10). The marks are drawn from these arguments,
    // without opening a page.
    appendBezierNodeMarksWin({{10, 10, "corner"}, {30, 10, "smooth"}}, {{40, 20, 30, 10}}, v);
    const std::vector<FoundRect> cream = filledRects(v, kCream), white = filledRects(v, kWhite),
                                 mint = filledRects(v, kMint);
    ASSERT_EQ(cream.size(), 1u);
    ASSERT_EQ(white.size(), 1u);
    ASSERT_EQ(mint.size(), 1u);
    EXPECT_EQ((std::vector<float>{cream[0].cx(), cream[0].cy(), cream[0].w}), (std::vector<float>{10, 10, 8}));
    EXPECT_EQ(cream[0].outlineColor, GeomVertexGPU::packColor(kAmber));
    EXPECT_EQ((std::vector<float>{white[0].cx(), white[0].cy(), white[0].w}), (std::vector<float>{30, 10, 8}));
    EXPECT_EQ(white[0].outlineColor, GeomVertexGPU::packColor(kBlue));
    EXPECT_EQ((std::vector<float>{mint[0].cx(), mint[0].cy(), mint[0].w}), (std::vector<float>{40, 20, 8}));
    EXPECT_GT(countColor(v, kDash), 0u);
}

TEST_F(SelectionOverlayTest, DashesAreTwoScreenPixelsOnAndOffStartingWithOne) {
    std::vector<GeomVertexGPU> v;
    appendDashedSegmentWin(0, 0, 10, 0, v);
    // At zoom 1 a dash and its gap take 4 pixels, so dashes start at 0, 4 and 8, and the last one
    // ends with the segment at 10.
    ASSERT_EQ(v.size(), 3u * 6);
    const float starts[] = {0, 4, 8}, ends[] = {2, 6, 10};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(v[6 * k].position.x, starts[k]) << k;
        EXPECT_FLOAT_EQ(v[6 * k + 1].position.x, ends[k]) << k;
        EXPECT_FLOAT_EQ(v[6 * k].position.y, 0.5f) << k;  // 1 pixel wide
        EXPECT_TRUE(isColor(v[6 * k], kDash));
    }

    gLayoutFit = 2;
    // The append functions add to what the list already holds, so it must be emptied before
    // vertices are counted again.
    v.clear();
    appendDashedSegmentWin(0, 0, 0, 3, v);  // dashes of 1 design pixel: [0, 1], [2, 3]
    ASSERT_EQ(v.size(), 2u * 6);
    // Index 6 begins the second dash; indices 0 to 5 belong to the first.
    EXPECT_FLOAT_EQ(v[6].position.y, 2);
    EXPECT_FLOAT_EQ(v[7].position.y, 3);
}

TEST_F(SelectionOverlayTest, DegenerateOrEndlessDashedSegmentsStayBounded) {
    std::vector<GeomVertexGPU> v;
    // A length of about 0.00005, an infinite one and one that is not a number must each add
    // nothing. They share one list, so the single check after them covers the three.
    appendDashedSegmentWin(5, 5, 5, 5.00005f, v);
    appendDashedSegmentWin(0, 0, INFINITY, 0, v);
    appendDashedSegmentWin(0, 0, NAN, 0, v);
    EXPECT_TRUE(v.empty());

    // A control point of a damaged file far off the page: the dashes near
    // its node are drawn and the walk ends.
    gLayoutFit = 29.2f;
    // At this zoom a dash and its gap span 4 / 29.2, about 0.137, so the full length would take
    // some 7.3 billion dashes. The bound checked below is 65536 dashes of 6 vertices.
    appendDashedSegmentWin(0, 0, 1e9f, 0, v);
    ASSERT_FALSE(v.empty());
    EXPECT_LE(v.size(), size_t(6) * 65536);
    EXPECT_FLOAT_EQ(v[0].position.x, 0);
}

TEST_F(SelectionOverlayTest, TheRotateHandleIsADiscRingAndArrowOfScreenConstantSize) {
    for (const float zoom : {1.0f, 2.0f}) {
        gLayoutFit = zoom;
        std::vector<GeomVertexGPU> v;
        appendRotateHandleWin(50, 60, v);
        // The order of the parts fixes the offsets used below: the arc starts at 60 + 120 = 180,
        // and the arrow head is the last three vertices.
        ASSERT_EQ(v.size(), 60u + 120u + 144u + 3u) << zoom;  // disc, ring, arc, arrow head
        // c is the radius of the disc, rho that of the arc, and h the sine and cosine of 45°. At
        // zoom 1 c is 7.8 and rho is 3.51.
        const float c = 7.8f / zoom, rho = 0.45f * c, h = std::numbers::sqrt2_v<float> / 2;
        // The margin 3c / 80 lets the ring's line reach a little beyond the radius. At zoom 1
        // nothing may lie further out than 7.8 + 0.2925, plus the rounding allowance.
        for (const GeomVertexGPU& g : v)
            EXPECT_LE(std::hypot(g.position.x - 50, g.position.y - 60), c + 3 * c / 80 + 1e-4f) << zoom;
        const std::optional<Float2> centre = rotateHandleCentre(v);
        ASSERT_TRUE(centre);
        EXPECT_NEAR(centre->x, 50, 1e-4);
        EXPECT_NEAR(centre->y, 60, 1e-4);

        // The arc starts at 45° (below right, y pointing down).
        EXPECT_NEAR((v[180].position.x + v[185].position.x) / 2, 50 + rho * h, 1e-4);
        EXPECT_NEAR((v[180].position.y + v[185].position.y) / 2, 60 + rho * h, 1e-4);
        // The arrow head points along the arc's end, at 315°.
        const Float2 tip = v[v.size() - 3].position;
        // The arc ends at (50 + rho * h, 60 - rho * h), about (52.48, 57.52) at zoom 1. There the
        // clockwise direction is right and down in equal parts, so the tip adds 1.61 to both and
        // lies near (54.10, 59.13).
        EXPECT_NEAR(tip.x, 50 + rho * h + 0.65f * rho * h, 1e-4);
        EXPECT_NEAR(tip.y, 60 - rho * h + 0.65f * rho * h, 1e-4);
        EXPECT_TRUE(isColor(v.back(), Float4(0, 0, 0, 1)));
    }
}

TEST_F(SelectionOverlayTest, GroupFrameHandleHitsUseAScreenConstantSquareInTableOrder) {
    shell_test::openPage({withGroup(rect("a", 100, 100, 50, 50), "G1"), withGroup(rect("b", 200, 140, 50, 50), "G1")},
                         {"a"});
    const auto b = gLayoutDoc.get()->groupBounds("G1");
    ASSERT_TRUE(b);
    const CGRect frame(b->minX - 6, b->minY - 6, b->maxX - b->minX + 12, b->maxY - b->minY + 12);
    // Just a is selected, yet the handles of the whole group's frame are hit, as the function is
    // given the group's id.
    for (const HandleFracs::Handle& h : HandleFracs::all) {
        const CGPoint p = HandleFracs::position(h, frame);
        EXPECT_EQ(groupFrameHandleHitWin("G1", static_cast<float>(p.x), static_cast<float>(p.y)), h.name);
    }
    const auto nw = frame.origin;
    // The square reaches 5.5 screen pixels from the handle's centre, edge included, and both
    // offsets at once still hit, which a circle would not allow. At zoom 2 the reach is 2.75
    // design pixels, so 2.7 hits and 2.8 misses.
    struct Case {
        float zoom, dx, dy;
        bool hit;
    };
    const Case cases[] = {{1, 5.5f, -5.5f, true}, {1, 5.6f, 0, false}, {2, 2.7f, 2.7f, true}, {2, 0, 2.8f, false}};
    for (const Case& c : cases) {
        gLayoutFit = c.zoom;
        const auto hit = groupFrameHandleHitWin("G1", static_cast<float>(nw.x) + c.dx, static_cast<float>(nw.y) + c.dy);
        EXPECT_EQ(hit, c.hit ? std::optional<std::string>("nw") : std::nullopt) << c.zoom << " " << c.dx << " " << c.dy;
    }
    // Zoomed far out every handle is within reach of the centre; the table decides.
    gLayoutFit = 0.05f;
    // At zoom 0.05 the reach is 5.5 / 0.05 = 110 design pixels, so the centre matches several
    // handles at once and the first in the table, "nw", is returned.
    const auto midX = static_cast<float>(frame.origin.x + frame.size.width / 2);
    const auto midY = static_cast<float>(frame.origin.y + frame.size.height / 2);
    EXPECT_EQ(groupFrameHandleHitWin("G1", midX, midY), "nw");

    // An unknown group and an absent document both give an empty result, from the hit test as well
    // as from the frame origin.
    EXPECT_FALSE(groupFrameHandleHitWin("nobody", static_cast<float>(nw.x), static_cast<float>(nw.y)));
    EXPECT_FALSE(groupFrameOriginWin("nobody"));
    gLayoutDoc = nullptr;
    EXPECT_FALSE(groupFrameHandleHitWin("G1", static_cast<float>(nw.x), static_cast<float>(nw.y)));
    EXPECT_FALSE(groupFrameOriginWin("G1"));
}

TEST_F(SelectionOverlayTest, ScreenLengthsBecomeDesignLengthsAtTheZoom) {
    struct Case {
        float zoom, screen, design;
    };
    // The result is screen / zoom, so 10 at zoom 2 is 5. For zooms of 0, 0.0005 and NaN it is what
    // a zoom of 0.001 would give: plain division would yield 2000 for 0.0005 and nothing finite
    // for the other two.
    const Case cases[] = {{2, 10, 5}, {0.5f, 3, 6}, {0, 1, 1000}, {0.0005f, 1, 1000}, {NAN, 1, 1000}};
    for (const Case& c : cases) {
        gLayoutFit = c.zoom;
        EXPECT_FLOAT_EQ(designLengthForScreenWin(c.screen), c.design) << c.zoom;
    }
}

TEST_F(SelectionOverlayTest, TheTileLiesOverTheContentBoundsAndDrawsTheHandlesThere) {
    // An object off the sheet moves the content origin away from (0, 0).
    shell_test::openPage({rect("r", 100, 50, 80, 40), rect("far", -60, -40, 10, 10)}, {"r"});
    rebuildSelOverlay();
    ASSERT_TRUE(gSelTile->has_value());
    const SheetTile& tile = **gSelTile;
    const CGRect bounds = layoutContentBoundsWin();
    // Makes sure that the origin really is shifted. With an origin at (0, 0), a tile placed
    // without the offset would pass the checks below.
    ASSERT_LT(bounds.minX(), -50);
    const SheetRect sheet{static_cast<float>(bounds.minX()), static_cast<float>(bounds.minY()),
                          static_cast<float>(bounds.width()), static_cast<float>(bounds.height())};
    EXPECT_EQ(tile.sheet, sheet);
    // The plot area starts at 0 although the sheet rectangle does not: the position on the page is
    // held in sheet, and the tile's own data carries the size.
    EXPECT_EQ(tile.data.plotArea, (PlotGPUData::Area{0, 0, sheet.w, sheet.h}));
    EXPECT_EQ(tile.data.tileSize, (PlotGPUData::Size{sheet.w, sheet.h}));
    EXPECT_EQ(tile.data.frameGeomVertexCount, static_cast<int64_t>(selOverlayGeometryWin().size()));

    // Renders one pixel per design pixel, rounded up so that a fraction at the right or bottom
    // edge still gets a pixel.
    const auto w = static_cast<int64_t>(std::ceil(sheet.w)), h = static_cast<int64_t>(std::ceil(sheet.h));
    // The background is transparent, so an alpha of 0 further down means that nothing was drawn at
    // that point.
    const auto pixels = gBackend->renderTileImage(tile.data, nullptr, w, h, {0, 0, 0, 0});
    ASSERT_TRUE(pixels);
    // Takes page coordinates. Subtracting the sheet's origin gives the pixel's column and row, and
    // the bytes lie row by row, w pixels to a row and four bytes to a pixel.
    auto at = [&](double x, double y) {
        const auto px = static_cast<int64_t>(std::floor(x - sheet.x)), py = static_cast<int64_t>(std::floor(y - sheet.y));
        const size_t o = static_cast<size_t>((py * w + px) * 4);
        return std::vector<int>{(*pixels)[o], (*pixels)[o + 1], (*pixels)[o + 2], (*pixels)[o + 3]};
    };
    EXPECT_EQ(at(180, 90), (std::vector<int>{255, 255, 255, 255}));  // inside the "se" handle
    const std::vector<int> edge = at(120, 50);                       // on the frame's top edge
    EXPECT_GT(edge[3], 0);
    // Asks for more blue than red instead of an exact colour, because a line this thin may cover a
    // pixel only in part.
    EXPECT_GT(edge[2], edge[0]);
    EXPECT_EQ(at(140, 70)[3], 0);  // inside the box nothing is drawn
}

TEST_F(SelectionOverlayTest, NothingToDrawLeavesNoTile) {
    struct Case {
        const char* what;
        bool document, backend;
        std::vector<std::string> selection;
    };
    // In the first two cases r stays selected, so the absent document or backend alone has to
    // remove the tile.
    const Case cases[] = {{"no document", false, true, {"r"}},
                          {"no backend", true, false, {"r"}},
                          {"nothing selected", true, true, {}},
                          {"an id that names nothing", true, true, {"ghost"}}};
    for (const Case& c : cases) {
        shell_test::openPage({rect("r", 100, 50, 80, 40)}, {"r"});
        rebuildSelOverlay();
        ASSERT_TRUE(gSelTile->has_value()) << c.what;  // an old tile that must go
        // Must happen while the document still exists, as the first case drops it just below.
        gLayoutDoc.get()->setSelection(c.selection, false);
        // Held here so that the backend can be put back after the check; the next round needs it
        // to build its first tile.
        auto kept = gBackend;
        if (!c.document) gLayoutDoc = nullptr;
        if (!c.backend) gBackend = nullptr;
        rebuildSelOverlay();
        EXPECT_FALSE(gSelTile->has_value()) << c.what;
        gBackend = kept;
    }
}

}  // namespace
