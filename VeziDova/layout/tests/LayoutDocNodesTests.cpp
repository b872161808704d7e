// ctest-labels: shapes
// Drafting paths and polygons click by click, node dragging and the node
// operations of path editing, each with its undo steps.

#include <gtest/gtest.h>

#include "VeziDova/shapes/BezierNodeConversion.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/shapes/PathCommands.h"

using namespace layoutdoc_test;
using PathCommands::curveTo;
using PathCommands::lineTo;
using PathCommands::moveTo;

namespace {

// Follows a path from its first click to later node edits and checks shape, selection and undo
// steps along the way. A path may hold nodes, from which its commands are rebuilt, or commands
// alone, and the operations treat the two forms differently. The helpers build either form, and
// one of them returns a live reference into the active page, so the id must exist and later
// changes show through it. Drafts keep their id in the document until they are finished or
// cancelled. Dragging calls are checked through geometry, while node operations are also checked
// for the undo steps they record.
const Annotation& get(LayoutDoc& doc, const std::string& id) {
    return doc.activePage().annotsList()[static_cast<size_t>(*doc.annotationSlot(id))];
}

// Mode and handles stay unset unless given, which is different from a handle lying on the node
// itself.
BezierNode node(double x, double y, std::optional<std::string> mode = std::nullopt,
                std::optional<std::vector<double>> in = std::nullopt,
                std::optional<std::vector<double>> out = std::nullopt) {
    BezierNode n;
    n.x = x;
    n.y = y;
    n.mode = std::move(mode);
    n.inCtrl = std::move(in);
    n.outCtrl = std::move(out);
    return n;
}

Annotation path(std::string id, std::vector<BezierNode> nodes, bool closed) {
    Annotation a;
    a.id = std::move(id);
    a.type = "bezier";
    a.closed = closed;
    // The commands are built before the nodes are moved away on the next line; in the other order
    // they would come from an emptied list.
    a.commands = bezierCommandsFromNodes(nodes, closed);
    a.nodes = std::move(nodes);
    return a;
}

// Leaves nodes unset, which makes the document edit the commands directly.
Annotation commandPath(std::string id, std::vector<BezierCmd2> cmds, bool closed = false) {
    Annotation a;
    a.id = std::move(id);
    a.type = "bezier";
    a.closed = closed;
    a.commands = std::move(cmds);
    return a;
}

std::vector<std::pair<double, double>> vertices(const Annotation& a) {
    std::vector<std::pair<double, double>> out;
    // A missing coordinate becomes NaN, which equals nothing, so a comparison with expected
    // vertices fails instead of passing by chance. For a closed path the end of the closing
    // command is listed too.
    for (const BezierCmd2& c : *a.commands) out.emplace_back(c.x.value_or(NAN), c.y.value_or(NAN));
    return out;
}

// ----- Drafting -----

TEST(LayoutDocDraft, BeginsSelectedWithOnePoint) {
    LayoutDoc doc({page({rect("r1")})}, 0);
    const std::string b = doc.beginDraft("bezier", 10, 20, "#000000", 2);
    const Annotation& a = get(doc, b);
    EXPECT_EQ(a.nodes->size(), 1u);
    EXPECT_EQ(a.nodes->at(0).mode, "free");
    EXPECT_EQ(a.commands->size(), 1u);
    EXPECT_EQ(a.fillColor, "transparent");
    EXPECT_EQ(a.closed, false);
    EXPECT_EQ(doc.activePage().selSetList(), std::vector<std::string>{b});
    // The first draft has to end before another starts, since the document tracks a single draft
    // id.
    doc.cancelDraft();
    const std::string p = doc.beginDraft("polygon", 10, 20, "#000000", 2);
    EXPECT_EQ(*get(doc, p).points, (std::vector<std::vector<double>>{{10, 20}}));
    // A polygon draft leaves the fill unset, while a path draft sets it to transparent.
    EXPECT_FALSE(get(doc, p).fillColor);
}

TEST(LayoutDocDraft, RepeatedPointAbandonsTheDraftWithoutATrace) {
    LayoutDoc doc({page({rect("r1")})}, 0);
    doc.pushUndo();
    doc.undo();  // a redo step that the draft's push empties
    const auto annotsBefore = annotIds(doc.activePage());
    doc.beginDraft("polygon", 5, 5, "#000000", 1);
    doc.addDraftPoint(5, 5);
    // The second click repeats the first, which leaves one distinct point and nothing to keep.
    // Finishing then removes the annotation and the undo step that beginDraft pushed.
    EXPECT_FALSE(doc.finishDraft(false));
    EXPECT_EQ(annotIds(doc.activePage()), annotsBefore);
    EXPECT_TRUE(doc.undoStack().empty());
    EXPECT_TRUE(doc.redoStack().empty());
    EXPECT_FALSE(doc.draftId);
}

TEST(LayoutDocDraft, FinishedPathsAndOneUndoStep) {
    for (bool closed : {true, false}) {
        LayoutDoc doc({page({})}, 0);
        const std::string id = doc.beginDraft("bezier", 0, 0, "#000000", 1);
        doc.addDraftPoint(30, 0);
        doc.addDraftPoint(30, 30);
        // The step is recorded when the draft begins, and added points join it, so a single undo
        // removes the whole path.
        EXPECT_EQ(doc.undoStack().size(), 1u);
        EXPECT_EQ(doc.draftBezierNodeCount(), 3);
        EXPECT_TRUE(doc.finishDraft(closed));
        // Three nodes give a move and two segments; closing adds a fourth command back to the
        // start.
        EXPECT_EQ(get(doc, id).commands->size(), closed ? 4u : 3u);
        EXPECT_EQ(doc.activePage().sel, id);
        EXPECT_TRUE(doc.undo());
        EXPECT_FALSE(doc.annotationSlot(id));
    }
    LayoutDoc doc({page({})}, 0);
    const std::string id = doc.beginDraft("polygon", 0, 0, "#000000", 1);
    for (int i = 0; i < 3; ++i) doc.addDraftPoint(9, 9);
    EXPECT_TRUE(doc.finishDraft(false));
    // The start and three clicks on (9, 9) make four points, and three remain. Just one repeated
    // point is dropped at the end, not all duplicates.
    EXPECT_EQ(get(doc, id).points->size(), 3u);
}

TEST(LayoutDocDraft, PreviewAndEnds) {
    LayoutDoc doc({page({})}, 0);
    doc.beginDraft("bezier", 0, 0, "#000000", 1);
    const auto preview = doc.draftPreviewCommands(60, 0);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->size(), 2u);
    // curveTo takes the end point first and then the two control points. Over a distance of 60 the
    // controls sit 10 in from either end, a sixth of the way.
    EXPECT_EQ((*preview)[1], curveTo(60, 0, 10, 0, 50, 0));
    EXPECT_EQ(doc.draftFirstPoint(), (LayoutDoc::Point{0, 0}));
    doc.addDraftPoint(7, 8);
    EXPECT_EQ(doc.draftLastPoint(), (LayoutDoc::Point{7, 8}));
}

