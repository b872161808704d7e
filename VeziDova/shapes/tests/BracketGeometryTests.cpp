// Rounded rectangles, square brackets and curly braces: clamps, outlines,
// read-back from commands and handles.

#include "VeziDova/shapes/BracketGeometry.h"

#include <gtest/gtest.h>

#include "VeziDova/shapes/tests/ShapeTestSupport.h"

namespace {

using namespace ShapeTest;
using ParametricShapeEdit::HandleSpec;
// The control points of a quarter arc lie this fraction of the radius away from the arc's ends,
// the usual cubic approximation of a circle.
constexpr double k = 0.5522847498307936;

// A rounded rectangle's radius stops at half the shorter side, 30 / 2 = 15. A bracket's stops at
// the width or half the height, whichever is less: 40 / 2 = 20, then 30. A brace's curve stops at
// half the width, 10 / 2 = 5, or at half the distance from the tip to the nearer end, 50 / 2 = 25.
TEST(BracketGeometry, Clamps) {
    EXPECT_DOUBLE_EQ(BracketGeometry::clampRoundRectRadius(50, 30, 200), 15);
    EXPECT_DOUBLE_EQ(BracketGeometry::clampRoundRectRadius(kNaN, 30, 200), 0);
    EXPECT_DOUBLE_EQ(BracketGeometry::clampRoundRectRadius(-3, 30, 200), 0);
    EXPECT_DOUBLE_EQ(BracketGeometry::clampRoundRectRadius(5, 0.2, kNaN), 0.5);  // sides count as 1
    EXPECT_DOUBLE_EQ(BracketGeometry::clampBracketRadius(50, 30, 40), 20);
    EXPECT_DOUBLE_EQ(BracketGeometry::clampBracketRadius(kInf, 30, 100), 30);
    EXPECT_DOUBLE_EQ(BracketGeometry::clampBraceCurve(50, 10, 100, 0.2), 5);
    EXPECT_DOUBLE_EQ(BracketGeometry::clampBraceCurve(50, 200, 100, 0.5), 25);
    EXPECT_DOUBLE_EQ(BracketGeometry::clampBraceCurve(kNaN, 200, 100, 0.5), 0);
    // Infinity is not treated as a large value here, as it is for the bracket radius: it gives the
    // default 0.5 and not the upper limit 0.95.
    EXPECT_DOUBLE_EQ(BracketGeometry::clampBraceMiddle(kInf), 0.5);
    EXPECT_DOUBLE_EQ(BracketGeometry::clampBraceMiddle(kNaN), 0.5);
    EXPECT_DOUBLE_EQ(BracketGeometry::clampBraceMiddle(0.01), 0.05);
    EXPECT_DOUBLE_EQ(BracketGeometry::clampBraceMiddle(0.99), 0.95);
}

// The outline has nine commands when rounded and four when plain, and the read-back has to
// recognise both forms. The radius handle sits on the top edge at the clamped radius: 50 becomes
// 40 / 2 = 20.
TEST(BracketGeometry, RoundRectangleOutlineAndReadBack) {
    const BezierOutline o = BracketGeometry::roundRectOutline(0, 0, 100, 40, 10);
    ASSERT_EQ(o.commands.size(), 9u);
    EXPECT_EQ(BracketGeometry::roundRectParams(o.commands), (BracketGeometry::RoundRectParams{0, 0, 100, 40, 10}));
    // A radius of 0.01 or less is drawn as the plain rectangle and reads back as 0.
    const BezierOutline plain = BracketGeometry::roundRectOutline(5, 5, 100, 40, 0.005);
    ASSERT_EQ(plain.commands.size(), 4u);
    EXPECT_EQ(BracketGeometry::roundRectParams(plain.commands), (BracketGeometry::RoundRectParams{5, 5, 100, 40, 0}));
    EXPECT_EQ(BracketGeometry::roundRectHandles(0, 0, 100, 40, 50), (std::vector<HandleSpec>{{20, 0, "radius"}}));

    // The overload for a shape checks its kind as well, so a valid outline stored under another
    // kind is refused.
    EXPECT_TRUE(BracketGeometry::roundRectParams(bezierShape("roundrect", o.commands)));
    EXPECT_FALSE(BracketGeometry::roundRectParams(bezierShape("bracket", o.commands)));
    // A node edit moves a corner out of shape.
    auto edited = o.commands;
    *edited[4].x += 3;
    EXPECT_FALSE(BracketGeometry::roundRectParams(edited));
    EXPECT_FALSE(BracketGeometry::roundRectParams(std::vector<BezierCmd2>{}));
}

// The outline runs from the open end at the top right, down the left edge, to the bottom right.
// With radius 20 in a height of 60 the straight part of the left edge goes from y = 20 to y = 40.
TEST(BracketGeometry, BracketOutlineAndReadBack) {
    const BezierOutline o = BracketGeometry::bracketOutline(0, 0, 100, 60, 20);
    expectCommandsNear(o.commands, {M(100, 0), L(20, 0), C(0, 20, 20 - 20 * k, 0, 0, 20 - 20 * k), L(0, 40),
                                    C(20, 60, 0, 40 + 20 * k, 20 - 20 * k, 60), L(100, 60)});
    // Nodes where a line runs into an arc are smooth, and the two open ends are corners.
    std::vector<std::string> modes;
    for (const BezierNode& n : o.nodes) modes.push_back(*n.mode);
    EXPECT_EQ(modes, (std::vector<std::string>{"corner", "smooth", "smooth", "smooth", "smooth", "corner"}));
    EXPECT_EQ(BracketGeometry::bracketParams(o.commands), (BracketGeometry::BracketParams{0, 0, 100, 60, 20}));
    EXPECT_EQ(BracketGeometry::bracketHandles(0, 0, 100, 60, 20), (std::vector<HandleSpec>{{0, 20, "radius"}}));

    // A control point moved inwards, the bounds unchanged: 0.6 is too far, 0.4 is not.
    auto far = o.commands;
    *far[2].y1 += 0.6;
    auto near = o.commands;
    *near[2].y1 += 0.4;
    // These two results agree with the half-unit tolerance that commandsMatch keeps.
    EXPECT_FALSE(BracketGeometry::bracketParams(far));
    EXPECT_TRUE(BracketGeometry::bracketParams(near));

    // Reading back needs exactly the six commands of the outline, and the shape must have the
    // right type besides the right kind.
    auto seven = o.commands;
    seven.push_back(L(100, 70));
    EXPECT_FALSE(BracketGeometry::bracketParams(bezierShape("bracket", seven)));
    EXPECT_FALSE(BracketGeometry::bracketParams(bezierShape("bracket", o.commands, "polygon")));
    EXPECT_TRUE(BracketGeometry::bracketParams(bezierShape("bracket", o.commands)));
}

// The spine stands at half the width, x = 10, and the tip touches x = 0 at 0.3 × 100 = 30. Each
// arc takes 10 units of height, which leaves straight parts from 20 to 40 minus the arcs at the
// tip, that is 10 to 20 and 40 to 90.
TEST(BracketGeometry, BraceOutlineAndReadBack) {
    const BezierOutline o = BracketGeometry::braceOutline(0, 0, 20, 100, 10, 0.3);
    expectCommandsNear(o.commands, {M(20, 0), C(10, 10, 20 - 10 * k, 0, 10, 10 - 10 * k), L(10, 20),
                                    C(0, 30, 10, 20 + 10 * k, 10 * k, 30), C(10, 40, 10 * k, 30, 10, 40 - 10 * k),
                                    L(10, 90), C(20, 100, 10, 90 + 10 * k, 20 - 10 * k, 100)});
    std::vector<std::string> modes;
    for (const BezierNode& n : o.nodes) modes.push_back(*n.mode);
    // The tip is a corner because its two arcs turn back on each other there. The joins between
    // arcs and spine are smooth.
    EXPECT_EQ(modes, (std::vector<std::string>{"corner", "smooth", "smooth", "corner", "smooth", "smooth", "corner"}));
    const auto p = BracketGeometry::braceParams(o.commands);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->curve, 10);
    // The commands hold only coordinates, so the middle has to be worked out from the tip's height
    // and is compared with a tolerance.
    EXPECT_NEAR(p->middle, 0.3, 1e-15);
    EXPECT_EQ(BracketGeometry::braceHandles(0, 0, 20, 100, 10, 0.3),
              (std::vector<HandleSpec>{{10, 10, "radius"}, {0, 30, "middle"}}));

