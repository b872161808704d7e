/*
 * Works out which points and handles the layout canvas can offer for an editable path, polygon or
 * rotatable selection. Each function looks the annotation up by id and answers with an empty
 * result when the type or data does not fit. A bezier is served either from its node list or, when
 * it has no nodes, from its raw commands. Control handles are given only for the point selected
 * for editing in the document. A group's rotate handle comes from the selection bounds, or from
 * the gGroupRotate globals while a drag is running.
 */
#include "OrvantaWinApp/layoutinput/PathNodeLists.h"

#include <cmath>
#include <numbers>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/annot/LayoutHandleGeom.h"

namespace {

// A handle this close to its node is a corner, not something to grab.
constexpr double kMinHandleDistance = 0.5;

// The distance from a rotatable object's box to its rotate handle, in design
// pixels, so the handle keeps its place on screen at every zoom.
double rotateHandleOffset() {
    // Dividing by the zoom cancels it on screen: 32 pixels are 16 design units at zoom 2 and 64 at
    // zoom 0.5. The floor of 0.01 avoids a division by zero and caps the offset at 3200.
    const float z = gLayoutFit;
    return 32.0 / (z > 0.01f ? static_cast<double>(z) : 0.01);
}

bool isCurve(const BezierCmd2& c) { return c.cmd == "C" || c.cmd == "c"; }

bool farFrom(double x, double y, double u, double v) { return std::hypot(x - u, y - v) >= kMinHandleDistance; }

// The result is a copy, so callers must keep it in a local while they refer to its nodes or
// commands.
std::optional<Annotation> annotationOfType(const std::string& id, LayoutDoc& doc, const char* type) {
    std::optional<Annotation> a = doc.annotation(id);
    if (!a || a->type != type) return std::nullopt;
    return a;
}

// An absent list and an empty one both count as no nodes, which sends the path to the
// command-based functions.
bool hasNodes(const Annotation& a) { return a.nodes && !a.nodes->empty(); }

// The index of the point selected for editing on this path, when it is this
// path's.
std::optional<int64_t> selectedPointIndex(const std::string& id, const LayoutDoc& doc) {
    // The index comes back unchecked; callers compare it with the size of their own list.
    if (doc.bezierPointEditId != id) return std::nullopt;
    return doc.bezierPointEditIndex;
}

}  // namespace

std::vector<nodePoint> bezierNodeListWin(const std::string& id, LayoutDoc& doc) {
    const std::optional<Annotation> a = annotationOfType(id, doc, "bezier");
    if (!a || !a->nodes) return {};
    std::vector<nodePoint> out;
    out.reserve(a->nodes->size());
    // Each node yields one entry, with defaults for absent values, so a position in the result is
    // also the node's index.
    for (const BezierNode& n : *a->nodes) out.push_back({n.x.value_or(0), n.y.value_or(0), n.mode.value_or("free")});
    return out;
}

std::vector<nodeHandle> bezierNodeControlHandlesWin(const std::string& id, LayoutDoc& doc) {
    const std::optional<int64_t> h = selectedPointIndex(id, doc);
    if (!h) return {};
    const std::optional<Annotation> a = annotationOfType(id, doc, "bezier");
    if (!a || !a->nodes || *h < 0 || *h >= static_cast<int64_t>(a->nodes->size()) || !a->commands) return {};
    const BezierNode& node = (*a->nodes)[static_cast<size_t>(*h)];
    if (!node.x || !node.y) return {};
    const double u = *node.x, v = *node.y;
    const std::vector<BezierCmd2>& commands = *a->commands;
    // Command i ends at node i, so its second control point is that node's incoming handle and the
    // first control point of command i + 1 is the outgoing one. In a closed path with five
    // commands, node 0 takes "prev" from command 4 and "next" from command 1.
    const auto count = static_cast<int64_t>(commands.size());

    // The first node of a closed path is reached by the closing command.
    const int64_t f = (*h == 0 && a->closed == true && count >= 3) ? count - 1 : *h;
    // Nodes and commands are separate lists, so an index that is valid for the nodes can still lie
    // beyond the commands.
    if (f >= count) return {};
    std::vector<nodeHandle> out;
    const BezierCmd2& in = commands[static_cast<size_t>(f)];
    if (isCurve(in) && in.x2 && in.y2 && farFrom(*in.x2, *in.y2, u, v)) out.push_back({"prev", *in.x2, *in.y2, u, v});
    if (*h + 1 < count) {
        const BezierCmd2& next = commands[static_cast<size_t>(*h + 1)];
        if (isCurve(next) && next.x1 && next.y1 && farFrom(*next.x1, *next.y1, u, v))
            out.push_back({"next", *next.x1, *next.y1, u, v});
    }
    return out;
}

