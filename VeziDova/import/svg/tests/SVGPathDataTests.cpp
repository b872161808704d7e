#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/svg/SVGPathData.h"

namespace {

using SVGPathData::FineVertex;

constexpr double kPi = 3.141592653589793;

void expectPoint(CGPoint got, double x, double y, std::string_view what, double tolerance = 1e-9) {
    EXPECT_NEAR(got.x, x, tolerance) << what;
    EXPECT_NEAR(got.y, y, tolerance) << what;
}

TEST(SVGPathData, StraightCommands) {
    const double d = std::sqrt(200.0);
    struct Case {
        std::string_view data;
        std::vector<FineVertex> expected;
    };
    const Case cases[] = {
        {"M10 10 20 20", {{{10, 10}, 0}, {{20, 20}, d}}},  // implicit line after a move
        {"m10 10 20 20", {{{10, 10}, 0}, {{30, 30}, 2 * d}}},
        {"M0,0L5-5", {{{0, 0}, 0}, {{5, -5}, std::sqrt(50.0)}}},
        {"M.5.5", {{{0.5, 0.5}, 0}}},
        {"M1e2 0", {{{100, 0}, 0}}},
        {"M1e 0", {}},  // the e ends the number and the parse
        {"M0 0 1.5.5", {{{0, 0}, 0}, {{1.5, 0.5}, std::hypot(1.5, 0.5)}}},
        {"M0 0 L10 0 5", {{{0, 0}, 0}, {{10, 0}, 10}}},  // a lone number is not a pair
        {"M0 0 h10 v10 z", {{{0, 0}, 0}, {{10, 0}, 10}, {{10, 10}, 20}, {{0, 0}, 20 + d}}},
        {"M0 0 H10 h5 V3 v2", {{{0, 0}, 0}, {{10, 0}, 10}, {{15, 0}, 15}, {{15, 3}, 18}, {{15, 5}, 20}}},
        {"m1 1 10 0 0 10", {{{1, 1}, 0}, {{11, 1}, 10}, {{11, 11}, 20}}},
        {"L10 0 L20 0", {{{10, 0}, 0}, {{20, 0}, 10}}},  // no move: starts at the first point
        {"M0 0 L10 0 M20 0 L30 0", {{{0, 0}, 0}, {{10, 0}, 10}, {{20, 0}, 10}, {{30, 0}, 20}}},  // a jump adds nothing
        {"M0 0 L3 4 z l3 4", {{{0, 0}, 0}, {{3, 4}, 5}, {{0, 0}, 10}, {{3, 4}, 15}}},  // z returns to the start
        {"M0 0 Z 5 5", {{{0, 0}, 0}, {{0, 0}, 0}}},  // numbers after z end the parse
        {"10 10 L5 5", {}},
        {"M0 0 L10 0 X L20 0", {{{0, 0}, 0}, {{10, 0}, 10}}},
        {"M0 0 L", {{{0, 0}, 0}}},
        {"M 0 0 L 1e999 0", {{{0, 0}, 0}}},  // a number past a double's range does not read
        {"", {}},
    };
    for (const Case& c : cases) {
        const std::vector<FineVertex> got = SVGPathData::parse(c.data);
        ASSERT_EQ(got.size(), c.expected.size()) << c.data;
        for (size_t i = 0; i < got.size(); ++i) {
            expectPoint(got[i].pt, c.expected[i].pt.x, c.expected[i].pt.y, c.data);
            EXPECT_NEAR(got[i].len, c.expected[i].len, 1e-9) << c.data << " vertex " << i;
        }
    }
}

TEST(SVGPathData, CurvesAndReflectedControlPoints) {
    struct Case {
        std::string_view data;
        size_t vertices;
        size_t probe;  // index of a vertex to check
        CGPoint at;
    };
    const Case cases[] = {
        {"M0 0 C0 10 10 10 10 0", 33, 16, {5, 7.5}},
        {"M0 0 c0 10 10 10 10 0", 33, 32, {10, 0}},
        {"M0 0 S10 10 10 0", 33, 16, {5, 3.75}},  // first control point: the current point
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", 65, 48, {15, -7.5}},
        {"M0 0 C0 10 10 10 10 0 s10 -10 10 0", 65, 48, {15, -7.5}},
        {"M0 0 L10 0 S20 -10 20 0", 34, 17, {15, -3.75}},  // after a line nothing is reflected
        {"M0 0 Q5 10 10 0", 25, 12, {5, 5}},
        {"M0 0 Q5 10 10 0 T20 0", 49, 36, {15, -5}},
        {"M0 0 Q5 10 10 0 t10 0", 49, 36, {15, -5}},
        {"M0 0 T10 0", 25, 12, {2.5, 0}},  // control point on the start: t² along the chord
        {"M0 0 C0 10 10 10 10 0 T20 0", 57, 44, {12.5, 0}},  // T after C has no quadratic control to reflect
    };
    for (const Case& c : cases) {
        const std::vector<FineVertex> got = SVGPathData::parse(c.data);
        ASSERT_EQ(got.size(), c.vertices) << c.data;
        expectPoint(got[c.probe].pt, c.at.x, c.at.y, c.data);
        for (size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i].len, got[i - 1].len) << c.data;
    }
}