    // A tip exactly on the top edge is no brace.
    auto onTop = o.commands;
    onTop[3].y = 0;
    EXPECT_FALSE(BracketGeometry::braceParams(onTop));
    EXPECT_FALSE(BracketGeometry::braceParams(bezierShape("bracket", o.commands)));
}

TEST(BracketGeometry, BraceMiddleAndFrameClamps) {
    struct Case {
        double w, h, curve, middle;
        HandleSpec wantTip;
    };
    const Case cases[] = {
        {20, 100, 10, kInf, {0, 50, "middle"}},
        {20, 100, 10, kNaN, {0, 50, "middle"}},
        {20, 100, 10, 0.01, {0, 5, "middle"}},
        {1, 1, 10, 0.5, {0, 2, "middle"}},  // drawn 2 × 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " middle " << c.middle);
        EXPECT_EQ(BracketGeometry::braceHandles(0, 0, c.w, c.h, c.curve, c.middle)[1], c.wantTip);
    }
    // The path starts at the top right and ends at the bottom right, so its first x gives the
    // drawn width and its last y the drawn height.
    const auto small = BracketGeometry::braceOutline(0, 0, 1, 1, 10, 0.5).commands;
    EXPECT_EQ(small.front(), M(2, 0));
    EXPECT_EQ(small.back().y, 4);
}

