// Drafting polygons and paths click by click, and dragging the vertices and
// handles of one path in node editing. A draft is an ordinary selected object
// from its first click; one undo step, taken when it begins, covers it.

#include <cctype>
#include <cmath>

#include "VeziDova/shapes/BezierNodeConversion.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Makes a node without handles. Because its mode is not "smooth", moveBezierNodeHandle later moves
// one of its handles without mirroring the other.
BezierNode freeNode(double x, double y) {
    BezierNode n;
    n.x = x;
    n.y = y;
    n.mode = "free";
    return n;
}

// A handle counts only when both coordinates are present, so callers may read elements 0 and 1
// after this test.
bool hasHandle(const std::optional<std::vector<double>>& h) { return h && h->size() >= 2; }

// Accepts either letter case. The cast to unsigned char is needed because toupper is undefined for
// negative char values.
bool isCurve(const BezierCmd2& c) {
    return c.cmd && c.cmd->size() == 1 && std::toupper(static_cast<unsigned char>((*c.cmd)[0])) == 'C';
}

// Derives the commands from the nodes, so code that changes nodes or the closed flag has to call
// it afterwards. A missing node list is treated as an empty one. moveBezierNodeHandle does not use
// it and writes both lists itself.
void rebuildCommands(Annotation& a) { a.commands = bezierCommandsFromNodes(a.nodes.value_or(std::vector<BezierNode>{}), a.closed); }

// Removes a last point that repeats the one before it.
void dropTrailingDuplicatePoint(Annotation& a) {
    auto near = [](double ax, double ay, double bx, double by) {
        return std::abs(ax - bx) < 0.001 && std::abs(ay - by) < 0.001;
    };
    // At most one point goes per call. Nodes (0, 0), (50, 20), (50.0004, 20) lose the last one,
    // since both differences are below 0.001.
    if (a.type == "bezier" && a.nodes && a.nodes->size() >= 2) {
        const BezierNode& last = a.nodes->back();
        const BezierNode& prev = (*a.nodes)[a.nodes->size() - 2];
        if (near(last.x.value_or(0), last.y.value_or(0), prev.x.value_or(0), prev.y.value_or(0))) {
            // After this the reference last names a removed element and must not be read again.
            a.nodes->pop_back();
            rebuildCommands(a);
        }
        return;
    }
    if (!a.points || a.points->size() < 2) return;
    const std::vector<double>& last = a.points->back();
    const std::vector<double>& prev = (*a.points)[a.points->size() - 2];
    if (last.size() >= 2 && prev.size() >= 2 && near(last[0], last[1], prev[0], prev[1])) a.points->pop_back();
}

}  // namespace

// ----- Drafting -----

std::string LayoutDoc::beginDraft(const std::string& kind, double x, double y, OptText color, double width) {
    // The step is taken before the object exists, so restoring it removes the whole draft and not
    // just its latest point.
    pushUndo();
    Annotation a;
    a.type = kind;
    a.color = std::move(color);
    a.size = width;
    a.closed = false;
    // One node has no segment yet, so the command list is written by hand as a single move. Later
    // points go through rebuildCommands.
    if (kind == "bezier") {
        a.nodes = std::vector<BezierNode>{freeNode(x, y)};
        BezierCmd2 m;
        m.cmd = "M";
        m.x = x;
        m.y = y;
        a.commands = std::vector<BezierCmd2>{m};
        a.fillColor = "transparent";
    } else {
        a.points = std::vector<std::vector<double>>{{x, y}};
    }
    const std::string id = addAnnotation(std::move(a), true);
    draftId = id;
    draftKind = kind;
    // Recorded after the push, so that abandonDraft can tell whether the step on top is still the
    // one taken here.
    draftUndoEpoch = undoEpoch;
    return id;
}

// The slot is looked up afresh on each call instead of being stored. It is empty both when there
// is no draft and when the draft's object can no longer be found, so draftId may be set while this
// returns nothing.
std::optional<int64_t> LayoutDoc::draftSlot() { return draftId ? annotationSlot(*draftId) : std::nullopt; }

