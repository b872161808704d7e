/*
 * Finds the handle under a point by working out each handle's position afresh from the document,
 * so nothing here depends on a stored list of drawn handles. Boxes go through boxHandleHitWin and
 * paths through pointListHitWin or handleListHitWin, and each ends in the same square test,
 * within. For a rotated annotation with a frame the point is turned back into the unrotated frame,
 * while the ends of a line are turned forward to where they are drawn. The hit functions hand back
 * what was hit and leave arming a gesture to the caller. beginGroupRotateWin and the selection
 * functions do change the document, the gesture fields or the overlay.
 */
#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/HandleFracs.h"
#include "VeziDova/annot/LayoutHandleGeom.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/SelectionExportGeometry.h"

namespace {

// Each axis is compared on its own, so the reach is a square: with a tolerance of 5.5 a point 5
// off both ways hits, although it is about 7.07 away.
bool within(double x, double y, double hx, double hy, double tolerance) {
    return std::abs(x - hx) <= tolerance && std::abs(y - hy) <= tolerance;
}

// The callers treat every name other than these four as a corner.
bool isEdge(std::string_view name) { return name == "n" || name == "e" || name == "s" || name == "w"; }


// The drawn frame of a plot item, at least 1 each way, its corner as the
// overlay draws it in single precision.
CGRect plotFrameBox(const PlotItem& item) {
    // The size is taken in double precision before the corner is narrowed to float, so the far
    // edge can differ from b.R or b.B by that rounding.
    const SelectionExportGeometry::Bounds b = SelectionExportGeometry::plotFrameBounds(item);
    return {static_cast<float>(b.L), static_cast<float>(b.T), std::max(b.R - b.L, 1.0), std::max(b.B - b.T, 1.0)};
}

// An absent rotation reads as exactly 0, which the callers compare against to skip turning
// altogether.
double rotationOf(const Annotation& a) { return a.rotation.value_or(0); }

// The point turned into the object's own frame about the frame's centre.
CGPoint intoFrame(const LayoutRender::AnchorBox& box, double rotation, double x, double y) {
    // The unrotated case returns early and keeps the point in double precision; the turn below
    // passes through single precision.
    if (rotation == 0) return {x, y};
    // The negated angle undoes the object's own rotation. The same centre must be used as for
    // drawing, or the point would land beside the handle.
    const std::vector<Float2> p = AnnotTessellate::rotatePoints(
        {{static_cast<float>(x), static_cast<float>(y)}}, static_cast<float>(-rotation), box.centerX, box.centerY);
    return {p[0].x, p[0].y};
}

// The common condition of the two drag helpers below: an existing annotation with a rotation other
// than 0 and a frame to turn about. None means that the caller leaves its values as they are. It
// looks in gLayoutDoc, not in a document passed in.
std::optional<Annotation> rotatedFramedAnnotation(const std::string& id, bool isAnnotation) {
    if (!isAnnotation) return std::nullopt;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    std::optional<Annotation> a = doc->annotation(id);
    if (!a || rotationOf(*a) == 0 || !LayoutRender::unrotatedFrame(*a)) return std::nullopt;
    return a;
}

}  // namespace

double handleToleranceWin(double screenPixels) {
    // At zoom 2, 5.5 screen pixels are 2.75 design pixels, and at zoom 0.5 they are 11. The floor
    // of 0.001 keeps the division finite when the zoom is 0.
    return screenPixels / std::max(static_cast<double>(gLayoutFit.get()), 0.001);
}