// An undo during a draft already took the draft's step: abandoning the draft
// then must not restore (and lose) the user's previous edit.
TEST(LayoutDocDraft, AbandonAfterAnUndoKeepsTheEarlierEdit) {
    LayoutDoc doc({page({rect("r1")})}, 0);
    doc.pushUndo();
    doc.updateAnnotation(0, "r1", std::vector<std::string>{"r1"}, [](Annotation& a) { a.x = 50; });
    doc.beginDraft("polygon", 0, 0, "#000000", 1);
    ASSERT_TRUE(doc.undo());  // back to before the draft; the edit stays
    // Only the step pushed for the edit of r1 is left here. If cancelDraft popped it, the depth
    // would shrink and x would no longer be 50.
    const auto undoDepth = doc.undoStack().size();
    doc.cancelDraft();
    EXPECT_FALSE(doc.draftId);
    EXPECT_EQ(get(doc, "r1").x, 50);
    EXPECT_EQ(doc.undoStack().size(), undoDepth);
}

// ----- Node dragging -----

TEST(LayoutDocNodeDrag, NodeMovesWithItsHandles) {
    LayoutDoc doc({page({path("p", {node(0, 0), node(10, 10, "free", {{5, 10}}, {{15, 10}}), node(20, 0)}, false)})},
                  0);
    // The node moves by (5, 2), and both handles move by the same amount: (5, 10) becomes (10, 12)
    // and (15, 10) becomes (20, 12).
    doc.moveBezierNode("p", 1, 15, 12);
    const Annotation& a = get(doc, "p");
    EXPECT_EQ(a.nodes->at(1).inCtrl, (std::vector<double>{10, 12}));
    EXPECT_EQ(a.nodes->at(1).outCtrl, (std::vector<double>{20, 12}));
    // Commands must match the nodes after an edit, as both describe the same outline.
    EXPECT_EQ(*a.commands, bezierCommandsFromNodes(*a.nodes, false));
    // The command form refuses a node path, and the node form a command path.
    doc.moveBezierCommandVertex("p", 1, 0, 0);
    EXPECT_EQ(a.nodes->at(1).x, 15);
}

