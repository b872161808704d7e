/*
 * Builds the triangles drawn over the layout for the current selection: frames, resize and rotate
 * handles, path nodes and the crop mask. selOverlayGeometryWin chooses what to draw from the
 * global editing state and the document's classification of the selection, and rebuildSelOverlay
 * turns the result into the tile kept in gSelTile. Positions are design pixels, while handle sizes
 * and line widths are divided by the zoom so that they look the same at any normal zoom. Parts
 * appended later are meant to lie over earlier ones, so the order of the append calls matters. The
 * group frame's hit test uses the same rectangle as its drawing.
 */
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string_view>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/layoutinput/PathNodeLists.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/HandleFracs.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutHandleGeom.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/annot/ParametricShapeHandles.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "renderer/SelectionHandleGeometry.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr Float4 overlayBlueColor{0, 0.478f, 1, 1};
constexpr Float4 overlayYellowColor{1, 0.85f, 0.3f, 1};
constexpr Float4 overlayGrayColor{0.6f, 0.6f, 0.6f, 1};
constexpr Float4 overlayBlackColor{0, 0, 0, 1};
constexpr Float4 overlayCreamColor{1, 0.968f, 0.909f, 1};
constexpr Float4 overlayAmberColor{0.941f, 0.627f, 0, 1};
constexpr Float4 overlayMintColor{0.918f, 1, 0.957f, 1};
constexpr Float4 overlayTealColor{0.188f, 0.69f, 0.78f, 1};
constexpr Float4 kHandleFill{1, 1, 1, 1};
constexpr Float4 kAdjustOutline{0.45f, 0.35f, 0.05f, 1};
constexpr Float4 kDashColor{0.188f, 0.69f, 0.78f, 0.9f};
// Translucent, so areas dimmed with it must not overlap or the shared part would look darker.
constexpr Float4 kCropDim{0, 0, 0, 0.16f};
constexpr Float4 kCropOrange{1, 0.584f, 0, 1};
constexpr Float4 kSnapFrameGreen{0.133f, 0.773f, 0.369f, 0.55f};

// A dashed line far longer than any screen (a control point of a damaged
// file can lie anywhere) would otherwise take a dash per two screen pixels
// of its whole length; beyond this many pieces the rest lies off screen.
constexpr int kMaxDashPieces = 1 << 16;

// The zoom as a divisor: at least `floor`, and that floor for a zoom that is
// not a number.
float zoomAtLeast(float floor) {
    const float z = gLayoutFit;
    return z > floor ? z : floor;
}
// Converts screen pixels to design pixels: at zoom 2 a length of 3.5 becomes 1.75. The floor of
// 0.001 keeps a zero zoom from dividing by zero and limits the result to 1000 times the input.
float screenPx(float length) { return length / zoomAtLeast(0.001f); }

// A handle square of half-size s centred on (x, y).
void appendHandleSquare(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 fill, Float4 outline,
                        float outlineWidth) {
    // The fill goes in before the outline, which would otherwise be partly covered by it.
    appendUIRect(verts, x - s, y - s, 2 * s, 2 * s, fill);
    appendRectOutline(verts, x - s, y - s, 2 * s, 2 * s, outlineWidth, outline);
}

void appendBlueHandle(std::vector<GeomVertexGPU>& verts, Float2 p) {
    appendHandleSquare(verts, p.x, p.y, screenPx(3.5f), kHandleFill, overlayBlueColor, screenPx(1.5f));
}

void append(std::vector<GeomVertexGPU>& verts, const std::vector<GeomVertexGPU>& more) {
    verts.insert(verts.end(), more.begin(), more.end());
}

Float2 handlePoint(const HandleFracs::Handle& h, const OutlineRect& r) {
    // The fractions run from the rectangle's origin to its far side: fx = 0.5 on a rectangle at x
    // = 10 and 40 wide gives 30. Negative or larger fractions would fall outside the frame.
    return {r.x + static_cast<float>(h.fx) * r.w, r.y + static_cast<float>(h.fy) * r.h};
}

