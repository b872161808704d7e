// Nodes to commands (automatic handles, closing segment) and commands to
// nodes (handles by position, inheritance from earlier nodes, insertion).
// ctest-labels: shapes

#include "VeziDova/shapes/BezierNodeConversion.h"

#include <gtest/gtest.h>

#include "VeziDova/shapes/tests/ShapeTestSupport.h"

namespace {

using namespace ShapeTest;
using Handle = std::optional<std::vector<double>>;

// The closing flag is true in both calls and has no effect below two nodes: an empty list gives an
// empty path, and a lone node gives its move without a segment back to itself.
TEST(BezierCommandsFromNodes, OneNodeIsAMoveAndNoneIsNothing) {
    EXPECT_TRUE(bezierCommandsFromNodes({}, true).empty());
    expectCommandsNear(bezierCommandsFromNodes({node(3, 4)}, true), {M(3, 4)});
}

// One segment results whether the flag is unset or true. The nodes are given neither mode nor
// handles, so the control points are automatic: a sixth of the 60-unit span, 10, in from each end,
// hence x = 10 and x = 50.
TEST(BezierCommandsFromNodes, TwoNodesNeverClose) {
    const std::vector<BezierCmd2> want{M(0, 0), C(60, 0, 10, 0, 50, 0)};
    expectCommandsNear(bezierCommandsFromNodes({node(0, 0), node(60, 0)}, std::nullopt), want);
    expectCommandsNear(bezierCommandsFromNodes({node(0, 0), node(60, 0)}, true), want);
}

// From three nodes on the path can close, and the fourth command leads back to node 0. A corner
// without handles puts its control points on its own position, so the sides are curve commands
// that draw straight.
TEST(BezierCommandsFromNodes, ClosedTriangleByMode) {
    const std::vector<BezierNode> corners{node(0, 0, "corner"), node(100, 0, "corner"), node(100, 100, "corner")};
    expectCommandsNear(bezierCommandsFromNodes(corners, true),
                       {M(0, 0), C(100, 0, 0, 0, 100, 0), C(100, 100, 100, 0, 100, 100), C(0, 0, 100, 100, 0, 0)});

    const std::vector<BezierNode> smooth{node(0, 0, "smooth"), node(100, 0, "smooth"), node(100, 100, "smooth")};
    const auto cmds = bezierCommandsFromNodes(smooth, true);
    ASSERT_EQ(cmds.size(), 4u);
    // Neighbours wrap around a closed outline. For node 0 they are (100, 100) and (100, 0), and a
    // sixth of the step between them gives the out-handle (0, -16.67). Node 1 goes back a sixth of
    // (100, 100) from (100, 0), which gives (83.33, -16.67).
    EXPECT_NEAR(*cmds[1].x1, 0, 1e-9);
    EXPECT_NEAR(*cmds[1].y1, -16.666666666666668, 1e-9);
    EXPECT_NEAR(*cmds[1].x2, 83.33333333333333, 1e-9);
    EXPECT_NEAR(*cmds[1].y2, -16.666666666666668, 1e-9);
}

// A handle needs at least two numbers. {5, 5} replaces the corner's own position, {7} is too short
// and leaves node 1 to its mode, and {15, 3, 99} is used without its third number.
TEST(BezierCommandsFromNodes, ExplicitHandlesWinOverModes) {
    const std::vector<BezierNode> nodes{node(0, 0, "corner", std::nullopt, std::vector<double>{5, 5}),
                                        node(10, 0, "corner", std::vector<double>{7}),  // one number: no handle
                                        node(20, 0, "free", std::vector<double>{15, 3, 99})};
    const auto cmds = bezierCommandsFromNodes(nodes, false);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[1], C(10, 0, 5, 5, 10, 0));
    EXPECT_EQ(cmds[2].x2, 15);
    EXPECT_EQ(cmds[2].y2, 3);
}

