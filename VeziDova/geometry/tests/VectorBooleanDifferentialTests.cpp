// ctest-labels: booleans
// The unions of the three engines against Clipper's union of the same shapes
// (64 points per curve): the area the result outlines enclose by the even-odd
// rule matches within 0.5 % for the exact engines and 2 % for the raster.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/geometry/tests/ClipperReference.h"
#include "VeziDova/geometry/tests/RandomShapes.h"

namespace {

using RandomShapes::Kind;

// The count sits behind a shared pointer, so copies of the generator continue one sequence and the
// lambda needs no mutable. Each call to counter() starts again at "n1".
VectorBoolean::IdGenerator counter() {
    auto n = std::make_shared<int>(0);
    return [n] { return "n" + std::to_string(++*n); };
}

// Moves the point by up to spread along each axis. The braces fix the order of the draws, x before
// y, which a plain function call would not.
CGPoint near(std::mt19937_64& rng, CGPoint c, double spread) {
    std::uniform_real_distribution<double> u(-spread, spread);
    return {c.x + u(rng), c.y + u(rng)};
}

// Centres lie up to 250 apart along each axis and sizes run from 50 to 500, so the rounds can
// produce crossing, nested and separate pairs alike.
TEST(VectorBooleanDifferential, ExactEnginesMatchClipper) {
    std::mt19937_64 rng(1717);
    const std::pair<Kind, Kind> pairs[] = {{Kind::ellipse, Kind::ellipse}, {Kind::blob, Kind::ellipse},
                                           {Kind::rect, Kind::blob},      {Kind::blob, Kind::blob},
                                           {Kind::rect, Kind::ellipse},   {Kind::ellipse, Kind::rect}};
    for (int round = 0; round < 200; ++round) {
        const auto [ka, kb] = pairs[round % 6];
        const Annotation a = RandomShapes::make(rng, ka, {500, 500}, 50, 500);
        const Annotation b = RandomShapes::make(rng, kb, near(rng, {500, 500}, 250), 50, 500);
        const std::vector<Annotation> shapes{a, b};
        // The simple engine goes first and returns no value for a rectangle with an ellipse. Those
        // pairs, and any empty result, go on to the second engine, whose name then appears in the
        // failure message.
        std::optional<std::vector<Annotation>> result = VectorBoolean::combineSimpleShapes("union", shapes, counter());
        std::string engine = "simple";
        if (!result || result->empty()) {
            result = VectorBoolean::combineRectWithEllipse("union", shapes, counter());
            engine = "rect-ellipse";
        }
        ASSERT_TRUE(result && !result->empty()) << "round " << round;
        const double want = ClipperReference::unionArea(shapes);
        const double got = ClipperReference::evenOddArea(*result);
        // The tolerance is relative: for a reference area of 100,000 the result may differ by 500.
        EXPECT_NEAR(got, want, want * 0.005) << "round " << round << " (" << engine << ")";
    }
}

TEST(VectorBooleanDifferential, RasterEngineMatchesClipper) {
    std::mt19937_64 rng(11317);
    const Kind kinds[] = {Kind::ellipse, Kind::rect, Kind::polygon, Kind::blob};
    for (int round = 0; round < 200; ++round) {
        std::vector<Annotation> shapes;
        // Gives 2 to 12 shapes. The kinds rotate with the round and the index, so a round of two
        // mixes two neighbouring kinds and a round of four or more has them all.
        const int count = 2 + round % 11;
        const CGPoint centre(400, 300);
        for (int i = 0; i < count; ++i) {
            shapes.push_back(RandomShapes::make(rng, kinds[(round + i) % 4], near(rng, centre, 200), 50, 500));
        }
        const std::vector<Annotation> result = VectorBoolean::combineByRaster("union", shapes);
        // Unlike the exact engines, this one returns a plain list, so a failure to combine can
        // only show as an empty one.
        ASSERT_FALSE(result.empty()) << "round " << round;
        const double want = ClipperReference::unionArea(shapes);
        const double got = ClipperReference::evenOddArea(result);
        EXPECT_NEAR(got, want, want * 0.02) << "round " << round;
    }
}

}  // namespace