// A frame drawn with its eight handles on it, unrotated.
void appendFramedBox(std::vector<GeomVertexGPU>& verts, const OutlineRect& frame) {
    append(verts, buildSelectionHandleGeometry({frame}, overlayBlueColor, screenPx(1.25f)));
    for (const HandleFracs::Handle& h : HandleFracs::all) appendBlueHandle(verts, handlePoint(h, frame));
}

std::optional<OutlineRect> groupFrame(LayoutDoc& doc, const std::string& groupId) {
    const std::optional<LayoutDoc::Box> b = doc.groupBounds(groupId);
    if (!b) return std::nullopt;
    // The margin of 6 is in design pixels and does not follow the zoom. A group spanning 10 to 50
    // gets a frame from 4 that is 52 wide. groupFrameOriginWin repeats the 6, so both must change
    // together or the origin no longer matches the drawn frame.
    return OutlineRect{static_cast<float>(b->minX - 6), static_cast<float>(b->minY - 6),
                       std::max(static_cast<float>(b->maxX - b->minX + 12), 1.0f),
                       std::max(static_cast<float>(b->maxY - b->minY + 12), 1.0f)};
}

bool isEdgeHandle(std::string_view name) { return name == "n" || name == "e" || name == "s" || name == "w"; }

void appendLineEndHandles(const Annotation& a, std::vector<GeomVertexGPU>& verts) {
    const auto [start, end] = LayoutRender::lineEnds(a);
    appendBlueHandle(verts, start);
    appendBlueHandle(verts, end);
}

void appendShapeHandles(const Annotation& a, std::vector<GeomVertexGPU>& verts, bool showRotate) {
    const std::optional<LayoutRender::Bounds> bounds = LayoutRender::annotationBounds(a);
    // Without bounds nothing at all is drawn for the shape, neither the rotate handle nor the
    // adjust handles.
    if (!bounds) return;
    const bool isText = a.type == "text";
    const auto rotation = static_cast<float>(a.rotation.value_or(0));
    std::vector<Float2> centres;
    // With an anchor box the frame turns with the shape: handle positions are worked out on the
    // unrotated box and then rotated about the box's centre, by the same angle as the corners, so
    // they stay on the drawn outline. Without one, the upright bounds are framed and the rotation
    // plays no part.
    if (const std::optional<LayoutRender::AnchorBox> box = LayoutRender::anchorPoint(a)) {
        // The corners go round the box in order; swapping two of them would make neighbouring
        // entries diagonal to each other.
        const std::vector<Float2> corners = AnnotTessellate::rotatePoints(
            {{box->minX, box->minY}, {box->maxX, box->minY}, {box->maxX, box->maxY}, {box->minX, box->maxY}},
            rotation, box->centerX, box->centerY);
        append(verts, buildHandleMarkerGeometry(corners, overlayBlueColor, screenPx(1.25f)));
        const OutlineRect unrotated{box->minX, box->minY, box->maxX - box->minX, box->maxY - box->minY};
        for (const HandleFracs::Handle& h : HandleFracs::all) centres.push_back(handlePoint(h, unrotated));
        centres = AnnotTessellate::rotatePoints(std::move(centres), rotation, box->centerX, box->centerY);
    } else {
        // A flat or empty extent is widened to one design pixel so that the frame keeps an area.
        const OutlineRect frame{bounds->minX, bounds->minY, std::max(bounds->maxX - bounds->minX, 1.0f),
                                std::max(bounds->maxY - bounds->minY, 1.0f)};
        append(verts, buildSelectionHandleGeometry({frame}, overlayBlueColor, screenPx(1.25f)));
        for (const HandleFracs::Handle& h : HandleFracs::all) centres.push_back(handlePoint(h, frame));
    }
    // Both branches above fill centres in the order of HandleFracs::all, so one index gives a
    // handle's name and its position. Skipping a handle must therefore happen here and not while
    // centres is filled.
    for (size_t i = 0; i < HandleFracs::all.size(); ++i) {
        // A text box is sized from its corners; its width follows the text.
        if (isText && isEdgeHandle(HandleFracs::all[i].name)) continue;
        appendBlueHandle(verts, centres[i]);
    }
    if (showRotate) {
        // The rotate handle stands 32 screen pixels off, which is 64 design pixels at zoom 0.5.
        // The higher floor of 0.01 caps the distance at 3200 design pixels when zoomed far out.
        const double offset = 32.0 / zoomAtLeast(0.01f);
        if (const auto r = LayoutHandleGeom::rotationHandle(a, offset))
            appendRotateHandleWin(static_cast<float>(r->handle.x), static_cast<float>(r->handle.y), verts);
    }
    // Added last so that an adjust handle stays visible where it meets a resize handle.
    for (const ShapeAdjustHandleWin& h : shapeAdjustHandlesWin(a))
        appendHandleSquare(verts, h.x, h.y, screenPx(3.5f), overlayYellowColor, kAdjustOutline, screenPx(1.5f));
}

}  // namespace

