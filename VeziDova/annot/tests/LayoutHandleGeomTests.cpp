// Handle fractions and handle geometry: resizing from a handle, anchoring a
// rotated resize, dragging a rotated line's end, rotation handles.
// ctest-labels: annot layout

#include "VeziDova/annot/LayoutHandleGeom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/annot/HandleFracs.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "testsupport/FakeFonts.h"

namespace {

using namespace LayoutHandleGeom;

// Compares with a tolerance because rotated results carry rounding from sine and cosine.
void expectRect(const CGRect& got, const CGRect& want, const std::string& what) {
    EXPECT_NEAR(got.origin.x, want.origin.x, 1e-9) << what;
    EXPECT_NEAR(got.origin.y, want.origin.y, 1e-9) << what;
    EXPECT_NEAR(got.size.width, want.size.width, 1e-9) << what;
    EXPECT_NEAR(got.size.height, want.size.height, 1e-9) << what;
}

void expectPoint(CGPoint got, CGPoint want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

TEST(HandleFracsTest, TableOrderAndPositions) {
    std::vector<std::string_view> names;
    for (const auto& h : HandleFracs::all) names.push_back(h.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"nw", "n", "ne", "e", "se", "s", "sw", "w"}));
    // Entry 3 is "e": x is 4 + 112 = 116 and y is 14 + 62 / 2 = 45.
    EXPECT_EQ(HandleFracs::position(HandleFracs::all[3], {4, 14, 112, 62}), CGPoint(116, 45));
    // Compares addresses, so a copy with equal contents would fail.
    EXPECT_EQ(&resizeHandles, &HandleFracs::all) << "one table for groups and single objects";
}

TEST(LayoutHandleGeomTest, ResizeTable) {
    struct Case {
        const char* handle;
        double dx, dy;
        bool keepAspect;
        CGRect want;
    };
    const CGRect box{0, 0, 100, 50};
    // With the aspect kept, a corner drag scales both sides. "se" by 20 makes the width 120, a
    // factor of 1.2, so the height becomes 60. "ne" by -50 doubles the height, so the width
    // becomes 200. Shrinking far past the corner stops at 8 by 4: the shorter side is held at 4
    // and the 2:1 ratio sets the other. Side handles ignore the drag across their axis and the
    // aspect flag.
    const Case cases[] = {
        {"se", 20, 0, true, {0, 0, 120, 60}},
        {"nw", -20, 0, true, {-20, -10, 120, 60}},
        {"ne", 0, -50, true, {0, -50, 200, 100}},
        {"se", -200, -200, true, {0, 0, 8, 4}},
        {"w", 98, 0, false, {96, 0, 4, 50}},
        {"e", -200, 0, false, {0, 0, 4, 50}},
        {"n", 30, 60, false, {0, 46, 100, 4}},
        {"s", 30, 10, false, {0, 0, 100, 60}},
        {"e", 10, 10, true, {0, 0, 110, 50}},
    };
    // The edge opposite the handle stays put even when the minimum applies: "w" by 98 would leave
    // a width of 2, so the left edge goes to 96 and the right one remains at 100.
    for (const Case& c : cases)
        expectRect(resizeRect(box, c.handle, c.dx, c.dy, c.keepAspect), c.want,
                   std::string(c.handle) + (c.keepAspect ? " keeping aspect" : ""));
    // The minimum also covers the side that the handle does not move: "n" changes only the height,
    // yet the width of 2 comes out as 4.
    expectRect(resizeRect({0, 0, 2, 50}, "n", 0, 10, false), {0, 10, 4, 40}, "a narrow box widens to 4");
}

TEST(LayoutHandleGeomTest, AnchoredResizeKeepsTheOppositeHandle) {
    const CGRect oldBox{0, 0, 100, 100};
    const CGRect newBox{0, 0, 200, 100};
    expectRect(anchorResizedRect("e", oldBox, newBox, 0), newBox, "no rotation");
    expectRect(anchorResizedRect("x", oldBox, newBox, 90), newBox, "unknown handle");
    // The box turns about its own centre, so resizing moves the centre and would drag the fixed
    // edge along. Unmoved, newBox would show its w handle at (100, -50) instead of (50, 0).
    // Shifting the origin to (-50, 50) makes up for that.
    const CGRect moved = anchorResizedRect("e", oldBox, newBox, 90);
    const CGPoint wBefore = rotatePoint({0, 50}, {50, 50}, 90);
    expectPoint(wBefore, {50, 0}, "the w handle on screen before");
    // Half the new size, 100 by 50, leads from the moved origin to the new centre.
    const CGPoint wAfter = rotatePoint({moved.origin.x, moved.origin.y + 50},
                                       {moved.origin.x + 100, moved.origin.y + 50}, 90);
    expectPoint(wAfter, wBefore, "and after");
    EXPECT_EQ(moved.size, newBox.size);
}