void LayoutDoc::addDraftPoint(double x, double y) {
    if (!draftSlot()) return;
    const bool bezier = draftKind == "bezier";
    editAnnotation(*draftId, [&](Annotation& a) {
        if (bezier) {
            if (!a.nodes) a.nodes.emplace();
            a.nodes->push_back(freeNode(x, y));
            rebuildCommands(a);
        } else {
            if (!a.points) a.points.emplace();
            a.points->push_back({x, y});
        }
        return true;
    });
}

void LayoutDoc::abandonDraft() {
    // This has to be compared before the reset below clears the recorded epoch.
    const bool ownStepOnTop = draftUndoEpoch == undoEpoch;
    draftId.reset();
    draftKind.clear();
    draftUndoEpoch.reset();
    // After an undo or another push during the draft the newest step is no
    // longer the draft's own: restoring it would revert the user's own edit.
    if (ownStepOnTop) revertToLastUndo();
}

// Returns true when the draft is kept as a finished object. False means there was no draft object,
// or that too few points were left and the draft was abandoned.
bool LayoutDoc::finishDraft(bool closed) {
    const auto slot = draftSlot();
    if (!slot) return false;
    // Trimming and closing are done on a copy, so the page receives the finished path in one
    // replacement.
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    dropTrailingDuplicatePoint(a);
    const bool bezier = draftKind == "bezier";
    const size_t count = bezier ? (a.nodes ? a.nodes->size() : 0) : (a.points ? a.points->size() : 0);
    // Two clicks at (10, 10) give two points, trimming leaves one, and the draft is dropped
    // instead of leaving an object without extent.
    if (count < 2) {
        abandonDraft();
        return false;
    }
    a.closed = closed;
    // The commands held so far describe an open path, so they are derived again once closed has
    // its final value.
    if (bezier) rebuildCommands(a);
    const std::string id = *draftId;
    replaceAnnotation(*slot, id, std::move(a));
    commitSelection(std::vector<std::string>{id}, false, std::nullopt);
    commitSelection(std::nullopt, true, id);
    draftId.reset();
    draftKind.clear();
    draftUndoEpoch.reset();
    return true;
}

void LayoutDoc::cancelDraft() {
    // Tests the id and not the slot, so the draft state is also cleared when its object has
    // already gone.
    if (draftId) abandonDraft();
}

// Counts a polygon's points as well as a path's nodes. The first click is included, and the result
// is 0 without a draft object.
int64_t LayoutDoc::draftBezierNodeCount() {
    const auto slot = draftSlot();
    if (!slot) return 0;
    const Annotation& a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (draftKind == "bezier") return a.nodes ? static_cast<int64_t>(a.nodes->size()) : 0;
    return a.points ? static_cast<int64_t>(a.points->size()) : 0;
}

namespace {

// A missing node coordinate reads as 0, but a polygon point with fewer than two numbers gives no
// result.
std::optional<LayoutDoc::Point> draftEnd(const Annotation& a, bool bezier, bool last) {
    if (bezier) {
        if (!a.nodes || a.nodes->empty()) return std::nullopt;
        const BezierNode& n = last ? a.nodes->back() : a.nodes->front();
        return LayoutDoc::Point{n.x.value_or(0), n.y.value_or(0)};
    }
    if (!a.points || a.points->empty()) return std::nullopt;
    const std::vector<double>& p = last ? a.points->back() : a.points->front();
    if (p.size() < 2) return std::nullopt;
    return LayoutDoc::Point{p[0], p[1]};
}

}  // namespace

std::optional<LayoutDoc::Point> LayoutDoc::draftFirstPoint() {
    const auto slot = draftSlot();
    if (!slot) return std::nullopt;
    return draftEnd(activePage().annotsList()[static_cast<size_t>(*slot)], draftKind == "bezier", false);
}