TEST(SVGPathData, Arcs) {
    struct Case {
        std::string_view data;
        size_t vertices;
        CGPoint last;
        std::optional<CGPoint> middle;  // the vertex halfway through the arc
    };
    const Case cases[] = {
        {"M0 0 A10 10 0 1 1 0 0", 1, {0, 0}, std::nullopt},  // end equals start: nothing
        {"M0 0 A0 10 0 0 1 10 0", 2, {10, 0}, std::nullopt},  // no radius: a straight edge
        {"M0 0 A5 5 0 0 1 10 0", 33, {10, 0}, CGPoint{5, -5}},
        {"M0 0 A5 5 0 0 0 10 0", 33, {10, 0}, CGPoint{5, 5}},
        {"M0 0 A1 1 0 0 1 10 0", 33, {10, 0}, CGPoint{5, -5}},  // radii too small are scaled up
        {"M10 10 a5 5 0 0 1 10 0", 33, {20, 10}, CGPoint{15, 5}},
        {"M0 0 a5,5 0 11 10,10", 33, {10, 10}, CGPoint{10, 0}},  // flags need no separator
        {"M0 0 A5 5 0 2 1 10 0", 1, {0, 0}, std::nullopt},  // a flag other than 0 or 1 ends the parse
        {"M0 0 A5 5 0 0", 1, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<FineVertex> got = SVGPathData::parse(c.data);
        ASSERT_EQ(got.size(), c.vertices) << c.data;
        expectPoint(got.back().pt, c.last.x, c.last.y, c.data);
        if (c.middle) expectPoint(got[(got.size() - 1) / 2].pt, c.middle->x, c.middle->y, c.data);
    }
    // Flags written together read as two flags.
    const auto joined = SVGPathData::parse("M0 0 a1 1 0 011 1");
    const auto apart = SVGPathData::parse("M0 0 a1 1 0 0 1 1 1");
    ASSERT_EQ(joined.size(), apart.size());
    EXPECT_EQ(joined.size(), 17u);  // a quarter circle, 16 segments of at most 0.1 radian
    for (size_t i = 0; i < joined.size(); ++i) expectPoint(joined[i].pt, apart[i].pt.x, apart[i].pt.y, "joined flags");
    expectPoint(joined.back().pt, 1, 1, "quarter arc end");
    // Sweep 1 turns clockwise on the page, about the centre (0, 1).
    for (const auto& v : joined) EXPECT_NEAR(std::hypot(v.pt.x, v.pt.y - 1), 1, 1e-9);
}

TEST(SVGPathData, ArcPointsOfRotatedEllipse) {
    // Half an ellipse with radii 10 and 5, its x axis turned by 90 degrees:
    // the tall ellipse from (0, 0) to (0, 20) bulges 5 to one side.
    const auto points = SVGPathData::arcPoints({0, 0}, 10, 5, 90, 0, 1, {0, 20});
    ASSERT_EQ(points.size(), 32u);
    expectPoint(points.back(), 0, 20, "end");
    expectPoint(points[15], 5, 10, "side");
    EXPECT_TRUE(SVGPathData::arcPoints({1, 1}, 5, 5, 0, 0, 1, {1, 1}).empty());
    // Radii no double can square give a defined number of points, never a crash.
    for (const auto& [rx, ry] : {std::pair{1e300, 1e300}, std::pair{1e300, 1e-8}, std::pair{1e-8, 1e300}}) {
        const size_t n = SVGPathData::arcPoints({0, 0}, rx, ry, 45, 1, 1, {1e300, -1e300}).size();
        EXPECT_GE(n, 4u);
        EXPECT_LE(n, 128u);
    }
}

TEST(SVGPathData, SignedAngle) {
    EXPECT_NEAR(SVGPathData::signedAngle({1, 0}, {0, 1}), kPi / 2, 1e-12);
    EXPECT_NEAR(SVGPathData::signedAngle({1, 0}, {0, -1}), -kPi / 2, 1e-12);
    EXPECT_NEAR(SVGPathData::signedAngle({1, 0}, {-3, 0}), kPi, 1e-12);
    EXPECT_NEAR(SVGPathData::signedAngle({2, 0}, {5, 0}), 0, 1e-12);
    EXPECT_NEAR(SVGPathData::signedAngle({0, 1}, {1, 0}), -kPi / 2, 1e-12);
}

TEST(SVGPathData, ScannerReaders) {
    struct Case {
        std::string_view text;
        std::vector<double> numbers;  // read until the first failure
        size_t endPos;
    };
    const Case cases[] = {
        {"1.5.5", {1.5, 0.5}, 5},
        {"10-5", {10, -5}, 4},
        {"5.", {5}, 2},
        {".5", {0.5}, 2},
        {"+.5", {0.5}, 3},
        {"1E+3", {1000}, 4},
        {"2e-1x", {0.2}, 4},
        {"1e", {1}, 1},  // the e stays unread
        {"1e+", {1}, 1},
        {", \t7", {7}, 4},
        {".", {}, 0},
        {"-", {}, 0},
        {"  x", {}, 2},  // separators are skipped even when no number follows
        {"1e999", {}, 0},
        {"3 4,5", {3, 4, 5}, 5},
    };
    for (const Case& c : cases) {
        SVGPathData::Scanner s{c.text, 0};
        std::vector<double> got;
        while (const auto v = SVGPathData::scanNumber(s)) got.push_back(*v);
        EXPECT_EQ(got, c.numbers) << c.text;
        EXPECT_EQ(s.pos, c.endPos) << c.text;
    }
    SVGPathData::Scanner flags{"11 ,0 2", 0};
    EXPECT_EQ(SVGPathData::scanFlag(flags), 1.0);
    EXPECT_EQ(SVGPathData::scanFlag(flags), 1.0);
    EXPECT_EQ(SVGPathData::scanFlag(flags), 0.0);
    EXPECT_EQ(SVGPathData::scanFlag(flags), std::nullopt);
    for (const auto& [text, ahead] : std::vector<std::pair<std::string_view, bool>>{
             {"  5", true}, {", .5", true}, {" -1", true}, {"+", true}, {" x", false}, {"", false}, {"  ", false}}) {
        const SVGPathData::Scanner s{text, 0};
        EXPECT_EQ(SVGPathData::numberAhead(s), ahead) << text;
        EXPECT_EQ(s.pos, 0u);
    }
}

TEST(SVGPathData, AppendVertexCarriesTheLength) {
    std::vector<FineVertex> vertices;
    bool started = false;
    CGPoint current(100, 100);
    SVGPathData::appendVertex(CGPoint(3, 4), vertices, started, current);
    SVGPathData::appendVertex(std::vector<CGPoint>{{6, 8}, {6, 0}}, vertices, started, current);
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_TRUE(started);
    EXPECT_EQ(vertices[0], (FineVertex{{3, 4}, 0}));  // the first vertex starts at 0 wherever the pen was
    EXPECT_EQ(vertices[1], (FineVertex{{6, 8}, 5}));
    EXPECT_EQ(vertices[2], (FineVertex{{6, 0}, 13}));
    EXPECT_EQ(current, CGPoint(6, 0));
}

TEST(SVGPathData, Resampling) {
    const auto square = SVGPathData::sampledPoints("M0 0 L10 0 Z");
    ASSERT_EQ(square.size(), 9u);  // length 20: the minimum of 8 segments, 2.5 apart
    expectPoint(square[1], 2.5, 0, "square 1");
    expectPoint(square[4], 10, 0, "square 4");
    expectPoint(square[6], 5, 0, "square 6");
    expectPoint(square[8], 0, 0, "square 8");

    const auto line = SVGPathData::sampledPoints("M0 0 L60 0");
    ASSERT_EQ(line.size(), 11u);
    for (size_t k = 0; k < line.size(); ++k) expectPoint(line[k], 6.0 * k, 0, "line");

    EXPECT_EQ(SVGPathData::sampledPoints("M0 0 L3000 0").size(), 241u);
    EXPECT_EQ(SVGPathData::sampledPoints("M0 0 L0 3000000").size(), 241u);

    // Subpaths are joined directly: the jump has no length.
    const auto two = SVGPathData::sampledPoints("M0 0 L12 0 M100 0 L112 0");
    ASSERT_EQ(two.size(), 9u);
    expectPoint(two[4], 12, 0, "end of first");
    expectPoint(two[5], 103, 0, "into second");
    expectPoint(two[8], 112, 0, "end of second");

    for (const std::string_view empty : {"", "M0 0", "M0 0 L0 0", "M5 5 Z", "junk", "M0 0 L1e308 0 L-1e308 0",
                                         "M0 0 l1e308 0 l1e308 0"})
        EXPECT_TRUE(SVGPathData::sampledPoints(empty).empty()) << empty;
}

TEST(SVGPathData, FlatteningIsBounded) {
    std::string data = "M0 0";
    const size_t curves = SVGPathData::kMaxVertices / 32 + 10;
    data.reserve(curves * 13);
    for (size_t i = 0; i < curves; ++i) data += "c1 1 2 2 3 3 ";
    const auto vertices = SVGPathData::parse(data);
    EXPECT_GE(vertices.size(), SVGPathData::kMaxVertices);
    EXPECT_LE(vertices.size(), SVGPathData::kMaxVertices + 128);
    EXPECT_EQ(SVGPathData::sampledPoints(data).size(), 241u);
}

TEST(SVGPathData, ClosedData) {
    EXPECT_TRUE(SVGPathData::isClosed("M0 0 L1 0 z"));
    EXPECT_TRUE(SVGPathData::isClosed("M0 0 L1 0 Z  \n"));
    EXPECT_FALSE(SVGPathData::isClosed("Z M0 0"));
    EXPECT_FALSE(SVGPathData::isClosed(""));
    EXPECT_FALSE(SVGPathData::isClosed("M0 0 L1 0"));
}

}  // namespace