// Gives other code the overlay's own conversion, floor included: 12 screen pixels at zoom 0.5 are
// 24 design pixels.
float designLengthForScreenWin(float screenLength) { return screenPx(screenLength); }

std::vector<GeomVertexGPU> selOverlayGeometryWin() {
    std::vector<GeomVertexGPU> verts;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return verts;
    // Cropping replaces the whole overlay and is tested before the selection, so the crop frame
    // shows even when nothing is selected.
    if (gCropAnnotId->has_value()) {
        appendCropOverlayWin(verts);
        return verts;
    }
    const std::vector<std::string> ids = doc->selectedIds();
    if (ids.empty()) return verts;
    // The text being edited shows its own editor instead of a frame.
    const std::optional<std::string>& editing = gTextEditingAnnotId;
    // Applies only when the edited text is the sole selected object; in a larger selection the
    // overlay is still built.
    if (editing && ids.size() == 1 && ids.front() == *editing) return verts;

    const LayoutDoc::SelectionHandleClassification plan = doc->selectionHandleClassification();
    // In this case one plain frame stands for the whole selection, and no handles are added for
    // its groups or members.
    if (plan.bulkFrameOnly) {
        appendSelectionSnapFrameWin(verts);
        return verts;
    }
    // Group frames go in before the members' handles, so the handles end up over the frames.
    if (plan.focusedGroupId) appendGroupFrameHandlesWin(*plan.focusedGroupId, *doc, verts);
    for (const std::string& g : plan.fullySelectedGroupIds) appendGroupFrameHandlesWin(g, *doc, verts);
    // A whole selected group turns as one: it gets one rotate handle and its
    // members none.
    const std::optional<GroupRotateHandleWin> groupRotate = groupRotateHandlePointWin(*doc, plan);
    const bool showRotate = !groupRotate;
    const std::optional<std::string>& clickCandidate = gTextEditClickCandidateId;
    for (const std::string& id : plan.individualHandleIds) {
        // A click on a selected text may still open its editor; its handles
        // reappear once the mouse moves.
        if (clickCandidate && id == *clickCandidate && !gDragMoved) continue;
        appendObjectHandles(id, *doc, verts, showRotate);
    }
    // Appended after all member handles so that none of them covers it.
    if (groupRotate) appendRotateHandleWin(groupRotate->handle.x, groupRotate->handle.y, verts);
    return verts;
}

void rebuildSelOverlay() {
    // Cleared first, so each early return below leaves no overlay instead of the one from the
    // previous selection.
    gSelTile = std::nullopt;
    if (!gLayoutDoc.get() || !gBackend) return;
    std::vector<GeomVertexGPU> verts = selOverlayGeometryWin();
    if (verts.empty()) return;
    // The vertices are shifted by the content origin before the tile is made, and the tile gets a
    // rectangle with that same origin. Both must come from one reading of the bounds, or the
    // overlay would sit beside the objects it marks.
    const CGRect bounds = layoutContentBoundsWin();
    const float x = static_cast<float>(bounds.minX()), y = static_cast<float>(bounds.minY());
    shiftGeomWin(x, y, verts);
    gSelTile = sheetTileWin(verts, SheetRect{x, y, static_cast<float>(bounds.width()),
                                             static_cast<float>(bounds.height())});
}

