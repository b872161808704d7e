// ctest-labels: export
#include <gtest/gtest.h>

#include "VeziDova/export/RotatedObjectGeometry.h"

namespace {

// The size check has to come first, because the loop indexes both lists by the length of want.
// ASSERT_EQ leaves only this helper, so the calling test still runs its later lines. The tolerance
// absorbs rounding from the rotation.
void expectPoints(const std::vector<CGPoint>& got, const std::vector<CGPoint>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << "point " << i;
    }
}

// The centre is (50, 25); std::nullopt leaves the rotation unset.
Annotation box(std::optional<double> rotation) {
    Annotation a;
    a.x = 0;
    a.y = 0;
    a.w = 100;
    a.h = 50;
    a.rotation = rotation;
    return a;
}

TEST(RotatedObjectGeometry, BoxCornersTurnClockwiseAboutTheCentre) {
    // The corner order is kept through the turn. With y pointing down, an offset (dx, dy) from the
    // centre becomes (-dy, dx): corner (0, 0) has offset (-50, -25), which becomes (25, -50) and
    // lands on (75, -25).
    expectPoints(rotatedBoxCorners(box(90)), {{75, -25}, {75, 75}, {25, 75}, {25, -25}});
    expectPoints(rotatedBoxCorners(box(std::nullopt)), {{0, 0}, {100, 0}, {100, 50}, {0, 50}});
}

TEST(RotatedObjectGeometry, PolygonTurnsAboutItsExtentAndDropsExtraNumbers) {
    Annotation a;
    a.rotation = 180;
    // The extent is 0 to 10 both ways, so the centre is (5, 5) and (x, y) goes to (10 - x, 10 -
    // y). Turning about the average of the corners would give other numbers.
    a.points = std::vector<std::vector<double>>{{0, 0, 7}, {10, 0}, {10, 10}};
    const auto got = rotatedPolygonPoints(a);
    const std::vector<std::vector<double>> want = {{10, 10}, {0, 10}, {0, 0}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].size(), 2u);
        EXPECT_NEAR(got[i][0], want[i][0], 1e-9);
        EXPECT_NEAR(got[i][1], want[i][1], 1e-9);
    }
    a.points = std::vector<std::vector<double>>{};
    EXPECT_TRUE(rotatedPolygonPoints(a).empty());
}

TEST(RotatedObjectGeometry, BezierRotatesOnlyCompletePairsAboutTheEndPoints) {
    Annotation a;
    a.rotation = 180;
    // The end points (0, 0) and (10, 10) put the centre at (5, 5), so a control point at 100 goes
    // to -90.
    BezierCmd2 m{"M", 0.0, 0.0, {}, {}, {}, {}};
    // The control points lie far outside: they must not move the centre.
    BezierCmd2 c{"C", 10.0, 10.0, 100.0, 100.0, 4.0, std::nullopt};
    BezierCmd2 z{"Z", {}, {}, {}, {}, {}, {}};
    a.commands = std::vector<BezierCmd2>{m, c, z};
    const auto got = rotatedBezierCommands(a);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(*got[0].x, 10, 1e-9);
    EXPECT_NEAR(*got[0].y, 10, 1e-9);
    EXPECT_NEAR(*got[1].x, 0, 1e-9);
    EXPECT_NEAR(*got[1].x1, -90, 1e-9);
    EXPECT_NEAR(*got[1].y1, -90, 1e-9);
    EXPECT_EQ(got[1].x2, 4.0);  // its y is missing: unchanged
    EXPECT_FALSE(got[1].y2.has_value());
    EXPECT_EQ(got[2].cmd, "Z");
    EXPECT_FALSE(got[2].x.has_value());

    a.commands = std::vector<BezierCmd2>{z};
    EXPECT_EQ(rotatedBezierCommands(a).size(), 1u);  // no end points: unchanged
}

TEST(RotatedObjectGeometry, EllipsePointsAndArrowScale) {
    // Quarter steps 0 to 3 give the four points; step 4 is left out, as it would repeat (10, 0).
    expectPoints(SVGExport::ellipsePoints(0, 4, 4, 0, 10, 1, 5, 0, 0), {{10, 0}, {0, 5}, {-10, 0}, {0, -5}});
    EXPECT_TRUE(SVGExport::ellipsePoints(3, 3, 48, 0, 1, 1, 1, 0, 0).empty());
    // Matching is case-sensitive: "Small" gets the default 1.0, like an unset size.
    const std::vector<std::pair<std::optional<std::string>, float>> cases = {
        {std::nullopt, 1.0f}, {"small", 0.7f}, {"large", 1.4f}, {"medium", 1.0f}, {"Small", 1.0f}};
    for (const auto& [size, scale] : cases) EXPECT_EQ(SVGExport::arrowSizeScale(size), scale) << size.value_or("-");
}

TEST(RotatedObjectGeometry, PointListsSkipShortEntriesAndBezierLettersAreUpperCased) {
    expectPoints(SVGExport::polygonPointPairs({{1, 2}, {3}, {4, 5, 6}}), {{1, 2}, {4, 5}});
    // A command without a letter counts as a move.
    const std::vector<BezierCmd2> cmds = {{"c", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, {std::nullopt, 7.0, 8.0, {}, {}, {}, {}}};
    const auto path = SVGExport::pathCommandsFromBezier(cmds);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].op, 'C');
    EXPECT_TRUE(path[0].hasC);
    EXPECT_EQ(path[0].x2, 5.0f);
    EXPECT_EQ(path[1].op, 'M');
    EXPECT_FALSE(path[1].hasC);
}

}  // namespace