TEST(LayoutDocNodeDrag, SmoothNodesMirrorTheirHandles) {
    for (const char* mode : {"smooth", "corner"}) {
        LayoutDoc doc({page({path("p", {node(0, 50), node(50, 50, mode, {{40, 50}}, {{60, 50}}), node(100, 50)},
                                 false)})},
                      0);
        // The new handle lies (10, -10) from the node at (50, 50). A smooth node puts the other
        // one at (-10, 10), which is (40, 60), so its length follows as well as its direction. A
        // corner keeps the old handle.
        doc.moveBezierNodeHandle("p", 1, "next", 60, 40);
        const Annotation& a = get(doc, "p");
        EXPECT_EQ(a.nodes->at(1).outCtrl, (std::vector<double>{60, 40}));
        EXPECT_EQ(a.nodes->at(1).inCtrl,
                  std::string(mode) == "smooth" ? (std::vector<double>{40, 60}) : (std::vector<double>{40, 50}));
    }
    // Node 0 of an open path has no incoming handle; of a closed one it is the closing command's.
    LayoutDoc open({page({path("p", {node(0, 0), node(10, 0), node(10, 10)}, false)})}, 0);
    const int64_t rev = open.annotationRevision();
    open.moveBezierNodeHandle("p", 0, "prev", 3, 3);
    EXPECT_EQ(open.annotationRevision(), rev);
    LayoutDoc closed({page({path("p", {node(0, 0), node(10, 0), node(10, 10)}, true)})}, 0);
    closed.moveBezierNodeHandle("p", 0, "prev", 3, 3);
    // The closing command ends at node 0, so its second control point is that node's incoming
    // handle.
    EXPECT_EQ(get(closed, "p").commands->back().x2, 3);
}

TEST(LayoutDocNodeDrag, CommandVertexFollowsAClosingEnd) {
    // Only an end lying exactly on the start moves along with it; a gap of 0.001 already counts as
    // open. The path's closed flag is false in both cases.
    for (double gap : {0.0, 0.001}) {
        LayoutDoc doc({page({commandPath("c", {moveTo(0, 0), lineTo(10, 0), lineTo(10, 10), lineTo(gap, 0)})})}, 0);
        doc.moveBezierCommandVertex("c", 0, 5, 5);
        EXPECT_EQ(get(doc, "c").commands->back().x, gap == 0 ? 5 : gap);
    }
    Annotation poly;
    poly.id = "q";
    poly.type = "polygon";
    poly.points = std::vector<std::vector<double>>{{0, 0, 7}, {1, 1}};
    LayoutDoc doc({page({poly})}, 0);
    // Moving replaces the whole point, so the extra third number is gone afterwards.
    doc.movePolygonPoint("q", 0, 3, 4);
    EXPECT_EQ(get(doc, "q").points->at(0), (std::vector<double>{3, 4}));
}

// ----- Node operations -----