void appendObjectHandles(const std::string& id, LayoutDoc& doc, std::vector<GeomVertexGPU>& verts, bool showRotate) {
    // The point-editing modes are tested first, because an object being edited by its points shows
    // those points in place of its resize and rotate handles.
    if (doc.polyEditId == id) {
        for (const CGPoint& p : polygonVertexListWin(id, doc))
            appendBlueHandle(verts, {static_cast<float>(p.x), static_cast<float>(p.y)});
        return;
    }
    if (doc.bezierEditId == id) {
        appendBezierNodeHandlesWin(id, doc, verts);
        return;
    }
    // Plot items are looked up before annotations and get the upright frame without a rotate
    // handle; showRotate matters only for the shapes handled at the end.
    if (const std::optional<PlotItem> item = doc.plotItem(id)) {
        const SelectionExportGeometry::Bounds b = SelectionExportGeometry::plotFrameBounds(*item);
        appendFramedBox(verts, OutlineRect{static_cast<float>(b.L), static_cast<float>(b.T),
                                           std::max(static_cast<float>(b.R - b.L), 1.0f),
                                           std::max(static_cast<float>(b.B - b.T), 1.0f)});
        return;
    }
    const std::optional<Annotation> a = doc.annotation(id);
    // An id that names neither a plot item nor an annotation simply adds nothing.
    if (!a) return;
    if (a->type == "line" || a->type == "arrow") {
        appendLineEndHandles(*a, verts);
        return;
    }
    appendShapeHandles(*a, verts, showRotate);
}

void appendGroupFrameHandlesWin(const std::string& groupId, LayoutDoc& doc, std::vector<GeomVertexGPU>& verts) {
    // The margin keeps the group frame clear of its members' own frames.
    if (const std::optional<OutlineRect> frame = groupFrame(doc, groupId)) appendFramedBox(verts, *frame);
}

void appendSelectionSnapFrameWin(std::vector<GeomVertexGPU>& verts) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::optional<LayoutDoc::Box> r = doc->selectionFrameBounds();
    if (!r) return;
    const float g = screenPx(12);
    // Gives the start and length along one axis, at least 12 screen pixels long and centred on the
    // selection. At zoom 1 a span of 100 to 104 is centred on 102 and becomes start 96, length 12;
    // a span of 100 to 150 stays as it is.
    auto span = [g](double lo, double hi) -> std::pair<float, float> {
        const auto a = static_cast<float>(lo), b = static_cast<float>(hi);
        if (b - a < g) return {(a + b) / 2 - g / 2, g};
        return {a, b - a};
    };
    const auto [x, w] = span(r->minX, r->maxX);
    const auto [y, h] = span(r->minY, r->maxY);
    append(verts, buildSelectionHandleGeometry({{x, y, w, h}}, kSnapFrameGreen, screenPx(1)));
}

void appendCropOverlayWin(std::vector<GeomVertexGPU>& verts) {
    const std::optional<CGRect> image = cropTargetAnnotRectWin();
    const std::optional<CGRect> kept = cropTargetRectWin();
    if (!image || !kept) return;
    const OutlineRect img{static_cast<float>(image->origin.x), static_cast<float>(image->origin.y),
                          static_cast<float>(image->size.width), static_cast<float>(image->size.height)};
    const OutlineRect crop{static_cast<float>(kept->origin.x), static_cast<float>(kept->origin.y),
                           static_cast<float>(kept->size.width), static_cast<float>(kept->size.height)};
    // Dims the image outside the crop with four bands that do not overlap: top and bottom take the
    // full image width, left and right only the crop's height. For a 100 by 80 image at the origin
    // and a 50 by 40 crop at (20, 10), the bands are 100 by 10, 100 by 30, 20 by 40 and 30 by 40.
    // A band with no extent is left out.
    if (crop.y > img.y) appendUIRect(verts, img.x, img.y, img.w, crop.y - img.y, kCropDim);
    const float below = img.y + img.h - crop.y - crop.h;
    if (below > 0) appendUIRect(verts, img.x, crop.y + crop.h, img.w, below, kCropDim);
    if (crop.x > img.x) appendUIRect(verts, img.x, crop.y, crop.x - img.x, crop.h, kCropDim);
    const float right = img.x + img.w - crop.x - crop.w;
    if (right > 0) appendUIRect(verts, crop.x + crop.w, crop.y, right, crop.h, kCropDim);

    appendRectOutline(verts, crop.x, crop.y, crop.w, crop.h, screenPx(2), kCropOrange);
    for (const HandleFracs::Handle& h : HandleFracs::all) {
        const Float2 p = handlePoint(h, crop);
        appendHandleSquare(verts, p.x, p.y, screenPx(5), kHandleFill, kCropOrange, screenPx(2));
    }
}