// Plot items are searched before annotations. Once the id matches a plot item the answer is final,
// so a miss on its frame does not go on to the annotations.
std::optional<ResizeHandleHitWin> resizeHandleHitWin(const std::string& id, LayoutDoc& doc, double x, double y) {
    const double tol = handleToleranceWin(5.5);
    for (const PlotItem& item : doc.activePage().itemsList()) {
        if (item.id != id) continue;
        const HandleFracs::Handle* h = boxHandleHitWin(plotFrameBox(item), x, y, tol);
        // A plot item is resized from its corners; its edges pad the frame.
        if (!h || isEdge(h->name)) return std::nullopt;
        // The hit was tested on the padded frame, but the drag starts from the item's own stored
        // box.
        return ResizeHandleHitWin{std::string(h->name), item.x.value_or(0), item.y.value_or(0), item.w.value_or(0),
                                  item.h.value_or(0)};
    }
    const std::optional<Annotation> a = doc.annotation(id);
    if (!a) return std::nullopt;
    const std::string type = a->type.value_or("");
    // These kinds have handles of their own: lineEndpointHitWin serves lines and arrows, and
    // textWidthHandleHitWin serves texts.
    if (type == "line" || type == "arrow" || type == "text") return std::nullopt;
    if (const std::optional<LayoutRender::AnchorBox> box = LayoutRender::unrotatedFrame(*a)) {
        // Turning the point instead of the box lets the same upright test serve rotated objects;
        // the square of tolerance then turns with the object.
        const CGPoint p = intoFrame(*box, rotationOf(*a), x, y);
        const CGRect frame{box->minX, box->minY, static_cast<double>(box->maxX) - box->minX,
                           static_cast<double>(box->maxY) - box->minY};
        const HandleFracs::Handle* h = boxHandleHitWin(frame, p.x, p.y, tol);
        if (!h) return std::nullopt;
        return ResizeHandleHitWin{std::string(h->name), frame.origin.x, frame.origin.y, frame.size.width,
                                  frame.size.height};
    }
    // Without a frame there is no centre to turn about, so the point is tested as it is. The
    // minimum size of 1 keeps opposite handles from falling on one spot.
    const std::optional<LayoutRender::Bounds> b = LayoutRender::annotationBounds(*a);
    if (!b) return std::nullopt;
    const CGRect frame{b->minX, b->minY, std::max(static_cast<double>(b->maxX) - b->minX, 1.0),
                       std::max(static_cast<double>(b->maxY) - b->minY, 1.0)};
    const HandleFracs::Handle* h = boxHandleHitWin(frame, x, y, tol);
    if (!h) return std::nullopt;
    return ResizeHandleHitWin{std::string(h->name), frame.origin.x, frame.origin.y, frame.size.width,
                              frame.size.height};
}

// Both boxes are returned because the press uses them for different drags: the item's box starts a
// resize, and the frame box starts a change of the padding from a corner.
std::optional<PlotFrameHandleHitWin> plotItemHandleHitWin(const std::string& itemId, LayoutDoc& doc, double x,
                                                          double y) {
    const std::optional<PlotItem> item = doc.plotItem(itemId);
    if (!item) return std::nullopt;
    const CGRect frame = plotFrameBox(*item);
    const HandleFracs::Handle* h = boxHandleHitWin(frame, x, y, handleToleranceWin(5.5));
    if (!h) return std::nullopt;
    return PlotFrameHandleHitWin{std::string(h->name), isEdge(h->name), frame.origin.x, frame.origin.y,
                                 frame.size.width,     frame.size.height, item->x.value_or(0), item->y.value_or(0),
                                 item->w.value_or(0),  item->h.value_or(0)};
}

std::optional<std::string> plotItemEdgeHandleHitWin(const std::string& itemId, LayoutDoc& doc, double x, double y) {
    const std::optional<PlotItem> item = doc.plotItem(itemId);
    if (!item) return std::nullopt;
    const CGRect frame = plotFrameBox(*item);
    const double tol = handleToleranceWin(5.5);
    for (const HandleFracs::Handle& h : HandleFracs::all) {
        // Corners are skipped inside the loop, not after a hit, so a corner within reach cannot
        // hide an edge handle on a small frame.
        if (!isEdge(h.name)) continue;
        const CGPoint p = HandleFracs::position(h, frame);
        if (within(x, y, p.x, p.y, tol)) return std::string(h.name);
    }
    return std::nullopt;
}

