// The structural node operations of a path in node editing: corner and
// smooth modes, handles, closing and opening, deleting and inserting nodes.
// Each is one undo step once it knows it will change something. Node paths
// rebuild their commands from the nodes; command-only paths are edited in
// their commands.

#include <algorithm>
#include <cctype>
#include <cmath>

#include "VeziDova/shapes/BezierNodeConversion.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Upper-cases the letter so that "c" and "C" compare alike. A missing or longer command gives 0,
// which matches no letter. The cast to unsigned char is needed because toupper is undefined for
// negative values.
char letter(const BezierCmd2& c) {
    return c.cmd && c.cmd->size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>((*c.cmd)[0]))) : 0;
}

// An empty node list counts as no nodes, which sends the path to the branches that edit commands.
bool hasNodes(const Annotation& a) { return a.nodes && !a.nodes->empty(); }

// Must run after every change to the nodes, or the commands keep describing the old shape. A path
// without nodes keeps its commands untouched.
void rebuild(Annotation& a) {
    if (hasNodes(a)) a.commands = bezierCommandsFromNodes(*a.nodes, a.closed);
}

struct Vertex {
    double x = 0, y = 0;
};

// Covers both an index past the end and a command without a full position, so callers need only
// one test before they use the vertex.
std::optional<Vertex> vertexAt(const std::vector<BezierCmd2>& cmds, size_t i) {
    if (i >= cmds.size() || !cmds[i].x || !cmds[i].y) return std::nullopt;
    return Vertex{*cmds[i].x, *cmds[i].y};
}

BezierCmd2 pointCommand(const char* letterText, Vertex v) {
    BezierCmd2 c;
    c.cmd = letterText;
    c.x = v.x;
    c.y = v.y;
    return c;
}

// Compares as signed numbers, so a negative index is refused before any cast to size_t could turn
// it into a huge one.
bool inRange(int64_t index, size_t count) { return index >= 0 && index < static_cast<int64_t>(count); }

// The old node each command of a rearranged list ends at: the list of old
// command indices maps to nodes by index, the closing command of a closed
// node path (one more command than nodes) to node 0. Indices without a node
// give a node with nothing to inherit.
std::vector<BezierNode> nodesAtVertices(const std::vector<BezierNode>& oldNodes, const std::vector<int64_t>& oldIndex) {
    std::vector<BezierNode> out;
    out.reserve(oldIndex.size());
    const auto n = static_cast<int64_t>(oldNodes.size());
    for (int64_t k : oldIndex) {
        // With three nodes, old indices 2, 3 and 4 give node 2, node 0 and a blank node. The
        // result has one entry for each index, so it stays aligned with the command list.
        if (k >= 0 && k < n)
            out.push_back(oldNodes[static_cast<size_t>(k)]);
        else if (k == n && n > 0)
            out.push_back(oldNodes[0]);
        else
            out.emplace_back();
    }
    return out;
}

}  // namespace

// Switches between "corner" and "free". Any other mode, "smooth" included, becomes "corner" first.
// The edit is made on a copy and written back only after the undo step and the rebuild.
void LayoutDoc::setBezierNodeMode(const std::string& id, int64_t index, bool selectNode) {
    const auto slot = annotationSlot(id);
    if (!slot) return;
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "bezier" || !a.nodes || !inRange(index, a.nodes->size())) return;
    pushUndo();
    BezierNode& n = (*a.nodes)[static_cast<size_t>(index)];
    n.mode = n.mode == "corner" ? "free" : "corner";
    rebuild(a);
    replaceAnnotation(*slot, id, std::move(a));
    if (selectNode) selectBezierPoint(id, index);
}

// Only the mode is set here; the handles stored in the node are not touched, and the commands
// follow from the rebuild.
void LayoutDoc::smoothBezierNode(const std::string& id, int64_t index) {
    const auto slot = annotationSlot(id);
    if (!slot) return;
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "bezier" || !a.nodes || !inRange(index, a.nodes->size())) return;
    pushUndo();
    (*a.nodes)[static_cast<size_t>(index)].mode = "smooth";
    rebuild(a);
    replaceAnnotation(*slot, id, std::move(a));
    selectBezierPoint(id, index);
}