std::optional<LayoutDoc::Point> LayoutDoc::draftLastPoint() {
    const auto slot = draftSlot();
    if (!slot) return std::nullopt;
    return draftEnd(activePage().annotsList()[static_cast<size_t>(*slot)], draftKind == "bezier", true);
}

std::optional<std::vector<BezierCmd2>> LayoutDoc::draftPreviewCommands(double x, double y) {
    if (draftKind != "bezier") return std::nullopt;
    const auto slot = draftSlot();
    if (!slot) return std::nullopt;
    // The nodes are copied, so the pointer position appended below shows in the preview without
    // entering the page. The preview stays open whatever the pointer is near.
    std::vector<BezierNode> nodes = activePage().annotsList()[static_cast<size_t>(*slot)].nodes.value_or(
        std::vector<BezierNode>{});
    nodes.push_back(freeNode(x, y));
    return bezierCommandsFromNodes(nodes, false);
}

// ----- Node dragging -----

void LayoutDoc::selectBezierPoint(const std::string& id, int64_t index) {
    bezierEditId = id;
    bezierPointEditId = id;
    bezierPointEditIndex = index;
}

void LayoutDoc::movePolygonPoint(const std::string& id, int64_t index, double x, double y) {
    editAnnotation(id, [&](Annotation& a) {
        // The checks come before any write, so a wrong type or index leaves the object as it was.
        if (a.type != "polygon" || !a.points || index < 0 || index >= static_cast<int64_t>(a.points->size()))
            return false;
        (*a.points)[static_cast<size_t>(index)] = {x, y};
        return true;
    });
}

void LayoutDoc::moveBezierNode(const std::string& id, int64_t index, double x, double y) {
    editAnnotation(id, [&](Annotation& a) {
        if (a.type != "bezier" || !a.nodes || index < 0 || index >= static_cast<int64_t>(a.nodes->size()))
            return false;
        BezierNode& n = (*a.nodes)[static_cast<size_t>(index)];
        // A missing coordinate falls back to the target, which makes the shift 0. A node at (10,
        // 10) with a handle at (20, 10), dragged to (15, 12), shifts by 5 and 2, and the handle
        // lands on (25, 12).
        const double dx = x - n.x.value_or(x), dy = y - n.y.value_or(y);
        for (std::optional<std::vector<double>>* h : {&n.inCtrl, &n.outCtrl}) {
            if (!hasHandle(*h)) continue;
            (**h)[0] += dx;
            (**h)[1] += dy;
        }
        n.x = x;
        n.y = y;
        rebuildCommands(a);
        return true;
    });
}

namespace {

// The command whose second control point is node index's incoming handle.
std::optional<size_t> incomingCommand(const Annotation& a, size_t index) {
    const size_t m = a.commands->size();
    // Command 0 only sets the start, so node 0 has an incoming segment only on a closed path,
    // where it is the last command. With four closed commands, node 0 gives 3 and node 2 gives 2.
    if (index == 0 && a.closed == true && m >= 3) return m - 1;
    if (index != 0 && index < m) return index;
    return std::nullopt;
}

}  // namespace