std::vector<CGPoint> bezierCommandVerticesWin(const std::string& id, LayoutDoc& doc) {
    const std::optional<Annotation> a = annotationOfType(id, doc, "bezier");
    if (!a || hasNodes(*a) || !a->commands) return {};
    std::vector<CGPoint> out;
    // Commands without an end point add no vertex, so the result can be shorter than the command
    // list.
    for (const BezierCmd2& c : *a->commands)
        if (c.x && c.y) out.push_back({*c.x, *c.y});
    return out;
}

std::vector<nodeHandle> bezierCommandControlHandlesWin(const std::string& id, LayoutDoc& doc) {
    const std::optional<int64_t> f = selectedPointIndex(id, doc);
    if (!f) return {};
    const std::optional<Annotation> a = annotationOfType(id, doc, "bezier");
    // Here the selected index counts commands, not nodes, and is checked against that list.
    if (!a || hasNodes(*a) || !a->commands || *f < 0 || *f >= static_cast<int64_t>(a->commands->size())) return {};
    const BezierCmd2& c = (*a->commands)[static_cast<size_t>(*f)];
    if (!isCurve(c) || !c.x || !c.y) return {};
    std::vector<nodeHandle> out;
    // Both handles belong to the same command and are tied to its end point. No minimum distance
    // applies, so a handle lying on the point is listed too.
    if (c.x1 && c.y1) out.push_back({"x1y1", *c.x1, *c.y1, *c.x, *c.y});
    if (c.x2 && c.y2) out.push_back({"x2y2", *c.x2, *c.y2, *c.x, *c.y});
    return out;
}

std::vector<CGPoint> polygonVertexListWin(const std::string& id, LayoutDoc& doc) {
    const std::optional<Annotation> a = annotationOfType(id, doc, "polygon");
    if (!a || !a->points) return {};
    std::vector<CGPoint> out;
    out.reserve(a->points->size());
    // Entries with fewer than two numbers are skipped, and numbers after the second are ignored.
    for (const std::vector<double>& p : *a->points)
        if (p.size() >= 2) out.push_back({p[0], p[1]});
    return out;
}

std::optional<Float2> annotationRotationCenterWin(const std::string& id, LayoutDoc& doc) {
    const std::optional<Annotation> a = doc.annotation(id);
    if (!a) return std::nullopt;
    const std::optional<LayoutHandleGeom::RotationHandle> r = LayoutHandleGeom::rotationHandle(*a, rotateHandleOffset());
    if (!r) return std::nullopt;
    return Float2{static_cast<float>(r->center.x), static_cast<float>(r->center.y)};
}

std::optional<GroupRotateHandleWin> groupRotateHandlePointWin(LayoutDoc& doc,
                                                              const LayoutDoc::SelectionHandleClassification& plan) {
    double cx = 0, cy = 0, distance = 0, degrees = 0;
    if (gGroupRotateActive) {
        // During the drag the handle follows the pointer round the centre
        // taken at the press, whatever the selection's bounds do meanwhile.
        cx = gGroupRotateCenterX, cy = gGroupRotateCenterY;
        distance = gGroupRotateDist;
        degrees = gGroupRotateDeg;
    } else {
        const std::vector<std::string> ids = doc.selectedIds();
        // A group handle needs two or more selected objects, and a single plot item among them
        // rules it out.
        if (ids.size() < 2) return std::nullopt;
        for (const std::string& id : ids)
            if (doc.plotItemSlot(id)) return std::nullopt;
        // A default plan means the caller has not classified the selection, so it is done here.
        const LayoutDoc::SelectionHandleClassification computed =
            plan == LayoutDoc::SelectionHandleClassification{} ? doc.selectionHandleClassification() : plan;
        // The selection must be exactly one complete group with nothing handled individually
        // beside it.
        if (computed.fullySelectedGroupIds.size() != 1 || !computed.individualHandleIds.empty()) return std::nullopt;
        const std::optional<LayoutDoc::Box> b = doc.selectionFrameBounds();
        if (!b) return std::nullopt;
        cx = (b->minX + b->maxX) / 2, cy = (b->minY + b->maxY) / 2;
        // Half the diagonal reaches the corners of the box, so the handle clears it at every
        // angle. A 60 by 80 box at zoom 1 gives 50 + 32 = 82.
        distance = std::hypot(b->maxX - b->minX, b->maxY - b->minY) / 2 + rotateHandleOffset();
        // The first selected id that is an annotation supplies the angle for the whole group;
        // without one it stays 0.
        for (const std::string& id : ids)
            if (const std::optional<Annotation> a = doc.annotation(id)) {
                degrees = a->rotation.value_or(0);
                break;
            }
    }
    // Angle 0 puts the handle on the +x side and 90 on the +y side: centre (100, 100) with
    // distance 82 at 90 degrees gives (100, 182).
    const double t = degrees * std::numbers::pi / 180;
    return GroupRotateHandleWin{{static_cast<float>(cx), static_cast<float>(cy)},
                                {static_cast<float>(cx + distance * std::cos(t)),
                                 static_cast<float>(cy + distance * std::sin(t))}};
}