// A vertex has its incoming handle in its own command (x2, y2) and its outgoing handle in the next
// one (x1, y1). Both are moved onto the vertex, which removes their pull on the curve. Neighbours
// that are not cubic have no handle to move.
void LayoutDoc::makeBezierCommandCorner(const std::string& id, int64_t index) {
    const auto slot = annotationSlot(id);
    if (!slot) return;
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "bezier" || !a.commands || !inRange(index, a.commands->size())) return;
    std::vector<BezierCmd2>& cmds = *a.commands;
    const size_t i = static_cast<size_t>(index);
    const auto v = vertexAt(cmds, i);
    if (!v) return;
    pushUndo();
    // Command 0 only starts the path, so no segment arrives there.
    if (i > 0 && letter(cmds[i]) == 'C') {
        cmds[i].x2 = v->x;
        cmds[i].y2 = v->y;
    }
    if (i + 1 < cmds.size() && letter(cmds[i + 1]) == 'C') {
        cmds[i + 1].x1 = v->x;
        cmds[i + 1].y1 = v->y;
    }
    replaceAnnotation(*slot, id, std::move(a));
    selectBezierPoint(id, index);
}

// Keeps the incoming handle and mirrors it through the vertex to get the outgoing one. This needs
// a cubic on both sides, so the first and last commands are refused.
void LayoutDoc::smoothBezierCommandVertex(const std::string& id, int64_t index) {
    const auto slot = annotationSlot(id);
    if (!slot) return;
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "bezier" || !a.commands) return;
    std::vector<BezierCmd2>& cmds = *a.commands;
    // The size is cast before 1 is subtracted; an empty list gives -1 here instead of wrapping
    // round.
    if (index < 1 || index >= static_cast<int64_t>(cmds.size()) - 1) return;
    const size_t i = static_cast<size_t>(index);
    const auto v = vertexAt(cmds, i);
    if (!v || letter(cmds[i]) != 'C' || letter(cmds[i + 1]) != 'C') return;
    pushUndo();
    // A vertex at 10 with its incoming handle at 7 gets an outgoing handle at 13. Without an
    // incoming handle the vertex itself is mirrored, so the outgoing handle collapses onto it.
    const double hx = cmds[i].x2.value_or(v->x), hy = cmds[i].y2.value_or(v->y);
    cmds[i + 1].x1 = 2 * v->x - hx;
    cmds[i + 1].y1 = 2 * v->y - hy;
    replaceAnnotation(*slot, id, std::move(a));
    selectBezierPoint(id, index);
}