std::optional<int64_t> textWidthHandleHitWin(const std::string& id, LayoutDoc& doc, double x, double y) {
    const std::optional<Annotation> a = doc.annotation(id);
    // An absent type also differs from "text", so such an annotation gives no hit.
    if (!a || a->type != "text") return std::nullopt;
    const std::optional<LayoutRender::AnchorBox> box = LayoutRender::unrotatedFrame(*a);
    if (!box) return std::nullopt;
    const CGPoint p = intoFrame(*box, rotationOf(*a), x, y);
    const double tol = handleToleranceWin(5.5);
    // The corners stand in the text's unrotated frame, which is why the turned point p is compared
    // with them. The order decides in a narrow box: at zoom 1 and a width of 8, a point halfway
    // along the top is 4 from both corners and answers 0, the left side.
    const struct {
        double x, y;
        int64_t side;
    } corners[] = {{box->minX, box->minY, 0}, {box->maxX, box->minY, 1}, {box->minX, box->maxY, 0},
                   {box->maxX, box->maxY, 1}};
    for (const auto& c : corners)
        if (within(p.x, p.y, c.x, c.y, tol)) return c.side;
    return std::nullopt;
}

std::optional<LineEndpointHitWin> lineEndpointHitWin(const std::string& id, LayoutDoc& doc, double x, double y) {
    const std::optional<Annotation> a = doc.annotation(id);
    if (!a || (a->type != "line" && a->type != "arrow")) return std::nullopt;
    const CGPoint p1{a->x.value_or(0), a->y.value_or(0)};
    const CGPoint p2{a->x2.value_or(0), a->y2.value_or(0)};
    const double rotation = rotationOf(*a);
    CGPoint d1 = p1, d2 = p2;
    // The ends are stored unrotated and drawn turned about their midpoint. A line from (0, 0) to
    // (100, 0) at 90 degrees has its midpoint at (50, 0) and is drawn upright, with its ends at x
    // 50 and y -50 and 50.
    if (rotation != 0) {
        const CGPoint mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
        d1 = LayoutHandleGeom::rotatePoint(p1, mid, rotation);
        d2 = LayoutHandleGeom::rotatePoint(p2, mid, rotation);
    }
    const double tol = handleToleranceWin(5.5);
    LineEndpointHitWin hit;
    // On a line so short that both ends are within reach, p1 wins. The fixed point is the opposite
    // end as drawn, not as stored.
    if (within(x, y, d1.x, d1.y, tol)) {
        hit.which = "p1";
        hit.fixedX = d2.x;
        hit.fixedY = d2.y;
    } else if (within(x, y, d2.x, d2.y, tol)) {
        hit.which = "p2";
        hit.fixedX = d1.x;
        hit.fixedY = d1.y;
    } else {
        return std::nullopt;
    }
    // Judged on the drawn ends, so a stored horizontal line turned by 90 degrees counts as
    // upright. An exact diagonal, or a line of no length, counts as horizontal.
    hit.horizontal = std::abs(d2.x - d1.x) >= std::abs(d2.y - d1.y);
    hit.p1x = p1.x;
    hit.p1y = p1.y;
    hit.p2x = p2.x;
    hit.p2y = p2.y;
    hit.rotation = rotation;
    return hit;
}

bool rotationHandleHitWin(const std::string& id, LayoutDoc& doc, double x, double y) {
    const std::optional<Annotation> a = doc.annotation(id);
    if (!a) return false;
    // The distance keeps its size on screen: at zoom 0.5 it is 64 design pixels. Its zoom floor is
    // 0.01, not the 0.001 of the tolerance, which caps it at 3200.
    const double offset = 32.0 / std::max(static_cast<double>(gLayoutFit.get()), 0.01);
    const std::optional<LayoutHandleGeom::RotationHandle> r = LayoutHandleGeom::rotationHandle(*a, offset);
    return r && within(x, y, r->handle.x, r->handle.y, handleToleranceWin(5));
}

