#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/PathNodeLists.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/annot/LayoutHandleGeom.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

// Readable failures; found by argument lookup, so beside the records.
void PrintTo(const nodeHandle& h, std::ostream* os) {
    *os << h.which << " (" << h.x << ", " << h.y << ") of (" << h.anchorX << ", " << h.anchorY << ")";
}
void PrintTo(const nodePoint& n, std::ostream* os) { *os << n.mode << " (" << n.x << ", " << n.y << ")"; }
void PrintTo(const CGPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

using layoutdoc_test::item;
using layoutdoc_test::polygon;
using layoutdoc_test::rect;
using layoutdoc_test::withGroup;

BezierCmd2 cmd(std::string c, std::optional<double> x, std::optional<double> y) {
    BezierCmd2 b;
    b.cmd = std::move(c);
    b.x = x;
    b.y = y;
    return b;
}

BezierCmd2 curve(double x1, double y1, double x2, double y2, double x, double y, std::string c = "C") {
    BezierCmd2 b = cmd(std::move(c), x, y);
    b.x1 = x1, b.y1 = y1, b.x2 = x2, b.y2 = y2;
    return b;
}

BezierNode node(std::optional<double> x, std::optional<double> y, std::optional<std::string> mode = "free") {
    BezierNode n;
    n.x = x;
    n.y = y;
    n.mode = std::move(mode);
    return n;
}

Annotation bezier(std::string id, std::vector<BezierCmd2> commands, std::optional<std::vector<BezierNode>> nodes = {},
                  std::optional<bool> closed = {}) {
    Annotation a;
    a.id = std::move(id);
    a.type = "bezier";
    a.commands = std::move(commands);
    a.nodes = std::move(nodes);
    a.closed = closed;
    return a;
}

Annotation withoutCommands(Annotation a) {
    a.commands.reset();
    return a;
}

Annotation image(std::string id, double x, double y, double w, double h) {
    Annotation a = rect(std::move(id), x, y, w, h);
    a.type = "image";
    return a;
}

// A closed triangle edited through its nodes: node k is reached by command
// k, and the closing command 3 leads back to node 0.
Annotation closedTriangle() {
    return bezier("p",
                  {cmd("M", 0, 0), curve(20, -10, 80, -10, 100, 0), curve(110, 30, 70, 90, 50, 100),
                   curve(30, 90, -5, 40, 0, 0)},
                  std::vector<BezierNode>{node(0, 0), node(100, 0), node(50, 100, "smooth")}, true);
}

void editPoint(LayoutDoc& doc, const std::string& id, int64_t index) {
    doc.bezierEditId = id;
    doc.bezierPointEditId = id;
    doc.bezierPointEditIndex = index;
}

class PathNodeListsTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        gLayoutFit = 1.0f;
    }
    LayoutDoc& doc() { return *gLayoutDoc.get(); }
};

TEST_F(PathNodeListsTest, NodesReadMissingCoordinatesAsZeroAndAMissingModeAsFree) {
    shell_test::openPage({bezier("p", {}, std::vector<BezierNode>{node(1, 2, "corner"), node(std::nullopt, 5, {}),
                                                                  node(7, std::nullopt, "smooth")}),
                          rect("r"), bezier("cmds", {cmd("M", 0, 0), cmd("L", 5, 5)})},
                         {});
    EXPECT_EQ(bezierNodeListWin("p", doc()),
              (std::vector<nodePoint>{{1, 2, "corner"}, {0, 5, "free"}, {7, 0, "smooth"}}));
    EXPECT_TRUE(bezierNodeListWin("r", doc()).empty());
    EXPECT_TRUE(bezierNodeListWin("cmds", doc()).empty());
    EXPECT_TRUE(bezierNodeListWin("ghost", doc()).empty());
}

TEST_F(PathNodeListsTest, TheSelectedNodeShowsTheHandlesOfItsCurves) {
    struct Case {
        const char* what;
        int64_t index;
        std::vector<nodeHandle> want;
    };
    const Case cases[] = {
        // The first node of a closed path: "prev" from the closing command.
        {"first node, closed", 0, {{"prev", -5, 40, 0, 0}, {"next", 20, -10, 0, 0}}},
        {"inner node", 1, {{"prev", 80, -10, 100, 0}, {"next", 110, 30, 100, 0}}},
        {"last node", 2, {{"prev", 70, 90, 50, 100}, {"next", 30, 90, 50, 100}}},
        {"past the last node", 3, {}},
        {"negative index", -1, {}},
    };
    for (const Case& c : cases) {
        shell_test::openPage({closedTriangle()}, {"p"});
        editPoint(doc(), "p", c.index);
        EXPECT_EQ(bezierNodeControlHandlesWin("p", doc()), c.want) << c.what;
    }
}

