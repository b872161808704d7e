// ctest-labels: booleans
// Welding piece ends, linking pieces into chains and chains into outlines;
// the grid welding held against the plain loop.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "VeziDova/geometry/VectorBooleanAssembly.h"

using VectorBoolean::GSeg;

namespace {

GSeg L(double x0, double y0, double x1, double y1) { return GSeg::line({x0, y0}, {x1, y1}, "a"); }
GSeg C(CGPoint p0, CGPoint c1, CGPoint c2, CGPoint p1) { return GSeg::cubic(p0, c1, c2, p1, "a"); }

TEST(VectorBooleanAssembly, WeldingDistances) {
    // 0.2 apart: welded to the middle, and the chain closes.
    auto welded = VectorBoolean::weldEndpoints({L(0, 0, 10, 0), L(10.2, 0, 10, 10), L(10, 10, 0, 0)}, 0.25);
    EXPECT_EQ(welded[0].p1, CGPoint(10.1, 0));
    EXPECT_EQ(welded[1].p0, CGPoint(10.1, 0));
    EXPECT_EQ(VectorBoolean::chainPieces(welded).size(), 1u);
    // 0.3 apart: not welded; the chain breaks there.
    welded = VectorBoolean::weldEndpoints({L(0, 0, 10, 0), L(10.3, 0, 10, 10), L(10, 10, 0, 0)}, 0.25);
    EXPECT_EQ(welded[0].p1, CGPoint(10, 0));
    EXPECT_EQ(VectorBoolean::chainPieces(welded).size(), 2u);
    // Distances count from the seed: the second and third end are each 0.2
    // from the first and 0.4 apart, and still join one cluster.
    welded = VectorBoolean::weldEndpoints({L(0, 0, 5, 5), L(-0.2, 0, 5, 6), L(0.2, 0, 5, 7)}, 0.25);
    EXPECT_EQ(welded[1].p0, CGPoint(0, 0));
    EXPECT_EQ(welded[2].p0, CGPoint(0, 0));
}

TEST(VectorBooleanAssembly, StraightestContinuation) {
    // Two pieces leave (10, 0): straight on wins whatever the index order.
    const std::vector<GSeg> pieces = {L(0, 0, 10, 0), L(10, 0, 10, 10), L(10, 0, 20, 1)};
    auto chains = VectorBoolean::chainPieces(pieces);
    ASSERT_EQ(chains.size(), 2u);
    ASSERT_EQ(chains[0].size(), 2u);
    EXPECT_EQ(chains[0][1], pieces[2]);
    // Equal cosines: the lower index.
    const std::vector<GSeg> tie = {L(0, 0, 10, 0), L(10, 0, 10, 10), L(10, 0, 10, -10)};
    chains = VectorBoolean::chainPieces(tie);
    EXPECT_EQ(chains[0][1], tie[1]);
}

TEST(VectorBooleanAssembly, ChainStopsWhenBackAtItsStart) {
    // Back at (0, 0) after three pieces, although a fourth also starts there.
    const std::vector<GSeg> pieces = {L(0, 0, 10, 0), L(10, 0, 0, 10), L(0, 10, 0, 0), L(0, 0, -10, 0)};
    const auto chains = VectorBoolean::chainPieces(pieces);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0].size(), 3u);
    EXPECT_EQ(chains[1].size(), 1u);
}

TEST(VectorBooleanAssembly, OutlinesFromChains) {
    const Annotation square = VectorBoolean::annotationFromChain(
        {L(0, 0, 10, 0), L(10, 0, 10, 10), L(10, 10, 0, 10), L(0, 10, 0, 0)}, "#123456", 2);
    EXPECT_EQ(square.commands->size(), 5u);
    ASSERT_EQ(square.nodes->size(), 4u);
    for (const BezierNode& n : *square.nodes) EXPECT_EQ(n.mode, "corner");
    EXPECT_EQ(square.type, "bezier");
    EXPECT_EQ(square.fillColor, "transparent");
    EXPECT_EQ(square.closed, true);
    EXPECT_FALSE(square.id.has_value());

    // Cubics meeting at a sharp angle are still "smooth" nodes.
    const Annotation lens = VectorBoolean::annotationFromChain(
        {C({0, 0}, {3, 5}, {7, 5}, {10, 0}), C({10, 0}, {7, -5}, {3, -5}, {0, 0})}, "#000", 1);
    ASSERT_EQ(lens.nodes->size(), 2u);
    for (const BezierNode& n : *lens.nodes) EXPECT_EQ(n.mode, "smooth");

    // The first node is smooth only when the last and the first piece are cubics.
    const Annotation mixed = VectorBoolean::annotationFromChain(
        {C({0, 0}, {3, 5}, {7, 5}, {10, 0}), C({10, 0}, {10, -5}, {5, -5}, {5, -5}), L(5, -5, 0, 0)}, "#000", 1);
    ASSERT_EQ(mixed.nodes->size(), 3u);
    EXPECT_EQ((*mixed.nodes)[0].mode, "corner");
    EXPECT_EQ((*mixed.nodes)[1].mode, "smooth");
    EXPECT_EQ((*mixed.nodes)[2].mode, "corner");
    EXPECT_EQ(VectorBoolean::moveCommand({L(1, 2, 3, 4)}).cmd, "M");
}

TEST(VectorBooleanAssembly, GridWeldingMatchesThePlainLoop) {
    std::mt19937_64 rng(104);
    for (int round = 0; round < 100; ++round) {
        std::uniform_real_distribution<double> u(0, 5 + round);
        std::vector<GSeg> pieces;
        for (int i = 0; i < 20 + round * 5; ++i) {
            // Ends snapped near a coarse lattice, so that many lie close together.
            auto near = [&] { return CGPoint(std::round(u(rng)) + u(rng) * 0.05, std::round(u(rng)) + u(rng) * 0.05); };
            pieces.push_back(i % 3 ? L(near().x, near().y, near().x, near().y) : C(near(), near(), near(), near()));
        }
        EXPECT_EQ(VectorBoolean::weldEndpoints(pieces, 0.25, SearchMode::pruned),
                  VectorBoolean::weldEndpoints(pieces, 0.25, SearchMode::plain))
            << round;
    }
}

}  // namespace