// The dropped node's handles {1, 1} and {2, 2} must go with it, or they would bend the segment
// that now joins its two neighbours directly.
TEST(BezierCommandsFromNodes, NodesWithoutPositionAreLeftOutWholly) {
    BezierNode noY = node(50, 50, "corner", std::vector<double>{1, 1}, std::vector<double>{2, 2});
    noY.y.reset();
    const auto cmds = bezierCommandsFromNodes({node(0, 0, "corner"), noY, node(10, 0, "corner")}, false);
    expectCommandsNear(cmds, {M(0, 0), C(10, 0, 0, 0, 10, 0)});
}

// Node i takes its in-handle from command i and its out-handle from command i + 1, if that command
// is a curve. Lines give no handle here, unlike in nodesFromCommands.
TEST(FreeNodesFromCommands, HandlesByPositionWithoutInheritance) {
    const auto nodes = freeNodesFromCommands({M(0, 0), L(10, 0), C(20, 0, 12, 3, 18, 3)});
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0], node(0, 0, "free"));
    EXPECT_EQ(nodes[1], node(10, 0, "free", std::nullopt, std::vector<double>{12, 3}));
    EXPECT_EQ(nodes[2], node(20, 0, "free", std::vector<double>{18, 3}, std::nullopt));
    EXPECT_TRUE(freeNodesFromCommands({}).empty());
}

// The {2, 2} of the first command is dropped because no segment arrives at node 0. The second
// command counts as a curve although its letter is "c", which nodesFromCommands does not accept.
TEST(FreeNodesFromCommands, LowerCaseCurvesCountAndNodeZeroNeverTakesAnInHandle) {
    BezierCmd2 first = C(0, 0, 1, 1, 2, 2);  // a curve as first command
    BezierCmd2 second = C(10, 0, 3, 3, 8, 8);
    second.cmd = "c";
    const auto nodes = freeNodesFromCommands({first, second});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_FALSE(nodes[0].inCtrl);
    EXPECT_EQ(nodes[0].outCtrl, Handle(std::vector<double>{3, 3}));
    EXPECT_EQ(nodes[1].inCtrl, Handle(std::vector<double>{8, 8}));
}

// With a node inserted at index 1, the nodes from there on read the reference one place back: node
// 1 reads entry 0 and node 2 reads entry 1. The commands are all lines, so no curve handle hides
// what is inherited.
TEST(FreeNodesFromCommands, InsertedNodeShiftsTheReference) {
    const std::vector<BezierNode> reference{node(0, 0, "corner", std::vector<double>{-1, -1}),
                                            node(10, 0, std::nullopt, std::nullopt, std::vector<double>{11})};
    const auto nodes = freeNodesFromCommands({M(0, 0), L(5, 0), L(10, 0)}, reference, true, 1, false, "free");
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].mode, "corner");
    EXPECT_EQ(nodes[0].inCtrl, Handle(std::vector<double>{-1, -1}));
    EXPECT_EQ(nodes[1].mode, "free");                                 // the inserted mode
    EXPECT_EQ(nodes[1].inCtrl, Handle(std::vector<double>{-1, -1}));  // reference node 0 again
    EXPECT_EQ(nodes[2].mode, "free");                                 // reference node 1 has none
    EXPECT_FALSE(nodes[2].outCtrl);                                   // a one-number handle is dropped
}

// The one curve sets the out-handle of node 0 and the in-handle of node 1, replacing {1, 9} and
// {9, 9}. The reference has to survive on the sides no curve touches, or an edit of one segment
// would lose its neighbours' handles.
TEST(FreeNodesFromCommands, CurveHandlesReplaceInheritedOnesOnTheirSideOnly) {
    const std::vector<BezierNode> reference{
        node(0, 0, "smooth", std::nullopt, std::vector<double>{1, 9}),
        node(10, 0, "smooth", std::vector<double>{9, 9}, std::vector<double>{11, 9})};
    const auto nodes = freeNodesFromCommands({M(0, 0), C(10, 0, 2, 2, 8, 2)}, reference, true);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].outCtrl, Handle(std::vector<double>{2, 2}));
    EXPECT_EQ(nodes[1].inCtrl, Handle(std::vector<double>{8, 2}));
    EXPECT_EQ(nodes[1].outCtrl, Handle(std::vector<double>{11, 9}));  // no command leaves it
}

}  // namespace