// On a node path this gives the node handles a third of the way to its neighbours; otherwise it
// turns the segment ending at the index into a cubic. The result is true only when something was
// written, and refusals come before the undo step.
bool LayoutDoc::addBezierNodeHandles(const std::string& id, int64_t index) {
    const auto slot = annotationSlot(id);
    if (!slot) return false;
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "bezier") return false;
    if (hasNodes(a) && inRange(index, a.nodes->size()) && (*a.nodes)[static_cast<size_t>(index)].x &&
        (*a.nodes)[static_cast<size_t>(index)].y) {
        std::vector<BezierNode>& nodes = *a.nodes;
        const size_t i = static_cast<size_t>(index), count = nodes.size();
        // Only a closed path of three or more nodes wraps round: with four nodes, node 0 has node
        // 3 before it and node 1 after it. With two nodes both neighbours would be the same one.
        const bool ring = a.closed == true && count >= 3;
        std::optional<size_t> prev, next;
        if (i > 0) prev = i - 1;
        else if (ring) prev = count - 1;
        if (i + 1 < count) next = i + 1;
        else if (ring) next = 0;
        BezierNode& n = nodes[i];
        const double nx = *n.x, ny = *n.y;
        auto third = [&](std::optional<size_t> q) -> std::optional<std::vector<double>> {
            if (!q || !nodes[*q].x || !nodes[*q].y) return std::nullopt;
            // A node at 0 with a neighbour at 9 gets its handle at 3.
            return std::vector<double>{nx + (*nodes[*q].x - nx) / 3, ny + (*nodes[*q].y - ny) / 3};
        };
        const auto in = third(prev), out = third(next);
        if (!in && !out) return false;
        pushUndo();
        // At the end of an open path only one side has a neighbour; the handle on the other side
        // stays as it was.
        if (in) n.inCtrl = in;
        if (out) n.outCtrl = out;
        n.mode = "free";
        rebuild(a);
        replaceAnnotation(*slot, id, std::move(a));
        selectBezierPoint(id, index);
        return true;
    }
    // Also reached when the node index is out of range or the node has no position. Index 0 is
    // refused because a segment needs the command before it as its start.
    if (!a.commands || index < 1 || !inRange(index, a.commands->size())) return false;
    std::vector<BezierCmd2>& cmds = *a.commands;
    const size_t i = static_cast<size_t>(index);
    const auto A = vertexAt(cmds, i - 1), B = vertexAt(cmds, i);
    if (!A || !B) return false;
    pushUndo();
    BezierCmd2 c = pointCommand("C", *B);
    // From 0 to 9 the handles land at 3 and 6, so the cubic runs along the straight line between
    // the vertices. A segment that was curved before is straightened, as its old handles are not
    // carried over.
    c.x1 = A->x + (B->x - A->x) / 3;
    c.y1 = A->y + (B->y - A->y) / 3;
    c.x2 = B->x + (A->x - B->x) / 3;
    c.y2 = B->y + (A->y - B->y) / 3;
    cmds[i] = c;
    replaceAnnotation(*slot, id, std::move(a));
    selectBezierPoint(id, index);
    return true;
}

void LayoutDoc::closeBezierPath(const std::string& id) {
    const auto slot = annotationSlot(id);
    if (!slot) return;
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "bezier") return;
    pushUndo();
    a.closed = true;
    // The closing segment is part of the derived commands, so setting the flag alone would leave a
    // node path without it.
    if (a.nodes) a.commands = bezierCommandsFromNodes(*a.nodes, true);
    replaceAnnotation(*slot, id, std::move(a));
}

void LayoutDoc::closeBezierCommandPath(const std::string& id) {
    // The step is recorded before anything is checked.
    pushUndo();
    editAnnotation(id, [](Annotation& a) {
        if (a.type != "bezier") return false;
        a.closed = true;
        return true;
    });
}

// On a node path any node may go, and the whole annotation goes with it once fewer than two would
// remain. On a command-only path the starting command cannot be deleted and at least two commands
// must stay.
void LayoutDoc::deleteBezierPoint(const std::string& id, int64_t index) {
    const auto slot = annotationSlot(id);
    if (!slot) return;
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "bezier") return;
    if (hasNodes(a)) {
        if (!inRange(index, a.nodes->size())) return;
        pushUndo();
        a.nodes->erase(a.nodes->begin() + index);
        if (a.nodes->size() >= 2) {
            rebuild(a);
            replaceAnnotation(*slot, id, std::move(a));
            return;
        }
        Layout page = currentLayout();
        SharedList<Annotation>& annots = page.mutableAnnotsList();
        // The id is compared again so that only this annotation can be erased, never another one
        // at the same index.
        if (*slot < static_cast<int64_t>(annots.size()) && annots[static_cast<size_t>(*slot)].id == id)
            annots.erase(static_cast<size_t>(*slot));
        commitCurrentLayout(std::move(page));
        // The selection may still name the erased annotation.
        clearSelection();
        return;
    }
    if (!a.commands) return;
    const auto m = static_cast<int64_t>(a.commands->size());
    // Three commands are the least that can lose one: with m = 3, index 1 or 2 leaves two.
    if (index < 1 || m < 3 || index >= m) return;
    pushUndo();
    a.commands->erase(a.commands->begin() + index);
    replaceAnnotation(*slot, id, std::move(a));
}