void LayoutDoc::moveBezierNodeHandle(const std::string& id, int64_t index, const std::string& which, double x,
                                     double y) {
    if (which != "prev" && which != "next") return;
    editAnnotation(id, [&](Annotation& a) {
        if (a.type != "bezier" || !a.nodes || !a.commands || index < 0 ||
            index >= static_cast<int64_t>(a.nodes->size()))
            return false;
        const size_t i = static_cast<size_t>(index);
        BezierNode& n = (*a.nodes)[i];
        if (!n.x || !n.y) return false;
        // The point opposite the handle, at equal distance from the node. With the node at (50,
        // 50) and the handle at (60, 40) it is (40, 60).
        const double mx = 2 * *n.x - x, my = 2 * *n.y - y;
        const bool smooth = n.mode == "smooth";
        std::vector<BezierCmd2>& cmds = *a.commands;
        const std::optional<size_t> in = incomingCommand(a, i);
        const bool hasIn = in && isCurve(cmds[*in]);
        // Command i + 1 leaves node i, so its first control point is this node's outgoing handle.
        const bool hasOut = i + 1 < cmds.size() && isCurve(cmds[i + 1]);
        if (which == "prev") {
            if (!hasIn) return false;
            // The command and the node are written together, here and below, because the commands
            // are not rebuilt afterwards.
            cmds[*in].x2 = x;
            cmds[*in].y2 = y;
            n.inCtrl = std::vector<double>{x, y};
            if (smooth && hasOut) {
                cmds[i + 1].x1 = mx;
                cmds[i + 1].y1 = my;
                n.outCtrl = std::vector<double>{mx, my};
            }
        } else {
            if (!hasOut) return false;
            cmds[i + 1].x1 = x;
            cmds[i + 1].y1 = y;
            n.outCtrl = std::vector<double>{x, y};
            if (smooth && hasIn) {
                cmds[*in].x2 = mx;
                cmds[*in].y2 = my;
                n.inCtrl = std::vector<double>{mx, my};
            }
        }
        return true;
    });
}

void LayoutDoc::moveBezierCommandVertex(const std::string& id, int64_t index, double x, double y) {
    editAnnotation(id, [&](Annotation& a) {
        // Applies only to paths without nodes. Where nodes exist the commands are derived from
        // them, and a change made here would be lost at the next rebuild.
        if (a.type != "bezier" || (a.nodes && !a.nodes->empty()) || !a.commands || index < 0 ||
            index >= static_cast<int64_t>(a.commands->size()))
            return false;
        std::vector<BezierCmd2>& cmds = *a.commands;
        const size_t i = static_cast<size_t>(index), m = cmds.size();
        BezierCmd2& c = cmds[i];
        // The old position is kept because c is overwritten next, while the shift and the closing
        // test below still need it.
        const double ox = c.x.value_or(x), oy = c.y.value_or(y);
        const double dx = x - ox, dy = y - oy;
        c.x = x;
        c.y = y;
        auto shift = [](std::optional<double>& v, double d) {
            if (v) *v += d;
        };
        if (c.cmd == "C") {
            shift(c.x2, dx);
            shift(c.y2, dy);
        }
        // The next segment starts at this vertex, so its first control point moves along and the
        // curve keeps its direction there.
        if (i + 1 < m && isCurve(cmds[i + 1])) {
            shift(cmds[i + 1].x1, dx);
            shift(cmds[i + 1].y1, dy);
        }
        BezierCmd2& last = cmds[m - 1];
        // If the last command ends where the path began, its end moves too and the path stays
        // closed. The comparison uses the old start, because the new one is already stored.
        if (i == 0 && m >= 3 && last.x && last.y && std::abs(*last.x - ox) <= 1e-9 && std::abs(*last.y - oy) <= 1e-9) {
            last.x = x;
            last.y = y;
            if (isCurve(last)) {
                shift(last.x2, dx);
                shift(last.y2, dy);
            }
        }
        return true;
    });
}

void LayoutDoc::moveBezierCommandControl(const std::string& id, int64_t index, const std::string& which, double x,
                                         double y) {
    editAnnotation(id, [&](Annotation& a) {
        if (a.type != "bezier" || (a.nodes && !a.nodes->empty()) || !a.commands || index < 0 ||
            index >= static_cast<int64_t>(a.commands->size()))
            return false;
        BezierCmd2& c = (*a.commands)[static_cast<size_t>(index)];
        // Any name other than "x1y1" selects the second control point. The opposite handle is not
        // mirrored, as commands carry no smooth mode.
        if (which == "x1y1") {
            c.x1 = x;
            c.y1 = y;
        } else {
            c.x2 = x;
            c.y2 = y;
        }
        return true;
    });
}