TEST(LayoutDocNodeOps, ModesAndHandles) {
    LayoutDoc doc({page({path("p", {node(0, 0), node(30, 0, "corner"), node(30, 30)}, false)})}, 0);
    // The mode flips between corner and free, and an unset mode becomes corner. The flag decides
    // whether the node becomes the one being edited: the last call passes false, so
    // bezierPointEditIndex stays at 1.
    doc.setBezierNodeMode("p", 1, true);
    EXPECT_EQ(get(doc, "p").nodes->at(1).mode, "free");
    doc.setBezierNodeMode("p", 1, true);
    EXPECT_EQ(get(doc, "p").nodes->at(1).mode, "corner");
    doc.setBezierNodeMode("p", 0, false);
    EXPECT_EQ(get(doc, "p").nodes->at(0).mode, "corner");
    EXPECT_EQ(doc.undoStack().size(), 3u);
    EXPECT_EQ(doc.bezierPointEditIndex, 1);

    EXPECT_TRUE(doc.addBezierNodeHandles("p", 1));
    // New handles lie a third of the way to the neighbours: 10 back towards (0, 0) and 10 down
    // towards (30, 30). The corner turns into a free node.
    EXPECT_EQ(get(doc, "p").nodes->at(1).inCtrl, (std::vector<double>{20, 0}));
    EXPECT_EQ(get(doc, "p").nodes->at(1).outCtrl, (std::vector<double>{30, 10}));
    EXPECT_EQ(get(doc, "p").nodes->at(1).mode, "free");

    LayoutDoc single({page({path("s", {node(0, 0)}, false)})}, 0);
    // A lone node has no neighbour to aim a handle at, so the call returns false and records
    // nothing.
    EXPECT_FALSE(single.addBezierNodeHandles("s", 0));
    EXPECT_TRUE(single.undoStack().empty());

    LayoutDoc cmd({page({commandPath("c", {moveTo(0, 0), lineTo(30, 0)})})}, 0);
    EXPECT_TRUE(cmd.addBezierNodeHandles("c", 1));
    // Without nodes the line itself becomes a curve, with controls at 10 and 20, the thirds of its
    // length.
    EXPECT_EQ(get(cmd, "c").commands->at(1), curveTo(30, 0, 10, 0, 20, 0));
}

TEST(LayoutDocNodeOps, DeletingPoints) {
    LayoutDoc doc({page({path("p", {node(0, 0), node(10, 0)}, false), rect("r1")})}, 0);
    doc.setSel("p");
    doc.bezierEditId = "p";
    // One remaining node would not draw anything, so the whole annotation goes. The selection and
    // the edit id must be cleared with it, or they would name a path that no longer exists.
    doc.deleteBezierPoint("p", 0);
    EXPECT_FALSE(doc.annotationSlot("p"));
    EXPECT_TRUE(doc.activePage().selSetList().empty());
    EXPECT_FALSE(doc.bezierEditId);

    LayoutDoc cmd({page({commandPath("c", {moveTo(0, 0), lineTo(30, 0)})})}, 0);
    cmd.deleteBezierPoint("c", 1);
    EXPECT_EQ(get(cmd, "c").commands->size(), 2u);
    // The command path keeps both points, and the refused deletion records no undo step.
    EXPECT_TRUE(cmd.undoStack().empty());
}

TEST(LayoutDocNodeOps, SplittingAnOpenPath) {
    LayoutDoc doc({page({commandPath("c", {moveTo(0, 0), curveTo(10, 0, 3, 0, 7, 0), curveTo(20, 0, 13, 0, 17, 0),
                                           curveTo(30, 0, 23, 0, 27, 0)})})},
                  0);
    doc.aid = 4;
    // Splitting at vertex 2 replaces the path with two new ones. The point (20, 0) belongs to
    // both, as the end of a5 and the start of a6, and editing goes on in a5.
    ASSERT_TRUE(doc.openBezierAt("c", 2));
    EXPECT_EQ(annotIds(doc.activePage()), (std::vector<std::string>{"a5", "a6"}));
    EXPECT_EQ(get(doc, "a5").commands->size(), 3u);
    EXPECT_EQ(vertices(get(doc, "a6")), (std::vector<std::pair<double, double>>{{20, 0}, {30, 0}}));
    EXPECT_EQ(doc.activePage().selSetList(), (std::vector<std::string>{"a5", "a6"}));
    EXPECT_EQ(doc.bezierEditId, "a5");
    EXPECT_EQ(doc.undoStack().size(), 1u);
}