// Cuts an open path into two annotations that both keep the cut vertex. Closed paths are handed to
// openClosedBezierAt, which opens them without splitting.
bool LayoutDoc::openBezierAt(const std::string& id, int64_t index) {
    const auto slot = annotationSlot(id);
    if (!slot) return false;
    const Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "bezier" || !a.commands) return false;
    if (a.closed == true) return openClosedBezierAt(id, index);
    const std::vector<BezierCmd2>& cmds = *a.commands;
    const auto m = static_cast<int64_t>(cmds.size());
    const auto count = a.nodes ? static_cast<int64_t>(a.nodes->size()) : 0;
    // A cut at either end would leave a piece with a single vertex. Node and command counts can
    // differ, so being interior by either count is enough, but the index must still name a
    // command.
    const bool interior = (a.nodes && count >= 3 && index >= 1 && index < count - 1) ||
                          (m >= 3 && index >= 1 && index < m - 1);
    if (!interior || index >= m) return false;
    const size_t i = static_cast<size_t>(index);
    const auto v = vertexAt(cmds, i);
    if (!v) return false;
    pushUndo();
    const std::vector<BezierNode> oldNodes = a.nodes.value_or(std::vector<BezierNode>{});

    Annotation first = a, second = a;
    // Both halves copy all other fields of the old annotation but get new ids, so the old id names
    // nothing afterwards.
    first.id = nextAnnotationId();
    second.id = nextAnnotationId();
    first.closed = false;
    second.closed = false;
    // With five commands and a cut at 2, the first half takes commands 0 to 2. The second starts
    // with an "M" at vertex 2, since command 2 itself belongs to the first half, and goes on with
    // 3 and 4.
    std::vector<BezierCmd2> firstCmds(cmds.begin(), cmds.begin() + index + 1);
    std::vector<BezierCmd2> secondCmds{pointCommand("M", *v)};
    secondCmds.insert(secondCmds.end(), cmds.begin() + index + 1, cmds.end());
    // Each new node inherits from the old node at its own vertex.
    std::vector<int64_t> firstIdx, secondIdx;
    // Vertex 2 of that example appears in both index lists, so both halves inherit from the node
    // at the cut.
    for (int64_t k = 0; k <= index; ++k) firstIdx.push_back(k);
    for (int64_t k = index; k < m; ++k) secondIdx.push_back(k);
    first.nodes = freeNodesFromCommands(firstCmds, nodesAtVertices(oldNodes, firstIdx), true, 0, true, "free");
    second.nodes = freeNodesFromCommands(secondCmds, nodesAtVertices(oldNodes, secondIdx), true, 0, true, "free");
    first.commands = std::move(firstCmds);
    second.commands = std::move(secondCmds);
    const std::string firstId = *first.id, secondId = *second.id;

    Layout page = currentLayout();
    SharedList<Annotation>& annots = page.mutableAnnotsList();
    // The first half takes the old slot and the second the one right after it, so the pair keeps
    // its place among the other annotations.
    annots.set(static_cast<size_t>(*slot), std::move(first));
    annots.insert(static_cast<size_t>(*slot) + 1, SharedList<Annotation>::Handle::make(std::move(second)));
    commitCurrentLayout(std::move(page));
    commitSelection(std::vector<std::string>{firstId, secondId}, false, std::nullopt);
    commitSelection(std::nullopt, true, firstId);
    // Editing moves to the first half because the old id is gone. The chosen point is dropped, as
    // its id and index belonged to the old path.
    bezierEditId = firstId;
    bezierPointEditId.reset();
    bezierPointEditIndex.reset();
    return true;
}