std::optional<int64_t> bezierNodeHitWin(const std::string& pathId, LayoutDoc& doc, double x, double y) {
    // The nodes are reduced to plain points so that the common list test can be used. Their order
    // is kept, so the index returned also counts in bezierNodeListWin.
    return pointListHitWin(pathId, doc, x, y, [](const std::string& id, LayoutDoc& d) {
        std::vector<CGPoint> points;
        for (const nodePoint& n : bezierNodeListWin(id, d)) points.push_back({n.x, n.y});
        return points;
    });
}

std::optional<int64_t> pointListHitWin(const std::string& id, LayoutDoc& doc, double x, double y,
                                       const PointListWin& points) {
    const double tol = handleToleranceWin(7);
    // The list is built once for each test. Where points overlap, the one with the lowest index is
    // hit.
    const std::vector<CGPoint> list = points(id, doc);
    for (size_t i = 0; i < list.size(); ++i)
        if (within(x, y, list[i].x, list[i].y, tol)) return static_cast<int64_t>(i);
    return std::nullopt;
}

std::optional<NodeHandleHitWin> handleListHitWin(const std::string& id, LayoutDoc& doc, double x, double y,
                                                 const HandleListWin& handles) {
    // The index returned is the document's edited node, not a position in the handle list. This
    // check is also what permits the dereference in the loop.
    if (!doc.bezierPointEditIndex) return std::nullopt;
    const double tol = handleToleranceWin(6);
    for (const nodeHandle& h : handles(id, doc))
        if (within(x, y, h.x, h.y, tol)) return NodeHandleHitWin{*doc.bezierPointEditIndex, h.which};
    return std::nullopt;
}

std::optional<int64_t> polygonVertexHitWin(const std::string& id, LayoutDoc& doc, double x, double y) {
    // The index counts in polygonVertexListWin, so a caller that needs the point itself has to
    // look it up in that same list.
    return pointListHitWin(id, doc, x, y, polygonVertexListWin);
}

std::optional<int64_t> bezierCmdVertexHitWin(const std::string& id, LayoutDoc& doc, double x, double y) {
    // As with the polygon, the index belongs to the list named here, bezierCommandVerticesWin.
    return pointListHitWin(id, doc, x, y, bezierCommandVerticesWin);
}

std::optional<NodeHandleHitWin> bezierNodeControlHitWin(const std::string& id, LayoutDoc& doc, double x, double y) {
    return handleListHitWin(id, doc, x, y, bezierNodeControlHandlesWin);
}

std::optional<NodeHandleHitWin> bezierCmdControlHitWin(const std::string& id, LayoutDoc& doc, double x, double y) {
    return handleListHitWin(id, doc, x, y, bezierCommandControlHandlesWin);
}

void beginGroupRotateWin(LayoutDoc& doc) {
    const std::optional<GroupRotateHandleWin> g = groupRotateHandlePointWin(doc);
    // Leaving before the first assignment keeps the gesture fields of an earlier rotation
    // untouched when there is no handle.
    if (!g) return;
    gGroupRotateCenterX = g->center.x;
    gGroupRotateCenterY = g->center.y;
    gGroupRotateDist = std::hypot(g->handle.x - g->center.x, g->handle.y - g->center.y);
    const std::vector<std::string> ids = doc.selectedIds();
    // The starting angle comes from the first selected object alone. It stays 0 when that object
    // is a plot item or has no stored rotation, whatever the others have.
    double base = 0;
    if (!ids.empty())
        if (const std::optional<Annotation> first = doc.annotation(ids.front()); first && first->rotation)
            base = *first->rotation;
    gGroupRotateBaseRotation = base;
    // The current angle starts out equal to the base, so the gesture begins with no turn applied.
    gGroupRotateDeg = base;
    doc.beginGroupRotate(std::unordered_set<std::string>(ids.begin(), ids.end()), g->center.x, g->center.y);
}