TEST_F(PathNodeListsTest, StraightOrCollapsedSidesOfANodeHaveNoHandle) {
    struct Case {
        const char* what;
        Annotation path;
        int64_t index;
        std::vector<nodeHandle> want;
    };
    const std::vector<BezierNode> three{node(0, 0), node(100, 0), node(200, 0)};
    const Case cases[] = {
        {"straight incoming", bezier("p", {cmd("M", 0, 0), cmd("L", 100, 0), curve(120, 10, 180, 10, 200, 0)}, three),
         1, {{"next", 120, 10, 100, 0}}},
        {"lower-case curve counts", bezier("p", {cmd("M", 0, 0), curve(10, 10, 90, 10, 100, 0, "c")}, three), 1,
         {{"prev", 90, 10, 100, 0}}},
        // A handle within half a design pixel of its node marks a corner.
        {"handles on the node",
         bezier("p", {cmd("M", 0, 0), curve(10, 0, 100.3, 0.3, 100, 0), curve(100, 0.49, 190, 0, 200, 0)}, three), 1,
         {}},
        {"handle at half a pixel",
         bezier("p", {cmd("M", 0, 0), curve(10, 0, 100.5, 0, 100, 0), cmd("L", 200, 0)}, three), 1,
         {{"prev", 100.5, 0, 100, 0}}},
        // An open path's first node is reached by no curve.
        {"open path, first node", bezier("p", {cmd("M", 0, 0), curve(10, 10, 90, 10, 100, 0)}, three, false), 0,
         {{"next", 10, 10, 0, 0}}},
        // Closed but with fewer than three commands: no wrap to the last one.
        {"short closed path", bezier("p", {cmd("M", 0, 0), curve(10, 10, 90, 10, 100, 0)}, three, true), 0,
         {{"next", 10, 10, 0, 0}}},
        {"more nodes than commands", bezier("p", {cmd("M", 0, 0), curve(10, 10, 90, 10, 100, 0)}, three), 2, {}},
        {"node without coordinates",
         bezier("p", {cmd("M", 0, 0), curve(10, 10, 90, 10, 100, 0)},
                std::vector<BezierNode>{node(0, 0), node(std::nullopt, 0)}),
         1, {}},
        {"no commands", withoutCommands(bezier("p", {}, three)), 1, {}},
    };
    for (const Case& c : cases) {
        shell_test::openPage({c.path}, {"p"});
        editPoint(doc(), "p", c.index);
        EXPECT_EQ(bezierNodeControlHandlesWin("p", doc()), c.want) << c.what;
    }
}

TEST_F(PathNodeListsTest, HandlesBelongOnlyToThePathWhosePointIsSelected) {
    shell_test::openPage({closedTriangle(), bezier("q", {cmd("M", 0, 0), curve(1, 2, 3, 4, 5, 6)})}, {"p"});
    doc().bezierPointEditIndex = 1;
    EXPECT_TRUE(bezierNodeControlHandlesWin("p", doc()).empty());  // no path's point is selected
    doc().bezierPointEditId = "q";
    EXPECT_TRUE(bezierNodeControlHandlesWin("p", doc()).empty());
    EXPECT_FALSE(bezierCommandControlHandlesWin("q", doc()).empty());
    doc().bezierPointEditId = "p";
    doc().bezierPointEditIndex.reset();
    EXPECT_TRUE(bezierNodeControlHandlesWin("p", doc()).empty());
    doc().bezierPointEditIndex = 1;
    EXPECT_EQ(bezierNodeControlHandlesWin("p", doc()).size(), 2u);
    // The command lists do not apply to a node-based path, nor the node lists
    // to a command-based one.
    EXPECT_TRUE(bezierCommandControlHandlesWin("p", doc()).empty());
    EXPECT_TRUE(bezierCommandVerticesWin("p", doc()).empty());
}