void appendBezierNodeHandlesWin(const std::string& id, LayoutDoc& doc, std::vector<GeomVertexGPU>& verts) {
    std::vector<BezierNodeMarkWin> nodes;
    std::vector<BezierControlMarkWin> controls;
    auto addControls = [&controls](const std::vector<nodeHandle>& handles) {
        for (const nodeHandle& h : handles)
            controls.push_back({static_cast<float>(h.x), static_cast<float>(h.y), static_cast<float>(h.anchorX),
                                static_cast<float>(h.anchorY)});
    };
    // An empty node list is what selects the fallback to the path's commands, and the control
    // handles must come from the same source as the points, since the two lists are indexed
    // differently.
    for (const nodePoint& n : bezierNodeListWin(id, doc))
        nodes.push_back({static_cast<float>(n.x), static_cast<float>(n.y), n.mode});
    if (!nodes.empty()) {
        addControls(bezierNodeControlHandlesWin(id, doc));
    } else {
        // A path given by its commands alone: its anchors carry no mode.
        for (const CGPoint& p : bezierCommandVerticesWin(id, doc))
            nodes.push_back({static_cast<float>(p.x), static_cast<float>(p.y), {}});
        addControls(bezierCommandControlHandlesWin(id, doc));
    }
    appendBezierNodeMarksWin(nodes, controls, verts);
}

void appendBezierNodeMarksWin(const std::vector<BezierNodeMarkWin>& nodes,
                              const std::vector<BezierControlMarkWin>& controls, std::vector<GeomVertexGPU>& verts) {
    const float s = screenPx(4), outline = screenPx(1.5f);
    for (const BezierNodeMarkWin& n : nodes) {
        // Only the exact mode "corner" gets the amber look; any other mode, including the empty
        // one of a path without nodes, is drawn blue.
        if (n.kind == "corner")
            appendHandleSquare(verts, n.x, n.y, s, overlayCreamColor, overlayAmberColor, outline);
        else
            appendHandleSquare(verts, n.x, n.y, s, kHandleFill, overlayBlueColor, outline);
    }
    for (const BezierControlMarkWin& c : controls) {
        // The dashed line goes in first so that the control's square covers its end. It starts at
        // the node, so the pattern begins there with a full dash and stays put while the control
        // is dragged.
        appendDashedSegmentWin(c.nodeX, c.nodeY, c.x, c.y, verts);
        appendHandleSquare(verts, c.x, c.y, s, overlayMintColor, overlayTealColor, outline);
    }
}

void appendRotateHandleWin(float x, float y, std::vector<GeomVertexGPU>& verts) {
    // The other measures derive from this radius as parts of 40, so changing it scales the whole
    // symbol. At zoom 1 the radius is 7.8, the line width 0.585 and the arc's radius 3.51.
    const float c = screenPx(7.8f);
    const float width = 3 * c / 40;
    appendFilledCircle(verts, x, y, c, kHandleFill, 20);
    appendCircleRing(verts, x, y, c, c, width, overlayGrayColor, 20);

    const float rho = 18 * c / 40;
    // Since y grows downwards, increasing degrees run clockwise on the screen.
    const auto arcPoint = [&](double degrees) {
        const double t = degrees * std::numbers::pi / 180;
        return Float2{x + rho * static_cast<float>(std::cos(t)), y + rho * static_cast<float>(std::sin(t))};
    };
    constexpr int kArcSegments = 24;
    // The arc covers 270 degrees in 24 steps of 11.25, from 45 at the lower right, round the left
    // side, to 315 at the upper right. The gap of 90 degrees faces right.
    Float2 from = arcPoint(45);
    for (int i = 1; i <= kArcSegments; ++i) {
        const Float2 to = arcPoint(45 + i * 270.0 / kArcSegments);
        appendLineQuad(verts, from.x, from.y, to.x, to.y, width, overlayBlackColor);
        from = to;
    }

    const float h = std::numbers::sqrt2_v<float> / 2;
    // At 315 degrees the direction of travel is (h, h), down and to the right, and the outward
    // direction is (h, -h); t and n are those unit vectors. If the arc's end angle changes, both
    // must change with it.
    const Float2 e = arcPoint(315), t{h, h}, n{h, -h};
    // The arrowhead reaches tip beyond the arc's end and back behind it, with half to either side:
    // about 2.28, 0.76 and 1.77 at zoom 1.
    const float tip = 0.65f * rho, back = 13.0f / 60 * rho, half = 91.0f / 180 * rho;
    const Float2 base{e.x - back * t.x, e.y - back * t.y};
    appendConvexPolygon(verts,
                        {{e.x + tip * t.x, e.y + tip * t.y}, {base.x + half * n.x, base.y + half * n.y},
                         {base.x - half * n.x, base.y - half * n.y}},
                        overlayBlackColor);
}

