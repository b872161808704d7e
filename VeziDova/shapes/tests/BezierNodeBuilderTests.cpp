// Nodes derived from path commands: which commands give nodes, closing merge,
// modes and the handles taken from neighbouring commands.

#include "VeziDova/shapes/BezierNodeBuilder.h"

#include <gtest/gtest.h>

#include "VeziDova/shapes/tests/ShapeTestSupport.h"

namespace {

using namespace ShapeTest;
using Handle = std::optional<std::vector<double>>;
using BezierNodeBuilder::nodesFromCommands;

TEST(BezierNodeBuilder, NothingWithoutACompleteFirstCommand) {
    EXPECT_TRUE(nodesFromCommands({}, {"corner"}).empty());
    BezierCmd2 noY = M(0, 0);
    noY.y.reset();
    EXPECT_TRUE(nodesFromCommands({noY, L(10, 0), L(10, 10)}, {}).empty());
}

TEST(BezierNodeBuilder, OpenCurveTakesHandlesFromTheCurve) {
    const auto nodes = nodesFromCommands({M(0, 0), C(10, 0, 3, 3, 7, 3)}, {"corner", "smooth"});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0], node(0, 0, "corner", std::nullopt, std::vector<double>{3, 3}));
    EXPECT_EQ(nodes[1], node(10, 0, "smooth", std::vector<double>{7, 3}, std::nullopt));
}

TEST(BezierNodeBuilder, ClosedOutlinesMergeTheirRepeatedStart) {
    // Closed by a line: the closing "L" gives node 0 its own position as
    // in-handle, and the last node its own position as out-handle.
    const auto byLine = nodesFromCommands({M(0, 0), L(10, 0), L(10, 10), L(0, 0)}, {});
    ASSERT_EQ(byLine.size(), 3u);
    EXPECT_EQ(byLine[0], node(0, 0, "corner", std::vector<double>{0, 0}, std::vector<double>{0, 0}));
    EXPECT_EQ(byLine[1], node(10, 0, "corner", std::vector<double>{10, 0}, std::vector<double>{10, 0}));
    EXPECT_EQ(byLine[2], node(10, 10, "corner", std::vector<double>{10, 10}, std::vector<double>{10, 10}));

    // Closed by a curve: node 0 reads the closing command's second control
    // point, the last node its first.
    const auto byCurve = nodesFromCommands({M(0, 0), L(10, 0), L(10, 10), C(0, 0, 8, 12, 2, 4)}, {});
    ASSERT_EQ(byCurve.size(), 3u);
    EXPECT_EQ(byCurve[0].inCtrl, Handle(std::vector<double>{2, 4}));
    EXPECT_EQ(byCurve[2].outCtrl, Handle(std::vector<double>{8, 12}));

    // 2e-9 apart is not the same point; two commands never merge.
    EXPECT_EQ(nodesFromCommands({M(0, 0), L(10, 0), L(10, 10), L(2e-9, 0)}, {}).size(), 4u);
    EXPECT_EQ(nodesFromCommands({M(0, 0), L(0, 0)}, {}).size(), 2u);
}

TEST(BezierNodeBuilder, FirstNodeOfAnOpenPathTakesNoHandleFromItsMove) {
    const auto nodes = nodesFromCommands({M(0, 0), L(5, 0)}, {"smooth"});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_FALSE(nodes[0].inCtrl);
    EXPECT_EQ(nodes[0].outCtrl, Handle(std::vector<double>{0, 0}));
    EXPECT_EQ(nodes[1].mode, "corner");  // past the end of the mode list
    EXPECT_FALSE(nodes[1].outCtrl);
}

TEST(BezierNodeBuilder, IncompleteCommandsGiveIncompleteNodes) {
    BezierCmd2 noX = L(0, 7);
    noX.x.reset();
    BezierCmd2 curveWithoutSecond = C(20, 0, 12, 1, 18, 1);
    curveWithoutSecond.y2.reset();
    BezierCmd2 lowerCase = C(30, 0, 22, 1, 28, 1);
    lowerCase.cmd = "c";
    const auto nodes = nodesFromCommands({M(0, 0), noX, curveWithoutSecond, lowerCase},
                                         {"smooth", "smooth", "smooth", "smooth", "surplus"});
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_FALSE(nodes[1].x);
    EXPECT_EQ(nodes[1].inCtrl, Handle(std::vector<double>{0, 7}));   // the "L" handle reads x as 0
    EXPECT_EQ(nodes[0].outCtrl, Handle(std::vector<double>{0, 0}));  // next command is an "L"
    EXPECT_FALSE(nodes[2].inCtrl);                                   // a "C" without x2/y2
    EXPECT_FALSE(nodes[2].outCtrl);                                  // "c" is not "C"
    EXPECT_FALSE(nodes[3].inCtrl);
    for (const BezierNode& n : nodes) EXPECT_EQ(n.mode, "smooth");
}

}  // namespace