TEST(LayoutHandleGeomTest, RotatedLineEndFollowsTheTargetWhileTheOtherStays) {
    const CGPoint s{0, 0}, e{100, 0};
    // Without rotation the dragged end simply becomes the target and the other end is returned
    // untouched, hence the exact comparison.
    const auto [s0, e0] = moveRotatedLineEndpoint(s, e, false, {50, 50}, 0);
    EXPECT_EQ(s0, s);
    EXPECT_EQ(e0, CGPoint(50, 50));
    const double angle = 30;
    const CGPoint target{20, 80};
    const auto [s1, e1] = moveRotatedLineEndpoint(s, e, false, target, angle);
    // The line turns about its midpoint, and moving one end moves that midpoint. Both stored ends
    // therefore change, and the result must be turned about the new midpoint to compare it with
    // the screen positions, while the old position of the fixed end uses the old midpoint (50, 0).
    const CGPoint mid{(s1.x + e1.x) / 2, (s1.y + e1.y) / 2};
    expectPoint(rotatePoint(s1, mid, angle), rotatePoint(s, {50, 0}, angle), "the fixed start on screen");
    expectPoint(rotatePoint(e1, mid, angle), target, "the dragged end under the pointer");
    const auto [s2, e2] = moveRotatedLineEndpoint(s, e, true, target, angle);
    const CGPoint mid2{(s2.x + e2.x) / 2, (s2.y + e2.y) / 2};
    expectPoint(rotatePoint(s2, mid2, angle), target, "dragging the start");
    expectPoint(rotatePoint(e2, mid2, angle), rotatePoint(e, {50, 0}, angle), "the end stays");
}

TEST(LayoutHandleGeomTest, VectorsAndPoints) {
    EXPECT_EQ(rotatePoint({3, 4}, {1, 1}, 0), CGPoint(3, 4));
    // Undoing a turn of 90 is a turn of -90, so (10, 0) becomes (0, -10).
    const CGVector v = unrotateVector(10, 0, 90);
    EXPECT_NEAR(v.dx, 0, 1e-12);
    EXPECT_NEAR(v.dy, -10, 1e-12);
    EXPECT_EQ(unrotateVector(3, 4, 0), CGVector(3, 4));
}

// Placing the handle of a text needs its laid-out size, hence the font fixture.
class RotationHandleTest : public testsupport::FakeFontTest {};

Annotation shapeOf(const char* type) {
    Annotation a;
    a.type = type;
    return a;
}

TEST_F(RotationHandleTest, ShapesCarryTheirHandleToTheRight) {
    Annotation r = shapeOf("rect");
    r.x = 0;
    r.y = 0;
    r.w = 100;
    r.h = 40;
    const auto h = rotationHandle(r, 16);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->center, CGPoint(50, 20));
    // Centre plus half the width plus the offset: 50 + 50 + 16 = 116. Turned by 90, the same
    // distance of 66 points along y, giving 20 + 66 = 86.
    EXPECT_EQ(h->handle, CGPoint(116, 20));
    r.rotation = 90;
    expectPoint(rotationHandle(r, 16)->handle, {50, 86}, "turned with the shape");

    Annotation poly = shapeOf("polygon");
    poly.points = std::vector<std::vector<double>>{{0, 0}, {40}, {40, 20}};
    expectPoint(rotationHandle(poly, 10)->handle, {20 + 10 + 20, 10}, "one-coordinate points do not count");
    // A lone point without a y leaves nothing to build a box from, so there is no handle.
    poly.points = std::vector<std::vector<double>>{{1}};
    EXPECT_FALSE(rotationHandle(poly, 10));

    Annotation path = shapeOf("bezier");
    EXPECT_FALSE(rotationHandle(path, 10)) << "no commands";
    BezierCmd2 m{"M", 0, 0, {}, {}, {}, {}};
    // The box spans the control points, not the curve: y runs from 0 to 30 and the centre is at
    // 15, although the curve itself never reaches 30.
    BezierCmd2 c{"C", 10, 0, 5, 30, std::nullopt, 4};
    path.commands = std::vector<BezierCmd2>{m, c};
    expectPoint(rotationHandle(path, 0)->center, {5, 15}, "control points of C commands count");

    // Type names are matched by case, so "Rect" is unknown. Lines get their handle from
    // lineRotationHandle.
    for (const char* other : {"line", "arrow", "image", "Rect"}) EXPECT_FALSE(rotationHandle(shapeOf(other), 16)) << other;
    EXPECT_FALSE(rotationHandle(Annotation{}, 16));
}

TEST_F(RotationHandleTest, TextTurnsAboutItsOrigin) {
    Annotation t = shapeOf("text");
    t.text = "hello";
    t.x = 10;
    t.y = 20;
    // The expected size comes from the same layout code, so the test does not depend on particular
    // font metrics. Unlike the shapes, text has its centre of rotation at its x and y, not in the
    // middle of its box.
    const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(t));
    const auto h = rotationHandle(t, 16);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->center, CGPoint(10, 20));
    expectPoint(h->handle, {10 + r.w + 16, 20 + r.bh / 2}, "right of the laid-out text");
}

TEST(LayoutHandleGeomTest, LineRotationHandle) {
    EXPECT_FALSE(lineRotationHandle(std::nullopt, 0, 10, std::nullopt));
    const auto h = lineRotationHandle(LineEnds{0, 0, 100, 0}, 0, 10, std::nullopt);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->center, CGPoint(50, 0));
    expectPoint(h->handle, {110, 0}, "half the length plus the offset");
    // The override replaces centre, distance and angle together: 5 away from (1, 2) at 90 degrees
    // is (1, 7). The offset of 10 is not added on top.
    const auto o = lineRotationHandle(LineEnds{0, 0, 100, 0}, 0, 10, LineHandleOverride{1, 2, 5, 90});
    expectPoint(o->handle, {1, 7}, "the override wins");
}

}  // namespace