TEST_F(PathNodeListsTest, CommandVerticesSkipCommandsWithoutBothCoordinates) {
    shell_test::openPage({bezier("q", {cmd("M", 0, 0), cmd("L", 10, std::nullopt), cmd("Z", std::nullopt, std::nullopt),
                                       curve(1, 2, 3, 4, 30, 40), cmd("L", std::nullopt, 7), cmd("L", 50, 60)}),
                          bezier("emptyNodes", {cmd("M", 1, 2)}, std::vector<BezierNode>{}),
                          polygon("poly", {{0, 0}, {1, 1}})},
                         {});
    EXPECT_EQ(bezierCommandVerticesWin("q", doc()), (std::vector<CGPoint>{{0, 0}, {30, 40}, {50, 60}}));
    // An empty node list counts as none: the commands are the path.
    EXPECT_EQ(bezierCommandVerticesWin("emptyNodes", doc()), (std::vector<CGPoint>{{1, 2}}));
    EXPECT_TRUE(bezierCommandVerticesWin("poly", doc()).empty());
    EXPECT_TRUE(bezierCommandVerticesWin("ghost", doc()).empty());
}

TEST_F(PathNodeListsTest, TheSelectedCurveCommandShowsBothControlPointsAtAnyDistance) {
    BezierCmd2 half = cmd("C", 90, 0);
    half.x2 = 80, half.y2 = 5;
    struct Case {
        const char* what;
        int64_t index;
        std::vector<nodeHandle> want;
    };
    const Case cases[] = {
        {"curve", 1, {{"x1y1", 10, 20, 30, 0}, {"x2y2", 30, 0, 30, 0}}},  // the second sits on its anchor
        {"straight", 2, {}},
        {"curve with one control point", 3, {{"x2y2", 80, 5, 90, 0}}},
        {"curve without an end point", 4, {}},
        {"past the end", 5, {}},
        {"negative", -1, {}},
    };
    BezierCmd2 noEnd = curve(1, 1, 2, 2, 0, 0);
    noEnd.y.reset();
    for (const Case& c : cases) {
        shell_test::openPage(
            {bezier("q", {cmd("M", 0, 0), curve(10, 20, 30, 0, 30, 0), cmd("L", 60, 0), half, noEnd})}, {"q"});
        editPoint(doc(), "q", c.index);
        EXPECT_EQ(bezierCommandControlHandlesWin("q", doc()), c.want) << c.what;
    }
}

TEST_F(PathNodeListsTest, PolygonVerticesSkipPointsOfFewerThanTwoNumbers) {
    shell_test::openPage({polygon("poly", {{10, 20}, {5}, {}, {30, 40, 99}, {50, 60}}), rect("r"),
                          bezier("q", {cmd("M", 0, 0)})},
                         {});
    EXPECT_EQ(polygonVertexListWin("poly", doc()), (std::vector<CGPoint>{{10, 20}, {30, 40}, {50, 60}}));
    EXPECT_TRUE(polygonVertexListWin("r", doc()).empty());
    EXPECT_TRUE(polygonVertexListWin("q", doc()).empty());
    EXPECT_TRUE(polygonVertexListWin("ghost", doc()).empty());
}

TEST_F(PathNodeListsTest, ASingleObjectTurnsAboutTheCentreOfItsBox) {
    Annotation l;
    l.id = "l";
    l.type = "line";
    l.x = 0, l.y = 0, l.x2 = 10, l.y2 = 10;
    Annotation r = rect("r", 100, 50, 80, 40);
    r.rotation = 30;
    shell_test::openPage({r, polygon("poly", {{0, 0}, {40, 0}, {40, 20}}), l}, {});
    EXPECT_EQ(annotationRotationCenterWin("r", doc()), (Float2{140, 70}));
    EXPECT_EQ(annotationRotationCenterWin("poly", doc()), (Float2{20, 10}));
    EXPECT_FALSE(annotationRotationCenterWin("l", doc()));  // a line turns by its own handle
    EXPECT_FALSE(annotationRotationCenterWin("ghost", doc()));
}

PlotItem groupedItem(std::string id, std::string group) {
    PlotItem p = item(std::move(id), 300, 100, 100, 80);
    p.groupId = std::move(group);
    return p;
}

class GroupRotateHandleTest : public PathNodeListsTest {
protected:
    // Two images of one group: bounds (100, 100) to (250, 190), centre
    // (175, 145), half diagonal hypot(150, 90) / 2.
    void openGroup(std::optional<double> firstRotation = {}) {
        Annotation a = withGroup(image("a", 100, 100, 50, 50), "G1");
        a.rotation = firstRotation;
        shell_test::openPage({a, withGroup(image("b", 200, 140, 50, 50), "G1")}, {"a", "b"});
    }
    static double halfDiagonal() { return std::hypot(150.0, 90.0) / 2; }
};