// The limit is inclusive: a difference of 0.5 matches and 0.51 does not. A coordinate present on
// one side only is a mismatch even when it is 0, and so are a missing letter and a different
// number of commands.
TEST(BracketGeometry, CommandsMatchCoordinatesWithinHalfAUnit) {
    const std::vector<BezierCmd2> a{M(0, 0), C(10, 0, 3, 0, 7, 0)};
    auto b = a;
    *b[1].x2 += 0.5;
    EXPECT_TRUE(BracketGeometry::commandsMatch(a, b));
    *b[1].x2 += 0.01;
    EXPECT_FALSE(BracketGeometry::commandsMatch(a, b));
    auto extra = a;
    extra[0].x1 = 0;
    EXPECT_FALSE(BracketGeometry::commandsMatch(a, extra));
    auto letter = a;
    letter[0].cmd.reset();
    EXPECT_FALSE(BracketGeometry::commandsMatch(a, letter));
    EXPECT_TRUE(BracketGeometry::commandsMatch({}, {}));
    EXPECT_FALSE(BracketGeometry::commandsMatch(a, {a[0]}));
}

// The middle is the pointer's distance from the top divided by the height, (40 - 10) / 100 = 0.3.
// Without the minimum height of 1 the last case would divide 0.5 by 0.5 and end up at the upper
// limit.
TEST(BracketGeometry, ValuesFromPointer) {
    EXPECT_DOUBLE_EQ(BracketGeometry::lengthFromPointer(30, 10), 20);
    EXPECT_DOUBLE_EQ(BracketGeometry::braceMiddleFromPointer(40, 10, 100), 0.3);
    EXPECT_DOUBLE_EQ(BracketGeometry::braceMiddleFromPointer(10.5, 10, 0.5), 0.5);  // h counts as 1
}

}  // namespace