TEST(SVGPathData, SubpathsKeepTheirOwnVertices) {
    using SVGPathData::Subpath;
    using Points = std::vector<CGPoint>;
    struct Case {
        std::string_view data;
        std::vector<Subpath> want;
    };
    const Case cases[] = {
        {"M0 0 L10 0 L10 10 Z M2 2 L4 2 L4 4 z", {{Points{{0, 0}, {10, 0}, {10, 10}}, true}, {Points{{2, 2}, {4, 2}, {4, 4}}, true}}},
        {"M0 0 L10 0 m5 5 l5 0", {{Points{{0, 0}, {10, 0}}, false}, {Points{{15, 5}, {20, 5}}, false}}},
        // Drawing on after a close starts at the closing point.
        {"M0 0 H4 V4 Z L-4 0 V-4", {{Points{{0, 0}, {4, 0}, {4, 4}}, true}, {Points{{0, 0}, {-4, 0}, {-4, -4}}, false}}},
        // Repeated points and lone moves leave nothing behind.
        {"M0 0 L0 0 L3 0 L3 0 M9 9 M1 1 L2 2", {{Points{{0, 0}, {3, 0}}, false}, {Points{{1, 1}, {2, 2}}, false}}},
        {"L5 5", {}},
        {"", {}},
        {"M0 0 L1e308 0 L-1e308 0", {}},  // no usable length
    };
    for (const Case& c : cases) EXPECT_EQ(SVGPathData::subpaths(c.data), c.want) << c.data;
    // A cubic keeps every flattened point: 32 after its start.
    const auto curve = SVGPathData::subpaths("M0 0 C0 10 10 10 10 0");
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].points.size(), 33u);
}

TEST(SVGPathData, SubpathsAreThinnedPastTheirBound) {
    std::string data = "M0 0";
    for (int i = 1; i <= 40000; ++i) data += " L" + std::to_string(i) + " " + std::to_string(i % 2);
    data += " M0 10 L5 10 L5 15 Z";
    const auto subs = SVGPathData::subpaths(data);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_LE(subs[0].points.size() + subs[1].points.size(), SVGPathData::kMaxSubpathPoints);
    EXPECT_GT(subs[0].points.size(), SVGPathData::kMaxSubpathPoints / 2);
    EXPECT_EQ(subs[1].points.size(), 3u);  // a small subpath keeps its shape
}