TEST_F(GroupRotateHandleTest, AWholeGroupTurnsAboutItsMiddleWithTheHandleBeyondItsCorner) {
    struct Case {
        float zoom;
        std::optional<double> rotation;
        double extra;  // design pixels beyond the half diagonal
    };
    const Case cases[] = {{1, {}, 32}, {2, {}, 16}, {1, 90, 32}, {4, -90, 8}, {0.5f, 180, 64}, {0.001f, {}, 3200}, {NAN, {}, 3200}};
    for (const Case& c : cases) {
        gLayoutFit = c.zoom;
        openGroup(c.rotation);
        const std::optional<GroupRotateHandleWin> h = groupRotateHandlePointWin(doc());
        ASSERT_TRUE(h) << c.zoom;
        EXPECT_EQ(h->center, (Float2{175, 145})) << c.zoom;
        const double d = halfDiagonal() + c.extra, t = c.rotation.value_or(0) * std::numbers::pi / 180;
        EXPECT_NEAR(h->handle.x, 175 + d * std::cos(t), 1e-3) << c.zoom << " " << c.rotation.value_or(0);
        EXPECT_NEAR(h->handle.y, 145 + d * std::sin(t), 1e-3) << c.zoom << " " << c.rotation.value_or(0);
        // The classification given by the caller is the one computed here.
        EXPECT_EQ(groupRotateHandlePointWin(doc(), doc().selectionHandleClassification()), h);
    }
}

TEST_F(GroupRotateHandleTest, OnlyOneWholeGroupOfAnnotationsGetsAGroupHandle) {
    struct Case {
        const char* what;
        std::vector<Annotation> annots;
        std::vector<PlotItem> items;
        std::vector<std::string> selected;
    };
    const Case cases[] = {
        {"a group holding a plot item",
         {withGroup(image("a", 100, 100, 50, 50), "G1")},
         {groupedItem("L1", "G1")},
         {"a", "L1"}},
        {"one object", {withGroup(image("a", 100, 100, 50, 50), "G1")}, {}, {"a"}},
        {"two loose objects", {image("a", 100, 100, 50, 50), image("b", 200, 100, 50, 50)}, {}, {"a", "b"}},
        {"a group and a loose object",
         {withGroup(image("a", 100, 100, 50, 50), "G1"), withGroup(image("b", 200, 100, 50, 50), "G1"),
          image("c", 300, 100, 50, 50)},
         {},
         {"a", "b", "c"}},
        {"two whole groups",
         {withGroup(image("a", 100, 100, 50, 50), "G1"), withGroup(image("b", 200, 100, 50, 50), "G1"),
          withGroup(image("c", 300, 100, 50, 50), "G2"), withGroup(image("d", 400, 100, 50, 50), "G2")},
         {},
         {"a", "b", "c", "d"}},
        {"part of a group",
         {withGroup(image("a", 100, 100, 50, 50), "G1"), withGroup(image("b", 200, 100, 50, 50), "G1"),
          withGroup(image("c", 300, 100, 50, 50), "G1")},
         {},
         {"a", "b"}},
        {"nothing selected", {image("a", 100, 100, 50, 50)}, {}, {}},
    };
    for (const Case& c : cases) {
        gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page(c.annots, c.items)}, 0);
        doc().setSelection(c.selected, false);
        EXPECT_FALSE(groupRotateHandlePointWin(doc())) << c.what;
    }
}

TEST_F(GroupRotateHandleTest, WhileTheGroupIsTurnedTheHandleFollowsTheDragNotTheSelection) {
    openGroup();
    gGroupRotateActive = true;
    gGroupRotateCenterX = 10.0f;
    gGroupRotateCenterY = 20.0f;
    gGroupRotateDist = 100.0f;
    gGroupRotateDeg = -90.0;
    const GroupRotateHandleWin want{{10, 20}, {10, -80}};
    const auto near = [&](const std::optional<GroupRotateHandleWin>& h, const char* what) {
        ASSERT_TRUE(h) << what;
        EXPECT_EQ(h->center, want.center) << what;
        EXPECT_NEAR(h->handle.x, want.handle.x, 1e-4) << what;
        EXPECT_NEAR(h->handle.y, want.handle.y, 1e-4) << what;
    };
    near(groupRotateHandlePointWin(doc()), "the group");
    doc().setSelection({"a"}, false);
    near(groupRotateHandlePointWin(doc()), "one member");

    gGroupRotateActive = false;
    EXPECT_FALSE(groupRotateHandlePointWin(doc()));
}

}  // namespace
