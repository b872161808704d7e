// ctest-labels: booleans
// Frame polygons recognised as stroked rectangles: both axis forms, the
// colour and shape conditions, uneven frames and stray points.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/geometry/PolygonRectify.h"
#include "VeziDova/geometry/tests/ShapeFixtures.h"

using namespace ShapeFixtures;
using PolygonRectify::AxisSpec;
using PolygonRectify::RingRect;

namespace {

// Outer edge (0, 0)–(w, h), inner edge inset by tx along x and ty along y,
// with the joins at the top-left corner.
Annotation framePolygon(double w, double h, double tx, double ty) {
    Annotation a = polygon({{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0},
                            {tx, ty}, {tx, h - ty}, {w - tx, h - ty}, {w - tx, ty}, {tx, ty}});
    a.fillColor = "#336699";
    return a;
}

TEST(PolygonRectify, EdgePairFrameBecomesCentreLineRect) {
    const auto r = PolygonRectify::rectifyAnnotation(framePolygon(100, 60, 4, 4), 0.9);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (RingRect{2, 2, 96, 56, 4, "#336699", "transparent"}));
}

TEST(PolygonRectify, CentreLineFrame) {
    // The joins run along the centre line, so each axis has six levels.
    Annotation a = polygon({{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}, {2, 2}, {98, 2}, {98, 58}, {2, 58},
                            {2, 2}, {4, 4}, {4, 56}, {96, 56}, {96, 4}, {4, 4}, {2, 2}});
    a.fillColor = "#000000";
    a.color = "";
    const auto r = PolygonRectify::rectifyAnnotation(a, 0.9);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (RingRect{2, 2, 96, 56, 4, "#000000", "transparent"}));
}

TEST(PolygonRectify, RefusedPolygons) {
    auto with = [](auto change) {
        Annotation a = framePolygon(100, 60, 4, 4);
        change(a);
        return a;
    };
    const struct {
        std::string name;
        Annotation shape;
    } cases[] = {
        {"visible stroke", with([](Annotation& a) { a.color = "#000000"; })},
        {"fill none", with([](Annotation& a) { a.fillColor = "none"; })},
        {"fill transparent", with([](Annotation& a) { a.fillColor = "transparent"; })},
        {"no fill", with([](Annotation& a) { a.fillColor.reset(); })},
        {"open", with([](Annotation& a) { a.closed = false; })},
        {"closed unset", with([](Annotation& a) { a.closed.reset(); })},
        {"not a polygon", with([](Annotation& a) { a.type = "bezier"; })},
        {"seven points", with([](Annotation& a) { a.points->resize(7); })},
        // Mean thickness 5; each axis is 1 away from it, not under 0.9.
        {"4 thick along x, 6 along y", [] {
             Annotation a = framePolygon(100, 60, 4, 6);
             return a;
         }()},
        {"stray point inside", with([](Annotation& a) { a.points->push_back({50, 30}); })},
        {"point with one number", with([](Annotation& a) { a.points->push_back({4}); })},
        {"frame thinner than the tolerance", [] { return framePolygon(100, 60, 0.8, 0.8); }()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(PolygonRectify::rectifyAnnotation(c.shape, 0.9).has_value()) << c.name;
    }
}

TEST(PolygonRectify, ClusterLevelsKeepEachRunsSmallestValue) {
    EXPECT_EQ(PolygonRectify::clusterLevels({100, 0.5, 96, 0, 99.6, 4}, 0.9), (std::vector<double>{0, 4, 96, 99.6}));
    // A chain of close values starts a new level once a full tolerance away.
    EXPECT_EQ(PolygonRectify::clusterLevels({0, 0.5, 1.0, 1.5}, 0.9), (std::vector<double>{0, 1.0}));
    EXPECT_TRUE(PolygonRectify::clusterLevels({}, 0.9).empty());
}

TEST(PolygonRectify, AxisSpecForms) {
    EXPECT_EQ(PolygonRectify::axisSpec({0, 2, 4, 96, 98, 100}, 0.9),
              (AxisSpec{0, 2, 4, 96, 98, 100, 4, "centerline"}));
    EXPECT_EQ(PolygonRectify::axisSpec({0, 4, 96, 100}, 0.9), (AxisSpec{0, 2, 4, 96, 98, 100, 4, "edge-pair"}));
    // A gap 1 away from the mean of the six-level form.
    EXPECT_FALSE(PolygonRectify::axisSpec({0, 1, 4, 96, 98, 100}, 0.9).has_value());
    // Edge pairs of unequal thickness, and a thickness within the tolerance.
    EXPECT_FALSE(PolygonRectify::axisSpec({0, 4, 96, 101}, 0.9).has_value());
    EXPECT_FALSE(PolygonRectify::axisSpec({0, 0.9, 99.1, 100}, 0.9).has_value());
    EXPECT_FALSE(PolygonRectify::axisSpec({0, 4, 100}, 0.9).has_value());
}

}  // namespace