// Turns the ring so that it starts and ends at the chosen vertex, keeping the annotation and its
// id. The commands are copied in their new order, with the old index of each noted so that nodes
// can inherit from the right place.
bool LayoutDoc::openClosedBezierAt(const std::string& id, int64_t index) {
    const auto slot = annotationSlot(id);
    if (!slot) return false;
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "bezier" || a.closed != true || !a.commands || a.commands->size() < 3) return false;
    const std::vector<BezierCmd2>& cmds = *a.commands;
    const auto m = static_cast<int64_t>(cmds.size());
    const auto v0 = vertexAt(cmds, 0), vLast = vertexAt(cmds, cmds.size() - 1);
    // Tells whether the last command already draws the way back to the start, within half a unit.
    // If not, the closing edge exists only through the closed flag and has to be written out as a
    // line below.
    const bool returnsToStart = v0 && vLast && std::hypot(vLast->x - v0->x, vLast->y - v0->y) < 0.5;

    std::vector<BezierCmd2> out;
    std::vector<int64_t> idx;  // the old command each new one ends at
    auto take = [&](int64_t from, int64_t to) {
        for (int64_t k = from; k <= to; ++k) {
            out.push_back(cmds[static_cast<size_t>(k)]);
            idx.push_back(k);
        }
    };
    // Copies the position only: a new start has no incoming segment, and an added line needs no
    // handles.
    auto copyVertex = [&](const char* l, int64_t k) {
        BezierCmd2 c;
        c.cmd = l;
        c.x = cmds[static_cast<size_t>(k)].x;
        c.y = cmds[static_cast<size_t>(k)].y;
        out.push_back(c);
        idx.push_back(k);
    };
    // The last vertex coincides with vertex 0 here, so the commands already run from the cut to
    // the cut.
    if (index == m - 1 && returnsToStart) {
        take(0, m - 1);
    } else if (index < 0 || index >= m) {
        return false;
    } else if (returnsToStart && index == 0) {
        take(0, m - 1);
    } else if (returnsToStart) {
        // With five commands and index 2 the order becomes 2, 3, 4, 1, 2. Command 0 is left out
        // because command 4 already ends at the start.
        copyVertex("M", index);
        take(index + 1, m - 1);
        take(1, index);
    } else if (index == 0) {
        take(0, m - 1);
        // Once the path is no longer closed, this line stands in for the edge the flag used to
        // supply.
        copyVertex("L", 0);
    } else {
        // With four commands and index 2 the order becomes 2, 3, 0, 1, 2, where the "L" to vertex
        // 0 is the former closing edge.
        copyVertex("M", index);
        take(index + 1, m - 1);
        copyVertex("L", 0);
        take(1, index);
    }
    if (out.size() < 2) return false;
    pushUndo();
    // The closing command of a node path ends at node 0.
    const int64_t nodeCount = a.nodes ? static_cast<int64_t>(a.nodes->size()) : 0;
    // With three nodes and five commands, the last index 4 becomes 3, which nodesAtVertices maps
    // to node 0. Left at 4 it would give a blank node.
    if (returnsToStart && nodeCount > 0)
        for (int64_t& k : idx)
            if (k == m - 1 && k >= nodeCount) k = nodeCount;
    a.closed = false;
    // The nodes are derived before out is moved into the annotation on the next statement, after
    // which out must not be read.
    a.nodes = freeNodesFromCommands(out, nodesAtVertices(a.nodes.value_or(std::vector<BezierNode>{}), idx), true, 0,
                                    true, "free");
    a.commands = std::move(out);
    replaceAnnotation(*slot, id, std::move(a));
    bezierEditId = id;
    bezierPointEditId.reset();
    bezierPointEditIndex.reset();
    return true;
}