// Each node of a split or opened path keeps its own mode and handles, not
// those of the node that used to stand at its position in the list.
TEST(LayoutDocNodeOps, OpenedNodesInheritFromTheirOwnVertex) {
    const std::vector<BezierNode> ring{node(0, 0, "corner"), node(100, 0, "smooth"), node(100, 100, "free"),
                                       node(0, 100, "smooth")};
    LayoutDoc doc({page({path("p", ring, true)})}, 0);
    ASSERT_TRUE(doc.openBezierAt("p", 2));
    const Annotation& a = get(doc, "p");
    EXPECT_EQ(a.closed, false);
    // Opening a ring does not split it: the list is rotated to start at vertex 2, and that vertex
    // is repeated at the end. Four nodes become five, and both copies have the mode "free".
    EXPECT_EQ(vertices(a),
              (std::vector<std::pair<double, double>>{{100, 100}, {0, 100}, {0, 0}, {100, 0}, {100, 100}}));
    ASSERT_EQ(a.nodes->size(), 5u);
    const std::vector<std::string> modes{"free", "smooth", "corner", "smooth", "free"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(a.nodes->at(i).mode, modes[i]) << i;

    LayoutDoc split({page({path("q", {node(0, 0, "corner"), node(10, 0, "smooth"), node(20, 0, "free"),
                                      node(30, 0, "corner")},
                                false)})},
                    0);
    ASSERT_TRUE(split.openBezierAt("q", 2));
    // The second half stands right after the first in the page order, and it starts with the old
    // node 2.
    const Annotation& second = split.activePage().annotsList()[1];
    EXPECT_EQ(second.nodes->at(0).mode, "free");
    EXPECT_EQ(second.nodes->at(1).mode, "corner");
}

TEST(LayoutDocNodeOps, InsertingOnSegments) {
    LayoutDoc doc({page({commandPath("c", {moveTo(0, 0), lineTo(100, 0)})})}, 0);
    doc.insertBezierNodeAt("c", 25, 5);
    // The click at (25, 5) is projected onto the line, giving (25, 0), and both parts remain
    // straight lines.
    EXPECT_EQ(*get(doc, "c").commands, (std::vector<BezierCmd2>{moveTo(0, 0), lineTo(25, 0), lineTo(100, 0)}));

    LayoutDoc curve({page({commandPath("c", {moveTo(0, 0), curveTo(100, 0, 0, 100, 100, 100)})})}, 0);
    curve.insertBezierNodeAt("c", 50, 75);
    const auto& c = *get(curve, "c").commands;
    ASSERT_EQ(c.size(), 3u);
    // The curve is cut at its middle by repeated halving: the controls (0, 50) and (25, 75) belong
    // to the first part, (75, 75) and (100, 50) to the second. The drawn shape stays the same.
    EXPECT_EQ(c[1], curveTo(50, 75, 0, 50, 25, 75));
    EXPECT_EQ(c[2], curveTo(100, 0, 75, 75, 100, 50));
}

// Inserting into a closed node path adds one node and no copy of node 0, so
// the next rebuild from the nodes draws the same outline.
TEST(LayoutDocNodeOps, InsertingIntoAClosedNodePathMakesNoLoop) {
    LayoutDoc doc({page({path("p", {node(0, 0, "corner"), node(100, 0, "corner"), node(100, 100, "corner")}, true)})},
                  0);
    doc.insertBezierNodeAt("p", 50, 1);
    const Annotation& a = get(doc, "p");
    // The closing command ends on node 0 again, so turning commands into nodes one for one would
    // give five nodes here.
    ASSERT_EQ(a.nodes->size(), 4u);
    EXPECT_EQ(a.nodes->at(1).x, 50);
    EXPECT_EQ(a.nodes->at(1).mode, "free");
    EXPECT_EQ(a.nodes->at(2).mode, "corner");
    const auto rebuilt = bezierCommandsFromNodes(*a.nodes, true);
    // Four nodes rebuild to five commands: the move, three segments and the closing one.
    EXPECT_EQ(rebuilt.size(), a.commands->size());
    EXPECT_EQ(vertices(get(doc, "p")),
              (std::vector<std::pair<double, double>>{{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 0}}));
    // Node 0 took the closing command's incoming handle.
    EXPECT_EQ(a.nodes->at(0).inCtrl, (std::vector<double>{0, 0}));
}

}  // namespace