void appendDashedSegmentWin(float x0, float y0, float x1, float y1, std::vector<GeomVertexGPU>& verts) {
    // Dashes and gaps are two screen pixels each. At zoom 1 a segment of length 10 gets dashes at
    // 0 to 2, 4 to 6 and 8 to 10; with length 9 the last one ends at 9.
    const double d = screenPx(2), p = 2 * d;
    // Rounding in fmod can leave almost nothing of a dash or gap; this smallest step keeps the
    // walk moving instead of spending pieces on tiny advances.
    const double minStep = std::max(p * 0.001, 0.0001);
    const float width = screenPx(1);
    const double dx = double(x1) - x0, dy = double(y1) - y0;
    const double length = std::hypot(dx, dy);
    // Rejects infinite or NaN coordinates, and segments so short that dividing by their length
    // would give no usable direction.
    if (!std::isfinite(length) || !(length > 0.0001)) return;
    const double ux = dx / length, uy = dy / length;
    // The walk runs in double precision: in single precision a long segment
    // stops advancing once the step falls below the spacing of its floats.
    double s = 0;
    for (int piece = 0; s < length && piece < kMaxDashPieces; ++piece) {
        const double phase = std::fmod(s, p);
        const bool on = phase < d;
        // The step ends at the next change between dash and gap, but never past the segment's end,
        // so no dash sticks out beyond the control point.
        const double step = std::min(std::max(on ? d - phase : p - phase, minStep), length - s);
        if (on)
            appendLineQuad(verts, static_cast<float>(x0 + ux * s), static_cast<float>(y0 + uy * s),
                           static_cast<float>(x0 + ux * (s + step)), static_cast<float>(y0 + uy * (s + step)), width,
                           kDashColor);
        s += step;
    }
}

std::vector<ShapeAdjustHandleWin> shapeAdjustHandlesWin(const Annotation& annotation) {
    std::vector<ShapeAdjustHandleWin> out;
    for (const ParametricShapeEdit::PlacedHandle& h : ParametricShapeEdit::handles(annotation))
        out.push_back({static_cast<float>(h.position.x), static_cast<float>(h.position.y), h.id});
    return out;
}

std::optional<CGPoint> groupFrameOriginWin(const std::string& groupId) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const std::optional<LayoutDoc::Box> b = doc->groupBounds(groupId);
    if (!b) return std::nullopt;
    return CGPoint{b->minX - 6, b->minY - 6};
}

std::optional<std::string> groupFrameHandleHitWin(const std::string& groupId, float x, float y) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const std::optional<OutlineRect> frame = groupFrame(*doc, groupId);
    if (!frame) return std::nullopt;
    // The hit area is a square reaching 5.5 screen pixels each way, wider than the drawn half-size
    // of 3.5, so a near miss still counts. At zoom 2 that is 2.75 design pixels.
    const float tolerance = screenPx(5.5f);
    for (const HandleFracs::Handle& h : HandleFracs::all) {
        const Float2 c = handlePoint(h, *frame);
        // The first match in the order of HandleFracs::all wins, which matters when hit areas
        // overlap. A group 4 wide has a frame 16 wide with handles 8 apart, while at zoom 0.5 the
        // tolerance is 11.
        if (std::abs(x - c.x) <= tolerance && std::abs(y - c.y) <= tolerance) return std::string(h.name);
    }
    return std::nullopt;
}