// Finds the nearest point on the path's lines and cubics and splits that segment there. A path
// with one node has no segment, so the given point simply becomes its second node.
void LayoutDoc::insertBezierNodeAt(const std::string& id, double x, double y) {
    const auto slot = annotationSlot(id);
    if (!slot) return;
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "bezier") return;
    if (a.nodes && a.nodes->size() == 1) {
        pushUndo();
        BezierNode n;
        n.x = x;
        n.y = y;
        n.mode = "free";
        a.nodes->push_back(n);
        rebuild(a);
        replaceAnnotation(*slot, id, std::move(a));
        return;
    }
    if (!a.commands || a.commands->size() < 2) return;
    std::vector<BezierCmd2>& cmds = *a.commands;
    double best = INFINITY, bestT = 0;
    size_t bestI = 0;
    for (size_t i = 1; i < cmds.size(); ++i) {
        const auto A = vertexAt(cmds, i - 1);
        if (!A) continue;
        const BezierCmd2& c = cmds[i];
        auto consider = [&](double px, double py, double t) {
            const double d = std::hypot(px - x, py - y);
            // The strict comparison keeps the earlier segment on a tie, for instance where two
            // segments meet.
            if (d < best) {
                best = d;
                bestT = t;
                bestI = i;
            }
        };
        if (letter(c) == 'L') {
            const auto B = vertexAt(cmds, i);
            if (!B) continue;
            const double dx = B->x - A->x, dy = B->y - A->y, d2 = dx * dx + dy * dy;
            // From (0, 0) to (10, 0) the point (4, 3) gives t = 40 / 100 = 0.4 and the candidate
            // (4, 0). Clamping keeps the candidate on the segment, and a segment of almost no
            // length uses its start instead of dividing by nearly zero.
            const double t = d2 <= 1e-4 ? 0 : std::clamp(((x - A->x) * dx + (y - A->y) * dy) / d2, 0.0, 1.0);
            consider(A->x + t * dx, A->y + t * dy, t);
        } else if (letter(c) == 'C') {
            const double c1x = c.x1.value_or(0), c1y = c.y1.value_or(0), c2x = c.x2.value_or(0),
                         c2y = c.y2.value_or(0), bx = c.x.value_or(0), by = c.y.value_or(0);
            // The curve is sampled in steps of 0.025, so the new node lands on the nearest sample
            // rather than the exact nearest point. t = 0 is skipped because it is the vertex
            // before the curve.
            for (int s = 1; s <= 40; ++s) {
                const double t = s / 40.0, u = 1 - t;
                const double px = u * u * u * A->x + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * bx;
                const double py = u * u * u * A->y + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * by;
                consider(px, py, t);
            }
        }
    }
    // Without a candidate bestI is still 0, and bestI - 1 below would wrap round. Past this check
    // the previous vertex is known to exist, since only segments with one were considered.
    if (!std::isfinite(best)) return;
    const auto A = *vertexAt(cmds, bestI - 1);
    if (letter(cmds[bestI]) == 'C') {
        pushUndo();
        auto [p, q] = splitCubicCommand(A.x, A.y, cmds[bestI], bestT);
        // The second part replaces the old command and the first is inserted before it, so the
        // path runs through p and then q.
        cmds[bestI] = q;
        cmds.insert(cmds.begin() + static_cast<std::ptrdiff_t>(bestI), p);
    } else {
        const auto B = vertexAt(cmds, bestI);
        if (!B) return;
        pushUndo();
        cmds.insert(cmds.begin() + static_cast<std::ptrdiff_t>(bestI),
                    pointCommand("L", {A.x + bestT * (B->x - A.x), A.y + bestT * (B->y - A.y)}));
    }
    if (a.nodes) {
        // A closed node path has one command more than nodes, and the insertion has just added
        // another: four nodes had five commands and now have six. The test therefore belongs after
        // the insertion and before the nodes are replaced.
        const bool closedNodePath = a.closed == true && a.nodes->size() >= 3 && cmds.size() == a.nodes->size() + 2;
        std::vector<BezierNode> nodes =
            freeNodesFromCommands(cmds, *a.nodes, true, static_cast<int64_t>(bestI), false, "free");
        // The closing command of a closed node path is no node of its own: a
        // node there would repeat node 0 and the next rebuild would loop.
        if (closedNodePath && nodes.size() == cmds.size() && nodes.size() >= 2) {
            // The closing segment arrives at node 0, so its incoming handle is passed on to that
            // node before the extra one is dropped.
            if (nodes.back().inCtrl) nodes.front().inCtrl = nodes.back().inCtrl;
            nodes.pop_back();
        }
        a.nodes = std::move(nodes);
    }
    replaceAnnotation(*slot, id, std::move(a));
    // The insertion shifts the indices after it by one, so a remembered point could now mean a
    // different vertex.
    bezierPointEditId.reset();
    bezierPointEditIndex.reset();
}