CGVector dragDeltaInObjectFrameWin(const std::string& id, bool isAnnotation, double dx, double dy) {
    const std::optional<Annotation> a = rotatedFramedAnnotation(id, isAnnotation);
    if (!a) return {dx, dy};
    // A movement has no position, so only the angle matters here and no centre is needed.
    return LayoutHandleGeom::unrotateVector(dx, dy, rotationOf(*a));
}

CGRect anchoredRotatedResizeWin(const std::string& id, bool isAnnotation, const std::string& handle,
                                const CGRect& startBox, const CGRect& proposedBox) {
    const std::optional<Annotation> a = rotatedFramedAnnotation(id, isAnnotation);
    if (!a) return proposedBox;
    // The start box is needed as well as the proposed one, since it tells where the point opposite
    // the handle was before the drag.
    return LayoutHandleGeom::anchorResizedRect(handle, startBox, proposedBox, rotationOf(*a));
}

CGPoint unrotateAgainstAnnotationWin(const Annotation& annotation, float x, float y) {
    const double rotation = rotationOf(annotation);
    const std::optional<LayoutRender::AnchorBox> box = LayoutRender::unrotatedFrame(annotation);
    // Works from the annotation passed in, so it also serves a copy that differs from the one in
    // the document. Without rotation or frame the input comes back unchanged.
    if (rotation == 0 || !box) return {x, y};
    return intoFrame(*box, rotation, x, y);
}

std::optional<std::string> selectObjectAtClientPointWin(float clientX, float clientY) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const float fit = gLayoutFit;
    // Written as a negated comparison so that a NaN zoom is refused along with 0 and negative
    // values before the division below.
    if (!doc || !(fit > 0)) return std::nullopt;
    // Client to design coordinates: with an offset of 20 and a zoom of 2, client x 120 becomes
    // (120 - 20) / 2 = 50.
    const float dx = (clientX - gLayoutOffX) / fit, dy = (clientY - gLayoutOffY) / fit;
    const LayoutHitWin hit = layoutHitTest(dx, dy, doc);
    if (!hit.id) return std::nullopt;
    // Right-clicking inside the selection keeps all of it for the menu.
    if (!doc->isSelected(*hit.id)) {
        doc->setSel(*hit.id);
        rebuildSelOverlay();
        redrawLayoutAfterEdit(true);
    }
    // The id is returned whether or not the selection had to change, so the caller can open the
    // menu for it in both cases.
    return hit.id;
}

void clearLayoutSelectionWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // An empty selection returns early, which spares the overlay rebuild and the redraw.
    if (!doc || doc->selectedIds().empty()) return;
    doc->clearSelection();
    rebuildSelOverlay();
    redrawLayoutAfterEdit(true);
}

bool isBlockArrowAdjustActiveWin() { return gBlockArrowAdjustActive; }

// The pointer refers to an entry of the HandleFracs table, so the caller must not free it; null
// means that no handle is within reach.
const HandleFracs::Handle* boxHandleHitWin(const CGRect& box, double x, double y, double tolerance) {
    for (const HandleFracs::Handle& h : HandleFracs::all) {
        const CGPoint p = HandleFracs::position(h, box);
        if (within(x, y, p.x, p.y, tolerance)) return &h;
    }
    return nullptr;
}

std::optional<CGRect> groupBoxRectWin(LayoutDoc& doc, const std::string& groupId) {
    const std::optional<LayoutDoc::Box> b = doc.groupBounds(groupId);
    if (!b) return std::nullopt;
    // Bounds from 10 to 50 give an origin of 4 and a size of 52, so the frame ends at 56. The
    // margin is in design pixels and therefore grows and shrinks on screen with the zoom, unlike
    // the tolerances.
    return CGRect{b->minX - 6, b->minY - 6, std::max(1.0, b->maxX - b->minX + 12),
                  std::max(1.0, b->maxY - b->minY + 12)};
}
